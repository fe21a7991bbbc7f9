// Operations whose code lives with the names, dates, driver binding and
// the query engine: the engine's own buffers are larger than the interface's, so each answer
// is built in a roomy buffer and then cut to the caller's capacity; the
// caller's outputs are written only when the call succeeds.
#include <algorithm>

#include "karstx/core/base/KarstDateTime.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/ExpressionOperations.h"

namespace karstx::ops {

namespace {

// The core functions get a bare pointer and no size, so this must hold the longest answer any of
// them writes, terminator included: 63 characters and a zero. A smaller value risks a write past
// the array.
constexpr int kRoomy = 64;

// The capacity counts the terminator: with capacity 4, INTEGER is stored as INT and a zero. The
// caller is not told that the text was shortened.
void cutInto(char16_t *out, std::int32_t capacity, const char16_t *text)
{
    // Lets a caller pass null for an answer it does not want.
    if (!out || capacity <= 0)
        return;
    std::int32_t n = 0;
    // The limit is tested before text is read. With capacity 1 the loop ends at once and the
    // result is an empty string.
    while (n < capacity - 1 && text[n])
        ++n;
    std::copy_n(text, n, out);
    out[n] = 0;
}

} // namespace

// The qualification matters: inside ops the bare name finds this function first, which would call
// itself without end. The core's value is returned unchanged.
std::int32_t MapAction(const char16_t *actionStr) { return karstx::MapAction(actionStr); }

std::int32_t MapTypeString(const char16_t *columnTypeStr) { return karstx::MapTypeString(columnTypeStr); }

std::int32_t MapColumnType(std::int32_t columnType, char16_t *typeStr, std::int32_t capacity)
{
    char16_t buf[kRoomy] = {};
    std::int32_t rc = karstx::MapColumnType(columnType, buf);
    // Runs whatever rc is, unlike in the time operations below. After a failure typeStr receives
    // what buf holds, which is an empty string if the core wrote nothing.
    cutInto(typeStr, capacity, buf);
    return rc;
}

std::int32_t AddTime(const char16_t *originalTime, std::int32_t timeType, const char16_t *operation, char16_t *result,
                     std::int32_t capacity)
{
    // The core sees only buf, so a null result or a zero capacity does not reach it and does not
    // change rc.
    char16_t buf[kRoomy] = {};
    std::int32_t rc = karstx::AddTime(originalTime, timeType, operation, buf);
    if (rc == 0) {
        cutInto(result, capacity, buf);
    }
    return rc;
}

std::int32_t SubtractTime(const char16_t *original, std::int32_t originalType, const char16_t *operation,
                          char16_t *result, std::int32_t capacity)
{
    char16_t buf[kRoomy] = {};
    std::int32_t rc = karstx::SubtractTime(original, originalType, operation, buf);
    if (rc == 0) {
        cutInto(result, capacity, buf);
    }
    return rc;
}

std::int32_t CompareTimes(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t *result)
{
    // A number needs no cutting, so the caller's own pointer goes straight to the core.
    return karstx::CompareTimes(time1, time2, type, result);
}

std::int32_t ComputeRange(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t rangeUnits,
                          std::int32_t *range)
{
    return karstx::ComputeRange(time1, time2, type, rangeUnits, range);
}

std::int32_t ConvertTime(std::int32_t timer, std::int32_t type, char16_t *result, std::int32_t capacity)
{
    char16_t buf[kRoomy] = {};
    std::int32_t rc = karstx::ConvertTime(timer, type, buf);
    if (rc == 0) {
        cutInto(result, capacity, buf);
    }
    return rc;
}

std::int32_t GetTimePeriod(const char16_t *original, std::int32_t desiredPeriod, char16_t *lowEnd,
                           std::int32_t lowCapacity, char16_t *highEnd, std::int32_t highCapacity)
{
    // Each end has its own buffer and capacity, so one may be cut or left out without affecting
    // the other.
    char16_t low[kRoomy] = {}, high[kRoomy] = {};
    std::int32_t rc = karstx::GetTimePeriod(original, desiredPeriod, low, high);
    if (rc == 0) {
        cutInto(lowEnd, lowCapacity, low);
        cutInto(highEnd, highCapacity, high);
    }
    return rc;
}

std::int32_t DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value)
{
    return karstx::DriverCapability(hdb, capability, value);
}

std::int32_t DriverVersion(const char16_t *driverDll, char16_t *driverClass, std::int32_t classCapacity,
                           char16_t *version, std::int32_t versionCapacity)
{
    char16_t cls[kRoomy] = {}, ver[kRoomy] = {};
    std::int32_t rc = karstx::DriverVersion(driverDll, cls, ver);
    if (rc == 0) {
        cutInto(driverClass, classCapacity, cls);
        cutInto(version, versionCapacity, ver);
    }
    return rc;
}

std::int32_t LockTable(std::int32_t hTable, char16_t lockMode)
{
    // The core takes the mode as text, so the character gets a terminator. The array lasts only
    // for this call, and a lockMode of 0 gives an empty text.
    const char16_t mode[2] = {lockMode, 0};
    return karstx::LockTable(hTable, mode);
}

std::int32_t QuickExpression(std::int32_t hTable, const char16_t *text, std::int32_t *hexp)
{
    return karstx::query::QuickExpressionByHandle(hTable, text, hexp);
}

std::int32_t FreeExpression(std::int32_t hexp) { return karstx::query::FreeExpressionByHandle(hexp); }

std::int32_t SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep)
{
    return karstx::SetRetryParameters(hdb, retries, sleep);
}

} // namespace karstx::ops
