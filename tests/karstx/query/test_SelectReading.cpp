/*
 * Reads back the results of selects by row offset and by column name, and checks the values, the
 * VARIANT kinds and the refusal codes that come out. The usual path is to make a table, insert
 * rows given as text, make a select over it, and compare what the interface object or the ops
 * functions deliver. Many tests repeat the same reads with flags 0, 16 and 8, so that the three
 * kinds of results have to agree. Handles are the shared state: a select depends on its table, and
 * reads after either has gone must be refused. Codes of failed interface calls are asked for right
 * after the call, through lastError().
 */
#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "SelectFixture.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "platform/com/ErrorInfo.h"

using namespace selectfixture;
using orvo::com::BStr;
using orvo::com::ByteArray;
using orvo::com::ComPtr;
using orvo::com::Variant;

namespace {

// Adds the COM-style object to the select fixture, so a test can make its data through ops and the
// inherited helpers and then read it through the interface. Both routes work on the same handles:
// a select made by select() is passed straight to obj.
class SelectReading : public SelectTest {
protected:
    // The calls under test and lastError() go through this one object, so the code asked for
    // belongs to the call just made on it.
    ComPtr<IKarstObj> obj;
    void SetUp() override
    {
        // The base fixture comes first. A fatal failure in SetUp makes gtest skip the test body,
        // so the tests use obj without checking it.
        SelectTest::SetUp();
        ASSERT_EQ(karstObjFactory()->CreateInstance(nullptr, IID_IKarstObj, obj.out()), orvo::com::S_OK);
    }
    void TearDown() override
    {
        // Tests may end on a refused call. Whatever error record is then pending is fetched into a
        // local and dropped before the base class tears down.
        orvo::com::ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
        SelectTest::TearDown();
    }
    std::int32_t lastError()
    {
        // Starts at -1 so that a call which writes nothing cannot pass for code 0, success.
        std::int32_t v = -1;
        obj->GetLastError(&v);
        return v;
    }
    // One read and what it must give. With code 0 the read has to succeed with value; with another
    // code value is not looked at, so the lists put 0 there.
    struct NameRead {
        const char16_t *column;
        std::int32_t code;
        std::int64_t value;
    };
    // Reads the first row's columns by name in turn, as each kind of
    // select gives them, rounds times over.
    void expectNameReads(std::initializer_list<NameRead> reads, int rounds = 1)
    {
        for (int round = 0; round < rounds; ++round)
            for (std::int32_t flags : {0, 16, 8}) {
                SCOPED_TRACE(flags);
                // Each kind in each round gets a select of its own, freed at the end of the pass.
                // With rounds at 3 that makes nine selects one after another, so a name found by
                // one is asked for again in the next.
                std::int32_t h = select(u"*", flags);
                for (const NameRead &r : reads) {
                    SCOPED_TRACE(std::string(r.column, r.column + std::char_traits<char16_t>::length(r.column)));
                    // The -1 is a marker: a refused read must leave the caller's variant as it
                    // was, which is checked below.
                    Variant v = Variant::i4(-1);
                    HRESULT hr = obj->GetSelectColumn(h, 0, r.column, &v);
                    // Asked after good reads too. A success must bring the code back to 0 even
                    // when the read before it was refused, as for F1 read straight after the
                    // unknown F.
                    EXPECT_EQ(lastError(), r.code);
                    if (r.code == 0) {
                        // In a helper a fatal assertion leaves only the helper, so the calling
                        // test goes on and this select is not freed here.
                        ASSERT_EQ(hr, orvo::com::S_OK);
                        EXPECT_EQ(v.intValue(), r.value);
                    } else {
                        EXPECT_NE(hr, orvo::com::S_OK);
                        EXPECT_EQ(v.intValue(), -1);
                    }
                }
                ops::FreeSelect(h);
            }
    }
};

TEST_F(SelectReading, OffsetsOutsideTheResultsGive1099ForEveryKind)
{
    makeTable(u"F1 dword");
    insertNumbered(3);
    for (std::int32_t flags : {0, 16, 8}) { // memory table, results view, made table
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        std::int32_t rc = 0;
        // Offsets count from 0, so with three rows offset 2 is the last. Both 3, one past the end,
        // and -1 must be refused with the same code.
        EXPECT_EQ(text(h, 2, u"F1"), u"3");
        text(h, 3, u"F1", &rc);
        EXPECT_EQ(rc, DBERR_NO_DATA);
        text(h, -1, u"F1", &rc);
        EXPECT_EQ(rc, DBERR_NO_DATA);
        // Starts at null and must still be null after the refusal: no row string is handed out
        // along with an error code.
        char16_t *row = nullptr;
        EXPECT_EQ(ops::GetResultsString(h, 3, 0, &row), DBERR_NO_DATA);
        EXPECT_EQ(row, nullptr);
    }
}

TEST_F(SelectReading, ColumnsByNameNumberAndHash)
{
    makeTable(u"F1 dword, F2 char(4)");
    insert({{u"F1", u"9"}, {u"F2", u"ab"}});
    std::int32_t h = select(u"*", 0);
    // Numbers count from 1, with or without the hash sign, and a name may stand in brackets and in
    // other case. The text comes back as its two characters, without the blanks that fill up
    // char(4).
    EXPECT_EQ(text(h, 0, u"#2"), u"ab");
    EXPECT_EQ(text(h, 0, u"2"), u"ab");
    EXPECT_EQ(text(h, 0, u"[f2]"), u"ab");
    std::int32_t rc = 0;
    text(h, 0, u"F7", &rc);
    EXPECT_EQ(rc, DBERR_INVALID_COLUMN);
    // Digits alone are taken as a column number, and 3 is one past the two columns. It gets the
    // same code as a name that is not there.
    text(h, 0, u"3", &rc);
    EXPECT_EQ(rc, DBERR_INVALID_COLUMN);
    std::int32_t n = 0, c = 0;
    EXPECT_EQ(ops::QuerySelectCount(h, nullptr, &c), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::QuerySelectCount(0, &n, &c), DBERR_NULL_HSELECT);
    // ht is a live handle, but of a table. A handle of the wrong kind is refused as invalid, while
    // 0 above has a code of its own for null.
    EXPECT_EQ(ops::QuerySelectCount(ht, &n, &c), DBERR_INVALID_HSELECT);
    EXPECT_EQ(ops::QuerySelectCount(h, &n, &c), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(c, 2);
}

TEST_F(SelectReading, GetSelectColumnMapsEachTypeToItsVariant)
{
    makeTable(u"F1 char(5), F2 numeric(6:2), F3 byte, F4 binary(3), F5 smallint, F6 dword, F7 float, F8 real, "
              u"F9 longvarchar, F10 date, F11 boolean");
    // Each value sits where a wrong kind would show: 200 does not fit a signed byte, and
    // 4000000000 is above the signed 32-bit limit of 2147483647, so either would turn negative if
    // read as signed.
    insert({{u"F1", u"AB"}, {u"F2", u"12.50"}, {u"F3", u"200"}, {u"F4", u"0A0B0C"}, {u"F5", u"-3"},
            {u"F6", u"4000000000"}, {u"F7", u"2.5"}, {u"F8", u"0.25"}, {u"F9", u"long words"}, {u"F10", u"20240229"},
            {u"F11", u"T"}});
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        Variant v;
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F1", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_BSTR);
        EXPECT_EQ(v.textValue().str(), u"AB");
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F2", &v), orvo::com::S_OK);
        EXPECT_EQ(v.textValue().str(), u"12.50");
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F3", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_UI1);
        EXPECT_EQ(v.intValue(), 200);
        // Binary columns have no VARIANT form here and are refused with the code for an invalid
        // column, though the column exists. GetSelectBLOB is their way out, and in turn it refuses
        // the byte column F3 below.
        EXPECT_NE(obj->GetSelectColumn(h, 0, u"F4", &v), orvo::com::S_OK);
        EXPECT_EQ(lastError(), DBERR_INVALID_COLUMN);
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F5", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_I2);
        EXPECT_EQ(v.intValue(), -3);
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F6", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_UI4);
        EXPECT_EQ(v.intValue(), 4000000000);
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F7", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_R8);
        // 2.5, and 0.25 below, are exact in binary floating point, even in the 32-bit kind, so
        // they can be compared for equality without a tolerance.
        EXPECT_EQ(v.realValue(), 2.5);
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F8", &v), orvo::com::S_OK);
        EXPECT_EQ(v.vt(), orvo::com::VT_R4);
        EXPECT_EQ(v.realValue(), 0.25);
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F9", &v), orvo::com::S_OK);
        EXPECT_EQ(v.textValue().str(), u"long words");
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F10", &v), orvo::com::S_OK);
        EXPECT_EQ(v.textValue().str(), u"20240229");
        ASSERT_EQ(obj->GetSelectColumn(h, 0, u"F11", &v), orvo::com::S_OK);
        EXPECT_EQ(v.textValue().str(), u"Y"); // the stored form of a true boolean
        ByteArray bytes;
        ASSERT_EQ(obj->GetSelectBLOB(h, 0, u"F4", &bytes), orvo::com::S_OK);
        EXPECT_EQ(bytes, (ByteArray{0x0A, 0x0B, 0x0C}));
        EXPECT_NE(obj->GetSelectBLOB(h, 0, u"F3", &bytes), orvo::com::S_OK);
        EXPECT_EQ(lastError(), DBERR_INVALID_COLUMN);
    }
}

// A list is read by repeating names; names in another order or form, and
// texts that fill their column, must still give each column's own value.
TEST_F(SelectReading, NamesReadInAnyOrderAndFormGiveTheirOwnColumns)
{
    makeTable(u"F1 char(5), F2 dword, F3 char(3), F4 boolean");
    // ABCDE takes up all of char(5), leaving no blank after it to mark its end, while x in char(3)
    // is followed by filling that must not be delivered.
    insert({{u"F1", u"ABCDE"}, {u"F2", u"7"}, {u"F3", u"x"}, {u"F4", u"F"}});
    insert({{u"F1", u"Q"}, {u"F2", u"8"}, {u"F3", u"yz"}, {u"F4", u"T"}});
    struct Read {
        std::int32_t row;
        const char16_t *column;
        const char16_t *value;
    };
    // The first eight reads go through both rows in column order, as a list does. The rest jump
    // between rows and columns and mix in lower case, brackets and numbers, so a guess that the
    // next name follows the last one's column would give a wrong value.
    const Read reads[] = {
        {0, u"F1", u"ABCDE"}, {0, u"F2", u"7"}, {0, u"F3", u"x"}, {0, u"F4", u"N"},
        {1, u"F1", u"Q"}, {1, u"F2", u"8"}, {1, u"F3", u"yz"}, {1, u"F4", u"Y"},
        {1, u"F3", u"yz"}, {0, u"f1", u"ABCDE"}, {1, u"#2", u"8"}, {0, u"4", u"N"},
        {0, u"F3", u"x"}, {1, u"F1", u"Q"}, {0, u"[F2]", u"7"}, {1, u"3", u"yz"},
    };
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        // One variant serves all the reads and starts out holding text. Each read has to replace
        // both kind and value, for instance 7 as a number after ABCDE as text.
        Variant v = Variant::text(BStr(u"left over from before"));
        for (const Read &r : reads) {
            SCOPED_TRACE(std::string(r.column, r.column + std::char_traits<char16_t>::length(r.column)));
            ASSERT_EQ(obj->GetSelectColumn(h, r.row, r.column, &v), orvo::com::S_OK);
            if (v.vt() == orvo::com::VT_BSTR)
                EXPECT_EQ(v.textValue().str(), r.value);
            else
                EXPECT_EQ(dbfixture::u16(std::to_string(v.intValue())), r.value);
        }
    }
}

// Names that begin alike are told apart by the names read before them, and
// an unknown name is refused without disturbing the ones known.
TEST_F(SelectReading, NamesThatBeginAlikeAreToldApart)
{
    makeTable(u"F1 dword, F11 dword, F111 dword");
    insert({{u"F1", u"1"}, {u"F11", u"11"}, {u"F111", u"111"}});
    // Each name is the start of the next longer one. F begins all three but is no column, and
    // F1111 is one character longer than the longest. Each of these two refusals is followed by a
    // good read, which must not be affected.
    expectNameReads({
        {u"F111", 0, 111}, {u"F11", 0, 11}, {u"F1", 0, 1},      {u"F", DBERR_INVALID_COLUMN, 0},
        {u"F1", 0, 1},     {u"F1111", DBERR_INVALID_COLUMN, 0}, {u"F11", 0, 11}, {u"F111", 0, 111},
        {u"F1", 0, 1},     {u"F11", 0, 11},
    });
}

// Long names around the room the select's memo keeps a name in: names
// alike in their first 24 characters, a name of exactly the room and one
// over it, in brackets and after blanks, read in turn by selects that carry
// the memo from one to the next.
TEST_F(SelectReading, LongNamesAroundTheMemosRoomGiveTheirOwnColumns)
{
    // The names have 23, 24, 25, 25 and 1 characters. The values tell them apart: 23 and 24 are
    // the lengths, and 251 and 252 are the two of 25 characters that differ only in their last
    // one.
    makeTable(u"ABCDEFGHIJKLMNOPQRSTUVW dword, ABCDEFGHIJKLMNOPQRSTUVWX dword, "
              u"ABCDEFGHIJKLMNOPQRSTUVWX1 dword, ABCDEFGHIJKLMNOPQRSTUVWX2 dword, K dword");
    insert({{u"ABCDEFGHIJKLMNOPQRSTUVW", u"23"}, {u"ABCDEFGHIJKLMNOPQRSTUVWX", u"24"},
            {u"ABCDEFGHIJKLMNOPQRSTUVWX1", u"251"}, {u"ABCDEFGHIJKLMNOPQRSTUVWX2", u"252"}, {u"K", u"1"}});
    // A comparison that stopped after 24 characters would give 251 for the name ending in 2, and
    // would find a column for the one ending in 3, which does not exist. Blanks ahead of K do not
    // count, and the text 3 is a column number, giving the third column's 251.
    expectNameReads({
        {u"ABCDEFGHIJKLMNOPQRSTUVWX1", 0, 251}, {u"ABCDEFGHIJKLMNOPQRSTUVWX2", 0, 252},
        {u"ABCDEFGHIJKLMNOPQRSTUVWX", 0, 24},   {u"ABCDEFGHIJKLMNOPQRSTUVW", 0, 23},
        {u"K", 0, 1},                           {u"[ABCDEFGHIJKLMNOPQRSTUVWX2]", 0, 252},
        {u"abcdefghijklmnopqrstuvwx1", 0, 251}, {u"                         K", 0, 1},
        {u"ABCDEFGHIJKLMNOPQRSTUVWX3", DBERR_INVALID_COLUMN, 0},
        {u"ABCDEFGHIJKLMNOPQRSTUVWX2", 0, 252}, {u"ABCDEFGHIJKLMNOPQRSTUVWX1", 0, 251},
        {u"ABCDEFGHIJKLMNOPQRSTUVW", 0, 23},    {u"ABCDEFGHIJKLMNOPQRSTUVWX", 0, 24},
        {u"3", 0, 251},                         {u"K", 0, 1},
    }, 3);
}

// Every text type reads as the string reads give it, padding and all; the
// whole numbers, 64-bit ones included, map to VARIANT kinds that hold their
// whole range.
TEST_F(SelectReading, GetSelectColumnTextsMatchTheStringReadsAndNumbersTheirKinds)
{
    makeTable(u"F1 char(8), F2 numeric(8:2), F3 date, F4 time, F5 timestamp, F6 boolean, F7 varchar(8), "
              u"F8 longvarchar, F9 decimal(8), F10 tinyint, F11 word, F12 integer, F13 counter, F14 longint, "
              u"F15 qword");
    // F13 is left out because a counter numbers itself: its first row reads as 1.
    insert({{u"F1", u" a b"}, {u"F2", u"-1.5"}, {u"F3", u"19991231"}, {u"F4", u"235959"},
            {u"F5", u"20240229120000"}, {u"F6", u"F"}, {u"F7", u"v w"}, {u"F8", u""}, {u"F9", u"3.25"},
            {u"F10", u"-7"}, {u"F11", u"65535"}, {u"F12", u"-2000000000"}, {u"F14", u"5"}, {u"F15", u"6"}});
    // Most columns are left unwritten here. The second row then checks that an unwritten column
    // reads the same through the variant as through the string read.
    insert({{u"F1", u"12345678"}, {u"F6", u"T"}, {u"F7", u""}, {u"F8", u"x"}});
    struct Number {
        const char16_t *column;
        orvo::com::VARTYPE vt;
        std::int64_t value; // of the first row
    };
    const Number numbers[] = {
        {u"F10", orvo::com::VT_I1, -7}, {u"F11", orvo::com::VT_UI2, 65535}, {u"F12", orvo::com::VT_I4, -2000000000},
        {u"F13", orvo::com::VT_UI4, 1}, {u"F14", orvo::com::VT_I8, 5}, {u"F15", orvo::com::VT_UI8, 6},
    };
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        for (std::int32_t row = 0; row < 2; ++row) {
            for (const char16_t *c : {u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9"}) {
                SCOPED_TRACE(std::string(c, c + std::char_traits<char16_t>::length(c)) + " row " +
                             std::to_string(row));
                // Starts as a number, so that the text kind seen afterwards can only have come
                // from this read.
                Variant v = Variant::i4(1);
                ASSERT_EQ(obj->GetSelectColumn(h, row, c, &v), orvo::com::S_OK);
                EXPECT_EQ(v.vt(), orvo::com::VT_BSTR);
                // The expected text is what the string read gives for the same row and column, not
                // a literal, so the two ways of reading are held to one another whatever the form
                // of a date or a decimal.
                EXPECT_EQ(v.textValue().str(), text(h, row, c));
            }
        }
        Variant v;
        // Only row 0 is read, as the second row wrote none of these number columns.
        for (const Number &n : numbers) {
            ASSERT_EQ(obj->GetSelectColumn(h, 0, n.column, &v), orvo::com::S_OK);
            EXPECT_EQ(v.vt(), n.vt);
            EXPECT_EQ(v.intValue(), n.value);
        }
    }
}

// Unsigned columns never read as negative numbers, signed ones keep their
// sign, and the 64-bit columns give every bit; the kinds convert back to
// the whole numbers the application reads.
TEST_F(SelectReading, WholeNumbersKeepTheirRangeInTheirVariants)
{
    makeTable(u"T tinyint, B byte, S smallint, W word, D dword, K counter, L longint, Q qword");
    // K is a counter and numbers the rows 1 and 2 by itself. The others get values at or near the
    // ends of their ranges, where a lost sign or a dropped high bit changes the result.
    insert({{u"T", u"-128"}, {u"B", u"255"}, {u"S", u"-32768"}, {u"W", u"40000"}, {u"D", u"4294967295"},
            {u"L", u"-9223372036854775807"}, {u"Q", u"18446744073709551615"}});
    insert({{u"T", u"127"}, {u"B", u"0"}, {u"S", u"32767"}, {u"W", u"65535"}, {u"D", u"0"}, {u"L", u"1"},
            {u"Q", u"9223372036854775808"}});
    struct Case {
        const char16_t *column;
        orvo::com::VARTYPE vt;
        // No single 64-bit integer type holds both -9223372036854775807 and 18446744073709551615,
        // so the expected values of all columns are kept as long double.
        long double first, second;
    } cases[] = {
        {u"T", orvo::com::VT_I1, -128, 127},
        {u"B", orvo::com::VT_UI1, 255, 0},
        {u"S", orvo::com::VT_I2, -32768, 32767},
        {u"W", orvo::com::VT_UI2, 40000, 65535},
        {u"D", orvo::com::VT_UI4, 4294967295.0L, 0},
        {u"K", orvo::com::VT_UI4, 1, 2},
        {u"L", orvo::com::VT_I8, -9223372036854775807.0L, 1},
        {u"Q", orvo::com::VT_UI8, 18446744073709551615.0L, 9223372036854775808.0L},
    };
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.column, c.column + 1));
            for (std::int32_t row = 0; row < 2; ++row) {
                Variant v;
                ASSERT_EQ(obj->GetSelectColumn(h, row, c.column, &v), orvo::com::S_OK);
                EXPECT_EQ(v.vt(), c.vt);
                // The unsigned 64-bit kind needs its own accessor: 9223372036854775808 is already
                // one more than a signed 64-bit number can hold. The other kinds all fit the
                // signed one.
                long double got = c.vt == orvo::com::VT_UI8 ? static_cast<long double>(v.uintValue())
                                                             : static_cast<long double>(v.intValue());
                EXPECT_EQ(got, row ? c.second : c.first);
            }
        }
        Variant w, i4;
        ASSERT_EQ(obj->GetSelectColumn(h, 1, u"W", &w), orvo::com::S_OK);
        // 65535 has all sixteen bits set. Widened as a signed number it would become -1, so 65535
        // shows that the conversion goes by the unsigned kind.
        ASSERT_EQ(orvo::com::changeType(i4, w, orvo::com::VT_I4), orvo::com::S_OK);
        EXPECT_EQ(i4.intValue(), 65535);
    }
}

// A name that two results columns answer to is refused; by number each
// column is still read. (A made table names its columns apart.)
TEST_F(SelectReading, ANameOfTwoColumnsIsAmbiguous)
{
    makeTable(u"F1 dword, F2 dword");
    insert({{u"F1", u"4"}, {u"F2", u"5"}});
    struct Read {
        const char16_t *column;
        std::int32_t code;
        std::int64_t value;
    };
    // Numbers count the results columns F1, F1, F2, not those of the table. So #2 is the second F1
    // and gives 4, and F2's 5 is at #3. The ambiguous name is asked for again at the end in lower
    // case, after good reads.
    const Read reads[] = {
        {u"F1", DBERR_AMBIGUOUS_COL_NAME, 0}, {u"F2", 0, 5}, {u"1", 0, 4}, {u"#2", 0, 4}, {u"#3", 0, 5},
        {u"f1", DBERR_AMBIGUOUS_COL_NAME, 0},
    };
    for (std::int32_t flags : {0, 16}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"F1, F1, F2", flags);
        for (const Read &r : reads) {
            SCOPED_TRACE(std::string(r.column, r.column + std::char_traits<char16_t>::length(r.column)));
            Variant v;
            HRESULT hr = obj->GetSelectColumn(h, 0, r.column, &v);
            EXPECT_EQ(lastError(), r.code);
            if (r.code == 0) {
                ASSERT_EQ(hr, orvo::com::S_OK);
                EXPECT_EQ(v.intValue(), r.value);
            }
        }
    }
}

// The names one select found are carried to the next select of the thread
// only when its columns have the same names: selects of other columns, of
// the same names in another order, with a name twice, and selects still
// open side by side each find their own columns. A long name (kept on the
// heap) is given back with its select.
TEST_F(SelectReading, NamesFoundByOneSelectServeOnlySelectsOfTheSameNames)
{
    makeTable(u"ALongColumnName dword, D dword, C char(5)");
    insert({{u"ALongColumnName", u"1"}, {u"D", u"2"}, {u"C", u"three"}});
    std::int32_t t2 = 0;
    // T2 has the same three names in the opposite order. A column position remembered from T1
    // would therefore point at another column here.
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"C char(5), D dword, ALongColumnName dword", 0, &t2), 0);
    insert({{u"C", u"four"}, {u"D", u"5"}, {u"ALongColumnName", u"6"}}, t2);
    struct Step {
        const char16_t *columns;
        std::int32_t table; // 0 for T1, else T2
        const char16_t *name;
        std::int32_t code;
        const char16_t *value;
    };
    // In T1 ALongColumnName is column 1, while column 1 of T2 is C, so a position carried over in
    // the third step would give four instead of 6. Later steps take D out of the results, where it
    // must no longer be found, or put it in twice, where it must be ambiguous although the steps
    // before it read it well.
    const Step steps[] = {
        {u"*", 0, u"ALongColumnName", 0, u"1"},
        {u"*", 0, u"C", 0, u"three"},
        {u"*", 1, u"ALongColumnName", 0, u"6"},
        {u"*", 1, u"C", 0, u"four"},
        {u"*", 0, u"D", 0, u"2"},
        {u"C, ALongColumnName", 0, u"ALongColumnName", 0, u"1"},
        {u"C, ALongColumnName", 0, u"D", DBERR_INVALID_COLUMN, nullptr},
        {u"D, D, C", 0, u"D", DBERR_AMBIGUOUS_COL_NAME, nullptr},
        {u"D, D, C", 0, u"C", 0, u"three"},
        {u"*", 0, u"d", 0, u"2"},
        {u"*", 0, u"2", 0, u"2"},
        {u"D", 1, u"D", 0, u"5"},
        {u"D", 0, u"D", 0, u"2"},
    };
    // The select of the step before, or 0 at the start. It is freed only after the new one has
    // been read, so from the second step on two selects are open at each read by name.
    std::int32_t open = 0;
    for (const Step &st : steps) {
        SCOPED_TRACE(std::string(st.columns, st.columns + std::char_traits<char16_t>::length(st.columns)) + " " +
                     std::string(st.name, st.name + std::char_traits<char16_t>::length(st.name)));
        std::int32_t h = select(st.columns, 0, -1, nullptr, st.table ? t2 : 0);
        // The select before it, still open, reads its own columns again.
        if (open) {
            // Read by number, since each of these selects has a first column but their names
            // differ. It comes between the making of the new select and its first read by name, so
            // that read follows one on another select.
            Variant before;
            EXPECT_EQ(obj->GetSelectColumn(open, 0, u"1", &before), orvo::com::S_OK);
        }
        Variant v;
        HRESULT hr = obj->GetSelectColumn(h, 0, st.name, &v);
        EXPECT_EQ(lastError(), st.code);
        if (st.code == 0) {
            ASSERT_EQ(hr, orvo::com::S_OK);
            // The columns are of two types, so numbers are turned into decimal text and one
            // expected string serves both.
            std::u16string got = v.vt() == orvo::com::VT_BSTR ? v.textValue().str() : dbfixture::u16(std::to_string(v.intValue()));
            EXPECT_EQ(got, st.value);
        }
        if (open)
            ASSERT_EQ(ops::FreeSelect(open), 0);
        open = h;
    }
}

TEST_F(SelectReading, LongBinaryWithoutAnItemIsAnEmptyArray)
{
    makeTable(u"F1 dword, F2 longvarbinary");
    // The first row is inserted without F2 and so has no long item. The second is built column by
    // column, because its bytes are given by reference to value rather than as text.
    insert({{u"F1", u"1"}});
    std::int32_t hds = 0;
    ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
    ByteArray value{0x01, 0xFF};
    Variant one = Variant::i4(2), bytesRef = Variant::bytesByRef(&value);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F1", &one), 0);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F2", &bytesRef), 0);
    ASSERT_EQ(ops::InsertRow(hds), 0);
    ops::FreeDS(hds);
    std::int32_t h = select(u"*", 0);
    // Not empty at the start, so that an empty array afterwards shows the read cleared it. A row
    // without an item is a success with nothing in it, not an error.
    ByteArray bytes{1, 2};
    ASSERT_EQ(obj->GetSelectBLOB(h, 0, u"F2", &bytes), orvo::com::S_OK);
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(obj->GetSelectBLOB(h, 1, u"F2", &bytes), orvo::com::S_OK);
    EXPECT_EQ(bytes, (ByteArray{0x01, 0xFF}));
}

// The SQL layer's copy of one value: sizes without a buffer, values cut to
// the bytes given, rows without a long item zeroed.
TEST_F(SelectReading, FetchResultColumnGivesSizesAndValuesCutToTheBuffer)
{
    makeTable(u"F1 dword, F2 char(6), F3 longvarchar, F4 longvarbinary");
    std::int32_t hds = 0;
    ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
    ByteArray value{0x10, 0x20, 0x30};
    Variant id = Variant::i4(7), name = Variant::text(BStr(u"ab")), note = Variant::text(BStr(u"hello")),
            bytesRef = Variant::bytesByRef(&value);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F1", &id), 0);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F2", &name), 0);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F3", &note), 0);
    ASSERT_EQ(ops::SetDSColumn(hds, u"F4", &bytesRef), 0);
    ASSERT_EQ(ops::InsertRow(hds), 0);
    ops::FreeDS(hds);
    // Only F1 is written, which leaves the second row without a text item and without a binary
    // one.
    insert({{u"F1", u"8"}}); // no long items
    for (std::int32_t flags : {0, 16, 8}) { // memory table, results view, made table
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        std::int32_t n = 0;
        // Sizes only.
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F1", nullptr, &n, false), 0);
        EXPECT_EQ(n, 4);
        // A size query gives its answer through the count and takes no notice of what stood in it,
        // as the 99 shows.
        n = 99;
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F3", nullptr, &n, false), 0);
        // Sizes are in bytes: hello has five characters of two bytes each, and the terminator is
        // not counted.
        EXPECT_EQ(n, 10);
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F4", nullptr, &n, false), 0);
        EXPECT_EQ(n, 3);
        // Values.
        std::uint32_t number = 0;
        // On the way in the count is the room in bytes and on the way out the size delivered, so
        // it has to be set again before each call that passes a buffer.
        n = 4;
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"#1", &number, &n, false), 0);
        EXPECT_EQ(number, 7u);
        char16_t text[16];
        n = sizeof text;
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F2", text, &n, true), 0);
        EXPECT_EQ(std::u16string(text), u"ab");
        n = 8; // room for three characters and the terminator
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F3", text, &n, false), 0);
        EXPECT_EQ(std::u16string(text), u"hel");
        // Eight bytes hold four 16-bit characters, of which the terminator takes one. The count
        // returned covers the three letters only, 3 * 2 = 6, and the cut is reported as a success.
        EXPECT_EQ(n, 6);
        unsigned char bytes[8] = {};
        // Room for two of the three bytes. Binary values get no terminator, so both are data, and
        // bytes[2] must keep the zero it was initialised with: nothing is written past the count.
        n = 2;
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F4", bytes, &n, false), 0);
        EXPECT_EQ(n, 2);
        EXPECT_EQ(bytes[0], 0x10);
        EXPECT_EQ(bytes[1], 0x20);
        EXPECT_EQ(bytes[2], 0);
        // A row without items: the buffer is zeroed over the count.
        std::memset(bytes, 0xAA, sizeof bytes);
        n = 4;
        EXPECT_EQ(ops::FetchResultColumn(h, 1, u"F4", bytes, &n, false), 0);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(bytes[3], 0);
        EXPECT_EQ(bytes[4], 0xAA);
        // Codes.
        n = 4;
        EXPECT_EQ(ops::FetchResultColumn(0, 0, u"F1", &number, &n, false), DBERR_NULL_HSELECT);
        EXPECT_EQ(ops::FetchResultColumn(h, 0, nullptr, &number, &n, false), DBERR_NULL_PTR_PARAM);
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F1", &number, nullptr, false), DBERR_NULL_PTR_PARAM);
        // A table's handle in place of a select's is invalid, not null, as in QuerySelectCount.
        EXPECT_EQ(ops::FetchResultColumn(ht, 0, u"F1", &number, &n, false), DBERR_INVALID_HSELECT);
        EXPECT_EQ(ops::FetchResultColumn(h, 0, u"F9", &number, &n, false), DBERR_INVALID_COLUMN);
        n = 4;
        // The rows are at 0 and 1, so offset 2 is one past the end. Unlike a variant left alone by
        // a refused read, the count is written here: it goes from 4 to 0.
        EXPECT_EQ(ops::FetchResultColumn(h, 2, u"F1", &number, &n, false), DBERR_NO_DATA);
        EXPECT_EQ(n, 0);
    }
}

TEST_F(SelectReading, TooWideTextForTheValueBufferGives1160)
{
    makeTable(u"F1 char(300)");
    // One character is enough to be refused: the declared width of 300 decides, not the length of
    // the text stored.
    insert({{u"F1", u"x"}});
    std::int32_t h = select(u"*", 0);
    Variant v = Variant::i4(5);
    EXPECT_NE(obj->GetSelectColumn(h, 0, u"F1", &v), orvo::com::S_OK);
    EXPECT_EQ(lastError(), DBERR_INSUFFICIENT_SPACE);
}

TEST_F(SelectReading, ResultsStringQuotesCommasAndWritesHexOnRequest)
{
    makeTable(u"F1 char(5), F2 long, F3 longvarchar");
    insert({{u"F1", u"a,b"}, {u"F2", u"-5"}, {u"F3", u"some text"}});
    insert({{u"F1", u""}, {u"F2", u"7"}});
    std::int32_t h = select(u"*", 0);
    BStr row;
    ASSERT_EQ(obj->GetResultsString(h, 0, 0, &row), orvo::com::S_OK);
    // The comma inside the first value is why it gets quotes. A long text is not spelled out but
    // stands as [text].
    EXPECT_EQ(row.str(), u"\"a,b\",-5,[text]");
    ASSERT_EQ(obj->GetResultsString(h, 0, 1, &row), orvo::com::S_OK);
    // The third argument asks for hexadecimal numbers. -5 is written as its 32-bit two's
    // complement, 4294967296 - 5 = 4294967291 = FFFFFFFB, and the texts stay as they were.
    EXPECT_EQ(row.str(), u"\"a,b\",FFFFFFFB,[text]");
    // An empty first value: the second follows without a comma.
    ASSERT_EQ(obj->GetResultsString(h, 1, 0, &row), orvo::com::S_OK);
    // F3 was never written in this row and yet stands as [text], so the mark does not tell whether
    // there is an item.
    EXPECT_EQ(row.str(), u"7,[text]");
}

TEST_F(SelectReading, ColumnStringsOfNumbersAndLongTexts)
{
    makeTable(u"F1 float, F2 real, F3 varchar(3000), F4 dword, F5 smallint");
    insert({{u"F1", u"2.5"}, {u"F2", u"2"}, {u"F3", std::u16string(2100, u'z')}, {u"F4", u"4294967295"},
            {u"F5", u"-2"}});
    std::int32_t h = select(u"*", 0);
    EXPECT_EQ(text(h, 0, u"F1"), u"2.5");
    // A whole number in a real column still gets a decimal place: 2 reads back as 2.0.
    EXPECT_EQ(text(h, 0, u"F2"), u"2.0");
    EXPECT_EQ(text(h, 0, u"F4"), u"4294967295");
    EXPECT_EQ(text(h, 0, u"F5"), u"-2");
    std::int32_t rc = 0;
    std::u16string cut = text(h, 0, u"F3", &rc);
    EXPECT_EQ(rc, DBERR_INSUFFICIENT_SPACE);
    // A text that is too long gives both a code and a result: the first 2047 of the 2100
    // characters are delivered, so a caller that ignores the code gets a shortened value.
    EXPECT_EQ(cut, std::u16string(2047, u'z'));
}

TEST_F(SelectReading, ADynamicSelectReadAfterASortDeliversTheNewOrder)
{
    makeTable(u"F1 dword");
    for (std::int32_t v : {3, 1, 2})
        insert({{u"F1", dbfixture::u16(std::to_string(v))}});
    std::int32_t h = select(u"*", 16);
    // Reading before the sort matters: the rows have been delivered once in the order of
    // insertion, and nothing kept from that may be served again after the sort.
    EXPECT_EQ(column(h, u"F1"), u"3 1 2");
    ASSERT_EQ(ops::SortResults(h, u"F1", 0), 0);
    EXPECT_EQ(column(h, u"F1"), u"1 2 3");
}

TEST_F(SelectReading, ADynamicRowDeletedAfterTheSelectIsNotDelivered)
{
    makeTable(u"F1 dword");
    insertNumbered(3);
    std::int32_t h = select(u"*", 16);
    std::int32_t hexp = 0, n = 0;
    // The row with 2 stands at offset 1 of the select made above. Deleting it leaves a gap: offset
    // 1 is refused as deleted, and the rows behind it do not move up, so offset 2 still gives 3.
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 = 2", &hexp), 0);
    ASSERT_EQ(ops::DeleteRows(ht, hexp, &n), 0);
    ops::FreeExpression(hexp);
    std::int32_t rc = 0;
    text(h, 1, u"F1", &rc);
    EXPECT_EQ(rc, DBERR_RECORD_DELETED);
    EXPECT_EQ(text(h, 2, u"F1"), u"3");
}

// The application reads every list this way.
TEST_F(SelectReading, TheApplicationsListReadingPathThroughTheInterface)
{
    std::int32_t hinst = 0, hdb2 = 0, table = 0;
    ASSERT_EQ(obj->CreateInstance(&hinst), orvo::com::S_OK);
    std::string file = dir.file("List.pjd");
    { std::ofstream(file).close(); }
    // Owns the characters that path points to, so it has to outlive both CreateDb and OpenDb.
    BStr pathText(dbfixture::u16(file));
    const char16_t *path = pathText.c_str();
    ASSERT_EQ(obj->CreateDb(hinst, path, u"2", u"karst2", dbfixture::kAppCreate), orvo::com::S_OK);
    ASSERT_EQ(obj->OpenDb(hinst, path, dbfixture::kAppOpen, u"Orvo", u"", u"", 0, &hdb2),
              orvo::com::S_OK);
    ASSERT_EQ(obj->CreateTable(hdb2, u"T5", u"F1 dword, F2 char(20), F3 smallint", 0, &table),
              orvo::com::S_OK);
    struct R {
        std::int32_t id;
        const char16_t *name;
        std::int16_t group;
    };
    // Neither the ids nor the groups are in order, so the sorted result cannot come about by
    // chance, and the -1 shows whether the sort treats F3 as signed.
    const R rows[] = {{4, u"Hall", 2}, {1, u"Kitchen", 1}, {3, u"Porch", 2}, {2, u"Attic", 1}, {5, u"Den", -1}};
    for (const R &r : rows) {
        std::int32_t hds = 0;
        // A row goes in by a fixed sequence: create hds over the table, set the columns, insert,
        // free. Each row uses a new one, so no value is carried over from the row before.
        ASSERT_EQ(obj->CreateDS(table, &hds), orvo::com::S_OK);
        Variant id = Variant::i4(r.id), name = Variant::text(BStr(r.name)), group = Variant::i2(r.group);
        ASSERT_EQ(obj->SetDSColumn(hds, u"F1", &id), orvo::com::S_OK);
        ASSERT_EQ(obj->SetDSColumn(hds, u"F2", &name), orvo::com::S_OK);
        ASSERT_EQ(obj->SetDSColumn(hds, u"F3", &group), orvo::com::S_OK);
        ASSERT_EQ(obj->InsertRow(hds), orvo::com::S_OK);
        ASSERT_EQ(obj->FreeDS(hds), orvo::com::S_OK);
    }
    std::int32_t h = 0, n = 0, columns = 0;
    ASSERT_EQ(obj->SelectRows(table, u"*", 0, 0, 0, -1, 0, &h), orvo::com::S_OK);
    // Sorts the select's results in place, by F3 and then by F1 among equal values of F3. It comes
    // before the reading loop, whose offsets then follow the sorted order.
    ASSERT_EQ(obj->SortResults(h, u"F3,F1", 0), orvo::com::S_OK);
    ASSERT_EQ(obj->QuerySelectCount(h, &n, &columns), orvo::com::S_OK);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(columns, 3);
    std::u16string seen;
    for (std::int32_t i = 0; i < n; ++i) {
        Variant id, name, group;
        ASSERT_EQ(obj->GetSelectColumn(h, i, u"F1", &id), orvo::com::S_OK);
        ASSERT_EQ(obj->GetSelectColumn(h, i, u"F2", &name), orvo::com::S_OK);
        ASSERT_EQ(obj->GetSelectColumn(h, i, u"F3", &group), orvo::com::S_OK);
        seen += dbfixture::u16(std::to_string(group.intValue()) + ":" + std::to_string(id.intValue()) + ":") +
                name.textValue().str() + u" ";
    }
    // Group, id and name of each row. -1 leads because a smallint is signed; group 1 follows with
    // ids 1 and 2, then group 2 with 3 and 4.
    EXPECT_EQ(seen, u"-1:5:Den 1:1:Kitchen 1:2:Attic 2:3:Porch 2:4:Hall ");
    EXPECT_EQ(obj->FreeSelect(h), orvo::com::S_OK);
    // The handle is used up by the first free, so a second one is refused and leaves a code behind
    // rather than passing quietly.
    EXPECT_NE(obj->FreeSelect(h), orvo::com::S_OK);
    EXPECT_EQ(lastError(), DBERR_INVALID_HSELECT);
    EXPECT_EQ(obj->CloseDb(hdb2), orvo::com::S_OK);
    EXPECT_EQ(obj->ShutdownInstance(hinst), orvo::com::S_OK);
}

} // namespace

namespace {

// Through the interface a refused value fails with the engine's code and
// its message; a text that is no number leaves the column as it was, a
// number out of range is written cut to the column.
TEST_F(SelectReading, RefusedValueFailsWithTheEngineCodeAndItsText)
{
    makeTable(u"I integer, B byte");
    std::int32_t hds = 0;
    ASSERT_EQ(obj->CreateDS(ht, &hds), orvo::com::S_OK);
    Variant five = Variant::i4(5), abc = Variant::text(BStr(u"abc")), big = Variant::i4(300);
    // Both columns hold 5 before the bad values come, so a column left as it was can be told from
    // one that was emptied or overwritten.
    ASSERT_EQ(obj->SetDSColumn(hds, u"I", &five), orvo::com::S_OK);
    ASSERT_EQ(obj->SetDSColumn(hds, u"B", &five), orvo::com::S_OK);
    struct Case {
        const char16_t *column;
        const Variant *value;
        std::int32_t code;
    } cases[] = {{u"I", &abc, DBERR_INVALID_NUMDIGIT}, {u"B", &big, DBERR_NUMERIC_OUT_OF_RANGE}};
    for (const Case &c : cases) {
        // The status returned is derived from the engine's code, and the same code is read back
        // through lastError(). The error record is fetched within the loop, so each refusal has to
        // supply a description of its own.
        EXPECT_EQ(obj->SetDSColumn(hds, c.column, c.value), static_cast<orvo::com::HRESULT>(failureStatus(c.code)));
        EXPECT_EQ(lastError(), c.code);
        orvo::com::ErrorRecord e;
        ASSERT_EQ(orvo::com::getErrorInfo(e), orvo::com::S_OK);
        EXPECT_FALSE(e.description.empty());
    }
    // The refusals do not spoil hds: the row can still be inserted with what its columns hold.
    ASSERT_EQ(obj->InsertRow(hds), orvo::com::S_OK);
    obj->FreeDS(hds);
    std::int32_t h = select(u"*", 0);
    EXPECT_EQ(text(h, 0, u"I"), u"5");
    // 300 cut to eight bits is 300 - 256 = 44. The call reported a failure and the value was
    // changed nonetheless, whereas I, given a text that is no number, keeps its 5.
    EXPECT_EQ(text(h, 0, u"B"), u"44");
}

// The text kinds read as a whole: blanks and zeros are found several
// characters at a time, so every length of value and run of blanks in every
// width around those steps must read as its string form (which finds them
// one by one), in each kind of select and row after row.
TEST_F(SelectReading, TextsOfEveryLengthAndBlankRunReadAsTheirStringForms)
{
    // Gives 27 columns, C, D and N in each width from 1 to 9, in the order C1, D1, N1, C2 and so
    // on.
    std::u16string spec;
    for (int w = 1; w <= 9; ++w) {
        std::u16string n = dbfixture::u16(std::to_string(w));
        spec += (spec.empty() ? u"" : u", ") + (u"C" + n + u" char(" + n + u"), ") + (u"D" + n + u" decimal(" + n +
                u"), ") + (u"N" + n + u" numeric(" + n + u":0)");
    }
    makeTable(spec.c_str());
    // Values of every length up to the width, with blanks before, inside
    // and (for the texts) after the letters.
    struct Expected {
        std::u16string name, value;
    };
    std::vector<std::vector<Expected>> rows;
    // A deque does not move its elements when more are added at the end. In a vector a growing
    // store would move the strings, and short ones may keep their characters inside the object, so
    // addresses taken earlier would go stale.
    std::deque<std::u16string> names; // the rows name their columns by address
    for (int w = 1; w <= 9; ++w)
        for (const char16_t *kind : {u"C", u"D", u"N"})
            names.push_back(kind + dbfixture::u16(std::to_string(w)));
    // Returns the address of the stored name, not of the temporary passed in, which is gone once
    // the statement ends. The name must be in the list, as the result of the search is used
    // without a check.
    auto nameOf = [&names](const std::u16string &name) { return std::find(names.begin(), names.end(), name)->c_str(); };
    // Ten lengths in three shapes make 30 rows. In columns narrower than the length the value is
    // cut to the width, so each of them is also filled to its last character.
    for (int len = 0; len <= 9; ++len)
        for (int shape = 0; shape < 3; ++shape) {
            Row row;
            std::vector<Expected> expected;
            for (int w = 1; w <= 9; ++w) {
                std::u16string n = dbfixture::u16(std::to_string(w));
                int l = std::min(len, w);
                std::u16string text, digits;
                for (int k = 0; k < l; ++k) {
                    // Shape 0 has no blanks, shape 1 has them at places 1, 4 and 7, and shape 2
                    // throughout its first half. For length 5 this gives "abcde", "a cd " and "
                    // cde".
                    bool blank = (shape == 1 && k % 3 == 1) || (shape == 2 && k < l / 2);
                    text += blank ? u' ' : static_cast<char16_t>(u'a' + k);
                    digits += static_cast<char16_t>(u'1' + k % 9);
                }
                row.push_back({nameOf(u"C" + n), text});
                // Blanks at the end cannot be told from the column's filling and are not
                // delivered, while those in front and inside are: "a cd " is expected as "a cd".
                // For an empty text the search gives npos, and adding 1 wraps to 0, so the result
                // is empty.
                std::u16string trimmed = text.substr(0, text.find_last_not_of(u' ') + 1);
                if (text.find_first_not_of(u' ') == std::u16string::npos)
                    trimmed.clear();
                expected.push_back({u"C" + n, trimmed});
                // At length 0 there are no digits, and the number columns are left out of the
                // insert altogether rather than given an empty text.
                if (!digits.empty()) {
                    row.push_back({nameOf(u"D" + n), digits});
                    row.push_back({nameOf(u"N" + n), digits});
                    expected.push_back({u"D" + n, digits});
                    expected.push_back({u"N" + n, digits});
                }
            }
            insert(row);
            rows.push_back(expected);
        }
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        std::int32_t h = select(u"*", flags);
        // The offsets are used below as indexes into rows, which relies on the select having one
        // row for each insert and delivering them in that order.
        ASSERT_EQ(count(h), static_cast<std::int32_t>(rows.size()));
        Variant v;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (const Expected &e : rows[r]) {
                SCOPED_TRACE(std::string(e.name.begin(), e.name.end()) + " row " + std::to_string(r));
                ASSERT_EQ(obj->GetSelectColumn(h, static_cast<std::int32_t>(r), e.name.c_str(), &v), orvo::com::S_OK);
                ASSERT_EQ(v.vt(), orvo::com::VT_BSTR);
                EXPECT_EQ(v.textValue().str(), e.value);
                // Checked against both the value worked out above and the string form, so an error
                // shared by the two ways of reading would still be seen.
                EXPECT_EQ(v.textValue().str(), text(h, static_cast<std::int32_t>(r), e.name.c_str()));
            }
        // Columns never written read as their string forms too.
        for (int w = 1; w <= 9; ++w) {
            // Row 0 was inserted with length 0, so its N columns were never written. What they
            // read as is not fixed here, only that both ways agree.
            std::u16string name = u"N" + dbfixture::u16(std::to_string(w));
            ASSERT_EQ(obj->GetSelectColumn(h, 0, name.c_str(), &v), orvo::com::S_OK);
            EXPECT_EQ(v.textValue().str(), text(h, 0, name.c_str()));
        }
    }
}

// Names read in cycles of every length, shorter and longer than the memo
// of names, forwards and backwards, row after row: each gives its own column.
TEST_F(SelectReading, NameCyclesOfEveryLengthAroundTheMemoGiveTheirColumns)
{
    std::u16string spec;
    for (int c = 1; c <= 11; ++c)
        spec += (c > 1 ? u", F" : u"F") + dbfixture::u16(std::to_string(c)) + u" dword";
    makeTable(spec.c_str());
    std::deque<std::u16string> names; // the rows name their columns by address
    for (int c = 1; c <= 11; ++c)
        names.push_back(u"F" + dbfixture::u16(std::to_string(c)));
    for (int r = 0; r < 4; ++r) {
        Row row;
        // The value names its own place: row 3, column 11 holds 311. A wrong row shows in the
        // hundreds and a wrong column in the rest.
        for (int c = 1; c <= 11; ++c)
            row.push_back({names[c - 1].c_str(), dbfixture::u16(std::to_string(100 * r + c))});
        insert(row);
    }
    for (std::int32_t flags : {0, 16, 8}) {
        SCOPED_TRACE(flags);
        for (int cycle = 1; cycle <= 11; ++cycle) {
            SCOPED_TRACE(cycle);
            // Each cycle length starts on a new select, which is read forwards over all four rows
            // and then backwards over them.
            std::int32_t h = select(u"*", flags);
            for (int backwards = 0; backwards < 2; ++backwards)
                for (std::int32_t r = 0; r < 4; ++r)
                    for (int k = 0; k < cycle; ++k) {
                        // Forwards the columns run from 1 to cycle, backwards from cycle to 1. A
                        // cycle of 3 reads 1, 2, 3 in each row, then 3, 2, 1, so a guess at the
                        // next name learned in the first pass is wrong in the second.
                        int c = backwards ? cycle - k : k + 1;
                        // Now and then the same column by number or in other case.
                        std::u16string name = (k == 2 ? u"f" : u"F") + dbfixture::u16(std::to_string(c));
                        // Replaces the name made above. The fifth read of a row goes by number and
                        // the third in lower case, so cycles of one or two names use the plain
                        // form only.
                        if (k == 4)
                            name = u"#" + dbfixture::u16(std::to_string(c));
                        Variant v;
                        ASSERT_EQ(obj->GetSelectColumn(h, r, name.c_str(), &v), orvo::com::S_OK)
                            << std::string(name.begin(), name.end());
                        EXPECT_EQ(v.intValue(), 100 * r + c) << std::string(name.begin(), name.end());
                    }
            ASSERT_EQ(ops::FreeSelect(h), 0);
        }
    }
}

// A select read value by value and then freed, or made over a table whose
// columns were rebuilt or that was dropped, is refused at the very next
// read; the select made next (which may take the freed one's record) reads
// its own table.
TEST_F(SelectReading, AReadAfterTheSelectOrItsTableWentIsRefused)
{
    std::int32_t t2 = 0;
    // A way to make a select stale. remove gets the select's handle, but the three ways that
    // change the table ignore it and work on whatever table ht names when they are called.
    struct Way {
        const char *name;
        std::function<std::int32_t(std::int32_t select)> remove;
    };
    // The order counts: the column E dropped by the third way is the one added by the second, and
    // the table is then back to A and B. Dropping the table comes last, as the others need it.
    const Way ways[] = {
        {"freed", [](std::int32_t h) { return ops::FreeSelect(h); }},
        {"columns added", [this](std::int32_t) { return ops::AddTableColumns(ht, u"E dword"); }},
        {"columns dropped", [this](std::int32_t) { return ops::DropTableColumns(ht, u"E"); }},
        {"table dropped", [this](std::int32_t) { return ops::DropTable(ht, 0); }},
    };
    makeTable(u"A dword, B char(6)");
    insert({{u"A", u"1"}, {u"B", u"one"}});
    ASSERT_EQ(ops::CreateTable(hdb, u"T2", u"B char(6), A dword", 0, &t2), 0);
    insert({{u"B", u"two"}, {u"A", u"2"}}, t2);
    for (std::int32_t flags : {0, 16, 8})
        for (const Way &way : ways) {
            SCOPED_TRACE(std::to_string(flags) + " " + way.name);
            // After the last way of a round the table is gone, so the next kind of select starts
            // on a new one with the same columns and the same row.
            if (!ht) {
                makeTable(u"A dword, B char(6)");
                insert({{u"A", u"1"}, {u"B", u"one"}});
            }
            std::int32_t h = select(u"*", flags);
            Variant v;
            // Both names are read three times over, so whatever the select remembers about its
            // columns is in place before it is made stale.
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(obj->GetSelectColumn(h, 0, u"A", &v), orvo::com::S_OK);
                ASSERT_EQ(obj->GetSelectColumn(h, 0, u"B", &v), orvo::com::S_OK);
            }
            EXPECT_EQ(v.textValue().str(), u"one");
            ASSERT_EQ(way.remove(h), 0);
            // Marks the table as gone, which makes the next pass create it again.
            if (std::string(way.name) == "table dropped")
                ht = 0;
            // Made before the old handle is tried, so that it may take over what the old select
            // gave up. T2 has its columns the other way round and other values, so a read of h
            // that reached this select would not go unnoticed.
            std::int32_t next = select(u"*", flags, -1, nullptr, t2);
            v = Variant::i4(-1);
            EXPECT_NE(obj->GetSelectColumn(h, 0, u"A", &v), orvo::com::S_OK);
            EXPECT_EQ(lastError(), DBERR_INVALID_HSELECT);
            EXPECT_EQ(v.intValue(), -1);
            ASSERT_EQ(obj->GetSelectColumn(next, 0, u"A", &v), orvo::com::S_OK);
            EXPECT_EQ(v.intValue(), 2);
            ASSERT_EQ(obj->GetSelectColumn(next, 0, u"B", &v), orvo::com::S_OK);
            EXPECT_EQ(v.textValue().str(), u"two");
            // Asked once more after good reads on the new select: those must not bring the old
            // handle back to life.
            EXPECT_NE(obj->GetSelectColumn(h, 0, u"B", &v), orvo::com::S_OK);
            EXPECT_EQ(lastError(), DBERR_INVALID_HSELECT);
            // The result is not checked, since it differs by way: in the first one h has been
            // freed already, while a select whose table was changed or dropped still has to be
            // given back.
            ops::FreeSelect(h);
            ASSERT_EQ(ops::FreeSelect(next), 0);
        }
}

} // namespace

// An expression and a select made over a table answer that table, its
// database and its instance, and a dropped table's are refused.
TEST_F(SelectReading, RecordsMadeOverATableAnswerTheirOwners)
{
    makeTable(u"F1 dword");
    insertNumbered(3);
    std::int32_t hinst = 0;
    ASSERT_EQ(QueryInstanceHandle(hdb, &hinst), 0);
    std::int32_t hexp = 0;
    ASSERT_EQ(ops::QuickExpression(ht, u"F1 = 2", &hexp), 0);
    std::int32_t h = select(u"*", 0);
    // Expressions and selects are records of different kinds, but the same three queries must lead
    // from either of them to the table, the database and the instance.
    for (std::int32_t made : {hexp, h}) {
        SCOPED_TRACE(made);
        std::int32_t out = -1;
        EXPECT_EQ(QueryDbHandle(made, &out), 0);
        EXPECT_EQ(out, hdb);
        EXPECT_EQ(QueryInstanceHandle(made, &out), 0);
        EXPECT_EQ(out, hinst);
        EXPECT_EQ(QueryTbHandle(made, &out), 0);
        EXPECT_EQ(out, ht);
    }
    std::int32_t exact = 0;
    // Made by ops directly and not by select(), so it is put into the fixture's list by hand. With
    // hexp only the row holding 2 qualifies, and it stands at offset 0.
    ASSERT_EQ(ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &exact, 0), 0);
    selects.push_back(exact);
    EXPECT_EQ(text(exact, 0, u"F1"), u"2");
    ASSERT_EQ(ops::DropTable(ht, 0), 0);
    std::int32_t again = 0;
    // Selecting from a dropped table is refused over the table's handle, with or without an
    // expression, even though hexp itself has not been freed. The output handle stays 0 in both
    // cases.
    EXPECT_EQ(ops::SelectRows(ht, u"*", 0, 0, 0, -1, &again, 0), DBERR_INVALID_HTABLE);
    EXPECT_EQ(ops::SelectRows(ht, u"*", hexp, 0, 0, -1, &again, 0), DBERR_INVALID_HTABLE);
    EXPECT_EQ(again, 0);
    std::int32_t n = -1;
    EXPECT_EQ(ops::QuerySelectCount(h, &n, nullptr), DBERR_INVALID_HSELECT);
    // Dropping the table makes these records useless for queries but does not free them. Each must
    // still be given back, and that succeeds without the table.
    EXPECT_EQ(ops::FreeExpression(hexp), 0);
    EXPECT_EQ(ops::FreeSelect(h), 0);
    EXPECT_EQ(ops::FreeSelect(exact), 0);
    // The handles are freed and the table is dropped, so the list and ht are cleared to leave the
    // fixture nothing stale to work on.
    selects.clear();
    ht = 0;
}
