// The writers of macros and their entries, commands, command information and
// command headers, against the rows they leave.
#include <QTimer>

#include "WriterFixture.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MTblMacro.h"

using namespace writertest;

namespace {

// Adds a ready-made macro 7 to the writer fixture. Each entry's header ID encodes its first
// position, so after an insert or removal a test can read off where every entry went.
class MacroWriterTest : public WriterTest {
protected:
    // Entries 1 to n of macro 7, entry p with header ID 100 + p.
    void macroWithEntries(std::int32_t n)
    {
        // Entry 3, for example, gets header 103 and information 203 at position 3.
        for (std::int32_t p = 1; p <= n; ++p)
            insert(6, {{"F46", 7}, {"F45", 100 + p}, {"F48", 200 + p}, {"F47", p}});
        insert(6, {{"F46", 8}, {"F45", 999}, {"F48", 999}, {"F47", 1}}); // another macro
    }

    // (position, header ID) of macro 7's entries, by position.
    std::vector<Row> entriesOf7()
    {
        // Position is the first column of a row, so sorting orders by it, whatever order the query
        // returns.
        auto r = rows(6, {"F47", "F45"}, QStringLiteral("F46 = 7"));
        std::sort(r.begin(), r.end());
        return r;
    }
};

} // namespace

TEST_F(MacroWriterTest, SaveMacroWritesTheMacroRowAndEveryEntry)
{
    project().MacroList().SetLastID(0);
    MacroData m;
    m.F88Value = 0;
    m.RefCount = 2;
    m.EntryCount = 3;
    // The entries carry macro ID 0, since the ID is not known before the save; the rows get the
    // new ID 1.
    m.Entries = {{0, 41, 51, 1}, {0, 42, 52, 2}, {0, 43, 53, 3}};
    ASSERT_EQ(MTblMacro::f_SaveMacroData(m), 1); // first ID of an empty list
    EXPECT_EQ(rows(5, {"F19", "F88", "F21"}), (std::vector<Row>{{1, 0, 2}}));
    EXPECT_EQ(rows(6, {"F46", "F45", "F48", "F47"}),
              (std::vector<Row>{{1, 41, 51, 1}, {1, 42, 52, 2}, {1, 43, 53, 3}}));

    // The next ID comes from the list again; a count of 0 writes no entry.
    project().MacroList().Add(1);
    MacroData empty;
    // One entry is present but the count stays 0. The count decides, not the length of the vector.
    empty.Entries = {{0, 9, 9, 1}};
    EXPECT_EQ(MTblMacro::f_SaveMacroData(empty), 2);
    EXPECT_EQ(liveRows(5), 2);
    EXPECT_EQ(liveRows(6), 3);
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(MacroWriterTest, AddMacroToFileMakesAnEmptyMacro)
{
    project().MacroList().SetLastID(11);
    MacroData m = MTblMacro::f_AddMacroToFile();
    // LastID() is 11, and a new row takes the number after it.
    EXPECT_EQ(m.ID, 12);
    EXPECT_EQ(m.F88Value, 0);
    EXPECT_EQ(m.RefCount, 0);
    EXPECT_EQ(m.EntryCount, 0);
    EXPECT_EQ(rows(5, {"F19", "F88", "F21"}), (std::vector<Row>{{12, 0, 0}}));
    EXPECT_EQ(liveRows(6), 0);

    // Without a row the record comes back with ID 0.
    project().MacroList().SetLastID(2147483647);
    // LastID() is already at the top of the range, so there is no number left after it. The call
    // makes no row, and callers must check for ID 0.
    EXPECT_EQ(MTblMacro::f_AddMacroToFile().ID, 0);
    EXPECT_EQ(liveRows(5), 1);
}

TEST_F(MacroWriterTest, AddingAnEntryMovesTheLaterOnesUp)
{
    macroWithEntries(5);
    // Position 3 is taken, so entries 3, 4 and 5 move to 4, 5 and 6 before 300 goes in; header 103
    // is then found at position 4.
    MacroEntry e{7, 300, 400, 3};
    EXPECT_EQ(MTblMacro::f_AddCommand(e), 0);
    EXPECT_EQ(entriesOf7(), (std::vector<Row>{{1, 101}, {2, 102}, {3, 300}, {4, 103}, {5, 104}, {6, 105}}));
    EXPECT_EQ(rows(6, {"F47", "F48"}, QStringLiteral("F45 = 300")), (std::vector<Row>{{3, 400}}));
    EXPECT_EQ(rows(6, {"F47"}, QStringLiteral("F46 = 8")), (std::vector<Row>{{1}})); // other macros stay
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(MacroWriterTest, AddingAfterTheLastEntryMovesNothing)
{
    macroWithEntries(2);
    // Position 3 is the first free one after two entries.
    MacroEntry e{7, 300, 400, 3};
    EXPECT_EQ(MTblMacro::f_AddCommand(e), 0);
    EXPECT_EQ(entriesOf7(), (std::vector<Row>{{1, 101}, {2, 102}, {3, 300}}));
    // The range's expression and the insert's data set, but no update block.
    EXPECT_EQ(made.size(), 2u);

    // A macro without entries gets its first one.
    MacroEntry first{9, 1, 2, 1};
    EXPECT_EQ(MTblMacro::f_AddCommand(first), 0);
    EXPECT_EQ(rows(6, {"F47", "F45"}, QStringLiteral("F46 = 9")), (std::vector<Row>{{1, 1}}));
}

TEST_F(MacroWriterTest, RemovingAnEntryMovesTheLaterOnesDown)
{
    macroWithEntries(4);
    // The entry to remove is found by macro and position; the header and information IDs are 0
    // here and are not compared.
    MacroEntry e{7, 0, 0, 2};
    // One row deleted. The two entries that moved are not counted.
    EXPECT_EQ(MTblMacro::f_RemoveCommand(e), 1);
    // 103 went from 3 to 2 and 104 from 4 to 3, so the positions run without a gap again.
    EXPECT_EQ(entriesOf7(), (std::vector<Row>{{1, 101}, {2, 103}, {3, 104}}));

    // Removing the last one moves nothing; an empty position deletes nothing.
    MacroEntry last{7, 0, 0, 3};
    EXPECT_EQ(MTblMacro::f_RemoveCommand(last), 1);
    MacroEntry beyond{7, 0, 0, 9};
    EXPECT_EQ(MTblMacro::f_RemoveCommand(beyond), 0);
    // The call for position 9 deleted nothing and moved nothing either.
    EXPECT_EQ(entriesOf7(), (std::vector<Row>{{1, 101}, {2, 103}}));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(MacroWriterTest, PositionsOutsideTheSixteenBitRangeAreRefused)
{
    macroWithEntries(2);
    // Both sides of the valid range: 0 and -1 lie below the first position, and 32768 is one more
    // than the largest signed 16-bit value.
    for (std::int32_t position : {0, -1, 32768, 100000}) {
        MacroEntry e{7, 5, 5, position};
        EXPECT_EQ(MTblMacro::f_AddCommand(e), statusOf(1152)) << position;
        EXPECT_EQ(MTblMacro::f_RemoveCommand(e), statusOf(1152)) << position;
    }
    // The range is checked before anything is moved, so a refused position leaves the numbering as
    // it was.
    EXPECT_EQ(entriesOf7(), (std::vector<Row>{{1, 101}, {2, 102}}));
    EXPECT_TRUE(log().contains(entry("MTblMacro", "MTblMacro.f_AddCommand", statusOf(1152))));
    EXPECT_TRUE(log().contains(entry("MTblMacro", "MTblMacro.f_RemoveCommand", statusOf(1152))));
}

TEST_F(MacroWriterTest, UpdateEntryRewritesHeaderAndInfoAtItsSlot)
{
    macroWithEntries(3);
    MacroEntry e{7, 555, 666, 2};
    EXPECT_EQ(MTblMacro::f_UpdateMacroEntry(e), 1);
    // Looked up by the new header ID: the row kept its macro and position and took both new IDs.
    EXPECT_EQ(rows(6, {"F46", "F47", "F45", "F48"}, QStringLiteral("F45 = 555")), (std::vector<Row>{{7, 2, 555, 666}}));
    MacroEntry none{7, 1, 1, 4};
    EXPECT_EQ(MTblMacro::f_UpdateMacroEntry(none), 0);
    // Three entries of macro 7 and one of macro 8. The update of the free position 4 did not
    // insert a row.
    EXPECT_EQ(liveRows(6), 4);
}

TEST_F(MacroWriterTest, DeleteMacroRemovesItsRowAndEntries)
{
    macroWithEntries(3);
    insert(5, {{"F19", 7}, {"F21", 0}});
    insert(5, {{"F19", 9}, {"F21", 0}});
    // The three entries are counted, the macro's own row is not.
    EXPECT_EQ(MTblMacro::f_DeleteMacro(7), 3);
    EXPECT_EQ(rows(5, {"F19"}), (std::vector<Row>{{9}}));
    // Macro 8 keeps its entry: the delete goes by macro ID.
    EXPECT_EQ(rows(6, {"F46"}), (std::vector<Row>{{8}}));
    // A macro without entries: its row goes, the result counts no entry.
    EXPECT_EQ(MTblMacro::f_DeleteMacro(9), 0);
    EXPECT_EQ(liveRows(5), 0);
}

// A link refused half-way must not leave rows under an ID that the next
// insert takes again.
TEST_F(MacroWriterTest, RefusedEntryLeavesNoRowUnderTheNewID)
{
    // Makes the engine refuse a second entry at the same macro and position, after the macro row
    // and two entries have been written.
    uniqueIndex(6, u"slot", u"F46+F47");
    project().MacroList().Add(4); // a list that holds IDs hands out the same LastID again
    MacroData m;
    m.EntryCount = 3;
    m.Entries = {{0, 1, 1, 1}, {0, 2, 2, 2}, {0, 3, 3, 2}}; // the third repeats position 2
    // 0 reports the failure, and the rows already accepted under ID 5 are removed again.
    EXPECT_EQ(MTblMacro::f_SaveMacroData(m), 0);
    EXPECT_EQ(liveRows(5), 0);
    EXPECT_EQ(liveRows(6), 0);
    EXPECT_TRUE(liveHandles().empty());

    m.Entries[2].Position = 3;
    // The list still reads 4, so this save takes ID 5 too. An entry left from the first attempt at
    // 5 and position 1 would make the index refuse this one.
    EXPECT_EQ(MTblMacro::f_SaveMacroData(m), 5);
    EXPECT_EQ(rows(5, {"F19"}), (std::vector<Row>{{5}}));
    EXPECT_EQ(rows(6, {"F46", "F47"}), (std::vector<Row>{{5, 1}, {5, 2}, {5, 3}}));
}

TEST_F(MacroWriterTest, SaveCommandStoresToggleBytesOnlyWithAToggleLength)
{
    project().CommandList().SetLastID(20);
    CommandData plain;
    // A negative value shows that the checksum column keeps its sign.
    plain.CRC = -1234;
    plain.CmdLen = 3;
    plain.CmdBytes = {1, 2, 3};
    // The length is 0 although toggle bytes are present: the length decides whether they are
    // stored.
    plain.ToggleLen = 0;
    plain.ToggleBytes = {9, 9};
    plain.RefCount = 1;
    EXPECT_EQ(MTblCmd::f_SaveCommand(plain), 21);
    project().CommandList().Add(21);
    // Differs from the first command only in its toggle part, so the two rows can be compared
    // directly.
    CommandData toggled = plain;
    toggled.ToggleLen = 4;
    toggled.ToggleBytes = {5, 6, 7, 8};
    EXPECT_EQ(MTblCmd::f_SaveCommand(toggled), 22);

    EXPECT_EQ(rows(8, {"F31", "F35", "F34", "F96", "F33"}),
              (std::vector<Row>{{21, -1234, 3, 0, 1}, {22, -1234, 3, 4, 1}}));
    std::vector<ByteArray> bytes = blobs(8, "F32");
    ASSERT_EQ(bytes.size(), 2u);
    // Only the first three bytes, the given length, are compared; what follows in the column is
    // not checked here.
    EXPECT_EQ(ByteArray(bytes[0].begin(), bytes[0].begin() + 3), (ByteArray{1, 2, 3}));
    std::vector<ByteArray> toggles = blobs(8, "F95");
    ASSERT_EQ(toggles.size(), 2u);
    // The column reads back as 200 zero bytes, so the two 9s were not stored.
    EXPECT_EQ(toggles[0], ByteArray(200, 0));
    EXPECT_EQ(ByteArray(toggles[1].begin(), toggles[1].begin() + 4), (ByteArray{5, 6, 7, 8}));
}

TEST_F(MacroWriterTest, SaveCmdInfoCutsTheRecordsTexts)
{
    project().CommandInfoList().SetLastID(0);
    CmdInfoData info;
    info.CmdID = 21;
    // The name may have 41 characters, brand and component 21 each. So 50 is cut to 41, 22 to 21,
    // and the component of 21 stays whole.
    info.Name = text(std::string(50, 'n'));
    info.Brand = text(std::string(22, 'b'));
    info.Component = text(std::string(21, 'c'));
    info.CmdType = 13;
    info.RefCount = 1;
    EXPECT_EQ(MTblCmd::f_SaveCmdInfo(info), 1);
    // The texts are cut in the record as well, so the caller holds what was stored.
    EXPECT_EQ(utf8(info.Name), std::string(41, 'n'));
    EXPECT_EQ(utf8(info.Brand), std::string(21, 'b'));
    EXPECT_EQ(utf8(info.Component), std::string(21, 'c'));
    EXPECT_EQ(texts(17, "F90"), std::vector<std::string>{std::string(41, 'n')});
    EXPECT_EQ(texts(17, "F91"), std::vector<std::string>{std::string(21, 'b')});
    EXPECT_EQ(texts(17, "F92"), std::vector<std::string>{std::string(21, 'c')});
    EXPECT_EQ(rows(17, {"F89", "F93", "F97", "F94"}), (std::vector<Row>{{1, 21, 13, 1}}));

    CmdInfoData exact;
    exact.Name = text(std::string(41, 'x'));
    // Called directly to check the limit itself: a name of exactly 41 characters is not touched.
    MTblCmd::m_VerifyInfofields(exact);
    EXPECT_EQ(utf8(exact.Name), std::string(41, 'x'));
}

TEST_F(MacroWriterTest, SaveHeaderWritesConditionsOnlyWhenCounted)
{
    project().CmdHeaderList().SetLastID(30);
    HeaderData h;
    // Each field gets a different value, so two swapped columns would show in the rows below. Note
    // that the destination source goes to F99 and the zone to F98.
    h.TypeParam = 0x06;
    h.Parameter = 2;
    h.DestSource = 3;
    h.DestZone = 4;
    h.MatchRegister = 5;
    // With a count of 0 the two condition bytes are ignored, and the column reads back as 26 zero
    // bytes.
    h.ConditionCount = 0;
    h.ConditionBytes = {7, 7};
    h.RefCount = 1;
    EXPECT_EQ(MTblCmdBlock::f_SaveHeaderData(h), 31);
    project().CmdHeaderList().Add(31);
    h.ConditionCount = 2;
    h.ConditionBytes = {0x8C, 0x01};
    EXPECT_EQ(MTblCmdBlock::f_SaveHeaderData(h), 32);
    EXPECT_EQ(rows(7, {"F22", "F26", "F27", "F99", "F98", "F100", "F28", "F30"}),
              (std::vector<Row>{{31, 6, 2, 3, 4, 5, 0, 1}, {32, 6, 2, 3, 4, 5, 2, 1}}));
    std::vector<ByteArray> c = blobs(7, "F29");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], ByteArray(26, 0));
    // Just the two counted bytes are compared, as the column is longer than that.
    EXPECT_EQ(ByteArray(c[1].begin(), c[1].begin() + 2), (ByteArray{0x8C, 0x01}));
}

TEST_F(MacroWriterTest, HeaderColumnWritersChangeOneColumn)
{
    insert(7, {{"F22", 5}});
    insert(7, {{"F22", 6}});
    // The five writers are static and take the same arguments, ID and value, so one loop can run
    // them through plain function pointers.
    struct Case {
        std::int32_t (*write)(std::int32_t, std::uint8_t);
        const char *column;
    } cases[] = {
        {MTblCmdBlock::f_UpdateType, "F26"},       {MTblCmdBlock::f_UpdateParameter, "F27"},
        {MTblCmdBlock::f_UpdateDestZone, "F98"},   {MTblCmdBlock::f_UpdateDestSource, "F99"},
        {MTblCmdBlock::f_UpdateMatchReg, "F100"},
    };
    // Starts above 127, so a byte read back as signed would turn negative. The value grows by one
    // for each column, from 200 to 204, so no two columns expect the same number.
    std::uint8_t value = 200;
    for (const Case &c : cases) {
        EXPECT_EQ(c.write(5, value), 1) << c.column;
        EXPECT_EQ(rows(7, {c.column}, QStringLiteral("F22 = 5")), (std::vector<Row>{{value}})) << c.column;
        // Header 6 is the bystander: a write that missed its ID condition would change it too.
        EXPECT_EQ(rows(7, {c.column}, QStringLiteral("F22 = 6")), (std::vector<Row>{{0}})) << c.column;
        // No header 99, so nothing is written and the result is 0.
        EXPECT_EQ(c.write(99, value), 0) << c.column;
        ++value;
    }
    ByteArray conditions{0x80, 3, 4};
    // The count and the bytes are passed together and stored in F28 and F29.
    EXPECT_EQ(MTblCmdBlock::f_UpdateConditions(5, 3, conditions), 1);
    EXPECT_EQ(rows(7, {"F28"}, QStringLiteral("F22 = 5")), (std::vector<Row>{{3}}));
    std::vector<ByteArray> c = blobs(7, "F29", QStringLiteral("F22 = 5"));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(ByteArray(c[0].begin(), c[0].begin() + 3), conditions);
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(MacroWriterTest, PurgesDeleteOnlyUnreferencedRows)
{
    // The three counts, 0, 1 and -1, show that a count below zero is treated as unreferenced too.
    insert(8, {{"F31", 1}, {"F33", 0}});
    insert(8, {{"F31", 2}, {"F33", 1}});
    insert(8, {{"F31", 3}, {"F33", -1}});
    insert(17, {{"F89", 1}, {"F94", 0}});
    insert(17, {{"F89", 2}, {"F94", 2}});
    insert(7, {{"F22", 1}, {"F30", 0}});
    insert(7, {{"F22", 2}, {"F30", 1}});
    // Two commands and one information row go, so the result of 1 does not count the commands.
    EXPECT_EQ(MTblCmd::f_DeleteNoRefCmds(), 1); // infos deleted
    EXPECT_EQ(rows(8, {"F31"}), (std::vector<Row>{{2}}));
    EXPECT_EQ(rows(17, {"F89"}), (std::vector<Row>{{2}}));
    EXPECT_EQ(MTblCmdBlock::f_DeleteNoRefHeaders(), 1);
    EXPECT_EQ(rows(7, {"F22"}), (std::vector<Row>{{2}}));
    // Nothing left to purge.
    EXPECT_EQ(MTblCmd::f_DeleteNoRefCmds(), 0);
    EXPECT_EQ(MTblCmdBlock::f_DeleteNoRefHeaders(), 0);
    // The second purge left the referenced command in place.
    EXPECT_EQ(liveRows(8), 1);
}

TEST_F(MacroWriterTest, CommandReferenceChangesRearmTheMemoryTimer)
{
    insert(8, {{"F31", 4}, {"F33", 1}});
    MDBase::SetCalculateProjectSize(true);
    // The timer must be off at the start, or finding it on later would prove nothing.
    ASSERT_FALSE(MProjectFile::TimerEnabled());
    // An action that changes nothing leaves the timer alone.
    EXPECT_EQ(MTblCmd::f_UpdateRefCount(4, karstx::UPDATE_SET), 0);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // A real change: the count goes from 1 to 2, and the call arms the timer.
    EXPECT_EQ(MTblCmd::f_UpdateRefCount(4, karstx::UPDATE_ADD), 1);
    EXPECT_TRUE(MProjectFile::TimerEnabled());
    EXPECT_EQ(rows(8, {"F33"}), (std::vector<Row>{{2}}));
    // With the size count off the change stops the running timer.
    MDBase::SetCalculateProjectSize(false);
    // The reference count still changes, back to 1; only the timer depends on the setting.
    EXPECT_EQ(MTblCmd::f_UpdateRefCount(4, karstx::UPDATE_SUB), 1);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // Information and header counts do not touch it.
    MDBase::SetCalculateProjectSize(true);
    // An information row with the same ID 4, but in its own table with its own count.
    insert(17, {{"F89", 4}, {"F94", 1}});
    EXPECT_EQ(MTblCmd::f_UpdateCmdInfoRefCount(4, karstx::UPDATE_ADD), 1);
    // The setting is on here, so an arming by this call would be visible.
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // The timer is static state, so the test makes sure that none is left running.
    MProjectFile::EnableTimer(false);
}
