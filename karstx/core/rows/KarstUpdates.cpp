// Update blocks, their actions and the rewriting of rows by them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "karstx/core/base/KarstDeferredWrites.h"
#include "karstx/core/base/KarstDateTime.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/core/rows/KarstRows.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/RowMatching.h"

namespace karstx {

namespace ct = coltype;
namespace vt = orvo::com;
using orvo::com::Variant;

namespace {

bool isDateKind(std::uint32_t t) { return t == ct::CT_DATE || t == ct::CT_TIME || t == ct::CT_TIMESTAMP; }
// A coarse first test: the run of codes from UPDATE_SET to UPDATE_CURRENT, and UPDATE_REFERENCE
// apart from it. Whether a column's type takes the action is settled afterwards by actionAllowed.
bool validAction(std::int32_t a) { return (a >= UPDATE_SET && a <= UPDATE_CURRENT) || a == UPDATE_REFERENCE; }
// With isUnsignedInt this decides which columns ApplyActionToValue passes to integerAction. An
// integer type missing from both lists would be left unchanged there without an error.
bool isSignedInt(std::uint32_t t)
{
    return t == ct::CT_TINYINT || t == ct::CT_SMALLINT || t == ct::CT_INTEGER || t == ct::CT_LONGINT || t == ct::CT_QWORD;
}
bool isUnsignedInt(std::uint32_t t)
{
    return t == ct::CT_BYTE || t == ct::CT_WORD || t == ct::CT_UPDATECOUNT || t == ct::CT_COUNTER || t == ct::CT_DWORD;
}

// 0 when the column type takes the action, else the type's code.
std::int32_t actionAllowed(std::uint32_t type, std::int32_t a)
{
    auto in = [a](std::initializer_list<std::int32_t> list) { return std::find(list.begin(), list.end(), a) != list.end(); };
    // The arithmetic codes form one unbroken run from UPDATE_SET to UPDATE_FDIV, so a range test
    // covers them. A new code placed inside that run would at once be allowed for all numeric
    // types.
    bool arith = a >= UPDATE_SET && a <= UPDATE_FDIV;
    bool bits = arith || a == UPDATE_SBIT || a == UPDATE_RBIT;
    switch (type) {
    // For texts, 51 appends instead of adding numbers and 57 is the find/replacement change.
    // CT_VARCHAR below takes no 51, and the case changes 58 and 59 are for fixed CT_CHAR fields
    // alone.
    case ct::CT_CHAR: return in({50, 51, 57, 58, 59}) ? 0 : DBERR_ILLEGAL_CHAR_ACTION;
    case ct::CT_LONGVARCHAR: return in({50, 51, 57, 99}) ? 0 : DBERR_ILLEGAL_LONGVCHAR_ACTION;
    case ct::CT_VARCHAR: return in({50, 57, 99}) ? 0 : DBERR_ILLEGAL_VCHAR_ACTION;
    case ct::CT_NUMERIC: case ct::CT_DECIMAL: return arith ? 0 : DBERR_ILLEGAL_NUMERIC_ACTION;
    case ct::CT_DATE: return in({50, 51, 52, 62}) ? 0 : DBERR_ILLEGAL_DATE_ACTION;
    case ct::CT_TIME: return in({50, 51, 52, 62}) ? 0 : DBERR_ILLEGAL_TIME_ACTION;
    case ct::CT_TIMESTAMP: return in({50, 62}) ? 0 : DBERR_ILLEGAL_TIMESTAMP_ACTION;
    case ct::CT_TINYINT: return bits ? 0 : DBERR_ILLEGAL_TINYINT_ACTION;
    case ct::CT_SMALLINT: return bits ? 0 : DBERR_ILLEGAL_SMALLINT_ACTION;
    case ct::CT_INTEGER: return bits ? 0 : DBERR_ILLEGAL_INTEGER_ACTION;
    case ct::CT_BYTE: return bits ? 0 : DBERR_ILLEGAL_BYTE_ACTION;
    case ct::CT_WORD: return bits ? 0 : DBERR_ILLEGAL_WORD_ACTION;
    case ct::CT_DWORD: return bits ? 0 : DBERR_ILLEGAL_DWORD_ACTION;
    case ct::CT_LONGINT: case ct::CT_QWORD: return bits ? 0 : DBERR_ILLEGAL_LONGINT_ACTION;
    case ct::CT_FLOAT: return arith ? 0 : DBERR_ILLEGAL_FLOAT_ACTION;
    case ct::CT_REAL: return arith ? 0 : DBERR_ILLEGAL_REAL_ACTION;
    case ct::CT_BINARY: return a == 50 ? 0 : DBERR_ILLEGAL_BINARY_ACTION;
    case ct::CT_BOOLEAN: return a == 50 ? 0 : DBERR_ILLEGAL_BOOLEAN_ACTION;
    case ct::CT_LONGVARBINARY: return a == 50 ? 0 : DBERR_ILLEGAL_LONGVBIN_ACTION;
    case ct::CT_COUNTER: return DBERR_ILLEGAL_COUNTER_ACTION;
    // No caller may set this type. UpdateRowsLocal still raises the update count, because it calls
    // AddUpdateTerm directly and so does not pass through this check.
    case ct::CT_UPDATECOUNT: return DBERR_ILLEGAL_UPDCOUNT_ACTION;
    default: return DBERR_INVALID_COLTYPE;
    }
}

// True when text begins with word, letters a to z compared without case: "Current_Date" begins
// with "current". A text shorter than the word ends in a zero that differs from the word's next
// letter, so nothing is read past its end.
bool startsNoCase(const char16_t *text, const char16_t *word)
{
    for (; *word; ++text, ++word) {
        char16_t a = *text, b = *word;
        if (a >= u'a' && a <= u'z')
            a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z')
            b = static_cast<char16_t>(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

// Row fields are fixed width and need not end in a zero, so the length comes from the column and
// not from the content. Zeros inside the field stay in the string; trimRight removes them at its
// end.
std::u16string fieldText(const unsigned char *at, std::size_t width)
{
    std::u16string s(width, u' ');
    std::memcpy(s.data(), at, 2 * width);
    return s;
}

// Brings a text to exactly the field's width: "AB" in a width of 4 is stored as "AB" and two
// blanks, and a longer text loses its end without notice. Callers that must report a cut test for
// it beforehand.
void putField(unsigned char *at, std::u16string s, std::size_t width)
{
    s.resize(width, u' ');
    std::memcpy(at, s.data(), 2 * width);
}

void trimRight(std::u16string &s)
{
    while (!s.empty() && (s.back() == u' ' || s.back() == 0))
        s.pop_back();
}

// Prints a number in the column's own form, with the column's decimals for CT_NUMERIC and in the
// general form otherwise. The width is held to 500 so that the text fits the 600 characters of
// out. With cut given, a nonzero result of the formatter is passed on through it; AddUpdateTerm
// takes that as a value out of range.
std::u16string formatNumber(const TableColumn *c, double v, bool *cut)
{
    char16_t out[600] = {};
    int w = static_cast<int>(std::min<std::uint32_t>(c->width, 500));
    std::int32_t r = c->type == ct::CT_NUMERIC ? FormatDoubleF(out, v, w, static_cast<int>(c->decimals), true)
                                               : FormatDoubleG(out, v, w, true);
    if (cut)
        *cut = r != 0;
    return out;
}

// Copies the bytes instead of casting the pointer, since a field may begin at an offset that is
// not aligned for T. The caller must make sure that sizeof(T) bytes can be read at p.
template <class T>
T loadAs(const void *p)
{
    T v{};
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Widens a field with zero bits: the byte FF gives 255 here and -1 from readSigned. Filling the
// low bytes of v first relies on a little-endian machine, as does the write at the end of
// integerAction.
std::uint64_t readUnsigned(const unsigned char *at, std::uint32_t width)
{
    std::uint64_t v = 0;
    std::memcpy(&v, at, std::min<std::uint32_t>(width, 8));
    return v;
}

// Widens with the sign bit, which the division and the factor actions need. Widths other than 1, 2
// and 4 read a full 8 bytes.
std::int64_t readSigned(const unsigned char *at, std::uint32_t width)
{
    switch (width) {
    case 1: return loadAs<std::int8_t>(at);
    case 2: return loadAs<std::int16_t>(at);
    case 4: return loadAs<std::int32_t>(at);
    default: return loadAs<std::int64_t>(at);
    }
}

// Changes an integer field in place. Sums, differences and products are worked out in unsigned 64
// bits and the low bytes are stored, so a result that is too large wraps without an error: 250
// plus 10 in a one-byte column is 260, or 104 in hex, and leaves 4. Unsigned arithmetic gives the
// right low bytes for signed columns too and has no undefined overflow.
void integerAction(const TableColumn *c, unsigned char *at, const ExpTerm &t)
{
    const std::uint32_t w = c->byteWidth;
    const bool isSigned = isSignedInt(c->type) && c->type != ct::CT_QWORD;
    const bool wide = c->type == ct::CT_LONGINT || c->type == ct::CT_QWORD;
    std::uint64_t value = readUnsigned(at, w);
    // The operand is read by the form of the term: v and sa hold a whole number of the column's
    // width, d a double for the factor actions. The ones that do not fit the form stay 0, so an
    // action given the wrong form works with zero.
    std::uint64_t v = t.value && t.valueForm == VALUE_BINARY ? readUnsigned(static_cast<const unsigned char *>(t.value), w) : 0;
    double d = t.valueForm == VALUE_DOUBLE && t.value ? loadAs<double>(t.value) : 0.0;
    std::uint64_t result = value;
    std::int64_t sv = readSigned(at, w), sa = t.value && t.valueForm == VALUE_BINARY ? readSigned(static_cast<const unsigned char *>(t.value), w) : 0;
    bool asSigned = isSigned || wide;
    // Drops the fraction toward zero, so 7 times 0.5 is 3.5 and gives 3, and -7 divided by 2.0
    // gives -3. An infinite result, a NaN or one near the edge of 64 bits keeps the old value, as
    // casting such a double to an integer is undefined.
    auto truncTo = [&](double x) -> std::uint64_t {
        double tr = std::trunc(x);
        if (!std::isfinite(tr))
            return value;
        if (tr >= 9.2e18 || tr <= -9.2e18)
            return value;
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(tr));
    };
    switch (t.op) {
    case UPDATE_SET: result = v; break;
    case UPDATE_ADD: result = value + v; break;
    case UPDATE_SUB: result = value - v; break;
    case UPDATE_MUL: result = value * v; break;
    // A zero divisor leaves the field as it was and is no error. A divisor of -1 is done as an
    // unsigned negation, because the smallest 64-bit number divided by -1 overflows and can trap.
    case UPDATE_DIV:
        if (v != 0)
            result = asSigned ? (sa == -1 ? static_cast<std::uint64_t>(0 - static_cast<std::uint64_t>(sv))
                                          : static_cast<std::uint64_t>(sv / sa))
                              : value / v;
        break;
    case UPDATE_FMUL: result = truncTo((asSigned ? static_cast<double>(sv) : static_cast<double>(value)) * d); break;
    case UPDATE_FDIV:
        if (d != 0.0)
            result = truncTo((asSigned ? static_cast<double>(sv) : static_cast<double>(value)) / d);
        break;
    case UPDATE_SBIT: result = value | v; break;
    case UPDATE_RBIT: result = value & ~v; break;
    default: break;
    }
    std::memcpy(at, &result, std::min<std::uint32_t>(w, 8));
}

// Grows the array by one and copies the term as it stands, pointer included, so the block takes
// over the value. If memory runs out, the old array stays valid and the value still belongs to the
// caller. Growing can move the array, so pointers to earlier terms must not be kept across this
// call.
std::int32_t appendTerm(QExpr *block, const ExpTerm &term)
{
    auto *grown = static_cast<ExpTerm *>(std::realloc(block->terms, sizeof(ExpTerm) * (std::size_t(block->termCount) + 1)));
    if (!grown)
        return DBERR_MEMORY_ALLOC;
    block->terms = grown;
    block->terms[block->termCount++] = term;
    return DBSUCCESS;
}

// Sets block whatever the outcome, so callers must look at the returned code before using it.
std::int32_t blockOf(std::int32_t hub, QExpr *&block)
{
    void *record = nullptr;
    std::int32_t rc = checkUpdateBlock(hub, &record);
    block = static_cast<QExpr *>(record);
    return rc;
}

} // namespace

// Makes a term with its own copy of the value, already in the shape the row will hold: texts
// padded, numbers printed, dates checked. That work is done once here, so that ApplyActionToValue
// can copy the bytes into each row. Neither the action nor a second term for the column is
// checked; AddUpdateActionImpl does that first.
std::int32_t AddUpdateTerm(QExpr *block, TableColumn *c, std::int32_t action, const void *value)
{
    ExpTerm t{};
    t.kind = TERM_UPDATE_ACTION;
    t.op = action;
    t.column = c;
    const auto *text = static_cast<const char16_t *>(value);
    // Setting a date to a text that begins with "current" becomes an UPDATE_CURRENT term. The
    // local action changes along with t.op, so the date checks further down are passed over and
    // the word is not refused as a malformed date.
    if (isDateKind(c->type) && action == UPDATE_SET && text && startsNoCase(text, u"current"))
        t.op = action = UPDATE_CURRENT;
    bool cut = false;
    auto setBlock = [&t](const void *src, std::size_t bytes, std::int32_t form, std::int32_t count) {
        // The two extra zero bytes end any text stored here, even one that fills the block, so
        // later code may read the value as a zero-terminated string. With no source the value is
        // all zeros.
        t.value = std::calloc(1, bytes + 2);
        if (!t.value)
            return false;
        if (src)
            std::memcpy(t.value, src, bytes);
        t.valueSize = static_cast<std::int32_t>(bytes);
        t.valueForm = form;
        t.valueCount = count;
        return true;
    };
    bool ok = true;
    // The value is here a 32-bit item reference and not a text, so it must be caught before the
    // text branch below, which would measure it as a string.
    if ((c->type == ct::CT_LONGVARCHAR || c->type == ct::CT_VARCHAR) && action == UPDATE_REFERENCE) {
        ok = setBlock(value, 4, VALUE_BINARY, 1);
    } else if (ct::isLong(c->type) && c->type != ct::CT_LONGVARBINARY) {
        std::size_t n = WideLength(text);
        // valueSize counts bytes and valueCount characters, both with the closing zero: "abc"
        // gives 8 and 4.
        ok = setBlock(text, 2 * n + 2, VALUE_TEXT, static_cast<std::int32_t>(n + 1));
    } else if (c->type == ct::CT_LONGVARBINARY) {
        // The caller's block must begin with its byte length, as the whole copy is sized by it: a
        // length word of 10 copies 14 bytes. Without a value a length word of zero is stored,
        // which is an empty binary.
        std::uint32_t n = value ? loadAs<std::uint32_t>(value) : 0;
        ok = setBlock(value, value ? std::size_t(n) + 4 : 4, VALUE_BINARY, static_cast<std::int32_t>(n + 4));
    } else if (action == UPDATE_FMUL || action == UPDATE_FDIV) {
        // A factor is a double whatever the column's type, so an integer column can be multiplied
        // by 1.5. It needs its own branch, as the general one would copy only the column's width
        // of it.
        ok = setBlock(value, 8, VALUE_DOUBLE, 8);
    } else if (action == UPDATE_CHG) {
        std::size_t n = WideLength(text);
        ok = setBlock(text, 2 * n + 2, VALUE_TEXT, static_cast<std::int32_t>(n + 1));
    } else {
        // Date kinds get three times the room because their text may come as an escape in braces,
        // which is longer than the digits the column keeps. The checks further down replace the
        // escape by its digits.
        std::size_t bytes = std::size_t(c->bufferWidth) * (isDateKind(c->type) ? 3 : 1);
        ok = setBlock(nullptr, bytes, VALUE_BINARY, static_cast<std::int32_t>(c->textLength));
        if (ok && value) {
            if (c->type == ct::CT_CHAR || c->type == ct::CT_NUMERIC || c->type == ct::CT_DECIMAL || c->type == ct::CT_BOOLEAN ||
                isDateKind(c->type)) {
                std::u16string s = text;
                std::size_t room = bytes / 2;
                // A date may fill the block up to one last zero and is cut there without notice,
                // since its validation decides about it anyway. Other texts are held to the
                // column's width, and cutting them sets cut for the result.
                std::size_t limit = isDateKind(c->type) ? room - 1 : c->width;
                if (s.size() > limit) {
                    cut = !isDateKind(c->type);
                    s.resize(limit);
                }
                std::memcpy(t.value, s.c_str(), 2 * s.size());
            } else {
                std::memcpy(t.value, value, std::min<std::size_t>(c->byteWidth, bytes));
            }
        }
    }
    if (!ok)
        return DBERR_MEMORY_ALLOC;
    std::int32_t rc = DBSUCCESS;
    auto *v16 = static_cast<char16_t *>(t.value);
    switch (c->type) {
    case ct::CT_CHAR:
        // Pads the value with blanks to the full width, which UPDATE_SET relies on to copy it
        // straight into the row and UPDATE_ADD to read exactly width characters. A
        // find/replacement text must stay as written, since blanks added at its end would become
        // part of the replacement.
        if (action != UPDATE_CHG) {
            std::u16string s(v16);
            s.resize(c->width, u' ');
            std::memcpy(t.value, s.data(), 2 * c->width);
        }
        break;
    case ct::CT_NUMERIC: case ct::CT_DECIMAL:
        // The text is read as a number and printed again in the column's form, so every row
        // receives the same ready field. A number wider than the column is refused here, before
        // any row is touched. For the other actions the text stays as given and is read when it is
        // applied.
        if (action == UPDATE_SET) {
            rc = CheckNumericText(v16);
            if (rc == DBSUCCESS) {
                bool tooWide = false;
                std::u16string s = formatNumber(c, ReadDoubleText(v16), &tooWide);
                if (tooWide)
                    rc = DBERR_NUMERIC_OUT_OF_RANGE;
                else
                    putField(static_cast<unsigned char *>(t.value), s, c->width);
            }
        }
        break;
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: {
        if (action == UPDATE_SET) {
            // An escape is replaced by its digits alone. The block is cleared first, or the end of
            // the longer escape would remain behind the shorter digits.
            if (v16[0] == u'{') {
                char16_t digits[16] = {};
                rc = ParseDateTimeEscape(v16, digits);
                if (rc == DBSUCCESS) {
                    std::memset(t.value, 0, std::size_t(t.valueSize));
                    std::memcpy(t.value, digits, 2 * WideLength(digits));
                }
            } else {
                rc = c->type == ct::CT_DATE ? ValidateDate(v16) : c->type == ct::CT_TIME ? ValidateTime(v16) : ValidateTimestamp(v16);
            }
        } else if (action == UPDATE_ADD || action == UPDATE_SUB) {
            // For adding and subtracting, the value is an amount and not a date, so it goes
            // through its own check.
            rc = c->type == ct::CT_DATE ? CheckDateAmount(v16) : CheckTimeAmount(v16);
        }
        break;
    }
    case ct::CT_BOOLEAN:
        v16[0] = NormalizeBooleanChar(v16[0]);
        break;
    default:
        break;
    }
    // The block owns the value from the moment appendTerm succeeds. On every earlier failure the
    // value is still ours and is freed below.
    if (rc == DBSUCCESS)
        rc = appendTerm(block, t);
    if (rc) {
        std::free(t.value);
        return rc;
    }
    // A truncated value is a warning: the term is already in the block. A caller must not add it
    // again, and QuickUpdateBlk counts this code as success.
    return cut ? DBERR_DATA_TRUNCATED : DBSUCCESS;
}

// The checks common to all ways of adding an action, made before the table is locked. The value
// must already have the column's binary form, because AddUpdateTerm reads as many bytes as the
// type asks for. A missing value is accepted just for the case changes and the current time, which
// use none.
std::int32_t AddUpdateActionImpl(QExpr *block, const char16_t *columnName, std::int32_t action, const void *value)
{
    if (!block)
        return DBERR_NULL_HUB;
    if (!columnName)
        return DBERR_NULL_PTR_PARAM;
    if (block->signature != query::kSignatureExpression)
        return DBERR_INVALID_HUB;
    if (!validAction(action))
        return DBERR_INVALID_UPD_ACTION;
    if (!value && action != UPDATE_LWR && action != UPDATE_UPR && action != UPDATE_CURRENT)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *table = block->table;
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    std::int32_t rc = DBSUCCESS;
    TableColumn *c = FindTableColumn(table, columnName);
    if (!c)
        rc = DBERR_INVALID_COLUMN;
    if (rc == DBSUCCESS)
        rc = actionAllowed(c->type, action);
    // A column may appear once in a block. This keeps the result independent of the order of the
    // terms, and it also means a failed or doubled call cannot quietly override an earlier action.
    for (std::int32_t i = 0; rc == DBSUCCESS && i < block->termCount; ++i)
        if (block->terms[i].column == c)
            rc = DBERR_DUPLICATE_ACTION;
    // An empty text stands in for the missing value of actions that need none, so AddUpdateTerm
    // can measure and copy it like any other.
    if (rc == DBSUCCESS)
        rc = AddUpdateTerm(block, c, action, value ? value : u"");
    UnlockTableSemaphore(table);
    return rc;
}

namespace {

// "path[::offset]" read for a column: 0, 1170, 1087 or an open failure.
std::int32_t readValueFile(const TableColumn *c, const char16_t *spec, std::vector<unsigned char> &bytes)
{
    std::u16string s = spec;
    std::uint64_t offset = 0;
    // The first "::" parts the path from the offset. The number is read with base 0, so its prefix
    // picks the notation: "data.bin::16" and "data.bin::0x10" both start at byte 16, while "::010"
    // is octal and starts at 8.
    if (std::size_t at = s.find(u"::"); at != std::u16string::npos) {
        std::string num;
        for (char16_t ch : s.substr(at + 2))
            num += static_cast<char>(ch < 128 ? ch : '?');
        offset = std::strtoull(num.c_str(), nullptr, 0);
        s.resize(at);
    }
    std::string path;
    for (char16_t ch : s)
        path += static_cast<char>(ch < 128 ? ch : '?');
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return DBERR_CRT_ENOENT;
    in.seekg(static_cast<std::streamoff>(offset));
    // A long column takes the rest of the file from the offset. A fixed column takes at most its
    // buffer width and is shortened to what the file had. If nothing is left after the offset, the
    // action is refused.
    if (ct::isLong(c->type))
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    else {
        bytes.resize(c->bufferWidth);
        in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    return bytes.empty() ? DBERR_INVALID_UPD_ACTION : DBSUCCESS;
}

} // namespace

// Turns a text into the binary form of the column's type and hands it to AddUpdateActionImpl,
// which makes the remaining checks and adds the term. Texts that cannot be read as the type needs
// are refused before that, so the block is unchanged by them.
std::int32_t AddUpdateActionText(QExpr *block, const char16_t *columnName, std::int32_t action, const char16_t *text,
                                 std::int32_t flags)
{
    if (!block)
        return DBERR_NULL_HUB;
    if (!columnName)
        return DBERR_NULL_PTR_PARAM;
    if (block->signature != query::kSignatureExpression)
        return DBERR_INVALID_HUB;
    if (!text && action != UPDATE_LWR && action != UPDATE_UPR && action != UPDATE_CURRENT)
        return DBERR_NULL_PTR_PARAM;
    TableColumn *c = FindTableColumn(block->table, columnName);
    if (!c)
        return DBERR_INVALID_COLUMN;
    if (!text)
        return AddUpdateActionImpl(block, columnName, action, nullptr);
    // A value is never taken from an address in the caller's process.
    if (IsAddressValueText(text))
        return DBERR_NOT_SUPPORTED;
    std::vector<unsigned char> fromFile;
    std::u16string fileText;
    // Without the flag a value that begins with "##" is ordinary text, which is how QuickUpdateBlk
    // passes its values.
    if ((flags & UPDATE_VALUE_FROM_FILE) && text[0] == u'#' && text[1] == u'#') {
        if (std::int32_t rc = readValueFile(c, text + 2, fromFile))
            return rc;
        const std::uint32_t t = c->type;
        // For these types each byte of the file becomes one character, so the byte 41 hex gives
        // "A", and a zero byte ends the text. The text then takes the same path as one given
        // directly; fileText must live to the end of the call because text points into it.
        if ((t >= ct::CT_CHAR && t <= ct::CT_TIMESTAMP) || t == ct::CT_VARCHAR || t == ct::CT_DECIMAL) {
            for (unsigned char b : fromFile) {
                if (!b)
                    break;
                fileText += static_cast<char16_t>(b);
            }
            text = fileText.c_str();
        } else if (t == ct::CT_LONGVARBINARY) {
            // AddUpdateTerm sizes a long binary by the word at its start, so the file's bytes are
            // placed behind their count.
            std::vector<unsigned char> block4(fromFile.size() + 4);
            auto n = static_cast<std::uint32_t>(fromFile.size());
            std::memcpy(block4.data(), &n, 4);
            std::memcpy(block4.data() + 4, fromFile.data(), fromFile.size());
            return AddUpdateActionImpl(block, columnName, action, block4.data());
        } else {
            fromFile.resize(std::max<std::size_t>(fromFile.size(), 8), 0);
            return AddUpdateActionImpl(block, columnName, action, fromFile.data());
        }
    }
    // Handled before the parsing by column type, which would read "1.5" for an integer column as a
    // whole number and lose the fraction.
    if (action == UPDATE_FMUL || action == UPDATE_FDIV) {
        if (std::int32_t rc = CheckNumericText(text))
            return rc;
        double d = ReadDoubleText(text);
        return AddUpdateActionImpl(block, columnName, action, &d);
    }
    if (action == UPDATE_CHG) {
        // The first '/' parts the find text from the replacement. The find text must not be empty,
        // but the replacement may be: "abc/" removes each "abc". Later slashes belong to the
        // replacement, so "a/b/c" puts "b/c" in place of "a".
        const char16_t *slash = text;
        while (*slash && *slash != u'/')
            ++slash;
        if (!*slash || slash == text)
            return DBERR_INVALID_CHG_ACTION;
        return AddUpdateActionImpl(block, columnName, action, text);
    }
    const std::uint32_t t = c->type;
    std::int32_t rc = DBSUCCESS;
    // Dates and times are checked by what the action makes of the text, an amount or a point in
    // time. Text, binary, boolean and timestamp columns pass here and are dealt with later; what
    // remains has to be a number.
    if ((t == ct::CT_DATE || t == ct::CT_TIME) && (action == UPDATE_ADD || action == UPDATE_SUB))
        rc = t == ct::CT_DATE ? CheckDateAmount(text) : CheckTimeAmount(text);
    else if ((t == ct::CT_DATE || t == ct::CT_TIME) && action == UPDATE_SET && !startsNoCase(text, u"current"))
        rc = t == ct::CT_DATE ? ValidateDate(text) : ValidateTime(text);
    else if (t == ct::CT_BOOLEAN || t == ct::CT_TIMESTAMP || t == ct::CT_BINARY || t == ct::CT_LONGVARBINARY ||
             t == ct::CT_VARCHAR || t == ct::CT_LONGVARCHAR || t == ct::CT_CHAR || isDateKind(t))
        rc = DBSUCCESS;
    else if (action != UPDATE_LWR && action != UPDATE_UPR && action != UPDATE_CURRENT)
        rc = CheckNumericText(text);
    if (rc)
        return rc;
    // Large enough for the widest number and zeroed. The cases below may write 4 bytes for a
    // column of 1 or 2, because AddUpdateTerm copies the column's byte width alone, which on a
    // little-endian machine is the low part.
    unsigned char raw[16] = {};
    switch (t) {
    case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_INTEGER: {
        auto v = static_cast<std::int32_t>(ParseInt64Wide(text));
        std::memcpy(raw, &v, 4);
        return AddUpdateActionImpl(block, columnName, action, raw);
    }
    case ct::CT_COUNTER: case ct::CT_DWORD: case ct::CT_BYTE: case ct::CT_WORD: case ct::CT_UPDATECOUNT: {
        std::uint32_t v = ReadUnsignedText(text);
        std::memcpy(raw, &v, 4);
        return AddUpdateActionImpl(block, columnName, action, raw);
    }
    case ct::CT_FLOAT: {
        double v = ReadDoubleText(text);
        std::memcpy(raw, &v, 8);
        return AddUpdateActionImpl(block, columnName, action, raw);
    }
    case ct::CT_REAL: {
        auto v = static_cast<float>(ReadDoubleText(text));
        std::memcpy(raw, &v, 4);
        return AddUpdateActionImpl(block, columnName, action, raw);
    }
    case ct::CT_LONGINT: case ct::CT_QWORD: {
        std::int64_t v = ParseInt64Wide(text);
        std::memcpy(raw, &v, 8);
        return AddUpdateActionImpl(block, columnName, action, raw);
    }
    case ct::CT_BINARY: {
        std::vector<unsigned char> bytes(c->byteWidth + 8, 0);
        ParseHexBinary(text, static_cast<int>(c->byteWidth), bytes.data(), static_cast<int>(c->byteWidth));
        return AddUpdateActionImpl(block, columnName, action, bytes.data());
    }
    case ct::CT_LONGVARBINARY: {
        unsigned char bytes[260] = {};
        if (ParseHexLongVarBinary(text, bytes, 260))
            return DBERR_VALUE_DOES_NOT_FIT; // a length word beyond the 256 bytes a text carries
        return AddUpdateActionImpl(block, columnName, action, bytes);
    }
    default:
        return AddUpdateActionImpl(block, columnName, action, text);
    }
}

namespace {

// Largest count of last places the exact sums below take on.
constexpr std::int64_t kExactLimit = 100000000000000; // 10^14

// A plain decimal as a whole number of `places` last places: blanks, a
// sign, digits with at most `places` after a point, then blanks up to the
// end or a zero character (what strtod reads of it is the whole number),
// under 10^14 of those places. False for anything else.
bool scaledDecimal(const char16_t *p, std::size_t n, int places, std::int64_t *out)
{
    std::size_t k = 0;
    while (k < n && p[k] == u' ')
        ++k;
    const bool negative = k < n && p[k] == u'-';
    if (k < n && (p[k] == u'-' || p[k] == u'+'))
        ++k;
    std::int64_t v = 0;
    // Minus one until a point is seen, then the number of digits after it. A second point ends the
    // digits, and the test of the rest then refuses the text.
    int after = -1;
    bool digit = false;
    for (; k < n; ++k) {
        const char16_t ch = p[k];
        if (ch == u'.' && after < 0) {
            after = 0;
            continue;
        }
        if (ch < u'0' || ch > u'9')
            break;
        // A digit beyond the column's places is refused even when it is zero, so "12.500" with 2
        // places goes to the general path.
        if (after >= 0 && ++after > places)
            return false;
        digit = true;
        // Since v is kept below 10^14 after each step, the next multiplication by ten cannot
        // overflow 64 bits.
        v = v * 10 + (ch - u'0');
        if (v >= kExactLimit)
            return false;
    }
    for (; k < n && p[k]; ++k)
        if (p[k] != u' ')
            return false;
    if (!digit)
        return false;
    // Supplies the places the text left out. With 2 places, "-12.5" has v at 125 and after at 1,
    // one more step makes 1250, and the result is -1250 hundredths.
    for (int i = after < 0 ? 0 : after; i < places; ++i)
        if ((v *= 10) >= kExactLimit)
            return false;
    *out = negative ? -v : v;
    return true;
}

// A numeric column's value plus or minus the action's value, summed in
// exact decimals where the double sum of the general path prints the same
// digits: both values and the result plain decimals with at most the
// column's places and under 10^14 of them (the doubles' error then stays far
// below half a last place), the result not zero (a double's zero may carry
// a sign). False leaves the value to the general path.
bool addPlainNumeric(const TableColumn *c, unsigned char *at, std::int32_t action, const ExpTerm &t)
{
    // Bounds the fields copied to the stack below; wider columns use the general path. The other
    // limits keep digits and text within their arrays: under 10^14 and with at most 13 places,
    // there are no more than 14 digits, a sign and a point.
    constexpr std::uint32_t kMaxWidth = 64;
    if (c->type != ct::CT_NUMERIC || (action != UPDATE_ADD && action != UPDATE_SUB) || c->decimals > 13 ||
        c->width > kMaxWidth || !t.value)
        return false;
    const int places = static_cast<int>(c->decimals);
    char16_t field[kMaxWidth];
    std::memcpy(field, at, 2 * std::size_t(c->width));
    std::int64_t x = 0, v = 0;
    if (!scaledDecimal(field, c->width, places, &x))
        return false;
    if (t.valueForm == VALUE_DOUBLE) {
        const double d = loadAs<double>(t.value);
        double scaled = d;
        for (int i = 0; i < places; ++i)
            scaled *= 10;
        // A double counts as exact just when it is a whole number. One such as 0.1 has no exact
        // binary form, and scaling it could give a last place that the general path would not
        // print.
        if (!(std::fabs(scaled) < double(kExactLimit)) || d != std::trunc(d))
            return false;
        v = static_cast<std::int64_t>(scaled);
    } else {
        const std::size_t n = t.valueSize > 0 ? std::min<std::size_t>(std::size_t(t.valueSize) / 2, kMaxWidth) : kMaxWidth;
        if (!scaledDecimal(static_cast<const char16_t *>(t.value), n, places, &v))
            return false;
    }
    const std::int64_t y = action == UPDATE_ADD ? x + v : x - v;
    if (y == 0 || y >= kExactLimit || y <= -kExactLimit)
        return false;
    // y's text: its digits with the point before the last places
    char16_t digits[24];
    int n = 0;
    // The digits come out last first, and the loop runs on until one stands before the point. With
    // 2 places, y = 5 gives 5, 0, 0, and reversing them with the point after the digit at index 2
    // yields "0.05".
    for (std::int64_t u = y < 0 ? -y : y; u || n <= places; u /= 10)
        digits[n++] = static_cast<char16_t>(u'0' + u % 10);
    char16_t text[32];
    std::size_t len = 0;
    if (y < 0)
        text[len++] = u'-';
    for (int i = n; i-- > 0;) {
        text[len++] = digits[i];
        if (i == places && places > 0)
            text[len++] = u'.';
    }
    char16_t out[kMaxWidth];
    // The row's field is still untouched here, so a result that does not fit can be left to the
    // general path, which starts again from the old value.
    if (!FormatPlainNumeric(std::u16string_view(text, len), c->width, places, out))
        return false;
    std::memcpy(at, out, 2 * std::size_t(c->width));
    return true;
}

} // namespace

// Changes one column's field inside the row buffer and writes nothing to the file. The value must
// have the form AddUpdateTerm gave it. Integer columns go by the term's own op and the others by
// action, so callers have to pass the same code in both. Long columns fall through to the default
// and are left as they are.
std::int32_t ApplyActionToValue(TableHandle *table, TableColumn *c, unsigned char *buffer, std::int32_t action,
                                const ExpTerm &t)
{
    unsigned char *at = buffer + c->rowOffset;
    const auto *v16 = static_cast<const char16_t *>(t.value);
    const bool exact = table && table->database && (table->database->flags & DBF_CASE_SENSITIVE);
    switch (c->type) {
    case ct::CT_CHAR: {
        std::u16string s = fieldText(at, c->width);
        if (action == UPDATE_SET) {
            std::memcpy(at, t.value, c->byteWidth);
        } else if (action == UPDATE_ADD) {
            trimRight(s);
            // Reads exactly the width, which the padding in AddUpdateTerm guarantees. The blanks
            // at both ends go before the texts are joined and the result is cut: in a width of 6,
            // "AB" plus "CDEFGH" becomes "ABCDEF".
            std::u16string more(v16, c->width);
            trimRight(more);
            putField(at, (s + more).substr(0, c->width), c->width);
        } else if (action == UPDATE_CHG) {
            std::u16string all = v16;
            std::size_t slash = all.find(u'/');
            if (slash == std::u16string::npos)
                return DBERR_INVALID_CHG_ACTION;
            trimRight(s);
            // A limit of one above the width keeps the text below it, thus at most as long as the
            // field. Case counts only in a database with the case-sensitive flag.
            ReplaceAllBounded(s, all.substr(0, slash), all.substr(slash + 1), exact, c->width + 1);
            putField(at, s.substr(0, std::min<std::size_t>(s.size(), c->width)), c->width);
        } else if (action == UPDATE_LWR || action == UPDATE_UPR) {
            // Changes the letters a to z alone and stops at a zero character; accented letters
            // stay as they are.
            for (std::size_t k = 0; k < c->width && s[k]; ++k) {
                char16_t ch = s[k];
                if (action == UPDATE_LWR && ch >= u'A' && ch <= u'Z')
                    s[k] = static_cast<char16_t>(ch + 32);
                if (action == UPDATE_UPR && ch >= u'a' && ch <= u'z')
                    s[k] = static_cast<char16_t>(ch - 32);
            }
            putField(at, s, c->width);
        }
        return DBSUCCESS;
    }
    case ct::CT_NUMERIC: case ct::CT_DECIMAL: {
        if (action == UPDATE_SET) {
            std::memcpy(at, t.value, c->byteWidth);
            return DBSUCCESS;
        }
        // The exact decimal sum is tried first. When it declines, the field is unchanged and the
        // action is done in doubles below.
        if (addPlainNumeric(c, at, action, t))
            return DBSUCCESS;
        std::u16string s = fieldText(at, c->width);
        double value = ReadDoubleText(s.c_str());
        double v = t.valueForm == VALUE_DOUBLE ? loadAs<double>(t.value) : ReadDoubleText(v16);
        switch (action) {
        case UPDATE_ADD: value += v; break;
        case UPDATE_SUB: value -= v; break;
        case UPDATE_MUL: case UPDATE_FMUL: value *= v; break;
        case UPDATE_DIV: case UPDATE_FDIV: if (v != 0.0) value /= v; break;
        default: break;
        }
        putField(at, formatNumber(c, value, nullptr), c->width);
        return DBSUCCESS;
    }
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: {
        std::int32_t kind = c->type == ct::CT_DATE ? 1 : c->type == ct::CT_TIME ? 2 : 3;
        if (action == UPDATE_SET) {
            std::memcpy(at, t.value, c->byteWidth);
        } else if (action == UPDATE_CURRENT) {
            // Called for each row, so the rows of one long update can receive different times.
            char16_t now[32] = {};
            if (std::int32_t rc = ConvertTime(0, kind, now))
                return rc;
            putField(at, now, c->width);
        } else if (action == UPDATE_ADD || action == UPDATE_SUB) {
            char16_t digits[32] = {};
            // The row's field has no closing zero, so the sum is made on a zeroed copy. The field
            // is overwritten only after success, and a date that cannot be changed stays as it
            // was.
            std::memcpy(digits, at, c->byteWidth);
            std::int32_t rc = kind == 1 ? DateAdd(digits, v16, action == UPDATE_SUB, 9)
                                        : TimeAdd(digits, v16, action == UPDATE_SUB, 7);
            if (rc)
                return rc;
            std::memcpy(at, digits, c->byteWidth);
        }
        return DBSUCCESS;
    }
    case ct::CT_BOOLEAN: case ct::CT_BINARY:
        if (action == UPDATE_SET)
            std::memcpy(at, t.value, c->byteWidth);
        return DBSUCCESS;
    case ct::CT_FLOAT: case ct::CT_REAL: {
        double value = c->type == ct::CT_FLOAT ? loadAs<double>(at) : loadAs<float>(at);
        // Factor actions carry a double even for a CT_REAL column, while the others carry the
        // column's own type. Reading by the type alone would take half a double for a float.
        double v = t.valueForm == VALUE_DOUBLE ? loadAs<double>(t.value)
                   : c->type == ct::CT_FLOAT ? loadAs<double>(t.value) : loadAs<float>(t.value);
        switch (action) {
        case UPDATE_SET: value = v; break;
        case UPDATE_ADD: value += v; break;
        case UPDATE_SUB: value -= v; break;
        case UPDATE_MUL: case UPDATE_FMUL: value *= v; break;
        case UPDATE_DIV: case UPDATE_FDIV: if (v != 0.0) value /= v; break;
        default: break;
        }
        if (c->type == ct::CT_FLOAT)
            std::memcpy(at, &value, 8);
        else {
            auto f = static_cast<float>(value);
            std::memcpy(at, &f, 4);
        }
        return DBSUCCESS;
    }
    default:
        if (isSignedInt(c->type) || isUnsignedInt(c->type))
            integerAction(c, at, t);
        return DBSUCCESS;
    }
}

// Applies the terms to a row buffer and changes long values through the item the row refers to.
// When an action fails, the earlier ones have already changed the buffer and the items, so undoing
// them is up to the caller. UpdateRowsLocal uses applyWithNewItems instead, which leaves the old
// items alone.
std::int32_t ApplyUpdateActions(TableHandle *table, std::uint32_t, QExpr *block, unsigned char *buffer)
{
    if (!block || block->termCount == 0)
        return DBERR_EMPTY_OBJECT;
    DatabaseHandle *db = table->database;
    for (std::int32_t i = 0; i < block->termCount; ++i) {
        const ExpTerm &t = block->terms[i];
        TableColumn *c = t.column;
        unsigned char *at = buffer + c->rowOffset;
        std::int32_t rc = DBSUCCESS;
        if (ct::isLong(c->type)) {
            std::uint32_t ref = loadAs<std::uint32_t>(at);
            if (t.op == UPDATE_REFERENCE) {
                std::memcpy(&ref, t.value, 4);
            } else if (c->type == ct::CT_LONGVARBINARY) {
                rc = WriteLongBinary(db, &table->vardata, &ref, t.value);
            } else if (t.op == UPDATE_SET) {
                std::u16string s = static_cast<const char16_t *>(t.value);
                if (c->type == ct::CT_VARCHAR && s.size() > c->width)
                    s.resize(c->width);
                rc = WriteLongText(db, &table->vardata, &ref, s.c_str());
            } else if (t.op == UPDATE_ADD) {
                rc = AppendLongText(db, &table->vardata, &ref, static_cast<const char16_t *>(t.value));
            } else if (t.op == UPDATE_CHG) {
                rc = ReplaceInLongText(db, &table->vardata, &ref, static_cast<const char16_t *>(t.value));
            }
            // The reference may have been changed by the call, so it is put back into the buffer
            // even when the call failed, before the code is looked at.
            std::memcpy(at, &ref, 4);
        } else {
            rc = ApplyActionToValue(table, c, buffer, t.op, t);
        }
        if (rc)
            return rc;
    }
    return DBSUCCESS;
}

namespace {

// The actions of a plain update. A long value goes to a new item, so that
// the row on file refers to its whole old value or its whole new one at
// every moment; the old items are left for the caller to free once the
// rewritten row is on file (oldItems).
std::int32_t applyWithNewItems(TableHandle *table, QExpr *block, unsigned char *buffer,
                               std::vector<std::uint32_t> *oldItems)
{
    if (!block || block->termCount == 0)
        return DBERR_EMPTY_OBJECT;
    DatabaseHandle *db = table->database;
    // All three driver procedures are looked up before anything is changed, so that a driver
    // lacking one cannot stop the work halfway, with items made and no way to remove them.
    auto addText = DriverProc<decltype(&_DrvAddVardataItem)>(db, DRV_ADD_VARDATA_ITEM);
    auto addBin = DriverProc<decltype(&_DrvAddBinVardataItem)>(db, DRV_ADD_BIN_VARDATA_ITEM);
    auto remove = DriverProc<decltype(&_DrvRemoveVardataItem)>(db, DRV_REMOVE_VARDATA_ITEM);
    if (!addText || !addBin || !remove)
        return DBERR_MAPPING_DRV_PROC;
    const bool exact = (db->flags & DBF_CASE_SENSITIVE) != 0;
    std::vector<std::uint32_t> made; // items of this call, not on file in any row yet
    // Takes back the items this call made. No row on file names them yet, so they can go at once
    // when a later action fails.
    auto undoMade = [&](std::int32_t rc) {
        for (std::uint32_t ref : made)
            remove(&table->vardata, ref);
        return rc;
    };
    // oldItems collects over all rows of the update. The part from here on belongs to this row,
    // and the search for duplicates below is limited to it.
    const std::size_t firstOld = oldItems->size();
    for (std::int32_t i = 0; i < block->termCount; ++i) {
        const ExpTerm &t = block->terms[i];
        TableColumn *c = t.column;
        // ApplyActionToValue leaves a long column alone, so for UPDATE_REFERENCE the copy below is
        // what changes the field. No item is made for it.
        if (!ct::isLong(c->type) || t.op == UPDATE_REFERENCE) {
            if (std::int32_t rc = ApplyActionToValue(table, c, buffer, t.op, t))
                return undoMade(rc);
            if (t.op == UPDATE_REFERENCE)
                std::memcpy(buffer + c->rowOffset, t.value, 4);
            continue;
        }
        unsigned char *at = buffer + c->rowOffset;
        const std::uint32_t ref = loadAs<std::uint32_t>(at);
        // Stays 0 when the new value is empty: no item is made for an empty text or binary, and
        // the row then holds the reference for none.
        std::uint32_t fresh = 0;
        std::int32_t rc = DBSUCCESS;
        if (c->type == ct::CT_LONGVARBINARY) {
            void *value = nullptr;
            std::uint32_t length = 0;
            rc = LoadBinVardataItem(db, &table->vardata, ref, &value, &length);
            // The old value is loaded and changed in memory, and the result is stored as a new
            // item. Its item carries the bytes without the length word, hence the step of 4 when
            // it is added.
            if (rc == DBSUCCESS)
                rc = ReplaceLongBinaryValue(&value, t.value);
            std::uint32_t n = value ? loadAs<std::uint32_t>(value) : 0;
            if (rc == DBSUCCESS && n > 0)
                rc = addBin(&table->vardata, static_cast<std::int32_t>(n), static_cast<unsigned char *>(value) + 4,
                            &fresh);
            std::free(value);
        } else {
            char16_t *value = nullptr;
            rc = LoadVardataText(db, &table->vardata, ref, &value);
            if (rc == DBSUCCESS)
                rc = UpdateLongTextValue(&value, t.op, static_cast<const char16_t *>(t.value), exact);
            // The text is copied out and the block freed before the code is tested, so a failed
            // load or change leaks nothing.
            std::u16string text = value ? value : u"";
            std::free(value);
            if (c->type == ct::CT_VARCHAR && t.op == UPDATE_SET && text.size() > c->width)
                text.resize(c->width);
            if (rc == DBSUCCESS && !text.empty())
                rc = addText(&table->vardata, -1, text.c_str(), &fresh);
        }
        if (rc)
            return undoMade(rc);
        if (fresh)
            made.push_back(fresh);
        // The old item must outlive the writing of the row, because the record on file still names
        // it. It is only noted here, and UpdateRowsLocal frees it after all rows are through.
        if (ref) {
            // An item this call made for an earlier action goes at once.
            auto mine = std::find(made.begin(), made.end(), ref);
            if (mine != made.end()) {
                remove(&table->vardata, ref);
                made.erase(mine);
            } else if (std::find(oldItems->begin() + static_cast<std::ptrdiff_t>(firstOld), oldItems->end(), ref) ==
                       oldItems->end()) {
                oldItems->push_back(ref);
            }
        }
        std::memcpy(at, &fresh, 4);
    }
    return DBSUCCESS;
}

} // namespace

// Must be given the row as it was before the actions, since the key to remove is built from the
// buffer. On a failure the keys of earlier columns are already gone, and restoring them is left to
// the caller.
std::int32_t UnindexUpdatedColumns(TableHandle *table, std::uint32_t row, QExpr *block, const void *buffer)
{
    for (std::int32_t i = 0; i < block->termCount; ++i)
        if (TableColumn *c = block->terms[i].column; c && c->index)
            if (std::int32_t rc = RemoveColumnKey(table, c, buffer, row))
                return rc;
    return DBSUCCESS;
}

// The counterpart of UnindexUpdatedColumns, called with the changed buffer once the record is
// written, so that no index names a value the record does not hold yet.
std::int32_t ReindexUpdatedColumns(TableHandle *table, std::uint32_t row, QExpr *block, const void *buffer)
{
    for (std::int32_t i = 0; i < block->termCount; ++i)
        if (TableColumn *c = block->terms[i].column; c && c->index)
            if (std::int32_t rc = AddColumnKey(table, c, buffer, row))
                return rc;
    return DBSUCCESS;
}

// Walks the candidate rows of an expression: fn(row, buffer) for each live
// row that matches. Shared by updates, deletions and counts.
std::int32_t ForEachMatchingRow(TableHandle *table, QExpr *expression, std::int32_t *visited,
                                std::int32_t (*fn)(TableHandle *, std::uint32_t, unsigned char *, void *), void *user,
                                bool inRowOrder, const std::vector<std::uint32_t> *exactColumns)
{
    RowIdRangeSet *set = query::NewRowIdRangeSet();
    if (!set)
        return DBERR_MEMORY_ALLOC;
    // Unless the indexes settle the whole expression, each candidate must still be matched after
    // it is read. The set is complete before the walk starts, so a callback that moves a row to
    // another key does not bring it up a second time.
    int mode = query::CANDIDATES_TO_TEST;
    std::int32_t rc = query::CollectIndexedRowIdRanges(table, expression, -1, set, &mode);
    // Rows in key order jump between the table's blocks, each visit
    // evicting one the cache holds; in row order each block comes in once.
    if (rc == DBSUCCESS && inRowOrder && set->rowIds && set->rowIds->count > 1) {
        auto *ids = reinterpret_cast<std::int32_t *>(set->rowIds->items);
        if (!std::is_sorted(ids, ids + set->rowIds->count))
            std::sort(ids, ids + set->rowIds->count);
    }
    std::int32_t total = rc == DBSUCCESS ? RowIdSetCount(set) : 0;
    if (rc == DBSUCCESS && total > 0) {
        std::size_t width = RowReadBufferSize(table);
        std::vector<unsigned char> buffer(width);
        DatabaseHandle *db = table->database;
        decltype(&_DrvReadRecordColumns) readColumns = nullptr;
        // Reading just some columns is possible when no match has to be tested afterwards, as the
        // expression may need others. Without the driver's procedure the whole row is read
        // instead.
        if (exactColumns && mode == query::CANDIDATES_EXACT && table->kind == TABLE_KIND_DRIVER && db->driver &&
            db->driver->module)
            readColumns = reinterpret_cast<decltype(&_DrvReadRecordColumns)>(
                GetProcedure(db->driver->module, u"_DrvReadRecordColumns"));
        NotifyProgress(db, HEARTBEAT_FIRST, 0, total);
        std::int32_t read = 0;
        ResetRowIdWalk(set);
        // Row numbers start at 1, and a value of 0 or less ends the walk.
        for (std::int32_t row = query::NextRowIdInSet(set); row > 0; row = query::NextRowIdInSet(set)) {
            // A partial read fills just its own columns; clearing the buffer keeps values of the
            // row before from showing through in the rest.
            std::fill(buffer.begin(), buffer.end(), 0);
            std::int32_t r = readColumns ? readColumns(table, static_cast<std::uint32_t>(row), exactColumns->data(),
                                                       static_cast<std::uint32_t>(exactColumns->size()), buffer.data())
                                         : ReadTableRow(table, row, buffer.data());
            ++read;
            NotifyProgress(db, HEARTBEAT_REGULAR, read, total);
            // An index range can name rows that were deleted. They count as progress but are
            // neither matched nor passed to the callback.
            if (r == DBERR_RECORD_DELETED)
                continue;
            if (r) {
                rc = r;
                break;
            }
            if (mode != query::CANDIDATES_EXACT) {
                int match = 0;
                if ((rc = query::MatchRowToExpression(expression, buffer.data(), row, &match)))
                    break;
                if (!match)
                    continue;
            }
            // A failing callback ends the walk, and its row is not counted in visited, although it
            // may already have been changed in part.
            if ((rc = fn(table, static_cast<std::uint32_t>(row), buffer.data(), user)))
                break;
            if (visited)
                ++*visited;
        }
        NotifyProgress(db, HEARTBEAT_LAST, read, total);
    }
    FreeRowIdRangeSet(set);
    return rc;
}

namespace {

// New keys of the rows an update changes in one unique index.
struct UniqueKeys {
    TableColumn *column;
    std::vector<std::pair<std::vector<unsigned char>, std::uint32_t>> changed; // key, row
};

// Before anything is written: 1028 when the update would give two rows the
// same key in a unique index, among themselves or with a row it leaves.
std::int32_t checkUniqueKeys(TableHandle *table, QExpr *expression, QExpr *block)
{
    struct Ctx {
        QExpr *block;
        std::vector<UniqueKeys> indexes;
        std::vector<unsigned char> after, oldKey, newKey;
    } ctx{block, {}, {}, {}, {}};
    // An update that touches no unique index needs no look ahead, and the walk over the rows is
    // saved.
    for (std::int32_t i = 0; i < block->termCount; ++i) {
        TableColumn *c = block->terms[i].column;
        if (c && c->index && (c->index->flags & INDEXF_UNIQUE) && !ct::isLong(c->type))
            ctx.indexes.push_back({c, {}});
    }
    if (ctx.indexes.empty())
        return DBSUCCESS;
    auto collect = [](TableHandle *t, std::uint32_t row, unsigned char *buffer, void *user) -> std::int32_t {
        auto &x = *static_cast<Ctx *>(user);
        // The actions are tried on a copy, so the buffer still gives the old key. Long columns are
        // left out, since ApplyActionToValue would not change them and they have no part in the
        // keys collected here.
        x.after.assign(buffer, buffer + std::max<std::size_t>(t->rowBufferWidth, t->recordLength));
        for (std::int32_t i = 0; i < x.block->termCount; ++i) {
            const ExpTerm &term = x.block->terms[i];
            if (!ct::isLong(term.column->type))
                if (std::int32_t rc = ApplyActionToValue(t, term.column, x.after.data(), term.op, term))
                    return rc;
        }
        for (UniqueKeys &u : x.indexes) {
            if (std::int32_t rc = BuildColumnKey(t, u.column, buffer, &x.oldKey))
                return rc;
            if (std::int32_t rc = BuildColumnKey(t, u.column, x.after.data(), &x.newKey))
                return rc;
            // A row that keeps its key needs no entry. If another row wants that key, the search
            // of the index below finds this row as a holder that is not moving.
            if (x.newKey != x.oldKey)
                u.changed.emplace_back(x.newKey, row);
        }
        return DBSUCCESS;
    };
    // The walk is a look ahead: it reports no progress of its own.
    DatabaseHandle *db = table->database;
    EventProcSave saved{};
    SuspendEventProc(db, &saved);
    std::int32_t rc = ForEachMatchingRow(table, expression, nullptr, collect, &ctx);
    RestoreEventProc(db, &saved);
    for (UniqueKeys &u : ctx.indexes) {
        if (rc)
            break;
        // Sorting by key brings equal new keys next to each other, so comparing neighbours finds
        // two changed rows that would share one.
        std::sort(u.changed.begin(), u.changed.end(), [](const auto &a, const auto &b) {
            return KeyBlockLess(a.first, b.first) || (a.first == b.first && a.second < b.second);
        });
        std::vector<std::uint32_t> moving;
        for (const auto &entry : u.changed)
            moving.push_back(entry.second);
        std::sort(moving.begin(), moving.end());
        for (std::size_t i = 0; i < u.changed.size() && !rc; ++i) {
            if (i > 0 && u.changed[i].first == u.changed[i - 1].first) {
                rc = DBERR_DUP_UNIQUE_KEY;
                break;
            }
            // A row that holds the key now keeps it unless it moves away too.
            std::uint32_t holder = 0;
            std::int32_t found = FindUniqueKey(table, u.column, u.changed[i].first.data(), &holder);
            // With keys 5 and 6 in rows 1 and 2, adding 1 gives 6 and 7. Key 6 is held by row 2,
            // but row 2 is in moving and gives it up, so the check passes. If the expression
            // matched row 1 alone, row 2 would stay and the update is refused.
            if (found == DBSUCCESS && !std::binary_search(moving.begin(), moving.end(), holder))
                rc = DBERR_DUP_UNIQUE_KEY;
            else if (found != DBSUCCESS && found != DBERR_KEY_NOT_FOUND)
                rc = found;
        }
    }
    return rc;
}

// The rows an update changed as they were before, kept until the update
// has succeeded: their numbers and their images one after the other.
// Each changed row's number and bytes as they were, read back only when
// the update fails: past a few megabytes they wait in a temporary file.
struct BeforeImages {
    // Each record is the 4-byte row number followed by the row's bytes, all of one size, which is
    // what lets restoreRows fetch them by position.
    explicit BeforeImages(std::size_t rowWidth) : width(rowWidth), images(4 + rowWidth), record(4 + rowWidth) {}
    std::size_t width;
    SpilledRecords images;
    std::vector<unsigned char> record;
    // To be called before anything of the row changes; buffer must hold at least width bytes.
    void keep(std::uint32_t row, const unsigned char *buffer)
    {
        std::memcpy(record.data(), &row, 4);
        std::memcpy(record.data() + 4, buffer, width);
        images.push(record.data());
    }
};

// Puts rows back as they were, last first: the new keys out, the old record
// and its keys in. Long values keep their new items, which the rows'
// references still name.
void restoreRows(TableHandle *table, QExpr *block, BeforeImages &before)
{
    std::vector<unsigned char> now(before.width + 16), image(4 + before.width);
    // Going backwards undoes the changes in the opposite order, so a key is free again when its
    // former row needs it. If row 2 went from 6 to 7 and then row 1 from 5 to 6, row 1 must give
    // up 6 before row 2 takes it back.
    for (std::size_t k = before.images.size(); k-- > 0;) {
        // a row whose image cannot be read back stays as the update left it
        if (!before.images.read(k, image.data()))
            continue;
        std::uint32_t row = 0;
        std::memcpy(&row, image.data(), 4);
        unsigned char *old = image.data() + 4;
        std::fill(now.begin(), now.end(), 0);
        if (ReadTableRow(table, static_cast<std::int32_t>(row), now.data()) == DBSUCCESS) {
            // Results are not looked at: the row that failed may have been stopped before its new
            // keys were added, and a key that is missing is then to be expected.
            for (std::int32_t i = 0; i < block->termCount; ++i)
                if (TableColumn *c = block->terms[i].column; c && c->index)
                    RemoveColumnKey(table, c, now.data(), row);
            for (std::int32_t i = 0; i < block->termCount; ++i)
                if (TableColumn *c = block->terms[i].column; c && ct::isLong(c->type))
                    std::memcpy(old + c->rowOffset, now.data() + c->rowOffset, 4);
        }
        WriteTableRecord(table, row, old);
        for (std::int32_t i = 0; i < block->termCount; ++i)
            if (TableColumn *c = block->terms[i].column; c && c->index) {
                // The row at which the update stopped may still have its old key, if the failure
                // came before its removal. Taking it out first keeps it from being entered twice.
                RemoveColumnKey(table, c, old, row);
                AddColumnKey(table, c, old, row);
            }
    }
}

// True when every action of the block changes a column kept in the row
// itself.
bool fixedWidthActions(const QExpr *block)
{
    // A term without a column counts as not fixed, and so does an empty block. UpdateRows uses the
    // answer to decide whether writes may be held back to the end of the call.
    for (std::int32_t i = 0; i < block->termCount; ++i)
        if (const TableColumn *c = block->terms[i].column; !c || ct::isLong(c->type))
            return false;
    return block->termCount > 0;
}

// An update leaves the same file whatever order it visits its rows in when
// no action changes a key (an index's pages depend on the order of its
// changes) or a long value (so do the items' places), and none can fail on
// one row's value and not another's (dates and times can).
bool anyRowOrder(const QExpr *block)
{
    for (std::int32_t i = 0; i < block->termCount; ++i) {
        const TableColumn *c = block->terms[i].column;
        if (!c || c->index || ct::isLong(c->type) || c->type == ct::CT_DATE || c->type == ct::CT_TIME ||
            c->type == ct::CT_TIMESTAMP)
            return false;
    }
    return true;
}

} // namespace

std::int32_t UpdateRowsLocal(TableHandle *table, QExpr *expression, QExpr *block, std::int32_t *count)
{
    *count = 0;
    // The update count rises with every rewrite; a block used again keeps
    // the one action it already has for it.
    if (TableColumn *uc = table->updateCountColumn) {
        bool present = false;
        for (std::int32_t i = 0; i < block->termCount && !present; ++i)
            present = block->terms[i].column == uc;
        if (!present) {
            // AddUpdateActionImpl would refuse this type, so the term is added directly. It
            // becomes part of the caller's block and stays there for the next use.
            std::uint32_t one = 1;
            if (std::int32_t rc = AddUpdateTerm(block, uc, UPDATE_ADD, &one))
                return rc;
        }
    }
    // Comes before the first write, so a duplicate key is reported with no row changed.
    if (std::int32_t rc = checkUniqueKeys(table, expression, block))
        return rc;
    struct Ctx {
        QExpr *block;
        bool replay;
        BeforeImages before;
        std::vector<std::uint32_t> oldItems; // freed once the rewritten rows are on file
    } ctx{block, false, BeforeImages(std::max<std::size_t>(table->rowBufferWidth, table->recordLength)), {}};
    const RowJournalHooks &hooks = GetRowJournalHooks();
    // Replay is assumed just when both hooks are present, because the rewrite below then calls
    // updateRowWithUndo without testing it again.
    ctx.replay = hooks.replaying && hooks.updateRowWithUndo && hooks.replaying(table->database);
    auto rewrite = [](TableHandle *t, std::uint32_t row, unsigned char *buffer, void *user) -> std::int32_t {
        auto &x = *static_cast<Ctx *>(user);
        QExpr *b = x.block;
        DatabaseHandle *db = t->database;
        const RowJournalHooks &h = GetRowJournalHooks();
        // A commit's replay has its own undo; any other update keeps the
        // rows it changes so that a failure can put them back.
        if (!x.replay)
            x.before.keep(row, buffer);
        // The order matters: the old keys are built from the buffer and must go before the actions
        // change it, and the new ones are added after the record that holds their values is
        // written.
        if (std::int32_t rc = UnindexUpdatedColumns(t, row, b, buffer))
            return rc;
        if (std::int32_t rc = x.replay ? h.updateRowWithUndo(db, t, b, row, buffer)
                                       : applyWithNewItems(t, b, buffer, &x.oldItems))
            return rc;
        if (std::int32_t rc = WriteTableRecord(t, row, buffer))
            return rc;
        if (std::int32_t rc = ReindexUpdatedColumns(t, row, b, buffer))
            return rc;
        return x.replay && h.rowChanged ? h.rowChanged(db, t) : DBSUCCESS;
    };
    std::int32_t n = 0;
    // The count in n covers rows whose rewrite succeeded. In a replay ctx.before is empty, so
    // after a failure restoreRows finds nothing to put back and the undo of the replay does that
    // work.
    std::int32_t rc = ForEachMatchingRow(table, expression, &n, rewrite, &ctx, anyRowOrder(block));
    // The old long values are freed only once every rewrite stood: a failed
    // update puts the rows back, and they still refer to them.
    if (rc)
        restoreRows(table, block, ctx.before);
    else
        rc = FreeItemsOfWrittenRows(table, ctx.oldItems);
    *count = rc ? 0 : n;
    return rc;
}

namespace ops {

// Makes an empty block tied to the base table of the handle, even if a select is given. Tables of
// other kinds than driver tables are refused. The caller gets a handle to be released with
// FreeUpdateBlk, or 0 on failure.
std::int32_t CreateUpdateBlk(std::int32_t hTable, std::int32_t *hub)
{
    if (!hub)
        return DBERR_NULL_PTR_PARAM;
    *hub = 0;
    TableHandle *table = nullptr;
    if (std::int32_t rc = ResolveTableHandle(hTable, true, &table))
        return rc;
    if (table->kind != TABLE_KIND_DRIVER)
        return DBERR_INVALID_HTABLE;
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    QExpr *block = nullptr;
    std::int32_t rc = query::NewExpressionHandle(table, &block);
    UnlockTableSemaphore(table);
    if (rc)
        return rc;
    HandleLinks links;
    links.database = handleOf(table->database);
    links.table = handleOf(table);
    // Until it is registered the block is known to no one else, so it has to be freed here when no
    // handle can be given out.
    std::int32_t token = registerHandle(block, links);
    if (!token) {
        query::FreeExpressionImpl(block);
        return DBERR_MEMORY_ALLOC;
    }
    *hub = token;
    return DBSUCCESS;
}

std::int32_t FreeUpdateBlk(std::int32_t hub)
{
    void *block = nullptr;
    bool tableGone = false; // the block's release reads no table
    if (std::int32_t rc = checkUpdateBlock(hub, &block, &tableGone))
        return rc;
    // The handle goes first, so that no call can still find the block through it while its memory
    // is being freed.
    releaseHandle(hub);
    return query::FreeExpressionImpl(static_cast<QExpr *>(block));
}

// Builds a block from a text of column, action word and quoted value, repeated. In My Col add
// 'it''s', the word next to the quote is the action, what stands before it is the column "My Col",
// which may hold blanks, and the doubled quote gives the value it's. Either all actions are added
// or no block is returned.
std::int32_t QuickUpdateBlk(std::int32_t hTable, const char16_t *spec, std::int32_t *hub)
{
    if (!hub)
        return DBERR_NULL_PTR_PARAM;
    *hub = 0;
    // The table handle is tested before the missing text is reported, so a bad handle gives its
    // own code.
    if (!spec) {
        TableHandle *t = nullptr;
        if (std::int32_t rc = ResolveTableHandle(hTable, true, &t))
            return rc;
        return DBERR_NULL_PTR_PARAM;
    }
    std::int32_t h = 0;
    if (std::int32_t rc = CreateUpdateBlk(hTable, &h))
        return rc;
    QExpr *block = static_cast<QExpr *>(handleRecord(h));
    const char16_t *p = spec;
    std::int32_t rc = DBSUCCESS;
    auto white = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (rc == DBSUCCESS) {
        while (white(*p))
            ++p;
        if (!*p)
            break;
        const char16_t *start = p;
        while (*p && *p != u'\'')
            ++p;
        // Column, action word and the blanks between them may take at most 63 characters up to the
        // quote. A longer stretch is reported as a missing quote too.
        if (!*p || p - start > 63) {
            rc = DBERR_MISSING_SINGLE_QUOTE;
            break;
        }
        const char16_t *quote = p, *e = quote;
        // From the quote the scan goes backwards over blanks, the action word and blanks again.
        // Reading from the front could not tell where a column name with blanks ends.
        while (e > start && white(e[-1]))
            --e;
        const char16_t *wordEnd = e;
        while (e > start && !white(e[-1]))
            --e;
        std::u16string word(e, wordEnd);
        while (e > start && white(e[-1]))
            --e;
        std::u16string column(start, e);
        if (word.empty() || column.empty()) {
            rc = -1;
            break;
        }
        std::u16string value;
        p = quote + 1;
        while (*p) {
            if (*p == u'\'' && p[1] == u'\'') {
                value += u'\'';
                p += 2;
            } else if (*p == u'\'') {
                break;
            } else {
                value += *p++;
            }
        }
        if (!*p) {
            rc = DBERR_MISSING_SINGLE_QUOTE;
            break;
        }
        ++p;
        if (word.size() > 31)
            word.resize(31);
        rc = AddUpdateActionText(block, column.c_str(), MapAction(word.c_str()), value.c_str(), 0);
        // A value cut to the column's width has still been added, so the remaining actions go on.
        if (rc == DBERR_DATA_TRUNCATED)
            rc = DBSUCCESS;
        // One character after the closing quote is skipped whatever it is, which allows a comma or
        // semicolon between actions.
        if (*p)
            ++p;
    }
    // Frees the block together with the actions added before the failure.
    if (rc) {
        FreeUpdateBlk(h);
        return rc;
    }
    *hub = h;
    return DBSUCCESS;
}

// Converts a variant to the form AddUpdateTerm expects for the column's type and hands it on. A
// value that cannot be converted is refused before the block changes.
std::int32_t AddUpdateAction(std::int32_t hub, const char16_t *columnName, std::int32_t action, const Variant *data)
{
    QExpr *block = nullptr;
    if (hub == 0)
        return DBERR_NULL_HUB;
    if (!columnName)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = blockOf(hub, block))
        return rc;
    if (!validAction(action))
        return DBERR_INVALID_UPD_ACTION;
    TableColumn *c = FindTableColumn(block->table, columnName);
    if (!c)
        return DBERR_INVALID_COLUMN;
    if (action == UPDATE_CURRENT || action == UPDATE_REFERENCE)
        return DBSUCCESS;
    if (action == UPDATE_LWR || action == UPDATE_UPR)
        return AddUpdateActionImpl(block, columnName, action, u"");
    Variant none;
    const Variant &v = data ? *data : none;
    // A value that already has the wanted type is taken over unchanged, which leaves no room for a
    // conversion to alter or refuse it.
    auto convert = [&v](vt::VARTYPE want, Variant &out) -> bool {
        if (v.vt() == want) {
            out = v;
            return true;
        }
        return vt::changeType(out, v, want) == 0;
    };
    Variant x;
    if (action == UPDATE_FMUL || action == UPDATE_FDIV) {
        if (!convert(vt::VT_R8, x))
            return DBERR_INVALID_UPD_ACTION;
        double d = x.realValue();
        return AddUpdateActionImpl(block, columnName, action, &d);
    }
    if (action == UPDATE_CHG) {
        if (!convert(vt::VT_BSTR, x) || !x.textValue().c_str())
            return DBERR_INVALID_UPD_ACTION;
        return AddUpdateActionImpl(block, columnName, action, x.textValue().c_str());
    }
    unsigned char raw[16] = {};
    auto integer = [&](vt::VARTYPE want, std::size_t bytes) -> std::int32_t {
        if (!convert(want, x))
            return DBERR_INVALID_UPD_ACTION;
        // intValue holds the number in 64 bits, and the low bytes of the column's width are copied
        // to raw, again on the assumption of a little-endian machine.
        std::int64_t n = x.intValue();
        std::memcpy(raw, &n, bytes);
        return AddUpdateActionImpl(block, columnName, action, raw);
    };
    switch (c->type) {
    case ct::CT_TINYINT: return integer(vt::VT_I1, 1);
    case ct::CT_SMALLINT: return integer(vt::VT_I2, 2);
    case ct::CT_INTEGER: return integer(vt::VT_I4, 4);
    case ct::CT_COUNTER: case ct::CT_DWORD: return integer(vt::VT_UI4, 4);
    case ct::CT_BYTE: return integer(vt::VT_UI1, 1);
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: return integer(vt::VT_UI2, 2);
    // 64-bit columns take their value whole.
    case ct::CT_LONGINT: return integer(vt::VT_I8, 8);
    case ct::CT_QWORD: return integer(vt::VT_UI8, 8);
    case ct::CT_FLOAT: {
        if (!convert(vt::VT_R8, x))
            return DBERR_INVALID_UPD_ACTION;
        double d = x.realValue();
        return AddUpdateActionImpl(block, columnName, action, &d);
    }
    case ct::CT_REAL: {
        if (!convert(vt::VT_R4, x))
            return DBERR_INVALID_UPD_ACTION;
        auto f = static_cast<float>(x.realValue());
        return AddUpdateActionImpl(block, columnName, action, &f);
    }
    case ct::CT_BINARY: case ct::CT_LONGVARBINARY: {
        const orvo::com::ByteArray *bytes = v.byteArray();
        if (!bytes)
            return DBERR_INVALID_UPD_ACTION;
        std::vector<unsigned char> block4;
        if (c->type == ct::CT_BINARY) {
            // AddUpdateTerm reads the column's full byte width, so a shorter array is padded with
            // zeros to at least that size. A longer one is kept here and cut when it is copied
            // into the term.
            block4.assign(std::max<std::size_t>(c->byteWidth, bytes->size()) + 1, 0);
            std::memcpy(block4.data(), bytes->data(), bytes->size());
        } else {
            block4.resize(bytes->size() + 4);
            auto n = static_cast<std::uint32_t>(bytes->size());
            std::memcpy(block4.data(), &n, 4);
            if (!bytes->empty())
                std::memcpy(block4.data() + 4, bytes->data(), bytes->size());
        }
        return AddUpdateActionImpl(block, columnName, action, block4.data());
    }
    default:
        if (c->type > ct::CT_DECIMAL)
            return DBSUCCESS;
        if (!convert(vt::VT_BSTR, x) || !x.textValue().c_str())
            return DBERR_INVALID_UPD_ACTION;
        return AddUpdateActionImpl(block, columnName, action, x.textValue().c_str());
    }
}

// Checks the handles and rights, locks the table and sends the update one of three ways: to the
// journal, to the server or to the local rewrite. The block and the expression must belong to the
// same table and database, because the rows found by the one are changed by the other. On any
// failure the count is 0.
std::int32_t UpdateRows(std::int32_t hub, std::int32_t hexp, UpdateProc, std::int32_t *count)
{
    if (hub == 0)
        return DBERR_NULL_HUB;
    if (hexp == 0)
        return DBERR_NULL_HEXP;
    QExpr *block = nullptr, *expression = nullptr;
    if (std::int32_t rc = blockOf(hub, block))
        return rc;
    if (std::int32_t rc = checkHandleAs(hexp, HT_HEXP, expression))
        return rc;
    if (std::int32_t rc = query::CheckExpressionHandle(expression))
        return rc;
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    DatabaseHandle *db = expression->database;
    if (std::int32_t rc = CheckRowAccess(db, DBSF_UPDATE_DATA))
        return rc;
    TableHandle *table = block->table;
    if (!table)
        return DBERR_NULL_HTABLE;
    if (table->database != db)
        return DBERR_INVALID_HEXP;
    if (block->database != db)
        return DBERR_INVALID_HUB;
    if (expression->table != table)
        return DBERR_INVALID_HEXP;
    if (std::int32_t rc = LockPhysicalTable(table, u'W', u'N'))
        return rc;
    std::int32_t rc;
    // every row of the call reaches the log together: a cut leaves all or none
    ChangeGroup group(db);
    const RowJournalHooks &j = GetRowJournalHooks();
    const bool journaled = j.journals && j.journals(db, table);
    // Rows rewritten in place, whatever their order, leave the table whole
    // at every point (their indexes are rebuilt after a crash from the
    // table's marks): their blocks go out together when the call ends.
    // Long values must reach the file before the rows that name them.
    DeferredWrites deferred(db, !journaled && !(table->flags & TF_REMOTE) && !(j.replaying && j.replaying(db)) &&
                                    fixedWidthActions(block));
    // The journal hook is given no count, so *count stays 0 on that way. The other two set it
    // themselves.
    if (journaled)
        rc = j.journalUpdate ? j.journalUpdate(db, block, expression) : DBERR_NOT_SUPPORTED;
    else if (table->flags & TF_REMOTE)
        rc = remote::ServerUpdateRows(table, block, expression, count);
    else
        rc = UpdateRowsLocal(table, expression, block, count);
    // a change that did not reach the file is no success
    if (std::int32_t written = UnlockPhysicalTableWritten(table); written && !rc)
        rc = written;
    // Each closing step runs even when an earlier one failed, and the first error is the one
    // returned. The held blocks go out before the group is finished.
    if (std::int32_t written = deferred.finish(true); written && !rc)
        rc = written;
    if (std::int32_t written = group.finish(); written && !rc)
        rc = written;
    if (rc)
        *count = 0;
    return rc;
}

} // namespace ops
} // namespace karstx
