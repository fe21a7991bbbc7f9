// The boot path against a simulated unit started in its boot mode: the port
// at 1200 baud with the control lines, the bootstrap, back to 9600 baud,
// and the loader in 10-byte chunks echoed byte for byte.
#include "LinkFixture.h"

#include "app/link/CLunetProtocol.h"
#include "app/link/CRs232Booter.h"

namespace {

class BootLink : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        link.SetMsCommObj(&comm);
        unit->StartInBootMode();
    }
    // Up to the loader, as the cold upgrade runs it.
    void toLoader(const Bytes &bootstrap = pattern(30, 5))
    {
        ASSERT_TRUE(link.OpenCommPort(1));
        ASSERT_TRUE(link.BooterHandShake());
        link.ClearBuffers();
        ASSERT_TRUE(link.SendByte(0xFF, false));
        link.Pause(10);
        ASSERT_TRUE(link.SendBootStrap(bootstrap));
        link.Pause(500);
        ASSERT_TRUE(link.SendByte(0xFF, true));
    }
    CLunetProtocol link;
};

TEST_F(BootLink, TheBooterHandshakeOpensAt1200WithBothLinesOnAndSaysNothing)
{
    ASSERT_TRUE(link.OpenCommPort(1));
    EXPECT_TRUE(link.BooterHandShake());
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), QStringLiteral("1200,N,8,1"));
    EXPECT_TRUE(comm.RTSEnable());
    EXPECT_TRUE(comm.DTREnable());
    link.Pause(100);
    EXPECT_TRUE(unit->FromPc().empty());
    EXPECT_TRUE(unit->ToPc().empty());
}

TEST_F(BootLink, TheBooterHandshakeFailsOnAPortThatWillNotOpen)
{
    ProgramSettings::Instance().SerialPort = 2;
    ASSERT_FALSE(link.OpenCommPort(2));
    EXPECT_FALSE(link.BooterHandShake());
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(BootLink, TheBootstrapGoesAt1200AndThePortComesBackAt9600)
{
    const Bytes bootstrap = pattern(40, 9);
    toLoader(bootstrap);
    EXPECT_EQ(unit->BootStrap(), bootstrap);
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_FALSE(comm.RTSEnable());
    EXPECT_TRUE(comm.DTREnable());
    // The PC's first 0xFF, the bootstrap, then its 0xFF at 9600 baud.
    EXPECT_EQ(unit->FromPc(), cat({{0xFF}, bootstrap, {0xFF}}));
    EXPECT_EQ(unit->ToPc(), cat({bootstrap, {0xFF}}));
}

TEST_F(BootLink, AnEmptyBootstrapFailsButThePortStillComesBackAt9600)
{
    ASSERT_TRUE(link.OpenCommPort(1));
    ASSERT_TRUE(link.BooterHandShake());
    EXPECT_FALSE(link.SendBootStrap({}));
    EXPECT_TRUE(comm.PortOpen());
    EXPECT_EQ(comm.Settings(), QStringLiteral("9600,N,8,1"));
    EXPECT_FALSE(comm.RTSEnable());
    EXPECT_TRUE(comm.DTREnable());
    EXPECT_TRUE(unit->FromPc().empty());
}

// Loaders of 25 and 20 bytes: chunks of 10, 10 and 5, or two of 10, each
// echoed and announced once.
TEST_F(BootLink, TheLoaderGoesInEchoedChunksOfTen)
{
    for (const std::size_t n : {25u, 20u, 1u}) {
        SCOPED_TRACE(n);
        unit->StartInBootMode();
        toLoader();
        const Bytes loader = pattern(n, 3);
        SignalCount sent(&link, &CLunetProtocol::ChunkSent);
        unit->ClearLine();
        ASSERT_TRUE(link.SendBootFirmWareLoader(loader));
        EXPECT_EQ(sent.count(), static_cast<int>((n + 9) / 10));
        EXPECT_EQ(unit->Loader(), loader);
        // Each chunk goes only once the one before came back.
        std::vector<std::size_t> echoedBefore;
        std::size_t echoed = 0, pc = 0;
        for (const auto &l : unit->Line()) {
            if (l.fromPc) {
                if (pc % 10 == 0)
                    echoedBefore.push_back(echoed);
                ++pc;
            } else {
                ++echoed;
            }
        }
        EXPECT_EQ(pc, n);
        EXPECT_EQ(echoed, n);
        for (std::size_t i = 0; i < echoedBefore.size(); ++i)
            EXPECT_EQ(echoedBefore[i], i * 10);
        link.CloseCommPort();
    }
}

// A changed echo fails at once; a short one when the time-out ends; one
// byte too many makes the chunk wait the time-out and then pass.
TEST_F(BootLink, LoaderEchoFaults)
{
    struct Case {
        const char *name;
        int wrongAt, dropAt, extraAt;
        bool ok;
        int chunks;
        std::size_t held;
    };
    const Case cases[] = {
        {"changed byte in chunk 2", 13, 0, 0, false, 1, 20},
        {"missing byte in chunk 1", 0, 4, 0, false, 0, 10},
        {"an eleventh byte after chunk 1", 0, 0, 10, true, 3, 25},
    };
    CaseWait wait(link);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->StartInBootMode();
        SimUnit::Faults f;
        f.loaderEchoWrongAt = c.wrongAt;
        f.loaderEchoDropAt = c.dropAt;
        f.loaderEchoExtraAt = c.extraAt;
        unit->SetFaults(f);
        wait(waitFor(f));
        toLoader();
        SignalCount sent(&link, &CLunetProtocol::ChunkSent);
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(link.SendBootFirmWareLoader(pattern(25, 7)), c.ok);
        EXPECT_EQ(sent.count(), c.chunks);
        link.Pause(100);
        // No later chunk was sent after a failed one.
        EXPECT_EQ(unit->Loader().size(), c.held);
        if (c.dropAt || c.extraAt)
            EXPECT_GE(t.elapsed(), 1000 * kShortWaitSeconds);
        link.CloseCommPort();
    }
}

TEST_F(BootLink, AnEmptyLoaderSendsNothing)
{
    toLoader();
    SignalCount sent(&link, &CLunetProtocol::ChunkSent);
    const std::size_t before = unit->FromPc().size();
    EXPECT_FALSE(link.SendBootFirmWareLoader({}));
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(unit->FromPc().size(), before);
}

TEST(Booter, WithoutAControlNothingIsSentAndNothingCrashes)
{
    CRs232Booter b;
    EXPECT_FALSE(b.SendDataChunk({1, 2}, false));
    EXPECT_FALSE(b.SendFirmWareLoader({1, 2, 3}));
    EXPECT_FALSE(b.DTREnable());
    EXPECT_EQ(b.Port(), 0);
}

} // namespace
