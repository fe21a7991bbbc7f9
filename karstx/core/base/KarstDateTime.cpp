/*
 * Validates, converts and calculates with dates, times and timestamps held as plain digit strings.
 * Input is either digits or an ODBC escape; both are reduced to digits, read field by field with
 * readNumber, and written back as digits or as an escape. A kind of 1, 2 or 3 selects date, time
 * or timestamp throughout, and kTimeEscapeFlag added to it asks for escape output. Date arithmetic
 * goes through a day count relative to 1970-01-01 or a month count, time arithmetic through
 * seconds of the day. Nothing is shared between calls, and results go to buffers the caller
 * supplies.
 */
#include "karstx/core/base/KarstDateTime.h"

#include "karstx/core/base/KarstFormat.h"
#include "records/KarstResultCodes.h"

#include <cstring>

namespace karstx {

namespace {

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Reads count digits from pos without running past the terminator; a
// missing or non-digit character counts as 0 (values need not be valid).
int readNumber(const char16_t *text, std::size_t pos, int count)
{
    // The length is taken first so that short text is padded with zeros on the right: reading four
    // digits of "12" gives 1200, not 12.
    std::size_t len = WideLength(text);
    int v = 0;
    for (int i = 0; i < count; ++i) {
        std::size_t k = pos + static_cast<std::size_t>(i);
        char16_t c = k < len ? text[k] : u'0';
        v = v * 10 + (isDigit(c) ? c - u'0' : 0);
    }
    return v;
}

// Checks just the first count characters; whatever follows them is not looked at. The first
// problem met decides the code, so for a date "2024" is a length error while "2024x" is a digit
// error.
std::int32_t checkDigits(const char16_t *text, int count, std::int32_t badDigit, std::int32_t badLength)
{
    for (int i = 0; i < count; ++i) {
        if (text[i] == 0)
            return badLength;
        if (!isDigit(text[i]))
            return badDigit;
    }
    return DBSUCCESS;
}

// Checks digits first, so the field values read afterwards are exact, then month before day
// because the day limit depends on the month. A day past the end of February gets the leap-year
// code, as 20230229 does; other months give the plain day code.
std::int32_t validateDateDigits(const char16_t *text)
{
    if (std::int32_t rc = checkDigits(text, 8, DBERR_INVALID_DATEDIGIT, DBERR_INVALID_DATELEN))
        return rc;
    int year = readNumber(text, 0, 4);
    int month = readNumber(text, 4, 2);
    int day = readNumber(text, 6, 2);
    if (month < 1 || month > 12)
        return DBERR_INVALID_MONTH;
    if (day < 1)
        return DBERR_INVALID_DAY;
    if (day > DaysInMonth(year, month))
        return month == 2 ? DBERR_NOT_A_LEAP_YEAR : DBERR_INVALID_DAY;
    return DBSUCCESS;
}

// Fields are tested in the order minute, second, hour, so a text with several bad fields reports
// the earliest in that order: 257000 gives the minute code. An hour of 24 is accepted.
std::int32_t validateTimeDigits(const char16_t *text)
{
    if (std::int32_t rc = checkDigits(text, 6, DBERR_INVALID_TIMEDIGIT, DBERR_INVALID_TIMELEN))
        return rc;
    if (readNumber(text, 2, 2) > 59)
        return DBERR_INVALID_MINUTE;
    if (readNumber(text, 4, 2) > 59)
        return DBERR_INVALID_SECONDS;
    if (readNumber(text, 0, 2) > 24)
        return DBERR_INVALID_HOUR;
    return DBSUCCESS;
}

// The date part is validated first, which guarantees eight characters before the time part is read
// at offset 8.
std::int32_t validateTimestampDigits(const char16_t *text)
{
    if (std::int32_t rc = validateDateDigits(text))
        return rc;
    if (WideLength(text) < 8)
        return DBERR_INVALID_TIMELEN;
    return validateTimeDigits(text + 8);
}

// The escape's kind letter after "{" and white space: 1, 2, 3 or 0.
std::int32_t escapeKind(const char16_t *text)
{
    std::size_t i = 1;
    while (isSpace(text[i]))
        ++i;
    if (text[i] == u'd')
        return 1;
    if (text[i] == u't')
        return text[i + 1] == u's' ? 3 : 2;
    return 0;
}

// Shared body of the three public validators. Null and empty text pass, so a caller that needs a
// value must test for emptiness itself, as addTimeCommon does.
std::int32_t validateKind(const char16_t *text, std::int32_t kind)
{
    if (!text || text[0] == 0)
        return DBSUCCESS;
    if (text[0] == u'{') {
        // The parser accepts an escape of whichever kind it finds, so the match with the requested
        // kind has to be made here.
        if (escapeKind(text) != kind)
            return DBERR_UNEXPECTED_DATETIME_ESCAPE;
        // Used only to run the parser's checks; the digits are dropped.
        char16_t digits[16];
        return ParseDateTimeEscape(text, digits);
    }
    switch (kind) {
    case 1: return validateDateDigits(text);
    case 2: return validateTimeDigits(text);
    default: return validateTimestampDigits(text);
    }
}

int digitCount(std::int32_t kind) { return kind == 1 ? 8 : kind == 2 ? 6 : 14; }

// The amount's number and unit letter (checked beforehand).
void readAmount(const char16_t *amount, std::int64_t &n, char16_t &unit)
{
    std::size_t i = 0;
    while (amount[i] == u' ')
        ++i;
    n = 0;
    while (isDigit(amount[i])) {
        // Digits beyond this bound are skipped, which keeps n below 10^13 and the 64-bit
        // arithmetic of DateAdd and TimeAdd free of overflow.
        if (n < 1000000000000LL)
            n = n * 10 + (amount[i] - u'0');
        ++i;
    }
    unit = amount[i];
}

// Accepts leading blanks, at least one digit, then directly one letter out of units. With date
// units "12" gives noUnits, and "12 D" gives badUnits because the blank stands where the letter
// should be. Text after the letter is not examined.
std::int32_t checkAmount(const char16_t *amount, const char16_t *units, std::int32_t noUnits,
                         std::int32_t badUnits)
{
    if (!amount)
        return DBERR_NULL_PTR_PARAM;
    std::size_t i = 0;
    while (amount[i] == u' ')
        ++i;
    if (amount[i] == 0)
        return DBERR_NO_DIGITS;
    if (!isDigit(amount[i]))
        return DBERR_INVALID_NUMDIGIT;
    while (isDigit(amount[i]))
        ++i;
    if (amount[i] == 0)
        return noUnits;
    for (const char16_t *u = units; *u; ++u)
        if (*u == amount[i])
            return DBSUCCESS;
    return badUnits;
}

// Writes the first width characters of a formatted value (the terminator
// counts as one of them).
void writeBack(char16_t *digits, const char16_t *value, int width)
{
    // Stopping at len keeps the copy inside value when width is larger than the text plus its
    // terminator.
    int len = static_cast<int>(WideLength(value));
    for (int i = 0; i < width && i <= len; ++i)
        digits[i] = value[i];
}

// Puts a value on one scale of seconds so that two values of the same kind can be compared or
// subtracted. A pure time has day 0 and a pure date has second 0; 19700102 as a date gives 86400.
std::int64_t secondsOf(const char16_t *digits, std::int32_t kind)
{
    std::int64_t days = 0;
    std::int64_t secs = 0;
    if (kind == 1 || kind == 3)
        days = DaysFromCivil(readNumber(digits, 0, 4), readNumber(digits, 4, 2), readNumber(digits, 6, 2));
    std::size_t t = kind == 3 ? 8 : 0;
    if (kind == 2 || kind == 3)
        secs = readNumber(digits, t, 2) * 3600 + readNumber(digits, t + 2, 2) * 60 + readNumber(digits, t + 4, 2);
    return days * 86400 + secs;
}

// The value's digits: an escape parsed, else the text itself.
std::int32_t digitsOf(const char16_t *text, char16_t *out)
{
    if (text[0] == u'{')
        return ParseDateTimeEscape(text, out);
    std::size_t n = WideLength(text);
    // Fourteen digits is the longest stored form; the cut keeps the copy and its terminator within
    // the 16-character buffers of the callers. The characters are not checked here.
    if (n > 14)
        n = 14;
    std::memcpy(out, text, n * sizeof(char16_t));
    out[n] = 0;
    return DBSUCCESS;
}

// Folds the letters A to Z only, which is enough for the fixed English words it is compared with.
// The final test makes a mere prefix unequal.
bool equalsNoCase(const char16_t *a, const char16_t *b)
{
    for (; *a && *b; ++a, ++b) {
        char16_t x = *a >= u'A' && *a <= u'Z' ? static_cast<char16_t>(*a + 32) : *a;
        char16_t y = *b >= u'A' && *b <= u'Z' ? static_cast<char16_t>(*b + 32) : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

// Yields exactly eight characters only for years 0 to 9999, so callers test the year range first.
void formatDate(char16_t *out, std::int64_t year, int month, int day)
{
    FormatWide(out, u"%04d%02d%02d", static_cast<std::int32_t>(year), month, day);
}

// Works on a local copy and writes result only after each step has succeeded, so a failed call
// leaves result as it was.
std::int32_t addTimeCommon(const char16_t *original, std::int32_t type, const char16_t *operation,
                           char16_t *result, bool subtract)
{
    if (!original || !operation || !result)
        return DBERR_NULL_PTR_PARAM;
    // The flag affects only the output form; the input may be digits or an escape either way.
    std::int32_t kind = type & ~kTimeEscapeFlag;
    if (kind < 1 || kind > 3)
        return DBERR_INVALID_TIMETYPE;
    if (std::int32_t rc = validateKind(original, kind))
        return rc;
    char16_t digits[16] = {};
    if (std::int32_t rc = digitsOf(original, digits))
        return rc;
    // An empty value has nothing to add to.
    if (digits[0] == 0)
        return kind == 2 ? DBERR_INVALID_TIMELEN : DBERR_INVALID_DATELEN;
    if (kind == 1) {
        if (std::int32_t rc = CheckDateAmount(operation))
            return rc;
        // Width 9 includes the terminator, so text that followed the eight date digits in the
        // input is cut off. Width 7 does the same for a time below.
        if (std::int32_t rc = DateAdd(digits, operation, subtract, 9))
            return rc;
    } else if (kind == 2) {
        if (std::int32_t rc = CheckTimeAmount(operation))
            return rc;
        if (std::int32_t rc = TimeAdd(digits, operation, subtract, 7))
            return rc;
    } else {
        char16_t datePart[9];
        char16_t timePart[7];
        std::memcpy(datePart, digits, 8 * sizeof(char16_t));
        datePart[8] = 0;
        std::memcpy(timePart, digits + 8, 6 * sizeof(char16_t));
        timePart[6] = 0;
        // The unit letter decides which half of a timestamp changes, and date units are tried
        // first. That makes the case of M matter: "5M" adds five months, while "5m" is no date
        // unit and adds five minutes.
        if (CheckDateAmount(operation) == DBSUCCESS) {
            if (std::int32_t rc = DateAdd(datePart, operation, subtract, 9))
                return rc;
        } else {
            if (std::int32_t rc = CheckTimeAmount(operation))
                return rc;
            if (std::int32_t rc = TimeAdd(timePart, operation, subtract, 7))
                return rc;
        }
        std::memcpy(digits, datePart, 8 * sizeof(char16_t));
        // Seven characters, so the terminator of the time part also ends the joined timestamp.
        std::memcpy(digits + 8, timePart, 7 * sizeof(char16_t));
    }
    if (type & kTimeEscapeFlag)
        FormatAsEscape(digits, kind, result);
    else
        std::memcpy(result, digits, (WideLength(digits) + 1) * sizeof(char16_t));
    return DBSUCCESS;
}

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    if (month == 2 && IsLeapYear(year))
        return 29;
    return lengths[month - 1];
}

// Counts in years that begin on 1 March, which puts the leap day at the end of the year, and in
// eras of 400 years with a fixed 146097 days. For 1970-01-01 y becomes 1969, era 4, yoe 369, doy
// 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d)
{
    // January and February belong to the preceding March-based year.
    y -= m <= 2;
    // Rounds down for negative years as well, so yoe stays within 0 to 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (m + 9) % 12;
    // Day of the March-based year; (153 * mp + 2) / 5 gives the days before month mp without a
    // table, for example 31 for April (mp 1).
    std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Exact inverse of DaysFromCivil, with the same eras and March-based years. Day 0 gives doe
// 135080, yoe 369, doy 306 and mp 10, which is 1 January, and the last line moves the year on from
// 1969 to 1970.
void CivilFromDays(std::int64_t z, std::int64_t &year, int &month, int &day)
{
    z += 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days gathered so far, so that the division by 365 does not
    // run into the next year too early.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

std::int32_t ValidateDate(const char16_t *text) { return validateKind(text, 1); }
std::int32_t ValidateTime(const char16_t *text) { return validateKind(text, 2); }
std::int32_t ValidateTimestamp(const char16_t *text) { return validateKind(text, 3); }

// Matches the text against a fixed pattern in which 9 stands for a digit and every other character
// for itself. White space is free only after the brace; exactly one blank must separate the kind
// letters from the quote. The digits are gathered locally and copied out after validation, so
// digits and kind stay untouched on failure.
std::int32_t ParseDateTimeEscape(const char16_t *text, char16_t *digits, std::int32_t *kind)
{
    if (!text || !digits)
        return DBERR_NULL_PTR_PARAM;
    if (text[0] != u'{')
        return DBERR_INVALID_DATETIME_ESCAPE;
    std::size_t i = 1;
    while (isSpace(text[i]))
        ++i;
    const char16_t *pattern = nullptr;
    std::int32_t k = 0;
    if (text[i] == u'd') {
        pattern = u" '9999-99-99'}";
        k = 1;
        i += 1;
    } else if (text[i] == u't' && text[i + 1] == u's') {
        pattern = u" '9999-99-99 99:99:99'}";
        k = 3;
        i += 2;
    } else if (text[i] == u't' && text[i + 1] == u' ') {
        pattern = u" '99:99:99'}";
        k = 2;
        i += 1;
    } else {
        return DBERR_INVALID_DATETIME_ESCAPE;
    }
    char16_t got[16];
    int n = 0;
    for (const char16_t *p = pattern; *p; ++p, ++i) {
        char16_t c = text[i];
        // Ends the match at the terminator, so i cannot run past a text shorter than the pattern.
        if (c == 0)
            return DBERR_INVALID_DATETIME_ESCAPE;
        if (*p == u'9') {
            if (!isDigit(c))
                return DBERR_INVALID_DATETIME_ESCAPE;
            got[n++] = c;
        } else if (c != *p) {
            return DBERR_INVALID_DATETIME_ESCAPE;
        }
    }
    got[n] = 0;
    std::int32_t rc = k == 1 ? validateDateDigits(got) : k == 2 ? validateTimeDigits(got)
                                                                 : validateTimestampDigits(got);
    if (rc)
        return rc;
    std::memcpy(digits, got, static_cast<std::size_t>(n + 1) * sizeof(char16_t));
    if (kind)
        *kind = k;
    return DBSUCCESS;
}

std::int32_t CheckDateAmount(const char16_t *amount)
{
    // Lower-case m is left out on purpose of the date units, since it would clash with minutes:
    // addTimeCommon relies on this to tell the two apart in a timestamp.
    return checkAmount(amount, u"DdMYy", DBERR_NO_DATE_UNITS, DBERR_INVALID_DATE_UNITS);
}

std::int32_t CheckTimeAmount(const char16_t *amount)
{
    return checkAmount(amount, u"HhMmSs", DBERR_NO_TIME_UNITS, DBERR_INVALID_TIME_UNITS);
}

// Adds days through the day count, and months and years on the calendar fields. For 20240131 plus
// "1M", total is 2024 * 12 + 0 + 1 = 24289, giving year 2024, month 2, and the day drops from 31
// to 29. The digits are changed only on success.
std::int32_t DateAdd(char16_t *digits, const char16_t *amount, bool subtract, int width)
{
    if (!digits || !amount)
        return DBERR_NULL_PTR_PARAM;
    std::int64_t n = 0;
    char16_t unit = 0;
    readAmount(amount, n, unit);
    if (subtract)
        n = -n;
    std::int64_t year = readNumber(digits, 0, 4);
    int month = readNumber(digits, 4, 2);
    int day = readNumber(digits, 6, 2);
    // DaysFromCivil and the month arithmetic assume real calendar fields, so the stored digits are
    // checked even if the caller has not done so.
    if (month < 1 || month > 12)
        return DBERR_INVALID_MONTH;
    if (day < 1 || day > DaysInMonth(static_cast<int>(year), month))
        return DBERR_INVALID_DAY;
    if (unit == u'D' || unit == u'd') {
        CivilFromDays(DaysFromCivil(year, month, day) + n, year, month, day);
    } else if (unit == u'M') {
        std::int64_t total = year * 12 + (month - 1) + n;
        // Division rounded down: a total of -1 becomes year -1, month 12, which the range check
        // below then rejects instead of passing it as year 0.
        year = total >= 0 ? total / 12 : -((-total + 11) / 12);
        month = static_cast<int>(total - year * 12) + 1;
    } else if (unit == u'Y' || unit == u'y') {
        year += n;
    } else {
        return DBERR_INVALID_DATE_UNITS;
    }
    // Four year digits are all a stored date holds.
    if (year < 0 || year > 9999)
        return DBERR_VALUE_DOES_NOT_FIT;
    // A day the new month lacks becomes its last day.
    int last = DaysInMonth(static_cast<int>(year), month);
    if (day > last)
        day = last;
    char16_t text[16];
    formatDate(text, year, month, day);
    writeBack(digits, text, width);
    return DBSUCCESS;
}

// Adds within one day and wraps at midnight: 233000 plus "45m" is 84600 + 2700 = 87300 seconds,
// which wraps to 900 and gives 001500.
std::int32_t TimeAdd(char16_t *digits, const char16_t *amount, bool subtract, int width)
{
    if (!digits || !amount)
        return DBERR_NULL_PTR_PARAM;
    std::int64_t n = 0;
    char16_t unit = 0;
    readAmount(amount, n, unit);
    std::int64_t step;
    if (unit == u'H' || unit == u'h')
        step = 3600;
    else if (unit == u'M' || unit == u'm')
        step = 60;
    else if (unit == u'S' || unit == u's')
        step = 1;
    else
        return DBERR_INVALID_TIME_UNITS;
    std::int64_t secs = readNumber(digits, 0, 2) * 3600 + readNumber(digits, 2, 2) * 60 + readNumber(digits, 4, 2);
    // Reducing n first keeps the product small and does not change the result, because only the
    // remainder by 86400 counts.
    std::int64_t delta = (n % 86400) * step % 86400;
    // The remainder of a negative number is negative in C++, so a day is added before the second
    // reduction: 001500 minus 45 minutes gives -1800, then 84600, that is 233000.
    secs = ((secs + (subtract ? -delta : delta)) % 86400 + 86400) % 86400;
    char16_t text[16];
    FormatWide(text, u"%02d%02d%02d", static_cast<std::int32_t>(secs / 3600),
               static_cast<std::int32_t>(secs / 60 % 60), static_cast<std::int32_t>(secs % 60));
    writeBack(digits, text, width);
    return DBSUCCESS;
}

// Fills a pattern from left to right, each 9 taking the next digit. If the digits run out, zeros
// are used, so the result has its full length.
void FormatAsEscape(const char16_t *digits, std::int32_t kind, char16_t *out)
{
    if (!out)
        return;
    const char16_t *pattern = kind == 1   ? u"{d '9999-99-99'}"
                              : kind == 2 ? u"{t '99:99:99'}"
                                          : u"{ts '9999-99-99 99:99:99'}";
    std::size_t len = WideLength(digits);
    std::size_t k = 0;
    char16_t *o = out;
    for (const char16_t *p = pattern; *p; ++p) {
        if (*p == u'9')
            *o++ = k < len ? digits[k++] : u'0';
        else
            *o++ = *p;
    }
    *o = 0;
}

std::int32_t ConvertTime(std::int64_t timer, std::int32_t type, char16_t *result)
{
    if (!result)
        return DBERR_NULL_PTR_PARAM;
    std::int32_t kind = type & ~kTimeEscapeFlag;
    if (kind < 1 || kind > 3)
        return DBERR_INVALID_TIMETYPE;
    // Because 0 stands for the present moment, the first second of 1970 itself cannot be
    // converted.
    std::time_t t = timer == 0 ? std::time(nullptr) : static_cast<std::time_t>(timer);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return DBERR_INVALID_TIMETYPE;
    int y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday;
    // The C library may report second 60 for a leap second, which validateTimeDigits would refuse,
    // so it is lowered to 59.
    int h = tm.tm_hour, mi = tm.tm_min, s = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    bool esc = (type & kTimeEscapeFlag) != 0;
    if (kind == 1)
        FormatWide(result, esc ? u"{d '%04d-%02d-%02d'}" : u"%04d%02d%02d", y, mo, d);
    else if (kind == 2)
        FormatWide(result, esc ? u"{t '%02d:%02d:%02d'}" : u"%02d%02d%02d", h, mi, s);
    else
        FormatWide(result, esc ? u"{ts '%04d-%02d-%02d %02d:%02d:%02d'}" : u"%04d%02d%02d%02d%02d%02d", y, mo, d,
                   h, mi, s);
    return DBSUCCESS;
}

std::int32_t AddTime(const char16_t *original, std::int32_t type, const char16_t *operation, char16_t *result)
{
    return addTimeCommon(original, type, operation, result, false);
}

std::int32_t SubtractTime(const char16_t *original, std::int32_t type, const char16_t *operation,
                          char16_t *result)
{
    return addTimeCommon(original, type, operation, result, true);
}

// Compares positions in seconds without validating plain digits. A type outside 1 to 3 is no
// error: it reports 0, the same as equal values.
std::int32_t CompareTimes(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t *result)
{
    if (!time1 || !time2 || !result)
        return DBERR_NULL_PTR_PARAM;
    char16_t a[16], b[16];
    if (std::int32_t rc = digitsOf(time1, a))
        return rc;
    if (std::int32_t rc = digitsOf(time2, b))
        return rc;
    std::int32_t kind = type & ~kTimeEscapeFlag;
    if (kind < 1 || kind > 3) {
        *result = 0;
        return DBSUCCESS;
    }
    std::int64_t x = secondsOf(a, kind), y = secondsOf(b, kind);
    *result = x < y ? -1 : x > y ? 1 : 0;
    return DBSUCCESS;
}

// Measures from time1 up to time2 and cuts off to whole units: 080000 to 093000 is 5400 seconds,
// which is 1 in hours (unit 3). If time2 is the earlier one the range is 0. An unknown type or
// unit also leaves 0 and returns success.
std::int32_t ComputeRange(const char16_t *time1, const char16_t *time2, std::int32_t type,
                          std::int32_t rangeUnits, std::int32_t *range)
{
    if (range)
        *range = 0;
    if (!time1 || !time2 || !range)
        return DBERR_NULL_PTR_PARAM;
    char16_t a[16], b[16];
    if (std::int32_t rc = digitsOf(time1, a))
        return rc;
    if (std::int32_t rc = digitsOf(time2, b))
        return rc;
    std::int32_t kind = type & ~kTimeEscapeFlag;
    if (kind < 1 || kind > 3)
        return DBSUCCESS;
    std::int64_t diff = secondsOf(b, kind) - secondsOf(a, kind);
    if (diff < 0)
        diff = 0;
    static const std::int64_t divisors[4] = {1, 60, 3600, 86400};
    if (rangeUnits < 1 || rangeUnits > 4)
        return DBSUCCESS;
    // A long span in seconds can exceed 32 bits, as a hundred years does, so it is held at the
    // largest value.
    std::int64_t v = diff / divisors[rangeUnits - 1];
    *range = v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
    return DBSUCCESS;
}

// Gives the first and last day of the week, month or year around a date, today if none is given.
// Periods 1 to 3 are weeks, 4 to 6 months and 7 to 9 years, each group in the order current, next,
// previous.
std::int32_t GetTimePeriod(const char16_t *original, std::int32_t period, char16_t *lowEnd, char16_t *highEnd)
{
    char16_t date[16];
    if (!original || original[0] == 0) {
        ConvertTime(0, 1, date);
    } else {
        if (std::int32_t rc = ValidateDate(original))
            return rc;
        if (std::int32_t rc = digitsOf(original, date))
            return rc;
    }
    std::int32_t which = period & ~kTimeEscapeFlag;
    if (which < 1 || which > 9)
        return DBERR_INVALID_TIMEPERIOD;
    if (!lowEnd || !highEnd)
        return DBERR_NULL_PTR_PARAM;
    std::int64_t year = readNumber(date, 0, 4);
    int month = readNumber(date, 4, 2);
    int day = readNumber(date, 6, 2);
    std::int64_t ly, hy;
    int lm, ld, hm, hd;
    if (which <= 3) {
        std::int64_t days = DaysFromCivil(year, month, day);
        if (which == 2)
            days += 7;
        else if (which == 3)
            days -= 7;
        // Number of days since Sunday, so weeks run from Sunday to Saturday. Day 0 gives 4, and
        // its week is 1969-12-28 to 1970-01-03. The second remainder keeps the value in 0 to 6 for
        // days before 1970.
        std::int64_t weekday = ((days + 4) % 7 + 7) % 7; // 1970-01-01 was a Thursday
        CivilFromDays(days - weekday, ly, lm, ld);
        CivilFromDays(days - weekday + 6, hy, hm, hd);
    } else if (which <= 6) {
        // Counting in months lets December roll into the next year: 202412 with period 5 has total
        // 2024 * 12 + 11 + 1 = 24300, giving 2025 and month 1.
        std::int64_t total = year * 12 + (month - 1) + (which == 5 ? 1 : which == 6 ? -1 : 0);
        ly = hy = total / 12;
        lm = hm = static_cast<int>(total % 12) + 1;
        ld = 1;
        hd = DaysInMonth(static_cast<int>(hy), hm);
    } else {
        ly = hy = year + (which == 8 ? 1 : which == 9 ? -1 : 0);
        lm = 1;
        ld = 1;
        hm = 12;
        hd = 31;
    }
    // Next and previous periods can leave the four-digit year range, and formatDate must not see
    // such years.
    if (ly < 0 || hy < 0 || ly > 9999 || hy > 9999)
        return DBERR_VALUE_DOES_NOT_FIT;
    char16_t lo[16], hi[16];
    formatDate(lo, ly, lm, ld);
    formatDate(hi, hy, hm, hd);
    if (period & kTimeEscapeFlag) {
        FormatAsEscape(lo, 1, lowEnd);
        FormatAsEscape(hi, 1, highEnd);
    } else {
        std::memcpy(lowEnd, lo, 9 * sizeof(char16_t));
        std::memcpy(highEnd, hi, 9 * sizeof(char16_t));
    }
    return DBSUCCESS;
}

std::int32_t ResolveDateTimeText(const char16_t *text, std::int32_t kind, char16_t *out, bool *unchanged)
{
    if (unchanged)
        *unchanged = false;
    if (!out)
        return DBERR_NULL_PTR_PARAM;
    if (kind < 1 || kind > 3)
        return DBERR_INVALID_TIMETYPE;
    if (!text || text[0] == 0) {
        if (unchanged)
            *unchanged = true;
        return DBSUCCESS;
    }
    // The first character decides between a literal value and a keyword, so a text starting with a
    // digit reports a validation code, not the one for a bad default.
    if (isDigit(text[0]) || text[0] == u'{') {
        if (std::int32_t rc = validateKind(text, kind))
            return rc;
        char16_t digits[16];
        if (text[0] == u'{') {
            if (std::int32_t rc = ParseDateTimeEscape(text, digits))
                return rc;
        } else {
            // Validation has ensured that at least n characters exist; only these are copied, so
            // trailing text is dropped.
            int n = digitCount(kind);
            std::memcpy(digits, text, static_cast<std::size_t>(n) * sizeof(char16_t));
            digits[n] = 0;
        }
        std::memcpy(out, digits, (WideLength(digits) + 1) * sizeof(char16_t));
        return DBSUCCESS;
    }
    const char16_t *word = kind == 1 ? u"current date" : kind == 2 ? u"current time" : u"current timestamp";
    // Plain "current" fits each kind, but a longer phrase must name the kind asked for: "current
    // date" is refused for a time.
    if (equalsNoCase(text, u"current") || equalsNoCase(text, word))
        return ConvertTime(0, kind, out);
    return DBERR_INVALID_DEFAULT_DATETIME;
}

} // namespace karstx
