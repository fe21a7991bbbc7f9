// The clean-up of unreferenced rows that runs before each compaction.
#include "StoreFixture.h"
#include "app/store/CCleanUp.h"

using namespace storetest;

namespace {

// Each test builds or adds rows in a fresh project, runs the clean-up by a compaction, a close or
// a direct call, and compares the rows that are left. The chain is arranged so that deleting one
// row lowers the count of the next, which may then reach 0 and go as well. Objects with a second
// user must lose only the counts that the deleted rows held.
class CleanUpTest : public StoreTest {
protected:
    // A project in which a keypad nothing refers to holds up a chain of
    // objects that only it uses, beside objects that stay referenced:
    //   keypad 1 (unreferenced) -> pages 10 and 11; keypad 2 -> page 11
    //   page 10 -> GTL key 20 -> macros 30 (tier 1) and 31 (tier 2)
    //   Pirro entry 70 (unreferenced) -> macro 31; Pirro entry 71 -> macro 32
    //   macro 30 -> header 40, info 50 of command 60; header 41, command 61
    //   and info 51 stay referenced from elsewhere.
    void buildProject()
    {
        ASSERT_EQ(MDBase::CreateProject(path("p.pjd"), 96), 0);
        insert(3, {{"F4", 1}, {"F87", 0}});
        insert(3, {{"F4", 2}, {"F87", 1}});
        insert(2, {{"F7", 1}, {"F6", 10}, {"F8", 1}});
        insert(2, {{"F7", 1}, {"F6", 11}, {"F8", 2}});
        insert(2, {{"F7", 2}, {"F6", 11}, {"F8", 1}});
        insert(1, {{"F1", 10}, {"F3", 1}});
        // Both keypads use page 11, so its count is 2 and falls to 1 when keypad 1 goes.
        insert(1, {{"F1", 11}, {"F3", 2}});
        insert(14, {{"F49", 10}, {"F50", 20}, {"F51", 1}});
        insert(4, {{"F9", 20}, {"F14", 30}, {"F15", 31}, {"F18", 1}});
        insert(9, {{"F36", 70}, {"F39", 31}, {"F40", 0}});
        insert(9, {{"F36", 71}, {"F39", 32}, {"F40", 1}});
        insert(5, {{"F19", 30}, {"F21", 1}});
        // Key 20 and entry 70 hold two of these three counts. Both go, so macro 31 ends at 1 and
        // stays.
        insert(5, {{"F19", 31}, {"F21", 3}});
        insert(5, {{"F19", 32}, {"F21", 1}});
        insert(6, {{"F46", 30}, {"F45", 40}, {"F48", 50}, {"F47", 1}});
        insert(6, {{"F46", 32}, {"F45", 41}, {"F48", 51}, {"F47", 1}});
        insert(7, {{"F22", 40}, {"F30", 1}});
        insert(7, {{"F22", 41}, {"F30", 1}});
        insert(17, {{"F89", 50}, {"F93", 60}, {"F94", 1}});
        insert(17, {{"F89", 51}, {"F93", 61}, {"F94", 1}});
        insert(8, {{"F31", 60}, {"F33", 1}});
        insert(8, {{"F31", 61}, {"F33", 1}});
    }

    // These results are the same whether or not commands are deleted. Tables 7, 17 and 8 depend on
    // that choice, so the tests check them themselves.
    void expectObjectsPurged()
    {
        EXPECT_EQ(rows(3, {"F4", "F87"}), (std::vector<Row>{{2, 1}}));
        EXPECT_EQ(rows(2, {"F7", "F6"}), (std::vector<Row>{{2, 11}}));
        EXPECT_EQ(rows(1, {"F1", "F3"}), (std::vector<Row>{{11, 1}}));
        EXPECT_EQ(rows(14, {"F49"}), std::vector<Row>{});
        EXPECT_EQ(rows(4, {"F9"}), std::vector<Row>{});
        EXPECT_EQ(rows(9, {"F36"}), (std::vector<Row>{{71}}));
        EXPECT_EQ(rows(5, {"F19", "F21"}), (std::vector<Row>{{31, 1}, {32, 1}}));
        // The row of macro 30 goes with its macro, which releases header 40 and info 50.
        EXPECT_EQ(rows(6, {"F46"}), (std::vector<Row>{{32}}));
    }
};

} // namespace

// With true the chain runs to its end: header 40 and info 50 fall to 0 and are deleted, and losing
// info 50 takes the last count from command 60.
TEST_F(CleanUpTest, CompactionWithCommandsPurgesTheWholeChain)
{
    buildProject();
    MDBase::CompactDataBase(true);
    expectObjectsPurged();
    EXPECT_EQ(rows(7, {"F22", "F30"}), (std::vector<Row>{{41, 1}}));
    EXPECT_EQ(rows(17, {"F89", "F94"}), (std::vector<Row>{{51, 1}}));
    EXPECT_EQ(rows(8, {"F31", "F33"}), (std::vector<Row>{{61, 1}}));
}

// With false the counts still fall to 0, but the rows of headers, infos and commands remain.
TEST_F(CleanUpTest, ExplicitCompactionKeepsUnreferencedCommands)
{
    buildProject();
    MDBase::CompactDataBase(false);
    expectObjectsPurged();
    EXPECT_EQ(rows(7, {"F22", "F30"}), (std::vector<Row>{{40, 0}, {41, 1}}));
    EXPECT_EQ(rows(17, {"F89", "F94"}), (std::vector<Row>{{50, 0}, {51, 1}}));
    EXPECT_EQ(rows(8, {"F31", "F33"}), (std::vector<Row>{{60, 0}, {61, 1}}));
}

TEST_F(CleanUpTest, CloseCompactsAndTheFileReopensPurged)
{
    buildProject();
    // The name has to be read before the close, which clears it.
    const QString file = MDBase::DBName();
    MDBase::CloseDB();
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    expectObjectsPurged();
    // Command 60 is gone, so a close cleans up the way a compaction with true does.
    EXPECT_EQ(rows(8, {"F31"}), (std::vector<Row>{{61}}));
}

// The clean-up is called directly here, without a compaction. The first part holds only rows with
// counts above 0, so nothing may go; the second part repeats the call on a file marked as version
// 1.
TEST_F(CleanUpTest, ReferencedObjectsAndOlderFilesAreLeftAlone)
{
    ASSERT_EQ(MDBase::CreateProject(path("p.pjd"), 96), 0);
    insert(3, {{"F4", 2}, {"F87", 1}});
    insert(1, {{"F1", 11}, {"F3", 1}});
    insert(5, {{"F19", 31}, {"F21", 2}});
    CCleanUp().CleanUp(true);
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{2}}));
    EXPECT_EQ(rows(1, {"F1"}), (std::vector<Row>{{11}}));
    EXPECT_EQ(rows(5, {"F19"}), (std::vector<Row>{{31}}));

    // On a file of the older version nothing is deleted.
    std::int32_t hub = 0, hexp = 0, n = 0;
    ASSERT_EQ(k().QuickExpression(table(13), u"F65 > 0", &hexp), 0);
    ASSERT_EQ(k().CreateUpdateBlk(table(13), &hub), 0);
    Variant one = Variant::i4(1);
    // F66 of the base row holds the file version. The update changes it in the file only, so the
    // project is closed and opened again to make the new version take effect.
    ASSERT_EQ(k().AddUpdateAction(hub, u"F66", karstx::UPDATE_SET, &one), 0);
    ASSERT_EQ(k().UpdateRows(hub, hexp, &n), 0);
    MDBase::FreeUpdateBlock(hub);
    MDBase::FreeExpression(hexp);
    const QString file = MDBase::DBName();
    MDBase::CloseDB();
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    ASSERT_EQ(MDBase::FileVersion(), 1);
    insert(3, {{"F4", 3}, {"F87", 0}});
    CCleanUp().CleanUp(true);
    // Keypad 3 has count 0 and would be deleted from a file of version 2.
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{2}, {3}}));
}

// The installed procedure receives the flag and runs instead of the row pass. It deletes nothing
// here, so even the unreferenced keypad 1 is still present.
TEST_F(CleanUpTest, AnInstalledProcedureTakesThePlaceOfTheRowPass)
{
    buildProject();
    int calls = 0;
    bool withCommands = false;
    CCleanUp::SetProcedure([&](bool deleteCommands) {
        ++calls;
        withCommands = deleteCommands;
    });
    MDBase::CompactDataBase(true);
    // The procedure is static and refers to locals of this test, so it must be removed before they
    // go out of scope.
    CCleanUp::SetProcedure({});
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(withCommands);
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{1}, {2}}));
}
