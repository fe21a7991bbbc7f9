// The amplifier command vocabulary: the workbench's records, the coding of
// parameters, the lists of both models and the display names of stored
// four-zone amplifier commands.
#include <gtest/gtest.h>

#include "app/model/CLunetAmpCmds.h"

#include <optional>

using orvo::model::CLunetAmpCmds;
using orvo::model::OrvoCommandData;

namespace {

// The command number goes in first because selecting a command clears zone and parameter; a zone
// set before it would be lost. With param empty, SetParameter is skipped and the record carries
// parameter 0.
OrvoCommandData command(CLunetAmpCmds &a, std::int32_t number, std::int16_t zone, std::optional<std::int16_t> param)
{
    a.SetCurrentCmd(number);
    a.SetZone(zone);
    if (param)
        a.SetParameter(*param);
    return a.OrvoAmpCommand();
}

} // namespace

TEST(CLunetAmpCmds, WorkbenchRecords)
{
    // code is the command number followed by the coded parameter, if there is one. Balance left of
    // centre is coded as 32 plus the distance, so -5 gives 37 and -31 gives 63. Treble and bass
    // are halved towards zero and shifted by 7: -13 gives -6 + 7 = 1, and 13 gives 6 + 7 = 13.
    // Sources are coded from 0, so 3 gives 2. Command 25 addresses all zones, so the zone 3 it is
    // given comes out as 0.
    struct Case {
        std::int32_t number;
        std::int16_t zone;
        std::optional<std::int16_t> param;
        const char *name;
        ByteArray code;
        std::int32_t outputZone;
    } cases[] = {
        {25, 3, std::nullopt, "Pwr Off all Zones", {25}, 0},
        {2, 3, 40, "Set Vol 40", {2, 40}, 3},
        {5, 1, -5, "Set Bal -5", {5, 37}, 1},
        {5, 1, 3, "Set Bal 3", {5, 3}, 1},
        {5, 1, -31, "Set Bal -31", {5, 63}, 1},
        {0, 2, 1, "Pwr On", {0, 1}, 2},
        {0, 2, 0, "Pwr Off", {0, 0}, 2},
        {15, 4, 1, "Mute On", {15, 1}, 4},
        {8, 1, -14, "Set Treb -14", {8, 0}, 1},
        {8, 1, -13, "Set Treb -13", {8, 1}, 1},
        {11, 1, 0, "Set Bass 0", {11, 7}, 1},
        {11, 1, 13, "Set Bass 13", {11, 13}, 1},
        {14, 2, 3, "Select Source 3", {14, 2}, 2},
        {3, 2, std::nullopt, "Vol Up", {3}, 2},
    };
    // One object serves all the cases, so state left over from one shows up in the next: "Vol Up"
    // must report parameter 0 although source 3 was set just before.
    CLunetAmpCmds a;
    for (const Case &c : cases) {
        const OrvoCommandData d = command(a, c.number, c.zone, c.param);
        EXPECT_EQ(d.Name, QLatin1String(c.name)) << c.number;
        EXPECT_EQ(d.CodeBytes, c.code) << c.name;
        EXPECT_EQ(d.CodeLen, static_cast<std::int32_t>(c.code.size())) << c.name;
        EXPECT_EQ(d.Routing.OutputZone, c.outputZone) << c.name;
        EXPECT_EQ(d.CommandType, 6) << c.name;
        EXPECT_EQ(d.Brand, QStringLiteral("Tolvane"));
        EXPECT_EQ(d.Component, QStringLiteral("Lunet"));
        // Parameter keeps the value as it was given, not its coded form: -5 stays -5 while the
        // code byte is 37.
        EXPECT_EQ(d.Parameter, c.param.value_or(0)) << c.name;
    }
}

TEST(CLunetAmpCmds, SourceRangeFollowsTheModelAndBadCodesKeepTheLastOne)
{
    CLunetAmpCmds a;
    // The upper bound of the source parameter comes from this setting, so it has to be made before
    // ParamMax is read.
    a.SetNumberOfSources(8);
    a.SetCurrentCmd(14);
    EXPECT_EQ(a.NumberofParameters(), 1);
    EXPECT_EQ(a.ParamName(), QStringLiteral("Source"));
    EXPECT_EQ(a.ParamMin(), 1);
    EXPECT_EQ(a.ParamMax(), 8);
    a.SetParameter(1);
    EXPECT_EQ(a.RawParameter(), 0);
    a.SetParameter(0); // codes to -1: refused
    EXPECT_EQ(a.RawParameter(), 0);
    a.SetCurrentCmd(2);
    // 300 does not fit a byte. It is refused rather than cut down, which would have left 300 - 256
    // = 44.
    a.SetParameter(300);
    EXPECT_EQ(a.RawParameter(), 0);
}

TEST(CLunetAmpCmds, NewCommandClearsZoneAndParameter)
{
    CLunetAmpCmds a;
    a.SetCurrentCmd(2);
    a.SetZone(3);
    a.SetParameter(40);
    // Selecting another command must drop the 40 and the zone 3; if they survived, they would show
    // in the second code byte or in OutputZone.
    a.SetCurrentCmd(0);
    const OrvoCommandData d = a.OrvoAmpCommand();
    EXPECT_EQ(d.CodeBytes, (ByteArray{0, 0}));
    EXPECT_EQ(d.Routing.OutputZone, 0);
    EXPECT_EQ(d.Name, QStringLiteral("Pwr Off"));
}

TEST(CLunetAmpCmds, ParameterDescriptions)
{
    // Command 1 takes no parameter and 40 is no command at all; both answer with an empty name,
    // the range 0 to 0 and a count of 0.
    struct Case {
        std::int32_t number;
        const char *name;
        std::int16_t min, max;
        bool boolean;
        std::int32_t count;
    } cases[] = {
        {0, "ON/OFF", 0, 1, true, 1},      {17, "ON/OFF", 0, 1, true, 1},
        {2, "Volume Level", 0, 63, false, 1}, {5, "Balance Level", -31, 31, false, 1},
        {8, "Treble Level, dB", -14, 14, false, 1}, {11, "Bass Level, dB", -14, 14, false, 1},
        {15, "Mute State", 0, 1, true, 1}, {1, "", 0, 0, false, 0},
        {40, "", 0, 0, false, 0},
    };
    CLunetAmpCmds a;
    for (const Case &c : cases) {
        a.SetCurrentCmd(c.number);
        EXPECT_EQ(a.ParamName(), QLatin1String(c.name)) << c.number;
        EXPECT_EQ(a.ParamMin(), c.min) << c.number;
        EXPECT_EQ(a.ParamMax(), c.max) << c.number;
        EXPECT_EQ(a.IsParamBoolean(), c.boolean) << c.number;
        EXPECT_EQ(a.NumberofParameters(), c.count) << c.number;
    }
}

TEST(CLunetAmpCmds, NamesAndLists)
{
    CLunetAmpCmds a;
    EXPECT_EQ(a.CmdLongName(0), QStringLiteral("Zone Power Command"));
    EXPECT_EQ(a.CmdLongName(25), QStringLiteral("Turn Off All Zones Command"));
    // 27 is a gap inside the number range, 33 lies above it and -1 below; each gives an empty name
    // instead of an error.
    EXPECT_EQ(a.CmdLongName(27), QString());
    EXPECT_EQ(a.CmdLongName(33), QString());
    EXPECT_EQ(a.CmdLongName(-1), QString());
    a.SetCurrentCmd(32);
    EXPECT_EQ(a.CmdShortName(), QStringLiteral("Zone Restore State"));
    // An unknown number is still taken as the current command, so the short name turns empty
    // instead of staying at that of 32.
    a.SetCurrentCmd(33);
    EXPECT_EQ(a.CmdShortName(), QString());
    EXPECT_FALSE(a.NeedsZoneInformation(25));
    EXPECT_TRUE(a.NeedsZoneInformation(24));

    // List entries are bare templates: one code byte with the command number, CodeLen still 0 and
    // no brand, unlike the finished workbench records. EXPECT does not stop the loop, hence the -1
    // for an entry without bytes.
    auto numbers = [](const std::vector<OrvoCommandData> &l) {
        std::vector<int> n;
        for (const auto &d : l) {
            EXPECT_EQ(d.CodeBytes.size(), 1u);
            EXPECT_EQ(d.CodeLen, 0);
            EXPECT_TRUE(d.Brand.isEmpty());
            n.push_back(d.CodeBytes.empty() ? -1 : d.CodeBytes[0]);
        }
        return n;
    };
    const auto lunet = a.LunetCmdList();
    const auto sarvel = a.SarvelCmdList();
    std::vector<int> l, s;
    // 0 to 25 without 17 makes 25 numbers; the second list adds 26, 31 and 32 and so has 28.
    for (int n = 0; n <= 25; ++n)
        if (n != 17)
            l.push_back(n);
    s = l;
    s.insert(s.end(), {26, 31, 32});
    EXPECT_EQ(numbers(lunet), l);
    EXPECT_EQ(numbers(sarvel), s);
    EXPECT_EQ(lunet.size(), 25u);
    EXPECT_EQ(sarvel.size(), 28u);
    EXPECT_EQ(lunet[0].Name, QStringLiteral("Zone Power Command"));
}

TEST(CLunetAmpCmds, DisplayNamesOfStoredCommands)
{
    // Stored bytes are the type 6, the command, a zone byte and the coded parameter. The zone byte
    // counts from 0 within a group of four, and the zone argument picks the group: zone 5 with
    // byte 1 reads as Zne-6. Treble is decoded as (byte - 7) * 2, so 0 gives -14 and 14 gives 14.
    // Missing command bytes or an unknown command give an empty name.
    struct Case {
        std::int32_t zone;
        ByteArray bytes;
        const char *name;
    } cases[] = {
        {6, {6, 2, 1, 40}, "Set Vol 40 -> Zne-6"},
        {2, {6, 2, 1, 40}, "Set Vol 40 -> Zne-2"},
        {1, {6, 25}, "Pwr Off all Zones"},
        {1, {6, 8, 0, 0}, "Set Treb -14 -> Zne-1"},
        {1, {6, 8, 0, 14}, "Set Treb 14 -> Zne-1"},
        // Balance bytes below 16 read as left of centre, the rest as 16 and up.
        {1, {6, 5, 0, 3}, "Set Bal -3 -> Zne-1"},
        {1, {6, 5, 0, 15}, "Set Bal -15 -> Zne-1"},
        {1, {6, 5, 0, 16}, "Set Bal 0 -> Zne-1"},
        {1, {6, 5, 0, 37}, "Set Bal 21 -> Zne-1"},
        {5, {6, 5, 1, 63}, "Set Bal 47 -> Zne-6"},
        {3, {6, 0, 2, 1}, "Pwr On -> Zne-3"},
        {1, {6, 14, 0, 2}, "Select Source 3 -> Zne-1"},
        {7, {6, 3, 2}, "Vol Up -> Zne-7"},
        {1, {}, ""},
        {1, {6}, ""},
        {1, {6, 40, 0}, ""},
    };
    // No command is selected beforehand: the name has to come from the zone and bytes passed in.
    CLunetAmpCmds a;
    for (const Case &c : cases)
        EXPECT_EQ(a.GetLunetAmpCmdName(c.zone, c.bytes), QLatin1String(c.name)) << c.name;
}

