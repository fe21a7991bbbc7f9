#pragma once
// The editing state of an open four-zone project: the active zone, screen
// and tier, one cursor per zone in use (zones 1 to 4, and 5 to 8 while the
// system is expanded), the clipboard of macro references, and the edits
// that work through them: growing the project to eight zones with their
// default commands and shrinking it back, copy, paste and punch of keys,
// and clearing down to the default amplifier commands. Every change is
// written through the project objects at once. Every member traps its
// own failure, logs it and returns its failure value.
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/lunet/model/CLunetKeyPadInterFace.h"
#include "app/shell/FourZoneObjects.h"

namespace orvo::model {
class KvCommand;
}

namespace orvo::lunet {

class CLunetPrjInterface : public orvo::shell::ILunetPrjInterface {
public:
    // Screens the editor sets.
    static constexpr std::int32_t kKeypadScreen = 0;
    static constexpr std::int32_t kPirroScreen = 1;
    static constexpr std::int32_t kOptionsScreen = 2;

    CLunetPrjInterface();
    ~CLunetPrjInterface() override;

    std::int16_t ActivePirroKey() const;
    void SetActivePirroKey(std::int16_t key);
    std::int16_t ActiveSource() const;
    void SetActiveSource(std::int32_t source) override;
    QString KeyPadName(std::int32_t zone) const;
    void SetKeyPadName(std::int32_t zone, const QString &name);
    std::int32_t ActiveScreen() const { return m_ActiveScreen; }
    void SetActiveScreen(std::int32_t screen) override { m_ActiveScreen = screen; }
    std::int16_t ActiveGTLKey() const;
    void SetActiveGTLKey(std::int32_t key) override;
    std::int32_t ActiveZone() const { return m_ActiveZone; }
    void SetActiveZone(std::int32_t zone) override;
    bool TierFlag() const { return m_TierFlag; }
    void SetTierFlag(std::int16_t tier) override { m_TierFlag = tier != 0; }

    bool ExpandSystem();
    bool ContractSystem();
    bool InitializeObjects(kvProjectFile *projectFile, bool expanded);
    void InitializeObjects(kvProjectFile &projectFile, bool expandedSystem) override;

    void ClearPirroKeypad(std::int32_t zone);
    void PunchPirroKey(std::int32_t sourceZone, std::int32_t key);
    void PunchAllPirro();
    std::shared_ptr<model::kvPage> ActivePageObj() const;
    std::shared_ptr<model::kvGTL> ActiveGTLObj() const;
    std::shared_ptr<model::kvPirro> ActivePirroObj() const;
    void SystemPunchGTL(std::int32_t zone, std::int32_t source, std::int32_t key);
    bool IsMacroDefaultOnly(const std::shared_ptr<model::kvMacro> &macro) const;
    void PunchGTL();
    void PasteMacros();
    void PunchAllKeypads();
    std::shared_ptr<model::kvMacro> Tier1MacroCopy() const { return m_Tier1Copy; }
    std::shared_ptr<model::kvMacro> Tier2MacroCopy() const { return m_Tier2Copy; }
    std::shared_ptr<model::kvMacro> PirroMacroCopy() const { return m_PirroCopy; }
    bool QueryGTLForCopy(bool tier2) const;
    void ClearGTL(const std::shared_ptr<model::kvGTL> &key);
    void ClearPage(const std::shared_ptr<model::kvPage> &page);
    void ClearPirroKey(std::int32_t zone, std::int32_t key);
    void ClearKeyPads(std::int32_t excludedZone);
    void ClearAllZonesofPirro(std::int32_t excludedZone);
    void ClearMacro(const std::shared_ptr<model::kvMacro> &macro);
    bool QueryPirroForCopy() const;
    bool IsKeyCmdDisable(std::int32_t key) const;
    std::shared_ptr<model::kvMacro> GetCurrentMacro() const;
    void CopyKey();

    // The zones in use: 8 while zone 8 has a cursor, else 4.
    std::int32_t ZoneCount() const;
    // The cursor of a zone; none outside 1 to 8 or while the zone is not in use.
    std::shared_ptr<CLunetKeyPadInterFace> ZoneCursor(std::int32_t zone) const;

private:
    using Commands = std::vector<std::shared_ptr<model::KvCommand>>;

    CLunetKeyPadInterFace &cursor(std::int32_t zone) const;
    CLunetKeyPadInterFace &active() const { return cursor(m_ActiveZone); }
    void setUpCursor(std::int32_t zone);
    bool m_InitializeSlaveKeypads();
    bool m_GetGTLDefaults();
    bool m_GetPirroDefaults();
    std::shared_ptr<model::KvCommand> m_GetLunetAmpCommandCopy(const model::KvCommand &command, std::int32_t zone);
    bool m_DoesCmdNeedsHardCopy(const model::KvCommand &command, std::int32_t sourceZone,
                                std::int32_t targetZone) const;
    void m_PasteCommands(const Commands &source, const std::shared_ptr<model::kvMacro> &target,
                         std::int32_t targetZone, std::int32_t sourceZone);
    // The commands a macro holds now, so that clearing a target that is
    // the source itself loses nothing.
    static Commands snapshot(const std::shared_ptr<model::kvMacro> &macro);

    std::shared_ptr<model::kvMacro> m_Tier1Copy;
    std::shared_ptr<model::kvMacro> m_Tier2Copy;
    std::shared_ptr<model::kvMacro> m_PirroCopy;
    std::int32_t m_CopyZone = 0;
    bool m_TierFlag = false;
    std::int32_t m_ActiveZone = 0;
    std::array<std::shared_ptr<CLunetKeyPadInterFace>, 8> m_Cursors;
    std::int32_t m_ActiveScreen = 0;
    kvProjectFile *m_ProjectFile = nullptr;
};

} // namespace orvo::lunet
