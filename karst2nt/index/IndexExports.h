#pragma once
// The driver's index exports, bound by name by the engine.
#include <cstdint>

#include "records/KarstRecords.h"

namespace karst2nt {

// Header summary filled by _DrvQueryIndexFile. The volume to look in is an
// input; pointers are wider than the 32-bit word the record once had for it.
struct IndexFileInfo {
    int32_t headerPage, two, zero, root, cursorPage, cursorPosition, entries, m, capacity,
        options, keyLength, recordDataLength, entryLength, itemCount, pageSize, flags, keyKind;
    QfsVolume *volume;
};

// Units _DrvQueryIndexFile writes at most into its text, terminator included.
constexpr int32_t INDEX_DEFINITION_TEXT_MAX = 1024;

// Engine code for a tree or container code.
int32_t MapIndexCode(int32_t code);

} // namespace karst2nt

// Found by name in the loaded library, whatever the default visibility.
#define KARST_INDEX_EXPORT __attribute__((visibility("default")))

extern "C" {
KARST_INDEX_EXPORT int32_t _DrvCreateIndex(karstx::IndexRecord *index);
KARST_INDEX_EXPORT int32_t _DrvBuildKey(karstx::IndexRecord *index, const void *record, void *key);
KARST_INDEX_EXPORT int32_t _DrvConvertToDouble(const karstx::TableColumn *column, const void *value, double *real);
KARST_INDEX_EXPORT int32_t _DrvAllocKey(karstx::IndexRecord *index, void **key);
KARST_INDEX_EXPORT int32_t _DrvFreeKey(void *key);
KARST_INDEX_EXPORT int32_t _DrvOpenIndex(karstx::IndexRecord *index, int32_t access, int32_t share);
KARST_INDEX_EXPORT int32_t _DrvCloseIndex(karstx::IndexRecord *index);
KARST_INDEX_EXPORT int32_t _DrvAddKey(karstx::IndexRecord *index, const void *key, uint32_t recordNumber);
KARST_INDEX_EXPORT int32_t _DrvDeleteKey(karstx::IndexRecord *index, const void *key, uint32_t recordNumber);
KARST_INDEX_EXPORT int32_t _DrvFindRecord(karstx::IndexRecord *index, const void *key, uint32_t *recordNumber);
KARST_INDEX_EXPORT int32_t _DrvCurrentKey(karstx::IndexRecord *index, void *key, uint32_t *recordNumber);
KARST_INDEX_EXPORT int32_t _DrvNextKey(karstx::IndexRecord *index, void *key, uint32_t *recordNumber);
KARST_INDEX_EXPORT int32_t _DrvPreviousKey(karstx::IndexRecord *index, void *key, uint32_t *recordNumber);
KARST_INDEX_EXPORT int32_t _DrvFlushIndex(karstx::IndexRecord *index);
KARST_INDEX_EXPORT int32_t _DrvTopIndex(karstx::IndexRecord *index);
KARST_INDEX_EXPORT int32_t _DrvBottomIndex(karstx::IndexRecord *index);
KARST_INDEX_EXPORT int32_t _DrvIndexRecord(karstx::TableHandle *table, const void *record, uint32_t recordNumber);
KARST_INDEX_EXPORT int32_t _DrvUnindexRecord(karstx::TableHandle *table, const void *record, uint32_t recordNumber);
KARST_INDEX_EXPORT int32_t _DrvQueryIndexFile(const char16_t *path, char16_t *text, karst2nt::IndexFileInfo *info);
// Beyond the numbered exports.
// _DrvSeekKey: the cursor put on the first key not below
// value (valueBytes of a key's leading bytes, the rest taken as zero;
// compared exactly, case included, on the key's first item, record numbers
// aside), and that key and its record number copied out, as _DrvFindRecord
// with the exact compare and then _DrvCurrentKey would. 0 when the key
// equals the value, DBERR_MAYBE_FOUND_IT when it is greater, else the code
// _DrvFindRecord gives (DBERR_END_OF_INDEX, DBERR_KEY_NOT_FOUND for an empty
// index) with nothing copied. Every key before the one found is below the
// value, duplicates and deleted keys included: a scan need not step back.
// This driver's keys are plain buffers: any zeroed 2 * (keyLength + 1)
// bytes of the open index serve as well as _DrvAllocKey's. nextDiffers
// (when not null) is 1 when the key after the one found is known to differ
// from the value in that item, so that an equality scan can end there
// without a step; 0 when it holds the same or was not looked at.
KARST_INDEX_EXPORT int32_t _DrvSeekKey(karstx::IndexRecord *index, const void *value, uint32_t valueBytes, void *key,
                                       uint32_t *recordNumber, int32_t *nextDiffers);
// _DrvAddSortedKeys: the keys next hands out (it sets the key to
// null at the end, or answers a code that ends the call with it), added as
// _DrvAddKey would add them one by one; keys in rising order go to the
// tree's right end without a search from its root for each.
KARST_INDEX_EXPORT int32_t _DrvAddSortedKeys(karstx::IndexRecord *index,
                                             int32_t (*next)(void *context, const void **key, uint32_t *recordNumber),
                                             void *context);
// _DrvTrimIndexCache: the index's changed pages written back and the pages
// its cache grew by given back (the cache grows again as it is read); the
// index is opened as any call opens it. Nothing else of the index changes.
KARST_INDEX_EXPORT int32_t _DrvTrimIndexCache(karstx::IndexRecord *index);
// _DrvDeleteKeys: the entries removed as _DrvDeleteKey of each
// would remove them, in any order, a key not in the index passed over (as
// 1092 is by a delete). Each entry is a key of the index's keyLength bytes
// as _DrvBuildKey makes it, then its record number (4 bytes), keyLength + 4
// bytes apart. removed (when not null): how many were in the index. DBERR_ENGINE_INTERNAL, with nothing
// removed, for an index whose entries hold more than a record number.
KARST_INDEX_EXPORT int32_t _DrvDeleteKeys(karstx::IndexRecord *index, const void *entries, uint32_t count,
                                          uint32_t *removed);
// _DrvAddSortedValues: the same for an index of one whole-number column,
// whose keys next hands out in batches as the column's values (the value's
// bits in the low bytes of each word, as a row holds the column) with their
// record numbers; count 0 ends the call, as does a code next answers. Each
// key is built as _DrvBuildKey builds it from a row holding the value, and
// the runs in rising order are copied into the tree's right end at once.
// DBERR_ENGINE_INTERNAL, with nothing added, for an index of another key.
KARST_INDEX_EXPORT int32_t _DrvAddSortedValues(karstx::IndexRecord *index,
                                               int32_t (*next)(void *context, const uint64_t **values,
                                                               const uint32_t **recordNumbers, uint32_t *count),
                                               void *context);
}
