/*
 * Builds two tables and offers two independent ways to read them, so that a test can hold one
 * against the other. The changing helpers set up a data set, or an update block and an expression,
 * expect each of those steps to succeed, and hand back the result of the insert, update or delete
 * itself for the test to judge. One reading path walks row numbers through the core table
 * functions; the other counts rows through compiled conditions. The tables must be made, or their
 * handles fetched again after a reopening, before any of these helpers run.
 */
#pragma once
// A project database with an indexed table of long values (T1) and a table
// with a unique index (T2), row changes through the interface operations,
// and a whole picture of T1's rows to compare states with.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../rows/RowsFixture.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/core/txn/KarstTransactions.h"

namespace txnfixture {

// Everything a child wrote to its report pipe until it ended, and how it ended.
inline std::string readReport(int fd, pid_t pid, int *status)
{
    std::string got;
    char buffer[256];
    // The pipe is drained before the wait: a child with more to write than the pipe holds would
    // block and never exit if the parent waited first. The loop ends once no process holds the
    // write end open, so the caller must have closed its own copy.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    *status = 0;
    ::waitpid(pid, status, 0);
    return got;
}

using namespace karstx;
using orvo::com::BStr;
using orvo::com::Variant;

// The counter is not part of a row; it is the key in Picture. Expected rows must give s without
// trailing blanks, since picture() strips them, and an empty t or y stands for a missing value as
// well.
struct Row {
    std::int32_t a = 0;
    std::u16string s, t;
    std::vector<std::uint8_t> y;
    bool operator==(const Row &o) const { return std::tie(a, s, t, y) == std::tie(o.a, o.s, o.t, o.y); }
};
// T1's rows by counter.
using Picture = std::map<std::uint32_t, Row>;

inline std::u16string number(std::int32_t v) { return dbfixture::u16(std::to_string(v)); }

class TxnTest : public rowsfixture::RowsTest {
protected:
    std::int32_t ht2 = 0;

    void TearDown() override
    {
        // Both settings are made through free functions that take no database, so they are put
        // back here, and before the base's teardown, which then runs without the test's hook.
        SetCommitStepHook(nullptr);
        SetJournalHeldBound(0);
        RowsTest::TearDown();
    }

    static Row row(std::int32_t a, const std::u16string &s, const std::u16string &t, std::vector<std::uint8_t> y)
    {
        return Row{a, s, t, std::move(y)};
    }

    // The column order matters: picture() reads columns 0 to 4 by position, and indexedColumns()
    // gives K as 0 and A as 1. The last argument of CreateIndex is 1 just for T2, whose index is
    // the unique one.
    void makeTables()
    {
        makeTable(u"K counter, A integer, S char(8), T longvarchar, Y longvarbinary");
        ASSERT_EQ(ops::CreateIndex(ht, u"ByA", u"A", 0), 0);
        ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"U integer", 0, &ht2), 0);
        ASSERT_EQ(ops::CreateIndex(ht2, u"ByU", u"U", 1), 0);
    }
    void handles()
    {
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"T2", &ht2), 0);
    }

    // K is left unset, since the table's counter supplies it. An empty t leaves T untouched, while
    // Y is set even when empty.
    std::int32_t insert(const Row &r)
    {
        std::int32_t h = 0;
        EXPECT_EQ(ops::CreateDS(ht, &h), 0);
        Variant a = Variant::r8(r.a), s = Variant::text(BStr(r.s)), y = Variant::bytes(r.y);
        EXPECT_EQ(ops::SetDSColumn(h, u"A", &a), 0);
        EXPECT_EQ(ops::SetDSColumn(h, u"S", &s), 0);
        if (!r.t.empty()) {
            Variant t = Variant::text(BStr(r.t));
            EXPECT_EQ(ops::SetDSColumn(h, u"T", &t), 0);
        }
        EXPECT_EQ(ops::SetDSColumn(h, u"Y", &y), 0);
        std::int32_t rc = ops::InsertRow(h);
        ops::FreeDS(h);
        return rc;
    }
    // Returns InsertRow's code unchecked, so a test can provoke a duplicate in the unique index
    // and look at the answer.
    std::int32_t insertU(std::int32_t u)
    {
        std::int32_t h = 0;
        EXPECT_EQ(ops::CreateDS(ht2, &h), 0);
        Variant v = Variant::r8(u);
        EXPECT_EQ(ops::SetDSColumn(h, u"U", &v), 0);
        std::int32_t rc = ops::InsertRow(h);
        ops::FreeDS(h);
        return rc;
    }
    // Sets A, S and T (appended when append is set) of the rows where condition holds.
    std::int32_t update(const std::u16string &condition, std::int32_t a, const std::u16string &s,
                        const std::u16string &t, bool append, std::int32_t *count = nullptr)
    {
        // With append, a T of "ab" and a t of "cd" give "abcd"; A and S are replaced in either
        // case. The count starts at -1, which no real count can be, so a caller can tell that none
        // was delivered.
        std::int32_t hub = 0, hexp = 0, n = -1;
        EXPECT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        Variant va = Variant::i4(a), vs = Variant::text(BStr(s)), vt = Variant::text(BStr(t));
        EXPECT_EQ(ops::AddUpdateAction(hub, u"A", UPDATE_SET, &va), 0);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"S", UPDATE_SET, &vs), 0);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"T", append ? UPDATE_ADD : UPDATE_SET, &vt), 0);
        EXPECT_EQ(ops::QuickExpression(ht, condition.c_str(), &hexp), 0);
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, &n);
        if (count)
            *count = n;
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc;
    }
    std::int32_t updateBinary(const std::u16string &condition, const std::vector<std::uint8_t> &y)
    {
        std::int32_t hub = 0, hexp = 0, n = -1;
        EXPECT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        Variant v = Variant::bytes(y);
        EXPECT_EQ(ops::AddUpdateAction(hub, u"Y", UPDATE_SET, &v), 0);
        EXPECT_EQ(ops::QuickExpression(ht, condition.c_str(), &hexp), 0);
        std::int32_t rc = ops::UpdateRows(hub, hexp, nullptr, &n);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return rc;
    }
    // A table of 0 means T1. The expression is compiled against the same table the rows are
    // deleted from.
    std::int32_t erase(const std::u16string &condition, std::int32_t *count = nullptr, std::int32_t table = 0)
    {
        std::int32_t hexp = 0, n = -1;
        EXPECT_EQ(ops::QuickExpression(table ? table : ht, condition.c_str(), &hexp), 0);
        std::int32_t rc = ops::DeleteRows(table ? table : ht, hexp, &n);
        if (count)
            *count = n;
        ops::FreeExpression(hexp);
        return rc;
    }

    // Each row of a table read into a data set of all its columns: a live
    // one to live(ds), a deleted one to deleted().
    template <class Live, class Deleted>
    static void forEachRow(TableHandle *t, Live live, Deleted deleted)
    {
        // The lock is taken before the row count is read and held until the walk ends, so both
        // callbacks run under it.
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t rows = 0;
        EXPECT_EQ(QueryTableRowCount(t, &rows), 0);
        DataSetHandle *ds = nullptr;
        EXPECT_EQ(AllocDS(t, nullptr, nullptr, false, &ds), 0);
        // Row numbers start at 1, and deleted rows still have theirs, so the count is an upper
        // bound on live rows. A failed allocation leaves ds null and skips the loop.
        for (std::uint32_t row = 1; ds && row <= rows; ++row) {
            std::int32_t rc = ReadTableRow(t, static_cast<std::int32_t>(row), ds->rowBuffer);
            if (rc == DBERR_RECORD_DELETED) {
                deleted();
                continue;
            }
            EXPECT_EQ(rc, 0) << "row " << row;
            if (rc)
                break;
            live(ds);
        }
        FreeDataSet(ds);
        UnlockPhysicalTable(t);
    }

    // Every live row of T1, long values included.
    Picture picture()
    {
        Picture out;
        forEachRow(table(), [&](DataSetHandle *ds) {
            std::uint32_t k = 0;
            Row r;
            std::memcpy(&k, ds->rowBuffer + ds->columns[0].offset, 4);
            std::memcpy(&r.a, ds->rowBuffer + ds->columns[1].offset, 4);
            // S fills its 8 characters with blanks: "ab" is stored with six behind it, which are
            // stripped so that it equals the "ab" a test passed in.
            r.s.assign(reinterpret_cast<const char16_t *>(ds->rowBuffer + ds->columns[2].offset), 8);
            while (!r.s.empty() && r.s.back() == u' ')
                r.s.pop_back();
            // The read hands back a pointer to a heap buffer that must be freed here; null becomes
            // an empty string.
            char16_t *text = nullptr;
            EXPECT_EQ(ReadColumnValue(ds, 3, &text, sizeof text, 0), 0);
            r.t = text ? text : u"";
            std::free(text);
            unsigned char *block = nullptr;
            EXPECT_EQ(ReadColumnValue(ds, 4, &block, sizeof block, 0), 0);
            // The block starts with a 4-byte length, then the bytes: a length of 3 means offsets 4
            // to 6 are the value.
            if (block) {
                std::uint32_t n = 0;
                std::memcpy(&n, block, 4);
                r.y.assign(block + 4, block + 4 + n);
            }
            std::free(block);
            // Checked before storing, because the map would otherwise hide a repeated counter by
            // overwriting the earlier row.
            EXPECT_EQ(out.count(k), 0u) << "counter " << k << " twice";
            out[k] = r;
        }, [] {});
        return out;
    }
    // The index on A answers as the rows do.
    void expectIndexAgrees(const Picture &p, std::int32_t values = 12)
    {
        // Probes A from 0 to 11 by default; rows with other values go unchecked unless values is
        // raised.
        for (std::int32_t a = 0; a < values; ++a) {
            std::int32_t expected = 0;
            for (auto &[k, r] : p)
                expected += r.a == a;
            EXPECT_EQ(count((u"A = " + number(a)).c_str()), expected) << "A = " << a;
        }
    }
    // How many live rows hold each value of a 32-bit column, read row by row.
    std::map<std::int32_t, std::int32_t> scan(std::int32_t htable, std::uint32_t column)
    {
        // The column must be 4 bytes wide. A value no live row holds has no entry, which callers
        // must read as 0.
        std::map<std::int32_t, std::int32_t> out;
        auto *t = static_cast<TableHandle *>(handleRecord(htable));
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        std::uint32_t rows = 0;
        EXPECT_EQ(QueryTableRowCount(t, &rows), 0);
        std::vector<unsigned char> buffer(std::size_t(t->rowBufferWidth) + 16);
        for (std::uint32_t row = 1; row <= rows; ++row) {
            std::int32_t rc = ReadTableRow(t, static_cast<std::int32_t>(row), buffer.data());
            if (rc == DBERR_RECORD_DELETED)
                continue;
            EXPECT_EQ(rc, 0);
            std::int32_t v = 0;
            std::memcpy(&v, buffer.data() + t->columns[column].rowOffset, 4);
            ++out[v];
        }
        UnlockPhysicalTable(t);
        return out;
    }
    // Every index (T1's counter K and A, T2's unique U) finds by an exact
    // condition the rows that a full read finds, values absent included.
    struct Index {
        std::int32_t table;
        const char16_t *column;
        // Position in the table's columns, counted from 0; it must name the same column as the
        // text beside it, since one drives the scan and the other the condition.
        std::uint32_t number;
    };
    // Built anew at each call, so it picks up the handles current after a reopening.
    std::vector<Index> indexedColumns() const { return {Index{ht, u"K", 0}, Index{ht, u"A", 1}, Index{ht2, u"U", 0}}; }
    void expectIndexesAgree(const std::string &what = {})
    {
        for (const Index &x : indexedColumns()) {
            std::map<std::int32_t, std::int32_t> rows = scan(x.table, x.number);
            // Values from -1 to 101 are probed, so keep test data, counters included, in that
            // range if the check is to cover it.
            for (std::int32_t v = -1; v <= 101; ++v) {
                auto it = rows.find(v);
                std::int32_t expected = it == rows.end() ? 0 : it->second;
                std::u16string condition = std::u16string(x.column) + u" = " + number(v);
                EXPECT_EQ(countIn(x.table, condition.c_str()), expected)
                    << what << ": " << std::string(condition.begin(), condition.end());
            }
        }
    }
    // Rows with U at or below -1000000 are not counted.
    std::int32_t countU() { return countIn(ht2, u"U > -1000000"); }
    std::int32_t countIn(std::int32_t table, const char16_t *condition)
    {
        std::int32_t hexp = 0, n = -1;
        EXPECT_EQ(ops::QuickExpression(table, condition, &hexp), 0);
        EXPECT_EQ(ops::GetTableRowCount(table, hexp, &n), 0);
        ops::FreeExpression(hexp);
        return n;
    }
    DatabaseHandle *db() { return record(hdb); }
};

} // namespace txnfixture
