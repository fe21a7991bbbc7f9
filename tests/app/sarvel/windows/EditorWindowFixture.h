#pragma once
// An eight-zone editor window as the program opens it: the built-in
// default eight-zone project written as a file and opened by the
// environment, which makes the window of the user mode; dialogs and popup
// menus answered by the test. Each window's fixture sets the user mode and
// installs its window.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

#include "tests/app/sarvel/model/SarvelFixture.h"
#include "tests/app/sarvel/controls/UserInput.h"
#include "app/foundation/CMenuPopup.h"
#include "app/foundation/ProgramSettings.h"
#include "app/model/CProjectData.h"
#include "app/model/CSarvelSource.h"
#include "app/model/ModelSupport.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/kvBtnKey.h"
#include "platform/ui/ScriptedDialogs.h"

namespace sarveltest {

// The main window's key menus: remembers what each popup offered and picks
// the item the test names.
class KeyMenus : public orvo::shell::IKeyMenuHost {
public:
    KeyMenus()
    {
        orvo::shell::CSarvelBaseMenus::FillGTLMenu(gtl);
        orvo::shell::CSarvelBaseMenus::FillPirroMenu(pirro);
        orvo::shell::CSarvelBaseMenus::SetKeyMenuHost(this);
    }
    ~KeyMenus() override { orvo::shell::CSarvelBaseMenus::SetKeyMenuHost(nullptr); }
    QMenu *mnuLunetGTL() override { return &gtl; }
    QMenu *mnuLunetPirro() override { return &pirro; }
    void PopupMenu(QMenu &menu) override
    {
        QStringList out;
        for (QAction *a : menu.actions())
            if (a->isVisible() && a->isEnabled())
                out << a->text();
        popups.push_back(out);
    }
    QMenu gtl, pirro;
    std::vector<QStringList> popups;
};

template <typename Window>
class EditorWindowTest : public SarvelTest {
protected:
    void SetUp() override
    {
        SarvelTest::SetUp();
        if (HasFatalFailure())
            return;
        environment->unit = nullptr;
        ProgramSettings::Instance().Warnings = true;
        installWindow();
        CMenuPopup::SetMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            QStringList offered;
            QAction *chosen = nullptr;
            collect(menu, offered, chosen);
            commandMenus.push_back(offered);
            return chosen;
        });
        openWindow();
    }

    void TearDown() override
    {
        if (std::getenv("SHOW_LOG"))
            std::fprintf(stderr, "%s\n", qPrintable(log()));
        closeWindow();
        CMenuPopup::SetMenuRunner({});
        removeWindow();
        ProgramSettings::Instance().Warnings = true;
        SarvelTest::TearDown();
    }

    // The user mode and the window the environment opens in it, and back.
    virtual void installWindow() = 0;
    virtual void removeWindow() = 0;

    // Opens the project file through the environment, as File > Open does.
    void openWindow()
    {
        MDBase::CloseDB();
        P().Clear();
        env().OpenProject(file);
        window = dynamic_cast<Window *>(env().CurrentBaseUnit());
        ASSERT_NE(window, nullptr) << "the project opened in " << Window::staticMetaObject.className();
        QCoreApplication::processEvents();
    }
    void closeWindow()
    {
        if (env().IsFileOpen())
            env().CloseCurrentProject();
        window = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Closes the window's project and reads the file again into memory.
    void reopenFile()
    {
        closeWindow();
        open();
    }
    void reopenWindow()
    {
        closeWindow();
        openWindow();
    }

    template <typename T = QWidget>
    T *child(const QString &name)
    {
        T *w = window->template findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QAbstractButton *button(const QString &name) { return child<QAbstractButton>(name); }
    orvo::sarvel::kvSarvelKeypad *keypad() { return child<orvo::sarvel::kvSarvelKeypad>(QStringLiteral("kvSarvelKeypad")); }
    ctlTabs *tabs() { return child<ctlTabs>(QStringLiteral("TabCtrl")); }
    QTreeWidget *tree() { return child<QTreeWidget>(QStringLiteral("TVMacCmdList")); }
    orvo::sarvel::CSarvelZoneInterface &zones() { return *window->ZoneInterface(); }

    // A release of the mouse button over key k of the wall keypad.
    void releaseKey(std::int32_t k, Qt::MouseButton b = Qt::LeftButton)
    {
        mouse(const_cast<QWidget *>(static_cast<const QWidget *>(keypad()->btnKey(k)->imgKey())),
              QEvent::MouseButtonRelease, b);
    }
    void selectTab(short t) { tabs()->SetSelectedTab(t); }

    // The texts of the tree's command nodes.
    QStringList treeTexts()
    {
        QStringList out;
        QTreeWidget *t = tree();
        if (t && t->topLevelItemCount() > 0)
            for (int i = 0; i < t->topLevelItem(0)->childCount(); ++i)
                out << t->topLevelItem(0)->child(i)->text(0);
        return out;
    }

    // The right button released over command node n (1-based) after it
    // was selected, as the command menu is asked for.
    void rightClickCommand(std::int32_t n)
    {
        QTreeWidget *t = tree();
        QTreeWidgetItem *node = t->topLevelItem(0)->child(n - 1);
        t->setCurrentItem(node);
        const QPointF at = t->visualItemRect(node).center();
        QMouseEvent e(QEvent::MouseButtonRelease, at, t->viewport()->mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(t->viewport(), &e);
    }

    // A palette's IR command, and a click on it.
    static OrvoCommandData irRecord(const QString &name, std::uint8_t code = 60) { return SarvelTest::irRecord(name, code, 7); }
    void place(const QString &name, std::uint8_t code = 60)
    {
        OrvoCommandData d = irRecord(name, code);
        env().PlaceDBPalCmd(d);
    }

    // The macro's commands that are not default amplifier commands.
    static QStringList userNames(const std::shared_ptr<kvMacro> &m)
    {
        QStringList out;
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            if (m->Command(i)->CommandType() != 134)
                out << m->Command(i)->Name().trimmed();
        return out;
    }

    // The project's source icons, a bitmap file of the test's and the
    // bitmap a typed icon text makes.
    orvo::model::CSarvelSource sources() { return orvo::model::CSarvelSource(P().SourceList(), P().IconList()); }
    QString iconFile(const char *name, const ByteArray &bytes)
    {
        const QString p = path(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        return p;
    }
    static ByteArray typedIcon(const QString &text)
    {
        orvo::sarvel::kvSarvelIconTxt box;
        box.setText(text);
        return box.GetBitmapData();
    }

    // What the menu runner chooses: the item of that caption ("" none).
    QString choose;
    std::vector<QStringList> commandMenus;
    Window *window = nullptr;

private:
    void collect(QMenu &menu, QStringList &offered, QAction *&chosen)
    {
        for (QAction *a : menu.actions()) {
            if (a->menu()) {
                collect(*a->menu(), offered, chosen);
                continue;
            }
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            offered << a->text();
            if (a->text() == choose)
                chosen = a;
        }
    }
};

} // namespace sarveltest
