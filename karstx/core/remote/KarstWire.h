#pragma once
// The bytes of client/server requests and replies: words, counted UTF-8
// strings, counted bytes, 8-byte values, row-id range sets and the database
// description. Requests are always written little-endian; a reply may come
// from a server of either order and is read through a bounded reader that
// never reads past the reply, whatever counts it holds.
//
// Only the standard library: the fuzz target links this file alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace karstx::wire {

constexpr std::uint32_t kSignatureBase = 0xBABE0000u;

// Signature word of a reply: the code, or -1 for a word that is no
// signature (the swap flag is then left as it was).
std::int32_t DecodeReplySignature(std::uint32_t word, bool &swap);

// Counted string: the count is the UTF-16 unit count plus one (one byte
// below 128, else four bytes most significant first with the top bit set);
// null is one zero word. Padding aligns to 4 from the start of the buffer.
void PackString(std::vector<std::uint8_t> &out, const char16_t *text);
void PackString(std::vector<std::uint8_t> &out, const std::u16string &text);
void PackBytes(std::vector<std::uint8_t> &out, const void *bytes, std::int32_t count);
void PackWord(std::vector<std::uint8_t> &out, std::uint32_t word);
void Pack8(std::vector<std::uint8_t> &out, const void *eightBytes);
void PadTo4(std::vector<std::uint8_t> &out);
// Upper bound of a packed string's size.
std::size_t SizePackedString(std::size_t units);

// A reply read from its first byte. Every read is checked against the size;
// the first read that does not fit marks the reader failed, returns zero or
// empty values and leaves the position at the end.
class ReplyReader {
public:
    ReplyReader(const std::uint8_t *data, std::size_t size, bool swap = false) : data_(data), size_(size), swap_(swap) {}

    std::uint32_t word();
    std::int32_t sword() { return static_cast<std::int32_t>(word()); }
    std::u16string string(std::size_t keep = SIZE_MAX); // at most keep units kept
    // Text of a counted string with its count (0 or 1 for an empty text).
    std::u16string stringCounted(std::uint32_t &count);
    std::vector<std::uint8_t> bytes(std::size_t keep = SIZE_MAX);
    // Eight bytes in the client's order.
    std::array<std::uint8_t, 8> eight();
    double real();
    // n raw bytes without padding.
    bool raw(void *dst, std::size_t n);
    bool skip(std::size_t n);
    // A count of items, each at least minBytes long, that the rest can hold.
    bool countFits(std::uint32_t count, std::size_t minBytes) const;

    bool ok() const { return ok_; }
    void fail() { ok_ = false; pos_ = size_; }
    bool swap() const { return swap_; }
    void setSwap(bool s) { swap_ = s; }
    std::size_t position() const { return pos_; }
    void seek(std::size_t p) { pos_ = p <= size_ ? p : size_; }
    std::size_t size() const { return size_; }
    std::size_t remaining() const { return size_ - pos_; }
    const std::uint8_t *data() const { return data_; }
    void align();

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool swap_;
    bool ok_ = true;
};

// Server path "logon1.logon2[protocol::address;option]path".
struct ServerPath {
    std::u16string logon1, logon2, protocol, address, option, path;
};
bool SplitServerPath(const char16_t *text, ServerPath &out);

// Row-id range set.
struct RangeSet {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::vector<std::uint32_t> ids;
    std::uint64_t rowCount() const;
};
// In the other byte order when swap is set (a server's side).
void PackRangeSet(std::vector<std::uint8_t> &out, const RangeSet &set, bool swap = false);
bool UnpackRangeSet(ReplyReader &r, RangeSet &set);

// The database description of an open reply and of catalog updates.
struct WireColumn {
    std::u16string name, secondName, defaultValue;
    std::array<std::uint32_t, 14> words{}; // type .. decimals, then six offsets
};
struct WireTable {
    std::u16string name, vardataBase;
    std::uint32_t flags = 0;
    std::array<std::uint32_t, 8> layout{};
    std::vector<WireColumn> columns;
    std::vector<std::u16string> indexNames;
    std::uint32_t serverTableId = 0;
};
struct WireIndex {
    std::u16string name, keyExpression, tableName;
    std::uint32_t keyLength = 0, flags = 0, unused = 0, keyKind = 0;
    std::vector<std::u16string> parts;
};
struct WireDatabase {
    std::u16string version, name, description, driverClass, folder, tableExt, indexExt, vardataExt;
    std::uint32_t singleWildcard = 0, multiWildcard = 0, flags = 0, retryCount = 0, retrySleep = 0, stamp = 0;
    std::vector<WireTable> tables;
    std::uint32_t openMode = 0;
    std::vector<WireIndex> indexes;
    std::uint32_t session = 0, security = 0;
    std::array<std::int32_t, 32> capabilities{}; // entries 1 to 32 at 0 to 31
};
bool UnpackDatabase(ReplyReader &r, WireDatabase &db);

// A file name the server gives: kept only when it is a plain name (no
// folder part, no "." or "..", no control characters).
bool IsPlainFileName(const std::u16string &name);

} // namespace karstx::wire
