// A write-through volume whose writes go again and again to the same place
// stores them into a mapping of the host file instead of making calls. Every
// call's bytes must still be in the host file when it returns, as a reader of
// the file sees it; the file must hold the same bytes as one written by
// calls only; and a kill before any write must leave exactly the writes
// before it, each write point counted as before. The mapping is made only
// after a run of writes and goes at a catalog change; a lazy mount maps the
// metadata it writes again and again (a growing file's bitmap) as well.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <fstream>
#include <ostream>

#include "VolumeFixture.h"
#include "karst2nt/volume/QfsVolume.h"
#include "KillAtWrite.h"

namespace {

// Each record holds a marker found nowhere else and a count.
std::vector<uint8_t> record(uint32_t n)
{
    std::vector<uint8_t> r(24);
    std::memcpy(r.data(), "host-map-record!", 16);
    for (int i = 0; i < 8; ++i)
        r[size_t(16 + i)] = uint8_t(n >> (8 * (i % 4)));
    return r;
}

// The count of the record the host file holds, -1 for none or another one.
long countInHost(const std::string &host)
{
    const std::vector<uint8_t> bytes = readHost(host);
    const auto first = record(0);
    auto at = std::search(bytes.begin(), bytes.end(), first.begin(), first.begin() + 16);
    if (at == bytes.end() || bytes.end() - at < 24 ||
        std::search(at + 1, bytes.end(), first.begin(), first.begin() + 16) != bytes.end())
        return -1;
    const uint32_t n = uint32_t(at[16]) | uint32_t(at[17]) << 8 | uint32_t(at[18]) << 16 | uint32_t(at[19]) << 24;
    return std::equal(at, at + 24, record(n).begin()) ? long(n) : -1;
}

// Whether this process maps the host file.
bool mapsHost(const std::string &host)
{
    char *full = ::realpath(host.c_str(), nullptr);
    const std::string name = full ? full : host;
    std::free(full);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
            return true;
    return false;
}

struct Kind {
    const char *name;
    int blockSizeCode;
    int flags;
    int offset;   // where the volume starts in the host file, -1: after the stagger marker
};

void PrintTo(const Kind &kind, std::ostream *out) { *out << kind.name; }

// Runs two writings of the same work, each from the host file's bytes
// before, with the volume's clock held at one second (the inodes' times are
// then alike however long the writings take), and answers the host file the
// first left; the second's stays in the file.
std::vector<uint8_t> bothAtOneTime(const std::string &host, const std::function<void()> &first,
                                   const std::function<void()> &second)
{
    const std::vector<uint8_t> before = readHost(host);
    struct HeldClock {
        HeldClock() { qfs::holdClockAt(uint32_t(std::time(nullptr))); }
        ~HeldClock() { qfs::holdClockAt(0); }
    } held;
    writeHost(host, before);
    first();
    std::vector<uint8_t> firstLeft = readHost(host);
    writeHost(host, before);
    second();
    return firstLeft;
}

class MappedWrites : public VolumeTest, public ::testing::WithParamInterface<Kind> {
protected:
    // more than the writes a mount makes before it maps the file
    static constexpr int kRecords = 80;
    static constexpr uint32_t kAt = 5000;   // inside the file's first blocks
    std::vector<uint8_t> start = pattern(40000, 7);

    void SetUp() override
    {
        orvo::test::disarmKillAtWrite();
        make(GetParam().blockSizeCode, 1, 300, 20, GetParam().flags);
        mount(QFS_CACHE_WRITE_THROUGH, 64, GetParam().offset);
        putFile("t.qtb", start);
        unmount();
    }
    bool plain() const { return !(GetParam().flags & QFS_MKFS_SCRAMBLE); }
    std::vector<uint8_t> expected(uint32_t last) const
    {
        std::vector<uint8_t> want = start;
        const auto r = record(last);
        std::copy(r.begin(), r.end(), want.begin() + kAt);
        return want;
    }
    // Writes records from..to into the file, each by one call, with the
    // check after each call.
    void writeRecords(int count, const std::function<void(uint32_t)> &afterEach) { writeRecords(1, count, afterEach); }
    void writeRecords(int from, int to, const std::function<void(uint32_t)> &afterEach)
    {
        QfsFile *f = open("t.qtb", QFS_O_RDWR);
        ASSERT_NE(f, QFS_BAD_FILE);
        for (int n = from; n <= to; ++n) {
            const auto r = record(uint32_t(n));
            ASSERT_EQ(qfs_writeAt(f, int32_t(kAt), r.data(), uint32_t(r.size())), int32_t(r.size()));
            afterEach(uint32_t(n));
        }
        ASSERT_EQ(qfs_close(f), 0);
    }
    int inChild(long killAt)
    {
        pid_t pid = ::fork();
        if (pid == 0) {
            QfsVolume *v = nullptr;
            if (qfs_mountW(path.c_str(), nullptr, GetParam().offset, QFS_CACHE_WRITE_THROUGH, 64, &v) != 0)
                ::_exit(101);
            QfsFile *f = qfs_openW(v, u"t.qtb", QFS_O_RDWR, 6);
            if (f == QFS_BAD_FILE)
                ::_exit(102);
            orvo::test::armKillAtWrite(killAt);
            for (int n = 1; n <= kRecords; ++n) {
                const auto r = record(uint32_t(n));
                if (qfs_writeAt(f, int32_t(kAt), r.data(), uint32_t(r.size())) != int32_t(r.size()))
                    ::_exit(103);
            }
            ::_exit(int(std::atol(std::getenv("KARST_WRITES_DONE"))));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }
};

TEST_P(MappedWrites, EachCallIsInTheHostFileWhenItReturns)
{
    mount(QFS_CACHE_WRITE_THROUGH, 64, GetParam().offset);
    writeRecords(kRecords, [&](uint32_t n) {
        if (plain())
            ASSERT_EQ(countInHost(host), long(n));
    });
    // the place took stores: the host file is mapped
    EXPECT_TRUE(mapsHost(host));
    unmount();
    EXPECT_FALSE(mapsHost(host));
    mount(QFS_MOUNT_READONLY, 64, GetParam().offset);
    EXPECT_EQ(getFile("t.qtb"), expected(kRecords));
}

TEST_P(MappedWrites, TheHostFileIsTheOneCallsAloneWrite)
{
    // the same writes, each on a mount of its own, so that none is stored
    // into a mapping
    const std::vector<uint8_t> byCalls = bothAtOneTime(
        host,
        [&] {
            for (int n = 1; n <= kRecords; ++n) {
                mount(QFS_CACHE_WRITE_THROUGH, 64, GetParam().offset);
                QfsFile *f = open("t.qtb", QFS_O_RDWR);
                const auto r = record(uint32_t(n));
                ASSERT_EQ(qfs_writeAt(f, int32_t(kAt), r.data(), uint32_t(r.size())), int32_t(r.size()));
                ASSERT_EQ(qfs_close(f), 0);
                EXPECT_FALSE(mapsHost(host));
                unmount();
            }
        },
        [&] {
            mount(QFS_CACHE_WRITE_THROUGH, 64, GetParam().offset);
            writeRecords(kRecords, [](uint32_t) {});
            unmount();
        });
    EXPECT_TRUE(readHost(host) == byCalls);
}

TEST_P(MappedWrites, AKillBeforeAnyWriteLeavesTheWritesBeforeIt)
{
    const std::vector<uint8_t> before = readHost(host);
    const int all = inChild(0);
    ASSERT_TRUE(WIFEXITED(all));
    const int writes = WEXITSTATUS(all);
    ASSERT_GE(writes, kRecords);
    ASSERT_LT(writes, 2 * kRecords);
    // every record is a write point of its own, in order, and none is cut
    std::vector<long> seen;
    for (int k = 1; k <= writes + 1; ++k) {
        writeHost(host, before);
        const int status = inChild(k);
        if (k <= writes) {
            ASSERT_TRUE(WIFSIGNALED(status)) << k;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << k;
        }
        mount(QFS_MOUNT_READONLY, 64, GetParam().offset);
        const std::vector<uint8_t> bytes = getFile("t.qtb");
        unmount();
        ASSERT_EQ(bytes.size(), start.size()) << k;
        long n = -1;
        for (long c = 0; c <= kRecords && n < 0; ++c)
            if (bytes == (c ? expected(uint32_t(c)) : start))
                n = c;
        ASSERT_GE(n, 0) << "a record cut at kill point " << k;
        if (!seen.empty())
            EXPECT_GE(n, seen.back()) << k;
        seen.push_back(n);
    }
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), kRecords);
    for (long c = 0; c <= kRecords; ++c)
        EXPECT_NE(std::find(seen.begin(), seen.end(), c), seen.end()) << "record " << c << " had no write point";
}

TEST_P(MappedWrites, TheMappingWaitsForARunOfWritesAndGoesAtACatalogChange)
{
    mount(QFS_CACHE_WRITE_THROUGH, 64, GetParam().offset);
    // a few writes (a table made) stay calls
    writeRecords(1, 20, [](uint32_t) {});
    EXPECT_FALSE(mapsHost(host));
    writeRecords(21, kRecords, [](uint32_t) {});
    EXPECT_TRUE(mapsHost(host));
    // a catalog change gives the mapping back; what it took is in the file
    ASSERT_EQ(qfs_batch(vol, QFS_BATCH_FLUSH), 0);
    EXPECT_FALSE(mapsHost(host));
    if (plain())
        EXPECT_EQ(countInHost(host), long(kRecords));
    // and a new run of writes makes it again
    writeRecords(kRecords + 1, kRecords + 20, [](uint32_t) {});
    EXPECT_FALSE(mapsHost(host));
    if (plain())
        EXPECT_EQ(countInHost(host), long(kRecords + 20));
    writeRecords(kRecords + 21, 2 * kRecords, [](uint32_t) {});
    EXPECT_TRUE(mapsHost(host));
    if (plain())
        EXPECT_EQ(countInHost(host), long(2 * kRecords));
    unmount();
    EXPECT_FALSE(mapsHost(host));
    mount(QFS_MOUNT_READONLY, 64, GetParam().offset);
    EXPECT_EQ(getFile("t.qtb"), expected(2 * kRecords));
}

// A file grown a block at a time writes the cluster bitmap at each block,
// which a lazy mount writes at once like all its metadata: those writes go
// into the mapping, and the container left is the one a write-through
// mount leaves for the same work.
TEST_P(MappedWrites, ALazyMountMapsTheMetadataAGrowingFileWritesAgainAndAgain)
{
    const uint32_t block = 128u << GetParam().blockSizeCode;
    constexpr int kBlocks = 90;
    std::vector<std::vector<uint8_t>> data;
    for (int n = 0; n < kBlocks; ++n)
        data.push_back(pattern(block, uint32_t(n + 1)));
    auto grow = [&](int mode, bool mapped) {
        mount(mode, 64, GetParam().offset);
        QfsFile *f = qfs_creatW(vol, u"g.qtb", 6);
        ASSERT_NE(f, QFS_BAD_FILE) << qfs_geterrno(vol);
        for (int n = 0; n < kBlocks; ++n)
            ASSERT_EQ(qfs_write(f, data[size_t(n)].data(), block), int32_t(block)) << n;
        if (mapped)
            EXPECT_TRUE(mapsHost(host));
        ASSERT_EQ(qfs_close(f), 0);
        unmount();
    };
    bool firstTry = true;
    const std::vector<uint8_t> lazy = bothAtOneTime(
        host,
        [&] {
            grow(QFS_CACHE_LAZY, firstTry);
            firstTry = false;
        },
        [&] { grow(QFS_CACHE_WRITE_THROUGH, false); });
    EXPECT_TRUE(readHost(host) == lazy);
    mount(QFS_MOUNT_READONLY, 64, GetParam().offset);
    const std::vector<uint8_t> got = getFile("g.qtb");
    ASSERT_EQ(got.size(), size_t(kBlocks) * block);
    for (int n = 0; n < kBlocks; ++n)
        ASSERT_TRUE(std::equal(got.begin() + std::ptrdiff_t(n) * block, got.begin() + std::ptrdiff_t(n + 1) * block,
                               data[size_t(n)].begin()))
            << n;
    EXPECT_EQ(getFile("t.qtb"), start);
}

INSTANTIATE_TEST_SUITE_P(Volumes, MappedWrites,
                         ::testing::Values(Kind{"Blocks16K", 8, 0, 0}, Kind{"Blocks1K", 4, 0, 0},
                                           Kind{"Scrambled", 8, QFS_MKFS_SCRAMBLE, 0},
                                           Kind{"Staggered", 8, QFS_MKFS_STAGGER, -1}),
                         [](const ::testing::TestParamInfo<Kind> &info) { return std::string(info.param.name); });

} // namespace
