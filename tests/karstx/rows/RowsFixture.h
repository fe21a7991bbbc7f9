/*
 * Gives each test a freshly made project, opened in SetUp and closed in TearDown, with helpers
 * that pass its handles to the operations under test. A test calls makeTable first, since table
 * and count work on ht, which is 0 until then. After reopen both handles are new, so record
 * pointers taken earlier must be fetched again.
 */
#pragma once
// A project database with one table per test, and readers of its rows.
#include <gtest/gtest.h>

#include <string>

#include "../database/DbFixture.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/rows/KarstDataSets.h"

namespace rowsfixture {

using namespace karstx;
using orvo::com::Variant;
using orvo::com::BStr;

class RowsTest : public dbfixture::DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0, ht = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    }
    void TearDown() override
    {
        // hdb is still 0 when SetUp failed before the database was open.
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    void makeTable(const char16_t *spec, const char16_t *name = u"T1")
    {
        ASSERT_EQ(ops::CreateTable(hdb, name, spec, 0, &ht), 0);
    }
    void reopen(const char16_t *name = u"T1")
    {
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
        ASSERT_EQ(ops::GetTableHandle(hdb, name, &ht), 0);
    }
    // The casts are unchecked, so the handle must be of the matching kind.
    TableHandle *table() { return static_cast<TableHandle *>(handleRecord(ht)); }
    DataSetHandle *dsOf(std::int32_t hds) { return static_cast<DataSetHandle *>(handleRecord(hds)); }

    std::u16string text(std::int32_t hds, const char16_t *column)
    {
        Variant v;
        EXPECT_EQ(ops::GetDSColumn(hds, column, &v), 0);
        return v.textValue().str();
    }
    std::int32_t count(const char16_t *condition = nullptr)
    {
        // Starting at -1 keeps a failed count from passing as an empty table.
        std::int32_t hexp = 0, n = -1;
        if (condition) {
            EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        }
        EXPECT_EQ(ops::GetTableRowCount(ht, hexp, &n), 0);
        if (hexp)
            ops::FreeExpression(hexp);
        return n;
    }
};

} // namespace rowsfixture
