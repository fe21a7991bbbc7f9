// An open database's container cache grows with the container within the
// process's cache budget, shares it with the other open databases and gives
// its share back when the database closes.
#include "DbFixture.h"
#include "karst2nt/volume/QfsVolume.h"
#include "karstx/core/interface/KarstTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace karstx;
using namespace dbfixture;

namespace {

constexpr std::uint64_t kMb = std::uint64_t(1) << 20;

class CacheBudgetDb : public DbTest {
protected:
    void SetUp() override
    {
        ::setenv("KARST_CACHE_MB", "2", 1);
        DbTest::SetUp();
    }
    void TearDown() override
    {
        DbTest::TearDown();
        ::unsetenv("KARST_CACHE_MB");
    }
    static qfs::Volume *volumeOf(std::int32_t hdb) { return static_cast<qfs::Volume *>(record(hdb)->volume); }
    static std::uint64_t cacheBytes(std::int32_t hdb)
    {
        const qfs::Volume *v = volumeOf(hdb);
        return std::uint64_t(v->bufferLimit) * v->blockSize;
    }
};

TEST_F(CacheBudgetDb, GrowsWithTheDataAndGivesItsShareBackAtTheClose)
{
    const std::u16string big = makeProject("Big.pjd"), small = makeProject("Small.pjd");
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(open(big, kAppOpen, &hdb), 0);
    const std::uint64_t empty = cacheBytes(hdb);
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"K counter, C char(200)", 0, &ht), 0);
    const std::u16string row = u"0, '" + std::u16string(190, u'x') + u"'";
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(ops::k_insert(ht, row.c_str()), 0) << i;
    // 2 MB of rows: the cache grew, up to three quarters of the budget
    EXPECT_GT(cacheBytes(hdb), empty);
    EXPECT_EQ(cacheBytes(hdb), 3 * kMb / 2);
    EXPECT_EQ(volumeOf(hdb)->cacheShare, 3 * kMb / 2);

    // a second database gets what is left (the first one's kept index
    // holds some of the budget too)
    std::int32_t other = 0;
    ASSERT_EQ(open(small, kAppOpen, &other), 0);
    EXPECT_LE(volumeOf(other)->cacheShare, kMb / 2);
    EXPECT_GT(volumeOf(other)->cacheShare, 0u);

    // closing the first gives its share back: opened again, it has it all
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    ASSERT_EQ(open(big, kAppOpen, &hdb), 0);
    EXPECT_EQ(volumeOf(hdb)->cacheShare, 3 * kMb / 2);
    std::int32_t rows = 0;
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    ASSERT_EQ(ops::GetTableRowCount(ht, 0, &rows), 0);
    EXPECT_EQ(rows, 5000);
    EXPECT_EQ(ops::CloseDb(other), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
}

} // namespace
