#pragma once
// B-tree index files: one tree of fixed-width entries (key, record number)
// in a paged file, with one cursor per open index.
#include <cstdint>
#include <vector>

#include "karst2nt/index/IndexKeys.h"
#include "karst2nt/index/PagedFile.h"

namespace karst2nt {

constexpr uint32_t INDEX_MAGIC = 0x23091256;
constexpr uint32_t INDEX_MAGIC_SWAPPED = 0x56120923;
constexpr int32_t INDEX_HEADER_FIXED = 100;
constexpr uint32_t INDEX_OPT_SWAPPED = 0x1000;

// Result codes of the tree layer.
enum IndexCode : int32_t {
    IX_OK = 0,
    IX_NOT_FOUND = 100,      // delete: no such entry; lookup: the index is empty
    IX_DUPLICATE = 101,
    IX_END = 102,
    IX_TOP = 103,
    IX_NO_CURSOR = 104,
    IX_BAD_DEFINITION = 105,
    IX_UNDERFLOW = 106,
    IX_NEXT_GREATER = 107,
    IX_SPLIT = 108,
    IX_NO_MEMORY = 109,
    IX_DAMAGED = 111,        // a node or header that cannot be part of a sound tree
    IX_PAGE_TOO_SMALL = 112,
    IX_NOT_PAGED = 113,
    IX_READ_FAILED = 255,
};

// Header summary, as the index information record of the exports holds it.
struct IndexInfo {
    int32_t headerPage, two, zero, root, cursorPage, cursorPosition, entries, m, capacity,
        options, keyLength, recordDataLength, entryLength, itemCount, pageSize, flags, keyKind;
};

struct IndexHandle {
    // The header words (machine order).
    uint32_t magic = 0;
    int32_t headerPage = 0, headerLength = 0, two = 2, zero = 0, root = 0;
    int32_t cursorPage = 0, cursorPosition = -1;
    int32_t entries = 0;
    int32_t comparatorNumber = 0;
    int32_t m = 0, capacity = 0, slotOffset = 8, childOffset = 0, options = 0;
    int32_t keyLength = 0, recordDataLength = 4, entryLength = 0, itemCount = 0, pageSize = 0;
    int32_t flags = 0, keyKind = 0;
    std::vector<KeyItem> items;

    KeyDefinition def;  // the comparator in use
    PagedFile *file = nullptr;
    QfsVolume *volume = nullptr;
    bool swapped = false;
    bool writable = false;
    bool changed = false;  // entries changed since open: the header gets the count at close
    int32_t pageLimit = 0; // pages the file holds; node numbers must lie below
    // The leaf the last delete took its entry from, when it needed no
    // rebalancing and nothing has changed the tree since (0: none). The
    // next delete tries it first, as deletes in key order keep to one leaf.
    int32_t deleteLeaf = 0;
    // One entry for the change being made, then one per tree level for the
    // entries that splits promote.
    std::vector<uint8_t> scratch;
};

// Page size for a key of K bytes under the given options.
int32_t IndexPageSize(int32_t keyLength, int32_t options);
// Half the node capacity for page size P and entry length E.
int32_t IndexHalfCapacity(int32_t pageSize, int32_t entryLength);

int32_t CreateIndexFile(QfsVolume *volume, const char16_t *path, const char16_t *keyDefinition,
                        int32_t recordDataLength, int32_t kind, int32_t indexFlags, int32_t options,
                        IndexInfo *info);
int32_t OpenIndexFile(QfsVolume *volume, const char16_t *path, int32_t mode, int32_t bufferCount,
                      IndexHandle **index);
int32_t CloseIndexFile(IndexHandle *index);
int32_t FlushIndexFile(IndexHandle *index);
int32_t InsertEntry(IndexHandle *index, const uint8_t *key, int32_t recordNumber);
// InsertEntry into an index whose keys are unique, proving on the way down
// that no entry holds an equal key (compared whole, with case). When it
// cannot (an equal key lies next to the new entry's place, the path could
// not be read, or the index is not open for writing) it changes nothing,
// the cursor included, and sets undecided: the caller probes and inserts.
int32_t InsertUniqueEntry(IndexHandle *index, const uint8_t *key, int32_t recordNumber, bool *undecided);
int32_t DeleteEntry(IndexHandle *index, const uint8_t *key, int32_t recordNumber);
// Removes count entries (each a key of keyLength bytes and its record
// number, entryLength bytes apart, in any order) that the tree holds, each
// leaf visited once for all of its own; an entry the tree does not hold is
// passed over. removed: how many went. The tree then holds what DeleteEntry
// of each would leave, though its nodes may be shared out differently.
int32_t DeleteEntries(IndexHandle *index, const uint8_t *entries, int32_t count, int32_t *removed);
int32_t IndexItems(IndexHandle *index, KeyItem *items, int32_t *count, int32_t *keyLength);
void FillIndexInfo(const IndexHandle *index, IndexInfo *info);

// Lookups and the cursor.
int32_t FindEntry(IndexHandle *index, const uint8_t *key, int32_t *recordNumber, bool caseFlag,
                  bool firstItem);
// FindEntry that also copies the entry's key (keyLength bytes) to keyOut
// when it lands on one. With caseFlag (the tree's own order) both land on
// the first entry not below the key: every entry before it is below.
// nextDiffers, when given, is set when the entry after it is known, with
// no page more, to compare unequal to the key (false when not known).
int32_t SeekEntry(IndexHandle *index, const uint8_t *key, uint8_t *keyOut, int32_t *recordNumber, bool caseFlag,
                  bool firstItem, bool *nextDiffers);
int32_t TopOfIndex(IndexHandle *index);
int32_t BottomOfIndex(IndexHandle *index);
int32_t NextEntry(IndexHandle *index, uint8_t *keyOut, int32_t *recordNumber);
int32_t PreviousEntry(IndexHandle *index, uint8_t *keyOut, int32_t *recordNumber);
int32_t CurrentEntry(IndexHandle *index, uint8_t *keyOut, int32_t *recordNumber);

// Checks the whole tree (order, counts, parents, depth); 0 or IX_DAMAGED.
int32_t CheckIndexTree(IndexHandle *index, int32_t *depth);

// Node access shared by the tree and cursor code.
namespace btree {

constexpr int kMaxDepth = 48;

struct Node {
    PageBuffer *buffer = nullptr;
    uint8_t *data = nullptr;
    int32_t page = 0;
};

int32_t Pin(IndexHandle *ix, int32_t page, Node *node);
void Unpin(IndexHandle *ix, Node *node);
void Dirty(IndexHandle *ix, Node *node);

inline int32_t Get(const uint8_t *p, size_t off)
{
    int32_t v;
    __builtin_memcpy(&v, p + off, 4);
    return v;
}
inline void Set(uint8_t *p, size_t off, int32_t v) { __builtin_memcpy(p + off, &v, 4); }

inline int32_t Parent(const Node &n) { return Get(n.data, 0); }
inline int32_t Count(const Node &n) { return Get(n.data, 4); }
inline uint8_t *Entry(const IndexHandle *ix, const Node &n, int32_t i)
{
    return n.data + ix->slotOffset + size_t(i) * size_t(ix->entryLength);
}
inline int32_t Child(const IndexHandle *ix, const Node &n, int32_t i)
{
    return Get(n.data, size_t(ix->childOffset) + 4 * size_t(i));
}
inline void SetChild(const IndexHandle *ix, Node &n, int32_t i, int32_t page)
{
    Set(n.data, size_t(ix->childOffset) + 4 * size_t(i), page);
}
inline int32_t RecordOf(const IndexHandle *ix, const uint8_t *entry)
{
    return Get(entry, size_t(ix->keyLength));
}

// Position of the first entry not below e.
int32_t Search(IndexHandle *ix, const Node &n, const uint8_t *e, bool tieBreak, bool caseFlag);

// RAII pin for one node.
struct Pinned {
    IndexHandle *ix;
    Node node;
    bool held = false;
    explicit Pinned(IndexHandle *index) : ix(index) {}
    int32_t pin(int32_t page)
    {
        release();
        int32_t rc = Pin(ix, page, &node);
        held = rc == 0;
        return rc;
    }
    void release()
    {
        if (held)
            Unpin(ix, &node);
        held = false;
    }
    ~Pinned() { release(); }
    Pinned(const Pinned &) = delete;
    Pinned &operator=(const Pinned &) = delete;
};

} // namespace btree

// Entries added at the tree's right end, each after every entry it holds:
// the same tree, page for page and byte for byte, as InsertEntry of each in
// turn, but with the nodes from the root to the last leaf kept pinned
// instead of searched for again each time.
struct AppendPath {
    std::vector<btree::Node> nodes; // root first
};
// Appends the entry when it sorts after the tree's last one (appended set);
// otherwise changes nothing, and the caller inserts it the usual way after
// releasing the path. With unique, a key equal to the last entry's (record
// numbers aside) is IX_DUPLICATE.
int32_t AppendEntry(IndexHandle *index, AppendPath &path, const uint8_t *key, int32_t recordNumber, bool unique,
                    bool *appended);
// AppendEntry of count entries in turn (each a key of keyLength bytes and
// its record number, entryLength bytes apart), the runs that fit a leaf
// copied in at once: appended is how many went before the first that does
// not sort after the tree's last entry (or the end). The same tree as
// AppendEntry of each; the caller inserts the one that stopped the run.
int32_t AppendEntries(IndexHandle *index, AppendPath &path, const uint8_t *entries, int32_t count, bool unique,
                      int32_t *appended);
void ReleaseAppendPath(IndexHandle *index, AppendPath &path);

} // namespace karst2nt
