/*
 * Checks RS232 entries, whose rows in table 20 hold the entry ID in F101 and the macro ID in F102,
 * 0 for none. Entries and macros are created on first request and handed back on the next, links
 * are set and refused, and a reload has to bring the entries back in ID order.
 */
#include "ModelFixture.h"

#include "app/model/CMacroList.h"
#include "app/model/kvMacro.h"
#include "app/model/kvRS232.h"

namespace modeltest {
namespace {

using RS232Test = ModelTest;

TEST_F(RS232Test, EntriesAreMadeOnDemand)
{
    auto e = P().RS232List().CreateRS232(7);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CommandCount(), 0);
    EXPECT_FALSE(e->Macro());
    EXPECT_EQ(rows(20, {"F101", "F102"}), (std::vector<Row>{{7, 0}}));
    EXPECT_EQ(P().RS232List().CreateRS232(7), e);
    EXPECT_EQ(liveRows(20), 1);

    auto m = e->CreateMacro();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->RefCount(), 1);
    EXPECT_EQ(e->CreateMacro(), m);
    EXPECT_EQ(rows(20, {"F102"}), (std::vector<Row>{{m->ID()}}));

    auto other = P().RS232List().CreateRS232(255);
    other->SetMacro(m);
    EXPECT_EQ(m->RefCount(), 2);
    other->SetMacro(nullptr);
    EXPECT_EQ(m->RefCount(), 1);
    EXPECT_EQ(value(20, "F102", QStringLiteral("F101 = 255")), 0);
}

TEST_F(RS232Test, RefusedLinksChangeNothing)
{
    auto e = P().RS232List().CreateRS232(3);
    auto m = e->CreateMacro();
    expectError([&] { e->SetMacro(std::make_shared<kvMacro>()); }, 520, "kvRS232.Macro");
    expectError([&] { kvRS232().SetMacro(m); }, 520, "kvRS232.Macro");
    ASSERT_EQ(remove(20, QStringLiteral("F101 = 3")), 1);
    // Dropping the link would take the count from 1 to 0, but the row is gone and the write fails,
    // so link and count both stay.
    expectError([&] { e->SetMacro(nullptr); }, 513, "kvRS232.Macro");
    EXPECT_EQ(e->Macro(), m);
    EXPECT_EQ(m->RefCount(), 1);
}

TEST_F(RS232Test, ReadInIdOrderWithTheirMacros)
{
    auto m = P().RS232List().CreateRS232(12)->CreateMacro();
    P().RS232List().CreateRS232(3);
    reload();
    std::vector<std::int32_t> ids;
    for (const auto &e : P().RS232List().NewEnum())
        ids.push_back(e->ID());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3, 12}));
    // The entry has to hold the very object of the macro list, not a second one with the same ID.
    EXPECT_EQ(P().RS232List().Item(12)->Macro(), P().MacroList().ItemByID(m->ID()));
    EXPECT_FALSE(P().RS232List().Item(3)->Macro());
    EXPECT_EQ(P().MacroList().ItemByID(m->ID())->RefCount(), 1);
}

} // namespace
} // namespace modeltest
