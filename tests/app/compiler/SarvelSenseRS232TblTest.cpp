/*
 * Checks three input tables whose records point into the shared macro table: power management
 * (74), triggers (75) and RS232 inputs (76). The sense builder reads the keys of zone 255, keypad
 * 1, and adds the macros it needs to the macro table itself. The RS232 builder instead looks up
 * macros that are already there, so those tests call AddMacro first. In both cases the lower
 * tables come before, since a macro entry is made of header and command offsets. Expected offsets
 * are worked out from the entry sizes.
 */
#include "tests/app/compiler/SarvelFixture.h"

#include "app/compiler/XferTableBytes.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvRS232.h"
#include "app/model/kvZone.h"

namespace {

using namespace sarveltest;

// The sense zone's keypad with its pages, and the power-management,
// trigger and RS232 input builders over the shared macro table.
class SarvelSenseTbl : public SarvelBuild {
protected:
    std::shared_ptr<CXferSarvelSensesTbl> senses;
    std::shared_ptr<CXferSarvelRS232> rs232;

    void SetUp() override
    {
        SarvelBuild::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that function, so the failure has to
        // be checked here before the registry is used.
        if (HasFatalFailure())
            return;
        senses = MSarvelXferGlobals::XferSenseTbl();
        rs232 = MSarvelXferGlobals::XferRS232Tbl();
        ASSERT_TRUE(senses);
        ASSERT_TRUE(rs232);
    }
    void TearDown() override
    {
        senses.reset();
        rs232.reset();
        SarvelBuild::TearDown();
    }

    std::shared_ptr<kvKeyPad> senseKeypad()
    {
        // Zone and keypad are looked up before they are created, so repeated calls in one test
        // build up a single keypad.
        auto zone = P().ZoneObj(255) ? P().ZoneObj(255) : P().CreateZone(255);
        EXPECT_TRUE(zone);
        return zone->Keypad(1) ? zone->Keypad(1) : zone->CreateKeypad(1);
    }
    std::shared_ptr<kvPage> sensePage(std::int32_t n)
    {
        auto kp = senseKeypad();
        return kp->Page(n) ? kp->Page(n) : kp->CreatePage(n);
    }
    // A delay of the given seconds in the key's tier-1 (or tier-2) macro.
    std::shared_ptr<kvMacro> senseKey(std::int32_t page, std::int32_t key, std::uint8_t seconds, bool tier2 = false)
    {
        auto p = sensePage(page);
        auto k = p->GTL(key) ? p->GTL(key) : p->CreateGTL(key);
        // An existing macro is reused, so a second call for the same key and tier adds a command
        // to it, and a call for the other tier leaves it alone.
        auto m = tier2 ? (k->Tier2Macro() ? k->Tier2Macro() : k->CreateTier2Macro())
                       : (k->Tier1Macro() ? k->Tier1Macro() : k->CreateTier1Macro());
        addCommand(*m, commandData(3, {seconds}));
        return m;
    }

    void buildSenses()
    {
        // The order matters: the sense builder appends its macros behind whatever the macro table
        // holds after this call, and their entries need the header and command offsets.
        buildLowerTables();
        senses->Clear();
        senses->CreateXferTbl();
    }
    ByteArray pwrMgt() const
    {
        const auto t = senses->XferPwrMgtTbl();
        EXPECT_EQ(t->XferTblType, 74);
        return t->XferTblData();
    }
    ByteArray triggers() const
    {
        const auto t = senses->XferTriggerTbl();
        EXPECT_EQ(t->XferTblType, 75);
        return t->XferTblData();
    }
    // The macro-table entry of these commands, as header and command offsets.
    ByteArray entryOf(const std::vector<std::shared_ptr<KvCommand>> &commands)
    {
        // One count byte and four bytes per command: 5 bytes for one command, 9 for two. The
        // offsets are looked up in the built tables, so this is called after the build.
        ByteArray e{static_cast<std::uint8_t>(commands.size())};
        for (const auto &c : commands) {
            const std::uint16_t h = headers->GetEntryNdx(c->CmdHeaderID());
            const std::uint16_t o = cmds->GetCmdTblNdx(c->CommandID(), false);
            e.insert(e.end(), {hi(h), lo(h), hi(o), lo(o)});
        }
        return e;
    }
    ByteArray macroBytesAt(std::size_t offset, std::size_t len)
    {
        const ByteArray t = table();
        // A range past the end gives an empty array, so the comparison fails instead of reading
        // outside the table.
        if (t.size() < offset + len)
            return {};
        return ByteArray(t.begin() + static_cast<std::ptrdiff_t>(offset),
                         t.begin() + static_cast<std::ptrdiff_t>(offset + len));
    }
    // n macros of one distinct command each: 5 bytes of macro table apiece.
    void makeFillerMacros(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The differing seconds keep the entries from being shared, which would spoil the
            // count of 5 bytes each. The byte wraps after 255, so n must stay at 156 or less.
            auto m = macro({commandData(3, {static_cast<std::uint8_t>(100 + i)})});
            fillers.push_back(m);
        }
    }
    std::vector<std::shared_ptr<kvMacro>> fillers;
};

TEST_F(SarvelSenseTbl, WithoutASenseZoneBothTablesAreEmpty)
{
    buildSenses();
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 0}));
    EXPECT_EQ(triggers(), (ByteArray{1, 0, 0}));
    EXPECT_EQ(senses->VideoSenseDetect(), 0);
    // The empty macro table is a four-byte header whose last byte counts the entries. The first
    // entry therefore lands at offset 4, and 0 is free to mean "no macro".
    EXPECT_EQ(table(), (ByteArray{1, 0, 0, 0}));
}

TEST_F(SarvelSenseTbl, PowerOnCompositeOnlyFromTierOne)
{
    const auto a = senseKey(3, 1, 1);
    const auto b = senseKey(4, 2, 2);
    buildSenses();
    // The byte after the 1, 0 header counts the offsets that follow; with power on alone it is 1
    // and the offset is 4.
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 1, 0, 4}));
    // Sense 1 from page 3 (page 4 has no key 1), sense 2 from page 4.
    EXPECT_EQ(table().size(), 4u + 9u);
    EXPECT_EQ(table()[3], 1);
    EXPECT_EQ(macroBytesAt(4, 9), entryOf({a->Command(1), b->Command(1)}));
}

TEST_F(SarvelSenseTbl, PowerOffCompositeOnlyFromTierTwo)
{
    senseKey(3, 1, 1, true);
    senseKey(4, 5, 2, true);
    buildSenses();
    // Power off is the second slot, so without a power-on composite the first slot is still
    // written, as 0, and the count is 2.
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 2, 0, 0, 0, 4}));
}

TEST_F(SarvelSenseTbl, BothCompositesPowerOnFirst)
{
    const auto on = senseKey(3, 1, 1);
    const auto off = senseKey(3, 1, 2, true);
    buildSenses();
    // The power-on entry takes 5 bytes at 4, which puts the power-off entry at 9.
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 2, 0, 4, 0, 9}));
    EXPECT_EQ(macroBytesAt(4, 5), entryOf({on->Command(1)}));
    EXPECT_EQ(macroBytesAt(9, 5), entryOf({off->Command(1)}));
}

TEST_F(SarvelSenseTbl, ASenseOnBothPagesTakesPageFourOnly)
{
    senseKey(3, 2, 1);
    const auto current = senseKey(4, 2, 2);
    buildSenses();
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 1, 0, 4}));
    // One entry of one command: the page 3 command for the same sense is not merged into the
    // composite.
    EXPECT_EQ(table().size(), 4u + 5u);
    EXPECT_EQ(macroBytesAt(4, 5), entryOf({current->Command(1)}));
}

TEST_F(SarvelSenseTbl, PageFourKeyWithoutCommandsFallsBackToPageThree)
{
    const auto video = senseKey(3, 2, 1);
    const auto current = senseKey(4, 1, 2);
    sensePage(4)->CreateGTL(2); // a key of no commands
    buildSenses();
    // Commands follow the sense number and not the page: sense 1 comes from page 4, then sense 2
    // from page 3.
    EXPECT_EQ(macroBytesAt(4, 9), (entryOf({current->Command(1), video->Command(1)})));
}

TEST_F(SarvelSenseTbl, TriggerPagesAloneMakeNoComposite)
{
    senseKey(1, 1, 1);
    buildSenses();
    EXPECT_EQ(pwrMgt(), (ByteArray{1, 0, 0}));
}

TEST_F(SarvelSenseTbl, OneTriggerOnCurrentSense)
{
    // Twelve entries of 5 bytes put the trigger's macro at 0x40.
    makeFillerMacros(12);
    senseKey(2, 3, 1);
    buildLowerTables();
    // The fillers go in after the lower tables and before the senses, so they take the offsets
    // from 4 up: 4 + 12 * 5 = 64.
    for (const auto &m : fillers)
        macros->AddMacro(*m);
    senses->Clear();
    senses->CreateXferTbl();
    // Trigger codes are zero-based and page 2 goes on after the eight keys of page 1, so its key 3
    // is 8 + 3 - 1 = 0x0A. The last two bytes are the missing off macro.
    EXPECT_EQ(triggers(), (ByteArray{1, 0, 1, 0x0A, 0x00, 0x40, 0x00, 0x00}));
}

TEST_F(SarvelSenseTbl, TriggersOfPageOneInKeyOrderWithBothTiers)
{
    const auto on2 = senseKey(1, 2, 1);
    const auto off2 = senseKey(1, 2, 2, true);
    const auto on5 = senseKey(1, 5, 3);
    buildSenses();
    // Key 2's on and off macros go in before key 5's on macro.
    EXPECT_EQ(triggers(), (ByteArray{1, 0, 2, 1, 4, 0, 4, 0, 14, 0, 9, 0, 0}));
    EXPECT_EQ(macroBytesAt(4, 5), entryOf({on2->Command(1)}));
    EXPECT_EQ(macroBytesAt(9, 5), entryOf({off2->Command(1)}));
    EXPECT_EQ(macroBytesAt(14, 5), entryOf({on5->Command(1)}));
}

TEST_F(SarvelSenseTbl, TriggerCodesOfBothPagesNeedNotBeConsecutive)
{
    senseKey(1, 8, 1);
    senseKey(2, 1, 2);
    // A key without commands makes no trigger, so the count below stays at 2.
    sensePage(2)->CreateGTL(2);
    buildSenses();
    const ByteArray t = triggers();
    ASSERT_EQ(t.size(), 3u + 5u * 2u);
    EXPECT_EQ(t[2], 2);
    EXPECT_EQ(t[3], 7);
    EXPECT_EQ(t[4], 8);
}

TEST_F(SarvelSenseTbl, EqualTriggerMacrosShareTheirEntry)
{
    // The same command row in two keys: one entry, one offset.
    senseKey(1, 1, 9);
    senseKey(1, 2, 9);
    buildSenses();
    EXPECT_EQ(triggers(), (ByteArray{1, 0, 2, 0, 1, 0, 4, 0, 4, 0, 0, 0, 0}));
    EXPECT_EQ(table().size(), 4u + 5u);
}

TEST_F(SarvelSenseTbl, VideoSenseDetect)
{
    struct Case {
        std::vector<std::pair<int, int>> keys; // page, key
        std::uint8_t expected;
    };
    const Case cases[] = {
        {{{3, 2}, {1, 8}}, 0x82},
        {{{2, 1}, {4, 3}}, 0x00}, // current sense only
        {{{1, 1}, {3, 1}}, 0x01},
        {{{3, 9}}, 0x00}, // keys above 8 are no sense
    };
    for (const auto &c : cases) {
        // Drops the keys of the case before, whose bits would otherwise show up in this one.
        if (auto z = P().ZoneObj(255))
            z->RemoveKeyPad(1);
        for (const auto &[page, key] : c.keys)
            senseKey(page, key, 1);
        // The mask is asked for without a table build in between, so it must follow the model as
        // it stands.
        EXPECT_EQ(senses->VideoSenseDetect(), c.expected);
    }
}

TEST_F(SarvelSenseTbl, RS232InputsEmpty)
{
    // An input whose macro has no commands gets no record, and the build still reports success.
    P().RS232List().CreateRS232(4)->CreateMacro();
    buildMacros();
    rs232->Clear();
    EXPECT_TRUE(rs232->CreateXferTbl());
    const auto t = rs232->XferRS232Tbl();
    EXPECT_EQ(t->XferTblType, 76);
    EXPECT_EQ(t->XferTblData(), (ByteArray{1, 0, 0}));
}

TEST_F(SarvelSenseTbl, RS232InputsFirstAndLastNumber)
{
    auto first = P().RS232List().CreateRS232(1)->CreateMacro();
    addCommand(*first, commandData(3, {1}));
    auto last = P().RS232List().CreateRS232(255)->CreateMacro();
    addCommand(*last, commandData(3, {2}));
    buildLowerTables();
    ASSERT_EQ(macros->AddMacro(*first), 4);
    // Four distinct unregistered entries of 63 pairs in all bring the next to 265.
    const auto a = first->Command(1), b = last->Command(1);
    // Each filler takes 1 + 4 * pairs bytes, so 16, 16, 16 and 15 pairs make 4 + 252 = 256. The
    // first macro ends at 9, and 9 + 256 = 265. The four differ in content or length, as equal
    // entries would be shared and add nothing.
    const std::vector<std::vector<std::shared_ptr<KvCommand>>> fills = {
        std::vector(16, b), std::vector(16, a), [&] {
            auto v = std::vector(15, b);
            v.push_back(a);
            return v;
        }(),
        std::vector(15, b)};
    for (const auto &commands : fills) {
        kvMacro filler;
        for (const auto &c : commands)
            ASSERT_TRUE(filler.f_AddEntry(c->Clone(), 0));
        ASSERT_NE(macros->AddMacro(filler), 0);
    }
    ASSERT_EQ(macros->AddMacro(*last), 265);
    rs232->Clear();
    EXPECT_TRUE(rs232->CreateXferTbl());
    // Input numbers are stored less one, so 1 and 255 become 0 and 254. Offset 265 is 1, 9 as two
    // bytes, high byte first.
    EXPECT_EQ(rs232->XferRS232Tbl()->XferTblData(), (ByteArray{1, 0, 2, 0, 254, 0, 4, 1, 9}));
}

TEST_F(SarvelSenseTbl, RS232InputsInAscendingOrderWithoutMacroEntryLeftOut)
{
    auto in12 = P().RS232List().CreateRS232(12)->CreateMacro();
    addCommand(*in12, commandData(3, {2}));
    auto in3 = P().RS232List().CreateRS232(3)->CreateMacro();
    addCommand(*in3, commandData(3, {1}));
    auto absent = P().RS232List().CreateRS232(7)->CreateMacro();
    addCommand(*absent, commandData(3, {5}));
    buildLowerTables();
    // Input 12 goes in first and gets offset 4, input 3 gets 9; the table must still list input 3
    // first. Input 7 is never added, so no offset can be found for it.
    macros->AddMacro(*in12);
    macros->AddMacro(*in3);
    rs232->Clear();
    EXPECT_TRUE(rs232->CreateXferTbl());
    EXPECT_EQ(rs232->XferRS232Tbl()->XferTblData(), (ByteArray{1, 0, 2, 2, 11, 0, 9, 0, 4}));
}

TEST_F(SarvelSenseTbl, RS232InputBeyondTheUnitsMemoryIsLeftOutAlone)
{
    auto near = P().RS232List().CreateRS232(1)->CreateMacro();
    addCommand(*near, commandData(3, {3}));
    auto far = P().RS232List().CreateRS232(2)->CreateMacro();
    addCommand(*far, commandData(3, {1}));
    auto other = macro({commandData(3, {2})});
    buildLowerTables();
    ASSERT_EQ(macros->AddMacro(*near), 4);
    // Distinct unregistered entries of about 1 KB until the table passes 0x8000.
    for (int pairs = 255; table().size() <= 0x8000; --pairs) {
        kvMacro filler;
        for (int i = 0; i < pairs; ++i)
            ASSERT_TRUE(filler.f_AddEntry(other->Command(1)->Clone(), 0));
        ASSERT_NE(macros->AddMacro(filler), 0);
    }
    ASSERT_GE(macros->AddMacro(*far), 0x8000);
    // Clears what the large fill may have recorded, so that the check at the end speaks for the
    // RS232 build alone.
    xferbytes::resetFailures();
    rs232->Clear();
    EXPECT_TRUE(rs232->CreateXferTbl());
    // The input at 0x8000 or above is dropped and counted out, while the near one keeps its
    // record; this is not reported as a failure.
    EXPECT_EQ(rs232->XferRS232Tbl()->XferTblData(), (ByteArray{1, 0, 1, 0, 0, 4}));
    EXPECT_TRUE(xferbytes::failures().isEmpty());
}

TEST_F(SarvelSenseTbl, TheRegistryHandsOutTheSameBuilders)
{
    EXPECT_EQ(MSarvelXferGlobals::XferSenseTbl(), senses);
    EXPECT_EQ(MSarvelXferGlobals::XferRS232Tbl(), rs232);
    MSarvelXferGlobals::FreeObjects();
    EXPECT_FALSE(MSarvelXferGlobals::XferSenseTbl());
    EXPECT_FALSE(MSarvelXferGlobals::XferRS232Tbl());
    MSarvelXferGlobals::Initialize();
    // The fixture still holds the old builder, so its address cannot be reused and the comparison
    // really tells two objects apart.
    EXPECT_NE(MSarvelXferGlobals::XferSenseTbl(), senses);
}

} // namespace
