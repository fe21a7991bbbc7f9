#pragma once
// The editor window of an eight-zone project in the Basic user mode: one
// wall keypad that programs the same key of all eight zones at once (the
// window keeps the eight zones' keys sharing one macro), the group code of
// the Pirro remotes, the power-on and power-off macros of the eight source
// senses and the keypad icon editor, with the macro of the selected key or
// sense beside them. The shell reaches it only through IBaseUnit.
#include <QGroupBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/sarvel/controls/kvSenseSetup.h"
#include "app/sarvel/windows/SarvelEditorWindow.h"

class ctlTabs;
class kvPirroGroupCode;

namespace orvo::lunet {
class CSenseSetup;
}
namespace orvo::model {
class KvCommand;
class kvMacro;
} // namespace orvo::model
namespace orvo::shell {
class CSarvelBaseMenus;
class CTreeView;
} // namespace orvo::shell

namespace orvo::sarvel {

class CSarvelClipboard;
class CSarvelSystemSettings;
class CSarvelZoneInterface;
class kvSarvelIconEdit;
class kvSarvelKeypad;

namespace editor {
class CountBox;
struct WindowBuild;
} // namespace editor

class FSarvelBasicBase : public SarvelEditorWindow {
    Q_OBJECT
public:
    // The user screens of this window (CurrentUserScreen); 0 until loaded.
    enum Screen : std::int32_t {
        ScreenKeypad = 1,
        ScreenIconEditor = 5,
        ScreenPowerManagement = 8,
    };
    // The sense last chosen on the Power Management tab.
    using SenseSelection = kvSenseSetup::Selection;

    explicit FSarvelBasicBase(QWidget *parent = nullptr);
    ~FSarvelBasicBase() override;

    // Makes the environment open eight-zone projects of the Basic user mode
    // in this window; Remove gives the kind back.
    static void Install();
    static void Remove();

    // ---- IBaseUnit
    std::int32_t GetMemoryCount() override;
    void BaseUnitXfer() override;
    void IconXfer() override;
    std::int32_t ZoneCount() const override { return 8; }
    std::int32_t SourceCount() const override { return 8; }
    void InsertDelayCommand(std::int32_t delay) override;
    QString GetCmdName(model::KvCommand &command) override;
    std::int32_t ActiveSource() const override;
    bool IsCmdAcceptable(std::int32_t commandType) const override;
    std::int32_t CurrentUserScreen() const override { return m_CurrentUserScreen; }
    void DragDropExternal(std::int32_t position, model::OrvoCommandData &data) override;
    void DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition) override;
    std::int32_t ConfigType() const override { return m_ConfigType; }
    std::int16_t TierFlag() const override { return m_TierFlag ? 1 : 0; }
    std::int32_t ActiveZone() const override;
    void HandleGTLMenu(std::int32_t item) override;
    void HandlePirroMenu(std::int32_t) override {}
    void ShowBase(shell::COrvoEnvironment &owner) override;
    void PlaceCommand(model::OrvoCommandData &data) override;
    std::int32_t BaseUnitModel() const override { return shell::BaseModelEightZone; }
    std::int32_t CurrentCommandCount() const override;

    // What the window is working on (tests).
    CSarvelZoneInterface *ZoneInterface() const { return m_ZoneInterface.get(); }
    lunet::CSenseSetup *SenseSetupObj() const { return m_SenseSetup.get(); }
    std::shared_ptr<model::kvMacro> CurrentMacro() const { return m_CurrentMacro; }
    SenseSelection CurrentSenseSelection() const { return m_SenseSelection; }

private:
    friend struct editor::WindowBuild;

    // ---- Frame (FSarvelBasicBase.cpp)
    void buildControls();
    bool m_InitObjects();
    void Form_Load() override;
    void releaseObjects(StepLog &log) override;
    void m_FreeObjects();
    void m_PrepareTabs();
    void TabCtrl_TabClick(std::int16_t oldTab, std::int16_t newTab);
    void vaBtnTierSel_Click(std::int32_t index);
    void m_PrepareTierFlagDisplay(bool tier);
    void m_GetCurrentMacro();
    void m_EnsureGTLMacroInAllZones();
    void m_GetCurrentSenseMacro();
    void m_DisplayCurrentMacro();
    void kvSarvelKeypad_KeySelected(std::int32_t keyId);
    void kvSarvelKeypad_SourceChange(std::int32_t newSource);
    void kvSarvelKeypad_NewSourceIcon(std::int32_t source, const ByteArray &data, bool &cancel);
    void kvPirroGroupCode_GroupCodeChanged(std::uint8_t code);
    void m_GetDefaultSenseTypes();
    void kvSenseSetup_SourceSelected(std::int32_t sense, std::int32_t setup, std::int32_t senseType);
    void kvSenseSetup_PwrSenseTypeChanged(std::int32_t senseType);
    std::int32_t m_UpdateKeypadSourceIcons();
    void m_LoadSourceIcon();

    // ---- Macro editing, test, key menu (FSarvelBasicBaseMacro.cpp)
    void m_PlaceCommand(model::OrvoCommandData &data, std::int32_t position);
    void m_PlaceCmdObj(const std::shared_ptr<model::KvCommand> &command, std::int32_t position);
    void m_AddCmdToZone(const std::shared_ptr<model::KvCommand> &command, std::int32_t position);
    void m_DeleteCmd(std::int32_t position);
    void m_DeleteCmdFromZone(std::int32_t position);
    void m_MoveCmd(std::int32_t oldPosition, std::int32_t newPosition);
    void m_TreeView_NodeDelete(std::int32_t position);
    void m_SarvelMenu_DeleteCmd(std::int32_t position);
    void vaBtnTestIR_Click();
    void kvSarvelKeypad_KeyContextMnu(std::int32_t keyId);
    std::int32_t m_GetGTLUserResponse(std::int16_t item);
    void m_HandleGTLMnu(std::int16_t item);
    void m_ClearGTL(std::int32_t key, std::int32_t source);
    void m_ClearPages(std::int32_t source);
    void m_ShareBothTiers(std::int32_t source, std::int32_t key);
    void m_PunchGTL();
    void m_PasteMacros();

    // ---- State
    std::int32_t m_CurrentUserScreen = 0;
    bool m_TierFlag = false;
    std::unique_ptr<lunet::CSenseSetup> m_SenseSetup;
    std::unique_ptr<CSarvelZoneInterface> m_ZoneInterface;
    std::unique_ptr<CSarvelSystemSettings> m_SystemSettings;
    std::shared_ptr<model::kvMacro> m_CurrentMacro;
    std::int32_t m_ConfigType = 0;
    SenseSelection m_SenseSelection;
    std::unique_ptr<CSarvelClipboard> m_Clipboard;
    std::unique_ptr<shell::CTreeView> m_TreeView;
    std::unique_ptr<shell::CSarvelBaseMenus> m_SarvelMenu;

    // ---- Controls
    ctlTabs *TabCtrl = nullptr;
    QGroupBox *FraMacCmdLst = nullptr;
    QTreeWidget *TVMacCmdList = nullptr;
    std::array<QPushButton *, 2> vaBtnTierSel{};
    editor::CountBox *m_Delay = nullptr;
    editor::CountBox *m_Repeat = nullptr;
    QPushButton *vaBtnTestIR = nullptr;
    QGroupBox *FraKeyPad = nullptr;
    kvSarvelKeypad *m_Keypad = nullptr;
    ::kvPirroGroupCode *m_GroupCode = nullptr;
    kvSenseSetup *m_Sense = nullptr;
    QGroupBox *fraIconEdit = nullptr;
    kvSarvelIconEdit *kvIconEdit = nullptr;
};

} // namespace orvo::sarvel
