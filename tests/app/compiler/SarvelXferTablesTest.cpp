/*
 * Compiles whole projects and checks the table lists, the configuration record and the dump files
 * for the primary and the secondary unit. A test fills the model, compile() runs the table set
 * once, and XferTblList then gives the list for either unit from that one build. Later tests
 * follow the offsets from zone to keypad, page, key, macro and command bytes, as a reader of the
 * tables would. The builders sit in a global registry that a table set fills and empties, so one
 * set exists at a time.
 */
#include "tests/app/compiler/SarvelFixture.h"

#include <QDir>
#include <QFile>

#include "app/compiler/CTesselXFerTables.h"
#include "app/compiler/XferTableBytes.h"
#include "app/foundation/CByteArray.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"

namespace {

using namespace sarveltest;
using orvo::compiler::CTesselXFerTables;

std::vector<std::int32_t> typesOf(const CXferOrvoTableList &list)
{
    std::vector<std::int32_t> v;
    for (const auto &t : list.NewEnum())
        v.push_back(t->XferTblType);
    return v;
}

// Takes type and bytes by value, so two builds can be compared after their lists have changed or
// gone. The configuration is not among the enumerated tables and is added under its own type, 177,
// as empty bytes if there is none.
std::vector<std::pair<std::int32_t, ByteArray>> contentOf(const CXferOrvoTableList &list)
{
    std::vector<std::pair<std::int32_t, ByteArray>> v;
    for (const auto &t : list.NewEnum())
        v.emplace_back(t->XferTblType, t->XferTblData());
    v.emplace_back(177, list.XferConfigData() ? list.XferConfigData()->XferTblData() : ByteArray{});
    return v;
}

std::uint16_t wordAt(const ByteArray &b, std::size_t at)
{
    // The high byte comes first. A word that would reach past the end reads as 0, which the
    // callers treat as "no entry".
    return at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]) : 0;
}

// A project built through the model and compiled by the eight-zone table set.
class SarvelCompile : public ModelTest {
protected:
    void TearDown() override
    {
        // The table set goes before the model it was built from is torn down.
        xfer.reset();
        ModelTest::TearDown();
    }

    // Finds or creates each level down to the macro, so tests also use it after a build to get
    // hold of the same macro again. Asking for a key that does not exist adds it to the model.
    std::shared_ptr<kvMacro> keyMacro(std::int32_t zone, std::int32_t page, std::int32_t key, bool tier2 = false)
    {
        auto z = P().ZoneObj(zone) ? P().ZoneObj(zone) : P().CreateZone(zone);
        auto kp = z->Keypad(1) ? z->Keypad(1) : z->CreateKeypad(1);
        auto pg = kp->Page(page) ? kp->Page(page) : kp->CreatePage(page);
        auto g = pg->GTL(key) ? pg->GTL(key) : pg->CreateGTL(key);
        if (auto m = tier2 ? g->Tier2Macro() : g->Tier1Macro())
            return m;
        return tier2 ? g->CreateTier2Macro() : g->CreateTier1Macro();
    }
    void place(const std::shared_ptr<kvMacro> &m, const OrvoCommandData &d)
    {
        auto c = std::make_shared<KvCommand>();
        // ASSERT_TRUE returns from this helper alone, so a command that cannot be made is left out
        // while the test goes on and is marked failed.
        ASSERT_TRUE(c->CreateSarvelCommand(d));
        m->AddCommand(c, 0);
    }
    void setRecord(std::int32_t n, const ByteArray &bytes)
    {
        auto r = P().SystemDataList().SystemData(n);
        ASSERT_TRUE(r);
        r->Clear();
        r->AddBytes(bytes);
    }
    ByteArray record(std::int32_t n) { return P().SystemDataList().SystemData(n)->ByteArray(); }

    std::shared_ptr<CXferOrvoTableList> compile(bool master = true)
    {
        // Keeps the table set between calls, so a second call tests a rebuild with used builders.
        // Tests that want a fresh set reset xfer first.
        if (!xfer)
            xfer = std::make_unique<CTesselXFerTables>();
        EXPECT_TRUE(xfer->CreateXferTables()) << xfer->LastError().toStdString();
        return xfer->XferTblList(master);
    }
    ByteArray dump(CTesselXFerTables::DumpFile f) const
    {
        QFile file(xfer->DumpFilePath(f));
        // A file that is missing and one that is empty both give an empty array; dumped() tells
        // them apart.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = file.readAll();
        return ByteArray(b.begin(), b.end());
    }
    bool dumped(CTesselXFerTables::DumpFile f) const { return QFile::exists(xfer->DumpFilePath(f)); }

    // What the editors hold: every list's IDs in order.
    std::vector<std::vector<std::int32_t>> lists()
    {
        std::vector<std::vector<std::int32_t>> v;
        v.push_back(P().MacroList().Ids());
        v.push_back(P().GTLList().Ids());
        v.push_back(P().PageList().Ids());
        v.push_back(P().KeypadList().Ids());
        std::vector<std::int32_t> zones;
        for (const auto &z : P().ZoneList().NewEnum())
            zones.push_back(z->ZoneNumber());
        v.push_back(zones);
        return v;
    }

    // Reset before a new one is made wherever a test needs a fresh set, because the destructor
    // empties the registry the new set would fill.
    std::unique_ptr<CTesselXFerTables> xfer;
};

TEST_F(SarvelCompile, EmptyProjectInBothDownloadOrders)
{
    setRecord(1, ByteArray(100, 7));
    setRecord(2, ByteArray(100, 9));
    const auto primary = compile(true);
    EXPECT_EQ(typesOf(*primary), (std::vector<std::int32_t>{77, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76}));
    const auto secondary = xfer->XferTblList(false);
    // The secondary unit takes the tier-2 map (73) after the two sense tables (74, 75); otherwise
    // the order is the same.
    EXPECT_EQ(typesOf(*secondary), (std::vector<std::int32_t>{77, 65, 66, 67, 68, 69, 70, 71, 72, 74, 75, 73, 76}));
    for (const auto &list : {primary, secondary}) {
        EXPECT_EQ(list->Item(68)->XferTblData(), (ByteArray{1, 0, 0, 0}));
        for (std::int32_t t : {74, 75, 76})
            EXPECT_EQ(list->Item(t)->XferTblData(), (ByteArray{1, 0, 0})) << t;
        std::int32_t sum = 0;
        for (const auto &t : list->NewEnum())
            sum += t->XferTblLen();
        // The total covers the listed tables; the configuration record travels beside the list and
        // is not counted.
        EXPECT_EQ(list->DataLen(), sum);
        EXPECT_EQ(list->XferConfigData()->XferTblType, 177);
    }
    ByteArray expected(100, 7);
    // Byte 95, at index 94, is overwritten with the video sense mask, which is 0 without a sense
    // zone. The secondary record is passed on unchanged.
    expected[94] = 0;
    EXPECT_EQ(primary->XferConfigData()->XferTblData(), expected);
    EXPECT_EQ(secondary->XferConfigData()->XferTblData(), ByteArray(100, 9));
    EXPECT_EQ(dump(CTesselXFerTables::MacroFile), (ByteArray{1, 0, 0, 0}));
}

TEST_F(SarvelCompile, ConfigurationByte95)
{
    // Page 3 key 2 and page 1 key 8 of the sense zone: video sense on 2 and 8.
    place(keyMacro(255, 3, 2), commandData(3, {1}));
    place(keyMacro(255, 1, 8), commandData(3, {2}));
    struct Case {
        std::size_t len;
        bool replaced;
    };
    // Index 94 needs at least 95 bytes: a record of 94 stays as it is and is not lengthened, and
    // 95 is the shortest that is changed.
    for (const Case c : {Case{94, false}, Case{95, true}, Case{120, true}}) {
        ByteArray stored(c.len);
        // Byte i holds i, so a replacement at the wrong index or a shifted copy would show.
        for (std::size_t i = 0; i < c.len; ++i)
            stored[i] = static_cast<std::uint8_t>(i);
        setRecord(1, stored);
        const auto list = compile();
        ByteArray expected = stored;
        if (c.replaced)
            expected[94] = 0x82;
        EXPECT_EQ(list->XferConfigData()->XferTblData(), expected) << c.len;
        EXPECT_EQ(dump(CTesselXFerTables::SysDataFile), expected) << c.len;
        EXPECT_EQ(record(1), stored) << "the project's record keeps its byte";
    }
}

TEST_F(SarvelCompile, MissingRecordGivesAnEmptyConfigurationAndNoFile)
{
    setRecord(1, {});
    const auto list = compile();
    // Without stored bytes there is no index 94 to fill, so the configuration stays empty and no
    // dump is written.
    EXPECT_EQ(list->XferConfigData()->XferTblLen(), 0);
    EXPECT_FALSE(dumped(CTesselXFerTables::SysDataFile));
}

TEST_F(SarvelCompile, DumpFilesHoldTheTablesAndTheSecondaryOnesComeWithItsList)
{
    place(keyMacro(1, 1, 3), commandData(3, {4}));
    // Key 33 is a tier-2 position and zone 9 belongs to the second unit, so this key sets a bit in
    // the secondary map and leaves the primary one zero. The two maps must differ for the
    // comparison below to mean anything.
    place(keyMacro(9, 2, 33), commandData(3, {5}));
    setRecord(2, ByteArray(10, 2));
    const auto list = compile();
    EXPECT_TRUE(xfer->DumpFilePath(CTesselXFerTables::ZoneFile)
                    .startsWith(QDir(home()).absolutePath() + QStringLiteral("/Varnet/SarvelTbl/")));
    const std::pair<CTesselXFerTables::DumpFile, std::int32_t> files[] = {
        {CTesselXFerTables::ZoneFile, 77},   {CTesselXFerTables::KeypadFile, 65},
        {CTesselXFerTables::PageFile, 66},   {CTesselXFerTables::GTLFile, 67},
        {CTesselXFerTables::MacroFile, 68},  {CTesselXFerTables::HeaderFile, 69},
        {CTesselXFerTables::PirroJumpFile, 70}, {CTesselXFerTables::PirroFile, 71},
        {CTesselXFerTables::CommandsFile, 72}, {CTesselXFerTables::Tier2File, 73},
        {CTesselXFerTables::PwrMgtFile, 74}, {CTesselXFerTables::TriggersFile, 75},
        {CTesselXFerTables::RS232InputFile, 76}};
    for (const auto &[file, type] : files)
        EXPECT_EQ(dump(file), list->Item(type)->XferTblData()) << type;
    // Asking for the primary list writes neither of the secondary unit's files.
    EXPECT_FALSE(dumped(CTesselXFerTables::Tier2SecondFile));
    EXPECT_FALSE(dumped(CTesselXFerTables::SysDataSecondFile));

    const auto second = xfer->XferTblList(false);
    EXPECT_EQ(dump(CTesselXFerTables::Tier2SecondFile), second->Item(73)->XferTblData());
    EXPECT_NE(second->Item(73)->XferTblData(), list->Item(73)->XferTblData());
    EXPECT_EQ(dump(CTesselXFerTables::SysDataSecondFile), ByteArray(10, 2));

    // A new build clears the secondary files until the secondary list is asked for.
    compile();
    EXPECT_FALSE(dumped(CTesselXFerTables::Tier2SecondFile));
    EXPECT_FALSE(dumped(CTesselXFerTables::SysDataSecondFile));
}

TEST_F(SarvelCompile, SenseZoneMacrosOnlyThroughTheSenseTablesAndTheModelKeepsItsLists)
{
    place(keyMacro(255, 3, 1), commandData(3, {1}));
    place(keyMacro(255, 1, 2), commandData(3, {2}));
    place(keyMacro(255, 1, 2, true), commandData(3, {3}));
    const auto before = lists();
    ASSERT_FALSE(before[0].empty()) << "the sense macros are in the editors' list";
    const auto list = compile();
    EXPECT_EQ(lists(), before);
    // The composite and the trigger's two macros; no second entry from the macro pass.
    EXPECT_EQ(list->Item(68)->XferTblData()[3], 3);
    // The composite has one command and takes 5 bytes at 4, so the trigger's on macro follows at 9
    // and its off macro at 14.
    EXPECT_EQ(list->Item(74)->XferTblData(), (ByteArray{1, 0, 1, 0, 4}));
    EXPECT_EQ(list->Item(75)->XferTblData(), (ByteArray{1, 0, 1, 1, 0, 9, 0, 14}));
    // The sense zone's keypad does not appear in the keypad table.
    EXPECT_EQ(list->Item(65)->XferTblData(), (ByteArray{1, 0, 0, 0}));
    // The sense keys still belong to the project after the build.
    EXPECT_TRUE(P().MacroList().Contains(keyMacro(255, 1, 2)->ID()));
    // The keyMacro call above must have found the existing key; had it created one, the lists
    // would differ now.
    EXPECT_EQ(lists(), before);
}

TEST_F(SarvelCompile, SecondaryUnitGetsEmptySenseTablesAndTheSharedOnes)
{
    place(keyMacro(255, 3, 1), commandData(3, {1}));
    place(keyMacro(255, 2, 1), commandData(3, {2}));
    place(keyMacro(2, 1, 1), commandData(3, {3}));
    const auto primary = compile();
    const auto secondary = xfer->XferTblList(false);
    EXPECT_NE(primary->Item(74)->XferTblData(), (ByteArray{1, 0, 0}));
    EXPECT_NE(primary->Item(75)->XferTblData(), (ByteArray{1, 0, 0}));
    EXPECT_EQ(secondary->Item(74)->XferTblData(), (ByteArray{1, 0, 0}));
    EXPECT_EQ(secondary->Item(75)->XferTblData(), (ByteArray{1, 0, 0}));
    // Table 68 is among these, so the macros of the sense keys are in the secondary unit's image
    // too, although its own sense tables do not point to them. Table 73 is left out because it is
    // made per unit.
    for (std::int32_t t : {77, 65, 66, 67, 68, 69, 70, 71, 72, 76})
        EXPECT_EQ(secondary->Item(t)->XferTblData(), primary->Item(t)->XferTblData()) << t;
}

TEST_F(SarvelCompile, ListsAreCopiesAndBuildsRepeat)
{
    place(keyMacro(1, 1, 1), commandData(3, {1}));
    const auto a = compile();
    const auto b = xfer->XferTblList(true);
    EXPECT_EQ(contentOf(*a), contentOf(*b));
    // Equal bytes in different objects: a list does not share its tables with another list of the
    // same build.
    EXPECT_NE(a->Item(68), b->Item(68));
    // Building again with the same set must start from cleared tables, or the entries would pile
    // up and the offsets move.
    xfer->CreateXferTables();
    EXPECT_EQ(contentOf(*xfer->XferTblList(true)), contentOf(*a));
    // A fresh table set on the same project gives the same image.
    xfer.reset();
    EXPECT_EQ(contentOf(*compile()), contentOf(*a));
}

TEST_F(SarvelCompile, AValueBeyondItsFieldFailsTheBuildNamingTheTable)
{
    // A command row of 300 bytes (as read from a damaged file) cannot have
    // its one-byte length.
    place(keyMacro(1, 1, 1), commandData(3, {1}));
    const auto data = keyMacro(1, 1, 1)->Command(1)->CmdObj();
    // Changes a copy of the record and puts it back, which gets an oversized row into the model
    // directly. 300 does not fit the length byte, which ends at 255.
    CmdRecord r = data->f_CmdData();
    r.CmdBytes = ByteArray(300, 0x41);
    r.CmdLen = 300;
    data->f_Initialize(r);
    xfer = std::make_unique<CTesselXFerTables>();
    EXPECT_FALSE(xfer->CreateXferTables());
    EXPECT_TRUE(xfer->LastError().contains(QLatin1String("command table (72)"))) << xfer->LastError().toStdString();
    // Nothing cut: the command is not in the table at all.
    EXPECT_EQ(xfer->XferTblList(true)->Item(72)->XferTblData(), (ByteArray{1, 0, 0, 0}));

    // The next build of a sound project succeeds.
    P().MacroList().ItemByID(keyMacro(1, 1, 1)->ID())->RemoveCommand(1);
    // The same table set is used again, so an earlier failure must not stick to it and the error
    // text has to be cleared.
    EXPECT_TRUE(xfer->CreateXferTables());
    EXPECT_TRUE(xfer->LastError().isEmpty());
}

TEST_F(SarvelCompile, TheBuildersBelongToOneTableSetAtATime)
{
    xfer = std::make_unique<CTesselXFerTables>();
    // Holding the first builder keeps its address occupied, so the inequality at the end cannot be
    // upset by memory being reused.
    const auto first = MSarvelXferGlobals::XferMacroTbl();
    ASSERT_TRUE(first);
    xfer.reset();
    // Destroying the table set empties the registry, which then hands out null pointers.
    EXPECT_FALSE(MSarvelXferGlobals::XferMacroTbl());
    EXPECT_FALSE(MSarvelXferGlobals::XferRS232Tbl());
    xfer = std::make_unique<CTesselXFerTables>();
    EXPECT_NE(MSarvelXferGlobals::XferMacroTbl(), first);
}

// A whole project: zones of both units with keypads, pages and keys of
// both tiers, Pirro keys, RS232 inputs and the sense zone, every key's
// macro reachable from the zone table down to its commands' bytes.
class SarvelWholeProject : public SarvelCompile {
protected:
    void SetUp() override
    {
        SarvelCompile::SetUp();
        if (HasFatalFailure())
            return;
        // Numbers the delay rows. Nine zones of nine keys and two Pirro keys bring it to 83, so it
        // neither wraps nor meets the values from 200 up used for the sense keys.
        std::uint8_t n = 0;
        for (std::int32_t z : {1, 2, 3, 4, 5, 6, 7, 8, 10}) {
            for (std::int32_t page = 1; page <= 3; ++page)
                for (std::int32_t key : {1, 4, 20}) {
                    const auto m = keyMacro(z, page, key);
                    place(m, commandData(3, {++n}));
                    // Key 4 gets a second command with two byte lists, so that macros of more than
                    // one row and toggle data are followed as well.
                    if (key == 4)
                        place(m, commandData(1, {n, 1, 2, 3}, {n, 9}));
                    // Places keys 33, 36 and 52, which lie in the tier-2 range. The value runs
                    // from 1 to 7 and therefore repeats across zones, which gives the tables equal
                    // macros to deal with.
                    place(keyMacro(z, page, 32 + key), commandData(5, {static_cast<std::uint8_t>(n % 7 + 1)}));
                }
            if (z <= 2) {
                auto pirro = P().ZoneObj(z)->CreatePirro(z + 3);
                pirro->SetCommandCode(static_cast<std::uint8_t>(z + 10));
                place(pirro->CreateMacro(), commandData(3, {++n}));
            }
        }
        auto in = P().RS232List().CreateRS232(9);
        // The same command row as the very first key, so an RS232 input can meet a macro entry
        // that a key also uses.
        place(in->CreateMacro(), commandData(3, {1}));
        place(keyMacro(255, 1, 3), commandData(3, {200}));
        place(keyMacro(255, 3, 2), commandData(3, {201}));
        place(keyMacro(255, 4, 5, true), commandData(3, {202}));
        // Long enough to have index 94, and filled with a value other than the expected mask, so
        // the replacement can be seen.
        setRecord(1, ByteArray(120, 0x11));
        // Saved so that the record is still there when a test reads the project back from its
        // file.
        P().SystemDataList().Save(1);
    }

    // The bytes of every command of the macro whose entry is at offset mo.
    std::vector<ByteArray> commandsAt(const CXferOrvoTableList &list, std::uint16_t mo)
    {
        const ByteArray m = list.Item(68)->XferTblData(), c = list.Item(72)->XferTblData();
        std::vector<ByteArray> out;
        // Offset 0 means no macro, and an offset past the end cannot be read; both give no
        // commands.
        if (mo == 0 || mo >= m.size())
            return out;
        for (std::size_t k = 0; k < m[mo]; ++k) {
            // A macro entry is a count byte and four bytes per command, the header offset first
            // and the command offset second; the + 2 skips the header offset. For an entry at 4,
            // the second command's offset is read at 4 + 1 + 4 + 2 = 11.
            const std::uint16_t at = wordAt(m, mo + 1 + 4 * k + 2);
            // One bad offset throws away the whole result, so a broken entry cannot pass as a
            // shorter macro.
            if (at == 0 || at >= c.size())
                return {};
            // A command row starts with its length, and the bytes follow it.
            out.emplace_back(c.begin() + at + 1, c.begin() + at + 1 + c[at]);
        }
        return out;
    }
    // The macro offset the unit finds for zone z, source page, key k.
    std::uint16_t chase(const CXferOrvoTableList &list, std::int32_t z, std::int32_t page, std::int32_t key)
    {
        const ByteArray zt = list.Item(77)->XferTblData(), kt = list.Item(65)->XferTblData(),
                        pt = list.Item(66)->XferTblData(), gt = list.Item(67)->XferTblData();
        // The zone offsets start after three header bytes, so zone 1 is at 3 and zone 10 at 21.
        const std::uint16_t kr = wordAt(zt, static_cast<std::size_t>(2 * z + 1));
        if (kr == 0 || kr >= kt.size())
            return 0;
        // A keypad record is a count, that many one-byte positions and then as many two-byte
        // offsets. With two keypads the offsets start at kr + 3.
        const std::size_t kn = kt[kr];
        // Keypad position 1 (0-based 0).
        std::uint16_t pr = 0;
        for (std::size_t i = 0; i < kn; ++i)
            if (kt[kr + 1 + i] == 0)
                pr = wordAt(kt, kr + 1 + kn + 2 * i);
        if (pr == 0 || pr >= pt.size())
            return 0;
        const std::size_t pn = pt[pr];
        std::uint16_t gr = 0;
        // Page records are laid out like keypad records, with page numbers stored from 0; hence
        // page - 1.
        for (std::size_t i = 0; i < pn; ++i)
            if (pt[pr + 1 + i] == page - 1)
                gr = wordAt(pt, pr + 1 + pn + 2 * i);
        if (gr == 0 || gr >= gt.size())
            return 0;
        // Key records use words throughout: the count, then the key numbers, then the macro
        // offsets. Key numbers are stored as they are, not less one. With two keys, the second
        // number is at gr + 4 and its offset at gr + 8.
        const std::uint16_t gn = wordAt(gt, gr);
        for (std::uint16_t i = 0; i < gn; ++i)
            if (wordAt(gt, gr + 2 + 2 * i) == key)
                return wordAt(gt, gr + 2 + 2 * gn + 2 * i);
        // A key that is not listed gives 0, the same answer as a missing zone, keypad or page.
        return 0;
    }
    // Reads the model and not the tables, which makes it independent of the build. Toggle data
    // counts as a row of its own right after its command, so key 4's macro gives three rows,
    // matching the entry count that commandsAt goes by.
    std::vector<ByteArray> expectedCommands(const kvMacro &m)
    {
        std::vector<ByteArray> v;
        for (std::int32_t i = 1; i <= m.CommandCount(); ++i) {
            const auto data = m.Command(i)->CmdObj();
            v.push_back(data->CmdData());
            if (data->ToggleCmdLen() > 0)
                v.push_back(data->ToggleData());
        }
        return v;
    }
};

TEST_F(SarvelWholeProject, EveryKeyReachesItsCommands)
{
    const auto list = compile();
    ASSERT_EQ(list->NewEnum().size(), 13u);
    for (std::int32_t z : {1, 2, 3, 4, 5, 6, 7, 8, 10})
        for (std::int32_t page = 1; page <= 3; ++page)
            for (std::int32_t key : {1, 4, 20}) {
                const std::uint16_t mo = chase(*list, z, page, key);
                // Checked on its own, because an offset of 0 would give an empty command list and
                // hide at which step the path broke.
                ASSERT_NE(mo, 0) << z << " " << page << " " << key;
                EXPECT_EQ(commandsAt(*list, mo), expectedCommands(*keyMacro(z, page, key)))
                    << z << " " << page << " " << key;
            }
    // Zone 9 has nothing; the sense zone is no zone of the unit.
    EXPECT_EQ(chase(*list, 9, 1, 1), 0);
    // The RS232 input runs its macro.
    const ByteArray rs = list->Item(76)->XferTblData();
    // One input takes 3 + 1 + 2 = 6 bytes. Input 9 is stored as 8, with its macro offset at 4.
    ASSERT_EQ(rs.size(), 6u);
    EXPECT_EQ(rs[3], 8);
    EXPECT_EQ(commandsAt(*list, wordAt(rs, 4)), expectedCommands(*P().RS232List().Item(9)->Macro()));
    // Power on from sense 2 of page 3, power off from sense 5 of page 4; a
    // trigger on page 1 key 3.
    const ByteArray pm = list->Item(74)->XferTblData();
    // Both composites exist, so two offsets follow the three header bytes: power on at 3 and power
    // off at 5. Each composite has one command and so matches the macro of its single key.
    ASSERT_EQ(pm.size(), 7u);
    EXPECT_EQ(commandsAt(*list, wordAt(pm, 3)), expectedCommands(*keyMacro(255, 3, 2)));
    EXPECT_EQ(commandsAt(*list, wordAt(pm, 5)), expectedCommands(*keyMacro(255, 4, 5, true)));
    const ByteArray tr = list->Item(75)->XferTblData();
    ASSERT_EQ(tr.size(), 8u);
    // Key 3 of page 1 has code 2. With a single trigger the on offset follows at 4 and the off
    // offset at 6.
    EXPECT_EQ(tr[3], 2);
    EXPECT_EQ(commandsAt(*list, wordAt(tr, 4)), expectedCommands(*keyMacro(255, 1, 3)));
    // Page 1 key 3 sets bit 2 and page 3 key 2 sets bit 1, together 0x06. The page 4 key is not a
    // video sense and adds nothing.
    EXPECT_EQ(list->XferConfigData()->XferTblData()[94], 0x06);
    // Zone 10's tier-2 keys belong to the secondary unit's map.
    EXPECT_EQ(list->Item(73)->XferTblData().size(), 8u * 24u);
    EXPECT_NE(xfer->XferTblList(false)->Item(73)->XferTblData(), ByteArray(8 * 24, 0));
}

TEST_F(SarvelWholeProject, CompilesTheSameTwiceAndLeavesTheModelAsItWas)
{
    const auto listsBefore = lists();
    std::vector<std::int32_t> rowsBefore;
    // Row counts are taken before and after the builds to show that compiling leaves nothing
    // behind in the project.
    for (std::int32_t t = 1; t <= 20; ++t)
        rowsBefore.push_back(liveRows(t));
    const ByteArray record1 = record(1);

    const auto first = contentOf(*compile());
    const auto second = contentOf(*compile());
    // The second build reuses the builders of the first; the one after the reset starts with new
    // ones. All three must agree down to the last offset.
    EXPECT_EQ(first, second);
    xfer.reset();
    EXPECT_EQ(contentOf(*compile()), first);

    EXPECT_EQ(lists(), listsBefore);
    std::vector<std::int32_t> rowsAfter;
    for (std::int32_t t = 1; t <= 20; ++t)
        rowsAfter.push_back(liveRows(t));
    EXPECT_EQ(rowsAfter, rowsBefore);
    // Byte 95 is replaced in the image alone, so the stored record still has its old value.
    EXPECT_EQ(record(1), record1);

    // And after reading the project back from its file.
    xfer.reset();
    reload();
    EXPECT_EQ(contentOf(*compile()), first);
}

} // namespace
