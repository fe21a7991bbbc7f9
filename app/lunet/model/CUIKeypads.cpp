/*
 * Turns the editing state into what the user sees: a key picture, a button colour and the enabled
 * items of the key menu. The constructor takes the keypad model from the environment once, and
 * later calls read the tier, screen, active key and clipboard from it. Activation and the menu
 * need that model and raise inside their trap without it, while deactivation works with no model
 * at all.
 */
#include "app/lunet/model/CUIKeypads.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

#include "app/foundation/ErrorTrap.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/widgets/kvBtnKey.h"

namespace orvo::lunet {

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CUIKeypads";
#define UI_PROC(name) "TovrinPelvanLunet.CUIKeypads." name

// The values are the number suffixes of the menu items' object names, not their order in the menu,
// so they must match those names.
enum GTLItem : int { DeleteKey = 0, DeleteBank = 1, PunchAll = 4, PunchZone = 3, Copy = 5, Paste = 6, LoadIcon = 7 };

// Finds an item by object name, so index 6 looks for "mnuGTLItems_6" and the menu may be reordered
// freely. A missing item raises; the caller never gets a null.
QAction &itemOf(QMenu &menu, int index)
{
    const QString wanted = QStringLiteral("mnuGTLItems_%1").arg(index);
    for (QAction *a : menu.actions())
        if (a->objectName() == wanted)
            return *a;
    orvo::raise(orvo::err::ControlArrayElementMissing);
}
} // namespace

void BtnKeyPicture::ShowPicture(std::int16_t picture)
{
    m_Key.ShowPicture(picture);
}

void QtColourButton::SetColours(std::uint32_t colour)
{
    // Red sits in the low byte, the reverse of Qt's usual order: 0xFF0000 splits into red 0, green
    // 0, blue 255.
    const QColor c(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    QPalette p = m_Button.palette();
    p.setColor(QPalette::ButtonText, c);
    p.setColor(QPalette::WindowText, c);
    m_Button.setPalette(p);
}

CUIKeypads::CUIKeypads(orvo::shell::COrvoEnvironment *environment, orvo::shell::IKeyMenuHost *menus)
    : m_Environment(environment ? environment : MOrvoGlobals::OrvoEnvironment()), m_Menus(menus)
{
    // The cast leaves the model null when the environment holds another kind of keypad object.
    // Only the environment has a fallback; a null menus stays null, and ShowGTLMenu then raises.
    if (m_Environment)
        m_Model = std::dynamic_pointer_cast<CLunetPrjInterface>(m_Environment->KeypadsObj());
}

CUIKeypads::~CUIKeypads() = default;

void CUIKeypads::ActivateGTLKey(IPictureKey &key)
{
    orvo::trapped(kModule, UI_PROC("ActivateGTLKey"), [&] {
        if (!m_Model)
            orvo::raise(orvo::err::ObjectNotSet);
        key.ShowPicture(m_Model->TierFlag() ? 2 : 1);
    });
}

void CUIKeypads::ActivateBtn(IColourButton &button)
{
    orvo::trapped(kModule, UI_PROC("ActivateBtn"), [&] {
        if (!m_Model || !m_Environment)
            orvo::raise(orvo::err::ObjectNotSet);
        // On user screen 1 the Pirro screen shows the tier-1 colour even while tier 2 is being
        // edited.
        const bool pirroOnKeypad = m_Model->ActiveScreen() == CLunetPrjInterface::kPirroScreen &&
                                   m_Environment->ActiveLunetUserScreen() == 1;
        button.SetColours(pirroOnKeypad || !m_Model->TierFlag() ? kTier1Colour : kTier2Colour);
    });
}

void CUIKeypads::DeactiveGTLKey(IPictureKey &key)
{
    orvo::trapped(kModule, UI_PROC("DeactiveGTLKey"), [&] { key.ShowPicture(0); });
}

void CUIKeypads::DeactiveBtn(IColourButton &button)
{
    orvo::trapped(kModule, UI_PROC("DeactiveBtn"), [&] { button.SetColours(kInactiveColour); });
}

void CUIKeypads::ShowGTLMenu()
{
    orvo::trapped(kModule, UI_PROC("ShowGTLMenu"), [&] {
        if (!m_Model || !m_Environment || !m_Menus)
            orvo::raise(orvo::err::ObjectNotSet);
        const CLunetPrjInterface &model = *m_Model;
        const std::int16_t key = model.ActiveGTLKey();
        if (model.IsKeyCmdDisable(key))
            return;
        // One copyable macro, from either query, is enough to enable delete, copy and punch zone.
        const bool own = model.QueryGTLForCopy(false) || model.QueryGTLForCopy(true);
        bool paste = model.Tier1MacroCopy() || model.Tier2MacroCopy();
        // A copied Pirro macro counts for pasting only if it holds more than its defaults, and it
        // is checked only when neither tier macro was copied.
        if (!paste && model.PirroMacroCopy())
            paste = !model.IsMacroDefaultOnly(model.PirroMacroCopy());
        QMenu *menu = m_Menus->mnuLunetGTL();
        if (!menu)
            orvo::raise(orvo::err::ObjectNotSet);
        // The menu object is reused, so each item is set on every call, or it would keep the state
        // of the previous key. For key 5, the bank and icon items are turned off. A missing item
        // raises before the popup, so a half-updated menu is not shown.
        itemOf(*menu, DeleteKey).setEnabled(own);
        // Only the source keys have a bank and an icon.
        const bool sourceKey = key >= 1 && key <= 4;
        itemOf(*menu, DeleteBank).setEnabled(sourceKey);
        itemOf(*menu, LoadIcon).setEnabled(sourceKey);
        itemOf(*menu, PunchZone).setEnabled(own);
        // Depends on the user level alone, not on the active key or its macros.
        itemOf(*menu, PunchAll).setEnabled(m_Environment->CurrentUserSettings() == orvo::shell::COrvoEnvironment::kAdvanced);
        itemOf(*menu, Copy).setEnabled(own);
        itemOf(*menu, Paste).setEnabled(paste);
        m_Menus->PopupMenu(*menu);
    });
}

} // namespace orvo::lunet
