/*
 * Drives CDownloadMacro against the simulated unit and compares what crossed the line with
 * hand-made tables. A transfer has two sessions, each with its own handshake: the tables after
 * 0x22, then the configuration record after 0x29. The fixture fills the downloader and run()
 * collects its signals, for both the four-zone setters and the eight-zone table list. Failures
 * must give false, exactly one Error code and a closed port.
 */
#include "LinkFixture.h"

#include "app/compiler/CXferOrvoTableList.h"
#include "app/link/CDownloadMacro.h"

namespace {

// Every error code is kept, so a failure reported twice is caught too.
struct Outcome {
    bool result = false;
    std::vector<std::int32_t> errors;
    int chunks = 0;
};

class Download : public LinkTest {
protected:
    // Ten hand-made four-zone tables and a configuration record.
    void fillLunet(CDownloadMacro &d)
    {
        // The keys are the type bytes sent ahead of the tables. A test that alters a table must do
        // so before this call, as AnEmptyTableFailsAfterItsTypeWithTwoEndBytes does.
        d.SetKeyPadTbl(lunet.at(65));
        d.SetPageTbl(lunet.at(66));
        d.SetGTLTbl(lunet.at(67));
        d.SetMacroTbl(lunet.at(68));
        d.SetCompositeMacroTbl(lunet.at(74));
        d.SetCmdHeaderTbl(lunet.at(69));
        d.SetPirroJumpTbl(lunet.at(70));
        d.SetPirroTbl(lunet.at(71));
        d.SetTier2Tbl(lunet.at(73));
        d.SetCommandTbl(lunet.at(72));
        d.SetConfigTbl(config);
    }
    // The start call is passed in so that both kinds of download share this code. The signals are
    // connected before it runs, and the counts are complete when it returns.
    template <typename F>
    Outcome run(CDownloadMacro &d, F start, Wait wait = Wait::Program)
    {
        Outcome o;
        QObject::connect(&d, &CDownloadMacro::Error, [&](std::int32_t c) { o.errors.push_back(c); });
        QObject::connect(&d, &CDownloadMacro::ChunkSent, [&] { ++o.chunks; });
        useWait(wait, &d.LinkObj());
        o.result = start();
        return o;
    }
    // The sizes sit around the chunk limit of 128 bytes: 128 fills one chunk, 129 needs two and
    // 257 needs three. The map sorts by type, so it cannot give the sending order.
    std::map<std::uint8_t, Bytes> lunet{{65, pattern(8, 65)},   {66, pattern(300, 66)}, {67, pattern(129, 67)},
                                        {68, pattern(128, 68)}, {74, pattern(5, 74)},   {69, pattern(40, 69)},
                                        {70, pattern(4, 70)},   {71, pattern(257, 71)}, {73, pattern(1, 73)},
                                        {72, pattern(600, 72)}};
    // What the PC says in a whole four-zone transfer, in order: handshake,
    // 0x22, each table under its type with one end byte, three more; a
    // second handshake, 0x29, 0xB1, the record and three end bytes.
    Bytes lunetTranscript() const
    {
        Bytes expected = cat({handshake(), {0x22}});
        // The order comes from lunetOrder because 74 goes out after 68 and 73 before 72.
        for (std::uint8_t t : lunetOrder)
            expected = cat({expected, {t}, sentBlock(lunet.at(t)), {0xFF}});
        return cat({expected, {0xFF, 0xFF, 0xFF}, handshake(), {0x29, 0xB1}, sentBlock(config), {0xFF, 0xFF, 0xFF}});
    }
    Bytes config = pattern(200, 177);
    const std::vector<std::uint8_t> lunetOrder{65, 66, 67, 68, 74, 69, 70, 71, 73, 72};
};

// Rounds up to whole chunks: 128 gives 1, 129 gives 2 and 0 gives 0.
int chunksOf(std::size_t n) { return static_cast<int>((n + 127) / 128); }

TEST_F(Download, FourZoneSetByteForByte)
{
    model = 48;
    CDownloadMacro d;
    fillLunet(d);
    const Outcome o = run(d, [&] { return d.StartDownLoad(); });
    ASSERT_TRUE(o.result);
    EXPECT_TRUE(o.errors.empty());
    // Comparing maps proves the contents but not the sequence, which the next check covers.
    EXPECT_EQ(unit->Tables(), lunet);
    EXPECT_EQ(unit->TableOrder(), lunetOrder);
    EXPECT_EQ(unit->Config(), config);
    // The tables take 19 chunks and the 200-byte record 2, so 21 are expected.
    int chunks = chunksOf(config.size());
    for (const auto &t : lunet)
        chunks += chunksOf(t.second.size());
    EXPECT_EQ(o.chunks, chunks);

    EXPECT_EQ(unit->FromPc(), lunetTranscript());
    EXPECT_EQ(unit->Handshakes(), 2);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(comm.RTSEnable());
}

TEST_F(Download, EightZoneListInItsOrderThenItsConfiguration)
{
    CXferOrvoTableList list;
    list.Clear();
    // The types are deliberately out of numeric order, so sorting by type on the way would fail
    // the order check.
    const std::vector<std::pair<std::uint8_t, Bytes>> tables{{77, pattern(10, 1)}, {65, pattern(130, 2)},
                                                             {72, pattern(256, 3)}, {76, {1, 0, 0}}};
    for (const auto &[type, bytes] : tables) {
        auto t = std::make_shared<CXferOrvoTable>();
        t->XferTblType = type;
        t->SetXferTblData(bytes);
        list.Add(t);
    }
    auto cfg = std::make_shared<CXferOrvoTable>();
    // 177 is 0xB1, the type byte that stands before the record in the transcript.
    cfg->XferTblType = 177;
    cfg->SetXferTblData(config);
    list.SetXferConfigData(cfg);

    CDownloadMacro d;
    d.SetConfigTbl(pattern(3, 9)); // replaced by the list's
    const Outcome o = run(d, [&] { return d.StartSarvelDownload(&list); });
    ASSERT_TRUE(o.result);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(unit->TableOrder(), (std::vector<std::uint8_t>{77, 65, 72, 76}));
    for (const auto &[type, bytes] : tables)
        EXPECT_EQ(unit->Tables().at(type), bytes);
    EXPECT_EQ(unit->Config(), config);
    // Tables of 10, 130, 256 and 3 bytes, then the record of 200.
    EXPECT_EQ(o.chunks, 1 + 2 + 2 + 1 + 2);
    EXPECT_FALSE(comm.RTSEnable());
}

TEST_F(Download, EmptyListSendsOnlyTheEndAndTheConfiguration)
{
    CXferOrvoTableList list;
    list.Clear();
    // No type is set on this record, and 0xB1 is still expected on the line.
    auto cfg = std::make_shared<CXferOrvoTable>();
    cfg->SetXferTblData(config);
    list.SetXferConfigData(cfg);
    CDownloadMacro d;
    const Outcome o = run(d, [&] { return d.StartSarvelDownload(&list); });
    ASSERT_TRUE(o.result);
    // With no tables, the three end bytes follow 0x22 directly.
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x22, 0xFF, 0xFF, 0xFF}, handshake(), {0x29, 0xB1}, sentBlock(config),
                                   {0xFF, 0xFF, 0xFF}}));
}

// Each fault ends the transfer with one Error of its code, false, and the
// port closed with RTS off. The faults wait out the unit's time-outs, so
// they go in shards, one test each, which CTest runs side by side.
class DownloadFaults : public Download, public ::testing::WithParamInterface<int> {};
// This is both the number of test instances and the stride of the loop over the cases. With 12
// cases, shard 0 takes 0, 3, 6 and 9, so each case runs in exactly one shard.
constexpr int kFaultShards = 3;

// The function arms a fresh Faults object, and the code is the only one that may be reported.
struct FaultCase {
    const char *name;
    std::function<void(SimUnit::Faults &)> arm;
    std::int32_t code;
};

TEST_P(DownloadFaults, EveryFaultGivesItsCodeAndNoSuccess)
{
    model = 48;
    // Chunk numbers over the whole transfer: keypad 1, page 2-4, GTL 5-6,
    // macro 7, composite 8, header 9, Pirro jump 10, Pirro 11-13, tier-2 14,
    // commands 15-19, configuration 20-21.
    const std::vector<FaultCase> cases{
        {"memory error in a table", [](auto &f) { f.memoryErrorChunk = 3; }, 3},
        {"memory error in the record", [](auto &f) { f.memoryErrorChunk = 21; }, 3},
        {"middle chunk refused after its resends", [](auto &f) { f.corruptChunk = 3; f.corruptTimes = 4; }, 4},
        {"first chunk of the last table refused", [](auto &f) { f.corruptChunk = 15; f.corruptTimes = 4; }, 4},
        {"length not echoed", [](auto &f) { f.noLengthEchoChunk = 2; }, 4},
        {"chunk lost", [](auto &f) { f.noReplyChunk = 6; }, 4},
        {"table command ignored", [](auto &f) { f.ignoreCommand = 0x22; }, 4},
        {"record command ignored", [](auto &f) { f.ignoreCommand = 0x29; }, 4},
        {"silent unit", [](auto &f) { f.silenceAfterBytes = 0; }, 2},
        {"silence inside a table", [](auto &f) { f.silenceAfterBytes = 200; }, 4},
        {"end of the record not echoed",
         [n = static_cast<int>(lunetTranscript().size()) - 2](auto &f) { f.silenceAfterBytes = n; }, 4},
        // The end of the tables is not looked at: the configuration step
        // runs and fails with its own code.
        {"end of the tables not echoed",
         [n = static_cast<int>(lunetTranscript().size() - sentBlock(config).size()) - 9](auto &f) {
             // The count stops before the record's block and nine more bytes: its three end bytes,
             // 0x29 and 0xB1, and four bytes ahead of those.
             f.silenceAfterBytes = n;
         },
         2},
    };
    for (std::size_t i = std::size_t(GetParam()); i < cases.size(); i += kFaultShards) {
        const FaultCase &c = cases[i];
        SCOPED_TRACE(c.name);
        SimUnit::Faults f;
        c.arm(f);
        unit->SetFaults(f);
        CDownloadMacro d;
        fillLunet(d);
        // The wait is picked from the armed fault, so it has to be set up before this call.
        const Outcome o = run(d, [&] { return d.StartDownLoad(); }, waitFor(f));
        unit->WaitIdle(3000);
        EXPECT_FALSE(o.result);
        // One code only: the row with the tables' end not echoed must give 2 without a 4 before
        // it.
        EXPECT_EQ(o.errors, std::vector<std::int32_t>{c.code});
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }
}

// The range has to match kFaultShards, or some cases would not run.
INSTANTIATE_TEST_SUITE_P(Shards, DownloadFaults, ::testing::Range(0, kFaultShards));

TEST_F(Download, AnEmptyTableFailsAfterItsTypeWithTwoEndBytes)
{
    model = 48;
    lunet[67].clear();
    CDownloadMacro d;
    fillLunet(d);
    const Outcome o = run(d, [&] { return d.StartDownLoad(); });
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{4});
    // The first two tables go out in full. Type 67 is followed by two end bytes and no block, and
    // neither a later table nor the second handshake appears.
    const Bytes expected = cat({handshake(), {0x22}, {65}, sentBlock(lunet.at(65)), {0xFF}, {66},
                                sentBlock(lunet.at(66)), {0xFF}, {67, 0xFF, 0xFF}});
    EXPECT_EQ(unit->FromPc(), expected);
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(Download, NoSuchPortGivesCodeOne)
{
    ProgramSettings::Instance().SerialPort = 2;
    CDownloadMacro d;
    fillLunet(d);
    const Outcome o = run(d, [&] { return d.StartDownLoad(); });
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{1});
    // Code 1 comes before a single byte is sent.
    EXPECT_TRUE(unit->FromPc().empty());
}

} // namespace
