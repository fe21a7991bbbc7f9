/*
 * Runs CLunetCRCVerify against the simulated unit and checks which verdict each reply leads to.
 * transfer() loads the unit, handOver() gives the verifier the same data, and verify() runs it and
 * collects its signals. A comparison ends in one Finished with true or false, while an exchange
 * that fails ends in one Error with a code.
 */
#include "LinkFixture.h"

#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"

namespace {

// Vectors keep every emission, so a signal sent twice fails the comparison as well as a wrong one.
struct Verdict {
    std::vector<std::int32_t> errors;
    std::vector<bool> finished;
};

class CrcCheck : public LinkTest {
protected:
    // The unit holds what a transfer left: tables and the project blocks.
    void transfer()
    {
        // handOver() joins the engine tables in this same order, so the two must change together.
        // The configuration record goes to the unit only; the verifier is not given it.
        CDownloadMacro d;
        d.SetKeyPadTbl(engine[0]);
        d.SetPageTbl(engine[1]);
        d.SetGTLTbl(engine[2]);
        d.SetMacroTbl(engine[3]);
        d.SetCompositeMacroTbl(engine[4]);
        d.SetCmdHeaderTbl(engine[5]);
        d.SetPirroJumpTbl(engine[6]);
        d.SetPirroTbl(engine[7]);
        d.SetTier2Tbl(engine[8]);
        d.SetCommandTbl(commands);
        d.SetConfigTbl(pattern(20));
        ASSERT_TRUE(d.StartDownLoad());
        // The project blocks are put on the unit directly, since the macro download above is not
        // given them.
        unit->SetProjectBlocks(block1, block2);
    }
    Verdict verify(CLunetCRCVerify &v, Wait wait = Wait::Program)
    {
        // Both slots write to this local, so the signals have to arrive while VerifyData() runs,
        // and a verifier goes through here once.
        Verdict out;
        QObject::connect(&v, &CLunetCRCVerify::Error, [&](std::int32_t c) { out.errors.push_back(c); });
        QObject::connect(&v, &CLunetCRCVerify::Finished, [&](bool ok) { out.finished.push_back(ok); });
        useWait(wait, &v.LinkObj());
        v.VerifyData();
        return out;
    }
    void handOver(CLunetCRCVerify &v)
    {
        Bytes joined;
        for (const Bytes &t : engine)
            joined.insert(joined.end(), t.begin(), t.end());
        v.SetMacroEngine(joined);
        v.SetCommands(commands);
        v.SetProjectDataBlock1(block1);
        v.SetProjectDataBlock2(block2);
    }
    std::vector<Bytes> engine{pattern(8, 1), pattern(300, 2), pattern(40, 3), pattern(129, 4), pattern(5, 5),
                              pattern(60, 6), pattern(4, 7),  pattern(33, 8), pattern(2, 9)};
    Bytes commands = pattern(500, 10);
    Bytes block1 = pattern(48640, 11);
    Bytes block2 = pattern(1000, 12);
};

TEST_F(CrcCheck, TheVerifierWaitsLongForTheUnit)
{
    // The value is read before verify() would pass the link to useWait().
    CLunetCRCVerify v(&comm);
    EXPECT_EQ(v.LinkObj().WaitTimeOut(), 130);
}

TEST_F(CrcCheck, MatchingAndMismatchingReplies)
{
    transfer();
    struct Case {
        const char *name;
        int model;
        // This runs after handOver(), so a row can replace good verifier data with a block of one
        // byte.
        std::function<void(SimUnit::Faults &, CLunetCRCVerify &)> arm;
        // An empty value means that Error with the code below is expected in place of Finished.
        std::optional<bool> finished;
        std::int32_t error;
    };
    // The full reply has eight bytes. A four-zone check is content with the first four, so a
    // changed block 1 still passes and only three bytes give false. An eight-zone check needs all
    // of them, so 4 or 7 give false. A reply without any bytes is an Error, not a mismatch.
    const std::vector<Case> cases{
        {"eight-zone, all four match", 96, [](auto &, auto &) {}, true, 0},
        {"four-zone looks at four bytes", 48, [](auto &, auto &v) { v.SetProjectDataBlock1({1}); }, true, 0},
        {"a wrong command-table CRC", 96, [](auto &f, auto &) { f.wrongCrcReply = true; }, false, 0},
        {"a changed project block", 96, [](auto &, auto &v) { v.SetProjectDataBlock2({1}); }, false, 0},
        {"eight-zone reply without the blocks", 96, [](auto &f, auto &) { f.crcReplyLength = 4; }, false, 0},
        {"eight-zone reply of seven bytes", 96, [](auto &f, auto &) { f.crcReplyLength = 7; }, false, 0},
        {"four-zone reply of four bytes", 48, [](auto &f, auto &) { f.crcReplyLength = 4; }, true, 0},
        {"three bytes", 48, [](auto &f, auto &) { f.crcReplyLength = 3; }, false, 0},
        {"no bytes", 48, [](auto &f, auto &) { f.crcReplyLength = 0; }, std::nullopt, 4},
        {"query answered otherwise", 96, [](auto &f, auto &) { f.crcAnswer = 0x42; }, std::nullopt, 4},
        {"silent unit", 96, [](auto &f, auto &) { f.silenceAfterBytes = 0; }, std::nullopt, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model = c.model;
        CLunetCRCVerify v(&comm);
        handOver(v);
        SimUnit::Faults f;
        c.arm(f, v);
        unit->SetFaults(f);
        const Verdict got = verify(v, waitFor(f));
        // The unit must come to rest before the next case changes its faults.
        unit->WaitIdle(3000);
        if (c.finished) {
            EXPECT_TRUE(got.errors.empty());
            EXPECT_EQ(got.finished, std::vector<bool>{*c.finished});
        } else {
            EXPECT_TRUE(got.finished.empty());
            EXPECT_EQ(got.errors, std::vector<std::int32_t>{c.error});
        }
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }
}

TEST_F(CrcCheck, AFourZoneUnitCannotVouchForAnEightZoneProject)
{
    // The new unit has its own device path, so port 1 is pointed at it before the transfer.
    unit = std::make_unique<SimUnit>(48);
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit->DevicePath());
    model = 48;
    transfer();
    // The tables went over as four-zone, but the check is now eight-zone. The unit was given equal
    // blocks too, and the verdict is still false rather than an Error.
    model = 96;
    CLunetCRCVerify v(&comm);
    handOver(v);
    const Verdict got = verify(v);
    EXPECT_EQ(got.finished, std::vector<bool>{false});
}

TEST_F(CrcCheck, NoPort)
{
    ProgramSettings::Instance().SerialPort = 2;
    CLunetCRCVerify v(&comm);
    const Verdict got = verify(v);
    EXPECT_EQ(got.errors, std::vector<std::int32_t>{1});
}

} // namespace
