// The main window's menus reach the RS-232 library once it is installed.
#include "MainWindowFixture.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/rs232/CRS232FrmPalList.h"
#include "app/rs232/FRS23PalEdit.h"
#include "app/rs232/FRS232PalList.h"
#include "app/rs232/FRs232BrandComp.h"
#include "app/rs232/FRs232PalEntries.h"
#include "app/rs232/MRs232ObjHandles.h"
#include "app/rs232/Rs232Install.h"
#include "app/rs232/Rs232Windows.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/support/PrintQString.h"
#include "tests/support/WindowPlaceCheck.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>

using namespace orvo::shell;
using namespace orvo::rs232;

namespace {

// Runs the main window with the program's parts and the RS-232 library installed around it, and
// checks what its menu items open, close and place. The base fixture owns the window w, and the
// overrides here add and take away what it needs. The tests create a project, write brand or
// palette files under home(), call the window's click handlers, and then look the opened windows
// up through their Loaded() functions or the palette list manager. Files must be on disk before
// the click that shows them.
class Rs232Menus : public mainwindowtest::MainWindowTest {
protected:
    void installParts() override
    {
        // The tests write brands.lst into this folder, and opening a file for writing does not
        // create a missing folder.
        QDir(home()).mkdir(QStringLiteral("Varnet"));
        InstallProgramParts();
        InstallRs232Library();
    }
    void removeParts() override
    {
        RemoveProgramParts();
        // The paths are static and would otherwise carry this test's folders into the next one.
        ShellValues::FillPaths(QString(), QString());
    }
    QAction *item(const char *array, int index) { return w->Item(QString::fromLatin1(array), index); }
    // ASSERT_TRUE needs a function returning void, and its failure leaves only this helper, not
    // the calling test. The file is closed when f goes out of scope, so the bytes are on disk for
    // the caller's next step.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A palette "a.rsl" of one command, "ON".
    void writePalette()
    {
        QByteArray record(178, '\0');
        record[2] = 1;
        record[102] = 1;
        // Blanks fill bytes 106 to 165, and the name at 146 lies among them, so the blanks must go
        // in first. Both replacements are as long as what they replace, which keeps the record at
        // 178 bytes.
        record.replace(106, 60, QByteArray(60, ' '));
        record.replace(146, 2, "ON");
        write(home() + QStringLiteral("/RS232Pals/a.rsl"), record);
    }
};

} // namespace

TEST_F(Rs232Menus, TheLibraryLivesWithTheMainWindow)
{
    EXPECT_NE(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
    EXPECT_NE(MRs232ObjHandles::RS232FrmListObj(), nullptr);
    // Deleting the window inside the test lets the next line see that the library's handler goes
    // with it.
    delete w.data();
    EXPECT_EQ(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
}

TEST_F(Rs232Menus, ThePaletteEditorItemIsOfferedForAnEightZoneProjectAndOpensTheBrands)
{
    QAction *editor = item("mnuComponentItem", 1);
    EXPECT_FALSE(editor->isVisible());
    // The first project is the counterexample: an open project alone must not bring the item up.
    env().CreateLunetProject(ShellValues::ProjectsPath + QStringLiteral("/four.pjd"));
    EXPECT_FALSE(editor->isVisible());
    env().CreateTesselProject(ShellValues::ProjectsPath + QStringLiteral("/eight.pjd"));
    ASSERT_TRUE(env().IsFileOpen());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isEnabled());

    write(home() + QStringLiteral("/Varnet/brands.lst"), "Acme\r\n");
    w->mnuComponentItem_Click(1);
    FRs232BrandComp *browser = FRs232BrandComp::Loaded();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle(), QStringLiteral("BRANDS"));
}

TEST_F(Rs232Menus, SelectPaletteShowsTheListAndCloseAllClosesPalettesAndTheEditor)
{
    env().CreateTesselProject(ShellValues::ProjectsPath + QStringLiteral("/eight.pjd"));
    writePalette();
    ASSERT_TRUE(item("mnuPaletteItem", 4)->isEnabled());
    w->mnuPaletteItem_Click(4);
    ASSERT_NE(FRS232PalList::Loaded(), nullptr);
    CRS232FrmPalList &manager = *MRs232ObjHandles::RS232FrmListObj();
    manager.ShowForm(QStringLiteral("a.rsl"));
    ASSERT_NE(manager.Form(1), nullptr);
    // An empty component is enough here; it only puts the editor on screen, so that item 5 has
    // both kinds of window to close.
    FRS23PalEdit::Load().ShowForm(std::make_shared<CRs232Component>());
    w->mnuPaletteItem_Click(5);
    // No event loop runs in the test, so deletions put off with deleteLater are carried out by
    // hand before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(manager.Form(1), nullptr);
    EXPECT_EQ(FRS23PalEdit::Loaded(), nullptr);
}

TEST_F(Rs232Menus, TheLibrarysWindowsStandInTheMainWindowsClientArea)
{
    using orvo::test::WindowAnchor;
    using orvo::test::checkWindowPlace;
    using orvo::test::describe;
    // Away from the screen's corner, a window placed against the screen cannot pass for one placed
    // against the client area.
    w->move(200, 150);
    w->resize(1100, 800);
    w->show();
    QWidget *client = w->ClientHandle();
    env().CreateTesselProject(ShellValues::ProjectsPath + QStringLiteral("/eight.pjd"));
    write(home() + QStringLiteral("/Varnet/brands.lst"), "Acme\r\n");

    w->mnuComponentItem_Click(1);
    FRs232BrandComp *browser = FRs232BrandComp::Loaded();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(describe(checkWindowPlace(browser, w, client, WindowAnchor::ClientTopLeft)), QString());
    // Sizes are in twips, 15 to the pixel, and the division drops the remainder: 3500 / 15 is 233
    // and 3600 / 15 is 240.
    EXPECT_EQ(browser->size(), QSize(3500 / 15, 3600 / 15));

    writePalette();
    w->mnuPaletteItem_Click(4);
    FRS232PalList *list = FRS232PalList::Loaded();
    ASSERT_NE(list, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FRs232BrandComp::Loaded(), nullptr);
    // The list's left edge is 3450 twips, or 230 pixels, short of the client area's right edge.
    EXPECT_EQ(describe(checkWindowPlace(list, w, client, WindowAnchor::ClientTopLeft,
                                        mainClientTwips().width() - 3450)),
              QString());

    // A reference, so the checks after the close read what closing wrote back. The left and top
    // are multiples of 15, 20 and 30 pixels, and lose nothing in whole pixels.
    PalettePlace &five = ProgramSettings::Instance().Palettes[5];
    five = {300, 450, 2400, 3000};
    CRS232FrmPalList &manager = *MRs232ObjHandles::RS232FrmListObj();
    manager.ShowForm(QStringLiteral("a.rsl"));
    FRs232PalEntries *palette = manager.Form(1);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(describe(checkWindowPlace(palette, w, client, WindowAnchor::ClientTopLeft, 300, 450)), QString());
    // The place it is closed at is the place it opens at again.
    palette->close();
    EXPECT_EQ(five.Left, 300);
    EXPECT_EQ(five.Top, 450);
    manager.ShowForm(QStringLiteral("a.rsl"));
    ASSERT_NE(manager.Form(1), nullptr);
    // The form is fetched from the manager again; the earlier pointer belongs to the window that
    // was closed.
    EXPECT_EQ(describe(checkWindowPlace(manager.Form(1), w, client, WindowAnchor::ClientTopLeft, 300, 450)), QString());

    // The palette editor is a child window of the client area at its corner,
    // without a maximise button.
    FRS23PalEdit &editor = FRS23PalEdit::Load();
    editor.ShowForm(std::make_shared<CRs232Component>());
    auto *frame = qobject_cast<QMdiSubWindow *>(editor.parentWidget());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->mdiArea(), w->ClientHandle());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(frame->windowTitle(), editor.windowTitle());
    EXPECT_EQ(describe(checkWindowPlace(&editor, w, client, WindowAnchor::ClientTopLeft)), QString());
    EXPECT_EQ(editor.size(), QSize(6900 / 15, 5670 / 15));
    // The frame grows by 100 and shrinks by 50, yet the editor inside must stay at 460 by 378
    // pixels.
    frame->resize(frame->width() + 100, frame->height() - 50);
    EXPECT_EQ(editor.size(), QSize(6900 / 15, 5670 / 15));
    frame->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FRS23PalEdit::Loaded(), nullptr);
}
