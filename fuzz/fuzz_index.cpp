// Index files from outside: any bytes opened as an index must give a code,
// never a crash, a hang or a stray access.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "karst2nt/index/BTree.h"

using namespace karst2nt;

// Loads the input as an in-memory file and drives one index handle over it: a tree check, walks
// from both ends, lookups, then forty inserts and fourteen deletes on whatever tree the bytes
// formed. The codes these steps return only steer the walks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static const char16_t path[] = u"//memory/fuzz.qdx";
    if (PagedLoadMemory(path, data, size) != 0)
        return 0;
    IndexHandle *ix = nullptr;
    if (OpenIndexFile(nullptr, path, PAGED_READ_WRITE, 4, &ix) == 0) {
        int32_t depth = 0;
        CheckIndexTree(ix, &depth);
        // Eight spare bytes keep key[0] writable even when keyLength is 0.
        std::vector<uint8_t> key(size_t(ix->keyLength) + 8, 0);
        int32_t record = 0;
        if (TopOfIndex(ix) == 0)
            for (int i = 0; i < 2000 && NextEntry(ix, key.data(), &record) == 0; ++i) {
            }
        if (BottomOfIndex(ix) == 0)
            for (int i = 0; i < 2000 && PreviousEntry(ix, key.data(), &record) == 0; ++i) {
            }
        std::memset(key.data(), 0, key.size());
        FindEntry(ix, key.data(), &record, false, false);
        FindEntry(ix, key.data(), &record, true, true);
        NextEntry(ix, key.data(), &record);
        for (int32_t r = 0; r < 40; ++r) {
            // The product wraps at 256, so keys arrive unsorted: r = 7 gives 259, stored as 3.
            key[0] = uint8_t(r * 37);
            InsertEntry(ix, key.data(), r);
        }
        for (int32_t r = 0; r < 40; r += 3) {
            key[0] = uint8_t(r * 37);
            DeleteEntry(ix, key.data(), r);
        }
        CloseIndexFile(ix);
    }
    PagedDiscardMemory(path);
    return 0;
}
