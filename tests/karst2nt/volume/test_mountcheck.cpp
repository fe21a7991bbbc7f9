// The mount's check of a container's structure: each case damages a small
// valid container the way a cut write can, and the mount either mends it
// (the container is then fully usable and nothing it held is overwritten)
// or refuses it with QFS_E_DAMAGED and leaves its bytes alone.
#include "VolumeFixture.h"

#include "karst2nt/volume/QfsVolume.h"

#include <functional>

namespace {

constexpr size_t B = 1024;

// Where things lie in the image of the fixture's container.
struct Layout {
    size_t inodeBitmap = 2 * B, clusterBitmap = 0, inodeTable = 0;
    uint32_t firstData = 0;
    size_t inodeAt(uint32_t n) const { return inodeTable + (n - 1) * 64; }
    size_t clusterAt(uint32_t c) const { return size_t(c) * B; }
};

void put32(std::vector<uint8_t> &img, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        img[off + i] = uint8_t(v >> (8 * i));
}
void put16(std::vector<uint8_t> &img, size_t off, uint16_t v)
{
    img[off] = uint8_t(v);
    img[off + 1] = uint8_t(v >> 8);
}
size_t bitsSet(const std::vector<uint8_t> &img, size_t from, size_t to)
{
    size_t n = 0;
    for (size_t i = from; i < to; ++i)
        n += size_t(__builtin_popcount(img[i]));
    return n;
}
void setBit(std::vector<uint8_t> &img, size_t map, uint32_t bit, bool on)
{
    if (on)
        img[map + bit / 8] = uint8_t(img[map + bit / 8] | 1u << (bit % 8));
    else
        img[map + bit / 8] = uint8_t(img[map + bit / 8] & ~(1u << (bit % 8)));
}

// The fixture's container: "a" (3 clusters), "b" (40 clusters: direct and
// single-indirect), a directory "d" holding "c".
struct Fixture {
    Layout at;
    uint32_t a = 0, b = 0, d = 0, c = 0;
    size_t rootEntry(int index) const { return at.clusterAt(at.firstData) + size_t(index) * 128; }
    uint32_t clusterBit(uint32_t cluster) const { return cluster - at.firstData + 1; }
};

enum class Outcome { Mended, Refused };

struct Damage {
    const char *name;
    // what the files read as afterwards: nullptr for a file the damage lost
    bool aLives, bLives, cLives;
    Outcome outcome;
    std::function<void(std::vector<uint8_t> &, const Fixture &)> apply;
};

void PrintTo(const Damage &d, std::ostream *os) { *os << d.name; }

class MountCheckTest : public VolumeTest, public ::testing::WithParamInterface<Damage> {
protected:
    Fixture fx;
    std::vector<uint8_t> valid;

    void SetUp() override
    {
        make(4, 1, 2000, 20);
        mount();
        putFile("a", pattern(3000, 1));
        putFile("b", pattern(40000, 2));
        ASSERT_EQ(qfs_mkdirW(vol, u"/d", 7), 0);
        putFile("/d/c", pattern(5000, 3));
        QfsStat st{};
        ASSERT_EQ(qfs_statW(vol, u"a", &st), 0);
        fx.a = st.inode;
        ASSERT_EQ(qfs_statW(vol, u"b", &st), 0);
        fx.b = st.inode;
        ASSERT_EQ(qfs_statW(vol, u"/d", &st), 0);
        fx.d = st.inode;
        ASSERT_EQ(qfs_statW(vol, u"/d/c", &st), 0);
        fx.c = st.inode;
        unmount();
        valid = readHost(host);
        fx.at.clusterBitmap = (2 + le16(valid, B + 8)) * B;
        fx.at.inodeTable = (2 + le16(valid, B + 8) + le16(valid, B + 10)) * B;
        fx.at.firstData = le32(valid, B + 12);
    }
    uint32_t pointer(const std::vector<uint8_t> &img, uint32_t inode, int index) const
    {
        return le32(img, fx.at.inodeAt(inode) + 24 + 4 * size_t(index));
    }
};

// The root's entries: ".", "..", "a", "b", "d".
const Damage kDamages[] = {
    {"ClusterBitOfADataClusterClear", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         const uint32_t c = le32(img, fx.at.inodeAt(fx.b) + 24 + 8);
         setBit(img, fx.at.clusterBitmap, fx.clusterBit(c), false);
     }},
    {"ClusterBitOfAnIndirectClusterClear", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         setBit(img, fx.at.clusterBitmap, fx.clusterBit(le32(img, fx.at.inodeAt(fx.b) + 52)), false);
     }},
    {"ClusterBitmapZeroed", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         std::fill(img.begin() + long(fx.at.clusterBitmap), img.begin() + long(fx.at.clusterBitmap + B), 0);
     }},
    {"ClustersMarkedThatNoFileHolds", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         for (uint32_t bit = 100; bit < 140; ++bit)
             setBit(img, fx.at.clusterBitmap, bit, true);
     }},
    {"InodeBitOfALiveFileClear", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) { setBit(img, fx.at.inodeBitmap, fx.b, false); }},
    {"InodeMarkedInUseWithModeZero", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) { setBit(img, fx.at.inodeBitmap, fx.c + 3, true); }},
    {"FileWhoseNameNeverLanded", false, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) { std::fill_n(img.begin() + long(fx.rootEntry(2)), 128, 0); }},
    {"RemovedFileWhoseInodeWasNotFreed", false, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         const size_t e = fx.rootEntry(2);
         std::copy_n(img.begin() + long(e), 4, img.begin() + long(e + 120));
         put32(img, e, 0);
         put16(img, fx.at.inodeAt(fx.a) + 2, 0);   // link count 0, clusters and inode still held
     }},
    {"LinkCountZeroUnderALiveName", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) { put16(img, fx.at.inodeAt(fx.a) + 2, 0); }},
    {"NameOfAnInodeThatNeverLanded", false, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         std::fill_n(img.begin() + long(fx.at.inodeAt(fx.a)), 64, 0);   // bitmaps still hold it
     }},
    {"FileNamedTwiceWithOneLink", true, true, true, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         // a move between folders cut after the new name landed: "/d/b2" names "b" too
         const uint32_t dData = le32(img, fx.at.inodeAt(fx.d) + 24);
         const size_t slot = fx.at.clusterAt(dData) + 3 * 128;
         std::copy_n(img.begin() + long(fx.rootEntry(3)), 128, img.begin() + long(slot));
         img[slot + 6] = '2';
         put32(img, fx.at.inodeAt(fx.d) + 8, 4 * 128);
     }},
    {"FolderWhoseNameNeverLanded", true, true, false, Outcome::Mended,
     [](std::vector<uint8_t> &img, const Fixture &fx) { put32(img, fx.rootEntry(4), 0); }},
    {"TwoFilesHoldOneCluster", true, true, true, Outcome::Refused,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         put32(img, fx.at.inodeAt(fx.a) + 24, le32(img, fx.at.inodeAt(fx.b) + 24 + 12));
     }},
    {"ADataClusterIsAlsoAnIndirectOne", true, true, true, Outcome::Refused,
     [](std::vector<uint8_t> &img, const Fixture &fx) {
         put32(img, fx.at.inodeAt(fx.c) + 24 + 4, le32(img, fx.at.inodeAt(fx.b) + 52));
     }},
};

TEST_P(MountCheckTest, MendedAndUsableOrRefused)
{
    const Damage &dmg = GetParam();
    auto img = valid;
    dmg.apply(img, fx);
    writeHost(host, img);

    if (dmg.outcome == Outcome::Refused) {
        EXPECT_EQ(qfs_mountW(path.c_str(), nullptr, 0, 0, 16, &vol), QFS_E_DAMAGED);
        EXPECT_EQ(vol, nullptr);
        char16_t text[200] = {};
        EXPECT_GT(qfs_damage(text, 200), 0);
        EXPECT_NE(std::u16string(text).find(u"cluster"), std::u16string::npos);
        EXPECT_EQ(readHost(host), img) << "a refused mount changed the container";
        return;
    }

    // A read-only mount reads the names it finds and changes nothing.
    mount(QFS_MOUNT_READONLY);
    if (dmg.bLives)
        EXPECT_EQ(getFile("b"), pattern(40000, 2));
    unmount();
    EXPECT_EQ(readHost(host), img);

    // What the lost files held is free again, and nothing else: "a" held 3
    // clusters, "d" 1 and "c" 5.
    mount();
    unmount();
    {
        const auto now = readHost(host);
        EXPECT_EQ(bitsSet(now, fx.at.clusterBitmap, fx.at.inodeTable),
                  bitsSet(valid, fx.at.clusterBitmap, fx.at.inodeTable) - (dmg.aLives ? 0 : 3) - (dmg.cLives ? 0 : 6));
        EXPECT_EQ(bitsSet(now, fx.at.inodeBitmap, fx.at.clusterBitmap),
                  bitsSet(valid, fx.at.inodeBitmap, fx.at.clusterBitmap) - (dmg.aLives ? 0 : 1) - (dmg.cLives ? 0 : 2));
    }
    mount();
    const auto check = [&] {
        if (dmg.aLives)
            EXPECT_EQ(getFile("a"), pattern(3000, 1));
        else
            EXPECT_EQ(open("a", QFS_O_RDONLY), QFS_BAD_FILE);
        EXPECT_EQ(getFile("b"), pattern(40000, 2));
        if (dmg.cLives)
            EXPECT_EQ(getFile("/d/c"), pattern(5000, 3));
        else
            EXPECT_EQ(open("/d/c", QFS_O_RDONLY), QFS_BAD_FILE);
    };
    check();
    // New files take free inodes and clusters only: a cluster or inode the
    // mount left free while a file held it would be overwritten here.
    for (int i = 0; i < 6; ++i)
        putFile("new" + std::to_string(i), pattern(60000, 10 + uint32_t(i)));
    check();
    // every file can still be removed and its space taken again
    EXPECT_EQ(qfs_removeW(vol, u"new0"), 0);
    if (dmg.aLives)
        EXPECT_EQ(qfs_removeW(vol, u"a"), 0);
    putFile("again", pattern(200000, 20));
    unmount();

    // The mended container holds nothing a further mount would change.
    const auto mended = readHost(host);
    mount();
    unmount();
    EXPECT_EQ(readHost(host), mended);
    mount(QFS_MOUNT_READONLY);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(getFile("new" + std::to_string(i)), pattern(60000, 10 + uint32_t(i)));
    EXPECT_EQ(getFile("again"), pattern(200000, 20));
    EXPECT_EQ(getFile("b"), pattern(40000, 2));
}

INSTANTIATE_TEST_SUITE_P(Damages, MountCheckTest, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.name); });

// The bitmaps a mend rebuilds are those of the undamaged container.
TEST_F(MountCheckTest, RebuiltBitmapsAreTheUndamagedOnes)
{
    auto img = valid;
    std::fill(img.begin() + long(fx.at.inodeBitmap), img.begin() + long(fx.at.inodeTable), 0xFF);
    writeHost(host, img);
    mount();
    unmount();
    const auto mended = readHost(host);
    EXPECT_TRUE(std::equal(mended.begin() + long(fx.at.inodeBitmap), mended.begin() + long(fx.at.inodeTable),
                           valid.begin() + long(fx.at.inodeBitmap)));
}

// A file named twice keeps its data when one name goes.
TEST_F(MountCheckTest, LinkCountFollowsTheNames)
{
    auto img = valid;
    kDamages[10].apply(img, fx);
    writeHost(host, img);
    mount();
    QfsStat st{};
    ASSERT_EQ(qfs_statW(vol, u"/d/b2", &st), 0);
    EXPECT_EQ(st.links, 2);
    EXPECT_EQ(qfs_removeW(vol, u"b"), 0);
    putFile("fill", pattern(300000, 9));
    EXPECT_EQ(getFile("/d/b2"), pattern(40000, 2));
}

} // namespace
