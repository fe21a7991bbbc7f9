#pragma once
// A test of the program's main window on the engine: the object model's
// project data in place, fresh settings, the paths of a fresh application
// folder with its Projects folder, a timer clock that moves half a second
// a call and the project overview. A test puts the parts it drives in
// place in installParts() (before the window is made) and takes them out in
// removeParts() (once the window is gone).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneral.h"
#include "app/foundation/modVarnet.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CProjectOverview.h"
#include "app/shell/IShellEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/store/ProjectDataFixture.h"

namespace mainwindowtest {

class MainWindowTest : public storetest::ProjectDataTest {
protected:
    void SetUp() override
    {
        ProjectDataTest::SetUp();
        if (HasFatalFailure())
            return;
        ProgramSettings::Instance() = ProgramSettings{};
        modVarnet::SetSettingsFile(path("settings.ini"));
        ShellValues::FillPaths(home(), home());
        QDir().mkpath(ShellValues::ProjectsPath);
        modGeneral::SetTimerClock([this] { return clock += 0.5; });
        orvo::shell::CProjectOverview::Install();
        installParts();
        w = new orvo::shell::frmMain;
        ASSERT_NE(MOrvoGlobals::OrvoEnvironment(), nullptr);
    }
    void TearDown() override
    {
        delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        removeParts();
        orvo::shell::COrvoEnvironment::SetEditorFactory({});
        modGeneral::SetTimerClock({});
        modVarnet::SetSettingsFile({});
        ProjectDataTest::TearDown();
    }
    virtual void installParts() {}
    virtual void removeParts() {}

    orvo::shell::IShellEnvironment &env() { return *MOrvoGlobals::ShellEnvironment(); }
    QString projectPath(const char *name)
    {
        return ShellValues::ProjectsPath + QLatin1Char('/') + QLatin1String(name);
    }
    // File > New under that name, then the model's Base Unit item.
    void create(const QString &at, int baseItem)
    {
        dialogs.answerFile({at});
        w->mnuFileItem_Click(0);
        w->mnuBaseItem_Click(static_cast<std::int16_t>(baseItem));
    }

    orvo::ui::ScriptedDialogs dialogs;
    QPointer<orvo::shell::frmMain> w;
    double clock = 0;
};

} // namespace mainwindowtest
