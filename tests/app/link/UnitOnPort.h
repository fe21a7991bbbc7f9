#pragma once
// The simulated unit on port 1 for tests whose fixture comes from the store
// or the model: a private settings file, the unit's terminal as the port's
// device, and the current base unit's model.
#include "LinkWait.h"
#include "SimUnit.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "app/link/LinkContext.h"

#include <gtest/gtest.h>

#include <memory>

struct UnitOnPort {
    void start(const QString &settingsFile, int model)
    {
        modVarnet::SetSettingsFile(settingsFile);
        unit = std::make_unique<SimUnit>(model);
        ASSERT_TRUE(unit->Ready());
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit->DevicePath());
        ProgramSettings::Instance().SerialPort = 1;
        LinkContext::SetCurrentBaseModelSource([model] { return model; });
    }
    void stop()
    {
        LinkContext::SetCurrentBaseModelSource({});
        comm.SetPortOpen(false);
        unit.reset();
        modVarnet::SetSettingsFile({});
    }
    std::unique_ptr<SimUnit> unit;
    orvo::SerialComm comm;
};
