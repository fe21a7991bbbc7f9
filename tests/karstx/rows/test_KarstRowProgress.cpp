// Progress reports of updates and deletions to a database's own event
// procedure, and long binaries given as hexadecimal text.
#include <cstring>
#include <vector>

#include "RowsFixture.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"

using namespace rowsfixture;

namespace {

// The fields are copied out of HeartbeatInfo, so the tests can look at them after the reporting
// call has returned.
struct Beat {
    std::int32_t database, phase, value, total;
};
// Global because an event procedure is a plain function and gets no pointer to the fixture. SetUp
// resets both variables, so no test sees the beats or the answer of the one before.
std::vector<Beat> gBeats;
std::int32_t gAnswer = DBR_OK;

// Stands in as the database's event procedure: heartbeats are recorded and answered with gAnswer,
// while other messages go on to DefaultEventProc.
std::int32_t recordBeats(std::int32_t message, void *info)
{
    if (message == DBM_HEARTBEAT) {
        auto *h = static_cast<HeartbeatInfo *>(info);
        gBeats.push_back({h->database, h->phase, h->value, h->total});
        return gAnswer;
    }
    return DefaultEventProc(message, info);
}

class RowProgress : public RowsTest {
protected:
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"N integer, S char(4)");
        for (int i = 1; i <= 10; ++i) {
            std::u16string spec = std::u16string(u"") + static_cast<char16_t>(u'0' + i % 10) + u", 'r'";
            if (i == 10)
                spec = u"10, 'r'";
            ASSERT_EQ(ops::k_insert(ht, spec.c_str()), 0);
        }
        gBeats.clear();
        gAnswer = DBR_OK;
        // Installed after the inserts, so gBeats holds only what the test itself causes.
        dbfixture::DbTest::record(hdb)->eventProc = &recordBeats;
    }
    // The caller frees the returned handle with FreeExpression.
    std::int32_t expression(const char16_t *text)
    {
        std::int32_t hexp = 0;
        EXPECT_EQ(ops::QuickExpression(ht, text, &hexp), 0);
        return hexp;
    }
    // First with 0 of the candidates, then the running count, last the rows read.
    void expectBeats(std::int32_t candidates)
    {
        // Two beats at least, so that the first and the last are different entries and front() and
        // back() are valid.
        ASSERT_GE(gBeats.size(), 2u);
        EXPECT_EQ(gBeats.front().phase, HEARTBEAT_FIRST);
        EXPECT_EQ(gBeats.front().value, 0);
        EXPECT_EQ(gBeats.back().phase, HEARTBEAT_LAST);
        EXPECT_EQ(gBeats.back().value, candidates);
        // Starting at 0 makes the first regular beat report more than 0; after that each must be
        // higher than the one before.
        std::int32_t last = 0;
        for (std::size_t i = 0; i < gBeats.size(); ++i) {
            EXPECT_EQ(gBeats[i].database, hdb);
            EXPECT_EQ(gBeats[i].total, candidates);
            if (i == 0 || i + 1 == gBeats.size())
                continue;
            EXPECT_EQ(gBeats[i].phase, HEARTBEAT_REGULAR);
            EXPECT_GT(gBeats[i].value, last);
            last = gBeats[i].value;
        }
        // The last regular beat may stay below the total, since the closing beat reports the full
        // number.
        EXPECT_LE(last, candidates);
    }
};

TEST_F(RowProgress, UpdateReportsEveryPhaseAndIgnoresACancelAnswer)
{
    gAnswer = DBR_CANCEL; // heartbeats of row changes cannot stop them
    std::int32_t hub = 0, n = 0;
    ASSERT_EQ(ops::QuickUpdateBlk(ht, u"S set 'u'", &hub), 0);
    std::int32_t hexp = expression(u"all");
    ASSERT_EQ(ops::UpdateRows(hub, hexp, nullptr, &n), 0);
    EXPECT_EQ(n, 10);
    expectBeats(10);
    ops::FreeExpression(hexp);
    ops::FreeUpdateBlk(hub);
    gAnswer = DBR_OK;
    EXPECT_EQ(count(u"S = 'u'"), 10);
}

TEST_F(RowProgress, DeleteReportsTheRowsReadIncludingDeletedOnes)
{
    std::int32_t n = 0;
    std::int32_t some = expression(u"N = 2 or N = 4 or N = 6");
    ASSERT_EQ(ops::DeleteRows(ht, some, &n), 0);
    EXPECT_EQ(n, 3);
    ops::FreeExpression(some);
    // Only the phases are checked here; how many candidates the or-condition yields is left open.
    ASSERT_FALSE(gBeats.empty());
    EXPECT_EQ(gBeats.front().phase, HEARTBEAT_FIRST);
    EXPECT_EQ(gBeats.back().phase, HEARTBEAT_LAST);

    gBeats.clear();
    gAnswer = DBR_CANCEL;
    std::int32_t all = expression(u"all");
    ASSERT_EQ(ops::DeleteRows(ht, all, &n), 0);
    // Seven rows were still live, but the beats run to 10: the three deleted rows keep their
    // places in the table and are read as candidates too. The cancel answer stops nothing here
    // either.
    EXPECT_EQ(n, 7);
    expectBeats(10);
    ops::FreeExpression(all);
}

TEST_F(RowProgress, CountsAndTheDefaultProcedureSendNothing)
{
    // Every row is a candidate of an unindexed column, matching or not.
    std::int32_t n = -1;
    std::int32_t none = expression(u"N = 99");
    ASSERT_EQ(ops::DeleteRows(ht, none, &n), 0);
    EXPECT_EQ(n, 0);
    ops::FreeExpression(none);
    expectBeats(10);
    // A count runs its own procedure: the caller's hears nothing of it.
    gBeats.clear();
    EXPECT_EQ(count(u"N > 3"), 7);
    EXPECT_TRUE(gBeats.empty());

    dbfixture::DbTest::record(hdb)->eventProc = &DefaultEventProc;
    std::int32_t all = expression(u"all");
    ASSERT_EQ(ops::DeleteRows(ht, all, &n), 0);
    EXPECT_EQ(n, 10);
    ops::FreeExpression(all);
    EXPECT_TRUE(gBeats.empty());
}

// Long binaries travel as hexadecimal text whose first four bytes are the length. owned() looks at
// the value held by the data set, stored() at what reached the table, and both return the data
// without the length word.
class LongBinaryText : public RowsTest {
protected:
    std::int32_t hds = 0;
    void SetUp() override
    {
        RowsTest::SetUp();
        makeTable(u"N integer, Y longvarbinary");
        ASSERT_EQ(ops::CreateDS(ht, &hds), 0);
    }
    void TearDown() override
    {
        // Freed before the base fixture closes the table. A test that frees the data set earlier
        // sets hds to 0 to keep it from being freed twice.
        if (hds)
            ops::FreeDS(hds);
        RowsTest::TearDown();
    }
    std::vector<unsigned char> owned()
    {
        DataSetHandle *ds = dsOf(hds);
        // Column 1 is Y, counted from 0. A missing block and one of length 0 both give an empty
        // vector.
        const auto *block = static_cast<const unsigned char *>(OwnedLongValue(ds, 1));
        if (!block)
            return {};
        std::uint32_t n = 0;
        std::memcpy(&n, block, 4);
        return std::vector<unsigned char>(block + 4, block + 4 + n);
    }
    // The stored block of row 1, read back from the table.
    std::vector<unsigned char> stored()
    {
        TableHandle *t = table();
        // A separate data set, so the bytes come from the table's row 1 and not from the value
        // that hds still holds.
        DataSetHandle *probe = nullptr;
        EXPECT_EQ(AllocDS(t, nullptr, nullptr, false, &probe), 0);
        EXPECT_EQ(LockPhysicalTable(t, u'R', u'R'), 0);
        EXPECT_EQ(ReadTableRow(t, 1, probe->rowBuffer), 0);
        unsigned char *block = nullptr;
        // For a long column the value delivered is a pointer to a heap block, so the size passed
        // is that of the pointer. The block is freed here after copying.
        EXPECT_EQ(ReadColumnValue(probe, 1, &block, sizeof block, 0), 0);
        std::vector<unsigned char> bytes;
        if (block) {
            std::uint32_t n = 0;
            std::memcpy(&n, block, 4);
            bytes.assign(block + 4, block + 4 + n);
            std::free(block);
        }
        UnlockPhysicalTable(t);
        FreeDataSet(probe);
        return bytes;
    }
};

TEST_F(LongBinaryText, LengthWordIsReadLeastSignificantByteFirst)
{
    // 02 00 00 00 is length 2, followed by the bytes 01 and FF.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"Y", u"0200000001FF"), 0);
    EXPECT_EQ(owned(), (std::vector<unsigned char>{0x01, 0xFF}));
    ASSERT_EQ(ops::InsertRow(hds), 0);
    ops::FreeDS(hds); // a data set goes before its table is closed
    hds = 0;
    // After reopening, the bytes can only come from what was stored.
    reopen();
    EXPECT_EQ(stored(), (std::vector<unsigned char>{0x01, 0xFF}));
}

TEST_F(LongBinaryText, LengthWordBeyondTheTextsRoomIsRefusedKeepingTheOldValue)
{
    // Gives the data set a one-byte value AB that each refused text below must leave in place.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"Y", u"01000000AB"), 0);
    struct Case {
        const char16_t *text;
    };
    // A length written high byte first, and one just over 256.
    for (const Case &c : {Case{u"0000000201FF"}, Case{u"01010000"}}) {
        // 00 00 00 02 read lowest byte first is 33554432, and 01 01 00 00 is 257.
        EXPECT_EQ(ops::SetDSColumnString(hds, u"Y", c.text), DBERR_VALUE_DOES_NOT_FIT);
        EXPECT_EQ(owned(), (std::vector<unsigned char>{0xAB}));
    }
    std::int32_t h = 0;
    EXPECT_EQ(ops::QuickDS(ht, u"1, 0000000201FF", &h), DBERR_VALUE_DOES_NOT_FIT);
    // A refused text hands out no data set, so there is nothing to free.
    EXPECT_EQ(h, 0);
    std::int32_t hub = 0;
    EXPECT_EQ(ops::QuickUpdateBlk(ht, u"Y set '0000000201FF'", &hub), DBERR_VALUE_DOES_NOT_FIT);
    // The update block may exist although its text was refused, so it is freed when a handle came
    // back.
    if (hub)
        ops::FreeUpdateBlk(hub);
}

TEST_F(LongBinaryText, ShortTextsKeepTheirLengthAndTheLargestFits)
{
    // The bytes the text leaves out are zero.
    ASSERT_EQ(ops::SetDSColumnString(hds, u"Y", u"0400000001FF"), 0);
    EXPECT_EQ(owned(), (std::vector<unsigned char>{0x01, 0xFF, 0, 0}));
    // 00 01 00 00 is 256, the largest length accepted here, and the loop adds exactly that many
    // bytes.
    std::u16string full = u"00010000";
    for (int i = 0; i < 256; ++i)
        full += u"7E";
    ASSERT_EQ(ops::SetDSColumnString(hds, u"Y", full.c_str()), 0);
    EXPECT_EQ(owned(), std::vector<unsigned char>(256, 0x7E));
    ASSERT_EQ(ops::InsertRow(hds), 0);
    EXPECT_EQ(stored(), std::vector<unsigned char>(256, 0x7E));
}

} // namespace
