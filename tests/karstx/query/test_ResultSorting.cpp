/*
 * Results and whole tables are sorted by column lists, and the order is read back through a column
 * that identifies the rows. Small cases use literal orders; the larger ones insert random rows,
 * keep a copy of them in a vector, sort that copy with std::stable_sort and compare the row
 * numbers in F6. The stable reference matters because equal rows must keep their insertion order.
 * Many tests repeat the same sort over several kinds of results, chosen by the select flags. The
 * last tests check refusals and time-outs, which must leave rows and options untouched, and they
 * put back the shared state they change.
 */
#include <algorithm>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"

using namespace selectfixture;

namespace {

// The parameter is wide enough for a dword such as 4294967295 to stay positive. Larger qword
// values do not fit, so the whole-number test passes its key texts directly.
std::u16string num(long long v) { return dbfixture::u16(std::to_string(v)); }
// Copies unit by unit without any conversion, which is enough for the ASCII column lists and type
// names used in traces.
std::string narrow(std::u16string_view t) { return std::string(t.begin(), t.end()); }

class ResultSorting : public SelectTest {};

TEST_F(ResultSorting, NumbersCompareAsTheirTypesSay)
{
    // Each column has a pair that a wrong sign would swap: 4294967295 read as signed is -1 and
    // would come before 5, and -1 read as unsigned would come after 0.
    makeTable(u"F1 dword, F2 smallint");
    insert({{u"F1", u"4294967295"}, {u"F2", u"0"}});
    insert({{u"F1", u"5"}, {u"F2", u"-1"}});
    std::int32_t h = select(u"*", 0);
    ASSERT_EQ(ops::SortResults(h, u"F1", 0), 0);
    EXPECT_EQ(column(h, u"F1"), u"5 4294967295");
    ASSERT_EQ(ops::SortResults(h, u"F2", 0), 0);
    EXPECT_EQ(column(h, u"F2"), u"-1 0");
}

// A sort orders binary keys by their bytes read as signed values, so 81 and
// FF come before 01 and 7F; a condition still compares them unsigned.
TEST_F(ResultSorting, BinaryKeysSortAsSignedBytes)
{
    makeTable(u"B binary(2), N integer");
    insert({{u"B", u"8100"}, {u"N", u"1"}});
    insert({{u"B", u"0100"}, {u"N", u"2"}});
    insert({{u"B", u"FF00"}, {u"N", u"3"}});
    insert({{u"B", u"7F00"}, {u"N", u"4"}});
    insert({{u"B", u"01FF"}, {u"N", u"5"}});
    for (std::int32_t flags : {0, std::int32_t(SELF_DYNAMIC), std::int32_t(SELF_MAKETABLE)}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        ASSERT_EQ(ops::SortResults(h, u"B", 0), 0);
        // As signed bytes, 81 is -127 and FF is -1, so rows 1 and 3 lead. Rows 5 and 2 share the
        // first byte 01, and the second decides: FF is -1 and comes before 00. 7F is the largest
        // and ends the list.
        EXPECT_EQ(column(h, u"N"), u"1 3 5 2 4");
        ASSERT_EQ(ops::SortResults(h, u"B", RESSORT_DESCENDING), 0);
        EXPECT_EQ(column(h, u"N"), u"4 2 5 3 1");
    }
    // The condition picks 8100 and FF00, which are above 7F00 only when bytes are unsigned.
    // Conditions and sorts thus disagree on the order of the same values.
    EXPECT_EQ(column(select(u"N", 0, -1, u"B > 7F00"), u"N"), u"1 3");
    // The table sort follows the same signed rule. The new select asks for no order, so it shows
    // the order in which the rows are now stored.
    ASSERT_EQ(ops::SortTable(ht, u"B", 0), 0);
    EXPECT_EQ(column(select(u"N", 0), u"N"), u"1 3 5 2 4");
}

TEST_F(ResultSorting, ColumnListGrammar)
{
    // All four combinations of 1 and 2, inserted in an order that none of the cases below expects,
    // so a sort that did nothing would fail.
    makeTable(u"F1 dword, F2 dword");
    for (auto [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {1, 1}, {2, 2}})
        insert({{u"F1", num(a)}, {u"F2", num(b)}});
    std::int32_t h = select(u"*", 0);
    auto pairs = [&] {
        std::u16string s;
        for (std::int32_t i = 0; i < count(h); ++i)
            s += text(h, i, u"F1") + text(h, i, u"F2") + u" ";
        return s;
    };
    // One set of results is sorted again and again, so nothing may carry over from the case
    // before. Option 1 makes descending the default, which a column's own asc overrides: F1 asc,F2
    // gives 12 11 22 21. A desc applies to its own column only. Names may be bracketed, an empty
    // item between commas is skipped, and columns may be given by number, with or without the #
    // sign.
    struct Case {
        const char16_t *list;
        std::int32_t options;
        std::int32_t code;
        const char16_t *order;
    } cases[] = {
        {u"F1 desc, F2", 0, 0, u"21 22 11 12 "},
        {u"F1, F2 asc", 0, 0, u"11 12 21 22 "},
        {u"  [F2] DESC ,, F1", 0, 0, u"12 22 11 21 "},
        {u"F1,F2", 1, 0, u"22 21 12 11 "},
        {u"F1 asc,F2", 1, 0, u"12 11 22 21 "},
        {u"#2, 1", 0, 0, u"11 21 12 22 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        ASSERT_EQ(ops::SortResults(h, c.list, c.options), c.code);
        EXPECT_EQ(pairs(), c.order);
    }
    // A list that fails must not sort by the part already read: F1 in the third list is valid, but
    // F9 is not, and the rows stay as the last good case left them.
    std::u16string before = pairs();
    EXPECT_EQ(ops::SortResults(h, u"F1 F2", 0), DBERR_INVALID_COL_NAME);
    EXPECT_EQ(ops::SortResults(h, u"", 0), DBERR_INVALID_COL_NAME);
    EXPECT_EQ(ops::SortResults(h, u"F1, F9", 0), DBERR_INVALID_COLUMN);
    EXPECT_EQ(pairs(), before);
    // Starts at a value other than 0, so the check below cannot pass unless the call really wrote
    // the options.
    std::int32_t options = -1;
    ASSERT_EQ(ops::QuerySelectOptions(h, &options), 0);
    EXPECT_EQ(options, 0); // the select's own flags are back
    // A null list sorts by every column.
    ASSERT_EQ(ops::SortResults(h, nullptr, 1), 0);
    // Option 1 reaches every column of the implied list: F1 descending, then F2 descending within
    // equal F1.
    EXPECT_EQ(pairs(), u"22 21 12 11 ");
    EXPECT_EQ(ops::SortResults(0, u"F1", 0), DBERR_NULL_HSELECT);
    EXPECT_EQ(ops::SortResults(ht, u"F1", 0), DBERR_INVALID_HSELECT);
}

TEST_F(ResultSorting, TextCaseFollowsTheNoCaseOption)
{
    makeTable(u"F1 char(4)");
    insert({{u"F1", u"a"}});
    insert({{u"F1", u"B"}});
    for (std::int32_t flags : {0, 16, 8}) {
        std::int32_t h = select(u"*", flags);
        // With case, B (66) comes before a (97) by character code. Option 2 on the next sort
        // ignores case and turns the two around.
        ASSERT_EQ(ops::SortResults(h, u"F1", 0), 0);
        EXPECT_EQ(column(h, u"F1"), u"B a");
        ASSERT_EQ(ops::SortResults(h, u"F1", 2), 0);
        EXPECT_EQ(column(h, u"F1"), u"a B");
    }
}

TEST_F(ResultSorting, TinyDoubleDifferencesAreEqualOnlyInMemory)
{
    makeTable(u"F1 float, F2 dword");
    // The two F1 values differ by 1e-17, so whether they count as equal decides if F2 has any say.
    insert({{u"F1", u"0.00000000000000001"}, {u"F2", u"1"}});
    insert({{u"F1", u"0"}, {u"F2", u"2"}});
    std::int32_t memory = select(u"*", 0);
    ASSERT_EQ(ops::SortResults(memory, u"F1, F2 desc", 0), 0);
    EXPECT_EQ(column(memory, u"F2"), u"2 1");
    // The sort before this one would give 2 1 under an exact comparison as well. This one tells
    // them apart: exactly compared, 0 would still put row 2 first, but equal keys leave it to F2,
    // giving 1 2.
    ASSERT_EQ(ops::SortResults(memory, u"F1, F2", 0), 0);
    EXPECT_EQ(column(memory, u"F2"), u"1 2");
    std::int32_t made = select(u"*", SELF_MAKETABLE);
    ASSERT_EQ(ops::SortResults(made, u"F1, F2", 0), 0);
    // In a made table the values stay different, so 0 comes before the tiny value and F2 is not
    // consulted.
    EXPECT_EQ(column(made, u"F2"), u"2 1");
}

// Rows of mixed types sorted by several keys against a reference sort. Equal
// rows keep their order in every kind of results.
TEST_F(ResultSorting, SeveralKeysOfMixedTypesMatchAStableReferenceSort)
{
    makeTable(u"F1 dword, F2 smallint, F3 char(6), F4 float, F6 dword");
    std::mt19937 rng(20240601);
    using Tuple = std::tuple<std::uint32_t, std::int16_t, std::u16string, long long, int>;
    std::vector<Tuple> rows;
    const char16_t *words[] = {u"alpha", u"beta", u"Gamma", u"delta", u"beta"};
    for (int i = 0; i < 300; ++i) {
        // About a third of the values lie above 4000000000, where a signed comparison would see
        // negative numbers and put them before 0 to 6. The small ranges in every column make ties
        // frequent, so the later keys get used.
        std::uint32_t a = rng() % 3 == 0 ? 4000000000u + rng() % 5 : rng() % 7;
        auto b = static_cast<std::int16_t>(static_cast<int>(rng() % 9) - 4);
        std::u16string w = words[rng() % 5];
        // The value is written with an exponent, so 15 becomes 15e-1, or 1.5. Steps of one half
        // are exact in binary and far larger than the differences that sorts in memory ignore.
        long long tenths = static_cast<long long>(rng() % 5) * 5; // F4 = tenths / 10
        rows.emplace_back(a, b, w, tenths, i + 1);
        insert({{u"F1", num(a)}, {u"F2", num(b)}, {u"F3", w}, {u"F4", num(tenths) + u"e-1"}, {u"F6", num(i + 1)}});
    }
    std::vector<Tuple> expected = rows;
    // The keys are taken in the order of the sort list, F2, F3, F1, F4, not in column order. Rows
    // equal in all four compare as equal both ways and keep their insertion order.
    std::stable_sort(expected.begin(), expected.end(), [](const Tuple &x, const Tuple &y) {
        if (std::get<1>(x) != std::get<1>(y))
            return std::get<1>(x) > std::get<1>(y); // F2 desc
        if (std::get<2>(x) != std::get<2>(y))
            return std::get<2>(x) < std::get<2>(y); // F3 asc, with case
        if (std::get<0>(x) != std::get<0>(y))
            return std::get<0>(x) < std::get<0>(y); // F1 asc, unsigned
        return std::get<3>(x) > std::get<3>(y);     // F4 desc
    });
    std::u16string want;
    // Row numbers are joined by single spaces, the form in which column() returns a whole column.
    for (const Tuple &t : expected)
        want += (want.empty() ? u"" : u" ") + num(std::get<4>(t));
    std::int32_t t2 = ht;
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags, -1, nullptr, t2);
        ASSERT_EQ(ops::SortResults(h, u"F2 desc, F3, F1 asc, F4 desc", 0), 0);
        EXPECT_EQ(column(h, u"F6"), want);
    }
}

// Texts that share their first characters, in both directions and both
// case rules, with a second key to break ties, against a reference sort.
TEST_F(ResultSorting, TextFirstKeysWithSharedBeginningsMatchAReferenceSort)
{
    makeTable(u"F1 char(8), F2 dword, F3 date, F6 dword");
    std::mt19937 rng(20261215);
    // The words are prefixes of one another or differ only in case, so a comparison that stops
    // early or mixes the case rules puts them wrong. The empty word is a prefix of every other and
    // comes first when ascending.
    const char16_t *words[] = {u"bank", u"banker", u"Bankrupt", u"ban", u"BANK", u"b", u"bAnKs", u"Zed", u"zebra", u""};
    // Written year first, the dates sort as texts in calendar order, so the reference can compare
    // them as strings.
    const char16_t *dates[] = {u"20240101", u"20231231", u"20240102", u"19991231"};
    struct Row {
        std::u16string word, date;
        int n, id;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i) {
        Row r{words[rng() % 10], dates[rng() % 4], static_cast<int>(rng() % 3), i + 1};
        rows.push_back(r);
        insert({{u"F1", r.word}, {u"F2", num(r.n)}, {u"F3", r.date}, {u"F6", num(r.id)}});
    }
    // Folds ASCII letters to upper case by subtracting 32, the distance between a (97) and A (65).
    // The word list holds no other letters.
    auto folded = [](std::u16string t) {
        for (auto &c : t)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
        return t;
    };
    // byDate replaces the word by the date as first key. The three switches restate what keys and
    // options say, and must be changed together with them.
    struct Case {
        const char16_t *keys;
        std::int32_t options;
        bool byDate, descending, noCase;
    };
    const Case cases[] = {
        {u"F1, F2", 0, false, false, false},
        {u"F1 desc, F2", 0, false, true, false},
        {u"F1, F2", 2, false, false, true},
        {u"F1 desc, F2", 2, false, true, true},
        {u"F3 desc, F2", 0, true, true, false},
    };
    for (const Case &c : cases) {
        // Each case starts again from insertion order. Sorting the previous case's vector further
        // would leave ties in that case's order and not in the table's.
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Row &x, const Row &y) {
            std::u16string a = c.byDate ? x.date : (c.noCase ? folded(x.word) : x.word);
            std::u16string b = c.byDate ? y.date : (c.noCase ? folded(y.word) : y.word);
            // A descending first key swaps only its own comparison. F2 stays ascending, as desc in
            // the list belongs to the column before it.
            if (a != b)
                return c.descending ? b < a : a < b;
            return x.n < y.n;
        });
        std::u16string want;
        for (const Row &r : expected)
            want += (want.empty() ? u"" : u" ") + num(r.id);
        for (std::int32_t flags : {0, 16, 8}) {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(&c - cases));
            std::int32_t h = select(u"*", flags);
            ASSERT_EQ(ops::SortResults(h, c.keys, c.options), 0);
            EXPECT_EQ(column(h, u"F6"), want);
        }
    }
}

// A whole-number key of every width and sign, alone and before a second
// key, in both directions: equal values keep their order.
TEST_F(ResultSorting, WholeNumberKeysOfEveryWidthMatchAStableReferenceSort)
{
    struct Case {
        const char16_t *type;
        std::vector<const char *> values;
    };
    // The values lie at the limits of each type and around the borders of narrower ones, such as
    // 255 and 256 for a word. A key read with the wrong width or sign moves at least some of them.
    const Case cases[] = {
        {u"tinyint", {"-128", "-1", "0", "1", "127"}},
        {u"smallint", {"-32768", "-300", "0", "255", "32767"}},
        {u"integer", {"-2147483648", "-65536", "0", "65535", "2147483647"}},
        {u"byte", {"0", "1", "127", "128", "255"}},
        {u"word", {"0", "255", "256", "32768", "65535"}},
        {u"dword", {"0", "65536", "2147483648", "4294967295"}},
        {u"longint", {"-9223372036854775808", "-4294967296", "-1", "0", "4294967296", "4611686018427387904"}},
        {u"qword", {"0", "1", "4294967296", "9223372036854775808", "18446744073709551615"}},
    };
    // A 128-bit integer holds both the lowest longint and the highest qword, so one comparison
    // serves all types. The digits are gathered as a positive number and negated at the end.
    auto value = [](const char *text) {
        __int128 v = 0;
        bool negative = *text == '-';
        for (const char *p = text + (negative ? 1 : 0); *p; ++p)
            v = v * 10 + (*p - '0');
        return negative ? -v : v;
    };
    std::mt19937 rng(20261216);
    int tableNo = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.type));
        std::u16string spec = u"F1 " + std::u16string(c.type) + u", F2 dword, F6 dword";
        // Every type gets a table of its own name, W1, W2 and so on, within the same database.
        std::u16string name = u"W" + num(++tableNo);
        makeTable(spec.c_str(), name.c_str());
        struct Row {
            __int128 key;
            int second, id;
        };
        std::vector<Row> rows;
        // At most six keys with three second values make 18 combinations, so 60 rows are sure to
        // contain full ties, which test that the sort is stable.
        for (int i = 0; i < 60; ++i) {
            const char *v = c.values[rng() % c.values.size()];
            Row r{value(v), static_cast<int>(rng() % 3), i + 1};
            rows.push_back(r);
            insert({{u"F1", dbfixture::u16(v)}, {u"F2", num(r.second)}, {u"F6", num(r.id)}});
        }
        for (const char16_t *keys : {u"F1", u"F1 desc", u"F1, F2 desc", u"F1 desc, F2"}) {
            std::u16string k = keys;
            // The directions are read from the list's own text, so the reference cannot drift away
            // from what is passed to the sort. In the list F1 alone, second is false and equal
            // keys are left in insertion order.
            bool descending = k.find(u"F1 desc") != std::u16string::npos;
            bool second = k.find(u"F2") != std::u16string::npos;
            bool secondDescending = k.find(u"F2 desc") != std::u16string::npos;
            std::vector<Row> expected = rows;
            std::stable_sort(expected.begin(), expected.end(), [&](const Row &x, const Row &y) {
                if (x.key != y.key)
                    return descending ? x.key > y.key : x.key < y.key;
                if (second && x.second != y.second)
                    return secondDescending ? x.second > y.second : x.second < y.second;
                return false;
            });
            std::u16string want;
            for (const Row &r : expected)
                want += (want.empty() ? u"" : u" ") + num(r.id);
            for (std::int32_t flags : {0, 16, 8}) {
                SCOPED_TRACE(narrow(keys) + " " + std::to_string(flags));
                std::int32_t h = select(u"*", flags);
                ASSERT_EQ(ops::SortResults(h, keys, 0), 0);
                EXPECT_EQ(column(h, u"F6"), want);
            }
        }
    }
}

// Thousands of rows whose text keys share their first characters and whose
// number keys repeat, by one and by several keys, in both directions: every
// row comes back once, in the order of a stable reference sort.
TEST_F(ResultSorting, ManyRowsWithRepeatedKeysMatchAStableReferenceSort)
{
    makeTable(u"F1 char(30), F2 dword, F3 longint, F6 dword");
    std::mt19937 rng(20261217);
    // The longest stem has 26 characters, and one more letter may follow, so every word fits into
    // char(30) uncut. A shortened text would make stored rows equal that differ in the reference.
    const char16_t *stems[] = {u"Station", u"station", u"Stat", u"Statistics-of-the-long-run", u"St", u"Z"};
    struct Row {
        std::u16string word;
        std::uint32_t n;
        long long big;
        int id;
    };
    std::vector<Row> rows;
    for (int i = 0; i < 3000; ++i) {
        std::u16string w = stems[rng() % 6];
        if (rng() % 2)
            w += static_cast<char16_t>(u'a' + rng() % 3);
        // A quarter of the values are the two highest dwords, the rest 0 to 2, so each value
        // recurs hundreds of times and unsigned order matters.
        std::uint32_t n = rng() % 4 == 0 ? 4294967295u - rng() % 2 : rng() % 3;
        // The products reach 4000000028 on either side of zero, beyond what a signed 32-bit key
        // could hold.
        long long big = (rng() % 2 ? -1 : 1) * static_cast<long long>(rng() % 5) * 1000000007LL;
        rows.push_back({w, n, big, i + 1});
        insert({{u"F1", w}, {u"F2", num(n)}, {u"F3", num(big)}, {u"F6", num(i + 1)}});
    }
    // Each case carries its own comparison, which must agree with keys and options. It orders only
    // by the listed keys, leaving ties to stable_sort.
    struct Case {
        const char16_t *keys;
        std::int32_t options;
        std::function<bool(const Row &, const Row &)> before;
    };
    auto folded = [](std::u16string t) {
        for (auto &c : t)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
        return t;
    };
    const Case cases[] = {
        {u"F1, F2", 0, [](const Row &x, const Row &y) { return x.word != y.word ? x.word < y.word : x.n < y.n; }},
        {u"F1 desc, F2 desc", 0,
         [](const Row &x, const Row &y) { return x.word != y.word ? x.word > y.word : x.n > y.n; }},
        {u"F1", 2, [&](const Row &x, const Row &y) { return folded(x.word) < folded(y.word); }},
        {u"F2", 0, [](const Row &x, const Row &y) { return x.n < y.n; }},
        {u"F2 desc, F3", 0, [](const Row &x, const Row &y) { return x.n != y.n ? x.n > y.n : x.big < y.big; }},
        {u"F3 desc", 0, [](const Row &x, const Row &y) { return x.big > y.big; }},
    };
    for (const Case &c : cases) {
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), c.before);
        std::u16string want;
        // The list holds all 3000 numbers, so a row that is lost or delivered twice shows up as
        // surely as one in the wrong place.
        for (const Row &r : expected)
            want += (want.empty() ? u"" : u" ") + num(r.id);
        for (std::int32_t flags : {0, 16}) {
            SCOPED_TRACE(narrow(c.keys) + " " + std::to_string(flags));
            std::int32_t h = select(u"*", flags);
            ASSERT_EQ(ops::SortResults(h, c.keys, c.options), 0);
            EXPECT_EQ(column(h, u"F6"), want);
        }
    }
}

// Long texts compare whole, however long the part they share; a row without
// a text comes before every row with one.
TEST_F(ResultSorting, LongTextKeysCompareWholeAndNoTextComesFirst)
{
    makeTable(u"F1 longvarchar, F2 dword, F6 dword");
    // All texts share these 290 characters unless one begins with Q, so the deciding character
    // usually comes only after them. A comparison limited to a shorter beginning would find them
    // equal.
    const std::u16string shared(290, u'q');
    struct Row {
        bool has;
        std::u16string text;
        int n, id;
    };
    std::vector<Row> rows;
    std::mt19937 rng(20261218);
    for (int i = 0; i < 200; ++i) {
        Row r{rng() % 8 != 0, shared + std::u16string(rng() % 300, static_cast<char16_t>(u'a' + rng() % 3)),
              static_cast<int>(rng() % 3), i + 1};
        if (rng() % 5 == 0)
            r.text = u"Q" + r.text; // below "q" with case, equal to it without
        rows.push_back(r);
        // A row without a text leaves F1 out of the insert altogether, which is not the same as
        // storing an empty text. The text generated for it stays in the vector but is never
        // compared.
        if (r.has)
            insert({{u"F1", r.text}, {u"F2", num(r.n)}, {u"F6", num(r.id)}});
        else
            insert({{u"F2", num(r.n)}, {u"F6", num(r.id)}});
    }
    for (bool descending : {false, true}) {
        std::vector<Row> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](const Row &x, const Row &y) {
            // Ascending, x comes first when only y has a text; descending, when only x has one.
            // Two rows that both lack a text are equal here and go on to F2.
            if (x.has != y.has)
                return descending ? x.has : y.has;
            if (x.has && x.text != y.text)
                return descending ? x.text > y.text : x.text < y.text;
            return x.n < y.n;
        });
        std::u16string want;
        for (const Row &r : expected)
            want += (want.empty() ? u"" : u" ") + num(r.id);
        for (std::int32_t flags : {0, 16, 8}) {
            SCOPED_TRACE(std::to_string(descending) + " " + std::to_string(flags));
            std::int32_t h = select(u"*", flags);
            ASSERT_EQ(ops::SortResults(h, descending ? u"F1 desc, F2 asc" : u"F1, F2", 0), 0);
            EXPECT_EQ(column(h, u"F6"), want);
        }
    }
}

// Rows held in memory are copies: updates, deletes, inserts and a pack of the
// table after the select leave its rows, their order and a later sort of
// them as they were.
TEST_F(ResultSorting, RowsHeldInMemoryKeepTheirValuesWhenTheTableChanges)
{
    for (std::int32_t flags : {0, std::int32_t(SELF_SORTA)}) {
        SCOPED_TRACE(flags);
        // The second pass needs another table name because the first pass's table is still in the
        // database.
        makeTable(u"F1 char(12), F2 dword, F6 dword", flags ? u"Sorted" : u"Plain");
        std::mt19937 rng(20261219);
        // F6 is unique and ends both sort lists below, so each order is complete and does not
        // depend on how the rows stood before. That is why h, sorted again, can be compared with
        // the rows of another select.
        for (int i = 0; i < 1500; ++i)
            insert({{u"F1", u"k" + num(rng() % 400)}, {u"F2", num(rng() % 7)}, {u"F6", num(i + 1)}});
        std::int32_t h = select(u"*", flags);
        ASSERT_EQ(ops::SortResults(h, u"F1, F6", 0), 0);
        std::vector<std::string> before = rowsOf(h);
        ASSERT_EQ(before.size(), 1500u);
        std::int32_t again = select(u"*", 0);
        ASSERT_EQ(ops::SortResults(again, u"F2 desc, F6", 0), 0);
        std::vector<std::string> secondBefore = rowsOf(again);

        // Numbers run from 1, so F6 < 700 covers 699 rows. They lose both sort keys, which would
        // change the order if either select read the table again.
        EXPECT_EQ(updateWhere(u"F6 < 700", {{u"F1", Variant::text(orvo::com::BStr(u"changed"))}, {u"F2", Variant::i4(0)}}),
                  699);
        // Takes rows 1001 to 1500. The pack further down then gives up their space, so results
        // that only remembered row positions would read other rows.
        EXPECT_EQ(deleteWhere(u"F6 > 1000"), 500);
        for (int i = 0; i < 50; ++i)
            insert({{u"F1", u"new"}, {u"F2", u"9"}, {u"F6", num(5000 + i)}});
        ASSERT_EQ(ops::PackTable(ht, 0), 0);

        EXPECT_EQ(rowsOf(h), before);
        EXPECT_EQ(rowsOf(again), secondBefore);
        // Sorted again, the copies give the other order as before the changes.
        ASSERT_EQ(ops::SortResults(h, u"F2 desc, F6", 0), 0);
        // A sort that fetched its keys from the table would find F2 = 0 in the 699 updated rows
        // and miss the 500 deleted ones.
        EXPECT_EQ(rowsOf(h), secondBefore);
    }
}

TEST_F(ResultSorting, SortedAndDistinctSelects)
{
    makeTable(u"F1 char(2)");
    for (const char16_t *v : {u"A", u"A", u"B", u"A"})
        insert({{u"F1", v}});
    EXPECT_EQ(column(select(u"*", SELF_SORTD), u"F1"), u"B A A A");
    EXPECT_EQ(column(select(u"*", SELF_SORTA | SELF_DYNAMIC), u"F1"), u"A A A B");
    // Distinct is asked for without a sort flag, yet the options read back include SELF_SORTA, so
    // such a select counts as sorted ascending.
    std::int32_t made = select(u"*", SELF_DISTINCT | SELF_MAKETABLE);
    EXPECT_EQ(column(made, u"F1"), u"A B");
    std::int32_t options = 0;
    ASSERT_EQ(ops::QuerySelectOptions(made, &options), 0);
    EXPECT_TRUE(options & SELF_SORTA);
}

TEST_F(ResultSorting, SortTablePacksSortsAndReindexes)
{
    makeTable(u"F1 dword, F2 char(8)");
    // The index is made before the rows and before the sort, so it has to follow every row to its
    // new place.
    ASSERT_EQ(ops::CreateIndex(ht, u"ByF1", u"F1", 0), 0);
    const char16_t *names[] = {u"pear", u"fig", u"apple", u"kiwi", u"date", u"lime"};
    for (int i = 0; i < 6; ++i)
        insert({{u"F1", num(i + 1)}, {u"F2", names[i]}});
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 = 4", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    ASSERT_EQ(ops::SortTable(ht, u"F2", 0), 0);
    EXPECT_EQ(column(select(u"F2", 0), u"F2"), u"apple date fig lime pear");
    // Looks up each remaining row by the indexed column. The row with F1 = 1 moves from first to
    // last place, as pear is the last name; an index that kept the old positions would lead to
    // apple instead.
    for (int id : {1, 2, 3, 5, 6}) {
        std::int32_t h = select(u"F2", 0, -1, (u"F1 = " + num(id)).c_str());
        EXPECT_EQ(column(h, u"F2"), names[id - 1]);
    }
    EXPECT_EQ(count(select(u"*", 0, -1, u"F1 = 4")), 0);
}

TEST_F(ResultSorting, SortTableWithoutPackingNeverBringsDeletedRowsBack)
{
    makeTable(u"F1 dword");
    for (int v : {5, 3, 9, 1, 7})
        insert({{u"F1", num(v)}});
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 = 9", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    // The deleted 9 keeps its place in the file without a pack. It would be the first row of a
    // descending sort, so it could not be overlooked if it came back.
    ASSERT_EQ(ops::SortTable(ht, u"F1 desc", TBSORT_NOPACK), 0);
    EXPECT_EQ(column(select(u"*", 0), u"F1"), u"7 5 3 1");
}

TEST_F(ResultSorting, SortTableChecks)
{
    makeTable(u"F1 dword");
    std::int32_t h = select(u"*", SELF_DYNAMIC);
    EXPECT_EQ(ops::SortTable(0, u"F1", 0), DBERR_NULL_HTABLE);
    EXPECT_EQ(ops::SortTable(h, u"F1", 0), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::SortTable(ht, u"F7", 0), DBERR_INVALID_COLUMN);
    // After a column name only a direction may follow, so a second name without a comma is an
    // error in the list and not a missing column.
    EXPECT_EQ(ops::SortTable(ht, u"F1 F1", 0), DBERR_INVALID_COL_NAME);
    // Clears the permission in the open database's own record. Only an EXPECT stands between this
    // and the line that restores it, so the flag comes back even if the check fails.
    db()->securityFlags &= ~DBSF_MODIFY_TABLE;
    EXPECT_EQ(ops::SortTable(ht, u"F1", 0), DBERR_NOT_PERMITTED);
    db()->securityFlags |= DBSF_MODIFY_TABLE;
}

// A database that may not change, or one inside a transaction, refuses
// the table sort before anything is locked.
TEST_F(ResultSorting, SortTableRefusesAReadOnlyDatabaseAndARunningTransaction)
{
    makeTable(u"F1 dword");
    for (int v : {3, 1, 2})
        insert({{u"F1", num(v)}});
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    // Exclusive access is taken out of the flags before read-only is added. The table's handle
    // belonged to the earlier opening, so it is fetched again by name after each reopening.
    ASSERT_EQ(open(project, (dbfixture::kAppOpen & ~OPEN_EXCLUSIVE) | OPEN_READONLY, &hdb), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    EXPECT_EQ(ops::SortTable(ht, u"F1", 0), DBERR_INSUFFICIENT_ACCESS);
    EXPECT_EQ(column(select(u"*", 0), u"F1"), u"3 1 2");
    // The select made on the read-only database is freed before that database is closed. Clearing
    // the list keeps the teardown from freeing the same handles again.
    for (std::int32_t h : selects)
        ops::FreeSelect(h);
    selects.clear();
    ASSERT_EQ(ops::CloseDb(hdb), 0);
    ASSERT_EQ(open(project, dbfixture::kAppOpen, &hdb), 0);
    ASSERT_EQ(ops::GetTableHandle(hdb, u"T1", &ht), 0);
    // A transaction as the lock layer reports it.
    LockHooks saved = GetLockHooks();
    // Only the transaction check is replaced in a copy of the hooks; the others keep working as
    // before.
    LockHooks running = saved;
    running.transactionActive = [](const TransactionHandle *) { return true; };
    SetLockHooks(running);
    // The buffer merely supplies a pointer that is not null. The replaced hook ignores its
    // argument and reports an active transaction, but any other use of the pointer would read zero
    // bytes.
    alignas(8) unsigned char fake[64] = {};
    TransactionHandle *before = db()->transaction;
    db()->transaction = reinterpret_cast<TransactionHandle *>(fake);
    // The code is stored and checked only after the pointer and the hooks are back, so neither the
    // failure path nor the select below meets the false transaction.
    std::int32_t rc = ops::SortTable(ht, u"F1", 0);
    db()->transaction = before;
    SetLockHooks(saved);
    EXPECT_EQ(rc, DBERR_ACTIVE_TRANSACTION);
    EXPECT_EQ(column(select(u"*", 0), u"F1"), u"3 1 2");
    // The same call now succeeds, which shows that the refusals left no lock behind and came from
    // the state alone.
    EXPECT_EQ(ops::SortTable(ht, u"F1", 0), 0);
    EXPECT_EQ(column(select(u"*", 0), u"F1"), u"1 2 3");
}

// A sort that cannot have its semaphore reports the time-out, leaves the
// rows as they were and puts the select's flags back.
TEST_F(ResultSorting, SortResultsReportsASemaphoreTimeOut)
{
    makeTable(u"F1 dword");
    for (int v : {3, 1, 2})
        insert({{u"F1", num(v)}});
    std::int32_t h = select(u"*", 0);
    auto *s = query::SelectOfHandle(h);
    ASSERT_NE(s, nullptr);
    // The call returns the wait that was in force, which is put back at the end. A short wait
    // keeps the two blocked sorts from holding up the test.
    std::uint32_t wait = query::SetSortLockWait(50);
    // A sort of rows in memory needs both semaphores, the results table's and the database's.
    // Blocking one at a time shows that each reports its own code.
    struct Case {
        const char *name;
        SemaphoreMutex *mutex;
        std::int32_t code;
    } cases[] = {
        {"results table", s->resultsTable->semaphore, DBERR_TABLE_SEM_TIMEOUT},
        {"database (rows in memory)", db()->semaphore, DBERR_DB_SEM_TIMEOUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.mutex, nullptr);
        // held tells the test that the semaphore is taken, and done tells the thread to let go.
        // Without waiting for held, the sort could run first and succeed.
        std::promise<void> held, done;
        std::thread holder([&] {
            c.mutex->lock();
            held.set_value();
            done.get_future().wait();
            c.mutex->unlock();
        });
        held.get_future().wait();
        std::int32_t options = -1;
        // These checks are EXPECTs because a return from here would destroy a thread that was not
        // joined, which ends the whole program.
        EXPECT_EQ(ops::SortResults(h, u"F1", 0), c.code);
        EXPECT_EQ(ops::QuerySelectOptions(h, &options), 0);
        EXPECT_EQ(options, 0);
        // Read while the other thread still holds the semaphore, so the rows are seen exactly as
        // the failed sort left them.
        EXPECT_EQ(column(h, u"F1"), u"3 1 2");
        done.set_value();
        holder.join();
    }
    query::SetSortLockWait(wait);
    // The same sort works once both semaphores are free, so the two time-outs did not damage the
    // select.
    EXPECT_EQ(ops::SortResults(h, u"F1", 0), 0);
    EXPECT_EQ(column(h, u"F1"), u"1 2 3");
}

} // namespace
