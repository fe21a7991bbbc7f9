// The advanced four-zone editor window: loading, tabs, zones and keys, key menus, macro list, editor interface.
#include "app/lunet/windows/frmLunetBaseUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/lunet/windows/frmLunetBaseUnitParts.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CLunetSources.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/store/MDBase.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/frmWait.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/PirroRemote.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/widgets/kvZoneLinking.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::lunet {

using orvo::ui::MsgBox;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;

namespace {
// Runs one editor window in which a zone, a key and its list of macro commands are edited. Loading
// fills the tabs and selects zone 1; after that the tab, zone and key handlers change what is
// selected, and the display methods redraw from it. The shared state is m_UserScreen for the open
// tab, m_CurrentZone for the zone, and m_Keypads, which holds the active screen, key and macros. A
// key must be deactivated before the selection moves, because m_DeActivateKey looks up the key
// that is still active. Menu, drag and drop and palette actions change the macro and then refresh
// the list.
constexpr std::int32_t kAmplifier = model::CLunetAmpCmds::kAmplifierType;
// Pirro key that HandlePirroMenu selects after it has emptied a Pirro keypad.
constexpr std::int32_t kHomePirroKey = 6;
// Caption of tab 1 once leaveZonesTab has run; while the tab is open it names the zone instead,
// such as "Zone 3".
const QString kZonesCaption = QStringLiteral("Zones ");
} // namespace

frmLunetBaseUnit::frmLunetBaseUnit() : LunetEditorWindow(false, "frmLunetBaseUnit")
{
    buildCommonControls();
    buildControls();
    // Large enough for every tab, so that the window keeps one size.
    resize(860, 540);
}

frmLunetBaseUnit::~frmLunetBaseUnit() = default;

// Handles what the controls' own signals do not cover here: right clicks and focus on keys, and
// typing in the delay and repeat fields. Returning true swallows the event; the focus branches
// fall through, so the control still gets its focus event.
bool frmLunetBaseUnit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        for (int k = 1; k <= 55; ++k)
            if (watched == PirroKey[k] && mouse->button() == Qt::RightButton) {
                // The 2 stands for the right button, the one value PirroKey_MouseUp acts on.
                PirroKey_MouseUp(k, 2);
                return true;
            }
    }
    if (event->type() == QEvent::FocusIn) {
        for (int n = 1; n <= 4; ++n) {
            if (watched == btnVideoTrigSource[n])
                btnVideoTrigSource_GotFocus(n);
            else if (watched == btnCurrentTrigSource[n])
                btnCurrentTrigSource_GotFocus(n);
        }
        for (int k = 1; k <= 55; ++k)
            if (watched == PirroKey[k]) {
                // Focus alone should mark the key as checked. Signals are blocked so that handlers
                // connected to the button do not take this for a click and select the key again.
                const QSignalBlocker quiet(PirroKey[k]);
                PirroKey[k]->setChecked(true);
            }
    }
    if (event->type() == QEvent::KeyPress && (watched == TxtDelay || watched == txtRepeat)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter does the same as a double click on the frame around the field, and is swallowed so
        // that nothing else in the window reacts to it.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            watched == TxtDelay ? fraDelay_DblClick() : fraRepeatCnt_DblClick();
            return true;
        }
        // Printable text is held to numeric characters: "7" passes, "a" gives a beep and is
        // dropped. Keys without printable text, such as the arrows, and Backspace go on to the
        // field. Pasted text does not come this way, so the Change handlers still have to check
        // the whole value.
        const QString text = key->text();
        if (key->key() != Qt::Key_Backspace && !text.isEmpty() && text.at(0).isPrint() &&
            !m_IsKeyCodeNumeric(text.at(0).unicode())) {
            QApplication::beep();
            return true;
        }
    }
    return LunetEditorWindow::eventFilter(watched, event);
}

bool frmLunetBaseUnit::m_IsKeyCodeNumeric(std::int32_t keyCode) const
{
    // Besides the digits, 8 is Backspace, 45 the minus sign and 46 the decimal point. The filter
    // passes the character's Unicode value, which equals these codes for plain ASCII.
    return keyCode == 8 || keyCode == 45 || keyCode == 46 || (keyCode >= '0' && keyCode <= '9');
}

void frmLunetBaseUnit::TxtDelay_Change()
{
    orvo::trapped(module(), proc("TxtDelay_Change"), [&] {
        // Text that is not a number, the empty field included, becomes "1", and a value above
        // kMaxDelay is cut to it. There is no lower limit in this handler, so small values stay as
        // typed.
        bool ok = false;
        const double value = TxtDelay->text().trimmed().toDouble(&ok);
        if (!ok)
            TxtDelay->setText(QStringLiteral("1"));
        else if (orvo::platform::CInt(value) > kMaxDelay)
            TxtDelay->setText(QString::number(kMaxDelay));
    });
}

void frmLunetBaseUnit::txtRepeat_Change()
{
    orvo::trapped(module(), proc("txtRepeat_Change"), [&] {
        // Same scheme as the delay field, but the typed number is compared with its limit
        // unrounded.
        bool ok = false;
        const double value = txtRepeat->text().trimmed().toDouble(&ok);
        if (!ok)
            txtRepeat->setText(QStringLiteral("1"));
        else if (value > kMaxRepeat)
            txtRepeat->setText(QString::number(kMaxRepeat));
    });
}

// ---- Load

void frmLunetBaseUnit::m_PrepareTabs()
{
    // Tabs count from 1 and the caption array from 0, hence the i - 1 below. The order of the
    // captions is fixed: tabClick stores the tab number straight into m_UserScreen, so each
    // position must match its kScreen constant.
    TabCtrl->SetTabs(5);
    const QString captions[5] = {QStringLiteral("Zones"), QStringLiteral("Sense Setup"), QStringLiteral("Controller"),
                                 QStringLiteral("Zone Linking"), QStringLiteral("Icon Editor")};
    for (short i = 1; i <= 5; ++i)
        TabCtrl->SetCaption(i, captions[i - 1]);
}

// Prepares the window in a fixed order: tabs, objects, then the start state.
// m_InitializeLocalEnvironment works on the objects made by m_InitializeObjects, so a failure
// there raises and skips the rest of the load.
void frmLunetBaseUnit::formLoad()
{
    orvo::trapped(module(), proc("Form_Load"), [&] {
        orvo::trapped("frmLunetBaseUnit", "m_PrepareTabs", [&] { m_PrepareTabs(); });
        kvZoneLinking->SetLunet(true);
        if (!m_InitializeObjects())
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The window's objects were not made."));
        m_InitializeLocalEnvironment();
        if (m_SubWindow)
            m_SubWindow->move(10, 10);
        // The database name is added to the title already set, so this method counts on running
        // once per window.
        setWindowTitle(windowTitle() + QStringLiteral("     ") + MDBase::DBName());
    });
}

void frmLunetBaseUnit::m_InitializeLocalEnvironment()
{
    // Lowers m_DisplayGuard on the way out of the function, also when a step below raises. A guard
    // left up would make OptKeypadType_Click ignore the user's clicks from then on.
    struct Clear {
        bool &g;
        ~Clear() { g = false; }
    } clear{m_DisplayGuard};
    raiseIfUnbound();
    m_InitializeSenseDisplay();
    // From here to the end of the function, checking an option button is not a user action:
    // OptKeypadType_Click returns at once and leaves the active screen alone.
    m_DisplayGuard = true;
    m_UpdateKeypadTabs();
    cboSetupType->setCurrentIndex(0);
    fraSenseTriggersConfig->setVisible(false);
    fraPowerMgmt->setVisible(true);
    fraPowerMgmt->raise();
    QtColourButton(*vaBtnTierSel[0]).SetColours(CUIKeypads::kTier1Colour);
    QtColourButton(*vaBtnTierSel[1]).SetColours(CUIKeypads::kInactiveColour);
    // The zone is set before the calls below, since m_SelectZonesTab reads m_CurrentZone to fetch
    // the name and to tell m_Keypads and the environment which zone is active.
    m_CurrentZone = 1;
    TabCtrl->SetSelectedTab(1);
    m_UserScreen = kScreenKeypad;
    btnZone[1]->setChecked(true);
    m_SelectZonesTab();
    OptKeypadType[0]->setChecked(true);
    // Cleared first so that a second run does not double the list. Row 0 is "1 Second" and row s -
    // 1 is s seconds, so row 9 is "10 Seconds".
    cboBacklight->clear();
    cboBacklight->addItem(QStringLiteral("1 Second"));
    for (int s = 2; s <= 10; ++s)
        cboBacklight->addItem(QStringLiteral("%1 Seconds").arg(s));
    m_DisplayLunetSettings();
}

// ---- Tabs

void frmLunetBaseUnit::tabClick(short, short now)
{
    orvo::trapped(module(), proc("TabCtrl_TabClick"), [&] {
        // Stored first because m_DisplayTabs picks the page from m_UserScreen. Showing the page
        // and selecting its content are two steps; the Zones and Sense Setup tabs need the second
        // one to bring back their active item.
        m_UserScreen = now;
        m_DisplayTabs();
        if (now == kScreenKeypad)
            m_SelectZonesTab();
        else if (now == kScreenSense)
            m_SelectSenseSetupTab();
    });
}

// Redraws the page named by m_UserScreen without changing the selection. An unknown number leaves
// the window as it is.
void frmLunetBaseUnit::m_DisplayTabs()
{
    orvo::trapped(module(), proc("m_DisplayTabs"), [&] {
        switch (m_UserScreen) {
        case kScreenKeypad: m_UpdateKeypadTabs(); break;
        case kScreenSense: m_UpdateSenseTab(); break;
        case kScreenController: m_UpdateSysTab(); break;
        case kScreenZoneLinking: m_UpdateZoneLinkTab(); break;
        case kScreenIcons: m_UpdateIconEditorTab(); break;
        default: break;
        }
    });
}

// Shared step for pages that replace the Zones tab: gives tab 1 its general caption and takes the
// zone frames away. The options frame is touched only when the options screen is the active one.
void frmLunetBaseUnit::leaveZonesTab()
{
    raiseIfUnbound();
    TabCtrl->SetCaption(1, kZonesCaption);
    hideBack(fraZones);
    if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kOptionsScreen)
        hideOff(FraKeyPadSettings);
}

// Shows one of three layouts on the Zones tab, chosen by the active screen of m_Keypads: the
// options page, the Pirro keypad or the normal keypad. The first two return early, so the code at
// the end belongs to the normal keypad alone.
void frmLunetBaseUnit::m_UpdateKeypadTabs()
{
    orvo::trapped(module(), proc("m_UpdateKeypadTabs"), [&] {
        raiseIfUnbound();
        TabCtrl->SetCaption(1, QStringLiteral("Zone %1").arg(m_CurrentZone));
        hideOff(FraSysSetup);
        hideOff(FraSenseSetup);
        hideIconEditor();
        showOn(fraZones);
        hideBack(fraZoneLinking);
        const std::int32_t screen = m_Keypads->ActiveScreen();
        if (screen == CLunetPrjInterface::kOptionsScreen) {
            m_DisplayKeyPadConfig();
            showOn(FraKeyPadSettings);
            FraKeyPad->setVisible(false);
            FraMacCmdLst->setVisible(false);
            btnCloseKeyPadOptions->setDefault(true);
            return;
        }
        if (screen == CLunetPrjInterface::kPirroScreen) {
            // isHidden tells whether the frame itself was hidden, unlike isVisible, which is also
            // false while the window has not been shown yet. When the frame is already up the swap
            // is skipped, along with the type buttons and the macro list, so code that hides those
            // must hide this frame too.
            if (fraPirroKeyPad->isHidden()) {
                vaBtnTierSel[0]->setVisible(false);
                vaBtnTierSel[1]->setVisible(false);
                showOn(fraPirroKeyPad);
                FraMacCmdLst->setEnabled(true);
                FraMacCmdLst->setVisible(true);
                OptKeypadType[0]->setVisible(true);
                OptKeypadType[1]->setVisible(true);
                hideOff(FraKeyPad);
            }
            return;
        }
        hideBack(FraKeyPadSettings);
        if (FraKeyPad->isHidden()) {
            // Undoes the default role that the options page gave to its close button.
            btnCloseKeyPadOptions->setDefault(false);
            FraMacCmdLst->setVisible(true);
            OptKeypadType[0]->setVisible(true);
            OptKeypadType[1]->setVisible(true);
            setTierCaptions(QStringLiteral("Tier 1"), QStringLiteral("Tier 2"));
            showOn(FraKeyPad);
            FraMacCmdLst->setEnabled(true);
            FraMacCmdLst->setVisible(true);
            hideOff(fraPirroKeyPad);
        }
    });
}

// Brings the selection back in step with m_CurrentZone: name fields, active zone in m_Keypads and
// in the environment, then the content of the active screen. The zone is passed on before the key
// is read, so the key selected last is looked up with the right zone active.
void frmLunetBaseUnit::m_SelectZonesTab()
{
    orvo::trapped(module(), proc("m_SelectZonesTab"), [&] {
        raiseIfUnbound();
        const QString name = m_Keypads->KeyPadName(m_CurrentZone);
        TxtZoneName->setText(name);
        lblKeyPadName->setText(name);
        m_Keypads->SetActiveZone(m_CurrentZone);
        m_Env->f_ActiveZone(m_CurrentZone);
        switch (m_Keypads->ActiveScreen()) {
        case CLunetPrjInterface::kOptionsScreen:
            if (FraKeyPadSettings->isHidden())
                showOn(FraKeyPadSettings);
            m_DisplayKeyPadConfig();
            break;
        case CLunetPrjInterface::kPirroScreen:
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            break;
        default:
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            break;
        }
    });
}

void frmLunetBaseUnit::m_UpdateIconEditorTab()
{
    orvo::trapped(module(), proc("m_UpdateIconEditorTab"), [&] {
        showIconEditor();
        leaveZonesTab();
        // Both keypad frames have to go together with the macro list and the type buttons.
        // m_UpdateKeypadTabs brings the list and the buttons back only when it finds the keypad
        // frame hidden.
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSysSetup),
                           static_cast<QWidget *>(FraSenseSetup)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
        hideBack(fraZoneLinking);
    });
}

// ---- Zones, keys and the Pirro keypad

void frmLunetBaseUnit::colourZoneButton()
{
    // Does nothing before a zone is chosen or while m_Keypads is not there, so it may be called
    // early. The colour follows the tier flag, not the zone.
    if (m_CurrentZone >= 1 && m_CurrentZone <= 8 && m_Keypads)
        QtColourButton(*btnZone[m_CurrentZone])
            .SetColours(m_Keypads->TierFlag() ? CUIKeypads::kTier2Colour : CUIKeypads::kTier1Colour);
}

// Handles both directions of a zone button. Going up only greys the button; going down moves the
// whole editor to that zone.
void frmLunetBaseUnit::btnZone_Click(int index, bool down)
{
    orvo::trapped(module(), proc("btnZone_Click"), [&] {
        if (!down) {
            QtColourButton(*btnZone[index]).SetColours(CUIKeypads::kInactiveColour);
            return;
        }
        raiseIfUnbound();
        // Releases the other zone buttons by hand, so that one zone at most stays checked. Buttons
        // already up are skipped and cause no further change.
        for (int z = 1; z <= 8; ++z)
            if (z != index && btnZone[z]->isChecked())
                btnZone[z]->setChecked(false);
        QtColourButton(*btnZone[index])
            .SetColours(m_Keypads->TierFlag() ? CUIKeypads::kTier2Colour : CUIKeypads::kTier1Colour);
        TabCtrl->SetCaption(1, m_UserScreen == kScreenKeypad ? QStringLiteral("Zone %1").arg(index)
                                                             : QStringLiteral("Zones"));
        // Has to come before the zone changes, because the key to reset is looked up through the
        // zone still active in m_Keypads.
        m_DeActivateKey(1);
        // Saves the typed name while m_CurrentZone still means the old zone. Going from zone 2 to
        // 5 on the options screen stores the text under 2; the lines below then overwrite the
        // field with the name of zone 5.
        if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kOptionsScreen && m_CurrentZone >= 1)
            m_Keypads->SetKeyPadName(m_CurrentZone, TxtZoneName->text());
        m_CurrentZone = index;
        m_Keypads->SetActiveZone(index);
        m_Env->f_ActiveZone(index);
        const QString name = m_Keypads->KeyPadName(index);
        TxtZoneName->setText(name);
        lblKeyPadName->setText(name);
        // Read again after the switch, so that the redraw uses the screen, source and key in force
        // with the new zone active.
        switch (m_Keypads->ActiveScreen()) {
        case CLunetPrjInterface::kKeypadScreen:
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            break;
        case CLunetPrjInterface::kOptionsScreen:
            m_DisplayKeyPadConfig();
            break;
        default:
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            break;
        }
    });
}

void frmLunetBaseUnit::OptKeypadType_Click(int index)
{
    orvo::trapped(module(), proc("OptKeypadType_Click"), [&] {
        // A button that is being unchecked is ignored, so a change of type is handled once, for
        // the button that ends up checked. The guard keeps out the checking done while loading.
        if (m_DisplayGuard || !OptKeypadType[index]->isChecked())
            return;
        raiseIfUnbound();
        // Runs before SetActiveScreen, since m_DeActivateKey uses the active screen to decide
        // which keypad holds the key to reset. The index of the option button doubles as the
        // screen number.
        m_DeActivateKey(1);
        m_Keypads->SetActiveScreen(index);
        if (index == CLunetPrjInterface::kKeypadScreen) {
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            vaBtnTierSel[0]->setVisible(true);
            vaBtnTierSel[1]->setVisible(true);
            hideOff(fraPirroKeyPad);
            showOn(FraKeyPad);
        } else {
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            vaBtnTierSel[0]->setVisible(false);
            vaBtnTierSel[1]->setVisible(false);
            hideOff(FraKeyPad);
            showOn(fraPirroKeyPad);
            // The range check guards the button array, which is used from 1 to 55. Giving the key
            // focus also leads through eventFilter, which marks it as checked.
            const std::int32_t key = m_Keypads->ActivePirroKey();
            if (key >= 1 && key <= 55)
                PirroKey[key]->setFocus();
        }
    });
}

// Moves the selection to another Pirro key. The old key is reset first, while ActivePirroKey still
// returns it; then the new one is stored and its macro listed.
void frmLunetBaseUnit::m_SelectPirroKey(std::int32_t key)
{
    orvo::trapped(module(), proc("m_SelectPirroKey"), [&] {
        raiseIfUnbound();
        m_DeActivateKey(1);
        m_Keypads->SetActivePirroKey(static_cast<std::int16_t>(key));
        m_DisplayCmds();
    });
}

void frmLunetBaseUnit::PirroKey_Click(int index) { m_SelectPirroKey(index); }

void frmLunetBaseUnit::PirroKey_MouseUp(int index, int button)
{
    orvo::trapped(module(), proc("PirroKey_MouseUp"), [&] {
        if (button != 2)
            return;
        // Selects before opening the menu, because the menu's state and its commands both work on
        // the active key, which must be the one clicked.
        m_SelectPirroKey(index);
        m_ShowPirroMenu();
    });
}

// Counterpart of m_DeActivateKey: marks the active key of the open keypad, or the sense display on
// the Sense Setup tab. On the options screen and the remaining tabs there is nothing to mark. A
// key number outside 1 to 16, or 1 to 55 for Pirro, is skipped.
void frmLunetBaseUnit::m_ActivateKey()
{
    orvo::trapped(module(), proc("m_ActivateKey"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        if (m_UserScreen == kScreenKeypad) {
            const std::int32_t screen = m_Keypads->ActiveScreen();
            if (screen == CLunetPrjInterface::kKeypadScreen) {
                const std::int32_t key = m_Keypads->ActiveGTLKey();
                if (key >= 1 && key <= 16) {
                    BtnKeyPicture picture(*btnKey[key]);
                    m_UIKeypads->ActivateGTLKey(picture);
                }
            } else if (screen == CLunetPrjInterface::kPirroScreen) {
                const std::int32_t key = m_Keypads->ActivePirroKey();
                if (key >= 1 && key <= 55) {
                    QtColourButton button(*PirroKey[key]);
                    m_UIKeypads->ActivateBtn(button);
                }
            }
        } else if (m_UserScreen == kScreenSense) {
            m_EnableCurrentSenseDisplay();
        }
    });
}

// Resets the look of the active button without changing the selection. Kind 1 means the key of the
// current zone, kind 2 the source button of the active sense; other kinds do nothing.
void frmLunetBaseUnit::m_DeActivateKey(std::int32_t kind)
{
    orvo::trapped(module(), proc("m_DeActivateKey"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        if (kind == 1) {
            if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kKeypadScreen) {
                const std::int32_t key = m_Keypads->ActiveGTLKey();
                if (key >= 1 && key <= 16) {
                    BtnKeyPicture picture(*btnKey[key]);
                    m_UIKeypads->DeactiveGTLKey(picture);
                }
            } else {
                // This branch serves each screen other than the normal keypad, so it also runs for
                // the options screen.
                const std::int32_t key = m_Keypads->ActivePirroKey();
                if (key >= 1 && key <= 55) {
                    QtColourButton button(*PirroKey[key]);
                    m_UIKeypads->DeactiveBtn(button);
                }
            }
        } else if (kind == 2 && m_ActiveSense >= 1 && m_ActiveSense <= 4) {
            // The page position picks the row of buttons: 2 is the current trigger, 3 and up the
            // power source, anything lower the video trigger. With sense 2 at position 4,
            // btnPwrSource[2] is reset and fraPwrOptions[2] is disabled as well.
            const std::int32_t position = m_SenseSetup->ActivePagePos();
            QPushButton *b = position >= 3   ? btnPwrSource[m_ActiveSense]
                             : position == 2 ? btnCurrentTrigSource[m_ActiveSense]
                                             : btnVideoTrigSource[m_ActiveSense];
            QtColourButton button(*b);
            m_UIKeypads->DeactiveBtn(button);
            if (position >= 3)
                fraPwrOptions[m_ActiveSense]->setEnabled(false);
        }
    });
}

// ---- Key menus

QString frmLunetBaseUnit::gtlQuestion(std::int32_t item) const
{
    // The numbers are those of the cases in HandleGTLMnu, so a question and its action must be
    // changed together.
    switch (item) {
    case 0:
        return QStringLiteral("This operation will clear the Macro associated to the current Key!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 1:
        return QStringLiteral("This operation will clear every Macro associated to this Source!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 2:
        return QStringLiteral("This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 3:
        return QStringLiteral("This operation will copy the Macros associated to the current key \r\nonto the "
                              "corresponding Key in every Source. This action will replace\r\nany existing macros on "
                              "every target key!\r\n\r\nAre you sure you want to continue?");
    case 4:
        return QStringLiteral("This operation will copy the macros associated to the current Keypad to all the other "
                              "Keypads. This action will replace any existing macros on the target "
                              "Keypads!\r\n\r\nAre you sure you want to continue?");
    // Items 5, 6 and 7, which copy, paste and load an icon, have no question text.
    default:
        return {};
    }
}

void frmLunetBaseUnit::HandleGTLMenu(std::int32_t item)
{
    orvo::trapped(module(), proc("IBaseUnit_HandleGTLMenu"), [&] { HandleGTLMnu(item); });
}

void frmLunetBaseUnit::HandleGTLMnu(std::int32_t item)
{
    // The response is an argument, so it is obtained before runKeyMenu starts any macro change.
    // Item 7 is handed over as the separate last function, because loading a source icon is not a
    // macro change; items 5 and 6 are dealt with in runKeyMenu.
    runKeyMenu("HandleGTLMnu", m_GetGTLUserResponse(item), item, [&] {
        switch (item) {
        case 0:
            m_Keypads->ClearGTL(m_Keypads->ActiveGTLObj());
            m_DisplayCmds();
            break;
        case 1:
            m_DeActivateKey(1);
            m_Keypads->ClearPage(m_Keypads->ActivePageObj());
            m_DisplayCmds();
            break;
        case 2:
            m_Keypads->ClearKeyPads(0);
            m_DisplayCmds();
            break;
        case 3:
            m_Keypads->PunchGTL();
            break;
        case 4:
            // The active key is reset before the copy; afterwards the editor starts again from a
            // known place, with the tier status false and key 1 selected.
            m_DeActivateKey(1);
            m_Keypads->PunchAllKeypads();
            m_UpdateTierStatus(false);
            m_SelectGTL(1);
            break;
        default:
            break;
        }
    }, item == 7 ? std::function<void()>([this] { m_LoadSrcIcon(); }) : std::function<void()>());
}

// Common frame for both key menus. It runs one item after a positive response: "alone" without
// opening a macro change, otherwise copy, paste or the menu's "own" action between
// beginMacroChange and endMacroChange.
void frmLunetBaseUnit::runKeyMenu(const char *procedure, std::int32_t response, std::int32_t item,
                                  const std::function<void()> &own, const std::function<void()> &alone)
{
    orvo::trapped(module(), proc(procedure), [&] {
        // 6 is the value of Yes in Windows message boxes; with any other response the item is
        // dropped.
        if (response != 6)
            return;
        if (alone) {
            alone();
            return;
        }
        raiseIfUnbound();
        beginMacroChange();
        switch (item) {
        // Copy and paste are numbered alike in both menus, so they are handled once here. Copying
        // leaves the shown macro unchanged and needs no redraw, pasting does.
        case 5:
            m_Keypads->CopyKey();
            break;
        case 6:
            m_Keypads->PasteMacros();
            m_DisplayCmds();
            break;
        default:
            own();
            break;
        }
    });
    // Stands outside the trap so that it is reached after an error too. The returns above leave
    // just the lambda, so they also end up here.
    endMacroChange();
}

void frmLunetBaseUnit::m_ShowPirroMenu()
{
    orvo::trapped(module(), proc("m_ShowPirroMenu"), [&] {
        raiseIfUnbound();
        // A key that takes no commands gets no menu.
        if (m_Keypads->IsKeyCmdDisable(m_Keypads->ActivePirroKey()))
            return;
        orvo::shell::IKeyMenuHost *host = keyMenuHost();
        QMenu *menu = host ? host->mnuLunetPirro() : nullptr;
        if (!menu)
            orvo::raise(orvo::err::ObjectNotSet);
        // Items 0, 3 and 5, which clear, spread or copy the current key, depend on
        // QueryPirroForCopy. Item 6 pastes and needs a Pirro macro copied earlier. The remaining
        // items act on whole keypads and keep the state they have.
        const bool own = m_Keypads->QueryPirroForCopy();
        const bool paste = static_cast<bool>(m_Keypads->PirroMacroCopy());
        for (QAction *a : menu->actions()) {
            const QString n = a->objectName();
            if (n == QLatin1String("mnuPirroItems_0") || n == QLatin1String("mnuPirroItems_3") ||
                n == QLatin1String("mnuPirroItems_5"))
                a->setEnabled(own);
            else if (n == QLatin1String("mnuPirroItems_6"))
                a->setEnabled(paste);
        }
        host->PopupMenu(*menu);
    });
}

namespace {
// Question for each Pirro menu item, numbered like the cases in HandlePirroMenu. Copy and paste,
// items 5 and 6, get an empty text.
QString pirroQuestion(std::int32_t item)
{
    switch (item) {
    case 0:
        return QStringLiteral("This operation will clear the Macro associated to the current Pirro Key!\r\n\r\nAre "
                              "you sure you want to continue?");
    case 1:
        return QStringLiteral("This operation will clear every Pirro Macro associated to the current Zone! "
                              "\r\n\r\nAre you sure you want to continue?");
    case 2:
        return QStringLiteral("This operation will clear every Pirro related Macro\r\nin the current project "
                              "file!\r\n\r\nAre you sure you want to continue?");
    case 3:
        return QStringLiteral("This operation will copy the Macros associated to the current Pirro key \r\nonto "
                              "the corresponding Key in every Zone. This action will replace any \r\nexisting "
                              "macros on every target key!\r\n\r\nAre you sure you want to continue?");
    case 4:
        return QStringLiteral("This operation will copy the macros associated to the current Pirro Keypad to all "
                              "the other Pirro Keypads. This action will replace any existing macros on the target "
                              "Keypads!\r\n\r\nAre you sure you want to continue?");
    default:
        return {};
    }
}
} // namespace

std::int32_t frmLunetBaseUnit::m_GetPirroUserResponse(std::int32_t item)
{
    return keyMenuResponse("m_GetPirroUserResponse", orvo::shell::CSarvelBaseMenus::PirroMenuCaptions(), item,
                           &pirroQuestion);
}

void frmLunetBaseUnit::HandlePirroMenu(std::int32_t item)
{
    runKeyMenu("HandlePirroMenu", m_GetPirroUserResponse(item), item, [&] {
        // Carries out the items that belong to the Pirro menu alone; 5 and 6 do not arrive here
        // because runKeyMenu takes them. The clearing items act on this zone for 0 and 1 and on
        // all zones for 2.
        const std::int32_t zone = m_CurrentZone;
        switch (item) {
        case 0:
            m_Keypads->ClearPirroKey(zone, m_Keypads->ActivePirroKey());
            m_DisplayCmds();
            break;
        case 1:
            m_Keypads->ClearPirroKeypad(zone);
            m_SelectPirroKey(kHomePirroKey);
            break;
        case 2:
            m_Keypads->ClearAllZonesofPirro(0);
            m_SelectPirroKey(kHomePirroKey);
            break;
        case 3:
            m_Keypads->PunchPirroKey(zone, m_Keypads->ActivePirroKey());
            break;
        case 4:
            // The key stays selected during the copy, so its mark is taken off before and put back
            // after, without choosing another key.
            m_DeActivateKey(1);
            m_Keypads->PunchAllPirro();
            m_ActivateKey();
            break;
        default:
            break;
        }
    });
}

void frmLunetBaseUnit::m_LoadSrcIcon()
{
    orvo::trappedWith(
        [&] {
            raiseIfUnbound();
            orvo::ui::FileDialogRequest request;
            request.mode = orvo::ui::FileDialogMode::Open;
            request.title = QStringLiteral("Open");
            request.initialFolder = frmIconBuilder::IconFolder();
            request.filter = QStringLiteral("BitMap File (*.BMP) |*.BMP");
            request.fileMustExist = true;
            request.parent = orvo::shell::frmMain::Instance();
            const orvo::ui::FileDialogResult chosen = orvo::ui::ShowFileDialog(request);
            // Cancelling the dialog ends quietly, with no message and no change.
            if (!chosen.accepted || chosen.paths.isEmpty())
                return;
            auto &project = model::Project();
            // A short-lived helper over the project's own source and icon lists. The icons are
            // redrawn afterwards, so that the keypad shows the new picture for the active source.
            model::CLunetSources sources(project.SourceList(), project.IconList());
            sources.ModifyIconfromFile(m_Keypads->ActiveSource(), chosen.paths.front());
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
        },
        [&](const orvo::TrappedError &e) {
            // Unlike the plain trap used elsewhere, this handler logs the error itself and then
            // tells the user, who has just picked a file and expects a result.
            MErrorHandler::LogError(QString::fromLatin1(module()), QString::fromLatin1(proc("m_LoadSrcIcon")),
                                    e.number, e.description, e.line);
            MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
        });
}

// ---- Macro command list

void frmLunetBaseUnit::placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command)
{
    // Input is off while the command is placed. The matching call at the end stands after the
    // trap, so the window is enabled again after an error or the early return as well.
    MOrvoGlobals::EnableGUI(false);
    orvo::trappedWith(
        [&] {
            auto macro = m_GetCurrentMacro();
            if (!macro) {
                MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
                return;
            }
            // Position 0 means the end of the macro. That is why the tree shows the new command at
            // CommandCount(), read after the insertion: with three commands before, it becomes
            // number 4.
            macro->AddCommand(command, 0);
            if (!m_TreeView)
                orvo::raise(orvo::err::ObjectNotSet);
            m_TreeView->AddCmdToTV(*command, macro->CommandCount());
            m_EnableTestBtn();
            if (m_UserScreen == kScreenSense)
                m_DisableParallelSenseType(m_ActiveSense);
        },
        [&](const orvo::TrappedError &e) {
            MErrorHandler::LogError(QString::fromLatin1(module()), QString::fromLatin1(proc("PlaceDBPalCmd")),
                                    e.number, e.description, e.line);
            MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
        });
    MOrvoGlobals::EnableGUI(true);
}

void frmLunetBaseUnit::m_Menu_DeleteCmd(std::int32_t position)
{
    orvo::trapped(module(), proc("m_Menu_DeleteCmd"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            orvo::raise(orvo::err::ObjectNotSet);
        macro->RemoveCommand(static_cast<std::int16_t>(position));
        if (m_UserScreen == kScreenSense)
            m_DisableParallelSenseType(m_SenseSetup->ActiveSenseNumber());
        // The commands behind the removed one move up by one place, so the whole list is rebuilt
        // instead of dropping a single row.
        m_DisplayCmds();
    });
}
// ---- The editor interface

void frmLunetBaseUnit::BaseUnitXfer()
{
    // Without an environment the system counts as not expanded, and the transfer of the plain
    // macro tables is chosen.
    const bool expanded = m_Env && m_Env->ExpandedSystem();
    runTransfer(expanded ? FLunetDownload::ExpandedMacros : FLunetDownload::MacroTables, "IBaseUnit_BaseUnitXfer");
}

std::int32_t frmLunetBaseUnit::ZoneCount() const
{
    // Returns 8 for an expanded system and 4 otherwise. The 8 passed to the trap is the answer
    // when the settings are missing or reading them fails.
    return orvo::trapped(module(), proc("IBaseUnit_ZoneCount"), std::int32_t{8}, [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        return m_SysSettings->ExpandedSystem() ? 8 : 4;
    });
}

QString frmLunetBaseUnit::GetCmdName(model::KvCommand &command)
{
    // Declared outside the trap, so that the plain name is still returned if reading the brand or
    // component raises. Command type 3 stops at the name; others read like "Power ( Brand -
    // Component )".
    QString text;
    orvo::trapped(module(), proc("IBaseUnit_GetCmdName"), [&] {
        text = command.Name();
        if (command.CommandType() == 3)
            return;
        text += QStringLiteral(" ( ") + command.Brand() + QStringLiteral(" - ") + command.Component() +
                QStringLiteral(" )");
    });
    return text;
}

bool frmLunetBaseUnit::IsCmdAcceptable(std::int32_t commandType) const
{
    // The true passed here is the answer if the check itself raises; a missing or closed project
    // file is an ordinary refusal.
    return orvo::trapped("frmLunetBaseUnit", "frmLunetBaseUnit.IBaseUnit_IsCmdAcceptable", true, [&] {
        if (!m_PrjFile || !m_PrjFile->IsFileOpen())
            return false;
        raiseIfUnbound();
        if (m_UserScreen == kScreenKeypad) {
            switch (m_Keypads->ActiveScreen()) {
            case CLunetPrjInterface::kOptionsScreen: return false;
            case CLunetPrjInterface::kPirroScreen: return !m_Keypads->IsKeyCmdDisable(m_Keypads->ActivePirroKey());
            default: return !m_Keypads->IsKeyCmdDisable(m_Keypads->ActiveGTLKey());
            }
        }
        if (m_UserScreen == kScreenSense) {
            // On the Sense Setup tab, amplifier commands are accepted at positions 1 and 2 only,
            // while other types are accepted at each position. An amplifier command at position 3
            // is refused.
            if (commandType != kAmplifier)
                return true;
            const std::int32_t position = m_SenseSetup->ActivePagePos();
            return position == 1 || position == 2;
        }
        return false;
    });
}

std::int32_t frmLunetBaseUnit::ActiveZone() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ActiveZone"), std::int32_t{0}, [&] {
        // 255 stands for the Sense Setup tab, which belongs to no single zone. The other tabs
        // without a zone give 0, and so does an error.
        if (m_UserScreen == kScreenSense)
            return 255;
        if (m_UserScreen != kScreenKeypad)
            return 0;
        raiseIfUnbound();
        return m_Keypads->ActiveZone();
    });
}

void frmLunetBaseUnit::DragDropExternal(std::int32_t position, model::OrvoCommandData &data)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropExternal"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            return;
        // The data must be adapted before the command is created from it below; a later change
        // would not reach the command being built.
        if (m_UserScreen == kScreenSense)
            m_SenseSetup->ModifyCmdData(data, m_Keypads->TierFlag());
        auto command = std::make_shared<model::KvCommand>();
        if (!command->CreateLunetCommand(data))
            return;
        // A drop at no particular row arrives as zero or less and is turned into 0, which appends.
        macro->AddCommand(command, static_cast<std::int16_t>(position <= 0 ? 0 : position));
        if (m_UserScreen == kScreenSense)
            m_DisableParallelSenseType(m_ActiveSense);
        m_DisplayCmds();
    });
}

// Moves a command within the macro by taking it out and putting it in again. A missing macro or an
// unknown old position ends the move with nothing changed.
void frmLunetBaseUnit::DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropInternal"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            return;
        // Fetched before the removal, since the position no longer leads to this command
        // afterwards.
        auto command = macro->Command(oldPosition);
        if (!command)
            return;
        // Taking the command out moves the later ones up by one. When 1 is dragged to 3, the
        // command that stood at 3 is at 2 after the removal, so the target becomes 2. A move
        // towards the start, such as 4 to 2, needs no correction.
        if (oldPosition < newPosition)
            --newPosition;
        macro->RemoveCommand(static_cast<std::int16_t>(oldPosition));
        macro->AddCommand(command, static_cast<std::int16_t>(newPosition));
        m_DisplayCmds();
    });
}

} // namespace orvo::lunet
