/*
 * Compiles small hand-built projects and compares the resulting tables byte by byte with values
 * worked out in advance. A test fills the model through the fixture, calls PrepareMacroEngine with
 * true for the master or false for the slave, takes a result above 0 as success, and then reads
 * the tables. These link by 16-bit words: keypad records name pages, pages name GTLs, GTLs name
 * their tier-1 and tier-2 macros, and macro entries name headers and commands. The tables also go
 * to dump files. PrepareIcons is a separate run that builds the icon tables.
 */
#include "CompilerFixture.h"

#include <QDir>
#include <QFileInfo>

#include "IconFiles.h"
#include "app/model/CBitmap.h"
#include "app/model/CCommand.h"
#include "app/model/CIconList.h"
#include "app/model/CSourceList.h"
#include "app/model/CSystemDataList.h"
#include "app/model/kvPirro.h"
#include "app/model/kvSource.h"
#include "app/model/kvCmdBlock.h"

namespace compilertest {
namespace {

// High byte first, the order of the 16-bit links in the tables.
ByteArray word(std::int32_t v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)}; }

class KvDownLoadTest : public CompilerTest {};

TEST_F(KvDownLoadTest, EmptyMasterCompile)
{
    for (int z = 1; z <= 4; ++z)
        zone(z);
    kvDownLoad dl;
    // The total is the sum of the tables below, 40 + 1 + 1 + 2 + 8 + 32 + 4 + 21, with nothing for
    // pages and GTLs. Zones without keys keep their place: the 40 bytes are five 8-byte keypad
    // records, four zones and then the sense zone.
    EXPECT_EQ(dl.PrepareMacroEngine(true), 109);
    EXPECT_EQ(dl.KeyPadTbl(), ByteArray(40, 0));
    EXPECT_TRUE(dl.PageTbl().empty());
    EXPECT_TRUE(dl.GTLTbl().empty());
    EXPECT_EQ(dl.MacroTbl(), ByteArray{0});
    EXPECT_EQ(dl.PirroTbl(), ByteArray{0});
    EXPECT_EQ(dl.CmdHeaderTbl(), ByteArray(2, 0));
    EXPECT_EQ(dl.PirroZonesTbl(), ByteArray(8, 0));
    EXPECT_EQ(dl.Tier2Tbl(), ByteArray(32, 0));
    EXPECT_EQ(dl.CompositeMacroTbl(), ByteArray(4, 0));
    EXPECT_EQ(dl.CommandsTbl(), ByteArray(21, 0));
}

TEST_F(KvDownLoadTest, ToggledIrMacroAndTheFirstOffsets)
{
    auto g = key(2, 1, 3);
    auto c = place(tier(g, 1), irRecord({10, 20, 30}, {40, 50}));
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0) << dl.LastError().toStdString();
    // Page ordinal 1 in zone 2's record, GTL ordinal 1 at key 3, macro at 1.
    ByteArray keypads(40, 0);
    // Zone 2 has the second 8-byte record, and page position 1 is its first word, whose low byte
    // is at 8 + 1.
    keypads[8 + 1] = 1;
    EXPECT_EQ(dl.KeyPadTbl(), keypads);
    ASSERT_EQ(dl.PageTbl().size(), 48u);
    // After 16 leading bytes a page holds one word per key, so key 3 is at 16 + 2 * (3 - 1) = 20
    // and its low byte at 21.
    EXPECT_EQ(dl.PageTbl()[16 + 2 * 2 + 1], 1);
    EXPECT_EQ(dl.GTLTbl(), (ByteArray{0, 1, 0, 0}));
    // Code then toggle code, both under the same header.
    const std::int32_t header = c->CmdHeaderObj() && c->CmdHeaderObj()->TypeParam() != 0 ? 2 : 0;
    ByteArray macro{0, 2};
    // Each entry is a header word and a command word. The code starts at 0 and the toggle code
    // right behind it, at CmdLen.
    for (auto part : {word(header), word(0), word(header), word(c->CmdLen())})
        macro.insert(macro.end(), part.begin(), part.end());
    EXPECT_EQ(dl.MacroTbl(), macro);
    ByteArray commands = c->Command();
    const ByteArray toggle = c->ToggleCommand();
    commands.insert(commands.end(), toggle.begin(), toggle.end());
    EXPECT_EQ(dl.CommandsTbl(), commands);
    EXPECT_EQ(dl.Tier2Tbl(), ByteArray(32, 0));
}

TEST_F(KvDownLoadTest, SharedPageStoredOnceEachZoneItsTier2Bits)
{
    auto g = key(1, 2, 5);
    place(tier(g, 2), delayRecord(2));
    auto shared = page(1, 2);
    auto kp3 = zone(3)->CreateKeypad(1);
    // This is the same page object, not a copy, so both zones must name one stored page while each
    // still gets tier-2 bits of its own.
    kp3->AddPage(shared, 2);
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    EXPECT_EQ(dl.PageTbl().size(), 48u);
    const ByteArray k = dl.KeyPadTbl();
    EXPECT_EQ(k[3], 1);      // zone 1, page position 2
    EXPECT_EQ(k[16 + 3], 1); // zone 3, page position 2
    // Tier-1 empty: no tier-1 offset, and a tier-2 bit for key 5.
    EXPECT_EQ(dl.GTLTbl(), (ByteArray{0, 0, 0, 1}));
    const ByteArray t = dl.Tier2Tbl();
    // Key 5 is bit 4, or 0x10, in the low byte. Words 1 and 9 put it at bytes 3 and 19.
    EXPECT_EQ(t[2 * 1 + 1], 0x10);           // word (1-1)*4 + (2-1)
    EXPECT_EQ(t[2 * (2 * 4 + 1) + 1], 0x10); // word (3-1)*4 + (2-1)
}

TEST_F(KvDownLoadTest, SlaveCompileTakesZonesFiveToEight)
{
    place(tier(key(6, 1, 1), 1), delayRecord(1));
    // The other delay length makes this command recognisable if a master zone slipped into the
    // slave's tables.
    place(tier(key(1, 1, 1), 1), delayRecord(4));
    auto record2 = P().SystemDataList().SystemData(2);
    ASSERT_TRUE(record2);
    record2->AddBytes({9, 8, 7});
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(false), 0);
    ByteArray keypads(40, 0);
    // Zone 6 is the second zone of the slave, so it fills the record that zone 2 has in the
    // master.
    keypads[8 + 1] = 1;
    EXPECT_EQ(dl.KeyPadTbl(), keypads);
    EXPECT_EQ(dl.CompositeMacroTbl(), ByteArray(4, 0));
    EXPECT_EQ(dl.ConfigData(), (ByteArray{9, 8, 7}));
    // Only zone 6's command went in.
    EXPECT_EQ(dl.CommandsTbl(), (ByteArray{3, 0, 1}));
}

TEST_F(KvDownLoadTest, PirroKeysOfAZone)
{
    auto z = zone(2);
    auto e1 = z->CreatePirro(1);
    auto e3 = z->CreatePirro(3);
    z->CreatePirro(2); // no commands
    ASSERT_TRUE(e1 && e3);
    e1->SetCommandCode(0x21);
    e3->SetCommandCode(0x23);
    place(e1->CreateMacro(), delayRecord(1));
    place(e3->CreateMacro(), delayRecord(3));
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    // The count of 2 leaves out the key without commands. Each counted key is its code and a macro
    // offset; a macro with one entry takes 5 bytes, so the two start at 1 and 6.
    EXPECT_EQ(dl.PirroTbl(), (ByteArray{0, 2, 0x21, 0, 1, 0x23, 0, 6}));
    // There is one word per zone, and the second holds offset 1, where the zone's record starts in
    // the pirro table.
    EXPECT_EQ(dl.PirroZonesTbl(), (ByteArray{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(KvDownLoadTest, DumpFilesHoldEachTable)
{
    place(tier(key(1, 1, 1), 1), delayRecord(1));
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    EXPECT_EQ(readFile(QStringLiteral("KeyPads.LUM")), dl.KeyPadTbl());
    EXPECT_EQ(readFile(QStringLiteral("Macros.LUM")), dl.MacroTbl());
    EXPECT_EQ(readFile(QStringLiteral("Commands.LUM")), dl.CommandsTbl());
    EXPECT_EQ(readFile(QStringLiteral("CompMacros.LUM")), dl.CompositeMacroTbl());
    EXPECT_TRUE(QFileInfo::exists(kvDownLoad::DumpFolder() + QStringLiteral("/SystemData.LUM")));
    // The slave's compile writes files of its own.
    kvDownLoad slave;
    ASSERT_GT(slave.PrepareMacroEngine(false), 0);
    // Zones 5 to 8 hold nothing, so this is the command table's start state. The master's file is
    // read again to show that the slave left it alone.
    EXPECT_EQ(readFile(QStringLiteral("Commands.LUS")), ByteArray(21, 0));
    EXPECT_EQ(readFile(QStringLiteral("Commands.LUM")), dl.CommandsTbl());
}

TEST_F(KvDownLoadTest, DumpFilesOfAnEarlierCompileAreReplacedWhole)
{
    place(tier(key(1, 1, 1), 1), delayRecord(1));
    // Longer files of another compile, and one that is empty, lie there.
    QDir().mkpath(kvDownLoad::DumpFolder());
    // 5000 bytes is more than these tables need, so a file overwritten only from its start would
    // keep a tail of x.
    for (const char *name : {"KeyPads.LUM", "Macros.LUM", "Commands.LUM", "Pages.LUM"}) {
        QFile f(kvDownLoad::DumpFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    // Opening for writing creates the file empty, and the temporary object closes it at the end of
    // the statement.
    QFile(kvDownLoad::DumpFolder() + QStringLiteral("/GTLS.LUM")).open(QIODevice::WriteOnly);
    // The second round meets the files that the first one wrote.
    for (int round = 0; round < 2; ++round) {
        kvDownLoad dl;
        ASSERT_GT(dl.PrepareMacroEngine(true), 0);
        EXPECT_EQ(readFile(QStringLiteral("KeyPads.LUM")), dl.KeyPadTbl());
        EXPECT_EQ(readFile(QStringLiteral("Macros.LUM")), dl.MacroTbl());
        EXPECT_EQ(readFile(QStringLiteral("Commands.LUM")), dl.CommandsTbl());
        EXPECT_EQ(readFile(QStringLiteral("Pages.LUM")), dl.PageTbl());
        EXPECT_EQ(readFile(QStringLiteral("GTLS.LUM")), dl.GTLTbl());
    }
}

TEST_F(KvDownLoadTest, CompositePowerMacrosFromTheSensePages)
{
    auto sense = zone(255);
    ASSERT_TRUE(sense);
    auto kp = sense->Keypad(1) ? sense->Keypad(1) : sense->CreateKeypad(1);
    ASSERT_TRUE(kp);
    auto p3 = kp->Page(3) ? kp->Page(3) : kp->CreatePage(3);
    auto p4 = kp->Page(4) ? kp->Page(4) : kp->CreatePage(4);
    ASSERT_TRUE(p3 && p4);
    auto gkey = [](const std::shared_ptr<kvPage> &p, int k) { return p->GTL(k) ? p->GTL(k) : p->CreateGTL(k); };
    auto a = place(tier(gkey(p3, 2), 1), delayRecord(12));
    // This command must stay out of the composite macro, which takes key 2 of page 3 and key 3 of
    // page 4. Its own delay of 13 would give it away.
    place(tier(gkey(p3, 3), 1), delayRecord(13));
    auto b = place(tier(gkey(p4, 3), 1), delayRecord(43));
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    const ByteArray comp = dl.CompositeMacroTbl();
    EXPECT_EQ(comp[0], 0);
    EXPECT_EQ(comp[1], 0);
    // This is the second word of the table, the one filled for true; the first stays 0 because no
    // macro of the other kind results.
    const std::int32_t on = comp[2] << 8 | comp[3];
    ASSERT_GT(on, 0);
    const ByteArray m = dl.MacroTbl();
    // Two entries need 1 + 2 * 4 = 9 bytes, and cmdAt indexes into them without a check of its
    // own.
    ASSERT_GE(m.size(), static_cast<std::size_t>(on + 9));
    EXPECT_EQ(m[on], 2);
    const ByteArray cmds = dl.CommandsTbl();
    // Bytes 2 and 3 of an entry are its command offset, and three bytes are the length of a
    // compiled delay.
    auto cmdAt = [&](int entry) {
        const std::int32_t off = m[on + 1 + 4 * entry + 2] << 8 | m[on + 1 + 4 * entry + 3];
        return ByteArray(cmds.begin() + off, cmds.begin() + off + 3);
    };
    EXPECT_EQ(cmdAt(0), a->Command());
    EXPECT_EQ(cmdAt(1), b->Command());
    // Nothing of the composite reached the project.
    EXPECT_EQ(p3->GTL(2)->Tier1Macro()->CommandCount(), 1);
    // A command moved into the composite macro, instead of only being used for it, would be gone
    // from its own macro or name another parent.
    EXPECT_EQ(a->Parent(), p3->GTL(2)->Tier1Macro());
    // The sense keypad's own pages 3 and 4 are not in its keypad record.
    const ByteArray keypads = dl.KeyPadTbl();
    EXPECT_EQ(ByteArray(keypads.begin() + 32, keypads.end()), ByteArray(8, 0));
}

TEST_F(KvDownLoadTest, OnlyTier2PowerMacrosAndSenseTriggerPages)
{
    auto kp = zone(255)->CreateKeypad(1);
    ASSERT_TRUE(kp);
    auto p4 = kp->CreatePage(4);
    // A tier-2 macro alone is enough for a composite macro, and from key 1 of page 4 it lands in
    // the first word.
    place(tier(p4->CreateGTL(1), 2), delayRecord(7));
    auto p1 = kp->CreatePage(1);
    place(tier(p1->CreateGTL(2), 1), delayRecord(8));
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0);
    const ByteArray comp = dl.CompositeMacroTbl();
    EXPECT_GT(comp[0] << 8 | comp[1], 0);
    EXPECT_EQ(comp[2], 0);
    EXPECT_EQ(comp[3], 0);
    // Page 1 of the sense keypad as a trigger page, and no tier-2 bits.
    const ByteArray pages = dl.PageTbl();
    // One stored page means that page 4 went into the composite macro and not into the page table.
    ASSERT_EQ(pages.size(), 48u);
    EXPECT_EQ(ByteArray(pages.begin(), pages.begin() + 16),
              (ByteArray{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The sense record starts at 4 * 8 = 32, and the low byte of its first word names page ordinal
    // 1.
    EXPECT_EQ(dl.KeyPadTbl()[33], 1);
    EXPECT_EQ(dl.Tier2Tbl(), ByteArray(32, 0));
}

// Only the keypad at position 1 is a zone's: one at position 2, of a zone
// or of the sense zone, is neither compiled nor counted.
TEST_F(KvDownLoadTest, AKeypadOnlyAtPositionTwoIsNotTheZones)
{
    for (int z = 1; z <= 4; ++z)
        zone(z);
    auto kp = zone(2)->CreateKeypad(2);
    ASSERT_TRUE(kp);
    auto g = kp->CreatePage(1)->CreateGTL(1);
    place(tier(g, 1), delayRecord(1));
    // Taken once the zones and the key exist, so that only the sense zone added below can change
    // the next count.
    const std::int32_t before = count();
    // The sense keypad at position 2 shares that key on its trigger pages:
    // nothing new to count unless its pages are taken as the sense pages.
    auto sense = zone(255)->CreateKeypad(2);
    ASSERT_TRUE(sense);
    for (std::int32_t p = 1; p <= 2; ++p)
        sense->CreatePage(p)->AddGTL(g, 1);
    EXPECT_EQ(count(), before);
    kvDownLoad dl;
    ASSERT_GT(dl.PrepareMacroEngine(true), 0) << dl.LastError().toStdString();
    // Zone 2's record stays zero although its keypad at position 2 has a page with a command.
    EXPECT_EQ(dl.KeyPadTbl(), ByteArray(40, 0));
    EXPECT_TRUE(dl.PageTbl().empty());
}

TEST_F(KvDownLoadTest, IconsOfTheFourZoneModel)
{
    auto bitmap = std::make_shared<CBitmap>();
    ASSERT_TRUE(bitmap->GetBmpFromData(darkIcon()));
    const std::int32_t iconId = P().IconList().LastID() + 1;
    P().IconList().Add(bitmap, iconId);
    auto with = std::make_shared<kvSource>();
    with->f_Initialize(SourceRecord{2, iconId, QStringLiteral("Tuner")});
    auto without = std::make_shared<kvSource>();
    without->f_Initialize(SourceRecord{7, 0, QStringLiteral("Aux")});
    // Sources the new project may already have under these numbers go first, so that the two made
    // here are the ones compiled.
    P().SourceList().Remove(2);
    P().SourceList().Remove(7);
    P().SourceList().Add(with);
    P().SourceList().Add(without);

    kvDownLoad dl;
    // The result counts both tables, 2 * 256 bytes.
    ASSERT_EQ(dl.PrepareIcons(), 512) << dl.LastError().toStdString();
    const ByteArray top = dl.TopIconData();
    EXPECT_EQ(ByteArray(top.begin() + 31, top.begin() + 62), ByteArray(31, 0));
    // Source 7 was given icon 0, which stands for no icon, so its dots are all lit.
    EXPECT_EQ(ByteArray(top.begin() + 6 * 31, top.begin() + 7 * 31), ByteArray(31, 0xE0));
    EXPECT_EQ(dl.BottomIconData().size(), 256u);

    // The icon of a source that names a missing bitmap: no icon tables.
    auto dangling = std::make_shared<kvSource>();
    dangling->f_Initialize(SourceRecord{5, iconId + 50, QStringLiteral("Disc")});
    P().SourceList().Remove(5);
    P().SourceList().Add(dangling);
    // One missing bitmap fails the whole run and also empties the tables of the successful run
    // before, although sources 2 and 7 are unchanged.
    EXPECT_EQ(dl.PrepareIcons(), 0);
    EXPECT_TRUE(dl.TopIconData().empty());
    EXPECT_TRUE(dl.BottomIconData().empty());
    EXPECT_FALSE(dl.LastError().isEmpty());
}

TEST_F(KvDownLoadTest, IconsOfOtherModelsLeaveEarlierOnes)
{
    kvDownLoad dl;
    ASSERT_EQ(dl.PrepareIcons(), 512);
    // The model is asked for again on each run, so the same object now sees 12. Unlike a missing
    // bitmap, this refusal keeps the tables already built.
    kvDownLoad::SetBaseUnitModelSource([] { return 12; });
    EXPECT_EQ(dl.PrepareIcons(), 0);
    EXPECT_EQ(dl.TopIconData().size(), 256u);
}

} // namespace
} // namespace compilertest
