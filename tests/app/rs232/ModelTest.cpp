// The command, its list and the component: the name rule, keys, order and
// deep copies.
#include "Rs232Fixture.h"

#include "app/rs232/CRs232Component.h"


using namespace orvo::rs232;

namespace {

// Checks the command and component classes in memory, without any window. This helper builds a
// command holding all of the given bytes, and the tests put such commands into a component with
// AddRS232Cmd, where position 0 appends and positions count from 1. A component shares the command
// objects it is given, but the key a command is found under is fixed when it is added. The tests
// follow that through adding, renaming, clearing and cloning.
CRS232CommandPtr command(const QString &name, ByteArray data = {})
{
    auto c = std::make_shared<CRS232Command>();
    c->SetCommandName(name);
    c->AssignData(data, static_cast<std::int32_t>(data.size()));
    return c;
}

} // namespace

using Rs232Model = Rs232Test;

TEST_F(Rs232Model, CommandNamesAreTrimmedUpperCasedAndCut)
{
    // The second name has 25 letters and is cut after the twentieth, T. One of blanks alone ends
    // up empty.
    struct Case {
        const char *given, *stored;
    } cases[] = {
        {"  power on ", "POWER ON"},
        {"abcdefghijklmnopqrstuvwxy", "ABCDEFGHIJKLMNOPQRST"},
        {"    ", ""},
    };
    for (const Case &c : cases) {
        CRS232Command cmd;
        cmd.SetCommandName(QString::fromLatin1(c.given));
        cmd.SetBrandName(QString::fromLatin1(c.given));
        cmd.SetComponentName(QString::fromLatin1(c.given));
        EXPECT_EQ(cmd.CommandName(), QString::fromLatin1(c.stored)) << c.given;
        EXPECT_EQ(cmd.BrandName(), QString::fromLatin1(c.stored)) << c.given;
        EXPECT_EQ(cmd.ComponentName(), QString::fromLatin1(c.stored)) << c.given;
    }
    // The component keeps its brand as typed; the upper-casing belongs to the command.
    CRs232Component comp;
    comp.SetBrandName(QStringLiteral("Mixed Case"));
    EXPECT_EQ(comp.BrandName(), QStringLiteral("Mixed Case"));
}

TEST_F(Rs232Model, AssignDataKeepsTheFirstBytesOrNoneWhenTheLengthIsOutOfRange)
{
    const ByteArray ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CRS232Command cmd;
    cmd.AssignData(ten, 4);
    EXPECT_EQ(cmd.RS232Data(), (ByteArray{1, 2, 3, 4}));
    // 12 exceeds the ten bytes given. The four bytes stored before must go too, not stay behind.
    for (int length : {12, 0, -1}) {
        cmd.AssignData(ten, length);
        EXPECT_EQ(cmd.CmdLen(), 0) << length;
        EXPECT_TRUE(cmd.RS232Data().empty());
    }
    EXPECT_EQ(cmd.Clone()->CmdLen(), 0);
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(Rs232Model, ListKeysIgnoreCaseRefuseDuplicatesSilentlyAndInsertBeforeAPosition)
{
    CRs232Component comp;
    for (const char *n : {"ONE", "TWO", "THREE"})
        comp.AddRS232Cmd(command(QString::fromLatin1(n)), 0);
    // Stored as "TWO", the name meets an existing key; the first command stays and nothing is
    // reported.
    auto dup = std::make_shared<CRS232Command>();
    dup->SetCommandName(QStringLiteral("two"));
    comp.AddRS232Cmd(dup, 0);
    EXPECT_EQ(comp.Count(), 3);
    EXPECT_NE(comp.Item(QStringLiteral("TWO")), dup);

    comp.AddRS232Cmd(command(QStringLiteral("NEW")), 2);
    EXPECT_EQ(commandNames(comp), (QStringList{"ONE", "NEW", "TWO", "THREE"}));
    // With four commands held, position 5 is just past the end and appends, as 0 does.
    comp.AddRS232Cmd(command(QStringLiteral("LAST")), 5);
    comp.AddRS232Cmd(command(QStringLiteral("END")), 0);
    EXPECT_EQ(commandNames(comp).mid(4), (QStringList{"LAST", "END"}));

    EXPECT_TRUE(comp.CommandExists(QStringLiteral("three")));
    // Lookup ignores case but does not trim, so a leading blank makes it another name.
    EXPECT_FALSE(comp.CommandExists(QStringLiteral(" THREE")));
    comp.RemoveRS232Cmd(QStringLiteral("absent"));
    EXPECT_EQ(comp.Count(), 6);
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(Rs232Model, RenamingNeedsRemoveAndAddToMoveTheKeyAndKeepsThePlace)
{
    CRs232Component comp;
    for (const char *n : {"A", "B", "C", "D", "E"})
        comp.AddRS232Cmd(command(QString::fromLatin1(n)), 0);
    CRS232CommandPtr c = comp.Item(QStringLiteral("C"));
    c->SetCommandName(QStringLiteral("X"));
    // The name has changed but the key has not: the command is still filed under "C" and must be
    // removed by it.
    EXPECT_EQ(comp.Item(QStringLiteral("X")), nullptr);
    comp.RemoveRS232Cmd(QStringLiteral("C"));
    // With C gone the list is A, B, D, E, so position 3 is before D, the old place. Further down,
    // position 5 of four puts it last.
    comp.AddRS232Cmd(c, 3);
    EXPECT_EQ(commandNames(comp), (QStringList{"A", "B", "X", "D", "E"}));
    comp.RemoveRS232Cmd(QStringLiteral("X"));
    comp.AddRS232Cmd(c, 5);
    EXPECT_EQ(commandNames(comp), (QStringList{"A", "B", "D", "E", "X"}));
}

TEST_F(Rs232Model, ClearRaisesClearedOnceAndKeepsTheNames)
{
    CRs232Component comp;
    comp.SetBrandName(QStringLiteral("b"));
    comp.SetFileName(QStringLiteral("/x.RSL"));
    comp.AddRS232Cmd(command(QStringLiteral("A")), 0);
    int cleared = 0;
    QObject::connect(&comp, &CRs232Component::Cleared, [&] { ++cleared; });
    comp.Clear();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(comp.Count(), 0);
    EXPECT_EQ(comp.BrandName(), QStringLiteral("b"));
    EXPECT_EQ(comp.FileName(), QStringLiteral("/x.RSL"));
}

TEST_F(Rs232Model, CloneIsDeep)
{
    CRs232Component comp;
    comp.SetBrandName(QStringLiteral("Brand"));
    comp.SetComponentName(QStringLiteral("Amp"));
    comp.SetFileName(QStringLiteral("/f.RSI"));
    for (const char *n : {"A", "B", "C"})
        comp.AddRS232Cmd(command(QString::fromLatin1(n), {1, 2}), 0);
    CRs232ComponentPtr copy = comp.Clone();
    EXPECT_EQ(commandNames(*copy), commandNames(comp));
    EXPECT_EQ(copy->FileName(), comp.FileName());
    EXPECT_EQ(copy->BrandName(), QStringLiteral("Brand"));
    EXPECT_NE(copy->Item(QStringLiteral("A")), comp.Item(QStringLiteral("A")));
    // Changing the copy's bytes shows that the two share no command; the original must still hold
    // 1 and 2.
    copy->Item(QStringLiteral("A"))->AssignData({9}, 1);
    EXPECT_EQ(comp.Item(QStringLiteral("A"))->RS232Data(), (ByteArray{1, 2}));
}
