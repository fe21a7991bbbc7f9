// The interface's data-set operations.
#include <cstdlib>
#include <cstring>
#include <string>

#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstRows.h"

namespace karstx {

namespace ct = coltype;
using orvo::com::ByteArray;
namespace vt = orvo::com;

// Turns a table or select handle into a table record. The first word of the record decides which
// kind it is, so a select can be passed wherever a table is wanted: baseOfSelect picks its base
// table, otherwise its results table is given. *out stays null on each failure and is non-null on
// success.
std::int32_t ResolveTableHandle(std::int32_t hTable, bool baseOfSelect, TableHandle **out)
{
    *out = nullptr;
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    // The signature has to be known before the record is cast, because the two kinds of record
    // have different layouts.
    std::uint32_t word = 0;
    if (!handleFirstWord(hTable, word))
        return DBERR_INVALID_HTABLE;
    void *record = handleRecord(hTable);
    if (word == kTableSignature) {
        *out = static_cast<TableHandle *>(record);
        return DBSUCCESS;
    }
    if (word == kSelectSignature) {
        // A select record begins with its signature, base table and results table.
        struct SelectHead {
            std::uint32_t signature;
            TableHandle *baseTable;
            TableHandle *resultsTable;
        };
        auto *s = static_cast<SelectHead *>(record);
        *out = baseOfSelect ? s->baseTable : s->resultsTable;
        // A select whose chosen table pointer is null is refused here, so callers need not test
        // the pointer after success.
        return *out ? DBSUCCESS : DBERR_INVALID_HTABLE;
    }
    return DBERR_INVALID_HTABLE;
}

namespace {

std::int32_t checkDS(std::int32_t hds, DataSetHandle *&ds) { return checkHandleAs(hds, HT_HDS, ds); }

// Makes a data set of all the table's columns (null list) that owns its long values. AllocDS walks
// the table's columns, so the semaphore is held around it and given back whether or not it
// succeeds.
std::int32_t makeDS(TableHandle *table, DataSetHandle **out)
{
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    std::int32_t rc = AllocDS(table, nullptr, nullptr, true, out);
    UnlockTableSemaphore(table);
    return rc;
}

// Takes over ds: when no token can be had the record is freed here, so a caller must not touch or
// free ds after a failure. The links tie the new handle to the handles of its database and table.
std::int32_t registerDS(DataSetHandle *ds, std::int32_t *hds)
{
    HandleLinks links;
    links.database = handleOf(ds->database);
    links.table = handleOf(ds->table);
    std::int32_t token = registerHandle(ds, links);
    if (token == 0) {
        FreeDataSet(ds);
        return DBERR_MEMORY_ALLOC;
    }
    *hds = token;
    return DBSUCCESS;
}

// A hexadecimal text into a binary or long binary value of the column.
std::int32_t storeHex(DataSetHandle *ds, std::int32_t i, const char16_t *text)
{
    // The column's type decides the block StoreColumnText expects. A CT_BINARY value is copied at
    // the full byteWidth, so the zeroed buffer must be at least that long however short the text
    // is.
    TableColumn *c = ds->columns[i].column;
    if (c->type == ct::CT_BINARY) {
        std::vector<unsigned char> bytes(c->byteWidth + 1, 0);
        ParseHexBinary(text, static_cast<int>(c->byteWidth), bytes.data(), static_cast<int>(c->byteWidth));
        return StoreColumnText(ds, i, bytes.data(), 0);
    }
    // The length word comes first, least significant byte first; one that
    // claims more than the 256 bytes a text can carry is refused, not cut.
    unsigned char block[260] = {};
    if (ParseHexLongVarBinary(text, block, 260))
        return DBERR_VALUE_DOES_NOT_FIT;
    return StoreColumnText(ds, i, block, 0);
}

} // namespace

// Converts a text by the column's type and passes it to the matching store function. It checks
// neither ds nor i, so callers resolve the column first. Unsigned types go through
// ReadUnsignedText, which wraps a minus sign: "-1" becomes 4294967295, which a CT_DWORD column
// takes and a CT_BYTE column reports as out of range.
std::int32_t StoreColumnString(DataSetHandle *ds, std::int32_t i, const char16_t *value)
{
    if (IsAddressValueText(value))
        return DBERR_NOT_SUPPORTED;
    TableColumn *c = ds->columns[i].column;
    switch (c->type) {
    case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_INTEGER: case ct::CT_FLOAT: case ct::CT_REAL:
        return StoreColumnDouble(ds, i, ReadDoubleText(value));
    // 64-bit columns are parsed as integers, since a double has 53 bits of precision and would
    // round long values.
    case ct::CT_LONGINT: case ct::CT_QWORD:
        return StoreColumnInt64(ds, i, ParseInt64Wide(value));
    case ct::CT_COUNTER: case ct::CT_BYTE: case ct::CT_WORD: case ct::CT_DWORD: case ct::CT_UPDATECOUNT:
        return StoreColumnDouble(ds, i, static_cast<double>(ReadUnsignedText(value)));
    case ct::CT_BINARY: case ct::CT_LONGVARBINARY:
        return storeHex(ds, i, value);
    default:
        if (c->type > ct::CT_LASTTYPE)
            return DBSUCCESS;
        return StoreColumnText(ds, i, value, 0);
    }
}

namespace {

// The QuickDS specification: values for the columns in order.
std::int32_t fillFromSpec(DataSetHandle *ds, const char16_t *spec)
{
    // Reads one value per column from left to right. For 'O''Brien', 12 the first column gets
    // O'Brien and the second 12. The scan ends when columns or text run out: further values are
    // ignored, and columns without a value keep the zeroes AllocDS left. The first value that
    // fails ends it, and QuickDS then frees the data set.
    const char16_t *p = spec;
    for (std::int32_t i = 0; i < ds->columnCount && *p; ++i) {
        std::u16string value;
        if (*p == u'\'') {
            ++p;
            while (*p) {
                // The doubled quote must be tested before the single one, or the first half of the
                // pair would end the value.
                if (*p == u'\'' && p[1] == u'\'') {
                    value += u'\'';
                    p += 2;
                } else if (*p == u'\'') {
                    break;
                } else {
                    value += *p++;
                }
            }
            if (*p == u'\'')
                ++p;
        } else {
            while (*p && *p != u',')
                value += *p++;
        }
        if (*p == u',')
            ++p;
        while (*p == u' ')
            ++p;
        // A run of commas counts as one separator: A,,B puts B in the second column. An empty
        // value is therefore written as ''.
        while (*p == u',')
            ++p;
        while (*p == u' ')
            ++p;
        while (*p == u'\r' || *p == u'\n')
            ++p;
        if (value.size() > 8191)
            value.resize(8191);
        TableColumn *c = ds->columns[i].column;
        std::int32_t rc;
        // This choice of conversion differs from StoreColumnString's: a column that reaches the
        // last branch is read as a double, so "-1" for a CT_DWORD there is out of range instead of
        // wrapping. The text branch tests a range of type codes, so a new code placed between
        // CT_CHAR and CT_TIMESTAMP would be stored as text.
        if (IsAddressValueText(value.c_str()))
            rc = DBERR_NOT_SUPPORTED;
        else if (c->type == ct::CT_BINARY || c->type == ct::CT_LONGVARBINARY)
            rc = storeHex(ds, i, value.c_str());
        else if (c->type == ct::CT_LONGINT || c->type == ct::CT_QWORD)
            rc = StoreColumnInt64(ds, i, ParseInt64Wide(value.c_str()));
        else if ((c->type >= ct::CT_CHAR && c->type <= ct::CT_TIMESTAMP) || c->type == ct::CT_BOOLEAN || c->type == ct::CT_VARCHAR ||
                 c->type == ct::CT_DECIMAL)
            rc = StoreColumnText(ds, i, value.c_str(), 0);
        else
            rc = StoreColumnDouble(ds, i, ReadDoubleText(value.c_str()));
        if (rc)
            return rc;
    }
    return DBSUCCESS;
}

std::int32_t storeBytes(DataSetHandle *ds, std::int32_t i, const ByteArray &bytes)
{
    // A CT_BINARY value is fitted to byteWidth: a shorter array is followed by zeroes, a longer
    // one is cut. Otherwise the block gets a 4-byte length in front, which StoreColumnText reads
    // to know how much to copy: 3 bytes make a block of 7.
    TableColumn *c = ds->columns[i].column;
    if (c->type == ct::CT_BINARY) {
        std::vector<unsigned char> block(c->byteWidth + 1, 0);
        // An empty vector may give a null data pointer, which memcpy must not be handed even for a
        // length of zero.
        if (!bytes.empty())
            std::memcpy(block.data(), bytes.data(), std::min<std::size_t>(bytes.size(), c->byteWidth));
        return StoreColumnText(ds, i, block.data(), 0);
    }
    std::vector<unsigned char> block(bytes.size() + 4);
    auto n = static_cast<std::uint32_t>(bytes.size());
    std::memcpy(block.data(), &n, 4);
    if (!bytes.empty())
        std::memcpy(block.data() + 4, bytes.data(), bytes.size());
    return StoreColumnText(ds, i, block.data(), 0);
}

// The engine's code for a value the platform's conversion refused: the
// conversion's own status is no result code and has no text.
std::int32_t conversionCode(orvo::com::HRESULT hr, const orvo::com::Variant &from, orvo::com::VARTYPE to)
{
    // Overflow is tested first, so a text holding too large a number is reported as out of range
    // and not as a bad digit. A text that is no number, such as "abc" for VT_R8, gives
    // DBERR_INVALID_NUMDIGIT. The source is dereferenced so that a variant holding a reference to
    // a text counts as text.
    if (hr == vt::DISP_E_OVERFLOW)
        return DBERR_NUMERIC_OUT_OF_RANGE;
    if (to != vt::VT_BSTR && from.deref().vt() == vt::VT_BSTR)
        return DBERR_INVALID_NUMDIGIT;
    return DBERR_INVALID_COLTYPE;
}

} // namespace

// Takes the record itself and not a handle, so it checks the signature on its own. Text, date,
// time and binary columns refuse a number; CT_NUMERIC, CT_DECIMAL and CT_BOOLEAN do not and are
// converted by StoreColumnDouble.
std::int32_t SetDSColumnImpl(DataSetHandle *ds, const char16_t *columnName, double value)
{
    if (!ds)
        return DBERR_NULL_HDS;
    if (!columnName)
        return DBERR_NULL_PTR_PARAM;
    if (ds->signature != kDataSetSignature)
        return DBERR_INVALID_HDS;
    std::int32_t i = FindDSColumn(ds, columnName);
    if (i < 0)
        return DBERR_INVALID_COLUMN;
    switch (ds->columns[i].column->type) {
    case ct::CT_CHAR: case ct::CT_LONGVARCHAR: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
    case ct::CT_BINARY: case ct::CT_LONGVARBINARY: case ct::CT_VARCHAR:
        return DBERR_MUSTBE_EXTNUMERIC;
    default:
        return StoreColumnDouble(ds, i, value);
    }
}

namespace ops {

// Accepts a table or a select; for a select the data set is laid out on its results table. *hds is
// zeroed before anything can fail, so a caller that ignores the code still holds no stale handle.
std::int32_t CreateDS(std::int32_t hTable, std::int32_t *hds)
{
    if (!hds)
        return DBERR_NULL_PTR_PARAM;
    *hds = 0;
    TableHandle *table = nullptr;
    if (std::int32_t rc = ResolveTableHandle(hTable, false, &table))
        return rc;
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = makeDS(table, &ds))
        return rc;
    return registerDS(ds, hds);
}

// Stricter than CreateDS: a select handle is refused, and so is a table whose kind is not
// TABLE_KIND_DRIVER.
std::int32_t QuickDS(std::int32_t hTable, const char16_t *spec, std::int32_t *hds)
{
    if (!hds)
        return DBERR_NULL_PTR_PARAM;
    *hds = 0;
    TableHandle *table = nullptr;
    std::uint32_t word = 0;
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    if (!handleFirstWord(hTable, word) || word != kTableSignature)
        return DBERR_INVALID_HTABLE;
    table = static_cast<TableHandle *>(handleRecord(hTable));
    if (table->kind != TABLE_KIND_DRIVER)
        return DBERR_INVALID_HTABLE;
    if (!spec)
        return DBERR_NULL_PTR_PARAM;
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = makeDS(table, &ds))
        return rc;
    // The values are stored before the handle is registered, so a bad specification leaves no
    // handle behind and the record can be freed directly.
    if (std::int32_t rc = fillFromSpec(ds, spec)) {
        FreeDataSet(ds);
        return rc;
    }
    return registerDS(ds, hds);
}

// Releases the handle before the record, so that the token does not outlive what it stands for.
std::int32_t FreeDS(std::int32_t hds)
{
    DataSetHandle *ds = nullptr;
    bool tableGone = false;
    if (std::int32_t rc = checkHandleAs(hds, HT_HDS, ds, &tableGone))
        return rc;
    releaseHandle(hds);
    // Clearing reads the table's row width through ds->table. When the table is gone the pointer
    // is nulled, and ClearDataSet then uses the data set's own width.
    if (tableGone)
        ds->table = nullptr;
    FreeDataSet(ds);
    return DBSUCCESS;
}

// Drops the owned long values and zeroes the row; the handle and the column layout stay, so the
// data set can be filled again.
std::int32_t ClearDS(std::int32_t hds)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = checkDS(hds, ds))
        return rc;
    ClearDataSet(ds);
    return DBSUCCESS;
}

// A name that fits several columns sets the first of them, since no match count is asked for;
// GetDSColumn reports such a name instead.
std::int32_t SetDSColumnString(std::int32_t hds, const char16_t *columnName, const char16_t *value)
{
    DataSetHandle *ds = nullptr;
    if (hds == 0)
        return DBERR_NULL_HDS;
    if (!columnName || !value)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = checkDS(hds, ds))
        return rc;
    std::int32_t i = FindDSColumn(ds, columnName);
    if (i < 0)
        return DBERR_INVALID_COLUMN;
    return StoreColumnString(ds, i, value);
}

// Picks the conversion by the column's type and not by the variant's: text-like columns go through
// VT_BSTR, numbers through VT_R8, 64-bit integers through an integer path, and binary columns take
// a byte array.
std::int32_t SetDSColumn(std::int32_t hds, const char16_t *columnName, const Variant *value)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = checkDS(hds, ds))
        return rc;
    if (!columnName || !value)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t i = FindDSColumn(ds, columnName);
    if (i < 0)
        return DBERR_INVALID_COLUMN;
    TableColumn *c = ds->columns[i].column;
    switch (c->type) {
    case ct::CT_CHAR: case ct::CT_LONGVARCHAR: case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
    case ct::CT_BOOLEAN: case ct::CT_VARCHAR: case ct::CT_DECIMAL: {
        Variant text;
        const Variant *given = &text;   // a text value is read where it is
        if (c->type == ct::CT_BOOLEAN && value->vt() == vt::VT_BOOL) {
            // A true value is "Y", whatever text the conversion would give.
            text = Variant::text(orvo::com::BStr(std::u16string(value->intValue() ? u"Y" : u"N")));
        } else if (value->vt() == vt::VT_BSTR) {
            given = value;
        } else if (orvo::com::HRESULT hr = vt::changeType(text, *value, vt::VT_BSTR)) {
            return conversionCode(hr, *value, vt::VT_BSTR);
        }
        // A text variant may hold a null string pointer; it is refused here before the store reads
        // characters from it.
        if (!given->textValue().c_str())
            return DBERR_NULL_PTR_PARAM;
        return StoreColumnText(ds, i, given->textValue().c_str(), 0);
    }
    case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_INTEGER: case ct::CT_FLOAT: case ct::CT_REAL: case ct::CT_COUNTER:
    case ct::CT_BYTE: case ct::CT_WORD: case ct::CT_DWORD: case ct::CT_UPDATECOUNT: {
        if (value->vt() == vt::VT_R8)
            return StoreColumnDouble(ds, i, value->realValue());
        Variant real;
        if (orvo::com::HRESULT hr = vt::changeType(real, *value, vt::VT_R8))
            return conversionCode(hr, *value, vt::VT_R8);
        return StoreColumnDouble(ds, i, real.realValue());
    }
    case ct::CT_LONGINT: case ct::CT_QWORD: {
        // 64-bit integers keep every bit: no detour through a double.
        if (value->vt() == vt::VT_I8 || value->vt() == vt::VT_UI8 || value->vt() == vt::VT_I4 ||
            value->vt() == vt::VT_I2 || value->vt() == vt::VT_I1 || value->vt() == vt::VT_UI1 ||
            value->vt() == vt::VT_UI2 || value->vt() == vt::VT_UI4 || value->vt() == vt::VT_INT ||
            value->vt() == vt::VT_UINT) {
            // A value the other 64-bit type would read differently does not
            // fit: its bits are written and the misfit reported.
            bool unsignedBig = value->vt() == vt::VT_UI8 && value->intValue() < 0;
            // Examples: a VT_UI8 of 9223372036854775808 has a negative intValue, so a CT_LONGINT
            // column gets its bits and the call returns DBERR_NUMERIC_OUT_OF_RANGE. A VT_I4 of -1
            // does the same for CT_QWORD.
            bool negative = value->vt() != vt::VT_UI8 && value->intValue() < 0;
            std::int32_t rc = StoreColumnInt64(ds, i, value->intValue());
            return rc ? rc : (c->type == ct::CT_LONGINT ? unsignedBig : negative) ? DBERR_NUMERIC_OUT_OF_RANGE : DBSUCCESS;
        }
        Variant wide;
        // The target follows the column's sign, so a text above 9223372036854775807 can still be
        // converted for CT_QWORD.
        const vt::VARTYPE to = c->type == ct::CT_QWORD ? vt::VT_UI8 : vt::VT_I8;
        if (orvo::com::HRESULT hr = vt::changeType(wide, *value, to))
            return conversionCode(hr, *value, to);
        return StoreColumnInt64(ds, i, wide.intValue());
    }
    case ct::CT_BINARY: case ct::CT_LONGVARBINARY: {
        const ByteArray *bytes = value->byteArray();
        if (!bytes)
            return DBERR_INVALID_COLTYPE;
        return storeBytes(ds, i, *bytes);
    }
    default:
        return DBSUCCESS;
    }
}

// Gives the column's value as the variant type nearest to it. The variant is cleared before any
// check, so a failed call leaves no earlier value in it. Binary columns are refused.
std::int32_t GetDSColumn(std::int32_t hds, const char16_t *columnName, Variant *data)
{
    if (data)
        data->clear();
    DataSetHandle *ds = nullptr;
    if (hds == 0)
        return DBERR_NULL_HDS;
    if (!columnName || !data)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = checkDS(hds, ds))
        return rc;
    std::int32_t matches = 0;
    std::int32_t i = FindDSColumn(ds, columnName, &matches);
    if (matches > 1)
        return DBERR_AMBIGUOUS_COL_NAME;
    if (i < 0)
        return DBERR_INVALID_COLUMN;
    TableColumn *c = ds->columns[i].column;
    if (c->type == ct::CT_BINARY || c->type == ct::CT_LONGVARBINARY)
        return DBERR_INVALID_COLUMN;
    // Room for 259 characters and a terminator; ReadColumnValue reports a wider text as
    // DBERR_INSUFFICIENT_SPACE and the call fails. With options 0 the padding blanks are kept.
    alignas(8) unsigned char buffer[520] = {};
    if (std::int32_t rc = ReadColumnValue(ds, i, buffer, sizeof buffer, 0))
        return rc;
    std::uint16_t kind = 0;
    std::int64_t whole = 0;
    if (WholeNumberVariant(c->type, buffer, &kind, &whole)) {
        data->setInteger(kind, whole);
        return DBSUCCESS;
    }
    switch (c->type) {
    case ct::CT_FLOAT: { double v; std::memcpy(&v, buffer, 8); *data = Variant::r8(v); break; }
    case ct::CT_REAL: { float v; std::memcpy(&v, buffer, 4); *data = Variant::r4(v); break; }
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
        char16_t *text = nullptr;
        // For a long text the buffer holds a heap pointer and not characters. It belongs to this
        // function, which frees it after copying; null stands for an empty text.
        std::memcpy(&text, buffer, sizeof text);
        *data = Variant::text(orvo::com::BStr(std::u16string(text ? text : u"")));
        std::free(text);
        break;
    }
    case ct::CT_BOOLEAN: { char16_t ch[2] = {}; std::memcpy(ch, buffer, 2); *data = Variant::text(orvo::com::BStr(std::u16string(ch, 1))); break; }
    default:
        *data = Variant::text(orvo::com::BStr(std::u16string(reinterpret_cast<const char16_t *>(buffer))));
        break;
    }
    return DBSUCCESS;
}

// Checks access, locks the table, then takes one of three routes: the journal if its hook claims
// the table, the server for a remote table, else the local insert. Every route leads to the unlock
// below, and its write error is returned when the insert itself succeeded.
std::int32_t InsertRow(std::int32_t hds)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = checkDS(hds, ds))
        return rc;
    DatabaseHandle *db = ds->database;
    TableHandle *table = ds->table;
    if (std::int32_t rc = CheckRowAccess(db, DBSF_INSERT_DATA))
        return rc;
    if (std::int32_t rc = LockPhysicalTable(table, u'W', u'N'))
        return rc;
    std::int32_t rc;
    const RowJournalHooks &j = GetRowJournalHooks();
    // Each hook may be null. A table that is journaled but has no insert hook is refused, so that
    // no row gets in without its journal entry.
    if (j.journals && j.journals(db, table))
        rc = j.journalInsert ? j.journalInsert(db, ds) : DBERR_NOT_SUPPORTED;
    else if (table->flags & TF_REMOTE)
        rc = remote::ServerInsertRow(ds);
    else
        rc = InsertRowLocal(ds, nullptr);
    // a change that did not reach the file is no success
    if (std::int32_t written = UnlockPhysicalTableWritten(table); written && !rc)
        rc = written;
    return rc;
}

// One-call insert: the temporary data set is freed whether or not the insert worked, and the
// insert's code is the one returned. When QuickDS fails there is no handle to free.
std::int32_t k_insert(std::int32_t hTable, const char16_t *spec)
{
    std::int32_t hds = 0;
    if (std::int32_t rc = QuickDS(hTable, spec, &hds))
        return rc;
    std::int32_t rc = InsertRow(hds);
    FreeDS(hds);
    return rc;
}

} // namespace ops
} // namespace karstx
