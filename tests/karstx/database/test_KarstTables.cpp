/*
 * Checks how tables come into being, are found, renamed, packed and dropped. The first tests parse
 * column specifications alone, without a database. The others create tables, either in one call
 * from such a specification or step by step with start, define and complete, and then look at the
 * table records, the files and the counter indexes. Several of them close and reopen the project,
 * because only that shows what was really stored. The last two open the database shared, where
 * dropping and renaming follow stricter rules.
 */
#include <filesystem>

#include "DbFixture.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace karstx;
using namespace dbfixture;

namespace {

// Each case pairs a specification with the code the parser must return. Among the limits:
// numeric(5:2) passes, while 3:2 and 4:4 leave too little width for the decimals, and a name of 32
// characters is too long.
TEST(ColumnSpecification, WorkedCases)
{
    struct Case {
        const char16_t *spec;
        std::int32_t code;
    } cases[] = {
        {u"F19 dword,F88 dword, F21 smallint", 0},
        {u"F1 numeric(5:2)", 0},
        {u"F1 numeric(3:2)", DBERR_INVALID_DEC_PART},
        {u"F1 numeric(4:4)", DBERR_INVALID_DEC_PART},
        {u"F1 dword(3:2)", DBERR_INVALID_CHARACTER},
        {u"F1 char(20", DBERR_INVALID_CHARACTER},
        {u"F1 char(20) default 'abc'", 0},
        {u"F1 char(2) default 'abc'", DBERR_DEFAULT_TOO_WIDE},
        {u"F1 char(2) dflt 'a'", DBERR_SQL_DEFAULT_EXPECTED},
        {u"F1 dword, f1 word", DBERR_DUPLICATE_COLNAME},
        {u"A counter, B counter", DBERR_DUPLICATE_COUNTER},
        {u"A updatecount, B updatecount", DBERR_DUPLICATE_UPDATECOUNT},
        {u"F1 nosuchtype", DBERR_INVALID_COLTYPE},
        {u"F1", DBERR_INVALID_COL_NAME},
        {u"[F1 dword", DBERR_INVALID_COL_NAME},
        {u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA dword", DBERR_INVALID_COL_NAME}, // 32 characters
        {u"   ", DBERR_INVALID_COL_NAME},
        {u"[a b] char(4), \"c,d\" dword", 0},
    };
    for (const Case &c : cases) {
        std::vector<ColumnSpec> cols;
        // The text is narrowed to char for the failure message, which loses nothing because the
        // cases are plain ASCII.
        EXPECT_EQ(ParseColumnSpecification(c.spec, &cols), c.code) << std::string(c.spec, c.spec + std::char_traits<char16_t>::length(c.spec));
    }
}

// Follows the sizes worked out for each type, since the row layout depends on them.
TEST(ColumnSpecification, WidthsAndDefaults)
{
    std::vector<ColumnSpec> cols;
    ASSERT_EQ(ParseColumnSpecification(u"F1 varchar, F2 dword(10), F3 numeric(5:2), F4 char(20) default 'it''s', "
                                       u"F5 binary(6), F6 boolean default 1",
                                       &cols),
              0);
    ASSERT_EQ(cols.size(), 6u);
    // No width was given, so varchar gets 255.
    EXPECT_EQ(cols[0].column.width, 255u);
    EXPECT_EQ(cols[0].column.byteWidth, 4u);
    // The 10 in dword(10) is accepted but has no effect: the width stays 4.
    EXPECT_EQ(cols[1].column.width, 4u);
    EXPECT_EQ(cols[2].column.width, 5u);
    EXPECT_EQ(cols[2].column.decimals, 2u);
    // For numeric(5:2) the sizes differ by use: 10 bytes, 12 in the buffer, and 6 characters as
    // text, one more than the width.
    EXPECT_EQ(cols[2].column.byteWidth, 10u);
    EXPECT_EQ(cols[2].column.bufferWidth, 12u);
    EXPECT_EQ(cols[2].column.textLength, 6u);
    EXPECT_NE(cols[3].column.flags & COLF_TEXT, 0u);
    EXPECT_TRUE(cols[3].hasDefault);
    // A doubled quote inside the quoted default stands for a single one.
    EXPECT_EQ(cols[3].defaultValue, u"it's");
    EXPECT_EQ(cols[4].column.byteWidth, 6u);
    EXPECT_EQ(cols[5].defaultValue, u"1");
    EXPECT_EQ(cols[5].column.bufferWidthBool, 1u);
}

// Fixture with an open and empty project. The path is kept so that reopen can load the same
// project again.
class Tables : public DbTest {
protected:
    std::u16string project;
    std::int32_t hdb = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        project = makeProject();
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
    }
    void TearDown() override
    {
        if (hdb)
            ops::CloseDb(hdb);
        DbTest::TearDown();
    }
    // Closes and reopens the project, so that what follows is read from storage. Table handles and
    // record pointers from before must not be used afterwards; tests look them up again by name.
    void reopen()
    {
        ASSERT_EQ(ops::CloseDb(hdb), 0);
        // Cleared first, so that TearDown does not close the old handle again if the open fails.
        hdb = 0;
        ASSERT_EQ(open(project, kAppOpen, &hdb), 0);
    }
    DatabaseHandle *db() { return record(hdb); }
};

// A counter column gets a unique index without being asked. Its name is made from the data file
// and the column: T17.qtb and F891 lead to $T17qtbF8911$.
TEST_F(Tables, CreateWithCounterGetsItsIndexAndSurvivesReopen)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T17", u"F891 counter, F2 char(10) default 'x y', [F 3] dword", 0, &ht), 0);
    TableHandle *t = static_cast<TableHandle *>(handleRecord(ht));
    EXPECT_EQ(Text(t->dataFileName, 32), u"T17.qtb");
    ASSERT_NE(db()->indexes, nullptr);
    EXPECT_EQ(Text(db()->indexes->name, 32), u"$T17qtbF8911$");
    EXPECT_EQ(t->counterColumn->index, db()->indexes);
    EXPECT_NE(db()->indexes->flags & INDEXF_UNIQUE, 0u);
    EXPECT_EQ(DbFileExists(db(), t->dataFilePath, 0), 0) << std::string(t->dataFilePath, t->dataFilePath + 10);

    reopen();
    std::int32_t h2 = 0;
    // Brackets around the name and a difference in case do not hinder the lookup.
    ASSERT_EQ(ops::GetTableHandle(hdb, u"[t17]", &h2), 0);
    TableHandle *t2 = static_cast<TableHandle *>(handleRecord(h2));
    ASSERT_EQ(t2->columnCount, 3u);
    EXPECT_EQ(Text(t2->columns[2].name, 32), u"F 3");
    ASSERT_NE(t2->columns[1].defaultValue, nullptr);
    EXPECT_EQ(std::u16string(t2->columns[1].defaultValue), u"x y");
    // A column without a default has a null pointer here, not an empty text.
    EXPECT_EQ(t2->columns[0].defaultValue, nullptr);
    ASSERT_NE(FindIndex(db(), u"$T17qtbF8911$"), nullptr);
    // On opening, the index is tied to its column again.
    EXPECT_EQ(t2->columns[0].index, FindIndex(db(), u"$T17qtbF8911$"));
}

// Defaults go through a scratch row at creation, so one the column cannot
// hold fails the creation and leaves neither a table nor its file.
TEST_F(Tables, DefaultsAreConvertedLikeValues)
{
    struct Case {
        const char16_t *spec;
        std::int32_t code;
    } cases[] = {
        {u"F1 date default 20261214, F2 time default 235959, F3 char(4) default 'ab'", 0},
        {u"F1 timestamp default current, F2 boolean default 1, F3 varchar(8) default 'long'", 0},
        {u"F1 numeric(5:2) default 12.5", 0},
        {u"F1 date default 'soon'", DBERR_INVALID_DEFAULT_DATETIME},
        {u"F1 dword, F2 time default noon", DBERR_INVALID_DEFAULT_DATETIME},
        {u"F1 numeric(5:2) default 'x1'", DBERR_INVALID_NUMDIGIT},
        {u"F1 tinyint default 300", DBERR_NUMERIC_OUT_OF_RANGE},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own name, D1, D2 and so on, so that a table left by one case cannot
        // disturb the next.
        std::u16string name = u"D" + u16(std::to_string(++n));
        std::int32_t ht = 0;
        EXPECT_EQ(ops::CreateTable(hdb, name.c_str(), c.spec, 0, &ht), c.code) << n;
        std::int32_t found = 0;
        // The lookup shows whether a table remains: it succeeds for the accepted specifications
        // and fails for the refused ones. For instance, 300 does not fit a tinyint, so D7 must not
        // exist.
        EXPECT_EQ(ops::GetTableHandle(hdb, name.c_str(), &found), c.code ? DBERR_INVALID_TABLE_NAME : 0) << n;
        if (c.code) {
            EXPECT_EQ(ht, 0) << n;
            std::u16string file = u"/" + name + u".qtb";
            EXPECT_NE(DbFileExists(db(), file.c_str(), 0), 0) << n;
        }
    }
}

// A table name may have 31 characters; the X makes it 32 and is refused.
TEST_F(Tables, NamesAndLookups)
{
    std::int32_t ht = 0;
    std::u16string name31(31, u'N');
    EXPECT_EQ(ops::CreateTable(hdb, (name31 + u"X").c_str(), u"F1 dword", 0, &ht), DBERR_INVALID_TBL_NAME_LENGTH);
    EXPECT_EQ(ops::CreateTable(hdb, name31.c_str(), u"F1 dword", 0, &ht), 0);
    EXPECT_EQ(ops::CreateTable(hdb, u"T5", u"F1 dword", 0, &ht), 0);
    EXPECT_EQ(ops::CreateTable(hdb, u"t5", u"F1 dword", 0, &ht), DBERR_DUPLICATE_TABLE);
    // The handle of the first T5 was in ht, and the failed creation has reset it to zero.
    EXPECT_EQ(ht, 0);
    std::int32_t found = 7;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"[T5]", &found), 0);
    EXPECT_NE(found, 0);
    EXPECT_EQ(ops::GetTableHandle(hdb, u"T6", &found), DBERR_INVALID_TABLE_NAME);
    // A failed lookup clears the handle as well.
    EXPECT_EQ(found, 0);
    EXPECT_EQ(ops::CreateTable(0, u"T7", u"F1 dword", 0, &ht), DBERR_NULL_HDB);
    EXPECT_EQ(ops::CreateTable(hdb, u"T7", u"F1 dword", 0, nullptr), DBERR_NULL_PTR_PARAM);
}

// Renaming a table leaves its file alone, so T20.qtb is still in use by the table now called Old.
// The new T20 therefore gets the number 2 added to its file name.
TEST_F(Tables, ExistingFileGetsTheNextName)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T20", u"F1 dword", 0, &ht), 0);
    ASSERT_EQ(ops::RenameTable(ht, u"Old"), 0);
    std::int32_t h2 = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"T20", u"F1 dword", 0, &h2), 0);
    EXPECT_EQ(Text(static_cast<TableHandle *>(handleRecord(h2))->dataFileName, 32), u"T202.qtb");
}

// Builds a table column by column. A refused definition does not end the creation: after six
// refusals and three accepted columns, A, E and C, it can still be completed.
TEST_F(Tables, StepwiseCreation)
{
    std::int32_t ht = 0;
    ASSERT_EQ(ops::StartTableCreation(hdb, u"S1", 0, &ht), 0);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"A", coltype::CT_DWORD, 0, 0), 0);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"a", coltype::CT_WORD, 0, 0), DBERR_DUPLICATE_COLNAME);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"B", 99, 0, 0), DBERR_INVALID_COLTYPE);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"B", coltype::CT_NUMERIC, 3, 2), DBERR_INVALID_DEC_PART);
    // A char column needs a width; zero is refused here, whereas the dword above takes zero.
    EXPECT_EQ(ops::DefineTableColumn(ht, u"B", coltype::CT_CHAR, 0, 0), DBERR_INVALID_WIDTH);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"", coltype::CT_CHAR, 4, 0), DBERR_INVALID_COL_NAME);
    EXPECT_EQ(DefineTableColumnWithDefault(ht, u"E", coltype::CT_CHAR, 4, 0, u"ab"), 0);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"C", coltype::CT_COUNTER, 0, 0), 0);
    EXPECT_EQ(ops::DefineTableColumn(ht, u"D", coltype::CT_COUNTER, 0, 0), DBERR_DUPLICATE_COUNTER);
    EXPECT_EQ(ops::CompleteTableCreation(ht), 0);
    std::int32_t found = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"S1", &found), 0);
    // The handle from the start of the creation goes on as the handle of the finished table.
    EXPECT_EQ(found, ht);
    EXPECT_NE(FindIndex(db(), u"$S1qtbC1$"), nullptr);
    TableHandle *s1 = static_cast<TableHandle *>(handleRecord(ht));
    ASSERT_EQ(s1->columnCount, 3u);
    EXPECT_EQ(std::u16string(s1->columns[1].defaultValue), u"ab");
    EXPECT_NE(s1->columns[1].flags & COLF_TEXT, 0u);

    std::int32_t empty = 0;
    ASSERT_EQ(ops::StartTableCreation(hdb, u"S2", 0, &empty), 0);
    // A table without columns cannot be completed. The failure also ends the creation, which is
    // why cancelling afterwards meets an invalid handle.
    EXPECT_EQ(ops::CompleteTableCreation(empty), DBERR_INVALID_COLCOUNT);
    EXPECT_EQ(ops::CancelTableCreation(empty), DBERR_INVALID_HTABLE);
    std::int32_t gone = 0;
    ASSERT_EQ(ops::StartTableCreation(hdb, u"S3", 0, &gone), 0);
    EXPECT_EQ(ops::CancelTableCreation(gone), 0);
    EXPECT_EQ(ops::GetTableHandle(hdb, u"S3", &found), DBERR_INVALID_TABLE_NAME);
}

// Runs the operations one after another on two tables and lets the reopened project show what was
// kept.
TEST_F(Tables, DropRenameAndPack)
{
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"A", u"K counter, V dword", 0, &a), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"B", u"V dword", 0, &b), 0);
    EXPECT_EQ(ops::RenameTable(a, u"b"), DBERR_DUPLICATE_TABLE);
    EXPECT_EQ(ops::RenameTable(a, u"C"), 0);
    // The index keeps the name it was given under A, but the table it refers to follows the
    // rename.
    EXPECT_EQ(Text(FindIndex(db(), u"$AqtbK1$")->tableName, 32), u"C");
    EXPECT_EQ(ops::PackTable(a, 0), 0);
    EXPECT_NE(FindIndex(db(), u"$AqtbK1$"), nullptr);
    EXPECT_EQ(ops::DropTable(b, 0), 0);
    // The first drop made the handle stale, so the second is refused.
    EXPECT_EQ(ops::DropTable(b, 0), DBERR_INVALID_HTABLE);
    reopen();
    std::int32_t found = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"C", &found), 0);
    EXPECT_EQ(ops::GetTableHandle(hdb, u"B", &found), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(db()->tableCount, 1u);
    // The remaining index is the one for the counter K; B had none.
    EXPECT_EQ(db()->indexCount, 1u);
}

// A memory table lasts as long as the open database, so it cannot be found after reopening. The
// flag asked for at creation and the one kept in the table record are separate constants.
TEST_F(Tables, MemoryTableIsNeverCataloged)
{
    std::int32_t m = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"M", u"V dword", TBLF_INMEMORY, &m), 0);
    EXPECT_NE(static_cast<TableHandle *>(handleRecord(m))->flags & TF_INMEMORY, 0u);
    reopen();
    std::int32_t found = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"M", &found), DBERR_INVALID_TABLE_NAME);
}

// Sets up its own instance, because the database has to be opened shared. There an ordinary table
// can be neither dropped nor renamed, while a temporary one can be dropped.
TEST(SharedTables, DropNeedsExclusiveOrTemporary)
{
    TempDir dir;
    std::int32_t hinst = 0;
    ASSERT_EQ(CreateInstance(&hinst), 0);
    // Leaves an empty file at the path before CreateDb is called on it.
    std::ofstream(dir.file("P.pjd")).close();
    std::u16string p = u16(dir.file("P.pjd"));
    ASSERT_EQ(ops::CreateDb(hinst, p.c_str(), u"", u"karst2", kAppCreate), 0);
    std::int32_t hdb = 0, a = 0, t = 0;
    ASSERT_EQ(ops::OpenDb(hinst, p.c_str(), OPEN_SHARED | OPEN_STAGGER, u"x", u"", u"", nullptr, &hdb), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"A", u"V dword", 0, &a), 0);
    ASSERT_EQ(ops::CreateTable(hdb, u"T", u"V dword", TBLF_TEMPORARY, &t), 0);
    EXPECT_EQ(ops::DropTable(a, 0), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(ops::DropTable(t, 0), 0);
    EXPECT_EQ(ops::RenameTable(a, u"Z"), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    // The instance goes last, after the database opened in it has been closed.
    ShutdownInstance(hinst);
}

} // namespace

namespace {

// Leaves a memory table in place on purpose, so that CloseDb has to deal with it and still report
// success.
TEST(SharedTables, StepwiseMemoryTableIsDroppedAtClose)
{
    TempDir dir;
    std::int32_t hinst = 0;
    ASSERT_EQ(CreateInstance(&hinst), 0);
    std::ofstream(dir.file("P.pjd")).close();
    std::u16string p = u16(dir.file("P.pjd"));
    ASSERT_EQ(ops::CreateDb(hinst, p.c_str(), u"", u"karst2", kAppCreate), 0);
    std::int32_t hdb = 0, ht = 0;
    ASSERT_EQ(ops::OpenDb(hinst, p.c_str(), OPEN_SHARED | OPEN_STAGGER, u"x", u"", u"", nullptr, &hdb), 0);
    ASSERT_EQ(ops::StartTableCreation(hdb, u"M", TBLF_INMEMORY, &ht), 0);
    ASSERT_EQ(ops::DefineTableColumn(ht, u"V", coltype::CT_DWORD, 0, 0), 0);
    // A memory table takes no counter column. The refusal leaves the creation open, so it can be
    // completed with V alone.
    EXPECT_EQ(ops::DefineTableColumn(ht, u"C", coltype::CT_COUNTER, 0, 0), DBERR_INVALID_COLTYPE);
    ASSERT_EQ(ops::CompleteTableCreation(ht), 0);
    EXPECT_EQ(ops::CloseDb(hdb), 0);
    ShutdownInstance(hinst);
}

} // namespace
