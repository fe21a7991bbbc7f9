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
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>

using namespace orvo::shell;
using namespace orvo::rs232;

namespace {

class Rs232Menus : public mainwindowtest::MainWindowTest {
protected:
    void installParts() override
    {
        QDir(home()).mkdir(QStringLiteral("Varnet"));
        InstallProgramParts();
        InstallRs232Library();
    }
    void removeParts() override
    {
        RemoveProgramParts();
        ShellValues::FillPaths(QString(), QString());
    }
    QAction *item(const char *array, int index) { return w->Item(QString::fromLatin1(array), index); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

} // namespace

TEST_F(Rs232Menus, TheLibraryLivesWithTheMainWindow)
{
    EXPECT_NE(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
    EXPECT_NE(MRs232ObjHandles::RS232FrmListObj(), nullptr);
    delete w.data();
    EXPECT_EQ(MRs232ObjHandles::RS232FileHandlerObj(), nullptr);
}

TEST_F(Rs232Menus, ThePaletteEditorItemIsOfferedForAnEightZoneProjectAndOpensTheBrands)
{
    QAction *editor = item("mnuComponentItem", 1);
    EXPECT_FALSE(editor->isVisible());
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
    QByteArray record(178, '\0');
    record[2] = 1;
    record[102] = 1;
    record.replace(106, 60, QByteArray(60, ' '));
    record.replace(146, 2, "ON");
    write(home() + QStringLiteral("/RS232Pals/a.rsl"), record);
    ASSERT_TRUE(item("mnuPaletteItem", 4)->isEnabled());
    w->mnuPaletteItem_Click(4);
    ASSERT_NE(FRS232PalList::Loaded(), nullptr);
    CRS232FrmPalList &manager = *MRs232ObjHandles::RS232FrmListObj();
    manager.ShowForm(QStringLiteral("a.rsl"));
    ASSERT_NE(manager.Form(1), nullptr);
    FRS23PalEdit::Load().ShowForm(std::make_shared<CRs232Component>());
    w->mnuPaletteItem_Click(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(manager.Form(1), nullptr);
    EXPECT_EQ(FRS23PalEdit::Loaded(), nullptr);
}
