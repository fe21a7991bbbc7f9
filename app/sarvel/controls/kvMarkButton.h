#pragma once
// A push button of the settings controls that its host marks in a colour
// (0x00BBGGRR; 0 unmarked): the caption is drawn in that colour. Its own
// enabled state is kept apart from its parents', so a control can ask
// whether the button itself is switched off while its page is hidden.
#include <QPushButton>

#include <cstdint>

namespace orvo::sarvel {

class kvMarkButton : public QPushButton {
    Q_OBJECT
public:
    explicit kvMarkButton(const QString &caption, QWidget *parent = nullptr);

    std::uint32_t Color() const { return m_color; }
    void SetColor(std::uint32_t ole);
    // The button's own setting, whatever its parents say.
    bool OwnEnabled() const { return !testAttribute(Qt::WA_ForceDisabled); }

private:
    std::uint32_t m_color = 0;
};

// The same question for any widget.
inline bool ownEnabled(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

} // namespace orvo::sarvel
