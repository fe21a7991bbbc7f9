#pragma once
// The main window's zip control: lists and unpacks archives through the
// program's zip archives, reporting each listed file and asking before it
// writes over a file that exists.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/store/CZipArchive.h"

class CZipControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The stored names; ListingFile is raised for each. False on a failure
    // (error holds the text).
    bool List(const QString &archivePath, QStringList &names, QString &error);
    // Unpacks every entry into folder under its bare file name; an existing
    // file is skipped unless the UnzipPreprocessingFile handler clears the
    // exclusion flag.
    bool UnzipAll(const QString &archivePath, const QString &folder, QString &error);
    // The same in the one open that lists the archive: accept sees the
    // stored names first and may decline (false: nothing is written and
    // the result is true).
    bool ListAndUnzip(const QString &archivePath, const QString &folder,
                      const std::function<bool(const QStringList &names)> &accept, QString &error);
    // Caps on one entry, on the entries written together and on the number
    // of entries an archive may hold; an archive above them is refused
    // before anything is written.
    void SetLimits(const CZipArchive::Limits &limits) { m_limits = limits; }

signals:
    void ListingFile(const QString &name);
    // Direct connections only: excluded is the handler's answer.
    void UnzipPreprocessingFile(const QString &name, bool exists, bool &excluded);

private:
    CZipArchive::Limits m_limits{256LL * 1024 * 1024, 1024LL * 1024 * 1024, 65535};
};
