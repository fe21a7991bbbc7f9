/*
 * Edits a small two-colour icon that is held twice: as cells in m_BoxFlag, which are what gets
 * saved, and as a picture in m_Canvas. Pen strokes pass through eventFilter and the PicCanvas
 * handlers to paintCell, which changes both; rendered text and opened files replace the cells, and
 * m_DrawCanvas then repaints the picture from them. m_Tool decides whether text changes may touch
 * the icon, so it has to leave text mode before the text is cleared. m_FileName can be a mere
 * proposal; m_HasFileName tells whether an open or a save has succeeded with it.
 */
#include "app/sarvel/controls/kvSarvelIconEdit.h"

#include "app/foundation/StepLog.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

#include "app/foundation/CFileDlg.h"
#include "app/foundation/ErrorTrap.h"
#include "app/model/CBitmap.h"
#include "app/model/CBmpToTesselIcon.h"
#include "app/widgets/icons/IconSupport.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSarvelIconEdit";
#define ICON_PROC(name) "OrvoTovrin.kvSarvelIconEdit." name

// The divisions come out whole: 573 wide and 243 high. UserControl_Resize returns to this size
// after every resize.
constexpr int kWidthPx = 8595 / 15;
constexpr int kHeightPx = 3645 / 15;
constexpr std::int32_t kOpenFlags = CFileDlg::kFileMustExist | CFileDlg::kExplorer | 0x200000; // long names
constexpr std::int32_t kSaveFlags = CFileDlg::kOverwritePrompt | CFileDlg::kExplorer | 0x200000;
const QString kBmpFilter = QStringLiteral("Bitmap File (*.bmp)|*.bmp");
const QString kBorderStyleKey = QStringLiteral("BorderStyle");
const QString kEnabledKey = QStringLiteral("Enabled");

// A static inside a function is built on the first call, so the factory can be set during start-up
// whatever order the files are initialised in. It is empty until SetTextEntryFactory fills it.
kvSarvelIconEdit::TextEntryFactory &textEntryFactory()
{
    static kvSarvelIconEdit::TextEntryFactory factory;
    return factory;
}

QString iconFolder() { return orvo::platform::applicationFolder() + QStringLiteral("/Icons/Sarvel Icons"); }

// Both file dialogs look at bitmap files in the icons folder.
void prepareDialog(CFileDlg &dlg, const QString &title, std::int32_t flags, QWidget *owner)
{
    dlg.SetDialogTitle(title);
    dlg.SetFilter(kBmpFilter);
    dlg.SetDefaultExt(QStringLiteral("bmp"));
    dlg.SetFlags(flags);
    dlg.SetInitDir(iconFolder());
    dlg.SetHwnd(owner);
}

// A pencil whose point is the hot spot (11, 20) of a 32 x 32 pointer.
QCursor pencilCursor()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({QPoint(11, 20), QPoint(13, 14), QPoint(25, 2), QPoint(29, 6), QPoint(17, 18)}));
    p.drawLine(13, 14, 17, 18);
    return QCursor(picture, 11, 20);
}

// Every value other than kWhite comes out black.
QColor rgb(std::uint32_t colour) { return colour == kvSarvelIconEdit::kWhite ? Qt::white : Qt::black; }

// The number is also kept as a property, where it can be read back without taking the style sheet
// apart.
void showSwatch(QLabel *swatch, std::uint32_t colour)
{
    swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(rgb(colour).name()));
    swatch->setProperty("swatchColour", colour);
}
} // namespace

// Only editors built afterwards are affected, since the constructor asks for the factory once.
void kvSarvelIconEdit::SetTextEntryFactory(TextEntryFactory factory) { textEntryFactory() = std::move(factory); }

kvSarvelIconEdit::kvSarvelIconEdit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelIconEdit"));
    // Without tracking, moves with no button held would not arrive and the pointer panels could
    // not be reset beside the canvas.
    setMouseTracking(true);
    // The cells need their full size from the start: paintCell writes into them by index, and
    // kvtxtIcon_Change accepts rendered text only if it has the same number of cells.
    m_BoxFlag = MBmpToSarvelIcon::GetBlankSarvelIcon();

    m_ToolBar = new QToolBar(this);
    m_ToolBar->setObjectName(QStringLiteral("ToolBarIconBuilder"));
    // The tools have to exist before the first call of Button, which searches the tool bar for
    // them.
    orvo::icons::AddIconTools(*m_ToolBar, this, [this](const QString &key) { ToolBarIconBuilder_ButtonClick(key); });

    m_Frame1 = new QGroupBox(QStringLiteral("Black"), this);
    m_Frame1->setObjectName(QStringLiteral("Frame1"));
    m_PicBlack = new QLabel(m_Frame1);
    m_PicBlack->setObjectName(QStringLiteral("PicBlack"));
    m_PicWhite = new QLabel(m_Frame1);
    m_PicWhite->setObjectName(QStringLiteral("PicWhite"));
    m_PicWhite->setGeometry(26, 30, 28, 28);
    m_PicBlack->setGeometry(12, 18, 28, 28); // above, up and to the left
    for (QLabel *swatch : {m_PicBlack, m_PicWhite})
        swatch->installEventFilter(this);
    // These are only the starting colours. Once the pen changes, m_PicBlack shows the pen's colour
    // and m_PicWhite the opposite one, whatever their names say.
    showSwatch(m_PicBlack, kBlack);
    showSwatch(m_PicWhite, kWhite);

    if (textEntryFactory())
        m_kvTxtIcon = textEntryFactory()(this);
    // The factory may be unset or may return null; in both cases the text tool is greyed out and
    // the rest of the editor works without it.
    if (m_kvTxtIcon) {
        QWidget *entry = m_kvTxtIcon->Widget();
        entry->setObjectName(QStringLiteral("kvTxtIcon"));
        QFont terminal(QStringLiteral("Terminal"));
        terminal.setPointSize(12);
        m_kvTxtIcon->SetFont(terminal);
        m_kvTxtIcon->Changed = [this] { kvtxtIcon_Change(); };
    } else {
        Button(QStringLiteral("Txt"))->setEnabled(false);
    }

    m_Line1 = new QFrame(this);
    m_Line1->setObjectName(QStringLiteral("Line1"));
    m_Line1->setFrameShape(QFrame::VLine);

    m_PicCanvas = new QWidget(this);
    m_PicCanvas->setObjectName(QStringLiteral("PicCanvas"));
    m_PicCanvas->setMouseTracking(true);
    m_PicCanvas->setCursor(pencilCursor());
    m_PicCanvas->installEventFilter(this);
    // 31 x 14 by 9 x 14 gives 434 x 126 pixels, the same size as the canvas widget placed below,
    // so picture and widget coordinates agree.
    m_Canvas = QImage(kColumns * kCellPixels, kRows * kCellPixels, QImage::Format_RGB32);
    m_Canvas.fill(palette().color(QPalette::Base));

    m_StatusBar = new QStatusBar(this);
    m_StatusBar->setObjectName(QStringLiteral("SBIconEdit"));
    m_StatusBar->setSizeGripEnabled(false);
    for (int p = 0; p < 3; ++p) {
        m_Panels[p] = new QLabel(m_StatusBar);
        // Only the file name panel stretches; the two pointer panels take what their text needs.
        m_StatusBar->addWidget(m_Panels[p], p == 0 ? 1 : 0);
    }

    // The fixed places of the parts.
    const int toolHeight = 28;
    const int statusHeight = 20;
    m_ToolBar->setGeometry(0, 0, kWidthPx, toolHeight);
    m_Frame1->setGeometry(6, toolHeight + 4, 112, 66);
    if (m_kvTxtIcon)
        m_kvTxtIcon->Widget()->setGeometry(6, toolHeight + 78, 112, 32);
    m_Line1->setGeometry(124, toolHeight + 4, 4, kRows * kCellPixels);
    m_PicCanvas->setGeometry(132, toolHeight + 4, kColumns * kCellPixels, kRows * kCellPixels);
    m_StatusBar->setGeometry(0, kHeightPx - statusHeight, kWidthPx, statusHeight);
    resize(kWidthPx, kHeightPx);
    m_DrawCanvasGrid();
}

kvSarvelIconEdit::~kvSarvelIconEdit() = default;

// Finds the action by its object name and gives null when there is none. The constructor and
// m_NewBmp use the result unchecked, so "Txt" and "Pen" have to remain names of tools.
QAction *kvSarvelIconEdit::Button(const QString &key) const { return m_ToolBar->findChild<QAction *>(key); }

QString kvSarvelIconEdit::StatusText(int panel) const
{
    // Panels are counted from 1 to 3. For the first one the tool tip is returned, because its
    // visible text may be shortened.
    return panel == 1 ? m_Panels[0]->toolTip() : m_Panels[panel - 1]->text();
}

void kvSarvelIconEdit::showFileName()
{
    // A long path is shortened in its middle to fit the panel beside the
    // two pointer panels; the whole path is the panel's tool tip.
    QLabel *panel = m_Panels[0];
    const QFontMetrics fm = panel->fontMetrics();
    // If "X: 0000" is 45 pixels wide, 573 - 90 - 40 leaves 443 for the name. The lower bound of 40
    // keeps some room with a very large font.
    const int room = std::max(40, kWidthPx - 2 * fm.horizontalAdvance(QStringLiteral("X: 0000")) - 40);
    panel->setText(fm.elidedText(m_FileName, Qt::ElideMiddle, room));
    panel->setToolTip(m_FileName);
}

// --- properties -------------------------------------------------------------

void kvSarvelIconEdit::Refresh()
{
    // A failing part is of no interest: the next paint shows it.
    for (QWidget *w : {static_cast<QWidget *>(m_ToolBar), static_cast<QWidget *>(m_Frame1),
                       static_cast<QWidget *>(m_PicBlack), static_cast<QWidget *>(m_PicWhite),
                       static_cast<QWidget *>(m_Line1), m_PicCanvas, static_cast<QWidget *>(m_StatusBar)})
        w->update();
    if (m_kvTxtIcon)
        m_kvTxtIcon->Widget()->update();
}

void kvSarvelIconEdit::SetBorderStyle(std::int16_t style)
{
    orvo::trapped(kModule, ICON_PROC("BorderStyle"), [&] {
        // The value is checked before anything is stored, so a refused style leaves the field and
        // the border as they were.
        if (style != 0 && style != 1)
            orvo::raise(380, QStringLiteral("Invalid property value"));
        m_BorderStyle = style;
        // The selector is the object name given in the constructor, which keeps the rule from
        // applying to the child widgets; renaming the object would lose the border.
        setStyleSheet(style == 1 ? QStringLiteral("#kvSarvelIconEdit { border: 1px solid black; }") : QString());
        m_site.PropertyChanged(kBorderStyleKey);
    });
}

void kvSarvelIconEdit::SetEnabled(bool enabled)
{
    orvo::trapped(kModule, ICON_PROC("Enabled"), [&] {
        // Enabled() reads the flag that this call sets on the widget itself, not the effective
        // state. A host window that is disabled as a whole therefore does not get the editor
        // stored as disabled.
        setEnabled(enabled);
        m_site.PropertyChanged(kEnabledKey);
    });
}

void kvSarvelIconEdit::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    orvo::StepLog run(kModule, ICON_PROC("UserControl_ReadProperties"), orvo::StepLog::Text::Bare);
    // In a designer the icon, the pen and the file name are left alone and only the stored
    // settings are read.
    if (m_site.UserMode())
        run.step([&] { m_NewBmp(); });
    run.step([&] { SetBorderStyle(bag.Read<std::int16_t>(kBorderStyleKey, 1)); });
    run.step([&] { SetEnabled(bag.Read<bool>(kEnabledKey, true)); });
    // Comes last because both setters above report a change, and loading should not count as one.
    m_site.ClearChanged();
}

void kvSarvelIconEdit::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::StepLog run(kModule, ICON_PROC("UserControl_WriteProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { bag.Write<std::int16_t>(kBorderStyleKey, m_BorderStyle, 1); });
    run.step([&] { bag.Write<bool>(kEnabledKey, Enabled(), true); });
}

// --- drawing ----------------------------------------------------------------

bool kvSarvelIconEdit::m_IsBoxFlagNdxOK(std::int32_t index) { return index >= 0 && index <= 287; }

// Takes a position in cells, not pixels: (4.7, 2.3) gives 4 * 9 + 2 = 38. floor is used rather
// than a plain cast so that -0.5 becomes -1 and not cell 0. A y of 9 or more runs on into the next
// column, so a valid index does not prove that the position was on the canvas.
std::int32_t kvSarvelIconEdit::m_GetBoxFlagNDX(float x, float y)
{
    return static_cast<std::int32_t>(std::floor(x)) * kRows + static_cast<std::int32_t>(std::floor(y));
}

// Changes the picture only; the caller looks after m_BoxFlag. An index outside 0..287 draws
// nothing.
void kvSarvelIconEdit::m_DrawSquare(std::int32_t index, std::uint32_t colour)
{
    orvo::trapped(kModule, ICON_PROC("m_DrawSquare"), [&] {
        if (!m_IsBoxFlagNdxOK(index))
            return;
        QPainter p(&m_Canvas);
        // The index is taken apart again: 38 gives column 4 and row 2. The fill can cover grid
        // lines, so callers redraw the grid after it.
        p.fillRect(orvo::icons::CellRect(m_Canvas.size(), kColumns, kRows, index / kRows, index % kRows), rgb(colour));
    });
    m_PicCanvas->update();
}

void kvSarvelIconEdit::m_DrawCanvasGrid()
{
    orvo::trapped(kModule, ICON_PROC("m_DrawCanvasGrid"), [&] {
        // The painter lives only inside the lambda. An image takes one active painter at a time,
        // so no caller may hold its own on m_Canvas while calling the drawing methods.
        QPainter p(&m_Canvas);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        const int w = m_Canvas.width();
        const int h = m_Canvas.height();
        // Counting from 1 draws the inner lines only, every 14 pixels, with none along the left or
        // upper edge.
        for (int i = 1; i < kRows; ++i)
            p.drawLine(0, i * h / kRows, w, i * h / kRows);
        for (int i = 1; i < kColumns; ++i)
            p.drawLine(i * w / kColumns, 0, i * w / kColumns, h);
    });
    m_PicCanvas->update();
}

void kvSarvelIconEdit::m_DrawCanvas()
{
    orvo::trapped(kModule, ICON_PROC("m_DrawCanvas"), [&] {
        // Stops at 279 cells, so the hidden column 31 (indexes 279 to 287) is kept in the data but
        // not drawn.
        for (std::int32_t i = 0; i < kColumns * kRows; ++i) {
            // A cell with a value other than 0 or 1 leaves its square as it was.
            if (m_BoxFlag[i] == 0)
                m_DrawSquare(i, kBlack);
            else if (m_BoxFlag[i] == 1)
                m_DrawSquare(i, kWhite);
        }
        m_DrawCanvasGrid();
    });
}

// Empties both copies of the icon together. The pen, the tool and the file name stay, and the
// picture gets the palette's background colour instead of being drawn from the blank cells.
void kvSarvelIconEdit::m_CleanSlate()
{
    orvo::trapped(kModule, ICON_PROC("m_CleanSlate"), [&] {
        m_Canvas.fill(palette().color(QPalette::Base));
        m_BoxFlag = MBmpToSarvelIcon::GetBlankSarvelIcon();
        m_DrawCanvasGrid();
    });
}

// --- the pen ----------------------------------------------------------------

std::uint32_t kvSarvelIconEdit::strokeColor(Qt::MouseButton button) const
{
    // The left button draws with the pen's colour and any other button with the opposite one, so
    // the right button can undo a stroke without a change of pen.
    if (button == Qt::LeftButton)
        return m_PenColor;
    return m_PenColor == kBlack ? kWhite : kBlack;
}

// The one place where the pen changes the icon; it keeps picture and cells in step.
void kvSarvelIconEdit::paintCell(float x, float y, std::uint32_t colour)
{
    const std::int32_t index = m_GetBoxFlagNDX(x, y);
    m_DrawSquare(index, colour);
    // m_DrawSquare refuses a bad index by itself, but this write has no such check of its own.
    if (m_IsBoxFlagNdxOK(index))
        m_BoxFlag[index] = colour == kWhite ? 1 : 0;
}

void kvSarvelIconEdit::PicCanvas_MouseDown(Qt::MouseButton button, float x, float y)
{
    orvo::trapped(kModule, ICON_PROC("PicCanvas_MouseDown"), [&] {
        // A press paints a single cell. The grid lines it covers come back with the next painted
        // move or with the release.
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return;
        paintCell(x, y, strokeColor(button));
    });
}

void kvSarvelIconEdit::PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y)
{
    orvo::trapped(kModule, ICON_PROC("PicCanvas_MouseMove"), [&] {
        // The panels follow the pointer even when nothing is painted.
        m_Panels[1]->setText(QStringLiteral("X: %1").arg(static_cast<std::int32_t>(std::floor(x))));
        m_Panels[2]->setText(QStringLiteral("Y: %1").arg(static_cast<std::int32_t>(std::floor(y))));
        // The whole button set is compared, so moving with no button or with both held paints
        // nothing.
        if (buttons != Qt::LeftButton && buttons != Qt::RightButton)
            return;
        // While a button is held, moves keep arriving from outside the canvas. Without this test y
        // = 9.2 in column 4 would give index 45 and paint row 0 of column 5. The limits end just
        // short of 31 and 9, so x = 30.95 is left out too.
        if (!(x >= 0.0f && x <= 30.9f && y >= 0.0f && y <= 8.9f))
            return;
        paintCell(x, y, strokeColor(buttons == Qt::LeftButton ? Qt::LeftButton : Qt::RightButton));
        m_DrawCanvasGrid();
    });
}

void kvSarvelIconEdit::PicCanvas_MouseUp() { m_DrawCanvasGrid(); }

// Pen, swatches and frame title change together here. Setting m_PenColor alone, as m_NewBmp does
// in one step, leaves the display behind until this is called.
void kvSarvelIconEdit::m_SetPenColor(std::uint32_t pen)
{
    m_PenColor = pen;
    showSwatch(m_PicBlack, pen);
    showSwatch(m_PicWhite, pen == kBlack ? kWhite : kBlack);
    m_Frame1->setTitle(pen == kBlack ? QStringLiteral("Black") : QStringLiteral("White"));
}

void kvSarvelIconEdit::PicSwatch_Click()
{
    // A click on either swatch swaps the two colours; it does not choose the colour of the swatch
    // that was hit.
    orvo::trapped(kModule, ICON_PROC("PicBlack_Click"), [&] { m_SetPenColor(m_PenColor == kBlack ? kWhite : kBlack); });
}

void kvSarvelIconEdit::UserControl_MouseMove()
{
    // The pointer is over the editor's own surface and not over the canvas, so there are no cell
    // coordinates to show.
    m_Panels[1]->setText(QStringLiteral("X: ---"));
    m_Panels[2]->setText(QStringLiteral("Y: ---"));
}

void kvSarvelIconEdit::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    UserControl_MouseMove();
}

bool kvSarvelIconEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_PicCanvas) {
        const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                             event->type() == QEvent::MouseButtonRelease;
        // An event filter runs before the widget's own test for being disabled, so without this
        // the pen would go on drawing.
        if (isMouse && !m_PicCanvas->isEnabled())
            return true; // the text tool is on
        // When the helper has dealt with the event, filtering ends there; otherwise the base class
        // decides.
        return orvo::icons::CanvasEvent(m_PicCanvas, event, m_Canvas, kColumns, kRows,
                                        [this](const orvo::icons::CanvasMouse &m) {
                                            if (m.type == QEvent::MouseButtonPress)
                                                PicCanvas_MouseDown(m.button, m.x, m.y);
                                            else if (m.type == QEvent::MouseMove)
                                                PicCanvas_MouseMove(m.buttons, m.x, m.y);
                                            else
                                                PicCanvas_MouseUp();
                                        }) ||
               QWidget::eventFilter(watched, event);
    }
    // Any mouse button counts, and the release is not passed on to the label.
    if ((watched == m_PicBlack || watched == m_PicWhite) && event->type() == QEvent::MouseButtonRelease) {
        PicSwatch_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// --- tools ------------------------------------------------------------------

void kvSarvelIconEdit::m_EnableTextTool()
{
    // Nothing here is worth a log entry (the entry may not take the focus).
    try {
        // Set before the entry is enabled, so that changes of its text are accepted from then on.
        // The canvas is disabled last, which is what stops the pen.
        m_Tool = 1;
        if (m_kvTxtIcon) {
            m_kvTxtIcon->SetEnabled(true);
            m_kvTxtIcon->SetFocus();
        }
        m_SetPenColor(kBlack);
        m_PicCanvas->setEnabled(false);
    } catch (...) {
    }
}

void kvSarvelIconEdit::m_EnablePenTool()
{
    orvo::trapped(kModule, ICON_PROC("m_EnablePenTool"), [&] {
        // The order matters: clearing the text below can call kvtxtIcon_Change, which would wipe
        // the icon if the text tool still counted as on. With 0 set first the call is ignored, and
        // an icon made from text or just opened survives the switch to the pen.
        m_Tool = 0;
        if (m_kvTxtIcon) {
            m_kvTxtIcon->SetEnabled(false);
            m_kvTxtIcon->SetText(QString());
        }
        m_PicCanvas->setEnabled(true);
    });
}

void kvSarvelIconEdit::kvtxtIcon_Change()
{
    orvo::trapped(kModule, ICON_PROC("kvtxtIcon_Change"), [&] {
        // Ignores changes made while the pen is in use, such as the clearing done by
        // m_EnablePenTool.
        if (m_Tool != 1)
            return;
        orvo::model::CBitmap bitmap;
        if (bitmap.GetBmpFromData(m_kvTxtIcon->GetBitmapData())) {
            ByteArray cells = MBmpToSarvelIcon::BmpToSarvelIcon(bitmap.DataBytes());
            // The cells are replaced only by a set of the same size, since the drawing and saving
            // code relies on it. Empty text, unreadable data or a wrong size all end at
            // m_CleanSlate below.
            if (cells.size() == m_BoxFlag.size()) {
                m_BoxFlag = std::move(cells);
                m_DrawCanvas();
                m_DrawCanvasGrid();
                return;
            }
        }
        m_CleanSlate();
    });
}

void kvSarvelIconEdit::ToolBarIconBuilder_ButtonClick(const QString &key)
{
    orvo::trapped(kModule, ICON_PROC("ToolBarIconBuilder_ButtonClick"), [&] {
        // The actions are matched by position: new, open, save, save as, pen, text. Swapping two
        // of them would still compile.
        orvo::icons::RunIconTool(key, m_HasFileName,
                                 {[this] { m_NewBmp(); }, [this] { m_OpenFile(); },
                                  [this] { m_SaveBitmap(m_FileName); }, [this] { m_SaveFileAs(); },
                                  [this] { m_EnablePenTool(); }, [this] { m_EnableTextTool(); }});
    });
}

// --- files ------------------------------------------------------------------

void kvSarvelIconEdit::m_NewBmp()
{
    // Each part runs as a step of its own. The pen tool comes first, so that clearing the text
    // cannot disturb the fresh slate.
    orvo::StepLog run(kModule, ICON_PROC("m_NewBmp"), orvo::StepLog::Text::Bare);
    run.step([&] {
        Button(QStringLiteral("Pen"))->setChecked(true);
        // Waiting events are handled here, while the old icon is still in place; whatever they
        // draw is wiped by the steps that follow.
        QApplication::processEvents();
        m_EnablePenTool();
    });
    run.step([&] {
        m_PenColor = kBlack;
        m_CleanSlate();
    });
    run.step([&] { m_SetPenColor(kBlack); });
    run.step([&] {
        m_Canvas.fill(palette().color(QPalette::Base));
        m_CleanSlate();
    });
    // This path is only what Save As proposes, as nothing has been written there; m_HasFileName
    // therefore goes to false.
    m_FileName = iconFolder() + QStringLiteral("/untitled.bmp");
    showFileName();
    m_HasFileName = false;
}

void kvSarvelIconEdit::m_OpenFile()
{
    orvo::trapped(kModule, ICON_PROC("m_OpenFile"), [&] {
        CFileDlg dlg;
        prepareDialog(dlg, QStringLiteral("Open"), kOpenFlags, this);
        // Cancelling leaves icon and name untouched. After a choice the old icon is gone, even if
        // the file then turns out to be unusable.
        if (!dlg.ShowOpen())
            return;
        m_CleanSlate();
        m_FileName = dlg.FileName();
        if (m_OpenBmpFile(m_FileName)) {
            m_HasFileName = true;
            showFileName();
            // Called after loading; it clears any text left in the entry without harming the new
            // icon.
            m_EnablePenTool();
        } else {
            orvo::ui::MsgBox(QStringLiteral("File is not a valid Sarvel Bitmap"), orvo::ui::MsgButtons::OkOnly);
            m_HasFileName = false;
        }
    });
}

bool kvSarvelIconEdit::m_OpenBmpFile(const QString &path)
{
    // The false is the result when reading fails with an error; a file that yields no cells gives
    // false as well. In both cases the cells are not replaced.
    return orvo::trapped(kModule, ICON_PROC("m_OpenBmpFile"), false, [&] {
        ByteArray cells = orvo::icons::ReadEightZoneIcon(path, &MBmpToSarvelIcon::BmpToSarvelIcon);
        if (cells.empty())
            return false;
        m_BoxFlag = std::move(cells);
        m_DrawCanvas();
        m_DrawCanvasGrid();
        return true;
    });
}

void kvSarvelIconEdit::m_SaveFileAs()
{
    orvo::trapped(kModule, ICON_PROC("m_SaveFileAs"), [&] {
        CFileDlg dlg;
        prepareDialog(dlg, QStringLiteral("Save As..."), kSaveFlags, this);
        dlg.SetFileName(m_FileName);
        if (!dlg.ShowSave())
            return;
        m_FileName = dlg.FileName();
        // The name counts as a real file only once the write has succeeded, and only then does the
        // panel show it.
        m_HasFileName = m_SaveBitmap(m_FileName);
        if (m_HasFileName)
            showFileName();
    });
}

bool kvSarvelIconEdit::m_SaveBitmap(const QString &path)
{
    // An error during the write is caught here and becomes false, so the user gets a message and
    // the caller an answer instead of an exception.
    const bool written = orvo::trapped(kModule, ICON_PROC("m_SaveBitmap"), false, [&] {
        orvo::icons::WriteWholeFile(path, m_GetBmpBytes());
        return true;
    });
    if (!written)
        orvo::ui::MsgBox(QStringLiteral("The icon could not be saved to ") + path, orvo::ui::MsgButtons::OkOnly,
                         orvo::ui::MsgIcon::Exclamation);
    return written;
}

ByteArray kvSarvelIconEdit::m_GetBmpBytes() const
{
    // 36 bytes are 9 rows of 32 pixels at one bit each, 4 bytes a row. The lookup can therefore be
    // asked for column 31, whose last cell is 31 * 9 + 8 = 287, the end of the cells.
    return orvo::icons::MonoBmpFile(kRows, 36, [this](std::int32_t column, std::int32_t row) {
        return m_BoxFlag[static_cast<std::size_t>(column * kRows + row)] == 1;
    });
}

// --- size -------------------------------------------------------------------

void kvSarvelIconEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvSarvelIconEdit::UserControl_Resize()
{
    // The resize below can send another resize event before it returns; that nested call ends
    // here.
    if (m_InResize)
        return;
    m_InResize = true;
    orvo::trapped(kModule, ICON_PROC("UserControl_Resize"), [&] { resize(kWidthPx, kHeightPx); });
    // Stands after the trapped call, so an error caught in there does not leave the guard set and
    // block later resizes.
    m_InResize = false;
}

} // namespace orvo::sarvel
