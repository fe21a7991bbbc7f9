#include "app/foundation/modVarnet.h"

#include "app/foundation/ErrorTrap.h"
#include "platform/ui/Cp1252.h"

#include <algorithm>

namespace modVarnet {

namespace {
constexpr std::int32_t kMinCode = 5;
constexpr std::int32_t kMaxCode = 100;
// A header byte of this value marks a code the unit cannot play.
constexpr std::uint8_t kBadPartLength = 242;

std::int32_t lengthOf(const ByteArray &b)
{
    // Padding of a record field runs past the code, so a byte past the end
    // of what was given means the header lies.
    auto at = [&](std::size_t i) -> std::int32_t {
        if (i >= b.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        return b[i];
    };
    const std::int32_t kind = at(0) & 0xFD;
    if (kind == 1 || kind == 16)
        return 1;
    if (kind == 32) {
        if (b.size() % 2 != 0)
            return 0;
        for (std::size_t i = 2; i + 1 < b.size(); i += 2)
            if (b[i] == 0 && b[i + 1] == 0)
                return 0;
        if (at(1) == 0)
            return 0;
        return at(1) + 2;
    }
    if (kind == 64 || kind == 72 || kind == 76) {
        const std::int32_t n1 = at(1), n2 = at(2);
        if (n1 == kBadPartLength || n2 == kBadPartLength || n1 <= 4)
            return 0;
        if (kind == 64) {
            // The first part begins with a mark.
            if (!(at(11) & 0x80) || n2 != 0)
                return 0;
            return n1 + 13;
        }
        at(11);
        if (n2 <= 4 || !(at(static_cast<std::size_t>(n1 + 14)) & 0x80) || n1 + n2 > 255)
            return 0;
        return n1 + n2 + 13;
    }
    return 0;
}
} // namespace

std::uint8_t VerifyPenhalloFormat(const ByteArray &code)
{
    return orvo::trapped("modVarnet", "VerifyPenhalloFormat", std::uint8_t(0), [&]() -> std::uint8_t {
        if (std::all_of(code.begin(), code.end(), [](std::uint8_t c) { return c == ' '; }))
            return 0;
        const std::int32_t n = lengthOf(code);
        if (n == 1)
            return 1;
        return n >= kMinCode && n <= kMaxCode ? static_cast<std::uint8_t>(n) : 0;
    });
}

std::uint8_t VerifyPenhalloFormat(const QString &code)
{
    const QByteArray bytes = orvo::platform::toCp1252(code);
    return VerifyPenhalloFormat(ByteArray(bytes.begin(), bytes.end()));
}

bool IsValidCodeLength(std::int32_t length) { return length >= kMinCode && length <= kMaxCode; }

} // namespace modVarnet
