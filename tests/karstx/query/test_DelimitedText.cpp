// Export of tables and results as delimited text, import back, and tables
// made from such files.
#include <gtest/gtest.h>

#include <string>

#include "DelimitedFixture.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/query/DelimitedText.h"

namespace {

using namespace karstx;
using namespace delimitedfixture;
using dbfixture::u16;

// One column for each type these tests cover. The same text builds the source and its copies, so
// rows can be compared column by column. The precision in numeric(12:3) is written with a colon
// because a comma separates the columns.
constexpr const char16_t *kEveryType =
    u"F1 char(40), F2 longvarchar, F3 numeric(12:3), F4 date, F5 time, F6 timestamp, F7 tinyint, "
    u"F8 smallint, F9 integer, F10 float, F11 real, F12 binary(6), F13 boolean, F14 byte, F15 word, "
    u"F16 dword, F17 longvarbinary, F18 varchar(300), F19 decimal(10), F20 longint, F21 qword";

// Repeats a 15-character piece 300 times, giving 4500 characters. Each piece holds three of the
// tested delimiters, quotes, a line break, a backslash and "#0:5 ", which looks like a reference
// into the side file but must come back as plain text.
std::u16string longText()
{
    std::u16string t;
    for (int i = 0; i < 300; ++i)
        t += u"a,b;\"c\"\r\n\\#0:5 ";
    return t;
}

// Fills a table with values that are hard to write as text, so that each test can send the same
// four rows through a file and compare them with the source.
class DelimitedRoundTrip : public DelimitedTest {
protected:
    std::int32_t source = 0;

    void SetUp() override
    {
        // The base class has to be set up first, since table() and insert() below work with the
        // database it provides.
        DelimitedTest::SetUp();
        source = table(u"Source", kEveryType);
        // The first row takes the integer types to a limit: the signed ones to their minimum, the
        // unsigned ones to their maximum. F1 ends in a backslash, which must not swallow the
        // closing quote after it. The bytes in F12 and F17 include a comma, a quote, CR and LF.
        insert({{u"F1", u"a,b;c:d \"q\" \\end\\"},
                {u"F2", longText()},
                {u"F3", u"-12345.678"},
                {u"F4", u"20261215"},
                {u"F5", u"134500"},
                {u"F6", u"20261215134500"},
                {u"F7", u"-128"},
                {u"F8", u"-32768"},
                {u"F9", u"-2147483648"},
                {u"F10", u"0.1"},
                {u"F11", u"0.1"},
                {u"F12", u"00FF2C220A0D"},
                {u"F13", u"Y"},
                {u"F14", u"255"},
                {u"F15", u"65535"},
                {u"F16", u"4294967295"},
                {u"F17", longBinaryHex({0, 1, 0x0d, 0x0a, ',', '"', 0xff})},
                {u"F18", u"  x,\"y\"\r\n"},
                {u"F19", u"3.25"},
                {u"F20", u"-9223372036854775808"},
                {u"F21", u"18446744073709551615"}},
               source);
        // Import drops the outer blanks of an unquoted value, so the leading blanks in F1 survive
        // only if export protects them. 9007199254740993 is 2^53 + 1, which a double can't hold,
        // so F20 and F21 would come back changed if they passed through floating point. F11 is the
        // largest finite float.
        insert({{u"F1", u"  leading blanks"},
                {u"F2", u"\u20AC\u0160\u00FF"},
                {u"F10", u"1e300"},
                {u"F11", u"3.4028234663852886e38"},
                {u"F13", u"N"},
                {u"F18", u"\""},
                {u"F20", u"9007199254740993"},
                {u"F21", u"9007199254740993"}},
               source);
        insert({}, source); // nothing set at all
        // F1 starts with the literal characters \x0d5, followed by a real CR and a 5. Both would
        // read the same in the file unless the literal backslash is escaped too. F2 and F18 look
        // like a bare number and a side file reference but are ordinary text. F10 is below the
        // smallest normal double.
        insert({{u"F1", u"\\x0d5\r5\n\\\""},
                {u"F2", u"17"},
                {u"F10", u"-2.5e-310"},
                {u"F18", u"#12:3"}},
               source);
    }
};

// Sends the source through a new file and a new table for each case: out0.txt and Copy0, then
// out1.txt and Copy1, and so on. Import is given only the delimiter, so it has to recognise the
// quoting from the file itself.
TEST_F(DelimitedRoundTrip, EveryTypeComesBackExactlyWithEachDelimiterAndQuoting)
{
    struct Case {
        char16_t delimiter;
        std::int32_t exportOptions;
    };
    const Case cases[] = {{u',', 0}, {u';', 0}, {u':', 0}, {u',', DBE_ALLQUOTES}, {u'|', 0}};
    // Read once before the loop, since exporting leaves the source as it is.
    const auto expected = rows(source);
    ASSERT_EQ(expected.size(), 4u);
    int n = 0;
    for (const Case &c : cases) {
        std::string name = "out" + std::to_string(n) + ".txt";
        // The file name above uses n before this line increments it, so file and table carry the
        // same number.
        std::u16string target = u"Copy" + u16(std::to_string(n++));
        std::int32_t copy = table(target.c_str(), kEveryType);
        ASSERT_EQ(ops::ExportTable(source, u"*", 0, file(name).c_str(), c.exportOptions, c.delimiter), 0);
        ASSERT_EQ(ops::ImportTable(copy, file(name).c_str(), 0, c.delimiter), 0) << read(name);
        EXPECT_EQ(difference(rows(copy), expected), "") << char(c.delimiter) << c.exportOptions << "\n" << read(name);
    }
}

TEST_F(DelimitedRoundTrip, AHeaderlessExportImportsIntoTheTableTheCallerGives)
{
    ASSERT_EQ(ops::ExportTable(source, u"*", 0, file("bare.txt").c_str(), DBE_NOHEADER, u','), 0);
    // A file that starts with the quoted value of F1 shows that no header line came before it.
    EXPECT_EQ(read("bare.txt").substr(0, 3), "\"a,");
    std::int32_t copy = table(u"Copy", kEveryType);
    ASSERT_EQ(ops::ImportTable(copy, file("bare.txt").c_str(), DBI_NOHEADER, u','), 0);
    EXPECT_EQ(difference(rows(copy), rows(source)), "");
    // Without the flag the first data line is taken for the header.
    std::int32_t other = table(u"Other", kEveryType);
    // Only a failure is asked for here, not a particular code, because what goes wrong depends on
    // how the data line reads as a list of columns.
    EXPECT_NE(ops::ImportTable(other, file("bare.txt").c_str(), 0, u','), 0);
}

// No column list is passed in, so the types of the new table have to come from the header. The
// header stays separated by commas although the data lines use a semicolon.
TEST_F(DelimitedRoundTrip, ATableMadeFromTheFileHoldsTheSameRows)
{
    ASSERT_EQ(ops::ExportTable(source, u"*", 0, file("made.txt").c_str(), 0, u';'), 0);
    std::int32_t made = 0;
    ASSERT_EQ(ops::CreateTableFromFile(hdb, u"Made", file("made.txt").c_str(), 0, u';', &made), 0);
    ASSERT_NE(made, 0);
    EXPECT_EQ(difference(rows(made), rows(source)), "");
}

TEST_F(DelimitedRoundTrip, ResultsExportOfAColumnListWritesOnlyThoseColumns)
{
    std::int32_t h = select(u"*", SELF_SORTD, -1, nullptr, source);
    ASSERT_EQ(ops::ExportResults(h, u"F9, F18", file("res.txt").c_str(), 0, u','), 0);
    std::string text = read("res.txt");
    // Everything before the first CR is the header line. It lists the two chosen columns with
    // their types, in the order asked for.
    EXPECT_EQ(text.substr(0, text.find('\r')), "F9 integer,F18 varchar(300)");
    std::int32_t copy = table(u"Two", u"F9 integer, F18 varchar(300)");
    ASSERT_EQ(ops::ImportTable(copy, file("res.txt").c_str(), 0, u','), 0);
    // Only the number of rows is checked, so this test says nothing about their order or values.
    EXPECT_EQ(rows(copy).size(), 4u);
}

// Adds nothing to the base fixture. These tests build small tables of their own, so that whole
// files can be compared as text.
class DelimitedExport : public DelimitedTest {};

TEST_F(DelimitedExport, QuotingFollowsTheDelimiterAndTheOptions)
{
    std::int32_t t = table(u"T", u"F1 char(10), F2 integer");
    insert({{u"F1", u"a,b"}, {u"F2", u"5"}}, t);
    struct Case {
        char16_t delimiter;
        std::int32_t options;
        const char *line;
    };
    // The value a,b needs quotes with a comma as delimiter but not with a semicolon. With '|' it
    // is quoted although it holds no '|'. DBE_NOQUOTES writes a,b,5, which would split into three
    // values on import, and DBE_ALLQUOTES puts quotes around the integer as well.
    const Case cases[] = {
        {u',', 0, "\"a,b\",5"},
        {u',', DBE_NOQUOTES, "a,b,5"},
        {u';', 0, "a,b;5"},
        {u'|', 0, "\"a,b\",5"},
        {u';', DBE_ALLQUOTES, "\"a,b\";\"5\""},
    };
    for (const Case &c : cases) {
        // Each case writes to q.txt again. Since the whole file is compared, this also shows that
        // an export replaces an existing file instead of adding to it.
        ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("q.txt").c_str(), c.options | DBE_NOHEADER, c.delimiter), 0);
        EXPECT_EQ(read("q.txt"), std::string(c.line) + "\r\n") << c.options;
    }
}

// The table has no rows, so the file is just the header. It is separated by commas even though the
// delimiter is a semicolon, and its columns follow the column list, here F2 before F1, not the
// order in the table.
TEST_F(DelimitedExport, HeaderIsAColumnSpecificationOrNamesOnly)
{
    std::int32_t t = table(u"T", u"F1 char(10), F2 numeric(8:2), F3 binary(4), F4 varchar(20), F5 decimal(9), F6 qword");
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("h.txt").c_str(), 0, u';'), 0);
    EXPECT_EQ(read("h.txt"),
              "F1 char(10),F2 numeric(8:2),F3 binary(4),F4 varchar(20),F5 decimal(9),F6 qword\r\n");
    ASSERT_EQ(ops::ExportTable(t, u"F2,F1", 0, file("h.txt").c_str(), DBE_NODATATYPE, u';'), 0);
    EXPECT_EQ(read("h.txt"), "F2,F1\r\n");
}

TEST_F(DelimitedExport, LongValuesGoToTheSideFileByOffsetAndLength)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 varchar(20), F3 longvarbinary");
    insert({{u"F1", u"1"}, {u"F2", u"hello"}, {u"F3", longBinaryHex({9, 8, 7})}}, t);
    insert({{u"F1", u"2"}}, t);
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("long.csv").c_str(), DBE_NOHEADER, u','), 0);
    // "hello" with its closing zero byte takes 6 bytes at offset 0, so the three binary bytes
    // start at offset 6. The second row has no long values and gets empty fields, not references
    // of length zero.
    EXPECT_EQ(read("long.csv"), "1,#0:6,#6:3\r\n2,,\r\n");
    // The length 9 is given because the text contains a zero byte, where a plain C string would
    // end.
    EXPECT_EQ(read("long.qvd"), std::string("hello\0\x09\x08\x07", 9));
    // No long column exported: no side file.
    ASSERT_EQ(ops::ExportTable(t, u"F1", 0, file("short.csv").c_str(), 0, u','), 0);
    EXPECT_FALSE(exists("short.qvd"));
}

TEST_F(DelimitedExport, DeletedRowsNotYetPackedAreSkipped)
{
    std::int32_t t = table(u"T", u"F1 integer");
    for (int i = 1; i <= 5; ++i)
        insert({{u"F1", u16(std::to_string(i))}}, t);
    // Deletes the rows that match a condition. The ASSERT macros need a function that returns
    // void, and a failing one leaves only this lambda, not the test.
    auto remove = [&](const char16_t *condition) {
        std::int32_t hexp = 0, count = 0;
        ASSERT_EQ(ops::QuickExpression(t, condition, &hexp), 0);
        ASSERT_EQ(ops::DeleteRows(t, hexp, &count), 0);
        ops::FreeExpression(hexp);
    };
    remove(u"F1 = 2 or F1 = 4");
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("del.txt").c_str(), DBE_NOHEADER, u','), 0);
    EXPECT_EQ(read("del.txt"), "1\r\n3\r\n5\r\n");
    // A results view keeps the rows it found; one deleted since is left out.
    std::int32_t view = select(u"*", SELF_DYNAMIC, -1, nullptr, t);
    // This delete has to come after the select. The view has already found rows 1, 3 and 5, and
    // the export must notice that 3 has gone since then.
    remove(u"F1 = 3");
    ASSERT_EQ(ops::ExportResults(view, u"*", file("view.txt").c_str(), DBE_NOHEADER, u','), 0);
    EXPECT_EQ(read("view.txt"), "1\r\n5\r\n");
}

TEST_F(DelimitedExport, ACharacterOutsideTheCodePageFailsAndLeavesNoFiles)
{
    std::int32_t t = table(u"T", u"F1 char(10), F2 longvarchar");
    insert({{u"F1", u"plain"}, {u"F2", u"fine"}}, t);
    // Shows that the first row can be exported, so the failure below comes from the row added
    // next.
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("ok.txt").c_str(), 0, u','), 0);
    insert({{u"F1", u"\u03A9mega"}}, t);
    EXPECT_EQ(ops::ExportTable(t, u"*", 0, file("bad.txt").c_str(), 0, u','), DBERR_INVALID_UNICODE_CH);
    EXPECT_FALSE(exists("bad.txt"));
    EXPECT_FALSE(exists("bad.qvd"));
    // The same check for a long column, whose text goes to the side file instead of the text file.
    // Here too, neither file may remain.
    std::int32_t u = table(u"U", u"F1 longvarchar");
    insert({{u"F1", u"\u4E2D"}}, u);
    EXPECT_EQ(ops::ExportTable(u, u"*", 0, file("bad.txt").c_str(), 0, u','), DBERR_INVALID_UNICODE_CH);
    EXPECT_FALSE(exists("bad.txt"));
    EXPECT_FALSE(exists("bad.qvd"));
}

TEST_F(DelimitedExport, HandleAndArgumentChecks)
{
    std::int32_t t = table(u"T", u"F1 integer");
    std::int32_t other = table(u"U", u"F1 integer");
    std::int32_t hexp = 0;
    // A valid expression, but made for table U. Used with T below it gives DBERR_UNMATCHED_TABLES,
    // whereas a handle of another kind gives DBERR_INVALID_HEXP.
    ASSERT_EQ(ops::QuickExpression(other, u"F1 = 1", &hexp), 0);
    std::u16string p = file("x.txt");
    EXPECT_EQ(ops::ExportTable(0, u"*", 0, p.c_str(), 0, u','), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::ExportTable(t, nullptr, 0, p.c_str(), 0, u','), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::ExportTable(t, u"*", 0, nullptr, 0, u','), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::ExportTable(hdb, u"*", 0, p.c_str(), 0, u','), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::ExportTable(t, u"*", hexp, p.c_str(), 0, u','), DBERR_UNMATCHED_TABLES);
    EXPECT_EQ(ops::ExportTable(t, u"*", t, p.c_str(), 0, u','), DBERR_INVALID_HEXP);
    EXPECT_EQ(ops::ExportTable(t, u"F9", 0, p.c_str(), 0, u','), DBERR_INVALID_COLUMN);
    // None of the refused calls above may have created the file, not even the one that fails on
    // the column list.
    EXPECT_FALSE(exists("x.txt"));
    EXPECT_EQ(ops::ExportTable(t, u"*", 0, file("no/such/x.txt").c_str(), 0, u','), DBERR_OPEN_EXPORTFILE);
    EXPECT_EQ(ops::ExportResults(0, u"*", p.c_str(), 0, u','), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::ExportResults(t, u"*", p.c_str(), 0, u','), DBERR_INVALID_HSELECT);
    ops::FreeExpression(hexp);
}

// Rows go in as 3, 1, 2, so the expected output can't come from insertion order. F1 and F2 sort
// the same way, so the test doesn't show which of them decides. An expression handle of 0 exports
// every row.
TEST_F(DelimitedExport, AnExpressionChoosesTheRowsAndTheSortOrdersThem)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 char(4)");
    insert({{u"F1", u"3"}, {u"F2", u"c"}}, t);
    insert({{u"F1", u"1"}, {u"F2", u"a"}}, t);
    insert({{u"F1", u"2"}, {u"F2", u"b"}}, t);
    std::int32_t hexp = 0;
    ASSERT_EQ(ops::QuickExpression(t, u"F1 > 1", &hexp), 0);
    ASSERT_EQ(ops::ExportTable(t, u"*", hexp, file("s.txt").c_str(), DBE_NOHEADER | DBE_SORTA, u','), 0);
    EXPECT_EQ(read("s.txt"), "2,b\r\n3,c\r\n");
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("s.txt").c_str(), DBE_NOHEADER | DBE_SORTD, u','), 0);
    EXPECT_EQ(read("s.txt"), "3,c\r\n2,b\r\n1,a\r\n");
    ops::FreeExpression(hexp);
}

class DelimitedImport : public DelimitedTest {};

// Cancels at the second row's progress report.
std::int32_t CancelSecondRow(std::int32_t message, void *info)
{
    auto *h = static_cast<HeartbeatInfo *>(info);
    // The message is tested first, so info is read as a HeartbeatInfo only for a heartbeat.
    return message == DBM_HEARTBEAT && h->phase == HEARTBEAT_REGULAR && h->value == 2 ? DBR_CANCEL : DBR_OK;
}

TEST_F(DelimitedImport, ACancelKeepsTheRowsInsertedBefore)
{
    std::int32_t t = table(u"T", u"F1 integer");
    write("in.txt", "F1 integer\r\n1\r\n2\r\n3\r\n");
    db()->eventProc = &CancelSecondRow;
    EXPECT_EQ(ops::ImportTable(t, file("in.txt").c_str(), 0, u','), DBERR_STOPPED_BY_USER);
    // Cleared before the select below, so that the callback can't cancel that as well.
    db()->eventProc = nullptr;
    std::int32_t h = select(u"*", 0, -1, nullptr, t);
    // The report for row 2 comes after that row is inserted, so the cancel keeps 1 and 2 and only
    // row 3 is missing.
    EXPECT_EQ(column(h, u"F1"), u"1 2");
}

TEST_F(DelimitedImport, LineSplittingQuotesAndEscapes)
{
    struct Case {
        const char16_t *line;
        std::vector<std::u16string> values;
    };
    // Inside quotes, both \" and "" stand for one quote. A quote in the middle of a value is
    // dropped. Unquoted values lose their outer blanks, quoted ones keep them. Nothing but blanks
    // after the last delimiter gives no value, while "" gives an empty one. A pair of backslashes
    // passes through unchanged, since splitting leaves that escape to DecodeTextValue.
    const Case cases[] = {
        {u"a,b,c", {u"a", u"b", u"c"}},
        {u"\"a,b\",c", {u"a,b", u"c"}},
        {u"\"say \\\"hi\\\"\",x", {u"say \"hi\"", u"x"}},
        {u"\"two \"\" one\"", {u"two \" one"}},
        {u"mid\"dle,\"\"", {u"middle", u""}},
        {u"a,  b  ", {u"a", u"b"}},
        {u"a,   ", {u"a"}},
        {u"a,\" b \"", {u"a", u" b "}},
        {u"\"ends in \\\\\",next", {u"ends in \\\\", u"next"}},
        {u"", {}},
        {u",", {u""}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(query::SplitImportLine(c.line, u','), c.values) << narrow(c.line);
    // \x takes at most two hex digits, so \x0d5 is CR and then 5, while \xa is LF from a single
    // digit. A double backslash becomes one, an unknown escape such as \q keeps its backslash, and
    // \x without a digit disappears.
    EXPECT_EQ(query::DecodeTextValue(u"\\x0d5\\xa\\\\\\q\\xg\\x"), u"\r5\n\\\\qg");
    // Encoding writes two digits each time. With one digit, CR followed by 5 would become \xd5 and
    // decode to a different character.
    EXPECT_EQ(query::EncodeTextValue(u"\r5\n\\"), u"\\x0d5\\x0a\\\\");
}

// The blank last line counts as a row, so there are three. A missing integer reads as 0. column()
// joins values with a blank, so the two blanks after "one" are the separators before two empty
// values.
TEST_F(DelimitedImport, SurplusValuesAreIgnoredAndMissingOnesStayEmpty)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 char(5)");
    write("in.txt", "F1 integer,F2 char(5)\r\n1,one,extra,more\r\n2\r\n\r\n");
    ASSERT_EQ(ops::ImportTable(t, file("in.txt").c_str(), 0, u','), 0);
    std::int32_t h = select(u"*", 0, -1, nullptr, t);
    EXPECT_EQ(column(h, u"F1"), u"1 2 0");
    EXPECT_EQ(column(h, u"F2"), u"one  ");
}

TEST_F(DelimitedImport, ABareNumberInALongColumnIsTheValueItself)
{
    std::int32_t t = table(u"T", u"F1 longvarchar, F2 longvarbinary");
    // A row that is already there stays at index 0, and the imported ones follow at 1 and 2.
    insert({{u"F1", u"existing item"}}, t);
    write("in.txt", "F1 longvarchar,F2 longvarbinary\r\n1,0A0B\r\n0x1,\r\n");
    ASSERT_EQ(ops::ImportTable(t, file("in.txt").c_str(), 0, u','), 0);
    auto r = rows(t);
    ASSERT_EQ(r.size(), 3u);
    // In the table, long text has two bytes per character, low byte first, so '1' is stored as 31
    // 00. F2 instead takes its field as hex digits, two for each byte.
    EXPECT_EQ(r[1][0], (Bytes{'1', 0}));
    EXPECT_EQ(r[1][1], (Bytes{0x0A, 0x0B}));
    EXPECT_EQ(r[2][0], (Bytes{'0', 0, 'x', 0, '1', 0}));
    // Under DBI_NONUMERICVD such a text gives no value.
    std::int32_t u = table(u"U", u"F1 longvarchar, F2 longvarbinary");
    ASSERT_EQ(ops::ImportTable(u, file("in.txt").c_str(), DBI_NONUMERICVD, u','), 0);
    EXPECT_TRUE(rows(u)[0][0].empty());
}

// The cases share one table, so rowsAfter is a running total. The binary case keeps its first row
// before 0G fails, giving 1, and the valid reference #0:4 adds the second. The failing cases after
// that add nothing, so the order of the cases matters.
TEST_F(DelimitedImport, BadFilesGiveTheirCodes)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 binary(2), F3 varchar(10)");
    // Four bytes including the zero byte. The file pairs with side.txt by name and stays the same
    // while each case rewrites the text.
    write("side.qvd", std::string("abc\0", 4));
    struct Case {
        const char *text;
        std::int32_t code;
        int rowsAfter;
    };
    // A header needs a line end, so "F1 integer" alone doesn't count, and a type that differs from
    // the table's is refused. With 4 bytes in the side file, #5:1 starts past the end and fails in
    // positioning, while #2:3 starts inside but finds only 2 of its 3 bytes and fails in reading.
    const Case cases[] = {
        {"", DBERR_NO_HEADER_FOUND, 0},
        {"\r\n1\r\n", DBERR_NO_HEADER_FOUND, 0},
        {"F1 integer", DBERR_NO_HEADER_FOUND, 0},
        {"F9 integer\r\n1\r\n", DBERR_INVALID_IMPORTCOL, 0},
        {"F1 char(3)\r\n1\r\n", DBERR_INVALID_IMPORTCOL, 0},
        {"F1 integer,F2 binary(2)\r\n1,0102\r\n2,0G\r\n", DBERR_INVALID_CHARACTER, 1},
        {"F3 varchar(10)\r\n#0:4\r\n", 0, 2},
        {"F3 varchar(10)\r\n#04\r\n", DBERR_MISSING_COLON, 2},
        {"F3 varchar(10)\r\n#5:1\r\n", DBERR_POSITIONING_IN_FILE, 2},
        {"F3 varchar(10)\r\n#2:3\r\n", DBERR_READING_IMPORT_FILE, 2},
        {"F3 varchar(10)\r\n#99999999999999999999999:1\r\n", DBERR_POSITIONING_IN_FILE, 2},
        {"F1 integer\r\n99999999999\r\n", DBERR_NUMERIC_OUT_OF_RANGE, 2},
    };
    for (const Case &c : cases) {
        write("side.txt", c.text);
        EXPECT_EQ(ops::ImportTable(t, file("side.txt").c_str(), 0, u','), c.code) << c.text;
        EXPECT_EQ(rows(t).size(), static_cast<std::size_t>(c.rowsAfter)) << c.text;
    }
    EXPECT_EQ(ops::ImportTable(t, file("missing.txt").c_str(), 0, u','), DBERR_OPEN_IMPORTFILE);
    EXPECT_EQ(ops::ImportTable(0, file("side.txt").c_str(), 0, u','), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::ImportTable(t, nullptr, 0, u','), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::ImportTable(hdb, file("side.txt").c_str(), 0, u','), DBERR_INVALID_HTABLE);
}

// Without a side file the import still succeeds. The row is inserted with its other values, and
// the long column stays empty.
TEST_F(DelimitedImport, AMissingSideFileLeavesReferencesWithoutValue)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 longvarchar");
    write("alone.txt", "F1 integer,F2 longvarchar\r\n1,#0:6\r\n");
    ASSERT_EQ(ops::ImportTable(t, file("alone.txt").c_str(), 0, u','), 0);
    auto r = rows(t);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0][1].empty());
}

// The file lists F2 before F1, so the imported row can equal the first one only if values are
// matched to columns by name, not by position.
TEST_F(DelimitedImport, AHeaderOfNamesOnlyTakesTheTableTypes)
{
    std::int32_t t = table(u"T", u"F1 integer, F2 char(8)");
    insert({{u"F1", u"7"}, {u"F2", u"seven"}}, t);
    ASSERT_EQ(ops::ExportTable(t, u"F2,F1", 0, file("names.txt").c_str(), DBE_NODATATYPE, u','), 0);
    ASSERT_EQ(ops::ImportTable(t, file("names.txt").c_str(), 0, u','), 0);
    auto r = rows(t);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1], r[0]);
}

TEST_F(DelimitedImport, ATextFileOfHugeValuesIsReadWhole)
{
    std::int32_t t = table(u"T", u"F1 char(3000), F2 integer");
    std::u16string big(2500, u'x');
    // The comma inside the value forces quotes around it, so the closing quote comes some 2500
    // characters after the opening one and a reader working in pieces has to keep its state
    // between them.
    big[1500] = u',';
    insert({{u"F1", big}, {u"F2", u"4"}}, t);
    ASSERT_EQ(ops::ExportTable(t, u"*", 0, file("big.txt").c_str(), 0, u','), 0);
    std::int32_t copy = table(u"Copy", u"F1 char(3000), F2 integer");
    ASSERT_EQ(ops::ImportTable(copy, file("big.txt").c_str(), 0, u','), 0);
    EXPECT_EQ(difference(rows(copy), rows(t)), "");
}

class TableFromFile : public DelimitedTest {};

// Imported counter values are stored as given, even out of order. The next number follows the
// highest one, 7, not the last one read, 3, so the new row gets 8.
TEST_F(TableFromFile, CountersOfTheFileAreKept)
{
    write("c.txt", "ID counter,Name char(8)\r\n7,seven\r\n3,three\r\n");
    std::int32_t made = 0;
    ASSERT_EQ(ops::CreateTableFromFile(hdb, u"Made", file("c.txt").c_str(), 0, u',', &made), 0);
    std::int32_t h = select(u"*", 0, -1, nullptr, made);
    EXPECT_EQ(column(h, u"ID"), u"7 3");
    // Rows added later are numbered again.
    insert({{u"Name", u"next"}}, made);
    std::int32_t h2 = select(u"*", 0, -1, nullptr, made);
    EXPECT_EQ(column(h2, u"ID"), u"7 3 8");
}

// An empty counter field is numbered during the import: the first row gets 1, the given 5 moves
// the counter on, and the last row gets 6.
TEST_F(TableFromFile, RowsWithoutACounterAreNumbered)
{
    write("c.txt", "ID counter,Name char(8)\r\n,first\r\n5,five\r\n,next\r\n");
    std::int32_t made = 0;
    ASSERT_EQ(ops::CreateTableFromFile(hdb, u"Made", file("c.txt").c_str(), 0, u',', &made), 0);
    std::int32_t h = select(u"*", 0, -1, nullptr, made);
    EXPECT_EQ(column(h, u"ID"), u"1 5 6");
}

TEST_F(TableFromFile, AFailedImportLeavesNoTable)
{
    write("bad.txt", "F1 integer,F2 binary(2)\r\n1,zz\r\n");
    // Starts as a nonzero value so that the check below proves the failed call reset it to 0.
    std::int32_t made = 5;
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"Made", file("bad.txt").c_str(), 0, u',', &made),
              DBERR_INVALID_CHARACTER);
    EXPECT_EQ(made, 0);
    std::int32_t h = 0;
    EXPECT_NE(ops::GetTableHandle(hdb, u"Made", &h), 0);
    // The name is free again.
    write("good.txt", "F1 integer\r\n1\r\n");
    // Succeeds only if the failed attempt left nothing behind under the name Made.
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"Made", file("good.txt").c_str(), 0, u',', &made), 0);
}

TEST_F(TableFromFile, Checks)
{
    write("t.txt", "F1 integer\r\n1\r\n");
    std::int32_t made = 0;
    std::u16string p = file("t.txt");
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T", p.c_str(), 0, u',', nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::CreateTableFromFile(0, u"T", p.c_str(), 0, u',', &made), DBERR_NULL_HDB);
    EXPECT_EQ(ops::CreateTableFromFile(hdb, nullptr, p.c_str(), 0, u',', &made), DBERR_NULL_PTR_PARAM);
    // A missing file gives a different code here than from ImportTable, which returns
    // DBERR_OPEN_IMPORTFILE.
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T", file("none.txt").c_str(), 0, u',', &made),
              DBERR_INVALID_TABLEFILE);
    write("empty.txt", "");
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T", file("empty.txt").c_str(), 0, u',', &made), DBERR_NO_HEADER_FOUND);
    EXPECT_NE(ops::GetTableHandle(hdb, u"T", &made), 0);
    // The name has 33 characters, which is too long.
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T23456789012345678901234567890123", p.c_str(), 0, u',', &made),
              DBERR_INVALID_TBL_NAME_LENGTH);
    table(u"Taken", u"F1 integer");
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"Taken", p.c_str(), 0, u',', &made), DBERR_DUPLICATE_TABLE);
}

} // namespace
