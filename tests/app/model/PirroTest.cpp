/*
 * Checks the macro link and code bytes of Pirro entries against their rows in table 9, where F36
 * is the entry ID, F37 and F38 are the two code bytes and F39 is the macro ID, 0 for none. Entries
 * are made through a zone and changed through their setters, and the reference counts of the
 * macros are followed on the way.
 */
#include "ModelFixture.h"

#include "app/model/kvMacro.h"
#include "app/model/kvPirro.h"

namespace modeltest {
namespace {

using PirroTest = ModelTest;

TEST_F(PirroTest, MacroOfAnEntry)
{
    auto zone = P().CreateZone(1);
    auto e = zone->CreatePirro(7);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->CommandCode(), MPirroCodes::PirroCode(7));
    EXPECT_EQ(e->CommandCount(), 0);
    auto a = e->CreateMacro();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(value(9, "F39", QStringLiteral("F36 = %1").arg(e->ID())), a->ID());
    const std::int32_t macros = liveRows(5);
    EXPECT_EQ(e->CreateMacro(), a);
    EXPECT_EQ(liveRows(5), macros);

    auto b = zone->CreatePirro(8)->CreateMacro();
    // Relinking counts on both sides: a falls from 1 to 0, and b rises from 1 to 2 because entry 8
    // still holds it.
    e->SetMacro(b);
    EXPECT_EQ(a->RefCount(), 0);
    EXPECT_EQ(b->RefCount(), 2);
    e->SetMacro(nullptr);
    EXPECT_EQ(value(9, "F39", QStringLiteral("F36 = %1").arg(e->ID())), 0);
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_FALSE(e->HasCommands());
    expectError([&] { e->SetMacro(std::make_shared<kvMacro>()); }, 520, "kvPirro.Macro");
}

TEST_F(PirroTest, CodeAndSecondByteAreWrittenBack)
{
    auto zone = P().CreateZone(1);
    auto e = zone->CreatePirro(3);
    // A row read with second byte 5 keeps it through every update.
    PirroData d = e->f_GetPirroData();
    d.SecondCode = 5;
    e->f_Initialize(d);
    e->SetCommandCode(0x44);
    EXPECT_EQ(rows(9, {"F37", "F38"}), (std::vector<Row>{{0x44, 5}}));
    e->SetMacro(nullptr);
    EXPECT_EQ(rows(9, {"F37", "F38"}), (std::vector<Row>{{0x44, 5}}));

    expectError([] { kvPirro().SetCommandCode(1); }, 520, "kvPirro.CommandCode");
    // With the row gone the update has nothing to write to and raises 513. The code in memory must
    // then stay at 0x44 instead of running ahead of the file.
    ASSERT_EQ(remove(9, QStringLiteral("F36 = %1").arg(e->ID())), 1);
    expectError([&] { e->SetCommandCode(9); }, 513, "kvPirro.CommandCode");
    EXPECT_EQ(e->CommandCode(), 0x44);
    // A count change on a missing row leaves memory as it was.
    e->f_UpdateRefCount(kRefSub);
    EXPECT_EQ(e->RefCount(), 1);
}

TEST_F(PirroTest, ClearDropsMacroAndRow)
{
    auto zone = P().CreateZone(1);
    auto e = zone->CreatePirro(4);
    auto m = e->CreateMacro();
    e->Clear();
    EXPECT_FALSE(e->Macro());
    EXPECT_EQ(m->RefCount(), 0);
    EXPECT_EQ(liveRows(9), 0);
}

} // namespace
} // namespace modeltest
