#pragma once
// The editor window of an eight-zone project in the Advanced user mode:
// nine tabs over the zones' wall and Pirro keypads, the sense set-up, the
// RS-232 input commands and the unit's settings, with the macro of the
// selected key in the macro tree beside them. Every user action becomes a
// call on the eight-zone editing model, which writes it to the project at
// once. The shell reaches the window only through IBaseUnit.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/sarvel/windows/FPirroDefaultWarning.h"
#include "app/sarvel/windows/SarvelEditorWindow.h"

class ctlTabs;
class kvZoneLinking;

class QListWidget;

namespace orvo::model {
class KvCommand;
class kvMacro;
} // namespace orvo::model
namespace orvo::shell {
class CSarvelBaseMenus;
class CTreeView;
} // namespace orvo::shell
namespace orvo::lunet {
class CSenseSetup;
} // namespace orvo::lunet

namespace orvo::rs232 {
class kvRs232Settings;
} // namespace orvo::rs232

namespace orvo {
class StepLog;
}

namespace orvo::sarvel {

class CSarvelClipboard;
class CSarvelSystemSettings;
class CSarvelZoneInterface;
class kvPirroKeypad;
class kvSarvelIconEdit;
class kvSarvelKeypad;
class kvSarvelMonitorLock;

class kvSarvelRs232;
class kvSarvelZoneSettings;

namespace editor {
class CountBox;
struct WindowBuild;
} // namespace editor

class kvSarvelPaging;
class kvSenseSetup;

// The sense cell last chosen on the Sense Setup tab.
struct SenseSelection {
    std::int32_t SourceNumber = 0; // 1..8
    std::int32_t SenseSetup = 0;   // 1, 2 triggers; 3, 4 power management
    std::int32_t SenseType = 0;    // 1 current, 0 video
};

class FSarvelAdvBase : public SarvelEditorWindow, public IPirroDefaultHost {
    Q_OBJECT
public:
    // The user screens of this window (CurrentUserScreen).
    enum Screen : std::int32_t {
        ScreenKeys = 1,
        ScreenSettings = 3,
        ScreenZoneLinking = 4,
        ScreenIconEditor = 5,
        ScreenPirro = 6,
        ScreenRs232Input = 7,
        ScreenPowerManagement = 8,
        ScreenSenseTriggers = 9,
        ScreenDebounce = 10,
        ScreenZoneOptions = 11,
        ScreenPaging = 12,
    };
    explicit FSarvelAdvBase(QWidget *parent = nullptr);
    ~FSarvelAdvBase() override;

    // Makes the environment open eight-zone projects of the Advanced user
    // mode in this window (an empty install gives the kind back).
    static void Install();
    static void Remove();

    // ---- IBaseUnit
    std::int32_t GetMemoryCount() override;
    void BaseUnitXfer() override;
    void IconXfer() override;
    std::int32_t ZoneCount() const override;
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
    void HandlePirroMenu(std::int32_t item) override;
    void ShowBase(shell::COrvoEnvironment &owner) override;
    void PlaceCommand(model::OrvoCommandData &data) override;
    std::int32_t BaseUnitModel() const override { return shell::BaseModelEightZone; }
    std::int32_t CurrentCommandCount() const override;

    // The Pirro keypad's key selection; also what the key menus and the
    // Pirro default warning window call.
    void kvPirroKeypad_KeySelected(std::int32_t key) override;
    // The warning window's Ok: the walk goes on with the next zone.
    void m_frmPirroDefault_Done(std::int32_t zone);
    // Runs at every activation: starts the Pirro default walk once.
    void Form_Activate();

    // What the RS-232 input list and the zone settings control report; each
    // writes the active input's or zone's setting at once.
    void kvSarvelRs232_RS232IDSelected(std::int32_t id);
    void kvZoneSettings_ZoneNameChanged(const QString &name);
    void kvZoneSettings_GroupCodeChanged(std::uint8_t code);
    void kvZoneSettings_LoopBackIrChanged(bool enabled);
    void kvZoneSettings_ZonePreAmpSettingsChanged(std::int32_t fixed);

    // What the window is working on (tests and the neighbouring tabs).
    CSarvelZoneInterface *ZoneInterface() const { return m_ZoneInterface.get(); }
    CSarvelSystemSettings *SystemSettings() const { return m_SystemSettings.get(); }
    std::shared_ptr<model::kvMacro> CurrentMacro() const { return m_CurrentMacro; }
    FPirroDefaultWarning *PirroDefaultWarning() const { return m_frmPirroDefault; }
    shell::CSarvelBaseMenus *OrvoMenus() const { return m_OrvoMnu.get(); }

signals:
    // The user typed an icon for a source (before the project is asked).
    void SourceIconTyped(std::int32_t source);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class FSarvelAdvBaseBuilder;
    friend struct editor::WindowBuild;

    // ---- Frame (loading, tabs, zones, tiers, expansion)
    void buildControls();
    void Form_Load() override;
    void releaseObjects(StepLog &log) override;
    void m_PrepareTabs();
    void TabCtrl_TabClick(std::int16_t previousTab, std::int16_t newTab);
    // Hides every panel that is not part of the tab and view shown.
    void m_PutAwayOtherPanels();
    void m_PrepareZoneDisplay(std::int32_t type);
    void OptKeypadType_Click(std::int32_t index);
    void btnZone_Click(std::int32_t index);
    void m_SelectZone(std::int32_t zone);
    void m_PrepareTierFlagDisplay(bool tier);
    void vaBtnTierSel_Click(std::int32_t index);
    void m_DisplayCurrentMacro();
    std::int32_t m_GetZoneCount() const;
    void optExpanded_Click(std::int32_t index);
    void m_PrepareForExpanded(bool expanded);
    void m_DisplaySystemSettings();
    // The settings tabs' displays, called in this order by
    // m_DisplaySystemSettings.
    void m_DisplayRs232Settings();
    void m_DisplayZoneLinking();
    void m_DisplayBackLightSetting();
    void m_DisplayDoorBellSettings();
    void m_DisplayDualTunerSettings();
    void m_DisplayMonitorLockout();
    void kvSarvelKeypad_KeySelected(std::int32_t keyId);
    void kvSarvelKeypad_KeyContextMnu(std::int32_t keyId);
    void kvSarvelKeypad_SourceChange(std::int32_t newSource);
    void setZoneButtonColour(std::int32_t zone, std::uint32_t colour);
    static void setTextColour(QWidget *button, std::uint32_t colour);
    static void showEnabled(QWidget *w, bool on);

    // ---- Macro editing
    QString m_GetRS232CmdName(model::KvCommand &command);
    void m_PrepareCurrentMacroForUpdate();
    void m_PlaceCommand(model::OrvoCommandData &data, std::int32_t position);
    void m_MoveCommand(std::int32_t oldPosition, std::int32_t newPosition);
    void m_DeleteCommand(std::int32_t position);
    void m_ModifyCmdZoneOut(std::int32_t position, std::int32_t zone);
    void m_ModifyCmdSrcOut(std::int32_t position, std::int32_t source);
    void m_ModifyRouting(const char *procedure, std::int32_t position, const model::RoutingData &fields);
    void m_TreeView_NodeDelete(std::int32_t position);
    void m_OrvoMnu_RS232Output(std::int32_t systemPort, std::int32_t routerPort, std::int32_t position);
    void m_OrvoMnu_LoadSourceIcon();
    void m_UpdateSenseSetupDisplay();
    void vaBtnTestIR_Click();

    // ---- Key menus
    void m_HandleGTLMnu(std::int16_t item);
    std::int32_t m_GetGTLUserResponse(std::int16_t item);
    void m_HandlePirroMenu(std::int16_t item);
    std::int32_t m_GetPirroUserResponse(std::int16_t item);

    // ---- Zone options, source icons, RS-232 input, Pirro screens
    void btnKeyPadOptions_Click();
    void btnZneSettClose_Click();
    void m_DisplayZoneSettings();
    void m_UpdateKeypadSourceIcons();
    void m_LoadNewSrcIcon();
    void kvSarvelKeypad_NewSourceIcon(std::int32_t source, const ByteArray &data, bool &cancel);
    void kvPirroKeypad_ContextMenu(std::int32_t key);
    void m_PrepareRS232Display();
    void m_InitRS232IDDisplay();
    void m_UpdateRS232IDDisplay();
    void m_ShowPirroDefaultWarning(std::int32_t firstZone);
    void enableEditing(bool enabled);

    // ---- Controller, Zone Linking and Icon Editor tabs
    void buildControllerTabs();
    void chkMusicServer_Click(std::int32_t index);
    void OptBackLight_Click(std::int32_t index);
    void cboBacklight_Click();
    void OptIRRouting_Click(std::int32_t index);
    void OptConfigMode_Click(std::int32_t index);
    void btnLinkAllDyn_Click();
    void btnLinkAllStatic_Click();
    void btnLinkClear_Click();
    void kvMonLockout_MonitorLocked(std::int32_t zone, std::int32_t source, bool locked);
    void kvMonLockout_AdminSet(std::int32_t zone, bool set);
    void kvZoneLinking_ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2);
    void kvZoneLinking_ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2);
    void kvZoneLinking_ZonesUnlinked(std::int32_t zone1, std::int32_t zone2);
    // The zones the matrices are filled for: 8, or 16 when expanded (or
    // when the environment cannot say).
    std::int32_t m_DisplayedZoneCount(StepLog &log) const;
    // A link button: the data first, then the matrix, with every window
    // disabled meanwhile.
    void m_LinkAllButton(const char *procedure, void (CSarvelSystemSettings::*data)(),
                         void (::kvZoneLinking::*display)());

    // ---- RS232 Settings and dual tuner tabs, zone settings and RS-232 input controls
    void buildPortsTabs();
    void buildZoneControls();
    void m_UpdateRs232SettingsUI();
    void m_EnableDualTunerSettingControls(bool enabled);
    void m_UpdateDualTunerSourceDisplay();
    std::int32_t m_GetDualPortUserInput();
    void cboExpDefaultPort_Click(std::int32_t index);
    void chkUseRs232Router_Click(std::int32_t index);
    void kvRs232Settings_CommPortChanged(std::int32_t index, std::int32_t routerPort);
    void kvRs232Settings_SettingsChanged(std::int32_t index);
    void chkDualTuner_Click();
    void cmbDualTunerPort_Click();
    void lstDualTunerSourceInput_Click(std::int32_t output);

    // ---- State
    bool m_TierFlag = false;
    std::int32_t m_ConfigType = 0;
    std::unique_ptr<CSarvelZoneInterface> m_ZoneInterface;
    std::unique_ptr<CSarvelClipboard> m_Clipboard;
    std::shared_ptr<model::kvMacro> m_CurrentMacro;
    std::int32_t m_CurrentUserScreen = 0;
    std::int16_t m_ShownTab = 0;
    SenseSelection m_SenseSelection;
    std::unique_ptr<CSarvelSystemSettings> m_SystemSettings;
    bool m_Updating = false;
    std::unique_ptr<shell::CTreeView> m_TreeView;
    std::unique_ptr<shell::CSarvelBaseMenus> m_OrvoMnu;
    QPointer<FPirroDefaultWarning> m_frmPirroDefault;

    // ---- Controls
    ctlTabs *TabCtrl = nullptr;
    QGroupBox *fraZones = nullptr;
    std::array<QPushButton *, 16> btnZone{};
    QButtonGroup *m_ZoneGroup = nullptr;
    QGroupBox *FraKeyPad = nullptr;
    kvSarvelKeypad *m_Keypad = nullptr;
    QGroupBox *fraKeyPadOptDisplay = nullptr;
    QLabel *lblKeyPadName = nullptr;
    QPushButton *btnKeyPadOptions = nullptr;
    kvPirroKeypad *m_PirroKeypad = nullptr;
    QGroupBox *FraZoneSettings = nullptr;
    QPushButton *btnZneSettClose = nullptr;
    QGroupBox *FraMacCmdLst = nullptr;
    QTreeWidget *TVMacCmdList = nullptr;
    std::array<QPushButton *, 2> vaBtnTierSel{};
    std::array<QRadioButton *, 2> OptKeypadType{};
    QPushButton *vaBtnTestIR = nullptr;
    editor::CountBox *m_Delay = nullptr;
    editor::CountBox *m_Repeat = nullptr;
    QGroupBox *FraSysSetup = nullptr;
    std::array<QRadioButton *, 2> optExpanded{};
    std::array<QCheckBox *, 2> chkMusicServer{};
    QGroupBox *fraRS232Setting = nullptr;
    std::array<QGroupBox *, 2> fraSerialPorts{};
    QGroupBox *fraZoneLink = nullptr;
    QGroupBox *fraDoorBell = nullptr;
    QGroupBox *FraDualTuner = nullptr;
    QComboBox *cmbDualTunerPort = nullptr;
    QGroupBox *fraIconEdit = nullptr;
    QWidget *m_SensePage = nullptr;
    QWidget *m_Rs232Page = nullptr;

    // ---- Controller, Zone Linking and Icon Editor tabs
    std::array<QRadioButton *, 3> OptBackLight{};
    QComboBox *cboBacklight = nullptr;
    std::array<QRadioButton *, 2> OptIRRouting{};
    std::array<QRadioButton *, 2> OptConfigMode{};
    kvSarvelMonitorLock *kvMonLockout = nullptr;
    ::kvZoneLinking *m_ZoneLinking = nullptr;
    QPushButton *btnLinkAllDyn = nullptr;
    QPushButton *btnLinkAllStatic = nullptr;
    QPushButton *btnLinkClear = nullptr;
    kvSarvelIconEdit *kvIconEdit = nullptr;

    // ---- RS232 Settings and dual tuner tabs, zone settings and RS-232 input controls
    std::array<QGroupBox *, 2> fraExpRs232Router{};
    std::array<QCheckBox *, 2> chkUseRs232Router{};
    std::array<QLabel *, 2> lblExpDefaultPort{};
    std::array<QComboBox *, 2> cboExpDefaultPort{};
    std::array<rs232::kvRs232Settings *, 2> m_PortSettings{};
    QCheckBox *chkDualTuner = nullptr;
    QGroupBox *FraDualTunerSettings = nullptr;
    QLabel *lblDualTunerPort = nullptr;
    // Tuner outputs 1 and 2.
    std::array<QGroupBox *, 2> FraDualTunerSourceInput{};
    std::array<QListWidget *, 2> lstDualTunerSourceInput{};
    kvSarvelZoneSettings *m_ZoneSettings = nullptr;
    kvSarvelRs232 *m_Rs232List = nullptr;

    // ---- Paging and Sense Setup tabs
    void buildSenseTab();
    void buildPagingTab(QWidget *frame);
    std::int32_t m_SenseScreenShown() const;
    // The system settings display's step: the senses' de-bounce sliders.
    void m_DisplaySenseDebounce();
    void m_GetDefaultSenseTypes();
    void m_PrepareSenseSetupDisplay();
    void m_GetCurrentSenseMacro();
    void m_MakeSenseMacroUnique();
    void kvSenseSetup_SourceSelected(std::int32_t sense, std::int32_t setup, std::int32_t type);
    void kvSenseSetup_PwrSenseTypeChanged(std::int32_t type);
    void kvSenseSetup_ScreenChanged(std::int32_t screen);
    void kvSenseSetup_DebounceChange(std::int32_t sense, std::int32_t value);
    void kvDoorBell_PageEnabled(bool enabled);
    void kvDoorBell_AudioSourceChanged(std::int32_t source);
    void kvDoorBell_CtrlSourceChanged(std::int32_t input);
    void kvDoorBell_ZoneSettingsChanged(std::int32_t zone, std::int32_t action);
    void kvDoorBell_SwitchTypeChanged(std::int32_t type);
    void kvDoorBell_DurationChanged(std::uint8_t seconds);
    std::unique_ptr<lunet::CSenseSetup> m_SenseSetup;
    kvSenseSetup *m_SenseSetupCtl = nullptr;
    kvSarvelPaging *kvDoorBell = nullptr;

public:
    // The sense set-up and the sense cell chosen (tests).
    lunet::CSenseSetup *SenseSetupObj() const { return m_SenseSetup.get(); }
    SenseSelection CurrentSenseSelection() const { return m_SenseSelection; }
};

} // namespace orvo::sarvel
