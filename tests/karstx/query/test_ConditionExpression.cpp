/*
 * Checks how condition texts become arrays of terms: the reading of numbers, the grammar and its
 * error codes, the stored form of values, validation, operators per column type, and expression
 * handles. Most tests of the grammar go through ExpressionTest, which keeps one expression at a
 * time and replaces it with every Quick. The lone comparison test needs no listed results, as it
 * builds each text by two paths and compares them. The last tests reach expressions through
 * registered tokens, where a table must be registered first and is released at the end.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "FakeTable.h"
#include "karstx/query/ConditionExpression.h"
#include "karstx/query/CoreServicesNeeded.h"

using namespace karstx::query;
using querytest::FakeTable;

namespace {

// Whole numbers of a condition are read as the C library reads base 0: a
// plain decimal as it stands, 0 and 0x leading octal and hexadecimal, blanks
// and a sign before, the digits up to the first other character, clamped.
TEST(ConditionNumbers, TextsReadAsBaseZeroAndClamped)
{
    // Each text has two results, since the unsigned and signed readers wrap and clamp at different
    // bounds.
    struct Case {
        const char16_t *text;
        std::uint32_t asUnsigned;
        std::int32_t asSigned;
    };
    // A minus wraps in the unsigned reading: -42 becomes 2 to the 32nd less 42, 4294967254. In
    // -2147483649 the digits still fit 32 bits, so the unsigned result wraps to 2147483647 while
    // the signed one stops at INT32_MIN. Digits beyond 32 bits give 4294967295 in the unsigned
    // reading whatever the sign. A blank may stand between sign and digits, but a second sign ends
    // the reading at 0.
    const Case cases[] = {
        {u"42", 42, 42},
        {u" \t42", 42, 42},
        {u"+42", 42, 42},
        {u"-42", 4294967254u, -42},
        {u"007", 7, 7},
        {u"010", 8, 8},
        {u"0x1F", 31, 31},
        {u"0", 0, 0},
        {u"12abc", 12, 12},
        {u"7\u0661", 7, 7},
        {u"4294967295", 4294967295u, INT32_MAX},
        {u"4294967296", 4294967295u, INT32_MAX},
        {u"2147483648", 2147483648u, INT32_MAX},
        {u"-2147483648", 2147483648u, INT32_MIN},
        {u"-2147483649", 2147483647u, INT32_MIN},
        {u"1234567890123456789", 4294967295u, INT32_MAX},
        {u"99999999999999999999", 4294967295u, INT32_MAX},
        {u"-99999999999999999999", 4294967295u, INT32_MIN},
        {u"- 5", 4294967291u, -5},
        {u"+-5", 0, 0},
        {u"", 0, 0},
        {u"abc", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(WideToUInt32(c.text), c.asUnsigned);
        EXPECT_EQ(WideToInt32(c.text), c.asSigned);
    }
}

class ExpressionTest : public ::testing::Test {
protected:
    // The order is part of the fixture: tests reach columns by index, such as columns[4] for the
    // boolean F13 and columns[6] for F31.
    ExpressionTest()
    {
        t.AddColumn(u"F1", CT_INTEGER);
        t.AddColumn(u"F2", CT_CHAR, 3);
        t.AddColumn(u"F5", CT_DATE, 8);
        t.AddColumn(u"F9", CT_SMALLINT);
        t.AddColumn(u"F13", CT_BOOLEAN);
        t.AddColumn(u"F14", CT_DECIMAL, 6);
        t.AddColumn(u"F31", CT_INTEGER);
        t.AddColumn(u"F40", CT_NUMERIC, 6).decimals = 2;
    }
    ~ExpressionTest() override
    {
        if (h)
            FreeExpressionImpl(h);
    }
    int Quick(const char16_t *text)
    {
        if (h)
            FreeExpressionImpl(h);
        // Cleared before building, so that a refused text cannot leave the freed pointer behind
        // for the destructor to free again.
        h = nullptr;
        return QuickExpressionImpl(&t.table, text, &h);
    }
    // Fits only terms whose value is a four-byte integer; the bytes are copied because value is an
    // untyped block.
    std::int32_t IntValue(int term) const
    {
        std::int32_t v;
        std::memcpy(&v, h->terms[term].value, 4);
        return v;
    }
    // itemSize counts bytes and a unit takes two, so item 1 of size 8 starts at unit 4. Each item
    // must end in a zero, as the text is read up to it.
    std::u16string Text(int term, std::size_t item = 0, std::size_t itemSize = 0) const
    {
        auto *p = static_cast<const char16_t *>(h->terms[term].value);
        return std::u16string(p + item * itemSize / 2);
    }

    // The terms point to columns of t; the destructor frees h in its body, before t itself is
    // destroyed.
    FakeTable t;
    ExpressionHandle *h = nullptr;
};

TEST_F(ExpressionTest, IntegerLiteralsFollowTheirBase)
{
    // Too large a number is clamped and a word without digits is read as 0; neither is refused.
    const struct { const char16_t *text; std::int32_t stored; } cases[] = {
        {u"F31 = 5", 5}, {u"F31 = 010", 8}, {u"F31 = 0x10", 16}, {u"F31 = -7", -7},
        {u"F31 = 99999999999", 2147483647}, {u"F31 = abc", 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(Quick(c.text), 0);
        ASSERT_EQ(h->termCount, 1);
        EXPECT_EQ(h->terms[0].op, OP_EQ);
        EXPECT_EQ(IntValue(0), c.stored);
        EXPECT_EQ(h->validated, 1);
    }
}

TEST_F(ExpressionTest, AllSelectsEveryRowButNotWithBlanks)
{
    ASSERT_EQ(Quick(u"all"), 0);
    EXPECT_EQ(IsExpressionEmpty(h), 1);
    ASSERT_EQ(Quick(u"ALL"), 0);
    EXPECT_EQ(IsExpressionEmpty(h), 1);
    // One leading blank is enough to lose the special meaning: the word is then refused with the
    // operator's code.
    EXPECT_EQ(Quick(u" all"), karstx::DBERR_INVALID_OP);
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(Quick(u""), 0);
    EXPECT_EQ(IsExpressionEmpty(h), 1);
    EXPECT_EQ(h->validated, 1);
}

TEST_F(ExpressionTest, GrammarCasesAndTheirCodes)
{
    // An unquoted value takes in a parenthesis written right after it, so in "(F1 = 5)" the
    // opening one stays unmatched. Parentheses and logical operators count as terms: "F1 = 1 and (
    // F31 = 2 or F9 = 3 )" has three comparisons, two operators and two parentheses, 7 in all.
    const struct { const char16_t *text; int code; int terms; } cases[] = {
        {u"(F1 = 5 )", 0, 3},
        {u"(F1 = 5)", karstx::DBERR_TOO_MANY_LPAREN, 0},
        {u"F1 = 1 and(F2 = 2)", karstx::DBERR_INVALID_LOGICAL_OP, 0},
        {u"F1 = 1 and", karstx::DBERR_MISSING_DATA, 0},
        {u"F1 = 1 F2 = 2", karstx::DBERR_INVALID_LOGICAL_OP, 0},
        {u"F1 = 1 && F2 = 2", 0, 3},
        {u"F1 = 1 || F2 = 2 OR F31 = 3", 0, 5},
        {u"F2 = 'abc' and F2 like 'x?'", 0, 3},
        {u"F1 = 1 and ( F31 = 2 or F9 = 3 )", 0, 7},
        {u"F1 = 1 )", karstx::DBERR_MISSING_LPAREN, 0},
        {u"F77 = 1", karstx::DBERR_INVALID_COLUMN, 0},
        {u"F1 frob 1", karstx::DBERR_INVALID_OP, 0},
        {u"F1 5", karstx::DBERR_INVALID_OP, 0},
        {u"F13 & 4", karstx::DBERR_ILLEGAL_OP, 0},
        {u"F14 sounds 'x'", karstx::DBERR_ILLEGAL_OP, 0},
        {u"F5 = {d '2001-13-03'}", karstx::DBERR_INVALID_MONTH, 0},
        {u"F5 = {d 2001-02-03}", karstx::DBERR_INVALID_DATETIME_ESCAPE, 0},
        {u"_rowid_ < 10", 0, 1},
        {u"[F2] ne 'x' and \"F1\" >= 3", 0, 3},
        {u"T.F1 != 3", 0, 1},
        {u"F1\t=\t3", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(Quick(c.text), c.code);
        if (c.code == 0) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->termCount, c.terms);
        } else {
            EXPECT_EQ(h, nullptr);
        }
    }
}

// Deep nesting gives every term in its place, and the same codes, however
// many parentheses there are; a comparison nested deep inside stays whole.
TEST_F(ExpressionTest, DeeplyNestedParenthesesKeepEveryTerm)
{
    constexpr int kDepth = 20000;
    const std::u16string open(kDepth, u'(');
    std::u16string close;
    // The blank keeps the parentheses apart; with it each one takes two units, so substr(2) below
    // drops exactly one.
    for (int i = 0; i < kDepth; ++i)
        close += u") ";
    ASSERT_EQ(Quick((open + u"F31 = 7 and F1 = 2 " + close).c_str()), 0);
    // 20000 opening, 20000 closing, two comparisons and one "and" make 40003 terms; the closing
    // ones start at index 20003.
    ASSERT_EQ(h->termCount, 2 * kDepth + 3);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(h->terms[i].kind, TERM_OPEN_PAREN) << i;
        ASSERT_EQ(h->terms[kDepth + 3 + i].kind, TERM_CLOSE_PAREN) << i;
    }
    EXPECT_EQ(h->terms[kDepth].kind, TERM_COMPARE);
    EXPECT_EQ(IntValue(kDepth), 7);
    EXPECT_EQ(h->terms[kDepth + 1].kind, TERM_LOGICAL);
    EXPECT_EQ(IntValue(kDepth + 2), 2);
    EXPECT_EQ(h->validated, 1);
    // one close short, and one too many
    EXPECT_EQ(Quick((open + u"F31 = 7 " + close.substr(2)).c_str()), karstx::DBERR_TOO_MANY_LPAREN);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(Quick((open + u"F31 = 7 " + close + u") ").c_str()), karstx::DBERR_MISSING_LPAREN);
    EXPECT_EQ(h, nullptr);
}

TEST_F(ExpressionTest, QuotedValuesCollapseDoubledQuotes)
{
    ASSERT_EQ(Quick(u"F2 = 'O''B'"), 0);
    // Two quotes inside the value stand for one, so O'B just fills the three characters of F2.
    EXPECT_EQ(Text(0), u"O'B");
    ASSERT_EQ(Quick(u"F2 like 'O''Brien*'"), 0);
    // A pattern is kept as text at its full length, 8 characters here, not cut to the column's
    // width as an = value is.
    EXPECT_EQ(Text(0), u"O'Brien*");
    EXPECT_EQ(h->terms[0].valueForm, VALUE_FORM_TEXT);
}

TEST_F(ExpressionTest, CharValuesArePaddedAndCut)
{
    ASSERT_EQ(Quick(u"F2 = a"), 0);
    EXPECT_EQ(Text(0), u"a  ");
    ASSERT_EQ(Quick(u"F2 = abcdef"), 0);
    EXPECT_EQ(Text(0), u"abc");
    ASSERT_EQ(Quick(u"F40 = 3.5"), 0);
    // Numerics are aligned to the right: 3.5 gets two decimals as 3.50, then two blanks in front
    // to fill the width of 6.
    EXPECT_EQ(Text(0), u"  3.50");
}

TEST_F(ExpressionTest, ValueListsAreSortedInStoredForm)
{
    ASSERT_EQ(Quick(u"F9 between 20, 10"), 0);
    // "between" is the text for OP_WITHIN; its bounds may be written in either order, since the
    // list is sorted.
    ASSERT_EQ(h->terms[0].op, OP_WITHIN);
    ASSERT_EQ(h->terms[0].valueCount, 2);
    std::int16_t items[2];
    std::memcpy(items, h->terms[0].value, 4);
    EXPECT_EQ(items[0], 10);
    EXPECT_EQ(items[1], 20);

    ASSERT_EQ(Quick(u"F2 in 'b', 'a', 'c'"), 0);
    ASSERT_EQ(h->terms[0].valueCount, 3);
    // An item takes three characters and a terminating zero at two bytes each, 8 bytes in all.
    EXPECT_EQ(h->terms[0].valueSize, 3 * 8);
    EXPECT_EQ(Text(0, 0, 8), u"a  ");
    EXPECT_EQ(Text(0, 1, 8), u"b  ");
    EXPECT_EQ(Text(0, 2, 8), u"c  ");

    // Blanks around the commas do not matter, and the list ends where no comma follows, so the
    // rest is read as a new comparison.
    ASSERT_EQ(Quick(u"F1 !in 9 ,1,  5 and F31 = 2"), 0);
    ASSERT_EQ(h->termCount, 3);
    std::int32_t ints[3];
    std::memcpy(ints, h->terms[0].value, 12);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], 5);
    EXPECT_EQ(ints[2], 9);
}

TEST_F(ExpressionTest, DateEscapeIsStoredAsDigits)
{
    ASSERT_EQ(Quick(u"F5 = {d '2001-02-03'} and F1 = 2"), 0);
    ASSERT_EQ(h->termCount, 3);
    EXPECT_EQ(Text(0), u"20010203");
    EXPECT_EQ(IntValue(2), 2);
}

TEST_F(ExpressionTest, RowIdTermHasNoColumn)
{
    ASSERT_EQ(Quick(u"_RowID_ < 10"), 0);
    // A row id comparison has no column, so code that handles terms must allow a null one; its
    // value is still stored as a 32-bit number.
    EXPECT_EQ(h->terms[0].column, nullptr);
    EXPECT_EQ(IntValue(0), 10);
}

TEST_F(ExpressionTest, SelectHandleBindsToItsResultsTable)
{
    // Both tables have an F1, so only the addresses show which of them the names were looked up
    // in.
    FakeTable results;
    results.AddColumn(u"F1", CT_INTEGER);
    SelectHandle sel;
    sel.baseTable = &t.table;
    sel.resultsTable = &results.table;
    ASSERT_EQ(QuickExpressionImpl(&sel, u"F1 = 1", &h), 0);
    EXPECT_EQ(h->table, &results.table);
    EXPECT_EQ(h->terms[0].column, &results.columns[0]);
}

TEST_F(ExpressionTest, HandleAndPointerChecks)
{
    EXPECT_EQ(QuickExpressionImpl(&t.table, u"F1 = 1", nullptr), karstx::DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(QuickExpressionImpl(nullptr, u"F1 = 1", &h), karstx::DBERR_NULL_HTABLE);
    // Handle records are told apart by the signature at their start, so an array that begins with
    // another kind's signature is refused as a table.
    std::uint32_t notATable[4] = {kSignatureExpression, 0, 0, 0};
    EXPECT_EQ(QuickExpressionImpl(notATable, u"F1 = 1", &h), karstx::DBERR_INVALID_HTABLE);
    EXPECT_EQ(QuickExpressionImpl(&t.table, nullptr, &h), karstx::DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(FreeExpressionImpl(nullptr), karstx::DBERR_NULL_HEXP);
    EXPECT_EQ(FreeExpressionImpl(reinterpret_cast<ExpressionHandle *>(&t.table)), karstx::DBERR_INVALID_HEXP);
    EXPECT_EQ(CheckExpressionHandle(nullptr), karstx::DBERR_NULL_HEXP);
    EXPECT_EQ(IsExpressionEmpty(nullptr), 1);
}

TEST_F(ExpressionTest, BuildingOperationsAndValidation)
{
    ASSERT_EQ(NewExpressionHandle(&t.table, &h), 0);
    EXPECT_EQ(NewExpressionHandle(nullptr, &h), karstx::DBERR_NULL_HTABLE);
    // A logical operator cannot be the first term added, as it would have nothing on its left.
    EXPECT_EQ(AddLogicalTerm(h, LOGOP_AND), karstx::DBERR_EMPTY_OBJECT);
    std::int32_t five = 5;
    // columns[4] is boolean, which takes no bit test; the type is checked when the term is added,
    // not left to validation.
    EXPECT_EQ(AddCompareTerm(h, &t.columns[4], OP_BAND, &five), karstx::DBERR_ILLEGAL_OP);
    ASSERT_EQ(AddCompareTerm(h, &t.columns[0], OP_EQ, &five), 0);
    EXPECT_EQ(AddLogicalTerm(h, 39), karstx::DBERR_INVALID_LOGICAL_OP);
    EXPECT_EQ(AddTextCompareTerm(h, u"F1", 9, u"1"), karstx::DBERR_INVALID_OP);
    EXPECT_EQ(AddTextCompareTerm(h, u"F1", OP_EQ, nullptr), karstx::DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(h->termCount, 1);
    // Checking the handle validates the terms, and adding another term clears the mark, so the
    // expression must be checked again.
    EXPECT_EQ(CheckExpressionHandle(h), 0);
    EXPECT_EQ(h->validated, 1);
    ASSERT_EQ(AddOpenParenTerm(h), 0);
    EXPECT_EQ(h->validated, 0);
    EXPECT_EQ(AddCompareTermByName(h, u"#7", OP_EQ, &five), 0);
    // "#7" counts columns from 1 and so names columns[6]. Term 3, added below, follows this one
    // without an operator between them: the adding calls accept that, and only validation would
    // refuse it.
    EXPECT_EQ(h->terms[2].column, &t.columns[6]);
    EXPECT_EQ(AddCompareTermByName(h, u"nope", OP_EQ, &five), karstx::DBERR_INVALID_COLUMN);
    // A catalogued table's select-all term.
    EXPECT_EQ(AddCompareTerm(h, &t.columns[1], OP_LIKE, u"*"), 0);
    EXPECT_EQ(std::u16string(static_cast<const char16_t *>(h->terms[3].value)), u"*");
}

// Term sequences: o "(", c ")", L logical, C comparison.
TEST_F(ExpressionTest, ValidationRulesInOrder)
{
    // A last term that cannot end an expression is reported before a missing operator: "oCco"
    // fails for its dangling parenthesis, while "oCcoCc", which ends properly, fails for the
    // operator missing between the groups. An unclosed parenthesis yields to it too, so "o" gives
    // DBERR_MISSING_DATA and "oC" gives DBERR_TOO_MANY_LPAREN. A logical operator right after an
    // opening parenthesis is accepted, as in "oLCc".
    const struct { const char *terms; int code; } cases[] = {
        {"C", 0}, {"CLC", 0}, {"oCc", 0}, {"oCLCcLC", 0}, {"ooCcc", 0},
        {"cC", karstx::DBERR_MISSING_LPAREN}, {"CLo", karstx::DBERR_MISSING_DATA},
        {"oCco", karstx::DBERR_MISSING_DATA}, {"oCcoCc", karstx::DBERR_MISSING_LOGOP},
        {"oc", karstx::DBERR_MISSING_DATA}, {"CLLC", karstx::DBERR_MISSING_DATA},
        {"CL", karstx::DBERR_MISSING_DATA}, {"CC", karstx::DBERR_MISSING_LOGOP},
        {"oC", karstx::DBERR_TOO_MANY_LPAREN}, {"o", karstx::DBERR_MISSING_DATA},
        {"oLCc", 0},
    };
    std::int32_t one = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.terms);
        if (h)
            FreeExpressionImpl(h);
        ASSERT_EQ(NewExpressionHandle(&t.table, &h), 0);
        for (const char *p = c.terms; *p; ++p) {
            if (*p == 'o')
                AddOpenParenTerm(h);
            else if (*p == 'c')
                AddCloseParenTerm(h);
            else if (*p == 'C')
                AddCompareTerm(h, &t.columns[0], OP_EQ, &one);
            else {
                ExpTerm l{};
                l.kind = TERM_LOGICAL;
                l.logicalOp = LOGOP_AND;
                // Logical terms are appended directly so that a first one is possible.
                auto *grown = static_cast<ExpTerm *>(std::malloc(sizeof(ExpTerm) * (h->termCount + 1)));
                // The old array may be null while there are no terms, and memcpy must not be given
                // null.
                if (h->termCount)
                    std::memcpy(grown, h->terms, sizeof(ExpTerm) * h->termCount);
                grown[h->termCount++] = l;
                // The array is replaced by hand: the copy must be complete before the old block
                // goes, and malloc and free must match what the expression itself uses, as it
                // later frees this block.
                std::free(h->terms);
                h->terms = grown;
            }
        }
        EXPECT_EQ(ValidateExpression(h), c.code);
        EXPECT_EQ(h->validated, c.code == 0 ? 1 : 0);
    }
}

// A lone comparison ("D = 5") is read by a short path; it must build the
// terms the general readers build, or give their code, for every text.
TEST(LoneComparisons, ReadAsTheGeneralReadersReadThem)
{
    FakeTable t;
    const struct { const char16_t *name; std::int32_t type; std::int32_t width; } columns[] = {
        {u"I", CT_INTEGER, 0}, {u"S", CT_SMALLINT, 0}, {u"T", CT_TINYINT, 0}, {u"B", CT_BYTE, 0},
        {u"W", CT_WORD, 0}, {u"DW", CT_DWORD, 0}, {u"CNT", CT_COUNTER, 0}, {u"L", CT_LONGINT, 0},
        {u"Q", CT_QWORD, 0}, {u"F", CT_FLOAT, 0}, {u"R", CT_REAL, 0}, {u"C", CT_CHAR, 4},
        {u"V", CT_VARCHAR, 6}, {u"N", CT_NUMERIC, 6}, {u"DEC", CT_DECIMAL, 6}, {u"DT", CT_DATE, 8},
        {u"TM", CT_TIME, 6}, {u"TS", CT_TIMESTAMP, 14}, {u"BOOL", CT_BOOLEAN, 0}, {u"BIN", CT_BINARY, 3},
        {u"LV", CT_LONGVARCHAR, 0}, {u"UC", CT_UPDATECOUNT, 0},
        {u"Name_of_exactly_31_characters_x", CT_INTEGER, 0},
    };
    for (const auto &c : columns)
        t.AddColumn(c.name, c.type, c.width);
    // The texts need no expected results: whatever the general readers give, a code or terms, is
    // taken as right. Malformed texts belong in the list as much as good ones, since the short
    // path must either give the same code or leave them to the general readers.
    std::vector<std::u16string> texts = {
        // blanks, signs of every operator, case of the name
        u"I = 5", u"I=5", u"I =5", u"I= 5", u"   I   =   5   ", u"i = 5", u"I == 5", u"I != 5", u"I <> 5",
        u"I < 5", u"I <= 5", u"I > 5", u"I >= 5", u"I =< 5", u"I => 5", u"I === 5", u"I ! 5", u"I !! 5",
        // numbers as the general reading takes them: bases, signs, clamping, rubbish
        u"I = -5", u"I = +5", u"I = 010", u"I = 0x1F", u"I = 99999999999", u"I = 1.5", u"I = 5abc",
        u"I = abc", u"I = -", u"I = 5e3", u"S = 70000", u"T = -129", u"B = 300", u"W = -1", u"DW = 4294967296",
        u"CNT = 7", u"L = -9223372036854775809", u"Q = 18446744073709551615", u"F = 1.5e3", u"F = -0.25",
        u"R = 3.4028236e38", u"UC = 2", u"BOOL = T", u"BOOL = 1", u"BIN = 0aFf", u"BIN = zz",
        // texts of every kind, unquoted and quoted
        u"C = ab", u"C = abcdef", u"C = 'ab'", u"C = 'a b'", u"V = x_y", u"N = 1.5", u"N = -12.345",
        u"DEC = 3.25", u"DT = 20010203", u"DT = {d '2001-02-03'}", u"TM = 101112", u"TS = 20010203101112",
        u"LV = word", u"C < ab", u"V >= Z",
        // the row id, names at and beyond the general reader's room, unknown names
        u"_RowID_ = 3", u"_rowid_ < 10", u"Name_of_exactly_31_characters_x = 4",
        u"Name_of_exactly_31_characters_xyz = 4", u"Nope = 1", u"5 = 5", u"T.I = 5", u"[I] = 5",
        // operators the column does not take, and values it cannot hold
        u"BOOL < 1", u"BIN > 00", u"LV < x", u"F != 2",
        // what the short reading leaves to the general one
        u"I = 5)", u"(I = 5 )", u"I = 5 and C = x", u"I = 5,", u"I = 5 x", u"I\t= 5", u"\tI = 5", u"I = \t5",
        u"I =", u"I = ", u"= 5", u"I", u"", u"all", u"I eq 5", u"I = '5'", u"I in 1, 2",
        std::u16string(u"C = ") + std::u16string(70, u'x'), std::u16string(u"I = ") + std::u16string(62, u'7'),
        std::u16string(u"I = ") + std::u16string(63, u'7'),
    };
    for (const std::u16string &text : texts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        ExpressionHandle *quick = nullptr, *general = nullptr;
        const int quickCode = QuickExpressionImpl(&t.table, text.c_str(), &quick);
        ASSERT_EQ(quickCode, QuickExpressionByGeneralReaders(&t.table, text.c_str(), &general));
        // Both must refuse or both must build; after a shared refusal there is nothing more to
        // compare or free.
        ASSERT_EQ(quick == nullptr, general == nullptr);
        if (quick) {
            ASSERT_EQ(quick->termCount, general->termCount);
            EXPECT_EQ(quick->validated, general->validated);
            for (std::int32_t i = 0; i < quick->termCount; ++i) {
                const ExpTerm &a = quick->terms[i], &b = general->terms[i];
                EXPECT_EQ(a.kind, b.kind);
                EXPECT_EQ(a.op, b.op);
                EXPECT_EQ(a.column, b.column);
                EXPECT_EQ(a.valueCount, b.valueCount);
                EXPECT_EQ(a.valueForm, b.valueForm);
                EXPECT_EQ(a.logicalOp, b.logicalOp);
                // Sizes must agree before the bytes are compared, or memcmp could read past the
                // shorter value.
                ASSERT_EQ(a.valueSize, b.valueSize);
                ASSERT_EQ(a.value == nullptr, b.value == nullptr);
                if (a.value) {
                    EXPECT_EQ(std::memcmp(a.value, b.value, static_cast<std::size_t>(a.valueSize)), 0);
                }
            }
            FreeExpressionImpl(quick);
            FreeExpressionImpl(general);
        }
    }
}

TEST(OperatorTable, WordsAndTypes)
{
    EXPECT_EQ(LookupCompareOperator(u"BETWEEN"), OP_WITHIN);
    EXPECT_EQ(LookupCompareOperator(u"!between"), OP_NOTWITHIN);
    EXPECT_EQ(LookupCompareOperator(u"~"), OP_MATCHES);
    EXPECT_EQ(LookupCompareOperator(u"BinaryAnd"), OP_BAND);
    EXPECT_EQ(LookupCompareOperator(u"<>"), OP_NE);
    // An unknown word gives -1; "=<" is not a spelling of "<=".
    EXPECT_EQ(LookupCompareOperator(u"=<"), -1);
    EXPECT_EQ(LookupLogicalOperator(u"AnD"), LOGOP_AND);
    EXPECT_EQ(LookupLogicalOperator(u"||"), LOGOP_OR);
    EXPECT_EQ(LookupLogicalOperator(u"xor"), -1);

    // The cases vary only type and operator, so a column with nothing else set will do; 0 means
    // the two suit, -1 that they do not.
    TableColumn c{};
    const struct { std::int32_t type; std::int32_t op; int ok; } cases[] = {
        {CT_CHAR, OP_SOUNDS, 0}, {CT_CHAR, OP_BAND, -1}, {CT_LONGVARCHAR, OP_LT, -1},
        {CT_LONGVARCHAR, OP_HAS, 0}, {CT_NUMERIC, OP_SOUNDS, -1}, {CT_DATE, OP_WITHIN, 0},
        {CT_INTEGER, OP_IS_SET, 0}, {CT_INTEGER, OP_LIKE, -1}, {CT_QWORD, OP_NOTWITHIN, 0},
        {CT_FLOAT, OP_BAND, -1}, {CT_UPDATECOUNT, OP_IN, 0}, {CT_BINARY, OP_IN, -1},
        {CT_BINARY, OP_IS_RESET, 0}, {CT_BOOLEAN, OP_NE, 0}, {CT_BOOLEAN, OP_LT, -1},
        {CT_LONGVARBINARY, OP_EQ, -1}, {24, OP_EQ, -1}, {CT_INTEGER, 27, -1},
    };
    for (const auto &k : cases) {
        c.type = static_cast<std::uint32_t>(k.type);
        EXPECT_EQ(OperatorSuitsColumnType(&c, k.op), k.ok) << k.type << " " << k.op;
    }
    // Without a column, as in a row id comparison, there is no type to object, so even OP_BAND
    // passes.
    EXPECT_EQ(OperatorSuitsColumnType(nullptr, OP_BAND), 0);
}

} // namespace

#include "karstx/core/base/KarstHandles.h"
#include "karstx/query/ExpressionOperations.h"

namespace {

TEST(ExpressionHandles, QuickAndFreeThroughTokens)
{
    FakeTable t;
    t.AddColumn(u"F31", CT_INTEGER);
    // The table is a local object registered by hand, so its token is released at the end, before
    // t goes.
    std::int32_t htable = karstx::registerHandle(&t.table);
    ASSERT_NE(htable, 0);
    // Starts at -1 so that the 0 written by a refused call can be seen.
    std::int32_t hexp = -1;
    EXPECT_EQ(QuickExpressionByHandle(0, u"F31 = 5", &hexp), karstx::DBERR_NULL_HTABLE);
    EXPECT_EQ(hexp, 0);
    EXPECT_EQ(QuickExpressionByHandle(htable, u"F31 = 5", nullptr), karstx::DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(QuickExpressionByHandle(htable, u"F32 = 5", &hexp), karstx::DBERR_INVALID_COLUMN);
    EXPECT_EQ(hexp, 0);
    ASSERT_EQ(QuickExpressionByHandle(htable, u"F31 = 5", &hexp), 0);
    ASSERT_NE(hexp, 0);
    EXPECT_EQ(karstx::QueryHandleType(hexp), karstx::HT_HEXP);
    // An expression handle is not a table, and a table handle not an expression.
    std::int32_t other = 0;
    EXPECT_EQ(QuickExpressionByHandle(hexp, u"F31 = 5", &other), karstx::DBERR_INVALID_HTABLE);
    EXPECT_EQ(FreeExpressionByHandle(htable), karstx::DBERR_INVALID_HEXP);
    EXPECT_EQ(FreeExpressionByHandle(0), karstx::DBERR_NULL_HEXP);
    EXPECT_EQ(FreeExpressionByHandle(hexp), 0);
    // A freed handle is stale.
    EXPECT_NE(FreeExpressionByHandle(hexp), 0);
    karstx::releaseHandle(htable);
}

} // namespace

namespace {

// The blocks a freed expression leaves are taken by the next one: each
// expression still holds its own terms and values, whatever the one before
// held, and the freed one's token stays refused.
TEST(ExpressionHandles, NextExpressionsTakeTheFreedBlocksAsNew)
{
    FakeTable t;
    t.AddColumn(u"Q", CT_QWORD);
    t.AddColumn(u"B", CT_BYTE);
    t.AddColumn(u"C", CT_CHAR, 4);
    std::int32_t htable = karstx::registerHandle(&t.table);
    ASSERT_NE(htable, 0);
    struct Case {
        const char16_t *text;
        std::int32_t terms;
        std::uint64_t first; // the first term's number, for numeric columns
    };
    // The order matters, as each case may take over the blocks that the one before gave back. For
    // the character column the number is not compared.
    const Case cases[] = {
        {u"Q = 18446744073709551615", 1, 18446744073709551615ull},
        {u"B = 7", 1, 7},                     // a narrower value in the wider one's block
        {u"Q = 5", 1, 5},                     // and wider again: no byte of the one before is left
        {u"Q = 1 and B = 2", 3, 1},           // more terms than the kept array holds
        {u"B = 3", 1, 3},
        {u"C = ab", 1, 0},
        {u"Q = 9", 1, 9},
    };
    std::int32_t previous = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.text, k.text + std::char_traits<char16_t>::length(k.text)));
        std::int32_t hexp = 0;
        ASSERT_EQ(QuickExpressionByHandle(htable, k.text, &hexp), 0);
        karstx::HandleLinks links;
        ASSERT_TRUE(karstx::handleLinks(hexp, links));
        EXPECT_EQ(links.table, htable);
        auto *e = static_cast<ExpressionHandle *>(karstx::handleRecord(hexp));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->termCount, k.terms);
        EXPECT_EQ(e->table, &t.table);
        const ExpTerm &term = e->terms[0];
        if (term.column->type == CT_QWORD || term.column->type == CT_BYTE) {
            // Set to 0 first, as only valueSize bytes are copied: a one-byte 7 then reads as 7 on
            // a little-endian machine, with nothing left in the upper bytes.
            std::uint64_t v = 0;
            std::memcpy(&v, term.value, static_cast<std::size_t>(term.valueSize));
            EXPECT_EQ(v, k.first);
        } else {
            EXPECT_EQ(std::u16string(static_cast<const char16_t *>(term.value)), u"ab  ");
        }
        // The old token is tried while the new expression is alive, since that one may now hold
        // the same blocks; a refusal must leave it whole for the checks below.
        if (previous)
            EXPECT_NE(FreeExpressionByHandle(previous), 0);
        // Two expressions at once hold blocks of their own.
        std::int32_t second = 0;
        // hexp is still in use here, so the second expression must not be given its blocks.
        ASSERT_EQ(QuickExpressionByHandle(htable, u"B = 1", &second), 0);
        auto *s = static_cast<ExpressionHandle *>(karstx::handleRecord(second));
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s, e);
        EXPECT_NE(s->terms, e->terms);
        EXPECT_NE(s->terms[0].value, e->terms[0].value);
        EXPECT_EQ(FreeExpressionByHandle(second), 0);
        EXPECT_EQ(FreeExpressionByHandle(hexp), 0);
        previous = hexp;
    }
    EXPECT_NE(FreeExpressionByHandle(previous), 0);
    karstx::releaseHandle(htable);
}

} // namespace
