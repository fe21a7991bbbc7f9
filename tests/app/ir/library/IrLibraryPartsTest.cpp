// The main window with the IR library parts installed: its X10 items and
// its "IR Library" item open their windows, and the library is loaded with
// the application-wide objects.
#include <QDir>
#include <QTreeWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "app/ir/library/FUEILibrary.h"
#include "app/ir/library/IrLibraryParts.h"
#include "app/ir/library/UEILibrary.h"
#include "app/ir/library/frmX10.h"
#include "tests/app/shell/ShellFixture.h"

namespace irtest {
namespace {

class IrLibraryPartsTest : public orvo::shell::test::ShellFixture {
protected:
    void SetUp() override
    {
        QDir(root).mkpath(QStringLiteral("Pallets"));
        QFile f(root + QStringLiteral("/Pallets/IRLibrary.xml"));
        f.open(QIODevice::WriteOnly);
        f.write("<L><Component Name=\"TV\"/><Component Name=\"VCR\"/></L>");
        f.close();
        orvo::ir::InstallIrLibraryParts();
        orvo::ir::InstallIrLibraryParts();
        ShellFixture::SetUp();
    }
    void TearDown() override
    {
        ShellFixture::TearDown();
        orvo::ir::RemoveIrLibraryParts();
    }
};

TEST_F(IrLibraryPartsTest, TheMenusOpenTheWindows)
{
    ASSERT_TRUE(orvo::ir::MUEIObjectHandles::UEIComponentList()) << "loaded with the main window's objects";
    // The library is offered with an eight-zone project.
    openProject(project(QStringLiteral("house-sarvel.pjd")));
    QAction *library = item("mnuPaletteItem", 3);
    ASSERT_TRUE(library->isEnabled());
    library->trigger();
    orvo::ir::FUEILibrary *lib = orvo::ir::FUEILibrary::Window();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->tvUEI->topLevelItem(0)->childCount(), 2);
    EXPECT_TRUE(qobject_cast<QMdiSubWindow *>(lib->parentWidget())) << "a child of the client area";

    QAction *blank = item("mnuX10Items", 3);
    ASSERT_TRUE(blank->isEnabled());
    blank->trigger();
    orvo::ir::frmX10 &x10 = orvo::ir::frmX10::Window();
    EXPECT_TRUE(x10.Shown());
    EXPECT_TRUE(x10.X10File().endsWith(QStringLiteral("/Marrek/temp.tmp")));
    EXPECT_EQ(w->ClientHandle()->subWindowList().size(), 2);
    // The Marrek editor can be closed and sized, never minimised or maximised.
    auto *sub = qobject_cast<QMdiSubWindow *>(x10.parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(sub->windowFlags() & Qt::WindowCloseButtonHint);
    for (QAction *a : sub->systemMenu()->actions())
        if (a->text().contains(QLatin1String("Mi&nimize")) || a->text().contains(QLatin1String("Ma&ximize")))
            EXPECT_FALSE(a->isVisible() && a->isEnabled()) << a->text().toStdString();

    // Select: a cancelled dialog opens nothing new.
    dialogs.cancelFile();
    item("mnuX10Items", 0)->trigger();
    EXPECT_TRUE(x10.X10File().endsWith(QStringLiteral("/temp.tmp")));
    const QString chosen = root + QStringLiteral("/Marrek/new.mrk");
    dialogs.answerFile({chosen});
    item("mnuX10Items", 1)->trigger();
    EXPECT_EQ(x10.X10File(), chosen);
    EXPECT_EQ(x10.windowTitle(), QStringLiteral("Marrek [") + chosen.toUpper() + QStringLiteral("]"));
}

} // namespace
} // namespace irtest
