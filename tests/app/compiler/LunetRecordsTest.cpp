/*
 * Compares the byte images of the Lunet record classes with literal bytes. A test fills a record
 * through its setters, reads it back with Bytes() or a getter, and so fixes field order, word
 * order and size. Indexes start at 0; an index out of range stores nothing and reads as 0. The
 * last two tests run on a log fixture instead and search the log text for the member that refused
 * an index or failed to store.
 */
#include <gtest/gtest.h>

#include "app/compiler/CStructures.h"
#include "app/compiler/LunetRecords.h"

namespace orvo::compiler {
namespace {

ByteArray seq(int from, int to)
{
    // Both ends are included, so seq(1, 16) gives 16 bytes; from greater than to gives an empty
    // array.
    ByteArray b;
    for (int i = from; i <= to; ++i)
        b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

ByteArray cat(ByteArray a, const ByteArray &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LunetRecords, FreshRecordImages)
{
    EXPECT_EQ(CStructKeypad().Bytes(), ByteArray(8, 0));
    EXPECT_EQ(CStructGTL().Bytes(), ByteArray(4, 0));
    EXPECT_EQ(CStructPirroZones().Bytes(), ByteArray(2, 0));
    EXPECT_EQ(CStructPirro().Bytes(), ByteArray{0});
    EXPECT_EQ(CStructMacro().Bytes(), ByteArray{0});
    EXPECT_EQ(CStructCmdHeader().Bytes(), ByteArray(2, 0));
    // A fresh page is not all zeros: 16 key codes numbered 1 to 16 come first, then 16 two-byte
    // GTL indexes.
    EXPECT_EQ(CStructPage().Bytes(), cat(seq(1, 16), ByteArray(32, 0)));
}

TEST(LunetRecords, PageAsSenseTriggerKeepsItsOrdinals)
{
    CStructPage p;
    p.SetGTLNdx(15, 0x0102);
    // Only the key codes change here, to 0, 1, 2, 3 and twelve zeros. The index set before the
    // call must survive it, at bytes 30 and 31 of the GTL part.
    p.PrepareForSenseTrigger();
    p.SetGTLNdx(0, 7);
    ByteArray want = cat(seq(0, 3), ByteArray(12, 0));
    ByteArray gtl(32, 0);
    gtl[1] = 7;
    gtl[30] = 1;
    gtl[31] = 2;
    EXPECT_EQ(p.Bytes(), cat(want, gtl));
}

TEST(LunetRecords, WordsHighByteFirstAndSigned)
{
    CStructGTL g;
    g.SetTier1Ndx(1);
    g.SetTier2Ndx(300);
    EXPECT_EQ(g.Bytes(), (ByteArray{0x00, 0x01, 0x01, 0x2C}));
    // An offset of 40000 is held as its 16-bit pattern.
    g.SetTier1Ndx(static_cast<std::int16_t>(40000));
    // 40000 is 0x9C40, which reads back as 40000 - 65536 = -25536; the second word stays as it
    // was.
    EXPECT_EQ(g.Bytes(), (ByteArray{0x9C, 0x40, 0x01, 0x2C}));
    EXPECT_LT(g.Tier1Ndx(), 0);

    CStructPirroZones z;
    z.SetPirroNdx(0x1234);
    EXPECT_EQ(z.Bytes(), (ByteArray{0x12, 0x34}));
    CStructKeypad k;
    k.SetPageNdx(3, 0x0203);
    EXPECT_EQ(k.Bytes(), (ByteArray{0, 0, 0, 0, 0, 0, 2, 3}));
}

TEST(LunetRecords, MacroEntriesGrowOnDemand)
{
    CStructMacro m;
    // Setting entry 3 creates entries 0 to 2 as zeros. An entry is a header word and a command
    // word, so the image has 1 + 4 * 4 = 17 bytes and entry 3's command word sits at 15 and 16.
    m.SetCmdNdx(3, 0x0A0B);
    EXPECT_EQ(m.CommandCount(), 4);
    ByteArray want(17, 0);
    want[0] = 4;
    want[15] = 0x0A;
    want[16] = 0x0B;
    EXPECT_EQ(m.Bytes(), want);
    m.SetHeaderNdx(0, 2);
    EXPECT_EQ(m.HeaderNdx(0), 2);
    EXPECT_EQ(m.Bytes()[2], 2);
    // Reading past the entries answers 0.
    EXPECT_EQ(m.CmdNdx(4), 0);
    EXPECT_EQ(m.CommandCount(), 4);
}

TEST(LunetRecords, MacroCountIsOneByte)
{
    CStructMacro m;
    for (int i = 0; i < 256; ++i)
        m.SetCmdNdx(static_cast<std::int16_t>(i), static_cast<std::int16_t>(i));
    // The last pass, index 255, would need a count of 256, which one byte cannot hold, so that
    // entry is refused and 255 remain.
    EXPECT_EQ(m.CommandCount(), 255);
    EXPECT_EQ(m.Bytes().size(), 1u + 4u * 255u);
    EXPECT_EQ(m.Bytes()[0], 255);
}

TEST(LunetRecords, HeaderConditions)
{
    CStructCmdHeader h;
    h.SetHeaderType(9);
    h.SetHeaderParameter(4);
    // Until a condition count is set, the image ends after type and parameter, without a count
    // byte.
    EXPECT_EQ(h.Bytes(), (ByteArray{9, 4}));
    h.SetConditionCount(2);
    h.SetCondition(0, 0x11);
    h.SetCondition(1, 0x22);
    EXPECT_EQ(h.Bytes(), (ByteArray{9, 4, 2, 0x11, 0x22}));
    // A new count replaces what was set.
    h.SetConditionCount(3);
    EXPECT_EQ(h.Bytes(), (ByteArray{9, 4, 3, 0, 0, 0}));
    // Outside the list: nothing stored, 0 read.
    h.SetCondition(3, 5);
    EXPECT_EQ(h.Condition(3), 0);
    EXPECT_EQ(h.Bytes().size(), 6u);
}

TEST(LunetRecords, PirroEntries)
{
    CStructPirro p;
    p.SetCmdCodeCount(1);
    p.SetCmdCode(0, 0x40);
    p.SetMacroNdx(0, 0x0105);
    // Raising the count keeps the entries set.
    p.SetCmdCodeCount(2);
    p.SetCmdCode(1, 0x41);
    // An entry is a code byte followed by a macro word, so two entries take 1 + 2 * 3 bytes. The
    // second macro index was not set and stays 0.
    EXPECT_EQ(p.Bytes(), (ByteArray{2, 0x40, 0x01, 0x05, 0x41, 0, 0}));
    // An entry past the count is refused.
    p.SetCmdCode(2, 0x42);
    EXPECT_EQ(p.CmdCode(2), 0);
    EXPECT_EQ(p.Bytes().size(), 7u);
}

TEST(LunetRecords, FixedIndexesOutsideRangeStoreNothing)
{
    CStructKeypad k;
    k.SetPageNdx(4, 9);
    k.SetPageNdx(-1, 9);
    EXPECT_EQ(k.Bytes(), ByteArray(8, 0));
    EXPECT_EQ(k.PageNdx(4), 0);
    CStructPage p;
    p.SetGTLNdx(16, 9);
    p.SetGTLKeyCode(16, 9);
    // Compared with a fresh page rather than with zeros, because the key codes 1 to 16 are already
    // there.
    EXPECT_EQ(p.Bytes(), CStructPage().Bytes());
}

} // namespace
} // namespace orvo::compiler

#include "tests/app/model/LogFixture.h"

namespace orvo::compiler {
namespace {

class RecordLogTest : public listtest::LogTest {};

TEST_F(RecordLogTest, RefusedIndexesAreLoggedUnderTheMember)
{
    // The indexes are the first ones refused: 16 after a page's 16 keys, 4 after a keypad's four
    // pages, and 255, which would be the 256th macro entry.
    CStructPage().SetGTLNdx(16, 1);
    CStructKeypad().PageNdx(4);
    CStructMacro m;
    m.SetCmdNdx(255, 1);
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Proc: TovrinPelvanLunet.CStructPage.GTLNdx")));
    EXPECT_TRUE(text.contains(QStringLiteral("Module: TovrinPelvanLunet.CStructKeypad")));
    EXPECT_TRUE(text.contains(QStringLiteral("Error No: 9")));
    EXPECT_TRUE(text.contains(QStringLiteral("Proc: TovrinPelvanLunet.CStructMacro.CmdNdx")));
    EXPECT_TRUE(text.contains(QStringLiteral("Error No: 6")));
}

TEST_F(RecordLogTest, StoreFailureIsLogged)
{
    CStructures set;
    CStructPirro big;
    big.SetCmdCodeCount(255);
    // The loop ends only when a store fails, so large records of 1 + 3 * 255 = 766 bytes keep the
    // number of passes low.
    while (!set.ErrorGenerated())
        set.AddPirro(big);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CStructures.AddPirro")));
}

} // namespace
} // namespace orvo::compiler
