// Import of delimited text into a table, and tables made from such files.
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/DelimitedText.h"
#include "karstx/query/StoredValues.h"
#include "karstx/query/TextStream.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

// Returns -1 for anything that is no hexadecimal digit; callers test for a negative result.
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The end of the raw value that starts at i (at the delimiter or the end).
std::size_t rawValueEnd(const std::u16string &line, std::size_t i, char16_t delimiter)
{
    const std::size_t n = line.size();
    // A quote opens a quoted value only as its first character. In the line "a,b",c the comma
    // inside is skipped, and the value starting at 0 ends at 5. A quote that is never closed runs
    // to the end of the line.
    bool quoted = i < n && line[i] == u'"';
    if (quoted)
        ++i;
    while (i < n) {
        char16_t c = line[i];
        if (c == u'\\' && i + 1 < n) {
            // A backslash holds the character after it, so that an escaped
            // backslash never escapes a quote that follows.
            i += 2;
            continue;
        }
        if (quoted) {
            if (c == u'"') {
                // A doubled quote stands for one quote and keeps the value open; a single one
                // closes it.
                if (i + 1 < n && line[i + 1] == u'"')
                    ++i;
                else
                    quoted = false;
            }
            ++i;
            continue;
        }
        if (c == delimiter)
            break;
        ++i;
    }
    return i;
}

std::u16string unquote(const std::u16string &raw)
{
    // Takes the quotes off a raw value found by rawValueEnd, and has to treat backslashes and
    // doubled quotes by the same rules.
    std::u16string out;
    const std::size_t n = raw.size();
    std::size_t i = 0;
    bool quoted = n && raw[0] == u'"';
    if (quoted)
        i = 1;
    while (i < n) {
        char16_t c = raw[i];
        if (c == u'\\' && i + 1 < n) {
            if (raw[i + 1] != u'"')
                out += c;
            out += raw[i + 1];
            i += 2;
            continue;
        }
        if (c == u'"') {
            if (quoted) {
                if (i + 1 < n && raw[i + 1] == u'"') {
                    out += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (i > 0 && raw[i - 1] == u'"') {
                out += c;
            }
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The ASCII start of a value, for the number readers.
std::string numberText(const std::u16string &v)
{
    // Skips leading blanks and stops at the next blank or non-ASCII character, so " 42 kg" gives
    // "42".
    std::string s;
    std::size_t i = 0;
    while (i < v.size() && (v[i] == u' ' || v[i] == u'\t'))
        ++i;
    for (; i < v.size() && v[i] < 128 && v[i] > 32; ++i)
        s.push_back(static_cast<char>(v[i]));
    return s;
}

double readDouble(const std::u16string &v)
{
    std::string s = numberText(v);
    const char *b = s.c_str(), *e = b + s.size();
    // from_chars knows no plus sign, so it is stepped over.
    if (b < e && *b == '+')
        ++b;
    double d = 0;
    auto r = std::from_chars(b, e, d, std::chars_format::general);
    return r.ec == std::errc() || r.ec == std::errc::result_out_of_range ? d : 0.0;
}

template <class T>
std::int32_t readInteger(const std::u16string &v, T &out)
{
    // Text without a number gives 0 and success; only a value beyond the range of T is an error.
    // For a signed 64-bit column 9223372036854775807 is read and 9223372036854775808 is refused.
    std::string s = numberText(v);
    const char *b = s.c_str(), *e = b + s.size();
    if (b < e && *b == '+')
        ++b;
    out = 0;
    auto r = std::from_chars(b, e, out, 10);
    if (r.ec == std::errc::result_out_of_range)
        return DBERR_NUMERIC_OUT_OF_RANGE;
    if (r.ec != std::errc())
        out = 0;
    return DBSUCCESS;
}

// The side file of an import, read at the offsets its references give.
class SideFile {
public:
    // A file that cannot be opened is no error by itself, since most imports have no long values;
    // present tells the difference.
    explicit SideFile(const std::u16string &path)
    {
        int error = 0;
        fd_ = OpenFileHandle(path.c_str(), kOpenRead, kShareDenyWrite, &error);
        if (fd_ >= 0) {
            // The size is measured once and serves as the limit for each reference read later.
            off_t end = ::lseek(fd_, 0, SEEK_END);
            size_ = end < 0 ? 0 : static_cast<std::uint64_t>(end);
        }
    }
    ~SideFile()
    {
        if (fd_ >= 0)
            CloseFileHandle(fd_);
    }
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;

    bool present() const { return fd_ >= 0; }
    // The bytes of "#offset:length": 0, 1198, 1201, 1200 or 1094.
    std::int32_t read(const std::u16string &ref, std::string &bytes) const
    {
        // Starts after the '#', which the caller has already seen.
        std::size_t i = 1;
        auto number = [&](std::uint64_t &v) {
            v = 0;
            bool any = false;
            while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9') {
                if (v > (UINT64_MAX - 9) / 10)
                    v = UINT64_MAX / 10; // far beyond any file, refused below
                v = v * 10 + static_cast<std::uint64_t>(ref[i] - u'0');
                any = true;
                ++i;
            }
            return any;
        };
        std::uint64_t offset = 0, length = 0;
        number(offset);
        if (i >= ref.size() || ref[i] != u':')
            return DBERR_MISSING_COLON;
        ++i;
        number(length);
        if (offset > size_)
            return DBERR_POSITIONING_IN_FILE;
        // Written as a subtraction, since offset plus length could overflow; the test before it
        // ensures offset is not above the size. With a size of 100 and an offset of 90, a length
        // of 10 passes and 11 is refused.
        if (length > size_ - offset)
            return DBERR_READING_IMPORT_FILE;
        // The length is within the file here, but it may still be more than memory can hold.
        try {
            bytes.assign(static_cast<std::size_t>(length), '\0');
        } catch (const std::bad_alloc &) {
            return DBERR_MEMORY_ALLOC;
        }
        std::size_t done = 0;
        while (done < bytes.size()) {
            // pread may deliver less than asked, hence the loop. It takes the offset as an
            // argument and moves no file position, so reads do not depend on each other. Nothing
            // read before the end is reached is an error.
            ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (n <= 0)
                return DBERR_READING_IMPORT_FILE;
            done += static_cast<std::size_t>(n);
        }
        return DBSUCCESS;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

std::int32_t storeLongValue(DataSetHandle *ds, std::int32_t i, const TableColumn *c, const std::u16string &value,
                            const SideFile &side, std::int32_t options)
{
    // An empty value leaves the column unset, as ClearDataSet left it.
    if (value.empty())
        return DBSUCCESS;
    bool binary = c->type == ct::CT_LONGVARBINARY;
    std::string bytes;
    // A leading '#' always means a reference, also in a text column. Without a side file the value
    // is passed over and the row is still imported.
    if (value[0] == u'#') {
        if (!side.present())
            return DBSUCCESS;
        if (std::int32_t rc = side.read(value, bytes))
            return rc;
    } else if (options & DBI_NONUMERICVD) {
        // With this option only references are stored; values written in place are left out
        // without an error.
        return DBSUCCESS;
    } else if (binary) {
        // A value written in place: hexadecimal pairs. A bare number is never
        // taken for an item of the table's variable-data file.
        if (value.size() % 2)
            return DBERR_INVALID_CHARACTER;
        for (std::size_t k = 0; k < value.size(); k += 2) {
            int hi = hexDigit(value[k]), lo = hexDigit(value[k + 1]);
            if (hi < 0 || lo < 0)
                return DBERR_INVALID_CHARACTER;
            bytes.push_back(static_cast<char>(hi << 4 | lo));
        }
    } else {
        // Text in place carries the escapes of EncodeTextValue, while text from the side file was
        // written raw and is not decoded.
        std::u16string text = DecodeTextValue(value);
        return StoreColumnText(ds, i, text.c_str(), 0);
    }
    if (binary) {
        // Rebuilds the form in which a binary item is stored: a 4-byte count, then the content.
        // Export had written only the content.
        std::string block(4 + bytes.size(), '\0');
        auto n = static_cast<std::uint32_t>(bytes.size());
        std::memcpy(block.data(), &n, 4);
        std::memcpy(block.data() + 4, bytes.data(), bytes.size());
        return StoreColumnText(ds, i, block.data(), 0);
    }
    std::u16string text = CodePageToText(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    // The exported length includes the terminating zero, so the text is cut there.
    std::size_t end = text.find(u'\0');
    if (end != std::u16string::npos)
        text.resize(end);
    return StoreColumnText(ds, i, text.c_str(), 0);
}

std::int32_t storeValue(DataSetHandle *ds, std::int32_t i, const std::u16string &value, const SideFile &side,
                        std::int32_t options)
{
    const TableColumn *c = ds->columns[i].column;
    switch (c->type) {
    case ct::CT_CHAR: {
        // An empty text stays unset, as it was before the export.
        std::u16string text = DecodeTextValue(value);
        return text.empty() ? DBSUCCESS : StoreColumnText(ds, i, text.c_str(), 0);
    }
    case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: case ct::CT_BOOLEAN:
    case ct::CT_DECIMAL:
        // These are stored as written: the export applies no escapes to them, so none are decoded.
        return value.empty() ? DBSUCCESS : StoreColumnText(ds, i, value.c_str(), 0);
    case ct::CT_BINARY: {
        // A shorter value is filled up with zero bytes and surplus digits are ignored. For a width
        // of 4 bytes "0AFF" gives 0A FF 00 00, while "0AF" fails because its last digit has no
        // partner.
        std::vector<unsigned char> bytes(c->byteWidth, 0);
        for (std::size_t k = 0; k < bytes.size() && 2 * k < value.size(); ++k) {
            int hi = hexDigit(value[2 * k]);
            int lo = 2 * k + 1 < value.size() ? hexDigit(value[2 * k + 1]) : -1;
            if (hi < 0 || lo < 0)
                return DBERR_INVALID_CHARACTER;
            bytes[k] = static_cast<unsigned char>(hi << 4 | lo);
        }
        return bytes.empty() ? DBSUCCESS : StoreColumnText(ds, i, bytes.data(), 0);
    }
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: case ct::CT_LONGVARBINARY:
        return storeLongValue(ds, i, c, value, side, options);
    // 64-bit columns are read as integers, because a double holds only 53 bits: 9007199254740993
    // would come back as 9007199254740992.
    case ct::CT_LONGINT: {
        std::int64_t v = 0;
        if (std::int32_t rc = readInteger(value, v))
            return rc;
        return StoreColumnInt64(ds, i, v);
    }
    case ct::CT_QWORD: {
        std::uint64_t v = 0;
        if (std::int32_t rc = readInteger(value, v))
            return rc;
        // The cast keeps the 64 bits; 18446744073709551615 is handed over as -1.
        return StoreColumnInt64(ds, i, static_cast<std::int64_t>(v));
    }
    // The remaining numeric types go through a double, which holds each integer of up to 32 bits
    // exactly.
    default:
        return value.empty() ? DBSUCCESS : StoreColumnDouble(ds, i, readDouble(value));
    }
}

// The header's columns in the table: by a column specification, else by
// names alone (a header written without types).
std::int32_t headerColumns(TableHandle *t, const std::u16string &header, std::vector<std::int32_t> &columns)
{
    // Fills columns so that entry k is the table's column index for the k-th value of a line. The
    // header may therefore name fewer columns than the table has, and in another order.
    std::vector<ColumnSpec> specs;
    std::int32_t rc = ParseColumnSpecification(header.c_str(), &specs);
    if (rc == DBSUCCESS) {
        for (const ColumnSpec &s : specs) {
            TableColumn *c = FindTableColumn(t, s.column.name);
            // A typed header must agree with the table. A differing type is refused rather than
            // converted.
            if (!c || c->type != s.column.type)
                return DBERR_INVALID_IMPORTCOL;
            columns.push_back(static_cast<std::int32_t>(c - t->columns));
        }
        return DBSUCCESS;
    }
    // The names alone are tried next. When they do not fit either, the parser's original error is
    // returned, as it describes the header better.
    const char16_t *p = header.c_str();
    while (*p) {
        while (*p == u' ' || *p == u'\t')
            ++p;
        std::u16string name;
        if ((*p == u'[' || *p == u'"') && !ReadEnclosedName(p, name))
            return rc;
        while (*p && *p != u',')
            name += *p++;
        if (*p == u',')
            ++p;
        while (!name.empty() && (name.back() == u' ' || name.back() == u'\t'))
            name.pop_back();
        // Longer names cannot exist in a table and are refused without a lookup.
        TableColumn *c = name.empty() || name.size() > 31 ? nullptr : FindTableColumn(t, name.c_str());
        if (!c)
            return rc;
        columns.push_back(static_cast<std::int32_t>(c - t->columns));
    }
    return columns.empty() ? rc : DBSUCCESS;
}

void cutLineEnd(std::u16string &line)
{
    // Cuts at whichever comes first, so both "\r\n" and a plain "\n" are removed.
    std::size_t end = line.find_first_of(u"\r\n");
    if (end != std::u16string::npos)
        line.resize(end);
}

std::int32_t insertRow(DataSetHandle *ds)
{
    const RowJournalHooks &j = GetRowJournalHooks();
    // A journaled table must be written through the journal's own insert, and counts as
    // unsupported when that hook is not set.
    if (j.journals && j.journals(ds->database, ds->table))
        return j.journalInsert ? j.journalInsert(ds->database, ds) : DBERR_NOT_SUPPORTED;
    // A row that kept no counter of its own is numbered as any new row.
    TableHandle *t = ds->table;
    // Holds just this one flag bit, so that restoring it below cannot disturb the others.
    std::uint32_t kept = t->flags & TF_KEEP_COUNTERS;
    if (kept && t->counterColumn) {
        std::uint32_t counter = 0;
        for (std::int32_t i = 0; i < ds->columnCount; ++i)
            if (ds->columns[i].column == t->counterColumn)
                std::memcpy(&counter, ds->rowBuffer + ds->columns[i].offset, 4);
        // For this row only: a counter of 17 from the file is kept, while 0, or a counter column
        // not found in the row, lets the insert assign a new number.
        if (counter == 0)
            t->flags &= ~TF_KEEP_COUNTERS;
    }
    std::int32_t rc = InsertRowLocal(ds, nullptr);
    // Restored whether or not the insert worked, as the next row may bring its own counter.
    t->flags |= kept;
    return rc;
}

// Frees the data set on each way out of the import, early returns included.
struct DataSetOwner {
    DataSetHandle *ds = nullptr;
    ~DataSetOwner()
    {
        if (ds)
            FreeDataSet(ds);
    }
};

// Closes the import stream likewise, so the error returns need no cleanup of their own.
struct StreamOwner {
    TextStream *stream = nullptr;
    ~StreamOwner()
    {
        if (stream)
            CloseStream(stream);
    }
};

} // namespace

// Splits one line, already without its line end, into unquoted values; the escapes of text values
// are still in them.
std::vector<std::u16string> SplitImportLine(const std::u16string &line, char16_t delimiter)
{
    std::vector<std::u16string> values;
    std::size_t i = 0;
    for (;;) {
        std::size_t end = rawValueEnd(line, i, delimiter);
        std::u16string raw = line.substr(i, end - i);
        bool last = end >= line.size();
        if (last) {
            // Only the last value is trimmed, and dropped when nothing remains: "a,,b" gives three
            // values, but "a,b," gives two. Blanks around earlier values stay. This is why the
            // export quotes values with outer blanks.
            TrimBlanks(raw, true, true);
            if (!raw.empty())
                values.push_back(unquote(raw));
            return values;
        }
        values.push_back(unquote(raw));
        i = end + 1;
    }
}

std::u16string DecodeTextValue(const std::u16string &value)
{
    // Reverses EncodeTextValue and needs values whose quotes are already off.
    std::u16string out;
    out.reserve(value.size());
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 >= n) {
            out += c;
            continue;
        }
        char16_t next = value[i + 1];
        if (next == u'\\') {
            out += u'\\';
            ++i;
        } else if (next == u'x' || next == u'X') {
            // Takes one or two digits after the x, so \x0d1 is a carriage return followed by "1".
            int h1 = i + 2 < n ? hexDigit(value[i + 2]) : -1;
            if (h1 < 0) {
                // No digit: the character after the x, if any.
                if (i + 2 < n)
                    out += value[i + 2];
                i += 2;
                continue;
            }
            int h2 = i + 3 < n ? hexDigit(value[i + 3]) : -1;
            if (h2 < 0) {
                out += static_cast<char16_t>(h1);
                // Two steps here and one by the loop pass the backslash, the x and the digit.
                i += 2;
            } else {
                out += static_cast<char16_t>(h1 * 16 + h2);
                i += 3;
            }
        } else {
            // An unknown escape keeps its backslash; the character after it is then read as
            // ordinary text.
            out += c;
        }
    }
    return out;
}

// Expects a cleaned path and a table the caller has locked for writing. Rows go in one at a time,
// and those inserted before an error are not taken back here.
std::int32_t ImportRowsLocked(TableHandle *t, const std::u16string &path, std::int32_t options, char16_t delimiter)
{
    DatabaseHandle *db = t->database;
    delimiter = DelimiterOf(delimiter);
    StreamOwner in;
    in.stream = OpenStream(path.c_str(), u"rt", kShareDenyWrite);
    if (!in.stream)
        return DBERR_OPEN_IMPORTFILE;
    std::vector<std::int32_t> columns;
    std::u16string line;
    if (options & DBI_NOHEADER) {
        // A file without a header holds every column of the table in order.
        for (std::uint32_t k = 0; k < t->columnCount; ++k)
            columns.push_back(static_cast<std::int32_t>(k));
    } else {
        // The header has to end in a line feed; a file holding nothing but an unfinished line
        // counts as having no header.
        if (!ReadStreamWholeLine(in.stream, line) || line.back() != u'\n')
            return DBERR_NO_HEADER_FOUND;
        cutLineEnd(line);
        if (line.empty())
            return DBERR_NO_HEADER_FOUND;
        if (std::int32_t rc = headerColumns(t, line, columns))
            return rc;
    }
    DataSetOwner owner;
    // A single row buffer serves the whole import.
    if (std::int32_t rc = AllocDS(t, nullptr, nullptr, true, &owner.ds))
        return rc;
    DataSetHandle *ds = owner.ds;
    SideFile side(SideFilePath(db, path));
    // The number of rows is not known in advance, so -1 is reported as the total.
    NotifyProgress(db, HEARTBEAT_FIRST, 0, -1);
    std::int32_t rc = DBSUCCESS, rows = 0;
    for (;;) {
        line.clear();
        if (!ReadStreamWholeLine(in.stream, line))
            break;
        cutLineEnd(line);
        // Without this a line with fewer values would inherit those of the row before.
        ClearDataSet(ds);
        std::vector<std::u16string> values = SplitImportLine(line, delimiter);
        // Surplus values of a line are ignored, and columns without a value stay unset. An empty
        // line thus still inserts a row.
        for (std::size_t k = 0; k < values.size() && k < columns.size() && rc == DBSUCCESS; ++k)
            rc = storeValue(ds, columns[k], values[k], side, options);
        if (rc == DBSUCCESS)
            rc = insertRow(ds);
        if (rc)
            break;
        ++rows;
        // Asked after the insert, so the row just counted stays in the table when the user stops.
        if (NotifyProgress(db, HEARTBEAT_REGULAR, rows, -1)) {
            rc = DBERR_STOPPED_BY_USER;
            break;
        }
    }
    // A read error ends the loop just like the end of the file and would otherwise pass for a
    // complete import.
    if (rc == DBSUCCESS && StreamFailed(in.stream))
        rc = DBERR_READING_IMPORT_FILE;
    NotifyProgress(db, HEARTBEAT_LAST, rows, -1);
    return rc;
}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

std::int32_t ImportTable(std::int32_t hTable, const char16_t *filePath, std::int32_t options, char16_t delimiter)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!filePath)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    // The right to insert is checked before the semaphore is taken, so a refusal leaves nothing to
    // unlock.
    if (std::int32_t rc = CheckRowAccess(db, DBSF_INSERT_DATA))
        return rc;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = LockPhysicalTable(t, u'W', u'N');
    if (rc == DBSUCCESS) {
        // For a remote table the server does the import, so only the path and the options are
        // passed on.
        if ((db->flags & DBF_REMOTE) || (t->flags & TF_REMOTE))
            rc = remote::ImportServerTable(t, CleanFilePath(filePath).c_str(), options, delimiter);
        else
            rc = ImportRowsLocked(t, CleanFilePath(filePath), options, delimiter);
        // Inside the branch on purpose: a table whose lock failed must not be unlocked.
        UnlockPhysicalTable(t);
    }
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t CreateTableFromFile(std::int32_t hdb, const char16_t *tableName, const char16_t *filePath,
                                 std::int32_t options, char16_t delimiter, std::int32_t *hTable)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = CheckTableMaking(hdb, tableName, filePath, hTable, db))
        return rc;
    if (!(db->securityFlags & DBSF_CREATE_TABLE))
        return DBERR_NOT_PERMITTED;
    // Leaves at most 31 characters, the same limit that column names have.
    if (WideLength(tableName) >= 32)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    // Held from the duplicate check until the table is filled or destroyed, so nobody else can
    // make a table of that name in between.
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    std::int32_t rc = DBSUCCESS;
    std::u16string path = CleanFilePath(filePath), header;
    TableHandle *t = nullptr;
    bool onServer = (db->flags & DBF_REMOTE) != 0; // the server reads the file
    if (FindOpenTable(db, tableName)) {
        rc = DBERR_DUPLICATE_TABLE;
    } else if (onServer) {
        rc = remote::CreateServerTableFromFile(db, tableName, path.c_str(), options, delimiter, &t);
    } else {
        // Opened only to fetch the header from which the table is made; ImportRowsLocked opens the
        // file again and reads the header a second time.
        TextStream *in = OpenStream(path.c_str(), u"rt", kShareDenyWrite);
        if (!in)
            rc = DBERR_INVALID_TABLEFILE;
        else {
            ReadStreamWholeLine(in, header);
            CloseStream(in);
            cutLineEnd(header);
        }
    }
    if (rc == DBSUCCESS && !onServer && header.empty())
        rc = DBERR_NO_HEADER_FOUND;
    // The header line doubles as the column specification, so one with names alone is not enough
    // here.
    if (rc == DBSUCCESS && !onServer)
        rc = CreateLocalTable(db, tableName, header.c_str(), options, &t);
    if (rc == DBSUCCESS && t && !onServer) {
        // The rows keep the counter values of the file.
        t->flags |= TF_KEEP_COUNTERS;
        rc = LockPhysicalTable(t, u'W', u'N');
        bool locked = rc == DBSUCCESS;
        // The options were meant for making the table and are not handed on. 0 tells the import
        // that the first line is a header.
        if (locked)
            rc = ImportRowsLocked(t, path, 0, delimiter);
        // The flag is only for filling the table; afterwards new rows are numbered as usual.
        t->flags &= ~TF_KEEP_COUNTERS;
        if (rc != DBSUCCESS) {
            // A failed import leaves no half-filled table behind. The pointer is cleared since the
            // table is gone, and the unlock belongs to the successful way only.
            DestroyTable(db, t, 0);
            t = nullptr;
        } else {
            UnlockPhysicalTable(t);
        }
    }
    std::int32_t urc = UnlockCatalog(db);
    // An earlier error takes precedence over one from unlocking.
    if (rc == DBSUCCESS)
        rc = urc;
    // The caller's handle is written only when everything succeeded.
    if (rc == DBSUCCESS && t)
        *hTable = handleOf(t);
    return rc;
}

} // namespace karstx::ops
