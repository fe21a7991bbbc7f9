/*
 * Turns the text of a line edit into the bytes of a small monochrome bitmap file. A text change,
 * typed or set by code, goes through txtIcon_Change, which filters the text, redraws the hidden
 * surface and then raises Change. GetBitmapData packs the pixels of that surface into bits, wraps
 * them in a bitmap file and has CBitmap check the result. Keys, double clicks and focus loss of
 * the inner field are caught by the event filter and reported as Save or Escape.
 */
#include "app/sarvel/controls/kvSarvelIconTxt.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>

#include "app/model/CBitmap.h"
#include "app/foundation/StepLog.h"
#include "app/widgets/icons/IconSupport.h"
#include "app/widgets/icons/KeypadFont.h"
#include "platform/ui/Cp1252.h"

namespace orvo::sarvel {

namespace {

constexpr const char *kModule = "OrvoTovrin.kvSarvelIconTxt";

StepLog steps(const char *member) { return StepLog(kModule, member); }

// The system colour of inactive window borders (the field's disabled look).
const QColor &inactiveBorder()
{
    static const QColor c(212, 208, 200);
    return c;
}

QFont keypadFont()
{
    QFont f(orvo::icons::KeypadFont::Family());
    f.setPointSize(9);
    // Every pixel is either ink or background.
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

void setBase(QLineEdit *edit, const QColor &colour)
{
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

} // namespace

kvSarvelIconTxt::kvSarvelIconTxt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelIconTxt"));
    m_Edit = new QLineEdit(this);
    m_Edit->setObjectName(QStringLiteral("txtIcon"));
    m_Edit->setMaxLength(kMaxChars);
    m_Edit->setAlignment(Qt::AlignCenter);
    m_Edit->setCursor(Qt::IBeamCursor);
    setBase(m_Edit, inactiveBorder());
    // The field holds the focus and takes the mouse, so its events have to be picked up here.
    m_Edit->installEventFilter(this);
    connect(m_Edit, &QLineEdit::textChanged, this, [this] { txtIcon_Change(); });
    StepLog log("kvSarvelIconTxt", "UserControl_Initialize", StepLog::Text::Bare, StepLog::Numbers::PositiveOnly);
    log.step([&] {
        m_SurfaceFont = keypadFont();
        m_Surface = QImage(kWidth, kHeight, QImage::Format_RGB32);
        m_Surface.fill(Qt::white);
    });
    resize(47, 19);
}

kvSarvelIconTxt::~kvSarvelIconTxt() = default;

void kvSarvelIconTxt::SetFocus()
{
    if (isVisible())
        m_Edit->setFocus(Qt::OtherFocusReason);
}

void kvSarvelIconTxt::SetEnabled(bool enabled)
{
    StepLog log = steps("Enabled");
    // Kept apart from QWidget's own flag, which also reads false while a parent is disabled;
    // WriteProperties thus stores what was asked for.
    m_Enabled = enabled;
    m_Site.PropertyChanged(QStringLiteral("Enabled"));
    if (enabled) {
        m_Edit->setReadOnly(false);
        setBase(m_Edit, Qt::white);
        setEnabled(true);
    } else {
        setBase(m_Edit, inactiveBorder());
        m_Edit->setReadOnly(true);
        setEnabled(false);
    }
}

std::int16_t kvSarvelIconTxt::BorderStyle() const { return m_Edit->hasFrame() ? 1 : 0; }

void kvSarvelIconTxt::SetBorderStyle(std::int16_t style)
{
    // Any style but 0 reads back as 1, as the frame flag is all that is kept.
    m_Edit->setFrame(style != 0);
    m_Site.PropertyChanged(QStringLiteral("BorderStyle"));
}

void kvSarvelIconTxt::Cls()
{
    StepLog log = steps("Cls");
    log.step([&] { m_Edit->clear(); });
    // Clearing a filled field already resets the surface through m_UpdateText; this covers a field
    // that was empty, where no notification comes.
    log.step([&] {
        m_Surface.fill(Qt::white);
        m_Picture = QImage();
    });
}

void kvSarvelIconTxt::Refresh()
{
    m_Edit->update();
    update();
}

QString kvSarvelIconTxt::text() const { return m_Edit->text(); }

void kvSarvelIconTxt::setText(const QString &text)
{
    StepLog log = steps("Text");
    log.step([&] {
        if (m_Edit->text() == text)
            txtIcon_Change(); // a change notification comes only for a new text
        else
            m_Edit->setText(text);
    });
    m_Site.PropertyChanged(QStringLiteral("Text"));
}

QFont kvSarvelIconTxt::Font() const { return m_Edit->font(); }

void kvSarvelIconTxt::SetFont(const QFont &font)
{
    m_Edit->setFont(font);
    m_Site.PropertyChanged(QStringLiteral("Font"));
}

void kvSarvelIconTxt::txtIcon_Change()
{
    // m_UpdateText may replace the text by its filtered form, which signals a second change.
    // Dropping that one leaves a single Change per edit, raised when the icon is already redrawn:
    // setting "ab" gives one Change with "AB".
    if (m_Updating)
        return;
    m_UpdateText();
    emit Change();
}

QString kvSarvelIconTxt::m_GetValidChars(const QString &text)
{
    // "a$1z" becomes "A1Z": 0x61 turns into 0x41, 0x24 falls between the two ranges and is
    // dropped, 0x31 stays and 0x7A turns into 0x5A, the last code allowed.
    QString out;
    const QByteArray bytes = orvo::platform::toCp1252(text);
    for (char ch : bytes) {
        auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x61 && b <= 0x7A)
            b = static_cast<std::uint8_t>(b - 0x20);
        if ((b >= 0x21 && b <= 0x23) || (b >= 0x2A && b <= 0x5A))
            out.append(QChar(b));
    }
    return out;
}

int kvSarvelIconTxt::TextLeft(double textWidth)
{
    // Halves round to the even number and the odd pixel goes to the right: a width of 20 leaves
    // 11, so 5 on the left and 6 on the right. A text of 33 starts at -1 and loses a pixel on both
    // sides.
    const auto rounded = static_cast<int>(std::nearbyint(kWidth - textWidth));
    return rounded / 2;
}

int kvSarvelIconTxt::m_GetFontDescent() const
{
    return orvo::icons::KeypadFont::kDescent;
}

void kvSarvelIconTxt::m_UpdateText()
{
    if (m_Updating)
        return;
    m_Updating = true;
    StepLog log = steps("m_UpdateText");
    log.step([&] {
        const QString filtered = m_GetValidChars(m_Edit->text());
        // Skipped when nothing was filtered, because QLineEdit::setText also clears the undo
        // history.
        if (filtered != m_Edit->text())
            m_Edit->setText(filtered);
        m_Edit->setCursorPosition(static_cast<int>(filtered.size()));
    });
    log.step([&] {
        m_Surface.fill(Qt::white);
        m_Picture = QImage();
    });
    log.step([&] {
        const QString shown = m_Edit->text();
        // Leaves this step alone, not the method: the surface stays white, m_Picture stays null
        // and m_Updating is still reset below.
        if (shown.isEmpty())
            return;
        // The keypad font is the program's own bitmap font; the text cell's
        // top edge at y.
        const int y = -m_GetFontDescent();
        const int x = TextLeft(orvo::icons::KeypadFont::TextWidth(shown));
        orvo::icons::KeypadFont::Draw(m_Surface, x, y, shown, qRgb(0, 0, 0));
        m_Picture = m_Surface.copy();
    });
    m_Updating = false;
}

ByteArray kvSarvelIconTxt::m_GetMonochromeBits() const
{
    StepLog log = steps("m_GetMonochromeBits");
    ByteArray bits(kPixelBytes, 0);
    log.step([&] {
        // Rows bottom-up, leftmost pixel in the most significant bit; white 1.
        for (int row = 0; row < kHeight; ++row) {
            // A row takes 4 bytes, 31 bits and one spare. Row 0 starts at byte (9 - 1 - 0) * 4 =
            // 32, and column 30 is bit 0x80 >> 6 = 0x02 of byte 35; the spare bit stays 0.
            const std::size_t at = static_cast<std::size_t>(kHeight - 1 - row) * 4;
            for (int column = 0; column < kWidth; ++column)
                if (qGray(m_Surface.pixel(column, row)) >= 128)
                    bits[at + static_cast<std::size_t>(column / 8)] |=
                        static_cast<std::uint8_t>(0x80u >> (column % 8));
        }
    });
    return bits;
}

ByteArray kvSarvelIconTxt::m_GetBmpData(const ByteArray &pixelBits)
{
    StepLog log = steps("m_GetBmpData");
    return log.value(ByteArray(), [&] {
        if (pixelBits.size() != kPixelBytes)
            return ByteArray();
        return orvo::icons::MonoBmpFile(kHeight, static_cast<std::uint32_t>(kPixelBytes), [&](int column, int row) {
            // Column 31 is the spare bit of the 4-byte row, not part of the icon.
            if (column >= kWidth)
                return false;
            const std::size_t at = static_cast<std::size_t>(kHeight - 1 - row) * 4 + static_cast<std::size_t>(column / 8);
            return (pixelBits[at] & (0x80u >> (column % 8))) != 0;
        });
    });
}

ByteArray kvSarvelIconTxt::GetBitmapData() const
{
    StepLog log = steps("GetBitmapData");
    return log.value(ByteArray(), [&] {
        // Without this an empty field would go on to yield the file of an all-white icon.
        if (m_Edit->text().isEmpty())
            return ByteArray();
        model::CBitmap bitmap;
        if (bitmap.GetBmpFromData(m_GetBmpData(m_GetMonochromeBits())) && bitmap.IsBmpTesselReady())
            return bitmap.FileData();
        return ByteArray();
    });
}

bool kvSarvelIconTxt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_Edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto &key = *static_cast<QKeyEvent *>(event);
        if (const std::int32_t code = orvo::icons::ConfirmKey(key)) {
            txtIcon_KeyDown(code);
            return true;
        }
        const std::int32_t typed = orvo::icons::TypedCharacter(key);
        // The capital is typed in place of the small letter, 97 becoming 65, and the original
        // event is consumed so that it does not arrive as well. Text from the context menu's paste
        // or from setText misses this and is upper-cased by m_GetValidChars.
        if (typed >= 97 && typed <= 122) {
            orvo::icons::RetypeKey(m_Edit, key, QChar(static_cast<char16_t>(typed - 32)));
            return true;
        }
        return false;
    }
    // Unlike Enter, this does not look at the text; GetBitmapData then has no bytes for an empty
    // field.
    case QEvent::MouseButtonDblClick:
        emit Save();
        return false;
    case QEvent::FocusOut:
        emit Escape();
        return false;
    default:
        return false;
    }
}

void kvSarvelIconTxt::txtIcon_KeyDown(std::int32_t keyCode)
{
    if (keyCode == 13) {
        // Enter on an empty field counts as giving up, since there is no icon to save.
        if (m_Edit->text().isEmpty())
            emit Escape();
        else
            emit Save();
    } else if (keyCode == 27) {
        emit Escape();
    }
}

void kvSarvelIconTxt::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    emit Escape();
}

void kvSarvelIconTxt::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_Edit->setGeometry(0, 0, width(), height());
}

void kvSarvelIconTxt::InitProperties() { m_Enabled = false; }

void kvSarvelIconTxt::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    StepLog log = steps("UserControl_ReadProperties");
    log.step([&] { SetEnabled(bag.Read<bool>(QStringLiteral("Enabled"), false)); });
    log.step([&] { SetBorderStyle(bag.Read<std::int16_t>(QStringLiteral("BorderStyle"), 1)); });
    log.step([&] { setText(bag.Read<QString>(QStringLiteral("Text"), QString())); });
    log.step([&] { SetFont(bag.Read<QFont>(QStringLiteral("Font"), AmbientFont())); });
    // The setters above report their properties as changed; loading should not count as a change,
    // so this comes last.
    m_Site.ClearChanged();
}

void kvSarvelIconTxt::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    StepLog log = steps("UserControl_WriteProperties");
    // The defaults here have to match the fallbacks in ReadProperties, or a control could load
    // differently from how it was stored.
    log.step([&] { bag.Write(QStringLiteral("Enabled"), m_Enabled, false); });
    log.step([&] { bag.Write(QStringLiteral("BorderStyle"), BorderStyle(), std::int16_t{1}); });
    log.step([&] { bag.Write(QStringLiteral("Text"), text(), QString()); });
    log.step([&] { bag.Write(QStringLiteral("Font"), Font(), AmbientFont()); });
}

QFont kvSarvelIconTxt::AmbientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

} // namespace orvo::sarvel
