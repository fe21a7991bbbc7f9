// Table files (".qtb"): header, blocks of record slots, the block cache and
// the table exports. Memory tables are dispatched to MemTable.cpp.
#include "karst2nt/table/TableFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "karst2nt/table/TableLayout.h"

using namespace karstx;
using namespace karstx::coltype;

namespace karst2nt {
namespace {

// File offsets are handed on as signed 32-bit numbers, so no block may end beyond this. loadHeader
// checks it for existing blocks and _DrvAppendRecord for each new one.
constexpr std::uint64_t kMaxFileOffset = 0x7FFFFFFFu;
constexpr std::uint32_t kMaxBlockSize = 1u << 24;
constexpr std::uint32_t kMaxRecordCount = 0x7FFFFFFFu;

bool isMemory(const TableHandle *t) { return (t->flags & TF_INMEMORY) != 0; }
// A table without a database has no volume; the null is passed on to DrvFile as it is.
QfsVolume *volumeOf(const TableHandle *t) { return t->database ? t->database->volume : nullptr; }

// The sum is made in 64 bits and then narrowed, which loses nothing as long as the block lies
// below kMaxFileOffset. With data at 1000 and blocks of 1616 bytes, block 2 starts at 4232.
std::uint32_t blockOffset(const OpenTable *ot, std::uint32_t block)
{
    return static_cast<std::uint32_t>(ot->dataOffset + std::uint64_t(block) * ot->blockSize);
}

// Only the changed bytes go: the rest of the block is as the file has it.
std::int32_t writeBack(OpenTable *ot, CacheEntry &e)
{
    // Both ends are clamped to the block and the end is never below the start, so the length
    // cannot go negative. A change from 505 to 606 writes 101 bytes at the block's offset plus
    // 505.
    const std::uint32_t from = std::min(e.changedFrom, ot->blockSize);
    const std::uint32_t to = std::max(from, std::min(e.changedTo, ot->blockSize));
    if (ot->file->writeTo(blockOffset(ot, e.block) + from, e.buffer.get() + from, to - from) !=
        static_cast<std::int32_t>(to - from))
        return ot->file->error();
    // The mark goes only after a full write. After a failure the entry still counts as changed,
    // and a later flush tries it again.
    e.state &= ~CacheEntry::Changed;
    return 0;
}

// The cache entry holding block k, read in when needed.
std::int32_t fetchBlock(OpenTable *ot, std::uint32_t k, CacheEntry *&out)
{
    out = nullptr;
    // The stamp orders the entries by use: a higher one was used later. It restarts at 0 rather
    // than overflow a signed integer.
    ot->useStamp = ot->useStamp == INT_MAX ? 0 : ot->useStamp + 1;
    CacheEntry *empty = nullptr;
    for (auto &e : ot->cache) {
        if ((e.state & CacheEntry::Holds) && e.block == k) {
            e.stamp = ot->useStamp;
            out = &e;
            return 0;
        }
        if (!(e.state & CacheEntry::Holds))
            empty = &e;
    }
    // With no entry free, the one with the lowest stamp gives way. Any entry or slot pointer a
    // caller got earlier may then refer to another block, so such pointers must not be used across
    // a fetch without a check.
    if (!empty) {
        empty = &ot->cache.front();
        for (auto &e : ot->cache)
            if (e.stamp < empty->stamp)
                empty = &e;
        // Changes go to the file before the buffer is taken. If that write fails, the old block
        // stays held and changed, and the fetch fails instead of losing it.
        if (empty->state & CacheEntry::Changed) {
            std::int32_t rc = writeBack(ot, *empty);
            if (rc)
                return rc;
        }
        // Cleared before the read below, so that a failed read leaves an entry that holds nothing,
        // not one that claims its old block with a half-filled buffer.
        empty->state &= ~(CacheEntry::Holds | CacheEntry::Changed);
    }
    // Buffers are allocated on first use and then kept for later blocks, so a table that touches
    // few blocks needs little memory.
    if (!(empty->state & CacheEntry::Allocated)) {
        empty->buffer.reset(new (std::nothrow) std::uint8_t[ot->blockSize]);
        if (!empty->buffer)
            return DBERR_MEMORY_ALLOC;
        empty->state |= CacheEntry::Allocated;
    }
    // A block must be in the file in full. A short read is an error, which is why an append writes
    // a whole zero block before it fetches it.
    std::int32_t n = ot->file->readFrom(blockOffset(ot, k), empty->buffer.get(), ot->blockSize);
    if (n != static_cast<std::int32_t>(ot->blockSize))
        return n < 0 ? ot->file->error() : DBERR_CRT_IO;
    empty->state |= CacheEntry::Holds;
    empty->block = k;
    empty->stamp = ot->useStamp;
    empty->owner = ot;
    out = empty;
    return 0;
}

// The slot of 0-based record n (status byte first).
std::int32_t slotOf(OpenTable *ot, std::uint32_t n, CacheEntry *&e, std::uint8_t *&slot)
{
    // The high bits of the record index give the block, the low bits the slot. With shift 4, index
    // 37 is slot 5 of block 2; at a record length of 100 that slot starts at byte 505.
    std::int32_t rc = fetchBlock(ot, n >> ot->shift, e);
    if (rc)
        return rc;
    slot = e->buffer.get() + std::size_t(n & ot->slotMask) * (ot->recordLength + 1);
    return 0;
}

// The cache entry holding block k, or null; a hit counts as a use.
CacheEntry *cachedBlock(OpenTable *ot, std::uint32_t k)
{
    for (auto &e : ot->cache)
        if ((e.state & CacheEntry::Holds) && e.block == k) {
            ot->useStamp = ot->useStamp == INT_MAX ? 0 : ot->useStamp + 1;
            e.stamp = ot->useStamp;
            return &e;
        }
    return nullptr;
}

// True when a read of one record in block k should bring the block into
// the cache: it was missed lately, or it follows the last miss (a run).
bool missWantsBlock(OpenTable *ot, std::uint32_t k)
{
    // The entry before missAt in the ring is the latest miss. UINT32_MAX stands for no miss yet;
    // without the test for it, adding 1 would wrap to 0 and block 0 would look like the next of a
    // run.
    const std::uint32_t last = ot->missed[(ot->missAt + OpenTable::kMissesKept - 1) % OpenTable::kMissesKept];
    bool want = last != UINT32_MAX && k == last + 1;
    // Misses of 5 and then 6 make a run, so 6 is wanted. Misses of 5, 9 and 5 want the second 5,
    // provided the ring still remembers the first. This must be decided before k itself is stored.
    for (std::uint32_t m : ot->missed)
        want = want || m == k;
    ot->missed[ot->missAt] = k;
    ot->missAt = (ot->missAt + 1) % OpenTable::kMissesKept;
    return want;
}

// Marks a slot (status byte and record) of the entry changed.
void changeSlot(const OpenTable *ot, CacheEntry *e, const std::uint8_t *slot)
{
    // The slot must point into this entry's own buffer, since its offset comes from the difference
    // of the two pointers. The range is one longer than the record to take in the status byte.
    const auto from = static_cast<std::uint32_t>(slot - e->buffer.get());
    e->change(from, from + ot->recordLength + 1);
}

// Where a 1-based record of a table file lies in the cache.
struct RecordSlot {
    OpenTable *ot = nullptr;
    CacheEntry *e = nullptr;
    std::uint8_t *slot = nullptr;  // status byte first
};

// The slot of a 1-based record number that lies inside the table.
std::int32_t recordSlot(TableHandle *t, std::uint32_t n, RecordSlot &r)
{
    r.ot = t->driverTable;
    if (!r.ot)
        return DBERR_ENGINE_INTERNAL;
    // Testing 0 first matters: the subtraction below would otherwise turn it into the highest
    // index.
    if (n == 0 || n > r.ot->recordCount)
        return DBERR_RECORD_RANGE;
    return slotOf(r.ot, n - 1, r.e, r.slot);
}

// The same, for a record whose columns are read or written: they must fit it.
std::int32_t rowSlot(TableHandle *t, std::uint32_t n, RecordSlot &r)
{
    std::int32_t rc = recordSlot(t, n, r);
    if (rc)
        return rc;
    // The columns in the handle come from the caller and may not match the file. Without this
    // check, encoding or decoding a row could run past the end of its slot.
    return columnsFit(*t, r.ot->recordLength) ? 0 : DBERR_BAD_DRIVER_SIGNATURE;
}

// A record brought back counts as live again; a header that a cut write
// left behind may count it already.
void countRecalled(OpenTable *ot)
{
    // Keeps the live count from passing the record count, which loadHeader would take as a sign of
    // a cut write and answer with a full recount.
    if (ot->liveCount < ot->recordCount)
        ++ot->liveCount;
}

// Sets or clears the deleted mark of record n; the counts follow the change.
std::int32_t markRecord(TableHandle *t, std::uint32_t n, bool deleted)
{
    RecordSlot r;
    std::int32_t rc = recordSlot(t, n, r);
    if (rc)
        return rc;
    OpenTable *ot = r.ot;
    // A record already in the wanted state is left alone, so a repeated delete or recall neither
    // shifts the counts nor dirties the block.
    if (((r.slot[0] & 1) != 0) == deleted)
        return 0;
    if (deleted) {
        r.slot[0] |= 1;
        if (ot->liveCount)
            --ot->liveCount;
        // Deleting the last record also gives up its number. Of 10 records, deleting number 10
        // leaves a count of 9: recalling 10 then fails with a range error, and the next append
        // takes its slot. Deleted records just before it keep their numbers.
        if (n == ot->recordCount)
            --ot->recordCount;
    } else {
        r.slot[0] &= static_cast<std::uint8_t>(~1u);
        countRecalled(ot);
    }
    // Both changes are only in memory so far; flushTable, or an eviction for the block, brings
    // them to the file.
    changeSlot(ot, r.e, r.slot);
    ot->headerChanged = true;
    return 0;
}

// Patches the counts and names into the header base and leaves its other fields as the file has
// them. With a known copy of the header only the span that differs is written, otherwise the whole
// base.
std::int32_t writeHeaderCounts(OpenTable *ot)
{
    std::uint8_t h[kTableHeaderBase];
    if (ot->headerKnown) {
        std::memcpy(h, ot->header, sizeof h);
    } else if (std::int32_t rc = ot->file->readAt(0, h, sizeof h, DBERR_FILE_SEEK, DBERR_FILE_READ)) {
        return rc;
    }
    putFileU32(h + th::LiveCount, ot->liveCount, ot->swapped);
    putFileU32(h + th::BlockCount, ot->blockCount, ot->swapped);
    putFileU32(h + th::RecordCount, ot->recordCount, ot->swapped);
    // The names are kept as raw file bytes since loading, so they go back without a swap even in a
    // file of the other byte order.
    std::memcpy(h + th::TableName, ot->tableName, 64);
    std::memcpy(h + th::DbName, ot->dbName, 64);
    std::uint32_t from = 0, to = sizeof h;
    if (ot->headerKnown) {
        // only these fields are put: the bytes that differ lie among them
        from = sizeof h;
        to = 0;
        const std::uint32_t fields[][2] = {{th::LiveCount, 4}, {th::BlockCount, 4}, {th::RecordCount, 4},
                                           {th::TableName, 64}, {th::DbName, 64}};
        // The span grows to cover all the fields that differ. Bytes between two of them are
        // written too, but equal what the file already has. If nothing differs, from stays above
        // to and no write is made.
        for (const auto &f : fields)
            if (std::memcmp(h + f[0], ot->header + f[0], f[1]) != 0) {
                from = std::min(from, f[0]);
                to = std::max(to, f[0] + f[1]);
            }
    }
    if (from < to) {
        // A failed write may have changed part of the header. Dropping the copy makes the next
        // call read the file again instead of comparing with bytes that may be gone.
        ot->headerKnown = false; // until the write is known to have gone
        if (std::int32_t rc = ot->file->writeAt(from, h + from, to - from, DBERR_FILE_SEEK, DBERR_FILE_WRITE))
            return rc;
        std::memcpy(ot->header, h, sizeof h);
        ot->headerKnown = true;
    }
    ot->headerChanged = false;
    return 0;
}

// Blocks go first and the header with its counts last. The first failed block ends the block
// writes, the header is still tried, and the first error is the one returned.
std::int32_t flushTable(OpenTable *ot)
{
    std::int32_t rc = 0;
    for (auto &e : ot->cache) {
        if ((e.state & CacheEntry::Holds) && (e.state & CacheEntry::Changed)) {
            rc = writeBack(ot, e);
            if (rc)
                break;
        }
    }
    if (ot->headerChanged) {
        std::int32_t hrc = writeHeaderCounts(ot);
        if (rc == 0)
            rc = hrc;
    }
    return rc;
}

// The file field is 32 UTF-16 units, 64 bytes, padded with zeros. The copy goes through a local
// array because the target is a byte pointer without promised alignment.
void copyName(std::uint8_t *dst, const char16_t *src)
{
    char16_t name[32] = {};
    wideCopy(name, 32, src);
    std::memcpy(dst, name, 64);
}

bool columnsValidForCreate(const TableHandle *t)
{
    // A table without columns passes, even with a null column array. The check must come before
    // the columns are walked by anyone else.
    if (t->columnCount > kMaxFileColumns || (t->columnCount && !t->columns))
        return false;
    return true;
}

std::int32_t createFile(TableHandle *t)
{
    const std::uint32_t L = t->recordLength;
    // The slot count of a block is a power of two, so that a shift and a mask find a record. At
    // length 100 and shift 4 a block is 101 times 16, or 1616 bytes; the extra byte per slot is
    // the status.
    const std::uint32_t s = slotShift(L);
    const std::uint32_t blockSize = (L + 1) << s;
    const std::uint32_t n = t->columnCount;
    const std::uint32_t headerSize = kTableHeaderBase + kColumnDescriptorSize * n;
    std::vector<std::uint8_t> h;
    std::vector<std::uint8_t> block;
    try {
        h.assign(headerSize, 0);
        block.assign(blockSize, 0);
    } catch (const std::bad_alloc &) {
        return DBERR_MEMORY_ALLOC;
    }
    putU32(&h[th::Magic], kTableMagic);
    putU32(&h[th::HeaderSize], headerSize);
    std::memset(&h[th::Fill], 0xFF, 256);
    putU32(&h[th::Shift], s);
    putU32(&h[th::LiveCount], 0);
    // Even an empty table has one block, and the zero block is written behind the header below.
    // loadHeader refuses a block count of 0.
    putU32(&h[th::BlockCount], 1);
    putU32(&h[th::RecordLength], L);
    putU32(&h[th::SlotsPerBlock], 1u << s);
    putU32(&h[th::BlockSize], blockSize);
    // The data starts right after the column descriptors; loadHeader insists that this offset
    // equals the header size.
    putU32(&h[th::DataOffset], headerSize);
    putU32(&h[th::RecordCount], 0);
    putU32(&h[th::ColumnCount], n);
    copyName(&h[th::TableName], t->name);
    copyName(&h[th::DbName], t->database ? t->database->name : u"");
    for (std::uint32_t i = 0; i < n; ++i) {
        const TableColumn &c = t->columns[i];
        std::uint8_t *d = &h[kTableHeaderBase + kColumnDescriptorSize * i];
        copyName(d, c.name);
        putU32(d + 64, c.type);
        putU32(d + 68, c.width);
        putU32(d + 72, c.byteWidth);
        putU32(d + 76, c.decimals);
    }

    QfsVolume *vol = volumeOf(t);
    DrvFile *f = nullptr;
    // An existing file at this path is emptied by the open, so its old rows are gone even if a
    // later step fails.
    std::int32_t rc = DrvFile::open(vol, t->dataFilePath, QFS_O_RDWR | QFS_O_CREAT | QFS_O_TRUNC, 6, f);
    if (rc)
        return rc;
    if (f->write(h.data(), headerSize) != static_cast<std::int32_t>(headerSize) ||
        f->write(block.data(), blockSize) != static_cast<std::int32_t>(blockSize))
        rc = f->error();
    // The file is closed even after a failed write, and the write's error takes precedence over
    // that of the close.
    std::int32_t crc = f->close();
    if (rc == 0)
        rc = crc;
    delete f;
    // A half-written table must not stay behind, because a later open would find a damaged file.
    if (rc)
        DrvFile::remove(vol, t->dataFilePath);
    return rc;
}

// Reads and checks the header of an open file into ot.
std::int32_t loadHeader(OpenTable *ot)
{
    std::uint8_t word[4];
    std::int32_t rc = ot->file->readAt(0, word, 4, DBERR_FILE_SEEK, DBERR_FILE_READ);
    if (rc)
        return rc;
    const std::uint32_t magic = getU32(word);
    // The magic number decides the byte order, so it has to be read before any other field can be
    // understood.
    if (magic == kTableMagicSwapped)
        ot->swapped = true;
    else if (magic != kTableMagic)
        return DBERR_BAD_DRIVER_SIGNATURE; // also the older format, in either order
    rc = ot->file->readAt(4, word, 4, DBERR_FILE_SEEK, DBERR_FILE_READ);
    if (rc)
        return rc;
    const std::uint32_t headerSize = fileU32(word, ot->swapped);
    // The size is checked before it is used to allocate or read: it must be the base plus a whole
    // number of descriptors, and not too many of them.
    if (headerSize < kTableHeaderBase || (headerSize - kTableHeaderBase) % kColumnDescriptorSize != 0 ||
        (headerSize - kTableHeaderBase) / kColumnDescriptorSize > kMaxFileColumns)
        return DBERR_BAD_DRIVER_SIGNATURE;
    // Headers of tables with a few dozen columns fit on the stack.
    std::uint8_t onStack[2048];
    std::vector<std::uint8_t> onHeap;
    std::uint8_t *h = onStack;
    try {
        if (headerSize > sizeof onStack) {
            onHeap.assign(headerSize, 0);
            h = onHeap.data();
        }
        ot->descriptors.resize((headerSize - kTableHeaderBase) / kColumnDescriptorSize);
    } catch (const std::bad_alloc &) {
        return DBERR_MEMORY_ALLOC;
    }
    rc = ot->file->readAt(0, h, headerSize, DBERR_FILE_SEEK, DBERR_FILE_READ);
    if (rc)
        return rc;
    auto field = [&](std::uint32_t off) { return fileU32(&h[off], ot->swapped); };
    ot->shift = field(th::Shift);
    ot->liveCount = field(th::LiveCount);
    ot->blockCount = field(th::BlockCount);
    ot->recordLength = field(th::RecordLength);
    ot->slotsPerBlock = field(th::SlotsPerBlock);
    ot->blockSize = field(th::BlockSize);
    ot->dataOffset = field(th::DataOffset);
    ot->recordCount = field(th::RecordCount);
    ot->columnCount = field(th::ColumnCount);
    std::memcpy(ot->fill, &h[th::Fill], 256);
    std::memcpy(ot->tableName, &h[th::TableName], 64);
    std::memcpy(ot->dbName, &h[th::DbName], 64);
    // The raw base is kept, in the file's own byte order, so that writeHeaderCounts can later
    // compare and patch it without a read.
    std::memcpy(ot->header, h, kTableHeaderBase);
    ot->headerKnown = true;

    // A damaged header must not lead any later access astray.
    const std::uint32_t L = ot->recordLength;
    // The order counts: the shift is known to be within 1 and 24 before 1 is shifted by it. The
    // products are made in 64 bits so that large values cannot wrap into a valid result. The block
    // size must equal slots times slot length, so it is also never zero when the cache size is
    // divided by it.
    if (ot->columnCount != ot->descriptors.size() || ot->dataOffset != headerSize || ot->shift < 1 ||
        ot->shift > 24 || ot->slotsPerBlock != (1u << ot->shift) || L > kMaxRecordLength ||
        std::uint64_t(ot->slotsPerBlock) * (L + 1) != ot->blockSize || ot->blockSize > kMaxBlockSize ||
        ot->blockCount < 1 || ot->recordCount > kMaxRecordCount ||
        ot->recordCount > std::uint64_t(ot->blockCount) * ot->slotsPerBlock ||
        ot->dataOffset + std::uint64_t(ot->blockCount) * ot->blockSize > kMaxFileOffset)
        return DBERR_BAD_DRIVER_SIGNATURE;

    std::uint64_t fileTotal = 0, byteTotal = 0;
    for (std::uint32_t i = 0; i < ot->columnCount; ++i) {
        const std::uint8_t *d = &h[kTableHeaderBase + kColumnDescriptorSize * i];
        ColumnDescriptor &c = ot->descriptors[i];
        std::memcpy(c.name, d, 64);
        if (ot->swapped)
            for (auto &ch : c.name)
                ch = swap16(ch);
        // The file need not end the name with a zero, so one is put in the last place before the
        // name is used as a string.
        c.name[31] = 0;
        c.type = fileU32(d + 64, ot->swapped);
        c.width = fileU32(d + 68, ot->swapped);
        c.byteWidth = fileU32(d + 72, ot->swapped);
        c.decimals = fileU32(d + 76, ot->swapped);
        // Limits each width by itself, before anything is multiplied or summed.
        if (c.width > kMaxRecordLength || c.byteWidth > 2 * kMaxRecordLength)
            return DBERR_BAD_DRIVER_SIGNATURE;
        // Text of these types needs two bytes in the row for each unit of width: a width of 20
        // asks for a byteWidth of at least 40.
        if (isNarrowText(c.type) && std::uint64_t(c.width) * 2 > c.byteWidth)
            return DBERR_BAD_DRIVER_SIGNATURE;
        fileTotal += fileWidthOf(c.type, c.width, c.byteWidth);
        byteTotal += c.byteWidth;
    }
    // The columns must fill the record exactly. A gap or an overlap would mean that the
    // descriptors and the record length do not belong together.
    if (fileTotal != L || byteTotal > 8 * kMaxRecordLength)
        return DBERR_BAD_DRIVER_SIGNATURE;

    ot->blockMask = ~std::uint32_t(0) << ot->shift;
    ot->slotMask = ot->slotsPerBlock - 1;
    try {
        // Blocks larger than the whole cache budget still get one entry. Code that needs two
        // blocks at once must therefore cope with one pushing out the other.
        ot->cache.resize(std::max<std::uint32_t>(1, kCacheBytes / ot->blockSize));
    } catch (const std::bad_alloc &) {
        return DBERR_MEMORY_ALLOC;
    }
    // A process stopped between writing a deleted mark and the header leaves
    // more rows counted live than there are: they are counted again (the
    // count sizes nothing, so it is mended rather than refused).
    if (ot->liveCount > ot->recordCount) {
        // The shift, mask and cache must be set up by now, since the recount reads through slotOf.
        // An unreadable block does not stop the open; every record is then counted as live.
        std::uint32_t live = 0;
        for (std::uint32_t n = 0; n < ot->recordCount; ++n) {
            CacheEntry *e = nullptr;
            std::uint8_t *slot = nullptr;
            if (slotOf(ot, n, e, slot) != 0) {
                live = ot->recordCount;
                break;
            }
            live += (slot[0] & 1) ? 0 : 1;
        }
        // headerChanged is left alone, so a table opened for reading does not try to write the
        // mended count when it is closed.
        ot->liveCount = std::min(live, ot->recordCount);
    }
    return 0;
}

void dropTable(TableHandle *t, OpenTable *ot)
{
    // Frees without writing or closing, so the caller must have flushed and closed before.
    delete ot->file;
    delete ot;
    t->driverTable = nullptr;
}

// A parked table closed for good; its changes go to the file first when
// the database is open for lazy writing.
std::int32_t closeParkedTable(void *object)
{
    // Runs when the handle that parked the table has already let go of it, so it works from the
    // OpenTable alone and must not follow its table pointer.
    auto *ot = static_cast<OpenTable *>(object);
    std::int32_t rc = ot->writable ? flushTable(ot) : 0;
    ot->file->close();
    delete ot->file;
    delete ot;
    return rc ? QFS_EIO : 0;
}

// The table as its last unlock leaves it: no file open in the record.
void markClosed(TableHandle *t)
{
    // The handle must not point at the OpenTable any longer, which by now is either freed or owned
    // by the volume's parking place.
    t->driverTable = nullptr;
    t->lockTime = 0;
    t->accessLetter = u'U';
    t->shareLetter = u'W';
}

} // namespace
} // namespace karst2nt

using namespace karst2nt;

extern "C" {

std::int32_t _DrvCalcOffsets(TableHandle *table)
{
    if (table)
        calcOffsets(*table);
    return 0;
}

// Checks the columns and works out their layout, then makes either a memory table, ready for use
// at once, or a closed file that still has to be opened with _DrvOpenDbTable.
std::int32_t _DrvCreateDbTable(TableHandle *t)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    if (!columnsValidForCreate(t))
        return DBERR_DRV_RECORD_TOO_BIG;
    // Has to run before the length test, which reads the record length this call works out from
    // the columns.
    calcOffsets(*t);
    if (t->recordLength > kMaxRecordLength)
        return DBERR_DRV_RECORD_TOO_BIG;
    // Each name is compared with those before it, without regard to case and over 31 characters at
    // most, the length that fits the file's name field with its ending zero.
    for (std::uint32_t i = 1; i < t->columnCount; ++i)
        for (std::uint32_t j = 0; j < i; ++j)
            if (wideEqualNoCase(t->columns[i].name, t->columns[j].name, 31))
                return DBERR_DUPLICATE_DRV_COLNAME;
    if (isMemory(t)) {
        // Memory slots hold plain row images of a fixed width, so long columns are refused, as are
        // counters.
        for (std::uint32_t i = 0; i < t->columnCount; ++i) {
            if (isLong(t->columns[i].type))
                return DBERR_NOVDATA_INMEMORY;
            if (t->columns[i].type == CT_COUNTER)
                return DBERR_NOCOUNTER_INMEMORY;
        }
        return memCreate(t);
    }
    return createFile(t);
}

std::int32_t _DrvOpenDbTable(TableHandle *t, std::int32_t access, std::int32_t share)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    // Memory tables have no file to open. A table that is open already stays as it is, with the
    // access and share letters of its first open.
    if (isMemory(t) || t->driverTable)
        return 0;
    // A parked table comes back with its file, header and cached blocks, so the header need not be
    // read and checked again.
    if (KeepsFilesOpen(t->database))
        if (auto *kept = static_cast<OpenTable *>(qfs_unpark(volumeOf(t), kParkTable, t, t->dataFilePath))) {
            // A file opened only for reading cannot serve a writer, so it is closed and opened
            // anew below. The other way round is fine: a parked writable table also serves a
            // reader.
            if (access == u'W' && !kept->writable) {
                closeParkedTable(kept);
            } else {
                // The handle may be another one than the one that parked the table, so the link
                // back is renewed.
                kept->table = t;
                t->driverTable = kept;
                t->accessLetter = static_cast<char16_t>(access);
                t->shareLetter = static_cast<char16_t>(share);
                return 0;
            }
        }
    auto *ot = new (std::nothrow) OpenTable;
    if (!ot)
        return DBERR_MEMORY_ALLOC;
    ot->volume = volumeOf(t);
    ot->table = t;
    std::int32_t flags = access == u'W' ? QFS_O_RDWR : QFS_O_RDONLY;
    ot->writable = access == u'W';
    std::int32_t rc = DrvFile::open(ot->volume, t->dataFilePath, flags, 0, ot->file);
    if (rc == 0)
        rc = loadHeader(ot);
    // Until this point the handle does not know the new table, so a failed open leaves it closed
    // and only the local objects have to go.
    if (rc) {
        delete ot->file;
        delete ot;
        return rc;
    }
    t->driverTable = ot;
    t->accessLetter = static_cast<char16_t>(access);
    t->shareLetter = static_cast<char16_t>(share);
    return 0;
}

// For a file, fills the handle's column array from the descriptors read at open, then recomputes
// the offsets. For a memory table the columns are already those of the handle, so it only reports
// whether one of them is long.
std::int32_t _DrvQueryTableFile(TableHandle *t, std::int32_t *hasLongColumns, void *)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    if (hasLongColumns)
        *hasLongColumns = 0;
    if (isMemory(t)) {
        for (std::uint32_t i = 0; t->columns && i < t->columnCount; ++i)
            if (isLong(t->columns[i].type) && hasLongColumns)
                *hasLongColumns = 1;
        return 0;
    }
    OpenTable *ot = t->driverTable;
    if (!ot)
        return DBERR_ENGINE_INTERNAL;
    const std::uint32_t n = ot->columnCount;
    // A caller that gives an array but no capacity is taken to have room for 255 columns.
    const std::uint32_t capacity = t->columnCapacity ? t->columnCapacity : (t->columns ? 255 : 0);
    if (n && !t->columns)
        return DBERR_NULL_PTR_PARAM;
    if (n > capacity)
        return DBERR_MEMORY_ALLOC;
    bool hasLong = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        const ColumnDescriptor &d = ot->descriptors[i];
        TableColumn &c = t->columns[i];
        // The reset below would lose the pointer to the default value, which the file does not
        // store, so it is carried over.
        char16_t *keepDefault = c.defaultValue;
        c = TableColumn{};
        c.defaultValue = keepDefault;
        c.table = t;
        wideCopy(c.name, 32, d.name);
        wideCopy(c.driverName, 32, d.name);
        c.type = d.type;
        c.width = d.width;
        c.byteWidth = d.byteWidth;
        c.fileWidth = fileWidthOf(d.type, d.width, d.byteWidth);
        c.decimals = d.decimals;
        // Text gets room for one more 16-bit unit in the row buffer. A width of 20 with a
        // byteWidth of 40 gives a bufferWidth of 42 and a textLength of 21. Booleans are left out
        // although isNarrowText may accept them.
        const bool text = d.type == CT_CHAR || (isNarrowText(d.type) && d.type != CT_BOOLEAN);
        c.bufferWidth = text ? d.byteWidth + 2 : d.byteWidth;
        c.bufferWidthBool = d.type == CT_BOOLEAN ? 1 : c.bufferWidth;
        c.textLength = text ? d.width + 1 : d.width;
        hasLong = hasLong || isLong(d.type);
    }
    t->columnCount = n;
    // The reset has cleared whatever offsets the columns had, and their number may differ, so the
    // layout is worked out again.
    calcOffsets(*t);
    if (hasLongColumns)
        *hasLongColumns = hasLong ? 1 : 0;
    return 0;
}

// A memory table reports its live rows, a file the number of records in it, deleted ones included.
// For a file the result is thus also the highest valid record number.
std::int32_t _DrvQueryTableSize(TableHandle *t, std::uint32_t *count)
{
    if (!t || !count)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t)) {
        *count = t->memTable ? t->memTable->liveCount : 0;
        return 0;
    }
    if (!t->driverTable)
        return DBERR_ENGINE_INTERNAL;
    *count = t->driverTable->recordCount;
    return 0;
}

std::int32_t _DrvCloseDbTable(TableHandle *t)
{
    if (!t || isMemory(t) || !t->driverTable)
        return 0;
    OpenTable *ot = t->driverTable;
    // lazy writing keeps the changed blocks with the parked table
    const bool hold = HoldsChangesParked(t->database) && ot->file->containerFile();
    // Without lazy writing the changes must be in the file before the table is parked, and a
    // failed flush rules parking out.
    std::int32_t rc = hold ? 0 : flushTable(ot);
    // On success the volume owns the OpenTable and gives it back through qfs_unpark or ends it
    // through closeParkedTable. It must not be touched here after that.
    if (rc == 0 && KeepsFilesOpen(t->database) && ot->file->containerFile() &&
        qfs_park(ot->file->containerFile(), kParkTable, t, t->dataFilePath, ot, &closeParkedTable) == 0) {
        markClosed(t);
        return 0;
    }
    // The flush was put off in the hope of parking. As that did not happen, the changes have to go
    // out now, before the close.
    if (hold)
        rc = flushTable(ot);
    std::int32_t crc = ot->file->close();
    if (rc == 0)
        rc = crc;
    // The handle ends up closed even if the flush or the close failed; the error is returned, but
    // the call cannot be repeated.
    dropTable(t, ot);
    markClosed(t);
    return rc;
}

std::int32_t _DrvFlushDbTable(TableHandle *t)
{
    if (!t || isMemory(t) || !t->driverTable)
        return 0;
    return flushTable(t->driverTable);
}

// Writes the row into the slot after the last record, adding a block when the last one is full.
// The row stays in the cache until a flush or an eviction. Memory tables report record number 0.
std::int32_t _DrvAppendRecord(TableHandle *t, const void *row, std::uint32_t *recordNumber)
{
    if (!t || !row)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t)) {
        if (recordNumber)
            *recordNumber = 0;
        return memAppend(t->memTable, row);
    }
    OpenTable *ot = t->driverTable;
    if (!ot)
        return DBERR_ENGINE_INTERNAL;
    // Encoding writes by the handle's columns, so these must fit the slot before anything is
    // changed.
    if (!columnsFit(*t, ot->recordLength))
        return DBERR_BAD_DRIVER_SIGNATURE;
    const std::uint32_t r = ot->recordCount;
    if (r >= kMaxRecordCount)
        return DBERR_TABLE_WRAPPED;
    const std::uint32_t k = r >> ot->shift;
    // One new block is always enough, since the record count never exceeds the slots there are.
    // With 16 slots a block, the record at index 16 falls in block 1 and needs it when only block
    // 0 exists.
    if (ot->blockCount <= k) {
        // The end of the new block is tested, not its start, so that every byte of it can be
        // reached with a signed 32-bit offset.
        if (ot->dataOffset + (std::uint64_t(ot->blockCount) + 1) * ot->blockSize > kMaxFileOffset)
            return DBERR_CRT_ENOSPC;
        std::vector<std::uint8_t> zero;
        try {
            zero.assign(ot->blockSize, 0);
        } catch (const std::bad_alloc &) {
            return DBERR_MEMORY_ALLOC;
        }
        if (ot->file->writeTo(blockOffset(ot, ot->blockCount), zero.data(), ot->blockSize) !=
            static_cast<std::int32_t>(ot->blockSize))
            return ot->file->error();
        // Counted as soon as it is in the file. If the fetch below fails, the block stays part of
        // the table and the next append uses it.
        ++ot->blockCount;
        ot->headerChanged = true;
    }
    CacheEntry *e = nullptr;
    std::uint8_t *slot = nullptr;
    std::int32_t rc = slotOf(ot, r, e, slot);
    if (rc)
        return rc;
    // The slot may be that of a deleted last record whose number was given up, so the old mark has
    // to be cleared.
    slot[0] = 0;
    encodeRow(*t, static_cast<const std::uint8_t *>(row), slot + 1, ot->swapped);
    changeSlot(ot, e, slot);
    // The counts rise only once the slot is filled; a failure above leaves the number of records
    // as it was.
    ++ot->recordCount;
    ++ot->liveCount;
    ot->headerChanged = true;
    if (recordNumber)
        *recordNumber = r + 1;
    return 0;
}

std::int32_t _DrvReadRecord(TableHandle *t, std::uint32_t n, void *row)
{
    if (!t || !row)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t))
        return memRead(t->memTable, n, row);
    OpenTable *ot = t->driverTable;
    // A record of a container file whose block the cache does not hold,
    // read apart from a run under a lock for reading (a writer reads what
    // it changes next), is taken from the volume's copy of its slot: the
    // block would be copied whole for one record.
    std::uint8_t alone[1024];
    // The length must be below 1024 because the status byte is read along with the record: a
    // record of 1023 bytes fills the buffer.
    if (ot && t->accessLetter == u'R' && n != 0 && n <= ot->recordCount && ot->recordLength < sizeof alone &&
        ot->file->containerFile() && columnsFit(*t, ot->recordLength)) {
        const std::uint32_t k = (n - 1) >> ot->shift;
        const std::uint8_t *slot = nullptr;
        // The cache is asked first because its block may carry changes the file lacks, as when a
        // table parked with lazy writing is opened again for reading.
        if (CacheEntry *e = cachedBlock(ot, k)) {
            slot = e->buffer.get() + std::size_t((n - 1) & ot->slotMask) * (ot->recordLength + 1);
        } else if (!missWantsBlock(ot, k)) {
            // read as the whole block would be: its end must be in the file
            const std::uint32_t size = ot->recordLength + 1;
            const std::uint32_t at = blockOffset(ot, k) + ((n - 1) & ot->slotMask) * size;
            // The last argument is the end of the whole block, so a file cut inside the block
            // fails here just as it would in fetchBlock.
            std::int32_t got = qfs_readWithin(ot->file->containerFile(), static_cast<std::int32_t>(at), alone, size,
                                              blockOffset(ot, k) + ot->blockSize);
            if (got != static_cast<std::int32_t>(size))
                return got < 0 ? ot->file->error() : DBERR_CRT_IO;
            slot = alone;
        }
        // Still null when missWantsBlock asked for the block: the read then goes on below, which
        // brings the block into the cache.
        if (slot) {
            decodeRow(*t, slot + 1, static_cast<std::uint8_t *>(row), ot->swapped);
            // A deleted record is decoded all the same, so the caller gets both its contents and
            // the code. memRead, by contrast, leaves the row untouched for a deleted record.
            return (slot[0] & 1) ? DBERR_RECORD_DELETED : 0;
        }
    }
    RecordSlot r;
    std::int32_t rc = rowSlot(t, n, r);
    if (rc)
        return rc;
    decodeRow(*t, r.slot + 1, static_cast<std::uint8_t *>(row), r.ot->swapped);
    return (r.slot[0] & 1) ? DBERR_RECORD_DELETED : 0;
}

std::int32_t _DrvReadRecordColumns(TableHandle *t, std::uint32_t n, const std::uint32_t *columns, std::uint32_t count,
                                   void *row)
{
    if (!t || !row || (count && !columns))
        return DBERR_NULL_PTR_PARAM;
    // A memory row is one plain copy, so the column list is not consulted and the whole row is
    // filled.
    if (isMemory(t))
        return memRead(t->memTable, n, row);
    RecordSlot r;
    if (std::int32_t rc = rowSlot(t, n, r))
        return rc;
    // All the indexes are checked before the first column is decoded, so a bad list leaves the row
    // buffer unchanged.
    for (std::uint32_t i = 0; i < count; ++i)
        if (columns[i] >= t->columnCount)
            return DBERR_INVALID_COLUMN;
    for (std::uint32_t i = 0; i < count; ++i)
        decodeColumn(t->columns[columns[i]], r.slot + 1, static_cast<std::uint8_t *>(row), r.ot->swapped);
    return (r.slot[0] & 1) ? DBERR_RECORD_DELETED : 0;
}

// Hands each live record from first to last to the callback, reusing the one row buffer, so the
// callback must copy what it wants to keep. A nonzero result from it ends the scan and is
// returned. Deleted records are skipped.
std::int32_t _DrvScanRecordColumns(TableHandle *t, std::uint32_t first, std::uint32_t last,
                                   const std::uint32_t *columns, std::uint32_t count, void *row,
                                   std::int32_t (*each)(void *context, std::uint32_t recordNumber), void *context)
{
    if (!t || !row || !each || (count && !columns))
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t)) {
        for (std::uint32_t n = first; n <= last && n != 0; ++n) {
            std::int32_t rc = memRead(t->memTable, n, row);
            if (rc == DBERR_RECORD_DELETED)
                continue;
            if (rc || (rc = each(context, n)))
                return rc;
            // Ends the loop before the counter wraps around to 0.
            if (n == UINT32_MAX)
                break;
        }
        return 0;
    }
    OpenTable *ot = t->driverTable;
    if (!ot)
        return DBERR_ENGINE_INTERNAL;
    if (first > last)
        return 0;
    // The range is checked once for the whole scan. An empty range, with first above last, has
    // already returned success without a look at the limits.
    if (first == 0 || last > ot->recordCount)
        return DBERR_RECORD_RANGE;
    if (!columnsFit(*t, ot->recordLength))
        return DBERR_BAD_DRIVER_SIGNATURE;
    for (std::uint32_t i = 0; i < count; ++i)
        if (columns[i] >= t->columnCount)
            return DBERR_INVALID_COLUMN;
    // A block at a time: the slots of one block lie one after the other.
    const std::size_t slotBytes = std::size_t(ot->recordLength) + 1;
    for (std::uint32_t n = first - 1; n < last;) {
        CacheEntry *e = nullptr;
        if (std::int32_t rc = fetchBlock(ot, n >> ot->shift, e))
            return rc;
        // This pointer stays in use across the callbacks, so a callback must not load other blocks
        // of the same table, which could reuse the buffer.
        const std::uint8_t *slot = e->buffer.get() + std::size_t(n & ot->slotMask) * slotBytes;
        // The scan stops at the end of the block or at last, whichever comes first. With shift 4,
        // n at 20 and last at 50, this round ends at 32. The 64-bit sum keeps a very high block
        // from wrapping.
        const std::uint32_t end = std::min<std::uint64_t>(last, (std::uint64_t(n >> ot->shift) + 1) << ot->shift);
        for (; n < end; ++n, slot += slotBytes) {
            if (slot[0] & 1)
                continue;
            for (std::uint32_t i = 0; i < count; ++i)
                decodeColumn(t->columns[columns[i]], slot + 1, static_cast<std::uint8_t *>(row), ot->swapped);
            if (std::int32_t rc = each(context, n + 1))
                return rc;
        }
    }
    return 0;
}

std::int32_t _DrvWriteRecord(TableHandle *t, std::uint32_t n, const void *row)
{
    if (!t || !row)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t))
        return memWrite(t->memTable, n, row);
    RecordSlot r;
    std::int32_t rc = rowSlot(t, n, r);
    if (rc)
        return rc;
    encodeRow(*t, static_cast<const std::uint8_t *>(row), r.slot + 1, r.ot->swapped);
    // The old status must be read before it is cleared below, or a revived record would not be
    // counted.
    if (r.slot[0] & 1) {
        // Writing over a deleted record brings it back, so it counts as live again.
        countRecalled(r.ot);
        r.ot->headerChanged = true;
    }
    r.slot[0] = 0;
    changeSlot(r.ot, r.e, r.slot);
    return 0;
}

std::int32_t _DrvDeleteRecord(TableHandle *t, std::uint32_t n)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t))
        return memDelete(t->memTable, n);
    return markRecord(t, n, true);
}

std::int32_t _DrvRecallRecord(TableHandle *t, std::uint32_t n)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t))
        return memRecall(t->memTable, n);
    return markRecord(t, n, false);
}

// Closes the gaps left by deleted records by moving later ones forward in order, then cuts the
// file. Record numbers after the first gap change. A memory table is left as it is, deleted rows
// included.
std::int32_t _DrvPackTable(TableHandle *t, std::int32_t)
{
    if (!t)
        return DBERR_NULL_PTR_PARAM;
    if (isMemory(t))
        return 0;
    OpenTable *ot = t->driverTable;
    if (!ot)
        return DBERR_ENGINE_INTERNAL;
    const std::uint32_t slotBytes = ot->recordLength + 1;
    std::vector<std::uint8_t> scratch;
    try {
        scratch.resize(slotBytes);
    } catch (const std::bad_alloc &) {
        return DBERR_MEMORY_ALLOC;
    }
    std::uint32_t kept = 0;
    bool removed = false;
    // The block read from and the block written to stay at hand while the
    // cache holds them; a fetch of one may take the other's buffer.
    auto holds = [](const CacheEntry *e, std::uint32_t k) {
        return e && (e->state & CacheEntry::Holds) && e->block == k;
    };
    CacheEntry *from = nullptr, *to = nullptr;
    for (std::uint32_t n = 0; n < ot->recordCount; ++n) {
        const std::uint32_t k = n >> ot->shift;
        // Checked for each record because the fetch for writing may have taken over the entry that
        // held this block.
        if (!holds(from, k))
            if (std::int32_t rc = fetchBlock(ot, k, from))
                return rc;
        const std::uint8_t *slot = from->buffer.get() + std::size_t(n & ot->slotMask) * slotBytes;
        if (slot[0] & 1) {
            removed = true;
            continue;
        }
        // Until the first gap every record is already in its place. Of four records with the
        // second deleted, the third moves to index 1 and the fourth to index 2, and 3 are kept. A
        // target always lies before its source, so no unread record is overwritten.
        if (removed) {
            const std::uint32_t d = kept >> ot->shift;
            const std::size_t at = std::size_t(kept & ot->slotMask) * slotBytes;
            if (holds(to, d)) {
                std::memcpy(to->buffer.get() + at, slot, slotBytes);
            } else {
                // The fetch may reuse the very buffer the slot points into, which is certain with
                // a cache of one entry, so the record is saved first.
                std::memcpy(scratch.data(), slot, slotBytes);
                if (std::int32_t rc = fetchBlock(ot, d, to))
                    return rc;
                std::memcpy(to->buffer.get() + at, scratch.data(), slotBytes);
            }
            // Marks the target changed at once, so that an eviction during the rest of the walk
            // writes it out.
            changeSlot(ot, to, to->buffer.get() + at);
        }
        ++kept;
    }
    if (!removed)
        return 0;
    // The moved records must be in the file before it is cut, because their old places may lie in
    // the part that goes.
    std::int32_t rc = flushTable(ot);
    if (rc)
        return rc;
    // The cache may hold blocks beyond the new end. Kept, they would be served again, with old
    // contents, once the table grew back to them.
    for (auto &e : ot->cache)
        e.state &= ~(CacheEntry::Holds | CacheEntry::Changed);
    ot->recordCount = ot->liveCount = kept;
    // Leaves room for the next append: with 16 slots, 16 kept records give 2 blocks and 0 kept
    // records give 1. The extra block is there already, as at least one record was removed.
    ot->blockCount = (kept >> ot->shift) + 1;
    ot->headerChanged = true;
    if (!ot->file->truncate(blockOffset(ot, ot->blockCount)))
        return ot->file->error();
    // The cut file and its header go out together.
    return writeHeaderCounts(ot);
}

// Takes the widest byteWidth among the handle's columns, so the table need not be open. Without a
// table or columns the width is 0.
std::int32_t _DrvWidestTableColumn(TableHandle *t, std::uint32_t *width)
{
    if (!width)
        return 0;
    *width = 0;
    if (t && t->columns)
        for (std::uint32_t i = 0; i < t->columnCount; ++i)
            *width = std::max(*width, t->columns[i].byteWidth);
    return 0;
}

// Drops the rows but leaves the handle and its columns, so the memory table can be created again.
std::int32_t _DrvFreeMemTable(TableHandle *t)
{
    if (t)
        memFree(t);
    return 0;
}

} // extern "C"
