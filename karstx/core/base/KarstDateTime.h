#pragma once
// Date, time and timestamp values: stored digit forms (YYYYMMDD, HHMMSS,
// YYYYMMDDHHMMSS), ODBC escapes, validation, amounts with units and the
// arithmetic on them. Dates are full Gregorian dates from 0000-01-01 to
// 9999-12-31; arithmetic always yields a valid date.
#include <cstdint>
#include <ctime>

namespace karstx {

constexpr std::int32_t kTimeEscapeFlag = 0x8000;

// Digit validation; an escape of the matching kind is parsed first. An
// empty text is accepted. Return 0 or the engine code.
std::int32_t ValidateDate(const char16_t *text);
std::int32_t ValidateTime(const char16_t *text);
std::int32_t ValidateTimestamp(const char16_t *text);

// An escape ({d ...}, {t ...}, {ts ...}) to its digits (out: 15 characters);
// kind receives 1, 2 or 3 when given. The digits are validated.
std::int32_t ParseDateTimeEscape(const char16_t *text, char16_t *digits, std::int32_t *kind = nullptr);

// Amount syntax: digits followed by a unit letter of the kind.
std::int32_t CheckDateAmount(const char16_t *amount);
std::int32_t CheckTimeAmount(const char16_t *amount);

// Arithmetic in place on stored digits; width characters are written back
// (a width of 9 or 7 includes the terminator). Amounts must be checked first.
std::int32_t DateAdd(char16_t *digits, const char16_t *amount, bool subtract, int width);
std::int32_t TimeAdd(char16_t *digits, const char16_t *amount, bool subtract, int width);

// Stored digits to an escape; out needs 26 characters.
void FormatAsEscape(const char16_t *digits, std::int32_t kind, char16_t *out);

// Gregorian month length (0 for a month outside 1 to 12).
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Days since 1970-01-01 of a Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day);
void CivilFromDays(std::int64_t days, std::int64_t &year, int &month, int &day);

// Interface methods. timer 0 means now; kinds may carry kTimeEscapeFlag.
std::int32_t ConvertTime(std::int64_t timer, std::int32_t type, char16_t *result);
std::int32_t AddTime(const char16_t *original, std::int32_t type, const char16_t *operation, char16_t *result);
std::int32_t SubtractTime(const char16_t *original, std::int32_t type, const char16_t *operation,
                          char16_t *result);
std::int32_t CompareTimes(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t *result);
std::int32_t ComputeRange(const char16_t *time1, const char16_t *time2, std::int32_t type,
                          std::int32_t rangeUnits, std::int32_t *range);
std::int32_t GetTimePeriod(const char16_t *original, std::int32_t period, char16_t *lowEnd, char16_t *highEnd);

// A date, time or timestamp text as a column stores it (kind 1 to 3):
// digits are validated and copied, "current" words give the present local
// value, an escape is parsed; an empty text leaves out untouched and sets
// *unchanged. out needs 15 characters.
std::int32_t ResolveDateTimeText(const char16_t *text, std::int32_t kind, char16_t *out, bool *unchanged);

} // namespace karstx
