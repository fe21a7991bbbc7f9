/*
 * Scans zero-ended wide text forward, one piece at a time, so a caller parses by handing the
 * position one reader returns to the next. No state is kept between calls; what was read goes into
 * the caller's strings. Where a reader copies through Keep, a piece longer than its bound is cut
 * but still passed over whole, so parsing stays in step. Running out of text is no error: the
 * position returned then stands on the closing zero.
 */
#include "karstx/query/TextReaders.h"

namespace karstx::query {

namespace {

bool InSet(char16_t c, const char16_t *set)
{
    // A null set counts as empty, so a reader given no delimiters runs to the end of the text.
    for (; set && *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// Copies at most maximum-1 characters; further characters are dropped.
void Keep(WString &out, char16_t c, std::size_t maximum)
{
    // The bound counts room for a closing zero: with 32, at most 31 characters are kept.
    if (out.size() + 1 < maximum)
        out.push_back(c);
}

} // namespace

// Without quotes only the terminator ends the word: with a comma as terminator, "first name, x"
// gives "first name" and returns at "x".
const char16_t *ReadWord(const char16_t *text, WString &out, char16_t terminator, std::size_t maximum)
{
    out.clear();
    const char16_t *p = SkipWhiteSpace(text);
    char16_t close = 0;
    if (*p == u'[')
        close = u']';
    else if (*p == u'"')
        close = u'"';
    if (close) {
        ++p;
        while (*p && *p != close)
            Keep(out, *p++, maximum);
        // Closing marks, white space and terminators are passed over together, so the next reader
        // starts on the following word.
        while (*p && (*p == close || IsWhiteSpace(*p) || *p == terminator))
            ++p;
        return p;
    }
    while (*p && *p != terminator)
        Keep(out, *p++, maximum);
    while (*p && (IsWhiteSpace(*p) || *p == terminator))
        ++p;
    return p;
}

// Works like ReadWord but with a set of delimiters. With "," as the set, "[a b], c" gives "a b"
// and returns at "c"; a delimiter inside brackets or quotes is plain text.
const char16_t *ReadToken(const char16_t *text, WString &out, const char16_t *delimiters, std::size_t maximum)
{
    out.clear();
    const char16_t *p = SkipWhiteSpace(text);
    char16_t close = 0;
    if (*p == u'[')
        close = u']';
    else if (*p == u'"')
        close = u'"';
    if (close) {
        ++p;
        while (*p && *p != close)
            Keep(out, *p++, maximum);
        if (*p == close)
            ++p;
    } else {
        while (*p && !InSet(*p, delimiters))
            Keep(out, *p++, maximum);
    }
    while (*p && (IsWhiteSpace(*p) || InSet(*p, delimiters)))
        ++p;
    return p;
}

// Unlike the readers that use Keep, this one stops at the bound and leaves the rest unread, so the
// returned position may stand inside a long token. The stop character is not passed over either.
const char16_t *ExtractToken(const char16_t *text, WString &out, const char16_t *skipSet,
                             const char16_t *stopSet, std::size_t maximum)
{
    out.clear();
    const char16_t *p = text;
    while (*p && InSet(*p, skipSet))
        ++p;
    while (*p && !InSet(*p, stopSet) && out.size() + 1 < maximum)
        out.push_back(*p++);
    return p;
}

// Text must stand on an opening bracket or quote: whatever character is first is taken as the
// opening mark and dropped.
const char16_t *ReadDelimitedName(const char16_t *text, WString &out, std::size_t maximum)
{
    out.clear();
    const char16_t *p = text;
    char16_t open = *p;
    char16_t close = open == u'[' ? u']' : u'"';
    while (*p && *p == open)
        ++p;
    while (*p && *p != close)
        Keep(out, *p++, maximum);
    if (*p == close)
        ++p;
    return p;
}

// On entry length is the most characters to copy into out; on return it is the full inner length,
// so a caller can tell that the copy was cut. "(a(b)c) x" gives "a(b)c", length 5, and returns at
// " x".
const char16_t *ReadParenthesized(const char16_t *text, WString *out, std::size_t &length)
{
    const char16_t *p = text;
    if (*p == u'(')
        ++p;
    const char16_t *start = p;
    // Starts at 1 for the opening parenthesis, whether or not text stood on it.
    int depth = 1;
    while (*p) {
        if (*p == u'(')
            ++depth;
        else if (*p == u')' && --depth == 0)
            break;
        ++p;
    }
    std::size_t inner = static_cast<std::size_t>(p - start);
    if (out) {
        out->assign(start, inner < length ? inner : length);
    }
    length = inner;
    // Without a closing parenthesis the inner text runs to the end, and the zero is not stepped
    // over.
    return *p == u')' ? p + 1 : p;
}

const char16_t *ReadQuotedValue(const char16_t *text, WString &out, std::size_t maximum)
{
    out.clear();
    const char16_t *p = text;
    if (*p == u'\'')
        ++p;
    while (*p) {
        if (*p == u'\'') {
            // Two quotes in a row stand for one: 'it''s' gives it's. A single quote ends the
            // value.
            if (p[1] == u'\'') {
                Keep(out, u'\'', maximum);
                p += 2;
                continue;
            }
            return p + 1;
        }
        Keep(out, *p++, maximum);
    }
    return p;
}

// A text of white space alone brings b up to e and becomes empty.
void TrimWhiteSpace(WString &text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsWhiteSpace(text[b]))
        ++b;
    while (e > b && IsWhiteSpace(text[e - 1]))
        --e;
    text = text.substr(b, e - b);
}

bool StartsWithWord(const char16_t *text, const char16_t *word)
{
    std::size_t n = WideLength(word);
    // A text shorter than the word fails at its zero, which differs from the word's letter, so
    // nothing past the end is read.
    for (std::size_t i = 0; i < n; ++i)
        if (AsciiUpper(text[i]) != AsciiUpper(word[i]))
            return false;
    // Refuses longer words: "selection" does not start with the word "select".
    return text[n] == 0 || IsWhiteSpace(text[n]);
}

// Reads [table.]column [as alias]. "orders.total as t, x" gives orders, total and t, and returns
// at ", x". Parts not present stay empty, and names are cut to 31 characters.
const char16_t *ParseColumnReference(const char16_t *text, WString &table, WString &column, WString &alias)
{
    table.clear();
    column.clear();
    alias.clear();
    const char16_t *p = SkipWhiteSpace(text);
    WString first;
    auto bare = [](const char16_t *q, WString &out, const char16_t *stops) {
        out.clear();
        while (*q && !InSet(*q, stops))
            Keep(out, *q++, 32);
        return q;
    };
    if (*p == u'[' || *p == u'"')
        p = ReadDelimitedName(p, first, 32);
    else
        p = bare(p, first, u" .,\r\n\t)");
    if (*p == u'.') {
        ++p;
        if (*p == u'[' || *p == u'"')
            p = ReadDelimitedName(p, column, 32);
        else
            p = bare(p, column, u" ,\r\n\t");
        // Only a period shows that the first name was a table.
        table = first;
    } else {
        column = first;
    }
    p = SkipWhiteSpace(p);
    // The test stops at the first character that differs, so it never reads beyond the zero.
    if ((p[0] == u'a' || p[0] == u'A') && (p[1] == u's' || p[1] == u'S') && p[2] == u' ') {
        p = SkipWhiteSpace(p + 3);
        if (*p == u'[' || *p == u'"')
            p = ReadDelimitedName(p, alias, 32);
        else
            p = bare(p, alias, u" ,\r\n\t");
    }
    return p;
}

// Operators end a name here, so a condition needs no blanks: "t.a>=5" gives t and a and returns at
// ">=5", ready for ReadComparisonOperator.
const char16_t *ParseQualifiedColumnName(const char16_t *text, WString &table, WString &column)
{
    static const char16_t stops[] = u" .,\r\n=!<>~&|)\t";
    table.clear();
    column.clear();
    auto part = [](const char16_t *q, WString &out) {
        out.clear();
        if (*q == u'[' || *q == u'"') {
            char16_t close = *q == u'[' ? u']' : u'"';
            ++q;
            while (*q && *q != close)
                Keep(out, *q++, 32);
            if (*q == close)
                ++q;
            return q;
        }
        while (*q && !InSet(*q, stops))
            Keep(out, *q++, 32);
        return q;
    };
    const char16_t *p = SkipWhiteSpace(text);
    WString first;
    p = part(p, first);
    if (*p == u'.') {
        p = part(p + 1, column);
        table = first;
    } else {
        column = first;
    }
    return SkipWhiteSpace(p);
}

const char16_t *ReadComparisonOperator(const char16_t *text, WString &out)
{
    out.clear();
    const char16_t *p = SkipWhiteSpace(text);
    auto word = [&out](const char16_t *q) {
        // A word operator also ends at a quote or digit, so that a value written right after it is
        // left for the next reader: "like'abc'" gives "like".
        while (*q && !IsWhiteSpace(*q) && *q != u'\'' && !(*q >= u'0' && *q <= u'9'))
            out.push_back(*q++);
        return q;
    };
    switch (*p) {
    case u'!':
        if (p[1] == u'=') {
            out = u"!=";
            return p + 2;
        }
        out.push_back(u'!');
        return word(p + 1);
    case u'&':
    case u'~':
        out.push_back(*p);
        return p + 1;
    case u'<':
        // Two-character operators are tried first; otherwise "<=" would be read as "<" and leave
        // "=" in front of the value.
        if (p[1] == u'=' || p[1] == u'>') {
            out.assign(p, 2);
            return p + 2;
        }
        out = u"<";
        return p + 1;
    case u'=':
    case u'>':
        if (p[1] == u'=') {
            out.assign(p, 2);
            return p + 2;
        }
        out.push_back(*p);
        return p + 1;
    default:
        return word(p);
    }
}

} // namespace karstx::query
