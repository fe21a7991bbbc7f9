#pragma once
// The vocabulary of the units' built-in amplifier commands (numbers 0 to
// 32): names, the parameter each takes, which numbers each model offers, the
// coding of a parameter into the byte the unit receives, the command-data
// record that places such a command, and the display name of a stored
// four-zone amplifier command. Used as a one-command workbench: set
// CurrentCmd, then Zone and Parameter, then read OrvoAmpCommand.
#include <QString>

#include <cstdint>
#include <vector>

#include "app/foundation/ByteArray.h"
#include "app/model/OrvoCommandData.h"

namespace orvo::model {

class CLunetAmpCmds {
public:
    static constexpr std::int32_t kAmplifierType = 6;
    static constexpr std::int32_t kAllZonesOff = 25;

    CLunetAmpCmds();

    // False only for the command that acts on every zone.
    bool NeedsZoneInformation(std::int32_t command) const;
    std::int32_t NumberOfSources() const { return m_NumberOfSources; }
    void SetNumberOfSources(std::int32_t n);
    // The commands each model offers, by long name and command number.
    std::vector<OrvoCommandData> LunetCmdList() const;
    std::vector<OrvoCommandData> SarvelCmdList() const;
    // The prepared parameter description as it stands.
    bool IsParamBoolean() const { return m_IsBoolean; }
    std::int16_t ParamMin() const { return m_Min; }
    std::int16_t ParamMax() const { return m_Max; }
    QString ParamName();
    // Empty for a number outside 0..32.
    QString CmdLongName(std::int32_t command) const;
    QString CmdShortName() const;
    OrvoCommandData OrvoAmpCommand();
    std::int32_t NumberofParameters();
    std::int32_t CurrentCmd() const { return m_CurrentCmd; }
    // Clears zone and parameter given for the previous command.
    void SetCurrentCmd(std::int32_t command);
    void SetZone(std::int16_t zone) { m_Zone = zone; }
    // Stores the value and codes it into the byte the unit receives; a value
    // whose code does not fit a byte keeps the previous code (logged).
    void SetParameter(std::int16_t value);
    // The coded parameter byte.
    std::uint8_t RawParameter() const { return m_RawParam; }
    // "Set Vol 40 -> Zne-6" for zone number 6 and the bytes [6, 2, 1, 40]:
    // type, command, zone within its unit from 0, coded parameter.
    QString GetLunetAmpCmdName(std::int32_t zoneNumber, const ByteArray &bytes) const;

private:
    void m_PrepareCmdParameters();
    QString m_GetParamString(std::int32_t command, std::uint8_t raw) const;
    void m_PrepareRealParam();
    std::vector<OrvoCommandData> list(const std::vector<std::int32_t> &commands) const;

    std::int32_t m_NumberOfSources = 4;
    std::int32_t m_CurrentCmd = 0;
    std::int16_t m_Zone = 0;
    std::int16_t m_Parameter = 0;
    std::uint8_t m_RawParam = 0;
    QString m_ParamName;
    std::int16_t m_Min = 0;
    std::int16_t m_Max = 0;
    std::int32_t m_ParamCount = 0;
    bool m_IsBoolean = false;
    bool m_Prepared = false;
};

} // namespace orvo::model
