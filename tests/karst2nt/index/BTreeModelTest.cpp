// Randomised inserts, deletes and lookups checked against a sorted model.
// ORVO_INDEX_MODEL_OPS sets the number of operations (100,000 by default).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <random>
#include <set>
#include <tuple>

#include "IndexTestSupport.h"
#include "karst2nt/index/BTree.h"

namespace karst2nt {
namespace {

using test::Container;
using test::PutText;
using test::PutValue;

int64_t OperationCount()
{
    // atoll gives 0 for text that starts with no number, so such a value, like any below 1000,
    // ends up as 1000 operations.
    const char *env = std::getenv("ORVO_INDEX_MODEL_OPS");
    return env ? std::max<int64_t>(1000, std::atoll(env)) : 100000;
}

// The kind settles three things together: the index definition, the byte layout of a key and the
// rule that orders equal keys. A new kind needs its branch in the constructor, randomKey, bytes,
// fromBytes and entry.
enum class Kind { Integer, Text, TwoItems };

// The model's view of a key and an entry, in the index's order.
struct ModelKey {
    // The defaulted comparison takes the members in this order, so text decides before number.
    // Integer keys leave the text empty and compare by number alone. Text compares by code unit,
    // which puts 'A' (65) before 'a' (97), as the exact lookups here expect.
    std::u16string text;
    int64_t number = 0;
    auto operator<=>(const ModelKey &) const = default;
};
// record takes no part in the comparison; recordOrder, a one-to-one image of it, does. Two stored
// entries are therefore equal just when key and record number both agree, which is when the index
// must answer IX_DUPLICATE.
struct ModelEntry {
    ModelKey key;
    uint32_t recordOrder = 0;  // the tie-break order of the record number
    int32_t record = 0;
    bool operator<(const ModelEntry &o) const
    {
        return std::tie(key, recordOrder) < std::tie(o.key, o.recordOrder);
    }
};

class ModelRun {
public:
    // The path is kept as a pointer, so its text must outlive the run, as a literal does.
    // GoogleTest's fatal checks cannot stand in a constructor, hence EXPECT here and ASSERT in
    // reopen.
    ModelRun(Kind kind, QfsVolume *volume, const char16_t *path, uint32_t seed)
        : kind_(kind), volume_(volume), path_(path), rng_(seed)
    {
        const char16_t *def = kind == Kind::Integer ? u"[k] integer"
                            : kind == Kind::Text    ? u"[t] char(60)"
                                                    : u"[t] char(40), [n] integer";
        EXPECT_EQ(CreateIndexFile(volume, path, def, 4, 1, 0, 3, nullptr), 0);
        reopen();
    }
    ~ModelRun()
    {
        if (ix_)
            CloseIndexFile(ix_);
    }

    // Sends the tree through the file: the entry count that a fresh handle brings back must equal
    // the model's size. ix_ is cleared after a good close so that the destructor cannot close the
    // same handle twice.
    void reopen()
    {
        if (ix_) {
            ASSERT_EQ(CloseIndexFile(ix_), 0);
            ix_ = nullptr;
        }
        ASSERT_EQ(OpenIndexFile(volume_, path_, PAGED_READ_WRITE, 8, &ix_), 0);
        ASSERT_EQ(ix_->entries, int32_t(model_.size()));
    }

    ModelKey randomKey()
    {
        ModelKey k;
        switch (kind_) {
        case Kind::Integer:
            // There are 6001 possible values for some 30,000 operations of a default run, so keys
            // repeat under different record numbers and the tie-break gets used.
            k.number = std::uniform_int_distribution<int32_t>(-3000, 3000)(rng_);
            break;
        case Kind::Text:
        case Kind::TwoItems: {
            static const char16_t letters[] = u"aAbBcC z";
            const int len = std::uniform_int_distribution<int>(1, kind_ == Kind::Text ? 7 : 3)(rng_);
            // A blank drawn last is lost in the padding: "a" and "a " give the same key. Having
            // both cases of a letter in the set lets keys differ by case alone.
            for (int i = 0; i < len; ++i)
                k.text.push_back(letters[std::uniform_int_distribution<int>(0, 7)(rng_)]);
            // Keys are blank-padded to the item's width, as the model compares them.
            k.text.resize(kind_ == Kind::Text ? 60 : 40, u' ');
            if (kind_ == Kind::TwoItems)
                k.number = std::uniform_int_distribution<int32_t>(-5, 5)(rng_);
            break;
        }
        }
        return k;
    }

    std::vector<uint8_t> bytes(const ModelKey &k) const
    {
        std::vector<uint8_t> b(size_t(ix_->keyLength), 0);
        if (kind_ == Kind::Integer)
            PutValue(b.data(), 0, int32_t(k.number));
        else
            PutText(b.data(), 0, kind_ == Kind::Text ? 60 : 40, k.text);
        // The text takes 40 characters of two bytes, so the number starts at byte 80. fromBytes
        // reads the same layout back, and the two must change together.
        if (kind_ == Kind::TwoItems)
            PutValue(b.data(), 80, int32_t(k.number));
        return b;
    }

    ModelKey fromBytes(const uint8_t *b) const
    {
        ModelKey k;
        if (kind_ == Kind::Integer) {
            int32_t v;
            std::memcpy(&v, b, 4);
            k.number = v;
            return k;
        }
        const int n = kind_ == Kind::Text ? 60 : 40;
        k.text.resize(size_t(n));
        std::memcpy(k.text.data(), b, size_t(n) * 2);
        if (kind_ == Kind::TwoItems) {
            int32_t v;
            std::memcpy(&v, b + 80, 4);
            k.number = v;
        }
        return k;
    }

    ModelEntry entry(const ModelKey &k, int32_t record) const
    {
        // With one item, record -1 becomes 0x7FFFFFFF and 0 becomes 0x80000000, so an unsigned
        // comparison gives the signed order. With two items, record 256 becomes 0x00010000 and 1
        // becomes 0x01000000, so 256 sorts before 1.
        ModelEntry e{k, 0, record};
        // One-item keys break ties on the signed record number, several items
        // on its bytes in storage order.
        e.recordOrder = kind_ == Kind::TwoItems ? __builtin_bswap32(uint32_t(record))
                                                : uint32_t(record) ^ 0x80000000u;
        return e;
    }

    void insert()
    {
        ModelKey k = randomKey();
        int32_t record = std::uniform_int_distribution<int32_t>(-1000000, 1000000)(rng_);
        ModelEntry e = entry(k, record);
        // The model is asked before the call, because the expected code depends on the state
        // before the insert. The same key under another record number is a new entry, not a
        // duplicate.
        const bool present = model_.count(e) != 0;
        ASSERT_EQ(InsertEntry(ix_, bytes(k).data(), record), present ? IX_DUPLICATE : IX_OK);
        if (!present) {
            model_.insert(e);
            live_.push_back(e);
        }
    }

    void remove()
    {
        // One call in twenty, and each call on an empty model, asks for an entry that is not
        // there. Such a call leaves the tree and the model as they were.
        if (live_.empty() || std::uniform_int_distribution<int>(0, 19)(rng_) == 0) {
            ModelKey k = randomKey();
            ModelEntry e = entry(k, 2000001);  // never inserted
            ASSERT_EQ(DeleteEntry(ix_, bytes(k).data(), e.record), IX_NOT_FOUND);
            return;
        }
        size_t at = std::uniform_int_distribution<size_t>(0, live_.size() - 1)(rng_);
        ModelEntry e = live_[at];
        // The last element fills the gap, so removal takes constant time. The order of live_
        // carries no meaning; it serves only to pick a stored entry at random.
        live_[at] = live_.back();
        live_.pop_back();
        ASSERT_EQ(DeleteEntry(ix_, bytes(e.key).data(), e.record), IX_OK);
        model_.erase(e);
    }

    // The first model entry whose key is not below k (or above it).
    std::set<ModelEntry>::iterator lower(const ModelKey &k)
    {
        // 0 is the least recordOrder, so the bound falls before all entries of k.
        return model_.lower_bound(ModelEntry{k, 0, 0});
    }
    std::set<ModelEntry>::iterator upper(const ModelKey &k)
    {
        // upper_bound also steps past an entry whose recordOrder is UINT32_MAX itself, as record
        // -1 has in the two-item index.
        return model_.upper_bound(ModelEntry{k, UINT32_MAX, 0});
    }

    // expected must point at an entry, not at the end of the model. A failed ASSERT leaves only
    // this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void expectStep(int32_t rc, const std::vector<uint8_t> &key, int32_t record,
                    std::set<ModelEntry>::iterator expected)
    {
        ASSERT_EQ(rc, IX_OK);
        ASSERT_EQ(fromBytes(key.data()), expected->key);
        ASSERT_EQ(record, expected->record);
    }

    void lookup()
    {
        // Half of the queries take a stored key, so that hits are common; the others are random
        // and often fall between entries.
        ModelKey q = live_.empty() || std::uniform_int_distribution<int>(0, 1)(rng_)
                         ? randomKey()
                         : live_[std::uniform_int_distribution<size_t>(0, live_.size() - 1)(rng_)].key;
        std::vector<uint8_t> out(size_t(ix_->keyLength));
        int32_t record = 0;
        const int32_t rc = FindEntry(ix_, bytes(q).data(), &record, true, false);
        auto lo = lower(q);
        // An empty index answers IX_NOT_FOUND, not the IX_END of a key above all entries, so this
        // case comes before the comparison with end().
        if (model_.empty()) {
            ASSERT_EQ(rc, IX_NOT_FOUND);
            return;
        }
        if (lo == model_.end()) {
            ASSERT_EQ(rc, IX_END);
        } else {
            ASSERT_EQ(rc, lo->key == q ? IX_OK : IX_NEXT_GREATER);
            ASSERT_EQ(record, lo->record);
            int32_t r2 = 0;
            ASSERT_EQ(CurrentEntry(ix_, out.data(), &r2), IX_OK);
            ASSERT_NO_FATAL_FAILURE(expectStep(IX_OK, out, r2, lo));
        }
        // Each follow-up starts from the cursor the lookup left: on the entry lo, or behind the
        // last entry if lo is the end.
        switch (std::uniform_int_distribution<int>(0, 2)(rng_)) {
        case 0: {  // less: the entry before
            int32_t r2 = 0;
            const int32_t prc = PreviousEntry(ix_, out.data(), &r2);
            if (lo == model_.begin()) {
                ASSERT_EQ(prc, IX_TOP);
            } else {
                ASSERT_NO_FATAL_FAILURE(expectStep(prc, out, r2, std::prev(lo)));
            }
            break;
        }
        case 1: {  // greater: the first entry above the key
            auto up = upper(q);
            auto it = lo;
            int32_t r2 = 0, src = IX_OK;
            std::vector<uint8_t> k = out;
            // One step for each entry equal to q: three equal entries take three steps and end on
            // up. A key that was not found is skipped, since the cursor then already stands above
            // it.
            if (lo != model_.end() && lo->key == q) {
                for (; it != up; ++it)
                    src = NextEntry(ix_, k.data(), &r2);
                if (up == model_.end()) {
                    ASSERT_EQ(src, IX_END);
                } else {
                    ASSERT_NO_FATAL_FAILURE(expectStep(src, k, r2, up));
                }
            }
            break;
        }
        case 2: {  // range from the key to a second key
            ModelKey hi = randomKey();
            // With hi below q, end could lie before lo, and the loop would run past the end of the
            // model.
            if (hi < q)
                break;
            auto end = upper(hi);
            int32_t r2 = 0;
            for (auto it = lo; it != end; ++it) {
                // The lookup already stands on the first entry, so it is read in place; a
                // NextEntry here would skip it.
                if (it == lo) {
                    ASSERT_EQ(CurrentEntry(ix_, out.data(), &r2), IX_OK);
                } else {
                    ASSERT_EQ(NextEntry(ix_, out.data(), &r2), IX_OK);
                }
                ASSERT_NO_FATAL_FAILURE(expectStep(IX_OK, out, r2, it));
            }
            break;
        }
        }
        // An ordinary lookup ignores letter case: a stored key is found
        // through any case of its letters.
        if (kind_ != Kind::Integer && !live_.empty()) {
            // ASCII cases lie 32 apart, so 'a' (97) becomes 'A' (65) and back. Blanks, and with
            // them the padding, stay as they are.
            ModelKey k = live_[std::uniform_int_distribution<size_t>(0, live_.size() - 1)(rng_)].key;
            for (char16_t &c : k.text)
                if (c >= u'a' && c <= u'z')
                    c = char16_t(c - 32);
                else if (c >= u'A' && c <= u'Z')
                    c = char16_t(c + 32);
            int32_t r2 = 0;
            const int32_t crc = FindEntry(ix_, bytes(k).data(), &r2, false, false);
            ASSERT_TRUE(crc == IX_OK || crc == IX_NEXT_GREATER || crc == IX_END) << crc;
            if (crc == IX_OK) {
                ASSERT_EQ(CurrentEntry(ix_, out.data(), &r2), IX_OK);
                ModelKey found = fromBytes(out.data());
                ASSERT_EQ(found.text.size(), k.text.size());
                for (size_t i = 0; i < k.text.size(); ++i)
                    ASSERT_EQ(std::tolower(int(found.text[i])), std::tolower(int(k.text[i])));
            }
        }
    }

    // Compares the whole index with the model in both directions, then has CheckIndexTree go over
    // the structure. The first step after TopOfIndex gives the first entry, and the first step
    // back after BottomOfIndex gives the last.
    void walks()
    {
        std::vector<uint8_t> out(size_t(ix_->keyLength));
        int32_t r = 0;
        ASSERT_EQ(TopOfIndex(ix_), 0);
        for (auto it = model_.begin(); it != model_.end(); ++it) {
            const int32_t rc = NextEntry(ix_, out.data(), &r);
            ASSERT_NO_FATAL_FAILURE(expectStep(rc, out, r, it));
        }
        if (!model_.empty()) {
            ASSERT_EQ(NextEntry(ix_, out.data(), &r), IX_END);
        }
        ASSERT_EQ(BottomOfIndex(ix_), 0);
        for (auto it = model_.rbegin(); it != model_.rend(); ++it) {
            const int32_t rc = PreviousEntry(ix_, out.data(), &r);
            // A reverse iterator's base() is one past its element, so std::prev turns it into the
            // forward iterator expectStep takes.
            ASSERT_NO_FATAL_FAILURE(expectStep(rc, out, r, std::prev(it.base())));
        }
        if (!model_.empty()) {
            ASSERT_EQ(PreviousEntry(ix_, out.data(), &r), IX_TOP);
        }
        int32_t depth = 0;
        ASSERT_EQ(CheckIndexTree(ix_, &depth), 0);
        maxDepth = std::max(maxDepth, depth);
    }

    void run(int64_t ops)
    {
        // Five checkpoints in a run: 30,000 operations give one every 6000.
        const int64_t reopenEvery = std::max<int64_t>(ops / 5, 1);
        for (int64_t i = 0; i < ops; ++i) {
            // Grow for the first half, then shrink and grow in turn.
            const int insertShare = i < ops / 2 ? 80 : 45;
            // At 80 percent inserts, and with one removal in twenty finding nothing, 100
            // operations add about 61 entries. At 45 percent they take away about 7.
            if (std::uniform_int_distribution<int>(0, 99)(rng_) < insertShare) {
                ASSERT_NO_FATAL_FAILURE(insert());
            } else {
                ASSERT_NO_FATAL_FAILURE(remove());
            }
            if (i % 5 == 0) {
                ASSERT_NO_FATAL_FAILURE(lookup());
            }
            if ((i + 1) % reopenEvery == 0) {
                ASSERT_NO_FATAL_FAILURE(walks());
                ASSERT_NO_FATAL_FAILURE(reopen());
            }
        }
        // The same walk before and after the reopen shows that what the file holds is what the
        // open handle showed.
        ASSERT_NO_FATAL_FAILURE(walks());
        ASSERT_NO_FATAL_FAILURE(reopen());
        ASSERT_NO_FATAL_FAILURE(walks());
        // The loop watches live_ and does not count calls, because some removals ask for an absent
        // entry and shrink nothing.
        while (!live_.empty())
            ASSERT_NO_FATAL_FAILURE(remove());
        ASSERT_EQ(ix_->root, 0);
    }

    int32_t maxDepth = 0;

private:
    Kind kind_;
    QfsVolume *volume_;
    const char16_t *path_;
    std::mt19937 rng_;
    IndexHandle *ix_ = nullptr;
    // model_ and live_ hold the same entries at the end of each step: the set gives the order, the
    // vector gives a random pick.
    std::set<ModelEntry> model_;
    std::vector<ModelEntry> live_;
};

// One key kind per test, so that CTest runs the three walks side by side.
class IndexModel : public ::testing::TestWithParam<int> {};

TEST_P(IndexModel, RandomOperationsMatchASortedModel)
{
    // Declared before the run, so the run's destructor closes the index while the volume still
    // exists.
    Container c;
    const int64_t ops = OperationCount();
    struct Case {
        Kind kind;
        const char16_t *path;
        double share;
        int32_t leastDepth;
    } cases[] = {
        {Kind::Integer, u"/int.qdx", 0.3, 2},
        {Kind::Text, u"/text.qdx", 0.35, 3},
        {Kind::TwoItems, u"/two.qdx", 0.35, 3},
    };
    const Case &k = cases[GetParam()];
    // The first five characters name the case in a failure, for example "/text".
    SCOPED_TRACE(std::string(k.path, k.path + 5));
    ModelRun run(k.kind, c.volume(), k.path, uint32_t(20261215 + GetParam()));
    ASSERT_NO_FATAL_FAILURE(run.run(int64_t(double(ops) * k.share)));
    // Proves that the run was large enough to split nodes up to this depth, so that inner nodes
    // took part.
    EXPECT_GE(run.maxDepth, k.leastDepth);
}

// The range must cover exactly the indexes of the cases array, 0 to 2.
INSTANTIATE_TEST_SUITE_P(Kinds, IndexModel, ::testing::Range(0, 3));

} // namespace
} // namespace karst2nt
