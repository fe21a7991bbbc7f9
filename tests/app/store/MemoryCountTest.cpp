// Compiled on its own: its pump is also another store test's.
// When the memory use is counted and reported, and the guarded message pump
// that long counts call.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "ProjectFileFixture.h"
#include "app/store/MDoEvents.h"

using namespace storetest;

namespace {

// Project file timers fire only while an event loop runs, so a test waits here instead of
// sleeping. The quit timer belongs to loop and cannot outlive it.
void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class MemoryCountTest : public ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        if (HasFatalFailure())
            return;
        // The counter holds this fixture's address. The base TearDown destroys pf first and then
        // clears the counter, so it does not outlast the fixture. countedAt is taken before
        // duringCount runs, so the hook cannot delay the recorded time.
        CGeneral::SetMemoryCounter([this] {
            ++counts;
            countedAt = clock.elapsed();
            if (duringCount)
                duringCount();
            return size;
        });
        pf->CreateNewProject(file, 48);
        clock.start();
    }

    std::int32_t size = 1000;
    int counts = 0;
    qint64 countedAt = -1;
    std::function<void()> duringCount;
    QElapsedTimer clock;
};

namespace {
// The sizes the project file reported.
struct Reported {
    explicit Reported(kvProjectFile *pf)
    {
        QObject::connect(pf, &kvProjectFile::ProjectSizeChanged, [this](std::int32_t s) { sizes.push_back(s); });
    }
    int count() const { return static_cast<int>(sizes.size()); }
    std::vector<std::int32_t> sizes;
};
} // namespace

TEST_F(MemoryCountTest, TenChangesWithinASecondGiveOneCountAfterTheLast)
{
    Reported reported(pf.get());
    pf->SetCalculateProjectSize(true);
    qint64 lastChange = 0;
    for (int i = 0; i < 10; ++i) {
        MProjectFile::EnableTimer(true); // as a reference-count change does
        lastChange = clock.elapsed();
        // Ten rounds of 90 ms keep the burst near 900 ms. No count may fall within it, because
        // each change arms the timer anew.
        pump(90);
    }
    EXPECT_EQ(counts, 0);
    pump(1800);
    EXPECT_EQ(counts, 1);
    // Measured from the last change: a delay that ran from the first one would end about 800 ms
    // too early and fail here.
    EXPECT_GE(countedAt - lastChange, MProjectFile::kMemoryTimerDelay);
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.sizes[0], 1000);
}

TEST_F(MemoryCountTest, EqualOrZeroCountsAreNotReportedAndNoneAfterClose)
{
    Reported reported(pf.get());
    MDBase::SetCalculateProjectSize(true);
    // The first query reports 1000. The second finds the same size and stays silent.
    G().QueryProjectSize();
    G().QueryProjectSize();
    EXPECT_EQ(reported.count(), 1);
    size = 0;
    G().QueryProjectSize();
    EXPECT_EQ(reported.count(), 1);
    size = 1200;
    G().QueryProjectSize();
    EXPECT_EQ(reported.count(), 2);

    pf->CloseDB();
    // Cleared after the close, so that only a count asked of the closed project could show.
    counts = 0;
    G().QueryProjectSize();
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(reported.count(), 2);

    // After a reopen the same count is news again.
    pf->OpenProject(file);
    MDBase::SetCalculateProjectSize(true);
    G().QueryProjectSize();
    ASSERT_EQ(reported.count(), 3);
    EXPECT_EQ(reported.sizes[2], 1200);
}

TEST_F(MemoryCountTest, ACountWhoseProjectChangedIsNotReported)
{
    Reported reported(pf.get());
    MDBase::SetCalculateProjectSize(true);
    struct Case {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"size count switched off", [] { MDBase::SetCalculateProjectSize(false); }},
        {"an edit armed a new count", [] { MProjectFile::EnableTimer(true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, since the first case leaves the size count switched off.
        MDBase::SetCalculateProjectSize(true);
        duringCount = c.change;
        // Sizes 1010 and 1020 differ from each other and from the start, so a missing report
        // cannot be put down to an equal count.
        size += 10;
        G().QueryProjectSize();
        EXPECT_EQ(reported.count(), 0);
        MProjectFile::EnableTimer(false);
    }
}

TEST_F(MemoryCountTest, PumpHandlesPendingEventsAndRefusesANestedPump)
{
    MDBase::SetCalculateProjectSize(true);
    int handled = 0;
    bool nested = false;
    QTimer::singleShot(0, [&] {
        ++handled;
        // This runs inside the outer YieldToOS call, so it is the nested one. It gets true, the
        // same answer that tells a count to stop.
        nested = MDoEvents::YieldToOS();
    });
    EXPECT_FALSE(MDoEvents::YieldToOS());
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(nested);
    EXPECT_TRUE(log().contains(QStringLiteral("YieldToOs Reentrance")));
    EXPECT_TRUE(log().contains(QStringLiteral("Module: mdoevents")));

    // The answer once the count must stop.
    MDBase::SetCalculateProjectSize(false);
    EXPECT_TRUE(MDoEvents::YieldToOS());
    MDBase::SetCalculateProjectSize(true);
    pf->CloseDB();
    EXPECT_TRUE(MDoEvents::YieldToOS());
}
