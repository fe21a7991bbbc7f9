// Sources and their icons against a real project file: the icon ID rule,
// the read of both tables, and the icon replacements of both models with
// the rows they leave.
#include <gtest/gtest.h>

#include "BmpFiles.h"
#include "ListFixture.h"
#include "app/model/CLunetSources.h"
#include "app/model/CSarvelSource.h"
#include "app/store/MTblBmp.h"

using namespace listtest;
using bmptest::bmp;
using orvo::model::CBitmap;
using orvo::model::CLunetSources;
using orvo::model::CSarvelSource;

namespace {

// The tests put rows into table 10, icons with their ID in F41 and picture bytes in F43, and table
// 18, sources with their number in F71, icon ID in F72 and text in F73. They then read both lists,
// replace pictures through one of the two models and compare rows and objects.
class SourcesTest : public ListFileTest {
protected:
    // Reads icons, then sources, as the project root does.
    void read()
    {
        ASSERT_EQ(project().icons.ReadData(), 0);
        ASSERT_EQ(project().sources.ReadData(), 0);
    }
    // Fetches the stored picture bytes straight from the engine, so a replacement is checked in
    // the file and not just in memory. It returns one element per row with this ID, so a missing
    // row and a doubled ID both fail a comparison with a single picture.
    std::vector<ByteArray> iconBytes(std::int32_t id)
    {
        std::vector<ByteArray> out;
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        // A failed EXPECT does not leave the function, so the calls that free the handles are
        // still reached.
        EXPECT_EQ(k().QuickExpression(table(10), bstr(QStringLiteral("F41 = %1").arg(id)).c_str(), &hexp), 0);
        EXPECT_EQ(k().SelectRows(table(10), u"F43", hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        for (std::int32_t r = 0; r < count; ++r) {
            ByteArray b;
            EXPECT_EQ(k().GetSelectBLOB(hsel, r, u"F43", &b), 0);
            out.push_back(b);
        }
        k().FreeSelect(hsel);
        k().FreeExpression(hexp);
        return out;
    }
    // Both helpers build a new object over the project's current lists, so a call after reopen()
    // works on the data of that moment.
    CLunetSources lunet() { return CLunetSources(project().sources, project().icons); }
    CSarvelSource sarvel() { return CSarvelSource(project().sources, project().icons); }

    // Four-zone and eight-zone pictures differ in the second argument, 10 against 9. The fill of
    // 0x00 or 0xFF makes a replaced picture visible in the pixel checks.
    const ByteArray four = bmp(31, 10, 1, 0x00);
    const ByteArray fourWhite = bmp(31, 10, 1, 0xFF);
    const ByteArray eight = bmp(31, 9, 1, 0x00);
    const ByteArray eightWhite = bmp(31, 9, 1, 0xFF);
};

} // namespace

// The three bytes of row 9 are no bitmap, so Ids() has 3 and 7 only. The ID still counts for
// LastID(), otherwise the next picture saved could take 9 and leave two rows with one ID.
TEST_F(SourcesTest, IconRowsThatDoNotLoadStillKeepTheirIDs)
{
    insertRow(10, {{"F41", 7}, {"F44", 0}}, {{"F43", eight}});
    insertRow(10, {{"F41", 3}, {"F44", 0}}, {{"F43", four}});
    insertRow(10, {{"F41", 9}, {"F44", 0}}, {{"F43", {1, 2, 3}}});
    ASSERT_EQ(project().icons.ReadData(), 0);
    EXPECT_EQ(project().icons.Ids(), (std::vector<std::int32_t>{3, 7}));
    EXPECT_EQ(project().icons.LastID(), 9);
    BmpData row;
    row.Bitmap = eight;
    EXPECT_EQ(MTblBmp::f_SaveBmp(row), 10); // never the ID of the row that did not load
}

TEST_F(SourcesTest, IconListRules)
{
    orvo::model::CIconList &icons = project().icons;
    // LastID() is not a plain read: on an empty list the first call gives 0 and the second 1, so
    // the order of these two lines matters.
    EXPECT_EQ(icons.LastID(), 0);
    EXPECT_EQ(icons.LastID(), 1);
    auto a = std::make_shared<CBitmap>(), b = std::make_shared<CBitmap>();
    icons.Add(a, 4);
    icons.Add(b, 4); // refused, logged
    EXPECT_EQ(icons.Item(4), a);
    // A null bitmap is not stored and Count() stays at 1, but its ID counts, the same rule as for
    // rows that do not load.
    icons.Add(nullptr, 12);
    EXPECT_EQ(icons.LastID(), 12); // raised all the same
    EXPECT_EQ(icons.Count(), 1);
    EXPECT_FALSE(icons.Item(5));
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CIconList.Item")));
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CIconList.Add")));
    icons.Clear();
    EXPECT_EQ(icons.LastID(), 0);
}

// Source 10 is inserted first and still comes after source 1, so the order is by number. An icon
// ID of 0 stands for no icon, and source 1 has no bitmap.
TEST_F(SourcesTest, SourcesReadInNumberOrderWithTheirIcons)
{
    insertRow(10, {{"F41", 2}, {"F44", 0}}, {{"F43", four}});
    insertRow(18, {{"F71", 10}, {"F72", 2}}, {}, {{"F73", u"DVD"}});
    insertRow(18, {{"F71", 1}, {"F72", 0}});
    read();
    std::vector<std::int32_t> numbers;
    for (const auto &s : project().sources.NewEnum())
        numbers.push_back(s->SourceNumber());
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 10}));
    auto ten = project().sources.Item(10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->IconId(), 2);
    EXPECT_EQ(ten->f_SourceData().Text, QStringLiteral("DVD"));
    EXPECT_EQ(ten->Bitmap(), project().icons.Item(2));
    EXPECT_FALSE(ten->InactivePicture().isNull());
    EXPECT_FALSE(project().sources.Item(1)->Bitmap());
    EXPECT_FALSE(project().sources.Item(3));
}

TEST_F(SourcesTest, SourceListKeepsTheFirstOfANumber)
{
    orvo::model::CSourceList &sources = project().sources;
    auto first = std::make_shared<orvo::model::kvSource>();
    auto second = std::make_shared<orvo::model::kvSource>();
    first->f_Initialize({10, 0, QStringLiteral("first")}, &project().icons);
    second->f_Initialize({10, 0, QStringLiteral("second")}, &project().icons);
    sources.Add(first);
    sources.Add(second);
    EXPECT_EQ(sources.Count(), 1);
    EXPECT_EQ(sources.Item(10), first);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CSourceList.Add")));
    sources.Remove(10);
    sources.Remove(10); // logged, nothing else
    EXPECT_EQ(sources.Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CSourceList.Remove")));
}

// Four refusals come first: an eight-zone picture, a picture made with 4 as the third argument, a
// source that does not exist and a source whose icon row 5 is missing. Unlike the eight-zone
// model, this one creates no rows.
TEST_F(SourcesTest, FourZoneReplacementTakesOnlyFourZoneIconsOfExistingRows)
{
    insertRow(10, {{"F41", 1}, {"F44", 0}}, {{"F43", four}});
    insertRow(18, {{"F71", 1}, {"F72", 1}});
    insertRow(18, {{"F71", 2}, {"F72", 5}}); // its icon row is missing
    read();
    CLunetSources l = lunet();
    EXPECT_FALSE(l.ModifyIconFromData(1, eightWhite));
    EXPECT_FALSE(l.ModifyIconFromData(1, bmp(31, 10, 4)));
    EXPECT_FALSE(l.ModifyIconFromData(3, fourWhite)); // no such source
    EXPECT_FALSE(l.ModifyIconFromData(2, fourWhite));
    // The refusals must have left the list, the stored bytes and the row count as they were.
    EXPECT_EQ(project().icons.Ids(), std::vector<std::int32_t>{1});
    EXPECT_EQ(iconBytes(1), std::vector<ByteArray>{four});
    EXPECT_EQ(rowCount(10), 1);

    const QImage before = l.InactiveIcon(1);
    ASSERT_TRUE(l.ModifyIconFromData(1, fourWhite));
    EXPECT_EQ(iconBytes(1), std::vector<ByteArray>{fourWhite});
    EXPECT_EQ(project().icons.Item(1)->FileData(), fourWhite);
    const QImage after = l.InactiveIcon(1); // no re-read needed
    EXPECT_NE(before, after);
    EXPECT_EQ(qGray(after.pixel(0, 0)), 255);
    // The same white picture gives 255 at this pixel in the inactive icon and 0 in the active one.
    EXPECT_EQ(qGray(l.ActiveIcon(1).pixel(0, 0)), 0);
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{1, 1}, {2, 5}}));
}

// Asking for the picture of a source that does not exist is an ordinary question here, whereas
// CIconList::Item() logs an ID it does not have.
TEST_F(SourcesTest, PicturesOfAMissingSourceAreNoneWithoutALogEntry)
{
    read();
    CLunetSources l = lunet();
    EXPECT_TRUE(l.ActiveIcon(4).isNull());
    EXPECT_TRUE(l.InactiveIcon(4).isNull());
    EXPECT_FALSE(sarvel().SourceIcon(4));
    EXPECT_TRUE(log().isEmpty());
}

// Starting from empty tables, the first replacement makes icon row 1 and a row for source 3 linked
// to it. The four-zone picture is refused without leaving a row behind.
TEST_F(SourcesTest, EightZoneReplacementCreatesTheMissingRows)
{
    read();
    CSarvelSource s = sarvel();
    EXPECT_FALSE(s.ModifyIconFromData(3, fourWhite));
    EXPECT_EQ(rowCount(10), 0);
    ASSERT_TRUE(s.ModifyIconFromData(3, eight));
    EXPECT_EQ(rows(10, {"F41", "F44"}), (std::vector<Row>{{1, 0}}));
    EXPECT_EQ(iconBytes(1), std::vector<ByteArray>{eight});
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{3, 1}}));
    ASSERT_TRUE(s.SourceIcon(3));
    EXPECT_EQ(s.SourceIcon(3)->FileData(), eight);
    // Then the existing icon row is replaced.
    ASSERT_TRUE(s.ModifyIconFromData(3, eightWhite));
    EXPECT_EQ(rowCount(10), 1);
    EXPECT_EQ(iconBytes(1), std::vector<ByteArray>{eightWhite});
    EXPECT_EQ(qGray(project().sources.Item(3)->InactivePicture().pixel(0, 0)), 255);
}

// A new eight-zone project's icon rows are blank until its editor stores
// the keypad's pictures in them: none of that is an error.
TEST_F(SourcesTest, BlankIconRowsAreReadAndFilledWithoutLogEntries)
{
    // Icon n is blank and source n is linked to it. Only icon 1 gets filled, which leaves icon 2
    // for the failing lookup at the end.
    for (std::int32_t n : {1, 2}) {
        insertRow(10, {{"F41", n}, {"F44", 0}}, {{"F43", ByteArray{}}});
        insertRow(18, {{"F71", n}, {"F72", n}});
    }
    read();
    EXPECT_FALSE(project().sources.Item(1)->Bitmap());
    CSarvelSource s = sarvel();
    EXPECT_FALSE(s.SourceIcon(1));
    ASSERT_TRUE(s.ModifyIconFromData(1, eight));
    EXPECT_EQ(rowCount(10), 2);
    EXPECT_EQ(iconBytes(1), std::vector<ByteArray>{eight});
    ASSERT_TRUE(s.SourceIcon(1));
    // Source and model give the same object, so the new picture reached the source without another
    // read.
    EXPECT_EQ(project().sources.Item(1)->Bitmap(), s.SourceIcon(1));
    // This has to come before the lookup of icon 2, which adds a log entry.
    EXPECT_EQ(log(), QString());
    // A lookup the list cannot answer otherwise is still logged.
    EXPECT_FALSE(project().icons.Item(2));
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CIconList.Item")));
}

// Source 2 has icon ID 0, so there is no row to replace. Icon 4 is not linked to it and is not
// reused: the new picture gets ID 5, and F72 of the source goes from 0 to 5.
TEST_F(SourcesTest, EightZoneSourceWithoutAnIconIsLinkedToTheNewOne)
{
    insertRow(10, {{"F41", 4}, {"F44", 0}}, {{"F43", eight}});
    insertRow(18, {{"F71", 2}, {"F72", 0}});
    read();
    CSarvelSource s = sarvel();
    EXPECT_FALSE(s.SourceIcon(2));
    ASSERT_TRUE(s.ModifyIconFromData(2, eightWhite));
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{2, 5}}));
    ASSERT_TRUE(s.SourceIcon(2));
    EXPECT_EQ(s.SourceIcon(2)->FileData(), eightWhite);
    // A new session sees the same link.
    reopen();
    read();
    ASSERT_TRUE(sarvel().SourceIcon(2));
    EXPECT_EQ(sarvel().SourceIcon(2)->FileData(), eightWhite);
}

// The project is closed after the read, so nothing can be stored. Both lists have to stay empty,
// or memory would show a picture that the file does not have.
TEST_F(SourcesTest, EightZoneReplacementThatCannotStoreReportsFailure)
{
    read();
    MDBase::CloseDB();
    EXPECT_FALSE(sarvel().ModifyIconFromData(1, eight));
    EXPECT_EQ(project().icons.Count(), 0);
    EXPECT_EQ(project().sources.Count(), 0);
}

// An icon ID of 6 without its row is not treated like an ID of 0: no new icon is made, the call
// returns false and the source keeps its 6.
TEST_F(SourcesTest, EightZoneReplacementOfAMissingPictureRowReportsFailure)
{
    insertRow(18, {{"F71", 1}, {"F72", 6}});
    read();
    EXPECT_FALSE(sarvel().ModifyIconFromData(1, eight));
    EXPECT_EQ(rowCount(10), 0);
    EXPECT_EQ(project().sources.Item(1)->IconId(), 6);
}
