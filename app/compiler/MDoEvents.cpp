/*
 * Lets pending Qt events run and tells the caller whether to stop, with a flag that keeps nested
 * calls out.
 */
#include "app/compiler/MDoEvents.h"

#include <QCoreApplication>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"

namespace MDoEvents {
namespace {
bool g_inside = false;

bool mustStop()
{
    return !MDBase::CalculateProjectSize() || MProjectFile::TimerEnabled() || !MDBase::IsFileOpen();
}
} // namespace

bool YieldToOS()
{
    if (g_inside) {
        MErrorHandler::LogError(QStringLiteral("mdoevents"), QStringLiteral("YieldToOS"), 0,
                                QStringLiteral("YieldToOs Reentrance"), 0);
        // A nested call runs no events and tells its caller to stop.
        return true;
    }
    g_inside = true;
    const bool stop = orvo::trapped("TovrinPelvanLunet.mdoevents", "TovrinPelvanLunet.mdoevents.YieldToOs", false, [] {
        if (QCoreApplication::instance() && !mustStop())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Asked again because the handlers just run may have changed the answer.
        return mustStop();
    });
    // Placed after the trap, so a trapped error clears the flag too.
    g_inside = false;
    return stop;
}

} // namespace MDoEvents
