/*
 * Builds the door bell and paging panel, keeps its lists in step with the chosen source and unit
 * size, and reports the user's choices as signals. Setters select an item by its code while a Busy
 * object is held, and most click handlers return when m_Busy is set, so the host's own changes are
 * mostly not echoed. The constructor fills only the audio source list. The control and duration
 * lists are filled through InitProperties or ReadProperties, and the zone lists by the first
 * SetCurrentAudioSource; until then a selection made in them finds no item.
 */
#include "app/sarvel/controls/kvSarvelPaging.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/foundation/ErrorTrap.h"
#include "app/sarvel/controls/TwipsLayout.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSarvelPaging";
// Procedures logged under this name pass their bare name; those under kModule pass the full one
// built by PAGING_PROC.
constexpr const char *kShortModule = "kvSarvelPaging";
#define PAGING_PROC(name) "OrvoTovrin.kvSarvelPaging." name

// At this width and height the places in m_Moved apply unscaled. kDesignHeight serves only the
// first resize.
constexpr double kScaleWidth = 9780;
constexpr double kScaleHeight = 7080;
constexpr double kDesignHeight = 7110;

// Both tables are indexed by zoneRow, so a zone's label and its list stay paired.
constexpr double kLabelTops[4] = {390, 1245, 2070, 3015};
constexpr double kListTops[4] = {705, 1590, 2430, 3330};

// Zones 1-4 (9-12) in the left column of their unit's frame, 5-8 (13-16)
// in the right.
double zoneLeft(int zone)
{
    // Zone 14 is in the secondary unit, and 13 % 8 = 5 puts it in the right column, at 2370. Its
    // row is 13 % 4 = 1, so its list starts at 1590.
    const bool secondary = zone > 8;
    const bool right = (zone - 1) % 8 >= 4;
    return right ? (secondary ? 2370 : 2355) : (secondary ? 165 : 150);
}
int zoneRow(int zone) { return (zone - 1) % 4; }

// The code of the list's selected item; 0 when nothing is selected.
std::int32_t selectedCode(const QComboBox *list)
{
    const int i = list->currentIndex();
    return i < 0 ? 0 : list->itemData(i).toInt();
}

// Selects the first item of that code; false when there is none.
bool selectCode(QComboBox *list, std::int32_t code)
{
    const int i = list->findData(code);
    if (i < 0)
        return false;
    list->setCurrentIndex(i);
    return true;
}

// Fills the list as the platform's lists are filled: nothing selected, and
// no selection notice on the way.
void fillList(QComboBox *list, const std::vector<std::pair<QString, std::int32_t>> &items)
{
    const QSignalBlocker quiet(list);
    list->clear();
    for (const auto &[text, code] : items)
        list->addItem(text, code);
    // Adding the first item to an empty combo box selects it, so the selection has to be taken
    // back at the end.
    list->setCurrentIndex(-1);
}

QComboBox *newList(QWidget *parent, const QString &name)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    return list;
}
} // namespace

kvSarvelPaging::kvSarvelPaging(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSarvelPaging"));
    m_chkPageEnabled = new QCheckBox(QStringLiteral("Door Bell Enabled"), this);
    m_chkPageEnabled->setObjectName(QStringLiteral("chkPageEnabled"));
    connect(m_chkPageEnabled, &QCheckBox::toggled, this, [this] { chkPageEnabled_Click(); });

    m_fraControlSrc = new QGroupBox(QStringLiteral("Control Source"), this);
    m_fraControlSrc->setObjectName(QStringLiteral("fraControlSrc"));
    m_cboControlSrc = newList(m_fraControlSrc, QStringLiteral("cboControlSrc"));
    connect(m_cboControlSrc, &QComboBox::currentIndexChanged, this, [this] { cboControlSrc_Click(); });

    m_fraSwitchType = new QGroupBox(QStringLiteral("Switch Type"), this);
    m_fraSwitchType->setObjectName(QStringLiteral("fraSwitchType"));
    const QString switchText[2] = {QStringLiteral("Audio"), QStringLiteral("Audio and Video")};
    const QRectF switchPlace[2] = {{120, 420, 1095, 195}, {1530, 420, 2145, 195}};
    for (int i = 0; i < 2; ++i) {
        m_optSwitchType[i] = new QRadioButton(switchText[i], m_fraSwitchType);
        m_optSwitchType[i]->setObjectName(QStringLiteral("optSwitchType_%1").arg(i));
        // These buttons are not entered in m_Moved, so they keep this place and size when the
        // panel is resized. The same holds for the duration list.
        placeTwips(m_optSwitchType[i], switchPlace[i]);
        // One choice toggles two buttons, the one going off and the one going on. Only the latter
        // is passed on, so a choice is handled once.
        connect(m_optSwitchType[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optSwitchType_Click(i);
        });
    }

    m_fraDuration = new QGroupBox(QStringLiteral("Page Duration"), this);
    m_fraDuration->setObjectName(QStringLiteral("fraDuration"));
    m_cboDuration = newList(m_fraDuration, QStringLiteral("cboDuration"));
    placeTwips(m_cboDuration, {600, 360, 2535, 315}, true);
    connect(m_cboDuration, &QComboBox::currentIndexChanged, this, [this] { cboDuration_Click(); });

    m_fraAudioSource = new QGroupBox(QStringLiteral("A/V Source"), this);
    m_fraAudioSource->setObjectName(QStringLiteral("fraAudioSource"));
    m_cboAudioSrc = newList(m_fraAudioSource, QStringLiteral("cboAudioSrc"));
    Options sources;
    // The code is one less than the number shown: Source 1 has code 0 and Source 8 has code 7.
    for (int s = 1; s <= 8; ++s)
        sources.emplace_back(QStringLiteral("Source %1").arg(s), s - 1);
    sources.emplace_back(QStringLiteral("Music Server"), kMusicServer);
    sources.emplace_back(QStringLiteral("Mute Only"), kMuteOnly);
    fillList(m_cboAudioSrc, sources);
    connect(m_cboAudioSrc, &QComboBox::currentIndexChanged, this, [this] { cboAudioSrc_Click(); });

    m_fraPagingZones = new QGroupBox(QStringLiteral("Zone Configuration"), this);
    m_fraPagingZones->setObjectName(QStringLiteral("fraPagingZones"));
    const QString unitText[2] = {QStringLiteral("Primary Unit"), QStringLiteral("Secondary Unit")};
    for (int u = 0; u < 2; ++u) {
        m_fraPagingUnits[u] = new QGroupBox(unitText[u], m_fraPagingZones);
        m_fraPagingUnits[u]->setObjectName(QStringLiteral("fraPagingUnits_%1").arg(u));
    }
    for (int z = 1; z <= kZones; ++z) {
        QGroupBox *unit = m_fraPagingUnits[z > 8 ? 1 : 0];
        m_lblZones[z - 1] = new QLabel(QStringLiteral("Zone %1").arg(z), unit);
        m_lblZones[z - 1]->setObjectName(QStringLiteral("lblZones_%1").arg(z));
        m_cboZones[z - 1] = newList(unit, QStringLiteral("cboZones_%1").arg(z));
        connect(m_cboZones[z - 1], &QComboBox::currentIndexChanged, this, [this, z] { cboZones_Click(z); });
    }

    // The layout's order.
    m_Moved.push_back({m_cboControlSrc, {390, 390, 2265, 315}, true});
    m_Moved.push_back({m_cboAudioSrc, {345, 330, 2085, 315}, true});
    m_Moved.push_back({m_chkPageEnabled, {30, 30, 9690, 330}, false});
    m_Moved.push_back({m_fraSwitchType, {5880, 450, 3855, 930}, false});
    m_Moved.push_back({m_fraDuration, {30, 1440, 5790, 930}, false});
    m_Moved.push_back({m_fraControlSrc, {30, 450, 5790, 930}, false});
    m_Moved.push_back({m_fraAudioSource, {5880, 1440, 3855, 930}, false});
    m_Moved.push_back({m_fraPagingZones, {30, 2505, 9720, 4545}, false});
    m_Moved.push_back({m_fraPagingUnits[0], {165, 330, 4665, 3960}, false});
    m_Moved.push_back({m_fraPagingUnits[1], {4920, 330, 4665, 3960}, false});
    for (int z = 1; z <= kZones; ++z) {
        // Places are relative to the parent, here the unit's frame, so zones 1 and 9 have nearly
        // the same coordinates in different frames.
        m_Moved.push_back({m_cboZones[z - 1], {zoneLeft(z), kListTops[zoneRow(z)], 1875, 315}, true});
        m_Moved.push_back({m_lblZones[z - 1], {zoneLeft(z), kLabelTops[zoneRow(z)], 1875, 315}, false});
    }
    for (const Moved &m : m_Moved)
        placeTwips(m.widget, m.place, m.list);
    resize(qRound(kScaleWidth / 15), qRound(kDesignHeight / 15));
}

// --- properties -------------------------------------------------------------

std::uint8_t kvSarvelPaging::Duration() const
{
    // The result is 0 both for the entry with code 0 and when nothing is selected. The codes end
    // at 60, so the cast loses nothing.
    return orvo::trapped(kShortModule, "Duration", std::uint8_t(0),
                         [&] { return static_cast<std::uint8_t>(selectedCode(m_cboDuration)); });
}

void kvSarvelPaging::SetDuration(std::uint8_t seconds)
{
    // This does not silence DurationChanged, because cboDuration_Click does not look at m_Busy. A
    // value without an entry, such as 7, leaves the selection as it was.
    const Busy busy(m_Busy);
    orvo::trapped(kShortModule, "Duration", [&] { selectCode(m_cboDuration, seconds); });
}

// Anything but a checked Audio button counts as 1, including the state before either button has
// been checked.
std::int32_t kvSarvelPaging::SwitchType() const { return m_optSwitchType[0]->isChecked() ? 0 : 1; }

void kvSarvelPaging::SetSwitchType(std::int32_t type)
{
    const Busy busy(m_Busy);
    orvo::trapped(kShortModule, "SwitchType", [&] {
        if (type == 0 || type == 1)
            m_optSwitchType[type]->setChecked(true);
    });
}

void kvSarvelPaging::SetCurrentAudioSource(std::int32_t source)
{
    {
        const Busy busy(m_Busy);
        orvo::trapped(kModule, PAGING_PROC("CurrentAudioSource"), [&] {
            // Built once; afterwards the form of the lists follows the user alone.
            if (m_cboZones[0]->count() == 0)
                m_PrepareZoneOptionLists(source == kMuteOnly);
            // A code that is not in the list leaves both the selection and m_CurrentAudioSource
            // unchanged.
            const int i = m_cboAudioSrc->findData(source);
            if (i >= 0) {
                m_CurrentAudioSource = source;
                m_cboAudioSrc->setCurrentIndex(i);
            }
        });
    }
    // This call stands outside the block holding the Busy object, so when it moves the choice to
    // Audio, optSwitchType_Click can report that to the host.
    m_PrepareForMusicServerSource();
}

void kvSarvelPaging::SetCurrentCtrlInput(std::int32_t input)
{
    const Busy busy(m_Busy);
    orvo::trapped(kModule, PAGING_PROC("CurrentCtrlInput"), [&] {
        // The input is remembered even if the list cannot show it yet; m_UpdateExpandedScreen
        // refills the list and selects it from this field.
        m_CurrentCtrlInput = input;
        if (input >= 0 && input < m_cboControlSrc->count())
            m_cboControlSrc->setCurrentIndex(input);
    });
}

void kvSarvelPaging::SetZonePageAction(std::int32_t zone, std::int32_t action)
{
    const Busy busy(m_Busy);
    orvo::trapped(kModule, PAGING_PROC("ZonePageAction"), [&] {
        // An action missing from the zone's current list is ignored. This happens with the two
        // paging actions while the list has its mute-only form.
        if (zone >= 1 && zone <= kZones)
            selectCode(m_cboZones[zone - 1], action);
    });
}

void kvSarvelPaging::SetPageEnabled(bool enabled)
{
    orvo::trapped(kModule, PAGING_PROC("PageEnabled"), [&] {
        if (enabled == m_PageEnabled)
            return;
        // The new state is stored first because m_UpdatePagingScreen reads it. Defaults are
        // restored only when paging goes off; switching it on keeps the present selections.
        m_PageEnabled = enabled;
        m_UpdatePagingScreen();
        if (!enabled)
            m_SetDefaults();
    });
}

void kvSarvelPaging::SetExpanded(bool expanded)
{
    orvo::trapped(kModule, PAGING_PROC("Expanded"), [&] {
        if (expanded == m_Expanded)
            return;
        m_Expanded = expanded;
        m_UpdateExpandedScreen();
    });
}

// --- lists and screens ------------------------------------------------------

kvSarvelPaging::Options kvSarvelPaging::m_GetZoneOptionsType(bool muteOnly)
{
    if (muteOnly)
        return {{QStringLiteral("No Paging"), kNoPaging}, {QStringLiteral("Mute Audio"), kMuteAudio}};
    return {{QStringLiteral("No Paging"), kNoPaging},
            {QStringLiteral("Mute Audio"), kMuteAudio},
            {QStringLiteral("Page when On"), kPageWhenOn},
            {QStringLiteral("Page Always"), kPageAlways}};
}

void kvSarvelPaging::m_PrepareZoneOptionLists(bool muteOnly)
{
    orvo::trapped(kShortModule, "m_PrepareZoneOptionLists", [&] {
        const Options options = m_GetZoneOptionsType(muteOnly);
        for (int z = 1; z <= kZones; ++z) {
            // The action has to be read before fillList, which clears the selection.
            std::int32_t action = selectedCode(m_cboZones[z - 1]);
            // The short list has no paging actions, so a zone set to Page Always becomes Mute
            // Audio, while No Paging stays. Returning to the full list keeps Mute Audio; the
            // earlier action is not remembered.
            if (muteOnly && action != kNoPaging)
                action = kMuteAudio;
            fillList(m_cboZones[z - 1], options);
            // SetZonePageAction is silent, so the mute-only case, where actions may have changed,
            // is reported by hand for each zone. The full list keeps the actions as they are and
            // reports nothing.
            SetZonePageAction(z, action);
            if (muteOnly)
                emit ZoneSettingsChanged(z, action);
        }
    });
}

void kvSarvelPaging::m_PrepareForMusicServerSource()
{
    orvo::trapped(kShortModule, "m_PrepareForMusicServerSource", [&] {
        if (m_CurrentAudioSource == kMusicServer) {
            // The music server carries no video.
            m_optSwitchType[1]->setEnabled(false);
            // Checking Audio also unchecks the other button, so the disabled choice cannot remain
            // selected.
            m_optSwitchType[0]->setChecked(true);
        } else {
            m_optSwitchType[1]->setEnabled(true);
        }
    });
}

void kvSarvelPaging::m_UpdateControlSourceList()
{
    orvo::trapped(kShortModule, "m_UpdateControlSourceList", [&] {
        Options inputs;
        // Code and position are the same here, which lets SetCurrentCtrlInput use the input
        // directly as an index.
        for (int i = 0; i < 8; ++i)
            inputs.emplace_back(QStringLiteral("Control %1").arg(i + 1), i);
        fillList(m_cboControlSrc, inputs);
    });
}

void kvSarvelPaging::m_InitDurationList()
{
    orvo::trapped(kShortModule, "m_InitDurationList", [&] {
        Options durations{{QStringLiteral("Control Source dependant"), 0}};
        // Gives twelve timed entries, 5 to 60 seconds, after the one with code 0.
        for (int s = 5; s <= 60; s += 5)
            durations.emplace_back(QStringLiteral("%1 Seconds").arg(s), s);
        fillList(m_cboDuration, durations);
    });
}

void kvSarvelPaging::m_UpdateExpandedScreen()
{
    orvo::trapped(kModule, PAGING_PROC("m_UpdateExpandedScreen"), [&] {
        // Zones 9 to 16 open only when the panel is expanded and paging is on; either one missing
        // keeps them closed.
        const bool open = m_Expanded && m_PageEnabled;
        for (int z = 9; z <= kZones; ++z) {
            m_lblZones[z - 1]->setEnabled(open);
            m_cboZones[z - 1]->setEnabled(open);
        }
        m_fraPagingUnits[1]->setEnabled(open);
        // Refilling drops the selection, so the remembered input is selected again right after.
        // Neither step emits CtrlSourceChanged.
        m_UpdateControlSourceList();
        SetCurrentCtrlInput(m_CurrentCtrlInput);
    });
}

void kvSarvelPaging::m_UpdatePagingScreen()
{
    const Busy busy(m_Busy);
    orvo::trapped(kModule, PAGING_PROC("m_UpdatePagingScreen"), [&] {
        const bool on = m_PageEnabled;
        for (QWidget *w : {static_cast<QWidget *>(m_fraAudioSource), static_cast<QWidget *>(m_fraControlSrc),
                           static_cast<QWidget *>(m_fraPagingZones), static_cast<QWidget *>(m_fraPagingUnits[0]),
                           static_cast<QWidget *>(m_fraPagingUnits[1])})
            w->setEnabled(on);
        for (int z = 0; z < kZones; ++z) {
            m_lblZones[z]->setEnabled(on);
            m_cboZones[z]->setEnabled(on);
        }
        m_cboAudioSrc->setEnabled(on);
        m_cboControlSrc->setEnabled(on);
        // The box may toggle here; chkPageEnabled_Click then finds m_Busy set and does not start a
        // second change.
        m_chkPageEnabled->setChecked(on);
        // This has to follow the loop above, which enables all 16 zones alike; it closes 9 to 16
        // again when the panel is not expanded.
        m_UpdateExpandedScreen();
        for (QWidget *w : {static_cast<QWidget *>(m_fraDuration), static_cast<QWidget *>(m_fraSwitchType),
                           static_cast<QWidget *>(m_cboDuration), static_cast<QWidget *>(m_optSwitchType[0]),
                           static_cast<QWidget *>(m_optSwitchType[1])})
            w->setEnabled(on);
    });
}

void kvSarvelPaging::m_SetDefaults()
{
    orvo::trapped(kModule, PAGING_PROC("m_SetDefaults"), [&] {
        // In a designer the selections are left alone.
        if (!m_site.UserMode())
            return;
        // Fills the control list first, since input 6 can be selected only once the list has its
        // seventh entry.
        m_UpdateExpandedScreen();
        SetCurrentCtrlInput(6);
        // Selects Source 8. If the zone lists are still empty this call also builds them, so it
        // has to come before the loop that sets their actions.
        SetCurrentAudioSource(7);
        for (int z = 1; z <= kZones; ++z)
            SetZonePageAction(z, kNoPaging);
        m_UpdateExpandedScreen();
        // SetCurrentAudioSource may have enabled the video button by itself; this brings it back
        // in line with m_PageEnabled.
        m_UpdatePagingScreen();
        SetSwitchType(0);
        SetDuration(0);
    });
}

void kvSarvelPaging::InitProperties()
{
    orvo::trapped(kModule, PAGING_PROC("UserControl_InitProperties"), [&] {
        // Both states are set directly and the two screen updates apply them. The duration list is
        // filled last and nothing is selected in it.
        m_PageEnabled = false;
        m_Expanded = false;
        m_UpdateExpandedScreen();
        m_UpdatePagingScreen();
        m_InitDurationList();
    });
}

void kvSarvelPaging::ReadProperties()
{
    orvo::trapped(kModule, PAGING_PROC("UserControl_ReadProperties"), [&] {
        // The durations must exist before the defaults are set, or SetDuration(0) would find no
        // entry to select.
        m_InitDurationList();
        m_SetDefaults();
    });
}

// --- the user's choices -----------------------------------------------------

void kvSarvelPaging::cboAudioSrc_Click()
{
    orvo::trapped(kModule, PAGING_PROC("cboAudioSrc_Click"), [&] {
        if (m_Busy || m_cboAudioSrc->currentIndex() < 0)
            return;
        const std::int32_t code = selectedCode(m_cboAudioSrc);
        if (code == kMuteOnly) {
            // Starts as true, so the choice goes through when nobody answers. A listener has to be
            // connected directly for its answer to be there when emit returns.
            bool accept = true;
            emit ExternalAudioSelected(accept);
            if (!accept)
                return;
            // A refusal has returned by now, so the zone actions change and AudioSourceChanged is
            // emitted only for an accepted choice.
            m_PrepareZoneOptionLists(true);
        } else if (m_CurrentAudioSource == kMuteOnly) {
            // Only leaving Mute Only needs the full lists again; a change between other sources
            // leaves the zone lists untouched.
            m_PrepareZoneOptionLists(false);
        }
        // The old source was needed for the test above, and the new one must be stored before
        // m_PrepareForMusicServerSource reads it.
        m_CurrentAudioSource = code;
        emit AudioSourceChanged(code);
        m_PrepareForMusicServerSource();
    });
}

void kvSarvelPaging::cboControlSrc_Click()
{
    orvo::trapped(kModule, PAGING_PROC("cboControlSrc_Click"), [&] {
        if (m_Busy || m_cboControlSrc->currentIndex() < 0)
            return;
        // Keeping the choice here lets it survive the next refill of the list.
        m_CurrentCtrlInput = m_cboControlSrc->currentIndex();
        emit CtrlSourceChanged(m_CurrentCtrlInput);
    });
}

void kvSarvelPaging::cboZones_Click(int zone)
{
    orvo::trapped(kModule, PAGING_PROC("cboZones_Click"), [&] {
        if (m_Busy || m_cboZones[zone - 1]->currentIndex() < 0)
            return;
        emit ZoneSettingsChanged(zone, selectedCode(m_cboZones[zone - 1]));
    });
}

void kvSarvelPaging::cboDuration_Click()
{
    // Every change of the selection is reported, the panel's own included.
    orvo::trapped(kShortModule, "cboDuration_Click", [&] {
        if (m_cboDuration->currentIndex() < 0)
            return;
        emit DurationChanged(static_cast<std::uint8_t>(selectedCode(m_cboDuration)));
    });
}

void kvSarvelPaging::optSwitchType_Click(int index)
{
    orvo::trapped(kShortModule, "optSwitchType_Click", [&] {
        if (!m_Busy)
            emit SwitchTypeChanged(index);
    });
}

void kvSarvelPaging::chkPageEnabled_Click()
{
    orvo::trapped(kModule, PAGING_PROC("chkPageEnabled_Click"), [&] {
        if (m_Busy)
            return;
        // The box already shows the new state, so setting it again changes nothing. The signal
        // comes last, so when paging goes off in user mode a listener already finds the defaults
        // in place.
        SetPageEnabled(m_chkPageEnabled->isChecked());
        emit PageEnabled(m_PageEnabled);
    });
}

// --- layout -----------------------------------------------------------------

void kvSarvelPaging::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    orvo::trapped(kModule, PAGING_PROC("UserControl_Resize"), [&] { m_ResizeControls(); });
}

void kvSarvelPaging::m_GetFixedCtrlSizes()
{
    // The design places are those the children were given when made.
    orvo::trapped(kModule, PAGING_PROC("m_GetFixedCtrlSizes"), [&] { m_Recorded = true; });
}

void kvSarvelPaging::m_ResizeControls()
{
    orvo::trapped(kModule, PAGING_PROC("m_ResizeControls"), [&] {
        if (!m_Recorded)
            m_GetFixedCtrlSizes();
        const double w = innerWidthTwips(this);
        const double h = innerHeightTwips(this);
        if (w <= 0 || h <= 0)
            return; // nothing to scale to
        // The reciprocals are passed on: a width of 19560 twips makes sx 2, and scaledRect gets
        // 0.5.
        const double sx = w / kScaleWidth;
        const double sy = h / kScaleHeight;
        // Scaling starts from the stored design places each time, so rounding errors do not add up
        // over many resizes.
        for (const Moved &m : m_Moved)
            placeTwips(m.widget, scaledRect(m.place, 1 / sx, 1 / sy), m.list);
    });
}

} // namespace orvo::sarvel
