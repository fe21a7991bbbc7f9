#pragma once
// The monitor lockout matrix of the eight-zone controller settings: a check
// box for each zone (16 columns) and source (rows 1 to 8), and a row of
// administrator boxes. The host fills the boxes and stores each change the
// user makes. Switching the matrix off, or to eight zones, clears the boxes
// it closes and reports each one that was checked, so the host's data
// follows what is shown.
#include <QRectF>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

#include "app/widgets/WidgetSupport.h"

class QCheckBox;
class QLabel;

namespace orvo::sarvel {

class kvSarvelMonitorLock : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kZones = 16;
    static constexpr std::int32_t kRows = 9; // sources 1..8, then the administrator row
    static constexpr std::int32_t kBoxes = kZones * kRows;

    explicit kvSarvelMonitorLock(QWidget *parent = nullptr);

    void LockZone(std::int32_t zone, std::int32_t source, bool locked);
    void AdminZone(std::int32_t zone, bool administrator);
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool Expanded() const { return m_Expanded; }
    void SetExpanded(bool expanded);

    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_site; }

    // Box 1..144: index = (row - 1) * 16 + zone.
    QCheckBox *ChkMonLckOut(int index) const { return m_boxes[index - 1]; }
    QLabel *LblZone(int zone) const { return m_zoneLabels[zone - 1]; }
    QLabel *lblSource(int row) const { return m_rowLabels[row - 1]; }
    // The balloon help: its text now, and whether it would pop up.
    QString BalloonText() const { return m_BalloonText; }
    bool blnMonitor_ShowPopup() const;
    static QString TooltipText(int index);

signals:
    void MonitorLocked(std::int32_t zone, std::int32_t source, bool locked);
    void AdminSet(std::int32_t zone, bool administrator);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void m_ChangeEnabledDisplay();
    void m_SetBox(const char *procedure, std::int32_t index, bool checked);
    void m_ResizeControls();
    void ChkMonLckOut_Click(int index);
    void ChkMonLckOut_MouseMove(int index);
    void UserControl_Resize();

    orvo::widgets::ControlSite m_site;
    bool m_Busy = false;
    bool m_Enabled = false;
    bool m_Expanded = false;
    float m_LastWidth = 0;
    float m_LastHeight = 0;
    QString m_BalloonText;
    // Boxes, column headings, row headings, the heading; twips.
    std::vector<QRectF> m_Design;
    std::vector<QWidget *> m_Children;

    std::array<QCheckBox *, kBoxes> m_boxes{};
    std::array<QLabel *, kZones> m_zoneLabels{};
    std::array<QLabel *, kRows> m_rowLabels{};
    QLabel *m_heading = nullptr;
};

} // namespace orvo::sarvel
