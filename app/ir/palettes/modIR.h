#pragma once
// Learned IR: a code of our format as a list of mark and space durations,
// the RC-5 and RC-6 frames recognised in such a list, and the two codes of a
// recognised frame that differ only in its toggle, rebuilt from its fields.
// Durations are ticks of 0.5 us; even indexes are marks, odd ones spaces.
#include "app/foundation/ByteArray.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace modIR {

using Timings = std::vector<std::int32_t>;

inline constexpr std::int32_t kRc5 = 12;
inline constexpr std::int32_t kRc5Extended = 13;
inline constexpr std::int32_t kRc6Mode0 = 14;
inline constexpr std::int32_t kRc6Mode6 = 15;
inline constexpr std::int32_t kNotRecognised = -1;

struct IrProtocolInfo {
    std::int32_t Protocol = kNotRecognised;
    std::uint8_t Toggle = 0;
    std::int32_t Customer = 0;
    std::uint8_t System = 0;
    std::uint8_t Command = 0;
    std::uint8_t Extension = 0;
};

// Empty when the code fails the format check or is neither a unit-time nor
// a space-list code.
Timings CodeToTimings(const ByteArray &code);
Timings CodeToTimings(const QString &code);
// A one-part or two-part unit-time code (one character per byte), or an
// empty text when the list makes no code the checker accepts.
QString TimingsToCode(const Timings &list, std::int32_t carrierHz);
std::int32_t DetectProtocol(const Timings &list);
IrProtocolInfo AnalyseRc5(const Timings &list);
IrProtocolInfo AnalyseRc6(const Timings &list);
// outputForm 1 is our code format; any other gives an empty text, as do
// fields out of the protocol's range.
QString BuildProtocolCode(std::int16_t outputForm, std::uint8_t toggle, const IrProtocolInfo &info);
// Sends the code once to the unit as a palette test, windows disabled
// meanwhile; reports nothing (the link logs its own failures).
void SendTestCode(const QString &code);

} // namespace modIR
