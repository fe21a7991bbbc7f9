/*
 * Builds, fills, reads and inserts data sets, each a single row buffer laid out from a table's
 * columns. AllocDS makes the record and CalcDSOffsets places the columns; the store functions then
 * write values into the buffer, ReadColumnValue copies them out, and InsertRowLocal hands the row
 * to the database driver together with its long values and index keys. A long value is not in the
 * row: its slot holds a 4-byte marker or driver reference, and an owned block hangs on
 * ownedValues, so slot and block must change together. The last layout and a spare block are kept
 * per thread, while the journal hooks are shared by the whole process.
 */
#include "karstx/core/rows/KarstDataSets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "karstx/core/base/KarstDateTime.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "platform/com/Variant.h"

namespace karstx {

namespace ct = coltype;
namespace vt = orvo::com;

namespace {

// A function-local static is built on first use, so the hooks can be set from another file's
// static initialisation without depending on its order.
RowJournalHooks &journalHooks()
{
    static RowJournalHooks h;
    return h;
}

// The types whose characters lie in the row itself as fixed-width UTF-16. CT_VARCHAR and
// CT_LONGVARCHAR are left out because their slots hold a marker or reference.
bool isTextClass(std::uint32_t t)
{
    return t == ct::CT_CHAR || t == ct::CT_NUMERIC || t == ct::CT_DATE || t == ct::CT_TIME || t == ct::CT_TIMESTAMP ||
           t == ct::CT_BOOLEAN || t == ct::CT_DECIMAL;
}

// The alignment a column asks for: 2 for UTF-16 text, 1 for raw bytes, and otherwise its own
// width, so a 4-byte integer asks for 4.
std::uint32_t alignClass(const TableColumn *c)
{
    if (isTextClass(c->type))
        return 2;
    if (c->type == ct::CT_BINARY)
        return 1;
    return c->byteWidth;
}

char16_t upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Compares without case for a to z only; other letters must match exactly. The last test makes
// both names end together, so a name does not match a longer one that begins with it.
bool sameName(const char16_t *a, const char16_t *b)
{
    for (; *a && *b; ++a, ++b)
        if (upper(*a) != upper(*b))
            return false;
    return *a == *b;
}

// No range check: callers pass an index below columnCount. Values are moved to and from the slot
// with memcpy, so no typed pointer into the row is needed.
unsigned char *slot(DataSetHandle *ds, std::int32_t i) { return ds->rowBuffer + ds->columns[i].offset; }

// Writes exactly width characters, cutting or adding blanks, and no terminator: "AB" in a width of
// 4 becomes "AB" and two blanks.
void putWide(unsigned char *at, std::u16string_view text, std::size_t width)
{
    const std::size_t n = std::min(text.size(), width);
    std::memcpy(at, text.data(), 2 * n);
    const char16_t blank = u' ';
    for (std::size_t k = n; k < width; ++k)
        std::memcpy(at + 2 * k, &blank, 2);
}

// Nulling the entry keeps a later clear from freeing the block twice. The slot still holds the old
// marker, so each caller rewrites or zeroes it afterwards.
void releaseOwned(DataSetHandle *ds, std::int32_t i)
{
    if (ds->ownedValues && ds->ownedValues[i]) {
        std::free(ds->ownedValues[i]);
        ds->ownedValues[i] = nullptr;
    }
}

// Stores a heap block as the column's owned long value.
void setOwned(DataSetHandle *ds, std::int32_t i, void *block)
{
    releaseOwned(ds, i);
    ds->ownedValues[i] = block;
    // The marker is the column index plus one, which leaves 0 to mean no value: column 0 gets 1,
    // column 4 gets 5. OwnedLongValue compares against the same number.
    std::uint32_t marker = block ? static_cast<std::uint32_t>(i) + 1 : 0;
    std::memcpy(slot(ds, i), &marker, 4);
}

// Characters beyond ASCII become '?', at which strtod stops reading, so they end the number
// instead of turning into some other digit.
std::string narrowOf(const char16_t *text)
{
    std::string s;
    for (const char16_t *p = text; p && *p; ++p)
        s += static_cast<char>(*p < 128 ? *p : '?');
    return s;
}

// The text without its trailing blanks.
std::u16string_view trimmedRight(const char16_t *text)
{
    // The view borrows the caller's text, so it must not outlive it. A text of blanks gives an
    // empty view.
    std::size_t n = WideLength(text);
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return {text, n};
}

// Widest numeric column formatted straight from its text.
constexpr std::size_t kPlainWidth = 64;

} // namespace

// A plain decimal (a sign, digits, a point and no more places than the
// column has) of at most 15 digits with those places reads to a double
// within far less than half a last place of the text's own value, so fixed
// notation prints the text's digits: they are formatted as the numeric
// store would, right-aligned in width, without reading and printing the
// double. False for any other text, or one that does not fit.
bool FormatPlainNumeric(std::u16string_view s, std::uint32_t width, int decimals, char16_t *out)
{
    auto digit = [](char16_t ch) { return ch >= u'0' && ch <= u'9'; };
    // The width limit matches the kPlainWidth buffer that StoreColumnText passes in, since exactly
    // width characters are written.
    if (width > kPlainWidth || decimals < 0 || decimals > 15)
        return false;
    std::size_t k = 0;
    const bool negative = !s.empty() && s[0] == u'-';
    if (!s.empty() && (s[0] == u'-' || s[0] == u'+'))
        ++k;
    std::size_t from = k;
    while (k < s.size() && digit(s[k]))
        ++k;
    const std::size_t to = k;
    std::size_t places = 0, fraction = 0;
    if (k < s.size() && s[k] == u'.') {
        fraction = ++k;
        while (k < s.size() && digit(s[k]))
            ++k;
        places = k - fraction;
    }
    // The whole text must have been consumed, with at least one digit before the point. ".5" and
    // "1e3" are left to the other path, and so is a text with more places than the column, which
    // would need rounding.
    if (k != s.size() || to == from || places > static_cast<std::size_t>(decimals))
        return false;
    // Leading zeroes are dropped before the digits are counted, but one is kept so that "000"
    // still prints as 0.
    while (to - from > 1 && s[from] == u'0')
        ++from;
    const std::size_t whole = to - from;
    if (whole + static_cast<std::size_t>(decimals) > 15)
        return false;
    // For "-007.5" with width 8 and 2 decimals, whole is 1, so the length is 1 + 1 + 1 + 2 = 5.
    // Three blanks and "-7.50" are written, the missing place being filled with a zero.
    const std::size_t length = (negative ? 1 : 0) + whole + (decimals > 0 ? 1 + static_cast<std::size_t>(decimals) : 0);
    if (length > width)
        return false;
    std::size_t o = 0;
    while (o < width - length)
        out[o++] = u' ';
    if (negative)
        out[o++] = u'-';
    for (std::size_t d = from; d < to; ++d)
        out[o++] = s[d];
    if (decimals > 0) {
        out[o++] = u'.';
        for (std::size_t d = 0; d < static_cast<std::size_t>(decimals); ++d)
            out[o++] = d < places ? s[fraction + d] : u'0';
    }
    return true;
}

namespace {

// Moves past blanks, dollar signs and blanks again, so "  $ 12" is read from the 1. The text must
// not be null.
const char16_t *skipMoney(const char16_t *p)
{
    while (*p == u' ')
        ++p;
    while (*p == u'$')
        ++p;
    while (*p == u' ')
        ++p;
    return p;
}

} // namespace

// Replaces the whole set in one assignment without a lock, so it belongs before any thread starts
// inserting rows.
void SetRowJournalHooks(const RowJournalHooks &hooks) { journalHooks() = hooks; }
const RowJournalHooks &GetRowJournalHooks() { return journalHooks(); }

// Tests for a leading "@@". The text stores refuse such a value with DBERR_NOT_SUPPORTED instead
// of storing the characters.
bool IsAddressValueText(const char16_t *text)
{
    return text && text[0] == u'@' && text[1] == u'@';
}

// Reads the leading number with strtod and ignores whatever follows it. A null text, or one that
// starts with no number, gives 0.
double ReadDoubleText(const char16_t *text)
{
    // A short text is read from the stack; a long one is read whole.
    char narrow[128];
    std::size_t n = 0;
    for (const char16_t *p = text; p && *p && n + 1 < sizeof narrow; ++p)
        narrow[n++] = static_cast<char>(*p < 128 ? *p : '?');
    // The loop stops at 127 characters to leave room for the terminator. If the text goes on after
    // that it is converted again in full, so no digits or exponent are lost; a text of exactly 127
    // stays on the stack.
    if (text && text[n] && n + 1 == sizeof narrow)
        return std::strtod(narrowOf(text).c_str(), nullptr);
    narrow[n] = 0;
    return std::strtod(narrow, nullptr);
}

// Skips white space, takes one sign, then reads digits up to the first other character. Values too
// large stop at 4294967295, and a minus sign wraps modulo 2^32, so "-1" gives 4294967295. Null
// gives 0.
std::uint32_t ReadUnsignedText(const char16_t *text)
{
    const char16_t *p = text;
    while (p && (*p == u' ' || *p == u'\t' || *p == u'\r' || *p == u'\n'))
        ++p;
    if (!p)
        return 0;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    std::uint64_t v = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        v = v * 10 + static_cast<std::uint64_t>(*p - u'0');
        // Holding the sum at 2^32 marks it as too large and keeps a long run of digits from
        // overflowing the 64-bit sum.
        if (v > 0xFFFFFFFFull)
            v = 0x100000000ull;
    }
    std::uint32_t r = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
    return negative ? static_cast<std::uint32_t>(0u - r) : r;
}

// 1, T and Y in either case give Y. Everything else gives N, including the terminator of an empty
// text.
char16_t NormalizeBooleanChar(char16_t c)
{
    c = upper(c);
    if (c == u'1' || c == u'T' || c == u'Y')
        return u'Y';
    return u'N';
}

// Checks the form of a number after blanks and dollar signs. An empty text passes. ".5" is refused
// because a digit or sign must come first, "-.5" gives DBERR_NO_DIGITS, and "12.5x" fails because
// only a blank or the end may follow the decimals.
std::int32_t CheckNumericText(const char16_t *text)
{
    const char16_t *p = skipMoney(text ? text : u"");
    if (!*p)
        return DBSUCCESS;
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (!digit(*p) && *p != u'+' && *p != u'-')
        return DBERR_INVALID_NUMDIGIT;
    if (*p == u'+' || *p == u'-') {
        ++p;
        if (!digit(*p))
            return DBERR_NO_DIGITS;
    }
    while (digit(*p))
        ++p;
    if (*p == u'.') {
        ++p;
        while (digit(*p))
            ++p;
        if (*p && *p != u' ')
            return DBERR_INVALID_NUMDIGIT;
    }
    return DBSUCCESS;
}

namespace {

// The offsets and widths of the layout worked out last, with what they
// depend on: a select per lookup lays out the same columns every time.
struct KeptLayout {
    // A wider data set is laid out afresh each time, which keeps this per-thread record at a fixed
    // size.
    static constexpr std::int32_t kColumns = 32;
    // The column properties the layout calculation reads. If CalcDSOffsets comes to depend on
    // another one, it has to be added here, or a stale layout would be taken for a match.
    struct Input {
        std::uint32_t type, byteWidth, bufferWidth;
        bool operator==(const Input &) const = default;
    };
    struct Offsets {
        std::int32_t offset, a, c, b, d;
    };
    // No data set has -1 columns, so this value means that nothing is kept.
    std::int32_t count = -1;
    std::uint32_t alignment = 0;
    Input inputs[kColumns];
    Offsets offsets[kColumns];
    std::uint32_t rowBufferWidth = 0;
    std::int32_t widthA = 0, widthB = 0, widthC = 0, widthD = 0, widthAUnrounded = 0, totalByteWidth = 0;

    // Compares the properties by value and not by column pointer, so the layout can serve another
    // table of the same shape, and a changed or reused column record does not match by accident.
    bool fits(const DataSetHandle *ds, std::uint32_t al) const
    {
        if (count != ds->columnCount || alignment != al)
            return false;
        for (std::int32_t i = 0; i < count; ++i) {
            const TableColumn *c = ds->columns[i].column;
            if (!(inputs[i] == Input{c->type, c->byteWidth, c->bufferWidth}))
                return false;
        }
        return true;
    }
};
thread_local KeptLayout keptLayout;

} // namespace

// Places every column in five layouts at once. offset is its place in the row buffer. A and C
// align by stepA, B and D by the column's class; A and B advance by bufferWidth, C and D by
// byteWidth. The columns' TableColumn pointers must be set before the call.
void CalcDSOffsets(DataSetHandle *ds)
{
    DatabaseHandle *db = ds->database;
    std::uint32_t al = db && db->alignment ? db->alignment : 1;
    KeptLayout &kept = keptLayout;
    // A match copies all results without calculating. A result added to the calculation below must
    // also be kept at the end and copied here, or it would be missing whenever the layout is
    // reused.
    if (kept.fits(ds, al)) {
        for (std::int32_t i = 0; i < kept.count; ++i) {
            DSColumn &dc = ds->columns[i];
            const KeptLayout::Offsets &o = kept.offsets[i];
            dc.offset = o.offset;
            dc.offsetA = o.a;
            dc.offsetC = o.c;
            dc.offsetB = o.b;
            dc.offsetD = o.d;
        }
        ds->rowBufferWidth = kept.rowBufferWidth;
        ds->widthAUnrounded = kept.widthAUnrounded;
        ds->widthA = kept.widthA;
        ds->widthB = kept.widthB;
        ds->widthC = kept.widthC;
        ds->widthD = kept.widthD;
        ds->totalByteWidth = kept.totalByteWidth;
        return;
    }
    std::uint32_t row = 0, a = 0, c = 0, b = 0, d = 0, total = 0, maxClass = 1;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        TableColumn *col = ds->columns[i].column;
        std::uint32_t cls = alignClass(col);
        // Text and binary columns are packed without alignment in layouts A and C, while other
        // types ask for their own width there.
        std::uint32_t stepA = (isTextClass(col->type) || col->type == ct::CT_BINARY) ? 1 : col->byteWidth;
        maxClass = std::max(maxClass, cls);
        if (i > 0) {
            row = AlignUp(row, cls, 8);
            a = AlignUp(a, stepA, al);
            c = AlignUp(c, stepA, al);
            b = AlignUp(b, cls, al);
            d = AlignUp(d, cls, al);
        }
        DSColumn &dc = ds->columns[i];
        dc.offset = static_cast<std::int32_t>(row);
        dc.offsetA = static_cast<std::int32_t>(a);
        dc.offsetC = static_cast<std::int32_t>(c);
        dc.offsetB = static_cast<std::int32_t>(b);
        dc.offsetD = static_cast<std::int32_t>(d);
        row += col->byteWidth;
        // In layout A a CT_BOOLEAN advances by a single byte, whatever its bufferWidth says.
        a += col->type == ct::CT_BOOLEAN ? 1 : col->bufferWidth;
        c += col->byteWidth;
        b += col->bufferWidth;
        d += col->byteWidth;
        total += col->byteWidth;
    }
    // The end of the record is rounded to the database alignment, lowered when the largest class
    // is 2 or 4. With an alignment of 8, a row of text columns is rounded to 2, and one with an
    // 8-byte column to 8.
    std::uint32_t fin = al;
    if (maxClass == 2)
        fin = std::min(fin, 2u);
    else if (maxClass == 4)
        fin = std::min(fin, 4u);
    // Rounds up to a multiple of s: 13 with 8 gives (13 + 7) / 8 * 8 = 16. A step of 0 or 1 leaves
    // the value as it is.
    auto round = [](std::uint32_t v, std::uint32_t s) { return s > 1 ? (v + s - 1) / s * s : v; };
    ds->rowBufferWidth = round(row, 8);
    ds->widthAUnrounded = static_cast<std::int32_t>(a);
    ds->widthA = static_cast<std::int32_t>(round(a, fin));
    ds->widthB = static_cast<std::int32_t>(round(b, fin));
    ds->widthC = static_cast<std::int32_t>(round(c, fin));
    ds->widthD = static_cast<std::int32_t>(round(d, fin));
    ds->totalByteWidth = static_cast<std::int32_t>(total);
    // Too many columns for the kept arrays: the record is marked empty and the results stay in ds
    // alone.
    if (ds->columnCount > KeptLayout::kColumns) {
        kept.count = -1;
        return;
    }
    kept.count = ds->columnCount;
    kept.alignment = al;
    for (std::int32_t i = 0; i < kept.count; ++i) {
        const TableColumn *col = ds->columns[i].column;
        const DSColumn &dc = ds->columns[i];
        kept.inputs[i] = {col->type, col->byteWidth, col->bufferWidth};
        kept.offsets[i] = {dc.offset, dc.offsetA, dc.offsetC, dc.offsetB, dc.offsetD};
    }
    kept.rowBufferWidth = ds->rowBufferWidth;
    kept.widthAUnrounded = ds->widthAUnrounded;
    kept.widthA = ds->widthA;
    kept.widthB = ds->widthB;
    kept.widthC = ds->widthC;
    kept.widthD = ds->widthD;
    kept.totalByteWidth = ds->totalByteWidth;
}

namespace {

// The block of the thread's last data set given back, kept for its next
// one: a select per lookup makes and frees one of the same size.
thread_local SpareBlock spareDataSetBlock;

// A zeroed block of bytes for a data set.
void *newDataSetBlock(std::size_t bytes) { return spareDataSetBlock.take(bytes); }

void releaseDataSetBlock(void *block) { spareDataSetBlock.giveBack(block); }

} // namespace

// Resolves the column list, then builds the record around it. The data set points into the table's
// own column array, so the table must outlive its use. *out is null on each failure past the first
// check. An allocated data set starts with a zeroed row and no owned values, and is given back
// with FreeDataSet.
std::int32_t AllocDS(TableHandle *table, const char16_t *list, void *, bool ownsLongValues, DataSetHandle **out)
{
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    *out = nullptr;
    if (!table)
        return DBERR_NULL_HTABLE;
    // Every column ("*", or no list) is taken from the table as it stands,
    // without a list of its own: a select of all columns is the common one.
    std::vector<TableColumn *> cols;
    const char16_t *p = list;
    while (p && *p == u' ')
        ++p;
    // A list that is null, empty, blank or starts with '*' means every column.
    const bool all = !p || *p == u'*' || *p == 0;
    if (!all) {
        while (*p) {
            while (*p == u' ')
                ++p;
            std::u16string name;
            while (*p && *p != u',')
                name += *p++;
            while (!name.empty() && name.back() == u' ')
                name.pop_back();
            // "A,,B" fails with DBERR_INVALID_CHARACTER for its empty middle name, while a name
            // over 31 characters is reported as an unknown column. A comma at the very end is
            // accepted, since the loop stops there.
            if (name.empty() || name.size() > 31)
                return name.empty() ? DBERR_INVALID_CHARACTER : DBERR_INVALID_COLUMN;
            TableColumn *c = FindTableColumn(table, name.c_str());
            if (!c)
                return DBERR_INVALID_COLUMN;
            cols.push_back(c);
            if (*p == u',')
                ++p;
        }
    }
    // The record, its arrays and its row buffer in one block. The row buffer
    // has room for the table's own record as well, which the driver reads
    // whole; the layout pads a column by at most 7 bytes and the row to 8.
    const std::size_t count = all ? table->columnCount : cols.size();
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    // Rounds each part up to the strictest basic alignment, so that the part after it in the block
    // starts aligned. With an alignment of 16, 40 bytes become 48.
    auto up = [](std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; };
    // An upper bound on the row, worked out before the real layout exists: 8 for the final
    // rounding, then the width and 7 bytes of padding for each column.
    std::size_t widest = 8;
    for (std::size_t i = 0; i < count; ++i)
        widest += (all ? table->columns[i] : *cols[i]).byteWidth + 7;
    const std::size_t head = up(sizeof(DataSetHandle));
    const std::size_t columnsBytes = up((count + 1) * sizeof(DSColumn));
    const std::size_t ownedBytes = up((count + 1) * sizeof(void *));
    // The parts lie in this order: record, columns, owned pointers, row buffer. The addresses set
    // below must follow the same order and sizes.
    const std::size_t bytes = head + columnsBytes + ownedBytes + std::max<std::size_t>(widest, table->rowBufferWidth);
    auto *block = static_cast<unsigned char *>(newDataSetBlock(bytes));
    if (!block)
        return DBERR_MEMORY_ALLOC;
    auto *ds = reinterpret_cast<DataSetHandle *>(block);
    ds->signature = kDataSetSignature;
    ds->database = table->database;
    ds->table = table;
    // FreeDataSetPart uses this size to tell parts inside the block from separately allocated
    // ones.
    ds->blockBytes = bytes;
    ds->columns = reinterpret_cast<DSColumn *>(block + head);
    ds->ownedValues = reinterpret_cast<void **>(block + head + columnsBytes);
    ds->rowBuffer = block + head + columnsBytes + ownedBytes;
    ds->columnCount = static_cast<std::int32_t>(count);
    for (std::size_t i = 0; i < count; ++i)
        ds->columns[i].column = all ? &table->columns[i] : cols[i];
    // The columns must be filled in first, since the offsets are worked out from their types and
    // widths.
    CalcDSOffsets(ds);
    if (ownsLongValues)
        ds->flags |= DSF_OWNS_LONG_VALUES;
    *out = ds;
    return DBSUCCESS;
}

// Empties the row for new values and leaves columns, offsets and flags as they are. Owned blocks
// are freed before the zeroing wipes the markers that refer to them.
void ClearDataSet(DataSetHandle *ds)
{
    if (!ds)
        return;
    for (std::int32_t i = 0; ds->ownedValues && i < ds->columnCount; ++i)
        releaseOwned(ds, i);
    // AllocDS made the buffer large enough for the data set's row and for the table's record, so
    // the larger of the two widths is zeroed. Without a table only the data set's own width is
    // used.
    if (ds->rowBuffer)
        std::memset(ds->rowBuffer, 0, std::max<std::size_t>(ds->rowBufferWidth, ds->table ? ds->table->rowBufferWidth : 0));
}

// Accepts null. The owned values go first, while columnCount and the arrays can still be read;
// then the parts that lie outside the block, then joinStarts, which has its own allocation.
void FreeDataSet(DataSetHandle *ds)
{
    if (!ds)
        return;
    if (ds->rowBuffer)
        ClearDataSet(ds);
    FreeDataSetPart(ds, ds->columns);
    FreeDataSetPart(ds, ds->ownedValues);
    FreeDataSetPart(ds, ds->rowBuffer);
    std::free(ds->joinStarts);
    // This has to follow the FreeDataSetPart calls, which read blockBytes. It also wipes the
    // signature, so the spare block no longer looks like a data set.
    std::memset(ds, 0, sizeof(*ds));
    releaseDataSetBlock(ds);
}

// Frees an array only if it does not lie within the data set's own block, because free on an
// address inside the block would be invalid. This lets a part be replaced by a separate
// allocation. A null part is outside the range and reaches free, which ignores it.
void FreeDataSetPart(const DataSetHandle *ds, void *part)
{
    const auto *start = reinterpret_cast<const unsigned char *>(ds);
    const auto *p = static_cast<const unsigned char *>(part);
    if (!(p >= start && p < start + ds->blockBytes))
        std::free(part);
}

namespace {

// A column answers to its own name and to its alias; an empty alias matches nothing.
bool dsColumnNamed(const DSColumn &c, const char16_t *bare)
{
    return (c.column && sameName(c.column->name, bare)) || (c.alias[0] && sameName(c.alias, bare));
}

// "#n" after leading blanks: n, or 0 when the text is a name.
std::int32_t columnNumberText(const char16_t *name)
{
    // "#3" gives 3 and a plain name 0. "#" and "#0" give -1, which is not 0 and so still counts as
    // a number, but one that the range check in FindDSColumn refuses.
    if (name[0] != u'#')
        return 0;
    std::int32_t n = 0;
    // Stopping once n reaches 100000 keeps it at or below 999999, so a long run of digits cannot
    // overflow.
    for (const char16_t *p = name + 1; *p >= u'0' && *p <= u'9' && n < 100000; ++p)
        n = n * 10 + (*p - u'0');
    return n > 0 ? n : -1;
}

// The name without its brackets: a plain name is used where it is, as no
// column name is long enough to differ by the copy's cut.
const char16_t *bareOf(const char16_t *name, char16_t (&bare)[256])
{
    // The result points either at the caller's name or into bare, so the buffer must live as long
    // as the result is used.
    if (name[0] != u'[')
        return name;
    BareName(name, bare, 256);
    return bare;
}

} // namespace

// Numbers count from 1 while the position handed back counts from 0: number 3 gives position 2.
// With a table given, the column must belong to it. On failure the position is -1.
DSColumn *FindDSColumn(const DataSetHandle *ds, const TableHandle *table, std::int32_t number,
                       std::int32_t *position)
{
    if (position)
        *position = -1;
    if (!ds || !ds->columns || number < 1 || number > ds->columnCount)
        return nullptr;
    DSColumn *c = &ds->columns[number - 1];
    if (table && (!c->column || c->column->table != table))
        return nullptr;
    if (position)
        *position = number - 1;
    return c;
}

// Finds the first column with the name, optionally among one table's columns only. Leading blanks
// are skipped, and a "#n" text is handed to the overload for numbers.
DSColumn *FindDSColumn(const DataSetHandle *ds, const TableHandle *table, const char16_t *name,
                       std::int32_t *position)
{
    if (position)
        *position = -1;
    if (!ds || !ds->columns || !name)
        return nullptr;
    while (*name == u' ')
        ++name;
    if (std::int32_t n = columnNumberText(name))
        return FindDSColumn(ds, table, n, position);
    char16_t buffer[256];
    const char16_t *bare = bareOf(name, buffer);
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        DSColumn &c = ds->columns[i];
        if (table && (!c.column || c.column->table != table))
            continue;
        if (dsColumnNamed(c, bare)) {
            if (position)
                *position = i;
            return &c;
        }
    }
    return nullptr;
}

// Gives how many columns share the name when there are at least two, and 0 for none or one, so a
// nonzero result means the name is ambiguous. A "#n" text points at one position and is never
// ambiguous.
std::int32_t CountDuplicateDSColumns(const DataSetHandle *ds, const char16_t *name)
{
    if (!ds || !ds->columns || !name)
        return 0;
    while (*name == u' ')
        ++name;
    if (columnNumberText(name))
        return 0;
    char16_t buffer[256];
    const char16_t *bare = bareOf(name, buffer);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < ds->columnCount; ++i)
        count += dsColumnNamed(ds->columns[i], bare) ? 1 : 0;
    return count >= 2 ? count : 0;
}

// Gives the index of the first match or -1. With matches given, the whole list is searched and the
// count handed back, so the caller can refuse an ambiguous name; a "#n" text counts as one match.
std::int32_t FindDSColumn(const DataSetHandle *ds, const char16_t *name, std::int32_t *matches)
{
    if (matches)
        *matches = 0;
    if (!ds || !ds->columns || !name)
        return -1;
    while (*name == u' ')
        ++name;
    if (columnNumberText(name)) {
        std::int32_t position = -1;
        if (!FindDSColumn(ds, nullptr, name, &position))
            return -1;
        if (matches)
            *matches = 1;
        return position;
    }
    // The first column of the name, and how many have it, in one pass;
    // without a count wanted the first one ends the search.
    char16_t buffer[256];
    const char16_t *bare = bareOf(name, buffer);
    std::int32_t position = -1, count = 0;
    for (std::int32_t i = 0; i < ds->columnCount; ++i)
        if (dsColumnNamed(ds->columns[i], bare)) {
            if (position < 0)
                position = i;
            ++count;
            if (!matches)
                break;
        }
    if (position >= 0 && matches)
        *matches = count;
    return position;
}

// Gives the column's heap block only while the slot holds that column's marker, index plus one. A
// slot that holds a driver reference instead gives null, and ReadColumnValue then loads the value
// from storage.
const void *OwnedLongValue(const DataSetHandle *ds, std::int32_t i)
{
    if (!ds || i < 0 || i >= ds->columnCount || !ds->ownedValues)
        return nullptr;
    std::uint32_t marker = 0;
    std::memcpy(&marker, ds->rowBuffer + ds->columns[i].offset, 4);
    return marker == static_cast<std::uint32_t>(i) + 1 ? ds->ownedValues[i] : nullptr;
}

// The 8-byte columns take the bits as they are, so a CT_QWORD can receive a large unsigned value
// passed as a negative one. Other types go through a double and get the range checks of
// StoreColumnDouble.
std::int32_t StoreColumnInt64(DataSetHandle *ds, std::int32_t i, std::int64_t value)
{
    TableColumn *c = ds->columns[i].column;
    if (c->type == ct::CT_LONGINT || c->type == ct::CT_QWORD) {
        std::memcpy(slot(ds, i), &value, 8);
        return DBSUCCESS;
    }
    return StoreColumnDouble(ds, i, static_cast<double>(value));
}

std::int32_t StoreColumnDouble(DataSetHandle *ds, std::int32_t i, double value)
{
    TableColumn *c = ds->columns[i].column;
    unsigned char *at = slot(ds, i);
    // Integer columns take the value cut toward zero: 2.9 stores 2 and -2.9 stores -2.
    double t = std::trunc(value);
    std::int64_t n = 0;
    // Converting a double beyond the integer's range is undefined, so values near the limits are
    // clamped first. NaN and infinity leave n at 0 and are reported through nonFinite.
    if (std::isfinite(t))
        n = t >= 9.2e18 ? INT64_MAX : t <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(t);
    // A number the column cannot hold is still written, as the column's cut
    // of it (the low bits, or the last characters of a numeric text), and
    // reported: the caller decides whether the row goes on.
    const bool nonFinite = !std::isfinite(value);
    unsigned char bytes[8] = {};
    std::size_t size = 0;
    bool bad = false;
    // Collects the bytes for the copy after the switch. The numeric text case writes to the slot
    // itself and leaves size at 0, so that copy then moves nothing.
    auto put = [&](auto v) {
        std::memcpy(bytes, &v, sizeof v);
        size = sizeof v;
    };
    switch (c->type) {
    // For example, 200 in a CT_TINYINT stores its low eight bits, which read back as -56, and the
    // call returns DBERR_NUMERIC_OUT_OF_RANGE.
    case ct::CT_TINYINT: put(static_cast<std::int8_t>(n)); bad = nonFinite || n < -128 || n > 127; break;
    case ct::CT_SMALLINT: put(static_cast<std::int16_t>(n)); bad = nonFinite || n < -32768 || n > 32767; break;
    case ct::CT_INTEGER: put(static_cast<std::int32_t>(static_cast<std::uint32_t>(n)));
        bad = nonFinite || value < -2147483648.0 || value > 2147483647.0; break;
    case ct::CT_COUNTER: case ct::CT_DWORD: put(static_cast<std::uint32_t>(n)); bad = nonFinite || n < 0 || n > 4294967295LL; break;
    case ct::CT_BYTE: put(static_cast<std::uint8_t>(n)); bad = nonFinite || n < 0 || n > 255; break;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: put(static_cast<std::uint16_t>(n)); bad = nonFinite || n < 0 || n > 65535; break;
    case ct::CT_FLOAT: put(value); break;
    case ct::CT_REAL: put(static_cast<float>(value)); break;
    // The upper bound is 2^63 itself and excluded, because the largest 64-bit integer has no exact
    // double.
    case ct::CT_LONGINT: put(n); bad = nonFinite || t < -9223372036854775808.0 || t >= 9223372036854775808.0; break;
    // Converted from t and not from n, since n is clamped to the signed range and would lose the
    // upper half of the unsigned one. Negative values and NaN store 0.
    case ct::CT_QWORD: put(value >= 18446744073709551615.0 ? UINT64_MAX : value > 0 ? static_cast<std::uint64_t>(t) : 0);
        bad = nonFinite || t < 0 || t >= 18446744073709551616.0; break;
    case ct::CT_NUMERIC: case ct::CT_DECIMAL: {
        char16_t out[600];
        out[0] = 0;
        // Capped at 500 so that the formatted text fits into out; putWide then fills the slot to
        // the column's real width.
        int w = static_cast<int>(std::min<std::uint32_t>(c->width, 500));
        bad = (c->type == ct::CT_NUMERIC ? FormatDoubleF(out, value, w, static_cast<int>(c->decimals), true)
                                     : FormatDoubleG(out, value, w, true)) != 0;
        putWide(at, std::u16string_view(out), c->width);
        break;
    }
    case ct::CT_BOOLEAN: put(NormalizeBooleanChar(static_cast<char16_t>(n & 0xFFFF))); break;
    default: break;
    }
    std::memcpy(at, bytes, size);
    return bad ? DBERR_NUMERIC_OUT_OF_RANGE : DBSUCCESS;
}

// What value points at depends on the column: UTF-16 text for text, numeric, date and long text
// types, a 4-byte length and its bytes for CT_LONGVARBINARY, and byteWidth raw bytes for the rest.
// With STORE_LONG_BY_REFERENCE, long columns take a 4-byte reference instead.
std::int32_t StoreColumnText(DataSetHandle *ds, std::int32_t i, const void *value, std::int32_t options)
{
    if (!ds || i < 0 || i >= ds->columnCount)
        return DBERR_INVALID_COLUMN;
    if (!value)
        return DBERR_NULL_PTR_PARAM;
    TableColumn *c = ds->columns[i].column;
    unsigned char *at = slot(ds, i);
    const auto *text = static_cast<const char16_t *>(value);
    switch (c->type) {
    case ct::CT_CHAR: {
        const std::u16string_view s = trimmedRight(text);
        // Trailing blanks do not count toward the width, so "AB" followed by blanks fits a column
        // of 2. A longer text is refused and the slot keeps its old value.
        if (s.size() > c->width)
            return DBERR_VALUE_DOES_NOT_FIT;
        putWide(at, s, c->width);
        return DBSUCCESS;
    }
    case ct::CT_NUMERIC: case ct::CT_DECIMAL: {
        // The blanks after the value change neither the check nor the
        // reading, so both see the text as given.
        const char16_t *given = skipMoney(text);
        const std::u16string_view s = trimmedRight(given);
        if (s.size() > c->width)
            return DBERR_VALUE_DOES_NOT_FIT;
        if (std::int32_t rc = CheckNumericText(given))
            return rc;
        // CT_DECIMAL keeps the digits as they were given, left-aligned, where CT_NUMERIC is
        // reformatted to its fixed number of places.
        if (c->type == ct::CT_DECIMAL) {
            putWide(at, s, c->width);
            return DBSUCCESS;
        }
        char16_t out[kPlainWidth];
        // The quick route covers plain decimals that need no rounding. "12.345" in a column with 2
        // places is turned down and goes through the double below.
        if (FormatPlainNumeric(s, c->width, static_cast<int>(c->decimals), out)) {
            putWide(at, std::u16string_view(out, c->width), c->width);
            return DBSUCCESS;
        }
        return StoreColumnDouble(ds, i, ReadDoubleText(given));
    }
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: {
        std::int32_t kind = c->type == ct::CT_DATE ? 1 : c->type == ct::CT_TIME ? 2 : 3;
        char16_t digits[32] = {};
        bool unchanged = false;
        std::int32_t rc = ResolveDateTimeText(text, kind, digits, &unchanged);
        // A text that starts with '{' or a digit was meant as a date or time, so the resolver's
        // own code is returned; any other text gets DBERR_INVALID_DEFAULT_DATETIME.
        if (rc)
            return (text[0] == u'{' || (text[0] >= u'0' && text[0] <= u'9')) ? rc : DBERR_INVALID_DEFAULT_DATETIME;
        // When the resolver reports unchanged, digits is not used and the slot keeps its present
        // value.
        if (!unchanged)
            putWide(at, std::u16string_view(digits), c->width);
        return DBSUCCESS;
    }
    case ct::CT_BOOLEAN: {
        char16_t ch = NormalizeBooleanChar(text[0]);
        std::memcpy(at, &ch, 2);
        return DBSUCCESS;
    }
    case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
        if (options & STORE_LONG_BY_REFERENCE) {
            // The owned block goes before the reference is written, so the column does not hold a
            // heap value and a stored one at once.
            releaseOwned(ds, i);
            std::memcpy(at, value, 4);
            return DBSUCCESS;
        }
        std::size_t n = WideLength(text);
        // Only CT_VARCHAR has a limit on its length; a CT_LONGVARCHAR takes any text that memory
        // allows.
        if (c->type == ct::CT_VARCHAR && n > c->width)
            return DBERR_VALUE_DOES_NOT_FIT;
        // The copy is made before the old value is released, so when memory runs out the column
        // still has its former value. The size counts the terminator, at two bytes a character.
        auto *copy = static_cast<char16_t *>(std::malloc((n + 1) * 2));
        if (!copy)
            return DBERR_MEMORY_ALLOC;
        std::memcpy(copy, text, (n + 1) * 2);
        setOwned(ds, i, copy);
        return DBSUCCESS;
    }
    case ct::CT_LONGVARBINARY: {
        if (options & STORE_LONG_BY_REFERENCE) {
            releaseOwned(ds, i);
            std::memcpy(at, value, 4);
            return DBSUCCESS;
        }
        std::uint32_t n = 0;
        std::memcpy(&n, value, 4);
        // The length is widened before 4 is added, so where size_t has 64 bits a length near the
        // 32-bit limit does not wrap to a small block.
        void *copy = std::malloc(std::size_t(n) + 4);
        if (!copy)
            return DBERR_MEMORY_ALLOC;
        std::memcpy(copy, value, std::size_t(n) + 4);
        setOwned(ds, i, copy);
        return DBSUCCESS;
    }
    default:
        // The bytes are taken without conversion, so value must point at no fewer than byteWidth
        // of them. CT_BINARY ends up here.
        std::memcpy(at, value, c->byteWidth);
        return DBSUCCESS;
    }
}

// Gives a half-open range of characters, not bytes. Trimming works on the padded side: the front
// of a right-aligned CT_NUMERIC, the end of CT_CHAR and CT_DECIMAL. "  12.50" in a width of 7
// gives 2 to 7. Other types keep the full width.
void TextValueRange(const TableColumn *c, const unsigned char *at, bool trim, std::size_t &first, std::size_t &end)
{
    auto charAt = [at](std::size_t k) {
        char16_t ch;
        std::memcpy(&ch, at + 2 * k, 2);
        return ch;
    };
    first = 0;
    end = c->width;
    if (!trim)
        return;
    if (c->type == ct::CT_NUMERIC)
        while (first < end && charAt(first) == u' ')
            ++first;
    else if (c->type == ct::CT_CHAR || c->type == ct::CT_DECIMAL)
        while (end > 0 && charAt(end - 1) == u' ')
            --end;
}

bool WholeNumberVariant(std::uint32_t type, const void *stored, std::uint16_t *kind, std::int64_t *value)
{
    // Loading through the column's own type settles the sign: the byte FF is -1 for CT_TINYINT and
    // 255 for CT_BYTE. A CT_QWORD above the signed range comes out negative, and VT_UI8 tells the
    // reader to take it as unsigned.
    auto load = [stored](auto v) {
        std::memcpy(&v, stored, sizeof v);
        return static_cast<std::int64_t>(v);
    };
    switch (type) {
    case ct::CT_TINYINT: *kind = vt::VT_I1; *value = load(std::int8_t{}); return true;
    case ct::CT_BYTE: *kind = vt::VT_UI1; *value = load(std::uint8_t{}); return true;
    case ct::CT_SMALLINT: *kind = vt::VT_I2; *value = load(std::int16_t{}); return true;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: *kind = vt::VT_UI2; *value = load(std::uint16_t{}); return true;
    case ct::CT_INTEGER: *kind = vt::VT_I4; *value = load(std::int32_t{}); return true;
    case ct::CT_COUNTER: case ct::CT_DWORD: *kind = vt::VT_UI4; *value = load(std::uint32_t{}); return true;
    case ct::CT_LONGINT: *kind = vt::VT_I8; *value = load(std::int64_t{}); return true;
    case ct::CT_QWORD: *kind = vt::VT_UI8; *value = load(std::int64_t{}); return true;
    default: return false;
    }
}

// Copies a column's value out by its class: text with a terminator, a long value as a pointer to a
// fresh heap block, everything else as raw bytes. The caller frees the pointer, and null means an
// empty value. A negative byte count is taken as no room.
std::int32_t ReadColumnValue(DataSetHandle *ds, std::int32_t i, void *buffer, std::int32_t bytes, std::int32_t options)
{
    if (!ds || i < 0 || i >= ds->columnCount)
        return DBERR_INVALID_COLUMN;
    if (!buffer)
        return DBERR_NULL_PTR_PARAM;
    TableColumn *c = ds->columns[i].column;
    const unsigned char *at = slot(ds, i);
    auto room = static_cast<std::size_t>(bytes < 0 ? 0 : bytes);
    // CT_BOOLEAN is left out although it is text in the row: it falls to the raw copy at the end
    // and gets no terminator.
    if (isTextClass(c->type) && c->type != ct::CT_BOOLEAN) {
        // The stored characters are copied straight across.
        std::size_t first = 0, end = 0;
        TextValueRange(c, at, (options & READ_TRIM) != 0, first, end);
        if (room < 2)
            return DBERR_INSUFFICIENT_SPACE;
        std::size_t n = end - first;
        std::int32_t rc = DBSUCCESS;
        // A short buffer still receives as much as fits: 10 bytes hold 4 characters and the
        // terminator. The code returned is DBERR_INSUFFICIENT_SPACE, so the caller knows the text
        // was cut.
        if ((n + 1) * 2 > room) {
            n = room / 2 - 1;
            rc = DBERR_INSUFFICIENT_SPACE;
        }
        auto *out = static_cast<unsigned char *>(buffer);
        std::memcpy(out, at + 2 * first, 2 * n);
        std::memset(out + 2 * n, 0, 2);
        return rc;
    }
    if (ct::isLong(c->type)) {
        // Hands out the slot's 4 bytes untouched, without loading or copying the value behind
        // them.
        if (options & READ_RAW_REFERENCE) {
            if (room < 4)
                return DBERR_INSUFFICIENT_SPACE;
            std::memcpy(buffer, at, 4);
            return DBSUCCESS;
        }
        if (room < sizeof(void *))
            return DBERR_INSUFFICIENT_SPACE;
        void *copy = nullptr;
        // An owned block comes before the slot's number, which in that case is the marker and no
        // reference for the driver. Only a nonzero slot without an owned block is looked up in
        // storage.
        const void *owned = OwnedLongValue(ds, i);
        std::uint32_t ref = 0;
        std::memcpy(&ref, at, 4);
        if (c->type != ct::CT_LONGVARBINARY) {
            if (owned) {
                std::size_t n = WideLength(static_cast<const char16_t *>(owned));
                if (n) {
                    copy = std::malloc((n + 1) * 2);
                    if (!copy)
                        return DBERR_MEMORY_ALLOC;
                    std::memcpy(copy, owned, (n + 1) * 2);
                }
            } else if (ref) {
                char16_t *t = nullptr;
                TableHandle *st = FindStorageTable(ds->table);
                if (std::int32_t rc = LoadVardataText(ds->database, &st->vardata, ref, &t))
                    return rc;
                // An empty text from storage is turned into null, so the caller sees the same
                // result as for an empty owned text.
                if (t && !t[0]) {
                    std::free(t);
                    t = nullptr;
                }
                copy = t;
            }
        } else {
            if (owned) {
                std::uint32_t n = 0;
                std::memcpy(&n, owned, 4);
                if (n) {
                    copy = std::malloc(std::size_t(n) + 4);
                    if (!copy)
                        return DBERR_MEMORY_ALLOC;
                    std::memcpy(copy, owned, std::size_t(n) + 4);
                }
            } else if (ref) {
                std::uint32_t n = 0;
                TableHandle *st = FindStorageTable(ds->table);
                if (std::int32_t rc = LoadBinVardataItem(ds->database, &st->vardata, ref, &copy, &n))
                    return rc;
            }
        }
        // Copied as bytes because the caller's buffer need not be aligned for a pointer.
        std::memcpy(buffer, &copy, sizeof(void *));
        return DBSUCCESS;
    }
    if (room < c->byteWidth)
        return DBERR_INSUFFICIENT_SPACE;
    std::memcpy(buffer, at, c->byteWidth);
    return DBSUCCESS;
}

// Writes the default text of each table column that the data set contains, matching by column
// pointer. Bit 1 of flags clears the row first; without it, columns that have no default keep
// their values.
std::int32_t ApplyColumnDefaults(DataSetHandle *ds, TableHandle *table, std::int32_t flags)
{
    if (flags & 1)
        ClearDataSet(ds);
    for (std::uint32_t k = 0; k < table->columnCount; ++k) {
        TableColumn *c = &table->columns[k];
        if (!c->defaultValue)
            continue;
        std::int32_t i = -1;
        for (std::int32_t j = 0; j < ds->columnCount; ++j)
            if (ds->columns[j].column == c)
                i = j;
        if (i < 0)
            continue;
        if (ct::isLong(c->type))
            setOwned(ds, i, nullptr);
        std::int32_t rc = StoreColumnString(ds, i, c->defaultValue);
        // The same misfit gets its own code here, because the width problem lies in the column's
        // definition and not in a value the caller gave.
        if (rc == DBERR_VALUE_DOES_NOT_FIT)
            rc = DBERR_DEFAULT_TOO_WIDE;
        if (rc) {
            // A default that fails empties the whole row, including values stored before the call,
            // so no half-filled row is left.
            ClearDataSet(ds);
            return rc;
        }
    }
    return DBSUCCESS;
}

// The semaphore is held while the table's columns and default texts are read, and given back on
// success and failure alike.
std::int32_t SetDSDefaults(std::int32_t hds, std::int32_t flags)
{
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = checkHandleAs(hds, HT_HDS, ds))
        return rc;
    if (std::int32_t rc = LockTableSemaphore(ds->table))
        return rc;
    std::int32_t rc = ApplyColumnDefaults(ds, ds->table, flags);
    UnlockTableSemaphore(ds->table);
    return rc;
}

// The open mode is tested before the permissions, so a database opened as read-only or for viewing
// gives DBERR_INSUFFICIENT_ACCESS whatever rights the user has.
std::int32_t CheckRowAccess(const DatabaseHandle *db, std::uint32_t securityFlag)
{
    if (!db)
        return DBERR_NULL_HDB;
    if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & securityFlag))
        return DBERR_NOT_PERMITTED;
    return DBSUCCESS;
}

namespace {

using OpenIndexFn = std::int32_t (*)(IndexRecord *, std::int32_t, std::int32_t);
using AllocKeyFn = std::int32_t (*)(IndexRecord *, void **);
using BuildKeyFn = std::int32_t (*)(IndexRecord *, const void *, void *);
using KeyRecordFn = std::int32_t (*)(IndexRecord *, const void *, std::uint32_t);
using FreeKeyFn = std::int32_t (*)(void *);
using IndexOnlyFn = std::int32_t (*)(IndexRecord *);
using StepKeyFn = std::int32_t (*)(IndexRecord *, void *, std::uint32_t *);
using TableRecordFn = std::int32_t (*)(TableHandle *, const void *, std::uint32_t);

// An index is opened on first use: once driverIndex is set the call does nothing. It is opened
// with the table's own access and share letters.
std::int32_t openIndex(TableHandle *table, IndexRecord *x)
{
    if (x->driverIndex)
        return DBSUCCESS;
    auto open = DriverProc<OpenIndexFn>(table->database, DRV_OPEN_INDEX);
    if (!open)
        return DBERR_MAPPING_DRV_PROC;
    return open(x, table->accessLetter, table->shareLetter);
}

// Adds or deletes one record's key in a column's index: the driver allocates a key, builds it from
// the row and applies it. A column without an index has nothing to do and succeeds.
std::int32_t columnKey(TableHandle *table, TableColumn *column, const void *row, std::uint32_t record, bool add)
{
    IndexRecord *x = column->index;
    if (!x)
        return DBSUCCESS;
    DatabaseHandle *db = table->database;
    auto alloc = DriverProc<AllocKeyFn>(db, DRV_ALLOC_KEY);
    auto build = DriverProc<BuildKeyFn>(db, DRV_BUILD_KEY);
    auto change = DriverProc<KeyRecordFn>(db, add ? DRV_ADD_KEY : DRV_DELETE_KEY);
    auto freeKey = DriverProc<FreeKeyFn>(db, DRV_FREE_KEY);
    // All procedures are checked before the key is allocated, so a key is never made that cannot
    // be freed.
    if (!alloc || !build || !change || !freeKey)
        return DBERR_MAPPING_DRV_PROC;
    if (std::int32_t rc = openIndex(table, x))
        return rc;
    void *key = nullptr;
    std::int32_t rc = alloc(x, &key);
    if (rc == DBSUCCESS)
        rc = build(x, row, key);
    if (rc == DBSUCCESS)
        rc = change(x, key, record);
    if (key)
        freeKey(key);
    // Deleting a key that is not there already has the wanted result, so it counts as success.
    if (!add && rc == DBERR_KEY_NOT_FOUND)
        rc = DBSUCCESS;
    return rc;
}

// Zeroed bytes on the stack when they fit, else on the heap.
template <std::size_t N>
class ZeroedBytes {
public:
    explicit ZeroedBytes(std::size_t n)
    {
        if (n > N) {
            wide_.assign(n, 0);
            data_ = wide_.data();
        } else {
            std::memset(local_, 0, n);
        }
    }
    // Copying is ruled out because data_ may point into this object's own local_, and a copy would
    // keep pointing at the original.
    ZeroedBytes(const ZeroedBytes &) = delete;
    ZeroedBytes &operator=(const ZeroedBytes &) = delete;
    unsigned char *data() { return data_; }

private:
    alignas(8) unsigned char local_[N];
    std::vector<unsigned char> wide_;
    unsigned char *data_ = local_;
};

// The counter after the largest one in the counter column's index (1 when
// the index is empty). A key of the counter alone holds the counter as the
// row does; any other key is read through its record.
std::int32_t NextCounterValue(TableHandle *table, std::uint32_t *next)
{
    // The table must have a counter column with an index, which InsertRowLocal checks before
    // calling.
    TableColumn *c = table->counterColumn;
    IndexRecord *x = c->index;
    DatabaseHandle *db = table->database;
    *next = 1;
    auto bottom = DriverProc<IndexOnlyFn>(db, DRV_BOTTOM_INDEX);
    auto previous = DriverProc<StepKeyFn>(db, DRV_PREVIOUS_KEY);
    if (!bottom || !previous)
        return DBERR_MAPPING_DRV_PROC;
    if (std::int32_t rc = openIndex(table, x))
        return rc;
    // The key as the driver gives it: the key and a terminator.
    ZeroedBytes<512> keyBytes(2 * (std::size_t(x->keyLength) + 1));
    unsigned char *key = keyBytes.data();
    std::uint32_t last = 0;
    std::int32_t rc = bottom(x);
    // Moving to the bottom and stepping back once lands on the last key, whose counter is the
    // largest.
    if (rc == DBSUCCESS)
        rc = previous(x, key, &last);
    if (rc == DBERR_TOP_OF_INDEX || rc == DBERR_END_OF_INDEX)
        return DBSUCCESS;
    if (rc)
        return rc;
    std::uint32_t value = 0;
    // The shortcut holds only if the counter is the index's single key part and its 4 bytes lie
    // within the key; a key built from more than the counter is not read this way.
    if (x->keyPartCount == 1 && x->keyParts && x->keyParts[0].column == c &&
        std::size_t(x->keyParts[0].keyOffset) + 4 <= std::size_t(x->keyLength)) {
        std::memcpy(&value, key + x->keyParts[0].keyOffset, 4);
    } else {
        // A row of the usual width is read without a heap buffer.
        ZeroedBytes<1024> other(std::max<std::size_t>(table->rowBufferWidth, 8) + 8);
        if ((rc = ReadTableRow(table, static_cast<std::int32_t>(last), other.data())))
            return rc;
        std::memcpy(&value, other.data() + c->rowOffset, 4);
    }
    *next = value + 1;
    return DBSUCCESS;
}

} // namespace

// Builds the key a row would have and copies it out, so the caller need not free the driver's
// block. key is changed only on success.
std::int32_t BuildColumnKey(TableHandle *table, TableColumn *column, const void *row, std::vector<unsigned char> *key)
{
    IndexRecord *x = column->index;
    DatabaseHandle *db = table->database;
    auto alloc = DriverProc<AllocKeyFn>(db, DRV_ALLOC_KEY);
    auto build = DriverProc<BuildKeyFn>(db, DRV_BUILD_KEY);
    auto freeKey = DriverProc<FreeKeyFn>(db, DRV_FREE_KEY);
    if (!x || !alloc || !build || !freeKey)
        return DBERR_MAPPING_DRV_PROC;
    if (std::int32_t rc = openIndex(table, x))
        return rc;
    void *made = nullptr;
    std::int32_t rc = alloc(x, &made);
    if (rc == DBSUCCESS)
        rc = build(x, row, made);
    if (rc == DBSUCCESS) {
        // The driver's key block: the key and a terminator, zero-filled.
        const auto *bytes = static_cast<const unsigned char *>(made);
        // The length is counted in 2-byte characters plus a terminator: a keyLength of 10 copies
        // 22 bytes.
        key->assign(bytes, bytes + 2 * (std::size_t(x->keyLength) + 1));
    }
    if (made)
        freeKey(made);
    return rc;
}

std::int32_t FindUniqueKey(TableHandle *table, TableColumn *column, const void *key, std::uint32_t *record)
{
    IndexRecord *x = column->index;
    auto find = DriverProc<std::int32_t (*)(IndexRecord *, const void *, std::uint32_t *)>(table->database,
                                                                                       DRV_FIND_RECORD);
    if (!x || !find)
        return DBERR_MAPPING_DRV_PROC;
    if (std::int32_t rc = openIndex(table, x))
        return rc;
    // The probe of a unique index: the whole key, with case.
    x->flags |= INDEXF_UNIQUE_PROBE;
    *record = 0;
    std::int32_t rc = find(x, key, record);
    // The flag sits in the shared index record, so it is taken off as soon as the search returns.
    // A return added between setting and clearing it would leave later searches probing.
    x->flags &= ~INDEXF_UNIQUE_PROBE;
    // Both outcomes mean that the exact key is absent, so callers have a single code to test for.
    if (rc == DBERR_END_OF_INDEX || rc == DBERR_MAYBE_FOUND_IT)
        rc = DBERR_KEY_NOT_FOUND;
    return rc;
}

std::int32_t RemoveColumnKey(TableHandle *table, TableColumn *column, const void *row, std::uint32_t record)
{
    return columnKey(table, column, row, record, false);
}

std::int32_t AddColumnKey(TableHandle *table, TableColumn *column, const void *row, std::uint32_t record)
{
    return columnKey(table, column, row, record, true);
}

// Inserts the row in steps that can be taken back: long values are stored and their references put
// into the slots, the counter is set, the record is appended, then its keys are added. A failure
// undoes what was done, and in both cases the slots get their markers back.
std::int32_t InsertRowLocal(DataSetHandle *ds, std::uint32_t *recordNumber)
{
    TableHandle *table = ds->table;
    DatabaseHandle *db = ds->database;
    unsigned char *row = ds->rowBuffer;
    auto addText = DriverProc<decltype(&_DrvAddVardataItem)>(db, DRV_ADD_VARDATA_ITEM);
    auto addBin = DriverProc<decltype(&_DrvAddBinVardataItem)>(db, DRV_ADD_BIN_VARDATA_ITEM);
    auto remove = DriverProc<decltype(&_DrvRemoveVardataItem)>(db, DRV_REMOVE_VARDATA_ITEM);
    auto indexRecord = DriverProc<TableRecordFn>(db, DRV_INDEX_RECORD);
    auto unindexRecord = DriverProc<TableRecordFn>(db, DRV_UNINDEX_RECORD);
    // Checked before anything is written, including the procedures needed for undoing, so a
    // missing one cannot stop the work halfway.
    if (!addText || !addBin || !remove || !indexRecord || !unindexRecord)
        return DBERR_MAPPING_DRV_PROC;
    // What each long column needs for the way back: the slot's former content and the item stored
    // for it, 0 if none was.
    struct Saved {
        std::int32_t column;
        std::uint32_t marker;
        std::uint32_t added;
    };
    std::vector<Saved> saved;
    std::int32_t rc = DBSUCCESS;
    for (std::int32_t i = 0; i < ds->columnCount && rc == DBSUCCESS; ++i) {
        TableColumn *c = ds->columns[i].column;
        if (!ct::isLong(c->type))
            continue;
        Saved s{i, 0, 0};
        std::memcpy(&s.marker, slot(ds, i), 4);
        // Where there is no owned value the slot is left alone, so a reference already in it goes
        // into the record as it stands.
        const void *value = (ds->flags & DSF_OWNS_LONG_VALUES) || ds->ownedValues[i] ? OwnedLongValue(ds, i) : nullptr;
        if (value) {
            if (c->type == ct::CT_LONGVARBINARY) {
                std::uint32_t n = 0;
                std::memcpy(&n, value, 4);
                if (n > 0)
                    rc = addBin(&table->vardata, static_cast<std::int32_t>(n), static_cast<const unsigned char *>(value) + 4, &s.added);
            } else {
                std::u16string text = static_cast<const char16_t *>(value);
                // The text is cut to the column's width before it is stored.
                if (c->type == ct::CT_VARCHAR && text.size() > c->width)
                    text.resize(c->width);
                if (!text.empty())
                    rc = addText(&table->vardata, -1, text.c_str(), &s.added);
            }
            std::memcpy(slot(ds, i), &s.added, 4);
        }
        // Recorded even when the store just failed, so the marker overwritten above is restored by
        // the loop at the end.
        saved.push_back(s);
    }
    std::uint32_t record = 0;
    bool appended = false;
    // An indexed counter is known before the row is appended, so the row is
    // written once, counter and all; without an index it is the record
    // number, known only once the row is in.
    const bool counts = table->counterColumn && !(table->flags & TF_KEEP_COUNTERS);
    const bool counterFirst = counts && table->counterColumn->index;
    if (rc == DBSUCCESS && counterFirst) {
        std::uint32_t next = 0;
        rc = NextCounterValue(table, &next);
        if (rc == DBSUCCESS)
            std::memcpy(row + table->counterColumn->rowOffset, &next, 4);
    }
    if (rc == DBSUCCESS) {
        rc = AppendTableRecord(table, row, &record);
        appended = rc == DBSUCCESS;
    }
    bool indexed = false;
    if (rc == DBSUCCESS && counts && !counterFirst) {
        // The record number exists only after the append, so the record is written a second time
        // with the counter in it.
        std::memcpy(row + table->counterColumn->rowOffset, &record, 4);
        rc = WriteTableRecord(table, record, row);
    }
    if (rc == DBSUCCESS) {
        rc = indexRecord(table, row, record);
        indexed = rc == DBSUCCESS;
    }
    // Keys that went in before the failure are removed while the row is still there, then the row
    // is deleted, so no key is left pointing at a deleted record.
    if (rc != DBSUCCESS && appended) {
        if (!indexed)
            unindexRecord(table, row, record);
        DeleteTableRow(table, static_cast<std::int32_t>(record));
    }
    // Stored items are removed only after a failure, since otherwise the new record refers to
    // them. The markers are restored either way, so the data set still finds its owned values and
    // can be inserted again.
    for (const Saved &s : saved) {
        if (rc != DBSUCCESS && s.added)
            remove(&table->vardata, s.added);
        std::memcpy(slot(ds, s.column), &s.marker, 4);
    }
    if (rc == DBSUCCESS && recordNumber)
        *recordNumber = record;
    return rc;
}

} // namespace karstx
