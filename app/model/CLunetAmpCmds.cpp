/*
 * Describes, codes and names the amplifier commands, using the command number as the index into
 * two name tables. SetCurrentCmd resets the state for one command, SetParameter codes its value at
 * once, and OrvoAmpCommand puts number, code, zone and name into a record. The parameter
 * description is worked out lazily, on the first call after SetCurrentCmd that needs it.
 * GetLunetAmpCmdName goes the other way, from stored bytes to a display name, and does not touch
 * the current command.
 */
#include "app/model/CLunetAmpCmds.h"

#include <array>
#include <optional>

#include "app/foundation/ErrorTrap.h"

namespace orvo::model {

namespace {

// The highest command number; both tables have one entry for each number from 0 to it. The blank
// entries at 27, 28 and 30 keep 29, 31 and 32 in their places.
constexpr std::int32_t kLast = 32;

constexpr std::array<const char *, kLast + 1> kShort = {
    "Pwr",          "Toggle Pwr",  "Set Vol",     "Vol Up",          "Vol Dwn",       "Set Bal",
    "Bal Up",       "Bal Dwn",     "Set Treb",    "Treb Up",         "Treb Dwn",      "Set Bass",
    "Bass Up",      "Bass Dwn",    "Select Source", "Mute",          "Toggle Mute",   "Set Ctl Stat",
    "Bal Restore",  "Treb Restore", "Bass Restore", "Strt Z-Adj",    "Set Max Vol",   "Adjust Done",
    "Strt Trim-Adj", "Pwr Off all Zones", "Set Max On Vol", "", "", "Set Page Vol", "", "Zone Save State",
    "Zone Restore State"};

constexpr std::array<const char *, kLast + 1> kLong = {
    "Zone Power Command",
    "Zone Toggle Power Command",
    "Zone Volume Command",
    "Zone Volume Step Up Command",
    "Zone Volume Step Down Command",
    "Zone Balance Level Command",
    "Zone Balance Step Up Command",
    "Zone Balance Step Down Command",
    "Zone Treble Level Command Command",
    "Zone Treble Step Up Command",
    "Zone Treble Step Down Command",
    "Zone Bass Level Command",
    "Zone Bass Step Up Command",
    "Zone Bass Step Down Command",
    "Zone Source Select Command",
    "Zone Mute State Command",
    "Zone Mute Toggle Command Command",
    "Zone Set Control Status Command",
    "Zone Restore Balance Command",
    "Zone Restore Treble Command",
    "Zone Restore Bass Command",
    "Zone Start Z Adjust Command",
    "Zone Set Max V Command",
    "Zone Adjust Done Command",
    "Zone Start Trim Adjust Command",
    "Turn Off All Zones Command",
    "Zone Set Max On V Command",
    "",
    "",
    "Zone Page Volume",
    "",
    "Zone Save State",
    "Zone Restore State"};

// The commands that take a parameter; a number not named here is sent as a single byte.
enum Command : std::int32_t {
    Power = 0,
    Volume = 2,
    Balance = 5,
    Treble = 8,
    Bass = 11,
    Source = 14,
    Mute = 15,
    ControlStatus = 17,
};

// Bit 5 of a coded balance marks a value below 0; bits 0 to 4 hold its size.
constexpr std::uint8_t kBalanceNegative = 32;
constexpr std::uint8_t kBalanceCentre = 16;

// Guards the index into the name tables. It raises, so its callers run it inside a trap and end up
// with an empty name.
void checkCommand(std::int32_t command)
{
    if (command < 0 || command > kLast)
        orvo::raise(orvo::err::SubscriptOutOfRange);
}

} // namespace

CLunetAmpCmds::CLunetAmpCmds() = default;

bool CLunetAmpCmds::NeedsZoneInformation(std::int32_t command) const { return command != kAllZonesOff; }

// The count becomes the upper limit of the Source parameter when the description is prepared, so
// set it before that.
void CLunetAmpCmds::SetNumberOfSources(std::int32_t n) { m_NumberOfSources = n; }

// Indexes kLong without a check: the numbers passed must lie within 0 to 32.
std::vector<OrvoCommandData> CLunetAmpCmds::list(const std::vector<std::int32_t> &commands) const
{
    std::vector<OrvoCommandData> out;
    out.reserve(commands.size());
    for (std::int32_t c : commands) {
        OrvoCommandData d;
        d.Name = QString::fromLatin1(kLong[static_cast<std::size_t>(c)]);
        d.CodeBytes = {static_cast<std::uint8_t>(c)};
        out.push_back(std::move(d));
    }
    return out;
}

// Offers 0 to 25 without 17, which makes 25 commands.
std::vector<OrvoCommandData> CLunetAmpCmds::LunetCmdList() const
{
    return orvo::trapped("CLunetAmpCmds", "LunetCmdList", std::vector<OrvoCommandData>(), [&] {
        std::vector<std::int32_t> c;
        for (std::int32_t n = 0; n <= 25; ++n)
            if (n != ControlStatus)
                c.push_back(n);
        return list(c);
    });
}

// Offers 0 to 26 without 17, and then 31 and 32, which makes 28 commands.
std::vector<OrvoCommandData> CLunetAmpCmds::SarvelCmdList() const
{
    return orvo::trapped("CLunetAmpCmds", "SarvelCmdList", std::vector<OrvoCommandData>(), [&] {
        std::vector<std::int32_t> c;
        for (std::int32_t n = 0; n <= 26; ++n)
            if (n != ControlStatus)
                c.push_back(n);
        c.push_back(31);
        c.push_back(32);
        return list(c);
    });
}

// Prepares the description if needed, as NumberofParameters does. IsParamBoolean, ParamMin and
// ParamMax do not, so after SetCurrentCmd call one of these two before reading them.
QString CLunetAmpCmds::ParamName()
{
    if (!m_Prepared)
        m_PrepareCmdParameters();
    return m_ParamName;
}

QString CLunetAmpCmds::CmdLongName(std::int32_t command) const
{
    return orvo::trapped("Ccmdtype_lunetamps", "Ccmdtype_lunetamps.CmdLongName", QString(), [&] {
        checkCommand(command);
        return QString::fromLatin1(kLong[static_cast<std::size_t>(command)]);
    });
}

QString CLunetAmpCmds::CmdShortName() const
{
    return orvo::trapped("Ccmdtype_lunetamps", "Ccmdtype_lunetamps.CmdShortName", QString(), [&] {
        checkCommand(m_CurrentCmd);
        return QString::fromLatin1(kShort[static_cast<std::size_t>(m_CurrentCmd)]);
    });
}

std::int32_t CLunetAmpCmds::NumberofParameters()
{
    if (!m_Prepared)
        m_PrepareCmdParameters();
    return m_ParamCount;
}

void CLunetAmpCmds::SetCurrentCmd(std::int32_t command)
{
    m_CurrentCmd = command;
    m_Zone = 0;
    m_Parameter = 0;
    // SetParameter keeps the old code when it refuses a value, so without this reset a code of the
    // previous command could survive.
    m_RawParam = 0;
    m_Prepared = false;
}

// The coding depends on the current command, so SetCurrentCmd has to come first; it would also
// clear the value.
void CLunetAmpCmds::SetParameter(std::int16_t value)
{
    m_Parameter = value;
    m_PrepareRealParam();
}

// Fills the description for the current command. A command without a parameter gets an empty name,
// a range of 0 to 0 and a count of 0, so nothing is left from the command before. The range is
// information for callers; the coding does not consult it.
void CLunetAmpCmds::m_PrepareCmdParameters()
{
    struct Description {
        const char *name;
        std::int16_t min, max;
        bool boolean;
    };
    std::optional<Description> d;
    switch (m_CurrentCmd) {
    case Power:
    case ControlStatus: d = Description{"ON/OFF", 0, 1, true}; break;
    case Volume: d = Description{"Volume Level", 0, 63, false}; break;
    case Balance: d = Description{"Balance Level", -31, 31, false}; break;
    case Treble: d = Description{"Treble Level, dB", -14, 14, false}; break;
    case Bass: d = Description{"Bass Level, dB", -14, 14, false}; break;
    case Source: d = Description{"Source", 1, static_cast<std::int16_t>(m_NumberOfSources), false}; break;
    case Mute: d = Description{"Mute State", 0, 1, true}; break;
    default: break;
    }
    m_ParamName = d ? QString::fromLatin1(d->name) : QString();
    m_Min = d ? d->min : 0;
    m_Max = d ? d->max : 0;
    m_IsBoolean = d && d->boolean;
    m_ParamCount = d ? 1 : 0;
    m_Prepared = true;
}

void CLunetAmpCmds::m_PrepareRealParam()
{
    orvo::trapped("Ccmdtype_lunetamps", "Ccmdtype_lunetamps.m_PrepareRealParam", [&] {
        // Worked out in 32 bits so that the range check below sees the full result before it is
        // narrowed to a byte.
        const std::int32_t v = m_Parameter;
        std::int32_t coded = 0;
        switch (m_CurrentCmd) {
        case Power:
        case Volume:
        case Mute:
        case ControlStatus: coded = v; break;
        // The size and the sign bit are joined: 5 stays 5 and -5 becomes 5 + 32 = 37. Sizes up to
        // 31 leave the sign bit free.
        case Balance: coded = (v < 0 ? -v : v) | (v < 0 ? kBalanceNegative : 0); break;
        case Treble:
        // Steps of 2 dB counted from -14: -14 gives 0, 0 gives 7 and 14 gives 14. Odd values move
        // toward zero, so -13 is coded as -12 is, to 1.
        case Bass: coded = v / 2 + 7; break; // C++ division truncates toward zero
        // Sources count from 1 and their codes from 0; source 0 would give -1 and is refused
        // below.
        case Source: coded = v - 1; break;
        default: coded = 0; break;
        }
        if (coded < 0 || coded > 255)
            orvo::raise(orvo::err::Overflow);
        m_RawParam = static_cast<std::uint8_t>(coded);
    });
}

OrvoCommandData CLunetAmpCmds::OrvoAmpCommand()
{
    OrvoCommandData d;
    orvo::trapped("Ccmdtype_lunetamps", "Ccmdtype_lunetamps.LunetCommand", [&] {
        if (!m_Prepared)
            m_PrepareCmdParameters();
        d.Brand = QStringLiteral("Tolvane");
        d.Component = QStringLiteral("Lunet");
        d.Name = CmdShortName();
        // The command for all zones carries zone 0, whatever SetZone was given.
        d.Routing.OutputZone = m_CurrentCmd == kAllZonesOff ? 0 : m_Zone;
        const auto number = static_cast<std::uint8_t>(m_CurrentCmd);
        if (m_ParamCount == 0) {
            d.CodeBytes = {number};
            d.CodeLen = 1;
        } else {
            // The bytes carry the coded value, while the name and Parameter carry the value as
            // given: volume 40 gives the bytes 2 and 40 and the name "Set Vol 40", treble -14 the
            // bytes 8 and 0 and "Set Treb -14".
            d.CodeBytes = {number, m_RawParam};
            d.CodeLen = 2;
            d.Parameter = m_Parameter;
            if (m_IsBoolean)
                d.Name += m_Parameter != 0 ? QStringLiteral(" On") : QStringLiteral(" Off");
            else
                d.Name += QLatin1Char(' ') + QString::number(m_Parameter);
        }
        d.CommandType = kAmplifierType;
    });
    return d;
}

// Turns a coded byte back into text. Treble and bass undo the 2 dB steps, so 1 reads "-12"; source
// 0 reads "1"; balance 5 reads "-5" and 20 reads "4".
QString CLunetAmpCmds::m_GetParamString(std::int32_t command, std::uint8_t raw) const
{
    switch (command) {
    case Power:
    case Mute:
    case ControlStatus: return raw != 0 ? QStringLiteral("On") : QStringLiteral("Off");
    case Volume: return QString::number(raw);
    case Balance: // the older projects' reading: below 16 left of centre
        return raw < kBalanceCentre ? QStringLiteral("-") + QString::number(raw) : QString::number(raw - kBalanceCentre);
    case Treble:
    case Bass: return QString::number(2 * raw - 14);
    case Source: return QString::number(raw + 1);
    default: return {};
    }
}

QString CLunetAmpCmds::GetLunetAmpCmdName(std::int32_t zoneNumber, const ByteArray &bytes) const
{
    QString name;
    orvo::trapped("OrvoTovrin.CLunetAmpCmds", "OrvoTovrin.CLunetAmpCmds.GetLunetAmpCmdName", [&] {
        const std::size_t n = bytes.size();
        // No bytes give an empty name without an error, whereas a lone type byte is a fault. With
        // two bytes the name stands alone, with three the zone is added, and from four on the
        // parameter as well.
        if (n == 0)
            return;
        if (n < 2)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        const std::int32_t command = bytes[1];
        checkCommand(command);
        name = QString::fromLatin1(kShort[static_cast<std::size_t>(command)]);
        if (n <= 2)
            return;
        // The stored zone counts from 0 within a unit of four, and zoneNumber only tells which
        // unit: stored 1 gives zone 2 for zoneNumber 1 to 4, and zone 6 above that.
        const std::int32_t zone = bytes[2] + 1 + (zoneNumber > 4 ? 4 : 0);
        if (n > 3)
            name += QLatin1Char(' ') + m_GetParamString(command, bytes[3]);
        name += QStringLiteral(" -> Zne-") + QString::number(zone);
    });
    return name;
}

} // namespace orvo::model
