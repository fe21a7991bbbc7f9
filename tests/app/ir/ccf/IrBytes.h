/*
 * Converts between the forms an IR code takes in the tests: written hexadecimal, raw bytes and
 * code-page text. Literals go through hex, then text where the tested call wants a string; its
 * result returns through bytes, and hexOf prints it so a failed comparison shows readable codes.
 */
#pragma once
// Codes written as hexadecimal in tests ("42 07 00 ..."), and the code-page
// text form (one character per byte) the windows and records keep.
#include "app/foundation/ByteArray.h"
#include "platform/ui/Cp1252.h"

#include <QString>

#include <string>

namespace irtest {

inline ByteArray hex(const std::string &text)
{
    ByteArray out;
    int digit = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        // Digits pair up across skipped characters, and an odd last digit is dropped: "42 0" gives
        // the single byte 0x42.
        if (digit < 0) {
            digit = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(digit * 16 + v));
            digit = -1;
        }
    }
    return out;
}

inline QString text(const ByteArray &bytes)
{
    // The size is passed explicitly, so zero bytes inside a code do not end the text.
    return orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

inline ByteArray bytes(const QString &text)
{
    const QByteArray b = orvo::platform::toCp1252(text);
    return ByteArray(b.begin(), b.end());
}

inline std::string hexOf(const ByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace irtest
