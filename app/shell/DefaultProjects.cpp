/*
 * Maps a base-unit model to its built-in project file, reads that file from the program's
 * resources and writes it unchanged to a path on disk.
 */
#include "app/shell/DefaultProjects.h"

#include <QFile>
#include <QSaveFile>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"

namespace orvo::shell {

namespace {

// The same model numbers as in DefaultProjectContent.cpp; the two places must agree.
constexpr std::int32_t kLunet = 48;
constexpr std::int32_t kSarvel = 96;

} // namespace

QString DefaultProjectResource(std::int32_t model)
{
    if (model == kLunet)
        return QStringLiteral(":/DEFAULTPRJ/101");
    if (model == kSarvel)
        return QStringLiteral(":/SarvelDEFAULTPRJ/102");
    return {};
}

// Empty for an unknown model and also when the resource cannot be opened, so callers need only one
// test.
QByteArray DefaultProjectImage(std::int32_t model)
{
    const QString name = DefaultProjectResource(model);
    if (name.isEmpty())
        return {};
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteDefaultProject(const QString &path, std::int32_t model)
{
    return orvo::trapped("OrvoTovrin.COrvoEnvironment", "OrvoTovrin.COrvoEnvironment.m_WriteDefaultProject", false,
                         [&] {
                             // Fetched before the target is looked at, so an unknown model leaves
                             // an existing file as it is.
                             const QByteArray image = DefaultProjectImage(model);
                             if (image.isEmpty())
                                 orvo::raise(orvo::err::FileNotFound,
                                             QStringLiteral("No default project for the base-unit model %1")
                                                 .arg(model));
                             if (path.isEmpty())
                                 orvo::raise(orvo::err::BadFileName);
                             // As on Windows, a file held by another open or
                             // marked read-only is not replaced.
                             if (QFile::exists(path) && MFileUtilities::IsFileInUse(path))
                                 orvo::raise(orvo::err::PermissionDenied,
                                             QStringLiteral("The file is read-only or in use: %1").arg(path));
                             // QSaveFile writes to a temporary file and puts it in place only on
                             // commit, so a failure before that keeps the old file whole.
                             QSaveFile out(path);
                             if (!out.open(QIODevice::WriteOnly))
                                 orvo::raise(orvo::err::PathFileAccess, out.errorString());
                             // A short write counts as a failure just like an error, and the
                             // temporary file is given up before the error is raised.
                             if (out.write(image) != image.size()) {
                                 out.cancelWriting();
                                 orvo::raise(orvo::err::DiskFull, out.errorString());
                             }
                             // The new content appears at the path only here, so success cannot be
                             // reported earlier.
                             if (!out.commit())
                                 orvo::raise(orvo::err::PathFileAccess, out.errorString());
                             return true;
                         });
}

} // namespace orvo::shell
