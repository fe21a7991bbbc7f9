// Table files: worked sizes, record operations, pack, byte order, damage.
#include <functional>
#include <random>

#include "TableTestSupport.h"
#include "karst2nt/table/TableFile.h"
#include "records/KarstResultCodes.h"

using namespace tabletest;
using namespace karst2nt;

namespace {

// Tests table files through the _Drv calls and, beside them, through the raw bytes on disk.
// TableFileTest runs its cases for both placements of the database: it creates and opens a table,
// changes records, and then checks the handle's counts, the file's bytes or what a reopen gives
// back. Helpers build rows from the handle's column offsets, and otherOrder turns a file into the
// opposite byte order. DamagedTableTest starts from one good file and opens altered copies of it.
// Bytes must be flushed or the table closed before a test looks at the file.
const std::vector<ColSpec> kSmall = {{"Id", CT_COUNTER}, {"Value", CT_DWORD}, {"Small", CT_SMALLINT}};

// Row buffer of the small table: counter, dword, smallint.
std::vector<std::uint8_t> smallRow(const TableHandle *t, std::uint32_t id, std::uint32_t v, std::int16_t s)
{
    // Offsets come from the handle, so the row follows whatever layout was calculated, but the
    // first three columns must have the types and order of kSmall. Bytes that belong to no column
    // stay zero.
    std::vector<std::uint8_t> row(t->rowBufferWidth, 0);
    std::memcpy(&row[t->columns[0].rowOffset], &id, 4);
    std::memcpy(&row[t->columns[1].rowOffset], &v, 4);
    std::memcpy(&row[t->columns[2].rowOffset], &s, 2);
    return row;
}

// Reads the second column, "Value", as four bytes. It also serves tables that add columns after
// the three of kSmall, since the position of "Value" among the columns stays the same.
std::uint32_t rowValue(const TableHandle *t, const std::vector<std::uint8_t> &row)
{
    std::uint32_t v;
    std::memcpy(&v, &row[t->columns[1].rowOffset], 4);
    return v;
}

// The bool parameter goes straight to TestDb and picks the placement, so each TEST_P body runs
// twice with a fresh database.
class TableFileTest : public ::testing::TestWithParam<bool> {
protected:
    TableFileTest() : db(GetParam()) {}

    // Returns the handle even when create or open failed, because a googletest ASSERT cannot be
    // used in a function that returns a value. The failure is recorded, and later calls in the
    // test will fail as well.
    TableHandle *createOpen(const std::string &name, const std::vector<ColSpec> &cols)
    {
        TableHandle *t = db.define(name, cols);
        EXPECT_EQ(0, _DrvCreateDbTable(t));
        EXPECT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
        return t;
    }
    // Takes the table through the file: closing writes out what is pending, and the query after
    // the open rebuilds the columns from the descriptors on disk. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void reopen(TableHandle *t)
    {
        ASSERT_EQ(0, _DrvCloseDbTable(t));
        ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
        std::int32_t hasLong = -1;
        ASSERT_EQ(0, _DrvQueryTableFile(t, &hasLong, nullptr));
    }
    // Gives the number of records, including those marked deleted; the live ones are counted in
    // driverTable->liveCount.
    std::uint32_t size(TableHandle *t)
    {
        std::uint32_t n = 0;
        EXPECT_EQ(0, _DrvQueryTableSize(t, &n));
        return n;
    }
    // Returns the record number the driver reports, which counts from 1; a 0 means the append
    // wrote none. The Id and Small columns are stored as 0, so tests tell rows apart by "Value".
    std::uint32_t append(TableHandle *t, std::uint32_t v)
    {
        auto row = smallRow(t, 0, v, 0);
        std::uint32_t n = 0;
        EXPECT_EQ(0, _DrvAppendRecord(t, row.data(), &n));
        return n;
    }

    TestDb db;
};

TEST_P(TableFileTest, WorkedSizesOfANewTable)
{
    TableHandle *t = db.define("T1", kSmall);
    ASSERT_EQ(0, _DrvCreateDbTable(t));
    // 4 bytes for the counter, 4 for the dword and 2 for the smallint.
    EXPECT_EQ(10u, t->recordLength);
    auto f = db.readFile("T1.qtb");
    // 804 bytes of header, which are 564 fixed ones and three descriptors of 80, then one block of
    // 512 slots. A slot is the record of 10 bytes and a status byte, so the block takes 512 * 11 =
    // 5632 bytes. A new table already owns this first block.
    ASSERT_EQ(6436u, f.size());
    EXPECT_EQ(kTableMagic, u32At(f, 0));
    EXPECT_EQ(804u, u32At(f, 4));
    EXPECT_EQ(0u, u32At(f, 8));
    for (int i = 16; i < 272; ++i)
        ASSERT_EQ(0xFF, f[i]);
    // The shift: 1 << 9 gives the 512 slots a block has at offset 288. The two must agree, as the
    // damaged header tests show.
    EXPECT_EQ(9u, u32At(f, 272));
    EXPECT_EQ(0u, u32At(f, 276));
    // One block exists although the live count at 276 and the record count at 300 are both 0.
    EXPECT_EQ(1u, u32At(f, 280));
    EXPECT_EQ(10u, u32At(f, 284));
    EXPECT_EQ(512u, u32At(f, 288));
    EXPECT_EQ(5632u, u32At(f, 292));
    // The data offset repeats the header size at offset 4.
    EXPECT_EQ(804u, u32At(f, 296));
    EXPECT_EQ(0u, u32At(f, 300));
    EXPECT_EQ(3u, u32At(f, 304));
    // Names are stored as UTF-16 with the low byte first, hence the second byte shifted up by 8.
    EXPECT_EQ(u'T', f[308] | (f[309] << 8));
    EXPECT_EQ(u'T', f[372] | (f[373] << 8)); // "TestDb"
    // Second descriptor: "Value", dword, width 0, byte width 4.
    EXPECT_EQ(u'V', f[564 + 80] | (f[565 + 80] << 8));
    // A descriptor starts with 64 bytes of name, followed by four 32-bit numbers. The second one
    // begins at 564 + 80 = 644, which puts its type at 708 and its byte width at 716.
    EXPECT_EQ(CT_DWORD, u32At(f, 644 + 64));
    EXPECT_EQ(4u, u32At(f, 644 + 72));
}

TEST_P(TableFileTest, LongRecordTableHasFourSlotBlocks)
{
    TableHandle *t = db.define("T2", {{"A", CT_COUNTER}, {"B", CT_CHAR, 255}, {"C", CT_LONGVARBINARY},
                                      {"D", CT_SMALLINT}});
    ASSERT_EQ(0, _DrvCreateDbTable(t));
    auto f = db.readFile("T2.qtb");
    // 4 for the counter, 255 * 2 for the text, 4 for the long column and 2 for the smallint. The
    // long column's data is not in the record.
    EXPECT_EQ(520u, u32At(f, 284));
    EXPECT_EQ(4u, u32At(f, 288));
    // Four slots of 521 bytes, each the record and its status byte.
    EXPECT_EQ(2084u, u32At(f, 292));
    EXPECT_EQ(564u + 320 + 2084, f.size());
}

TEST_P(TableFileTest, CreateRefusals)
{
    // A record may take 16384 bytes and no more: one byte above that is refused, and the refusal
    // comes before anything is written to a file. The table "Edge" below sits exactly on the
    // limit.
    TableHandle *big = db.define("Big", {{"A", CT_BINARY, 16385}});
    EXPECT_EQ(DBERR_DRV_RECORD_TOO_BIG, _DrvCreateDbTable(big));
    EXPECT_EQ(0u, db.fileSize("Big.qtb"));
    TableHandle *edge = db.define("Edge", {{"A", CT_BINARY, 16384}});
    EXPECT_EQ(0, _DrvCreateDbTable(edge));
    // Names that differ only in case count as duplicates, whatever the column types are.
    TableHandle *dup = db.define("Dup", {{"Name", CT_INTEGER}, {"NAME", CT_DWORD}});
    EXPECT_EQ(DBERR_DUPLICATE_DRV_COLNAME, _DrvCreateDbTable(dup));
}

TEST_P(TableFileTest, AppendFillsBlocksAndReportsNumbers)
{
    TableHandle *t = createOpen("T", kSmall);
    // A block has 512 slots, so the last append is the first that needs a second block.
    for (std::uint32_t i = 1; i <= 513; ++i)
        ASSERT_EQ(i, append(t, i * 3));
    EXPECT_EQ(513u, size(t));
    // The table stays open here; without the flush the file could lag behind the counts and blocks
    // held in memory.
    ASSERT_EQ(0, _DrvFlushDbTable(t));
    auto f = db.readFile("T.qtb");
    EXPECT_EQ(2u, u32At(f, 280));
    EXPECT_EQ(513u, u32At(f, 276));
    EXPECT_EQ(513u, u32At(f, 300));
    // The second block is written at full size though it holds a single record.
    EXPECT_EQ(804u + 2 * 5632, f.size());
    // Record 513 is slot 0 of block 1: status 0, then counter, dword.
    std::size_t slot = 804 + 5632;
    EXPECT_EQ(0, f[slot]);
    // Skips the status byte and the four bytes of the counter.
    EXPECT_EQ(513u * 3, u32At(f, slot + 1 + 4));
    reopen(t);
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    ASSERT_EQ(0, _DrvReadRecord(t, 513, row.data()));
    EXPECT_EQ(513u * 3, rowValue(t, row));
    ASSERT_EQ(0, _DrvReadRecord(t, 1, row.data()));
    EXPECT_EQ(3u, rowValue(t, row));
}

TEST_P(TableFileTest, RecordNumbersAreRangeChecked)
{
    TableHandle *t = createOpen("T", kSmall);
    append(t, 1);
    append(t, 2);
    std::vector<std::uint8_t> row(t->rowBufferWidth, 0xAA);
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, 0, row.data()));
    // Record 3 has a slot in the existing block, while 600 lies beyond the block's 512 slots. Both
    // are refused by the record count, not by whether a slot exists.
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, 3, row.data()));
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, 600, row.data()));
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvWriteRecord(t, 3, row.data()));
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvDeleteRecord(t, 3));
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvRecallRecord(t, 0));
    // A refused write must not lengthen the table.
    EXPECT_EQ(2u, size(t));
}

TEST_P(TableFileTest, ClosedTableAnswersNotOpen)
{
    TableHandle *t = db.define("T", kSmall);
    ASSERT_EQ(0, _DrvCreateDbTable(t));
    std::uint32_t n = 0;
    // Asking for the size needs an open table, but closing and flushing a closed one count as done
    // and return 0.
    EXPECT_EQ(DBERR_ENGINE_INTERNAL, _DrvQueryTableSize(t, &n));
    EXPECT_EQ(0, _DrvCloseDbTable(t));
    EXPECT_EQ(0, _DrvFlushDbTable(t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'R', 'W'));
    EXPECT_EQ(u'R', t->accessLetter);
    EXPECT_EQ(u'W', t->shareLetter);
    EXPECT_EQ(0, _DrvOpenDbTable(t, 'W', 'N')); // already open
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    EXPECT_EQ(u'U', t->accessLetter);
    // The share letter is still the W of the first open. The second open returned 0 without taking
    // over its own letters, and closing resets only the access letter, to U.
    EXPECT_EQ(u'W', t->shareLetter);
    EXPECT_EQ(nullptr, t->driverTable);
}

TEST_P(TableFileTest, MissingFileGivesMappedErrno)
{
    TableHandle *t = db.define("Gone", kSmall);
    // The table was defined but never created, so the system's "no such file" error comes back as
    // a driver code and no open state is left on the handle.
    EXPECT_EQ(DBERR_CRT_ENOENT, _DrvOpenDbTable(t, 'R', 'W'));
    EXPECT_EQ(nullptr, t->driverTable);
}

TEST_P(TableFileTest, DeleteRecallAndReuseOfTheLastSlot)
{
    TableHandle *t = createOpen("T", kSmall);
    for (int i = 1; i <= 3; ++i)
        append(t, 10 * i);
    std::vector<std::uint8_t> row(t->rowBufferWidth);

    // Deleting twice lowers the live count once; reading answers 1117 but fills.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    EXPECT_EQ(t->driverTable->liveCount, 2u);
    EXPECT_EQ(DBERR_RECORD_DELETED, _DrvReadRecord(t, 2, row.data()));
    // Unlike a memory table, a table file fills the buffer even when it answers that the record is
    // deleted.
    EXPECT_EQ(20u, rowValue(t, row));
    ASSERT_EQ(0, _DrvRecallRecord(t, 2));
    ASSERT_EQ(0, _DrvRecallRecord(t, 2));
    EXPECT_EQ(t->driverTable->liveCount, 3u);
    ASSERT_EQ(0, _DrvReadRecord(t, 2, row.data()));
    EXPECT_EQ(20u, rowValue(t, row));

    // The last record's slot and number are taken by the next append.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 3));
    // Deleting the last record lowers the record count, whereas record 2 above was only marked and
    // kept its number.
    EXPECT_EQ(2u, size(t));
    EXPECT_EQ(3u, append(t, 99));
    ASSERT_EQ(0, _DrvReadRecord(t, 3, row.data()));
    EXPECT_EQ(99u, rowValue(t, row));

    // The counts survive a reopen.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 1));
    reopen(t);
    // Record 1 is marked but still counted, so there are 3 records of which 2 are live.
    EXPECT_EQ(3u, size(t));
    EXPECT_EQ(2u, t->driverTable->liveCount);
    EXPECT_EQ(DBERR_RECORD_DELETED, _DrvReadRecord(t, 1, row.data()));
}

TEST_P(TableFileTest, WriteOverADeletedRecordRevivesIt)
{
    TableHandle *t = createOpen("T", kSmall);
    append(t, 1);
    append(t, 2);
    ASSERT_EQ(0, _DrvDeleteRecord(t, 1));
    auto row = smallRow(t, 0, 77, 0);
    ASSERT_EQ(0, _DrvWriteRecord(t, 1, row.data()));
    // The write clears the deleted mark as a recall would and raises the live count from 1 back to
    // 2.
    EXPECT_EQ(2u, t->driverTable->liveCount);
    std::vector<std::uint8_t> back(t->rowBufferWidth);
    ASSERT_EQ(0, _DrvReadRecord(t, 1, back.data()));
    EXPECT_EQ(77u, rowValue(t, back));
}

TEST_P(TableFileTest, PackKeepsLiveRowsInOrder)
{
    TableHandle *t = createOpen("T", kSmall);
    for (std::uint32_t i = 1; i <= 20; ++i)
        append(t, i);
    // Record 20 is left alone on purpose: deleting the last one would shorten the table at once
    // instead of leaving a mark for the pack.
    for (std::uint32_t n : {2u, 5u, 6u, 13u, 19u})
        ASSERT_EQ(0, _DrvDeleteRecord(t, n));
    ASSERT_EQ(0, _DrvPackTable(t, 0));
    EXPECT_EQ(15u, size(t));
    EXPECT_EQ(15u, t->driverTable->liveCount);
    std::vector<std::uint32_t> expect;
    // The values were 1 to 20, so the survivors' values are also their old record numbers. After
    // the pack, record 2 holds 3 and record 15 holds 20.
    for (std::uint32_t i = 1; i <= 20; ++i)
        if (i != 2 && i != 5 && i != 6 && i != 13 && i != 19)
            expect.push_back(i);
    reopen(t);
    EXPECT_EQ(804u + 5632, db.fileSize("T.qtb"));
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    for (std::uint32_t n = 1; n <= 15; ++n) {
        ASSERT_EQ(0, _DrvReadRecord(t, n, row.data())) << n;
        EXPECT_EQ(expect[n - 1], rowValue(t, row)) << n;
    }
    // The packed table ends at 15 for every later call: 16 is out of range until the next append
    // takes that number.
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, 16, row.data()));
    EXPECT_EQ(16u, append(t, 500));
}

TEST_P(TableFileTest, PackAcrossBlocksCutsTheFile)
{
    TableHandle *t = createOpen("T", kSmall);
    // 1100 rows fill two blocks of 512 and put 76 rows into a third.
    for (std::uint32_t i = 1; i <= 1100; ++i)
        append(t, i);
    for (std::uint32_t n = 1; n <= 1100; n += 2)
        ASSERT_EQ(0, _DrvDeleteRecord(t, n));
    ASSERT_EQ(0, _DrvPackTable(t, 0));
    EXPECT_EQ(550u, size(t));
    ASSERT_EQ(0, _DrvFlushDbTable(t));
    // The 550 rows left need 512 + 38 slots, so the third block is cut from the file.
    EXPECT_EQ(804u + 2 * 5632, db.fileSize("T.qtb"));
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    for (std::uint32_t n = 1; n <= 550; ++n) {
        ASSERT_EQ(0, _DrvReadRecord(t, n, row.data()));
        // Only the even rows survive, so new record n is old record 2 * n; record 513, the first
        // of the second block, holds 1026.
        ASSERT_EQ(2 * n, rowValue(t, row));
    }
}

TEST_P(TableFileTest, PackWithoutDeletedRowsChangesNothing)
{
    TableHandle *t = createOpen("T", kSmall);
    append(t, 1);
    ASSERT_EQ(0, _DrvPackTable(t, 0));
    EXPECT_EQ(1u, size(t));
}

// The pack keeps the block read from and the block written to at hand:
// with many slots a block, with blocks of two slots whose cache holds two
// of them, and with one block cached alone (each fetch takes the other's
// buffer), every pattern of deleted rows leaves the live ones in order.
TEST_P(TableFileTest, PackOfAnyRowWidthKeepsTheLiveRowsInOrder)
{
    // cacheBlocks is what the driver is expected to choose for that width. It is asserted after
    // the open, so a change in cache sizing fails loudly instead of quietly dropping one of the
    // situations to be tested.
    struct Case {
        std::uint32_t textWidth; // 0: no text column
        std::uint32_t cacheBlocks;
    } cases[] = {{0, 5}, {3000, 2}, {7000, 1}};
    const std::vector<std::function<bool(std::uint32_t)>> deleted = {
        [](std::uint32_t n) { return n % 2 == 1; },           // every other, the first included
        [](std::uint32_t n) { return n % 97 < 40; },          // runs across blocks
        [](std::uint32_t n) { return n > 3 && n % 5 != 0; },  // most, the first ones kept
        [](std::uint32_t n) { return n == 1; },               // only the first
        [](std::uint32_t n) { return n > 250; },              // the tail: the file is cut only
    };
    // All rounds share one database, so the running number gives each table a name and a file of
    // its own.
    int number = 0;
    for (const Case &c : cases) {
        for (std::size_t d = 0; d < deleted.size(); ++d) {
            SCOPED_TRACE(std::to_string(c.textWidth) + " / " + std::to_string(d));
            std::vector<ColSpec> cols = kSmall;
            if (c.textWidth)
                cols.push_back({"Text", CT_CHAR, c.textWidth});
            TableHandle *t = createOpen("P" + std::to_string(number++), cols);
            ASSERT_EQ(c.cacheBlocks, t->driverTable->cache.size());
            std::vector<std::uint32_t> kept;
            // The widest rows take 14000 bytes of text each, so fewer of them are used; 300 still
            // reaches past the 250 that the tail pattern keeps.
            const std::uint32_t rows = c.textWidth > 3000 ? 300 : 1300;
            for (std::uint32_t i = 1; i <= rows; ++i) {
                auto row = smallRow(t, 0, i * 3, std::int16_t(i));
                // Marks every 97th character with a letter that depends on both row and position,
                // so a row moved only in part, or mixed with another, shows up. Characters take
                // two bytes, hence 2 * k; the high bytes stay zero.
                if (c.textWidth)
                    for (std::uint32_t k = 0; k < c.textWidth; k += 97)
                        row[t->columns[3].rowOffset + 2 * k] = std::uint8_t('a' + (i + k) % 26);
                std::uint32_t n = 0;
                ASSERT_EQ(0, _DrvAppendRecord(t, row.data(), &n));
            }
            // Runs downwards so that a deleted tail goes record by record through the lowered
            // count, each being the last when its turn comes; deletions further in leave marks.
            // Survivors are put in front, which keeps them ascending. The loop ends when n falls
            // to 0.
            for (std::uint32_t n = rows; n >= 1; --n)
                if (deleted[d](n))
                    ASSERT_EQ(0, _DrvDeleteRecord(t, n));
                else
                    kept.insert(kept.begin(), n);
            ASSERT_EQ(0, _DrvPackTable(t, 0));
            EXPECT_EQ(kept.size(), size(t));
            // From here on the rows come from the file as the pack left it, not from blocks still
            // in memory.
            reopen(t);
            ASSERT_EQ(kept.size(), size(t));
            EXPECT_EQ(kept.size(), t->driverTable->liveCount);
            std::vector<std::uint8_t> row(t->rowBufferWidth);
            for (std::uint32_t n = 1; n <= kept.size(); ++n) {
                ASSERT_EQ(0, _DrvReadRecord(t, n, row.data())) << n;
                // The old number of the record now at n. Its value and all its letters must have
                // moved along with it.
                const std::uint32_t was = kept[n - 1];
                ASSERT_EQ(was * 3, rowValue(t, row)) << n;
                if (c.textWidth)
                    for (std::uint32_t k = 0; k < c.textWidth; k += 97)
                        ASSERT_EQ(row[t->columns[3].rowOffset + 2 * k], std::uint8_t('a' + (was + k) % 26)) << n;
            }
            ASSERT_EQ(0, _DrvCloseDbTable(t));
        }
    }
}

TEST_P(TableFileTest, QueryTableFileRebuildsColumns)
{
    TableHandle *t = db.define("T", {{"Txt", CT_CHAR, 12}, {"Num", CT_NUMERIC, 10}, {"Flag", CT_BOOLEAN},
                                     {"Memo", CT_VARCHAR}, {"Big", CT_QWORD}});
    ASSERT_EQ(0, _DrvCreateDbTable(t));
    // Kept from the definition, to compare with the width worked out again from the file.
    const std::uint32_t rowWidth = t->rowBufferWidth;
    TableColumn *cols = t->columns;
    // Wipes what the handle knows about its columns, so every value checked below must have come
    // from the file.
    for (std::uint32_t i = 0; i < t->columnCount; ++i)
        cols[i] = TableColumn{};
    t->columnCount = 0;
    // The open succeeds with no columns on the handle; only the query after it fills them in.
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'R', 'W'));
    std::int32_t hasLong = 0;
    ASSERT_EQ(0, _DrvQueryTableFile(t, &hasLong, nullptr));
    // Set because of the VARCHAR column "Memo".
    EXPECT_EQ(1, hasLong);
    ASSERT_EQ(5u, t->columnCount);
    EXPECT_EQ(std::u16string(u"Num"), std::u16string(cols[1].name));
    EXPECT_EQ(std::u16string(u"Num"), std::u16string(cols[1].driverName));
    EXPECT_EQ(CT_NUMERIC, cols[1].type);
    EXPECT_EQ(10u, cols[1].width);
    // Ten characters take 20 bytes in the row but 10 in the file, where numerics are stored one
    // byte a character. The buffer width adds one more two-byte character, 22, and the text length
    // one more place, 11.
    EXPECT_EQ(20u, cols[1].byteWidth);
    EXPECT_EQ(10u, cols[1].fileWidth);
    EXPECT_EQ(22u, cols[1].bufferWidth);
    EXPECT_EQ(11u, cols[1].textLength);
    // A boolean reports two buffer widths, 2 and 1, each in its own field.
    EXPECT_EQ(2u, cols[2].bufferWidth);
    EXPECT_EQ(1u, cols[2].bufferWidthBool);
    EXPECT_EQ(1u, cols[2].textLength);
    // Twelve characters of two bytes and one more: 24 + 2.
    EXPECT_EQ(26u, cols[0].bufferWidth);
    EXPECT_EQ(rowWidth, t->rowBufferWidth);
    // The text keeps two bytes a character in the file, the numeric takes one. The boolean takes 1
    // byte, the long column 4 and the qword 8, which makes 47.
    EXPECT_EQ(24u + 10 + 1 + 4 + 8, t->recordLength);
}

// Values for every column type; narrow texts keep their high bytes zero.
std::vector<ColSpec> allTypes()
{
    std::vector<ColSpec> cols;
    static const char *names[] = {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10", "c11", "c12",
                                  "c13", "c14", "c15", "c16", "c17", "c18", "c19", "c20", "c21", "c22", "c23"};
    // Column i has type i + 1, which is why tests can find a column by its type, as in
    // columns[CT_INTEGER - 1].
    for (std::uint32_t type = 1; type <= 23; ++type)
        cols.push_back({names[type - 1], type, type == CT_BINARY ? 5u : 7u});
    return cols;
}

void fillRow(const TableHandle *t, std::mt19937 &rng, std::vector<std::uint8_t> &row)
{
    // Clears the bytes between columns too, so nothing of an earlier row stays behind.
    std::fill(row.begin(), row.end(), 0);
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        const TableColumn &c = t->columns[i];
        // The file stores only the low byte of a narrow text character. A random high byte would
        // be lost there and the comparison after reading would fail.
        for (std::uint32_t k = 0; k < c.byteWidth; ++k)
            row[c.rowOffset + k] = (isNarrowText(c.type) && (k & 1)) ? 0 : std::uint8_t(rng());
    }
}

// Compares column by column and not the whole buffer, so bytes that belong to no column cannot
// make two equal rows differ.
void expectSameColumns(const TableHandle *t, const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b)
{
    for (std::uint32_t i = 0; i < t->columnCount; ++i) {
        const TableColumn &c = t->columns[i];
        EXPECT_EQ(0, std::memcmp(&a[c.rowOffset], &b[c.rowOffset], c.byteWidth)) << "column type " << c.type;
    }
}

// Rewrites a table file in the other byte order.
std::vector<std::uint8_t> otherOrder(std::vector<std::uint8_t> f, const TableHandle *t)
{
    // The file may come in either order, so the sizes are read through get, and all of them before
    // the first flip, since afterwards the header no longer reads in the old order. Applying the
    // function twice gives the first file back.
    const bool swapped = u32At(f, 0) == kTableMagicSwapped;
    auto get = [&](std::size_t off) { return swapped ? swap32(u32At(f, off)) : u32At(f, off); };
    const std::uint32_t headerSize = get(4), L = get(284), blockSize = get(292), blocks = get(280);
    const std::uint32_t columns = get(304);
    auto flip32 = [&](std::size_t off) { std::reverse(f.begin() + off, f.begin() + off + 4); };
    // The run from 16 to 271 consists of single bytes, which have no order, and is left out
    // between the two groups of numbers.
    for (std::size_t off = 0; off < 16; off += 4)
        flip32(off);
    for (std::size_t off = 272; off < 308; off += 4)
        flip32(off);
    for (std::size_t off = 436; off < 564; off += 4)
        flip32(off);
    for (std::uint32_t i = 0; i < columns; ++i) {
        std::size_t d = 564 + 80 * i;
        // The name is UTF-16, so its bytes are swapped in pairs, while the four numbers after it
        // are reversed as 32-bit words.
        for (std::size_t k = 0; k < 64; k += 2)
            std::swap(f[d + k], f[d + k + 1]);
        for (std::size_t off = d + 64; off < d + 80; off += 4)
            flip32(off);
    }
    // The slot count follows from the block size, as in 5632 / 11 = 512. Every slot is converted,
    // used or not.
    const std::uint32_t slots = blockSize / (L + 1);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t s = 0; s < slots; ++s) {
            // The final + 1 steps over the status byte, which is the same in both orders. In the
            // small table, slot 0 of block 1 has its record at 804 + 5632 + 1 = 6437.
            std::size_t rec = headerSize + std::size_t(b) * blockSize + std::size_t(s) * (L + 1) + 1;
            for (std::uint32_t i = 0; i < t->columnCount; ++i) {
                const TableColumn &c = t->columns[i];
                std::uint8_t *p = &f[rec + c.fileOffset];
                // Wide text is swapped character by character and other values are reversed as a
                // whole. Narrow text, binary and one-byte columns look the same in both orders.
                // The handle's columns must still describe the file.
                if (c.type == CT_CHAR) {
                    for (std::uint32_t k = 0; k + 1 < c.fileWidth; k += 2)
                        std::swap(p[k], p[k + 1]);
                } else if (!isNarrowText(c.type) && c.type != CT_BINARY && c.fileWidth > 1) {
                    std::reverse(p, p + c.fileWidth);
                }
            }
        }
    return f;
}

TEST_P(TableFileTest, EveryTypeRoundTripsInBothByteOrders)
{
    TableHandle *t = createOpen("All", allTypes());
    // The fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<std::vector<std::uint8_t>> rows(6, std::vector<std::uint8_t>(t->rowBufferWidth));
    for (auto &r : rows) {
        fillRow(t, rng, r);
        std::uint32_t n = 0;
        ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), &n));
    }
    std::vector<std::uint8_t> back(t->rowBufferWidth);
    for (std::uint32_t n = 1; n <= rows.size(); ++n) {
        ASSERT_EQ(0, _DrvReadRecord(t, n, back.data()));
        expectSameColumns(t, rows[n - 1], back);
    }
    ASSERT_EQ(0, _DrvCloseDbTable(t));

    // File encoding: integer little-endian, numeric narrowed, char kept wide.
    auto f = db.readFile("All.qtb");
    // The first record begins after the header and its own status byte.
    const std::size_t rec0 = u32At(f, 4) + 1;
    const TableColumn &integer = t->columns[CT_INTEGER - 1];
    EXPECT_EQ(0, std::memcmp(&f[rec0 + integer.fileOffset], &rows[0][integer.rowOffset], 4));
    const TableColumn &numeric = t->columns[CT_NUMERIC - 1];
    // In the row each numeric character takes two bytes, in the file one: the low byte is what
    // must arrive.
    for (std::uint32_t k = 0; k < numeric.width; ++k)
        EXPECT_EQ(rows[0][numeric.rowOffset + 2 * k], f[rec0 + numeric.fileOffset + k]);

    // The same file in the other order reads back the same rows.
    db.writeFile("All.qtb", otherOrder(f, t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    ASSERT_EQ(0, _DrvQueryTableFile(t, nullptr, nullptr));
    // The opposite order is recognised from the magic number, which reads reversed.
    EXPECT_TRUE(t->driverTable->swapped);
    for (std::uint32_t n = 1; n <= rows.size(); ++n) {
        ASSERT_EQ(0, _DrvReadRecord(t, n, back.data()));
        expectSameColumns(t, rows[n - 1], back);
    }
    // Rows written into a file of the other order are stored in its order.
    std::vector<std::uint8_t> extra(t->rowBufferWidth);
    fillRow(t, rng, extra);
    std::uint32_t n = 0;
    ASSERT_EQ(0, _DrvAppendRecord(t, extra.data(), &n));
    // Record 2 now holds rows[4], and record 3 is marked deleted next. As 3 is not the last
    // record, the file keeps 7 records of which 6 are live.
    ASSERT_EQ(0, _DrvWriteRecord(t, 2, rows[4].data()));
    ASSERT_EQ(0, _DrvDeleteRecord(t, 3));
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    auto swappedFile = db.readFile("All.qtb");
    EXPECT_EQ(kTableMagicSwapped, u32At(swappedFile, 0));
    // The header's counts must be written back in the file's own order too, not only the rows.
    EXPECT_EQ(swap32(7), u32At(swappedFile, 300));
    EXPECT_EQ(swap32(6), u32At(swappedFile, 276));
    // Record 7 has index 6. The header size is taken from f, the copy in native order, because the
    // same field in swappedFile reads reversed.
    const std::size_t rec6 = u32At(f, 4) + 6 * (t->recordLength + 1) + 1;
    std::uint32_t bigEndian;
    std::memcpy(&bigEndian, &swappedFile[rec6 + integer.fileOffset], 4);
    std::uint32_t native;
    std::memcpy(&native, &extra[integer.rowOffset], 4);
    EXPECT_EQ(swap32(native), bigEndian);

    // Turned back into native order, the file must still give the rows that were written while it
    // was swapped.
    db.writeFile("All.qtb", otherOrder(swappedFile, t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'R', 'W'));
    EXPECT_FALSE(t->driverTable->swapped);
    ASSERT_EQ(0, _DrvReadRecord(t, 7, back.data()));
    expectSameColumns(t, extra, back);
    ASSERT_EQ(0, _DrvReadRecord(t, 2, back.data()));
    expectSameColumns(t, rows[4], back);
    EXPECT_EQ(DBERR_RECORD_DELETED, _DrvReadRecord(t, 3, back.data()));
}

// Reading some columns of a record gives exactly their bytes of a whole
// read, in either byte order, and leaves the rest of the buffer alone.
TEST_P(TableFileTest, SomeColumnsOfARecordReadAlone)
{
    TableHandle *t = createOpen("Some", allTypes());
    std::mt19937 rng(77);
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> r(t->rowBufferWidth);
        fillRow(t, rng, r);
        std::uint32_t n = 0;
        ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), &n));
    }
    // Record 2 is neither first nor last, so it stays in the table as a deleted record for the
    // checks below.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    // Zero-based column indexes. They cover a plain number, a narrowed text, a wide text and a
    // float, which are converted in different ways between file and row.
    const std::vector<std::uint32_t> wanted = {CT_INTEGER - 1, CT_NUMERIC - 1, CT_CHAR - 1, CT_FLOAT - 1};
    // Run once for each byte order. An ASSERT inside leaves only this lambda.
    auto check = [&](const char *order) {
        for (std::uint32_t n : {1u, 3u}) {
            // Both buffers start with the same filler, so a byte that the partial read should not
            // touch is known to be 0xAB.
            std::vector<std::uint8_t> whole(t->rowBufferWidth, 0xAB), some(t->rowBufferWidth, 0xAB);
            ASSERT_EQ(0, _DrvReadRecord(t, n, whole.data()));
            ASSERT_EQ(0, _DrvReadRecordColumns(t, n, wanted.data(), std::uint32_t(wanted.size()), some.data()));
            // Marks the bytes that belong to the wanted columns. Those must match the whole read
            // and all others must still hold the filler.
            std::vector<bool> read(t->rowBufferWidth, false);
            for (std::uint32_t c : wanted) {
                const TableColumn &col = t->columns[c];
                for (std::uint32_t k = 0; k < col.byteWidth; ++k)
                    read[col.rowOffset + k] = true;
            }
            for (std::size_t k = 0; k < some.size(); ++k)
                ASSERT_EQ(some[k], read[k] ? whole[k] : 0xAB) << order << ", record " << n << ", byte " << k;
        }
        std::vector<std::uint8_t> some(t->rowBufferWidth);
        EXPECT_EQ(DBERR_RECORD_DELETED, _DrvReadRecordColumns(t, 2, wanted.data(), 1, some.data())) << order;
        // Indexes end at columnCount - 1, so this is the first one that is out of range.
        const std::uint32_t beyond = t->columnCount;
        EXPECT_EQ(DBERR_INVALID_COLUMN, _DrvReadRecordColumns(t, 1, &beyond, 1, some.data())) << order;
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecordColumns(t, 9, wanted.data(), 1, some.data())) << order;
    };
    check("native");
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    // The conversion needs the closed file and the columns still on the handle; the query after
    // the next open then reads them anew from the swapped descriptors.
    db.writeFile("Some.qtb", otherOrder(db.readFile("Some.qtb"), t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    ASSERT_EQ(0, _DrvQueryTableFile(t, nullptr, nullptr));
    ASSERT_TRUE(t->driverTable->swapped);
    check("swapped");
}

// A scan of a run of records reads each live one as _DrvReadRecordColumns
// does, in record order, in both byte orders; its bounds and columns are
// checked first, and an answer of the callback ends it.
TEST_P(TableFileTest, ScanReadsTheLiveRecordsAsSingleReadsDo)
{
    TableHandle *t = createOpen("Scan", allTypes());
    std::mt19937 rng(5);
    const std::uint32_t rows = 700;
    for (std::uint32_t i = 0; i < rows; ++i) {
        std::vector<std::uint8_t> r(t->rowBufferWidth);
        fillRow(t, rng, r);
        std::uint32_t n = 0;
        ASSERT_EQ(0, _DrvAppendRecord(t, r.data(), &n));
    }
    // Deletes 1, 3, 7, 11 and so on up to 699. Records 2 and 300, which the checks below rely on,
    // stay live, and so does the last one, which keeps the count at 700.
    for (std::uint32_t n = 1; n < rows; n += 1 + n % 4)
        ASSERT_EQ(0, _DrvDeleteRecord(t, n));
    const std::vector<std::uint32_t> wanted = {CT_INTEGER - 1, CT_CHAR - 1, CT_QWORD - 1};
    // Context passed to the callback. row points at the buffer the scan fills, and got collects a
    // copy of it for each record reported. A stopAt of 0 never matches, as records count from 1.
    struct Seen {
        TableHandle *t;
        std::vector<std::uint8_t> *row;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> got;
        std::uint32_t stopAt = 0;
    };
    // Captures nothing, so it can be passed as a plain function pointer, and all its state comes
    // through context. The row is copied because the scan uses the same buffer for the next
    // record.
    auto each = [](void *context, std::uint32_t n) -> std::int32_t {
        auto *s = static_cast<Seen *>(context);
        s->got.push_back({n, *s->row});
        return n == s->stopAt ? 4242 : 0;
    };
    auto check = [&](const char *order) {
        // The whole table, a single record, a run starting and ending inside the table, and an
        // empty run: 9 to 8 is accepted and calls nothing back.
        for (auto [first, last] : {std::pair<std::uint32_t, std::uint32_t>{1, rows}, {2, 2}, {37, 612}, {9, 8}}) {
            std::vector<std::uint8_t> row(t->rowBufferWidth, 0xAB);
            Seen seen{t, &row, {}};
            ASSERT_EQ(0, _DrvScanRecordColumns(t, first, last, wanted.data(), std::uint32_t(wanted.size()),
                                               row.data(), each, &seen))
                << order;
            std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> expected;
            // Not reset between records, just as the scan's own buffer is not. The wanted columns
            // are overwritten each time and the rest keeps its filler, so the copies can be
            // compared byte for byte.
            std::vector<std::uint8_t> one(t->rowBufferWidth, 0xAB);
            for (std::uint32_t n = first; n <= last; ++n) {
                const std::int32_t rc =
                    _DrvReadRecordColumns(t, n, wanted.data(), std::uint32_t(wanted.size()), one.data());
                // Deleted records are left out of the expectation, since the scan has to pass over
                // them without calling back.
                if (rc == 0)
                    expected.push_back({n, one});
                else
                    ASSERT_EQ(DBERR_RECORD_DELETED, rc);
            }
            EXPECT_TRUE(seen.got == expected) << order << " " << first << "-" << last;
        }
        std::vector<std::uint8_t> row(t->rowBufferWidth);
        Seen seen{t, &row, {}, 300};
        // The callback's nonzero answer becomes the result of the scan, and record 300 is the last
        // one reported.
        EXPECT_EQ(4242, _DrvScanRecordColumns(t, 1, rows, wanted.data(), 1, row.data(), each, &seen)) << order;
        ASSERT_FALSE(seen.got.empty());
        EXPECT_EQ(300u, seen.got.back().first);
        const std::uint32_t beyond = t->columnCount;
        EXPECT_EQ(DBERR_INVALID_COLUMN, _DrvScanRecordColumns(t, 1, 3, &beyond, 1, row.data(), each, &seen));
        // One record beyond the end refuses the whole run, although the first 700 records could be
        // read.
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvScanRecordColumns(t, 1, rows + 1, wanted.data(), 1, row.data(), each, &seen));
        EXPECT_EQ(DBERR_RECORD_RANGE, _DrvScanRecordColumns(t, 0, 3, wanted.data(), 1, row.data(), each, &seen));
        EXPECT_EQ(DBERR_NULL_PTR_PARAM, _DrvScanRecordColumns(t, 1, 3, wanted.data(), 1, row.data(), nullptr, &seen));
    };
    check("native");
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    db.writeFile("Scan.qtb", otherOrder(db.readFile("Scan.qtb"), t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    ASSERT_EQ(0, _DrvQueryTableFile(t, nullptr, nullptr));
    ASSERT_TRUE(t->driverTable->swapped);
    check("swapped");
}

// Rows against a model, with random closes and reopens.
TEST_P(TableFileTest, RandomRowsMatchAModelAcrossReopen)
{
    TableHandle *t = createOpen("R", {{"Id", CT_DWORD}, {"Name", CT_CHAR, 9}, {"Amount", CT_FLOAT},
                                      {"Code", CT_NUMERIC, 5}, {"Raw", CT_BINARY, 3}});
    // bytes holds the row as last written. It stays valid under a deleted mark, because recalling
    // the record brings the same bytes back.
    struct Row {
        std::vector<std::uint8_t> bytes;
        bool deleted = false;
    };
    // Entry n - 1 stands for record n, so the model's size must stay equal to the record count.
    std::vector<Row> model;
    std::mt19937 rng(20261215);
    std::vector<std::uint8_t> buf(t->rowBufferWidth);
    for (int step = 0; step < 3000; ++step) {
        const int op = int(rng() % 100);
        // Of 100 steps about 40 append, 20 write, 15 delete, 5 recall, 18 read and 2 reopen. An
        // empty model must append, as the other branches take a remainder by its size.
        if (op < 40 || model.empty()) {
            fillRow(t, rng, buf);
            std::uint32_t n = 0;
            ASSERT_EQ(0, _DrvAppendRecord(t, buf.data(), &n));
            ASSERT_EQ(model.size() + 1, n);
            model.push_back({buf, false});
        } else if (op < 60) {
            std::uint32_t n = 1 + rng() % model.size();
            fillRow(t, rng, buf);
            ASSERT_EQ(0, _DrvWriteRecord(t, n, buf.data()));
            // Writing over a deleted record makes it live again.
            model[n - 1] = {buf, false};
        } else if (op < 75) {
            std::uint32_t n = 1 + rng() % model.size();
            ASSERT_EQ(0, _DrvDeleteRecord(t, n));
            model[n - 1].deleted = true;
            // Deleting the last record takes it out of the table, even if it was already marked.
            // Only that one goes: a marked record before it stays and becomes the last.
            if (n == model.size())
                model.pop_back();
        } else if (op < 80) {
            std::uint32_t n = 1 + rng() % model.size();
            ASSERT_EQ(0, _DrvRecallRecord(t, n));
            model[n - 1].deleted = false;
        } else if (op < 98) {
            std::uint32_t n = 1 + rng() % model.size();
            std::int32_t rc = _DrvReadRecord(t, n, buf.data());
            ASSERT_EQ(model[n - 1].deleted ? DBERR_RECORD_DELETED : 0, rc);
            // Compared for deleted records too, since the read fills the buffer either way.
            expectSameColumns(t, model[n - 1].bytes, buf);
        } else {
            reopen(t);
        }
        // Stops at the first wrong step, also when it happened inside a helper whose ASSERT
        // returned only from there. Later steps would fail merely because table and model had
        // parted.
        if (HasFailure())
            return;
    }
    reopen(t);
    ASSERT_EQ(model.size(), size(t));
    std::uint32_t live = 0;
    for (std::uint32_t n = 1; n <= model.size(); ++n) {
        ASSERT_EQ(model[n - 1].deleted ? DBERR_RECORD_DELETED : 0, _DrvReadRecord(t, n, buf.data()));
        expectSameColumns(t, model[n - 1].bytes, buf);
        live += model[n - 1].deleted ? 0 : 1;
    }
    EXPECT_EQ(live, t->driverTable->liveCount);
    ASSERT_EQ(0, _DrvPackTable(t, 0));
    EXPECT_EQ(live, size(t));
    // Live rows are renumbered from 1 in their old order, so n moves on only for rows that were
    // not deleted.
    std::uint32_t n = 1;
    for (const auto &r : model) {
        if (r.deleted)
            continue;
        ASSERT_EQ(0, _DrvReadRecord(t, n++, buf.data()));
        expectSameColumns(t, r.bytes, buf);
    }
}

// Under a lock for reading a record comes from the block cache when it
// holds the block, else alone from the file, and a run of records brings
// their blocks into the cache: in any order of reads each gives what was
// written last, changes the cache still holds unwritten included.
TEST_P(TableFileTest, ReadsForReadingGiveTheLastWritesInAnyOrder)
{
    TableHandle *t = createOpen("Q", {{"Id", CT_DWORD}, {"Name", CT_CHAR, 9}, {"Code", CT_NUMERIC, 7},
                                      {"When", CT_DATE}, {"Flag", CT_BOOLEAN}});
    const std::uint32_t perBlock = t->driverTable->slotsPerBlock;
    // Three times as many blocks as the cache holds, so blocks have to leave it while the test
    // runs.
    const std::uint32_t rows = perBlock * 3 * std::uint32_t(t->driverTable->cache.size());
    std::mt19937 rng(20261216);
    std::vector<std::vector<std::uint8_t>> model(rows);
    std::vector<bool> deleted(rows, false);
    std::vector<std::uint8_t> buf(t->rowBufferWidth);
    for (auto &row : model) {
        // The assignment gives the model's row its full width before fillRow writes into it.
        fillRow(t, rng, row = buf);
        ASSERT_EQ(0, _DrvAppendRecord(t, row.data(), nullptr));
    }
    // Rewrites and deletions spread over every block: the last ones stay
    // changed in the cache, the others were written back as it turned over.
    auto change = [&] {
        for (std::uint32_t i = 0; i < rows / 3; ++i) {
            const std::uint32_t n = 1 + rng() % rows;
            // About one change in eight is a deletion. A later rewrite of the same record makes it
            // live again, which the flag follows.
            if (rng() % 8 == 0) {
                ASSERT_EQ(0, _DrvDeleteRecord(t, n));
                deleted[n - 1] = true;
                continue;
            }
            fillRow(t, rng, model[n - 1]);
            ASSERT_EQ(0, _DrvWriteRecord(t, n, model[n - 1].data()));
            deleted[n - 1] = false;
        }
    };
    const std::uint32_t blocks = rows / perBlock;
    // Ways of walking the table. i counts from 0 and the result is a record number from 1. The
    // fourth order keeps returning to the same few blocks, 0, 4 and 8 if there are that many; the
    // last jumps seven blocks at each read and moves to the next slot after a full round.
    struct Order {
        const char *name;
        std::function<std::uint32_t(std::uint32_t)> record; // the i-th record read, 1-based
    } orders[] = {
        {"forward", [](std::uint32_t i) { return i + 1; }},
        {"backward", [&](std::uint32_t i) { return rows - i; }},
        {"random", [&](std::uint32_t) { return 1 + std::uint32_t(rng() % rows); }},
        {"three blocks in turn",
         [&](std::uint32_t i) { return 1 + (i % 3) * 4 % blocks * perBlock + std::uint32_t(rng() % perBlock); }},
        {"blocks apart", [&](std::uint32_t i) { return 1 + (i * 7 % blocks) * perBlock + (i / blocks) % perBlock; }},
    };
    auto readAll = [&](const Order &o, const char *when) {
        for (std::uint32_t i = 0; i < rows && !HasFailure(); ++i) {
            const std::uint32_t n = o.record(i);
            ASSERT_EQ(deleted[n - 1] ? DBERR_RECORD_DELETED : 0, _DrvReadRecord(t, n, buf.data()))
                << when << ", " << o.name << ", record " << n;
            expectSameColumns(t, model[n - 1], buf);
        }
    };
    for (const Order &o : orders) {
        // Fresh changes before every order, so each one starts with unwritten blocks in the cache
        // and not with those an earlier order has already pushed out.
        change();
        // as a read lock of the table open for writing leaves it
        t->accessLetter = u'R';
        readAll(o, "changes in the cache");
        // Back to writing, which the next round of changes needs.
        t->accessLetter = u'W';
    }
    change();
    // Closing writes the last changes out, so the reads that follow must find them in the file
    // with a cache that starts empty.
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'R', 'R'));
    for (const Order &o : orders)
        readAll(o, "opened for reading");
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, rows + 1, buf.data()));
    EXPECT_EQ(DBERR_RECORD_RANGE, _DrvReadRecord(t, 0, buf.data()));
}

// A record in a block the file cuts short fails as the block's read fails,
// whether the record is read for writing or alone for reading.
TEST_P(TableFileTest, ARecordOfABlockCutShortFailsHoweverItIsRead)
{
    TableHandle *t = createOpen("C", kSmall);
    for (std::uint32_t i = 0; i < 5; ++i)
        append(t, i);
    // Taken before the close, which clears driverTable.
    const std::uint32_t perBlock = t->driverTable->slotsPerBlock;
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    // A header that promises a second block of which the file holds the
    // first slots only.
    auto cut = db.readFile("C.qtb");
    putU32(&cut[280], 2);
    // With 512 slots a block this claims 517 records, which two blocks can hold, so the header
    // itself is consistent.
    putU32(&cut[300], perBlock + 5);
    putU32(&cut[276], perBlock + 5);
    // 100 bytes cover the first nine slots of 11 bytes. Record 517 is the fifth slot of that
    // block, so its own bytes are present and the read must still fail.
    cut.resize(cut.size() + 100, 0);
    db.writeFile("C.qtb", cut);
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    for (char access : {'W', 'R'}) {
        // first reads of each block (for reading, alone), then one again
        ASSERT_EQ(0, _DrvOpenDbTable(t, access, access == 'R' ? 'R' : 'N'));
        EXPECT_EQ(DBERR_CRT_IO, _DrvReadRecord(t, perBlock + 5, row.data())) << access;
        EXPECT_EQ(0, _DrvReadRecord(t, 3, row.data())) << access;
        EXPECT_EQ(2u, rowValue(t, row)) << access; // values from 0
        // Another record of the short block after a good read: the failed first attempt must not
        // have left a block behind that now passes as read.
        EXPECT_EQ(DBERR_CRT_IO, _DrvReadRecord(t, perBlock + 1, row.data())) << access;
        ASSERT_EQ(0, _DrvCloseDbTable(t));
    }
}

// Names the two runs Host and Container, so a failing test shows which placement it had.
INSTANTIATE_TEST_SUITE_P(Placement, TableFileTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Container" : "Host"; });

// Damaged headers are refused with a code and leave the table closed.
class DamagedTableTest : public ::testing::Test {
protected:
    // Builds the good file anew for each test: five live rows with the values 0 to 4 in one block.
    // The bytes are read only after the close, when header and rows are on disk.
    DamagedTableTest() : db(false)
    {
        t = db.define("D", kSmall);
        EXPECT_EQ(0, _DrvCreateDbTable(t));
        EXPECT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
        for (std::uint32_t i = 0; i < 5; ++i) {
            auto row = smallRow(t, i, i, 0);
            std::uint32_t n;
            EXPECT_EQ(0, _DrvAppendRecord(t, row.data(), &n));
        }
        EXPECT_EQ(0, _DrvCloseDbTable(t));
        good = db.readFile("D.qtb");
    }
    // Replaces the file and returns the first error from either the open or the column query, so a
    // test need not know which of the two notices the damage. If the query fails the table may
    // still be open, so callers close it afterwards.
    std::int32_t openWith(std::vector<std::uint8_t> bytes)
    {
        db.writeFile("D.qtb", bytes);
        std::int32_t rc = _DrvOpenDbTable(t, 'W', 'N');
        if (rc == 0)
            rc = _DrvQueryTableFile(t, nullptr, nullptr);
        return rc;
    }
    TestDb db;
    TableHandle *t = nullptr;
    std::vector<std::uint8_t> good;
};

TEST_F(DamagedTableTest, HeaderFieldsAreChecked)
{
    // Most rows break the agreement between two fields: a header size of 805 does not fit three
    // descriptors, 100000 records do not fit one block, and a record length of 11 does not match
    // the columns.
    struct Case {
        const char *what;
        std::size_t offset;
        std::uint32_t value;
        std::int32_t code;
    } cases[] = {
        {"magic", 0, 0x12345678, DBERR_BAD_DRIVER_SIGNATURE},
        {"older format", 0, kOldTableMagic, DBERR_BAD_DRIVER_SIGNATURE},
        {"header size", 4, 0xFFFFFF00u, DBERR_BAD_DRIVER_SIGNATURE},
        {"header size not whole", 4, 805, DBERR_BAD_DRIVER_SIGNATURE},
        {"shift", 272, 31, DBERR_BAD_DRIVER_SIGNATURE},
        {"record count", 300, 100000, DBERR_BAD_DRIVER_SIGNATURE},
        {"record length", 284, 11, DBERR_BAD_DRIVER_SIGNATURE},
        {"block size", 292, 999, DBERR_BAD_DRIVER_SIGNATURE},
        {"slots", 288, 256, DBERR_BAD_DRIVER_SIGNATURE},
        {"column count", 304, 4, DBERR_BAD_DRIVER_SIGNATURE},
        {"data offset", 296, 0, DBERR_BAD_DRIVER_SIGNATURE},
        {"no blocks", 280, 0, DBERR_BAD_DRIVER_SIGNATURE},
        {"descriptor width", 564 + 72, 0x7FFFFFFF, DBERR_BAD_DRIVER_SIGNATURE},
    };
    for (const auto &c : cases) {
        // A fresh copy each time, so just one field is wrong and the code can be put down to it.
        auto bad = good;
        putU32(&bad[c.offset], c.value);
        EXPECT_EQ(c.code, openWith(bad)) << c.what;
        _DrvCloseDbTable(t);
    }
    // The untouched file still opens, so the refusals above left nothing on the handle that gets
    // in the way.
    EXPECT_EQ(0, openWith(good));
}

// A process stopped between a deleted mark and the header write leaves the
// header counting the row live; the table still opens, a count above the
// records is counted again, and a recall never counts beyond the records.
TEST_F(DamagedTableTest, LiveCountLeftByACutWriteStillOpens)
{
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    // Two of the five rows are marked, so the true live count is 3.
    ASSERT_EQ(0, _DrvDeleteRecord(t, 2));
    ASSERT_EQ(0, _DrvDeleteRecord(t, 4));
    ASSERT_EQ(0, _DrvCloseDbTable(t));
    auto cut = db.readFile("D.qtb");
    // A stale 5 is possible for five records and is taken as it stands; the recall would make it 6
    // but stops at 5. Counts of 6 and above are impossible, so the rows are counted again, giving
    // 3, and the recall makes 4.
    struct Case {
        std::uint32_t stale, opened, recalled;
    } cases[] = {{5, 5, 5}, {6, 3, 4}, {0xFFFFFFFFu, 3, 4}};
    for (const Case &c : cases) {
        putU32(&cut[276], c.stale);
        // Writes the file again for each case, which also undoes the recall of the case before.
        ASSERT_EQ(0, openWith(cut)) << c.stale;
        EXPECT_EQ(c.opened, t->driverTable->liveCount) << c.stale;
        ASSERT_EQ(0, _DrvRecallRecord(t, 2));
        EXPECT_EQ(c.recalled, t->driverTable->liveCount) << c.stale;
        ASSERT_EQ(0, _DrvCloseDbTable(t));
        ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N')) << c.stale;
        // The corrected count must have reached the header and not only the open table.
        EXPECT_EQ(c.recalled, t->driverTable->liveCount) << c.stale;
        ASSERT_EQ(0, _DrvCloseDbTable(t));
    }
}

TEST_F(DamagedTableTest, ShortFilesAreRefused)
{
    // A wrong magic is told apart even when the header size is missing too.
    struct Case {
        std::size_t length;
        bool badMagic;
        std::int32_t code;
    } cases[] = {
        {0, false, DBERR_FILE_READ},   {3, false, DBERR_FILE_READ},
        {4, false, DBERR_FILE_READ},   {6, false, DBERR_FILE_READ},
        {300, false, DBERR_FILE_READ}, {803, false, DBERR_FILE_READ},
        {4, true, DBERR_BAD_DRIVER_SIGNATURE}, {6, true, DBERR_BAD_DRIVER_SIGNATURE},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> bad(good.begin(), good.begin() + std::ptrdiff_t(c.length));
        // Needs at least four bytes in the vector, which both cases with a bad magic have.
        if (c.badMagic)
            putU32(bad.data(), 0x12345678);
        EXPECT_EQ(c.code, openWith(bad)) << c.length << " " << c.badMagic;
        EXPECT_EQ(nullptr, t->driverTable);
    }
}

TEST_F(DamagedTableTest, MissingBlockGivesACodeOnRead)
{
    // A header that promises a second block the file does not have.
    auto bad = good;
    putU32(&bad[280], 2);
    // 600 records fit two blocks of 512, so the header passes the check on opening and the gap
    // shows only when the second block is read.
    putU32(&bad[300], 600);
    putU32(&bad[276], 600);
    ASSERT_EQ(0, openWith(bad));
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    // The block that exists stays readable.
    EXPECT_EQ(0, _DrvReadRecord(t, 1, row.data()));
    EXPECT_NE(0, _DrvReadRecord(t, 600, row.data()));
}

TEST_F(DamagedTableTest, ColumnsThatDoNotFitTheFileAreRefused)
{
    ASSERT_EQ(0, _DrvOpenDbTable(t, 'W', 'N'));
    // The engine's idea of the table no longer matches the file's records.
    t->columns[2].type = CT_FLOAT;
    // The record would now take 4 + 4 + 8 = 16 bytes where the file has 10. Reading or appending
    // with these offsets would run past a slot, so both calls have to refuse.
    t->columns[2].byteWidth = 8;
    _DrvCalcOffsets(t);
    // Sized after _DrvCalcOffsets, so the buffer follows the handle's current row width.
    std::vector<std::uint8_t> row(t->rowBufferWidth);
    EXPECT_EQ(DBERR_BAD_DRIVER_SIGNATURE, _DrvReadRecord(t, 1, row.data()));
    EXPECT_EQ(DBERR_BAD_DRIVER_SIGNATURE, _DrvAppendRecord(t, row.data(), nullptr));
}

} // namespace
