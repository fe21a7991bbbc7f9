#include "CompilerFixture.h"

#include <QTimer>

#include "app/model/kvPirro.h"

namespace compilertest {
namespace {

class MemCalcTest : public CompilerTest {
protected:
    std::int32_t compiled()
    {
        kvDownLoad dl;
        return dl.PrepareMacroEngine(true);
    }
};

TEST_F(MemCalcTest, EmptyProject)
{
    EXPECT_EQ(count(), 816);
    EXPECT_FALSE(MProjectFile::LunetMemCalcObj()->CalculatingMem());
}

TEST_F(MemCalcTest, IncrementsOfMacrosCommandsKeysAndPirros)
{
    const std::int32_t empty = count();
    // One key, one macro of three commands (one shared command row).
    auto m = tier(key(1, 1, 1), 1);
    place(m, delayRecord(1));
    place(m, delayRecord(2));
    place(m, delayRecord(1));
    // macro 1 + 3 * 4, two command rows of 3 bytes, one GTL key
    const std::int32_t one = count();
    EXPECT_EQ(one - empty, 13 + 6 + 4);
    // The same macro under a second key adds the key only.
    auto g2 = key(2, 1, 1);
    g2->SetTier1Macro(m);
    EXPECT_EQ(count() - one, 4);

    // A Pirro zone with commands on 3 key positions: 10 + 2, plus macros.
    const std::int32_t before = count();
    auto z = zone(3);
    for (int n = 1; n <= 3; ++n) {
        auto e = z->CreatePirro(n);
        ASSERT_TRUE(e);
        e->SetMacro(m);
    }
    EXPECT_EQ(count() - before, 10 + 2);
}

TEST_F(MemCalcTest, SensePagesOneAndTwoOnly)
{
    const std::int32_t empty = count();
    auto kp = zone(255)->CreateKeypad(1);
    ASSERT_TRUE(kp);
    auto m = tier(kp->CreatePage(3)->CreateGTL(1), 1);
    place(m, delayRecord(1));
    // Page 3 adds its macro, command and key, no page.
    const std::int32_t page3 = count();
    EXPECT_EQ(page3 - empty, 5 + 3 + 4);
    kp->CreatePage(1)->AddGTL(kp->Page(3)->GTL(1), 1);
    kp->CreatePage(2)->AddGTL(kp->Page(3)->GTL(1), 1);
    EXPECT_EQ(count() - page3, 96);
}

TEST_F(MemCalcTest, ToggledIrGrowsCountAsTheTables)
{
    auto m = tier(key(1, 1, 1), 1);
    place(m, irRecord({1, 2, 3}));
    const std::int32_t count0 = count(), size0 = compiled();
    ASSERT_GT(size0, 0);
    place(m, irRecord({4, 5, 6, 7}, {8, 9}));
    place(m, irRecord({4, 5, 6, 8}, {8, 9, 10}));
    const std::int32_t count1 = count(), size1 = compiled();
    EXPECT_EQ(count1 - count0, size1 - size0);
    EXPECT_GT(count1 - count0, 4 * 4);
}

TEST_F(MemCalcTest, CountStopsAndAnswersZero)
{
    place(tier(key(1, 1, 1), 1), delayRecord(1));
    auto *calc = MProjectFile::LunetMemCalcObj();
    // Calculation switched off.
    MDBase::SetCalculateProjectSize(false);
    MProjectFile::EnableTimer(false);
    EXPECT_EQ(calc->CountMemory(), 0);
    // The timer re-armed by an edit.
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    EXPECT_EQ(calc->CountMemory(), 0);
    EXPECT_FALSE(calc->CalculatingMem());
    // An edit that arrives while the count waits in the message pump.
    MProjectFile::EnableTimer(false);
    bool sawCalculating = false;
    QTimer::singleShot(0, [&] {
        sawCalculating = calc->CalculatingMem();
        place(tier(key(1, 1, 2), 1), delayRecord(9));
    });
    EXPECT_EQ(calc->CountMemory(), 0);
    EXPECT_TRUE(sawCalculating);
    EXPECT_FALSE(calc->CalculatingMem());
    // And the next count runs through.
    EXPECT_GT(count(), 816);
}

TEST_F(MemCalcTest, NoProjectOpen)
{
    MDBase::CloseDB();
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(false);
    EXPECT_EQ(MProjectFile::LunetMemCalcObj()->CountMemory(), 0);
}

} // namespace
} // namespace compilertest
