/*
 * Formats and parses numbers, hex text and printf-like templates in UTF-16. The formatting
 * functions share formatCore, which reads the template once and appends to a growing string;
 * FormatWideV then copies that string to the caller's buffer, while FormatWideString returns it.
 * Integers pass through digitsOf and writeReversed, and emitPadded applies width and fill. The two
 * hex parsers clear the target buffer first and then take the text pair by pair through
 * readHexPair.
 */
#include "karstx/core/base/KarstFormat.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace karstx {

std::size_t WideLength(const char16_t *text)
{
    if (!text)
        return 0;
    std::size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

namespace {

// The options of one % item. A width of 0 means none and a precision of -1 means not given;
// precision takes effect only for f and g.
struct Spec {
    bool left = false;
    bool zero = false;
    bool wide64 = false;
    int width = 0;
    int precision = -1;
};

// Appends text with the padding rules shared by every conversion; a leading
// minus sign stays in front of zero padding.
void emitPadded(std::u16string &out, const char16_t *text, std::size_t len, const Spec &spec,
                bool signAware)
{
    // Text longer than the width is written whole, and left alignment wins over zero fill. With
    // zero fill, width 6 and signAware, "-42" has a pad of 3 and becomes "-00042".
    std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    std::size_t pad = len < width ? width - len : 0;
    if (spec.left) {
        out.append(text, len);
        out.append(pad, u' ');
        return;
    }
    if (spec.zero) {
        std::size_t start = 0;
        if (signAware && len > 0 && text[0] == u'-') {
            out.push_back(u'-');
            start = 1;
        }
        out.append(pad, u'0');
        out.append(text + start, len - start);
        return;
    }
    out.append(pad, u' ');
    out.append(text, len);
}

// Stores the digits lowest first and returns their count; writeReversed turns them round. The do
// loop gives value 0 its one digit. Radix 2 can need 64 places, which the callers' 72 cover.
int digitsOf(std::uint64_t value, int radix, char *tmp)
{
    int n = 0;
    do {
        unsigned d = static_cast<unsigned>(value % static_cast<unsigned>(radix));
        tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    return n;
}

// Returns the length without the terminating zero, so out needs one unit more than that.
int writeReversed(const char *tmp, int n, bool minus, char16_t *out)
{
    int len = 0;
    if (minus)
        out[len++] = u'-';
    for (int i = n - 1; i >= 0; --i)
        out[len++] = static_cast<char16_t>(tmp[i]);
    out[len] = 0;
    return len;
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Reads one pair at *pos; false at the end of the text. A pair whose first
// character is no hex digit gives 0; a bad or missing second half counts 0.
bool readHexPair(const char16_t *text, std::size_t &pos, unsigned char &byte)
{
    char16_t hi = text[pos];
    if (hi == 0)
        return false;
    char16_t lo = text[pos + 1];
    // A lone last character moves pos by one only, so the next call meets the terminator and does
    // not step past it.
    pos += lo ? 2 : 1;
    int h = hexValue(hi);
    if (h < 0) {
        byte = 0;
        return true;
    }
    // The first digit is the high half, so a lone "4" gives 0x40, and so does "4G".
    int l = lo ? hexValue(lo) : 0;
    byte = static_cast<unsigned char>((h << 4) | (l < 0 ? 0 : l));
    return true;
}

} // namespace

// Only radix 10 writes a minus sign; other bases show the two's complement bits, so -1 in radix 16
// gives sixteen f digits. A radix outside 2 to 36 is taken as 10.
int FormatInt64Wide(std::int64_t value, char16_t *out, int radix)
{
    if (!out)
        return 0;
    if (radix < 2 || radix > 36)
        radix = 10;
    char tmp[72];
    bool minus = radix == 10 && value < 0;
    std::uint64_t mag = static_cast<std::uint64_t>(value);
    // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
    // counterpart does not fit in int64_t.
    if (minus)
        mag = ~mag + 1;
    return writeReversed(tmp, digitsOf(mag, radix, tmp), minus, out);
}

int FormatUInt64Wide(std::uint64_t value, char16_t *out, int radix)
{
    if (!out)
        return 0;
    if (radix < 2 || radix > 36)
        radix = 10;
    char tmp[72];
    return writeReversed(tmp, digitsOf(value, radix, tmp), false, out);
}

// Skips leading blanks, takes one optional sign and stops at the first non-digit: " -12x" gives
// -12, and text without digits gives 0. Comparisons use only the low byte of each unit.
std::int64_t ParseInt64Wide(const char16_t *text)
{
    if (!text)
        return 0;
    std::size_t i = 0;
    auto low = [&](std::size_t k) { return static_cast<unsigned char>(text[k] & 0xFF); };
    while (text[i] && (low(i) == ' ' || low(i) == '\t' || low(i) == '\n' || low(i) == '\r'))
        ++i;
    bool minus = false;
    if (text[i] && (low(i) == '+' || low(i) == '-')) {
        minus = low(i) == '-';
        ++i;
    }
    std::uint64_t v = 0;
    while (text[i] && low(i) >= '0' && low(i) <= '9') {
        // Too many digits wrap modulo 2^64; the sum is unsigned, so this is defined behaviour and
        // no error is reported.
        v = v * 10u + static_cast<unsigned>(low(i) - '0');
        ++i;
    }
    if (minus)
        v = ~v + 1;
    return static_cast<std::int64_t>(v);
}

// count is in bytes, not characters, and size caps it. Short text leaves zeros behind it: "0A1"
// with count 3 and size 4 gives 0A 10 00 00. The result is 0 on every path.
int ParseHexBinary(const char16_t *text, int count, unsigned char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (!text)
        return 0;
    int limit = count < size ? count : size;
    std::size_t pos = 0;
    for (int i = 0; i < limit; ++i) {
        unsigned char b = 0;
        if (!readHexPair(text, pos, b))
            break;
        buffer[i] = b;
    }
    return 0;
}

// The first four pairs are a byte count, lowest byte first, and the data pairs follow.
// "03000000AABBCC" in a buffer of 7 stores length 3 and AA BB CC and returns 0; in a buffer of 6
// it stores length 2 and AA BB and returns 1.
int ParseHexLongVarBinary(const char16_t *text, unsigned char *buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (!text || size < 4)
        return 0;
    std::size_t pos = 0;
    unsigned char word[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        if (!readHexPair(text, pos, word[i]))
            break;
    std::uint32_t declared = static_cast<std::uint32_t>(word[0]) | (static_cast<std::uint32_t>(word[1]) << 8) |
                             (static_cast<std::uint32_t>(word[2]) << 16) |
                             (static_cast<std::uint32_t>(word[3]) << 24);
    // size is at least 4 here, so the subtraction cannot go below zero.
    std::uint32_t room = static_cast<std::uint32_t>(size - 4);
    std::uint32_t length = declared < room ? declared : room;
    for (std::uint32_t i = 0; i < length; ++i) {
        unsigned char b = 0;
        // If the text ends before the stated length, the remaining bytes stay zero and the stored
        // length is not reduced.
        if (!readHexPair(text, pos, b))
            break;
        buffer[4 + i] = b;
    }
    std::memcpy(buffer, &length, 4); // the engine's own byte order, as the row buffer holds it
    return declared > room ? 1 : 0;
}

namespace {

int readNumber(const char16_t *&p)
{
    int v = 0;
    while (isDigit(*p)) {
        // Digits past this bound are still consumed but no longer counted, which keeps the value
        // at 999999 or less and the int from overflowing. Without any digit the result is 0, so
        // "%.f" means precision 0.
        if (v < 100000)
            v = v * 10 + (*p - u'0');
        ++p;
    }
    return v;
}

// Arguments are taken from args strictly in template order, so each item must match the type and
// size the caller passed. A backslash makes the next character plain text, even a percent sign.
void formatCore(std::u16string &out, const char16_t *format, va_list args)
{
    const char16_t *p = format ? format : u"";
    while (*p) {
        char16_t c = *p;
        if (c == u'\\') {
            if (p[1] == 0)
                break; // a lone closing backslash writes nothing
            out.push_back(p[1]);
            p += 2;
            continue;
        }
        if (c != u'%') {
            out.push_back(c);
            ++p;
            continue;
        }
        if (p[1] == u'%') {
            out.push_back(u'%');
            p += 2;
            continue;
        }
        ++p;
        Spec spec;
        bool first = true;
        bool percentCopied = false;
        // Options are read until a character that is none of them, which is then the conversion. A
        // '0' is the fill flag only directly after the percent sign: "%08d" fills with zeros,
        // while "%-08d" reads 08 as width 8.
        for (;;) {
            char16_t f = *p;
            if (f == u'-') {
                spec.left = true;
                ++p;
            } else if (f == u'I') {
                // Makes d, i, u, x and X fetch a 64-bit argument; without it they fetch 32 bits.
                spec.wide64 = true;
                ++p;
            } else if (f == u'l') {
                ++p;
            } else if (f == u'0' && first) {
                spec.zero = true;
                ++p;
            } else if (isDigit(f)) {
                spec.width = readNumber(p);
                if (*p == u'.') {
                    ++p;
                    spec.precision = readNumber(p);
                }
            } else if (f == u'.') {
                ++p;
                spec.precision = readNumber(p);
            } else if (f == u'%') {
                // A percent sign among the options ends the item as a literal: "%5%" writes "%"
                // and takes no argument.
                out.push_back(u'%');
                ++p;
                percentCopied = true;
                break;
            } else {
                break;
            }
            first = false;
        }
        if (percentCopied)
            continue;
        char16_t conv = *p;
        if (conv == 0)
            break;
        ++p;
        switch (conv) {
        case u's': {
            const char16_t *s = va_arg(args, const char16_t *);
            // A null string counts as empty but is still padded to the width.
            emitPadded(out, s ? s : u"", WideLength(s), spec, false);
            break;
        }
        case u'c': {
            char16_t ch = static_cast<char16_t>(va_arg(args, int) & 0xFFFF);
            // A zero character writes nothing, not even its padding, so it cannot end the result
            // early.
            if (ch != 0)
                emitPadded(out, &ch, 1, spec, false);
            break;
        }
        case u'd':
        case u'i': {
            std::int64_t v = spec.wide64 ? va_arg(args, std::int64_t)
                                         : static_cast<std::int64_t>(va_arg(args, std::int32_t));
            char16_t tmp[72];
            int n = FormatInt64Wide(v, tmp, 10);
            emitPadded(out, tmp, static_cast<std::size_t>(n), spec, true);
            break;
        }
        case u'u':
        case u'x':
        case u'X': {
            std::uint64_t v = spec.wide64 ? va_arg(args, std::uint64_t)
                                          : static_cast<std::uint64_t>(va_arg(args, std::uint32_t));
            char16_t tmp[72];
            int n = FormatUInt64Wide(v, tmp, conv == u'u' ? 10 : 16);
            // Remembers where this item starts, so that upper-casing for X leaves earlier text
            // alone.
            std::size_t from = out.size();
            emitPadded(out, tmp, static_cast<std::size_t>(n), spec, false);
            if (conv == u'X')
                for (std::size_t q = from; q < out.size(); ++q)
                    if (out[q] >= u'a' && out[q] <= u'z')
                        out[q] = static_cast<char16_t>(out[q] - u'a' + u'A');
            break;
        }
        case u'f':
        case u'g': {
            double v = va_arg(args, double);
            // Floating point goes to snprintf through a narrow template rebuilt from the options:
            // width 8 with zero fill and precision 2 gives "%08.2f". The first call only measures,
            // and the second writes into a buffer with one extra byte for the terminator.
            std::string fmt = "%";
            if (spec.left)
                fmt += '-';
            if (spec.width > 0) {
                if (spec.zero)
                    fmt += '0';
                fmt += std::to_string(spec.width);
            }
            if (spec.precision >= 0) {
                fmt += '.';
                fmt += std::to_string(spec.precision);
            }
            fmt += static_cast<char>(conv);
            int need = std::snprintf(nullptr, 0, fmt.c_str(), v);
            if (need > 0) {
                std::vector<char> narrow(static_cast<std::size_t>(need) + 1);
                std::snprintf(narrow.data(), narrow.size(), fmt.c_str(), v);
                for (int i = 0; i < need; ++i)
                    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(narrow[static_cast<std::size_t>(i)])));
            }
            break;
        }
        default:
            // An unknown conversion writes nothing of itself; the character stays text.
            out.push_back(conv);
            break;
        }
    }
}

} // namespace

// The buffer must hold the whole result and a terminating zero, which the returned length leaves
// out. The text is complete before the buffer is touched, so the buffer may itself be one of the
// arguments.
int FormatWideV(char16_t *buffer, const char16_t *format, va_list args)
{
    if (!buffer)
        return 0;
    std::u16string out;
    formatCore(out, format, args);
    std::memcpy(buffer, out.data(), out.size() * sizeof(char16_t));
    buffer[out.size()] = 0;
    return static_cast<int>(out.size());
}

int FormatWide(char16_t *buffer, const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = FormatWideV(buffer, format, args);
    va_end(args);
    return n;
}

// The string grows as needed, so this suits results whose length the caller cannot bound
// beforehand.
std::u16string FormatWideString(const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string s;
    formatCore(s, format, args);
    va_end(args);
    return s;
}

} // namespace karstx
