/*
 * Changes or deletes rows through the public operations, then checks the result by reading row
 * buffers, index entries and long values directly. For updates the path is: actions go into an
 * update block, a condition is compiled for the same table, both are run together, and the row is
 * read back through a data set. One test leaves out the block and the table's rows and applies
 * single actions to a row image in memory, with a double sum as the reference. The delete tests
 * build their own tables and compare counts with and without an index, the index order and the
 * fate of the long values. Direct reads of table rows, indexes and long values stand between a
 * lock and an unlock of the physical table.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RowsFixture.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/base/KarstDateTime.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstRows.h"
#include <fstream>

using namespace rowsfixture;

namespace {

// Gives each test a table with one row that covers many column types, and an empty update block on
// it. A test adds actions, runs them with apply() and reads the row back with value() or textOf().
class Updates : public RowsTest {
protected:
    // The block under test; zero means that TearDown has nothing to free. A test that frees it
    // must store a new handle here or zero.
    std::int32_t hub = 0;
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"K counter, B byte, I integer, C char(5), T longvarchar, U updatecount, L longint, "
                  u"D date, X binary(4), G boolean");
        ASSERT_EQ(ops::k_insert(ht, u"0, 255, 8, 'ab', 'long'"), 0);
        ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
    }
    void TearDown() override
    {
        if (hub)
            ops::FreeUpdateBlk(hub);
        RowsTest::TearDown();
    }
    // Compiles the condition, runs the block on the matching rows and returns how many were
    // updated. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::int32_t apply(const char16_t *condition = u"all")
    {
        // The count starts at -1 so that a call that never sets it cannot pass for one that found
        // no rows.
        std::int32_t hexp = 0, n = -1;
        EXPECT_EQ(ops::QuickExpression(ht, condition, &hexp), 0);
        EXPECT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
        ops::FreeExpression(hexp);
        return n;
    }
    // Adds one action and expects the code rc, so the same helper serves accepted and refused
    // actions. The variant is taken by value to give the call an address even for a temporary.
    void action(const char16_t *column, std::int32_t code, Variant v, std::int32_t rc = 0)
    {
        EXPECT_EQ(ops::AddUpdateAction(hub, column, code, &v), rc);
    }
    // Row 1 read into a data set that reads long values from the table.
    template <class T>
    T value(const char16_t *column, std::int32_t row = 1)
    {
        TableHandle *t = table();
        DataSetHandle *ds = nullptr;
        EXPECT_EQ(AllocDS(t, nullptr, nullptr, false, &ds), 0);
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        EXPECT_EQ(ReadTableRow(t, row, ds->rowBuffer), 0);
        std::int32_t i = FindDSColumn(ds, column);
        T v{};
        // Copies sizeof(T) bytes from the column's place, so T must have the stored width: one
        // byte for B, two for U, eight for L. A wider type would take in bytes that are not the
        // column's.
        std::memcpy(&v, ds->rowBuffer + ds->columns[i].offset, sizeof v);
        UnlockPhysicalTable(t);
        FreeDataSet(ds);
        return v;
    }
    // Reads a column of row 1 as text, whatever its type, through the fixture's text(), which
    // wants a handle and not a record.
    std::u16string textOf(const char16_t *column)
    {
        TableHandle *t = table();
        DataSetHandle *ds = nullptr;
        EXPECT_EQ(AllocDS(t, nullptr, nullptr, false, &ds), 0);
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        EXPECT_EQ(ReadTableRow(t, 1, ds->rowBuffer), 0);
        // The handle lives only for this one read and is released before the data set is freed, so
        // it never refers to a freed record. The lock is held until after the read because a long
        // value is fetched from the table at that point.
        std::int32_t h = registerHandle(ds);
        std::u16string s = text(h, column);
        releaseHandle(h);
        UnlockPhysicalTable(t);
        FreeDataSet(ds);
        return s;
    }
};

class NumericSums : public RowsTest {};

// Adding to or taking from a numeric column leaves the digits that the
// double sum printed at the column's places leaves: stored fields as the
// store writes them and with blanks or a zero character after the value,
// action values as texts and doubles, of every length and count of places
// (too many places, exponents, zero and negative zero results included).
TEST_F(NumericSums, SumsPrintAsTheDoubleSumDoes)
{
    // Only the column definitions of this table are used: widths from 6 to 24 and 0 to 6 places.
    // No row is inserted; the fields are built in a buffer below.
    makeTable(u"A numeric(8:2), B numeric(10:0), C numeric(20:4), D numeric(6:3), E numeric(16:1), "
              u"F numeric(24:6), G numeric(19:2)");
    TableHandle *t = table();
    // The fixed seed makes every run go through the same cases, so a failure can be repeated.
    std::mt19937 random(33);
    // Builds a random number text: perhaps a sign, 1 to wholeDigits digits, then in two of three
    // cases a point with 0 to places + 1 digits. For places = 2 that is up to three decimals, one
    // more than the column keeps, and with none the text ends in a bare point, as in "5.".
    auto decimal = [&](int wholeDigits, int places) {
        std::u16string s = random() % 4 == 0 ? u"-" : random() % 8 == 0 ? u"+" : u"";
        for (int d = 1 + static_cast<int>(random() % static_cast<unsigned>(wholeDigits)); d > 0; --d)
            s += static_cast<char16_t>(u'0' + random() % 10);
        if (places >= 0 && random() % 3) {
            s += u'.';
            for (int d = static_cast<int>(random() % static_cast<unsigned>(places + 2)); d > 0; --d)
                s += static_cast<char16_t>(u'0' + random() % 10);
        }
        return s;
    };
    // Texts the generator does not make: exponents, blanks around the value, a lone sign, an empty
    // text, trailing letters, and numbers too wide for the narrower columns.
    const std::vector<std::u16string> odd = {u"0", u"-0", u"-0.00", u"1e3", u" 12", u"7 ", u".5", u"5.", u"-",
                                             u"", u"99999999999999", u"-9999999999999.9", u"12x"};
    std::vector<unsigned char> row(t->rowBufferWidth + 8);
    for (int n = 0; n < 40000; ++n) {
        TableColumn *c = &t->columns[random() % t->columnCount];
        const int places = static_cast<int>(c->decimals);
        // The stored field.
        std::u16string value = n % 50 == 0 ? odd[random() % odd.size()] : decimal(1 + random() % 16, places);
        std::u16string field(c->width, u' ');
        char16_t formatted[64];
        // Two of three fields are written in the store's own format. The others, and values the
        // formatter refuses, are placed raw at the left of the field and cut to its width.
        if (random() % 3 && FormatPlainNumeric(value, c->width, places, formatted)) {
            field.assign(formatted, c->width);
        } else {
            field.replace(0, std::min(value.size(), field.size()), value.substr(0, field.size()));
            // Half of the raw fields that leave room get a zero character right after the value:
            // "12.5" in a width of 8 becomes the four characters, a zero and three blanks. Reading
            // must stop there just as it does at a blank.
            if (value.size() < field.size() && random() % 2)
                field[value.size()] = 0;
        }
        unsigned char *at = row.data() + c->rowOffset;
        std::memcpy(at, field.data(), 2 * field.size());
        // The action's value.
        const std::int32_t action = random() % 2 ? UPDATE_ADD : UPDATE_SUB;
        // The term is filled by hand because the action routine is called directly, without an
        // update block or a condition.
        ExpTerm term{};
        term.kind = 4;
        term.op = action;
        term.column = c;
        // Odd texts come at n = 1, 41, 81 and so on, odd stored values at multiples of 50. The
        // first are odd numbers and the second even, so an odd text never meets an odd stored
        // value in one round.
        std::u16string text = n % 40 == 1 ? odd[random() % odd.size()] : decimal(1 + random() % 15, places);
        double number = 0, by = 0;
        if (random() % 3 == 0) {
            // Half of the double values are whole numbers from -1000000 to 1000000, the other half
            // decimals with up to 12 whole digits and 4 places.
            number = random() % 2 ? double(static_cast<std::int32_t>(random() % 2000001) - 1000000)
                                  : ReadDoubleText(decimal(12, 3).c_str());
            // The term only points at the value, so number and text must outlive the call that
            // applies it.
            term.value = &number;
            term.valueSize = sizeof number;
            term.valueForm = VALUE_DOUBLE;
            by = number;
        } else {
            term.value = text.data();
            // The size is in bytes and counts the closing zero character: "1.5" gives 2 * (3 + 1)
            // = 8.
            term.valueSize = static_cast<std::int32_t>(2 * (text.size() + 1));
            term.valueForm = VALUE_TEXT;
            by = ReadDoubleText(text.c_str());
        }
        // What the double sum prints.
        const double before = ReadDoubleText(field.c_str());
        char16_t out[600] = {};
        FormatDoubleF(out, action == UPDATE_ADD ? before + by : before - by, static_cast<int>(c->width), places, true);
        std::u16string expected = out;
        // A stored field has no closing zero and is filled with blanks, so the printed sum is
        // padded, or cut, to exactly the column's width before the two are compared.
        expected.resize(c->width, u' ');

        ASSERT_EQ(ApplyActionToValue(t, c, row.data(), action, term), 0);
        std::u16string got(c->width, u' ');
        std::memcpy(got.data(), at, 2 * got.size());
        const std::string what = std::string(field.begin(), field.end()) + (action == UPDATE_ADD ? " + " : " - ") +
                                 (term.valueForm == VALUE_DOUBLE ? std::to_string(number)
                                                                 : std::string(text.begin(), text.end()));
        // The first difference ends the test, and the message shows the stored field, the
        // operation and the value.
        ASSERT_EQ(got, expected) << what;
    }
}

TEST_F(Updates, ByteWrapsAndBitsSetAndClear)
{
    // 255 + 1 = 256 does not fit one byte, which leaves 0.
    action(u"B", UPDATE_ADD, Variant::i4(1));
    // Setting bits is an or: 8 is 1000 and 5 is 0101, together 1101, which is 13.
    action(u"I", UPDATE_SBIT, Variant::i4(5));
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(value<std::uint8_t>(u"B"), 0);
    EXPECT_EQ(value<std::int32_t>(u"I"), 13);
    ops::FreeUpdateBlk(hub);
    ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
    // Clearing takes the bits of 12 (1100) out of 13 (1101) and leaves 1.
    action(u"I", UPDATE_RBIT, Variant::i4(12));
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(value<std::int32_t>(u"I"), 1);
}

TEST_F(Updates, CharAppendIsCutToWidth)
{
    // 'ab' and '1234' make six characters; the column holds five, so the 4 is lost.
    action(u"C", UPDATE_ADD, Variant::text(BStr(u"1234")));
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"C"), u"ab123");
}

TEST_F(Updates, ActionChecksByTypeAndDuplicates)
{
    action(u"I", UPDATE_SET, Variant::i4(1));
    // One block takes one action for a column, even when the second is of another kind.
    action(u"I", UPDATE_ADD, Variant::i4(1), DBERR_DUPLICATE_ACTION);
    action(u"K", UPDATE_SET, Variant::i4(1), DBERR_ILLEGAL_COUNTER_ACTION);
    action(u"U", UPDATE_SET, Variant::i4(1), DBERR_ILLEGAL_UPDCOUNT_ACTION);
    action(u"C", UPDATE_SBIT, Variant::i4(1), DBERR_ILLEGAL_CHAR_ACTION);
    action(u"G", UPDATE_ADD, Variant::i4(1), DBERR_ILLEGAL_BOOLEAN_ACTION);
    // 77 is no action code, so it is refused although B would take a numeric action.
    action(u"B", 77, Variant::i4(1), DBERR_INVALID_UPD_ACTION);
    action(u"nope", UPDATE_SET, Variant::i4(1), DBERR_INVALID_COLUMN);
    action(u"X", UPDATE_SET, Variant::i4(1), DBERR_INVALID_UPD_ACTION);
    // The value pointer is null as well, yet the zero block handle is what gets reported.
    EXPECT_EQ(ops::AddUpdateAction(0, u"I", UPDATE_SET, nullptr), DBERR_NULL_HUB);
}

TEST_F(Updates, DivisionByZeroKeepsValueAndCountsRows)
{
    // A zero divisor is accepted when the action is added and only matters at the row, which keeps
    // its 8 and still counts as updated.
    action(u"I", UPDATE_DIV, Variant::i4(0));
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(value<std::int32_t>(u"I"), 8);
}

TEST_F(Updates, SixtyFourBitActionsStoreTheirValue)
{
    // The value needs more than 32 bits: cut to the low half it would read back as 7.
    action(u"L", UPDATE_SET, Variant::i8(0x100000000LL + 7));
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(value<std::int64_t>(u"L"), 0x100000000LL + 7);
}

TEST_F(Updates, ReusedBlockAddsTheUpdateCountActionOnce)
{
    action(u"I", UPDATE_ADD, Variant::i4(1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(apply(), 1);
    // Looks at the record behind the handle, as the number of terms cannot be seen from outside.
    // Running the block adds a term for the update count column to the one for I; if each of the
    // three runs added its own, there would be four.
    auto *block = static_cast<QExpr *>(handleRecord(hub));
    EXPECT_EQ(block->termCount, 2);
    EXPECT_EQ(value<std::uint16_t>(u"U"), 3);
    EXPECT_EQ(value<std::int32_t>(u"I"), 11);
}

TEST_F(Updates, LongTextSetAppendAndReplace)
{
    // The text form names several actions, parted by commas. Inside quotes a doubled quote stands
    // for one, so C becomes x'y, shown with two blanks up to its width of 5.
    ASSERT_EQ(ops::QuickUpdateBlk(ht, u"T add ' text', C set 'x''y'", &hub), 0);
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"T"), u"long text");
    EXPECT_EQ(textOf(u"C"), u"x'y  ");
    ops::FreeUpdateBlk(hub);
    // The text before the slash is replaced by the text after it: the single o in "long text"
    // becomes four.
    ASSERT_EQ(ops::QuickUpdateBlk(ht, u"T chg 'o/oooo'", &hub), 0);
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"T"), u"loooong text");
    ops::FreeUpdateBlk(hub);
    // Without a slash there is nothing to tell the old text from the new, so the action is
    // refused.
    EXPECT_EQ(ops::QuickUpdateBlk(ht, u"T chg 'abc'", &hub), DBERR_INVALID_CHG_ACTION);
    // A failed call leaves zero in the handle. TearDown relies on this, as the block that was here
    // has just been freed.
    EXPECT_EQ(hub, 0);
    EXPECT_EQ(ops::QuickUpdateBlk(ht, u"T set 'abc", &hub), DBERR_MISSING_SINGLE_QUOTE);
}

TEST_F(Updates, AddressAndFileTextsAreNeverFollowed)
{
    // The block from SetUp goes first, because the calls below store a new handle in the same
    // variable.
    ASSERT_EQ(ops::FreeUpdateBlk(hub), 0);
    hub = 0;
    EXPECT_EQ(ops::QuickUpdateBlk(ht, u"T set '@@4096'", &hub), DBERR_NOT_SUPPORTED);
    // Through this call the ## prefix has no meaning: the path itself is stored as the text and no
    // file is read.
    ASSERT_EQ(ops::QuickUpdateBlk(ht, u"T set '##/etc/hostname'", &hub), 0);
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"T"), u"##/etc/hostname");
}

TEST_F(Updates, FileValuesOnlyWhenAskedFor)
{
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the action reads it.
    std::string file = dir.file("value.txt");
    { std::ofstream(file) << "from file"; }
    auto *block = static_cast<QExpr *>(handleRecord(hub));
    std::u16string spec = u"##" + dbfixture::u16(file);
    // With this flag the ## prefix names a file whose content becomes the value.
    ASSERT_EQ(AddUpdateActionText(block, u"T", UPDATE_SET, spec.c_str(), UPDATE_VALUE_FROM_FILE), 0);
    // A missing file fails when the action is added, not when rows are updated, and the block can
    // still be run with the action it already has.
    EXPECT_EQ(AddUpdateActionText(block, u"C", UPDATE_SET, u"##/no/such/file", UPDATE_VALUE_FROM_FILE), DBERR_CRT_ENOENT);
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"T"), u"from file");
}

TEST_F(Updates, ExpressionOfAnotherTableIsRefused)
{
    // The count starts at 5 so that the check below shows that the refused call sets it to zero.
    std::int32_t other = 0, hexp = 0, n = 5;
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"A integer", 0, &other), 0);
    ASSERT_EQ(ops::QuickExpression(other, u"all", &hexp), 0);
    action(u"I", UPDATE_SET, Variant::i4(1));
    EXPECT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), DBERR_INVALID_HEXP);
    EXPECT_EQ(n, 0);
    ops::FreeExpression(hexp);
}

TEST_F(Updates, CurrentDateIsSetWhenRowsAreUpdated)
{
    action(u"D", UPDATE_SET, Variant::text(BStr(u"current date")));
    EXPECT_EQ(apply(), 1);
    char16_t today[16] = {};
    ASSERT_EQ(karstx::ConvertTime(0, 1, today), 0);
    EXPECT_EQ(textOf(u"D"), std::u16string(today));
}

TEST_F(Updates, CharChangeAndCase)
{
    // Replacing b in 'ab' gives aBCDEFG, cut to five characters: aBCDE. The second block then
    // works on that result.
    ASSERT_EQ(ops::QuickUpdateBlk(ht, u"C chg 'b/BCDEFG'", &hub), 0);
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"C"), u"aBCDE");
    ops::FreeUpdateBlk(hub);
    ASSERT_EQ(ops::CreateUpdateBlk(ht, &hub), 0);
    // Changing the case needs no value, so an empty variant is accepted.
    action(u"C", UPDATE_LWR, Variant());
    EXPECT_EQ(apply(), 1);
    EXPECT_EQ(textOf(u"C"), u"abcde");
}

TEST_F(Updates, OnlyMatchingRowsChange)
{
    // The second row has B = 1 and I = 100, so only it matches and becomes 300; the first has B =
    // 255 and keeps 8.
    ASSERT_EQ(ops::k_insert(ht, u"0, 1, 100"), 0);
    action(u"I", UPDATE_MUL, Variant::i4(3));
    EXPECT_EQ(apply(u"B = 1"), 1);
    EXPECT_EQ(value<std::int32_t>(u"I", 1), 8);
    EXPECT_EQ(value<std::int32_t>(u"I", 2), 300);
    // A condition that matches no row is no error: the update succeeds with a count of 0.
    EXPECT_EQ(apply(u"B = 77"), 0);
}

// Each test makes its own table; the fixture adds only a reader for the first column, which takes
// the value from the raw row buffer, so T must have that column's stored width.
class Deletes : public RowsTest {
protected:
    template <class T>
    T value(std::int32_t row)
    {
        TableHandle *t = table();
        std::vector<unsigned char> buffer(t->rowBufferWidth + 8);
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        EXPECT_EQ(ReadTableRow(t, row, buffer.data()), 0);
        UnlockPhysicalTable(t);
        T v{};
        std::memcpy(&v, buffer.data() + t->columns[0].rowOffset, sizeof v);
        return v;
    }
};

TEST_F(Deletes, CountsTakeOnlyLiveRowsBeforeAndAfterPacking)
{
    makeTable(u"K counter, T longvarchar");
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ops::k_insert(ht, u"0, 'text'"), 0);
    // Makes sure that the counter gave each row its own row number, so that K = 2 below means row
    // 2.
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(value<std::uint32_t>(r), static_cast<std::uint32_t>(r));
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"K = 2 or K = 4 or K = 6", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    EXPECT_EQ(n, 3);
    // The same compiled condition is run again: rows already deleted no longer match and are not
    // counted twice.
    EXPECT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    EXPECT_EQ(n, 0);
    ops::FreeExpression(hexp);
    // Three ways to the same number: without a condition, with one that takes all rows, and with
    // one on the counter's key. They must agree before and after packing.
    EXPECT_EQ(count(), 7);
    EXPECT_EQ(count(u"all"), 7);
    EXPECT_EQ(count(u"K > 0"), 7);
    // A zero condition is an error and does not stand for all rows, which would empty the table.
    EXPECT_EQ(ops::DeleteRows(ht, 0, &n), DBERR_NULL_HEXP);
    ASSERT_EQ(ops::PackTable(ht, 0), 0);
    EXPECT_EQ(count(), 7);
    EXPECT_EQ(count(u"K > 0"), 7);
}

TEST_F(Deletes, LongValuesGoWithTheRow)
{
    makeTable(u"A integer, T longvarchar");
    ASSERT_EQ(ops::k_insert(ht, u"1, 'first text'"), 0);
    TableHandle *t = table();
    std::vector<unsigned char> buffer(t->rowBufferWidth + 8);
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    ASSERT_EQ(ReadTableRow(t, 1, buffer.data()), 0);
    UnlockPhysicalTable(t);
    // The row holds a four-byte reference to the long text, not the text. It is fetched now
    // because the row can no longer be read once it is deleted.
    std::uint32_t ref = 0;
    std::memcpy(&ref, buffer.data() + t->columns[1].rowOffset, 4);
    // A zero reference would make the check at the end pass without proving anything.
    ASSERT_NE(ref, 0u);
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"A = 1", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    EXPECT_EQ(n, 1);
    ops::FreeExpression(hexp);
    // The item is gone from the variable-data file at once.
    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    char16_t *text = nullptr;
    std::int32_t rc = LoadVardataText(t->database, &t->vardata, ref, &text);
    // Either an error or a null text shows that the item is gone.
    EXPECT_TRUE(rc != 0 || text == nullptr) << rc;
    std::free(text);
    UnlockPhysicalTable(t);
}

TEST_F(Deletes, HandleAndAccessErrors)
{
    makeTable(u"A integer");
    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"all", &hexp), 0);
    EXPECT_EQ(ops::DeleteRows(0, hexp, &n), DBERR_NULL_HTABLE);
    // Live handles of the wrong kind: the condition's handle in place of a table, then the table's
    // in place of a condition. Each is reported by the argument it was passed for.
    EXPECT_EQ(ops::DeleteRows(hexp, hexp, &n), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::DeleteRows(ht, ht, &n), DBERR_INVALID_HEXP);
    // Takes the right to delete out of the open database's own record, so the same valid handles
    // now fail for want of permission.
    dbfixture::DbTest::record(hdb)->securityFlags &= ~static_cast<std::uint32_t>(DBSF_DELETE_DATA);
    EXPECT_EQ(ops::DeleteRows(ht, hexp, &n), DBERR_NOT_PERMITTED);
    ops::FreeExpression(hexp);
}

} // namespace

// A list condition finds every member, through the counter's index and
// without one.
TEST_F(Deletes, InListCountsEveryMember)
{
    makeTable(u"K counter, A integer");
    // A takes the last digit of i, so row 10 holds 0; the bracket cases below depend on that row.
    for (int i = 1; i <= 10; ++i)
        ASSERT_EQ(ops::k_insert(ht, (u"0, " + std::u16string(1, char16_t(u'0' + i % 10))).c_str()), 0);
    EXPECT_EQ(count(u"K in 2, 4, 6"), 3);
    // Blanks before or after a comma make no difference.
    EXPECT_EQ(count(u"K in 6 , 2,4"), 3);
    EXPECT_EQ(count(u"A in 2, 4, 6"), 3);
    EXPECT_EQ(count(u"K in 1"), 1);
    // The word or ends the first list: 1 from the left side, 9 and 10 from the right.
    EXPECT_EQ(count(u"K in 1 or K in 9, 10"), 3);
    // The list has no brackets: "(2" is not a number and reads as 0.
    EXPECT_EQ(count(u"A in (2, 4, 6)"), 3);
    // "(2" finds row 10, where A is 0, in place of row 2, and "4)" still reads as 4, which makes
    // two rows. The longer list above finds rows 10, 4 and 6, so its count equals that of the list
    // without brackets although the rows differ.
    EXPECT_EQ(count(u"A in (2, 4)"), 2);
}

namespace {

// The record numbers an index lists, in its order, read through the driver.
std::vector<std::uint32_t> indexedRecords(TableHandle *t, const char16_t *column)
{
    std::vector<std::uint32_t> records;
    TableColumn *c = nullptr;
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        if (std::u16string(t->columns[i].name) == column)
            c = &t->columns[i];
    EXPECT_TRUE(c && c->index);
    if (!c || !c->index)
        return records;
    DatabaseHandle *db = t->database;
    // The driver's routines are fetched by number and called through these types, so each
    // signature must match the routine behind its number.
    auto open = DriverProc<std::int32_t (*)(IndexRecord *, std::int32_t, std::int32_t)>(db, DRV_OPEN_INDEX);
    auto top = DriverProc<std::int32_t (*)(IndexRecord *)>(db, DRV_TOP_INDEX);
    auto next = DriverProc<std::int32_t (*)(IndexRecord *, void *, std::uint32_t *)>(db, DRV_NEXT_KEY);
    EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    // The index may be open already from earlier work on the table; it is opened only if it is
    // not.
    if (!c->index->driverIndex)
        EXPECT_EQ(open(c->index, u'R', u'R'), 0);
    // Room for a key of two-byte characters with its closing zero, and a few bytes more.
    std::vector<unsigned char> key(2 * (std::size_t(c->index->keyLength) + 1) + 8);
    std::uint32_t record = 0;
    // Going to the top only sets the position; the first call for the next key returns the first
    // entry. If there is no top, the list stays empty.
    if (top(c->index) == 0)
        while (next(c->index, key.data(), &record) == 0)
            records.push_back(record);
    UnlockPhysicalTable(t);
    return records;
}

} // namespace

// A delete of many rows through an indexed range: every index of the table
// then lists exactly the rows left, in its own order, and the long values
// of the rows that went are gone, whatever order the rows and keys lie in.
TEST_F(Deletes, ManyRowsLeaveEveryIndexWithTheRowsLeft)
{
    makeTable(u"K counter, D integer, C char(8), T longvarchar");
    ASSERT_EQ(ops::CreateIndex(ht, u"ByD", u"D", 0), 0);
    ASSERT_EQ(ops::CreateIndex(ht, u"ByC", u"C", 0), 0);
    constexpr int kRows = 900;
    std::vector<int> d(kRows);
    // 577 and 900 have no common factor, so each value from 0 to 899 comes exactly once: 0, 577,
    // 254 and so on.
    for (int i = 0; i < kRows; ++i)
        d[std::size_t(i)] = (i * 577) % kRows;  // a permutation: keys out of row order
    for (int i = 0; i < kRows; ++i) {
        std::string digits = std::to_string(d[std::size_t(i)]);
        std::u16string n(digits.begin(), digits.end());
        // Every third row gets an empty long text, so the delete meets rows with and without an
        // item to free.
        const std::u16string row = u"0, " + n + u", 'c" + n + u"', " + (i % 3 ? u"'long " + n + u"'" : u"''");
        ASSERT_EQ(ops::k_insert(ht, row.c_str()), 0) << i;
    }
    // The long item of a row that goes.
    TableHandle *t = table();
    // The search ends at the first row inside the deleted range that has a reference. Already i =
    // 1 fits, with D = 577, which is row 2.
    std::uint32_t goneRow = 0, goneRef = 0;
    for (int i = 0; i < kRows && !goneRef; ++i)
        if (d[std::size_t(i)] >= 200 && d[std::size_t(i)] < 800 && i % 3) {
            std::vector<unsigned char> buffer(t->rowBufferWidth + 8);
            ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
            ASSERT_EQ(ReadTableRow(t, i + 1, buffer.data()), 0);
            UnlockPhysicalTable(t);
            std::memcpy(&goneRef, buffer.data() + t->columns[3].rowOffset, 4);
            goneRow = std::uint32_t(i + 1);
        }
    ASSERT_NE(goneRef, 0u);

    std::int32_t hexp = 0, n = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"D >= 200 and D < 800", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    // D holds each value once, so the range from 200 to 799 is exactly 600 rows.
    EXPECT_EQ(n, 600);

    // What each index must list: the rows left, by key then record number.
    std::vector<std::pair<int, std::uint32_t>> byD, byC, byK;
    for (int i = 0; i < kRows; ++i) {
        const int v = d[std::size_t(i)];
        if (v >= 200 && v < 800)
            continue;
        const auto record = std::uint32_t(i + 1);
        byD.push_back({v, record});
        byK.push_back({i + 1, record});
        // The key here is only a filler, as the sort below takes the text from the record number.
        // byK needs no sort, since the loop runs in counter order.
        byC.push_back({0, record});
    }
    std::sort(byD.begin(), byD.end());
    auto cText = [&](std::uint32_t r) { return "c" + std::to_string(d[r - 1]); };
    // C is ordered as text and not by number: c10 comes before c9.
    std::sort(byC.begin(), byC.end(), [&](auto a, auto b) {
        return std::make_pair(cText(a.second), a.second) < std::make_pair(cText(b.second), b.second);
    });
    auto records = [](const std::vector<std::pair<int, std::uint32_t>> &v) {
        std::vector<std::uint32_t> r;
        for (const auto &e : v)
            r.push_back(e.second);
        return r;
    };
    EXPECT_EQ(indexedRecords(t, u"D"), records(byD));
    EXPECT_EQ(indexedRecords(t, u"C"), records(byC));
    EXPECT_EQ(indexedRecords(t, u"K"), records(byK));
    EXPECT_EQ(count(), 300);
    EXPECT_EQ(count(u"all"), 300);
    EXPECT_EQ(count(u"D >= 0"), 300);
    EXPECT_EQ(count(u"D >= 200 and D < 800"), 0);
    EXPECT_EQ(count(u"C = 'c150'"), 1);
    EXPECT_EQ(count(u"C = 'c250'"), 0);

    ASSERT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
    std::vector<unsigned char> buffer(t->rowBufferWidth + 8);
    // The deleted row's number is still known to the table: reading it reports a deleted record,
    // not some other row's data.
    EXPECT_EQ(ReadTableRow(t, std::int32_t(goneRow), buffer.data()), DBERR_RECORD_DELETED);
    char16_t *text = nullptr;
    const std::int32_t rc = LoadVardataText(t->database, &t->vardata, goneRef, &text);
    EXPECT_TRUE(rc != 0 || text == nullptr) << rc;
    std::free(text);
    UnlockPhysicalTable(t);
}
