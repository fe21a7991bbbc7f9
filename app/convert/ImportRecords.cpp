/*
 * Keeps the parts of an older project as records in memory and writes them to the new project
 * through the table modules. The records refer to each other by pointer, and each Save turns those
 * pointers into the row IDs that earlier saves received. The order is therefore from the bottom
 * up: commands, headers and infos, then macros, then GTLs and Pirros, then pages, keypads and
 * finally zones. Bitmaps are the exception, as they save themselves when a source first asks for
 * their ID. The content keys built here decide which headers and infos count as equal.
 */
#include "app/convert/ImportRecords.h"

#include <algorithm>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MCRC16.h"
#include "app/foundation/MErrorHandler.h"
#include "app/store/MTblBmp.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblMacro.h"
#include "app/store/MTblPage.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblSource.h"
#include "app/store/MTblSystemData.h"
#include "app/store/MTblZone.h"

namespace orvo::convert {

namespace {

orvo::com::BStr bstr(const QString &s) { return orvo::com::BStr(s.toStdU16String()); }

// Pads to the width but does not cut: 10 at width 2 gives 0A. Fixed widths let key parts be joined
// without separators and still be told apart.
QString fixedHex(std::uint32_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

// The first length bytes of the block, the length bounded by the block and
// by the column's width; a cut is logged so that it is not silent.
ByteArray bounded(const ByteArray &bytes, std::int32_t length, std::int32_t width, const char *module,
                  const char *procedure)
{
    // The size is capped before the cast so that it cannot turn negative as a 32-bit number.
    const std::int32_t held = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    // A length of 40 for a block of 30 bytes and a width of 25 gives 25; a negative length gives
    // 0. Either way n stays within the block, which the copy below relies on.
    std::int32_t n = std::clamp(length, 0, std::min(held, width));
    if (n != length)
        MErrorHandler::LogError(QString::fromLatin1(module), QString::fromLatin1(procedure), orvo::err::SubscriptOutOfRange,
                                QStringLiteral("A length of %1 was cut to %2 (bytes held %3, at most %4)")
                                    .arg(length)
                                    .arg(n)
                                    .arg(held)
                                    .arg(width),
                                0);
    return ByteArray(bytes.begin(), bytes.begin() + n);
}

} // namespace

// The value is cut to 32 bits and not padded: 26 gives 1A and -1 gives FFFFFFFF. Keys and lookups
// must both be made here, or the same ID would be spelled in two ways.
QString HexKey(std::int64_t value)
{
    return QString::number(static_cast<quint32>(static_cast<std::uint32_t>(value)), 16).toUpper();
}

// ---- commands

void CImportCmd::computeCRC()
{
    // The checksum is made from the command and the toggle bytes together, so both setters call
    // this after their change.
    CommandRecord r;
    r.CmdBytes = m_Data;
    r.CmdLen = CmdLen();
    r.ToggleBytes = m_Toggle;
    r.ToggleLen = ToggleDataLen();
    m_CRC = MCRC16::GetCmdCRC(r);
}

void CImportCmd::SetCmdData(const ByteArray &bytes, std::int32_t length)
{
    orvo::trapped("OrvoTovrin.CImportCmd", "OrvoTovrin.CImportCmd.SetCmdData", [&] {
        m_Data = bounded(bytes, length, kMaxCommandBytes, "OrvoTovrin.CImportCmd", "OrvoTovrin.CImportCmd.SetCmdData");
        // The type is taken from the first byte before that byte may be replaced below; an empty
        // command has type 0.
        m_Type = m_Data.empty() ? 0 : m_Data[0];
        // A default amplifier command is stored as an amplifier command; its
        // kind lives on in the type.
        if (!m_Data.empty() && m_Data[0] == 134) {
            // The bytes 134, 2, 5 are kept as 6, 2, 5 with type 134.
            m_Data[0] = 6;
            m_Type = 134;
        }
        // This comes after the replacement so that the checksum fits the bytes that are written.
        computeCRC();
    });
}

// Leaves the type alone and does not replace a leading 134. m_GetMacros passes the data of another
// command, where SetCmdData has already done so.
void CImportCmd::SetToggleData(const ByteArray &bytes, std::int32_t length)
{
    orvo::trapped("OrvoTovrin.CImportCmd", "OrvoTovrin.CImportCmd.SetToggleData", [&] {
        m_Toggle =
            bounded(bytes, length, kMaxCommandBytes, "OrvoTovrin.CImportCmd", "OrvoTovrin.CImportCmd.SetToggleData");
        computeCRC();
    });
}

bool CImportCmd::Save()
{
    return orvo::trapped("OrvoTovrin.CImportCmd", "OrvoTovrin.CImportCmd.Save", false, [&] {
        CommandData row;
        row.CmdBytes = m_Data;
        row.CmdLen = CmdLen();
        // Without a toggle code the row keeps its defaults for both toggle fields.
        if (ToggleDataLen() > 0) {
            row.ToggleBytes = m_Toggle;
            row.ToggleLen = ToggleDataLen();
        }
        row.RefCount = RefCount;
        row.CRC = m_CRC;
        // An ID of 0 means failure. m_SaveCmdInfoList later puts this number into the infos that
        // use the command.
        NewID = MTblCmd::f_SaveCommand(row);
        return NewID != 0;
    });
}

// ---- command headers

QString CImportCmdHeader::NewKey() const
{
    // Type 2, parameter 16 and conditions 1 and 255 give 021001FF. The old ID is left out, so
    // headers of equal content get the same key and can be merged.
    QString key = fixedHex(HeaderType, 2) + fixedHex(Parameter, 2);
    for (std::uint8_t b : m_Conditions)
        key += fixedHex(b, 2);
    return key;
}

void CImportCmdHeader::SetConditions(const ByteArray &bytes, std::int32_t count)
{
    orvo::trapped("OrvoTovrin.CImportCmdHeader", "OrvoTovrin.CImportCmdHeader.SetConditions", [&] {
        // A count of zero or less means no conditions; bounded would log a negative count as a
        // cut.
        if (count > 0)
            m_Conditions = bounded(bytes, count, kMaxConditionBytes, "OrvoTovrin.CImportCmdHeader",
                                   "OrvoTovrin.CImportCmdHeader.SetConditions");
        else
            m_Conditions.clear();
    });
}

bool CImportCmdHeader::Save()
{
    return orvo::trapped("OrvoTovrin.CImportCmdHeader", "OrvoTovrin.CImportCmdHeader.Save", false, [&] {
        HeaderData row;
        row.TypeParam = HeaderType;
        row.Parameter = Parameter;
        row.ConditionCount = ConditionCount();
        row.ConditionBytes = m_Conditions;
        row.RefCount = RefCount;
        NewID = MTblCmdBlock::f_SaveHeaderData(row);
        return NewID != 0;
    });
}

// ---- bitmaps

std::int32_t CImportBmp::NewID()
{
    // The first request writes the bitmap and later ones reuse its ID, so several sources can
    // share one row. RefCount is written at that moment and must be final by then. After a failed
    // save the ID is still 0 and the next request tries again.
    if (m_NewID == 0)
        Save();
    return m_NewID;
}

bool CImportBmp::Save()
{
    return orvo::trapped("OrvoTovrin.CImportBmp", "OrvoTovrin.CImportBmp.Save", false, [&] {
        BmpData row;
        row.Name = bstr(name);
        row.Bitmap = m_Data;
        row.RefCount = RefCount;
        m_NewID = MTblBmp::f_SaveBmp(row);
        return m_NewID != 0;
    });
}

// ---- command infos

QString CImportCmdInfo::NewKey() const
{
    // The length in front keeps neighbouring texts apart: AB and C give 2:AB1:C, while A and BC
    // give 1:A2:BC. Spaces around a text do not count, but upper and lower case do.
    auto text = [](const QString &s) {
        const QString t = s.trimmed();
        return QString::number(t.size()) + QLatin1Char(':') + t;
    };
    return fixedHex(static_cast<std::uint32_t>(CmdID), 8) + text(Brand) + text(Component) + text(name) +
           fixedHex(static_cast<std::uint32_t>(TovrinType), 8);
}

std::int32_t CImportCmdInfo::Save()
{
    return orvo::trapped("OrvoTovrin.CImportCmdInfo", "OrvoTovrin.CImportCmdInfo.Save", 0, [&] {
        CmdInfoData row;
        // By now this must be the command's ID in the new project, which m_SaveCmdInfoList sets
        // just before the call.
        row.CmdID = CmdID;
        row.Brand = bstr(Brand);
        row.Component = bstr(Component);
        row.Name = bstr(name);
        row.CmdType = TovrinType;
        row.RefCount = RefCount;
        ID = MTblCmd::f_SaveCmdInfo(row);
        return ID;
    });
}

// ---- macros

void CImportMacro::AddCommand(std::shared_ptr<CImportCmdInfo> info, std::shared_ptr<CImportCmdHeader> header)
{
    // Both lists grow together, so the same index in each belongs to one entry.
    m_Infos.push_back(std::move(info));
    m_Headers.push_back(std::move(header));
}

// Positions count from 1; 0 or a number above the count gives null.
std::shared_ptr<CImportCmdInfo> CImportMacro::CmdInfo(std::int32_t position) const
{
    if (position < 1 || position > CommandCount())
        return nullptr;
    return m_Infos[static_cast<std::size_t>(position - 1)];
}

std::shared_ptr<CImportCmdHeader> CImportMacro::CmdHeader(std::int32_t position) const
{
    if (position < 1 || position > CommandCount())
        return nullptr;
    return m_Headers[static_cast<std::size_t>(position - 1)];
}

bool CImportMacro::Save()
{
    return orvo::trapped("OrvoTovrin.CImportMacro", "OrvoTovrin.CImportMacro.Save", false, [&] {
        // A macro without entries is a success that writes no row and leaves NewID as it was.
        if (CommandCount() == 0)
            return true;
        MacroData row;
        row.RefCount = RefCount;
        row.EntryCount = CommandCount();
        for (std::int32_t n = 1; n <= CommandCount(); ++n) {
            MacroEntry e;
            const auto &h = m_Headers[static_cast<std::size_t>(n - 1)];
            const auto &i = m_Infos[static_cast<std::size_t>(n - 1)];
            // Headers and infos must have been saved already, or their IDs would not yet be those
            // of the new project. A missing one is written as 0.
            e.HeaderID = h ? h->NewID : 0;
            e.InfoID = i ? i->ID : 0;
            // Positions are numbered afresh without gaps: entries that stood at 1, 2 and 5 become
            // 1, 2 and 3.
            e.Position = n;
            row.Entries.push_back(e);
        }
        NewID = MTblMacro::f_SaveMacroData(row);
        return NewID != 0;
    });
}

// ---- structure

namespace {
// Gives 0 for no macro; otherwise the macro must have been saved first.
std::int32_t macroID(const std::shared_ptr<CImportMacro> &m) { return m ? m->NewID : 0; }
} // namespace

bool CImportGTL::Save()
{
    return orvo::trapped("OrvoTovrin.CImportGTL", "OrvoTovrin.CImportGTL.Save", false, [&] {
        GTLData row;
        row.Tier1MacroID = macroID(Tier1Macro);
        row.Tier2MacroID = macroID(Tier2Macro);
        row.RefCount = RefCount;
        NewID = MTblGTL::f_SaveGTLData(row);
        return NewID != 0;
    });
}

bool CImportPage::Save()
{
    return orvo::trapped("OrvoTovrin.CImportPage", "OrvoTovrin.CImportPage.Save", false, [&] {
        PageData row;
        row.RefCount = RefCount;
        row.GTLCount = GTLCount();
        // An empty place still adds an entry, with its default values, so that the list is as long
        // as GTLCount. With GTLs at 1 and 3 of three places, the second entry names none and the
        // third keeps KeyPosition 3.
        for (std::int32_t n = 1; n <= GTLCount(); ++n) {
            GTLEntry e;
            if (auto g = GTL(n)) {
                e.GTLID = g->NewID;
                e.KeyPosition = n;
            }
            row.GTLs.push_back(e);
        }
        NewID = MTblPage::f_SavePageData(row);
        return NewID != 0;
    });
}

bool CImportKeypad::Save()
{
    return orvo::trapped("OrvoTovrin.CImportKeypad", "OrvoTovrin.CImportKeypad.Save", false, [&] {
        KeypadData row;
        row.RefCount = RefCount;
        row.PageCount = PageCount();
        // As with the GTLs of a page, an empty place keeps its default entry and later pages keep
        // their position.
        for (std::int32_t n = 1; n <= PageCount(); ++n) {
            PageEntry e;
            if (auto p = Page(n)) {
                e.PageID = p->NewID;
                e.Position = n;
            }
            row.Pages.push_back(e);
        }
        NewID = MTblKeypad::f_SaveKeypadData(row);
        return NewID != 0;
    });
}

bool CImportPirro::Save()
{
    return orvo::trapped("OrvoTovrin.CImportPirro", "OrvoTovrin.CImportPirro.Save", false, [&] {
        PirroData row;
        // The column names differ from the members: the group code goes to SecondCode and the
        // command code to KeyCode.
        row.SecondCode = GroupCode;
        row.KeyCode = CommandCode;
        row.MacroID = macroID(Macro);
        row.RefCount = RefCount;
        NewID = MTblPirro::f_SavePirroData(row);
        return NewID != 0;
    });
}

bool CImportZone::Save()
{
    return orvo::trapped("OrvoTovrin.CImportZone", "OrvoTovrin.CImportZone.Save", false, [&] {
        ZoneData row;
        row.ZoneNumber = ZoneNumber;
        row.Name = bstr(name);
        row.KeypadCount = KeypadCount();
        for (std::int32_t n = 1; n <= KeypadCount(); ++n) {
            KeypadEntry e;
            // The zone number is set for empty places too; only the keypad and its position depend
            // on there being one.
            e.ZoneNumber = ZoneNumber;
            if (auto k = Keypad(n)) {
                e.KeypadID = k->NewID;
                e.Position = n;
            }
            row.Keypads.push_back(e);
        }
        row.PirroCount = PirroCount();
        for (std::int32_t n = 1; n <= PirroCount(); ++n) {
            PirroEntry e;
            e.ZoneNumber = ZoneNumber;
            if (auto p = Pirro(n)) {
                e.PirroID = p->NewID;
                e.Position = n;
            }
            row.Pirros.push_back(e);
        }
        // This call reports success as 0, unlike the saves above that return a new ID. A zone is
        // known by its number and takes no new ID.
        return MTblZone::f_SaveZoneData(row) == 0;
    });
}

bool CImportSource::Save()
{
    return orvo::trapped("OrvoTovrin.CImportSource", "OrvoTovrin.CImportSource.Save", false, [&] {
        SourceData row;
        row.SourceNumber = SourceNumber;
        if (Bmp) {
            // This may write the bitmap first. If that fails, the source is not written at all; a
            // source without a bitmap keeps the default IconID.
            row.IconID = Bmp->NewID();
            if (row.IconID == 0)
                return false;
        }
        return MTblSource::f_SaveSource(row) == 0;
    });
}

std::int32_t CImportSystem::Save()
{
    // Here 0 means success and 1 failure, the reverse of the other saves, so the trap's fallback
    // is 1. The table call in turn reports success as 1, which is translated below.
    return orvo::trapped("OrvoTovrin.CImportSystem", "OrvoTovrin.CImportSystem.Save", 1, [&] {
        // The call gets a copy, so m_Data stays as it is whatever happens to the block there.
        ByteArray bytes = m_Data;
        return MTblSystemData::f_SaveSystemData(RecordNumber, bytes) == 1 ? 0 : 1;
    });
}

} // namespace orvo::convert
