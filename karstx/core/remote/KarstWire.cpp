/*
 * Turns words, strings, byte runs, range sets and the database description into bytes and back.
 * The Pack functions append to one growing vector, and padding counts from its start, so a message
 * is built in order from its first byte. Reading goes through ReplyReader, whose position and ok
 * flag carry the state between calls: once a read fails, later reads give zeros or empty values,
 * so the unpackers can read field after field and test ok() at a few points. Item counts pass
 * through countFits before memory is reserved for them.
 */
#include "karstx/core/remote/KarstWire.h"

#include <cstring>

namespace karstx::wire {

namespace {

std::uint32_t bswap32(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t w)
{
    // Shifting gives the low byte first on a machine of either order: 0xBABE0001 goes out as 01 00
    // BE BA.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
}

std::size_t unitCount(const char16_t *t)
{
    std::size_t n = 0;
    while (t[n])
        ++n;
    return n;
}

void packUnits(std::vector<std::uint8_t> &out, const char16_t *t, std::size_t n)
{
    if (n == 0) {
        put32(out, 1); // the byte 1, its zero byte and padding
        return;
    }
    std::uint64_t count = std::uint64_t(n) + 1;
    if (count < 128) {
        out.push_back(static_cast<std::uint8_t>(count));
    } else {
        // 199 units give a count of 200 and the bytes 80 00 00 C8; the set top bit tells the
        // reader that the count takes four bytes.
        std::uint32_t c = static_cast<std::uint32_t>(count) | 0x80000000u;
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<std::uint8_t>(c >> (8 * i)));
    }
    // Each unit is encoded by itself, so a surrogate pair takes two three-byte forms and not the
    // four bytes of standard UTF-8. stringCounted reverses it the same way. Unit 0x20AC becomes E2
    // 82 AC.
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t u = t[i];
        if (u < 0x80) {
            out.push_back(static_cast<std::uint8_t>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<std::uint8_t>(0xC0 | (u >> 6)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<std::uint8_t>(0xE0 | (u >> 12)));
            out.push_back(static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<std::uint8_t>(0x80 | (u & 0x3F)));
        }
    }
    out.push_back(0);
    PadTo4(out);
}

} // namespace

// Expects the word as read without swapping. A server of the other order sends code 5 as BA BE 00
// 05, which reads as 0x0500BEBA; the low half matches, and exchanging the two bytes of the high
// half 0x0500 gives 5.
std::int32_t DecodeReplySignature(std::uint32_t word, bool &swap)
{
    if ((word >> 16) == 0xBABEu) {
        swap = false;
        return static_cast<std::int32_t>(word & 0xFFFFu);
    }
    if ((word & 0xFFFFu) == 0xBEBAu) {
        swap = true;
        std::uint32_t hi = word >> 16;
        return static_cast<std::int32_t>(((hi & 0xFF) << 8) | (hi >> 8));
    }
    return -1;
}

void PadTo4(std::vector<std::uint8_t> &out)
{
    while (out.size() % 4)
        out.push_back(0);
}

void PackWord(std::vector<std::uint8_t> &out, std::uint32_t word) { put32(out, word); }

void Pack8(std::vector<std::uint8_t> &out, const void *eightBytes)
{
    const auto *p = static_cast<const std::uint8_t *>(eightBytes);
    out.insert(out.end(), p, p + 8);
}

void PackString(std::vector<std::uint8_t> &out, const char16_t *text)
{
    // Null gives 00 00 00 00 and an empty text 01 00 00 00, so the count tells them apart although
    // both read back as an empty text.
    if (!text) {
        put32(out, 0);
        return;
    }
    packUnits(out, text, unitCount(text));
}

void PackString(std::vector<std::uint8_t> &out, const std::u16string &text)
{
    packUnits(out, text.data(), text.size());
}

void PackBytes(std::vector<std::uint8_t> &out, const void *bytes, std::int32_t count)
{
    if (count <= 0 || !bytes) {
        put32(out, 0);
        return;
    }
    put32(out, static_cast<std::uint32_t>(count));
    const auto *p = static_cast<const std::uint8_t *>(bytes);
    out.insert(out.end(), p, p + count);
    PadTo4(out);
}

// Worst case: a four-byte count, three bytes per unit, the zero byte and three of padding. Ten
// units give 38.
std::size_t SizePackedString(std::size_t units) { return 4 + 3 * units + 1 + 3; }

// ---- reader ----

void ReplyReader::align()
{
    // Position 5 rounds up to 8. If the reply ends at 6 the reader fails, so padding that is cut
    // off counts as a short reply.
    std::size_t p = (pos_ + 3) & ~std::size_t(3);
    if (p > size_)
        fail();
    else
        pos_ = p;
}

bool ReplyReader::raw(void *dst, std::size_t n)
{
    // pos_ is kept at or below size_, so the subtraction cannot wrap, while pos_ + n could for a
    // huge n.
    if (!ok_ || n > size_ - pos_) {
        fail();
        if (dst && n)
            std::memset(dst, 0, n);
        return false;
    }
    if (dst && n)
        std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return true;
}

bool ReplyReader::skip(std::size_t n) { return raw(nullptr, n); }

std::uint32_t ReplyReader::word()
{
    std::uint8_t b[4];
    if (!raw(b, 4))
        return 0;
    std::uint32_t w = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                      (std::uint32_t(b[3]) << 24);
    return swap_ ? bswap32(w) : w;
}

bool ReplyReader::countFits(std::uint32_t count, std::size_t minBytes) const
{
    if (!ok_)
        return false;
    // Dividing avoids the overflow that count * minBytes could have. With 100 bytes left and 8 per
    // item, 12 items pass and 13 do not.
    return minBytes == 0 || count <= (size_ - pos_) / minBytes;
}

std::u16string ReplyReader::stringCounted(std::uint32_t &count)
{
    count = 0;
    std::u16string text;
    if (!ok_ || pos_ >= size_) {
        fail();
        return text;
    }
    std::uint8_t first = data_[pos_];
    if (first & 0x80) {
        std::uint8_t b[4];
        if (!raw(b, 4))
            return text;
        count = ((std::uint32_t(b[0]) & 0x7F) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
    } else {
        count = first;
        ++pos_;
    }
    // The count includes the zero byte, so one less is kept. It only limits what is stored; the
    // zero byte marks where the text ends.
    std::size_t keep = count > 1 ? count - 1 : 0;
    // Characters up to the zero byte; a zero inside a form also ends the text.
    for (;;) {
        if (pos_ >= size_) {
            fail();
            return {};
        }
        std::uint8_t c = data_[pos_];
        if (c == 0)
            break;
        std::uint32_t u = c;
        std::size_t len = c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        bool cut = false;
        for (std::size_t i = 1; i < len; ++i) {
            if (pos_ + i >= size_) {
                fail();
                return {};
            }
            // Each following byte is tested before the form is decoded. For E2 82 00 the position
            // moves to the 00, the partial form is dropped and the text ends there.
            if (data_[pos_ + i] == 0) {
                pos_ += i;
                cut = true;
                break;
            }
        }
        if (cut)
            break;
        if (len == 2)
            u = ((c & 0x1Fu) << 6) | (data_[pos_ + 1] & 0x3Fu);
        else if (len == 3)
            u = ((c & 0x0Fu) << 12) | ((data_[pos_ + 1] & 0x3Fu) << 6) | (data_[pos_ + 2] & 0x3Fu);
        // Units past the count are still stepped over, so the next field starts in the right
        // place.
        if (text.size() < keep)
            text.push_back(static_cast<char16_t>(u));
        pos_ += len;
    }
    ++pos_; // the zero byte
    align();
    if (!ok_)
        return {};
    return text;
}

std::u16string ReplyReader::string(std::size_t keep)
{
    std::uint32_t count = 0;
    std::u16string t = stringCounted(count);
    if (t.size() > keep)
        t.resize(keep);
    return t;
}

std::vector<std::uint8_t> ReplyReader::bytes(std::size_t keep)
{
    std::int32_t n = sword();
    std::vector<std::uint8_t> out;
    if (!ok_ || n <= 0)
        return out;
    std::size_t count = static_cast<std::size_t>(n);
    if (count > size_ - pos_) {
        fail();
        return out;
    }
    // Copies at most keep bytes but steps over all of them: with count 10 and keep 4, four are
    // returned and the position moves by 10 plus padding.
    out.assign(data_ + pos_, data_ + pos_ + (count < keep ? count : keep));
    pos_ += count;
    align();
    if (!ok_)
        out.clear();
    return out;
}

std::array<std::uint8_t, 8> ReplyReader::eight()
{
    std::array<std::uint8_t, 8> v{};
    if (raw(v.data(), 8) && swap_)
        for (int i = 0; i < 4; ++i)
            std::swap(v[static_cast<std::size_t>(i)], v[static_cast<std::size_t>(7 - i)]);
    return v;
}

double ReplyReader::real()
{
    std::array<std::uint8_t, 8> v = eight();
    double d;
    std::memcpy(&d, v.data(), 8);
    return d;
}

// ---- server path ----

bool SplitServerPath(const char16_t *text, ServerPath &out)
{
    // "a.b[tcp::host;opt]data" gives logon1 "a", logon2 "b", protocol "tcp", address "host",
    // option "opt" and path "data". The result is cleared first, but a false return can still
    // leave logon1 and logon2 filled.
    out = ServerPath{};
    if (!text)
        return false;
    std::u16string_view p = text;
    std::size_t start = p.find_first_not_of(u' ');
    if (start == std::u16string_view::npos)
        return false;
    p.remove_prefix(start);
    auto cut = [](std::u16string_view v, std::size_t limit) { return std::u16string(v.substr(0, limit)); };
    std::size_t dot = p.find(u'.');
    std::size_t open = p.find(u'[', dot == std::u16string_view::npos ? 0 : dot);
    if (dot == std::u16string_view::npos || dot == 0 || open == std::u16string_view::npos)
        return false;
    out.logon1 = cut(p.substr(0, dot), 39);
    out.logon2 = cut(p.substr(dot + 1, open - dot - 1), 23);
    std::size_t close = p.find(u']', open + 1);
    std::size_t marker = p.find(u"::", open + 1);
    if (close == std::u16string_view::npos || marker == std::u16string_view::npos || marker > close)
        return false;
    out.protocol = cut(p.substr(open + 1, marker - open - 1), 39);
    std::u16string_view server = p.substr(marker + 2, close - marker - 2);
    std::size_t semi = server.find(u';');
    out.address = cut(server.substr(0, semi), 39);
    if (semi != std::u16string_view::npos)
        out.option = cut(server.substr(semi + 1), 35);
    out.path = cut(p.substr(close + 1), 259);
    return true;
}

// ---- range sets ----

std::uint64_t RangeSet::rowCount() const
{
    // Ids take precedence: ranges are counted only when there are no ids.
    if (!ids.empty())
        return ids.size();
    std::uint64_t n = 0;
    // Both ends are inclusive, so 5 to 9 counts 5. A reversed pair counts nothing, and overlapping
    // ranges are counted twice.
    for (auto [first, last] : ranges)
        if (last >= first)
            n += std::uint64_t(last) - first + 1;
    return n;
}

void PackRangeSet(std::vector<std::uint8_t> &out, const RangeSet &set, bool swap)
{
    auto word = [&](std::uint32_t w) { put32(out, swap ? bswap32(w) : w); };
    word(static_cast<std::uint32_t>(set.ranges.size()));
    for (auto [first, last] : set.ranges) {
        word(first);
        word(last);
    }
    word(static_cast<std::uint32_t>(set.ids.size()));
    for (std::uint32_t id : set.ids)
        word(id);
}

bool UnpackRangeSet(ReplyReader &r, RangeSet &set)
{
    set = RangeSet{};
    std::uint32_t n = r.word();
    if (!r.countFits(n, 8))
        return r.fail(), false;
    set.ranges.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Read into a local first: C++ does not fix the order in which function arguments are
        // evaluated, so two word() calls in one argument list could exchange the ends.
        std::uint32_t first = r.word();
        set.ranges.emplace_back(first, r.word());
    }
    std::uint32_t m = r.word();
    if (!r.countFits(m, 4))
        return r.fail(), false;
    set.ids.reserve(m);
    for (std::uint32_t i = 0; i < m; ++i)
        set.ids.push_back(r.word());
    return r.ok();
}

// ---- database description ----

namespace {
// A null string is one zero word, and an empty one is padded to the same four bytes.
constexpr std::size_t kMinString = 4;

bool readNames(ReplyReader &r, std::vector<std::u16string> &names, std::size_t keep)
{
    std::uint32_t n = r.word();
    if (!r.countFits(n, kMinString))
        return r.fail(), false;
    names.reserve(n);
    for (std::uint32_t i = 0; i < n && r.ok(); ++i)
        names.push_back(r.string(keep));
    return r.ok();
}
} // namespace

// Fields are read in wire order. A false return can leave db partly filled, so its content counts
// only on true.
bool UnpackDatabase(ReplyReader &r, WireDatabase &db)
{
    db = WireDatabase{};
    db.version = r.string(24);
    db.name = r.string(32);
    db.description = r.string(64);
    db.driverClass = r.string(16);
    db.folder = r.string(256);
    db.tableExt = r.string(8);
    db.indexExt = r.string(8);
    db.vardataExt = r.string(8);
    db.singleWildcard = r.word();
    db.multiWildcard = r.word();
    db.flags = r.word();
    db.retryCount = r.word();
    db.retrySleep = r.word();
    db.stamp = r.word();
    std::uint32_t tables = r.word();
    // The least a table takes: two strings (8), flags (4), eight layout words (32), two counts (8)
    // and the table id (4).
    if (!r.countFits(tables, 56))
        return r.fail(), false;
    db.tables.reserve(tables);
    for (std::uint32_t n = 0; n < tables && r.ok(); ++n) {
        WireTable t;
        t.name = r.string(32);
        t.flags = r.word();
        for (std::uint32_t &w : t.layout)
            w = r.word();
        std::uint32_t columns = r.word();
        // Three strings of at least 4 bytes and fourteen words: 12 + 56.
        if (!r.countFits(columns, 68))
            return r.fail(), false;
        t.columns.reserve(columns);
        for (std::uint32_t c = 0; c < columns && r.ok(); ++c) {
            WireColumn col;
            col.name = r.string(32);
            col.secondName = r.string(32);
            for (std::uint32_t &w : col.words)
                w = r.word();
            col.defaultValue = r.string();
            t.columns.push_back(std::move(col));
        }
        t.vardataBase = r.string(32);
        readNames(r, t.indexNames, 32);
        t.serverTableId = r.word();
        db.tables.push_back(std::move(t));
    }
    db.openMode = r.word();
    std::uint32_t indexes = r.word();
    // Three strings, four words and the count of parts: 12 + 16 + 4.
    if (!r.countFits(indexes, 32))
        return r.fail(), false;
    db.indexes.reserve(indexes);
    for (std::uint32_t n = 0; n < indexes && r.ok(); ++n) {
        WireIndex x;
        x.name = r.string(32);
        x.keyExpression = r.string(104);
        x.tableName = r.string(32);
        x.keyLength = r.word();
        x.flags = r.word();
        x.unused = r.word();
        x.keyKind = r.word();
        readNames(r, x.parts, 32);
        db.indexes.push_back(std::move(x));
    }
    db.session = r.word();
    db.security = r.word();
    std::uint32_t caps = r.word();
    if (!r.countFits(caps, 4))
        return r.fail(), false;
    // Entries 1, 2, 3 ... in order; those past the 32nd are read and dropped.
    for (std::uint32_t i = 0; i < caps; ++i) {
        std::int32_t v = r.sword();
        if (i < db.capabilities.size())
            db.capabilities[i] = v;
    }
    return r.ok();
}

bool IsPlainFileName(const std::u16string &name)
{
    // Only these exact names are refused, so "..data" passes. The colon is barred below because on
    // Windows it can follow a drive letter.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c < 0x20 || c == u':')
            return false;
    return true;
}

} // namespace karstx::wire
