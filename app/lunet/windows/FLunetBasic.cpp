/*
 * Edits a project whose zones 1 to 4 are kept alike: a change on the keypad tab is carried out for
 * each of the four zones, while the power tab edits the power macro alone. m_UserScreen says which
 * tab is in work, and highlighting, adding, deleting and moving of commands branch on it, so it
 * must be set before they run. formLoad prepares the objects, walks through the four senses and
 * ends on the keypad tab; tabClick then switches between the screens. After an edit the command
 * list is redrawn or extended to match the macro.
 */
#include "app/lunet/windows/FLunetBasic.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "app/foundation/ErrorTrap.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/KvCommand.h"
#include "app/model/kvMacro.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/store/MDBase.h"
#include "app/store/kvProjectFile.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/wizards/FLunetDownload.h"

namespace orvo::lunet {

namespace {
constexpr std::int32_t kDefaultAmp = 134;
} // namespace

FLunetBasic::FLunetBasic() : LunetEditorWindow(true, "FLunetBasic")
{
    buildCommonControls();
    // The frames share one grid row for all tabs, and the tab methods only show, hide, enable or
    // disable them. The group code control becomes a child of the keypad frame and so appears and
    // disappears with it.
    auto *grid = new QGridLayout(TabCtrl);
    grid->setContentsMargins(6, 28, 6, 6);
    // The group code sits below the keypad picture, not over its keys.
    FraKeyPad->setMinimumSize(200, 402);
    kvPirroGroupCode->setParent(FraKeyPad);
    kvPirroGroupCode->setGeometry(10, 324, 180, 80);
    grid->addWidget(FraKeyPad, 0, 0);
    grid->addWidget(fraPowerMgmt, 0, 1);
    grid->addWidget(FraMacCmdLst, 0, 2);
    // Large enough for every tab, so that the window keeps one size.
    resize(840, 440);
}

FLunetBasic::~FLunetBasic() = default;

// ---- Load and tabs

void FLunetBasic::m_PrepareTabs()
{
    orvo::trapped("FLunetBasic", "m_PrepareTabs", [&] {
        TabCtrl->SetTabs(3);
        TabCtrl->SetCaption(1, QStringLiteral("Keypad"));
        TabCtrl->SetCaption(2, QStringLiteral("Power Management"));
        TabCtrl->SetCaption(3, QStringLiteral("Icon Editor"));
    });
}

void FLunetBasic::formLoad()
{
    auto run = stepLog("Form_Load");
    run.step([&] { m_PrepareTabs(); });
    run.step([&] { m_InitializeObjects(); });
    run.step([&] { m_DisplayPirroGroupCode(); });
    // The sense buttons are reached only while m_UserScreen is kScreenSense, since highlight
    // chooses by it; the loop below depends on this.
    run.step([&] {
        m_UserScreen = kScreenSense;
        m_CurrentZone = 255;
    });
    // Each sense is shown once and then unlit, which leaves the four option frames disabled.
    // Counting down ends on sense 1, the one m_DisplayPwrMgtTab then opens with.
    for (std::int32_t sense = 4; sense >= 1; --sense) {
        run.step([&] { m_SelectSenseDisplay(sense); });
        run.step([&] { deactivateKey(); });
    }
    run.step([&] {
        m_CurrentZone = 1;
        if (!m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        m_Env->f_ActiveZone(1);
    });
    run.step([&] { m_UserScreen = kScreenKeypad; });
    run.step([&] {
        QtColourButton(*vaBtnTierSel[0]).SetColours(CUIKeypads::kTier1Colour);
        QtColourButton(*vaBtnTierSel[1]).SetColours(CUIKeypads::kInactiveColour);
    });
    run.step([&] { TabCtrl->SetSelectedTab(1); });
    run.step([&] {
        if (m_SubWindow)
            m_SubWindow->move(10, 10);
    });
    run.step([&] { setWindowTitle(windowTitle() + QStringLiteral("     ") + MDBase::DBName()); });
}

void FLunetBasic::tabClick(short previous, short now)
{
    auto run = stepLog("TabCtrl_TabClick");
    run.step([&] {
        if (previous == 1)
            FraKeyPad->setVisible(false);
        else if (previous == 2)
            hideOff(fraPowerMgmt);
        else if (previous == 3)
            hideIconEditor();
    });
    // The old tab is put away by now. m_UserScreen is set ahead of each display call because the
    // code that redraws looks at it to choose between key and sense.
    run.step([&] {
        switch (now) {
        case 1:
            m_UserScreen = kScreenKeypad;
            m_DisplayKeyPadTab();
            break;
        case 2:
            m_UserScreen = kScreenSense;
            m_DisplayPwrMgtTab();
            break;
        case 3:
            m_UserScreen = kScreenIcons;
            m_DisplayIconTab();
            break;
        default:
            break;
        }
    });
}

void FLunetBasic::m_DisplayKeyPadTab()
{
    auto run = stepLog("m_DisplayKeyPadTab");
    run.step([&] { hideIconEditor(); });
    run.step([&] { setTierCaptions(QStringLiteral("Tier 1"), QStringLiteral("Tier 2")); });
    run.step([&] {
        showOn(FraKeyPad);
        FraMacCmdLst->setEnabled(true);
        FraMacCmdLst->setVisible(true);
        hideOff(fraPowerMgmt);
    });
    run.step([&] {
        raiseIfUnbound();
        m_SelectGTL(m_Keypads->ActiveGTLKey());
    });
}

void FLunetBasic::m_DisplayPwrMgtTab()
{
    auto run = stepLog("m_DisplayPwrMgtTab");
    run.step([&] { hideIconEditor(); });
    run.step([&] { setTierCaptions(QStringLiteral("Power On"), QStringLiteral("Power off")); });
    run.step([&] {
        FraKeyPad->setVisible(false);
        FraMacCmdLst->setEnabled(true);
        FraMacCmdLst->setVisible(true);
        showOn(fraPowerMgmt);
    });
    run.step([&] { m_SelectSenseDisplay(m_ActiveSense); });
}

void FLunetBasic::m_DisplayIconTab()
{
    auto run = stepLog("m_DisplayIconTab");
    run.step([&] { showIconEditor(); });
    run.step([&] {
        hideOff(FraKeyPad);
        hideOff(FraMacCmdLst);
        hideOff(fraPowerMgmt);
    });
}

// ---- Source power

void FLunetBasic::m_SelectSenseDisplay(std::int32_t sense)
{
    auto run = stepLog("m_SelectSenseDisplay");
    // While the guard is set optPwrSenseType_Click returns at once, so option buttons checked from
    // code during the redraw do not change the page position.
    m_DisplayGuard = true;
    run.step([&] {
        raiseIfUnbound();
        m_ActiveSense = sense;
        m_SenseSetup->SetActiveSenseNumber(sense);
        // A sense that has commands at position 4 opens there, any other at 3. If the check fails,
        // m_GetPwrSenseType gives 0, which also leads to 3.
        m_SenseSetup->SetActivePagePos(m_GetPwrSenseType(sense) == 1 ? 4 : 3);
    });
    run.step([&] { m_DisplayCmds(); });
    m_DisplayGuard = false;
}

std::int16_t FLunetBasic::m_GetPwrSenseType(std::int32_t sense) const
{
    return orvo::trapped(module(), proc("m_GetPwrSenseType"), std::int16_t{0}, [&] {
        raiseIfUnbound();
        return static_cast<std::int16_t>(m_SenseSetup->DoesGTLHasCommands(4, sense) ? 1 : 0);
    });
}

void FLunetBasic::m_DisplayPwrSenseOptions(std::int32_t sense, std::int32_t position)
{
    auto run = stepLog("m_DisplayPwrSenseOptions");
    // The earlier guard value is put back instead of false, so a call made inside
    // m_SelectSenseDisplay leaves that method's guard standing.
    const bool guard = m_DisplayGuard;
    m_DisplayGuard = true;
    run.step([&] {
        if (sense < 1 || sense > 4 || position < 3 || position > 4)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        optPwrSenseType[sense][position - 3]->setChecked(true);
    });
    m_DisplayGuard = guard;
}

void FLunetBasic::btnPwrSource_Click(int sense)
{
    auto run = stepLog("btnPwrSource_Click");
    // highlight works on m_ActiveSense, so the old button must be unlit before
    // m_SelectSenseDisplay overwrites the number. In the other order the new button would be unlit
    // and the old one would stay lit.
    run.step([&] { deactivateKey(); });
    run.step([&] { m_SelectSenseDisplay(sense); });
}

void FLunetBasic::optPwrSenseType_Click(int, int index)
{
    if (m_DisplayGuard)
        return;
    auto run = stepLog("optPwrSenseType_Click");
    run.step([&] {
        raiseIfUnbound();
        m_SenseSetup->SetActivePagePos(index);
    });
    run.step([&] { m_DisplayCmds(); });
}

// ---- Highlights

void FLunetBasic::m_ActivateKey() { highlight(true, "m_ActivateKey"); }

void FLunetBasic::deactivateKey() { highlight(false, "m_DeActivateKey"); }

void FLunetBasic::highlight(bool on, const char *procedure)
{
    auto run = stepLog(procedure);
    run.step([&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        if (m_UserScreen == kScreenKeypad) {
            const std::int32_t key = m_Keypads->ActiveGTLKey();
            // A key number outside 1 to 16 is passed over, so nothing changes when no such key is
            // active.
            if (key >= 1 && key <= 16) {
                BtnKeyPicture picture(*btnKey[key]);
                if (on)
                    m_UIKeypads->ActivateGTLKey(picture);
                else
                    m_UIKeypads->DeactiveGTLKey(picture);
            }
        } else if (m_UserScreen == kScreenSense && m_ActiveSense >= 1 && m_ActiveSense <= 4) {
            QtColourButton button(*btnPwrSource[m_ActiveSense]);
            if (on)
                m_UIKeypads->ActivateBtn(button);
            else
                m_UIKeypads->DeactiveBtn(button);
            // Only the lit sense has usable options. On lighting, the checked option is taken
            // again from the page position held in m_SenseSetup, so that the buttons and the
            // set-up agree.
            fraPwrOptions[m_ActiveSense]->setEnabled(on);
            if (on)
                m_DisplayPwrSenseOptions(m_ActiveSense, m_SenseSetup->ActivePagePos());
        }
    });
}

// ---- Group code

void FLunetBasic::m_DisplayPirroGroupCode()
{
    orvo::trapped(module(), proc("m_DisplayPirroGroupCode"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        // Zone 1 stands for all four, because kvPirroGroupCode_GroupCodeChanged writes the same
        // code to zones 1 to 4.
        kvPirroGroupCode->SetGroupCode(m_SysSettings->ZoneGroupCode(1));
    });
}

void FLunetBasic::kvPirroGroupCode_GroupCodeChanged(std::uint8_t code)
{
    auto run = stepLog("kvPirroGroupCode_GroupCodeChanged");
    for (std::int16_t zone = 1; zone <= 4; ++zone)
        run.step([&] {
            if (!m_SysSettings)
                orvo::raise(orvo::err::ObjectNotSet);
            m_SysSettings->SetZoneGroupCode(zone, code);
        });
}

// ---- The macro of zones 1 to 4

template <typename F>
void FLunetBasic::forEachZone(orvo::StepLog &run, bool withKey, F &&edit)
{
    // Runs edit for zones 4 to 1 with that zone made active, so edit can use the active macro, key
    // or page. Source and key are read once beforehand, so that all zones get the same ones
    // whatever a change of zone does to them. Counting down leaves zone 1 active at the end.
    std::int32_t source = 0, key = 0;
    run.step([&] {
        raiseIfUnbound();
        source = m_Keypads->ActiveSource();
        key = m_Keypads->ActiveGTLKey();
    });
    for (std::int32_t zone = 4; zone >= 1; --zone)
        run.step([&] {
            raiseIfUnbound();
            m_Keypads->SetActiveZone(zone);
            m_Keypads->SetActiveSource(source);
            // Clearing a whole page passes false, as no single key is meant; key and screen are
            // then left as they are.
            if (withKey) {
                m_Keypads->SetActiveGTLKey(key);
                m_Keypads->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
            }
            edit(zone);
        });
}

void FLunetBasic::m_AddCmd(const std::shared_ptr<model::KvCommand> &command, std::int16_t position)
{
    auto run = stepLog("m_AddCmd");
    forEachZone(run, true, [&](std::int32_t zone) {
        auto macro = m_Keypads->GetCurrentMacro();
        if (!macro)
            orvo::raise(orvo::err::ObjectNotSet);
        // Zones 4 to 2 get clones and zone 1, visited last, gets the object itself. One shared
        // object in four macros would let a later change in one zone show in all of them.
        macro->AddCommand(zone == 1 ? command : command->Clone(), position);
    });
}

void FLunetBasic::m_DeleteCmd(std::int16_t position)
{
    auto run = stepLog("m_DeleteCmd");
    if (m_UserScreen == kScreenKeypad) {
        forEachZone(run, true, [&](std::int32_t) {
            if (auto macro = m_Keypads->GetCurrentMacro())
                macro->RemoveCommand(position);
        });
    } else if (m_UserScreen == kScreenSense) {
        // One removal is enough here, as the loop over the zones serves the keypad only.
        run.step([&] { powerMacro()->RemoveCommand(position); });
    }
}

void FLunetBasic::placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command)
{
    // The matching call stands after the trap, not inside it, so the user interface is enabled
    // again also when placing fails.
    MOrvoGlobals::EnableGUI(false);
    orvo::trapped(module(), proc("m_PlaceDBPalCmd"), [&] {
        raiseIfUnbound();
        // Stays null on the icon screen, which then raises an error below instead of adding a row.
        std::shared_ptr<model::kvMacro> macro;
        if (m_UserScreen == kScreenKeypad) {
            macro = m_Keypads->GetCurrentMacro();
            m_AddCmd(command, 0);
        } else if (m_UserScreen == kScreenSense) {
            macro = powerMacro();
            macro->AddCommand(command, 0);
        }
        if (!macro || !m_TreeView)
            orvo::raise(orvo::err::ObjectNotSet);
        // The count is read after the command was added, so it includes the new one. Only this one
        // command goes to the tree, without a full redraw.
        m_TreeView->AddCmdToTV(*command, macro->CommandCount());
        m_EnableTestBtn();
    });
    MOrvoGlobals::EnableGUI(true);
}

void FLunetBasic::m_Menu_DeleteCmd(std::int32_t position)
{
    auto run = stepLog("m_Menu_DeleteCmd");
    run.step([&] { m_DeleteCmd(static_cast<std::int16_t>(position)); });
    run.step([&] { m_DisplayCmds(); });
}

// ---- Key menu

QString FLunetBasic::gtlQuestion(std::int32_t item) const
{
    switch (item) {
    case 0:
        return QStringLiteral("This operation will clear the Macro associated to the current Key in every "
                              "Keypad!\r\n\r\nAre you sure you want to continue?");
    case 1:
        return QStringLiteral("This operation will clear every Macro associated to this Source in every "
                              "Keypad!\r\n\r\nAre you sure you want to continue?");
    case 2:
        return QStringLiteral("This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 3:
        return QStringLiteral("This operation will copy the Macros associated to the current key \r\nonto the "
                              "corresponding Key in every Source in every Keypad. This \r\naction will replace any "
                              "existing macros on every target key!\r\n\r\nAre you sure you want to continue?");
    default:
        return {};
    }
}

void FLunetBasic::HandleGTLMenu(std::int32_t item)
{
    orvo::trapped(module(), proc("IBaseUnit_HandleGTLMenu"), [&] { m_HandleGTLMnu(item); });
}

void FLunetBasic::m_HandleGTLMnu(std::int32_t item)
{
    // Only the answer 6 goes on. Items 4 and 7 are asked about too but change nothing, so they
    // leave before beginMacroChange; past that call no path returns before endMacroChange, which
    // keeps the two paired.
    if (m_GetGTLUserResponse(item) != 6)
        return;
    if (item == 7 || item == 4)
        return;
    auto run = stepLog("m_HandleGTLMnu");
    beginMacroChange();
    run.step([&] {
        raiseIfUnbound();
        switch (item) {
        case 0: {
            auto zones = stepLog("m_ClearGTL");
            forEachZone(zones, true, [&](std::int32_t) { m_Keypads->ClearGTL(m_Keypads->ActiveGTLObj()); });
            break;
        }
        case 1: {
            deactivateKey();
            auto zones = stepLog("m_ClearPages");
            forEachZone(zones, false, [&](std::int32_t) { m_Keypads->ClearPage(m_Keypads->ActivePageObj()); });
            break;
        }
        case 2:
            m_Keypads->ClearKeyPads(0);
            break;
        case 3: {
            auto zones = stepLog("m_PunchGTL");
            forEachZone(zones, true, [&](std::int32_t) { m_Keypads->PunchGTL(); });
            break;
        }
        case 5:
            m_Keypads->CopyKey();
            break;
        case 6: {
            auto zones = stepLog("m_PasteMacros");
            forEachZone(zones, true, [&](std::int32_t) { m_Keypads->PasteMacros(); });
            break;
        }
        default:
            break;
        }
    });
    // Items 3 and 5 skip the redraw: they take the current key as the source of a copy, so its own
    // command list stays the same.
    if (item == 0 || item == 1 || item == 2 || item == 6)
        run.step([&] { m_DisplayCmds(); });
    endMacroChange();
}

// ---- The editor interface

void FLunetBasic::BaseUnitXfer() { runTransfer(FLunetDownload::MacroTables, "IBaseUnit_BaseUnitXfer"); }

QString FLunetBasic::GetCmdName(model::KvCommand &command)
{
    QString text;
    // The text lives outside the trap, so the part built before an error is still returned.
    orvo::trapped(module(), proc("IBaseUnit_GetCmdName"), [&] {
        const std::int32_t type = command.CommandType();
        text = command.Name();
        if (type == 3 || type == 5)
            return;
        // For these types everything from the arrow on is dropped: a name A->B with brand X and
        // component Y reads A ( X - Y ).
        if (type == model::CLunetAmpCmds::kAmplifierType || type == kDefaultAmp) {
            const int arrow = text.indexOf(QLatin1String("->"));
            if (arrow >= 0)
                text = text.left(arrow);
        }
        text += QStringLiteral(" ( ") + command.Brand() + QStringLiteral(" - ") + command.Component() +
                QStringLiteral(" )");
    });
    return text;
}

bool FLunetBasic::IsCmdAcceptable(std::int32_t commandType) const
{
    return orvo::trapped(module(), proc("IBaseUnit_IsCmdAcceptable"), true, [&] {
        // A missing or closed project file and the amplifier type are refused on every tab. After
        // that the keypad tab asks about the active key, the power tab accepts and the icon tab
        // refuses.
        if (!m_PrjFile || !m_PrjFile->IsFileOpen())
            return false;
        if (commandType == model::CLunetAmpCmds::kAmplifierType)
            return false;
        if (m_UserScreen == kScreenKeypad) {
            raiseIfUnbound();
            return !m_Keypads->IsKeyCmdDisable(m_Keypads->ActiveGTLKey());
        }
        return m_UserScreen == kScreenSense;
    });
}

std::int32_t FLunetBasic::ActiveZone() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ActiveZone"), std::int32_t{0}, [&] {
        // The power screen belongs to no single zone and reports 255, the number for which
        // frmAmpCmd offers zones 1 to 4 on a four-zone unit.
        if (m_UserScreen == kScreenSense)
            return 255;
        raiseIfUnbound();
        return m_Keypads->ActiveZone();
    });
}

void FLunetBasic::DragDropExternal(std::int32_t position, model::OrvoCommandData &data)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropExternal"), [&] {
        raiseIfUnbound();
        const auto at = static_cast<std::int16_t>(position);
        // Must come before CreateLunetCommand, since the command is built from data and would miss
        // a later change.
        if (m_UserScreen == kScreenSense)
            m_SenseSetup->ModifyCmdData(data, m_Keypads->TierFlag());
        auto command = std::make_shared<model::KvCommand>();
        if (!command->CreateLunetCommand(data))
            return;
        if (m_UserScreen == kScreenSense)
            powerMacro()->AddCommand(command, at);
        else if (m_UserScreen == kScreenKeypad)
            m_AddCmd(command, at);
        m_DisplayCmds();
    });
}

void FLunetBasic::DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropInternal"), [&] {
        raiseIfUnbound();
        // The new position counts with the command still in place. Removing it first moves the
        // later ones up by one, so a move from 2 to 5 has to insert at 4; a move to a smaller
        // position needs no change.
        if (oldPosition < newPosition)
            --newPosition;
        const auto from = static_cast<std::int16_t>(oldPosition);
        const auto to = static_cast<std::int16_t>(newPosition);
        if (m_UserScreen == kScreenKeypad) {
            auto macro = m_Keypads->GetCurrentMacro();
            // The shared pointer keeps the command alive between removal and insertion. m_AddCmd
            // then gives zone 1 this object and the other zones clones of it.
            auto command = macro ? macro->Command(from) : nullptr;
            if (!command)
                return;
            m_DeleteCmd(from);
            m_AddCmd(command, to);
        } else {
            auto macro = powerMacro();
            auto command = macro ? macro->Command(from) : nullptr;
            if (!command)
                return;
            macro->RemoveCommand(from);
            macro->AddCommand(command, to);
        }
        m_DisplayCmds();
    });
}

} // namespace orvo::lunet
