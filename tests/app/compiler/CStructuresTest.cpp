/*
 * Checks the builder that collects compiled records into byte tables and hands back the place of
 * each, which other records store as a link. Macros, command headers, commands and pirro records
 * are placed by byte offset, pages and GTLs by ordinal from 1, keypads and pirro zones by slot.
 * Once a place no longer fits, the tables return to their start state and later adds are refused
 * until ClearTables. The fixture collects error events, so a test can tell a reported failure from
 * a silent one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/compiler/CStructures.h"

namespace orvo::compiler {
namespace {

// A record is one count byte and four bytes per entry, so 1 entry gives 5 bytes, 2 give 9 and 255
// give 1021.
CStructMacro macro(std::int16_t id, int entries)
{
    CStructMacro m;
    m.SetMacroID(id);
    for (int i = 0; i < entries; ++i)
        m.SetCmdNdx(static_cast<std::int16_t>(i), static_cast<std::int16_t>(i + 1));
    return m;
}

class CStructuresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set.SetPrepareErrorHandler([this](std::int32_t n, const QString &text) { events.push_back({n, text}); });
    }
    // The leading zero bytes keep offset 0 free in the macro, header and pirro tables, so 0 can
    // mean failure there. The 21 zero bytes of the command table go away with the first command,
    // which therefore gets offset 0.
    void expectStartState()
    {
        EXPECT_EQ(set.MacroTbl(), ByteArray{0});
        EXPECT_EQ(set.CmdHeaderTbl(), ByteArray(2, 0));
        EXPECT_EQ(set.PirroTbl(), ByteArray{0});
        EXPECT_EQ(set.CommandsTbl(), ByteArray(21, 0));
        EXPECT_EQ(set.Tier2Tbl(), ByteArray(32, 0));
        EXPECT_EQ(set.CompositeMacroTbl(), ByteArray(4, 0));
        EXPECT_TRUE(set.KeyPadTbl().empty());
        EXPECT_TRUE(set.PageTbl().empty());
        EXPECT_TRUE(set.GTLTbl().empty());
        EXPECT_TRUE(set.PirroZones().empty());
    }
    CStructures set;
    std::vector<std::pair<std::int32_t, QString>> events;
};

TEST_F(CStructuresTest, StartState)
{
    expectStartState();
    set.AddMacro(macro(1, 1));
    set.ClearTables();
    expectStartState();
    EXPECT_FALSE(set.ErrorGenerated());
}

TEST_F(CStructuresTest, FirstPlacesOfEachTable)
{
    EXPECT_EQ(set.AddMacro(macro(5, 1)), 1);
    CStructCmdHeader h;
    h.SetHeaderID(3);
    h.SetHeaderType(1);
    EXPECT_EQ(set.AddCmdHeader(h), 2);
    EXPECT_EQ(set.AddCmd(3, {1, 2, 3}, 7, false), 0);
    EXPECT_EQ(set.AddPirro(CStructPirro()), 1);
    // The command table is exactly its commands once one is added.
    EXPECT_EQ(set.CommandsTbl(), (ByteArray{1, 2, 3}));
}

TEST_F(CStructuresTest, FoundByKeyStoredOnce)
{
    CStructPage p;
    p.SetPageID(4);
    EXPECT_EQ(set.AddPage(p), 1);
    p.SetGTLNdx(0, 9);
    EXPECT_EQ(set.AddPage(p), 1);
    EXPECT_EQ(set.PageTbl().size(), 48u);
    // A second stored copy or an overwrite would show here: 9 would be the low byte of the first
    // key word, which follows 16 leading bytes.
    EXPECT_EQ(set.PageTbl()[17], 0); // the first record's bytes stay

    CStructGTL g;
    g.SetGTLId(2);
    EXPECT_EQ(set.AddGTL(g), 1);
    g.SetGTLId(3);
    EXPECT_EQ(set.AddGTL(g), 2);
    g.SetGTLId(2);
    EXPECT_EQ(set.AddGTL(g), 1);
    EXPECT_EQ(set.GTLTbl().size(), 8u);

    EXPECT_EQ(set.AddMacro(macro(1, 1)), 1);
    EXPECT_EQ(set.AddMacro(macro(2, 2)), 6);
    EXPECT_EQ(set.AddMacro(macro(1, 3)), 1); // other bytes, same ID
    EXPECT_EQ(set.MacroTbl().size(), 1u + 5u + 9u);

    // One command ID, code and toggle code apart, one after the other.
    EXPECT_EQ(set.AddCmd(2, {1, 0}, 9, false), 0);
    EXPECT_EQ(set.AddCmd(3, {1, 1, 5}, 9, true), 2);
    EXPECT_EQ(set.AddCmd(2, {7, 7}, 9, false), 0);
    EXPECT_EQ(set.CommandsTbl(), (ByteArray{1, 0, 1, 1, 5}));
}

TEST_F(CStructuresTest, SlotsAndRenderedTables)
{
    CStructKeypad k;
    k.SetPageNdx(0, 1);
    // Zones 5 to 8 take the slots of zones 1 to 4, so zone 6 gets slot 1, and zone 255 gets slot
    // 4. Only filled slots are rendered, here two records of 8 bytes.
    EXPECT_EQ(set.AddKeypad(k, 6), 1);
    EXPECT_EQ(set.AddKeypad(CStructKeypad(), 255), 4);
    EXPECT_EQ(set.KeyPadTbl(), (ByteArray{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Reading twice gives the same table.
    EXPECT_EQ(set.KeyPadTbl().size(), 16u);
    CStructPirroZones z;
    z.SetPirroNdx(1);
    EXPECT_EQ(set.AddPirroZone(z, 8), 3);
    EXPECT_EQ(set.PirroZones(), (ByteArray{0, 1}));
    // The first slots are slot 0, the zone's place in its unit.
    EXPECT_EQ(set.AddKeypad(k, 1), 0);
    EXPECT_EQ(set.AddPirroZone(z, 5), 0);
    EXPECT_EQ(set.PirroZones(), (ByteArray{0, 1, 0, 1}));
}

TEST_F(CStructuresTest, Tier2AndCompositeWords)
{
    // The arguments are key, zone and page position. Key 16 is bit 15 of word (4 - 1) * 4 + (4 -
    // 1) = 15, stored high byte first at bytes 30 and 31.
    set.AddTier2Entry(16, 4, 4);
    set.AddTier2Entry(1, 5, 1);
    // Zone 5 counts as the first of its unit, so keys 1 and 3 meet in word 0 as 0x01 | 0x04 =
    // 0x05.
    set.AddTier2Entry(3, 5, 1);
    set.AddTier2Entry(17, 1, 1); // ignored
    set.AddTier2Entry(1, 1, 5);  // ignored
    const ByteArray t = set.Tier2Tbl();
    EXPECT_EQ(t[30], 0x80);
    EXPECT_EQ(t[31], 0x00);
    EXPECT_EQ(t[0], 0x00);
    EXPECT_EQ(t[1], 0x05);
    EXPECT_EQ(std::count(t.begin(), t.end(), 0), 30);
    // The macro added with true fills the second word, the one added with false the first.
    set.AddCompositeTblMacro(true, 0x0123);
    set.AddCompositeTblMacro(false, 0x0456);
    EXPECT_EQ(set.CompositeMacroTbl(), (ByteArray{0x04, 0x56, 0x01, 0x23}));
}

TEST_F(CStructuresTest, OffsetPastSixteenBitsClearsAndRefusesUntilCleared)
{
    // Fill the macro table just past 0xFFFF with 255-entry records.
    std::int16_t id = 1;
    std::int32_t last = 0;
    // The 65th record starts at 1 + 64 * 1021 = 65345, which still fits 16 bits, and brings the
    // table to 66366 bytes. What counts is where a record starts, not where it ends.
    while (set.MacroTbl().size() <= 0xFFFF) {
        last = set.AddMacro(macro(id++, 255));
        ASSERT_GT(last, 0);
    }
    EXPECT_TRUE(events.empty());
    CStructGTL g;
    g.SetGTLId(1);
    g.SetTier1Ndx(static_cast<std::int16_t>(last));
    set.AddGTL(g);
    EXPECT_EQ(set.AddMacro(macro(id, 1)), 0);
    EXPECT_TRUE(set.ErrorGenerated());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, static_cast<std::int32_t>(0x80040001u));
    EXPECT_EQ(events[0].second, QStringLiteral("Error Preparing DownLoad"));
    expectStartState();
    // Nothing added later may point into what was discarded.
    EXPECT_EQ(set.AddMacro(macro(1, 1)), 0);
    EXPECT_EQ(set.AddGTL(g), 0);
    // Offset 0 is also what a first command gets, and slot 0 what zone 1 gets, so such results
    // prove nothing alone. The start state checked below shows that the adds were refused.
    EXPECT_EQ(set.AddCmd(1, {1}, 1, false), 0);
    CStructKeypad k;
    k.SetPageNdx(0, 1);
    set.AddKeypad(k, 1);
    set.AddTier2Entry(1, 1, 1);
    expectStartState();
    EXPECT_TRUE(set.ErrorGenerated());
    set.ClearTables();
    EXPECT_FALSE(set.ErrorGenerated());
    EXPECT_EQ(set.AddMacro(macro(1, 1)), 1);
}

TEST_F(CStructuresTest, PirroPastItsLimitFailsWithoutTheEvent)
{
    CStructPirro big;
    big.SetCmdCodeCount(255);
    // The same record must take new space each time; if it were found again, the table would stop
    // growing and the loop would not end.
    while (set.PirroTbl().size() <= static_cast<std::size_t>(CStructures::kMaxPirroOffset))
        ASSERT_GT(set.AddPirro(big), 0);
    EXPECT_EQ(set.AddPirro(big), 0);
    EXPECT_TRUE(set.ErrorGenerated());
    EXPECT_TRUE(events.empty());
    expectStartState();
}

TEST_F(CStructuresTest, CommandPastSixteenBits)
{
    const ByteArray chunk(1000, 7);
    std::int32_t id = 1;
    // A new ID for each chunk keeps it from matching an earlier one. The 66th chunk starts at
    // 65000, so the next command would start at 66000, past 0xFFFF.
    while (set.CommandsTbl().size() <= 0xFFFF)
        set.AddCmd(1000, chunk, id++, false);
    EXPECT_EQ(set.AddCmd(1, {1}, id, false), 0);
    EXPECT_TRUE(set.ErrorGenerated());
    EXPECT_EQ(events.size(), 1u);
    expectStartState();
}

} // namespace
} // namespace orvo::compiler
