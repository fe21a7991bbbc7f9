// Select results as an HTML table: a whole file, or tables put into a
// template in place of an insertion tag.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/HtmlOutput.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/StoredValues.h"
#include "karstx/query/TextStream.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

using WString = std::u16string;

// Null and empty texts count alike as not given, so either one selects the built-in default
// wherever an HtmlSpec text is tested.
bool given(const char16_t *text) { return text && *text; }

void trimRight(WString &t) { TrimBlanks(t, false, true); }

// A double cut to a whole number without overflow.
std::int64_t cut(double v)
{
    // NaN and both infinities become 0. The test comes first because converting them to an integer
    // is undefined.
    if (!std::isfinite(v))
        return 0;
    v = std::trunc(v);
    // The limits lie just inside the 64-bit range, so the cast never sees a value it cannot hold.
    // Beyond them the result sticks at the nearest end: 1e19 gives INT64_MAX, while -3.7 was
    // truncated to -3 and passes through.
    return v >= 9.2e18 ? INT64_MAX : v <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(v);
}

// The positions in these two arrays must match the letters in ReadHtmlColumns: "LCR" for this one
// and "BCET" for the next. HtmlColumn stores only the index, so reordering one side alone changes
// the alignment without any error.
const char16_t *kHorizontal[] = {u"left", u"center", u"right"};
const char16_t *kVertical[] = {u"bottom", u"center", u"baseline", u"top"};

// Writes texts to the document, each character the code page lacks as a
// character reference; remembers whether every write succeeded.
class HtmlWriter {
public:
    explicit HtmlWriter(TextStream *out) : out_(out) {}

    // Tags and entities pass through unescaped. A failed write is only noted in failed_, which is
    // never reset, so callers can write a whole run of pieces and ask once at the end.
    void markup(const WString &text)
    {
        WString safe;
        safe.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            unsigned char b = 0;
            char16_t c = text[i];
            if (WideToCodePage(c, &b)) {
                safe += c;
                continue;
            }
            std::uint32_t code = c;
            // A surrogate pair is joined into one code point, and the ++i steps over its second
            // half. For D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as
            // &#128512;.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
                code = 0x10000 + ((c - 0xD800u) << 10) + (text[++i] - 0xDC00u);
            safe += FormatWideString(u"&#%u;", code);
        }
        if (WriteStreamText(safe, out_) != 0)
            failed_ = true;
    }
    // A null pointer is written as empty text, because a string must not be constructed from null.
    void markup(const char16_t *text) { markup(WString(text ? text : u"")); }
    // A value or heading: the characters that markup gives a meaning to
    // are written as entities.
    void value(const WString &text)
    {
        WString safe;
        safe.reserve(text.size());
        for (char16_t c : text) {
            switch (c) {
            case u'<': safe += u"&lt;"; break;
            case u'>': safe += u"&gt;"; break;
            case u'&': safe += u"&amp;"; break;
            case u'"': safe += u"&quot;"; break;
            default: safe += c;
            }
        }
        markup(safe);
    }
    bool failed() const { return failed_; }

private:
    TextStream *out_;
    bool failed_ = false;
};

// The opening of a heading or data cell.
void cellOpening(HtmlWriter &w, const char16_t *tag, const char16_t *kind, const HtmlColumn &col)
{
    // The indexes are used unchecked: horizontal must be 0 to 2 and vertical 0 to 3, which is what
    // ReadHtmlColumns produces.
    const WString align = kHorizontal[col.horizontal], valign = kVertical[col.vertical];
    // For a right-aligned data cell this gives "<td align=right valign=center>", since kind
    // already carries the opening bracket.
    WString defaultForm = WString(kind) + u" align=" + align + u" valign=" + valign + u">";
    if (!given(tag)) {
        w.markup(defaultForm);
        return;
    }
    WString t = tag;
    // The search is case-sensitive and kind is lower case. A caller's tag that does not contain it
    // produces no opening at all.
    std::size_t at = t.find(kind);
    if (at == WString::npos)
        return;
    std::size_t close = t.find(u'>', at);
    // Without a closing bracket the caller's attributes cannot be completed, so only the text
    // before the cell tag is kept and the default form follows it.
    if (close == WString::npos) {
        w.markup(t.substr(0, at) + defaultForm);
        return;
    }
    // Alignment missing from the caller's tag is added just before the bracket: "<td bgcolor=red>"
    // becomes "<td bgcolor=red valign=center align=left>". The blank in the " align=" search
    // matters, because without it "valign=" would count as a match.
    WString out = t.substr(0, close);
    if (t.find(u" valign=") == WString::npos)
        out += u" valign=" + valign;
    if (t.find(u" align=") == WString::npos)
        out += u" align=" + align;
    out += t.substr(close);
    w.markup(out);
}

WString dateText(const WString &d)
{
    // Only the eight-character form, year then month then day, is rearranged into month/day/year.
    // Other lengths, including empty text, come back unchanged so that the cell shows what is
    // stored.
    if (d.size() != 8)
        return d;
    return d.substr(4, 2) + u"/" + d.substr(6, 2) + u"/" + d.substr(0, 4);
}

WString timeText(const WString &t)
{
    if (t.size() != 6)
        return t;
    // The hour is worked out before the characters are known to be digits, so it is only rewritten
    // below after both have been checked. "143005" becomes "02:30:05 PM"; hour 12 stays 12 and
    // also gets PM.
    int hours = (t[0] - u'0') * 10 + (t[1] - u'0');
    bool pm = hours >= 12;
    WString hh = t.substr(0, 2);
    if (hours > 12 && hours < 100 && t[0] >= u'0' && t[0] <= u'9' && t[1] >= u'0' && t[1] <= u'9')
        hh = FormatWideString(u"%02d", hours - 12);
    return hh + u":" + t.substr(2, 2) + u":" + t.substr(4, 2) + (pm ? u" PM" : u" AM");
}

// The flag decides how WriteHtmlDocument writes the text: through markup() as it stands, or
// through value() with escaping. Stored data must leave it false, or a < in a value would act as a
// tag.
struct Cell {
    WString text;
    bool markup = false; // the engine's own text ("&nbsp;", "[empty]")
};

// The cell of one value and what it adds to its column's total.
std::int32_t cellOf(SelectHandle *s, const DSColumn &dc, const unsigned char *row, Cell &cell, double &add)
{
    // A nonzero result comes only from loading a long text. Types with no numeric meaning leave
    // add at 0, so the caller can add it to the total without looking at the type.
    const TableColumn *c = dc.column;
    const unsigned char *at = row + dc.offset;
    add = 0;
    cell = Cell{};
    // An empty cell gets a non-breaking space. The flag has to be set with it, otherwise the
    // entity would be escaped and shown literally.
    auto nbsp = [&cell] {
        if (cell.text.empty()) {
            cell.text = u"&nbsp;";
            cell.markup = true;
        }
    };
    switch (c->type) {
    case ct::CT_CHAR: case ct::CT_NUMERIC: case ct::CT_DECIMAL:
        cell.text = StoredText(at, c->width);
        trimRight(cell.text);
        // Text that does not start with a number adds 0, and one that does adds its leading part:
        // "12 pcs" adds 12.
        add = WideToDoubleText(cell.text);
        nbsp();
        break;
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
        // The row holds only an item number, and the text itself is loaded from the variable data
        // of the column's own table. Item 0 means there is no text, so the lookup is skipped.
        std::uint32_t item = StoredValue<std::uint32_t>(at);
        TableHandle *source = item ? FindPhysicalTable(c->table) : nullptr;
        char16_t *text = nullptr;
        if (source)
            if (std::int32_t rc = LoadVardataText(s->database, &source->vardata, item, &text))
                return rc;
        if (!text || !text[0]) {
            std::free(text);
            cell.text = u"[empty]";
            cell.markup = true;
            break;
        }
        // The loaded buffer belongs to this function and is freed on the empty path as well as
        // here, after the copy has been made.
        cell.text = text;
        std::free(text);
        // Long texts are shown as a preview: 31 characters or more become the first 30 plus three
        // dots, while exactly 30 stay whole.
        if (cell.text.size() > 30)
            cell.text = cell.text.substr(0, 30) + u"...";
        else
            trimRight(cell.text);
        nbsp();
        break;
    }
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: {
        // A timestamp of 14 characters is split into 8 for the date and 6 for the time, joined by
        // " - ". Any other length is shown as stored.
        WString t = StoredText(at, c->width);
        trimRight(t);
        if (c->type == ct::CT_DATE)
            cell.text = dateText(t);
        else if (c->type == ct::CT_TIME)
            cell.text = timeText(t);
        else
            cell.text = t.size() == 14 ? dateText(t.substr(0, 8)) + u" - " + timeText(t.substr(8)) : t;
        nbsp();
        break;
    }
    case ct::CT_TINYINT: add = StoredValue<std::int8_t>(at); cell.text = FormatWideString(u"%d", static_cast<int>(add)); break;
    case ct::CT_SMALLINT: add = StoredValue<std::int16_t>(at); cell.text = FormatWideString(u"%d", static_cast<int>(add)); break;
    case ct::CT_INTEGER: add = StoredValue<std::int32_t>(at); cell.text = FormatWideString(u"%d", StoredValue<std::int32_t>(at)); break;
    case ct::CT_BYTE: add = StoredValue<std::uint8_t>(at); cell.text = FormatWideString(u"%u", static_cast<unsigned>(add)); break;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT:
        add = StoredValue<std::uint16_t>(at);
        cell.text = FormatWideString(u"%u", static_cast<unsigned>(add));
        break;
    case ct::CT_COUNTER: case ct::CT_DWORD:
        add = StoredValue<std::uint32_t>(at);
        cell.text = FormatWideString(u"%u", StoredValue<std::uint32_t>(at));
        break;
    case ct::CT_LONGINT:
        // The total is kept as a double, which is exact for whole numbers only up to 2^53. The
        // cell text is therefore formatted from the stored integer and not from add, as
        // 9007199254740993 would otherwise show as 9007199254740992.
        add = static_cast<double>(StoredValue<std::int64_t>(at));
        cell.text = FormatWideString(u"%Id", StoredValue<std::int64_t>(at));
        break;
    case ct::CT_QWORD:
        add = static_cast<double>(StoredValue<std::uint64_t>(at));
        cell.text = FormatWideString(u"%Iu", StoredValue<std::uint64_t>(at));
        break;
    case ct::CT_FLOAT: add = StoredValue<double>(at); cell.text = FormatWideString(u"%f", add); break;
    case ct::CT_REAL: add = StoredValue<float>(at); cell.text = FormatWideString(u"%f", add); break;
    case ct::CT_BOOLEAN: {
        // The value is stored as a single character and shown as that character. Zero leaves the
        // cell to the non-breaking space.
        char16_t b = StoredValue<char16_t>(at);
        if (b)
            cell.text.assign(1, b);
        nbsp();
        break;
    }
    case ct::CT_BINARY:
        cell.text = u"[binary]";
        cell.markup = true;
        break;
    case ct::CT_LONGVARBINARY:
        // The stored number only tells whether there is content: zero shows as empty, and the data
        // itself is not loaded.
        cell.text = StoredValue<std::uint32_t>(at) ? u"[binary]" : u"[empty]";
        cell.markup = true;
        break;
    default:
        nbsp();
        break;
    }
    return DBSUCCESS;
}

WString totalText(const TableColumn *c, double total)
{
    std::int64_t n = cut(total);
    switch (c->type) {
    // A sum of small numbers may pass the column's own range: it is shown whole.
    case ct::CT_CHAR: case ct::CT_INTEGER: case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_BYTE:
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: case ct::CT_COUNTER: case ct::CT_DWORD:
    case ct::CT_LONGINT:
        return FormatWideString(u"<b>%Id</b>", n);
    case ct::CT_QWORD:
        // Totals of zero or less, and NaN, show as 0, and those from 1.8e19 up show the largest
        // 64-bit value. Converting a double outside the unsigned range would be undefined.
        return FormatWideString(u"<b>%Iu</b>", total >= 1.8e19 ? UINT64_MAX : total > 0 ? static_cast<std::uint64_t>(total) : 0);
    case ct::CT_NUMERIC: case ct::CT_DECIMAL: {
        int width = static_cast<int>(std::min<std::uint32_t>(c->width, 400));
        // The buffer is sized from the capped column width plus extra room, because a total can
        // need more digits than the column it sums.
        std::vector<char16_t> out(static_cast<std::size_t>(width) + 720, u'\0');
        if (c->type == ct::CT_NUMERIC)
            FormatDoubleF(out.data(), total, width, static_cast<int>(c->decimals), true);
        else
            FormatDoubleG(out.data(), total, width, true);
        return u"<b>" + WString(out.data()) + u"</b>";
    }
    default: return FormatWideString(u"<b>%f</b>", total);
    }
}

// The headings listed in total_columns.
std::vector<WString> totalItems(const char16_t *list)
{
    std::vector<WString> items;
    const char16_t *p = list;
    while (*p) {
        while (*p == u' ')
            ++p;
        WString item;
        while (*p && *p != u',')
            item += *p++;
        if (*p == u',')
            ++p;
        if (item.size() >= 2 && item.front() == u'[' && item.back() == u']')
            item = item.substr(1, item.size() - 2);
        items.push_back(item);
    }
    return items;
}

} // namespace

double WideToDoubleText(const std::u16string &text)
{
    std::string s;
    std::size_t i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    // Copying stops at the first non-ASCII character, so the narrowing cast loses nothing. With no
    // number at the start, strtod returns 0.
    for (; i < text.size() && text[i] < 128; ++i)
        s.push_back(static_cast<char>(text[i]));
    return std::strtod(s.c_str(), nullptr);
}

std::int32_t ReadHtmlColumns(const DataSetHandle *ds, const char16_t *list, std::vector<HtmlColumn> &columns)
{
    // The list starts with one entry per result column, in data set order, and WriteHtmlDocument
    // relies on that when it indexes both by the same number. On an error return the list may be
    // partly changed.
    columns.clear();
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        HtmlColumn c;
        std::uint32_t type = ds->columns[i].column->type;
        // Defaults are indexes into kHorizontal and kVertical: numeric and decimal columns go
        // right (2), others left (0), and all are centred vertically (1).
        c.horizontal = type == ct::CT_NUMERIC || type == ct::CT_DECIMAL ? 2 : 0;
        c.vertical = 1;
        c.heading = StoredText(reinterpret_cast<const unsigned char *>(ds->columns[i].column->name), 32);
        columns.push_back(c);
    }
    if (!given(list))
        return DBSUCCESS;
    const char16_t *p = list;
    std::size_t next = 0;
    // An entry has the form name/heading:letters. "Amount/Net:RT" yields the heading Net with
    // horizontal 2 (right) and vertical 3 (top); "Amount:R" keeps Amount as the heading and
    // centres vertically.
    while (*p) {
        WString name, heading, letters;
        bool hasHeading = false, hasLetters = false;
        while (*p && *p != u':' && *p != u'/')
            name += *p++;
        if (*p == u'/') {
            hasHeading = true;
            ++p;
            while (*p && *p != u':')
                heading += *p++;
        }
        if (*p == u':') {
            hasLetters = true;
            ++p;
            while (*p && *p != u',' && letters.size() < 20)
                letters += *p++;
        }
        // Letters past the limit of 20 are skipped up to the comma, so they are not taken for the
        // next entry's name.
        while (*p && *p != u',')
            ++p;
        while (*p == u' ')
            ++p;
        if (*p == u',')
            ++p;
        if (name.size() > 31)
            name.resize(31);
        if (heading.size() > 31)
            heading.resize(31);
        // The name only has to exist in the data set; the index found is not used to place the
        // entry. The check comes before the count test, so surplus entries with unknown names
        // still fail.
        std::int32_t found = -1;
        if (!FindDSColumn(ds, nullptr, name.c_str(), &found) || found < 0)
            return DBERR_INVALID_COL_NAME;
        if (next >= columns.size())
            continue;
        // Entries apply by position: the first describes the first result column, whatever column
        // it names.
        HtmlColumn &c = columns[next++];
        if (!hasLetters)
            continue;
        c.heading = hasHeading ? heading : name;
        auto upper = [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? static_cast<char16_t>(ch - 32) : ch; };
        // A colon discards the type-based default even when no letters follow, so "Amount:" makes
        // a numeric column left-aligned.
        c.horizontal = 0;
        c.vertical = 1;
        if (!letters.empty()) {
            const WString horizontal = u"LCR";
            std::size_t h = horizontal.find(upper(letters[0]));
            if (h == WString::npos)
                return DBERR_INVALID_CHARACTER;
            c.horizontal = static_cast<int>(h);
        }
        if (letters.size() > 1) {
            const WString vertical = u"BCET";
            std::size_t v = vertical.find(upper(letters[1]));
            if (v == WString::npos)
                return DBERR_INVALID_CHARACTER;
            c.vertical = static_cast<int>(v);
        }
    }
    return DBSUCCESS;
}

std::int32_t WriteHtmlDocument(SelectHandle *s, const ops::HtmlSpec &spec, TextStream *out)
{
    // The caller must hold the lock taken by lockedSelect and keeps ownership of the stream.
    // Missing results and a bad column list are both reported before anything is written.
    DataSetHandle *ds = ResultsDataSetOf(s);
    if (!ds)
        return DBERR_NO_RESULTS_TABLE;
    std::vector<HtmlColumn> columns;
    // The columns are rebuilt on each call, so totals do not carry over when InsertHtmlTable
    // writes several tables.
    if (std::int32_t rc = ReadHtmlColumns(ds, spec.columns, columns))
        return rc;
    HtmlWriter w(out);
    auto either = [](const char16_t *text, const char16_t *fallback) { return given(text) ? text : fallback; };
    w.markup(either(spec.prefix_html, u"<html>\n<body>\n"));
    // Texts of the caller are markup, never formats.
    if (given(spec.table_tag))
        w.markup(WString(spec.table_tag) + u"\n");
    else
        w.markup(FormatWideString(u"<table cols=%d>\n", ds->columnCount));
    w.markup(u"<tr>");
    for (const HtmlColumn &c : columns) {
        cellOpening(w, spec.heading_tag, u"<th", c);
        w.value(c.heading);
        w.markup(either(spec.heading_tag_end, u"</th>"));
    }
    w.markup(u"</tr>\n");

    const WString rowOpen = given(spec.row_tag) ? WString(u" ") + spec.row_tag : WString(u"<tr>");
    const WString rowClose = given(spec.row_tag_end) ? WString(spec.row_tag_end) + u"\n" : WString(u"</tr>\n");
    std::int32_t rc = ForEachResultRow(s, [&](const unsigned char *row) {
        std::int32_t crc = DBSUCCESS;
        w.markup(rowOpen);
        // A failed cell ends the loop, but its closing tag and the row's are still written, so the
        // markup stays balanced. The cell's error takes precedence over a write failure.
        for (std::int32_t i = 0; i < ds->columnCount && crc == DBSUCCESS; ++i) {
            Cell cell;
            double add = 0;
            crc = cellOf(s, ds->columns[i], row, cell, add);
            HtmlColumn &column = columns[static_cast<std::size_t>(i)];
            column.total += add;
            cellOpening(w, spec.cell_tag, u"<td", column);
            if (cell.markup)
                w.markup(cell.text);
            else
                w.value(cell.text);
            w.markup(either(spec.cell_tag_end, u"</td>"));
        }
        w.markup(rowClose);
        return crc ? crc : w.failed() ? DBERR_WREXPORTFILE : DBSUCCESS;
    });

    // The totals row and closing texts are written even when a row failed; rc keeps that error for
    // the end.
    if (given(spec.total_columns)) {
        std::vector<WString> items = totalItems(spec.total_columns);
        std::vector<bool> totalled(columns.size(), false);
        std::size_t count = 0, first = columns.size();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            WString heading = columns[i].heading;
            if (!heading.empty() && heading[0] == u'[')
                heading.erase(0, 1);
            // Items are matched against the displayed heading, which the column list may have
            // replaced, and the comparison is exact, including case.
            totalled[i] = std::find(items.begin(), items.end(), heading) != items.end();
            if (totalled[i]) {
                ++count;
                first = std::min(first, i);
            }
        }
        // The label sits in the column just before the first total. With totals in columns 2 and 4
        // of five, counted from 0, cell 0 stays empty, cell 1 holds "Totals:" and cell 3 a
        // non-breaking space. If column 0 is totalled there is no room and the label is dropped.
        bool hasLabel = first != columns.size() && first > 0;
        std::size_t label = hasLabel ? first - 1 : columns.size();
        w.markup(either(spec.row_tag, u"<tr>"));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            cellOpening(w, spec.cell_tag, u"<td", columns[i]);
            if (i == label)
                w.markup(count > 1 ? u"<b>Totals:</b>" : u"<b>Total:</b>");
            else if (totalled[i])
                w.markup(totalText(ds->columns[i].column, columns[i].total));
            else if (!hasLabel || i > label)
                w.markup(u"&nbsp;");
            w.markup(either(spec.cell_tag_end, u"</td>"));
        }
        w.markup(rowClose);
    }
    w.markup(given(spec.table_tag_end) ? WString(spec.table_tag_end) + u"\n" : WString(u"</table>\n"));
    w.markup(either(spec.sufix_html, u"</body>\n</html>\n"));
    // Flushing brings out write errors still held back by buffering. An earlier row error is not
    // overwritten.
    if (rc == DBSUCCESS && (w.failed() || FlushStream(out) != 0))
        rc = DBERR_WREXPORTFILE;
    return rc;
}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

namespace {

// The select behind a handle with the read lock on its base table.
std::int32_t lockedSelect(std::int32_t hselect, SelectHandle *&s)
{
    s = nullptr;
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (checkHandleAs(hselect, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    if (!s->baseTable || !s->resultsTable)
        return DBERR_NO_RESULTS_TABLE;
    // Success means the lock is held and the caller must release it through s->baseTable. After
    // any error return there is nothing to release.
    return AcquireTableLock(s->baseTable, u'R', u'R');
}

} // namespace

std::int32_t ResultsToHtml(std::int32_t hselect, const char16_t *filePath, const HtmlSpec *spec)
{
    if (!spec || !filePath)
        return DBERR_NULL_PTR_PARAM;
    SelectHandle *s = nullptr;
    if (std::int32_t rc = lockedSelect(hselect, s))
        return rc;
    std::int32_t rc;
    // Opening for writing empties an existing file, so its former content is gone even if the
    // export then fails.
    TextStream *out = OpenStream(filePath, u"w+t", kShareDenyBoth);
    if (!out) {
        rc = DBERR_OPEN_EXPORTFILE;
    } else {
        rc = WriteHtmlDocument(s, *spec, out);
        // The stream is closed before the removal, because it was opened with sharing denied. A
        // file that could not be opened is never removed.
        CloseStream(out);
        if (rc != DBSUCCESS)
            RemoveFile(filePath);
    }
    ReleaseTableLock(s->baseTable);
    return rc;
}

std::int32_t InsertHtmlTable(std::int32_t hselect, const char16_t *templatePath, const char16_t *insertionTag,
                             const char16_t *outputPath, const HtmlSpec *spec)
{
    if (!spec || !templatePath || !insertionTag || !outputPath)
        return DBERR_NULL_PTR_PARAM;
    SelectHandle *s = nullptr;
    if (std::int32_t rc = lockedSelect(hselect, s))
        return rc;
    std::int32_t rc = DBSUCCESS;
    TextStream *in = OpenStream(templatePath, u"rt", kShareDenyBoth);
    // The output is opened only once the template is open, so a missing template leaves an
    // existing output file untouched.
    TextStream *out = in ? OpenStream(outputPath, u"w+t", kShareDenyBoth) : nullptr;
    if (!in) {
        rc = DBERR_OPEN_IMPORTFILE;
    } else if (!out) {
        rc = DBERR_OPEN_EXPORTFILE;
    } else {
        // The page is kept as code page bytes and the tag is converted to the same form, so the
        // search compares bytes with bytes.
        std::string page, tag;
        char chunk[4096];
        for (std::size_t n; (n = ReadStreamBlock(chunk, 1, sizeof chunk, in)) > 0;)
            page.append(chunk, n);
        // A tag the code page cannot write cannot be in the template either.
        bool searchable = TextToCodePage(insertionTag, karstx::WideLength(insertionTag), tag) && !tag.empty();
        std::size_t from = 0;
        bool writeFailed = false;
        while (!writeFailed) {
            // An empty tag must not be searched for: it would match at every position without
            // moving from, and the loop would never end. When nothing is searchable the template
            // is copied unchanged.
            std::size_t at = searchable ? page.find(tag, from) : std::string::npos;
            // Each round writes the text up to the next tag and then a table. With tag "#", the
            // page "A#B#C" gives A, table, B, table, C; empty stretches are skipped.
            std::size_t end = at == std::string::npos ? page.size() : at;
            if (end > from && WriteStreamBlock(page.data() + from, 1, end - from, out) != end - from)
                writeFailed = true;
            if (at == std::string::npos)
                break;
            // The first failed table decides the result.
            std::int32_t trc = WriteHtmlDocument(s, *spec, out);
            if (rc == DBSUCCESS)
                rc = trc;
            // The search goes on in the template behind the tag, so tag text that occurs inside a
            // written table is not replaced.
            from = at + tag.size();
        }
        // A failure to write the page text or to flush replaces any error from a table.
        if (writeFailed || FlushStream(out) != 0)
            rc = DBERR_WREXPORTFILE;
    }
    if (out)
        CloseStream(out);
    if (in)
        CloseStream(in);
    // The lock is released on all paths after lockedSelect succeeded, including failed opens, and
    // only after both streams are closed.
    ReleaseTableLock(s->baseTable);
    return rc;
}

} // namespace karstx::ops
