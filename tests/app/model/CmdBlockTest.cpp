/*
 * Runs command headers against a real table 7, comparing what a kvCmdBlock holds in memory with
 * what its row holds. A header is first saved as a row, then wrapped in an object under the ID of
 * that row and added to the project's list; the setters write through to the row, so the row has
 * to exist first. Failed writes are expected as numbered errors that leave the object as it was.
 * The later tests cover finding an equal header in the list and loading the list, also from a
 * closed database.
 */
#include "ModelFixture.h"

#include "app/model/kvCmdBlock.h"
#include "app/store/MTblCmdBlock.h"

namespace modeltest {
namespace {

class CmdBlockTest : public ModelTest {
protected:
    // A header row with the condition bytes, read back into the list.
    std::shared_ptr<kvCmdBlock> header(ByteArray conditions)
    {
        HeaderData d;
        d.TypeParam = 0x8C;
        d.Parameter = 2;
        d.DestSource = 2;
        d.ConditionCount = static_cast<std::int32_t>(conditions.size());
        d.ConditionBytes = conditions;
        // The save hands back the ID of the new row, and f_Initialize takes it over from d.
        // Initialised before the save, the object would have no row for its setters to find.
        d.ID = MTblCmdBlock::f_SaveHeaderData(d);
        EXPECT_GT(d.ID, 0);
        auto h = std::make_shared<kvCmdBlock>();
        h->f_Initialize(d);
        P().CmdHeaderList().Add(h);
        return h;
    }
    // Reads the condition bytes straight from the row, past the object, so a setter that changed
    // memory alone would be caught.
    ByteArray stored(const std::shared_ptr<kvCmdBlock> &h)
    {
        std::int32_t hexp = 0, hsel = 0, count = 0, cols = 0;
        EXPECT_EQ(k().QuickExpression(table(7), bstr(QStringLiteral("F22 = %1").arg(h->ID())).c_str(), &hexp), 0);
        EXPECT_EQ(k().SelectRows(table(7), u"F28, F29", hexp, 0, 0, -1, 0, &hsel), 0);
        EXPECT_EQ(k().QuerySelectCount(hsel, &count, &cols), 0);
        ByteArray b;
        Variant n;
        if (count == 1) {
            EXPECT_EQ(k().GetSelectBLOB(hsel, 0, u"F29", &b), 0);
            EXPECT_EQ(k().GetSelectColumn(hsel, 0, u"F28", &n), 0);
        }
        // The handles are released by hand. The checks above are EXPECTs, which do not return, so
        // this point is reached even when one of them fails.
        k().FreeSelect(hsel);
        k().FreeExpression(hexp);
        // F28 tells how many bytes of F29 count. Sizing the block to it makes one comparison cover
        // both columns.
        b.resize(static_cast<std::size_t>(n.intValue()));
        return b;
    }
};

TEST_F(CmdBlockTest, ConditionsAppendReplaceAndRefuse)
{
    auto h = header({0x0A, 0x0B});
    // One past the current count appends: with two conditions, position 3 is the next free one.
    h->SetCondition(3, 0x0C);
    EXPECT_EQ(h->ConditionCount(), 3);
    EXPECT_EQ(stored(h), (ByteArray{0x0A, 0x0B, 0x0C}));
    // With three conditions, position 5 would leave a gap at 4, so it is refused with 519.
    expectError([&] { h->SetCondition(5, 1); }, 519, "kvCmdBlock.Condition(Let)");
    h->SetCondition(2, 0x22);
    EXPECT_EQ(h->ConditionCount(), 3);
    EXPECT_EQ(stored(h), (ByteArray{0x0A, 0x22, 0x0C}));
    EXPECT_EQ(h->Condition(0), 0);
    EXPECT_EQ(h->Condition(4), 0);
    // Position 0 is ignored without an error, whereas a position past the next free one raises.
    h->SetCondition(0, 0x77);
    EXPECT_EQ(stored(h), (ByteArray{0x0A, 0x22, 0x0C}));

    // The limit moves with the count: two conditions still allow 3, but not 4.
    auto two = header({1, 2});
    expectError([&] { two->SetCondition(4, 1); }, 519, "kvCmdBlock.Condition(Let)");
}

TEST_F(CmdBlockTest, NoConditionPastTheStoredBlock)
{
    // 26 conditions fill the block. Position 27 would pass the rule against gaps, so it gets an
    // error number of its own, 527 instead of 519.
    auto h = header(ByteArray(26, 7));
    expectError([&] { h->SetCondition(27, 1); }, 527, "kvCmdBlock.Condition(Let)");
    EXPECT_EQ(h->ConditionCount(), 26);
}

TEST_F(CmdBlockTest, FailedWritesKeepTheHeader)
{
    auto h = header({5, 6, 7});
    // Deleting the row behind the object makes the following writes fail. Position 4 is a valid
    // append, so the 513 comes from the write and not from the position.
    ASSERT_EQ(remove(7, QStringLiteral("F22 = %1").arg(h->ID())), 1);
    expectError([&] { h->SetCondition(4, 8); }, 513, "kvCmdBlock.Condition(Let)");
    EXPECT_EQ(h->ConditionCount(), 3);
    EXPECT_EQ(h->Condition(3), 7);
    struct Case {
        const char *source;
        std::function<void()> set;
        std::function<std::uint8_t()> get;
    } cases[] = {
        {"kvCmdBlock.TypeParam(Let)", [&] { h->SetTypeParam(1); }, [&] { return h->TypeParam(); }},
        {"kvCmdBlock.Parameter(Let)", [&] { h->SetParameter(9); }, [&] { return h->Parameter(); }},
        {"kvCmdBlock.DestZone(Let)", [&] { h->SetDestZone(9); }, [&] { return h->DestZone(); }},
        {"kvCmdBlock.DestSource(Let)", [&] { h->SetDestSource(9); }, [&] { return h->DestSource(); }},
        {"kvCmdBlock.MatchRegister(Let)", [&] { h->SetMatchRegister(9); }, [&] { return h->MatchRegister(); }},
    };
    const HeaderData before = h->f_GetHeaderData();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        expectError(c.set, 513, c.source);
    }
    EXPECT_EQ(h->TypeParam(), before.TypeParam);
    EXPECT_EQ(h->Parameter(), before.Parameter);
    EXPECT_EQ(h->DestSource(), before.DestSource);
    // ID 0 passes the ID test: the write then finds no row.
    expectError([] { kvCmdBlock().SetTypeParam(1); }, 513, "kvCmdBlock.TypeParam(Let)");
}

TEST_F(CmdBlockTest, SettersWriteTheirColumns)
{
    auto h = header({});
    h->SetTypeParam(0x06);
    h->SetDestZone(4);
    h->SetDestSource(3);
    h->SetParameter(4);
    h->SetMatchRegister(1);
    // In column order these are TypeParam, DestZone, DestSource, Parameter and MatchRegister.
    EXPECT_EQ(rows(7, {"F26", "F98", "F99", "F27", "F100"}), (std::vector<Row>{{6, 4, 3, 4, 1}}));
}

TEST_F(CmdBlockTest, HeaderDataIsACopyWithoutCount)
{
    HeaderData d;
    d.ID = 4;
    // The count rules over the bytes: 2 of the 3 are kept, so the 9 claimed further down can yield
    // no more than the 3 there are.
    d.ConditionCount = 2;
    d.ConditionBytes = {1, 2, 3};
    d.RefCount = 5;
    d.TypeParam = 300; // not a byte: logged and left 0
    kvCmdBlock h;
    h.f_Initialize(d);
    HeaderData out = h.f_GetHeaderData();
    EXPECT_EQ(out.RefCount, 0);
    EXPECT_EQ(out.ConditionBytes, (ByteArray{1, 2}));
    EXPECT_EQ(h.TypeParam(), 0);
    EXPECT_EQ(h.RefCount(), 5);
    // More conditions claimed than given: only those given are kept.
    d.ConditionCount = 9;
    h.f_Initialize(d);
    EXPECT_EQ(h.ConditionCount(), 3);
    kvCmdBlock empty;
    EXPECT_EQ(empty.ID(), 0);
    EXPECT_EQ(empty.ConditionCount(), 0);
}

TEST_F(CmdBlockTest, EqualHeadersAreFoundInListOrder)
{
    auto a = header({1, 2});
    auto b = header({1, 2});
    HeaderData want = a->f_GetHeaderData();
    // ID and reference count take no part in the match, so 99 and 7 still find a, the first of the
    // two equal headers.
    want.ID = 99;
    want.RefCount = 7;
    EXPECT_EQ(P().CmdHeaderList().GetLunetHeaderObj(want), a);
    want.ConditionBytes = {1, 2, 9}; // beyond the count: no part of the match
    EXPECT_EQ(P().CmdHeaderList().GetLunetHeaderObj(want), a);
    // Now the 9 counts as a third condition, and neither header has one.
    want.ConditionCount = 3;
    EXPECT_FALSE(P().CmdHeaderList().GetLunetHeaderObj(want));
    (void)b;
}

TEST_F(CmdBlockTest, ReadCapsConditionsAtTheBlock)
{
    // The rows go in out of order to show that the list comes out sorted by ID. Row 3 claims 40
    // conditions, more than the block holds.
    insert(7, {{"F22", 12}, {"F28", 0}});
    insert(7, {{"F22", 3}, {"F28", 40}});
    insert(7, {{"F22", 7}, {"F28", 0}});
    ASSERT_EQ(P().CmdHeaderList().ReadData(), 0);
    std::vector<std::int32_t> ids;
    for (const auto &h : P().CmdHeaderList().NewEnum())
        ids.push_back(h->ID());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 7, 12}));
    EXPECT_EQ(P().CmdHeaderList().LastID(), 12);
    EXPECT_LE(P().CmdHeaderList().ItemByID(3)->ConditionCount(), kvCmdBlock::kMaxConditions);
}

} // namespace
} // namespace modeltest

namespace modeltest {
namespace {

TEST_F(CmdBlockTest, AHeaderListThatCannotBeReadFailsTheLoad)
{
    // One header is listed first, so a count of 0 afterwards shows that the failed read emptied
    // the list.
    header({});
    ASSERT_EQ(k().CloseDb(database()), 0);
    EXPECT_NE(P().CmdHeaderList().ReadData(), 0);
    EXPECT_EQ(P().CmdHeaderList().Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: CCmdHeaderList.m_GetHeaderList")));
}

} // namespace
} // namespace modeltest
