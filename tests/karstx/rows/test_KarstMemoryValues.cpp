// Long values held in memory (the journal's after images), the numeric
// store of a named column and the core of row deletion.
#include <cstdlib>
#include <cstring>

#include "RowsFixture.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/core/rows/KarstRows.h"

using namespace rowsfixture;

namespace {

// The value must come from malloc: UpdateLongTextValue may put another buffer in its place, and
// the test releases whatever is there at the end with free. The copy includes the terminator.
char16_t *heapText(const std::u16string &s)
{
    auto *p = static_cast<char16_t *>(std::malloc((s.size() + 1) * sizeof(char16_t)));
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    return p;
}

TEST(MemoryLongValues, TextActions)
{
    struct Case {
        const char16_t *before; // null: no value yet
        std::int32_t action;
        const char16_t *given;
        bool caseSensitive;
        std::int32_t rc;
        const char16_t *after;
    };
    // UPDATE_CHG takes "sought/replacement" and goes from left to right without overlap, so "aaaa"
    // with "aa/b" gives "bb". Without case, "x/yy" changes both X and x in "aXbxc"; with case,
    // only the x. The refused actions expect the old text back.
    const Case cases[] = {
        {u"old", UPDATE_SET, u"new", false, 0, u"new"},
        {nullptr, UPDATE_SET, u"new", false, 0, u"new"},
        {u"ab", UPDATE_ADD, u"cd", false, 0, u"abcd"},
        {nullptr, UPDATE_ADD, u"cd", false, 0, u"cd"},
        {u"", UPDATE_ADD, u"cd", false, 0, u"cd"}, // an empty text keeps what is appended
        {u"aXbxc", UPDATE_CHG, u"x/yy", false, 0, u"ayybyyc"},
        {u"aXbxc", UPDATE_CHG, u"x/yy", true, 0, u"aXbyyc"},
        {u"aaaa", UPDATE_CHG, u"aa/b", false, 0, u"bb"},
        {u"abc", UPDATE_CHG, u"abc", false, DBERR_INVALID_CHG_ACTION, u"abc"},
        {u"abc", UPDATE_SUB, u"a", false, DBERR_ILLEGAL_LONGVCHAR_ACTION, u"abc"},
    };
    for (const Case &c : cases) {
        char16_t *value = c.before ? heapText(c.before) : nullptr;
        EXPECT_EQ(UpdateLongTextValue(&value, c.action, c.given, c.caseSensitive), c.rc) << c.action;
        // Holds for the refused actions as well: an error leaves the caller with a value to free.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::u16string(value), c.after) << c.action;
        std::free(value);
    }
    EXPECT_EQ(UpdateLongTextValue(nullptr, UPDATE_SET, u"x", false), DBERR_NULL_PTR_PARAM);
}

TEST(MemoryLongValues, LongerReplacementStopsAtTheLimit)
{
    // Doubling each of the 40000 letters would give 80000, beyond the limit. Each replacement adds
    // one character, and the test accepts any end from 65532 to 65535 instead of fixing the exact
    // stopping point.
    char16_t *value = heapText(std::u16string(40000, u'a'));
    ASSERT_EQ(UpdateLongTextValue(&value, UPDATE_CHG, u"a/aa", false), 0);
    std::size_t n = std::char_traits<char16_t>::length(value);
    EXPECT_GE(n, 65534u - 2);
    EXPECT_LE(n, 65534u + 1);
    std::free(value);
}

TEST(MemoryLongValues, BinaryIsReplacedByACopyOfTheWholeBlock)
{
    unsigned char block[7] = {3, 0, 0, 0, 9, 8, 7};
    // Four zero bytes are a block of length 0. It comes from malloc because the call replaces it.
    void *value = std::malloc(4);
    std::memset(value, 0, 4);
    ASSERT_EQ(ReplaceLongBinaryValue(&value, block), 0);
    EXPECT_NE(value, static_cast<void *>(block));
    EXPECT_EQ(std::memcmp(value, block, sizeof block), 0);
    block[4] = 0; // the copy is the value's own
    EXPECT_EQ(static_cast<unsigned char *>(value)[4], 9);
    ASSERT_EQ(ReplaceLongBinaryValue(&value, nullptr), 0); // no block: length 0
    // Starts at 1 so that the 0 must come from the value, which is still a readable block and not
    // a null pointer.
    std::uint32_t length = 1;
    std::memcpy(&length, value, 4);
    EXPECT_EQ(length, 0u);
    std::free(value);
    EXPECT_EQ(ReplaceLongBinaryValue(nullptr, block), DBERR_NULL_PTR_PARAM);
}

class NamedNumericStore : public RowsTest {};

TEST_F(NamedNumericStore, RefusesTextsDatesBinariesAndLongColumns)
{
    makeTable(u"C char(4), T longvarchar, D date, X binary(2), V varchar(4), B byte, N numeric(6:1), G boolean");
    DataSetHandle *ds = nullptr;
    ASSERT_EQ(AllocDS(table(), nullptr, nullptr, true, &ds), 0);
    for (const char16_t *column : {u"C", u"T", u"D", u"X", u"V"})
        EXPECT_EQ(SetDSColumnImpl(ds, column, 1.0), DBERR_MUSTBE_EXTNUMERIC);
    EXPECT_EQ(SetDSColumnImpl(ds, u"B", 200.0), 0);
    // The error does not undo the store: the column has already changed when the call returns. 300
    // - 256 = 44 is what remains in one byte, and column 5, counted from 0, is B.
    EXPECT_EQ(SetDSColumnImpl(ds, u"B", 300.0), DBERR_NUMERIC_OUT_OF_RANGE);
    EXPECT_EQ(ds->rowBuffer[ds->columns[5].offset], 44); // written cut to the byte
    // A column can also be given by number after a '#'.
    EXPECT_EQ(SetDSColumnImpl(ds, u"#7", 2.25), 0);
    EXPECT_EQ(SetDSColumnImpl(ds, u"G", 1.0), 0);
    EXPECT_EQ(SetDSColumnImpl(ds, u"nope", 1.0), DBERR_INVALID_COLUMN);
    EXPECT_EQ(SetDSColumnImpl(ds, nullptr, 1.0), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(SetDSColumnImpl(nullptr, u"B", 1.0), DBERR_NULL_HDS);
    ds->signature = 0;
    EXPECT_EQ(SetDSColumnImpl(ds, u"B", 1.0), DBERR_INVALID_HDS);
    // Put back so that FreeDataSet gets the handle as AllocDS made it.
    ds->signature = kDataSetSignature;
    FreeDataSet(ds);
}

class DeleteCore : public RowsTest {};

TEST_F(DeleteCore, DeletesUnderItsOwnLockAndLeavesNoneBehind)
{
    makeTable(u"N integer, T longvarchar");
    for (int i = 1; i <= 4; ++i) {
        // The digit is built from one character, so this loop works for values up to 9 only.
        std::u16string spec = std::u16string(1, static_cast<char16_t>(u'0' + i)) + u", 'text'";
        ASSERT_EQ(ops::k_insert(ht, spec.c_str()), 0);
    }
    std::int32_t hexp = 0, n = -1;
    ASSERT_EQ(ops::QuickExpression(ht, u"N > 2", &hexp), 0);
    // DeleteRowsCore takes the records themselves, so the expression's handle is resolved first.
    // The handle still owns the record and is freed through FreeExpression below.
    auto *expression = static_cast<QExpr *>(handleRecord(hexp));
    ASSERT_EQ(DeleteRowsCore(nullptr, table(), expression, &n), 0);
    EXPECT_EQ(n, 2);
    // The test takes no lock of its own, so a count of 0 shows that the core released what it
    // took.
    EXPECT_EQ(table()->lockCount, 0);
    EXPECT_EQ(table()->driverTable, nullptr);
    // Rows 3 and 4 are already gone; the count must be set to 0 and not keep the 2 of the first
    // run.
    ASSERT_EQ(DeleteRowsCore(nullptr, table(), expression, &n), 0);
    EXPECT_EQ(n, 0);
    ops::FreeExpression(hexp);
    EXPECT_EQ(count(u"N > 0"), 2);
}

} // namespace
