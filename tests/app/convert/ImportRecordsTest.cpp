// The import records on their own: keys, command bytes with their type and
// CRC, bounded lengths and child lists by position.
#include <gtest/gtest.h>

#include "app/convert/ImportRecords.h"
#include "app/foundation/MCRC16.h"

using namespace orvo::convert;

namespace {

// Builds the expected CRC from a record filled by hand, with both lengths equal to their arrays.
// With the default empty toggle, ToggleLen is 0 and only the command bytes count.
std::int16_t crcOf(const ByteArray &bytes, const ByteArray &toggle = {})
{
    CommandRecord r;
    r.CmdBytes = bytes;
    r.CmdLen = static_cast<std::int32_t>(bytes.size());
    r.ToggleBytes = toggle;
    r.ToggleLen = static_cast<std::int32_t>(toggle.size());
    return MCRC16::GetCmdCRC(r);
}

// The length passed is the full size of the conditions, so nothing is cut here;
// LengthsStayWithinTheBytesAndTheColumns covers the cutting.
CImportCmdHeader header(std::uint8_t type, std::uint8_t parameter, ByteArray conditions)
{
    CImportCmdHeader h;
    h.HeaderType = type;
    h.Parameter = parameter;
    h.SetConditions(conditions, static_cast<std::int32_t>(conditions.size()));
    return h;
}

CImportCmdInfo info(std::int32_t cmd, const char *brand, const char *component, const char *name, std::int32_t type)
{
    CImportCmdInfo i;
    i.CmdID = cmd;
    i.Brand = QString::fromLatin1(brand);
    i.Component = QString::fromLatin1(component);
    i.name = QString::fromLatin1(name);
    i.TovrinType = type;
    return i;
}

} // namespace

TEST(ImportRecords, HexKeysAreUpperCaseWithoutLeadingZeros)
{
    EXPECT_EQ(HexKey(26), QStringLiteral("1A"));
    EXPECT_EQ(HexKey(0), QStringLiteral("0"));
    EXPECT_EQ(HexKey(255), QStringLiteral("FF"));
    // A negative number is written as its 32-bit two's complement pattern, hence eight digits.
    EXPECT_EQ(HexKey(-1), QStringLiteral("FFFFFFFF"));
}

TEST(ImportRecords, ContentKeysTellDifferentItemsApart)
{
    // Each part takes two hex digits: 6 is 06, 31 is 1F, 2 is 02 and 10 is 0A.
    EXPECT_EQ(header(6, 31, {2, 10}).NewKey(), QStringLiteral("061F020A"));
    EXPECT_EQ(header(6, 31, {}).NewKey(), QStringLiteral("061F"));
    // These met on one key when the parts were joined without a boundary.
    EXPECT_NE(header(4, 0, {5}).NewKey(), header(64, 5, {}).NewKey());
    // Unpadded hex digits would give 123 on both sides: 1 with 23, and 12 with 3.
    EXPECT_NE(header(1, 0x23, {}).NewKey(), header(0x12, 3, {}).NewKey());
    EXPECT_NE(info(1, "AB", "", "x", 1).NewKey(), info(1, "A", "B", "x", 1).NewKey());
    EXPECT_NE(info(1, "A", "", "x", 0x11).NewKey(), info(0x11, "A", "", "x", 1).NewKey());
    // Blanks around a text do not make an info different.
    EXPECT_EQ(info(3, " Sony ", "TV", "On ", 1).NewKey(), info(3, "Sony", "TV", "On", 1).NewKey());
}

TEST(ImportRecords, DefaultAmplifierCommandIsStoredAsAnAmplifierCommand)
{
    CImportCmd c;
    // Length 4 drops the 99. The leading 134 is stored as 6, yet TovrinType keeps 134, and the CRC
    // is taken over the stored bytes, not those passed in.
    c.SetCmdData({134, 2, 1, 40, 99}, 4);
    EXPECT_EQ(c.CmdData(), (ByteArray{6, 2, 1, 40}));
    EXPECT_EQ(c.TovrinType(), 134);
    EXPECT_EQ(c.CRC(), crcOf({6, 2, 1, 40}));

    CImportCmd ir;
    ir.SetCmdData({1, 7}, 2);
    EXPECT_EQ(ir.TovrinType(), 1);
}

TEST(ImportRecords, ToggleBytesJoinTheCrc)
{
    CImportCmd c;
    c.SetCmdData({1, 7, 8}, 3);
    EXPECT_EQ(c.ToggleDataLen(), 0);
    // Setting the toggle data renews the CRC over command and toggle bytes together; the type
    // stays that of the command.
    c.SetToggleData({1, 9}, 2);
    EXPECT_EQ(c.ToggleData(), (ByteArray{1, 9}));
    EXPECT_EQ(c.CRC(), crcOf({1, 7, 8}, {1, 9}));
    EXPECT_EQ(c.TovrinType(), 1);
}

TEST(ImportRecords, LengthsStayWithinTheBytesAndTheColumns)
{
    // The kept length is the requested one, limited to the bytes held and to the range 0 to 200:
    // 10 of 3 gives 3, -2 gives 0, and 300 of 300 gives 200.
    struct Case {
        std::size_t held;
        std::int32_t length;
        std::int32_t kept;
    };
    for (const Case &k : {Case{3, 10, 3}, Case{3, -2, 0}, Case{300, 300, 200}, Case{10, 4, 4}}) {
        CImportCmd c;
        c.SetCmdData(ByteArray(k.held, 1), k.length);
        EXPECT_EQ(c.CmdLen(), k.kept) << k.held << " " << k.length;
    }
    CImportCmdHeader h;
    // Conditions have a lower limit of their own: 40 are cut to 26, while a count of 9 over 4
    // bytes falls to 4.
    h.SetConditions(ByteArray(40, 3), 40);
    EXPECT_EQ(h.ConditionCount(), 26);
    h.SetConditions(ByteArray(4, 3), 9);
    EXPECT_EQ(h.ConditionCount(), 4);
}

TEST(ImportRecords, ChildListsKeepPositionsAndRefuseWildOnes)
{
    CImportPage page;
    auto key = std::make_shared<CImportGTL>();
    // Positions start at 1. Storing at 3 on an empty page makes the count 3 and leaves 1 and 2 as
    // empty pointers, so callers must expect gaps.
    EXPECT_TRUE(page.AddGTL(key, 3));
    EXPECT_EQ(page.GTLCount(), 3);
    EXPECT_FALSE(page.GTL(2));
    EXPECT_EQ(page.GTL(3), key);
    EXPECT_TRUE(page.AddGTL(key, 0)); // appends after the highest position
    EXPECT_EQ(page.GTL(4), key);
    EXPECT_FALSE(page.AddGTL(key, -1));
    EXPECT_FALSE(page.AddGTL(key, 1 << 30));
    // The refused positions have not stretched the list.
    EXPECT_EQ(page.GTLCount(), 4);
}

TEST(ImportRecords, MacroWithoutCommandsWritesNoRow)
{
    CImportMacro m;
    // An empty macro counts as saved, but NewID stays 0, so success alone does not mean there is
    // an ID to refer to.
    EXPECT_TRUE(m.Save());
    EXPECT_EQ(m.NewID, 0);
    EXPECT_FALSE(m.CmdInfo(1));
}
