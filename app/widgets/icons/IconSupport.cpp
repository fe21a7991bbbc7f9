/*
 * Supplies the plumbing of an icon editor: BMP bytes built and written, icon cells read, a toolbar
 * and its dispatch, canvas events in cell units, and key presses sorted or sent again. The
 * functions keep no state between calls; callers bring the widgets, the image and the callbacks. A
 * toolbar click travels as a string key from AddIconTools to the caller, which can pass it to
 * RunIconTool.
 */
#include "app/widgets/icons/IconSupport.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CBitmap.h"
#include "app/model/CBmpToTesselIcon.h"

namespace orvo::icons {

namespace {
void put32(ByteArray &b, std::size_t at, std::uint32_t v)
{
    // Lowest byte first, as BMP stores its numbers: 102 becomes 0x66, 0, 0, 0.
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
} // namespace

ByteArray ReadEightZoneIcon(const QString &fileName, ByteArray (*convert)(const ByteArray &pixelBytes))
{
    // GetBmpInfo comes first because the format test and DataBytes ask about the file it was
    // given. Both refusals give an empty array, so callers test a single case.
    orvo::model::CBitmap bitmap;
    bitmap.GetBmpInfo(fileName);
    if (!bitmap.IsBmpTesselReady())
        return {};
    // A file too short for its nine rows is no icon either.
    ByteArray cells = convert(bitmap.DataBytes());
    if (cells.size() != CBmpToTesselIcon::kImageSize)
        return {};
    return cells;
}

QActionGroup *AddIconTools(QToolBar &bar, QObject *owner, const std::function<void(const QString &key)> &clicked)
{
    auto *tools = new QActionGroup(owner);
    const std::pair<const char *, const char *> buttons[] = {{"New", "New"},     {"Open", "Open"}, {"Save", "Save"},
                                                             {"SaveAs", "Save As"}, {"Pen", "Pen"},  {"Txt", "Text"}};
    for (const auto &[key, caption] : buttons) {
        QAction *a = bar.addAction(QString::fromLatin1(caption));
        const QString k = QString::fromLatin1(key);
        a->setObjectName(k);
        if (k == QLatin1String("Pen") || k == QLatin1String("Txt")) {
            a->setCheckable(true);
            tools->addAction(a);
        }
        // The lambda outlives this call, so it holds copies of clicked and k. With owner as
        // context, the connection ends when owner is destroyed.
        QObject::connect(a, &QAction::triggered, owner, [clicked, k] { clicked(k); });
    }
    return tools;
}

// An unknown key does nothing. The function picked must be set, since calling an empty
// std::function throws.
void RunIconTool(const QString &key, bool hasFile, const IconTools &tools)
{
    if (key == QLatin1String("New"))
        tools.create();
    else if (key == QLatin1String("Open"))
        tools.open();
    else if (key == QLatin1String("Save")) {
        if (hasFile)
            tools.save();
        else
            tools.saveAs();
    } else if (key == QLatin1String("SaveAs"))
        tools.saveAs();
    else if (key == QLatin1String("Pen"))
        tools.pen();
    else if (key == QLatin1String("Txt"))
        tools.text();
}

ByteArray MonoBmpFile(std::int32_t rows, std::uint32_t imageSizeField,
                      const std::function<bool(std::int32_t, std::int32_t)> &white)
{
    // Ten rows give 62 + 4 * 10 = 102 bytes; header fields not written below stay zero.
    const std::size_t size = kPixelOffset + kRowBytes * static_cast<std::size_t>(rows);
    ByteArray b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(size));
    put32(b, 10, static_cast<std::uint32_t>(kPixelOffset));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(kIconWidth));
    put32(b, 22, static_cast<std::uint32_t>(rows));
    b[26] = 1; // planes
    b[28] = 1; // bits per pixel
    put32(b, 34, imageSizeField);
    put32(b, 38, 3780); // pixels per metre
    put32(b, 42, 3780);
    // Colour 0 black (all zero), colour 1 white.
    b[58] = b[59] = b[60] = 255;
    std::size_t at = kPixelOffset;
    // The last icon row is stored first. Byte 1 with bit 5 asks for column 8 + 7 - 5 = 10, and
    // byte 3 with bit 0 asks for column 31, so white must accept that column too.
    for (std::int32_t row = rows - 1; row >= 0; --row)
        for (std::int32_t byte = 0; byte < static_cast<std::int32_t>(kRowBytes); ++byte, ++at)
            for (std::int32_t bit = 7; bit >= 0; --bit)
                if (white(8 * byte + 7 - bit, row))
                    b[at] = static_cast<std::uint8_t>(b[at] | (1u << bit));
    return b;
}

void WriteWholeFile(const QString &fileName, const ByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        orvo::raise(orvo::err::PathFileAccess, file.errorString());
    // QFile buffers its output, so a full disk may show only at the flush; the count of bytes
    // accepted is not enough.
    if (file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush())
        orvo::raise(orvo::err::DiskFull, file.errorString());
}

QRect CellRect(const QSize &image, std::int32_t columns, std::int32_t rows, std::int32_t column, std::int32_t row)
{
    // Rounding shared edges instead of widths leaves no gap or overlap between neighbours. With
    // 100 pixels over 31 columns the first edges are 0, 3, 6 and 10, so the cells are 3, 3 and 4
    // wide.
    const auto edge = [](std::int32_t n, int size, std::int32_t count) {
        return static_cast<int>(std::lround(static_cast<double>(n) * size / count));
    };
    const int left = edge(column, image.width(), columns), top = edge(row, image.height(), rows);
    return QRect(left, top, edge(column + 1, image.width(), columns) - left, edge(row + 1, image.height(), rows) - top);
}

bool CanvasEvent(QWidget *canvas, QEvent *event, const QImage &image, std::int32_t columns, std::int32_t rows,
                 const std::function<void(const CanvasMouse &)> &mouse)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter p(canvas);
        p.drawImage(canvas->rect(), image);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // Pixel 155 on a canvas 310 wide with 31 columns becomes 15.5. While a button is held Qt
        // also reports moves outside the widget, so mouse can get values below zero or past the
        // last cell.
        const auto *m = static_cast<QMouseEvent *>(event);
        // Single precision, as the bounds the editors compare with.
        const auto x = static_cast<float>(m->position().x() * columns / std::max(1, canvas->width()));
        const auto y = static_cast<float>(m->position().y() * rows / std::max(1, canvas->height()));
        mouse(CanvasMouse{event->type(), m->button(), m->buttons(), x, y});
        return true;
    }
    default:
        return false;
    }
}

std::int32_t TypedCharacter(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return -1;
    default:
        break;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return -1;
    return text.at(0).unicode();
}

std::int32_t ConfirmKey(const QKeyEvent &event)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        return 0;
    }
}

void RetypeKey(QWidget *box, const QKeyEvent &event, QChar character)
{
    // sendEvent delivers before it returns, so the event can live on the stack. Event filters on
    // box see this press as well, and one that calls RetypeKey must let it through or it would
    // recurse.
    QKeyEvent again(QEvent::KeyPress, event.key(), event.modifiers() & ~Qt::ShiftModifier, QString(character),
                    event.isAutoRepeat(), static_cast<ushort>(event.count()));
    QApplication::sendEvent(box, &again);
}

} // namespace orvo::icons
