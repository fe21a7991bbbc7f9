// The eight-zone zone interface: the per-zone selection resolved to project
// objects, expansion and contraction, copy-on-write of shared macros and the
// keys that take commands.
#include "tests/app/sarvel/model/SarvelFixture.h"

#include "app/model/CProjectData.h"
#include "app/model/kvRS232.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"

namespace {

using namespace sarveltest;
using orvo::sarvel::CSarvelZoneInterface;

// Adds nothing to SarvelTest; it only gives the suite a name. Each test builds its own
// CSarvelZoneInterface once the project is in the state it wants, because the constructor already
// looks up project objects and creates the ones that are absent.
class ZoneInterface : public SarvelTest {};

TEST_F(ZoneInterface, OnAProjectWithoutZonesEveryZoneIsMadeFromTheLastDown)
{
    useEmptyProject();
    // A failed ASSERT inside a helper leaves only that helper, so the test has to ask and stop
    // here itself.
    if (HasFatalFailure())
        return;
    CSarvelZoneInterface zones;
    EXPECT_EQ(zones.ZoneCount(), 8);
    EXPECT_EQ(zones.ActiveZone(), 1);
    EXPECT_EQ(P().ZoneList().Count(), 8);
    // The zones are made from 8 down to 1, so the keypad numbers run against the zone numbers:
    // zone 8 gets 1 and zone 1 gets 8, which is the 9 - z expected below.
    for (std::int32_t z = 1; z <= 8; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(texts(15, "F81", QStringLiteral("F82 = %1").arg(z)), std::vector<QString>{QStringLiteral("Zone %1").arg(z)});
        // Zone 8 made the first keypad.
        EXPECT_EQ(rows(16, {"F84", "F85"}, QStringLiteral("F83 = %1").arg(z)), (std::vector<Row>{{9 - z, 1}}));
        ASSERT_TRUE(key(z, 1, 3));
        EXPECT_FALSE(key(z, 1, 3)->Tier1Macro());
        // Only the page of source 1 is made up front; source 2 must still have none.
        EXPECT_FALSE(page(z, 2));
        ASSERT_TRUE(pirro(z, 6));
        EXPECT_FALSE(pirro(z, 6)->Macro());
    }
    // One row for the whole project, however many zones were made.
    EXPECT_EQ(rows(20, {"F101"}), (std::vector<Row>{{1}}));
    EXPECT_EQ(zones.ActiveGTLObj(), key(1, 1, 3));
    EXPECT_EQ(zones.ActivePirroObj(), pirro(1, 6));
    EXPECT_EQ(std::make_tuple(zones.ActiveKeypad(), zones.ActiveSource(), zones.ActiveGTLKey(), zones.ActivePirroKey()),
              std::make_tuple(1, 1, 3, 6));
}

TEST_F(ZoneInterface, OnTheDefaultProjectItFindsEveryObjectAndWritesNothing)
{
    // Row counts of all twenty tables, taken before and after the construction: equal counts mean
    // it neither added nor removed a row.
    std::vector<std::int32_t> before;
    for (std::int32_t t = 1; t <= 20; ++t)
        before.push_back(liveRows(t));
    CSarvelZoneInterface zones;
    std::vector<std::int32_t> after;
    for (std::int32_t t = 1; t <= 20; ++t)
        after.push_back(liveRows(t));
    EXPECT_EQ(after, before);
    EXPECT_EQ(zones.ActiveKeypadObj(), zone(1)->Keypad(1));
    EXPECT_FALSE(zones.DoesPirroDefaultNeedsClear());
}

TEST_F(ZoneInterface, ASourceChangeLeavesTheKeyUntilTheKeyIsSetAgain)
{
    CSarvelZoneInterface zones;
    zones.SetActiveZone(2);
    // The page follows the source at once, but the key object stays the one resolved for source 1.
    // Only SetActiveGTLKey looks it up again, so setting the same number 3 is enough to move it to
    // source 4.
    zones.SetActiveSource(4);
    EXPECT_EQ(zones.ActivePageObj(), page(2, 4));
    EXPECT_EQ(zones.ActiveGTLObj(), key(2, 1, 3));
    zones.SetActiveGTLKey(3);
    EXPECT_EQ(zones.ActiveGTLObj(), key(2, 4, 3));
    // Without this the comparison above would also hold if both sides were null.
    EXPECT_NE(key(2, 4, 3), nullptr);
    // Another zone's selection is its own.
    zones.SetActiveZone(1);
    EXPECT_EQ(zones.ActiveSource(), 1);
    EXPECT_EQ(zones.ActiveGTLObj(), key(1, 1, 3));
}

TEST_F(ZoneInterface, AZoneWithoutObjectsFailsItsCallsAndLogsThem)
{
    CSarvelZoneInterface zones;
    // Zone 12 has a selection slot but no zone in an eight-zone project: the key number is kept
    // while the objects stay null.
    zones.SetActiveZone(12);
    zones.SetActivePirroKey(7);
    EXPECT_EQ(zones.ActivePirroKey(), 7);
    EXPECT_EQ(zones.ActivePirroObj(), nullptr);
    EXPECT_EQ(zones.PirroMacroObj(), nullptr);
    // The failed calls must not have created the zone as a side effect.
    EXPECT_FALSE(zone(12));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelZoneInterface.ActivePirroKey")));
    // Zone 17 lies past the sixteen slots, so not even the key number is kept and it reads back as
    // 0, not 4.
    zones.SetActiveZone(17);
    zones.SetActiveGTLKey(4);
    EXPECT_EQ(zones.ActiveGTLKey(), 0);
    EXPECT_EQ(zones.ActiveZoneObj(), nullptr);
    EXPECT_EQ(zones.CurrentZoneName(), QString());
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelZoneInterface.ActiveGTLKey")));
}

// A zone that expanding cannot fetch is logged under ExpandSystem, not
// under the construction.
TEST_F(ZoneInterface, AFailedExpansionIsLoggedUnderItsOwnName)
{
    CSarvelZoneInterface zones;
    // With the database closed and the file objects freed, ExpandSystem has nothing to fetch zones
    // 9 to 16 from.
    MDBase::CloseDB();
    MProjectFile::FreeFileObjects();
    zones.ExpandSystem();
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
    // The count goes to 16 even though the zones could not be fetched.
    EXPECT_EQ(zones.ZoneCount(), 16);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelZoneInterface.ExpandSystem")));
    EXPECT_FALSE(log().contains(QStringLiteral("Class_Initialize")));
}

TEST_F(ZoneInterface, AnExpandedEnvironmentGivesSixteenZones)
{
    // Has to come before the construction, which takes its zone count from the environment.
    setExpanded(true);
    CSarvelZoneInterface zones;
    EXPECT_EQ(zones.ZoneCount(), 16);
    EXPECT_EQ(P().ZoneList().Count(), 16);
    for (std::int32_t z = 9; z <= 16; ++z) {
        ASSERT_TRUE(key(z, 1, 3)) << z;
        EXPECT_TRUE(pirro(z, 6)) << z;
    }
}

TEST_F(ZoneInterface, ExpandingAndContractingAddAndRemoveZonesNineToSixteen)
{
    CSarvelZoneInterface zones;
    // Baseline for the keypad rows: expanding adds one for each of the eight new zones,
    // contracting must come back to this number.
    const std::int32_t keypads = liveRows(3);
    const auto spare = NewMacroRow(); // unreferenced: only a compaction removes it
    ASSERT_TRUE(spare);
    const std::int16_t spareID = spare->ID();
    zones.ExpandSystem();
    EXPECT_EQ(zones.ZoneCount(), 16);
    // Expanding leaves the last zone it added selected.
    EXPECT_EQ(zones.ActiveZone(), 16);
    for (std::int32_t z = 9; z <= 16; ++z) {
        SCOPED_TRACE(z);
        zones.SetActiveZone(z);
        EXPECT_EQ(std::make_tuple(zones.ActiveKeypad(), zones.ActiveSource(), zones.ActiveGTLKey(), zones.ActivePirroKey()),
                  std::make_tuple(1, 1, 3, 6));
        EXPECT_EQ(zones.ActiveGTLObj(), key(z, 1, 3));
        EXPECT_EQ(zones.CurrentZoneName(), QStringLiteral("Zone %1").arg(z));
    }
    EXPECT_EQ(liveRows(3), keypads + 8);

    zones.ContractSystem();
    EXPECT_EQ(zones.ZoneCount(), 8);
    // Contracting does not move the selection: it still names zone 16, whose object is gone. A
    // caller has to select a zone from 1 to 8 before using the active objects.
    EXPECT_EQ(zones.ActiveZone(), 16);
    EXPECT_EQ(zones.ActiveZoneObj(), nullptr);
    EXPECT_EQ(P().ZoneList().Count(), 8);
    EXPECT_TRUE(rows(15, {"F82"}, QStringLiteral("F82 > 8 AND F82 < 17")).empty());
    EXPECT_EQ(liveRows(3), keypads);
    EXPECT_TRUE(rows(5, {"F19"}, QStringLiteral("F19 = %1").arg(spareID)).empty()) << "compacted";
    // Reading the project again shows that the contraction reached the file and not just the
    // objects in memory.
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(P().ZoneList().Count(), 8);
}

TEST_F(ZoneInterface, ContractingEightZonesOnlyEmptiesTheUpperSlots)
{
    CSarvelZoneInterface zones;
    // A macro nothing refers to is what a compaction would remove, so an unchanged row count shows
    // that none ran.
    const auto spare = NewMacroRow();
    ASSERT_TRUE(spare);
    const std::int32_t before = liveRows(5);
    zones.ContractSystem();
    EXPECT_EQ(zones.ZoneCount(), 8);
    EXPECT_EQ(P().ZoneList().Count(), 8);
    EXPECT_EQ(liveRows(5), before) << "no compaction";
}

TEST_F(ZoneInterface, ASharedPirroMacroIsReplacedByClonesForThatEntryOnly)
{
    CSarvelZoneInterface zones;
    auto shared = macroOf({"One", "Two"});
    for (std::int32_t z : {1, 2, 3})
        zone(z)->CreatePirro(50)->SetMacro(shared);
    // Zones 1, 2 and 3 hold the macro. Making zone 1's entry unique gives it a clone with count 1
    // and leaves the shared macro at 3 - 1 = 2.
    ASSERT_EQ(shared->RefCount(), 3);
    zones.MakePirroMacroUnique(pirro(1, 50));
    const auto own = pirroMacro(1, 50);
    ASSERT_TRUE(own);
    EXPECT_NE(own, shared);
    EXPECT_EQ(names(own), (QStringList{"One", "Two"}));
    EXPECT_EQ(own->RefCount(), 1);
    EXPECT_EQ(shared->RefCount(), 2);
    EXPECT_EQ(pirroMacro(2, 50), shared);
    // A macro of one entry stays as it is.
    zones.MakePirroMacroUnique(pirro(1, 50));
    EXPECT_EQ(pirroMacro(1, 50), own);
    // A null entry is accepted; the call just has to return.
    zones.MakePirroMacroUnique(nullptr);

    // Kept as a number, because the objects are compared across a reload and only the ID carries
    // over.
    const std::int16_t ownID = own->ID();
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(pirroMacro(1, 50)->ID(), ownID);
    EXPECT_EQ(names(pirroMacro(1, 50)), (QStringList{"One", "Two"}));
    EXPECT_EQ(pirroMacro(2, 50)->RefCount(), 2);
}

TEST_F(ZoneInterface, APageOrAZoneIsMadeUniqueKeyByKey)
{
    CSarvelZoneInterface zones;
    // The default keys share one macro across the eight zones.
    const auto sharedKey3 = keyMacro(1, 1, 3);
    ASSERT_EQ(sharedKey3->RefCount(), 8);
    // Gives the page a tier 2 macro as well, which must come through the page call as the same
    // object.
    page(1, 1)->CreateGTL(11)->SetTier2Macro(macroOf({"Held"}));
    const auto tier2 = key(1, 1, 11)->Tier2Macro();
    zones.MakePageMacrosUnique(page(1, 1));
    // Each of these macros started with eight users: zone 1 now has its own with count 1, and the
    // other seven zones still share the old one.
    for (std::int32_t k : {3, 13, 15}) {
        EXPECT_EQ(keyMacro(1, 1, k)->RefCount(), 1) << k;
        EXPECT_EQ(keyMacro(2, 1, k)->RefCount(), 7) << k;
    }
    EXPECT_EQ(names(keyMacro(1, 1, 3)), names(sharedKey3));
    EXPECT_EQ(key(1, 1, 11)->Tier2Macro(), tier2);

    // The same split by zone: zone 4 gets a clone with the same command and the shared macro drops
    // from 8 to 7.
    const auto sharedPirro = pirroMacro(4, 16);
    ASSERT_EQ(sharedPirro->RefCount(), 8);
    zones.MakeZonePirroMacrosUnique(zone(4));
    EXPECT_EQ(pirroMacro(4, 16)->RefCount(), 1);
    EXPECT_EQ(names(pirroMacro(4, 16)), QStringList{"Treb Up"});
    EXPECT_EQ(sharedPirro->RefCount(), 7);
    // A null zone is survived but logged, under the bare procedure name without the module prefix.
    zones.MakeZonePirroMacrosUnique(nullptr);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: MakeZonePirroMacrosUnique")));
}

TEST_F(ZoneInterface, KeysThatTakeCommandsDependOnTheEditorsScreen)
{
    CSarvelZoneInterface zones;
    struct Case {
        std::int32_t screen, key, type;
        bool enabled;
    };
    // Screen 1 refuses keys 1, 2 and 14; screen 6 refuses 4, 41 and 42, and key 16 with type 13.
    // Screen 8 decides by type: key 5 is refused with type 6 and taken with type 1. Screen 7 takes
    // the key tried, and screens 2, 9 and 255 refuse theirs.
    const Case cases[] = {
        {1, 1, 1, false},  {1, 2, 1, false},  {1, 14, 1, false}, {1, 3, 1, true},   {1, 20, 6, true},
        {6, 42, 1, false}, {6, 4, 1, false},  {6, 41, 1, false}, {6, 16, 13, false}, {6, 5, 1, true},
        {6, 40, 1, true},  {7, 1, 6, true},   {8, 5, 6, false},  {8, 5, 1, true},   {2, 5, 1, false},
        {9, 5, 1, false},  {255, 5, 1, false}};
    for (const Case &c : cases) {
        editor.screen = c.screen;
        EXPECT_EQ(zones.IsIDCmdEnabled(c.key, c.type), c.enabled) << c.screen << " " << c.key << " " << c.type;
    }
    // Without an editor unit there is no screen to ask, so the answer is false even for screen 7,
    // which took a key above.
    environment->unit = nullptr;
    editor.screen = 7;
    EXPECT_FALSE(zones.IsIDCmdEnabled(5, 1));
}

TEST_F(ZoneInterface, NamesInputsAndKeyMacrosAreWrittenThrough)
{
    CSarvelZoneInterface zones;
    zones.SetActiveZone(3);
    // The name is cut to its first 20 characters, which end inside the word "characters".
    zones.SetCurrentZoneName(QStringLiteral("A name of thirty characters.."));
    EXPECT_EQ(zones.CurrentZoneName(), QStringLiteral("A name of thirty cha"));
    zones.SetActiveRS232ID(7);
    ASSERT_TRUE(zones.RS232Obj());
    EXPECT_EQ(zones.RS232Obj()->ID(), 7);
    // Asking a second time has to return the same macro, not another new one. The same holds for
    // the key and remote macros below.
    const auto input = zones.RS232Macro();
    ASSERT_TRUE(input);
    EXPECT_EQ(zones.RS232Macro(), input);
    zones.SetActiveGTLKey(1);
    const auto gtl = zones.GTLMacroObj();
    ASSERT_TRUE(gtl);
    EXPECT_EQ(zones.GTLMacroObj(), gtl);
    zones.SetActivePirroKey(50);
    const auto remote = zones.PirroMacroObj();
    ASSERT_TRUE(remote);

    reloadProject();
    if (HasFatalFailure())
        return;
    // Trimmed so that any padding of the stored name does not matter.
    EXPECT_EQ(zone(3)->Name().trimmed(), QStringLiteral("A name of thirty cha"));
    ASSERT_TRUE(P().RS232List().Item(7));
    EXPECT_EQ(P().RS232List().Item(7)->Macro()->ID(), input->ID());
    EXPECT_EQ(keyMacro(3, 1, 1)->ID(), gtl->ID());
    EXPECT_EQ(pirroMacro(3, 50)->ID(), remote->ID());
}

} // namespace
