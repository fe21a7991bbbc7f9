// Copy, paste and punch of four-zone keys: what is worth copying, the
// re-targeting of amplifier commands aimed at the source key's own zone,
// defaults that stay with their key, the 40-command limit, the clipboard
// of live macros, and the punches to other sources and zones.
#include "tests/app/lunet/model/LunetFixture.h"

namespace lunettest {
namespace {

// Tests select a key, fill it, copy or punch, select the target and paste, then drop the editor
// and read the stored result after reload(). The editor is made in the tests and not in SetUp,
// because some need an expanded system of eight zones and others the plain one of four.
class CopyPasteTest : public LunetTest {
protected:
    void TearDown() override
    {
        e.reset();
        LunetTest::TearDown();
    }
    // Makes the zone active and selects a key (or a Pirro key) there.
    void select(std::int32_t zone, std::int16_t source, std::int16_t k)
    {
        // The zone comes first, because the source and key that follow apply to the active zone.
        // Zones keep their own selection, so coming back to one finds its earlier key.
        e->SetActiveZone(zone);
        e->SetActiveSource(source);
        e->SetActiveGTLKey(k);
    }
    std::shared_ptr<kvMacro> tier(bool two) const
    {
        // Reads the macro under the active zone's cursor, so select() has to come before it.
        auto c = e->ZoneCursor(e->ActiveZone());
        return two ? c->Tier2Macro() : c->Tier1Macro();
    }
    QString zs(std::int32_t z) { return QStringLiteral(" -> Zne-%1").arg(z); }

    std::unique_ptr<CLunetPrjInterface> e;
};

TEST_F(CopyPasteTest, WhatIsWorthCopying)
{
    e = editor();
    select(1, 1, 1);
    EXPECT_TRUE(e->IsMacroDefaultOnly(tier(false))) << "Pwr On and Select Source, both defaults";
    // The two tiers are refused for different reasons: tier 1 holds nothing but defaults, tier 2
    // holds nothing at all. An empty macro does not count as default only, so both conditions need
    // their own check.
    EXPECT_FALSE(e->QueryGTLForCopy(false));
    EXPECT_FALSE(e->QueryGTLForCopy(true)) << "an empty macro";
    EXPECT_FALSE(e->IsMacroDefaultOnly(tier(true)));
    EXPECT_FALSE(e->IsMacroDefaultOnly(nullptr));
    // One user command beside the defaults is enough to make the key worth copying.
    fill(tier(false), {ir("A")});
    EXPECT_TRUE(e->QueryGTLForCopy(false));
    EXPECT_FALSE(e->IsMacroDefaultOnly(tier(false)));
    // Pirro key 6 carries only defaults and key 2 is empty, the same two reasons on the other kind
    // of key.
    e->SetActivePirroKey(6);
    EXPECT_FALSE(e->QueryPirroForCopy());
    e->SetActivePirroKey(2);
    EXPECT_FALSE(e->QueryPirroForCopy());
    fill(e->ZoneCursor(1)->PirroMacro(), {ir("B")});
    EXPECT_TRUE(e->QueryPirroForCopy());
}

TEST_F(CopyPasteTest, AmplifierCommandsOfTheSourceZoneFollowThePaste)
{
    e = editor(true);
    select(2, 1, 7);
    auto setVol = ampCmd(2, 2, 40), volUp = ampCmd(3, 3), allOff = ampCmd(25, 0), tv = ir("TV On");
    // Covers each way a command can behave in a paste: aimed at the source zone, aimed at another
    // zone, without a zone, not an amplifier command, and a default, which does not travel.
    fill(tier(false), {setVol, volUp, allOff, tv, defaultCmd(16, 2)});
    fill(tier(true), {ampCmd(15, 2, 1)});
    // The bytes are 6, the command code, the zone's place on its unit counted from 0, and the
    // parameter. Zone 2 gives place 1, and so does zone 6, because a unit has four zones. Command
    // 25 has no zone byte at all.
    ASSERT_EQ(setVol->Command(), (ByteArray{6, 2, 1, 40}));
    ASSERT_EQ(allOff->Command(), (ByteArray{6, 25}));
    e->CopyKey();
    // Only commands aimed at zone 2, where the key was copied, are turned towards zone 6. Vol Up
    // for zone 3 keeps its aim.
    select(6, 1, 7);
    e->PasteMacros();
    // Within the zone nothing is re-targeted.
    select(2, 1, 8);
    e->PasteMacros();
    const auto t1 = tier(false);
    // Pasted commands share the stored command of the original instead of getting a copy.
    for (std::int16_t i = 1; i <= 4; ++i)
        EXPECT_EQ(t1->Command(i)->CommandID(), key(2, 1, 7)->Tier1Macro()->Command(i)->CommandID()) << i;
    e.reset();
    reload();
    EXPECT_EQ(tier1(6, 1, 7), (QStringList{"Set Vol 40" + zs(6), "Vol Up" + zs(3), "Pwr Off all Zones", "TV On"}));
    EXPECT_EQ(tier2(6, 1, 7), QStringList{"Mute On" + zs(6)});
    EXPECT_EQ(tier1(2, 1, 8), (QStringList{"Set Vol 40" + zs(2), "Vol Up" + zs(3), "Pwr Off all Zones", "TV On"}));
    EXPECT_EQ(tier2(2, 1, 8), QStringList{"Mute On" + zs(2)});
    const auto source = key(2, 1, 7)->Tier1Macro(), pasted = key(6, 1, 7)->Tier1Macro();
    EXPECT_EQ(pasted->Command(1)->Command(), (ByteArray{6, 2, 1, 40})) << "zone 6 is the slave's second zone";
    // Zones 2 and 6 have the same place on their units: the same bytes under
    // another name.
    EXPECT_EQ(pasted->Command(1)->CommandID(), source->Command(1)->CommandID());
    // The byte record is shared because the bytes agree, but the name differs, "Zne-6" against
    // "Zne-2", so the info record has to be a separate one.
    EXPECT_NE(pasted->Command(1)->CmdInfoID(), source->Command(1)->CmdInfoID());
    EXPECT_EQ(pasted->Command(1)->CommandType(), 6);
    for (std::int16_t i = 2; i <= 4; ++i) {
        EXPECT_EQ(pasted->Command(i)->CommandID(), source->Command(i)->CommandID()) << i;
        EXPECT_EQ(pasted->Command(i)->CmdInfoID(), source->Command(i)->CmdInfoID()) << i;
        EXPECT_EQ(pasted->Command(i)->CmdHeaderID(), source->Command(i)->CmdHeaderID()) << i;
    }
    EXPECT_EQ(key(6, 1, 7)->Tier2Macro()->Command(1)->Command(), (ByteArray{6, 15, 1, 1}));
    // Vol Up for zone 3 now stands on the source key, on key 7 of zone 6 and on key 8 of zone 2,
    // so its info record counts 3. A paste that shares a record has to raise this count, or it no
    // longer matches the commands placed.
    EXPECT_EQ(rows(17, {"F94"}, QStringLiteral("F89 = %1").arg(pasted->Command(2)->CmdInfoID())), std::vector<Row>{{3}})
        << "one reference per placed command";
}

TEST_F(CopyPasteTest, AContractionTakesTheCopiesOfItsZonesAlong)
{
    e = editor(true);
    select(6, 1, 7);
    fill(tier(false), {ir("Gone")});
    // The clipboard refers to macros of zone 6, which the contraction takes away. It must be
    // emptied along with them, or a paste would read macros of a zone no longer in use.
    e->CopyKey();
    select(1, 1, 7);
    fill(tier(false), {ir("Kept")});
    ASSERT_TRUE(e->ContractSystem());
    EXPECT_FALSE(e->PirroMacroCopy()) << "nothing left to paste";
    EXPECT_FALSE(e->Tier1MacroCopy());
    select(1, 1, 7);
    // With an empty clipboard the paste has to stop before it clears the target.
    e->PasteMacros();
    e.reset();
    reload();
    EXPECT_EQ(tier1(1, 1, 7), QStringList{"Kept"}) << "the target is not cleared for nothing";
}

TEST_F(CopyPasteTest, ACopyOfAZoneThatStaysOutlivesAContraction)
{
    e = editor(true);
    select(2, 1, 7);
    fill(tier(false), {ir("Stays")});
    e->CopyKey();
    // Zone 2 stays in the contracted system, so its copy is kept and can still be pasted.
    ASSERT_TRUE(e->ContractSystem());
    select(1, 1, 8);
    e->PasteMacros();
    e.reset();
    reload();
    EXPECT_EQ(tier1(1, 1, 8), QStringList{"Stays"});
}

TEST_F(CopyPasteTest, TheTargetKeepsItsDefaultsAndTheLimitHolds)
{
    e = editor();
    select(1, 2, 7);
    std::vector<std::shared_ptr<KvCommand>> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(ir("Step", static_cast<std::uint8_t>(i + 1)));
    // The source is filled to the limit, with steps numbered 1 to 40, so that the last step to fit
    // can be told by its number.
    fill(tier(false), forty);
    fill(tier(true), {ir("Two"), defaultCmd(1, 1)});
    e->CopyKey();
    // Page 3, key 3 holds Pwr On and Select Source 3 of zone 3, and a user command.
    select(3, 3, 3);
    fill(tier(false), {ir("Old")});
    fill(tier(true), {defaultCmd(16, 3), ir("Old tier 2")});
    // Old is removed first and the two defaults stay, which leaves room for 40 - 2 = 38 commands.
    // Steps 39 and 40 are dropped.
    e->PasteMacros();
    EXPECT_EQ(tier(false)->CommandCount(), 40);
    e.reset();
    reload();
    const QStringList t1 = tier1(3, 3, 3);
    ASSERT_EQ(t1.size(), 40);
    EXPECT_EQ(t1.mid(0, 2), (QStringList{"Pwr On" + zs(3), "Select Source 3" + zs(3)}));
    EXPECT_FALSE(t1.contains("Old"));
    EXPECT_EQ(key(3, 3, 3)->Tier1Macro()->Command(40)->Command(), (ByteArray{1, 0, 38, 2, 3})) << "the 38th pasted";
    // In tier 2 the target keeps its Toggle Mute, loses its old user command and takes over Two.
    // The Toggle Pwr default of the source is not copied.
    EXPECT_EQ(tier2(3, 3, 3), (QStringList{"Toggle Mute" + zs(3), "Two"})) << "the source's default stays behind";
}

TEST_F(CopyPasteTest, TheClipboardHoldsTheLiveMacrosAndItsTier)
{
    e = editor();
    // A Pirro copy pastes into the tier chosen at paste time.
    e->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    e->SetActiveZone(2);
    e->SetActivePirroKey(2);
    fill(e->ZoneCursor(2)->PirroMacro(), {ir("Pirro")});
    e->CopyKey();
    EXPECT_FALSE(e->Tier1MacroCopy());
    EXPECT_EQ(e->PirroMacroCopy(), e->ZoneCursor(2)->PirroMacro());
    // The command is added after CopyKey and is still pasted, because the clipboard points at the
    // macro and does not hold a snapshot of it.
    fill(e->ZoneCursor(2)->PirroMacro(), {ir("Added after the copy", 9)});
    e->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
    select(1, 2, 5);
    // Tier flag 1 is the second tier, so the Pirro macro lands there and tier 1 of the key stays
    // empty.
    e->SetTierFlag(1);
    e->PasteMacros();
    // A keypad copy pastes on the Pirro screen the tier chosen at copy time.
    select(1, 2, 6);
    fill(tier(false), {ir("Tier one")});
    fill(tier(true), {ir("Tier two", 4)});
    e->CopyKey();
    // The flag was still 1 when the key was copied. Setting it to 0 now shows that the earlier
    // choice counts: the Pirro key receives Tier two.
    e->SetTierFlag(0);
    e->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    e->SetActiveZone(3);
    e->SetActivePirroKey(3);
    e->PasteMacros();
    // Pasting a key onto itself loses nothing.
    e->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
    select(1, 2, 6);
    // Source and target are the same macros here. Clearing the target before its commands are
    // taken over would empty the source as well.
    e->PasteMacros();
    // Other screens paste nothing.
    e->SetActiveScreen(CLunetPrjInterface::kOptionsScreen);
    select(4, 1, 5);
    // The clipboard still holds key 6 at this point, so only the screen keeps this paste from
    // happening.
    e->PasteMacros();
    e.reset();
    reload();
    EXPECT_EQ(tier2(1, 2, 5), (QStringList{"Pirro", "Added after the copy"}));
    EXPECT_TRUE(tier1(1, 2, 5).isEmpty());
    EXPECT_EQ(pirro(3, 3), QStringList{"Tier two"});
    EXPECT_EQ(tier1(1, 2, 6), QStringList{"Tier one"});
    EXPECT_EQ(tier2(1, 2, 6), QStringList{"Tier two"});
    EXPECT_TRUE(tier1(4, 1, 5).isEmpty());
}

TEST_F(CopyPasteTest, PunchingAKeyToTheOtherSources)
{
    e = editor();
    select(2, 2, 2);
    fill(tier(false), {ir("Source key")});
    fill(tier(true), {ampCmd(3, 2)});
    // Key 2 on the page of source 2 is that page's source key. It is punched to the matching key
    // of the other pages, key 1 on page 1, key 3 on page 3 and key 4 on page 4, and not to key 2
    // everywhere.
    e->PunchGTL();
    EXPECT_EQ(e->ActiveSource(), 2);
    EXPECT_EQ(e->ActiveGTLKey(), 2);
    select(2, 2, 7);
    fill(tier(false), {ir("Key 7")});
    // Key 7 is no source key, so it goes to the same position on the other pages.
    e->PunchGTL();
    e.reset();
    reload();
    for (std::int32_t p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        // Each target keeps the Select Source command of its own page, and the punched command
        // follows it.
        const QStringList defaults{"Pwr On" + zs(2), QStringLiteral("Select Source %1").arg(p) + zs(2)};
        EXPECT_EQ(tier1(2, p, p), defaults + QStringList{"Source key"});
        EXPECT_EQ(tier2(2, p, p), QStringList{"Vol Up" + zs(2)});
        EXPECT_EQ(tier1(2, p, 7), QStringList{"Key 7"});
        if (p != 2)
            EXPECT_FALSE(tier1(2, p, 2).contains("Source key")) << "source key 2 stays on its own page";
    }
}

TEST_F(CopyPasteTest, PunchingAKeyToEveryZone)
{
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        // The first round leaves its commands on key 7 in the project, so the second one uses a
        // key not touched before.
        const std::int16_t k = expanded ? 8 : 7;
        e = editor(expanded);
        select(1, 3, 12);
        select(4, 1, k);
        fill(tier(false), {ampCmd(2, 4, 10), ir("Lamp")});
        // Tier 2 is aimed at zone 1 although the key belongs to zone 4. It shows that only
        // commands for the key's own zone are turned towards each target.
        fill(tier(true), {ampCmd(16, 1)});
        // Zone 1 is made active again, so the punch has to take its source from the arguments.
        // Afterwards the active zone and its selection must be as they were.
        select(1, 3, 12);
        e->SystemPunchGTL(4, 1, k);
        EXPECT_EQ(e->ActiveZone(), 1);
        EXPECT_EQ(e->ActiveSource(), 3);
        EXPECT_EQ(e->ActiveGTLKey(), 12);
        EXPECT_EQ(e->ZoneCursor(4)->ActiveGTLKey(), k);
        e.reset();
        reload();
        for (std::int32_t z = 1; z <= 8; ++z) {
            SCOPED_TRACE(z);
            // Without expansion zones 5 to 8 are not in use and must receive nothing.
            if (z > 4 && !expanded) {
                EXPECT_TRUE(tier1(z, 1, k).isEmpty());
                continue;
            }
            EXPECT_EQ(tier1(z, 1, k), (QStringList{"Set Vol 10" + zs(z), "Lamp"}));
            EXPECT_EQ(tier2(z, 1, k), QStringList{"Toggle Mute" + zs(1)}) << "aimed at another zone: shared";
        }
    }
}

TEST_F(CopyPasteTest, PunchingPirroKeys)
{
    e = editor(true);
    e->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    e->SetActiveZone(3);
    // Key 16 is filled too, although it takes no commands on this screen, to see that the punch
    // passes it over.
    for (std::int16_t k : {1, 2, 16, 40}) {
        e->SetActivePirroKey(k);
        fill(e->ZoneCursor(3)->PirroMacro(), {ir("From 3"), ampCmd(4, 3)});
    }
    e->SetActiveZone(7);
    e->SetActivePirroKey(1);
    // A target that already has a user command: it must be replaced, not added to.
    fill(e->ZoneCursor(7)->PirroMacro(), {ir("Old", 8)});
    e->SetActiveZone(3);
    e->PunchAllPirro();
    // PunchAllPirro does not restore the selection. The source zone is left on the last key, 55,
    // and the other zones on key 6.
    EXPECT_EQ(e->ActivePirroKey(), 55);
    for (std::int32_t z = 1; z <= 8; ++z)
        if (z != 3)
            EXPECT_EQ(e->ZoneCursor(z)->ActivePirroKey(), 6) << z;
    // One key to the others from a zone that is not the active one.
    e->SetActiveZone(1);
    e->SetActivePirroKey(5);
    fill(e->ZoneCursor(1)->PirroMacro(), {ir("From 1", 6)});
    // Only key 5 is punched, so the results of the keypad punch before it must still stand in all
    // zones.
    e->PunchPirroKey(1, 5);
    e.reset();
    reload();
    for (std::int32_t z = 1; z <= 8; ++z) {
        SCOPED_TRACE(z);
        for (std::int32_t k : {1, 2, 40})
            EXPECT_EQ(pirro(z, k), (QStringList{"From 3", "Vol Dwn" + zs(z)})) << k;
        EXPECT_EQ(pirro(z, 5), QStringList{"From 1"});
        // Key 16 takes no commands on the Pirro screen: never punched.
        EXPECT_EQ(pirro(z, 16).contains("From 3"), z == 3);
        // Defaults are never punched; zones 5 to 8 were not expanded here.
        const QStringList home = z <= 4 ? QStringList{"Pwr On" + zs(z), "Select Source 1" + zs(z)} : QStringList();
        EXPECT_EQ(pirro(z, 6), home);
    }
}

TEST_F(CopyPasteTest, PunchingAWholeKeypad)
{
    e = editor();
    select(2, 1, 7);
    fill(tier(false), {ampCmd(3, 2)});
    select(2, 4, 16);
    fill(tier(true), {ir("Tier two")});
    select(2, 3, 11);
    // Key 11 takes no commands, so what is placed there stays in zone 2 and is not carried along.
    fill(tier(false), {ir("Takes none")});
    select(2, 3, 3);
    fill(tier(false), {ir("Source three")});
    for (std::int32_t z : {1, 3, 4}) {
        select(z, 2, 8);
        // Key 8 on this page is empty in zone 2. Punching an empty key still clears the target, so
        // Gone has to disappear.
        fill(tier(false), {ir("Gone")});
    }
    e->SetActiveZone(2);
    e->PunchAllKeypads();
    // In all four zones, the source zone included, the punch leaves the selection on source 1, key
    // 1.
    for (std::int32_t z = 1; z <= 4; ++z) {
        EXPECT_EQ(e->ZoneCursor(z)->ActiveSource(), 1) << z;
        EXPECT_EQ(e->ZoneCursor(z)->ActiveGTLKey(), 1) << z;
    }
    e.reset();
    reload();
    for (std::int32_t z : {1, 3, 4}) {
        SCOPED_TRACE(z);
        // The command was aimed at zone 2, the punched zone, so each target gets it aimed at
        // itself.
        EXPECT_EQ(tier1(z, 1, 7), QStringList{"Vol Up" + zs(z)});
        EXPECT_EQ(tier1(z, 2, 8), QStringList());
        EXPECT_EQ(tier1(z, 4, 16), QStringList{"Toggle Pwr" + zs(z)}) << "defaults stay, none is copied";
        EXPECT_EQ(tier2(z, 4, 16), QStringList{"Tier two"});
        EXPECT_TRUE(tier1(z, 3, 11).isEmpty());
        EXPECT_EQ(tier1(z, 3, 3), (QStringList{"Pwr On" + zs(z), "Select Source 3" + zs(z), "Source three"}));
        EXPECT_EQ(tier1(z, 1, 1), (QStringList{"Pwr On" + zs(z), "Select Source 1" + zs(z)}));
    }
    EXPECT_EQ(tier1(2, 3, 11), QStringList{"Takes none"});
}

} // namespace
} // namespace lunettest
