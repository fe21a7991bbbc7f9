// Gathers: a write-through volume keeps the data a call changes until the
// gather ends, then writes it whole, neighbouring blocks in one call and in
// the order the changes were made; a write that fails is reported at the
// end and tried again by the next flush.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "VolumeFixture.h"
#include "KillAtWrite.h"

namespace {

constexpr uint32_t B = 16384;   // the block size of make()'s volume

class Gather : public VolumeTest {
protected:
    // Two files of eight blocks each, written one after the other so that
    // each lies in neighbouring blocks.
    std::vector<uint8_t> a0 = pattern(8 * B, 1), b0 = pattern(8 * B, 2);

    void SetUp() override
    {
        orvo::test::disarmKillAtWrite();
        make();
        mount();
        putFile("a.qtb", a0);
        putFile("b.qdx", b0);
        unmount();
    }

    static void put(QfsFile *f, uint32_t at, const std::vector<uint8_t> &bytes)
    {
        if (qfs_writeAt(f, int32_t(at), bytes.data(), uint32_t(bytes.size())) != int32_t(bytes.size()))
            ::_exit(20);
    }

    // In a child: the volume mounted write-through, a.qtb and b.qdx opened
    // (b.qdx unordered when asked), the writes counted (and the child
    // killed before write killAt, 0: never) from the gather's start on,
    // then changes made inside one gather. The exit code is the number of
    // writes up to the gather's end, or 100 + n on a failure n.
    int inChild(long killAt, bool unorderedB, const std::function<void(QfsFile *, QfsFile *)> &changes)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, 0, QFS_CACHE_WRITE_THROUGH, 64, &v) != 0)
                ::_exit(101);
            QfsFile *a = qfs_openW(v, u"a.qtb", QFS_O_RDWR, 6), *b = qfs_openW(v, u"b.qdx", QFS_O_RDWR, 6);
            if (a == QFS_BAD_FILE || b == QFS_BAD_FILE || (unorderedB && qfs_unordered(b) != 0))
                ::_exit(102);
            orvo::test::armKillAtWrite(killAt);
            if (qfs_gather(v, QFS_GATHER_BEGIN) != 0)
                ::_exit(103);
            changes(a, b);
            if (qfs_gather(v, QFS_GATHER_END) != 0)
                ::_exit(105);
            ::_exit(int(std::atol(std::getenv("KARST_WRITES_DONE"))));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
    int writesOf(int status) const
    {
        EXPECT_TRUE(WIFEXITED(status)) << status;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        EXPECT_LT(code, 100) << "the child failed";
        return code;
    }
    static std::vector<uint8_t> with(std::vector<uint8_t> v, uint32_t at, const std::vector<uint8_t> &bytes)
    {
        std::copy(bytes.begin(), bytes.end(), v.begin() + at);
        return v;
    }
};

TEST_F(Gather, ChangesInNeighbouringBlocksGoOutInOneWrite)
{
    const std::vector<uint8_t> x(50, 7), y(10, 8), z(3000, 9);
    const int status = inChild(0, false, [&](QfsFile *a, QfsFile *) {
        put(a, 2 * B + 100, x);
        put(a, 3 * B + 5000, y);
        put(a, 4 * B - 1500, z);   // across the end of block 3 into block 4
    });
    EXPECT_EQ(writesOf(status), 1);
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.qtb"), with(with(with(a0, 2 * B + 100, x), 3 * B + 5000, y), 4 * B - 1500, z));
    EXPECT_EQ(getFile("b.qdx"), b0);
}

TEST_F(Gather, BlocksFarApartGoOutApartAndARewrittenBlockOnce)
{
    const std::vector<uint8_t> x(20, 1), y(20, 2), w(20, 3);
    const int status = inChild(0, false, [&](QfsFile *a, QfsFile *) {
        put(a, 100, x);
        put(a, 6 * B + 100, y);
        put(a, 200, w);   // block 0 again, after block 6: block 0 goes out first, then the rest
    });
    EXPECT_EQ(writesOf(status), 3);
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.qtb"), with(with(with(a0, 100, x), 6 * B + 100, y), 200, w));
}

TEST_F(Gather, AnUnorderedFileJoinsTheWriteNextToIt)
{
    // a.qtb's last block and b.qdx's first are neighbours in the container;
    // a change of a.qtb's block 3 comes between theirs.
    const std::vector<uint8_t> x(30, 4), y(30, 5), m(30, 6);
    auto changes = [&](QfsFile *a, QfsFile *b) {
        put(b, 50, y);
        put(a, 3 * B, m);
        put(a, 8 * B - 80, x);
    };
    const std::vector<uint8_t> start = readHost(host);
    EXPECT_EQ(writesOf(inChild(0, false, changes)), 3);   // b's change may not wait past a's block 3
    writeHost(host, start);                                 // bytes already there need no write
    EXPECT_EQ(writesOf(inChild(0, true, changes)), 2);
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.qtb"), with(with(a0, 3 * B, m), 8 * B - 80, x));
    EXPECT_EQ(getFile("b.qdx"), with(b0, 50, y));
}

// A block between two changed ones joins their write when the cache holds
// it as the file does.
TEST_F(Gather, ACachedBlockBetweenTwoChangesJoinsTheirWrite)
{
    const std::vector<uint8_t> x(40, 0x11), y(40, 0x22);
    const std::vector<uint8_t> start = readHost(host);
    for (bool cached : {false, true}) {
        writeHost(host, start);
        const int status = inChild(0, false, [&](QfsFile *a, QfsFile *) {
            std::vector<uint8_t> middle(B);
            if (cached && qfs_readAt(a, int32_t(3 * B), middle.data(), B) != int32_t(B))
                ::_exit(30);
            put(a, 3 * B - 40, x);
            put(a, 4 * B, y);
        });
        EXPECT_EQ(writesOf(status), cached ? 1 : 2) << (cached ? "cached" : "not cached");
        mount(QFS_MOUNT_READONLY);
        EXPECT_EQ(getFile("a.qtb"), with(with(a0, 3 * B - 40, x), 4 * B, y));
        unmount();
    }
}

// Killed before each write of a gather's end: a change never reaches the
// file before one made earlier in another block of an ordered file.
TEST_F(Gather, AKilledEndKeepsTheOrderOfTheChanges)
{
    const std::vector<uint8_t> first(40, 0xA1), second(40, 0xB2), third(40, 0xC3);
    auto changes = [&](QfsFile *a, QfsFile *b) {
        put(a, 5 * B + 10, first);
        put(b, 3 * B, third);
        put(a, 1 * B + 10, second);   // far from the first: a write of its own, after it
    };
    const std::vector<uint8_t> start = readHost(host);
    const int total = writesOf(inChild(0, false, changes));
    ASSERT_GE(total, 2);
    for (long n = 1; n <= total; ++n) {
        writeHost(host, start);
        const int status = inChild(n, false, changes);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before write " << n;
        mount(QFS_MOUNT_READONLY);
        const std::vector<uint8_t> a = getFile("a.qtb"), b = getFile("b.qdx");
        unmount();
        const bool hasFirst = std::equal(first.begin(), first.end(), a.begin() + 5 * B + 10);
        const bool hasSecond = std::equal(second.begin(), second.end(), a.begin() + 1 * B + 10);
        const bool hasThird = std::equal(third.begin(), third.end(), b.begin() + 3 * B);
        EXPECT_TRUE(hasFirst || !hasThird) << "killed before write " << n;
        EXPECT_TRUE(hasThird || !hasSecond) << "killed before write " << n;
        EXPECT_EQ(n > 1, hasFirst) << "killed before write " << n;
    }
}

// A write the host refuses (beyond the file size limit) fails the gather's
// end with ENOSPC; the change keeps waiting and the next flush writes it.
TEST_F(Gather, AFailedWriteIsReportedAndTriedAgain)
{
    const std::vector<uint8_t> x(100, 0x5A);
    pid_t pid = ::fork();
    if (pid == 0) {
        QfsVolume *v = nullptr;
        if (qfs_mountW(path.c_str(), nullptr, 0, QFS_CACHE_WRITE_THROUGH, 64, &v) != 0)
            ::_exit(1);
        QfsFile *a = qfs_openW(v, u"a.qtb", QFS_O_RDWR, 6);
        if (a == QFS_BAD_FILE)
            ::_exit(2);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{}, low{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        low = old;
        low.rlim_cur = 4 * B;   // below every block of the files
        if (::setrlimit(RLIMIT_FSIZE, &low) != 0 || qfs_gather(v, QFS_GATHER_BEGIN) != 0)
            ::_exit(3);
        if (qfs_writeAt(a, int32_t(6 * B), x.data(), uint32_t(x.size())) != int32_t(x.size()))
            ::_exit(4);   // the change itself is taken: it only waits
        if (qfs_gather(v, QFS_GATHER_END) != -1 || qfs_geterrno(v) != QFS_ENOSPC)
            ::_exit(5);
        if (::setrlimit(RLIMIT_FSIZE, &old) != 0 || qfs_sync(v) != 0)
            ::_exit(6);
        if (qfs_gather(v, QFS_GATHER_END) != -1 || qfs_geterrno(v) != QFS_EINVAL)
            ::_exit(7);   // an end without a start
        ::_exit(qfs_umount(v) == 0 ? 0 : 8);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    mount(QFS_MOUNT_READONLY);
    EXPECT_EQ(getFile("a.qtb"), with(a0, 6 * B, x));
}

} // namespace
