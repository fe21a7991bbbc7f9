/*
 * Checks the command and header tables of a transfer and the registry that hands out their
 * builders. A table is a four-byte head, whose last byte counts the records, followed by records
 * that each start with a length byte. Lookups answer the byte offset of a record's length byte,
 * and 0 means there is no entry, which is unambiguous because the first record starts at 4.
 * Commands are entered one at a time with AddCmd, while headers are gathered from the project's
 * header list by CreateXferTbl after a Clear.
 */
#include "tests/app/foundation/FoundationFixture.h"
#include "tests/app/model/ModelFixture.h"

#include "app/compiler/MSarvelXferGlobals.h"
#include "app/model/CCommand.h"
#include "app/model/kvCmdBlock.h"

namespace {

using namespace modeltest;

// Makes a command directly from a row record, without a project. An empty toggle array gives a
// toggle length of 0, which means the command has no toggle record.
CCommand command(std::int32_t id, ByteArray bytes, ByteArray toggle = {})
{
    CmdRecord r;
    r.CmdID = id;
    // The length must be read before the next line moves the array away.
    r.CmdLen = static_cast<std::int32_t>(bytes.size());
    r.CmdBytes = std::move(bytes);
    r.ToggleLen = static_cast<std::int32_t>(toggle.size());
    r.ToggleBytes = std::move(toggle);
    r.RefCount = 1;
    CCommand c;
    c.f_Initialize(r);
    return c;
}

ByteArray bytesOf(const std::shared_ptr<CXferOrvoTable> &t) { return t->XferTblData(); }

class SarvelCmdTbl : public FoundationTest {
protected:
    CXferTesselCmdTbl tbl;
    void SetUp() override
    {
        FoundationTest::SetUp();
        // A new builder refuses commands until Clear has written the table head, so a test that
        // skips this would see every AddCmd fail.
        tbl.Clear();
    }
};

TEST_F(SarvelCmdTbl, EmptyTableIsItsHeader)
{
    const auto t = tbl.XferCmdTbl();
    EXPECT_EQ(t->XferTblType, 72);
    EXPECT_EQ(bytesOf(t), (ByteArray{1, 0, 0, 0}));
}

TEST_F(SarvelCmdTbl, CommandsAndToggleCodesAreRecordsAndIndexed)
{
    ASSERT_TRUE(tbl.AddCmd(command(10, {3, 0, 5})));
    ASSERT_TRUE(tbl.AddCmd(command(11, {1, 1, 7}, {1, 1, 8})));
    // Two commands give three records, since a toggle code is a record of its own. Each takes 1 +
    // 3 bytes, which puts them at offsets 4, 8 and 12.
    EXPECT_EQ(bytesOf(tbl.XferCmdTbl()), (ByteArray{1, 0, 0, 3, 3, 3, 0, 5, 3, 1, 1, 7, 3, 1, 1, 8}));
    // Reading the table must not alter it, so two reads in a row agree.
    EXPECT_EQ(bytesOf(tbl.XferCmdTbl()), bytesOf(tbl.XferCmdTbl()));
    EXPECT_EQ(tbl.GetCmdTblNdx(10, false), 4);
    EXPECT_EQ(tbl.GetCmdTblNdx(11, false), 8);
    EXPECT_EQ(tbl.GetCmdTblNdx(11, true), 12);
    EXPECT_EQ(tbl.GetCmdTblNdx(10, true), 0);
    // The key is the id in hexadecimal, 26 being 1A, with a T added for the toggle code. The
    // suffix keeps a command and its toggle code apart in the index.
    EXPECT_EQ(CXferTesselCmdTbl::Key(26, true), "1AT");

    tbl.Clear();
    EXPECT_EQ(tbl.GetCmdTblNdx(10, false), 0);
    EXPECT_EQ(bytesOf(tbl.XferCmdTbl()), (ByteArray{1, 0, 0, 0}));
}

TEST_F(SarvelCmdTbl, RecordLengthLimit)
{
    EXPECT_TRUE(tbl.AddCmd(command(1, ByteArray(255, 9))));
    // The length byte holds at most 255. The longer record is refused whole: the count stays 1 and
    // the size stays 4 + 256.
    EXPECT_FALSE(tbl.AddCmd(command(2, ByteArray(256, 9))));
    const ByteArray b = bytesOf(tbl.XferCmdTbl());
    EXPECT_EQ(b.size(), 4u + 256u);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[4], 255);
    EXPECT_EQ(tbl.GetCmdTblNdx(2, false), 0);

    // A toggle code too long keeps the command record.
    EXPECT_FALSE(tbl.AddCmd(command(3, {1, 2}, ByteArray(300, 1))));
    // AddCmd answers false here although the command itself was entered, at 4 + 256 = 260. A false
    // result therefore does not mean that nothing was added.
    EXPECT_EQ(tbl.GetCmdTblNdx(3, false), 260);
    EXPECT_EQ(tbl.GetCmdTblNdx(3, true), 0);
}

TEST_F(SarvelCmdTbl, DuplicateKeyKeepsTheFirstOffset)
{
    ASSERT_TRUE(tbl.AddCmd(command(5, {1})));
    EXPECT_FALSE(tbl.AddCmd(command(5, {2})));
    EXPECT_EQ(tbl.GetCmdTblNdx(5, false), 4);
}

TEST_F(SarvelCmdTbl, AnOffsetBeyondSixteenBitsFailsInsteadOfWrapping)
{
    // 258 records of 256 bytes bring the table past 65535.
    std::int32_t id = 1;
    while (bytesOf(tbl.XferCmdTbl()).size() <= 0xFFFF)
        ASSERT_TRUE(tbl.AddCmd(command(id++, ByteArray(255, 1))));
    // The table has grown to 65540 bytes. Cut to 16 bits, that offset would be 4, so a macro using
    // this command would silently point at the first record.
    EXPECT_FALSE(tbl.AddCmd(command(id, {1, 2, 3})));
    EXPECT_EQ(tbl.GetCmdTblNdx(id, false), 0);
    EXPECT_NE(tbl.GetCmdTblNdx(1, false), 0);
}

TEST_F(SarvelCmdTbl, UsableBeforeClearWithoutCrashing)
{
    CXferTesselCmdTbl fresh;
    EXPECT_FALSE(fresh.AddCmd(command(1, {1})));
    EXPECT_TRUE(bytesOf(fresh.XferCmdTbl()).empty());
}

class SarvelHeaderTbl : public ModelTest {
protected:
    CXferTesselHeaderTbl tbl;

    // The condition count follows from the array passed in. Parameter is fixed at 77, a value that
    // appears in none of the expected records, so a test would notice if it were written.
    std::shared_ptr<kvCmdBlock> header(std::int32_t id, std::int32_t refs, std::int32_t type, std::int32_t zone,
                                       std::int32_t source, std::int32_t match, ByteArray conditions = {})
    {
        HeaderData d;
        d.ID = id;
        d.TypeParam = type;
        d.DestZone = zone;
        d.DestSource = source;
        d.MatchRegister = match;
        d.Parameter = 77;
        d.ConditionCount = static_cast<std::int32_t>(conditions.size());
        d.ConditionBytes = std::move(conditions);
        d.RefCount = refs;
        auto h = std::make_shared<kvCmdBlock>();
        h->f_Initialize(d);
        return h;
    }

    ByteArray build()
    {
        // Clear comes first so that each build starts from an empty table and repeated builds can
        // be compared.
        tbl.Clear();
        tbl.CreateXferTbl();
        const auto t = tbl.XferHeaderTBl();
        EXPECT_EQ(t->XferTblType, 69);
        return t->XferTblData();
    }
};

TEST_F(SarvelHeaderTbl, RecordForms)
{
    struct Case {
        const char *name;
        std::int32_t type, zone, source, match;
        ByteArray conditions, record;
    } cases[] = {
        {"routing type 0 drops the rest", 0, 2, 1, 5, {7, 9}, {0, 0, 0}},
        {"plain", 6, 2, 1, 0, {}, {6, 2, 1}},
        {"match and conditions", 6, 2, 1, 5, {7, 9}, {6, 2, 1, 5, 2, 7, 9}},
        {"conditions only", 6, 2, 1, 0, {7, 9}, {6, 2, 1, 2, 7, 9}},
    };
    // The record has no fixed length. A match register of 0 and an empty condition list leave out
    // their bytes entirely, so the fourth byte is the match register in one case and the condition
    // count in another.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CXferTesselHeaderTbl::RecordBytes(*header(1, 1, c.type, c.zone, c.source, c.match, c.conditions)),
                  c.record);
    }
}

TEST_F(SarvelHeaderTbl, OnlyHeadersInUseAreEntered)
{
    auto &list = P().CmdHeaderList();
    list.Clear();
    list.Add(header(0x10, 0, 6, 2, 1, 0));
    list.Add(header(0x11, 2, 6, 2, 1, 5, {7, 9}));
    list.Add(header(0x12, -1, 6, 2, 1, 0));
    list.Add(header(0x13, 1, 0, 0, 0, 0));
    // The length byte counts every byte that follows it, conditions included.
    // Only a count of 0 leaves a header out: a damaged negative count must not
    // drop the routing of a command that uses it.
    EXPECT_EQ(build(), (ByteArray{1, 0, 0, 3, 7, 6, 2, 1, 5, 2, 7, 9, 3, 6, 2, 1, 3, 0, 0, 0}));
    // The first header in use takes 1 + 7 bytes from offset 4, the next 1 + 3 from 12, and the
    // last starts at 16. An unused header and an unknown id both answer 0.
    EXPECT_EQ(tbl.GetEntryNdx(0x11), 4);
    EXPECT_EQ(tbl.GetEntryNdx(0x12), 12);
    EXPECT_EQ(tbl.GetEntryNdx(0x13), 16);
    EXPECT_EQ(tbl.GetEntryNdx(0x10), 0);
    EXPECT_EQ(tbl.GetEntryNdx(0x99), 0);
}

TEST_F(SarvelHeaderTbl, NoHeaderInUseGivesTheEmptyTable)
{
    EXPECT_EQ(build(), (ByteArray{1, 0, 0, 0}));
}

TEST_F(SarvelHeaderTbl, BuildingTwiceGivesTheSameTable)
{
    P().CmdHeaderList().Add(header(0x21, 1, 3, 0, 4, 0));
    const ByteArray first = build();
    EXPECT_EQ(build(), first);
    // The builder works from the project's own header list, so after two builds its count must
    // still agree with its items.
    EXPECT_EQ(P().CmdHeaderList().Count(), static_cast<std::int32_t>(P().CmdHeaderList().Items().size()));
}

class SarvelRegistry : public FoundationTest {
protected:
    void TearDown() override
    {
        // The registry outlives a single test; without this, the tables of one test would still be
        // there when the next one expects none.
        MSarvelXferGlobals::FreeObjects();
        FoundationTest::TearDown();
    }
};

TEST_F(SarvelRegistry, EmptyUntilInitializedAndAfterFreeing)
{
    EXPECT_FALSE(MSarvelXferGlobals::XferCmdTbl());
    EXPECT_FALSE(MSarvelXferGlobals::XferHeaderTBl());
    MSarvelXferGlobals::Initialize();
    const auto cmd = MSarvelXferGlobals::XferCmdTbl();
    const auto header = MSarvelXferGlobals::XferHeaderTBl();
    ASSERT_TRUE(cmd);
    ASSERT_TRUE(header);
    // Repeated calls hand out the same instance, so what one caller enters is seen by the others
    // until the next Initialize replaces it.
    EXPECT_EQ(MSarvelXferGlobals::XferCmdTbl(), cmd);
    EXPECT_EQ(MSarvelXferGlobals::XferHeaderTBl(), header);

    MSarvelXferGlobals::Initialize();
    EXPECT_NE(MSarvelXferGlobals::XferCmdTbl(), cmd);
    EXPECT_NE(MSarvelXferGlobals::XferHeaderTBl(), header);

    // An instance still held elsewhere stays usable.
    cmd->Clear();
    EXPECT_EQ(cmd->XferCmdTbl()->XferTblData(), (ByteArray{1, 0, 0, 0}));

    MSarvelXferGlobals::FreeObjects();
    EXPECT_FALSE(MSarvelXferGlobals::XferCmdTbl());
    EXPECT_FALSE(MSarvelXferGlobals::XferHeaderTBl());
}

} // namespace
