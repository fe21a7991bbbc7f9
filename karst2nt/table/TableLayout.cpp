/*
 * Lays out a table's columns and converts single rows between the engine's row buffer and the
 * packed file record. calcOffsets must run first: it stores in each column the offsets and file
 * width that the other functions read from the table record. columnsFit then checks those offsets
 * against a record length, and encodeRow and decodeRow walk the columns in order, copying each
 * value from one offset to the other. Narrow text changes width on the way, and other values keep
 * theirs but may have their byte order turned.
 */
#include "karst2nt/table/TableLayout.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "karst2nt/table/DriverCommon.h"

namespace karst2nt {

using namespace karstx::coltype;
using karstx::TableColumn;
using karstx::TableHandle;

namespace {

bool isTextClass(std::uint32_t type) { return type == CT_CHAR || isNarrowText(type); }

// Natural size of the fixed-width types; 0 for the others.
std::uint32_t fixedSize(std::uint32_t type)
{
    // The long and variable types count as 4 bytes here, so copyValue turns them round as one
    // 32-bit number.
    switch (type) {
    case CT_TINYINT:
    case CT_BYTE: return 1;
    case CT_SMALLINT:
    case CT_WORD:
    case CT_UPDATECOUNT: return 2;
    case CT_LONGVARCHAR:
    case CT_INTEGER:
    case CT_REAL:
    case CT_COUNTER:
    case CT_DWORD:
    case CT_LONGVARBINARY:
    case CT_VARCHAR: return 4;
    case CT_FLOAT:
    case CT_LONGINT:
    case CT_QWORD: return 8;
    default: return 0;
    }
}

// Divides rather than masks, so the step need not be a power of two; 13 with step 8 gives 20 / 8 *
// 8 = 16.
std::uint32_t roundUp(std::uint32_t v, std::uint32_t step) { return step <= 1 ? v : (v + step - 1) / step * step; }

std::uint32_t databaseAlignment(const TableHandle &t)
{
    // A missing database or a value other than 1, 2, 4 or 8 falls back to 8.
    std::uint32_t a = t.database ? t.database->alignment : 0;
    return (a == 1 || a == 2 || a == 4 || a == 8) ? a : 8;
}

} // namespace

std::uint32_t alignmentClass(const TableColumn &c)
{
    if (isTextClass(c.type))
        return 2;
    if (c.type == CT_BINARY)
        return 1;
    return c.byteWidth;
}

std::uint32_t fileWidthOf(std::uint32_t type, std::uint32_t width, std::uint32_t byteWidth)
{
    // Narrow text takes one byte per character in the file, while its byteWidth covers the wider
    // characters of the row buffer.
    return isNarrowText(type) ? width : byteWidth;
}

std::uint32_t alignUp(std::uint32_t o, std::uint32_t step, std::uint32_t limit)
{
    if (o == 0 || step <= 1)
        return o;
    // The limit caps wide columns: offset 9 with step 8 and limit 2 goes to 10, not 16.
    std::uint32_t a = std::min(step, limit);
    return roundUp(o, a);
}

std::uint32_t slotShift(std::uint32_t recordLength)
{
    // Each record has one extra byte in its slot; the sum is 64-bit so that the largest length
    // cannot wrap to 0.
    std::uint64_t b = std::uint64_t(recordLength) + 1;
    if (b > 1024)
        return 1;
    if (b > 512)
        return 2;
    // Finds the smallest shift, at least 1, whose slots fill 4096 bytes or more. For length 99 a
    // slot is 100 bytes: 32 slots give 3200, 64 give 6400, so the result is 6.
    std::uint32_t s = 1;
    while ((std::uint64_t(1) << s) * b < 4096)
        ++s;
    return s;
}

// Builds six layouts in one pass: the packed file record, the row buffer, and A to D, which differ
// in column width and alignment step. A 6-byte binary column followed by a 4-byte integer puts the
// integer at 6 in the file and at 8 in the row, giving a record length of 10 and a row buffer of
// 16.
void calcOffsets(TableHandle &t)
{
    t.recordLength = t.rowBufferWidth = t.widthA = t.widthB = t.widthC = t.widthD = 0;
    t.totalByteWidth = t.widthAUnrounded = 0;
    if (!t.columns)
        return;
    const std::uint32_t dbAlign = databaseAlignment(t);
    std::uint32_t file = 0, row = 0, a = 0, b = 0, c = 0, d = 0, total = 0, largest = 0;
    for (std::uint32_t i = 0; i < t.columnCount; ++i) {
        TableColumn &col = t.columns[i];
        col.fileWidth = fileWidthOf(col.type, col.width, col.byteWidth);
        col.fileOffset = file;
        file += col.fileWidth;
        total += col.byteWidth;

        const std::uint32_t cls = alignmentClass(col);
        largest = std::max(largest, cls);
        // A and C pack text and binary without gaps and align only the other types; B and D align
        // text to 2 as well.
        const std::uint32_t stepA = (isTextClass(col.type) || col.type == CT_BINARY) ? 1 : col.byteWidth;
        col.rowOffset = alignUp(row, cls, 8);
        col.offsetA = alignUp(a, stepA, dbAlign);
        col.offsetC = alignUp(c, stepA, dbAlign);
        col.offsetB = alignUp(b, cls, dbAlign);
        col.offsetD = alignUp(d, cls, dbAlign);
        row = col.rowOffset + col.byteWidth;
        a = col.offsetA + col.bufferWidthBool;
        c = col.offsetC + col.byteWidth;
        b = col.offsetB + col.bufferWidth;
        d = col.offsetD + col.byteWidth;
    }
    // The closing round-up follows the widest class seen: 2 or 4 lowers the step to that, and any
    // other value keeps the database's alignment.
    std::uint32_t finalStep = dbAlign;
    if (largest == 2)
        finalStep = std::min(finalStep, 2u);
    else if (largest == 4)
        finalStep = std::min(finalStep, 4u);
    t.recordLength = file;
    t.totalByteWidth = total;
    t.rowBufferWidth = roundUp(row, 8);
    t.widthAUnrounded = a;
    t.widthA = roundUp(a, finalStep);
    t.widthB = roundUp(b, finalStep);
    t.widthC = roundUp(c, finalStep);
    t.widthD = roundUp(d, finalStep);
}

bool columnsFit(const TableHandle &t, std::uint32_t recordLength)
{
    if (t.columnCount && !t.columns)
        return false;
    // Uses the offsets as calcOffsets left them, so a changed column list needs that call first.
    for (std::uint32_t i = 0; i < t.columnCount; ++i) {
        const TableColumn &c = t.columns[i];
        // Added in 64 bits, so a huge offset cannot wrap round and pass.
        if (std::uint64_t(c.fileOffset) + c.fileWidth > recordLength)
            return false;
        // widenText writes two bytes per character, so the row's field must have room for twice
        // the width.
        if (isNarrowText(c.type) && std::uint64_t(c.width) * 2 > c.byteWidth)
            return false;
    }
    return true;
}

namespace {

// Copies n bytes; the widths of the number types are copied inline.
inline void copyBytes(std::uint8_t *dst, const std::uint8_t *src, std::uint32_t n)
{
    switch (n) {
    case 1: *dst = *src; break;
    case 2: std::memcpy(dst, src, 2); break;
    case 4: std::memcpy(dst, src, 4); break;
    case 8: std::memcpy(dst, src, 8); break;
    default: std::memcpy(dst, src, n); break;
    }
}

// A value that is the same in the row buffer and the file record, copied
// and, for a file of the other order, turned round.
inline void copyValue(const TableColumn &c, const std::uint8_t *src, std::uint8_t *dst, bool swapped)
{
    const std::uint32_t n = c.fileWidth;
    copyBytes(dst, src, n);
    if (!swapped)
        return;
    if (c.type == CT_CHAR) {
        // Text is swapped per character, keeping the characters in order; reversing the whole
        // field would turn the string backwards.
        for (std::uint32_t k = 0; k + 1 < n; k += 2)
            std::swap(dst[k], dst[k + 1]);
    } else if (fixedSize(c.type) == n && n > 1) {
        // Only a value stored at its type's natural size is reversed; binary data and odd widths
        // keep their bytes as they are.
        std::reverse(dst, dst + n);
    }
}

// The low byte of each character of a row's text.
inline void narrowText(const std::uint8_t *src, std::uint8_t *dst, std::uint32_t n)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::uint32_t k = 0; k < n; ++k)
            dst[k] = src[2 * k];
    } else {
        for (std::uint32_t k = 0; k < n; ++k)
            dst[k] = src[2 * k + 1];
    }
}

// Each byte of a narrow text as a character of the row, four at a time
// where the characters are stored low byte first.
inline void widenText(const std::uint8_t *src, std::uint8_t *dst, std::uint32_t n)
{
    std::uint32_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 4 <= n; k += 4) {
            std::uint32_t four;
            std::memcpy(&four, src + k, 4);
            std::uint64_t w = four;
            // Spreads four bytes over eight in two steps: 41 42 43 44 loads as 0x44434241, becomes
            // 0x0000444300004241, then 0x0044004300420041.
            w = (w | (w << 16)) & 0x0000FFFF0000FFFFull;
            w = (w | (w << 8)) & 0x00FF00FF00FF00FFull;
            std::memcpy(dst + 2 * k, &w, 8);
        }
    }
    // Takes the last one to three characters, or the whole text on a high-byte-first machine.
    for (; k < n; ++k) {
        std::uint16_t ch = src[k];
        std::memcpy(dst + 2 * k, &ch, 2);
    }
}

} // namespace

void encodeRow(const TableHandle &t, const std::uint8_t *row, std::uint8_t *record, bool swapped)
{
    for (std::uint32_t i = 0; i < t.columnCount; ++i) {
        const TableColumn &c = t.columns[i];
        const std::uint8_t *src = row + c.rowOffset;
        std::uint8_t *dst = record + c.fileOffset;
        // Narrow text has one byte per character and so no byte order; the swapped flag does not
        // matter to it.
        if (isNarrowText(c.type)) {
            narrowText(src, dst, c.fileWidth);
            continue;
        }
        copyValue(c, src, dst, swapped);
    }
}

void decodeColumn(const TableColumn &c, const std::uint8_t *record, std::uint8_t *row, bool swapped)
{
    // Touches only this column's bytes in the row, so a caller can decode a few columns without
    // filling the rest.
    const std::uint8_t *src = record + c.fileOffset;
    std::uint8_t *dst = row + c.rowOffset;
    if (isNarrowText(c.type)) {
        widenText(src, dst, c.fileWidth);
        return;
    }
    copyValue(c, src, dst, swapped);
}

void decodeRow(const TableHandle &t, const std::uint8_t *record, std::uint8_t *row, bool swapped)
{
    for (std::uint32_t i = 0; i < t.columnCount; ++i)
        decodeColumn(t.columns[i], record, row, swapped);
}

} // namespace karst2nt
