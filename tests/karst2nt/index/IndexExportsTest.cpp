/*
 * Tests the exported index calls against real index files in a test container. A small fixture
 * builds table, column and index records in memory and hands them to the driver, which fills in
 * the key layout on create and keeps its open handle in the index record. The tests then add,
 * find, step and delete keys through that record, and compare results with fixed values, a sorted
 * model or the bytes on disk. Creating leaves an index closed, and later calls open it on demand,
 * so many tests never open one themselves. Others cover the cache budget, failing writes,
 * variable-length data, number conversion, exported names and code mapping.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "IndexTestSupport.h"
#include "karst2nt/index/IndexExports.h"
#include "karst2nt/volume/CacheBudget.h"
#include "records/KarstResultCodes.h"

namespace karst2nt {
namespace {

using namespace karstx;
using test::Container;
using test::PutText;
using test::PutValue;
using test::Word;

// Cuts the text to cap - 1 units so that the terminator always fits: with cap 32 at most 31 units
// are kept. cap must be at least 1, since cap - 1 on zero would wrap to a huge size.
void SetName(char16_t *dst, size_t cap, const std::u16string &s)
{
    const size_t n = std::min(s.size(), cap - 1);
    std::copy(s.begin(), s.begin() + long(n), dst);
    dst[n] = 0;
}

// A table in a container with columns and indexes made as the engine makes them.
class Table {
public:
    // The letters set here are the table's default access and share modes. The records point at db
    // and table inside this object, so a Table must stay where it was built.
    Table()
    {
        db.volume = c.volume();
        table.database = &db;
        table.accessLetter = u'U';
        table.shareLetter = u'W';
        // Column records, key parts and callers hold raw pointers and references into this vector.
        // The reserve keeps them valid for up to 16 columns; a seventeenth would move the storage
        // and leave them dangling.
        columns.reserve(16);
    }
    // Runs before the members are destroyed, so the container and the records are still there for
    // the write-back. Closing an index that is already closed returns 0, so tests may close their
    // own first.
    ~Table()
    {
        for (auto &ix : indexes)
            _DrvCloseIndex(&ix);
    }
    // Appends a column and points the table at the grown array. The caller chooses rowOffset, and
    // nothing checks that columns do not overlap. width counts characters for text, byteWidth the
    // bytes in the row: 4 and 8 for a four-character column.
    TableColumn &column(const std::u16string &name, uint32_t type, uint32_t width, uint32_t byteWidth,
                        uint32_t rowOffset, uint32_t decimals = 0)
    {
        TableColumn col{};
        SetName(col.name, 32, name);
        col.type = type;
        col.width = width;
        col.byteWidth = byteWidth;
        col.rowOffset = rowOffset;
        col.decimals = decimals;
        col.table = &table;
        columns.push_back(col);
        table.columns = columns.data();
        table.columnCount = uint32_t(columns.size());
        return columns.back();
    }
    // An index led by the column at lead over the given columns.
    IndexRecord &index(const std::u16string &file, std::vector<size_t> cols, uint32_t flags = 0)
    {
        indexes.emplace_back();
        IndexRecord &ix = indexes.back();
        ix = IndexRecord{};
        ix.database = &db;
        ix.table = &table;
        SetName(ix.filePath, 256, u"/" + file);
        ix.flags = flags;
        parts.emplace_back();
        for (size_t k : cols) {
            IndexKeyPart p{};
            SetName(p.columnName, 32, columns[k].name);
            p.column = &columns[k];
            parts.back().push_back(p);
        }
        // The inner vector is complete by now, so its data pointer is final. Filling it further
        // after this line could move the parts away from the index record.
        ix.keyParts = parts.back().data();
        ix.keyPartCount = uint32_t(cols.size());
        // The column's link to its index is the only one this helper sets from the table's side. A
        // column has room for one, so a second index led by the same column replaces the first
        // here.
        columns[cols[0]].index = &ix;
        return ix;
    }

    // index() made as the engine makes it.
    IndexRecord &created(const std::u16string &file, std::vector<size_t> cols)
    {
        IndexRecord &ix = index(file, std::move(cols));
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(_DrvCreateIndex(&ix), 0);
        return ix;
    }

    // Declared first and therefore destroyed last, after the records that refer to its volume.
    Container c;
    DatabaseHandle db{};
    TableHandle table{};
    std::vector<TableColumn> columns;
    // A deque keeps references to its elements valid when it grows at the end, so the IndexRecord
    // references handed out survive later calls of index(). A vector would not do here.
    std::deque<IndexRecord> indexes;
    std::deque<std::vector<IndexKeyPart>> parts;
};

// Creates an index on one counter column, then checks it three ways: the fields filled into the
// record, the raw header words in the file, and the description read back from the closed file.
TEST(IndexExports, CounterIndexFileAndItsDescription)
{
    Table t;
    t.column(u"F89", coltype::CT_COUNTER, 4, 4, 0);
    IndexRecord &ix = t.index(u"$T17qtbF891$.qdx", {0}, INDEXF_UNIQUE);
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    EXPECT_EQ(std::u16string(ix.keyExpression), u"F89");
    EXPECT_EQ(ix.keyLength, 4u);
    EXPECT_EQ(ix.keyKind, 1u);
    EXPECT_EQ(ix.driverIndex, nullptr);  // left closed
    auto b = t.c.read(u"/$T17qtbF891$.qdx");
    const uint32_t expected[] = {0x23091256, 2, 180, 2, 0, 0, 0, 0xFFFFFFFF, 0, 0, 14, 0, 0,
                                 170, 340, 8, 2728, 3, 4, 4, 8, 1, 4096, 2, 1};
    // The header is on page 2, so word k lies at byte 8192 + 4k: word 13 is at 8244 and holds 170,
    // the same value the query below returns as info.m.
    for (size_t k = 0; k < 25; ++k)
        EXPECT_EQ(Word(b, 2 * 4096 + 4 * k), expected[k]) << "word " << k;

    IndexFileInfo info{};
    // The volume goes in with the call, to say where the path is looked up; the other fields
    // checked below come back from it.
    info.volume = t.c.volume();
    char16_t text[INDEX_DEFINITION_TEXT_MAX];
    ASSERT_EQ(_DrvQueryIndexFile(u"/$T17qtbF891$.qdx", text, &info), 0);
    EXPECT_EQ(std::u16string(text), u"F89 counter");
    EXPECT_EQ(info.headerPage, 2);
    EXPECT_EQ(info.cursorPosition, -1);
    EXPECT_EQ(info.m, 170);
    EXPECT_EQ(info.capacity, 340);
    EXPECT_EQ(info.options, 3);
    EXPECT_EQ(info.entryLength, 8);
    EXPECT_EQ(info.pageSize, 4096);
    EXPECT_EQ(info.flags, 2);
    EXPECT_EQ(info.keyKind, 1);
    EXPECT_EQ(_DrvQueryIndexFile(u"/missing.qdx", text, &info), DBERR_CRT_ENOENT);
    // A failed query leaves an empty text, not the description from the successful call before it.
    EXPECT_EQ(text[0], 0);
}

// Contrasts the two duplicate rules. A unique index refuses a key it already holds under any
// record, while a plain one refuses only the same key with the same record.
TEST(IndexExports, UniqueProbes)
{
    Table t;
    t.column(u"A", coltype::CT_CHAR, 4, 8, 0);
    t.column(u"B", coltype::CT_INTEGER, 4, 4, 8);
    t.column(u"C", coltype::CT_INTEGER, 4, 4, 12);
    IndexRecord &two = t.index(u"two.qdx", {0, 1}, INDEXF_UNIQUE);
    IndexRecord &plain = t.index(u"plain.qdx", {2});
    ASSERT_EQ(_DrvCreateIndex(&two), 0);
    ASSERT_EQ(_DrvCreateIndex(&plain), 0);
    EXPECT_EQ(two.keyKind, 3u);
    EXPECT_EQ(std::u16string(two.keyExpression), u"A+B");
    // B starts right after the four two-byte characters of A, so its value goes to byte 8 of the
    // key buffer below.
    EXPECT_EQ(two.keyParts[1].keyOffset, 8u);
    void *key = nullptr;
    ASSERT_EQ(_DrvAllocKey(&two, &key), 0);
    auto *k = static_cast<uint8_t *>(key);
    PutText(k, 0, 4, u"abc");
    PutValue(k, 8, int32_t(1));
    ASSERT_EQ(_DrvAddKey(&two, key, 10), 0);
    EXPECT_EQ(_DrvAddKey(&two, key, 11), DBERR_DUP_UNIQUE_KEY);
    // Every key column counts: the same A with another B is a new key.
    PutValue(k, 8, int32_t(2));
    EXPECT_EQ(_DrvAddKey(&two, key, 11), 0);
    // The probe respects case.
    PutText(k, 0, 4, u"ABC");
    EXPECT_EQ(_DrvAddKey(&two, key, 12), 0);
    // The probes made by the adds must leave the flags of the record as they were.
    EXPECT_EQ(two.flags, INDEXF_UNIQUE);
    EXPECT_EQ(_DrvNextKey(&two, key, nullptr), DBERR_NULL_PTR_PARAM);
    uint32_t r = 99;
    EXPECT_EQ(_DrvNextKey(&two, key, &r), DBERR_END_OF_INDEX);  // no cursor after an add
    // r went in as 99: a step that fails still clears the record number.
    EXPECT_EQ(r, 0u);
    _DrvFreeKey(key);

    ASSERT_EQ(_DrvAllocKey(&plain, &key), 0);
    PutValue(static_cast<uint8_t *>(key), 0, int32_t(5));
    EXPECT_EQ(_DrvAddKey(&plain, key, 1), 0);
    // Key 5 is already there for record 1. In a plain index another record makes it a new entry;
    // the next line repeats both key and record and is refused.
    EXPECT_EQ(_DrvAddKey(&plain, key, 2), 0);
    EXPECT_EQ(_DrvAddKey(&plain, key, 2), DBERR_DUP_UNIQUE_KEY);
    _DrvFreeKey(key);
}

// A unique index over a tree several levels deep refuses every key it
// holds, wherever its entry lies (inside a leaf, at a leaf's edge, as a
// separator above), and takes every other one, case counting.
TEST(IndexExports, UniqueKeysAcrossADeepTree)
{
    Table t;
    // Long keys: few to a page, so that a few thousand make several levels.
    t.column(u"A", coltype::CT_CHAR, 500, 1000, 0);
    IndexRecord &ix = t.index(u"deep.qdx", {0}, INDEXF_UNIQUE);
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    void *key = nullptr;
    ASSERT_EQ(_DrvAllocKey(&ix, &key), 0);
    auto *k = static_cast<uint8_t *>(key);
    // Writes the digits lowest first, so 12 becomes k21000. Neighbouring numbers thus land far
    // apart in key order. Five digits are enough for the 3000 numbers used and keep the names
    // distinct.
    auto name = [](uint32_t n, bool upper) {
        std::u16string s = upper ? u"K" : u"k";
        for (int d = 0; d < 5; ++d, n /= 10)
            s += char16_t(u'0' + n % 10);
        return s;
    };
    constexpr uint32_t kKeys = 3000;
    std::vector<uint32_t> recordOf(kKeys);
    uint32_t record = 1;
    for (uint32_t step = 0; step < kKeys; ++step) {
        // 7919 and 3000 share no factor, so the steps visit each n below 3000 exactly once, in
        // scattered order. The tree therefore grows by splits all over and not only at its right
        // edge.
        const uint32_t n = (step * 7919u) % kKeys;
        PutText(k, 0, 500, name(n, false));
        recordOf[n] = record;
        ASSERT_EQ(_DrvAddKey(&ix, key, record++), 0) << n;
    }
    int32_t depth = 0;
    // The handle exists only while the index is open; the adds above opened it. Checking the depth
    // makes sure that keys really lie at several levels, without which the probes below would
    // prove less.
    ASSERT_EQ(CheckIndexTree(static_cast<IndexHandle *>(ix.driverIndex), &depth), 0);
    EXPECT_GE(depth, 3);
    for (uint32_t n = 0; n < kKeys; ++n) {
        PutText(k, 0, 500, name(n, false));
        EXPECT_EQ(_DrvAddKey(&ix, key, record++), DBERR_DUP_UNIQUE_KEY) << n;
        // The refused add leaves the cursor on the entry that holds the key.
        uint32_t r = 0;
        // The call overwrites the key buffer with the entry found, which is harmless as the next
        // round fills it again.
        EXPECT_EQ(_DrvCurrentKey(&ix, key, &r), 0);
        EXPECT_EQ(r, recordOf[n]) << n;
    }
    // Every third name again with a capital K: 1000 further keys that differ from stored ones only
    // in case. Together with the 3000 before them this gives the 4000 entries expected below.
    for (uint32_t n = 0; n < kKeys; n += 3) {
        PutText(k, 0, 500, name(n, true));
        EXPECT_EQ(_DrvAddKey(&ix, key, record++), 0) << n;
    }
    EXPECT_EQ(static_cast<IndexHandle *>(ix.driverIndex)->entries, int32_t(kKeys + kKeys / 3));
    ASSERT_EQ(CheckIndexTree(static_cast<IndexHandle *>(ix.driverIndex), &depth), 0);
    _DrvFreeKey(key);
}

// Follows one index through on-demand opening, the cursor positions a find leaves behind, and
// closing. Later steps depend on where earlier calls left the cursor, so the order of the lines
// matters.
TEST(IndexExports, FindWalkAndAutoOpen)
{
    Table t;
    t.column(u"N", coltype::CT_INTEGER, 4, 4, 0);
    IndexRecord &ix = t.index(u"n.qdx", {0});
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    int32_t key = 0;
    uint32_t r = 0;
    // An empty index answers key not found. One that has entries, but none at or above the value,
    // answers end of index instead.
    EXPECT_EQ(_DrvFindRecord(&ix, &key, &r), DBERR_KEY_NOT_FOUND);
    EXPECT_NE(ix.driverIndex, nullptr);  // opened on demand
    EXPECT_EQ(ix.openCount, 1u);
    EXPECT_NE(ix.lastUse, 0u);
    for (int32_t v : {5, 7, 9}) {
        key = v;
        ASSERT_EQ(_DrvAddKey(&ix, &key, uint32_t(v * 10)), 0);
    }
    // The close drops the handle and the counters, so the find below has to open the file again
    // and read back what the adds wrote.
    ASSERT_EQ(_DrvCloseIndex(&ix), 0);
    EXPECT_EQ(ix.driverIndex, nullptr);
    EXPECT_EQ(ix.lastUse, 0u);
    EXPECT_EQ(ix.openCount, 0u);
    key = 8;
    r = 0;
    // 8 is absent, so the cursor lands on the next higher key, 9, and its record 90 is returned
    // with a code that tells this from an exact hit.
    EXPECT_EQ(_DrvFindRecord(&ix, &key, &r), DBERR_MAYBE_FOUND_IT);
    EXPECT_EQ(r, 90u);
    int32_t out = 0;
    ASSERT_EQ(_DrvCurrentKey(&ix, &out, &r), 0);
    EXPECT_EQ(out, 9);
    EXPECT_EQ(_DrvNextKey(&ix, &out, &r), DBERR_END_OF_INDEX);
    key = 5;
    ASSERT_EQ(_DrvFindRecord(&ix, &key, &r), 0);
    EXPECT_EQ(r, 50u);
    EXPECT_EQ(_DrvPreviousKey(&ix, &out, &r), DBERR_TOP_OF_INDEX);
    // Bottom puts the cursor behind the last entry and top puts it before the first, so one step
    // back or forward returns that entry itself and does not skip it.
    ASSERT_EQ(_DrvBottomIndex(&ix), 0);
    ASSERT_EQ(_DrvPreviousKey(&ix, &out, &r), 0);
    EXPECT_EQ(out, 9);
    ASSERT_EQ(_DrvTopIndex(&ix), 0);
    ASSERT_EQ(_DrvNextKey(&ix, &out, &r), 0);
    EXPECT_EQ(out, 5);
    ASSERT_EQ(_DrvDeleteKey(&ix, &key, 50), 0);
    // The entry for key 5 and record 50 is gone after the first delete, so repeating the call
    // finds nothing.
    EXPECT_EQ(_DrvDeleteKey(&ix, &key, 50), DBERR_KEY_NOT_FOUND);
    EXPECT_EQ(_DrvFlushIndex(&ix), 0);
    EXPECT_EQ(_DrvCloseIndex(&ix), 0);
    // With the index closed there is nothing to flush or close, and both calls count this as
    // success.
    EXPECT_EQ(_DrvFlushIndex(&ix), 0);
    EXPECT_EQ(_DrvCloseIndex(&ix), 0);
    EXPECT_EQ(_DrvFindRecord(nullptr, &key, &r), DBERR_NULL_PTR_PARAM);
}

// The seek's promise, which the engine's scans rely on instead of stepping
// back: it lands on the first entry whose key is not below the value, so the
// entry before it is below, over runs of equal keys across pages, after
// deletes, and at both ends of the tree.
TEST(IndexExports, SeekLandsOnTheFirstKeyNotBelowTheValue)
{
    Table t;
    t.column(u"N", coltype::CT_INTEGER, 4, 4, 0);
    IndexRecord &ix = t.created(u"n.qdx", {0});
    std::vector<uint8_t> key(2 * (size_t(ix.keyLength) + 1));
    int32_t probe = 0;
    uint32_t r = 0;
    EXPECT_EQ(_DrvSeekKey(&ix, &probe, 4, key.data(), &r, nullptr), DBERR_KEY_NOT_FOUND);

    // Even keys only, so that odd values miss; one key in a run over several
    // leaves; records out of key order.
    std::set<std::pair<int32_t, uint32_t>> model;
    std::mt19937 gen(21);
    uint32_t record = 1;
    // Records are scattered by a multiplier modulo a prime: the first becomes 7919 and the
    // thirteenth 2944. They stay distinct and above zero, as there are far fewer than 100003 of
    // them.
    for (int32_t k = 0; k <= 400; k += 2) {
        const int copies = k == 200 ? 900 : 1 + int(gen() % 6);
        for (int c = 0; c < copies; ++c)
            model.insert({k, record++ * 7919u % 100003u});
    }
    // A set cannot be shuffled, so its entries are copied out to be added in random order.
    std::vector<std::pair<int32_t, uint32_t>> order(model.begin(), model.end());
    std::shuffle(order.begin(), order.end(), gen);
    for (const auto &[k, rec] : order)
        ASSERT_EQ(_DrvAddKey(&ix, &k, rec), 0);
    // Deleted keys: the first and last entries, every copy of some keys, a
    // part of the long run, and a random part of the rest.
    std::vector<std::pair<int32_t, uint32_t>> gone{*model.begin(), *model.rbegin()};
    for (const auto &e : model)
        if (e.first == 2 || e.first == 398 || (e.first >= 100 && e.first <= 110) ||
            (e.first == 200 && gen() % 3 == 0) || gen() % 5 == 0)
            gone.push_back(e);
    // An entry can be listed twice, since the first and last are put in beforehand and the loop
    // may pick them again. erase returns 0 the second time, which keeps the delete from being
    // asked for a missing entry.
    for (const auto &e : gone) {
        if (model.erase(e)) {
            ASSERT_EQ(_DrvDeleteKey(&ix, &e.first, e.second), 0);
        }
    }
    int32_t depth = 0;
    ASSERT_EQ(CheckIndexTree(static_cast<IndexHandle *>(ix.driverIndex), &depth), 0);
    ASSERT_GE(depth, 2);

    int toldOther = 0;
    for (probe = -3; probe <= 403; ++probe) {
        SCOPED_TRACE(probe);
        // Record numbers start above 0, so the pair with record 0 sorts before every entry of that
        // key, and lower_bound gives the first copy in the run.
        auto want = model.lower_bound({probe, 0});
        // Filled with a pattern, and differs with -1, so that output the seek fails to write
        // cannot pass for a result left by the previous round.
        std::fill(key.begin(), key.end(), uint8_t(0xEE));
        int32_t differs = -1;
        const int32_t rc = _DrvSeekKey(&ix, &probe, 4, key.data(), &r, &differs);
        if (want == model.end()) {
            EXPECT_EQ(rc, DBERR_END_OF_INDEX);
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(differs, 0);
            continue;
        }
        ASSERT_EQ(rc, want->first == probe ? 0 : DBERR_MAYBE_FOUND_IT);
        int32_t found = 0;
        std::memcpy(&found, key.data(), 4);
        EXPECT_EQ(found, want->first);
        EXPECT_EQ(r, want->second);
        // The cursor is on it: the next entry follows, and the one before is below.
        int32_t other = 0;
        uint32_t otherRecord = 0;
        auto after = std::next(want);
        // Told only of a next key that holds another value: never within a run.
        if (differs == 1) {
            ++toldOther;
            EXPECT_TRUE(after != model.end() && after->first != probe);
        } else {
            // 0 does not claim that the next entry has the same key. It only says that nothing was
            // told, so the model's next entry is not checked against it.
            EXPECT_EQ(differs, 0);
        }
        EXPECT_EQ(_DrvNextKey(&ix, &other, &otherRecord), after == model.end() ? DBERR_END_OF_INDEX : 0);
        if (after != model.end()) {
            EXPECT_EQ(std::make_pair(other, otherRecord), *after);
        }
        // The step forward moved the cursor, so the same seek is repeated to put it back before
        // stepping the other way.
        ASSERT_EQ(_DrvSeekKey(&ix, &probe, 4, key.data(), &r, nullptr), rc);
        const int32_t back = _DrvPreviousKey(&ix, &other, &otherRecord);
        if (want == model.begin()) {
            EXPECT_EQ(back, DBERR_TOP_OF_INDEX);
        } else {
            ASSERT_EQ(back, 0);
            EXPECT_EQ(std::make_pair(other, otherRecord), *std::prev(want));
            EXPECT_LT(other, probe);
        }
    }
    EXPECT_GT(toldOther, 20); // keys of one copy, told apart from the next in their leaf
}

// Texts compare exactly, case included, and only the first item of a key of
// several counts: the value's bytes lead the key and the rest is zero.
TEST(IndexExports, SeekComparesTheFirstItemExactly)
{
    Table t;
    t.column(u"S", coltype::CT_CHAR, 3, 6, 0);
    t.column(u"N", coltype::CT_INTEGER, 4, 4, 8);
    IndexRecord &ix = t.created(u"sn.qdx", {0, 1});
    // Two bytes for each byte of key length plus one more unit, because a step on a text key puts
    // its terminator at character position keyLength, not at byte keyLength.
    std::vector<uint8_t> key(2 * (size_t(ix.keyLength) + 1));
    // Taken from the record, where creating the index has filled it in, and not worked out from
    // the column widths.
    const int32_t numberAt = int32_t(ix.keyParts[1].keyOffset);
    const struct { const char16_t *text; int32_t n; uint32_t record; } rows[] = {
        {u"abc", 5, 1}, {u"ABC", 9, 2}, {u"Abd", 1, 3}, {u"abc", -4, 4}, {u"B", 0, 5}, {u"ABC", 2, 6},
    };
    for (const auto &row : rows) {
        std::fill(key.begin(), key.end(), uint8_t(0));
        PutText(key.data(), 0, 3, row.text);
        PutValue(key.data(), numberAt, row.n);
        ASSERT_EQ(_DrvAddKey(&ix, key.data(), row.record), 0);
    }
    // In exact order: "ABC" (2, then 9), "Abd", "B  ", "abc" (-4, then 5).
    const struct { const char16_t *value; int32_t rc; const char16_t *text; uint32_t record; } cases[] = {
        {u"ABC", 0, u"ABC", 6},
        {u"AB ", DBERR_MAYBE_FOUND_IT, u"ABC", 6},
        {u"ABD", DBERR_MAYBE_FOUND_IT, u"Abd", 3},
        {u"abc", 0, u"abc", 4},
        {u"aaa", DBERR_MAYBE_FOUND_IT, u"abc", 4},
        {u"Z  ", DBERR_MAYBE_FOUND_IT, u"abc", 4},
        {u"abd", DBERR_END_OF_INDEX, nullptr, 0},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> value(6);
        PutText(value.data(), 0, 3, c.value);
        uint32_t r = 99;
        std::fill(key.begin(), key.end(), uint8_t(0));
        // Only the text decides. "abc" must land on record 4, whose number is -4; were the zeros
        // behind the value compared too, that entry would count as below and the seek would go on
        // to 5. "Z  " lands there as well, because capitals sort before small letters.
        ASSERT_EQ(_DrvSeekKey(&ix, value.data(), uint32_t(value.size()), key.data(), &r, nullptr), c.rc);
        if (!c.text) {
            EXPECT_EQ(r, 0u);
            continue;
        }
        std::vector<uint8_t> want(6);
        PutText(want.data(), 0, 3, c.text);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), key.begin()));
        EXPECT_EQ(r, c.record);
    }
    uint32_t r = 0;
    EXPECT_EQ(_DrvSeekKey(nullptr, key.data(), 6, key.data(), &r, nullptr), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(_DrvSeekKey(&ix, key.data(), 6, nullptr, &r, nullptr), DBERR_NULL_PTR_PARAM);
}

// An explicit open sets the mode for the calls that follow: the add fails and does not reopen the
// file for writing, while the find still works.
TEST(IndexExports, ReadOnlyOpenAndDamagedFile)
{
    Table t;
    t.column(u"N", coltype::CT_INTEGER, 4, 4, 0);
    IndexRecord &ix = t.index(u"n.qdx", {0});
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    ASSERT_EQ(_DrvOpenIndex(&ix, 'R', 'W'), 0);
    int32_t key = 3;
    uint32_t r = 0;
    EXPECT_EQ(_DrvAddKey(&ix, &key, 1), DBERR_CRT_EBADF);
    EXPECT_EQ(_DrvFindRecord(&ix, &key, &r), DBERR_KEY_NOT_FOUND);
    // Closed before the file is changed from outside, so that the open below must read the header
    // again.
    EXPECT_EQ(_DrvCloseIndex(&ix), 0);

    auto bytes = t.c.read(u"/n.qdx");
    // Flips the first byte of the header page, which belongs to the signature word.
    bytes[2 * 4096] ^= 0xFF;
    t.c.write(u"/n.qdx", bytes);
    EXPECT_EQ(_DrvOpenIndex(&ix, 'U', 'W'), DBERR_BAD_INDEX_SIGNATURE);
    // The find tries to open the index on demand and passes on the code of that failed open. No
    // handle is left behind.
    EXPECT_EQ(_DrvFindRecord(&ix, &key, &r), DBERR_BAD_INDEX_SIGNATURE);
    EXPECT_EQ(ix.driverIndex, nullptr);
}

TEST(IndexExports, TextKeysTerminateAfterASuccessfulStep)
{
    Table t;
    t.column(u"S", coltype::CT_CHAR, 3, 6, 0);
    IndexRecord &ix = t.index(u"s.qdx", {0});
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    EXPECT_EQ(ix.keyKind, 2u);
    EXPECT_EQ(ix.keyLength, 8u);
    void *key = nullptr;
    ASSERT_EQ(_DrvAllocKey(&ix, &key), 0);
    PutText(static_cast<uint8_t *>(key), 0, 3, u"xyz");
    ASSERT_EQ(_DrvAddKey(&ix, key, 1), 0);
    // The three characters take 6 bytes and the key 8, yet the terminator goes to unit 8, which is
    // byte 16. Hence nine units, filled with a mark so that the written zero shows.
    std::vector<char16_t> out(9, u'#');
    uint32_t r = 0;
    ASSERT_EQ(_DrvTopIndex(&ix), 0);
    ASSERT_EQ(_DrvNextKey(&ix, out.data(), &r), 0);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(std::u16string(out.data(), 3), u"xyz");
    _DrvFreeKey(key);
}

// The row holds A at byte 0, B at 4 and the four-byte reference of V at 8. One index covers A, the
// other B with V and is unique, so a row can be accepted by the first and refused by the second.
TEST(IndexExports, IndexingARecordIsAllOrNothing)
{
    Table t;
    t.column(u"A", coltype::CT_INTEGER, 4, 4, 0);
    t.column(u"B", coltype::CT_CHAR, 2, 4, 4);
    t.column(u"V", coltype::CT_VARCHAR, 5, 4, 8);
    IndexRecord &ia = t.index(u"a.qdx", {0});
    IndexRecord &ib = t.index(u"b.qdx", {1, 2}, INDEXF_UNIQUE);
    ASSERT_EQ(_DrvCreateIndex(&ia), 0);
    ASSERT_EQ(_DrvCreateIndex(&ib), 0);
    uint8_t row[12] = {};
    PutValue(row, 0, int32_t(42));
    PutText(row, 4, 2, u"hi");
    ASSERT_EQ(_DrvIndexRecord(&t.table, row, 1), 0);

    // The varchar with no item becomes blanks in the key.
    void *key = nullptr;
    ASSERT_EQ(_DrvAllocKey(&ib, &key), 0);
    ASSERT_EQ(_DrvBuildKey(&ib, row, key), 0);
    // Two characters of B and five of V make 7 units, 14 bytes. The reference in the row is still
    // 0, which stands for no item.
    std::vector<char16_t> units(7);
    std::memcpy(units.data(), key, 14);
    EXPECT_EQ(std::u16string(units.data(), 7), u"hi     ");
    _DrvFreeKey(key);

    // A second row with the same unique key: its key in index a goes again.
    PutValue(row, 0, int32_t(43));
    EXPECT_EQ(_DrvIndexRecord(&t.table, row, 2), DBERR_DUP_UNIQUE_KEY);
    int32_t probe = 43;
    uint32_t r = 0;
    // 42 is the highest key left, so a search for 43 runs off the end. Had the key from the
    // refused row stayed, the result would be 0.
    EXPECT_EQ(_DrvFindRecord(&ia, &probe, &r), DBERR_END_OF_INDEX);
    probe = 42;
    EXPECT_EQ(_DrvFindRecord(&ia, &probe, &r), 0);
    EXPECT_EQ(r, 1u);

    // The same record again: index b keeps its own entry for record 1.
    PutValue(row, 0, int32_t(42));
    // Both indexes already hold this record. Undoing the refused call must remove only what that
    // call added, or the row's valid entry in b would be lost.
    EXPECT_EQ(_DrvIndexRecord(&t.table, row, 1), DBERR_DUP_UNIQUE_KEY);
    ASSERT_EQ(_DrvTopIndex(&ib), 0);
    std::vector<uint8_t> out(2 * (ib.keyLength + 1));
    EXPECT_EQ(_DrvNextKey(&ib, out.data(), &r), 0);
    EXPECT_EQ(r, 1u);

    // Unindexing reports the first failure and still goes on.
    ASSERT_EQ(_DrvDeleteKey(&ia, &probe, 1), 0);
    EXPECT_EQ(_DrvUnindexRecord(&t.table, row, 1), DBERR_KEY_NOT_FOUND);
    ASSERT_EQ(_DrvTopIndex(&ib), 0);
    EXPECT_EQ(_DrvNextKey(&ib, out.data(), &r), DBERR_END_OF_INDEX);
    EXPECT_EQ(_DrvIndexRecord(nullptr, row, 1), DBERR_NULL_PTR_PARAM);
}

// Integers are read lowest byte first, so {0, 1, 0, 0} is 256. The signed types give negative
// values and the counter does not. The eight-byte integer and the character text succeed with 0.
TEST(IndexExports, ConvertToDouble)
{
    struct Case {
        uint32_t type, width;
        std::vector<uint8_t> value;
        double expected;
    } cases[] = {
        {coltype::CT_TINYINT, 1, {0xFE}, -2.0},
        {coltype::CT_SMALLINT, 2, {0xFF, 0xFF}, -1.0},
        {coltype::CT_INTEGER, 4, {0, 1, 0, 0}, 256.0},
        {coltype::CT_COUNTER, 4, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {coltype::CT_BYTE, 1, {200}, 200.0},
        {coltype::CT_WORD, 2, {0xFF, 0xFF}, 65535.0},
        {coltype::CT_UPDATECOUNT, 2, {2, 0}, 2.0},
        {coltype::CT_LONGINT, 8, {1, 0, 0, 0, 0, 0, 0, 0}, 0.0},
        {coltype::CT_CHAR, 2, {'1', 0, '2', 0}, 0.0},
    };
    for (const Case &c : cases) {
        TableColumn col{};
        col.type = c.type;
        col.width = c.width;
        // Starts at -7, so that an expected 0.0 shows the call wrote it.
        double real = -7;
        EXPECT_EQ(_DrvConvertToDouble(&col, c.value.data(), &real), 0);
        EXPECT_DOUBLE_EQ(real, c.expected) << c.type;
    }
    TableColumn col{};
    col.type = coltype::CT_NUMERIC;
    col.width = 6;
    // Exactly six characters with no terminator: the column's width has to bound the read.
    char16_t text[6] = {u' ', u' ', u'1', u'2', u'.', u'5'};
    double real = 0;
    EXPECT_EQ(_DrvConvertToDouble(&col, text, &real), 0);
    EXPECT_DOUBLE_EQ(real, 12.5);
    col.type = coltype::CT_FLOAT;
    const double d = 3.25;
    EXPECT_EQ(_DrvConvertToDouble(&col, &d, &real), 0);
    EXPECT_DOUBLE_EQ(real, 3.25);
    col.type = coltype::CT_REAL;
    const float f = 1.5f;
    EXPECT_EQ(_DrvConvertToDouble(&col, &f, &real), 0);
    EXPECT_DOUBLE_EQ(real, 1.5);
}

// An index kept open between calls (an exclusive open) gives its grown
// cache back when asked, parked or open, and a fill of a new index in key
// order takes nothing of the budget; every key is found afterwards.
TEST(IndexExports, AKeptIndexsCacheGivenBackAndAFillInKeyOrderKeepEveryKey)
{
    ::setenv("KARST_CACHE_MB", "32", 1);
    // The level before any index is open. The inner block closes the table before the environment
    // variable is removed.
    const uint64_t before = qfs::cacheTaken();
    {
        Table t;
        t.db.openMode = 1; // exclusive: files stay open, caches grow
        t.column(u"N", coltype::CT_DWORD, 4, 4, 0);
        t.column(u"M", coltype::CT_DWORD, 4, 4, 4);
        IndexRecord &ix = t.created(u"n.qdx", {0});
        constexpr uint32_t kKeys = 60000;
        std::vector<uint32_t> keys(kKeys);
        // The product wraps at 32 bits before the remainder is taken, which scatters the keys
        // below 1000003. Values may repeat; the index is not unique and the records differ, so the
        // adds still succeed.
        for (uint32_t i = 0; i < kKeys; ++i)
            keys[i] = (i * 2654435761u) % 1000003u;
        for (uint32_t i = 0; i < kKeys; ++i)
            ASSERT_EQ(_DrvAddKey(&ix, &keys[i], i + 1), 0);
        // Looks up every 97th value only. It checks the return code and not the record, because a
        // repeated key may belong to several records.
        const auto everyKeyFound = [&](IndexRecord &x, const std::vector<uint32_t> &values) {
            for (uint32_t i = 0; i < values.size(); i += 97) {
                uint32_t r = 0;
                uint32_t key = values[i];
                ASSERT_EQ(_DrvFindRecord(&x, &key, &r), 0) << i;
            }
        };
        for (const bool parked : {false, true}) {
            SCOPED_TRACE(parked ? "parked" : "open");
            everyKeyFound(ix, keys);
            // The lookups must have grown the cache first, or the comparison after the trim would
            // hold without the trim doing anything.
            ASSERT_GT(qfs::cacheTaken(), before);
            if (parked)
                ASSERT_EQ(_DrvCloseIndex(&ix), 0);
            // In the second round the index is already closed but its cache is still held, so the
            // trim has to work without an open index. The lookups after it open the index again.
            ASSERT_EQ(_DrvTrimIndexCache(&ix), 0);
            EXPECT_EQ(qfs::cacheTaken(), before);
            everyKeyFound(ix, keys);
        }
        ASSERT_EQ(_DrvCloseIndex(&ix), 0);

        // The second index filled from its values in rising order.
        IndexRecord &fx = t.created(u"m.qdx", {1});
        std::vector<uint64_t> values(kKeys);
        std::vector<uint32_t> records(kKeys), sorted(kKeys);
        for (uint32_t i = 0; i < kKeys; ++i) {
            sorted[i] = 3 * i + 1;
            values[i] = sorted[i];
            records[i] = i + 1;
        }
        struct Batches {
            const std::vector<uint64_t> *values;
            const std::vector<uint32_t> *records;
            uint32_t at = 0;
        } batches{&values, &records};
        // Index n was closed without another trim and may still hold cache, so the fill is
        // measured from here and not from the level at the start.
        const uint64_t beforeFill = qfs::cacheTaken();
        ASSERT_EQ(_DrvAddSortedValues(
                      &fx,
                      [](void *context, const uint64_t **v, const uint32_t **r, uint32_t *count) -> int32_t {
                          // Hands out up to 4096 pairs a call: 60000 makes fourteen full batches
                          // and one of 2656. After that the count is 0, the only sign of the end
                          // it gives. Its position lives in the context because the function
                          // captures nothing.
                          auto *b = static_cast<Batches *>(context);
                          *count = std::min<uint32_t>(4096, uint32_t(b->values->size()) - b->at);
                          *v = b->values->data() + b->at;
                          *r = b->records->data() + b->at;
                          b->at += *count;
                          return 0;
                      },
                      &batches),
                  0);
        EXPECT_EQ(qfs::cacheTaken(), beforeFill);
        everyKeyFound(fx, sorted);
        // Read again, the cache grows as before.
        for (uint32_t i = 0; i < kKeys; ++i) {
            uint32_t r = 0, key = sorted[i];
            ASSERT_EQ(_DrvFindRecord(&fx, &key, &r), 0);
            // These values are all distinct, so here the exact record can be checked too.
            ASSERT_EQ(r, i + 1);
        }
        EXPECT_GT(qfs::cacheTaken(), beforeFill);
        ASSERT_EQ(_DrvCloseIndex(&fx), 0);
    }
    ::unsetenv("KARST_CACHE_MB");
}

// The added key is still waiting to be written when the file turns read-only, so the failure first
// shows at the close. The close reports it and still releases the handle; otherwise the record
// would stay tied to a file it cannot save.
TEST(IndexExports, CloseReportsAFailedWriteBack)
{
    Table t;
    t.column(u"N", coltype::CT_INTEGER, 4, 4, 0);
    IndexRecord &ix = t.index(u"n.qdx", {0});
    SetName(ix.filePath, 256, u"//memory/close.qdx");
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    int32_t key = 1;
    ASSERT_EQ(_DrvAddKey(&ix, &key, 1), 0);
    // From here on the file refuses every write.
    static_cast<IndexHandle *>(ix.driverIndex)->file->writable = false;
    EXPECT_EQ(_DrvCloseIndex(&ix), DBERR_CRT_EBADF);
    EXPECT_EQ(ix.driverIndex, nullptr);
    EXPECT_EQ(ix.openCount, 0u);
    // The in-memory file is dropped by its path, since it does not live in the test container.
    PagedDiscardMemory(u"//memory/close.qdx");

    // Without a container there is nowhere to keep an index file.
    t.db.volume = nullptr;
    IndexRecord &host = t.index(u"host.qdx", {0});
    EXPECT_EQ(_DrvCreateIndex(&host), DBERR_CRT_EBADF);
}

// The row holds only a four-byte reference; building the key fetches the text behind it and fits
// it to the column's five characters. "hello world" is cut to "hello" and "ab" is filled with
// blanks to five.
TEST(IndexExports, VarcharKeysComeFromTheVariableData)
{
    Table t;
    t.column(u"V", coltype::CT_VARCHAR, 5, 4, 0);
    VardataHandle &vd = t.table.vardata;
    vd.database = &t.db;
    vd.table = &t.table;
    SetName(vd.fileName, 32, u"T.vld");
    SetName(vd.path, 256, u"/T.vld");
    vd.accessLetter = u'U';
    vd.shareLetter = u'W';
    t.table.accessLetter = u'W';
    t.table.shareLetter = u'N';
    ASSERT_EQ(_DrvCreateVardata(&t.table), 0);
    IndexRecord &ix = t.index(u"v.qdx", {0});
    ASSERT_EQ(_DrvCreateIndex(&ix), 0);
    // Five characters take 10 bytes, but the key length is 12.
    EXPECT_EQ(ix.keyLength, 12u);
    struct Case {
        const char16_t *text;
        const char16_t *key;
    } cases[] = {{u"hello world", u"hello"}, {u"ab", u"ab   "}};
    void *key = nullptr;
    ASSERT_EQ(_DrvAllocKey(&ix, &key), 0);
    for (const Case &c : cases) {
        uint32_t ref = 0;
        ASSERT_EQ(_DrvAddVardataItem(&vd, -1, c.text, &ref), 0);
        uint8_t row[4];
        PutValue(row, 0, ref);
        ASSERT_EQ(_DrvBuildKey(&ix, row, key), 0);
        EXPECT_EQ(std::u16string(static_cast<char16_t *>(key), 5), std::u16string(c.key));
    }
    uint8_t row[4];
    PutValue(row, 0, uint32_t(999));  // no such item: the read fails
    // Unlike reference 0, which gives blanks, a reference to a missing item makes the build fail,
    // so no key is made from text that could not be read.
    EXPECT_NE(_DrvBuildKey(&ix, row, key), 0);
    _DrvFreeKey(key);
    // The fixture's destructor closes only indexes, so the variable data is closed here.
    _DrvCloseVardata(&vd);
}

// Loads the built library and looks the functions up by plain name, as a caller without the
// headers would. RTLD_NOW makes the load itself fail if a function the library needs cannot be
// resolved.
TEST(IndexExports, FoundByNameInTheLoadedDriver)
{
    void *lib = dlopen(ORVO_BIN_DIR "/libkarst2nt.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name :
         {"_DrvCreateIndex", "_DrvBuildKey", "_DrvConvertToDouble", "_DrvAllocKey", "_DrvFreeKey",
          "_DrvOpenIndex", "_DrvCloseIndex", "_DrvAddKey", "_DrvDeleteKey", "_DrvFindRecord",
          "_DrvCurrentKey", "_DrvNextKey", "_DrvPreviousKey", "_DrvFlushIndex", "_DrvTopIndex",
          "_DrvBottomIndex", "_DrvIndexRecord", "_DrvQueryIndexFile", "_DrvUnindexRecord"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

// Several inputs share one result, such as 106, 108, 110 and 111, which all give 1030, so the
// mapping cannot be turned back into the original code.
TEST(IndexExports, CodeMapping)
{
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},      {100, 1092}, {101, 1028}, {102, 1029}, {103, 1126}, {104, 1029},
        {105, 1077}, {106, 1030}, {107, 1093}, {108, 1030}, {109, 1094}, {110, 1030},
        {111, 1030}, {112, 1292}, {113, 1293}, {114, 1051}, {255, 1051}, {2, 1170},
        {9, 1167},   {12, 1094},  {13, 1168},  {24, 1169},  {28, 1171},  {5, 1173},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(MapIndexCode(in), out) << in;
}

} // namespace
} // namespace karst2nt
