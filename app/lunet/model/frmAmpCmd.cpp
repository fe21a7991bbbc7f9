/*
 * Shows a small tool window in which the user picks an amplifier command, sets its zone and
 * parameter, and sends the result to the environment. Form_Load fills the list and selects its
 * first entry, which runs lstAmpCmd_Click; that makes the command current in the vocabulary and
 * sets up the two boxes. Texts set through m_SetText and texts typed by the user both pass through
 * txtVal_Change, which holds numbers within the current range, so a range must be set before its
 * text. Accept writes the boxes into the vocabulary and passes the record it builds to the
 * environment.
 */
#include "app/lunet/model/frmAmpCmd.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

#include "app/foundation/ErrorTrap.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "platform/ui/Screen.h"

namespace orvo::lunet {

namespace {

constexpr const char *kModule = "TovrinPelvanLunet.frmAmpCmd";
#define AMP_PROC(name) "TovrinPelvanLunet.frmAmpCmd." name

constexpr std::int32_t kWidth = 3630, kHeight = 2940;
// Base unit models this window can serve; Form_Load refuses others, including the 0 it uses when
// there is no base unit.
constexpr std::int32_t kFourZone = 48, kEightZone = 96;
constexpr std::int32_t kSenseZone = 255;
constexpr std::int32_t kBalance = 5, kSelectSource = 14;
const QString kOn = QStringLiteral("On"), kOff = QStringLiteral("Off");

QRect twips(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// One to three digits, or a sign and one or two digits.
bool isCheckedNumber(const QString &text)
{
    // Half-typed texts such as an empty box or a lone minus do not match, so txtVal_Change leaves
    // them alone while the user types. 7, -12 and 100 match; -100 and On do not.
    static const QRegularExpression pattern(QStringLiteral("^([+-]?[0-9]{1,2}|[0-9]{3})$"));
    return pattern.match(text).hasMatch();
}

// The box's whole number; a text that is none fails as Visual Basic's
// conversion does.
std::int16_t numberOf(const QLineEdit *box)
{
    bool ok = false;
    const int v = box->text().trimmed().toInt(&ok);
    if (!ok)
        orvo::raise(orvo::err::TypeMismatch);
    if (v < INT16_MIN || v > INT16_MAX)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::int16_t>(v);
}

// The window is deleted after closing, and the QPointer then turns null by itself, so a later
// ShowPalette creates a new window instead of using a dead pointer.
QPointer<frmAmpCmd> &theWindow()
{
    static QPointer<frmAmpCmd> w;
    return w;
}

} // namespace

frmAmpCmd::frmAmpCmd(QWidget *parent, orvo::shell::COrvoEnvironment *environment, model::CLunetAmpCmds *vocabulary)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_Amp(vocabulary), m_LunetZones(environment)
{
    setObjectName(QStringLiteral("frmAmpCmd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Amplifier Internal Commands "));
    setFixedSize(orvo::platform::twipsToPixels(kWidth), orvo::platform::twipsToPixels(kHeight));

    auto *list = new QGroupBox(this);
    list->setObjectName(QStringLiteral("FraCmdList"));
    list->setGeometry(twips(60, 0, 3480, 720));
    lstAmpCmd = new QComboBox(list);
    lstAmpCmd->setObjectName(QStringLiteral("lstAmpCmd"));
    lstAmpCmd->setEditable(false);
    lstAmpCmd->setGeometry(twips(120, 240, 3240, 315));

    // Index 0 is the zone frame and index 1 the parameter frame throughout this class; within a
    // frame button 0 steps down and button 1 up.
    for (int i = 0; i < 2; ++i) {
        auto *frame = new QGroupBox(QStringLiteral("Parameter%1").arg(i + 1), this);
        frame->setObjectName(QStringLiteral("fraParam_%1").arg(i));
        frame->setGeometry(twips(60 + i * 1770, 780, 1710, 1380));
        fraParam[static_cast<std::size_t>(i)] = frame;
        auto *box = new QLineEdit(QStringLiteral("0"), frame);
        box->setObjectName(QStringLiteral("txtVal_%1").arg(i));
        box->setAlignment(Qt::AlignCenter);
        box->setMaxLength(3);
        box->setGeometry(twips(540, 360, 630, 315));
        txtVal[static_cast<std::size_t>(i)] = box;
        auto &buttons = i == 0 ? vaBtn1 : vaBtn2;
        for (int b = 0; b < 2; ++b) {
            auto *button = new QPushButton(b == 0 ? QStringLiteral("<") : QStringLiteral(">"), frame);
            button->setObjectName(QStringLiteral("%1_%2").arg(i == 0 ? "vaBtn1" : "vaBtn2").arg(b));
            button->setGeometry(twips(b == 0 ? 120 : 1230, 360, 375, 315));
            buttons[static_cast<std::size_t>(b)] = button;
            connect(button, &QPushButton::clicked, this, [this, i, b] {
                if (i == 0)
                    vaBtn1_Click(b);
                else
                    vaBtn2_Click(b);
            });
        }
        // textChanged also reports texts set from code, which is what carries a new text from
        // m_SetText to the range check. The starting 0 was set before this connection and is not
        // checked.
        connect(box, &QLineEdit::textChanged, this, [this, i] { txtVal_Change(i); });
    }
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(fraParam[1]);
        label->setObjectName(QStringLiteral("lbl1_%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(twips(i == 0 ? 60 : 1110, 780, 540, 255));
        lbl1[static_cast<std::size_t>(i)] = label;
    }
    btnAccept = new QPushButton(QStringLiteral("Accept"), this);
    btnAccept->setObjectName(QStringLiteral("btnAccept"));
    btnAccept->setGeometry(twips(360, 2280, 1215, 375));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(twips(2040, 2280, 1215, 375));
    connect(btnAccept, &QPushButton::clicked, this, &frmAmpCmd::btnAccept_Click);
    connect(btnClose, &QPushButton::clicked, this, &frmAmpCmd::btnClose_Click);
    connect(lstAmpCmd, &QComboBox::currentIndexChanged, this, [this] { lstAmpCmd_Click(); });
}

// Neither object is owned here, so nothing is deleted; Qt drops the environment's connections
// together with this receiver.
frmAmpCmd::~frmAmpCmd()
{
    // Form_Unload: the vocabulary keeps its last command for the next user.
    m_Amp = nullptr;
    m_LunetZones = nullptr;
}

frmAmpCmd *frmAmpCmd::ShowPalette(QWidget *mainWindow)
{
    return orvo::trapped(kModule, AMP_PROC("ShowPalette"), static_cast<frmAmpCmd *>(nullptr), [&]() -> frmAmpCmd * {
        QPointer<frmAmpCmd> &w = theWindow();
        if (!w) {
            w = new frmAmpCmd(mainWindow);
            if (!w->Form_Load())
                return nullptr;
        }
        // The frame's width is known only once the window is shown, so the placing done in
        // Form_Load is repeated, but just on opening: a window already visible stays where the
        // user has moved it.
        const bool first = !w->isVisible();
        w->show();
        // Now that the frame is known its right edge meets the area's.
        if (first)
            w->m_PlaceAtClientRight();
        w->raise();
        return w.data();
    });
}

void frmAmpCmd::m_PlaceAtClientRight()
{
    // Top right of the main window's client area.
    QWidget *main = parentWidget();
    if (!main)
        return;
    QWidget *client = main;
    if (auto *shell = qobject_cast<orvo::shell::frmMain *>(main); shell && shell->ClientHandle())
        client = shell->ClientHandle();
    // Before showing, only the inner width is available. With a client 1000 pixels wide and a
    // frame of 250 the left edge lands at 750, then turned into screen coordinates.
    const int frameWidth = isVisible() ? frameGeometry().width() : width();
    move(client->mapToGlobal(QPoint(client->width() - frameWidth, 0)));
}

bool frmAmpCmd::Form_Load()
{
    const bool loaded = orvo::trapped(kModule, AMP_PROC("Form_Load"), false, [&] {
        if (!m_Amp)
            m_Amp = MOrvoGlobals::cmdtype_lunetampObj();
        if (!m_LunetZones)
            m_LunetZones = MOrvoGlobals::OrvoEnvironment();
        if (!m_Amp || !m_LunetZones)
            return false;
        const orvo::shell::IBaseUnit *base = m_LunetZones->CurrentBaseUnit();
        const std::int32_t model = base ? base->BaseUnitModel() : 0;
        if (model != kFourZone && model != kEightZone)
            return false;
        const auto commands = model == kFourZone ? m_Amp->LunetCmdList() : m_Amp->SarvelCmdList();
        {
            // Filling an empty combo box selects its first entry, so signals stay blocked until
            // the list is complete. Index -1 makes the later change to 0 a real change, which runs
            // lstAmpCmd_Click once.
            const QSignalBlocker quiet(lstAmpCmd);
            lstAmpCmd->clear();
            for (const auto &c : commands)
                lstAmpCmd->addItem(c.Name, c.CodeBytes.empty() ? 0 : static_cast<int>(c.CodeBytes[0]));
            lstAmpCmd->setCurrentIndex(-1);
        }
        m_PlaceAtClientRight();
        connect(m_LunetZones, &orvo::shell::COrvoEnvironment::ZoneChanged, this,
                &frmAmpCmd::m_LunetZones_ZoneChanged);
        connect(m_LunetZones, &orvo::shell::COrvoEnvironment::SourceChanged, this,
                &frmAmpCmd::m_LunetZones_SourceChanged);
        connect(m_LunetZones, &orvo::shell::COrvoEnvironment::UserSettingsChangedEvent, this,
                &frmAmpCmd::m_LunetZones_UserSettingsChanged);
        if (lstAmpCmd->count() > 0)
            lstAmpCmd->setCurrentIndex(0);
        return true;
    });
    // Closing stands outside the trap, so a raised error ends the same way as a missing project.
    // Qt defers the deletion, so the caller can still return normally.
    if (!loaded)
        close();
    return loaded;
}

void frmAmpCmd::lstAmpCmd_Click()
{
    orvo::trapped(kModule, AMP_PROC("lstAmpCmd_Click"), [&] {
        if (lstAmpCmd->currentIndex() < 0 || !m_Amp)
            return;
        const std::int32_t command = lstAmpCmd->currentData().toInt();
        // The vocabulary must know the command first: NumberofParameters, ParamName and the range
        // calls below take no argument and answer for the current command.
        m_Amp->SetCurrentCmd(command);
        if (m_Amp->NeedsZoneInformation(command)) {
            fraParam[0]->setVisible(true);
            fraParam[0]->setTitle(QStringLiteral("Zone"));
            m_ZoneStep = 1;
            m_DetermineMinMaxParam1(m_LunetZones ? m_LunetZones->CurrentZone() : 0);
        } else {
            fraParam[0]->setVisible(false);
        }
        if (m_Amp->NumberofParameters() < 1) {
            fraParam[1]->setVisible(false);
            return;
        }
        fraParam[1]->setVisible(true);
        fraParam[1]->setTitle(m_Amp->ParamName());
        // The limits come before the texts because m_SetText checks against them at once; in the
        // other order the new value would be held to the previous command's range.
        m_ParamIsBool = m_Amp->IsParamBoolean();
        m_ParamMin = m_Amp->ParamMin();
        m_ParamMax = m_Amp->ParamMax();
        m_ParamStep = 1;
        // On and Off are no numbers, so the range check passes over them. The box is read-only
        // here, and the user changes it through the arrows.
        if (m_ParamIsBool) {
            m_SetText(1, kOff);
            txtVal[1]->setReadOnly(true);
            lbl1[0]->setText(kOff);
            lbl1[1]->setText(kOn);
            lbl1[0]->setVisible(true);
            lbl1[1]->setVisible(true);
            return;
        }
        m_SetText(1, QString::number(command == kSelectSource && m_LunetZones ? m_LunetZones->CurrentSource()
                                                                                     : m_ParamMin));
        lbl1[0]->setVisible(false);
        lbl1[1]->setVisible(false);
        txtVal[1]->setReadOnly(false);
        // Balance starts at 0 instead of its minimum, so this replaces the text set above.
        if (command == kBalance) {
            lbl1[0]->setText(QStringLiteral("Left"));
            lbl1[1]->setText(QStringLiteral("Right"));
            lbl1[0]->setVisible(true);
            lbl1[1]->setVisible(true);
            m_SetText(1, QStringLiteral("0"));
        }
    });
}

void frmAmpCmd::m_DetermineMinMaxParam1(std::int32_t zone)
{
    orvo::trapped(kModule, AMP_PROC("m_DetermineMinMaxParam1"), [&] {
        if (!m_Amp || !m_Amp->NeedsZoneInformation(m_Amp->CurrentCmd())) {
            m_SetText(0, QString::number(zone));
            return;
        }
        const orvo::shell::IBaseUnit *base = m_LunetZones ? m_LunetZones->CurrentBaseUnit() : nullptr;
        if (!base)
            return;
        std::int32_t shown = zone;
        // A four-zone unit offers just the four zones of the unit the given zone belongs to: zone
        // 6 gives the range 5 to 8. A zone outside these cases leaves the earlier range in force.
        if (base->BaseUnitModel() == kFourZone) {
            if (zone >= 1 && zone <= 4) {
                m_ZoneMin = 1;
                m_ZoneMax = 4;
            } else if (zone >= 5 && zone <= 8) {
                m_ZoneMin = 5;
                m_ZoneMax = 8;
            } else if (zone == kSenseZone) {
                // The source power screen: the zones of the first unit.
                m_ZoneMin = 1;
                m_ZoneMax = 4;
                shown = 1;
            }
        } else if (base->BaseUnitModel() == kEightZone) {
            m_ZoneMin = 1;
            m_ZoneMax = m_LunetZones->ExpandedSystem() ? 16 : 8;
        }
        // The range is set by now; with an old range of 1 to 4 still in place, zone 6 would be cut
        // to 4.
        m_SetText(0, QString::number(shown));
    });
}

void frmAmpCmd::m_SetText(int index, const QString &text)
{
    // The range check holds for every text the window sets, also one the
    // box already reads (no change event runs then).
    QLineEdit *box = txtVal[static_cast<std::size_t>(index)];
    // Setting an equal text raises no textChanged. When the box reads 0 and is set to 0 under a
    // range of 1 to 8, only this direct call raises it to 1.
    if (box->text() == text)
        txtVal_Change(index);
    else
        box->setText(text);
}

void frmAmpCmd::txtVal_Change(int index)
{
    orvo::trapped(kModule, AMP_PROC("txtVal_Change"), [&] {
        if (m_Checking)
            return;
        QLineEdit *box = txtVal[static_cast<std::size_t>(index)];
        const QString text = box->text();
        if (!isCheckedNumber(text))
            return;
        const std::int16_t max = index == 0 ? m_ZoneMax : m_ParamMax;
        const std::int16_t min = index == 0 ? m_ZoneMin : m_ParamMin;
        const int v = text.toInt();
        int held = v;
        if (v > max)
            held = max;
        else if (v < min)
            held = min;
        // setText enters this method again through textChanged, and m_Checking makes that inner
        // call return at once. In a range of 5 to 8 a typed 2 becomes 5 and a typed 9 becomes 8.
        if (held != v) {
            m_Checking = true;
            box->setText(QString::number(held));
            m_Checking = false;
        }
    });
}

void frmAmpCmd::vaBtn1_Click(int index)
{
    orvo::trapped(kModule, AMP_PROC("vaBtn1_Click"), [&] {
        // The arrows wrap round: in a range of 5 to 8 a step up from 8 gives 9 and lands on 5. A
        // box without a number raises an error in numberOf and keeps its text.
        int v = numberOf(txtVal[0]) + (index == 0 ? -m_ZoneStep : m_ZoneStep);
        if (v < m_ZoneMin)
            v = m_ZoneMax;
        else if (v > m_ZoneMax)
            v = m_ZoneMin;
        m_SetText(0, QString::number(v));
    });
}

// Unlike the wrapping steps in vaBtn2_Click, balance stops at its ends, so one click too many does
// not jump from one side to the other. With limits -10 and 10, a step up from 10 stays at 10.
std::int16_t frmAmpCmd::m_GetUserBalanceParams(std::int16_t value, bool down) const
{
    int v = value + (down ? -m_ParamStep : m_ParamStep);
    if (v < m_ParamMin)
        v = m_ParamMin;
    if (v > m_ParamMax)
        v = m_ParamMax;
    return static_cast<std::int16_t>(v);
}

void frmAmpCmd::vaBtn2_Click(int index)
{
    orvo::trapped(kModule, AMP_PROC("vaBtn2_Click"), [&] {
        QLineEdit *box = txtVal[1];
        // A Boolean has two values, so both arrows toggle it. This comes before numberOf, which
        // would raise a type mismatch on On or Off.
        if (m_ParamIsBool) {
            m_SetText(1, box->text() == kOn ? kOff : kOn);
            return;
        }
        const std::int16_t value = numberOf(box);
        if (m_Amp && m_Amp->CurrentCmd() == kBalance) {
            m_SetText(1, QString::number(m_GetUserBalanceParams(value, index == 0)));
            return;
        }
        int v = value + (index == 0 ? -m_ParamStep : m_ParamStep);
        if (v < m_ParamMin)
            v = m_ParamMax;
        else if (v > m_ParamMax)
            v = m_ParamMin;
        m_SetText(1, QString::number(v));
    });
}

void frmAmpCmd::m_BuildCmd()
{
    // Each step on its own: a box without a number leaves the vocabulary's
    // previous value in the record.
    const std::int32_t command = m_Amp->CurrentCmd();
    if (m_Amp->NeedsZoneInformation(command))
        orvo::trapped(kModule, AMP_PROC("m_BuildCmd"), [&] { m_Amp->SetZone(numberOf(txtVal[0])); });
    if (m_Amp->NumberofParameters() > 0)
        orvo::trapped(kModule, AMP_PROC("m_BuildCmd"), [&] {
            if (m_ParamIsBool)
                m_Amp->SetParameter(txtVal[1]->text() == kOn ? 1 : 0);
            else
                m_Amp->SetParameter(numberOf(txtVal[1]));
        });
}

void frmAmpCmd::btnAccept_Click()
{
    orvo::trapped(kModule, AMP_PROC("btnAccept_Click"), [&] {
        if (!m_Amp || !m_LunetZones || lstAmpCmd->currentIndex() < 0)
            return;
        // m_BuildCmd puts the zone and parameter into the vocabulary, and OrvoAmpCommand then
        // gives the record; the other order would miss the latest entries. m_BuildCmd itself
        // relies on the check of m_Amp above.
        m_BuildCmd();
        model::OrvoCommandData record = m_Amp->OrvoAmpCommand();
        m_LunetZones->PlaceDBPalCmd(record);
    });
}

void frmAmpCmd::btnClose_Click() { close(); }

void frmAmpCmd::m_LunetZones_ZoneChanged(std::int32_t zone) { m_DetermineMinMaxParam1(zone); }

void frmAmpCmd::m_LunetZones_SourceChanged(std::int32_t source)
{
    orvo::trapped(kModule, AMP_PROC("m_LunetZones_SourceChanged"), [&] {
        // Another command's parameter is not a source number, so it must stay untouched when the
        // source changes.
        if (m_Amp && m_Amp->CurrentCmd() == kSelectSource)
            m_SetText(1, QString::number(source));
    });
}

void frmAmpCmd::m_LunetZones_UserSettingsChanged(std::int32_t level)
{
    if (level == orvo::shell::COrvoEnvironment::kBasic)
        close();
}

} // namespace orvo::lunet
