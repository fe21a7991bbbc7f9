// The writers of zones, keypads, pages, GTL keys and Pirro key entries with
// their link rows, against the rows they leave.
#include "WriterFixture.h"
#include "app/store/MTblGTL.h"
#include "app/store/MTblKeypad.h"
#include "app/store/MTblPage.h"
#include "app/store/MTblPirro.h"
#include "app/store/MTblZone.h"

using namespace writertest;

namespace {

using KeypadTreeTest = WriterTest;

} // namespace

TEST_F(KeypadTreeTest, SaveZoneWithoutEntriesWritesItsRowAndCutsTheName)
{
    ZoneData z;
    z.ZoneNumber = 3;
    // Four characters over the limit of 21. The writer shortens the name in the record itself, so
    // the caller sees the same text that was stored.
    z.Name = text(std::string(25, 'z'));
    EXPECT_EQ(MTblZone::f_SaveZoneData(z), 0);
    EXPECT_EQ(utf8(z.Name), std::string(21, 'z'));
    EXPECT_EQ(rows(15, {"F82"}), (std::vector<Row>{{3}}));
    EXPECT_EQ(texts(15, "F81"), std::vector<std::string>{std::string(21, 'z')});
    // Table 16 holds the zone's keypad links and table 11 its Pirro links. Both counts are 0 in
    // this record, so neither gets a row.
    EXPECT_EQ(liveRows(16), 0);
    EXPECT_EQ(liveRows(11), 0);

    // 21 characters is the longest name that is kept whole.
    ZoneData exact;
    exact.ZoneNumber = 4;
    exact.Name = text(std::string(21, 'e'));
    EXPECT_EQ(MTblZone::f_SaveZoneData(exact), 0);
    EXPECT_EQ(texts(15, "F81", QStringLiteral("F82 = 4")), std::vector<std::string>{std::string(21, 'e')});
}

TEST_F(KeypadTreeTest, SaveZoneSkipsEmptyLinksAndUsesTheRecordsZoneNumber)
{
    ZoneData z;
    z.ZoneNumber = 2;
    z.Name = text("Kitchen");
    z.KeypadCount = 3;
    // An entry holds zone, keypad ID, position and a fourth value for F86. The zone 99 is wrong on
    // purpose: the rows get 2 from the record. The middle entry has keypad ID 0 and is skipped,
    // and the third keeps position 3 instead of closing up to 2.
    z.Keypads = {{99, 7, 1, 1}, {99, 0, 2, 0}, {99, 9, 3, 0}};
    z.PirroCount = 2;
    // The same rules for Pirro links: the entry with ID 0 writes nothing, the other is stored
    // under zone 2 at position 5.
    z.Pirros = {{99, 0, 1}, {99, 40, 5}};
    EXPECT_EQ(MTblZone::f_SaveZoneData(z), 0);
    EXPECT_EQ(rows(16, {"F83", "F84", "F85", "F86"}), (std::vector<Row>{{2, 7, 1, 1}, {2, 9, 3, 0}}));
    EXPECT_EQ(rows(11, {"F52", "F53", "F54"}), (std::vector<Row>{{2, 40, 5}}));
    EXPECT_EQ(texts(15, "F81"), std::vector<std::string>{"Kitchen"});
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, SaveZoneStopsAtARefusedLink)
{
    // The index makes the engine refuse a second link at the same zone and position, which gives
    // the test a failure in the middle of the save.
    uniqueIndex(16, u"slot", u"F83+F85");
    ZoneData z;
    z.ZoneNumber = 1;
    z.KeypadCount = 2;
    // Both keypads claim position 1, so the first is accepted and the second refused.
    z.Keypads = {{1, 7, 1, 0}, {1, 8, 1, 0}};
    z.PirroCount = 1;
    z.Pirros = {{1, 40, 1}};
    std::int32_t status = MTblZone::f_SaveZoneData(z);
    EXPECT_LT(status, 0); // the failure's error number
    // The link written before the failure stays; this writer does not take rows back. The Pirro
    // links come after the keypads and are not reached.
    EXPECT_EQ(rows(16, {"F84"}), (std::vector<Row>{{7}}));
    EXPECT_EQ(liveRows(11), 0);
    EXPECT_TRUE(log().contains(entry("MTblZone", "MTblZone.f_SaveZoneData", status)));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, ZoneLinksAreRewrittenOnlyWhenOneRowHoldsTheSlot)
{
    // A slot is a zone together with a position, here zone 1 and position 2. Nothing is there yet,
    // so the row is inserted.
    KeypadEntry first{1, 7, 2, 0};
    EXPECT_EQ(MTblZone::f_AddKeypad(first), 0);
    EXPECT_EQ(rows(16, {"F83", "F84", "F85", "F86"}), (std::vector<Row>{{1, 7, 2, 0}}));
    // The slot now has one row, so the keypad ID and F86 are rewritten in place and no row is
    // added.
    KeypadEntry again{1, 8, 2, 1};
    EXPECT_EQ(MTblZone::f_AddKeypad(again), 0);
    EXPECT_EQ(rows(16, {"F83", "F84", "F85", "F86"}), (std::vector<Row>{{1, 8, 2, 1}}));

    // Two rows at one slot (a damaged file) become the one row written now:
    // no third row joins them.
    insert(16, {{"F83", 1}, {"F84", 9}, {"F85", 2}});
    KeypadEntry third{1, 10, 2, 0};
    EXPECT_EQ(MTblZone::f_AddKeypad(third), 0);
    EXPECT_EQ(rows(16, {"F84"}, QStringLiteral("F83 = 1 and F85 = 2")), (std::vector<Row>{{10}}));
    insert(11, {{"F52", 1}, {"F53", 30}, {"F54", 3}});
    insert(11, {{"F52", 1}, {"F53", 31}, {"F54", 3}});
    // Pirro links follow the same rule: the two rows 30 and 31 give way to the single row 32.
    PirroEntry dup{1, 32, 3};
    EXPECT_EQ(MTblZone::f_AddPirro(dup), 0);
    EXPECT_EQ(rows(11, {"F53"}, QStringLiteral("F52 = 1 and F54 = 3")), (std::vector<Row>{{32}}));
    // Empties the table for the plain insert and rewrite below. The count of 1 confirms again that
    // one row was left.
    ASSERT_EQ(remove(11, QStringLiteral("F52 = 1")), 1);

    PirroEntry p{1, 40, 3};
    EXPECT_EQ(MTblZone::f_AddPirro(p), 0);
    PirroEntry q{1, 41, 3};
    EXPECT_EQ(MTblZone::f_AddPirro(q), 0);
    EXPECT_EQ(rows(11, {"F52", "F53", "F54"}), (std::vector<Row>{{1, 41, 3}}));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, RemovingALinkLeavesAGap)
{
    // The linked IDs run 11 to 13, 21 to 23, 31 to 33 and 41 to 43, so the checks can tell which
    // row went, and from which of the four link tables.
    for (std::int32_t p = 1; p <= 3; ++p) {
        insert(16, {{"F83", 5}, {"F84", 10 + p}, {"F85", p}});
        insert(11, {{"F52", 5}, {"F53", 20 + p}, {"F54", p}});
        insert(2, {{"F7", 6}, {"F6", 30 + p}, {"F8", p}});
        insert(14, {{"F49", 7}, {"F50", 40 + p}, {"F51", p}});
    }
    // A removal finds its row by owner and position. The linked ID in the entry is 0 and matches
    // no row, so it plays no part.
    KeypadEntry k2{5, 0, 2, 0};
    PirroEntry p2{5, 0, 2};
    PageEntry g2{6, 0, 2};
    GTLEntry t2{7, 0, 2};
    EXPECT_EQ(MTblZone::f_RemoveKeypad(k2), 1);
    EXPECT_EQ(MTblZone::f_RemovePirro(p2), 1);
    EXPECT_EQ(MTblKeypad::f_RemovePage(g2), 1);
    EXPECT_EQ(MTblPage::f_RemoveGTL(t2), 1);
    // Positions 1 and 3 keep their numbers. These tables are not closed up after a removal, unlike
    // the entries of a macro.
    EXPECT_EQ(rows(16, {"F85", "F84"}), (std::vector<Row>{{1, 11}, {3, 13}}));
    EXPECT_EQ(rows(11, {"F54", "F53"}), (std::vector<Row>{{1, 21}, {3, 23}}));
    EXPECT_EQ(rows(2, {"F8", "F6"}), (std::vector<Row>{{1, 31}, {3, 33}}));
    EXPECT_EQ(rows(14, {"F51", "F50"}), (std::vector<Row>{{1, 41}, {3, 43}}));
    // The empty slot again.
    EXPECT_EQ(MTblZone::f_RemoveKeypad(k2), 0);
    EXPECT_EQ(MTblZone::f_RemovePirro(p2), 0);
    EXPECT_EQ(MTblKeypad::f_RemovePage(g2), 0);
    EXPECT_EQ(MTblPage::f_RemoveGTL(t2), 0);
}

TEST_F(KeypadTreeTest, UpdateZoneNameCutsItsOwnCopy)
{
    insert(15, {{"F82", 2}});
    BStr name = text(std::string(30, 'n'));
    EXPECT_EQ(MTblZone::f_UpdateZoneName(2, name), 1);
    // Unlike the save, which shortens the record's own text, this call leaves the caller's name as
    // it was and cuts only what it stores.
    EXPECT_EQ(utf8(name), std::string(30, 'n'));
    EXPECT_EQ(texts(15, "F81"), std::vector<std::string>{std::string(21, 'n')});
    // No row: nothing written, no update block made.
    made.clear();
    EXPECT_EQ(MTblZone::f_UpdateZoneName(3, text("x")), 0);
    // The list was emptied just before the call, so its one object belongs to the search for the
    // row. An update block would be a second.
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(liveRows(15), 1);
}

TEST_F(KeypadTreeTest, DeleteZoneKeepsTheKeypadAndPirroRows)
{
    insert(15, {{"F82", 1}});
    insert(15, {{"F82", 2}});
    insert(16, {{"F83", 1}, {"F84", 7}, {"F85", 1}});
    // Zone 2 links the same keypad 7, so a delete by keypad ID instead of zone number would
    // wrongly take this row too.
    insert(16, {{"F83", 2}, {"F84", 7}, {"F85", 1}});
    insert(11, {{"F52", 1}, {"F53", 40}, {"F54", 1}});
    insert(11, {{"F52", 1}, {"F53", 41}, {"F54", 2}});
    // The linked keypad and Pirro rows themselves, which the delete must leave alone.
    insert(3, {{"F4", 7}, {"F87", 2}});
    insert(9, {{"F36", 40}, {"F40", 1}});
    insert(9, {{"F36", 41}, {"F40", 1}});
    // Four rows go: the zone, one keypad link and two Pirro links. The result is therefore not the
    // total of rows deleted.
    EXPECT_EQ(MTblZone::f_DeleteZone(1), 2);
    EXPECT_EQ(rows(15, {"F82"}), (std::vector<Row>{{2}}));
    EXPECT_EQ(rows(16, {"F83"}), (std::vector<Row>{{2}}));
    EXPECT_EQ(liveRows(11), 0);
    // The reference count is still 2: deleting the zone does not lower it, so that is left to
    // whoever removes the link.
    EXPECT_EQ(rows(3, {"F4", "F87"}), (std::vector<Row>{{7, 2}}));
    EXPECT_EQ(rows(9, {"F36"}), (std::vector<Row>{{40}, {41}}));
}

TEST_F(KeypadTreeTest, SaveKeypadSkipsEmptyPagesAndWritesNoName)
{
    project().KeypadList().SetLastID(0);
    KeypadData kp;
    kp.Name = text("ignored");
    kp.RefCount = 1;
    kp.PageCount = 4;
    // The owner in the entries is 0 because the keypad has no ID until the save picks one; the
    // rows then carry the new ID 1. Page ID 0 marks an empty place and is skipped.
    kp.Pages = {{0, 11, 1}, {0, 0, 2}, {0, 13, 3}, {0, 14, 4}};
    EXPECT_EQ(MTblKeypad::f_SaveKeypadData(kp), 1);
    EXPECT_EQ(rows(3, {"F4", "F87"}), (std::vector<Row>{{1, 1}}));
    // The save ignores the record's name. It has to be stored by a separate call to
    // f_UpdateKeypadName.
    EXPECT_EQ(texts(3, "F5"), std::vector<std::string>{""});
    // Positions 3 and 4 are kept as given, with a gap where the empty page was.
    EXPECT_EQ(rows(2, {"F7", "F6", "F8"}), (std::vector<Row>{{1, 11, 1}, {1, 13, 3}, {1, 14, 4}}));

    BStr name = text(std::string(22, 'k'));
    EXPECT_EQ(MTblKeypad::f_UpdateKeypadName(1, name), 1);
    // The caller's 22 characters stay; the stored copy is cut to 21.
    EXPECT_EQ(utf8(name), std::string(22, 'k'));
    EXPECT_EQ(texts(3, "F5"), std::vector<std::string>{std::string(21, 'k')});
    EXPECT_EQ(MTblKeypad::f_UpdateKeypadName(5, name), 0);
}

TEST_F(KeypadTreeTest, SaveKeypadGoesOnPastARefusedPageLink)
{
    uniqueIndex(2, u"slot", u"F7+F8");
    project().KeypadList().SetLastID(4);
    KeypadData kp;
    kp.PageCount = 3;
    // The second page repeats position 1 and will be refused; the third is valid and shows whether
    // the writer goes on.
    kp.Pages = {{0, 11, 1}, {0, 12, 1}, {0, 13, 2}};
    // The new ID, 4 + 1, is returned although a link was lost. The caller learns of that only from
    // the log.
    EXPECT_EQ(MTblKeypad::f_SaveKeypadData(kp), 5);
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{5}}));
    EXPECT_EQ(rows(2, {"F6", "F8"}), (std::vector<Row>{{11, 1}, {13, 2}}));
    EXPECT_TRUE(log().contains(QStringLiteral("Module: OrvoTovrin.MTblKeypad\r\nProc: OrvoTovrin.MTblKeypad.f_SaveKeypadData")));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, PageAndGTLSlotsRewriteEveryRowThere)
{
    PageEntry e{6, 31, 2};
    EXPECT_EQ(MTblKeypad::f_AddPage(e), 0);
    EXPECT_EQ(rows(2, {"F7", "F6", "F8"}), (std::vector<Row>{{6, 31, 2}}));
    // Same keypad and position, so page 32 takes over the existing row.
    PageEntry other{6, 32, 2};
    EXPECT_EQ(MTblKeypad::f_AddPage(other), 0);
    EXPECT_EQ(rows(2, {"F7", "F6", "F8"}), (std::vector<Row>{{6, 32, 2}}));

    // Two rows in one slot. Both are rewritten to key 50 and both stay, whereas the zone links
    // reduce such a pair to one row.
    insert(14, {{"F49", 7}, {"F50", 41}, {"F51", 3}});
    insert(14, {{"F49", 7}, {"F50", 42}, {"F51", 3}});
    GTLEntry g{7, 50, 3};
    EXPECT_EQ(MTblPage::f_AddGTL(g), 0);
    EXPECT_EQ(rows(14, {"F49", "F50", "F51"}), (std::vector<Row>{{7, 50, 3}, {7, 50, 3}}));
    // Position 4 is free, so this one is inserted.
    GTLEntry fresh{7, 51, 4};
    EXPECT_EQ(MTblPage::f_AddGTL(fresh), 0);
    EXPECT_EQ(rows(14, {"F50"}, QStringLiteral("F51 = 4")), (std::vector<Row>{{51}}));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, SavePageSkipsEmptyKeysAndDeletesWithItsLinks)
{
    project().PageList().SetLastID(9);
    PageData page;
    page.RefCount = 1;
    page.GTLCount = 3;
    // The key with ID 0 is skipped and the third keeps its position 3.
    page.GTLs = {{0, 41, 1}, {0, 0, 2}, {0, 43, 3}};
    EXPECT_EQ(MTblPage::f_SavePageData(page), 10);
    EXPECT_EQ(rows(1, {"F1", "F2", "F3"}), (std::vector<Row>{{10, 0, 1}}));
    EXPECT_EQ(rows(14, {"F49", "F50", "F51"}), (std::vector<Row>{{10, 41, 1}, {10, 43, 3}}));

    insert(4, {{"F9", 41}, {"F18", 1}});
    // The result counts the two links and not the page row, which goes as well.
    EXPECT_EQ(MTblPage::f_DeletePage(10), 2);
    EXPECT_EQ(liveRows(1), 0);
    EXPECT_EQ(liveRows(14), 0);
    EXPECT_EQ(liveRows(4), 1); // the GTL key stays
}

TEST_F(KeypadTreeTest, RefusedGTLLinkLeavesNoRowUnderTheNewPageID)
{
    // Page and position together must be unique, so the second key at position 1 is refused after
    // the page row and the first link have been accepted.
    uniqueIndex(14, u"slot", u"F49+F51");
    // A list that holds an ID does not raise LastID() on reading, so the failed save and the next
    // one both get 10. Rows left from the failure would then belong to the new page.
    project().PageList().Add(9);
    PageData page;
    page.GTLCount = 2;
    page.GTLs = {{0, 41, 1}, {0, 42, 1}};
    // 0 means that no page was made. The page row and the accepted link are taken out again.
    EXPECT_EQ(MTblPage::f_SavePageData(page), 0);
    EXPECT_EQ(liveRows(1), 0);
    EXPECT_EQ(liveRows(14), 0);
    // The early return logs nothing.
    EXPECT_FALSE(log().contains(QStringLiteral("f_SavePageData")));
    // With the clash removed, the same record saves under the same ID 10, and just its own two
    // links are there.
    page.GTLs[1].KeyPosition = 2;
    EXPECT_EQ(MTblPage::f_SavePageData(page), 10);
    EXPECT_EQ(rows(14, {"F49", "F51"}), (std::vector<Row>{{10, 1}, {10, 2}}));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(KeypadTreeTest, DeleteKeypadRemovesItsRowAndPageLinksOnly)
{
    insert(3, {{"F4", 7}});
    insert(2, {{"F7", 7}, {"F6", 31}, {"F8", 1}});
    // Keypad 8 shows the same page 31; its link must survive the delete of keypad 7.
    insert(2, {{"F7", 8}, {"F6", 31}, {"F8", 1}});
    insert(1, {{"F1", 31}, {"F3", 2}});
    insert(16, {{"F83", 1}, {"F84", 7}, {"F85", 1}});
    EXPECT_EQ(MTblKeypad::f_DeleteKeypad(7), 1);
    EXPECT_EQ(liveRows(3), 0);
    EXPECT_EQ(rows(2, {"F7"}), (std::vector<Row>{{8}}));
    // The page row stays, since another keypad may still show it.
    EXPECT_EQ(liveRows(1), 1);
    EXPECT_EQ(liveRows(16), 1); // the zone's link is the zone's to remove
}

TEST_F(KeypadTreeTest, PageCountNeedsAnOpenProject)
{
    insert(1, {{"F1", 3}, {"F3", 1}});
    EXPECT_EQ(MTblPage::f_UpdateRefCount(karstx::UPDATE_ADD, 3), 1);
    // Read while the project is open, so the same file can be opened again below.
    const QString file = MDBase::DBName();
    MDBase::CloseDB();
    made.clear();
    EXPECT_EQ(MTblPage::f_UpdateRefCount(karstx::UPDATE_ADD, 3), 0);
    // With no project open the call returns before it builds any engine object.
    EXPECT_TRUE(made.empty());
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    // The count went from 1 to 2 by the first call only; the one made while closed left no trace
    // in the file.
    EXPECT_EQ(rows(1, {"F3"}), (std::vector<Row>{{2}}));
}

TEST_F(KeypadTreeTest, GTLKeysKeepBothTierMacros)
{
    project().GTLList().SetLastID(0);
    GTLData g;
    g.Tier1MacroID = 12;
    g.Tier2MacroID = 13;
    g.RefCount = 1;
    EXPECT_EQ(MTblGTL::f_SaveGTLData(g), 1);
    EXPECT_EQ(rows(4, {"F9", "F14", "F15", "F18"}), (std::vector<Row>{{1, 12, 13, 1}}));
    g.ID = 1;
    g.Tier1MacroID = 14;
    // A macro ID of 0 is written like any other value, so an update can clear a tier that held 13.
    g.Tier2MacroID = 0;
    EXPECT_EQ(MTblGTL::f_UpdateGTL(g), 1);
    EXPECT_EQ(rows(4, {"F14", "F15"}), (std::vector<Row>{{14, 0}}));
    g.ID = 2;
    // There is no key 2: the update reports 0 and does not insert one.
    EXPECT_EQ(MTblGTL::f_UpdateGTL(g), 0);
    EXPECT_EQ(MTblGTL::f_DeleteGTL(2), 0);
    EXPECT_EQ(MTblGTL::f_DeleteGTL(1), 1);
    EXPECT_EQ(liveRows(4), 0);
}

TEST_F(KeypadTreeTest, PirroEntriesStoreTheirCodesAndAMacroOnlyWhenGiven)
{
    project().PirroList().SetLastID(0);
    PirroData p;
    p.KeyCode = 0xA5;
    p.SecondCode = 0x3C;
    // No macro is given, and F39 reads 0 in the first row below; the second save passes 12 and
    // stores it.
    p.MacroID = 0;
    p.RefCount = 1;
    EXPECT_EQ(MTblPirro::f_SavePirroData(p), 1);
    project().PirroList().Add(1);
    p.MacroID = 12;
    EXPECT_EQ(MTblPirro::f_SavePirroData(p), 2);
    EXPECT_EQ(rows(9, {"F36", "F37", "F38", "F39", "F40"}),
              (std::vector<Row>{{1, 0xA5, 0x3C, 0, 1}, {2, 0xA5, 0x3C, 12, 1}}));

    // In this order the second value ends up in F38 and the third in F37, so the row reads 0xFF,
    // 0x01. The last value, a count of 0, is not written: F40 stays 1.
    PirroData change{1, 0x01, 0xFF, 7, 0};
    EXPECT_EQ(MTblPirro::f_UpdatePirro(change), 1);
    EXPECT_EQ(rows(9, {"F37", "F38", "F39", "F40"}, QStringLiteral("F36 = 1")), (std::vector<Row>{{0xFF, 0x01, 7, 1}}));
    EXPECT_EQ(MTblPirro::f_DeletePirro(2), 1);
    EXPECT_EQ(MTblPirro::f_DeletePirro(2), 0);
    EXPECT_EQ(rows(9, {"F36"}), (std::vector<Row>{{1}}));
}

TEST_F(KeypadTreeTest, ACountBeyondTheEntriesIsRefused)
{
    ZoneData z;
    z.ZoneNumber = 1;
    z.KeypadCount = 1;
    z.Keypads = {{1, 7, 1, 0}};
    // Three Pirro entries are announced and one is present, while the keypad side is valid.
    z.PirroCount = 3;
    z.Pirros = {{1, 40, 1}};
    EXPECT_EQ(MTblZone::f_SaveZoneData(z), 9);
    // Not even the zone row or the valid keypad link is left, so a bad count leaves nothing behind
    // in the three tables.
    EXPECT_EQ(liveRows(15) + liveRows(16) + liveRows(11), 0);
    EXPECT_TRUE(log().contains(entry("MTblZone", "MTblZone.f_SaveZoneData", 9) +
                               QStringLiteral("\r\nDescription: Subscript out of range")));

    // The go-on writers write the entries there are and log the rest.
    project().PageList().SetLastID(0);
    PageData page;
    page.GTLCount = 2;
    page.GTLs = {{0, 41, 1}};
    // Unlike the zone writer, this one returns the new page's ID and keeps the page with the one
    // key it could read. Only the log tells of the missing second key.
    EXPECT_EQ(MTblPage::f_SavePageData(page), 1);
    EXPECT_EQ(rows(14, {"F49", "F50", "F51"}), (std::vector<Row>{{1, 41, 1}}));
    EXPECT_TRUE(log().contains(entry("OrvoTovrin.MTblPage", "OrvoTovrin.MTblPage.f_SavePageData", 9)));
}
