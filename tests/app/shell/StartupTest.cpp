// Start-up: path normalising, the data folders, the command-line rule, the
// whole sequence in this process and the hand-off of a second instance.
#include "ShellFixture.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QProcess>
#include <QUuid>

#include "app/shell/modInitialize.h"
#include "platform/ui/AppFolders.h"

using namespace orvo::shell;
using namespace orvo::shell::test;

namespace {

// Sets an environment variable for the test's life.
class ScopedEnv {
public:
    // A null value, such as a default QByteArray(), removes the variable, while an empty but
    // non-null one sets it to an empty string. The destructor puts the earlier state back, so
    // scopes may nest as long as they end in reverse order.
    ScopedEnv(const char *name, const QByteArray &value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // qgetenv() returns an empty array both for an unset variable and for one set to nothing.
        // The flag taken in the constructor tells them apart, so a variable that was absent is
        // removed again instead of being left behind empty.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // The pointer is kept without copying the text, so the name must outlive this object. The
    // callers pass string literals.
    const char *name_;
    bool had_;
    QByteArray old_;
};

} // namespace

struct Startup : ShellFixture {
    // A fresh id for each test keeps its instance name apart from other running copies. Child
    // processes get it too, through systemEnvironment(). As a member it outlives TearDown(), so
    // the name still holds while listening is stopped.
    ScopedEnv instance{"ORVO_INSTANCE", QUuid::createUuid().toString(QUuid::Id128).toLatin1()};
    void TearDown() override
    {
        // The hand-over handlers capture locals of the test body by reference, and those are gone
        // by now. Listening therefore stops before the base class takes its own part down.
        modInitialize::StopListening();
        // An empty function replaces the probe a test may have set, which also captures a local by
        // reference.
        modInitialize::SetFolderWritableProbe({});
        ShellFixture::TearDown();
    }
    QString mkdir(const QString &rel)
    {
        // mkpath() makes the parent folders as well and accepts one that is already there. Its
        // result is not looked at: the path is returned even if the folder could not be made.
        QDir().mkpath(root + QLatin1Char('/') + rel);
        return root + QLatin1Char('/') + rel;
    }
};

TEST_F(Startup, NormalisingGivesTheListedNamesAndLeavesTheRestAlone)
{
    mkdir(QStringLiteral("Program Files/Orvo"));
    project(QStringLiteral("House.pjd"));
    const QString projects = ShellValues::ProjectsPath;
    // The first two inputs differ from the disk in case alone and come back with the stored names.
    // A missing file keeps the case it was given, a path starting with two slashes passes
    // unchanged, and the last one loses its "/." step and its trailing slash.
    struct Case {
        QString in, out;
    } cases[] = {
        {root + QStringLiteral("/program files/ORVO"), root + QStringLiteral("/Program Files/Orvo")},
        {projects + QStringLiteral("/house.PJD"), projects + QStringLiteral("/House.pjd")},
        {projects + QStringLiteral("/missing.PJD"), projects + QStringLiteral("/missing.PJD")},
        {QStringLiteral("//server/share/x.pjd"), QStringLiteral("//server/share/x.pjd")},
        {root + QStringLiteral("/Program Files/./Orvo/"), root + QStringLiteral("/Program Files/Orvo")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modInitialize::m_NormalizePath(c.in), c.out) << c.in.toStdString();

    // A bare file name is resolved against the current folder, so the test moves into the projects
    // folder. That folder belongs to the whole process, hence the saved value is put back for the
    // tests that follow.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(projects);
    EXPECT_EQ(modInitialize::m_NormalizePath(QStringLiteral("house.pjd")), projects + QStringLiteral("/House.pjd"));
    QDir::setCurrent(cwd);
}

TEST_F(Startup, CommandLineLosesItsQuotesBeforeTheTest)
{
    const QString house = project(QStringLiteral("House.pjd"));
    EXPECT_EQ(modInitialize::PrepareCommandLine(QLatin1Char('"') + house + QLatin1Char('"')), house);
    // A quote at the end without a partner is removed too.
    EXPECT_EQ(modInitialize::PrepareCommandLine(house + QLatin1Char('"')), house);
    // The raw line drops the program name and joins the rest with single spaces. No quotes are
    // added, so the border between "/a b/c" and "d.pjd" can't be told from the space inside the
    // first argument.
    EXPECT_EQ(modInitialize::RawCommandLine({QStringLiteral("prog"), QStringLiteral("/a b/c"), QStringLiteral("d.pjd")}),
              QStringLiteral("/a b/c d.pjd"));
}

TEST_F(Startup, CommandLineRule)
{
    const QString house = project(QStringLiteral("House.pjd"));
    // Each line has one of three outcomes: it opens a project, it brings the extension message, or
    // it is passed over in silence, as "x" and "a.pj" are. No case expects both flags.
    struct Case {
        QString line;
        bool opens;
        bool message34;
    } cases[] = {
        {QStringLiteral("a.pj"), false, false},
        {QStringLiteral("x"), false, false},
        {QStringLiteral("notes.txt"), false, true},
        {ShellValues::ProjectsPath + QStringLiteral("/house.PJD"), true, false}, // found as House.pjd
        {ShellValues::ProjectsPath + QStringLiteral("/other.PJD"), false, true}, // missing: no ".pjd"
        {house, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The fixture's lists grow over the whole loop, so the counts are taken before each line
        // and just the growth is judged.
        const auto asked = dialogs.messages.size();
        const auto calls = env().calls.size();
        modInitialize::HandleCommandLine(modInitialize::PrepareCommandLine(c.line));
        EXPECT_EQ(env().calls.size() > calls, c.opens);
        // The size test comes first, which keeps back() from being called on an empty list and
        // keeps a message from an earlier case from counting for this one.
        EXPECT_EQ(dialogs.messages.size() > asked && dialogs.messages.back().prompt == "Invalid file extension!",
                  c.message34);
    }
    EXPECT_EQ(env().dbName, house);
}

TEST_F(Startup, MissingIconsFolderIsToldAndNothingIsMade)
{
    const QString app = mkdir(QStringLiteral("app"));
    EXPECT_FALSE(modInitialize::m_CheckDataFolders(app));
    EXPECT_EQ(prompts(dialogs).back(),
              QStringLiteral("Path does not exist: ") + app + QStringLiteral("/Icons\r\n\r\nPlease run Setup again!"));
    // The folder is still empty, so the check for Icons comes before any data folder is made.
    EXPECT_TRUE(QDir(app).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(Startup, EveryDataFolderIsMadeOneLevelDeepAndExistingOnesAreKept)
{
    const QString app = mkdir(QStringLiteral("app"));
    mkdir(QStringLiteral("app/Icons"));
    mkdir(QStringLiteral("app/Projects"));
    // A file inside a folder that already exists shows whether that folder is kept with its
    // contents or made anew.
    QFile keep(app + QStringLiteral("/Projects/Mine.pjd"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    EXPECT_TRUE(modInitialize::m_CheckDataFolders(app));
    QStringList made = QDir(app).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    made.sort();
    // Comparing whole lists also catches a folder too many. Icons is added by hand because the
    // check demands it but does not make it; both lists are sorted, as DataFolders() need not be
    // in name order.
    QStringList expected = modInitialize::DataFolders();
    expected << QStringLiteral("Icons");
    expected.sort();
    EXPECT_EQ(made, expected);
    EXPECT_TRUE(QFileInfo::exists(keep.fileName()));
    // The comparison above takes its expected names from the program's own list, so a name lost
    // from that list would go unnoticed there. These three are pinned by hand.
    for (const QString &f : {QStringLiteral("Firmware"), QStringLiteral("RS232Pals"), QStringLiteral("SarvelTbl")})
        EXPECT_TRUE(modInitialize::DataFolders().contains(f));
}

TEST_F(Startup, ReadOnlyProgramFolderPutsTheDataInTheUsersOwnFolder)
{
    const QString app = mkdir(QStringLiteral("install"));
    mkdir(QStringLiteral("install/Icons"));
    const QString userData = mkdir(QStringLiteral("user data"));
    // The null value unsets ORVO_HOME for this test. The check itself sets the variable to the
    // per-user folder, as tested below, and this scope also undoes that at the end.
    ScopedEnv home("ORVO_HOME", QByteArray());
    ScopedEnv xdg("XDG_DATA_HOME", QFile::encodeName(userData));
    // The probe answers for the file system: it refuses the program folder and accepts other
    // paths. No real permissions change, so the result doesn't depend on the rights of the account
    // running the test.
    modInitialize::SetFolderWritableProbe([&](const QString &p) { return p != app; });
    EXPECT_TRUE(modInitialize::m_CheckDataFolders(app));
    const QString perUser = userData + QStringLiteral("/Tolvane Corporation/Tovrin Pelvan Orvo450");
    for (const QString &f : modInitialize::DataFolders()) {
        EXPECT_TRUE(QFileInfo(perUser + QLatin1Char('/') + f).isDir()) << f.toStdString();
        EXPECT_FALSE(QFileInfo::exists(app + QLatin1Char('/') + f)) << f.toStdString();
    }
    EXPECT_EQ(qEnvironmentVariable("ORVO_HOME"), perUser);
    // The two roots now differ: projects follow the data path, while the icons stay with the
    // program folder.
    ShellValues::FillPaths(app, ShellValues::DataPath);
    EXPECT_EQ(ShellValues::ProjectsPath, perUser + QStringLiteral("/Projects"));
    EXPECT_EQ(ShellValues::IconsPath, app + QStringLiteral("/Icons"));
}

TEST_F(Startup, WholeSequenceMakesTheFoldersOpensTheCommandLineAndShowsTheWindow)
{
    const QString app = mkdir(QStringLiteral("home"));
    mkdir(QStringLiteral("home/Icons"));
    ScopedEnv home("ORVO_HOME", QFile::encodeName(app));
    QDir().mkpath(app + QStringLiteral("/Projects"));
    const QString house = app + QStringLiteral("/Projects/House.pjd");
    // The temporary QFile creates an empty file and closes it at the end of the statement, before
    // Main() looks for it.
    QFile(house).open(QIODevice::WriteOnly);

    // The path is passed in quotes, and the checks below expect it without them, so this also
    // covers the quote removal inside the whole sequence.
    ASSERT_TRUE(modInitialize::Main({QStringLiteral("TovrinOrvo"), QStringLiteral("\"") + house + QStringLiteral("\"")}));
    for (const QString &f : modInitialize::DataFolders())
        EXPECT_TRUE(QFileInfo(app + QLatin1Char('/') + f).isDir()) << f.toStdString();
    EXPECT_EQ(ShellValues::ProjectsPath, app + QStringLiteral("/Projects"));
    EXPECT_EQ(ShellValues::CommandLine, house);
    EXPECT_EQ(env().dbName, house);
    ASSERT_EQ(frmMain::Instance(), w.data());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(modInitialize::PirroModelPosition, 17);
    EXPECT_EQ(modInitialize::PirroGroupFirstPosition, 6);
    EXPECT_EQ(modInitialize::PirroGroupSecondPosition, 8);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tovrin Pelvan Orvo [") + house + QStringLiteral("]"));
}

TEST_F(Startup, WholeSequenceTellsOfABadArgumentAndEndsWithoutIcons)
{
    const QString app = mkdir(QStringLiteral("home"));
    ScopedEnv home("ORVO_HOME", QFile::encodeName(app));
    // Without Icons the sequence gives up and returns false, and the last message is about the
    // folder, not about the bad argument.
    EXPECT_FALSE(modInitialize::Main({QStringLiteral("TovrinOrvo"), QStringLiteral("notes.txt")}));
    EXPECT_TRUE(prompts(dialogs).back().startsWith(QStringLiteral("Path does not exist: ")));

    mkdir(QStringLiteral("home/Icons"));
    // With Icons in place the same argument brings its message, yet Main() returns true: a bad
    // file name does not stop the start.
    ASSERT_TRUE(modInitialize::Main({QStringLiteral("TovrinOrvo"), QStringLiteral("notes.txt")}));
    EXPECT_EQ(prompts(dialogs).back(), QStringLiteral("Invalid file extension!"));
    EXPECT_FALSE(env().IsFileOpen());
}

TEST_F(Startup, SecondInstanceHandsItsCommandLineToTheFirstAndEnds)
{
    QStringList received;
    // With no parent given, the test owns the server and deletes it further down.
    QLocalServer *server = modInitialize::ListenForInstances(nullptr, [&](const QString &raw) { received << raw; });
    ASSERT_NE(server, nullptr);
    w->show();
    // The window starts minimised so that the hand-over can be seen to bring it back.
    w->setWindowState(Qt::WindowMinimized);

    QProcess second;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A home it could start in, were it not to hand over.
    e.insert(QStringLiteral("ORVO_HOME"), mkdir(QStringLiteral("second")));
    mkdir(QStringLiteral("second/Icons"));
    second.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    second.start(QStringLiteral(ORVO_PROGRAM), {QStringLiteral("/projects/Big House.pjd")});
    ASSERT_TRUE(second.waitForStarted(5000));
    // The server lives in this thread, so its events must be run while the second process waits
    // for an answer; one long blocking wait would leave that process unanswered. Each turn gives
    // up to 20 ms to events and 20 ms to the process, for 20 seconds at most.
    while (second.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(20);
    }
    if (second.state() != QProcess::NotRunning) {
        // FAIL() returns from the test at once, so the process is ended and waited for first.
        second.kill();
        second.waitForFinished();
        FAIL() << "the second instance did not end";
    }
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // A person at the terminal is told why no window came.
    const QStringList told = QString::fromLocal8Bit(second.readAllStandardError()).split(QLatin1Char('\n'));
    EXPECT_TRUE(told.contains(
        QStringLiteral("Tovrin Orvo is already running; the command line \"/projects/Big House.pjd\" was handed to it.")))
        << told.join(QLatin1Char('\n')).toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (QStringList{"/projects/Big House.pjd"}));
    EXPECT_FALSE(w->windowState() & Qt::WindowMinimized);
    // The second one took the answer and ended; it did not start up beside
    // the first and take the server's name over.
    EXPECT_TRUE(QFileInfo::exists(server->fullServerName()));
    delete server;

    // With no first instance the hand-off finds nobody.
    EXPECT_FALSE(modInitialize::m_ActivatePrevInstance(QStringLiteral("x"), 200));
}

TEST_F(Startup, InstanceSocketLivesInTheSessionsOwnFolder)
{
    const QString mine = mkdir(QStringLiteral("run-a"));
    const QString open = mkdir(QStringLiteral("run-open"));
    QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The one difference from the folder above is that others may read and enter this one, which
    // is enough for it to be turned down.
    QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString name = QStringLiteral("TovrinOrvo-") + qEnvironmentVariable("ORVO_INSTANCE");
    const QString temp = orvo::platform::privateTempFolder();
    struct Case {
        QByteArray runtime;
        QString folder;
    } cases[] = {
        {mine.toLocal8Bit(), mine},
        {QByteArray(), temp},            // no session folder: the user's private temporary folder
        {open.toLocal8Bit(), temp},      // one others can enter is not used
        {QByteArray("relative/run"), temp},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.runtime.toStdString());
        // The scope ends with each turn, so one case's folder can't leak into the next. The null
        // array in the second case unsets the variable.
        ScopedEnv runtime{"XDG_RUNTIME_DIR", c.runtime};
        EXPECT_EQ(modInitialize::InstanceName(), c.folder + QLatin1Char('/') + name);
    }
}

TEST_F(Startup, CopiesInDifferentSessionsBothKeepRunning)
{
    // Two sessions of one user: each has its own runtime folder, data and settings.
    struct Copy {
        QString runtime;
        // A QProcess can't be copied, so the array's elements are filled in place and later walked
        // by reference.
        QProcess process;
    } copies[2];
    for (int i = 0; i < 2; ++i) {
        const QString home = mkdir(QStringLiteral("session%1").arg(i));
        mkdir(QStringLiteral("session%1/data/Icons").arg(i));
        copies[i].runtime = mkdir(QStringLiteral("session%1/run").arg(i));
        QFile::setPermissions(copies[i].runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("ORVO_HOME"), home + QStringLiteral("/data"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), copies[i].runtime);
        copies[i].process.setProcessEnvironment(e);
    }
    // Both copies inherit the same ORVO_INSTANCE, so their sockets have the same file name and the
    // runtime folder alone keeps them apart.
    const QString name = QStringLiteral("/TovrinOrvo-") + qEnvironmentVariable("ORVO_INSTANCE");
    // The second starts once the first listens, so it would find the first
    // were they to share a name.
    for (Copy &c : copies) {
        c.process.start(QStringLiteral(ORVO_PROGRAM), {});
        ASSERT_TRUE(c.process.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        // The wait ends when the socket appears, when the program has ended early, or after 60
        // seconds. waitForFinished(50) is the pause between looks and also keeps the process state
        // up to date.
        while (!QFileInfo::exists(c.runtime + name) && c.process.state() == QProcess::Running && clock.elapsed() < 60000)
            c.process.waitForFinished(50);
        EXPECT_TRUE(QFileInfo::exists(c.runtime + name)) << c.process.readAllStandardError().toStdString();
    }
    // Given time to hand over and end, both are still there.
    for (Copy &c : copies)
        EXPECT_FALSE(c.process.waitForFinished(1500)) << c.process.readAllStandardError().toStdString();
    for (Copy &c : copies) {
        EXPECT_EQ(c.process.state(), QProcess::Running);
        // The reads in the failure messages above run just when a check fails, so on a good run
        // this sees everything the program has written so far.
        EXPECT_FALSE(c.process.readAllStandardError().contains("already running"));
        c.process.terminate();
        if (!c.process.waitForFinished(10000)) {
            c.process.kill();
            c.process.waitForFinished();
        }
    }
}

namespace {

// Runs the event loop until done() or the time is up.
template <class F>
bool spinUntil(F done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is asked once more after the loop, so one that came true in the last turn
    // still counts. A condition that is always false turns the call into a plain delay that keeps
    // events running.
    return done();
}

// A later start's side of the socket, in this process.
struct LaterStart {
    QLocalSocket socket;
    QByteArray answers;
    LaterStart()
    {
        socket.connectToServer(modInitialize::InstanceName());
        // Answers may arrive in pieces, so they are added up. The lambda holds this object's
        // address, so the object must stay where it was built.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] { answers += socket.readAll(); });
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
};

} // namespace

TEST_F(Startup, HandOverTakesEveryLineOfAWriteAndRefusesATooLongOneWhole)
{
    QStringList received;
    QLocalServer *server = modInitialize::ListenForInstances(w, [&](const QString &raw) { received << raw; });
    ASSERT_NE(server, nullptr);
    QStringList sent;
    QByteArray bytes;
    // Odd lines end in "\n" and even ones in "\r\n"; both must arrive without their ending.
    for (int i = 1; i <= 100; ++i) {
        sent << QStringLiteral("/projects/p%1.pjd").arg(i);
        bytes += sent.back().toUtf8() + (i % 2 ? "\n" : "\r\n");
    }
    // This line is 1 + 71680 + 4 = 71685 bytes long before its newline. It is left out of the
    // expected list, and the ordinary line after it shows that reading goes on at the right place.
    bytes += "/" + QByteArray(70 * 1024, 'a') + ".pjd\n";
    bytes += "/projects/after.pjd\n";
    sent << QStringLiteral("/projects/after.pjd");

    LaterStart later;
    later.send(bytes);
    // Both sides are waited for, since lines and answers travel separately. There are 102 answers
    // for 101 received lines: 100 numbered ones, the refusal and the last OK.
    ASSERT_TRUE(spinUntil([&] { return received.size() >= sent.size() && later.answers.count('\n') == 102; }));
    EXPECT_EQ(received, sent);
    EXPECT_EQ(later.answers, QByteArray("OK\n").repeated(100) + "REFUSED\nOK\n");
}

TEST_F(Startup, HandOverWaitsUntilNoModalWindowIsOpenAndSurvivesItsSocketGoing)
{
    QStringList received;
    // Starts as true so that the final check passes just when the handler really ran and found no
    // modal window.
    bool modalAtHandling = true;
    QLocalServer *server = modInitialize::ListenForInstances(w, [&](const QString &raw) {
        modalAtHandling = QApplication::activeModalWidget() != nullptr;
        // Opening a project runs the event loop; the hand-over's socket may
        // be deleted meanwhile.
        QCoreApplication::processEvents();
        // processEvents() need not carry out deletions posted with deleteLater(), so they are sent
        // here explicitly, while the handler is still running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        received << raw;
    });
    ASSERT_NE(server, nullptr);
    w->show();

    QDialog modal(w);
    bool handledWhileModal = false;
    std::unique_ptr<LaterStart> later;
    // exec() blocks, so the steps run from a timer inside the dialog's own event loop.
    QTimer::singleShot(0, &modal, [&] {
        later = std::make_unique<LaterStart>();
        later->send("/projects/Waiting.pjd\n");
        // The OK arrives while the dialog is still open, so it means the line was taken, not that
        // it was handled.
        spinUntil([&] { return later->answers == "OK\n"; });
        later->socket.disconnectFromServer();
        // Waits the full 600 ms with events running, to give a hand-over that ignored the dialog
        // the time to show itself.
        spinUntil([] { return false; }, 600);
        handledWhileModal = !received.isEmpty();
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(later->answers, "OK\n");
    EXPECT_FALSE(handledWhileModal);
    ASSERT_TRUE(spinUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{"/projects/Waiting.pjd"});
    EXPECT_FALSE(modalAtHandling);
}
