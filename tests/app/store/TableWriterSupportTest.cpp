// What the table writers share: condition texts, text cuts, reference
// counts, new IDs at the top of the range, and the go-on and stop reactions
// to a failed column write.
#include <functional>

#include "WriterFixture.h"
#include "app/store/MTblBmp.h"
#include "app/store/MTblCmd.h"
#include "app/store/MTblCmdBlock.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblMacro.h"
#include "app/store/MTblPage.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblRS232.h"

using namespace writertest;
using namespace TableWriterSupport;

// The builders only make text, so no project is opened and plain TEST is enough. The exact
// spelling counts, because the texts go to the engine as conditions.
TEST(TableWriterTexts, ConditionsUseTheFourJoints)
{
    EXPECT_EQ(KeyCondition(19, 5), QStringLiteral("F19 = 5"));
    // A negative key keeps its sign and is not wrapped in brackets or quotes.
    EXPECT_EQ(KeyCondition(82, -3), QStringLiteral("F82 = -3"));
    EXPECT_EQ(SlotCondition(46, 7, 47, 2), QStringLiteral("F46 = 7 and F47 = 2"));
    // The range form fixes the first column and leaves the second open upwards: owner 7, positions
    // 3, 4, 5 and so on.
    EXPECT_EQ(RangeCondition(46, 7, 47, 3), QStringLiteral("F46 = 7 and F47 >= 3"));
    // Written as below 1 and not as equal to 0, so a count that has fallen to -1 also matches.
    EXPECT_EQ(UnreferencedCondition(33), QStringLiteral("F33 < 1"));
    EXPECT_EQ(KeyCondition(41, 2147483647), QStringLiteral("F41 = 2147483647"));
}

// CutText shortens its argument in place and returns true only when something was dropped: seven
// letters at width 6 lose the "g", six letters stay whole and give false.
TEST(TableWriterTexts, CutsKeepTheFirstCharacters)
{
    // The last case pins the unit of width. Its two accented letters take four bytes in UTF-8, yet
    // both survive a width of 2, so characters are counted and not bytes.
    struct Case {
        std::u16string in;
        std::size_t width;
        std::u16string out;
        bool cut;
    } cases[] = {
        {u"abcdef", 6, u"abcdef", false}, {u"abcdefg", 6, u"abcdef", true}, {u"", 6, u"", false},
        {u"\u00e9\u00e8x", 2, u"\u00e9\u00e8", true},
    };
    for (const Case &c : cases) {
        BStr t(c.in);
        EXPECT_EQ(CutText(t, c.width), c.cut);
        EXPECT_EQ(t.str(), c.out);
        // Matters most for the empty input: it must come back as an empty text, not as a null one.
        EXPECT_FALSE(t.isNull());
    }
}

namespace {

using WriterSupportTest = WriterTest;

struct RefWriter {
    const char *name;
    std::int32_t table;
    const char *idColumn;
    const char *countColumn;
    // Takes the ID first and the action second, whatever order the wrapped writer has.
    std::function<std::int32_t(std::int32_t id, std::int32_t action)> write;
};

// The keypad, page and gtl writers take the action before the ID, so lambdas swap the two. Both
// are 32-bit integers, so a wrong order would compile without complaint.
const std::vector<RefWriter> &refWriters()
{
    static const std::vector<RefWriter> w = {
        {"macro", 5, "F19", "F21", MTblMacro::UpdateRefCount},
        {"command", 8, "F31", "F33", MTblCmd::f_UpdateRefCount},
        {"info", 17, "F89", "F94", MTblCmd::f_UpdateCmdInfoRefCount},
        {"header", 7, "F22", "F30", MTblCmdBlock::f_UpdateRefCount},
        {"keypad", 3, "F4", "F87", [](std::int32_t id, std::int32_t a) { return MTblKeypad::f_UpdateRefCount(a, id); }},
        {"page", 1, "F1", "F3", [](std::int32_t id, std::int32_t a) { return MTblPage::f_UpdateRefCount(a, id); }},
        {"gtl", 4, "F9", "F18", [](std::int32_t id, std::int32_t a) { return MTblGTL::f_UpdateRefCount(a, id); }},
        {"pirro", 9, "F36", "F40", MTblPirro::UpdateRefCount},
    };
    return w;
}

} // namespace

// Each writer works on a table of its own, so the rows left by one pass of the loop do not disturb
// the next.
TEST_F(WriterSupportTest, ReferenceCountsChangeByOneAndOnlyForAddAndSubtract)
{
    for (const RefWriter &r : refWriters()) {
        SCOPED_TRACE(r.name);
        insert(r.table, {{r.idColumn, 3}, {r.countColumn, 5}});
        // The second row is a witness: its count must still be 5 at the end, which shows that the
        // update is limited to the given ID.
        insert(r.table, {{r.idColumn, 4}, {r.countColumn, 5}});
        QString row3 = QLatin1String(r.idColumn) + QStringLiteral(" = 3");
        // The result is the number of rows changed. Row 3 goes from 5 to 6 here, and the two
        // subtractions below take it to 4.
        EXPECT_EQ(r.write(3, karstx::UPDATE_ADD), 1);
        EXPECT_EQ(rows(r.table, {r.countColumn}, row3), (std::vector<Row>{{6}}));
        EXPECT_EQ(r.write(3, karstx::UPDATE_SUB), 1);
        EXPECT_EQ(r.write(3, karstx::UPDATE_SUB), 1);
        EXPECT_EQ(rows(r.table, {r.countColumn}, row3), (std::vector<Row>{{4}}));
        // Forgets the handles of the successful updates, so that the check after the loop sees
        // only what the refused actions made.
        made.clear();
        for (std::int32_t action : {50, 0, 53, -1}) {
            EXPECT_EQ(r.write(3, action), 0) << action;
        }
        EXPECT_TRUE(made.empty()); // nothing was even asked of the engine
        // Read without a condition, so both rows are compared: 4 for ID 3 and the untouched 5 for
        // ID 4.
        EXPECT_EQ(rows(r.table, {r.countColumn}), (std::vector<Row>{{4}, {5}}));
        // A key that matches nothing.
        EXPECT_EQ(r.write(99, karstx::UPDATE_ADD), 0);
        EXPECT_EQ(rows(r.table, {r.countColumn}), (std::vector<Row>{{4}, {5}}));
        // Covers the handles made since the list was cleared, that is, those of the update whose
        // key matched nothing.
        EXPECT_TRUE(liveHandles().empty());
    }
    MProjectFile::EnableTimer(false);
}

namespace {

struct NewIdWriter {
    const char *name;
    // Pointer to the IProjectData member function that returns the ID list this writer draws its
    // new ID from.
    ListAccessor list;
    std::int32_t table;
    std::function<std::int32_t()> write;
};

// Macro, page and keypad carry one entry each, so their saves also write a link row. The others
// write just their object row.
const std::vector<NewIdWriter> &newIdWriters()
{
    static const std::vector<NewIdWriter> w = {
        {"macro", &IProjectData::MacroList, 5,
         [] {
             MacroData m;
             m.EntryCount = 1;
             m.Entries = {{0, 1, 1, 1}};
             return MTblMacro::f_SaveMacroData(m);
         }},
        {"page", &IProjectData::PageList, 1,
         [] {
             PageData p;
             p.GTLCount = 1;
             p.GTLs = {{0, 1, 1}};
             return MTblPage::f_SavePageData(p);
         }},
        {"keypad", &IProjectData::KeypadList, 3,
         [] {
             KeypadData k;
             k.PageCount = 1;
             k.Pages = {{0, 1, 1}};
             return MTblKeypad::f_SaveKeypadData(k);
         }},
        {"gtl", &IProjectData::GTLList, 4, [] { GTLData g; return MTblGTL::f_SaveGTLData(g); }},
        {"pirro", &IProjectData::PirroList, 9, [] { PirroData p; return MTblPirro::f_SavePirroData(p); }},
        {"header", &IProjectData::CmdHeaderList, 7, [] { HeaderData h; return MTblCmdBlock::f_SaveHeaderData(h); }},
        {"command", &IProjectData::CommandList, 8,
         [] {
             CommandData c;
             c.CmdBytes = {1};
             c.CmdLen = 1;
             return MTblCmd::f_SaveCommand(c);
         }},
        {"info", &IProjectData::CommandInfoList, 17, [] { CmdInfoData i; return MTblCmd::f_SaveCmdInfo(i); }},
        {"icon", &IProjectData::IconList, 10, [] { BmpData b; return MTblBmp::f_SaveBmp(b); }},
    };
    return w;
}

} // namespace

TEST_F(WriterSupportTest, NoNewIDBeyondTheTopOfTheRange)
{
    for (const NewIdWriter &n : newIdWriters()) {
        SCOPED_TRACE(n.name);
        // The cast is not checked at run time. It relies on the fixture's project data returning
        // CProjectIdList objects from these accessors.
        auto &list = static_cast<CProjectIdList &>((project().*n.list)());
        // A new ID is the last one plus 1. After 2147483647 that overflows, and after -5 or -1 it
        // would be -4 or 0, which is not a positive ID.
        for (std::int32_t last : {2147483647, -5, -1}) {
            list.SetLastID(last);
            EXPECT_EQ(n.write(), 0) << last;
            EXPECT_EQ(liveRows(n.table), 0) << last;
        }
        // The last value that still works: its successor 2147483647 is the largest 32-bit ID.
        list.SetLastID(2147483646);
        EXPECT_EQ(n.write(), 2147483647);
        // One row in total, so the three refused attempts before it left nothing behind.
        EXPECT_EQ(liveRows(n.table), 1);
        EXPECT_TRUE(liveHandles().empty());
    }
    // Tables 6, 14 and 2 hold the links. A sum of 3 also shows that no refused save wrote its link
    // before failing.
    EXPECT_EQ(liveRows(6) + liveRows(14) + liveRows(2), 3); // the one link row of each linked insert
    QString all = log();
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblGTL", "OrvoTovrin.MTblGTL.f_SaveGTLData", 6) +
                             QStringLiteral("\r\nDescription: Overflow")));
    EXPECT_TRUE(all.contains(entry("MTblCmd", "MTblCmd.f_SaveCommand", 6)));
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblMacro", "OrvoTovrin.MTblMacro.f_SaveMacroData", 6)));
}

// A value outside its column's range (engine code 1152): no writer stores
// the row with that column empty. A go-on writer returns no new ID and logs
// the failure once; a stop writer inserts nothing and returns its failure
// result.
TEST_F(WriterSupportTest, GoOnAndStopWritersReactToAColumnOutOfRange)
{
    // With 0 as the last ID the next one is 1, a valid ID, so the refusal below cannot come from
    // the ID range.
    project().GTLList().SetLastID(0);
    GTLData g;
    g.Tier1MacroID = -1; // F14 holds no negative number
    // The other columns get values that fit, leaving F14 as the one cause of the failure.
    g.Tier2MacroID = 8;
    g.RefCount = 1;
    EXPECT_EQ(MTblGTL::f_SaveGTLData(g), 0);
    EXPECT_EQ(liveRows(4), 0);

    project().CommandList().SetLastID(0);
    CommandData c;
    c.CmdBytes = {1, 2};
    // Two bytes are given with a length of 40000, above the signed 16-bit maximum of 32767. It is
    // the length column that is refused.
    c.CmdLen = 40000; // F34 is 16-bit
    EXPECT_EQ(MTblCmd::f_SaveCommand(c), 0);
    EXPECT_EQ(liveRows(8), 0);

    project().PirroList().SetLastID(0);
    PirroData p;
    p.MacroID = 70000; // F39 is 16-bit
    p.KeyCode = 9;
    EXPECT_EQ(MTblPirro::f_SavePirroData(p), 0);
    EXPECT_EQ(liveRows(9), 0);

    // A header whose routing byte is refused is not stored with a 0 there.
    project().CmdHeaderList().SetLastID(0);
    HeaderData h;
    h.TypeParam = 70000; // F26 is 16-bit
    h.DestZone = 4;
    EXPECT_EQ(MTblCmdBlock::f_SaveHeaderData(h), 0);
    EXPECT_EQ(liveRows(7), 0);

    // The description is fetched from the engine instead of being spelled out here, so the test
    // follows the engine's own wording.
    const QString text1152 = QStringLiteral("\r\nDescription: ") + engineText(1152);
    QString all = log();
    // The log shows the status and not the bare code: 1152 + 10000 = 11152, combined with
    // 0x80040000, gives 0x80042B90, printed as the signed number -2147210352.
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblGTL", "OrvoTovrin.MTblGTL.f_SaveGTLData", statusOf(1152)) + text1152));
    EXPECT_TRUE(all.contains(entry("MTblCmd", "MTblCmd.f_SaveCommand", statusOf(1152)) + text1152));
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblPirro", "OrvoTovrin.MTblPirro.f_SavePirroData", statusOf(1152))));
    EXPECT_EQ(all.count(QStringLiteral("Proc: OrvoTovrin.MTblGTL.f_SaveGTLData")), 1); // logged once
    EXPECT_TRUE(liveHandles().empty());
}

// Frees the engine object itself, so the writers fail before any engine call. The number 91 is
// logged in place of an engine status.
TEST_F(WriterSupportTest, WithoutTheEngineNothingIsWrittenAndTheFailureLogged)
{
    MDBase::CloseDB();
    MProjectFile::FreeFileObjects();
    ASSERT_EQ(MProjectFile::Karst(), nullptr);
    GTLData g;
    EXPECT_EQ(MTblGTL::f_SaveGTLData(g), 0);
    RS232Data e{1, 1};
    // This writer returns the error number, while the two GTL calls around it return 0 for the
    // same failure.
    EXPECT_EQ(MTblRS232::f_CreateEntry(e), 91);
    EXPECT_EQ(MTblGTL::f_DeleteGTL(1), 0);
    QString all = log();
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblGTL", "OrvoTovrin.MTblGTL.f_SaveGTLData", 91)));
    EXPECT_TRUE(all.contains(entry("OrvoTovrin.MTblRS232", "OrvoTovrin.MTblRS232.f_CreateEntry", 91)));
    // The lower-case module name is deliberate in this check: contains() compares case by default.
    EXPECT_TRUE(all.contains(entry("mtblgtl", "mtblgtl.f_DeleteGTL", 91)));
    // Makes the file objects again because TearDown frees them once more. The project itself stays
    // closed.
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
}
