/*
 * Stands in as the editor window for the four EditorWindow kinds and derives its answers from the
 * kind given at construction. Install registers it with the environment, which then makes an
 * object per opened project and calls ShowBase to build a subwindow in the main window. HideBase
 * removes that subwindow while the object itself stays usable.
 */
#include "app/shell/CProjectOverview.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "app/foundation/ErrorTrap.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "app/store/MemCalcAccess.h"
#include "app/shell/ShellWizards.h"
#include "app/shell/frmMain.h"

namespace orvo::shell {

namespace {
constexpr const char *kModule = "CProjectOverview";

bool fourZone(EditorWindow k) { return k == EditorWindow::LunetBasic || k == EditorWindow::LunetAdvanced; }
bool basic(EditorWindow k) { return k == EditorWindow::LunetBasic || k == EditorWindow::SarvelBasic; }
} // namespace

CProjectOverview::~CProjectOverview() { HideBase(); }

// Asks the memory calculator that fits the model. Without a calculator, or when the count fails,
// the result is 0.
std::int32_t CProjectOverview::GetMemoryCount()
{
    return orvo::trapped(kModule, "GetMemoryCount", std::int32_t{0}, [&] {
        if (fourZone(m_Kind)) {
            ILunetMemCalc *calc = MProjectFile::LunetMemCalcObj();
            return calc ? calc->CountMemory() : 0;
        }
        ISarvelMemCalc *calc = MProjectFile::SarvelMemCalcObj();
        return calc ? calc->CountMemory() : 0;
    });
}

// The qualified names here and in IconXfer reach the free functions; an unqualified IconXfer()
// would call itself without end. The second argument is true for the Advanced kinds.
void CProjectOverview::BaseUnitXfer() { orvo::shell::BaseUnitXfer(BaseUnitModel(), !basic(m_Kind)); }
void CProjectOverview::IconXfer() { orvo::shell::IconXfer(); }

std::int32_t CProjectOverview::ZoneCount() const { return fourZone(m_Kind) ? 4 : 8; }
std::int32_t CProjectOverview::SourceCount() const { return fourZone(m_Kind) ? 4 : 8; }
std::int32_t CProjectOverview::BaseUnitModel() const { return fourZone(m_Kind) ? BaseModelFourZone : BaseModelEightZone; }

// Does nothing when there is no main window. A failure is trapped here and does not reach the
// caller.
void CProjectOverview::ShowBase(COrvoEnvironment &)
{
    orvo::trapped(kModule, "ShowBase", [&] {
        frmMain *main = frmMain::Instance();
        if (!main)
            return;
        auto *body = new QWidget;
        auto *text = new QLabel(
            QStringLiteral("%1 project, %2 user mode\n%3\n\nThe editing windows of this model are not part of this "
                           "version of the program.")
                .arg(fourZone(m_Kind) ? QStringLiteral("Lunet (four zones)") : QStringLiteral("Sarvel (eight zones)"),
                     basic(m_Kind) ? QStringLiteral("Basic") : QStringLiteral("Advanced"), MDBase::DBName()),
            body);
        text->setObjectName(QStringLiteral("lblProject"));
        auto *layout = new QVBoxLayout(body);
        layout->addWidget(text);
        layout->addStretch();
        // The MDI area wraps body in a new subwindow that owns it, so deleting the subwindow also
        // removes the label and layout.
        m_Window = main->ClientHandle()->addSubWindow(body);
        m_Window->setObjectName(QStringLiteral("ProjectOverview"));
        m_Window->setWindowTitle(fourZone(m_Kind) ? QStringLiteral("Lunet") : QStringLiteral("Sarvel"));
        // Closing the window deletes it, and the QPointer then turns null, so HideBase cannot
        // delete it twice.
        m_Window->setAttribute(Qt::WA_DeleteOnClose);
        m_Window->resize(480, 200);
        m_Window->show();
    });
}

// May be called repeatedly: after the first delete the QPointer is null, so the destructor's call
// after an earlier HideBase has no effect.
void CProjectOverview::HideBase()
{
    if (m_Window)
        delete m_Window.data();
}

// Has to run before a project opens, since without a factory no window appears. A factory set for
// a single kind still goes first.
void CProjectOverview::Install()
{
    COrvoEnvironment::SetEditorFactory([](EditorWindow kind) { return std::make_shared<CProjectOverview>(kind); });
}

} // namespace orvo::shell
