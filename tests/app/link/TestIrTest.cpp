// Command test sessions against the simulated unit: opening by the first
// test or ping, the records byte for byte, the end by count, and every
// failing step ending the session with its three end bytes.
#include "LinkFixture.h"

#include "app/link/CTestIR.h"

namespace {

class TestSession : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        t = std::make_unique<CTestIR>();
        t->SetMsCommObj(&comm);
    }
    void TearDown() override
    {
        t.reset();
        LinkTest::TearDown();
    }
    static Bytes test(std::uint8_t type, const Bytes &record) { return cat({{0x91, type}, sentBlock(record), {0xFF}}); }
    std::unique_ptr<CTestIR> t;
    const Bytes r1 = pattern(12, 1), r2 = pattern(140, 2);
};

TEST_F(TestSession, TwoTestsEndTheSessionByCountAndAThirdOpensANewOne)
{
    t->SetCommandCount(2);
    ASSERT_TRUE(t->TestIR(8, r1));
    EXPECT_TRUE(comm.PortOpen());
    ASSERT_TRUE(t->TestIR(10, r2));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(t->CommandCount(), 0);
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x27}, test(8, r1), test(10, r2), {0xFF, 0xFF, 0xFF}}));
    ASSERT_EQ(unit->Tests().size(), 2u);
    EXPECT_EQ(unit->Tests()[0].type, 8);
    EXPECT_EQ(unit->Tests()[0].record, r1);
    EXPECT_EQ(unit->Tests()[1].record, r2);

    // No count ends the next session: it stays open until the object goes,
    // which closes the port without end bytes.
    ASSERT_TRUE(t->TestIR(7, r1));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_TRUE(t->SessionOpen());
    ASSERT_TRUE(t->TestIR(7, r1));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(unit->Sessions(), 2);
    const std::size_t before = unit->FromPc().size();
    t.reset();
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(unit->FromPc().size(), before);
}

TEST_F(TestSession, APingOpensTheSessionAndTheCountStartsThere)
{
    t->SetCommandCount(1);
    t->Ping();
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(unit->Pings(), 1);
    ASSERT_TRUE(t->TestIR(11, r1));
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x27, 0x92}, test(11, r1), {0xFF, 0xFF, 0xFF}}));
}

TEST_F(TestSession, AnyEndByteConfirmsATest)
{
    SimUnit::Faults f;
    f.endOfTest = 0x00;
    unit->SetFaults(f);
    EXPECT_TRUE(t->TestIR(12, {3}));
}

// Every failing step ends the session: three end bytes where the session
// was open, the port closed, false.
TEST_F(TestSession, FailingSteps)
{
    struct Case {
        const char *name;
        std::int32_t type;
        Bytes record;
        SimUnit::Faults faults;
        Bytes ending;
    };
    std::vector<Case> cases;
    cases.push_back({"type byte not echoed", 8, r1, {}, {0x91, 0x08, 0xFF, 0xFF, 0xFF}});
    cases.back().faults.ignoreInTest = 8;
    cases.push_back({"record byte not echoed", 8, r1, {}, {0x27, 0x91, 0xFF, 0xFF, 0xFF}});
    cases.back().faults.ignoreInTest = 0x91;
    cases.push_back({"no end byte", 8, r1, {}, cat({sentBlock(r1), {0xFF, 0xFF, 0xFF, 0xFF}})});
    cases.back().faults.noEndOfTest = 1;
    cases.push_back({"empty record", 8, {}, {}, {0x91, 0x08, 0xFF, 0xFF, 0xFF}});
    cases.push_back({"a chunk refused", 8, r1, {}, {0xFF, 0xFF, 0xFF}});
    cases.back().faults.memoryErrorChunk = 1;
    cases.push_back({"session not echoed", 8, r1, {}, {0xA5, 0x27, 0xFF, 0xFF, 0xFF}});
    cases.back().faults.ignoreCommand = 0x27;
    cases.push_back({"type beyond a byte", 256, r1, {}, {0xA5, 0x27, 0xFF, 0xFF, 0xFF}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetFaults(c.faults);
        const std::size_t before = unit->FromPc().size();
        CTestIR one;
        one.SetMsCommObj(&comm);
        useWait(waitFor(c.faults), &one.LinkObj());
        EXPECT_FALSE(one.TestIR(c.type, c.record));
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(one.SessionOpen());
        unit->WaitIdle(3000);
        const Bytes pc = unit->FromPc();
        ASSERT_GE(pc.size() - before, c.ending.size());
        EXPECT_EQ(Bytes(pc.end() - static_cast<std::ptrdiff_t>(c.ending.size()), pc.end()), c.ending);
    }
    // Only the test whose end byte was left out reached the unit whole.
    EXPECT_EQ(unit->Tests().size(), 1u);
}

TEST_F(TestSession, NothingIsSentWithoutAPortOrAControl)
{
    ProgramSettings::Instance().SerialPort = 2;
    EXPECT_FALSE(t->TestIR(8, r1));
    t->Ping();
    ProgramSettings::Instance().SerialPort = 1;
    CTestIR unbound;
    EXPECT_FALSE(unbound.TestIR(8, r1));
    unbound.Ping();
    EXPECT_TRUE(unit->FromPc().empty());
}

} // namespace
