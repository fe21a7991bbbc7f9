// The firmware upgrade against the simulated unit: the warm way through the
// running firmware's updater, the cold way through the boot ROM, bootstrap
// and loader, the firmware files checked before anything goes out, and each
// failure's code with the port left closed.
#include "FirmwareFiles.h"
#include "LinkFixture.h"

#include "app/link/CDownLoadFirmware.h"

namespace {

using firmwarefile::Entry;
using firmwarefile::image;

// The last two vectors hold the chunk totals announced for each phase, so a missing or repeated
// announcement shows up. The plain counter adds up the chunks of all phases.
struct Events {
    std::vector<std::int32_t> errors;
    int chunks = 0;
    std::vector<std::int32_t> firmwareChunks, loaderChunks;
};

// Holds one good file of each kind and one CDownLoadFirmware with its signals recorded in ev.
// Tests replace single files or arm faults on the unit, then read and start.
class Firmware : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        QObject::connect(&fw, &CDownLoadFirmware::Error, [&](std::int32_t c) { ev.errors.push_back(c); });
        QObject::connect(&fw, &CDownLoadFirmware::ChunkSent, [&] { ++ev.chunks; });
        QObject::connect(&fw, &CDownLoadFirmware::SendingFirmware, [&](std::int32_t n) { ev.firmwareChunks.push_back(n); });
        QObject::connect(&fw, &CDownLoadFirmware::SendingFirmwareLoader,
                         [&](std::int32_t n) { ev.loaderChunks.push_back(n); });
        // In chunks, the firmware takes 3 of up to 128 bytes, the updater 1 and the loader 3 of up
        // to 10. The fault positions and chunk counts in the tests below depend on these sizes.
        firmware = write("new.fdl", image({{2, 0x8000, 300, 0}}, pattern(300, 11)));
        updater = write("Sarvelupdater.bin", image({{1, 0x1000, 50, 0}}, pattern(50, 3)));
        loader = write("Sarvelloader.bin", image({{0, 0x0100, 25, 0}}, pattern(25, 5)));
        bootstrap = write("Sarvelbootload.bin", image({{0, 0x0000, 30, 0}}, pattern(30, 7)));
    }
    QString write(const char *name, const Bytes &b)
    {
        // The file is closed on return, so the path can be read at once. An existing file of that
        // name is overwritten.
        const QString path = QString::fromStdString(home.file(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
        return path;
    }
    // What the unit receives of a program file, as the PC sends it.
    static Bytes delivery(const std::vector<std::pair<Bytes, Bytes>> &programs)
    {
        // The program count goes first. One 0xFF follows each program's block and two more end the
        // file, so the last block has three behind it.
        Bytes out{static_cast<std::uint8_t>(programs.size())};
        for (const auto &[header, data] : programs)
            out = cat({out, header, sentBlock(data), {0xFF}});
        return cat({out, {0xFF, 0xFF}});
    }
    // Both ways out, success and failure, must leave the line in this state.
    void expectClosed()
    {
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }

    CDownLoadFirmware fw{&comm};
    Events ev;
    QString firmware, updater, loader, bootstrap;
};

TEST_F(Firmware, WarmUpgradeByteForByte)
{
    // The return value is the sum of the program sizes, 300 + 50, and 0 stands for a refused file.
    ASSERT_EQ(fw.ReadWarmBinFiles(firmware, updater), 350);
    ASSERT_TRUE(fw.StartWarmFirmWareDownload());
    EXPECT_TRUE(ev.errors.empty());
    // The worked program: 300 bytes at bank 2, address 0x8000.
    const Bytes fwHeader{2, 0x80, 0x00, 0x01, 0x2C, 1};
    // A header is bank, high and low address, high and low size, then the program number from 1.
    // The size 300 is 0x012C, hence 0x01, 0x2C. The updater goes after 0x2A and the firmware after
    // 0x23, each behind its own handshake.
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x2A}, delivery({{{1, 0x10, 0x00, 0, 50, 1}, pattern(50, 3)}}),
                                   handshake(), {0x23}, delivery({{fwHeader, pattern(300, 11)}})}));
    ASSERT_EQ(unit->Firmware().size(), 1u);
    EXPECT_EQ(unit->Firmware()[0].header, fwHeader);
    EXPECT_EQ(unit->Firmware()[0].data, pattern(300, 11));
    ASSERT_EQ(unit->Updater().size(), 1u);
    EXPECT_EQ(unit->Updater()[0].data, pattern(50, 3));
    // Only the firmware's 3 chunks are announced, yet the updater's chunk is counted in ChunkSent.
    EXPECT_EQ(ev.firmwareChunks, std::vector<std::int32_t>{3});
    EXPECT_EQ(ev.chunks, 1 + 3);
    EXPECT_TRUE(ev.loaderChunks.empty());
    expectClosed();
}

TEST_F(Firmware, EveryProgramOfAFileGoesUnderItsOwnHeader)
{
    // The entries are out of area order and leave bytes unused: program 1 takes bytes 100 to 228
    // and program 2 bytes 0 to 9. Bank -1 goes out as 0xFF.
    firmware = write("two.fdl", image({{3, 0x4000, 129, 100}, {-1, 0x2345, 10, 0}}, pattern(300, 1)));
    // Only the program sizes count, 129 + 10, not the 300 bytes of the area.
    ASSERT_EQ(fw.ReadWarmBinFiles(firmware, updater), 139 + 50);
    ASSERT_TRUE(fw.StartWarmFirmWareDownload());
    const Bytes area = pattern(300, 1);
    const auto programs = unit->Firmware();
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0].header, (Bytes{3, 0x40, 0x00, 0, 129, 1}));
    EXPECT_EQ(programs[0].data, Bytes(area.begin() + 100, area.begin() + 229));
    EXPECT_EQ(programs[1].header, (Bytes{0xFF, 0x23, 0x45, 0, 10, 2}));
    // 139 bytes are announced as two chunks; each program takes its own.
    EXPECT_EQ(ev.firmwareChunks, std::vector<std::int32_t>{2});
    // One chunk for the updater, two for 129 bytes and one for 10.
    EXPECT_EQ(ev.chunks, 1 + 2 + 1);
}

// A missing, damaged or unfit file is refused with its code before the
// port is opened; starting after such a read sends nothing either.
TEST_F(Firmware, FilesAreCheckedBeforeAnythingIsSent)
{
    const QString missing = QString::fromStdString(home.file("none.bin"));
    Bytes truncated = image({{2, 0x8000, 300, 0}}, pattern(300));
    // The full file has 8 + 16 + 300 = 324 bytes, so this cut falls inside the data area.
    truncated.resize(200);
    // Both entries lie within the 20 bytes, so the file itself is well formed. It is refused
    // because an updater or a bootstrap must hold exactly one program.
    const QString twoPrograms = write("two.bin", image({{0, 0, 10, 0}, {0, 10, 10, 10}}, pattern(20)));
    const QString cut = write("cut.fdl", truncated);
    // Offset 10 plus 300 bytes ends at 310 in an area of 300.
    const QString pastTheEnd = write("past.fdl", image({{2, 0x8000, 300, 10}}, pattern(300)));
    const QString noEntries = write("zero.fdl", image({}, pattern(10)));
    // The second file is the updater on the warm way and the loader on the cold way; warm rows
    // leave the bootstrap empty.
    struct Case {
        const char *name;
        bool cold;
        QString firmware, second, bootstrap;
        std::int32_t code;
    };
    // The code names the file at fault: 5 bootstrap, 6 updater, 7 loader, 8 firmware. The other
    // files in a row are good, so the code cannot come from them.
    const Case cases[] = {
        {"no updater", false, firmware, missing, {}, 6},
        {"updater of two programs", false, firmware, twoPrograms, {}, 6},
        {"no firmware", false, missing, updater, {}, 8},
        {"truncated firmware", false, cut, updater, {}, 8},
        {"firmware past the end", false, pastTheEnd, updater, {}, 8},
        {"firmware of no programs", false, noEntries, updater, {}, 8},
        {"no bootstrap", true, firmware, loader, missing, 5},
        {"bootstrap of two programs", true, firmware, loader, twoPrograms, 5},
        {"no loader", true, firmware, missing, bootstrap, 7},
        {"truncated loader", true, firmware, cut, bootstrap, 7},
        {"firmware of no programs, cold", true, noEntries, loader, bootstrap, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case keeps an earlier read from supplying files to this one.
        CDownLoadFirmware f(&comm);
        std::vector<std::int32_t> errors;
        QObject::connect(&f, &CDownLoadFirmware::Error, [&](std::int32_t e) { errors.push_back(e); });
        const std::int32_t total = c.cold ? f.ReadColdBinFiles(c.firmware, c.second, c.bootstrap)
                                          : f.ReadWarmBinFiles(c.firmware, c.second);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(errors, std::vector<std::int32_t>{c.code});
        // Cleared so that the next check sees only what the start reports. It must repeat the code
        // of the failed read.
        errors.clear();
        EXPECT_FALSE(c.cold ? f.StartColdFirmwareDownLoad() : f.StartWarmFirmWareDownload());
        EXPECT_EQ(errors, std::vector<std::int32_t>{c.code});
        expectClosed();
    }
    // Nor does a start without any read.
    CDownLoadFirmware fresh(&comm);
    // With nothing read, the warm start reports the updater and the cold start the bootstrap, not
    // the firmware.
    std::vector<std::int32_t> errors;
    QObject::connect(&fresh, &CDownLoadFirmware::Error, [&](std::int32_t e) { errors.push_back(e); });
    EXPECT_FALSE(fresh.StartWarmFirmWareDownload());
    EXPECT_FALSE(fresh.StartColdFirmwareDownLoad());
    EXPECT_EQ(errors, (std::vector<std::int32_t>{6, 5}));
    // This covers the whole test: no case above may have put a byte on the line.
    EXPECT_TRUE(unit->FromPc().empty());
    EXPECT_EQ(unit->Handshakes(), 0);
}

// Each failure of the warm path: its code, one Error, the port closed with
// RTS off, nothing reported as done.
TEST_F(Firmware, WarmFailures)
{
    struct Case {
        const char *name;
        SimUnit::Faults faults;
        std::int32_t code;
    };
    // Chunks are numbered over both phases: the updater's is 1 and the firmware's are 2 to 4.
    std::vector<Case> cases;
    cases.push_back({"memory error in the firmware", {}, 3});
    cases.back().faults.memoryErrorChunk = 3; // the second firmware chunk
    cases.push_back({"updater command not echoed", {}, 4});
    cases.back().faults.ignoreCommand = 0x2A;
    cases.push_back({"firmware header byte not echoed", {}, 4});
    // The positions count each file's program count and header bytes. The updater uses 7, one
    // count and six header bytes, so the fourth after it is the low address byte in the firmware's
    // header.
    cases.back().faults.programHeaderNoEchoAt = 7 + 4;
    cases.push_back({"updater count not echoed", {}, 4});
    cases.back().faults.programHeaderNoEchoAt = 1;
    cases.push_back({"a chunk refused after its resends", {}, 4});
    // This is the updater's only chunk, damaged more often than the link resends it.
    cases.back().faults.corruptChunk = 1;
    cases.back().faults.corruptTimes = 10;
    cases.push_back({"silent unit", {}, 2});
    cases.back().faults.silenceAfterBytes = 0;
    CaseWait wait(fw.LinkObj());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetFaults(c.faults);
        wait(waitFor(c.faults));
        // One CDownLoadFirmware serves all cases, so its events are cleared and the files read
        // again. A failed run must not spoil the next.
        ev = {};
        ASSERT_GT(fw.ReadWarmBinFiles(firmware, updater), 0);
        EXPECT_FALSE(fw.StartWarmFirmWareDownload());
        // The unit may still be busy with the last bytes, and the next pass changes its faults.
        unit->WaitIdle(3000);
        EXPECT_EQ(ev.errors, std::vector<std::int32_t>{c.code});
        expectClosed();
    }
}

TEST_F(Firmware, AMemoryErrorEndsWithoutClosingBytes)
{
    SimUnit::Faults f;
    f.memoryErrorChunk = 2; // the firmware's first chunk
    unit->SetFaults(f);
    useWait(waitFor(f), &fw.LinkObj());
    ASSERT_GT(fw.ReadWarmBinFiles(firmware, updater), 0);
    EXPECT_FALSE(fw.StartWarmFirmWareDownload());
    EXPECT_EQ(ev.errors, std::vector<std::int32_t>{3});
    const Bytes pc = unit->FromPc();
    // After the firmware's header only its first chunk went out, and the
    // link's resends of it: no 0xFF closes anything.
    const Bytes head{0x23, 1, 2, 0x80, 0x00, 0x01, 0x2C, 1};
    const auto at = std::search(pc.begin(), pc.end(), head.begin(), head.end());
    // Without a match the iterator arithmetic below would run past the end, so the test stops
    // here.
    ASSERT_NE(at, pc.end());
    const Bytes rest(at + static_cast<std::ptrdiff_t>(head.size()), pc.end());
    const Bytes data = pattern(300, 11);
    // A full chunk of 128 data bytes takes 132 bytes on the line, which is the step used below.
    const Bytes first = sentBlock(Bytes(data.begin(), data.begin() + 128));
    ASSERT_GE(rest.size(), first.size());
    EXPECT_EQ(Bytes(rest.begin(), rest.begin() + 132), first);
    // Only whole blocks may follow. A single closing 0xFF would leave a remainder.
    ASSERT_EQ(rest.size() % 132, 0u);
    for (std::size_t i = 132; i < rest.size(); i += 132) {
        // A resend differs from the first sending only in its leading byte, 0x14; the other 131
        // bytes are the same.
        EXPECT_EQ(rest[i], 0x14);
        EXPECT_EQ(Bytes(rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.begin() + static_cast<std::ptrdiff_t>(i) + 132),
                  Bytes(first.begin() + 1, first.end()));
    }
    expectClosed();
}

// A port that will not open again, after the updater or after the loader.
TEST_F(Firmware, APortThatWillNotReopenIsReported)
{
    for (const bool cold : {false, true}) {
        SCOPED_TRACE(cold ? "cold" : "warm");
        ev = {};
        // The pass before left this at 2, so it has to be set back for the first opening to work.
        ProgramSettings::Instance().SerialPort = 1;
        // The last chunk of the first phase takes the port away.
        const int last = cold ? 3 : 1;
        int seen = 0;
        // The connection ends with this object at the end of each pass. The lambda holds
        // references to locals of the pass, so it must not outlive them.
        QObject scope;
        QObject::connect(&fw, &CDownLoadFirmware::ChunkSent, &scope, [&] {
            // The port is already open at this point, so the change takes effect only when it is
            // opened again for the next phase. The loader's last chunk is its third, the updater's
            // its first.
            if (++seen == last)
                ProgramSettings::Instance().SerialPort = 2;
        });
        if (cold) {
            unit->StartInBootMode();
            // On the cold way the booter handshake comes before the files are read, and the port
            // stays open in between.
            ASSERT_TRUE(fw.InitiateBooterHandshake());
            ASSERT_GT(fw.ReadColdBinFiles(firmware, loader, bootstrap), 0);
            EXPECT_FALSE(fw.StartColdFirmwareDownLoad());
        } else {
            ASSERT_GT(fw.ReadWarmBinFiles(firmware, updater), 0);
            EXPECT_FALSE(fw.StartWarmFirmWareDownload());
        }
        // The first phase succeeded, so the one code comes from the reopening.
        EXPECT_EQ(ev.errors, std::vector<std::int32_t>{1});
        expectClosed();
        unit->WaitIdle(3000);
    }
}

TEST_F(Firmware, ColdUpgradeThroughTheBootRom)
{
    unit->StartInBootMode();
    ASSERT_TRUE(fw.InitiateBooterHandshake());
    // These lines must still hold after the handshake returns, because the bootstrap is sent over
    // the port as it stands.
    EXPECT_EQ(comm.Settings(), QStringLiteral("1200,N,8,1"));
    EXPECT_TRUE(comm.RTSEnable());
    EXPECT_TRUE(comm.DTREnable());
    // All three files count: 300 + 25 + 30.
    ASSERT_EQ(fw.ReadColdBinFiles(firmware, loader, bootstrap), 300 + 25 + 30);
    ASSERT_TRUE(fw.StartColdFirmwareDownLoad());
    EXPECT_TRUE(ev.errors.empty());
    EXPECT_EQ(unit->BootStrap(), pattern(30, 7));
    EXPECT_EQ(unit->Loader(), pattern(25, 5));
    ASSERT_EQ(unit->Firmware().size(), 1u);
    EXPECT_EQ(unit->Firmware()[0].data, pattern(300, 11));
    // Firmware has arrived and the unit has left its boot mode.
    EXPECT_FALSE(unit->InBootMode());
    // Two chunk sizes are in play: 25 bytes in tens and 300 bytes in 128s both make 3. The
    // bootstrap adds nothing to the chunk count.
    EXPECT_EQ(ev.loaderChunks, std::vector<std::int32_t>{3});
    EXPECT_EQ(ev.firmwareChunks, std::vector<std::int32_t>{3});
    EXPECT_EQ(ev.chunks, 3 + 3);
    expectClosed();
}

TEST_F(Firmware, ALoaderOfTwoProgramsSendsItsFirstAndAnnouncesBoth)
{
    // The two programs split the area of 40 bytes into 25 and 15.
    loader = write("two-loader.bin", image({{0, 0x100, 25, 0}, {0, 0x200, 15, 25}}, pattern(40, 5)));
    unit->StartInBootMode();
    ASSERT_TRUE(fw.InitiateBooterHandshake());
    ASSERT_EQ(fw.ReadColdBinFiles(firmware, loader, bootstrap), 300 + 40 + 30);
    ASSERT_TRUE(fw.StartColdFirmwareDownLoad());
    EXPECT_EQ(unit->Loader(), pattern(25, 5));
    // The announced count comes from all 40 bytes, which makes 4, although the 25 bytes sent need
    // only 3 chunks.
    EXPECT_EQ(ev.loaderChunks, std::vector<std::int32_t>{4});
}

TEST_F(Firmware, ColdFailures)
{
    struct Case {
        const char *name;
        // When this is false the port has not been opened by the booter handshake, and the start
        // itself must fail with code 4.
        bool handshake;
        SimUnit::Faults faults;
        std::int32_t code;
    };
    std::vector<Case> cases;
    cases.push_back({"no booter handshake before", false, {}, 4});
    cases.push_back({"the bootstrap does not answer", true, {}, 4});
    cases.back().faults.noBootCheckEcho = true;
    cases.push_back({"a loader chunk echoed wrong", true, {}, 4});
    // Byte 12 is in the second chunk of ten, so the first one passes.
    cases.back().faults.loaderEchoWrongAt = 12;
    cases.push_back({"the loader does not link", true, {}, 2});
    // The sum is the opening 0xFF, the bootstrap, the 0xFF at 9600 baud, the loader and one
    // further byte. After that the unit is silent, so the link to the loader fails with code 2
    // instead of 4.
    cases.back().faults.silenceAfterBytes = 1 + 30 + 1 + 25 + 1; // answers once more
    CaseWait wait(fw.LinkObj());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ev = {};
        // A case may have moved the unit out of its boot mode, so each one puts it back before
        // arming its faults.
        unit->StartInBootMode();
        unit->SetFaults(c.faults);
        wait(waitFor(c.faults));
        if (c.handshake)
            ASSERT_TRUE(fw.InitiateBooterHandshake());
        ASSERT_GT(fw.ReadColdBinFiles(firmware, loader, bootstrap), 0);
        EXPECT_FALSE(fw.StartColdFirmwareDownLoad());
        EXPECT_EQ(ev.errors, std::vector<std::int32_t>{c.code});
        // Every one of these failures comes before the firmware phase, so the unit must hold no
        // program.
        EXPECT_TRUE(unit->Firmware().empty());
        expectClosed();
        unit->WaitIdle(3000);
    }
}

TEST_F(Firmware, TheBooterHandshakeOnAPortThatWillNotOpen)
{
    ProgramSettings::Instance().SerialPort = 2;
    EXPECT_FALSE(fw.InitiateBooterHandshake());
    // The handshake reports the port itself, before any file is read or a start is tried.
    EXPECT_EQ(ev.errors, std::vector<std::int32_t>{1});
    expectClosed();
}

} // namespace
