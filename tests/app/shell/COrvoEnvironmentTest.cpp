// The application environment: opening, creating, switching from Basic to
// Advanced and closing a project with test editor windows, the questions
// and messages on the way, the palette door with its 40-command limit and
// the forwarding of key menus, zone and source.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EnvironmentFixture.h"
#include "app/shell/CSarvelBaseMenus.h"

using namespace shelltest;
using orvo::ui::MsgIcon;
using orvo::ui::MsgResult;

namespace {

// Checks the application environment against fake editor windows, so the order of events can be
// compared as text. Windows and signals write to one journal, and take() returns its entries and
// empties it; a bare take() therefore discards what the set-up wrote. dialogs holds the queued
// answers and records the messages shown. Model 96 is the eight-zone base unit and 48 the
// four-zone one; mode 0 is Advanced and 1 is Basic. PaletteDoorTest adds an open Advanced project
// to the same fixture for the commands and key menus.
const QString kAccess = COrvoEnvironment::FileAccessErrorText();

// The older-version conversion as the converter does it: the old file
// replaced by a new project of the same path, left open.
class RecreatingConverter : public IOlderProjectConverter {
public:
    // The name goes into the conversion question, where the test looks for the project path
    // followed by .bak.
    QString GetBackupFileName() override { return MDBase::DBName() + QStringLiteral(".bak"); }
    bool ConvertFile(const QString &) override
    {
        // The path is read while the old file is still open, because the new project has to take
        // the same place once the database is released.
        const QString at = MDBase::DBName();
        MDBase::ReleaseDB();
        // CreateProject returns 0 for success, so the comparison turns its code into the true that
        // ConvertFile owes its caller.
        return MDBase::CreateProject(at, 96) == 0;
    }
};

} // namespace

TEST_F(EnvironmentTest, OpenShowsTheEditorAndAnnouncesModelThenMode)
{
    const QString file = makeProject("a.pjd", 96, 0);
    env->OpenProject(file);
    // The editor is already shown when the project is announced, and the model comes before the
    // mode.
    EXPECT_EQ(take(), (QStringList{"FSarvelAdvBase show", "generator shown", "open 96", "mode 0"}));
    ASSERT_NE(current(), nullptr);
    EXPECT_EQ(current()->owner, env.get());
    EXPECT_TRUE(env->IsFileOpen());
    EXPECT_EQ(env->CurrentUserSettings(), 0);
    EXPECT_TRUE(env->LunetPrjObj().CalculateProjectSize());
    EXPECT_TRUE(dialogs.messages.empty());
    // An eight-zone project has no four-zone objects and eight sources.
    EXPECT_EQ(env->KeypadsObj(), nullptr);
    EXPECT_EQ(env->SystemDataObj(), nullptr);
    EXPECT_EQ(env->SenseSetupObj(), nullptr);
    EXPECT_EQ(amp.NumberOfSources(), 8);
}

TEST_F(EnvironmentTest, OpeningOverAnOpenProjectClosesTheOldOneFirst)
{
    const QString first = makeProject("a.pjd", 96, 0);
    const QString second = makeProject("b.pjd", 48, 0);
    env->OpenProject(first);
    take();
    env->OpenProject(second);
    // The old window is hidden and its close announced before the new window appears, so the two
    // editors do not overlap.
    EXPECT_EQ(take(),
              (QStringList{"FSarvelAdvBase hide", "close", "frmLunetBaseUnit show", "generator shown", "open 48", "mode 0"}));
    EXPECT_EQ(env->LunetPrjObj().BaseUnitModel(), 48);
    EXPECT_EQ(amp.NumberOfSources(), 4);
}

// What the program's user level (P) and the file's (F) give at open.
TEST_F(EnvironmentTest, UserModeOfAnOpenedProject)
{
    struct Case {
        const char *name;
        std::int32_t program, file;
        MsgResult answer;      // to the Advanced-project question
        std::int32_t query;    // answer of the Basic-or-Advanced window
        bool opens;
        std::int32_t mode;     // the environment's afterwards
        std::int32_t stored;   // the file's afterwards
        // Null where the open is refused and no window may appear.
        const char *window;
        int questions;         // message boxes shown
        // True where the Basic-or-Advanced window is used instead of a message box.
        bool queried;
    };
    // A Basic program asks by message box about an Advanced file, and No leaves the file unchanged
    // and closed. An Advanced program asks about a Basic file in the query window, whose answer 1
    // keeps Basic and 0 converts the stored mode. Equal levels ask nothing.
    const Case cases[] = {
        {"both basic", 1, 1, MsgResult::Yes, 1, true, 1, 1, "FSarvelBasicBase show", 0, false},
        {"advanced file, yes", 1, 0, MsgResult::Yes, 1, true, 0, 0, "FSarvelAdvBase show", 1, false},
        {"advanced file, no", 1, 0, MsgResult::No, 1, false, 1, 0, nullptr, 1, false},
        {"basic file kept basic", 0, 1, MsgResult::Yes, 1, true, 1, 1, "FSarvelBasicBase show", 0, true},
        {"basic file made advanced", 0, 1, MsgResult::Yes, 0, true, 0, 0, "FSarvelAdvBase show", 0, true},
        {"both advanced", 0, 0, MsgResult::Yes, 1, true, 0, 0, "FSarvelAdvBase show", 0, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous row's project has to go first: with one open, the mode request below could
        // start a conversion or be refused.
        env->ProjectCloseNotify();
        env->UserSettingsChanged(c.program); // no project: taken as asked
        ProgramSettings::Instance().UserLevel = c.program;
        const QString file = makeProject(QStringLiteral("u%1.pjd").arg(n++).toLatin1().constData(), 96, c.file);
        take();
        dialogs.messages.clear();
        // Rows that show no message leave their answer in the queue; the Yes of the first row
        // would otherwise be used up by a later one.
        dialogs.messageAnswers.clear();
        dialogs.answerMessage(c.answer);
        queryAnswer = c.query;
        env->OpenProject(file);
        const QStringList j = take();
        EXPECT_EQ(env->IsFileOpen(), c.opens);
        EXPECT_EQ(env->CurrentUserSettings(), c.mode);
        EXPECT_EQ(static_cast<int>(dialogs.messages.size()), c.questions);
        EXPECT_EQ(j.contains(QStringLiteral("query")), c.queried);
        if (c.opens) {
            EXPECT_TRUE(j.contains(QLatin1String(c.window))) << j.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(j.last(), QStringLiteral("mode %1").arg(c.mode));
            EXPECT_EQ(env->LunetPrjObj().UserSettings(), c.stored);
        } else {
            EXPECT_EQ(j, QStringList{"close"});
            EXPECT_EQ(env->CurrentBaseUnit(), nullptr);
            // The project is closed again, so the mode is read from the file and not from the
            // environment's project object.
            EXPECT_EQ(storedUserMode(file), c.stored);
        }
    }
    dialogs.messageAnswers.clear();
}

TEST_F(EnvironmentTest, NewProjectTakesTheProgramModeWithoutAsking)
{
    ProgramSettings::Instance().UserLevel = 1;
    env->UserSettingsChanged(1);
    const QString file = path("new.pjd");
    {
        QFile junk(file);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // An existing file that is no project must not block the creation, since the new project
        // replaces it.
        junk.write("not a project");
    }
    env->CreateTesselProject(file);
    // No query entry appears, and the generator is hidden because the program is in Basic mode.
    EXPECT_EQ(take(), (QStringList{"generator hidden", "FSarvelBasicBase show", "open 96", "mode 1"}));
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_TRUE(env->IsFileOpen());
    EXPECT_EQ(env->LunetPrjObj().BaseUnitModel(), 96);
    EXPECT_EQ(env->LunetPrjObj().UserSettings(), 1);
}

TEST_F(EnvironmentTest, NewProjectsAreWrittenByTheDefaultProjectWriter)
{
    std::vector<std::int32_t> asked;
    // A writer is given the base model and the path and returns whether it succeeded. The
    // environment opens the file itself afterwards, so this writer closes it again.
    COrvoEnvironment::SetDefaultProjectWriter([&](std::int32_t model, const QString &at) {
        asked.push_back(model);
        EXPECT_FALSE(QFile::exists(at)) << "an old file is removed first";
        // The comma closes the database and yields true; after a failed CreateProject the &&
        // leaves that part out.
        return MDBase::CreateProject(at, model) == 0 && (MDBase::CloseDB(), true);
    });
    const QString file = path("n.pjd");
    env->CreateLunetProject(file);
    EXPECT_TRUE(env->IsFileOpen());
    EXPECT_EQ(env->LunetPrjObj().BaseUnitModel(), 48);
    env->CreateTesselProject(file);
    EXPECT_EQ(env->LunetPrjObj().BaseUnitModel(), 96);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{48, 96}));

    // A writer that fails: the access message, a close, no window.
    COrvoEnvironment::SetDefaultProjectWriter([](std::int32_t, const QString &) { return false; });
    // Removes the entries of the two successful creations, leaving their last window open for the
    // next check.
    take();
    env->CreateLunetProject(file);
    // The first close belongs to the 96 project that was still open, the second to the creation
    // that failed.
    EXPECT_EQ(take(), (QStringList{"FSarvelAdvBase hide", "close", "close"}));
    EXPECT_FALSE(env->IsFileOpen());
    EXPECT_EQ(env->CurrentBaseUnit(), nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, kAccess);
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Critical);
}

TEST_F(EnvironmentTest, ANewProjectThatCannotBeWrittenIsReportedWithItsReason)
{
    COrvoEnvironment::SetDefaultProjectWriter([](std::int32_t model, const QString &at) {
        return MDBase::CreateProject(at, model) == 0 && (MDBase::CloseDB(), true);
    });
    const QString folder = path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString readOnlyFile = path("kept.pjd");
    // The file is made first and then write-protected. Its own folder stays writable, so the file
    // system itself would allow the file to be removed and replaced.
    makeProject("kept.pjd", 96, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnlyFile).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Gives the folder its write permission back on every way out, including a failed ASSERT, so
    // that the test folder can be cleared.
    struct Unlock {
        QString at;
        ~Unlock() { ::chmod(QFile::encodeName(at).constData(), 0755); }
    } unlock{folder};

    const struct {
        const char *name;
        QString at;
    } cases[] = {
        {"in a read-only folder", folder + QStringLiteral("/new.pjd")},
        {"over a read-only file", readOnlyFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        env->CreateTesselProject(c.at);
        EXPECT_FALSE(env->IsFileOpen());
        EXPECT_EQ(messages(), QStringList{kAccess + QStringLiteral("\r\n") +
                                          kvProjectFile::ReasonText(kvProjectFile::Reason::ReadOnly)});
    }
    // The refusal has to come before the step that removes an old file.
    EXPECT_TRUE(QFile::exists(readOnlyFile));
}

TEST_F(EnvironmentTest, AFileThatCannotBeOpenedIsReportedWithItsReasonAndClosed)
{
    const QString junk = path("bad.pjd");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString readOnly = makeProject("readonly.pjd", 96, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString held = makeProject("held.pjd", 96, 0);
    const int holder = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CLOEXEC);
    // The zeroed start and length make the lock cover the whole file.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    // An open-file-description lock belongs to the descriptor's open file and not to the process,
    // so it conflicts with the environment's own open even though both run in this program.
    ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
    struct Close {
        int fd;
        // Closing the descriptor also drops the lock.
        ~Close() { ::close(fd); }
    } closeHolder{holder};

    using R = kvProjectFile::Reason;
    const struct {
        const char *name;
        QString at;
        R reason;
    } cases[] = {
        {"damaged or no project", junk, R::Damaged},
        {"missing", path("gone.pjd"), R::Missing},
        {"read-only", readOnly, R::ReadOnly},
        {"held by another program", held, R::Held},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        env->OpenProject(c.at);
        // No window entry: a failed open ends in the same close announcement as a normal close.
        EXPECT_EQ(take(), QStringList{"close"});
        EXPECT_FALSE(env->IsFileOpen());
        // The program's own text stays; the reason is one more line.
        EXPECT_EQ(messages(), QStringList{kAccess + QStringLiteral("\r\n") + kvProjectFile::ReasonText(c.reason)});
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Critical);
        EXPECT_EQ(dialogs.messages[0].title, orvo::ui::applicationTitle());
    }
    EXPECT_TRUE(log().contains(QStringLiteral("COrvoEnvironment.m_OpenProject")));
}

TEST_F(EnvironmentTest, OlderFileIsConvertedOnlyAfterYes)
{
    const QString file = path("old.pjd");
    ASSERT_EQ(MDBase::CreateProject(file, 96), 0);
    remove(13, QStringLiteral("F66 > 0"));
    // Replaces the rows with F66 above 0 by one that makes the next open take the file for an
    // older version.
    insert(13, {{"F65", 96}, {"F66", 1}, {"F67", 0}});
    MDBase::CloseDB();
    kvProjectFile::SetConverterFactory([](kvProjectFile &) { return std::make_unique<RecreatingConverter>(); });

    // After No nothing is converted, so the same file can raise the question again at the second
    // open.
    dialogs.answerMessage(MsgResult::No);
    env->OpenProject(file);
    EXPECT_EQ(take(), QStringList{"close"});
    EXPECT_FALSE(env->IsFileOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.startsWith(QStringLiteral(
        "The selected file is from an older version of Lunet Tovrin.\r\nIn order to continue it must be converted")));
    EXPECT_TRUE(dialogs.messages[0].prompt.endsWith(file + QStringLiteral(".bak\r\nContinue?")));
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Question);

    dialogs.answerMessage(MsgResult::Yes);
    env->OpenProject(file);
    EXPECT_TRUE(env->IsFileOpen());
    // Once converted, the file goes through the normal open, with the events of an ordinary
    // Advanced project.
    EXPECT_EQ(take(), (QStringList{"FSarvelAdvBase show", "generator shown", "open 96", "mode 0"}));
}

TEST_F(EnvironmentTest, UserModeRequestsWithoutAProjectAreTaken)
{
    EXPECT_TRUE(env->UserSettingsChanged(1));
    EXPECT_EQ(env->CurrentUserSettings(), 1);
    EXPECT_TRUE(env->UserSettingsChanged(0));
    EXPECT_EQ(env->CurrentUserSettings(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(EnvironmentTest, AdvancedProjectNeverGoesBackToBasic)
{
    env->OpenProject(makeProject("a.pjd", 96, 0));
    take();
    // Asking for the mode already in force succeeds without a message; the one message below comes
    // from the request for Basic.
    EXPECT_TRUE(env->UserSettingsChanged(0));
    EXPECT_FALSE(env->UserSettingsChanged(1));
    EXPECT_EQ(messages(), QStringList{"Changing from Advanced User Mode to Basic is not allowed. "});
    EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(env->CurrentUserSettings(), 0);
    EXPECT_TRUE(take().isEmpty());
}

TEST_F(EnvironmentTest, BasicProjectSwitchesToAdvancedAfterYes)
{
    // The program level must match the file's, or opening the Basic file would bring up the query
    // window.
    ProgramSettings::Instance().UserLevel = 1;
    const QString file = makeProject("b.pjd", 96, 1);
    env->OpenProject(file);
    ASSERT_EQ(env->CurrentUserSettings(), 1);
    take();

    dialogs.answerMessage(MsgResult::No);
    EXPECT_FALSE(env->UserSettingsChanged(0));
    EXPECT_TRUE(take().isEmpty());
    EXPECT_EQ(env->LunetPrjObj().UserSettings(), 1);

    // A close asked for while the windows are swapped is ignored.
    onMake = [this](FakeBaseUnit &) { env->ProjectCloseNotify(); };
    dialogs.answerMessage(MsgResult::Yes);
    EXPECT_TRUE(env->UserSettingsChanged(0));
    // There is no close between the windows: the project stays open, and the close requested while
    // the new editor was being made leaves no trace.
    EXPECT_EQ(take(), (QStringList{"FSarvelBasicBase hide", "FSarvelAdvBase show", "generator shown", "mode 0"}));
    EXPECT_TRUE(env->IsFileOpen());
    EXPECT_EQ(current()->name, QStringLiteral("FSarvelAdvBase"));
    EXPECT_EQ(env->CurrentUserSettings(), 0);
    EXPECT_EQ(env->LunetPrjObj().UserSettings(), 0);
    EXPECT_EQ(dialogs.messages.back().prompt,
              QStringLiteral("This operation will convert the current project from Basic \r\nto Advanced User Mode. "
                             "This process cannot be reversed.\r\n\r\nAre you sure you want to continue?"));
    EXPECT_EQ(frmWait::Instance(), nullptr);
}

TEST_F(EnvironmentTest, FailedSwitchToAdvancedLeavesNoProjectOpen)
{
    ProgramSettings::Instance().UserLevel = 1;
    env->OpenProject(makeProject("b.pjd", 96, 1));
    take();
    // Set after the Basic editor is open; from here on making an Advanced window fails.
    failing.insert(EditorWindow::SarvelAdvanced);
    dialogs.answerMessage(MsgResult::Yes);
    EXPECT_FALSE(env->UserSettingsChanged(0));
    // The Basic window is already gone when the Advanced one fails, so there is nothing to return
    // to and the project closes.
    EXPECT_EQ(take(), (QStringList{"FSarvelBasicBase hide", "close"}));
    EXPECT_FALSE(env->IsFileOpen());
    EXPECT_EQ(env->CurrentBaseUnit(), nullptr);
    EXPECT_EQ(messages().back(), kAccess);
    EXPECT_EQ(frmWait::Instance(), nullptr);
    // Closing again is a plain close, not a conversion still running.
    env->ProjectCloseNotify();
    EXPECT_EQ(take(), QStringList{"close"});
}

TEST_F(EnvironmentTest, AnEditorThatCannotBeShownClosesTheProject)
{
    failing.insert(EditorWindow::SarvelAdvanced);
    env->OpenProject(makeProject("a.pjd", 96, 0));
    EXPECT_EQ(take(), QStringList{"close"});
    EXPECT_FALSE(env->IsFileOpen());
    // The file itself was fine, so the access text stands without a reason line.
    EXPECT_EQ(messages(), QStringList{kAccess});
}

TEST_F(EnvironmentTest, CloseSequences)
{
    // With no project the close still announces itself.
    env->ProjectCloseNotify();
    EXPECT_EQ(take(), QStringList{"close"});
    // With nothing open this does nothing, unlike ProjectCloseNotify, which announces the close
    // even then.
    env->CloseCurrentProject();
    EXPECT_TRUE(take().isEmpty());

    // ProjectCloseNotify leaves the window to the main window.
    env->OpenProject(makeProject("a.pjd", 96, 0));
    env->f_ActiveZone(3);
    env->f_ActiveSource(5);
    take();
    std::weak_ptr<FakeBaseUnit> first = windows.back();
    // Drops the test's own shared pointers, so that the environment's hold alone decides whether
    // the window lives.
    windows.clear();
    env->ProjectCloseNotify();
    EXPECT_EQ(take(), QStringList{"close"});
    // Let go of once control is back in the event loop, not before: the
    // window may be the caller.
    EXPECT_FALSE(first.expired());
    // Delivers the pending deletions that a running event loop would deliver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(env->IsFileOpen());
    EXPECT_EQ(env->CurrentBaseUnit(), nullptr);
    EXPECT_FALSE(MProjectFile::TimerEnabled());
    // The last zone and source are kept after the close and are not reset to 1.
    EXPECT_EQ(env->CurrentZone(), 3);
    EXPECT_EQ(env->CurrentSource(), 5);

    // CloseCurrentProject hides it itself.
    env->OpenProject(makeProject("b.pjd", 96, 0));
    take();
    env->CloseCurrentProject();
    EXPECT_EQ(take(), (QStringList{"FSarvelAdvBase hide", "close"}));
}

TEST_F(EnvironmentTest, AnEditorUnloadedByTheCloseDoesNotRunTheCloseAgain)
{
    // The main window's answer to the close unloads the editor, whose
    // unload tells the environment to close the project.
    env->OpenProject(makeProject("a.pjd", 48, 1));
    take();
    // Counts the signals and calls back just once, so a close that did run again would show up as
    // a second entry and not as endless recursion.
    int nested = 0;
    QObject::connect(env.get(), &COrvoEnvironment::ProjectFileClose, [&] {
        if (++nested == 1)
            env->ProjectCloseNotify();
    });
    env->ProjectCloseNotify();
    EXPECT_EQ(take(), QStringList{"close"});
    EXPECT_FALSE(env->IsFileOpen());
    // The next close runs whole again.
    env->ProjectCloseNotify();
    EXPECT_EQ(take(), QStringList{"close"});
}

TEST_F(EnvironmentTest, FourZoneProjectGetsItsEditingObjects)
{
    // This fake writes each call to the journal, which makes the order of the set-up calls part of
    // the expected list.
    struct Model : orvo::shell::ILunetPrjInterface {
        QStringList &j;
        explicit Model(QStringList &j) : j(j) {}
        void InitializeObjects(kvProjectFile &, bool expanded) override { j << QStringLiteral("init %1").arg(expanded); }
        void SetActiveZone(std::int32_t v) override { j << QStringLiteral("zone %1").arg(v); }
        void SetActiveSource(std::int32_t v) override { j << QStringLiteral("source %1").arg(v); }
        void SetActiveScreen(std::int32_t v) override { j << QStringLiteral("screen %1").arg(v); }
        void SetActiveGTLKey(std::int32_t v) override { j << QStringLiteral("key %1").arg(v); }
        void SetTierFlag(std::int16_t v) override { j << QStringLiteral("tier %1").arg(v); }
    };
    struct Settings : orvo::shell::ILunetSystemSettings {
        // Reported as expanded so that init 1 proves the flag travels from the settings to the
        // model.
        bool ExpandedSystem() const override { return true; }
    };
    struct Sense : orvo::shell::ISenseSetup {
        QStringList &j;
        explicit Sense(QStringList &j) : j(j) {}
        void Init(std::int32_t model) override { j << QStringLiteral("sense %1").arg(model); }
    };
    // The factories come in the order settings, editor model, sense set-up.
    COrvoEnvironment::SetFourZoneFactory({[] { return std::make_shared<Settings>(); },
                                          [this] { return std::make_shared<Model>(journal); },
                                          [this] { return std::make_shared<Sense>(journal); }});
    env->OpenProject(makeProject("l.pjd", 48, 0));
    // Zone 1 is set twice: once straight after init, before the sense set-up, and again when zone,
    // source, screen, key and tier get their starting values together.
    EXPECT_EQ(take(), (QStringList{"init 1", "zone 1", "sense 48", "zone 1", "source 1", "screen 0", "key 1", "tier 0",
                                   "frmLunetBaseUnit show", "generator shown", "open 48", "mode 0"}));
    EXPECT_TRUE(env->ExpandedSystem());
    EXPECT_NE(env->KeypadsObj(), nullptr);
    EXPECT_NE(env->SystemDataObj(), nullptr);
    EXPECT_NE(env->SenseSetupObj(), nullptr);

    int unloaded = 0;
    COrvoEnvironment::SetIconBuilderUnloader([&] { ++unloaded; });
    env->ProjectCloseNotify();
    // Closing a four-zone project runs the icon builder's unloader, once.
    EXPECT_EQ(unloaded, 1);
    EXPECT_EQ(env->KeypadsObj(), nullptr);
    EXPECT_EQ(env->SystemDataObj(), nullptr);
    EXPECT_EQ(env->SenseSetupObj(), nullptr);
    // The flag outlives the close.
    EXPECT_TRUE(env->ExpandedSystem());

    // A failing editor model: no sense set-up either, the project opens.
    COrvoEnvironment::SetFourZoneFactory({{}, [] () -> std::shared_ptr<orvo::shell::ILunetPrjInterface> {
                                              throw orvo::RuntimeError(7);
                                          }, [this] { return std::make_shared<Sense>(journal); }});
    take();
    env->OpenProject(makeProject("m.pjd", 48, 0));
    EXPECT_TRUE(env->IsFileOpen());
    EXPECT_EQ(env->KeypadsObj(), nullptr);
    EXPECT_EQ(env->SenseSetupObj(), nullptr);
    // The sense set-up depends on the model: when the model's factory throws, Init on the sense
    // object is not reached.
    EXPECT_FALSE(take().contains(QStringLiteral("sense 48")));
}

TEST_F(EnvironmentTest, MemoryCountReachesTheMainWindow)
{
    std::vector<std::int32_t> shown;
    QObject::connect(env.get(), &COrvoEnvironment::MemoryUseChanged, [&](std::int32_t s) { shown.push_back(s); });
    // The count is sent from the project object; the environment has to keep it and pass it on
    // under its own signal.
    emit env->LunetPrjObj().ProjectSizeChanged(1234);
    EXPECT_EQ(env->MemoryUsed(), 1234);
    EXPECT_EQ(shown, std::vector<std::int32_t>{1234});
}

TEST_F(EnvironmentTest, ZoneAndSourceReportsAreAnnounced)
{
    std::vector<std::int32_t> zones, sources;
    QObject::connect(env.get(), &COrvoEnvironment::ZoneChanged, [&](std::int32_t z) { zones.push_back(z); });
    QObject::connect(env.get(), &COrvoEnvironment::SourceChanged, [&](std::int32_t s) { sources.push_back(s); });
    env->f_ActiveZone(7);
    env->f_ActiveSource(2);
    env->f_ActiveZone(7);
    // Reporting zone 7 again is announced again: the environment does not filter out equal values.
    EXPECT_EQ(zones, (std::vector<std::int32_t>{7, 7}));
    EXPECT_EQ(sources, std::vector<std::int32_t>{2});
    EXPECT_EQ(env->CurrentZone(), 7);
    EXPECT_EQ(env->CurrentSource(), 2);
}

// ---- The palette door and the key menus

class PaletteDoorTest : public EnvironmentTest {
protected:
    void SetUp() override
    {
        EnvironmentTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so this one must
        // check before it opens a project.
        if (HasFatalFailure())
            return;
        env->OpenProject(makeProject("p.pjd", 96, 0));
        ASSERT_NE(current(), nullptr);
        take();
    }
    OrvoCommandData command(std::int32_t type)
    {
        OrvoCommandData c;
        c.Name = QStringLiteral("Cmd");
        c.CommandType = type;
        c.CodeLen = 1;
        return c;
    }
};

TEST_F(PaletteDoorTest, FortyCommandsAreTheLimitWhateverTheType)
{
    struct Case {
        std::int32_t count;
        bool acceptable;
        bool placed;
    };
    // At 39 the command becomes the fortieth and is still accepted; at 40 the limit refuses it,
    // whatever the editor says about its type.
    const Case cases[] = {{0, true, true}, {39, true, true}, {40, true, false}, {41, true, false}, {40, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        FakeBaseUnit &w = *current();
        w.count = c.count;
        w.acceptable = c.acceptable;
        w.placed.clear();
        dialogs.messages.clear();
        OrvoCommandData cmd = command(1);
        env->PlaceDBPalCmd(cmd);
        EXPECT_EQ(w.placed.size(), c.placed ? 1u : 0u);
        if (c.count >= 40) {
            EXPECT_EQ(messages(), QStringList{"Maximun number of commands already reached!"});
            EXPECT_EQ(dialogs.messages[0].icon, MsgIcon::Information);
            // Told even when the caller asked for no message.
            dialogs.messages.clear();
            // A result of true means refused, and the false argument asks for silence, which the
            // limit message does not heed.
            EXPECT_TRUE(env->isCurrentKeyCmdDisabled(cmd, false));
            EXPECT_EQ(messages(), QStringList{"Maximun number of commands already reached!"});
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

TEST_F(PaletteDoorTest, RefusalTextsFollowTheScreen)
{
    const QString amp = QStringLiteral("Lunet Amplifiers commands cannot be used in Power Management Setup.");
    const QString button = QStringLiteral("Commands cannot be assigned to this button.");
    const QString rs232 = QStringLiteral("RS232 Input has been disable. See RS232 settings.");
    struct Case {
        std::int32_t screen, config, type;
        QString text; // empty: refused without a word
    };
    // The text depends on more than the screen. Type 6 gets the amplifier text on screens 2 and 8
    // while the other types tried there are refused in silence; on screen 1 configurations 0 and 1
    // bring the button text and configuration 2 none.
    const Case cases[] = {
        {2, 0, 6, amp},    {8, 0, 6, amp},  {2, 0, 1, {}},     {8, 1, 13, {}},   {1, 0, 1, button}, {1, 1, 6, button},
        {1, 2, 1, {}},     {6, 2, 1, button}, {7, 0, 1, rs232}, {9, 0, 1, {}},  {3, 0, 1, {}},     {255, 0, 6, {}},
    };
    FakeBaseUnit &w = *current();
    w.acceptable = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("screen %1 config %2 type %3").arg(c.screen).arg(c.config).arg(c.type).toStdString());
        w.screen = c.screen;
        w.config = c.config;
        dialogs.messages.clear();
        EXPECT_TRUE(env->isCurrentKeyCmdDisabled(command(c.type), false));
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_TRUE(env->isCurrentKeyCmdDisabled(command(c.type), true));
        EXPECT_EQ(messages(), c.text.isEmpty() ? QStringList{} : QStringList{c.text});
        // The editor is asked about the command's type, so the decision is its own and the
        // environment just picks the words.
        EXPECT_EQ(w.acceptAsked.back(), c.type);
    }
    EXPECT_TRUE(w.placed.empty());
}

TEST_F(PaletteDoorTest, AcceptedCommandReachesTheEditorWithRoutingFilledBack)
{
    OrvoCommandData cmd = command(13);
    env->PlaceDBPalCmd(cmd);
    ASSERT_EQ(current()->placed.size(), 1u);
    EXPECT_EQ(current()->placed[0].CommandType, 13);
    EXPECT_EQ(current()->acceptAsked, std::vector<std::int32_t>{13});
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(PaletteDoorTest, KeyMenusAreForwardedPirroOnlyInAdvancedMode)
{
    env->HandleGTLMenu(5);
    env->HandlePirroMenu(3);
    EXPECT_EQ(take(), (QStringList{"FSarvelAdvBase gtl 5", "FSarvelAdvBase pirro 3"}));
    EXPECT_EQ(env->ActiveLunetUserScreen(), 1);

    ProgramSettings::Instance().UserLevel = 1;
    env->OpenProject(makeProject("q.pjd", 96, 1));
    take();
    env->HandleGTLMenu(1);
    // The Pirro item is dropped without a trace in a Basic project, while the key item just before
    // still arrives.
    env->HandlePirroMenu(1);
    EXPECT_EQ(take(), QStringList{"FSarvelBasicBase gtl 1"});
}

TEST_F(EnvironmentTest, WithoutAProjectNothingIsPlacedAndNothingShown)
{
    OrvoCommandData cmd;
    cmd.CommandType = 1;
    env->PlaceDBPalCmd(cmd);
    // Without an editor the answer is false, not disabled, and the call is noted in the log
    // instead of in a message.
    EXPECT_FALSE(env->isCurrentKeyCmdDisabled(cmd, true));
    env->HandleGTLMenu(0);
    EXPECT_EQ(env->ActiveLunetUserScreen(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(take().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("isCurrentKeyCmdDisabled")));
    EXPECT_TRUE(log().contains(QStringLiteral("PlaceDBPalCmd")));
}

TEST_F(EnvironmentTest, PortCaptionsNameTheUnitsOfAnExpandedSystem)
{
    QStringList ports;
    // Stands in for showing the menu: it collects the captions under RS232 Output and returns
    // null, as when the user picks nothing.
    CMenuPopup::SetMenuRunner([&](QMenu &m, const QPoint &) -> QAction * {
        for (QAction *a : m.actions())
            if (a->text() == QStringLiteral("RS232 Output"))
                for (QAction *p : a->menu()->actions())
                    ports << p->text();
        return nullptr;
    });
    orvo::shell::CSarvelBaseMenus menus(env.get());
    menus.ShowMenu(13);
    env->SetExpandedSystem(true);
    menus.ShowMenu(13);
    // Takes the runner out again, because it refers to the local list.
    CMenuPopup::SetMenuRunner({});
    EXPECT_EQ(ports, (QStringList{"Com Port", "Expanded Port", "Primary Unit", "Secondary Unit"}));
}

TEST_F(EnvironmentTest, AWindowOfOneKindGoesAheadOfTheGeneralFactory)
{
    COrvoEnvironment::SetEditorFactory(EditorWindow::SarvelAdvanced, [this](EditorWindow) {
        auto w = std::make_shared<FakeBaseUnit>(QStringLiteral("own"), journal);
        windows.push_back(w);
        return w;
    });
    env->OpenProject(makeProject("a.pjd", 96, 0));
    // value(0) gives an empty string when nothing was written, so a missing window fails the
    // comparison and not the access.
    EXPECT_EQ(take().value(0), QStringLiteral("own show"));
    env->ProjectCloseNotify();
    take();
    // Given back, the kind opens in the general factory's window again.
    COrvoEnvironment::SetEditorFactory(EditorWindow::SarvelAdvanced, {});
    env->OpenProject(makeProject("b.pjd", 96, 0));
    EXPECT_EQ(take().value(0), QStringLiteral("FSarvelAdvBase show"));
}
