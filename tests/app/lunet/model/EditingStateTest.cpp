// The four-zone editing state: the zone cursors and what selecting creates,
// the macro being edited, the keys that take no commands, zone names, and
// the growth of a project to eight zones with their defaults and its
// shrinking back, each checked in the file opened again.
#include "tests/app/lunet/model/LunetFixture.h"

#include "app/lunet/model/CLunetKeyPadInterFace.h"

namespace lunettest {
namespace {


// Drives the editor returned by the fixture's editor(), which starts on zone 1, and compares the
// selections it reports with the keys and macros in the project model. Selecting a zone, source or
// key can create the objects it names, so several tests check what must not exist as well as what
// must. Where storage matters, a test calls reload(), which closes the file with no further
// writing and reads it again. Whatever is still found was therefore written at the time of the
// edit.
class EditingStateTest : public LunetTest {
protected:
    QString zoneSuffix(std::int32_t z) { return QStringLiteral(" -> Zne-%1").arg(z); }
    // The defaults every expansion zone gets, key by key.
    void expectExpansionDefaults(std::int32_t z, const QStringList &before16 = {})
    {
        SCOPED_TRACE(z);
        const QString zs = zoneSuffix(z);
        // Pages 1 to 4 stand for sources 1 to 4, and each is checked over keys 1 to 16 so that a
        // stray default also fails.
        for (std::int32_t p = 1; p <= 4; ++p) {
            SCOPED_TRACE(p);
            EXPECT_EQ(tier1(z, p, 10), QStringList{"Toggle Mute" + zs});
            // Only page 1 can hold earlier commands, and they must come before the default because
            // expansion appends. With before16 = {"Lamp"} and zone 5, page 1 expects "Lamp",
            // "Toggle Pwr -> Zne-5", while pages 2 to 4 expect the toggle alone.
            EXPECT_EQ(tier1(z, p, 16), (p == 1 ? before16 : QStringList()) + QStringList{"Toggle Pwr" + zs});
            for (std::int32_t k = 1; k <= 4; ++k) {
                // Only the key with the page's own number selects a source. For zone 6, page 2,
                // key 2 expects "Pwr On -> Zne-6" and "Select Source 2 -> Zne-6", and keys 1, 3
                // and 4 expect nothing.
                const QStringList want = k == p ? QStringList{"Pwr On" + zs, QStringLiteral("Select Source %1").arg(p) + zs}
                                                : QStringList();
                EXPECT_EQ(tier1(z, p, k), want) << "key " << k;
                EXPECT_TRUE(tier2(z, p, k).isEmpty());
            }
            for (std::int32_t k : {5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
                EXPECT_TRUE(tier1(z, p, k).isEmpty()) << "key " << k;
        }
        const std::map<int, QStringList> pirros = {
            {4, {"Adjust Done"}}, {6, {"Pwr On", "Select Source 1"}}, {7, {"Pwr On", "Select Source 2"}},
            {8, {"Pwr On", "Select Source 3"}}, {9, {"Pwr On", "Select Source 4"}}, {16, {"Treb Up"}},
            {17, {"Bass Up"}}, {19, {"Vol Up"}}, {21, {"Treb Restore"}}, {22, {"Bass Restore"}},
            {23, {"Strt Z-Adj"}}, {24, {"Vol Dwn"}}, {26, {"Treb Dwn"}}, {27, {"Bass Dwn"}},
            {28, {"Mute On"}}, {29, {"Mute Off"}}, {33, {"Set Max Vol"}}, {34, {"Strt Trim-Adj"}},
            {36, {"Pwr Off"}}, {37, {"Bal Dwn"}}, {38, {"Bal Restore"}}, {39, {"Bal Up"}}};
        // All 55 keys are compared, not just those in the map, so a default on an unlisted key
        // fails. The pirro() helper gives an empty list for a missing key too, so this does not
        // tell an absent key from an empty one.
        for (std::int32_t k = 1; k <= 55; ++k) {
            QStringList want;
            if (pirros.count(k))
                for (const QString &n : pirros.at(k))
                    want << n + zs;
            EXPECT_EQ(pirro(z, k), want) << "Pirro key " << k;
        }
    }
};

TEST_F(EditingStateTest, OpeningMakesEachZoneReadyToEdit)
{
    // Zone 5 has to be absent at the start, or finding it later would not show that opening the
    // editor created it.
    ASSERT_FALSE(P().ZoneObj(5));
    auto e = editor(true);
    EXPECT_EQ(e->ZoneCount(), 8);
    for (std::int32_t z = 5; z <= 8; ++z) {
        auto c = e->ZoneCursor(z);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->ActiveZone(), z);
        EXPECT_EQ(c->ActiveSource(), 1);
        EXPECT_EQ(c->ActiveGTLKey(), 1);
        EXPECT_EQ(c->ActivePirroKey(), 6);
    }
    // The call succeeds without doing anything here; the empty macros found after the reload
    // confirm that no defaults were added.
    EXPECT_TRUE(e->ExpandSystem()) << "already expanded: no second set of defaults";
    e.reset();
    reload();
    for (std::int32_t z = 5; z <= 8; ++z) {
        SCOPED_TRACE(z);
        auto zone = P().ZoneObj(z);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->Name().trimmed(), QStringLiteral("Zone %1").arg(z));
        auto k = key(z, 1, 1);
        ASSERT_TRUE(k);
        ASSERT_TRUE(k->Tier1Macro() && k->Tier2Macro());
        EXPECT_EQ(k->CommandCount(), 0) << "no defaults without expanding";
        ASSERT_TRUE(zone->Pirro(6) && zone->Pirro(6)->Macro());
        EXPECT_EQ(zone->Pirro(6)->Macro()->CommandCount(), 0);
        EXPECT_FALSE(zone->Pirro(7));
        EXPECT_FALSE(key(z, 2, 1)) << "nothing beyond what the cursor selected";
    }
}

TEST_F(EditingStateTest, TheActiveKeyStaysUntilItIsSetAgain)
{
    auto e = editor();
    e->SetActiveSource(1);
    e->SetActiveGTLKey(1);
    const auto page1 = e->GetCurrentMacro();
    EXPECT_EQ(names(page1), (QStringList{"Pwr On -> Zne-1", "Select Source 1 -> Zne-1"}));
    // Changing the source moves the cursor but leaves the current macro on the key last set. The
    // macro follows only when SetActiveGTLKey runs again, even with the same key number, so
    // callers must set the source first and the key second.
    e->SetActiveSource(3);
    EXPECT_EQ(e->ActiveSource(), 3);
    EXPECT_EQ(e->GetCurrentMacro(), page1);
    e->SetActiveGTLKey(1);
    EXPECT_NE(e->GetCurrentMacro(), page1);
    EXPECT_EQ(e->ActiveGTLObj(), key(1, 3, 1));
    EXPECT_EQ(e->ActivePageObj(), P().ZoneObj(1)->Keypad(1)->Page(3));
    e->SetActiveGTLKey(3);
    EXPECT_EQ(names(e->GetCurrentMacro()), (QStringList{"Pwr On -> Zne-1", "Select Source 3 -> Zne-1"}));
    e->SetTierFlag(1);
    EXPECT_EQ(e->GetCurrentMacro(), key(1, 3, 3)->Tier2Macro());

    e->SetActivePirroKey(8);
    // Both non-zero screens lead to the Pirro key's macro, and the tier flag, still 1 from above,
    // has no influence on it.
    for (std::int32_t screen : {1, 2}) {
        e->SetActiveScreen(screen);
        EXPECT_EQ(e->GetCurrentMacro(), P().ZoneObj(1)->Pirro(8)->Macro()) << screen;
    }
    EXPECT_EQ(e->ActivePirroObj(), P().ZoneObj(1)->Pirro(8));

    e->SetActiveZone(4);
    EXPECT_EQ(e->ActiveGTLKey(), 1) << "each zone keeps its own cursor";
    // A zone not in use: logged, nothing selected.
    e->SetActiveZone(6);
    // The number is accepted although the zone has no cursor. The getters then answer with null
    // and 0 instead of throwing.
    EXPECT_EQ(e->ActiveZone(), 6);
    EXPECT_FALSE(e->GetCurrentMacro());
    EXPECT_EQ(e->ActiveSource(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetPrjInterface.ActiveZone")));
    EXPECT_TRUE(log().contains(QStringLiteral("Module: TovrinPelvanLunet.CLunetPrjInterface")));
}

TEST_F(EditingStateTest, CursorRaisesItsFailures)
{
    CLunetKeyPadInterFace c;
    try {
        c.SetActiveSource(1);
        // Without this line a call that threw nothing would pass unnoticed, since the checks sit
        // in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const ModelError &err) {
        EXPECT_EQ(err.number(), orvo::err::ObjectNotSet);
        EXPECT_EQ(err.source(), QStringLiteral("TovrinPelvanLunet.CLunetKeyPadInterFace.ActiveSource"));
    }
    EXPECT_THROW(c.ActiveZone(), ModelError);
}

TEST_F(EditingStateTest, KeysThatTakeNoCommands)
{
    auto e = editor();
    // These are the Pirro keys that get expansion defaults, less 6 to 9. Those four hold the
    // source selections and still accept commands.
    const std::set<int> pirroOff = {4, 16, 17, 19, 21, 22, 23, 24, 26, 27, 28, 29, 33, 34, 36, 37, 38, 39};
    for (std::int32_t screen : {0, 1, 2}) {
        e->SetActiveScreen(screen);
        for (std::int32_t k = 1; k <= 55; ++k) {
            // The set applies to screen 1, and screens 0 and 2 share the keypad rule. Key 9 is
            // therefore off on 0 and 2 but free on 1, while key 4 is the reverse.
            const bool off = screen == 1 ? pirroOff.count(k) > 0 : (k == 9 || k == 11 || k == 12);
            EXPECT_EQ(e->IsKeyCmdDisable(k), off) << screen << "/" << k;
        }
    }
    // Screen 2 is still active from the loop, where keys 9 and 11 were off in zone 1. Their being
    // free now comes from zone 9 having no cursor.
    e->SetActiveZone(9);
    for (std::int32_t k : {4, 9, 11, 16})
        EXPECT_FALSE(e->IsKeyCmdDisable(k));
}

TEST_F(EditingStateTest, ZoneNamesAreWrittenThrough)
{
    auto e = editor();
    EXPECT_EQ(e->KeyPadName(0), QString());
    EXPECT_EQ(e->KeyPadName(2).trimmed(), QStringLiteral("Zone 2"));
    // The text has 23 characters and the name keeps 20, so the last three, "hen", are cut at once
    // and not just on saving.
    e->SetKeyPadName(2, QStringLiteral("Living room and kitchen"));
    EXPECT_EQ(e->KeyPadName(2), QStringLiteral("Living room and kitc"));
    e.reset();
    reload();
    EXPECT_EQ(P().ZoneObj(2)->Name().trimmed(), QStringLiteral("Living room and kitc"));
}

TEST_F(EditingStateTest, ExpandingAddsEachZonesDefaultsAfterWhatItHolds)
{
    // Zone 5 already holds a command where a default goes.
    CLunetKeyPadInterFace z5;
    // The zone must be set first, because the cursor raises an error when a source is set without
    // one. Setting source and key then creates key 16 and the macro that fill() needs.
    z5.SetActiveZone(5);
    z5.SetActiveSource(1);
    z5.SetActiveGTLKey(16);
    fill(z5.Tier1Macro(), {ir("Lamp")});
    auto e = editor();
    // A zone other than the starting one shows that expansion leaves the user's selection where it
    // was.
    e->SetActiveZone(2);
    ASSERT_TRUE(e->ExpandSystem());
    EXPECT_EQ(e->ZoneCount(), 8);
    EXPECT_EQ(e->ActiveZone(), 2);
    for (std::int32_t z = 5; z <= 8; ++z)
        EXPECT_EQ(e->ZoneCursor(z)->ActivePirroKey(), 6);
    // The zone byte is the zone's place on the second unit.
    auto g = key(6, 2, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Tier1Macro()->Command(1)->Command(), (ByteArray{6, 0, 1, 1}));
    EXPECT_EQ(g->Tier1Macro()->Command(2)->Command(), (ByteArray{6, 14, 1, 1}));
    // Defaults carry type 134, whereas an amplifier command added by the user has type 6.
    EXPECT_EQ(g->Tier1Macro()->Command(2)->CommandType(), kDefaultAmp);
    e.reset();
    reload();
    expectExpansionDefaults(5, {"Lamp"});
    for (std::int32_t z = 6; z <= 8; ++z)
        expectExpansionDefaults(z);
    for (std::int32_t z = 1; z <= 4; ++z)
        EXPECT_EQ(tier1(z, 1, 16), QStringList{"Toggle Pwr" + zoneSuffix(z)}) << "zones of the first unit unchanged";
}

TEST_F(EditingStateTest, ContractingRemovesTheSecondUnitsZones)
{
    auto e = editor();
    ASSERT_TRUE(e->ExpandSystem());
    // Puts a user command on a key that gets no default, so that the last part of the test can
    // tell whether it survived contraction.
    e->SetActiveZone(6);
    e->SetActiveSource(1);
    e->SetActiveGTLKey(7);
    fill(e->GetCurrentMacro(), {ir("Lamp")});
    e->SetActiveZone(1);
    ASSERT_TRUE(e->ContractSystem());
    EXPECT_EQ(e->ZoneCount(), 4);
    EXPECT_FALSE(e->ZoneCursor(5));
    for (std::int32_t z = 5; z <= 8; ++z)
        EXPECT_FALSE(P().ZoneObj(z));
    // Asks the file's rows directly, since a zone could be gone from the model and still be
    // stored. The bounds select zones 5 to 8 and leave the sense zone, 255, out.
    EXPECT_TRUE(rows(15, {"F82"}, QStringLiteral("F82 > 4 AND F82 < 9")).empty());
    EXPECT_TRUE(rows(11, {"F52"}, QStringLiteral("F52 > 4 AND F52 < 9")).empty());
    EXPECT_TRUE(e->ContractSystem()) << "not expanded: nothing to do";
    reload();
    for (std::int32_t z = 5; z <= 8; ++z)
        EXPECT_FALSE(P().ZoneObj(z));
    EXPECT_TRUE(P().ZoneObj(4));

    // Expanding again gives zones with their defaults only.
    e = editor();
    ASSERT_TRUE(e->ExpandSystem());
    e.reset();
    reload();
    EXPECT_TRUE(tier1(6, 1, 7).isEmpty());
    for (std::int32_t z = 5; z <= 8; ++z)
        expectExpansionDefaults(z);
}

} // namespace
} // namespace lunettest
