/*
 * Makes the commands a macro holds, binds them to their shared rows and moves them to another
 * routing. A create call turns the input into command bytes, catalogue information and a header
 * record. A finder for each kind returns the ID of an equal row or writes a new one, and
 * f_Initialize binds the objects behind those IDs. Re-routing uses the same finders, so a command
 * moves to another row while the shared one keeps its content. The command row has to come before
 * the information row, which stores its ID. The finders work on three project lists fetched in the
 * constructor.
 */
#include "app/model/KvCommand.h"

#include <algorithm>

#include "app/foundation/MCRC16.h"
#include "app/foundation/MErrorHandler.h"
#include "app/model/CCmdHeaderList.h"
#include "app/model/CMacroList.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MTblMacro.h"

namespace orvo::model {

namespace {

constexpr const char *kModule = "OrvoTovrin.KvCommand";

// The command columns hold 200 bytes; the two leading bytes of every kind
// come first.
constexpr std::int32_t kMaxCommandBytes = 200;
constexpr std::int32_t kLeadBytes = 2;

// These values serve twice: as the type kept in the information row and, except for IRCode2 and
// DefaultAmplifier, as the first command byte. DefaultAmplifier is written with the Amplifier
// byte, so the two differ just in the information row.
enum Type : std::int32_t {
    IRCode = 1,
    IRCode2 = 2,
    Delay = 3,
    Repeat = 5,
    Amplifier = 6,
    RS232 = 13,
    IRLibrary = 14,
    DefaultAmplifier = 134,
};

orvo::com::BStr bstr(const QString &s) { return orvo::com::BStr(s.toStdU16String()); }

// Leading and trailing blanks off.
QString trimBlanks(const QString &s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && s[a] == QLatin1Char(' '))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char(' '))
        --b;
    return s.mid(a, b - a);
}

// A header byte from a routing number; a number a byte cannot hold (a zone
// of -1 when no zone was chosen) becomes 0.
std::int32_t byteOf(std::int32_t v) { return v < 0 || v > 255 ? 0 : v; }

// The zone byte of a four-zone amplifier command: zones 5 to 8 are the
// slave unit's 1 to 4.
std::uint8_t lunetZoneByte(std::int32_t outputZone)
{
    // Zone 3 gives 2 and zone 6 gives 1. A zone outside 1 to 8 gives 0, the same byte as zones 1
    // and 5.
    if (outputZone >= 1 && outputZone <= 4)
        return static_cast<std::uint8_t>(outputZone - 1);
    if (outputZone >= 5 && outputZone <= 8)
        return static_cast<std::uint8_t>(outputZone - 5);
    return 0;
}

const QString kZoneSuffix = QStringLiteral(" -> Zne-");

// The code bytes the record really holds, at most its code length.
ByteArray codeOf(const OrvoCommandData &d)
{
    // The stored length is not relied on alone: a CodeLen of 5 with three bytes held yields three
    // bytes, and a negative one yields none.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(d.CodeLen, 0, static_cast<std::int32_t>(d.CodeBytes.size())));
    return ByteArray(d.CodeBytes.begin(), d.CodeBytes.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteArray toggleOf(const OrvoCommandData &d)
{
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int32_t>(d.ToggleLen, 0, static_cast<std::int32_t>(d.ToggleBytes.size())));
    return ByteArray(d.ToggleBytes.begin(), d.ToggleBytes.begin() + static_cast<std::ptrdiff_t>(n));
}

// The lengths are read before the vectors are moved from; afterwards size() would no longer give
// them.
CommandData commandOf(ByteArray bytes, ByteArray toggle = {})
{
    CommandData c;
    c.CmdLen = static_cast<std::int32_t>(bytes.size());
    c.CmdBytes = std::move(bytes);
    c.ToggleLen = static_cast<std::int32_t>(toggle.size());
    c.ToggleBytes = std::move(toggle);
    return c;
}

// CmdID is not set here, because the command row may not exist yet. The caller fills it in before
// the record goes to m_GetInfoID.
CmdInfoData infoOf(const QString &brand, const QString &component, const QString &name, std::int32_t type)
{
    CmdInfoData i;
    i.Brand = bstr(brand);
    i.Component = bstr(component);
    i.Name = bstr(name);
    i.CmdType = type;
    return i;
}


void logMissing(const char *member)
{
    MErrorHandler::LogError(QLatin1String(kModule), QLatin1String(kModule) + QLatin1Char('.') + QLatin1String(member),
                            orvo::err::ObjectNotSet, orvo::errorDescription(orvo::err::ObjectNotSet), 0);
}

} // namespace

// The lists belong to the project and are held as plain pointers. They start as null, which is why
// the finders and f_Initialize test them before use.
KvCommand::KvCommand()
{
    orvo::trapped(kModule, "OrvoTovrin.KvCommand.Class_Initialize", [&] {
        CProjectData &p = Project();
        m_CommandList = &p.CommandList();
        m_InfoList = &p.CommandInfoList();
        m_HeaderList = &p.CmdHeaderList();
    });
}

std::int32_t KvCommand::CmdOutputSource() const
{
    if (!m_Header)
        return 0;
    // Bit 0x04 says that the header names a destination. DestSource counts from 0, so 2 is
    // reported as source 3, and 0 is left to mean no source.
    return (m_Header->TypeParam() & 0x04) ? m_Header->DestSource() + 1 : 0;
}

std::int32_t KvCommand::CmdOutputZone(std::int32_t currentZone) const
{
    if (!m_Header)
        return 0;
    const std::uint8_t tp = m_Header->TypeParam();
    // Both bits must be tested before 0x02 alone, since a fixed zone sets 0x02 as well. With 0x06
    // a DestZone of 2 is zone 3; with just 0x02 the command follows the zone it is played in.
    if ((tp & 0x06) == 0x06)
        return m_Header->DestZone() + 1;
    if (tp & 0x02)
        return currentZone;
    return 0;
}

std::int32_t KvCommand::CommandID() const { return m_Command ? m_Command->ID() : 0; }
std::int32_t KvCommand::CmdInfoID() const { return m_Info ? m_Info->ID() : 0; }
std::int32_t KvCommand::CmdHeaderID() const { return m_Header ? m_Header->ID() : 0; }

ByteArray KvCommand::ToggleCommand() const
{
    // An unbound command is logged and gives empty bytes, whereas the length getters quietly
    // return 0.
    if (!m_Command) {
        logMissing("ToggleCommand");
        return {};
    }
    return m_Command->ToggleData();
}

std::int32_t KvCommand::ToggleCmdLen() const { return m_Command ? m_Command->ToggleCmdLen() : 0; }
std::int32_t KvCommand::CmdLen() const { return m_Command ? m_Command->CmdLen() : 0; }
std::uint8_t KvCommand::CmdParameter() const { return CmdElement(2); }
std::uint8_t KvCommand::CmdElement(std::int32_t n) const { return m_Command ? m_Command->CmdElement(n) : 0; }
std::int32_t KvCommand::CommandType() const { return m_Info ? m_Info->TovrinType() : 0; }

ByteArray KvCommand::Command() const
{
    if (!m_Command) {
        logMissing("Command");
        return {};
    }
    return m_Command->CmdData();
}

QString KvCommand::Name() const { return m_Info ? m_Info->Name() : QString(); }
QString KvCommand::Brand() const { return m_Info ? m_Info->Brand() : QString(); }
QString KvCommand::Component() const { return m_Info ? m_Info->Component() : QString(); }
bool KvCommand::IsCmdToggle() const { return ToggleCmdLen() > 0; }

// Builds the bytes, the name and the header for each type the four-zone model takes; other types,
// such as RS232 and IRLibrary, are refused. An empty code is refused too, so c[0] can be read
// below without a test.
bool KvCommand::CreateLunetCommand(const OrvoCommandData &d)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.CreateLunetCommand", false, [&] {
        const ByteArray c = codeOf(d);
        // Two of the 200 bytes go to the lead, which leaves at most 198 for the code.
        if (c.empty() || static_cast<std::int32_t>(c.size()) > kMaxCommandBytes - kLeadBytes)
            return false;
        switch (d.CommandType) {
        case IRCode: {
            const ByteArray t = toggleOf(d);
            // The second byte tells whether a toggle code goes with this one. Code bytes 10, 11
            // become 1, 0, 10, 11 without a toggle and 1, 1, 10, 11 with one.
            ByteArray bytes{IRCode, static_cast<std::uint8_t>(t.empty() ? 0 : 1)};
            bytes.insert(bytes.end(), c.begin(), c.end());
            ByteArray toggle;
            if (!t.empty()) {
                if (static_cast<std::int32_t>(t.size()) > kMaxCommandBytes - kLeadBytes)
                    return false;
                // The toggle code carries its own two lead bytes and so has the same 198-byte
                // limit as the main code.
                toggle = {1, 1};
                toggle.insert(toggle.end(), t.begin(), t.end());
            }
            return m_MakeFromRecords(commandOf(bytes, toggle),
                                     infoOf(trimBlanks(d.Brand), trimBlanks(d.Component), trimBlanks(d.Name), IRCode),
                                     m_ModifySarvelRouting(d.Routing, IRCode));
        }
        case Delay: {
            // Just the first code byte counts. A 5 gives the bytes 3, 0, 5 and the name "Delay 5
            // Seconds"; 0 and 1 both take the singular.
            const std::uint8_t s = c[0];
            QString name = QStringLiteral("Delay %1 Second").arg(s);
            if (s > 1)
                name += QLatin1Char('s');
            return m_MakeFromRecords(commandOf({Delay, 0, s}), infoOf({}, {}, name, Delay), HeaderData{});
        }
        case Repeat: {
            // A 3 gives the bytes 5, 0, 3 and the name "Repeat 3 Times". Like a delay it goes
            // nowhere, so it gets an unrouted header.
            const std::uint8_t r = c[0];
            const QString name = QStringLiteral("Repeat %1 %2").arg(r).arg(r < 2 ? QStringLiteral("Time")
                                                                                   : QStringLiteral("Times"));
            return m_MakeFromRecords(commandOf({Repeat, 0, r}), infoOf({}, {}, name, Repeat), HeaderData{});
        }
        case Amplifier:
        case DefaultAmplifier: {
            const std::int32_t oz = d.Routing.OutputZone;
            // This model carries the zone in the command bytes, not in the header. With zone 6,
            // the code 9, 4 becomes 6, 9, 1, 4 and the single byte 9 becomes 6, 9, 1. A single
            // byte without a zone stays at 6, 9, and that length later tells m_ModifyLunetRouting
            // that there is no zone byte to change.
            ByteArray bytes{Amplifier, c[0]};
            if (c.size() >= 2) {
                bytes.push_back(lunetZoneByte(oz));
                bytes.push_back(c[1]);
            } else if (oz > 0) {
                bytes.push_back(lunetZoneByte(oz));
            }
            QString name = d.Name;
            // The suffix keeps the names of the same command for different zones apart.
            // m_ModifyLunetRouting looks for this exact form when the zone changes.
            if (oz > 0)
                name += kZoneSuffix + QString::number(oz);
            return m_MakeFromRecords(commandOf(bytes), infoOf(d.Brand, d.Component, name, d.CommandType),
                                     HeaderData{});
        }
        default:
            return false;
        }
    });
}

bool KvCommand::CreateSarvelCommand(const OrvoCommandData &d)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.CreateSarvelCommand", false, [&] {
        const ByteArray c = codeOf(d);
        if (c.empty() || static_cast<std::int32_t>(c.size()) > kMaxCommandBytes - kLeadBytes)
            return false;
        switch (d.CommandType) {
        case IRCode:
        case Delay:
        case Repeat:
            // The same bytes, names and headers on both models.
            return CreateLunetCommand(d);
        case Amplifier:
        case DefaultAmplifier: {
            // No zone byte is added here, because the eight-zone model takes the zone from the
            // header. The code 9, 4 becomes 6, 9, 4.
            ByteArray bytes{Amplifier, c[0]};
            if (c.size() >= 2)
                bytes.push_back(c[1]);
            // Both amplifier types are routed as Amplifier, since m_GetTriggerHeader has a case
            // for that one alone. The information row still keeps the real type.
            return m_MakeFromRecords(commandOf(bytes),
                                     infoOf(d.Brand, QStringLiteral("Sarvel"), d.Name, d.CommandType),
                                     m_ModifySarvelRouting(d.Routing, Amplifier));
        }
        case RS232: {
            // The second byte is the length of the string, so three characters give 13, 3 and then
            // the text. The size test above keeps it at 198 or less, which a byte can hold.
            ByteArray bytes{RS232, static_cast<std::uint8_t>(c.size())};
            bytes.insert(bytes.end(), c.begin(), c.end());
            return m_MakeFromRecords(commandOf(bytes), infoOf(d.Brand, d.Component, d.Name, RS232),
                                     m_ModifySarvelRouting(d.Routing, RS232));
        }
        case IRLibrary: {
            ByteArray bytes{IRLibrary, 0};
            bytes.insert(bytes.end(), c.begin(), c.end());
            // A library code is routed just like a plain infrared code, but keeps its own type in
            // the bytes and in the information row.
            return m_MakeFromRecords(commandOf(bytes),
                                     infoOf(trimBlanks(d.Brand), trimBlanks(d.Component), trimBlanks(d.Name), IRLibrary),
                                     m_ModifySarvelRouting(d.Routing, IRCode));
        }
        default:
            return false;
        }
    });
}

// The records are taken by value because the finders write the CRC, the IDs and the reference
// counts into them.
bool KvCommand::m_MakeFromRecords(CommandData command, CmdInfoData info, HeaderData header)
{
    return m_GetCmdObj(command, info, header);
}

bool KvCommand::m_GetCmdObj(CommandData &command, CmdInfoData &info, HeaderData &header)
{
    // A row that could not be found or written ends the making: the rows
    // after it would be written for a command that is never bound.
    const std::int32_t cmdID = m_GetCmdID(command);
    if (cmdID <= 0)
        return false;
    // The information row refers to its command by this ID, and f_Initialize follows it back to
    // the bytes. It has to be set before m_GetInfoID compares or saves the record.
    info.CmdID = cmdID;
    const std::int32_t headerID = m_GetHeaderID(header);
    if (headerID <= 0)
        return false;
    const std::int32_t infoID = m_GetInfoID(info);
    if (infoID <= 0)
        return false;
    MacroEntry e;
    e.HeaderID = headerID;
    e.InfoID = infoID;
    return f_Initialize(e);
}

// Returns the ID of a command row with equal content, or writes one. A new row also goes into the
// list, so the next equal command finds it. A result of 0 or less means no row, and the callers
// stop there.
std::int32_t KvCommand::m_GetCmdID(CommandData &command)
{
    if (!m_CommandList)
        return 0;
    // The CRC has to be in the record first, because both the search and the save are handed the
    // record with it.
    command.CRC = MCRC16::GetCmdCRC(command);
    if (auto found = m_CommandList->GetCmdObj(command))
        return found->ID();
    command.CmdID = 0;
    // A new row starts with no references. Finding or making a row does not count as using it;
    // f_UpdateRefCount does that separately.
    command.RefCount = 0;
    const std::int32_t id = MTblCmd::f_SaveCommand(command);
    if (id > 0) {
        command.CmdID = id;
        auto c = std::make_shared<CCommand>();
        c->f_Initialize(command);
        m_CommandList->Add(c);
    }
    return id;
}

// Works like m_GetCmdID, but for headers. An unrouted command needs a row as well, so a default
// record is looked up or saved like the others.
std::int32_t KvCommand::m_GetHeaderID(HeaderData &header)
{
    if (!m_HeaderList)
        return 0;
    if (auto found = m_HeaderList->GetLunetHeaderObj(header))
        return found->ID();
    header.ID = 0;
    header.RefCount = 0;
    const std::int32_t id = MTblCmdBlock::f_SaveHeaderData(header);
    if (id > 0) {
        header.ID = id;
        auto h = std::make_shared<kvCmdBlock>();
        h->f_Initialize(header);
        m_HeaderList->Add(h);
    }
    return id;
}

// Expects CmdID to be filled in already, as m_GetCmdObj and m_ModifyLunetRouting do.
std::int32_t KvCommand::m_GetInfoID(CmdInfoData &info)
{
    if (!m_InfoList)
        return 0;
    if (auto found = m_InfoList->GetInfoObj(info))
        return found->ID();
    info.ID = 0;
    info.RefCount = 0;
    const std::int32_t id = MTblCmd::f_SaveCmdInfo(info);
    if (id > 0) {
        info.ID = id;
        auto i = std::make_shared<CCmdInfo>();
        i->f_Initialize(info);
        m_InfoList->Add(i);
    }
    return id;
}

// Binds the command to the rows an entry names. It returns false if one of the three is missing,
// while those that were found stay bound.
bool KvCommand::f_Initialize(const MacroEntry &entry)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.f_Initialize", false, [&] {
        CProjectData &p = Project();
        // An entry without a macro, as from Clone or a create call, leaves the parent as it is.
        if (entry.MacroID > 0)
            m_Parent = p.MacroList().ItemByID(entry.MacroID);
        m_Position = entry.Position;
        // The order matters: the information gives the ID of the command, and m_GetCmdHeader reads
        // the type from m_Info to decide whether the header fits.
        m_Info = m_InfoList ? m_InfoList->Item(entry.InfoID) : nullptr;
        m_Command = m_Info && m_CommandList ? m_CommandList->ItemByID(m_Info->CmdID()) : nullptr;
        m_Header = m_GetCmdHeader(entry);
        return m_Info && m_Command && m_Header;
    });
}

std::shared_ptr<kvCmdBlock> KvCommand::m_GetCmdHeader(const MacroEntry &entry)
{
    return orvo::trapped("KvCommand", "m_GetCmdHeader", std::shared_ptr<kvCmdBlock>(), [&] {
        std::shared_ptr<kvCmdBlock> header = m_HeaderList ? m_HeaderList->ItemByID(entry.HeaderID) : nullptr;
        // An RS-232 string is always routed by its port: a header without the
        // RS-232 bit (or none at all) is replaced by its RS-232 form.
        if (!m_Info || m_Info->TovrinType() != RS232 || (header && (header->TypeParam() & 0x40)))
            return header;
        HeaderData rec = header ? header->f_GetHeaderData() : HeaderData{};
        // Sets the RS-232 bit and clears the zone and source bits, as the destination fields now
        // hold ports. A TypeParam of 0x06 becomes 0x40, and 0x8C becomes 0xC8.
        rec.TypeParam = (rec.TypeParam | 0x40) & ~0x06;
        const std::int32_t id = m_GetHeaderID(rec);
        if (id <= 0)
            return header;
        if (header)
            header->f_UpdateRefCount(kRefSub);
        std::shared_ptr<kvCmdBlock> fresh = m_HeaderList->ItemByID(id);
        if (!fresh)
            return header;
        fresh->f_UpdateRefCount(kRefAdd);
        // The stored macro entry is moved to the new header too; otherwise the next load would
        // meet the old header and replace it again.
        if (entry.MacroID > 0) {
            MacroEntry e = entry;
            e.HeaderID = id;
            MTblMacro::f_UpdateMacroEntry(e);
        }
        return fresh;
    });
}

// The copy is bound by ID through f_Initialize, so it shares the rows and has no parent or
// position taken over. Reference counts are not raised here.
std::shared_ptr<KvCommand> KvCommand::Clone() const
{
    auto copy = std::make_shared<KvCommand>();
    MacroEntry e;
    e.HeaderID = CmdHeaderID();
    e.InfoID = CmdInfoID();
    copy->f_Initialize(e);
    return copy;
}

// MacroID is not filled in, so a caller that needs it in the entry has to set it.
MacroEntry KvCommand::f_GetMacroEntry() const
{
    MacroEntry e;
    e.HeaderID = CmdHeaderID();
    e.InfoID = CmdInfoID();
    e.Position = m_Position;
    return e;
}

void KvCommand::f_UpdateRefCount(std::int32_t action)
{
    // The three rows are counted together with the same action, and a part that is not bound is
    // skipped.
    if (m_Command)
        m_Command->f_UpdateRefCount(action);
    if (m_Info)
        m_Info->f_UpdateRefCount(action);
    if (m_Header)
        m_Header->f_UpdateRefCount(action);
}

// ---- Routing ----

void KvCommand::m_GetRs232CommandRouting(HeaderData &h, const RoutingData &r)
{
    // The zone and source fields carry port numbers here. They are stored as given, without the
    // minus one used for real zones and sources.
    h.DestZone = byteOf(r.SystemPort);
    h.DestSource = byteOf(r.RouterPort);
    // The bit is added to what the caller has set, so 0x88 becomes 0xC8 and 0x08 becomes 0x48.
    // TypeParam therefore has to be assigned before this call.
    h.TypeParam |= 0x40;
}

HeaderData KvCommand::m_GetPwrMgtHeader(const RoutingData &r, std::int32_t type)
{
    HeaderData h;
    // The low three bits hold the sense number counted from 0. Sense 3 with CurrentSense 1 and
    // routing kind 4 gives 0x02, 0x08, 0x10 and 0x40 together, which is 0x5A. The mask wraps
    // larger numbers, so 9 gives the same bits as 1.
    std::uint8_t k = static_cast<std::uint8_t>(((r.SenseNumber - 1) & 0x07) | 0x08);
    if (r.CurrentSense == 1)
        k |= 0x10;
    if (r.RoutingKind == 4)
        k |= 0x40;
    switch (type) {
    case IRCode:
    case IRCode2:
    case IRLibrary:
        h.TypeParam = 0x8C;
        h.Parameter = byteOf(r.SenseNumber - 1);
        h.DestSource = byteOf(r.SenseNumber - 1);
        h.ConditionCount = 1;
        h.ConditionBytes = {k};
        break;
    case Delay:
        h.TypeParam = 0x80;
        h.ConditionCount = 1;
        // A delay has a fixed condition byte; the sense number and the routing kind do not enter
        // into it.
        h.ConditionBytes = {0x61};
        break;
    case RS232:
        h.TypeParam = 0x88;
        m_GetRs232CommandRouting(h, r);
        h.ConditionCount = 1;
        h.ConditionBytes = {k};
        break;
    // Other types, amplifier commands among them, keep the default header without a condition.
    default:
        break;
    }
    return h;
}

HeaderData KvCommand::m_GetTriggerHeader(const RoutingData &r, std::int32_t type)
{
    HeaderData h;
    switch (type) {
    case IRCode:
    case IRCode2:
    case IRLibrary:
        // An output zone wins over an output source, and the sense number is used when neither is
        // given. Zone 3 gives 0x0E with 2 in both Parameter and DestZone; source 4 without a zone
        // gives 0x0C with 3 in Parameter and DestSource.
        if (r.OutputZone > 0) {
            h.TypeParam = 0x0E;
            h.Parameter = h.DestZone = byteOf(r.OutputZone - 1);
        } else if (r.OutputSource > 0) {
            h.TypeParam = 0x0C;
            h.Parameter = h.DestSource = byteOf(r.OutputSource - 1);
        } else {
            h.TypeParam = 0x0C;
            h.Parameter = h.DestSource = byteOf(r.SenseNumber - 1);
        }
        break;
    case RS232:
        h.TypeParam = 0x08;
        m_GetRs232CommandRouting(h, r);
        break;
    case Amplifier:
        h.TypeParam = 0x0E;
        // Zone 0 would be -1 here, which byteOf turns into 0, the same value as zone 1.
        h.Parameter = h.DestZone = byteOf(r.OutputZone - 1);
        break;
    default:
        break;
    }
    return h;
}

// Chooses the header by routing kind first: 3 and 4 go to power management, 1 and 2 to triggers.
// What remains is routed by comparing the wanted zone and source with the current ones.
HeaderData KvCommand::m_ModifySarvelRouting(const RoutingData &r, std::int32_t type)
{
    if (r.RoutingKind == 3 || r.RoutingKind == 4)
        return m_GetPwrMgtHeader(r, type);
    if (r.RoutingKind == 1 || r.RoutingKind == 2)
        return m_GetTriggerHeader(r, type);
    HeaderData h;
    if (type == Amplifier || type == DefaultAmplifier) {
        // Equal zones mean that the command follows the current zone, even when both are 0. The
        // infrared branch further down asks for a zone above 0 first, so that a missing zone can
        // fall through to the source.
        if (r.OutputZone == r.CurrentZone) {
            h.TypeParam = 0x02;
        } else if (r.OutputZone > 0) {
            h.TypeParam = 0x06;
            h.DestZone = byteOf(r.OutputZone - 1);
        }
    } else if (type == RS232) {
        m_GetRs232CommandRouting(h, r);
    } else if (r.OutputZone > 0 && r.OutputZone == r.CurrentZone) {
        h.TypeParam = 0x02;
    } else if (r.OutputZone > 0) {
        h.TypeParam = 0x06;
        h.Parameter = h.DestZone = byteOf(r.OutputZone - 1);
    } else if (r.OutputSource > 0 && r.OutputSource != r.CurrentSource) {
        // The source is written just when it differs from the current one. Source 3 while 1 is
        // current gives 0x04 with DestSource 2; an equal source leaves the default header.
        h.TypeParam = 0x04;
        h.DestSource = byteOf(r.OutputSource - 1);
    }
    return h;
}

bool KvCommand::SarvelModifyRouting(const RoutingData &routing)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.SarvelModifyRouting", false, [&] {
        HeaderData rec = m_ModifySarvelRouting(routing, CommandType());
        const std::int32_t id = m_GetHeaderID(rec);
        // No header to move to: the command keeps its header and reference.
        std::shared_ptr<kvCmdBlock> fresh = id > 0 && m_HeaderList ? m_HeaderList->ItemByID(id) : nullptr;
        if (!fresh)
            return false;
        if (m_Header)
            m_Header->f_UpdateRefCount(kRefSub);
        // The new header is in place before the parent is asked to update the entry at this
        // position. A command without a parent has no entry to update.
        m_Header = fresh;
        m_Header->f_UpdateRefCount(kRefAdd);
        if (auto parent = Parent())
            parent->f_UpdateEntry(m_Position);
        return true;
    });
}

// Changes the zone inside the command bytes. Those rows may be shared with other commands, so a
// changed copy is looked up or saved and this command is bound to it, along with an information
// row that points to it.
bool KvCommand::m_ModifyLunetRouting(const RoutingData &r)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.m_ModifyLunetRouting", false, [&] {
        if (!m_Info || !m_Command)
            return false;
        CmdInfoData info = infoOf(m_Info->Brand(), m_Info->Component(), m_Info->Name(), m_Info->TovrinType());
        CommandData command = commandOf(m_Command->CmdData());
        // The zone is the third byte, so a two-byte amplifier command has none and keeps its bytes
        // and name.
        if (command.CmdLen > 2) {
            command.CmdBytes[2] = lunetZoneByte(r.OutputZone);
            // Only a zone suffix that is there names the new zone; the
            // command's own name stays as it is.
            QString name = m_Info->Name();
            // The last match is taken, and it counts only if a number follows. "Mute -> Zne-2"
            // becomes "Mute -> Zne-5" for zone 5 and plain "Mute" when there is no zone.
            const qsizetype at = name.lastIndexOf(kZoneSuffix);
            if (at >= 0) {
                bool digits = false;
                name.mid(at + kZoneSuffix.size()).toInt(&digits);
                if (digits) {
                    name.truncate(at);
                    if (r.OutputZone > 0)
                        name += kZoneSuffix + QString::number(r.OutputZone);
                }
            }
            info.Name = bstr(name);
        }
        const std::int32_t cmdID = m_GetCmdID(command);
        if (cmdID <= 0)
            return false;
        info.CmdID = cmdID;
        const std::int32_t infoID = m_GetInfoID(info);
        if (infoID <= 0)
            return false;
        // Both objects are fetched before either member is replaced, so a failure leaves the old
        // pair bound and not a mix of two.
        auto c = m_CommandList->ItemByID(cmdID);
        auto i = m_InfoList->Item(infoID);
        if (!c || !i)
            return false;
        m_Command = c;
        m_Info = i;
        return true;
    });
}

bool KvCommand::LunetModifyRouting(const RoutingData &routing)
{
    return orvo::trapped(kModule, "OrvoTovrin.KvCommand.LunetModifyRouting", false, [&] {
        // For plain routing the record stays at its defaults, because the zone of an amplifier
        // command lives in its bytes. The trigger and power management kinds do put their target
        // into the header.
        HeaderData rec;
        if (routing.RoutingKind == 3 || routing.RoutingKind == 4) {
            rec = m_GetPwrMgtHeader(routing, CommandType());
        } else if (routing.RoutingKind == 1 || routing.RoutingKind == 2) {
            rec = m_GetTriggerHeader(routing, CommandType());
        } else if (CommandType() == Amplifier) {
            m_ModifyLunetRouting(routing);
        }
        const std::int32_t id = m_GetHeaderID(rec);
        std::shared_ptr<kvCmdBlock> fresh = id > 0 && m_HeaderList ? m_HeaderList->ItemByID(id) : nullptr;
        if (!fresh)
            return false;
        m_Header = fresh;
        return true;
    });
}

} // namespace orvo::model
