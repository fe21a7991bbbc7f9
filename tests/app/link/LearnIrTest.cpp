// IR learning against the simulated unit: the learn query byte for byte,
// each status of the unit's answer, a stop from the owner's timer, and the
// link failures.
#include "LinkFixture.h"

#include "app/link/CLearnIr.h"
#include "platform/ui/Cp1252.h"

namespace {

// One CLearnIr lives through a whole test, so a later learn can show what it keeps or resets from
// the one before.
class LearnIr : public LinkTest {
protected:
    struct Outcome {
        bool linked = false, ok = false;
        qint64 learnMs = 0;
        std::vector<std::int32_t> errors;
        std::vector<std::string> events;
    };
    // Links, learns and gathers the signals of one attempt. The connections hang on the local
    // scope object, which dies before the outcome does; without it a second call would still write
    // into the first call's outcome.
    Outcome learn(const std::function<void()> &during = {})
    {
        Outcome o;
        QObject scope;
        QObject::connect(&ir, &CLearnIr::Error, &scope, [&](std::int32_t c) { o.errors.push_back(c); });
        QObject::connect(&ir, &CLearnIr::LearnIRStarted, &scope, [&] { o.events.push_back("started"); });
        QObject::connect(&ir, &CLearnIr::LearnIRFinished, &scope, [&] { o.events.push_back("finished"); });
        o.linked = ir.EstablishLink();
        if (o.linked) {
            // Runs with the link standing but before LearnIR blocks, the place to arm a timer that
            // fires during the learn.
            if (during)
                during();
            QElapsedTimer t;
            t.start();
            o.ok = ir.LearnIR();
            o.learnMs = t.elapsed();
        }
        EXPECT_FALSE(comm.PortOpen());
        unit->WaitIdle(3000);
        return o;
    }
    static Bytes code(std::size_t n)
    {
        Bytes b(n);
        // The sum wraps at 256: byte 127 is 0xFF and byte 128 is 0. A code of 300 bytes therefore
        // holds every byte value, zero included.
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(0x80 + i); // the code page's odd corner included
        return b;
    }
    CLearnIr ir{&comm};
};

TEST_F(LearnIr, ALearnedCodeComesWholeWithoutItsStatus)
{
    for (const std::size_t n : {20u, 300u}) {
        SCOPED_TRACE(n);
        // The leading 0 is the unit's status for a learned code. With it 300 bytes become 301, too
        // many for one chunk, and only the 300 may come back.
        unit->SetLearnReply(cat({{0}, code(n)}));
        unit->ClearLine();
        const std::size_t before = unit->FromPc().size();
        const Outcome o = learn();
        EXPECT_TRUE(o.ok);
        EXPECT_TRUE(o.errors.empty());
        EXPECT_EQ(o.events, (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(ir.LearnedIRStatus(), 1);
        EXPECT_EQ(ir.LearnedIRBytes(), code(n));
        const QString text = ir.LearnedIR();
        EXPECT_EQ(text.size(), static_cast<qsizetype>(n));
        const QByteArray back = orvo::platform::toCp1252(text);
        EXPECT_EQ(Bytes(back.begin(), back.end()), code(n));
        const Bytes pc = unit->FromPc();
        const Bytes mine(pc.begin() + static_cast<std::ptrdiff_t>(before), pc.end());
        ASSERT_GE(mine.size(), 6u);
        // After the handshake come the query 0x24 and the PC's echo of the unit's answer 0x61.
        EXPECT_EQ(Bytes(mine.begin(), mine.begin() + 4), cat({handshake(), {0x24, 0x61}}));
        EXPECT_EQ(Bytes(mine.end() - 2, mine.end()), (Bytes{0xFF, 0xFF}));
    }
    EXPECT_EQ(ir.LinkObj().WaitTimeOut(), 5);
}

TEST_F(LearnIr, TheUnitsStatus)
{
    struct Case {
        const char *name;
        Bytes reply;
        bool ok;
        std::int32_t status;
        std::vector<std::int32_t> errors;
    };
    // The unit's first byte decides: 0 becomes status 1, 1 becomes 2 and 7 becomes 3. A lone 0 is
    // still a success, with an empty code.
    const Case cases[] = {
        {"timed out waiting for IR", {1, 5, 6}, false, 2, {9}},
        {"failed to learn", {7, 5, 6}, false, 3, {11}},
        {"learned, no code", {0}, true, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetLearnReply(c.reply);
        const Outcome o = learn();
        EXPECT_EQ(o.ok, c.ok);
        EXPECT_EQ(o.errors, c.errors);
        EXPECT_EQ(ir.LearnedIRStatus(), c.status);
    }
    EXPECT_TRUE(ir.LearnedIR().isEmpty());
}

TEST_F(LearnIr, AnAnswerOtherThanLearnedFailsAndKeepsTheLastStatus)
{
    // Leaves status 2 behind, a value the refused answer below must not touch.
    unit->SetLearnReply({1});
    learn();
    ASSERT_EQ(ir.LearnedIRStatus(), 2);
    SimUnit::Faults f;
    // The expected answer is 0x61. With 0x62 the learn has started but never finishes, and it
    // fails at once rather than by waiting.
    f.queryAnswer = 0x62;
    unit->SetFaults(f);
    const Outcome o = learn();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{11});
    EXPECT_EQ(o.events, std::vector<std::string>{"started"});
    EXPECT_EQ(ir.LearnedIRStatus(), 2);
    EXPECT_LT(o.learnMs, 3000);
}

TEST_F(LearnIr, AStopWhileTheUnitWaitsEndsTheLearnAsATimeOut)
{
    SimUnit::Faults f;
    f.learnMs = 8000;
    unit->SetFaults(f);
    // The timer can fire only if LearnIR keeps handling events while it waits; the unit itself
    // would take 8 seconds.
    const Outcome o = learn([&] { QTimer::singleShot(300, &ir, [&] { ir.SetStopIRLearn(true); }); });
    EXPECT_LT(o.learnMs, 3000);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{9});
    // The stop request is used up by the learn, so it does not end the next one. The code is 9 as
    // for the unit's own time-out, but the status stays 0 instead of 2.
    EXPECT_FALSE(ir.StopIRLearn());
    EXPECT_EQ(ir.LearnedIRStatus(), 0);
}

TEST_F(LearnIr, NoAnswerWithinTwelveSeconds)
{
    SimUnit::Faults f;
    // Longer than the twelve-second wait, so the PC gives up first, with code 11 and not 9.
    f.learnMs = 15000;
    unit->SetFaults(f);
    const Outcome o = learn();
    EXPECT_GE(o.learnMs, 12000);
    EXPECT_LT(o.learnMs, 14000);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{11});
    EXPECT_EQ(ir.LinkObj().WaitTimeOut(), 5);
}

TEST_F(LearnIr, LinkFailures)
{
    useWait(Wait::UnitFallsSilent, &ir.LinkObj());
    ProgramSettings::Instance().SerialPort = 2;
    Outcome o = learn();
    EXPECT_FALSE(o.linked);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{1});
    ProgramSettings::Instance().SerialPort = 1;
    SimUnit::Faults f;
    f.silenceAfterBytes = 0;
    unit->SetFaults(f);
    o = learn();
    EXPECT_FALSE(o.linked);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{2});
}

} // namespace
