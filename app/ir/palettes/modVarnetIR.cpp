/*
 * Builds the hex text of Pirro key codes through strings of 0 and 1, and answers small lookups on
 * model defaults and palette names. BuildPirroKeyCode drives the bit helpers: group and key bytes
 * become bits, each is followed by its inverse, and the whole is pulse-encoded and packed to hex
 * between fixed header and gap digits.
 */
#include "app/ir/palettes/modVarnetIR.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"

#include <algorithm>
#include <array>
#include <utility>

namespace modVarnet {

namespace {
QString reversed(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

struct ModelDefault {
    const char *model;
    const char *value;
};
// Keys must be in lower case, because GetModelDefaults lowers the model name before comparing.
constexpr std::array<ModelDefault, 22> kModelDefaults{{
    {"quillon-10", "A,68"}, {"cf2", "B,28"},     {"bd-310", "D,88"},   {"bd-330", "D,98"},
    {"dk12", "B,50"},       {"dk64", "D,60"},    {"fencer-ir", "E,C8"}, {"kt1", "A,30"},
    {"nf1", "A,30"},        {"nh11", "A,30"},    {"nk52sx", "A,40"},   {"nl52sx", "A,20"},
    {"np24-30", "C,70"},    {"wv27", "B,50"},    {"npv7", "C,58"},     {"varnet", "I,D8"},
    {"ir-vb4", "F,D1"},     {"irw77", "K,38"},   {"kp1", "K,80"},      {"nb680", "J,B0"},
    {"nb1280", "J,A0"},     {"lunet", "A,48"},
}};
} // namespace

QString ByteToBits(std::uint8_t value)
{
    QString bits;
    bits.reserve(8);
    for (int bit = 7; bit >= 0; --bit)
        bits.append((value >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0'));
    return bits;
}

// Needs at least eight characters and flips just the first eight; the rest are copied as they are.
QString InvertBits(const QString &bits)
{
    if (bits.size() < 8)
        orvo::raise(orvo::err::InvalidCall);
    QString out = bits;
    for (int i = 0; i < 8; ++i)
        out[i] = bits[i] == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    return out;
}

// Changes the caller's string as well as returning it. The order counts from 1: 10000000 becomes
// 00010000, since the first bit is taken fourth.
QString PermuteGroupBits(QString &bits)
{
    if (bits.size() < 8)
        orvo::raise(orvo::err::InvalidCall);
    static constexpr int kOrder[8] = {2, 4, 3, 1, 7, 6, 8, 5};
    QString out;
    out.reserve(8);
    for (int from : kOrder)
        out.append(bits[from - 1]);
    bits = out;
    return out;
}

QString BitsToHex(const QString &bits)
{
    QString hex;
    // A last group of fewer than eight bits is filled with zeros on the right: 101 gives A0.
    for (qsizetype i = 0; i < bits.size(); i += 8) {
        int byte = 0;
        for (int j = 0; j < 8; ++j) {
            byte <<= 1;
            if (i + j < bits.size() && bits[i + j] == QLatin1Char('1'))
                byte |= 1;
        }
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return hex;
}

QString PulseEncodeBits(const QString &bits)
{
    QString out;
    out.reserve(bits.size() * 4);
    // Every bit starts with one unit of mark; a 1 has three units of space after it, a 0 has one.
    for (QChar c : bits)
        out += c == QLatin1Char('1') ? QStringLiteral("1000") : QStringLiteral("10");
    return out;
}

std::uint8_t PirroKeyCode(int keyIndex)
{
    if (keyIndex < 0 || keyIndex >= kPirroKeyCount)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    const QString digits = QString::fromLatin1(kPirroKeyCodes).mid(2 * keyIndex, 2);
    return static_cast<std::uint8_t>(digits.toUInt(nullptr, 16));
}

QString BuildPirroKeyCode(std::uint8_t groupCode, std::uint8_t keyIndex, bool withRepeat)
{
    return orvo::trapped("modVarnet", "BuildPirroKeyCode", QString(), [&] {
    QString group = ByteToBits(groupCode);
    // Reversing sends the lowest bit first.
    const QString a = reversed(PermuteGroupBits(group));
    const QString b = InvertBits(a);
    const QString c = reversed(ByteToBits(PirroKeyCode(keyIndex)));
    const QString d = InvertBits(c);
    // The stop mark and seven units of space close the data bits.
    const QString data = BitsToHex(PulseEncodeBits(a + b + c + d) + QStringLiteral("10000000"));
    // A byte with its inverse always holds eight ones, so the data is 16 * 4 + 16 * 2 + 8 = 104
    // bits, 13 bytes. That is why the count 11 (hex, 17 = 13 + 4) in both headers can be fixed;
    // the 05 announces the one-byte repeat part.
    if (withRepeat)
        return QStringLiteral("4A11050035046046502328") + data + QStringLiteral("011F6C") +
               QStringLiteral("465011948002F160");
    return QStringLiteral("4211000035046046502328") + data + QStringLiteral("011F6C") + QStringLiteral("2B2B2B");
    });
}

QString GetModelDefaults(const QString &model)
{
    return orvo::trapped("modVarnet", "GetModelDefaults", QString(), [&] {
        // The match ignores case, and an unknown model gives an empty text.
        const QString key = model.toLower();
        for (const ModelDefault &m : kModelDefaults)
            if (key == QLatin1String(m.model))
                return QString::fromLatin1(m.value);
        return QString();
    });
}

bool IsPaletteName(const QString &text)
{
    return orvo::trapped("modVarnet", "IsPaletteName", false, [&] {
        // The prefix is matched with its capitals, and the extension is compared with its dot.
        return text.startsWith(QLatin1String("PALETTE")) ||
               modGeneral::GetExtension(text) == QLatin1String(".pal");
    });
}

} // namespace modVarnet
