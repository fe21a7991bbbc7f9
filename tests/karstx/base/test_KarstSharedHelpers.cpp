// Lookups of data-set columns, SQL cursors and protocols by name, the line
// skipper of text streams, file-name sanitising under a multi-byte code
// page, the instance semaphore, and rows going into a select's results.
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstResultRows.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/QueryRecords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace karstx;

namespace {

// Copies the terminator as well and checks no bound, so the field must have room for the name plus
// one character.
void setName(char16_t *field, const std::u16string &name)
{
    std::memcpy(field, name.c_str(), (name.size() + 1) * sizeof(char16_t));
}

// Two tables' columns in one data set, as a join lays them out: A, B of the
// base table, then B, C of a joined table; the joined B carries an alias.
struct JoinedColumns {
    // The columns point at tables and arrays inside this same object, so a copy would still refer
    // to the original; the tests use it in place.
    TableHandle base{}, joined{};
    TableColumn baseColumns[2]{}, joinedColumns[2]{};
    DSColumn columns[4]{};
    DataSetHandle ds{};

    JoinedColumns()
    {
        const char16_t *names[4] = {u"A", u"B", u"b", u"C"};
        TableColumn *all[4] = {&baseColumns[0], &baseColumns[1], &joinedColumns[0], &joinedColumns[1]};
        for (int i = 0; i < 4; ++i) {
            setName(all[i]->name, names[i]);
            all[i]->table = i < 2 ? &base : &joined;
            // Widths are 4, 8, 12 and 16 bytes, which makes C the widest column at 16.
            all[i]->byteWidth = static_cast<std::uint32_t>(4 * (i + 1));
            columns[i].column = all[i];
        }
        setName(columns[2].alias, u"B2");
        ds.signature = kDataSetSignature;
        ds.columns = columns;
        ds.columnCount = 4;
    }
};

TEST(DataSetColumnLookup, NamesNumbersBracketsAndTables)
{
    JoinedColumns j;
    struct Case {
        const char16_t *name;
        const TableHandle *table;
        std::int32_t position; // -1: none
    };
    // Numbers after # count from one: #4 is position 3, while #0 and #5 fall outside the four
    // columns. #3 fails with the base table because that column belongs to the joined one. Names
    // match without regard to case, and an alias can be used as well as the column's own name.
    const Case cases[] = {
        {u"a", nullptr, 0},
        {u"  [c]", nullptr, 3},
        {u"[B2] and more", nullptr, 2}, // the text between the brackets
        {u"b", nullptr, 1},             // the first of two
        {u"b", &j.joined, 2},           // only the given table's columns
        {u"A", &j.joined, -1},
        {u"#4", nullptr, 3},
        {u"#3", &j.base, -1},
        {u"#0", nullptr, -1},
        {u"#5", nullptr, -1},
        {u"#x", nullptr, -1},
        {u"Z", nullptr, -1},
        {u"", nullptr, -1},
    };
    for (const Case &c : cases) {
        // The value 99 is no valid answer, so the check for -1 proves that a failed lookup writes
        // the position too.
        std::int32_t position = 99;
        DSColumn *found = FindDSColumn(&j.ds, c.table, c.name, &position);
        std::string label(c.name, c.name + std::char_traits<char16_t>::length(c.name));
        EXPECT_EQ(position, c.position) << label;
        EXPECT_EQ(found, c.position < 0 ? nullptr : &j.columns[c.position]) << label;
    }
    std::int32_t position = 0;
    // The numeric form also counts from one, so 2 is the column at position 1; with the joined
    // table given, the same number finds nothing because that column is the base table's.
    EXPECT_EQ(FindDSColumn(&j.ds, nullptr, 2, &position), &j.columns[1]);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(FindDSColumn(&j.ds, &j.joined, 2, &position), nullptr);
    EXPECT_EQ(FindDSColumn(&j.ds, nullptr, 5, &position), nullptr);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(FindDSColumn(nullptr, nullptr, u"A", &position), nullptr);
    // A null name is answered with null, and the position pointer may itself be null.
    EXPECT_EQ(FindDSColumn(&j.ds, nullptr, static_cast<const char16_t *>(nullptr), nullptr), nullptr);
}

TEST(DataSetColumnLookup, DuplicatesCountFromTwo)
{
    JoinedColumns j;
    // Both B columns count, the aliased one too, by their own names. A name held once gives 0
    // rather than 1, so a result other than zero means the name is ambiguous.
    EXPECT_EQ(CountDuplicateDSColumns(&j.ds, u" [B]"), 2);
    EXPECT_EQ(CountDuplicateDSColumns(&j.ds, u"A"), 0);
    EXPECT_EQ(CountDuplicateDSColumns(&j.ds, u"Z"), 0);
    EXPECT_EQ(CountDuplicateDSColumns(&j.ds, u"#2"), 0);
    // The index form tells the caller how many columns share the name.
    std::int32_t matches = 0;
    // The return value is the first match's position, and the count arrives separately; here 1 is
    // a position and 2 a number of columns.
    EXPECT_EQ(FindDSColumn(&j.ds, u"b", &matches), 1);
    EXPECT_EQ(matches, 2);
    EXPECT_EQ(FindDSColumn(&j.ds, u"c", &matches), 3);
    EXPECT_EQ(matches, 1);
    std::int32_t widest = -1;
    EXPECT_EQ(QueryWidestDSColumn(&j.ds, &widest), 0);
    EXPECT_EQ(widest, 16);
    DataSetHandle empty{};
    // An empty data set succeeds with a width of 0, replacing the 16 left from the call before.
    EXPECT_EQ(QueryWidestDSColumn(&empty, &widest), 0);
    EXPECT_EQ(widest, 0);
    EXPECT_EQ(QueryWidestDSColumn(&empty, nullptr), DBERR_NULL_PTR_PARAM);
}

TEST(NamedRecords, CursorsOfTheDatabase)
{
    auto db = std::make_unique<DatabaseHandle>();
    // Clearing the record gives it a null cursor list, the state the first lookup relies on.
    std::memset(db.get(), 0, sizeof(DatabaseHandle));
    EXPECT_EQ(FindCursor(db.get(), u"cursor1"), nullptr); // no cursor list yet
    query::SelectHandle first, second;
    setName(first.cursorName, u"cursor12");
    setName(second.cursorName, u"cursor7");
    // The list runs from second to first, so finding cursor12 takes a step along the chain.
    second.next = &first;
    first.previous = &second;
    db->cursors = &second;
    db->cursorCount = 2;
    EXPECT_EQ(FindCursor(db.get(), u"CURSOR12"), &first);
    EXPECT_EQ(FindCursor(db.get(), u"[cursor7]"), &second);
    // Whole names are compared: cursor1 is the beginning of cursor12 but does not match it.
    EXPECT_EQ(FindCursor(db.get(), u"cursor1"), nullptr);
    EXPECT_EQ(FindCursor(nullptr, u"cursor7"), nullptr);
    // A damaged chain that loops ends the walk.
    first.next = &second;
    // The name is absent on purpose: one that is present would be found before the walk came round
    // to the loop.
    EXPECT_EQ(FindCursor(db.get(), u"cursor3"), nullptr);
}

TEST(NamedRecords, ProtocolsInUseOnly)
{
    auto inst = std::make_unique<EngineInstance>();
    EXPECT_EQ(FindProtocolByName(inst.get(), u"tcp"), nullptr);
    int context = 0;
    setName(inst->protocols[1].name, u"Tcp");
    setName(inst->protocols[4].name, u"pipe");
    inst->protocols[4].context = &context;
    EXPECT_EQ(FindProtocolByName(inst.get(), u"tcp"), nullptr); // no context: not in use
    // Setting the context is all that changes between the refused lookup and the next one, so the
    // context decides whether an entry can be found.
    inst->protocols[1].context = &context;
    EXPECT_EQ(FindProtocolByName(inst.get(), u"TCP"), &inst->protocols[1]);
    EXPECT_EQ(FindProtocolByName(inst.get(), u"Pipe"), &inst->protocols[4]);
    EXPECT_EQ(FindProtocolByName(inst.get(), u"pip"), nullptr);
    EXPECT_EQ(FindProtocolByName(nullptr, u"pipe"), nullptr);
}

// A stream over a byte string, read through ReadStreamByte as the text
// stream is.
struct ByteStream {
    std::string bytes;
    std::size_t at = 0;
};
int ReadStreamByte(ByteStream *s)
{
    // The cast keeps byte 255 as 255; as a signed char it would become -1 and look like the end of
    // the stream.
    return s->at < s->bytes.size() ? static_cast<unsigned char>(s->bytes[s->at++]) : -1;
}

TEST(TextStreamLines, SkipLineStopsAfterTheLineFeedOrAtTheEnd)
{
    ByteStream s{"first\r\nsecond\n\nlast\xff"};
    SkipLine(&s);
    EXPECT_EQ(ReadStreamByte(&s), 's');
    SkipLine(&s);
    // "first" with its carriage return and line feed takes 7 bytes and "second" with its line feed
    // another 7, so the stream stands at 14, on the empty line's own line feed.
    EXPECT_EQ(s.at, 14u); // the empty line is still there
    SkipLine(&s);
    EXPECT_EQ(s.bytes.substr(s.at), "last\xff");
    SkipLine(&s); // a byte 255 is data, not the end
    EXPECT_EQ(s.at, s.bytes.size());
    // Skipping at the end of the stream returns without moving, so a caller's loop must test for
    // the end itself.
    SkipLine(&s);
    EXPECT_EQ(s.at, s.bytes.size());
}

TEST(FileNames, MultiByteCodePageDropsOnlyControlsAndBlanks)
{
    char16_t out[32];
    struct Case {
        bool multiByte, allowBlank;
        const char16_t *expected;
    };
    // All four cases use one input. Its tab goes each time, its blank stays when allowed, and the
    // dot, slash, colon and star survive under a multi-byte code page alone.
    const Case cases[] = {
        {false, false, u"ab12"},
        {false, true, u"a b12"},
        {true, false, u"a.b/1:2*"},
        {true, true, u"a. b/1:2*"},
    };
    for (const Case &c : cases) {
        SanitizeFileNameFor(u"a.\t b/1:2*", out, 32, c.allowBlank, c.multiByte);
        EXPECT_EQ(std::u16string(out), c.expected) << c.multiByte << c.allowBlank;
    }
    SanitizeFileNameFor(u"a.b.c.d", out, 4, false, true);
    // The capacity of 4 includes the terminator, which leaves three characters.
    EXPECT_EQ(std::u16string(out), u"a.b");
    // This platform keeps its 8-bit texts in a single-byte code page.
    EXPECT_FALSE(multiByteCodePage());
    // This form takes the code page from the platform, so it drops the dot just as the single-byte
    // cases above do.
    SanitizeFileName(u"a.b", out, 32, false);
    EXPECT_EQ(std::u16string(out), u"ab");
}

TEST(SemaphoreMutex, InstanceSemaphoreCreateAndClose)
{
    auto inst = std::make_unique<EngineInstance>();
    EXPECT_EQ(CreateInstanceSemaphore(inst.get()), 0);
    EXPECT_EQ(CreateInstanceSemaphore(nullptr), DBERR_DOS_INTERNAL);
    EXPECT_EQ(CloseInstanceSemaphore(nullptr), DBERR_DOS_INTERNAL);
    // The lock is held on this thread while another tries to close; that close must fail and leave
    // the semaphore usable, as the unlock after it shows.
    ASSERT_EQ(LockInstanceSemaphore(inst.get()), 0);
    std::int32_t fromOther = 0;
    // The join comes before fromOther is read, so the other thread has finished writing it.
    std::thread([&] { fromOther = CloseInstanceSemaphore(inst.get()); }).join();
    EXPECT_EQ(fromOther, DBERR_DOS_INTERNAL); // still held here
    EXPECT_EQ(UnlockInstanceSemaphore(inst.get()), 0);
    std::thread([&] { fromOther = CloseInstanceSemaphore(inst.get()); }).join();
    EXPECT_EQ(fromOther, 0);
    // Closing again after a successful close also gives 0, so cleanup code may run twice.
    EXPECT_EQ(CloseInstanceSemaphore(inst.get()), 0);
}

// A base table of rows {A integer at 0, B 4 bytes at 4} and a memory
// results table whose data set holds B then A.
struct SelectRows {
    std::unique_ptr<DatabaseHandle> db = std::make_unique<DatabaseHandle>();
    TableHandle base{}, results{};
    TableColumn columns[2]{};
    DSColumn dsColumns[2]{};
    unsigned char dsRow[8]{};
    DataSetHandle ds{};
    query::SelectHandle select;

    SelectRows()
    {
        std::memset(db.get(), 0, sizeof(DatabaseHandle));
        setName(base.name, u"Base");
        base.rowBufferWidth = 8;
        for (int i = 0; i < 2; ++i) {
            columns[i].byteWidth = 4;
            columns[i].rowOffset = static_cast<std::uint32_t>(4 * i);
            columns[i].table = &base;
        }
        // The data set swaps the order: B, at offset 4 of the base row, goes to offset 0, and A
        // goes to offset 4. A base row {1, 10} is therefore held as {10, 1}.
        dsColumns[0] = {&columns[1], {}, 0, 0, 0, 0, 0};
        dsColumns[1] = {&columns[0], {}, 4, 0, 0, 0, 0};
        ds.signature = kDataSetSignature;
        ds.columns = dsColumns;
        ds.columnCount = 2;
        ds.rowBufferWidth = 8;
        ds.rowBuffer = dsRow;
        results.kind = TABLE_KIND_MEMORY;
        // Room for one row and growth by one make the list grow as soon as a second row arrives.
        results.rowList = AllocDynArray(sizeof(void *), 1, 1);
        select.database = db.get();
        select.baseTable = &base;
        select.resultsTable = &results;
        select.storeDataSet = &ds;
    }
    ~SelectRows()
    {
        // The list holds pointers to separately allocated rows, so the rows are freed first, while
        // the list can still be read.
        for (std::int32_t i = 0; i < results.rowList->count; ++i)
            std::free(*static_cast<void **>(DynArrayItem(results.rowList, i)));
        FreeDynArray(results.rowList);
    }
    std::int32_t add(std::uint32_t a, std::uint32_t b)
    {
        std::uint32_t row[2] = {a, b};
        return AddResultRow(&select, reinterpret_cast<unsigned char *>(row));
    }
    std::vector<std::uint32_t> row(std::int32_t i)
    {
        // Reads the stored 8 bytes in the results layout, so the value of B comes first.
        std::vector<std::uint32_t> v(2);
        std::memcpy(v.data(), *static_cast<void **>(DynArrayItem(results.rowList, i)), 8);
        return v;
    }
};

// The callback takes its answer from these globals and counts into them, so a test must set both
// before it adds rows.
std::int32_t gRowAnswer = DBR_OK;
int gRowEvents = 0;
std::int32_t answerRows(std::int32_t message, void *)
{
    // Other messages get a neutral answer and are not counted, so the counter stands for offered
    // rows alone.
    if (message != DBM_SELECT_ROW)
        return DBR_OK;
    ++gRowEvents;
    return gRowAnswer;
}

TEST(ResultRows, RowsAreCopiedInTheResultsLayoutAndCounted)
{
    SelectRows s;
    ASSERT_EQ(s.add(1, 10), 0);
    ASSERT_EQ(s.add(1, 10), 0); // without distinct a repeat is kept
    ASSERT_EQ(s.add(2, 20), 0); // the list grows past its first room
    ASSERT_EQ(s.results.rowList->count, 3);
    EXPECT_EQ(s.row(0), (std::vector<std::uint32_t>{10, 1}));
    EXPECT_EQ(s.row(2), (std::vector<std::uint32_t>{20, 2}));
    EXPECT_EQ(s.select.rowCounter, 3);
}

TEST(ResultRows, DistinctSkipsARowAlreadyHeld)
{
    SelectRows s;
    s.select.options = SELF_DISTINCT;
    ASSERT_EQ(s.add(1, 10), 0);
    // The repeat is reported by a code of its own and neither stored nor counted; the next row
    // differs in B alone and is kept, so the whole row is compared.
    EXPECT_EQ(s.add(1, 10), DBERR_DUPLICATE_ACTION);
    EXPECT_EQ(s.add(1, 11), 0);
    EXPECT_EQ(s.results.rowList->count, 2);
    EXPECT_EQ(s.select.rowCounter, 2);
}

TEST(ResultRows, CallbackRowsAreOfferedAndAStopAnswerEndsTheSelect)
{
    SelectRows s;
    s.select.options = SELF_CALLBACK;
    s.db->eventProc = &answerRows;
    gRowEvents = 0;
    gRowAnswer = DBR_OK;
    EXPECT_EQ(s.add(1, 10), 0);
    gRowAnswer = DBR_STOP;
    // The row is stored and counted before the answer takes effect, so all three rows remain
    // although two calls end with an error.
    EXPECT_EQ(s.add(2, 20), DBERR_STOPPED_BY_USER);
    gRowAnswer = DBR_CANCEL;
    EXPECT_EQ(s.add(3, 30), DBERR_STOPPED_BY_USER);
    EXPECT_EQ(gRowEvents, 3);
    EXPECT_EQ(s.select.rowCounter, 3);
    EXPECT_EQ(s.results.rowList->count, 3);
}

TEST(ResultRows, ColumnsOutsideTheBaseRowStayZeroAndNullsAreRefused)
{
    SelectRows s;
    // Offset 6 plus 4 bytes ends at 10, beyond the row's 8, so B is not read and its place in the
    // result holds 0, while A is still copied.
    s.columns[1].rowOffset = 6; // reaches past the 8-byte base row
    std::memset(s.dsRow, 0, sizeof s.dsRow);
    ASSERT_EQ(s.add(5, 50), 0);
    EXPECT_EQ(s.row(0), (std::vector<std::uint32_t>{0, 5}));
    EXPECT_EQ(AddResultRow(nullptr, s.dsRow), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(AddResultRow(&s.select, nullptr), DBERR_NULL_PTR_PARAM);
}

} // namespace
