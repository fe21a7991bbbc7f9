/*
 * Turns the open project file into a zip image in memory and writes such an image back out as a
 * project file. Zip closes the project through the host, packs its file into a temporary archive,
 * loads that into m_data and reopens the project. Unzip goes the other way, from m_data through a
 * temporary archive to a path the user picks. The installed host is shared by all objects of the
 * class.
 */
#include "app/store/CProjectZip.h"

#include "app/foundation/CFileDlg.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/store/CZipArchive.h"
#include "app/store/MDBase.h"
#include "platform/ui/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr const char *kModule = "CProjectZip";
constexpr std::int32_t kCompression = 9;

class MDBaseHost : public IProjectZipHost {
public:
    QString OpenProjectPath() override { return MDBase::IsFileOpen() ? MDBase::DBName() : QString(); }
    void CloseProject() override { MDBase::CloseDB(); }
    void OpenProject(const QString &path) override
    {
        // MDBase reports failure through its return code; it is raised here because Zip learns of
        // a failed reopening only from an exception.
        if (const std::int32_t code = MDBase::OpenProject(path); code != 0)
            orvo::raise(code);
    }
    void ProjectLost() override {}
};

// The pointer is borrowed: nothing here deletes it, so whoever installs a host must reset it
// before the host goes away.
IProjectZipHost *&installedHost()
{
    static IProjectZipHost *h = nullptr;
    return h;
}

// Looked up anew on each call, so the host must not be swapped while Zip is between closing and
// reopening the project.
IProjectZipHost &host()
{
    static MDBaseHost standIn;
    return installedHost() ? *installedHost() : standIn;
}

void logFailure(const char *procedure, std::int32_t number, const QString &text)
{
    MErrorHandler::LogError(QString::fromLatin1(kModule), QString::fromLatin1(procedure), number, text, 0);
}

} // namespace

CProjectZip::CProjectZip() = default;

void CProjectZip::SetProjectHost(IProjectZipHost *h) { installedHost() = h; }

IProjectZipHost *CProjectZip::ProjectHost() { return installedHost(); }

void CProjectZip::SetChunkSize(std::int32_t size)
{
    orvo::trapped(kModule, "ChunkSize", [&] { m_data.SetChunkSize(size); });
}

ByteArray CProjectZip::ZippedData(std::int32_t n) const
{
    return orvo::trapped(kModule, "ZippedData", ByteArray(), [&] {
        if (n < 1 || n > ChunckCount())
            return ByteArray();
        return m_data.GetDataChunk(n);
    });
}

void CProjectZip::AddZippedData(const ByteArray &bytes)
{
    orvo::trapped(kModule, "AddZippedData", [&] {
        // A return of 0 from AddBytes counts as out of memory, so an empty block is skipped first
        // and is no error.
        if (!bytes.empty() && m_data.AddBytes(bytes) == 0)
            orvo::raise(orvo::err::OutOfMemory);
    });
}

void CProjectZip::Clear()
{
    orvo::trapped(kModule, "Clear", [&] { m_data.Clear(); });
}

// Rounds up: 2500 bytes in chunks of 1000 give 2 + 1 = 3, and 2000 bytes give 2. A chunk size of 0
// yields no chunks instead of a division by zero, and ZippedData then refuses every n.
std::int32_t CProjectZip::ChunckCount() const
{
    return orvo::trapped(kModule, "ChunckCount", 0, [&] {
        const std::int32_t size = m_data.ChunkSize();
        const std::int32_t n = m_data.Count();
        return size > 0 ? n / size + (n % size ? 1 : 0) : 0;
    });
}

std::int32_t CProjectZip::ZippedDataSize(std::int32_t n) const
{
    return orvo::trapped(kModule, "ZippedDataSize", 0, [&] {
        if (n < 1 || n > ChunckCount())
            return 0;
        // Only the last chunk can be short: of 2500 bytes in chunks of 1000, chunk 3 holds 2500 -
        // 2 * 1000 = 500.
        return n < ChunckCount() ? m_data.ChunkSize() : m_data.Count() - (n - 1) * m_data.ChunkSize();
    });
}

bool CProjectZip::Zip()
{
    return orvo::trapped(kModule, "Zip", false, [&] {
        // The path is taken first, because the host has none to give once the project is closed.
        const QString path = host().OpenProjectPath();
        if (path.isEmpty()) {
            logFailure("Zip", 0, QStringLiteral("No project is open"));
            return false;
        }
        m_currentProjectName = path;
        host().CloseProject();
        bool loaded = false;
        // A trap of its own keeps a packing failure from leaving the outer lambda before the
        // project is reopened; loaded turns true only after the last step.
        orvo::trapped(kModule, "Zip", [&] {
            if (!m_temp.CreateTempFile())
                return;
            QString error;
            if (!CZipArchive::ZipFile(m_temp.TempFileName(), path, StoredName(path), kCompression, error)) {
                logFailure("Zip() - ZippingError", 0, error);
                return;
            }
            ByteArray bytes;
            if (MFileUtilities::GetBinaryDataFromFile(m_temp.TempFileName(), bytes) != 0)
                return;
            // The old image is dropped only now that the new bytes are in hand, so a failed zip or
            // read leaves it as it was.
            m_data.Clear();
            if (m_data.AddBytes(bytes) == 0)
                orvo::raise(orvo::err::OutOfMemory);
            loaded = true;
        });
        // The project goes back to the editors whatever became of the zip.
        try {
            host().OpenProject(path);
        } catch (...) {
            // A failed reopening makes Zip false even when the image was loaded; the image stays
            // in m_data.
            const orvo::TrappedError e = orvo::currentError(0);
            MErrorHandler::LogError(QString::fromLatin1(kModule), QStringLiteral("Zip"), e.number,
                                    QStringLiteral("The project could not be opened again: ") + e.description, e.line);
            host().ProjectLost();
            return false;
        }
        return loaded;
    });
}

// CZipArchive reads archives by path, so the image needs a file. m_temp keeps its name for
// m_GetNameFromZippedData and Unzip, which depend on this having run.
bool CProjectZip::m_SaveZipFile()
{
    return orvo::trapped(kModule, "m_SaveZipFile", false, [&] {
        return m_temp.CreateTempFile() && MFileUtilities::SaveBinData(m_data.ByteArray(), m_temp.TempFileName());
    });
}

// Demanding a single entry is what lets Unzip extract index 0 without searching. A stored
// "home/user/House.pjd" gives "House.pjd", while a name that starts with "/" or has a ".." part
// gives nothing.
QString CProjectZip::m_GetNameFromZippedData()
{
    return orvo::trapped(kModule, "m_GetNameFromZippedData", QString(), [&] {
        QStringList names;
        QString error;
        if (!CZipArchive::ListEntries(m_temp.TempFileName(), names, error)) {
            logFailure("m_GetNameFromZippedData", 0, error);
            return QString();
        }
        if (names.size() != 1) {
            logFailure("m_GetNameFromZippedData", 0,
                       QStringLiteral("The project image must hold exactly one file; it holds %1").arg(names.size()));
            return QString();
        }
        const QString bare = BareProjectName(names.first());
        if (bare.isEmpty())
            logFailure("m_GetNameFromZippedData", 0,
                       QStringLiteral("The project image names no valid project file: ") + names.first().left(80));
        return bare;
    });
}

QString CProjectZip::m_GetFileNameFromUser(const QString &proposed)
{
    return orvo::trapped(kModule, "m_GetFileNameFromUser", QString(), [&] {
        CFileDlg dlg;
        dlg.SetDialogTitle(QStringLiteral("Select filename"));
        dlg.SetFilter(QStringLiteral("Projects (*.pjd)|*.pjd"));
        dlg.SetDefaultExt(QStringLiteral("pjd"));
        dlg.SetInitDir(QFileInfo(proposed).absolutePath());
        dlg.SetFileName(proposed);
        if (IMainWindowServices *s = modGeneral::MainWindowServices())
            dlg.SetHwnd(s->WindowHandle());
        dlg.SetFlags(0x280002);
        return dlg.ShowSave() ? dlg.FileName() : QString();
    });
}

bool CProjectZip::Unzip()
{
    return orvo::trapped(kModule, "Unzip", false, [&] {
        if (m_data.Count() == 0)
            return false;
        // Cleared before the work starts, so the name is empty after a failed unpacking; an empty
        // image returns earlier and leaves the name alone.
        m_currentProjectName.clear();
        if (!m_SaveZipFile())
            return false;
        const QString bare = m_GetNameFromZippedData();
        if (bare.isEmpty())
            return false;
        const QString folder = orvo::platform::applicationFolder() + QStringLiteral("/Projects");
        QDir().mkpath(folder);
        const QString target = m_GetFileNameFromUser(folder + QLatin1Char('/') + bare);
        if (target.isEmpty())
            return false;
        // Extraction renames a new file onto the target, which can succeed while another process
        // has the old one open, so use has to be tested beforehand.
        if (MFileUtilities::FileExists(target) && MFileUtilities::IsFileInUse(target)) {
            logFailure("Unzip", orvo::err::PermissionDenied, QStringLiteral("The file is in use: ") + target);
            return false;
        }
        QString error;
        if (!CZipArchive::ExtractEntry(m_temp.TempFileName(), 0, target, kMaxProjectBytes, error)) {
            logFailure("Unzip", 0, error);
            return false;
        }
        m_currentProjectName = target;
        return true;
    });
}
