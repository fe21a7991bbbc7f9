#pragma once
// One temporary file at a time, in the folder "Tovrin" under the user's
// private temporary folder. Every file in that folder is deleted whenever a
// new one is made and when the object ends, which also removes the folder.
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
    void m_ClearTempFiles();
    bool m_GetTmpFileName();

    QString m_tempDirectory;
    QString m_tempFileName;
};
