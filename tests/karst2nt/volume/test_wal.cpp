// The write-ahead log of a logged mount: each call's changes reach the
// container whole or not at all. A log cut or damaged anywhere in a group
// gives the calls before that group; replaying it again after a kill at
// any of its writes gives the same container; the syncer puts in place
// only what the log holds durably; a clean unmount leaves the changes in
// place and no log.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "KillAtWrite.h"
#include "VolumeFixture.h"

namespace {

constexpr size_t kFileSize = 60000;
constexpr size_t kCallBytes = 40000;   // each call spans three blocks

std::vector<uint8_t> afterCalls(int calls)
{
    std::vector<uint8_t> v(kFileSize, 1);
    for (int c = 1; c <= calls; ++c) {
        const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
        std::copy(p.begin(), p.end(), v.begin() + (c % 2) * 1000);
    }
    return v;
}

class Wal : public VolumeTest {
protected:
    std::string log = host + "-qfw";
    std::vector<uint64_t> logSizes;   // the log's length after each call

    void SetUp() override
    {
        orvo::test::disarmKillAtWrite();
        make();
        mount();
        putFile("a.bin", std::vector<uint8_t>(kFileSize, 1));
        unmount();
    }

    // In a child on a logged mount: calls 1..n, each one write that spans
    // blocks; the child ends without unmounting, as a crash would, and
    // notes the log's length after each call. With pausedAfter, the child
    // waits after that call (the log's window then 1 ms) until something
    // reached the container in place.
    void callsInChild(int n, int pausedAfter = 0)
    {
        const std::string sizes = host + ".sizes";
        pid_t pid = ::fork();
        if (pid == 0) {
            if (pausedAfter)
                ::setenv("KARST_WAL_WINDOW_MS", "1", 1);
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) != 0)
                ::_exit(10);
            QfsFile *f = qfs_openW(v, u"a.bin", QFS_O_RDWR, 6);
            const std::vector<uint8_t> mounted = readHost(host);
            std::string noted;
            for (int c = 1; c <= n; ++c) {
                const std::vector<uint8_t> p = pattern(kCallBytes, uint32_t(c));
                if (f == QFS_BAD_FILE || qfs_lseek(f, (c % 2) * 1000, 0) < 0 ||
                    qfs_write(f, p.data(), uint32_t(p.size())) != int32_t(p.size()))
                    ::_exit(11);
                struct stat st {};
                ::stat(log.c_str(), &st);
                noted += std::to_string(st.st_size) + "\n";
                for (int wait = 0; c == pausedAfter && readHost(host) == mounted; ++wait) {
                    if (wait == 1000)
                        ::_exit(12);
                    ::usleep(10000);
                }
            }
            writeHost(sizes, std::vector<uint8_t>(noted.begin(), noted.end()));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        logSizes.clear();
        std::string text;
        for (uint8_t c : readHost(sizes))
            text += char(c);
        for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
            logSizes.push_back(std::stoull(text.substr(at, next - at)));
        ASSERT_EQ(logSizes.size(), size_t(n));
    }

    std::vector<uint8_t> contentsNow()
    {
        mount();
        std::vector<uint8_t> got = getFile("a.bin");
        unmount();
        return got;
    }
};

TEST_F(Wal, NothingGoesInPlaceBeforeTheLogAndAMountReplaysIt)
{
    const std::vector<uint8_t> before = readHost(host);
    callsInChild(3);
    // the container is as it was: every change waits in the log
    EXPECT_EQ(readHost(host), before);
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(contentsNow(), afterCalls(3));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// The syncer puts in place what the log holds durably, and only that: a
// call after the last sync stays in the log alone, and the replay over
// the blocks already in place gives every call.
TEST_F(Wal, TheSyncerPutsInPlaceOnlyWhatTheLogHoldsDurably)
{
    callsInChild(2, 1);
    const std::vector<uint8_t> placed = readHost(host);
    const std::vector<uint8_t> logged = readHost(log);
    // the first call is in place already: its own file's bytes read back
    // from the container alone, with the log set aside
    std::filesystem::rename(log, log + ".kept");
    EXPECT_EQ(contentsNow(), afterCalls(1));
    writeHost(host, placed);
    writeHost(log, logged);
    EXPECT_EQ(contentsNow(), afterCalls(2));
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(Wal, ATornOrDamagedGroupEndsTheLog)
{
    callsInChild(2);
    const std::vector<uint8_t> container = readHost(host), whole = readHost(log);
    ASSERT_EQ(whole.size(), logSizes[1]);
    const size_t groupTwo = size_t(logSizes[0]);
    struct Case {
        std::string what;
        std::function<std::vector<uint8_t>()> log;
        int calls;
    };
    std::vector<Case> cases = {
        {"whole", [&] { return whole; }, 2},
        {"garbage after the last group", [&] {
             std::vector<uint8_t> l = whole;
             const std::vector<uint8_t> junk = pattern(5000, 9);
             l.insert(l.end(), junk.begin(), junk.end());
             return l;
         }, 2},
        {"a byte of the second group's payload changed", [&] {
             std::vector<uint8_t> l = whole;
             l[groupTwo + 100] ^= 0x40;
             return l;
         }, 1},
        {"the second group's sum changed", [&] {
             std::vector<uint8_t> l = whole;
             l.back() ^= 1;
             return l;
         }, 1},
        {"the header damaged", [&] {
             std::vector<uint8_t> l = whole;
             l[9] ^= 1;
             return l;
         }, 0},
        {"empty", [&] { return std::vector<uint8_t>(); }, 0},
    };
    // cut anywhere inside the second group, or inside the first
    for (size_t cut : {groupTwo + 1, groupTwo + 24, groupTwo + 4096, (groupTwo + whole.size()) / 2, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), [&, cut] {
                             return std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut));
                         }, 1});
    cases.push_back({"cut inside the first group", [&] {
                         return std::vector<uint8_t>(whole.begin(), whole.begin() + long(groupTwo / 2));
                     }, 0});
    for (const Case &c : cases) {
        writeHost(host, container);
        writeHost(log, c.log());
        EXPECT_EQ(contentsNow(), afterCalls(c.calls)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(log)) << c.what;
    }
}

TEST_F(Wal, AReplayKilledAtAnyWriteIsReplayedWhole)
{
    callsInChild(3);
    const std::vector<uint8_t> container = readHost(host), whole = readHost(log);
    bool finished = false;
    for (long killAt = 1; !finished && killAt < 200; ++killAt) {
        writeHost(host, container);
        writeHost(log, whole);
        pid_t pid = ::fork();
        if (pid == 0) {
            orvo::test::armKillAtWrite(killAt);
            QfsVolume *v = nullptr;
            ::_exit(qfs_mountW(path.c_str(), nullptr, 0, QFS_MOUNT_LOGGED, 64, &v) == 0 ? 0 : 10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        finished = WIFEXITED(status);
        EXPECT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << killAt;
        EXPECT_EQ(contentsNow(), afterCalls(3)) << "killed at write " << killAt;
    }
    EXPECT_TRUE(finished);
}

TEST_F(Wal, AnUnmountLeavesTheChangesInPlaceAndNoLog)
{
    mount(QFS_MOUNT_LOGGED);
    QfsFile *f = open("a.bin", QFS_O_RDWR);
    ASSERT_NE(f, QFS_BAD_FILE);
    const std::vector<uint8_t> p = pattern(kCallBytes, 1);
    ASSERT_EQ(qfs_lseek(f, 1000, 0), 1000);
    ASSERT_EQ(qfs_write(f, p.data(), uint32_t(p.size())), int32_t(p.size()));
    // read back through the cache before anything is in place
    ASSERT_EQ(qfs_lseek(f, 0, 0), 0);
    std::vector<uint8_t> got(kFileSize);
    ASSERT_EQ(qfs_read(f, got.data(), uint32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, afterCalls(1));
    ASSERT_EQ(qfs_close(f), 0);
    unmount();
    EXPECT_FALSE(std::filesystem::exists(log));
    // without the log: everything is in the container
    EXPECT_EQ(contentsNow(), afterCalls(1));
}

} // namespace
