/*
 * Turns the open older project into a new file in three stages: ConvertFile reads it list by list
 * into memory, m_CreateNewFile writes those lists to a temporary file beside the original, and a
 * rename puts that file in the original's place. The older project has to stay open through the
 * first stage, and m_CreateNewFile closes it before writing. InstallOlderProjectConverter
 * registers the class as the project file's converter.
 */
#include "app/convert/CFennetFileImport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#include "app/convert/ConvertSupport.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::convert {

using namespace convertsupport;

CFennetFileImport::CFennetFileImport(kvProjectFile &projectFile) : m_ProjectFile(projectFile) {}

QString CFennetFileImport::GetBackupFileName()
{
    QString name;
    orvo::trapped(kModule, proc("GetBackupFileName").constData(), [&] {
        QString stem = MDBase::DBName();
        // Drops the last four characters, taken to be a dot and a three-letter extension. Home.abc
        // then tries Home.bak, Home_1.bak, Home_2.bak and so on.
        stem.chop(4);
        name = stem + QStringLiteral(".bak");
        // Hidden files and dangling links count as taken.
        for (std::int32_t n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) {
            if (n == INT32_MAX)
                orvo::raise(orvo::err::FileAlreadyExists);
            name = stem + QLatin1Char('_') + QString::number(n) + QStringLiteral(".bak");
        }
    });
    return name;
}

bool CFennetFileImport::ConvertFile(const QString &backupFileName)
{
    return orvo::trapped(kModule, proc("ConvertFile").constData(), false, [&] {
        m_Commands.Clear();
        using Step = bool (CFennetFileImport::*)();
        // Run in this order until one returns false, which ends the conversion before a new file
        // exists.
        static constexpr Step steps[] = {
            &CFennetFileImport::m_GetCommandList,    &CFennetFileImport::m_GetCmdHeaderList,
            &CFennetFileImport::m_CleanHeaderDuplicates, &CFennetFileImport::m_GetMacros,
            &CFennetFileImport::m_CleanCmdDuplicates, &CFennetFileImport::m_GetGTLList,
            &CFennetFileImport::m_GetPirroList,      &CFennetFileImport::m_GetPageList,
            &CFennetFileImport::m_GetKeypadList,     &CFennetFileImport::m_GetZoneList,
            &CFennetFileImport::m_GetZoneKeypads,    &CFennetFileImport::m_GetBmpList,
            &CFennetFileImport::m_GetSourceBmpList,  &CFennetFileImport::m_GetSystemData,
            &CFennetFileImport::m_ChangeZoneAmpNames,
        };
        for (Step step : steps)
            if (!(this->*step)())
                return false;
        // Has to come before m_CreateNewFile, which releases the older database. It reports no
        // result, so unreadable settings do not stop the conversion.
        m_GetUserSettings();
        return m_CreateNewFile(backupFileName);
    });
}

void CFennetFileImport::m_GetUserSettings()
{
    orvo::trapped("CFennetFileImport", "m_GetUserSettings", [&] { m_UserSettings = m_ProjectFile.UserSettings(); });
}

void CFennetFileImport::m_SetUserSetting()
{
    orvo::trapped("CFennetFileImport", "m_SetUserSetting", [&] { m_ProjectFile.SetUserSettings(m_UserSettings); });
}

bool CFennetFileImport::m_CopyFile(const QString &source, const QString &target)
{
    return orvo::trapped(kModule, proc("m_CopyFile").constData(), false, [&] {
        // QFile::copy refuses an existing target, so an older backup is deleted first. If that
        // fails the copy fails too, and its message follows this one.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            orvo::ui::MsgBox(QStringLiteral("The older backup %1 could not be deleted.").arg(target));
        QFile from(source);
        if (!from.copy(target)) {
            orvo::ui::MsgBox(QStringLiteral("The project could not be copied to %1: %2").arg(target, from.errorString()));
            return false;
        }
        return true;
    });
}

namespace {

// A free name beside the project for the new file while it is written.
QString temporaryPathBeside(const QString &path)
{
    const QFileInfo info(path);
    // Qt replaces the X's with characters that make the name free and creates the file. It stays
    // after this function because automatic removal is off, which holds the name. Being in the
    // project's folder, it can later be renamed into place there.
    QTemporaryFile reserve(info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                           QStringLiteral("-XXXXXX.cnv"));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        orvo::raise(orvo::err::PathFileAccess,
                    QStringLiteral("No file can be made beside the project: %1").arg(reserve.errorString()));
    return reserve.fileName();
}

// The new file while it is written: closed and removed unless kept.
struct PendingFile {
    QString path;
    bool keep = false;
    ~PendingFile()
    {
        if (keep || path.isEmpty())
            return;
        // The database is released first because an open file generally cannot be deleted on
        // Windows.
        MDBase::ReleaseDB();
        QFile::remove(path);
    }
};

} // namespace

bool CFennetFileImport::m_CreateNewFile(const QString &backupFileName)
{
    return orvo::trapped(kModule, proc("m_CreateNewFile").constData(), false, [&] {
        // Taken before ReleaseDB, because the backup, the rename and the reopening all need the
        // name.
        const QString path = MDBase::DBName();
        if (path.isEmpty())
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No older project is open"));
        // The file stays as found: on success it is replaced whole, on a
        // failure it is what the user keeps.
        MDBase::ReleaseDB();
        // The project file object keeps the untouched file as the backup
        // before the conversion starts; a backup that is missing is made
        // now, and without one nothing goes on.
        if (!QFileInfo::exists(backupFileName) && !m_CopyFile(path, backupFileName))
            return false;
        // From here until keep is set, an early return or a raised error removes the new file
        // through the destructor.
        PendingFile pending{temporaryPathBeside(path)};
        if (MDBase::CreateProject(pending.path, 48) != 0)
            return false;
        // The writers number each table's rows from 1 while the lists are
        // empty.
        if (IProjectData *data = MProjectFile::ProjectDataObj())
            data->Clear();
        if (!m_SaveAll())
            return false;
        MDBase::ReleaseDB();
        std::error_code ec;
        // Replaces an existing target, so the original is not deleted beforehand. The error_code
        // form reports a failure without throwing, so that the raise below can name the project.
        std::filesystem::rename(std::filesystem::path(pending.path.toStdString()),
                                std::filesystem::path(path.toStdString()), ec);
        if (ec)
            orvo::raise(orvo::err::PathFileAccess,
                        QStringLiteral("The converted project could not replace %1: %2")
                            .arg(path, QString::fromStdString(ec.message())));
        // Set before the project is reopened: otherwise the destructor would release the database
        // that OpenProject has just opened.
        pending.keep = true;
        return MDBase::OpenProject(path) == 0;
    });
}

namespace {

// Saves every record of the collection once, stopping at the first one
// whose row was refused.
template <class T, class Save>
bool saveEach(const KeyedCollection<T> &list, const char *operation, const char *kind, Save &&save)
{
    // The raise names the kind and key of the refused record, and the trap around it turns it into
    // false.
    return orvo::trapped(kModule, proc(operation).constData(), false, [&] {
        for (const auto &entry : list.Entries())
            if (!save(*entry.item))
                orvo::raise(orvo::err::InternalError,
                            QStringLiteral("The %1 %2 of the older project could not be written")
                                .arg(QLatin1String(kind), entry.key));
        return true;
    });
}

} // namespace

bool CFennetFileImport::m_SaveAll()
{
    auto plain = [](auto &record) { return record.Save(); };
    // The && chain fixes the write order and stops at the first part that fails. Commands not
    // marked as unsaved count as done without a write. The comma expression makes the settings
    // step true, so it cannot stop the chain, and for system data a Save result of 0 is the
    // success.
    return saveEach(m_Commands, "m_SaveCommands", "command",
                    [](CImportCmd &c) { return !c.IsNotSaved() || c.Save(); }) &&
           m_SaveCmdInfoList() && saveEach(m_Headers, "m_SaveCmdHeaders", "command header", plain) &&
           saveEach(m_Macros, "m_SaveMacros", "macro", plain) && saveEach(m_GTLs, "m_SaveGTLs", "key", plain) &&
           saveEach(m_Pages, "m_SavePages", "page", plain) && saveEach(m_Keypads, "m_SaveKeypads", "keypad", plain) &&
           saveEach(m_Pirros, "m_SavePirros", "Pirro entry", plain) &&
           saveEach(m_Zones, "m_SaveZones", "zone", plain) &&
           saveEach(m_Sources, "m_SaveSources", "source", plain) && (m_SetUserSetting(), true) &&
           orvo::trapped(kModule, proc("m_SaveSystemData").constData(), false, [&] {
               if (!m_SystemRec1 || !m_SystemRec2 || m_SystemRec1->Save() != 0 || m_SystemRec2->Save() != 0)
                   orvo::raise(orvo::err::InternalError,
                               QStringLiteral("The system data of the older project could not be written"));
               return true;
           });
}

void InstallOlderProjectConverter()
{
    // The factory makes a new importer on each call and passes its ownership to the caller.
    kvProjectFile::SetConverterFactory([](kvProjectFile &projectFile) -> std::unique_ptr<IOlderProjectConverter> {
        return std::make_unique<CFennetFileImport>(projectFile);
    });
}

} // namespace orvo::convert
