/*
 * Translates between the key numbers, code bytes and two-digit hexadecimal texts of the Pirro
 * keys. The key lookups read one shared set of tables, which is filled on first use and filled
 * again by Initialize. GetTextFromCode and GetGroupCodeFromText need no table of keys: they move
 * the bits of a byte through kToText, one in each direction, and so also work for codes that no
 * key has.
 */
#include "app/model/MPirroCodes.h"

#include <algorithm>
#include <array>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MBits.h"

namespace MPirroCodes {

namespace {

constexpr std::size_t kKeys = 55;

// Entry i of kCodes and of kTexts describes the same key, number i + 1, so the two must be changed
// together.
constexpr std::array<std::uint8_t, kKeys> kCodes = {
    1,  20, 2,  3,  64, 0,  5,  6,  7,  68, 4,  9,  10, 11, 72, 8,  13, 14, 15, 76, 12, 17, 18, 19, 80, 16, 25, 26,
    27, 88, 24, 29, 30, 31, 92, 28, 21, 22, 23, 84, 77, 81, 85, 89, 93, 78, 82, 86, 90, 94, 79, 83, 87, 91, 95};

constexpr std::array<const char *, kKeys> kTexts = {
    "80", "48", "10", "90", "01", "00", "C0", "50", "D0", "41", "40", "A0", "30", "B0", "21", "20", "E0", "70", "F0",
    "61", "60", "88", "18", "98", "09", "08", "A8", "38", "B8", "29", "28", "E8", "78", "F8", "69", "68", "C8", "58",
    "D8", "49", "E1", "89", "C9", "A9", "E9", "71", "19", "59", "39", "79", "F1", "99", "D9", "B9", "F9"};

// These are key numbers counted from 1, not codes; a position in the sorted order leads to a key
// and from there to its code.
constexpr std::array<std::int16_t, kKeys> kSorted = {
    6,  1,  3,  4,  11, 7,  8,  9,  16, 12, 13, 14, 21, 17, 18, 19, 26, 22, 23, 24, 2,  37, 38, 39, 31, 27, 28, 29,
    36, 32, 33, 34, 5,  10, 15, 20, 41, 46, 51, 25, 42, 47, 52, 40, 43, 48, 53, 30, 44, 49, 54, 35, 45, 50, 55};

// Code bit n moves to text bit kToText[n].
constexpr std::array<std::int16_t, 8> kToText = {7, 4, 6, 5, 3, 1, 0, 2};

struct Tables {
    std::int32_t first = 0, last = 0;
    std::array<std::uint8_t, kKeys> codes{};
    std::array<QString, kKeys> texts;
    std::array<std::int16_t, kKeys> sorted{};
};

Tables filled()
{
    Tables t;
    t.first = 1;
    t.last = static_cast<std::int32_t>(kKeys);
    t.codes = kCodes;
    t.sorted = kSorted;
    for (std::size_t i = 0; i < kKeys; ++i)
        t.texts[i] = QString::fromLatin1(kTexts[i]);
    return t;
}

// Filled on first use as well, so a reader that runs before start-up has
// called Initialize still gets the real codes.
Tables &T()
{
    // The local static is built once, on the first call, and Initialize later assigns to the same
    // object.
    static Tables t = filled();
    return t;
}

bool m_IsNdxOk(std::int32_t index) { return index >= T().first && index <= T().last; }

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

} // namespace

void Initialize()
{
    orvo::trapped("TovrinPelvanLunet.MPirroCodes", "TovrinPelvanLunet.MPirroCodes.Initialize", [] {
        T() = filled();
    });
}

std::int32_t FirstKeyIndex() { return T().first; }
std::int32_t LastKeyIndex() { return T().last; }

// A number out of range gives 0, but key 6 has the code 0 as well, so the result alone does not
// prove a bad number.
std::uint8_t PirroCode(std::int32_t keyIndex)
{
    return m_IsNdxOk(keyIndex) ? T().codes[static_cast<std::size_t>(keyIndex - 1)] : std::uint8_t{0};
}

QString PirroTxtFromCode(std::uint8_t code)
{
    const Tables &t = T();
    // The first key with the code wins, and an unknown code gives an empty text.
    for (std::int32_t k = t.first; k >= 1 && k <= t.last; ++k)
        if (t.codes[static_cast<std::size_t>(k - 1)] == code)
            return t.texts[static_cast<std::size_t>(k - 1)];
    return {};
}

// Here 0 clearly means no key, as key numbers start at 1.
std::int16_t SortedCmdCodeKey(std::int32_t position)
{
    return m_IsNdxOk(position) ? T().sorted[static_cast<std::size_t>(position - 1)] : std::int16_t{0};
}

QString GetTextFromCode(std::uint8_t code)
{
    return orvo::trapped("MPirroCodes", "GetTextFromCode", QString(), [&] {
        std::uint8_t t = 0;
        // Code 5 has bits 0 and 2 set; they move to bits 7 and 6, which gives "C0". The text is
        // padded to two digits, so code 64 gives "01".
        for (std::int16_t bit = 0; bit < 8; ++bit)
            if (MBits::IsBitSet(code, bit))
                t = MBits::SetBit(t, kToText[static_cast<std::size_t>(bit)]);
        return QStringLiteral("%1").arg(t, 2, 16, QLatin1Char('0')).toUpper();
    });
}

std::uint8_t GetGroupCodeFromText(const QString &text)
{
    return orvo::trapped("MPirroCodes", "GetGroupCodeFromText", std::uint8_t{0}, [&] {
        // Only the one or two digits the picker builds; a sign, a prefix or
        // a longer number would otherwise read as some other byte.
        if (text.isEmpty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), isHexDigit))
            orvo::raise(orvo::err::TypeMismatch, QStringLiteral("Not a group code: \"%1\"").arg(text));
        const auto b = static_cast<std::uint8_t>(text.toUInt(nullptr, 16));
        std::uint8_t c = 0;
        // Walks the same table backwards: "C0" has bits 7 and 6 set, which return to bits 0 and 2
        // and give 5. A single digit counts as the low one, so "1" gives 64.
        for (std::int16_t bit = 0; bit < 8; ++bit)
            if (MBits::IsBitSet(b, kToText[static_cast<std::size_t>(bit)]))
                c = MBits::SetBit(c, bit);
        return c;
    });
}

} // namespace MPirroCodes
