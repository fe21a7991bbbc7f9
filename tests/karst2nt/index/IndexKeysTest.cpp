/*
 * Follows a key definition from text to ordered entries: type names are looked up, the text is
 * counted and parsed into items, layout gives the items offsets and a key length, and two raw
 * entries are then compared under the result. The order count, parse, layout matters, because
 * parsing is told how many items to expect and layout works on what it filled in. An entry is the
 * key's bytes followed by a four-byte record number that can break ties. Text items take two bytes
 * per character, and numbers are spelled out as little-endian bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IndexTestSupport.h"
#include "karst2nt/index/IndexKeys.h"

namespace karst2nt {
namespace {

using test::PutText;
using test::PutValue;
using test::U;

// Lookup ignores letter case, and several names may share a type. A default length of 0, as for
// char and varchar, means the name alone fixes no length.
TEST(KeyTypes, NamesMapToCodesAndDefaultLengths)
{
    struct Row {
        const char16_t *name;
        int32_t type, length;
    } rows[] = {
        {u"char", 1, 0},   {u"CHAR", 1, 0},     {u"date", 4, 8},     {u"timestamp", 6, 14},
        {u"word", 16, 2},  {u"short", 8, 2},    {u"Long", 9, 4},     {u"double", 10, 8},
        {u"int64", 22, 8}, {u"ULONGLONG", 23, 8}, {u"varchar", 20, 0}, {u"reserved3", 19, 0},
    };
    for (const Row &r : rows) {
        int32_t type = 0, length = -1;
        // The message narrows the first three characters to char so it can be printed; every name
        // in the table has at least four, so the range stays inside the literal.
        ASSERT_EQ(LookupKeyType(r.name, &type, &length), 0) << std::string(r.name, r.name + 3);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(length, r.length);
    }
    int32_t type = 0, length = 0;
    EXPECT_EQ(LookupKeyType(u"money", &type, &length), -1);
    EXPECT_EQ(LookupKeyType(u"", &type, &length), -1);
}

TEST(KeyTypes, WrittenNames)
{
    std::u16string s;
    // Writing a type is not the exact inverse of looking one up: type 23 is found under
    // "ULONGLONG" above but written as "qword".
    EXPECT_EQ(KeyTypeName(14, &s), 0);
    EXPECT_EQ(s, u"counter");
    EXPECT_EQ(KeyTypeName(18, &s), 0);
    EXPECT_EQ(s, u"word");  // and read back as type 16
    EXPECT_EQ(KeyTypeName(23, &s), 0);
    EXPECT_EQ(s, u"qword");
    // A code without a name returns -1 and still overwrites the string, so a caller that ignores
    // the result gets "Unknown" and not the previous name.
    EXPECT_EQ(KeyTypeName(0, &s), -1);
    EXPECT_EQ(s, u"Unknown");
    EXPECT_EQ(KeyTypeName(24, &s), -1);
}

// One definition with everything expected of it: the items after parsing and layout, the padded
// key length in bytes, and the text written back from those items.
struct ParseCase {
    const char16_t *text;
    std::vector<KeyItem> items;  // name, type, length, decimals, offset
    int32_t keyLength;
    const char16_t *written;
};

KeyItem Item(const char16_t *name, int32_t type, int32_t length, int32_t decimals, int32_t offset)
{
    // Zeroing the item first supplies the terminator that the copy below leaves out, so the name
    // must be shorter than the array.
    KeyItem it{};
    std::u16string n(name);
    std::copy(n.begin(), n.end(), it.name);
    it.type = type;
    it.length = length;
    it.decimals = decimals;
    it.offset = offset;
    return it;
}

TEST(KeyDefinitions, ParseLayOutAndWriteBack)
{
    // Offsets are in bytes and respect each type's alignment. In "[a] char(3), [b] integer" the
    // text fills bytes 0 to 5, the integer moves up to 8, and the key is 12 long. The total is
    // padded to a multiple of four as well: varchar(255) needs 510 bytes and gets 512. A type
    // given without a length takes its default, and decimals are kept for numeric but dropped for
    // decimal.
    const ParseCase cases[] = {
        {u"[F89] counter", {Item(u"F89", 14, 4, 0, 0)}, 4, u"F89 counter"},
        {u"[Name] CHAR(10), [Id] long", {Item(u"Name", 1, 10, 0, 0), Item(u"Id", 9, 4, 0, 20)}, 24,
         u"Name char(10), Id integer"},
        {u"amount numeric(10:2)", {Item(u"amount", 3, 10, 2, 0)}, 20, u"amount numeric(10:2)"},
        {u"rate decimal(8:3)", {Item(u"rate", 21, 8, 0, 0)}, 16, u"rate decimal(8)"},
        {u"x varchar", {Item(u"x", 20, 255, 0, 0)}, 512, u"x varchar(255)"},
        {u"\"two words\" smallint", {Item(u"two words", 8, 2, 0, 0)}, 4, u"two words smallint"},
        {u"[a] char(3), [b] integer", {Item(u"a", 1, 3, 0, 0), Item(u"b", 9, 4, 0, 8)}, 12,
         u"a char(3), b integer"},
        {u"[a] smallint, [b] float", {Item(u"a", 8, 2, 0, 0), Item(u"b", 10, 8, 0, 8)}, 16,
         u"a smallint, b float"},
        // Only char, numeric, binary, varchar and decimal take a length.
        {u"[n] integer(9), [b] binary(3), [c] byte", {Item(u"n", 9, 4, 0, 0), Item(u"b", 12, 3, 0, 4),
          Item(u"c", 15, 1, 0, 7)}, 8, u"n integer, b binary(3), c byte"},
        {u"[c] char(10)", {Item(u"c", 1, 10, 0, 0)}, 20, u"c char(10)"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const int32_t n = CountKeyItems(c.text);
        // Stops the case on a wrong count, since the count sizes the array and the loop below
        // indexes both lists with it.
        ASSERT_EQ(n, int32_t(c.items.size()));
        std::vector<KeyItem> items(static_cast<size_t>(n));
        ASSERT_EQ(ParseKeyDefinition(c.text, items.data(), n), 0);
        int32_t K = 0;
        // Offsets and the key length are checked after this call, which derives them from the
        // parsed types and lengths.
        ASSERT_EQ(LayoutKey(items.data(), n, &K), 0);
        EXPECT_EQ(K, c.keyLength);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(std::u16string(items[size_t(i)].name), std::u16string(c.items[size_t(i)].name));
            EXPECT_EQ(items[size_t(i)].type, c.items[size_t(i)].type);
            EXPECT_EQ(items[size_t(i)].length, c.items[size_t(i)].length);
            EXPECT_EQ(items[size_t(i)].decimals, c.items[size_t(i)].decimals);
            EXPECT_EQ(items[size_t(i)].offset, c.items[size_t(i)].offset);
        }
        std::u16string out;
        // The written form is normalised, not a copy of the input: brackets and quotes go, type
        // names become lower case, and synonyms collapse, so "[Id] long" comes back as "Id
        // integer".
        FormatKeyDefinition(items.data(), n, &out);
        EXPECT_EQ(out, std::u16string(c.written));
    }
}

TEST(KeyDefinitions, WidthsOfTextTypesCountUnits)
{
    std::vector<KeyItem> items(1);
    ASSERT_EQ(ParseKeyDefinition(u"x varchar", items.data(), 1), 0);
    // The item's length stays 255 characters while its width is 255 * 2 = 510 bytes, without the
    // padding that layout adds to the whole key.
    EXPECT_EQ(KeyItemWidth(items[0]), 510);
    ASSERT_EQ(ParseKeyDefinition(u"amount numeric(10:2)", items.data(), 1), 0);
    EXPECT_EQ(KeyItemWidth(items[0]), 20);
    ASSERT_EQ(ParseKeyDefinition(u"[d] date", items.data(), 1), 0);
    EXPECT_EQ(KeyItemWidth(items[0]), 16);
}

TEST(KeyDefinitions, UnknownTypeOrMissingTypeFails)
{
    std::vector<KeyItem> items(2);
    // One unknown type fails the whole definition, even after a good item. A name with no type
    // fails too, bracketed or bare, and so does asking for two items where the text holds one.
    EXPECT_EQ(ParseKeyDefinition(u"x money(4)", items.data(), 1), KEY_BAD_DEFINITION);
    EXPECT_EQ(ParseKeyDefinition(u"[a] integer, [b] blob", items.data(), 2), KEY_BAD_DEFINITION);
    EXPECT_EQ(ParseKeyDefinition(u"[a]", items.data(), 1), KEY_BAD_DEFINITION);
    EXPECT_EQ(ParseKeyDefinition(u"name", items.data(), 1), KEY_BAD_DEFINITION);
    EXPECT_EQ(ParseKeyDefinition(u"[a] integer", items.data(), 2), KEY_BAD_DEFINITION);
}

// One-item key definitions for the comparator cases.
struct OneItem {
    std::vector<KeyItem> items;
    // Points into the items vector above, so that vector must not be resized after construction,
    // and a copied OneItem would still refer to the original's items.
    KeyDefinition def;
    explicit OneItem(const char16_t *text)
    {
        const int32_t n = CountKeyItems(text);
        items.resize(size_t(n));
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(ParseKeyDefinition(text, items.data(), n), 0);
        EXPECT_EQ(LayoutKey(items.data(), n, &def.keyLength), 0);
        def.items = items.data();
        def.count = n;
        // A single item selects the comparator of its own type; 0 stands for a key of several
        // items, compared one after another.
        def.comparator = n == 1 ? items[0].type : 0;
    }
    // The four extra bytes hold the record number. Everything starts at zero, so bytes a test
    // leaves unset are equal in both entries.
    std::vector<uint8_t> entry() const { return std::vector<uint8_t>(size_t(def.keyLength) + 4, 0); }
    void setRecord(std::vector<uint8_t> &e, int32_t r) const { PutValue(e.data(), def.keyLength, r); }
};

// The pairs are chosen so that character order would often mislead: in "  -5" against " -12" the
// blank sorts before the minus sign, yet -5 is the greater value.
TEST(Comparators, NumericTextOrdersByValue)
{
    OneItem k(u"[n] numeric(4:0)");
    struct Case {
        const char16_t *a, *b;
        int32_t expected;
    } cases[] = {
        {u"  -5", u" -12", 1},  {u" -12", u" -34", 1}, {u"  12", u"  34", -1},
        {u"   7", u"  12", -1}, {u"  -1", u"   3", -1}, {u"  12", u"  12", 0},
    };
    for (const Case &c : cases) {
        auto a = k.entry(), b = k.entry();
        PutText(a.data(), 0, 4, c.a);
        PutText(b.data(), 0, 4, c.b);
        // The fourth argument lets the record number decide between equal keys; the fifth makes
        // text comparison case-sensitive.
        EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), c.expected);
        // Swapping the entries must flip the sign, or sorting and searching would disagree about
        // the order.
        EXPECT_EQ(CompareEntries(k.def, b.data(), a.data(), false, true), -c.expected);
    }
}

TEST(Comparators, FloatToleranceAndTieBreak)
{
    OneItem k(u"[f] float");
    auto a = k.entry(), b = k.entry();
    PutValue(a.data(), 0, 0.0);
    PutValue(b.data(), 0, 1e-17);
    k.setRecord(a, 9);
    k.setRecord(b, 2);
    // A difference of 1e-17 counts as equal, so with the tie-break on, the next check is decided
    // by record 9 against record 2.
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), 0);
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), true, true), 1);
    PutValue(b.data(), 0, 1e-3);
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), -1);
    // Record numbers compare signed for one-item keys.
    PutValue(b.data(), 0, 0.0);
    k.setRecord(b, -1);
    // Read as unsigned, -1 would be the largest record number and the result would be -1 instead
    // of 1.
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), true, true), 1);
}

TEST(Comparators, TextCaseOption)
{
    OneItem k(u"[c] char(3)");
    auto a = k.entry(), b = k.entry();
    PutText(a.data(), 0, 3, u"abc");
    PutText(b.data(), 0, 3, u"ABC");
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, false), 0);
    // With case respected, code order applies: 'A' (0x41) comes before 'a' (0x61).
    EXPECT_EQ(CompareEntries(k.def, b.data(), a.data(), false, true), -1);
    // A NUL at the same place ends the comparison.
    PutText(a.data(), 0, 3, std::u16string(u"a\0x", 3));
    // The explicit length of 3 is needed, since a string built from the bare literal would end at
    // the NUL and lose the character after it.
    PutText(b.data(), 0, 3, std::u16string(u"a\0y", 3));
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), 0);
}

TEST(Comparators, SeveralItemsTieBreakOnRecordBytes)
{
    OneItem k(u"[a] integer, [b] integer");
    auto a = k.entry(), b = k.entry();
    k.setRecord(a, 256);  // bytes 00 01 00 00
    k.setRecord(b, 1);    // bytes 01 00 00 00
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), 0);
    // The first differing byte decides, 00 against 01, so record 256 sorts before record 1. A
    // one-item key would order them the other way, by number.
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), true, true), -1);
    // Offset 4 is the second item, reached because the first items are equal.
    PutValue(a.data(), 4, int32_t(-1));
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), true, true), -1);  // signed
}

TEST(Comparators, NumberTypes)
{
    // Signed and unsigned types get the same bytes and must disagree: 00 80 is -32768 as smallint
    // but 32768 as word. The second longint row has equal high halves, so its low halves must
    // decide.
    struct Case {
        const char16_t *def;
        std::vector<uint8_t> a, b;
        int32_t expected;
    } cases[] = {
        {u"[t] tinyint", {0xFF}, {0x01}, -1},
        {u"[y] byte", {0xFF}, {0x01}, 1},
        {u"[s] smallint", {0x00, 0x80}, {0x01, 0x00}, -1},
        {u"[w] word", {0x00, 0x80}, {0x01, 0x00}, 1},
        {u"[i] integer", {0, 0, 0, 0x80}, {1, 0, 0, 0}, -1},
        {u"[d] dword", {0, 0, 0, 0x80}, {1, 0, 0, 0}, 1},
        {u"[c] counter", {2, 0, 0, 0}, {1, 0, 0, 0}, 1},
        {u"[l] longint", {0, 0, 0, 0, 0, 0, 0, 0x80}, {1, 0, 0, 0, 0, 0, 0, 0}, -1},
        {u"[l] longint", {0xFF, 0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0}, 1},
        {u"[q] qword", {0, 0, 0, 0, 0, 0, 0, 0x80}, {1, 0, 0, 0, 0, 0, 0, 0}, 1},
        {u"[b] binary(3)", {1, 2, 0xFF}, {1, 2, 0x01}, 1},
        {u"[o] boolean", {'T', 0}, {'F', 0}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.def, c.def + std::char_traits<char16_t>::length(c.def)));
        OneItem k(c.def);
        auto a = k.entry(), b = k.entry();
        std::memcpy(a.data(), c.a.data(), c.a.size());
        std::memcpy(b.data(), c.b.data(), c.b.size());
        EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), c.expected);
        // The same value inside a key of two items compares the same way.
        std::u16string two = std::u16string(c.def) + u", [z] byte";
        // Two items switch from the type's own comparator to the item-by-item one. The added byte
        // is zero in both entries, so the first item still settles the result.
        OneItem k2(two.c_str());
        auto a2 = k2.entry(), b2 = k2.entry();
        std::memcpy(a2.data(), c.a.data(), c.a.size());
        std::memcpy(b2.data(), c.b.data(), c.b.size());
        EXPECT_EQ(CompareEntries(k2.def, a2.data(), b2.data(), false, true), c.expected);
    }
}

TEST(Comparators, RealAndDecimal)
{
    OneItem r(u"[r] real");
    auto a = r.entry(), b = r.entry();
    PutValue(a.data(), 0, 1.0f);
    // Floats just above 1 are about 1.2e-7 apart, so this literal is stored as exactly 1.0f.
    PutValue(b.data(), 0, 1.00000001f);
    EXPECT_EQ(CompareEntries(r.def, a.data(), b.data(), false, true), 0);
    PutValue(b.data(), 0, 2.0f);
    EXPECT_EQ(CompareEntries(r.def, a.data(), b.data(), false, true), -1);

    OneItem d(u"[d] decimal(6)");
    auto x = d.entry(), y = d.entry();
    PutText(x.data(), 0, 6, u" 12.5 ");
    // Exponents and surrounding blanks are accepted, so this reads as 13 and exceeds 12.5.
    PutText(y.data(), 0, 6, u"1.3e1 ");
    EXPECT_EQ(CompareEntries(d.def, x.data(), y.data(), false, true), -1);
    PutText(y.data(), 0, 6, u"abc");  // unreadable reads as 0
    EXPECT_EQ(CompareEntries(d.def, x.data(), y.data(), false, true), 1);
    EXPECT_DOUBLE_EQ(ParseDecimalText(u"  12.5", 6), 12.5);
}

TEST(Comparators, DateInSeveralItemsRespectsCase)
{
    OneItem k(u"[d] date, [c] char(2)");
    auto a = k.entry(), b = k.entry();
    PutText(a.data(), 0, 8, u"2020010a");
    PutText(b.data(), 0, 8, u"2020010A");
    // The date ignores the case option: 'a' and 'A' still differ although case is switched off.
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, false), 1);
    PutText(a.data(), 0, 8, u"20200101");
    PutText(b.data(), 0, 8, u"20200101");
    // The date takes 8 * 2 = 16 bytes, so the text starts at 16. With equal dates it decides, and
    // unlike the date it follows the case option.
    PutText(a.data(), 16, 2, u"ab");
    PutText(b.data(), 16, 2, u"AB");
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, false), 0);
    EXPECT_EQ(CompareEntries(k.def, a.data(), b.data(), false, true), 1);
}

} // namespace
} // namespace karst2nt
