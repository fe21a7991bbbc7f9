/*
 * Checks how internal result codes turn into texts, public names and statuses, and how errno
 * values turn into such codes. Text lookups mostly go through a helper with a prefilled buffer;
 * the tests for tiny and null buffers also call RetrieveString directly, because there the return
 * value and the untouched buffer matter.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <string>

#include "karstx/core/interface/KarstMessages.h"
#include "records/KarstResultCodes.h"

using namespace karstx;

namespace {

struct Lookup {
    std::int32_t result;
    std::u16string text;
};

Lookup lookup(std::int32_t code, std::int32_t capacity = 260)
{
    char16_t buf[300];
    // The fill holds no zero, so the text ends where RetrieveString put its terminator. Capacity
    // must therefore be from 2 to 300, the size of buf.
    std::fill(std::begin(buf), std::end(buf), u'#');
    Lookup r;
    r.result = RetrieveString(code, buf, capacity);
    r.text = buf;
    return r;
}

} // namespace

TEST(RetrieveString, CodesAndRanges)
{
    // Result 1063 marks a refused code. 1350 is refused while 1351 gives 0, both with "Unknown",
    // so a result of 0 does not prove that a text was found.
    struct Case {
        std::int32_t code;
        std::int32_t result;
        std::u16string text;
    } cases[] = {
        {0, 0, u"Successful completion"},
        {1094, 0, u"Error allocating memory"},
        {1001, 0, u"Unable to open the database in the specified open-mode"},
        {1349, 0, u"An aggregate function has been mentioned in an ORDER BY clause"},
        {1337, 0, u"The table name in a \"table.column\" token is invalid"},
        {1276, 0, u""},
        {11094, 1063, u"Unknown"}, // a public value is not translated
        {1000, 1063, u"Unknown"},
        {1350, 1063, u"Unknown"},
        {11350, 1063, u"Unknown"},
        {-1, 1063, u"Unknown"},
        {999, 1063, u"Unknown"},
        {INT_MIN, 1063, u"Unknown"},
        {1351, 0, u"Unknown"}, // beyond the table: no protocol loaded
        {3019, 0, u"Unknown"},
        {INT_MAX, 0, u"Unknown"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        Lookup r = lookup(c.code);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(RetrieveString, SmallBuffersCutOrRefuse)
{
    // Ten characters of room hold nine of text and the terminator.
    Lookup cut = lookup(1094, 10);
    EXPECT_EQ(cut.result, 0);
    EXPECT_EQ(cut.text, u"Error all");

    // Below 2 there is no room for a character and its terminator, and the buffer stays as it was.
    char16_t buf[4] = {u'a', u'b', u'c', 0};
    EXPECT_EQ(RetrieveString(1094, buf, 1), DBERR_INSUFFICIENT_SPACE);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(RetrieveString(1094, buf, 0), DBERR_INSUFFICIENT_SPACE);
    EXPECT_EQ(RetrieveString(1094, buf, -5), DBERR_INSUFFICIENT_SPACE);

    Lookup two = lookup(1094, 2);
    EXPECT_EQ(two.text, u"E");
}

TEST(RetrieveString, NullBufferGivesLength)
{
    // Gives the full length, 23, although the capacity is 2. The capacity is still checked, so 1
    // is refused below.
    EXPECT_EQ(RetrieveString(1094, nullptr, 2), static_cast<std::int32_t>(std::strlen("Error allocating memory")));
    EXPECT_EQ(RetrieveString(0, nullptr, 260), 21);
    EXPECT_EQ(RetrieveString(1094, nullptr, 1), DBERR_INSUFFICIENT_SPACE);
}

TEST(ResultCodes, EveryCodeHasATextAndPublicNamesAreUnique)
{
    std::set<std::string> names;
    for (std::int32_t code = 1001; code <= 1349; ++code) {
        SCOPED_TRACE(code);
        const char16_t *text = resultCodeMessage(code);
        ASSERT_NE(text, nullptr);
        // 1276 is in the table with an empty text.
        if (code != 1276) {
            EXPECT_NE(text[0], 0);
        }
        const char *name = resultCodeName(code);
        EXPECT_EQ(name != nullptr, hasPublicName(code));
        if (name) {
            // insert reports false for a name already seen under another code.
            EXPECT_TRUE(names.insert(name).second) << name;
        }
    }
    EXPECT_STREQ(resultCodeName(1094), "DBERR_MEMORY_ALLOC");
    EXPECT_STREQ(resultCodeName(0), "DBSUCCESS");
    EXPECT_EQ(resultCodeName(1221), nullptr);
    EXPECT_EQ(resultCodeMessage(1350), nullptr);
}

TEST(ResultCodes, FailureStatus)
{
    EXPECT_EQ(failureStatus(DBERR_MEMORY_ALLOC), 0x80042B56u);
    EXPECT_EQ(failureStatus(DBERR_INVALID_ERRORID), 0x80040000u | 11063u);
    EXPECT_EQ(publicCode(DBERR_NULL_HUB), 11112);
}

TEST(MapErrnoToDbError, Table)
{
    // An errno of 0 gets the same code as EIO.
    struct {
        int err;
        std::int32_t code;
    } cases[] = {{ENOENT, 1170}, {EBADF, 1167}, {ENOMEM, 1094}, {EACCES, 1168},
                 {EMFILE, 1169}, {ENOSPC, 1171}, {EIO, 1173},    {0, 1173}};
    for (auto c : cases)
        EXPECT_EQ(MapErrnoToDbError(c.err), c.code) << c.err;
}
