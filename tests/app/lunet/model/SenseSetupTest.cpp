// The sense set-up: the grid of sense cells on the sense zone, the first
// active cell, the move of a sense's power macros between the video and
// the current sense, and the routing stamped into a placed command.
#include "tests/app/lunet/model/LunetFixture.h"

#include "app/lunet/model/CSenseSetup.h"
#include "app/model/kvCmdBlock.h"

namespace lunettest {
namespace {

using orvo::lunet::CSenseSetup;

// Exercises the sense grid kept on zone 255, where the page is the position (1 to 4) and the key
// is the sense number. Each cell's tier 1 macro is for power on and its tier 2 macro for power
// off. Init builds missing cells and picks the first active one; after that, setting the sense and
// then the position selects a cell, and choosing position 3 or 4 can move macros between those
// two. The tests seed cells through the project model and read results from CSenseSetup, the model
// or the reopened file.
class SenseSetupTest : public LunetTest {
protected:
    // Gives exactly the listed cells (position, sense) one command.
    void setCells(const std::set<std::pair<int, int>> &cells)
    {
        for (std::int32_t p = 1; p <= 4; ++p)
            for (std::int32_t s = 1; s <= 4; ++s) {
                // Every cell is emptied before the listed ones are filled, so one case leaves
                // nothing for the next. The cells must already exist, since key() is used without
                // a null check.
                auto m = key(255, p, s)->CreateTier1Macro();
                while (m->CommandCount() > 0)
                    m->RemoveCommand(1);
                if (cells.count({p, s}))
                    m->AddCommand(ir("Projector"), 0);
            }
    }
};

TEST_F(SenseSetupTest, InitBuildsTheGridOnTheSenseZone)
{
    // A project without its sense zone.
    ASSERT_EQ(remove(15, QStringLiteral("F82 = 255")), 1);
    ASSERT_EQ(remove(16, QStringLiteral("F83 = 255")), 1);
    reload();
    ASSERT_FALSE(P().ZoneObj(255));
    // The order matters. The four-sense pass runs first and must leave keys 5 to 8 absent; the
    // second pass then widens the same grid to eight. Reversed, the smaller model would find the
    // extra keys already there.
    for (std::int32_t model : {kLunet, 96}) {
        SCOPED_TRACE(model);
        CSenseSetup sense;
        sense.Init(model);
        const std::int32_t count = model == kLunet ? 4 : 8;
        EXPECT_EQ(sense.SenseCount(), count);
        EXPECT_EQ(sense.ActiveSenseNumber(), 1);
        EXPECT_EQ(sense.ActivePagePos(), 3);
        reload();
        ASSERT_TRUE(P().ZoneObj(255));
        for (std::int32_t p = 1; p <= 4; ++p)
            for (std::int32_t s = 1; s <= 8; ++s) {
                auto g = key(255, p, s);
                EXPECT_EQ(static_cast<bool>(g), s <= count) << p << "/" << s;
                if (g) {
                    EXPECT_TRUE(g->Tier1Macro() && g->Tier2Macro());
                    EXPECT_EQ(g->CommandCount(), 0);
                }
            }
        EXPECT_FALSE(key(255, 5, 1));
    }
    CSenseSetup other;
    // A model number that is neither of the two gives an empty set-up and a log entry, not an
    // exception.
    other.Init(7);
    EXPECT_EQ(other.SenseCount(), 0);
    EXPECT_FALSE(other.PwrOnMacro());
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSenseSetup.Init")));
}

TEST_F(SenseSetupTest, TheFirstActiveCellFollowsTheTriggerCells)
{
    // The expected cells follow one pattern: the first sense whose positions 1 and 2 are not both
    // filled, at position 4 if its position 1 is filled and otherwise at 3. In the second case
    // sense 1 is full and sense 2 has position 1, giving 2 and 4. With all senses full the result
    // is 1 and 1. Commands at positions 3 and 4 do not count, as the last case shows.
    struct Case {
        std::set<std::pair<int, int>> cells;
        std::int32_t sense, position;
    } cases[] = {
        {{}, 1, 3},
        {{{1, 1}, {2, 1}, {1, 2}}, 2, 4},
        {{{2, 1}}, 1, 3},
        {{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {1, 3}, {2, 3}, {1, 4}, {2, 4}}, 1, 1},
        {{{1, 1}, {2, 1}, {3, 2}, {4, 2}}, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cells.size());
        setCells(c.cells);
        CSenseSetup sense;
        sense.Init(kLunet);
        EXPECT_EQ(sense.ActiveSenseNumber(), c.sense);
        EXPECT_EQ(sense.ActivePagePos(), c.position);
        for (std::int32_t p = 1; p <= 4; ++p)
            for (std::int32_t s = 1; s <= 4; ++s)
                EXPECT_EQ(sense.DoesGTLHasCommands(p, s), c.cells.count({p, s}) > 0) << p << "/" << s;
    }
}

TEST_F(SenseSetupTest, PowerMacrosMoveBetweenTheTwoSenseKinds)
{
    // The macros start at position 4, so the first pass of the loop below has to move them to 3
    // and the second has to bring them back.
    auto on = key(255, 4, 2)->CreateTier1Macro();
    auto off = key(255, 4, 2)->CreateTier2Macro();
    fill(on, {ir("Projector on"), ir("Screen down", 5)});
    fill(off, {ir("Projector off", 6)});
    auto sense = std::make_unique<CSenseSetup>();
    sense->Init(kLunet);
    sense->SetActiveSenseNumber(2);
    sense->SetActivePagePos(1);
    sense->SetActivePagePos(2);
    EXPECT_TRUE(sense->DoesGTLHasCommands(4, 2)) << "trigger positions move nothing";
    sense->SetActiveSenseNumber(3);
    sense->SetActivePagePos(3);
    EXPECT_TRUE(sense->DoesGTLHasCommands(4, 2)) << "another sense";
    // Power-management condition of sense 2: video 0x09, current 0x19, off +0x40.
    for (auto [position, onCondition] : {std::pair(3, 0x09), {4, 0x19}}) {
        SCOPED_TRACE(position);
        sense->SetActiveSenseNumber(2);
        sense->SetActivePagePos(position);
        EXPECT_EQ(sense->ActivePagePos(), position);
        EXPECT_TRUE(sense->DoesGTLHasCommands(position, 2));
        // 7 - position names the other cell of the pair: 4 for 3, and 3 for 4.
        EXPECT_FALSE(sense->DoesGTLHasCommands(7 - position, 2));
        reload();
        EXPECT_EQ(tier1(255, position, 2), (QStringList{"Projector on", "Screen down"}));
        EXPECT_EQ(tier2(255, position, 2), QStringList{"Projector off"});
        EXPECT_FALSE(key(255, 7 - position, 2)->Tier1Macro()) << "the old cell has no macros";
        for (std::int32_t tier : {1, 2}) {
            auto g = key(255, position, 2);
            auto m = tier == 1 ? g->Tier1Macro() : g->Tier2Macro();
            for (std::int16_t i = 1; i <= m->CommandCount(); ++i) {
                auto h = m->Command(i)->CmdHeaderObj();
                ASSERT_TRUE(h);
                // The condition must be rewritten on each move. At position 3 the on commands
                // carry 0x09 and the off commands 0x49; at position 4 they carry 0x19 and 0x59.
                EXPECT_EQ(h->Condition(1), onCondition + (tier == 2 ? 0x40 : 0)) << tier << "/" << i;
                EXPECT_EQ(h->DestSource(), 1);
            }
        }
        // The model was read again: a new set-up over it.
        sense = std::make_unique<CSenseSetup>();
        sense->Init(kLunet);
    }
}

TEST_F(SenseSetupTest, TheActiveCellsRoutingIsStamped)
{
    CSenseSetup sense;
    sense.Init(kLunet);
    // Positions 1 and 2 give kind 1 for tier 1 and 2 for tier 2; positions 3 and 4 give 3 and 4.
    // The current flag is 1 at the even positions and 0 at the odd ones. Positions 0 and 5 leave
    // both fields alone but still stamp the sense number.
    struct Case {
        std::int32_t sense, position;
        bool tier2;
        std::int32_t kind, current;
    } cases[] = {
        {3, 2, true, 2, 1}, {3, 2, false, 1, 1}, {1, 1, true, 2, 0}, {4, 4, false, 3, 1},
        {4, 3, true, 4, 0}, {2, 0, false, 7, 9}, {2, 5, true, 7, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3").arg(c.sense).arg(c.position).arg(c.tier2).toStdString());
        sense.SetActiveSenseNumber(c.sense);
        sense.SetActivePagePos(c.position);
        OrvoCommandData d;
        // Values that no valid cell produces, so a field left untouched can be told from one that
        // was set.
        d.Routing.RoutingKind = 7;
        d.Routing.CurrentSense = 9;
        d.Routing.OutputZone = 6;
        sense.ModifyCmdData(d, c.tier2);
        EXPECT_EQ(d.Routing.OutputSource, c.sense);
        EXPECT_EQ(d.Routing.SenseNumber, c.sense);
        EXPECT_EQ(d.Routing.RoutingKind, c.kind);
        EXPECT_EQ(d.Routing.CurrentSense, c.current);
        EXPECT_EQ(d.Routing.OutputZone, 6);
    }
}

TEST_F(SenseSetupTest, CellsOutsideTheGridAreRefused)
{
    CSenseSetup sense;
    sense.Init(kLunet);
    sense.SetActivePagePos(1);
    sense.SetActiveSenseNumber(3);
    EXPECT_EQ(sense.PwrOnMacro(), key(255, 1, 3)->Tier1Macro());
    EXPECT_EQ(sense.PwrOffMacro(), key(255, 1, 3)->Tier2Macro());
    // Just below and just above the four senses. The getters answer null or false, yet a position
    // can still be chosen while the sense is out of range.
    for (std::int32_t s : {0, 5}) {
        sense.SetActiveSenseNumber(s);
        EXPECT_FALSE(sense.PwrOnMacro());
        EXPECT_FALSE(sense.PwrOffMacro());
        EXPECT_FALSE(sense.DoesGTLHasCommands(1, s));
        sense.SetActivePagePos(4);
        EXPECT_EQ(sense.ActivePagePos(), 4);
    }
    EXPECT_FALSE(sense.DoesGTLHasCommands(5, 1));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CSenseSetup.PwrOnMacro")));
    // Every key of a page counts, and no page is made beyond the fourth.
    EXPECT_FALSE(sense.DoesPageHaveCommands(2));
    // Key 6 lies beyond the four senses of this grid, so a check limited to the grid's own cells
    // would miss it.
    fill(P().ZoneObj(255)->Keypad(1)->Page(2)->CreateGTL(6)->CreateTier1Macro(), {ir("Lights")});
    EXPECT_TRUE(sense.DoesPageHaveCommands(2));
    EXPECT_FALSE(sense.DoesPageHaveCommands(1));
    EXPECT_FALSE(sense.DoesPageHaveCommands(5));
    EXPECT_FALSE(P().ZoneObj(255)->Keypad(1)->Page(5));
}

} // namespace
} // namespace lunettest
