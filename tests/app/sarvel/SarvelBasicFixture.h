/*
 * Opens a project in the basic eight-zone window through the environment, and lets tests drive it
 * and read the macros behind it. SetUp() switches the levels to Basic, installs the window class
 * and a menu runner, and then opens the window; TearDown() closes it before taking these away. The
 * window pointer is borrowed from the environment and is null while the project is closed, so the
 * child lookups need openWindow() first. A test sets choose before it opens a menu, and the
 * captions offered are added to commandMenus.
 */
#pragma once
// The basic eight-zone editor as the program opens it: the built-in
// default eight-zone project, marked as a Basic project, opened by the
// environment in the Basic user mode, which makes the window; dialogs and
// popup menus answered by the test.
#include <QFile>

#include "AdvWindowFixture.h"
#include "app/lunet/CSenseSetup.h"
#include "app/model/CBitmap.h"
#include "app/sarvel/FSarvelBasicBase.h"
#include "app/sarvel/kvSarvelIconTxt.h"
#include "app/sarvel/kvMarkButton.h"
#include "app/sarvel/kvSenseSetup.h"
#include "app/store/kvProjectFile.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace sarveltest {

using orvo::sarvel::FSarvelBasicBase;

class BasicWindowTest : public SarvelTest {
protected:
    void SetUp() override
    {
        SarvelTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function alone, so it has to be
        // checked before its environment is used.
        if (HasFatalFailure())
            return;
        environment->unit = nullptr;
        environment->level = orvo::shell::COrvoEnvironment::kBasic;
        ProgramSettings::Instance().UserLevel = orvo::shell::COrvoEnvironment::kBasic;
        ProgramSettings::Instance().Warnings = true;
        // Done before openWindow(), which closes the database and clears the project in memory.
        env().LunetPrjObj().SetUserSettings(orvo::shell::COrvoEnvironment::kBasic);
        FSarvelBasicBase::Install();
        // Stands in for showing the menu: returns the action whose caption equals choose, or null
        // when none does, as if the user had dismissed it.
        CMenuPopup::SetMenuRunner([this](QMenu &menu, const QPoint &) -> QAction * {
            QStringList offered;
            QAction *chosen = nullptr;
            for (QAction *a : menu.actions())
                collect(a, offered, chosen);
            commandMenus.push_back(offered);
            return chosen;
        });
        openWindow();
    }

    void TearDown() override
    {
        // Set SHOW_LOG in the process environment to print the log of each test, taken while the
        // window is still open.
        if (std::getenv("SHOW_LOG"))
            std::fprintf(stderr, "%s\n", qPrintable(log()));
        closeWindow();
        CMenuPopup::SetMenuRunner({});
        FSarvelBasicBase::Remove();
        // The settings are a singleton that outlives the test, so they go back to fixed values,
        // Advanced with warnings on.
        ProgramSettings::Instance().UserLevel = orvo::shell::COrvoEnvironment::kAdvanced;
        ProgramSettings::Instance().Warnings = true;
        SarvelTest::TearDown();
    }

    void openWindow()
    {
        // Database and memory are emptied first, so that what the window shows has been read from
        // the file.
        MDBase::CloseDB();
        P().Clear();
        env().OpenProject(file);
        window = dynamic_cast<FSarvelBasicBase *>(env().CurrentBaseUnit());
        ASSERT_NE(window, nullptr) << "the project opened in the basic eight-zone window";
        QCoreApplication::processEvents();
    }
    void closeWindow()
    {
        // A test may already have closed the project itself.
        if (env().IsFileOpen())
            env().CloseCurrentProject();
        window = nullptr;
        // No event loop is running here, so deferred deletes are sent by hand; otherwise the old
        // window would still exist when the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Closes the window's project and reads the file into memory again.
    void reopenFile()
    {
        // The window pointer stays null after this: macros can be read, but the window helpers
        // need openWindow() again.
        closeWindow();
        open();
    }

    template <typename T = QWidget>
    T *child(const QString &name)
    {
        T *w = window->findChild<T *>(name);
        // A missing child is recorded as a failure, but the test goes on with a null pointer.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QAbstractButton *button(const QString &name) { return child<QAbstractButton>(name); }
    orvo::sarvel::kvSarvelKeypad *keypad() { return child<orvo::sarvel::kvSarvelKeypad>(QStringLiteral("kvSarvelKeypad")); }
    orvo::sarvel::kvSenseSetup *sense() { return child<orvo::sarvel::kvSenseSetup>(QStringLiteral("kvSenseSetup")); }
    ctlTabs *tabs() { return child<ctlTabs>(QStringLiteral("TabCtrl")); }
    QTreeWidget *tree() { return child<QTreeWidget>(QStringLiteral("TVMacCmdList")); }
    orvo::sarvel::CSarvelZoneInterface &zones() { return *window->ZoneInterface(); }
    std::shared_ptr<kvMacro> shown() { return window->CurrentMacro(); }

    void releaseKey(std::int32_t k, Qt::MouseButton b = Qt::LeftButton)
    {
        // The key's image gets just the release, with no press before it.
        mouse(const_cast<QWidget *>(static_cast<const QWidget *>(keypad()->btnKey(k)->imgKey())),
              QEvent::MouseButtonRelease, b);
    }
    void selectTab(short t) { tabs()->SetSelectedTab(t); }
    void clickTier(int index) { click(button(QStringLiteral("vaBtnTierSel_%1").arg(index))); }

    // The commands are the children of the first top-level item; a missing or empty tree gives an
    // empty list.
    QStringList treeTexts()
    {
        QStringList out;
        QTreeWidget *t = tree();
        if (t && t->topLevelItemCount() > 0)
            for (int i = 0; i < t->topLevelItem(0)->childCount(); ++i)
                out << t->topLevelItem(0)->child(i)->text(0);
        return out;
    }
    // Counts commands from 1, and the command must exist. The event goes to the viewport because
    // item views receive their mouse events there, in the coordinates of visualItemRect().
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

    void place(const QString &name, std::uint8_t code = 60)
    {
        OrvoCommandData d = SarvelTest::irRecord(name, code, 7);
        env().PlaceDBPalCmd(d);
    }

    // The macro's commands that are not default amplifier commands.
    static QStringList userNames(const std::shared_ptr<kvMacro> &m)
    {
        // Macro commands count from 1. A null macro ends the loop at once and gives an empty list,
        // so a missing key compares equal to one without user commands.
        QStringList out;
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            if (m->Command(i)->CommandType() != 134)
                out << m->Command(i)->Name().trimmed();
        return out;
    }
    // The counterpart of userNames(): for one macro this count and the length of that list add up
    // to CommandCount().
    static std::int32_t defaultCount(const std::shared_ptr<kvMacro> &m)
    {
        std::int32_t n = 0;
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            n += m->Command(i)->CommandType() == 134 ? 1 : 0;
        return n;
    }
    // The user commands of the key in every zone 1 to 8.
    std::vector<QStringList> everyZone(std::int32_t source, std::int32_t k)
    {
        // Entry 0 belongs to zone 1. Compare with eightTimes() when an edit should have reached
        // all the zones alike.
        std::vector<QStringList> out;
        for (std::int32_t z = 1; z <= 8; ++z)
            out.push_back(userNames(keyMacro(z, source, k)));
        return out;
    }
    static std::vector<QStringList> eightTimes(const QStringList &names) { return std::vector<QStringList>(8, names); }

    orvo::model::CSarvelSource sources() { return orvo::model::CSarvelSource(P().SourceList(), P().IconList()); }
    QString iconFile(const char *name, const ByteArray &bytes)
    {
        const QString p = path(name);
        // The file is closed when f goes out of scope, so the bytes are written out before the
        // caller uses the path.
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

    QString choose;
    std::vector<QStringList> commandMenus;
    FSarvelBasicBase *window = nullptr;

private:
    // Walks submenus down to their entries; a submenu's own caption is not listed. Separators and
    // hidden or disabled entries are skipped, so a test cannot choose what a user could not. If a
    // caption occurs twice, the later entry is chosen.
    void collect(QAction *a, QStringList &offered, QAction *&chosen)
    {
        if (a->menu()) {
            for (QAction *sub : a->menu()->actions())
                collect(sub, offered, chosen);
            return;
        }
        if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
            return;
        offered << a->text();
        if (a->text() == choose)
            chosen = a;
    }
};

} // namespace sarveltest
