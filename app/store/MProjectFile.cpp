#include "app/store/MProjectFile.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MCRC16.h"
#include "app/store/DefaultProjectData.h"
#include "app/store/GeneralAccess.h"
#include "app/store/MDBase.h"
#include "app/store/MemCalcAccess.h"
#include "platform/com/Registry.h"

namespace MProjectFile {

namespace {

constexpr const char *kModule = "OrvoTovrin.MProjectFile";
constexpr std::int32_t kCannotCreateObject = 429;

struct Objects {
    orvo::com::ComPtr<karstx::IKarstObj> karst;
    std::unique_ptr<ILunetMemCalc> lunet;
    std::unique_ptr<IGeneral> general;
    std::unique_ptr<IProjectData> project;
    std::unique_ptr<ISarvelMemCalc> sarvel;
    // Never destroyed at exit: a timer must not outlive the application
    // object, so FreeFileObjects deletes it.
    QTimer *timer = nullptr;
    std::int32_t timerId = 0;
    std::int32_t lastTimerId = 0;

    std::function<std::unique_ptr<IProjectData>()> makeProject;
    std::function<std::unique_ptr<IGeneral>()> makeGeneral;
    std::function<std::unique_ptr<ILunetMemCalc>()> makeLunet;
    std::function<std::unique_ptr<ISarvelMemCalc>()> makeSarvel;
};

Objects &O()
{
    static Objects o;
    return o;
}

template <typename T, typename D>
std::unique_ptr<T> make(const std::function<std::unique_ptr<T>()> &factory)
{
    if (factory)
        if (auto made = factory())
            return made;
    return std::make_unique<D>();
}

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

bool InitializeFileObjects()
{
    return orvo::trapped(kModule, "OrvoTovrin.MProjectFile.InitializeFileObjects", false, [] {
        // A second call starts afresh rather than leaking the first set.
        if (O().karst || O().project || O().general)
            FreeFileObjects();
        orvo::com::HRESULT hr = orvo::com::createInstance(karstx::CLSID_KarstObj, nullptr, karstx::IID_IKarstObj,
                                                          O().karst.out());
        if (orvo::com::failed(hr) || !O().karst)
            orvo::raise(kCannotCreateObject, QStringLiteral("ActiveX component can't create object"));
        MDBase::Initialize();
        O().lunet = make<ILunetMemCalc, CIdleLunetMemCalc>(O().makeLunet);
        O().general = make<IGeneral, CDefaultGeneral>(O().makeGeneral);
        MCRC16::Initialize();
        O().project = make<IProjectData, CDefaultProjectData>(O().makeProject);
        O().sarvel = make<ISarvelMemCalc, CIdleSarvelMemCalc>(O().makeSarvel);
        return true;
    });
}

void FreeFileObjects()
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.FreeFileObjects", [] {
        EnableTimer(false);
        O().karst.reset();
        MDBase::Terminate();
        O().general.reset();
        O().lunet.reset();
        O().project.reset();
        O().sarvel.reset();
        delete O().timer;
        O().timer = nullptr;
    });
}

void EnableTimer(bool enable)
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.EnableTimer", [&] {
        killTimer();
        if (!enable || !MDBase::CalculateProjectSize())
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
        O().timerId = O().lastTimerId;
    });
}

bool TimerEnabled() { return O().timerId != 0; }

void fTimerCallBack()
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.fTimerCallBack", [] {
        killTimer();
        if (O().lunet && O().lunet->CalculatingMem()) {
            EnableTimer(MDBase::CalculateProjectSize());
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
