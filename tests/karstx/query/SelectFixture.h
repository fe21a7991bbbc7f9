/*
 * Gives select tests a project database, short calls for changing rows and running selects, and
 * readers that turn results into comparable texts. SetUp opens the project; makeTable must follow
 * before rows are written, since ht is the table the helpers fall back on. Handles returned by
 * select are kept and freed in TearDown, before the database is closed. The event procedure is a
 * free function and reaches the running test's log through a global pointer; it takes part only
 * after installEventProc.
 */
#pragma once
// A project database with one table per test, rows written through data
// sets, and readers of a select's results.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "../database/DbFixture.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/database/KarstStructure.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/query/SelectEngine.h"

namespace selectfixture {

using namespace karstx;
using Row = std::vector<std::pair<const char16_t *, std::u16string>>;
using Variant = orvo::com::Variant;

// Each character is converted by itself, so the pair suits ASCII text only.
inline std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }
inline std::u16string wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
inline std::string trimmed(std::string s)
{
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// What the test event procedure saw and how it answers.
struct EventLog {
    std::vector<std::int32_t> limitCounts; // row counts of DBM_SELECT_LIMIT
    std::vector<std::u16string> rowTexts;  // DBM_SELECT_ROW: offset 0 read as text, with the results' row count
    std::int32_t limitAnswer = DBR_OK;
    std::int32_t rowAnswer = DBR_OK;
    // A negative value never cancels; otherwise the row event that brings the log to this many
    // entries is answered with DBR_CANCEL, so 0 and 1 both stop at the first.
    std::int32_t rowsBeforeCancel = -1;
    const char16_t *column = u"F1";
};
inline EventLog *gLog = nullptr;

// Without a log the answer is DBR_OK. Info is cast only for the two select messages, as others may
// carry something else.
inline std::int32_t TestEventProc(std::int32_t message, void *info)
{
    if (!gLog)
        return DBR_OK;
    if (message == DBM_SELECT_LIMIT) {
        gLog->limitCounts.push_back(static_cast<query::SelectEventInfo *>(info)->rowCount);
        return gLog->limitAnswer;
    }
    if (message == DBM_SELECT_ROW) {
        auto *e = static_cast<query::SelectEventInfo *>(info);
        // The start values, -1 and empty text, show in the entry if a call below writes nothing. A
        // row read as 5 while the results count 1 row is logged as "5/1".
        std::int32_t count = -1;
        ops::QuerySelectCount(static_cast<std::int32_t>(e->select), &count, nullptr);
        char16_t text[64] = {};
        ops::GetSelectColumnString(static_cast<std::int32_t>(e->select), 0, gLog->column, 0, text, 64);
        gLog->rowTexts.push_back(std::u16string(text) + u"/" + dbfixture::u16(std::to_string(count)));
        // Checked after the entry is added, so the row that cancels is logged too.
        if (gLog->rowsBeforeCancel >= 0 && static_cast<std::int32_t>(gLog->rowTexts.size()) >= gLog->rowsBeforeCancel)
            return DBR_CANCEL;
        return gLog->rowAnswer;
    }
    return DBR_OK;
}

class SelectTest : public dbfixture::DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0, ht = 0;
    std::vector<std::int32_t> selects;
    EventLog log;

    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        gLog = &log;
    }
    void TearDown() override
    {
        // A test may have freed a select itself, so only handles that still have a record are
        // freed.
        for (std::int32_t h : selects)
            if (handleRecord(h))
                ops::FreeSelect(h);
        gLog = nullptr;
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    DatabaseHandle *db() { return record(hdb); }
    void installEventProc() { db()->eventProc = &TestEventProc; }

    void makeTable(const char16_t *spec, const char16_t *name = u"T1")
    {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(ops::CreateTable(hdb, name, spec, 0, &ht), 0);
    }
    void insert(const Row &row, std::int32_t table = 0)
    {
        // A table of 0 stands for ht. Each row gets a data set of its own, so no value carries
        // over from the row before.
        std::int32_t hds = 0;
        ASSERT_EQ(ops::CreateDS(table ? table : ht, &hds), 0);
        for (const auto &[column, value] : row)
            ASSERT_EQ(ops::SetDSColumnString(hds, column, value.c_str()), 0);
        ASSERT_EQ(ops::InsertRow(hds), 0);
        ops::FreeDS(hds);
    }
    // Rows whose F1 runs from 1 to n.
    void insertNumbered(std::int32_t n)
    {
        for (std::int32_t i = 1; i <= n; ++i)
            insert({{u"F1", dbfixture::u16(std::to_string(i))}});
    }
    // Sets columns of the table's rows that meet the condition; the rows changed.
    std::int32_t updateWhere(const char16_t *condition, const std::vector<std::pair<const char16_t *, Variant>> &values)
    {
        // n starts at -1 to tell a count that was never written from zero rows changed.
        std::int32_t hub = 0, hexp = 0, n = -1;
        EXPECT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
        for (const auto &[column, value] : values)
            EXPECT_EQ(ops::AddUpdateAction(hub, column, UPDATE_SET, &value), 0);
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        EXPECT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
        ops::FreeExpression(hexp);
        ops::FreeUpdateBlk(hub);
        return n;
    }
    // Deletes the table's rows that meet the condition; the rows deleted.
    std::int32_t deleteWhere(const char16_t *condition)
    {
        std::int32_t hexp = 0, n = -1;
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        EXPECT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
        ops::FreeExpression(hexp);
        return n;
    }
    std::int32_t select(const char16_t *columns, std::int32_t flags, std::int32_t limit = -1,
                        const char16_t *condition = nullptr, std::int32_t from = 0, std::int32_t *code = nullptr)
    {
        std::int32_t hexp = 0;
        if (condition) {
            EXPECT_EQ(ops::QuickExpression(from ? from : ht, condition, &hexp), 0);
        }
        std::int32_t h = 0;
        std::int32_t rc = ops::SelectRows(from ? from : ht, columns, hexp, 0, flags, limit, &h, 7);
        // The expression goes before the results are read, so tests see selects outlive their
        // condition.
        if (hexp)
            ops::FreeExpression(hexp);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0);
        // Kept even when the code is an error, so that a handle handed out with one is still
        // freed.
        if (h)
            selects.push_back(h);
        return h;
    }
    static std::int32_t count(std::int32_t h)
    {
        std::int32_t n = -1, c = -1;
        EXPECT_EQ(ops::QuerySelectCount(h, &n, &c), 0);
        return n;
    }
    static std::u16string text(std::int32_t h, std::int32_t row, const char16_t *column, std::int32_t *code = nullptr)
    {
        // The call is told 4096 of the 4097 units, which leaves the last one as a terminating
        // zero.
        char16_t buffer[4097] = {};
        std::int32_t rc = ops::GetSelectColumnString(h, row, column, 0, buffer, 4096);
        if (code)
            *code = rc;
        else
            EXPECT_EQ(rc, 0);
        return buffer;
    }
    static std::vector<ops::ColumnInfo> columnsOf(std::int32_t h)
    {
        std::int32_t n = 0;
        EXPECT_EQ(EnumSelectColumnRecords(h, nullptr, &n), 0);
        // One spare element keeps data() from being null when there are no columns, as a null
        // pointer is how the count alone is asked for.
        std::vector<ops::ColumnInfo> infos(static_cast<std::size_t>(n > 0 ? n : 1));
        EXPECT_EQ(EnumSelectColumnRecords(h, infos.data(), &n), 0);
        infos.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return infos;
    }
    // A results value as text; reals in full (their text form keeps six decimals).
    static std::string valueOf(std::int32_t h, std::int32_t row, const std::u16string &column, std::int32_t type)
    {
        if (type == query::CT_FLOAT || type == query::CT_REAL) {
            Variant v;
            EXPECT_EQ(ops::GetSelectColumn(h, row, column.c_str(), &v), 0);
            char t[40];
            // Seventeen significant digits tell any two different doubles apart: 0.1 comes out as
            // 0.10000000000000001.
            std::snprintf(t, sizeof t, "%.17g", v.realValue());
            return t;
        }
        return trimmed(narrow(text(h, row, column.c_str())));
    }
    // Every results row, its columns read by number and separated by "|".
    static std::vector<std::string> rowsOf(std::int32_t h)
    {
        std::vector<std::string> rows;
        std::vector<ops::ColumnInfo> columns = columnsOf(h);
        for (std::int32_t r = 0, n = count(h); r < n; ++r) {
            std::string row;
            // Columns are numbered from 1, as "#1", while the vector counts from 0. Numbers also
            // reach columns that share a name.
            for (std::size_t c = 1; c <= columns.size(); ++c)
                row += (c > 1 ? "|" : "") + valueOf(h, r, wide("#" + std::to_string(c)), columns[c - 1].type);
            rows.push_back(row);
        }
        return rows;
    }
    // One column of every results row, joined by blanks.
    static std::u16string column(std::int32_t h, const char16_t *name)
    {
        std::u16string all;
        // The texts are not trimmed as in valueOf, so padding blanks stay in.
        for (std::int32_t i = 0, n = count(h); i < n; ++i)
            all += (i ? u" " : u"") + text(h, i, name);
        return all;
    }
};

} // namespace selectfixture
