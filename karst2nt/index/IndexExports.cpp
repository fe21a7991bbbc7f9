/*
 * Carries driver calls on an IndexRecord through to the B-tree layer. The record keeps its open
 * IndexHandle in driverIndex; a call that needs the tree usually runs AutoOpen first, which opens
 * the index on demand, then calls the tree function and translates its code with MapIndexCode.
 * _DrvCloseIndex may park the handle instead of closing it, and the next _DrvOpenIndex can take it
 * back. Keys are built from a table row at the offsets the handle's key items give. The table-wide
 * and sorted-fill calls are made up of these single-index steps.
 */
#include "karst2nt/index/IndexExports.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "karst2nt/index/BTree.h"
#include "karst2nt/table/DriverCommon.h"
#include "karst2nt/volume/CacheBudget.h"
#include "karst2nt/volume/qfs.h"
#include "records/KarstResultCodes.h"

using karstx::IndexRecord;
using karstx::TableColumn;
using karstx::TableHandle;
namespace ct = karstx::coltype;

namespace karst2nt {

// Tree codes start at 100, so a smaller nonzero code that is not listed goes to mapErrno, while an
// unlisted one from 100 up becomes DBERR_INVALID_CODE: IX_READ_FAILED (255) ends there. A missing
// cursor is reported like the end of the index, so callers can't tell the two apart.
int32_t MapIndexCode(int32_t code)
{
    using namespace karstx;
    switch (code) {
    case 0: return DBSUCCESS;
    case IX_NOT_FOUND: return DBERR_KEY_NOT_FOUND;
    case IX_DUPLICATE: return DBERR_DUP_UNIQUE_KEY;
    case IX_END:
    case IX_NO_CURSOR: return DBERR_END_OF_INDEX;
    case IX_TOP: return DBERR_TOP_OF_INDEX;
    case IX_BAD_DEFINITION: return DBERR_INVALID_KEYEXP;
    case IX_UNDERFLOW:
    case IX_SPLIT:
    case 110:
    case IX_DAMAGED: return DBERR_ENGINE_INTERNAL;
    case IX_NEXT_GREATER: return DBERR_MAYBE_FOUND_IT;
    case IX_NO_MEMORY: return DBERR_MEMORY_ALLOC;
    case IX_PAGE_TOO_SMALL: return DBERR_BLOCK_SIZE_TOO_SMALL;
    case IX_NOT_PAGED: return DBERR_BAD_INDEX_SIGNATURE;
    default: return code >= 100 ? DBERR_INVALID_CODE : mapErrno(code);
    }
}

namespace {

// Null until an open has set driverIndex, so callers run AutoOpen first or test the field
// themselves.
IndexHandle *Handle(IndexRecord *ix)
{
    return static_cast<IndexHandle *>(ix->driverIndex);
}

// A record without a database gives a null volume, which the open and create calls pass on as it
// is.
QfsVolume *VolumeOf(const IndexRecord *ix)
{
    return ix->database ? ix->database->volume : nullptr;
}

// Numbers and dates that a row stores as characters count as text here. CT_BINARY is neither text
// nor number, which matters for the kind that _DrvCreateIndex works out.
bool IsTextColumn(uint32_t t)
{
    return t == ct::CT_CHAR || t == ct::CT_NUMERIC || t == ct::CT_DATE || t == ct::CT_TIME ||
           t == ct::CT_TIMESTAMP || t == ct::CT_BOOLEAN || t == ct::CT_VARCHAR ||
           t == ct::CT_DECIMAL;
}

// Types stored as machine numbers; CT_NUMERIC and CT_DECIMAL are left to IsTextColumn.
bool IsNumberColumn(uint32_t t)
{
    return t == ct::CT_TINYINT || t == ct::CT_SMALLINT || t == ct::CT_INTEGER ||
           t == ct::CT_FLOAT || t == ct::CT_REAL || t == ct::CT_COUNTER || t == ct::CT_BYTE ||
           t == ct::CT_WORD || t == ct::CT_DWORD;
}

void Append(std::u16string &s, uint32_t v)
{
    for (char c : std::to_string(v))
        s.push_back(char16_t(c));
}

// A part bound to a column goes by that column's name; the part's own columnName serves only while
// it is unbound.
const char16_t *ColumnName(const karstx::IndexKeyPart &part)
{
    return part.column ? part.column->name : part.columnName;
}

// The driver's open index matches the record's key parts one to one.
bool PartsMatch(IndexRecord *ix, IndexHandle *h)
{
    // Only the number of parts is compared, not their types. That is enough to index h->items by
    // part number without running past its end.
    return ix->keyParts && h->itemCount == int32_t(ix->keyPartCount);
}

// Opens the index if it is closed, with the table's access and share letters, or 'U' and 'W' when
// the record has no table. The time of use is stamped even when the index is already open. When
// the first open fails, one other file of the database is closed and the open is tried once more;
// the second result is final.
int32_t AutoOpen(IndexRecord *ix)
{
    ix->lastUse = uint32_t(std::time(nullptr));
    if (ix->driverIndex)
        return 0;
    const char16_t access = ix->table ? ix->table->accessLetter : u'U';
    const char16_t share = ix->table ? ix->table->shareLetter : u'W';
    int32_t rc = _DrvOpenIndex(ix, access, share);
    if (rc == 0)
        return 0;
    // If nothing could be closed, that error is returned in place of the open's. A record without
    // a database skips this step and simply tries again.
    int32_t freed = ix->database ? _DrvCloseOldestFile(ix->database) : 0;
    if (freed != 0)
        return freed;
    return _DrvOpenIndex(ix, access, share);
}

// The text of a variable-data item, as UTF-16 units.
int32_t VardataText(TableHandle *table, uint32_t reference, std::vector<char16_t> *out)
{
    uint32_t length = 0, capacity = 0;
    if (int32_t rc = _DrvQueryVardataSize(&table->vardata, reference, &length, &capacity))
        return rc;
    // The two spare bytes keep the buffer from being empty when the item has no text.
    std::vector<uint8_t> bytes(size_t(length) + 2, 0);
    if (length > 0)
        if (int32_t rc = _DrvRetrieveVardataItem(&table->vardata, reference, bytes.data()))
            return rc;
    // The length is in bytes, and an odd last byte is dropped: 7 bytes give 3 units. The copy
    // below takes its size from out, so it keeps to the same whole units.
    out->assign(length / 2, u' ');
    if (!out->empty())
        std::memcpy(out->data(), bytes.data(), out->size() * 2);
    return 0;
}

// A zeroed key buffer as _DrvAllocKey makes one, on the stack when it is small.
class KeyBuffer {
public:
    // The index must be open before the size is known, hence AutoOpen comes first. The size is the
    // one _DrvAllocKey uses, 2 * (keyLength + 1): a key of 255 bytes needs 512 and still fits
    // small_, one of 256 needs 514 and goes to the heap.
    int32_t make(IndexRecord *ix)
    {
        if (int32_t rc = AutoOpen(ix))
            return rc;
        const size_t n = 2 * (size_t(Handle(ix)->keyLength) + 1);
        if (n <= sizeof small_) {
            std::memset(small_, 0, n);
            key_ = small_;
            return 0;
        }
        heap_ = std::calloc(n, 1);
        key_ = heap_;
        return key_ ? 0 : karstx::DBERR_MEMORY_ALLOC;
    }
    void *get() const { return key_; }
    KeyBuffer() = default;
    KeyBuffer(const KeyBuffer &) = delete;
    KeyBuffer &operator=(const KeyBuffer &) = delete;
    // heap_ is null when small_ was used, and free accepts that.
    ~KeyBuffer() { std::free(heap_); }

private:
    // Left unset on construction; make zeroes only the part the key needs.
    alignas(8) uint8_t small_[512];
    void *heap_ = nullptr;
    // Points into this object's own small_ or equals heap_. A copy would point into the other
    // object or free the heap block twice, which is why copying is deleted.
    void *key_ = nullptr;
};

// Writes each key part at the offset of its item. Bytes that no column fills are left alone, so
// the caller must pass a zeroed buffer; otherwise equal rows could give different keys.
int32_t BuildKey(IndexRecord *ix, IndexHandle *h, const uint8_t *record, uint8_t *key)
{
    if (!PartsMatch(ix, h))
        return karstx::DBERR_ENGINE_INTERNAL;
    for (uint32_t i = 0; i < ix->keyPartCount; ++i) {
        const TableColumn *col = ix->keyParts[i].column;
        const KeyItem &item = h->items[i];
        if (!col)
            return karstx::DBERR_ENGINE_INTERNAL;
        uint8_t *dst = key + item.offset;
        const int32_t width = KeyItemWidth(item);
        const uint8_t *src = record + col->rowOffset;
        // The row holds only a 4-byte reference for such a column, so the text is fetched and
        // fitted to the item's fixed length: "AB" in an item of 5 units becomes AB and three
        // spaces, and longer text is cut at 5.
        if (col->type == ct::CT_VARCHAR) {
            uint32_t reference;
            std::memcpy(&reference, src, 4);
            std::vector<char16_t> text;
            // Reference 0, or a record without a table, leaves the text empty and the key part all
            // spaces.
            if (reference != 0 && ix->table)
                if (int32_t rc = VardataText(ix->table, reference, &text))
                    return rc;
            for (int32_t u = 0; u < item.length; ++u) {
                const char16_t c = size_t(u) < text.size() ? text[size_t(u)] : u' ';
                std::memcpy(dst + 2 * u, &c, 2);
            }
        } else {
            // Never more than the item holds, whatever the column says.
            const uint32_t n = std::min<uint32_t>(col->byteWidth, uint32_t(width));
            // A column narrower than its item leaves the rest of the item as the buffer had it.
            std::memcpy(dst, src, n);
        }
    }
    return 0;
}

} // namespace

} // namespace karst2nt

using namespace karst2nt;

namespace {

// Shared body of the current, next and previous calls; step is the tree function to run. The
// record number is cleared before anything can fail, so a caller that gets an error sees 0 and not
// an old number.
int32_t CursorStep(IndexRecord *ix, void *key, uint32_t *recordNumber,
                   int32_t (*step)(IndexHandle *, uint8_t *, int32_t *), bool terminate)
{
    if (!ix || !key || !recordNumber)
        return karstx::DBERR_NULL_PTR_PARAM;
    *recordNumber = 0;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    IndexHandle *h = Handle(ix);
    int32_t r = 0;
    const int32_t rc = step(h, static_cast<uint8_t *>(key), &r);
    if (rc != 0)
        return MapIndexCode(rc);
    *recordNumber = uint32_t(r);
    // Kind 2 is the kind _DrvCreateIndex gives to keys with text and no number columns. The
    // terminator goes at byte 2 * keyLength, so the caller's buffer must have 2 * (keyLength + 1)
    // bytes: with a key length of 20 it fills bytes 40 and 41 of 42.
    if (terminate && ix->keyKind == 2) {
        const char16_t nul = 0;
        std::memcpy(static_cast<uint8_t *>(key) + 2 * size_t(h->keyLength), &nul, 2);
    }
    return 0;
}

// The page buffers an index kept open may grow to: its pages stay in
// memory from one call to the next, as many as the file has within the
// process's cache budget.
int32_t KeptIndexBuffers(const IndexHandle *h)
{
    // The max keeps a page size of 0 from dividing by zero, and the min keeps the count within
    // int32_t. A budget of 64 MiB with pages of 4096 bytes allows 16384 buffers.
    return int32_t(std::min<uint64_t>(qfs::cacheBudgetBytes() / uint64_t(std::max(h->file->pageSize, 1)),
                                      uint64_t(INT32_MAX)));
}

// Has the void pointer form that qfs_park takes, so a parked handle can be closed by code that
// doesn't know its type.
int32_t CloseParkedIndex(void *object)
{
    return CloseIndexFile(static_cast<IndexHandle *>(object));
}

// The index parked by an earlier close of this record, ready for access
// (read-only, or writable when the file was opened so); null when there is
// none or it was opened read-only and is now wanted for writing.
IndexHandle *Unpark(IndexRecord *ix, int32_t access)
{
    // A null result only means that the caller has to open the file itself; it is not an error.
    if (!KeepsFilesOpen(ix->database))
        return nullptr;
    auto *h = static_cast<IndexHandle *>(qfs_unpark(VolumeOf(ix), kParkIndex, ix, ix->filePath));
    if (!h)
        return nullptr;
    const bool write = access != 'R';
    // The handle has already been taken out of the park and belongs to this function, so it must
    // be closed before returning null or it would be lost. A handle opened for writing serves both
    // kinds of access.
    if (write && !h->file->writable) {
        CloseIndexFile(h);
        return nullptr;
    }
    // As after an open: no cursor, and writes only through a writable open.
    h->writable = write;
    // The parked handle still has the position its last user left, and a new user must not go on
    // from there.
    h->cursorPage = 0;
    h->cursorPosition = -1;
    return h;
}

// Leaves an index of an exclusively held database open after its
// changes reached the file (or, opened for lazy writing, with its changed
// pages kept until it is closed for good): true when it was parked.
bool Park(IndexRecord *ix, IndexHandle *h, int32_t *rc)
{
    *rc = 0;
    // On false the caller still owns the handle and has to close it. Indexes held in memory are
    // never parked.
    if (!KeepsFilesOpen(ix->database) || !h->file || !h->file->file || h->file->memory)
        return false;
    // A handle for reading changed nothing since its writer's park flushed.
    if (HoldsChangesParked(ix->database) || (!h->writable && !h->changed))
        return qfs_park(h->file->file, kParkIndex, ix, ix->filePath, h, &CloseParkedIndex) == 0;
    *rc = FlushIndexFile(h);
    // An index whose changes could not be flushed is not parked; the caller closes it instead.
    if (*rc != 0)
        return false;
    if (h->writable)
        h->changed = false; // the header holds the root and the count now
    return qfs_park(h->file->file, kParkIndex, ix, ix->filePath, h, &CloseParkedIndex) == 0;
}

// A fill of an empty index in key order is done with each page once it
// has passed it: its cache makes room for the next pages instead of
// growing, so the budget stays with the caches that serve reads.
class GrowthHeld {
public:
    // Acts only while the tree is empty and nobody else holds the growth. Otherwise file_ stays
    // null, and the destructor leaves a flag set by another holder as it is. The root is looked at
    // once, so the hold goes on after the first entry has given the tree a root.
    explicit GrowthHeld(IndexHandle *h)
    {
        if (h->root == 0 && h->file && !h->file->growthHeld) {
            file_ = h->file;
            file_->growthHeld = true;
        }
    }
    ~GrowthHeld()
    {
        if (file_)
            file_->growthHeld = false;
    }
    GrowthHeld(const GrowthHeld &) = delete;
    GrowthHeld &operator=(const GrowthHeld &) = delete;

private:
    PagedFile *file_ = nullptr;
};

} // namespace

extern "C" {

// Gives the record an open handle, parked or new, and copies the key layout from it into the
// record. An index that is already open is left as it is: its access does not change and openCount
// does not rise, so the access of the first open stands until the index is closed.
int32_t _DrvOpenIndex(IndexRecord *ix, int32_t access, int32_t /*share*/)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (ix->driverIndex)
        return 0;
    // Any letter but 'R' opens the file for writing, the same test as in Unpark.
    const int32_t mode = access == 'R' ? 0 : PAGED_READ_WRITE;
    IndexHandle *h = Unpark(ix, access);
    if (!h) {
        // Starts with 8 page buffers. Only an index that may stay open between calls is then
        // allowed to grow towards the cache budget.
        if (int32_t rc = OpenIndexFile(VolumeOf(ix), ix->filePath, mode, 8, &h))
            return MapIndexCode(rc);
        if (KeepsFilesOpen(ix->database) && h->file)
            PagedAllowGrowth(h->file, KeptIndexBuffers(h));
    }
    // The offsets come from the index file itself. The loop stops at the shorter of the two lists,
    // since the record's parts may not match the file; BuildKey refuses such a record later.
    for (uint32_t i = 0; ix->keyParts && i < ix->keyPartCount && int32_t(i) < h->itemCount; ++i)
        ix->keyParts[i].keyOffset = uint32_t(h->items[i].offset);
    ix->keyLength = uint32_t(h->keyLength);
    ix->openCount++;
    ix->driverIndex = h;
    SetIndexCloser(&_DrvCloseIndex);
    return 0;
}

// Closing an index that is not open succeeds, so a second close does nothing.
int32_t _DrvCloseIndex(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (!ix->driverIndex)
        return 0;
    // A failed write-back is reported: the index on disk is not what we hold.
    int32_t rc = 0;
    // Park returns false when it did not take the handle, and only then may it be closed here.
    // After a successful park the handle belongs to the volume's park.
    if (!Park(ix, Handle(ix), &rc))
        rc = CloseIndexFile(Handle(ix));
    // The record lets go of the handle even when the close failed, so the next use opens the index
    // again.
    ix->driverIndex = nullptr;
    ix->lastUse = 0;
    if (ix->openCount > 0)
        ix->openCount--;
    return MapIndexCode(rc);
}

// Composes the key definition text from the record's columns, creates the file from it and fills
// in the record's key layout. The index is not opened: driverIndex stays as it was, and the first
// use opens it.
int32_t _DrvCreateIndex(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (!ix->keyParts || ix->keyPartCount == 0)
        return karstx::DBERR_INVALID_KEYEXP;
    // An expression the caller has supplied is kept. One made here joins the column names with
    // plus signs.
    if (ix->keyExpression[0] == 0) {
        std::u16string e;
        for (uint32_t i = 0; i < ix->keyPartCount; ++i) {
            if (i)
                e += u"+";
            e += ColumnName(ix->keyParts[i]);
        }
        // Cut to 103 units, so that with the final zero at most 104 units are written to the
        // record's field.
        e.resize(std::min<size_t>(e.size(), 103));
        std::memcpy(ix->keyExpression, e.c_str(), (e.size() + 1) * 2);
    }
    std::u16string def;
    bool text = false, number = false;
    for (uint32_t i = 0; i < ix->keyPartCount; ++i) {
        const TableColumn *col = ix->keyParts[i].column;
        // The definition needs the type and width of each column, so an unbound part can't be used
        // here, although ColumnName could name it.
        if (!col)
            return karstx::DBERR_INVALID_KEYEXP;
        if (i)
            def += u", ";
        def += u"[";
        def += ColumnName(ix->keyParts[i]);
        def += u"] ";
        std::u16string name;
        KeyTypeName(int32_t(col->type), &name);
        def += name;
        // Text is sized by its width, a numeric by width and decimals, binary by its bytes. A
        // numeric column of width 10 with 2 decimals adds "(10:2)"; types not listed here add
        // nothing after the type name.
        switch (col->type) {
        case ct::CT_CHAR: case ct::CT_VARCHAR: case ct::CT_DECIMAL:
            def += u"(";
            Append(def, col->width);
            def += u")";
            break;
        case ct::CT_NUMERIC:
            def += u"(";
            Append(def, col->width);
            def += u":";
            Append(def, col->decimals);
            def += u")";
            break;
        case ct::CT_BINARY:
            def += u"(";
            Append(def, col->byteWidth);
            def += u")";
            break;
        default:
            break;
        }
        text = text || IsTextColumn(col->type);
        number = number || IsNumberColumn(col->type);
    }
    // 3 stands for text mixed with numbers, 2 for text without numbers, 1 for no text at all. A
    // CHAR with an INTEGER gives 3, a CHAR with a BINARY gives 2, a lone BINARY gives 1.
    // CursorStep depends on the value 2 to decide whether to terminate a key.
    const int32_t kind = text ? (number ? 3 : 2) : 1;
    QfsVolume *volume = VolumeOf(ix);
    // The 4 is the size of the record number stored after each key. The two low option bits are
    // set whatever the record's flags say.
    int32_t rc = CreateIndexFile(volume, ix->filePath, def.c_str(), 4, kind, int32_t(ix->flags),
                                 int32_t(ix->flags | 3), nullptr);
    // The layout the new header holds, worked out as its creation did
    // rather than read back from the file.
    if (rc == 0) {
        std::vector<KeyItem> items(size_t(CountKeyItems(def.c_str())));
        int32_t keyLength = 0;
        // A definition that can't be laid out counts as a failed creation, and the new file is
        // removed below like after any other failure.
        if (ParseKeyDefinition(def.c_str(), items.data(), int32_t(items.size())) != 0 ||
            LayoutKey(items.data(), int32_t(items.size()), &keyLength) != 0)
            rc = IX_BAD_DEFINITION;
        for (uint32_t i = 0; rc == 0 && i < ix->keyPartCount && i < items.size(); ++i)
            ix->keyParts[i].keyOffset = uint32_t(items[i].offset);
        ix->keyLength = uint32_t(keyLength);
        ix->keyKind = uint32_t(kind);
    }
    if (rc != 0) {
        // The result of the removal is not looked at: the caller learns why the creation failed.
        // Without a volume there is no file to remove.
        if (!PagedIsMemoryPath(ix->filePath)) {
            if (volume)
                qfs_removeW(volume, ix->filePath);
        }
        else
            PagedDiscardMemory(ix->filePath);
        return MapIndexCode(rc);
    }
    return 0;
}

// The caller owns the buffer and gives it back with _DrvFreeKey. It holds 2 * (keyLength + 1) zero
// bytes, which leaves room for the terminator that CursorStep writes. On failure after the null
// check, *key is null.
int32_t _DrvAllocKey(IndexRecord *ix, void **key)
{
    if (!ix || !key)
        return karstx::DBERR_NULL_PTR_PARAM;
    *key = nullptr;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    // malloc and a zero fill: glibc's calloc passes by its cache of small
    // blocks, and a lookup takes two keys. The empty asm keeps the compiler
    // from joining the two back into a calloc.
    const size_t size = 2 * (size_t(Handle(ix)->keyLength) + 1);
    *key = std::malloc(size);
    if (!*key)
        return karstx::DBERR_MEMORY_ALLOC;
    asm volatile("" : : "r"(*key) : "memory");
    std::memset(*key, 0, size);
    return 0;
}

// Takes blocks from _DrvAllocKey, which come from malloc. Null is accepted.
int32_t _DrvFreeKey(void *key)
{
    std::free(key);
    return 0;
}

// The key must be a zeroed buffer as _DrvAllocKey makes it. One used before should be cleared
// first, as BuildKey leaves bytes that no column covers untouched.
int32_t _DrvBuildKey(IndexRecord *ix, const void *record, void *key)
{
    if (!ix || !record || !key)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    return BuildKey(ix, Handle(ix), static_cast<const uint8_t *>(record), static_cast<uint8_t *>(key));
}

// recordNumber is read as well as written: a nonzero value on entry asks for a comparison of the
// first key item only. Since a find stores a record number there, a caller that reuses the
// variable must set it again before each call.
int32_t _DrvFindRecord(IndexRecord *ix, const void *key, uint32_t *recordNumber)
{
    if (!ix || !key || !recordNumber)
        return karstx::DBERR_NULL_PTR_PARAM;
    const bool firstItem = *recordNumber != 0;
    *recordNumber = 0;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    int32_t r = 0;
    // Case counts only while INDEXF_UNIQUE_PROBE is set, which _DrvAddKey does for the length of
    // its probe.
    const int32_t rc = FindEntry(Handle(ix), static_cast<const uint8_t *>(key), &r,
                                 (ix->flags & karstx::INDEXF_UNIQUE_PROBE) != 0, firstItem);
    // When no entry equals the key but a greater one follows, that entry's record number is
    // returned together with DBERR_MAYBE_FOUND_IT.
    if (rc == IX_OK || rc == IX_NEXT_GREATER)
        *recordNumber = uint32_t(r);
    return rc == IX_READ_FAILED ? karstx::DBERR_INVALID_CODE : MapIndexCode(rc);
}

// Searches by the first key item, with case, and returns the key and record number of the first
// entry not below the value. nextDiffers becomes 1 only when the following entry is known to be
// unequal; 0 may also mean that it was not looked at, for example when the entry found is the last
// in its leaf.
int32_t _DrvSeekKey(IndexRecord *ix, const void *value, uint32_t valueBytes, void *key, uint32_t *recordNumber,
                    int32_t *nextDiffers)
{
    if (!ix || !value || !key || !recordNumber)
        return karstx::DBERR_NULL_PTR_PARAM;
    *recordNumber = 0;
    if (nextDiffers)
        *nextDiffers = 0;
    KeyBuffer search;
    if (int32_t rc = search.make(ix))
        return rc;
    const size_t room = 2 * (size_t(Handle(ix)->keyLength) + 1);
    // A short value is followed by zeros and a long one is cut: with a key length of 20 there is
    // room for 42 bytes, and a value of 4 bytes leaves 38 zeros.
    std::memcpy(search.get(), value, std::min<size_t>(room, valueBytes));
    int32_t r = 0;
    bool differs = false;
    const int32_t rc = SeekEntry(Handle(ix), static_cast<const uint8_t *>(search.get()), static_cast<uint8_t *>(key),
                                 &r, true, true, &differs);
    if (rc == IX_OK || rc == IX_NEXT_GREATER) {
        *recordNumber = uint32_t(r);
        if (nextDiffers)
            *nextDiffers = differs ? 1 : 0;
    }
    return rc == IX_READ_FAILED ? karstx::DBERR_INVALID_CODE : MapIndexCode(rc);
}

// Adds one entry. In a unique index InsertUniqueEntry settles the usual case in a single descent;
// if it can't decide, it has changed nothing, so probing and inserting afterwards does not add the
// entry twice.
int32_t _DrvAddKey(IndexRecord *ix, const void *key, uint32_t recordNumber)
{
    if (!ix || !key)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    if (ix->flags & karstx::INDEXF_UNIQUE) {
        // The insert's own way down tells when no entry has the key; only
        // otherwise is the key probed for first.
        bool undecided = false;
        const int32_t inserted = InsertUniqueEntry(Handle(ix), static_cast<const uint8_t *>(key),
                                                   int32_t(recordNumber), &undecided);
        if (!undecided)
            return MapIndexCode(inserted);
        // The probe compares the whole key, every column of it, with case.
        ix->flags |= karstx::INDEXF_UNIQUE_PROBE;
        // Must be 0 here, because _DrvFindRecord would take another value as a wish to compare the
        // first item only, and two keys that differ in a later column would pass for duplicates.
        uint32_t n = 0;
        const int32_t rc = _DrvFindRecord(ix, key, &n);
        // Cleared before the result is looked at, so that no return leaves later lookups comparing
        // with case.
        ix->flags &= ~karstx::INDEXF_UNIQUE_PROBE;
        if (rc == 0)
            return karstx::DBERR_DUP_UNIQUE_KEY;
        // These three codes all say that no equal key exists. Anything else means the probe itself
        // failed, and inserting then could put a duplicate into the index.
        if (rc != karstx::DBERR_KEY_NOT_FOUND && rc != karstx::DBERR_END_OF_INDEX &&
            rc != karstx::DBERR_MAYBE_FOUND_IT)
            return rc;
    }
    return MapIndexCode(InsertEntry(Handle(ix), static_cast<const uint8_t *>(key), int32_t(recordNumber)));
}

// The entry is named by key and record number together, so other records with the same key keep
// theirs. An entry that is not there gives DBERR_KEY_NOT_FOUND.
int32_t _DrvDeleteKey(IndexRecord *ix, const void *key, uint32_t recordNumber)
{
    if (!ix || !key)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    return MapIndexCode(DeleteEntry(Handle(ix), static_cast<const uint8_t *>(key), int32_t(recordNumber)));
}

// Leaves the cursor where it is and, unlike the next and previous calls, adds no terminator to a
// text key.
int32_t _DrvCurrentKey(IndexRecord *ix, void *key, uint32_t *recordNumber)
{
    return CursorStep(ix, key, recordNumber, CurrentEntry, false);
}

int32_t _DrvNextKey(IndexRecord *ix, void *key, uint32_t *recordNumber)
{
    return CursorStep(ix, key, recordNumber, NextEntry, true);
}

int32_t _DrvPreviousKey(IndexRecord *ix, void *key, uint32_t *recordNumber)
{
    return CursorStep(ix, key, recordNumber, PreviousEntry, true);
}

// Puts the cursor before the first entry, so _DrvNextKey then returns the first one and
// _DrvCurrentKey reports the top of the index. In an empty index the cursor is left as it was and
// the call still succeeds.
int32_t _DrvTopIndex(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    return MapIndexCode(TopOfIndex(Handle(ix)));
}

// Puts the cursor after the last entry, so _DrvPreviousKey then returns the last one and
// _DrvCurrentKey reports the end of the index.
int32_t _DrvBottomIndex(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    return MapIndexCode(BottomOfIndex(Handle(ix)));
}

// Does not open a closed index: there is no handle in the record to flush, and the call returns 0.
int32_t _DrvFlushIndex(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    return ix->driverIndex ? MapIndexCode(FlushIndexFile(Handle(ix))) : 0;
}

int32_t _DrvTrimIndexCache(IndexRecord *ix)
{
    if (!ix)
        return karstx::DBERR_NULL_PTR_PARAM;
    // A parked index keeps its cache: it is taken back to give it up.
    if (int32_t rc = AutoOpen(ix))
        return rc;
    return Handle(ix)->file ? MapIndexCode(PagedShrink(Handle(ix)->file)) : 0;
}

// Adds the record's key to the index of each column that has one, and stops at the first failure.
// The row must not change during the call, because undoing builds the keys from it again.
int32_t _DrvIndexRecord(TableHandle *table, const void *record, uint32_t recordNumber)
{
    if (!table || !record)
        return karstx::DBERR_NULL_PTR_PARAM;
    const uint32_t count = table->columns ? table->columnCount : 0;
    int32_t failed = 0;
    // Declared outside the loop because undoing starts from it: a failure at column 3 leaves at as
    // 3, and the keys of columns 2, 1 and 0 are taken out.
    uint32_t at = 0;
    for (; at < count; ++at) {
        IndexRecord *ix = table->columns[at].index;
        if (!ix)
            continue;
        KeyBuffer key;
        int32_t rc = AutoOpen(ix);
        if (rc == 0)
            rc = key.make(ix);
        if (rc == 0)
            rc = _DrvBuildKey(ix, record, key.get());
        if (rc == 0)
            rc = _DrvAddKey(ix, key.get(), recordNumber);
        if (rc != 0) {
            failed = rc;
            break;
        }
    }
    if (failed == 0)
        return 0;
    // All or nothing: take the keys already added out again. The failing
    // index got no key, and deleting there could remove an entry of its own.
    while (at-- > 0) {
        IndexRecord *ix = table->columns[at].index;
        if (!ix)
            continue;
        KeyBuffer key;
        // Failures while undoing are passed over, and the caller gets the error that stopped the
        // adding.
        if (AutoOpen(ix) == 0 && key.make(ix) == 0 && _DrvBuildKey(ix, record, key.get()) == 0)
            _DrvDeleteKey(ix, key.get(), recordNumber);
    }
    return failed;
}

// Takes the record's key out of the index of each column that has one. Unlike _DrvIndexRecord it
// neither stops nor undoes at a failure. A key that an index does not hold counts as a failure
// too.
int32_t _DrvUnindexRecord(TableHandle *table, const void *record, uint32_t recordNumber)
{
    if (!table || !record)
        return karstx::DBERR_NULL_PTR_PARAM;
    const uint32_t count = table->columns ? table->columnCount : 0;
    int32_t first = 0;
    for (uint32_t at = 0; at < count; ++at) {
        IndexRecord *ix = table->columns[at].index;
        if (!ix)
            continue;
        KeyBuffer key;
        int32_t rc = _DrvOpenIndex(ix, table->accessLetter, table->shareLetter);
        if (rc == 0)
            rc = key.make(ix);
        if (rc == 0)
            rc = _DrvBuildKey(ix, record, key.get());
        if (rc == 0)
            rc = _DrvDeleteKey(ix, key.get(), recordNumber);
        if (rc != 0 && first == 0)
            first = rc;  // go on with the other indexes, report the first failure
    }
    return first;
}

// Describes an index file without needing a record for it: the file is opened for reading,
// summarised and closed again. info is also input, as its volume must be set by the caller, and
// text must have room for INDEX_DEFINITION_TEXT_MAX units.
int32_t _DrvQueryIndexFile(const char16_t *path, char16_t *text, IndexFileInfo *info)
{
    if (!path || !text || !info)
        return karstx::DBERR_NULL_PTR_PARAM;
    text[0] = 0;
    IndexHandle *h = nullptr;
    if (int32_t rc = OpenIndexFile(info->volume, path, 0, 4, &h))
        return MapIndexCode(rc);
    IndexInfo summary{};
    FillIndexInfo(h, &summary);
    // The summary is copied over the start of info as 68 raw bytes, so the first 17 words there
    // must have the order of IndexInfo. A field added to one has to be added to the other.
    static_assert(sizeof summary == 17 * 4);
    std::memcpy(info, &summary, sizeof summary);
    std::u16string def;
    FormatKeyDefinition(h->items.data(), h->itemCount, &def);
    // One unit is kept back for the final zero; a longer definition is cut.
    const size_t n = std::min<size_t>(def.size(), INDEX_DEFINITION_TEXT_MAX - 1);
    std::memcpy(text, def.data(), n * 2);
    text[n] = 0;
    return MapIndexCode(CloseIndexFile(h));
}

// Types without a case, CT_CHAR and CT_VARCHAR among them, give 0.0 and still return success, so a
// caller can't tell them from a real zero.
int32_t _DrvConvertToDouble(const TableColumn *column, const void *value, double *real)
{
    if (!column || !value || !real)
        return karstx::DBERR_NULL_PTR_PARAM;
    const uint8_t *v = static_cast<const uint8_t *>(value);
    // The argument only supplies the type to read, and its value is overwritten. memcpy is used
    // because a value inside a row need not be aligned for its type.
    auto load = [&](auto x) {
        std::memcpy(&x, v, sizeof x);
        return x;
    };
    switch (column->type) {
    case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
    case ct::CT_DECIMAL: {
        // The characters in the row have no terminator, so they are copied into a buffer with one
        // zero unit more than the column's width.
        std::vector<char16_t> units(size_t(column->width) + 1, 0);
        std::memcpy(units.data(), v, size_t(column->width) * 2);
        *real = ParseDecimalText(units.data(), int32_t(column->width));
        break;
    }
    case ct::CT_TINYINT: *real = double(load(int8_t())); break;
    case ct::CT_SMALLINT: *real = double(load(int16_t())); break;
    case ct::CT_INTEGER: *real = double(load(int32_t())); break;
    case ct::CT_FLOAT: *real = load(double()); break;
    case ct::CT_REAL: *real = double(load(float())); break;
    case ct::CT_COUNTER: case ct::CT_DWORD: *real = double(load(uint32_t())); break;
    case ct::CT_BYTE: *real = double(load(uint8_t())); break;
    case ct::CT_WORD: case ct::CT_UPDATECOUNT: *real = double(load(uint16_t())); break;
    default: *real = 0.0; break;
    }
    return 0;
}

// Removes many entries in one call. Entries the tree does not hold are passed over, so removed can
// be less than count with a result of 0. The number is stored even when the call fails part of the
// way.
int32_t _DrvDeleteKeys(IndexRecord *ix, const void *entries, uint32_t count, uint32_t *removed)
{
    if (removed)
        *removed = 0;
    if (!ix || (!entries && count > 0))
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    IndexHandle *h = Handle(ix);
    // The caller lays out each entry as a key with its 4-byte record number right behind it, so
    // the tree's entries must have just that shape. The count must also fit the signed type
    // DeleteEntries takes.
    if (h->entryLength != h->keyLength + 4 || count > uint32_t(INT32_MAX))
        return karstx::DBERR_ENGINE_INTERNAL;
    int32_t gone = 0;
    int32_t rc = 0;
    try {
        rc = DeleteEntries(h, static_cast<const uint8_t *>(entries), int32_t(count), &gone);
    } catch (const std::bad_alloc &) {
        // Memory running out becomes a result code, so that this exception does not leave a
        // function with C linkage.
        rc = IX_NO_MEMORY;
    }
    if (removed)
        *removed = uint32_t(gone);
    return MapIndexCode(rc);
}

// Fetches keys from next until it gives a null key or an error, and appends those that sort after
// the tree's last entry. The order only makes it fast: with 5 as the last entry, 7, 6 and 9 are
// appended, inserted the usual way and appended. Keys added before an error stay in the index.
int32_t _DrvAddSortedKeys(IndexRecord *ix, int32_t (*next)(void *context, const void **key, uint32_t *recordNumber),
                          void *context)
{
    if (!ix || !next)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    IndexHandle *h = Handle(ix);
    // A key of one whole number compares equal exactly when its value does,
    // so a unique key's check against the last entry is the probe's.
    bool whole = false;
    // Keys of several items, or of one that is not a whole number, leave whole false, and each of
    // them goes through _DrvAddKey.
    if (h->def.count == 1)
        switch (h->def.comparator) {
        case KT_TINYINT: case KT_SMALLINT: case KT_INTEGER: case KT_COUNTER: case KT_BYTE: case KT_WORD:
        case KT_DWORD: case KT_LONGINT: case KT_QWORD: whole = true; break;
        default: break;
        }
    const bool unique = (ix->flags & karstx::INDEXF_UNIQUE) != 0;
    // Must come before the first key is added, because it takes effect only while the tree has no
    // root.
    GrowthHeld held(h);
    AppendPath path;
    int32_t rc = 0;
    while (rc == 0) {
        const void *key = nullptr;
        uint32_t record = 0;
        // An error from next ends the loop and is returned; a null key with code 0 is the normal
        // end.
        if ((rc = next(context, &key, &record)) != 0 || !key)
            break;
        bool appended = false;
        if (whole)
            rc = MapIndexCode(AppendEntry(h, path, static_cast<const uint8_t *>(key), int32_t(record), unique,
                                          &appended));
        // The path keeps nodes pinned that an ordinary insert may split or change, so it is
        // released first, and the next append starts with an empty one. An append that failed,
        // with a duplicate for instance, is not tried again this way.
        if (rc == 0 && !appended) {
            ReleaseAppendPath(h, path);
            rc = _DrvAddKey(ix, key, record);
        }
    }
    // AppendPath has no destructor that unpins its nodes, so each way out of the loop has to come
    // through here.
    ReleaseAppendPath(h, path);
    return rc;
}

// The same fill as _DrvAddSortedKeys for an index on one column of fixed width, but next delivers
// batches of values as 64-bit words with their record numbers. A batch of 0 ends it. Values added
// before an error stay in the index.
int32_t _DrvAddSortedValues(IndexRecord *ix,
                            int32_t (*next)(void *context, const uint64_t **values, const uint32_t **recordNumbers,
                                            uint32_t *count),
                            void *context)
{
    if (!ix || !next)
        return karstx::DBERR_NULL_PTR_PARAM;
    if (int32_t rc = AutoOpen(ix))
        return rc;
    IndexHandle *h = Handle(ix);
    const TableColumn *col = ix->keyParts && ix->keyPartCount == 1 ? ix->keyParts[0].column : nullptr;
    // A CT_VARCHAR row value is a reference to text and not the text itself, so it can't serve as
    // key bytes.
    if (!col || !PartsMatch(ix, h) || col->type == ct::CT_VARCHAR)
        return karstx::DBERR_ENGINE_INTERNAL;
    const KeyItem &item = h->items[0];
    const size_t K = size_t(h->keyLength), E = size_t(h->entryLength);
    // The bytes BuildKey copies from the row, here from the value's word.
    const size_t width = std::min<size_t>({size_t(col->byteWidth), size_t(std::max(KeyItemWidth(item), 0)), 8});
    // Ensures that the value lies inside the key and that the record number behind the key lies
    // inside the entry. A 4-byte integer at offset 0 with a key length of 4 needs entries of at
    // least 8 bytes.
    if (size_t(item.offset) + width > K || E < K + 4)
        return karstx::DBERR_ENGINE_INTERNAL;
    const bool unique = (ix->flags & karstx::INDEXF_UNIQUE) != 0;
    std::vector<uint8_t> entries, key;
    try {
        key.assign(2 * (K + 1), 0);
    } catch (const std::bad_alloc &) {
        return karstx::DBERR_MEMORY_ALLOC;
    }
    GrowthHeld held(h);
    AppendPath path;
    int32_t rc = 0;
    while (rc == 0) {
        const uint64_t *values = nullptr;
        const uint32_t *records = nullptr;
        uint32_t count = 0;
        if ((rc = next(context, &values, &records, &count)) != 0 || count == 0)
            break;
        if (!values || !records) {
            rc = karstx::DBERR_NULL_PTR_PARAM;
            break;
        }
        try {
            // The buffer only grows and is used again for later batches, which is why the used
            // part is cleared each time: key bytes the value does not cover must be zero, as in a
            // fresh key buffer.
            if (entries.size() < size_t(count) * E)
                entries.resize(size_t(count) * E);
        } catch (const std::bad_alloc &) {
            rc = karstx::DBERR_MEMORY_ALLOC;
            break;
        }
        std::memset(entries.data(), 0, size_t(count) * E);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t *e = entries.data() + size_t(i) * E;
            uint8_t bytes[8];
            const uint64_t v = values[i];
            // Narrowing the word first keeps its low bytes on any byte order: 0x1234 with width 2
            // stores the 16-bit number 0x1234, whereas the first two bytes of the word would be
            // zero on a big-endian machine.
            switch (width) {
            case 1: { const uint8_t x = uint8_t(v); std::memcpy(bytes, &x, 1); break; }
            case 2: { const uint16_t x = uint16_t(v); std::memcpy(bytes, &x, 2); break; }
            case 4: { const uint32_t x = uint32_t(v); std::memcpy(bytes, &x, 4); break; }
            default: std::memcpy(bytes, &v, 8); break;
            }
            std::memcpy(e + item.offset, bytes, width);
            std::memcpy(e + K, &records[i], 4);
        }
        // Each pass appends as long a run as it can, then inserts the entry that stopped it. If 4
        // of 10 entries are appended, entry 4 goes in the usual way and the next pass starts at 5.
        // Even a pass that appends nothing moves on by one, so the loop ends.
        for (uint32_t at = 0; at < count && rc == 0;) {
            int32_t done = 0;
            rc = MapIndexCode(AppendEntries(h, path, entries.data() + size_t(at) * E, int32_t(count - at), unique,
                                            &done));
            at += uint32_t(done);
            if (rc == 0 && at < count) {
                // Below the tree's last entry, or the tree's first: the usual insert.
                ReleaseAppendPath(h, path);
                // Copied out of the batch so that _DrvAddKey gets a key buffer of the usual size,
                // with zeros behind the key.
                std::memcpy(key.data(), entries.data() + size_t(at) * E, K);
                rc = _DrvAddKey(ix, key.data(), records[at]);
                ++at;
            }
        }
    }
    ReleaseAppendPath(h, path);
    return rc;
}

} // extern "C"
