// Random inserts, updates and deletes against a model of the rows, across
// closing and reopening the database.
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

#include "RowsFixture.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace rowsfixture;

namespace {

// The expected values of one row; its counter K is the key in the map.
struct ModelRow {
    std::int32_t a = 0;
    std::u16string s, t;
    std::vector<std::uint8_t> y;
};

// insert(), update() and erase() make the same change to the table and to the model, and verify()
// compares the two. The model must follow exactly what the database does, including how it numbers
// the counter.
class RowsModel : public RowsTest {
protected:
    // The fixed seed gives the same sequence on each run, so a failure can be repeated. Adding,
    // removing or reordering calls of pick() changes everything that follows.
    std::mt19937 rng{20261215};
    std::map<std::uint32_t, ModelRow> model; // by counter

    // Gives 0 to n - 1; n must be above 0.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    // Length 0 to maxLength, letters only. verify() relies on there being no blanks, since it
    // strips them from the end of S.
    std::u16string word(int maxLength)
    {
        std::u16string w;
        for (int i = pick(maxLength + 1); i > 0; --i)
            w += static_cast<char16_t>(u'a' + pick(26));
        return w;
    }
    // The caller frees *hexp.
    std::int32_t where(const std::u16string &condition, std::int32_t *hexp)
    {
        return ops::QuickExpression(ht, condition.c_str(), hexp);
    }
    std::u16string number(std::int32_t v) { return dbfixture::u16(std::to_string(v)); }

    // A failed ASSERT returns at once, so the model gets the row only after all calls have
    // succeeded.
    void insert()
    {
        ModelRow r;
        // Twelve values for many rows, so one condition on A usually meets several. update(),
        // erase() and verify() use the same 12.
        r.a = pick(12);
        r.s = word(8);
        r.t = word(400);
        for (int i = pick(40); i > 0; --i)
            r.y.push_back(static_cast<std::uint8_t>(pick(256)));
        std::int32_t h = 0;
        ASSERT_EQ(ops::CreateDS(ht, &h), 0);
        Variant a = Variant::i4(r.a), s = Variant::text(BStr(r.s)), t = Variant::text(BStr(r.t)), y = Variant::bytes(r.y);
        ASSERT_EQ(ops::SetDSColumn(h, u"A", &a), 0);
        ASSERT_EQ(ops::SetDSColumn(h, u"S", &s), 0);
        ASSERT_EQ(ops::SetDSColumn(h, u"T", &t), 0);
        ASSERT_EQ(ops::SetDSColumn(h, u"Y", &y), 0);
        ASSERT_EQ(ops::InsertRow(h), 0);
        ASSERT_EQ(ops::FreeDS(h), 0);
        // The counter follows the largest one still in the table.
        model[model.empty() ? 1 : model.rbegin()->first + 1] = r;
    }

    void update()
    {
        std::int32_t target = pick(12), hub = 0, hexp = 0, n = -1;
        ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        std::int32_t newA = pick(12);
        std::u16string more = word(30), s = word(8);
        // 0 appends to T, 1 replaces it, 2 leaves it alone; A and S are set in each case.
        int kind = pick(3);
        Variant va = Variant::i4(newA), vm = Variant::text(BStr(more)), vs = Variant::text(BStr(s));
        // Changes the column that the condition selects by and that the index ByA orders. A row
        // moved from 3 to 5 must still be updated once only, which the comparison of n with the
        // model checks.
        ASSERT_EQ(ops::AddUpdateAction(hub, u"A", UPDATE_SET, &va), 0);
        if (kind < 2) {
            ASSERT_EQ(ops::AddUpdateAction(hub, u"T", kind == 0 ? UPDATE_ADD : UPDATE_SET, &vm), 0);
        }
        ASSERT_EQ(ops::AddUpdateAction(hub, u"S", UPDATE_SET, &vs), 0);
        ASSERT_EQ(where(u"A = " + number(target), &hexp), 0);
        ASSERT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
        std::int32_t expected = 0;
        for (auto &[k, r] : model)
            if (r.a == target) {
                ++expected;
                r.a = newA;
                r.s = s;
                if (kind == 0)
                    r.t += more;
                else if (kind == 1)
                    r.t = more;
            }
        EXPECT_EQ(n, expected);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
    }

    void erase()
    {
        std::int32_t target = pick(12), hexp = 0, n = -1;
        ASSERT_EQ(where(u"A = " + number(target), &hexp), 0);
        ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
        std::int32_t expected = 0;
        for (auto it = model.begin(); it != model.end();)
            if (it->second.a == target) {
                ++expected;
                // erase() returns the next position; the old iterator is no longer valid and could
                // not be advanced.
                it = model.erase(it);
            } else {
                ++it;
            }
        EXPECT_EQ(n, expected);
        ops::FreeExpression(hexp);
    }

    // Compares in two ways: first by counts through conditions, then by reading the rows one by
    // one, including their long values.
    void verify()
    {
        for (std::int32_t a = 0; a < 12; ++a) {
            std::int32_t expected = 0;
            for (auto &[k, r] : model)
                expected += r.a == a;
            EXPECT_EQ(count((u"A = " + number(a)).c_str()), expected) << a;
        }
        EXPECT_EQ(count(u"K > 0"), static_cast<std::int32_t>(model.size()));
        TableHandle *t = table();
        ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t rows = 0;
        // The count covers deleted rows too, so the loop skips those that read as
        // DBERR_RECORD_DELETED.
        ASSERT_EQ(QueryTableRowCount(t, &rows), 0);
        DataSetHandle *ds = nullptr;
        ASSERT_EQ(AllocDS(t, nullptr, nullptr, false, &ds), 0);
        std::size_t live = 0;
        for (std::uint32_t row = 1; row <= rows; ++row) {
            std::int32_t rc = ReadTableRow(t, static_cast<std::int32_t>(row), ds->rowBuffer);
            if (rc == DBERR_RECORD_DELETED)
                continue;
            // EXPECT with a break, not ASSERT, which would return without freeing the data set and
            // the lock.
            EXPECT_EQ(rc, 0);
            if (rc)
                break;
            std::uint32_t k = 0;
            std::int32_t a = 0;
            std::memcpy(&k, ds->rowBuffer + ds->columns[0].offset, 4);
            std::memcpy(&a, ds->rowBuffer + ds->columns[1].offset, 4);
            auto it = model.find(k);
            EXPECT_NE(it, model.end()) << k;
            if (it == model.end())
                continue;
            ++live;
            const ModelRow &m = it->second;
            EXPECT_EQ(a, m.a);
            // S fills its eight characters with blanks at the end, so "abc" is read with five of
            // them.
            std::u16string s(reinterpret_cast<const char16_t *>(ds->rowBuffer + ds->columns[2].offset), 8);
            while (!s.empty() && s.back() == u' ')
                s.pop_back();
            EXPECT_EQ(s, m.s);
            char16_t *text = nullptr;
            EXPECT_EQ(ReadColumnValue(ds, 3, &text, sizeof text, 0), 0);
            EXPECT_EQ(std::u16string(text ? text : u""), m.t) << k;
            std::free(text);
            unsigned char *block = nullptr;
            EXPECT_EQ(ReadColumnValue(ds, 4, &block, sizeof block, 0), 0);
            std::vector<std::uint8_t> y;
            if (block) {
                std::uint32_t n = 0;
                std::memcpy(&n, block, 4);
                y.assign(block + 4, block + 4 + n);
            }
            std::free(block);
            EXPECT_EQ(y, m.y) << k;
        }
        // Each row read had its counter in the model; equal numbers then show that no model row is
        // missing from the table.
        EXPECT_EQ(live, model.size());
        FreeDataSet(ds);
        UnlockPhysicalTable(t);
    }
};

TEST_F(RowsModel, RandomChangesMatchTheModelAcrossReopen)
{
    makeTable(u"K counter, A integer, S char(8), T longvarchar, Y longvarbinary");
    // Not unique, as many rows share a value of A.
    ASSERT_EQ(ops::CreateIndex(ht, u"ByA", u"A", 0), 0);
    for (int round = 0; round < 6; ++round) {
        for (int step = 0; step < 80; ++step) {
            // Of ten steps about six insert, two update and two delete, so the table tends to grow
            // while deleted places appear.
            int what = pick(10);
            if (what < 6)
                insert();
            else if (what < 8)
                update();
            else
                erase();
            // An ASSERT in a helper leaves only that helper, so the test has to stop here itself.
            if (HasFatalFailure())
                return;
        }
        // Checked before and after reopening, which tells a wrong change from one lost in closing
        // or loading.
        verify();
        reopen();
        verify();
    }
}

} // namespace
