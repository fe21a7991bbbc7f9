// The writers of icon bitmaps, sources, system-data records and RS-232
// input entries, against the rows they leave.
#include "WriterFixture.h"
#include "app/store/MTblBmp.h"
#include "app/store/MTblRS232.h"
#include "app/store/MTblSource.h"
#include "app/store/MTblSystemData.h"

using namespace writertest;

namespace {

using OtherWriterTest = WriterTest;

} // namespace

TEST_F(OtherWriterTest, SaveBmpCutsTheNameAndKeepsEveryByte)
{
    // A new row gets LastID() + 1, so an empty list set to 0 makes the first ID 1.
    project().IconList().SetLastID(0);
    struct Case {
        // Around the limit of 255 characters: 256 is the shortest name that is cut, 255 is kept
        // whole and 0 stays empty.
        std::size_t nameLength, stored;
    } cases[] = {{300, 255}, {256, 255}, {255, 255}, {0, 0}};
    std::int32_t id = 0;
    for (const Case &c : cases) {
        BmpData b;
        b.Name = text(std::string(c.nameLength, 'i'));
        // The length differs from case to case (1300, 1256, 1255 and 1000 bytes), so a row can
        // match only its own picture, and a picture cut short would be noticed.
        b.Bitmap = ByteArray(1000 + c.nameLength, 0x5A);
        b.RefCount = 1;
        ++id;
        ASSERT_EQ(MTblBmp::f_SaveBmp(b), id) << c.nameLength;
        // With the ID held, LastID() stays at it, and the next save takes the ID after it.
        project().IconList().Add(id);
        // The cut is made in the caller's record too, not only in the stored row.
        EXPECT_EQ(utf8(b.Name), std::string(c.stored, 'i'));
        QString key = QStringLiteral("F41 = ") + QString::number(id);
        EXPECT_EQ(texts(10, "F42", key), std::vector<std::string>{std::string(c.stored, 'i')});
        EXPECT_EQ(blobs(10, "F43", key), std::vector<ByteArray>{ByteArray(1000 + c.nameLength, 0x5A)});
        EXPECT_EQ(rows(10, {"F44"}, key), (std::vector<Row>{{1}}));
    }
}

TEST_F(OtherWriterTest, UpdatePictureReplacesTheBytesOfExactlyOneRow)
{
    // ID 1 has one row, ID 2 has two and ID 3 has none, which covers the three outcomes of the
    // search. F43 is not given, so the pictures start empty.
    insert(10, {{"F41", 1}});
    insert(10, {{"F41", 2}});
    insert(10, {{"F41", 2}});
    ByteArray picture{1, 2, 3, 4, 5};
    EXPECT_EQ(MTblBmp::UpdatePicture(1, picture), 1);
    EXPECT_EQ(blobs(10, "F43", QStringLiteral("F41 = 1")), std::vector<ByteArray>{picture});
    EXPECT_EQ(MTblBmp::UpdatePicture(2, picture), 0); // two rows carry the ID
    EXPECT_EQ(MTblBmp::UpdatePicture(3, picture), 0); // none does
    // Both rows are still empty: the refusal comes before either is written.
    EXPECT_EQ(blobs(10, "F43", QStringLiteral("F41 = 2")), (std::vector<ByteArray>{{}, {}}));
    // The refused calls must release their handles as well as the one that wrote.
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(OtherWriterTest, SaveSourceLeavesItsTextEmpty)
{
    SourceData s{3, 12};
    // Here 0 means no error, not zero rows; the row is found right after. The update functions of
    // this class return the number of rows instead.
    EXPECT_EQ(MTblSource::f_SaveSource(s), 0);
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{3, 12}}));
    // The record passed in carries only the number and the icon ID, so F73 reads back as an empty
    // text.
    EXPECT_EQ(texts(18, "F73"), std::vector<std::string>{""});
}

TEST_F(OtherWriterTest, SourceIconLinksOnlyTheOneRowOfItsNumber)
{
    // The icon column starts at 0 in each row, so a write to the wrong one would be seen.
    insert(18, {{"F71", 1}, {"F72", 0}});
    insert(18, {{"F71", 2}, {"F72", 0}});
    insert(18, {{"F71", 2}, {"F72", 0}});
    SourceData one{1, 7}, two{2, 8}, three{3, 9};
    EXPECT_EQ(MTblSource::f_UpdateSourceIcon(one), 1);
    EXPECT_EQ(MTblSource::f_UpdateSourceIcon(two), 0); // two rows carry the number
    EXPECT_EQ(MTblSource::f_UpdateSourceIcon(three), 0);
    // Neither row of number 2 took icon 8, and number 3 did not gain a row.
    EXPECT_EQ(rows(18, {"F71", "F72"}), (std::vector<Row>{{1, 7}, {2, 0}, {2, 0}}));
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(OtherWriterTest, SystemDataIsInsertedOnceAndThenReplaced)
{
    ByteArray first{1, 2, 3};
    // Insert and replace both return 1, so the result does not tell them apart. The row list
    // further down does: one row for ID 1 after two saves.
    EXPECT_EQ(MTblSystemData::f_SaveSystemData(1, first), 1);
    // 300 bytes over 3, so the replaced value has to take the new length and not keep the old one.
    ByteArray second(300, 0xEE);
    EXPECT_EQ(MTblSystemData::f_SaveSystemData(1, second), 1);
    // A second ID gets its own row and leaves the first one's bytes alone.
    ByteArray other{9};
    EXPECT_EQ(MTblSystemData::f_SaveSystemData(2, other), 1);
    EXPECT_EQ(rows(12, {"F56"}), (std::vector<Row>{{1}, {2}}));
    EXPECT_EQ(blobs(12, "F55", QStringLiteral("F56 = 1")), std::vector<ByteArray>{second});
    EXPECT_EQ(blobs(12, "F55", QStringLiteral("F56 = 2")), std::vector<ByteArray>{other});
    EXPECT_TRUE(liveHandles().empty());
}

TEST_F(OtherWriterTest, RS232EntriesAreKeyedByTheCallersID)
{
    RS232Data e{5, 0};
    EXPECT_EQ(MTblRS232::f_CreateEntry(e), 0);
    EXPECT_EQ(MTblRS232::f_CreateEntry(e), 0); // no look for an existing row
    // Two equal rows remain. Keeping the IDs unique is up to the caller, since the writer just
    // inserts.
    EXPECT_EQ(rows(20, {"F101", "F102"}), (std::vector<Row>{{5, 0}, {5, 0}}));
    // ID 6 gets a single row, so the update below has exactly one to change.
    RS232Data other{6, 0};
    EXPECT_EQ(MTblRS232::f_CreateEntry(other), 0);

    RS232Data withMacro{6, 33};
    EXPECT_EQ(MTblRS232::f_UpdateRS232(withMacro), 1);
    EXPECT_EQ(rows(20, {"F102"}, QStringLiteral("F101 = 6")), (std::vector<Row>{{33}}));
    RS232Data missing{7, 1};
    // An update that finds no row reports 0; the caller has to create the entry first.
    EXPECT_EQ(MTblRS232::f_UpdateRS232(missing), 0);
}

TEST_F(OtherWriterTest, RS232WritersReturnTheFailuresErrorNumber)
{
    RS232Data e{5, 1};
    // A good row with the same ID, so a refused update that still wrote would change something
    // visible.
    ASSERT_EQ(MTblRS232::f_CreateEntry(e), 0);
    // A macro ID outside the column's range is refused before any row changes.
    RS232Data bad{5, -1};
    std::int32_t update = MTblRS232::f_UpdateRS232(bad);
    // Only the sign is fixed here. The exact number is kept and looked for in the log below.
    EXPECT_LT(update, 0);
    std::int32_t create = MTblRS232::f_CreateEntry(bad);
    EXPECT_EQ(create, statusOf(1152));
    EXPECT_EQ(rows(20, {"F101", "F102"}), (std::vector<Row>{{5, 1}}));
    // The number in the log must be the one the caller received, so a failure can be traced from
    // either side.
    EXPECT_TRUE(log().contains(entry("OrvoTovrin.MTblRS232", "OrvoTovrin.MTblRS232.f_UpdateRS232", update)));
    // The entry must also carry the engine's own text for the error.
    EXPECT_TRUE(log().contains(entry("OrvoTovrin.MTblRS232", "OrvoTovrin.MTblRS232.f_CreateEntry", create) +
                               QStringLiteral("\r\nDescription: ") + engineText(1152)));
    EXPECT_TRUE(liveHandles().empty());
}
