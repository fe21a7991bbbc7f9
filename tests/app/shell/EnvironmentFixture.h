/*
 * Runs a real COrvoEnvironment against scripted surroundings. SetUp installs static hooks and then
 * builds the environment; the hooks hand out fake windows and canned answers, while the windows
 * and the environment's signals write to the same journal, so a test can check the order across
 * both. A test changes the fields the hooks read, drives env and compares what take() returns. The
 * hooks capture the fixture, so TearDown has to clear them before it goes.
 */
#pragma once
// A test of the application environment: the engine and the object model's
// project data in place, one environment whose editor windows are
// FakeBaseUnits, and one journal of what the windows were asked and what the
// environment announced.
#include <QCoreApplication>
#include <QFile>

#include <map>
#include <memory>
#include <set>

#include "FakeBaseUnit.h"
#include "app/foundation/ProgramSettings.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/ModelSupport.h"
#include "app/store/CCleanUp.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/frmWait.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/store/ProjectDataFixture.h"

namespace shelltest {

class EnvironmentTest : public storetest::ProjectDataTest {
protected:
    void SetUp() override
    {
        ProjectDataTest::SetUp();
        if (HasFatalFailure())
            return;
        // The level belongs to a process-wide object, so it is kept here and put back in TearDown.
        savedLevel = ProgramSettings::Instance().UserLevel;
        ProgramSettings::Instance().UserLevel = 0;
        COrvoEnvironment::SetEditorFactory([this](EditorWindow kind) -> std::shared_ptr<IBaseUnit> {
            // Looked up at each request, so a test can add a kind midway. A refused kind leaves no
            // entry in windows.
            if (failing.count(kind))
                return nullptr;
            auto w = std::make_shared<FakeBaseUnit>(kindName(kind), journal);
            // Shared ownership lets a test inspect a window after the environment has let go of
            // it.
            windows.push_back(w);
            // Runs before the environment receives the window, so a model or screen set here holds
            // from its first use.
            if (onMake)
                onMake(*w);
            return w;
        });
        COrvoEnvironment::SetUserModeQuery([this](QWidget *) {
            journal << QStringLiteral("query");
            return queryAnswer;
        });
        COrvoEnvironment::SetAmpCmdsProvider([this] { return &amp; });
        env = std::make_unique<COrvoEnvironment>();
        QObject::connect(env.get(), &COrvoEnvironment::ProjectFileOpen,
                         [this](std::int32_t m) { journal << QStringLiteral("open %1").arg(m); });
        QObject::connect(env.get(), &COrvoEnvironment::ProjectFileClose, [this] { journal << QStringLiteral("close"); });
        QObject::connect(env.get(), &COrvoEnvironment::UserSettingsChangedEvent,
                         [this](std::int32_t m) { journal << QStringLiteral("mode %1").arg(m); });
        QObject::connect(env.get(), &COrvoEnvironment::AmpGeneratorMenuVisible, [this](bool on) {
            journal << (on ? QStringLiteral("generator shown") : QStringLiteral("generator hidden"));
        });
    }

    void TearDown() override
    {
        // The environment goes first, while the windows and journal it may still reach exist.
        env.reset();
        windows.clear();
        COrvoEnvironment::SetEditorFactory({});
        COrvoEnvironment::SetEditorFactory(EditorWindow::SarvelAdvanced, {});
        COrvoEnvironment::SetUserModeQuery({});
        COrvoEnvironment::SetAmpCmdsProvider({});
        // SetUp installs none of these next four; clearing them keeps one test's hook out of the
        // next test.
        COrvoEnvironment::SetFourZoneFactory({});
        COrvoEnvironment::SetDefaultProjectWriter({});
        COrvoEnvironment::SetIconBuilderUnloader({});
        kvProjectFile::SetConverterFactory({});
        ProgramSettings::Instance().UserLevel = savedLevel;
        ProjectDataTest::TearDown();
    }

    // A closed project file of the model whose base row holds the user mode.
    QString makeProject(const char *name, std::int32_t model, std::int32_t userMode)
    {
        const QString at = path(name);
        EXPECT_EQ(MDBase::CreateProject(at, model), 0);
        // The mode goes into the project that CreateProject left open, so it must be written
        // before CloseDB.
        env->LunetPrjObj().SetUserSettings(userMode);
        MDBase::CloseDB();
        return at;
    }

    // The user mode stored in a closed project file.
    std::int32_t storedUserMode(const QString &at)
    {
        EXPECT_EQ(MDBase::OpenProject(at), 0);
        const std::int32_t mode = env->LunetPrjObj().UserSettings();
        MDBase::CloseDB();
        return mode;
    }

    // Null when no window is open, or when the open one is not a fake.
    FakeBaseUnit *current() const { return dynamic_cast<FakeBaseUnit *>(env->CurrentBaseUnit()); }
    // The journal so far, emptied.
    QStringList take()
    {
        // Copied before clearing, so two calls in a row give the entries and then an empty list.
        QStringList j = journal;
        journal.clear();
        return j;
    }
    QStringList messages() const
    {
        QStringList m;
        for (const auto &r : dialogs.messages)
            m << r.prompt;
        return m;
    }

    orvo::ui::ScriptedDialogs dialogs;
    QStringList journal;
    std::vector<std::shared_ptr<FakeBaseUnit>> windows;
    std::set<EditorWindow> failing;
    std::function<void(FakeBaseUnit &)> onMake;
    std::int32_t queryAnswer = 1;
    orvo::model::CLunetAmpCmds amp;
    std::unique_ptr<COrvoEnvironment> env;
    std::int32_t savedLevel = 0;
};

} // namespace shelltest
