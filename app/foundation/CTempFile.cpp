#include "app/foundation/CTempFile.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "platform/ui/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

CTempFile::CTempFile()
{
    orvo::trapped("CTempFile", "Class_Initialize", [&] { CreateTempFile(); });
}

CTempFile::~CTempFile()
{
    try {
        m_ClearTempFiles();
        if (!m_tempDirectory.isEmpty() && MFileUtilities::FileExists(m_tempDirectory))
            ::rmdir(QFile::encodeName(m_tempDirectory).constData());
    } catch (...) {
    }
}

QString CTempFile::TempDirectory() const { return m_tempDirectory; }
QString CTempFile::TempFileName() const { return m_tempFileName; }

bool CTempFile::CreateTempFile()
{
    return orvo::trapped("CTempFile", "CreateTempFile", false, [&] {
        if (!m_GetTempDirectory())
            return false;
        m_ClearTempFiles();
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
        if (!QFileInfo(m_tempDirectory).isDir()
            && ::mkdir(QFile::encodeName(m_tempDirectory).constData(), 0700) != 0)
            orvo::raise(orvo::err::PathFileAccess);
        return true;
    }) || !m_tempDirectory.isEmpty();
}

void CTempFile::m_ClearTempFiles()
{
    try {
        if (m_tempDirectory.isEmpty() || MFileUtilities::IsDirectoryEmpty(m_tempDirectory))
            return;
        const QDir dir(m_tempDirectory);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            ::unlink(QFile::encodeName(dir.filePath(name)).constData()); // a file in use stays
    } catch (...) {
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
