#include "tests/app/compiler/SarvelFixture.h"

#include <QTimer>

#include "app/compiler/CSarvelMemCalc.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"
#include "app/store/MProjectFile.h"

namespace {

using namespace sarveltest;

// The store's eight-zone calculator over a project built through the model.
// Commands are placed from the same few records, so a repeated record finds
// its command and header rows and the increments below are those of the key
// tables and macros alone.
class SarvelMemCalc : public ModelTest {
protected:
    void SetUp() override
    {
        orvo::compiler::InstallMemCalcs();
        ModelTest::SetUp();
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        MProjectFile::SetMemCalcFactories({}, {});
    }

    std::int32_t count()
    {
        MDBase::SetCalculateProjectSize(true);
        MProjectFile::EnableTimer(false);
        return MProjectFile::SarvelMemCalcObj()->CountMemory();
    }
    std::shared_ptr<kvGTL> key(std::int32_t zone, std::int32_t page, std::int32_t k, std::int32_t keypad = 1)
    {
        auto z = P().ZoneObj(zone) ? P().ZoneObj(zone) : P().CreateZone(zone);
        auto kp = z->Keypad(keypad) ? z->Keypad(keypad) : z->CreateKeypad(keypad);
        auto pg = kp->Page(page) ? kp->Page(page) : kp->CreatePage(page);
        return pg->GTL(k) ? pg->GTL(k) : pg->CreateGTL(k);
    }
    std::shared_ptr<kvMacro> tier(const std::shared_ptr<kvGTL> &g, int t)
    {
        if (auto m = t == 1 ? g->Tier1Macro() : g->Tier2Macro())
            return m;
        return t == 1 ? g->CreateTier1Macro() : g->CreateTier2Macro();
    }
    static OrvoCommandData delay(std::uint8_t seconds) { return commandData(3, {seconds}); }
    void place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d)
    {
        auto c = std::make_shared<KvCommand>();
        ASSERT_TRUE(c->CreateSarvelCommand(d));
        m->AddCommand(c, 0);
    }
    void place(const std::shared_ptr<kvMacro> &m, std::initializer_list<std::uint8_t> delays)
    {
        for (auto s : delays)
            place(m, delay(s));
    }
    // Delays 1, 2 and 3 in one macro of zone 16, so their rows exist.
    std::int32_t withRows()
    {
        place(tier(key(16, 8, 20), 1), {1, 2, 3});
        return count();
    }
};

TEST_F(SarvelMemCalc, EmptyProject)
{
    EXPECT_EQ(count(), 47);
    EXPECT_EQ(count(), 47);
}

TEST_F(SarvelMemCalc, KeyTablesOfAZone)
{
    const auto shared = tier(key(16, 8, 20), 1);
    place(shared, {1});
    const std::int32_t base = count();
    // One keypad position, page 1, one key: 2 + 13 + (1 + 3) + (2 + 4).
    key(1, 1, 1)->SetTier1Macro(shared);
    const std::int32_t one = count();
    EXPECT_EQ(one - base, 25);
    // Two keypad positions, one with commands: the keypad part is 4.
    P().CreateZone(2)->CreateKeypad(1);
    key(2, 1, 1, 2)->SetTier1Macro(shared);
    const std::int32_t two = count();
    EXPECT_EQ(two - one, 25 - 13 + 4);
    // A second key on the same page adds its 4; a key without commands nothing.
    key(1, 1, 5)->SetTier1Macro(shared);
    key(1, 1, 6);
    EXPECT_EQ(count() - two, 4);
}

TEST_F(SarvelMemCalc, PirroKeys)
{
    const auto shared = tier(key(16, 8, 20), 1);
    place(shared, {1});
    const std::int32_t base = count();
    auto z = P().CreateZone(3);
    for (int n = 1; n <= 2; ++n)
        z->CreatePirro(n)->SetMacro(shared);
    z->CreatePirro(3); // no commands
    EXPECT_EQ(count() - base, 2 + 1 + 6);
}

TEST_F(SarvelMemCalc, PowerManagementPages)
{
    const std::int32_t base = withRows();
    // Tier-1 macros of 3 commands in all, no tier 2: 2 and 4 * 3 + 1. The
    // sense macros themselves are not counted again by the macro step.
    place(tier(key(255, 3, 1), 1), {1});
    place(tier(key(255, 4, 3), 1), {2, 3});
    const std::int32_t tier1 = count();
    EXPECT_EQ(tier1 - base, 2 + 13);
    // Two tier-2 commands as well: 4 (not 6) and 13 + 9.
    place(tier(key(255, 3, 2), 2), {1, 2});
    EXPECT_EQ(count() - base, 4 + 13 + 9);
}

TEST_F(SarvelMemCalc, MissingSenseKeyAddsNothingAndTheRestCounts)
{
    const std::int32_t base = withRows();
    // Keys 1 and 3 of page 3, no key 2: both are counted.
    place(tier(key(255, 3, 1), 1), {1});
    place(tier(key(255, 3, 3), 1), {2});
    EXPECT_EQ(count() - base, 2 + 4 * 2 + 1);
}

TEST_F(SarvelMemCalc, TriggerPagesChangeNothing)
{
    const std::int32_t base = withRows();
    place(tier(key(255, 1, 1), 1), {1});
    place(tier(key(255, 2, 4), 2), {2, 3});
    EXPECT_EQ(count(), base);
}

TEST_F(SarvelMemCalc, EqualMacrosCountOnce)
{
    const std::int32_t base = withRows();
    place(tier(key(1, 1, 1), 1), {1, 2});
    const std::int32_t first = count();
    EXPECT_EQ(first - base, 25 + 9);
    // The same commands in the same order: the key alone.
    place(tier(key(1, 1, 2), 1), {1, 2});
    const std::int32_t same = count();
    EXPECT_EQ(same - first, 4);
    // In another order: a macro of its own.
    place(tier(key(1, 1, 3), 1), {2, 1});
    EXPECT_EQ(count() - same, 4 + 9);
}

// A macro with an empty position is counted as the one without it.
TEST_F(SarvelMemCalc, EmptyPositionsCountNothing)
{
    const std::int32_t base = withRows();
    place(tier(key(1, 1, 1), 1), {1, 2});
    const std::int32_t first = count();
    const auto gap = tier(key(1, 1, 2), 1);
    place(gap, {1});
    ASSERT_TRUE(gap->f_AddEntry(P().ZoneObj(1)->Keypad(1)->Page(1)->GTL(1)->Tier1Macro()->Command(2), 3));
    ASSERT_FALSE(gap->Command(2));
    EXPECT_EQ(count() - first, 4);
    EXPECT_EQ(first - base, 25 + 9);
}

TEST_F(SarvelMemCalc, CommandRowsToggleEntriesAndHeaders)
{
    const std::int32_t base = count();
    const auto m = tier(key(1, 1, 1), 1);
    place(m, commandData(1, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}));
    const auto row = m->Command(1)->CmdObj();
    ASSERT_GT(row->ToggleCmdLen(), 0);
    ASSERT_EQ(m->Command(1)->CmdHeaderObj()->TypeParam(), 0) << "a header without routing is not counted";
    // Its row and toggle row with their length bytes, one macro of two
    // entries, and the key tables.
    const std::int32_t toggled = count();
    EXPECT_EQ(toggled - base, (row->CmdLen() + 1) + (row->ToggleCmdLen() + 1) + (4 * 2 + 1) + 25);

    // An amplifier command is routed: its header counts 4, with two
    // conditions 4 + 2 + 1.
    place(m, commandData(6, {1}));
    const auto amp = m->Command(2);
    const auto header = amp->CmdHeaderObj();
    ASSERT_NE(header->TypeParam(), 0);
    const std::int32_t routed = count();
    EXPECT_EQ(routed - toggled, 4 + (amp->CmdObj()->CmdLen() + 1) + 4);
    header->SetCondition(1, 5);
    header->SetCondition(2, 6);
    EXPECT_EQ(count() - routed, 3);

    // A row nobody uses any more counts nothing; its header still does.
    m->RemoveCommand(2);
    EXPECT_EQ(count(), toggled + 7);
}

TEST_F(SarvelMemCalc, RS232InputsWithCommands)
{
    const std::int32_t base = withRows();
    auto in = P().RS232List().CreateRS232(5);
    in->CreateMacro();
    EXPECT_EQ(count(), base);
    place(in->Macro(), {1, 2, 3});
    // Its 3 bytes, and its macro equals the one in zone 16.
    EXPECT_EQ(count() - base, 3);
}

TEST_F(SarvelMemCalc, TheEstimateLeavesTheModelsListsAlone)
{
    place(tier(key(255, 3, 1), 1), {1});
    place(tier(key(1, 1, 1), 1), {2});
    const auto macros = P().MacroList().Ids(), keys = P().GTLList().Ids(), pages = P().PageList().Ids(),
               keypads = P().KeypadList().Ids();
    count();
    EXPECT_EQ(P().MacroList().Ids(), macros);
    EXPECT_EQ(P().GTLList().Ids(), keys);
    EXPECT_EQ(P().PageList().Ids(), pages);
    EXPECT_EQ(P().KeypadList().Ids(), keypads);
}

TEST_F(SarvelMemCalc, StopsAndAnswersZero)
{
    place(tier(key(1, 1, 1), 1), {1});
    auto *calc = MProjectFile::SarvelMemCalcObj();
    MDBase::SetCalculateProjectSize(false);
    MProjectFile::EnableTimer(false);
    EXPECT_EQ(calc->CountMemory(), 0);
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    EXPECT_EQ(calc->CountMemory(), 0);
    // An edit while the estimate waits in the message pump.
    MProjectFile::EnableTimer(false);
    QTimer::singleShot(0, [&] { place(tier(key(1, 1, 2), 1), {9}); });
    EXPECT_EQ(calc->CountMemory(), 0);
    EXPECT_GT(count(), 47);
    MDBase::CloseDB();
    EXPECT_EQ(count(), 0);
}

} // namespace
