// Tovrin Orvo: the configuration tool for Lunet and Sarvel base units.
#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/convert/CFennetFileImport.h"
#include "app/ir/library/IrLibraryParts.h"
#include "app/ir/palettes/InstallPalettes.h"
#include "app/ir/palettes/InstallPirroPalette.h"
#include "app/lunet/model/FourZoneModel.h"
#include "app/lunet/windows/LunetEditorWindow.h"
#include "app/rs232/Rs232Install.h"
#include "app/sarvel/windows/FSarvelAdvBase.h"
#include "app/sarvel/windows/FSarvelBasicBase.h"
#include "app/shell/ProgramSetup.h"
#include "app/shell/frmMain.h"
#include "app/shell/modInitialize.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/LocaleFormats.h"
#include "platform/ui/ScriptedDialogs.h"

namespace {

// Benchmarks time the program from outside: with ORVO_BENCH_MARKS naming a
// file, the program appends "shown <ns>" (CLOCK_MONOTONIC) once the main
// window's first frame is painted; with ORVO_BENCH_SAVE_AS naming a file it
// then runs File > Save Project As to that file ("saving", "saved"); with
// ORVO_BENCH_EXIT=1 it then closes the main window as File > Exit does,
// appending "closing <ns>" first and "hidden <ns>" once the window is gone.
class BenchMarks : public QObject {
public:
    explicit BenchMarks(QString file) : m_File(std::move(file)) {}
    static void mark(const QString &file, const char *what)
    {
        timespec t{};
        ::clock_gettime(CLOCK_MONOTONIC, &t);
        QFile f(file);
        if (f.open(QIODevice::Append))
            f.write(QByteArray(what) + ' ' + QByteArray::number(qint64(t.tv_sec) * 1000000000 + t.tv_nsec) + '\n');
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_Shown && event->type() == QEvent::Hide && watched == orvo::shell::frmMain::Instance())
            mark(m_File, "hidden");
        if (!m_Shown && event->type() == QEvent::Paint && watched == orvo::shell::frmMain::Instance()) {
            m_Shown = true;
            QTimer::singleShot(0, this, [this] {
                mark(m_File, "shown");
                const QString saveAs = qEnvironmentVariable("ORVO_BENCH_SAVE_AS");
                if (!saveAs.isEmpty()) {
                    orvo::ui::ScriptedDialogs answers;
                    answers.answerFile({saveAs});
                    mark(m_File, "saving");
                    if (auto *w = orvo::shell::frmMain::Instance())
                        w->mnuFileItem_Click(2);
                    mark(m_File, "saved");
                }
                if (qEnvironmentVariableIntValue("ORVO_BENCH_EXIT") == 1) {
                    mark(m_File, "closing");
                    if (auto *w = orvo::shell::frmMain::Instance())
                        w->mnuFileItem_Click(19);
                }
            });
        }
        return false;
    }

private:
    QString m_File;
    bool m_Shown = false;
};

} // namespace

int main(int argc, char *argv[])
{
    // For installers and packagers: answers without a screen or a data folder.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("TovrinOrvo %s\n", PROJECT_VERSION_TEXT);
        return 0;
    }
    QApplication app(argc, argv);
    orvo::platform::keepCNumberFormat();
    orvo::platform::installFonts();
    QApplication::setOrganizationName("Tolvane Corporation");
    QApplication::setApplicationName("Tovrin Pelvan Orvo450");
    QApplication::setApplicationVersion(QStringLiteral(PROJECT_VERSION_TEXT));

    orvo::shell::InstallProgramParts();
    orvo::convert::InstallOlderProjectConverter();
    orvo::lunet::InstallFourZoneModel();
    orvo::lunet::InstallLunetWindows();
    orvo::rs232::InstallRs232Library();
    orvo::sarvel::FSarvelAdvBase::Install();
    orvo::sarvel::FSarvelBasicBase::Install();
    orvo::ir::InstallIrLibraryParts();
    orvo::ir::InstallIrPalettes();
    orvo::ir::InstallPirroPalette();
    const QString marks = qEnvironmentVariable("ORVO_BENCH_MARKS");
    BenchMarks bench(marks);
    if (!marks.isEmpty())
        app.installEventFilter(&bench);
    if (!modInitialize::Main(QApplication::arguments()))
        return 0;
    return app.exec();
}
