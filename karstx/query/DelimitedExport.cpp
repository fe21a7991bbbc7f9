// Export of table rows and select results as delimited text, with long
// values in the side file ".qvd".
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/DelimitedText.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/StoredValues.h"
#include "karstx/query/TextStream.h"

namespace karstx::query {

namespace ct = karstx::coltype;

// Export and import both pass their delimiter through here, so an unsupported one, such as a tab
// or 0, becomes a comma on both sides and the file still reads back.
char16_t DelimiterOf(char16_t delimiter)
{
    return delimiter == u',' || delimiter == u':' || delimiter == u';' ? delimiter : u',';
}

std::u16string CleanFilePath(const char16_t *path)
{
    std::u16string p = path ? path : u"";
    if (p.size() > 259)
        p.resize(259);
    // Trimming comes after the cut, because cutting at 259 characters can leave a blank at the new
    // end. A null path ends up empty.
    while (!p.empty() && p.back() == u' ')
        p.pop_back();
    return p;
}

// Import derives the side file's name through this same function, so an export is found again only
// while both use the same path and the same name length limit.
std::u16string SideFilePath(const DatabaseHandle *db, const std::u16string &path)
{
    std::u16string out = path;
    // The name is built in place, so the buffer first gets room for the extension and is cut at
    // the terminator afterwards.
    out.resize(path.size() + 8, u'\0');
    int limit = db && db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    MakeFileName(out.data(), u".qvd", limit);
    out.resize(WideLength(out.c_str()));
    return out;
}

// Keeps a row on one physical line, since the importer ends a row at the first carriage return or
// line feed. A line feed followed by "b" is written as \x0ab; with a single digit, \xab would read
// back as one character. DecodeTextValue is the inverse.
std::u16string EncodeTextValue(const std::u16string &value)
{
    std::u16string out;
    out.reserve(value.size());
    for (char16_t c : value) {
        // Two digits always, so that a digit after the escape stays a digit.
        if (c == u'\r')
            out += u"\\x0d";
        else if (c == u'\n')
            out += u"\\x0a";
        else if (c == u'\\')
            out += u"\\\\";
        else
            out += c;
    }
    return out;
}

// Calls row for each undeleted result row until one call fails. The row's memory is only held
// during the call, so the callback must copy what it wants to keep. Its error code stops the loop
// and is returned.
std::int32_t ForEachResultRow(SelectHandle *s, const std::function<std::int32_t(const unsigned char *)> &row)
{
    DatabaseHandle *db = s->database;
    // The total is taken once, before the first row. Deleted rows are part of it but not of done,
    // so the last progress report may stay below the total.
    std::int32_t total = ResultRowCount(s), done = 0, rc = DBSUCCESS;
    NotifyProgress(db, HEARTBEAT_FIRST, 0, total);
    for (std::int32_t offset = 0; offset < total && rc == DBSUCCESS; ++offset) {
        const unsigned char *at = nullptr;
        RowSlot *slot = nullptr;
        rc = GetResultRow(s, offset, &at, &slot);
        if (rc == DBERR_RECORD_DELETED) {
            // A deletion not yet packed away is no row of the table.
            rc = DBSUCCESS;
            continue;
        }
        if (rc)
            break;
        rc = row(at);
        // Released before the callback's result is looked at, so that a failing row does not keep
        // its slot.
        ReleaseResultRow(s, slot);
        ++done;
        // A nonzero answer to the progress report is the user's wish to stop, and it turns an
        // otherwise good export into an error.
        if (rc == DBSUCCESS && NotifyProgress(db, HEARTBEAT_REGULAR, done, total))
            rc = DBERR_STOPPED_BY_USER;
    }
    // Sent after a failure as well, so each first report is matched by a last one.
    NotifyProgress(db, HEARTBEAT_LAST, done, total);
    return rc;
}

namespace {

// The shortest text that reads back as the same double.
std::u16string exactDouble(double v)
{
    char buf[64];
    // Without a format or precision to_chars picks the shortest exact form, independent of the
    // locale: 0.1 is written as 0.1.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::u16string(buf, r.ptr);
}

// Where and how one export writes. The streams are borrowed: ExportFiles opens and closes them,
// and side stays null unless a long column is expected.
struct ExportTarget {
    TextStream *text = nullptr;
    TextStream *side = nullptr;
    std::int32_t options = 0;
    char16_t delimiter = u',';
};

// Whether a value must be wrapped in quotes to come back as it is.
bool needsQuotes(const std::u16string &v, bool textual, const ExportTarget &out)
{
    // Wins over DBE_NOQUOTES, as it is tested first.
    if (out.options & DBE_ALLQUOTES)
        return true;
    // A side-file reference holds a colon, which may be the delimiter.
    if (!textual)
        return v.find(out.delimiter) != std::u16string::npos;
    // DBE_NOQUOTES lifts only the quoting for a delimiter within text. A reference such as #120:7
    // written with ':' as delimiter has been decided above and is quoted regardless.
    if (!(out.options & DBE_NOQUOTES) && v.find(out.delimiter) != std::u16string::npos)
        return true;
    // A double quote would be taken as a quote, outer blanks of the last
    // value would be cut.
    return v.find(u'"') != std::u16string::npos || (!v.empty() && (v.front() == u' ' || v.back() == u' '));
}

// An inner quote gets a backslash: a"b becomes "a\"b". The importer's rawValueEnd steps over that
// pair, and unquote drops the backslash again.
std::u16string quoted(const std::u16string &v)
{
    std::u16string out = u"\"";
    for (char16_t c : v) {
        if (c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// A long value appended to the side file; its reference into ref.
std::int32_t writeLongValue(SelectHandle *s, const DSColumn &dc, const unsigned char *row, ExportTarget &out,
                            std::u16string &ref)
{
    std::uint32_t item = 0;
    // Copied bytewise, as a column's offset within the row need not be aligned. The row holds only
    // the number of the item; 0 means there is no value, and ref is left alone.
    std::memcpy(&item, row + dc.offset, 4);
    TableHandle *source = item ? FindPhysicalTable(dc.column->table) : nullptr;
    if (!source)
        return DBSUCCESS;
    std::string bytes;
    // A binary item begins with a 4-byte count of its content. Only the content goes to the side
    // file; storeLongValue puts a new count in front when it is read back.
    if (dc.column->type == ct::CT_LONGVARBINARY) {
        void *block = nullptr;
        std::uint32_t length = 0;
        if (std::int32_t rc = LoadBinVardataItem(s->database, &source->vardata, item, &block, &length))
            return rc;
        std::uint32_t n = 0;
        if (block)
            std::memcpy(&n, block, 4);
        bytes.assign(static_cast<const char *>(block) + 4, block ? n : 0);
        std::free(block);
    } else {
        char16_t *text = nullptr;
        if (std::int32_t rc = LoadVardataText(s->database, &source->vardata, item, &text))
            return rc;
        // A character missing from the code page fails the export instead of being replaced. The
        // text is freed before that is tested, so both ways out release it.
        bool fits = !text || TextToCodePage(text, WideLength(text), bytes);
        std::free(text);
        if (!fits)
            return DBERR_INVALID_UNICODE_CH;
        // The terminator is stored and counted: "abc" in a single-byte code page takes 4 bytes.
        // Import cuts the text at that zero.
        if (!bytes.empty())
            bytes.push_back('\0');
    }
    if (bytes.empty())
        return DBSUCCESS;
    // Reached only with something to write, so empty long values export without a side file.
    if (!out.side)
        return DBERR_OPEN_EXPORTFILE;
    // The position has to be taken before the write, as it is the start the reference names. A
    // 4-byte item written at 120 gives #120:4.
    std::int64_t offset = TellStream(out.side);
    if (offset < 0 || WriteStreamBlock(bytes.data(), 1, bytes.size(), out.side) != bytes.size())
        return DBERR_WREXPORTFILE;
    ref = FormatWideString(u"#%Id:%Id", offset, static_cast<std::int64_t>(bytes.size()));
    return DBSUCCESS;
}

// One value in its written form (quotes not yet applied).
std::int32_t valueText(SelectHandle *s, const DSColumn &dc, const unsigned char *row, ExportTarget &out,
                       std::u16string &text, bool &textual)
{
    // Starts from an empty, non-textual value, so a type not listed below is written as an empty
    // field. The textual flag tells needsQuotes that the content may hold quotes or outer blanks
    // of its own.
    const TableColumn *c = dc.column;
    const unsigned char *at = row + dc.offset;
    textual = false;
    text.clear();
    switch (c->type) {
    case ct::CT_CHAR:
        // Leading blanks are part of the value; trailing ones are the padding.
        text = StoredText(at, c->width);
        TrimBlanks(text, false, true);
        text = EncodeTextValue(text);
        textual = true;
        break;
    case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: case ct::CT_DECIMAL:
        text = StoredText(at, c->width);
        TrimBlanks(text, true, true);
        textual = true;
        break;
    case ct::CT_BOOLEAN: {
        // The stored character is 0 while unset. An empty field is written then, and import leaves
        // an empty boolean unset in turn.
        char16_t b = StoredValue<char16_t>(at);
        // A boolean never set stays unset.
        if (b)
            text = (b == u'1' || b == u'T' || b == u't' || b == u'Y' || b == u'y') ? u"Y" : u"N";
        textual = true;
        break;
    }
    case ct::CT_TINYINT: text = FormatWideString(u"%d", static_cast<int>(StoredValue<std::int8_t>(at))); break;
    case ct::CT_SMALLINT: text = FormatWideString(u"%d", static_cast<int>(StoredValue<std::int16_t>(at))); break;
    case ct::CT_INTEGER: text = FormatWideString(u"%d", StoredValue<std::int32_t>(at)); break;
    case ct::CT_LONGINT: text = FormatWideString(u"%Id", StoredValue<std::int64_t>(at)); break;
    case ct::CT_BYTE: text = FormatWideString(u"%u", static_cast<unsigned>(StoredValue<std::uint8_t>(at))); break;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT:
        text = FormatWideString(u"%u", static_cast<unsigned>(StoredValue<std::uint16_t>(at)));
        break;
    case ct::CT_COUNTER: case ct::CT_DWORD: text = FormatWideString(u"%u", StoredValue<std::uint32_t>(at)); break;
    case ct::CT_QWORD: text = FormatWideString(u"%Iu", StoredValue<std::uint64_t>(at)); break;
    case ct::CT_FLOAT: text = exactDouble(StoredValue<double>(at)); break;
    // Widening is exact, so the text carries the digits of the double: a float of 0.1 is written
    // as 0.10000000149011612 and narrows back to the same float.
    case ct::CT_REAL: text = exactDouble(static_cast<double>(StoredValue<float>(at))); break;
    // Two digits for each byte of the column, high half first, so 0x3F becomes 3F. Trailing zero
    // bytes are written too.
    case ct::CT_BINARY: {
        static const char16_t hex[] = u"0123456789ABCDEF";
        for (std::uint32_t k = 0; k < c->byteWidth; ++k) {
            text += hex[at[k] >> 4];
            text += hex[at[k] & 15];
        }
        break;
    }
    // The text becomes the reference into the side file and stays non-textual.
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: case ct::CT_LONGVARBINARY:
        return writeLongValue(s, dc, row, out, text);
    default:
        break;
    }
    return DBSUCCESS;
}

// Columns are separated by commas whatever delimiter the rows use, because the header is read back
// as a column specification, not as a row.
std::u16string headerLine(const DataSetHandle *ds, std::int32_t options)
{
    std::u16string line;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        if (i)
            line += u',';
        std::u16string name = StoredText(reinterpret_cast<const unsigned char *>(c->name), 32);
        // Brackets keep a name that the column grammar would split whole.
        if (name.find_first_of(u" ,[]\"\t") != std::u16string::npos)
            line += u"[" + name + u"]";
        else
            line += name;
        // Without types the importer cannot match by specification and falls back to the names
        // alone.
        if (options & DBE_NODATATYPE)
            continue;
        line += u' ';
        line += GetColumnTypeName(static_cast<std::int32_t>(c->type));
        // A numeric column puts a colon between width and decimals, as in (10:2), since a comma
        // would begin the next column.
        if (c->type == ct::CT_CHAR || c->type == ct::CT_VARCHAR || c->type == ct::CT_DECIMAL)
            line += FormatWideString(u"(%u)", c->width);
        else if (c->type == ct::CT_BINARY)
            line += FormatWideString(u"(%u)", c->byteWidth);
        else if (c->type == ct::CT_NUMERIC)
            line += FormatWideString(u"(%u:%u)", c->width, c->decimals);
    }
    return line;
}

// Converts the whole line before writing, so a character outside the code page leaves no half line
// behind. The line end is added here and must not be part of the line.
std::int32_t writeLine(const std::u16string &line, ExportTarget &out)
{
    std::string bytes;
    if (!TextToCodePage(line.data(), line.size(), bytes))
        return DBERR_INVALID_UNICODE_CH;
    bytes += "\r\n";
    return WriteStreamBlock(bytes.data(), 1, bytes.size(), out.text) == bytes.size() ? DBSUCCESS
                                                                                   : DBERR_WREXPORTFILE;
}

// Writes the header and every row of a select's results.
std::int32_t writeResults(SelectHandle *s, ExportTarget &out)
{
    DataSetHandle *ds = ResultsDataSetOf(s);
    if (!ds)
        return DBERR_NO_RESULTS_TABLE;
    if (!(out.options & DBE_NOHEADER))
        if (std::int32_t rc = writeLine(headerLine(ds, out.options), out))
            return rc;
    // Kept outside the callback so that their memory is reused from row to row.
    std::u16string line, value;
    return ForEachResultRow(s, [&](const unsigned char *row) {
        std::int32_t rc = DBSUCCESS;
        line.clear();
        for (std::int32_t i = 0; i < ds->columnCount && rc == DBSUCCESS; ++i) {
            bool textual = false;
            rc = valueText(s, ds->columns[i], row, out, value, textual);
            // The delimiter stands between values, so empty ones keep their place: "a" and two
            // empty values give "a,,".
            if (i)
                line += out.delimiter;
            line += needsQuotes(value, textual, out) ? quoted(value) : value;
        }
        // A value that failed ends the loop above, and the incomplete line is not written.
        return rc ? rc : writeLine(line, out);
    });
}

bool hasLongColumn(const DataSetHandle *ds)
{
    for (std::int32_t i = 0; ds && i < ds->columnCount; ++i)
        if (ct::isLong(ds->columns[i].column->type))
            return true;
    return false;
}

// Export and side file of one export, removed again when it fails.
class ExportFiles {
public:
    // side_ is computed from path_, so path_ must stay declared before it: members are initialised
    // in order of declaration, not in the order of this list.
    ExportFiles(const DatabaseHandle *db, const char16_t *path, std::int32_t options, char16_t delimiter)
        : path_(CleanFilePath(path)), side_(SideFilePath(db, path_))
    {
        target.options = options;
        target.delimiter = DelimiterOf(delimiter);
    }
    // Closes the streams but removes nothing. Only finish deletes the files of a failed export, so
    // each way out after openText has to pass through it.
    ~ExportFiles() { close(); }
    ExportFiles(const ExportFiles &) = delete;
    ExportFiles &operator=(const ExportFiles &) = delete;

    std::int32_t openText()
    {
        // Binary mode, because writeLine adds the line ends itself. An existing file is replaced.
        target.text = OpenStream(path_.c_str(), u"w+b", kShareDenyBoth);
        return target.text ? DBSUCCESS : DBERR_OPEN_EXPORTFILE;
    }
    // Called only when a long column is to be written, so other exports leave no side file.
    std::int32_t openSide()
    {
        target.side = OpenStream(side_.c_str(), u"w+b", kShareDenyBoth);
        return target.side ? DBSUCCESS : DBERR_OPEN_EXPORTFILE;
    }
    // Closes both files; a failed result or a failed close removes them.
    std::int32_t finish(std::int32_t rc)
    {
        // Remembered before close clears the pointers. A file that could not be opened is not
        // removed below, as it may belong to somebody else.
        bool sideMade = target.side != nullptr, textMade = target.text != nullptr;
        // Buffered data may fail only when flushed, for instance on a full disk. An earlier error
        // is kept, as it tells more.
        if (target.side && FlushStream(target.side) != 0 && rc == DBSUCCESS)
            rc = DBERR_WREXPORTFILE;
        if (target.text && FlushStream(target.text) != 0 && rc == DBSUCCESS)
            rc = DBERR_WREXPORTFILE;
        // The files are closed before they are removed by name.
        close();
        if (rc != DBSUCCESS) {
            if (textMade)
                RemoveFile(path_.c_str());
            if (sideMade)
                RemoveFile(side_.c_str());
        }
        return rc;
    }

    ExportTarget target;

private:
    void close()
    {
        if (target.side)
            CloseStream(target.side);
        if (target.text)
            CloseStream(target.text);
        // Cleared so that the destructor, which runs after finish, does not close them a second
        // time.
        target.side = target.text = nullptr;
    }
    std::u16string path_, side_;
};

// Whether a column list names a long column of the table ("*": any).
bool listNamesLongColumn(const TableHandle *t, const char16_t *columns)
{
    // Decides before the select runs whether a side file is wanted. A name that is not found
    // counts as not long here; the select gets the same list and deals with it.
    const char16_t *p = columns;
    while (*p == u' ')
        ++p;
    bool all = *p == u'*';
    for (std::uint32_t i = 0; all && i < t->columnCount; ++i)
        if (ct::isLong(t->columns[i].type))
            return true;
    if (all)
        return false;
    while (*p) {
        std::u16string name;
        while (*p && *p != u',')
            name += *p++;
        if (*p == u',')
            ++p;
        while (*p == u' ')
            ++p;
        TrimBlanks(name, true, true);
        // Column names have at most 31 characters, so a longer one is cut before the lookup.
        if (name.size() > 31)
            name.resize(31);
        if (const TableColumn *c = FindTableColumn(const_cast<TableHandle *>(t), name.c_str()))
            if (ct::isLong(c->type))
                return true;
    }
    return false;
}

} // namespace

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

std::int32_t ExportTable(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, const char16_t *filePath,
                         std::int32_t options, char16_t delimiter)
{
    // Arguments, expression and permission are checked before the first lock, so those early
    // returns have nothing to release.
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!columns || !filePath)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    query::ExpressionHandle *e = nullptr;
    if (hexp) {
        if (checkHandleAs(hexp, HT_HEXP, e))
            return DBERR_INVALID_HEXP;
        // An expression refers to the columns of its own table and cannot filter another one.
        if (e->table != t)
            return DBERR_UNMATCHED_TABLES;
        // An expression without terms filters nothing and is passed on as none.
        if (e->termCount == 0)
            e = nullptr;
        else if (std::int32_t rc = ValidateExpression(e))
            return rc;
    }
    DatabaseHandle *db = t->database;
    if (!(db->securityFlags & DBSF_EXPORT_DATA))
        return DBERR_NOT_PERMITTED;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    // Taken after the database semaphore and released before it; a failure here must give the
    // semaphore back.
    std::int32_t rc = AcquireTableLock(t, u'R', u'R');
    if (rc) {
        UnlockDbSemaphore(db);
        return rc;
    }
    // For a remote table the server gets the whole request, and no file is opened here.
    if ((db->flags & DBF_REMOTE) || (t->flags & TF_REMOTE)) {
        rc = remote::ExportServerTable(t, CleanFilePath(filePath).c_str(), columns, e, options, delimiter);
    } else {
        ExportFiles files(db, filePath, options, delimiter);
        rc = files.openText();
        // The side file has to be open before the first row is written, so the column list is
        // examined up front.
        if (rc == DBSUCCESS && listNamesLongColumn(t, columns))
            rc = files.openSide();
        SelectHandle *s = nullptr;
        if (rc == DBSUCCESS) {
            std::int32_t flags = SELF_DYNAMIC | SELF_VERYFAST;
            // The ascending flag wins when both are given.
            if (options & DBE_SORTA)
                flags |= SELF_SORTA;
            else if (options & DBE_SORTD)
                flags |= SELF_SORTD;
            rc = RunSelect(db, t, columns, e, nullptr, flags, -1, &s, 0);
        }
        if (rc == DBSUCCESS && s)
            rc = writeResults(s, files.target);
        // A select may exist even though a later step failed, so it is freed on its own condition.
        if (s)
            FreeSelectHandle(s);
        // Runs whatever happened before: it reports late write errors and removes the files of a
        // failed export.
        rc = files.finish(rc);
    }
    ReleaseTableLock(t);
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t ExportResults(std::int32_t hresults, const char16_t *columns, const char16_t *filePath,
                           std::int32_t options, char16_t delimiter)
{
    if (hresults == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    if (checkHandleAs(hresults, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    if (!columns || !filePath)
        return DBERR_NULL_PTR_PARAM;
    // Both tables are needed below: one supplies the rows, the other the database to lock.
    if (!s->resultsTable || !s->baseTable)
        return DBERR_NO_RESULTS_TABLE;
    DatabaseHandle *db = s->baseTable->database ? s->baseTable->database : s->database;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    // A view reads its rows from the base table, so that one is locked; a select made into a table
    // locks its own result. Other results need no table lock.
    TableHandle *locked = nullptr;
    if (s->resultsTable->kind == TABLE_KIND_VIEW)
        locked = s->baseTable;
    else if (s->options & SELF_MAKETABLE)
        locked = s->resultsTable;
    std::int32_t rc = locked ? AcquireTableLock(locked, u'R', u'R') : DBSUCCESS;
    if (rc) {
        UnlockDbSemaphore(db);
        return rc;
    }
    // Only the lowest four option bits are passed on to the writer.
    ExportFiles files(db, filePath, options & 15, delimiter);
    rc = files.openText();
    std::int32_t hsub = 0;
    SelectHandle *source = s;
    const char16_t *p = columns;
    while (*p == u' ')
        ++p;
    // A list beginning with "*" writes the existing results as they are. Otherwise a second select
    // over them picks the columns, and hsub must be freed afterwards.
    if (rc == DBSUCCESS && *p != u'*') {
        rc = SelectFromResultsImpl(hresults, columns, 0, 0, SELF_DYNAMIC | SELF_VERYFAST, -1, &hsub, 0);
        source = hsub ? SelectOfHandle(hsub) : nullptr;
        // Success without a handle would leave source null for the steps below.
        if (rc == DBSUCCESS && !source)
            rc = DBERR_ENGINE_INTERNAL;
    }
    // Judged by the columns actually written: choosing only short columns of a result with long
    // ones makes no side file.
    if (rc == DBSUCCESS && hasLongColumn(ResultsDataSetOf(source)))
        rc = files.openSide();
    if (rc == DBSUCCESS)
        rc = writeResults(source, files.target);
    // Freed only after the rows are written, as source points into it.
    if (hsub)
        FreeSelect(hsub);
    rc = files.finish(rc);
    if (locked)
        ReleaseTableLock(locked);
    UnlockDbSemaphore(db);
    return rc;
}

} // namespace karstx::ops
