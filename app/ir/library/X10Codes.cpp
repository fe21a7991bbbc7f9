/*
 * Builds X10 commands as text of one character per byte, and packs the data and command bytes that
 * extended commands carry. CreateIRCmd lays out a four-byte frame, turns it into bits with
 * complements, pulse-codes it between a lead-in and a trailer, and turns the hex into characters.
 * House and unit arrive as codes from X10CodeOf, not as positions. The byte helpers write through
 * reference parameters, whose values then go into CreateIRCmd as data and command. No state is
 * kept between calls.
 */
#include "app/ir/library/X10Codes.h"

#include <algorithm>
#include <array>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/ir/library/MarrekFile.h"
#include "app/ir/palettes/modVarnetIR.h"
#include "platform/ui/VbConvert.h"

namespace orvo::ir {

namespace {

// Type 0x42, N1 29, no repeat part, carrier 52 ticks, unit 2240 ticks,
// lead mark 9000 and lead space 4500 ticks.
constexpr const char *kLeadIn = "421D00003408C023281194";
// The stop mark, then the gap twice: 298.656 ms, 40 ms and 150 ms.
constexpr const char *kExtendedTrailer = "80091D40091D40";
constexpr const char *kShortTrailer = "80013880013880";
constexpr const char *kStandardTrailer = "800493E00493E0";

// Takes its own copy, so the caller's text stays as it was.
QString reversed(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

// Only the top is capped. 50 percent gives 31.5 and so 32 on the 63 scale, but 12.5 and so 12 on
// the 25 scale.
std::uint8_t scaled(std::int32_t percent, std::int32_t top)
{
    // Half to even, as the level is rounded everywhere in the program.
    return static_cast<std::uint8_t>(std::min(top, orvo::platform::CLng(percent * top / 100.0)));
}

} // namespace

std::uint8_t X10CodeOf(std::int32_t index)
{
    static constexpr std::array<std::uint8_t, 16> kCodes = {6, 14, 2, 10, 1, 9, 5, 13, 7, 15, 3, 11, 0, 8, 4, 12};
    // Checked before the cast, since a negative index would become a huge unsigned one.
    if (index < 0 || index > 15)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return kCodes[static_cast<std::size_t>(index)];
}

QString CreateIRCmd(std::uint8_t house, std::uint8_t unit, std::uint8_t function, std::uint8_t data,
                    std::uint8_t command)
{
    return orvo::trappedWith(
        [&]() -> QString {
            if (house >= 16)
                return {};
            // Flag 8 says that a unit is present and flag 4 that a function is. Extended codes
            // leave both clear.
            std::uint8_t flags = 0;
            const char *trailer = nullptr;
            if (function == x10fn::Extended) {
                if (unit > 16)
                    return {};
                trailer = kExtendedTrailer;
            } else {
                if (unit <= 16)
                    flags += 8;
                if (function <= 16)
                    flags += 4;
                trailer = unit == kX10None || function == kX10None ? kShortTrailer : kStandardTrailer;
            }
            // An absent unit or function (255) still fills its nibble with 15; the flags tell it
            // apart. House code 6, unit code 6 and function On give 0x6C and 0x62.
            const std::array<std::uint8_t, 4> frame = {
                static_cast<std::uint8_t>((house & 15) * 16 + flags),
                static_cast<std::uint8_t>((unit & 15) * 16 + (function & 15)), data, command};
            QString bits;
            for (std::uint8_t byte : frame) {
                // Least significant bit first, then the same bits inverted.
                const QString b = reversed(modVarnet::ByteToBits(byte));
                bits += b + modVarnet::InvertBits(b);
            }
            const QString hex = QLatin1String(kLeadIn) + modVarnet::BitsToHex(modVarnet::PulseEncodeBits(bits)) +
                                QLatin1String(trailer);
            return modGeneral::HexToChars(hex);
        },
        [](const orvo::TrappedError &) {
            modGeneral::ShowUserMessage(41, QStringLiteral("Marrek CreateIRCmd"));
            return QString();
        });
}

QString AsTogglePart(const QString &code)
{
    QString out = code;
    // An empty code from a failed CreateIRCmd passes through unchanged.
    if (!out.isEmpty())
        out[0] = QChar(out[0].unicode() & 0xFD);
    return out;
}

void PresetLevelBytes(std::int32_t percent, bool shutter, std::uint8_t &data, std::uint8_t &command)
{
    data = shutter ? scaled(percent, 25) : scaled(percent, 63);
    command = shutter ? 3 : 0x31;
}

bool SceneCommandBytes(std::int32_t sceneKind, std::int32_t scene, std::uint8_t &data, std::uint8_t &command)
{
    // On false, data and command keep what the caller put there.
    if (scene < 1 || scene > 4)
        return false;
    if (sceneKind == x10kind::LightScene) {
        // The scene index sits in the top two bits, so scene 3 gives 128.
        data = static_cast<std::uint8_t>((scene - 1) * 64);
        command = 0x36;
        return true;
    }
    if (sceneKind == x10kind::ShutterScene) {
        data = static_cast<std::uint8_t>((scene - 1) * 32);
        command = 8;
        return true;
    }
    return false;
}

void SceneSetupBytes(std::int32_t moduleKind, std::int32_t scene, std::int32_t percent, std::uint8_t &data,
                     std::uint8_t &command)
{
    const std::uint8_t n = static_cast<std::uint8_t>(std::clamp(scene, 1, 4) - 1);
    if (moduleKind == x10kind::Shutter) {
        // The level needs five bits at most (25), so the scene index fits above it: 50 percent in
        // scene 3 is 12 | 0x40 = 0x4C.
        data = static_cast<std::uint8_t>(scaled(percent, 25) | (n * 0x20));
        command = 7;
    } else {
        // Here the level takes six bits: 50 percent in scene 3 is 32 | 0x80 = 0xA0.
        data = static_cast<std::uint8_t>(scaled(percent, 63) | (n * 0x40));
        command = 0x32;
    }
}

} // namespace orvo::ir
