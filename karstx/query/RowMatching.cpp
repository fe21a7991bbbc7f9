/*
 * Decides whether a row satisfies a validated expression. Each comparison term is tested against
 * the row's field, or the row id when it has no column, and its 0 or 1 is stored in the term; a
 * small recursive parser then combines those results through AND, OR and parentheses. The column
 * type picks the comparison, with text patterns, Soundex and value lists handled by their own
 * matchers. Errors come back as return codes apart from the outcome. Term results and the parse
 * position live in the expression handle, so one handle cannot serve two evaluations at once.
 */
#include "karstx/query/RowMatching.h"

#include <cstring>
#include <cwctype>

#include "records/KarstResultCodes.h"
#include "karstx/query/ValueComparators.h"

namespace karstx::query {

namespace {

// Copies the bytes because a field can sit at any offset in the row, where a direct typed read
// could be misaligned.
template <typename T>
T Load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Types whose lists are searched with the text comparison. CT_DECIMAL is also stored as text but
// is left out, since ValueInList compares it by decimal value.
bool IsTextType(std::int32_t t)
{
    return t == CT_CHAR || t == CT_NUMERIC || t == CT_DATE || t == CT_TIME || t == CT_TIMESTAMP || t == CT_VARCHAR;
}

// Fixed-width fields are padded with spaces, which must go before a pattern can match the end of
// the text. Other trailing white space stays.
WString TrimmedField(const char16_t *field, int width)
{
    WString s = CutText(field, width);
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

// Outcome of an ordering operator from a three-way comparison.
int Ordered(std::int32_t op, int c, int &outcome)
{
    switch (op) {
    case OP_EQ: outcome = c == 0; return 0;
    case OP_NE: outcome = c != 0; return 0;
    case OP_LT: outcome = c < 0; return 0;
    case OP_GT: outcome = c > 0; return 0;
    case OP_LE: outcome = c <= 0; return 0;
    case OP_GE: outcome = c >= 0; return 0;
    // An operator outside the six is an error, and outcome is left as the caller set it.
    default: return DBERR_INVALID_EXP_OP;
    }
}

// Relies on the operator codes from OP_EQ to OP_GE being numbered in a row; renumbering them would
// change what passes here.
bool IsOrdering(std::int32_t op) { return (op >= OP_EQ && op <= OP_GE) || op == OP_NE; }

// Numbers of a row: only equality takes the margin; < and > stay exact, so
// a value just below another is both equal to it and less than it.
int OrderedNumbers(std::int32_t op, double r, double v, int &outcome)
{
    bool equal = RealsEqual(r, v, kDoubleMargin);
    switch (op) {
    case OP_EQ: outcome = equal; return 0;
    case OP_NE: outcome = !equal; return 0;
    case OP_LT: outcome = r < v; return 0;
    case OP_GT: outcome = r > v; return 0;
    // A row value just above v but within the margin still passes <=, and >= does the same below
    // v.
    case OP_LE: outcome = r < v || equal; return 0;
    case OP_GE: outcome = r > v || equal; return 0;
    default: return DBERR_INVALID_EXP_OP;
    }
}

// The IN forms search valueCount items, while the WITHIN forms read exactly two, the low and high
// bounds. The NOT forms invert the result.
int ListOp(const ExpTerm &t, std::int32_t type, const void *value, bool cs, int &outcome)
{
    std::int32_t itemSize = ListItemSize(t.column);
    switch (t.op) {
    case OP_IN: outcome = ValueInList(type, value, t.value, itemSize, t.valueCount, cs); return 0;
    case OP_NOTIN: outcome = !ValueInList(type, value, t.value, itemSize, t.valueCount, cs); return 0;
    case OP_WITHIN: outcome = ValueWithinRange(type, value, t.value, itemSize, cs); return 0;
    case OP_NOTWITHIN: outcome = !ValueWithinRange(type, value, t.value, itemSize, cs); return 0;
    default: return DBERR_INVALID_EXP_OP;
    }
}

// Both sides are read as T, so unsigned columns keep their full range and signed ones their sign.
template <typename T>
int IntegerOp(const ExpTerm &t, const void *value, int &outcome)
{
    T r = Load<T>(value), v = Load<T>(t.value);
    switch (t.op) {
    // With row 6 (110) and value 3 (011) the common bits are 010: OP_BAND is true because one bit
    // is shared, OP_IS_SET is false because not all of 011 is there, and OP_IS_RESET is false. A
    // value of 0 makes OP_BAND false and the other two true.
    case OP_BAND: outcome = (r & v) != 0; return 0;
    case OP_IS_RESET: outcome = (r & v) == 0; return 0;
    case OP_IS_SET: outcome = (v & r) == v; return 0;
    // Compares instead of subtracting, which could overflow or wrap for unsigned types.
    default: return Ordered(t.op, r < v ? -1 : (v < r ? 1 : 0), outcome);
    }
}

int TextTypeOp(const ExpTerm &t, std::int32_t type, const char16_t *field, const MatchSettings &s, int &outcome)
{
    int width = t.column ? ColWidth(t.column) : 0;
    auto *value = static_cast<const char16_t *>(t.value);
    switch (t.op) {
    case OP_IN:
    case OP_NOTIN:
    case OP_WITHIN:
    case OP_NOTWITHIN: return ListOp(t, type, field, s.caseSensitive, outcome);
    case OP_LIKE:
        // LikeField also returns 2, for text left over after the pattern, so the test is for 1 and
        // not for nonzero.
        outcome = LikeField(value, field, width, s.caseSensitive, s.singleWildcard, s.multiWildcard) == 1;
        return 0;
    case OP_HAS: outcome = FindInField(field, value, width, s.caseSensitive) >= 0; return 0;
    case OP_MATCHES: outcome = MatchesField(value, field, width) == 1; return 0;
    case OP_SOUNDS:
        if (type != CT_CHAR && type != CT_VARCHAR)
            return DBERR_INVALID_EXP_OP;
        outcome = SoundsLikeField(value, field, width);
        return 0;
    default: break;
    }
    if (!IsOrdering(t.op))
        return DBERR_INVALID_EXP_OP;
    // CHAR and VARCHAR are ordered as text, following the case setting. The other types that get
    // here are parsed to doubles and compared as numbers, with the margin on equality.
    if (type == CT_CHAR || type == CT_VARCHAR)
        return Ordered(t.op, CompareTextValues(field, value, width, s.caseSensitive), outcome);
    double r = WideToDouble(CutText(field, width).c_str());
    double v = WideToDouble(CutText(value, width).c_str());
    return OrderedNumbers(t.op, r, v, outcome);
}

} // namespace

// Without a database the defaults of MatchSettings apply.
MatchSettings SettingsOf(const DatabaseHandle *database)
{
    MatchSettings s;
    if (database) {
        s.caseSensitive = (database->flags & kDbCaseSensitive) != 0;
        s.singleWildcard = database->singleWildcard;
        s.multiWildcard = database->multiWildcard;
    }
    return s;
}

// value must point at data laid out as the term's type. The return code reports whether the
// operator suits that type; outcome starts at 0, so it reads as no match after an error.
int CompareTermValue(const ExpTerm &t, const void *value, const MatchSettings &s, int &outcome)
{
    outcome = 0;
    std::int32_t type = TermType(t);
    switch (type) {
    case CT_CHAR:
    case CT_VARCHAR:
    case CT_NUMERIC:
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP:
    case CT_DECIMAL:
        return TextTypeOp(t, type, static_cast<const char16_t *>(value), s, outcome);
    case CT_LONGVARCHAR: {
        auto *text = static_cast<const char16_t *>(value);
        auto *v = static_cast<const char16_t *>(t.value);
        // Long text has no fixed column width, so its own length serves as the width.
        int whole = static_cast<int>(WideLength(text));
        switch (t.op) {
        // Equality on long text always respects case, whatever the setting, while OP_HAS and
        // OP_LIKE follow it. The < and > operators are refused.
        case OP_EQ: outcome = CompareTextValues(text, v, 0x7FFFFFFF, true) == 0; return 0;
        case OP_NE: outcome = CompareTextValues(text, v, 0x7FFFFFFF, true) != 0; return 0;
        case OP_HAS: outcome = FindSubstring(text, v, s.caseSensitive) >= 0; return 0;
        case OP_LIKE:
            outcome = LikeField(v, text, whole, s.caseSensitive, s.singleWildcard, s.multiWildcard) == 1;
            return 0;
        case OP_SOUNDS: outcome = SoundsLikeField(v, text, whole); return 0;
        case OP_MATCHES: outcome = MatchesField(v, text, whole) == 1; return 0;
        default: return DBERR_INVALID_EXP_OP;
        }
    }
    case CT_FLOAT:
    case CT_REAL: {
        if (IsListOperator(t.op))
            return ListOp(t, type, value, s.caseSensitive, outcome);
        if (!IsOrdering(t.op))
            return DBERR_INVALID_EXP_OP;
        // A real is widened and then compared like a double.
        double r = type == CT_FLOAT ? Load<double>(value) : Load<float>(value);
        double v = type == CT_FLOAT ? Load<double>(t.value) : Load<float>(t.value);
        return OrderedNumbers(t.op, r, v, outcome);
    }
    case CT_TINYINT:
    case CT_SMALLINT:
    case CT_INTEGER:
    case CT_BYTE:
    case CT_WORD:
    case CT_UPDATECOUNT:
    case CT_COUNTER:
    case CT_DWORD:
    case CT_LONGINT:
    case CT_QWORD:
        if (IsListOperator(t.op))
            return ListOp(t, type, value, s.caseSensitive, outcome);
        if (IsPatternOperator(t.op))
            return DBERR_INVALID_EXP_OP;
        // Picks the C++ type with the column's size and sign. The default can be CT_QWORD alone,
        // as the other types of the outer cases are listed.
        switch (type) {
        case CT_TINYINT: return IntegerOp<std::int8_t>(t, value, outcome);
        case CT_SMALLINT: return IntegerOp<std::int16_t>(t, value, outcome);
        case CT_INTEGER: return IntegerOp<std::int32_t>(t, value, outcome);
        case CT_BYTE: return IntegerOp<std::uint8_t>(t, value, outcome);
        case CT_WORD:
        case CT_UPDATECOUNT: return IntegerOp<std::uint16_t>(t, value, outcome);
        case CT_COUNTER:
        case CT_DWORD: return IntegerOp<std::uint32_t>(t, value, outcome);
        case CT_LONGINT: return IntegerOp<std::int64_t>(t, value, outcome);
        default: return IntegerOp<std::uint64_t>(t, value, outcome);
        }
    case CT_BINARY: {
        int n = t.column ? ColByteWidth(t.column) : 0;
        auto *r = static_cast<const std::uint8_t *>(value);
        auto *v = static_cast<const std::uint8_t *>(t.value);
        bool all = true;
        switch (t.op) {
        case OP_BAND:
            // Bytes are tested one at a time and each must share a bit with the value. Row 01 01
            // against value 01 02 fails on the second byte.
            for (int i = 0; i < n; ++i)
                all = all && (r[i] & v[i]) != 0;
            outcome = all;
            return 0;
        case OP_IS_RESET:
            for (int i = 0; i < n; ++i)
                all = all && (r[i] & v[i]) == 0;
            outcome = all;
            return 0;
        case OP_IS_SET:
            for (int i = 0; i < n; ++i)
                all = all && (r[i] & v[i]) == v[i];
            outcome = all;
            return 0;
        default: {
            // memcmp orders bytes as unsigned. A width of 0 compares as equal.
            int c = std::memcmp(r, v, static_cast<std::size_t>(n > 0 ? n : 0));
            return Ordered(t.op, c < 0 ? -1 : (c > 0 ? 1 : 0), outcome);
        }
        }
    }
    case CT_BOOLEAN: {
        // Just the first character counts, without regard to case, so "t" equals "T".
        char16_t r = AsciiUpper(*static_cast<const char16_t *>(value));
        char16_t v = AsciiUpper(*static_cast<const char16_t *>(t.value));
        if (t.op == OP_EQ)
            outcome = r == v;
        else if (t.op == OP_NE)
            outcome = r != v;
        else
            return DBERR_INVALID_EXP_OP;
        return 0;
    }
    default: return DBERR_INVALID_EXP_OP;
    }
}

// Works in two passes: first all comparison terms get their result, then EvaluateTermResults
// combines them. Nothing is cut short, so an error in one term fails the call even where an OR
// could have been decided without it. A null or unvalidated expression is refused before the row
// is read.
int MatchRowToExpression(ExpressionHandle *hexp, const void *row, std::int32_t rowId, int *match)
{
    if (!hexp || !match)
        return hexp ? DBERR_NULL_PTR_PARAM : DBERR_NULL_HEXP;
    if (!hexp->validated)
        return DBERR_INVALID_EXPRESSION;
    MatchSettings s = SettingsOf(hexp->database);
    *match = 0;
    auto *bytes = static_cast<const std::uint8_t *>(row);
    WString text;
    for (std::int32_t i = 0; i < hexp->termCount; ++i) {
        ExpTerm &t = hexp->terms[i];
        if (t.kind != TERM_COMPARE)
            continue;
        t.result = 0;
        int outcome = 0;
        int rc;
        // A term without a column compares the row id.
        if (!t.column) {
            rc = CompareTermValue(t, &rowId, s, outcome);
        } else if (ColType(t.column) == CT_VARCHAR || ColType(t.column) == CT_LONGVARCHAR) {
            // The row holds a 32-bit reference for these types; the text itself is loaded from the
            // table.
            std::uint32_t ref = Load<std::uint32_t>(bytes + ColOffset(t.column));
            if ((rc = LoadVardataString(hexp->table, ref, text)))
                return rc;
            if (ColType(t.column) == CT_VARCHAR) {
                // Cuts and pads the text so it looks like a CHAR field of the same width: "abc" in
                // a column of width 10 gets seven spaces. The comparison can then treat both types
                // alike.
                int width = ColWidth(t.column) < 255 ? ColWidth(t.column) : 255;
                if (text.size() > static_cast<std::size_t>(width))
                    text.resize(static_cast<std::size_t>(width));
                text = PaddedText(text, static_cast<std::size_t>(width), u' ');
            }
            rc = CompareTermValue(t, text.c_str(), s, outcome);
        } else {
            rc = CompareTermValue(t, bytes + ColOffset(t.column), s, outcome);
        }
        if (rc)
            return rc;
        t.result = outcome ? 1 : 0;
    }
    return EvaluateTermResults(hexp, match);
}

namespace {

// Declared ahead because the levels call each other in a circle: a parenthesis in Primary starts
// again at OrLevel.
bool OrLevel(ExpressionHandle *h, int &v);

// Reads one operand, a comparison or a parenthesized group. On success the position is just past
// it; false means the terms are malformed.
bool Primary(ExpressionHandle *h, int &v)
{
    if (h->evalPosition >= h->termCount)
        return false;
    const ExpTerm &t = h->terms[h->evalPosition];
    if (t.kind == TERM_OPEN_PAREN) {
        ++h->evalPosition;
        if (!OrLevel(h, v))
            return false;
        if (h->evalPosition >= h->termCount || h->terms[h->evalPosition].kind != TERM_CLOSE_PAREN)
            return false;
        ++h->evalPosition;
        return true;
    }
    if (t.kind != TERM_COMPARE)
        return false;
    v = t.result;
    ++h->evalPosition;
    return true;
}

// The bound is checked first, so at the end of the terms this is false and ends the loops that
// call it.
bool IsLogical(const ExpressionHandle *h, std::int32_t op)
{
    return h->evalPosition < h->termCount && h->terms[h->evalPosition].kind == TERM_LOGICAL
        && h->terms[h->evalPosition].logicalOp == op;
}

bool AndLevel(ExpressionHandle *h, int &v)
{
    if (!Primary(h, v))
        return false;
    while (IsLogical(h, LOGOP_AND)) {
        ++h->evalPosition;
        int w;
        // The right operand is read even when v is already 0, because the position must move past
        // it.
        if (!Primary(h, w))
            return false;
        v = v && w;
    }
    return true;
}

// AND binds tighter, since each operand here is a whole AND chain. For 1 OR 0 AND 0 the right side
// gives 0 and the result is 1; going strictly left to right would give 0.
bool OrLevel(ExpressionHandle *h, int &v)
{
    if (!AndLevel(h, v))
        return false;
    while (IsLogical(h, LOGOP_OR)) {
        ++h->evalPosition;
        int w;
        if (!AndLevel(h, w))
            return false;
        v = v || w;
    }
    return true;
}

} // namespace

// Needs the term results filled in beforehand. match is written on success alone.
int EvaluateTermResults(ExpressionHandle *hexp, int *match)
{
    // A single comparison is the whole answer and needs no parsing.
    if (hexp->termCount == 1) {
        if (hexp->terms[0].kind != TERM_COMPARE)
            return DBERR_INVALID_EXPRESSION;
        *match = hexp->terms[0].result;
        return 0;
    }
    hexp->evalPosition = 0;
    int v = 0;
    // The parse must also use up the terms: two comparisons with no operator between them stop
    // early and are an error, as is an empty expression.
    bool ok = OrLevel(hexp, v) && hexp->evalPosition == hexp->termCount;
    if (!ok)
        return DBERR_INVALID_EXPRESSION;
    *match = v ? 1 : 0;
    return 0;
}

// Returns 1 for a match, 0 for a mismatch and 2 when the pattern is used up but text remains. A
// backslash makes the next pattern character literal; as the last character it stands for itself.
int LikeMatch(const char16_t *p, const char16_t *t, bool cs, char16_t one, char16_t many)
{
    auto eq = [cs](char16_t a, char16_t b) { return cs ? a == b : AsciiUpper(a) == AsciiUpper(b); };
    while (*p) {
        if (*p == many) {
            while (*p == many || *p == one)
                ++p;
            // Nothing follows the wildcard, so it takes the rest of the text.
            if (!*p)
                return 1;
            // run is the literal stretch after the wildcard, and scan looks for a place in the
            // text where it fits. Searching for the first character alone, with its escape
            // removed, skips most positions.
            const char16_t *run = p;
            char16_t first = (*run == u'\\' && run[1]) ? run[1] : *run;
            const char16_t *scan = t;
            bool committed = false;
            while (!committed) {
                while (*scan && !eq(*scan, first))
                    ++scan;
                if (!*scan)
                    return 0;
                const char16_t *pp = run, *tt = scan;
                bool mismatch = false;
                while (*pp && *pp != many && *pp != one) {
                    char16_t c = *pp;
                    const char16_t *next = pp + 1;
                    if (c == u'\\' && pp[1]) {
                        c = pp[1];
                        // Steps over the escaped character as well, so an escaped wildcard does
                        // not end the stretch.
                        next = pp + 2;
                    }
                    if (!*tt)
                        break;
                    if (!eq(c, *tt)) {
                        mismatch = true;
                        break;
                    }
                    pp = next;
                    ++tt;
                }
                bool runDone = !mismatch && (!*pp || *pp == many || *pp == one);
                // The stretch fits and another wildcard follows, so matching goes on from here.
                // With % as the multi wildcard, "%ab%c" on "xabyc" settles "ab" at index 1 and
                // then looks for "c" in "yc".
                if (runDone && *tt && *pp) {
                    p = pp;
                    t = tt;
                    committed = true;
                } else if (runDone && !*tt) {
                    // Text and stretch ended together, so it is a match if nothing but multi
                    // wildcards remains.
                    const char16_t *r = pp;
                    while (*r == many)
                        ++r;
                    if (!*r)
                        return 1;
                    ++scan;
                } else {
                    // A mismatch, or the pattern ended with text left: try the next occurrence.
                    ++scan;
                }
            }
            continue;
        }
        if (*p == one) {
            if (!*t)
                return 0;
            ++p;
            ++t;
            continue;
        }
        char16_t c = *p;
        if (c == u'\\' && p[1])
            c = *++p;
        if (!*t || !eq(c, *t))
            return 0;
        ++p;
        ++t;
    }
    return *t ? 2 : 1;
}

// The field's padding is stripped first, so "abc" matches a padded "abc". An empty pattern matches
// just a blank field.
int LikeField(const char16_t *pattern, const char16_t *field, int width, bool cs, char16_t one, char16_t many)
{
    WString copy = TrimmedField(field, width);
    if (!*pattern)
        return copy.empty() ? 1 : 0;
    return LikeMatch(pattern, copy.c_str(), cs, one, many);
}

namespace {

// 1 the character is in the class, 0 not, 6 malformed; after is set past "]".
int MatchClass(const char16_t *p, char16_t c, const char16_t *&after)
{
    // p arrives on the opening bracket.
    ++p;
    bool negate = false;
    if (*p == u'!' || *p == u'^') {
        negate = true;
        ++p;
    }
    // An empty class, "[]" or "[!]", is malformed.
    if (*p == u']')
        return 6;
    bool hit = false;
    // Reading goes on after a hit, because the end of the class must be found and errors later in
    // it still reported.
    while (*p && *p != u']') {
        char16_t lo = *p;
        if (lo == u'\\') {
            if (!p[1])
                return 6;
            lo = *++p;
        }
        ++p;
        // A dash makes a range when a character other than the closing bracket follows; in "[a-]"
        // it is an ordinary member.
        if (*p == u'-' && p[1] && p[1] != u']') {
            ++p;
            char16_t hi = *p;
            if (hi == u'\\') {
                if (!p[1])
                    return 6;
                hi = *++p;
            }
            ++p;
            // The ends may come in either order, so "[9-0]" equals "[0-9]".
            char16_t a = lo < hi ? lo : hi, b = lo < hi ? hi : lo;
            if (c >= a && c <= b)
                hit = true;
        } else if (c == lo) {
            hit = true;
        }
    }
    if (*p != u']')
        return 6;
    after = p + 1;
    return hit != negate ? 1 : 0;
}

} // namespace

// Case-sensitive match with *, ?, classes and backslash escapes. Returns 1 for a match, 2 for text
// left over, 3 for text that ran out, 4 for a character outside a class, 5 for a differing
// character and 6 for a malformed pattern.
int GlobMatch(const char16_t *p, const char16_t *t)
{
    while (*p) {
        switch (*p) {
        case u'*': {
            // Stars in a row act as one, while each ? among them still uses up a character of
            // text.
            while (*p == u'*' || *p == u'?') {
                if (*p == u'?') {
                    if (!*t)
                        return 3;
                    ++t;
                }
                ++p;
            }
            if (!*p)
                return 1;
            // Tries the rest of the pattern at each position where its first element could fit.
            // "*.t?t" on "a.b.txt" fails at the first dot with 5 and succeeds at the second.
            for (;; ++t) {
                if (!*t)
                    return 3;
                // A class is always tried, since just MatchClass can tell whether it fits.
                bool candidate = *p == u'[' || (*p == u'\\' ? (p[1] && *t == p[1]) : *t == *p);
                if (*p == u'\\' && !p[1])
                    return 6;
                if (candidate) {
                    int r = GlobMatch(p, t);
                    // Running out of text (3) ends the search too: a later start has even less
                    // text. Results 2, 4 and 5 may still turn into a match further on.
                    if (r == 1 || r == 3 || r == 6)
                        return r;
                }
            }
        }
        case u'?':
            if (!*t)
                return 3;
            ++p;
            ++t;
            break;
        case u'[': {
            const char16_t *after = p;
            if (!*t) {
                // Still report a malformed class before the missing text.
                return MatchClass(p, 0, after) == 6 ? 6 : 3;
            }
            int r = MatchClass(p, *t, after);
            if (r == 6)
                return 6;
            if (r == 0)
                return 4;
            p = after;
            ++t;
            break;
        }
        case u'\\':
            if (!p[1])
                return 6;
            // Moves to the escaped character, which the default case then compares literally, even
            // if it is a star or a bracket.
            ++p;
            [[fallthrough]];
        default:
            if (!*t)
                return 3;
            if (*p != *t)
                return 5;
            ++p;
            ++t;
            break;
        }
    }
    return *t ? 2 : 1;
}

// Reduces the codes of GlobMatch: 1 for a match, 2 when text was left over or ran out, 0 for other
// failures, a malformed pattern among them. The callers here accept 1 alone.
int MatchesField(const char16_t *pattern, const char16_t *field, int width)
{
    WString copy = TrimmedField(field, width);
    if (!*pattern)
        return copy.empty() ? 1 : 0;
    int r = GlobMatch(pattern, copy.c_str());
    if (r == 1)
        return 1;
    return (r == 2 || r == 3) ? 2 : 0;
}

namespace {

char16_t SoundexDigit(char16_t c)
{
    switch (AsciiUpper(c)) {
    case u'B': case u'F': case u'P': case u'V': return u'1';
    case u'C': case u'G': case u'J': case u'K': case u'Q': case u'S': case u'X': case u'Z': return u'2';
    case u'D': case u'T': return u'3';
    case u'L': return u'4';
    case u'M': case u'N': return u'5';
    case u'R': return u'6';
    // Vowels, H, W, Y and anything not a letter of the groups above get 0, which MakeSoundexCode
    // does not write out.
    default: return u'0';
    }
}

} // namespace

// Gives the first character followed by digits, cut or filled with zeros to four: "Robert" becomes
// R163. Empty text gives 0000. Input past 255 characters is ignored.
WString MakeSoundexCode(const char16_t *text)
{
    WString upper;
    for (std::size_t i = 0; text[i] && i < 255; ++i)
        upper.push_back(AsciiUpper(text[i]));
    WString code;
    if (!upper.empty()) {
        code.push_back(upper[0]);
        for (std::size_t i = 1; i < upper.size() && code.size() < 4; ++i) {
            char16_t d = SoundexDigit(upper[i]);
            char16_t before = i == 1 ? upper[0] : SoundexDigit(upper[i - 1]);
            // A digit equal to that of the character just before is dropped, but a vowel between
            // them keeps both. In "Tymczak" the z after c is skipped and the k after a counts,
            // giving T522.
            if (d != u'0' && d != before)
                code.push_back(d);
        }
    }
    while (code.size() < 4)
        code.push_back(u'0');
    return code;
}

// True when at least one word of the text has the same code as the value, which is coded as a
// whole. "Rupert" matches "met Robert", since both names give R163. An empty value matches
// nothing.
int SoundsLikeText(const char16_t *value, const char16_t *text)
{
    if (!*value)
        return 0;
    WString want = MakeSoundexCode(value);
    const char16_t *p = text;
    // Character code 16 ends the text just as the terminator does.
    while (*p && *p != 16) {
        if (!std::iswalpha(static_cast<wint_t>(*p))) {
            ++p;
            continue;
        }
        WString word;
        while (*p && *p != 16 && std::iswalpha(static_cast<wint_t>(*p))) {
            // Letters beyond 255 are dropped but still passed over, so the tail of a long word is
            // not taken for a new word.
            if (word.size() < 255)
                word.push_back(*p);
            ++p;
        }
        if (MakeSoundexCode(word.c_str()) == want)
            return 1;
    }
    return 0;
}

int SoundsLikeField(const char16_t *value, const char16_t *field, int width)
{
    WString copy = TrimmedField(field, width);
    return SoundsLikeText(value, copy.c_str());
}

// Binary search, so the list must be sorted ascending by the same comparison used here for its
// type. An empty list makes hi -1 and returns 0.
int ValueInList(std::int32_t type, const void *rowValue, const void *list, std::int32_t itemSize,
                std::int32_t itemCount, bool cs)
{
    auto *base = static_cast<const std::uint8_t *>(list);
    auto item = [&](std::int32_t i) { return base + static_cast<std::size_t>(i) * static_cast<std::size_t>(itemSize); };
    std::int32_t lo = 0, hi = itemCount - 1;
    if (IsTextType(type)) {
        // The list is sorted without regard to case: search by that rule, then
        // look for an exact member among the items equal to it but for case.
        int n = itemSize / 2 - 1;
        auto *row = static_cast<const char16_t *>(rowValue);
        while (lo <= hi) {
            std::int32_t mid = lo + (hi - lo) / 2;
            int c = CompareTextValues(row, reinterpret_cast<const char16_t *>(item(mid)), n, false);
            if (c == 0) {
                if (!cs)
                    return 1;
                // Equal items but for case lie side by side, so both directions are walked. For
                // "abc" in "ABC", "Abc", "abc" the search lands on the middle one, finds no exact
                // match downward, then finds it upward.
                for (std::int32_t i = mid; i >= 0 && CompareTextValues(row, reinterpret_cast<const char16_t *>(item(i)), n, false) == 0; --i)
                    if (CompareTextValues(row, reinterpret_cast<const char16_t *>(item(i)), n, true) == 0)
                        return 1;
                for (std::int32_t i = mid + 1; i < itemCount && CompareTextValues(row, reinterpret_cast<const char16_t *>(item(i)), n, false) == 0; ++i)
                    if (CompareTextValues(row, reinterpret_cast<const char16_t *>(item(i)), n, true) == 0)
                        return 1;
                return 0;
            }
            if (c < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return 0;
    }
    if (type == CT_DECIMAL) {
        int n = itemSize / 2 - 1;
        // The row's text is cut to the item width first, because the decimal comparison takes no
        // length.
        WString row = CutText(static_cast<const char16_t *>(rowValue), n);
        while (lo <= hi) {
            std::int32_t mid = lo + (hi - lo) / 2;
            int c = CompareDecimalTexts(row.c_str(), reinterpret_cast<const char16_t *>(item(mid)));
            if (c == 0)
                return 1;
            if (c < 0)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        return 0;
    }
    ValueComparator cmp = NumericComparatorFor(type);
    // A type without a numeric comparator counts as not in the list.
    if (!cmp)
        return 0;
    while (lo <= hi) {
        std::int32_t mid = lo + (hi - lo) / 2;
        int c = cmp(rowValue, item(mid));
        if (c == 0)
            return 1;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return 0;
}

// Both bounds are inclusive: with 10 and 20, the values 10 and 20 are within. The list holds the
// low bound first and the high bound itemSize bytes after it, and they are not swapped if
// reversed.
int ValueWithinRange(std::int32_t type, const void *rowValue, const void *list, std::int32_t itemSize, bool cs)
{
    auto *low = static_cast<const std::uint8_t *>(list);
    auto *high = low + itemSize;
    int n = itemSize / 2 - 1;
    auto *row = static_cast<const char16_t *>(rowValue);
    auto *lt = reinterpret_cast<const char16_t *>(low);
    auto *ht = reinterpret_cast<const char16_t *>(high);
    switch (type) {
    case CT_CHAR:
    case CT_VARCHAR:
        return CompareTextValues(lt, row, n, cs) <= 0 && CompareTextValues(row, ht, n, cs) <= 0;
    case CT_NUMERIC:
        // Right-aligned numbers, signs included, in numeric order.
        return CompareNumericTexts(lt, row, n) <= 0 && CompareNumericTexts(row, ht, n) <= 0;
    case CT_DATE:
    case CT_TIME:
    case CT_TIMESTAMP:
        // Dates and times are compared as text here, not as numbers, and the case setting plays no
        // part.
        return CompareTextValues(lt, row, n, true) <= 0 && CompareTextValues(row, ht, n, true) <= 0;
    case CT_FLOAT:
    case CT_DECIMAL:
    case CT_REAL: {
        double r, a, b;
        // Reals get their own margin here, whereas the ordering operators use kDoubleMargin for
        // them as well.
        double margin = type == CT_REAL ? kFloatMargin : kDoubleMargin;
        if (type == CT_FLOAT) {
            r = Load<double>(rowValue);
            a = Load<double>(low);
            b = Load<double>(high);
        } else if (type == CT_REAL) {
            r = Load<float>(rowValue);
            a = Load<float>(low);
            b = Load<float>(high);
        } else {
            // The row's text is cut to its width before parsing, while the bounds are parsed up to
            // their terminators.
            r = WideToDouble(CutText(row, n).c_str());
            a = WideToDouble(lt);
            b = WideToDouble(ht);
        }
        // The margin is applied at both ends, so a value a hair outside a bound still counts as
        // within.
        return (a < r && r < b) || RealsEqual(r, a, margin) || RealsEqual(r, b, margin);
    }
    default: {
        // The remaining types use the same comparator as the list search; a type that has none is
        // never within.
        ValueComparator cmp = NumericComparatorFor(type);
        if (!cmp)
            return 0;
        return cmp(low, rowValue) <= 0 && cmp(rowValue, high) <= 0;
    }
    }
}

} // namespace karstx::query
