// The Marrek editor window as the user works it: opening on a file, the
// remembered place, adding and renaming modules, scenes and memberships,
// levels, and the packing when it closes.
#include "LayoutCheck.h"
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QScrollBar>
#include <QTimer>
#include <QSlider>

#include "X10Fixture.h"
#include "platform/ui/Screen.h"

namespace irtest {
namespace {

using orvo::ir::CMarrekFile;
using orvo::ir::X10Rec;
namespace kind = orvo::ir::x10kind;

class X10WindowTest : public X10Test {
protected:
    // Gives a second view of the work file beside the window's own. Reads see what the window has
    // written meanwhile, so a test can keep one object and read it again after each step.
    CMarrekFile file(const QString &name)
    {
        CMarrekFile f;
        f.SetPath(marrek() + QLatin1Char('/') + name);
        return f;
    }
    std::int32_t settingOf(const char *name)
    {
        // None of the expected settings is -1, so a value that was never filled in cannot pass for
        // a stored one.
        std::int32_t v = -1;
        modVarnet::GetRegLong(QString::fromLatin1(name), v);
        return v;
    }
};

TEST_F(X10WindowTest, BlankFileFirstUseMakesTheFolderAndSitsTopRight)
{
    // The folder must be missing at first, or the check that CreateBlankFile makes it would prove
    // nothing.
    ASSERT_FALSE(QFileInfo::exists(marrek()));
    w->CreateBlankFile();
    w->ShowForm();
    EXPECT_TRUE(QFileInfo(marrek()).isDir());
    EXPECT_EQ(w->X10File(), marrek() + QStringLiteral("/temp.tmp"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Marrek"));
    EXPECT_TRUE(w->isVisible());
    // The window is measured in twips, 15 to the pixel here: 6030 by 6540 twips are 402 by 436
    // pixels.
    EXPECT_EQ(w->size(), QSize(402, 436));
    // Without a remembered place the left edge is the screen width less the window's 6030 twips,
    // which puts the window against the right edge.
    EXPECT_EQ(w->geometry().topLeft(),
              QPoint(orvo::platform::twipsToPixels(orvo::platform::screenWidthTwips() - 6030), 0));
    EXPECT_EQ(w->CurrentHouse(), 0);
    EXPECT_EQ(w->CurrentUnit(), 0);
    EXPECT_TRUE(w->optHouse[0]->isChecked());
    EXPECT_TRUE(w->optUnit[0]->isChecked());
    EXPECT_EQ(w->cmbMod->currentText(), QStringLiteral("LAMP MODULE"));
    // Ten entries are the list without scenes; a scene adds two more.
    EXPECT_EQ(functionTexts().size(), 10);
    const auto problems = orvo::test::checkLayout(w);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    // Closing packs the file and remembers the place.
    w->setGeometry(30, 40, w->width(), w->height());
    w->close();
    // A packed file without records is 46 bytes long.
    EXPECT_EQ(QFileInfo(w->X10File()).size(), 46);
    // Places are stored in twips: 30 pixels are 450 and 40 pixels are 600.
    EXPECT_EQ(settingOf("X10Left"), 450);
    EXPECT_EQ(settingOf("X10Top"), 600);
    EXPECT_EQ(settingOf("X10Width"), 6030);
    EXPECT_EQ(settingOf("X10Height"), 6540);
    // The blank file keeps what was left in it.
    addModule(0, 0);
    w->ShowForm();
    addModule(1, 2);
    w->close();
    w->CreateBlankFile();
    w->ShowForm();
    EXPECT_EQ(w->lvList->topLevelItemCount(), 1);
    // The second opening takes the stored place instead of the top right corner.
    EXPECT_EQ(w->geometry().topLeft(), QPoint(30, 40));
}

TEST_F(X10WindowTest, TheRememberedPlaceIsKeptInsideAndAWindowTooSmallGrowsBack)
{
    // Settings are written before the window is shown, because ShowForm applies them. 9000 twips
    // are 600 pixels, and 7000 are 466.67, rounded to 467.
    modVarnet::SaveRegLong(QStringLiteral("X10Width"), 9000);
    modVarnet::SaveRegLong(QStringLiteral("X10Height"), 7000);
    modVarnet::SaveRegLong(QStringLiteral("X10Left"), -300);
    modVarnet::SaveRegLong(QStringLiteral("X10Top"), 99999999);
    w->CreateBlankFile();
    w->ShowForm();
    EXPECT_EQ(w->size(), QSize(600, 467));
    // The negative left becomes 0, and the huge top is held at the height of the screen.
    EXPECT_EQ(w->geometry().topLeft(), QPoint(0, orvo::platform::twipsToPixels(orvo::platform::screenHeightTwips())));
    // 402 by 436 is also the least size: a smaller one is set back during the resize itself, so
    // the check can follow directly.
    w->resize(200, 200);
    EXPECT_EQ(w->size(), QSize(402, 436));
    // The list and the tree share the height.
    EXPECT_EQ(w->lvList->height(), w->tvMods->height());
    EXPECT_GT(w->tvMods->y(), w->lvList->y() + w->lvList->height());
}

TEST_F(X10WindowTest, TheFileDialogsChooseTheWorkFile)
{
    QDir().mkpath(marrek());
    QString chosen = marrek() + QStringLiteral("/house.mrk");
    // The file must exist on disk, or the dialog would go on to ask whether to create it.
    QFile(chosen).open(QIODevice::WriteOnly);
    dialogs.answerFile({chosen});
    ASSERT_TRUE(w->ShowOpenFileDlg());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].title, QStringLiteral("Select Marrek File"));
    EXPECT_EQ(dialogs.fileRequests[0].initialFolder, marrek());
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("Marrek Files|*.mrk"));
    EXPECT_EQ(w->X10File(), chosen);
    // The title shows the whole path in capitals, while X10File keeps it as chosen.
    EXPECT_EQ(w->Title(), QStringLiteral("Marrek [") + chosen.toUpper() + QStringLiteral("]"));
    // A cancelled dialog returns false and leaves the current work file as it was.
    dialogs.cancelFile();
    EXPECT_FALSE(w->ShowSaveFileDlg());
    EXPECT_EQ(dialogs.fileRequests.back().title, QStringLiteral("Create Marrek File"));
    EXPECT_EQ(w->X10File(), chosen);
    // A name that does not exist is asked about; confirmed, it becomes an
    // empty file.
    const QString fresh = marrek() + QStringLiteral("/fresh.mrk");
    // Two answers are queued because the call opens two dialogs: the file choice first, then the
    // question about the missing file.
    dialogs.answerFile({fresh});
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    // Answering No counts as a cancel, so the former file stays in use.
    EXPECT_FALSE(w->ShowOpenFileDlg());
    EXPECT_EQ(w->X10File(), chosen);
    EXPECT_TRUE(dialogs.messages.back().prompt.contains(QStringLiteral("This file does not exist.")));
    dialogs.answerFile({fresh});
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    ASSERT_TRUE(w->ShowOpenFileDlg());
    EXPECT_EQ(w->X10File(), fresh);
    chosen = fresh;
    w->ShowForm();
    // The caption taken from the file reaches the window once it is shown.
    EXPECT_EQ(w->windowTitle(), w->Title());
    EXPECT_EQ(w->lvList->topLevelItemCount(), 0);
    w->close();
    // The file confirmed above was created empty and has the size of a packed file without
    // records.
    EXPECT_EQ(QFileInfo(chosen).size(), 46);
}

TEST_F(X10WindowTest, ChoosingAnotherFileWhileShownPacksTheNewOne)
{
    openOn("one.mrk");
    // House B is added before house A, an order that packing would turn round. That makes the
    // comparison at the end able to notice a file that was packed.
    addModule(1, 0);
    addModule(0, 0);
    const QByteArray unpacked = [&] {
        QFile f(w->X10File());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The second file is written directly, past the window, with house 3 before house 2, so it is
    // out of order when it is opened.
    CMarrekFile two = file("two.mrk");
    X10Rec later;
    later.Kind = kind::Lamp;
    later.House = 3;
    // Names are stored at a fixed width of 20 characters, filled up with blanks.
    later.Name = X10Rec::PadName(QStringLiteral("Late"));
    two.Append(later);
    later.House = 2;
    two.Append(later);
    openOn("two.mrk");
    // Packing sorts modules by house, so the record appended last now comes first.
    EXPECT_EQ(two.Items()[0].House, 2) << "the new file is packed";
    QFile f(marrek() + QStringLiteral("/one.mrk"));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), unpacked) << "the file shown before is not";
}

TEST_F(X10WindowTest, AddingModules)
{
    openOn("mods.mrk");
    EXPECT_EQ(menus.size(), 0);
    addModule(1, 2, 1);
    EXPECT_EQ(menus.back(), QStringLiteral("Add Module"));
    CMarrekFile f = file("mods.mrk");
    // Read counts records from 1, whereas Items is indexed from 0.
    ASSERT_EQ(f.Count(), 1);
    X10Rec r = f.Read(1);
    EXPECT_EQ(r.Kind, kind::Appliance);
    EXPECT_EQ(r.House, 1);
    EXPECT_EQ(r.Unit, 2);
    // The file keeps the name padded to 20 characters; the list shows it without the blanks.
    EXPECT_EQ(r.Name, QStringLiteral("APPLIANCE MODULE    "));
    // There is one level for each of the four scene numbers, and each starts at 100 %.
    EXPECT_EQ(r.Level, (std::array<std::uint8_t, 4>{100, 100, 100, 100}));
    QTreeWidgetItem *item = listItem(QStringLiteral("B"), QStringLiteral("3"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(0), QStringLiteral("APPLIANCE MODULE"));
    // A new module becomes the selected one.
    EXPECT_TRUE(item->isSelected());

    // The same house and unit again: the duplicate box, nothing written.
    addModule(1, 2);
    // The second try uses the lamp type while the stored module is an appliance: the address alone
    // makes a duplicate.
    ASSERT_FALSE(dialogs.messages.empty());
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("Another module already is set to this House/Unit Code!"));
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Duplicate"));
    EXPECT_EQ(f.Count(), 1);

    // Without a unit: message 31.
    w->optUnit[2]->click();
    EXPECT_EQ(w->CurrentUnit(), 255);
    // A group of radio buttons normally keeps one checked, so clearing the unit has to uncheck the
    // buttons themselves, not just the stored number.
    for (QRadioButton *b : w->optUnit)
        EXPECT_FALSE(b->isChecked());
    // The menu is used directly because addModule would press a unit button again and so supply
    // the address that has to be missing.
    chooseFromMenu(w->lvList, nullptr, QStringLiteral("Add Module"));
    EXPECT_EQ(dialogs.messages.back().prompt, QStringLiteral("A module has to have a Unit address assigned!"));
    EXPECT_EQ(f.Count(), 1);
}

TEST_F(X10WindowTest, ShowingAModuleSetsItsButtonsAndTypeAndRepairsItsAddress)
{
    openOn("show.mrk");
    addModule(1, 2, 2);
    addModule(4, 7, 0);
    // The module added last is selected, so this click is a change of selection and brings the
    // other module's address and type into the controls.
    clickItem(w->lvList, listItem(QStringLiteral("B"), QStringLiteral("3")));
    EXPECT_TRUE(w->optHouse[1]->isChecked());
    EXPECT_TRUE(w->optUnit[2]->isChecked());
    EXPECT_EQ(w->cmbMod->currentIndex(), 2);
    // A house button of another house unselects the list.
    w->optHouse[3]->click();
    EXPECT_TRUE(w->lvList->selectedItems().isEmpty());
    // A damaged record is shown as house A unit 1 and written so.
    CMarrekFile f = file("show.mrk");
    // Record 2 is the module added second. Houses and units run from 0 to 15, so both 20 and 30
    // are out of range.
    X10Rec r = f.Read(2);
    r.House = 20;
    r.Unit = 30;
    f.Write(2, r);
    // The record was changed behind the window's back, so the list has to be loaded again to show
    // it.
    w->dispMods();
    // An address out of range has no letter or number to show, so both columns are empty.
    QTreeWidgetItem *bad = listItem(QString(), QString());
    ASSERT_NE(bad, nullptr);
    clickItem(w->lvList, bad);
    // Selecting the item is what writes the repair; loading the list still showed the empty
    // columns.
    EXPECT_EQ(f.Read(2).House, 0);
    EXPECT_EQ(f.Read(2).Unit, 0);
    EXPECT_TRUE(w->optHouse[0]->isChecked());
}

TEST_F(X10WindowTest, RenamingAModule)
{
    openOn("names.mrk");
    addModule(0, 0);
    addScene(0);
    // The module joins a scene first, so that the renames have a second place to reach: the
    // caption of its member node.
    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(0));
    struct Case {
        const char *typed;
        const char *stored;
    };
    // Outer blanks are cut and the rest padded to 20. A name of blanks alone is rejected, which is
    // why the second row still expects the first row's name. The third has 25 letters and keeps
    // the first 20. The rows run on the same module, so their order matters.
    const Case cases[] = {
        {"  Desk Lamp  ", "Desk Lamp           "},
        {"     ", "Desk Lamp           "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        chooseFromMenu(w->lvList, listItem("A", "1"), QStringLiteral("Rename"));
        typeLabel(w->lvList, QString::fromLatin1(c.typed));
        EXPECT_EQ(file("names.mrk").Read(1).Name, QString::fromLatin1(c.stored));
    }
    // A click on a module offers these two entries, a click beside the modules offers Add Module.
    EXPECT_EQ(menus.back(), QStringLiteral("Rename|Delete Module"));
    QTreeWidgetItem *member = w->tvMods->topLevelItem(0)->child(0);
    ASSERT_NE(member, nullptr);
    // The member's caption is the module's name followed by its level in this scene.
    EXPECT_EQ(member->text(0), QStringLiteral("ABCDEFGHIJKLMNOPQRST 100%"));
}

TEST_F(X10WindowTest, ScenesTakeTheLowestFreeNumberAndBringTheSceneEntries)
{
    openOn("scenes.mrk");
    // One more than fits: a house has room for four scenes of this kind.
    for (int i = 0; i < 5; ++i)
        addScene(0);
    EXPECT_EQ(menus.back(), QStringLiteral("Add Light/Appliance Scene|Add Shutter Scene"));
    EXPECT_EQ(sceneTexts(), QStringList({"(A-1) L/A Scene           ", "(A-2) L/A Scene           ",
                                          "(A-3) L/A Scene           ", "(A-4) L/A Scene           "}));
    EXPECT_TRUE(dialogs.messages.empty()) << "a fifth scene is silently not added";
    addScene(0, true);
    EXPECT_EQ(sceneTexts().size(), 5);
    // Shutter scenes are numbered apart from light scenes, so the first one is 1 even though four
    // light scenes exist.
    EXPECT_EQ(sceneTexts().back(), QStringLiteral("(A-1) Shutter Scene       "));
    EXPECT_EQ(functionTexts().size(), 12);
    // The entry names the scene that is current, here the shutter scene just added.
    EXPECT_EQ(functionTexts()[10], QStringLiteral("Scene Cmd - (A-1)"));
    EXPECT_EQ(functionTexts()[11], QStringLiteral("Scenes Setup"));

    // Delete scene 2 (answering the warning), then add: number 2 again.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    chooseFromMenu(w->tvMods, w->tvMods->topLevelItem(1), QStringLiteral("Delete This Scene"));
    EXPECT_EQ(menus.back(), QStringLiteral("Rename|Delete This Scene"));
    EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("Warning"));
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("This will delete any modules that may be under this scene!\r\nDo you want to continue?"));
    EXPECT_EQ(sceneTexts().size(), 4);
    // A No keeps it.
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    chooseFromMenu(w->tvMods, w->tvMods->topLevelItem(0), QStringLiteral("Delete This Scene"));
    EXPECT_EQ(sceneTexts().size(), 4);
    addScene(0);
    // Scenes 1, 3 and 4 are left, so the lowest free number is 2, not 5.
    EXPECT_TRUE(sceneTexts().contains(QStringLiteral("(A-2) L/A Scene           ")));

    // Deleting every scene takes the two entries away again.
    while (w->tvMods->topLevelItemCount() > 0) {
        dialogs.answerMessage(orvo::ui::MsgResult::Yes);
        chooseFromMenu(w->tvMods, w->tvMods->topLevelItem(0), QStringLiteral("Delete This Scene"));
    }
    EXPECT_EQ(functionTexts().size(), 10);
}

TEST_F(X10WindowTest, RenamingAScene)
{
    openOn("rename.mrk");
    addScene(0);
    struct Case {
        const char *typed;
        const char *stored;
    };
    // A typed prefix such as (A-1) is dropped before the name is trimmed, padded to 20 characters
    // or cut to them. If nothing is left, the default name returns instead of the former one,
    // unlike for a module: the third row gives L/A Scene and not Living. The last row types 24
    // digits and keeps 20.
    const Case cases[] = {
        {"(A-1)   Living   ", "Living              "},
        {"  Living  ", "Living              "},
        {"(A-1) ", "L/A Scene           "},
        {"(A-1) 123456789012345678901234", "12345678901234567890"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        chooseFromMenu(w->tvMods, w->tvMods->topLevelItem(0), QStringLiteral("Rename"));
        typeLabel(w->tvMods, QString::fromLatin1(c.typed));
        EXPECT_EQ(file("rename.mrk").Read(1).Name, QString::fromLatin1(c.stored));
        // The node is labelled with the prefix again whatever was typed, and shows the name with
        // its padding.
        EXPECT_EQ(w->tvMods->topLevelItem(0)->text(0), QStringLiteral("(A-1) ") + QString::fromLatin1(c.stored));
    }
}

TEST_F(X10WindowTest, MembersByDragAndDrop)
{
    openOn("members.mrk");
    addModule(0, 0, 0); // lamp A1
    addModule(0, 1, 2); // shutter A2
    addModule(1, 0, 0); // lamp B1
    addModule(0, 2, 3); // temperature A3
    addScene(0);        // L/A scene A-1
    addScene(0, true);  // shutter scene A-1
    QTreeWidgetItem *light = w->tvMods->topLevelItem(0);
    QTreeWidgetItem *shutter = w->tvMods->topLevelItem(1);
    // The steps below address the scenes by position, so the test stops if the light scene is not
    // the first.
    ASSERT_TRUE(light->text(0).contains("L/A"));

    dragOnto(listItem("A", "1"), light);
    // The node is fetched again after a drop, since the tree may have been rebuilt and the old
    // pointer may no longer be valid.
    light = w->tvMods->topLevelItem(0);
    ASSERT_EQ(light->childCount(), 1);
    EXPECT_EQ(light->child(0)->text(0), QStringLiteral("LAMP MODULE 100%"));
    EXPECT_TRUE(light->isExpanded());
    // Again: still one member node.
    dragOnto(listItem("A", "1"), light);
    EXPECT_EQ(w->tvMods->topLevelItem(0)->childCount(), 1);
    // A lamp over a shutter scene, a lamp of another house: nothing.
    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(1));
    EXPECT_EQ(w->tvMods->topLevelItem(1)->childCount(), 0);
    // A refused drop also leaves nothing selected in the tree.
    EXPECT_TRUE(w->tvMods->selectedItems().isEmpty());
    // The kind fits this time, but the scene belongs to house A and the lamp to house B.
    dragOnto(listItem("B", "1"), w->tvMods->topLevelItem(0));
    EXPECT_EQ(w->tvMods->topLevelItem(0)->childCount(), 1);
    // The shutter goes into the shutter scene.
    dragOnto(listItem("A", "2"), w->tvMods->topLevelItem(1));
    EXPECT_EQ(w->tvMods->topLevelItem(1)->childCount(), 1);
    // A temperature module is not dragged at all.
    bool ran = false;
    // The runner would set the flag on its first line, so a flag still false means the drag never
    // began.
    dragOnto(listItem("A", "3"), w->tvMods->topLevelItem(0), &ran);
    EXPECT_FALSE(ran);

    CMarrekFile f = file("members.mrk");
    // The records are in the order of adding: 1 is lamp A1, 2 shutter A2, 3 lamp B1. Member[0]
    // belongs to scene number 1; the lamp has it from the light scene and the shutter from the
    // shutter scene, which share that number.
    EXPECT_EQ(f.Read(1).Member[0], 1);
    EXPECT_EQ(f.Read(3).Member[0], 0);
    EXPECT_EQ(f.Read(2).Member[0], 1);

    // Out of the scene by the member's menu; the module stays.
    shutter = w->tvMods->topLevelItem(1);
    chooseFromMenu(w->tvMods, shutter->child(0), QStringLiteral("Delete from this Scene"));
    EXPECT_EQ(menus.back(), QStringLiteral("Delete from this Scene"));
    EXPECT_EQ(w->tvMods->topLevelItem(1)->childCount(), 0);
    // The record remains and only its mark for scene 1 is cleared.
    EXPECT_EQ(f.Read(2).Member[0], 0);
    // Deleting a scene ends only its memberships.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    chooseFromMenu(w->tvMods, w->tvMods->topLevelItem(0), QStringLiteral("Delete This Scene"));
    EXPECT_EQ(w->lvList->topLevelItemCount(), 4);
    // The marks live in the module records, so deleting a scene has to clear them there as well.
    EXPECT_EQ(f.Read(1).Member[0], 0);
    // The new scene gets number 1 again. Had a mark been left behind, the old lamp would turn up
    // in it at once.
    addScene(0);
    EXPECT_EQ(w->tvMods->topLevelItem(0)->childCount() + w->tvMods->topLevelItem(1)->childCount(), 0);
}

TEST_F(X10WindowTest, LevelsOfMembers)
{
    openOn("levels.mrk");
    addModule(0, 0);
    addScene(0);
    dragOnto(listItem("A", "1"), w->tvMods->topLevelItem(0));
    QTreeWidgetItem *member = w->tvMods->topLevelItem(0)->child(0);
    // Selecting a member enables the slider, loads the stored level and makes its scene current.
    clickItem(w->tvMods, member);
    EXPECT_TRUE(w->slLevel2->isEnabled());
    EXPECT_EQ(w->slLevel2->value(), 100);
    EXPECT_EQ(w->CurrentScene(), 1);
    // Digit 7 on the member node: 70 % at once in the file.
    QKeyEvent seven(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
    // Sent to the tree and not to the slider: the tree passes the digit on as tens of percent for
    // the selected member.
    QApplication::sendEvent(w->tvMods, &seven);
    EXPECT_EQ(w->slLevel2->value(), 70);
    EXPECT_EQ(w->lblLevel->text(), QStringLiteral("Scene Module Level 70%"));
    EXPECT_EQ(member->text(0), QStringLiteral("LAMP MODULE 70%"));
    CMarrekFile f = file("levels.mrk");
    EXPECT_EQ(f.Read(1).Level[0], 70);
    // The slider's own move writes when the button is let go.
    w->slLevel2->triggerAction(QAbstractSlider::SliderSingleStepSub);
    // The caption follows the slider at once, while the file still holds 70 until the release, so
    // a long pull does not write at every step.
    EXPECT_EQ(member->text(0), QStringLiteral("LAMP MODULE 69%"));
    EXPECT_EQ(f.Read(1).Level[0], 70);
    // The release is sent by itself; it is this event that stores the level.
    mouse(w->slLevel2, QEvent::MouseButtonRelease, QPoint(1, 1), Qt::LeftButton);
    EXPECT_EQ(f.Read(1).Level[0], 69);
    // A stored 150 shows as 100 and is written so.
    X10Rec r = f.Read(1);
    r.Level[0] = 150;
    // Written past the window, as a damaged file would have it.
    f.Write(1, r);
    // The scene node is selected in between so that the next click on the member is a fresh
    // selection that reads the record again. A scene has no level of its own, hence the disabled
    // slider.
    clickItem(w->tvMods, w->tvMods->topLevelItem(0));
    EXPECT_FALSE(w->slLevel2->isEnabled());
    clickItem(w->tvMods, member);
    EXPECT_EQ(w->slLevel2->value(), 100);
    // Showing the member is enough to correct the stored value; no slider move is needed.
    EXPECT_EQ(f.Read(1).Level[0], 100);
    // A scene node takes no digit.
    clickItem(w->tvMods, w->tvMods->topLevelItem(0));
    QKeyEvent three(QEvent::KeyPress, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    QApplication::sendEvent(w->tvMods, &three);
    // The digit 3 would have made this 30 had it reached the member selected before.
    EXPECT_EQ(f.Read(1).Level[0], 100);
}

TEST_F(X10WindowTest, WhereADraggedModuleIsTellsTheDragTimer)
{
    openOn("scroll.mrk");
    addModule(0, 0);
    // Two houses with four scenes of each of the two kinds make sixteen nodes, enough to give the
    // tree a scroll range.
    for (int house = 0; house < 2; ++house)
        for (int i = 0; i < 4; ++i) {
            addScene(house);
            addScene(house, true);
        }
    w->optHouse[0]->click();
    std::vector<std::pair<const char *, std::int32_t>> seen;
    int scrolledBy = 0;
    // This runner makes no drop. It visits three places during one drag and notes the scroll state
    // after each, since the state matters only while the drag runs.
    orvo::ir::frmX10::SetDragRunner([&](QDrag &drag) {
        auto over = [&](QWidget *target, QPoint at) {
            QDragEnterEvent enter(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            QDragMoveEvent move(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &move);
        };
        // The positions are in the window's own coordinates, because the events go to the window
        // and not to the control under the pointer.
        over(w, w->fHouse->geometry().center());
        seen.push_back({"house frame", orvo::ir::DragScrollState});
        over(w, w->lblLevel->geometry().center());
        seen.push_back({"level label", orvo::ir::DragScrollState});
        // The tree starts at its lower end so that there is room to scroll up. The state left by
        // the level label is still in force, so this step must come before the pointer moves over
        // the tree.
        w->tvMods->verticalScrollBar()->setValue(w->tvMods->verticalScrollBar()->maximum());
        const int top = w->tvMods->verticalScrollBar()->value();
        // The timer's handler is called directly instead of waiting for it to fire, which makes
        // the result independent of timing.
        w->timerDrag_Timer();
        // Positive when the scroll bar value went down, which means upwards in the tree.
        scrolledBy = top - w->tvMods->verticalScrollBar()->value();
        over(w->tvMods->viewport(), QPoint(5, 5));
        seen.push_back({"tree", orvo::ir::DragScrollState});
        EXPECT_TRUE(w->timerDrag->isActive());
    });
    clickItem(w->lvList, listItem("A", "1"));
    const QPoint from = centre(w->lvList, listItem("A", "1"));
    mouse(w->lvList->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
    // The drag begins and ends within this move. No release follows, so the stopped timer checked
    // below is owed to the end of the drag itself.
    mouse(w->lvList->viewport(), QEvent::MouseMove, from + QPoint(10, 0), Qt::LeftButton);
    // Also shows that the drag ran at all; the entries below could not be read otherwise.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, -1);
    EXPECT_EQ(seen[1].second, 1);
    EXPECT_EQ(seen[2].second, 0);
    // Without a scroll range the handler could not move anything, and the next check would fail
    // for the wrong reason.
    ASSERT_GT(w->tvMods->verticalScrollBar()->maximum(), 0) << "sixteen scenes fill the tree";
    EXPECT_GT(scrolledBy, 0) << "above the tree it scrolls up";
    EXPECT_FALSE(w->timerDrag->isActive()) << "the drag is over";
}

TEST_F(X10WindowTest, FunctionListAndPresetSlider)
{
    openOn("func.mrk");
    EXPECT_EQ(w->CurrentFunc(), 0);
    clickFunction(0);
    EXPECT_EQ(w->CurrentFunc(), 255) << "the current entry clicked again is unselected";
    EXPECT_TRUE(w->lstFunc->selectedItems().isEmpty());
    clickFunction(2);
    EXPECT_EQ(w->CurrentFunc(), 2);
    // One page step down ends at 90 %. Moving the slider picks entry 9 by itself and writes the
    // level into its text.
    w->slLevel->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(w->CurrentFunc(), 9);
    EXPECT_EQ(w->lstFunc->currentRow(), 9);
    EXPECT_EQ(w->lstFunc->item(9)->text(), QStringLiteral("Preset Level 90%"));
}

TEST_F(X10WindowTest, SortingTheListByAColumn)
{
    openOn("sort.mrk");
    // Houses C, A and B are added in that order, so neither the order of adding nor its reverse is
    // the sorted one.
    addModule(2, 0);
    addModule(0, 5);
    addModule(1, 3);
    // The header's signal is raised directly, so no header position has to be worked out. Column 1
    // is the house.
    w->lvList->header()->sectionClicked(1);
    EXPECT_EQ(w->lvList->topLevelItem(0)->text(1), QStringLiteral("A"));
    EXPECT_EQ(w->lvList->topLevelItem(2)->text(1), QStringLiteral("C"));
    // A second click on a header usually reverses the order in such lists; here it must sort
    // upwards again.
    w->lvList->header()->sectionClicked(1);
    EXPECT_EQ(w->lvList->topLevelItem(0)->text(1), QStringLiteral("A")) << "a click keeps the direction";
}

TEST_F(X10WindowTest, ClosingPacksScenesBeforeModules)
{
    openOn("pack.mrk");
    // Modules and scenes are added in mixed order, and module B3 before A5, so each rule of the
    // packing has something to move.
    addModule(1, 2);
    addScene(0);
    addScene(0);
    addModule(0, 4);
    w->close();
    // Read from the file after closing, since the packing takes place on close.
    const auto items = file("pack.mrk").Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].Kind, kind::LightScene);
    EXPECT_EQ(items[0].SceneNumber, 1);
    EXPECT_EQ(items[1].SceneNumber, 2);
    // Behind the two scenes the modules follow by house: A5 first although it was added last, then
    // B3.
    EXPECT_EQ(items[2].House, 0);
    EXPECT_EQ(items[3].House, 1);
    EXPECT_FALSE(w->Shown());
}

} // namespace
} // namespace irtest
