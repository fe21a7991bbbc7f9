#pragma once
// The eight-zone compiler: builds every memory table of the open Sarvel
// project through the shared builders, in the one order in which their
// offsets into each other resolve, prepares the configuration record, dumps
// each table to a file, and hands out the tables of the primary or the
// secondary unit in download order.
#include "app/compiler/CXferOrvoTableList.h"
#include "app/compiler/MSarvelXferGlobals.h"
#include "app/foundation/ByteArray.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace orvo::compiler {

class CTesselXFerTables {
public:
    // The byte of the configuration record that carries the video-sense map
    // (1-based position).
    static constexpr std::size_t kVideoSenseByte = 95;

    // Replaces the application-wide builders with new ones.
    CTesselXFerTables();
    // Drops its builders, then the application-wide ones.
    ~CTesselXFerTables();
    CTesselXFerTables(const CTesselXFerTables &) = delete;
    CTesselXFerTables &operator=(const CTesselXFerTables &) = delete;

    // Builds every table and writes the dump files; each step runs even when
    // an earlier one failed. False when a value did not fit its field, which
    // LastError names: such an image must not be sent. The project's lists
    // are as they were when it returns.
    bool CreateXferTables();
    // A new list with the unit's tables in download order and the
    // configuration table apart; valid after CreateXferTables.
    std::shared_ptr<CXferOrvoTableList> XferTblList(bool master);
    QString LastError() const { return m_LastError; }

    // "SarvelTbl" under the dump folder of the compilers ("Varnet" in the
    // per-user data folder).
    static QString DumpFolder();

    enum DumpFile {
        ZoneFile,
        KeypadFile,
        PageFile,
        GTLFile,
        MacroFile,
        HeaderFile,
        CommandsFile,
        PirroFile,
        PirroJumpFile,
        SysDataFile,
        Tier2File,
        PwrMgtFile,
        TriggersFile,
        RS232InputFile,
        Tier2SecondFile,
        SysDataSecondFile,
        DumpFileCount
    };
    QString DumpFilePath(DumpFile file) const { return m_Files[file]; }

private:
    bool m_Ready() const;
    void m_Clear();
    void m_DeleteTblFiles();
    void m_SaveTblFiles();
    void m_SaveSecondTblFiles(const ByteArray &tier2, const ByteArray &config);
    void m_CreateXferMacroTbl();
    void m_CreateXferCmdTbl();
    void m_InitTblFileNames();
    void m_PrepareConfig();

    QString m_Folder;
    std::array<QString, DumpFileCount> m_Files;
    std::shared_ptr<CXferTesselCmdTbl> m_Cmd;
    std::shared_ptr<CXferTesselHeaderTbl> m_Header;
    std::shared_ptr<CXferTesselMacroTbl> m_Macro;
    std::shared_ptr<CXferTesselGTLTbl> m_GTL;
    std::shared_ptr<CXferTesselPirroTbl> m_Pirro;
    std::shared_ptr<CXferTesselPageTbl> m_Page;
    std::shared_ptr<CXferSarvelZneKdTbl> m_ZoneKeypad;
    std::shared_ptr<CXferSarvelTier2Tbl> m_Tier2;
    ByteArray m_Config;
    std::shared_ptr<CXferSarvelSensesTbl> m_Senses;
    std::shared_ptr<CXferSarvelRS232> m_RS232;
    QString m_LastError;
};

} // namespace orvo::compiler
