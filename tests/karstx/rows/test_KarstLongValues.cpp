/*
 * Exercises long texts and binaries kept in a table's vardata, which callers reach through a
 * 32-bit reference. A test starts with reference 0, which stands for no item, and passes its
 * address to the writing calls, because they may create, move or remove the item and put the new
 * reference there. The fixture holds the physical lock taken with 'W' from SetUp to TearDown, so
 * the tests call the storage functions without locking.
 */
#include <cstdlib>
#include <cstring>

#include "RowsFixture.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/rows/KarstLongValues.h"

using namespace rowsfixture;

namespace {

class LongValues : public RowsTest {
protected:
    TableHandle *t = nullptr;
    DatabaseHandle *db = nullptr;
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"T longvarchar, Y longvarbinary");
        t = table();
        db = t->database;
        ASSERT_EQ(LockPhysicalTable(t, u'W', u'N'), 0);
    }
    void TearDown() override
    {
        UnlockPhysicalTable(t);
        RowsTest::TearDown();
    }
    // Returns an empty string for a null text too, so a removed item has to be checked through its
    // reference. The loaded buffer belongs to the caller, hence the free.
    std::u16string load(std::uint32_t ref)
    {
        char16_t *text = nullptr;
        EXPECT_EQ(LoadVardataText(db, &t->vardata, ref, &text), 0);
        std::u16string s = text ? text : u"";
        std::free(text);
        return s;
    }
};

TEST_F(LongValues, EmptyTextRemovesTheItem)
{
    std::uint32_t ref = 0;
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, u"hello"), 0);
    ASSERT_NE(ref, 0u);
    EXPECT_EQ(load(ref), u"hello");
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, u""), 0);
    EXPECT_EQ(ref, 0u);
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, nullptr), 0);
    EXPECT_EQ(ref, 0u);
}

TEST_F(LongValues, ShorterTextStaysLongerTextMovesWhenBeyondCapacity)
{
    std::uint32_t ref = 0;
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, u"a fairly long text"), 0);
    std::uint32_t first = ref;
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, u"short"), 0);
    // Five characters fit where eighteen were, so the item keeps its place and its reference.
    EXPECT_EQ(ref, first);
    EXPECT_EQ(load(ref), u"short");
    std::u16string big(5000, u'x');
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, big.c_str()), 0);
    EXPECT_EQ(load(ref), big);
    std::uint32_t size = 0;
    ASSERT_EQ(QueryVardataItemSize(db, &t->vardata, ref, &size), 0);
    // The size counts bytes without a terminator: 5000 characters of 2 bytes.
    EXPECT_EQ(size, 10000u);
}

TEST_F(LongValues, BinaryOfZeroBytesIsNeverStored)
{
    std::uint32_t ref = 0;
    unsigned char empty[4] = {};
    ASSERT_EQ(WriteLongBinary(db, &t->vardata, &ref, empty), 0);
    EXPECT_EQ(ref, 0u);
    // Four length bytes, lowest first, then the data: length 3, bytes 9, 8, 7.
    unsigned char block[7] = {3, 0, 0, 0, 9, 8, 7};
    ASSERT_EQ(WriteLongBinary(db, &t->vardata, &ref, block), 0);
    ASSERT_NE(ref, 0u);
    void *back = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(LoadBinVardataItem(db, &t->vardata, ref, &back, &n), 0);
    EXPECT_EQ(n, 3u);
    // n counts the data only, but the loaded block still begins with its length word, so 4 + 3
    // bytes are compared.
    EXPECT_EQ(std::memcmp(back, block, 7), 0);
    std::free(back);
    ASSERT_EQ(WriteLongBinary(db, &t->vardata, &ref, empty), 0);
    EXPECT_EQ(ref, 0u);
}

TEST_F(LongValues, AppendKeepsTextAlsoWhenTheItemIsEmpty)
{
    std::uint32_t ref = 0;
    ASSERT_EQ(AppendLongText(db, &t->vardata, &ref, u"first"), 0);
    EXPECT_EQ(load(ref), u"first");
    ASSERT_EQ(AppendLongText(db, &t->vardata, &ref, u" second"), 0);
    EXPECT_EQ(load(ref), u"first second");
    ASSERT_EQ(AppendLongText(db, &t->vardata, &ref, u""), 0);
    EXPECT_EQ(load(ref), u"first second");
}

TEST_F(LongValues, ReplaceGoesOnUntilNoneIsLeftOrTheLimit)
{
    std::uint32_t ref = 0;
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, u"aXbXcX"), 0);
    db->flags |= DBF_CASE_SENSITIVE;
    // The text before the slash is sought, the text after it replaces it. With case respected, x
    // does not match X.
    ASSERT_EQ(ReplaceInLongText(db, &t->vardata, &ref, u"x/--"), 0);
    EXPECT_EQ(load(ref), u"aXbXcX");
    db->flags &= ~DBF_CASE_SENSITIVE;
    ASSERT_EQ(ReplaceInLongText(db, &t->vardata, &ref, u"x/--"), 0);
    EXPECT_EQ(load(ref), u"a--b--c--");
    EXPECT_EQ(ReplaceInLongText(db, &t->vardata, &ref, u"nothing"), DBERR_INVALID_CHG_ACTION);
    std::u16string many(1000, u'a');
    ASSERT_EQ(WriteLongText(db, &t->vardata, &ref, many.c_str()), 0);
    ASSERT_EQ(ReplaceInLongText(db, &t->vardata, &ref, u"a/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), 0);
    EXPECT_EQ(load(ref).size(), 65534u);
}

TEST_F(LongValues, ReferenceZeroReadsNothing)
{
    // Starts as a non-null value, so a null afterwards can only come from the call.
    char16_t *text = reinterpret_cast<char16_t *>(1);
    EXPECT_EQ(LoadVardataText(db, &t->vardata, 0, &text), 0);
    EXPECT_EQ(text, nullptr);
    std::uint32_t size = 7;
    EXPECT_EQ(QueryBinVardataItemSize(db, &t->vardata, 0, &size), 0);
    EXPECT_EQ(size, 0u);
}

} // namespace
