/*
 * Gathers compiled records into tables and answers where each one landed. Macros, headers,
 * commands and pirros are appended as bytes and answered by offset; pages and keys are held as
 * objects and answered by a number from 1; keypads and pirro zones sit in fixed slots. When an
 * offset passes its limit, fail empties all tables and sets m_Error, and the Add methods then take
 * nothing until ClearTables is called. PrepareIcons fills the two icon tables independently of
 * that flag.
 */
#include "app/compiler/CStructures.h"

#include <QByteArray>

#include "app/compiler/CLunetIcons.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"

namespace orvo::compiler {
namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CStructures";

QByteArray procedureText(const char *member) { return QByteArray(kModule) + '.' + member; }

// Slot of a zone: 1..4 and 5..8 share slots 0..3.
std::int32_t zoneSlot(std::int32_t zone)
{
    // Zone 6 gives slot 1, as zone 2 does, so a record added for one replaces the other's. Numbers
    // outside 1 to 8 fall to slot 0.
    if (zone >= 1 && zone <= 4)
        return zone - 1;
    if (zone >= 5 && zone <= 8)
        return zone - 5;
    return 0;
}
} // namespace

CStructures::CStructures() { ClearTables(); }

void CStructures::ClearTables()
{
    m_Keypads.fill(std::nullopt);
    m_PirroZones.fill(std::nullopt);
    m_Pages.clear();
    m_PageIndex.clear();
    m_GTLs.clear();
    m_GTLIndex.clear();
    // The leading zero byte puts the first macro at offset 1, which leaves 0 free as the answer
    // for a failure. m_Pirros starts the same way.
    m_Macros.assign(1, 0);
    m_MacroIndex.clear();
    m_Headers.clear();
    m_HeaderIndex.clear();
    m_Pirros.assign(1, 0);
    // These bytes are not counted in m_CommandsUsed, so the first command is still stored from
    // offset 0 and takes their place.
    m_Commands.assign(kEmptyCommandBytes, 0);
    m_CommandsUsed = 0;
    m_CommandIndex.clear();
    m_Tier2.fill(0);
    m_Composite.fill(0);
    m_TopIcons.clear();
    m_BottomIcons.clear();
    // Must come before the default header is added, because AddCmdHeader takes nothing while the
    // flag is set.
    m_Error = false;
    // The default header at offset 0.
    AddCmdHeader(CStructCmdHeader());
}

void CStructures::fail(const char *procedure, std::int32_t number, const QString &description, bool announce)
{
    MErrorHandler::LogError(QLatin1String(kModule), QLatin1String(procedureText(procedure)), number, description, 0);
    if (announce && m_OnPrepareError)
        m_OnPrepareError(kPrepareErrorNumber, QLatin1String(kPrepareErrorText));
    // ClearTables lowers m_Error, so the flag is raised after it. The other way round, later
    // records would go into the emptied tables as if nothing had failed.
    ClearTables();
    m_Error = true;
}

void CStructures::AddCompositeTblMacro(bool powerOn, std::int32_t ndx)
{
    if (!m_Error)
        m_Composite[powerOn ? 1 : 0] = static_cast<std::uint16_t>(ndx & 0xFFFF);
}

void CStructures::AddTier2Entry(std::int32_t keyCode, std::int32_t zone, std::int32_t source)
{
    if (zone >= 5 && zone <= 8)
        zone -= 4;
    // Zone 6, source 3 and key 5 become zone 2, word 1 * 4 + 2 = 6 and bit 4. The word is used
    // only after the range checks below.
    const std::int32_t word = (zone - 1) * 4 + (source - 1);
    if (m_Error || keyCode < 1 || keyCode > 16 || zone < 1 || zone > 4 || source < 1 || source > 4 || word < 0 ||
        word > 15)
        return;
    // The OR keeps the keys entered earlier for the same zone and source.
    m_Tier2[word] = static_cast<std::uint16_t>(m_Tier2[word] | (1u << (keyCode - 1)));
}

ByteArray CStructures::Tier2Tbl() const
{
    ByteArray out;
    for (auto w : m_Tier2)
        PutWord(out, w);
    return out;
}

ByteArray CStructures::CompositeMacroTbl() const
{
    ByteArray out;
    for (auto w : m_Composite)
        PutWord(out, w);
    return out;
}

std::int32_t CStructures::AddKeypad(const CStructKeypad &keypad, std::int32_t zone)
{
    if (m_Error)
        return 0;
    // Zone 255 has the fifth slot to itself.
    const std::int32_t slot = zone == 255 ? 4 : zoneSlot(zone);
    m_Keypads[slot] = keypad;
    return slot;
}

std::int32_t CStructures::AddPirroZone(const CStructPirroZones &entry, std::int32_t zone)
{
    if (m_Error)
        return 0;
    const std::int32_t slot = zoneSlot(zone);
    m_PirroZones[slot] = entry;
    return slot;
}

std::int32_t CStructures::appendRecord(ByteArray &table, const ByteArray &bytes, std::int32_t limit,
                                       const char *procedure, bool announce)
{
    const std::int32_t offset = static_cast<std::int32_t>(table.size());
    // The limit applies to where a record starts, not where it ends, so one that starts exactly at
    // the limit is still taken. After fail the table is already emptied, and -1 cannot be mistaken
    // for an offset.
    if (offset > limit) {
        fail(procedure, orvo::err::Overflow, QStringLiteral("Offset %1 past the table's limit").arg(offset), announce);
        return -1;
    }
    table.insert(table.end(), bytes.begin(), bytes.end());
    return offset;
}

std::int32_t CStructures::AddPirro(const CStructPirro &pirro)
{
    if (m_Error)
        return 0;
    // Pirros have no index, so adding the same one twice stores it twice.
    const std::int32_t at = appendRecord(m_Pirros, pirro.Bytes(), kMaxPirroOffset, "AddPirro", false);
    return at < 0 ? 0 : at;
}

std::int32_t CStructures::AddPage(const CStructPage &page)
{
    if (m_Error)
        return 0;
    if (auto it = m_PageIndex.find(page.PageID()); it != m_PageIndex.end())
        return it->second;
    m_Pages.push_back(page);
    // Counted after the push, so the first page is number 1 and 0 stays free for a failure.
    const auto n = static_cast<std::int32_t>(m_Pages.size());
    m_PageIndex.emplace(page.PageID(), n);
    return n;
}

std::int32_t CStructures::AddGTL(const CStructGTL &key)
{
    if (m_Error)
        return 0;
    // A key whose ID is already held is answered with its first number, and the new record is
    // dropped without comparing the contents.
    if (auto it = m_GTLIndex.find(key.GTLId()); it != m_GTLIndex.end())
        return it->second;
    m_GTLs.push_back(key);
    const auto n = static_cast<std::int32_t>(m_GTLs.size());
    m_GTLIndex.emplace(key.GTLId(), n);
    return n;
}

std::int32_t CStructures::AddMacro(const CStructMacro &macro)
{
    if (m_Error)
        return 0;
    if (auto it = m_MacroIndex.find(macro.MacroID()); it != m_MacroIndex.end())
        return it->second;
    const std::int32_t at = appendRecord(m_Macros, macro.Bytes(), kMaxOffset, "AddMacro", true);
    if (at < 0)
        return 0;
    // Entered only after the append worked, so the index holds no macro that is missing from the
    // table.
    m_MacroIndex.emplace(macro.MacroID(), at);
    return at;
}

std::int32_t CStructures::AddCmdHeader(const CStructCmdHeader &header)
{
    if (m_Error)
        return 0;
    // Headers are told apart by the low 16 bits of their ID, so 65535 and -1 are the same header.
    // Offset 0 belongs to the default header, so an answer of 0 does not by itself mean failure.
    const auto id = static_cast<std::int16_t>(header.HeaderID());
    if (auto it = m_HeaderIndex.find(id); it != m_HeaderIndex.end())
        return it->second;
    const std::int32_t at = appendRecord(m_Headers, header.Bytes(), kMaxOffset, "AddCmdHeader", true);
    if (at < 0)
        return 0;
    m_HeaderIndex.emplace(id, at);
    return at;
}

std::int32_t CStructures::AddCmd(std::int32_t cmdLen, const ByteArray &command, std::int32_t cmdID, bool toggle)
{
    if (m_Error)
        return 0;
    // The toggle flag is part of the key, so a command and its toggle code share an ID and still
    // get separate offsets.
    const std::uint64_t key = commandKey(cmdID, toggle);
    if (auto it = m_CommandIndex.find(key); it != m_CommandIndex.end())
        return it->second;
    const std::int32_t at = m_CommandsUsed;
    if (at > kMaxOffset) {
        fail("AddCmd", orvo::err::Overflow, QStringLiteral("Command offset %1 past 16 bits").arg(at), true);
        return 0;
    }
    Q_UNUSED(cmdLen); // every byte of the command goes in
    // The new size is reckoned from the bytes used, not from the table's present size, which is
    // how the starting zero bytes disappear.
    m_Commands.resize(static_cast<std::size_t>(at) + command.size());
    std::copy(command.begin(), command.end(), m_Commands.begin() + at);
    m_CommandsUsed += static_cast<std::int32_t>(command.size());
    m_CommandIndex.emplace(key, at);
    return at;
}

namespace {
// The images of the held records one after the other; empty slots skipped.
template <class Records>
ByteArray render(const Records &records)
{
    ByteArray out;
    for (const auto &r : records) {
        // Decided at compile time, so one template serves both the optional slots and the plain
        // records, which need no has_value.
        if constexpr (requires { r.has_value(); }) {
            if (!r)
                continue;
            const ByteArray b = r->Bytes();
            out.insert(out.end(), b.begin(), b.end());
        } else {
            const ByteArray b = r.Bytes();
            out.insert(out.end(), b.begin(), b.end());
        }
    }
    return out;
}
} // namespace

// Skipped slots leave no gap: with only slots 0 and 4 filled, the two images lie side by side.
ByteArray CStructures::KeyPadTbl() const { return render(m_Keypads); }
ByteArray CStructures::PageTbl() const { return render(m_Pages); }
ByteArray CStructures::GTLTbl() const { return render(m_GTLs); }
ByteArray CStructures::PirroZones() const { return render(m_PirroZones); }

bool CStructures::PrepareIcons()
{
    m_TopIcons.clear();
    m_BottomIcons.clear();
    return orvo::trapped("CStructures", "CStructures.PrepareIcons", false, [&] {
        auto &project = model::Project();
        // A new builder for each call, so no icon from an earlier preparation can remain for a
        // source that has since lost its own.
        CLunetIcons icons;
        for (const auto &source : project.SourceList().NewEnum()) {
            // A source that has no icon shows every dot lit.
            if (!source || source->IconId() <= 0)
                continue;
            const auto bitmap = project.IconList().Item(source->IconId());
            if (!bitmap)
                orvo::raise(orvo::err::InvalidCall,
                            QStringLiteral("Source %1 has no icon bitmap").arg(source->SourceNumber()));
            if (!icons.Sources(source->SourceNumber(), bitmap->FileData()))
                orvo::raise(orvo::err::InvalidCall, QStringLiteral("Icon of source %1: %2")
                                                         .arg(source->SourceNumber())
                                                         .arg(icons.LastRefusal()));
        }
        if (!icons.CreateIcons())
            orvo::raise(orvo::err::InternalError, QStringLiteral("The icon tables could not be built"));
        // Handed over only when everything worked. As both members were cleared at the start, a
        // failure leaves them empty.
        m_TopIcons = icons.TopIcons();
        m_BottomIcons = icons.BtmIcons();
        return true;
    });
}

} // namespace orvo::compiler
