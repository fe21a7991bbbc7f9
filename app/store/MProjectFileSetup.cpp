/*
 * Builds and releases the set of objects that MProjectFile's accessors hand out.
 * InitializeFileObjects creates the engine object, readies the database and then fills each
 * remaining slot from its installed factory or a default class. FreeFileObjects undoes this but
 * leaves the factories in place, so they serve the next set-up too. Factories must therefore be
 * installed before InitializeFileObjects to have an effect on that set.
 */
#include "app/store/MProjectFile.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MCRC16.h"
#include "app/store/CCleanUp.h"
#include "app/store/CGeneral.h"
#include "app/store/DefaultProjectData.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFileObjects.h"
#include "platform/com/Registry.h"

// Creating and releasing the project-wide objects: this sits above the
// project database, which it initialises and hands its clean-up cascade.
namespace MProjectFile {

namespace {

using detail::O;
constexpr const char *kModule = "OrvoTovrin.MProjectFile";
constexpr std::int32_t kCannotCreateObject = 429;

// Falls back to a new D both when no factory is installed and when the factory returns null, so
// the slot is filled either way.
template <typename T, typename D>
std::unique_ptr<T> make(const std::function<std::unique_ptr<T>()> &factory)
{
    if (factory)
        if (auto made = factory())
            return made;
    return std::make_unique<D>();
}

} // namespace

bool InitializeFileObjects()
{
    return orvo::trapped(kModule, "OrvoTovrin.MProjectFile.InitializeFileObjects", false, [] {
        // A second call starts afresh rather than leaking the first set.
        if (O().karst || O().project || O().general)
            FreeFileObjects();
        orvo::com::HRESULT hr = orvo::com::createInstance(karstx::CLSID_KarstObj, nullptr, karstx::IID_IKarstObj,
                                                          O().karst.out());
        // Raising here leaves before the database is initialised or a factory is called.
        if (orvo::com::failed(hr) || !O().karst)
            orvo::raise(kCannotCreateObject, QStringLiteral("ActiveX component can't create object"));
        MDBase::Initialize();
        MDBase::SetCleanUp([](bool deleteCommands) { CCleanUp().CleanUp(deleteCommands); });
        O().lunet = make<ILunetMemCalc, CIdleLunetMemCalc>(O().makeLunet);
        O().general = make<IGeneral, CGeneral>(O().makeGeneral);
        MCRC16::Initialize();
        O().project = make<IProjectData, CDefaultProjectData>(O().makeProject);
        O().sarvel = make<ISarvelMemCalc, CIdleSarvelMemCalc>(O().makeSarvel);
        return true;
    });
}

void FreeFileObjects()
{
    orvo::trapped(kModule, "OrvoTovrin.MProjectFile.FreeFileObjects", [] {
        // The countdown ends first, so no callback can be due while the objects it uses are being
        // released.
        EnableTimer(false);
        O().karst.reset();
        MDBase::Terminate();
        O().general.reset();
        O().lunet.reset();
        O().project.reset();
        O().sarvel.reset();
        delete O().timer;
        // EnableTimer creates a timer when this is null; a stale pointer would make it start a
        // deleted one.
        O().timer = nullptr;
    });
}

} // namespace MProjectFile
