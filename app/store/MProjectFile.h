#pragma once
#include <functional>
#include <memory>
#include "app/store/ProjectDataAccess.h"
#include "karstx/core/interface/IKarstObj.h"
namespace MProjectFile {
karstx::IKarstObj *Karst();               // the engine object, nullptr before InitializeFileObjects
IProjectData *ProjectDataObj();           // the in-memory project
bool InitializeFileObjects();
void FreeFileObjects();
void EnableTimer(bool enable);
bool TimerEnabled();
void fTimerCallBack();
// seams for what later subsystems provide
void SetProjectDataFactory(std::function<std::unique_ptr<IProjectData>()> make);
}

// What the store holds besides, and the seams through which the compiler and
// the project file life cycle put their own objects in place. A factory set
// here is used by the next InitializeFileObjects; an empty one restores the
// stand-in (CDefaultProjectData, CGeneral, the idle calculators).
class IGeneral;
class ILunetMemCalc;
class ISarvelMemCalc;
namespace MProjectFile {
IGeneral *GenObj();
ILunetMemCalc *LunetMemCalcObj();
ISarvelMemCalc *SarvelMemCalcObj();
void SetGeneralFactory(std::function<std::unique_ptr<IGeneral>()> make);
void SetMemCalcFactories(std::function<std::unique_ptr<ILunetMemCalc>()> lunet,
                         std::function<std::unique_ptr<ISarvelMemCalc>()> sarvel);
// The one-shot delay of the memory count, in milliseconds.
inline constexpr int kMemoryTimerDelay = 1500;
}
