// The project-wide objects and the one-shot memory-count timer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "StoreFixture.h"
#include "app/store/DefaultProjectData.h"
#include "app/store/GeneralAccess.h"
#include "app/store/MemCalcAccess.h"

using namespace storetest;

namespace {

// Shared record between a test and the two fakes below. The fakes hold a reference to it, so a
// test can read their calls and steer them after the store has taken ownership, and the counts
// outlive the objects that made them.
struct Probe {
    int queries = 0;
    int closes = 0;
    // Set by the test and handed out by ProbeLunet; while true, fTimerCallBack arms the timer
    // again instead of asking for the size.
    bool calculating = false;
    QElapsedTimer clock;
    // Milliseconds on the probe's clock, -1 until the first query.
    qint64 lastQueryAt = -1;
};

class ProbeGeneral : public IGeneral {
public:
    explicit ProbeGeneral(Probe &p) : p_(p) {}
    void QueryProjectSize() override
    {
        ++p_.queries;
        // Taken on the same clock as the arming times in the tests, so the two can be subtracted.
        p_.lastQueryAt = p_.clock.elapsed();
    }
    void CloseDB() override { ++p_.closes; }

private:
    Probe &p_;
};

class ProbeLunet : public ILunetMemCalc {
public:
    explicit ProbeLunet(Probe &p) : p_(p) {}
    bool CalculatingMem() override { return p_.calculating; }
    std::int32_t CountMemory() override { return 0; }

private:
    Probe &p_;
};

// Runs the event loop for the given time.
void pump(int ms)
{
    // The project's own timer fires only while an event loop runs, so waiting in a nested loop
    // lets it fire where a plain sleep would not. The single shot ends the loop.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class MProjectFileTest : public StoreTest {
protected:
    void SetUp() override
    {
        // The factories go in before the base SetUp, because the test bodies expect the probe
        // objects to be in place already. The second memory-count factory is left empty, which
        // yields the default CIdleSarvelMemCalc.
        MProjectFile::SetGeneralFactory([this] { return std::make_unique<ProbeGeneral>(probe); });
        MProjectFile::SetMemCalcFactories([this] { return std::make_unique<ProbeLunet>(probe); }, {});
        StoreTest::SetUp();
        probe.clock.start();
    }
    void TearDown() override
    {
        // The base class finishes first, while the factories are still set. They are then cleared
        // because they capture this fixture and sit in static state: left there, they would refer
        // to a destroyed fixture in the next test.
        StoreTest::TearDown();
        MProjectFile::SetGeneralFactory({});
        MProjectFile::SetMemCalcFactories({}, {});
    }

    Probe probe;
};

} // namespace

TEST_F(MProjectFileTest, ObjectsLiveFromInitializeToFree)
{
    EXPECT_NE(MProjectFile::Karst(), nullptr);
    EXPECT_NE(dynamic_cast<CDefaultProjectData *>(MProjectFile::ProjectDataObj()), nullptr);
    EXPECT_NE(dynamic_cast<ProbeGeneral *>(MProjectFile::GenObj()), nullptr);
    EXPECT_NE(dynamic_cast<ProbeLunet *>(MProjectFile::LunetMemCalcObj()), nullptr);
    EXPECT_NE(dynamic_cast<CIdleSarvelMemCalc *>(MProjectFile::SarvelMemCalcObj()), nullptr);

    // The store works through the engine object it was given.
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 48), 0);
    MDBase::CloseDB();
    EXPECT_EQ(probe.closes, 1); // the close forgets the last count

    // The timer is armed first, so that the later check shows FreeFileObjects stopping a running
    // timer and not one that was never set.
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    MProjectFile::FreeFileObjects();
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    EXPECT_EQ(MProjectFile::Karst(), nullptr);
    EXPECT_EQ(MProjectFile::ProjectDataObj(), nullptr);
    EXPECT_EQ(MProjectFile::GenObj(), nullptr);
    EXPECT_EQ(MProjectFile::LunetMemCalcObj(), nullptr);
    EXPECT_EQ(MProjectFile::SarvelMemCalcObj(), nullptr);
    // Without the engine the store fails instead of crashing.
    EXPECT_EQ(MDBase::CreateProject(path("b.pjd"), 48), 91);
    // Closing must also get through with no engine object present.
    MDBase::CloseDB();

    // The factories are still set, so the objects can be built again after a free, and the path
    // that failed above now works.
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
    ASSERT_EQ(MDBase::CreateProject(path("b.pjd"), 48), 0);
}

TEST_F(MProjectFileTest, ProjectDataFactoryIsUsedByTheNextInitialize)
{
    // An observer only: ownership goes to MProjectFile with the returned pointer, so this is good
    // while that object lives.
    CDefaultProjectData *made = nullptr;
    MProjectFile::SetProjectDataFactory([&] {
        auto p = std::make_unique<CDefaultProjectData>();
        // 41 marks this object. An empty list hands out its stored value on the first read, so
        // LastID() gives 41 here, while a list made by default would give 0.
        p->MacroList().SetLastID(41);
        made = p.get();
        return p;
    });
    // SetUp has already built a set of objects, so this second call has to replace the project
    // data.
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
    // Cleared at once because the lambda refers to a local variable of this test.
    MProjectFile::SetProjectDataFactory({});
    EXPECT_EQ(MProjectFile::ProjectDataObj(), made);
    EXPECT_EQ(MProjectFile::ProjectDataObj()->MacroList().LastID(), 41);
}

TEST_F(MProjectFileTest, TenArmingsWithinASecondGiveOneCountAfterTheLast)
{
    MDBase::SetCalculateProjectSize(true);
    qint64 lastArm = 0, widestGap = 0;
    for (int i = 0; i < 10; ++i) {
        // Taken before the arming, so the delay is measured from no later
        // than the timer's start.
        qint64 now = probe.clock.elapsed();
        // The first pass has no earlier arming to measure from.
        if (i > 0)
            widestGap = std::max(widestGap, now - lastArm);
        lastArm = now;
        MProjectFile::EnableTimer(true);
        EXPECT_TRUE(MProjectFile::TimerEnabled());
        // Nine pumps lie between the first and last arming, about 720 ms. Each one runs the event
        // loop, so a timer that the next arming failed to cancel gets its chance to fire.
        pump(80);
    }
    // After a stall close to the full delay the timer may rightly have fired between two armings,
    // and the counts below would prove nothing. Such a run is skipped, not failed.
    if (widestGap >= MProjectFile::kMemoryTimerDelay - 100)
        GTEST_SKIP() << "the machine stalled " << widestGap << " ms between two armings";
    EXPECT_EQ(probe.queries, 0);
    // Wait for the count, then long enough for a second one that must not come.
    for (int i = 0; i < 200 && probe.queries == 0; ++i)
        pump(50);
    ASSERT_EQ(probe.queries, 1);
    // A timer left over from an earlier arming would fire 80 ms or more too
    // soon; 1 ms allows for the millisecond rounding of the clocks.
    EXPECT_GE(probe.lastQueryAt - lastArm, MProjectFile::kMemoryTimerDelay - 1);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // Longer than one whole delay, so a timer that had armed itself again would show up as a
    // second query.
    pump(MProjectFile::kMemoryTimerDelay + 200);
    EXPECT_EQ(probe.queries, 1);
}

TEST_F(MProjectFileTest, ArmingWhileSizeCountIsOffStopsTheTimerAndSetsNone)
{
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    ASSERT_TRUE(MProjectFile::TimerEnabled());
    MDBase::SetCalculateProjectSize(false);
    // The setting is read at the moment of arming: with the count off, this call cancels the timer
    // started above and starts none.
    MProjectFile::EnableTimer(true);
    EXPECT_FALSE(MProjectFile::TimerEnabled());

    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    MProjectFile::EnableTimer(false);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // Waits past a full delay, because a cancelled timer that still fired would be seen only then.
    pump(MProjectFile::kMemoryTimerDelay + 200);
    EXPECT_EQ(probe.queries, 0);
}

TEST_F(MProjectFileTest, CallbackDuringAFourZoneCountOnlyRearms)
{
    MDBase::SetCalculateProjectSize(true);
    MProjectFile::EnableTimer(true);
    probe.calculating = true;
    // Called directly, so the test need not wait for the delay.
    MProjectFile::fTimerCallBack();
    EXPECT_EQ(probe.queries, 0);
    EXPECT_TRUE(MProjectFile::TimerEnabled());

    // Re-armed only while the size count is on.
    MDBase::SetCalculateProjectSize(false);
    // The count still reports itself busy, but arming with the setting off leaves no timer.
    MProjectFile::fTimerCallBack();
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    EXPECT_EQ(probe.queries, 0);

    probe.calculating = false;
    // The size setting is still off here, yet the query is made: the callback looks at the running
    // count, and the setting matters only for arming.
    MProjectFile::fTimerCallBack();
    EXPECT_EQ(probe.queries, 1);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
}

TEST(ProjectIdListTest, EmptyListHandsOutItsStoredValueAndRaisesIt)
{
    CProjectIdList list;
    // With no ID held, each read returns the stored value and then raises it by one: 0, then 1. A
    // read is therefore not free of side effects.
    EXPECT_EQ(list.LastID(), 0);
    EXPECT_EQ(list.LastID(), 1);
    list.SetLastID(5);
    EXPECT_EQ(list.LastID(), 5);
    EXPECT_EQ(list.LastID(), 6);

    list.Add(3); // lower than the stored value: it stays
    // Handing out 5 and 6 left 7 stored, and adding 3 did not lower it. Now that the list holds an
    // ID, reads no longer raise the value, so it is 7 twice.
    EXPECT_EQ(list.LastID(), 7);
    EXPECT_EQ(list.LastID(), 7);
    // An ID above the stored value becomes the stored value.
    list.Add(12);
    EXPECT_EQ(list.LastID(), 12);
    // Removing IDs does not lower the value. The list is empty again, so reads raise it once more:
    // 12, then 13.
    list.Remove(3);
    list.Remove(12);
    EXPECT_EQ(list.LastID(), 12);
    EXPECT_EQ(list.LastID(), 13);

    // Gives Clear an ID to drop; it also sets the stored value, 14 by now, back to 0.
    list.Add(2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LastID(), 0);

    // The top of the ID range is never passed.
    list.SetLastID(INT32_MAX);
    // Raising past this value would overflow, so an empty list keeps returning it.
    EXPECT_EQ(list.LastID(), INT32_MAX);
    EXPECT_EQ(list.LastID(), INT32_MAX);
}

TEST(ProjectIdListTest, DefaultProjectDataKeepsOneListPerKind)
{
    CDefaultProjectData data;
    IProjectData &p = data;
    IProjectIdList *lists[] = {&p.IconList(),  &p.CmdHeaderList(), &p.GTLList(),
                               &p.MacroList(), &p.PageList(),      &p.PirroList(),
                               &p.KeypadList(), &p.CommandList(),  &p.CommandInfoList()};
    // The lists get 10 to 18 in order. If two accessors returned the same list, the later and
    // higher ID would replace the earlier one, and the first of the two would read 11 or more
    // instead of 10.
    std::int32_t id = 10;
    for (IProjectIdList *l : lists)
        static_cast<CProjectIdList *>(l)->Add(id++);
    id = 10;
    for (IProjectIdList *l : lists)
        EXPECT_EQ(l->LastID(), id++);
    // An untouched empty list reads 0, so this shows that the IDs and the stored values are both
    // gone.
    data.Clear();
    for (IProjectIdList *l : lists)
        EXPECT_EQ(l->LastID(), 0);
}
