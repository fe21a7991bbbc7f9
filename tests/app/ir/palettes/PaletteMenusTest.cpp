// The main window's Component and Palette menus open the palette windows,
// after whatever the main window was given before, and "Close All
// Palettes" closes them.
#include "IrFixtures.h"
#include "app/ir/palettes/InstallPalettes.h"
#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/frmPaletteEd.h"
#include "tests/app/shell/ShellFixture.h"

#include <QApplication>
#include <QFile>
#include <sys/stat.h>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include "app/foundation/ProgramSettings.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmCCF.h"
#include "tests/support/PrintQString.h"
#include "tests/support/WindowPlaceCheck.h"

namespace {

using orvo::ir::frmList;

// Installs the palette windows into the main window's load hook, starts the shell, and works its
// menus to see which windows, messages and files result. The order in SetUp matters: an earlier
// hook is set first, then the palettes are installed twice, and only then does the shell fixture
// start, so one load shows whether the hooks are chained properly. Teardown goes the other way,
// closing the windows before the shell and then taking the palettes out again. Default lists are
// replaced as the menus are used, so the tests fetch the list anew after each step.
struct PaletteMenus : orvo::shell::test::ShellFixture {
    void SetUp() override
    {
        // The counter shows that the earlier hook still runs. The second install below must not
        // chain the palettes to themselves or make this hook run twice.
        orvo::shell::frmMain::SetLoadHook([this](orvo::shell::frmMain &) { ++earlierHookRuns; });
        orvo::ir::InstallIrPalettes();
        orvo::ir::InstallIrPalettes();
        ShellFixture::SetUp();
        for (const char *sub : {"Varnet", "Pallets"})
            QDir(root).mkdir(QString::fromLatin1(sub));
    }
    void TearDown() override
    {
        for (auto *p : frmList::PaletteWindows())
            p->close();
        if (auto *f = frmList::DefaultIfLoaded())
            f->close();
        if (auto *ed = orvo::ir::frmPaletteEd::Instance())
            ed->close();
        // deleteLater() waits for an event loop, which a test does not run by itself. Sending the
        // deferred deletes here gets rid of closed windows before the shell is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellFixture::TearDown();
        orvo::ir::RemoveIrPalettes();
        ASSERT_TRUE(orvo::shell::frmMain::LoadHook()) << "the earlier hook is back";
        // The hook captured this fixture, so it is cleared before the fixture object goes away.
        orvo::shell::frmMain::SetLoadHook({});
    }
    // A failed ASSERT_TRUE leaves this helper but not the test that called it. The file is closed
    // when f goes out of scope, so its bytes are on disk on return.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int earlierHookRuns = 0;
};

TEST_F(PaletteMenus, TheBrandListStandsAtTheClientAreasCorner)
{
    // The main window is moved away from the screen's corner and shown before the list opens, so
    // that a list placed at the screen's origin would not pass for one at the client area's
    // corner.
    w->move(160, 110);
    w->resize(1000, 760);
    w->show();
    QCoreApplication::processEvents();
    write(ShellValues::VarnetPath + "/brands.lst", "SONY\r\n");
    item("mnuComponentItem", 0)->trigger();
    frmList *list = frmList::DefaultIfLoaded();
    ASSERT_NE(list, nullptr);
    // The check describes a misplacement in words, so an empty string means that the place is
    // right.
    EXPECT_EQ(orvo::test::describe(orvo::test::checkWindowPlace(list, w, w->ClientHandle(),
                                                                orvo::test::WindowAnchor::ClientTopLeft)),
              QString());
    // Twips become pixels by whole-number division: 3500 / 15 = 233 and 3600 / 15 = 240.
    EXPECT_EQ(list->size(), QSize(3500 / 15, 3600 / 15));
}

TEST_F(PaletteMenus, OpenTheListsAndCloseThePalettes)
{
    EXPECT_EQ(earlierHookRuns, 1) << "once, however often the palettes were installed";
    // The part before the underscore is the menu array and the part after it the index:
    // "mnuComponentItem_3" becomes Item("mnuComponentItem", 3).
    for (const char *name : {"mnuComponentItem_0", "mnuComponentItem_3", "mnuComponentItem_4", "mnuComponentItem_5",
                             "mnuPaletteItem_0", "mnuFileItem_9", "mnuLinksItem_0"})
        EXPECT_TRUE(w->Item(QString::fromLatin1(name).section('_', 0, 0), QString::fromLatin1(name).section('_', 1).toInt())
                        ->isEnabled())
            << name;

    // "Import CCF" and "Select Converted File" (hidden in the delivered
    // menu) cancelled: no importer.
    w->mnuFileItem_Click(9);
    w->mnuFileItem_Click(10);
    // Both file requests are recorded in the order of the calls, so the titles tell which item
    // asked for what.
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[0].title, "Import CCF (Zip or CCF)");
    EXPECT_EQ(dialogs.fileRequests[1].title, "Select CNV");
    EXPECT_EQ(orvo::ir::frmCCF::Instance(), nullptr);

    write(ShellValues::VarnetPath + "/brands.lst", "SONY\r\n");
    item("mnuComponentItem", 0)->trigger();
    ASSERT_NE(frmList::DefaultIfLoaded(), nullptr);
    EXPECT_EQ(frmList::DefaultIfLoaded()->windowTitle(), "BRANDS");

    item("mnuComponentItem", 4)->trigger();
    // The default list changes from brands to adding components. Deferred deletes are sent first
    // and the list is fetched again, as a pointer from before the click may be stale.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(frmList::DefaultIfLoaded(), nullptr);
    EXPECT_EQ(frmList::DefaultIfLoaded()->windowTitle(), "Add Components");
    EXPECT_EQ(frmList::DefaultIfLoaded()->TreeTag(), "cmpnnt.lst");
    item("mnuComponentItem", 5)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmList::DefaultIfLoaded()->TreeTag(), "qorcomp.lst");

    // The input box is answered from a queue, so the brand has to be there before the menu item is
    // triggered. It is stored in capitals and in sorted order, ahead of SONY.
    dialogs.answerInput(QString("Denon"));
    item("mnuComponentItem", 3)->trigger();
    QFile brands(ShellValues::VarnetPath + "/brands.lst");
    ASSERT_TRUE(brands.open(QIODevice::ReadOnly));
    EXPECT_EQ(brands.readAll(), "DENON\r\nSONY\r\n");

    // The palette selection list and a palette window from it.
    std::vector<modVarnet::PaletteRecord> records{irtest::pal("POWER", irtest::code30(1))};
    modVarnet::WritePaletteFile(ShellValues::PalettesPath + "/den.pal", irtest::counted(records));
    w->Menu("mnuPalette")->setEnabled(true);
    item("mnuPaletteItem", 0)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmList *select = frmList::DefaultIfLoaded();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->windowTitle(), "Select Palette");
    ASSERT_EQ(select->fileList->count(), 1);
    select->OpenPaletteWindow("den.pal");
    ASSERT_EQ(frmList::PaletteWindows().size(), 1);

    // A junk palette and a pipe named .pal: refused with a message, no
    // window, no hang, the junk left byte for byte.
    const QByteArray junk(2 * modVarnet::kPaletteRecordSize, 'x');
    QFile junkFile(ShellValues::PalettesPath + "/junk.pal");
    ASSERT_TRUE(junkFile.open(QIODevice::WriteOnly));
    junkFile.write(junk);
    junkFile.close();
    // Opening a pipe for reading blocks until a writer appears, and there is none here. The kind
    // of file must be checked before it is opened, or the test would hang.
    ASSERT_EQ(::mkfifo((ShellValues::PalettesPath + "/pipe.pal").toLocal8Bit().constData(), 0600), 0);
    const std::size_t shownBefore = dialogs.messages.size();
    select->OpenPaletteWindow("junk.pal");
    select->OpenPaletteWindow("pipe.pal");
    // One message for each refused file. Indexing from shownBefore skips those that earlier steps
    // caused.
    ASSERT_EQ(dialogs.messages.size(), shownBefore + 2);
    EXPECT_TRUE(dialogs.messages[shownBefore].prompt.startsWith("junk.pal is not a palette of this program"));
    EXPECT_TRUE(dialogs.messages[shownBefore + 1].prompt.contains("not a regular file"));
    EXPECT_EQ(frmList::PaletteWindows().size(), 1);
    ASSERT_TRUE(junkFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(junkFile.readAll(), junk);

    // "Close All Palettes" (enabled while a project is open).
    w->mnuPaletteItem_Click(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frmList::PaletteWindows().isEmpty());
    EXPECT_NE(frmList::DefaultIfLoaded(), nullptr) << "the selection list stays";
}

} // namespace

namespace {

using orvo::ir::frmCCF;

// Adds what the links editor needs: real mouse events on its tree and a readout of the links menu.
// The popup runner set in the test refers to that test's local variables, so it is removed in
// teardown before the shell goes.
struct LinksEditor : PaletteMenus {
    void TearDown() override
    {
        if (auto *f = frmCCF::Instance())
            f->close();
        orvo::ir::SetPopupRunner({});
        PaletteMenus::TearDown();
    }
    // Takes a 1-based position and sends a press and a release to the viewport, whose coordinates
    // visualItemRect uses. On release the held buttons are NoButton, as Qt reports the state after
    // the event.
    void click(QTreeWidget *tree, int position, Qt::MouseButton button)
    {
        const QPoint at = tree->visualItemRect(tree->topLevelItem(position - 1)).center();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(tree->viewport()->mapToGlobal(at)), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &e);
        }
    }
    // Links start at menu index 3, so a LinkCount of 4 covers the indexes 3 to 6. The result
    // depends on LinkCount being up to date after a deletion.
    QStringList links()
    {
        QStringList l;
        for (int i = 3; i <= ProgramSettings::Instance().LinkCount + 2; ++i)
            l << item("mnuLinksItem", i)->text() + "=" + item("mnuLinksItem", i)->data().toString();
        return l;
    }
};

TEST_F(LinksEditor, EditsTheLinksMenu)
{
    for (int i = 1; i <= 4; ++i)
        w->AddLinkItem(i + 2, QString("Link %1").arg(i), QString("https://example.org/%1").arg(i));
    // The count is set by hand to match the four items added, before the editor is opened and
    // builds its tree.
    ProgramSettings::Instance().LinkCount = 4;
    ASSERT_TRUE(item("mnuLinksItem", 0)->isEnabled());
    item("mnuLinksItem", 0)->trigger();
    frmCCF *f = frmCCF::Instance();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Links Editor");
    EXPECT_EQ(f->tvCNVShow->topLevelItemCount(), 4);

    click(f->tvCNVShow, 3, Qt::LeftButton);
    EXPECT_EQ(f->txtBrand->text(), "https://example.org/3");
    // Typing changes the menu item at once, with the blanks trimmed. Node 3 belongs to index 3 + 2
    // = 5.
    f->txtBrand->setText(" https://example.org/new ");
    EXPECT_EQ(item("mnuLinksItem", 5)->data().toString(), "https://example.org/new");

    QStringList shown;
    int choice = -1;
    // Stands in for showing the menu: it notes the visible entries and, unless choice is negative,
    // stores choice + 1 as the answer. With -1 the menu is looked at and nothing is picked.
    orvo::ir::SetPopupRunner([&](QMenu &menu) {
        shown.clear();
        for (QAction *a : menu.actions())
            if (a->isVisible())
                shown << a->text();
        if (choice >= 0)
            ShellValues::PopupMenuChoice = static_cast<std::uint8_t>(choice + 1);
    });
    // Link 3 was the one clicked with the left button. A right click on link 2 offers the test
    // entry alone, while link 3 below gets the full menu.
    click(f->tvCNVShow, 2, Qt::RightButton);
    EXPECT_EQ(shown, QStringList{"Test Link"});

    // "Delete Link" is the first visible entry but has index 1, because hidden entries count too.
    // The stored answer is therefore 2.
    choice = 1; // "Delete Link"
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    click(f->tvCNVShow, 3, Qt::RightButton);
    EXPECT_EQ(shown, (QStringList{"Delete Link", "Rename Link", "Test Link"}));
    EXPECT_EQ(ProgramSettings::Instance().LinkCount, 3);
    // Link 4 moves down into the freed index 5, so the menu has no gap and the edited third link
    // is gone.
    EXPECT_EQ(links(), (QStringList{"Link 1=https://example.org/1", "Link 2=https://example.org/2",
                                    "Link 4=https://example.org/4"}));
    EXPECT_EQ(f->tvCNVShow->topLevelItemCount(), 3);

    // At 25 links no more are added.
    ProgramSettings::Instance().LinkCount = 25;
    choice = 0;
    f->ShowLinksMenu();
    EXPECT_EQ(dialogs.messages.back().prompt, "Maximum number of Web Links have been reached");
    EXPECT_EQ(f->tvCNVShow->topLevelItemCount(), 3);
    // Brings the count back in line with the three links that exist before teardown closes the
    // editor.
    ProgramSettings::Instance().LinkCount = 3;
}

} // namespace
