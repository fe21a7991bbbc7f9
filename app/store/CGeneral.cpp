#include "app/store/CGeneral.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/store/MDBase.h"
#include "app/store/MDoEvents.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.CGeneral";

std::function<std::int32_t()> &memoryCounter()
{
    static std::function<std::int32_t()> f;
    return f;
}

// The database an access file names in its first line ("Database "x"
// opened for ..."), in UTF-16LE; empty when it names none.
QString accessFileOwner(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(512);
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

void CGeneral::CleanDafFiles(const QString &path)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CGeneral.CleanDafFiles", [&] {
        if (!path.contains(QLatin1Char('/')))
            return;
        const QFileInfo project(path);
        QDir folder(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
        const QStringList files =
            folder.entryList({QStringLiteral("*.daf")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : files) {
            const QString file = folder.filePath(name);
            const QString owner = accessFileOwner(file);
            const bool ours = owner.isEmpty() ? isExclusiveNameOf(name, project) : namesProject(owner, project);
            if (ours && !IsHeldOpen(file))
                QFile::remove(file);
        }
    });
}
