// The advanced eight-zone editor's Controller, Zone Linking and Icon Editor
// tabs: the system-wide settings of the unit, the monitor lockout and zone
// link matrices and the keypad icon editor. Every user action is written
// into the system settings at once; filling the controls from the settings
// (under m_Updating) writes nothing back.
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>

#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelMonitorLock.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/widgets/WidgetSupport.h"
#include "app/widgets/kvZoneLinking.h"

namespace orvo::sarvel {

using advbase::steps;

namespace {

// "Invalid property value": the list has no such entry.
constexpr std::int32_t kInvalidPropertyValue = 380;

// One stored number carries both the mode and the time: 255 is always on, 0 is always off, and
// other values are the seconds of the timed mode. Six seconds is what choosing Timed stores.
constexpr std::int32_t kBackLightOn = 255;
constexpr std::int32_t kBackLightOff = 0;
constexpr std::int32_t kBackLightTimed = 6;
// The list offers 1 to 10 seconds in order, so an entry's index is its seconds minus one. The
// display and both backlight handlers count on this.
constexpr int kBackLightEntries = 10;

// A control array of options, one under the other, each running the
// handler with its index when it becomes selected (by the user or by code,
// as the handlers expect).
template <std::size_t N, typename Handler>
void options(std::array<QRadioButton *, N> &array, QGroupBox *frame, const char *name,
             const std::array<const char *, N> &captions, int width, Handler handler)
{
    // Rows are 26 apart: the third option starts at y = 22 + 2 * 26 = 74 and ends at 96, which
    // leaves room for the backlight list at 102.
    for (std::size_t i = 0; i < N; ++i) {
        auto *o = new QRadioButton(QLatin1String(captions[i]), frame);
        o->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
        o->setGeometry(12, 22 + static_cast<int>(i) * 26, width, 22);
        const auto index = static_cast<std::int32_t>(i);
        // A change of option toggles two buttons, one off and one on; ignoring the off signal runs
        // the handler once per change. The frame is the connection's context, so the connection
        // ends with the frame.
        QObject::connect(o, &QRadioButton::toggled, frame, [handler, index](bool on) {
            if (on)
                handler(index);
        });
        array[i] = o;
    }
}

QString backLightEntry(int seconds)
{
    return seconds == 1 ? QStringLiteral("1 Second") : QStringLiteral("%1 Seconds").arg(seconds);
}

} // namespace

// ---- Building

void FSarvelAdvBase::buildControllerTabs()
{
    // Controller: the expansion options and the zone audio inputs the frame
    // already holds go into frames of their own beside the new ones.
    QGroupBox *expansion = editor::NewFrame(FraSysSetup, "fraExpandedOptions", "Expanded Options", QRect(10, 20, 230, 80));
    for (std::size_t i = 0; i < optExpanded.size(); ++i) {
        // Only the parent and place change here; the buttons keep the click connections made in
        // buildControls.
        optExpanded[i]->setParent(expansion);
        optExpanded[i]->setGeometry(12, 22 + static_cast<int>(i) * 26, 200, 22);
        // Qt hides a widget when its parent changes, so without this call the buttons would stay
        // invisible even with the tab in front.
        optExpanded[i]->show();
    }
    if (QWidget *audio = chkMusicServer[0]->parentWidget())
        audio->setGeometry(250, 20, 250, 80);
    for (std::size_t i = 0; i < chkMusicServer.size(); ++i) {
        // toggled also fires when code sets a box, which is why the handler checks m_Updating
        // before it writes.
        const auto index = static_cast<std::int32_t>(i);
        connect(chkMusicServer[i], &QCheckBox::toggled, this, [this, index] { chkMusicServer_Click(index); });
    }

    QGroupBox *backLight = editor::NewFrame(FraSysSetup, "fraBackLight", "BackLight Control", QRect(510, 20, 244, 140));
    // The order of the captions is a contract: m_DisplayBackLightSetting and OptBackLight_Click
    // address the options as 0 on, 1 off and 2 timed.
    options<3>(OptBackLight, backLight, "OptBackLight", {"Always On", "Always Off", "Timed"}, 200,
               [this](std::int32_t i) { OptBackLight_Click(i); });
    cboBacklight = new QComboBox(backLight);
    cboBacklight->setObjectName(QStringLiteral("cboBacklight"));
    cboBacklight->setGeometry(32, 102, 150, 26);
    // Shows "1 Second" with no entry chosen until the display fills it.
    cboBacklight->setPlaceholderText(backLightEntry(1));
    // The list has a meaning only in timed mode, so it stays disabled until that option is chosen
    // or displayed.
    cboBacklight->setEnabled(false);
    connect(cboBacklight, &QComboBox::currentIndexChanged, this, [this] { cboBacklight_Click(); });

    QGroupBox *routing = editor::NewFrame(FraSysSetup, "fraIRRouting", "IR Routing", QRect(10, 104, 230, 80));
    // The enabling option has to stay first, since the handler turns index 0 into true.
    options<2>(OptIRRouting, routing, "OptIRRouting", {"Routing Enable", "Routing Disable"}, 200,
               [this](std::int32_t i) { OptIRRouting_Click(i); });
    QGroupBox *mode = editor::NewFrame(FraSysSetup, "fraConfigMode", "Mode Of Operation", QRect(250, 104, 250, 80));
    options<2>(OptConfigMode, mode, "OptConfigMode", {"Whole House Mode", "Priority Lockout Mode"}, 220,
               [this](std::int32_t i) { OptConfigMode_Click(i); });

    QGroupBox *lockout = editor::NewFrame(FraSysSetup, "fraMonLockout", "Monitor Lockout Mode", QRect(10, 190, 744, 364));
    kvMonLockout = new kvSarvelMonitorLock(lockout);
    kvMonLockout->setObjectName(QStringLiteral("kvMonLockout"));
    kvMonLockout->ReadProperties({});
    kvMonLockout->move(16, 20);
    kvMonLockout->resize(650, 332);
    connect(kvMonLockout, &kvSarvelMonitorLock::MonitorLocked, this,
            [this](std::int32_t zone, std::int32_t source, bool locked) {
                kvMonLockout_MonitorLocked(zone, source, locked);
            });
    connect(kvMonLockout, &kvSarvelMonitorLock::AdminSet, this,
            [this](std::int32_t zone, bool set) { kvMonLockout_AdminSet(zone, set); });

    // Zone Linking: the matrix, its three buttons and the legend.
    m_ZoneLinking = new ::kvZoneLinking(fraZoneLink);
    m_ZoneLinking->setObjectName(QStringLiteral("kvZoneLinking"));
    m_ZoneLinking->ReadProperties({});
    m_ZoneLinking->move(10, 20);
    m_ZoneLinking->resize(520, 423);
    connect(m_ZoneLinking, &::kvZoneLinking::ZonesLinkedDynamic, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesLinkedDynamic(a, b); });
    connect(m_ZoneLinking, &::kvZoneLinking::ZonesLinkedStatic, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesLinkedStatic(a, b); });
    connect(m_ZoneLinking, &::kvZoneLinking::ZonesUnlinked, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesUnlinked(a, b); });
    // The button column is a reference to the member, so the assignment in the loop fills
    // btnLinkAllDyn and its neighbours directly.
    const struct {
        QPushButton *&button;
        const char *name;
        const char *caption;
        void (FSarvelAdvBase::*handler)();
    } linkButtons[] = {
        {btnLinkAllDyn, "btnLinkAllDyn", "Link All Dynamic", &FSarvelAdvBase::btnLinkAllDyn_Click},
        {btnLinkAllStatic, "btnLinkAllStatic", "Link All Static", &FSarvelAdvBase::btnLinkAllStatic_Click},
        {btnLinkClear, "btnLinkClear", "Clear", &FSarvelAdvBase::btnLinkClear_Click},
    };
    // The buttons start at y = 30, 70 and 110; the last one ends at 140, above the legend at 160.
    int top = 30;
    for (const auto &b : linkButtons) {
        b.button = new QPushButton(QLatin1String(b.caption), fraZoneLink);
        b.button->setObjectName(QLatin1String(b.name));
        b.button->setGeometry(556, top, 180, 30);
        // The handler pointer is copied into the lambda because the table is local and gone by the
        // time a button is clicked.
        connect(b.button, &QPushButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
        top += 40;
    }
    QGroupBox *legend = editor::NewFrame(fraZoneLink, "fraLegend", "", QRect(556, 160, 200, 110));
    // The three arrays are read with the same index, so a state, its letter and its colour must
    // stay in the same position. The colours are the matrix control's own default constants, which
    // keeps the legend in step with them.
    const char *states[] = {"No Link", "Static Link", "Dynamic Link"};
    const char *letters[] = {"No Letter ->", "S ->", "D ->"};
    const std::uint32_t colours[] = {::kvZoneLinking::kDefaultNoLink, ::kvZoneLinking::kDefaultStatic,
                                     ::kvZoneLinking::kDefaultDynamic};
    for (int i = 0; i < 3; ++i) {
        auto *state = new QLabel(QLatin1String(states[i]), legend);
        state->setObjectName(QStringLiteral("lblLinkLegend_%1").arg(i));
        state->setGeometry(10, 22 + i * 28, 80, 22);
        auto *letter = new QLabel(QLatin1String(letters[i]), legend);
        letter->setObjectName(QStringLiteral("lblLinkLetter_%1").arg(i));
        letter->setGeometry(92, 22 + i * 28, 72, 22);
        letter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *swatch = new QLabel(legend);
        swatch->setObjectName(QStringLiteral("shpLinkLegend_%1").arg(i));
        swatch->setGeometry(168, 25 + i * 28, 22, 16);
        swatch->setFrameStyle(QFrame::Box | QFrame::Plain);
        // A label does not paint its background by default; without this the palette colour set
        // below would not show.
        swatch->setAutoFillBackground(true);
        QPalette p = swatch->palette();
        p.setColor(QPalette::Window, orvo::widgets::OleColor(colours[i]));
        swatch->setPalette(p);
    }

    // Icon Editor: the control works on its own; it only has to load.
    kvIconEdit = new kvSarvelIconEdit(fraIconEdit);
    kvIconEdit->setObjectName(QStringLiteral("kvIconEdit"));
    kvIconEdit->move(10, 20);
    kvIconEdit->ReadProperties({});
}

// ---- Displays

std::int32_t FSarvelAdvBase::m_DisplayedZoneCount(StepLog &log) const
{
    // The fallback is the larger count, so if the environment cannot answer, zones 9 to 16 of an
    // expanded unit are still filled.
    return log.value<std::int32_t>(16, [&] { return present(m_Environment)->ExpandedSystem() ? 16 : 8; });
}

// Visits each pair of different zones once, lower number first: 28 pairs for 8 zones, 120 for 16.
// Each pair is a step of its own.
void FSarvelAdvBase::m_DisplayZoneLinking()
{
    StepLog log = steps("m_DisplayZoneLinking");
    const std::int32_t n = m_DisplayedZoneCount(log);
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = i + 1; j <= n; ++j)
            log.step([&] {
                // Each pair is set explicitly, including the unlinked ones, because the matrix may
                // still show a link from an earlier filling.
                const CSarvelSystemSettings &settings = *present(m_SystemSettings);
                // A pair marked both ways shows as dynamic.
                if (settings.LinkDynamic(i, j))
                    present(m_ZoneLinking)->LinkZonesDynamic(i, j);
                else if (settings.LinkStatic(i, j))
                    present(m_ZoneLinking)->LinkZonesStatic(i, j);
                else
                    present(m_ZoneLinking)->UnLinkZones(i, j);
            });
}

// Fills the list if needed, then turns the stored number into an option and an entry: 255 selects
// Always On, 0 Always Off, and 9 selects Timed with the entry at index 8. The filling has to come
// first, because the range check and the index both depend on the list's entries.
void FSarvelAdvBase::m_DisplayBackLightSetting()
{
    StepLog log = steps("m_DisplayBackLightSetting");
    // Run inside the settings display too: the outer filling stays busy.
    const QScopedValueRollback<bool> busy(m_Updating, true);
    log.step([&] {
        // Adding the entries again at a later display would double the list and break the rule
        // that the index is the seconds minus one. The return leaves only this step.
        if (cboBacklight->count() > 0)
            return; // filled once per window
        for (int seconds = 1; seconds <= kBackLightEntries; ++seconds)
            cboBacklight->addItem(backLightEntry(seconds));
    });
    log.step([&] {
        const std::int32_t value = present(m_SystemSettings)->BackLight();
        if (value == kBackLightOn || value == kBackLightOff) {
            // Checking an option runs OptBackLight_Click through its toggled signal; m_Updating
            // makes that handler return at once.
            OptBackLight[value == kBackLightOn ? 0 : 1]->setChecked(true);
            cboBacklight->setEnabled(false);
            return;
        }
        // Without m_Updating this would be destructive: OptBackLight_Click would store its 6
        // second start value over, say, a stored 9.
        OptBackLight[2]->setChecked(true);
        cboBacklight->setEnabled(true);
        // 11 to 254 have no entry: the list keeps its text.
        if (value < 1 || value > cboBacklight->count())
            orvo::raise(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
        // Not reached for a value beyond the list. A stored 20 still shows Timed with the list
        // enabled, but the chosen entry does not change.
        cboBacklight->setCurrentIndex(value - 1);
    });
}

// For each zone, the eight source boxes are set first and then the administrator mark. Only the
// number of zones follows the expansion, so 8 zones make 64 lockouts and 16 make 128.
void FSarvelAdvBase::m_DisplayMonitorLockout()
{
    StepLog log = steps("m_DisplayMonitorLockout");
    const std::int32_t n = m_DisplayedZoneCount(log);
    for (std::int32_t zone = 1; zone <= n; ++zone) {
        for (std::int32_t source = 1; source <= 8; ++source)
            log.step([&] {
                present(kvMonLockout)->LockZone(zone, source, present(m_SystemSettings)->MonitorLockout(zone, source));
            });
        log.step([&] { present(kvMonLockout)->AdminZone(zone, present(m_SystemSettings)->Administrator(zone)); });
    }
}

// ---- The Controller tab's options

void FSarvelAdvBase::chkMusicServer_Click(std::int32_t index)
{
    if (m_Updating)
        return;
    StepLog log = steps("chkMusicServer_Click");
    log.step([&] {
        // The signal passes only the box's index, so the new state is read from the box itself;
        // at() throws if the index is outside the array.
        const bool checked = chkMusicServer.at(static_cast<std::size_t>(index))->isChecked();
        // The boxes are indexed from 0, the units are numbered 1 and 2.
        present(m_SystemSettings)->SetMusicServerEnabled(index == 0 ? 1 : 2, checked);
    });
}

// Ignores the index and reads the buttons instead. The handler runs for the option just switched
// on, and radio buttons of one frame exclude each other, so neither of the first two being checked
// means Timed.
void FSarvelAdvBase::OptBackLight_Click(std::int32_t)
{
    if (m_Updating)
        return;
    StepLog log = steps("OptBackLight_Click");
    std::int32_t value = kBackLightTimed;
    if (OptBackLight[0]->isChecked())
        value = kBackLightOn;
    else if (OptBackLight[1]->isChecked())
        value = kBackLightOff;
    // Keeps the list usable only in timed mode, matching what m_DisplayBackLightSetting does for a
    // stored value.
    log.step([&] { cboBacklight->setEnabled(value == kBackLightTimed); });
    if (value == kBackLightTimed)
        log.step([&] {
            // Timed always starts at 6 seconds, whatever was stored.
            const QScopedValueRollback<bool> busy(m_Updating, true);
            // Index 5 is the entry for 6 seconds. The busy flag keeps cboBacklight_Click from
            // storing the value as well; it is released at the end of this step.
            cboBacklight->setCurrentIndex(kBackLightTimed - 1);
        });
    // The single write for all three options: 255, 0 or 6.
    log.step([&] { present(m_SystemSettings)->SetBackLight(value); });
}

void FSarvelAdvBase::cboBacklight_Click()
{
    if (m_Updating)
        return;
    StepLog log = steps("cboBacklight_Click");
    log.step([&] {
        // An index of -1 means that nothing is chosen and must not be stored, since adding one
        // would give 0, the value for always off. Index 2 stores 3 seconds.
        const int entry = cboBacklight->currentIndex();
        if (OptBackLight[2]->isChecked() && entry >= 0)
            present(m_SystemSettings)->SetBackLight(entry + 1);
    });
}

void FSarvelAdvBase::OptIRRouting_Click(std::int32_t index)
{
    if (m_Updating)
        return;
    StepLog log = steps("OptIRRouting_Click");
    // Index 0 is "Routing Enable", so it stores true and index 1 stores false.
    log.step([&] { present(m_SystemSettings)->SetIrRoutingEnabled(index == 0); });
}

void FSarvelAdvBase::OptConfigMode_Click(std::int32_t index)
{
    if (m_Updating)
        return;
    StepLog log = steps("OptConfigMode_Click");
    // Index 0 is "Whole House Mode"; index 1 stores false and switches the lockout matrix back on.
    const bool wholeHouse = index == 0;
    // The settings clear the lockouts for whole-house mode; the matrix,
    // switched off, clears its boxes and reports each one it clears.
    log.step([&] { present(m_SystemSettings)->SetWholeHouseEnabled(wholeHouse); });
    // The boxes cleared here report through kvMonLockout_MonitorLocked, which writes into the
    // settings again. Since the mode was stored first, those writes only repeat a cleared state.
    log.step([&] { present(kvMonLockout)->SetEnabled(!wholeHouse); });
}

// ---- The monitor lockout matrix

void FSarvelAdvBase::kvMonLockout_MonitorLocked(std::int32_t zone, std::int32_t source, bool locked)
{
    // There is no m_Updating check here: whatever the matrix reports is stored, including the
    // boxes it clears when OptConfigMode_Click switches it off.
    StepLog log = steps("kvMonLockout_MonitorLocked");
    log.step([&] { present(m_SystemSettings)->SetMonitorLockout(zone, source, locked); });
}

void FSarvelAdvBase::kvMonLockout_AdminSet(std::int32_t zone, bool set)
{
    // Like the lockout handler, this stores each report without looking at m_Updating.
    StepLog log = steps("kvMonLockout_AdminSet");
    log.step([&] { present(m_SystemSettings)->SetAdministrator(zone, set); });
}

// ---- The Zone Linking tab

void FSarvelAdvBase::m_LinkAllButton(const char *procedure, void (CSarvelSystemSettings::*data)(),
                                     void (::kvZoneLinking::*display)())
{
    // The caller passes two member functions that must mean the same change, one for the settings
    // and one for the matrix. Nothing is read back from the settings afterwards, so a mismatched
    // pair would leave the screen showing links the project does not have.
    StepLog log = advbase::bareSteps(procedure);
    log.step([] { MOrvoGlobals::EnableGUI(false); });
    // The call through a member pointer needs a plain pointer on its left, hence get().
    log.step([&] { (present(m_SystemSettings).get()->*data)(); });
    log.step([&] { (present(m_ZoneLinking)->*display)(); });
    // Has to stay the last step and separate from the two before it; if it were skipped, the
    // windows would remain disabled.
    log.step([] { MOrvoGlobals::EnableGUI(true); });
}

void FSarvelAdvBase::btnLinkAllDyn_Click()
{
    m_LinkAllButton("btnLinkAllDyn_Click", &CSarvelSystemSettings::LinkAllDynamic, &::kvZoneLinking::LinkAllDynamic);
}

void FSarvelAdvBase::btnLinkAllStatic_Click()
{
    m_LinkAllButton("btnLinkAllStatic_Click", &CSarvelSystemSettings::LinkAllStatic, &::kvZoneLinking::LinkAllStatic);
}

// The two functions have different names here, ClearAllZoneLink for the settings and ClearAll for
// the matrix, but form a pair like those of the other two buttons.
void FSarvelAdvBase::btnLinkClear_Click()
{
    m_LinkAllButton("btnLinkClear_Click", &CSarvelSystemSettings::ClearAllZoneLink, &::kvZoneLinking::ClearAll);
}

void FSarvelAdvBase::kvZoneLinking_ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2)
{
    StepLog log = steps("kvZoneLinking_ZonesLinkedDynamic");
    // This handler only ever sets the mark; a link is taken away through
    // kvZoneLinking_ZonesUnlinked.
    log.step([&] { present(m_SystemSettings)->SetLinkDynamic(zone1, zone2, true); });
}

void FSarvelAdvBase::kvZoneLinking_ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2)
{
    StepLog log = steps("kvZoneLinking_ZonesLinkedStatic");
    log.step([&] { present(m_SystemSettings)->SetLinkStatic(zone1, zone2, true); });
}

void FSarvelAdvBase::kvZoneLinking_ZonesUnlinked(std::int32_t zone1, std::int32_t zone2)
{
    StepLog log = steps("kvZoneLinking_ZonesUnlinked");
    // The report does not say which kind of link was removed, and the call passes only the two
    // zones, so the kind need not be known here.
    log.step([&] { present(m_SystemSettings)->ClearZoneLinking(zone1, zone2); });
}

} // namespace orvo::sarvel
