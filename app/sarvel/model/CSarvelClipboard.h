#pragma once
// The key operations of the eight-zone editors: deleting the commands of a
// key, a bank or every zone, punching a key into the other pages or zones,
// copying whole zones, and copying a key's macros to the clipboard and
// pasting them into another key. Every change is written to the project at
// once. Default amplifier commands stay where they are: copies never hold
// them, deleting and pasting keep them ahead of what they add; only the
// operations that share macros by reference replace them with the rest.
//
// A copy is a macro outside the project (no row, no ID) holding clones of
// the copied commands; it does not follow later edits of its key.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/shell/CSarvelBaseMenus.h"

namespace orvo::model {
class kvMacro;
class kvPage;
class kvZone;
} // namespace orvo::model

namespace orvo::sarvel {

class CSarvelZoneInterface;

// It is also what the main window's key menus ask of the clipboard.
class CSarvelClipboard : public shell::ISarvelKeyClipboard {
public:
    CSarvelClipboard();
    ~CSarvelClipboard() override;
    CSarvelClipboard(const CSarvelClipboard &) = delete;
    CSarvelClipboard &operator=(const CSarvelClipboard &) = delete;

    // Expands (zones 9 to 16) or contracts the clipboard's zone interface.
    void SetExpanded(bool expanded);
    // Keys of the page of that source keep only their default commands.
    void DeleteZoneBank(std::int32_t zone, std::int32_t source);
    // The key's commands (without defaults) replace the commands of the same
    // key on the zone's other pages, whose defaults stay. Source keys are
    // not punched.
    void PunchZoneKeyCopy(std::int32_t zone, std::int32_t source, std::int32_t key);
    // The same key on the zone's other pages shares the key's two macros.
    void PunchZoneKey(std::int32_t zone, std::int32_t source, std::int32_t key);
    // The destination's keypad keys (its source keys and keys 11 to 20 with
    // their tier-2 keys) share the source zone's macros; a key without
    // commands is removed from the destination.
    void CopyZoneGTLs(const std::shared_ptr<model::kvZone> &source, const std::shared_ptr<model::kvZone> &destination);
    void CopyZonePirros(const std::shared_ptr<model::kvZone> &source,
                        const std::shared_ptr<model::kvZone> &destination);
    // Every other zone gets the source zone's keypad keys.
    void PUNCHALL(std::int32_t sourceZone);
    void DeletePirro(std::int32_t zone, std::int32_t key);
    void PunchAllPirro(std::int32_t sourceZone);
    // The same Pirro key of every other zone shares the key's macro.
    void PunchPirroKey(std::int32_t sourceZone, std::int32_t key);
    // The key and its tier-2 key keep only their default commands.
    void DeleteGTL(std::int32_t zone, std::int32_t source, std::int32_t key);
    // Every page of every zone but the excepted one (0 excepts none) keeps
    // only its default commands.
    void ClearAllZones(std::int32_t exceptedZone);
    std::shared_ptr<model::kvMacro> PirroMacroCopy() const { return m_PirroCopy; }
    std::shared_ptr<model::kvMacro> Tier2MacroCopy() const { return m_Tier2Copy; }
    // The key holds commands other than its defaults.
    bool CanPirroBeCopied(std::int32_t zone, std::int32_t key) override;
    bool CanGTLKeyBeCopied(std::int32_t zone, std::int32_t source, std::int32_t key) override;
    bool HasTier1MacroCopy() const override { return static_cast<bool>(m_Tier1Copy); }
    bool HasTier2MacroCopy() const override { return static_cast<bool>(m_Tier2Copy); }
    bool HasPirroMacroCopy() const override { return static_cast<bool>(m_PirroCopy); }
    void PastePirro(std::int32_t zone, std::int32_t key);
    void DeleteAllPirro();
    void DeletePirroBank(std::int32_t zone);
    void PasteGTL(std::int32_t zone, std::int32_t source, std::int32_t key);
    void PlacePirro(std::int32_t zone, std::int32_t key);
    void PlaceGTL(std::int32_t zone, std::int32_t source, std::int32_t key);
    std::shared_ptr<model::kvMacro> Tier1MacroCopy() const { return m_Tier1Copy; }
    // Makes the clipboard's own zone interface; until then only the zone
    // copies and PUNCHALL work.
    void Initialize();

private:
    void m_CopyGtls(const std::shared_ptr<model::kvPage> &source, const std::shared_ptr<model::kvPage> &destination,
                    std::int32_t key);
    void m_ClearPage(const std::shared_ptr<model::kvPage> &page);
    std::shared_ptr<model::kvMacro> m_GetMacroCopy(const std::shared_ptr<model::kvMacro> &macro);
    void m_ClearMacroNoSave(const std::shared_ptr<model::kvMacro> &macro);
    void m_ClearMacroSave(const std::shared_ptr<model::kvMacro> &macro);
    void m_ClearZoneFromPirros(std::int32_t zone);
    bool m_IsMacroDefaultOnly(const std::shared_ptr<model::kvMacro> &macro);

    // Takes the default commands (defaults) or all others out of the macro,
    // written through (write) or in memory only.
    static void removeCommands(model::kvMacro &macro, bool defaults, bool write);
    CSarvelZoneInterface &zones();
    // The zone, its keypad 1 and the page of the source.
    void selectPage(std::int32_t zone, std::int32_t source);
    // Runs the body with each page of the selected zone but the source's
    // selected.
    void onOtherPages(std::int32_t source, const std::function<void()> &body);
    // Selects zone, source and key of the clipboard's zone interface and
    // answers the key's tier-1 macro (created when missing).
    std::shared_ptr<model::kvMacro> keyMacro(std::int32_t key);
    // A copy without its default commands.
    std::shared_ptr<model::kvMacro> copyWithoutDefaults(const std::shared_ptr<model::kvMacro> &macro);

    std::unique_ptr<CSarvelZoneInterface> m_Zones;
    std::shared_ptr<model::kvMacro> m_Tier1Copy;
    std::shared_ptr<model::kvMacro> m_Tier2Copy;
    std::shared_ptr<model::kvMacro> m_PirroCopy;
};

} // namespace orvo::sarvel
