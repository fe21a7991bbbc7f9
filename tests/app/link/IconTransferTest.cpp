// The keypad icons against the simulated unit: both blocks in one exchange
// byte for byte, and each failure's code with the end bytes it leaves.
#include "LinkFixture.h"

#include "app/link/CDownloadIcons.h"

namespace {

// Each test sends both blocks through a fresh CDownloadIcons on the fixture's port, then compares
// what the simulated unit stored and what it heard.
class Icons : public LinkTest {
protected:
    struct Outcome {
        bool ok = false;
        std::vector<std::int32_t> errors;
        int chunks = 0;
    };
    // Runs one transfer to its end. The port and RTS must be down afterwards on success and on
    // failure alike, so both are checked here for every caller.
    Outcome run(const Bytes &top, const Bytes &bottom, Wait wait = Wait::Program)
    {
        Outcome o;
        CDownloadIcons d(&comm);
        useWait(wait, &d.LinkObj());
        QObject::connect(&d, &CDownloadIcons::Error, [&](std::int32_t c) { o.errors.push_back(c); });
        QObject::connect(&d, &CDownloadIcons::ChunkSent, [&] { ++o.chunks; });
        // Set bottom first on purpose or not, the top block still goes first on the line: the
        // order of the setters has no effect.
        d.SetKeyPadBtmIcons(bottom);
        d.SetKeyPadTopIcons(top);
        o.ok = d.StartIconDownLoad();
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
        unit->WaitIdle(3000);
        return o;
    }
    // The seeds 1 and 2 make the blocks differ at every position, so swapped blocks cannot pass.
    const Bytes top = pattern(256, 1), bottom = pattern(256, 2);
};

TEST_F(Icons, BothBlocksInOneExchange)
{
    const Outcome o = run(top, bottom);
    EXPECT_TRUE(o.ok);
    EXPECT_TRUE(o.errors.empty());
    // Each 256-byte block is two chunks of 128.
    EXPECT_EQ(o.chunks, 4);
    EXPECT_EQ(unit->Icons(1), top);
    EXPECT_EQ(unit->Icons(2), bottom);
    EXPECT_EQ(unit->FromPc(),
              cat({handshake(), {0x21, 0x31}, sentBlock(top), {0xFF, 0x32}, sentBlock(bottom), {0xFF, 0xFF, 0xFF}}));
}

// Each failure: its code, and what the PC said after the last good step.
TEST_F(Icons, Failures)
{
    struct Case {
        const char *name;
        Bytes top, bottom;
        SimUnit::Faults faults;
        std::int32_t code;
        // Left empty, it matches any ending, so such a case checks only the code.
        Bytes ending; // the last bytes from the PC
    };
    std::vector<Case> cases;
    // An empty block is found only once its select byte is out: 0x31 is sent, then the three end
    // bytes.
    cases.push_back({"empty top block", {}, bottom, {}, 4, {0x21, 0x31, 0xFF, 0xFF, 0xFF}});
    cases.push_back({"empty bottom block", top, {}, {}, 4, {0xFF, 0x32, 0xFF, 0xFF, 0xFF}});
    // With two chunks to a block, chunk 3 is the first of the bottom block.
    cases.push_back({"memory error", top, bottom, {}, 3, {}});
    cases.back().faults.memoryErrorChunk = 3;
    cases.push_back({"no echo of the icon command", top, bottom, {}, 4, {0xFF, 0xA5, 0x21}});
    cases.back().faults.ignoreCommand = 0x21;
    cases.push_back({"no echo of the top block's byte", top, bottom, {}, 4, {0xA5, 0x21, 0x31}});
    cases.back().faults.ignoreIconBlock = 0x31;
    cases.push_back({"no echo of the bottom block's byte", top, bottom, {}, 4, {0xFF, 0x32, 0xFF, 0xFF, 0xFF}});
    cases.back().faults.ignoreIconBlock = 0x32;
    cases.push_back({"silent unit", top, bottom, {}, 2, {}});
    cases.back().faults.silenceAfterBytes = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetFaults(c.faults);
        unit->ClearLine();
        const std::size_t before = unit->FromPc().size();
        const Outcome o = run(c.top, c.bottom, waitFor(c.faults));
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.errors, std::vector<std::int32_t>{c.code});
        const Bytes pc = unit->FromPc();
        // Enough new bytes must have come in this case, or the ending could match those of an
        // earlier one.
        ASSERT_GE(pc.size() - before, c.ending.size());
        EXPECT_EQ(Bytes(pc.end() - static_cast<std::ptrdiff_t>(c.ending.size()), pc.end()), c.ending);
        if (c.code == 3) // the three end bytes follow the refused chunk
            EXPECT_EQ(Bytes(pc.end() - 3, pc.end()), (Bytes{0xFF, 0xFF, 0xFF}));
    }
}

TEST_F(Icons, APortThatWillNotOpen)
{
    ProgramSettings::Instance().SerialPort = 2;
    const Outcome o = run(top, bottom);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{1});
    EXPECT_TRUE(unit->FromPc().empty());
}

} // namespace
