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

} // namespace

int32_t FindEntry(IndexHandle *ix, const uint8_t *key, int32_t *recordNumber, bool caseFlag,
                  bool firstItem)
{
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
    if (p.pin(candPage) != 0)
        return IX_READ_FAILED;
    ix->cursorPage = candPage;
    ix->cursorPosition = candPos;
    const uint8_t *e = Entry(ix, p.node, candPos);
    if (recordNumber)
        *recordNumber = RecordOf(ix, e);
    return CompareEntries(ix->def, e, key, false, caseFlag) == 0 ? IX_OK : IX_NEXT_GREATER;
}

int32_t TopOfIndex(IndexHandle *ix)
{
    if (!ix || ix->root == 0)
        return 0;
    int32_t leaf, n;
    if (int32_t rc = Descend(ix, ix->root, false, &leaf, &n))
        return rc;
    ix->cursorPage = leaf;
    ix->cursorPosition = -1;
    return 0;
}

int32_t BottomOfIndex(IndexHandle *ix)
{
    if (!ix || ix->root == 0)
        return 0;
    int32_t leaf, n;
    if (int32_t rc = Descend(ix, ix->root, true, &leaf, &n))
        return rc;
    ix->cursorPage = leaf;
    ix->cursorPosition = n;
    return 0;
}

int32_t NextEntry(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    if (!ix || ix->cursorPage == 0)
        return IX_NO_CURSOR;
    Pinned p(ix);
    if (int32_t rc = p.pin(ix->cursorPage))
        return rc;
    const int32_t n = Count(p.node);
    const int32_t q = ix->cursorPosition + 1;
    if (q > n)
        return IX_END;
    const int32_t c = Child(ix, p.node, q);
    if (c != 0) {
        int32_t leaf, ln;
        if (int32_t rc = Descend(ix, c, false, &leaf, &ln))
            return rc;
        ix->cursorPage = leaf;
        ix->cursorPosition = 0;
    } else if (q < n) {
        ix->cursorPosition = q;
    } else {
        // Climb while we come from the last child of each parent.
        const int32_t start = ix->cursorPage;
        int32_t cur = start;
        Pinned up(ix);
        for (int d = 0;; ++d) {
            if (d >= kMaxDepth)
                return IX_DAMAGED;
            if (int32_t rc = up.pin(cur))
                return rc;
            const int32_t par = Parent(up.node);
            if (par == 0) {
                ix->cursorPage = start;
                ix->cursorPosition = n;
                return IX_END;
            }
            if (int32_t rc = up.pin(par))
                return rc;
            const int32_t j = ChildIndex(ix, up.node, cur);
            if (j < 0)
                return IX_DAMAGED;
            if (j < Count(up.node)) {
                ix->cursorPage = par;
                ix->cursorPosition = j;
                break;
            }
            cur = par;
        }
    }
    p.release();
    return CopyAtCursor(ix, keyOut, recordNumber);
}

int32_t PreviousEntry(IndexHandle *ix, uint8_t *keyOut, int32_t *recordNumber)
{
    if (!ix || ix->cursorPage == 0)
        return IX_NO_CURSOR;
    if (ix->cursorPosition < 0)
        return IX_TOP;
    Pinned p(ix);
    if (int32_t rc = p.pin(ix->cursorPage))
        return rc;
    const int32_t n = Count(p.node);
    const int32_t pos = ix->cursorPosition > n ? n : ix->cursorPosition;
    const int32_t c = Child(ix, p.node, pos);
    if (c != 0) {
        int32_t leaf, ln;
        if (int32_t rc = Descend(ix, c, true, &leaf, &ln))
            return rc;
        ix->cursorPage = leaf;
        ix->cursorPosition = ln - 1;
    } else if (pos > 0) {
        ix->cursorPosition = pos - 1;
    } else {
        // Climb while we come from child 0 of each parent.
        int32_t cur = ix->cursorPage;
        Pinned up(ix);
        for (int d = 0;; ++d) {
            if (d >= kMaxDepth)
                return IX_DAMAGED;
            if (int32_t rc = up.pin(cur))
                return rc;
            const int32_t par = Parent(up.node);
            if (par == 0) {
                ix->cursorPosition = -1;
                return IX_TOP;
            }
            if (int32_t rc = up.pin(par))
                return rc;
            const int32_t j = ChildIndex(ix, up.node, cur);
            if (j < 0)
                return IX_DAMAGED;
            if (j > 0) {
                ix->cursorPage = par;
                ix->cursorPosition = j - 1;
                break;
            }
            cur = par;
        }
    }
    p.release();
    return CopyAtCursor(ix, keyOut, recordNumber);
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
