#pragma once
// X10 commands as IR codes of the program's own format, as the Marrek
// IR-to-X10 interface receives them: a four-byte X10 frame, each byte
// followed by its complement, pulse-coded behind a fixed lead-in.
#include <QString>

#include <cstdint>

namespace orvo::ir {

// The standard X10 four-bit code of house letter A..P, and of unit 1..16,
// by index 0..15.
std::uint8_t X10CodeOf(std::int32_t index);

// The values that stand for no unit and no function.
inline constexpr std::uint8_t kX10None = 255;

// X10 function codes.
namespace x10fn {
inline constexpr std::uint8_t AllUnitsOff = 0;
inline constexpr std::uint8_t AllLightsOn = 1;
inline constexpr std::uint8_t On = 2;
inline constexpr std::uint8_t Off = 3;
inline constexpr std::uint8_t Dim = 4;
inline constexpr std::uint8_t Bright = 5;
inline constexpr std::uint8_t AllLightsOff = 6;
inline constexpr std::uint8_t Extended = 7;
} // namespace x10fn

// The 42-byte IR code (one character per byte) of an X10 command, or an
// empty text when none can be built (a house code of 16 or more, an
// extended code with a unit above 16).
QString CreateIRCmd(std::uint8_t house, std::uint8_t unit, std::uint8_t function, std::uint8_t data,
                    std::uint8_t command);

// Clears the single flag of a code (0x42 becomes 0x40), for both codes of
// a toggle pair.
QString AsTogglePart(const QString &code);

// The data and command bytes of the extended codes: the preset level of a
// module type (shutters on their 0..25 scale, every other type 0..63), the
// scene command of scene number 1..4 of a scene kind, and the scene set-up
// of a module of a kind at its level in scene 1..4. False when the kind
// builds nothing.
void PresetLevelBytes(std::int32_t percent, bool shutter, std::uint8_t &data, std::uint8_t &command);
bool SceneCommandBytes(std::int32_t sceneKind, std::int32_t scene, std::uint8_t &data, std::uint8_t &command);
void SceneSetupBytes(std::int32_t moduleKind, std::int32_t scene, std::int32_t percent, std::uint8_t &data,
                     std::uint8_t &command);

} // namespace orvo::ir
