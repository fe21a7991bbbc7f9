// The IR palette windows as a user sees them, at the size they open with:
// the palette list in its roles, a palette window, the CCF importer in its
// modes and the Pirro palette warning show every control inside its frame,
// without overlaps, and every caption whole.
#include "LayoutCheck.h"
#include "PaletteWindowsFixture.h"

#include "app/ir/ccf/frmDialog.h"
#include "app/ir/palettes/frmCCF.h"
#include "app/ir/palettes/frmPirroWarning.h"

#include <QDir>
#include <QLabel>

#include <functional>

namespace {

using namespace modVarnet;
using namespace irtest;
using orvo::ir::frmCCF;
using orvo::ir::frmList;

class IrWindowsLayout : public PaletteWindowsTest {
protected:
    static void expectWhole(QWidget *w, const QStringList &intended = {})
    {
        w->show();
        settle();
        auto problems = orvo::test::checkLayout(w, intended);
        // The list windows' lists reach a pixel below the window, so that
        // their lower border is hidden.
        std::erase_if(problems, [](const orvo::test::LayoutProblem &p) {
            return p.kind == QLatin1String("outside") &&
                   (p.widget.endsWith(QLatin1String("/tvPalettes")) || p.widget.endsWith(QLatin1String("/sortedList")) ||
                    p.widget.endsWith(QLatin1String("/List")));
        });
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    }
};

TEST_F(IrWindowsLayout, EveryWindowShowsItsControlsWhole)
{
    writeFile(varnet("brands.lst"), "SONY\r\nDENON\r\n");
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPOWER\r\n");
    WritePaletteFile(pallets("Lounge.pal"), counted(std::vector<PaletteRecord>{pal("POWER", code30(1), "SONY", "TV")}));
    {
        SCOPED_TRACE("brand list");
        ReadBrands();
        expectWhole(&frmList::Default());
        frmList::Default().close();
        settle();
    }
    {
        SCOPED_TRACE("palette list and a palette window");
        frmList::ShowSelectPalette();
        frmList &list = frmList::Default();
        expectWhole(&list);
        // The narrow window's title bar has only the close button, so its
        // caption has the room.
        EXPECT_TRUE(list.windowFlags() & Qt::CustomizeWindowHint);
        EXPECT_FALSE(list.windowFlags() & Qt::WindowMinMaxButtonsHint);
        clickItem(list.fileList, "Lounge.pal");
        ASSERT_FALSE(frmList::PaletteWindows().empty());
        expectWhole(frmList::PaletteWindows().front());
    }
    {
        SCOPED_TRACE("CCF importer, files");
        QDir().mkpath(ShellValues::CcfPath + "/den");
        WritePaletteFile(ShellValues::CcfPath + "/den/a.cnv", counted(std::vector<PaletteRecord>{pal("POWER", code30(1), "SONY", "TV")}));
        frmCCF::InitCCFForm(1);
        frmCCF::CCFSetup("den", "");
        expectWhole(frmCCF::Instance());
        frmCCF::Instance()->close();
        settle();
    }
    {
        SCOPED_TRACE("CCF importer, discrete code");
        frmCCF::InitCCFForm(0);
        expectWhole(frmCCF::Instance());
        frmCCF::Instance()->close();
        settle();
    }
    {
        SCOPED_TRACE("the question before a file is overwritten");
        modCCF::frmDialog dialog;
        dialog.findChild<QLabel *>(QStringLiteral("lblFile"))->setText(QStringLiteral("'") + ShellValues::CcfPath + "/den/a.cnv'");
        expectWhole(&dialog);
    }
    {
        SCOPED_TRACE("Pirro palette warning");
        frmPirroWarning warning;
        // The empty tip label lies over the text by design.
        expectWhole(&warning, {QStringLiteral("Label1|lblTipText")});
        auto *text = warning.findChild<QLabel *>(QStringLiteral("Label1"));
        ASSERT_NE(text, nullptr);
        const QRect need = text->fontMetrics().boundingRect(QRect(0, 0, text->width(), 100000),
                                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text->text());
        EXPECT_LE(need.height(), text->height()) << "the wrapped warning fits its label";
    }
}

} // namespace
