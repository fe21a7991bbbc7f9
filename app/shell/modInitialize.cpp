#include "app/shell/modInitialize.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>

#include <unistd.h>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/InstanceMessage.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
#include "app/store/MDoEvents.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "platform/ui/AppFolders.h"

namespace modInitialize {

namespace {

std::function<void()> &splashShow()
{
    static std::function<void()> f;
    return f;
}
std::function<void()> &splashHide()
{
    static std::function<void()> f;
    return f;
}

void step(const char *what, const std::function<void()> &body)
{
    // Start-up goes on past a failing step; the routines it calls log their own.
    try {
        body();
    } catch (...) {
        (void)what;
    }
}

// The entry of folder whose name equals name, exactly or else without regard
// to case; empty when none.
QString listedName(const QDir &folder, const QString &name)
{
    if (QFileInfo::exists(folder.filePath(name)))
        return name;
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

std::function<bool(const QString &)> &writableProbe()
{
    static std::function<bool(const QString &)> f;
    return f;
}

// Inside HandleCommandLine: a command-line project is being opened.
bool g_HandlingCommandLine = false;
// Start-up has not shown the main window yet.
bool g_StartingUp = false;

QPointer<QLocalServer> &startupServer()
{
    static QPointer<QLocalServer> s;
    return s;
}

QString perUserDataRoot()
{
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Tolvane Corporation/Tovrin Pelvan Orvo450");
}

} // namespace

QString m_NormalizePath(const QString &path)
{
    if (path.startsWith(QLatin1String("//")) || path.isEmpty())
        return path;
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QDir at(QStringLiteral("/"));
    QString result;
    for (const QString &part : parts) {
        const QString name = listedName(at, part);
        if (name.isEmpty())
            return path;
        result += QLatin1Char('/') + name;
        at.setPath(result);
    }
    return result.isEmpty() ? QStringLiteral("/") : result;
}

const QStringList &DataFolders()
{
    static const QStringList folders = {
        QStringLiteral("Projects"), QStringLiteral("Varnet"),   QStringLiteral("Pallets"),
        QStringLiteral("Help"),     QStringLiteral("Ccf"),      QStringLiteral("Marrek"),
        QStringLiteral("Firmware"), QStringLiteral("RS232Pals"), QStringLiteral("SarvelTbl")};
    return folders;
}

bool m_CheckDataFolders(const QString &appPath)
{
    const QString icons = appPath + QStringLiteral("/Icons");
    if (!modGeneral::PathExists(icons)) {
        modGeneral::ShowUserMessage(42, QStringLiteral("Path does not exist: ") + icons + QStringLiteral("\r\n\r\n") +
                                            QStringLiteral("Please run Setup again!"));
        return false;
    }
    // A program folder the user cannot write, and the installed share folder,
    // keep their icons and help; the data go to the user's own folder, which
    // the rest of the program then takes as its application folder.
    QString dataRoot = appPath;
    if (qEnvironmentVariableIsEmpty("ORVO_HOME") &&
        (orvo::platform::isInstalledShareFolder(appPath) || !FolderWritable(appPath))) {
        dataRoot = perUserDataRoot();
        QDir().mkpath(dataRoot);
        qputenv("ORVO_HOME", QFile::encodeName(dataRoot));
    }
    for (const QString &f : DataFolders()) {
        const QString path = dataRoot + QLatin1Char('/') + f;
        if (!modGeneral::PathExists(path))
            QDir().mkdir(path);
    }
    ShellValues::DataPath = dataRoot;
    return true;
}

void m_SetStartupValues()
{
    PirroModelPosition = 17;
    PirroGroupFirstPosition = 6;
    PirroGroupSecondPosition = 8;
}

QString RawCommandLine(const QStringList &arguments) { return arguments.mid(1).join(QLatin1Char(' ')); }

QString PrepareCommandLine(const QString &raw)
{
    QString text = raw;
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    return m_NormalizePath(text);
}

void HandleCommandLine(const QString &commandLine)
{
    const bool outer = !g_HandlingCommandLine;
    g_HandlingCommandLine = true;
    struct Reset {
        bool outer;
        ~Reset()
        {
            if (outer)
                g_HandlingCommandLine = false;
        }
    } reset{outer};
    orvo::trapped("modInitialize", "HandleCommandLine", [&] {
        ShellValues::CommandLine = commandLine;
        if (commandLine.size() <= 4)
            return;
        if (commandLine.contains(QLatin1String(".pjd")))
            orvo::shell::frmMain::Load().ProjectOpenCmdLine();
        else
            modGeneral::ShowUserMessage(34);
    });
}

QString InstanceName()
{
    QString name = QStringLiteral("TovrinOrvo");
    const QString extra = qEnvironmentVariable("ORVO_INSTANCE");
    if (!extra.isEmpty())
        name += QLatin1Char('-') + extra;
    const QString folder = orvo::platform::sessionFolder();
    // A socket's path has room for about a hundred bytes; a deeper folder
    // falls back to the user's own name in the system's temporary folder.
    const QString path = folder + QLatin1Char('/') + name;
    if (folder.isEmpty() || QFile::encodeName(path).size() > 100)
        return name + QLatin1Char('-') + QString::number(::geteuid());
    return path;
}

QString HandOverNotice(const QString &rawCommandLine, bool refused)
{
    const QString what = rawCommandLine.trimmed().isEmpty()
        ? QStringLiteral("the start")
        : QStringLiteral("the command line \"") + rawCommandLine + QLatin1Char('"');
    return refused ? QStringLiteral("Tovrin Orvo is already running; ") + what +
                         QStringLiteral(" was handed to it and refused.")
                   : QStringLiteral("Tovrin Orvo is already running; ") + what + QStringLiteral(" was handed to it.");
}

bool m_ActivatePrevInstance(const QString &rawCommandLine, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    // A line break inside an argument would cut the line in two; sent as a
    // control character it makes the first instance refuse the line whole.
    QByteArray line = rawCommandLine.toUtf8();
    line.replace('\n', '\x01').replace('\r', '\x01');
    socket.write(line + '\n');
    socket.flush();
    // flush() usually wrote it all; waiting with nothing left to write fails.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs))
        return false;
    // The first instance answers once it has the line: "OK" when it will be
    // handled, "REFUSED" when it is not; either way the first one runs.
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    socket.disconnectFromServer();
    const bool refused = answer.startsWith("REFUSED");
    if (!refused && !answer.startsWith("OK"))
        return false;
    // A person at a terminal learns why no window of this start shows.
    std::fputs((HandOverNotice(rawCommandLine, refused) + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return true;
}

namespace {

// No modal window, menu, wizard, File command, message pump or opening is
// under way: a hand-over may close and open projects now.
bool programIdle()
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    if (QThread::currentThread()->loopLevel() > 1)
        return false;
    if (orvo::shell::frmMain *w = orvo::shell::frmMain::Instance(); w && w->Busy())
        return false;
    return !MDoEvents::Pumping() && !g_HandlingCommandLine && !g_StartingUp;
}

void bringToFront()
{
    if (auto *w = orvo::shell::frmMain::Instance()) {
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
    }
    // A modal window stays in front of the main window it blocks.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

// The command lines later instances handed over, in order. Each is handled
// from the event loop when the program is idle, never from inside a read of
// the socket that brought it: handling opens and closes projects and runs
// event loops, in which the socket may go.
class HandOver : public QObject {
public:
    static constexpr std::size_t kMaxWaiting = 1024;
    static constexpr int kRetryMs = 200;

    HandOver(QLocalServer *server, std::function<void(const QString &)> onCommandLine)
        : QObject(server), m_OnCommandLine(std::move(onCommandLine))
    {
        m_Timer.setSingleShot(true);
        QObject::connect(&m_Timer, &QTimer::timeout, this, [this] { drain(); });
    }

    bool Queue(const QString &line)
    {
        if (m_Waiting.size() >= kMaxWaiting)
            return false;
        m_Waiting.push_back(line);
        if (!m_Timer.isActive())
            m_Timer.start(0);
        return true;
    }

private:
    void drain()
    {
        if (m_Running || m_Waiting.empty())
            return;
        if (!programIdle()) {
            m_Timer.start(kRetryMs);
            return;
        }
        const QString line = m_Waiting.front();
        m_Waiting.pop_front();
        // The handler may stop the server, and this object with it.
        const auto handle = m_OnCommandLine;
        QPointer<HandOver> self(this);
        m_Running = true;
        if (handle)
            handle(line);
        if (!self)
            return;
        m_Running = false;
        if (!m_Waiting.empty())
            m_Timer.start(0);
    }

    std::function<void(const QString &)> m_OnCommandLine;
    std::deque<QString> m_Waiting;
    QTimer m_Timer;
    bool m_Running = false;
};

} // namespace

QLocalServer *ListenForInstances(QObject *parent, std::function<void(const QString &)> onCommandLine)
{
    auto *server = new QLocalServer(parent);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(InstanceName())) {
        // A name left behind by an instance that ended without closing it.
        QLocalServer::removeServer(InstanceName());
        if (!server->listen(InstanceName())) {
            delete server;
            return nullptr;
        }
    }
    auto *handOver = new HandOver(server, std::move(onCommandLine));
    QObject::connect(server, &QLocalServer::newConnection, server, [server, handOver] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            auto reader = std::make_shared<InstanceMessageReader>();
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, reader, handOver] {
                QByteArray answers;
                bool anyTaken = false;
                for (const InstanceMessageReader::Line &line : reader->Feed(peer->readAll())) {
                    const bool taken = !line.refused && handOver->Queue(line.text);
                    answers += taken ? "OK\n" : "REFUSED\n";
                    anyTaken = anyTaken || taken;
                }
                // The later start is answered before anything else can run.
                if (!answers.isEmpty()) {
                    peer->write(answers);
                    peer->flush();
                }
                // Start-up shows the main window itself once it is ready.
                if (anyTaken && !g_StartingUp)
                    bringToFront();
            });
        }
    });
    return server;
}

bool FolderWritable(const QString &path)
{
    if (writableProbe())
        return writableProbe()(path);
    // Trying is the only sure test: permissions say nothing of a read-only
    // mount, and nothing at all for the superuser.
    QTemporaryFile probe(path + QStringLiteral("/.orvo-probe-XXXXXX"));
    return probe.open();
}

void SetFolderWritableProbe(std::function<bool(const QString &)> probe) { writableProbe() = std::move(probe); }

void StopListening()
{
    if (startupServer()) {
        startupServer()->close();
        delete startupServer().data();
    }
}

void SetSplashHooks(std::function<void()> show, std::function<void()> hide)
{
    splashShow() = std::move(show);
    splashHide() = std::move(hide);
}

bool Main(const QStringList &arguments)
{
    const QString raw = RawCommandLine(arguments);
    if (m_ActivatePrevInstance(raw))
        return false;

    step("splash", [] {
        if (splashShow())
            splashShow()();
    });
    QString appPath;
    step("path", [&] {
        appPath = orvo::platform::applicationFolder();
        if (appPath.size() > 1 && appPath.endsWith(QLatin1Char('/')))
            appPath.chop(1);
        appPath = m_NormalizePath(appPath);
    });
    if (!m_CheckDataFolders(appPath))
        return false;
    StopListening();
    // Hand-overs that come meanwhile wait until the window is shown.
    g_StartingUp = true;
    struct Started {
        ~Started() { g_StartingUp = false; }
    } started;
    startupServer() = ListenForInstances(qApp, [](const QString &line) { HandleCommandLine(PrepareCommandLine(line)); });
    step("paths", [&] { ShellValues::FillPaths(appPath, ShellValues::DataPath); });
    step("startup values", [] { m_SetStartupValues(); });
    step("settings", [] {
        modGeneral::SetMainWindowProvider([]() -> IMainWindowSettings * { return &orvo::shell::frmMain::Load(); });
        modGeneral::LoadData();
        orvo::shell::frmMain::Load();
    });
    step("command line", [&] { HandleCommandLine(PrepareCommandLine(raw)); });
    step("show", [] {
        orvo::shell::frmMain::Load().show();
        if (splashHide())
            splashHide()();
        orvo::store::SetScreenPointer(Qt::ArrowCursor);
        QCoreApplication::processEvents();
    });
    return true;
}

} // namespace modInitialize
