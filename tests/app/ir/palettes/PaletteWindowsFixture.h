/*
 * Swaps the outlets of the palette windows for recorders: placed, dragged, learned and sent codes
 * pass through vectors in the fixture, and popup menus are answered from menuChoice instead of
 * being shown. Static helpers build mouse and key events and send them straight to a widget, so a
 * test can click, drag or type and then read the vectors. The hooks capture the fixture, so
 * TearDown closes the windows before it clears the hooks and only then runs the base class's
 * TearDown.
 */
#pragma once
// Palette windows driven as the user drives them: mouse presses, moves and
// releases on their trees and lists, keys, and what reaches the project.
#include "IrFixtures.h"
#include "PalettesFixture.h"
#include "app/foundation/ProgramSettings.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/frmCCF.h"
#include "app/ir/palettes/frmList.h"
#include "app/ir/palettes/frmPaletteEd.h"
#include "app/ir/palettes/modVarnetLists.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeWidget>

#include <vector>

class PaletteWindowsTest : public PalettesTest {
protected:
    void SetUp() override
    {
        PalettesTest::SetUp();
        savedSettings = ProgramSettings::Instance();
        modVarnet::SetListWindow(&orvo::ir::frmList::ShowList);
        orvo::ir::SetCommandPlacing({[this] { return projectOpen; },
                                     [this](orvo::model::OrvoCommandData &r) { placed.push_back(r); },
                                     [this](QWidget *, float, float, const orvo::model::OrvoCommandData &r) {
                                         dragged.push_back(r);
                                     }});
        // menuChoice counts from 0 and PopupMenuChoice from 1, so a choice of 0 is stored as 1. At
        // -1 PopupMenuChoice is left as it was.
        orvo::ir::SetPopupRunner([this](QMenu &menu) {
            // Emptied for each menu, so shownItems describes the last popup alone.
            shownItems.clear();
            for (QAction *a : menu.actions())
                if (a->isVisible())
                    shownItems << a->text();
            if (menuChoice >= 0)
                ShellValues::PopupMenuChoice = static_cast<std::uint8_t>(menuChoice + 1);
        });
        // Learned codes are handed out front first, one per request. An empty queue answers with
        // an empty code.
        orvo::ir::frmPaletteEd::SetLearner([this] {
            if (learned.empty())
                return ByteArray();
            ByteArray c = learned.front();
            learned.erase(learned.begin());
            return c;
        });
        orvo::ir::frmPaletteEd::SetTestSender([this](const ByteArray &c) { sent.push_back(c); });
    }
    void TearDown() override
    {
        if (auto *f = orvo::ir::frmCCF::Instance())
            f->close();
        // Finishes the deferred deletion of the closed window before the editor and the lists are
        // closed in turn.
        settle();
        if (auto *ed = orvo::ir::frmPaletteEd::Instance())
            ed->close();
        for (auto *w : orvo::ir::frmList::PaletteWindows())
            w->close();
        if (auto *f = orvo::ir::frmList::DefaultIfLoaded())
            f->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orvo::ir::SetCommandPlacing({});
        orvo::ir::SetPopupRunner({});
        orvo::ir::frmPaletteEd::SetLearner({});
        orvo::ir::frmPaletteEd::SetTestSender({});
        orvo::ir::EditedPaletteName().clear();
        modVarnet::SetListWindow({});
        ProgramSettings::Instance() = savedSettings;
        PalettesTest::TearDown();
    }

    static void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // button is the one that changed and buttons those still held. A release therefore passes
        // NoButton as the second, and a move passes NoButton as the first.
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Positions count from 1: position 1 is topLevelItem(0).
    static QPoint centreOf(QTreeWidget *tree, int position)
    {
        return tree->visualItemRect(tree->topLevelItem(position - 1)).center();
    }
    static void clickNode(QTreeWidget *tree, int position, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = centreOf(tree, position);
        mouse(tree->viewport(), QEvent::MouseButtonPress, at, button, button);
        mouse(tree->viewport(), QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // The text must match exactly one entry. The assertion leaves this helper alone; the calling
    // test runs on.
    static void clickItem(QListWidget *list, const QString &text)
    {
        const auto items = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text.toStdString();
        const QPoint at = list->visualItemRect(items[0]).center();
        mouse(list->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(list->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Presses on a node, moves with the left button held until the drag
    // starts, moves to the point (in the tree's viewport) and releases there.
    static void dragNode(QTreeWidget *tree, int position, QPoint to)
    {
        const QPoint from = centreOf(tree, position);
        mouse(tree->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // These seven moves stay on the pressed point, so they add move events but no distance.
        // The move after them is the first to leave the node.
        for (int i = 0; i < 7; ++i)
            mouse(tree->viewport(), QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
        mouse(tree->viewport(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(tree->viewport(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // Sends a press without a release, directly to the widget, so it needs no keyboard focus.
    static void key(QWidget *w, int k, const QString &text = {})
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &e);
    }
    static void type(QWidget *w, const QString &text)
    {
        // Key code 0 leaves the character's text as the one thing a handler can go by.
        for (QChar c : text)
            key(w, 0, QString(c));
    }
    static QStringList nodeTexts(QTreeWidget *tree)
    {
        // One "text:image" entry per top-level node, in tree order; child nodes are not listed.
        QStringList t;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            t << modVarnet::RecordText(tree->topLevelItem(i)->text(0)) + ":" +
                     orvo::ir::NodeImage(tree->topLevelItem(i));
        return t;
    }
    static void settle()
    {
        // processEvents() by itself does not delete objects waiting on deleteLater() when no event
        // loop runs, hence the explicit DeferredDelete pass.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Read through the hook at the moment a window asks, so a test may flip it while windows are
    // open.
    bool projectOpen = true;
    std::vector<orvo::model::OrvoCommandData> placed, dragged;
    std::vector<ByteArray> learned, sent;
    QStringList shownItems;
    int menuChoice = -1;
    ProgramSettings savedSettings;
};
