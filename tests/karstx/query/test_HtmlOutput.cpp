// Results written as HTML tables: whole files and tables put into templates.
#include <gtest/gtest.h>

#include <string>

#include "DelimitedFixture.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstTypes.h"
#include "platform/com/ErrorInfo.h"

namespace {

using namespace karstx;
using namespace delimitedfixture;

// Cancels at the first row's progress report.
std::int32_t CancellingEventProc(std::int32_t message, void *info)
{
    // The message is tested first because info is read as a HeartbeatInfo just for a heartbeat.
    // Heartbeats of another phase get DBR_OK, so the stop falls among the rows, and the cancel
    // test relies on one row being written by then.
    if (message == DBM_HEARTBEAT && static_cast<HeartbeatInfo *>(info)->phase == HEARTBEAT_REGULAR)
        return DBR_CANCEL;
    return DBR_OK;
}

// Caller texts for one conversion. A test sets the fields it is about, and the fields it leaves
// alone give the default markup.
struct Spec {
    const char16_t *columns = u"", *prefix_html = u"", *table_tag = u"", *table_tag_end = u"", *heading_tag = u"",
                   *heading_tag_end = u"", *row_tag = u"", *row_tag_end = u"", *cell_tag = u"", *cell_tag_end = u"",
                   *group_by = u"", *total_columns = u"", *sufix_html = u"";
    // The record is filled by position, so this list must follow the member order of
    // ops::HtmlSpec. All fields here share one type, so two swapped names would still compile and
    // show up just as misplaced markup. The tests set literals, so the record stays usable after a
    // temporary Spec is gone, as with Spec{}.engine().
    ops::HtmlSpec engine() const
    {
        return {columns, prefix_html, table_tag, table_tag_end, heading_tag, heading_tag_end, row_tag,
                row_tag_end, cell_tag, cell_tag_end, group_by, total_columns, sufix_html};
    }
};

// Openings of data cells in columns with no alignment given. In Small the char and smallint
// columns take the left one, the numeric column the right one.
const std::string kTd = "<td align=left valign=center>";
const std::string kTdRight = "<td align=right valign=center>";

class HtmlOutput : public DelimitedTest {
protected:
    // The first is a table handle and the second a select on that table; the two are not
    // interchangeable, which the test of the checks uses.
    std::int32_t small = 0, results = 0;

    void SetUp() override
    {
        DelimitedTest::SetUp();
        small = table(u"Small", u"F1 char(10), F2 smallint, F3 numeric(8:2)");
        // F1 carries markup characters and a %s, so a missed escape or a value used as a format
        // string would change the page. F3 is shown 8 wide with 2 decimals, so 1.5 becomes four
        // spaces and 1.50.
        insert({{u"F1", u"<a&b>%s"}, {u"F2", u"-1"}, {u"F3", u"1.5"}}, small);
        insert({{u"F1", u"x"}, {u"F2", u"3"}, {u"F3", u"2.25"}}, small);
        results = select(u"*", 0, -1, nullptr, small);
    }
    // Converts a select, by default the one on Small, into out.html and gives back the text of the
    // file. The expected code is checked here, so a test of a failing call passes its code and can
    // ignore the text.
    std::string html(const Spec &spec, std::int32_t code = 0, std::int32_t select = 0)
    {
        ops::HtmlSpec s = spec.engine();
        EXPECT_EQ(ops::ResultsToHtml(select ? select : results, file("out.html").c_str(), &s), code);
        return read("out.html");
    }
};

TEST_F(HtmlOutput, DefaultMarkupEscapesValuesAndNeverFormatsThem)
{
    // The whole page is compared, so this also pins the line breaks, the column count in the table
    // tag and the order of the attributes.
    EXPECT_EQ(html({}), "<html>\n<body>\n<table cols=3>\n"
                        "<tr><th align=left valign=center>F1</th><th align=left valign=center>F2</th>"
                        "<th align=right valign=center>F3</th></tr>\n"
                        "<tr>" + kTd + "&lt;a&amp;b&gt;%s</td>" + kTd + "-1</td>" + kTdRight + "    1.50</td></tr>\n"
                        "<tr>" + kTd + "x</td>" + kTd + "3</td>" + kTdRight + "    2.25</td></tr>\n"
                        "</table>\n</body>\n</html>\n");
}

TEST_F(HtmlOutput, CallerTextsAreWrittenAsTheyStand)
{
    Spec s;
    s.prefix_html = u"<p>%s %d 100%</p>\n";
    s.table_tag = u"<table summary='%d'>";
    s.table_tag_end = u"</table><!-- %n -->";
    s.row_tag = u"<tr class=r>";
    s.row_tag_end = u"</tr><!--r-->";
    s.cell_tag_end = u"</td>\u20AC";
    s.heading_tag_end = u"</th>";
    s.sufix_html = u"<i>\u03A9</i>";
    s.columns = u"F1:,F2";
    std::string out = html(s);
    // The first 46 characters are the prefix with its line break (18), the table tag (20), a line
    // break (1) and the start of the heading row (7). That row still opens with a plain <tr>,
    // since the row tag applies to the data rows.
    EXPECT_EQ(out.substr(0, 46), "<p>%s %d 100%</p>\n<table summary='%d'>\n<tr><th");
    // A given row tag is preceded by a space. The euro sign comes out as the single byte 0x80, its
    // place in Windows code page 1252.
    EXPECT_NE(out.find(" <tr class=r>" + kTd + "x</td>\x80"), std::string::npos) << out;
    // Omega has no place in that code page, so it is written as a numeric reference: U+03A9 is 937
    // in decimal.
    EXPECT_NE(out.find("</tr><!--r-->\n</table><!-- %n -->\n<i>&#937;</i>"), std::string::npos) << out;
}

TEST_F(HtmlOutput, GivenCellTagsGetTheAlignmentTheyLack)
{
    struct Case {
        const char16_t *tag;
        const char *opening;
    };
    // The missing attributes go inside the th tag, before its closing bracket: the first tag gets
    // both, the second just valign because it has an align, and the third stays as given. In the
    // second, the text around the th tag is kept too. A tag without a closing bracket gives way to
    // the default one.
    const Case cases[] = {
        {u"<th class=h>", "<th class=h valign=center align=left>F1"},
        {u"<div><th align=x>!", "<div><th align=x valign=center>!F1"},
        {u"<th valign=top align=right>", "<th valign=top align=right>F1"},
        {u"<th", "<th align=left valign=center>F1"},
        {u"<TH>", "<tr>F1</th>"},
    };
    for (const Case &c : cases) {
        Spec s;
        s.heading_tag = c.tag;
        EXPECT_NE(html(s).find(c.opening), std::string::npos) << c.opening << "\n" << read("out.html");
    }
}

TEST_F(HtmlOutput, TotalsRowLabelsTheColumnBeforeTheFirstTotal)
{
    Spec s;
    // A name may stand in brackets. F2 adds up to -1 + 3 = 2 and F3 to 1.5 + 2.25 = 3.75; with two
    // totals the label in F1 is plural.
    s.total_columns = u"F2, [F3]";
    std::string out = html(s);
    EXPECT_NE(out.find("<tr>" + kTd + "<b>Totals:</b></td>" + kTd + "<b>2</b></td>" + kTdRight +
                       "<b>    3.75</b></td></tr>\n</table>"),
              std::string::npos)
        << out;
    // The first column has no column before it, so no label appears. Its texts add up to 0, and
    // the columns after it show a blank.
    s.total_columns = u"F1";
    out = html(s);
    EXPECT_NE(out.find("<tr>" + kTd + "<b>0</b></td>" + kTd + "&nbsp;</td>" + kTdRight + "&nbsp;</td></tr>\n"),
              std::string::npos)
        << out;
    // A single total gives the singular label, which moves to F2; F1, further left, gets an empty
    // cell.
    s.total_columns = u"F3";
    out = html(s);
    EXPECT_NE(out.find("<tr>" + kTd + "</td>" + kTd + "<b>Total:</b></td>" + kTdRight + "<b>    3.75</b></td>"),
              std::string::npos)
        << out;
}

TEST_F(HtmlOutput, ATotalBeyondTheColumnsRangeIsShownWhole)
{
    std::int32_t t = table(u"Big", u"F1 smallint, F2 byte");
    // Three rows give 3 * 30000 = 90000, past the smallint maximum of 32767, and 3 * 200 = 600,
    // past the byte maximum of 255, so a sum kept in the column's own type would wrap.
    for (int i = 0; i < 3; ++i)
        insert({{u"F1", u"30000"}, {u"F2", u"200"}}, t);
    Spec s;
    s.total_columns = u"F1,F2";
    std::string out = html(s, 0, select(u"*", 0, -1, nullptr, t));
    EXPECT_NE(out.find("<b>90000</b></td>" + kTd + "<b>600</b></td></tr>"), std::string::npos) << out;
}

TEST_F(HtmlOutput, ColumnListSetsHeadingsAndAlignments)
{
    Spec s;
    // An entry is a name, a heading after the slash and alignment letters after the colon, in
    // either case: RT is right and top, cb center and bottom. F3 has no colon, so its heading text
    // is not used and it keeps the default alignment of a numeric column.
    s.columns = u"F1/Name <1>:RT,F2:cb,F3/Ignored";
    std::string out = html(s);
    EXPECT_NE(out.find("<tr><th align=right valign=top>Name &lt;1&gt;</th><th align=center valign=bottom>F2</th>"
                       "<th align=right valign=center>F3</th></tr>"),
              std::string::npos)
        << out;
    struct Bad {
        const char16_t *columns;
        std::int32_t code;
    };
    // LQ fails on its second letter although the first is valid. In the last list F1 has no colon
    // although another entry follows; F1:,F2 in an earlier test is the accepted form.
    const Bad bad[] = {{u"F1:X", DBERR_INVALID_CHARACTER}, {u"F1:LQ", DBERR_INVALID_CHARACTER},
                       {u"F9:R", DBERR_INVALID_COL_NAME}, {u"F1,F2:R", DBERR_INVALID_COL_NAME}};
    for (const Bad &b : bad) {
        Spec spec;
        spec.columns = b.columns;
        html(spec, b.code);
        // The good list above wrote a file of this name, so a refused list must also leave no
        // earlier output behind.
        EXPECT_FALSE(exists("out.html")) << narrow(b.columns);
    }
}

TEST_F(HtmlOutput, ValuesShowByType)
{
    std::int32_t t = table(u"Times", u"F1 date, F2 time, F3 timestamp, F4 varchar(50), F5 binary(2), F6 longvarbinary, "
                                     u"F7 boolean, F8 qword, F9 float");
    // F4 is ten characters over the 30 that are shown, so it is cut and gets three dots. The
    // second row has exactly 30 and stays whole. F8 is the largest unsigned 64-bit value and would
    // turn negative if read as signed.
    insert({{u"F1", u"20261215"}, {u"F2", u"134500"}, {u"F3", u"20261215000000"},
            {u"F4", std::u16string(40, u'x')}, {u"F5", u"0102"}, {u"F7", u"Y"},
            {u"F8", u"18446744073709551615"}, {u"F9", u"0.5"}},
           t);
    insert({{u"F1", u"19990101"}, {u"F2", u"120000"}, {u"F3", u"19990101230101"},
            {u"F4", std::u16string(30, u'y')}, {u"F6", longBinaryHex({1})}},
           t);
    std::string out = html({}, 0, select(u"*", 0, -1, nullptr, t));
    // The angle brackets around each text make it fill its cell, so the 30 letters y cannot match
    // a cut text with dots. Midnight shows as 00:00:00 AM, while noon shows as 12:00:00 PM.
    const std::string expected[] = {
        ">12/15/2026<", ">01:45:00 PM<", ">12/15/2026 - 00:00:00 AM<",
        ">" + std::string(30, 'x') + "...<", ">[binary]<", ">[empty]<", ">Y<",
        ">18446744073709551615<", ">0.500000<", ">01/01/1999<", ">12:00:00 PM<", ">01/01/1999 - 11:01:01 PM<",
        ">" + std::string(30, 'y') + "<", ">&nbsp;<",
    };
    for (const std::string &e : expected)
        EXPECT_NE(out.find(e), std::string::npos) << e << "\n" << out;
}

TEST_F(HtmlOutput, ChecksAndFilesThatCannotBeOpened)
{
    ops::HtmlSpec s = Spec{}.engine();
    std::u16string p = file("out.html");
    EXPECT_EQ(ops::ResultsToHtml(results, p.c_str(), nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::ResultsToHtml(results, nullptr, &s), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::ResultsToHtml(0, p.c_str(), &s), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::ResultsToHtml(small, p.c_str(), &s), DBERR_INVALID_HSELECT);
    EXPECT_EQ(ops::ResultsToHtml(results, file("none/out.html").c_str(), &s), DBERR_OPEN_EXPORTFILE);
    // The template has to exist from here on, so that the next call fails for its null tag and the
    // last one for its output folder.
    write("t.html", "<!--T-->");
    EXPECT_EQ(ops::InsertHtmlTable(results, file("t.html").c_str(), nullptr, p.c_str(), &s), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::InsertHtmlTable(results, file("none.html").c_str(), u"<!--T-->", p.c_str(), &s),
              DBERR_OPEN_IMPORTFILE);
    // Covers all the calls above that name out.html, the one with the missing template included:
    // that failure comes without an output file being left.
    EXPECT_FALSE(exists("out.html"));
    EXPECT_EQ(ops::InsertHtmlTable(results, file("t.html").c_str(), u"<!--T-->", file("none/o.html").c_str(), &s),
              DBERR_OPEN_EXPORTFILE);
}

TEST_F(HtmlOutput, TemplatesGetATableAtEveryTagEvenOneInsideAFailedMatch)
{
    // The inserted table is the same complete page, html and body tags included, that a conversion
    // with the same texts writes.
    std::string doc = html({});
    ops::HtmlSpec s = Spec{}.engine();
    // In <<<T> the match begun at the first bracket fails at the third, and the real tag starts at
    // the second. The search must step back there, leaving one bracket in the output. The
    // unfinished tag at the end of the file must be written out as well.
    write("t.html", "head <<<T> mid <<T> tail <<T");
    ASSERT_EQ(ops::InsertHtmlTable(results, file("t.html").c_str(), u"<<T>", file("o.html").c_str(), &s), 0);
    EXPECT_EQ(read("o.html"), "head <" + doc + " mid " + doc + " tail <<T");
    // An empty tag matches nothing.
    ASSERT_EQ(ops::InsertHtmlTable(results, file("t.html").c_str(), u"", file("o.html").c_str(), &s), 0);
    EXPECT_EQ(read("o.html"), "head <<<T> mid <<T> tail <<T");
}

TEST_F(HtmlOutput, ACancelStopsTheRowsButEndsTheDocument)
{
    // The procedure is set on the database, so the conversion, the template call and the export
    // below all report to it.
    db()->eventProc = &CancellingEventProc;
    ops::HtmlSpec s = Spec{}.engine();
    EXPECT_EQ(ops::ResultsToHtml(results, file("out.html").c_str(), &s), DBERR_STOPPED_BY_USER);
    // A cancelled conversion removes its file, but a cancelled insertion keeps its output: the
    // first row, no second row, then the closing tags.
    EXPECT_FALSE(exists("out.html"));
    write("t.html", "<!--T-->");
    EXPECT_EQ(ops::InsertHtmlTable(results, file("t.html").c_str(), u"<!--T-->", file("o.html").c_str(), &s),
              DBERR_STOPPED_BY_USER);
    std::string out = read("o.html");
    EXPECT_NE(out.find("&lt;a&amp;b&gt;"), std::string::npos);
    EXPECT_EQ(out.find(">x<"), std::string::npos);
    // The two closing lines are 16 characters with their line breaks.
    EXPECT_EQ(out.substr(out.size() - 16), "</body>\n</html>\n");
    // The export stops the same way and leaves no file.
    EXPECT_EQ(ops::ExportTable(small, u"*", 0, file("x.txt").c_str(), 0, u','), DBERR_STOPPED_BY_USER);
    EXPECT_FALSE(exists("x.txt"));
    // Cleared so that nothing done on this database afterwards is cancelled.
    db()->eventProc = nullptr;
}

TEST_F(HtmlOutput, TheInterfaceHandsTheRecordAndTheDelimiterOn)
{
    orvo::com::ComPtr<IKarstObj> obj;
    ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), orvo::com::S_OK);
    karstx_htmlspec spec;
    spec.table_tag = orvo::com::BStr(u"<table title='%s%s%s%n'>");
    spec.total_columns = orvo::com::BStr(u"F2");
    ASSERT_EQ(obj->ResultsToHtml(results, file("com.html").c_str(), &spec), orvo::com::S_OK);
    std::string out = read("com.html");
    EXPECT_NE(out.find("<table title='%s%s%s%n'>\n<tr><th"), std::string::npos) << out;
    EXPECT_NE(out.find("<b>Total:</b>"), std::string::npos) << out;
    // In a text export the value stands unescaped, lines end in CR LF, and the delimiter is passed
    // as a string.
    ASSERT_EQ(obj->ExportTable(small, u"F1,F2", 0, file("com.txt").c_str(), DBE_NOHEADER, u";"), orvo::com::S_OK);
    EXPECT_EQ(read("com.txt"), "<a&b>%s;-1\r\nx;3\r\n");
    // With one column an empty delimiter is accepted. This header line is what the import and the
    // table creation below read their column from.
    ASSERT_EQ(obj->ExportTable(small, u"F2", 0, file("com.txt").c_str(), 0, u""), orvo::com::S_OK);
    EXPECT_EQ(read("com.txt"), "F2 smallint\r\n-1\r\n3\r\n");
    std::int32_t copy = table(u"Copy", u"F1 char(10), F2 smallint");
    EXPECT_EQ(obj->ImportTable(copy, file("com.txt").c_str(), 0, u","), orvo::com::S_OK);
    std::int32_t made = 0;
    EXPECT_EQ(obj->CreateTableFromFile(hdb, u"Made", file("com.txt").c_str(), 0, u",", &made), orvo::com::S_OK);
    EXPECT_NE(made, 0);
    orvo::com::ErrorRecord drop;
    orvo::com::getErrorInfo(drop);
}

} // namespace
