#pragma once
// The project-size query that the memory timer runs, the removal of stale
// engine access files and the keypad lookup of the project file object.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/foundation/ErrorTrap.h"
#include "app/store/GeneralAccess.h"
#include "app/store/MProjectFile.h"

namespace orvo::model {
class CProjectData;
class kvKeyPad;
} // namespace orvo::model

class CGeneral : public QObject, public IGeneral {
    Q_OBJECT
public:
    // Nothing is reported when the count is 0 (stopped or no editor) or
    // equals the last one reported; a count is dropped when the message
    // pump says the project changed meanwhile.
    void QueryProjectSize() override;
    void CloseDB() override { m_LastSize = 0; }

    // Keypad 1 of that zone of the in-memory project; none when the zone
    // does not exist or anything fails. A template so that the store names
    // the object model without depending on it: it is compiled where the
    // caller has the model's classes.
    template <class ProjectData = orvo::model::CProjectData>
    std::shared_ptr<orvo::model::kvKeyPad> GetKeyPad(std::int16_t zone);

    // Deletes the stale engine access files (".daf") of the project at path
    // from its folder: those that name this database, and the exclusive
    // file of its name when it names no other, unless an open of the
    // database holds them. Access files of other databases in the folder are
    // left alone. Errors are ignored.
    void CleanDafFiles(const QString &path);

    // The "*.daf" entries beside the project at path that keep the engine
    // from opening it exclusively: those that are no regular file (a
    // folder, FIFO, device or link, which the engine never takes as left
    // over), and regular access files that a live open holds.
    struct AccessFilesInTheWay {
        QStringList notRegular;
        QStringList held;
    };
    static AccessFilesInTheWay AccessFilesBlocking(const QString &path);

    std::int32_t LastReportedSize() const { return m_LastSize; }

    // True while an open (of this program or another) holds the file with
    // its locks, as the engine holds a database and its access file.
    static bool IsHeldOpen(const QString &path);

    // The memory count of the open project's editor (the environment's
    // current base unit); until one is installed the count is 0.
    static void SetMemoryCounter(std::function<std::int32_t()> counter);

signals:
    void ProjectSizeChanged(std::int32_t size);

private:
    std::int32_t m_LastSize = 0;
};

template <class ProjectData>
std::shared_ptr<orvo::model::kvKeyPad> CGeneral::GetKeyPad(std::int16_t zone)
{
    try {
        auto *data = dynamic_cast<ProjectData *>(MProjectFile::ProjectDataObj());
        if (!data)
            return nullptr;
        auto z = data->ZoneObj(zone);
        return z ? z->Keypad(1) : nullptr;
    } catch (...) {
        return nullptr;
    }
}
