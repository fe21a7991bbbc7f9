#pragma once
// The main window's zip control: lists and unpacks archives through the
// program's zip archives, reporting each listed file and asking before it
// writes over a file that exists.
#include <QObject>
#include <QString>
#include <QStringList>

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

signals:
    void ListingFile(const QString &name);
    // Direct connections only: excluded is the handler's answer.
    void UnzipPreprocessingFile(const QString &name, bool exists, bool &excluded);
};
