/*
 * Puts rows in the order of a list of sort keys, for the results of a select and for a driver
 * table itself, drops repeated rows for a distinct select and renames results tables. A sort
 * request goes from SortResults through SortResultsLocal, which turns column text into keys and
 * takes table locks, to SortSelectResults, which picks the method by the kind of results table.
 * Memory rows have their pointers reordered, views their row ids, and driver tables their records.
 * The ordering first compares a 64-bit image of the first key where its type has one, and turns to
 * CompareRowsByKeys for ties or for keys without an image. Direction and case travel in the
 * select's options, so these must be set before sorting.
 */
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/SelectEngine.h"
#include "karstx/query/ValueComparators.h"

namespace karstx::query {

namespace ct = karstx::coltype;

namespace {

// The bit in the options of SortResults and SortTable that makes text comparisons ignore case.
constexpr std::int32_t kNoCaseOption = 2;

// Used for both the database semaphore and the results table's semaphore; atomic because
// SetSortLockWait may change it while another thread is sorting.
std::atomic<std::uint32_t> gSortLockWaitMs{kSemaphoreTimeoutMs};

// The database semaphore within the sort's wait: 0 or 1303.
std::int32_t lockDbForSort(DatabaseHandle *db)
{
    // A null database gives the same timeout code, at once and without a wait.
    return db && WaitSemaphoreMutex(db->semaphore, gSortLockWaitMs.load()) == 0 ? DBSUCCESS : DBERR_DB_SEM_TIMEOUT;
}

// A comma is not among these: skipSeparators adds it where a comma may be passed over.
bool isSeparatorSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// One token of a column list: bracketed or quoted, else up to a blank or comma.
const char16_t *readToken(const char16_t *p, std::u16string &token)
{
    token.clear();
    if (*p == u'[' || *p == u'"') {
        char16_t close = *p == u'[' ? u']' : u'"';
        ++p;
        // At most 31 characters are taken, and the end of the text also ends a bracketed name, so
        // a missing closing bracket cannot run past the terminating zero.
        while (*p && *p != close && token.size() < 31)
            token += *p++;
        if (*p == close)
            ++p;
        return p;
    }
    while (*p && *p != u' ' && *p != u',' && !isSeparatorSpace(*p) && token.size() < 31)
        token += *p++;
    return p;
}

// Runs of commas and blanks count as one separator, so "a,,b" lists two columns.
const char16_t *skipSeparators(const char16_t *p)
{
    while (*p && (isSeparatorSpace(*p) || *p == u','))
        ++p;
    return p;
}

bool isWord(const std::u16string &t, const char16_t *word) { return CompareNoCase(t.c_str(), word) == 0; }

// One parsed entry of a column list: the column's zero-based position and its direction, before
// SortResultsLocal or SortTable adds the row offset to make a SortKey.
struct ListedKey {
    std::int32_t column;
    bool ascending;
};

// Parses a column list; resolve gives a column's position or -1.
template <class Resolve>
std::int32_t parseColumnList(const char16_t *text, bool descending, Resolve resolve, std::vector<ListedKey> &keys)
{
    keys.clear();
    // One more than the number of commas is the most columns the text can list. It catches names
    // that are not separated: "Name City" has no comma, so the second column is refused below.
    std::size_t most = 1;
    for (const char16_t *p = text; *p; ++p)
        if (*p == u',')
            ++most;
    const char16_t *p = text;
    std::u16string token;
    while (true) {
        while (*p && isSeparatorSpace(*p))
            ++p;
        if (!*p)
            break;
        p = readToken(p, token);
        p = skipSeparators(p);
        // A leading comma or a pair of empty brackets gives an empty token. The pointer has
        // already moved past it, so the loop still advances.
        if (token.empty())
            continue;
        std::int32_t column = resolve(token);
        if (column < 0)
            return DBERR_INVALID_COLUMN;
        // Checked after resolve, so an unknown name is reported as an invalid column even where a
        // comma is also lacking.
        if (keys.size() >= most)
            return DBERR_INVALID_COL_NAME;
        ListedKey key{column, !descending};
        // The next token is only looked at: p moves past it if it is a direction word, otherwise
        // it is read again as the next column. A direction word overrides the default given by
        // descending.
        std::u16string next;
        const char16_t *after = readToken(p, next);
        if (isWord(next, u"asc") || isWord(next, u"desc")) {
            key.ascending = isWord(next, u"asc");
            p = skipSeparators(after);
        }
        keys.push_back(key);
    }
    return DBSUCCESS;
}

// Finds a column by its one-based position when the name is all digits, otherwise by name: "3"
// gives 2, while "0" or a number above the column count gives -1 without a search by name.
std::int32_t resolveDSColumn(const DataSetHandle *ds, const std::u16string &name)
{
    bool digits = !name.empty();
    std::int32_t n = 0;
    for (char16_t c : name) {
        // The limit is tested before each digit is added, so n stays at or below 1000009 and
        // cannot overflow; a longer number is looked up as a name.
        if (c < u'0' || c > u'9' || n > 100000) {
            digits = false;
            break;
        }
        n = n * 10 + (c - u'0');
    }
    if (digits)
        return n >= 1 && n <= ds->columnCount ? n - 1 : -1;
    return FindDSColumn(ds, name.c_str());
}

// Folds only the letters a to z. compareWide and prefixOf both use it, and they must fold alike,
// or the order of the images would contradict the full comparison.
char16_t foldAZ(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

// Compares exactly count characters by their code values and does not stop at a zero, so whatever
// fills the rest of a fixed-width field takes part too.
int compareWide(const char16_t *a, const char16_t *b, std::uint32_t count, bool caseSensitive)
{
    if (caseSensitive) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        char16_t x = foldAZ(a[i]);
        char16_t y = foldAZ(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The values are copied out because a field may lie at an unaligned address. Two comparisons are
// used rather than a subtraction, which could overflow, as with the lowest 32-bit integer less 1.
template <class T>
int compareNumbers(const unsigned char *a, const unsigned char *b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// With a margin of 0 the values are compared exactly; a float is widened to double first, which
// loses nothing.
template <class T>
int compareReal(const unsigned char *a, const unsigned char *b, double margin)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    double dx = x, dy = y;
    if (margin > 0)
        return CompareReals(dx, dy, margin);
    return dx < dy ? -1 : (dy < dx ? 1 : 0);
}

// Gives a fixed-width field as an aligned, zero-terminated text of its own, since the numeric
// comparators are handed C strings and the field is followed directly by other row bytes.
std::u16string wideText(const unsigned char *at, std::uint32_t count)
{
    std::u16string t(count, u'\0');
    std::memcpy(t.data(), at, 2 * static_cast<std::size_t>(count));
    return t;
}

} // namespace

// Row comparison of two rows key by key: -1, 0 or +1. floatMargins: the
// in-memory comparison, under which reals closer than a margin are equal.
int CompareRowsByKeys(TableHandle *longTextTable, const SortKey *keys, std::int32_t keyCount, const unsigned char *a,
                      const unsigned char *b, bool caseSensitive, bool floatMargins)
{
    // The first key that differs decides, and later keys are not read. With no keys, or with every
    // key equal, the result is 0 and the stable sorts keep the rows as they were.
    for (std::int32_t k = 0; k < keyCount; ++k) {
        const SortKey &key = keys[k];
        const TableColumn &c = key.column;
        const unsigned char *x = a + key.offset;
        const unsigned char *y = b + key.offset;
        int r = 0;
        switch (c.type) {
        case ct::CT_CHAR: case ct::CT_BOOLEAN: {
            std::uint32_t n = c.type == ct::CT_BOOLEAN ? 1 : c.width;
            r = compareWide(reinterpret_cast<const char16_t *>(x), reinterpret_cast<const char16_t *>(y), n,
                            caseSensitive);
            break;
        }
        // Stored as text and compared exactly even when the sort ignores case; prefixRule leaves
        // folding off for these types to match.
        case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
            r = compareWide(reinterpret_cast<const char16_t *>(x), reinterpret_cast<const char16_t *>(y), c.width, true);
            break;
        case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
            std::uint32_t rx = 0, ry = 0;
            std::memcpy(&rx, x, 4);
            std::memcpy(&ry, y, 4);
            // The row holds a reference, not the text. Reference 0 is an empty value: it sorts
            // before one that is present, and two of them are equal, so 0 against 7 gives -1.
            if (!rx || !ry) {
                r = rx ? 1 : (ry ? -1 : 0);
                break;
            }
            // Without a table to load the texts from, two present values count as equal and the
            // next key decides.
            if (!longTextTable)
                break;
            char16_t *tx = nullptr, *ty = nullptr;
            // If either text fails to load, the key compares equal. Both pointers start as null,
            // so the two frees below are valid however far the loading got.
            if (LoadVardataText(longTextTable->database, &longTextTable->vardata, rx, &tx) == DBSUCCESS &&
                LoadVardataText(longTextTable->database, &longTextTable->vardata, ry, &ty) == DBSUCCESS && tx && ty)
                r = caseSensitive ? std::u16string_view(tx).compare(ty) : CompareTextNoCase(tx, ty);
            std::free(tx);
            std::free(ty);
            break;
        }
        case ct::CT_NUMERIC: {
            std::u16string sx = wideText(x, c.width), sy = wideText(y, c.width);
            r = CompareNumericTexts(sx.c_str(), sy.c_str(), static_cast<int>(c.width));
            break;
        }
        case ct::CT_DECIMAL: {
            std::u16string sx = wideText(x, c.width), sy = wideText(y, c.width);
            r = CompareDecimalValues(sx.c_str(), sy.c_str(), static_cast<int>(c.width));
            break;
        }
        case ct::CT_BINARY: r = CompareBytes(x, y, static_cast<int>(c.byteWidth)); break;
        case ct::CT_TINYINT: r = compareNumbers<std::int8_t>(x, y); break;
        case ct::CT_SMALLINT: r = compareNumbers<std::int16_t>(x, y); break;
        case ct::CT_INTEGER: r = compareNumbers<std::int32_t>(x, y); break;
        case ct::CT_BYTE: r = compareNumbers<std::uint8_t>(x, y); break;
        case ct::CT_WORD: r = compareNumbers<std::uint16_t>(x, y); break;
        // A long binary value is ordered by the four bytes stored in the row, taken as a number;
        // its content is not loaded.
        case ct::CT_COUNTER: case ct::CT_DWORD: case ct::CT_LONGVARBINARY: r = compareNumbers<std::uint32_t>(x, y); break;
        case ct::CT_LONGINT: r = compareNumbers<std::int64_t>(x, y); break;
        case ct::CT_QWORD: r = compareNumbers<std::uint64_t>(x, y); break;
        case ct::CT_FLOAT: r = compareReal<double>(x, y, floatMargins ? kDoubleMargin : 0); break;
        case ct::CT_REAL: r = compareReal<float>(x, y, floatMargins ? kFloatMargin : 0); break;
        default: break; // update counts and unknown types compare equal
        }
        // The comparators may return values of any size. Reducing them to -1, 0 or 1 keeps the
        // promised result and lets a descending key simply negate it.
        r = sign(r);
        if (r)
            return key.ascending ? r : -r;
    }
    return 0;
}

namespace {

// Keys of every column of a data set, with the direction the select's flags give.
std::vector<SortKey> allColumnKeys(const DataSetHandle *ds, bool ascending, bool rowOffsets)
{
    std::vector<SortKey> keys;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        // Memory rows are laid out by the data set, so the offset comes from its entry. Views and
        // driver tables are read as whole table records, where the column's own rowOffset applies.
        const TableColumn *c = ds->columns[i].column;
        keys.push_back(SortKey{*c, rowOffsets ? static_cast<std::int32_t>(c->rowOffset) : ds->columns[i].offset,
                               ascending});
    }
    return keys;
}

// Only the key values of each row, packed, with the keys rebased onto them.
struct PackedKeys {
    // In the order of the original keys, which packRow relies on when it pairs the two lists by
    // index.
    std::vector<SortKey> keys;
    // Bytes from one packed row to the next, a multiple of 8.
    std::size_t width = 0;
};

PackedKeys packKeys(const std::vector<SortKey> &keys)
{
    PackedKeys p;
    for (const SortKey &k : keys) {
        SortKey r = k;
        r.offset = static_cast<std::int32_t>(p.width);
        // Each value starts on a multiple of 8: keys of 4 and 10 bytes get the offsets 0 and 8 and
        // make a row of 24 bytes.
        p.width += (k.column.byteWidth + 7) / 8 * 8;
        p.keys.push_back(r);
    }
    // Without keys a row still takes 8 bytes, so the block is not empty and each row has an
    // address of its own.
    if (p.width == 0)
        p.width = 8;
    return p;
}

// Copies the key values from their places in the full row to the rebased offsets; out must have
// room for packed.width bytes.
void packRow(const std::vector<SortKey> &keys, const PackedKeys &packed, const unsigned char *row, unsigned char *out)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        std::memcpy(out + packed.keys[i].offset, row + keys[i].offset, keys[i].column.byteWidth);
}

// An order-preserving 64-bit image of a first key's value: texts by their
// first four characters (exact for a key of at most four), whole integers
// exactly. False for types without one (reals compare within a margin).
struct PrefixRule {
    // 0 when the key has no text image; together with a type of -1 it means that the key has no
    // image at all.
    std::uint32_t chars = 0; // characters of a text key
    bool fold = false;
    bool exact = false; // equal images mean equal keys
    // The column type for whole numbers, -1 for texts; prefixOf branches on it.
    std::int32_t type = -1;
};

// Chooses how the first key becomes an image. A text of 3 characters fits whole and is exact; one
// of 10 uses its first 4 and leaves ties for the full comparison.
PrefixRule prefixRule(const SortKey &key, bool caseSensitive)
{
    PrefixRule r;
    const TableColumn &c = key.column;
    switch (c.type) {
    case ct::CT_CHAR: r.chars = c.width; r.fold = !caseSensitive; break;
    case ct::CT_BOOLEAN: r.chars = 1; r.fold = !caseSensitive; break;
    case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP: r.chars = c.width; break;
    case ct::CT_TINYINT: case ct::CT_SMALLINT: case ct::CT_INTEGER: case ct::CT_BYTE: case ct::CT_WORD:
    case ct::CT_COUNTER: case ct::CT_DWORD: case ct::CT_LONGVARBINARY: case ct::CT_LONGINT: case ct::CT_QWORD:
        r.type = static_cast<std::int32_t>(c.type);
        r.exact = true;
        return r;
    // The other types have no image here: reals, decimals, binaries and long texts, whose rows
    // hold only a reference, go through the full comparison.
    default:
        return r;
    }
    if (r.chars == 0)
        return r;
    // Must be worked out before the next line cuts chars to 4, after which every text would look
    // exact.
    r.exact = r.chars <= 4;
    r.chars = std::min<std::uint32_t>(r.chars, 4);
    return r;
}

template <class T>
T loadAt(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

std::uint64_t prefixOf(const PrefixRule &rule, const unsigned char *at)
{
    constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
    // Flipping the sign bit makes signed values order correctly as unsigned ones: -1 becomes
    // 0x7FFFFFFFFFFFFFFF, 0 becomes 0x8000000000000000 and 1 follows it.
    auto signedImage = [](std::int64_t v) { return static_cast<std::uint64_t>(v) ^ kSign; };
    switch (rule.type) {
    case ct::CT_TINYINT: return signedImage(loadAt<std::int8_t>(at));
    case ct::CT_SMALLINT: return signedImage(loadAt<std::int16_t>(at));
    case ct::CT_INTEGER: return signedImage(loadAt<std::int32_t>(at));
    case ct::CT_LONGINT: return signedImage(loadAt<std::int64_t>(at));
    case ct::CT_BYTE: return loadAt<std::uint8_t>(at);
    case ct::CT_WORD: return loadAt<std::uint16_t>(at);
    case ct::CT_COUNTER: case ct::CT_DWORD: case ct::CT_LONGVARBINARY: return loadAt<std::uint32_t>(at);
    case ct::CT_QWORD: return loadAt<std::uint64_t>(at);
    default: break;
    }
    std::uint64_t p = 0;
    // The first character lands in the highest 16 bits and so weighs most. A shorter key is filled
    // up with zeros, the same for each row: "AB" in a key of two characters gives
    // 0x0041004200000000.
    for (std::uint32_t k = 0; k < 4; ++k) {
        char16_t c = 0;
        if (k < rule.chars)
            std::memcpy(&c, at + 2 * k, 2);
        p = p << 16 | (rule.fold ? foldAZ(c) : c);
    }
    return p;
}

// A row's first-key image and its position among the rows: 12 bytes.
#pragma pack(push, 4)
struct PrefixEntry {
    // With the usual 8-byte alignment the entry would grow to 16 bytes; the packing to 4 keeps it
    // at 12.
    std::uint64_t prefix;
    std::uint32_t at;
};
#pragma pack(pop)
static_assert(sizeof(PrefixEntry) == 12);

// Stable sort of 64-bit words, a byte at a time from the lowest; bytes that
// every word shares are skipped.
void radixSortWords(std::vector<std::uint64_t> &words)
{
    const std::size_t n = words.size();
    if (n < 2)
        return;
    // One pass counts the values of all eight bytes. The counts stay valid through the later
    // passes, which move the words but do not change them.
    std::vector<std::size_t> counts(8 * 256, 0);
    for (std::uint64_t w : words)
        for (int b = 0; b < 8; ++b)
            ++counts[static_cast<std::size_t>(b) * 256 + (w >> (8 * b) & 0xFF)];
    std::vector<std::uint64_t> spare;
    for (int b = 0; b < 8; ++b) {
        std::size_t *count = &counts[static_cast<std::size_t>(b) * 256];
        // If the first word's value of this byte occurs n times, every word has it and the pass
        // would move nothing. Any word would do for the test, so it holds after earlier passes
        // too.
        if (count[words[0] >> (8 * b) & 0xFF] == n)
            continue;
        // The second buffer is made only when some byte really needs a pass.
        if (spare.empty())
            spare.resize(n);
        std::size_t at = 0;
        // Turns the counts into the first position of each byte value: counts of 2, 0 and 3 become
        // 0, 2 and 2.
        for (int d = 0; d < 256; ++d) {
            std::size_t c = count[d];
            count[d] = at;
            at += c;
        }
        // Words are placed from front to back, so those with the same byte keep their order. Each
        // pass depends on this to preserve the order set by the lower bytes.
        for (std::uint64_t w : words)
            spare[count[w >> (8 * b) & 0xFF]++] = w;
        // The result is always in words after the swap, however many passes are skipped.
        words.swap(spare);
    }
}

// The rows' positions in the order of their images, equal images in
// position order; same[i] tells that the i-th has the image of the one
// before it. When the bits in which the
// images differ and a position fit one 64-bit word, the words are sorted
// (16 bytes a row with the sort's second buffer); else 12-byte entries of
// image and position are sorted in place beside them (20 bytes a row).
template <class ImageOf>
void orderByImage(std::size_t n, ImageOf imageOf, std::vector<std::uint64_t> &order, std::vector<bool> &same)
{
    // The images are read from the rows once, into the order's words.
    order.assign(n, 0);
    // Collects the bits set in some image and the bits set in all of them. Those in the first set
    // but not the second vary between rows: 1010 and 1001 give 1011 and 1000, so the lowest two
    // bits differ.
    std::uint64_t any = 0, every = ~std::uint64_t{0};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t p = imageOf(i);
        order[i] = p;
        any |= p;
        every &= p;
    }
    const std::uint64_t differ = any ^ every;
    // The bits needed for the highest position: 1000 rows need 10, since 999 is below 1024, which
    // leaves 54 for differing image bits. A single row still gets one bit.
    const int positionBits = std::max(1, static_cast<int>(std::bit_width(n - 1)));
    same.assign(n, false);
    if (std::popcount(differ) + positionBits <= 64) {
        // The differing bits, packed together above the position.
        struct Field {
            int shift, width;
        };
        std::vector<Field> fields;
        // Gathers runs of neighbouring differing bits from the highest down, so that packing them
        // in this order keeps the order of the images; the bits left out are the same in each
        // image.
        for (int bit = 63; bit >= 0;) {
            if (!(differ >> bit & 1)) {
                --bit;
                continue;
            }
            int low = bit;
            while (low > 0 && (differ >> (low - 1) & 1))
                --low;
            fields.push_back({low, bit - low + 1});
            bit = low - 1;
        }
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t p = order[i], packed = 0;
            // Each field is shifted down, masked to its width and appended below the ones before
            // it. For a width of 3 the mask is 2 << 2 less 1, which is 7.
            for (const Field &f : fields)
                packed = packed << f.width | (p >> f.shift & ((std::uint64_t{2} << (f.width - 1)) - 1));
            // The position in the low bits makes each word unique and breaks ties by original
            // position, so the sort is stable. The test above ensures that no image bit is shifted
            // out.
            order[i] = packed << positionBits | i;
        }
        radixSortWords(order);
        const std::uint64_t positionMask = (std::uint64_t{1} << positionBits) - 1;
        // Runs from the end because same[i] needs the image bits of order[i - 1], which are lost
        // once that word is masked down to its position.
        for (std::size_t i = n; i-- > 0;) {
            same[i] = i > 0 && (order[i] >> positionBits) == (order[i - 1] >> positionBits);
            order[i] &= positionMask;
        }
    } else {
        std::vector<PrefixEntry> entries(n);
        for (std::size_t i = 0; i < n; ++i)
            entries[i] = {order[i], static_cast<std::uint32_t>(i)};
        // std::sort is not stable, so equal images are ordered by position explicitly.
        std::sort(entries.begin(), entries.end(), [](const PrefixEntry &x, const PrefixEntry &y) {
            return x.prefix < y.prefix || (x.prefix == y.prefix && x.at < y.at);
        });
        for (std::size_t i = 0; i < n; ++i) {
            order[i] = entries[i].at;
            same[i] = i > 0 && entries[i].prefix == entries[i - 1].prefix;
        }
    }
}

// Stable order of the rows by keys whose first key has an image: by the
// image (a descending key by its complement), then each run of equal
// images by the full comparison. rowOf gives a row by its position; once
// the images are in order, gather turns the order's positions into the
// words the caller keeps (a row's address, or its position), and
// rowOfWord gives the row of such a word. False when the first key has no
// image.
template <class RowOf, class Gather, class RowOfWord>
bool sortByPrefix(TableHandle *longText, const SortKey *keys, std::int32_t keyCount, std::size_t n, RowOf rowOf,
                  Gather gather, RowOfWord rowOfWord, bool caseSensitive, bool floatMargins,
                  std::vector<std::uint64_t> &order)
{
    // Both early returns leave order untouched, so the caller can go on to another method.
    if (keyCount < 1)
        return false;
    PrefixRule rule = prefixRule(keys[0], caseSensitive);
    if (rule.chars == 0 && rule.type < 0)
        return false;
    std::vector<bool> same;
    orderByImage(
        n,
        [&](std::size_t i) {
            // The complement reverses the order of the images but leaves equal ones equal, so rows
            // that tie under a descending key also stay in their original order.
            std::uint64_t p = prefixOf(rule, rowOf(i) + keys[0].offset);
            return keys[0].ascending ? p : ~p;
        },
        order, same);
    // Must come after the ordering, which yields positions, and before any comparison, since
    // rowOfWord expects gathered words. The entries of same belong to ranks and stay valid.
    gather(order);
    // Rows with equal images are then equal rows, already in position order, so no comparison is
    // needed.
    if (rule.exact && keyCount == 1)
        return true;
    // Compares from the first key again, because its image may cover only part of it: "Anderson"
    // and "Andes" both have the image of "Ande".
    auto before = [&](std::uint64_t x, std::uint64_t y) {
        return CompareRowsByKeys(longText, keys, keyCount, rowOfWord(x), rowOfWord(y), caseSensitive, floatMargins) < 0;
    };
    // Each turn takes one run of equal images: with same holding false, false, true, true, false,
    // the runs are rank 0, ranks 1 to 3 and rank 4. Runs of one row need no sorting.
    for (std::size_t i = 0, j = 0; i < n; i = j) {
        for (j = i + 1; j < n && same[j]; ++j) {
        }
        if (j - i > 1)
            std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j),
                             before);
    }
    return true;
}

// Sorted order (stable) of n rows whose keys were packed into block.
std::vector<std::int32_t> sortedOrder(TableHandle *longText, const PackedKeys &packed, const unsigned char *block,
                                      std::int32_t n, bool caseSensitive, bool floatMargins)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(n));
    auto rowOf = [&](std::size_t i) { return block + packed.width * i; };
    const auto keyCount = static_cast<std::int32_t>(packed.keys.size());
    {
        std::vector<std::uint64_t> byImage;
        // The words stay positions here: gather does nothing, and rowOf finds the packed row from
        // the position.
        if (sortByPrefix(
                longText, packed.keys.data(), keyCount, static_cast<std::size_t>(n), rowOf,
                [](std::vector<std::uint64_t> &) {}, [&](std::uint64_t w) { return rowOf(static_cast<std::size_t>(w)); },
                caseSensitive, floatMargins, byImage)) {
            for (std::int32_t i = 0; i < n; ++i)
                order[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(byImage[static_cast<std::size_t>(i)]);
            return order;
        }
    }
    // Reached when the first key has no image. Starting from the positions in ascending order, the
    // stable sort leaves equal rows as they were.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t x, std::int32_t y) {
        return CompareRowsByKeys(longText, packed.keys.data(), keyCount, rowOf(static_cast<std::size_t>(x)),
                                 rowOf(static_cast<std::size_t>(y)), caseSensitive, floatMargins) < 0;
    });
    return order;
}

// The stable order of n rows by the keys, as positions.
void orderRows(TableHandle *longText, const std::vector<SortKey> &keys, const unsigned char *const *rows,
               std::size_t n, bool caseSensitive, std::vector<std::uint64_t> &order)
{
    auto rowOf = [&](std::size_t i) { return rows[i]; };
    auto rowOfWord = [&](std::uint64_t w) { return rows[w]; };
    if (sortByPrefix(longText, keys.data(), static_cast<std::int32_t>(keys.size()), n, rowOf,
                     [](std::vector<std::uint64_t> &) {}, rowOfWord, caseSensitive, true, order))
        return;
    // The first key has no image, so the full comparison will be used; packing lets it read one
    // block instead of rows scattered in memory.
    PackedKeys packed = packKeys(keys);
    std::vector<unsigned char> block(packed.width * n);
    for (std::size_t i = 0; i < n; ++i)
        packRow(keys, packed, rows[i], block.data() + packed.width * i);
    std::vector<std::int32_t> sorted =
        sortedOrder(longText, packed, block.data(), static_cast<std::int32_t>(n), caseSensitive, true);
    order.assign(sorted.begin(), sorted.end());
}

// Rows of which some lie in the results' file are sorted in runs that are
// merged; the file is written anew in the final order.
std::int32_t sortHeldResults(DynArray *list, TableHandle *longText, const std::vector<SortKey> &keys,
                             bool caseSensitive, bool *inMemory)
{
    const auto keyCount = static_cast<std::int32_t>(keys.size());
    HeldRowsOrder how;
    // Orders the rows of one run, while compare and image judge rows across runs. All three use
    // the same keys, case rule and margins, or the merge would not fit the order within the runs.
    how.order = [&](const unsigned char *const *rows, std::size_t n, std::vector<std::uint64_t> &order) {
        orderRows(longText, keys, rows, n, caseSensitive, order);
        return DBSUCCESS;
    };
    how.compare = [&](const unsigned char *a, const unsigned char *b) {
        return CompareRowsByKeys(longText, keys.data(), keyCount, a, b, caseSensitive, true);
    };
    if (keyCount > 0) {
        PrefixRule rule = prefixRule(keys[0], caseSensitive);
        if (rule.chars > 0 || rule.type >= 0) {
            // Complements a descending key as sortByPrefix does. The rule and the key are captured
            // by value, so the function does not depend on the variables of this block.
            how.image = [rule, key = keys[0]](const unsigned char *row) {
                std::uint64_t p = prefixOf(rule, row + key.offset);
                return key.ascending ? p : ~p;
            };
            how.exact = rule.exact && keyCount == 1;
        }
    }
    return SortHeldRows(list, how, inMemory);
}

std::int32_t sortMemoryResults(SelectHandle *s, const std::vector<SortKey> &keys)
{
    TableHandle *results = s->resultsTable;
    DynArray *list = results->rowList;
    // Fewer than two rows are in order already, so this returns before the semaphore is taken.
    if (!list || list->count < 2)
        return DBSUCCESS;
    // Held until the rows are in order; each return below has to release it.
    if (std::int32_t rc = lockDbForSort(s->database))
        return rc;
    bool caseSensitive = !(s->options & SELF_NOCASE_FLAG);
    // The table whose variable data the long text references are loaded from during comparisons.
    TableHandle *longText = FindPhysicalTable(results);
    if (ListHoldsFileRows(list)) {
        bool inMemory = false;
        std::int32_t rc = sortHeldResults(list, longText, keys, caseSensitive, &inMemory);
        // The work is finished unless SortHeldRows reports the rows to be in memory; then the sort
        // goes on below with list->items.
        if (rc || !inMemory) {
            UnlockDbSemaphore(s->database);
            return rc;
        }
    }
    auto **rows = reinterpret_cast<unsigned char **>(list->items);
    std::int32_t rc = DBSUCCESS;
    // The row pointers are overwritten only in the last loop, once the whole order is known, so
    // running out of memory leaves the list as it was.
    try {
        std::int32_t n = list->count;
        const auto count = static_cast<std::size_t>(n);
        // A first key with an image is read from the rows themselves: only
        // rows that agree in it are compared in full. The row addresses are
        // gathered into the order's words by position (loads that do not
        // wait on each other), then copied back.
        static_assert(sizeof(unsigned char *) <= sizeof(std::uint64_t));
        std::vector<std::uint64_t> order;
        auto rowOf = [&](std::size_t i) -> const unsigned char * { return rows[i]; };
        auto gather = [&](std::vector<std::uint64_t> &words) {
            for (std::uint64_t &w : words)
                w = reinterpret_cast<std::uintptr_t>(rows[w]);
        };
        auto rowOfWord = [](std::uint64_t w) {
            return reinterpret_cast<const unsigned char *>(static_cast<std::uintptr_t>(w));
        };
        if (!sortByPrefix(longText, keys.data(), static_cast<std::int32_t>(keys.size()), count, rowOf, gather,
                          rowOfWord, caseSensitive, true, order)) {
            // Else the keys side by side compare without a walk over the
            // scattered rows; equal rows keep their order.
            PackedKeys packed = packKeys(keys);
            std::vector<unsigned char> block(packed.width * count);
            for (std::size_t i = 0; i < count; ++i)
                packRow(keys, packed, rows[i], block.data() + packed.width * i);
            std::vector<std::int32_t> sorted = sortedOrder(longText, packed, block.data(), n, caseSensitive, true);
            order.assign(sorted.begin(), sorted.end());
            gather(order);
        }
        // The words now hold row addresses rather than positions, so the array can be overwritten
        // in place without losing a pointer.
        for (std::size_t i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<unsigned char *>(static_cast<std::uintptr_t>(order[i]));
    } catch (...) {
        rc = DBERR_MEMORY_ALLOC;
    }
    UnlockDbSemaphore(s->database);
    return rc;
}

std::int32_t sortDynamicResults(SelectHandle *s, const std::vector<SortKey> &keys)
{
    TableHandle *results = s->resultsTable;
    TableHandle *base = results->baseTable;
    RowIdRangeSet *set = results->rowIdSet;
    std::int32_t n = RowIdSetCount(set);
    if (n < 2)
        return DBSUCCESS;
    // A set may hold its ids as ranges. The sorted order is written id by id, so they must first
    // be listed singly in rowIds.
    ExpandRowIdRanges(set);
    if (!set->rowIds)
        return DBERR_MEMORY_ALLOC;
    auto *ids = reinterpret_cast<std::int32_t *>(set->rowIds->items);
    PackedKeys packed = packKeys(keys);
    try {
        std::vector<unsigned char> block(packed.width * static_cast<std::size_t>(n));
        std::vector<unsigned char> row(base->rowBufferWidth + 8);
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t rc = ReadTableRow(base, ids[i], row.data());
            // A base row deleted since the select does not stop the sort: its id stays in the set
            // and is placed by whatever the buffer holds after the read.
            if (rc && rc != DBERR_RECORD_DELETED)
                return rc;
            packRow(keys, packed, row.data(), block.data() + packed.width * static_cast<std::size_t>(i));
        }
        // Reals are compared exactly here, without the margins used for memory rows.
        std::vector<std::int32_t> order = sortedOrder(FindPhysicalTable(base), packed, block.data(), n,
                                                      !(s->options & SELF_NOCASE_FLAG), false);
        // The new order is built in a copy, since writing into ids directly would overwrite ids
        // still to be read.
        std::vector<std::int32_t> sorted(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            sorted[static_cast<std::size_t>(i)] = ids[order[static_cast<std::size_t>(i)]];
        std::memcpy(ids, sorted.data(), sizeof(std::int32_t) * static_cast<std::size_t>(n));
        // Done after the ids have moved, because a place remembered in the old order would no
        // longer match.
        ResetRowIdWalk(set);
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

// Rewrites the given records of a driver table in key order; deleted
// records are not among them and stay as they are.
std::int32_t sortTableRecords(TableHandle *table, const std::vector<SortKey> &keys, const std::vector<std::uint32_t> &records,
                              bool caseSensitive, std::vector<std::int32_t> *rowIds = nullptr)
{
    std::int32_t n = static_cast<std::int32_t>(records.size());
    if (n < 2)
        return DBSUCCESS;
    PackedKeys packed = packKeys(keys);
    try {
        // Only the keys of all records are held in memory; the records themselves are moved one at
        // a time further down, after the order is known.
        std::vector<unsigned char> block(packed.width * static_cast<std::size_t>(n));
        std::vector<unsigned char> row(table->rowBufferWidth + 8), spare(table->rowBufferWidth + 8);
        for (std::int32_t i = 0; i < n; ++i) {
            // Here a deleted record counts as a failure too, since the list is expected to name
            // live records only.
            if (std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(records[static_cast<std::size_t>(i)]), row.data()))
                return rc;
            packRow(keys, packed, row.data(), block.data() + packed.width * static_cast<std::size_t>(i));
        }
        std::vector<std::int32_t> order = sortedOrder(FindPhysicalTable(table), packed, block.data(), n, caseSensitive, false);
        // The base row ids kept per record follow their records.
        if (rowIds) {
            // A copy is needed because an entry may be overwritten before it is read as the source
            // of another. Record numbers start at 1, hence the subtraction for the index.
            std::vector<std::int32_t> before = *rowIds;
            for (std::int32_t i = 0; i < n; ++i) {
                std::size_t to = records[static_cast<std::size_t>(i)] - 1;
                std::size_t from = records[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] - 1;
                if (to < rowIds->size() && from < before.size())
                    (*rowIds)[to] = before[from];
            }
        }
        // Position i receives the record now at order[i]; each cycle of the
        // permutation is walked with one record in hand.
        std::vector<bool> done(static_cast<std::size_t>(n), false);
        // With the order 2, 0, 1 the walk from 0 saves record 0, moves 2 to 0 and 1 to 2, and then
        // writes the saved record to 1.
        for (std::int32_t start = 0; start < n; ++start) {
            // Records already in place, or moved as part of an earlier cycle, are not written
            // again.
            if (done[static_cast<std::size_t>(start)] || order[static_cast<std::size_t>(start)] == start) {
                done[static_cast<std::size_t>(start)] = true;
                continue;
            }
            auto rec = [&](std::int32_t i) { return records[static_cast<std::size_t>(i)]; };
            // The first record of the cycle is overwritten first, so it is kept in spare until the
            // walk comes back to its source.
            if (std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(rec(start)), spare.data()))
                return rc;
            std::int32_t j = start;
            while (true) {
                done[static_cast<std::size_t>(j)] = true;
                std::int32_t from = order[static_cast<std::size_t>(j)];
                if (from == start) {
                    if (std::int32_t rc = WriteTableRecord(table, rec(j), spare.data()))
                        return rc;
                    break;
                }
                if (std::int32_t rc = ReadTableRow(table, static_cast<std::int32_t>(rec(from)), row.data()))
                    return rc;
                if (std::int32_t rc = WriteTableRecord(table, rec(j), row.data()))
                    return rc;
                // The record just read has been copied away, so its place is the next one to fill.
                j = from;
            }
        }
    } catch (...) {
        return DBERR_MEMORY_ALLOC;
    }
    return DBSUCCESS;
}

// Lists the numbers of the records that are not deleted, from 1 upwards. After a failure rc is set
// and the list may be incomplete, so callers must test rc before using it.
std::vector<std::uint32_t> liveRecords(TableHandle *table, std::int32_t &rc)
{
    std::vector<std::uint32_t> live;
    std::uint32_t count = 0;
    rc = QueryTableRowCount(table, &count);
    if (rc)
        return live;
    std::vector<unsigned char> row(table->rowBufferWidth + 8);
    for (std::uint32_t r = 1; r <= count; ++r) {
        std::int32_t read = ReadTableRow(table, static_cast<std::int32_t>(r), row.data());
        if (read == DBERR_RECORD_DELETED)
            continue;
        if (read) {
            rc = read;
            break;
        }
        live.push_back(r);
    }
    return live;
}

std::int32_t sortMadeTableResults(SelectHandle *s, const std::vector<SortKey> &keys)
{
    TableHandle *made = s->resultsTable;
    if (s->storedRows < 2)
        return DBSUCCESS;
    std::int32_t rc = DBSUCCESS;
    std::vector<std::uint32_t> live = liveRecords(made, rc);
    if (rc)
        return rc;
    // The base row ids are passed along so that each one moves with its record.
    return sortTableRecords(made, keys, live, !(s->options & SELF_NOCASE_FLAG), s->madeRowIds);
}

// Climbs from s to the topmost parent and then flushes each cache down the chain of dependents,
// since selects built on one another may hold rows cached from the order about to change.
void flushChainCaches(SelectHandle *s)
{
    SelectHandle *head = s;
    // The guard ends the climb even if the parent links form a ring.
    for (int guard = 0; head->parent && guard < 100000; ++guard)
        head = head->parent;
    for (SelectHandle *p = head; p; p = p->dependent)
        if (p->cache)
            FlushRowSlotCache(p->cache, p);
}

} // namespace

// Returns the previous wait, so that a caller can put it back afterwards.
std::uint32_t SetSortLockWait(std::uint32_t milliseconds) { return gSortLockWaitMs.exchange(milliseconds); }

// Sorts without taking table locks: callers outside, such as SortResultsLocal, must hold those the
// kind of results needs.
std::int32_t SortSelectResults(SelectHandle *s, const SortKey *keys, std::int32_t keyCount)
{
    TableHandle *results = s->resultsTable;
    if (!results)
        return DBERR_NO_RESULTS_TABLE;
    DataSetHandle *ds = ResultsDataSetOf(s);
    std::vector<SortKey> list(keys, keys + keyCount);
    bool memory = results->kind == TABLE_KIND_MEMORY;
    // No keys means all columns of the results, in one direction. SortResults and FinishDistinct
    // see to it that a direction flag is set before they come here without keys.
    if (list.empty() && ds)
        list = allColumnKeys(ds, memory ? (s->options & SELF_SORTA) != 0 : !(s->options & SELF_SORTD), !memory);
    if (results->kind == TABLE_KIND_VIEW)
        return sortDynamicResults(s, list);
    if (results->kind == TABLE_KIND_DRIVER)
        return sortMadeTableResults(s, list);
    return sortMemoryResults(s, list);
}

std::int32_t SortResultsLocal(SelectHandle *s, const char16_t *columns, std::int32_t options)
{
    TableHandle *results = s->resultsTable;
    DataSetHandle *ds = ResultsDataSetOf(s);
    if (!results || !ds)
        return DBERR_NO_RESULTS_TABLE;
    bool memory = results->kind == TABLE_KIND_MEMORY;
    std::vector<SortKey> keys;
    // With null columns the key list stays empty and SortSelectResults sorts by all columns; a
    // text that lists no column is refused below instead.
    if (columns) {
        std::vector<ListedKey> listed;
        std::int32_t rc = parseColumnList(columns, (options & RESSORT_DESCENDING) != 0,
                                          [&](const std::u16string &t) { return resolveDSColumn(ds, t); }, listed);
        if (rc)
            return rc;
        if (listed.empty())
            return DBERR_INVALID_COL_NAME;
        for (const ListedKey &k : listed) {
            const DSColumn &dc = ds->columns[k.column];
            keys.push_back(SortKey{*dc.column, memory ? dc.offset : static_cast<std::int32_t>(dc.column->rowOffset),
                                   k.ascending});
        }
    }
    TableHandle *locked = nullptr;
    // A view's base table is only read, so a read lock is enough; a driver table has its records
    // rewritten and needs a write lock. Memory rows take no table lock.
    if (results->kind == TABLE_KIND_VIEW) {
        locked = results->baseTable;
        if (std::int32_t rc = AcquireTableLock(locked, u'R', u'R'))
            return rc;
    } else if (results->kind == TABLE_KIND_DRIVER) {
        locked = results;
        if (std::int32_t rc = AcquireTableLock(locked, u'W', u'R'))
            return rc;
    }
    // Has to happen before the rows move, while the cached slots still match the results.
    flushChainCaches(s);
    std::int32_t rc = SortSelectResults(s, keys.data(), static_cast<std::int32_t>(keys.size()));
    if (locked)
        ReleaseTableLock(locked);
    return rc;
}

std::int32_t FinishDistinct(SelectHandle *s)
{
    if (!(s->options & SELF_DISTINCT) || (s->options & SELF_CALLBACK))
        return DBSUCCESS;
    // Sorting by all columns puts equal rows next to each other, so the passes below need to
    // compare each row only with the last one kept. A select that already has a sort flag is not
    // sorted again.
    if (!(s->options & (SELF_SORTA | SELF_SORTD))) {
        s->options |= SELF_SORTA;
        if (std::int32_t rc = SortSelectResults(s, nullptr, 0))
            return rc;
    }
    // The cache describes rows by positions that the removal of repeats will change.
    if (s->cache) {
        FreeRowSlotCache(s->cache, s);
        s->cache = nullptr;
    }
    TableHandle *results = s->resultsTable;
    if (!results)
        return DBSUCCESS;
    if (results->kind == TABLE_KIND_VIEW) {
        DataSetHandle *ds = results->resultsDataSet;
        // Rows are compared over the width of the results' own data set, so base rows that differ
        // only in columns outside the select count as repeats.
        std::size_t width = ds->rowBufferWidth;
        RowIdRangeSet *set = results->rowIdSet;
        ExpandRowIdRanges(set);
        if (!set->rowIds)
            return DBERR_MEMORY_ALLOC;
        std::vector<unsigned char> kept(width + 8), row(width + 8);
        if (RowIdSetCount(set) < 2)
            return DBSUCCESS;
        std::int32_t rc = ReadTableRow(results, 1, kept.data());
        if (rc && rc != DBERR_RECORD_DELETED)
            return rc;
        std::int32_t pos = 2;
        // The count is read afresh each turn because a deletion shortens the set. After a deletion
        // pos stays: with rows A, A, B the second A goes and B is then at position 2.
        while (pos <= RowIdSetCount(set)) {
            rc = ReadTableRow(results, pos, row.data());
            if (rc && rc != DBERR_RECORD_DELETED)
                return rc;
            if (std::memcmp(kept.data(), row.data(), width) == 0) {
                if ((rc = DeleteTableRow(results, pos)))
                    return rc;
                continue;
            }
            kept.swap(row);
            ++pos;
        }
        return DBSUCCESS;
    }
    if (results->kind == TABLE_KIND_DRIVER) {
        std::size_t width = results->rowBufferWidth;
        std::vector<unsigned char> kept(width + 8), row(width + 8);
        std::uint32_t count = 0;
        if (std::int32_t rc = QueryTableRowCount(results, &count))
            return rc;
        // The first records may be deleted ones, so there is nothing to compare with until a live
        // record has been kept.
        bool haveKept = false;
        std::vector<std::int32_t> keptIds;
        for (std::uint32_t r = 1; r <= count; ++r) {
            std::int32_t rc = ReadTableRow(results, static_cast<std::int32_t>(r), row.data());
            if (rc == DBERR_RECORD_DELETED)
                continue;
            if (rc)
                return rc;
            if (haveKept && std::memcmp(kept.data(), row.data(), width) == 0) {
                // The index keys are removed first, while the row's values and record number still
                // identify them.
                for (std::uint32_t i = 0; i < results->columnCount; ++i)
                    if (results->columns[i].index)
                        RemoveColumnKey(results, &results->columns[i], row.data(), r);
                if ((rc = DeleteTableRow(results, static_cast<std::int32_t>(r))))
                    return rc;
                continue;
            }
            kept.swap(row);
            haveKept = true;
            // Collected in record order, one id for each kept record, with -1 where none was
            // noted.
            if (s->madeRowIds)
                keptIds.push_back(r - 1 < s->madeRowIds->size() ? (*s->madeRowIds)[r - 1] : -1);
        }
        if (std::int32_t rc = PackTableFile(results, 0))
            return rc;
        // Packing renumbers the kept records in their order.
        if (s->madeRowIds)
            s->madeRowIds->swap(keptIds);
        if (std::int32_t rc = QueryTableRowCount(results, &count))
            return rc;
        // Later sorts of the made table test storedRows, so it must match the file after packing.
        s->storedRows = static_cast<std::int32_t>(count);
    }
    return DBSUCCESS;
}

} // namespace karstx::query

namespace karstx::ops {

using namespace karstx::query;

std::int32_t SortResults(std::int32_t hselect, const char16_t *columns, std::int32_t options)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    if (checkHandleAs(hselect, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    TableHandle *results = s->resultsTable;
    if (!results)
        return DBERR_NO_RESULTS_TABLE;
    // The sorting functions read direction and case from the select's options, so the caller's
    // choice is put there for this one sort and the saved options are restored whether it succeeds
    // or not.
    std::int32_t saved = s->options;
    s->options &= ~(SELF_SORTA | SELF_SORTD | SELF_NOCASE_FLAG);
    s->options |= (options & RESSORT_DESCENDING) ? SELF_SORTD : SELF_SORTA;
    if (options & kNoCaseOption)
        s->options |= SELF_NOCASE_FLAG;
    std::int32_t rc = WaitSemaphoreMutex(results->semaphore, gSortLockWaitMs.load()) == 0 ? DBSUCCESS
                                                                                       : DBERR_TABLE_SEM_TIMEOUT;
    if (rc == DBSUCCESS) {
        // Made tables and dynamic results of a select with a server counterpart are sorted by the
        // server; memory rows are sorted here even for such a select.
        bool server = (s->options & SELECT_SERVER_COUNTERPART) && (s->options & (SELF_MAKETABLE | SELF_DYNAMIC));
        rc = server ? remote::SortResultsRemote(s, columns, options & 3) : SortResultsLocal(s, columns, options & 3);
        karstx::UnlockTableSemaphore(results);
    }
    s->options = saved;
    return rc;
}

std::int32_t SortTable(std::int32_t hTable, const char16_t *columns, std::int32_t options)
{
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    TableHandle *table = nullptr;
    if (checkHandleAs(hTable, HT_HTABLE, table) || table->kind != TABLE_KIND_DRIVER)
        return DBERR_INVALID_HTABLE;
    DatabaseHandle *db = table->database;
    // Missing rights are reported before a running transaction, and any other access failure only
    // after it.
    std::int32_t access = CheckRowAccess(db, DBSF_MODIFY_TABLE);
    if (access == DBERR_INSUFFICIENT_ACCESS)
        return access;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (access)
        return access;
    bool catalogLocked = false, tableLocked = false;
    // The two flags record which locks were really taken, so the end of the function releases just
    // those, even when only the first succeeded.
    std::int32_t rc = LockCatalogAndTable(table, &catalogLocked, &tableLocked);
    if (rc == DBSUCCESS && (table->flags & TF_REMOTE)) {
        rc = remote::SortServerTable(table, columns, options);
    } else if (rc == DBSUCCESS) {
        std::vector<ListedKey> listed;
        // Null columns are read as an empty list and refused below. Unlike in a results sort, a
        // number here is not a column position: each token is looked up as a column name.
        rc = parseColumnList(columns ? columns : u"", (options & TBSORT_DESCENDING) != 0,
                             [&](const std::u16string &t) -> std::int32_t {
                                 TableColumn *c = karstx::FindTableColumn(table, t.c_str());
                                 // The column's distance from the start of the table's column
                                 // array is its position.
                                 return c ? static_cast<std::int32_t>(c - table->columns) : -1;
                             },
                             listed);
        if (rc == DBSUCCESS && listed.empty())
            rc = DBERR_INVALID_COL_NAME; // a sort needs at least one column
        std::vector<SortKey> keys;
        for (const ListedKey &k : listed)
            keys.push_back(SortKey{table->columns[k.column], static_cast<std::int32_t>(table->columns[k.column].rowOffset),
                                   k.ascending});
        if (rc == DBSUCCESS) {
            EventProcSave save{};
            SuspendEventProc(db, &save);
            std::vector<SavedIndex> indexes;
            // Index keys point to record numbers, which are about to hold other rows, so the
            // indexes are taken off before packing and sorting and built again afterwards.
            rc = DetachIndexes(table, &indexes);
            if (rc == DBSUCCESS) {
                // Without packing, deleted records stay where they are and the live ones are
                // sorted among the remaining record numbers.
                if (!(options & TBSORT_NOPACK))
                    rc = PackTableFile(table, 0);
                std::vector<std::uint32_t> live;
                if (rc == DBSUCCESS)
                    live = liveRecords(table, rc);
                if (rc == DBSUCCESS)
                    rc = sortTableRecords(table, keys, live, !(options & kNoCaseOption));
                // Runs even when packing or sorting failed, so that the table gets its indexes
                // back; the earlier failure is the one returned.
                std::int32_t rebuilt = RecreateIndexes(table, indexes);
                if (rc == DBSUCCESS)
                    rc = rebuilt;
            }
            RestoreEventProc(db, &save);
        }
    }
    if (tableLocked)
        UnlockPhysicalTable(table);
    if (catalogLocked)
        UnlockCatalog(db);
    return rc;
}

std::int32_t RenameResultsTable(std::int32_t hselect, const char16_t *newName)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    if (checkHandleAs(hselect, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    TableHandle *t = s->resultsTable;
    if (!t || t->signature != kTableSignature)
        return DBERR_NO_RESULTS_TABLE;
    if (!newName)
        return DBERR_NULL_PTR_PARAM;
    if (s->options & SELECT_SERVER_COUNTERPART)
        return remote::RenameRemoteResultsTable(s, newName);
    // A driver table is renamed by the general table operation; for the other kinds only the name
    // in the record changes.
    if (t->kind == TABLE_KIND_DRIVER)
        return RenameTable(handleOf(t), newName);
    std::size_t n = 0;
    while (newName[n])
        ++n;
    if (n == 0)
        return DBERR_INVALID_COL_NAME;
    // 31 characters and the terminating zero fill the 32 places given to the copy below.
    if (n > 31)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    TableHandle *other = FindOpenTable(t->database, newName);
    // Finding the results table itself is no conflict, so it may be given its present name again.
    if (other && other != t)
        return DBERR_DUPLICATE_TABLE;
    CopyWideBounded(t->name, newName, 32);
    return DBSUCCESS;
}

} // namespace karstx::ops
