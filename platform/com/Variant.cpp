/*
 * Builds tagged values and converts them between kinds. A factory sets the tag and at most the one
 * member that tag uses, so callers look at vt() before choosing an accessor. changeType first
 * replaces a scalar reference by what it refers to, then settles equal kinds, arrays, null, empty
 * and text targets directly. Everything else passes through a long double, from which the real,
 * boolean or integer result is made. The source is read before dst is written, which is what lets
 * both be the same object.
 */
#include "platform/com/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <langinfo.h>

namespace orvo::com {

// Every integer kind shares the signed 64-bit member. Nothing here checks that v fits vt; the
// parameter types of the public factories ensure it.
Variant Variant::integer(VARTYPE vt, std::int64_t v)
{
    Variant r;
    r.vt_ = vt;
    r.int_ = v;
    return r;
}

// The bit pattern is kept, not the signed value: 18446744073709551615 is stored as -1, and
// uintValue() casts it back.
Variant Variant::ui8(std::uint64_t v) { return integer(VT_UI8, static_cast<std::int64_t>(v)); }

Variant Variant::r4(float v)
{
    Variant r;
    r.vt_ = VT_R4;
    r.real_ = v;
    return r;
}

Variant Variant::r8(double v)
{
    Variant r;
    r.vt_ = VT_R8;
    r.real_ = v;
    return r;
}

Variant Variant::text(BStr v)
{
    Variant r;
    r.vt_ = VT_BSTR;
    r.text_ = std::move(v);
    return r;
}

Variant Variant::null()
{
    Variant r;
    r.vt_ = VT_NULL;
    return r;
}

Variant Variant::bytes(ByteArray v)
{
    Variant r;
    r.vt_ = VT_ARRAY | VT_UI1;
    r.bytes_ = std::move(v);
    return r;
}

Variant Variant::bytesByRef(ByteArray *v)
{
    Variant r;
    r.vt_ = VT_BYREF | VT_ARRAY | VT_UI1;
    r.ref_ = v;
    return r;
}

Variant Variant::i2ByRef(std::int16_t *v)
{
    // The pointer is stored untyped, so the tag alone tells deref() which type to read. Tag and
    // pointer type must therefore change together.
    Variant r;
    r.vt_ = VT_BYREF | VT_I2;
    r.scalarRef_ = v;
    return r;
}

Variant Variant::i4ByRef(std::int32_t *v)
{
    Variant r;
    r.vt_ = VT_BYREF | VT_I4;
    r.scalarRef_ = v;
    return r;
}

Variant Variant::ui1ByRef(std::uint8_t *v)
{
    Variant r;
    r.vt_ = VT_BYREF | VT_UI1;
    r.scalarRef_ = v;
    return r;
}

Variant Variant::textByRef(BStr *v)
{
    Variant r;
    r.vt_ = VT_BYREF | VT_BSTR;
    r.scalarRef_ = v;
    return r;
}

bool Variant::isScalarRef() const
{
    // Byte array references are left out on purpose: they live in ref_, not scalarRef_, and are
    // reached through byteArray().
    switch (vt_) {
    case VT_BYREF | VT_I2: case VT_BYREF | VT_I4: case VT_BYREF | VT_UI1: case VT_BYREF | VT_BSTR:
        return true;
    default:
        return false;
    }
}

Variant Variant::deref() const
{
    if (!isScalarRef())
        return *this;
    // A null reference reads as an empty value rather than through null.
    if (!scalarRef_)
        return Variant();
    switch (vt_) {
    case VT_BYREF | VT_I2: return i2(*static_cast<const std::int16_t *>(scalarRef_));
    case VT_BYREF | VT_I4: return i4(*static_cast<const std::int32_t *>(scalarRef_));
    case VT_BYREF | VT_UI1: return ui1(*static_cast<const std::uint8_t *>(scalarRef_));
    // Only VT_BYREF | VT_BSTR can get here, since isScalarRef() admitted just four tags. A new tag
    // there needs its own case here.
    default: return text(*static_cast<const BStr *>(scalarRef_));
    }
}

const ByteArray *Variant::byteArray() const
{
    if (vt_ == (VT_ARRAY | VT_UI1))
        return &bytes_;
    if (vt_ == (VT_BYREF | VT_ARRAY | VT_UI1))
        return ref_;
    return nullptr;
}

namespace {

bool isInteger(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    // Booleans count as integers because they are stored as -1 or 0 in the same member.
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: case VT_BOOL:
        return true;
    default:
        return false;
    }
}

bool isReal(VARTYPE vt) { return vt == VT_R4 || vt == VT_R8; }

// Limits of each integer kind as long doubles, which hold every 64-bit value.
bool integerRange(VARTYPE vt, long double &lo, long double &hi)
{
    switch (vt) {
    case VT_I1: lo = -128; hi = 127; return true;
    case VT_I2: case VT_BOOL: lo = -32768; hi = 32767; return true;
    case VT_I4: case VT_INT: lo = -2147483648.0L; hi = 2147483647.0L; return true;
    case VT_I8: lo = -9223372036854775808.0L; hi = 9223372036854775807.0L; return true;
    case VT_UI1: lo = 0; hi = 255; return true;
    case VT_UI2: lo = 0; hi = 65535; return true;
    case VT_UI4: case VT_UINT: lo = 0; hi = 4294967295.0L; return true;
    case VT_UI8: lo = 0; hi = 18446744073709551615.0L; return true;
    default: return false;
    }
}

// A number of any source kind as a long double (exact for 64-bit integers).
bool numericValue(const Variant &v, long double &out)
{
    // Tested before the general integer case, because intValue() would turn values from 2^63 up
    // into negative ones.
    if (v.vt() == VT_UI8) {
        out = static_cast<long double>(v.uintValue());
        return true;
    }
    if (isInteger(v.vt())) {
        out = static_cast<long double>(v.intValue());
        return true;
    }
    if (isReal(v.vt())) {
        out = v.realValue();
        return true;
    }
    return false;
}

bool parseNumber(const std::u16string &text, long double &out)
{
    std::string s = utf16ToUtf8(text);
    std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos)
        return false;
    std::size_t b = s.find_last_not_of(" \t");
    s = s.substr(a, b - a + 1);
    errno = 0;
    char *end = nullptr;
    long double v = std::strtold(s.c_str(), &end);
    // The whole trimmed text must be used up, so "12abc" is refused although strtold reads 12 from
    // it. NaN is refused as well.
    if (end == s.c_str() || *end != '\0' || std::isnan(v))
        return false;
    out = v;
    return true;
}

// A plain decimal text (blanks and tabs around it, a sign, digits with at
// most one point, no exponent) as the long double strtold would give, read
// without its conversions: the digits as a whole number and a power of ten,
// both exact in a long double, so the one division rounds as strtold does.
// False for anything else, which then goes through parseNumber.
bool plainDecimal(std::u16string_view text, long double &out)
{
    // The limits keep both operands exact. With a 64-bit mantissa, 10^27 still fits because its
    // odd part 5^27 is below 2^64; with 53 bits the same holds up to 10^22.
    constexpr bool wide = std::numeric_limits<long double>::digits >= 64;
    constexpr int kMostPlaces = wide ? 27 : 22;
    constexpr std::uint64_t kMostDigits = wide ? 10000000000000000000ull : (std::uint64_t{1} << 53);
    // strtold reads the point of the current locale.
    const char *radix = ::nl_langinfo(RADIXCHAR);
    if (!radix || radix[0] != '.' || radix[1] != 0)
        return false;
    std::size_t a = 0, b = text.size();
    while (a < b && (text[a] == u' ' || text[a] == u'\t'))
        ++a;
    while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t'))
        --b;
    bool negative = false;
    // A sign is taken once; a second one fails the digit test below, and a sign alone ends with no
    // digits.
    if (a < b && (text[a] == u'+' || text[a] == u'-'))
        negative = text[a++] == u'-';
    std::uint64_t m = 0;
    int places = 0, digits = 0;
    bool point = false;
    for (std::size_t i = a; i < b; ++i) {
        const char16_t c = text[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        ++digits;
        // Checked before multiplying, so m cannot overflow. In the wide case m is at most 10^18 -
        // 1 here and grows to at most 10^19 - 1, which fits 64 bits. Leading zeros leave m at 0
        // and cost nothing.
        if (m >= kMostDigits / 10)
            return false;
        m = m * 10 + static_cast<std::uint64_t>(c - u'0');
        if (point && ++places > kMostPlaces)
            return false;
    }
    if (digits == 0)
        return false;
    long double scale = 1;
    for (int k = 0; k < places; ++k)
        scale *= 10;
    long double v = static_cast<long double>(m);
    // For "12.50" m is 1250 and places is 2, giving 1250 / 100 = 12.5. This is the one step that
    // can round.
    if (places)
        v /= scale;
    out = negative ? -v : v;
    return true;
}

std::u16string numberText(const Variant &v)
{
    // 15 and 7 significant digits hide binary noise, so the double nearest 0.1 prints as "0.1". G
    // changes to an exponent for large values: 1e15 gives "1E+15". A boolean takes the last branch
    // and prints "-1" or "0".
    char buf[64];
    if (v.vt() == VT_R8)
        std::snprintf(buf, sizeof buf, "%.15G", v.realValue());
    else if (v.vt() == VT_R4)
        std::snprintf(buf, sizeof buf, "%.7G", v.realValue());
    else if (v.vt() == VT_UI8)
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.uintValue()));
    else
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.intValue()));
    return utf8ToUtf16(buf);
}

// The caller must have rounded and range-checked the value, as casting one that does not fit is
// undefined. VT_INT and VT_UINT come out tagged VT_I4 and VT_UI4.
Variant makeInteger(VARTYPE vt, long double value)
{
    switch (vt) {
    case VT_I1: return Variant::i1(static_cast<std::int8_t>(value));
    case VT_I2: return Variant::i2(static_cast<std::int16_t>(value));
    case VT_I4: case VT_INT: return Variant::i4(static_cast<std::int32_t>(value));
    case VT_I8: return Variant::i8(static_cast<std::int64_t>(value));
    case VT_UI1: return Variant::ui1(static_cast<std::uint8_t>(value));
    case VT_UI2: return Variant::ui2(static_cast<std::uint16_t>(value));
    case VT_UI4: case VT_UINT: return Variant::ui4(static_cast<std::uint32_t>(value));
    case VT_UI8: return Variant::ui8(static_cast<std::uint64_t>(value));
    default: return Variant();
    }
}

} // namespace

HRESULT changeType(Variant &dst, const Variant &src, VARTYPE vt)
{
    if (src.isScalarRef()) {
        // The recursion goes one level deep, because deref() does not return another scalar
        // reference. A null reference arrives as VT_EMPTY and converts to 0 or an empty text.
        Variant value = src.deref();
        return changeType(dst, value, vt);
    }
    // VT_INT and VT_UINT skip this shortcut so that they too pass through makeInteger and get its
    // VT_I4 or VT_UI4 tag.
    if (src.vt() == vt && vt != VT_INT && vt != VT_UINT) {
        if (&dst != &src)
            dst = src;
        return S_OK;
    }
    // Stands before the VT_EMPTY target, so an array or null is a mismatch even there; dst is left
    // untouched.
    if (src.byteArray() || src.vt() == VT_NULL)
        return vt == src.vt() ? S_OK : DISP_E_TYPEMISMATCH;

    if (vt == VT_EMPTY) {
        dst.clear();
        return S_OK;
    }
    if (vt == VT_BSTR) {
        std::u16string text;
        if (src.vt() == VT_EMPTY)
            text.clear();
        else if (src.vt() == VT_BSTR)
            text = src.textValue().str();
        else if (isInteger(src.vt()) || isReal(src.vt()))
            text = numberText(src);
        else
            return DISP_E_BADVARTYPE;
        dst = Variant::text(BStr(std::move(text)));
        return S_OK;
    }

    long double value = 0;
    // An empty source counts as zero: 0 for numbers and false for booleans.
    if (src.vt() == VT_EMPTY) {
        value = 0;
    } else if (src.vt() == VT_BSTR) {
        const std::u16string &t = src.textValue().str();
        // The words match in any case but without trimming. Other text is read as a number, so "0"
        // gives false and "2.5" true.
        if (vt == VT_BOOL) {
            std::string u = utf16ToUtf8(t);
            for (auto &c : u)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (u == "true" || u == "#true#") {
                dst = Variant::boolean(true);
                return S_OK;
            }
            if (u == "false" || u == "#false#") {
                dst = Variant::boolean(false);
                return S_OK;
            }
        }
        // The quick reader leaves value alone when it declines, and parseNumber then handles
        // exponents and other forms strtold knows.
        if (!plainDecimal(t, value) && !parseNumber(t, value))
            return DISP_E_TYPEMISMATCH;
    } else if (!numericValue(src, value)) {
        return DISP_E_BADVARTYPE;
    }

    if (vt == VT_R8 || vt == VT_R4) {
        // Only finite values can overflow here; an infinity is passed on as an infinity.
        if (vt == VT_R4 && std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        dst = vt == VT_R8 ? Variant::r8(static_cast<double>(value)) : Variant::r4(static_cast<float>(value));
        return S_OK;
    }
    // Decided before rounding, so 0.25 is true although it would round to 0.
    if (vt == VT_BOOL) {
        dst = Variant::boolean(value != 0);
        return S_OK;
    }
    long double lo, hi;
    if (!integerRange(vt, lo, hi))
        return DISP_E_BADVARTYPE;
    // Infinity has no integer form, and a NaN would slip through the range test below, since its
    // comparisons are all false.
    if (!std::isfinite(value))
        return DISP_E_OVERFLOW;
    // Rounding comes before the range test: for VT_I2, 32767.4 becomes 32767 and fits, while
    // 32767.5 becomes 32768 and overflows. Ties go to even, so 2.5 gives 2 and 3.5 gives 4.
    value = std::nearbyint(value); // the default rounding mode rounds half to even
    if (value < lo || value > hi)
        return DISP_E_OVERFLOW;
    dst = makeInteger(vt, value);
    return S_OK;
}

} // namespace orvo::com
