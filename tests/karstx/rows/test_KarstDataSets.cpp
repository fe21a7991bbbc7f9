/*
 * Checks how values are converted into a data set's row buffer, column by column, and how such a
 * row reaches the table. The tests go through the public operations and look at the buffer's bytes
 * where the stored form matters. The DataSets fixture shares one wide table and one data set,
 * while the other fixtures make a table to suit each test. The later tests call AllocDS and
 * SetDSColumnImpl directly, to compare two routes that must end in the same layout or the same
 * stored text.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RowsFixture.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/interface/KarstMessages.h"
#include "records/KarstResultCodes.h"

using namespace rowsfixture;

namespace {

// The order of the columns in this table matters: one test finds B as "#2", and another writes out
// the full list of names in table order.
class DataSets : public RowsTest {
protected:
    std::int32_t hds = 0;
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"C char(10), B byte, D dword, I integer, W word, L longint, Q qword, N numeric(8:2), "
                  u"X binary(8), G boolean, T longvarchar, Y longvarbinary, V varchar(5), F float");
        ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
    }
    void TearDown() override
    {
        // The data set is freed before the base class closes the database it belongs to.
        if (hds)
            ops::FreeDS(hds);
        RowsTest::TearDown();
    }
    // Copies sizeof(T) bytes from the column's place in the row buffer, past any conversion. A T
    // wider than the column also picks up the bytes after it, and the column must exist because
    // the index is not checked.
    template <class T>
    T raw(const char16_t *column)
    {
        DataSetHandle *ds = dsOf(hds);
        std::int32_t i = FindDSColumn(ds, column);
        T v{};
        std::memcpy(&v, ds->rowBuffer + ds->columns[i].offset, sizeof v);
        return v;
    }
};

TEST_F(DataSets, RowBufferFollowsTheTableRecordLayout)
{
    DataSetHandle *ds = dsOf(hds);
    ASSERT_EQ(ds->columnCount, static_cast<std::int32_t>(table()->columnCount));
    // Equal offsets let a stored row be read straight into a data set's buffer, as the insert test
    // does with ReadTableRow.
    for (std::int32_t i = 0; i < ds->columnCount; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(ds->columns[i].offset), table()->columns[i].rowOffset) << i;
    EXPECT_EQ(ds->rowBufferWidth % 8, 0u);
    EXPECT_TRUE(ds->flags & DSF_OWNS_LONG_VALUES);
}

TEST_F(DataSets, CharColumnPadsAndRefusesLongTextKeepingOldValue)
{
    // The six characters given are filled with blanks to the column's ten.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"C", u"abc   "), 0);
    EXPECT_EQ(text(hds, u"C"), u"abc       ");
    // Eleven characters do not fit ten. Text is refused whole, unlike the numbers in the next
    // test, which are cut and still stored.
    EXPECT_EQ(ops::SetDSColumnString(hds, u"C", u"abcdefghijk"), DBERR_VALUE_DOES_NOT_FIT);
    EXPECT_EQ(text(hds, u"C"), u"abc       ");
}

// A number outside its column's range is written as the column's cut of it
// (its low bits, the last characters of a numeric text) and reported.
TEST_F(DataSets, NumbersOutOfRangeAreWrittenCutAndReported)
{
    struct Case {
        const char16_t *column;
        Variant value;
        std::int32_t rc;
        std::uint64_t stored; // the column's bytes, read unsigned
    };
    // For example, 300 is 256 + 44, so a byte keeps 44; 4294967297 is 2^32 + 1, so a dword keeps
    // 1. NaN has no low bits to keep and is stored as 0.
    const Case cases[] = {
        {u"B", Variant::i4(300), DBERR_NUMERIC_OUT_OF_RANGE, 44},
        {u"B", Variant::i4(-1), DBERR_NUMERIC_OUT_OF_RANGE, 255},
        {u"B", Variant::i4(255), 0, 255},
        {u"D", Variant::i4(-1), DBERR_NUMERIC_OUT_OF_RANGE, 0xFFFFFFFFu},
        {u"D", Variant::r8(4294967297.0), DBERR_NUMERIC_OUT_OF_RANGE, 1},
        {u"I", Variant::r8(2147483648.0), DBERR_NUMERIC_OUT_OF_RANGE, 0x80000000u},
        {u"I", Variant::r8(std::numeric_limits<double>::quiet_NaN()), DBERR_NUMERIC_OUT_OF_RANGE, 0},
        {u"W", Variant::i4(65537), DBERR_NUMERIC_OUT_OF_RANGE, 1},
        {u"L", Variant::ui8(0x8000000000000000ull), DBERR_NUMERIC_OUT_OF_RANGE, 0x8000000000000000ull},
        {u"Q", Variant::i8(-1), DBERR_NUMERIC_OUT_OF_RANGE, ~0ull},
    };
    const std::map<std::u16string, std::size_t> widths{{u"B", 1}, {u"D", 4}, {u"I", 4}, {u"W", 2}, {u"L", 8}, {u"Q", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column, c.column + 1));
        EXPECT_EQ(ops::SetDSColumn(hds, c.column, &c.value), c.rc);
        std::uint64_t bytes = raw<std::uint64_t>(c.column);
        std::size_t width = widths.at(c.column);
        // Eight bytes were read whatever the column's width, so the neighbours' bytes are masked
        // off: for B the mask is (1 << 8) - 1 = 0xFF. Width 8 skips the mask because shifting a
        // 64-bit value by 64 is undefined.
        EXPECT_EQ(width == 8 ? bytes : bytes & ((1ull << (8 * width)) - 1), c.stored);
    }
    // A numeric text too wide once formatted keeps its last characters; one
    // too wide as given fits nowhere and leaves the column as it was.
    Variant wide = Variant::i4(123456);
    // 123456 is formatted as "123456.00", nine characters for a column of eight, so the first
    // digit is lost.
    EXPECT_EQ(ops::SetDSColumn(hds, u"N", &wide), DBERR_NUMERIC_OUT_OF_RANGE);
    EXPECT_EQ(text(hds, u"N"), u"23456.00");
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"7"), 0);
    // Formatted, this is "12345678.00", eleven characters, of which the last eight stay. The 7
    // stored just before proves that the column was really written.
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"12345678"), DBERR_NUMERIC_OUT_OF_RANGE);
    EXPECT_EQ(text(hds, u"N"), u"45678.00");
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"7"), 0);
    // "1234567.5" has nine characters before any formatting, so it is refused under a different
    // code and the 7 stays.
    Variant tooLong = Variant::r8(1234567.5);
    EXPECT_EQ(ops::SetDSColumn(hds, u"N", &tooLong), DBERR_VALUE_DOES_NOT_FIT);
    EXPECT_EQ(text(hds, u"N"), u"    7.00");
    EXPECT_EQ(ops::SetDSColumnString(hds, u"B", u"256"), DBERR_NUMERIC_OUT_OF_RANGE);
    EXPECT_EQ(raw<std::uint8_t>(u"B"), 0);

    // Fractions are dropped towards zero without a report, so -2.9 becomes -2 and not -3.
    Variant fits = Variant::r8(2.9);
    ASSERT_EQ(ops::SetDSColumn(hds, u"I", &fits), 0);
    EXPECT_EQ(raw<std::int32_t>(u"I"), 2);
    Variant neg = Variant::r8(-2.9);
    ASSERT_EQ(ops::SetDSColumn(hds, u"I", &neg), 0);
    EXPECT_EQ(raw<std::int32_t>(u"I"), -2);
    // 40000 read as a signed 16-bit number would be -25536, so the value has to come back as an
    // unsigned type.
    Variant big = Variant::i4(40000), w;
    ASSERT_EQ(ops::SetDSColumn(hds, u"W", &big), 0);
    ASSERT_EQ(ops::GetDSColumn(hds, u"W", &w), 0);
    EXPECT_EQ(w.vt(), orvo::com::VT_UI2);
    EXPECT_EQ(w.intValue(), 40000);
}

// A value the conversion refuses answers with the engine's own code, which
// has a message, and leaves the column as it was.
TEST_F(DataSets, RefusedConversionsGiveEngineCodesAndStoreNothing)
{
    // A known value in each column makes an unwanted store show up at the end.
    Variant seven = Variant::i4(7);
    for (const char16_t *c : {u"I", u"F", u"L", u"C"})
        ASSERT_EQ(ops::SetDSColumn(hds, c, &seven), 0);
    struct Case {
        const char16_t *column;
        Variant value;
        std::int32_t rc;
    };
    // The 1e30 case returns the same code as the cut numbers of the earlier test, yet here nothing
    // is stored. The code alone does not tell whether the column changed.
    const Case cases[] = {
        {u"I", Variant::text(BStr(u"abc")), DBERR_INVALID_NUMDIGIT},
        {u"F", Variant::text(BStr(u"12x")), DBERR_INVALID_NUMDIGIT},
        {u"L", Variant::text(BStr(u"abc")), DBERR_INVALID_NUMDIGIT},
        {u"L", Variant::r8(1e30), DBERR_NUMERIC_OUT_OF_RANGE},
        {u"I", Variant::bytes({1, 2}), DBERR_INVALID_COLTYPE},
        {u"C", Variant::bytes({1, 2}), DBERR_INVALID_COLTYPE},
        {u"I", Variant::null(), DBERR_INVALID_COLTYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column, c.column + 1));
        std::int32_t rc = ops::SetDSColumn(hds, c.column, &c.value);
        EXPECT_EQ(rc, c.rc);
        EXPECT_NE(resultCodeMessage(rc), nullptr);
    }
    EXPECT_EQ(raw<std::int32_t>(u"I"), 7);
    EXPECT_EQ(raw<double>(u"F"), 7.0);
    EXPECT_EQ(raw<std::int64_t>(u"L"), 7);
    EXPECT_EQ(text(hds, u"C"), u"7         ");
}

TEST_F(DataSets, SixtyFourBitColumnsStoreTheirValue)
{
    // This value needs 57 significant bits, more than the 53 of a double, so a detour through
    // floating point would change it.
    Variant big = Variant::i8(0x123456789ABCDEF0LL);
    ASSERT_EQ(ops::SetDSColumn(hds, u"L", &big), 0);
    EXPECT_EQ(raw<std::int64_t>(u"L"), 0x123456789ABCDEF0LL);
    // This is 2^53 + 1, the first whole number a double cannot hold; read through one it would end
    // in 992.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"Q", u"9007199254740993"), 0);
    EXPECT_EQ(raw<std::uint64_t>(u"Q"), 9007199254740993ull);
    Variant back;
    ASSERT_EQ(ops::GetDSColumn(hds, u"L", &back), 0);
    EXPECT_EQ(back.intValue(), 0x123456789ABCDEF0LL);
}

TEST_F(DataSets, NumericTextIsCheckedAndReformatted)
{
    // Blanks and a dollar sign ahead of the digits are skipped, then the number is set to two
    // decimals and right-aligned in eight characters.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"N", u" $ 12.5"), 0);
    EXPECT_EQ(text(hds, u"N"), u"   12.50");
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"x1"), DBERR_INVALID_NUMDIGIT);
    // A sign with no digit after it has a code of its own, apart from that for a wrong character.
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"-"), DBERR_NO_DIGITS);
    EXPECT_EQ(ops::SetDSColumnString(hds, u"N", u"1.5x"), DBERR_INVALID_NUMDIGIT);
}

TEST_F(DataSets, BinaryShortArrayIsZeroFilledAndNonArrayRefused)
{
    Variant bytes = Variant::bytes({1, 2, 3});
    ASSERT_EQ(ops::SetDSColumn(hds, u"X", &bytes), 0);
    // Read as a little-endian number, bytes 1, 2, 3 give 0x030201, and the upper five bytes must
    // be zero.
    EXPECT_EQ(raw<std::uint64_t>(u"X"), 0x030201ull);
    Variant number = Variant::i4(5);
    EXPECT_EQ(ops::SetDSColumn(hds, u"X", &number), DBERR_INVALID_COLTYPE);
    Variant out;
    // GetDSColumn does not hand out binary columns, which is why the stored bytes are checked
    // through raw.
    EXPECT_EQ(ops::GetDSColumn(hds, u"X", &out), DBERR_INVALID_COLUMN);
}

TEST_F(DataSets, BooleanTakesTheFirstCharacterNormalised)
{
    Variant t = Variant::boolean(true);
    ASSERT_EQ(ops::SetDSColumn(hds, u"G", &t), 0);
    EXPECT_EQ(text(hds, u"G"), u"Y");
    ASSERT_EQ(ops::SetDSColumnString(hds, u"G", u"0"), 0);
    EXPECT_EQ(text(hds, u"G"), u"N");
}

TEST_F(DataSets, LongTextIsOwnedAndVarcharWidthChecked)
{
    ASSERT_EQ(ops::SetDSColumnString(hds, u"T", u"a long text"), 0);
    EXPECT_EQ(text(hds, u"T"), u"a long text");
    // V holds five characters. A varying text that is too long is refused like a fixed one, not
    // cut.
    EXPECT_EQ(ops::SetDSColumnString(hds, u"V", u"123456"), DBERR_VALUE_DOES_NOT_FIT);
    ASSERT_EQ(ops::ClearDS(hds), 0);
    EXPECT_EQ(text(hds, u"T"), u"");
}

TEST_F(DataSets, AddressTextsAreRefusedAndFileNamesStoredAsText)
{
    EXPECT_EQ(ops::SetDSColumnString(hds, u"T", u"@@12345"), DBERR_NOT_SUPPORTED);
    // The text comes back as it was given, marks included, and not as the contents of the file it
    // names.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"T", u"##/etc/passwd"), 0);
    EXPECT_EQ(text(hds, u"T"), u"##/etc/passwd");
}

TEST_F(DataSets, HandleAndColumnErrors)
{
    Variant v = Variant::i4(1);
    EXPECT_EQ(ops::SetDSColumn(0, u"B", &v), DBERR_NULL_HDS);
    // ht is a live handle of the wrong kind, which is told apart from a zero handle by its code.
    EXPECT_EQ(ops::SetDSColumn(ht, u"B", &v), DBERR_INVALID_HDS);
    EXPECT_EQ(ops::SetDSColumn(hds, u"nope", &v), DBERR_INVALID_COLUMN);
    EXPECT_EQ(ops::SetDSColumnString(hds, nullptr, u"1"), DBERR_NULL_PTR_PARAM);
    // "#2" picks a column by its position counted from 1, which is B in this table.
    EXPECT_EQ(ops::SetDSColumnString(hds, u"#2", u"7"), 0);
    EXPECT_EQ(raw<std::uint8_t>(u"B"), 7);
    // Leading blanks, brackets and letter case do not matter in a column name.
    EXPECT_EQ(ops::SetDSColumnString(hds, u" [b]", u"8"), 0);
    EXPECT_EQ(raw<std::uint8_t>(u"B"), 8);
    // Starting from 5 shows that a failed CreateDS sets its output to zero.
    std::int32_t none = 5;
    EXPECT_EQ(ops::CreateDS(0, &none), DBERR_NULL_HTABLE);
    EXPECT_EQ(none, 0);
}

TEST_F(DataSets, QuickDSReadsQuotedAndBareValues)
{
    std::int32_t h = 0;
    std::int32_t hx = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"Q1", u"A integer, S char(10), Z integer, E integer", 0, &hx), 0);
    // A doubled quote inside quotes stands for one quote. The 3 is expected in Z, the third
    // column, so the empty place between the two commas uses up no column.
    ASSERT_EQ(ops::QuickDS(hx, u"1, 'it''s',, 3", &h), 0);
    EXPECT_EQ(text(h, u"S"), u"it's      ");
    Variant z;
    ASSERT_EQ(ops::GetDSColumn(h, u"Z", &z), 0);
    EXPECT_EQ(z.intValue(), 3);
    ASSERT_EQ(ops::GetDSColumn(h, u"A", &z), 0);
    EXPECT_EQ(z.intValue(), 1);
    ops::FreeDS(h);
    EXPECT_EQ(ops::QuickDS(hx, u"1, 'abcdefghijkl'", &h), DBERR_VALUE_DOES_NOT_FIT);
    // h still held the handle freed above, so zero shows that the failed call cleared it.
    EXPECT_EQ(h, 0);
}

class Inserts : public RowsTest {};

TEST_F(Inserts, CountersFollowTheLargestAndLongValuesPersist)
{
    // No test line sets K. The insert numbers the rows, and 1, 2, 3 are expected below.
    makeTable(u"K counter, S char(6), T longvarchar, Y longvarbinary");
    for (int i = 0; i < 3; ++i) {
        std::int32_t h = 0;
        ASSERT_EQ(ops::CreateDS(ht, &h), 0);
        std::u16string s = u"row" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        ASSERT_EQ(ops::SetDSColumnString(h, u"S", s.c_str()), 0);
        ASSERT_EQ(ops::SetDSColumnString(h, u"T", (u"long " + s).c_str()), 0);
        // The last byte differs from row to row, so a block read back from the wrong row is
        // noticed.
        Variant bytes = Variant::bytes({1, 2, static_cast<std::uint8_t>(i)});
        ASSERT_EQ(ops::SetDSColumn(h, u"Y", &bytes), 0);
        ASSERT_EQ(ops::InsertRow(h), 0);
        // The data set keeps its own values after the insert.
        EXPECT_EQ(text(h, u"T"), u"long " + s);
        ops::FreeDS(h);
    }
    // Closing and opening again means the rows are read from what was stored. table() has to be
    // called after this, as ht changes.
    reopen();
    EXPECT_EQ(count(), 3);
    TableHandle *t = table();
    // The rows are read below through the lower-level calls, so the test takes the table's lock
    // itself and gives it back at the end.
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    std::vector<unsigned char> row(t->rowBufferWidth + 8);
    DataSetHandle *probe = nullptr;
    // The probe lends its row buffer and columns: ReadTableRow fills the buffer, and
    // ReadColumnValue then works from that row.
    ASSERT_EQ(AllocDS(t, nullptr, nullptr, false, &probe), 0);
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(ReadTableRow(t, r, probe->rowBuffer), 0);
        std::uint32_t k = 0;
        std::memcpy(&k, probe->rowBuffer + t->columns[0].rowOffset, 4);
        EXPECT_EQ(k, static_cast<std::uint32_t>(r));
        char16_t *longText = nullptr;
        // Columns are counted from 0 here, so 2 is T. The call hands over an allocated block,
        // which the test must free on each pass.
        ASSERT_EQ(ReadColumnValue(probe, 2, &longText, sizeof longText, 0), 0);
        ASSERT_NE(longText, nullptr);
        EXPECT_EQ(std::u16string(longText), u"long row" + std::u16string(1, static_cast<char16_t>(u'0' + r - 1)));
        std::free(longText);
        unsigned char *block = nullptr;
        ASSERT_EQ(ReadColumnValue(probe, 3, &block, sizeof block, 0), 0);
        ASSERT_NE(block, nullptr);
        std::uint32_t n = 0;
        // A long binary block starts with its length in four bytes and the data follows. block[6]
        // is therefore the third data byte, the one that held i.
        std::memcpy(&n, block, 4);
        EXPECT_EQ(n, 3u);
        EXPECT_EQ(block[6], r - 1);
        std::free(block);
    }
    FreeDataSet(probe);
    UnlockPhysicalTable(t);
}

TEST_F(Inserts, KInsertAndAccessChecks)
{
    makeTable(u"A integer, S char(4)");
    ASSERT_EQ(ops::k_insert(ht, u"5, 'ab'"), 0);
    // Six characters do not fit char(4), and the count after it shows that a refused value leaves
    // no row behind.
    EXPECT_EQ(ops::k_insert(ht, u"5, 'abcdef'"), DBERR_VALUE_DOES_NOT_FIT);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(ops::InsertRow(0), DBERR_NULL_HDS);
    // Takes the insert right away from the open database's record. The values tried next would
    // fit, so the refusal comes from the missing right.
    dbfixture::DbTest::record(hdb)->securityFlags &= ~static_cast<std::uint32_t>(DBSF_INSERT_DATA);
    EXPECT_EQ(ops::k_insert(ht, u"6, 'cd'"), DBERR_NOT_PERMITTED);
}

} // namespace

namespace {

class DataSetRules : public RowsTest {};

TEST_F(DataSetRules, RangesOfTheIntegerColumns)
{
    makeTable(u"A tinyint, B smallint, C word, D dword, E integer, F byte");
    std::int32_t h = 0;
    ASSERT_EQ(ops::CreateDS(ht, &h), 0);
    struct Case {
        const char16_t *column;
        double value;
        std::int32_t rc;
    };
    // Most of these values stand at a limit or one step past it. 255.9 fits a byte because its
    // fraction is dropped before the range counts.
    const Case cases[] = {
        {u"A", 127, 0}, {u"A", 128, DBERR_NUMERIC_OUT_OF_RANGE}, {u"A", -129, DBERR_NUMERIC_OUT_OF_RANGE},
        {u"B", -32768, 0}, {u"B", 32768, DBERR_NUMERIC_OUT_OF_RANGE}, {u"C", 65535, 0},
        {u"C", -1, DBERR_NUMERIC_OUT_OF_RANGE}, {u"D", 4294967295.0, 0}, {u"E", 2147483648.0, DBERR_NUMERIC_OUT_OF_RANGE},
        {u"F", 255.9, 0},
    };
    for (const Case &c : cases) {
        Variant v = Variant::r8(c.value);
        EXPECT_EQ(ops::SetDSColumn(h, c.column, &v), c.rc) << c.value;
    }
    ops::FreeDS(h);
}

// A numeric text is stored as the number it reads to, formatted again:
// whatever route the store takes, the column holds what the numeric store
// of that number gives, with the same result code.
TEST_F(DataSetRules, NumericTextStoresWhatItsNumberFormatsTo)
{
    makeTable(u"A numeric(8:2), B numeric(10:0), C numeric(20:4), D numeric(6:3), E numeric(16:1)");
    std::int32_t fromText = 0, fromNumber = 0;
    ASSERT_EQ(ops::CreateDS(ht, &fromText), 0);
    ASSERT_EQ(ops::CreateDS(ht, &fromNumber), 0);
    // Hand-picked forms: signed zeros, leading zeros, a bare point, an exponent, texts too wide
    // for some of the columns, and trailing characters.
    std::vector<std::u16string> texts = {u"-0",      u"-0.00",  u"+7",       u"007.5",  u"5.",        u"0",
                                         u"1e3",     u"12.345", u"99999.99", u"999999.99", u"-99999.9", u"0.005",
                                         u"+0.10",   u"00000",  u"123456789012345", u"-1234567890.1234",
                                         u"9999999999999999", u"1.5 ", u"4.25 x"};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(21);
    const char16_t *signs[] = {u"", u"+", u"-"};
    // Each text has up to two leading zeros, 1 to 17 digits and, three times in four, a point with
    // 0 to 5 decimals. Many are too wide for the narrower columns, so the cut form is compared as
    // well.
    for (int n = 0; n < 3000; ++n) {
        std::u16string t = signs[random() % 3];
        for (int z = static_cast<int>(random() % 3); z > 0; --z)
            t += u'0';
        for (int d = 1 + static_cast<int>(random() % 17); d > 0; --d)
            t += static_cast<char16_t>(u'0' + random() % 10);
        if (random() % 4) {
            t += u'.';
            for (int d = static_cast<int>(random() % 6); d > 0; --d)
                t += static_cast<char16_t>(u'0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::u16string &t : texts) {
        std::string narrow(t.begin(), t.end());
        const double number = std::strtod(narrow.c_str(), nullptr);
        for (const char16_t *column : {u"A", u"B", u"C", u"D", u"E"}) {
            // Both sets are emptied first, so a value left from the previous text cannot make the
            // two sides agree.
            ops::ClearDS(fromText);
            ops::ClearDS(fromNumber);
            std::int32_t rc = ops::SetDSColumnString(fromText, column, t.c_str());
            if (rc != 0 && rc != DBERR_NUMERIC_OUT_OF_RANGE)
                continue; // refused as text before any number is read
            EXPECT_EQ(rc, SetDSColumnImpl(dsOf(fromNumber), column, number)) << narrow;
            EXPECT_EQ(text(fromText, column), text(fromNumber, column)) << narrow;
        }
    }
    ops::FreeDS(fromText);
    ops::FreeDS(fromNumber);
}

TEST_F(DataSetRules, DatesTakeDigitsWordsAndEscapes)
{
    makeTable(u"D date, T time");
    std::int32_t h = 0;
    ASSERT_EQ(ops::CreateDS(ht, &h), 0);
    ASSERT_EQ(ops::SetDSColumnString(h, u"D", u"20240229"), 0);
    EXPECT_EQ(text(h, u"D"), u"20240229");
    ASSERT_EQ(ops::SetDSColumnString(h, u"D", u"{d '2023-01-02'}"), 0);
    EXPECT_EQ(text(h, u"D"), u"20230102");
    // An empty text succeeds without storing, so the date set before it stays.
    ASSERT_EQ(ops::SetDSColumnString(h, u"D", u""), 0);
    EXPECT_EQ(text(h, u"D"), u"20230102");
    EXPECT_EQ(ops::SetDSColumnString(h, u"D", u"tomorrow"), DBERR_INVALID_DEFAULT_DATETIME);
    // The form is right but February has no 30th day; the test asks for an error without fixing
    // its code.
    EXPECT_NE(ops::SetDSColumnString(h, u"D", u"20230230"), 0);
    ASSERT_EQ(ops::SetDSColumnString(h, u"T", u"CURRENT TIME"), 0);
    // The time itself changes from run to run, so just its six characters are checked.
    EXPECT_EQ(text(h, u"T").size(), 6u);
    ops::FreeDS(h);
}

TEST_F(DataSetRules, DefaultsAreAppliedAndColumnListsChosen)
{
    makeTable(u"A integer default '42', S char(6) default 'abc', B byte");
    std::int32_t h = 0;
    ASSERT_EQ(ops::CreateDS(ht, &h), 0);
    // B has no default. The 9 is put in first to show that applying the defaults also sets such a
    // column back to 0.
    ASSERT_EQ(ops::SetDSColumnString(h, u"B", u"9"), 0);
    ASSERT_EQ(SetDSDefaults(h, 1), 0);
    Variant a, b;
    ASSERT_EQ(ops::GetDSColumn(h, u"A", &a), 0);
    ASSERT_EQ(ops::GetDSColumn(h, u"B", &b), 0);
    EXPECT_EQ(a.intValue(), 42);
    EXPECT_EQ(b.intValue(), 0);
    EXPECT_EQ(text(h, u"S"), u"abc   ");
    ops::FreeDS(h);

    DataSetHandle *ds = nullptr;
    // The list decides both which columns are taken and their order, here the reverse of the
    // table's. Blanks around the names are ignored.
    ASSERT_EQ(AllocDS(table(), u" B , A", nullptr, true, &ds), 0);
    ASSERT_EQ(ds->columnCount, 2);
    EXPECT_EQ(ds->columns[1].offset, 4); // the integer aligned after the byte
    FreeDataSet(ds);
    // An empty place in the list is reported as a wrong character, while a name the table does not
    // have is reported as a wrong column.
    EXPECT_EQ(AllocDS(table(), u"B,,A", nullptr, true, &ds), DBERR_INVALID_CHARACTER);
    EXPECT_EQ(AllocDS(table(), u"B,Z", nullptr, true, &ds), DBERR_INVALID_COLUMN);
}

// All columns, however asked for, make the data set the list of every name
// in table order makes.
TEST_F(DataSets, AllColumnsMatchTheFullNamedList)
{
    // This list must name the table's columns in its own order; a column added to the fixture has
    // to be added here too.
    DataSetHandle *named = nullptr;
    ASSERT_EQ(AllocDS(table(), u"C,B,D,I,W,L,Q,N,X,G,T,Y,V,F", nullptr, true, &named), 0);
    for (const char16_t *all : {u"*", u"  *", u"", u"   ", static_cast<const char16_t *>(nullptr)}) {
        SCOPED_TRACE(all ? std::string(all, all + std::char_traits<char16_t>::length(all)) : "null");
        DataSetHandle *ds = nullptr;
        ASSERT_EQ(AllocDS(table(), all, nullptr, true, &ds), 0);
        ASSERT_EQ(ds->columnCount, named->columnCount);
        for (std::int32_t i = 0; i < ds->columnCount; ++i) {
            EXPECT_EQ(ds->columns[i].column, named->columns[i].column) << i;
            EXPECT_EQ(ds->columns[i].offset, named->columns[i].offset) << i;
            EXPECT_EQ(ds->columns[i].offsetA, named->columns[i].offsetA) << i;
            EXPECT_EQ(ds->columns[i].offsetB, named->columns[i].offsetB) << i;
        }
        // The column array has one entry past the last, with a null column, so it can be walked
        // without the count.
        EXPECT_EQ(ds->columns[ds->columnCount].column, nullptr);
        EXPECT_EQ(ds->rowBufferWidth, named->rowBufferWidth);
        EXPECT_EQ(ds->widthA, named->widthA);
        EXPECT_EQ(ds->totalByteWidth, named->totalByteWidth);
        FreeDataSet(ds);
    }
    FreeDataSet(named);
}

// Each layout is the one worked out the first time, whatever was laid out
// before it: lists that share their columns' types and widths in another
// order, under another alignment of the database, or with a column more.
TEST_F(DataSets, EachLayoutIsTheSameWhateverWasLaidOutBefore)
{
    // Holds plain copies of the numbers, so a layout can still be compared after its data set is
    // freed.
    struct Layout {
        std::vector<std::array<std::int32_t, 5>> offsets;
        std::array<std::int32_t, 7> widths;
        bool operator==(const Layout &) const = default;
    };
    DatabaseHandle *db = table()->database;
    // The test changes the alignment on the open database's own record, so the old value is kept
    // and put back at the end.
    const std::uint32_t alignment = db->alignment;
    // The alignment has to be set before AllocDS, which works out the offsets under it. If AllocDS
    // gives no data set, an empty layout is returned and the failed expectation has already been
    // recorded.
    auto layOut = [&](const char16_t *list, std::uint32_t align) {
        db->alignment = align;
        DataSetHandle *ds = nullptr;
        Layout l{};
        EXPECT_EQ(AllocDS(table(), list, nullptr, true, &ds), 0);
        if (!ds)
            return l;
        for (std::int32_t i = 0; i < ds->columnCount; ++i) {
            const DSColumn &c = ds->columns[i];
            l.offsets.push_back({c.offset, c.offsetA, c.offsetB, c.offsetC, c.offsetD});
        }
        l.widths = {static_cast<std::int32_t>(ds->rowBufferWidth), ds->widthA, ds->widthB, ds->widthC, ds->widthD,
                    ds->widthAUnrounded, ds->totalByteWidth};
        FreeDataSet(ds);
        return l;
    };
    using Key = std::pair<std::u16string, std::uint32_t>;
    std::vector<Key> order;
    // Seven lists under four alignments give 28 keys. "C,B,D" and "B,C,D" differ in order alone,
    // and "C,B,D,I" adds one column to the first, so a layout remembered under too coarse a key
    // would be handed to the wrong list.
    for (const char16_t *list : {u"*", u"C,B,D", u"B,C,D", u"C,B,D,I", u"D,I,W,L", u"G,X,N,F", u"I,D,W"})
        for (std::uint32_t align : {1u, 2u, 4u, 8u})
            order.push_back({list, align});
    std::map<Key, Layout> first;
    for (const Key &k : order)
        first[k] = layOut(k.first.c_str(), k.second);
    // If alignment made no difference to this list, the comparisons below could not notice a
    // layout taken from the wrong alignment.
    EXPECT_TRUE(first[Key(u"C,B,D", 1u)] != first[Key(u"C,B,D", 8u)]);
    // Every key is laid out twice more, once in reverse and once in shuffled order, so it follows
    // other layouts than it did the first time.
    std::vector<Key> again(order.rbegin(), order.rend());
    std::mt19937 random(21);
    std::vector<Key> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    again.insert(again.end(), shuffled.begin(), shuffled.end());
    for (const Key &k : again)
        EXPECT_EQ(layOut(k.first.c_str(), k.second), first[k])
            << std::string(k.first.begin(), k.first.end()) << " / " << k.second;
    db->alignment = alignment;
}

} // namespace
