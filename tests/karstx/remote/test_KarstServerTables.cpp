// The table definition requests of a server database against the small
// server of TestServer.h: cataloguing, completing a defined table, adding
// and dropping columns, sorting, importing, making a table from a file and
// exporting, in both byte orders; and rows in row form.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ServerFixture.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/remote/KarstProtocolAbi.h"
#include "karstx/core/remote/KarstWireRows.h"

using namespace karstx;
using karstx::testing::TestServer;

namespace {

// Calls the ops functions that change a server database's tables, then compares the recorded
// request, field by field, with the handles and catalog records the client is left with. open()
// connects in the chosen byte order and looks up ITEMS, request() gives a reader over the newest
// request of a code, and db() and tableOf() reach the internal records. Uploaded files are named
// by a running number, so the names a test expects depend on how many uploads went before. The
// RowForm tests need no server: they pack and unpack row buffers directly, with SampleRow's layout
// or small hand-made ones.
const auto &u16 = karstx::testing::wide;

// Replaces earlier content. The default gives the file one byte, for tests where its presence
// matters and not what it holds.
void touch(const std::string &path, const char *content = "x") { std::ofstream(path, std::ios::binary) << content; }

// A connected server database with the table ITEMS (tid 7), in a scratch folder.
class ServerTables : public karstx::testing::ServerFixture {
protected:
    // Opens the database with the server in the given byte order.
    void open(bool swap)
    {
        // The byte order has to be set before OpenDb, which already exchanges messages with the
        // server. A failed ASSERT in this helper ends open() alone; the calling test carries on.
        server.swap = swap;
        ASSERT_EQ(ops::OpenDb(hinst, karstx::testing::kServerPath, 1, u"app", u"", u"", nullptr, &hdb), DBSUCCESS);
        ASSERT_EQ(ops::GetTableHandle(hdb, u"ITEMS", &hItems), DBSUCCESS);
    }
    DatabaseHandle *db() { return static_cast<DatabaseHandle *>(handleRecord(hdb)); }
    // Yields null once the handle has been released, which the failed-completion test relies on.
    // The cast is unchecked, so the handle must be a table's.
    static TableHandle *tableOf(std::int32_t h) { return static_cast<TableHandle *>(handleRecord(h)); }
    // The fields of the last request of a code.
    wire::ReplyReader request(std::uint32_t code)
    {
        // When no such request was recorded, the failure is noted and an empty reader is returned,
        // so the caller's field checks can run without a null pointer.
        const TestServer::Seen *seen = server.last(code);
        EXPECT_NE(seen, nullptr) << std::hex << code;
        return seen ? wire::ReplyReader(seen->bytes.data(), seen->bytes.size()) : wire::ReplyReader(nullptr, 0);
    }

    std::int32_t hItems = 0;
};

} // namespace

TEST_F(ServerTables, CataloguingUploadsTheTableAndItsLongValuesAndTakesTheServersTable)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        open(swap);
        std::string file = folder + "/ADOPT.qtb";
        touch(file);
        // Same folder and stem as the table file, with the extension vld: that is how the client
        // finds the long-value file. The caller passes only the path of the qtb file.
        touch(folder + "/ADOPT.vld");
        // Restarts the numbering, so both passes expect up-1.tmp and up-2.tmp.
        server.uploads = 0;
        std::int32_t ht = 0;
        ASSERT_EQ(ops::CatalogTable(hdb, u"ADOPTED", u16(file).c_str(), DBCAT_TEMPORARY, &ht), DBSUCCESS);
        wire::ReplyReader r = request(0x01);
        EXPECT_EQ(r.word(), 0x5E55u); // the session
        EXPECT_EQ(r.string(), u"ADOPTED");
        EXPECT_EQ(r.string(), u"up-1.tmp");
        EXPECT_EQ(r.string(), u"up-2.tmp"); // the long-value file went up too
        EXPECT_EQ(r.word(), static_cast<std::uint32_t>(DBCAT_TEMPORARY));
        EXPECT_EQ(r.remaining(), 0u);
        TableHandle *t = tableOf(ht);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::u16string(t->name), u"ADOPTED");
        EXPECT_EQ(t->serverTableId, 8u);
        EXPECT_TRUE(t->flags & TF_REMOTE);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        // The next pass must again open a server that lists ITEMS alone, not the table catalogued
        // here.
        server.tables = {u"ITEMS"};
    }
}

TEST_F(ServerTables, CataloguingRefusesWhatCannotGoUpAndCleansTheServerAfterAFailedSecondUpload)
{
    open(false);
    std::int32_t ht = 0;
    // No such file: nothing is sent.
    EXPECT_EQ(ops::CatalogTable(hdb, u"A", u16(folder + "/none.qtb").c_str(), 0, &ht), remote::kUploadUnreadable);
    // The local file is checked first: neither an upload nor a catalog request may go out for a
    // file that cannot be read.
    EXPECT_EQ(server.count(0x23), 0);
    EXPECT_EQ(server.count(0x01), 0);

    // Without a long-value file the second name is empty.
    std::string file = folder + "/PLAIN.qtb";
    touch(file);
    ASSERT_EQ(ops::CatalogTable(hdb, u"PLAIN", u16(file).c_str(), 0, &ht), DBSUCCESS);
    wire::ReplyReader r = request(0x01);
    r.word();
    r.string();
    EXPECT_EQ(r.string(), u"up-1.tmp");
    EXPECT_EQ(r.string(), u"");

    // The long-value file is refused: the table file leaves the server again.
    touch(folder + "/PLAIN.vld");
    // One upload has been made so far, so this is 3: the table file goes up as number 2 and the
    // long-value file, number 3, is refused. That is why up-2.tmp is the name deleted below.
    server.failUpload = server.uploads + 2;
    ht = -1;
    EXPECT_EQ(ops::CatalogTable(hdb, u"OTHER", u16(file).c_str(), 0, &ht), 1173);
    EXPECT_EQ(ht, 0);
    // The one catalog request is the earlier one for PLAIN; after the failed upload none was sent
    // for OTHER.
    EXPECT_EQ(server.count(0x01), 1);
    ASSERT_EQ(server.deleted.size(), 1u);
    EXPECT_EQ(server.deleted[0], u"up-2.tmp");

    // A server that does not describe the table it catalogued, or whose
    // description runs past its reply.
    server.failUpload = 0;
    // The server now reports success without describing the new table. The client has nothing to
    // build a handle from, so it must fail instead of returning one.
    server.announceCreated = false;
    EXPECT_EQ(ops::CatalogTable(hdb, u"GHOST", u16(file).c_str(), 0, &ht), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(ht, 0);
    server.announceCreated = true;
    server.lengthsPastReply = true;
    EXPECT_EQ(ops::CatalogTable(hdb, u"CUT", u16(file).c_str(), 0, &ht), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(ht, 0);
    std::int32_t cut = 0;
    // A description that breaks off must not leave a half-built table in the catalog under its
    // name.
    EXPECT_NE(ops::GetTableHandle(hdb, u"CUT", &cut), DBSUCCESS);
    // Acquires and releases must balance even though several of the calls above ended in an error.
    EXPECT_EQ(server.acquires, server.releases);
}

TEST_F(ServerTables, ADefinedTableIsMadeByTheServerAndKeepsItsHandle)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        open(swap);
        std::int32_t ht = 0;
        ASSERT_EQ(ops::StartTableCreation(hdb, u"FRESH", TBLF_TEMPORARY, &ht), DBSUCCESS);
        // Each entry becomes one item of the column text checked below. Type 9 gives integer, type
        // 3 with width 7 and 2 decimals gives numeric(7:2), and type 20 with width 0 gives
        // varchar(255), so a missing width is filled in before sending.
        struct Column {
            const char16_t *name;
            std::int32_t type, width, decimals;
        } columns[] = {
            {u"ID", 9, 0, 0},      {u"LABEL", 1, 20, 0}, {u"AMOUNT", 3, 7, 2}, {u"RAW", 12, 16, 0},
            {u"NOTE", 20, 0, 0},   {u"PRICE", 21, 9, 0}, {u"SEQ", 14, 0, 0},
        };
        for (const Column &c : columns)
            ASSERT_EQ(ops::DefineTableColumn(ht, c.name, c.type, c.width, c.decimals), DBSUCCESS) << c.type;
        ASSERT_EQ(ops::CompleteTableCreation(ht), DBSUCCESS);
        wire::ReplyReader r = request(0x05);
        EXPECT_EQ(r.word(), 0x5E55u);
        EXPECT_EQ(r.string(), u"FRESH");
        EXPECT_EQ(r.string(), u"ID integer,LABEL char(20),AMOUNT numeric(7:2),RAW binary(16),NOTE varchar(255),"
                              u"PRICE decimal(9),SEQ counter");
        EXPECT_EQ(r.word(), 2u); // a temporary table
        EXPECT_EQ(r.remaining(), 0u);

        // The same handle is now the server's table.
        TableHandle *t = tableOf(ht);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->signature, kTableSignature);
        EXPECT_EQ(t->serverTableId, 9u);
        EXPECT_TRUE(t->flags & TF_REMOTE);
        // Seven columns were defined, yet three are expected: the server's description replaces
        // the local definition, and the test server describes the table with three.
        EXPECT_EQ(t->columnCount, 3u); // as the server describes it
        std::int32_t byName = 0;
        ASSERT_EQ(ops::GetTableHandle(hdb, u"FRESH", &byName), DBSUCCESS);
        // The lookup must lead to the handle the caller has held since StartTableCreation, not to
        // a second one for the same table.
        EXPECT_EQ(byName, ht);
        std::int32_t count = 0;
        EXPECT_EQ(ops::GetTableRowCount(ht, 0, &count), DBSUCCESS);
        EXPECT_EQ(wire::ReplyReader(server.last(0x12)->bytes.data(), 8).word(), 0x1234u);
        // Byte 4 is the low byte of the second word on a little-endian host; the word holds the
        // server's table id 9, not the client's handle.
        EXPECT_EQ(server.last(0x12)->bytes[4], 9); // the server's id travels
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        server.tables = {u"ITEMS"};
    }
}

TEST_F(ServerTables, AFailedCompletionReleasesTheDefinition)
{
    open(false);
    struct Case {
        const char *what;
        std::int32_t result;
        bool lengthsPast, announce;
        std::int32_t expected;
    } cases[] = {
        {"the server refuses", 1026, false, true, 1026},
        {"the reply ends before the table id", 0, true, true, DBERR_ENGINE_INTERNAL},
        {"the server does not describe the table", 0, false, false, DBERR_ENGINE_INTERNAL},
    };
    // The cases share the name LATER, so each one also shows that the failure before it left the
    // name free.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::int32_t ht = 0;
        ASSERT_EQ(ops::StartTableCreation(hdb, u"LATER", TBLF_INMEMORY, &ht), DBSUCCESS);
        ASSERT_EQ(ops::DefineTableColumn(ht, u"ID", 9, 0, 0), DBSUCCESS);
        // Set after the definition is complete, so the trouble strikes the completion request and
        // not the steps before it.
        server.result = c.result;
        server.lengthsPastReply = c.lengthsPast;
        server.announceCreated = c.announce;
        EXPECT_EQ(ops::CompleteTableCreation(ht), c.expected);
        // The server is put back in order before the checks, so the next case can start its
        // definition normally.
        server.result = 0;
        server.lengthsPastReply = false;
        server.announceCreated = true;
        EXPECT_EQ(handleRecord(ht), nullptr); // the definition is gone
        wire::ReplyReader r = request(0x05);
        r.word();
        r.string();
        EXPECT_EQ(r.string(), u"ID integer");
        EXPECT_EQ(r.word(), 4u); // a driver memory table
    }
}

TEST_F(ServerTables, ColumnsAreAddedAndDroppedFromTheServersDescription)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        // Forgets the columns altered in the first pass, so ITEMS starts the second with its three
        // columns again.
        server.columnsOf.clear();
        open(swap);
        // Kept to show that an alteration refills the existing record. Callers and index records
        // hold pointers to it, so it must not move.
        TableHandle *t = tableOf(hItems);
        // The request still carries the old stamp 0x1234; 0x2222 arrives with the reply and
        // becomes the catalog's time.
        server.stamp = 0x2222;
        ASSERT_EQ(ops::DropTableColumns(hItems, u"LABEL"), DBSUCCESS);
        wire::ReplyReader r = request(0x51);
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"LABEL");
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(tableOf(hItems), t); // the handle keeps its record
        ASSERT_EQ(t->columnCount, 2u);
        EXPECT_EQ(std::u16string(t->columns[1].name), u"SEQ");
        // With LABEL gone, SEQ moves from slot 2 to slot 1. The counter pointer must be set again
        // to the new slot, or it would point at a column that is no longer there.
        EXPECT_EQ(t->counterColumn, &t->columns[1]);
        EXPECT_EQ(db()->catalogModTime, 0x2222);
        IndexRecord *x = FindIndex(db(), u"ITEMS_ID");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->table, t);
        // Key parts point straight at column records, so they too have to be redirected when the
        // columns are rebuilt.
        EXPECT_EQ(x->keyParts[0].column, &t->columns[0]); // the index leads by the new record's column

        server.stamp = 0x3333;
        ASSERT_EQ(ops::AddTableColumns(hItems, u"NOTE char(10)"), DBSUCCESS);
        r = request(0x50);
        r.word();
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"NOTE char(10)");
        ASSERT_EQ(t->columnCount, 3u);
        EXPECT_EQ(std::u16string(t->columns[2].name), u"NOTE");
        EXPECT_EQ(t->columns[2].width, 10u);
        // A column points back to its table, and a newly added one must name the kept record.
        EXPECT_EQ(t->columns[2].table, t);
        EXPECT_EQ(db()->catalogModTime, 0x3333);
        EXPECT_EQ(t->lockCount, 0); // the locks of the alteration are given back
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        // The next pass expects 0x1234 in its first request, so the stamp has to be restored
        // before it opens.
        server.stamp = 0x1234;
    }
}

TEST_F(ServerTables, AFailedAlterationLeavesTheTableAndReadsNoUpdates)
{
    open(false);
    TableHandle *t = tableOf(hItems);
    // EXTRA is on offer as an update while both alterations fail, so finding it afterwards would
    // show that the client read on past a failed result.
    server.sendUpdates = true;
    server.tables = {u"ITEMS", u"EXTRA"};
    server.result = 1055;
    EXPECT_EQ(ops::DropTableColumns(hItems, u"NOPE"), 1055);
    server.result = 0;
    server.lengthsPastReply = true;
    EXPECT_EQ(ops::AddTableColumns(hItems, u"MORE integer"), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(t->columnCount, 3u);
    EXPECT_EQ(std::u16string(t->columns[1].name), u"LABEL");
    std::int32_t extra = 0;
    EXPECT_NE(ops::GetTableHandle(hdb, u"EXTRA", &extra), DBSUCCESS); // the updates after the result were not read
    // The stamp must stay too: moving it without taking the updates would make the client's
    // catalog look newer than it is.
    EXPECT_EQ(db()->catalogModTime, 0x1234);
}

TEST_F(ServerTables, SortingImportingAndMakingTablesFromFilesCarryTheirFields)
{
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        open(swap);
        // Restarts the numbering: the import uses 1 and 2, and the table made from a file uses 3.
        server.uploads = 0;
        ASSERT_EQ(ops::SortTable(hItems, u"LABEL,ID", TBSORT_DESCENDING), DBSUCCESS);
        wire::ReplyReader r = request(0x53);
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"LABEL,ID");
        EXPECT_EQ(r.word(), static_cast<std::uint32_t>(TBSORT_DESCENDING));
        EXPECT_EQ(r.remaining(), 0u);

        std::string rows = folder + "/rows.txt";
        touch(rows, "1,a\n");
        // The side file is found by its name: same stem as rows.txt, extension qvd. plain.txt
        // below has none, so an empty name is sent in its place.
        touch(folder + "/rows.qvd");
        ASSERT_EQ(ops::ImportTable(hItems, u16(rows).c_str(), 0, u';'), DBSUCCESS);
        r = request(0x13);
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"up-1.tmp");
        EXPECT_EQ(r.string(), u"up-2.tmp"); // the side file
        EXPECT_EQ(r.word(), 0u);
        // The separator travels as a whole word holding the character code, 59 for the semicolon.
        EXPECT_EQ(r.word(), static_cast<std::uint32_t>(u';'));
        EXPECT_EQ(r.remaining(), 0u);

        std::string plain = folder + "/plain.txt";
        touch(plain, "ID integer\n1\n");
        std::int32_t ht = 0;
        ASSERT_EQ(ops::CreateTableFromFile(hdb, u"LOADED", u16(plain).c_str(), 0, u',', &ht), DBSUCCESS);
        r = request(0x09);
        // Here the stamp comes before the session, while the catalog and define requests begin
        // with the session. The fields have to be read in this order.
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 0x5E55u);
        EXPECT_EQ(r.string(), u"LOADED");
        EXPECT_EQ(r.string(), u"up-3.tmp");
        EXPECT_EQ(r.string(), u""); // no side file
        EXPECT_EQ(r.word(), 0u);
        EXPECT_EQ(r.word(), static_cast<std::uint32_t>(u','));
        TableHandle *t = tableOf(ht);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::u16string(t->name), u"LOADED");
        EXPECT_EQ(t->serverTableId, 9u);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        server.tables = {u"ITEMS"};
    }
}

TEST_F(ServerTables, ServerResultsOfSortImportAndFileTablesAreReturned)
{
    open(false);
    std::string rows = folder + "/rows.txt";
    touch(rows);
    // Applies to uploads as well, so the import ends at its first upload and no 0x13 request
    // follows. The sort uploads nothing and gets the code from its own request.
    server.result = 1127;
    EXPECT_EQ(ops::SortTable(hItems, u"ID", 0), 1127);
    EXPECT_EQ(ops::ImportTable(hItems, u16(rows).c_str(), 0, u','), 1127); // the upload is refused first
    EXPECT_EQ(server.count(0x13), 0);
    std::int32_t ht = -1;
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T", u16(rows).c_str(), 0, u',', &ht), 1127);
    EXPECT_EQ(ht, 0);
    server.result = 0;
    // The server would accept now, so this error can come only from the missing local file.
    EXPECT_EQ(ops::ImportTable(hItems, u16(folder + "/gone.txt").c_str(), 0, u','), remote::kUploadUnreadable);
    server.lengthsPastReply = true;
    EXPECT_EQ(ops::CreateTableFromFile(hdb, u"T", u16(rows).c_str(), 0, u',', &ht), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(ht, 0);
}

TEST_F(ServerTables, AnExportOfTheInterfaceFetchesOnlyPlainNamesIntoTheExportFolder)
{
    open(false);
    std::string target = folder + "/out.csv";
    server.downloadContent = u"1,2";
    ASSERT_EQ(ops::ExportTable(hItems, u"ID", 0, u16(target).c_str(), 0, u','), DBSUCCESS);
    EXPECT_TRUE(std::filesystem::exists(target));
    // The caller names one target file, but an export can consist of two; the second is stored
    // next to the first under the same stem.
    EXPECT_TRUE(std::filesystem::exists(folder + "/out.qvd"));
    server.exportNames = {u"../x"};
    EXPECT_EQ(ops::ExportTable(hItems, u"ID", 0, u16(target).c_str(), 0, u','), DBERR_INVALID_FNAME);
    // The name joined to the export folder would resolve to x in the parent folder, so that is
    // where a stray file would show up.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "x"));
}

// ---- rows in row form ----

namespace {

// A row of every kind of column, laid out one after another.
struct SampleRow {
    std::vector<wire::RowColumn> layout;
    std::vector<std::uint8_t> row;

    SampleRow()
    {
        // Pairs of type and width. The last one, 99, is a type the row code does not know; it
        // shows that such a column is skipped in both directions.
        const std::pair<std::uint32_t, std::uint32_t> types[] = {
            {1, 6}, {3, 6}, {4, 8}, {7, 1}, {8, 2}, {9, 4}, {10, 8}, {11, 4}, {12, 3},
            {13, 1}, {15, 1}, {16, 2}, {18, 2}, {19, 4}, {22, 8}, {23, 8}, {21, 5}, {99, 4},
        };
        std::size_t at = 0;
        for (auto [type, width] : types) {
            // The third field repeats the width for binary columns, type 12, and is 0 for the
            // others.
            wire::RowColumn c{type, width, type == 12 ? width : 0, at};
            layout.push_back(c);
            // A slot has at least 4 bytes and is rounded up to a multiple of 8, so a 3-byte value
            // takes 8. Offsets are thus aligned for every type here, and the unknown column has
            // room for the 4-byte read that checks it.
            at += (std::max<std::size_t>(wire::RowValueBytes(c), 4) + 7) / 8 * 8;
        }
        row.assign(at, 0);
    }
    // The caller picks T, and its size must match the column: nothing here checks it against the
    // layout, and a larger type would run into the next slot.
    template <class T>
    void set(std::size_t column, T value) { std::memcpy(row.data() + layout[column].offset, &value, sizeof value); }
    // Copies the characters without a terminator, so the text must not be longer than the column's
    // width.
    void text(std::size_t column, const std::u16string &t)
    {
        std::memcpy(row.data() + layout[column].offset, t.data(), t.size() * 2);
    }
    // Reads the full width and does not stop at a zero, so padding and alignment become part of
    // the comparison.
    std::u16string textAt(const std::vector<std::uint8_t> &r, std::size_t column) const
    {
        return std::u16string(reinterpret_cast<const char16_t *>(r.data() + layout[column].offset),
                              layout[column].width);
    }
    // Copies out of the buffer, so the value is read without depending on the alignment of the
    // vector's storage.
    template <class T>
    T at(const std::vector<std::uint8_t> &r, std::size_t column) const
    {
        T v{};
        std::memcpy(&v, r.data() + layout[column].offset, sizeof v);
        return v;
    }
};

} // namespace

TEST(RowForm, EveryTypeRoundTripsInEitherByteOrder)
{
    SampleRow s;
    s.text(0, u"  ab  ");
    s.text(1, u" 12.5 ");
    s.text(2, u"20261215");
    s.set<std::int8_t>(3, -3);
    s.set<std::int16_t>(4, -300);
    s.set<std::int32_t>(5, -70000);
    s.set<double>(6, 2.5);
    s.set<float>(7, -1.25f);
    const std::uint8_t raw[3] = {0xDE, 0xAD, 0x01};
    std::memcpy(s.row.data() + s.layout[8].offset, raw, 3);
    s.set<std::int16_t>(9, -1);
    s.set<std::uint8_t>(10, 200);
    s.set<std::uint16_t>(11, 65000);
    s.set<std::uint16_t>(12, 7);
    s.set<std::uint32_t>(13, 0x1234); // a long column's item reference
    s.set<std::int64_t>(14, -5000000000LL);
    s.set<std::uint64_t>(15, 0x0102030405060708ULL);
    s.text(16, u"3.1  ");

    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap);
        std::vector<std::uint8_t> packed;
        wire::PackRowValues(packed, s.layout.data(), s.layout.size(), s.row.data(), s.row.size(), swap);
        EXPECT_EQ(packed.size() % 4, 0u);
        wire::ReplyReader r(packed.data(), packed.size(), swap);
        // Filled with 0xEE and not zero, so bytes that unpacking leaves alone can be told from
        // bytes it wrote; the last check depends on it.
        std::vector<std::uint8_t> back(s.row.size(), 0xEE);
        ASSERT_TRUE(wire::UnpackRowValues(r, s.layout.data(), s.layout.size(), back.data(), back.size()));
        EXPECT_EQ(r.remaining(), 0u); // the unknown type took nothing
        EXPECT_EQ(s.textAt(back, 0), u"ab    ");  // blanks trimmed on the wire, char padded again
        // The stored text has a blank on each side. Trimmed to four characters and set right in a
        // width of 6, it gets two blanks in front.
        EXPECT_EQ(s.textAt(back, 1), u"  12.5"); // numeric right-justified
        EXPECT_EQ(s.textAt(back, 2), u"20261215");
        EXPECT_EQ(s.at<std::int8_t>(back, 3), -3);
        EXPECT_EQ(s.at<std::int16_t>(back, 4), -300);
        EXPECT_EQ(s.at<std::int32_t>(back, 5), -70000);
        EXPECT_EQ(s.at<double>(back, 6), 2.5);
        EXPECT_EQ(s.at<float>(back, 7), -1.25f);
        // Binary data must keep its byte order in both passes; turning it like a number would
        // change the value.
        EXPECT_EQ(std::memcmp(back.data() + s.layout[8].offset, raw, 3), 0);
        EXPECT_EQ(s.at<std::int16_t>(back, 9), -1);
        EXPECT_EQ(s.at<std::uint8_t>(back, 10), 200);
        EXPECT_EQ(s.at<std::uint16_t>(back, 11), 65000);
        EXPECT_EQ(s.at<std::uint16_t>(back, 12), 7);
        EXPECT_EQ(s.at<std::uint32_t>(back, 13), 0x1234u);
        EXPECT_EQ(s.at<std::int64_t>(back, 14), -5000000000LL);
        EXPECT_EQ(s.at<std::uint64_t>(back, 15), 0x0102030405060708ULL);
        EXPECT_EQ(s.textAt(back, 16), u"3.1  ");
        EXPECT_EQ(s.at<std::uint32_t>(back, 17), 0xEEEEEEEEu); // nothing written for it
    }
}

TEST(RowForm, ARowThatClaimsMoreThanItsReplyOrItsBufferIsRefused)
{
    wire::RowColumn binary{12, 4, 4, 0};
    struct Case {
        const char *what;
        std::vector<std::uint8_t> reply;
        std::size_t rowSize;
    } cases[] = {
        {"a count past the reply", {0x88, 0x13, 0, 0, 1, 2, 3, 4}, 8},
        {"a reply that ends inside the value", {4, 0, 0, 0, 1, 2}, 8},
        {"a value beyond the row buffer", {4, 0, 0, 0, 1, 2, 3, 4}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wire::ReplyReader r(c.reply.data(), c.reply.size());
        std::vector<std::uint8_t> row(c.rowSize, 0);
        EXPECT_FALSE(wire::UnpackRowValues(r, &binary, 1, row.data(), row.size()));
        // The reader is marked as failed too, even where the reply was sound and the row buffer
        // too small, so a caller that checks only the reader still notices.
        EXPECT_FALSE(r.ok());
    }
    // A longer binary value keeps only the column's width.
    std::vector<std::uint8_t> reply = {6, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0};
    wire::ReplyReader r(reply.data(), reply.size());
    std::vector<std::uint8_t> row(4, 0);
    ASSERT_TRUE(wire::UnpackRowValues(r, &binary, 1, row.data(), row.size()));
    EXPECT_EQ(row, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // All 6 value bytes and the 2 bytes of padding are passed over although 4 were kept. Otherwise
    // the next column would be read from the middle of this value.
    EXPECT_EQ(r.remaining(), 0u);
    // A text longer than its column is cut to the declared width.
    std::vector<std::uint8_t> text;
    wire::PackString(text, u"abcdefgh");
    wire::RowColumn narrow{1, 3, 0, 0};
    wire::ReplyReader t(text.data(), text.size());
    // The 0xFF fill leaves no zero in the buffer, so reading exactly abc back shows that a
    // terminator was written after the cut text.
    std::vector<std::uint8_t> chars(8, 0xFF);
    ASSERT_TRUE(wire::UnpackRowValues(t, &narrow, 1, chars.data(), chars.size()));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(chars.data())), u"abc");
}

TEST(RowForm, ARowCountIsBoundedByTheReplyBeforeRowsAreMade)
{
    // An integer at offset 0 and a double at offset 8, so a row takes 16 bytes with a gap of 4
    // between the values.
    wire::RowColumn columns[] = {{9, 4, 4, 0}, {10, 8, 8, 8}};
    std::vector<std::uint8_t> two;
    // The number of rows comes first, followed by the packed rows. The loop below appends exactly
    // two, so this list is truthful.
    wire::PackWord(two, 2);
    for (std::int32_t v : {5, -6}) {
        std::uint8_t row[16] = {};
        std::memcpy(row, &v, 4);
        double d = v / 2.0;
        std::memcpy(row + 8, &d, 8);
        wire::PackRowValues(two, columns, 2, row, sizeof row);
    }
    std::vector<std::vector<std::uint8_t>> rows;
    wire::ReplyReader r(two.data(), two.size());
    ASSERT_TRUE(wire::UnpackRowList(r, columns, 2, 16, rows));
    ASSERT_EQ(rows.size(), 2u);
    std::int32_t second = 0;
    std::memcpy(&second, rows[1].data(), 4);
    EXPECT_EQ(second, -6);

    // Counts that the reply cannot hold: refused, nothing kept.
    for (std::uint32_t claim : {3u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // Same two rows with just the count overwritten. A claim of 3 is one row too many; the two
        // large claims must be turned down before memory is set aside for them.
        std::vector<std::uint8_t> lying = two;
        std::memcpy(lying.data(), &claim, 4);
        wire::ReplyReader l(lying.data(), lying.size());
        EXPECT_FALSE(wire::UnpackRowList(l, columns, 2, 16, rows)) << claim;
        // The list still held the two rows of the good reply before the first refusal, so a
        // refusal has to empty it and not merely add nothing.
        EXPECT_TRUE(rows.empty());
    }
    // Rows of no columns cannot be claimed beyond the reply's bytes either.
    std::vector<std::uint8_t> empty;
    // A row without columns takes no bytes, so its size gives no bound: a limit worked out by
    // dividing by it would break down. The count must be refused all the same, as nothing follows
    // it.
    wire::PackWord(empty, 1000000000u);
    wire::ReplyReader e(empty.data(), empty.size());
    EXPECT_FALSE(wire::UnpackRowList(e, nullptr, 0, 0, rows));
}

TEST_F(ServerTables, ATablesRowLayoutFollowsItsColumns)
{
    open(false);
    TableHandle *t = tableOf(hItems);
    // The layout must keep the column order of the table, since packing and unpacking walk it
    // without names.
    std::vector<wire::RowColumn> layout = remote::RowLayoutOf(t);
    ASSERT_EQ(layout.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout[i].type, t->columns[i].type);
        EXPECT_EQ(layout[i].offset, t->columns[i].rowOffset);
    }
    // A row of the table goes through row form and back unchanged.
    std::vector<std::uint8_t> row(t->rowBufferWidth, 0);
    std::int32_t id = 41;
    std::memcpy(row.data() + t->columns[0].rowOffset, &id, 4);
    // Padded with blanks up front, because trailing blanks are trimmed on the wire and a char
    // column is padded again on arrival. An unpadded label would come back different from what was
    // sent.
    std::u16string label = u"lamp" + std::u16string(16, u' ');
    std::memcpy(row.data() + t->columns[1].rowOffset, label.data(), label.size() * 2);
    std::vector<std::uint8_t> packed;
    wire::PackRowValues(packed, layout.data(), layout.size(), row.data(), row.size());
    std::vector<std::uint8_t> back(row.size(), 0);
    wire::ReplyReader r(packed.data(), packed.size());
    ASSERT_TRUE(wire::UnpackRowValues(r, layout.data(), layout.size(), back.data(), back.size()));
    // Compares whole buffers, gaps included. Both began as zeros, so a byte written outside a
    // column's value would show.
    EXPECT_EQ(back, row);
}
