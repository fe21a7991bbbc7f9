/*
 * Checks how tables, columns and indexes are found by name, and how free names are made for
 * results tables and counter indexes. A small catalog of linked records stands for an open
 * database, with no file or driver behind it. The lookups walk that catalog, and the name makers
 * add the first number that no existing name has taken. Tests change names, limits and flags in
 * the records between calls, so each result must follow the current state.
 */
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstFormat.h"
#include "records/KarstResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace karstx;

namespace {

// Copies the terminator too, at two bytes a unit. Nothing checks the length, so the text must fit
// the field.
void setText(char16_t *field, const std::u16string &s) { std::memcpy(field, s.c_str(), (s.size() + 1) * 2); }

// A database whose table list holds the given names, the first with columns.
struct Catalog {
    std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
    std::vector<std::unique_ptr<TableHandle>> tables;
    TableColumn columns[3]{};
    IndexRecord index{};

    explicit Catalog(const std::vector<std::u16string> &names)
    {
        std::memset(db.get(), 0, sizeof(DatabaseHandle));
        db->nameLengthLimit = 31;
        // Links the tables in the order given. The records live on the heap, so the raw links stay
        // valid when the vector of owners grows.
        TableHandle *prev = nullptr;
        for (const auto &n : names) {
            auto t = std::make_unique<TableHandle>();
            std::memset(t.get(), 0, sizeof(TableHandle));
            setText(t->name, n);
            t->database = db.get();
            if (prev)
                prev->next = t.get();
            else
                db->tables = t.get();
            prev = t.get();
            ++db->tableCount;
            tables.push_back(std::move(t));
        }
        setText(columns[0].name, u"ID");
        setText(columns[1].name, u"Zone Name");
        setText(columns[2].name, u"Count");
        columns[2].index = &index;
        // Needs at least one name, since the columns, file name and counter all go to the first
        // table.
        tables[0]->columns = columns;
        tables[0]->columnCount = 3;
        setText(tables[0]->dataFileName, u"T20.qtb");
        tables[0]->counterColumn = &columns[2];
        // The form a counter index name takes for T20.qtb: the file name without its dot, then
        // Count and a number, between dollar signs.
        setText(index.name, u"$T20qtbCount1$");
        db->indexes = &index;
        db->indexCount = 1;
    }
};

} // namespace

TEST(NameLookup, TablesColumnsIndexes)
{
    Catalog c({u"T1", u"Zones"});
    EXPECT_EQ(FindOpenTable(c.db.get(), u"zones"), c.tables[1].get());
    EXPECT_EQ(FindOpenTable(c.db.get(), u"[ZONES]"), c.tables[1].get());
    EXPECT_EQ(FindOpenTable(c.db.get(), u"T2"), nullptr);
    TableHandle *t = c.tables[0].get();
    EXPECT_EQ(FindTableColumn(t, u"  [zone name]"), &c.columns[1]);
    // A number after # counts columns from 1, so #3 is columns[2]; GetColumnIndex below counts
    // from 0 and gives 2 for the same column.
    EXPECT_EQ(FindTableColumn(t, u"#3"), &c.columns[2]);
    EXPECT_EQ(FindTableColumn(t, u"#4"), nullptr);
    EXPECT_EQ(FindTableColumnByNumber(t, 1), &c.columns[0]);
    EXPECT_EQ(FindTableColumnByNumber(t, 0), nullptr);
    std::int32_t index = 5;
    EXPECT_EQ(GetColumnIndex(t, &c.columns[2], &index), 0);
    EXPECT_EQ(index, 2);
    TableColumn stray{};
    // A column outside the table is an error and also overwrites the index with -1, so no old
    // value is left to be used by mistake.
    EXPECT_EQ(GetColumnIndex(t, &stray, &index), DBERR_INVALID_COLUMN);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(CountIndexedColumns(t), 1);
    EXPECT_EQ(FindIndex(c.db.get(), u"$t20qtbcount1$"), &c.index);
    EXPECT_EQ(IsCaseSensitive(t), 0);
    c.db->flags |= DBF_CASE_SENSITIVE;
    EXPECT_EQ(IsCaseSensitive(t), 1);
}

TEST(UniqueNames, ResultsTablesAndCounterIndexes)
{
    Catalog c({u"My Results", u"My Results1"});
    char16_t out[40];
    ASSERT_EQ(MakeUniqueTableName(c.tables[0].get(), out), 0);
    EXPECT_EQ(std::u16string(out), u"My Results2");
    ASSERT_EQ(MakeCounterIndexName(c.tables[0].get(), out), 0);
    EXPECT_EQ(std::u16string(out), u"$T20qtbCount2$"); // the first name is taken

    std::vector<std::u16string> names{u"Sel"};
    // With every number from 1 to 512 taken, the search gives up with an error instead of going on
    // to 513.
    for (int n = 1; n <= 512; ++n)
        names.push_back(FormatWideString(u"Sel%d", n));
    Catalog full(names);
    EXPECT_EQ(MakeUniqueTableName(full.tables[0].get(), out), DBERR_DUPLICATE_TABLE);
}

// A results table's name follows its table's name and the database's rule
// for blanks at every call, whatever name the call before it cleaned.
TEST(UniqueNames, ResultsTableNameFollowsEachCall)
{
    Catalog c({u"My Results", u"Other1"});
    char16_t out[40];
    struct Case {
        const char16_t *tableName;
        std::uint32_t nameLengthLimit;
        const char16_t *expected;
    };
    // The same record is renamed for each row, so a cleaned name kept from an earlier call would
    // show up as a wrong result. The long rows show the cut: a name of 27 units keeps its first 26
    // before the number, while one of 25 is kept whole.
    const Case cases[] = {
        {u"My Results", 31, u"My Results1"},
        {u"My Results", 31, u"My Results1"}, // the same name again
        {u"My Results", 12, u"MyResults1"},  // blanks go under the short limit
        {u"My Results", 31, u"My Results1"},
        {u"Ot:her", 31, u"Other2"},          // cleaned to a name whose first number is taken
        {u"Ot:hers", 31, u"Others1"},        // one unit longer than the name before
        {u"Ot", 31, u"Ot1"},                 // shorter
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0", 31, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ1"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ9", 31, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ1"}, // alike in the first 26 units
        {u"ABCDEFGHIJKLMNOPQRSTUVWXY", 31, u"ABCDEFGHIJKLMNOPQRSTUVWXY1"},
    };
    TableHandle *t = c.tables[0].get();
    for (const Case &k : cases) {
        // Names the failing row in the output. Each unit is narrowed to one char, which suits
        // these ASCII names.
        SCOPED_TRACE(std::string(k.tableName, k.tableName + std::char_traits<char16_t>::length(k.tableName)));
        setText(t->name, k.tableName);
        c.db->nameLengthLimit = k.nameLengthLimit;
        ASSERT_EQ(MakeUniqueTableName(t, out), 0);
        EXPECT_EQ(std::u16string(out), k.expected);
    }
}

// The first number no open table takes: a name of either list taken in any
// case, and only a whole name of the table's name and that number.
TEST(UniqueNames, ResultsTableNameSkipsEveryTakenNumber)
{
    // For T1 the numbers 1 and 2 are taken by T11 and t12, and 3 by the temporary table below.
    // T14x and T1 4 are not whole matches for 14, and T10 and T104 take no number that is tried,
    // so T14 is free.
    Catalog c({u"T1", u"T11", u"t12", u"T104", u"T14x", u"T1 4", u"T10"});
    TableHandle temp{};
    setText(temp.name, u"T13");
    temp.database = c.db.get();
    c.db->tempTables = &temp;
    c.db->tempTableCount = 1;
    char16_t out[40];
    ASSERT_EQ(MakeUniqueTableName(c.tables[0].get(), out), 0);
    EXPECT_EQ(std::u16string(out), u"T14");

    // T11 to T19 take the numbers 1 to 9 for T1, so 10 is next and gives T110. For T2 the first
    // try, T21, is already free.
    Catalog app({u"T1", u"T2", u"T3", u"T4", u"T5", u"T6", u"T7", u"T8", u"T9", u"T10", u"T11", u"T12", u"T13",
                 u"T14", u"T15", u"T16", u"T17", u"T18", u"T19", u"T20"});
    ASSERT_EQ(MakeUniqueTableName(app.tables[0].get(), out), 0);
    EXPECT_EQ(std::u16string(out), u"T110");
    ASSERT_EQ(MakeUniqueTableName(app.tables[1].get(), out), 0);
    EXPECT_EQ(std::u16string(out), u"T21");
}
