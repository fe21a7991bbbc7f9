/*
 * Runs CPrjRecovery against the simulated unit in both directions: a project file is zipped and
 * stored in the unit as one or two blocks, or blocks placed in the unit are fetched and unpacked
 * under a name the user confirms. The tests compare the bytes the unit received, the blocks or
 * files that result, the error codes signalled and the state of the port afterwards. The fixture
 * supplies the project, while the serial port, the unit and the scripted dialogs come from
 * LinkTest. A store needs ZipProject to succeed first; a fetch needs its dialog answer queued
 * before it starts.
 */
#include "LinkFixture.h"
#include "tests/app/store/FakeProjectHost.h"

#include "app/link/CPrjRecovery.h"

#include <QDir>
#include <QFile>

#include <random>

namespace {

using FakeProject = FakeProjectHost;

// What one operation returned and signalled. Errors are kept as a list, so a code signalled twice
// fails the comparison just as a wrong one does.
struct Outcome {
    bool result = false;
    std::vector<std::int32_t> errors;
    int chunks = 0;
};

class Recovery : public LinkTest {
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        CProjectZip::SetProjectHost(&project);
        QDir().mkpath(homeDir() + "/Jobs");
        project.path = homeDir() + "/Jobs/Demo.pjd";
        // The default project, small and compressible enough for its zip to fit in one block.
        // Tests that need another size overwrite it before zipping.
        writeProject(20000, false);
    }
    void TearDown() override
    {
        // The host is set on the class, not on one object, and points into this fixture, so it
        // must be cleared before the fixture is destroyed.
        CProjectZip::SetProjectHost(nullptr);
        LinkTest::TearDown();
    }
    // A project file of n bytes, compressible or not.
    void writeProject(std::size_t n, bool random)
    {
        Bytes b = pattern(n);
        if (random) {
            // The fixed seed gives the same bytes on each run. Random bytes hardly shrink when
            // zipped, so the file's size decides how many blocks are needed.
            std::mt19937 gen(42);
            for (auto &x : b)
                x = static_cast<std::uint8_t>(gen());
        }
        QFile f(project.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
        original = b;
    }
    // Connects to the signals before calling op, so that errors and chunks reported while it runs
    // are collected, and sets the wait on the link that op will use.
    template <typename F>
    Outcome run(CPrjRecovery &r, F op, Wait wait = Wait::Program)
    {
        Outcome o;
        QObject::connect(&r, &CPrjRecovery::Error, [&](std::int32_t c) { o.errors.push_back(c); });
        QObject::connect(&r, &CPrjRecovery::ChunkSent, [&] { ++o.chunks; });
        useWait(wait, &r.LinkObj());
        o.result = op();
        return o;
    }
    // The zip image of the project as a unit would hold it.
    std::pair<Bytes, Bytes> zippedBlocks()
    {
        // A separate object does the zipping, so the one under test starts without data and can
        // only get the image from the unit.
        CPrjRecovery r(&comm);
        EXPECT_TRUE(r.ZipProject());
        return {r.ZippedData(1), r.ZippedData(2)};
    }
    // The bytes the PC must send for a whole store. 0x82 and the second block appear only when
    // there is one; with a single block its closing 0xFF is followed directly by the last two.
    static Bytes storeTranscript(const Bytes &b1, const Bytes &b2)
    {
        Bytes t = cat({handshake(), {0x26, 0x83, 0x84, 0x81}, sentBlock(b1), {0xFF}});
        if (!b2.empty())
            t = cat({t, {0x82}, sentBlock(b2), {0xFF}});
        return cat({t, {0xFF, 0xFF}});
    }
    // Apart from Jobs, where the source project lies, so a file found here can only come from a
    // fetch.
    QString projectsFolder() const { return homeDir() + "/Projects"; }

    FakeProject project;
    Bytes original;
};

TEST_F(Recovery, StoringOneAndTwoBlocks)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        writeProject(big ? 60000 : 20000, big);
        CPrjRecovery r;
        ASSERT_TRUE(r.ZipProject());
        EXPECT_TRUE(project.open);
        const Bytes b1 = r.ZippedData(1), b2 = r.ZippedData(2);
        EXPECT_EQ(b2.empty(), !big);
        EXPECT_EQ(r.DataLen(), static_cast<std::int32_t>(b1.size() + b2.size()));
        // A full first block is 48640 bytes, which is exactly 380 chunks of 128; the rest of the
        // image goes into the second block.
        if (big)
            EXPECT_EQ(b1.size(), 48640u);
        // The unit's record of received bytes keeps growing over both passes, so only what follows
        // this mark belongs to this store.
        const std::size_t before = unit->FromPc().size();
        const Outcome o = run(r, [&] { return r.DownLoadPrjRecovery(); });
        ASSERT_TRUE(o.result);
        EXPECT_TRUE(o.errors.empty());
        // Each block is rounded up to whole chunks by itself, as its last chunk may be short: 129
        // bytes take (129 + 127) / 128 = 2 chunks.
        EXPECT_EQ(o.chunks, static_cast<int>((b1.size() + 127) / 128 + (b2.size() + 127) / 128));
        const Bytes all = unit->FromPc();
        EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), storeTranscript(b1, b2));
        EXPECT_EQ(unit->ProjectBlock(1), b1);
        EXPECT_EQ(unit->ProjectBlock(2), b2);
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }
}

TEST_F(Recovery, AProjectBeyondTwoBlocksIsNotZipped)
{
    // 100000 random bytes stay above 97280, twice the size of a full first block, even after
    // zipping.
    writeProject(100000, true);
    CPrjRecovery r;
    EXPECT_FALSE(r.ZipProject());
    EXPECT_EQ(r.DataLen(), 0);
    EXPECT_TRUE(project.open);
    const Outcome o = run(r, [&] { return r.DownLoadPrjRecovery(); });
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{4});
    // Without a zipped image the store fails before the handshake: not one byte reaches the unit.
    EXPECT_TRUE(unit->FromPc().empty());
}

TEST_F(Recovery, StoreFaults)
{
    struct Case {
        const char *name;
        std::function<void(SimUnit::Faults &)> arm;
        std::int32_t code;
    };
    // A memory error has its own code, 3, and a unit silent from the start gives 2, since no link
    // comes about. Once the handshake is through, the other failures all end in 4.
    const std::vector<Case> cases{
        {"memory error", [](auto &f) { f.memoryErrorChunk = 5; }, 3},
        {"chunk refused", [](auto &f) { f.corruptChunk = 2; f.corruptTimes = 4; }, 4},
        {"store command ignored", [](auto &f) { f.ignoreCommand = 0x26; }, 4},
        {"silent after the first block", [](auto &f) { f.silenceAfterBytes = 30; }, 4},
        {"silent unit", [](auto &f) { f.silenceAfterBytes = 0; }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPrjRecovery r;
        ASSERT_TRUE(r.ZipProject());
        SimUnit::Faults f;
        c.arm(f);
        unit->SetFaults(f);
        const Outcome o = run(r, [&] { return r.DownLoadPrjRecovery(); }, waitFor(f));
        // The unit runs on its own thread; letting it come to rest keeps this case's traffic out
        // of the next one.
        unit->WaitIdle(3000);
        EXPECT_FALSE(o.result);
        EXPECT_EQ(o.errors, std::vector<std::int32_t>{c.code});
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(comm.RTSEnable());
    }
}

TEST_F(Recovery, FetchingTheProjectBack)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big);
        writeProject(big ? 60000 : 20000, big);
        const auto [b1, b2] = zippedBlocks();
        unit->SetProjectBlocks(b1, b2);
        // The big case answers with another name than the one proposed, which stays Demo.pjd. This
        // shows that the file is written where the user chose.
        const QString target = projectsFolder() + (big ? "/Big.pjd" : "/Demo.pjd");
        dialogs.answerFile({target});
        CPrjRecovery r;
        const std::size_t before = unit->FromPc().size();
        const Outcome o = run(r, [&] { return r.GetProjectFromUnit(); });
        ASSERT_TRUE(o.result);
        EXPECT_TRUE(o.errors.empty());
        EXPECT_EQ(o.chunks, 0);
        EXPECT_EQ(r.RecoveredProjectName(), target);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray got = f.readAll();
        EXPECT_EQ(Bytes(got.begin(), got.end()), original);
        // The user confirmed a name under Projects, proposed from the
        // image's bare name.
        ASSERT_FALSE(dialogs.fileRequests.empty());
        EXPECT_EQ(dialogs.fileRequests.back().title, "Select filename");
        EXPECT_EQ(dialogs.fileRequests.back().fileName, projectsFolder() + "/Demo.pjd");
        // Size query, then each block as an exchange of its own.
        const Bytes all = unit->FromPc();
        Bytes expected = cat({handshake(), {0x25, 0x73, 0x7C, 0x11, 4, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}});
        for (int n = 1; n <= (big ? 2 : 1); ++n) {
            expected = cat({expected, handshake(), {0x25, static_cast<std::uint8_t>(0x70 + n),
                                                    static_cast<std::uint8_t>(0x79 + n)}});
            const Bytes &b = n == 1 ? b1 : b2;
            // One answer per chunk: a lead byte, 0x11 for the first and 0x17 for later ones, then
            // the chunk's length and 0x06. A block of 300 bytes gives lengths 128, 128 and 44.
            for (std::size_t at = 0, i = 0; at < b.size(); at += 128, ++i)
                expected = cat({expected, {static_cast<std::uint8_t>(i == 0 ? 0x11 : 0x17),
                                           static_cast<std::uint8_t>(std::min<std::size_t>(128, b.size() - at)), 0x06}});
            expected = cat({expected, {0xFF, 0xFF, 0xFF}});
        }
        EXPECT_EQ(Bytes(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), expected);
        EXPECT_FALSE(comm.PortOpen());
    }
}

TEST_F(Recovery, FetchFaults)
{
    const auto [b1, b2] = zippedBlocks();
    const Bytes hostile = [] {
        // An image of two files.
        Bytes b{'P', 'K', 5, 6};
        // Zeros fill the zip end record to its 22 bytes, so its entry counts are 0 and it holds no
        // file to recover.
        b.resize(22, 0);
        return b;
    }();
    struct Case {
        const char *name;
        std::function<void(SimUnit::Faults &)> arm;
        Bytes block1;
        bool fetched; // the unit was asked for block 1
        int code;     // 0: recovered
    };
    // A size record holds two 16-bit lengths, low byte first, one for each block; here the second
    // is 0. 10000 is 0x2710 and becomes 0x10, 0x27, 0, 0.
    const auto size = [](std::size_t n) {
        return Bytes{static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8), 0, 0};
    };
    // An impossible size record ends the fetch before block 1 is asked for: 0xFFFF is 65535, more
    // than the 48640 of a full block, and a second block may only follow a full first one. A
    // length off by one shows only after the block has come. A repeated chunk or a single bad CRC
    // is made good.
    const std::vector<Case> cases{
        {"no project in the unit", [](auto &f) { f.sizeRecord = Bytes{0, 0, 0, 0}; }, b1, false, 4},
        {"a size beyond a block", [](auto &f) { f.sizeRecord = Bytes{0xFF, 0xFF, 0, 0}; }, b1, false, 4},
        {"a second block behind a short first", [](auto &f) { f.sizeRecord = Bytes{0x10, 0x27, 1, 0}; }, b1, false, 4},
        {"fewer bytes than announced", [&](auto &f) { f.sizeRecord = size(b1.size() + 1); }, b1, true, 4},
        {"more bytes than announced", [&](auto &f) { f.sizeRecord = size(b1.size() - 1); }, b1, true, 4},
        {"size answer refused", [](auto &f) { f.ignoreCommand = 0x25; }, b1, false, 4},
        {"a chunk sent twice", [](auto &f) { f.repeatSentChunk = 3; }, b1, true, 0},
        {"a chunk with a bad CRC", [](auto &f) { f.badCrcSentChunk = 2; }, b1, true, 0},
        {"silent inside the block", [](auto &f) { f.silenceAfterBytes = 20; }, b1, true, 4},
        {"not a zip image", [](auto &) {}, hostile, true, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what an earlier recovered case left, so the existence checks below speak for
        // this case alone.
        QFile::remove(projectsFolder() + "/Demo.pjd");
        unit->SetProjectBlocks(c.block1, {});
        SimUnit::Faults f;
        c.arm(f);
        unit->SetFaults(f);
        dialogs.answerFile({projectsFolder() + "/Demo.pjd"});
        const std::size_t before = unit->FromPc().size();
        CPrjRecovery r;
        const Outcome o = run(r, [&] { return r.GetProjectFromUnit(); }, waitFor(f));
        unit->WaitIdle(3000);
        // Cases that fail before the dialog leave their answer unused; it must not be taken by the
        // next case.
        dialogs.fileAnswers.clear();
        const Bytes all = unit->FromPc();
        const Bytes sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        // 0x71 is the byte that asks for block 1. The size query uses 0x73 instead, so finding
        // 0x71 shows that the fetch got past the size check.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), 0x71) > 0, c.fetched);
        EXPECT_FALSE(comm.PortOpen());
        if (c.code == 0) {
            EXPECT_TRUE(o.result);
            EXPECT_TRUE(o.errors.empty());
            EXPECT_TRUE(QFile::exists(projectsFolder() + "/Demo.pjd"));
            continue;
        }
        EXPECT_FALSE(o.result);
        EXPECT_EQ(o.errors, std::vector<std::int32_t>{c.code});
        EXPECT_FALSE(QFile::exists(projectsFolder() + "/Demo.pjd"));
        EXPECT_EQ(r.DataLen(), 0);
    }
}

TEST_F(Recovery, AFourZoneUnitKeepsNoProject)
{
    unit = std::make_unique<SimUnit>(48);
    // The new unit has its own device path, so the port setting must be pointed at it before the
    // link opens.
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit->DevicePath());
    // It echoes neither the fetch nor the store.
    CPrjRecovery r;
    // No fault is armed here for waitFor to judge, so the short wait is asked for directly. The
    // error is 4 rather than 2 because the handshake still succeeds.
    const Outcome o = run(r, [&] { return r.GetProjectFromUnit(); }, Wait::UnitFallsSilent);
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{4});
    ASSERT_TRUE(r.ZipProject());
    const Outcome s = run(r, [&] { return r.DownLoadPrjRecovery(); }, Wait::UnitFallsSilent);
    EXPECT_FALSE(s.result);
    EXPECT_EQ(s.errors, std::vector<std::int32_t>{4});
    EXPECT_FALSE(comm.PortOpen());
}

TEST_F(Recovery, CancellingTheNameWritesNothing)
{
    const auto [b1, b2] = zippedBlocks();
    unit->SetProjectBlocks(b1, b2);
    dialogs.cancelFile();
    CPrjRecovery r;
    const Outcome o = run(r, [&] { return r.GetProjectFromUnit(); });
    // The image arrives intact, yet a cancelled dialog counts as a failed fetch and signals 4,
    // like a transfer that broke off.
    EXPECT_FALSE(o.result);
    EXPECT_EQ(o.errors, std::vector<std::int32_t>{4});
    EXPECT_TRUE(QDir(projectsFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(r.RecoveredProjectName(), "");
}

} // namespace
