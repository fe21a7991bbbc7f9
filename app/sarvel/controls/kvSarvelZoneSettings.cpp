/*
 * Edits one zone's name, group code, pre-amp mode and IR loop back, and keeps the panel in
 * proportion when it is resized. Values set by the host are shown with m_Busy up, which keeps the
 * option buttons from reporting them back; a user's choice is stored first and then sent as a
 * signal. The name takes another path: a subclasser watches its box and Message commits the text
 * on loss of focus. ReadProperties has to run before SetEnabled, because it makes that subclasser.
 */
#include "app/sarvel/controls/kvSarvelZoneSettings.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

#include "app/foundation/ErrorTrap.h"
#include "app/sarvel/controls/TwipsLayout.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSarvelZoneSettings";
#define ZONE_PROC(name) "OrvoTovrin.kvSarvelZoneSettings." name

constexpr double kDesignWidth = 5010;
constexpr double kDesignHeight = 4890;
constexpr std::uint8_t kFirstGroupCode = 25; // shown "A" "8"
constexpr int kNameLength = 21;

// Indexes kDesign, m_Rects and the array from m_Children, so the three must keep this one order.
enum Child { Frame0, Frame1, Frame2, Label, NameBox, Picker, LoopBack0, LoopBack1, PreAmp0, PreAmp1 };
// Places in twips, 15 to a pixel. The label, name box and options are measured from the corner of
// their own frame, the frames and the picker from the panel.
const std::array<QRectF, 10> kDesign{{
    {120, 0, 4710, 1035},    // frame 0: the name
    {150, 2470, 4710, 1035}, // frame 1: pre-amp
    {120, 3705, 4710, 1035}, // frame 2: loop back
    {570, 450, 1170, 195},   // label
    {1890, 405, 1920, 288},  // name box
    {120, 1235, 4710, 1035}, // group-code picker
    {2550, 495, 2010, 225},  // "Loop Back Disabled"
    {195, 495, 2010, 225},   // "Loop Back Enabled"
    {180, 450, 1395, 285},   // "Variable"
    {2550, 450, 1395, 285},  // "Fixed"
}};
} // namespace

// Builds the children and shows the loop back state. Neither pre-amp option is checked yet;
// ReadProperties, or a setting that differs from the held one, does that.
kvSarvelZoneSettings::kvSarvelZoneSettings(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelZoneSettings"));
    const QString titles[3] = {QString(), QStringLiteral("Pre-Amp Volume Adjust Settings"),
                               QStringLiteral("Ir Loop Back Settings")};
    for (int f = 0; f < 3; ++f) {
        m_frames[f] = new QGroupBox(titles[f], this);
        m_frames[f]->setObjectName(QStringLiteral("fraZoneSettings_%1").arg(f));
    }
    m_label = new QLabel(QStringLiteral("Name of Zone:"), m_frames[0]);
    m_label->setObjectName(QStringLiteral("LblZoneSettings"));
    m_TxtZoneName = new QLineEdit(QStringLiteral("Zone 1"), m_frames[0]);
    m_TxtZoneName->setObjectName(QStringLiteral("TxtZoneName"));
    m_TxtZoneName->setMaxLength(kNameLength);

    m_kvCodeGroup = new kvPirroGroupCode(this);
    m_kvCodeGroup->setObjectName(QStringLiteral("kvCodeGroup"));
    m_kvCodeGroup->SetCaption(QStringLiteral("Zone Group Code"));
    // Set before the signal is connected, so the starting code is not announced as a user's
    // change.
    m_kvCodeGroup->SetGroupCode(kFirstGroupCode);
    m_kvCodeGroup->Site().ClearChanged();
    connect(m_kvCodeGroup, &kvPirroGroupCode::GroupCodeChanged, this, [this](std::uint8_t code) {
        orvo::trapped(kModule, ZONE_PROC("kvCodeGroup_GroupCodeChanged"), [&] { emit GroupCodeChanged(code); });
    });

    const QString preAmp[2] = {QStringLiteral("Variable"), QStringLiteral("Fixed")};
    const QString loopBack[2] = {QStringLiteral("Loop Back Disabled"), QStringLiteral("Loop Back Enabled")};
    for (int i = 0; i < 2; ++i) {
        m_optPreAmp[i] = new QRadioButton(preAmp[i], m_frames[1]);
        m_optPreAmp[i]->setObjectName(QStringLiteral("optPreAmpVolAdj_%1").arg(i));
        // A change of choice toggles both buttons, one off and one on; taking just the "on" gives
        // one event per choice. The options exclude each other within their frame, which keeps the
        // two pairs apart.
        connect(m_optPreAmp[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optPreAmpVolAdj_Click(i);
        });
        m_optLoopBack[i] = new QRadioButton(loopBack[i], m_frames[2]);
        m_optLoopBack[i]->setObjectName(QStringLiteral("optIrLoopBack_%1").arg(i));
        connect(m_optLoopBack[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optIrLoopBack_Click(i);
        });
    }
    const auto children = m_Children();
    for (int c = 0; c < 10; ++c)
        placeTwips(children[c], kDesign[c]);
    m_label->resize(std::max(m_label->width(), m_label->sizeHint().width()), m_label->height());
    // 5010 by 4890 twips is 334 by 326 pixels.
    resize(qRound(kDesignWidth / 15), qRound(kDesignHeight / 15));
    m_ShowLoopBackSettings();
}

// Lets go of the name box while it still exists, since the child widgets are destroyed after this
// body. The pointer is null if ReadProperties never ran.
kvSarvelZoneSettings::~kvSarvelZoneSettings()
{
    if (m_Subclasser)
        m_Subclasser->Detach();
}

void kvSarvelZoneSettings::SetPreAmpVolSettings(std::int32_t setting)
{
    orvo::trapped("kvSarvelZoneSettings", "PreAmpVolSettings", [&] {
        if (setting == m_PreAmp)
            return;
        m_PreAmp = setting;
        m_UpdatePreAmpVolDisplay();
    });
}

void kvSarvelZoneSettings::m_UpdatePreAmpVolDisplay()
{
    m_Busy = true;
    orvo::trapped("kvSarvelZoneSettings", "m_UpdatePreAmpVolDisplay", [&] {
        // The value is used as an array index below, so anything but 0 or 1 raises first.
        if (m_PreAmp < 0 || m_PreAmp > 1)
            orvo::raise(orvo::err::ControlArrayElementMissing);
        m_optPreAmp[m_PreAmp]->setChecked(true);
    });
    // Stands outside the trapped body, so an early end there does not leave the options muted.
    m_Busy = false;
}

void kvSarvelZoneSettings::SetEnabled(bool enabled)
{
    orvo::trapped(kModule, ZONE_PROC("Enabled"), [&] {
        setEnabled(enabled);
        // Raises if ReadProperties has not run yet; by then the widget itself has already been
        // switched on or off.
        if (!m_Subclasser)
            orvo::raise(orvo::err::ObjectNotSet);
        if (enabled) {
            // From here a loss of focus reaches Message. After Detach, text typed into the box is
            // no longer committed.
            m_Subclasser->Attach(m_TxtZoneName, this);
            m_Subclasser->SetMsg(mThunkClass::wm::KillFocus, 2);
        } else {
            m_Subclasser->Detach();
        }
    });
}

void kvSarvelZoneSettings::SetZoneName(const QString &name)
{
    orvo::trapped(kModule, ZONE_PROC("ZoneName"), [&] {
        m_ZoneName = name;
        // The limit is for typing: a longer stored name shows whole, so that
        // leaving the box does not commit it cut short.
        m_TxtZoneName->setMaxLength(std::max<int>(kNameLength, static_cast<int>(name.size())));
        // Follows the new limit because QLineEdit cuts text to the limit in force. A name of 30
        // characters sets the limit to 30, and a later one of 10 brings it back to 21.
        m_TxtZoneName->setText(name);
    });
}

std::uint8_t kvSarvelZoneSettings::GroupCode() const { return m_kvCodeGroup->GroupCode(); }

void kvSarvelZoneSettings::SetGroupCode(std::uint8_t code)
{
    orvo::trapped(kModule, ZONE_PROC("GroupCode"), [&] { m_kvCodeGroup->SetGroupCode(code); });
}

void kvSarvelZoneSettings::SetLoopBackIR(bool enabled)
{
    orvo::trapped(kModule, ZONE_PROC("LoopBackIR"), [&] {
        m_LoopBack = enabled;
        m_ShowLoopBackSettings();
    });
}

void kvSarvelZoneSettings::m_ShowLoopBackSettings()
{
    m_Busy = true;
    orvo::trapped(kModule, ZONE_PROC("m_ShowLoopBackSettings"),
                  [&] { m_optLoopBack[m_LoopBack ? 1 : 0]->setChecked(true); });
    m_Busy = false;
}

void kvSarvelZoneSettings::ReadProperties()
{
    orvo::trapped(kModule, ZONE_PROC("UserControl_ReadProperties"), [&] {
        m_ShowLoopBackSettings();
        m_UpdatePreAmpVolDisplay();
        // Made once; a second restore keeps the existing subclasser and whatever it is attached
        // to.
        if (!m_Subclasser)
            m_Subclasser = std::make_unique<cThunkClass>();
    });
}

void kvSarvelZoneSettings::Message(QWidget *hwnd, std::int32_t lMsg, std::int32_t, std::int32_t, bool &,
                                   std::int32_t &)
{
    orvo::trapped(kModule, ZONE_PROC("iSubclasser_Message"), [&] {
        if (hwnd != m_TxtZoneName || lMsg != mThunkClass::wm::KillFocus)
            return;
        const QString text = m_TxtZoneName->text();
        // Compared without case against the last held name, so leaving the box untouched, or
        // changing "Zone 1" to "ZONE 1", sends nothing.
        if (text.compare(m_ZoneName, Qt::CaseInsensitive) == 0)
            return;
        m_ZoneName = text;
        emit ZoneNameChanged(m_ZoneName);
    });
}

void kvSarvelZoneSettings::optPreAmpVolAdj_Click(int index)
{
    orvo::trapped("kvSarvelZoneSettings", "optPreAmpVolAdj_Click", [&] {
        if (m_Busy)
            return;
        // Stored before the signal, so a handler that reads PreAmpVolSettings gets the new value.
        m_PreAmp = index;
        emit ZonePreAmpSettingsChanged(index);
    });
}

void kvSarvelZoneSettings::optIrLoopBack_Click(int index)
{
    orvo::trapped(kModule, ZONE_PROC("optIrLoopBack_Click"), [&] {
        if (m_Busy)
            return;
        m_LoopBack = index != 0;
        emit LoopBackIrChanged(m_LoopBack);
    });
}

void kvSarvelZoneSettings::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_ResizeControls();
}

// Must match the order of Child, because places and widgets are paired by index alone.
std::array<QWidget *, 10> kvSarvelZoneSettings::m_Children() const
{
    return {m_frames[0],    m_frames[1],       m_frames[2],       m_label,        m_TxtZoneName,
            m_kvCodeGroup, m_optLoopBack[0], m_optLoopBack[1], m_optPreAmp[0], m_optPreAmp[1]};
}

void kvSarvelZoneSettings::m_GetFixedSizes()
{
    orvo::trapped(kModule, ZONE_PROC("m_GetFixedSizes"), [&] { m_Rects = kDesign; });
}

void kvSarvelZoneSettings::m_ResizeControls()
{
    orvo::trapped(kModule, ZONE_PROC("m_ResizeControls"), [&] {
        // The recorded places start out empty; a picker height of 0 means the design has not been
        // copied yet. Scaling starts from the design each time, so rounding does not build up over
        // many resizes.
        if (m_Rects[Picker].height() == 0)
            m_GetFixedSizes();
        const double w = innerWidthTwips(this);
        const double h = innerHeightTwips(this);
        if (w <= 0 || h <= 0)
            return; // nothing to scale to
        // Design over actual, so the factor shrinks as the panel grows: at twice the design width
        // fx is 0.5.
        const double fx = kDesignWidth / w;
        const double fy = kDesignHeight / h;
        const auto children = m_Children();
        for (int c = 0; c < 10; ++c)
            placeTwips(children[c], scaledRect(m_Rects[c], fx, fy), c == Picker);
        // The label is sized to its text in the font this machine shows it in.
        m_label->resize(std::max(m_label->width(), m_label->sizeHint().width()), m_label->height());
    });
}

} // namespace orvo::sarvel
