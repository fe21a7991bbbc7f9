#pragma once
// The sense set-up panel of the eight-zone editors: three pages chosen from
// a list, the de-bounce slider of each of the eight senses, the power
// management source of each sense with its video or current input, and the
// video and current trigger of each sense. The host tells the panel which
// sense inputs already hold commands, so that one input serves either power
// management or triggering; the panel reports what the user picks and never
// touches the project. Nothing the host sets raises an event, except a
// change of the tier, which reports the shown page's selection again.
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/widgets/WidgetSupport.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace orvo::sarvel {

class kvMarkButton;

class kvSenseSetup : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kSenses = 8;
    // Page codes: triggers tier 1 and 2, power management tier 1 and 2.
    static constexpr std::int32_t kTrigTier1 = 1, kTrigTier2 = 2, kPwrTier1 = 3, kPwrTier2 = 4;
    // Screen codes of the pages.
    static constexpr std::int32_t kScreenPower = 8, kScreenTriggers = 9, kScreenDebounce = 10;
    static constexpr std::uint32_t kMarkTier1 = 0xFF0000; // blue
    static constexpr std::uint32_t kMarkTier2 = 255;      // red

    struct Selection {
        std::int32_t SourceNumber = 0;
        std::int32_t SenseSetup = 0;
        std::int32_t SenseType = 0;
        bool operator==(const Selection &) const = default;
    };

    explicit kvSenseSetup(QWidget *parent = nullptr);

    bool BasicMode() const { return m_BasicMode; }
    void SetBasicMode(bool basic);
    std::int32_t SenseDebounce(std::int32_t sense) const;
    void SetSenseDebounce(std::int32_t sense, std::int32_t setting);
    void SelectSense(std::int32_t sense, std::int32_t pageCode, std::int32_t senseType);
    // The page list's index, -1 while nothing is chosen.
    std::int32_t DisplayType() const;
    void SetDisplayType(std::int32_t type);
    void EnablePwrDisplay(std::int32_t, std::int32_t, std::int32_t) {}
    void Refresh() {}
    bool PwrVideoHasCommands(std::int32_t sense) const;
    void SetPwrVideoHasCommands(std::int32_t sense, bool has);
    bool PwrCurrentHasCommands(std::int32_t sense) const;
    void SetPwrCurrentHasCommands(std::int32_t sense, bool has);
    bool TrigVideoHasCommands(std::int32_t sense) const;
    void SetTrigVideoHasCommands(std::int32_t sense, bool has);
    bool TrigCurrentHasCommand(std::int32_t sense) const;
    void SetTrigCurrentHasCommand(std::int32_t sense, bool has);
    bool Enabled() const { return ownEnabled(); }
    void SetEnabled(bool enabled);
    bool TierFlag() const { return m_TierFlag; }
    void SetTierFlag(bool tier2);

    // The host's stored layout of the panel; keys matched without case.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }

    // The children, for the host's tests; n is the sense 1..8.
    QComboBox *cboSetupType() const { return m_cboSetupType; }
    QGroupBox *fraSenseSetup(int page) const { return m_pages[page]; }
    QGroupBox *fraSenseSetupType() const { return m_fraSenseSetupType; }
    QSlider *SliderDebounce(int n) const { return m_sliders[n - 1]; }
    kvMarkButton *btnPwrSource(int n) const { return m_btnPwr[n - 1]; }
    kvMarkButton *btnVideoTrigSource(int n) const { return m_btnVideo[n - 1]; }
    kvMarkButton *btnCurrentTrigSource(int n) const { return m_btnCurrent[n - 1]; }
    // Index 0 "Video Sense", 1 "Current Sense".
    QRadioButton *optPwrSenseType(int n, int index) const { return m_options[n - 1][index]; }
    Selection PwrSelection() const { return m_PwrSel; }
    Selection TrigSelection() const { return m_TrigSel; }

signals:
    void SourceSelected(std::int32_t sense, std::int32_t pageCode, std::int32_t senseType);
    void DebounceChange(std::int32_t sense, std::int32_t setting);
    void PwrSenseTypeChanged(std::int32_t senseType);
    void ScreenChanged(std::int32_t screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Rectangles in twips.
    struct Design {
        QRectF label, slider, pwrFrame, trigFrame, pwrButton, currentButton, videoButton;
    };

    bool ownEnabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    void m_UpdateBasicMode(bool basic);
    static std::int32_t m_GetSliderValueFromSetting(std::int32_t setting);
    static std::int32_t m_GetDebounceFromSliderVal(std::int32_t position);
    QRadioButton *m_GetPwrMgmtOptionCtrl(std::int32_t sense, std::int32_t senseType) const;
    void m_UpdatePwrSelection(const Selection &selection);
    void m_UpdateTriggerSelection(const Selection &selection);
    void m_GetFixedSizes();
    void m_ResizeControls();
    std::int32_t m_GetPwrMgmtSenseType(std::int32_t sense) const;
    // The sense and, for triggers, whether the button found is a current one.
    std::int32_t m_FindAvailableTrigBtn(bool &current) const;
    std::int32_t m_FindAvailablePwrBtn() const;
    void m_UpdatePwrMgtSenseType(std::int32_t senseType);
    std::uint32_t markColor() const { return m_TierFlag ? kMarkTier2 : kMarkTier1; }
    kvMarkButton *triggerButton(std::int32_t sense, std::int32_t senseType) const;
    void setHasCommands(const char *property, std::array<bool, kSenses> &flags, std::int32_t sense, bool has);
    bool hasCommands(const char *property, const std::array<bool, kSenses> &flags, std::int32_t sense) const;
    void setTrigFlag(const char *property, bool video, std::int32_t sense, bool has);

    void cboSetupType_Click();
    void SliderDebounce_Click(int sense);
    void btnPwrSource_Click(int sense);
    void btnVideoTrigSource_Click(int sense);
    void btnCurrentTrigSource_Click(int sense);
    void optPwrSenseType_Click(int sense, int index);
    void optPwrSenseType_MouseDown(int sense);
    void UserControl_Resize();

    orvo::widgets::ControlSite m_site;
    bool m_Suppress = false;
    bool m_TierFlag = false;
    bool m_BasicMode = false;
    std::int32_t m_DisplayType = 0;
    double m_Width = 0;
    bool m_Captured = false;
    Selection m_PwrSel;
    Selection m_TrigSel;
    std::array<bool, kSenses> m_PwrCurrent{}, m_PwrVideo{}, m_TrigCurrent{}, m_TrigVideo{};

    QRectF m_RectCombo, m_RectTypeFrame, m_RectPage, m_RectOptFrame, m_RectOpt[2];
    std::array<Design, kSenses> m_Rects{};

    QGroupBox *m_fraSenseSetupType = nullptr;
    QComboBox *m_cboSetupType = nullptr;
    std::array<QGroupBox *, 3> m_pages{};
    std::array<QLabel *, kSenses> m_labels{};
    std::array<QSlider *, kSenses> m_sliders{};
    std::array<QGroupBox *, kSenses> m_pwrFrames{};
    std::array<kvMarkButton *, kSenses> m_btnPwr{};
    std::array<QWidget *, kSenses> m_optFrames{};
    std::array<std::array<QRadioButton *, 2>, kSenses> m_options{};
    std::array<QGroupBox *, kSenses> m_trigFrames{};
    std::array<kvMarkButton *, kSenses> m_btnVideo{};
    std::array<kvMarkButton *, kSenses> m_btnCurrent{};
};

} // namespace orvo::sarvel
