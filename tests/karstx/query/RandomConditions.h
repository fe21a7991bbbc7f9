/*
 * Compares two ways of answering a condition: testing each row, and collecting row ids through the
 * table's indexes. A seeded generator adds columns to a FakeTable, fills rows and writes condition
 * texts; the comparison function then runs one text both ways and expects equal sets of row ids.
 * AddColumns comes first, as FillRow and Condition work on the vector it returns. The draws share
 * one random engine, so an added or moved draw changes what is generated after it.
 */
#pragma once
// Random tables and condition texts for comparing the index-driven path with
// matching every row.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "FakeTable.h"
#include "karstx/query/ConditionExpression.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/RowMatching.h"

namespace querytest {

class RandomConditions {
public:
    explicit RandomConditions(unsigned seed) : rng_(seed) {}

    // n must be above zero, since it divides; the result runs from 0 to n - 1.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::u16string Word(int len)
    {
        static const char16_t letters[] = u"aAbBcC ";
        std::u16string s;
        for (int i = 0; i < len; ++i)
            s.push_back(letters[Pick(6)]);
        return s;
    }

    static std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }
    // Subtracting a third of the spread mixes in negatives: 12 gives -4 to 7, and 20 gives -6 to
    // 13.
    std::string Number(int spread) { return std::to_string(Pick(spread) - spread / 3); }

    // Columns of every kind the generator knows; varchar only when asked.
    std::vector<TableColumn *> AddColumns(FakeTable &t, bool withVarchar)
    {
        std::vector<TableColumn *> cols = {
            &t.AddColumn(u"I", CT_INTEGER), &t.AddColumn(u"W", CT_WORD), &t.AddColumn(u"D", CT_FLOAT),
            &t.AddColumn(u"R", CT_REAL), &t.AddColumn(u"C", CT_CHAR, 3), &t.AddColumn(u"N", CT_NUMERIC, 6),
            &t.AddColumn(u"L", CT_LONGINT), &t.AddColumn(u"B", CT_BINARY, 1), &t.AddColumn(u"Y", CT_BOOLEAN),
        };
        // Index 5 is N, so the list order matters here; the one decimal holds the ".5" that
        // FillRow appends.
        cols[5]->decimals = 1;
        if (withVarchar)
            cols.push_back(&t.AddColumn(u"V", CT_VARCHAR, 3));
        return cols;
    }

    void FillRow(FakeTable &t, const std::vector<TableColumn *> &cols)
    {
        std::size_t k = t.AddRow();
        for (TableColumn *c : cols) {
            switch (ColType(c)) {
            case CT_INTEGER: t.SetNumber(k, *c, Pick(20) - 6); break;
            case CT_WORD: t.SetNumber(k, *c, static_cast<std::uint16_t>(Pick(8))); break;
            // Adding 1e-17 to 0.5 or more is lost in rounding, so it only turns a zero into a tiny
            // nonzero value.
            case CT_FLOAT: t.SetNumber(k, *c, Pick(6) * 0.5 + (Pick(3) == 0 ? 1e-17 : 0.0)); break;
            case CT_REAL: t.SetNumber(k, *c, Pick(6) * 0.25f); break;
            case CT_CHAR: t.SetText(k, *c, Word(Pick(4))); break;
            case CT_VARCHAR: t.SetLongText(k, *c, Word(Pick(4))); break;
            case CT_NUMERIC: t.SetText(k, *c, Wide(Number(12)) + u".5"); break;
            // The values lie 2 to the 33rd apart, starting at -3, so their low 32 bits are equal
            // and a comparison that drops the high half would confuse them.
            case CT_LONGINT: t.SetNumber<std::int64_t>(k, *c, (static_cast<std::int64_t>(Pick(5)) << 33) - 3); break;
            case CT_BINARY: t.SetBytes(k, *c, {static_cast<std::uint8_t>(Pick(256))}); break;
            case CT_BOOLEAN: t.SetText(k, *c, Pick(2) ? u"y" : u"N"); break;
            default: break;
            }
        }
    }

    // Literals come from ranges close to FillRow's, so that equal values turn up. Booleans are
    // written in the opposite case to the stored ones, and the whole numbers given to N fall
    // between its stored halves.
    std::u16string Value(TableColumn *c)
    {
        switch (ColType(c)) {
        case CT_CHAR:
        case CT_VARCHAR: return u"'" + Word(Pick(4)) + u"'";
        case CT_FLOAT: return Wide(std::to_string(Pick(6) * 0.5));
        case CT_REAL: return Wide(std::to_string(Pick(6) * 0.25));
        case CT_BINARY: {
            static const char16_t hex[] = u"0123456789ABCDEF";
            return std::u16string{hex[Pick(16)], hex[Pick(16)]};
        }
        case CT_BOOLEAN: return Pick(2) ? u"Y" : u"n";
        case CT_LONGINT: return Wide(std::to_string((static_cast<std::int64_t>(Pick(5)) << 33) - 3));
        default: return Wide(Number(20));
        }
    }

    // One to three comparisons joined by "and" or by "or".
    std::u16string Condition(const std::vector<TableColumn *> &cols)
    {
        static const char16_t *ops[] = {u"=", u"<", u">", u"<=", u">=", u"<>", u"in", u"notin", u"between",
                                        u"!between", u"like", u"matches", u"has", u"sounds", u"&",
                                        u"is_set", u"is_reset"};
        std::u16string text;
        int terms = 1 + Pick(3);
        bool useOr = Pick(2) == 0;
        for (int k = 0; k < terms; ++k) {
            TableColumn *c = cols[static_cast<std::size_t>(Pick(static_cast<int>(cols.size())))];
            // 17 is the length of ops and must change with it. The operator is drawn without
            // regard to the column's type, so some texts do not build.
            std::u16string op = ops[Pick(17)];
            std::u16string v;
            if (op == u"in" || op == u"notin" || op == u"between" || op == u"!between")
                v = Value(c) + u", " + Value(c) + u", " + Value(c);
            else if (op == u"like" || op == u"matches")
                v = u"'" + Word(Pick(2)) + (Pick(2) ? u"*" : u"?") + Word(Pick(2)) + u"'";
            else if (op == u"has" || op == u"sounds")
                v = u"'" + Word(1 + Pick(2)) + u"'";
            else
                v = Value(c);
            if (k)
                text += useOr ? u" or " : u" and ";
            text += std::u16string(c->name) + u" " + op + u" " + v;
        }
        return text;
    }

private:
    std::mt19937 rng_;
};

// Rows of the table matching text, by matching every row and through the
// index-driven path; false when the text does not build for these columns.
inline bool CompareBothPaths(FakeTable &t, const std::u16string &text, int *modeOut = nullptr)
{
    ExpressionHandle *h = nullptr;
    // A text refused here is no test failure; modeOut then keeps its old value.
    if (QuickExpressionImpl(&t.table, text.c_str(), &h) != 0)
        return false;
    std::string narrow(text.begin(), text.end());
    SCOPED_TRACE(narrow);
    std::set<int> expected, got;
    // Row ids start at 1, so the row at index 0 has id 1.
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        int m = 0;
        EXPECT_EQ(MatchRowToExpression(h, t.Row(r), static_cast<std::int32_t>(r + 1), &m), 0);
        if (m)
            expected.insert(static_cast<int>(r + 1));
    }
    RowIdRangeSet *set = NewRowIdRangeSet();
    int mode = 0;
    EXPECT_EQ(CollectIndexedRowIdRanges(&t.table, h, -1, set, &mode), 0);
    for (std::int32_t id; (id = NextRowIdInSet(set)) != -1;) {
        // Starting at 1 counts an id as found untested unless the mode says the ids are only
        // candidates, so a surplus id from the index shows up as a difference.
        int m = 1;
        if (mode == CANDIDATES_TO_TEST) {
            EXPECT_EQ(MatchRowToExpression(h, t.Row(static_cast<std::size_t>(id - 1)), id, &m), 0);
        }
        if (m)
            got.insert(id);
    }
    EXPECT_EQ(got, expected) << "mode " << mode;
    FreeRowIdRangeSet(set);
    FreeExpressionImpl(h);
    if (modeOut)
        *modeOut = mode;
    return true;
}

} // namespace querytest
