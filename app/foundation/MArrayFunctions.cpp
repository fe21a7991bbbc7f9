/*
 * Counts elements and copies the first n bytes of an array, with the copies run inside a trap that
 * logs a failure and answers 0. Both copies return the source's count even when nothing was
 * copied, so a caller learns whether bytes moved by comparing the result with n.
 */
#include "app/foundation/MArrayFunctions.h"

#include "app/foundation/ErrorTrap.h"

#include <algorithm>

namespace MArrayFunctions {

namespace {
constexpr const char *kModule = "OrvoTovrin.MArrayFunctions";
constexpr const char *kCopy = "OrvoTovrin.MArrayFunctions.CopyByteArrays";
} // namespace

std::int32_t ByteArrayCount(const ByteArray &bytes) { return static_cast<std::int32_t>(bytes.size()); }

std::int32_t IntArrayCount(const std::vector<std::int16_t> &values) { return static_cast<std::int32_t>(values.size()); }

std::int32_t CopyByteArrays(const ByteArray &source, ByteArray &destination, std::int32_t n)
{
    return orvo::trapped(kModule, kCopy, std::int32_t{0}, [&] {
        const std::int32_t c = ByteArrayCount(source);
        if (n >= 1 && c >= n) {
            // With n = 4, a destination of 2 bytes is replaced by 4, while one of 6 keeps its last
            // 2 bytes.
            if (ByteArrayCount(destination) < n)
                destination.assign(static_cast<size_t>(n), 0);
            std::copy_n(source.begin(), n, destination.begin());
        }
        return c;
    });
}

std::int32_t CopyByteArrays(const ByteArray &source, std::span<std::uint8_t> destination, std::int32_t n)
{
    return orvo::trapped(kModule, kCopy, std::int32_t{0}, [&] {
        const std::int32_t c = ByteArrayCount(source);
        if (n >= 1 && c >= n) {
            // Checked before the copy, so a destination that is too short is left as it was.
            if (destination.size() < static_cast<size_t>(n))
                orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("This array is fixed or temporarily locked"));
            std::copy_n(source.begin(), n, destination.begin());
        }
        return c;
    });
}

} // namespace MArrayFunctions
