/*
 * Moves rows between a flat row buffer and their wire form, led by an array of RowColumn that
 * gives type, widths and offset. RowValueBytes sets how many bytes a value takes in the buffer for
 * both directions, and a column of size 0 takes nothing on the wire either. Reading fails the
 * reader when a value's place lies outside the buffer; writing sends an empty value instead. The
 * wire carries no column types, so both sides must use the same columns in the same order.
 */
#include "karstx/core/remote/KarstWireRows.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace karstx::wire {

namespace {

enum : std::uint32_t {
    kChar = 1, kLongVarChar = 2, kNumeric = 3, kDate = 4, kTime = 5, kTimestamp = 6, kTinyInt = 7,
    kSmallInt = 8, kInteger = 9, kFloat = 10, kReal = 11, kBinary = 12, kBoolean = 13, kCounter = 14,
    kByte = 15, kWord = 16, kDword = 17, kUpdateCount = 18, kLongVarBinary = 19, kVarChar = 20,
    kDecimal = 21, kLongInt = 22, kQword = 23,
};

// These travel as counted strings and lie in the row as UTF-16 units. kVarChar and kLongVarChar
// are not among them: their row value is a 4-byte word.
bool isText(std::uint32_t t)
{
    return t == kChar || t == kNumeric || t == kDate || t == kTime || t == kTimestamp || t == kDecimal;
}

void putWord(std::vector<std::uint8_t> &out, std::uint32_t w, bool swap)
{
    if (swap)
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    PackWord(out, w);
}

void putEight(std::vector<std::uint8_t> &out, const std::uint8_t *p, bool swap)
{
    std::uint8_t v[8];
    std::memcpy(v, p, 8);
    if (swap)
        for (int i = 0; i < 4; ++i)
            std::swap(v[i], v[7 - i]);
    Pack8(out, v);
}

std::uint64_t readLE(const std::uint8_t *p, std::size_t n)
{
    std::uint64_t v = 0;
    std::memcpy(&v, p, n); // the row buffer is in the machine's order
    return v;
}

} // namespace

// Text of width 10 without a byteWidth takes 22 bytes. A kBinary column of byteWidth 0 gives 0 and
// is skipped in both directions.
std::size_t RowValueBytes(const RowColumn &c)
{
    switch (c.type) {
    case kChar: case kNumeric: case kDate: case kTime: case kTimestamp: case kDecimal:
        // an engine column gives its stored bytes; a bare layout its
        // characters and a terminator
        return c.byteWidth ? c.byteWidth : (std::size_t(c.width) + 1) * 2;
    case kTinyInt: case kByte: return 1;
    case kSmallInt: case kBoolean: case kWord: case kUpdateCount: return 2;
    case kFloat: case kLongInt: case kQword: return 8;
    case kBinary: return c.byteWidth;
    case kLongVarChar: case kLongVarBinary: case kVarChar: case kInteger: case kReal: case kCounter: case kDword:
        return 4;
    default: return 0;
    }
}

bool UnpackRowValues(ReplyReader &r, const RowColumn *columns, std::size_t count, std::uint8_t *row,
                     std::size_t rowSize)
{
    for (std::size_t i = 0; i < count && r.ok(); ++i) {
        const RowColumn &c = columns[i];
        std::size_t need = RowValueBytes(c);
        if (need == 0)
            continue;
        // Testing the offset first keeps the subtraction from wrapping. In a row of 100 bytes,
        // offset 96 leaves 4, so a value of 8 fails.
        if (!row || c.offset > rowSize || need > rowSize - c.offset)
            return r.fail(), false;
        std::uint8_t *at = row + c.offset;
        if (isText(c.type)) {
            // need / 2 guards against a width larger than the stored bytes. string(units) cuts the
            // text to fit, so units - text.size() below cannot wrap.
            const std::size_t units = std::min<std::size_t>(c.width, need / 2);
            std::u16string text = r.string(units);
            std::u16string value;
            // In five units "AB" is followed by three spaces, while a kNumeric "12" has them in
            // front; dates and times are left short.
            if (c.type == kChar || c.type == kDecimal)
                value = text + std::u16string(units - text.size(), u' ');
            else if (c.type == kNumeric)
                value = std::u16string(units - text.size(), u' ') + text;
            else
                value = text;
            std::memset(at, 0, need);
            std::memcpy(at, value.data(), value.size() * 2);
            continue;
        }
        switch (c.type) {
        case kFloat: {
            // The word in front of the value is read and dropped; PackRowValues writes 1 there.
            r.word();
            auto v = r.eight();
            std::memcpy(at, v.data(), 8);
            break;
        }
        case kReal: {
            r.word();
            // The wire holds an 8-byte double for this type, the row a 4-byte float.
            float f = static_cast<float>(r.real());
            std::memcpy(at, &f, 4);
            break;
        }
        case kLongInt: case kQword: {
            auto v = r.eight();
            std::memcpy(at, v.data(), 8);
            break;
        }
        case kBinary: {
            std::vector<std::uint8_t> b = r.bytes(c.byteWidth);
            std::memset(at, 0, need);
            if (!b.empty())
                std::memcpy(at, b.data(), b.size());
            break;
        }
        default: { // whole numbers and item references: a word, kept to the value's width
            std::uint32_t w = r.word();
            // On a little-endian machine this keeps the low bytes: 0xFFFFFFFE in two bytes is FE
            // FF, which is -2 as kSmallInt.
            std::memcpy(at, &w, need);
            break;
        }
        }
    }
    return r.ok();
}

bool UnpackRowList(ReplyReader &r, const RowColumn *columns, std::size_t count, std::size_t rowWidth,
                   std::vector<std::vector<std::uint8_t>> &rows)
{
    rows.clear();
    // The fewest bytes a row can take on the wire (at least one, so that
    // rows of no columns cannot be claimed by the billion).
    std::size_t least = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t t = columns[i].type;
        if (RowValueBytes(columns[i]) == 0)
            continue;
        // A kChar, a kFloat and a kInteger column make 4 + 12 + 4 = 20, so 100 bytes left can hold
        // at most 5 rows.
        least += (t == kFloat || t == kReal) ? 12 : (t == kLongInt || t == kQword) ? 8 : 4;
    }
    std::uint32_t n = r.word();
    if (!r.countFits(n, least ? least : 1))
        return r.fail(), false;
    rows.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        rows.emplace_back(rowWidth, 0);
        if (!UnpackRowValues(r, columns, count, rows.back().data(), rowWidth)) {
            // One bad row discards those already read, so the caller gets no partial list.
            rows.clear();
            return false;
        }
    }
    return r.ok();
}

void PackRowValues(std::vector<std::uint8_t> &out, const RowColumn *columns, std::size_t count,
                   const std::uint8_t *row, std::size_t rowSize, bool swap)
{
    for (std::size_t i = 0; i < count; ++i) {
        const RowColumn &c = columns[i];
        std::size_t need = RowValueBytes(c);
        if (need == 0)
            continue;
        std::vector<std::uint8_t> zero;
        const std::uint8_t *at;
        if (row && c.offset <= rowSize && need <= rowSize - c.offset) {
            at = row + c.offset;
        } else {
            zero.assign(need, 0); // a column outside the buffer travels empty
            at = zero.data();
        }
        if (isText(c.type)) {
            std::u16string text;
            // A value that fills its bytes has no terminator, so the width and the byte size end
            // the loop too.
            for (std::size_t k = 0; k < c.width && 2 * k + 1 < need; ++k) {
                char16_t u = static_cast<char16_t>(at[2 * k] | (at[2 * k + 1] << 8));
                if (!u)
                    break;
                text += u;
            }
            // Drops the spaces that UnpackRowValues adds, on both sides whatever the text type; a
            // blank value becomes an empty string.
            std::size_t a = text.find_first_not_of(u' ');
            text = a == std::u16string::npos ? std::u16string() : text.substr(a, text.find_last_not_of(u' ') - a + 1);
            PackString(out, text);
            continue;
        }
        switch (c.type) {
        case kFloat:
            putWord(out, 1, swap);
            putEight(out, at, swap);
            break;
        case kReal: {
            putWord(out, 1, swap);
            float f;
            std::memcpy(&f, at, 4);
            double d = f;
            putEight(out, reinterpret_cast<const std::uint8_t *>(&d), swap);
            break;
        }
        case kLongInt: case kQword: putEight(out, at, swap); break;
        case kBinary: {
            putWord(out, c.byteWidth, swap);
            // The bytes are copied as they lie; only the count in front follows swap.
            out.insert(out.end(), at, at + c.byteWidth);
            PadTo4(out);
            break;
        }
        case kTinyInt:
            // The signed cast extends the sign: FE goes out as 0xFFFFFFFE. A kByte takes the
            // default case and gives 0x000000FE.
            putWord(out, static_cast<std::uint32_t>(static_cast<std::int8_t>(readLE(at, 1))), swap);
            break;
        case kSmallInt: case kBoolean:
            putWord(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(readLE(at, 2))), swap);
            break;
        default: putWord(out, static_cast<std::uint32_t>(readLE(at, need)), swap); break;
        }
    }
}

} // namespace karstx::wire
