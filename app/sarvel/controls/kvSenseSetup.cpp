/*
 * Runs a three-page panel for the sense inputs: de-bounce sliders, power management sources and
 * triggers, with a combo box choosing the page. Power management and triggers each keep a
 * Selection, and the two update methods move the colour mark from the old button to the new one.
 * The "has commands" flags tie the pages together, since an input used on one side is closed on
 * the other. Signals go out from the click handlers and SetTierFlag; m_Suppress silences the
 * handlers while the host sets values. The constructor ends in InitProperties, which opens the
 * first page.
 */
#include "app/sarvel/controls/kvSenseSetup.h"

#include "app/foundation/StepLog.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "app/foundation/ErrorTrap.h"
#include "app/sarvel/controls/TwipsLayout.h"
#include "app/sarvel/controls/kvMarkButton.h"

namespace orvo::sarvel {

namespace {
constexpr const char *kModule = "OrvoTovrin.kvSenseSetup";
// Pastes string literals together at compile time, so the argument must be a literal too.
#define SENSE_PROC(name) "OrvoTovrin.kvSenseSetup." name

// The inner size the design places are given for.
constexpr double kRefWidth = 4185;
// With the width above, 279 by 416 pixels at 15 twips to a pixel.
constexpr double kRefHeight = 6240;

const QString kDisplayTypeKey = QStringLiteral("DisplayType");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kTierFlagKey = QStringLiteral("TierFlag");
const QString kBasicModeKey = QStringLiteral("BasicMode");

// Odd senses stand in the left column, even ones in the right, two a row.
constexpr double kLabelTops[4] = {855, 1935, 3000, 4050};
constexpr double kSliderTops[4] = {1305, 2415, 3495, 4575};
constexpr double kPwrTops[4] = {285, 1575, 2865, 4200};
constexpr double kTrigTops[4] = {255, 1580, 2905, 4230};

bool left(int n) { return n % 2 == 1; }
// Senses 5 and 6 both give row 2, the third entry of the tables above; sense 5 stands left and
// sense 6 right.
int row(int n) { return (n - 1) / 2; }

// Sense 7 lands at 300, 4050 and sense 4 at 2325, 1935. The rect functions take the 1-based sense
// and read tables of four rows, so they hold for senses 1 to 8.
QRectF labelRect(int n) { return {left(n) ? (n == 7 ? 300.0 : 225.0) : 2325.0, kLabelTops[row(n)], 1695, 255}; }
QRectF sliderRect(int n) { return {left(n) ? 240.0 : 2325.0, kSliderTops[row(n)], 1695, 345}; }
QRectF pwrFrameRect(int n) { return {left(n) ? (n == 1 ? 195.0 : 180.0) : 2190.0, kPwrTops[row(n)], 1890, 1185}; }
QRectF trigFrameRect(int n) { return {left(n) ? 180.0 : (n == 6 ? 2145.0 : 2130.0), kTrigTops[row(n)], 1830, 1185}; }
QRectF pwrButtonRect(int n) { return {420, 180, n <= 3 ? 960.0 : 1020.0, 300}; }
// Measured from the corner of the sense's power frame. Senses 2 and 3 have places of their own and
// the others share the last one.
QRectF optFrameRect(int n)
{
    if (n == 2)
        return {36, 516, 1752, 552};
    if (n == 3)
        return {30, 555, 1755, 552};
    return {60, 540, 1755, 552};
}
QRectF videoOptRect(int n) { return {n == 1 ? 45.0 : (n == 3 ? 30.0 : 0.0), 60, n == 3 ? 1740.0 : 1680.0, 204}; }
QRectF currentOptRect(int n)
{
    const double l = n == 1 ? 30.0 : (n == 3 ? 15.0 : 0.0);
    const double t = (n >= 2 && n <= 6) ? 300.0 : 285.0;
    const double w = n <= 2 ? 1680.0 : (n == 3 ? 1788.0 : 1725.0);
    return {l, t, w, 204};
}

// Slider positions 1 to 5 and the settings they stand for.
constexpr std::int32_t kSettings[5] = {5, 16, 48, 80, 127};

// Called ahead of each use of sense - 1 as an index in the methods the host can reach: 0 or a
// number past kSenses raises instead of reading outside the arrays.
void checkSense(std::int32_t sense)
{
    if (sense < 1 || sense > kvSenseSetup::kSenses)
        orvo::raise(orvo::err::SubscriptOutOfRange);
}
} // namespace

kvSenseSetup::kvSenseSetup(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvSenseSetup"));
    m_fraSenseSetupType = new QGroupBox(this);
    m_fraSenseSetupType->setObjectName(QStringLiteral("fraSenseSetupType"));
    placeTwips(m_fraSenseSetupType, {15, -60, 4152, 555});
    m_cboSetupType = new QComboBox(m_fraSenseSetupType);
    m_cboSetupType->setObjectName(QStringLiteral("cboSetupType"));
    m_cboSetupType->setEditable(false);
    m_cboSetupType->addItems({QStringLiteral("De-Bounce Settings"), QStringLiteral("Power Management"),
                              QStringLiteral("Sense Triggers")});
    // Adding items to an empty combo box selects the first one. Going back to -1 lets the later
    // SetDisplayType(0) count as a change and so open the first page; the signal is connected
    // after this, when the index has settled.
    m_cboSetupType->setCurrentIndex(-1);
    placeTwips(m_cboSetupType, {600, 180, 3075, 315}, true);
    connect(m_cboSetupType, &QComboBox::currentIndexChanged, this, [this] { cboSetupType_Click(); });

    const QString titles[3] = {QStringLiteral("Current Sense De-Bounce Settings"),
                               QStringLiteral("Source Power Management"), QStringLiteral("Sense Trigger ")};
    for (int p = 0; p < 3; ++p) {
        m_pages[p] = new QGroupBox(titles[p], this);
        m_pages[p]->setObjectName(QStringLiteral("fraSenseSetup_%1").arg(p));
        placeTwips(m_pages[p], {15, 540, 4152, 5655});
    }

    for (int n = 1; n <= kSenses; ++n) {
        const int i = n - 1;
        auto *label = new QLabel(QStringLiteral("Sense %1:").arg(n), m_pages[0]);
        label->setObjectName(QStringLiteral("lblDebounce_%1").arg(n));
        label->setAlignment(Qt::AlignCenter);
        placeTwips(label, labelRect(n));
        m_labels[i] = label;

        auto *slider = new QSlider(Qt::Horizontal, m_pages[0]);
        slider->setObjectName(QStringLiteral("SliderDebounce_%1").arg(n));
        // Moves the slider from 0 to 1 before its signal is connected. Until the host sets a
        // value, SenseDebounce therefore reads 5 for this sense.
        slider->setRange(1, 5);
        slider->setPageStep(1);
        slider->setToolTip(QStringLiteral("<- Decrease |  Increase ->"));
        placeTwips(slider, sliderRect(n));
        connect(slider, &QSlider::valueChanged, this, [this, n] { SliderDebounce_Click(n); });
        m_sliders[i] = slider;

        auto *pwr = new QGroupBox(m_pages[1]);
        pwr->setObjectName(QStringLiteral("fraPwrSource_%1").arg(n));
        placeTwips(pwr, pwrFrameRect(n));
        m_pwrFrames[i] = pwr;
        auto *btn = new kvMarkButton(QStringLiteral("Source %1").arg(n), pwr);
        btn->setObjectName(QStringLiteral("btnPwrSource_%1").arg(n));
        if (n >= 4)
            btn->setToolTip(QStringLiteral("300"));
        placeTwips(btn, pwrButtonRect(n));
        connect(btn, &QPushButton::clicked, this, [this, n] { btnPwrSource_Click(n); });
        m_btnPwr[i] = btn;
        // A parent of its own for the two options, so that they exclude each other and not those
        // of another sense.
        auto *opts = new QWidget(pwr);
        opts->setObjectName(QStringLiteral("fraPwrOptions_%1").arg(n));
        placeTwips(opts, optFrameRect(n));
        m_optFrames[i] = opts;
        const QString optText[2] = {QStringLiteral("Video Sense"), QStringLiteral("Current Sense")};
        for (int k = 0; k < 2; ++k) {
            auto *opt = new QRadioButton(optText[k], opts);
            opt->setObjectName(QStringLiteral("optPwrSense%1Type_%2").arg(n).arg(k));
            placeTwips(opt, k == 0 ? videoOptRect(n) : currentOptRect(n));
            // The filter sees the mouse press before the option toggles, which is how the sense
            // becomes the selected one first.
            opt->installEventFilter(this);
            connect(opt, &QRadioButton::toggled, this, [this, n, k](bool on) {
                if (on)
                    optPwrSenseType_Click(n, k);
            });
            m_options[i][k] = opt;
        }
        // Starts each sense on video. The toggle runs optPwrSenseType_Click, but nobody outside
        // can be connected during construction.
        m_options[i][0]->setChecked(true);

        auto *trig = new QGroupBox(QStringLiteral("Sense %1").arg(n), m_pages[2]);
        trig->setObjectName(QStringLiteral("fraTrigSource_%1").arg(n));
        placeTwips(trig, trigFrameRect(n));
        m_trigFrames[i] = trig;
        auto *video = new kvMarkButton(QStringLiteral("Video"), trig);
        video->setObjectName(QStringLiteral("btnVideoTrigSource_%1").arg(n));
        placeTwips(video, {480, 240, 900, 345});
        connect(video, &QPushButton::clicked, this, [this, n] { btnVideoTrigSource_Click(n); });
        m_btnVideo[i] = video;
        // Captioned "Control", yet this is the current input: sense type 1 in SourceSelected, with
        // "Video" as type 0.
        auto *current = new kvMarkButton(QStringLiteral("Control"), trig);
        current->setObjectName(QStringLiteral("btnCurrentTrigSource_%1").arg(n));
        placeTwips(current, {480, 660, 900, 345});
        connect(current, &QPushButton::clicked, this, [this, n] { btnCurrentTrigSource_Click(n); });
        m_btnCurrent[i] = current;
    }
    // The reference inner size.
    resize(qRound(kRefWidth / 15), qRound(kRefHeight / 15));
    // Has to come last, as opening the first page goes through all the pages and may look at the
    // buttons.
    InitProperties();
}

// --- properties ---------------------------------------------------------

void kvSenseSetup::SetBasicMode(bool basic)
{
    orvo::trapped(kModule, SENSE_PROC("BasicMode"), [&] {
        // An equal value returns before PropertyChanged, so the host does not see a change that
        // did not happen.
        if (basic == m_BasicMode)
            return;
        m_UpdateBasicMode(basic);
        m_site.PropertyChanged(kBasicModeKey);
    });
}

// Basic mode shows the power management page and hides the chooser. Leaving basic mode brings the
// chooser back and keeps the page that is showing.
void kvSenseSetup::m_UpdateBasicMode(bool basic)
{
    orvo::StepLog run(kModule, SENSE_PROC("m_UpdateBasicMode"), orvo::StepLog::Text::Bare);
    m_BasicMode = basic;
    m_Suppress = true;
    if (basic) {
        // SetDisplayType lowers m_Suppress on its way out, so a step added after it that could
        // send an event must raise the flag again.
        run.step([&] { SetDisplayType(1); });
        run.step([&] {
            m_fraSenseSetupType->setVisible(false);
            m_fraSenseSetupType->setEnabled(false);
        });
    } else {
        run.step([&] {
            m_fraSenseSetupType->setVisible(true);
            m_fraSenseSetupType->setEnabled(true);
        });
    }
    m_Suppress = false;
}

// Read from the slider, the one place the value is kept. Just the five listed settings survive a
// round trip: 20 is shown at position 3 and reads back as 48. A sense out of range gives 0 without
// raising.
std::int32_t kvSenseSetup::SenseDebounce(std::int32_t sense) const
{
    return orvo::trapped(kModule, SENSE_PROC("SenseDebounce"), 0, [&] {
        if (sense < 1 || sense > kSenses)
            return 0;
        return m_GetDebounceFromSliderVal(m_sliders[sense - 1]->value());
    });
}

void kvSenseSetup::SetSenseDebounce(std::int32_t sense, std::int32_t setting)
{
    if (sense < 1 || sense > kSenses)
        return;
    // Moving the slider fires valueChanged, and the flag keeps SliderDebounce_Click from sending
    // the host its own value.
    m_Suppress = true;
    orvo::trapped(kModule, SENSE_PROC("SenseDebounce"), [&] {
        // The setting is the unit's byte.
        if (setting < 0 || setting > 255)
            orvo::raise(orvo::err::Overflow);
        m_sliders[sense - 1]->setValue(m_GetSliderValueFromSetting(setting));
    });
    m_Suppress = false;
}

// Looks for an exact match, not the nearest: 80 gives position 4, while 20 or 100 falls to the
// middle position 3.
std::int32_t kvSenseSetup::m_GetSliderValueFromSetting(std::int32_t setting)
{
    for (int p = 0; p < 5; ++p)
        if (kSettings[p] == setting)
            return p + 1;
    return 3;
}

// The inverse of the lookup above. A position outside 1 to 5 gives 48, the same as position 3.
std::int32_t kvSenseSetup::m_GetDebounceFromSliderVal(std::int32_t position)
{
    return position >= 1 && position <= 5 ? kSettings[position - 1] : 48;
}

// The page showing now, the user's choice included. m_DisplayType holds the last value given to
// SetDisplayType, and that is the one WriteProperties stores.
std::int32_t kvSenseSetup::DisplayType() const { return m_cboSetupType->currentIndex(); }

void kvSenseSetup::SetDisplayType(std::int32_t type)
{
    orvo::trapped(kModule, SENSE_PROC("DisplayType"), [&] {
        m_DisplayType = type;
        m_Suppress = true;
        if (type < -1 || type > 2) {
            // Lowered before the raise, which would skip the line further down and leave the panel
            // silent.
            m_Suppress = false;
            orvo::raise(380, QStringLiteral("Invalid property value"));
        }
        // Runs cboSetupType_Click if the index changes. The value -1 empties the chooser and
        // leaves the pages as they are.
        m_cboSetupType->setCurrentIndex(type);
        m_Suppress = false;
        m_site.PropertyChanged(kDisplayTypeKey);
    });
}

void kvSenseSetup::SetEnabled(bool enabled)
{
    setEnabled(enabled);
    m_site.PropertyChanged(kEnabledKey);
}

// Shared by the four getters; false is the fallback given to trapped for a sense that checkSense
// refuses.
bool kvSenseSetup::hasCommands(const char *property, const std::array<bool, kSenses> &flags,
                               std::int32_t sense) const
{
    return orvo::trapped(kModule, property, false, [&] {
        checkSense(sense);
        return flags[sense - 1];
    });
}

// Marks a power input as used and closes the matching trigger button: video for sense 3 disables
// m_btnVideo[2] and takes off its mark. Clearing the flag enables the button again but does not
// bring the mark back.
void kvSenseSetup::setHasCommands(const char *property, std::array<bool, kSenses> &flags, std::int32_t sense,
                                  bool has)
{
    orvo::trapped(kModule, property, [&] {
        checkSense(sense);
        flags[sense - 1] = has;
        // One input serves power management or a trigger, not both.
        kvMarkButton *trigger = &flags == &m_PwrVideo ? m_btnVideo[sense - 1] : m_btnCurrent[sense - 1];
        // The array's address tells video from current, so callers must pass the member itself; a
        // copy would be taken for current.
        trigger->setEnabled(!has);
        if (has)
            trigger->SetColor(0);
    });
}

bool kvSenseSetup::PwrVideoHasCommands(std::int32_t sense) const
{
    return hasCommands(SENSE_PROC("PwrVideoHasCommands"), m_PwrVideo, sense);
}
void kvSenseSetup::SetPwrVideoHasCommands(std::int32_t sense, bool has)
{
    setHasCommands(SENSE_PROC("PwrVideoHasCommands"), m_PwrVideo, sense, has);
}
bool kvSenseSetup::PwrCurrentHasCommands(std::int32_t sense) const
{
    return hasCommands(SENSE_PROC("PwrCurrentHasCommands"), m_PwrCurrent, sense);
}
void kvSenseSetup::SetPwrCurrentHasCommands(std::int32_t sense, bool has)
{
    setHasCommands(SENSE_PROC("PwrCurrentHasCommands"), m_PwrCurrent, sense, has);
}
bool kvSenseSetup::TrigVideoHasCommands(std::int32_t sense) const
{
    return hasCommands(SENSE_PROC("TrigVideoHasCommands"), m_TrigVideo, sense);
}
// Goes through setTrigFlag and not setHasCommands, because a trigger closes a power option and,
// together with the other trigger, the whole power source.
void kvSenseSetup::SetTrigVideoHasCommands(std::int32_t sense, bool has)
{
    setTrigFlag(SENSE_PROC("TrigVideoHasCommands"), true, sense, has);
}
bool kvSenseSetup::TrigCurrentHasCommand(std::int32_t sense) const
{
    return hasCommands(SENSE_PROC("TrigCurrentHasCommand"), m_TrigCurrent, sense);
}
void kvSenseSetup::SetTrigCurrentHasCommand(std::int32_t sense, bool has)
{
    setTrigFlag(SENSE_PROC("TrigCurrentHasCommand"), false, sense, has);
}

// One trigger on a sense disables that input's power option and leaves the other. Both triggers
// together disable the power button as well, and clearing either one enables it again.
void kvSenseSetup::setTrigFlag(const char *property, bool video, std::int32_t sense, bool has)
{
    m_Suppress = true;
    orvo::trapped(kModule, property, [&] {
        checkSense(sense);
        const int i = sense - 1;
        (video ? m_TrigVideo : m_TrigCurrent)[i] = has;
        m_options[i][video ? 0 : 1]->setEnabled(!has);
        const bool other = video ? m_TrigCurrent[i] : m_TrigVideo[i];
        if (has && other) {
            // Both inputs trigger: the sense has nothing left for power management.
            QRadioButton *current = m_options[i][1];
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusivity is lifted for the moment of the change. Afterwards neither option may be
            // checked, which m_GetPwrMgmtSenseType reads as 0.
            current->setAutoExclusive(false);
            current->setChecked(false);
            current->setAutoExclusive(true);
            current->setEnabled(false);
            m_btnPwr[i]->setEnabled(false);
            m_btnPwr[i]->SetColor(0);
        } else {
            m_btnPwr[i]->setEnabled(true);
        }
    });
    m_Suppress = false;
}

void kvSenseSetup::SetTierFlag(bool tier2)
{
    orvo::StepLog run(kModule, SENSE_PROC("TierFlag"), orvo::StepLog::Text::Bare);
    if (tier2 == m_TierFlag)
        return;
    m_TierFlag = tier2;
    // Passes the held selection back in: its mark is cleared and set again in what markColor()
    // gives now. The tier's new page code is put in below.
    run.step([&] { m_UpdatePwrSelection(m_PwrSel); });
    run.step([&] { m_UpdateTriggerSelection(m_TrigSel); });
    m_PwrSel.SenseSetup = tier2 ? kPwrTier2 : kPwrTier1;
    m_TrigSel.SenseSetup = tier2 ? kTrigTier2 : kTrigTier1;
    // The host hears of the new code in user mode, and just for the page that is showing; the
    // de-bounce page has no selection to report.
    if (m_site.UserMode()) {
        const int page = m_cboSetupType->currentIndex();
        if (page == 1)
            emit SourceSelected(m_PwrSel.SourceNumber, m_PwrSel.SenseSetup, m_PwrSel.SenseType);
        else if (page == 2)
            emit SourceSelected(m_TrigSel.SourceNumber, m_TrigSel.SenseSetup, m_TrigSel.SenseType);
    }
    m_site.PropertyChanged(kTierFlagKey);
}

// Lets the host choose a sense without getting SourceSelected or ScreenChanged back. A page code
// other than the two power codes is taken as a trigger code.
void kvSenseSetup::SelectSense(std::int32_t sense, std::int32_t pageCode, std::int32_t senseType)
{
    orvo::StepLog run(kModule, SENSE_PROC("SelectSense"), orvo::StepLog::Text::Bare);
    m_Suppress = true;
    const Selection selection{sense, pageCode, senseType};
    if (pageCode == kPwrTier1 || pageCode == kPwrTier2) {
        // The page changes first because its handler may pick a default source; the requested
        // selection then replaces it.
        run.step([&] { m_cboSetupType->setCurrentIndex(1); });
        run.step([&] { m_UpdatePwrSelection(selection); });
    } else {
        // Opening the trigger page may also pick a button or switch the input type, so here too
        // the requested selection is applied last.
        run.step([&] { m_cboSetupType->setCurrentIndex(2); });
        run.step([&] { m_UpdateTriggerSelection(selection); });
    }
    m_Suppress = false;
}

// --- selections -----------------------------------------------------------

QRadioButton *kvSenseSetup::m_GetPwrMgmtOptionCtrl(std::int32_t sense, std::int32_t senseType) const
{
    checkSense(sense);
    // Just the value 1 means current; any other type gets the video option.
    return m_options[sense - 1][senseType == 1 ? 1 : 0];
}

std::int32_t kvSenseSetup::m_GetPwrMgmtSenseType(std::int32_t sense) const
{
    checkSense(sense);
    // Gives 0 as well when neither option is checked.
    return m_options[sense - 1][1]->isChecked() ? 1 : 0;
}

kvMarkButton *kvSenseSetup::triggerButton(std::int32_t sense, std::int32_t senseType) const
{
    checkSense(sense);
    return senseType == 1 ? m_btnCurrent[sense - 1] : m_btnVideo[sense - 1];
}

// Takes the mark off the old source, stores the new selection and marks its button. Source number
// 0 stands for no selection, so the old mark goes and no new one is set.
void kvSenseSetup::m_UpdatePwrSelection(const Selection &selection)
{
    orvo::StepLog run(kModule, SENSE_PROC("m_UpdatePwrSelection"), orvo::StepLog::Text::Bare);
    const std::uint32_t colour = markColor();
    if (m_PwrSel.SourceNumber > 0)
        run.step([&] {
            checkSense(m_PwrSel.SourceNumber);
            m_btnPwr[m_PwrSel.SourceNumber - 1]->SetColor(0);
        });
    // Stored before the option is checked, because that toggle writes the sense type into m_PwrSel
    // and must meet the new selection there.
    m_PwrSel = selection;
    if (selection.SourceNumber > 0)
        run.step([&] {
            checkSense(selection.SourceNumber);
            const int i = selection.SourceNumber - 1;
            // With both inputs used as triggers the source is selected but gets no mark, since its
            // power button is disabled.
            if (m_TrigVideo[i] && m_TrigCurrent[i])
                return;
            m_btnPwr[i]->SetColor(colour);
            m_GetPwrMgmtOptionCtrl(selection.SourceNumber, selection.SenseType)->setChecked(true);
        });
}

// Here the input type is part of the button choice: going from sense 2 video to sense 2 current
// clears m_btnVideo[1] and marks m_btnCurrent[1].
void kvSenseSetup::m_UpdateTriggerSelection(const Selection &selection)
{
    orvo::StepLog run(kModule, SENSE_PROC("m_UpdateTriggerSelection"), orvo::StepLog::Text::Bare);
    const std::uint32_t colour = markColor();
    if (m_TrigSel.SourceNumber > 0)
        run.step([&] { triggerButton(m_TrigSel.SourceNumber, m_TrigSel.SenseType)->SetColor(0); });
    m_TrigSel = selection;
    if (selection.SourceNumber > 0)
        run.step([&] { triggerButton(selection.SourceNumber, selection.SenseType)->SetColor(colour); });
}

// Finds the lowest free source, or 0 for none. It asks for the button's own state because Qt's
// isEnabled() is false for a child of a disabled page, and hidden pages are disabled here.
std::int32_t kvSenseSetup::m_FindAvailablePwrBtn() const
{
    for (int n = 1; n <= kSenses; ++n)
        if (m_btnPwr[n - 1]->OwnEnabled())
            return n;
    return 0;
}

// Tries current before video on each sense, so sense 1 video comes ahead of sense 2 current. With
// nothing free it returns 0 and leaves current true.
std::int32_t kvSenseSetup::m_FindAvailableTrigBtn(bool &current) const
{
    for (int n = 1; n <= kSenses; ++n) {
        if (m_btnCurrent[n - 1]->OwnEnabled()) {
            current = true;
            return n;
        }
        if (m_btnVideo[n - 1]->OwnEnabled()) {
            current = false;
            return n;
        }
    }
    current = true;
    return 0;
}

void kvSenseSetup::m_UpdatePwrMgtSenseType(std::int32_t senseType) { m_PwrSel.SenseType = senseType; }

// --- the children's notifications ---------------------------------------

void kvSenseSetup::cboSetupType_Click()
{
    orvo::StepLog run(kModule, SENSE_PROC("cboSetupType_Click"), orvo::StepLog::Text::Bare);
    // Reached by the user's choice and by setCurrentIndex alike. The index is -1 when the chooser
    // has been emptied, and then the pages stay untouched.
    const int page = m_cboSetupType->currentIndex();
    if (page < 0)
        return;
    // Closes the pages first and then opens one, so a single page is enabled whatever was showing
    // before.
    for (QGroupBox *p : m_pages) {
        p->setVisible(false);
        p->setEnabled(false);
    }
    m_pages[page]->setVisible(true);
    m_pages[page]->setEnabled(true);
    m_pages[page]->raise();

    std::int32_t screen = kScreenDebounce;
    if (page == 1) {
        // On a first visit nothing is selected, so the first free source is taken with the option
        // it has checked. If both of sense 1's inputs are triggers, that is source 2 when it is
        // free.
        if (m_PwrSel.SourceNumber < 1) {
            const std::int32_t n = m_FindAvailablePwrBtn();
            if (n == 0) {
                // No source is free for power management: the triggers then.
                m_cboSetupType->setCurrentIndex(2);
                // The index change above has already run this method for the trigger page, events
                // included; going on would report the power page too.
                return;
            }
            run.step([&] {
                m_UpdatePwrSelection({n, m_TierFlag ? kPwrTier2 : kPwrTier1, m_GetPwrMgmtSenseType(n)});
            });
        }
        if (!m_Suppress)
            emit SourceSelected(m_PwrSel.SourceNumber, m_PwrSel.SenseSetup, m_PwrSel.SenseType);
        screen = kScreenPower;
    } else if (page == 2) {
        const std::int32_t code = m_TierFlag ? kTrigTier2 : kTrigTier1;
        if (m_TrigSel.SourceNumber < 1) {
            bool current = true;
            const std::int32_t n = m_FindAvailableTrigBtn(current);
            if (n == 0) {
                // Source 0 keeps the selection empty, so the next visit searches again.
                m_TrigSel = {0, code, 1};
                run.step([] { orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No trigger button is enabled")); });
            } else {
                run.step([&] { m_UpdateTriggerSelection({n, code, current ? 1 : 0}); });
            }
        } else {
            run.step([&] {
                // The selected button may have been disabled since the last visit. If sense 3
                // video was selected and SetPwrVideoHasCommands(3, true) came after, the selection
                // moves to sense 3 current.
                Selection s = m_TrigSel;
                if (s.SenseType == 0 && !triggerButton(s.SourceNumber, 0)->OwnEnabled())
                    s.SenseType = 1;
                else if (s.SenseType == 1 && !triggerButton(s.SourceNumber, 1)->OwnEnabled())
                    s.SenseType = 0;
                // An unchanged selection is still marked, so it needs no repaint.
                if (!(s == m_TrigSel))
                    m_UpdateTriggerSelection(s);
            });
        }
        if (!m_Suppress)
            emit SourceSelected(m_TrigSel.SourceNumber, m_TrigSel.SenseSetup, m_TrigSel.SenseType);
        screen = kScreenTriggers;
    }
    // Sent after SourceSelected, so the host already knows the source when it hears of the page.
    if (!m_Suppress)
        emit ScreenChanged(screen);
}

void kvSenseSetup::SliderDebounce_Click(int sense)
{
    if (m_Suppress)
        return;
    // Sends the setting and not the position: slider position 4 goes out as 80.
    emit DebounceChange(sense, m_GetDebounceFromSliderVal(m_sliders[sense - 1]->value()));
}

void kvSenseSetup::btnPwrSource_Click(int sense)
{
    orvo::trapped(kModule, SENSE_PROC("btnPwrSource_Click"), [&] {
        // The sense type comes from the source's own checked option, so a click on the button
        // keeps the input chosen there earlier.
        m_UpdatePwrSelection({sense, m_TierFlag ? kPwrTier2 : kPwrTier1, m_GetPwrMgmtSenseType(sense)});
        if (!m_Suppress)
            emit SourceSelected(m_PwrSel.SourceNumber, m_PwrSel.SenseSetup, m_PwrSel.SenseType);
    });
}

void kvSenseSetup::btnVideoTrigSource_Click(int sense)
{
    orvo::trapped(kModule, SENSE_PROC("btnVideoTrigSource_Click"), [&] {
        // The final 0 is the video input; the current button's handler differs just in passing 1.
        m_UpdateTriggerSelection({sense, m_TierFlag ? kTrigTier2 : kTrigTier1, 0});
        if (!m_Suppress)
            emit SourceSelected(m_TrigSel.SourceNumber, m_TrigSel.SenseSetup, m_TrigSel.SenseType);
    });
}

void kvSenseSetup::btnCurrentTrigSource_Click(int sense)
{
    orvo::trapped(kModule, SENSE_PROC("btnCurrentTrigSource_Click"), [&] {
        m_UpdateTriggerSelection({sense, m_TierFlag ? kTrigTier2 : kTrigTier1, 1});
        if (!m_Suppress)
            emit SourceSelected(m_TrigSel.SourceNumber, m_TrigSel.SenseSetup, m_TrigSel.SenseType);
    });
}

void kvSenseSetup::optPwrSenseType_Click(int /*sense*/, int index)
{
    // The mouse down before it has made the sense the selected one.
    m_UpdatePwrMgtSenseType(index == 1 ? 1 : 0);
    // The signal carries the type alone. The source it belongs to was reported by SourceSelected
    // when the mouse press selected the sense.
    if (!m_Suppress)
        emit PwrSenseTypeChanged(m_PwrSel.SenseType);
}

void kvSenseSetup::optPwrSenseType_MouseDown(int sense)
{
    // A press on the sense already selected does nothing, so SourceSelected is not repeated.
    if (m_PwrSel.SourceNumber != sense)
        btnPwrSource_Click(sense);
}

bool kvSenseSetup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int n = 1; n <= kSenses; ++n)
            if (watched == m_options[n - 1][0] || watched == m_options[n - 1][1])
                optPwrSenseType_MouseDown(n);
    }
    // The press is watched and not consumed, so the option still gets it and toggles.
    return QWidget::eventFilter(watched, event);
}

// --- layout -----------------------------------------------------------------

void kvSenseSetup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void kvSenseSetup::UserControl_Resize()
{
    // A resize that arrives while the flag is up is passed over, and the layout then waits for the
    // next one.
    if (m_Suppress)
        return;
    m_Suppress = true;
    m_Width = innerWidthTwips(this);
    m_Suppress = false;
    m_ResizeControls();
}

// Records the design places once, and later resizes scale from these and not from the last result.
void kvSenseSetup::m_GetFixedSizes()
{
    orvo::trapped(kModule, SENSE_PROC("m_GetFixedSizes"), [&] {
        // Just the height is kept from the real combo box; position and width are replaced by the
        // design values on the next line.
        m_RectCombo = pixelRectToTwips(m_cboSetupType->geometry());
        m_RectCombo = {600, 180, 3075, m_RectCombo.height()};
        m_RectTypeFrame = {15, -60, 4152, 555};
        m_RectPage = {15, 540, 4152, 5655};
        // Sense 1's option places serve for all senses from the first layout on, so sense 3's
        // option frame moves from 30, 555 to 60, 540 before scaling.
        m_RectOptFrame = optFrameRect(1);
        m_RectOpt[0] = videoOptRect(1);
        m_RectOpt[1] = currentOptRect(1);
        for (int n = 1; n <= kSenses; ++n)
            m_Rects[n - 1] = {labelRect(n),     sliderRect(n), pwrFrameRect(n), trigFrameRect(n), pwrButtonRect(n),
                              {480, 660, 900, 345}, {480, 240, 900, 345}};
        m_Captured = true;
    });
}

void kvSenseSetup::m_ResizeControls()
{
    orvo::StepLog run(kModule, SENSE_PROC("m_ResizeControls"), orvo::StepLog::Text::Bare);
    if (!m_Captured)
        m_GetFixedSizes();
    const double w = innerWidthTwips(this);
    const double h = innerHeightTwips(this);
    // A widget without an inner area would cause a division by zero below.
    if (w <= 0 || h <= 0)
        return; // nothing to scale to
    // Design over actual: at twice the reference width, 8370 twips, fx is 0.5.
    const double fx = kRefWidth / w;
    const double fy = kRefHeight / h;
    run.step([&] { placeTwips(m_cboSetupType, scaledRect(m_RectCombo, fx, fy), true); });
    // In basic mode the chooser's frame is hidden and keeps its last place.
    if (!m_BasicMode)
        run.step([&] { placeTwips(m_fraSenseSetupType, scaledRect(m_RectTypeFrame, fx, fy)); });
    for (int n = 1; n <= kSenses; ++n) {
        const int i = n - 1;
        const Design &d = m_Rects[i];
        run.step([&] {
            placeTwips(m_labels[i], scaledRect(d.label, fx, fy));
            placeTwips(m_sliders[i], scaledRect(d.slider, fx, fy));
            placeTwips(m_pwrFrames[i], scaledRect(d.pwrFrame, fx, fy));
            placeTwips(m_trigFrames[i], scaledRect(d.trigFrame, fx, fy));
            placeTwips(m_btnPwr[i], scaledRect(d.pwrButton, fx, fy));
            placeTwips(m_btnCurrent[i], scaledRect(d.currentButton, fx, fy));
            placeTwips(m_btnVideo[i], scaledRect(d.videoButton, fx, fy));
        });
    }
    QRectF page = scaledRect(m_RectPage, fx, fy);
    // Without the chooser above it, the page starts at the top and takes the full inner height,
    // where it would otherwise begin at 540 in the design.
    if (m_BasicMode)
        page = QRectF(page.left(), 0, page.width(), h);
    for (QGroupBox *p : m_pages)
        placeTwips(p, page);
    for (int i = 0; i < kSenses; ++i) {
        placeTwips(m_optFrames[i], scaledRect(m_RectOptFrame, fx, fy));
        for (int k = 0; k < 2; ++k)
            placeTwips(m_options[i][k], scaledRect(m_RectOpt[k], fx, fy));
    }
}

// --- stored settings --------------------------------------------------------

void kvSenseSetup::InitProperties()
{
    // Sets the tier directly and not through SetTierFlag, which would redo the selections and
    // could signal the host.
    orvo::trapped(kModule, SENSE_PROC("UserControl_InitProperties"), [&] {
        SetDisplayType(0);
        m_TierFlag = false;
        m_UpdateBasicMode(false);
        // Comes last because SetDisplayType has just reported a change; a panel with its defaults
        // should not count as edited.
        m_site.ClearChanged();
    });
}

void kvSenseSetup::ReadProperties(const orvo::widgets::PropertyBag &bag)
{
    orvo::StepLog run(kModule, SENSE_PROC("UserControl_ReadProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { SetDisplayType(bag.Read<std::int32_t>(kDisplayTypeKey, 0)); });
    run.step([&] { setEnabled(bag.Read<bool>(kEnabledKey, true)); });
    run.step([&] { m_TierFlag = bag.Read<bool>(kTierFlagKey, false); });
    // Read after the display type, since basic mode opens page 1 whatever page was stored.
    run.step([&] { m_UpdateBasicMode(bag.Read<bool>(kBasicModeKey, false)); });
}

// Uses the same keys and defaults as ReadProperties, so the two must be changed together.
void kvSenseSetup::WriteProperties(orvo::widgets::PropertyBag &bag) const
{
    orvo::StepLog run(kModule, SENSE_PROC("UserControl_WriteProperties"), orvo::StepLog::Text::Bare);
    run.step([&] { bag.Write<std::int32_t>(kDisplayTypeKey, m_DisplayType, 0); });
    // The panel's own state, because Qt's isEnabled() would also be false when just the host
    // window is disabled.
    run.step([&] { bag.Write<bool>(kEnabledKey, ownEnabled(), true); });
    run.step([&] { bag.Write<bool>(kBasicModeKey, m_BasicMode, false); });
    run.step([&] { bag.Write<bool>(kTierFlagKey, m_TierFlag, false); });
}

} // namespace orvo::sarvel
