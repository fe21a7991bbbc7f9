// Filling an index on an integer column in key order: the index must hold
// exactly what a fill in record order gives (each live record once, ordered
// by value and then record number), for every integer type.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DbFixture.h"
#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

std::int32_t gHeartbeats = 0;

std::int32_t countBeats(std::int32_t message, void *info)
{
    if (message == DBM_HEARTBEAT)
        ++gHeartbeats;
    return DefaultEventProc(message, info);
}

struct TypeCase {
    const char16_t *type;
    std::uint32_t width;
    bool isSigned;
};

class IndexFill : public DbTest {
protected:
    std::int32_t hdb = 0, ht = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_EQ(open(makeProject(), kAppOpen, &hdb), 0);
    }
    void TearDown() override
    {
        record(hdb)->eventProc = nullptr;
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    TableHandle *table() { return static_cast<TableHandle *>(handleRecord(ht)); }

    // Appends one row per value (the counter numbered as the record) and
    // deletes every seventh record.
    void fill(const std::vector<std::int64_t> &values, std::uint32_t width)
    {
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
        std::vector<unsigned char> row(t->rowBufferWidth + 8);
        auto index = DriverProc<decltype(&_DrvIndexRecord)>(record(hdb), DRV_INDEX_RECORD);
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::fill(row.begin(), row.end(), 0);
            std::uint32_t counter = static_cast<std::uint32_t>(i + 1);
            std::memcpy(&row[t->columns[0].rowOffset], &counter, 4);
            std::uint64_t bits = static_cast<std::uint64_t>(values[i]);
            std::uint8_t b1 = static_cast<std::uint8_t>(bits);
            std::uint16_t b2 = static_cast<std::uint16_t>(bits);
            std::uint32_t b4 = static_cast<std::uint32_t>(bits);
            const void *src = width == 1 ? static_cast<const void *>(&b1)
                              : width == 2 ? static_cast<const void *>(&b2)
                              : width == 4 ? static_cast<const void *>(&b4)
                                           : static_cast<const void *>(&bits);
            std::memcpy(&row[t->columns[1].rowOffset], src, width);
            std::uint32_t rec = 0;
            ASSERT_EQ(AppendTableRecord(t, row.data(), &rec), 0);
            ASSERT_EQ(index(t, row.data(), rec), 0);
        }
        for (std::uint32_t n = 7; n <= values.size(); n += 7)
            ASSERT_EQ(DeleteTableRow(t, static_cast<std::int32_t>(n)), 0);
        UnlockPhysicalTable(t);
    }

    // The records of an index from its first key to its last (and their
    // keys' bytes, when asked for).
    std::vector<std::uint32_t> walk(const char16_t *indexName, std::vector<std::vector<unsigned char>> *keys = nullptr)
    {
        std::vector<std::uint32_t> records;
        DatabaseHandle *db = record(hdb);
        IndexRecord *x = FindIndex(db, indexName);
        EXPECT_NE(x, nullptr);
        if (!x)
            return records;
        TableHandle *t = table();
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        void *key = nullptr;
        EXPECT_EQ(DriverProc<decltype(&_DrvAllocKey)>(db, DRV_ALLOC_KEY)(x, &key), 0);
        EXPECT_EQ(DriverProc<decltype(&_DrvTopIndex)>(db, DRV_TOP_INDEX)(x), 0);
        auto next = DriverProc<decltype(&_DrvNextKey)>(db, DRV_NEXT_KEY);
        std::uint32_t rec = 0;
        std::int32_t rc;
        while ((rc = next(x, key, &rec)) == 0) {
            records.push_back(rec);
            if (keys)
                keys->emplace_back(static_cast<unsigned char *>(key), static_cast<unsigned char *>(key) + x->keyLength);
        }
        EXPECT_EQ(rc, DBERR_END_OF_INDEX);
        DriverProc<decltype(&_DrvFreeKey)>(db, DRV_FREE_KEY)(key);
        DriverProc<decltype(&_DrvCloseIndex)>(db, DRV_CLOSE_INDEX)(x);
        UnlockPhysicalTable(t);
        return records;
    }
};

TEST_F(IndexFill, KeyOrderFillEqualsRecordOrderFill)
{
    const TypeCase cases[] = {
        {u"integer", 4, true}, {u"dword", 4, false}, {u"smallint", 2, true}, {u"word", 2, false},
        {u"tinyint", 1, true}, {u"byte", 1, false},  {u"longint", 8, true},  {u"qword", 8, false},
    };
    std::mt19937_64 rng(20261215);
    int number = 0;
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(std::string(c.type, c.type + std::char_traits<char16_t>::length(c.type)));
        std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'A' + number++));
        std::u16string columns = u"K counter, V " + std::u16string(c.type);
        ASSERT_EQ(ops::CreateTable(hdb, name.c_str(), columns.c_str(), 0, &ht), 0);
        // Values of the column's width: extremes, duplicates and both signs.
        const int bits = static_cast<int>(8 * c.width);
        const std::uint64_t top = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
        const std::int64_t lo = c.isSigned ? static_cast<std::int64_t>(~(top >> 1)) : 0;
        const std::int64_t hi = c.isSigned ? static_cast<std::int64_t>(top >> 1) : static_cast<std::int64_t>(top);
        std::vector<std::int64_t> values = {lo, hi, 0, 1, lo, hi, -1};
        for (int i = 0; i < 1500; ++i) {
            std::int64_t v = static_cast<std::int64_t>(rng() % 200) - 100;
            values.push_back(c.isSigned || v >= 0 ? v : static_cast<std::int64_t>(rng() >> (64 - bits)));
        }
        fill(values, c.width);

        // Live records in the order of their values (taken in the column's
        // own signedness), then of record number.
        auto key = [&](std::int64_t v) {
            std::uint64_t u = static_cast<std::uint64_t>(v);
            if (bits < 64)
                u &= (std::uint64_t(1) << bits) - 1;
            if (c.isSigned && bits < 64 && (u >> (bits - 1)))
                u |= ~((std::uint64_t(1) << bits) - 1);
            return c.isSigned ? u ^ (std::uint64_t(1) << 63) : u;
        };
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 1; n <= values.size(); ++n)
            if (n % 7 != 0)
                expected.push_back(n);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            return key(values[a - 1]) < key(values[b - 1]);
        });

        gHeartbeats = 0;
        ASSERT_EQ(ops::CreateIndex(ht, (name + u"A").c_str(), u"V", 0), 0);
        EXPECT_EQ(gHeartbeats, 0);
        std::vector<std::vector<unsigned char>> keysA, keysB;
        EXPECT_EQ(walk((name + u"A").c_str(), &keysA), expected);
        ASSERT_EQ(ops::DropIndex(ht, (name + u"A").c_str()), 0);

        // With an event procedure the fill reports each record, in record
        // order, and builds each key from its row: the same keys, byte for
        // byte, as those the driver built from the values.
        record(hdb)->eventProc = &countBeats;
        ASSERT_EQ(ops::CreateIndex(ht, (name + u"B").c_str(), u"V", 0), 0);
        record(hdb)->eventProc = nullptr;
        EXPECT_GT(gHeartbeats, static_cast<std::int32_t>(expected.size()));
        EXPECT_EQ(walk((name + u"B").c_str(), &keysB), expected);
        EXPECT_EQ(keysA.size(), expected.size());
        EXPECT_TRUE(keysA == keysB);

        // Duplicates refuse a unique index either way and leave none behind.
        const std::size_t before = record(hdb)->indexCount;
        EXPECT_EQ(ops::CreateIndex(ht, (name + u"U").c_str(), u"V", 1), DBERR_DUP_UNIQUE_KEY);
        EXPECT_EQ(record(hdb)->indexCount, before);
    }
}

// Many rows: long runs of one value (ordered by record number across
// thousands of equal keys) mixed with values spread over the whole range,
// for an index made anew and for one a pack remakes.
TEST_F(IndexFill, LongRunsOfEqualValuesAndWideSpreadsFillInOrder)
{
    ASSERT_EQ(ops::CreateTable(hdb, u"TW", u"K counter, V longint", 0, &ht), 0);
    std::mt19937_64 rng(20261218);
    std::vector<std::int64_t> values;
    const std::int64_t common[] = {0, -1, 1, 4096, std::int64_t(1) << 40};
    for (int i = 0; i < 40000; ++i)
        values.push_back(rng() % 2 ? common[rng() % 5] : static_cast<std::int64_t>(rng()));
    fill(values, 8);
    const auto expectedOver = [&](const std::vector<std::int64_t> &rows) {
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 1; n <= rows.size(); ++n)
            expected.push_back(n);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return rows[a - 1] < rows[b - 1]; });
        return expected;
    };
    std::vector<std::int64_t> live;
    std::vector<std::uint32_t> liveRecords;
    for (std::uint32_t n = 1; n <= values.size(); ++n)
        if (n % 7 != 0) {
            live.push_back(values[n - 1]);
            liveRecords.push_back(n);
        }
    std::vector<std::uint32_t> expected = expectedOver(live);
    for (std::uint32_t &r : expected)
        r = liveRecords[r - 1];
    ASSERT_EQ(ops::CreateIndex(ht, u"ByV", u"V", 0), 0);
    EXPECT_EQ(walk(u"ByV"), expected);
    // A pack numbers the live rows anew, 1 to n in their old order.
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(walk(u"ByV"), expectedOver(live));
}

TEST_F(IndexFill, PackRemakesAnIntegerIndexOverTheKeptRows)
{
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"K counter, V integer", 0, &ht), 0);
    std::vector<std::int64_t> values;
    for (int i = 0; i < 3000; ++i)
        values.push_back((i * 7919) % 1001 - 500);
    fill(values, 4);
    ASSERT_EQ(ops::CreateIndex(ht, u"ByV", u"V", 0), 0);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    // Packing moved the live rows down in their old order.
    std::vector<std::int64_t> kept;
    for (std::size_t i = 0; i < values.size(); ++i)
        if ((i + 1) % 7 != 0)
            kept.push_back(values[i]);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t n = 1; n <= kept.size(); ++n)
        expected.push_back(n);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return kept[a - 1] < kept[b - 1]; });
    EXPECT_EQ(walk(u"ByV"), expected);
}

} // namespace

namespace {

// The pack gathers every integer index's keys in one pass before it packs:
// each index it makes again (the counter's unique one, a second integer one,
// and a text one it fills from the rows) holds what an index made afresh
// over the packed rows holds.
TEST_F(IndexFill, PackRemakesEveryIndexAsAFreshOneWould)
{
    ASSERT_EQ(ops::CreateTable(hdb, u"T1", u"K counter, V integer, C char(8)", 0, &ht), 0);
    std::vector<std::int64_t> values;
    for (int i = 0; i < 2000; ++i)
        values.push_back((i * 7919) % 1001 - 500);
    fill(values, 4);
    ASSERT_EQ(ops::CreateIndex(ht, u"ByV", u"V", 0), 0);
    ASSERT_EQ(ops::CreateIndex(ht, u"ByC", u"C", 0), 0);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    const std::size_t kept = values.size() - values.size() / 7;
    for (const char16_t *name : {u"ByV", u"ByC"}) {
        const std::vector<std::uint32_t> packed = walk(name);
        EXPECT_EQ(packed.size(), kept);
        const std::u16string fresh = std::u16string(name) + u"2";
        ASSERT_EQ(ops::CreateIndex(ht, fresh.c_str(), name[2] == u'C' ? u"C" : u"V", 0), 0);
        EXPECT_EQ(packed, walk(fresh.c_str()));
    }
    // The counter's own index points at the packed rows in their order.
    IndexRecord *counter = table()->columns[0].index;
    ASSERT_NE(counter, nullptr);
    std::vector<std::uint32_t> expected(kept);
    for (std::uint32_t n = 0; n < kept; ++n)
        expected[n] = n + 1;
    EXPECT_EQ(walk(counter->name), expected);
}

} // namespace

namespace {

// A pack that keeps no row, or a single one, leaves indexes that hold just
// those: the gathered keys come from a scan that may find no live record.
TEST_F(IndexFill, PackKeepingFewOrNoRowsRemakesTheIndexes)
{
    struct Case {
        std::uint32_t rows;
        std::uint32_t keptRow; // 0: every row deleted
    } cases[] = {{0, 0}, {40, 0}, {40, 40}, {40, 1}};
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " / " + std::to_string(c.keptRow));
        const std::u16string name = u"E" + std::u16string(1, static_cast<char16_t>(u'A' + number++));
        ASSERT_EQ(ops::CreateTable(hdb, name.c_str(), u"K counter, V integer", 0, &ht), 0);
        std::vector<std::int64_t> values;
        for (std::uint32_t i = 0; i < c.rows; ++i)
            values.push_back(static_cast<std::int64_t>(i % 3) - 1);
        fill(values, 4);
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
        for (std::uint32_t n = 1; n <= c.rows; ++n)
            if (n % 7 != 0 && n != c.keptRow)
                ASSERT_EQ(DeleteTableRow(t, static_cast<std::int32_t>(n)), 0);
        UnlockPhysicalTable(t);
        ASSERT_EQ(ops::CreateIndex(ht, (name + u"V").c_str(), u"V", 0), 0);
        ASSERT_EQ(ops::PackTable(ht, 0), 0);
        std::uint32_t rows = 99;
        ASSERT_EQ(LockPhysicalTable(table(), u'R', u'R'), 0);
        EXPECT_EQ(QueryTableRowCount(table(), &rows), 0);
        UnlockPhysicalTable(table());
        EXPECT_EQ(rows, c.keptRow ? 1u : 0u);
        const std::vector<std::uint32_t> expected = c.keptRow ? std::vector<std::uint32_t>{1} : std::vector<std::uint32_t>{};
        EXPECT_EQ(walk((name + u"V").c_str()), expected);
        ASSERT_NE(table()->columns[0].index, nullptr);
        EXPECT_EQ(walk(table()->columns[0].index->name), expected);
    }
}

} // namespace
