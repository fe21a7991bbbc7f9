// Parked files: a file a driver layer keeps open between calls may hold
// changes of its own until it is closed for good; what its close writes
// reaches the container at the flush point that closes it, and a close
// that fails is reported there (or by the open that caused it), once.
#include "VolumeFixture.h"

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

} // namespace
