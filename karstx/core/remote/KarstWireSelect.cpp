/*
 * Reads and writes the table description and the select header, with each Pack function mirroring
 * the field order of its Unpack function, so a change to one needs the same change in the other.
 * Optional parts follow a flag word. The unpackers start from a cleared result, check counts
 * against the rest of the reply and report failure through the shared reader. Rows are not handled
 * here: the description ends with their count.
 */
#include "karstx/core/remote/KarstWireSelect.h"

#include <cstring>

namespace karstx::wire {

namespace {

std::uint32_t bswap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void packNames(std::vector<std::uint8_t> &out, const std::vector<std::u16string> &names, bool swap)
{
    // Only the count follows swap. A string has the same bytes for either order, since its own
    // count has a fixed byte order.
    PackWordAs(out, static_cast<std::uint32_t>(names.size()), swap);
    for (const std::u16string &n : names)
        PackString(out, n);
}

bool readNames(ReplyReader &r, std::vector<std::u16string> &names, std::size_t keep)
{
    std::uint32_t n = r.word();
    if (!r.countFits(n, 4))
        return r.fail(), false;
    for (std::uint32_t i = 0; i < n && r.ok(); ++i)
        names.push_back(r.string(keep));
    return r.ok();
}

} // namespace

// PackWord writes the low byte first, so a swapped 1 goes out as 00 00 00 01.
void PackWordAs(std::vector<std::uint8_t> &out, std::uint32_t word, bool swap) { PackWord(out, swap ? bswap32(word) : word); }

bool UnpackTableDescription(ReplyReader &r, TableDescription &t)
{
    t = TableDescription{};
    t.name = r.string(32);
    t.flags = r.word();
    for (std::uint32_t &w : t.layout)
        w = r.word();
    std::uint32_t columns = r.word();
    // A column is at least two strings and fourteen words.
    if (!r.countFits(columns, 64))
        return r.fail(), false;
    for (std::uint32_t i = 0; i < columns && r.ok(); ++i) {
        // This form carries no default value, so defaultValue stays empty and the minimum is 8 +
        // 56 = 64 bytes.
        WireColumn c;
        c.name = r.string(32);
        c.secondName = r.string(32);
        for (std::uint32_t &w : c.words)
            w = r.word();
        t.columns.push_back(std::move(c));
    }
    t.kind = r.word();
    t.rowCount = r.word();
    // Only 1 means present; with another value no list is read.
    t.hasColumnList = r.word() == 1;
    if (t.hasColumnList) {
        std::uint32_t n = r.word();
        if (!r.countFits(n, 8))
            return r.fail(), false;
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
            // Taken first in its own statement, because the evaluation order of two string() calls
            // in one argument list is not fixed.
            std::u16string column = r.string(32);
            t.columnList.emplace_back(std::move(column), r.string(32));
        }
    }
    t.vardataBase = r.string(32);
    // The result can be ignored: a failure stays in the reader and shows in the ok() at the end.
    readNames(r, t.indexNames, 32);
    t.baseName = r.string(32);
    t.hasRanges = r.word() == 1;
    if (t.hasRanges && !UnpackRangeSet(r, t.ranges))
        return false;
    t.rowsFollow = r.word() == 1;
    if (t.rowsFollow) {
        t.rowsInReply = r.word();
        // A row is at least a word: a count beyond that is refused before
        // anything is made for it.
        if (!r.countFits(t.rowsInReply, 4))
            return r.fail(), false;
    }
    return r.ok();
}

void PackTableDescription(std::vector<std::uint8_t> &out, const TableDescription &t, bool swap)
{
    auto word = [&](std::uint32_t w) { PackWordAs(out, w, swap); };
    PackString(out, t.name);
    word(t.flags);
    for (std::uint32_t w : t.layout)
        word(w);
    word(static_cast<std::uint32_t>(t.columns.size()));
    for (const WireColumn &c : t.columns) {
        PackString(out, c.name);
        PackString(out, c.secondName);
        for (std::uint32_t w : c.words)
            word(w);
    }
    word(t.kind);
    word(t.rowCount);
    word(t.hasColumnList ? 1 : 0);
    if (t.hasColumnList) {
        word(static_cast<std::uint32_t>(t.columnList.size()));
        for (const auto &[column, table] : t.columnList) {
            PackString(out, column);
            PackString(out, table);
        }
    }
    PackString(out, t.vardataBase);
    packNames(out, t.indexNames, swap);
    PackString(out, t.baseName);
    word(t.hasRanges ? 1 : 0);
    if (t.hasRanges)
        PackRangeSet(out, t.ranges, swap);
    word(t.rowsFollow ? 1 : 0);
    // Written as given; the caller has to append that many rows itself.
    if (t.rowsFollow)
        word(t.rowsInReply);
}

bool UnpackSelectHeader(ReplyReader &r, SelectHeader &h)
{
    h = SelectHeader{};
    r.word(); // not used
    h.kind = r.word();
    // Kind 1 carries one id, kind 0 two ids and a name. Another kind ends after the two leading
    // words and still succeeds.
    if (h.kind == 1) {
        h.serverSelectId = r.word();
    } else if (h.kind == 0) {
        h.serverSelectId = r.word();
        h.serverTableId = r.word();
        h.tableName = r.string(32);
    }
    return r.ok();
}

void PackSelectHeader(std::vector<std::uint8_t> &out, const SelectHeader &h, bool swap)
{
    PackWordAs(out, 0, swap);
    PackWordAs(out, h.kind, swap);
    if (h.kind == 1) {
        PackWordAs(out, h.serverSelectId, swap);
    } else if (h.kind == 0) {
        PackWordAs(out, h.serverSelectId, swap);
        PackWordAs(out, h.serverTableId, swap);
        PackString(out, h.tableName);
    }
}

} // namespace karstx::wire
