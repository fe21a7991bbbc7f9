/*
 * Drives the single frmX10 window with synthetic Qt events and keeps what comes out of it where a
 * test can read it. SetUp replaces the process-wide hooks for editors, popup menus, settings and
 * the data path, then binds the window to the test environment. A test calls openOn before it
 * works the controls, and openProject when commands are to be placed; these gather in the editor
 * that base() returns. Menu helpers leave their choice in menuChoice, which the menu runner uses
 * up while it logs the entries in menus.
 */
#pragma once
// The Marrek editor over an open project whose editor window is a stand-in
// that records what is placed, with scripted dialogs and popup menus and
// helpers that press, release and type as the user does.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/foundation/modVarnet.h"
#include "app/ir/library/frmX10.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellValues.h"
#include "tests/app/shell/EnvironmentFixture.h"

namespace irtest {

// An editor that also takes delays and counts what it was given.
class RecordingBase : public shelltest::FakeBaseUnit {
public:
    using FakeBaseUnit::FakeBaseUnit;
    // The delay goes through the owner like a placed command, so a test finds it in order among
    // the other placed commands. The seconds are narrowed to one byte.
    void InsertDelayCommand(std::int32_t seconds) override
    {
        orvo::model::OrvoCommandData delay;
        MOrvoGlobals::CreateDelayCommand(static_cast<std::uint8_t>(seconds), delay);
        owner->PlaceDBPalCmd(delay);
    }
    // Commands placed during the test count as present in the macro. This lets a second placement
    // see a macro that is no longer empty.
    std::int32_t CurrentCommandCount() const override { return count + static_cast<std::int32_t>(placed.size()); }
};

class X10Test : public shelltest::EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it has to be asked for
        // here before the environment is used.
        if (HasFatalFailure())
            return;
        // Each editor that the environment asks for is a RecordingBase, which is what makes the
        // cast in base() succeed.
        shelltest::COrvoEnvironment::SetEditorFactory([this](shelltest::EditorWindow kind) -> std::shared_ptr<shelltest::IBaseUnit> {
            auto w = std::make_shared<RecordingBase>(shelltest::kindName(kind), journal);
            windows.push_back(w);
            return w;
        });
        // The data path is shared by the whole process; the old value is kept so that TearDown can
        // restore it for later tests.
        savedDataPath = ShellValues::DataPath;
        ShellValues::DataPath.clear();
        modVarnet::SetSettingsFile(path("settings.ini"));
        // Stands in for showing the popup, which would wait for a user. It logs the entry texts
        // joined by a bar and returns the action whose text equals menuChoice, or null when none
        // matches, as for a menu that is dismissed.
        CMenuPopup::SetMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            QStringList seen;
            QAction *chosen = nullptr;
            for (QAction *a : menu.actions()) {
                seen << a->text();
                if (a->text() == menuChoice)
                    chosen = a;
            }
            menus << seen.join(QLatin1Char('|'));
            // One choice serves one menu, so a later menu cannot pick it up by accident.
            menuChoice.clear();
            return chosen;
        });
        w = &orvo::ir::frmX10::Window();
        w->SetEnvironment(env.get());
    }
    void TearDown() override
    {
        // The window lets go of the environment before it is released and before the base TearDown
        // runs. The menu runner holds this fixture, so it too must be gone before the fixture is
        // destroyed.
        orvo::ir::frmX10::Window().SetEnvironment(nullptr);
        orvo::ir::frmX10::Release();
        orvo::ir::frmX10::SetDragRunner({});
        CMenuPopup::SetMenuRunner({});
        modVarnet::SetSettingsFile(QString());
        ShellValues::DataPath = savedDataPath;
        EnvironmentTest::TearDown();
    }

    QString marrek() const { return home() + QStringLiteral("/Marrek"); }
    // Opens the window on a work file of the Marrek folder.
    void openOn(const QString &name)
    {
        QDir().mkpath(marrek());
        // An existing file, so the dialog asks nothing about creating it.
        QFile(marrek() + QLatin1Char('/') + name).open(QIODevice::Append);
        // The answer has to be queued first, because the dialog takes it during ShowOpenFileDlg.
        dialogs.answerFile({marrek() + QLatin1Char('/') + name});
        ASSERT_TRUE(w->ShowOpenFileDlg());
        w->ShowForm();
        // Lets the pending show and layout events run, since later clicks are aimed at item
        // rectangles taken from the laid out views.
        QCoreApplication::processEvents();
    }
    void openProject() { env->OpenProject(makeProject("p.pjd", 96, 0)); }
    // Null while no project is open, or if the editor is of another class.
    RecordingBase *base() const { return dynamic_cast<RecordingBase *>(env->CurrentBaseUnit()); }

    static void mouse(QWidget *target, QEvent::Type type, const QPoint &at, Qt::MouseButton button)
    {
        // Qt reports the buttons held after the event, so a release carries none while a press or
        // a move still carries its button.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
        // sendEvent is synchronous: the window's handlers have finished when this returns, and a
        // test can check the result at once.
        QApplication::sendEvent(target, &e);
    }
    static void click(QWidget *target, const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(target, QEvent::MouseButtonPress, at, button);
        mouse(target, QEvent::MouseButtonRelease, at, button);
    }
    // The rectangle is in viewport coordinates and is of use only for an item in view, hence the
    // scrolling in clickItem beforehand.
    static QPoint centre(QTreeWidget *tree, QTreeWidgetItem *item) { return tree->visualItemRect(item).center(); }
    static void clickItem(QTreeWidget *tree, QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        tree->scrollToItem(item);
        click(tree->viewport(), centre(tree, item), button);
    }
    // A right click where no item is.
    static void rightClickEmpty(QTreeWidget *tree)
    {
        // Three pixels above the lower edge is free only as long as the items do not fill the
        // view.
        click(tree->viewport(), QPoint(5, tree->viewport()->height() - 3), Qt::RightButton);
    }
    void chooseFromMenu(QTreeWidget *tree, QTreeWidgetItem *item, const QString &choice)
    {
        // Set before the click, because the menu opens and is answered inside it.
        menuChoice = choice;
        if (item)
            clickItem(tree, item, Qt::RightButton);
        else
            rightClickEmpty(tree);
    }
    // Clicking the entry that is already current unselects it, so callers that want a given state
    // compare CurrentFunc first.
    void clickFunction(int row)
    {
        QListWidget *list = w->lstFunc;
        list->scrollToItem(list->item(row));
        click(list->viewport(), list->visualItemRect(list->item(row)).center());
    }
    // Types into the label editor that is open and presses Enter.
    static void typeLabel(QTreeWidget *tree, const QString &text)
    {
        QLineEdit *editor = nullptr;
        // Editors from earlier renames may still be children of the viewport, so the visible one
        // is taken.
        for (QLineEdit *e : tree->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible())
                editor = e;
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        QCoreApplication::processEvents();
        // Carries out pending deleteLater requests, so that a closed editor is gone before the
        // next rename searches for one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // House and unit are positions from 0, so 1, 2 means B3. The type is the row of the module
    // box: 0 lamp, 1 appliance, 2 shutter, 3 temperature.
    void addModule(int house, int unit, int type = 0)
    {
        w->optHouse[static_cast<std::size_t>(house)]->click();
        // A click on the current unit button would clear the unit, so it is pressed only when
        // another unit is wanted.
        if (w->CurrentUnit() != unit)
            w->optUnit[static_cast<std::size_t>(unit)]->click();
        w->cmbMod->setCurrentIndex(type);
        chooseFromMenu(w->lvList, nullptr, QStringLiteral("Add Module"));
    }
    void addScene(int house, bool shutter = false)
    {
        w->optHouse[static_cast<std::size_t>(house)]->click();
        setTreeEmpty();
        chooseFromMenu(w->tvMods, nullptr,
                       shutter ? QStringLiteral("Add Shutter Scene") : QStringLiteral("Add Light/Appliance Scene"));
    }
    void setTreeEmpty() { w->tvMods->clearSelection(); }
    // Compares the shown texts: column 1 is the house letter and column 2 the unit number from 1.
    // Two empty strings find a record whose address is out of range; null means no match.
    QTreeWidgetItem *listItem(const QString &house, const QString &unit) const
    {
        for (int i = 0; i < w->lvList->topLevelItemCount(); ++i) {
            QTreeWidgetItem *it = w->lvList->topLevelItem(i);
            if (it->text(1) == house && it->text(2) == unit)
                return it;
        }
        return nullptr;
    }
    QStringList sceneTexts() const
    {
        QStringList out;
        for (int i = 0; i < w->tvMods->topLevelItemCount(); ++i)
            out << w->tvMods->topLevelItem(i)->text(0);
        return out;
    }
    QStringList functionTexts() const
    {
        QStringList out;
        for (int i = 0; i < w->lstFunc->count(); ++i)
            out << w->lstFunc->item(i)->text();
        return out;
    }
    // Drags the list's module onto the tree node and drops it there.
    void dragOnto(QTreeWidgetItem *module, QTreeWidgetItem *node, bool *ran = nullptr)
    {
        clickItem(w->lvList, module);
        // Takes the place of the drag loop and plays enter, move and drop on the tree with the
        // real mime data of the drag. It runs inside the mouse move below, while the locals it
        // refers to are still alive.
        orvo::ir::frmX10::SetDragRunner([&](QDrag &drag) {
            // The flag is set from inside the runner, so it stays false when the window refuses to
            // start a drag.
            if (ran)
                *ran = true;
            QWidget *vp = w->tvMods->viewport();
            const QPoint at = centre(w->tvMods, node);
            QDragEnterEvent enter(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &enter);
            QDragMoveEvent over(at, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &over);
            QDropEvent drop(QPointF(at), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &drop);
        });
        const QPoint from = centre(w->lvList, module);
        mouse(w->lvList->viewport(), QEvent::MouseButtonPress, from, Qt::LeftButton);
        // Moving ten pixels with the button held is what starts the drag; the whole drop has been
        // played when this call returns.
        mouse(w->lvList->viewport(), QEvent::MouseMove, from + QPoint(10, 0), Qt::LeftButton);
        mouse(w->lvList->viewport(), QEvent::MouseButtonRelease, from, Qt::LeftButton);
    }

    // The window is not owned by the fixture; TearDown gives it up through Release.
    orvo::ir::frmX10 *w = nullptr;
    QString menuChoice;
    QStringList menus;
    QString savedDataPath;
};

} // namespace irtest
