// The command side of the conversion: commands, command headers with their
// catalogue texts, macros with their entries, toggle pairs, the merge of
// equal items and the names of amplifier commands.
#include <QHash>

#include "app/convert/CFennetFileImport.h"
#include "app/convert/ConvertSupport.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/model/RowReader.h"
#include "app/model/ZoneKeyWalk.h"
#include "app/store/EngineCalls.h"
#include "app/store/MDBase.h"

namespace orvo::convert {

using namespace convertsupport;
using orvo::model::RowReader;

namespace {

// Logs a step's failure and gives false.
bool failed(const char *operation, std::int32_t number, const QString &text)
{
    MErrorHandler::LogError(QString::fromLatin1(kModule), QString::fromLatin1(proc(operation)), number, text, 0);
    return false;
}

} // namespace

// Handle is either an older table's number or an open select. The condition text is first turned
// into an engine expression, which then filters the count.
std::int32_t convertsupport::RowCount(std::int32_t handle, const QString &condition)
{
    karstx::IKarstObj &k = EngineCalls::Engine();
    EngineCalls::Handles h;
    EngineCalls::Check(k.QuickExpression(handle, EngineCalls::Text(condition).c_str(), &h.exp));
    std::int32_t count = 0;
    EngineCalls::Check(k.GetTableRowCount(handle, h.exp, &count));
    return count;
}

// Reads table 8 into m_Commands. The outer trap covers the select and the row count, so a failure
// there fails the step, while a failure in one row costs only that row. The other steps look these
// records up by HexKey of the old ID.
bool CFennetFileImport::m_GetCommandList()
{
    return orvo::trapped(kModule, proc("m_GetCommandList").constData(), false, [&] {
        RowReader r;
        r.Select(8);
        const std::int32_t n = r.Count();
        for (std::int32_t row = 0; row < n; ++row) {
            try {
                auto cmd = std::make_shared<CImportCmd>();
                // The length column decides how much of the blob is the command; SetCmdData cuts
                // the bytes to it.
                const std::int32_t length = r.Int(row, 34);
                cmd->SetCmdData(r.Blob(row, 32), length);
                cmd->OldID = r.Int(row, 31);
                m_Commands.Add(cmd->Key(), cmd);
            } catch (...) {
                // A row that cannot be read is left out; its users then
                // find no command and fail the conversion.
            }
        }
        return true;
    });
}

bool CFennetFileImport::m_GetCmdHeaderList()
{
    return orvo::trapped(kModule, proc("m_GetCmdHeaderList").constData(), false, [&] {
        RowReader r;
        r.Select(7);
        const std::int32_t n = r.Count();
        for (std::int32_t row = 0; row < n; ++row) {
            // Both records are made outside the try so that a row read only in part is still added
            // below. If column 25 raises, for example, the header is complete and the info has its
            // header ID and Brand, while Component and name keep their defaults.
            auto header = std::make_shared<CImportCmdHeader>();
            auto info = std::make_shared<CImportCmdInfo>();
            try {
                header->OldID = r.Int(row, 22);
                header->HeaderType = static_cast<std::uint8_t>(r.Int(row, 26));
                header->Parameter = static_cast<std::uint8_t>(r.Int(row, 27));
                header->SetConditions(r.Blob(row, 29), r.Int(row, 28));
                info->OldHeaderID = header->OldID;
                info->Brand = r.Text(row, 24);
                info->Component = r.Text(row, 25);
                info->name = r.Text(row, 23);
            } catch (...) {
                // What was read stays; the rest keeps its default.
            }
            m_OldHeaders.Add(header->OldKey(), header);
            m_OldCmdInfos.Add(info->OldKey(), info);
        }
        return true;
    });
}

// Keeps the first header of each content, with NewKey() as the measure: type, parameter and
// conditions, without the old ID. m_OldHeaders stays whole because m_GetMacros goes from an old ID
// to the old header and by its NewKey() to the kept one. So this step belongs between reading the
// headers and reading the macros.
bool CFennetFileImport::m_CleanHeaderDuplicates()
{
    for (const auto &e : m_OldHeaders.Entries())
        if (!m_HeaderExists(e.item->NewKey()))
            m_Headers.Add(e.item->NewKey(), e.item);
    return true;
}

// Gives the macro entries sorted by macro and then position. m_GetMacros depends on that order: it
// compares only neighbouring rows to find toggle pairs and the start of a new macro.
std::vector<CFennetFileImport::MacroEntryRow> CFennetFileImport::m_GetMacroEntries(bool &ok)
{
    std::vector<MacroEntryRow> rows;
    ok = orvo::trapped(kModule, proc("m_GetMacroEntries").constData(), false, [&] {
        karstx::IKarstObj &k = EngineCalls::Engine();
        EngineCalls::Handles h;
        const QString columns = MDBase::FieldName(46) + QStringLiteral(", ") + MDBase::FieldName(47) +
                                QStringLiteral(", ") + MDBase::FieldName(45) + QStringLiteral(", ") +
                                MDBase::FieldName(48);
        constexpr std::int32_t kSortAscending = 1;
        EngineCalls::Check(k.SelectRows(MDBase::TblHandles(6), EngineCalls::Text(columns).c_str(), 0, 0,
                                        kSortAscending, -1, 0, &h.sel));
        std::int32_t count = 0, cols = 0;
        EngineCalls::Check(k.QuerySelectCount(h.sel, &count, &cols));
        auto value = [&](std::int32_t row, std::int32_t field) {
            orvo::com::Variant v, n;
            EngineCalls::Check(k.GetSelectColumn(h.sel, row, EngineCalls::Text(MDBase::FieldName(field)).c_str(), &v));
            if (orvo::com::failed(orvo::com::changeType(n, v, orvo::com::VT_I4)))
                orvo::raise(orvo::err::TypeMismatch);
            return static_cast<std::int32_t>(n.intValue());
        };
        // The values follow the member order of MacroEntryRow, which differs from the column order
        // of the select: fields 46, 45, 48, 47 fill MacroID, HeaderID, CommandID, Position.
        for (std::int32_t row = 0; row < count; ++row)
            rows.push_back({value(row, 46), value(row, 45), value(row, 48), value(row, 47)});
        return true;
    });
    // After a failure this can hold the rows read so far, so the caller must look at ok before
    // using them.
    return rows;
}

// Joins the entry rows with the commands, headers and infos read before and builds the macros from
// them. It needs m_Commands, both old collections and the cleaned m_Headers filled. On the way it
// folds toggle pairs into one command, shares equal infos and counts the references that are saved
// later.
bool CFennetFileImport::m_GetMacros()
{
    bool ok = false;
    const std::vector<MacroEntryRow> entries = m_GetMacroEntries(ok);
    if (!ok)
        return false;
    // How many entries name each command: a command used elsewhere too is
    // not changed by folding a toggle pair into it.
    QHash<std::int32_t, std::int32_t> uses;
    // Toggle rows count as well, so the total covers both roles a command can have in an entry.
    for (const MacroEntryRow &e : entries)
        ++uses[e.CommandID];

    std::shared_ptr<CImportMacro> current;
    QStringList dangling;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MacroEntryRow &e = entries[i];
        // Two neighbouring rows with the same macro and position are one entry: the first is the
        // command, the second its toggle code. With macro 3, position 2 and commands 5 and 9, the
        // data of 9 becomes the toggle data of 5, and the loop moves on past both rows.
        const bool pair = i + 1 < entries.size() && entries[i + 1].MacroID == e.MacroID &&
                          entries[i + 1].Position == e.Position;
        const std::size_t next = pair ? i + 1 : i;
        // A new macro starts when the ID changes from one row to the next, which works only
        // because the rows are sorted by macro.
        if (!current || current->OldID != e.MacroID) {
            current = std::make_shared<CImportMacro>();
            current->OldID = e.MacroID;
            m_Macros.Add(HexKey(e.MacroID), current);
        }
        // The old header ID leads to the kept header by way of its content key. The texts are
        // found under the same ID, since one row of table 7 supplied both the header and its info.
        const auto oldHeader = m_OldHeaders.Find(HexKey(e.HeaderID));
        const auto header = oldHeader ? m_Headers.Find(oldHeader->NewKey()) : nullptr;
        const auto oldInfo = m_OldCmdInfos.Find(HexKey(e.HeaderID));
        auto cmd = m_Commands.Find(HexKey(e.CommandID));
        // The entry is noted and passed over, not failed at once, so that the log names all such
        // entries together. A bad entry at position 2 of macro 3 is noted as 3/2, and the step
        // fails after the loop.
        if (!header || !oldInfo || !cmd) {
            dangling << QStringLiteral("%1/%2").arg(e.MacroID).arg(e.Position);
            i = next;
            continue;
        }
        std::int32_t toggleID = 0;
        if (pair) {
            const MacroEntryRow &t = entries[i + 1];
            if (auto toggle = m_Commands.Find(HexKey(t.CommandID))) {
                // Setting toggle data on a command that other entries use would change those
                // entries too. The copy gets the next negative ID (-1, then -2), which HexKey
                // turns into FFFFFFFF and FFFFFFFE, and counts its references from 0.
                if (uses.value(e.CommandID) > 1) {
                    auto copy = std::make_shared<CImportCmd>(*cmd);
                    copy->OldID = m_NextCopyID--;
                    copy->RefCount = 0;
                    m_Commands.Add(copy->Key(), copy);
                    cmd = copy;
                }
                cmd->SetToggleData(toggle->CmdData(), toggle->CmdLen());
                cmd->ToggleCmdID = t.CommandID;
                toggleID = t.CommandID;
                // A toggle code that is also placed as a command of its own
                // stays one.
                if (uses.value(t.CommandID) <= 1 && t.CommandID != e.CommandID)
                    m_Commands.Remove(toggle->Key());
            }
        }
        // Command and type are part of NewKey(), so they must be set before the lookup. The old
        // info serves only as a template: entries with the same header ID overwrite it in turn,
        // which is why a copy goes into m_CmdInfos.
        oldInfo->CmdID = cmd->OldID;
        oldInfo->TovrinType = cmd->TovrinType();
        std::shared_ptr<CImportCmdInfo> info;
        if (m_CmdInfoExists(*oldInfo)) {
            info = m_CmdInfos.Find(oldInfo->NewKey());
        } else {
            info = m_GetCmdInfoCopy(*oldInfo);
            m_CmdInfos.Add(info->NewKey(), info);
        }
        if (toggleID != 0)
            info->ToggleID = toggleID;
        // The entries arrive in position order, so appending is enough to keep the macro's
        // sequence.
        current->AddCommand(info, header);
        // Info, command and header are each counted once per entry. Two entries that share an info
        // but differ in their headers give the info a count of 2 and each header 1.
        ++info->RefCount;
        ++cmd->RefCount;
        ++header->RefCount;
        i = next;
    }
    if (!dangling.isEmpty())
        return failed("m_GetMacros", orvo::err::SubscriptOutOfRange,
                      QStringLiteral("Macro entries (macro/position) name a command or command header that the file "
                                     "does not hold: %1")
                          .arg(dangling.join(QStringLiteral(", "))));
    return true;
}

// The reference count is copied too, but m_GetMacros raises it only on records in m_CmdInfos, so a
// copy starts from the template's untouched count.
std::shared_ptr<CImportCmdInfo> CFennetFileImport::m_GetCmdInfoCopy(const CImportCmdInfo &info)
{
    return std::make_shared<CImportCmdInfo>(info);
}

// The comparison sees the data as stored, where SetCmdData has replaced a leading 134 by 6. Bytes
// read as 134, 1 and as 6, 1 are therefore equal here; the difference lives on in the infos, whose
// key includes the type.
bool CFennetFileImport::m_AreCommandsEqual(const CImportCmd &a, const CImportCmd &b)
{
    return a.CmdLen() == b.CmdLen() && a.CmdData() == b.CmdData() && a.ToggleDataLen() == b.ToggleDataLen() &&
           (a.ToggleDataLen() <= 0 || a.ToggleData() == b.ToggleData());
}

// Merges commands of equal data but keeps every old key, so a lookup by any old command ID still
// succeeds. If commands 4, 7 and 9 are equal with counts 2, 1 and 3, all three keys lead to record
// 4 with a count of 6. It must follow m_GetMacros, which sets the toggle data compared and the
// counts added here. Afterwards one record can appear several times in Entries().
bool CFennetFileImport::m_CleanCmdDuplicates()
{
    return orvo::trapped(kModule, proc("m_CleanCmdDuplicates").constData(), false, [&] {
        const auto &all = m_Commands.Entries();
        std::vector<bool> merged(all.size(), false);
        KeyedCollection<CImportCmd> result;
        for (std::size_t s = 0; s < all.size(); ++s) {
            if (merged[s])
                continue;
            const auto &survivor = all[s].item;
            // The keys come from one collection and each is added once, so a refusal means that
            // the keys were not unique.
            if (!result.Add(all[s].key, survivor))
                orvo::raise(orvo::err::InternalError, QStringLiteral("Command key %1 is held twice").arg(all[s].key));
            for (std::size_t o = s + 1; o < all.size(); ++o) {
                if (merged[o] || !m_AreCommandsEqual(*survivor, *all[o].item))
                    continue;
                merged[o] = true;
                // The survivor now serves every entry of the group.
                survivor->RefCount += all[o].item->RefCount;
                if (!result.Add(all[o].key, survivor))
                    orvo::raise(orvo::err::InternalError,
                                QStringLiteral("Command key %1 is held twice").arg(all[o].key));
            }
        }
        // The new collection takes over only at the end, because the loops read the old one
        // through a reference.
        m_Commands = std::move(result);
        return true;
    });
}

// Each call counts one more user, so call it once for each place that keeps the macro. An unknown
// ID gives null and counts nothing.
std::shared_ptr<CImportMacro> CFennetFileImport::m_GetMacroRef(std::int32_t oldMacroID)
{
    auto macro = m_Macros.Find(HexKey(oldMacroID));
    if (macro)
        ++macro->RefCount;
    return macro;
}

// Reaches the macros through the Pirro entries and through both tiers of the zone's keys, because
// the amplifier names depend on the zone number. The zones must be built and the infos not yet
// saved.
bool CFennetFileImport::m_ChangeZoneAmpNames()
{
    for (const auto &z : m_Zones.Entries()) {
        const CImportZone &zone = *z.item;
        for (std::int32_t p = 1; p <= zone.PirroCount(); ++p)
            if (auto entry = zone.Pirro(p); entry && entry->Macro)
                m_ChangeMacroAmpNames(*entry->Macro, zone.ZoneNumber);
        orvo::model::WalkZoneKeys(zone, [&](const auto &key) {
            if (key.Tier1Macro)
                m_ChangeMacroAmpNames(*key.Tier1Macro, zone.ZoneNumber);
            if (key.Tier2Macro)
                m_ChangeMacroAmpNames(*key.Tier2Macro, zone.ZoneNumber);
        });
    }
    return true;
}

// Only infos of type 6 or 134, the amplifier command and its default form, get a new name. The
// command is found by its old ID, so this must run before m_SaveCmdInfoList replaces CmdID. The
// name is part of NewKey(), yet the info stays under its former key, so m_CmdInfos should not be
// searched by NewKey() afterwards.
bool CFennetFileImport::m_ChangeMacroAmpNames(const CImportMacro &macro, std::int32_t zoneNumber)
{
    return orvo::trapped(kModule, proc("m_ChangeMacroAmpNames").constData(), false, [&] {
        for (std::int32_t n = 1; n <= macro.CommandCount(); ++n) {
            auto info = macro.CmdInfo(n);
            if (!info || (info->TovrinType != 6 && info->TovrinType != 134))
                continue;
            if (auto cmd = m_Commands.Find(HexKey(info->CmdID)))
                info->name = m_AmpCmds.GetLunetAmpCmdName(zoneNumber, cmd->CmdData());
        }
        return true;
    });
}

// Runs after the commands are saved, since it needs their NewID, and before the macros, which
// store the ID each info receives here. It can run only once: CmdID no longer holds an old ID
// afterwards, so a second lookup would search with the wrong number.
bool CFennetFileImport::m_SaveCmdInfoList()
{
    return orvo::trapped(kModule, proc("m_SaveCmdInfoList").constData(), false, [&] {
        for (const auto &e : m_CmdInfos.Entries()) {
            CImportCmdInfo &info = *e.item;
            auto cmd = m_Commands.Find(HexKey(info.CmdID));
            if (!cmd)
                orvo::raise(orvo::err::SubscriptOutOfRange,
                            QStringLiteral("A command info names command %1, which the project does not hold")
                                .arg(info.CmdID));
            info.CmdID = cmd->NewID;
            if (info.Save() == 0)
                orvo::raise(orvo::err::InternalError,
                            QStringLiteral("The command info of %1 could not be written").arg(info.name));
        }
        return true;
    });
}

} // namespace orvo::convert
