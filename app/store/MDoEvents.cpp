/*
 * Keeps the application responsive during a long count. YieldToOS handles pending events round by
 * round, and its result tells the caller whether to abandon the count. One file-wide flag marks a
 * pump in progress, so an event handler that calls back in gets true at once.
 */
#include "app/store/MDoEvents.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"

namespace MDoEvents {

namespace {
bool g_pumping = false;

bool mustStop() { return !MDBase::CalculateProjectSize() || MProjectFile::TimerEnabled() || !MDBase::IsFileOpen(); }

// Handles one round of pending events; true when there was any.
bool handlePending()
{
    QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
    if (!d)
        return false;
    QCoreApplication::sendPostedEvents();
    return d->processEvents(QEventLoop::AllEvents);
}
} // namespace

bool YieldToOS()
{
    if (g_pumping) {
        MErrorHandler::LogError(QStringLiteral("mdoevents"), QStringLiteral("YieldToOS"), 0,
                                QStringLiteral("YieldToOs Reentrance"), 0);
        return true;
    }
    g_pumping = true;
    struct Reset {
        // Clears the flag on each way out, including an exception.
        ~Reset() { g_pumping = false; }
    } reset;
    return orvo::trapped("TovrinPelvanLunet.mdoevents", "TovrinPelvanLunet.mdoevents.YieldToOs", false, [] {
        bool found = false;
        do {
            // The stop test follows a round because a handler run in it may close the file or arm
            // the timer.
            found = handlePending();
        } while (found && !mustStop());
        return mustStop();
    });
}

bool Pumping() { return g_pumping; }

} // namespace MDoEvents
