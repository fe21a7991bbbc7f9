// Updates that break a unique index, and packs, leave the table and every
// index as they were.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RowsFixture.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karst2nt/index/IndexExports.h"

using namespace rowsfixture;

namespace {

class UniqueUpdates : public RowsTest {
protected:
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"K counter, U integer, T longvarchar");
        ASSERT_EQ(ops::CreateIndex(ht, u"UX", u"U", 1), 0);
        for (const char16_t *row : {u"0, 1, 'one'", u"0, 2, 'two'", u"0, 3, 'three'"})
            ASSERT_EQ(ops::k_insert(ht, row), 0);
    }

    // K -> U of every live row.
    std::map<std::uint32_t, std::int32_t> rows()
    {
        std::map<std::uint32_t, std::int32_t> out;
        TableHandle *t = table();
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t n = 0;
        EXPECT_EQ(QueryTableRowCount(t, &n), 0);
        std::vector<unsigned char> row(t->rowBufferWidth + 16);
        for (std::uint32_t r = 1; r <= n; ++r) {
            if (ReadTableRow(t, static_cast<std::int32_t>(r), row.data()))
                continue;
            std::uint32_t k = 0;
            std::int32_t u = 0;
            std::memcpy(&k, row.data() + t->columns[0].rowOffset, 4);
            std::memcpy(&u, row.data() + t->columns[1].rowOffset, 4);
            out[k] = u;
        }
        UnlockPhysicalTable(t);
        return out;
    }

    // Every entry of the index, checked against the key its record builds:
    // the K of each entry's row, or -1 for an entry whose row disagrees.
    std::vector<std::int64_t> entries(const char16_t *name)
    {
        std::vector<std::int64_t> out;
        DatabaseHandle *db = dbfixture::DbTest::record(hdb);
        IndexRecord *x = FindIndex(db, name);
        EXPECT_NE(x, nullptr);
        if (!x)
            return out;
        TableHandle *t = table();
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        TableColumn *c = x->table->columns[0].index == x ? &x->table->columns[0] : &x->table->columns[1];
        std::vector<unsigned char> key(2 * (x->keyLength + 1)), row(t->rowBufferWidth + 16), built;
        EXPECT_EQ(DriverProc<decltype(&_DrvTopIndex)>(db, DRV_TOP_INDEX)(x), 0);
        auto next = DriverProc<decltype(&_DrvNextKey)>(db, DRV_NEXT_KEY);
        std::uint32_t rec = 0;
        while (next(x, key.data(), &rec) == 0) {
            std::uint32_t k = 0;
            bool agrees = ReadTableRow(t, static_cast<std::int32_t>(rec), row.data()) == 0 &&
                          BuildColumnKey(t, c, row.data(), &built) == 0 &&
                          std::memcmp(built.data(), key.data(), x->keyLength) == 0;
            std::memcpy(&k, row.data() + t->columns[0].rowOffset, 4);
            out.push_back(agrees ? std::int64_t(k) : -1);
        }
        UnlockPhysicalTable(t);
        return out;
    }

    std::int32_t indexCount()
    {
        std::int32_t n = 0;
        for (IndexRecord *x = dbfixture::DbTest::record(hdb)->indexes; x; x = x->next)
            n += x->table == table();
        return n;
    }

    // One action through its text, on the rows of the condition.
    std::int32_t update(const char16_t *spec, const char16_t *condition, std::int32_t *count)
    {
        std::int32_t hub = 0, hexp = 0;
        EXPECT_EQ(ops::QuickUpdateBlk(ht, spec, &hub), 0);
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        *count = -1;
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, count);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc;
    }
    std::u16string longText(std::uint32_t k)
    {
        std::int32_t hsel = 0, hexp = 0;
        std::u16string condition = u"K = " + std::u16string(1, static_cast<char16_t>(u'0' + k));
        EXPECT_EQ(ops::QuickExpression(ht, condition.c_str(), &hexp), 0);
        EXPECT_EQ(ops::SelectRows(ht, u"T", hexp, 0, 0, -1, &hsel, 0), 0);
        char16_t text[64] = {};
        EXPECT_EQ(ops::GetSelectColumnString(hsel, 0, u"T", 0, text, 64), 0);
        ops::FreeSelect(hsel);
        ops::FreeExpression(hexp);
        return text;
    }

    const std::map<std::uint32_t, std::int32_t> start{{1, 1}, {2, 2}, {3, 3}};
};

TEST_F(UniqueUpdates, FailingUpdatesLeaveRowsAndIndexesAsTheyWere)
{
    struct Case {
        const char16_t *spec, *condition;
    } cases[] = {
        {u"U set '5'", u"all"},                      // two rows would share 5
        {u"U set '1'", u"K = 3"},                    // row 1 keeps 1
        {u"U add '1'", u"all"},                      // row 1 meets row 2's key before it moves
        {u"U set '7', T set 'changed'", u"K > 1"},   // a long value in the same block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.spec, c.spec + std::char_traits<char16_t>::length(c.spec)));
        std::int32_t n = 0;
        EXPECT_EQ(update(c.spec, c.condition, &n), DBERR_DUP_UNIQUE_KEY);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(rows(), start);
        EXPECT_EQ(entries(u"UX"), (std::vector<std::int64_t>{1, 2, 3}));
        EXPECT_EQ(longText(2), u"two");
    }
    EXPECT_EQ(ops::k_insert(ht, u"0, 2"), DBERR_DUP_UNIQUE_KEY);
}

// A large update of wide rows that fails at its last row (its date would
// pass the year 9999) puts every row and key back: with the rows as they
// were all in memory, and with a bound that leaves them in a temporary
// file and on their way to it when the failure comes, and with no folder
// for that file (they stay in memory).
TEST_F(UniqueUpdates, AFailureAtTheLastRowOfALargeUpdatePutsEveryRowBack)
{
    constexpr std::int32_t kRows = 3000;
    const struct {
        std::size_t bound;   // 0: the default
        const char16_t *table;
        const char *temporaryFolder;
    } cases[] = {{0, u"T2", nullptr}, {4096, u"T3", nullptr}, {4096, u"T4", "/nonexistent/folder"}};
    const char *tmp = std::getenv("TMPDIR");
    const std::string savedTmp = tmp ? tmp : "";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bound);
        if (c.temporaryFolder)
            ::setenv("TMPDIR", c.temporaryFolder, 1);
        const std::size_t was = SetHeldRowMemoryBound(c.bound);
        makeTable(u"K counter, U integer, W char(250), D date", c.table);
        ASSERT_EQ(ops::CreateIndex(ht, (std::u16string(c.table) + u"X").c_str(), u"U", 0), 0);
        std::map<std::uint32_t, std::int32_t> before;
        for (std::int32_t k = 1; k <= kRows; ++k) {
            const std::u16string u = dbfixture::u16(std::to_string(k * 3 % kRows));
            const std::u16string row =
                u"0, " + u + u", 'row " + u + u"', '" + (k < kRows ? u"20000101" : u"99990601") + u"'";
            ASSERT_EQ(ops::k_insert(ht, row.c_str()), 0);
            before[std::uint32_t(k)] = k * 3 % kRows;
        }
        std::int32_t n = 0;
        EXPECT_EQ(update(u"U add '1', D add '1Y'", u"all", &n), DBERR_VALUE_DOES_NOT_FIT);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(rows(), before);
        const std::vector<std::int64_t> keys = entries((std::u16string(c.table) + u"X").c_str());
        EXPECT_EQ(keys.size(), before.size());
        EXPECT_EQ(std::count(keys.begin(), keys.end(), -1), 0);
        SetHeldRowMemoryBound(was);
        if (tmp)
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
}

TEST_F(UniqueUpdates, UpdatesThatKeepKeysApartSucceed)
{
    std::int32_t n = 0;
    ASSERT_EQ(update(u"U sub '1'", u"all", &n), 0); // each row moves onto a key already freed
    EXPECT_EQ(n, 3);
    EXPECT_EQ(rows(), (std::map<std::uint32_t, std::int32_t>{{1, 0}, {2, 1}, {3, 2}}));
    EXPECT_EQ(entries(u"UX"), (std::vector<std::int64_t>{1, 2, 3}));
    ASSERT_EQ(update(u"U set '9'", u"K = 2", &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(entries(u"UX"), (std::vector<std::int64_t>{1, 3, 2}));
}

TEST_F(UniqueUpdates, PackAfterAFailedUpdateKeepsEveryIndex)
{
    std::int32_t n = 0;
    ASSERT_EQ(update(u"U set '5'", u"all", &n), DBERR_DUP_UNIQUE_KEY);
    const std::int32_t before = indexCount();
    ASSERT_EQ(before, 2); // the counter's and UX
    EXPECT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(indexCount(), before);
    EXPECT_EQ(entries(u"UX"), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ops::k_insert(ht, u"0, 3"), DBERR_DUP_UNIQUE_KEY);
    EXPECT_EQ(ops::k_insert(ht, u"0, 4"), 0);
}

// Rows that already hold a key twice (written past the index) make the pack
// refuse before it takes any index off.
TEST_F(UniqueUpdates, PackRefusesRowsThatAUniqueIndexCannotHold)
{
    TableHandle *t = table();
    ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    std::vector<unsigned char> row(t->rowBufferWidth + 16);
    ASSERT_EQ(ReadTableRow(t, 3, row.data()), 0);
    std::int32_t one = 1;
    std::memcpy(row.data() + t->columns[1].rowOffset, &one, 4);
    ASSERT_EQ(WriteTableRecord(t, 3, row.data()), 0);
    UnlockPhysicalTable(t);
    std::int32_t n = 0;
    std::int32_t hexp = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"K = 2", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);

    EXPECT_EQ(ops::PackTable(ht, 0), DBERR_DUP_UNIQUE_KEY);
    EXPECT_EQ(indexCount(), 2);
    EXPECT_EQ(rows(), (std::map<std::uint32_t, std::int32_t>{{1, 1}, {3, 1}}));
    ASSERT_NE(FindIndex(dbfixture::DbTest::record(hdb), u"UX"), nullptr);
    EXPECT_EQ(ops::k_insert(ht, u"0, 1"), DBERR_DUP_UNIQUE_KEY);
}

} // namespace
