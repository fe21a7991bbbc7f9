// The palette editor driven as the user drives it: the mode buttons,
// recording, testing, adding to a palette, the menu, renaming, dragging
// inside a tree, its size, and what closing writes.
#include "PaletteWindowsFixture.h"

#include "LayoutCheck.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <unistd.h>

namespace {

using namespace modVarnet;
using namespace irtest;
using orvo::ir::frmPaletteEd;

// Tests put commands into the component file, drive the window, and read the file again after
// closeEditor(), since closing is what writes the component side. The palette side is written at
// once.
class PaletteEditor : public PaletteWindowsTest {
protected:
    // The editor on SONY's TV with the file's commands.
    frmPaletteEd &open(const std::vector<BCIRecord> &records)
    {
        WriteBciFile(varnet("SONY.bci"), counted(records));
        frmPaletteEd &ed = frmPaletteEd::Load();
        // Without records for the component ReadCommands gives false, and the commands are then
        // set up anew. A test that opens with no records must therefore write the component list
        // first, as that is where the names come from.
        if (!ed.ReadCommands("SONY", "TV"))
            ed.CommandSetupNew();
        ed.RefreshTreeFromArray();
        ed.show();
        return ed;
    }
    QStringList fileNames() const
    {
        // Component and name in file order, so one comparison covers renames, deletions, the order
        // of the commands and the records of other components.
        QStringList n;
        for (const auto &r : ReadBciFile(varnet("SONY.bci")))
            n << RecordText(r.Component) + "/" + RecordText(r.Name);
        return n;
    }
    static void closeEditor()
    {
        frmPaletteEd::Instance()->close();
        settle();
    }
};

TEST_F(PaletteEditor, ModeButtonsLatch)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1))});
    // Mode() is the index of the latched button as text, "-1" for none. A click on another button
    // moves the latch; a click on the latched one releases it.
    EXPECT_EQ(ed.Mode(), "-1");
    ed.comItem[0]->click();
    EXPECT_EQ(ed.Mode(), "0");
    ed.comItem[2]->click();
    EXPECT_EQ(ed.Mode(), "2");
    // The Colour property shows the latch: 255 on the button that is down, 0 on the one that was
    // released when the mode changed.
    EXPECT_EQ(ed.comItem[0]->property("Colour").toInt(), 0);
    EXPECT_EQ(ed.comItem[2]->property("Colour").toInt(), 255);
    ed.comItem[2]->click();
    EXPECT_EQ(ed.Mode(), "-1");
    // Without a mode a click does nothing to the command.
    clickNode(ed.tvPalList[0], 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(dialogs.messages.empty());

    // Toggle takes Auto Detect away and gives it back.
    ed.chkToggle->click();
    EXPECT_FALSE(ed.chkAutoDetect->isChecked());
    EXPECT_FALSE(ed.chkAutoDetect->isEnabled());
    ed.chkToggle->click();
    EXPECT_TRUE(ed.chkAutoDetect->isChecked());
    EXPECT_TRUE(ed.chkAutoDetect->isEnabled());
}

TEST_F(PaletteEditor, RecordsSingleCodesAndTogglePairs)
{
    // Written before open(), because the editor finds no records and takes POWER, MUTE and OFF
    // from the lines below COMPONENT=TV.
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPOWER\r\nMUTE\r\nOFF\r\n");
    frmPaletteEd &ed = open({});
    ed.comItem[0]->click();

    // Each learning takes the next code from this list. A single command uses one, a toggle
    // command two.
    learned = {code30(1)};
    clickNode(ed.tvPalList[0], 1);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[0], "POWER:Cmd");

    ed.chkToggle->click();
    learned = {code30(2), code30(3)};
    clickNode(ed.tvPalList[0], 2);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[1], "MUTE:ToggleCmd");
    // The message between the two learnings is the last one shown, so the second learning went
    // through without a complaint.
    EXPECT_EQ(prompts().last(), "IR Code # 1 succesfully recorded.\r\nClick OK to record IR Code # 2");

    // The second learning cancelled: nothing stored.
    learned = {code30(4)};
    clickNode(ed.tvPalList[0], 3);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[2], "OFF:");

    closeEditor();
    const auto records = ReadBciFile(varnet("SONY.bci"));
    // Three nodes become four records: one for POWER, two for the MUTE pair and one for OFF, which
    // keeps its name with a length of 0.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(CodeOf(records[0].Code, records[0].Length), code30(1)) << "a single code as learned";
    EXPECT_EQ(records[1].Code[0], 0x40) << "both halves of a pair lose the single flag";
    EXPECT_EQ(records[2].Code[0], 0x40);
    // Byte 12 carries the number given to code30, so 3 shows that the second learned code is the
    // second half and the order was kept.
    EXPECT_EQ(records[2].Code[12], 3);
    EXPECT_EQ(records[3].Length, 0);
}

// The Test button's picture: a missing one is told by the picture loader's
// message and the code is sent all the same; a present one says nothing.
TEST_F(PaletteEditor, TheTestPictureIsLoadedOrTold)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1))});
    const QString picture = homeDir() + "/Icons/teston.ico";
    // Removed first, so the test begins without the picture whatever the fixture has put there.
    QFile::remove(picture);
    ed.comItem[1]->click();
    // Messages are counted from here. One more is expected for the missing picture, and the total
    // must not grow again once the picture exists.
    const auto before = dialogs.messages.size();
    clickNode(ed.tvPalList[0], 1);
    ASSERT_EQ(dialogs.messages.size(), before + 1);
    EXPECT_EQ(dialogs.messages.back().icon, orvo::ui::MsgIcon::Exclamation);
    EXPECT_TRUE(prompts().last().contains("teston.ico"));
    EXPECT_EQ(sent.size(), 1u);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    // The format is named because save() would otherwise choose it from the .ico ending. The
    // picture still loads, so its content decides and not its name.
    ASSERT_TRUE(image.save(picture, "PNG"));
    clickNode(ed.tvPalList[0], 1);
    EXPECT_EQ(dialogs.messages.size(), before + 1);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(ed.comItem[1]->icon().isNull()) << "the picture goes once the code is sent";
}

TEST_F(PaletteEditor, TestsAndAddsToAPalette)
{
    // The two MUTE records lack the single flag and form one toggle pair, so the tree has three
    // nodes: POWER is 1, MUTE is 2 and WAIT is 3.
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1)), bci("TV", "MUTE", code30(2, false)),
                             bci("TV", "MUTE", code30(3, false)), bci("TV", "WAIT", {})});
    ed.comItem[1]->click();
    clickNode(ed.tvPalList[0], 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], code30(1));
    clickNode(ed.tvPalList[0], 3);
    EXPECT_EQ(sent.size(), 1u) << "a command without code sends nothing";

    ed.comItem[2]->click();
    // The check for a code comes before the question for a palette, so a command without code does
    // not lead the user through a file dialog in vain.
    clickNode(ed.tvPalList[0], 3);
    EXPECT_EQ(prompts().last(), "Must record IR first!");

    // No palette yet: one is asked for first; cancelled, nothing happens.
    clickNode(ed.tvPalList[0], 1);
    EXPECT_EQ(dialogs.fileRequests.back().title, "New Palette");
    EXPECT_TRUE(ed.PalettePath().isEmpty());

    dialogs.answerFile({pallets("den.pal")});
    // One click both makes the palette and adds the command that prompted it; the second click
    // then uses the palette without another dialog.
    clickNode(ed.tvPalList[0], 1);
    EXPECT_EQ(ed.PalettePath(), pallets("den.pal"));
    EXPECT_EQ(ed.lblPaletteName->text(), "den.pal");
    clickNode(ed.tvPalList[0], 2);
    EXPECT_EQ(nodeTexts(ed.tvPalList[1]), (QStringList{"POWER:Cmd", "MUTE:ToggleCmd"}));
    const auto records = ReadPaletteFile(pallets("den.pal"));
    // Two nodes, three records: one for POWER and two for the MUTE pair. The count in the first
    // record must follow each addition.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Count, 3);
    EXPECT_EQ(RecordText(records[1].Brand), "SONY");
}

TEST_F(PaletteEditor, AFullPaletteRefusesACommandWithItsReason)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1))});
    // As many records as a 16-bit count can number: 0xFF + 0x7F * 256 = 32767, low byte first.
    QByteArray full(kMaxRecords * kPaletteRecordSize, '\0');
    full[0] = '\xFF';
    full[1] = '\x7F';
    writeFile(pallets("full.pal"), full);
    // Sets the palette without listing its records, which leaves the right tree empty although the
    // file is full.
    ed.SetPalette(pallets("full.pal"), "full.pal");
    ed.comItem[2]->click();
    clickNode(ed.tvPalList[0], 1);
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_EQ(prompts().last(), "full.pal is full: a file of commands holds at most 32767 records. Nothing was added.");
    // The node must not appear when the file refused the record, or tree and file would disagree
    // from then on.
    EXPECT_EQ(ed.tvPalList[1]->topLevelItemCount(), 0);
    EXPECT_EQ(readFile(pallets("full.pal")), full);
    // Its tree never showed the records: closing keeps the file.
    closeEditor();
    EXPECT_EQ(readFile(pallets("full.pal")), full);
}

TEST_F(PaletteEditor, TheMenuDeletesAddsAndRenames)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1)), bci("TV", "MUTE", code30(2)), bci("TV", "OFF", code30(3)),
                             bci("AMP", "VOLUME", code30(4))});
    // menuChoice counts the entries of the whole menu, not those on show: Rename is 2 although it
    // stands second in shownItems, and New Function is 3 although it stands alone.
    menuChoice = 0; // "Delete"
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    clickNode(ed.tvPalList[0], 3, Qt::RightButton);
    EXPECT_EQ(shownItems, (QStringList{"Delete", "Rename", "Import Discrete IR Code"}));
    EXPECT_EQ(nodeTexts(ed.tvPalList[0]), (QStringList{"POWER:Cmd", "MUTE:Cmd"}));
    // The deleted node was the last of three. The selection moves to index 1, so it does not point
    // past the end of the tree.
    EXPECT_EQ(ed.tvPalList[0]->currentItem(), ed.tvPalList[0]->topLevelItem(1)) << "the new last node";

    // New Function from empty space.
    menuChoice = 3;
    dialogs.answerInput(QString(" volume "));
    // Three pixels above the lower edge there is no node, and that is what makes the menu offer
    // New Function instead of the three entries for a command.
    mouse(ed.tvPalList[0]->viewport(), QEvent::MouseButtonPress, QPoint(5, ed.tvPalList[0]->viewport()->height() - 3),
          Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(shownItems, QStringList{"New Function"});
    EXPECT_EQ(nodeTexts(ed.tvPalList[0]), (QStringList{"POWER:Cmd", "MUTE:Cmd", "VOLUME:"}))
        << "a name only another component has is accepted";
    // Names are compared in upper case, so "power" meets the existing POWER of the same component
    // and is refused.
    dialogs.answerInput(QString("power"));
    mouse(ed.tvPalList[0]->viewport(), QEvent::MouseButtonPress, QPoint(5, ed.tvPalList[0]->viewport()->height() - 3),
          Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(prompts().last(), "Command already listed!  Dupes not allowed.");

    // Rename: another command's name is refused, blanks silently.
    menuChoice = 2;
    clickNode(ed.tvPalList[0], 2, Qt::RightButton);
    // Setting the text stands for the user's edit. Each attempt needs its own Rename click first,
    // and the refused ones put the old name back into the same item, so the pointer stays usable.
    QTreeWidgetItem *mute = ed.tvPalList[0]->topLevelItem(1);
    mute->setText(0, " power");
    EXPECT_EQ(RecordText(mute->text(0)), "MUTE");
    EXPECT_EQ(prompts().last(), "Command already listed!  Dupes not allowed.");
    const int messages = static_cast<int>(dialogs.messages.size());
    clickNode(ed.tvPalList[0], 2, Qt::RightButton);
    mute->setText(0, "   ");
    EXPECT_EQ(RecordText(mute->text(0)), "MUTE");
    EXPECT_EQ(static_cast<int>(dialogs.messages.size()), messages);
    clickNode(ed.tvPalList[0], 2, Qt::RightButton);
    mute->setText(0, "silence");
    // The tree holds names padded to 20 characters. The other checks go through RecordText, which
    // drops the padding; this one shows it is kept after a rename.
    EXPECT_EQ(mute->text(0), QString("SILENCE").leftJustified(20));

    closeEditor();
    // The other component's record keeps its place in the file, and the new command goes behind it
    // at the end, not next to the records of its own component.
    EXPECT_EQ(fileNames(), (QStringList{"TV/POWER", "TV/SILENCE", "AMP/VOLUME", "TV/VOLUME"}));
}

TEST_F(PaletteEditor, DragsMoveCommandsWithinATree)
{
    frmPaletteEd &ed = open({bci("TV", "ONE", code30(1)), bci("TV", "TWO", code30(2)), bci("TV", "THREE", code30(3))});
    // The window is made taller so that the nodes and the points they are dropped on lie within
    // the visible part of the trees.
    ed.resize(ed.width(), 600);
    // The palette side: moved in the file at once.
    WritePaletteFile(pallets("den.pal"), counted(std::vector<PaletteRecord>{pal("A", code30(1)), pal("B", code30(2)),
                                                                             pal("C", code30(3))}));
    ed.PaletteRead(pallets("den.pal"));
    QTreeWidget *palette = ed.tvPalList[1];
    const QRect last = palette->visualItemRect(palette->topLevelItem(2));
    // The dragged node takes the place of the node it is dropped on: the first one let go over the
    // third gives B, C, A.
    dragNode(palette, 1, QPoint(5, last.bottom() - 1));
    EXPECT_EQ(nodeTexts(palette), (QStringList{"B:Cmd", "C:Cmd", "A:Cmd"}));
    // Read while the editor is still open, which shows that a move on the palette side does not
    // wait for closing.
    QStringList names;
    for (const auto &r : ReadPaletteFile(pallets("den.pal")))
        names << RecordText(r.Name);
    EXPECT_EQ(names, (QStringList{"B", "C", "A"}));

    // Dropped on its own place: nothing.
    dragNode(palette, 2, centreOf(palette, 2));
    EXPECT_EQ(nodeTexts(palette), (QStringList{"B:Cmd", "C:Cmd", "A:Cmd"}));

    // Into the other tree: no drop.
    QTreeWidget *component = ed.tvPalList[0];
    // dragNode takes its target in the coordinates of the tree where the drag begins. A node of
    // the right tree must therefore be converted through screen coordinates, and the result lies
    // outside the left viewport.
    const QPoint overPalette =
        component->viewport()->mapFromGlobal(palette->viewport()->mapToGlobal(centreOf(palette, 1)));
    dragNode(component, 1, overPalette);
    EXPECT_EQ(orvo::ir::DragScrollState, 0);
    EXPECT_EQ(nodeTexts(component), (QStringList{"ONE:Cmd", "TWO:Cmd", "THREE:Cmd"}));

    // The component side: the order reaches the file on closing.
    dragNode(component, 3, centreOf(component, 1));
    EXPECT_EQ(nodeTexts(component), (QStringList{"THREE:Cmd", "ONE:Cmd", "TWO:Cmd"}));
    closeEditor();
    EXPECT_EQ(fileNames(), (QStringList{"TV/THREE", "TV/ONE", "TV/TWO"}));
}

TEST_F(PaletteEditor, ShowsItsControlsWhole)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1))});
    settle();
    // The name label stands over the right list's top edge by design.
    const auto problems = orvo::test::checkLayout(&ed);
    // On failure the text lists the problems that were found, so the controls concerned can be
    // read from the test output.
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    closeEditor();
}

TEST_F(PaletteEditor, KeepsItsSizeAndItsChanges)
{
    frmPaletteEd &ed = open({bci("TV", "POWER", code30(1))});
    // Far below the minimum in both directions, so both are held: 440 pixels wide and 252 high,
    // which is 3780 twips at 15 twips to the pixel.
    ed.resize(100, 100);
    EXPECT_EQ(ed.width(), 440);
    EXPECT_EQ(ed.height(), 252) << "3780 twips at least";
    ed.resize(440, 400);
    // The setting is kept in twips: 400 pixels * 15 = 6000.
    EXPECT_EQ(ProgramSettings::Instance().PalEdHeight, 6000);

    // A component file that cannot be written keeps the window and its changes.
    ed.comItem[0]->click();
    learned = {code30(7)};
    clickNode(ed.tvPalList[0], 1);
    // Without write permission on the folder no file can be created or replaced in it, so storing
    // the component file fails although the change in memory is sound.
    QFile::setPermissions(ShellValues::VarnetPath, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not stop root, so under root the close would succeed and both
    // expectations would fail. The rest of the test runs either way.
    if (::geteuid() != 0) {
        EXPECT_FALSE(ed.close());
        EXPECT_TRUE(prompts().last().startsWith("Unexpected error - WriteSuperBCI - "));
    }
    // Given back before the second close, which then has to store the command recorded above. If
    // the failed close had dropped the change, byte 12 would not be 7.
    QFile::setPermissions(ShellValues::VarnetPath,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    closeEditor();
    EXPECT_EQ(ReadBciFile(varnet("SONY.bci"))[0].Code[12], 7);
}

} // namespace

namespace {

using namespace modVarnet;
using namespace irtest;
using orvo::ir::frmPaletteEd;

// Takes byte pairs with blanks between them for legibility and drops the blanks before converting.
ByteArray hexBytes(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return ByteArray(raw.begin(), raw.end());
}

// Both commands start without a code, so whatever a test finds in them afterwards came from
// learning or importing. The file has records for the component, so no setup from the list is
// needed.
class PaletteEditorCodes : public PaletteWindowsTest {
protected:
    frmPaletteEd &open()
    {
        WriteBciFile(varnet("SONY.bci"), counted(std::vector<BCIRecord>{bci("TV", "POWER", {}), bci("TV", "OFF", {})}));
        frmPaletteEd &ed = frmPaletteEd::Load();
        ed.ReadCommands("SONY", "TV");
        ed.RefreshTreeFromArray();
        ed.show();
        return ed;
    }
};

TEST_F(PaletteEditorCodes, AutoDetectRebuildsAnRc5FrameAsATogglePair)
{
    frmPaletteEd &ed = open();
    ed.comItem[0]->click();
    const ByteArray rc5 = hexBytes("42 07 00 00 35 06 F2 06 F2 06 F2 D5 55 2D 02 C6 0C 00 00 00");
    // One learned code is enough here although the node becomes a toggle command: the second half
    // is worked out from the first, and the Toggle box stays untouched.
    learned = {rc5};
    clickNode(ed.tvPalList[0], 1);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[0], "POWER:ToggleCmd");

    // Not recognised: stored alone, as learned.
    learned = {code30(5)};
    clickNode(ed.tvPalList[0], 2);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[1], "OFF:Cmd");

    ed.close();
    settle();
    const auto records = ReadBciFile(varnet("SONY.bci"));
    // Two records for the rebuilt pair and one for OFF.
    ASSERT_EQ(records.size(), 3u);
    ByteArray first = rc5, second = rc5;
    // Both halves lose the single flag, 0x42 becoming 0x40. They differ in byte 11 alone: 0xD5 is
    // 1101 0101 and 0xB5 is 1011 0101, so one pair of bits goes from 10 to 01. In the two-phase
    // coding of RC5 that is a single flipped bit, the toggle bit.
    first[0] = second[0] = 0x40;
    second[11] = 0xB5;
    EXPECT_EQ(CodeOf(records[0].Code, records[0].Length), first);
    EXPECT_EQ(CodeOf(records[1].Code, records[1].Length), second);
    EXPECT_EQ(CodeOf(records[2].Code, records[2].Length), code30(5));
}

TEST_F(PaletteEditorCodes, ImportsAPastedProntoCode)
{
    frmPaletteEd &ed = open();
    clickNode(ed.tvPalList[0], 1);
    menuChoice = 4; // "Import Discrete IR Code"
    // Six words of four digits, twelve bytes, pasted over two lines. The blanks and the line break
    // must not count as digits, or the code would be refused; the stored code has a length of 20.
    dialogs.answerInput(QString("5000 0073 0000 0001\r\n0000 000c"));
    clickNode(ed.tvPalList[0], 1, Qt::RightButton);
    EXPECT_EQ(nodeTexts(ed.tvPalList[0])[0], "POWER:Cmd");
    EXPECT_EQ(ed.Commands().Cmd(1).Length, 20);

    // 23 digits do not make whole bytes, so this is refused before any conversion.
    QString odd = "5000 0073 0000 0001 0000 000";
    EXPECT_FALSE(ed.ImportDiscreteIR(odd));
    EXPECT_EQ(prompts().last(), "Unexpected error - Invalid Tolvane IR Code.  Contact Tolvane Technical Support!");
    // 22 digits make 11 whole bytes, one short of the twelve accepted above. It passes the check
    // for an odd number and fails later, with two messages instead of one.
    QString elevenBytes = "5000 0073 0000 0001 0000 00";
    const auto before = dialogs.messages.size();
    EXPECT_FALSE(ed.ImportDiscreteIR(elevenBytes));
    ASSERT_EQ(dialogs.messages.size(), before + 2);
    // The index is the number of messages before the call, so this is the first of the two and the
    // general error follows it.
    EXPECT_EQ(dialogs.messages[before].prompt, "Invalid Pronto Code!");
    // Empty text is refused without a message, so the total stays at the two shown for the eleven
    // bytes.
    QString empty;
    EXPECT_FALSE(ed.ImportDiscreteIR(empty));
    EXPECT_EQ(dialogs.messages.size(), before + 2);
}

} // namespace
