// Databases reached through a protocol library: the test library carries
// each request to the small server of TestServer.h, which answers from the
// request table in either byte order.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ServerFixture.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstRecords.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/remote/KarstProtocolAbi.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/ConditionExpression.h"

using namespace karstx;
using karstx::testing::TestServer;
using karstx::testing::wide;

using karstx::testing::ClientServer;
using karstx::testing::wordAt;

namespace {

// Passed to AddProtocol in the last test as the absolute-path form of the library name.
const std::string &kLibrary = karstx::testing::kProtocolLibrary;
constexpr const char16_t *kPath = karstx::testing::kServerPath;

} // namespace

// Opens, inspects and closes the database once per byte order. The recorded request is decoded by
// the same plain reader in both passes, so the swap is expected to affect what the client receives
// and not what it sends.
TEST_F(ClientServer, OpeningReadsTheDescriptionInEitherByteOrder)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        // Forgetting the first pass's requests keeps last() from finding an old one and hiding a
        // request that was not sent in this pass.
        server.seen.clear();
        ASSERT_EQ(open(), DBSUCCESS) << swap;
        const TestServer::Seen *req = server.last(0x16);
        ASSERT_NE(req, nullptr);
        wire::ReplyReader r(req->bytes.data(), req->bytes.size());
        EXPECT_EQ(r.string(), u"user");
        EXPECT_EQ(r.string(), u"secret");
        EXPECT_EQ(r.string(), u"/srv/db/REMOTE");
        EXPECT_EQ(r.word(), 1u);
        EXPECT_EQ(r.string(), u"app");
        EXPECT_EQ(r.word(), 0u);
        // Nothing may be left over: this turns the field checks above into a check of the whole
        // request layout.
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_EQ(server.lastConnectAddress, u"host1");

        DatabaseHandle *db = record();
        ASSERT_NE(db, nullptr);
        // Both bits have to be set; the mask hides the other flags, which this test does not care
        // about.
        EXPECT_EQ(db->flags & (DBF_REMOTE | DBF_CASE_SENSITIVE), DBF_REMOTE | DBF_CASE_SENSITIVE);
        EXPECT_EQ(db->catalogModTime, 0x1234);
        // The client must keep this word from the description, because later requests carry it
        // back. The close request below has it as its first word.
        EXPECT_EQ(db->sessionWord, 0x5E55u);
        std::int32_t ht = table();
        auto *t = static_cast<TableHandle *>(handleRecord(ht));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->serverTableId, 7u);
        EXPECT_TRUE(t->flags & TF_REMOTE);
        EXPECT_EQ(t->columnCount, 3u);

        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        const TestServer::Seen *close = server.last(0x03);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(wordAt(close->bytes, 0), 0x5E55u);
        // Every acquire of the connection must be paired with a release by the time the database
        // is closed, otherwise the counters differ.
        EXPECT_EQ(server.acquires, server.releases);
    }
}

// The description's capability words are the table's entries 1, 2, 3 ...;
// a server that sends more than 32 has the rest skipped.
TEST_F(ClientServer, TheDescriptionsCapabilitiesAnswerByTheirNumbers)
{
    // Each entry gets its own value, 1001 to 1032, so a lookup that is off by one entry returns a
    // visibly wrong number.
    for (int k = 1; k <= 32; ++k)
        server.capabilities[static_cast<std::size_t>(k)] = 1000 + k;
    for (bool swap : {false, true}) {
        // 32 words exactly fill the table and 34 leave two surplus words. The table() check
        // further down makes sure the tables are still found after such a description.
        for (std::uint32_t words : {32u, 34u}) {
            SCOPED_TRACE(::testing::Message() << "swap " << swap << ", words " << words);
            server.swap = swap;
            server.capabilityWords = words;
            server.sendUpdates = true;
            ASSERT_EQ(open(), DBSUCCESS);
            for (std::int32_t k = 1; k <= 32; ++k) {
                std::int32_t value = 0;
                EXPECT_EQ(ops::DriverCapability(hdb, k, &value), DBSUCCESS) << k;
                EXPECT_EQ(value, 1000 + k) << k;
            }
            // Numbers 0 and 33 lie just outside the valid range 1 to 32. The -7 shows that a
            // refused call leaves the output variable untouched.
            std::int32_t value = -7;
            EXPECT_EQ(ops::DriverCapability(hdb, 33, &value), DBERR_INVALID_DRIVER_CAP);
            EXPECT_EQ(ops::DriverCapability(hdb, 0, &value), DBERR_INVALID_DRIVER_CAP);
            EXPECT_EQ(value, -7);
            EXPECT_NE(table(), 0);
            EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        }
    }
}

// Calls the table and database operations one after another and compares the request each one
// sends. The order matters, because the operations act on the same table: it is renamed late and
// dropped after that.
TEST_F(ClientServer, EachRequestCarriesItsFieldsAndTakesItsReply)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        server.seen.clear();
        ASSERT_EQ(open(), DBSUCCESS);
        std::int32_t ht = table();
        std::int32_t count = 0;
        EXPECT_EQ(ops::GetTableRowCount(ht, 0, &count), DBSUCCESS);
        EXPECT_EQ(count, 42);
        const TestServer::Seen *rc = server.last(0x12);
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(wordAt(rc->bytes, 0), 0x1234u); // stamp, then the empty expression
        // The request's words are the catalog stamp, the server's table id, then the number of
        // expression terms, which is 0 when no condition is given.
        EXPECT_EQ(wordAt(rc->bytes, 1), 7u);
        EXPECT_EQ(wordAt(rc->bytes, 2), 0u);

        // Each step pairs a request code with the call that must send it and the words the request
        // must begin with. The rows run in order: ITEMS_ID is rebuilt before it is dropped, and
        // the rename comes last. Locking with 'W' sends 0x15 with the mode as first word, while
        // 'U' uses its own code 0x20 and sends no mode. The wildcards travel as character codes,
        // '?' as 0x3F and '*' as 0x2A.
        struct Step {
            std::uint32_t code;
            std::function<std::int32_t()> call;
            std::vector<std::uint32_t> leadingWords;
        } steps[] = {
            {0x1D, [&] { return ops::SetCaseSensitivity(hdb, 0); }, {0x1234, 0x5E55, 0}},
            {0x54, [&] { return ops::SetWildcards(hdb, u'?', u'*'); }, {0x1234, 0x5E55, 0x3F, 0x2A}},
            {0x1E, [&] { return ops::SetRetryParameters(hdb, 5, 200); }, {0x1234, 0x5E55, 5, 200}},
            {0x15, [&] { return ops::LockTable(ht, u'W'); }, {u'W', 0x1234, 7}},
            {0x20, [&] { return ops::LockTable(ht, u'U'); }, {0x1234, 7}},
            {0x17, [&] { return ops::PackTable(ht, 0); }, {0x1234, 7, 0}},
            {0x19, [&] { return ops::ReindexTable(ht); }, {0x1234, 7}},
            {0x07, [&] { return ops::CreateIndex(ht, u"BY_LABEL", u"LABEL", 1); }, {7}},
            {0x18, [&] { return ops::RebuildIndex(hdb, u"ITEMS_ID"); }, {0x1234, 7}},
            {0x0C, [&] { return ops::DropIndex(ht, u"ITEMS_ID"); }, {0x1234, 7}},
            {0x2A, [&] { return ops::RenameTable(ht, u"GOODS"); }, {0x1234, 7}},
        };
        // Only the leading words are compared here, so names that follow them are not covered by
        // this loop.
        for (const Step &s : steps) {
            EXPECT_EQ(s.call(), DBSUCCESS) << std::hex << s.code;
            const TestServer::Seen *seen = server.last(s.code);
            ASSERT_NE(seen, nullptr) << std::hex << s.code;
            for (std::size_t i = 0; i < s.leadingWords.size(); ++i)
                EXPECT_EQ(wordAt(seen->bytes, i), s.leadingWords[i]) << std::hex << s.code << " word " << i;
        }
        // The create-index request: tid, the two names, unique, and a zero word; no stamp.
        const TestServer::Seen *ci = server.last(0x07);
        wire::ReplyReader r(ci->bytes.data(), ci->bytes.size());
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"BY_LABEL");
        EXPECT_EQ(r.string(), u"LABEL");
        EXPECT_EQ(r.word(), 1u);
        EXPECT_EQ(r.word(), 0u);
        EXPECT_EQ(r.remaining(), 0u);

        // The rename must also reach the client's own table record, not only the server.
        auto *t = static_cast<TableHandle *>(handleRecord(ht));
        EXPECT_EQ(std::u16string(t->name), u"GOODS");
        EXPECT_EQ(ops::DropTable(ht, 0), DBSUCCESS);
        const TestServer::Seen *drop = server.last(0x0E);
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(wordAt(drop->bytes, 1), 7u);
        std::int32_t gone = 0;
        // The lookup uses the new name, since the table was renamed before it was dropped. Any
        // failure code is accepted.
        EXPECT_NE(ops::GetTableHandle(hdb, u"GOODS", &gone), DBSUCCESS);
        EXPECT_EQ(ops::ChangeDbAccess(hdb, 2), DBSUCCESS);
        const TestServer::Seen *access = server.last(0x02);
        ASSERT_NE(access, nullptr);
        // The new access mode is the third word of the request.
        EXPECT_EQ(wordAt(access->bytes, 2), 2u);
        // The mode occupies the low four bits of openMode; the mask leaves out whatever the higher
        // bits hold.
        EXPECT_EQ(record()->openMode & 0xF, 2u);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

// Builds a condition on the first column by hand and checks how it is written into a delete
// request, field by field.
TEST_F(ClientServer, RowsAreDeletedAndCountedThroughExpressions)
{
    ASSERT_EQ(open(), DBSUCCESS);
    std::int32_t ht = table();
    auto *t = static_cast<TableHandle *>(handleRecord(ht));
    query::ExpressionHandle *e = nullptr;
    ASSERT_EQ(query::NewExpressionHandle(t, &e), DBSUCCESS);
    std::int32_t five = 5;
    // The value is passed by address, and the term shows up in the request below as operator 10,
    // column name "ID" and value 5.
    ASSERT_EQ(query::AddCompareTerm(e, &t->columns[0], 10, &five), DBSUCCESS);
    std::int32_t deleted = 0;
    EXPECT_EQ(remote::ServerDeleteRows(t, e, &deleted), DBSUCCESS);
    // The number of deleted rows comes from the server's reply, not from a count made by the
    // client.
    EXPECT_EQ(deleted, 3);
    const TestServer::Seen *del = server.last(0x0A);
    ASSERT_NE(del, nullptr);
    wire::ReplyReader r(del->bytes.data(), del->bytes.size());
    EXPECT_EQ(r.word(), 0x1234u);
    EXPECT_EQ(r.word(), 7u);
    EXPECT_EQ(r.word(), 1u); // one term
    EXPECT_EQ(r.word(), static_cast<std::uint32_t>(query::TERM_COMPARE));
    EXPECT_EQ(r.word(), 10u);
    EXPECT_EQ(r.string(), u"ID");
    // These three words are not checked, but they must be read so that the reader stands at the
    // value.
    r.word();
    r.word();
    r.word();
    EXPECT_EQ(r.word(), 5u); // an integer column's value as a word
    r.word();
    // ok() rules out a read past the end and remaining() rules out leftover bytes, so together
    // they fix the exact length of the request.
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
    // The delete call leaves the expression with its caller, which has to free it.
    query::FreeExpressionImpl(e);
}

// Inserts one row per byte order and checks both directions: the column values in the request, and
// the counter value from the reply that ends up in the local row.
TEST_F(ClientServer, InsertedRowsTravelInInsertFormAndTakeTheServersCounter)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        ASSERT_EQ(open(), DBSUCCESS);
        auto *t = static_cast<TableHandle *>(handleRecord(table()));
        std::int32_t hds = 0;
        ASSERT_EQ(ops::CreateDS(handleOf(t), &hds), DBSUCCESS);
        // The text "-2" is converted to the column's integer type, so it must arrive below as the
        // signed word -2 and not as a string.
        ASSERT_EQ(ops::SetDSColumnString(hds, u"ID", u"-2"), DBSUCCESS);
        ASSERT_EQ(ops::SetDSColumnString(hds, u"LABEL", u"caf\u00E9  "), DBSUCCESS);
        ASSERT_EQ(ops::InsertRow(hds), DBSUCCESS);
        auto *ds = static_cast<DataSetHandle *>(handleRecord(hds));
        const TestServer::Seen *ins = server.last(0x14);
        ASSERT_NE(ins, nullptr);
        wire::ReplyReader r(ins->bytes.data(), ins->bytes.size());
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.sword(), -2);
        EXPECT_EQ(r.string(), u"caf\u00E9"); // trailing blanks removed
        r.word(); // the counter column as it stood
        EXPECT_EQ(r.remaining(), 0u);
        std::uint32_t counter = 0;
        // The counter column of the row buffer now holds the value assigned by the server. It is
        // copied out with memcpy because a column offset need not be aligned for a 32-bit read.
        std::memcpy(&counter, ds->rowBuffer + ds->columns[2].offset, 4);
        EXPECT_EQ(counter, 101u);
        // The data set is released before its database is closed, and the next pass opens a new
        // one.
        EXPECT_EQ(ops::FreeDS(hds), DBSUCCESS);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

// Changes the server's table list and stamp only after opening, so the client can learn of EXTRA
// only from a later reply.
TEST_F(ClientServer, CatalogUpdatesOfARepliesAddTables)
{
    ASSERT_EQ(open(), DBSUCCESS);
    server.sendUpdates = true;
    server.tables = {u"ITEMS", u"EXTRA"};
    server.stamp = 0x2000;
    std::int32_t ht = table();
    // An ordinary request serves as the carrier: the catalog changes arrive along with its reply.
    EXPECT_EQ(ops::ReindexTable(ht), DBSUCCESS);
    std::int32_t extra = 0;
    EXPECT_EQ(ops::GetTableHandle(hdb, u"EXTRA", &extra), DBSUCCESS);
    // The client's stamp moves from the 0x1234 of the opening to the new value sent with the
    // updates.
    EXPECT_EQ(record()->catalogModTime, 0x2000);
    auto *t = static_cast<TableHandle *>(handleRecord(extra));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->flags & TF_REMOTE);
}

// Creating a table needs two things from the server: a reply with the new table's id and a catalog
// update that describes the table. The second half of the test leaves out the update.
TEST_F(ClientServer, ATableMadeByTheServerArrivesThroughTheCatalogUpdates)
{
    ASSERT_EQ(open(), DBSUCCESS);
    std::int32_t ht = 0;
    ASSERT_EQ(ops::CreateTable(hdb, u"FRESH", u"ID INTEGER,LABEL CHAR(20),SEQ COUNTER", 0, &ht), DBSUCCESS);
    auto *t = static_cast<TableHandle *>(handleRecord(ht));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::u16string(t->name), u"FRESH");
    EXPECT_EQ(t->serverTableId, 9u); // the id of the reply, not of the description
    EXPECT_TRUE(t->flags & TF_REMOTE);
    const TestServer::Seen *req = server.last(0x08);
    ASSERT_NE(req, nullptr);
    wire::ReplyReader r(req->bytes.data(), req->bytes.size());
    // This request starts with the session word, unlike many of the table requests, which start
    // with the catalog stamp.
    EXPECT_EQ(r.word(), 0x5E55u);
    EXPECT_EQ(r.string(), u"FRESH");
    EXPECT_EQ(r.string(), u"ID INTEGER,LABEL CHAR(20),SEQ COUNTER");
    EXPECT_EQ(r.word(), 0u);

    // A server that makes the table without telling the client of it.
    server.announceCreated = false;
    std::int32_t ghost = 0;
    // The server reports success, but with no description the client has no table to give a handle
    // for. It reports an internal error and the handle stays 0.
    EXPECT_EQ(ops::CreateTable(hdb, u"GHOST", u"ID INTEGER", 0, &ghost), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(ghost, 0);
}

// A result code set by the server must come back unchanged as the result of the call.
TEST_F(ClientServer, ServerResultsAreReturnedAndDataIsReadOnlyOnSuccess)
{
    ASSERT_EQ(open(), DBSUCCESS);
    std::int32_t ht = table();
    server.result = DBERR_TABLE_NOT_LOCKED;
    std::int32_t count = -1;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &count), DBERR_TABLE_NOT_LOCKED);
    // The error was an ordinary answer and not a broken connection, so the same table handle works
    // again as soon as the server reports success.
    server.result = 0;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &count), DBSUCCESS);
    EXPECT_EQ(count, 42);
}

// Makes the server send lengths that point beyond the end of its reply, first while opening and
// then for a long value. Both must end in an error code with the outputs reset.
TEST_F(ClientServer, ARepliesThatRunsPastItsEndIsRefusedCleanly)
{
    server.lengthsPastReply = true;
    EXPECT_EQ(open(), DBERR_ENGINE_INTERNAL);
    // A failed opening must not leave a handle behind.
    EXPECT_EQ(hdb, 0);
    EXPECT_EQ(server.closes, 1); // the failed opening closes its connection

    server.lengthsPastReply = false;
    ASSERT_EQ(open(), DBSUCCESS);
    std::int32_t ht = table();
    auto *t = static_cast<TableHandle *>(handleRecord(ht));
    server.lengthsPastReply = true;
    std::vector<std::uint8_t> value;
    // Starts as true so that the check below proves that the call itself clears it.
    bool present = true;
    EXPECT_EQ(remote::RetrieveServerLongValue(t, 3, true, value, present), DBERR_ENGINE_INTERNAL);
    EXPECT_FALSE(present);
    EXPECT_TRUE(value.empty());
}

// Lets a reply take longer than the configured wait and checks that the client drops the
// connection but keeps the database handle usable for closing.
TEST_F(ClientServer, AReplyLateBeyondTheTimeOutDisconnectsTheDatabase)
{
    ASSERT_EQ(open(), DBSUCCESS);
    EXPECT_EQ(server.lastTimeout, 120); // 120 retries of 1000 ms
    // One retry of 1000 ms gives a timeout of 1 second, which keeps the test short: the test
    // protocol really sleeps for that time.
    ASSERT_EQ(ops::SetRetryParameters(hdb, 1, 1000), DBSUCCESS);
    std::int32_t ht = table();
    // 5000 ms exceeds the 1000 ms limit, so ProtocolReceive returns 0x000103FC. The call reports
    // its low 16 bits, 0x03FC, which is 1020.
    server.delayMs = 5000;
    std::int32_t count = 0;
    EXPECT_EQ(ops::GetTableRowCount(ht, 0, &count), 1020);
    EXPECT_EQ(server.lastTimeout, 1);
    DatabaseHandle *db = record();
    // The disconnect is complete: the flag is set, connection and session word are zeroed, and the
    // protocol's close was called once.
    EXPECT_TRUE(db->flags & DBF_DISCONNECTED);
    EXPECT_EQ(db->connection, 0u);
    EXPECT_EQ(db->sessionWord, 0u);
    EXPECT_EQ(server.closes, 1);
    server.delayMs = 0;
    std::size_t before = server.seen.size();
    // Closing still succeeds and releases the handle although there is no server left to tell.
    EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    EXPECT_EQ(server.seen.size(), before); // nothing sent to a disconnected server
}

// File names in replies are chosen by the server, so the client must accept only plain names
// before it fetches anything into the local folder.
TEST_F(ClientServer, FilesComeBackOnlyIntoTheLocalFolderUnderPlainNames)
{
    ASSERT_EQ(open(), DBSUCCESS);
    DatabaseHandle *db = record();
    // The procedure table holds untyped pointers, so the slot constant and the cast type must
    // belong together; a mismatch would call the procedure with the wrong signature.
    auto setFolder = reinterpret_cast<protocol::SetLocalFolderProc>(db->protocol->procedures[protocol::kSetLocalFolder]);
    // Directs downloads into the test's own folder, where the files can be looked for.
    setFolder(db->connection, wide(folder).c_str());

    std::int32_t ht = table();
    // Joined to the local folder, this name would land one level above it, which is where the
    // check below looks.
    server.uncatalogNames = {u"../x"};
    char16_t path[260] = {};
    EXPECT_EQ(ops::UncatalogTable(ht, path, 260), DBERR_INVALID_FNAME);
    EXPECT_EQ(server.count(0x24), 0); // nothing was fetched
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "x"));

    server.uncatalogNames = {u"ITEMS.qtb", u"ITEMS.vld"};
    // The same table handle is used again, so the refused attempt above must have left the table
    // in the catalog.
    EXPECT_EQ(ops::UncatalogTable(ht, path, 260), DBSUCCESS);
    // The path handed back is that of the first file in the server's list, not of the .vld file
    // beside it.
    EXPECT_EQ(std::u16string(path), wide(folder) + u"/ITEMS.qtb");
    EXPECT_TRUE(std::filesystem::exists(folder + "/ITEMS.vld"));
    EXPECT_EQ(server.count(0x24), 2);
    EXPECT_EQ(server.count(0x2B), 2); // the server's copies are deleted
    std::int32_t gone = 0;
    // Once its files are fetched, the table is gone from the client's catalog too.
    EXPECT_NE(ops::GetTableHandle(hdb, u"ITEMS", &gone), DBSUCCESS);

    // A download whose name has a folder part is refused before asking.
    std::u16string local;
    EXPECT_EQ(remote::DownloadFileFromServer(db, u"sub/f", local), DBERR_INVALID_FNAME);
    EXPECT_TRUE(local.empty());
}

// An export runs on the server, and the client then downloads the resulting files and gives them
// the names the caller asked for. The test follows that path and then two ways it can fail.
TEST_F(ClientServer, ExportsAreFetchedBesideTheExportPath)
{
    ASSERT_EQ(open(), DBSUCCESS);
    DatabaseHandle *db = record();
    auto *t = static_cast<TableHandle *>(handleRecord(table()));
    auto getFolder = reinterpret_cast<protocol::GetLocalFolderProc>(db->protocol->procedures[protocol::kGetLocalFolder]);
    // The folder in force before the export, kept for the comparison after it.
    char16_t before[260] = {};
    getFolder(db->connection, before, 260);

    // A file is created under the target name first, so the export has to cope with a target that
    // already exists.
    std::string target = folder + "/out.csv";
    { FILE *f = std::fopen(target.c_str(), "wb"); std::fputs("old", f); std::fclose(f); }
    server.downloadContent = u"1,2";
    ASSERT_EQ(remote::ExportServerTable(t, wide(target).c_str(), u"ID,LABEL", nullptr, 0, u','), DBSUCCESS);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(folder + "/out.qvd")); // the side file by its own extension
    // The name the server gave its file must not remain in the folder once the download has taken
    // the export's name.
    EXPECT_FALSE(std::filesystem::exists(folder + "/exp-1.txt"));
    // One delete request for each of the two server files, the export and its side file.
    EXPECT_EQ(server.count(0x2B), 2);
    const TestServer::Seen *req = server.last(0x0F);
    ASSERT_NE(req, nullptr);
    wire::ReplyReader r(req->bytes.data(), req->bytes.size());
    EXPECT_EQ(r.word(), 0x1234u);
    EXPECT_EQ(r.word(), 7u);
    EXPECT_EQ(r.string(), u"ID,LABEL");
    // A null expression is still written as an expression: the table id followed by a term count
    // of 0.
    EXPECT_EQ(r.word(), 7u); // the expression's table
    EXPECT_EQ(r.word(), 0u); // and no terms
    EXPECT_EQ(r.word(), 0u);
    EXPECT_EQ(r.word(), static_cast<std::uint32_t>(u','));
    char16_t after[260] = {};
    getFolder(db->connection, after, 260);
    EXPECT_EQ(std::u16string(after), std::u16string(before)); // the protocol's folder is given back

    // A missing target folder is reported as a failure to open the export file, a different code
    // from the one for a bad server name below.
    EXPECT_EQ(remote::ExportServerTable(t, (wide(folder) + u"/no/such/out.csv").c_str(), u"ID", nullptr, 0, u','),
              DBERR_OPEN_EXPORTFILE);
    // The names come from the server's reply, so a name with folder parts is refused here just as
    // it is for uncataloging.
    server.exportNames = {u"../../etc/x"};
    EXPECT_EQ(remote::ExportServerTable(t, wide(target).c_str(), u"ID", nullptr, 0, u','), DBERR_INVALID_FNAME);
}

// A commit takes two steps: the journal file is uploaded, then a request refers to it by the name
// the server gave the upload.
TEST_F(ClientServer, ACommitSendsTheJournalToTheServer)
{
    ASSERT_EQ(open(), DBSUCCESS);
    DatabaseHandle *db = record();
    std::string journal = folder + "/t1.tlg";
    { FILE *f = std::fopen(journal.c_str(), "wb"); std::fputs("journal", f); std::fclose(f); }
    ASSERT_EQ(remote::CommitOnServer(db, u"T1", wide(journal).c_str()), DBSUCCESS);
    // The path that reached the protocol library is the full local path, unchanged.
    EXPECT_EQ(server.uploadedFrom, wide(journal));
    const TestServer::Seen *req = server.last(0x04);
    ASSERT_NE(req, nullptr);
    wire::ReplyReader r(req->bytes.data(), req->bytes.size());
    EXPECT_EQ(r.word(), 0x1234u);
    EXPECT_EQ(r.string(), u"T1");
    EXPECT_EQ(r.word(), 0x5E55u);
    // The temporary name assigned by the server, not the local name t1.tlg, which means nothing to
    // the server.
    EXPECT_EQ(r.string(), u"up-1.tmp");
    // A journal that cannot be read makes the commit fail with the upload's own code.
    EXPECT_EQ(remote::CommitOnServer(db, u"T1", (wide(folder) + u"/gone.tlg").c_str()), remote::kUploadUnreadable);
}

TEST_F(ClientServer, UploadsNeedAReadableFile)
{
    ASSERT_EQ(open(), DBSUCCESS);
    DatabaseHandle *db = record();
    std::u16string name;
    EXPECT_EQ(remote::UploadFileToServer(db, wide(folder) + u"/missing", name), remote::kUploadUnreadable);
    // The file is checked before the server is asked for anything, so no upload request goes out.
    EXPECT_EQ(server.count(0x23), 0);
    std::string file = folder + "/up.qtb";
    { FILE *f = std::fopen(file.c_str(), "wb"); std::fputs("x", f); std::fclose(f); }
    EXPECT_EQ(remote::UploadFileToServer(db, wide(file), name), DBSUCCESS);
    // On success the output is the server's name for the file, which later requests such as the
    // commit must use.
    EXPECT_EQ(name, u"up-1.tmp");
    EXPECT_EQ(server.uploadedFrom, wide(file));
}

// A long value arrives either inside the reply or as a server file to download. Both byte orders
// are tried, in binary and text form, and then the same values are loaded through the row
// functions.
TEST_F(ClientServer, LongValuesComeInlineOrAsServerFiles)
{
    ASSERT_EQ(open(), DBSUCCESS);
    DatabaseHandle *db = record();
    auto setFolder = reinterpret_cast<protocol::SetLocalFolderProc>(db->protocol->procedures[protocol::kSetLocalFolder]);
    setFolder(db->connection, wide(folder).c_str());
    auto *t = static_cast<TableHandle *>(handleRecord(table()));
    for (bool swap : {false, true}) {
        server.swap = swap;
        std::vector<std::uint8_t> value;
        bool present = false;
        server.longValueKind = 2;
        ASSERT_EQ(remote::RetrieveServerLongValue(t, 3, true, value, present), DBSUCCESS);
        ASSERT_TRUE(present);
        // The binary form starts with a four-byte length, low byte first, then the data: 5,0,0,0
        // and five bytes. The expected bytes are the same in both passes, so the client must
        // convert the length of a swapped reply.
        EXPECT_EQ(value, (std::vector<std::uint8_t>{5, 0, 0, 0, 1, 2, 3, 4, 5}));
        ASSERT_EQ(remote::RetrieveServerLongValue(t, 3, false, value, present), DBSUCCESS);
        // With the binary argument false the buffer holds UTF-16 text. Building a string from the
        // bare pointer relies on a terminating zero in it.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(value.data())), u"h\u00E9llo");

        // Kind 1 makes the client download the value as a file. The result has the same shape as
        // an inline value: length 2, then 'A' and 'B'.
        server.longValueKind = 1;
        server.downloadContent = u"AB";
        ASSERT_EQ(remote::RetrieveServerLongValue(t, 3, true, value, present), DBSUCCESS);
        EXPECT_EQ(value, (std::vector<std::uint8_t>{2, 0, 0, 0, 'A', 'B'}));
        EXPECT_FALSE(std::filesystem::exists(folder + "/long-1.tmp")); // the local copy is gone

        server.longValueKind = 9;
        // Filled with three bytes beforehand, and present is still true from the last call, so the
        // checks prove that both are reset.
        value.assign(3, 1);
        // A kind the client does not know counts as no value rather than as an error.
        ASSERT_EQ(remote::RetrieveServerLongValue(t, 3, true, value, present), DBSUCCESS);
        EXPECT_FALSE(present);
        EXPECT_TRUE(value.empty());
        const TestServer::Seen *req = server.last(0x2C);
        EXPECT_EQ(wordAt(req->bytes, 3), 0x20000u);
        std::uint32_t size = 0;
        EXPECT_EQ(remote::ServerLongValueSize(t, 3, false, &size), DBSUCCESS);
        EXPECT_EQ(size, 11u);
    }
    // The row code reaches the same requests for a table of the server.
    server.swap = false;
    server.longValueKind = 2;
    std::uint32_t size = 0;
    // The vardata functions take no server argument; they have to notice that the table is remote
    // and send the request themselves.
    EXPECT_EQ(QueryBinVardataItemSize(db, &t->vardata, 3, &size), DBSUCCESS);
    EXPECT_EQ(server.last(0x58)->bytes.size(), 8u);
    EXPECT_EQ(size, 11u);
    void *block = nullptr;
    std::uint32_t length = 0;
    ASSERT_EQ(LoadBinVardataItem(db, &t->vardata, 3, &block, &length), DBSUCCESS);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, 5u);
    // The data starts after the four-byte length at the front of the block. The separate length
    // counts only the data, so it is 5 and not 9.
    EXPECT_EQ(std::memcmp(static_cast<std::uint8_t *>(block) + 4, "\1\2\3\4\5", 5), 0);
    // The block belongs to the caller and is released with free, as is the text below; delete
    // would not match.
    std::free(block);
    char16_t *text = nullptr;
    ASSERT_EQ(LoadVardataText(db, &t->vardata, 3, &text), DBSUCCESS);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"h\u00E9llo");
    std::free(text);
}

// Creates a database without any open handle, then opens it and drops it, checking the
// connection's life in both cases.
TEST_F(ClientServer, CreatingAndDroppingGoThroughTheServer)
{
    EXPECT_EQ(ops::CreateDb(hinst, kPath, u"desc", u"karst2", 0), DBSUCCESS);
    const TestServer::Seen *create = server.last(0x06);
    ASSERT_NE(create, nullptr);
    wire::ReplyReader r(create->bytes.data(), create->bytes.size());
    EXPECT_EQ(r.string(), u"user");
    EXPECT_EQ(r.string(), u"secret");
    // This field sits between the password and the path and must be sent even though the opening
    // request has no such field.
    EXPECT_EQ(r.string(), u"fast");
    EXPECT_EQ(r.string(), u"/srv/db/REMOTE");
    EXPECT_EQ(r.string(), u"desc");
    EXPECT_EQ(r.string(), u"karst2");
    EXPECT_EQ(r.word(), 0u);
    EXPECT_EQ(server.lastConnectLog, u"\\");
    // Creating uses a connection of its own, which must be closed when the call ends.
    EXPECT_EQ(server.closes, 1);

    ASSERT_EQ(open(), DBSUCCESS);
    EXPECT_EQ(ops::DropDb(hdb, 0), DBSUCCESS);
    const TestServer::Seen *drop = server.last(0x0B);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(wordAt(drop->bytes, 0), 0x5E55u);
    // Dropping stands in for closing, so no separate close request may reach the server.
    EXPECT_EQ(server.count(0x03), 0);
    // The drop has already released the handle, so a close afterwards is refused.
    EXPECT_EQ(ops::CloseDb(hdb), DBERR_INVALID_HDB);
}

// The part before "::" in the path names the protocol. "Other" was never added, so both opening
// and creating fail while the path is being resolved.
TEST_F(ClientServer, AnUnknownProtocolIsRefusedBeforeAnyConnection)
{
    std::int32_t h = 0;
    EXPECT_EQ(ops::OpenDb(hinst, u"u.p[Other::host]/db", 1, u"app", u"", u"", nullptr, &h), DBERR_INVALID_PROTOCOL);
    EXPECT_EQ(ops::CreateDb(hinst, u"u.p[Other::host]/db", u"d", u"karst2", 0), DBERR_INVALID_PROTOCOL);
    EXPECT_TRUE(server.seen.empty());
    // An empty address shows that ProtocolConnect was not even called.
    EXPECT_TRUE(server.lastConnectAddress.empty());
}

// Works on an engine instance of its own instead of the fixture's, so the protocol table starts
// empty and slots can be counted from the beginning.
TEST(Protocols, AddProtocolLoadsOnlyCompleteLibrariesFromTheEngineFolder)
{
    std::int32_t hinst = 0;
    ASSERT_EQ(CreateInstance(&hinst), DBSUCCESS);
    const char16_t *lib = u"libkarstx_testprotocol.so";
    EXPECT_EQ(ops::AddProtocol(hinst, nullptr, lib, u""), DBERR_NULL_PTR_PARAM);
    EXPECT_EQ(ops::AddProtocol(0, u"A", lib, u""), DBERR_NULL_HINSTANCE);
    // The failing attempts here reuse the name "A", so the later success under that name also
    // shows that a failed load does not occupy it.
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", u"libnot-there.so", u""), DBERR_LOADING_DRIVER_DLL);
    // Never through the search path or a relative folder.
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", u"./libkarstx_testprotocol.so", u""), DBERR_LOADING_DRIVER_DLL);
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", u"libc.so.6", u""), DBERR_LOADING_DRIVER_DLL);
    // A library without the protocol's procedures.
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", u"libkarst2nt.so", u""), DBERR_MAPPING_DRV_PROC);
    // The library loads and has its procedures, but initialization returns 0x00010412; the low 16
    // bits, 1042, are reported.
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", lib, u"fail"), 1042);
    EXPECT_EQ(ops::AddProtocol(hinst, u"A", wide(kLibrary).c_str(), u"ok"), DBSUCCESS); // an absolute path
    // Names are compared without regard to case and before any library is loaded, which is why the
    // missing file does no harm here.
    EXPECT_EQ(ops::AddProtocol(hinst, u"a", u"libnot-there.so", u""), DBSUCCESS); // same name: kept
    // With "A" already in place these five fill the table at six entries, so "G" is refused. The
    // same library may serve several names.
    for (const char16_t *name : {u"B", u"C", u"D", u"E", u"F"})
        EXPECT_EQ(ops::AddProtocol(hinst, name, lib, u""), DBSUCCESS);
    EXPECT_EQ(ops::AddProtocol(hinst, u"G", lib, u""), DBERR_MAX_PROTOCOLS);
    EngineInstance *inst = nullptr;
    ASSERT_EQ(checkInstance(hinst, inst), DBSUCCESS);
    // "A" keeps the first slot and its original spelling, although it was later added again as
    // "a".
    EXPECT_EQ(std::u16string(inst->protocols[0].name), u"A");
    // Procedures are numbered from 1, so the loop runs up to and including kProcedureCount and
    // does not look at entry 0.
    for (int n = 1; n <= protocol::kProcedureCount; ++n)
        EXPECT_NE(inst->protocols[0].procedures[static_cast<std::size_t>(n)], nullptr) << n;
    EXPECT_EQ(ShutdownInstance(hinst), DBSUCCESS);
}
