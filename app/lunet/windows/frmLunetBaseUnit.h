#pragma once
// The advanced four-zone editor window: one zone at a time (1 to 4, 1 to 8
// in an expanded system) with its wall keypad, Pirro keypad and keypad
// options, the sense set-up with power management and sense triggers, the
// controller's system settings, the zone links and the icon editor.
#include <array>

#include "app/lunet/windows/LunetEditorWindow.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QSlider;
class kvZoneLinking;

namespace orvo::widgets {
class PirroFace;
}

namespace orvo::lunet {

class frmLunetBaseUnit : public LunetEditorWindow {
    Q_OBJECT
public:
    frmLunetBaseUnit();
    ~frmLunetBaseUnit() override;

    void BaseUnitXfer() override;
    std::int32_t ZoneCount() const override;
    QString GetCmdName(model::KvCommand &command) override;
    bool IsCmdAcceptable(std::int32_t commandType) const override;
    void DragDropExternal(std::int32_t position, model::OrvoCommandData &data) override;
    void DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition) override;
    std::int32_t ActiveZone() const override;
    void HandleGTLMenu(std::int32_t item) override;
    void HandlePirroMenu(std::int32_t item) override;

    // ---- Controls of this window.
    QGroupBox *fraZones = nullptr;
    std::array<QPushButton *, 9> btnZone{}; // 1 to 8
    QGroupBox *fraKeyPadOptDisplay = nullptr;
    QLabel *lblKeyPadName = nullptr;
    QPushButton *btnKeyPadOptions = nullptr;
    QGroupBox *fraPirroKeyPad = nullptr;
    orvo::widgets::PirroFace *ImgPirroBack = nullptr;
    std::array<QPushButton *, 56> PirroKey{}; // 1 to 55
    std::array<QRadioButton *, 2> OptKeypadType{};
    QGroupBox *FraSenseSetup = nullptr;
    QComboBox *cboSetupType = nullptr;
    QGroupBox *fraSenseTriggersConfig = nullptr;
    std::array<QGroupBox *, 4> fraTrigSource{}; // 0 to 3
    std::array<QPushButton *, 5> btnVideoTrigSource{};   // 1 to 4
    std::array<QPushButton *, 5> btnCurrentTrigSource{}; // 1 to 4
    QGroupBox *fraDebounceSetup = nullptr;
    std::array<QSlider *, 5> SliderDebounce{}; // 1 to 4
    QGroupBox *FraKeyPadSettings = nullptr;
    QGroupBox *fraContrastSetting = nullptr;
    std::array<QSlider *, 2> SliderContrastSettings{};
    QLineEdit *TxtZoneName = nullptr;
    QPushButton *btnCloseKeyPadOptions = nullptr;
    QGroupBox *FraSysSetup = nullptr;
    std::array<QRadioButton *, 2> OptConfigMode{};
    std::array<QRadioButton *, 2> OptIRRouting{};
    std::array<QRadioButton *, 3> OptBackLight{};
    QComboBox *cboBacklight = nullptr;
    std::array<QRadioButton *, 2> optExpanded{};
    std::array<QCheckBox *, 41> ChkMonLckOut{}; // 1 to 40
    // [output 3, 4, common][1 low, 2 medium, 3 high]
    std::array<std::array<QRadioButton *, 4>, 3> optIROutSettings{};
    QGroupBox *fraZoneLinking = nullptr;
    ::kvZoneLinking *kvZoneLinking = nullptr;
    QPushButton *btnLinkAllDyn = nullptr;
    QPushButton *btnLinkAllStatic = nullptr;
    QPushButton *btnLinkClear = nullptr;

    // ---- Handlers.
    void btnZone_Click(int index, bool down);
    void OptKeypadType_Click(int index);
    void PirroKey_Click(int index);
    void PirroKey_MouseUp(int index, int button);
    void HandleGTLMnu(std::int32_t item);
    void TxtDelay_Change();
    void txtRepeat_Change();
    void cboSetupType_Click();
    void btnVideoTrigSource_Click(int sense);
    void btnCurrentTrigSource_Click(int sense);
    void btnVideoTrigSource_GotFocus(int sense);
    void btnCurrentTrigSource_GotFocus(int sense);
    void SliderDebounce_Change(int sense);
    void optExpanded_Click(int index);
    void OptConfigMode_Click(int index);
    void ChkMonLckOut_Click(int index);
    void OptIRRouting_Click(int index);
    void OptBackLight_Click(int index);
    void cboBacklight_Click();
    void optIROutSettings_Click(int output, int index);
    void btnKeyPadOptions_Click();
    void SliderContrastSettings_Change(int index);
    void btnCloseKeyPadOptions_Click();
    void btnLinkAllDyn_Click();
    void btnLinkAllStatic_Click();
    void btnLinkClear_Click();
    void kvZoneLinking_ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2);
    void kvZoneLinking_ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2);
    void kvZoneLinking_ZonesUnlinked(std::int32_t zone1, std::int32_t zone2);
    void btnPwrSource_Click(int sense) override;

protected:
    void formLoad() override;
    void tabClick(short previous, short now) override;
    void placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command) override;
    void m_Menu_DeleteCmd(std::int32_t position) override;
    void m_ActivateKey() override;
    void deactivateKey() override { m_DeActivateKey(1); }
    void colourZoneButton() override;
    QString gtlQuestion(std::int32_t item) const override;
    void optPwrSenseType_Click(int sense, int index) override;
    void kvPirroGroupCode_GroupCodeChanged(std::uint8_t code) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The eight trigger buttons: the one with the focus shows pressed.
    QButtonGroup *m_TriggerButtons = nullptr;
    void buildControls();
    void m_PrepareTabs();
    void m_InitializeLocalEnvironment();
    void m_DisplayTabs();
    void m_UpdateKeypadTabs();
    void m_SelectZonesTab();
    void m_SelectPirroKey(std::int32_t key);
    void m_DeActivateKey(std::int32_t kind);
    void m_ShowPirroMenu();
    std::int32_t m_GetPirroUserResponse(std::int32_t item);
    // Runs a key menu's item when the user agreed (response 6): copy (5) and
    // paste (6) are alike in both menus, own runs the others inside the
    // macro change; alone, where given, runs instead of it all (the icon
    // load, which changes no macro).
    void runKeyMenu(const char *procedure, std::int32_t response, std::int32_t item,
                    const std::function<void()> &own, const std::function<void()> &alone = {});
    void m_LoadSrcIcon();
    void m_UpdateIconEditorTab();
    // Sense set-up.
    void m_InitializeSenseDisplay();
    void m_UpdateSenseTab();
    void m_SelectSenseSetupTab();
    void m_SelectSenseDisplay(std::int32_t sense, std::int32_t type);
    std::int16_t m_GetPwrSenseType(std::int32_t sense) const;
    std::int16_t m_GetDefaultPwrSenseType(std::int32_t sense) const;
    void m_EnableCurrentSenseDisplay();
    void m_DisplayPwrSenseOptions(std::int32_t sense, std::int32_t option);
    void m_DisableParallelSenseType(std::int32_t sense);
    void m_EnablePwrOptions(std::int32_t sense, std::int32_t option, bool enabled);
    // kind 3 the video trigger button, 2 the current trigger button.
    void m_EnableTrigBtn(std::int32_t kind, std::int32_t sense, bool enabled);
    void m_DisplayActivePwrBtn();
    void m_DisplayActiveTriggerBtn();
    void m_DisplayDebounceSettings();
    // System settings.
    void m_UpdateSysTab();
    void m_DisplayLunetSettings();
    void m_DisplayExpandedSettings();
    void m_PreparareForExpansion(bool expanded);
    void m_PrepareMonLockForExpansion(bool enabled);
    void m_DisplayWholeHouseSettings();
    void m_MonitorLockOutShow(bool show);
    void ChkMonLck_Click(std::int32_t zone, std::int32_t row, bool ticked);
    void m_DisplayIrRoutingSetting();
    void m_DisplayBackLightSetting();
    void m_DisplayIrOutputIntensity();
    void m_DisplayKeyPadConfig();
    // Zone linking.
    void m_UpdateZoneLinkTab();
    void m_DisplayZoneLinking();
    void linkAll(const char *procedure, void (CLunetSystemSettings::*settings)(),
                 void (::kvZoneLinking::*matrix)());
    // Leaves the keypad options and the zone choice of the zones tab.
    void leaveZonesTab();
    bool m_IsKeyCodeNumeric(std::int32_t keyCode) const;
};

} // namespace orvo::lunet
