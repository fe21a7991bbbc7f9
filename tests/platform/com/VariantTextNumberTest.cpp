#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

using namespace orvo::com;

namespace {

// What a text converts to when strtold reads it whole (the conversion's
// rule for any number text), or false when it cannot.
bool byStrtold(const std::string &text, long double &out)
{
    std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return false;
    std::string s = text.substr(a, text.find_last_not_of(" \t") - a + 1);
    char *end = nullptr;
    long double v = std::strtold(s.c_str(), &end);
    if (end == s.c_str() || *end != 0 || std::isnan(v))
        return false;
    out = v;
    return true;
}

void expectAsStrtold(const std::string &text)
{
    Variant from = Variant::text(BStr(std::u16string(text.begin(), text.end())));
    long double want = 0;
    bool parses = byStrtold(text, want);
    for (VARTYPE vt : {VT_R8, VT_R4, VT_I4}) {
        Variant out;
        HRESULT hr = changeType(out, from, vt);
        if (!parses) {
            EXPECT_EQ(hr, DISP_E_TYPEMISMATCH) << '"' << text << '"';
            continue;
        }
        if (vt == VT_R8) {
            ASSERT_EQ(hr, S_OK) << '"' << text << '"';
            double w = static_cast<double>(want), got = out.realValue();
            // Bit for bit, the sign of a zero included.
            EXPECT_EQ(std::memcmp(&w, &got, sizeof w), 0) << '"' << text << "\" gave " << got << " not " << w;
        } else if (vt == VT_R4 && hr == S_OK) {
            EXPECT_EQ(static_cast<float>(out.realValue()), static_cast<float>(want)) << '"' << text << '"';
        } else if (vt == VT_I4 && hr == S_OK) {
            EXPECT_EQ(out.intValue(), static_cast<std::int64_t>(std::nearbyint(want))) << '"' << text << '"';
        }
    }
}

} // namespace

// Number texts convert exactly as strtold reads them, whether the plain
// decimal reading or the general one takes them.
TEST(VariantTextNumber, ConvertsAsStrtoldReads)
{
    const char *const fixed[] = {
        "0", "-0", "+0", "12.50", " 12.50 ", "\t-3.25\t", "5.", ".5", "-.5", "000123.4500",
        "0.1", "0.3", "2.675", "1.0000000000000002", "9007199254740993", "9007199254740993.5",
        "1234567890123456789", "12345678901234567890", "0.000000000000000000000000001",
        "0.0000000000000000000000000001", "4992189119.99", "99999.99", "-2147483648.4",
        // Not plain decimals: read by the general conversion or refused.
        "1e3", "-2.5E-3", "0x10", "inf", "nan", "\n5", "5\n", "1.2.3", "", " ", "+", "-", ".", "..5",
        "12a", "1 2", "--1", "+-1", "\xc2\xa0" "1",
    };
    for (const char *t : fixed)
        expectAsStrtold(t);
    // Decimals of every length and point position, the hard cases of
    // rounding among them.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 20000; ++i) {
        int digits = 1 + static_cast<int>(rng() % 20);
        std::string t = (rng() % 3 == 0) ? "-" : "";
        int point = static_cast<int>(rng() % static_cast<unsigned>(digits + 2)) - 1;
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                t += '.';
            t += static_cast<char>('0' + rng() % 10);
        }
        expectAsStrtold(t);
    }
}
