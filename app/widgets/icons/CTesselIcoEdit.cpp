/*
 * Edits a keypad icon of 31 by 9 visible pixels, with the mouse on a canvas or by typing into a
 * text box. m_Icon holds the picture, one byte per pixel with 1 for white and 0 for black, and
 * m_Canvas is the enlarged drawing of it. HookObjects has to come first: it attaches the event
 * filter, makes the canvas image and starts a blank icon. After that mouse events change single
 * cells, while OpenFile or a text change replaces the whole icon and repaints it. Saving packs
 * m_Icon and does not look at the canvas.
 */
#include "app/widgets/icons/CTesselIcoEdit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CBmpToTesselIcon.h"
#include "app/widgets/WidgetSupport.h"
#include "app/widgets/icons/IconSupport.h"
#include "app/widgets/icons/KeypadFont.h"

namespace {
using orvo::icons::KeypadFont;
constexpr const char *kModule = "OrvoTovrin.CTesselIcoEdit";
constexpr std::int32_t kColumns = 31, kRows = 9;
constexpr std::int32_t kShownCells = kColumns * kRows; // 279: the padding column is never shown
} // namespace

CTesselIcoEdit::CTesselIcoEdit(QObject *parent) : QObject(parent) {}

CTesselIcoEdit::~CTesselIcoEdit()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.Class_Terminate", [&] {
        m_Unhook();
        m_TextPicture = nullptr;
    });
}

std::int32_t CTesselIcoEdit::CurrentDrawTool() const { return m_CurrentDrawTool; }
void CTesselIcoEdit::SetCurrentDrawTool(std::int32_t tool) { m_CurrentDrawTool = tool; }
std::uint32_t CTesselIcoEdit::ForeColor() const { return m_ForeColor; }
void CTesselIcoEdit::SetForeColor(std::uint32_t colour) { m_ForeColor = colour; }

void CTesselIcoEdit::HookObjects(QLineEdit *textBox, QLabel *textPicture, QWidget *canvas)
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.HookObjects", [&] {
        // Runs before the pointers are overwritten, as it detaches from the objects they still
        // name. Without it, hooking the same box again would connect textChanged a second time and
        // convert each text twice.
        m_Unhook();
        m_TxtBox = textBox;
        m_TextPicture = textPicture;
        m_PicCanvas = canvas;
        if (textBox) {
            textBox->installEventFilter(this);
            connect(textBox, &QLineEdit::textChanged, this, &CTesselIcoEdit::m_TxtBox_Change);
        }
        if (canvas) {
            canvas->installEventFilter(this);
            // A canvas smaller than the grid, such as one without a size yet, still gets an image
            // with room for one pixel per cell.
            m_Canvas = QImage(canvas->size().expandedTo(QSize(kColumns, kRows)), QImage::Format_RGB32);
            m_Canvas.fill(Qt::white);
        }
    });
    // Stands outside the trap, so the icon is reset even when hooking raised an error.
    CleanSlate();
}

void CTesselIcoEdit::m_Unhook()
{
    if (m_TxtBox) {
        m_TxtBox->removeEventFilter(this);
        // Drops every connection from the box to this object and leaves those to other receivers
        // alone.
        disconnect(m_TxtBox, nullptr, this, nullptr);
    }
    if (m_PicCanvas)
        m_PicCanvas->removeEventFilter(this);
    m_TxtBox = nullptr;
    m_PicCanvas = nullptr;
}

// ---- The icon and its file

void CTesselIcoEdit::CleanSlate()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.CleanSlate", [&] {
        m_Icon = CBmpToTesselIcon().GetBlankTesselIcon();
        if (m_PicCanvas)
            m_DrawCanvasGrid();
    });
}

bool CTesselIcoEdit::OpenFile(const QString &fileName)
{
    return orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.OpenFile", false, [&] {
        ByteArray image = orvo::icons::ReadEightZoneIcon(
            fileName, [](const ByteArray &pixels) { return CBmpToTesselIcon().ConvertBmpToTessel(pixels); });
        // Checked before m_Icon is replaced, so a file that gives no icon leaves the current one
        // and the canvas as they are.
        if (image.empty())
            return false;
        m_Icon = std::move(image);
        m_DrawCanvas();
        m_DrawCanvasGrid();
        return true;
    });
}

ByteArray CTesselIcoEdit::m_GetBmpBytes() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_GetBmpBytes", ByteArray(), [&] {
        // The lambda below indexes without a check of its own, so a full image is required first.
        // The raise makes the result empty, which SaveBitmap takes as a failure.
        if (m_Icon.size() != CBmpToTesselIcon::kImageSize)
            orvo::raise(orvo::err::SubscriptOutOfRange, QStringLiteral("No icon in the editor"));
        return orvo::icons::MonoBmpFile(kRows, 40, [&](std::int32_t column, std::int32_t row) {
            return m_Icon[static_cast<std::size_t>(column * kRows + row)] == 1;
        });
    });
}

bool CTesselIcoEdit::SaveBitmap(const QString &fileName)
{
    return orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.SaveBitmap", false, [&] {
        const ByteArray bytes = m_GetBmpBytes();
        // Tested before the write, so a failed packing does not touch the file on disk.
        if (bytes.empty())
            return false;
        orvo::icons::WriteWholeFile(fileName, bytes);
        return true;
    });
}

// ---- The canvas

bool CTesselIcoEdit::m_IsBoxFlagNdxOK(std::int32_t index)
{
    return index >= 0 && index <= static_cast<std::int32_t>(CBmpToTesselIcon::kImageSize) - 1;
}

std::int32_t CTesselIcoEdit::m_GetBoxFlagNDX(float x, float y)
{
    // Cells run down each column: x 3.7, y 4.2 gives 3 * 9 + 4 = 31. floor turns -0.5 into -1,
    // where a plain cast would give 0 and so a valid cell. The result is not checked here.
    return static_cast<std::int32_t>(std::floor(x)) * kRows + static_cast<std::int32_t>(std::floor(y));
}

void CTesselIcoEdit::m_DrawSquare(std::int32_t index, std::uint32_t colour)
{
    // A bad index is ignored without an error; m_Paint is the one that raises.
    if (!m_IsBoxFlagNdxOK(index) || m_Canvas.isNull())
        return;
    // Reverses m_GetBoxFlagNDX: index 31 is column 3, row 4. The painter ends with this function,
    // which matters because an image takes one active painter at a time and the grid opens its
    // own.
    QPainter p(&m_Canvas);
    p.fillRect(orvo::icons::CellRect(m_Canvas.size(), kColumns, kRows, index / kRows, index % kRows),
               orvo::widgets::OleColor(colour));
    if (m_PicCanvas)
        m_PicCanvas->update();
}

void CTesselIcoEdit::m_DrawCanvas()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_DrawCanvas", [&] {
        for (std::int32_t i = 0; i <= kShownCells && i < static_cast<std::int32_t>(m_Icon.size()); ++i) {
            const std::uint8_t b = m_Icon[static_cast<std::size_t>(i)];
            // A byte other than 0 or 1 leaves its cell as it was.
            if (b == 0)
                m_DrawSquare(i, 0);
            else if (b == 1)
                m_DrawSquare(i, kWhite);
        }
        // Drawn last because a filled cell covers the lines on its top and left edges.
        m_DrawCanvasGrid();
    });
}

void CTesselIcoEdit::m_DrawCanvasGrid()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_DrawCanvasGrid", [&] {
        if (m_Canvas.isNull())
            return;
        QPainter p(&m_Canvas);
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
        // Lines lie on the top edge of rows 1 to 8 and, below, on the left edge of columns 1 to
        // 30. Taking them from CellRect keeps them on the edges of the cells that m_DrawSquare
        // fills.
        for (int k = 1; k <= 8; ++k) {
            const int y = orvo::icons::CellRect(m_Canvas.size(), kColumns, kRows, 0, k).top();
            p.drawLine(0, y, m_Canvas.width(), y);
        }
        for (int k = 1; k <= 30; ++k) {
            const int x = orvo::icons::CellRect(m_Canvas.size(), kColumns, kRows, k, 0).left();
            p.drawLine(x, 0, x, m_Canvas.height());
        }
        if (m_PicCanvas)
            m_PicCanvas->update();
    });
}

void CTesselIcoEdit::m_Paint(Qt::MouseButtons buttons, float x, float y)
{
    // The left button paints the current colour, the other its opposite: with m_ForeColor 0 that
    // is white, with any other value black.
    const std::uint32_t colour = buttons == Qt::LeftButton ? m_ForeColor : (m_ForeColor != 0 ? 0u : kWhite);
    const std::int32_t index = m_GetBoxFlagNDX(x, y);
    m_DrawSquare(index, colour);
    // m_DrawSquare has already ignored a bad index. The raise relies on the trap of the mouse
    // handler, so a new caller needs one too.
    if (!m_IsBoxFlagNdxOK(index) || static_cast<std::size_t>(index) >= m_Icon.size())
        orvo::raise(orvo::err::SubscriptOutOfRange);
    // The icon knows two values, so any colour but kWhite is stored as 0, even if the canvas shows
    // it as a colour.
    m_Icon[static_cast<std::size_t>(index)] = colour == kWhite ? 1 : 0;
}

void CTesselIcoEdit::m_PicCanvas_MouseDown(Qt::MouseButtons buttons, float x, float y)
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_PicCanvas_MouseDown", [&] {
        // Compares with exactly one button, so a press while both are held paints nothing.
        if (buttons == Qt::LeftButton || buttons == Qt::RightButton)
            m_Paint(buttons, x, y);
    });
}

void CTesselIcoEdit::m_PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y)
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_PicCanvas_MouseMove", [&] {
        if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
            return;
        // Qt goes on sending moves from outside the widget while a button is held. The index check
        // alone would not stop them: column 3 with y 9.5 gives 36, the top cell of column 4.
        if (x < 0 || x > 30.9f || y < 0 || y > 8.9f)
            return;
        m_Paint(buttons, x, y);
        // Restores the lines that the fresh cell covered. After a single press this waits for the
        // release.
        m_DrawCanvasGrid();
    });
}

void CTesselIcoEdit::m_PicCanvas_MouseUp()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_PicCanvas_MouseUp", [&] { m_DrawCanvasGrid(); });
}

// ---- The text tool

std::int32_t CTesselIcoEdit::m_GetFontDescent() const
{
    return orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_GetFontDescent", std::int32_t{0},
                         [&] { return static_cast<std::int32_t>(KeypadFont::kDescent); });
}

ByteArray CTesselIcoEdit::m_GetMonochromeBits(const QImage &printed) const
{
    return orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_GetMonochromeBits", ByteArray(), [&] {
        const int width = printed.width(), height = printed.height();
        // Rows are padded to a multiple of 4 bytes, as in a BMP: 31 pixels give 3.875 + 3 = 6.875,
        // rounded to 7, and the mask leaves 4.
        const auto rowSize = static_cast<std::size_t>(static_cast<int>(std::nearbyint(width / 8.0 + 3)) & ~3);
        // Starts all black, and the loop sets just the light pixels. With 31 by 9 pixels, x 10 in
        // the top row sets bit 0x20 of byte 8 * 4 + 1 = 33.
        ByteArray bits(rowSize * static_cast<std::size_t>(height), 0);
        // Bottom row first; a light pixel is a set (white) bit.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width && static_cast<std::size_t>(x / 8) < rowSize; ++x)
                if (qGray(printed.pixel(x, y)) >= 128)
                    bits[static_cast<std::size_t>(height - 1 - y) * rowSize + static_cast<std::size_t>(x / 8)] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
        return bits;
    });
}

void CTesselIcoEdit::m_TxtBox_Change()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_TxtBox_Change", [&] {
        // textChanged also fires when code sets the text, so this test keeps such a change from
        // replacing a drawn icon while another tool is active.
        if (m_CurrentDrawTool != kTextTool || !m_TxtBox)
            return;
        if (!m_TextPicture)
            orvo::raise(orvo::err::ObjectNotSet);
        const QString text = m_TxtBox->text();
        // Printed in the keypad font, whatever font the picture shows.
        QImage printed(kColumns, kRows, QImage::Format_RGB32);
        // The conversion goes by brightness: the label's background must have a gray value of 128
        // or more to become white, and its text colour a lower one to become black.
        printed.fill(m_TextPicture->palette().color(QPalette::Window));
        const int top = -m_GetFontDescent();
        // A text 20 pixels wide starts at 11 / 2 = 5. One of 41 pixels starts at -5, so it sticks
        // out equally on both sides.
        const int left = (kColumns - KeypadFont::TextWidth(text)) / 2;
        KeypadFont::Draw(printed, left, top, text, m_TextPicture->palette().color(QPalette::WindowText).rgb());
        m_TextPicture->setPixmap(QPixmap::fromImage(printed));
        m_TextPicture->setVisible(true);
        ByteArray image = CBmpToTesselIcon().ConvertBmpToTessel(m_GetMonochromeBits(printed));
        // A wrong size leaves m_Icon as it was and emits no PictureChanged, although the label
        // already shows the new text.
        if (image.size() != CBmpToTesselIcon::kImageSize)
            orvo::raise(orvo::err::InternalError, QStringLiteral("The printed text gave no icon"));
        m_Icon = std::move(image);
        if (m_PicCanvas) {
            m_DrawCanvas();
            m_DrawCanvasGrid();
        }
        // Emitted last, so that a handler finds the new icon in place.
        emit PictureChanged();
    });
}

void CTesselIcoEdit::m_TxtBox_DblClick()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_TxtBox_DblClick", [&] { emit Save(); });
}

void CTesselIcoEdit::m_TxtBox_KeyDown(std::int32_t keyCode)
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_TxtBox_KeyDown", [&] {
        if (keyCode == 13)
            emit Save();
        else if (keyCode == 27)
            emit Escape();
    });
}

void CTesselIcoEdit::m_TxtBox_LostFocus()
{
    orvo::trapped(kModule, "OrvoTovrin.CTesselIcoEdit.m_TxtBox_LostFocus", [&] { emit Escape(); });
}

bool CTesselIcoEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_PicCanvas && watched == m_PicCanvas.data()) {
        const bool handled = orvo::icons::CanvasEvent(m_PicCanvas, event, m_Canvas, kColumns, kRows,
                                                      [&](const orvo::icons::CanvasMouse &m) {
                                                          if (m.type == QEvent::MouseButtonPress)
                                                              m_PicCanvas_MouseDown(m.buttons, m.x, m.y);
                                                          else if (m.type == QEvent::MouseMove)
                                                              m_PicCanvas_MouseMove(m.buttons, m.x, m.y);
                                                          else
                                                              m_PicCanvas_MouseUp();
                                                      });
        // Canvas events that were not handled go on to the base class at the end.
        if (handled)
            return true;
    } else if (m_TxtBox && watched == m_TxtBox.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            m_TxtBox_DblClick();
            break;
        case QEvent::FocusOut:
            m_TxtBox_LostFocus();
            break;
        case QEvent::KeyPress: {
            const auto &key = *static_cast<QKeyEvent *>(event);
            // Enter and Escape are consumed here and reach the host as signals, not the box.
            if (const std::int32_t code = orvo::icons::ConfirmKey(key)) {
                m_TxtBox_KeyDown(code);
                return true;
            }
            const std::int32_t ascii = orvo::icons::TypedCharacter(key);
            // The press of a small letter is swallowed and its capital sent instead, 97 becoming
            // 65. A capital lies outside this range, so it is not converted again if it comes back
            // through the filter. Other characters reach the box unchanged.
            if (ascii >= 97 && ascii <= 122) {
                orvo::icons::RetypeKey(m_TxtBox, key, QChar(static_cast<char16_t>(ascii - 32)));
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
