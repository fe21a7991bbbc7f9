// Build step: makes the program's two default project files with the
// program's own engine and store, from their row-by-row content.
//
//   orvo_make_default_projects <engine library> <output folder>
//
// writes <output folder>/DEFAULTPRJ/101 and <output folder>/SarvelDEFAULTPRJ/102.
// (A .cc file, so that the shell library's source list leaves it out.)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

#include "app/shell/DefaultProjectWriter.h"
#include "app/store/MProjectFile.h"
#include "platform/com/Registry.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <engine library> <output folder>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString out = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const QString work = out + QStringLiteral("/work");
    // A registration and an application folder of the build's own, never
    // the user's.
    QDir(work).removeRecursively();
    if (!QDir().mkpath(work + QStringLiteral("/home/Projects"))) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(work));
        return 1;
    }
    ::setenv("ORVO_COM_REGISTRY", qPrintable(work + QStringLiteral("/com-registry")), 1);
    ::setenv("ORVO_HOME", qPrintable(work + QStringLiteral("/home")), 1);
    if (orvo::com::registerServer(argv[1]) != orvo::com::S_OK || !MProjectFile::InitializeFileObjects()) {
        std::fprintf(stderr, "cannot load the engine %s\n", argv[1]);
        return 1;
    }
    int result = 0;
    const struct {
        std::int32_t model;
        const char *name;
    } images[] = {{48, "DEFAULTPRJ/101"}, {96, "SarvelDEFAULTPRJ/102"}};
    for (const auto &image : images) {
        const QString made = work + QStringLiteral("/") + QString::number(image.model) + QStringLiteral(".pjd");
        const QString target = out + QLatin1Char('/') + QLatin1String(image.name);
        const std::int32_t r = orvo::shell::WriteProjectContent(made, orvo::shell::DefaultProjectFor(image.model));
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        if (r != 0 || !QFile::copy(made, target)) {
            std::fprintf(stderr, "the default project of model %d failed (%d); see the log in %s/home\n",
                         image.model, r, qPrintable(work));
            result = 1;
        }
    }
    MProjectFile::FreeFileObjects();
    return result;
}
