#pragma once
// What the environment holds of a four-zone project's editing objects. The
// four-zone editor model implements these and installs their makers with
// COrvoEnvironment::SetFourZoneFactory; the environment creates them when a
// four-zone project opens and drops them when it closes.
#include <cstdint>
#include <functional>
#include <memory>

class kvProjectFile;

namespace orvo::shell {

// The project's system settings (CLunetSystemSettings); making one reads
// the project's system data.
class ILunetSystemSettings {
public:
    virtual ~ILunetSystemSettings() = default;
    virtual bool ExpandedSystem() const = 0;
};

// The four-zone editing state (CLunetPrjInterface).
class ILunetPrjInterface {
public:
    virtual ~ILunetPrjInterface() = default;
    virtual void InitializeObjects(kvProjectFile &projectFile, bool expandedSystem) = 0;
    virtual void SetActiveZone(std::int32_t zone) = 0;
    virtual void SetActiveSource(std::int32_t source) = 0;
    virtual void SetActiveScreen(std::int32_t screen) = 0;
    virtual void SetActiveGTLKey(std::int32_t key) = 0;
    virtual void SetTierFlag(std::int16_t tier) = 0;
};

// The sense set-up of a four-zone project (CSenseSetup).
class ISenseSetup {
public:
    virtual ~ISenseSetup() = default;
    virtual void Init(std::int32_t baseUnitModel) = 0;
};

// Makers of the three objects; each may throw, which the environment logs.
// A missing maker makes no object.
struct FourZoneFactory {
    std::function<std::shared_ptr<ILunetSystemSettings>()> systemSettings;
    std::function<std::shared_ptr<ILunetPrjInterface>()> editorModel;
    std::function<std::shared_ptr<ISenseSetup>()> senseSetup;
};

} // namespace orvo::shell
