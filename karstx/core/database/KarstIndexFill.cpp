#include "karstx/core/database/KarstIndexFill.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "karst2nt/index/IndexExports.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"

namespace karstx {

namespace {

namespace ct = coltype;

// The width of an integer column's value, or 0 for any other column. The
// driver orders these keys by value alone, so sorting by value here puts
// them in the tree's own order.
std::uint32_t integerWidth(std::uint32_t type)
{
    switch (type) {
    case ct::CT_TINYINT: case ct::CT_BYTE: return 1;
    case ct::CT_SMALLINT: case ct::CT_WORD: return 2;
    case ct::CT_INTEGER: case ct::CT_COUNTER: case ct::CT_DWORD: return 4;
    case ct::CT_LONGINT: case ct::CT_QWORD: return 8;
    default: return 0;
    }
}

bool isSigned(std::uint32_t type)
{
    return type == ct::CT_TINYINT || type == ct::CT_SMALLINT || type == ct::CT_INTEGER || type == ct::CT_LONGINT;
}

constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;

// A value as a number whose unsigned order is the column's order.
std::uint64_t orderOf(std::uint32_t type, const unsigned char *p)
{
    std::int64_t s = 0;
    std::uint64_t u = 0;
    switch (type) {
    case ct::CT_TINYINT: { std::int8_t v; std::memcpy(&v, p, 1); s = v; break; }
    case ct::CT_SMALLINT: { std::int16_t v; std::memcpy(&v, p, 2); s = v; break; }
    case ct::CT_INTEGER: { std::int32_t v; std::memcpy(&v, p, 4); s = v; break; }
    case ct::CT_LONGINT: std::memcpy(&s, p, 8); break;
    case ct::CT_BYTE: { std::uint8_t v; std::memcpy(&v, p, 1); u = v; break; }
    case ct::CT_WORD: { std::uint16_t v; std::memcpy(&v, p, 2); u = v; break; }
    case ct::CT_COUNTER: case ct::CT_DWORD: { std::uint32_t v; std::memcpy(&v, p, 4); u = v; break; }
    default: std::memcpy(&u, p, 8); break;
    }
    return isSigned(type) ? static_cast<std::uint64_t>(s) ^ kSignBit : u;
}

// The value back into its column's bytes.
void storeValue(std::uint32_t type, std::uint64_t order, unsigned char *p)
{
    const std::uint64_t bits = isSigned(type) ? order ^ kSignBit : order;
    switch (integerWidth(type)) {
    case 1: { std::uint8_t v = static_cast<std::uint8_t>(bits); std::memcpy(p, &v, 1); break; }
    case 2: { std::uint16_t v = static_cast<std::uint16_t>(bits); std::memcpy(p, &v, 2); break; }
    case 4: { std::uint32_t v = static_cast<std::uint32_t>(bits); std::memcpy(p, &v, 4); break; }
    default: std::memcpy(p, &bits, 8); break;
    }
}

// The row buffer width the table's rows are read into.
std::size_t rowWidth(const TableHandle *t)
{
    return std::max<std::size_t>({std::size_t(t->rowBufferWidth), std::size_t(t->recordLength),
                                  std::size_t(t->totalByteWidth), std::size_t(16)}) + 64;
}

// Byte d of a key's (order, record), the highest (11) first.
inline unsigned keyByte(const KeyedRecord &k, int d)
{
    return d >= 4 ? unsigned(k.order >> (8 * (d - 4))) & 0xFFu : unsigned(k.record >> (8 * d)) & 0xFFu;
}

inline unsigned keyByte(std::uint64_t k, int d) { return unsigned(k >> (8 * d)) & 0xFFu; }

// Sorts a[0, n) in place, from byte d down: each pass moves every key into
// its byte's bucket by swaps, with no second array as large as the keys (a
// pack's keys of a large table are tens of megabytes). Bytes no two keys
// differ in (differ) are passed over; short runs go by comparison.
template <class Key>
void sortFromByte(Key *a, std::size_t n, int d, const std::uint8_t *differ)
{
    while (d >= 0 && !differ[d])
        --d;
    if (n <= 32 || d < 0) {
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = i; j > 0 && a[j] < a[j - 1]; --j)
                std::swap(a[j], a[j - 1]);
        return;
    }
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++count[keyByte(a[i], d)];
    std::size_t next[256], end[256];
    std::size_t at = 0;
    for (unsigned b = 0; b < 256; ++b) {
        next[b] = at;
        at += count[b];
        end[b] = at;
    }
    for (unsigned b = 0; b < 256; ++b)
        while (next[b] < end[b]) {
            Key k = a[next[b]];
            for (unsigned kb = keyByte(k, d); kb != b; kb = keyByte(k, d))
                std::swap(k, a[next[kb]++]);
            a[next[b]++] = k;
        }
    std::size_t from = 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (count[b] > 1)
            sortFromByte(a + from, count[b], d - 1, differ);
        from += count[b];
    }
}

// Sorts keys of `bytes` bytes each by their bytes from the highest.
template <class Key>
void sortKeys(std::vector<Key> &keys, int bytes)
{
    if (std::is_sorted(keys.begin(), keys.end()))
        return;
    std::uint8_t differ[12] = {};
    if (!keys.empty())
        for (const Key &k : keys)
            for (int d = 0; d < bytes; ++d)
                differ[d] |= keyByte(k, d) != keyByte(keys.front(), d);
    sortFromByte(keys.data(), keys.size(), bytes - 1, differ);
}

} // namespace

void KeyList::setType(std::uint32_t type)
{
    const std::uint32_t width = integerWidth(type);
    narrow_ = width != 0 && width <= 4;
    // a signed order sets the top bit for 0: the lowest 32-bit value is the base
    base_ = narrow_ && isSigned(type) ? kSignBit - (std::uint64_t(1) << 31) : 0;
}

void KeyList::sort()
{
    if (narrow_)
        sortKeys(packed_, 8);
    else
        sortKeys(wide_, 12);
}

bool KeyList::holdsKeyTwice() const
{
    for (std::size_t i = 1; i < size(); ++i)
        if (order(i) == order(i - 1))
            return true;
    return false;
}

const KeyList *PreparedKeys::keysOf(const IndexRecord *x) const
{
    if (!x || x->keyPartCount != 1 || !x->keyParts)
        return nullptr;
    for (const Column &c : columns)
        if (c.column == x->keyParts[0].column)
            return &c.keys;
    return nullptr;
}

std::int32_t PrepareKeys(DatabaseHandle *db, TableHandle *t, PreparedKeys *out)
{
    out->columns.clear();
    out->liveRows = 0;
    std::uint32_t rows = 0;
    if (!t->columns || QueryTableRowCount(t, &rows) != DBSUCCESS)
        return DBSUCCESS;
    const std::size_t width = rowWidth(t);
    std::vector<unsigned char> row;
    try {
        for (std::uint32_t i = 0; i < t->columnCount; ++i) {
            const IndexRecord *x = t->columns[i].index;
            if (!x || !FillsInKeyOrder(db, x) || out->keysOf(x))
                continue;
            const TableColumn *c = x->keyParts[0].column;
            if (std::size_t(c->rowOffset) + 8 > width)
                continue;
            out->columns.push_back({c, {}});
            out->columns.back().keys.setType(c->type);
            out->columns.back().keys.reserve(rows);
        }
        if (out->columns.empty())
            return DBSUCCESS;
        row.assign(width, 0);
    } catch (const std::bad_alloc &) {
        out->columns.clear();
        return DBSUCCESS;
    }
    // Only the key columns are read where the driver can.
    std::vector<std::uint32_t> wanted;
    for (const PreparedKeys::Column &c : out->columns)
        for (std::uint32_t i = 0; i < t->columnCount; ++i)
            if (&t->columns[i] == c.column)
                wanted.push_back(i);
    auto readColumns = wanted.size() == out->columns.size() && t->kind == TABLE_KIND_DRIVER && db->driver &&
                               db->driver->module
                           ? reinterpret_cast<decltype(&_DrvReadRecordColumns)>(
                                 GetProcedure(db->driver->module, u"_DrvReadRecordColumns"))
                           : nullptr;
    // Or the whole run of records in one call.
    auto scan = readColumns ? reinterpret_cast<decltype(&_DrvScanRecordColumns)>(
                                  GetProcedure(db->driver->module, u"_DrvScanRecordColumns"))
                            : nullptr;
    std::uint32_t live = 0;
    const bool scanned = scan && rows;
    if (scanned) {
        struct Gather {
            PreparedKeys *out;
            const unsigned char *row;
            std::uint32_t live;
        } gather{out, row.data(), 0};
        std::int32_t r = scan(
            t, 1, rows, wanted.data(), static_cast<std::uint32_t>(wanted.size()), row.data(),
            [](void *context, std::uint32_t) -> std::int32_t {
                auto *g = static_cast<Gather *>(context);
                ++g->live;
                for (PreparedKeys::Column &c : g->out->columns)
                    c.keys.push(orderOf(c.column->type, g->row + c.column->rowOffset), g->live);
                return DBSUCCESS;
            },
            &gather);
        if (r) {
            out->columns.clear();
            return r;
        }
        live = gather.live;
    }
    for (std::uint32_t n = 1; !scanned && n <= rows; ++n) {
        std::int32_t r = readColumns ? readColumns(t, n, wanted.data(), static_cast<std::uint32_t>(wanted.size()),
                                                   row.data())
                                     : ReadTableRow(t, static_cast<std::int32_t>(n), row.data());
        if (r == DBERR_RECORD_DELETED)
            continue;
        if (r) {
            out->columns.clear();
            return r;
        }
        ++live;
        for (PreparedKeys::Column &c : out->columns)
            c.keys.push(orderOf(c.column->type, row.data() + c.column->rowOffset), live);
    }
    for (PreparedKeys::Column &c : out->columns)
        c.keys.sort();
    out->liveRows = live;
    return DBSUCCESS;
}

bool FillsInKeyOrder(const DatabaseHandle *db, const IndexRecord *x)
{
    if (!db || !x || !x->table || x->keyPartCount != 1 || !x->keyParts)
        return false;
    const TableColumn *c = x->keyParts[0].column;
    // The heartbeat reports each record in record order.
    return c && integerWidth(c->type) != 0 && c->byteWidth == integerWidth(c->type) &&
           EventProcOf(db) == &DefaultEventProc;
}

std::int32_t FillIndexInKeyOrder(DatabaseHandle *db, IndexRecord *x, bool *filled, const PreparedKeys *prepared)
{
    *filled = false;
    TableHandle *t = x->table;
    const TableColumn *c = x->keyParts[0].column;
    std::uint32_t rows = 0;
    if (QueryTableRowCount(t, &rows) != DBSUCCESS)
        return DBSUCCESS;
    const std::size_t width = rowWidth(t);
    const KeyList *given = prepared ? prepared->keysOf(x) : nullptr;
    if (given && prepared->liveRows != rows)
        given = nullptr;
    auto open = DriverProc<decltype(&_DrvOpenIndex)>(db, DRV_OPEN_INDEX);
    auto close = DriverProc<decltype(&_DrvCloseIndex)>(db, DRV_CLOSE_INDEX);
    auto alloc = DriverProc<decltype(&_DrvAllocKey)>(db, DRV_ALLOC_KEY);
    auto build = DriverProc<decltype(&_DrvBuildKey)>(db, DRV_BUILD_KEY);
    auto add = DriverProc<decltype(&_DrvAddKey)>(db, DRV_ADD_KEY);
    auto freeKey = DriverProc<decltype(&_DrvFreeKey)>(db, DRV_FREE_KEY);
    if (!open || !close || !alloc || !build || !add || !freeKey || std::size_t(c->rowOffset) + 8 > width)
        return DBSUCCESS;
    // A table without records (a new one) leaves its new index empty: the
    // file need not even be opened.
    if (rows == 0) {
        *filled = true;
        return DBSUCCESS;
    }
    // Without room for the keys the fill goes in record order instead.
    std::vector<unsigned char> row;
    KeyList keyed;
    try {
        row.assign(width, 0);
        if (!given) {
            keyed.setType(c->type);
            keyed.reserve(rows);
        }
    } catch (const std::bad_alloc &) {
        return DBSUCCESS;
    }
    *filled = true;
    std::int32_t rc = open(x, t->accessLetter, t->shareLetter);
    if (rc)
        return rc;
    for (std::uint32_t n = 1; !given && n <= rows && rc == DBSUCCESS; ++n) {
        std::int32_t r = ReadTableRow(t, static_cast<std::int32_t>(n), row.data());
        if (r == DBERR_RECORD_DELETED)
            continue;
        if (r)
            rc = r;
        else
            keyed.push(orderOf(c->type, row.data() + c->rowOffset), n);
    }
    // A counter column comes in key order already.
    if (!given)
        keyed.sort();
    const KeyList &keys = given ? *given : keyed;
    // The driver builds the keys from the values itself when it can.
    auto addValues = db->driver && db->driver->module
                         ? reinterpret_cast<decltype(&_DrvAddSortedValues)>(GetProcedure(db->driver->module,
                                                                                          u"_DrvAddSortedValues"))
                         : nullptr;
    if (rc == DBSUCCESS && addValues) {
        struct Feed {
            const KeyList &keys;
            std::size_t at;
            bool isSigned;
            std::uint64_t values[256];
            std::uint32_t records[256];
        } feed{keys, 0, isSigned(c->type), {}, {}};
        rc = addValues(
            x,
            [](void *context, const std::uint64_t **values, const std::uint32_t **records,
               std::uint32_t *count) -> std::int32_t {
                auto *f = static_cast<Feed *>(context);
                const std::size_t n = std::min(f->keys.size() - f->at, std::size(f->values));
                const std::uint64_t flip = f->isSigned ? kSignBit : 0;
                for (std::size_t i = 0; i < n; ++i) {
                    f->values[i] = f->keys.order(f->at + i) ^ flip;
                    f->records[i] = f->keys.record(f->at + i);
                }
                f->at += n;
                *values = f->values;
                *records = f->records;
                *count = static_cast<std::uint32_t>(n);
                return DBSUCCESS;
            },
            &feed);
        if (rc != DBERR_ENGINE_INTERNAL || feed.at != 0) {
            if (x->driverIndex)
                close(x);
            return rc;
        }
        rc = DBSUCCESS; // an index this way does not take: keys built here
    }
    // The key is built from a row that holds only the key column.
    std::fill(row.begin(), row.end(), 0);
    void *key = nullptr;
    if (rc == DBSUCCESS)
        rc = alloc(x, &key);
    // The driver takes the keys in one call when it can: in key order they
    // all go to the tree's right end.
    auto addSorted = db->driver && db->driver->module
                         ? reinterpret_cast<decltype(&_DrvAddSortedKeys)>(GetProcedure(db->driver->module,
                                                                                        u"_DrvAddSortedKeys"))
                         : nullptr;
    if (rc == DBSUCCESS && addSorted) {
        struct Feed {
            const KeyList &keys;
            std::size_t at;
            const TableColumn *column;
            unsigned char *row;
            IndexRecord *index;
            void *key;
            decltype(build) buildKey;
        } feed{keys, 0, c, row.data(), x, key, build};
        rc = addSorted(
            x,
            [](void *context, const void **out, std::uint32_t *record) -> std::int32_t {
                auto *f = static_cast<Feed *>(context);
                *out = nullptr;
                if (f->at >= f->keys.size())
                    return DBSUCCESS;
                const std::size_t k = f->at++;
                storeValue(f->column->type, f->keys.order(k), f->row + f->column->rowOffset);
                if (std::int32_t built = f->buildKey(f->index, f->row, f->key))
                    return built;
                *out = f->key;
                *record = f->keys.record(k);
                return DBSUCCESS;
            },
            &feed);
    }
    for (std::size_t i = 0; !addSorted && i < keys.size() && rc == DBSUCCESS; ++i) {
        storeValue(c->type, keys.order(i), row.data() + c->rowOffset);
        rc = build(x, row.data(), key);
        if (rc == DBSUCCESS)
            rc = add(x, key, keys.record(i));
    }
    // the close writes the index back: one that did not reach the file fails the fill
    if (x->driverIndex)
        if (const std::int32_t closed = close(x); closed && rc == DBSUCCESS)
            rc = closed;
    if (key)
        freeKey(key);
    return rc;
}

} // namespace karstx
