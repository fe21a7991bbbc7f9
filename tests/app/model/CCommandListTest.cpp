// Stored commands: the CRC they are kept under, the de-duplication of equal
// commands, the read of the command table and the reference counts, checked
// against the rows of a real project file.
#include <gtest/gtest.h>

#include "ListFixture.h"
#include "app/model/CCommandList.h"
#include "app/store/MTblCmd.h"

using namespace listtest;
using orvo::model::CCommand;
using orvo::model::CCommandList;
using orvo::model::CmdRecord;

namespace {

CmdRecord record(ByteArray bytes, ByteArray toggle = {}, std::int32_t id = 0)
{
    CmdRecord r;
    r.CmdID = id;
    // Both lengths are taken before the arrays are moved from, as their size cannot be relied on
    // afterwards. The CRC is left for the lookup or the caller to fill in.
    r.CmdLen = static_cast<std::int32_t>(bytes.size());
    r.CmdBytes = std::move(bytes);
    r.ToggleLen = static_cast<std::int32_t>(toggle.size());
    r.ToggleBytes = std::move(toggle);
    return r;
}

// A command as the list holds it after a write: ID and CRC filled in.
CCommandList::Ptr stored(std::int32_t id, ByteArray bytes, ByteArray toggle = {})
{
    CmdRecord r = record(std::move(bytes), std::move(toggle), id);
    r.CRC = CCommandList::CommandCRC(r);
    auto c = std::make_shared<CCommand>();
    c->f_Initialize(r);
    return c;
}

// [1, 187, 236] has the CRC word 0xABCD; [1, 35, 23] and [1, 0, 0, 7] share
// the word 0x3336.
// A command held under a CRC of the test's choosing.
CCommandList::Ptr underCRC(CmdRecord r, std::int32_t id, std::int32_t crc)
{
    r.CmdID = id;
    r.CRC = crc;
    auto c = std::make_shared<CCommand>();
    c->f_Initialize(r);
    return c;
}

const ByteArray kABCD{1, 187, 236};
const ByteArray kShareA{1, 35, 23};
const ByteArray kShareB{1, 0, 0, 7};

} // namespace

TEST(CCommandCRC, HighWordsAreHeldAsNegativeNumbers)
{
    // The CRC is a 16-bit word held as a signed number: 0xABCD is 43981, above 32767, so it
    // becomes 43981 - 65536 = -21555. 0x3336 is below that limit and stays positive.
    EXPECT_EQ(CCommandList::CommandCRC(record(kABCD)), -21555);
    EXPECT_EQ(CCommandList::CommandCRC(record(kShareA)), 0x3336);
    EXPECT_EQ(CCommandList::CommandCRC(record(kShareB)), 0x3336);
    EXPECT_EQ(CCommandList::CommandCRC(record({})), 0);
    // The toggle bytes follow the command bytes only when there are some.
    CmdRecord split = record({1}, {187, 236});
    // {1} with toggle {187, 236} gives the same word as {1, 187, 236}, because the toggle bytes
    // simply continue the command bytes. ToggleLen decides whether they count: at 0 the CRC covers
    // {1} alone, though the array still holds two bytes.
    EXPECT_EQ(CCommandList::CommandCRC(split), -21555);
    split.ToggleLen = 0;
    EXPECT_NE(CCommandList::CommandCRC(split), -21555);
}

TEST(CCommandList, EqualCommandIsFoundAndTheComputedCRCWrittenBack)
{
    CCommandList list;
    list.Clear();
    list.Add(stored(4, kABCD));
    CmdRecord wanted = record(kABCD);
    auto found = list.GetCmdObj(wanted);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ID(), 4);
    // The lookup changes the record it is given: the CRC it computed is left there for the caller
    // to use.
    EXPECT_EQ(wanted.CRC, -21555);
    EXPECT_EQ(found->CRC(), -21555);
}

TEST(CCommandList, SharedCRCKeepsBothCommandsAndComparesBytes)
{
    CCommandList list;
    list.Add(stored(1, kShareA));
    list.Add(stored(2, kShareB));
    CmdRecord a = record(kShareA), b = record(kShareB);
    // Both commands lie under 0x3336, so the CRC only narrows the search and the bytes pick the
    // entry.
    ASSERT_TRUE(list.GetCmdObj(a));
    ASSERT_TRUE(list.GetCmdObj(b));
    EXPECT_EQ(list.GetCmdObj(a)->ID(), 1);
    EXPECT_EQ(list.GetCmdObj(b)->ID(), 2);
    // Same CRC, different bytes: no match.
    CmdRecord third = record({1, 2, 3});
    // A CRC already set in the record is used for the search as it stands. This sends {1, 2, 3} to
    // the bucket of the two held commands, where the comparison of the bytes has to reject it.
    third.CRC = 0x3336;
    EXPECT_FALSE(list.GetCmdObj(third));
}

TEST(CCommandList, EqualityRules)
{
    struct Case {
        const char *what;
        CmdRecord stored, wanted;
        bool equal;
    } cases[] = {
        {"same bytes, no toggle", record({1, 2}), record({1, 2}), true},
        {"other byte", record({1, 2}), record({1, 3}), false},
        {"other length", record({1, 2}), record({1, 2, 0}), false},
        {"same toggle", record({1, 2}, {7, 8}), record({1, 2}, {7, 8}), true},
        {"other toggle, same length", record({1, 2}, {7, 8}), record({1, 2}, {7, 9}), false},
        {"toggle on one side only", record({1, 2}, {7}), record({1, 2}), false},
    };
    for (Case &c : cases) {
        CCommandList list;
        list.Add(underCRC(c.stored, 1, 99)); // one bucket for both, so only the bytes decide
        c.wanted.CRC = 99;
        EXPECT_EQ(static_cast<bool>(list.GetCmdObj(c.wanted)), c.equal) << c.what;
    }
    // Toggle length 0 on both sides: whatever the toggle arrays hold.
    CCommandList list;
    // record has already set ToggleLen to 0, so the byte added here lies outside the stated length
    // and must not count in the comparison.
    CmdRecord s = record({1, 2});
    s.ToggleBytes = {5};
    list.Add(underCRC(s, 1, 99));
    CmdRecord w = record({1, 2});
    w.ToggleBytes = {6};
    w.CRC = 99;
    EXPECT_TRUE(list.GetCmdObj(w));
}

TEST(CCommandList, ShortArraysNeverMatchOrCrash)
{
    CCommandList list;
    list.Add(underCRC(record({1, 2, 3}), 1, 5));
    CmdRecord w = record({1, 2});
    // The stated length and the CRC agree with the held command, so the comparison must also check
    // the real array size, or it would read a third byte that is not there.
    w.CmdLen = 3; // claims more than it holds
    w.CRC = 5;
    EXPECT_FALSE(list.GetCmdObj(w));
}

TEST(CCommandList, AddOfAHeldIDKeepsTheFirst)
{
    CCommandList list;
    auto first = stored(3, {1, 1});
    auto second = stored(3, {1, 2});
    list.Add(first);
    list.Add(second);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ItemByID(3), first);
    CmdRecord w = record({1, 2});
    EXPECT_FALSE(list.GetCmdObj(w)); // the refused one is not indexed either
}

TEST(CCommandList, RemoveDropsTheBucketAndAddMakesItAgain)
{
    CCommandList list;
    auto c = stored(1, kABCD);
    list.Add(c);
    list.Remove(c);
    EXPECT_EQ(list.Count(), 0);
    CmdRecord w = record(kABCD);
    EXPECT_FALSE(list.GetCmdObj(w));
    list.Add(stored(2, kABCD));
    // A CRC left from an earlier lookup would be used as it stands; 0 has it computed afresh from
    // the bytes.
    w.CRC = 0;
    ASSERT_TRUE(list.GetCmdObj(w));
    EXPECT_EQ(list.GetCmdObj(w)->ID(), 2);
}

TEST(CCommandList, LastIDAdvancesOnlyWhileEmpty)
{
    CCommandList list;
    list.Clear();
    // Reading LastID on the empty list moves it on, 0 and then 1. Once commands are held it stays
    // at the highest ID: 5, and still 5 after the lower ID 2 is added. Clear puts it back to 0.
    EXPECT_EQ(list.LastID(), 0);
    EXPECT_EQ(list.LastID(), 1);
    list.Add(stored(5, {3}));
    EXPECT_EQ(list.LastID(), 5);
    EXPECT_EQ(list.LastID(), 5);
    list.Add(stored(2, {4}));
    EXPECT_EQ(list.LastID(), 5);
    list.Clear();
    EXPECT_EQ(list.LastID(), 0);
}

TEST(CCommand, ElementsAndRecords)
{
    auto c = stored(9, {6, 2, 1, 40}, {8});
    // Elements are counted from 1, so the four bytes are elements 1 to 4; 0 and 5 lie outside and
    // give 0 instead of a read beyond the array.
    EXPECT_EQ(c->CmdElement(1), 6);
    EXPECT_EQ(c->CmdElement(4), 40);
    EXPECT_EQ(c->CmdElement(0), 0);
    EXPECT_EQ(c->CmdElement(5), 0);
    CmdRecord t = c->TesselCmdRecord();
    // TesselCmdRecord takes the first command byte, 6, as CmdType, while f_CmdData leaves the type
    // at 0. A command without bytes has no first one, and its type is 0 as well.
    EXPECT_EQ(t.CmdType, 6);
    EXPECT_EQ(t.CmdID, 9);
    EXPECT_EQ(t.ToggleBytes, ByteArray{8});
    EXPECT_EQ(c->f_CmdData().CmdType, 0);
    EXPECT_EQ(stored(1, {})->TesselCmdRecord().CmdType, 0);
}

namespace {
using CommandFileTest = ListFileTest;
} // namespace

TEST_F(CommandFileTest, EmptyTableReadsEmpty)
{
    CCommandList &list = project().commands;
    EXPECT_EQ(list.ReadData(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LastID(), 0);
    EXPECT_EQ(list.LastID(), 1);
}

TEST_F(CommandFileTest, ReadIsInIDOrderWithTheStoredCRCAndBytesCutToTheirLength)
{
    ByteArray wide(200, 0xEE);
    wide[0] = 1;
    // F31 is the ID, F35 the CRC, F34 the command length, F96 the toggle length and F33 the
    // reference count; F32 and F95 hold the command and toggle bytes. Here 5 bytes are stored with
    // length 3, so the read must drop the two 9s.
    insertRow(8, {{"F31", 12}, {"F35", -21555}, {"F34", 3}, {"F96", 0}, {"F33", 2}}, {{"F32", {1, 187, 236, 9, 9}}});
    insertRow(8, {{"F31", 3}, {"F35", 7}, {"F34", 2}, {"F96", 1}, {"F33", 0}}, {{"F32", {5, 6}}, {"F95", {4, 4}}});
    // The length says 250 but the column holds 200 bytes, so the read has to keep the smaller
    // number.
    insertRow(8, {{"F31", 7}, {"F35", 1}, {"F34", 250}, {"F96", 0}, {"F33", 1}}, {{"F32", wide}});
    CCommandList &list = project().commands;
    ASSERT_EQ(list.ReadData(), 0);
    std::vector<std::int32_t> ids;
    for (const auto &c : list.NewEnum())
        ids.push_back(c->ID());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 7, 12}));
    EXPECT_EQ(list.LastID(), 12);
    auto c12 = list.ItemByID(12);
    ASSERT_TRUE(c12);
    EXPECT_EQ(c12->CRC(), -21555);
    EXPECT_EQ(c12->CmdData(), (ByteArray{1, 187, 236}));
    EXPECT_EQ(c12->RefCount(), 2);
    EXPECT_EQ(list.ItemByID(3)->ToggleData(), ByteArray{4});
    EXPECT_EQ(list.ItemByID(7)->CmdData().size(), 200u); // never beyond the column
    // A command whose count fell to 0 is still found.
    CmdRecord w = record({5, 6}, {4});
    // Row 3 was stored with CRC 7, and the read keeps that number instead of computing one, so the
    // search has to ask for 7 too.
    w.CRC = 7;
    ASSERT_TRUE(list.GetCmdObj(w));
    EXPECT_EQ(list.GetCmdObj(w)->ID(), 3);
    // No CRC is given here: the computed one, -21555, equals the number stored with ID 12 and
    // leads to that command.
    CmdRecord again = record(kABCD);
    ASSERT_TRUE(list.GetCmdObj(again));
    EXPECT_EQ(again.CRC, -21555);
}

TEST_F(CommandFileTest, FailedReadLeavesTheListEmpty)
{
    insertRow(8, {{"F31", 1}, {"F35", 0}, {"F34", 1}, {"F96", 0}, {"F33", 0}}, {{"F32", {3}}});
    insertRow(8, {{"F31", 1}, {"F35", 0}, {"F34", 1}, {"F96", 0}, {"F33", 0}}, {{"F32", {4}}});
    CCommandList &list = project().commands;
    // Either row could be read on its own, so the empty list shows that a failed read leaves no
    // part of the table behind.
    EXPECT_NE(list.ReadData(), 0); // one ID stored twice
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("CCommandList.m_GetCommandListByID")));
}

TEST_F(CommandFileTest, NewCommandTakesLastIDPlusOneAndKeepsItsCRC)
{
    CCommandList &list = project().commands;
    ASSERT_EQ(list.ReadData(), 0);
    CmdRecord r = record(kABCD);
    ASSERT_FALSE(list.GetCmdObj(r));
    const std::int32_t id = MTblCmd::f_SaveCommand(r);
    // LastID is 0 after the read of an empty table, so the first command stored gets 0 + 1 = 1.
    EXPECT_EQ(id, 1);
    // The ID has to be in the record before f_Initialize, since the list finds and refuses
    // commands by the ID of the object.
    r.CmdID = id;
    auto c = std::make_shared<CCommand>();
    c->f_Initialize(r);
    list.Add(c);
    EXPECT_EQ(rows(8, {"F31", "F35", "F34", "F33"}), (std::vector<Row>{{1, -21555, 3, 0}}));
    c->f_UpdateRefCount(orvo::model::UPDATE_ADD); // placed once, so closing keeps it
    // A second session reads the same command and finds it by its bytes.
    reopen();
    ASSERT_EQ(list.ReadData(), 0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ItemByID(1)->CRC(), -21555);
    EXPECT_EQ(list.ItemByID(1)->CmdData(), kABCD);
    CmdRecord w = record(kABCD);
    ASSERT_TRUE(list.GetCmdObj(w));
    EXPECT_EQ(list.GetCmdObj(w)->ID(), 1);
}

TEST_F(CommandFileTest, ReferenceCountsFollowTheRow)
{
    insertRow(8, {{"F31", 4}, {"F35", 0}, {"F34", 1}, {"F96", 0}, {"F33", 0}}, {{"F32", {3}}});
    CCommandList &list = project().commands;
    ASSERT_EQ(list.ReadData(), 0);
    auto c = list.ItemByID(4);
    c->f_UpdateRefCount(orvo::model::UPDATE_ADD);
    c->f_UpdateRefCount(orvo::model::UPDATE_ADD);
    c->f_UpdateRefCount(orvo::model::UPDATE_SUB);
    c->f_UpdateRefCount(7); // no action
    // 0 + 1 + 1 - 1 = 1; the code 7 is neither add nor subtract and leaves the count alone.
    EXPECT_EQ(c->RefCount(), 1);
    EXPECT_EQ(rows(8, {"F33"}, QStringLiteral("F31 = 4")), (std::vector<Row>{{1}}));
    // A row that is gone: the count stays.
    remove(8, QStringLiteral("F31 = 4"));
    c->f_UpdateRefCount(orvo::model::UPDATE_ADD);
    EXPECT_EQ(c->RefCount(), 1);
}
