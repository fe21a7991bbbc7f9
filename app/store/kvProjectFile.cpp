#include "app/store/kvProjectFile.h"
#include "app/store/ProjectLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/foundation/MErrorHandler.h"
#include "app/store/CProjectZip.h"
#include "app/store/EngineCalls.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MDoEvents.h"
#include "platform/ui/AppFolders.h"
#include "karstx/core/interface/IKarstObj.h"

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.kvProjectFile";
constexpr const char *kOpenSource = "kvProjectFile.OpenProject";
constexpr const char *kCreateSource = "kvProjectFile.CreateNewProject";
constexpr std::int32_t kUpdateSet = 50;
constexpr std::int32_t kSenseZone = 255;
constexpr std::int32_t kOldSenseZone = 5;

std::function<std::unique_ptr<IOlderProjectConverter>(kvProjectFile &)> &converterFactory()
{
    static std::function<std::unique_ptr<IOlderProjectConverter>(kvProjectFile &)> f;
    return f;
}

using EngineCalls::Engine;
using EngineCalls::Handles;
using EngineCalls::Check;
karstx::BStr bstr(const QString &s) { return EngineCalls::Text(s); }

QString condition(std::int32_t column, const char *op, std::int32_t value)
{
    return MDBase::FieldName(column) + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + QString::number(value);
}

// Sets column to value in the rows of table n meeting the condition; the
// number of rows changed.
std::int32_t setColumn(std::int32_t n, const QString &where, std::int32_t column, std::int32_t value)
{
    karstx::IKarstObj &k = Engine();
    Handles h;
    Check(k.QuickExpression(MDBase::TblHandles(n), bstr(where).c_str(), &h.exp));
    Check(k.CreateUpdateBlk(MDBase::TblHandles(n), &h.upd));
    const orvo::com::Variant v = orvo::com::Variant::i4(value);
    Check(k.AddUpdateAction(h.upd, bstr(MDBase::FieldName(column)).c_str(), kUpdateSet, &v));
    std::int32_t count = 0;
    Check(k.UpdateRows(h.upd, h.exp, &count));
    return count;
}

// Older projects kept the sense keypads in zone 5; the current format in 255.
void changeSenseKeypadZone()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.m_ChangeSenseKeypadZone", [] {
        karstx::IKarstObj &k = Engine();
        {
            Handles h;
            Check(k.QuickExpression(MDBase::TblHandles(3), bstr(condition(4, "=", kSenseZone)).c_str(), &h.exp));
            std::int32_t present = 0;
            Check(k.GetTableRowCount(MDBase::TblHandles(3), h.exp, &present));
            if (present > 0)
                return;
        }
        if (setColumn(3, condition(4, "=", kOldSenseZone), 4, kSenseZone) == 0)
            return;
        setColumn(2, condition(7, "=", kOldSenseZone), 7, kSenseZone);
    });
}

CGeneral *general() { return dynamic_cast<CGeneral *>(MProjectFile::GenObj()); }

void cleanDafFiles(const QString &path)
{
    if (CGeneral *g = general())
        g->CleanDafFiles(path);
}

void clearProjectData()
{
    if (IProjectData *data = MProjectFile::ProjectDataObj())
        data->Clear();
}

// True when both files can be read and hold the same bytes.
bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20), y = fb.read(1 << 20);
        if (x.isEmpty() || x != y)
            return false;
    }
    return fb.atEnd();
}

} // namespace

// The engine writes to a file it opens even when nothing changes, so an open
// that fails, is refused or must keep the older file first copies it aside:
// a refusal puts the bytes back, a conversion keeps them as the backup. Only
// regular files within the size cap get here (checkOpenable).
class kvProjectFile::Snapshot {
public:
    explicit Snapshot(const QString &path) : m_Path(path)
    {
        const QString folder = orvo::platform::privateTempFolder();
        if (folder.isEmpty())
            return;
        m_Copy.setFileTemplate(folder + QStringLiteral("/open-XXXXXX.pjd"));
        // Never blocks, and only the regular file checked before is read
        // (not what may have been put at its path since).
        const int source = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (source < 0)
            return;
        if (::fstat(source, &m_Before) == 0 && S_ISREG(m_Before.st_mode) && m_Before.st_size <= kMaxProjectFileSize &&
            m_Copy.open())
            m_Valid = copyAll(source, m_Copy.handle(), m_Before.st_size);
        ::close(source);
        // The engine's log of edits a session left beside the file belongs
        // to it: the open replays it into the file and removes it, so a
        // restore without it would lose those edits.
        const int log = ::open(QFile::encodeName(logOf(path)).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (log < 0)
            return;
        struct stat st{};
        m_HadLog = true;
        m_LogCopy.setFileTemplate(folder + QStringLiteral("/open-XXXXXX.pjd-log"));
        m_Valid = m_Valid && ::fstat(log, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxProjectFileSize &&
                  m_LogCopy.open() && copyAll(log, m_LogCopy.handle(), st.st_size);
        ::close(log);
    }

    bool Valid() const { return m_Valid; }

    // Writes the kept bytes to a new file; false when it exists or fails.
    bool SaveAs(const QString &to)
    {
        if (!m_Valid || QFile::exists(to) || !QFile::copy(m_Copy.fileName(), to))
            return false;
        keepMode(to);
        // a log left beside the target belongs to what was there: kept aside
        if (!orvo::store::KeepLogAside(to))
            return false;
        return !m_HadLog || QFile::copy(m_LogCopy.fileName(), logOf(to));
    }

    // Puts the kept bytes (and log) back at the project's path, unless the
    // file was not written since (same inode, size and modification time: no
    // need to read it) and its log is still there, or another open holds it
    // (its work is not to be undone).
    void Restore()
    {
        if (!m_Valid || CGeneral::IsHeldOpen(m_Path) || (unchanged() && (!m_HadLog || QFile::exists(logOf(m_Path)))))
            return;
        const QString aside = m_Path + QStringLiteral(".restore");
        QFile::remove(aside);
        if (!QFile::copy(m_Copy.fileName(), aside))
            return;
        // the kept copy is private; the file takes back its own mode
        keepMode(aside);
        QFile::remove(m_Path);
        QFile::rename(aside, m_Path);
        // the kept log back beside it, replayed at the next open; a log the
        // refused open left belongs to the bytes just replaced
        const QString log = logOf(m_Path);
        QFile::remove(log);
        if (m_HadLog && QFile::copy(m_LogCopy.fileName(), aside))
            QFile::rename(aside, log);
    }

private:
    void keepMode(const QString &path) const
    {
        ::chmod(QFile::encodeName(path).constData(), m_Before.st_mode & 07777);
    }

    // The engine's write-ahead log beside a project file.
    static QString logOf(const QString &path) { return path + QStringLiteral("-qfw"); }

    // A clone where the file system shares blocks, else a copy inside the
    // kernel, else through a buffer; true when all size bytes arrived.
    static bool copyAll(int from, int to, off_t size)
    {
        if (::ioctl(to, FICLONE, from) == 0)
            return true;
        off_t done = 0;
        while (done < size) {
            const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(size - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
        if (done == size)
            return true;
        if (::lseek(from, done, SEEK_SET) != done || ::lseek(to, done, SEEK_SET) != done)
            return false;
        std::vector<char> buffer(1 << 20);
        while (done < size) {
            const ssize_t n = ::read(from, buffer.data(), buffer.size());
            if (n <= 0 || ::write(to, buffer.data(), static_cast<size_t>(n)) != n)
                return false;
            done += n;
        }
        return true;
    }

    static bool statOf(const QString &path, struct stat &st)
    {
        return ::stat(QFile::encodeName(path).constData(), &st) == 0;
    }

    bool unchanged() const
    {
        struct stat now{};
        return statOf(m_Path, now) && now.st_ino == m_Before.st_ino && now.st_dev == m_Before.st_dev &&
               now.st_size == m_Before.st_size && now.st_mtim.tv_sec == m_Before.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == m_Before.st_mtim.tv_nsec;
    }

    QString m_Path;
    struct stat m_Before{};
    QTemporaryFile m_Copy;
    QTemporaryFile m_LogCopy;
    bool m_HadLog = false;
    bool m_Valid = false;
};

// The zip image closes the project through this object, so the project data
// is emptied and read anew, and a reopen that fails is told to the holder.
class kvProjectFile::ZipHost : public IProjectZipHost {
public:
    explicit ZipHost(kvProjectFile &owner) : m_Owner(owner) {}
    QString OpenProjectPath() override { return MDBase::IsFileOpen() ? MDBase::DBName() : QString(); }
    void CloseProject() override { m_Owner.CloseDB(); }
    void OpenProject(const QString &path) override { m_Owner.OpenProject(path); }
    void ProjectLost() override
    {
        if (MDBase::IsFileOpen())
            m_Owner.CloseDB();
        emit m_Owner.ProjectLost();
    }

private:
    kvProjectFile &m_Owner;
};

void kvProjectFile::SetConverterFactory(
    std::function<std::unique_ptr<IOlderProjectConverter>(kvProjectFile &)> make)
{
    converterFactory() = std::move(make);
}

kvProjectFile::kvProjectFile(QObject *parent) : QObject(parent), m_ZipHost(std::make_unique<ZipHost>(*this))
{
    CProjectZip::SetProjectHost(m_ZipHost.get());
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.Class_Initialize", [this] {
        MProjectFile::InitializeFileObjects();
        if (CGeneral *g = general())
            connect(g, &CGeneral::ProjectSizeChanged, this, &kvProjectFile::onGeneralSizeChanged);
    });
}

kvProjectFile::~kvProjectFile()
{
    if (CProjectZip::ProjectHost() == m_ZipHost.get())
        CProjectZip::SetProjectHost(nullptr);
    CloseDB();
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.Class_Terminate", [] { MProjectFile::FreeFileObjects(); });
}

void kvProjectFile::onGeneralSizeChanged(std::int32_t size)
{
    if (!MDoEvents::YieldToOS())
        emit ProjectSizeChanged(size);
}

std::int32_t kvProjectFile::BaseUnitModel()
{
    return orvo::trapped("OrvoTovrin.kvProjectFile", "OrvoTovrin.kvProjectFile.BaseUnitModel", 0,
                         [] { return MDBase::BaseUnitModel(); });
}

std::int32_t kvProjectFile::UserSettings()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.UserSettings", 0, [] {
        karstx::IKarstObj &k = Engine();
        Handles h;
        const auto column = bstr(MDBase::FieldName(67));
        Check(k.SelectRows(MDBase::TblHandles(13), column.c_str(), 0, 0, 0, 1, 0, &h.sel));
        std::int32_t count = 0, columns = 0;
        Check(k.QuerySelectCount(h.sel, &count, &columns));
        if (count < 1)
            return 0;
        orvo::com::Variant v;
        Check(k.GetSelectColumn(h.sel, 0, column.c_str(), &v));
        return static_cast<std::int32_t>(v.intValue());
    });
}

void kvProjectFile::SetUserSettings(std::int32_t value)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.UserSettings",
                  [value] { setColumn(13, condition(65, ">", 0), 67, value); });
}

void kvProjectFile::CloseDB()
{
    std::int32_t failed = 0;
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.CloseDB", [&failed] {
        failed = MDBase::CloseDB();
        clearProjectData();
    });
    if (failed)
        emit Notice(EngineStatus::ErrorText(MProjectFile::Karst(), failed));
}

void kvProjectFile::releaseFailed()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.CloseDB", [this] {
        clearProjectData();
        MDBase::ReleaseDB();
        if (m_Snapshot)
            m_Snapshot->Restore();
    });
}

void kvProjectFile::CompactDataBase()
{
    orvo::trapped("OrvoTovrin.kvProjectFile", "OrvoTovrin.kvProjectFile.CompactDataBase",
                  [] { MDBase::CompactDataBase(false); });
}

bool kvProjectFile::CalculateProjectSize()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.CalculateProjectSize", false,
                         [] { return MDBase::CalculateProjectSize(); });
}

void kvProjectFile::SetCalculateProjectSize(bool on)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.CalculateProjectSize", [on] {
        MDBase::SetCalculateProjectSize(on);
        MProjectFile::EnableTimer(on);
    });
}

bool kvProjectFile::IsFileOpen()
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.kvProjectFile.IsFileOpen", false,
                         [] { return MDBase::IsFileOpen(); });
}

void kvProjectFile::fail(std::int32_t number, const char *source, const QString &description,
                         std::source_location where, Reason reason)
{
    fail(number, source, description, where, ReasonText(reason));
}

void kvProjectFile::fail(std::int32_t number, const char *source, const QString &description,
                         std::source_location where, const QString &reason)
{
    releaseFailed();
    QString text = description;
    if (text.isEmpty())
        text = EngineStatus::ErrorText(MProjectFile::Karst(), number);
    throw ProjectFileError(number, QString::fromLatin1(source), text, where, reason);
}

QString kvProjectFile::AccessFileText(const QString &name, bool regular)
{
    return regular ? QStringLiteral("\"%1\" beside the project shows that another program has the project, or a "
                                    "database in its folder, open. Close that program, then open the project again.")
                         .arg(name)
                   : QStringLiteral("\"%1\" beside the project is a folder, pipe or device where the program keeps "
                                    "the project's access file, so the project cannot be opened. Remove or rename "
                                    "it, then open the project again.")
                         .arg(name);
}

void kvProjectFile::checkAccessFiles(const QString &path)
{
    const CGeneral::AccessFilesInTheWay in = CGeneral::AccessFilesBlocking(path);
    if (!in.notRegular.isEmpty())
        fail(kPathFileAccess, kOpenSource,
             QStringLiteral("Not a regular file: %1").arg(QFileInfo(path).dir().filePath(in.notRegular.first())),
             std::source_location::current(), AccessFileText(in.notRegular.first(), false));
}

void kvProjectFile::failToOpen(std::int32_t number, const QString &path, std::source_location where)
{
    // An access file the engine would not pass is named, not the project;
    // looked for once the failed open has let go of its own.
    releaseFailed();
    const CGeneral::AccessFilesInTheWay in = CGeneral::AccessFilesBlocking(path);
    const QString reason = !in.notRegular.isEmpty() ? AccessFileText(in.notRegular.first(), false)
                           : !in.held.isEmpty()     ? AccessFileText(in.held.first(), true)
                                                    : ReasonText(Reason::Damaged);
    throw ProjectFileError(number, QString::fromLatin1(kOpenSource),
                           EngineStatus::ErrorText(MProjectFile::Karst(), number), where, reason);
}

QString kvProjectFile::ReasonText(Reason reason)
{
    switch (reason) {
    case Reason::Missing: return QStringLiteral("The file does not exist.");
    case Reason::NotAFile: return QStringLiteral("It is a folder, device or pipe, not a project file.");
    case Reason::TooLarge: return QStringLiteral("The file is too large to be a project file.");
    case Reason::Damaged: return QStringLiteral("The file is damaged or is not a project file.");
    case Reason::ReadOnly: return QStringLiteral("The file is read-only or is in a read-only folder.");
    case Reason::Held: return QStringLiteral("Another program holds the file open.");
    case Reason::Companion: return QStringLiteral("A file beside the project is in the way; the project was not changed.");
    case Reason::Unknown: break;
    }
    return {};
}

namespace {

// Writable for the program and not marked read-only: a file or folder with
// no write permission at all is read-only even for the superuser, as the
// read-only attribute is.
bool writable(const QByteArray &path, const struct stat &st)
{
    return (st.st_mode & 0222) != 0 && ::access(path.constData(), W_OK) == 0;
}

} // namespace

kvProjectFile::Reason kvProjectFile::CreateFailureReason(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat fst{};
    if (::stat(folder.constData(), &fst) != 0 || !S_ISDIR(fst.st_mode))
        return Reason::Unknown;
    if (!writable(folder, fst))
        return Reason::ReadOnly;
    struct stat st{};
    if (::stat(name.constData(), &st) != 0)
        return Reason::Unknown;
    if (!S_ISREG(st.st_mode))
        return Reason::NotAFile;
    if (!writable(name, st))
        return Reason::ReadOnly;
    if (CGeneral::IsHeldOpen(path))
        return Reason::Held;
    return Reason::Unknown;
}

void kvProjectFile::checkOpenable(const QString &path)
{
    const auto here = [] { return std::source_location::current(); };
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    // stat, never open: opening a pipe or device can wait for ever.
    if (::stat(name.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            fail(orvo::err::FileNotFound, kOpenSource, QStringLiteral("The file does not exist: %1").arg(path), here(),
                 Reason::Missing);
        fail(kPathFileAccess, kOpenSource, QStringLiteral("The file cannot be reached: %1").arg(path));
    }
    if (!S_ISREG(st.st_mode))
        fail(kPathFileAccess, kOpenSource, QStringLiteral("Not a regular file: %1").arg(path), here(),
             Reason::NotAFile);
    if (st.st_size > kMaxProjectFileSize)
        fail(kInvalidFileFormat, kOpenSource,
             QStringLiteral("The file of %1 bytes is too large to be a project: %2").arg(st.st_size).arg(path),
             here(), Reason::TooLarge);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat fst{};
    if (!writable(name, st) || ::stat(folder.constData(), &fst) != 0 || !writable(folder, fst))
        fail(orvo::err::PermissionDenied, kOpenSource,
             QStringLiteral("The project or its folder is read-only: %1").arg(path), here(), Reason::ReadOnly);
    if (CGeneral::IsHeldOpen(path))
        fail(orvo::err::PermissionDenied, kOpenSource,
             QStringLiteral("Another program holds the file: %1").arg(path), here(), Reason::Held);
}

namespace {

// Runs body; an error that is not already the member's own is logged and
// raised again as one, with its number and text, after the project closed.
template <typename F, typename C>
void raisingAs(const char *source, const char *logModule, F &&body, C &&closeOnError)
{
    try {
        body();
    } catch (const ProjectFileError &) {
        throw;
    } catch (...) {
        const orvo::TrappedError e = orvo::currentError(0);
        MErrorHandler::LogError(QString::fromLatin1(logModule), QString::fromLatin1(source), e.number, e.description,
                                e.line);
        closeOnError();
        throw ProjectFileError(e.number != 0 ? e.number : orvo::err::InternalError, QString::fromLatin1(source),
                               e.description);
    }
}

} // namespace

void kvProjectFile::OpenProject(const QString &path)
{
    struct Drop {
        std::unique_ptr<Snapshot> &s;
        ~Drop() { s.reset(); }
    } drop{m_Snapshot};
    raisingAs(kOpenSource, "kvProjectFile", [&] { openProject(path); }, [this] { releaseFailed(); });
}

void kvProjectFile::openProject(const QString &path)
{
    if (MDBase::IsFileOpen())
        CloseDB();
    checkOpenable(path);
    checkAccessFiles(path);
    cleanDafFiles(path);
    m_Snapshot = std::make_unique<Snapshot>(path);
    const QStringList keptBefore = orvo::store::KeptLogsOf(path);
    if (const std::int32_t r = MDBase::OpenProject(path); r != 0) {
        // the engine could not move what lies at its log's name aside
        if (orvo::store::LogIsNoFile(path))
            fail(r, kOpenSource, orvo::store::StuckLogText(path), std::source_location::current(), Reason::Companion);
        failToOpen(r, path, std::source_location::current());
    }
    for (const QString &kept : orvo::store::KeptLogsOf(path))
        if (!keptBefore.contains(kept))
            emit Notice(orvo::store::KeptLogText(path, kept));
    // Without its base row a file is no project: nothing tells its model or
    // version.
    if (MDBase::BaseUnitModel() == 0)
        fail(kInvalidFileFormat, kOpenSource,
             QStringLiteral("The file holds no project base row and cannot be opened as a project: %1").arg(path),
             std::source_location::current(), Reason::Damaged);
    if (MDBase::FileVersion() < 2)
        convertOlderProject(path);
    if (!MDBase::IsFileOpen())
        return;
    IProjectData *data = MProjectFile::ProjectDataObj();
    if (!data)
        orvo::raise(orvo::err::ObjectNotSet);
    if (const std::int32_t r = data->ReadData(); r != 0)
        fail(r, kOpenSource, {}, std::source_location::current(), Reason::Damaged);
}

void kvProjectFile::convertOlderProject(const QString &path)
{
    // Nothing may change in the old file before the user agreed and its
    // untouched copy exists.
    std::unique_ptr<IOlderProjectConverter> converter = converterFactory() ? converterFactory()(*this) : nullptr;
    if (!converter)
        fail(kInvalidFileFormat, kOpenSource,
             QStringLiteral("The project is of an older file version, which this version of the program cannot "
                            "convert. The file was not changed: %1")
                 .arg(path));
    const QString backup = converter->GetBackupFileName();
    bool cancel = false;
    emit NeedsImport(backup, cancel);
    if (cancel) {
        releaseFailed();
        return;
    }
    releaseFailed();
    const bool saved = m_Snapshot->Valid() ? m_Snapshot->SaveAs(backup)
                                           : !backup.isEmpty() && !QFile::exists(backup) && QFile::copy(path, backup);
    if (!saved)
        fail(kPathFileAccess, kOpenSource,
             QStringLiteral("The backup of the older project could not be written, so it was not converted: %1")
                 .arg(backup));
    if (const std::int32_t r = MDBase::OpenProject(path); r != 0)
        fail(r, kOpenSource);
    changeSenseKeypadZone();
    if (!converter->ConvertFile(backup)) {
        // The original goes back to its path; once it is there whole, the
        // backup this open made goes, so failed opens leave no pile of them.
        releaseFailed();
        const QString log = QStringLiteral("-qfw");
        if (sameBytes(path, backup) &&
            (!QFile::exists(backup + log) || sameBytes(path + log, backup + log))) {
            QFile::remove(backup + log);
            QFile::remove(backup);
        }
        fail(kInvalidFileFormat, kOpenSource,
             QStringLiteral("The older project could not be converted; the file was not changed: %1").arg(path));
    }
}

void kvProjectFile::CreateNewProject(const QString &path, std::int32_t model)
{
    raisingAs(kCreateSource, kModule, [&] {
        if (MDBase::IsFileOpen())
            CloseDB();
        cleanDafFiles(path);
        // a log of the file that was there is not the new project's: where
        // it cannot be moved aside, it would be taken for the new one's
        if (!orvo::store::KeepLogAside(path))
            fail(kPathFileAccess, kCreateSource, orvo::store::StuckLogText(path), std::source_location::current(),
                 Reason::Companion);
        if (const std::int32_t r = MDBase::CreateProject(path, model); r != 0)
            fail(r, kCreateSource);
        IProjectData *data = MProjectFile::ProjectDataObj();
        if (!data)
            orvo::raise(orvo::err::ObjectNotSet);
        data->Clear();
        if (const std::int32_t r = data->ReadData(); r != 0)
            fail(r, kCreateSource);
    }, [this] { releaseFailed(); });
}
