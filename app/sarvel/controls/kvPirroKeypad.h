#pragma once
// The Pirro remote keypad: 55 key buttons in 11 rows of 5 over a picture of
// the remote's face. One key is selected and marked; the host learns which
// key the user selects and where the user asks for a key's menu. Setting
// the selection from code raises no event.
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>

#include "app/widgets/WidgetSupport.h"

namespace orvo::widgets {
class PirroFace;
class PirroKey;
} // namespace orvo::widgets

namespace orvo::sarvel {

class kvPirroKeypad : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kKeys = 55;

    // Key 6 selected, nothing marked, not enabled.
    explicit kvPirroKeypad(QWidget *parent = nullptr);

    std::int32_t SelectedKey() const { return m_SelectedKey; }
    // A key 1..55 other than the selected one moves the mark.
    void SetSelectedKey(std::int32_t key);
    // A stored flag only: the keys keep working.
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    // The host's stored settings of the control. Read at run time selects,
    // marks and reports the saved key (unless it is 0); in a designer it
    // only keeps it.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_Site; }

    QPushButton *btnPirro(std::int32_t key) const;
    // Whether the key carries the selection mark.
    bool IsMarked(std::int32_t key) const;

signals:
    void KeySelected(std::int32_t key);
    void ContextMenu(std::int32_t key);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void m_GetFixedPosition();
    void m_PositionKeys();
    bool m_IsKeyValid(std::int32_t key) const { return key >= 1 && key <= kKeys; }
    // Button 2 is the right mouse button; 0 none.
    void btnPirro_MouseUp(std::int32_t index, std::int32_t button);
    void mark(std::int32_t key, bool on);

    std::array<orvo::widgets::PirroKey *, kKeys> m_Buttons{};
    orvo::widgets::PirroFace *m_Back = nullptr;
    orvo::widgets::ControlSite m_Site;
    std::array<QPointF, kKeys> m_Design{}; // left, top in twips
    std::int32_t m_SelectedKey = 6;
    bool m_Enabled = false;
};

} // namespace orvo::sarvel
