#include "karstx/core/remote/KarstWireSelect.h"

#include <cstring>

namespace karstx::wire {

namespace {

// Column type codes as the row form knows them.
enum : std::uint32_t {
    kChar = 1, kLongVarchar = 2, kNumeric = 3, kDate = 4, kTime = 5, kTimestamp = 6, kTinyint = 7,
    kSmallint = 8, kInteger = 9, kFloat = 10, kReal = 11, kBinary = 12, kBoolean = 13, kCounter = 14,
    kByte = 15, kWord = 16, kDword = 17, kUpdateCount = 18, kLongVarbinary = 19, kVarchar = 20,
    kDecimal = 21, kLongint = 22, kQword = 23,
};

bool isText(std::uint32_t t)
{
    return t == kChar || t == kNumeric || t == kDate || t == kTime || t == kTimestamp || t == kDecimal;
}

std::uint32_t bswap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void put8(std::vector<std::uint8_t> &out, const void *eight, bool swap)
{
    std::uint8_t b[8];
    std::memcpy(b, eight, 8);
    if (swap)
        for (int i = 0; i < 4; ++i)
            std::swap(b[i], b[7 - i]);
    Pack8(out, b);
}

std::uint64_t readField(const std::uint8_t *at, std::size_t n)
{
    std::uint64_t v = 0;
    std::memcpy(&v, at, n);
    return v;
}

void packBytesAs(std::vector<std::uint8_t> &out, const std::uint8_t *p, std::uint32_t n, bool swap)
{
    if (!n) {
        PackWordAs(out, 0, swap);
        return;
    }
    PackWordAs(out, n, swap);
    out.insert(out.end(), p, p + n);
    PadTo4(out);
}

void packNames(std::vector<std::uint8_t> &out, const std::vector<std::u16string> &names, bool swap)
{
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

void PackWordAs(std::vector<std::uint8_t> &out, std::uint32_t word, bool swap) { PackWord(out, swap ? bswap32(word) : word); }

void PackRowValues(std::vector<std::uint8_t> &out, const std::vector<RowColumn> &columns, const std::uint8_t *row,
                   bool swap)
{
    for (const RowColumn &c : columns) {
        const std::uint8_t *at = row + c.offset;
        switch (c.type) {
        case kChar: case kNumeric: case kDate: case kTime: case kTimestamp: case kDecimal: {
            std::u16string text;
            for (std::uint32_t i = 0; 2 * i + 1 < c.byteWidth; ++i) {
                char16_t u = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
                if (!u)
                    break;
                text += u;
            }
            std::size_t a = text.find_first_not_of(u' ');
            text = a == std::u16string::npos ? std::u16string() : text.substr(a, text.find_last_not_of(u' ') - a + 1);
            PackString(out, text);
            break;
        }
        case kTinyint: PackWordAs(out, static_cast<std::uint32_t>(static_cast<std::int8_t>(at[0])), swap); break;
        case kSmallint: case kBoolean:
            PackWordAs(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(readField(at, 2))), swap);
            break;
        case kByte: PackWordAs(out, at[0], swap); break;
        case kWord: case kUpdateCount: PackWordAs(out, static_cast<std::uint32_t>(readField(at, 2)), swap); break;
        case kInteger: case kCounter: case kDword: case kLongVarchar: case kVarchar: case kLongVarbinary:
            PackWordAs(out, static_cast<std::uint32_t>(readField(at, 4)), swap);
            break;
        case kFloat: {
            PackWordAs(out, 1, swap);
            put8(out, at, swap);
            break;
        }
        case kReal: {
            PackWordAs(out, 1, swap);
            float f;
            std::memcpy(&f, at, 4);
            double d = f;
            put8(out, &d, swap);
            break;
        }
        case kBinary: packBytesAs(out, at, c.byteWidth, swap); break;
        case kLongint: case kQword: put8(out, at, swap); break;
        default: break;
        }
    }
}

bool UnpackRowValues(ReplyReader &r, const std::vector<RowColumn> &columns, std::uint8_t *row, std::size_t rowBytes)
{
    std::memset(row, 0, rowBytes);
    for (const RowColumn &c : columns) {
        if (c.type < 1 || c.type > kQword)
            continue;
        if (c.offset > rowBytes || c.byteWidth > rowBytes - c.offset) {
            r.fail();
            return false;
        }
        std::uint8_t *at = row + c.offset;
        auto store = [&](std::uint64_t v, std::size_t n) { std::memcpy(at, &v, n < c.byteWidth ? n : c.byteWidth); };
        if (isText(c.type)) {
            std::size_t units = c.byteWidth / 2;
            std::u16string text = r.string(units);
            std::u16string field = text;
            if (c.type == kChar || c.type == kDecimal)
                field.resize(units, u' ');
            else if (c.type == kNumeric && text.size() < units)
                field = std::u16string(units - text.size(), u' ') + text;
            for (std::size_t i = 0; i < field.size() && i < units; ++i) {
                at[2 * i] = static_cast<std::uint8_t>(field[i]);
                at[2 * i + 1] = static_cast<std::uint8_t>(field[i] >> 8);
            }
            continue;
        }
        switch (c.type) {
        case kFloat: case kReal: {
            r.word();
            double d = r.real();
            if (c.type == kFloat) {
                if (c.byteWidth >= 8)
                    std::memcpy(at, &d, 8);
            } else if (c.byteWidth >= 4) {
                float f = static_cast<float>(d);
                std::memcpy(at, &f, 4);
            }
            break;
        }
        case kBinary: {
            std::vector<std::uint8_t> b = r.bytes(c.byteWidth);
            if (!b.empty())
                std::memcpy(at, b.data(), b.size());
            break;
        }
        case kLongint: case kQword: {
            std::array<std::uint8_t, 8> v = r.eight();
            if (c.byteWidth >= 8)
                std::memcpy(at, v.data(), 8);
            break;
        }
        case kTinyint: case kByte: store(r.word(), 1); break;
        case kSmallint: case kBoolean: case kWord: case kUpdateCount: store(r.word(), 2); break;
        default: store(r.word(), 4); break;
        }
    }
    return r.ok();
}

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
        WireColumn c;
        c.name = r.string(32);
        c.secondName = r.string(32);
        for (std::uint32_t &w : c.words)
            w = r.word();
        t.columns.push_back(std::move(c));
    }
    t.kind = r.word();
    t.rowCount = r.word();
    t.hasColumnList = r.word() == 1;
    if (t.hasColumnList) {
        std::uint32_t n = r.word();
        if (!r.countFits(n, 8))
            return r.fail(), false;
        for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
            std::u16string column = r.string(32);
            t.columnList.emplace_back(std::move(column), r.string(32));
        }
    }
    t.vardataBase = r.string(32);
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
    if (t.rowsFollow)
        word(t.rowsInReply);
}

bool UnpackSelectHeader(ReplyReader &r, SelectHeader &h)
{
    h = SelectHeader{};
    r.word(); // not used
    h.kind = r.word();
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
