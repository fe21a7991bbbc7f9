#pragma once
// The open project file as a zip image in memory, cut into chunks, and such
// an image written back out as a project file. An image from outside (the
// base unit) is only data: it must hold exactly one project file, whose name
// is reduced to a bare file name under the Projects folder, and the user
// always confirms where it is written.
#include "app/foundation/ByteArray.h"
#include "app/foundation/CByteArray.h"
#include "app/foundation/CTempFile.h"

#include <QString>

#include <cstdint>

// How the zip image closes and reopens the open project; the project file
// object installs its own, MDBase stands in until then.
class IProjectZipHost {
public:
    virtual ~IProjectZipHost() = default;
    // The open project's path; empty when none is open.
    virtual QString OpenProjectPath() = 0;
    virtual void CloseProject() = 0;
    // Raises when the project cannot be opened.
    virtual void OpenProject(const QString &path) = 0;
    // The project could not be reopened: whoever shows it must let go.
    virtual void ProjectLost() = 0;
};

class CProjectZip {
public:
    CProjectZip();

    QString CurrentProjectName() const { return m_currentProjectName; }
    std::int32_t ChunkSize() const { return m_data.ChunkSize(); }
    void SetChunkSize(std::int32_t size);
    std::int32_t TotalZippedDataSize() const { return m_data.Count(); }
    // Chunk n (1-based); empty outside 1 to ChunckCount.
    ByteArray ZippedData(std::int32_t n) const;
    void AddZippedData(const ByteArray &bytes);
    void Clear();
    std::int32_t ChunckCount() const;
    std::int32_t ZippedDataSize(std::int32_t n) const;
    // Closes the open project, zips its file into the image and opens it
    // again; true when the image was loaded and the project reopened.
    bool Zip();
    // Writes the one project file of the image where the user confirms;
    // true when it was written whole.
    bool Unzip();

    // The host every zip image uses; nullptr restores the stand-in.
    static void SetProjectHost(IProjectZipHost *host);
    // The host installed; nullptr while the stand-in serves.
    static IProjectZipHost *ProjectHost();
    // The largest project file an image may unpack to.
    static constexpr std::int64_t kMaxProjectBytes = 256LL * 1024 * 1024;
    // The file name an image's stored name stands for: its last part, when
    // the name is relative, free of "..", control characters and over-long
    // parts, and ends in ".pjd"; empty otherwise.
    static QString BareProjectName(const QString &storedName);
    // The stored name of a project file: its path without the leading "/".
    static QString StoredName(const QString &path);

private:
    bool m_SaveZipFile();
    QString m_GetNameFromZippedData();
    QString m_GetFileNameFromUser(const QString &proposed);

    CByteArray m_data;
    QString m_currentProjectName;
    CTempFile m_temp;
};
