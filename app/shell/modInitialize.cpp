#include "app/shell/modInitialize.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/ShellValues.h"
#include "app/shell/frmMain.h"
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
    QString name = QStringLiteral("TovrinOrvo-") + QString::number(::geteuid());
    const QString extra = qEnvironmentVariable("ORVO_INSTANCE");
    if (!extra.isEmpty())
        name += QLatin1Char('-') + extra;
    return name;
}

bool m_ActivatePrevInstance(const QString &rawCommandLine, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(rawCommandLine.toUtf8());
    socket.write("\n");
    socket.flush();
    bool taken = socket.waitForBytesWritten(timeoutMs);
    // The first instance answers once it has the line.
    taken = socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("OK");
    socket.disconnectFromServer();
    return taken;
}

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
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onCommandLine] {
        while (QLocalSocket *peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, onCommandLine] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > 64 * 1024)
                        peer->abort();
                    return;
                }
                const QString raw = QString::fromUtf8(peer->readLine(64 * 1024)).chopped(1);
                peer->write("OK\n");
                peer->flush();
                if (auto *w = orvo::shell::frmMain::Instance()) {
                    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
                    w->show();
                    w->raise();
                    w->activateWindow();
                }
                if (onCommandLine)
                    onCommandLine(raw);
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
