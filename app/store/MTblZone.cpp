/*
 * Stores a zone as one row in kZones plus link rows to its keypads and Pirro entries, tied by the
 * zone number in F83 and F52. f_SaveZoneData writes all three tables in that order and stops at
 * the first failure it sees. The add and remove functions work on one link, found by zone and
 * position; before an add, DropDuplicateSlot clears a slot that holds several rows, because the
 * write that follows rewrites only a single row.
 */
#include "app/store/MTblZone.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblZone {

namespace {

constexpr std::int32_t kZones = 15, kKeypadLinks = 16, kPirroLinks = 11;
constexpr std::int32_t F82 = 82, F81 = 81;                     // zone number, name
constexpr std::int32_t F83 = 83, F84 = 84, F85 = 85, F86 = 86; // zone, keypad, position, flag
constexpr std::int32_t F52 = 52, F53 = 53, F54 = 54;           // zone, Pirro entry, position

const QString kModule = QStringLiteral("MTblZone");

bool ExactlyOne(std::int32_t rows) { return rows == 1; }

// Several link rows at one slot (a damaged file) are deleted first, so that
// the slot's write leaves exactly one row, as the zone holds one object there.
bool DropDuplicateSlot(WriterCall &w, std::int32_t table, const QString &slot)
{
    std::int32_t hexp = 0, count = 0;
    if (!w.QuickExpression(table, slot, hexp) || !w.RowCount(table, hexp, count))
        return false;
    // The expression was needed for the count only; DeleteWhere below takes the slot's text
    // instead.
    w.FreeExpression(hexp);
    if (count < 2)
        return true;
    std::int32_t deleted = 0;
    // This deletes the whole slot, not just the surplus: of three rows none is left, and the
    // caller's WriteAtSlot then inserts the one new row.
    return DeleteWhere(w, table, slot, deleted);
}

} // namespace

std::int32_t f_SaveZoneData(ZoneData &data)
{
    // The cut changes the caller's record too, so the record and the stored row hold the same
    // name.
    CutText(data.Name, kNameWidth);
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_SaveZoneData"));
    // A count beyond its array is refused before anything is written.
    const std::size_t n = EntryLimit(w, data.KeypadCount, data.Keypads.size());
    // The second count is looked at only when the first was accepted, so a failure already
    // recorded is the one returned.
    const std::size_t m = w.Failed() ? 0 : EntryLimit(w, data.PirroCount, data.Pirros.size());
    if (w.Failed())
        return w.Failure();
    std::int32_t status = 0;
    if (!KeyedInsert(w, kZones, {{F82, Integer(data.ZoneNumber)}, {F81, Text(data.Name)}}, status))
        return w.Failure();
    // Without the zone row no links are written, as they would point to a zone that is not there.
    if (status != 0)
        return status;
    // The zone number of every link comes from the record, set once.
    if (n) {
        std::int32_t hds = 0;
        // F83 is set once and holds for the rows inserted below, so the ZoneNumber inside the
        // single entries is not read.
        if (!w.CreateDS(kKeypadLinks, hds) || !w.SetColumn(hds, {F83, Integer(data.ZoneNumber)}))
            return w.Failure();
        for (std::size_t i = 0; i < n; ++i) {
            KeypadEntry &e = data.Keypads[i];
            if (e.KeypadID == 0)
                continue;
            if (!w.SetColumns(hds, {{F84, Integer(e.KeypadID)}, {F85, Integer(e.Position)}, {F86, Integer(e.Flag)}}) ||
                !w.InsertRow(hds))
                return w.Failure();
            status = w.LastError();
        }
        w.FreeDS(hds);
    }
    // A status left by the keypad links ends the save before the Pirro links. When there were no
    // keypads, status is still the 0 of the zone row.
    if (status != 0)
        return status;
    if (m) {
        std::int32_t hds = 0;
        if (!w.CreateDS(kPirroLinks, hds) || !w.SetColumn(hds, {F52, Integer(data.ZoneNumber)}))
            return w.Failure();
        for (std::size_t i = 0; i < m; ++i) {
            PirroEntry &e = data.Pirros[i];
            if (e.PirroID == 0)
                continue;
            if (!w.SetColumns(hds, {{F54, Integer(e.Position)}, {F53, Integer(e.PirroID)}}) || !w.InsertRow(hds))
                return w.Failure();
            status = w.LastError();
        }
        w.FreeDS(hds);
    }
    return status;
}

std::int32_t f_AddKeypad(KeypadEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_AddKeypad"));
    // One list serves both the update and the insert. Rewriting zone and position does no harm, as
    // a row found at the slot already holds these values; keypad and flag are what changes.
    Columns all{{F83, Integer(entry.ZoneNumber)},
                {F84, Integer(entry.KeypadID)},
                {F86, Integer(entry.Flag)},
                {F85, Integer(entry.Position)}};
    std::int32_t status = 0;
    const QString slot = SlotCondition(F83, entry.ZoneNumber, F85, entry.Position);
    if (!DropDuplicateSlot(w, kKeypadLinks, slot) || !WriteAtSlot(w, kKeypadLinks, slot, ExactlyOne, all, all, status))
        return w.Failure();
    return status;
}

std::int32_t f_RemoveKeypad(KeypadEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_RemoveKeypad"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kKeypadLinks, SlotCondition(F83, entry.ZoneNumber, F85, entry.Position), count))
        return w.Count();
    return count;
}

std::int32_t f_AddPirro(PirroEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_AddPirro"));
    std::int32_t status = 0;
    const QString slot = SlotCondition(F52, entry.ZoneNumber, F54, entry.Position);
    // Here the update sets only the Pirro ID, since zone and position are what the row was found
    // by.
    if (!DropDuplicateSlot(w, kPirroLinks, slot) || !WriteAtSlot(w, kPirroLinks, slot, ExactlyOne,
                     {{F53, Integer(entry.PirroID)}},
                     {{F52, Integer(entry.ZoneNumber)}, {F53, Integer(entry.PirroID)}, {F54, Integer(entry.Position)}},
                     status))
        return w.Failure();
    return status;
}

std::int32_t f_RemovePirro(PirroEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_RemovePirro"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kPirroLinks, SlotCondition(F52, entry.ZoneNumber, F54, entry.Position), count))
        return w.Count();
    return count;
}

std::int32_t f_UpdateZoneName(std::int32_t zoneNumber, orvo::com::BStr name)
{
    CutText(name, kNameWidth);
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateZoneName"));
    std::int32_t count = 0;
    // The row test accepts more than one row, unlike the link writers, so the name is written
    // wherever the zone number is found.
    if (!UpdateByKey(
            w, kZones, KeyCondition(F82, zoneNumber), {{F81, Text(name)}},
            [](std::int32_t rows) { return rows > 0; }, count))
        return w.Failure();
    return count;
}

// count is overwritten by each delete: a zone with two keypads and five Pirro links gives 5, and
// one without Pirro links gives 0. Only links go with the zone; the keypads and Pirro entries they
// point to are not deleted here.
std::int32_t f_DeleteZone(std::int32_t zoneNumber)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeleteZone"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kZones, KeyCondition(F82, zoneNumber), count) ||
        !DeleteWhere(w, kKeypadLinks, KeyCondition(F83, zoneNumber), count) ||
        !DeleteWhere(w, kPirroLinks, KeyCondition(F52, zoneNumber), count))
        return w.Count();
    return count;
}

} // namespace MTblZone
