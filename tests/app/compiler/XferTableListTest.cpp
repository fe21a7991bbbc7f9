/*
 * Checks transfer tables and the list that holds them. A table owns a copy of its bytes. The list
 * finds tables by type, hands them out in the order they were added and sums their lengths, while
 * the configuration table is kept apart from both. Clear has to run before the first Add.
 */
#include "tests/app/foundation/FoundationFixture.h"

#include "app/compiler/CXferOrvoTableList.h"

namespace {

using Table = CXferOrvoTableList::Table;

Table table(std::int32_t type, std::size_t n)
{
    auto t = std::make_shared<CXferOrvoTable>();
    t->XferTblType = type;
    t->SetXferTblData(ByteArray(n, static_cast<std::uint8_t>(type)));
    return t;
}

class XferTables : public FoundationTest {};

TEST_F(XferTables, ATableKeepsItsOwnCopy)
{
    CXferOrvoTable t;
    EXPECT_EQ(t.XferTblLen(), 0);
    EXPECT_TRUE(t.XferTblData().empty());
    ByteArray bytes(205, 7);
    t.SetXferTblData(bytes);
    bytes[0] = 9;
    EXPECT_EQ(t.XferTblLen(), 205);
    ByteArray out = t.XferTblData();
    EXPECT_EQ(out[0], 7);
    out[1] = 9;
    // Reading gives out a copy as well, so the change to out leaves the table's own byte at 7.
    EXPECT_EQ(t.XferTblData()[1], 7);
}

TEST_F(XferTables, TheListInOrderWithItsLengthAndItsConfigurationApart)
{
    CXferOrvoTableList list;
    list.Clear();
    EXPECT_EQ(list.DataLen(), 0);
    EXPECT_TRUE(list.NewEnum().empty());
    EXPECT_EQ(list.XferConfigData(), nullptr);

    const Table zone = table(77, 10), keypad = table(65, 4);
    list.Add(zone);
    list.Add(keypad);
    list.SetXferConfigData(table(177, 300));
    // 10 + 4; the 300 configuration bytes don't count.
    EXPECT_EQ(list.DataLen(), 14);
    EXPECT_EQ(list.NewEnum(), (std::vector<Table>{zone, keypad}));
    EXPECT_EQ(list.Item(65), keypad);
    EXPECT_EQ(list.Item(66), nullptr);
    EXPECT_EQ(list.XferConfigData()->XferTblLen(), 300);
    EXPECT_EQ(entries(), 0); // a missing type is no error

    list.Add(table(77, 99)); // a second of a type is refused
    EXPECT_EQ(list.Item(77), zone);
    EXPECT_EQ(list.DataLen(), 14);
    EXPECT_EQ(logged("OrvoTovrin.CXferOrvoTableList.Add"), 1);
    EXPECT_TRUE(logText().contains("Module: OrvoTovrin.CXferOrvoTableList\r\n"));

    list.Clear();
    EXPECT_EQ(list.DataLen(), 0);
    EXPECT_EQ(list.XferConfigData(), nullptr);
    EXPECT_TRUE(list.NewEnum().empty());
}

TEST_F(XferTables, KeysAreUpperCaseHex)
{
    // 65 is 4 * 16 + 1, 77 is 4 * 16 + 13 and 177 is 11 * 16 + 1.
    EXPECT_EQ(CXferOrvoTableList::Key(65), "41");
    EXPECT_EQ(CXferOrvoTableList::Key(77), "4D");
    EXPECT_EQ(CXferOrvoTableList::Key(177), "B1");
}

TEST_F(XferTables, AddBeforeClearIsRefused)
{
    CXferOrvoTableList list;
    // With no Clear before it, the table is dropped and the refusal logged, and the list still
    // answers as an empty one.
    list.Add(table(65, 3));
    EXPECT_EQ(list.DataLen(), 0);
    EXPECT_EQ(list.Item(65), nullptr);
    EXPECT_EQ(logged("OrvoTovrin.CXferOrvoTableList.Add"), 1);
}

} // namespace
