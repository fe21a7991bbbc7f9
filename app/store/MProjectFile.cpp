/*
 * Holds the project-wide objects in one shared structure and runs the delayed memory count. A
 * change calls EnableTimer, which starts a one-shot timer; when it fires, fTimerCallBack asks the
 * general object for the project size. A nonzero timerId means that a count is pending, and
 * MDoEvents reads this through TimerEnabled to stop a count that newer changes have overtaken.
 */
#include "app/store/MProjectFile.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/foundation/ErrorTrap.h"
#include "app/store/GeneralAccess.h"
#include "app/store/MProjectFileObjects.h"
#include "app/store/SizeCountSetting.h"
#include "app/store/MemCalcAccess.h"

namespace MProjectFile {

namespace detail {
Objects &O()
{
    // Built on first use, so the accessors work before InitializeFileObjects and then return null.
    static Objects o;
    return o;
}
} // namespace detail

namespace {

using detail::O;
constexpr const char *kModule = "OrvoTovrin.MProjectFile";

void killTimer()
{
    if (O().timerId == 0)
        return;
    if (O().timer)
        O().timer->stop();
    O().timerId = 0;
}

} // namespace

karstx::IKarstObj *Karst() { return O().karst.get(); }
IProjectData *ProjectDataObj() { return O().project.get(); }
IGeneral *GenObj() { return O().general.get(); }
ILunetMemCalc *LunetMemCalcObj() { return O().lunet.get(); }
ISarvelMemCalc *SarvelMemCalcObj() { return O().sarvel.get(); }

void EnableTimer(bool enable)
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.EnableTimer", [&] {
        // Dropping the old countdown first makes each call restart the full delay: calls at 0 and
        // 1000 ms give one count, at about 2500 ms.
        killTimer();
        if (!enable || !SizeCountSetting::On())
            return;
        // Without an event loop no timer can fire: none is set.
        if (!QCoreApplication::instance())
            orvo::raise(orvo::err::InvalidCall, QStringLiteral("No event loop for the memory timer"));
        if (!O().timer) {
            O().timer = new QTimer;
            O().timer->setSingleShot(true);
            // Never early: the count waits the whole delay after the last change.
            O().timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(O().timer, &QTimer::timeout, [] { fTimerCallBack(); });
        }
        O().timer->start(kMemoryTimerDelay);
        if (++O().lastTimerId <= 0)
            O().lastTimerId = 1;
        // The ID must be nonzero, since zero stands for no pending count.
        O().timerId = O().lastTimerId;
    });
}

bool TimerEnabled() { return O().timerId != 0; }

void fTimerCallBack()
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.fTimerCallBack", [] {
        // The one-shot timer has stopped by itself, but timerId is still set. Left so, it would
        // make YieldToOS tell the coming count to stop at its first yield.
        killTimer();
        // While a calculation is running, the query is put off by another full delay.
        if (O().lunet && O().lunet->CalculatingMem()) {
            EnableTimer(SizeCountSetting::On());
            return;
        }
        if (O().general)
            O().general->QueryProjectSize();
    });
}

void SetProjectDataFactory(std::function<std::unique_ptr<IProjectData>()> f) { O().makeProject = std::move(f); }
void SetGeneralFactory(std::function<std::unique_ptr<IGeneral>()> f) { O().makeGeneral = std::move(f); }
void SetMemCalcFactories(std::function<std::unique_ptr<ILunetMemCalc>()> lunet,
                         std::function<std::unique_ptr<ISarvelMemCalc>()> sarvel)
{
    O().makeLunet = std::move(lunet);
    O().makeSarvel = std::move(sarvel);
}

} // namespace MProjectFile
