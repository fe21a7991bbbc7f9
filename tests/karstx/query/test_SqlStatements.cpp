/*
 * Runs data, schema and connection statements through the engine's ExecuteSQL and checks the
 * return code, the number or handle given back, and the message text. The meaning of that number
 * depends on the statement: a row count or a new counter value for changes, a handle for a created
 * table, a select or a connection. Each call of sql() overwrites out and message, so tests read
 * them at once and then look at the stored rows through contents(), which uses a select of its
 * own. At the end a repeatable random run of statements goes through this engine and SQLite, and
 * counts and rows are compared.
 */
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "platform/com/ErrorInfo.h"
#if ORVO_HAVE_SQLITE
#include "SqliteReference.h"
#endif

using namespace selectfixture;

namespace {

class SqlStatements : public SelectTest {
protected:
    // Set to -1 before each call, so an output that was never written differs from a true 0.
    std::int32_t out = -1;
    std::u16string message;

    // Runs a statement on the database: its code, the handle output and the text.
    std::int32_t sql(const std::u16string &statement, std::int32_t on = 0)
    {
        char16_t *text = nullptr;
        out = -1;
        // An "on" of 0 stands for the fixture's database, so a null handle cannot be tried through
        // this helper; the test of null arguments calls the engine directly. The text is the
        // engine's buffer: it is copied into message first and then given back.
        std::int32_t rc = ops::ExecuteSQL(on ? on : hdb, statement.c_str(), &out, &text);
        message = text ? text : u"";
        ops::FreeEngineBuffer(text);
        return rc;
    }
    void ok(const std::u16string &statement)
    {
        // A failure is recorded but does not end the test, so a statement that fails here can
        // bring further failures after it; the first one tells the cause.
        EXPECT_EQ(sql(statement), 0) << narrow(statement) << ": " << narrow(message);
    }
    std::int32_t handleOfTable(const char16_t *name)
    {
        std::int32_t h = 0;
        EXPECT_EQ(ops::GetTableHandle(hdb, name, &h), 0);
        return h;
    }
    // Every row of a table, its columns joined by "|", in row order.
    std::vector<std::string> contents(const char16_t *name)
    {
        std::int32_t h = select(u"*", 0, -1, nullptr, handleOfTable(name));
        std::vector<std::string> rows = rowsOf(h);
        ops::FreeSelect(h);
        // select() has put its handle at the back of selects. The handle is freed here, so its
        // entry has to go as well, and no other select may be added in between.
        selects.pop_back();
        return rows;
    }
    static std::u16string errorText(std::int32_t code, const char16_t *text, std::int32_t position = -1)
    {
        std::u16string s = u"ERROR(" + wide(std::to_string(code)) + u"): " + text;
        // Position 0 is a real position, so a negative number means that the text has no position
        // line. With 12 the text ends in "Near character position 12." on a second line.
        if (position >= 0)
            s += u"\nNear character position " + wide(std::to_string(position)) + u".";
        return s;
    }
};

TEST_F(SqlStatements, VerbsAndTheirCodesAndTexts)
{
    makeTable(u"F1 integer, F2 char(8), F3 smallint", u"T");
    // Verbs are recognised in any case and also in brackets. The deletes succeed on an empty
    // table, and a count of 0 takes the plural "rows".
    for (const char16_t *s : {u"DELETE FROM T", u"Delete From T", u"delete from T", u"[delete] from T"}) {
        SCOPED_TRACE(narrow(s));
        EXPECT_EQ(sql(s), 0);
        EXPECT_EQ(message, u"0 rows deleted from table [T]");
    }
    EXPECT_EQ(sql(u"remove from T"), DBERR_SQL_UNKNOWN_VERB);
    EXPECT_EQ(message, errorText(1321, u"The specified SQL verb is not recognized by the SQL parser"));
    EXPECT_EQ(sql(u"insert in T values (1)"), DBERR_SQL_INTO_EXPECTED);
    // Position 10 is that of T, after the word "in" at 7. In the cases below that blame a table
    // name or a wrong keyword, the position is where that word itself starts.
    EXPECT_EQ(message, errorText(1330, u"Expected INTO keyword in SQL statement", 10));
    EXPECT_EQ(sql(u"delete T"), DBERR_SQL_FROM_EXPECTED);
    EXPECT_EQ(sql(u"pack T"), DBERR_SQL_TABLE_EXPECTED);
    EXPECT_EQ(sql(u"create view V"), DBERR_SQL_UNEXPECTED_TOKEN);
    // The wrong kind of handle: no text at all.
    EXPECT_EQ(sql(u"drop table T", hinst), DBERR_INVALID_HDB);
    EXPECT_EQ(message, u"");
    EXPECT_EQ(sql(u"create database /x.pjd"), DBERR_INVALID_HDBINST);
    EXPECT_EQ(message, u"");
    char16_t *text = nullptr;
    EXPECT_EQ(ops::ExecuteSQL(0, u"delete from T", &out, &text), DBERR_NULL_HDB);
    EXPECT_EQ(ops::ExecuteSQL(hdb, nullptr, &out, &text), DBERR_NULL_PTR_PARAM);
    // Checked after both calls: neither a null handle nor a null statement sets the text pointer.
    EXPECT_EQ(text, nullptr);
    // A table handle stands for its database.
    EXPECT_EQ(sql(u"insert into T values (1)", ht), 0);
    // No terminator: the semicolon belongs to the name; a TAB does not end it.
    EXPECT_EQ(sql(u"delete from T;"), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(message, errorText(1165, u"The specified table name is invalid for this database", 12));
    EXPECT_EQ(sql(u"delete from T\twhere F1 = 1"), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(sql(u"delete from T when F1 = 1"), DBERR_SQL_WHERE_EXPECTED);
    EXPECT_EQ(message, errorText(1333, u"Expected WHERE keyword in SQL statement", 14));
}

// Through the interface a failed statement gives the empty text and its
// code; the message of a statement that ran comes through whole.
TEST_F(SqlStatements, TheInterfaceGivesTheMessageOnlyOfAStatementThatRan)
{
    orvo::com::ComPtr<IKarstObj> obj;
    ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), orvo::com::S_OK);
    makeTable(u"F1 integer", u"T");
    // Starts with some text, so the check below shows that the failing call clears it and does not
    // merely leave it alone.
    orvo::com::BStr text(u"before");
    std::int32_t n = -1, last = 0;
    EXPECT_NE(obj->ExecuteSQL(hdb, u"delete from Nope", &n, &text), orvo::com::S_OK);
    EXPECT_EQ(text.str(), u"");
    // The interface call gives no more than success or failure, so the engine's code has to be
    // asked for separately.
    ASSERT_EQ(obj->GetLastError(&last), orvo::com::S_OK);
    EXPECT_EQ(last, 1165);
    // The engine's own call still has the text with its position.
    char16_t *own = nullptr;
    EXPECT_EQ(ops::ExecuteSQL(hdb, u"delete from Nope", &n, &own), 1165);
    EXPECT_EQ(std::u16string(own ? own : u""), errorText(1165, u"The specified table name is invalid for this database", 12));
    ops::FreeEngineBuffer(own);
    EXPECT_EQ(obj->ExecuteSQL(hdb, u"insert into T values (4)", &n, &text), orvo::com::S_OK);
    EXPECT_EQ(text.str(), u"1 row inserted into table [T]");
    orvo::com::ErrorRecord drop;
    orvo::com::getErrorInfo(drop);
}

TEST_F(SqlStatements, InsertTakesValuesInColumnOrderAndDefaultsForTheRest)
{
    makeTable(u"F1 char(8) default 'dflt', F2 integer, F3 longint", u"T");
    ok(u"insert into T values ('a')");
    // 9007199254740993 is 2 to the power 53 plus 1, which a double cannot hold; it comes back
    // whole only if the value never passes through one. The doubled quote stands for a single one.
    ok(u"insert into T values ('O''Brien', -5, 9007199254740993)");
    ok(u"insert into T values ()");
    ok(u"insert into T default values");
    ok(u"insert into T (F2, F1) values (7, 'b')");
    // The least 64-bit integer: its positive counterpart does not fit the type, so it is read
    // correctly only if the sign is taken into account along with the digits.
    ok(u"insert into T ([F3]) values (-9223372036854775808)");
    EXPECT_EQ(out, 1);
    EXPECT_EQ(message, u"1 row inserted into table [T]");
    // Columns without a value take their declared default, here 'dflt', or 0 for the numbers. An
    // empty value list and "default values" give the same row.
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"a|0|0", "O'Brien|-5|9007199254740993", "dflt|0|0",
                                                        "dflt|0|0", "b|7|0", "dflt|0|-9223372036854775808"}));
    // A position of -1 means that it is not checked. In the first case the fourth value stands at
    // 31, where the parenthesis should close because T has three columns. Values that start with
    // ## or @@ are refused, and the ## one with or without quotes.
    struct Case {
        const char16_t *statement;
        std::int32_t code;
        std::int32_t position;
    } cases[] = {
        {u"insert into T values (1, 2, 3, 4)", DBERR_SQL_CLOSE_PAREN_EXPECTED, 31},
        {u"insert into T (F1 , F2) values (1, 2)", DBERR_INVALID_COL_NAME, 15},
        {u"insert into T (F9) values (1)", DBERR_INVALID_COL_NAME, 15},
        {u"insert into T default rows", DBERR_SQL_UNSUPPORTED_SYNTAX, 22},
        {u"insert into T records (1)", DBERR_SQL_CLOSE_PAREN_EXPECTED, 14},
        {u"insert into T values ('##/etc/passwd')", DBERR_NOT_SUPPORTED, 22},
        {u"insert into T values (##/etc/passwd)", DBERR_NOT_SUPPORTED, 22},
        {u"insert into T values ('@@140737488355328')", DBERR_NOT_SUPPORTED, 22},
        {u"insert into T values ('too long a text')", DBERR_VALUE_DOES_NOT_FIT, 22},
        {u"insert into Nope values (1)", DBERR_INVALID_TABLE_NAME, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code);
        if (c.position >= 0)
            EXPECT_NE(message.find(u"position " + wide(std::to_string(c.position)) + u"."), std::u16string::npos)
                << narrow(message);
    }
    // Names and values beyond the readers' bounds are refused whole.
    EXPECT_EQ(sql(u"insert into " + std::u16string(40, u'T') + u" values (1)"), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(sql(u"insert into T (" + std::u16string(40, u'F') + u") values (1)"), DBERR_INVALID_COL_NAME);
    EXPECT_EQ(sql(u"insert into T values ('" + std::u16string(600, u'x') + u"')"), DBERR_VALUE_DOES_NOT_FIT);
    // Still the six rows from above: none of the refused statements left a row or part of one.
    EXPECT_EQ(contents(u"T").size(), 6u);
}

TEST_F(SqlStatements, InsertSelectCopiesTheSelectedRows)
{
    makeTable(u"K integer, S char(20), L longint, N integer", u"Source");
    ok(u"insert into Source values (1, 'one', 9007199254740993, 5)");
    ok(u"insert into Source values (2, 'two', -9223372036854775807, 6)");
    ok(u"insert into Source values (3, 'three', 7, 40000)");
    ok(u"create table Target (A integer, B char(20), C longint, D smallint)");
    ok(u"insert into Target (A, C) values (select K, L from Source where K < 3)");
    EXPECT_EQ(out, 2);
    EXPECT_EQ(message, u"2 rows inserted into table [Target]");
    // Only A and C are named, so B stays blank and D is 0. The two values of C are again too large
    // for a double to keep exactly.
    EXPECT_EQ(contents(u"Target"),
              (std::vector<std::string>{"1||9007199254740993|0", "2||-9223372036854775807|0"}));
    // B is narrower than Source's S. The declared types decide and not the values: each text in S
    // would fit into ten characters, yet the copy is refused. Without a column list the select has
    // to match all columns of the table, with one it has to match the list, and the two mismatches
    // have different codes.
    ok(u"create table Narrow (A integer, B char(10))");
    struct Case {
        const char16_t *statement;
        std::int32_t code;
    } cases[] = {
        {u"insert into Narrow values (select K, S from Source)", DBERR_SQL_INSERT_TYPE_MISMATCH},
        {u"insert into Narrow values (select K from Source)", DBERR_SQL_SELECT_MISMATCH},
        {u"insert into Narrow (A) values (select K, K from Source)", DBERR_SQL_INSERT_COUNT_MISMATCH},
        {u"insert into Narrow (A) values (select K from Source", DBERR_SQL_CLOSE_PAREN_EXPECTED},
        {u"insert into Narrow (A) values (select Q from Source)", DBERR_SQL_COLUMN_NOT_IN_TABLES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code) << narrow(message);
    }
    EXPECT_EQ(contents(u"Narrow").size(), 0u);
    // A value that does not fit fails before any row goes in, and the
    // caller's own transaction keeps what it did.
    std::int32_t htrans = 0;
    // N is 40000 in the third row, more than the 32767 of a smallint, while 5 and 6 before it fit.
    // The two rows of Target and the 10 inserted in the transaction make 3; a copy row by row
    // would have left 5.
    ASSERT_EQ(ops::StartTransaction(hdb, u"Mine", &htrans), 0);
    ok(u"insert into Target (A) values (10)");
    EXPECT_EQ(sql(u"insert into Target (A, D) values (select K, N from Source)"), DBERR_NUMERIC_OUT_OF_RANGE);
    ASSERT_EQ(ops::Commit(htrans), 0);
    EXPECT_EQ(contents(u"Target").size(), 3u);
    // The same failure without a transaction of the caller's must leave no rows either.
    EXPECT_EQ(sql(u"insert into Target (A, D) values (select K, N from Source)"), DBERR_NUMERIC_OUT_OF_RANGE);
    EXPECT_EQ(contents(u"Target").size(), 3u);
    ok(u"insert into Target (A, D) values (select K, N from Source where N < 10)");
    EXPECT_EQ(contents(u"Target").size(), 5u);
}

TEST_F(SqlStatements, InsertGivesTheNewCounterValue)
{
    makeTable(u"C counter, F1 integer", u"T");
    ok(u"insert into T (F1) values (10)");
    EXPECT_EQ(out, 1);
    ok(u"insert into T (F1) values (11)");
    // With a counter column out is the new counter value, not the row count: one row was inserted,
    // and the output is 2.
    EXPECT_EQ(out, 2);
}

TEST_F(SqlStatements, UpdateAssignmentsAndFunctions)
{
    makeTable(u"K integer, N integer, M integer, P integer, R float, S char(8), L longint, D date", u"T");
    ok(u"insert into T values (1, 0, 0, 10, 1.5, 'MiXed', 1, 20240101)");
    ok(u"insert into T values (2, 0, 0, 10, 1.5, 'MiXed', 1, 20240101)");
    ok(u"update T set N = 5, M = 6 where K = 1");
    EXPECT_EQ(out, 1);
    EXPECT_EQ(message, u"1 row of table [T] updated");
    ok(u"update T set P *= 2");
    EXPECT_EQ(out, 2);
    EXPECT_EQ(message, u"2 rows of table [T] updated");
    // P was doubled from 10 to 20 in both rows just before, so this one becomes 17 while the other
    // keeps 20.
    ok(u"update T set P = P - 3 where K = 2");
    ok(u"update T set R *= 2.0, S = lwr(S) where K = 1");
    ok(u"update T set S = upr(S) where K = 2");
    ok(u"update T set L = 9007199254740993 where K = 2");
    // Adds 2 to the power 62 to the 1 in this row. The expected last digit 5 is lost if the sum is
    // made in floating point.
    ok(u"update T set L += 4611686018427387904 where K = 1");
    // The date is written with dashes in the statement and read back as 20250304, the same form as
    // the plain number inserted above.
    ok(u"update T set D = {d '2025-03-04'} where K = 1");
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"1|5|6|20|3|mixed|4611686018427387905|20250304",
                                                        "2|0|0|17|1.5|MIXED|9007199254740993|20240101"}));
    ok(u"update T set D = current date where K = 2");
    char16_t today[32] = {};
    // Asks the engine for today's date in the form a select gives it, so the comparison does not
    // depend on a fixed date.
    ASSERT_EQ(ops::ConvertTime(0, 1, today, 32), 0);
    EXPECT_EQ(text(select(u"D", 0, -1, u"K = 2"), 0, u"D"), today);
    // An unknown column has one code as the target of an assignment and another in the condition:
    // Q is refused in both places, but not as the same error.
    struct Case {
        const char16_t *statement;
        std::int32_t code;
    } cases[] = {
        {u"update T set D = current time", DBERR_SQL_DATE_EXPECTED},
        {u"update T set S = mid(S)", DBERR_SQL_INVALID_UPDATE_FN},
        {u"update T set N 5", DBERR_SQL_EQUAL_SIGN_EXPECTED},
        {u"update T set N + 5", DBERR_SQL_EQUAL_SIGN_EXPECTED},
        {u"update T put N = 5", DBERR_SQL_SET_EXPECTED},
        {u"update T set Q = 5", DBERR_INVALID_COL_NAME},
        {u"update T set N = 1 where Q = 2", DBERR_INVALID_COLUMN},
        {u"update T set S = '@@140737488355328'", DBERR_NOT_SUPPORTED},
        {u"update Nope set N = 1", DBERR_INVALID_TABLE_NAME},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.statement));
        EXPECT_EQ(sql(c.statement), c.code);
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the message begins with the code.
        EXPECT_EQ(message.rfind(u"ERROR(" + wide(std::to_string(c.code)) + u")", 0), 0u) << narrow(message);
    }
}

TEST_F(SqlStatements, UpdateTextReplaceAndBitFunctions)
{
    makeTable(u"K integer, B integer, S char(12), V varchar(40)", u"T");
    ok(u"insert into T values (1, 8, 'a-b-a', 'one two one')");
    ok(u"insert into T values (2, 8, 'xyz', 'none')");
    // The text is a bit mask to be set: 8 is 1000 and 5 is 0101 in binary, together 13. Further
    // down rbit('12') clears 1100 from 1101 and leaves 1.
    ok(u"update T set B = sbit('5') where K = 1");
    // The text before the slash is replaced by the text after it wherever it occurs: a-b-a becomes
    // AA-b-AA.
    ok(u"update T set S = chg('a/AA'), V = chg('one/1') where K = 1");
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"1|13|AA-b-AA|1 two 1", "2|8|xyz|none"}));
    ok(u"update T set B = rbit('12') where K = 1");
    // A replacement that would outgrow the column is cut to its width.
    ok(u"update T set S = chg('xyz/abcdefghijklmnop') where K = 2");
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"1|1|AA-b-AA|1 two 1", "2|8|abcdefghijkl|none"}));
    EXPECT_EQ(sql(u"update T set S = chg('no slash')"), DBERR_INVALID_CHG_ACTION);
    EXPECT_EQ(contents(u"T")[0], "1|1|AA-b-AA|1 two 1");
}

TEST_F(SqlStatements, WhereCurrentOfChangesTheCursorsFirstRow)
{
    makeTable(u"K integer, N integer", u"T");
    for (int k = 1; k <= 4; ++k)
        ok(u"insert into T values (" + wide(std::to_string(k)) + u", 0)");
    // The cursor holds the rows with K 3 and 4. Both the update and the delete below reach K 3, so
    // changing a row through the cursor does not move it on.
    ok(u"select * from T where K >= 3 for update");
    std::int32_t h = out;
    selects.push_back(h);
    // A copy, because the name is used again below after the select has been freed.
    std::u16string name = query::SelectOfHandle(h)->cursorName;
    ASSERT_EQ(name.rfind(u"cursor", 0), 0u);
    ok(u"update T set N = 9 where current of " + name);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(sql(u"delete from T where current of cursor999"), DBERR_INVALID_CURSOR_NAME);
    EXPECT_EQ(sql(u"delete from T where current " + name), DBERR_SQL_OF_EXPECTED);
    ok(u"delete from T where current of " + name);
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"1|0", "2|0", "4|0"}));
    // Released, the cursor is gone from its database.
    ASSERT_EQ(ops::FreeSelect(h), 0);
    EXPECT_EQ(sql(u"delete from T where current of " + name), DBERR_INVALID_CURSOR_NAME);
    // Two cursors never share a name.
    ok(u"select * from T for update");
    // The first cursor stays open while the second is made; names are compared between two live
    // cursors.
    selects.push_back(out);
    std::u16string one = query::SelectOfHandle(out)->cursorName;
    ok(u"select K from T for update");
    selects.push_back(out);
    EXPECT_NE(std::u16string(query::SelectOfHandle(out)->cursorName), one);
}

TEST_F(SqlStatements, DeleteCountsTheRowsItDeletes)
{
    makeTable(u"K integer", u"T");
    for (int k = 1; k <= 5; ++k)
        ok(u"insert into T values (" + wide(std::to_string(k)) + u")");
    ok(u"delete from T where K = 2");
    EXPECT_EQ(message, u"1 row deleted from table [T]");
    ok(u"delete from T where K > 3");
    EXPECT_EQ(out, 2);
    EXPECT_EQ(message, u"2 rows deleted from table [T]");
    ok(u"delete from T");
    // K 2 went first, then 4 and 5, so 1 and 3 are left for the delete without a condition.
    EXPECT_EQ(out, 2);
    EXPECT_EQ(contents(u"T").size(), 0u);
}

TEST_F(SqlStatements, TableAndIndexStatements)
{
    ok(u"create table T (K integer, S char(10), N numeric(6:2))");
    EXPECT_EQ(message, u"Table [T] successfully created");
    EXPECT_NE(out, 0);
    // The output has to be a live handle, not merely some nonzero number.
    EXPECT_EQ(handleRecord(out) != nullptr, true);
    ok(u"create temporary table Scratch (A char(10), B numeric(6:2))");
    EXPECT_EQ(message, u"Temporary table [Scratch] successfully created");
    ok(u"insert into Scratch values ('abcdefghij', 1.25)");
    EXPECT_EQ(contents(u"Scratch"), (std::vector<std::string>{"abcdefghij|1.25"}));
    EXPECT_EQ(sql(u"create temporary T2 (A integer)"), DBERR_SQL_TABLE_EXPECTED);
    EXPECT_EQ(sql(u"create table T3 A integer"), DBERR_SQL_OPEN_PAREN_EXPECTED);
    ok(u"create index ByK on T (K)");
    EXPECT_EQ(message, u"Index [ByK] successfully created on table [T]");
    ok(u"create unique index ByKS on T ([K], S)");
    ok(u"insert into T values (1, 'x', 1.5)");
    // The pair 1 and 'x' is already in the unique index. Once that index is dropped, the same
    // statement goes through, which shows that the index was the reason.
    EXPECT_NE(sql(u"insert into T values (1, 'x', 2.5)"), 0);
    ok(u"drop index T.ByKS");
    EXPECT_EQ(message, u"Index [ByKS] successfully dropped from table [T]");
    EXPECT_EQ(sql(u"drop index T.ByKS"), DBERR_INVALID_INDEX);
    ok(u"insert into T values (1, 'x', 2.5)");
    ok(u"insert into T values (3, 'a', 0.5)");
    ok(u"alter table T add W smallint");
    EXPECT_EQ(message, u"Table [T] successfully altered");
    // The column was added just before, so the second attempt is a duplicate.
    EXPECT_EQ(sql(u"alter table T add W smallint"), DBERR_DUPLICATE_COLNAME);
    ok(u"alter table T drop N");
    EXPECT_EQ(sql(u"alter table T rename N"), DBERR_SQL_UNEXPECTED_TOKEN);
    EXPECT_EQ(sql(u"alter table T alter N"), DBERR_SQL_UNSUPPORTED_SYNTAX);
    ok(u"delete from T where K = 3");
    ok(u"pack table T");
    EXPECT_EQ(message, u"Table [T] successfully packed");
    // Three values still fit, but the columns are now K, S and W: N was dropped and W added at the
    // end.
    ok(u"insert into T values (2, 'b', 0)");
    ok(u"sort table T Ascending NoPack on K, S");
    EXPECT_EQ(message, u"Table [T] successfully sorted");
    EXPECT_EQ(contents(u"T"), (std::vector<std::string>{"1|x|0", "1|x|0", "2|b|0"}));
    // Without the word Ascending the sort runs downwards, so the row with K 2 comes first.
    ok(u"sort table T on K");
    EXPECT_EQ(contents(u"T").front(), "2|b|0");
    // An option word of no group fails at once.
    EXPECT_EQ(sql(u"sort table T Upwards on K"), DBERR_SQL_UNEXPECTED_TOKEN);
    EXPECT_EQ(message, errorText(1341, u"Unexpected token or keyword", 13));
    ok(u"drop table T");
    EXPECT_EQ(message, u"Table [T] successfully dropped");
    EXPECT_EQ(sql(u"drop table T"), DBERR_INVALID_TABLE_NAME);
    EXPECT_EQ(sql(u"drop database Elsewhere"), DBERR_INVALID_DB_NAME);
}

TEST_F(SqlStatements, DatabasesByPathConnectAndDrop)
{
    std::u16string second = wide(path("Second.pjd"));
    // An empty file of that name is put in place first, so the "overwrite" of the next statement
    // has something to replace.
    std::ofstream(path("Second.pjd")).close();
    EXPECT_EQ(sql(u"create database " + second + u" described as [The second] driver_class karst2 overwrite", hinst), 0)
        << narrow(message);
    EXPECT_EQ(message, u"Database [" + second + u"] successfully created");
    EXPECT_EQ(sql(u"create database " + std::u16string(300, u'x') + u" driver_class karst2", hinst), DBERR_CRT_ENOENT);
    // Connecting: the application name "SQL App" and a shared open unless asked otherwise.
    EXPECT_EQ(sql(u"connect to " + second, hinst), 0) << narrow(message);
    std::int32_t other = out;
    karstx::DatabaseHandle *connected = record(other);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(std::u16string(connected->appName), u"SQL App");
    // The low four bits of the open mode hold the way of sharing; the mask leaves out the other
    // flags.
    EXPECT_EQ(connected->openMode & 0xF, static_cast<std::uint32_t>(OPEN_SHARED));
    EXPECT_EQ(message, u"Database [" + std::u16string(connected->name) + u"] successfully connected");
    EXPECT_EQ(sql(u"connect to /no/such/folder/x.pjd", hinst) != 0, true);
    EXPECT_EQ(sql(u"connect " + second, hdb), DBERR_INVALID_HDBINST);
    // Copied now, since the handle's record is not to be read after the disconnect, while the
    // message to be checked contains the name.
    std::u16string name = connected->name;
    EXPECT_EQ(sql(u"disconnect", other), 0);
    EXPECT_EQ(message, u"Database [" + name + u"] successfully disconnected");
    EXPECT_EQ(sql(u"connect app Mine to " + second + u" exclusive", hinst), 0) << narrow(message);
    other = out;
    connected = record(other);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(std::u16string(connected->appName), u"Mine");
    // Only the statement's own database drops, by its own name.
    EXPECT_EQ(sql(u"drop database Elsewhere", other), DBERR_INVALID_DB_NAME);
    EXPECT_EQ(sql(u"drop database " + std::u16string(connected->name), other), 0) << narrow(message);
    EXPECT_EQ(handleRecord(other), nullptr);
}

TEST_F(SqlStatements, DisconnectClosesTheDatabase)
{
    std::int32_t h = hdb;
    ok(u"disconnect");
    EXPECT_EQ(message.rfind(u"Database [", 0), 0u);
    EXPECT_EQ(handleRecord(h), nullptr);
    // The statement has closed the fixture's database, so its handle must not be used again after
    // the test.
    hdb = 0;
}

#if ORVO_HAVE_SQLITE

// The same statements on the same table in both engines, then the rows
// compared: the common subset of both dialects.
TEST_F(SqlStatements, ChangesMatchSqliteOnTheSameStatements)
{
    sqliteref::Reference reference;
    ok(u"create table T (K integer, N integer, S char(12), L longint)");
    ASSERT_EQ(reference.exec("CREATE TABLE T (K INTEGER, N INTEGER, S TEXT, L INTEGER)"), "");
    std::vector<std::string> statements;
    // A fixed seed makes the run repeatable, so a failing statement fails again in the next run.
    std::uint32_t seed = 99;
    // A linear congruential step that wraps at 32 bits. The lowest bits of such a sequence repeat
    // after a few steps, so eight of them are dropped before the remainder; the result lies
    // between 0 and n - 1.
    auto next = [&seed](std::uint32_t n) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % n; };
    // L is a multiple of 2 to the power 40 plus K, so its values need more than 32 bits. The
    // statements are built as texts before any is run, so both engines get the same ones.
    for (int k = 1; k <= 40; ++k)
        statements.push_back("insert into T values (" + std::to_string(k) + ", " + std::to_string(next(100)) + ", 's" +
                             std::to_string(next(7)) + "', " + std::to_string((1LL << 40) * next(1000) + k) + ")");
    for (int i = 0; i < 40; ++i) {
        // Drawn from 1 to 40. The row may have been deleted by an earlier statement; both engines
        // then have to report 0 rows.
        std::string k = std::to_string(1 + next(40));
        switch (next(6)) {
        case 0: statements.push_back("update T set N = " + std::to_string(next(100)) + " where K = " + k); break;
        case 1: statements.push_back("update T set N = N + 3 where N < " + std::to_string(next(100))); break;
        case 2: statements.push_back("update T set S = 'x" + k + "' where S = 's" + std::to_string(next(7)) + "'"); break;
        case 3: statements.push_back("delete from T where N > " + std::to_string(90 + next(10))); break;
        case 4: statements.push_back("update T set L = L - 7 where K >= " + k); break;
        default: statements.push_back("delete from T where K = " + k); break;
        }
    }
    for (const std::string &s : statements) {
        SCOPED_TRACE(s);
        ok(wide(s));
        std::int32_t changed = out;
        ASSERT_EQ(reference.exec(s), "");
        // SQLite's changes() counts the rows of the last INSERT, UPDATE or DELETE, so it is read
        // before the next statement runs. Counts are compared for updates and deletes, not for
        // inserts.
        auto count = reference.rows("SELECT changes()");
        if (s.rfind("insert", 0) != 0)
            EXPECT_EQ(std::to_string(changed), count[0][0]);
    }
    std::vector<std::string> ours = contents(u"T");
    std::vector<std::string> theirs;
    // The inserts all come before the first delete, so the order of rowid is the order of
    // insertion, which contents() is expected to give as well.
    for (auto &row : reference.rows("SELECT K, N, S, L FROM T ORDER BY rowid"))
        theirs.push_back(row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3]);
    EXPECT_EQ(ours, theirs);
}

#endif

} // namespace
