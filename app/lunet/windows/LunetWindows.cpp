// The four-zone editor windows as the environment makes them.
#include <QMdiSubWindow>

#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/windows/FLunetBasic.h"
#include "app/lunet/windows/frmLunetBaseUnit.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/foundation/ErrorTrap.h"
#include "app/widgets/icons/CLunetIconTxt.h"

namespace orvo::lunet {

namespace {
using orvo::shell::COrvoEnvironment;
using orvo::shell::EditorWindow;
using orvo::shell::IBaseUnit;

// The environment owns the window object; the window's document frame in
// the main window goes with it, unless the main window took both already.
template <typename W>
std::shared_ptr<IBaseUnit> makeWindow(EditorWindow)
{
    auto *window = new W;
    QPointer<QWidget> guard(window);
    return std::shared_ptr<IBaseUnit>(static_cast<IBaseUnit *>(window), [guard](IBaseUnit *) {
        if (!guard)
            return;
        auto *w = static_cast<LunetEditorWindow *>(guard.data());
        if (QMdiSubWindow *frame = w->SubWindow())
            delete frame;
        else
            delete w;
    });
}
} // namespace

void InstallLunetWindows()
{
    COrvoEnvironment::SetEditorFactory(EditorWindow::LunetBasic, &makeWindow<FLunetBasic>);
    COrvoEnvironment::SetEditorFactory(EditorWindow::LunetAdvanced, &makeWindow<frmLunetBaseUnit>);
    CLunetIconTxt::SetActiveSourceProvider([]() -> std::int32_t {
        LunetEditorWindow *window = LunetEditorWindow::Current();
        if (!window)
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No four-zone editor is open"));
        return window->ActiveSource();
    });
}

void RemoveLunetWindows()
{
    COrvoEnvironment::SetEditorFactory(EditorWindow::LunetBasic, {});
    COrvoEnvironment::SetEditorFactory(EditorWindow::LunetAdvanced, {});
    CLunetIconTxt::SetActiveSourceProvider({});
}

} // namespace orvo::lunet
