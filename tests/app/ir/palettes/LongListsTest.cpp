// Lists and files of many lines or records from outside: a long unsorted
// brand list, a component list that repeats a name thousands of times or
// holds more names than a component file takes, a converted file of
// thousands of alike commands. Each gives the result a short one gives,
// and at most one message however many lines are left out.
#include "IrFixtures.h"
#include "PalettesFixture.h"

#include "app/ir/palettes/CComponentCommands.h"
#include "app/ir/palettes/CnvImport.h"
#include "app/ir/palettes/modVarnetLists.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

using namespace modVarnet;
using namespace irtest;

class LongLists : public ListWindowTest {
protected:
    QStringList bciNames(const QString &file) const
    {
        QStringList n;
        for (const auto &r : ReadBciFile(varnet(file)))
            n << RecordText(r.Component) + "/" + RecordText(r.Name);
        return n;
    }
    QStringList treeNames() const
    {
        QStringList n;
        for (const auto &node : store.TreeNodes())
            n << RecordText(node.Text);
        return n;
    }
    CComponentCommands store;
};

TEST_F(LongLists, AddingABrandToALongUnsortedListSortsItByCharacterCode)
{
    // 60,000 names in no order, with repeats, small letters and blanks.
    QRandomGenerator random(66);
    QStringList names;
    QByteArray file;
    for (int i = 0; i < 60000; ++i) {
        const QString name = QStringLiteral("%1 %2").arg(QChar(i % 3 ? 'B' : 'a')).arg(random.bounded(20000));
        names << name.toUpper();
        file += " " + name.toLatin1() + "\r\n";
    }
    writeFile(varnet("brands.lst"), file);
    ASSERT_TRUE(AddBrand("ZENITH"));
    names << "ZENITH";
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toLatin1() < b.toLatin1(); });
    EXPECT_EQ(readFile(varnet("brands.lst")), (names.join("\r\n") + "\r\n").toLatin1());
    EXPECT_EQ(prompts(), QStringList{"ZENITH added to brand list."});

    // Equal values keep their order; capitals before small letters.
    EXPECT_EQ(Array1DSort({"b", "B ", "a", "B", "A", "B ", "a"}), (QStringList{"A", "B", "B ", "B ", "a", "a", "b"}));
}

TEST_F(LongLists, SeedingFromAListThatRepeatsANameGivesOneMessage)
{
    QByteArray list = "COMPONENT=TV\r\n";
    for (int i = 0; i < 3000; ++i)
        list += "POWER\r\n";
    list += "MUTE\r\nCOMPONENT=AMP\r\nPOWER\r\n";
    writeFile(varnet("cmpnnt.lst"), list);
    EXPECT_FALSE(store.ReadCommands("SONY", "TV"));
    store.CommandSetupNew();
    EXPECT_EQ(treeNames(), (QStringList{"POWER", "MUTE"}));
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_TRUE(prompts()[0].startsWith("Command already listed!  Dupes not allowed."));
    EXPECT_TRUE(prompts()[0].contains("2999 names")) << prompts()[0].toStdString();

    // A second seeding finds every name listed: still one message.
    store.CommandSetupNew();
    EXPECT_EQ(treeNames(), (QStringList{"POWER", "MUTE"}));
    ASSERT_EQ(prompts().size(), 2);
    EXPECT_TRUE(prompts()[1].contains("3001 names")) << prompts()[1].toStdString();
}

TEST_F(LongLists, SeedingMoreNamesThanTheFileTakesStopsAtItsLimit)
{
    // Distinct names past the records a component file counts, with one
    // name repeated among them.
    const int limit = kMaxRecords;
    QByteArray list = "COMPONENT=TV\r\n";
    for (int i = 0; i < limit + 1000; ++i)
        list += "CMD" + QByteArray::number(i) + "\r\n";
    list += "CMD7\r\n";
    writeFile(varnet("cmpnnt.lst"), list);
    EXPECT_FALSE(store.ReadCommands("SONY", "TV"));
    store.CommandSetupNew();
    EXPECT_EQ(store.CmdCount(), limit);
    EXPECT_EQ(store.PositionCount(), limit);
    EXPECT_EQ(RecordText(store.Cmd(limit).Name), QStringLiteral("CMD%1").arg(limit - 1));
    ASSERT_EQ(prompts().size(), 1);
    const QStringList lines = prompts()[0].split("\r\n");
    ASSERT_EQ(lines.size(), 2) << prompts()[0].toStdString();
    EXPECT_EQ(lines[0], "Command already listed!  Dupes not allowed.") << "one name listed: the text alone";
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("The component file is full: it holds at most %1 records.").arg(limit)));
    EXPECT_TRUE(lines[1].contains("1000 names")) << lines[1].toStdString();

    // One name left out for want of room: its message alone.
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=AMP\r\nVOLUME\r\n");
    g_Component = "AMP";
    store.CommandSetupNew();
    ASSERT_EQ(prompts().size(), 2);
    EXPECT_EQ(prompts()[1], QStringLiteral("The component file is full: it holds at most %1 records.").arg(limit));
}

TEST_F(LongLists, MergingAConvertedFileOfThousandsOfCommands)
{
    // 8,000 commands: a name repeated, one per code, and names that the
    // component file holds already.
    std::vector<PaletteRecord> cnv;
    std::vector<BCIRecord> held{bci("VCR", "OLD", code30(1)), bci("TV", "PLAY", code30(2))};
    for (int i = 0; i < 4000; ++i)
        held.push_back(bci(" vcr", QStringLiteral("c%1 ").arg(i), code30(3)));
    WriteBciFile(varnet("SONY.bci"), counted(held));
    for (int i = 0; i < 8000; ++i)
        cnv.push_back(pal(i % 2 ? QStringLiteral("C%1").arg(i) : QStringLiteral("PLAY"),
                          code30(static_cast<std::uint8_t>(i)), "", "VCR"));
    QDir().mkpath(ShellValues::CcfPath + "/den");
    const QString path = ShellValues::CcfPath + "/den/many.cnv";
    WritePaletteFile(path, counted(cnv));

    // Overwriting: names the component holds replaced in place (the first
    // of equal ones), the others appended once each.
    ASSERT_TRUE(MergeCnvIntoBci(path, "SONY", true));
    const auto merged = ReadBciFile(varnet("SONY.bci"));
    ASSERT_EQ(merged.size(), 2u + 4000u + 2000u + 1u);
    EXPECT_EQ(merged[0].Count, static_cast<std::int16_t>(merged.size()));
    EXPECT_EQ(RecordText(merged[1].Name), "PLAY") << "another component's command stays";
    EXPECT_EQ(RecordText(merged[1].Component), "TV");
    EXPECT_EQ(RecordText(merged[3].Name), "C1");
    EXPECT_EQ(RecordText(merged[3].Component), "VCR");
    EXPECT_EQ(merged[3].Code[12], 1);
    EXPECT_EQ(RecordText(merged[4].Name), "c2") << "not in the converted file: as it was";
    EXPECT_EQ(RecordText(merged[4002].Name), "PLAY");
    EXPECT_EQ(merged[4002].Code[12], static_cast<std::uint8_t>(7998)) << "the last PLAY wins";
    EXPECT_EQ(RecordText(merged[4003].Name), "C4001");

    // Adding: the repeated name takes the suffixes 1 to 40, then it is
    // left out.
    ASSERT_TRUE(QFile::remove(varnet("SONY.bci")));
    ASSERT_TRUE(MergeCnvIntoBci(path, "SONY", false));
    const QStringList added = bciNames("SONY.bci");
    ASSERT_EQ(added.size(), 4000 + 41);
    EXPECT_EQ(added[0], "VCR/PLAY");
    EXPECT_EQ(added[1], "VCR/C1");
    EXPECT_EQ(added[2], "VCR/PLAY1");
    EXPECT_EQ(added[80], "VCR/PLAY40");
    EXPECT_EQ(added[81], "VCR/C81");
    EXPECT_EQ(added[82], "VCR/C83");
}

} // namespace
