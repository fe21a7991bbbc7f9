// Lookups and the cursor of an open index.
#include <cstring>

#include "karst2nt/index/BTree.h"

namespace karst2nt {

using namespace btree;

namespace {

// Descends along child 0 (or the last child) to a leaf.
int32_t Descend(IndexHandle *ix, int32_t page, bool rightmost, int32_t *leaf, int32_t *count)
{
    Pinned p(ix);
    for (int d = 0; d < kMaxDepth; ++d) {
        if (int32_t rc = p.pin(page))
            return rc;
        const int32_t n = Count(p.node);
        const int32_t c = Child(ix, p.node, rightmost ? n : 0);
        if (c == 0) {
            if (n < 1)
                return IX_DAMAGED;  // only the root of an empty tree has no entries
            *leaf = page;
            *count = n;
            return 0;
        }
        page = c;
    }
    return IX_DAMAGED;
}

int32_t ChildIndex(IndexHandle *ix, const Node &parent, int32_t child)
{
    const int32_t n = Count(parent);
    for (int32_t j = 0; j <= n; ++j)
        if (Child(ix, parent, j) == child)
            return j;
    return -1;
}

int32_t CopyAtCursor(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    Pinned p(ix);
    if (int32_t rc = p.pin(ix->cursorPage))
        return rc;
    if (ix->cursorPosition < 0 || ix->cursorPosition >= Count(p.node))
        return IX_DAMAGED;
    const uint8_t *e = Entry(ix, p.node, ix->cursorPosition);
    if (keyOut)
        std::memcpy(keyOut, e, size_t(ix->keyLength));
    if (recordNumber)
        *recordNumber = RecordOf(ix, e);
    return 0;
}

// Puts the cursor before the first entry (or after the last).
int32_t ToEdge(IndexHandle *ix, bool bottom)
{
    if (!ix || ix->root == 0)
        return 0;
    int32_t leaf, n;
    if (int32_t rc = Descend(ix, ix->root, bottom, &leaf, &n))
        return rc;
    ix->cursorPage = leaf;
    ix->cursorPosition = bottom ? n : -1;
    return 0;
}

// Moves the cursor one entry on (or back): into the subtree beside it, along
// its leaf, or up to the nearest ancestor with an entry on that side.
int32_t Step(IndexHandle *ix, bool forward, uint8_t *keyOut, int32_t *recordNumber)
{
    if (!ix || ix->cursorPage == 0)
        return IX_NO_CURSOR;
    if (!forward && ix->cursorPosition < 0)
        return IX_TOP;
    const int32_t edge = forward ? IX_END : IX_TOP;
    Pinned p(ix);
    if (int32_t rc = p.pin(ix->cursorPage))
        return rc;
    const int32_t n = Count(p.node);
    // The child link crossed on the way; entry gap (gap - 1 going back)
    // comes next when the node has it.
    int32_t gap;
    if (forward) {
        gap = ix->cursorPosition + 1;
        if (gap > n)
            return IX_END;
    } else {
        gap = ix->cursorPosition > n ? n : ix->cursorPosition;
    }
    auto hasNext = [forward](int32_t link, int32_t count) { return forward ? link < count : link > 0; };
    auto next = [forward](int32_t link) { return forward ? link : link - 1; };
    const int32_t c = Child(ix, p.node, gap);
    if (c != 0) {
        int32_t leaf, ln;
        if (int32_t rc = Descend(ix, c, !forward, &leaf, &ln))
            return rc;
        ix->cursorPage = leaf;
        ix->cursorPosition = forward ? 0 : ln - 1;
    } else if (hasNext(gap, n)) {
        // The next entry is in this leaf, pinned already.
        ix->cursorPosition = next(gap);
        const uint8_t *e = Entry(ix, p.node, ix->cursorPosition);
        if (keyOut)
            std::memcpy(keyOut, e, size_t(ix->keyLength));
        if (recordNumber)
            *recordNumber = RecordOf(ix, e);
        return 0;
    } else {
        // Climb while we come from the outermost child on that side.
        int32_t cur = ix->cursorPage;
        Pinned up(ix);
        for (int d = 0;; ++d) {
            if (d >= kMaxDepth)
                return IX_DAMAGED;
            if (int32_t rc = up.pin(cur))
                return rc;
            const int32_t par = Parent(up.node);
            if (par == 0) {
                ix->cursorPosition = forward ? n : -1;
                return edge;
            }
            if (int32_t rc = up.pin(par))
                return rc;
            const int32_t j = ChildIndex(ix, up.node, cur);
            if (j < 0)
                return IX_DAMAGED;
            if (hasNext(j, Count(up.node))) {
                ix->cursorPage = par;
                ix->cursorPosition = next(j);
                break;
            }
            cur = par;
        }
    }
    p.release();
    return CopyAtCursor(ix, keyOut, recordNumber);
}


} // namespace

int32_t FindEntry(IndexHandle *ix, const uint8_t *key, int32_t *recordNumber, bool caseFlag,
                  bool firstItem)
{
    return SeekEntry(ix, key, nullptr, recordNumber, caseFlag, firstItem, nullptr);
}

int32_t SeekEntry(IndexHandle *ix, const uint8_t *key, uint8_t *keyOut, int32_t *recordNumber, bool caseFlag,
                  bool firstItem, bool *nextDiffers)
{
    if (nextDiffers)
        *nextDiffers = false;
    if (!ix || !key)
        return IX_READ_FAILED;
    // Only the first item counts: compare with its own one-item comparator.
    const KeyDefinition saved = ix->def;
    if (firstItem && ix->itemCount >= 2) {
        ix->def.comparator = ix->items[0].type;
        ix->def.count = 1;
    }
    struct Restore {
        IndexHandle *ix;
        KeyDefinition def;
        ~Restore() { ix->def = def; }
    } restore{ix, saved};

    if (ix->root == 0)
        return IX_NOT_FOUND;
    // The first entry not below the key: the leaf's when it has one, else
    // the separator of the deepest ancestor whose subtree we went left of.
    int32_t page = ix->root, candPage = 0, candPos = -1, leafPage = 0, leafCount = 0;
    Pinned p(ix);
    for (int d = 0;; ++d) {
        if (d >= kMaxDepth || p.pin(page) != 0)
            return IX_READ_FAILED;
        const int32_t n = Count(p.node);
        const int32_t i = Search(ix, p.node, key, false, caseFlag);
        if (i < n) {
            candPage = page;
            candPos = i;
        }
        const int32_t c = Child(ix, p.node, i);
        if (c == 0) {
            leafPage = page;
            leafCount = n;
            break;
        }
        page = c;
    }
    if (candPage == 0) {
        ix->cursorPage = leafPage;
        ix->cursorPosition = leafCount;
        return IX_END;
    }
    // Most often the entry is in the leaf, pinned already.
    if (candPage != leafPage && p.pin(candPage) != 0)
        return IX_READ_FAILED;
    ix->cursorPage = candPage;
    ix->cursorPosition = candPos;
    const uint8_t *e = Entry(ix, p.node, candPos);
    if (keyOut)
        std::memcpy(keyOut, e, size_t(ix->keyLength));
    if (recordNumber)
        *recordNumber = RecordOf(ix, e);
    // The entry after one in a leaf is beside it.
    if (nextDiffers && candPage == leafPage && candPos + 1 < leafCount)
        *nextDiffers = CompareEntries(ix->def, Entry(ix, p.node, candPos + 1), key, false, caseFlag) != 0;
    return CompareEntries(ix->def, e, key, false, caseFlag) == 0 ? IX_OK : IX_NEXT_GREATER;
}

int32_t TopOfIndex(IndexHandle *ix)
{
    return ToEdge(ix, false);
}

int32_t BottomOfIndex(IndexHandle *ix)
{
    return ToEdge(ix, true);
}

int32_t NextEntry(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    return Step(ix, true, keyOut, recordNumber);
}

int32_t PreviousEntry(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    return Step(ix, false, keyOut, recordNumber);
}

int32_t CurrentEntry(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    if (!ix || ix->cursorPage == 0)
        return IX_NO_CURSOR;
    if (ix->cursorPosition < 0)
        return IX_TOP;
    Pinned p(ix);
    if (int32_t rc = p.pin(ix->cursorPage))
        return rc;
    if (ix->cursorPosition >= Count(p.node))
        return IX_END;
    p.release();
    return CopyAtCursor(ix, keyOut, recordNumber);
}

} // namespace karst2nt
