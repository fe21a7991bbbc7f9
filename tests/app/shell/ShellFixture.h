/*
 * Builds a frmMain for each test with everything around it redirected to the fixture. SetUp places
 * the settings file, the paths and the hooks before it creates the window, so the window never
 * starts with the real ones. TearDown goes the other way: the window is deleted first and the
 * hooks, which point into the fixture, are removed after it. Tests then drive the menu items and
 * read the results from the recorded messages, tools and wizards.
 */
#pragma once
// The main window over a stand-in environment, with its own settings file,
// projects folder and dialog answers, and a clock that makes its waits short.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>

#include "FakeEnvironment.h"
#include "TempDir.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/ScriptedDialogs.h"

namespace orvo::shell::test {

// The prompts of every message the dialogs were shown, in order.
inline QStringList prompts(const orvo::ui::ScriptedDialogs &d)
{
    QStringList p;
    for (const auto &m : d.messages)
        p << m.prompt;
    return p;
}

struct ShellFixture : ::testing::Test {
    TempDir dir;
    // Initialised from dir, so it has to be declared after it.
    QString root = QString::fromStdString(dir.path().string());
    orvo::ui::ScriptedDialogs dialogs;
    // Observes the environment without keeping it alive; empty until the factory has run.
    std::weak_ptr<FakeEnvironment> made;
    // Becomes null if the window is deleted during a test, so the delete in TearDown is then
    // harmless.
    QPointer<frmMain> w;
    double clock = 0;

    void SetUp() override
    {
        modVarnet::SetSettingsFile(root + QStringLiteral("/settings.ini"));
        ProgramSettings::Instance() = ProgramSettings{};
        ShellValues::FillPaths(root, root);
        QDir(root).mkdir(QStringLiteral("Projects"));
        // Each reading moves the clock on by 0.5, so a wait of 3 is over after about six readings
        // without any real time passing.
        modGeneral::SetTimerClock([this] { return clock += 0.5; });
        MOrvoGlobals::SetEnvironmentFactory([this] {
            auto env = std::make_shared<FakeEnvironment>();
            made = env;
            return env;
        });
        MErrorHandler::SetDBNameHook([this] {
            auto env = made.lock();
            // An empty name is given once the environment is gone.
            return env ? env->dbName : QString();
        });
        w = new frmMain;
    }
    void TearDown() override
    {
        delete w.data();
        // Objects the window handed to deleteLater() are destroyed now, while the hooks are still
        // in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MOrvoGlobals::SetEnvironmentFactory({});
        MErrorHandler::SetDBNameHook({});
        modGeneral::SetTimerClock({});
        modGeneral::SetLinkOpener({});
        modVarnet::SetSettingsFile({});
    }

    // Needs a living environment, so it is for use after the factory has run and before the window
    // goes.
    FakeEnvironment &env() { return *made.lock(); }
    QAction *item(const char *array, int index) { return w->Item(QString::fromLatin1(array), index); }
    QAction *file(int index) { return item("mnuFileItem", index); }
    QMenu *menu(const char *name) { return w->Menu(QString::fromLatin1(name)); }
    QString project(const QString &name)
    {
        const QString path = ShellValues::ProjectsPath + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("project bytes");
        return path;
    }
    // Every window the layers above open, so the menus show their states.
    void installAllTools()
    {
        for (const char *name :
             {"mnuFileItem_9", "mnuFileItem_10", "DisplayOptions", "mnuComponentItem_0", "mnuComponentItem_1",
              "mnuComponentItem_3", "mnuComponentItem_4", "mnuComponentItem_5", "mnuPaletteItem_0",
              "mnuPaletteItem_1", "mnuPaletteItem_2", "mnuPaletteItem_3", "mnuPaletteItem_4", "mnuX10Items_0",
              "mnuX10Items_1", "mnuX10Items_3", "mnuLinksItem_0"})
            w->SetToolHandler(QString::fromLatin1(name), [this, name] { toolsRun << QString::fromLatin1(name); });
        // Records model and mode, for example "Lunet 2", in place of opening a wizard.
        w->SetWizardHandlers([this](int mode) { wizards << QStringLiteral("Lunet %1").arg(mode); },
                             [this](int mode) { wizards << QStringLiteral("Sarvel %1").arg(mode); });
        w->SetTransfersAvailable(true);
    }
    void openProject(const QString &path)
    {
        // Queued first, because the file dialog asks for its answer during the click.
        dialogs.answerFile({path});
        w->mnuFileItem_Click(1);
    }
    QStringList toolsRun;
    QStringList wizards;
};

} // namespace orvo::shell::test
