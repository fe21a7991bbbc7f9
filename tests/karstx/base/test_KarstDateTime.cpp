/*
 * Checks date and time functions that work on UTF-16 text: validation, adding and subtracting
 * amounts, comparing, ranges, calendar periods and column defaults. A kind number selects the
 * layout: 1 is a date as yyyymmdd, 2 a time as hhmmss, 3 a timestamp that joins the two. Values
 * may also come in escape form such as {d '2024-02-29'}, and kTimeEscapeFlag asks for that form in
 * the output. Functions return a status, with 0 for success, and put their results in buffers or
 * pointers given by the caller. The larger tests run rows through small helpers, so a new case
 * usually needs only a new row.
 */
#include "karstx/core/base/KarstDateTime.h"
#include "records/KarstResultCodes.h"

#include <gtest/gtest.h>

#include <string>

using namespace karstx;

namespace {

// One row of the validation table; code is the expected status, where 0 means the text is
// accepted.
struct ValidateCase {
    const char16_t *text;
    int kind;
    std::int32_t code;
};

// Picks the validator by kind. Kinds other than 1 and 2 end up at ValidateTimestamp, so a mistyped
// kind in a row is tested as a timestamp.
std::int32_t validate(const ValidateCase &c)
{
    return c.kind == 1 ? ValidateDate(c.text) : c.kind == 2 ? ValidateTime(c.text) : ValidateTimestamp(c.text);
}

// Runs one calculation and returns its text. Without rc a nonzero status fails the test here; with
// rc the status goes to the caller instead, which is how the error cases are checked.
std::u16string add(const char16_t *value, int kind, const char16_t *amount, bool subtract = false,
                   std::int32_t *rc = nullptr)
{
    // Zeroed so that a failed call that writes nothing still returns an empty text instead of
    // reading uninitialised memory.
    char16_t out[40] = {};
    std::int32_t r = subtract ? SubtractTime(value, kind, amount, out) : AddTime(value, kind, amount, out);
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0);
    return out;
}

} // namespace

// The rows fix which error wins. February 30 of 2024 reports the leap year code although 2024 is a
// leap year, while April 31 reports the plain day code. Years divisible by 100 are leap years only
// if 400 divides them, hence 2100 fails and 2000 passes. Empty text and characters after the
// eighth date digit are accepted, and so is hour 24, but 246000 still fails on its minutes.
TEST(DateTimeValidation, Table)
{
    const ValidateCase cases[] = {
        {u"20240229", 1, 0},
        {u"20230229", 1, DBERR_NOT_A_LEAP_YEAR},
        {u"21000229", 1, DBERR_NOT_A_LEAP_YEAR},
        {u"20000229", 1, 0},
        {u"20240230", 1, DBERR_NOT_A_LEAP_YEAR},
        {u"20241301", 1, DBERR_INVALID_MONTH},
        {u"20240001", 1, DBERR_INVALID_MONTH},
        {u"20240431", 1, DBERR_INVALID_DAY},
        {u"20240100", 1, DBERR_INVALID_DAY},
        {u"2024013", 1, DBERR_INVALID_DATELEN},
        {u"2024a131", 1, DBERR_INVALID_DATEDIGIT},
        {u"", 1, 0},
        {u"20240131xyz", 1, 0},
        {u"{d '2024-02-29'}", 1, 0},
        {u"{d '2023-02-29'}", 1, DBERR_NOT_A_LEAP_YEAR},
        {u"{t '10:00:00'}", 1, DBERR_UNEXPECTED_DATETIME_ESCAPE},
        {u"{d 2024-02-29}", 1, DBERR_INVALID_DATETIME_ESCAPE},
        {u"240000", 2, 0},
        {u"246000", 2, DBERR_INVALID_MINUTE},
        {u"230060", 2, DBERR_INVALID_SECONDS},
        {u"250000", 2, DBERR_INVALID_HOUR},
        {u"2300", 2, DBERR_INVALID_TIMELEN},
        {u"23x000", 2, DBERR_INVALID_TIMEDIGIT},
        {u"{t '23:59:59'}", 2, 0},
        {u"{t'23:59:59'}", 2, DBERR_INVALID_DATETIME_ESCAPE},
        {u"{ \t t '01:02:03'}", 2, 0},
        {u"{ts '2024-01-31 23:59:59'}", 2, DBERR_UNEXPECTED_DATETIME_ESCAPE},
        {u"20240131235959", 3, 0},
        {u"20240131236059", 3, DBERR_INVALID_MINUTE},
        {u"2024013123", 3, DBERR_INVALID_TIMELEN},
        {u"{ts '2024-01-31 23:59:59'}", 3, 0},
        {u"{ts '2024-01-31 23:59'}", 3, DBERR_INVALID_DATETIME_ESCAPE},
        {u"{d '2024-01-31'}", 3, DBERR_UNEXPECTED_DATETIME_ESCAPE},
    };
    // The loop variable must stay a reference: the printed index is the distance of its address
    // from the start of the array, which a copy would not have.
    for (const auto &c : cases)
        EXPECT_EQ(validate(c), c.code) << "case kind " << c.kind << " index " << (&c - cases);
}

// An amount is optional leading spaces, digits, then a unit letter. Each part has its own error
// code: spaces alone lack digits, "x3D" has a bad digit, and "12" lacks its unit.
TEST(DateTimeAmounts, Syntax)
{
    EXPECT_EQ(CheckDateAmount(u"  12D"), 0);
    EXPECT_EQ(CheckDateAmount(u"3M"), 0);
    EXPECT_EQ(CheckDateAmount(u"3m"), DBERR_INVALID_DATE_UNITS); // "m" is minutes only
    EXPECT_EQ(CheckDateAmount(u"   "), DBERR_NO_DIGITS);
    EXPECT_EQ(CheckDateAmount(u"x3D"), DBERR_INVALID_NUMDIGIT);
    EXPECT_EQ(CheckDateAmount(u"12"), DBERR_NO_DATE_UNITS);
    EXPECT_EQ(CheckTimeAmount(u"5m"), 0);
    EXPECT_EQ(CheckTimeAmount(u"5"), DBERR_NO_TIME_UNITS);
    EXPECT_EQ(CheckTimeAmount(u"5D"), DBERR_INVALID_TIME_UNITS);
}

// One row of the arithmetic table; subtract selects SubtractTime instead of AddTime, since the
// amounts themselves carry no sign.
struct AddCase {
    const char16_t *value;
    int kind;
    const char16_t *amount;
    bool subtract;
    const char16_t *expect;
};

// Month steps move year and month first and then limit the day. For example, 20240115 less 13M
// goes back twelve months to January 2023 and one more to December 2022, giving 20221215. Day
// steps count real days, so 366D from 20240101 crosses the whole leap year and lands on 20250101.
// With timestamps, 23:00 plus 90m becomes 00:30 on the same date.
TEST(DateArithmetic, GivesValidDates)
{
    const AddCase cases[] = {
        // Month ends: a day the new month lacks becomes its last day.
        {u"20240131", 1, u"1M", false, u"20240229"},
        {u"20230131", 1, u"1M", false, u"20230228"},
        {u"21000131", 1, u"1M", false, u"21000228"}, // 2100 is no leap year
        {u"20240331", 1, u"1M", true, u"20240229"},
        {u"20240229", 1, u"1Y", false, u"20250228"},
        {u"20240115", 1, u"13M", true, u"20221215"},
        {u"20241115", 1, u"2M", false, u"20250115"},
        // Days, also in and before 1970 and across 2100-02-28.
        {u"19700105", 1, u"30D", false, u"19700204"},
        {u"19691231", 1, u"1D", false, u"19700101"},
        {u"19500301", 1, u"1d", true, u"19500228"},
        {u"20240105", 1, u"30D", false, u"20240204"},
        {u"21000228", 1, u"1D", false, u"21000301"},
        {u"20240228", 1, u"1D", false, u"20240229"},
        {u"20240101", 1, u"366D", false, u"20250101"},
        {u"21500101", 1, u"1D", false, u"21500102"}, // beyond the old 2149 limit
        {u"20240315", 1, u"5y", true, u"20190315"},
        // Times wrap within the day.
        {u"230000", 2, u"2H", false, u"010000"},
        {u"000010", 2, u"20s", true, u"235950"},
        {u"120000", 2, u"90m", false, u"133000"},
        {u"240000", 2, u"0H", false, u"000000"},
        // Timestamps: "M" months, "m" minutes; time amounts never carry.
        {u"20240131230000", 3, u"1M", false, u"20240229230000"},
        {u"20240131230000", 3, u"90m", false, u"20240131003000"},
        {u"20240131230000", 3, u"2H", false, u"20240131010000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(add(c.value, c.kind, c.amount, c.subtract), c.expect) << "case " << (&c - cases);
}

TEST(DateArithmetic, EscapesAndErrors)
{
    // The flag governs only the output form: the input may be in escape form, as here, or plain
    // digits, as in the next two calls.
    EXPECT_EQ(add(u"{d '2024-01-31'}", 1 | kTimeEscapeFlag, u"1M"), u"{d '2024-02-29'}");
    EXPECT_EQ(add(u"101010", 2 | kTimeEscapeFlag, u"1s"), u"{t '10:10:11'}");
    EXPECT_EQ(add(u"20240131235959", 3 | kTimeEscapeFlag, u"1D"), u"{ts '2024-02-01 23:59:59'}");

    std::int32_t rc = 0;
    // The failing calls below share this buffer, so the one comparison after them catches a write
    // by any of them.
    char16_t out[40] = u"keep";
    EXPECT_EQ(AddTime(nullptr, 1, u"1D", out), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(AddTime(u"20240101", 4, u"1D", out), DBERR_INVALID_TIMETYPE);
    EXPECT_EQ(AddTime(u"20241301", 1, u"1D", out), DBERR_INVALID_MONTH);
    EXPECT_EQ(AddTime(u"20240101", 1, u"1H", out), DBERR_INVALID_DATE_UNITS);
    // For a timestamp, which takes both date and time units, an unknown letter reports the time
    // unit code.
    EXPECT_EQ(AddTime(u"20240101000000", 3, u"1x", out), DBERR_INVALID_TIME_UNITS);
    EXPECT_EQ(std::u16string(out), u"keep"); // results only on success
    // Passing rc keeps the helper from treating the expected failure as a test error. Year 1 less
    // 2 would be -1, and the day after 99991231 would need a fifth year digit.
    add(u"00010101", 1, u"2Y", true, &rc);
    EXPECT_EQ(rc, DBERR_VALUE_DOES_NOT_FIT); // no year before 0000
    add(u"99991231", 1, u"1D", false, &rc);
    EXPECT_EQ(rc, DBERR_VALUE_DOES_NOT_FIT);
}

// DateAdd changes the text in place. Only the eight digits covered by the width are compared, so
// the check does not depend on what follows them.
TEST(DateArithmetic, DateAddWritesWidth)
{
    char16_t digits[9] = u"20240131";
    ASSERT_EQ(DateAdd(digits, u"1M", false, 8), 0);
    EXPECT_EQ(std::u16string(digits, 8), u"20240229");
}

TEST(DateCompare, CompareAndRange)
{
    // Starts at a value that is no comparison result, so the -1 below must have been written by
    // the call.
    std::int32_t r = 5;
    EXPECT_EQ(CompareTimes(u"19600101", u"20240101", 1, &r), 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(CompareTimes(u"{t '10:00:00'}", u"095959", 2, &r), 0);
    EXPECT_EQ(r, 1);
    // An unknown kind is not an error: the status is 0 and the result is set to 0, replacing the 1
    // left by the call before.
    EXPECT_EQ(CompareTimes(u"1", u"2", 9, &r), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(CompareTimes(u"{d '2024-13-01'}", u"20240101", 1, &r), DBERR_INVALID_MONTH);

    // The fourth argument is the unit: 1 seconds, 2 minutes, 4 days. January's 31 days and
    // February's 29 make 60.
    EXPECT_EQ(ComputeRange(u"20240101", u"20240301", 1, 4, &r), 0);
    EXPECT_EQ(r, 60);
    EXPECT_EQ(ComputeRange(u"20240301", u"20240101", 1, 4, &r), 0);
    EXPECT_EQ(r, 0); // the later value first
    // The distance is one hour, 30 minutes and one second; the incomplete last minute is dropped,
    // leaving 90.
    EXPECT_EQ(ComputeRange(u"20240101000000", u"20240101013001", 3, 2, &r), 0);
    EXPECT_EQ(r, 90);
    // For dates, unit 7 yields 0 with a success status, so callers cannot tell it from an empty
    // range by the status.
    EXPECT_EQ(ComputeRange(u"20240101", u"20240301", 1, 7, &r), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(ComputeRange(nullptr, u"1", 1, 1, &r), DBERR_NULL_PTR_PARAM);
    // Short texts are read safely as zeros.
    EXPECT_EQ(ComputeRange(u"", u"0001", 2, 1, &r), 0);
    // "0001" is read as 00:01 with its seconds missing, and the empty text as 00:00:00, so they
    // lie 60 seconds apart.
    EXPECT_EQ(r, 60);
}

// Periods come in threes, ordered this, next, last: 1 to 3 are weeks, 4 to 6 months, 7 to 9 years.
// Both bounds are inclusive, and weeks run from Sunday to Saturday. Month and week steps may cross
// a year end, as December 2024 with period 5 and 19600101 with period 1 show.
TEST(DatePeriods, Table)
{
    struct {
        const char16_t *date;
        std::int32_t period;
        const char16_t *low, *high;
    } cases[] = {
        {u"20240215", 4, u"20240201", u"20240229"},
        {u"21000215", 4, u"21000201", u"21000228"},
        {u"20241215", 5, u"20250101", u"20250131"},
        {u"20240115", 6, u"20231201", u"20231231"},
        {u"20240215", 7, u"20240101", u"20241231"},
        {u"20240215", 8, u"20250101", u"20251231"},
        {u"20240215", 9, u"20230101", u"20231231"},
        {u"20240215", 1, u"20240211", u"20240217"}, // 2024-02-15 is a Thursday
        {u"20240211", 1, u"20240211", u"20240217"}, // a Sunday starts its week
        {u"20240215", 2, u"20240218", u"20240224"},
        {u"20240215", 3, u"20240204", u"20240210"},
        {u"19600101", 1, u"19591227", u"19600102"},
    };
    for (const auto &c : cases) {
        char16_t lo[30], hi[30];
        // ASSERT leaves the test on failure, because the comparisons below would otherwise read
        // uninitialised buffers.
        ASSERT_EQ(GetTimePeriod(c.date, c.period, lo, hi), 0);
        EXPECT_EQ(std::u16string(lo), c.low);
        EXPECT_EQ(std::u16string(hi), c.high);
    }
    char16_t lo[30], hi[30];
    EXPECT_EQ(GetTimePeriod(u"{d '2024-02-15'}", 4 | kTimeEscapeFlag, lo, hi), 0);
    EXPECT_EQ(std::u16string(hi), u"{d '2024-02-29'}");
    EXPECT_EQ(GetTimePeriod(u"20240215", 10, lo, hi), DBERR_INVALID_TIMEPERIOD);
    EXPECT_EQ(GetTimePeriod(u"20230229", 4, lo, hi), DBERR_NOT_A_LEAP_YEAR);
    EXPECT_EQ(GetTimePeriod(u"20240215", 4, nullptr, hi), DBERR_NULL_PTR_PARAM);
    // A null date is accepted, unlike a null output buffer. The year is left out of the
    // comparison; only the month and day, 0101 for the start of a year, are fixed.
    EXPECT_EQ(GetTimePeriod(nullptr, 7, lo, hi), 0);
    EXPECT_EQ(std::u16string(lo).substr(4), u"0101");
}

// No exact text is expected here; each result is fed back to the validator of its own kind, which
// also accepts the escape form.
TEST(DateConvert, ForcedTimesAndKinds)
{
    char16_t out[40];
    EXPECT_EQ(ConvertTime(0, 1, out), 0);
    EXPECT_EQ(ValidateDate(out), 0);
    EXPECT_EQ(ConvertTime(0, 3 | kTimeEscapeFlag, out), 0);
    EXPECT_EQ(ValidateTimestamp(out), 0);
    EXPECT_EQ(ConvertTime(0, 4, out), DBERR_INVALID_TIMETYPE);
    EXPECT_EQ(ConvertTime(0, 1, nullptr), DBERR_NULL_PTR_PARAM);
}

// Covers the three outcomes of resolving a text: empty input sets unchanged and leaves the buffer
// alone, valid input is written as plain digits even from escape form, and the rest returns an
// error code.
TEST(DateColumnText, Resolve)
{
    char16_t out[20] = u"untouched";
    bool unchanged = false;
    EXPECT_EQ(ResolveDateTimeText(u"", 1, out, &unchanged), 0);
    EXPECT_TRUE(unchanged);
    EXPECT_EQ(std::u16string(out), u"untouched");
    EXPECT_EQ(ResolveDateTimeText(u"20240229", 1, out, &unchanged), 0);
    EXPECT_EQ(std::u16string(out), u"20240229");
    EXPECT_EQ(ResolveDateTimeText(u"{t '01:02:03'}", 2, out, &unchanged), 0);
    EXPECT_EQ(std::u16string(out), u"010203");
    // The keyword is matched without regard to case. Its value depends on when the test runs, so
    // only its validity is checked.
    EXPECT_EQ(ResolveDateTimeText(u"CURRENT Timestamp", 3, out, &unchanged), 0);
    EXPECT_EQ(ValidateTimestamp(out), 0);
    // A keyword must suit the kind, so the current time is refused for a date with the same code
    // as an unknown word. Digits with a bad month keep the specific month code.
    EXPECT_EQ(ResolveDateTimeText(u"current time", 1, out, &unchanged), DBERR_INVALID_DEFAULT_DATETIME);
    EXPECT_EQ(ResolveDateTimeText(u"tomorrow", 1, out, &unchanged), DBERR_INVALID_DEFAULT_DATETIME);
    EXPECT_EQ(ResolveDateTimeText(u"20231301", 1, out, &unchanged), DBERR_INVALID_MONTH);
}
