#pragma once
// The door bell and paging panel of the advanced eight-zone editor: whether
// paging is on, the control input that triggers a page, how long it lasts,
// the A/V source paged, audio or audio and video, and what each of the
// sixteen zones does during a page. The host pushes the stored values in;
// the user's changes come back as events. "Mute Only" narrows the zones'
// choices, the music server carries audio only, and zones 9 to 16 are open
// only in an expanded system. A host window restoring its layout calls
// ReadProperties, which builds the lists and puts the panel's defaults in.
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/widgets/WidgetSupport.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace orvo::sarvel {

class kvSarvelPaging : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kZones = 16;
    static constexpr std::int32_t kMusicServer = 8;
    static constexpr std::int32_t kMuteOnly = 255;
    // Zone actions.
    static constexpr std::int32_t kNoPaging = 0, kPageWhenOn = 1, kMuteAudio = 3, kPageAlways = 5;

    explicit kvSarvelPaging(QWidget *parent = nullptr);

    // Seconds, 0 for "Control Source dependant".
    std::uint8_t Duration() const;
    void SetDuration(std::uint8_t seconds);
    // 0 "Audio", 1 "Audio and Video".
    std::int32_t SwitchType() const;
    void SetSwitchType(std::int32_t type);
    // 0..7 a source, 8 the music server, 255 mute only.
    std::int32_t CurrentAudioSource() const { return m_CurrentAudioSource; }
    void SetCurrentAudioSource(std::int32_t source);
    // The control input's list position 0..7.
    std::int32_t CurrentCtrlInput() const { return m_CurrentCtrlInput; }
    void SetCurrentCtrlInput(std::int32_t input);
    void SetZonePageAction(std::int32_t zone, std::int32_t action);
    bool PageEnabled() const { return m_PageEnabled; }
    void SetPageEnabled(bool enabled);
    bool Expanded() const { return m_Expanded; }
    void SetExpanded(bool expanded);

    // The panel's first placement on a form, and its restoring with the host
    // window (the run-time start).
    void InitProperties();
    void ReadProperties();
    orvo::widgets::ControlSite &Site() { return m_site; }

    QCheckBox *chkPageEnabled() const { return m_chkPageEnabled; }
    QComboBox *cboAudioSrc() const { return m_cboAudioSrc; }
    QComboBox *cboControlSrc() const { return m_cboControlSrc; }
    QComboBox *cboDuration() const { return m_cboDuration; }
    QComboBox *cboZones(int zone) const { return m_cboZones[zone - 1]; }
    QLabel *lblZones(int zone) const { return m_lblZones[zone - 1]; }
    QRadioButton *optSwitchType(int index) const { return m_optSwitchType[index]; }
    QGroupBox *fraPagingUnits(int unit) const { return m_fraPagingUnits[unit]; }
    QGroupBox *fraAudioSource() const { return m_fraAudioSource; }
    QGroupBox *fraPagingZones() const { return m_fraPagingZones; }

signals:
    void PageEnabled(bool enabled);
    void AudioSourceChanged(std::int32_t source);
    void CtrlSourceChanged(std::int32_t input);
    void ZoneSettingsChanged(std::int32_t zone, std::int32_t action);
    // Before "Mute Only" is taken; a handler that clears accept refuses it.
    void ExternalAudioSelected(bool &accept);
    void SwitchTypeChanged(std::int32_t type);
    void DurationChanged(std::uint8_t seconds);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Options = std::vector<std::pair<QString, std::int32_t>>;
    // The flag stays up until the outermost busy member ends.
    class Busy {
    public:
        explicit Busy(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
        ~Busy() { m_flag = m_was; }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        bool &m_flag;
        bool m_was;
    };

    static Options m_GetZoneOptionsType(bool muteOnly);
    void m_PrepareZoneOptionLists(bool muteOnly);
    void m_PrepareForMusicServerSource();
    void m_UpdateControlSourceList();
    void m_InitDurationList();
    void m_UpdateExpandedScreen();
    void m_UpdatePagingScreen();
    void m_SetDefaults();
    void m_GetFixedCtrlSizes();
    void m_ResizeControls();

    void cboAudioSrc_Click();
    void cboControlSrc_Click();
    void cboZones_Click(int zone);
    void cboDuration_Click();
    void optSwitchType_Click(int index);
    void chkPageEnabled_Click();

    orvo::widgets::ControlSite m_site;
    std::int32_t m_CurrentAudioSource = 0;
    std::int32_t m_CurrentCtrlInput = 0;
    bool m_PageEnabled = false;
    bool m_Expanded = false;
    bool m_Busy = false;
    bool m_Recorded = false;

    QCheckBox *m_chkPageEnabled = nullptr;
    QGroupBox *m_fraControlSrc = nullptr;
    QComboBox *m_cboControlSrc = nullptr;
    QGroupBox *m_fraSwitchType = nullptr;
    std::array<QRadioButton *, 2> m_optSwitchType{};
    QGroupBox *m_fraDuration = nullptr;
    QComboBox *m_cboDuration = nullptr;
    QGroupBox *m_fraAudioSource = nullptr;
    QComboBox *m_cboAudioSrc = nullptr;
    QGroupBox *m_fraPagingZones = nullptr;
    std::array<QGroupBox *, 2> m_fraPagingUnits{};
    std::array<QLabel *, kZones> m_lblZones{};
    std::array<QComboBox *, kZones> m_cboZones{};

    // The moved children in the order the layout moves them, each with its
    // design place (twips) and whether it keeps its own height.
    struct Moved {
        QWidget *widget;
        QRectF place;
        bool list;
    };
    std::vector<Moved> m_Moved;
};

} // namespace orvo::sarvel
