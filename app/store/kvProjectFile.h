#pragma once
// What the rest of the program holds of the project file: one object for the
// whole run that opens, creates, compacts and closes projects and reads and
// writes the project's user settings.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>

#include "app/foundation/ErrorTrap.h"
#include "app/store/CGeneral.h"

// A failed open or create, raised to the caller with the member it came
// from ("kvProjectFile.OpenProject"); the number is an engine code or a
// run-time error number, never 0. The reason, when the cause is known, is
// one plain line for the user (kvProjectFile::ReasonText).
class ProjectFileError : public orvo::RuntimeError {
public:
    ProjectFileError(std::int32_t number, QString source, QString description,
                     std::source_location where = std::source_location::current(), QString reason = {})
        : orvo::RuntimeError(number, std::move(description), where), source_(std::move(source)),
          reason_(std::move(reason))
    {
    }
    const QString &source() const noexcept { return source_; }
    const QString &reason() const noexcept { return reason_; }

private:
    QString source_;
    QString reason_;
};

// The older-project converter, as the project file uses it.
class IOlderProjectConverter {
public:
    virtual ~IOlderProjectConverter() = default;
    // A free name for the backup of the open project: its path without the
    // extension followed by ".bak" (or "_1.bak" and so on).
    virtual QString GetBackupFileName() = 0;
    // Converts the open older project into a current one at the same path,
    // leaving it open; false when a step failed (logged). The untouched old
    // file already lies at backupName and must stay there.
    virtual bool ConvertFile(const QString &backupName) = 0;
};

class kvProjectFile : public QObject {
    Q_OBJECT
public:
    // Run-time error numbers of the refusals of this object.
    static constexpr std::int32_t kInvalidFileFormat = 321;
    static constexpr std::int32_t kPathFileAccess = 75;

    // A project's volume is made to grow to 128 MB at most (MDBase's create
    // options), plus the rounding of its last cluster; a larger file is no
    // project and is refused before it is read, copied or handed to the
    // engine.
    static constexpr qint64 kMaxProjectFileSize = (qint64(128) << 20) + (qint64(1) << 20);

    // Why a project could not be opened, when the cause is known.
    enum class Reason { Unknown, Missing, NotAFile, TooLarge, Damaged, ReadOnly, Held, Companion };
    // The plain line told to the user; empty for Unknown.
    static QString ReasonText(Reason reason);
    // The line told when an access file beside the project keeps it from
    // opening: one that a live open holds (regular), or something of that
    // name that is no regular file.
    static QString AccessFileText(const QString &name, bool regular);
    // Why a new project could not be written at path, as far as the file and
    // its folder tell.
    static Reason CreateFailureReason(const QString &path);

    // Makes the project-wide objects and listens to CGeneral.
    explicit kvProjectFile(QObject *parent = nullptr);
    // Closes the open project and releases the project-wide objects.
    ~kvProjectFile() override;

    std::int32_t BaseUnitModel();
    std::int32_t UserSettings();
    void SetUserSettings(std::int32_t value);
    // Compacts and closes the open project and empties the project data.
    void CloseDB();
    // Compaction that keeps unreferenced commands and command headers.
    void CompactDataBase();
    // Both raise a ProjectFileError on failure, with no project left open.
    void CreateNewProject(const QString &path, std::int32_t model);
    void OpenProject(const QString &path);
    bool CalculateProjectSize();
    void SetCalculateProjectSize(bool on);
    bool IsFileOpen();
    template <class ProjectData = orvo::model::CProjectData>
    std::shared_ptr<orvo::model::kvKeyPad> GetKeyPad(std::int16_t zone);

    // The converter of older projects, made for the project file that opens
    // one; until one is installed an older file is refused unchanged.
    static void SetConverterFactory(std::function<std::unique_ptr<IOlderProjectConverter>(kvProjectFile &)> make);

signals:
    void ProjectSizeChanged(std::int32_t size);
    // The file being opened is of the older version; the handler sets cancel
    // to refuse its conversion. Direct connections only (cancel is an
    // answer).
    void NeedsImport(const QString &backupFileName, bool &cancel);
    // The zip image closed the project and could not open it again: nothing
    // is open, and whoever shows the project must let go of it.
    void ProjectLost();
    // One plain line for the user about something that went well enough
    // but not as asked: a log beside the opened file that was not its own
    // and was kept aside, or a close whose last changes could not be
    // written to the disk.
    void Notice(const QString &text);

private:
    class Snapshot;
    class ZipHost;

    void onGeneralSizeChanged(std::int32_t size);
    void openProject(const QString &path);
    void convertOlderProject(const QString &path);
    // Closes without writing anything and empties the project data.
    void releaseFailed();
    [[noreturn]] void fail(std::int32_t number, const char *source, const QString &description = {},
                           std::source_location where = std::source_location::current(),
                           Reason reason = Reason::Unknown);
    [[noreturn]] void fail(std::int32_t number, const char *source, const QString &description,
                           std::source_location where, const QString &reason);
    // A failed open of the engine, told by the access file in its way when
    // there is one, else as a damaged file.
    [[noreturn]] void failToOpen(std::int32_t number, const QString &path, std::source_location where);
    // Refuses a project beside which a "*.daf" entry that is no regular file
    // keeps the engine from writing or passing the access files.
    void checkAccessFiles(const QString &path);
    // Refuses, before anything reads or changes it, a path that cannot be
    // opened as a project: missing, no regular file, too large, read-only,
    // or held by another program.
    void checkOpenable(const QString &path);

    // The file as it was before the engine opened it, while an open runs.
    std::unique_ptr<Snapshot> m_Snapshot;
    // How the zip image closes and reopens the project: through this object.
    std::unique_ptr<ZipHost> m_ZipHost;
};

template <class ProjectData>
std::shared_ptr<orvo::model::kvKeyPad> kvProjectFile::GetKeyPad(std::int16_t zone)
{
    return orvo::trapped("kvProjectFile", "kvProjectFile.GetKeyPad", std::shared_ptr<orvo::model::kvKeyPad>(), [&] {
        auto *general = dynamic_cast<CGeneral *>(MProjectFile::GenObj());
        return general ? general->template GetKeyPad<ProjectData>(zone) : nullptr;
    });
}
