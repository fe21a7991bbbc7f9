// Parked files: a file a driver layer keeps open between calls may hold
// changes of its own until it is closed for good; what its close writes
// reaches the container at the flush point that closes it, and a close
// that fails is reported there (or by the open that caused it), once.
#include "VolumeFixture.h"
#include "karst2nt/volume/QfsVolume.h"

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What a parked owner holds: bytes still to write at its close, or the
// errno its close fails with.
struct Owner {
    QfsFile *file = nullptr;
    std::vector<uint8_t> pending;
    int32_t failWith = 0;
    int closes = 0;
};

int32_t closeOwner(void *object)
{
    auto *o = static_cast<Owner *>(object);
    ++o->closes;
    int32_t rc = o->failWith;
    if (!rc && !o->pending.empty() &&
        qfs_writeAt(o->file, 0, o->pending.data(), uint32_t(o->pending.size())) != int32_t(o->pending.size()))
        rc = QFS_EIO;
    if (qfs_close(o->file) != 0 && !rc)
        rc = QFS_EIO;
    return rc;
}

class Parked : public VolumeTest {
protected:
    Owner owner;
    const std::vector<uint8_t> before = pattern(3 * 16384, 7), after = pattern(3 * 16384, 8);

    void SetUp() override
    {
        make();
        mount(QFS_CACHE_LAZY);
        putFile("t.qtb", before);
    }
    // Opens t.qtb and parks it with what its close is to do.
    void park(std::vector<uint8_t> pending, int32_t failWith)
    {
        owner.file = open("t.qtb", QFS_O_RDWR);
        ASSERT_NE(owner.file, QFS_BAD_FILE);
        owner.pending = std::move(pending);
        owner.failWith = failWith;
        ASSERT_EQ(qfs_park(owner.file, 1, &owner, u"t.qtb", &owner, &closeOwner), 0);
    }
};

TEST_F(Parked, WhatTheCloseWritesReachesTheHostFileAtTheFlushPoint)
{
    park(after, 0);
    ASSERT_EQ(qfs_sync(vol), 0);
    EXPECT_EQ(owner.closes, 1);
    unmount();
    mount();
    EXPECT_EQ(getFile("t.qtb"), after);

    // the unmount is a flush point as well
    park(before, 0);
    unmount();
    EXPECT_EQ(owner.closes, 2);
    mount();
    EXPECT_EQ(getFile("t.qtb"), before);
}

TEST_F(Parked, AFailedCloseIsReportedOnceByTheFlushPoint)
{
    park({}, QFS_ENOSPC);
    EXPECT_EQ(qfs_sync(vol), -1);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENOSPC);
    EXPECT_EQ(owner.closes, 1);
    EXPECT_EQ(qfs_sync(vol), 0);

    park({}, QFS_EIO);
    EXPECT_NE(qfs_umount(vol), 0);
    vol = nullptr;
    EXPECT_EQ(owner.closes, 2);
}

TEST_F(Parked, AnOpenOfTheParkedInodeClosesItFirstAndFailsWithItsClose)
{
    park(after, 0);
    EXPECT_EQ(getFile("t.qtb"), after);   // the other open sees what the close wrote
    EXPECT_EQ(owner.closes, 1);

    park({}, QFS_EIO);
    EXPECT_EQ(open("t.qtb", QFS_O_RDONLY), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_EIO);
    EXPECT_EQ(owner.closes, 2);
    // reported once: the next open and flush point go through
    EXPECT_EQ(getFile("t.qtb"), after);
    EXPECT_EQ(qfs_sync(vol), 0);
}

// Files parked, handed back and parked again: a flush point closes those
// still parked in the order they were parked last (the order their closes
// write in), and never one its owner holds or closed itself.
TEST_F(Parked, AFlushPointClosesWhatIsParkedInTheOrderOfTheLastParks)
{
    static std::vector<int> order;
    order.clear();
    struct Numbered {
        QfsFile *file = nullptr;
        int number = 0;
    };
    auto closeNumbered = [](void *object) -> int32_t {
        auto *n = static_cast<Numbered *>(object);
        order.push_back(n->number);
        return qfs_close(n->file) == 0 ? 0 : QFS_EIO;
    };
    std::vector<Numbered> files(4);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i);
        putFile(name, pattern(100, uint32_t(i)));
        files[size_t(i)] = {open(name, QFS_O_RDWR), i};
        ASSERT_NE(files[size_t(i)].file, QFS_BAD_FILE);
    }
    const std::u16string names[4] = {u"f0", u"f1", u"f2", u"f3"};
    auto parkIt = [&](int i) {
        return qfs_park(files[size_t(i)].file, 1, &files[size_t(i)], names[i].c_str(), &files[size_t(i)],
                        closeNumbered);
    };
    auto unparkIt = [&](int i) { return qfs_unpark(vol, 1, &files[size_t(i)], names[i].c_str()); };
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(parkIt(i), 0);
    // handed back only for its own kind, record and path, and only once
    EXPECT_EQ(qfs_unpark(vol, 2, &files[0], u"f0"), nullptr);
    EXPECT_EQ(qfs_unpark(vol, 1, &files[0], u"f1"), nullptr);
    EXPECT_EQ(qfs_unpark(vol, 1, &files[0], u"f"), nullptr);
    EXPECT_EQ(unparkIt(0), &files[0]);
    EXPECT_EQ(unparkIt(0), nullptr);
    EXPECT_EQ(unparkIt(2), &files[2]);
    ASSERT_EQ(parkIt(0), 0);   // parked last now
    // file 2 is its owner's, who closes it for good itself
    EXPECT_EQ(qfs_close(files[2].file), 0);
    EXPECT_EQ(unparkIt(2), nullptr);
    ASSERT_EQ(qfs_sync(vol), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0}));
    // the flush point closed them for good: nothing is handed back
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(unparkIt(i), nullptr);
    ASSERT_EQ(qfs_sync(vol), 0);
    EXPECT_EQ(order.size(), 3u);
}

// Parking a changed file writes its inode for a write-through volume; a
// lazy one keeps the inode's block with its other changes until a flush.
TEST_F(Parked, ALazyVolumeKeepsTheParkedInodeUntilTheFlushPoint)
{
    for (int mode : {QFS_CACHE_LAZY, QFS_CACHE_WRITE_THROUGH}) {
        SCOPED_TRACE(mode);
        unmount();
        mount(mode);
        QfsFile *f = open("t.qtb", QFS_O_RDWR);
        ASSERT_NE(f, QFS_BAD_FILE);
        const auto more = pattern(20000, uint32_t(mode) + 3);
        ASSERT_EQ(qfs_lseek(f, 0, QFS_SEEK_END), int32_t(before.size()));
        ASSERT_EQ(qfs_write(f, more.data(), uint32_t(more.size())), int32_t(more.size()));
        const auto hostBefore = readHost(host);
        owner.file = f;
        ASSERT_EQ(qfs_park(f, 1, &owner, u"t.qtb", &owner, &closeOwner), 0);
        if (mode == QFS_CACHE_LAZY)
            EXPECT_EQ(readHost(host), hostBefore);
        else
            EXPECT_NE(readHost(host), hostBefore);
        ASSERT_EQ(qfs_sync(vol), 0);
        unmount();
        mount();
        auto want = before;
        want.insert(want.end(), more.begin(), more.end());
        EXPECT_EQ(getFile("t.qtb"), want);
        putFile("t.qtb", before);
    }
}

// A file parked after reads alone writes its inode only when the access
// time moved to another second since the inode was written; the bytes it
// would write otherwise are those the host file holds already.
TEST_F(Parked, ParkingAfterReadsWritesTheInodeWhenTheAccessTimeMoved)
{
    unmount();
    mount(QFS_CACHE_WRITE_THROUGH);
    QfsFile *f = open("t.qtb", QFS_O_RDONLY);
    ASSERT_NE(f, QFS_BAD_FILE);
    owner.file = f;
    // the file's inode in the host file
    const qfs::Volume &v = *vol;
    const uint32_t number = v.inodes[v.files[f->descriptor].slot].number;
    const uint64_t at = v.base + (v.inodeTableStart + (number - 1) / v.inodesPerBlock) * v.blockSize +
                        (number - 1) % v.inodesPerBlock * 64;
    const int hostFd = ::open(host.c_str(), O_RDONLY);
    ASSERT_GE(hostFd, 0);
    auto inode = [&] {
        std::vector<uint8_t> bytes(64);
        EXPECT_EQ(::pread(hostFd, bytes.data(), 64, off_t(at)), 64);
        return bytes;
    };
    // One read and park: the seconds around it and whether the inode changed.
    struct Cycle {
        std::time_t from, to;
        bool wrote;
        uint32_t atime;
    };
    auto cycle = [&] {
        Cycle c{std::time(nullptr), 0, false, 0};
        uint8_t bytes[16];
        EXPECT_EQ(qfs_readAt(f, 100, bytes, sizeof bytes), int32_t(sizeof bytes));
        const auto was = inode();
        EXPECT_EQ(qfs_park(f, 1, &owner, u"t.qtb", &owner, &closeOwner), 0);
        const auto now = inode();
        c.to = std::time(nullptr);
        c.wrote = now != was;
        c.atime = le32(now, 12);
        EXPECT_EQ(qfs_unpark(vol, 1, &owner, u"t.qtb"), &owner);
        return c;
    };
    // The first cycle leaves its second in the inode; the next, in a later
    // second, writes it; the one after, in that second, writes nothing.
    bool checked = false;
    for (int attempt = 0; attempt < 5 && !checked && !HasFailure(); ++attempt) {
        const Cycle first = cycle();
        while (std::time(nullptr) == first.to)
            usleep(2000);
        const Cycle moved = cycle(), same = cycle();
        if (first.from != first.to || moved.from != moved.to || same.from != moved.to || same.to != same.from)
            continue;
        EXPECT_EQ(first.atime, uint32_t(first.from));
        EXPECT_TRUE(moved.wrote);
        EXPECT_EQ(moved.atime, uint32_t(moved.from));
        EXPECT_FALSE(same.wrote);
        checked = true;
    }
    EXPECT_TRUE(checked);
    ::close(hostFd);
    ASSERT_EQ(qfs_close(f), 0);
    unmount();
    mount();
    EXPECT_EQ(getFile("t.qtb"), before);
}

} // namespace
