/*
 * Builds and runs the shared body of the Lunet editor windows: the macro list, the wall keypad,
 * the source power panels and the icon text box, with hooks such as tabClick and placeDBPalCmd
 * left to the derived window. ShowBase binds the project objects before it calls formLoad, and
 * m_FreeObjects lets them go on hide, close or destruction. A click on a key runs through
 * m_SelectGTL, which moves the active source and key in the keypad object, and then m_DisplayCmds,
 * which reloads the list from whichever macro is now current. The active source, key and tier live
 * in m_Keypads, not in the widgets, so handlers set them there before they redraw. m_Basic
 * switches between two error styles, one logged step by step and one trapped as a whole, and
 * between small differences in order.
 */
#include "app/lunet/windows/LunetEditorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/foundation/CSetParent.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modVarnet.h"
#include "app/link/CTestIR.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CBitmap.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CLunetSources.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvMacro.h"
#include "app/shell/ChildWindowRoom.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/shell/kvDragCtrl.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "app/store/MemCalcAccess.h"
#include "app/store/kvProjectFile.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/icons/CLunetIconTxt.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/VbConvert.h"

namespace orvo::lunet {

using orvo::ui::MsgBox;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;

namespace {

// Replaceable collaborators shared by all editor windows. An empty member means the default is
// used: the download form for transfers, the main window for menus and the MDI area, and the
// serial port for macro tests. The menu host is a raw pointer and is not owned here, so it must
// outlive its use.
struct Seams {
    std::function<void(std::int32_t)> transfer;
    orvo::shell::IKeyMenuHost *menus = nullptr;
    std::function<std::unique_ptr<IMacroTestLink>()> testLink;
    std::function<QMdiSubWindow *(QWidget *)> mdiHost;
};
// A function-local static is built on first use, so a setter can be called before any window
// exists.
Seams &seams()
{
    static Seams s;
    return s;
}

// The QPointer turns null by itself when the window is destroyed, so Current() gives null rather
// than a dangling pointer.
QPointer<LunetEditorWindow> &current()
{
    static QPointer<LunetEditorWindow> window;
    return window;
}

// The unit behind the main window's serial port.
class SerialTestLink : public IMacroTestLink {
public:
    SerialTestLink()
    {
        // Without a main window the link is still built, but no port is handed to the tester.
        if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance())
            m_Test.SetMsCommObj(&main->ocxComm());
    }
    void SetCommandCount(std::int32_t count) override { m_Test.SetCommandCount(count); }
    bool TestIR(std::int32_t type, const ByteArray &data) override { return m_Test.TestIR(type, data); }
    void Ping() override { m_Test.Ping(); }
    // A ping after the last packet may have opened a session again.
    ~SerialTestLink() override
    {
        // The session is closed on destruction, so every way out of a macro test ends it as soon
        // as the link is released.
        if (m_Test.SessionOpen())
            m_Test.EndSession();
    }

private:
    CTestIR m_Test;
};

// A plain picture for each state of a keypad key.
orvo::widgets::PictureRef keyPicture(QColor fill)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(fill);
    return std::make_shared<orvo::widgets::StdPicture>(image);
}

// VB's IsNumeric for what a user types.
bool numeric(const QString &text, double &value)
{
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

std::uint8_t toByte(double value)
{
    // The range is checked after the conversion to a whole number, so 255 passes while 256 or -1
    // raises Overflow instead of wrapping round in the cast.
    const std::int32_t whole = orvo::platform::CLng(value);
    if (whole < 0 || whole > 255)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::uint8_t>(whole);
}

constexpr std::int32_t kDelayType = 3;
constexpr std::int32_t kRepeatType = 5;
constexpr std::int32_t kDefaultAmpType = 134;
} // namespace

// ---- Steps

orvo::StepLog LunetEditorWindow::stepLog(const char *procedure) const
{
    // Steps logged through this object carry the window's own module name, so the same base method
    // is reported separately for each derived window.
    return orvo::StepLog(QString::fromLatin1(module()), QString::fromLatin1(procedure), orvo::StepLog::Text::Qualified,
                         orvo::StepLog::Numbers::Any, orvo::StepLog::Lines::ErrorOnly);
}

// ---- Seams

void LunetEditorWindow::SetTransferRunner(std::function<void(std::int32_t)> run) { seams().transfer = std::move(run); }
void LunetEditorWindow::SetKeyMenuHost(orvo::shell::IKeyMenuHost *host) { seams().menus = host; }
void LunetEditorWindow::SetMacroTestLinkFactory(std::function<std::unique_ptr<IMacroTestLink>()> make)
{
    seams().testLink = std::move(make);
}
void LunetEditorWindow::SetMdiHost(std::function<QMdiSubWindow *(QWidget *)> host) { seams().mdiHost = std::move(host); }

LunetEditorWindow *LunetEditorWindow::Current() { return current().data(); }

QString LunetEditorWindow::FileAccessText()
{
    return QStringLiteral("File access error. Try Resetting PC.\r\nIf problem persist notify Tolvane's Tech Support.");
}

// ---- Life

LunetEditorWindow::LunetEditorWindow(bool basic, const char *windowName)
    : QWidget(nullptr), m_Basic(basic), m_WindowName(windowName)
{
    setObjectName(QLatin1String(windowName));
    setWindowTitle(QStringLiteral("Lunet System"));
}

// Cleanup may already have run from HideBase or closeEvent. m_FreeObjects tolerates that, since
// each of its steps works on pointers that are already null.
LunetEditorWindow::~LunetEditorWindow()
{
    m_FreeObjects();
}

QByteArray LunetEditorWindow::module() const { return QByteArray("OrvoTovrin.") + m_WindowName; }
QByteArray LunetEditorWindow::proc(const char *name) const { return module() + '.' + name; }

void LunetEditorWindow::raiseIfUnbound() const
{
    // The casts in ShowBase give null for an object of another type, so this catches a wrong
    // project as well as a window that was never shown or has been freed. m_PrjFile and
    // m_SysSettings are not covered and need their own test.
    if (!m_Env || !m_Keypads || !m_SenseSetup)
        orvo::raise(orvo::err::ObjectNotSet);
}

orvo::shell::IKeyMenuHost *LunetEditorWindow::keyMenuHost()
{
    // An installed host wins over the main window. The result can be null when neither exists.
    if (seams().menus)
        return seams().menus;
    return orvo::shell::frmMain::Instance();
}

void LunetEditorWindow::hideOff(QWidget *w)
{
    w->setEnabled(false);
    w->setVisible(false);
}

void LunetEditorWindow::hideBack(QWidget *w)
{
    hideOff(w);
    // Lowering puts the widget beneath its siblings, so one that shares its place with another no
    // longer covers it when shown again without a raise.
    w->lower();
}

// Tells whether the widget itself was disabled, leaving its parents out of account. isEnabled()
// would also be false while an ancestor is disabled, for example while the whole interface is
// locked.
bool LunetEditorWindow::OwnEnabled(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

void LunetEditorWindow::showOn(QWidget *w)
{
    w->setEnabled(true);
    w->setVisible(true);
    w->raise();
}

void LunetEditorWindow::setTierCaptions(const QString &first, const QString &second)
{
    vaBtnTierSel[0]->setText(first);
    vaBtnTierSel[1]->setText(second);
    vaBtnTierSel[0]->setVisible(true);
    vaBtnTierSel[1]->setVisible(true);
}

std::uint32_t LunetEditorWindow::ButtonColour(const QAbstractButton *button)
{
    const QColor c = button->palette().color(QPalette::ButtonText);
    // Packs the colour with red in the lowest byte, the VB order, unlike QRgb. Pure red (255, 0,
    // 0) gives 0x0000FF and pure blue gives 0xFF0000.
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

void LunetEditorWindow::buildCommonControls()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    TabCtrl = new ctlTabs(this);
    TabCtrl->setObjectName(QStringLiteral("TabCtrl"));
    outer->addWidget(TabCtrl);
    // The derived window rearranges the page first. Only then can fitFrame measure what the new
    // tab needs.
    connect(TabCtrl, &ctlTabs::TabClick, this, [this](short &previous, short &now) {
        tabClick(previous, now);
        fitFrame();
    });

    // Macro command list.
    FraMacCmdLst = new QGroupBox(QStringLiteral("Macro Command List"), TabCtrl);
    FraMacCmdLst->setObjectName(QStringLiteral("FraMacCmdLst"));
    auto *macro = new QHBoxLayout(FraMacCmdLst);
    TVMacCmdList = new QTreeWidget(FraMacCmdLst);
    TVMacCmdList->setObjectName(QStringLiteral("TVMacCmdList"));
    TVMacCmdList->setHeaderHidden(true);
    TVMacCmdList->setMinimumSize(260, 240);
    macro->addWidget(TVMacCmdList, 1);
    auto *side = new QVBoxLayout;
    macro->addLayout(side);
    for (int i = 0; i < 2; ++i) {
        vaBtnTierSel[i] = new QPushButton(i == 0 ? QStringLiteral("Tier 1") : QStringLiteral("Tier 2"), FraMacCmdLst);
        vaBtnTierSel[i]->setObjectName(QStringLiteral("vaBtnTierSel_%1").arg(i));
        connect(vaBtnTierSel[i], &QPushButton::clicked, this, [this, i] { vaBtnTierSel_Click(i); });
        side->addWidget(vaBtnTierSel[i]);
    }
    // Builds one counter frame and hands its widgets back through the reference parameters. Button
    // 0 counts down and button 1 counts up, and that index is what the click handler receives.
    auto makeCounter = [&](QGroupBox *&frame, const QString &caption, const QString &name, QLineEdit *&box,
                           const QString &boxName, std::array<QPushButton *, 2> &buttons, const QString &buttonName,
                           void (LunetEditorWindow::*click)(int)) {
        frame = new QGroupBox(caption, FraMacCmdLst);
        frame->setObjectName(name);
        // The frame's own surface is a control too: a press starts a drag and a double click
        // places the command. A group box has no signals for these, so they are caught in
        // eventFilter.
        frame->installEventFilter(this);
        auto *grid = new QGridLayout(frame);
        for (int i = 0; i < 2; ++i) {
            buttons[i] = new QPushButton(i == 0 ? QStringLiteral("<") : QStringLiteral(">"), frame);
            buttons[i]->setObjectName(QStringLiteral("%1_%2").arg(buttonName).arg(i));
            connect(buttons[i], &QPushButton::clicked, this, [this, click, i] { (this->*click)(i); });
            grid->addWidget(buttons[i], 0, i);
        }
        box = new QLineEdit(QStringLiteral("1"), frame);
        box->setObjectName(boxName);
        box->setAlignment(Qt::AlignCenter);
        grid->addWidget(box, 1, 0, 1, 2);
        side->addWidget(frame);
    };
    makeCounter(fraDelay, QStringLiteral("Delay"), QStringLiteral("fraDelay"), TxtDelay, QStringLiteral("TxtDelay"),
                btnDelay, QStringLiteral("btnDelay"), &LunetEditorWindow::btnDelay_Click);
    makeCounter(fraRepeatCnt, QStringLiteral("Repeat"), QStringLiteral("fraRepeatCnt"), txtRepeat,
                QStringLiteral("txtRepeat"), vaBtnRepeat, QStringLiteral("vaBtnRepeat"),
                &LunetEditorWindow::vaBtnRepeat_Click);
    vaBtnTestIR = new QPushButton(QStringLiteral("Test"), FraMacCmdLst);
    vaBtnTestIR->setObjectName(QStringLiteral("vaBtnTestIR"));
    // Stays off until m_EnableTestBtn finds a command in the list.
    vaBtnTestIR->setEnabled(false);
    connect(vaBtnTestIR, &QPushButton::clicked, this, [this] { vaBtnTestIR_Click(); });
    side->addWidget(vaBtnTestIR);
    side->addStretch();

    // Wall keypad.
    FraKeyPad = new QGroupBox(TabCtrl);
    FraKeyPad->setObjectName(QStringLiteral("FraKeyPad"));
    FraKeyPad->setMinimumSize(200, 320);
    ImgKeyPad = new QLabel(FraKeyPad);
    ImgKeyPad->setObjectName(QStringLiteral("ImgKeyPad"));
    ImgKeyPad->setGeometry(0, 0, 200, 320);
    ImgKeyPad->setStyleSheet(QStringLiteral("background-color: rgb(64, 64, 72);"));
    // The arrays for sources, keys and power panels are numbered from 1 to match the model's
    // numbering, and index 0 is not filled here.
    for (int i = 1; i <= 4; ++i) {
        ImgSource[i] = new QLabel(FraKeyPad);
        ImgSource[i]->setObjectName(QStringLiteral("ImgSource_%1").arg(i));
        ImgSource[i]->setScaledContents(true);
        // Each icon sits above its source key: icon 3 starts at 20 + 2 * 42 = 104, the same left
        // edge as key 3 in the table below.
        ImgSource[i]->setGeometry(20 + (i - 1) * 42, 30, 38, 14);
        ImgSource[i]->installEventFilter(this);
    }
    txtKeypadIcon = new QLineEdit(FraKeyPad);
    txtKeypadIcon->setObjectName(QStringLiteral("txtKeypadIcon"));
    txtKeypadIcon->setMaxLength(4);
    txtKeypadIcon->setAlignment(Qt::AlignCenter);
    txtKeypadIcon->setFont(QFont(QStringLiteral("Terminal"), 9));
    txtKeypadIcon->setStyleSheet(QStringLiteral("background-color: white;"));
    txtKeypadIcon->setCursor(Qt::IBeamCursor);
    txtKeypadIcon->setGeometry(60, 28, 80, 18);
    txtKeypadIcon->setVisible(false);
    txtKeypadIcon->setEnabled(false);
    // textChanged also fires when code alters the text, so a clear that should not redraw the icon
    // has to block signals, as m_TxtIcon_Escape does.
    connect(txtKeypadIcon, &QLineEdit::textChanged, this, [this] { txtKeypadIcon_Change(); });
    // Places on the keypad picture: row 1 the source keys, then the centre
    // cross with the side columns, and the bottom row.
    static const QRect places[17] = {
        {},           {20, 50, 38, 16},  {62, 50, 38, 16},  {104, 50, 38, 16}, {146, 50, 38, 16},
        {70, 90, 60, 18},  {40, 112, 26, 50}, {74, 120, 52, 34}, {134, 112, 26, 50},
        {20, 260, 70, 20}, {110, 260, 70, 20}, {170, 100, 24, 30}, {170, 140, 24, 30},
        {6, 100, 24, 30},  {6, 140, 24, 30},  {70, 166, 60, 18}, {6, 28, 12, 12},
    };
    for (int k = 1; k <= 16; ++k) {
        btnKey[k] = new kvBtnKey(FraKeyPad);
        btnKey[k]->setObjectName(QStringLiteral("btnKey_%1").arg(k));
        // The state pictures are plain 24 by 16 images, so stretching is what lets them fill keys
        // of different sizes.
        btnKey[k]->SetStretch(true);
        btnKey[k]->SetInactivePicture(keyPicture(QColor(40, 40, 40)));
        btnKey[k]->SetTier1Picture(keyPicture(QColor(0, 0, 255)));
        btnKey[k]->SetTier2Picture(keyPicture(QColor(255, 0, 0)));
        btnKey[k]->setGeometry(places[k]);
        // Picture 0 is shown at the start, before any key has been selected.
        btnKey[k]->ShowPicture(0);
        connect(btnKey[k], &kvBtnKey::Click, this, [this, k] { btnKey_Click(k); });
        connect(btnKey[k], &kvBtnKey::MouseUp, this,
                [this, k](short &button, short &, float &, float &) { btnKey_MouseUp(k, button); });
    }
    // The text box was created before the keys, and later siblings are stacked above earlier ones,
    // so it has to be raised to lie on top.
    txtKeypadIcon->raise();

    // Source power management.
    fraPowerMgmt = new QGroupBox(QStringLiteral("Source Power Management"), TabCtrl);
    fraPowerMgmt->setObjectName(QStringLiteral("fraPowerMgmt"));
    auto *power = new QGridLayout(fraPowerMgmt);
    for (int n = 1; n <= 4; ++n) {
        fraPwrSource[n] = new QGroupBox(fraPowerMgmt);
        fraPwrSource[n]->setObjectName(QStringLiteral("fraPwrSource_%1").arg(n));
        auto *panel = new QVBoxLayout(fraPwrSource[n]);
        btnPwrSource[n] = new QPushButton(QStringLiteral("Sense %1").arg(n), fraPwrSource[n]);
        btnPwrSource[n]->setObjectName(QStringLiteral("btnPwrSource_%1").arg(n));
        connect(btnPwrSource[n], &QPushButton::clicked, this, [this, n] { btnPwrSource_Click(n); });
        panel->addWidget(btnPwrSource[n]);
        fraPwrOptions[n] = new QGroupBox(fraPwrSource[n]);
        fraPwrOptions[n]->setObjectName(QStringLiteral("fraPwrOptions_%1").arg(n));
        auto *options = new QVBoxLayout(fraPwrOptions[n]);
        for (int o = 0; o < 2; ++o) {
            auto *b = new QRadioButton(o == 0 ? QStringLiteral("Video Sense") : QStringLiteral("Current Sense"),
                                       fraPwrOptions[n]);
            // The basic window numbers its options by page position.
            const int index = m_Basic ? o + 3 : o;
            b->setObjectName(QStringLiteral("optPwrSense%1Type_%2").arg(n).arg(index));
            // toggled fires for the button going off as well as the one coming on, so the test
            // keeps it to one call for each change. It also fires when code checks a button, not
            // only on a user's click.
            connect(b, &QRadioButton::toggled, this, [this, n, index](bool on) {
                if (on)
                    optPwrSenseType_Click(n, index);
            });
            // The array keeps positions 0 and 1 in both windows. Only the handler's index differs,
            // so the basic window's Current Sense is stored at [n][1] but reported as 4.
            optPwrSenseType[n][o] = b;
            options->addWidget(b);
        }
        panel->addWidget(fraPwrOptions[n]);
        // Lays the four panels out two by two: panel 3 goes to row 1, column 0.
        power->addWidget(fraPwrSource[n], (n - 1) / 2, (n - 1) % 2);
    }

    kvPirroGroupCode = new ::kvPirroGroupCode(TabCtrl);
    kvPirroGroupCode->setObjectName(QStringLiteral("kvPirroGroupCode"));
    connect(kvPirroGroupCode, &::kvPirroGroupCode::GroupCodeChanged, this,
            [this](std::uint8_t code) { kvPirroGroupCode_GroupCodeChanged(code); });
}

bool LunetEditorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends a double click as press, release, double click, release. The first release counts
    // as a click and selects the source, the double click opens the icon text, and the last
    // release is swallowed by the mark in m_IconDblClickRelease.
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonDblClick || t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        for (int i = 1; i <= 4; ++i) {
            if (watched != ImgSource[i])
                continue;
            // The release that ends a double click is no click of its own:
            // selecting again would abandon the icon text just opened.
            if (t == QEvent::MouseButtonDblClick) {
                m_IconDblClickRelease = i;
                ImgSource_DblClick(i);
            } else if (t == QEvent::MouseButtonPress) {
                // A new press drops a mark left by a double click whose release never arrived
                // here. Otherwise the next plain click on that icon would be lost.
                m_IconDblClickRelease = 0;
            } else if (m_IconDblClickRelease == i) {
                m_IconDblClickRelease = 0;
            } else {
                ImgSource_Click(i);
            }
            return true;
        }
        if (watched == fraDelay || watched == fraRepeatCnt) {
            const bool delay = watched == fraDelay;
            if (t == QEvent::MouseButtonDblClick) {
                delay ? fraDelay_DblClick() : fraRepeatCnt_DblClick();
                return true;
            }
            if (t == QEvent::MouseButtonPress) {
                // The drag code is given twips, at 15 to the pixel: a press 10 pixels from the
                // left edge is passed on as 150.
                const float x = static_cast<float>(mouse->position().x() * 15.0);
                const float y = static_cast<float>(mouse->position().y() * 15.0);
                delay ? fraDelay_MouseDown(mouse->button(), x, y) : fraRepeatCnt_MouseDown(mouse->button(), x, y);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Binding, showing, unloading

void LunetEditorWindow::ShowBase(orvo::shell::COrvoEnvironment &owner)
{
    orvo::trapped(module(), proc("IBaseUnit_ShowBase"), [&] {
        // Everything is bound before formLoad, because the derived window builds its tabs from
        // these objects. The environment and project file are borrowed pointers, while the three
        // model objects are shared.
        m_Env = &owner;
        m_PrjFile = &owner.LunetPrjObj();
        m_Keypads = std::dynamic_pointer_cast<CLunetPrjInterface>(owner.KeypadsObj());
        m_SysSettings = std::dynamic_pointer_cast<CLunetSystemSettings>(owner.SystemDataObj());
        m_SenseSetup = std::dynamic_pointer_cast<CSenseSetup>(owner.SenseSetupObj());
        // The window shown last becomes the current one, replacing any earlier window.
        current() = this;
        if (seams().mdiHost) {
            m_SubWindow = seams().mdiHost(this);
        } else if (orvo::shell::frmMain *main = orvo::shell::frmMain::Instance()) {
            m_SubWindow = main->ClientHandle()->addSubWindow(this, Qt::Dialog | Qt::CustomizeWindowHint |
                                                                       Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        }
        if (m_SubWindow)
            m_SubWindow->setWindowTitle(windowTitle());
        // The window is already inside its MDI frame here, so code run by formLoad can rely on
        // m_SubWindow when there is one.
        formLoad();
        // Set only after formLoad has returned. Until then closeEvent accepts a close without
        // notifying the environment.
        m_Loaded = true;
        fitFrame();
        if (m_SubWindow) {
            // The title is copied a second time because formLoad may have changed it.
            m_SubWindow->setWindowTitle(windowTitle());
            m_SubWindow->show();
        }
        show();
    });
}

void LunetEditorWindow::fitFrame()
{
    // A fixed border: the window keeps a size that shows the tab whole, and
    // grows only if a tab needs more than it has.
    const QSize need = size().expandedTo(minimumSizeHint());
    // The size is only set when it differs, which avoids a needless relayout at each tab change.
    // As the present size is part of the maximum, the window never shrinks when a smaller tab
    // follows a larger one.
    if (minimumSize() != need || maximumSize() != need)
        setFixedSize(need);
    if (m_SubWindow) {
        // The frame's layout may still hold the old inner size. Activating it first makes the size
        // hint below take in the size just fixed.
        if (QLayout *frame = m_SubWindow->layout())
            frame->activate();
        const QSize outer = m_SubWindow->minimumSizeHint().expandedTo(m_SubWindow->size());
        if (m_SubWindow->minimumSize() != outer || m_SubWindow->maximumSize() != outer)
            m_SubWindow->setFixedSize(outer);
        makeRoom();
    }
}

void LunetEditorWindow::makeRoom() { orvo::shell::MakeRoomFor(m_SubWindow); }

void LunetEditorWindow::HideBase()
{
    orvo::trapped(module(), proc("IBaseUnit_HideBase"), [&] {
        // Marks the unload as the program's own, so a close event that follows does not report the
        // project as closed again.
        m_ProgramUnload = true;
        if (m_SubWindow)
            m_SubWindow->hide();
        hide();
        m_FreeObjects();
    });
}

void LunetEditorWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_ProgramUnload || !m_Loaded)
        return;
    orvo::trapped(module(), proc("Form_QueryUnload"), [&] {
        hide();
        repaint();
        // Set before the notice goes out, so that if the environment closes this window in answer,
        // the nested close event returns early. The notice needs m_Env and therefore comes before
        // m_FreeObjects.
        m_ProgramUnload = true;
        if (m_Env)
            m_Env->ProjectCloseNotify();
    });
    m_FreeObjects();
}

bool LunetEditorWindow::m_InitializeObjects()
{
    // The helpers are created in order, one step each, so that both error styles below can run the
    // same list. The last two take m_Env, so ShowBase must have bound it.
    const std::function<void()> steps[] = {
        [&] {
            m_TreeView = std::make_unique<orvo::shell::CTreeView>();
            m_TreeView->HookTreeView(TVMacCmdList);
            m_TreeView->SetCurrentBase(this);
            connect(m_TreeView.get(), &orvo::shell::CTreeView::NodeDelete, this,
                    [this](std::int32_t position) { m_TreeView_NodeDelete(position); });
        },
        [&] {
            m_TxtIcon = std::make_unique<CLunetIconTxt>();
            m_TxtIcon->SetTxtBox(txtKeypadIcon);
            connect(m_TxtIcon.get(), &CLunetIconTxt::UpdateScreen, this, [this] { m_TxtIcon_UpdateScreen(); });
            connect(m_TxtIcon.get(), &CLunetIconTxt::Escape, this, [this] { m_TxtIcon_Escape(); });
        },
        [&] {
            m_IconBuilder = new frmIconBuilder;
            m_IconBuilder->setObjectName(QStringLiteral("frmIconBuilder"));
            m_SetParent = std::make_unique<CSetParent>();
            // The icon builder becomes a child of this window and starts hidden. showIconEditor
            // brings it up later through the same helper.
            m_SetParent->MakeChildWindow(this, m_IconBuilder.data());
            m_IconBuilder->hide();
        },
        [&] {
            m_UIKeypads = std::make_unique<CUIKeypads>(m_Env, keyMenuHost());
        },
        [&] {
            m_Menu = std::make_unique<orvo::shell::CSarvelBaseMenus>(m_Env);
            connect(m_Menu.get(), &orvo::shell::CSarvelBaseMenus::DeleteCmd, this,
                    [this](std::int32_t position) { m_Menu_DeleteCmd(position); });
        },
    };
    bool ok = true;
    if (m_Basic) {
        auto run = stepLog("m_InitializeObjects");
        // The basic window tries every helper even when one fails. The error is thrown on for the
        // step log to record, and ok carries the failure to the caller.
        for (const auto &step : steps)
            run.step([&] {
                try {
                    step();
                } catch (...) {
                    ok = false;
                    throw;
                }
            });
        return ok;
    }
    // Here the first failure ends the list, so the helpers after it stay null.
    return orvo::trapped(module(), proc("m_InitializeObjects"), false, [&] {
        for (const auto &step : steps)
            step();
        return true;
    });
}

void LunetEditorWindow::m_FreeObjects()
{
    auto run = stepLog("m_FreeObjects");
    run.step([&] {
        // Another window may have become current since this one was shown, and its entry must
        // stay.
        if (current() == this)
            current().clear();
        m_Env = nullptr;
        m_PrjFile = nullptr;
        m_Keypads.reset();
        m_SysSettings.reset();
        m_SenseSetup.reset();
    });
    run.step([&] {
        // The tree view holds a pointer back to this window, so it is detached before it is
        // released. The text helper below lets go of its box in the same way.
        if (m_TreeView)
            m_TreeView->SetCurrentBase(nullptr);
        m_TreeView.reset();
    });
    run.step([&] {
        if (m_TxtIcon)
            m_TxtIcon->SetTxtBox(nullptr);
        m_TxtIcon.reset();
    });
    // The parenting helper refers to the icon builder, so it goes before the builder is deleted.
    run.step([&] { m_SetParent.reset(); });
    run.step([&] {
        m_UIKeypads.reset();
        m_Menu.reset();
    });
    run.step([&] {
        // The QPointer is null if the builder has already been destroyed, for instance as a child
        // widget, and deleting null does nothing.
        delete m_IconBuilder.data();
        m_IconBuilder.clear();
    });
}

// ---- Macro command list

std::shared_ptr<model::kvMacro> LunetEditorWindow::powerMacro() const
{
    if (!m_SenseSetup || !m_Keypads)
        orvo::raise(orvo::err::ObjectNotSet);
    // On the power tab the tier flag chooses between the two power macros: tier 1 edits power on
    // and tier 2 edits power off.
    return m_Keypads->TierFlag() ? m_SenseSetup->PwrOffMacro() : m_SenseSetup->PwrOnMacro();
}

std::shared_ptr<model::kvMacro> LunetEditorWindow::m_GetCurrentMacro() const
{
    return orvo::trapped(module(), proc("m_GetCurrentMacro"), std::shared_ptr<model::kvMacro>(), [&] {
        raiseIfUnbound();
        // A keypad screen gives the active key's macro and the sense screen a power macro. Any
        // other screen, such as the icon editor, has none, so callers must accept null.
        if (m_UserScreen == kScreenKeypad)
            return m_Keypads->GetCurrentMacro();
        if (m_UserScreen == kScreenSense)
            return powerMacro();
        return std::shared_ptr<model::kvMacro>();
    });
}

void LunetEditorWindow::m_DisplayCmds()
{
    // The sequence is written once and takes the step runner as a parameter. The basic window logs
    // each step by itself, while the other window runs them straight through under a single trap.
    const auto body = [&](auto &&step) {
        step([&] { m_ActivateKey(); });
        std::shared_ptr<model::kvMacro> macro;
        step([&] { macro = m_GetCurrentMacro(); });
        step([&] {
            if (!m_TreeView)
                orvo::raise(orvo::err::ObjectNotSet);
            // With no macro the basic window leaves the list as it stands. The other window passes
            // the null on to the tree view.
            if (m_Basic && !macro)
                return;
            m_TreeView->SetCurrentMacro(macro);
            m_TreeView->DisplayMacro();
        });
        step([&] { m_EnableTestBtn(); });
    };
    if (m_Basic) {
        auto run = stepLog("m_DisplayCmds");
        body([&](auto &&f) { run.step(f); });
    } else {
        orvo::trapped(module(), proc("m_DisplayCmds"), [&] { body([](auto &&f) { f(); }); });
    }
}

void LunetEditorWindow::m_EnableTestBtn()
{
    orvo::trapped(module(), proc("m_EnableTestBtn"), [&] {
        // Node 1 is the root, so a count above 1 means at least one command is listed.
        vaBtnTestIR->setEnabled(m_TreeView && m_TreeView->NodeCount() > 1);
    });
}

bool LunetEditorWindow::m_GetDelayCmd(model::OrvoCommandData &record)
{
    return orvo::trapped(module(), proc("m_GetDelayCmd"), false, [&] {
        double value = 0;
        // A box without a number yields false and the record is left untouched, so callers place
        // or drag nothing. A number above 255 raises Overflow in toByte.
        if (!numeric(TxtDelay->text(), value))
            return false;
        const std::uint8_t seconds = toByte(orvo::platform::CLng(value));
        MOrvoGlobals::CreateDelayCommand(seconds, record);
        return true;
    });
}

bool LunetEditorWindow::m_GetRepeatCmd(model::OrvoCommandData &record)
{
    return orvo::trapped(module(), proc("m_GetRepeatCmd"), false, [&] {
        double value = 0;
        if (!numeric(txtRepeat->text(), value))
            return false;
        // The repeat record is a single code byte holding the count, so CodeLen must be 1 to
        // match.
        record.CodeBytes = ByteArray{toByte(value)};
        record.CommandType = kRepeatType;
        record.CodeLen = 1;
        return true;
    });
}

void LunetEditorWindow::PlaceCommand(model::OrvoCommandData &data)
{
    orvo::trapped(module(), proc("IBaseUnit_PlaceCommand"), [&] {
        raiseIfUnbound();
        if (m_UserScreen == kScreenSense) {
            // On the power tab the sense setup adapts the data, with the tier flag telling it
            // whether the power on or power off macro is meant. On the keypad the active zone and
            // source are written in as the route instead.
            m_SenseSetup->ModifyCmdData(data, m_Keypads->TierFlag());
        } else {
            // An amplifier command keeps the zone it was made for.
            if (data.CommandType != model::CLunetAmpCmds::kAmplifierType && data.CommandType != kDefaultAmpType) {
                data.Routing.OutputZone = m_Keypads->ActiveZone();
                data.Routing.OutputSource = m_Keypads->ActiveSource();
            }
            data.Routing.RoutingKind = 0;
        }
        auto command = std::make_shared<model::KvCommand>();
        // Data that cannot be made into a command is dropped without a message, and the macro
        // stays as it was.
        if (!command->CreateLunetCommand(data))
            return;
        placeDBPalCmd(command);
    });
}

void LunetEditorWindow::InsertDelayCommand(std::int32_t delay)
{
    orvo::trapped(m_WindowName, "IBaseUnit_InsertDelayCommand", [&] {
        // Checked before the cast to a byte, where 256 would otherwise turn into a delay of 0.
        if (delay < 0 || delay > 255)
            orvo::raise(orvo::err::Overflow);
        if (!m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        model::OrvoCommandData record;
        MOrvoGlobals::CreateDelayCommand(static_cast<std::uint8_t>(delay), record);
        // Goes through the environment, the same way as a double click on the Delay frame, rather
        // than straight to this window's placeDBPalCmd.
        m_Env->PlaceDBPalCmd(record);
    });
}

void LunetEditorWindow::btnDelay_Click(int index)
{
    orvo::trapped(module(), proc("btnDelay_Click"), [&] {
        double value = 0;
        if (!numeric(TxtDelay->text(), value)) {
            // Text that is not a number stops the other window here, while the basic window counts
            // on from 0: up gives 1 and down gives the maximum.
            if (!m_Basic)
                return;
            value = 0;
        }
        std::int32_t v = orvo::platform::CInt(value);
        // The counter wraps at both ends, so down from 1 gives kMaxDelay and up from kMaxDelay
        // gives 1. A typed value beyond the maximum also goes to 1 on the next up.
        if (index == 0)
            v = v > 1 ? v - 1 : kMaxDelay;
        else
            v = v < kMaxDelay ? v + 1 : 1;
        TxtDelay->setText(QString::number(v));
    });
}

void LunetEditorWindow::vaBtnRepeat_Click(int index)
{
    orvo::trapped(module(), proc("vaBtnRepeat_Click"), [&] {
        double value = 0;
        if (!numeric(txtRepeat->text(), value)) {
            if (!m_Basic)
                return;
            value = 0;
        }
        std::int32_t v = orvo::platform::CInt(value);
        // Wraps like the delay counter, between 1 and kMaxRepeat.
        if (index == 0)
            v = v > 1 ? v - 1 : kMaxRepeat;
        else
            v = v < kMaxRepeat ? v + 1 : 1;
        txtRepeat->setText(QString::number(v));
    });
}

void LunetEditorWindow::fraDelay_DblClick()
{
    orvo::trapped(module(), proc("fraDelay_DblClick"), [&] {
        model::OrvoCommandData record;
        // Placing is left to the environment, so a double click follows the same route as a
        // command from elsewhere. The window may already have been freed, hence the test of m_Env.
        if (m_GetDelayCmd(record) && m_Env)
            m_Env->PlaceDBPalCmd(record);
    });
}

void LunetEditorWindow::fraRepeatCnt_DblClick()
{
    orvo::trapped(module(), proc("fraRepeatCnt_DblClick"), [&] {
        model::OrvoCommandData record;
        if (m_GetRepeatCmd(record) && m_Env)
            m_Env->PlaceDBPalCmd(record);
    });
}

void LunetEditorWindow::fraDelay_MouseDown(Qt::MouseButton button, float x, float y)
{
    orvo::trapped(module(), proc("fraDelay_MouseDown"), [&] {
        if (button != Qt::LeftButton)
            return;
        model::OrvoCommandData record;
        orvo::shell::CDragDrop *drag = MOrvoGlobals::DragDropObj();
        if (m_GetDelayCmd(record) && drag) {
            // The command is stored before the drag begins, since the drop reads it from the drag
            // object.
            drag->SetCommandData(record);
            drag->StartDragProcess(fraDelay, x, y);
        }
    });
}

void LunetEditorWindow::fraRepeatCnt_MouseDown(Qt::MouseButton button, float x, float y)
{
    orvo::trapped(module(), proc("fraRepeatCnt_MouseDown"), [&] {
        if (button != Qt::LeftButton)
            return;
        model::OrvoCommandData record;
        orvo::shell::CDragDrop *drag = MOrvoGlobals::DragDropObj();
        if (m_GetRepeatCmd(record) && drag) {
            drag->SetCommandData(record);
            drag->StartDragProcess(fraRepeatCnt, x, y);
        }
    });
}

void LunetEditorWindow::m_TreeView_NodeDelete(std::int32_t position)
{
    orvo::trapped(module(), proc("m_TreeView_NodeDelete"), [&] {
        if (!m_Menu)
            orvo::raise(orvo::err::ObjectNotSet);
        // Only opens the menu for the command at this position. The removal happens later, when
        // the menu's DeleteCmd signal reaches m_Menu_DeleteCmd. Clearing comes first, as it would
        // otherwise wipe the position and the delete option set next.
        m_Menu->Clear();
        m_Menu->SetCmdPos(position);
        m_Menu->SetShowDelete(true);
        m_Menu->ShowMenu(m_Basic ? 1 : 3);
    });
}

// ---- The editor interface members both windows share

std::int32_t LunetEditorWindow::GetMemoryCount()
{
    return orvo::trapped(module(), proc("IBaseUnit_GetMemoryCount"), std::int32_t{0}, [&] {
        ILunetMemCalc *calc = MProjectFile::LunetMemCalcObj();
        if (!calc)
            orvo::raise(orvo::err::ObjectNotSet);
        return calc->CountMemory();
    });
}

void LunetEditorWindow::runTransfer(std::int32_t mode, const char *procedure)
{
    orvo::trapped(module(), proc(procedure), [&] {
        if (seams().transfer)
            seams().transfer(mode);
        else
            FLunetDownload::Default().ShowForm(mode);
    });
}

void LunetEditorWindow::IconXfer() { runTransfer(FLunetDownload::Icons, "IBaseUnit_IconXfer"); }

std::int32_t LunetEditorWindow::ActiveSource() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ActiveSource"), std::int32_t{0}, [&] {
        raiseIfUnbound();
        return static_cast<std::int32_t>(m_Keypads->ActiveSource());
    });
}

std::int32_t LunetEditorWindow::ConfigType() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ConfigType"), std::int32_t{0}, [&] {
        raiseIfUnbound();
        return m_Keypads->ActiveScreen();
    });
}

std::int16_t LunetEditorWindow::TierFlag() const
{
    return orvo::trapped(module(), proc("IBaseUnit_TierFlag"), std::int16_t{0}, [&] {
        raiseIfUnbound();
        // Gives 0 for tier 1 and 1 for tier 2, whatever nonzero value the flag holds.
        return static_cast<std::int16_t>(m_Keypads->TierFlag() ? 1 : 0);
    });
}

std::int32_t LunetEditorWindow::CurrentCommandCount() const
{
    return orvo::trapped(m_WindowName, "IBaseUnit_CurrentCommandCount", std::int32_t{0}, [&] {
        auto macro = m_GetCurrentMacro();
        // A screen without a macro counts as having no commands.
        return macro ? static_cast<std::int32_t>(macro->CommandCount()) : 0;
    });
}

// ---- Keys and tiers

void LunetEditorWindow::m_SelectGTL(std::int32_t key)
{
    const auto body = [&](auto &&step) {
        // The old key's highlight is cleared while the keypad object still names that key. After
        // the changes below it could no longer be found.
        step([&] { deactivateKey(); });
        step([&] {
            // Keys 1 to 4 are the source keys, so they change the source as well as the key. Key 3
            // selects source 3 and then itself, while key 9 becomes the active key and leaves the
            // source alone.
            if (key < 1 || key > 4)
                return;
            raiseIfUnbound();
            m_Keypads->SetActiveSource(key);
            if (m_Basic) {
                m_Env->f_ActiveSource(key);
                m_UpdateSrcIcons(key);
            } else {
                m_UpdateSrcIcons(key);
                m_Env->f_ActiveSource(key);
            }
        });
        step([&] {
            raiseIfUnbound();
            // The key is set after the source, and both must be in place before m_DisplayCmds
            // fetches the macro that belongs to them.
            m_Keypads->SetActiveGTLKey(key);
        });
        step([&] { m_DisplayCmds(); });
    };
    if (m_Basic) {
        auto run = stepLog("m_SelectGTL");
        body([&](auto &&f) { run.step(f); });
    } else {
        orvo::trapped(module(), proc("m_SelectGTL"), [&] { body([](auto &&f) { f(); }); });
    }
}

void LunetEditorWindow::m_UpdateTierStatus(bool tier2)
{
    orvo::trapped(module(), proc("m_UpdateTierStatus"), [&] {
        raiseIfUnbound();
        // Pressing the tier already shown does nothing, so the list is not reloaded. A caller that
        // needs a refresh must call m_DisplayCmds itself.
        if (tier2 == m_Keypads->TierFlag())
            return;
        // The flag goes first because the macro that m_DisplayCmds loads depends on it.
        m_Keypads->SetTierFlag(tier2 ? 1 : 0);
        QtColourButton first(*vaBtnTierSel[0]);
        QtColourButton second(*vaBtnTierSel[1]);
        first.SetColours(tier2 ? CUIKeypads::kInactiveColour : CUIKeypads::kTier1Colour);
        second.SetColours(tier2 ? CUIKeypads::kTier2Colour : CUIKeypads::kInactiveColour);
        colourZoneButton();
        m_DisplayCmds();
    });
}

void LunetEditorWindow::vaBtnTierSel_Click(int index) { m_UpdateTierStatus(index != 0); }

void LunetEditorWindow::btnKey_Click(int index)
{
    orvo::trapped(module(), proc("btnKey_Click"), [&] {
        if (m_Basic) {
            // isHidden() reports the box's own state, so an open box is recognised even when a
            // parent is not on screen. The basic window closes it before the source changes and so
            // redraws the old source's icons first; the other window closes it afterwards.
            if (!txtKeypadIcon->isHidden())
                m_TxtIcon_Escape();
            m_SelectGTL(index);
        } else {
            m_SelectGTL(index);
            if (!txtKeypadIcon->isHidden())
                m_TxtIcon_Escape();
        }
    });
}

void LunetEditorWindow::ImgSource_Click(int index) { btnKey_Click(index); }

void LunetEditorWindow::btnKey_MouseUp(int index, int button)
{
    orvo::trapped(module(), proc("btnKey_MouseUp"), [&] {
        // Button 2 is the right button in VB's numbering.
        if (button != 2)
            return;
        // The key is selected before the menu opens, so that the menu's choices act on the key
        // under the pointer and not on the one selected before.
        m_SelectGTL(index);
        m_ShowGTLMenu();
    });
}

void LunetEditorWindow::m_ShowGTLMenu()
{
    orvo::trapped(module(), proc("m_ShowGTLMenu"), [&] {
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        m_UIKeypads->ShowGTLMenu();
    });
}

std::int32_t LunetEditorWindow::ask(const QString &question, const QString &title)
{
    // The answers use VB's numbers, 6 for yes and 7 for no. The fallback is 7, so a failed message
    // box counts as a refusal.
    return orvo::trapped(module(), proc("m_GetUserResponse"), std::int32_t{7}, [&] {
        orvo::ui::MessageBoxRequest request;
        request.prompt = question;
        request.title = title;
        request.buttons = MsgButtons::YesNo;
        request.icon = MsgIcon::Question;
        request.parent = this;
        return static_cast<std::int32_t>(MsgBox(request));
    });
}

std::int32_t LunetEditorWindow::m_GetGTLUserResponse(std::int32_t item)
{
    return keyMenuResponse("m_GetGTLUserResponse", orvo::shell::CSarvelBaseMenus::GTLMenuCaptions(), item,
                           [this](std::int32_t i) { return gtlQuestion(i); });
}

std::int32_t LunetEditorWindow::keyMenuResponse(const char *procedure, const QStringList &captions,
                                                std::int32_t item,
                                                const std::function<QString(std::int32_t)> &question)
{
    return orvo::trapped(module(), proc(procedure), std::int32_t{7}, [&] {
        if (item < 0 || item >= captions.size())
            orvo::raise(orvo::err::SubscriptOutOfRange);
        const bool warnings = ProgramSettings::Instance().Warnings;
        // With warnings switched off the other items count as confirmed, but item 2 still goes on
        // to its question.
        if (item != 2 && !warnings)
            return 6;
        // Copy, paste and the icon load ask nothing.
        if (item >= 5)
            return 6;
        const QString text = question(item);
        // An empty question gives 0, which is neither yes nor no.
        if (text.isEmpty())
            return 0;
        return ask(text, captions[item]);
    });
}

// Stops the size calculation and locks the interface while a macro is changed. Each call needs a
// matching endMacroChange, also when the change fails, or both stay off.
void LunetEditorWindow::beginMacroChange()
{
    if (m_PrjFile)
        m_PrjFile->SetCalculateProjectSize(false);
    MOrvoGlobals::EnableGUI(false);
}

void LunetEditorWindow::endMacroChange()
{
    if (m_PrjFile)
        m_PrjFile->SetCalculateProjectSize(true);
    MOrvoGlobals::EnableGUI(true);
}

// ---- Source icons

void LunetEditorWindow::m_UpdateSrcIcons(std::int32_t source)
{
    orvo::trappedWith(
        [&] {
            // A number outside 1 to 4 leaves the icons as they are.
            if (source < 1 || source > 4)
                return;
            auto &project = model::Project();
            model::CLunetSources sources(project.SourceList(), project.IconList());
            // All four are drawn inactive and the chosen one is then drawn over, so the source lit
            // before needs no tracking.
            for (int i = 1; i <= 4; ++i)
                ImgSource[i]->setPixmap(QPixmap::fromImage(sources.InactiveIcon(i)));
            ImgSource[source]->setPixmap(QPixmap::fromImage(sources.ActiveIcon(source)));
        },
        [&](const orvo::TrappedError &e) {
            MErrorHandler::LogError(QString::fromLatin1(module()), QString::fromLatin1(proc("m_UpdateSrcIcons")),
                                    e.number, e.description, e.line);
            // Both windows log the failure, but only the other window also tells the user.
            if (!m_Basic)
                MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
        });
}

void LunetEditorWindow::ImgSource_DblClick(int index)
{
    orvo::trapped(module(), proc("ImgSource_DblClick"), [&] {
        // The source is selected first, because the text typed next is previewed on the icon of
        // the active source.
        m_SelectGTL(index);
        txtKeypadIcon->setEnabled(true);
        txtKeypadIcon->setVisible(true);
        txtKeypadIcon->raise();
        txtKeypadIcon->clear();
        txtKeypadIcon->setFocus();
    });
}

void LunetEditorWindow::txtKeypadIcon_Change()
{
    auto run = stepLog("txtKeypadIcon_Change");
    if (!m_TxtIcon || !m_Keypads)
        return;
    // An emptied box would draw a blank icon, so the basic window keeps the last picture.
    if (m_Basic && txtKeypadIcon->text().isEmpty())
        return;
    // The text is drawn first, and the bytes read in the next step are the result. The preview
    // goes only to the label; m_UpdateSrcIcons brings back the project's icon.
    run.step([&] { m_TxtIcon->DrawAlpha(); });
    run.step([&] {
        model::CBitmap bitmap;
        const std::int32_t source = m_Keypads->ActiveSource();
        if (bitmap.GetBmpFromData(m_TxtIcon->GetBmpBytes()) && source >= 1 && source <= 4)
            ImgSource[source]->setPixmap(QPixmap::fromImage(bitmap.Picture()));
    });
}

void LunetEditorWindow::m_TxtIcon_UpdateScreen()
{
    auto run = stepLog("m_TxtIcon_UpdateScreen");
    run.step([&] {
        txtKeypadIcon->setVisible(false);
        txtKeypadIcon->setEnabled(false);
    });
    run.step([&] {
        // Reloads the icons from the project, replacing the preview that was drawn while typing.
        if (m_Keypads)
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
    });
}

void LunetEditorWindow::m_TxtIcon_Escape()
{
    auto run = stepLog("m_TxtIcon_Escape");
    run.step([&] {
        txtKeypadIcon->setVisible(false);
        txtKeypadIcon->setEnabled(false);
        // Clearing the box would otherwise fire textChanged and draw an empty preview. The blocker
        // ends with this step, so later typing is noticed again.
        const QSignalBlocker quiet(txtKeypadIcon);
        txtKeypadIcon->clear();
    });
    run.step([&] {
        if (m_Keypads)
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
    });
}

void LunetEditorWindow::showIconEditor()
{
    if (!m_IconBuilder || !m_SetParent)
        orvo::raise(orvo::err::ObjectNotSet);
    // The preview timer runs only while the editor is in use, and hideIconEditor stops it.
    m_IconBuilder->PreviewTimer()->start();
    // Twips of the client area less the editor's size, halved.
    const std::int32_t top = (height() * 15 - m_IconBuilder->height() * 15) / 2;
    // Centres the editor: a window 800 pixels wide and an editor 500 wide give (12000 - 7500) / 2
    // = 2250 twips, or 150 pixels.
    const std::int32_t left = (width() * 15 - m_IconBuilder->width() * 15) / 2;
    m_SetParent->ShowChildWindow(top, left);
    m_IconBuilder->setEnabled(true);
}

void LunetEditorWindow::hideIconEditor()
{
    if (!m_IconBuilder)
        return;
    m_IconBuilder->hide();
    m_IconBuilder->PreviewTimer()->stop();
}

// ---- The macro test

void LunetEditorWindow::vaBtnTestIR_Click()
{
    QtColourButton button(*vaBtnTestIR);
    orvo::trapped(module(), proc("vaBtnTestIR_Click"), [&] {
        MOrvoGlobals::EnableGUI(false);
        // Red, since the lowest byte holds the red part.
        button.SetColours(0x0000FF);
        m_TestMacro();
    });
    if (!m_Basic)
        button.SetColours(0);
    // Stands outside the trap so that the interface is unlocked again even when the test fails
    // part way.
    MOrvoGlobals::EnableGUI(true);
    button.SetColours(0);
}

void LunetEditorWindow::m_TestMacro()
{
    // Declared outside the trapped body, so the link is still released when the body raises, and
    // with it the serial session.
    std::unique_ptr<IMacroTestLink> link;
    orvo::trapped(module(), proc("m_TestMacro"), [&] {
        if (!m_TreeView || m_TreeView->NodeCount() < 2)
            return;
        auto macro = m_GetCurrentMacro();
        if (!macro || macro->CommandCount() == 0) {
            MsgBox(QStringLiteral("No commands have been programmed into the specified macro."));
            return;
        }
        // The list is rebuilt from the macro, so that the nodes walked below match its commands.
        m_TreeView->SetCurrentMacro(macro);
        m_TreeView->DisplayMacro();
        std::int32_t delays = 0;
        for (std::int32_t i = 2; i <= m_TreeView->NodeCount(); ++i)
            if (orvo::shell::CTreeView::NodeImage(m_TreeView->Node(i)) == QLatin1String("Delay"))
                ++delays;
        link = seams().testLink ? seams().testLink() : std::make_unique<SerialTestLink>();
        if (!link)
            orvo::raise(orvo::err::ObjectNotSet);
        // Delays are waited out on the PC and send no packet, so they are left out of the count:
        // five commands with two delays announce three.
        link->SetCommandCount(macro->CommandCount() - delays);
        // The unit's zone and the active source, as the context byte.
        const std::int32_t zoneIndex = m_CurrentZone <= 4 ? m_CurrentZone - 1 : m_CurrentZone - 5;
        // The zone goes in the upper four bits and the source in the lower four, both counted from
        // 0. Zone 3 with source 2 gives 0x21. Zones above 4 start again, so zone 6 has index 1 and
        // gives 0x11 with the same source.
        const std::uint8_t context = static_cast<std::uint8_t>(((zoneIndex & 0x0F) << 4) |
                                                               ((m_Keypads->ActiveSource() - 1) & 0x0F));
        for (std::int32_t i = 2; i <= m_TreeView->NodeCount(); ++i) {
            QTreeWidgetItem *node = m_TreeView->Node(i);
            TVMacCmdList->setCurrentItem(node);
            // The loop does not return to the event loop between commands, so the highlight has to
            // be painted at once to be seen.
            TVMacCmdList->repaint();
            // The node's tag holds the command's position in the macro, which is used instead of
            // the position in the list.
            auto command = macro->Command(orvo::shell::CTreeView::NodeTag(node).toInt());
            if (!command)
                orvo::raise(orvo::err::ObjectNotSet);
            auto header = command->CmdHeaderObj();
            ByteArray headerPart;
            if (header) {
                headerPart.push_back(header->TypeParam());
                headerPart.push_back(header->Parameter());
                // The condition count is sent only when there are conditions, so a header without
                // any takes two bytes, and one with three takes 2 + 1 + 3 = 6.
                if (header->ConditionCount() > 0) {
                    headerPart.push_back(static_cast<std::uint8_t>(header->ConditionCount()));
                    for (std::int32_t c = 1; c <= header->ConditionCount(); ++c)
                        headerPart.push_back(header->Condition(c));
                }
            } else {
                headerPart = {0, 0};
            }
            const std::int32_t type = command->CommandType();
            std::int32_t testType = 0;
            ByteArray data;
            if (type == 1 || type == 2) {
                testType = type == 1 ? testtype::MacroIr : testtype::MacroIr2;
                ByteArray code = command->Command();
                // The toggle state is asked for only when the command's parameter is 1, because
                // the test stops at the first false part. State 2 sends the second code.
                if (command->CmdParameter() == 1 && modVarnet::GetNextToggleState() == 2)
                    code = command->ToggleCommand();
                data.push_back(context);
                data.insert(data.end(), headerPart.begin(), headerPart.end());
                // The first two code bytes are not sent. The size test keeps begin() + 2 within
                // the array when the code is shorter, and then only the context and header go out.
                if (code.size() > 2)
                    data.insert(data.end(), code.begin() + 2, code.end());
            } else if (type == kRepeatType) {
                testType = testtype::Repeat;
                data.push_back(context);
                data.insert(data.end(), headerPart.begin(), headerPart.end());
                data.push_back(command->CmdElement(3));
            } else if (type == 6 || type == 134) {
                testType = testtype::Amplifier;
                const ByteArray code = command->Command();
                // Amplifier packets carry no context byte, and just one leading code byte is left
                // out.
                data = headerPart;
                if (code.size() > 1)
                    data.insert(data.end(), code.begin() + 1, code.end());
            } else if (type == kDelayType) {
                // The link is passed along so that a long wait can keep the unit's session alive
                // with pings.
                runDelay(*command, node, *link);
                continue;
            } else {
                continue;
            }
            if (!link->TestIR(testType, data)) {
                MsgBox(QStringLiteral("Lunet Failed to respond"), MsgButtons::OkOnly, MsgIcon::Information);
                // The first packet without an answer ends the test, and the commands after it are
                // not sent.
                break;
            }
        }
        // Ends the session before the selection returns to the root. SerialTestLink closes it in
        // its destructor.
        link.reset();
        if (QTreeWidgetItem *root = m_TreeView->Node(1)) {
            TVMacCmdList->setCurrentItem(root);
            TVMacCmdList->scrollToItem(root);
        }
    });
}

void LunetEditorWindow::runDelay(model::KvCommand &command, QTreeWidgetItem *node, IMacroTestLink &link)
{
    // The top bit is masked off, so the wait is at most 127 seconds. A stored 0x85 waits 5
    // seconds.
    const std::int32_t seconds = command.CmdElement(3) & 0x7F;
    if (seconds == 0)
        return;
    // Both texts are overwritten during the countdown and put back at the end.
    const QString nodeText = node->text(0);
    const QString boxText = TxtDelay->text();
    TVMacCmdList->scrollToItem(node);
    TVMacCmdList->setCurrentItem(node);
    QElapsedTimer clock;
    clock.start();
    TxtDelay->setStyleSheet(QStringLiteral("color: red;"));
    {
        const QSignalBlocker quiet(TxtDelay);
        TxtDelay->setText(QString::number(seconds));
    }
    bool pinged = false;
    while (clock.elapsed() < seconds * 1000) {
        // The wait keeps the window painting and responsive. Other events are handled here too, so
        // their handlers can run in the middle of a test.
        QApplication::processEvents();
        const double elapsed = static_cast<double>(clock.elapsed()) / 1000.0;
        const std::int32_t remaining = seconds - static_cast<std::int32_t>(elapsed);
        // In the last quarter of each second the highlight goes out and one ping is sent. For a 3
        // second delay that is at about 0.75, 1.75 and 2.75 seconds; pinged stops repeats until
        // the shown number changes.
        if (elapsed - std::floor(elapsed) > 0.75 && remaining != 0 && !pinged) {
            TVMacCmdList->setCurrentItem(nullptr);
            link.Ping();
            pinged = true;
        }
        // True only when a new second begins, which rearms the ping and lights the node again. At
        // 1.0 of 3 seconds the box goes from 3 to 2.
        if (remaining != 0 && QString::number(remaining) != TxtDelay->text()) {
            pinged = false;
            TVMacCmdList->setCurrentItem(node);
            const QSignalBlocker quiet(TxtDelay);
            TxtDelay->setText(QString::number(remaining));
            node->setText(0, QStringLiteral("Delay %1 Second%2").arg(remaining).arg(remaining >= 2 ? "s" : ""));
        }
    }
    {
        const QSignalBlocker quiet(TxtDelay);
        // Returns the user's own delay value, which the countdown had replaced, so a later drag or
        // double click uses what was typed.
        TxtDelay->setText(boxText);
    }
    TxtDelay->setStyleSheet(QString());
    TxtDelay->repaint();
    node->setText(0, nodeText);
}

} // namespace orvo::lunet
