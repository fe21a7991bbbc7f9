// The palette list window in its roles: brands to components to the
// editor, palette windows with their slots, placing and dragging commands,
// "Add Components", and what closing keeps.
#include "PaletteWindowsFixture.h"

#include <QFileInfo>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using namespace modVarnet;
using namespace irtest;
using orvo::ir::frmList;
using orvo::ir::frmPaletteEd;

// Drives the list window through real clicks and key presses, then checks window titles, tags,
// files and the commands handed on. One default list serves for brands, components, palette
// selection and adding components, while opened palettes get their own windows in five numbered
// slots. Editing a palette closes its window and hands the file to the editor, and closing the
// editor brings the window back or deletes a palette left empty. Windows are closed or replaced
// along the way, so the tests call settle() before they look at what remains.
class PaletteListWindow : public PaletteWindowsTest {
protected:
    void makePalette(const QString &name, const std::vector<PaletteRecord> &records)
    {
        WritePaletteFile(pallets(name), counted(records));
    }
    // Goes the way a user would: shows the selection list, clicks the name, then looks for a
    // palette window with that title. A null result means that no window opened, which the
    // write-protection test relies on.
    frmList *openPalette(const QString &name)
    {
        frmList::ShowSelectPalette();
        frmList &list = frmList::Default();
        clickItem(list.fileList, name);
        for (frmList *w : frmList::PaletteWindows())
            if (w->windowTitle() == name)
                return w;
        return nullptr;
    }
};

TEST_F(PaletteListWindow, FromABrandToItsComponentEditor)
{
    // In the component list a COMPONENT= line starts a component, and the lines below it are its
    // command names up to the next such line.
    writeFile(varnet("brands.lst"), "SONY\r\nDENON\r\n");
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPOWER\r\nMUTE\r\nCOMPONENT=AMP\r\nVOLUME\r\n");
    ReadBrands();
    frmList &list = frmList::Default();
    ASSERT_TRUE(list.isVisible());
    EXPECT_EQ(list.windowTitle(), "BRANDS");
    EXPECT_EQ(list.Tag(), "brands.lst");
    EXPECT_EQ(list.sortedList->item(0)->text(), "DENON") << "the list keeps its own order";

    // The same window turns from the brand list into the component list, so the reference taken
    // above is still used after the click.
    clickItem(list.sortedList, "SONY");
    EXPECT_EQ(list.windowTitle(), "SONY: COMPONENT?");
    EXPECT_EQ(list.Tag(), "cmpnnt.lst");
    EXPECT_EQ(g_Brand, "SONY");

    clickItem(list.sortedList, "TV");
    settle();
    EXPECT_EQ(frmList::DefaultIfLoaded(), nullptr) << "the list closes";
    frmPaletteEd *ed = frmPaletteEd::Instance();
    ASSERT_NE(ed, nullptr);
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->windowTitle(), "Palette Editor SONY TV");
    // The image part after the colon is empty: the names come from cmpnnt.lst and have no code
    // yet.
    EXPECT_EQ(nodeTexts(ed->tvPalList[0]), (QStringList{"POWER:", "MUTE:"})) << "a new component seeded from its list";
    EXPECT_TRUE(ed->chkAutoDetect->isChecked());
    EXPECT_FALSE(ed->chkToggle->isChecked());

    ed->close();
    settle();
    // One record for each of POWER and MUTE, so the names are kept even though no code was ever
    // entered.
    EXPECT_EQ(ReadBciFile(varnet("SONY.bci")).size(), 2u) << "closing writes the names";
}

TEST_F(PaletteListWindow, PlacesAndDragsCommands)
{
    makePalette("den.pal", {pal("POWER", code30(1)), pal("MUTE", code30(2, false)), pal("MUTE", code30(3, false))});
    frmList::ShowSelectPalette();
    frmList &select = frmList::Default();
    EXPECT_EQ(select.windowTitle(), "Select Palette");
    ASSERT_EQ(select.fileList->count(), 1);

    frmList *w = openPalette("den.pal");
    ASSERT_NE(w, nullptr);
    // The tag carries the slot number and the tree's tag the full path of the palette. The slot
    // also selects the place settings used when the window closes.
    EXPECT_EQ(w->Tag(), "PALETTE, 0");
    EXPECT_EQ(w->TreeTag(), "PALETTE," + pallets("den.pal"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->cmdEdit->isHidden());
    EXPECT_EQ(nodeTexts(w->tvPalettes), (QStringList{"POWER:Cmd", "MUTE:ToggleCmd"}));

    // Node positions count from 1, so 2 is MUTE. It is one node made of two records, and placing
    // it must deliver both codes.
    clickNode(w->tvPalettes, 2);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Name, "MUTE");
    EXPECT_EQ(placed[0].Brand, "SONY");
    EXPECT_EQ(placed[0].CodeBytes, code30(2, false));
    EXPECT_EQ(placed[0].ToggleBytes, code30(3, false));
    // The command type is 1 for a toggle too. What sets a toggle apart here is its filled
    // ToggleBytes, compared with the empty ones of POWER below.
    EXPECT_EQ(placed[0].CommandType, 1);
    clickNode(w->tvPalettes, 1);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[1].ToggleLen, 0);
    EXPECT_TRUE(placed[1].ToggleBytes.empty());

    // No project: nothing placed, and no beep outside a "Select" window.
    projectOpen = false;
    // The beep counter is compared with its earlier value rather than with zero, since it may
    // already have counted beeps.
    const int beeps = orvo::ir::BeepCount();
    clickNode(w->tvPalettes, 1);
    EXPECT_EQ(placed.size(), 2u);
    EXPECT_EQ(orvo::ir::BeepCount(), beeps);
    projectOpen = true;

    // The drag starts at the seventh move with the left button held alone.
    QTreeWidget *tree = w->tvPalettes;
    const QPoint at = centreOf(tree, 2);
    mouse(tree->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // Six moves are one short of the drag. The right-button move that follows would be the seventh
    // if it counted, so the still empty list proves that it is skipped, and the next left-button
    // move starts the drag.
    for (int i = 0; i < 6; ++i)
        mouse(tree->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(dragged.empty());
    mouse(tree->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE(dragged.empty()) << "other buttons are not counted";
    mouse(tree->viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0].ToggleBytes, code30(3, false));
}

TEST_F(PaletteListWindow, FiveWindowsThenSlotsAreReused)
{
    // Seven palettes for five slots, each with its own command, so that two windows have to give
    // way.
    for (int i = 1; i <= 7; ++i)
        makePalette(QString("p%1.pal").arg(i), {pal(QString("CMD%1").arg(i), code30(std::uint8_t(i)))});
    for (int i = 1; i <= 5; ++i)
        ASSERT_NE(openPalette(QString("p%1.pal").arg(i)), nullptr);
    EXPECT_EQ(frmList::PaletteWindows().size(), 5);

    // The palette already open comes to the front; nothing new opens.
    openPalette("p3.pal");
    EXPECT_EQ(frmList::PaletteWindows().size(), 5);

    // With the five slots taken, the sixth palette gets slot 0 and p1.pal's window closes. The
    // seventh goes on to slot 1, so slots are reused in turn and the number of windows stays at
    // five.
    frmList *sixth = openPalette("p6.pal");
    ASSERT_NE(sixth, nullptr);
    settle();
    EXPECT_EQ(sixth->Tag(), "PALETTE, 0");
    QStringList open;
    for (frmList *w : frmList::PaletteWindows())
        open << w->windowTitle();
    EXPECT_FALSE(open.contains("p1.pal")) << "slot 0's window made room";
    frmList *seventh = openPalette("p7.pal");
    ASSERT_NE(seventh, nullptr);
    settle();
    EXPECT_EQ(seventh->Tag(), "PALETTE, 1");
    EXPECT_EQ(frmList::PaletteWindows().size(), 5);
}

TEST_F(PaletteListWindow, AWriteProtectedPaletteDoesNotOpen)
{
    makePalette("ro.pal", {pal("POWER", code30(1))});
    QFile::setPermissions(pallets("ro.pal"), QFileDevice::ReadOwner);
    // The answer is queued before the palette is opened, because the message comes up while
    // openPalette is still running.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    EXPECT_EQ(openPalette("ro.pal"), nullptr);
    EXPECT_EQ(prompts().last(), "'" + pallets("ro.pal") + "' is write-protected. This file cannot be opened!");
    // Owner write permission is given back so that the read-only state does not outlast the test.
    QFile::setPermissions(pallets("ro.pal"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(PaletteListWindow, ClosingKeepsPlacesAndTheListHeight)
{
    makePalette("den.pal", {pal("POWER", code30(1))});
    frmList *w = openPalette("den.pal");
    ASSERT_NE(w, nullptr);
    // Sizes are stored in twips at 15 to the pixel: 200 * 15 = 3000 and 300 * 15 = 4500. They go
    // to entry 0 because the window had slot 0.
    w->resize(200, 300);
    w->close();
    settle();
    EXPECT_EQ(ProgramSettings::Instance().Palettes[0].Width, 3000);
    EXPECT_EQ(ProgramSettings::Instance().Palettes[0].Height, 4500);

    frmList &select = frmList::Default();
    // 100 pixels make 1500 twips, below the least height, so 2050 is stored instead.
    select.resize(select.width(), 100);
    select.close();
    settle();
    EXPECT_EQ(modVarnet::ListHeight(), 2050) << "1500 twips is raised to the least height";
}

TEST_F(PaletteListWindow, AddsAComponentWithItsCommands)
{
    // The second component line mixes letter case and puts two components on one line, parted by a
    // comma. Both must be found when a new name is checked for duplicates.
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPOWER\r\nComponent=amp,COMPONENT=VCR\r\n");
    frmList::ShowAddComponent("cmpnnt.lst");
    frmList &f = frmList::Default();
    EXPECT_EQ(f.windowTitle(), "Add Components");
    ASSERT_FALSE(f.txtComponent->isHidden());

    // The same box takes the component name first and, once that is accepted, the command names. A
    // refused name therefore leaves the box waiting for a component.
    auto enter = [&](const QString &text) {
        f.txtComponent->setText(text);
        key(f.txtComponent, Qt::Key_Return);
    };
    enter("Amp");
    EXPECT_EQ(dialogs.messages.back().title, "Duplicate Name");
    EXPECT_EQ(f.txtComponent->text(), "Amp") << "the text stays";
    // Blanks and letter case do not count: " vcr " is the same as VCR, which stands after the
    // comma in the file. It brings the second message.
    enter(" vcr ");
    EXPECT_EQ(dialogs.messages.size(), 2u);
    // An accepted name is put in capitals on the label and the box is emptied for the first
    // command.
    enter("Dvd");
    EXPECT_EQ(f.lblComponent->text(), "DVD");
    EXPECT_TRUE(f.txtComponent->text().isEmpty());
    enter("play");
    enter("Stop ");
    // "play" was stored as PLAY, so this is a duplicate and appears once in the file written
    // below.
    enter("PLAY");
    EXPECT_EQ(prompts().last(), "Command already listed!  Dupes not allowed.");
    const int beeps = orvo::ir::BeepCount();
    enter("");
    EXPECT_EQ(orvo::ir::BeepCount(), beeps + 1);
    // Escape ends the entry and writes the component with its commands. The old text stays byte
    // for byte, and the new block is appended after two empty lines with "Stop " trimmed to STOP.
    key(f.txtComponent, Qt::Key_Escape);
    settle();
    EXPECT_EQ(frmList::DefaultIfLoaded(), nullptr);
    EXPECT_EQ(readFile(varnet("cmpnnt.lst")),
              "COMPONENT=TV\r\nPOWER\r\nComponent=amp,COMPONENT=VCR\r\n\r\n\r\nCOMPONENT=DVD\r\nPLAY\r\nSTOP\r\n");
}

TEST_F(PaletteListWindow, TheMakersComponentsRefuseModelNames)
{
    writeFile(varnet("qorcomp.lst"), "COMPONENT=LUNET\r\n");
    const QByteArray before = readFile(varnet("qorcomp.lst"));
    frmList::ShowAddComponent("qorcomp.lst");
    frmList &f = frmList::Default();
    // The file lists LUNET alone, so "npv7" is not refused as a duplicate of a line in it. The
    // check against built-in names applies whatever the list contains.
    f.txtComponent->setText("npv7");
    key(f.txtComponent, Qt::Key_Return);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.startsWith("There is already a default Tolvane component with that name."));
    f.txtComponent->setText("Kitchen");
    key(f.txtComponent, Qt::Key_Return);
    EXPECT_EQ(f.lblComponent->text(), "KITCHEN");
    // Escape before any command: nothing written.
    key(f.txtComponent, Qt::Key_Escape);
    settle();
    EXPECT_EQ(readFile(varnet("qorcomp.lst")), before);
}

TEST_F(PaletteListWindow, AddingAComponentMakesAMissingListAndNeverRepeatsOne)
{
    // Runs one whole entry: the component, a single command ON so that there is something to
    // write, and Escape to finish.
    auto add = [&](const QString &component) {
        frmList::ShowAddComponent("qorcomp.lst");
        frmList &f = frmList::Default();
        for (const QString &text : {component, QStringLiteral("ON")}) {
            f.txtComponent->setText(text);
            key(f.txtComponent, Qt::Key_Return);
        }
        key(f.txtComponent, Qt::Key_Escape);
        settle();
    };
    add("Den");
    // The file did not exist before. It is created with the same two line ends in front of the
    // block that an existing list gets.
    EXPECT_EQ(readFile(varnet("qorcomp.lst")), "\r\n\r\nCOMPONENT=DEN\r\nON\r\n");
    // Listed already (after a lone CR, as the CCF importer writes it).
    writeFile(varnet("qorcomp.lst"), "COMPONENT=LUNET\r\n\rCOMPONENT=KITCHEN\r\n");
    // KITCHEN follows a bare CR, so a search that splits at CRLF alone would miss it. The file
    // must come out unchanged although a command was typed as well.
    add("Kitchen");
    EXPECT_EQ(readFile(varnet("qorcomp.lst")), "COMPONENT=LUNET\r\n\rCOMPONENT=KITCHEN\r\n");
}

TEST_F(PaletteListWindow, EditPaletteOpensTheEditorAndReopensTheWindow)
{
    // The brand file supplies the editor's first tree, while the palette fills the second. POWER
    // is in both and OFF in the brand file alone, which shows that the trees are not mixed up.
    WriteBciFile(varnet("SONY.bci"), counted(std::vector<BCIRecord>{bci("TV", "POWER", code30(1)),
                                                                     bci("TV", "OFF", code30(4))}));
    makePalette("den.pal", {pal("POWER", code30(1)), pal("MUTE", code30(2, false)), pal("MUTE", code30(3, false))});
    frmList *w = openPalette("den.pal");
    ASSERT_NE(w, nullptr);
    w->cmdEdit->click();
    settle();
    EXPECT_TRUE(frmList::PaletteWindows().isEmpty()) << "the palette window closes";
    frmPaletteEd *ed = frmPaletteEd::Instance();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(orvo::ir::EditedPaletteName(), "den.pal");
    EXPECT_EQ(ed->PalettePath(), pallets("den.pal"));
    EXPECT_EQ(ed->lblPaletteName->text(), "den.pal");
    EXPECT_EQ(nodeTexts(ed->tvPalList[0]), (QStringList{"POWER:Cmd", "OFF:Cmd"}));
    EXPECT_EQ(nodeTexts(ed->tvPalList[1]), (QStringList{"POWER:Cmd", "MUTE:ToggleCmd"}));

    // Closing the editor reopens the palette in slot 0 and clears the name of the palette being
    // edited.
    ed->close();
    settle();
    ASSERT_EQ(frmList::PaletteWindows().size(), 1);
    EXPECT_EQ(frmList::PaletteWindows()[0]->Tag(), "PALETTE, 0");
    EXPECT_EQ(frmList::PaletteWindows()[0]->windowTitle(), "den.pal");
    EXPECT_TRUE(orvo::ir::EditedPaletteName().isEmpty());
}

TEST_F(PaletteListWindow, AnEditedPaletteLeftEmptyIsDeleted)
{
    WriteBciFile(varnet("SONY.bci"), counted(std::vector<BCIRecord>{bci("TV", "POWER", code30(1))}));
    makePalette("den.pal", {pal("POWER", code30(1))});
    frmList *w = openPalette("den.pal");
    ASSERT_NE(w, nullptr);
    w->cmdEdit->click();
    settle();
    frmPaletteEd *ed = frmPaletteEd::Instance();
    ASSERT_NE(ed, nullptr);
    // The choice must be set before the right click, because the menu is answered during that
    // click. Index 0 is the first of the two entries checked below.
    menuChoice = 0; // "Delete"
    clickNode(ed->tvPalList[1], 1, Qt::RightButton);
    EXPECT_EQ(shownItems, (QStringList{"Delete", "Delete Palette"}));
    EXPECT_EQ(ed->tvPalList[1]->topLevelItemCount(), 0);
    // The palette's one command is gone, so closing deletes the file instead of saving an empty
    // palette, and no window is reopened for it.
    ed->close();
    settle();
    EXPECT_FALSE(QFileInfo::exists(pallets("den.pal")));
    EXPECT_TRUE(frmList::PaletteWindows().isEmpty());
}

} // namespace
