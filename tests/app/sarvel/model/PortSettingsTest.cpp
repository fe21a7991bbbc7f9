// The two RS-232 system ports, their router ports and the dual tuner of the
// eight-zone system settings.
#include "tests/app/sarvel/model/SystemSettingsFixture.h"

namespace {

using namespace sarveltest;

// Port 0 keeps its five settings at bytes 108 to 112, and the expanded port at 115 to 119. The
// last byte of each group does double duty: 0 is no input processing, 1 is input processing, and 2
// marks the port as the dual tuner's. Most checks here therefore watch bytes 112 and 119 together.
class PortSettings : public SystemSettingsTest {
protected:
    // The bytes of both records at positions first..last.
    std::vector<std::uint8_t> span(std::int32_t n, std::int32_t first, std::int32_t last)
    {
        // Positions count from 1 and both ends are included, so 115 to 119 gives five bytes.
        std::vector<std::uint8_t> out;
        for (std::int32_t i = first; i <= last; ++i)
            out.push_back(mem(n, i));
        return out;
    }
    void expectBothSpan(std::int32_t first, std::vector<std::uint8_t> want)
    {
        // Memory and file are both checked, since a setter that changed only memory would pass the
        // first comparison. Position 115 is offset 114 in the stored bytes, which must reach at
        // least to the end of the wanted span.
        for (std::int32_t n : {1, 2}) {
            EXPECT_EQ(span(n, first, first + static_cast<std::int32_t>(want.size()) - 1), want) << "record " << n;
            const ByteArray s = storedRecord(n);
            EXPECT_EQ(std::vector<std::uint8_t>(s.begin() + first - 1, s.begin() + first - 1 + want.size()), want)
                << "stored record " << n;
        }
    }
};

TEST_F(PortSettings, TheDualTunerOnTheExpandedPort)
{
    // Router use is switched on first so that the zero expected in byte 162 shows the tuner taking
    // it away again.
    settings->SetUsesExpandedPort(1, true);
    settings->EnabledDualTuner(1);
    expectBothSpan(115, {6, 3, 0, 2, 2});
    expectBoth(112, 1);
    expectBoth(162, 0);
    EXPECT_TRUE(settings->DualTunerEnabled());
    EXPECT_EQ(settings->DualTunerPort(), 1);
    EXPECT_FALSE(settings->IsPortUsingDualTuner(0));
    EXPECT_TRUE(settings->IsPortUsingDualTuner(1));
    // The marker 2 in byte 119 reads back as no input processing.
    EXPECT_EQ(settings->Rs232Settings(1), (Rs232PortSettings{6, 3, 0, 2, 0}));

    settings->DisabledDualTuner();
    expectBoth(112, 1);
    // Disabling turns the marker into 1 but does not restore the earlier baud code: 6 stays where
    // the default was 5.
    expectBothSpan(115, {6, 3, 0, 2, 1});
    expectBoth(162, 0);
    EXPECT_FALSE(settings->DualTunerEnabled());
    // Port 0 is also the answer when no tuner is enabled, so DualTunerEnabled has to be asked to
    // tell the two apart.
    EXPECT_EQ(settings->DualTunerPort(), 0);
    EXPECT_FALSE(settings->IsPortUsingDualTuner(0));
}

TEST_F(PortSettings, TheDualTunerSwitchesInputOnAtTheOtherPort)
{
    // Both ports start without input processing, so the 1 that later appears in byte 119 can only
    // come from enabling the tuner at port 0.
    settings->SetRs232Settings(0, {5, 3, 0, 2, 0});
    settings->SetRs232Settings(1, {5, 3, 0, 2, 0});
    expectBoth(112, 0);
    settings->EnabledDualTuner(0);
    expectBoth(112, 2);
    expectBoth(119, 1);
    EXPECT_TRUE(settings->IsPortUsingDualTuner(0));
    // Writing the port's settings with input processing ends the tuner.
    settings->SetRs232Settings(0, {6, 3, 0, 2, -1});
    expectBoth(112, 1);
    EXPECT_FALSE(settings->DualTunerEnabled());
}

TEST_F(PortSettings, BothMarkersAtTheTunerReportTheComPort)
{
    // Poking record 1 alone is enough here, because the tuner getters take their answer from it.
    poke(1, 112, 2);
    poke(1, 119, 2);
    EXPECT_EQ(settings->DualTunerPort(), 0);
    EXPECT_TRUE(settings->IsPortUsingDualTuner(0));
    EXPECT_FALSE(settings->IsPortUsingDualTuner(1));
}

TEST_F(PortSettings, RefusedPortsChangeNothingYetSomeStillSave)
{
    const ByteArray before = memoryRecord(1);
    mark();
    // Refusals differ: a bad tuner port or router port number returns without saving, while the
    // bad port number further down still saves.
    settings->EnabledDualTuner(2);
    EXPECT_FALSE(savedSinceMark(1));
    settings->SetDefaultRouterPort(0, 9);
    settings->SetRouterRs232Settings(0, 9, {1, 1, 1, 1, 0});
    settings->SetRouterRs232Settings(0, 0, {1, 1, 1, 1, 0});
    EXPECT_FALSE(savedSinceMark(1));
    EXPECT_FALSE(savedSinceMark(2));
    // A port number other than 0 or 1 writes no byte, but both records are
    // saved.
    settings->SetRs232Settings(2, {1, 1, 1, 1, 0});
    EXPECT_TRUE(savedSinceMark(1));
    EXPECT_TRUE(savedSinceMark(2));
    ByteArray now = memoryRecord(1);
    // The byte at kReserved is left out of the comparison by copying its earlier value over.
    now[kReserved - 1] = before[kReserved - 1];
    EXPECT_EQ(now, before);
    // Any port but 0 reads the expanded port.
    poke(1, 115, 8);
    EXPECT_EQ(settings->Rs232Settings(5).BaudRate, 8);
}

TEST_F(PortSettings, DefaultRouterPortIsStoredLessOne)
{
    struct Case {
        std::int32_t port, value;
        std::uint8_t stored;
        std::int32_t readBack;
    };
    // A value of 0 wraps to 255 when 1 is taken off, and that byte reads back as 0, meaning no
    // port. Any port but 0 uses byte 163, as the case with port 7 shows.
    for (const Case &c : {Case{0, 0, 255, 0}, Case{0, 8, 7, 8}, Case{0, 1, 0, 1}, Case{1, 3, 2, 3}, Case{7, 5, 4, 5}}) {
        settings->SetDefaultRouterPort(c.port, c.value);
        expectBoth(c.port == 0 ? 121 : 163, c.stored);
        EXPECT_EQ(settings->DefaultRouterPort(c.port), c.readBack) << c.port << " " << c.value;
    }
    // A stored 200 would give 201, which is no router port from 1 to 8, so the getter answers 0.
    poke(1, 121, 200);
    EXPECT_EQ(settings->DefaultRouterPort(0), 0);
    poke(1, 121, 7);
    EXPECT_EQ(settings->DefaultRouterPort(0), 8);
}

TEST_F(PortSettings, RouterPortsHaveTheirOwnByteOrder)
{
    // Each field has a run of eight bytes, one per router port, in the order baud, parity, data
    // bits, stop bits, input processing. For port 0 the baud run starts at 122, so router port 3
    // is at 124 and its other fields follow at steps of 8.
    settings->SetRouterRs232Settings(0, 3, {7, 2, 1, 0, 0});
    for (auto [at, v] : {std::pair{124, 7}, {132, 0}, {140, 2}, {148, 1}, {156, 0}})
        expectBoth(at, static_cast<std::uint8_t>(v));
    EXPECT_EQ(settings->RouterRs232Settings(0, 3), (Rs232PortSettings{7, 2, 1, 0, 0}));
    settings->SetRouterRs232Settings(1, 8, {9, 0, 2, 1, 1});
    for (auto [at, v] : {std::pair{171, 9}, {179, 1}, {187, 0}, {195, 2}, {203, 1}})
        expectBoth(at, static_cast<std::uint8_t>(v));
    // Input processing is written as 1 and comes back as -1.
    EXPECT_EQ(settings->RouterRs232Settings(1, 8), (Rs232PortSettings{9, 0, 2, 1, -1}));
    EXPECT_EQ(settings->RouterRs232Settings(1, 0), Rs232PortSettings{});
    EXPECT_EQ(settings->RouterRs232Settings(0, 1), (Rs232PortSettings{5, 3, 0, 2, -1})) << "the default";
}

TEST_F(PortSettings, ACodeThatIsNoByteKeepsItsByteAndTheRestIsWritten)
{
    // Only the baud code 300 is dropped, leaving the default 5; the -1 for input processing is
    // stored as 1.
    settings->SetRs232Settings(0, {300, 2, 1, 0, -1});
    expectBothSpan(108, {5, 2, 1, 0, 1});
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelSystemSettings.RS232Settings")));
}

TEST_F(PortSettings, RouterUseAndTunerOutputs)
{
    settings->SetUsesExpandedPort(0, true);
    expectBoth(120, 1);
    EXPECT_TRUE(settings->UsesExpandedPort(0));
    EXPECT_FALSE(settings->UsesExpandedPort(1));
    // Port 3 lands on byte 162, the expanded port's flag.
    settings->SetUsesExpandedPort(3, true);
    expectBoth(162, 1);

    EXPECT_EQ(settings->DualTunerOrvoInput(1), 0);
    EXPECT_EQ(settings->DualTunerOrvoInput(2), 1);
    // Outputs 1 and 2 live in bytes 204 and 205; an output without a byte reads as 0.
    EXPECT_EQ(settings->DualTunerOrvoInput(3), 0);
    settings->SetDualTunerOrvoInput(2, 5);
    expectBoth(205, 5);
    mark();
    settings->SetDualTunerOrvoInput(3, 4);
    EXPECT_TRUE(savedSinceMark(1)) << "saved for any output";
    // A value that is no byte is refused to the caller before any write.
    mark();
    // Unlike the other setters, which log an oversized value and carry on, this one throws to its
    // caller.
    EXPECT_THROW(settings->SetDualTunerOrvoInput(1, 300), orvo::RuntimeError);
    expectBoth(204, 0);
    EXPECT_FALSE(savedSinceMark(1));
}

} // namespace
