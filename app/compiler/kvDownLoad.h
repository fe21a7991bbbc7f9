#pragma once
// The four-zone compiler: the open project's memory image for a Lunet
// master unit (zones 1 to 4 and the sense zone) or, in an expanded system,
// its slave (zones 5 to 8), and the keypad icon data of the current model.
// Every compile starts from cleared tables; the tables are also written to
// dump files in the application's "Varnet" folder.
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/compiler/CStructures.h"

namespace orvo::model {
class kvGTL;
class kvKeyPad;
class kvMacro;
class kvPage;
class kvCmdBlock;
class KvCommand;
} // namespace orvo::model

namespace orvo::compiler {

class kvDownLoad {
public:
    static constexpr std::int32_t kLunetModel = 48;
    static constexpr std::int32_t kSarvelModel = 96;

    kvDownLoad();

    ByteArray ConfigData() const { return m_Config; }
    // Total bytes of the ten tables; 0 on failure (see LastError).
    std::int32_t PrepareMacroEngine(bool master);
    // Top plus bottom icon bytes, 512 when complete; 0 on failure.
    std::int32_t PrepareIcons();
    ByteArray KeyPadTbl() const { return m_KeyPads; }
    ByteArray PageTbl() const { return m_Pages; }
    ByteArray GTLTbl() const { return m_GTLs; }
    ByteArray MacroTbl() const { return m_Macros; }
    ByteArray CmdHeaderTbl() const { return m_Headers; }
    ByteArray PirroTbl() const { return m_Pirros; }
    ByteArray PirroZonesTbl() const { return m_PirroZones; }
    ByteArray CommandsTbl() const { return m_Commands; }
    ByteArray CompositeMacroTbl() const { return m_Composite; }
    ByteArray TopIconData() const { return m_TopIcons; }
    ByteArray BottomIconData() const { return m_BottomIcons; }
    ByteArray Tier2Tbl() const { return m_Tier2; }

    // Why the last preparation answered 0.
    QString LastError() const { return m_LastError; }

    // The folder the dump files go to: "Varnet" in the per-user data folder,
    // never the program's own folder.
    static QString DumpFolder();
    // The model whose icons PrepareIcons makes; the open project's unless
    // set (the shell sets the current base unit's).
    static void SetBaseUnitModelSource(std::function<std::int32_t()> model);

private:
    using Commands = std::vector<std::shared_ptr<model::KvCommand>>;
    void m_ClearStructures();
    void m_BuildKeyPad(std::int32_t zone);
    std::int16_t m_BuildPage(const std::shared_ptr<model::kvPage> &page, std::int32_t zone, std::int32_t source);
    std::int16_t m_BuildGTL(const std::shared_ptr<model::kvGTL> &key);
    std::int16_t m_BuildMacro(const std::shared_ptr<model::kvMacro> &macro);
    std::int16_t m_BuildEntries(std::int16_t id, const Commands &commands);
    std::int16_t m_BuildCmdBlock(const std::shared_ptr<model::kvCmdBlock> &header);
    void m_BuildPirros(std::int32_t zone);
    void m_PrepareCompositeTbl();
    Commands m_BuildCompositeMacro(bool tier1);
    void m_GetConfigData(bool master);
    std::int32_t m_GetStructFromTbl();
    void m_WriteDumpFiles(bool master) const;
    std::int32_t m_PrepareLunetIcons();
    std::int32_t m_PrepareSarvelIcons();

    CStructures m_Store;
    ByteArray m_KeyPads, m_Pages, m_GTLs, m_Macros, m_Headers, m_Pirros, m_PirroZones, m_Commands, m_Composite,
        m_Tier2, m_Config, m_TopIcons, m_BottomIcons;
    QString m_LastError;
};

// The keypad at position 1 of a zone (255: the sense zone); none when the
// zone or that keypad is missing.
std::shared_ptr<model::kvKeyPad> GetKeyPad(std::int32_t zone);

} // namespace orvo::compiler
