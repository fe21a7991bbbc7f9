// The component command store: loading a brand's file, seeding a new
// component, deleting, moving, testing and writing back.
#include "PalettesFixture.h"

#include <QFileInfo>

#include "IrFixtures.h"
#include "app/ir/palettes/CComponentCommands.h"
#include "app/ir/palettes/modVarnetLists.h"

namespace {

using namespace modVarnet;
using namespace irtest;

// Each test puts a brand file or a name list in the Varnet folder, has the store load one brand
// and component, and checks what the store then holds and what it writes back. Three numberings
// meet here: a position counts the chosen component's commands, an index counts the commands held
// for all components together, and a record is one entry in the file, where a toggle takes two.
// GetCmdIndex turns a position into an index. WriteSuperBCI must run before the file is read back
// to see a change.
class ComponentCommands : public PalettesTest {
protected:
    QString file() const { return varnet("SONY.bci"); }
    // Record 1 gets the number of records as its count, so a test that needs a wrong count has to
    // write the file itself.
    void write(const std::vector<BCIRecord> &records) { WriteBciFile(file(), counted(records)); }
    // Gives "name:image" for each tree node; the image is "Cmd" for a single code, "ToggleCmd" for
    // a pair and empty for a command without a code.
    QStringList names() const
    {
        QStringList n;
        for (const auto &node : store.TreeNodes())
            n << RecordText(node.Text) + ":" + node.Image;
        return n;
    }
    // Component and name of every record in the file.
    QStringList fileNames() const
    {
        QStringList n;
        for (const auto &r : ReadBciFile(file()))
            n << RecordText(r.Component) + "/" + RecordText(r.Name);
        return n;
    }

    CComponentCommands store;
};

TEST_F(ComponentCommands, LoadsTheComponentsCommands)
{
    ByteArray bad = code30(1);
    bad[11] = 0x0A; // the first part begins with a space: refused
    ByteArray mute1 = code30(2, false), mute2 = code30(3, false);
    // Blanks and case do not count when halves are matched, so "tv "/" mute" and "TV"/"MUTE  "
    // form one toggle. LONE and OTHER are also halves side by side, but under different names, and
    // must stay two commands.
    write({bci("TV", "POWER", code30(1)), bci("AMP", "POWER", code30(4)), bci("tv ", " mute", mute1),
           bci("TV", "MUTE  ", mute2), bci("TV", "BROKEN", bad), bci("TV", "", code30(5)),
           bci("TV", "LONE", code30(6, false)), bci("TV", "OTHER", code30(7, false))});

    EXPECT_TRUE(store.ReadCommands(" sony ", "tv"));
    EXPECT_EQ(g_Brand, "SONY");
    EXPECT_EQ(g_Component, "TV");
    EXPECT_EQ(names(), (QStringList{"POWER:Cmd", "mute:ToggleCmd", "BROKEN:", "LONE:Cmd", "OTHER:Cmd"}));
    EXPECT_EQ(store.CmdCount(), 6) << "the other component's command is held too, the nameless one is not";
    EXPECT_EQ(store.GetCmdIndex(1), 1);
    // Index 2 is AMP's POWER, so the second TV position lies at index 3.
    EXPECT_EQ(store.GetCmdIndex(2), 3);
    // TV has only five positions; 0 is the answer for a position that does not exist.
    EXPECT_EQ(store.GetCmdIndex(6), 0);

    const BCICommand &mute = store.Cmd(store.GetCmdIndex(2));
    EXPECT_EQ(mute.CodeBytes(), mute1);
    EXPECT_EQ(mute.ToggleBytes(), mute2);
    const BCICommand &broken = store.Cmd(store.GetCmdIndex(3));
    EXPECT_EQ(broken.Kind, BCICommand::NoCode);
    EXPECT_EQ(broken.Length, 0);
    // A half without its partner stands alone.
    EXPECT_EQ(store.Cmd(store.GetCmdIndex(4)).Code[0], 0x42);

    store.WriteSuperBCI();
    const auto back = ReadBciFile(file());
    // Eight records went in and seven come out: the nameless one is dropped, and both halves of
    // the toggle carry the texts of the first, "tv" and "mute".
    EXPECT_EQ(fileNames(),
              (QStringList{"TV/POWER", "AMP/POWER", "tv/mute", "tv/mute", "TV/BROKEN", "TV/LONE", "TV/OTHER"}));
    EXPECT_EQ(back[0].Count, 7);
    EXPECT_EQ(back[4].Length, 0);
    EXPECT_EQ(back[4].Code, ByteArray(100, ' ')) << "a code that fails the check loses its bytes";
    // LONE was stored as a half, with first byte 0x40; standing alone it is saved with the single
    // flag 0x02 set, which gives 0x42.
    EXPECT_EQ(back[5].Code[0], 0x42);
    EXPECT_EQ(back[2].Component, "tv                  ") << "texts as stored";
}

TEST_F(ComponentCommands, ABrandWithoutAFileIsSeededFromTheList)
{
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=VCR\r\nEJECT\r\nCOMPONENT=TV\r\n  power \r\n\r\n"
                                    "A NAME OF TWENTY-FIVE CH\r\nPOWER\r\nCOMPONENT=AMP\r\nVOLUME\r\n");
    EXPECT_FALSE(store.ReadCommands("SONY", "TV"));
    EXPECT_TRUE(QFileInfo::exists(file())) << "created empty";
    EXPECT_EQ(readFile(file()), QByteArray());
    EXPECT_TRUE(store.TreeNodes().empty());

    store.CommandSetupNew();
    // Only the lines between COMPONENT=TV and the next COMPONENT line are taken. The blank line is
    // skipped, "  power " is trimmed and put in capitals, and the long name is cut to the 20
    // characters a record holds. The images are empty because a seeded command has no code yet.
    EXPECT_EQ(names(), (QStringList{"POWER:", "A NAME OF TWENTY-FIV:"}));
    // The one message comes from the second POWER in the TV section.
    EXPECT_EQ(prompts(), QStringList{"Command already listed!  Dupes not allowed."});
    store.WriteSuperBCI();
    EXPECT_EQ(fileNames(), (QStringList{"TV/POWER", "TV/A NAME OF TWENTY-FIV"}));
    EXPECT_EQ(ReadBciFile(file())[0].Length, 0);

    // The maker's own brand seeds from its own list.
    writeFile(varnet("qorcomp.lst"), "COMPONENT=LUNET\r\nALL OFF\r\n");
    // cmpnnt.lst is still in place but has no LUNET section, so ALL OFF can come only from
    // qorcomp.lst.
    EXPECT_FALSE(store.ReadCommands("TOLVANE", "LUNET"));
    store.CommandSetupNew();
    EXPECT_EQ(names(), QStringList{"ALL OFF:"});
}

TEST_F(ComponentCommands, DeletesAndMoves)
{
    write({bci("TV", "ONE", code30(1)), bci("AMP", "VOL", code30(2)), bci("TV", "TWO", code30(3, false)),
           bci("TV", "TWO", code30(4, false)), bci("TV", "THREE", code30(5)), bci("TV", "FOUR", code30(6))});
    ASSERT_TRUE(store.ReadCommands("SONY", "TV"));

    // The arguments are the old and the new position: THREE goes from 3 to 1, and the commands
    // before it each move down by one.
    ASSERT_TRUE(store.SortSuperBCI(3, 1));
    EXPECT_EQ(names(), (QStringList{"THREE:Cmd", "ONE:Cmd", "TWO:ToggleCmd", "FOUR:Cmd"}));
    // Index equals position now because the move also gathers the TV commands at the front; AMP's
    // VOL, which was at index 2, comes after them and is written last.
    for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(store.GetCmdIndex(p), p);
    store.WriteSuperBCI();
    EXPECT_EQ(fileNames(), (QStringList{"TV/THREE", "TV/ONE", "TV/TWO", "TV/TWO", "TV/FOUR", "AMP/VOL"}));

    ASSERT_TRUE(store.SortSuperBCI(1, 3));
    EXPECT_EQ(names(), (QStringList{"ONE:Cmd", "TWO:ToggleCmd", "THREE:Cmd", "FOUR:Cmd"}));

    // Deleting the second leaves the first and third.
    ASSERT_TRUE(store.CmdDeleteBCI(2));
    // Position 2 is the toggle TWO, so one delete takes out two records: the file goes from six
    // records to four, with three TV commands and VOL.
    EXPECT_EQ(store.PositionCount(), 3);
    EXPECT_EQ(RecordText(store.Cmd(store.GetCmdIndex(2)).Name), "THREE");
    store.WriteSuperBCI();
    EXPECT_EQ(fileNames(), (QStringList{"TV/ONE", "TV/THREE", "TV/FOUR", "AMP/VOL"}));
    EXPECT_EQ(ReadBciFile(file())[0].Count, 4);

    // Bad positions are reported and change nothing.
    EXPECT_FALSE(store.SortSuperBCI(1, 9));
    EXPECT_FALSE(store.CmdDeleteBCI(7));
    EXPECT_TRUE(prompts().last().startsWith("Unexpected error - CmdDeleteBCI - "));
    EXPECT_TRUE(logText().contains("Module: frmPaletteEd"));
    EXPECT_EQ(store.PositionCount(), 3);
}

TEST_F(ComponentCommands, KeepsRecordsPastTheLimit)
{
    std::vector<BCIRecord> records;
    // The seed wraps at 256, so codes repeat among the 800 records; the names keep them apart.
    for (int i = 0; i < 800; ++i)
        records.push_back(bci("TV", QString("CMD%1").arg(i), code30(std::uint8_t(i))));
    write(records);
    const QByteArray before = readFile(file());
    EXPECT_TRUE(store.ReadCommands("SONY", "TV"));
    EXPECT_EQ(store.PositionCount(), 750) << "the first 750 are loaded";
    store.WriteSuperBCI();
    // Comparing all bytes covers the count in record 1 too: it must stay 800, not become the 750
    // that were loaded.
    EXPECT_EQ(readFile(file()), before) << "the rest are written back unchanged";
}

TEST_F(ComponentCommands, FindsTheFileInAnyCaseAndAnEmptyCount)
{
    WriteBciFile(varnet("Sony.BCI"), counted(std::vector<BCIRecord>{bci("TV", "POWER", code30(1))}));
    EXPECT_TRUE(store.ReadCommands("SONY", "TV"));
    // The path keeps the spelling found on disk, so writing goes to that same file and not to a
    // second one named SONY.bci.
    EXPECT_EQ(store.FilePath(), varnet("Sony.BCI"));

    // A count of 0 or less over a record that holds a command is damage:
    // the command is loaded, the user told, and the count mended on writing.
    auto records = std::vector<BCIRecord>{bci("TV", "POWER", code30(1))};
    records[0].Count = -2;
    WriteBciFile(varnet("Sony.BCI"), records);
    EXPECT_TRUE(store.ReadCommands("SONY", "TV"));
    EXPECT_EQ(store.PositionCount(), 1);
    EXPECT_TRUE(prompts().last().startsWith("Sony.BCI is damaged: its record count (-2)")) << prompts().last().toStdString();
    store.WriteSuperBCI();
    // counted() works on a copy, so records still holds -2 while the expected file holds 1; all
    // else must be as it was.
    EXPECT_EQ(ReadBciFile(varnet("Sony.BCI")), counted(records));

    // An empty file: nothing loaded, nothing written.
    WriteBciFile(varnet("Sony.BCI"), {BCIRecord()});
    // A file of one zero-filled record counts as empty, and the result is false just as for a
    // missing file.
    EXPECT_FALSE(store.ReadCommands("SONY", "TV"));
    EXPECT_TRUE(store.IsEmpty());
    store.WriteSuperBCI();
    EXPECT_EQ(ReadBciFile(varnet("Sony.BCI")), std::vector<BCIRecord>{BCIRecord()});
}

TEST_F(ComponentCommands, TestsAlternateTheCodesOfAToggle)
{
    // This code is valid in spite of its name; what goes wrong is the length set for it further
    // down.
    ByteArray damaged = code30(9);
    write({bci("TV", "POWER", damaged), bci("TV", "MUTE", code30(2, false)), bci("TV", "MUTE", code30(3, false)),
           bci("TV", "WAIT", {})});
    ASSERT_TRUE(store.ReadCommands("SONY", "TV"));
    std::vector<std::uint8_t> seeds;
    // Byte 12 is where code30 puts its seed, so each call shows which half was sent, 2 or 3.
    for (int i = 0; i < 4; ++i)
        seeds.push_back(store.CodeForTest(2).at(12));
    // The shared state decides which code comes first.
    EXPECT_NE(seeds[0], seeds[1]);
    EXPECT_EQ(seeds[0], seeds[2]);
    EXPECT_EQ(seeds[1], seeds[3]);
    EXPECT_TRUE(store.CodeForTest(3).empty()) << "no code to send";
    EXPECT_TRUE(store.CodeForTest(9).empty());

    // A stored length the checker disagrees with: warned, corrected.
    store.Cmd(1).Length = 12;
    // The whole 30-byte code is returned, not the first 12 bytes that the wrong length would give.
    EXPECT_EQ(store.CodeForTest(1), damaged);
    EXPECT_EQ(store.Cmd(1).Length, 30);
    // The list holds just this message, so the empty results for positions 3 and 9 came without
    // one.
    EXPECT_EQ(prompts(), QStringList{"This command may have an error. Retest, or re-record if necessary!"});
}

} // namespace
