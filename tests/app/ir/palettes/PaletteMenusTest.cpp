// The main window's Component and Palette menus open the palette windows,
// after whatever the main window was given before, and "Close All
// Palettes" closes them.
#include "IrFixtures.h"
#include "app/ir/palettes/InstallPalettes.h"
#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/frmPaletteEd.h"
#include "tests/app/shell/ShellFixture.h"

#include <QApplication>
#include <QListWidget>

namespace {

using orvo::ir::frmList;

struct PaletteMenus : orvo::shell::test::ShellFixture {
    void SetUp() override
    {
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShellFixture::TearDown();
        orvo::ir::RemoveIrPalettes();
        ASSERT_TRUE(orvo::shell::frmMain::LoadHook()) << "the earlier hook is back";
        orvo::shell::frmMain::SetLoadHook({});
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int earlierHookRuns = 0;
};

TEST_F(PaletteMenus, OpenTheListsAndCloseThePalettes)
{
    EXPECT_EQ(earlierHookRuns, 1) << "once, however often the palettes were installed";
    for (const char *name : {"mnuComponentItem_0", "mnuComponentItem_3", "mnuComponentItem_4", "mnuComponentItem_5",
                             "mnuPaletteItem_0"})
        EXPECT_TRUE(w->Item(QString::fromLatin1(name).section('_', 0, 0), QString::fromLatin1(name).section('_', 1).toInt())
                        ->isEnabled())
            << name;

    write(ShellValues::VarnetPath + "/brands.lst", "SONY\r\n");
    item("mnuComponentItem", 0)->trigger();
    ASSERT_NE(frmList::DefaultIfLoaded(), nullptr);
    EXPECT_EQ(frmList::DefaultIfLoaded()->windowTitle(), "BRANDS");

    item("mnuComponentItem", 4)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(frmList::DefaultIfLoaded(), nullptr);
    EXPECT_EQ(frmList::DefaultIfLoaded()->windowTitle(), "Add Components");
    EXPECT_EQ(frmList::DefaultIfLoaded()->TreeTag(), "cmpnnt.lst");
    item("mnuComponentItem", 5)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frmList::DefaultIfLoaded()->TreeTag(), "qorcomp.lst");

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

    // "Close All Palettes" (enabled while a project is open).
    w->mnuPaletteItem_Click(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frmList::PaletteWindows().isEmpty());
    EXPECT_NE(frmList::DefaultIfLoaded(), nullptr) << "the selection list stays";
}

} // namespace
