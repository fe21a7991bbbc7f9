/*
 * Runs a form on which a 31 x 10 black and white icon is painted by mouse, typed as text, or read
 * from and saved to a bitmap file. The box flags in m_IconTxt hold the icon, 0 for black and
 * nonzero for white; m_Canvas is only their picture. Mouse events come through eventFilter and
 * change flag and cell together, while typed text and opened files change the flags and then
 * redraw the canvas from them. A timer builds the preview from the same bytes a save writes.
 * Form_Load creates m_IconTxt, so it has to run before any of this.
 */
#include "app/widgets/icons/frmIconBuilder.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <cmath>

#include "app/foundation/CFileDlg.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/model/CBitmap.h"
#include "app/widgets/WidgetSupport.h"
#include "app/widgets/icons/CLunetIconTxt.h"
#include "app/widgets/icons/IconSupport.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.frmIconBuilder";
// The icon shows 31 * 10 = 310 boxes. The larger count also covers boxes 310 to 319, which
// mnuOpen_Click fills from the padding bit of each file row.
constexpr std::int32_t kColumns = 31, kRows = 10, kBoxes = 500;
constexpr std::int32_t kHideReadOnly = 0x4, kLongNames = 0x200000;
const QString kFilter = QStringLiteral("Bitmap File (*.bmp) |*.bmp");

using orvo::platform::twipsToPixels;

QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// The colour shows only because the constructor turns on autoFillBackground for both swatches; a
// QLabel does not paint its Window colour otherwise.
void paintSwatch(QLabel *swatch, const QColor &colour)
{
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, colour);
    swatch->setPalette(p);
}

void setBoxColour(QLineEdit *box, const QColor &colour)
{
    // A line edit paints its field with the Base role, so Window would not change it.
    QPalette p = box->palette();
    p.setColor(QPalette::Base, colour);
    box->setPalette(p);
}

// The open and save dialogs of the icon folder, owned by the main window.
void prepareDialog(CFileDlg &dlg, const QString &title, std::int32_t flags, const QString &folder)
{
    dlg.SetDialogTitle(title);
    dlg.SetInitDir(folder);
    dlg.SetFilter(kFilter);
    dlg.SetFlags(flags | kHideReadOnly | CFileDlg::kExplorer | kLongNames);
    // Without main window services the dialog gets a null owner handle.
    IMainWindowServices *main = modGeneral::MainWindowServices();
    dlg.SetHwnd(main ? main->WindowHandle() : nullptr);
}
} // namespace

// Serves as the mark for "no file yet": tmrPreview_Timer compares m_FileName with it and then
// clears m_HasFile.
const QString frmIconBuilder::kUntitled = QStringLiteral("c:\\untitled.bmp");

// Builds the widgets first and calls Form_Load last, because Form_Load reaches the Pen action, the
// canvas, the text box, the swatches and the timer.
frmIconBuilder::frmIconBuilder(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmIconBuilder"));
    setFixedSize(twipsToPixels(8625), twipsToPixels(4185));
    // Moves must arrive with no button held, so that mouseMoveEvent can blank the coordinates once
    // the pointer is off the canvas.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    ToolBarIconBuilder = new QToolBar(this);
    ToolBarIconBuilder->setObjectName(QStringLiteral("ToolBarIconBuilder"));
    ToolBarIconBuilder->setGeometry(0, 0, width(), twipsToPixels(900));
    ToolBarIconBuilder->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_Tools = orvo::icons::AddIconTools(*ToolBarIconBuilder, this,
                                        [this](const QString &key) { ToolBarIconBuilder_ButtonClick(key); });

    PicCanvas = new QWidget(this);
    PicCanvas->setObjectName(QStringLiteral("PicCanvas"));
    PicCanvas->setGeometry(twips(2025, 1335, 6200, 2000));
    PicCanvas->setMouseTracking(true);
    PicCanvas->installEventFilter(this);
    // The image takes the canvas size, so the geometry has to be set before this line.
    m_Canvas = QImage(PicCanvas->size(), QImage::Format_RGB32);
    m_Canvas.fill(Qt::white);

    Frame1 = new QGroupBox(QStringLiteral("Black"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(195, 1095, 1215, 855));
    PicWhite = new QLabel(this);
    PicWhite->setObjectName(QStringLiteral("PicWhite"));
    PicWhite->setGeometry(twips(735, 1530, 495, 375));
    PicBlack = new QLabel(this);
    PicBlack->setObjectName(QStringLiteral("PicBlack"));
    // The two swatches overlap. PicBlack is created later and so lies in front, which is why
    // m_ShowPen gives it the current pen colour.
    PicBlack->setGeometry(twips(555, 1410, 495, 375));
    for (QLabel *swatch : {PicWhite, PicBlack}) {
        swatch->setAutoFillBackground(true);
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        // QLabel has no click signal; eventFilter takes the mouse release as the click.
        swatch->installEventFilter(this);
    }

    txtIcon = new QLineEdit(this);
    txtIcon->setObjectName(QStringLiteral("txtIcon"));
    txtIcon->setGeometry(twips(195, 2130, 1215, 450));
    txtIcon->setAlignment(Qt::AlignCenter);
    QFont terminal(QStringLiteral("Terminal"));
    terminal.setFamilies({QStringLiteral("Terminal"), QStringLiteral("Terminus"), QStringLiteral("DejaVu Sans Mono")});
    terminal.setStyleHint(QFont::TypeWriter);
    terminal.setPointSizeF(13.5);
    txtIcon->setFont(terminal);
    // textChanged also fires for setText, so clearing the text in Form_Load redraws the icon when
    // there was text to clear.
    connect(txtIcon, &QLineEdit::textChanged, this, [this] { txtIcon_Change(); });

    Frame2 = new QGroupBox(QStringLiteral("Preview"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twips(195, 2670, 1215, 975));
    imgPreview = new QLabel(Frame2);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setGeometry(twips(120, 375, 975, 315));
    imgPreview->setScaledContents(true);
    imgPreview->setFrameStyle(QFrame::Box | QFrame::Plain);

    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::VLine);
    Line1->setLineWidth(3);
    Line1->setGeometry(twipsToPixels(1860) - 1, twipsToPixels(945), 3, twipsToPixels(3795 - 945));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_Panels[i] = new QLabel(StatusBar1);
        m_Panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        // Only the first panel stretches, which keeps the two coordinate panels at the right end.
        StatusBar1->addWidget(m_Panels[i], i == 0 ? 1 : 0);
    }
    m_Panels[0]->setText(QStringLiteral("Icon Editor"));
    const int barHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);

    tmrPreview = new QTimer(this);
    tmrPreview->setObjectName(QStringLiteral("tmrPreview"));
    connect(tmrPreview, &QTimer::timeout, this, [this] { tmrPreview_Timer(); });

    Form_Load();
}

// Runs while the child widgets still exist, so m_IconTxt is released before the text box it was
// given.
frmIconBuilder::~frmIconBuilder() { Form_Unload(); }

QString frmIconBuilder::IconFolder()
{
    return orvo::platform::applicationFolder() + QStringLiteral("/Icons/Lunet Icons");
}

// ---- Setting up

void frmIconBuilder::Form_Load()
{
    // Runs from the constructor and again from mnuNew_Click, where the new object replaces the one
    // with the old icon. It must come first, since the steps below write through m_IconTxt.
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.Form_Load", [&] {
        m_IconTxt = std::make_unique<CLunetIconTxt>();
        m_IconTxt->SetTxtBox(txtIcon);
    });
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.Form_Load", [&] {
        findChild<QAction *>(QStringLiteral("Pen"))->setChecked(true);
        // On a New the preview timer is still running and may tick here; m_IconTxt already exists
        // by then.
        QCoreApplication::processEvents();
    });
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.Form_Load", [&] {
        // Boxes run down each column, and -1 makes them white: box 123 lies at column 12, row 3.
        for (std::int32_t i = 0; i < kBoxes; ++i) {
            m_IconTxt->SetBoxFlag(i, -1);
            m_IconTxt->SetBoxLeft(i, i / kRows);
            m_IconTxt->SetBoxTop(i, i % kRows);
        }
    });
    // setChecked above does not emit triggered, so the pen tool has to be switched on by hand.
    m_EnablePenTool();
    m_DrawCanvasGrid();
    m_ShowPen(false);
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.Form_Load", [&] {
        txtIcon->setText(QString());
        txtIcon->setMaxLength(4);
        txtIcon->setEnabled(false);
        setBoxColour(txtIcon, orvo::widgets::OleColor(orvo::widgets::SysColor(11)));
        m_FileName = kUntitled;
    });
    // Called at once instead of waiting for the first tick. With m_FileName just set to kUntitled
    // it also clears m_HasFile, so the next Save goes through Save As.
    tmrPreview_Timer();
    tmrPreview->start(500);
}

void frmIconBuilder::Form_Unload()
{
    orvo::trapped("OrvoTovrin.frmIconBuilder", "OrvoTovrin.frmIconBuilder.Form_Unload", [&] {
        // The timer stops first because tmrPreview_Timer uses m_IconTxt without a null test.
        tmrPreview->stop();
        m_IconTxt.reset();
    });
}

void frmIconBuilder::ToolBarIconBuilder_ButtonClick(const QString &key)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.ToolBarIconBuilder_ButtonClick", [&] {
        // The functions are matched by position, so their order must stay that of the IconTools
        // fields: create, open, save, saveAs, pen, text.
        orvo::icons::RunIconTool(key, m_HasFile,
                                 {[this] { mnuNew_Click(); }, [this] { mnuOpen_Click(); },
                                  [this] { SaveBitmap(m_FileName); }, [this] { mnuSaveAs_Click(); },
                                  [this] { m_EnablePenTool(); }, [this] { m_EnableTextTool(); }});
    });
}

void frmIconBuilder::mnuNew_Click()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.mnuNew_Click", [&] {
        // Form_Load draws the grid but erases no cells, so the old picture has to go first.
        m_ClearCanvas();
        Form_Load();
    });
}

// ---- Tools and pen colour

void frmIconBuilder::m_ShowPen(bool white)
{
    // PicBlack shows the current pen and PicWhite the other colour, whatever their names say. With
    // a white pen PicBlack is therefore painted white.
    m_PenWhite = white;
    paintSwatch(PicBlack, white ? Qt::white : Qt::black);
    paintSwatch(PicWhite, white ? Qt::black : Qt::white);
    Frame1->setTitle(white ? QStringLiteral("White") : QStringLiteral("Black"));
}

void frmIconBuilder::PicSwatch_Click(const char *procedure)
{
    // A click on either swatch swaps the pen; procedure only tells trapped which handler ran.
    orvo::trapped(kModule, procedure, [&] { m_ShowPen(!m_PenWhite); });
}

void frmIconBuilder::m_EnableTextTool()
{
    orvo::trapped("Project1.frmIconBuilder", "Project1.frmIconBuilder.m_EnableTextTool", [&] {
        // Enabling comes before setFocus because a disabled widget cannot take the focus.
        txtIcon->setEnabled(true);
        setBoxColour(txtIcon, Qt::white);
        txtIcon->setFocus();
        m_ShowPen(false);
        // A disabled canvas still repaints, but eventFilter drops its mouse events until
        // m_EnablePenTool enables it again.
        PicCanvas->setEnabled(false);
    });
}

void frmIconBuilder::m_EnablePenTool()
{
    orvo::trapped("Project1.frmIconBuilder", "Project1.frmIconBuilder.m_EnablePenTool", [&] {
        // The boxes are left alone, so an icon made from text can be touched up with the pen.
        txtIcon->setEnabled(false);
        setBoxColour(txtIcon, orvo::widgets::OleColor(orvo::widgets::SysColor(11)));
        PicCanvas->setEnabled(true);
    });
}

// ---- The canvas

QRect frmIconBuilder::m_CellRect(std::int32_t column, std::int32_t row) const
{
    return orvo::icons::CellRect(m_Canvas.size(), kColumns, kRows, column, row);
}

void frmIconBuilder::m_DrawCanvasGrid()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.m_DrawCanvasGrid", [&] {
        QPainter p(&m_Canvas);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        // Lines start at index 1 and lie on the first pixels of a cell, leaving the left and top
        // borders of the canvas free.
        for (std::int32_t k = 1; k < kRows; ++k) {
            const int y = m_CellRect(0, k).top();
            p.drawLine(0, y, m_Canvas.width(), y);
        }
        for (std::int32_t k = 1; k < kColumns; ++k) {
            const int x = m_CellRect(k, 0).left();
            p.drawLine(x, 0, x, m_Canvas.height());
        }
        PicCanvas->update();
    });
}

void frmIconBuilder::m_DrawCell(std::int32_t box, bool white)
{
    QPainter p(&m_Canvas);
    // The fill covers the whole cell, grid lines included, so callers draw the grid again
    // afterwards.
    p.fillRect(m_CellRect(box / kRows, box % kRows), white ? Qt::white : Qt::black);
    PicCanvas->update();
}

void frmIconBuilder::m_DrawCanvas()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.m_DrawCanvas", [&] {
        // Repaints from the flags alone, then draws the grid once over the finished cells.
        for (std::int32_t box = 0; box < CLunetIconTxt::kIconBoxes; ++box)
            m_DrawCell(box, m_IconTxt->BoxFlag(box) != 0);
        m_DrawCanvasGrid();
    });
}

void frmIconBuilder::m_ClearCanvas()
{
    m_Canvas.fill(Qt::white);
    PicCanvas->update();
}

// Resets the picture but not the flags. Callers deal with those themselves: mnuOpen_Click sets
// them white beforehand, and txtIcon_Change calls DrawAlpha afterwards.
void frmIconBuilder::CleanSlate()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.CleanSlate", [&] {
        m_ClearCanvas();
        m_DrawCanvasGrid();
    });
}

// Changes value in place as well as returning its cell. Rounding before the floor matters at
// borders: 2.9996 becomes 3.0 and counts as cell 3, while 2.9994 becomes 2.999 and stays in cell
// 2.
float frmIconBuilder::ConvertAxisCoord(float &value)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.ConvertAxisCoord", 0.0f, [&] {
        // Three decimals, half to even; the whole part is the cell.
        value = static_cast<float>(std::nearbyint(static_cast<double>(value) * 1000.0) / 1000.0);
        return std::floor(value);
    });
}

// Position (12.34, 3.5) gives 12 * 10 + 3 = 123. Both arguments come back rounded.
std::int32_t frmIconBuilder::ConvertCoordtoNum(float &x, float &y)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.ConvertCoordtoNum", std::int32_t{0}, [&] {
        const auto column = static_cast<std::int32_t>(ConvertAxisCoord(x));
        const auto row = static_cast<std::int32_t>(ConvertAxisCoord(y));
        return column * kRows + row;
    });
}

void frmIconBuilder::m_Paint(float x, float y)
{
    const std::int32_t box = ConvertCoordtoNum(x, y);
    // Flag and picture change together, so the preview built from the flags agrees with the
    // canvas.
    m_IconTxt->SetBoxFlag(box, m_PenWhite ? -1 : 0);
    if (box >= 0 && box < kBoxes)
        m_DrawCell(box, m_PenWhite);
}

void frmIconBuilder::PicCanvas_MouseDown(Qt::MouseButton button, float x, float y)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.PicCanvas_MouseDown", [&] {
        if (button == Qt::LeftButton)
            m_Paint(x, y);
    });
}

void frmIconBuilder::PicCanvas_MouseMove(Qt::MouseButtons buttons, float x, float y)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.PicCanvas_MouseMove", [&] {
        // These limits keep the rounding inside the icon. A y of 9.9996 would round to 10 and land
        // on row 0 of the next column.
        if (x < 0 || x > 30.9f || y < 0 || y > 9.9f)
            return;
        // ConvertCoordtoNum rounds its arguments in place, so it works on copies and m_Paint still
        // gets the original position.
        float cx = x, cy = y;
        const std::int32_t box = ConvertCoordtoNum(cx, cy);
        m_Panels[1]->setText(QStringLiteral("X: %1").arg(box / kRows));
        // Y is shown counted from the bottom: box 123 reads X: 12, Y: 6, and the top row reads 9.
        m_Panels[2]->setText(QStringLiteral("Y: %1").arg(9 - box % kRows));
        // This compares the whole set of held buttons, so dragging with left and right together
        // does not paint.
        if (buttons == Qt::LeftButton) {
            m_Paint(x, y);
            m_DrawCanvasGrid();
        }
    });
}

void frmIconBuilder::PicCanvas_MouseUp()
{
    // A press fills its cell over the grid lines; the release puts them back.
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.PicCanvas_MouseUp", [&] { m_DrawCanvasGrid(); });
}

void frmIconBuilder::mouseMoveEvent(QMouseEvent *event)
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.Form_MouseMove", [&] {
        // eventFilter consumes the canvas's own moves, so a move that arrives here is off the
        // canvas and the last coordinates no longer hold.
        m_Panels[1]->setText(QStringLiteral("X: ---"));
        m_Panels[2]->setText(QStringLiteral("Y: ---"));
        setFocus();
    });
    QWidget::mouseMoveEvent(event);
}

// Refuses close requests, so the form ends by destruction, and that is where Form_Unload runs.
void frmIconBuilder::closeEvent(QCloseEvent *event) { event->ignore(); }

bool frmIconBuilder::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PicCanvas) {
        const auto mouse = [&](const orvo::icons::CanvasMouse &m) {
            // An event filter sees mouse events even for a disabled widget, so the text tool's
            // lock on the canvas needs this test.
            if (!PicCanvas->isEnabled())
                return;
            if (m.type == QEvent::MouseButtonPress)
                PicCanvas_MouseDown(m.button, m.x, m.y);
            else if (m.type == QEvent::MouseMove)
                PicCanvas_MouseMove(m.buttons, m.x, m.y);
            else
                PicCanvas_MouseUp();
        };
        const bool handled = orvo::icons::CanvasEvent(PicCanvas, event, m_Canvas, kColumns, kRows, mouse);
        if (handled)
            return true;
    } else if ((watched == PicBlack || watched == PicWhite) && event->type() == QEvent::MouseButtonRelease) {
        PicSwatch_Click(watched == PicBlack ? "TovrinPelvanLunet.frmIconBuilder.PicBlack_Click"
                                            : "TovrinPelvanLunet.frmIconBuilder.PicWhite_Click");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Text

void frmIconBuilder::txtIcon_Change()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.txtIcon_Change", [&] {
        // The caret goes to the end after each change, also after an edit in the middle of the
        // text.
        txtIcon->setCursorPosition(static_cast<int>(txtIcon->text().size()));
        CleanSlate();
        DrawAlpha();
    });
}

void frmIconBuilder::DrawAlpha()
{
    orvo::trapped("OrvoTovrin.frmIconBuilder", "OrvoTovrin.frmIconBuilder.DrawAlpha", [&] {
        if (!m_IconTxt)
            orvo::raise(orvo::err::ObjectNotSet);
        // m_IconTxt changes its boxes first; the canvas is then redrawn from them.
        m_IconTxt->DrawAlpha();
        m_DrawCanvas();
    });
}

void frmIconBuilder::tmrPreview_Timer()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.tmrPreview_Timer", [&] {
        orvo::model::CBitmap bitmap;
        // When the bytes give no bitmap, the previous preview stays.
        if (bitmap.GetBmpFromData(m_IconTxt->GetBmpBytes()))
            imgPreview->setPixmap(QPixmap::fromImage(bitmap.Picture()));
        if (m_FileName == kUntitled)
            m_HasFile = false;
    });
}

// ---- Files

void frmIconBuilder::DectoByte(std::uint8_t value)
{
    // Position 0 receives the highest bit, which is the leftmost pixel. For value 5, bits 0 and 2
    // are set, so positions 7 and 5 become -1 and the others 0.
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.DectoByte", [&] {
        for (std::int32_t n = 0; n < 8; ++n)
            m_IconTxt->SetBitOfByte(7 - n, (value >> n) & 1 ? std::int16_t{-1} : std::int16_t{0});
    });
}

void frmIconBuilder::mnuOpen_Click()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.mnuOpen_Click", [&] {
        CFileDlg dlg;
        prepareDialog(dlg, QStringLiteral("Open"), CFileDlg::kFileMustExist, IconFolder());
        if (!dlg.ShowOpen())
            return;
        const QString name = dlg.FileName();
        for (std::int32_t box = 0; box < CLunetIconTxt::kIconBoxes; ++box)
            m_IconTxt->SetBoxFlag(box, -1);
        CleanSlate();

        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            orvo::raise(orvo::err::FileNotFound, file.errorString());
        // Nothing past the ten rows is ever looked at.
        const QByteArray bytes =
            file.read(static_cast<qint64>(orvo::icons::kPixelOffset + orvo::icons::kRowBytes * kRows));
        // Raises error 62 for an offset past the bytes read, so a file that is cut short stops the
        // load. The cast to an unsigned byte keeps values from 128 up from turning negative in the
        // shifts.
        const auto at = [&](qsizetype offset) {
            if (offset >= bytes.size())
                orvo::raise(62, QStringLiteral("Input past end of file"));
            return static_cast<std::uint8_t>(bytes[offset]);
        };
        const auto u32 = [&](qsizetype offset) {
            return static_cast<std::int32_t>(at(offset) | at(offset + 1) << 8 | at(offset + 2) << 16 |
                                             static_cast<std::uint32_t>(at(offset + 3)) << 24);
        };
        // Offsets 18 and 22 hold width and height, lowest byte first. A bitmap stored top row
        // first has height -10 and is refused here.
        const std::int32_t width = u32(18), height = u32(22);
        if (width != kColumns || height != kRows) {
            const QString warning = QStringLiteral("Incorrect Bitmap Dimensions, Width: %1, Length: %2");
            orvo::ui::MsgBox(warning.arg(width).arg(height), orvo::ui::MsgButtons::OkOnly,
                             orvo::ui::MsgIcon::Exclamation);
            return;
        }
        // The name is taken over only after the size has passed, so a refused file does not become
        // the target of Save.
        m_FileName = name;
        m_HasFile = true;
        // The first row of the file is the icon's bottom row.
        for (std::int32_t fileRow = 0; fileRow < kRows; ++fileRow) {
            const std::int32_t row = kRows - 1 - fileRow;
            for (std::int32_t k = 0; k < 4; ++k) {
                // DectoByte overwrites the same eight bit positions for each byte, so they must be
                // read out before the next one. File row 2, byte 1 is at 62 + 8 + 1 = 71; its bit
                // position 3 is column 11, row 7, box 117.
                DectoByte(at(static_cast<qsizetype>(orvo::icons::kPixelOffset) + 4 * fileRow + k));
                for (std::int32_t j = 0; j < 8; ++j) {
                    const std::int32_t column = 8 * k + j;
                    m_IconTxt->SetBoxFlag(column * kRows + row, m_IconTxt->BitOfByte(j) != 0 ? -1 : 0);
                }
            }
        }
        m_DrawCanvas();
    });
}

void frmIconBuilder::mnuSaveAs_Click()
{
    orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.mnuSaveAs_Click", [&] {
        CFileDlg dlg;
        prepareDialog(dlg, QStringLiteral("Save As..."), CFileDlg::kOverwritePrompt, IconFolder());
        dlg.SetDefaultExt(QStringLiteral("bmp"));
        if (!dlg.ShowSave())
            return;
        m_FileName = dlg.FileName();
        // After a failed save m_HasFile is false, so the next Save asks for a name again.
        m_HasFile = SaveBitmap(m_FileName);
    });
}

bool frmIconBuilder::SaveBitmap(const QString &fileName)
{
    return orvo::trapped(kModule, "TovrinPelvanLunet.frmIconBuilder.SaveBitmap", false, [&] {
        // A read-only file could not be opened for writing, so the attribute is cleared first.
        modGeneral::ClearFileAttr(fileName, modGeneral::attr::ReadOnly);
        // The bytes are made before WriteWholeFile truncates the file.
        const ByteArray bytes = m_IconTxt->GetBmpBytes();
        orvo::icons::WriteWholeFile(fileName, bytes);
        return true;
    });
}
