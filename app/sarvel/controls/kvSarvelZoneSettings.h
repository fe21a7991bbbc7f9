#pragma once
// The zone settings panel of the advanced eight-zone editor: the name,
// Pirro group code, pre-amp volume mode and IR loop back of one zone. It
// holds copies of the four values the host writes and reports each change
// the user makes; a name is taken when its box loses the focus.
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/foundation/cThunkClass.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class kvPirroGroupCode;

namespace orvo::sarvel {

class kvSarvelZoneSettings : public QWidget, public iThunkClass {
    Q_OBJECT
public:
    explicit kvSarvelZoneSettings(QWidget *parent = nullptr);
    ~kvSarvelZoneSettings() override;

    // 0 variable, 1 fixed.
    std::int32_t PreAmpVolSettings() const { return m_PreAmp; }
    void SetPreAmpVolSettings(std::int32_t setting);
    bool Enabled() const { return !testAttribute(Qt::WA_ForceDisabled); }
    // Also starts (true) or stops watching the name box for its loss of focus.
    void SetEnabled(bool enabled);
    QString ZoneName() const { return m_ZoneName; }
    void SetZoneName(const QString &name);
    std::uint8_t GroupCode() const;
    void SetGroupCode(std::uint8_t code);
    bool LoopBackIR() const { return m_LoopBack; }
    void SetLoopBackIR(bool enabled);

    // Restored with the host window: shows the held values and makes the
    // name box's subclasser.
    void ReadProperties();

    void Message(QWidget *hwnd, std::int32_t lMsg, std::int32_t wParam, std::int32_t lParam, bool &bHandled,
                 std::int32_t &lReturnValue) override;

    QLineEdit *TxtZoneName() const { return m_TxtZoneName; }
    kvPirroGroupCode *kvCodeGroup() const { return m_kvCodeGroup; }
    QRadioButton *optPreAmpVolAdj(int index) const { return m_optPreAmp[index]; }
    QRadioButton *optIrLoopBack(int index) const { return m_optLoopBack[index]; }
    QGroupBox *fraZoneSettings(int index) const { return m_frames[index]; }
    QLabel *LblZoneSettings() const { return m_label; }

signals:
    void GroupCodeChanged(std::uint8_t code);
    void LoopBackIrChanged(bool loopBack);
    void ZoneNameChanged(const QString &name);
    void ZonePreAmpSettingsChanged(std::int32_t setting);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void m_UpdatePreAmpVolDisplay();
    void m_ShowLoopBackSettings();
    // In the order of the recorded places.
    std::array<QWidget *, 10> m_Children() const;
    void m_GetFixedSizes();
    void m_ResizeControls();
    void optPreAmpVolAdj_Click(int index);
    void optIrLoopBack_Click(int index);

    bool m_LoopBack = false;
    QString m_ZoneName;
    bool m_Busy = false;
    // Frames 0..2, label, name box, picker, loop back 0 and 1, pre-amp 0 and 1; twips.
    std::array<QRectF, 10> m_Rects{};
    std::unique_ptr<cThunkClass> m_Subclasser;
    std::int32_t m_PreAmp = 0;

    std::array<QGroupBox *, 3> m_frames{};
    QLabel *m_label = nullptr;
    QLineEdit *m_TxtZoneName = nullptr;
    kvPirroGroupCode *m_kvCodeGroup = nullptr;
    std::array<QRadioButton *, 2> m_optPreAmp{};
    std::array<QRadioButton *, 2> m_optLoopBack{};
};

} // namespace orvo::sarvel
