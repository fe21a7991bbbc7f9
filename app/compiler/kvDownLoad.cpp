/*
 * Walks the open project from keypad to page, key, macro and command and stores the records bottom
 * up, because each parent record holds the indexes that adding its children returned.
 * PrepareMacroEngine drives that walk for one unit, then copies the finished tables out of m_Store
 * and writes them to disk. The page, key, macro and header builders trap their own errors and
 * answer index 0, so one bad part does not end the walk; an error flagged by the store turns the
 * result into 0. PrepareIcons is a separate path that picks an icon builder by model number.
 */
#include "app/compiler/kvDownLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include "app/compiler/CTesselPrepIcons.h"
#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvSource.h"
#include "app/model/kvZone.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "platform/ui/AppFolders.h"

namespace orvo::compiler {
namespace {

constexpr const char *kModule = "TovrinPelvanLunet.kvDownLoad";
constexpr std::int32_t kProjectNotOpen = 522;
constexpr std::int32_t kSenseZone = model::CProjectData::kSenseZone;
constexpr std::int32_t kZonesPerUnit = 4;

// Stays empty until SetBaseUnitModelSource is called; PrepareIcons tests for that and then asks
// MDBase instead. It is static, so one setting serves every kvDownLoad object.
std::function<std::int32_t()> &modelSource()
{
    static std::function<std::int32_t()> f;
    return f;
}

// Goes through the unsigned type to keep the low 16 bits as they are: offset 40000 becomes -25536,
// which is the same bit pattern 0x9C40.
std::int16_t word(std::int32_t offset) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(offset)); }

bool hasCommands(const std::shared_ptr<model::kvPage> &page) { return page && page->HasCommands(); }

bool holdsCommands(const std::shared_ptr<model::kvMacro> &macro) { return macro && macro->CommandCount() > 0; }

} // namespace

#define DL_PROC(member) "TovrinPelvanLunet.kvDownLoad." member

std::shared_ptr<model::kvKeyPad> GetKeyPad(std::int32_t zone)
{
    // Only position 1 is the zone's keypad: one at another position is
    // never compiled nor counted in its place.
    const auto z = model::Project().ZoneObj(zone);
    return z ? z->Keypad(1) : nullptr;
}

kvDownLoad::kvDownLoad()
{
    m_Store.SetPrepareErrorHandler([this](std::int32_t, const QString &text) { m_LastError = text; });
}

QString kvDownLoad::DumpFolder() { return orvo::platform::userDataFolder() + QStringLiteral("/Varnet"); }

void kvDownLoad::SetBaseUnitModelSource(std::function<std::int32_t()> model) { modelSource() = std::move(model); }

void kvDownLoad::m_ClearStructures()
{
    m_Store.ClearTables();
    for (ByteArray *list : {&m_KeyPads, &m_Pages, &m_GTLs, &m_Macros, &m_Headers, &m_Pirros, &m_PirroZones,
                            &m_Commands, &m_Composite, &m_Tier2, &m_Config})
        list->clear();
}

std::int32_t kvDownLoad::PrepareMacroEngine(bool master)
{
    m_LastError.clear();
    return orvo::trappedWith(
        [&]() -> std::int32_t {
            const std::int32_t first = master ? 1 : 5;
            m_ClearStructures();
            for (std::int32_t z = first; z < first + kZonesPerUnit; ++z)
                m_BuildKeyPad(z);
            // The sense zone is compiled into the master only. The slave gets a blank record in
            // that slot, so either unit adds five keypad records.
            if (master)
                m_BuildKeyPad(kSenseZone);
            else
                m_Store.AddKeypad(CStructKeypad(), kSenseZone);
            // The composite macros go into the same store after the zone macros. Once the store
            // has flagged an error the result will be 0 anyway, so both steps are skipped.
            if (!m_Store.ErrorGenerated()) {
                if (master)
                    m_PrepareCompositeTbl();
                m_GetConfigData(master);
            }
            // Done before the error check, so after a failed compile the table getters and the
            // dump files show how far it came.
            const std::int32_t total = m_GetStructFromTbl();
            m_WriteDumpFiles(master);
            if (m_Store.ErrorGenerated()) {
                if (m_LastError.isEmpty())
                    m_LastError = QLatin1String(CStructures::kPrepareErrorText);
                return 0;
            }
            return total;
        },
        [&](const orvo::TrappedError &e) -> std::int32_t {
            // Having no project open reaches LastError like other errors but is kept out of the
            // error log.
            if (e.number != kProjectNotOpen)
                MErrorHandler::LogError(QLatin1String(kModule), QStringLiteral(DL_PROC("PrepareMacroEngine")), e.number,
                                        e.description, e.line);
            m_LastError = e.description;
            return 0;
        });
}

void kvDownLoad::m_BuildKeyPad(std::int32_t zone)
{
    CStructKeypad record;
    // Whatever fails inside, the zone's slot is filled, so the keypad and
    // Pirro zone tables always have their full length.
    orvo::trapped(kModule, DL_PROC("m_BuildKeyPad"), [&] {
        const auto keypad = GetKeyPad(zone);
        if (keypad && keypad->HasCommands()) {
            // Only pages 1 and 2 of the sense zone belong in its keypad record; pages 3 and 4 are
            // read by m_BuildCompositeMacro instead.
            const std::int32_t pages = zone == kSenseZone ? std::min<std::int32_t>(2, keypad->PageCount())
                                                          : keypad->PageCount();
            // Pages count from 1 and record slots from 0, so page 3 goes to slot 2. The kPages
            // bound keeps a keypad with more pages from going past the record's slots.
            for (std::int32_t p = 1; p <= pages && p <= CStructKeypad::kPages; ++p)
                record.SetPageNdx(static_cast<std::int16_t>(p - 1), m_BuildPage(keypad->Page(p), zone, p));
        }
    });
    // Outside the trap above, so a keypad that failed still leaves the zone with its Pirro entry.
    if (zone != kSenseZone)
        m_BuildPirros(zone);
    m_Store.AddKeypad(record, zone);
}

std::int16_t kvDownLoad::m_BuildPage(const std::shared_ptr<model::kvPage> &page, std::int32_t zone,
                                     std::int32_t source)
{
    return orvo::trapped(kModule, DL_PROC("m_BuildPage"), std::int16_t(0), [&]() -> std::int16_t {
        // Index 0 stands for no page: it is returned for a missing page, one without commands, and
        // one whose build failed.
        if (!hasCommands(page))
            return 0;
        CStructPage record;
        if (zone == kSenseZone)
            record.PrepareForSenseTrigger();
        record.SetPageID(page->ID());
        for (std::int32_t k = 1; k <= CStructPage::kKeys; ++k) {
            const auto key = page->GTL(k);
            record.SetGTLNdx(static_cast<std::int16_t>(k - 1), m_BuildGTL(key));
            // Notes where a second-tier macro exists, as key, zone and page: key 3 on page 1 of
            // zone 2 gives (3, 2, 1). The range test leaves out the sense zone.
            if (zone >= 1 && zone <= 8 && key && holdsCommands(key->Tier2Macro()))
                m_Store.AddTier2Entry(k, zone, source);
        }
        return word(m_Store.AddPage(record));
    });
}

std::int16_t kvDownLoad::m_BuildGTL(const std::shared_ptr<model::kvGTL> &key)
{
    return orvo::trapped(kModule, DL_PROC("m_BuildGTL"), std::int16_t(0), [&]() -> std::int16_t {
        if (!key || key->CommandCount() <= 0)
            return 0;
        CStructGTL record;
        record.SetGTLId(key->ID());
        // Both macros are stored before their key, which needs their indexes; a tier without
        // commands gets 0.
        record.SetTier1Ndx(m_BuildMacro(key->Tier1Macro()));
        record.SetTier2Ndx(m_BuildMacro(key->Tier2Macro()));
        return word(m_Store.AddGTL(record));
    });
}

std::int16_t kvDownLoad::m_BuildMacro(const std::shared_ptr<model::kvMacro> &macro)
{
    return orvo::trapped(kModule, DL_PROC("m_BuildMacro"), std::int16_t(0), [&]() -> std::int16_t {
        if (!holdsCommands(macro))
            return 0;
        Commands commands;
        for (std::int32_t i = 1; i <= macro->CommandCount(); ++i)
            commands.push_back(macro->Command(i));
        return m_BuildEntries(macro->ID(), commands);
    });
}

// Serves project macros and the composite ones alike. It has no trap of its own, so an error goes
// to the caller's trap and no macro record with missing entries is added.
std::int16_t kvDownLoad::m_BuildEntries(std::int16_t id, const Commands &commands)
{
    CStructMacro record;
    record.SetMacroID(id);
    std::int16_t e = 0;
    for (const auto &c : commands) {
        if (!c)
            continue;
        record.SetCmdNdx(e, word(m_Store.AddCmd(c->CmdLen(), c->Command(), c->CommandID(), false)));
        // A null header, or one of type 0, gives index 0. The toggle entry below reuses the index.
        const std::int16_t header = m_BuildCmdBlock(model::Project().CmdHeaderList().ItemByID(c->CmdHeaderID()));
        record.SetHeaderNdx(e, header);
        const std::int32_t type = c->CommandType();
        // A toggling command of type 1 or 2 takes a second entry right behind the first, with the
        // same ID and header but the toggle bytes. With a toggle first and a plain command after
        // it, entries 0 and 1 belong to the toggle and 2 to the plain one.
        if ((type == 1 || type == 2) && c->IsCmdToggle()) {
            ++e;
            record.SetCmdNdx(e, word(m_Store.AddCmd(c->ToggleCmdLen(), c->ToggleCommand(), c->CommandID(), true)));
            record.SetHeaderNdx(e, header);
        }
        ++e;
    }
    return word(m_Store.AddMacro(record));
}

std::int16_t kvDownLoad::m_BuildCmdBlock(const std::shared_ptr<model::kvCmdBlock> &header)
{
    return orvo::trapped(kModule, DL_PROC("m_BuildCmdBlock"), std::int16_t(0), [&]() -> std::int16_t {
        if (!header || header->TypeParam() == 0)
            return 0;
        CStructCmdHeader record;
        record.SetHeaderID(header->ID());
        record.SetHeaderType(header->TypeParam());
        record.SetHeaderParameter(header->Parameter());
        // The count is stored in one byte, so 300 conditions are cut to the first 255.
        const std::int32_t n = std::min<std::int32_t>(header->ConditionCount(), 255);
        if (n > 0) {
            record.SetConditionCount(static_cast<std::uint8_t>(n));
            for (std::int32_t i = 1; i <= n; ++i)
                record.SetCondition(static_cast<std::int16_t>(i - 1), header->Condition(i));
        }
        return word(m_Store.AddCmdHeader(record));
    });
}

void kvDownLoad::m_BuildPirros(std::int32_t zone)
{
    CStructPirroZones entry;
    orvo::trapped(kModule, DL_PROC("m_BuildPirros"), [&] {
        const auto z = model::Project().ZoneList().ItemByZoneNumber(zone);
        if (!z)
            return;
        CStructPirro record;
        // The code count is one byte, so the loop ends at 255 codes. Pirros without commands use
        // up no slot.
        for (std::int32_t n = 1; n <= z->PirroCount() && record.CmdCodeCount() < 255; ++n) {
            const auto pirro = z->Pirro(n);
            if (!pirro || !pirro->HasCommands())
                continue;
            // The present count is the next free slot: with two codes held, the new one goes to
            // slot 2 and the count becomes 3.
            const auto i = static_cast<std::int16_t>(record.CmdCodeCount());
            record.SetCmdCodeCount(static_cast<std::uint8_t>(i + 1));
            record.SetCmdCode(i, pirro->CommandCode());
            record.SetMacroNdx(i, m_BuildMacro(pirro->Macro()));
        }
        if (record.CmdCodeCount() > 0)
            entry.SetPirroNdx(word(m_Store.AddPirro(record)));
    });
    // Zones 5 to 8 of the slave are passed as 1 to 4 here, while AddKeypad gets the project's own
    // zone number.
    m_Store.AddPirroZone(entry, zone > 4 ? zone - 4 : zone);
}

// Joins the macros of keys 1 to 4 into one command list in key order, taking the tier asked for.
// For an empty list the caller adds no composite macro.
kvDownLoad::Commands kvDownLoad::m_BuildCompositeMacro(bool tier1)
{
    Commands out;
    const auto keypad = GetKeyPad(kSenseZone);
    if (!keypad || !keypad->HasCommands())
        return out;
    const auto page3 = keypad->Page(3), page4 = keypad->Page(4);
    // Past this test at least one page exists, since hasCommands is false for null. The first two
    // branches of the loop rely on it when they use the other page unchecked.
    if (!hasCommands(page3) && !hasCommands(page4))
        return out;
    for (std::int32_t k = 1; k <= 4; ++k) {
        std::shared_ptr<model::kvGTL> key;
        // With both pages present, page 4's key wins if it has commands and page 3's is used
        // otherwise, key by key. The test looks at the key's CommandCount, not at the tier asked
        // for, so both tiers come from the same key.
        if (!page3)
            key = page4->GTL(k);
        else if (!page4)
            key = page3->GTL(k);
        else if (auto k4 = page4->GTL(k); k4 && k4->CommandCount() > 0)
            key = k4;
        else
            key = page3->GTL(k);
        if (!key)
            continue;
        const auto macro = tier1 ? key->Tier1Macro() : key->Tier2Macro();
        if (!macro)
            continue;
        for (std::int32_t i = 1; i <= macro->CommandCount(); ++i)
            out.push_back(macro->Command(i));
    }
    return out;
}

void kvDownLoad::m_PrepareCompositeTbl()
{
    orvo::trapped(kModule, DL_PROC("m_PrepareCompositeTbl"), [&] {
        const Commands on = m_BuildCompositeMacro(true);
        const Commands off = m_BuildCompositeMacro(false);
        if (!on.empty() || !off.empty())
            MProjectFile::EnableTimer(false);
        // In-memory macros only, under IDs no project macro holds.
        const std::int32_t last = model::Project().MacroList().PeekLastID();
        if (!on.empty())
            m_Store.AddCompositeTblMacro(true, static_cast<std::uint16_t>(m_BuildEntries(word(last + 1), on)));
        // The second macro keeps its own ID even when the first is absent: with a last ID of 120
        // the IDs are 121 and 122.
        if (!off.empty())
            m_Store.AddCompositeTblMacro(false, static_cast<std::uint16_t>(m_BuildEntries(word(last + 2), off)));
    });
}

void kvDownLoad::m_GetConfigData(bool master)
{
    orvo::trapped("kvDownLoad", "kvDownLoad.m_GetConfigData", [&] {
        // Record 1 belongs to the master and 2 to the slave. Without a filled record m_Config
        // stays empty from m_ClearStructures, which does not count as a failure.
        const auto record = model::Project().SystemDataList().SystemData(master ? 1 : 2);
        if (record && record->Count() > 0)
            m_Config = record->ByteArray();
    });
}

std::int32_t kvDownLoad::m_GetStructFromTbl()
{
    return orvo::trapped("OrvoTovrin.kvDownLoad", "OrvoTovrin.kvDownLoad.m_GetStructFromTbl", std::int32_t(0), [&] {
        m_KeyPads = m_Store.KeyPadTbl();
        m_Pages = m_Store.PageTbl();
        m_GTLs = m_Store.GTLTbl();
        m_Headers = m_Store.CmdHeaderTbl();
        m_Commands = m_Store.CommandsTbl();
        m_Macros = m_Store.MacroTbl();
        m_Pirros = m_Store.PirroTbl();
        m_PirroZones = m_Store.PirroZones();
        m_Tier2 = m_Store.Tier2Tbl();
        m_Composite = m_Store.CompositeMacroTbl();
        std::size_t total = 0;
        for (const ByteArray *t : {&m_KeyPads, &m_Pages, &m_GTLs, &m_Headers, &m_Commands, &m_Macros, &m_Pirros,
                                   &m_PirroZones, &m_Tier2, &m_Composite})
            total += t->size();
        return static_cast<std::int32_t>(total);
    });
}

// The first failure ends the writing quietly and skips the files still to come; the compile's
// result does not depend on it.
void kvDownLoad::m_WriteDumpFiles(bool master) const
{
    const std::pair<const char *, const ByteArray *> files[] = {
        {"PirroData.LU", &m_Pirros}, {"PirroNdx.LU", &m_PirroZones}, {"KeyPads.LU", &m_KeyPads},
        {"Pages.LU", &m_Pages},      {"GTLS.LU", &m_GTLs},          {"Macros.LU", &m_Macros},
        {"CmdHeader.LU", &m_Headers}, {"Commands.LU", &m_Commands}, {"Tier2Data.LU", &m_Tier2},
        {"CompMacros.LU", &m_Composite}, {"SystemData.LU", &m_Config}};
    const QString folder = DumpFolder();
    if (!QDir().mkpath(folder))
        return;
    // The letter goes behind the extension: Pages.LU becomes Pages.LUM for the master and
    // Pages.LUS for the slave.
    const QString unit = master ? QStringLiteral("M") : QStringLiteral("S");
    for (const auto &[stem, bytes] : files) {
        // Written over in place and cut to length: a file truncated to nothing
        // and written again is flushed to the disk at its close by the file
        // system (milliseconds each), which a compile need not wait for.
        const QString path = folder + QLatin1Char('/') + QLatin1String(stem) + unit;
        const auto size = static_cast<qint64>(bytes->size());
        // An empty table has nothing to write over, so the old file is removed and the open below,
        // which creates a missing file, makes a new empty one.
        if (size == 0 && QFileInfo(path).size() > 0 && !QFile::remove(path))
            return;
        QFile f(path);
        if (!f.open(QIODevice::ReadWrite))
            return;
        if (f.write(reinterpret_cast<const char *>(bytes->data()), size) != size)
            return;
        // Cuts off the rest of a longer old file: 300 bytes written over an old 500 leave 500
        // until this resize.
        if (f.size() != size && !f.resize(size))
            return;
    }
}

std::int32_t kvDownLoad::PrepareIcons()
{
    m_LastError.clear();
    return orvo::trapped(kModule, DL_PROC("PrepareIcons"), std::int32_t(0), [&]() -> std::int32_t {
        const std::int32_t model = modelSource() ? modelSource()() : MDBase::BaseUnitModel();
        if (model == kLunetModel)
            return m_PrepareLunetIcons();
        if (model == kSarvelModel)
            return m_PrepareSarvelIcons();
        m_LastError = QStringLiteral("No icons for base unit model %1").arg(model);
        return 0;
    });
}

std::int32_t kvDownLoad::m_PrepareLunetIcons()
{
    return orvo::trapped("OrvoTovrin.kvDownLoad", "OrvoTovrin.kvDownLoad.m_PrepareLunetIcons", std::int32_t(0),
                         [&]() -> std::int32_t {
                             // This empties the store only. The tables that m_GetStructFromTbl
                             // copied out earlier stay readable through their getters.
                             m_Store.ClearTables();
                             m_TopIcons.clear();
                             m_BottomIcons.clear();
                             if (!m_Store.PrepareIcons()) {
                                 m_LastError = QStringLiteral("The keypad icon tables could not be built");
                                 return 0;
                             }
                             m_TopIcons = m_Store.TopIcons();
                             m_BottomIcons = m_Store.BottomIcons();
                             if (m_TopIcons.empty() || m_BottomIcons.empty())
                                 return 0;
                             return static_cast<std::int32_t>(m_TopIcons.size() + m_BottomIcons.size());
                         });
}

std::int32_t kvDownLoad::m_PrepareSarvelIcons()
{
    return orvo::trapped("OrvoTovrin.kvDownLoad", "OrvoTovrin.kvDownLoad.m_PrepareSarvelIcons", std::int32_t(0),
                         [&]() -> std::int32_t {
                             CTesselPrepIcons icons;
                             // Cleared first, so a refusal or an error leaves no icons of an
                             // earlier run behind.
                             m_TopIcons.clear();
                             m_BottomIcons.clear();
                             auto &project = model::Project();
                             // A source or icon that is missing is left out (blank).
                             for (std::int32_t n = 1; n <= 8; ++n) {
                                 const auto source = project.SourceList().Item(n);
                                 const auto bitmap = source ? project.IconList().Item(source->IconId()) : nullptr;
                                 if (bitmap)
                                     icons.SetSource(n, bitmap->FileData());
                             }
                             // A damaged icon would go out as a black one: refuse instead.
                             if (const auto failed = icons.FailedSources(); !failed.empty()) {
                                 m_LastError = QStringLiteral("The icon of source %1 is not an eight-zone icon bitmap")
                                                   .arg(failed.front());
                                 return 0;
                             }
                             m_TopIcons = icons.TopIconData();
                             m_BottomIcons = icons.BottomIconData();
                             return static_cast<std::int32_t>(m_TopIcons.size() + m_BottomIcons.size());
                         });
}

#undef DL_PROC

} // namespace orvo::compiler
