// The control-character mnemonics.
#include "Rs232Fixture.h"

#include "app/rs232/CRS232Const.h"

using namespace orvo::rs232;

using Rs232Const = Rs232Test;

TEST_F(Rs232Const, BytesShowAsMnemonicsOrThemselves)
{
    // Bytes 0 to 31 have mnemonics; from 32 on a byte shows as its own character, even the control
    // character 127. Byte 12 is spelled FP in this table.
    const CRS232Const &k = *MRs232ObjHandles::RS232ConstantsObj();
    EXPECT_EQ(k.GetCharAscii(12), QStringLiteral("FP"));
    EXPECT_EQ(k.GetCharAscii(0), QStringLiteral("NUL"));
    EXPECT_EQ(k.GetCharAscii(31), QStringLiteral("US"));
    EXPECT_EQ(k.GetCharAscii(32), QStringLiteral(" "));
    EXPECT_EQ(k.GetCharAscii(65), QStringLiteral("A"));
    EXPECT_EQ(k.GetCharAscii(127), QString(QChar(127)));
    EXPECT_TRUE(k.IsValSymbol(0));
    EXPECT_TRUE(k.IsValSymbol(31));
    EXPECT_FALSE(k.IsValSymbol(32));
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(Rs232Const, TextsGiveTheirByte)
{
    const CRS232Const &k = *MRs232ObjHandles::RS232ConstantsObj();
    // Mnemonics match in any case, and a single character gives its code. Other texts give 0: "FF"
    // because 12 is spelled FP, " CR" because blanks are not trimmed. A result of 0 can therefore
    // mean NUL or no match.
    struct Case {
        const char *text;
        int value;
    } cases[] = {{"ESC", 27}, {"eSc", 27}, {"SOH", 1}, {"NUL", 0}, {"FF", 0}, {"XYZ", 0},
                 {"A", 65},   {"0", 48},   {"cr", 13},  {"fp", 12}, {" CR", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(k.GetValFromText(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(logEntries(), 0);
    // Only the empty text is logged; unknown texts above gave 0 silently.
    EXPECT_EQ(k.GetValFromText(QString()), 0);
    EXPECT_EQ(logEntries(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CRS232Const.GetValFromText")));
}

TEST_F(Rs232Const, SortedSymbolsRoundTrip)
{
    const CRS232Const &k = *MRs232ObjHandles::RS232ConstantsObj();
    EXPECT_EQ(k.SortedSymbols(0), QStringLiteral("ACK"));
    EXPECT_EQ(k.SortedSymbols(16), QStringLiteral("FP"));
    EXPECT_EQ(k.SortedSymbols(25), QStringLiteral("SO"));
    EXPECT_EQ(k.SortedSymbols(26), QStringLiteral("SOH"));
    EXPECT_EQ(k.SortedSymbols(31), QStringLiteral("VT"));
    // The order is strictly ascending, so SO at 25 comes before SOH at 26. Each symbol must also
    // survive the way to its byte and back.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(k.GetCharAscii(k.GetValFromText(k.SortedSymbols(i))), k.SortedSymbols(i)) << i;
        if (i > 0)
            EXPECT_LT(k.SortedSymbols(i - 1), k.SortedSymbols(i));
    }
    EXPECT_EQ(logEntries(), 0);
    // Index 32 is one past the end: it gives an empty text and a log entry.
    EXPECT_TRUE(k.SortedSymbols(32).isEmpty());
    EXPECT_EQ(logEntries(), 1);
}

TEST(Rs232Objects, InitAndFreeMakeAndReleaseTheSingleObjects)
{
    MRs232ObjHandles::FreeObjects();
    EXPECT_EQ(MRs232ObjHandles::NameAndUtilsObj(), nullptr);
    MRs232ObjHandles::InitObjects();
    EXPECT_NE(MRs232ObjHandles::NameAndUtilsObj(), nullptr);
    EXPECT_NE(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
    EXPECT_NE(MRs232ObjHandles::RS232ConstantsObj(), nullptr);
    MRs232ObjHandles::FreeObjects();
    // A second release finds the pointers already null and must change nothing.
    MRs232ObjHandles::FreeObjects();
    EXPECT_EQ(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
}
