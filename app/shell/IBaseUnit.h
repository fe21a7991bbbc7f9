#pragma once
// The shell's one door to the editor window of the open project. Every
// caller (menus, environment, macro tree, memory count, clipboard, palettes)
// goes through it; its own members do nothing and return zero, false or
// empty text, so a window overrides only what it does.
#include <QString>

#include <cstdint>

#include "app/model/OrvoCommandData.h"

namespace orvo::model {
class KvCommand;
}

namespace orvo::shell {

class COrvoEnvironment;

// Which page of the editor window is in front (CurrentUserScreen).
enum BaseUnitScreen : std::int32_t {
    ScreenKeypad = 1,
    ScreenSourcePower = 2,
    ScreenPirroKeypad = 6,
    ScreenRs232Input = 7,
    ScreenPowerOn = 8,
    ScreenPowerOff = 9,
};

constexpr std::int32_t BaseModelFourZone = 48;
constexpr std::int32_t BaseModelEightZone = 96;

class IBaseUnit {
public:
    virtual ~IBaseUnit() = default;
    IBaseUnit(const IBaseUnit&) = delete;
    IBaseUnit& operator=(const IBaseUnit&) = delete;

    // Bytes of unit memory the open project needs; 0 = unknown.
    virtual std::int32_t GetMemoryCount() { return 0; }
    virtual void BaseUnitXfer() {}
    virtual void IconXfer() {}
    virtual std::int32_t ZoneCount() const { return 0; }
    virtual std::int32_t SourceCount() const { return 0; }
    // Delay in seconds, 0..255.
    virtual void InsertDelayCommand(std::int32_t /*delay*/) {}
    // The text of the command's node in the macro tree.
    virtual QString GetCmdName(model::KvCommand& /*command*/) { return {}; }
    virtual std::int32_t ActiveSource() const { return 0; }
    virtual bool IsCmdAcceptable(std::int32_t /*commandType*/) const { return false; }
    virtual std::int32_t CurrentUserScreen() const { return 0; }
    // Positions are 1-based; 0 or past the end appends.
    virtual void DragDropExternal(std::int32_t /*position*/, model::OrvoCommandData& /*data*/) {}
    virtual void DragDropInternal(std::int32_t /*oldPosition*/, std::int32_t /*newPosition*/) {}
    virtual std::int32_t ConfigType() const { return 0; }
    // 0 tier 1 (press, power on); non-zero tier 2.
    virtual std::int16_t TierFlag() const { return 0; }
    virtual std::int32_t ActiveZone() const { return 0; }
    virtual void HandleGTLMenu(std::int32_t /*item*/) {}
    virtual void HandlePirroMenu(std::int32_t /*item*/) {}
    virtual void ShowBase(COrvoEnvironment& /*owner*/) {}
    virtual void PlaceCommand(model::OrvoCommandData& /*data*/) {}
    virtual void HideBase() {}
    // 48 four-zone, 96 eight-zone.
    virtual std::int32_t BaseUnitModel() const { return 0; }
    virtual std::int32_t CurrentCommandCount() const { return 0; }

protected:
    IBaseUnit() = default;
};

} // namespace orvo::shell
