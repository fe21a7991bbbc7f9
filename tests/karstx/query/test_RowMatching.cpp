/*
 * Checks how a row is tested against a condition text, and the comparators, pattern matchers and
 * text readers beneath that. A fixture holds a table with a single row; a test writes a column of
 * that row, then Match builds an expression from a text, evaluates it on the row and frees it.
 * Columns are addressed by the position in which the constructor added them, so that order is
 * shared by the whole fixture. The plain TEST cases need no table and call the lower functions
 * directly, mostly to pin their exact result codes.
 */
#include <gtest/gtest.h>

#include "FakeTable.h"
#include "karstx/query/ConditionExpression.h"
#include "karstx/query/RowMatching.h"
#include "karstx/query/TextReaders.h"
#include "karstx/query/ValueComparators.h"

using namespace karstx::query;
using querytest::FakeTable;

namespace {

// A table of one column of each kind the cases need, and one row to test.
class MatchTest : public ::testing::Test {
protected:
    // The default argument gives TEST_F the default constructor it needs, while a derived fixture
    // can still pass true.
    explicit MatchTest(bool caseSensitive = false) : t(caseSensitive)
    {
        // Tests reach columns by position through t.Col, from 0 for C to 11 for S. A new column
        // must go after S, and AndBindsMoreStronglyThanOr, which expects its own three at 12 to
        // 14, must then move too.
        t.AddColumn(u"C", CT_CHAR, 12);
        t.AddColumn(u"L", CT_LONGVARCHAR);
        t.AddColumn(u"V", CT_VARCHAR, 8);
        t.AddColumn(u"I", CT_INTEGER);
        t.AddColumn(u"D", CT_FLOAT);
        t.AddColumn(u"R", CT_REAL);
        t.AddColumn(u"B", CT_BINARY, 2);
        t.AddColumn(u"Y", CT_BOOLEAN);
        // Six characters wide with two decimals, so values are stored padded to that form, as in "
        // 1.50".
        t.AddColumn(u"N", CT_NUMERIC, 6).decimals = 2;
        t.AddColumn(u"M", CT_DECIMAL, 8);
        t.AddColumn(u"Q", CT_QWORD);
        t.AddColumn(u"S", CT_SMALLINT);
        // Comes after the columns so that the row has room for them; a test that adds more columns
        // has to widen the row itself.
        t.AddRow();
    }
    // Match of the row against a condition text; -1 when it does not build.
    int Match(const char16_t *text, std::int32_t rowId = 1)
    {
        // A code from either the build or the evaluation comes back negated, which leaves 0 and 1
        // free to mean no match and match. A test can thus expect a failure by its code.
        ExpressionHandle *h = nullptr;
        int rc = QuickExpressionImpl(&t.table, text, &h);
        if (rc)
            return -rc;
        int m = -1;
        rc = MatchRowToExpression(h, t.Row(0), rowId, &m);
        // Freed before the result is looked at, so that a failed evaluation does not leak the
        // expression.
        FreeExpressionImpl(h);
        return rc ? -rc : m;
    }
    FakeTable t;
};

// Repeats the fixture's columns over a table made with case sensitivity on, to show where the
// database's rule changes a result.
class CaseSensitiveMatchTest : public MatchTest {
protected:
    CaseSensitiveMatchTest() : MatchTest(true) {}
};

TEST_F(MatchTest, CharFollowsDatabaseCaseButLongTextIsExact)
{
    t.SetText(0, t.Col(0), u"abc");
    t.SetLongText(0, t.Col(1), u"abc");
    EXPECT_EQ(Match(u"C = 'ABC'"), 1);
    // Ignoring case, "abc" lies before "ABD". Compared exactly it would not, since 'a' (0x61) is
    // above 'A' (0x41).
    EXPECT_EQ(Match(u"C < 'ABD'"), 1);
    EXPECT_EQ(Match(u"L = 'abc'"), 1);
    EXPECT_EQ(Match(u"L = 'ABC'"), 0);
    // Unlike = on the same long text, has follows the database's case rule and finds the b.
    EXPECT_EQ(Match(u"L has 'B'"), 1);
    EXPECT_EQ(Match(u"L ne 'ABC'"), 1);
}

TEST_F(CaseSensitiveMatchTest, CharComparesExactly)
{
    t.SetText(0, t.Col(0), u"abc");
    EXPECT_EQ(Match(u"C = 'ABC'"), 0);
    EXPECT_EQ(Match(u"C = 'abc'"), 1);
    EXPECT_EQ(Match(u"C has 'B'"), 0);
}

TEST_F(MatchTest, VarcharIsReadFromVariableData)
{
    t.SetLongText(0, t.Col(2), u"hello");
    EXPECT_EQ(Match(u"V = 'HELLO'"), 1);
    EXPECT_EQ(Match(u"V like 'h*o'"), 1);
    EXPECT_EQ(Match(u"V in 'x', 'hello'"), 1);
    t.SetLongText(0, t.Col(2), u"");
    EXPECT_EQ(Match(u"V = ''"), 1);
    // Overwrites the 32-bit value that the row itself holds for V with 999, a place where no text
    // was stored. The read then fails with a seek error instead of comparing rubbish.
    t.SetNumber<std::uint32_t>(0, t.Col(2), 999);
    EXPECT_EQ(Match(u"V = 'x'"), -karstx::DBERR_FILE_SEEK);
}

TEST_F(MatchTest, OnlyEqualityOfNumbersTakesTheMargin)
{
    // The margin is absolute: 1e-17 equals 2e-17 and is also less than it.
    t.SetNumber(0, t.Col(4), 0.00000000000000001);
    EXPECT_EQ(Match(u"D = 0.00000000000000002"), 1);
    EXPECT_EQ(Match(u"D < 0.00000000000000002"), 1);
    EXPECT_EQ(Match(u"D <= 0.00000000000000002"), 1);
    EXPECT_EQ(Match(u"D > 0.00000000000000002"), 0);
    // True through equality alone: 1e-17 is not greater than 2e-17, but within the margin they
    // count as equal. For the same reason ne gives 0 below.
    EXPECT_EQ(Match(u"D >= 0.00000000000000002"), 1);
    EXPECT_EQ(Match(u"D ne 0.00000000000000002"), 0);
    t.SetNumber(0, t.Col(4), 1.0);
    // The next double above 1 is about 2.2e-16 away, which is outside the margin, so the two are
    // told apart.
    EXPECT_EQ(Match(u"D = 1.0000000000000002"), 0);
    EXPECT_EQ(Match(u"D < 1.0000000000000002"), 1);

    // A real is compared as a double: the float just below 1 is not equal to it.
    t.SetNumber(0, t.Col(5), 1.0f);
    EXPECT_EQ(Match(u"R = 1"), 1);
    EXPECT_EQ(Match(u"R = 0.99999995"), 0);
    EXPECT_EQ(Match(u"R > 0.99999995"), 1);
    EXPECT_EQ(Match(u"R <= 0.99999995"), 0);
    EXPECT_EQ(Match(u"R < 1.5"), 1);
    EXPECT_EQ(Match(u"R = 1.0000002"), 0);
    // Lists and ranges keep the float margin of the column.
    EXPECT_EQ(Match(u"R in 3, 0.99999995"), 1);
    // The row's 1 is above the upper end by about 6e-8. The = test above saw that difference, but
    // here it is within the float margin and 1 counts as the end itself.
    EXPECT_EQ(Match(u"R between 0.5, 0.99999995"), 1);

    // Numeric texts follow the same rule.
    t.SetText(0, t.Col(8), u"  1.50");
    // The stored "  1.50" and the text 1.5 differ in blanks and digits, so they can match only by
    // value.
    EXPECT_EQ(Match(u"N = '1.5'"), 1);
    EXPECT_EQ(Match(u"N >= '1.5'"), 1);
    EXPECT_EQ(Match(u"N > '1.5'"), 0);
    EXPECT_EQ(Match(u"N < '1.51'"), 1);
}

TEST_F(MatchTest, LikePatterns)
{
    // A ? takes exactly one character, a * takes none or more, and a backslash makes the next one
    // literal. The pattern must cover the whole value, so a*c fails on "abcd". For *a on "aba" the
    // star must go on past the first a, since stopping there would leave "ba" over.
    const struct { const char16_t *value; const char16_t *pattern; int match; } cases[] = {
        {u"abc", u"ab?", 1}, {u"ab", u"ab?", 0}, {u"a", u"a*", 1}, {u"abc", u"a*", 1},
        {u"abc", u"*c", 1}, {u"a*c", u"a\\*c", 1}, {u"abc", u"a\\*c", 0}, {u"ABC", u"a?c", 1},
        {u"aba", u"*a", 1}, {u"xyz", u"*", 1}, {u"", u"*", 1}, {u"", u"", 1}, {u"a", u"", 0},
        {u"abcd", u"a*c", 0}, {u"abxcd", u"*c?", 1}, {u"abc", u"a*b*c", 1},
    };
    for (const auto &c : cases) {
        t.SetText(0, t.Col(0), c.value);
        // The pattern is pasted between quotes, so a case holding a quote would end the literal
        // early.
        std::u16string text = u"C like '" + std::u16string(c.pattern) + u"'";
        EXPECT_EQ(Match(text.c_str()), c.match) << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
    }
}

TEST(LikeMatch, ResultCodesAndOwnWildcards)
{
    // The pattern comes first. Code 2 means that it ran out while text was left, 1 is a match and
    // 0 a mismatch.
    EXPECT_EQ(LikeMatch(u"ab", u"abc", true, u'?', u'*'), 2);
    EXPECT_EQ(LikeMatch(u"ab", u"ab", true, u'?', u'*'), 1);
    EXPECT_EQ(LikeMatch(u"a_c", u"abc", true, u'_', u'%'), 1);
    EXPECT_EQ(LikeMatch(u"a%", u"abc", true, u'_', u'%'), 1);
    // With % as the wildcard, * is an ordinary character and does not match the b.
    EXPECT_EQ(LikeMatch(u"a*", u"abc", true, u'_', u'%'), 0);
}

TEST_F(MatchTest, MatchesIsAGlobAndAlwaysExact)
{
    // Sets may be negated with ! or ^, and their ranges work in either direction: [^c-a] excludes
    // b. An unclosed set is no match even if the value holds the same characters, and "Ab" fails
    // against ab although this database ignores case.
    const struct { const char16_t *value; const char16_t *pattern; int match; } cases[] = {
        {u"bx", u"[a-c]x", 1}, {u"dx", u"[a-c]x", 0}, {u"dx", u"[!a-c]x", 1}, {u"bx", u"[^c-a]x", 0},
        {u"a[", u"a[", 0}, {u"a", u"a[]", 0}, {u"Ab", u"ab", 0}, {u"ab", u"*b", 1}, {u"ab", u"a?", 1},
        {u"a", u"a?", 0}, {u"a*", u"a\\*", 1}, {u"abc", u"*", 1}, {u"a-", u"a[x\\-]", 1},
    };
    for (const auto &c : cases) {
        t.SetText(0, t.Col(0), c.value);
        std::u16string text = u"C matches '" + std::u16string(c.pattern) + u"'";
        EXPECT_EQ(Match(text.c_str()), c.match) << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
    }
    // Besides 1 for a match, the codes tell why matching stopped: 6 for a malformed pattern, 2 for
    // text left over, 3 for pattern left over, 4 for a failed set and 5 for a differing literal. A
    // trailing backslash gives 6 even where the text is already used up.
    EXPECT_EQ(GlobMatch(u"a[", u"ab"), 6);
    EXPECT_EQ(GlobMatch(u"ab\\", u"ab"), 6);
    EXPECT_EQ(GlobMatch(u"ab", u"abc"), 2);
    EXPECT_EQ(GlobMatch(u"abc", u"ab"), 3);
    EXPECT_EQ(GlobMatch(u"a*", u"a"), 1);
    EXPECT_EQ(GlobMatch(u"[b]", u"a"), 4);
    EXPECT_EQ(GlobMatch(u"b", u"a"), 5);
}

TEST_F(MatchTest, Soundex)
{
    EXPECT_EQ(MakeSoundexCode(u"Robert"), u"R163");
    EXPECT_EQ(MakeSoundexCode(u"Rupert"), u"R163");
    // The f is coded although it shares the class of P: P, f as 1, s as 2, t as 3. The r no longer
    // fits in the four characters.
    EXPECT_EQ(MakeSoundexCode(u"Pfister"), u"P123");
    EXPECT_EQ(MakeSoundexCode(u"A"), u"A000");
    t.SetText(0, t.Col(0), u"Rupert Smith");
    // One word of the value is enough: Robert agrees with Rupert and Smyth with Smith. Punctuation
    // separates words as well, as the long text below shows.
    EXPECT_EQ(Match(u"C sounds 'Robert'"), 1);
    EXPECT_EQ(Match(u"C sounds 'Smyth'"), 1);
    EXPECT_EQ(Match(u"C sounds 'Jones'"), 0);
    t.SetLongText(0, t.Col(1), u"x, Pfister!");
    EXPECT_EQ(Match(u"L sounds 'Pfister'"), 1);
}

TEST_F(MatchTest, ListsAndRanges)
{
    for (std::int32_t v : {5, 6, 3, 7, 8}) {
        t.SetNumber(0, t.Col(3), v);
        EXPECT_EQ(Match(u"I in 1, 5, 9"), v == 5) << v;
        EXPECT_EQ(Match(u"I notin 9, 5, 1"), v != 5) << v;
        EXPECT_EQ(Match(u"I between 3, 7"), v >= 3 && v <= 7) << v;
        // The ends may be given in either order, and both belong to the range.
        EXPECT_EQ(Match(u"I !between 7, 3"), !(v >= 3 && v <= 7)) << v;
    }
    t.SetText(0, t.Col(0), u"Beta");
    EXPECT_EQ(Match(u"C in 'alpha', 'BETA', 'gamma'"), 1);
    EXPECT_EQ(Match(u"C between 'b', 'c'"), 1);
    t.SetText(0, t.Col(8), u"-2.50");
    // The numbers are compared, not the texts: as characters "-2.50" would sort before "-3" and
    // fall outside the range.
    EXPECT_EQ(Match(u"N between -3, 5"), 1);
    EXPECT_EQ(Match(u"N in -2.5, 7"), 1);
    t.SetText(0, t.Col(9), u"1.5");
    EXPECT_EQ(Match(u"M in 1.50, 3"), 1);
    EXPECT_EQ(Match(u"M between 1, 1.5"), 1);
    EXPECT_EQ(Match(u"M > 1.2"), 1);
    // This is 1099511627775. If just the low 32 bits were read, it would be 4294967295 and fail
    // the first test by one.
    t.SetNumber<std::uint64_t>(0, t.Col(10), 0xFFFFFFFFFFull);
    EXPECT_EQ(Match(u"Q > 4294967296"), 1);
    EXPECT_EQ(Match(u"Q in 1099511627775"), 1);
}

TEST_F(CaseSensitiveMatchTest, InListFindsMembersByTheRuleItSortedThem)
{
    // Sorted without regard to case, the exact member lies among look-alikes.
    const char16_t *list = u"C in 'b', 'A', 'a', 'B', 'c'";
    for (const char16_t *v : {u"A", u"a", u"B", u"b", u"c"}) {
        t.SetText(0, t.Col(0), v);
        EXPECT_EQ(Match(list), 1);
    }
    t.SetText(0, t.Col(0), u"C");
    EXPECT_EQ(Match(list), 0);
    t.SetText(0, t.Col(0), u"Beta");
    // The search lands among members equal to "Beta" when case is ignored, but neither BETA nor
    // beta is exactly equal.
    EXPECT_EQ(Match(u"C in 'alpha', 'BETA', 'beta'"), 0);
    // The ends are ordered without regard to case ('a' before 'B') and the
    // row compared exactly: nothing lies at or above 'a' and at or below 'B'.
    for (const char16_t *v : {u"B", u"M", u"Z", u"a"}) {
        t.SetText(0, t.Col(0), v);
        EXPECT_EQ(Match(u"C between 'a', 'B'"), 0);
        EXPECT_EQ(Match(u"C between 'B', 'a'"), 0);
        // Ignoring case, 'A' comes before 'b', and their exact codes 0x41 to 0x62 take in B, M, Z
        // and a. The c tested at the end is 0x63 and falls outside.
        EXPECT_EQ(Match(u"C between 'A', 'b'"), 1);
        EXPECT_EQ(Match(u"C !between 'a', 'B'"), 1);
    }
    t.SetText(0, t.Col(0), u"c");
    EXPECT_EQ(Match(u"C between 'A', 'b'"), 0);
}

TEST_F(MatchTest, BitOperators)
{
    // With the mask 6 (binary 110), & needs one shared bit, is_set needs both and is_reset needs
    // neither. So 2 passes just the first, 7 the first two, and 8 the last.
    const struct { std::int32_t v; int band6, set6, reset6; } cases[] = {
        {2, 1, 0, 0}, {4, 1, 0, 0}, {7, 1, 1, 0}, {8, 0, 0, 1}, {6, 1, 1, 0}, {1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        t.SetNumber(0, t.Col(3), c.v);
        t.SetNumber(0, t.Col(11), static_cast<std::int16_t>(c.v));
        EXPECT_EQ(Match(u"I & 6"), c.band6) << c.v;
        EXPECT_EQ(Match(u"I is_set 6"), c.set6) << c.v;
        EXPECT_EQ(Match(u"I is_reset 6"), c.reset6) << c.v;
        EXPECT_EQ(Match(u"S band 6"), c.band6) << c.v;
    }
    t.SetBytes(0, t.Col(6), {0x0F, 0xF0});
    // The first byte shares a bit with its mask (0F and 01), the second does not (F0 and 01), and
    // a hit in the first byte alone is not enough. With 0110 both bytes share one.
    EXPECT_EQ(Match(u"B & 0101"), 0);
    EXPECT_EQ(Match(u"B & 0110"), 1);
    EXPECT_EQ(Match(u"B is_set 0F10"), 1);
    EXPECT_EQ(Match(u"B is_reset F00F"), 1);
    EXPECT_EQ(Match(u"B > 0EFF"), 1);
    EXPECT_EQ(Match(u"B = 0FF0"), 1);
    EXPECT_EQ(Match(u"B = 0ff0"), 0); // lower-case digits read as 0
}

TEST_F(MatchTest, BooleanAndRowId)
{
    t.SetText(0, t.Col(7), u"y");
    EXPECT_EQ(Match(u"Y = Y"), 1);
    EXPECT_EQ(Match(u"Y != n"), 1);
    EXPECT_EQ(Match(u"_rowid_ < 4", 3), 1);
    // The row is the same as in the line above; the result changes with the id that the caller
    // passes, since _rowid_ is not read from the row's data.
    EXPECT_EQ(Match(u"_rowid_ < 4", 4), 0);
}

TEST_F(MatchTest, AndBindsMoreStronglyThanOr)
{
    t.AddColumn(u"F1", CT_INTEGER);
    t.AddColumn(u"F2", CT_INTEGER);
    t.AddColumn(u"F3", CT_INTEGER);
    // The row was made before these columns and is still as short as the old record, so it must
    // grow before they are written.
    t.rows[0].resize(static_cast<std::size_t>(t.recordWidth), 0);
    auto set = [&](int a, int b, int c) {
        t.SetNumber(0, t.Col(12), a);
        t.SetNumber(0, t.Col(13), b);
        t.SetNumber(0, t.Col(14), c);
    };
    set(1, 0, 0);
    // The or is satisfied by F1 alone. Grouped the other way, the and would need F3 = 3 and give
    // 0.
    EXPECT_EQ(Match(u"F1 = 1 or F2 = 2 and F3 = 3"), 1);
    set(0, 2, 0);
    EXPECT_EQ(Match(u"F1 = 1 or F2 = 2 and F3 = 3"), 0);
    EXPECT_EQ(Match(u"( F1 = 1 or F2 = 2 ) and F3 = 0"), 1);
    set(0, 0, 3);
    EXPECT_EQ(Match(u"F1 = 1 or F2 = 2 and F3 = 3"), 0);
    EXPECT_EQ(Match(u"F1 = 0 and F2 = 0 or F3 = 9"), 1);
}

TEST_F(MatchTest, UnvalidatedAndUnevaluable)
{
    ExpressionHandle *h = nullptr;
    ASSERT_EQ(NewExpressionHandle(&t.table, &h), 0);
    std::int32_t one = 1;
    AddCompareTerm(h, &t.columns[3], OP_EQ, &one);
    int m = 7;
    // The expression has not been through CheckExpressionHandle, so the match is refused, and the
    // 7 shows that the result variable is left alone.
    EXPECT_EQ(MatchRowToExpression(h, t.Row(0), 1, &m), karstx::DBERR_INVALID_EXPRESSION);
    EXPECT_EQ(m, 7);
    // A logical operator right after "(" passes validation but cannot be evaluated.
    FreeExpressionImpl(h);
    ASSERT_EQ(NewExpressionHandle(&t.table, &h), 0);
    AddOpenParenTerm(h);
    ExpTerm l{};
    l.kind = TERM_LOGICAL;
    l.logicalOp = LOGOP_AND;
    // The terms become "( and I = 1 )", put together by hand. The array is released with free, so
    // its replacement must come from malloc, and the first term must be copied before the old
    // array goes.
    auto *grown = static_cast<ExpTerm *>(std::malloc(sizeof(ExpTerm) * 2));
    grown[0] = h->terms[0];
    grown[1] = l;
    std::free(h->terms);
    h->terms = grown;
    h->termCount = 2;
    AddCompareTerm(h, &t.columns[3], OP_EQ, &one);
    AddCloseParenTerm(h);
    ASSERT_EQ(CheckExpressionHandle(h), 0);
    EXPECT_EQ(MatchRowToExpression(h, t.Row(0), 1, &m), karstx::DBERR_INVALID_EXPRESSION);
    FreeExpressionImpl(h);
}

TEST(ValueComparators, FamilyMembers)
{
    std::uint32_t top = 0x80000000u, five = 5;
    // The top bit must count as size; read as signed, the value would be negative and lie below 5.
    EXPECT_GT(CompareUInt32(&top, &five), 0);
    std::int32_t minus = -1, zero = 0;
    EXPECT_LT(CompareInt32(&minus, &zero), 0);
    double d0 = 0, d1 = 1e-17, one = 1, two = 2;
    EXPECT_EQ(CompareDouble(&d0, &d1), 0);
    EXPECT_EQ(CompareDouble(&one, &two), -1);
    EXPECT_EQ(CompareDecimalTexts(u"0", u"1e-17"), 0);
    EXPECT_EQ(CompareDecimalTexts(u"2", u"1"), 1);
    EXPECT_EQ(CompareTextValues(u"abc", u"ABC", 3, false), 0);
    EXPECT_GT(CompareTextValues(u"abc", u"ABC", 3, true), 0);
    EXPECT_EQ(CompareTextNoCase(u"ab", u"AB"), 0);
    EXPECT_LT(CompareTextNoCase(u"ab", u"ABC"), 0);
    float f1 = 1.0f, f2 = 0.99999995f;
    EXPECT_EQ(CompareFloat(&f1, &f2), 0);
}

TEST(ValueComparators, ColumnValueHelpers)
{
    const char16_t *sorted[] = {u"-12.50", u" -3.00", u"  4.00", u" 15.00"};
    // Takes neighbours in both directions, so the sign of the result must turn with the arguments.
    // Compared as characters, " -3.00" would come before "-12.50", because a blank is below a
    // minus.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CompareNumericTexts(sorted[i], sorted[i + 1], 6), -1) << i;
        EXPECT_EQ(CompareNumericTexts(sorted[i + 1], sorted[i], 6), 1) << i;
    }
    EXPECT_EQ(CompareNumericTexts(sorted[2], sorted[2], 6), 0);
    EXPECT_EQ(CompareDecimalValues(u"1.2", u"1.5", 3), -1);
    EXPECT_EQ(CompareColumnValues(CT_CHAR, u"abc", u"ABC", 8, false), 0);
    EXPECT_GT(CompareColumnValues(CT_CHAR, u"abc", u"ABC", 8, true), 0);
    EXPECT_GT(CompareColumnValues(CT_CHAR, u"abd", u"ABC", 8, false), 0);
    std::uint8_t a[2] = {0x80, 0}, b[2] = {0x01, 0};
    // As a signed byte 0x80 is -128 and below 1; unsigned it is 128 and above.
    EXPECT_EQ(CompareBytes(a, b, 2), -1);                        // the sort's signed bytes
    EXPECT_EQ(CompareColumnValues(CT_BINARY, a, b, 2, true), 1); // unsigned, as the index orders them
    EXPECT_EQ(CompareBytes(a, b, 0), 0);
}

TEST(TextReaders, ColumnReferencesAndOperators)
{
    WString table, column, alias, op;
    ParseColumnReference(u"[T1].F2 as X", table, column, alias);
    EXPECT_EQ(table, u"T1");
    EXPECT_EQ(column, u"F2");
    EXPECT_EQ(alias, u"X");
    // The earlier call left T1 in table, so the empty result shows that a missing part is cleared.
    // The next call returns where the name ended, at the <, and the operator is read from there.
    ParseColumnReference(u"F2", table, column, alias);
    EXPECT_EQ(table, u"");
    EXPECT_EQ(column, u"F2");
    const char16_t *p = ParseQualifiedColumnName(u"F2<5", table, column);
    EXPECT_EQ(column, u"F2");
    ReadComparisonOperator(p, op);
    EXPECT_EQ(op, u"<");
    // Symbols end at the first other character and need no blank. The last two texts have no
    // operator and must empty op, which still holds "between" from the case before.
    const struct { const char16_t *text; const char16_t *op; } ops[] = {
        {u"!in 1", u"!in"}, {u"!=3", u"!="}, {u"<>x", u"<>"}, {u"==1", u"=="}, {u">=1", u">="},
        {u"&4", u"&"}, {u"~'a'", u"~"}, {u"between 1", u"between"}, {u"'x'", u""}, {u"5", u""},
    };
    for (const auto &o : ops) {
        ReadComparisonOperator(o.text, op);
        EXPECT_EQ(op, o.op);
    }
}

TEST(TextReaders, WordsQuotesAndParentheses)
{
    WString out;
    ReadQuotedValue(u"'it''s' rest", out, 64);
    EXPECT_EQ(out, u"it's");
    std::size_t n = 64;
    const char16_t *text = u"(a, (b), c) tail";
    const char16_t *after = ReadParenthesized(text, &out, n);
    EXPECT_EQ(out, u"a, (b), c");
    EXPECT_EQ(std::u16string(after), u" tail");
    // With no output the call just measures: "a, (b), c" has nine characters, without the outer
    // parentheses.
    n = 0;
    ReadParenthesized(text, nullptr, n);
    EXPECT_EQ(n, 9u);
    after = ReadWord(u"  [a b]  next", out, u' ', 32);
    EXPECT_EQ(out, u"a b");
    EXPECT_EQ(std::u16string(after), u"next");
    ReadWord(u"one\ttwo three", out, u' ', 32);
    // The blank is the separator given here, so a tab stays inside the word.
    EXPECT_EQ(out, u"one\ttwo");
    ReadWord(u"abcdef", out, u' ', 4);
    // The size counts the terminator, so 4 leaves room for three characters.
    EXPECT_EQ(out, u"abc");
    after = ReadToken(u"\"x y\",z", out, u",", 32);
    EXPECT_EQ(out, u"x y");
    EXPECT_EQ(std::u16string(after), u"z");
    after = ExtractToken(u"  12 ,", out, u" ", u" ,\r\n\t", 260);
    EXPECT_EQ(out, u"12");
    // Stops in front of the ending blank and leaves it unread, whereas ReadToken above has also
    // passed its comma.
    EXPECT_EQ(std::u16string(after), u" ,");
    ReadDelimitedName(u"[[name]]", out, 32);
    EXPECT_EQ(out, u"name");
    WString s = u" \t x y \r\n";
    TrimWhiteSpace(s);
    EXPECT_EQ(s, u"x y");
}

} // namespace
