/*
 * Draws one of three held pictures on a child image widget and turns that child's mouse events
 * into signals of the key. The picture setters fill the slots, ShowPicture hands one slot to the
 * child, and m_SizeImgCtrl then fits child and key to each other according to Stretch. Until the
 * first ShowPicture the child has no area, so the key shows its back colour and sends no mouse
 * signals. Mouse positions travel from child pixels through key pixels to inches. ReadProperties
 * and WriteProperties carry the settings from and to the host's bag under the same names that
 * PropertyChanged reports.
 */
#include "app/widgets/kvBtnKey.h"

#include "app/foundation/StepLog.h"

#include <QMouseEvent>
#include <QPainter>

using orvo::widgets::OleColor;
using orvo::widgets::PictureRef;
using orvo::widgets::PropertyBag;
using orvo::widgets::Px;
using orvo::widgets::StdPicture;

namespace {

const QString kModule = QStringLiteral("OrvoTovrin.kvBtnKey");
QString proc(const char *member) { return kModule + QLatin1Char('.') + QLatin1String(member); }

// Adds up the bits, so several buttons can be given at once: left and right held during a move
// give 1 + 2 = 3. Other buttons add nothing.
short buttonBits(Qt::MouseButtons b)
{
    return static_cast<short>((b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) |
                              (b & Qt::MiddleButton ? 4 : 0));
}

// Shift and Alt together give 1 + 4 = 5.
short shiftBits(Qt::KeyboardModifiers m)
{
    return static_cast<short>((m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
                              (m & Qt::AltModifier ? 4 : 0));
}

// A stored picture: the bytes of a BMP file, decoded by the bitmap loader.
PictureRef readPicture(const PropertyBag &bag, const QString &key)
{
    const QByteArray bytes = bag.Read<QByteArray>(key, QByteArray());
    // A missing or empty entry is a normal "no picture" and gives null. Only bytes that are there
    // but cannot be decoded raise the error.
    if (bytes.isEmpty())
        return nullptr;
    PictureRef p = StdPicture::FromBmp(ByteArray(bytes.begin(), bytes.end()));
    if (!p)
        orvo::raise(481, QStringLiteral("Invalid picture"));
    return p;
}

void writePicture(PropertyBag &bag, const QString &key, const PictureRef &picture)
{
    if (!picture || picture->IsEmpty()) {
        // Removing the entry keeps an older picture in the same bag from coming back at the next
        // read.
        bag.Remove(key);
        return;
    }
    const ByteArray bmp = picture->ToBmp();
    bag.Set(key, QByteArray(reinterpret_cast<const char *>(bmp.data()), static_cast<qsizetype>(bmp.size())));
}

} // namespace

// ---- The image display

kvBtnKeyImage::kvBtnKeyImage(kvBtnKey *key) : QWidget(key), m_key(key)
{
    setObjectName(QStringLiteral("imgKey"));
    // Without tracking, Qt reports moves only while a button is down. With it, plain hovering
    // reaches the host too, with Button 0.
    setMouseTracking(true);
}

void kvBtnKeyImage::SetPicture(PictureRef picture)
{
    m_picture = std::move(picture);
    update();
}

void kvBtnKeyImage::SetStretch(bool on)
{
    m_stretch = on;
    update();
}

void kvBtnKeyImage::paintEvent(QPaintEvent *)
{
    // Painting nothing leaves the key's own back colour visible behind this child.
    if (!m_picture || m_picture->IsEmpty())
        return;
    QPainter p(this);
    // Stretching scales to the whole widget without keeping the picture's proportions. Otherwise
    // the image is drawn from the top-left corner.
    if (m_stretch)
        p.drawImage(rect(), m_picture->Image());
    else
        p.drawImage(0, 0, m_picture->Image());
}

void kvBtnKeyImage::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_key->imgKey_Mouse(kvBtnKey::Mouse::Down, buttonBits(event->button()), event->modifiers(),
                        mapTo(m_key, event->position()));
}

// Sends MouseUp first and Click after it. Qt delivers the release to the widget that took the
// press, even when the pointer has left it, hence the test against the rectangle: with an image 40
// pixels wide, a release at x = 45 gives MouseUp but no Click.
void kvBtnKeyImage::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_key->imgKey_Mouse(kvBtnKey::Mouse::Up, buttonBits(event->button()), event->modifiers(),
                        mapTo(m_key, event->position()));
    // A left press and release over the image is a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_key->imgKey_Click();
}

void kvBtnKeyImage::mouseMoveEvent(QMouseEvent *event)
{
    // A move has no single button that caused it, so the buttons held at that moment are passed,
    // where press and release pass the one that changed.
    event->accept();
    m_key->imgKey_Mouse(kvBtnKey::Mouse::Move, buttonBits(event->buttons()), event->modifiers(),
                        mapTo(m_key, event->position()));
}

// ---- The key

kvBtnKey::kvBtnKey(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvBtnKey"));
    m_img = new kvBtnKeyImage(this);
    // The image stays at zero size until m_SizeImgCtrl gives it one, which needs a ShowPicture
    // first.
    m_img->setGeometry(0, 0, 0, 0);
}

kvBtnKey::~kvBtnKey() = default;

void kvBtnKey::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), OleColor(kBackColor));
}

void kvBtnKey::Refresh()
{
    orvo::StepLog run(kModule, proc("Refresh"), orvo::StepLog::Text::Bare);
    // repaint() paints before it returns, whereas the update() calls of the image only queue a
    // paint.
    run.step([&] { repaint(); });
    run.step([&] { m_img->repaint(); });
}

void kvBtnKey::ShowPicture(std::int32_t picType)
{
    orvo::StepLog run(kModule, proc("ShowPicture"), orvo::StepLog::Text::Bare);
    run.step([&] {
        switch (picType) {
        case 0: m_img->SetPicture(m_inactive); break;
        case 1: m_img->SetPicture(m_tier1); break;
        case 2: m_img->SetPicture(m_tier2); break;
        default: break;
        }
    });
    // Marks the key as having a picture even if the chosen slot is null. The flag must be set
    // before the sizing below, which does nothing without it.
    run.step([&] {
        m_current = m_img->Picture();
        m_hasCurrent = true;
    });
    run.step([&] { m_SizeImgCtrl(); });
}

// With Stretch on, the image follows the key and the key's size stays as the host set it. With
// Stretch off, the key follows the picture.
void kvBtnKey::m_SizeImgCtrl()
{
    orvo::StepLog run(kModule, proc("m_SizeImgCtrl"), orvo::StepLog::Text::Bare);
    if (!m_hasCurrent)
        return;
    // Set around the resize() below, because Qt can deliver the resize event before that call
    // returns, and resizeEvent would then enter this method again.
    m_sizing = true;
    run.step([&] {
        if (m_img->Stretch()) {
            m_img->setGeometry(0, 0, width(), height());
            return;
        }
        // HIMETRIC to twips, then to the pixels of the surface.
        const PictureRef shown = m_img->Picture();
        // 2540 HIMETRIC units are one inch, or 1440 twips. A null picture counts as 0 by 0.
        const std::int32_t w = orvo::widgets::HimetricToTwips(shown ? shown->Width() : 0);
        const std::int32_t h = orvo::widgets::HimetricToTwips(shown ? shown->Height() : 0);
        m_img->setGeometry(0, 0, Px(w), Px(h));
        resize(Px(w), Px(h));
    });
    m_sizing = false;
}

// With Stretch off, a size given by the host does not last once a picture has been shown: the
// sizing puts the key back to the picture's size.
void kvBtnKey::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::StepLog run(kModule, proc("UserControl_Resize"), orvo::StepLog::Text::Bare);
    run.step([&] {
        // The key's own resize while it sizes itself starts nothing more.
        if (!m_sizing)
            m_SizeImgCtrl();
    });
}

bool kvBtnKey::Stretch() const { return m_img->Stretch(); }

void kvBtnKey::SetStretch(bool on)
{
    orvo::StepLog run(kModule, proc("Stretch"), orvo::StepLog::Text::Bare);
    run.step([&] { m_img->SetStretch(on); });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("Stretch")); });
    // Sizing comes after the new mode is stored, since it reads the mode from the image. Turning
    // Stretch off can therefore change the key's size at once.
    run.step([&] { m_SizeImgCtrl(); });
}

// The slot is recognised by its address, so callers must pass the member itself, not a copy. The
// name serves both the log and the change notice.
void kvBtnKey::m_SetPicture(PictureRef &field, PictureRef picture, const char *name)
{
    orvo::StepLog run(kModule, proc(name), orvo::StepLog::Text::Bare);
    run.step([&] { field = std::move(picture); });
    // While the host is being designed the inactive picture shows at once.
    if (&field == &m_inactive && !m_site.UserMode())
        run.step([&] { ShowPicture(0); });
    run.step([&] { m_site.PropertyChanged(QLatin1String(name)); });
}

void kvBtnKey::SetTier1Picture(PictureRef picture) { m_SetPicture(m_tier1, std::move(picture), "Tier1Picture"); }
void kvBtnKey::SetTier2Picture(PictureRef picture) { m_SetPicture(m_tier2, std::move(picture), "Tier2Picture"); }
void kvBtnKey::SetInactivePicture(PictureRef picture)
{
    m_SetPicture(m_inactive, std::move(picture), "InactivePicture");
}

// Takes any value without a range check and notifies the host even when the number is unchanged.
void kvBtnKey::m_SetNumber(std::int32_t &field, std::int32_t value, const char *name)
{
    orvo::StepLog run(kModule, proc(name), orvo::StepLog::Text::Bare);
    run.step([&] { field = value; });
    run.step([&] { m_site.PropertyChanged(QLatin1String(name)); });
}

void kvBtnKey::SetTier1_ID(std::int32_t id) { m_SetNumber(m_tier1Id, id, "Tier1_ID"); }
void kvBtnKey::SetTier2_ID(std::int32_t id) { m_SetNumber(m_tier2Id, id, "Tier2_ID"); }

void kvBtnKey::SetSource(std::int32_t source)
{
    orvo::StepLog run(kModule, proc("Source"), orvo::StepLog::Text::Bare);
    run.step([&] { m_source = source; });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("Source")); });
    // IsSource has no setter and follows the number here: 3 makes it true, 0 or a negative number
    // false. The host gets a notice for each of the two properties.
    run.step([&] { m_isSource = source > 0; });
    run.step([&] { m_site.PropertyChanged(QStringLiteral("IsSource")); });
}

// ---- The mouse, passed on

void kvBtnKey::imgKey_Mouse(Mouse kind, int button, Qt::KeyboardModifiers mods, QPointF at)
{
    const char *name = kind == Mouse::Up ? "imgKey_MouseUp" : kind == Mouse::Down ? "imgKey_MouseDown" : "imgKey_MouseMove";
    orvo::StepLog run(kModule, proc(name), orvo::StepLog::Text::Bare);
    run.step([&] {
        // Copies: what a handler writes has no effect on the key.
        short b = static_cast<short>(button);
        short s = shiftBits(mods);
        // The position is already relative to the key, because the image maps it before calling.
        float x = static_cast<float>(orvo::widgets::PixelsToInches(at.x()));
        float y = static_cast<float>(orvo::widgets::PixelsToInches(at.y()));
        switch (kind) {
        case Mouse::Up: emit MouseUp(b, s, x, y); break;
        case Mouse::Down: emit MouseDown(b, s, x, y); break;
        case Mouse::Move: emit MouseMove(b, s, x, y); break;
        }
    });
}

void kvBtnKey::imgKey_Click()
{
    orvo::StepLog run(kModule, proc("imgKey_Click"), orvo::StepLog::Text::Bare);
    run.step([&] { emit Click(); });
}

// ---- Stored settings

void kvBtnKey::InitProperties()
{
    orvo::StepLog run(kModule, proc("UserControl_InitProperties"), orvo::StepLog::Text::Bare);
    run.step([&] {
        m_tier1 = m_tier2 = m_inactive = nullptr;
        m_tier1Id = m_tier2Id = 0;
        m_isSource = false;
        m_source = 0;
    });
}

void kvBtnKey::ReadProperties(const PropertyBag &bag)
{
    orvo::StepLog run(kModule, proc("UserControl_ReadProperties"), orvo::StepLog::Text::Bare);
    // Set on the image directly, not through SetStretch, so that loading does not report a change
    // to the host.
    run.step([&] { m_img->SetStretch(bag.Read<bool>(QStringLiteral("Stretch"), false)); });
    run.step([&] { m_tier1 = readPicture(bag, QStringLiteral("Tier1Picture")); });
    run.step([&] { m_tier2 = readPicture(bag, QStringLiteral("Tier2Picture")); });
    run.step([&] { m_inactive = readPicture(bag, QStringLiteral("InactivePicture")); });
    // Has to follow the reading of Stretch and of the inactive picture, as it shows that picture
    // and sizes the key by that mode.
    run.step([&] { ShowPicture(0); });
    run.step([&] { m_tier1Id = bag.Read<std::int32_t>(QStringLiteral("Tier1_ID"), 0); });
    run.step([&] { m_tier2Id = bag.Read<std::int32_t>(QStringLiteral("Tier2_ID"), 0); });
    // Read from its own entry and not worked out from Source, so the two entries belong together
    // in the bag.
    run.step([&] { m_isSource = bag.Read<bool>(QStringLiteral("IsSource"), false); });
    run.step([&] { m_source = bag.Read<std::int32_t>(QStringLiteral("Source"), 0); });
}

// The defaults given here equal those in ReadProperties. They must stay equal, or a setting absent
// from the bag would read back as another value.
void kvBtnKey::WriteProperties(PropertyBag &bag) const
{
    orvo::StepLog run(kModule, proc("UserControl_WriteProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { bag.Write<bool>(QStringLiteral("Stretch"), m_img->Stretch(), false); });
    run.step([&] { writePicture(bag, QStringLiteral("Tier1Picture"), m_tier1); });
    run.step([&] { writePicture(bag, QStringLiteral("Tier2Picture"), m_tier2); });
    run.step([&] { writePicture(bag, QStringLiteral("InactivePicture"), m_inactive); });
    run.step([&] { bag.Write<std::int32_t>(QStringLiteral("Tier1_ID"), m_tier1Id, 0); });
    run.step([&] { bag.Write<std::int32_t>(QStringLiteral("Tier2_ID"), m_tier2Id, 0); });
    run.step([&] { bag.Write<bool>(QStringLiteral("IsSource"), m_isSource, false); });
    run.step([&] { bag.Write<std::int32_t>(QStringLiteral("Source"), m_source, 0); });
}
