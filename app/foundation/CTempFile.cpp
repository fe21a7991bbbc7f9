#include "app/foundation/CTempFile.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "platform/ui/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

CTempFile::CTempFile()
{
    orvo::trapped("CTempFile", "Class_Initialize", [&] { CreateTempFile(); });
}

CTempFile::~CTempFile()
{
    try {
        if (m_ClearTempFiles() && MFileUtilities::FileExists(m_tempDirectory))
            ::rmdir(QFile::encodeName(m_tempDirectory).constData());
    } catch (...) {
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

QString CTempFile::TempDirectory() const { return m_tempDirectory; }
QString CTempFile::TempFileName() const { return m_tempFileName; }

bool CTempFile::CreateTempFile()
{
    return orvo::trapped("CTempFile", "CreateTempFile", false, [&] {
        if (!m_GetTempDirectory())
            return false;
        m_HoldFolder();
        m_ClearTempFiles();
        // Held shared again, and made anew if the last other holder removed it.
        m_HoldFolder();
        return m_GetTmpFileName();
    });
}

bool CTempFile::m_GetTempDirectory()
{
    m_tempDirectory.clear();
    return orvo::trapped("CTempFile", "m_GetTempDirectory", false, [&] {
        const QString root = orvo::platform::privateTempFolder();
        if (root.isEmpty())
            return false;
        m_tempDirectory = root + QStringLiteral("/Tovrin");
        // Another program may make it at the same moment.
        if (!QFileInfo(m_tempDirectory).isDir()
            && ::mkdir(QFile::encodeName(m_tempDirectory).constData(), 0700) != 0
            && !QFileInfo(m_tempDirectory).isDir())
            orvo::raise(orvo::err::PathFileAccess);
        return true;
    }) || !m_tempDirectory.isEmpty();
}

bool CTempFile::m_HoldFolder()
{
    const QByteArray dir = QFile::encodeName(m_tempDirectory);
    // The last holder removes the folder while it is locked alone: a lock
    // won on a folder no longer at the path is dropped and the folder made anew.
    for (int attempt = 0; attempt < 4 && !dir.isEmpty(); ++attempt) {
        if (m_folderFd < 0) {
            ::mkdir(dir.constData(), 0700);
            m_folderFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_folderFd < 0)
                continue;
        }
        struct stat held {}, named {};
        if (::flock(m_folderFd, LOCK_SH) == 0 && ::fstat(m_folderFd, &held) == 0
            && ::lstat(dir.constData(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return true;
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    return false;
}

bool CTempFile::m_ClearTempFiles()
{
    try {
        if (!m_tempFileName.isEmpty())
            ::unlink(QFile::encodeName(m_tempFileName).constData());
        // Files of another object still at work stay; with none, every file
        // left (by a program that ended without clearing) goes.
        if (m_folderFd < 0 || ::flock(m_folderFd, LOCK_EX | LOCK_NB) != 0)
            return false;
        if (!MFileUtilities::IsDirectoryEmpty(m_tempDirectory)) {
            const QDir dir(m_tempDirectory);
            for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                ::unlink(QFile::encodeName(dir.filePath(name)).constData());
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CTempFile::m_GetTmpFileName()
{
    return orvo::trapped("CTempFile", "m_GetTmpFileName", false, [&] {
        QByteArray templ = QFile::encodeName(m_tempDirectory + QStringLiteral("/dddXXXXXX.tmp"));
        const int fd = ::mkstemps(templ.data(), 4);
        if (fd < 0)
            return false;
        ::close(fd);
        m_tempFileName = QFile::decodeName(templ);
        return true;
    });
}
