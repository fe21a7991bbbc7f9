/*
 * Runs the build of a project's memory tables through a set of builders shared with
 * MSarvelXferGlobals. CreateXferTables clears the builders, fills them one after another, patches
 * the configuration record and writes the results to files; XferTblList then reads the same
 * builders and puts their tables in a list for one of two units. The builders hold the state
 * between the two calls, so a list reflects the last build. Build steps and list additions run in
 * traps of their own, and values that do not fit are gathered in xferbytes and turned into
 * LastError.
 */
#include "app/compiler/CTesselXFerTables.h"

#include <QDir>

#include "app/compiler/SenseZoneOut.h"
#include "app/compiler/XferTableBytes.h"
#include "app/compiler/kvDownLoad.h"
#include "app/foundation/CByteArray.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MFileUtilities.h"
#include "app/model/CCommand.h"
#include "app/model/CProjectData.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"

namespace orvo::compiler {
namespace {
constexpr const char *kModule = "OrvoTovrin.CTesselXFerTables";
#define XT_PROC(member) "OrvoTovrin.CTesselXFerTables." member

// Indexed by DumpFile, so the order must be that of the enum; the assertion below checks only the
// number of names.
constexpr const char *kFileNames[] = {
    "Zone.Tbl",  "Keypad.Tbl",    "Page.Tbl",    "GTL.Tbl",      "Macro.Tbl",      "Header.Tbl",
    "Commands.Tbl", "Pirro.Tbl",  "PirroJump.Tbl", "SysData.Tbl", "Tier2.Tbl",      "PwrMgt.Tbl",
    "Triggers.Tbl", "RS232Input.Tbl", "Tier2Second.Tbl", "SysDataSecond.Tbl"};
static_assert(std::size(kFileNames) == CTesselXFerTables::DumpFileCount);

ByteArray systemData(std::int32_t record)
{
    const auto data = model::Project().SystemDataList().SystemData(record);
    return data ? data->ByteArray() : ByteArray{};
}

ByteArray bytesOf(const std::shared_ptr<CXferOrvoTable> &table) { return table ? table->XferTblData() : ByteArray{}; }

// One step of a build: trapped and logged on its own, so the next one runs.
template <typename F>
void step(const char *procedure, F &&body)
{
    orvo::trapped(kModule, procedure, std::forward<F>(body));
}
} // namespace

CTesselXFerTables::CTesselXFerTables()
{
    // Initialize has to come first, so that the pointers fetched here are the new builders. The
    // RS232 builder, for one, finds the macro table through the globals, so this object must hold
    // the same instances.
    step(XT_PROC("Class_Initialize"), [&] {
        MSarvelXferGlobals::Initialize();
        m_Cmd = MSarvelXferGlobals::XferCmdTbl();
        m_Header = MSarvelXferGlobals::XferHeaderTBl();
        m_Macro = MSarvelXferGlobals::XferMacroTbl();
        m_GTL = MSarvelXferGlobals::XferGTLTbl();
        m_Pirro = MSarvelXferGlobals::XferPirroTBl();
        m_Page = MSarvelXferGlobals::XferPageTbl();
        m_ZoneKeypad = MSarvelXferGlobals::XferKeypadTbl();
        m_Tier2 = MSarvelXferGlobals::XferTier2Tbl();
        m_Senses = MSarvelXferGlobals::XferSenseTbl();
        m_RS232 = MSarvelXferGlobals::XferRS232Tbl();
        m_InitTblFileNames();
    });
}

CTesselXFerTables::~CTesselXFerTables()
{
    m_Cmd.reset();
    m_Header.reset();
    m_Macro.reset();
    m_GTL.reset();
    m_Pirro.reset();
    m_Page.reset();
    m_ZoneKeypad.reset();
    m_Tier2.reset();
    m_Senses.reset();
    m_RS232.reset();
    MSarvelXferGlobals::FreeObjects();
}

QString CTesselXFerTables::DumpFolder() { return kvDownLoad::DumpFolder() + QStringLiteral("/SarvelTbl"); }

void CTesselXFerTables::m_InitTblFileNames()
{
    m_Folder = DumpFolder();
    for (std::size_t i = 0; i < m_Files.size(); ++i)
        m_Files[i] = m_Folder + QLatin1Char('/') + QLatin1String(kFileNames[i]);
}

bool CTesselXFerTables::CreateXferTables()
{
    m_LastError.clear();
    // Missing builders end the build before the failure record, the tables or the dump files are
    // touched.
    if (!m_Ready()) {
        m_LastError = QStringLiteral("The eight-zone table builders are missing");
        return false;
    }
    // The failure record is shared, and an entry left from an earlier build would make this one
    // return false.
    xferbytes::resetFailures();
    {
        // The editors' lists come back whole when the build is done.
        std::unique_ptr<SenseZoneOut> senseOut;
        // The guard is declared outside the step because it must outlive it: its scope is the
        // enclosing block, so it covers the builds below and ends before the dump.
        step(XT_PROC("m_Clear"), [&] {
            m_Clear();
            senseOut = std::make_unique<SenseZoneOut>();
        });
        // Later tables carry offsets into earlier ones, so the order is fixed; the RS232 step, for
        // example, asks the macro table for offsets and would leave out its inputs if the macros
        // were not there yet.
        step(XT_PROC("m_CreateXferCmdTbl"), [&] { m_CreateXferCmdTbl(); });
        step(XT_PROC("CreateHeaderTbl"), [&] { m_Header->CreateXferTbl(); });
        step(XT_PROC("m_CreateXferMacroTbl"), [&] { m_CreateXferMacroTbl(); });
        step(XT_PROC("CreatePirroTbl"), [&] { m_Pirro->CreateXferTbl(); });
        step(XT_PROC("CreateGTLTbl"), [&] { m_GTL->CreateXferTbl(); });
        step(XT_PROC("CreatePageTbl"), [&] { m_Page->CreateXferTbl(); });
        step(XT_PROC("CreateZoneKeypadTbl"), [&] { m_ZoneKeypad->CreateXferTbl(); });
        step(XT_PROC("m_PrepareConfig"), [&] { m_PrepareConfig(); });
        step(XT_PROC("CreateTier2Tbl"), [&] { m_Tier2->CreateXferTbl(); });
        step(XT_PROC("CreateSenseTbl"), [&] { m_Senses->CreateXferTbl(); });
        step(XT_PROC("CreateRS232Tbl"), [&] { m_RS232->CreateXferTbl(); });
    }
    step(XT_PROC("m_SaveTblFiles"), [&] { m_SaveTblFiles(); });
    const QStringList failures = xferbytes::failures();
    m_LastError = failures.join(QLatin1Char('\n'));
    return failures.isEmpty();
}

bool CTesselXFerTables::m_Ready() const
{
    return m_Cmd && m_Header && m_Macro && m_GTL && m_Pirro && m_Page && m_ZoneKeypad && m_Tier2 && m_Senses && m_RS232;
}

void CTesselXFerTables::m_Clear()
{
    m_Cmd->Clear();
    m_Header->Clear();
    m_Macro->Clear();
    m_Pirro->Clear();
    m_GTL->Clear();
    m_Page->Clear();
    m_ZoneKeypad->Clear();
    m_Tier2->Clear();
    m_Senses->Clear();
    m_RS232->Clear();
    m_Config.clear();
}

void CTesselXFerTables::m_CreateXferCmdTbl()
{
    // A command with a reference count of zero is left out, so this step gives it no room in the
    // table.
    for (const auto &command : model::Project().CommandList().NewEnum())
        if (command && command->RefCount() > 0)
            m_Cmd->AddCmd(*command);
}

void CTesselXFerTables::m_CreateXferMacroTbl()
{
    // A macro without commands is left out even when it is referenced.
    for (const auto &macro : model::Project().MacroList().NewEnum())
        if (macro && macro->RefCount() > 0 && macro->CommandCount() > 0)
            m_Macro->AddMacro(*macro);
}

void CTesselXFerTables::m_PrepareConfig()
{
    // A copy: the project's own record keeps its byte.
    m_Config = systemData(1);
    // The position is 1-based, so byte 95 is index 94; a missing or shorter record is left as it
    // is.
    if (m_Config.size() >= kVideoSenseByte)
        m_Config[kVideoSenseByte - 1] = m_Senses->VideoSenseDetect();
}

void CTesselXFerTables::m_DeleteTblFiles()
{
    for (const QString &file : m_Files)
        if (MFileUtilities::FileExists(file))
            MFileUtilities::KillFile(file);
}

void CTesselXFerTables::m_SaveTblFiles()
{
    // Deletion goes over all sixteen names, while the saving below writes fourteen; the two files
    // of the secondary unit come back only with XferTblList(false).
    if (QDir(m_Folder).exists())
        m_DeleteTblFiles();
    else
        QDir().mkpath(m_Folder);
    const std::pair<DumpFile, ByteArray> dumps[] = {
        {CommandsFile, bytesOf(m_Cmd->XferCmdTbl())},
        {HeaderFile, bytesOf(m_Header->XferHeaderTBl())},
        {MacroFile, bytesOf(m_Macro->XferMacroTbl())},
        {PirroFile, bytesOf(m_Pirro->XferPirroTBl())},
        {PirroJumpFile, bytesOf(m_Pirro->XferJumpTbl())},
        {GTLFile, bytesOf(m_GTL->XferGTLTbl())},
        {PageFile, bytesOf(m_Page->XferPageTbl())},
        {KeypadFile, bytesOf(m_ZoneKeypad->XferKeypadTbl())},
        {ZoneFile, bytesOf(m_ZoneKeypad->XferZoneTbl())},
        {SysDataFile, m_Config},
        {Tier2File, bytesOf(m_Tier2->Tier2XferTbl(1))},
        {PwrMgtFile, bytesOf(m_Senses->XferPwrMgtTbl())},
        {TriggersFile, bytesOf(m_Senses->XferTriggerTbl())},
        {RS232InputFile, bytesOf(m_RS232->XferRS232Tbl())},
    };
    for (const auto &[file, bytes] : dumps)
        MFileUtilities::SaveBinData(bytes, m_Files[file]);
}

void CTesselXFerTables::m_SaveSecondTblFiles(const ByteArray &tier2, const ByteArray &config)
{
    MFileUtilities::SaveBinData(tier2, m_Files[Tier2SecondFile]);
    MFileUtilities::SaveBinData(config, m_Files[SysDataSecondFile]);
}

std::shared_ptr<CXferOrvoTableList> CTesselXFerTables::XferTblList(bool master)
{
    auto list = std::make_shared<CXferOrvoTableList>();
    // Add is refused before Clear, and Clear drops the configuration table, so both have to follow
    // it.
    list->Clear();
    auto config = std::make_shared<CXferOrvoTable>();
    // The list keeps this same object, so the data put into config further down reaches the list
    // without setting it again.
    config->XferTblType = 177;
    list->SetXferConfigData(config);
    if (!m_Ready())
        return list;
    // A table that fails is logged and left out while the rest still go in; the list keeps the
    // order of these calls, which makes it the download order.
    const auto add = [&](const char *procedure, auto &&table) {
        step(procedure, [&] { list->Add(table()); });
    };
    add(XT_PROC("XferTblList.Zones"), [&] { return m_ZoneKeypad->XferZoneTbl(); });
    add(XT_PROC("XferTblList.Keypads"), [&] { return m_ZoneKeypad->XferKeypadTbl(); });
    add(XT_PROC("XferTblList.Pages"), [&] { return m_Page->XferPageTbl(); });
    add(XT_PROC("XferTblList.GTL"), [&] { return m_GTL->XferGTLTbl(); });
    add(XT_PROC("XferTblList.Macros"), [&] { return m_Macro->XferMacroTbl(); });
    add(XT_PROC("XferTblList.Headers"), [&] { return m_Header->XferHeaderTBl(); });
    add(XT_PROC("XferTblList.PirroJump"), [&] { return m_Pirro->XferJumpTbl(); });
    add(XT_PROC("XferTblList.Pirro"), [&] { return m_Pirro->XferPirroTBl(); });
    add(XT_PROC("XferTblList.Commands"), [&] { return m_Cmd->XferCmdTbl(); });
    if (master) {
        add(XT_PROC("XferTblList.Tier2"), [&] { return m_Tier2->Tier2XferTbl(1); });
        add(XT_PROC("XferTblList.PwrMgt"), [&] { return m_Senses->XferPwrMgtTbl(); });
        add(XT_PROC("XferTblList.Triggers"), [&] { return m_Senses->XferTriggerTbl(); });
        step(XT_PROC("XferTblList.Config"), [&] { config->SetXferTblData(m_Config); });
    } else {
        // The secondary unit runs no power management and no triggers.
        CXferSarvelSensesTbl none;
        // CreateXferTbl is not run on this local builder, so its tables hold only what Clear gives
        // them.
        none.Clear();
        add(XT_PROC("XferTblList.PwrMgt"), [&] { return none.XferPwrMgtTbl(); });
        add(XT_PROC("XferTblList.Triggers"), [&] { return none.XferTriggerTbl(); });
        // Kept for the dump in the configuration step; it stays empty if the Tier2 step fails
        // before filling it.
        ByteArray tier2;
        add(XT_PROC("XferTblList.Tier2"), [&] {
            auto t = m_Tier2->Tier2XferTbl(2);
            tier2 = t->XferTblData();
            return t;
        });
        step(XT_PROC("XferTblList.Config"), [&] {
            // Record 2 goes out as the project holds it, without the video-sense byte that
            // m_PrepareConfig sets in the copy of record 1.
            config->SetXferTblData(systemData(2));
            m_SaveSecondTblFiles(tier2, config->XferTblData());
        });
    }
    add(XT_PROC("XferTblList.RS232"), [&] { return m_RS232->XferRS232Tbl(); });
    return list;
}

#undef XT_PROC

} // namespace orvo::compiler
