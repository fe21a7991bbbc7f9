// Compiled on its own: it takes PrintTo from both the shell's and the lunet fixture.
// Clearing four-zone macros, keys, pages, keypads and Pirro keypads down
// to their default amplifier commands, and what the file holds afterwards.
#include "tests/app/lunet/model/LunetFixture.h"

namespace lunettest {
namespace {

// Tests edit through one project interface, drop it, call reload() and then read the keys back, so
// the expectations concern what was stored and not just the objects in memory. A command counts as
// a default by its command type: an amplifier command added by the user is cleared like an
// infrared one.
class ClearTest : public LunetTest {
protected:
    void SetUp() override
    {
        LunetTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check an
        // editor would be made over a half-built fixture.
        if (HasFatalFailure())
            return;
        e = editor();
    }
    void TearDown() override
    {
        // The editor works on the fixture's project, so it is released before the fixture is.
        e.reset();
        LunetTest::TearDown();
    }
    // Selects a key of a zone and returns its tier macro.
    std::shared_ptr<kvMacro> at(std::int32_t zone, std::int16_t source, std::int16_t k, bool tier2 = false)
    {
        // Selecting moves the zone's own cursor and leaves it there. Tests rely on this: a later
        // ActivePageObj or ActiveGTLObj for the zone means the page or key chosen last through
        // this helper.
        auto c = e->ZoneCursor(zone);
        c->SetActiveSource(source);
        c->SetActiveGTLKey(k);
        return tier2 ? c->Tier2Macro() : c->Tier1Macro();
    }
    std::shared_ptr<kvMacro> pirroAt(std::int32_t zone, std::int16_t k)
    {
        auto c = e->ZoneCursor(zone);
        c->SetActivePirroKey(k);
        return c->PirroMacro();
    }
    // Default commands carry their zone in the name, so expected names are put together from this
    // suffix.
    QString zs(std::int32_t z) { return QStringLiteral(" -> Zne-%1").arg(z); }

    std::unique_ptr<CLunetPrjInterface> e;
};

TEST_F(ClearTest, AMacroKeepsOnlyItsDefaultsInTheirOrder)
{
    struct Case {
        const char *what;
        std::int16_t key;
        // The commands come from a function, so they are made when their case runs and not when
        // the table is set up.
        std::function<std::vector<std::shared_ptr<KvCommand>>()> commands;
        QStringList left;
    } cases[] = {
        {"IR, default, IR, default", 5,
         [&] { return std::vector{ir("A"), defaultCmd(16, 1), ir("B", 7), defaultCmd(1, 1)}; },
         {"Toggle Mute -> Zne-1", "Toggle Pwr -> Zne-1"}},
        {"defaults first", 6, [&] { return std::vector{defaultCmd(1, 1), defaultCmd(16, 1), ir("A"), ampCmd(3, 1)}; },
         {"Toggle Pwr -> Zne-1", "Toggle Mute -> Zne-1"}},
        {"user amplifier commands only", 7, [&] { return std::vector{ampCmd(3, 1), ampCmd(4, 2)}; }, {}},
        {"defaults only", 8, [&] { return std::vector{defaultCmd(16, 1)}; }, {"Toggle Mute -> Zne-1"}},
        {"empty", 13, [&] { return std::vector<std::shared_ptr<KvCommand>>{}; }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto m = at(1, 2, c.key);
        fill(m, c.commands());
        e->ClearMacro(m);
        EXPECT_EQ(names(m), c.left);
    }
    // A null macro is accepted and changes nothing.
    e->ClearMacro(nullptr);
    e.reset();
    reload();
    for (const Case &c : cases)
        EXPECT_EQ(tier1(1, 2, c.key), c.left) << c.what;
}

TEST_F(ClearTest, APageSkipsTheKeysThatTakeNoCommands)
{
    // The defaults are noted before any user command is added, so the later comparison does not
    // depend on a second table of which key carries what.
    std::map<int, QStringList> defaults;
    for (std::int16_t k = 1; k <= 16; ++k) {
        defaults[k] = names(at(1, 2, k));
        for (const QString &n : defaults[k])
            EXPECT_TRUE(n.endsWith(zs(1))) << "only defaults to begin with";
        fill(at(1, 2, k), {ir("A")});
        fill(at(1, 2, k, true), {ir("B", 4)});
    }
    // The page is the one the zone 1 cursor was left on by the loop, source 2.
    e->ClearPage(e->ZoneCursor(1)->ActivePageObj());
    // A page without a key at a position gets none.
    auto page4 = P().ZoneObj(2)->Keypad(1)->Page(4);
    ASSERT_FALSE(page4->GTL(5));
    e->ClearPage(page4);
    EXPECT_FALSE(page4->GTL(5));
    e.reset();
    reload();
    for (std::int32_t k = 1; k <= 16; ++k) {
        // Keys 9, 11 and 12 take no commands, so ClearPage passes over them and the user commands
        // put there stay in both tiers. The other keys fall back to their defaults in tier 1 and
        // to nothing in tier 2.
        const bool kept = k == 9 || k == 11 || k == 12;
        EXPECT_EQ(tier1(1, 2, k), defaults[k] + (kept ? QStringList{"A"} : QStringList())) << k;
        EXPECT_EQ(tier2(1, 2, k), kept ? QStringList{"B"} : QStringList()) << k;
    }
    EXPECT_FALSE(key(2, 4, 5));
    EXPECT_EQ(defaults[16], QStringList{"Toggle Pwr -> Zne-1"});
    EXPECT_EQ(defaults[10], QStringList{"Toggle Mute -> Zne-1"});
}

TEST_F(ClearTest, KeypadsOfEveryZoneButTheExcludedOne)
{
    // Excluding 2 must leave that zone alone. 0 matches no zone, so everything is cleared.
    for (std::int32_t excluded : {2, 0}) {
        SCOPED_TRACE(excluded);
        for (std::int32_t z = 1; z <= 4; ++z)
            for (std::int16_t s = 1; s <= 4; ++s)
                fill(at(z, s, 7), {ir("A")});
        e->ClearKeyPads(excluded);
        for (std::int32_t z = 1; z <= 4; ++z) {
            if (z != excluded)
                EXPECT_EQ(e->ZoneCursor(z)->ActiveSource(), 4) << z;
        }
        auto e1 = std::move(e);
        e1.reset();
        reload();
        for (std::int32_t z = 1; z <= 4; ++z)
            for (std::int32_t s = 1; s <= 4; ++s) {
                EXPECT_EQ(tier1(z, s, 7), z == excluded ? QStringList{"A"} : QStringList()) << z << "/" << s;
                // On the page of source s, key s carries two defaults, power on and the choice of
                // that source: page 3, key 3 holds Select Source 3. Both survive the clear.
                EXPECT_EQ(tier1(z, s, s), (QStringList{"Pwr On" + zs(z), QStringLiteral("Select Source %1").arg(s) + zs(z)}));
                EXPECT_EQ(tier1(z, s, 16), QStringList{"Toggle Pwr" + zs(z)});
            }
        e = editor();
        // Removes the user commands that the excluded zone kept, so the next round starts from
        // defaults alone.
        e->ClearKeyPads(0);
    }
}

TEST_F(ClearTest, APirroKeypadOnThePirroScreen)
{
    e->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
    for (std::int16_t k = 1; k <= 55; ++k)
        fill(pirroAt(3, k), {ir("A")});
    // Filling left the cursor on key 55. It is moved to 12 so that the next check can tell a
    // restored selection from one left at the end of the walk.
    pirroAt(3, 12);
    e->ClearPirroKeypad(3);
    EXPECT_EQ(e->ZoneCursor(3)->ActivePirroKey(), 12);
    // Clearing a single key, unlike clearing the keypad, moves the selection to that key.
    e->ClearPirroKey(3, 41);
    EXPECT_EQ(e->ZoneCursor(3)->ActivePirroKey(), 41) << "left on the cleared key";
    e.reset();
    reload();
    // These keys take no commands on this screen, so the clear skips them. Each also has a default
    // of its own: its list must end in the added A, and what remains once A is taken off must be
    // the zone's defaults.
    const std::set<int> off = {4, 16, 17, 19, 21, 22, 23, 24, 26, 27, 28, 29, 33, 34, 36, 37, 38, 39};
    for (std::int32_t k = 1; k <= 55; ++k) {
        SCOPED_TRACE(k);
        QStringList left = pirro(3, k);
        if (off.count(k)) {
            ASSERT_FALSE(left.isEmpty());
            EXPECT_EQ(left.last(), QStringLiteral("A"));
            left.removeLast();
        }
        EXPECT_FALSE(left.contains(QStringLiteral("A")));
        for (const QString &n : left)
            EXPECT_TRUE(n.endsWith(zs(3))) << n.toStdString();
        EXPECT_TRUE(P().ZoneObj(3)->Pirro(k));
    }
    // Keys 6 to 9 choose sources 1 to 4, so key 7 stands for source 2.
    EXPECT_EQ(pirro(3, 7), (QStringList{"Pwr On" + zs(3), "Select Source 2" + zs(3)}));
}

TEST_F(ClearTest, PirroKeypadsOfTheZonesInUse)
{
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded);
        e = editor(expanded);
        e->SetActiveScreen(CLunetPrjInterface::kPirroScreen);
        for (std::int32_t z = 1; z <= e->ZoneCount(); ++z)
            fill(pirroAt(z, 2), {ir("A")});
        // Zones 5 to 8 hold a command whether or not they are in use.
        CLunetKeyPadInterFace z6;
        // With a system that is not expanded the editor covers zones 1 to 4 only, so zone 6 is
        // reached through a cursor of its own. Its command must survive the first round and be
        // cleared in the second, when the zone is in use.
        z6.SetActiveZone(6);
        z6.SetActivePirroKey(2);
        if (!expanded)
            fill(z6.PirroMacro(), {ir("A")});
        e->ClearAllZonesofPirro(0);
        e.reset();
        reload();
        for (std::int32_t z = 1; z <= 8; ++z)
            EXPECT_EQ(pirro(z, 2), z == 6 && !expanded ? QStringList{"A"} : QStringList()) << z;
    }
}

TEST_F(ClearTest, AKeyAndItsTwoTiers)
{
    fill(at(4, 3, 3), {ir("A")});
    fill(at(4, 3, 3, true), {ir("B", 9)});
    // The key is the one selected last by at(). Tier 1 keeps its two defaults, while tier 2 had
    // none and ends up empty.
    e->ClearGTL(e->ZoneCursor(4)->ActiveGTLObj());
    e->ClearGTL(nullptr);
    e.reset();
    reload();
    EXPECT_EQ(tier1(4, 3, 3), (QStringList{"Pwr On" + zs(4), "Select Source 3" + zs(4)}));
    EXPECT_TRUE(tier2(4, 3, 3).isEmpty());
}

} // namespace
} // namespace lunettest

namespace lunettest {
namespace {

TEST_F(ClearTest, ACommandThatCannotBeRemovedEndsTheClear)
{
    auto m = at(2, 3, 6);
    fill(m, {ir("A"), ir("B", 5)});
    // The file lost the macro's entries behind the model's back.
    ASSERT_EQ(remove(6, QStringLiteral("F46 = %1").arg(m->ID())), 2);
    e->ClearMacro(m);
    // ClearMacro stops at the failure and logs it. It does not drop commands from memory that it
    // could not remove from the file, so both are still listed.
    EXPECT_EQ(names(m), (QStringList{"A", "B"}));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetPrjInterface.ClearMacro")));
}

} // namespace
} // namespace lunettest
