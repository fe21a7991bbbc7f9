#pragma once
// One temporary file at a time, in the folder "Tovrin" under the user's
// private temporary folder. Every file in that folder is deleted whenever a
// new one is made and when the object ends, which also removes the folder;
// but while another object (of this or another running program) uses the
// folder, only this object's own file goes, as a file in use stays on
// Windows. Each object holds a shared lock on the folder for that.
#include <QString>

class CTempFile {
public:
    CTempFile(); // makes the first file at once
    ~CTempFile();
    CTempFile(const CTempFile &) = delete;
    CTempFile &operator=(const CTempFile &) = delete;

    QString TempDirectory() const;
    QString TempFileName() const;
    bool CreateTempFile();

private:
    bool m_GetTempDirectory();
    bool m_HoldFolder();
    // True when this object was alone in the folder (and holds it locked
    // alone until the next m_HoldFolder).
    bool m_ClearTempFiles();
    bool m_GetTmpFileName();

    QString m_tempDirectory;
    QString m_tempFileName;
    int m_folderFd = -1; // the folder, shared-locked while this object uses it
};
