#pragma once
// The eight-zone wall keypad as a picture: 20 picture keys, each with a
// tier-1 and a tier-2 id, and between the two rows of source keys the eight
// source icons. One key is active and one source current; the host learns
// which key id the user selects, where a key menu is asked for, when the
// user picks another source and when a source icon was retyped in place.
// It holds no project data: the host maps ids and sources to its model.
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/widgets/WidgetSupport.h"

class kvBtnKey;

namespace orvo::model {
class CBitmap;
}

namespace orvo::sarvel {

class kvSarvelIconTxt;

class kvSarvelKeypad : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kKeys = 20;
    static constexpr std::int32_t kSources = 8;
    // The reference size of the layout tables, in twips.
    static constexpr float kReference = 4320.0f;

    explicit kvSarvelKeypad(QWidget *parent = nullptr);
    ~kvSarvelKeypad() override;

    bool TierFlag() const { return m_TierFlag; }
    void SetTierFlag(bool tier2);
    bool Stretch() const { return m_Stretch; }
    void SetStretch(bool stretch);
    bool IsActiveKeySource() const;
    // A copy of the icon of source 1..8; none otherwise.
    std::shared_ptr<model::CBitmap> SourceIcon(std::int32_t source) const;
    // Taken only for source 1..8 and a 1-bit 31 x 9 bitmap; no event.
    void SetSourceIcon(std::int32_t source, const std::shared_ptr<model::CBitmap> &bitmap);
    std::int32_t ActiveKey() const { return m_ActiveKey; }
    void SetActiveKey(std::int32_t key);
    std::int32_t ActiveID() const;
    // 1..20 and 33..52 select the key; other ids are ignored.
    void SetActiveID(std::int32_t id);
    std::int32_t CurrentSource() const { return m_CurrentSource; }
    void SetCurrentSource(std::int32_t source);
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    // The host's stored settings of the control (Stretch, ActiveKey,
    // Enabled, CurrentSource); loading in user mode selects the stored key.
    void InitProperties();
    void ReadProperties(const orvo::widgets::PropertyBag &bag);
    void WriteProperties(orvo::widgets::PropertyBag &bag) const;
    orvo::widgets::ControlSite &Site() { return m_Site; }
    // Releases the icons; the control is not used afterwards.
    void Terminate();

    // Size and child places in twips (15 to a pixel).
    float WidthTwips() const;
    float HeightTwips() const;
    void SetSizeTwips(float width, float height);
    // Where the last layout put key 1..20, image 1..8 (index 20 + n) and
    // the icon text box (index 0), in twips.
    QRectF ChildTwips(std::int32_t index) const;

    kvBtnKey *btnKey(std::int32_t key) const;
    kvBtnKey *imgKeypad() const { return m_Keypad; }
    QLabel *imgSource(std::int32_t source) const;
    kvSarvelIconTxt *txtSarvelIcon() const { return m_IconText; }
    // The balloon's text and its popup query: the text's length.
    QString BalloonText() const { return m_Balloon; }
    void blnSources_ShowPopup(std::int16_t &textLength) const;

    // Whether icon n shows inverted (the current source's mark).
    bool IsSourceInverted(std::int32_t source) const;

signals:
    void KeySelected(std::int32_t keyId);
    void KeyContextMnu(std::int32_t keyId);
    void SourceChange(std::int32_t newSource);
    // The user typed a new icon for the source; a handler that sets cancel
    // keeps the old one.
    void NewSourceIcon(std::int32_t source, const ByteArray &data, bool &cancel);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnKey_MouseUp(std::int32_t index, std::int32_t button);
    void btnKey_MouseMove(std::int32_t index);
    void imgKeypad_MouseMove();
    void ImgSource_Click(std::int32_t index);
    void ImgSource_DblClick(std::int32_t index);
    void txtSarvelIcon_Save();
    void txtSarvelIcon_Escape();
    void UserControl_Resize();
    void m_UpdateActiveKey(std::int32_t key);
    void m_UpdateCurrentSource(std::int32_t source);
    void m_UpdateKeySizes();
    void m_StoreFixedSizes();
    void m_UpdateStretchValue(bool stretch);
    void m_ShowIcon(std::int32_t source, bool inverted);
    void place(QWidget *child, const QRectF &twips, std::int32_t index);

    kvBtnKey *m_Keypad = nullptr;
    std::array<kvBtnKey *, kKeys> m_Keys{};
    std::array<QLabel *, kSources> m_Images{};
    std::array<std::shared_ptr<model::CBitmap>, kSources> m_Icons{};
    std::array<bool, kSources> m_Inverted{};
    kvSarvelIconTxt *m_IconText = nullptr;
    QString m_Balloon;
    orvo::widgets::ControlSite m_Site;

    // Top, Left, Width, Height at the reference size.
    struct Rect {
        float Top, Left, Width, Height;
    };
    std::array<Rect, kKeys> m_KeyRects{};
    std::array<Rect, kSources> m_ImageRects{};
    bool m_TablesFilled = false;
    std::array<QRectF, 1 + kKeys + kSources> m_Placed{};

    bool m_TierFlag = false;
    bool m_Stretch = false;
    std::int32_t m_ActiveKey = 0;
    std::int32_t m_CurrentSource = 0;
    bool m_Enabled = true;
    bool m_ResizeGuard = false;
    float m_RememberedWidth = 0;
    float m_RememberedHeight = 0;
    // The release that ends a double click is no click of its own.
    bool m_SkipRelease = false;
};

} // namespace orvo::sarvel
