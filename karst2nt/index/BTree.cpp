#include "karst2nt/index/BTree.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace karst2nt {

using namespace btree;

namespace {

inline void Swap16At(uint8_t *p)
{
    std::swap(p[0], p[1]);
}
inline void Swap32At(uint8_t *p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}
inline void Swap64At(uint8_t *p)
{
    for (int i = 0; i < 4; ++i)
        std::swap(p[i], p[7 - i]);
}

// Converts the key items of one key in place.
void SwapKey(const IndexHandle *ix, uint8_t *key)
{
    for (const KeyItem &it : ix->items) {
        uint8_t *v = key + it.offset;
        switch (it.type) {
        case KT_CHAR: case KT_NUMERIC: case KT_DATE: case KT_TIME: case KT_TIMESTAMP:
        case KT_BOOLEAN: case KT_VARCHAR: case KT_DECIMAL:
            for (int32_t k = 0; k < it.length; ++k)
                Swap16At(v + 2 * k);
            break;
        case KT_SMALLINT: case KT_WORD: Swap16At(v); break;
        case KT_INTEGER: case KT_COUNTER: case KT_DWORD: case KT_REAL: Swap32At(v); break;
        case KT_FLOAT: case KT_LONGINT: case KT_QWORD: Swap64At(v); break;
        default: break;
        }
    }
}

// Converts a node between the file's order and the machine's. n is the
// entry count in the machine's order.
void SwapNode(const IndexHandle *ix, uint8_t *page, int32_t n)
{
    Swap32At(page);
    Swap32At(page + 4);
    for (int32_t i = 0; i < n; ++i) {
        Swap32At(page + ix->childOffset + 4 * i);
        uint8_t *e = page + ix->slotOffset + size_t(i) * ix->entryLength;
        Swap32At(e + ix->keyLength);
        SwapKey(ix, e);
    }
    Swap32At(page + ix->childOffset + 4 * n);
}

bool ValidNodePage(const IndexHandle *ix, int32_t page)
{
    return page > ix->headerPage && page < ix->pageLimit;
}

// A fresh node: zeroed, pinned, dirty. Its earlier bytes are not read.
int32_t NewNode(IndexHandle *ix, Node *node)
{
    int32_t page;
    if (int32_t rc = PagedAllocate(ix->file, 1, &page, true))
        return rc;
    if (page <= ix->headerPage)
        return IX_DAMAGED;  // a damaged free list offered a reserved page
    ix->pageLimit = std::max(ix->pageLimit, page + 1);
    PageBuffer *b;
    if (int32_t rc = PagedGetPage(ix->file, page, &b))
        return rc;
    if (b->pins != 0)
        return IX_DAMAGED;  // the page is in use: the free list is damaged
    std::memset(b->data, 0, size_t(ix->pageSize));
    b->pins = 1;
    b->flags |= PAGE_PINNED | PAGE_CHECKED;
    MarkDirty(b);
    node->buffer = b;
    node->data = b->data;
    node->page = page;
    return 0;
}

int32_t WriteHeaderRoot(IndexHandle *ix)
{
    if (!ix->writable)
        return 0;
    PageBuffer *b;
    if (int32_t rc = PagedGetPage(ix->file, ix->headerPage, &b))
        return rc;
    Put32(b->data, 20, uint32_t(ix->root), ix->swapped);
    Put32(b->data, 32, uint32_t(ix->entries), ix->swapped);
    MarkDirty(b, 20, 36);
    return 0;
}

int32_t MapPaged(int32_t rc)
{
    if (rc >= -99 && rc <= -96)
        return rc + 209;  // -99..-96 -> 110..113
    return rc;
}

inline int32_t Cmp(IndexHandle *ix, const uint8_t *a, const uint8_t *b)
{
    return CompareEntries(ix->def, a, b, true, true);
}

// The order of entries whose key is one whole number of type T: the value,
// then on a tie (with tieBreak) the record number; the same order as
// CompareEntries, without its dispatch on every comparison.
template <typename T>
struct NumberOrder {
    size_t keyLength;
    bool tieBreak;
    int32_t operator()(const uint8_t *a, const uint8_t *b) const
    {
        T x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        if (x != y)
            return x < y ? -1 : 1;
        if (!tieBreak)
            return 0;
        int32_t p, q;
        std::memcpy(&p, a + keyLength, 4);
        std::memcpy(&q, b + keyLength, 4);
        return p < q ? -1 : (q < p ? 1 : 0);
    }
};

// Runs work with the index's entry comparison: the key type's own for the
// common one-number keys, the general comparator for any other key.
template <class Work>
auto WithOrder(const IndexHandle *ix, bool tieBreak, bool caseFlag, Work work)
{
    const size_t k = size_t(ix->def.keyLength);
    if (ix->def.count >= 1) {
        switch (ix->def.comparator) {
        case KT_COUNTER:
        case KT_DWORD: return work(NumberOrder<uint32_t>{k, tieBreak});
        case KT_INTEGER: return work(NumberOrder<int32_t>{k, tieBreak});
        case KT_SMALLINT: return work(NumberOrder<int16_t>{k, tieBreak});
        case KT_WORD: return work(NumberOrder<uint16_t>{k, tieBreak});
        case KT_LONGINT: return work(NumberOrder<int64_t>{k, tieBreak});
        case KT_QWORD: return work(NumberOrder<uint64_t>{k, tieBreak});
        default: break;
        }
    }
    return work([ix, tieBreak, caseFlag](const uint8_t *a, const uint8_t *b) {
        return CompareEntries(ix->def, a, b, tieBreak, caseFlag);
    });
}

// A node as read from the file, in native order: its children all absent
// (a leaf) or all pages of the tree other than itself, its entries in
// strictly rising order. Anything else would lead a lookup astray.
bool SoundNode(IndexHandle *ix, const Node &nd)
{
    const int32_t n = Count(nd);
    const bool leaf = Child(ix, nd, 0) == 0;
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t c = Child(ix, nd, i);
        if (leaf ? c != 0 : (c == nd.page || !ValidNodePage(ix, c)))
            return false;
    }
    return WithOrder(ix, true, true, [&](auto cmp) {
        const uint8_t *prev = Entry(ix, nd, 0);
        for (int32_t i = 1; i < n; ++i) {
            const uint8_t *e = Entry(ix, nd, i);
            if (cmp(prev, e) >= 0)
                return false;
            prev = e;
        }
        return true;
    });
}

// Sets the parent word of a child page.
int32_t SetParent(IndexHandle *ix, int32_t child, int32_t parent)
{
    if (child == 0)
        return 0;
    Pinned c(ix);
    if (int32_t rc = c.pin(child))
        return rc;
    Set(c.node.data, 0, parent);
    Dirty(ix, &c.node);
    return 0;
}

uint8_t *Level(IndexHandle *ix, int depth)
{
    return ix->scratch.data() + size_t(depth + 1) * size_t(ix->entryLength);
}

// What an insert into a unique index learns on its way down: the entries
// next to the new one's place (the nearest ones on either side, in tree
// order), and whether the leaf was reached before anything changed.
struct UniqueWatch {
    const uint8_t *before = nullptr;
    const uint8_t *after = nullptr;
    bool reachedLeaf = false;
    bool equalKey = false;
};

int32_t InsertStep(IndexHandle *ix, int32_t page, const uint8_t *entry, int depth,
                   uint8_t *promoted, int32_t *right, UniqueWatch *watch = nullptr)
{
    if (page == 0) {
        std::memcpy(promoted, entry, size_t(ix->entryLength));
        *right = 0;
        return IX_SPLIT;
    }
    if (depth >= kMaxDepth)
        return IX_DAMAGED;
    Pinned p(ix);
    if (int32_t rc = p.pin(page))
        return rc;
    Node &nd = p.node;
    const int32_t n = Count(nd);
    const int32_t i = Search(ix, nd, entry, true, true);
    if (i < n && Cmp(ix, Entry(ix, nd, i), entry) == 0)
        return IX_DUPLICATE;
    if (watch) {
        // The path's nodes stay pinned until the insert is done, so the
        // neighbours' bytes stay where they are.
        if (i > 0)
            watch->before = Entry(ix, nd, i - 1);
        if (i < n)
            watch->after = Entry(ix, nd, i);
        if (Child(ix, nd, i) == 0) {
            // Entries of an equal key lie together in tree order, so one of
            // them would be next to the new entry.
            auto equal = [&](const uint8_t *e) { return e && CompareEntries(ix->def, e, entry, false, true) == 0; };
            if (equal(watch->before) || equal(watch->after)) {
                watch->equalKey = true;
                return IX_DUPLICATE;
            }
            watch->reachedLeaf = true;
        }
    }
    uint8_t *up = Level(ix, depth + 1);
    int32_t r = 0;
    int32_t rc = InsertStep(ix, Child(ix, nd, i), entry, depth + 1, up, &r, watch);
    if (rc != IX_SPLIT)
        return rc;
    const int32_t E = ix->entryLength;
    if (n < ix->capacity) {
        std::memmove(Entry(ix, nd, i + 1), Entry(ix, nd, i), size_t(n - i) * size_t(E));
        uint8_t *kids = nd.data + ix->childOffset;
        std::memmove(kids + 4 * (i + 2), kids + 4 * (i + 1), size_t(n - i) * 4);
        std::memcpy(Entry(ix, nd, i), up, size_t(E));
        SetChild(ix, nd, i + 1, r);
        Set(nd.data, 4, n + 1);
        Dirty(ix, &nd);
        return 0;
    }
    // Split the full node around entry m of the 2m + 1 entries.
    const int32_t m = ix->m, cap = ix->capacity;
    std::vector<uint8_t> seq;
    std::vector<int32_t> kids;
    try {
        seq.resize(size_t(cap + 1) * size_t(E));
        kids.resize(size_t(cap + 2));
    } catch (const std::bad_alloc &) {
        return IX_NO_MEMORY;
    }
    std::memcpy(seq.data(), Entry(ix, nd, 0), size_t(i) * size_t(E));
    std::memcpy(seq.data() + size_t(i) * E, up, size_t(E));
    std::memcpy(seq.data() + size_t(i + 1) * E, Entry(ix, nd, i), size_t(n - i) * size_t(E));
    for (int32_t k = 0, s = 0; k <= cap + 1; ++k) {
        if (k == i + 1)
            kids[size_t(k)] = r;
        else
            kids[size_t(k)] = Child(ix, nd, s++);
    }
    Node sib;
    if (int32_t rc2 = NewNode(ix, &sib))
        return rc2;
    Set(sib.data, 0, Parent(nd));
    Set(sib.data, 4, m);
    std::memcpy(Entry(ix, sib, 0), seq.data() + size_t(m + 1) * E, size_t(m) * size_t(E));
    for (int32_t k = 0; k <= m; ++k)
        SetChild(ix, sib, k, kids[size_t(m + 1 + k)]);
    std::memcpy(Entry(ix, nd, 0), seq.data(), size_t(m) * size_t(E));
    for (int32_t k = 0; k <= m; ++k)
        SetChild(ix, nd, k, kids[size_t(k)]);
    Set(nd.data, 4, m);
    Dirty(ix, &nd);
    std::memcpy(promoted, seq.data() + size_t(m) * E, size_t(E));
    *right = sib.page;
    int32_t code = IX_SPLIT;
    for (int32_t k = 0; k <= m && code == IX_SPLIT; ++k)
        if (int32_t rc2 = SetParent(ix, kids[size_t(m + 1 + k)], sib.page))
            code = rc2;
    Unpin(ix, &sib);
    return code;
}

// Children s and s + 1 of the parent, pinned.
int32_t PinSiblings(const IndexHandle *ix, const Node &par, int32_t s, Pinned &A, Pinned &B)
{
    if (int32_t rc = A.pin(Child(ix, par, s)))
        return rc;
    return B.pin(Child(ix, par, s + 1));
}

// Merges child s + 1 of the parent into child s, with separator s between.
int32_t Merge(IndexHandle *ix, Node &par, int32_t s)
{
    Pinned A(ix), B(ix);
    if (int32_t rc = PinSiblings(ix, par, s, A, B))
        return rc;
    const int32_t a = Count(A.node), b = Count(B.node), E = ix->entryLength;
    if (a + 1 + b > ix->capacity)
        return IX_DAMAGED;
    std::memcpy(Entry(ix, A.node, a), Entry(ix, par, s), size_t(E));
    std::memcpy(Entry(ix, A.node, a + 1), Entry(ix, B.node, 0), size_t(b) * size_t(E));
    for (int32_t k = 0; k <= b; ++k)
        SetChild(ix, A.node, a + 1 + k, Child(ix, B.node, k));
    Set(A.node.data, 4, a + 1 + b);
    Dirty(ix, &A.node);
    const int32_t n = Count(par);
    std::memmove(Entry(ix, par, s), Entry(ix, par, s + 1), size_t(n - 1 - s) * size_t(E));
    uint8_t *kids = par.data + ix->childOffset;
    std::memmove(kids + 4 * (s + 1), kids + 4 * (s + 2), size_t(n - 1 - s) * 4);
    Set(par.data, 4, n - 1);
    Dirty(ix, &par);
    if (Child(ix, B.node, 0) != 0)  // a leaf's children are none
        for (int32_t k = 0; k <= b; ++k)
            if (int32_t rc = SetParent(ix, Child(ix, B.node, k), A.node.page))
                return rc;
    const int32_t gone = B.node.page;
    B.release();
    return PagedFreePage(ix->file, gone);
}

int32_t Rebalance(IndexHandle *ix, Node &nd, int32_t i)
{
    const int32_t n = Count(nd), m = ix->m, E = ix->entryLength;
    Pinned C(ix), S(ix);
    if (int32_t rc = C.pin(Child(ix, nd, i)))
        return rc;
    if (i < n) {
        if (int32_t rc = S.pin(Child(ix, nd, i + 1)))
            return rc;
        const int32_t r = Count(S.node);
        if (r > m) {  // borrow from the right sibling
            const int32_t c = Count(C.node);
            if (c + 1 > ix->capacity)
                return IX_DAMAGED;
            std::memcpy(Entry(ix, C.node, c), Entry(ix, nd, i), size_t(E));
            const int32_t moved = Child(ix, S.node, 0);
            SetChild(ix, C.node, c + 1, moved);
            Set(C.node.data, 4, c + 1);
            std::memcpy(Entry(ix, nd, i), Entry(ix, S.node, 0), size_t(E));
            std::memmove(Entry(ix, S.node, 0), Entry(ix, S.node, 1), size_t(r - 1) * size_t(E));
            uint8_t *kids = S.node.data + ix->childOffset;
            std::memmove(kids, kids + 4, size_t(r) * 4);
            Set(S.node.data, 4, r - 1);
            Dirty(ix, &C.node);
            Dirty(ix, &S.node);
            Dirty(ix, &nd);
            return SetParent(ix, moved, C.node.page);
        }
        S.release();
    }
    if (i > 0) {
        if (int32_t rc = S.pin(Child(ix, nd, i - 1)))
            return rc;
        const int32_t l = Count(S.node);
        if (l > m) {  // borrow from the left sibling
            const int32_t c = Count(C.node);
            if (c + 1 > ix->capacity || l < 1)
                return IX_DAMAGED;
            std::memmove(Entry(ix, C.node, 1), Entry(ix, C.node, 0), size_t(c) * size_t(E));
            uint8_t *kids = C.node.data + ix->childOffset;
            std::memmove(kids + 4, kids, size_t(c + 1) * 4);
            std::memcpy(Entry(ix, C.node, 0), Entry(ix, nd, i - 1), size_t(E));
            const int32_t moved = Child(ix, S.node, l);
            SetChild(ix, C.node, 0, moved);
            Set(C.node.data, 4, c + 1);
            std::memcpy(Entry(ix, nd, i - 1), Entry(ix, S.node, l - 1), size_t(E));
            Set(S.node.data, 4, l - 1);
            Dirty(ix, &C.node);
            Dirty(ix, &S.node);
            Dirty(ix, &nd);
            return SetParent(ix, moved, C.node.page);
        }
        S.release();
        C.release();
        if (i == n)
            return Merge(ix, nd, i - 1);
    }
    C.release();
    if (i >= n)
        return IX_DAMAGED;  // a node of no entries below a parent
    return Merge(ix, nd, i);
}

int32_t DeleteStep(IndexHandle *ix, int32_t page, const uint8_t *entry, int depth)
{
    if (depth >= kMaxDepth)
        return IX_DAMAGED;
    Pinned p(ix);
    if (int32_t rc = p.pin(page))
        return rc;
    Node &nd = p.node;
    int32_t n = Count(nd);
    const int32_t i = Search(ix, nd, entry, true, true);
    const int32_t E = ix->entryLength;
    if (Child(ix, nd, 0) == 0) {
        if (i >= n || Cmp(ix, Entry(ix, nd, i), entry) != 0)
            return IX_NOT_FOUND;
        std::memmove(Entry(ix, nd, i), Entry(ix, nd, i + 1), size_t(n - 1 - i) * size_t(E));
        Set(nd.data, 4, --n);
        Dirty(ix, &nd);
        if (n >= (depth == 0 ? 1 : ix->m))
            ix->deleteLeaf = page;
    } else {
        if (i < n && Cmp(ix, Entry(ix, nd, i), entry) == 0) {
            // Swap with the predecessor, which lies at the end of a leaf.
            Pinned leaf(ix);
            int32_t q = Child(ix, nd, i);
            for (int d = depth + 1;; ++d) {
                if (d >= kMaxDepth || q == 0)
                    return IX_DAMAGED;
                if (int32_t rc = leaf.pin(q))
                    return rc;
                const int32_t c = Child(ix, leaf.node, Count(leaf.node));
                if (c == 0)
                    break;
                q = c;
            }
            const int32_t ln = Count(leaf.node);
            if (ln < 1)
                return IX_DAMAGED;
            std::memcpy(Entry(ix, nd, i), Entry(ix, leaf.node, ln - 1), size_t(E));
            std::memcpy(Entry(ix, leaf.node, ln - 1), entry, size_t(E));
            Dirty(ix, &nd);
            Dirty(ix, &leaf.node);
        }
        int32_t rc = DeleteStep(ix, Child(ix, nd, i), entry, depth + 1);
        if (rc != IX_UNDERFLOW)
            return rc;
        if (int32_t rc2 = Rebalance(ix, nd, i))
            return rc2;
        n = Count(nd);
    }
    return n < (depth == 0 ? 1 : ix->m) ? IX_UNDERFLOW : 0;
}

int32_t CheckNode(IndexHandle *ix, int32_t page, int32_t parent, int depth, int *leafDepth,
                  int64_t *total, std::vector<uint8_t> &last, bool &haveLast)
{
    if (depth >= kMaxDepth)
        return IX_DAMAGED;
    Pinned p(ix);
    if (p.pin(page))
        return IX_DAMAGED;
    const int32_t n = Count(p.node);
    if (Parent(p.node) != parent || n < (depth == 0 ? 1 : ix->m))
        return IX_DAMAGED;
    const bool leaf = Child(ix, p.node, 0) == 0;
    *total += n;
    for (int32_t i = 0; i <= n; ++i) {
        const int32_t c = Child(ix, p.node, i);
        if ((c == 0) != leaf)
            return IX_DAMAGED;
        if (!leaf && CheckNode(ix, c, page, depth + 1, leafDepth, total, last, haveLast))
            return IX_DAMAGED;
        if (i < n) {
            const uint8_t *e = Entry(ix, p.node, i);
            if (haveLast && Cmp(ix, last.data(), e) >= 0)
                return IX_DAMAGED;
            std::memcpy(last.data(), e, size_t(ix->entryLength));
            haveLast = true;
        }
    }
    if (leaf) {
        if (*leafDepth < 0)
            *leafDepth = depth;
        else if (*leafDepth != depth)
            return IX_DAMAGED;
    }
    return 0;
}

} // namespace

namespace btree {

int32_t Pin(IndexHandle *ix, int32_t page, Node *node)
{
    if (!ValidNodePage(ix, page))
        return IX_DAMAGED;
    PageBuffer *b;
    if (int32_t rc = PagedGetPage(ix->file, page, &b))
        return rc;
    if (b->pins == 0) {
        // A page read from the file is checked before it is trusted.
        const int32_t n = int32_t(Get32(b->data, 4, ix->swapped));
        if (n < 0 || n > ix->capacity)
            return IX_DAMAGED;
        if (ix->swapped)
            SwapNode(ix, b->data, n);
        if (!(b->flags & PAGE_CHECKED)) {
            Node probe;
            probe.buffer = b;
            probe.data = b->data;
            probe.page = page;
            if (!SoundNode(ix, probe)) {
                if (ix->swapped)
                    SwapNode(ix, b->data, n);
                return IX_DAMAGED;
            }
            b->flags |= PAGE_CHECKED;
        }
        b->flags |= PAGE_PINNED;
    }
    b->pins++;
    node->buffer = b;
    node->data = b->data;
    node->page = page;
    return 0;
}

void Unpin(IndexHandle *ix, Node *node)
{
    PageBuffer *b = node->buffer;
    if (!b || b->pins <= 0)
        return;
    if (--b->pins == 0) {
        if (ix->swapped)
            SwapNode(ix, b->data, Get(b->data, 4));
        b->flags &= ~PAGE_PINNED;
    }
    node->buffer = nullptr;
    node->data = nullptr;
}

void Dirty(IndexHandle *, Node *node)
{
    if (node->buffer)
        MarkDirty(node->buffer);
}

namespace {

// Position of the first entry not below e under the comparison cmp.
template <class Compare>
int32_t SearchWith(const IndexHandle *ix, const Node &nd, const uint8_t *e, Compare cmp)
{
    const int32_t n = Count(nd);
    if (n == 0 || cmp(e, Entry(ix, nd, 0)) <= 0)
        return 0;
    if (cmp(e, Entry(ix, nd, n - 1)) > 0)
        return n;
    int32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int32_t mid = (lo + hi) / 2;
        if (cmp(e, Entry(ix, nd, mid)) > 0)
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

} // namespace

int32_t Search(IndexHandle *ix, const Node &nd, const uint8_t *e, bool tieBreak, bool caseFlag)
{
    return WithOrder(ix, tieBreak, caseFlag, [&](auto cmp) { return SearchWith(ix, nd, e, cmp); });
}

} // namespace btree

int32_t IndexHalfCapacity(int32_t pageSize, int32_t entryLength)
{
    if (pageSize < 12 || entryLength < 0)
        return 0;
    return ((pageSize - 12) / (entryLength + 4)) / 2;
}

int32_t IndexPageSize(int32_t keyLength, int32_t options)
{
    const int64_t K = keyLength;
    const int64_t Q = K <= 8 ? 4084 : (K <= 128 ? 8180 : 16372);
    const int64_t need = (K + 8) * (Q / (K + 8)) + 12;
    int64_t P = 1;
    while (P < need)
        P <<= 1;
    P = std::clamp<int64_t>(P, 4096, 131072);
    if ((options & 0x900) != 0x900) {
        int64_t least = 4096;
        switch ((options >> 8) & 0xF) {
        case 1: least = 1024; break;
        case 2: least = 2048; break;
        case 4: least = 8192; break;
        case 5: least = 16384; break;
        case 6: least = 32768; break;
        case 7: least = 64536; break;
        case 8: least = 131072; break;
        default: break;
        }
        P = std::max(P, least);
    }
    return int32_t(P);
}

void FillIndexInfo(const IndexHandle *ix, IndexInfo *info)
{
    info->headerPage = ix->headerPage;
    info->two = ix->two;
    info->zero = ix->zero;
    info->root = ix->root;
    info->cursorPage = 0;
    info->cursorPosition = -1;
    info->entries = ix->entries;
    info->m = ix->m;
    info->capacity = ix->capacity;
    info->options = ix->options;
    info->keyLength = ix->keyLength;
    info->recordDataLength = ix->recordDataLength;
    info->entryLength = ix->entryLength;
    info->itemCount = ix->itemCount;
    info->pageSize = ix->pageSize;
    info->flags = ix->flags;
    info->keyKind = ix->keyKind;
}

int32_t CreateIndexFile(QfsVolume *volume, const char16_t *path, const char16_t *keyDefinition,
                        int32_t recordDataLength, int32_t kind, int32_t indexFlags, int32_t options,
                        IndexInfo *info)
{
    if (!path || !keyDefinition)
        return IX_BAD_DEFINITION;
    const int32_t count = CountKeyItems(keyDefinition);
    std::vector<KeyItem> items;
    try {
        items.resize(size_t(count));
    } catch (const std::bad_alloc &) {
        return IX_NO_MEMORY;
    }
    if (ParseKeyDefinition(keyDefinition, items.data(), count) != 0)
        return IX_BAD_DEFINITION;
    int32_t K = 0;
    if (LayoutKey(items.data(), count, &K) != 0)
        return IX_BAD_DEFINITION;
    const int64_t H = INDEX_HEADER_FIXED + 80 * int64_t(count);
    const int32_t P = IndexPageSize(K, options);
    const int32_t E = K + recordDataLength;
    const int32_t m = IndexHalfCapacity(P, E);
    if (m < 1 || H > P || recordDataLength != 4)
        return IX_BAD_DEFINITION;  // no room for a node or the header

    // The header is the file's first user page, written with the file's own
    // two pages: nothing is read back or written twice.
    const int32_t page = 2;
    std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[size_t(P)]);
    if (!header)
        return IX_NO_MEMORY;
    uint8_t *h = header.get();
    std::memset(h, 0, size_t(P));
    const uint32_t words[] = {INDEX_MAGIC, uint32_t(page), uint32_t(H), 2, 0, 0, 0,
                              0xFFFFFFFFu, 0, 0,
                              uint32_t(count == 1 ? items[0].type : 0), 0, 0, uint32_t(m),
                              uint32_t(2 * m), 8, uint32_t(8 + 2 * m * E),
                              uint32_t((options | 3) & ~INDEX_OPT_SWAPPED), uint32_t(K),
                              uint32_t(recordDataLength), uint32_t(E), uint32_t(count),
                              uint32_t(P), uint32_t(indexFlags), uint32_t(kind)};
    static_assert(sizeof words == INDEX_HEADER_FIXED);
    std::memcpy(h, words, sizeof words);
    std::memcpy(h + INDEX_HEADER_FIXED, items.data(), size_t(count) * sizeof(KeyItem));
    if (int32_t rc = PagedCreateWith(volume, path, P, PAGED_TRUNCATE | PAGED_FREE_LIST, h))
        return MapPaged(rc);
    if (info) {
        IndexHandle tmp;
        tmp.headerPage = page;
        tmp.m = m;
        tmp.capacity = 2 * m;
        tmp.options = int32_t((options | 3) & ~INDEX_OPT_SWAPPED);
        tmp.keyLength = K;
        tmp.recordDataLength = recordDataLength;
        tmp.entryLength = E;
        tmp.itemCount = count;
        tmp.pageSize = P;
        tmp.flags = indexFlags;
        tmp.keyKind = kind;
        FillIndexInfo(&tmp, info);
    }
    return 0;
}

int32_t OpenIndexFile(QfsVolume *volume, const char16_t *path, int32_t mode, int32_t bufferCount,
                      IndexHandle **out)
{
    if (!out)
        return IX_BAD_DEFINITION;
    *out = nullptr;
    PagedFile *file = nullptr;
    if (int32_t rc = PagedOpen(volume, path, mode, std::max(bufferCount, 4), &file))
        return MapPaged(rc);
    // An index whose table is being written is built again from the rows
    // should a write of it be lost, so its pages need not keep their order
    // against the table's.
    if (file->file)
        qfs_unordered(file->file);
    std::unique_ptr<IndexHandle> ix(new (std::nothrow) IndexHandle);
    if (!ix) {
        PagedClose(file);
        return IX_NO_MEMORY;
    }
    ix->file = file;
    ix->volume = volume;
    ix->writable = (mode & PAGED_READ_WRITE) != 0;
    ix->pageLimit = PagedPageCount(file);
    PageBuffer *b = nullptr;
    // A page too small for the header words cannot be an index header.
    int32_t rc = file->firstUserPage < ix->pageLimit && file->pageSize >= int32_t(4 * 25)
                     ? PagedGetPage(file, file->firstUserPage, &b)
                     : IX_NOT_PAGED;
    if (rc == 0) {
        const uint8_t *h = b->data;
        const bool sw = Get32(h, 0, false) == INDEX_MAGIC_SWAPPED;
        ix->swapped = sw;
        uint32_t w[25];
        for (int k = 0; k < 25; ++k)
            w[k] = Get32(h, 4 * size_t(k), sw);
        ix->magic = w[0];
        ix->headerPage = int32_t(w[1]);
        ix->headerLength = int32_t(w[2]);
        ix->two = int32_t(w[3]);
        ix->zero = int32_t(w[4]);
        ix->root = int32_t(w[5]);
        ix->entries = int32_t(w[8]);
        ix->comparatorNumber = int32_t(w[10]);
        ix->m = int32_t(w[13]);
        ix->capacity = int32_t(w[14]);
        ix->slotOffset = int32_t(w[15]);
        ix->childOffset = int32_t(w[16]);
        ix->options = int32_t(w[17]);
        ix->keyLength = int32_t(w[18]);
        ix->recordDataLength = int32_t(w[19]);
        ix->entryLength = int32_t(w[20]);
        ix->itemCount = int32_t(w[21]);
        ix->pageSize = int32_t(w[22]);
        ix->flags = int32_t(w[23]);
        ix->keyKind = int32_t(w[24]);
        const int32_t P = file->pageSize;
        // Every word the tree relies on must agree with the others.
        bool ok = ix->magic == INDEX_MAGIC && ix->headerPage == file->firstUserPage &&
                  ix->pageSize == P && ix->itemCount >= 1 &&
                  int64_t(ix->itemCount) * 80 + INDEX_HEADER_FIXED <= P &&
                  ix->headerLength == INDEX_HEADER_FIXED + 80 * ix->itemCount &&
                  ix->recordDataLength == 4 && ix->keyLength >= 0 &&
                  ix->entryLength == ix->keyLength + 4 && ix->entries >= 0 &&
                  ix->m >= 1 && ix->m == IndexHalfCapacity(P, ix->entryLength) &&
                  ix->capacity == 2 * ix->m && ix->slotOffset == 8 &&
                  ix->childOffset == 8 + ix->capacity * ix->entryLength &&
                  (ix->root == 0 || ValidNodePage(ix.get(), ix->root));
        if (ok) {
            ix->items.resize(size_t(ix->itemCount));
            for (int32_t k = 0; k < ix->itemCount; ++k) {
                const uint8_t *src = h + INDEX_HEADER_FIXED + 80 * size_t(k);
                KeyItem &it = ix->items[size_t(k)];
                std::memcpy(&it, src, sizeof it);
                it.name[31] = 0;
                if (sw) {
                    for (int c = 0; c < 32 && it.name[c]; ++c)
                        it.name[c] = char16_t((it.name[c] >> 8) | (it.name[c] << 8));
                    it.type = int32_t(Swap32(uint32_t(it.type)));
                    it.length = int32_t(Swap32(uint32_t(it.length)));
                    it.decimals = int32_t(Swap32(uint32_t(it.decimals)));
                    it.offset = int32_t(Swap32(uint32_t(it.offset)));
                }
                ok = ok && it.type >= 1 && it.type <= 23 && it.length >= 0 && it.length <= 0x100000;
            }
            if (ok) {
                // Most keys have a few items: lay them out without the heap.
                KeyItem few[8];
                std::vector<KeyItem> many;
                KeyItem *laid = few;
                if (ix->itemCount > 8) {
                    many = ix->items;
                    laid = many.data();
                } else {
                    std::copy(ix->items.begin(), ix->items.end(), few);
                }
                int32_t K = 0;
                ok = LayoutKey(laid, ix->itemCount, &K) == 0 && K == ix->keyLength;
                for (int32_t k = 0; ok && k < ix->itemCount; ++k)
                    ok = laid[k].offset == ix->items[size_t(k)].offset;
                ok = ok && ix->comparatorNumber ==
                               (ix->itemCount == 1 ? ix->items[0].type : 0);
            }
        }
        if (!ok)
            rc = IX_NOT_PAGED;
    }
    if (rc == 0) {
        try {
            ix->scratch.resize(size_t(ix->entryLength) * (kMaxDepth + 3));
        } catch (const std::bad_alloc &) {
            rc = IX_NO_MEMORY;
        }
    }
    if (rc != 0) {
        PagedClose(file);
        return MapPaged(rc);
    }
    ix->cursorPage = 0;
    ix->cursorPosition = -1;
    ix->def.items = ix->items.data();
    ix->def.count = ix->itemCount;
    ix->def.keyLength = ix->keyLength;
    ix->def.comparator = ix->comparatorNumber;
    if (ix->swapped)
        ix->options |= int32_t(INDEX_OPT_SWAPPED);
    else
        ix->options &= ~int32_t(INDEX_OPT_SWAPPED);
    *out = ix.release();
    return 0;
}

int32_t CloseIndexFile(IndexHandle *ix)
{
    if (!ix)
        return 0;
    // An index opened for reading is never written; nor is an unchanged one.
    int32_t rc = ix->changed ? WriteHeaderRoot(ix) : 0;
    int32_t rc2 = PagedClose(ix->file);
    delete ix;
    return MapPaged(rc ? rc : rc2);
}

int32_t FlushIndexFile(IndexHandle *ix)
{
    if (!ix)
        return 0;
    int32_t rc = ix->changed ? WriteHeaderRoot(ix) : 0;
    if (rc == 0)
        rc = PagedFlush(ix->file);
    return MapPaged(rc);
}

namespace {

// Checks that the index may change (given: what to change was given) and
// drops the cursor and the delete hint.
int32_t OpenChange(IndexHandle *ix, bool given)
{
    if (!ix || !given)
        return IX_BAD_DEFINITION;
    if (!ix->writable)
        return QFS_EBADF;
    ix->cursorPage = 0;
    ix->cursorPosition = -1;
    ix->deleteLeaf = 0;
    return 0;
}

// Checks a change, drops the cursor and builds the full entry (key, then
// record number) the tree is searched with.
int32_t StartChange(IndexHandle *ix, const uint8_t *key, int32_t recordNumber, uint8_t **entry)
{
    if (int32_t rc = OpenChange(ix, key != nullptr))
        return rc;
    uint8_t *e = ix->scratch.data();
    std::memcpy(e, key, size_t(ix->keyLength));
    std::memcpy(e + ix->keyLength, &recordNumber, 4);
    *entry = e;
    return 0;
}

// Counts a change that went through; a new root goes to the header at once.
int32_t FinishChange(IndexHandle *ix, int32_t rc, int32_t added, bool rootChanged)
{
    if (rc == 0) {
        ix->entries += added;
        ix->changed = true;
        if (rootChanged)
            rc = WriteHeaderRoot(ix);
    }
    return MapPaged(rc);
}

} // namespace

namespace {

int32_t InsertWatched(IndexHandle *ix, const uint8_t *key, int32_t recordNumber, UniqueWatch *watch)
{
    uint8_t *e;
    if (int32_t rc = StartChange(ix, key, recordNumber, &e))
        return rc;
    uint8_t *up = Level(ix, 0);
    int32_t right = 0;
    int32_t rc = InsertStep(ix, ix->root, e, 0, up, &right, watch);
    if (watch && !watch->reachedLeaf && ix->root != 0)
        return rc;  // stopped on the way down, nothing changed
    bool rootChanged = false;
    if (rc == IX_SPLIT) {
        Node top;
        rc = NewNode(ix, &top);
        if (rc == 0) {
            Set(top.data, 0, 0);
            Set(top.data, 4, 1);
            std::memcpy(Entry(ix, top, 0), up, size_t(ix->entryLength));
            SetChild(ix, top, 0, ix->root);
            SetChild(ix, top, 1, right);
            const int32_t old = ix->root;
            Unpin(ix, &top);
            rc = SetParent(ix, old, top.page);
            if (rc == 0)
                rc = SetParent(ix, right, top.page);
            ix->root = top.page;
            rootChanged = true;
        }
    }
    return FinishChange(ix, rc, 1, rootChanged);
}

} // namespace

int32_t InsertEntry(IndexHandle *ix, const uint8_t *key, int32_t recordNumber)
{
    return InsertWatched(ix, key, recordNumber, nullptr);
}

int32_t InsertUniqueEntry(IndexHandle *ix, const uint8_t *key, int32_t recordNumber, bool *undecided)
{
    *undecided = false;
    if (!ix || !key || !ix->writable) {
        *undecided = true;
        return 0;
    }
    const int32_t cursorPage = ix->cursorPage, cursorPosition = ix->cursorPosition;
    const bool empty = ix->root == 0;  // an empty tree has no way down
    UniqueWatch watch;
    const int32_t rc = InsertWatched(ix, key, recordNumber, &watch);
    if (watch.equalKey || (rc != 0 && !watch.reachedLeaf && !empty)) {
        // Nothing changed; the cursor is given back as it was.
        ix->cursorPage = cursorPage;
        ix->cursorPosition = cursorPosition;
        *undecided = true;
        return 0;
    }
    return rc;
}

namespace {

// Removes the entry from the given leaf when it lies there and the leaf
// keeps enough entries: what DeleteStep does to the tree then, as no
// other node changes, without the way down from the root.
bool DeleteInLeaf(IndexHandle *ix, int32_t page, const uint8_t *entry)
{
    Pinned p(ix);
    if (p.pin(page) != 0)
        return false;
    Node &nd = p.node;
    const int32_t n = Count(nd);
    if (Child(ix, nd, 0) != 0 || n - 1 < (page == ix->root ? 1 : ix->m))
        return false;
    const int32_t i = Search(ix, nd, entry, true, true);
    if (i >= n || Cmp(ix, Entry(ix, nd, i), entry) != 0)
        return false;
    std::memmove(Entry(ix, nd, i), Entry(ix, nd, i + 1), size_t(n - 1 - i) * size_t(ix->entryLength));
    Set(nd.data, 4, n - 1);
    Dirty(ix, &nd);
    return true;
}

} // namespace

int32_t DeleteEntry(IndexHandle *ix, const uint8_t *key, int32_t recordNumber)
{
    const int32_t lastLeaf = ix ? ix->deleteLeaf : 0;
    uint8_t *e;
    if (int32_t rc = StartChange(ix, key, recordNumber, &e))
        return rc;
    if (ix->root == 0)
        return IX_NOT_FOUND;
    if (lastLeaf != 0 && DeleteInLeaf(ix, lastLeaf, e)) {
        ix->deleteLeaf = lastLeaf;
        return FinishChange(ix, 0, -1, false);
    }
    int32_t rc = DeleteStep(ix, ix->root, e, 0);
    if (rc != 0)
        ix->deleteLeaf = 0;
    bool rootChanged = false;
    if (rc == IX_UNDERFLOW) {
        Pinned r(ix);
        rc = r.pin(ix->root);
        if (rc == 0) {
            const int32_t newRoot = Count(r.node) == 0 ? Child(ix, r.node, 0) : ix->root;
            const int32_t old = ix->root;
            r.release();
            if (newRoot != old) {
                rc = PagedFreePage(ix->file, old);
                if (rc == 0)
                    rc = SetParent(ix, newRoot, 0);
                ix->root = newRoot;
                rootChanged = true;
            }
        }
    }
    return FinishChange(ix, rc, -1, rootChanged);
}

namespace {

// Moves k entries between children s and s + 1 of the parent, through
// separator s: leftward from the front of s + 1 to the end of s, else from
// the end of s to the front of s + 1 (a borrow from a sibling, k at a time).
int32_t Shift(IndexHandle *ix, Node &par, int32_t s, int32_t k, bool leftward)
{
    Pinned A(ix), B(ix);
    if (int32_t rc = PinSiblings(ix, par, s, A, B))
        return rc;
    const int32_t a = Count(A.node), b = Count(B.node), E = ix->entryLength;
    if (k < 1 || k > (leftward ? b : a) || (leftward ? a : b) + k > ix->capacity)
        return IX_DAMAGED;
    uint8_t *akids = A.node.data + ix->childOffset, *bkids = B.node.data + ix->childOffset;
    if (leftward) {
        std::memcpy(Entry(ix, A.node, a), Entry(ix, par, s), size_t(E));
        std::memcpy(Entry(ix, A.node, a + 1), Entry(ix, B.node, 0), size_t(k - 1) * size_t(E));
        std::memcpy(Entry(ix, par, s), Entry(ix, B.node, k - 1), size_t(E));
        std::memcpy(akids + 4 * (a + 1), bkids, size_t(k) * 4);
        std::memmove(Entry(ix, B.node, 0), Entry(ix, B.node, k), size_t(b - k) * size_t(E));
        std::memmove(bkids, bkids + 4 * k, size_t(b - k + 1) * 4);
    } else {
        std::memmove(Entry(ix, B.node, k), Entry(ix, B.node, 0), size_t(b) * size_t(E));
        std::memmove(bkids + 4 * k, bkids, size_t(b + 1) * 4);
        std::memcpy(Entry(ix, B.node, k - 1), Entry(ix, par, s), size_t(E));
        std::memcpy(Entry(ix, B.node, 0), Entry(ix, A.node, a - k + 1), size_t(k - 1) * size_t(E));
        std::memcpy(bkids, akids + 4 * (a - k + 1), size_t(k) * 4);
        std::memcpy(Entry(ix, par, s), Entry(ix, A.node, a - k), size_t(E));
    }
    Set(A.node.data, 4, leftward ? a + k : a - k);
    Set(B.node.data, 4, leftward ? b - k : b + k);
    Dirty(ix, &A.node);
    Dirty(ix, &B.node);
    Dirty(ix, &par);
    // The children that moved name their new parent.
    Node &to = leftward ? A.node : B.node;
    for (int32_t j = leftward ? a + 1 : 0; j < (leftward ? a + k + 1 : k); ++j)
        if (int32_t rc = SetParent(ix, Child(ix, to, j), to.page))
            return rc;
    return 0;
}

int32_t ChildCount(IndexHandle *ix, const Node &par, int32_t i, int32_t *count)
{
    Pinned c(ix);
    if (int32_t rc = c.pin(Child(ix, par, i)))
        return rc;
    *count = Count(c.node);
    return 0;
}

// Brings children first to last of the parent (those a run took entries
// from) back to at least m entries each: a child short of entries is merged
// with its right sibling when both fit one node, else the two share their
// entries evenly; the last child works with its left sibling instead.
int32_t RefillChildren(IndexHandle *ix, Node &par, int32_t first, int32_t last)
{
    const int32_t m = ix->m, cap = ix->capacity;
    for (int32_t i = first; i <= last;) {
        const int32_t n = Count(par);
        if (n == 0 || i > n)
            break;  // a lone child holds what its parent held: enough
        int32_t a = 0;
        if (int32_t rc = ChildCount(ix, par, i, &a))
            return rc;
        if (a >= m) {
            ++i;
            continue;
        }
        const int32_t s = i < n ? i : i - 1;  // the pair is children s, s + 1
        int32_t b = 0;
        if (int32_t rc = ChildCount(ix, par, i < n ? i + 1 : i - 1, &b))
            return rc;
        if (a + 1 + b <= cap) {
            if (int32_t rc = Merge(ix, par, s))
                return rc;
            last = std::max(s, last - 1);
            i = s;  // the merged child is looked at again
            continue;
        }
        // a + b >= cap >= 2m: both halves hold m or more
        const int32_t total = a + b;
        if (int32_t rc = Shift(ix, par, s, total / 2 - a, i < n))
            return rc;
        ++i;
    }
    return 0;
}

// Removes the entries e[lo, hi) (in tree order) from the subtree at page;
// ones equal to a separator on the way go to separators, for DeleteEntry.
// Every node below page is left with at least m entries; page itself may
// be left with fewer, for its parent to refill.
template <class Compare>
int32_t DeleteRun(IndexHandle *ix, int32_t page, const uint8_t *const *e, size_t lo, size_t hi, int depth,
                  Compare cmp, std::vector<const uint8_t *> &separators, int32_t *removed)
{
    Pinned p(ix);
    if (int32_t rc = depth >= kMaxDepth ? int32_t(IX_DAMAGED) : p.pin(page))
        return rc;
    Node &nd = p.node;
    const int32_t n = Count(nd);
    const size_t E = size_t(ix->entryLength);
    if (Child(ix, nd, 0) == 0) {
        // One pass over the leaf, the kept runs moved down over the gaps.
        int32_t r = SearchWith(ix, nd, e[lo], cmp), w = r, run = r;
        for (size_t k = lo; r < n && k < hi;) {
            const int32_t c = cmp(Entry(ix, nd, r), e[k]);
            if (c < 0) {
                ++r;
            } else if (c > 0) {
                ++k;  // not in the tree
            } else {
                if (w != run)
                    std::memmove(Entry(ix, nd, w), Entry(ix, nd, run), size_t(r - run) * E);
                w += r - run;
                run = ++r;
                ++k;
            }
        }
        if (run == w)
            return 0;
        std::memmove(Entry(ix, nd, w), Entry(ix, nd, run), size_t(n - run) * E);
        w += n - run;
        *removed += n - w;
        Set(nd.data, 4, w);
        Dirty(ix, &nd);
        return 0;
    }
    int32_t first = -1, last = -1;
    for (size_t k = lo; k < hi;) {
        const int32_t i = SearchWith(ix, nd, e[k], cmp);
        if (i < n && cmp(Entry(ix, nd, i), e[k]) == 0) {
            separators.push_back(e[k++]);
            continue;
        }
        size_t end = hi;
        if (i < n) {
            const uint8_t *sep = Entry(ix, nd, i);
            end = size_t(std::partition_point(e + k, e + hi, [&](const uint8_t *x) { return cmp(x, sep) < 0; }) - e);
        }
        if (int32_t rc = DeleteRun(ix, Child(ix, nd, i), e, k, end, depth + 1, cmp, separators, removed))
            return rc;
        if (first < 0)
            first = i;
        last = i;
        k = end;
    }
    return first < 0 ? 0 : RefillChildren(ix, nd, first, last);
}

} // namespace

int32_t DeleteEntries(IndexHandle *ix, const uint8_t *entries, int32_t count, int32_t *removed)
{
    *removed = 0;
    if (int32_t rc = OpenChange(ix, count >= 0 && (entries || count == 0)))
        return rc;
    if (count == 0 || ix->root == 0)
        return 0;
    const size_t E = size_t(ix->entryLength);
    std::vector<const uint8_t *> order, separators;
    int32_t gone = 0;
    int32_t rc = 0;
    try {
        order.resize(size_t(count));
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = entries + k * E;
        rc = WithOrder(ix, true, true, [&](auto cmp) {
            auto before = [&](const uint8_t *a, const uint8_t *b) { return cmp(a, b) < 0; };
            if (!std::is_sorted(order.begin(), order.end(), before))
                std::sort(order.begin(), order.end(), before);
            return DeleteRun(ix, ix->root, order.data(), 0, order.size(), 0, cmp, separators, &gone);
        });
    } catch (const std::bad_alloc &) {
        rc = IX_NO_MEMORY;  // what went before stays gone, and is counted
    }
    // A root left without entries gives way to its only child (none: empty).
    bool rootChanged = false;
    while (rc == 0 && ix->root != 0) {
        Pinned r(ix);
        if ((rc = r.pin(ix->root)))
            break;
        if (Count(r.node) > 0)
            break;
        const int32_t old = ix->root, next = Child(ix, r.node, 0);
        r.release();
        if ((rc = PagedFreePage(ix->file, old)))
            break;
        if ((rc = SetParent(ix, next, 0)))
            break;
        ix->root = next;
        rootChanged = true;
    }
    if (gone || rootChanged) {
        ix->entries -= gone;
        ix->changed = true;
    }
    if (rootChanged) {
        if (int32_t w = WriteHeaderRoot(ix); w && rc == 0)
            rc = w;
    }
    *removed = gone;
    if (rc)
        return MapPaged(rc);
    // Entries met as separators on the way down go one by one.
    for (const uint8_t *s : separators) {
        int32_t record = 0;
        std::memcpy(&record, s + ix->keyLength, 4);
        rc = DeleteEntry(ix, s, record);
        if (rc == IX_NOT_FOUND)
            rc = 0;
        if (rc)
            return rc;
        ++*removed;
    }
    return 0;
}

void ReleaseAppendPath(IndexHandle *ix, AppendPath &path)
{
    for (Node &n : path.nodes)
        Unpin(ix, &n);
    path.nodes.clear();
}

namespace {

// Pins the nodes from the root down the last children to the last leaf.
int32_t PinRightEdge(IndexHandle *ix, AppendPath &path)
{
    int32_t page = ix->root;
    while (page != 0) {
        if (path.nodes.size() >= size_t(kMaxDepth))
            return IX_DAMAGED;
        Node n;
        if (int32_t rc = Pin(ix, page, &n))
            return rc;
        path.nodes.push_back(n);
        page = Child(ix, n, Count(n));
    }
    return 0;
}

} // namespace

int32_t AppendEntry(IndexHandle *ix, AppendPath &path, const uint8_t *key, int32_t recordNumber, bool unique,
                    bool *appended)
{
    *appended = false;
    if (!ix || !key)
        return IX_BAD_DEFINITION;
    if (!ix->writable)
        return QFS_EBADF;
    ix->deleteLeaf = 0;
    if (path.nodes.empty() && ix->root != 0)
        if (int32_t rc = PinRightEdge(ix, path)) {
            ReleaseAppendPath(ix, path);
            return MapPaged(rc);
        }
    if (path.nodes.empty() || Count(path.nodes.back()) == 0)
        return 0;
    const int32_t E = ix->entryLength;
    // The entry is built where InsertEntry builds it.
    uint8_t *e = ix->scratch.data();
    std::memcpy(e, key, size_t(ix->keyLength));
    std::memcpy(e + ix->keyLength, &recordNumber, 4);
    // The last leaf's last entry is the tree's greatest.
    Node &leaf = path.nodes.back();
    const uint8_t *last = Entry(ix, leaf, Count(leaf) - 1);
    // The keys alone decide unless they are equal; then the record numbers.
    const int32_t byKey = CompareEntries(ix->def, last, e, false, true);
    if (byKey > 0 || (byKey == 0 && Cmp(ix, last, e) >= 0))
        return 0;
    if (unique && byKey == 0)
        return IX_DUPLICATE;
    *appended = true;
    ix->cursorPage = 0;
    ix->cursorPosition = -1;
    // From the leaf up: an entry goes at the end of a node with room; a full
    // node splits as InsertStep splits it around entry m, the new entry last,
    // and its new right sibling takes its place on the path.
    const int32_t m = ix->m, cap = ix->capacity;
    // Two of the scratch entries carry what goes up a level.
    uint8_t *carried = Level(ix, 0), *promoted = Level(ix, 1);
    std::memcpy(carried, e, size_t(E));
    int32_t right = 0;
    int32_t rc = 0;
    bool rootChanged = false;
    size_t level = path.nodes.size();
    while (level-- > 0) {
        Node &nd = path.nodes[level];
        const int32_t n = Count(nd);
        if (n < cap) {
            std::memcpy(Entry(ix, nd, n), carried, size_t(E));
            SetChild(ix, nd, n + 1, right);
            Set(nd.data, 4, n + 1);
            Dirty(ix, &nd);
            right = -1;
            break;
        }
        Node sib;
        if ((rc = NewNode(ix, &sib)))
            break;
        Set(sib.data, 0, Parent(nd));
        Set(sib.data, 4, m);
        // The right half: entries m + 1 to cap - 1, then the new one.
        std::memcpy(Entry(ix, sib, 0), Entry(ix, nd, m + 1), size_t(m - 1) * size_t(E));
        std::memcpy(Entry(ix, sib, m - 1), carried, size_t(E));
        for (int32_t k = 0; k < m; ++k)
            SetChild(ix, sib, k, Child(ix, nd, m + 1 + k));
        SetChild(ix, sib, m, right);
        Set(nd.data, 4, m);
        Dirty(ix, &nd);
        std::memcpy(promoted, Entry(ix, nd, m), size_t(E));
        for (int32_t k = 0; k <= m && rc == 0; ++k)
            rc = SetParent(ix, Child(ix, sib, k), sib.page);
        Unpin(ix, &nd);
        nd = sib;
        if (rc)
            break;
        std::swap(carried, promoted);
        right = sib.page;
    }
    if (rc == 0 && right >= 0) {
        // The root split: a new root over the old one and its sibling.
        Node top;
        rc = NewNode(ix, &top);
        if (rc == 0) {
            Set(top.data, 0, 0);
            Set(top.data, 4, 1);
            std::memcpy(Entry(ix, top, 0), carried, size_t(E));
            SetChild(ix, top, 0, ix->root);
            SetChild(ix, top, 1, right);
            const int32_t old = ix->root;
            rc = SetParent(ix, old, top.page);
            if (rc == 0)
                rc = SetParent(ix, right, top.page);
            ix->root = top.page;
            rootChanged = true;
            path.nodes.insert(path.nodes.begin(), top);
        }
    }
    if (rc)
        ReleaseAppendPath(ix, path);
    return FinishChange(ix, rc, 1, rootChanged);
}

namespace {

template <typename T> int32_t WholeOrder(const uint8_t *a, const uint8_t *b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// How many of the entries (at most room) go after last in turn, each after
// the one before: the keys compared as CompareEntries compares them without
// the record numbers (key), then, when equal, with them. duplicate is set
// when a unique index meets an equal key.
template <class KeyCompare>
int32_t RisingRun(IndexHandle *ix, const uint8_t *last, const uint8_t *e, int32_t room, bool unique, bool *duplicate,
                  KeyCompare key)
{
    const size_t E = size_t(ix->entryLength);
    int32_t run = 0;
    for (; run < room; ++run, last = e, e += E) {
        const int32_t byKey = key(last, e);
        if (byKey > 0 || (byKey == 0 && Cmp(ix, last, e) >= 0))
            break;
        if (unique && byKey == 0) {
            *duplicate = true;
            break;
        }
    }
    return run;
}

int32_t RisingRunOf(IndexHandle *ix, const uint8_t *last, const uint8_t *e, int32_t room, bool unique,
                    bool *duplicate)
{
    // A key of one whole number is compared as a number, as CompareValue does.
    switch (ix->def.count >= 1 ? ix->def.comparator : 0) {
    case KT_TINYINT: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<int8_t>);
    case KT_SMALLINT: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<int16_t>);
    case KT_INTEGER: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<int32_t>);
    case KT_LONGINT: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<int64_t>);
    case KT_BYTE: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<uint8_t>);
    case KT_WORD: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<uint16_t>);
    case KT_COUNTER: case KT_DWORD: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<uint32_t>);
    case KT_QWORD: return RisingRun(ix, last, e, room, unique, duplicate, WholeOrder<uint64_t>);
    default:
        return RisingRun(ix, last, e, room, unique, duplicate, [ix](const uint8_t *a, const uint8_t *b) {
            return CompareEntries(ix->def, a, b, false, true);
        });
    }
}

} // namespace

int32_t AppendEntries(IndexHandle *ix, AppendPath &path, const uint8_t *entries, int32_t count, bool unique,
                      int32_t *appended)
{
    *appended = 0;
    if (!ix || (!entries && count > 0))
        return IX_BAD_DEFINITION;
    if (!ix->writable)
        return QFS_EBADF;
    // appended entries move the last leaf's contents: no delete may start there
    ix->deleteLeaf = 0;
    const int32_t E = ix->entryLength, K = ix->keyLength, cap = ix->capacity;
    int32_t at = 0, rc = 0;
    while (at < count) {
        const uint8_t *e = entries + size_t(at) * size_t(E);
        if (path.nodes.empty() && ix->root != 0)
            if ((rc = PinRightEdge(ix, path))) {
                ReleaseAppendPath(ix, path);
                break;
            }
        if (path.nodes.empty() || Count(path.nodes.back()) == 0)
            break;
        Node &leaf = path.nodes.back();
        const int32_t n = Count(leaf);
        if (n >= cap) {
            // A full leaf splits as the single append splits it.
            int32_t record;
            std::memcpy(&record, e + K, 4);
            bool done = false;
            if ((rc = AppendEntry(ix, path, e, record, unique, &done)) != 0 || !done)
                break;
            ++at;
            continue;
        }
        // The entries that fit the leaf, as many appends would leave them.
        bool duplicate = false;
        const int32_t room = std::min(cap - n, count - at);
        const int32_t run = RisingRunOf(ix, Entry(ix, leaf, n - 1), e, room, unique, &duplicate);
        if (run > 0) {
            std::memcpy(Entry(ix, leaf, n), e, size_t(run) * size_t(E));
            for (int32_t k = 1; k <= run; ++k)
                SetChild(ix, leaf, n + k, 0);
            Set(leaf.data, 4, n + run);
            Dirty(ix, &leaf);
            ix->cursorPage = 0;
            ix->cursorPosition = -1;
            ix->entries += run;
            ix->changed = true;
            at += run;
        }
        if (duplicate) {
            rc = IX_DUPLICATE;
            break;
        }
        if (run < room)
            break;
    }
    *appended = at;
    return MapPaged(rc);
}

int32_t IndexItems(IndexHandle *ix, KeyItem *items, int32_t *count, int32_t *keyLength)
{
    if (!ix || !count)
        return IX_BAD_DEFINITION;
    const int32_t n = std::min(*count, ix->itemCount);
    for (int32_t k = 0; k < n && items; ++k)
        items[k] = ix->items[size_t(k)];
    *count = n;
    if (keyLength)
        *keyLength = ix->keyLength;
    return 0;
}

int32_t CheckIndexTree(IndexHandle *ix, int32_t *depth)
{
    int leafDepth = -1;
    int64_t total = 0;
    if (ix->root != 0) {
        std::vector<uint8_t> last(size_t(ix->entryLength));
        bool have = false;
        if (CheckNode(ix, ix->root, 0, 0, &leafDepth, &total, last, have))
            return IX_DAMAGED;
    }
    if (total != ix->entries)
        return IX_DAMAGED;
    if (depth)
        *depth = leafDepth + 1;
    return 0;
}

} // namespace karst2nt
