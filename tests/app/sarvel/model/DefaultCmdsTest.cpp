// The default commands of the zones an expansion adds, and the expansion of
// an eight-zone system as the advanced editor runs it.
#include "tests/app/sarvel/model/SarvelFixture.h"

#include <map>

#include "app/model/kvCmdBlock.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelDefaultCmds.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelClipboard;
using orvo::sarvel::CSarvelDefaultCmds;
using orvo::sarvel::CSarvelSystemSettings;
using orvo::sarvel::CSarvelZoneInterface;

// Pirro keys and the names of their defaults.
const std::map<int, QStringList> kPirroDefaults = {
    {4, {"Adjust Done"}},
    {6, {"Pwr On", "Select Source 1"}},
    {7, {"Pwr On", "Select Source 2"}},
    {8, {"Pwr On", "Select Source 3"}},
    {9, {"Pwr On", "Select Source 4"}},
    {11, {"Pwr On", "Select Source 5"}},
    {12, {"Pwr On", "Select Source 6"}},
    {13, {"Pwr On", "Select Source 7"}},
    {14, {"Pwr On", "Select Source 8"}},
    {16, {"Treb Up"}},
    {17, {"Bass Up"}},
    {19, {"Vol Up"}},
    {21, {"Treb Restore"}},
    {22, {"Bass Restore"}},
    {23, {"Strt Z-Adj"}},
    {24, {"Vol Dwn"}},
    {26, {"Treb Dwn"}},
    {27, {"Bass Dwn"}},
    {28, {"Mute On"}},
    {29, {"Mute Off"}},
    {33, {"Set Max Vol"}},
    {34, {"Strt Trim-Adj"}},
    {36, {"Pwr Off"}},
    {37, {"Bal Dwn"}},
    {38, {"Bal Restore"}},
    {39, {"Bal Up"}},
    {41, {"Set Max On Vol"}},
    {42, {"Set Page Vol"}},
};

// Checks the helper that gives zones 9 to 16 their default commands, first alone and then as one
// step in expanding an eight-zone system. Comparing liveRows counts before and after a call shows
// whether it added rows to the project's tables. The map of Pirro defaults is the expected result
// both for the counting call and for the macros found in the new zones. Checks made after
// reloadProject see what was stored, not the objects a call left in memory.
class DefaultCmds : public SarvelTest {};

TEST_F(DefaultCmds, EachPirroKeyCountsItsDefaults)
{
    CSarvelDefaultCmds defaults;
    // The range runs past both ends of keys 1 to 55, and a key missing from the map must count 0.
    // So key 6 gives 2, key 4 gives 1, and -1, 5 and 56 give 0.
    for (std::int32_t key = -1; key <= 56; ++key) {
        const auto found = kPirroDefaults.find(key);
        const std::int32_t want = found == kPirroDefaults.end() ? 0 : static_cast<std::int32_t>(found->second.size());
        EXPECT_EQ(defaults.m_PirroCmdCount(key), want) << key;
    }
}

TEST_F(DefaultCmds, AnExistingFirstZoneStopsEverything)
{
    // Zone 9 is created before the first count, so its own rows are in both lists. The call must
    // then neither give it a keypad nor go on to zone 10.
    P().CreateZone(9);
    std::vector<std::int32_t> before;
    for (std::int32_t t = 1; t <= 20; ++t)
        before.push_back(liveRows(t));
    CSarvelDefaultCmds().MakeSureDefaultsExist(9, 16);
    std::vector<std::int32_t> after;
    for (std::int32_t t = 1; t <= 20; ++t)
        after.push_back(liveRows(t));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(zone(10));
    EXPECT_FALSE(zone(9)->Keypad(1));
}

TEST_F(DefaultCmds, NewZonesShareOneSetOfDefaultMacros)
{
    const std::int32_t commands = liveRows(8), infos = liveRows(17), headers = liveRows(7);
    CSarvelDefaultCmds().MakeSureDefaultsExist(9, 16);
    // The defaults are the very commands the default project's zones hold.
    EXPECT_EQ(liveRows(8), commands);
    EXPECT_EQ(liveRows(17), infos);
    EXPECT_EQ(liveRows(7), headers);

    reloadProject();
    // A fatal failure inside reloadProject does not leave this function, so without the check the
    // loop would run on a project that was not read.
    if (HasFatalFailure())
        return;
    for (std::int32_t z = 9; z <= 16; ++z) {
        SCOPED_TRACE(z);
        ASSERT_TRUE(zone(z));
        EXPECT_EQ(zone(z)->Name().trimmed(), QStringLiteral("Zone %1").arg(z));
        for (std::int32_t p = 1; p <= 8; ++p) {
            SCOPED_TRACE(p);
            // The source key of page p is p + 2: page 1 uses key 3 and page 8 uses key 10.
            EXPECT_EQ(names(keyMacro(z, p, p + 2)), (QStringList{"Pwr On", QStringLiteral("Select Source %1").arg(p)}));
            EXPECT_EQ(names(keyMacro(z, p, 13)), QStringList{"Toggle Pwr"});
            EXPECT_EQ(names(keyMacro(z, p, 15)), QStringList{"Toggle Mute"});
            // Keys 13 and 15 are not in this list because they hold defaults on each page. Of keys
            // 3 to 10, only the page's own source key may exist.
            for (std::int32_t k : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 20, 35, 45})
                if (k != p + 2)
                    EXPECT_FALSE(key(z, p, k)) << k;
            EXPECT_EQ(keyMacro(z, p, p + 2), keyMacro(9, p, p + 2));
            // One macro serves the same page of zones 9 to 16, which makes eight holders; a copy
            // for each zone would give 1.
            EXPECT_EQ(keyMacro(z, p, p + 2)->RefCount(), 8);
        }
        for (std::int32_t k = 1; k <= 55; ++k) {
            const auto found = kPirroDefaults.find(k);
            if (found == kPirroDefaults.end()) {
                EXPECT_FALSE(pirroMacro(z, k)) << k;
                continue;
            }
            EXPECT_EQ(names(pirroMacro(z, k)), found->second) << k;
            EXPECT_EQ(pirroMacro(z, k), pirroMacro(9, k)) << k;
            EXPECT_EQ(pirroMacro(z, k)->RefCount(), 8) << k;
        }
    }
    // Every default acts on the zone that runs it.
    for (std::int32_t k : {6, 28, 42}) {
        // The three keys are samples, and key 6 brings two commands. Command() counts from 1.
        const auto m = pirroMacro(12, k);
        for (std::int32_t i = 1; i <= m->CommandCount(); ++i) {
            EXPECT_EQ(m->Command(i)->CommandType(), 134);
            EXPECT_EQ(m->Command(i)->CmdHeaderObj()->TypeParam(), 2);
        }
    }
}

TEST_F(DefaultCmds, ExpandingAndContractingTheSystemAsTheEditorDoes)
{
    CSarvelSystemSettings settings;
    CSarvelZoneInterface zones;
    CSarvelClipboard clip;
    clip.Initialize();
    editor.zones = 16;

    settings.SetExpanded(true);
    setExpanded(true);
    // This has to come before any step that creates zone 9, since the call does nothing once that
    // zone exists.
    CSarvelDefaultCmds().MakeSureDefaultsExist(9, 16);
    zones.ExpandSystem();
    clip.SetExpanded(true);
    zones.SetActiveZone(1);
    EXPECT_EQ(zones.ZoneCount(), 16);
    EXPECT_EQ(names(keyMacro(12, 1, 3)), (QStringList{"Pwr On", "Select Source 1"}));
    // The clipboard reaches the new zones: a Pirro key punched from zone 1.
    setPirro(1, 50, {"Everywhere"});
    clip.PunchPirroKey(1, 50);
    EXPECT_EQ(names(pirroMacro(16, 50)), QStringList{"Everywhere"});
    // A new zone interface on the expanded project finds the reserved key
    // of every zone in order.
    CSarvelZoneInterface again;
    EXPECT_FALSE(again.DoesPirroDefaultNeedsClear());

    // The zones go first, then the clipboard and the flags are set back. The count is down to 8 at
    // once, and the reload shows that the upper zones left the stored project too, while zone 1
    // keeps the key punched earlier.
    zones.ContractSystem();
    clip.SetExpanded(false);
    settings.SetExpanded(false);
    setExpanded(false);
    EXPECT_EQ(P().ZoneList().Count(), 8);
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(zone(9));
    EXPECT_FALSE(zone(16));
    EXPECT_EQ(names(pirroMacro(1, 50)), QStringList{"Everywhere"});
    // A new settings object has to find the flag in the reloaded project, so this does not merely
    // repeat what was set on the old one.
    EXPECT_FALSE(CSarvelSystemSettings().Expanded());
}

} // namespace
