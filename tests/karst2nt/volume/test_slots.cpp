// Inode slots shared by every open handle of a file, and the byte ranges a
// rewrite marks for writing.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>

namespace {

class InodeSlotTest : public VolumeTest {
protected:
    struct Handle {
        QfsFile *file;
        std::string name;   // the name it was opened under
        uint32_t inode;     // the inode it was opened on
    };

    void SetUp() override
    {
        make(8, 1, 8192, 400);
        mount();
    }
    void TearDown() override
    {
        for (Handle &h : open_)
            qfs_close(h.file);
        open_.clear();
        VolumeTest::TearDown();
    }
    uint32_t inodeOf(const std::string &name)
    {
        QfsStat st{};
        EXPECT_EQ(qfs_statW(vol, u16(name).c_str(), &st), 0) << name;
        return st.inode;
    }
    // Every handle on one inode sees the length the others made.
    void expectLengths(const std::map<uint32_t, uint32_t> &length)
    {
        for (const Handle &h : open_)
            ASSERT_EQ(qfs_filelength(h.file), int32_t(length.at(h.inode))) << h.name;
    }

    std::vector<Handle> open_;
};

TEST_F(InodeSlotTest, HandlesOfOneFileShareItsInodeWhateverTheOrder)
{
    std::mt19937 rng(41);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    const int files = 300;
    std::map<std::string, uint32_t> inodeByName;
    std::map<uint32_t, uint32_t> length;
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i);
        putFile(name, {uint8_t(i)});
        inodeByName[name] = inodeOf(name);
        length[inodeByName[name]] = 1;
    }
    for (int step = 0; step < 3000; ++step) {
        const size_t what = pick(10);
        if (what < 4 && open_.size() < 200) {
            // open a file that may already be open under its own or another name
            auto it = std::next(inodeByName.begin(), std::ptrdiff_t(pick(inodeByName.size())));
            QfsFile *f = open(it->first, QFS_O_RDWR);
            ASSERT_NE(f, QFS_BAD_FILE) << it->first << " " << qfs_geterrno(vol);
            open_.push_back({f, it->first, it->second});
        } else if (what < 7 && !open_.empty()) {
            const size_t k = pick(open_.size());
            ASSERT_EQ(qfs_close(open_[k].file), 0);
            open_.erase(open_.begin() + std::ptrdiff_t(k));
        } else if (what < 9 && !open_.empty()) {
            // grow through one handle
            Handle &h = open_[pick(open_.size())];
            ASSERT_EQ(qfs_lseek(h.file, 0, QFS_SEEK_END), int32_t(length[h.inode]));
            ASSERT_EQ(qfs_write(h.file, "x", 1), 1);
            ++length[h.inode];
        } else if (inodeByName.size() > 2) {
            // rename one name over another: the replaced file lives on while open
            auto from = std::next(inodeByName.begin(), std::ptrdiff_t(pick(inodeByName.size())));
            auto to = std::next(inodeByName.begin(), std::ptrdiff_t(pick(inodeByName.size())));
            if (from == to)
                continue;
            ASSERT_EQ(qfs_renameW(vol, u16(from->first).c_str(), u16(to->first).c_str()), 0);
            to->second = from->second;
            inodeByName.erase(from);
        }
        expectLengths(length);
        if (HasFatalFailure())
            return;
    }
    // a file opened again after every handle went finds what they left
    for (Handle &h : open_)
        ASSERT_EQ(qfs_close(h.file), 0);
    open_.clear();
    for (const auto &[name, inode] : inodeByName) {
        QfsFile *f = open(name, QFS_O_RDONLY);
        ASSERT_NE(f, QFS_BAD_FILE) << name;
        EXPECT_EQ(qfs_filelength(f), int32_t(length[inode])) << name;
        qfs_close(f);
    }
}

TEST_F(InodeSlotTest, TableOfInodesFillsAndFreesInAnyOrder)
{
    // the root holds one slot, so 255 other files fill the table
    const int fill = qfs::kTableSize - 1;
    for (int i = 0; i <= fill; ++i)
        putFile("g" + std::to_string(i), {uint8_t(i)});
    for (int i = 0; i < fill; ++i) {
        QfsFile *f = open("g" + std::to_string(i), QFS_O_RDONLY);
        ASSERT_NE(f, QFS_BAD_FILE) << i << " " << qfs_geterrno(vol);
        open_.push_back({f, "g" + std::to_string(i), 0});
    }
    EXPECT_EQ(open("g" + std::to_string(fill), QFS_O_RDONLY), QFS_BAD_FILE);
    EXPECT_EQ(qfs_geterrno(vol), QFS_ENFILE);
    // closing frees a slot here or there, which the next new file takes
    const std::string spare = "g" + std::to_string(fill);
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        const size_t k = rng() % open_.size();
        const std::string name = open_[k].name;
        ASSERT_EQ(qfs_close(open_[k].file), 0);
        open_.erase(open_.begin() + std::ptrdiff_t(k));
        QfsFile *s = open(spare, QFS_O_RDONLY);
        ASSERT_NE(s, QFS_BAD_FILE) << round;
        EXPECT_EQ(open(name, QFS_O_RDONLY), QFS_BAD_FILE);
        EXPECT_EQ(qfs_geterrno(vol), QFS_ENFILE);
        // a second handle on an open file needs no slot of its own
        const Handle &some = open_[rng() % open_.size()];
        QfsFile *again = open(some.name, QFS_O_RDONLY);
        ASSERT_NE(again, QFS_BAD_FILE) << some.name;
        uint8_t b = 0xFF;
        ASSERT_EQ(qfs_read(again, &b, 1), 1);
        EXPECT_EQ("g" + std::to_string(b), some.name);
        ASSERT_EQ(qfs_close(again), 0);
        ASSERT_EQ(qfs_close(s), 0);
        QfsFile *back = open(name, QFS_O_RDONLY);
        ASSERT_NE(back, QFS_BAD_FILE) << name;
        open_.push_back({back, name, 0});
    }
}

// The bytes a rewrite of a buffer marks changed: exactly the span from the
// first to the last byte that differs, nothing for an equal rewrite.
TEST(StoreBytesTest, MarksFromFirstToLastDifferingByte)
{
    auto v = std::make_unique<qfs::Volume>();
    const uint32_t size = 1024;
    qfs::Buffer b;
    b.data = qfs::heapBlock(size);
    const auto old = pattern(size, 5);
    struct Case {
        uint32_t off, count;
        std::vector<uint32_t> differ;   // offsets in the piece
    };
    std::vector<Case> cases = {
        {8, 64, {}},
        {0, 1024, {}},
        {0, 1024, {0, 1023}},
        {3, 600, {255, 256}},
        {3, 600, {256, 599}},
        {0, 1000, {511, 512, 513}},
        {1, 7, {6}},
    };
    // a single differing byte at every place of a few words, and near the
    // coarse steps of the scan
    for (uint32_t p = 0; p < 40; ++p)
        cases.push_back({8, 64, {p}});
    for (uint32_t p : {0u, 1u, 7u, 8u, 248u, 255u, 256u, 257u, 263u, 511u, 600u, 767u, 768u, 799u})
        cases.push_back({16, 800, {p}});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "off " << c.off << " count " << c.count << " first "
                                        << (c.differ.empty() ? -1 : int(c.differ.front())));
        std::copy(old.begin(), old.end(), b.data.get());
        b.changed = false;
        std::vector<uint8_t> piece(old.begin() + c.off, old.begin() + c.off + c.count);
        for (uint32_t k : c.differ)
            piece[k] ^= 0x81;
        v->storeBytes(&b, c.off, piece.data(), c.count);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), b.data.get() + c.off));
        if (c.differ.empty()) {
            EXPECT_FALSE(b.changed);
            continue;
        }
        ASSERT_TRUE(b.changed);
        const auto [lo, hi] = std::minmax_element(c.differ.begin(), c.differ.end());
        EXPECT_EQ(b.dirtyLo, c.off + *lo);
        EXPECT_EQ(b.dirtyHi, c.off + *hi + 1);
    }
}

} // namespace
