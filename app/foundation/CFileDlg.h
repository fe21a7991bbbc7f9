#pragma once
// The common Open and Save dialogs for files other than projects (icons,
// firmware, archives, palettes, module files). Set the properties, call
// ShowOpen or ShowSave and read FileName when the answer is true. No member
// raises or reports anything; a dialog that cannot be shown answers false.
#include <QString>

#include <cstdint>
#include <vector>

class QWidget;

class CFileDlg {
public:
    // The open-file-name flags the dialogs look at.
    static constexpr std::int32_t kOverwritePrompt = 0x2;
    static constexpr std::int32_t kAllowMultiSelect = 0x200;
    static constexpr std::int32_t kPathMustExist = 0x800;
    static constexpr std::int32_t kFileMustExist = 0x1000;
    static constexpr std::int32_t kExplorer = 0x80000;

    // The name cut at its first NUL.
    QString FileName() const;
    void SetFileName(const QString &name);
    QString FileTitle() const { return m_fileTitle; }
    void SetFileTitle(const QString &title) { m_fileTitle = title; }
    // Description and pattern pairs separated by "|" (or ":").
    QString Filter() const { return m_filter; }
    void SetFilter(const QString &filter);
    // 1 = the first filter; after a dialog, the one the user last chose.
    std::int32_t FilterIndex() const { return m_record.filterIndex; }
    void SetFilterIndex(std::int32_t index) { m_record.filterIndex = index; }
    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString &ext);
    QString DialogTitle() const { return m_record.title; }
    void SetDialogTitle(const QString &title) { m_record.title = title; }
    std::int32_t Flags() const { return m_flags; }
    void SetFlags(std::int32_t flags) { m_flags = flags; }
    QWidget *hwnd() const { return m_record.owner; }
    void SetHwnd(QWidget *owner) { m_record.owner = owner; }
    QString InitDir() const { return m_initDir; }
    void SetInitDir(const QString &folder);

    bool ShowOpen() noexcept;
    bool ShowSave() noexcept;

    // Splits FileName after a multiple selection: the folder, each name
    // appended at files[count] with count going up; a single file gives its
    // folder with the trailing "/" and count 1.
    void ParseMultiFileName(QString &folder, std::vector<QString> &files, std::int32_t &count) const noexcept;

    // The dialog's filter as the platform takes it: every "|" and ":" a NUL,
    // followed by two NULs.
    QString RecordFilter() const { return m_record.filter; }
    // The stored name whole (with the NULs of a multiple selection).
    QString RawFileName() const { return m_fileName; }

private:
    // The platform's open-file-name record, in the fields the dialogs use.
    struct OpenFileName {
        std::int32_t structSize = 76;
        QWidget *owner = nullptr;
        QString filter;
        std::int32_t filterIndex = 1;
        QString file;
        std::int32_t maxFile = 0;
        QString fileTitle;
        std::int32_t maxFileTitle = 0;
        QString initialDir;
        QString title;
        std::int32_t flags = 0;
        QString defExt;
    };

    bool run(bool save) noexcept;

    OpenFileName m_record;
    QString m_fileName;
    QString m_fileTitle;
    QString m_filter;
    QString m_defaultExt;
    QString m_initDir;
    std::int32_t m_flags = 0;
};
