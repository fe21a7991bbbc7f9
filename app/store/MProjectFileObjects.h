#pragma once
// The project-wide objects behind MProjectFile's accessors, shared by the
// accessors and timer (below the project database) and the set-up that
// creates and releases them (above it).
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/store/GeneralAccess.h"
#include "app/store/MemCalcAccess.h"
#include "app/store/ProjectDataAccess.h"
#include "platform/com/ComBase.h"
#include "karstx/core/interface/IKarstObj.h"

namespace MProjectFile::detail {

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

Objects &O();

} // namespace MProjectFile::detail
