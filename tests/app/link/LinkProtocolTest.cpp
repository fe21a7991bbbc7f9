/*
 * Drives CLunetProtocol directly against the simulated unit and compares the bytes on the line in
 * both directions. A test opens the port, makes the handshake and has its command bytes echoed;
 * then it sends a block with SendDataChunk, fetches one with GetDataChunk, or leaves the whole
 * exchange to QueryLunet. All steps of a test share one link and one port, so a test that links
 * again must first have the port closed. The unit's record of the line grows across links, which
 * is why tests clear it or compare from a remembered position.
 */
#include "LinkFixture.h"

#include "app/foundation/MCRC16.h"
#include "app/link/CLunetProtocol.h"

namespace {

class Protocol : public LinkTest {
protected:
    void SetUp() override
    {
        // The base makes the unit and stores the port's device path, both needed before a link can
        // open.
        LinkTest::SetUp();
        link.SetMsCommObj(&comm);
        QObject::connect(&link, &CLunetProtocol::ChunkSent, [this] { ++chunks; });
    }
    // Port open, link standing, and the command bytes echoed.
    void linkUp(std::initializer_list<std::uint8_t> commands)
    {
        // The ASSERT macros return only from this helper, which is why it is void.
        ASSERT_TRUE(link.OpenCommPort(1));
        ASSERT_TRUE(link.NormalHandshake());
        for (std::uint8_t c : commands)
            ASSERT_TRUE(link.SendByte(c, true));
    }
    // The PC's bytes after the handshake.
    Bytes pcAfterHandshake() const
    {
        const Bytes all = unit->FromPc();
        // Drops the 0xFF and 0xA5 of the first link only. After a second link in the same test,
        // the whole record has to be compared instead.
        return Bytes(all.begin() + 2, all.end());
    }
    Bytes unitAfterHandshake() const
    {
        const Bytes all = unit->ToPc();
        // The unit's handshake may have opened more than once before the
        // PC's buffers were last emptied; its link ends with 0x5A 0xA5.
        for (std::size_t i = 1; i < all.size(); ++i)
            if (all[i - 1] == 0x5A && all[i] == 0xA5)
                return Bytes(all.begin() + static_cast<std::ptrdiff_t>(i + 1), all.end());
        // Without the closing pair the whole record is returned.
        return all;
    }
    CLunetProtocol link;
    int chunks = 0;
};

TEST_F(Protocol, TheUnitsCrcIsTheProgramsCrc)
{
    // The expected blocks are built with the unit's CRC, so the other tests rest on this
    // agreement. It covers the empty block, a full chunk and 48640 bytes.
    for (const Bytes &b : {Bytes{}, Bytes{0}, Bytes{1, 2, 3, 4, 5}, pattern(128), pattern(48640, 3)}) {
        const auto crc = MCRC16::CRC16(b);
        ASSERT_TRUE(crc);
        EXPECT_EQ((crc->Hi() << 8) | crc->Lo(), UnitCrc16(b));
    }
}

TEST_F(Protocol, HandshakeAndRtsByModel)
{
    for (int m : {96, 48}) {
        SCOPED_TRACE(m);
        // The fixture hands this value to the program as the current base model; RTS stays up
        // after the handshake for 96 only.
        model = m;
        ASSERT_TRUE(link.OpenCommPort(1));
        ASSERT_TRUE(link.NormalHandshake());
        EXPECT_EQ(comm.RTSEnable(), m == 96);
        EXPECT_EQ(link.Settings(), "9600,N,8,1");
        ASSERT_TRUE(link.Finish(1));
        link.CloseCommPort();
        EXPECT_FALSE(comm.RTSEnable());
        EXPECT_FALSE(link.IsPortOpen());
    }
    // Finish(1) adds one 0xFF to each handshake, giving three bytes for each of the two rounds.
    EXPECT_EQ(unit->FromPc(), (Bytes{0xFF, 0xA5, 0xFF, 0xFF, 0xA5, 0xFF}));
    EXPECT_EQ(unit->Handshakes(), 2);
}

TEST_F(Protocol, ASilentUnitIsGivenUpAfterTwiceTheWait)
{
    SimUnit::Faults f;
    f.silenceAfterBytes = 0;
    unit->SetFaults(f);
    useWait(Wait::UnitFallsSilent, &link);
    ASSERT_TRUE(link.OpenCommPort(1));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(link.NormalHandshake());
    EXPECT_GE(t.elapsed(), 2000);
    EXPECT_LT(t.elapsed(), 2000 + 1500 + 1000);
    EXPECT_FALSE(comm.RTSEnable());
    // The unit speaks first in the handshake, so a PC that hears nothing sends nothing.
    EXPECT_TRUE(unit->FromPc().empty());
}

TEST_F(Protocol, BlocksGoInChunksOfAtMost128)
{
    struct Case {
        std::size_t size;
        int chunks;
    };
    // 300 bytes go as 128, 128 and 44; 129 bytes leave a second chunk of a single byte.
    for (const Case c : {Case{300, 3}, Case{128, 1}, Case{129, 2}, Case{1, 1}}) {
        SCOPED_TRACE(c.size);
        unit->ClearLine();
        chunks = 0;
        const Bytes block = pattern(c.size, static_cast<std::uint8_t>(c.size));
        linkUp({0x22, 65});
        // Taken after linkUp, so the handshake and the command bytes stay out of the comparison.
        const std::size_t before = unit->FromPc().size();
        EXPECT_EQ(link.SendDataChunk(block), 0x06);
        EXPECT_EQ(chunks, c.chunks);
        ASSERT_TRUE(link.Finish(3));
        link.CloseCommPort();
        const Bytes all = unit->FromPc();
        EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  cat({sentBlock(block), {0xFF, 0xFF, 0xFF}}));
        EXPECT_EQ(unit->Tables().at(65), block);
    }
}

TEST_F(Protocol, AnEmptyBlockSendsNothing)
{
    linkUp({0x22, 65});
    const std::size_t before = unit->FromPc().size();
    // The result is 0 and not the acknowledgement 0x06, so an empty block does not count as sent.
    EXPECT_EQ(link.SendDataChunk({}), 0);
    EXPECT_EQ(unit->FromPc().size(), before);
    EXPECT_EQ(chunks, 0);
}

// How the PC carries a chunk the unit answers badly; the block is 300 bytes
// (chunks 1 to 3), the fault is on chunk 2.
TEST_F(Protocol, ChunkFaultsWhileSending)
{
    const Bytes block = pattern(300);
    const Bytes c1(block.begin(), block.begin() + 128), c2(block.begin() + 128, block.begin() + 256),
        c3(block.begin() + 256, block.end());
    const Bytes s1 = sentBlock(c1), s2 = sentBlock(c2);
    // sentBlock of a lone chunk opens with 0x11; as chunk 2 it opens with 0x17.
    Bytes as2 = s2;
    // The CRC covers only the data, so changing the type byte leaves the rest of the expected
    // chunk valid.
    as2[0] = 0x17;
    Bytes as3 = sentBlock(c3);
    as3[0] = 0x17;
    Bytes resend2 = s2;
    // A chunk sent again is marked 0x14, whatever its first type was.
    resend2[0] = 0x14;
    struct Case {
        const char *name;
        std::function<void(SimUnit::Faults &)> arm;
        std::uint8_t reply;
        // Counts ChunkSent, which comes once per accepted chunk: 1 means that only chunk 1 got
        // through.
        int acknowledged;
        Bytes pc; // what the PC sent of the block
    };
    // A refused type repeats just the type byte. A bad CRC repeats the whole chunk, at most three
    // times: corruptTimes 4 spoils the first sending and all three resends, so chunk 3 is never
    // sent and the unit's last reply is returned.
    const std::vector<Case> cases{
        {"type refused once", [](auto &f) { f.refuseTypeOfChunk = 2; }, 0x06, 3,
         cat({s1, {0x17}, as2, as3})},
        {"bad CRC, then accepted", [](auto &f) { f.corruptChunk = 2; }, 0x06, 3, cat({s1, as2, resend2, as3})},
        {"refused after three resends", [](auto &f) { f.corruptChunk = 2; f.corruptTimes = 4; }, 0x03, 1,
         cat({s1, as2, resend2, resend2, resend2})},
        {"length not echoed", [](auto &f) { f.noLengthEchoChunk = 2; }, 0x00, 1, cat({s1, {0x17, 128}})},
        {"memory error, kept through the resends", [](auto &f) { f.memoryErrorChunk = 2; }, 0x09, 1,
         cat({s1, as2, resend2, resend2, resend2})},
    };
    CaseWait wait(link);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimUnit::Faults f;
        c.arm(f);
        wait(waitFor(f));
        chunks = 0;
        linkUp({0x22, 65});
        // Armed only now, so the handshake and the commands run without the fault.
        unit->SetFaults(f);
        const std::size_t before = unit->FromPc().size();
        EXPECT_EQ(link.SendDataChunk(block), c.reply);
        EXPECT_EQ(chunks, c.acknowledged);
        const Bytes all = unit->FromPc();
        EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), c.pc);
        link.Finish(2);
        link.CloseCommPort();
        unit->SetFaults({});
    }
}

TEST_F(Protocol, EndSequence)
{
    // Asking for no end bytes at all counts as failure, even before a link exists.
    EXPECT_FALSE(link.Finish(0));
    linkUp({});
    SimUnit::Faults f;
    f.silenceAfterBytes = 2; // counted from here: the second 0xFF goes unanswered
    unit->SetFaults(f);
    useWait(Wait::UnitFallsSilent, &link);
    // Each 0xFF must be answered before the next goes out, so the third is never sent.
    EXPECT_FALSE(link.Finish(3));
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0xFF, 0xFF}));
}

// The unit sends: its size record is any block the test sets.
class Receive : public Protocol {
protected:
    // Asks for the record and takes it up to GetDataChunk: the unit offers 0x7C, and the PC must
    // return that byte before the chunks come. The link is left open, so a test that fetches twice
    // has to finish and close in between.
    bool fetch(const Bytes &record, SimUnit::Faults f = {})
    {
        f.sizeRecord = record;
        unit->SetFaults(f);
        linkUp({0x25, 0x73});
        EXPECT_TRUE(link.WaitForByte());
        EXPECT_EQ(link.ByteWaitedFor(), 0x7C);
        link.SendByte(0x7C, false);
        return link.GetDataChunk();
    }
};

TEST_F(Receive, TheWorkedChunk)
{
    const Bytes data{10, 20, 30, 40, 50};
    ASSERT_TRUE(fetch(data));
    EXPECT_EQ(link.InputDataBuffer(), data);
    const std::uint16_t crc = UnitCrc16(data);
    EXPECT_EQ(unitAfterHandshake(), cat({{0x25, 0x73, 0x7C, 0x11, 5}, data,
                                         {static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc), 0xFF}}));
    // The PC echoes the type 0x11 and the length 5, accepts the data with 0x06 and returns the
    // unit's closing 0xFF.
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x25, 0x73, 0x7C, 0x11, 5, 0x06, 0xFF}));
}

TEST_F(Receive, ABadChunkIsAskedForAgainAndKeptOnce)
{
    SimUnit::Faults f;
    f.badCrcSentChunk = 2;
    const Bytes data = pattern(300);
    ASSERT_TRUE(fetch(data, f));
    EXPECT_EQ(link.InputDataBuffer(), data);
    // Chunk 2 is answered with 0x03, comes again as 0x14 and is then accepted; the refused copy
    // must not stay in the buffer. The last chunk has 44 bytes.
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x25, 0x73, 0x7C, 0x11, 128, 0x06, 0x17, 128, 0x03, 0x14, 128, 0x06, 0x17,
                                         44, 0x06, 0xFF}));
}

TEST_F(Receive, AChunkRepeatedAfterItWasTakenIsKeptOnce)
{
    SimUnit::Faults f;
    // The unit sends chunk 1 again although it was accepted. The buffer must end at 200 bytes, not
    // 328.
    f.repeatSentChunk = 1;
    const Bytes data = pattern(200);
    ASSERT_TRUE(fetch(data, f));
    EXPECT_EQ(link.InputDataBuffer(), data);
}

TEST_F(Receive, MoreThanTheLimitIsRefused)
{
    // The first 128 bytes fit, but the next 72 would make 200, so only the first chunk is kept.
    // Exactly 130 is still allowed, as the second fetch shows.
    link.SetReceiveLimit(130);
    EXPECT_FALSE(fetch(pattern(200)));
    EXPECT_EQ(link.InputDataBuffer().size(), 128u);
    link.ClearReceivedBytes();
    link.Finish(2);
    link.CloseCommPort();
    EXPECT_TRUE(fetch(pattern(130)));
}

TEST_F(Receive, AnEmptyBlockIsNoSuccess)
{
    EXPECT_FALSE(fetch({}));
    EXPECT_TRUE(link.InputDataBuffer().empty());
    // The unit closes with 0xFF straight after the 0x7C. The PC returns it, but with no chunk
    // received the result is false.
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x25, 0x73, 0x7C, 0xFF}));
}

TEST_F(Receive, NoChunkInTimeIsAnsweredWithTimeOut)
{
    // The steps of fetch are written out because the silence must be counted from after the
    // handshake and the first command.
    linkUp({0x25});
    SimUnit::Faults f;
    f.silenceAfterBytes = 2; // echoes 0x73 and answers 0x7C, then nothing
    f.sizeRecord = Bytes{1, 2, 3, 4};
    unit->SetFaults(f);
    useWait(Wait::UnitFallsSilent, &link);
    ASSERT_TRUE(link.SendByte(0x73, true));
    ASSERT_TRUE(link.WaitForByte());
    link.SendByte(0x7C, false);
    EXPECT_FALSE(link.GetDataChunk());
    EXPECT_EQ(unit->FromPc().back(), 0x0C);
    EXPECT_GE(logged("GetDataChunk"), 1);
}

TEST_F(Protocol, TheCrcQuery)
{
    // Only the PC's side is told 48; the unit was built as a 96.
    model = 48;
    linkUp({});
    ASSERT_TRUE(link.QueryLunet(43));
    EXPECT_EQ(link.InputDataBuffer(), unit->CrcReply());
    EXPECT_FALSE(link.IsPortOpen());
    // 43 is 0x2B, and 0xD1 is the unit's answer echoed. The first 0xFF returns the unit's end of
    // block; the other two are the PC's end sequence.
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x2B, 0xD1, 0x11, 8, 0x06, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Protocol, ACrcQueryAnsweredOtherwiseLeavesThePortAsItWas)
{
    SimUnit::Faults f;
    f.crcAnswer = 0x42;
    unit->SetFaults(f);
    linkUp({});
    EXPECT_FALSE(link.QueryLunet(43));
    // A wrong answer brings neither end bytes nor a close, unlike a missing echo, so closing is
    // left to the caller.
    EXPECT_TRUE(link.IsPortOpen());
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x2B}));
}

TEST_F(Protocol, VersionAndLearnQueries)
{
    linkUp({});
    ASSERT_TRUE(link.QueryLunet(40));
    EXPECT_EQ(link.InputDataBuffer(), unit->VersionReport());
    EXPECT_FALSE(link.IsPortOpen());

    // The version query closed the port, so the learn needs a new link.
    linkUp({});
    std::vector<std::string> events;
    QObject::connect(&link, &CLunetProtocol::LearnIRStarted, [&] { events.push_back("started"); });
    QObject::connect(&link, &CLunetProtocol::LearnIRFinished, [&] { events.push_back("finished"); });
    ASSERT_TRUE(link.QueryLunet(36));
    EXPECT_EQ(events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(link.InputDataBuffer(), SimUnit::LearnedCode());
    EXPECT_EQ(link.WaitTimeOut(), 5); // the link's own, given back after the learn's
    EXPECT_FALSE(link.IsPortOpen());
    const auto version = static_cast<std::uint8_t>(unit->VersionReport().size());
    // The learned code arrives as 128 and 22 bytes, 150 in all.
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x28, 0xA1, 0x11, version, 0x06, 0xFF, 0xFF, 0xFF}, handshake(),
                                   {0x24, 0x61, 0x11, 128, 0x06, 0x17, 22, 0x06, 0xFF, 0xFF, 0xFF}}));
}

TEST_F(Protocol, QueriesTheUnitDoesNotTakeUp)
{
    SimUnit::Faults f;
    f.ignoreCommand = 0x28;
    unit->SetFaults(f);
    useWait(Wait::UnitFallsSilent, &link);
    linkUp({});
    EXPECT_FALSE(link.QueryLunet(40)); // no echo: still the end sequence, then closed
    EXPECT_FALSE(link.IsPortOpen());
    EXPECT_EQ(pcAfterHandshake(), (Bytes{0x28, 0xFF, 0xFF}));
    EXPECT_FALSE(link.QueryLunet(7));

    f.ignoreCommand = 0x24;
    unit->SetFaults(f);
    linkUp({});
    // Differs from the default of 5, so the check below proves that the caller's own value is
    // restored.
    link.SetWaitTimeOut(2);
    int started = 0;
    QObject::connect(&link, &CLunetProtocol::LearnIRStarted, [&] { ++started; });
    EXPECT_FALSE(link.QueryLunet(36)); // twelve seconds for the echo
    // The signal waits for the echo of the command, which never comes here.
    EXPECT_EQ(started, 0);
    EXPECT_EQ(link.WaitTimeOut(), 2);
    EXPECT_FALSE(link.IsPortOpen());
}

} // namespace
