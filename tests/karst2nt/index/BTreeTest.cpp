/*
 * Drives the B-tree index through its calls and its page bytes: splits, borrowing, merging, cursor
 * moves, lookups, refusal of damaged files, files of the other byte order, and batched appends and
 * deletes. Many tests use the Index helper, which turns integers into key buffers; the handle
 * carries the cursor that a lookup sets and later moves start from. Tests of the stored form close
 * the index, then read, alter or compare its bytes in a Container volume and open it again. The
 * faster append and delete paths must leave the same bytes as plain single operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <set>

#include "IndexTestSupport.h"
#include "karst2nt/index/BTree.h"

namespace karst2nt {
namespace {

using test::Container;
using test::PutText;
using test::PutValue;
using test::PutWord;
using test::Word;

// One open index with integer-keyed helpers, over a memory paged file
// unless a container volume is given.
class Index {
public:
    // With no volume the path names a file in memory, which outlives a closed handle; reopen
    // depends on that.
    explicit Index(const char16_t *definition, QfsVolume *volume = nullptr,
                   const char16_t *path = u"//memory/tree.qdx")
        : volume_(volume), path_(path)
    {
        EXPECT_EQ(CreateIndexFile(volume, path, definition, 4, 1, 0, 3, nullptr), 0);
        EXPECT_EQ(reopen(PAGED_READ_WRITE), 0);
    }
    ~Index()
    {
        // The handle goes first, then the memory file under it. Without the discard, a later Index
        // on the same default path could meet the old file.
        close();
        if (PagedIsMemoryPath(path_.c_str()))
            PagedDiscardMemory(path_.c_str());
    }
    // Gives 0 when nothing is open. Clearing ix makes a second call harmless, so a test may close
    // early and still leave the rest to the destructor.
    int32_t close()
    {
        int32_t rc = ix ? CloseIndexFile(ix) : 0;
        ix = nullptr;
        return rc;
    }
    // The result of the close is dropped here. A test that cares about it calls close() itself
    // before reopening.
    int32_t reopen(int32_t mode)
    {
        close();
        return OpenIndexFile(volume_, path_.c_str(), mode, 8, &ix);
    }
    // Puts v at offset 0 and leaves the other bytes zero. The index must be open, since the key
    // length comes from its handle.
    std::vector<uint8_t> key(int32_t v) const
    {
        std::vector<uint8_t> k(size_t(ix->keyLength), 0);
        PutValue(k.data(), 0, v);
        return k;
    }
    int32_t insert(int32_t v, int32_t record) { return InsertEntry(ix, key(v).data(), record); }
    int32_t remove(int32_t v, int32_t record) { return DeleteEntry(ix, key(v).data(), record); }
    int32_t find(int32_t v, int32_t *record) { return FindEntry(ix, key(v).data(), record, false, false); }
    int32_t next(int32_t *v, int32_t *record) { return step(NextEntry, v, record); }
    int32_t previous(int32_t *v, int32_t *record) { return step(PreviousEntry, v, record); }
    int32_t current(int32_t *v, int32_t *record) { return step(CurrentEntry, v, record); }
    // Checks the whole tree on the way to its depth, so tests also call it just for the check and
    // ignore the number. The result stays -1 if the check sets nothing.
    int32_t depth()
    {
        int32_t d = -1;
        EXPECT_EQ(CheckIndexTree(ix, &d), 0);
        return d;
    }

    IndexHandle *ix = nullptr;

private:
    // v is overwritten on each call, also when the move gives no entry; it is then 0 unless the
    // move wrote to the zeroed buffer. Look at the code before the value.
    int32_t step(int32_t (*move)(IndexHandle *, uint8_t *, int32_t *), int32_t *v, int32_t *record)
    {
        std::vector<uint8_t> k(size_t(ix->keyLength), 0);
        int32_t rc = move(ix, k.data(), record);
        std::memcpy(v, k.data(), 4);
        return rc;
    }
    QfsVolume *volume_;
    std::u16string path_;
};

TEST(IndexFiles, PageSizeRule)
{
    // A node is 8 bytes, then up to 2m entries, then 2m + 1 child numbers of 4 bytes. For a 4-byte
    // key an entry is 8 bytes, and m = 170 takes 8 + 2720 + 1364 = 4092 of 4096 bytes; m = 171
    // would need 4116.
    struct Case {
        int32_t keyLength, options, pageSize, m;
    } cases[] = {
        {4, 3, 4096, 170},        {20, 3, 8192, 146},       {200, 3, 16384, 39},
        {4, 0x403, 8192, 340},    {4, 0x703, 64536, 2688},  {4, 0x803, 131072, 5460},
        {4, 0x903, 4096, 170},    {4, 0x103, 4096, 170},    {200, 0x203, 16384, 39},
        {2000, 3, 16384, 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(IndexPageSize(c.keyLength, c.options), c.pageSize) << c.keyLength << " " << c.options;
        // An entry is the key followed by a 4-byte record number, hence the 4 added to the key
        // length.
        EXPECT_EQ(IndexHalfCapacity(c.pageSize, c.keyLength + 4), c.m);
    }
}

TEST(IndexFiles, HeaderOfACounterIndexAndItsFirstEntry)
{
    Container c;
    IndexInfo info{};
    ASSERT_EQ(CreateIndexFile(c.volume(), u"/F89.qdx", u"[F89] counter", 4, 1, 2, 3, &info), 0);
    auto b = c.read(u"/F89.qdx");
    // Three pages make a new index: the header is page 2, the last of them, and no node exists
    // yet.
    ASSERT_EQ(b.size(), size_t(3) * 4096);
    const size_t h = 2 * 4096;
    // The header's 25 words. Among them are the root (word 5, still 0), m and 2m (170, 340), the
    // key length (word 18), the entry length (word 20) and the number of key items (word 21). Word
    // 16 is where the child numbers start in a node: 8 + 340 * 8 = 2728.
    const uint32_t expected[] = {0x23091256, 2, 180, 2, 0, 0, 0, 0xFFFFFFFF, 0, 0, 14, 0, 0,
                                 170, 340, 8, 2728, 3, 4, 4, 8, 1, 4096, 2, 1};
    for (size_t k = 0; k < 25; ++k)
        EXPECT_EQ(Word(b, h + 4 * k), expected[k]) << "word " << k;
    // The key items follow the 100 bytes of words. An item starts with its name in two-byte
    // characters and has its type at 64, its length at 68 and its offset in the key at 76.
    EXPECT_EQ(b[h + 100], 'F');
    EXPECT_EQ(Word(b, h + 100 + 64), 14u);
    EXPECT_EQ(Word(b, h + 100 + 68), 4u);
    EXPECT_EQ(Word(b, h + 100 + 76), 0u);
    EXPECT_EQ(info.headerPage, 2);
    EXPECT_EQ(info.m, 170);
    EXPECT_EQ(info.entryLength, 8);

    IndexHandle *ix = nullptr;
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/F89.qdx", PAGED_READ_WRITE, 8, &ix), 0);
    uint8_t key[4];
    PutValue(key, 0, uint32_t(77));
    ASSERT_EQ(InsertEntry(ix, key, 5), 0);
    // The first insert makes the root in page 3, directly after the header page.
    EXPECT_EQ(ix->root, 3);
    ASSERT_EQ(FlushIndexFile(ix), 0);
    b = c.read(u"/F89.qdx");
    EXPECT_EQ(Word(b, h + 20), 3u);  // root and count rewritten with the new root
    EXPECT_EQ(Word(b, h + 32), 1u);
    // In the node, the count stands at byte 4 and the first entry at byte 8: the key 77, then the
    // record number 5.
    EXPECT_EQ(Word(b, 3 * 4096 + 4), 1u);
    EXPECT_EQ(Word(b, 3 * 4096 + 8), 77u);
    EXPECT_EQ(Word(b, 3 * 4096 + 12), 5u);
    // The same key under another record number is accepted. The root stays where it is, so this
    // insert changes the count but not the root word.
    ASSERT_EQ(InsertEntry(ix, key, 6), 0);
    ASSERT_EQ(CloseIndexFile(ix), 0);
    b = c.read(u"/F89.qdx");
    EXPECT_EQ(Word(b, h + 32), 2u);  // the count reaches the file at close
}

TEST(IndexFiles, BadDefinitionsMakeNoFile)
{
    Container c;
    // A definition that is turned down must leave nothing at the path, which is why the bytes read
    // back are empty.
    EXPECT_EQ(CreateIndexFile(c.volume(), u"/x.qdx", u"x money(4)", 4, 1, 0, 3, nullptr), IX_BAD_DEFINITION);
    EXPECT_EQ(CreateIndexFile(c.volume(), u"/x.qdx", u"[a] char(9000)", 4, 1, 0, 3, nullptr), IX_BAD_DEFINITION);
    EXPECT_TRUE(c.read(u"/x.qdx").empty());
}

TEST(IndexTree, SplitAtTwoMPlusOne)
{
    Index t(u"[k] integer");
    const int32_t m = t.ix->m;
    // With m = 170 these are 341 keys, 0 to 3400. A node holds 340, so whatever the random order,
    // only the last insert splits it. The middle key, 1700, moves up and leaves 170 keys on each
    // side.
    std::vector<int32_t> keys(size_t(2 * m + 1));
    for (int32_t k = 0; k <= 2 * m; ++k)
        keys[size_t(k)] = k * 10;
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
    for (int32_t k : keys)
        ASSERT_EQ(t.insert(k, k), 0);
    btree::Pinned root(t.ix);
    ASSERT_EQ(root.pin(t.ix->root), 0);
    ASSERT_EQ(btree::Count(root.node), 1);
    int32_t middle;
    std::memcpy(&middle, btree::Entry(t.ix, root.node, 0), 4);
    EXPECT_EQ(middle, m * 10);
    for (int32_t side = 0; side < 2; ++side) {
        btree::Pinned leaf(t.ix);
        ASSERT_EQ(leaf.pin(btree::Child(t.ix, root.node, side)), 0);
        EXPECT_EQ(btree::Count(leaf.node), m);
        // Children carry the page of their parent, so a split must set it in both halves to the
        // new root.
        EXPECT_EQ(btree::Parent(leaf.node), t.ix->root);
    }
    // The root page is given back before depth() walks the tree.
    root.release();
    EXPECT_EQ(t.depth(), 2);
}

TEST(IndexTree, DuplicatesOrderByRecordNumber)
{
    Index t(u"[k] integer");
    // The records arrive as 3, 1, 2, yet the lookup lands on 1 and the walk gives 2 and 3: the
    // record number orders equal keys, not the time of insertion.
    ASSERT_EQ(t.insert(4, 3), 0);
    ASSERT_EQ(t.insert(4, 1), 0);
    ASSERT_EQ(t.insert(4, 2), 0);
    EXPECT_EQ(t.insert(4, 2), IX_DUPLICATE);
    EXPECT_EQ(t.ix->entries, 3);
    int32_t r = 0, v = 0;
    ASSERT_EQ(t.find(4, &r), 0);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(t.next(&v, &r), 0);
    EXPECT_EQ(r, 2);
    ASSERT_EQ(t.next(&v, &r), 0);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(t.next(&v, &r), IX_END);
    // Record 9 is missing under a key that exists, and key 5 is missing altogether; both give the
    // same code.
    EXPECT_EQ(t.remove(4, 9), IX_NOT_FOUND);
    EXPECT_EQ(t.remove(5, 1), IX_NOT_FOUND);
}

// Keys of one whole number each order by that number's own kind: signed or
// not, and of its width, with the record number deciding between equals.
template <typename T>
void CheckNumberOrder(const char16_t *definition, uint32_t seed)
{
    const std::u16string text(definition);
    SCOPED_TRACE(testing::Message() << "key " << std::string(text.begin(), text.end()));
    Index t(definition);
    ASSERT_GE(size_t(t.ix->keyLength), sizeof(T));
    std::vector<uint8_t> key(size_t(t.ix->keyLength), 0);
    // Writes into the one shared buffer, so the pointer is good only until the next call. Bytes
    // beyond the size of T stay zero.
    auto keyOf = [&](T v) {
        std::memcpy(key.data(), &v, sizeof v);
        return key.data();
    };
    std::mt19937_64 rng(seed);
    std::vector<std::pair<T, int32_t>> model;
    // Values where a wrong kind of comparison shows. For uint32_t the last is 0x80000000 and T(-1)
    // is 0xFFFFFFFF, which a signed comparison would put below 0. For signed types -1 and the
    // minimum must come before 0.
    const T edges[] = {T(0), T(1), T(-1), std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                       T(std::numeric_limits<T>::max() / 2 + 1)};
    for (int32_t r = 1; r <= 3000; ++r) {
        // Each fifth record takes an edge value, so 600 records share at most six values and form
        // long runs of equal keys.
        const T v = r % 5 == 0 ? edges[size_t(rng() % std::size(edges))] : T(rng());
        ASSERT_EQ(InsertEntry(t.ix, keyOf(v), r), 0) << r;
        model.emplace_back(v, r);
    }
    ASSERT_GE(t.depth(), 1);   // lookups pass through inner nodes
    // A pair compares by value and then by record number, which is the order the index must give.
    std::sort(model.begin(), model.end());
    ASSERT_EQ(TopOfIndex(t.ix), 0);
    std::vector<uint8_t> out(key.size());
    for (const auto &[v, r] : model) {
        int32_t record = 0;
        ASSERT_EQ(NextEntry(t.ix, out.data(), &record), 0);
        T got;
        std::memcpy(&got, out.data(), sizeof got);
        ASSERT_EQ(got, v);
        ASSERT_EQ(record, r);
    }
    for (size_t i = 0; i < model.size(); i += 7) {
        // a lookup lands on the first record of its equals; taken out, the
        // entry is missed, and put back it is found again
        const T v = model[i].first;
        // INT32_MIN lies below every record number used, so the bound is the first of the equal
        // entries, the one with the least record.
        const int32_t r = std::lower_bound(model.begin(), model.end(), std::make_pair(v, INT32_MIN))->second;
        int32_t record = 0;
        ASSERT_EQ(FindEntry(t.ix, keyOf(v), &record, false, false), 0);
        EXPECT_EQ(record, r);
        // The entry goes out and comes back, so the model stays true for the next round and the
        // final count is again 3000.
        EXPECT_EQ(DeleteEntry(t.ix, keyOf(v), r), 0);
        EXPECT_EQ(DeleteEntry(t.ix, keyOf(v), r), IX_NOT_FOUND);
        EXPECT_EQ(InsertEntry(t.ix, keyOf(v), r), 0);
        EXPECT_EQ(InsertEntry(t.ix, keyOf(v), r), IX_DUPLICATE);
    }
    EXPECT_EQ(t.ix->entries, 3000);
}

TEST(IndexTree, OneNumberKeysOrderByTheirOwnKind)
{
    // The C++ type has to match the stored type in width and sign, since the expected order comes
    // from T alone.
    CheckNumberOrder<uint32_t>(u"[k] dword", 1);
    CheckNumberOrder<uint32_t>(u"[k] counter", 2);
    CheckNumberOrder<int32_t>(u"[k] integer", 3);
    CheckNumberOrder<int16_t>(u"[k] smallint", 4);
    CheckNumberOrder<uint16_t>(u"[k] word", 5);
    CheckNumberOrder<int64_t>(u"[k] longint", 6);
    CheckNumberOrder<uint64_t>(u"[k] qword", 7);
}

TEST(IndexTree, DeletingEverythingGivesTheRootBack)
{
    Index t(u"[k] integer");
    // Five entries fit in one leaf, so the root is that leaf and the deletes need no merge.
    for (int32_t k = 0; k < 5; ++k)
        ASSERT_EQ(t.insert(k, k), 0);
    const int32_t rootPage = t.ix->root;
    for (int32_t k = 0; k < 5; ++k)
        ASSERT_EQ(t.remove(k, k), 0);
    EXPECT_EQ(t.ix->root, 0);
    EXPECT_EQ(t.ix->entries, 0);
    int32_t r;
    // With no root, a lookup gives IX_NOT_FOUND; IX_END needs a tree with at least one entry.
    EXPECT_EQ(t.find(1, &r), IX_NOT_FOUND);
    EXPECT_EQ(t.remove(1, 1), IX_NOT_FOUND);
    ASSERT_EQ(t.insert(9, 9), 0);
    EXPECT_EQ(t.ix->root, rootPage);  // reused from the free-page list
}

TEST(IndexTree, BorrowThenMerge)
{
    Index t(u"[k] integer");
    const int32_t m = t.ix->m;
    // With m = 170, the rising keys 0 to 340 split once: 0 to 169 on the left, 170 as separator,
    // 171 to 340 on the right. The extra key then gives the right leaf one entry to spare.
    for (int32_t k = 0; k <= 2 * m; ++k)
        ASSERT_EQ(t.insert(k, 0), 0);
    ASSERT_EQ(t.insert(100000, 0), 0);  // right leaf m + 1
    const int32_t root = t.ix->root;
    ASSERT_EQ(t.remove(0, 0), 0);       // left leaf falls below m and borrows
    {
        // After the borrow, 170 has come down into the left leaf and 171 has gone up, so the
        // separator is m + 1 and both leaves hold m again. The block ends the pins before the next
        // delete changes these pages.
        btree::Pinned r(t.ix);
        ASSERT_EQ(r.pin(root), 0);
        int32_t sep;
        std::memcpy(&sep, btree::Entry(t.ix, r.node, 0), 4);
        EXPECT_EQ(sep, m + 1);
        for (int32_t side = 0; side < 2; ++side) {
            btree::Pinned leaf(t.ix);
            ASSERT_EQ(leaf.pin(btree::Child(t.ix, r.node, side)), 0);
            EXPECT_EQ(btree::Count(leaf.node), m);
        }
    }
    // The left leaf is down to 169 and the right has none to spare. 169 + 1 separator + 170 = 340
    // entries just fill one leaf, which takes the place of the root.
    ASSERT_EQ(t.remove(1, 0), 0);  // now the two leaves merge into the root
    EXPECT_NE(t.ix->root, root);
    EXPECT_EQ(t.depth(), 1);
    EXPECT_EQ(t.ix->entries, 2 * m);
}

TEST(IndexCursor, WalksAndEnds)
{
    Index t(u"[k] integer");
    int32_t v = 0, r = 0;
    EXPECT_EQ(t.next(&v, &r), IX_NO_CURSOR);
    for (int32_t k : {7, 5, 9})
        ASSERT_EQ(t.insert(k, k * 100), 0);
    // Inserting sets no cursor; one exists only after a lookup or after TopOfIndex or
    // BottomOfIndex.
    EXPECT_EQ(t.next(&v, &r), IX_NO_CURSOR);
    EXPECT_EQ(t.previous(&v, &r), IX_NO_CURSOR);
    EXPECT_EQ(t.current(&v, &r), IX_NO_CURSOR);
    ASSERT_EQ(TopOfIndex(t.ix), 0);
    ASSERT_EQ(t.next(&v, &r), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(r, 500);
    // The cursor has a place before the first entry and one after the last. Neither holds an
    // entry, so current gives IX_TOP or IX_END there, and a step inwards reaches the nearest
    // entry.
    ASSERT_EQ(TopOfIndex(t.ix), 0);
    EXPECT_EQ(t.previous(&v, &r), IX_TOP);
    EXPECT_EQ(t.current(&v, &r), IX_TOP);
    ASSERT_EQ(BottomOfIndex(t.ix), 0);
    ASSERT_EQ(t.previous(&v, &r), 0);
    EXPECT_EQ(v, 9);
    ASSERT_EQ(BottomOfIndex(t.ix), 0);
    EXPECT_EQ(t.next(&v, &r), IX_END);
    EXPECT_EQ(t.current(&v, &r), IX_END);
    ASSERT_EQ(t.previous(&v, &r), 0);
    EXPECT_EQ(v, 9);

    // A miss still places the cursor: looking for 8 stands on 9, and looking for 10 stands behind
    // the last entry, from where a step back gives 9.
    EXPECT_EQ(t.find(8, &r), IX_NEXT_GREATER);
    EXPECT_EQ(r, 900);
    ASSERT_EQ(t.current(&v, &r), 0);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(t.next(&v, &r), IX_END);
    EXPECT_EQ(t.find(10, &r), IX_END);
    ASSERT_EQ(t.previous(&v, &r), 0);
    EXPECT_EQ(v, 9);
    ASSERT_EQ(t.find(4, &r), IX_NEXT_GREATER);
    EXPECT_EQ(r, 500);
    EXPECT_EQ(t.previous(&v, &r), IX_TOP);
    // An insert drops the cursor, so a walk that changes the tree has to look up its place again.
    ASSERT_EQ(t.insert(6, 600), 0);
    EXPECT_EQ(t.current(&v, &r), IX_NO_CURSOR);
}

TEST(IndexCursor, MissingKeysLandOnTheNextGreaterAtEveryDepth)
{
    Index t(u"[k] integer");
    // Ascending inserts leave half-full nodes: three levels of 170-entry nodes.
    const int32_t n = 70000;
    // Leaves of 170 with a separator between them make about 409 leaves, more than the 341
    // children one node can have, so a third level is needed. A much smaller n would fail the
    // depth check below.
    for (int32_t k = 0; k < n; ++k)
        ASSERT_EQ(t.insert(2 * k, 2 * k), 0);
    ASSERT_GE(t.depth(), 3);
    int32_t r = 0, v = 0;
    // Only even keys are stored, so each odd k misses and must land on k + 1. Going through all of
    // them also covers keys that stand in inner nodes, where the answer is not in the leaf the
    // search ends in.
    for (int32_t k = -1; k < 2 * n - 1; k += 2) {
        ASSERT_EQ(t.find(k, &r), IX_NEXT_GREATER) << k;
        ASSERT_EQ(r, k + 1);
        ASSERT_EQ(t.current(&v, &r), 0);
        ASSERT_EQ(v, k + 1);
    }
    EXPECT_EQ(t.find(2 * n, &r), IX_END);
    ASSERT_EQ(t.previous(&v, &r), 0);
    EXPECT_EQ(v, 2 * n - 2);
}

TEST(IndexCursor, FirstOfEqualsAcrossNodes)
{
    Index t(u"[k] integer");
    std::vector<int32_t> records(3000);
    // The record numbers are distinct and shuffled, so the least one of a key may have been
    // inserted at any time and may sit in any node of its run.
    for (int32_t i = 0; i < 3000; ++i)
        records[size_t(i)] = i + 1;
    std::shuffle(records.begin(), records.end(), std::mt19937(3));
    for (int32_t i = 0; i < 2000; ++i)
        ASSERT_EQ(t.insert(i % 3 == 0 ? 1 : (i % 3 == 1 ? 5 : 9), records[size_t(i)]), 0);
    ASSERT_GE(t.depth(), 2);
    for (int32_t key : {1, 5, 9}) {
        int32_t best = INT32_MAX;
        for (int32_t i = 0; i < 2000; ++i)
            if ((i % 3 == 0 ? 1 : (i % 3 == 1 ? 5 : 9)) == key)
                best = std::min(best, records[size_t(i)]);
        int32_t r = 0, v = 0;
        ASSERT_EQ(t.find(key, &r), 0);
        EXPECT_EQ(r, best) << key;
        // The entry before it holds a smaller key.
        int32_t rc = t.previous(&v, &r);
        // Nothing lies before the first entry of key 1. For 5 and 9, a step back must leave the
        // run of equals; if it does not, the lookup landed inside it.
        if (key == 1) {
            EXPECT_EQ(rc, IX_TOP);
        } else {
            EXPECT_LT(v, key);
        }
    }
}

TEST(IndexLookups, CaseAndFirstItem)
{
    Index t(u"[c] char(3), [n] integer");
    std::vector<uint8_t> k(size_t(t.ix->keyLength), 0);
    // The number stands at byte 8: three characters take 6 bytes and the integer begins at the
    // next multiple of 4. Bytes 6 and 7 stay zero.
    auto put = [&](const char16_t *c, int32_t n) {
        PutText(k.data(), 0, 3, c);
        PutValue(k.data(), 8, n);
    };
    put(u"ABC", 2);
    ASSERT_EQ(InsertEntry(t.ix, k.data(), 1), 0);
    put(u"ABC", 1);
    ASSERT_EQ(InsertEntry(t.ix, k.data(), 2), 0);
    put(u"abd", 0);
    ASSERT_EQ(InsertEntry(t.ix, k.data(), 3), 0);
    int32_t r = 0;
    // Without exact case "abc" matches the stored "ABC" with number 2, which is record 1. With
    // exact case it sorts after both "ABC" entries and before "abd", so the next greater entry is
    // reported.
    put(u"abc", 2);
    EXPECT_EQ(FindEntry(t.ix, k.data(), &r, false, false), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(FindEntry(t.ix, k.data(), &r, true, false), IX_NEXT_GREATER);
    put(u"ABC", 7);
    EXPECT_EQ(FindEntry(t.ix, k.data(), &r, true, false), IX_NEXT_GREATER);
    // The last argument limits the comparison to the first item, so the 7 is ignored. Record 2 is
    // expected because its number, 1, sorts before the 2 of record 1.
    EXPECT_EQ(FindEntry(t.ix, k.data(), &r, true, true), 0);
    EXPECT_EQ(r, 2);  // the first entry whose first item matches
    EXPECT_EQ(t.ix->def.comparator, 0);
}

// The image of an index file in the other byte order (either way round).
std::vector<uint8_t> SwapIndexImage(std::vector<uint8_t> b)
{
    // The mark in the image tells which way the swap goes. It has to be taken before the words
    // below are swapped, the mark among them.
    const bool from = Word(b, 20) == PAGED_BYTE_ORDER_SWAPPED;
    // R gives a word's value only while that word is still unswapped. Each count, page number and
    // offset is therefore read before sw reaches it; reading one afterwards would give a reversed
    // number.
    auto R = [&](size_t off) { return from ? Swap32(Word(b, off)) : Word(b, off); };
    auto sw = [&](size_t off) { PutWord(b, off, Swap32(Word(b, off))); };
    auto sw16 = [&](size_t off) { std::swap(b[off], b[off + 1]); };
    const uint32_t P = R(4);
    for (size_t k = 0; k < 6; ++k)
        sw(4 * k);
    // Page 1 holds a count and then pairs of a page number and a size in words. The words of each
    // list are swapped first, then the pair that leads to them.
    const uint32_t count = R(P + 4);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t list = R(P + 8 + 8 * k), size = R(P + 12 + 8 * k);
        for (uint32_t j = 0; j < size; ++j)
            sw(size_t(list) * P + 4 * j);
        sw(P + 8 + 8 * k);
        sw(P + 12 + 8 * k);
    }
    sw(P);
    sw(P + 4);
    const size_t h = 2 * size_t(P);
    const uint32_t root = R(h + 20), items = R(h + 84), K = R(h + 72);
    const uint32_t E = R(h + 80), childOffset = R(h + 64);
    // Type, length and offset are copied out now, because the header is swapped before the walk
    // over the nodes needs them.
    std::vector<KeyItem> it(items);
    for (uint32_t i = 0; i < items; ++i) {
        it[i].type = int32_t(R(h + 100 + 80 * i + 64));
        it[i].length = int32_t(R(h + 100 + 80 * i + 68));
        it[i].offset = int32_t(R(h + 100 + 80 * i + 76));
    }
    for (size_t k = 0; k < 25; ++k)
        sw(h + 4 * k);
    for (uint32_t i = 0; i < items; ++i) {
        const size_t base = h + 100 + 80 * i;
        // Names are two-byte characters, swapped one by one up to the terminating zero or the
        // limit of 32. A zero character reads the same in both orders.
        for (int c = 0; c < 32 && (b[base + 2 * c] | b[base + 2 * c + 1]); ++c)
            sw16(base + 2 * size_t(c));
        for (size_t w = 64; w < 80; w += 4)
            sw(base + w);
    }
    // Walks the tree from the root with a list of pages in place of recursion. Page 0 means no
    // child, so leaves add nothing to swap. Each node must be reached once only, since a second
    // swap would undo the first.
    std::vector<uint32_t> pending{root};
    while (!pending.empty()) {
        const uint32_t page = pending.back();
        pending.pop_back();
        if (page == 0)
            continue;
        const size_t base = size_t(page) * P;
        // The count and the children are read before the words that hold them are swapped. A node
        // with n entries has n + 1 child numbers.
        const uint32_t n = R(base + 4);
        for (uint32_t i = 0; i <= n; ++i)
            pending.push_back(R(base + childOffset + 4 * i));
        sw(base);
        sw(base + 4);
        for (uint32_t i = 0; i <= n; ++i)
            sw(base + childOffset + 4 * i);
        for (uint32_t i = 0; i < n; ++i) {
            const size_t e = base + 8 + size_t(i) * E;
            sw(e + K);
            // Text swaps within each character and an integer as a whole word. Items of other
            // types are left alone, so the function suits only definitions of char and integer
            // items.
            for (const KeyItem &x : it) {
                if (x.type == KT_CHAR)
                    for (int32_t c = 0; c < x.length; ++c)
                        sw16(e + size_t(x.offset) + 2 * size_t(c));
                else if (x.type == KT_INTEGER)
                    sw(e + size_t(x.offset));
            }
        }
    }
    return b;
}

TEST(IndexFiles, ByteSwappedIndexReadsAndChangesCorrectly)
{
    Container c;
    {
        Index t(u"[c] char(5), [n] integer", c.volume(), u"/s.qdx");
        std::vector<uint8_t> k(size_t(t.ix->keyLength), 0);
        // The text alternates while the number rises, so in the tree all "even" entries stand
        // before all "odd" ones. The record number 3 * i lets the later checks recognise each
        // entry.
        for (int32_t i = 0; i < 2000; ++i) {
            PutText(k.data(), 0, 5, i % 2 ? u"odd" : u"even");
            PutValue(k.data(), 12, i);
            ASSERT_EQ(InsertEntry(t.ix, k.data(), 3 * i), 0);
        }
        ASSERT_EQ(t.close(), 0);
    }
    auto image = c.read(u"/s.qdx");
    c.write(u"/s.qdx", SwapIndexImage(image));
    IndexHandle *ix = nullptr;
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/s.qdx", 0, 8, &ix), 0);
    EXPECT_TRUE(ix->swapped);
    EXPECT_TRUE(ix->options & INDEX_OPT_SWAPPED);
    EXPECT_EQ(std::u16string(ix->items[0].name), u"c");
    // Five characters take 10 bytes, rounded up to 12 for the integer. The right offset shows that
    // the header was read in the other order.
    EXPECT_EQ(ix->items[1].offset, 12);
    std::vector<uint8_t> k(size_t(ix->keyLength), 0), out(k.size());
    PutText(k.data(), 0, 5, u"odd");
    PutValue(k.data(), 12, 1001);
    int32_t r = 0;
    ASSERT_EQ(FindEntry(ix, k.data(), &r, false, false), 0);
    EXPECT_EQ(r, 3003);
    ASSERT_EQ(CloseIndexFile(ix), 0);  // read-only: nothing written
    const auto swapped = SwapIndexImage(image);
    EXPECT_EQ(c.read(u"/s.qdx"), swapped);

    ASSERT_EQ(OpenIndexFile(c.volume(), u"/s.qdx", PAGED_READ_WRITE, 8, &ix), 0);
    // Takes out the whole first half of the tree in key order, so nodes empty and merge in a file
    // of the other byte order.
    for (int32_t i = 0; i < 2000; i += 2) {
        PutText(k.data(), 0, 5, u"even");
        PutValue(k.data(), 12, i);
        ASSERT_EQ(DeleteEntry(ix, k.data(), 3 * i), 0) << i;
    }
    ASSERT_EQ(CloseIndexFile(ix), 0);
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/s.qdx", 0, 8, &ix), 0);
    int32_t depth = 0;
    EXPECT_EQ(CheckIndexTree(ix, &depth), 0);
    EXPECT_EQ(ix->entries, 1000);
    ASSERT_EQ(TopOfIndex(ix), 0);
    // Only "odd" entries are left, and among them the number decides, so the records come as 3, 9,
    // 15 and so on.
    for (int32_t i = 1; i < 2000; i += 2) {
        ASSERT_EQ(NextEntry(ix, out.data(), &r), 0);
        EXPECT_EQ(r, 3 * i);
    }
    EXPECT_EQ(NextEntry(ix, out.data(), &r), IX_END);
    EXPECT_EQ(CloseIndexFile(ix), 0);
    // Swapped back, the image is a sound index of this machine's order.
    c.write(u"/t.qdx", SwapIndexImage(c.read(u"/s.qdx")));
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/t.qdx", 0, 8, &ix), 0);
    EXPECT_FALSE(ix->swapped);
    EXPECT_EQ(CheckIndexTree(ix, &depth), 0);
    EXPECT_EQ(CloseIndexFile(ix), 0);
}

// An index of the keys 0 to 999 (row numbers equal to the keys) made at the
// path, and its bytes.
std::vector<uint8_t> thousandKeys(Container &c, const char16_t *path)
{
    {
        // The block closes the index before its file is read. The function returns a value, which
        // rules out ASSERT, so failures are noted with EXPECT.
        Index t(u"[k] integer", c.volume(), path);
        for (int32_t i = 0; i < 1000; ++i)
            EXPECT_EQ(t.insert(i, i), 0);
    }
    return c.read(path);
}

TEST(IndexFiles, ReadOnlyLookupsNeverWrite)
{
    Container c;
    const auto before = thousandKeys(c, u"/r.qdx");
    IndexHandle *ix = nullptr;
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/r.qdx", 0, 4, &ix), 0);
    uint8_t key[4], out[4];
    int32_t r;
    // The last key tried is 994, so a next entry always exists. Each round moves the cursor one
    // step on and one back.
    for (int32_t i = 0; i < 1000; i += 7) {
        PutValue(key, 0, i);
        ASSERT_EQ(FindEntry(ix, key, &r, false, false), 0);
        ASSERT_EQ(NextEntry(ix, out, &r), 0);
        ASSERT_EQ(PreviousEntry(ix, out, &r), 0);
    }
    // A handle opened without PAGED_READ_WRITE must turn changes down with a code, and the
    // comparison at the end shows that no byte reached the file.
    EXPECT_NE(InsertEntry(ix, key, 5000), 0);
    EXPECT_NE(DeleteEntry(ix, key, 0), 0);
    EXPECT_EQ(CloseIndexFile(ix), 0);
    EXPECT_EQ(c.read(u"/r.qdx"), before);
}

TEST(IndexFiles, DamagedHeadersAreRefused)
{
    Container c;
    {
        Index t(u"[a] char(4), [b] integer", c.volume(), u"/d.qdx");
        for (int32_t i = 0; i < 10; ++i)
            ASSERT_EQ(t.insert(i, i), 0);
    }
    const auto good = c.read(u"/d.qdx");
    // The offsets below are built on a page size of 8192, so this is settled first.
    ASSERT_EQ(Word(good, 4), 8192u);
    const size_t h = 2 * 8192;
    // Each case changes one word of a good file. For instance, a root of 9999 lies beyond the
    // file, and 2 is the header page itself. An entry length of 13 does not fit the key, and
    // offset 4 puts the second item inside the 8 bytes of the first.
    struct Damage {
        size_t offset;
        uint32_t value;
    } damages[] = {
        {h + 0, 0x12345678}, {h + 4, 7},         {h + 8, 99},          {h + 20, 9999},
        {h + 20, 2},         {h + 40, 9},        {h + 52, 1000},       {h + 56, 3},
        {h + 60, 4},         {h + 64, 100000},   {h + 72, 4096},       {h + 76, 8},
        {h + 80, 13},        {h + 84, 0},        {h + 84, 60},         {h + 88, 4096},
        {h + 100 + 64, 30},  {h + 100 + 68, 0x7FFFFFFF}, {h + 180 + 76, 4}, {0, 0},
    };
    for (const Damage &d : damages) {
        auto bytes = good;
        PutWord(bytes, d.offset, d.value);
        c.write(u"/bad.qdx", bytes);
        // Starts as a pointer that is not null, so the check below proves that a failed open
        // itself sets the handle to null.
        IndexHandle *ix = reinterpret_cast<IndexHandle *>(1);
        EXPECT_EQ(OpenIndexFile(c.volume(), u"/bad.qdx", PAGED_READ_WRITE, 8, &ix), IX_NOT_PAGED)
            << d.offset - h << " " << d.value;
        EXPECT_EQ(ix, nullptr);
    }
    auto cut = good;
    // Two pages are kept, so the header page, page 2, is cut off while the pages before it are
    // whole.
    cut.resize(2 * 8192);
    c.write(u"/bad.qdx", cut);
    IndexHandle *ix = nullptr;
    EXPECT_EQ(OpenIndexFile(c.volume(), u"/bad.qdx", 0, 8, &ix), IX_NOT_PAGED);
    // Pages too small to hold the header words.
    for (uint32_t pageSize : {35u, 64u, 99u}) {
        auto small = good;
        PutWord(small, 4, pageSize);
        c.write(u"/bad.qdx", small);
        ix = reinterpret_cast<IndexHandle *>(1);
        EXPECT_NE(OpenIndexFile(c.volume(), u"/bad.qdx", 0, 8, &ix), 0) << pageSize;
        EXPECT_EQ(ix, nullptr);
    }
}

TEST(IndexFiles, DamagedNodesGiveCodes)
{
    Container c;
    const auto good = thousandKeys(c, u"/n.qdx");
    // The root page number stands at byte 20 of the header page.
    const uint32_t root = Word(good, 2 * 4096 + 20);
    struct Damage {
        // The offsets reach the root's count, at byte 4, and its first child, at byte 2728. With
        // 1000 keys the root has children, since a node holds at most 340.
        size_t offset;
        uint32_t value;
    } damages[] = {
        {size_t(root) * 4096 + 4, 5000},                 // count beyond capacity
        {size_t(root) * 4096 + 2728, 1},                 // child is the directory page
        {size_t(root) * 4096 + 2728, 400},               // child beyond the file
        {size_t(root) * 4096 + 2728, root},              // child is its own parent
    };
    for (const Damage &d : damages) {
        auto bytes = good;
        PutWord(bytes, d.offset, d.value);
        c.write(u"/bad.qdx", bytes);
        IndexHandle *ix = nullptr;
        // The header is intact, so opening succeeds; the damage shows only when the root or its
        // child is read.
        ASSERT_EQ(OpenIndexFile(c.volume(), u"/bad.qdx", PAGED_READ_WRITE, 8, &ix), 0);
        // Key 0 is the least one, so its search goes through the first child, the one that was
        // damaged.
        uint8_t key[4] = {}, out[4];
        int32_t r = 0;
        EXPECT_NE(FindEntry(ix, key, &r, false, false), 0);
        EXPECT_NE(TopOfIndex(ix), 0);
        EXPECT_NE(InsertEntry(ix, key, 12345), 0);
        EXPECT_NE(DeleteEntry(ix, key, 0), 0);
        // The code is not fixed here; the call has only to return after the failed moves before
        // it.
        NextEntry(ix, out, &r);
        int32_t depth;
        EXPECT_EQ(CheckIndexTree(ix, &depth), IX_DAMAGED);
        CloseIndexFile(ix);
    }
}

// Entries out of order within a node are refused when the page is read,
// on every path that reaches the node.
TEST(IndexFiles, NodesWithEntriesOutOfOrderAreRefused)
{
    Container c;
    const auto good = thousandKeys(c, u"/o.qdx");
    // The good file is opened just to learn where entries start in a node and how long they are.
    IndexHandle *ix = nullptr;
    ASSERT_EQ(OpenIndexFile(c.volume(), u"/o.qdx", 0, 8, &ix), 0);
    const size_t slot = size_t(ix->slotOffset), entry = size_t(ix->entryLength);
    ASSERT_EQ(CloseIndexFile(ix), 0);
    const uint32_t root = Word(good, 2 * 4096 + 20);
    // Entries must rise strictly. A copy of the second entry makes two neighbours equal; a copy of
    // the third makes the first greater than the second.
    for (bool equal : {true, false}) {
        auto bytes = good;
        const size_t first = size_t(root) * 4096 + slot;
        // The first entry becomes a copy of the second, or of the third.
        std::copy_n(bytes.begin() + long(first + (equal ? 1 : 2) * entry), entry, bytes.begin() + long(first));
        c.write(u"/bad.qdx", bytes);
        ASSERT_EQ(OpenIndexFile(c.volume(), u"/bad.qdx", PAGED_READ_WRITE, 8, &ix), 0);
        uint8_t key[4] = {};
        int32_t r = 0, depth = 0;
        EXPECT_NE(FindEntry(ix, key, &r, false, false), 0) << equal;
        EXPECT_NE(TopOfIndex(ix), 0) << equal;
        EXPECT_NE(InsertEntry(ix, key, 12345), 0) << equal;
        EXPECT_EQ(CheckIndexTree(ix, &depth), IX_DAMAGED) << equal;
        CloseIndexFile(ix);
    }
}

// Every key type checks the order of a node read from the file, the
// number types by their own comparison and the others by the general one,
// and refuses a node out of order with the same codes.
TEST(IndexFiles, NodesOutOfOrderAreRefusedForEveryKeyType)
{
    struct Case {
        const char16_t *definition;
        std::function<void(uint8_t *, int32_t)> put; // the key of the i-th entry, rising with i
    } cases[] = {
        {u"[k] integer", [](uint8_t *k, int32_t i) { PutValue(k, 0, int32_t(i - 1000)); }},
        {u"[k] dword", [](uint8_t *k, int32_t i) { PutValue(k, 0, uint32_t(i) * 40000u); }},
        {u"[k] counter", [](uint8_t *k, int32_t i) { PutValue(k, 0, uint32_t(i)); }},
        {u"[k] smallint", [](uint8_t *k, int32_t i) { PutValue(k, 0, int16_t(i - 1000)); }},
        {u"[k] word", [](uint8_t *k, int32_t i) { PutValue(k, 0, uint16_t(i)); }},
        {u"[k] longint", [](uint8_t *k, int32_t i) { PutValue(k, 0, int64_t(i) * -(int64_t(1) << 40)); }},
        {u"[k] qword", [](uint8_t *k, int32_t i) { PutValue(k, 0, uint64_t(i) << 40); }},
        {u"[k] char(6)",
         [](uint8_t *k, int32_t i) {
             char16_t t[7];
             // Fills the digits from the right, so 42 becomes "000042". With leading zeros, text
             // order agrees with number order.
             for (int d = 5, v = i; d >= 0; --d, v /= 10)
                 t[d] = char16_t(u'0' + v % 10);
             PutText(k, 0, 6, std::u16string(t, 6));
         }},
    };
    for (const Case &c : cases) {
        Container box;
        // Descending values for the negative longint keys: insert in the order of the tree.
        const bool falling = std::u16string(c.definition).find(u"longint") != std::u16string::npos;
        std::vector<uint8_t> good;
        {
            Index t(c.definition, box.volume(), u"/k.qdx");
            std::vector<uint8_t> key(size_t(t.ix->keyLength), 0);
            for (int32_t i = 0; i < 2000; ++i) {
                // For longint the keys begin at 1999 times the negative step and end at 0, so
                // insertion runs upwards there too.
                c.put(key.data(), falling ? 1999 - i : i);
                ASSERT_EQ(InsertEntry(t.ix, key.data(), i), 0) << i;
            }
            int32_t depth = 0;
            ASSERT_EQ(CheckIndexTree(t.ix, &depth), 0);
        }
        good = box.read(u"/k.qdx");
        IndexHandle *ix = nullptr;
        ASSERT_EQ(OpenIndexFile(box.volume(), u"/k.qdx", 0, 8, &ix), 0);
        const size_t slot = size_t(ix->slotOffset), entry = size_t(ix->entryLength), page = size_t(ix->pageSize);
        const size_t root = size_t(ix->root);
        std::vector<uint8_t> probe(size_t(ix->keyLength), 0);
        // The key of i = 0 is stored in each case, so the lookup succeeds on the good file and
        // later failures come from the damage alone. For longint it is the greatest key, otherwise
        // the least.
        c.put(probe.data(), 0);
        int32_t r = 0;
        ASSERT_EQ(FindEntry(ix, probe.data(), &r, false, false), 0);
        ASSERT_EQ(CloseIndexFile(ix), 0);
        // The third entry is copied below, so the root must have at least three.
        ASSERT_GE(Word(good, root * page + 4), 3u);
        for (bool equal : {true, false}) {
            auto bytes = good;
            const size_t first = root * page + slot;
            std::copy_n(bytes.begin() + long(first + (equal ? 1 : 2) * entry), entry, bytes.begin() + long(first));
            box.write(u"/bad.qdx", bytes);
            ASSERT_EQ(OpenIndexFile(box.volume(), u"/bad.qdx", PAGED_READ_WRITE, 8, &ix), 0);
            int32_t depth = 0;
            // A lookup reports the refused node as IX_READ_FAILED, while the other calls give
            // IX_DAMAGED; callers have to expect both.
            EXPECT_EQ(FindEntry(ix, probe.data(), &r, false, false), IX_READ_FAILED) << equal;
            EXPECT_EQ(TopOfIndex(ix), IX_DAMAGED) << equal;
            EXPECT_EQ(InsertEntry(ix, probe.data(), 12345), IX_DAMAGED) << equal;
            EXPECT_EQ(CheckIndexTree(ix, &depth), IX_DAMAGED) << equal;
            CloseIndexFile(ix);
        }
    }
}

} // namespace
} // namespace karst2nt

namespace karst2nt {
namespace {

// The key of value v in an index on one integer, or on a text "k" then the integer.
std::vector<uint8_t> keyOf(IndexHandle *ix, int32_t v)
{
    std::vector<uint8_t> k(size_t(ix->keyLength), 0);
    // With two items the text is the same in all keys, so the integer alone decides the order, as
    // in the one-item index. Its offset comes from the handle and fits any text length.
    if (ix->itemCount == 2) {
        PutText(k.data(), 0, ix->items[0].length, u"k");
        PutValue(k.data(), ix->items[1].offset, v);
    } else {
        PutValue(k.data(), 0, v);
    }
    return k;
}

// Keys in rising order (equal values with rising record numbers among
// them), a few out of order that the usual insert takes, over a tree made
// before: inserted, appended one by one or appended in batches, the index
// file is the same, byte for byte.
TEST(IndexTree, AppendedEntriesMakeTheSameFileAsInsertedOnes)
{
    struct Case {
        const char16_t *definition;
        int32_t before; // entries inserted first, in random order
        int32_t count;  // then appended
        bool swapped;   // the file made before is of the other byte order
    } cases[] = {
        {u"[n] integer", 0, 1, false},   {u"[n] integer", 0, 2, false},   {u"[n] integer", 0, 200, false},
        {u"[n] integer", 0, 40000, false}, {u"[n] integer", 300, 5000, false}, {u"[n] integer", 2000, 3000, true},
        // Long keys: eight entries a node, so nodes above the leaves split too.
        {u"[c] char(500), [n] integer", 0, 6000, false}, {u"[c] char(500), [n] integer", 500, 3000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        Container box;
        std::mt19937 rng(77);
        std::vector<std::pair<int32_t, int32_t>> first, then;
        // These keys stay below 100000 and so below the rising keys that follow. Distinct record
        // numbers keep repeated keys from being duplicates.
        for (int32_t i = 0; i < c.before; ++i)
            first.push_back({int32_t(rng() % 100000), i + 1});
        for (int32_t i = 0; i < c.count; ++i) {
            // Every fiftieth key lies below the others.
            int32_t v = i % 50 == 49 ? int32_t(rng() % 1000) : 200000 + i / 3;
            then.push_back({v, c.before + i + 1});
        }
        std::vector<std::vector<uint8_t>> images;
        // Way 0 inserts each entry and is the yardstick, way 1 appends one at a time, way 2
        // appends in batches. Each has its own file.
        for (int way : {0, 1, 2}) {
            const bool append = way == 1, batched = way == 2;
            const char16_t *path = way == 0 ? u"/a.qdx" : way == 1 ? u"/b.qdx" : u"/c.qdx";
            {
                Index t(c.definition, box.volume(), path);
                for (auto [v, r] : first)
                    ASSERT_EQ(InsertEntry(t.ix, keyOf(t.ix, v).data(), r), 0);
                ASSERT_EQ(t.close(), 0);
                if (c.swapped)
                    box.write(path, SwapIndexImage(box.read(path)));
                ASSERT_EQ(t.reopen(PAGED_READ_WRITE), 0);
                EXPECT_EQ(t.ix->swapped, c.swapped);
                // Passed to one append after another, and released before each ordinary insert and
                // before the close.
                AppendPath edge;
                int32_t appended = 0;
                for (auto [v, r] : then) {
                    // Batches are handled further down, so this loop serves only ways 0 and 1.
                    if (batched)
                        break;
                    bool done = false;
                    if (append)
                        ASSERT_EQ(AppendEntry(t.ix, edge, keyOf(t.ix, v).data(), r, false, &done), 0);
                    // done stays false in way 0, and in way 1 when the entry does not sort last.
                    // Both then take the ordinary insert.
                    if (!done) {
                        ReleaseAppendPath(t.ix, edge);
                        ASSERT_EQ(InsertEntry(t.ix, keyOf(t.ix, v).data(), r), 0);
                    }
                    appended += done;
                }
                // Batches of up to 300 entries, each stopped where an entry
                // does not sort last; that one goes in the usual way.
                std::vector<uint8_t> entries;
                for (size_t at = 0; batched && at < then.size();) {
                    const size_t n = std::min<size_t>(300, then.size() - at);
                    const size_t E = size_t(t.ix->entryLength);
                    // An entry is the key bytes followed by the 4-byte record number, packed one
                    // behind the other.
                    entries.assign(n * E, 0);
                    for (size_t i = 0; i < n; ++i) {
                        const auto k = keyOf(t.ix, then[at + i].first);
                        std::memcpy(&entries[i * E], k.data(), k.size());
                        std::memcpy(&entries[i * E + size_t(t.ix->keyLength)], &then[at + i].second, 4);
                    }
                    // Each round goes on where the last one stopped. In a first batch over an
                    // older tree, entry 49 has a low key: the run ends there, that entry is
                    // inserted, and the next run starts at 50. An insert always moves i on, so a
                    // run of length 0 cannot stall the loop.
                    for (size_t i = 0; i < n;) {
                        int32_t done = -1;
                        ASSERT_EQ(AppendEntries(t.ix, edge, &entries[i * E], int32_t(n - i), false, &done), 0);
                        ASSERT_GE(done, 0);
                        i += size_t(done);
                        appended += done;
                        if (i < n) {
                            ReleaseAppendPath(t.ix, edge);
                            ASSERT_EQ(InsertEntry(t.ix, keyOf(t.ix, then[at + i].first).data(), then[at + i].second),
                                      0);
                            ++i;
                        }
                    }
                    at += n;
                }
                ReleaseAppendPath(t.ix, edge);
                // Equal files alone would also result if each append were declined, so more than
                // half must have taken the append path. Short runs are left out.
                if (way != 0 && c.count > 50)
                    EXPECT_GT(appended, c.count / 2);
                EXPECT_GE(t.depth(), t.ix->m < 20 && c.count > 5000 ? 4 : 1);
                ASSERT_EQ(t.close(), 0);
            }
            images.push_back(box.read(path));
        }
        // Whole files are compared, so page numbers and page contents must agree, not just the
        // entries. EXPECT_TRUE avoids printing both images on a mismatch.
        for (size_t i : {1, 2}) {
            EXPECT_EQ(images[0].size(), images[i].size()) << i;
            EXPECT_TRUE(images[0] == images[i]) << i;
        }
    }
}

// Deletes that start in the leaf the last one ended in leave the file as
// deletes that each search from the root. The reference run forgets that
// leaf before every delete.
TEST(IndexTree, DeletesFromTheLastLeafMakeTheSameFileAsDeletesFromTheRoot)
{
    struct Op {
        int32_t key, record;
        bool insert = false;
    };
    using Ops = std::vector<Op>;
    struct Case {
        const char *name;
        const char16_t *definition;
        bool swapped;
        std::vector<std::pair<int32_t, int32_t>> build; // (key, record), inserted in this order
        Ops ops;
    };
    // Record numbers are k * 10 + c, so with 40 copies record 10 occurs under key 0 and under key
    // 1. The pairs of key and record still differ, and that is what an entry must do.
    auto range = [](int32_t from, int32_t to, int32_t step, int32_t copies) {
        std::vector<std::pair<int32_t, int32_t>> v;
        for (int32_t k = from; k < to; k += step)
            for (int32_t c = 0; c < copies; ++c)
                v.push_back({k, k * 10 + c});
        return v;
    };
    auto deletes = [](const std::vector<std::pair<int32_t, int32_t>> &v) {
        Ops ops;
        for (auto [k, r] : v)
            ops.push_back({k, r});
        return ops;
    };
    std::mt19937 rng(5);
    auto shuffled = [&](std::vector<std::pair<int32_t, int32_t>> v) {
        std::shuffle(v.begin(), v.end(), rng);
        return v;
    };
    const auto all = shuffled(range(0, 6000, 1, 1));
    Ops mixed = deletes(range(3000, 4000, 1, 1));
    // Gives one insert, then two deletes, over and over. The insert for k follows 2k deletes, so
    // its key 3000 + 3k is never behind the next delete, 3000 + 2k. Record 7 matches none of the
    // deletes, so these entries stay.
    for (int32_t k = 0; k < 300; ++k)  // inserts between deletes in the same leaves
        mixed.insert(mixed.begin() + 3 * k, Op{3000 + 3 * k, 7, true});
    Ops absent = deletes(range(100, 3000, 1, 1));
    for (Op &o : absent)
        if (o.key % 7 == 0)
            o.record += 1;  // the key is there, this record is not
    std::vector<Case> cases = {
        {"run", u"[n] integer", false, all, deletes(range(2000, 4000, 1, 1))},
        {"every other key", u"[n] integer", false, all, deletes(range(1000, 5000, 2, 1))},
        {"every key, emptying the index", u"[n] integer", false, all, deletes(range(0, 6000, 1, 1))},
        {"every key from the top", u"[n] integer", true, all, [&] {
             auto v = range(0, 6000, 1, 1);
             std::reverse(v.begin(), v.end());
             return deletes(v);
         }()},
        {"random order", u"[n] integer", false, all, deletes(shuffled(range(0, 6000, 3, 1)))},
        {"duplicates across leaves", u"[n] integer", false, shuffled(range(0, 100, 1, 40)),
         deletes(range(30, 60, 1, 40))},
        {"absent keys", u"[n] integer", false, all, absent},
        {"inserts between", u"[n] integer", false, all, mixed},
        {"root leaf", u"[n] integer", false, range(0, 100, 1, 1), deletes(range(0, 100, 1, 1))},
        // Eight entries a node: four levels, and most runs end in a merge.
        {"long keys", u"[c] char(500), [n] integer", false, shuffled(range(0, 1500, 1, 1)),
         deletes(range(100, 1300, 1, 1))},
        {"long keys, swapped", u"[c] char(500), [n] integer", true, shuffled(range(0, 1500, 1, 1)),
         deletes(range(0, 1500, 2, 1))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Container box;
        std::vector<std::vector<uint8_t>> images;
        std::vector<std::vector<int32_t>> codes;
        for (bool fromRoot : {true, false}) {
            const char16_t *path = fromRoot ? u"/a.qdx" : u"/b.qdx";
            Index t(c.definition, box.volume(), path);
            for (auto [k, r] : c.build)
                ASSERT_EQ(InsertEntry(t.ix, keyOf(t.ix, k).data(), r), 0);
            ASSERT_EQ(t.close(), 0);
            if (c.swapped)
                box.write(path, SwapIndexImage(box.read(path)));
            ASSERT_EQ(t.reopen(PAGED_READ_WRITE), 0);
            codes.emplace_back();
            for (const Op &o : c.ops) {
                // Zero forgets the leaf where the last delete ended, which makes the reference run
                // search from the root each time.
                if (fromRoot)
                    t.ix->deleteLeaf = 0;
                const auto k = keyOf(t.ix, o.key);
                // The codes are kept and compared as well, so an absent entry must give the same
                // answer on both paths.
                codes.back().push_back(o.insert ? InsertEntry(t.ix, k.data(), o.record)
                                                : DeleteEntry(t.ix, k.data(), o.record));
            }
            // An emptied index has no root, so there is no tree to check.
            if (t.ix->root != 0)
                t.depth();
            ASSERT_EQ(t.close(), 0);
            images.push_back(box.read(path));
        }
        EXPECT_EQ(codes[0], codes[1]);
        EXPECT_EQ(images[0].size(), images[1].size());
        EXPECT_TRUE(images[0] == images[1]);
    }
}

// A unique key equal to the last entry's is refused and changes nothing;
// one below the last is left to the usual insert.
TEST(IndexTree, AppendRefusesAUniqueDuplicateAndLeavesLowerKeys)
{
    // With the unique flag the key alone decides: (6, 3) is refused because (6, 2) is there,
    // although the record numbers differ. A lower key is no error: the code is 0 and done is
    // false, so callers must look at both.
    Index t(u"[n] integer");
    AppendPath edge;
    bool done = false;
    EXPECT_EQ(AppendEntry(t.ix, edge, t.key(5).data(), 1, true, &done), 0);
    EXPECT_FALSE(done); // an empty tree: the usual insert makes its root
    ASSERT_EQ(t.insert(5, 1), 0);
    EXPECT_EQ(AppendEntry(t.ix, edge, t.key(6).data(), 2, true, &done), 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(AppendEntry(t.ix, edge, t.key(6).data(), 3, true, &done), IX_DUPLICATE);
    EXPECT_FALSE(done);
    EXPECT_EQ(AppendEntry(t.ix, edge, t.key(4).data(), 4, true, &done), 0);
    EXPECT_FALSE(done);
    ReleaseAppendPath(t.ix, edge);
    EXPECT_EQ(t.ix->entries, 2);
    int32_t record = 0;
    EXPECT_EQ(t.find(6, &record), 0);
    EXPECT_EQ(record, 2);
}

// In a batch the same: the entries before a unique key equal to the one
// before it go in, the duplicate and those after it do not; a key below
// the last ends the run with no code.
TEST(IndexTree, BatchedAppendStopsAtADuplicateOrALowerKey)
{
    Index t(u"[n] integer");
    ASSERT_EQ(t.insert(5, 1), 0);
    const size_t E = size_t(t.ix->entryLength);
    auto batch = [&](std::vector<std::pair<int32_t, int32_t>> keys) {
        std::vector<uint8_t> entries(keys.size() * E, 0);
        for (size_t i = 0; i < keys.size(); ++i) {
            std::memcpy(&entries[i * E], t.key(keys[i].first).data(), size_t(t.ix->keyLength));
            std::memcpy(&entries[i * E + size_t(t.ix->keyLength)], &keys[i].second, 4);
        }
        return entries;
    };
    AppendPath edge;
    int32_t done = -1;
    // 6 and 7 go in. The second 7 ends the run with a code, and 8 is not tried, although it would
    // sort last.
    auto unique = batch({{6, 2}, {7, 3}, {7, 4}, {8, 5}});
    EXPECT_EQ(AppendEntries(t.ix, edge, unique.data(), 4, true, &done), IX_DUPLICATE);
    EXPECT_EQ(done, 2);
    // Only 9 goes in; 3 lies below it and ends the run, so 10 is left out too.
    auto lower = batch({{9, 6}, {3, 7}, {10, 8}});
    EXPECT_EQ(AppendEntries(t.ix, edge, lower.data(), 3, true, &done), 0);
    EXPECT_EQ(done, 1);
    // Equal keys of a plain index go in order of their record numbers.
    auto equal = batch({{9, 9}, {9, 10}, {9, 2}});
    EXPECT_EQ(AppendEntries(t.ix, edge, equal.data(), 3, false, &done), 0);
    EXPECT_EQ(done, 2);
    ReleaseAppendPath(t.ix, edge);
    // Key 5, then 6 and 7 from the first batch, then 9 three times.
    EXPECT_EQ(t.ix->entries, 6);
    int32_t depth = 0;
    EXPECT_EQ(CheckIndexTree(t.ix, &depth), 0);
    int32_t record = 0;
    EXPECT_EQ(t.find(7, &record), 0);
    EXPECT_EQ(record, 3);
    EXPECT_EQ(t.find(8, &record), IX_NEXT_GREATER);
    EXPECT_EQ(t.find(3, &record), IX_NEXT_GREATER);
}

} // namespace
} // namespace karst2nt

namespace karst2nt {
namespace {

// The value of a key made by keyOf.
int32_t valueOf(const IndexHandle *ix, const uint8_t *key)
{
    int32_t v = 0;
    // Reads the integer where keyOf put it: at the second item's offset if there is a text before
    // it, otherwise at 0.
    std::memcpy(&v, key + (ix->itemCount == 2 ? ix->items[1].offset : 0), 4);
    return v;
}

// Many entries taken out in one call, in any order: the tree stays sound
// (order, counts, parents, one depth), holds exactly the entries that were
// not asked for, in order, each still found; the ones taken out are gone,
// and entries it did not hold are passed over and not counted.
TEST(IndexTree, DeletingManyEntriesAtOnceLeavesTheOthers)
{
    using Entries = std::vector<std::pair<int32_t, int32_t>>; // (key, record)
    auto range = [](int32_t from, int32_t to, int32_t step, int32_t copies) {
        Entries v;
        for (int32_t k = from; k < to; k += step)
            for (int32_t c = 0; c < copies; ++c)
                v.push_back({k, k * 10 + c});
        return v;
    };
    std::mt19937 rng(11);
    auto shuffled = [&](Entries v) {
        std::shuffle(v.begin(), v.end(), rng);
        return v;
    };
    auto withAbsent = [](Entries v) {
        // In keys 100 to 2999 this alters 580 of 2900 records, so 2320 entries are present and
        // must be counted. The two entries added afterwards lie outside the stored keys on either
        // side.
        for (auto &e : v)
            if (e.first % 5 == 0)
                e.second += 1;  // the key is there, this record is not
        v.push_back({-7, 1});   // below every key
        v.push_back({99999, 1}); // above every key
        return v;
    };
    struct Case {
        const char *name;
        const char16_t *definition;
        bool swapped;
        Entries build; // inserted in this order
        Entries gone;  // then taken out in one call
    };
    const Entries all = shuffled(range(0, 6000, 1, 1));
    // Rising inserts leave leaves half full, unlike the shuffled ones, so deletes from this tree
    // bring nodes below their minimum at once.
    const Entries ascending = range(0, 6000, 1, 1);
    std::vector<Case> cases = {
        // Whole leaves emptied: merges and even shares with the neighbours.
        {"run", u"[n] integer", false, all, shuffled(range(2000, 4000, 1, 1))},
        {"run over half-full leaves", u"[n] integer", false, ascending, range(1000, 2500, 1, 1)},
        {"every other key", u"[n] integer", false, all, range(1000, 5000, 2, 1)},
        {"all but a few: the root gives way", u"[n] integer", false, all, range(3, 5998, 1, 1)},
        {"every key, emptying the index", u"[n] integer", false, all, shuffled(range(0, 6000, 1, 1))},
        {"a tenth, scattered", u"[n] integer", false, all, shuffled(range(0, 6000, 10, 1))},
        {"one", u"[n] integer", false, all, {{4321, 43210}}},
        {"duplicates across leaves", u"[n] integer", false, shuffled(range(0, 100, 1, 40)),
         shuffled(range(30, 60, 1, 40))},
        {"absent entries", u"[n] integer", false, all, withAbsent(range(100, 3000, 1, 1))},
        {"root leaf", u"[n] integer", false, range(0, 100, 1, 1), range(10, 100, 1, 1)},
        {"root leaf emptied", u"[n] integer", false, range(0, 100, 1, 1), shuffled(range(0, 100, 1, 1))},
        // Eight entries a node: four levels, runs that empty inner nodes.
        {"long keys", u"[c] char(500), [n] integer", false, shuffled(range(0, 1500, 1, 1)),
         shuffled(range(100, 1300, 1, 1))},
        {"long keys, scattered", u"[c] char(500), [n] integer", false, shuffled(range(0, 1500, 1, 1)),
         shuffled(range(0, 1500, 3, 1))},
        {"long keys, all but one", u"[c] char(500), [n] integer", false, shuffled(range(0, 1500, 1, 1)),
         range(1, 1500, 1, 1)},
        {"long keys, swapped", u"[c] char(500), [n] integer", true, shuffled(range(0, 1500, 1, 1)),
         range(0, 1500, 2, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Container box;
        Index t(c.definition, box.volume(), u"/a.qdx");
        for (auto [k, r] : c.build)
            ASSERT_EQ(InsertEntry(t.ix, keyOf(t.ix, k).data(), r), 0);
        ASSERT_EQ(t.close(), 0);
        if (c.swapped)
            box.write(u"/a.qdx", SwapIndexImage(box.read(u"/a.qdx")));
        ASSERT_EQ(t.reopen(PAGED_READ_WRITE), 0);

        // The expected remainder: it begins as all entries built and loses each pair asked for.
        // erase gives 1 for a pair that was there and 0 otherwise, so present becomes the count
        // the call must report.
        std::set<std::pair<int32_t, int32_t>> left(c.build.begin(), c.build.end());
        int32_t present = 0;
        const size_t E = size_t(t.ix->entryLength);
        std::vector<uint8_t> batch;
        for (auto [k, r] : c.gone) {
            present += int32_t(left.erase({k, r}));
            const auto key = keyOf(t.ix, k);
            // Packs each entry as its key and then the record number, in the order of the list,
            // sorted or not. The size check below confirms that this matches the index's entry
            // length.
            batch.insert(batch.end(), key.begin(), key.end());
            batch.resize(batch.size() + 4);
            std::memcpy(batch.data() + batch.size() - 4, &r, 4);
        }
        ASSERT_EQ(batch.size(), c.gone.size() * E);
        int32_t removed = -1;
        ASSERT_EQ(DeleteEntries(t.ix, batch.data(), int32_t(c.gone.size()), &removed), 0);
        EXPECT_EQ(removed, present);
        EXPECT_EQ(t.ix->entries, int32_t(left.size()));
        // An emptied tree must give up its root; otherwise depth() checks order and structure.
        if (left.empty()) {
            EXPECT_EQ(t.ix->root, 0);
        } else {
            EXPECT_GE(t.depth(), 0);
        }
        // Reopened from the file: the same entries, in order.
        ASSERT_EQ(t.reopen(PAGED_READ_WRITE), 0);
        EXPECT_EQ(t.ix->entries, int32_t(left.size()));
        std::vector<std::pair<int32_t, int32_t>> walked;
        // If the cursor cannot be placed, walked stays empty, which agrees only with an empty
        // expectation.
        if (TopOfIndex(t.ix) == 0) {
            std::vector<uint8_t> k(size_t(t.ix->keyLength), 0);
            int32_t r = 0;
            while (NextEntry(t.ix, k.data(), &r) == 0)
                walked.push_back({valueOf(t.ix, k.data()), r});
        }
        // The set sorts by key and then by signed record number. Repeated keys occur only with the
        // one-item index, which breaks ties the same way, so the two orders agree.
        const Entries expected(left.begin(), left.end());
        EXPECT_TRUE(walked == expected);
        for (auto [k, r] : c.gone)
            if (!left.count({k, r}))
                EXPECT_EQ(DeleteEntry(t.ix, keyOf(t.ix, k).data(), r), IX_NOT_FOUND) << k << " " << r;
        // What is left still goes one by one, the tree sound throughout.
        int32_t n = 0;
        // Uses up the remainder with single deletes, which shows that the nodes left by the batch
        // still borrow and merge correctly. The full check runs at every 97th delete to keep the
        // cost down.
        for (auto [k, r] : left) {
            ASSERT_EQ(DeleteEntry(t.ix, keyOf(t.ix, k).data(), r), 0) << k << " " << r;
            if (++n % 97 == 0 && t.ix->root != 0)
                t.depth();
        }
        EXPECT_EQ(t.ix->root, 0);
    }
}

} // namespace
} // namespace karst2nt
