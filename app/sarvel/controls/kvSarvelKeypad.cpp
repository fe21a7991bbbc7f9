/*
 * Shows a keypad of twenty keys and a set of source icons that scale together, and keeps one
 * active key and one current source. Clicks on keys and icons meet in btnKey_MouseUp, which closes
 * the text box, switches the source where needed, then the key, and tells the host by signals. A
 * double click on an icon opens the text box over it; Save turns the typed text into the current
 * source's new icon unless the host cancels. ReadProperties creates the first icons, which
 * m_ShowIcon needs. The layout is worked out in twips from tables at a reference size.
 */
#include "app/sarvel/controls/kvSarvelKeypad.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "app/model/CBitmap.h"
#include "app/foundation/StepLog.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"
#include "app/widgets/StdPicture.h"
#include "app/widgets/kvBtnKey.h"

namespace orvo::sarvel {

namespace {

constexpr const char *kModule = "OrvoTovrin.kvSarvelKeypad";
constexpr float kTwipsPerPixel = 15.0f;

StepLog steps(const char *member) { return StepLog(kModule, member); }

// In twips. Left comes before top here, while Rect is filled top first, so m_StoreFixedSizes swaps
// the two.
struct KeyRow {
    float left, top, width, height;
};
// Keys 1 to 20 at the reference size.
constexpr std::array<KeyRow, kvSarvelKeypad::kKeys> kKeyTable{{
    {3105, 2325, 690, 405}, {3120, 2805, 690, 375}, {990, 390, 555, 270},   {1605, 390, 555, 270},
    {2205, 390, 555, 270},  {2790, 390, 555, 270},  {990, 1725, 570, 285},  {1590, 1725, 570, 285},
    {2190, 1725, 570, 285}, {2790, 1725, 570, 285}, {555, 2325, 660, 405},  {555, 2820, 660, 360},
    {285, 1005, 405, 405},  {765, 3345, 690, 390},  {2895, 3315, 705, 390}, {1665, 2325, 990, 390},
    {1680, 3255, 990, 390}, {2565, 2625, 405, 705}, {1380, 2640, 390, 705}, {1830, 2805, 690, 405},
}};
constexpr std::array<float, 4> kImageLefts{1035, 1635, 2220, 2820};

// VB's rounding: to the nearest whole number, halves to the even one.
float roundEven(float v) { return std::nearbyint(v); }

// Rounds to the nearest pixel, halves away from zero: 705 twips give 47 pixels, 285 give 19.
int px(float twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); }

orvo::widgets::PictureRef keyPicture(const KeyRow &k, const QColor &face)
{
    QImage image(px(k.width), px(k.height), QImage::Format_RGB888);
    image.fill(face);
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    p.drawRect(0, 0, image.width() - 1, image.height() - 1);
    return std::make_shared<orvo::widgets::StdPicture>(image);
}

// The keypad's face: a 24-bit picture of 288 x 288 pixels with a socket for
// every key and the display window of the source icons.
orvo::widgets::PictureRef keypadPicture()
{
    QImage image(px(kvSarvelKeypad::kReference), px(kvSarvelKeypad::kReference), QImage::Format_RGB888);
    image.fill(QColor(200, 200, 196));
    QPainter p(&image);
    p.setPen(QColor(120, 120, 120));
    p.setBrush(QColor(30, 40, 30));
    p.drawRect(px(990), px(870), px(2370), px(630));
    p.setBrush(QColor(170, 170, 166));
    // The frame runs one pixel outside the key: key 1 is 46 pixels wide and its socket 48, so the
    // line stays visible around the key's picture.
    for (const KeyRow &k : kKeyTable)
        p.drawRect(px(k.left) - 1, px(k.top) - 1, px(k.width) + 1, px(k.height) + 1);
    return std::make_shared<orvo::widgets::StdPicture>(image);
}

QPixmap iconPixmap(const QImage &image) { return image.isNull() ? QPixmap() : QPixmap::fromImage(image); }

} // namespace

kvSarvelKeypad::kvSarvelKeypad(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelKeypad"));
    setFocusPolicy(Qt::ClickFocus);
    // Made first, so that the keys, labels and text box created later lie above it.
    m_Keypad = new kvBtnKey(this);
    m_Keypad->setObjectName(QStringLiteral("imgKeypad"));
    m_Keypad->SetInactivePicture(keypadPicture());
    m_Keypad->ShowPicture(0);
    connect(m_Keypad, &kvBtnKey::MouseMove, this, [this](short &, short &, float &, float &) { imgKeypad_MouseMove(); });
    for (std::int32_t k = 1; k <= kKeys; ++k) {
        auto *key = new kvBtnKey(this);
        key->setObjectName(QStringLiteral("btnKey_%1").arg(k));
        const KeyRow &row = kKeyTable[static_cast<std::size_t>(k - 1)];
        key->SetTier1_ID(k);
        // The tiers are 32 apart: key 5 has ID 5 in tier 1 and 37 in tier 2. SetActiveID relies on
        // the same 32.
        key->SetTier2_ID(k + 32);
        // Keys 3 to 10 stand for sources 1 to 8; ImgSource_Click and ImgSource_DblClick add the 2
        // back.
        if (k >= 3 && k <= 10)
            key->SetSource(k - 2);
        key->SetInactivePicture(keyPicture(row, QColor(150, 150, 150)));
        key->SetTier1Picture(keyPicture(row, QColor(80, 110, 255)));
        key->SetTier2Picture(keyPicture(row, QColor(255, 70, 70)));
        key->ShowPicture(0);
        key->Site().ClearChanged();
        connect(key, &kvBtnKey::MouseUp, this,
                [this, k](short &button, short &, float &, float &) { btnKey_MouseUp(k, button); });
        connect(key, &kvBtnKey::MouseMove, this, [this, k](short &, short &, float &, float &) { btnKey_MouseMove(k); });
        m_Keys[static_cast<std::size_t>(k - 1)] = key;
    }
    for (std::int32_t n = 1; n <= kSources; ++n) {
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("imgSource_%1").arg(n));
        image->setScaledContents(true);
        // QLabel has no click signals; eventFilter makes the clicks and double clicks.
        image->installEventFilter(this);
        m_Images[static_cast<std::size_t>(n - 1)] = image;
    }
    m_IconText = new kvSarvelIconTxt(this);
    m_IconText->setObjectName(QStringLiteral("txtSarvelIcon"));
    m_IconText->setGeometry(0, 0, px(705), px(285));
    // m_Placed keeps each child's exact twips: the text box at 0, the keys from 1 to kKeys, the
    // source labels from kKeys + 1.
    m_Placed[0] = QRectF(0, 0, 705, 285);
    m_IconText->hide();
    connect(m_IconText, &kvSarvelIconTxt::Save, this, [this] { txtSarvelIcon_Save(); });
    connect(m_IconText, &kvSarvelIconTxt::Escape, this, [this] { txtSarvelIcon_Escape(); });
    m_Keypad->Site().ClearChanged();
}

kvSarvelKeypad::~kvSarvelKeypad() = default;

kvBtnKey *kvSarvelKeypad::btnKey(std::int32_t key) const
{
    // Key numbers start at 1, array places at 0. A number outside the range, such as 0 for no
    // active key, gives nullptr, so code that needs the key passes it through present().
    return key >= 1 && key <= kKeys ? m_Keys[static_cast<std::size_t>(key - 1)] : nullptr;
}

QLabel *kvSarvelKeypad::imgSource(std::int32_t source) const
{
    return source >= 1 && source <= kSources ? m_Images[static_cast<std::size_t>(source - 1)] : nullptr;
}

bool kvSarvelKeypad::IsSourceInverted(std::int32_t source) const
{
    return source >= 1 && source <= kSources && m_Inverted[static_cast<std::size_t>(source - 1)];
}

float kvSarvelKeypad::WidthTwips() const { return static_cast<float>(width()) * kTwipsPerPixel; }
float kvSarvelKeypad::HeightTwips() const { return static_cast<float>(height()) * kTwipsPerPixel; }

void kvSarvelKeypad::SetSizeTwips(float width, float height) { resize(px(width), px(height)); }

QRectF kvSarvelKeypad::ChildTwips(std::int32_t index) const
{
    return index >= 0 && index < static_cast<std::int32_t>(m_Placed.size()) ? m_Placed[static_cast<std::size_t>(index)]
                                                                           : QRectF();
}

// ---- Properties

void kvSarvelKeypad::SetTierFlag(bool tier2)
{
    StepLog log = steps("TierFlag");
    if (tier2 == m_TierFlag)
        return;
    m_TierFlag = tier2;
    // The same key again: this swaps its picture for the other tier's and, in user mode, reports
    // its ID there, such as 37 instead of 5.
    log.step([&] { m_UpdateActiveKey(m_ActiveKey); });
}

void kvSarvelKeypad::SetStretch(bool stretch)
{
    StepLog log = steps("Stretch");
    log.step([&] { m_UpdateStretchValue(stretch); });
    m_Site.PropertyChanged(QStringLiteral("Stretch"));
}

bool kvSarvelKeypad::IsActiveKeySource() const
{
    StepLog log = steps("IsActiveKeySource");
    return log.value(false, [&] { return present(btnKey(m_ActiveKey))->IsSource(); });
}

std::shared_ptr<model::CBitmap> kvSarvelKeypad::SourceIcon(std::int32_t source) const
{
    StepLog log = steps("SourceIcon");
    return log.value(std::shared_ptr<model::CBitmap>(), [&]() -> std::shared_ptr<model::CBitmap> {
        if (source < 1 || source > kSources)
            return nullptr;
        const auto &icon = present(m_Icons[static_cast<std::size_t>(source - 1)]);
        auto copy = std::make_shared<model::CBitmap>();
        // Rebuilt from the file bytes, so a caller that changes the returned bitmap leaves the
        // keypad's own icon alone.
        copy->GetBmpFromData(icon->FileData());
        return copy;
    });
}

void kvSarvelKeypad::SetSourceIcon(std::int32_t source, const std::shared_ptr<model::CBitmap> &bitmap)
{
    StepLog log = steps("SourceIcon");
    log.step([&] {
        if (source < 1 || source > kSources || !bitmap || !bitmap->IsBmpTesselReady())
            return;
        auto &icon = m_Icons[static_cast<std::size_t>(source - 1)];
        if (!icon)
            icon = std::make_shared<model::CBitmap>();
        icon->GetBmpFromData(bitmap->FileData());
        // Drawn inverted if it belongs to the current source, so the highlight survives the new
        // picture.
        m_ShowIcon(source, source == m_CurrentSource);
    });
}

void kvSarvelKeypad::SetActiveKey(std::int32_t key)
{
    StepLog log = steps("ActiveKey");
    // Unlike a mouse click, this leaves m_CurrentSource as it is, even when the key stands for
    // another source.
    log.step([&] { m_UpdateActiveKey(key); });
    m_Site.PropertyChanged(QStringLiteral("ActiveKey"));
}

std::int32_t kvSarvelKeypad::ActiveID() const
{
    StepLog log = steps("ActiveID");
    return log.value(0, [&] {
        const kvBtnKey *key = present(btnKey(m_ActiveKey));
        return m_TierFlag ? key->Tier2_ID() : key->Tier1_ID();
    });
}

void kvSarvelKeypad::SetActiveID(std::int32_t id)
{
    // IDs up to 20 are key numbers, higher ones lose the 32: 37 gives key 5, while 25 gives -7 and
    // 53 gives 21, which are ignored. The tier does not change, so ActiveID still answers for
    // m_TierFlag.
    const std::int32_t key = id <= kKeys ? id : id - 32;
    if (key >= 1 && key <= kKeys)
        SetActiveKey(key);
}

void kvSarvelKeypad::SetCurrentSource(std::int32_t source)
{
    StepLog log = steps("CurrentSource");
    log.step([&] { m_UpdateCurrentSource(source); });
    m_Site.PropertyChanged(QStringLiteral("CurrentSource"));
}

void kvSarvelKeypad::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    setEnabled(enabled);
    m_Site.PropertyChanged(QStringLiteral("Enabled"));
}

// ---- Keys and sources

void kvSarvelKeypad::m_UpdateActiveKey(std::int32_t key)
{
    // Selecting the active key again skips this part but still redraws the key and, in user mode,
    // reports it.
    if (key != m_ActiveKey) {
        if (m_ActiveKey > 0)
            if (kvBtnKey *old = btnKey(m_ActiveKey))
                old->ShowPicture(0);
        m_ActiveKey = key;
    }
    kvBtnKey *active = present(btnKey(key));
    active->ShowPicture(m_TierFlag ? 2 : 1);
    if (m_Site.UserMode())
        emit KeySelected(m_TierFlag ? active->Tier2_ID() : active->Tier1_ID());
}

void kvSarvelKeypad::m_UpdateCurrentSource(std::int32_t source)
{
    // The stored number can be 0 or out of range, as it is saved before the check below, so it is
    // tested before its icon is touched.
    if (m_CurrentSource > 0 && m_CurrentSource <= kSources && source != m_CurrentSource)
        m_ShowIcon(m_CurrentSource, false);
    m_CurrentSource = source;
    if (source < 1 || source > kSources)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    m_ShowIcon(source, true);
}

void kvSarvelKeypad::m_ShowIcon(std::int32_t source, bool inverted)
{
    QLabel *image = imgSource(source);
    // imgSource gives null for a number out of range, so the label is checked before the number is
    // used as an array place.
    const auto &icon = m_Icons[static_cast<std::size_t>(present(image) ? source - 1 : 0)];
    present(icon);
    image->setPixmap(iconPixmap(inverted ? icon->InvertPic() : icon->Picture()));
    m_Inverted[static_cast<std::size_t>(source - 1)] = inverted;
}

void kvSarvelKeypad::btnKey_MouseUp(std::int32_t index, std::int32_t button)
{
    StepLog log = steps("btnKey_MouseUp");
    log.step([&] { txtSarvelIcon_Escape(); });
    // A click on the key that is already active leaves key and source alone and sends no
    // KeySelected; the context menu below still works.
    if (index != m_ActiveKey) {
        log.step([&] {
            const kvBtnKey *key = present(btnKey(index));
            // A key without a source leaves the current one in place. The source goes before the
            // key, so SourceChange reaches the host before KeySelected.
            if (key->IsSource() && key->Source() != m_CurrentSource) {
                m_UpdateCurrentSource(key->Source());
                emit SourceChange(m_CurrentSource);
            }
        });
        log.step([&] { m_UpdateActiveKey(index); });
    }
    if (button == 2)
        log.step([&] {
            const kvBtnKey *key = present(btnKey(m_ActiveKey));
            emit KeyContextMnu(m_TierFlag ? key->Tier2_ID() : key->Tier1_ID());
        });
}

void kvSarvelKeypad::btnKey_MouseMove(std::int32_t index)
{
    StepLog log = steps("btnKey_MouseMove");
    log.step([&] {
        const kvBtnKey *key = present(btnKey(index));
        m_Balloon = key->IsSource() ? QStringLiteral("Source %1").arg(key->Source()) : QString();
        setToolTip(m_Balloon);
    });
}

void kvSarvelKeypad::imgKeypad_MouseMove()
{
    m_Balloon.clear();
    setToolTip(QString());
}

void kvSarvelKeypad::blnSources_ShowPopup(std::int16_t &textLength) const
{
    textLength = static_cast<std::int16_t>(m_Balloon.size());
}

void kvSarvelKeypad::ImgSource_Click(std::int32_t index)
{
    StepLog log("kvSarvelKeypad", "ImgSource_Click", StepLog::Text::Bare, StepLog::Numbers::PositiveOnly);
    // The label of source 1 acts for key 3. Button 0 keeps the context menu out.
    log.step([&] { btnKey_MouseUp(index + 2, 0); });
}

void kvSarvelKeypad::ImgSource_DblClick(std::int32_t index)
{
    StepLog log = steps("ImgSource_DblClick");
    log.step([&] { m_IconText->Cls(); });
    // Has to come before the box is shown, because it hides the box as its first step.
    log.step([&] { btnKey_MouseUp(index + 2, 0); });
    log.step([&] {
        const QRectF image = present(imgSource(index)) ? m_Placed[static_cast<std::size_t>(kKeys + index)] : QRectF();
        const QRectF box = m_Placed[0];
        // Half the difference in whole twips centres the box on the label. At the reference size
        // label 1 is 495 x 150 at 1035, 930 and the box is 705 x 285: 210 gives 105 and 135 gives
        // 67, so the box goes to 930, 863.
        const auto half = [](double diff) { return static_cast<int>(roundEven(static_cast<float>(diff))) / 2; };
        const QRectF moved(image.left() - half(box.width() - image.width()),
                           image.top() - half(box.height() - image.height()), box.width(), box.height());
        place(m_IconText, moved, 0);
    });
    log.step([&] {
        // The order matters: closing the box disabled the field, ReadProperties raised the labels
        // above the box, and SetFocus does nothing until the control is visible.
        m_IconText->SetEnabled(true);
        m_IconText->show();
        m_IconText->raise();
        m_IconText->Refresh();
        m_IconText->SetFocus();
    });
}

void kvSarvelKeypad::txtSarvelIcon_Escape()
{
    StepLog log = steps("txtSarvelIcon_Escape");
    // Disabling or hiding the focused field can take its focus away, which raises Escape and runs
    // this method again inside itself; the repeated steps end in the same state.
    log.step([&] {
        m_IconText->SetEnabled(false);
        m_IconText->hide();
        m_IconText->Refresh();
    });
}

void kvSarvelKeypad::txtSarvelIcon_Save()
{
    StepLog log = steps("txtSarvelIcon_Save");
    bool cancel = false;
    // Closes the box but leaves the text in its field, so GetBitmapData can still read the icon
    // below.
    txtSarvelIcon_Escape();
    log.step([&] {
        model::CBitmap typed;
        if (!typed.GetBmpFromData(m_IconText->GetBitmapData()) || !typed.IsBmpTesselReady())
            return;
        const ByteArray data = typed.FileData();
        // A slot may set cancel, which is read as soon as the signal returns, so the slot has to
        // be connected directly.
        emit NewSourceIcon(m_CurrentSource, data, cancel);
        if (!cancel)
            present(m_Icons.at(static_cast<std::size_t>(m_CurrentSource - 1)))->GetBmpFromData(data);
        m_UpdateCurrentSource(m_CurrentSource);
    });
}

bool kvSarvelKeypad::eventFilter(QObject *watched, QEvent *event)
{
    for (std::int32_t n = 1; n <= kSources; ++n) {
        if (watched != m_Images[static_cast<std::size_t>(n - 1)])
            continue;
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Qt sends press, release, double click, release. The first release has already
            // counted as a click; the second would reach btnKey_MouseUp, which closes the box just
            // opened, so it is dropped.
            m_SkipRelease = true;
            ImgSource_DblClick(n);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            if (m_SkipRelease)
                m_SkipRelease = false;
            else
                ImgSource_Click(n);
            return true;
        }
        if (event->type() == QEvent::MouseMove)
            imgKeypad_MouseMove();
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void kvSarvelKeypad::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Focus moving onto the icon text box stays inside the keypad.
    if (QWidget *now = QApplication::focusWidget(); now && isAncestorOf(now))
        return;
    StepLog log = steps("UserControl_LostFocus");
    log.step([&] { txtSarvelIcon_Escape(); });
}

// ---- Layout

void kvSarvelKeypad::m_StoreFixedSizes()
{
    for (std::size_t k = 0; k < kKeyTable.size(); ++k) {
        const KeyRow &r = kKeyTable[k];
        m_KeyRects[k] = Rect{r.top, r.left, r.width, r.height};
    }
    // Two rows of four: index 5 is in the lower row at top 1290 and, with 5 % 4 = 1, in the second
    // column at left 1635.
    for (std::size_t n = 0; n < kSources; ++n)
        m_ImageRects[n] = Rect{n < 4 ? 930.0f : 1290.0f, kImageLefts[n % 4], 495.0f, 150.0f};
}

void kvSarvelKeypad::place(QWidget *child, const QRectF &twips, std::int32_t index)
{
    m_Placed[static_cast<std::size_t>(index)] = twips;
    child->setGeometry(px(static_cast<float>(twips.left())), px(static_cast<float>(twips.top())),
                       px(static_cast<float>(twips.width())), px(static_cast<float>(twips.height())));
}

void kvSarvelKeypad::m_UpdateKeySizes()
{
    StepLog log = steps("m_UpdateKeySizes");
    log.step([&] {
        if (!m_TablesFilled) {
            m_StoreFixedSizes();
            m_TablesFilled = true;
        }
        // Divisors against the reference size: at twice the width x is 0.5 and key 1's left edge
        // 3105 becomes 6210. Starting from the tables each time keeps rounding from adding up over
        // many resizes.
        const float x = kReference / WidthTwips();
        const float y = kReference / HeightTwips();
        const auto scaled = [&](const Rect &r) {
            return QRectF(r.Left / x, r.Top / y, r.Width / x, r.Height / y);
        };
        for (std::int32_t k = 1; k <= kKeys; ++k)
            place(m_Keys[static_cast<std::size_t>(k - 1)], scaled(m_KeyRects[static_cast<std::size_t>(k - 1)]), k);
        for (std::int32_t n = 1; n <= kSources; ++n)
            place(m_Images[static_cast<std::size_t>(n - 1)], scaled(m_ImageRects[static_cast<std::size_t>(n - 1)]),
                  kKeys + n);
    });
}

void kvSarvelKeypad::m_UpdateStretchValue(bool stretch)
{
    if (stretch == m_Stretch)
        return;
    m_Stretch = stretch;
    m_Keypad->SetStretch(stretch);
    if (!stretch) {
        // The resize may call resizeEvent at once; the guard keeps UserControl_Resize out, and the
        // layout is then done by the call below.
        m_ResizeGuard = true;
        SetSizeTwips(kReference, kReference);
        m_ResizeGuard = false;
        m_UpdateKeySizes();
    }
    for (kvBtnKey *key : m_Keys)
        key->SetStretch(stretch);
}

void kvSarvelKeypad::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvSarvelKeypad::UserControl_Resize()
{
    if (m_ResizeGuard)
        return;
    StepLog log = steps("UserControl_Resize");
    m_ResizeGuard = true;
    log.step([&] {
        if (m_Stretch) {
            // Keeps the keypad square by following the side that changed, the width first if both
            // did. With 4320 remembered, 4320 x 4800 becomes 4800 x 4800. Setting the new size can
            // lead back into this method, where the guard ends the second call.
            if (WidthTwips() != m_RememberedWidth) {
                m_RememberedWidth = m_RememberedHeight = WidthTwips();
                SetSizeTwips(m_RememberedWidth, m_RememberedWidth);
            } else if (HeightTwips() != m_RememberedHeight) {
                m_RememberedHeight = m_RememberedWidth = HeightTwips();
                SetSizeTwips(m_RememberedHeight, m_RememberedHeight);
            }
            m_Keypad->setGeometry(0, 0, width(), height());
        } else {
            // Without stretching the picture sets the size, so a resize from outside is undone.
            const auto picture = present(m_Keypad->InactivePicture());
            const int w = orvo::widgets::Px(orvo::widgets::HimetricToTwips(picture->Width()));
            const int h = orvo::widgets::Px(orvo::widgets::HimetricToTwips(picture->Height()));
            m_Keypad->setGeometry(0, 0, w, h);
            resize(w, h);
        }
    });
    m_ResizeGuard = false;
    m_UpdateKeySizes();
}

// ---- Life cycle

void kvSarvelKeypad::InitProperties()
{
    m_ActiveKey = 1;
    m_CurrentSource = 1;
    m_RememberedWidth = m_RememberedHeight = kReference;
}

void kvSarvelKeypad::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    StepLog log = steps("UserControl_ReadProperties");
    log.step([&] { SetStretch(bag.Read<bool>(QStringLiteral("Stretch"), true)); });
    std::int32_t stored = 1;
    log.step([&] { stored = bag.Read<std::int32_t>(QStringLiteral("ActiveKey"), 1); });
    for (std::int32_t n = 1; n <= kSources; ++n)
        log.step([&] {
            auto icon = std::make_shared<model::CBitmap>();
            m_Icons[static_cast<std::size_t>(n - 1)] = icon;
            // The hidden text control draws the starting icons, so they take the same path as
            // typed ones. Texts such as SRC1 just fit its four characters.
            m_IconText->setText(QStringLiteral("SRC%1").arg(n));
            icon->GetBmpFromData(m_IconText->GetBitmapData());
            m_ShowIcon(n, false);
            m_Images[static_cast<std::size_t>(n - 1)]->raise();
            m_IconText->Cls();
        });
    if (m_Site.UserMode()) {
        // No active key, so that btnKey_MouseUp takes the stored one as a change and runs the full
        // selection with its signals.
        m_ActiveKey = 0;
        log.step([&] { btnKey_MouseUp(stored, 0); });
    } else {
        m_ActiveKey = stored;
    }
    log.step([&] { SetEnabled(bag.Read<bool>(QStringLiteral("Enabled"), true)); });
    log.step([&] {
        // Comes after the key selection, so the stored source wins: with ActiveKey 4 and
        // CurrentSource 1 the call above picks source 2 and this goes back to source 1. The icons
        // have to exist by now.
        const std::int32_t source = bag.Read<std::int32_t>(QStringLiteral("CurrentSource"), 1);
        for (std::int32_t n = 1; n <= kSources; ++n)
            if (n != source)
                m_ShowIcon(n, false);
        m_UpdateCurrentSource(source);
    });
    m_Site.ClearChanged();
}

void kvSarvelKeypad::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    StepLog log = steps("UserControl_WriteProperties");
    // The icons are not stored: a load draws SRC1 and so on again, and the host's own come in
    // through SetSourceIcon. The defaults have to match those in ReadProperties.
    log.step([&] { bag.Write(QStringLiteral("Stretch"), m_Stretch, true); });
    log.step([&] { bag.Write(QStringLiteral("ActiveKey"), m_ActiveKey, 1); });
    log.step([&] { bag.Write(QStringLiteral("Enabled"), m_Enabled, true); });
    log.step([&] { bag.Write(QStringLiteral("CurrentSource"), m_CurrentSource, 1); });
}

void kvSarvelKeypad::Terminate()
{
    // After this m_ShowIcon has nothing to draw until ReadProperties or SetSourceIcon makes new
    // icons; the next layout fills the size tables again.
    for (auto &icon : m_Icons)
        icon.reset();
    m_TablesFilled = false;
}

} // namespace orvo::sarvel
