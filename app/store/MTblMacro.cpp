/*
 * Stores a macro as one row in kMacros plus one row per command in kEntries, tied by the macro ID
 * in F46 and ordered by F47. f_SaveMacroData writes a whole macro, while f_AddCommand and
 * f_RemoveCommand edit one entry and leave the renumbering to m_UpdateCommandPos. The shift runs
 * before an insert but after a delete, so that no two entries share a position.
 */
#include "app/store/MTblMacro.h"

#include "app/store/TableWriterSupport.h"
#include "records/KarstResultCodes.h"

using namespace TableWriterSupport;

namespace MTblMacro {

namespace {

constexpr std::int32_t kMacros = 5, kEntries = 6;
constexpr std::int32_t F19 = 19, F88 = 88, F21 = 21;          // macro ID, unused value, ref count
constexpr std::int32_t F46 = 46, F45 = 45, F48 = 48, F47 = 47; // macro, header, info, position

const QString kModule = QStringLiteral("MTblMacro");
const QString kNewModule = QStringLiteral("OrvoTovrin.MTblMacro");
const QString kOldModule = QStringLiteral("TovrinPelvanLunet.MTblMacro");

// Entry positions travel as 16-bit values and start at 1.
bool PositionFits(std::int32_t position) { return position >= 1 && position <= 32767; }

HRESULT PositionOutOfRange(WriterCall &w)
{
    w.Fail(FailureStatus(karstx::DBERR_NUMERIC_OUT_OF_RANGE));
    return w.Failure();
}

} // namespace

MacroData f_AddMacroToFile()
{
    MacroData data;
    data.F88Value = 0;
    data.EntryCount = 0;
    data.RefCount = 0;
    data.ID = f_SaveMacroData(data);
    return data;
}

// The new ID is only returned, not put into data.ID. The entries' own MacroID fields are not read,
// since F46 is set once from the new ID.
std::int32_t f_SaveMacroData(MacroData &data)
{
    WriterCall w(Reaction::GoOn, kNewModule, QStringLiteral("f_SaveMacroData"));
    std::int32_t id = 0;
    if (!InsertObject(w, kMacros, F19, &IProjectData::MacroList,
                      {{F21, Integer(data.RefCount)}, {F88, Integer(data.F88Value)}}, id, true) ||
        id == 0)
        return 0;
    if (data.EntryCount <= 0)
        return id;
    std::int32_t hds = 0;
    if (!w.CreateDS(kEntries, hds) || !w.SetColumn(hds, {F46, Integer(id)}))
        return id;
    const std::size_t n = EntryLimit(w, data.EntryCount, data.Entries.size());
    for (std::size_t i = 0; i < n; ++i) {
        MacroEntry &e = data.Entries[i];
        w.SetColumns(hds, {{F47, Integer(e.Position)}, {F48, Integer(e.InfoID)}, {F45, Integer(e.HeaderID)}});
        w.InsertRow(hds);
        if (w.LastError() != 0) {
            // When the second of three inserts is refused, the third is not tried, the first entry
            // and the macro row are to be removed, and the caller gets 0.
            w.FreeDS(hds);
            w.Silence();
            // The macro's ID is the next insert's too: leave no row with it.
            RemoveNewObject(kNewModule, QStringLiteral("f_SaveMacroData"), {{kEntries, F46}, {kMacros, F19}}, id);
            return 0;
        }
    }
    w.FreeDS(hds);
    return id;
}

std::int32_t f_AddCommand(MacroEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_AddCommand"));
    // The test must come before the cast to 16 bits: 32768 would turn into -32768, and the shift
    // would start below the whole macro.
    if (!PositionFits(entry.Position))
        return PositionOutOfRange(w);
    // A failed shift is logged by the shift and does not stop the insert.
    m_UpdateCommandPos(entry.MacroID, static_cast<std::int16_t>(entry.Position), karstx::UPDATE_ADD);
    std::int32_t status = 0;
    // With entries at 1, 2 and 3, a command for position 2 finds them moved to 1, 3 and 4. The
    // position is not compared with the number of entries, so the caller must give at most n + 1
    // to leave no gap.
    if (!KeyedInsert(w, kEntries,
                     {{F45, Integer(entry.HeaderID)},
                      {F46, Integer(entry.MacroID)},
                      {F47, Integer(entry.Position)},
                      {F48, Integer(entry.InfoID)}},
                     status))
        return w.Failure();
    return status;
}

std::int32_t f_RemoveCommand(MacroEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_RemoveCommand"));
    if (!PositionFits(entry.Position))
        return PositionOutOfRange(w);
    std::int32_t deleted = 0;
    if (!DeleteWhere(w, kEntries, SlotCondition(F46, entry.MacroID, F47, entry.Position), deleted))
        return w.Failure();
    // With position 2 of 4 deleted, the range from 2 on holds just the old 3 and 4, which become 2
    // and 3.
    m_UpdateCommandPos(entry.MacroID, static_cast<std::int16_t>(entry.Position), karstx::UPDATE_SUB);
    return deleted;
}

std::int32_t f_UpdateMacroEntry(MacroEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateMacroEntry"));
    std::int32_t count = 0;
    if (!UpdateByKey(w, kEntries, SlotCondition(F46, entry.MacroID, F47, entry.Position),
                     {{F45, Integer(entry.HeaderID)}, {F48, Integer(entry.InfoID)}}, {}, count))
        return w.Count();
    return count;
}

// The ID comes before the action here; MTblPage::f_UpdateRefCount takes them the other way round.
std::int32_t UpdateRefCount(std::int32_t macroID, std::int32_t action)
{
    WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("UpdateRefCount"));
    std::int32_t count = 0;
    if (!ChangeRefCount(w, kMacros, F21, F19, macroID, action, count))
        return w.Count();
    return count;
}

// The second delete overwrites count, so a macro with three entries gives 3.
std::int32_t f_DeleteMacro(std::int32_t macroID)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeleteMacro"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kMacros, KeyCondition(F19, macroID), count) ||
        !DeleteWhere(w, kEntries, KeyCondition(F46, macroID), count))
        return w.Count();
    return count;
}

// A count of 0 is no error: a command added behind the last entry has nothing to move.
std::int32_t m_UpdateCommandPos(std::int32_t macroID, std::int16_t position, std::int32_t action)
{
    WriterCall w(Reaction::Stop, kOldModule, QStringLiteral("m_UpdateCommandPos"));
    std::int32_t count = 0;
    if (!ShiftPositions(w, kEntries, RangeCondition(F46, macroID, F47, position), F47, action, count))
        return w.Count();
    return count;
}

} // namespace MTblMacro
