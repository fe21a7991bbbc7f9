// Batches: held changes reach the host file only when the batch ends, and
// whole; a side log that a crash left is written again at the next mount
// that may write, read through by a read-only one, and ignored when cut
// short.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "VolumeFixture.h"
#include "KillAtWrite.h"

namespace {

uint64_t getLe(const std::vector<uint8_t> &bytes, size_t at)
{
    uint64_t v = 0;
    for (size_t i = 8; i-- > 0;)
        v = v << 8 | bytes[at + i];
    return v;
}

class Batch : public VolumeTest {
protected:
    std::string log = host + "-qfj";
    std::vector<uint8_t> first = std::vector<uint8_t>(3000, 1), second = std::vector<uint8_t>(9000, 2);

    void SetUp() override
    {
        orvo::test::disarmKillAtWrite();
        make();
        mount();
        putFile("a.bin", first);
        unmount();
    }

    // With it, the killed batch follows one of the same mount whose log
    // was larger (c.bin made, 700 KB), and writes its log over that one.
    bool afterLargerBatch = false;
    // With it, the killed batch is begun synced: its log keeps only the
    // bytes that differ from what the host file holds.
    bool synced = false;

    // In a child: the batch's changes (a.bin rewritten, b.bin made), its
    // end killed before its n-th write (0: never). Returns the wait status.
    int batchInChild(long killAt)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, 0, 64, &v) != 0)
                ::_exit(10);
            if (afterLargerBatch) {
                // armed beyond reach, so that the seam counts from the re-arming below
                orvo::test::armKillAtWrite(1000000000);
                const std::vector<uint8_t> large(700 * 1024, 3);
                QfsFile *c = qfs_creatW(v, u"c.bin", 6);
                if (qfs_batch(v, QFS_BATCH_BEGIN) != 0 || c == QFS_BAD_FILE ||
                    qfs_write(c, large.data(), uint32_t(large.size())) != int32_t(large.size()) || qfs_close(c) ||
                    qfs_batch(v, QFS_BATCH_END) != 0)
                    ::_exit(13);
            }
            if (qfs_batch(v, synced ? QFS_BATCH_BEGIN_SYNCED : QFS_BATCH_BEGIN) != 0)
                ::_exit(10);
            QfsFile *a = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
            QfsFile *b = qfs_creatW(v, u"b.bin", 6);
            const auto n = static_cast<uint32_t>(second.size());
            if (a == QFS_BAD_FILE || b == QFS_BAD_FILE || qfs_write(a, second.data(), n) != int32_t(n) ||
                qfs_write(b, second.data(), n) != int32_t(n) || qfs_close(a) || qfs_close(b))
                ::_exit(11);
            orvo::test::armKillAtWrite(killAt);
            ::_exit(qfs_batch(v, QFS_BATCH_END) == 0 ? 0 : 12);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    bool larger() { return !afterLargerBatch || getFile("c.bin") == std::vector<uint8_t>(700 * 1024, 3); }
    bool before()
    {
        return getFile("a.bin") == first && qfs_accessW(vol, u"b.bin", 0) != 0 && larger();
    }
    bool after() { return getFile("a.bin") == second && getFile("b.bin") == second && larger(); }
    // The batch's end killed before each of its writes in turn: how many
    // kills the next mount mended from a whole log, how many left the batch
    // absent, and how many left a log without its header.
    struct Kills {
        int mended = 0, absent = 0, headless = 0, overLonger = 0;
        uint64_t largestRecords = 0; // bytes of records in a whole log
    };
    Kills killEverywhere();
    // The bytes of a whole log, from a batch killed just before its first
    // write in place (empty when no kill left one).
    std::vector<uint8_t> killedWithWholeLog(const std::vector<uint8_t> &start)
    {
        for (long n = 1; n < 10 && !logWhole(); ++n) {
            writeHost(host, start);
            std::filesystem::remove(log);
            if (!WIFSIGNALED(batchInChild(n)))
                return {};
        }
        return logWhole() ? readHost(log) : std::vector<uint8_t>();
    }
    // The log's header goes last: a log that has it holds every record.
    bool logWhole()
    {
        if (!std::filesystem::exists(log) || std::filesystem::file_size(log) <= 40)
            return false;
        const std::vector<uint8_t> bytes = readHost(log);
        return bytes[0] == 'Q' && bytes[1] == 'F' && bytes[2] == 'L' && bytes[3] == 'J';
    }
};

TEST_F(Batch, HeldChangesReachTheHostFileOnlyAtTheEnd)
{
    const std::vector<uint8_t> start = readHost(host);
    mount();
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_BEGIN), 0);
    putFile("b.bin", second);
    QfsFile *a = open("a.bin", QFS_O_RDWR);
    ASSERT_EQ(qfs_write(a, second.data(), 9000), 9000);
    ASSERT_EQ(qfs_close(a), 0);
    EXPECT_GE(qfs_batch(vol, QFS_BATCH_HELD), 12); // KB: the data and the blocks that describe it
    EXPECT_EQ(readHost(host), start);
    EXPECT_EQ(getFile("a.bin"), second); // the cache answers with what it holds
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_END), 0);
    EXPECT_EQ(qfs_batch(vol, QFS_BATCH_HELD), 0);
    EXPECT_NE(readHost(host), start);
    // The log stays for the mount's next batch, its header cleared: no batch
    // to mend from; the unmount removes it.
    ASSERT_TRUE(std::filesystem::exists(log));
    const std::vector<uint8_t> cleared = readHost(log);
    ASSERT_GE(cleared.size(), 40u);
    EXPECT_EQ(std::vector<uint8_t>(cleared.begin(), cleared.begin() + 40), std::vector<uint8_t>(40, 0));
    // A second batch reuses it and clears it again.
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_BEGIN), 0);
    QfsFile *b = open("b.bin", QFS_O_RDWR);
    ASSERT_EQ(qfs_write(b, first.data(), 3000), 3000);
    ASSERT_EQ(qfs_close(b), 0);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_END), 0);
    EXPECT_FALSE(logWhole());
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_BEGIN), 0);
    b = open("b.bin", QFS_O_RDWR);
    ASSERT_EQ(qfs_write(b, second.data(), 3000), 3000);
    ASSERT_EQ(qfs_close(b), 0);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_END), 0);
    unmount();
    EXPECT_FALSE(std::filesystem::exists(log));
    mount(QFS_MOUNT_READONLY);
    EXPECT_TRUE(after());
}

// A mount that finds the log a crash left after its batch was done (its
// header cleared) ignores it and removes it.
TEST_F(Batch, AClearedLogLeftBehindIsIgnoredAndRemoved)
{
    mount();
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_BEGIN), 0);
    putFile("b.bin", second);
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_END), 0);
    const std::vector<uint8_t> cleared = readHost(log);
    unmount();
    writeHost(log, cleared); // as a kill after the batch leaves it
    mount();
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(getFile("b.bin"), second);
    unmount();
}

// Killed before each write of the batch's end: the next mount shows the
// batch wholly or not at all, and leaves no log.
TEST_F(Batch, AKilledEndLeavesTheBatchWholeOrAbsent)
{
    const Kills k = killEverywhere();
    EXPECT_GT(k.mended, 0);
    EXPECT_GT(k.absent, 0);
}

// A batch whose log goes out in several pieces: killed between them, the
// log has no header yet and the batch is absent.
TEST_F(Batch, ALogOfManyPiecesKilledBetweenThemIsIgnored)
{
    second.resize(700 * 1024);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = uint8_t(i * 7 + i / 4096);
    const Kills k = killEverywhere();
    EXPECT_GT(k.headless, 1);
    EXPECT_GT(k.mended, 0);
    EXPECT_GT(k.absent, k.headless);
}

// A batch whose log is written over the mount's larger earlier log, which
// is not cut: killed before each write, the batch is whole or absent, the
// earlier one whole, and a whole log longer than its records is mended.
TEST_F(Batch, ALogWrittenOverALongerOneKilledAnywhereLeavesTheBatchWholeOrAbsent)
{
    afterLargerBatch = true;
    const Kills k = killEverywhere();
    EXPECT_GT(k.overLonger, 0);
    EXPECT_GT(k.mended, 0);
    EXPECT_GT(k.absent, 0);
}

// Begun synced, a batch that changes a few bytes of a file logs little
// more than those bytes; killed before each write, it is whole or absent.
TEST_F(Batch, ABatchBegunSyncedLogsTheChangedBytesAndIsWholeOrAbsent)
{
    synced = true;
    second = first;
    second.resize(9000, 4);
    // single bytes, some on either side of a 256-byte boundary of the block
    for (size_t at : {size_t(0), size_t(100), size_t(255), size_t(256), size_t(1500), size_t(2047), size_t(2048),
                      size_t(2999)})
        second[at] = 9;
    const Kills k = killEverywhere();
    EXPECT_GT(k.mended, 0);
    EXPECT_GT(k.absent, 0);
    // The changed blocks' whole changed ranges come to about 25,600 bytes
    // (a.bin's and b.bin's data, their inodes, the bitmaps, the folder);
    // a.bin's first 3,000 bytes but eight are the same as before.
    EXPECT_LT(k.largestRecords, 20000u);
}

Batch::Kills Batch::killEverywhere()
{
    Kills k;
    const std::vector<uint8_t> start = readHost(host);
    int status = batchInChild(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (long n = 1;; ++n) {
        writeHost(host, start);
        std::filesystem::remove(log);
        status = batchInChild(n);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // A log cut short (the kill came before its header) reads as none.
        const bool logged = logWhole();
        k.headless += !logged && std::filesystem::exists(log) && std::filesystem::file_size(log) > 40;
        k.overLonger += logged && std::filesystem::file_size(log) > 40 + getLe(readHost(log), 16);
        if (logged)
            k.largestRecords = std::max(k.largestRecords, getLe(readHost(log), 16));
        if (logged) {
            // A read-only mount reads through the log and leaves it.
            mount(QFS_MOUNT_READONLY);
            EXPECT_TRUE(after()) << "killed before write " << n << ", read through the log";
            unmount();
            EXPECT_TRUE(std::filesystem::exists(log));
        }
        mount();
        const bool isAfter = after();
        EXPECT_TRUE(isAfter || before()) << "killed before write " << n;
        k.mended += logged && isAfter;
        k.absent += !isAfter;
        unmount();
        EXPECT_FALSE(std::filesystem::exists(log)) << "killed before write " << n;
        if (HasFailure())
            break;
    }
    return k;
}

TEST_F(Batch, ALogCutShortIsIgnoredAndRemoved)
{
    const std::vector<uint8_t> start = readHost(host);
    std::vector<uint8_t> bytes = killedWithWholeLog(start);
    ASSERT_FALSE(bytes.empty());
    for (size_t keep : {bytes.size() - 1, size_t(20), size_t(0)}) {
        writeHost(host, start);
        writeHost(log, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)));
        mount();
        EXPECT_TRUE(before()) << keep << " bytes of the log";
        unmount();
        EXPECT_FALSE(std::filesystem::exists(log));
    }
    // One changed byte in a record spoils its sum.
    writeHost(host, start);
    bytes[bytes.size() / 2] ^= 0x40;
    writeHost(log, bytes);
    mount();
    EXPECT_TRUE(before());
}

// Logs of the earlier versions that a crash left are still written again:
// the first (its records summed a byte at a time, FNV-1a) and the second
// (its file ends with its records); the third's file may be longer than its
// records; an unknown version is no log.
TEST_F(Batch, LogsOfEarlierVersionsAreStillWrittenAgain)
{
    const std::vector<uint8_t> start = readHost(host);
    const std::vector<uint8_t> written = killedWithWholeLog(start);
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(getLe(written, 4) & 0xFFFFFFFFu, 3u);
    uint64_t fnv = 0xcbf29ce484222325ull;
    for (size_t i = 40; i < written.size(); ++i)
        fnv = (fnv ^ written[i]) * 0x100000001b3ull;
    const uint64_t words = getLe(written, 24);
    const struct {
        uint32_t version;
        uint64_t sum;
        size_t tail; // bytes after the records
        bool mended;
    } cases[] = {
        {1, fnv, 0, true},   {2, words, 0, true},  {3, words, 0, true},   {3, words, 5000, true},
        {2, words, 5000, false}, {1, fnv, 100, false}, {4, words, 0, false},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = written;
        for (int i = 0; i < 4; ++i)
            bytes[4 + size_t(i)] = uint8_t(c.version >> (8 * i));
        for (int i = 0; i < 8; ++i)
            bytes[24 + size_t(i)] = uint8_t(c.sum >> (8 * i));
        bytes.resize(bytes.size() + c.tail, 0x5A);
        writeHost(host, start);
        writeHost(log, bytes);
        mount();
        EXPECT_TRUE(c.mended ? after() : before()) << "version " << c.version << ", " << c.tail << " bytes after";
        unmount();
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

} // namespace
