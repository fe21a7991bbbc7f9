#pragma once
// Converts an open project file of the older generation (file version
// below 2, tables T1 to T14 in their older layout) into a current four-zone
// project at the same path. The older project is read whole into import
// records, joined and merged in memory; only then is a new project written,
// into a temporary file beside the old one that takes the old one's place
// when every step succeeded, so a failed conversion never leaves a
// half-written project at the path.
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/convert/ImportRecords.h"
#include "app/convert/KeyedCollection.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/store/kvProjectFile.h"

namespace orvo::convert {

class CFennetFileImport : public IOlderProjectConverter {
public:
    // The project file object whose user settings are carried over.
    explicit CFennetFileImport(kvProjectFile &projectFile);

    // A free name for the backup, from the open database's path.
    QString GetBackupFileName() override;
    // True when the new project has been written and is open at the path.
    bool ConvertFile(const QString &backupFileName) override;

    // What the reading steps built, for those that look at it.
    const KeyedCollection<CImportCmd> &Commands() const { return m_Commands; }
    const KeyedCollection<CImportCmdHeader> &Headers() const { return m_Headers; }
    const KeyedCollection<CImportCmdInfo> &CmdInfos() const { return m_CmdInfos; }
    const KeyedCollection<CImportMacro> &Macros() const { return m_Macros; }
    const KeyedCollection<CImportZone> &Zones() const { return m_Zones; }

    // The 21-byte default settings block of number 1 to 4.
    static ByteArray m_GetDefaultSystemBytes(std::int32_t block);

private:
    struct MacroEntryRow {
        std::int32_t MacroID = 0, HeaderID = 0, CommandID = 0, Position = 0;
    };

    // Command side.
    bool m_GetCommandList();
    bool m_GetCmdHeaderList();
    bool m_CleanHeaderDuplicates();
    bool m_HeaderExists(const QString &key) const { return m_Headers.Contains(key); }
    std::vector<MacroEntryRow> m_GetMacroEntries(bool &ok);
    bool m_GetMacros();
    bool m_CmdInfoExists(const CImportCmdInfo &info) const { return m_CmdInfos.Contains(info.NewKey()); }
    static std::shared_ptr<CImportCmdInfo> m_GetCmdInfoCopy(const CImportCmdInfo &info);
    static bool m_AreCommandsEqual(const CImportCmd &a, const CImportCmd &b);
    bool m_CleanCmdDuplicates();
    std::shared_ptr<CImportMacro> m_GetMacroRef(std::int32_t oldMacroID);
    bool m_ChangeZoneAmpNames();
    bool m_ChangeMacroAmpNames(const CImportMacro &macro, std::int32_t zoneNumber);
    bool m_SaveCmdInfoList();

    // Structure side.
    bool m_GetGTLList();
    bool m_GetPirroList();
    bool m_GetPageList();
    bool m_GetKeypadList();
    void m_GetKeypadNames();
    bool m_GetZoneList();
    bool m_GetZoneKeypads();
    bool m_GetBmpList();
    bool m_GetSourceBmpList();

    // System data.
    bool m_GetSystemData();

    // The file.
    void m_GetUserSettings();
    void m_SetUserSetting();
    bool m_CopyFile(const QString &source, const QString &target);
    bool m_CreateNewFile(const QString &backupFileName);
    bool m_SaveAll();

    kvProjectFile &m_ProjectFile;
    orvo::model::CLunetAmpCmds m_AmpCmds;
    KeyedCollection<CImportCmd> m_Commands;
    KeyedCollection<CImportCmdHeader> m_OldHeaders;
    KeyedCollection<CImportCmdHeader> m_Headers;
    KeyedCollection<CImportCmdInfo> m_OldCmdInfos;
    KeyedCollection<CImportCmdInfo> m_CmdInfos;
    KeyedCollection<CImportMacro> m_Macros;
    KeyedCollection<CImportGTL> m_GTLs;
    KeyedCollection<CImportPirro> m_Pirros;
    KeyedCollection<CImportPage> m_Pages;
    KeyedCollection<CImportKeypad> m_Keypads;
    KeyedCollection<CImportZone> m_Zones;
    KeyedCollection<CImportBmp> m_Bmps;
    KeyedCollection<CImportSource> m_Sources;
    std::shared_ptr<CImportSystem> m_SystemRec1;
    std::shared_ptr<CImportSystem> m_SystemRec2;
    std::int32_t m_UserSettings = 0;
    // Copies made for toggle pairs of commands used elsewhere too are
    // numbered below every old ID.
    std::int32_t m_NextCopyID = -1;
};

// Lets every project file convert the older projects it opens: the program
// calls this once at start-up.
void InstallOlderProjectConverter();

} // namespace orvo::convert
