#include "app/store/CGeneral.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/store/MDBase.h"
#include "app/store/MDoEvents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CGeneral";

std::function<std::int32_t()> &memoryCounter()
{
    static std::function<std::int32_t()> f;
    return f;
}

// True for a regular file itself; a link is not followed.
bool isRegular(const QString &path)
{
    struct stat st{};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The database an access file names in its first line ("Database "x"
// opened for ..."), in UTF-16LE; empty when it names none. Only a regular
// file is read, without waiting and without following a link.
QString accessFileOwner(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return {};
    struct stat st{};
    QByteArray bytes(512, 0);
    ssize_t n = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, bytes.data(), static_cast<size_t>(bytes.size()));
    ::close(fd);
    bytes.resize(n > 0 ? n : 0);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    const QString lead = QStringLiteral("Database \"");
    if (!text.startsWith(lead))
        return {};
    const qsizetype end = text.indexOf(QLatin1Char('"'), lead.size());
    return end < 0 ? QString() : text.mid(lead.size(), end - lead.size());
}

bool namesProject(const QString &owner, const QFileInfo &project)
{
    for (const QString &name : {project.completeBaseName(), project.fileName(), project.absoluteFilePath()})
        if (owner.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The engine's exclusive access file of a database: its name with the first
// letter replaced by "e", cut to leave room for the extension, possibly
// followed by a number.
bool isExclusiveNameOf(const QString &file, const QFileInfo &project)
{
    const QString base = project.completeBaseName();
    if (base.isEmpty() || !file.endsWith(QStringLiteral(".daf"), Qt::CaseInsensitive))
        return false;
    const QString stem = file.left(file.size() - 4);
    const QString own = (QStringLiteral("e") + base.mid(1)).left(27);
    for (qsizetype cut = own.size(); cut > 0; --cut) {
        if (!stem.startsWith(own.left(cut), Qt::CaseInsensitive))
            continue;
        const QString rest = stem.mid(cut);
        if (cut == own.size() || !rest.isEmpty()) {
            bool digits = true;
            for (QChar c : rest)
                digits = digits && c.isDigit();
            if (digits)
                return true;
        }
    }
    return false;
}

} // namespace

bool CGeneral::IsHeldOpen(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}


void CGeneral::SetMemoryCounter(std::function<std::int32_t()> counter) { memoryCounter() = std::move(counter); }

void CGeneral::QueryProjectSize()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CGeneral.QueryProjectSize", [this] {
        if (!MDBase::IsFileOpen())
            return;
        const std::int32_t size = memoryCounter() ? memoryCounter()() : 0;
        if (size == 0 || size == m_LastSize)
            return;
        if (MDoEvents::YieldToOS())
            return;
        m_LastSize = size;
        emit ProjectSizeChanged(size);
    });
}

namespace {

// The folder of the project at path, ending in "/".
QString folderOf(const QString &path) { return path.left(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The entries named "*.daf" of the project's folder (folders, FIFOs,
// devices and links among them).
QStringList dafEntries(const QString &path)
{
    if (!path.contains(QLatin1Char('/')))
        return {};
    return QDir(folderOf(path))
        .entryList({QStringLiteral("*.daf")}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

CGeneral::AccessFilesInTheWay CGeneral::AccessFilesBlocking(const QString &path)
{
    AccessFilesInTheWay found;
    const QFileInfo project(path);
    for (const QString &name : dafEntries(path)) {
        const QString file = folderOf(path) + name;
        struct stat st{};
        if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
            continue;
        const bool regular = S_ISREG(st.st_mode);
        // What the engine counts as another user of an exclusive open: a
        // shared or view opener of any database of the folder, and the
        // exclusive file of this one, which a folder of its name also
        // keeps from being written.
        const QChar first = name.isEmpty() ? QChar() : name[0].toLower();
        bool user = !S_ISDIR(st.st_mode) && (first == QLatin1Char('s') || first == QLatin1Char('v'));
        if (!user && isExclusiveNameOf(name, project)) {
            const QString owner = regular ? accessFileOwner(file) : QString();
            user = owner.isEmpty() || namesProject(owner, project);
        }
        if (!user)
            continue;
        if (!regular)
            found.notRegular << name;
        else if (IsHeldOpen(file))
            found.held << name;
    }
    return found;
}

void CGeneral::CleanDafFiles(const QString &path)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CGeneral.CleanDafFiles", [&] {
        if (!path.contains(QLatin1Char('/')))
            return;
        const QFileInfo project(path);
        for (const QString &name : dafEntries(path)) {
            const QString file = folderOf(path) + name;
            // Only a regular file can be a left access file: a folder,
            // FIFO, device or link of such a name is neither read nor
            // removed.
            if (!isRegular(file))
                continue;
            const QString owner = accessFileOwner(file);
            const bool ours = owner.isEmpty() ? isExclusiveNameOf(name, project) : namesProject(owner, project);
            if (ours && !IsHeldOpen(file))
                QFile::remove(file);
        }
    });
}
