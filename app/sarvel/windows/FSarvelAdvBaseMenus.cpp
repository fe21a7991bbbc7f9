// The key menus of the advanced eight-zone editor: what each item of the
// GTL and the Pirro key menu asks and does.
#include "app/foundation/ProgramSettings.h"
#include "app/sarvel/model/CSarvelClipboard.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/store/kvProjectFile.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::sarvel {

using advbase::steps;

namespace {

// Both values are compared with the dialog result that ask() casts to a number, so they must match
// the numbering of that result.
constexpr std::int32_t kYes = 6;
constexpr std::int32_t kNo = 7;

// Indexed by menu item, so the order must follow cases 0 to 4 in m_HandleGTLMnu. Later items have
// no text here, and asks() keeps them from being looked up.
const char *const kGTLQuestions[] = {
    "This operation will clear the Macro associated to the current Key!\r\n\r\nAre you sure you want to continue?",
    "This operation will clear every Macro associated to this Source!\r\n\r\nAre you sure you want to continue?",
    "This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure you want to continue?",
    "This operation will copy the Macros associated to the current key \r\nonto the corresponding Key in every "
    "Source. This action will replace\r\nany existing macros on every target key!\r\n\r\nAre you sure you want to "
    "continue?",
    "This operation will copy the macros associated to the current Keypad to all the other Keypads. This action "
    "will replace any existing macros on the target Keypads!\r\n\r\nAre you sure you want to continue?",
};

// Same indexing as the GTL questions, matched to cases 0 to 4 in m_HandlePirroMenu.
const char *const kPirroQuestions[] = {
    "This operation will clear the Macro associated to the current Pirro Key!\r\n\r\nAre you sure you want to "
    "continue?",
    "This operation will clear every Pirro Macro associated to the current Zone! \r\n\r\nAre you sure you want to "
    "continue?",
    "This operation will clear every Pirro related Macro\r\nin the current project file!\r\n\r\nAre you sure you "
    "want to continue?",
    "This operation will copy the Macros associated to the current Pirro key \r\nonto the corresponding Key in every "
    "Zone. This action will replace any \r\nexisting macros on every target key!\r\n\r\nAre you sure you want to "
    "continue?",
    "This operation will copy the macros associated to the current Pirro Keypad to all the other Pirro Keypads. "
    "This action will replace any existing macros on the target Pirro Keypads!\r\n\r\nAre you sure you want to "
    "continue?",
};

// Whether the item asks: Delete All always, the other deletes and punches
// while the "Warnings" setting is on, copy, paste and load icon never.
bool asks(std::int16_t item)
{
    if (item == 2)
        return true;
    // With warnings off, item 0 goes ahead unasked while item 2 has already returned true above.
    // The range also keeps the index inside the question tables.
    return item >= 0 && item <= 4 && ProgramSettings::Instance().Warnings;
}

std::int32_t ask(const QString &title, const char *question, QWidget *owner)
{
    ui::MessageBoxRequest request;
    // The text is read as Latin-1, so a question with characters beyond that set would come out
    // garbled.
    request.prompt = QString::fromLatin1(question);
    request.title = title;
    request.buttons = ui::MsgButtons::YesNo;
    request.icon = ui::MsgIcon::Question;
    request.parent = owner;
    return static_cast<std::int32_t>(ui::MsgBox(request));
}

// Every window disabled and the memory count held off while the body runs;
// both come back whatever happens.
template <typename F>
void runHeld(StepLog &log, shell::COrvoEnvironment *environment, F &&body)
{
    // Both switches are turned on at the end rather than put back to their earlier state, so a
    // nested call would release the outer one too soon. Without an environment only the size
    // switch is skipped.
    MOrvoGlobals::EnableGUI(false);
    if (environment)
        environment->LunetPrjObj().SetCalculateProjectSize(false);
    log.step(std::forward<F>(body));
    MOrvoGlobals::EnableGUI(true);
    if (environment)
        environment->LunetPrjObj().SetCalculateProjectSize(true);
}

} // namespace

std::int32_t FSarvelAdvBase::m_GetGTLUserResponse(std::int16_t item)
{
    StepLog log = steps("m_GetGTLUserResponse");
    QString title;
    // The caption has a step of its own, so if the lookup fails the title stays empty and the
    // question is still asked.
    log.step([&] { title = shell::CSarvelBaseMenus::GTLMenuCaptions().at(item); });
    if (!asks(item))
        return kYes;
    // A dialog that fails counts as No, so the macros stay as they are.
    return log.value(kNo, [&] { return ask(title, kGTLQuestions[item], this); });
}

// Unlike the GTL version, the caption lookup sits inside the guarded value, so its failure answers
// No even for items that would not ask.
std::int32_t FSarvelAdvBase::m_GetPirroUserResponse(std::int16_t item)
{
    StepLog log = steps("m_GetPirroUserResponse");
    return log.value(kNo, [&] {
        const QString title = shell::CSarvelBaseMenus::PirroMenuCaptions().at(item);
        if (!asks(item))
            return kYes;
        // The question belongs to the Pirro window while that exists, otherwise to this editor.
        QWidget *owner = m_frmPirroDefault ? static_cast<QWidget *>(m_frmPirroDefault.data()) : this;
        return ask(title, kPirroQuestions[item], owner);
    });
}

void FSarvelAdvBase::m_HandleGTLMnu(std::int16_t item)
{
    StepLog log = steps("m_HandleGTLMnu");
    if (m_GetGTLUserResponse(item) != kYes) {
        // The empty body is run for its ending alone: windows enabled and size counting on, as
        // after a completed item.
        runHeld(log, m_Environment, [] {});
        return;
    }
    // Loading an icon stays out of runHeld, so the windows are not disabled for it; the two
    // switches are still turned on afterwards.
    if (item == 7) {
        log.step([&] { m_LoadNewSrcIcon(); });
        MOrvoGlobals::EnableGUI(true);
        if (m_Environment)
            m_Environment->LunetPrjObj().SetCalculateProjectSize(true);
        return;
    }
    runHeld(log, m_Environment, [&] {
        CSarvelZoneInterface &zones = *present(m_ZoneInterface);
        CSarvelClipboard &clip = *present(m_Clipboard);
        // Zone, source and key are read once, before the clipboard changes anything, so the whole
        // operation works on one selection.
        const std::int32_t z = zones.ActiveZone(), s = zones.ActiveSource(), k = zones.ActiveGTLKey();
        switch (item) {
        case 0: clip.DeleteGTL(z, s, k); break;
        case 1: clip.DeleteZoneBank(z, s); break;
        case 2: clip.ClearAllZones(0); break;
        case 3: clip.PunchZoneKey(z, s, k); break;
        case 4: clip.PUNCHALL(z); break;
        case 5: clip.PlaceGTL(z, s, k); break;
        case 6:
            clip.PasteGTL(z, s, k);
            // After a paste the key is selected again, ahead of the redraw below, so the editor
            // takes up the key anew before showing its macro.
            kvSarvelKeypad_KeySelected(zones.ActiveGTLKey());
            break;
        // This leaves only the lambda: an unknown item skips the redraw, but runHeld still turns
        // both switches back on.
        default: return;
        }
        m_DisplayCurrentMacro();
    });
}

// Follows the same course as m_HandleGTLMnu, with zone and Pirro key as the target and no icon
// item.
void FSarvelAdvBase::m_HandlePirroMenu(std::int16_t item)
{
    StepLog log = steps("m_HandlePirroMenu");
    if (m_GetPirroUserResponse(item) != kYes) {
        runHeld(log, m_Environment, [] {});
        return;
    }
    runHeld(log, m_Environment, [&] {
        CSarvelZoneInterface &zones = *present(m_ZoneInterface);
        CSarvelClipboard &clip = *present(m_Clipboard);
        const std::int32_t z = zones.ActiveZone(), p = zones.ActivePirroKey();
        // Set by items 0, 1 and 6; the other items go straight to the redraw.
        bool reselect = false;
        switch (item) {
        case 0:
            clip.DeletePirro(z, p);
            reselect = true;
            break;
        case 1:
            clip.DeletePirroBank(z);
            reselect = true;
            break;
        case 2: clip.DeleteAllPirro(); break;
        case 3: clip.PunchPirroKey(z, p); break;
        case 4: clip.PunchAllPirro(z); break;
        case 5: clip.PlacePirro(z, p); break;
        case 6:
            clip.PastePirro(z, p);
            reselect = true;
            break;
        default: return;
        }
        // Selecting the key comes before the redraw, and it uses the key read at the start, the
        // one the clipboard call worked on.
        if (reselect)
            kvPirroKeypad_KeySelected(p);
        m_DisplayCurrentMacro();
    });
}

} // namespace orvo::sarvel
