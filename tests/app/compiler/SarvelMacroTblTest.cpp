/*
 * Checks the macro table of a transfer and its record list. A macro becomes a count byte followed
 * by pairs of words, the offset of a command's header and the offset of its code. The command and
 * header tables must be built before AddMacro, as the pairs are looked up in them. AddMacro
 * answers the record's offset, or 0 when it refuses the macro, and macros with the same pairs in
 * the same order share one record.
 */
#include "tests/app/compiler/SarvelFixture.h"

namespace {

using namespace sarveltest;
using SarvelMacroTbl = SarvelBuild;

TEST_F(SarvelMacroTbl, EmptyTable)
{
    buildLowerTables();
    const auto t = macros->XferMacroTbl();
    EXPECT_EQ(t->XferTblType, 68);
    EXPECT_EQ(t->XferTblData(), (ByteArray{1, 0, 0, 0}));
    EXPECT_EQ(macros->GetXferMacroNdx(1), 0);
}

TEST_F(SarvelMacroTbl, PairsPerCommandAndToggleCode)
{
    const auto m = macro({commandData(3, {1}), commandData(1, {7}, {8})});
    buildLowerTables();
    EXPECT_EQ(macros->AddMacro(*m), 4);

    const auto delay = m->Command(1);
    const auto ir = m->Command(2);
    ASSERT_GT(ir->ToggleCmdLen(), 0);
    const std::uint16_t h1 = headers->GetEntryNdx(delay->CmdHeaderID());
    const std::uint16_t h2 = headers->GetEntryNdx(ir->CmdHeaderID());
    const std::uint16_t c1 = cmds->GetCmdTblNdx(delay->CommandID(), false);
    const std::uint16_t c2 = cmds->GetCmdTblNdx(ir->CommandID(), false);
    const std::uint16_t t2 = cmds->GetCmdTblNdx(ir->CommandID(), true);
    // A failed lookup gives 0, so without this check missing entries could match zeros in the
    // table and the comparison below would still pass.
    for (std::uint16_t v : {h1, h2, c1, c2, t2})
        EXPECT_NE(v, 0);
    // The second command gives two pairs, both with the same header: one for its code and one for
    // its toggle code. The count byte is therefore 3 for two commands.
    EXPECT_EQ(table(), (ByteArray{1, 0, 0, 1, 3, hi(h1), lo(h1), hi(c1), lo(c1), hi(h2), lo(h2), hi(c2), lo(c2), hi(h2),
                                  lo(h2), hi(t2), lo(t2)}));
    EXPECT_EQ(macros->GetXferMacroNdx(m->ID()), 4);
}

TEST_F(SarvelMacroTbl, EqualMacrosShareOneEntryOtherOrdersDoNot)
{
    const auto a = macro({commandData(3, {1}), commandData(5, {2})});
    const auto b = macro({commandData(3, {1}), commandData(5, {2})});
    const auto c = macro({commandData(5, {2}), commandData(3, {1})});
    buildLowerTables();
    EXPECT_EQ(macros->AddMacro(*a), 4);
    EXPECT_EQ(macros->AddMacro(*b), 4);
    // The first record takes 1 + 2 * 4 = 9 bytes, so a macro in the other order starts at 13.
    EXPECT_EQ(macros->AddMacro(*c), 4 + 9);
    EXPECT_EQ(macros->GetXferMacroNdx(b->ID()), 4);
    const ByteArray bytes = table();
    EXPECT_EQ(bytes.size(), 4u + 9u + 9u);
    EXPECT_EQ(bytes[3], 2);

    // The same macro again appends nothing and keeps its first offset.
    EXPECT_EQ(macros->AddMacro(*a), 4);
    EXPECT_EQ(table(), bytes);
}

// An empty position holds no command: it gives no pair, so a macro with a
// gap is the macro without it.
TEST_F(SarvelMacroTbl, EmptyPositionsGiveNoPair)
{
    const auto a = macro({commandData(3, {1}), commandData(5, {2})});
    const auto b = macro({commandData(3, {1})});
    // Placing the command at position 3 leaves position 2 empty, yet the macro still reports 3
    // positions. The gapped macro is added first, so the full one has to match the record it made.
    ASSERT_TRUE(b->f_AddEntry(a->Command(2), 3));
    ASSERT_EQ(b->CommandCount(), 3);
    ASSERT_FALSE(b->Command(2));
    buildLowerTables();
    EXPECT_EQ(macros->AddMacro(*b), 4);
    EXPECT_EQ(macros->AddMacro(*a), 4);
    const ByteArray bytes = table();
    EXPECT_EQ(bytes.size(), 4u + 9u);
    EXPECT_EQ(bytes[4], 2);
}

TEST_F(SarvelMacroTbl, CountIsWrittenWhenTheTableIsRead)
{
    const auto a = macro({commandData(3, {1})});
    const auto b = macro({commandData(3, {2})});
    buildLowerTables();
    macros->AddMacro(*a);
    EXPECT_EQ(table()[3], 1);
    macros->AddMacro(*b);
    EXPECT_EQ(table()[3], 2);
    EXPECT_EQ(table().size(), 4u + 5u + 5u);
}

TEST_F(SarvelMacroTbl, AMacroEqualToAnUnregisteredOneGetsItsOwnEntry)
{
    const auto a = macro({commandData(3, {1})});
    buildLowerTables();
    kvMacro composite;
    ASSERT_TRUE(composite.f_AddEntry(a->Command(1)->Clone(), 0));
    EXPECT_EQ(macros->AddMacro(composite), 4);
    // The composite has the same pair but no project row, and its record is not reused. The
    // registered macro gets a second record after the 1 + 4 bytes of the first.
    EXPECT_EQ(macros->AddMacro(*a), 9);
    EXPECT_EQ(macros->GetXferMacroNdx(0), 0);
}

TEST_F(SarvelMacroTbl, TheRecordList)
{
    CSarvelXferMacroRecordList list;
    // Positions in the list and in a record start at 1. Outside them a lookup gives null or 0, and
    // Remove does nothing.
    EXPECT_EQ(list.Item(1), nullptr);
    auto r = std::make_shared<CSarvelXferMacroRecord>();
    r->AddEntry(4, 8);
    r->AddEntry(4, 12);
    EXPECT_EQ(r->CommandCount(), 2);
    EXPECT_EQ(r->HeaderNdx(2), 4);
    EXPECT_EQ(r->CmdNdx(2), 12);
    EXPECT_EQ(r->CmdNdx(3), 0);
    EXPECT_EQ(r->HeaderNdx(0), 0);
    list.Add(r);
    EXPECT_EQ(list.Item(1), r);
    list.Remove(5);
    EXPECT_EQ(list.Count(), 1);
    list.Remove(1);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace

namespace {

TEST_F(SarvelMacroTbl, MoreThan255PairsAreRefusedNotCut)
{
    const auto a = macro({commandData(1, {7}, {8})});
    buildLowerTables();
    kvMacro composite;
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(composite.f_AddEntry(a->Command(1)->Clone(), 0));
    // Every entry has a toggle code and gives two pairs, so 128 entries make 256, one more than
    // the count byte holds. Nothing is written, not even the first 255 pairs; 127 entries make 254
    // and fit.
    EXPECT_EQ(macros->AddMacro(composite), 0);
    EXPECT_EQ(table(), (ByteArray{1, 0, 0, 0}));
    // Just under the limit still fits.
    kvMacro fits;
    for (int i = 0; i < 127; ++i)
        ASSERT_TRUE(fits.f_AddEntry(a->Command(1)->Clone(), 0));
    EXPECT_EQ(macros->AddMacro(fits), 4);
    EXPECT_EQ(table()[4], 254);
}

} // namespace
