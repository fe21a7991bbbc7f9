// Selects, grouping and SQL statements on a database reached through a
// protocol library: the requests the test server gets and the selects the
// client builds from its replies, in either byte order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ServerFixture.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/query/SelectEngine.h"

using namespace karstx;
using karstx::testing::ClientServer;
using karstx::testing::TestServer;
using karstx::testing::wordAt;

namespace {

// Issues ops calls against a scripted server and checks both ends of each exchange: the request
// bytes found with server.last(code), and the rows, names and result codes the caller sees
// afterwards. text and rowCount read through a select handle, while tailWords decodes the end of a
// recorded select request. Tests that cover both byte orders set server.swap before open() and
// close the database at the end of the pass, so the next pass connects afresh. Fields such as
// result, sqlKind, delayMs and lengthsPastReply shape the replies. Recorded requests pile up
// across passes unless server.seen is cleared, which the expected counts rely on.
class ServerSelect : public ClientServer {
protected:
    // A failed read comes back as the last digit of its result code in angle brackets, so 1020
    // gives <0>. The comparison in the test then fails with that marker instead of an empty string
    // that could pass for a blank value.
    std::u16string text(std::int32_t hselect, std::int32_t row, const char16_t *column)
    {
        char16_t buffer[64] = {};
        std::int32_t rc = ops::GetSelectColumnString(hselect, row, column, 0, buffer, 64);
        return rc ? u"<" + std::u16string(1, char16_t(u'0' + rc % 10)) + u">" : std::u16string(buffer);
    }
    // Starts from -1, so a call that fills in nothing cannot look like an empty select. EXPECT
    // lets the test go on, and its own comparison of the count then fails as well.
    std::int32_t rowCount(std::int32_t hselect)
    {
        std::int32_t rows = -1, columns = 0;
        EXPECT_EQ(ops::QuerySelectCount(hselect, &rows, &columns), DBSUCCESS);
        return rows;
    }
    // The words of a select request after its columns string: the expression
    // and join bodies, then flags, limit and user value.
    static std::vector<std::uint32_t> tailWords(const TestServer::Seen &req)
    {
        // Fits requests without a view: there the second word is the stamp, while a select on a
        // view has the base table's id in that place. No swap argument is passed, because recorded
        // requests read the same in both passes.
        wire::ReplyReader r(req.bytes.data(), req.bytes.size());
        r.word(); // view flag 0
        r.word();
        r.word();
        r.string();
        std::vector<std::uint32_t> out;
        // Takes whatever words are left instead of a fixed number, so an extra word in a request
        // makes the comparison with the expected vector fail.
        while (r.remaining() >= 4)
            out.push_back(r.word());
        return out;
    }
};

} // namespace

TEST_F(ServerSelect, ASnapshotSelectTakesTheRowsOfTheReply)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        ASSERT_EQ(open(), DBSUCCESS);
        std::int32_t hs = 0;
        // The limit -1 and the user value 77 close the request as 0xFFFFFFFF and 77. Before them
        // come 7, 0 for the expression, 7, 0 for the join and 0 for the flags, so an empty body
        // still names table 7.
        ASSERT_EQ(ops::SelectRows(table(), u"ID,LABEL", 0, 0, 0, -1, &hs, 77), DBSUCCESS) << swap;
        const TestServer::Seen *req = server.last(0x1B);
        ASSERT_NE(req, nullptr);
        wire::ReplyReader r(req->bytes.data(), req->bytes.size());
        EXPECT_EQ(r.word(), 0u);      // no view
        EXPECT_EQ(r.word(), 0x1234u); // stamp
        EXPECT_EQ(r.word(), 7u);      // tid
        EXPECT_EQ(r.string(), u"ID,LABEL");
        // Empty expression and join over the table, flags, limit, user value.
        EXPECT_EQ(tailWords(*req), (std::vector<std::uint32_t>{7, 0, 7, 0, 0, 0xFFFFFFFF, 77}));

        EXPECT_EQ(rowCount(hs), 3);
        EXPECT_EQ(text(hs, 0, u"ID"), u"1");
        EXPECT_EQ(text(hs, 2, u"LABEL"), u"three");
        auto *s = query::SelectOfHandle(hs);
        EXPECT_FALSE(s->options & query::SELECT_SERVER_COUNTERPART); // the rows are all here
        EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
        // 0x10 frees a select on the server and 0x29 fetches a row, as the dynamic selects below
        // show. Requests are not cleared between passes here, so the zeros cover both.
        EXPECT_EQ(server.count(0x10), 0);
        EXPECT_EQ(server.count(0x29), 0);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

TEST_F(ServerSelect, ADynamicSelectFetchesItsRowsAndIsSortedAndFreedByTheServer)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        // Without this the second pass would also count the row fetches of the first, and the
        // check for exactly one fetch would fail.
        server.seen.clear();
        ASSERT_EQ(open(), DBSUCCESS);
        std::int32_t hs = 0;
        ASSERT_EQ(ops::SelectRows(table(), u"ID,LABEL", 0, 0, SELF_DYNAMIC, 0, &hs, 0), DBSUCCESS);
        EXPECT_EQ(rowCount(hs), 3);
        EXPECT_EQ(text(hs, 1, u"LABEL"), u"two");
        const TestServer::Seen *fetch = server.last(0x29);
        ASSERT_NE(fetch, nullptr);
        // Three words of four bytes: stamp, select id, row offset. Offsets count from 0, so the
        // second row is asked for as 1.
        EXPECT_EQ(fetch->bytes.size(), 12u);
        EXPECT_EQ(wordAt(fetch->bytes, 0), 0x1234u);
        EXPECT_EQ(wordAt(fetch->bytes, 1), 31u); // the ssid of the reply
        EXPECT_EQ(wordAt(fetch->bytes, 2), 1u);  // the row offset
        // A row read again comes from the cache.
        EXPECT_EQ(text(hs, 1, u"ID"), u"2");
        EXPECT_EQ(server.count(0x29), 1);

        // The server sorts under the same id 31; the client sends it the flags and the column
        // list. The IDs run from 1 to 3, so descending order puts the row labelled three at offset
        // 0.
        ASSERT_EQ(ops::SortResults(hs, u"ID", RESSORT_DESCENDING), DBSUCCESS);
        const TestServer::Seen *sort = server.last(0x55);
        ASSERT_NE(sort, nullptr);
        wire::ReplyReader r(sort->bytes.data(), sort->bytes.size());
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 31u);
        EXPECT_EQ(r.word(), static_cast<std::uint32_t>(RESSORT_DESCENDING));
        EXPECT_EQ(r.string(), u"ID");
        EXPECT_EQ(rowCount(hs), 3);
        EXPECT_EQ(text(hs, 0, u"LABEL"), u"three"); // the cache was emptied

        EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
        const TestServer::Seen *freed = server.last(0x10);
        ASSERT_NE(freed, nullptr);
        // The sort did not change the id: the select is freed under the 31 it was created with.
        EXPECT_EQ(wordAt(freed->bytes, 1), 31u);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

TEST_F(ServerSelect, AMadeTableComesWithTheReplysCatalogUpdates)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        server.seen.clear();
        ASSERT_EQ(open(), DBSUCCESS);
        std::int32_t hs = 0;
        ASSERT_EQ(ops::SelectRows(table(), u"*", 0, 0, SELF_MAKETABLE, -1, &hs, 0), DBSUCCESS);
        auto *s = query::SelectOfHandle(hs);
        ASSERT_NE(s->resultsTable, nullptr);
        // Name and table id come from the reply, since the caller gave no name. The table's id 12
        // is separate from the select's id 32 used below.
        EXPECT_EQ(std::u16string(s->resultsTable->name), u"ITEMS1");
        EXPECT_EQ(s->resultsTable->serverTableId, 12u);
        EXPECT_TRUE(s->resultsTable->flags & TF_REMOTE);
        EXPECT_EQ(server.count(0x05) + server.count(0x08), 0); // no table was defined by the client
        EXPECT_EQ(rowCount(hs), 3);
        EXPECT_EQ(text(hs, 2, u"SEQ"), u"13");
        // Rows of a made table are still fetched by the select's id, 32, not by the table's id,
        // 12.
        EXPECT_EQ(wordAt(server.last(0x29)->bytes, 1), 32u);
        // A server naming a table that already holds a select's results is refused.
        std::int32_t second = 0;
        // Accepting it would leave two selects sharing one results table. The first select must
        // come through untouched, which the read of its row 0 checks.
        EXPECT_EQ(ops::SelectRows(table(), u"*", 0, 0, SELF_MAKETABLE, -1, &second, 0), DBERR_ENGINE_INTERNAL);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(text(hs, 0, u"ID"), u"1");

        ASSERT_EQ(ops::RenameResultsTable(hs, u"KEPT"), DBSUCCESS);
        const TestServer::Seen *rename = server.last(0x1A);
        ASSERT_NE(rename, nullptr);
        wire::ReplyReader r(rename->bytes.data(), rename->bytes.size());
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 32u);
        EXPECT_EQ(r.string(), u"KEPT");
        EXPECT_EQ(server.count(0x2A), 0);
        std::int32_t kept = 0;
        // The client's own catalog has to follow the rename, or a lookup by the new name would
        // fail.
        EXPECT_EQ(ops::GetTableHandle(hdb, u"KEPT", &kept), DBSUCCESS);

        // Dropping the table does not end the select: the handle stays valid, and FreeSelect below
        // still has to name 32 to the server.
        ASSERT_EQ(ops::DropResultsTable(hs), DBSUCCESS);
        const TestServer::Seen *drop = server.last(0x0D);
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(wordAt(drop->bytes, 1), 32u);
        EXPECT_NE(ops::GetTableHandle(hdb, u"KEPT", &kept), DBSUCCESS);
        EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
        EXPECT_EQ(wordAt(server.last(0x10)->bytes, 1), 32u);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
        // Puts the server's list back to ITEMS alone, so the next pass starts from the same
        // tables.
        server.tables = {u"ITEMS"};
    }
}

TEST_F(ServerSelect, ASelectOnAServerViewSendsTheViewWithItsRows)
{
    ASSERT_EQ(open(), DBSUCCESS);
    std::int32_t view = 0;
    // A select handle can stand where a table handle is expected; this one serves as the view of
    // the next select.
    ASSERT_EQ(ops::SelectRows(table(), u"ID,LABEL", 0, 0, SELF_DYNAMIC, -1, &view, 0), DBSUCCESS);
    std::int32_t hs = 0;
    // Asked for a dynamic select of a view, the server makes a snapshot.
    ASSERT_EQ(ops::SelectRows(view, u"LABEL", 0, 0, SELF_DYNAMIC, -1, &hs, 0), DBSUCCESS);
    const TestServer::Seen *req = server.last(0x1B);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(wordAt(req->bytes, 0), 1u); // the view flag
    EXPECT_EQ(wordAt(req->bytes, 1), 7u); // the view's base table
    EXPECT_EQ(server.viewRowsSeen, 3u);
    EXPECT_EQ(rowCount(hs), 3);
    EXPECT_EQ(text(hs, 0, u"LABEL"), u"one");
    EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
    EXPECT_EQ(ops::FreeSelect(view), DBSUCCESS);
    // A callback select is still refused for a server table.
    std::int32_t none = 0;
    EXPECT_EQ(ops::SelectRows(table(), u"*", 0, 0, SELF_CALLBACK, -1, &none, 0), DBERR_NOT_SUPPORTED);
}

TEST_F(ServerSelect, GroupingIsDoneByTheServerInEitherByteOrder)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        ASSERT_EQ(open(), DBSUCCESS);
        std::int32_t hs = 0;
        ASSERT_EQ(ops::GroupBy(table(), u"count(ID) as N", u"LABEL", SELF_DYNAMIC, &hs), DBSUCCESS);
        const TestServer::Seen *req = server.last(0x59);
        ASSERT_NE(req, nullptr);
        wire::ReplyReader r(req->bytes.data(), req->bytes.size());
        EXPECT_EQ(r.word(), 0u);
        EXPECT_EQ(r.word(), 0x1234u);
        EXPECT_EQ(r.word(), 7u);
        EXPECT_EQ(r.string(), u"count(ID) as N");
        EXPECT_EQ(r.string(), u"LABEL");
        EXPECT_EQ(r.word(), 0u); // a dynamic grouping is not asked for
        EXPECT_EQ(r.word(), 0xFFFFFFFFu);
        // The three labels differ, so there are three groups of one row, which is why N reads 1.
        EXPECT_EQ(rowCount(hs), 3);
        EXPECT_EQ(text(hs, 1, u"LABEL"), u"two");
        EXPECT_EQ(text(hs, 1, u"N"), u"1");
        EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

TEST_F(ServerSelect, SqlSelectsAndInsertSelectsRunOnTheServer)
{
    for (bool swap : {false, true}) {
        server.swap = swap;
        server.tables = {u"ITEMS"};
        ASSERT_EQ(open(), DBSUCCESS);
        // The message, the rows and the cursor name must come out alike for each kind, so a caller
        // need not know how the server answered.
        for (std::uint32_t kind : {1u, 0u, 2u}) {
            server.sqlKind = kind;
            std::int32_t hs = 0;
            char16_t *message = nullptr;
            ASSERT_EQ(ops::ExecuteSQL(hdb, u"select ID, LABEL from ITEMS where ID > 0", &hs, &message), DBSUCCESS)
                << kind;
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(std::u16string(message), u"3 rows selected");
            // The message belongs to the caller and is released with free. A caller who does not
            // want it passes null, as the delete and update below do.
            std::free(message);
            // The leading word select is cut off before sending; the rest of the statement travels
            // unchanged.
            EXPECT_EQ(server.lastStatement, u"ID, LABEL from ITEMS where ID > 0");
            const TestServer::Seen *req = server.last(0x56);
            EXPECT_EQ(wordAt(req->bytes, 0), 0x5E55u); // session, then stamp
            EXPECT_EQ(wordAt(req->bytes, 1), 0x1234u);
            auto *s = query::SelectOfHandle(hs);
            ASSERT_NE(s, nullptr);
            EXPECT_NE(s->cursorName[0], 0); // an SQL cursor
            EXPECT_EQ(rowCount(hs), 3);
            EXPECT_EQ(text(hs, 2, u"ID"), u"3");
            EXPECT_EQ(ops::FreeSelect(hs), DBSUCCESS);
        }
        std::int32_t rows = 0;
        char16_t *message = nullptr;
        // For an insert the third argument receives a row count instead of a select handle. The
        // client splits the statement: the target becomes table id 7, the two column names go as a
        // counted list, and the inner select goes as text without its first word.
        ASSERT_EQ(ops::ExecuteSQL(hdb, u"insert into ITEMS (ID, LABEL) values (select ID, LABEL from OTHER)", &rows,
                                  &message),
                  DBSUCCESS);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(std::u16string(message), u"3 rows inserted into table [ITEMS]");
        std::free(message);
        const TestServer::Seen *req = server.last(0x5D);
        ASSERT_NE(req, nullptr);
        EXPECT_EQ(wordAt(req->bytes, 0), 0x5E55u);
        EXPECT_EQ(wordAt(req->bytes, 1), 0x1234u);
        EXPECT_EQ(wordAt(req->bytes, 2), 7u);
        EXPECT_EQ(wordAt(req->bytes, 3), 2u);
        EXPECT_EQ(server.lastInsertColumns, (std::vector<std::u16string>{u"ID", u"LABEL"}));
        EXPECT_EQ(server.lastStatement, u"ID, LABEL from OTHER");
        // The other statements reach the server through the operations they run.
        EXPECT_EQ(ops::ExecuteSQL(hdb, u"delete from ITEMS where ID = 2", &rows, nullptr), DBSUCCESS);
        // The count is taken from the server's reply, hence 3 although ID = 2 picks one of the
        // rows read above.
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(ops::ExecuteSQL(hdb, u"update ITEMS set LABEL = 'x' where ID = 1", &rows, nullptr), DBSUCCESS);
        EXPECT_EQ(rows, 3);
        // A pass sends one delete and one update. Requests are not cleared in this test, so the
        // total is 2 after the first pass and 4 after the second.
        EXPECT_EQ(server.count(0x0A) + server.count(0x21), 2 * (swap ? 2 : 1));
        EXPECT_EQ(ops::CloseDb(hdb), DBSUCCESS);
    }
}

TEST_F(ServerSelect, RepliesThatClaimMoreThanTheyHoldAreRefused)
{
    ASSERT_EQ(open(), DBSUCCESS);
    // Made while the replies are still whole, because the row check further down needs a live
    // select to fetch from.
    std::int32_t dynamicSelect = 0;
    ASSERT_EQ(ops::SelectRows(table(), u"ID,LABEL", 0, 0, SELF_DYNAMIC, -1, &dynamicSelect, 0), DBSUCCESS);
    server.lengthsPastReply = true;
    std::int32_t hs = 0;
    EXPECT_EQ(ops::SelectRows(table(), u"*", 0, 0, 0, -1, &hs, 0), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(hs, 0);
    EXPECT_EQ(ops::GroupBy(table(), u"count(ID) as N", u"LABEL", 0, &hs), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(hs, 0);
    server.sqlKind = 2;
    EXPECT_EQ(ops::ExecuteSQL(hdb, u"select * from ITEMS", &hs, nullptr), DBERR_ENGINE_INTERNAL);
    EXPECT_EQ(hs, 0);
    // A row shorter than its columns is not delivered.
    char16_t buffer[32] = {};
    // Calls the function directly because text() would keep just the last digit of the result
    // code.
    EXPECT_EQ(ops::GetSelectColumnString(dynamicSelect, 0, u"ID", 0, buffer, 32), DBERR_NO_DATA);
    server.lengthsPastReply = false;
    // The refused row was not cached: once replies are whole again, the same row is fetched and
    // read normally.
    EXPECT_EQ(text(dynamicSelect, 0, u"ID"), u"1");
    EXPECT_EQ(ops::FreeSelect(dynamicSelect), DBSUCCESS);
}

TEST_F(ServerSelect, AServerFailureIsReturnedAndNoSelectIsMade)
{
    ASSERT_EQ(open(), DBSUCCESS);
    server.result = DBERR_TABLE_NOT_LOCKED;
    for (std::int32_t flags : {0, static_cast<std::int32_t>(SELF_DYNAMIC), static_cast<std::int32_t>(SELF_MAKETABLE)}) {
        // Starting from -1 proves that the failing call itself sets the handle to 0.
        std::int32_t hs = -1;
        EXPECT_EQ(ops::SelectRows(table(), u"*", 0, 0, flags, -1, &hs, 0), DBERR_TABLE_NOT_LOCKED);
        EXPECT_EQ(hs, 0);
    }
    std::int32_t hs = -1;
    EXPECT_EQ(ops::ExecuteSQL(hdb, u"select * from ITEMS", &hs, nullptr), DBERR_TABLE_NOT_LOCKED);
    EXPECT_EQ(hs, 0);
    server.result = 0;
    EXPECT_EQ(server.count(0x10), 0);
    // A reply later than the time-out disconnects the database.
    ASSERT_EQ(ops::SetRetryParameters(hdb, 1, 1000), DBSUCCESS);
    server.delayMs = 5000;
    // The server's 5000 ms delay outlasts the 1000 set above, so the call gives up with 1020 and
    // leaves no select behind.
    EXPECT_EQ(ops::SelectRows(table(), u"*", 0, 0, SELF_DYNAMIC, -1, &hs, 0), 1020);
    EXPECT_EQ(hs, 0);
    EXPECT_TRUE(record()->flags & DBF_DISCONNECTED);
    server.delayMs = 0;
}
