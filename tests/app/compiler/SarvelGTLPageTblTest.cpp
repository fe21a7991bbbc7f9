/*
 * Checks the GTL, page, keypad and zone tables of a transfer. Each refers to the table below it by
 * byte offset: keys to macros, pages to GTL records, keypads to page records and zones to keypad
 * records. The tables must therefore be built from the bottom up, after the command, header and
 * macro tables. An offset of 0 means there is nothing to refer to. The second fixture extends the
 * first with the keypad and zone tables, which one builder makes together.
 */
#include "tests/app/compiler/SarvelFixture.h"

#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"

namespace {

using namespace sarveltest;

class SarvelGTLPageTbl : public SarvelBuild {
protected:
    std::shared_ptr<CXferTesselGTLTbl> gtl;
    std::shared_ptr<CXferTesselPageTbl> pages;
    std::shared_ptr<kvKeyPad> keypad;

    void SetUp() override
    {
        SarvelBuild::SetUp();
        if (HasFatalFailure())
            return;
        // The builders exist only after the base SetUp has initialized the registry. A fatal
        // failure there merely returns from the base, hence the check above.
        gtl = MSarvelXferGlobals::XferGTLTbl();
        pages = MSarvelXferGlobals::XferPageTbl();
        keypad = P().CreateZone(1)->CreateKeypad(1);
        ASSERT_TRUE(keypad);
    }
    void TearDown() override
    {
        // The handles go first, because the base then frees the registry and closes down the
        // model.
        gtl.reset();
        pages.reset();
        keypad.reset();
        SarvelBuild::TearDown();
    }

    // A key whose tier-1 (or tier-2) macro holds one delay.
    std::shared_ptr<kvMacro> key(kvPage &page, std::int32_t position, std::uint8_t seconds, bool tier2 = false)
    {
        auto k = page.CreateGTL(position);
        EXPECT_TRUE(k);
        auto m = tier2 ? k->CreateTier2Macro() : k->CreateTier1Macro();
        addCommand(*m, commandData(3, {seconds}));
        // Returns the macro rather than the key, so that a test can look up the macro's offset.
        return m;
    }

    void build()
    {
        buildMacros();
        gtl->Clear();
        pages->Clear();
        // Keys before pages: a page record stores the offset of its GTL record, which is known
        // only once that table is built.
        gtl->CreateXferTbl();
        pages->CreateXferTbl();
    }
    ByteArray gtlBytes() const
    {
        const auto t = gtl->XferGTLTbl();
        EXPECT_EQ(t->XferTblType, 67);
        return t->XferTblData();
    }
    ByteArray pageBytes() const
    {
        const auto t = pages->XferPageTbl();
        EXPECT_EQ(t->XferTblType, 66);
        return t->XferTblData();
    }
};

TEST_F(SarvelGTLPageTbl, NoPageWithCommands)
{
    keypad->CreatePage(1)->CreateGTL(2);
    build();
    // The GTL head has five bytes, one more than the page head, so its first record starts at 5.
    EXPECT_EQ(gtlBytes(), (ByteArray{1, 0, 0, 0, 0}));
    EXPECT_EQ(pageBytes(), (ByteArray{1, 0, 0, 0}));
    EXPECT_EQ(pages->GetPageNdx(keypad->ID()), 0);
}

TEST_F(SarvelGTLPageTbl, KeysAndPagesWithTheirOffsets)
{
    auto p1 = keypad->CreatePage(1);
    const auto m3 = key(*p1, 3, 1);
    const auto m16 = key(*p1, 16, 2);
    p1->CreateGTL(8); // no macro: left out
    auto p4 = keypad->CreatePage(4);
    key(*p4, 1, 5, true); // tier 2 only
    keypad->CreatePage(2); // no commands
    build();

    const std::uint16_t a = macros->GetXferMacroNdx(m3->ID());
    const std::uint16_t b = macros->GetXferMacroNdx(m16->ID());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    // A GTL record is a key count word, then the key numbers, then the tier-1 macro offsets: 2 + 2
    // * 2 + 2 * 2 = 10 bytes for keys 3 and 16. Page 4 has only a tier-2 macro, so its record is
    // just a count of 0, but it still has a record at 15.
    EXPECT_EQ(gtlBytes(),
              (ByteArray{1, 0, 0, 2, 0, 0, 2, 0, 3, 0, 16, hi(a), lo(a), hi(b), lo(b), 0, 0}));
    EXPECT_EQ(gtl->GetGTLRecNdx(p1->ID()), 5);
    EXPECT_EQ(gtl->GetGTLRecNdx(p4->ID()), 5 + 10);
    // The keypad's record holds 2 pages, their numbers counted from 0 (pages 1 and 4 as 0 and 3),
    // then the GTL offsets 5 and 15. Page 2 has no commands and is left out.
    EXPECT_EQ(pageBytes(), (ByteArray{1, 0, 0, 1, 2, 0, 3, 0, 5, 0, 15}));
    EXPECT_EQ(pages->GetPageNdx(keypad->ID()), 4);
}

class SarvelZoneKeypadTbl : public SarvelGTLPageTbl {
protected:
    std::shared_ptr<CXferSarvelZneKdTbl> zk;

    void buildAll()
    {
        build();
        zk = MSarvelXferGlobals::XferKeypadTbl();
        zk->Clear();
        zk->CreateXferTbl();
    }
    void TearDown() override
    {
        zk.reset();
        SarvelGTLPageTbl::TearDown();
    }
    ByteArray keypadBytes() const
    {
        const auto t = zk->XferKeypadTbl();
        EXPECT_EQ(t->XferTblType, 65);
        return t->XferTblData();
    }
    ByteArray zoneBytes() const
    {
        const auto t = zk->XferZoneTbl();
        EXPECT_EQ(t->XferTblType, 77);
        return t->XferTblData();
    }
};

TEST_F(SarvelZoneKeypadTbl, NoKeypadCommands)
{
    buildAll();
    EXPECT_EQ(keypadBytes(), (ByteArray{1, 0, 0, 0}));
    EXPECT_EQ(zoneBytes(), (ByteArray{1, 0, 0}));
}

TEST_F(SarvelZoneKeypadTbl, ASingleKeypadAnswersOnFourPositions)
{
    key(*keypad->CreatePage(1), 1, 1);
    buildAll();
    ASSERT_EQ(pages->GetPageNdx(keypad->ID()), 4);
    // The one keypad is entered for positions 0 to 3, each with the same page offset 4. The head's
    // last byte counts these entries, not keypads or zones.
    EXPECT_EQ(keypadBytes(), (ByteArray{1, 0, 0, 4, 4, 0, 1, 2, 3, 0, 4, 0, 4, 0, 4, 0, 4}));
    EXPECT_EQ(zoneBytes(), (ByteArray{1, 0, 1, 0, 4}));

    // A second build on the same instance starts afresh.
    const ByteArray first = keypadBytes();
    zk->Clear();
    zk->CreateXferTbl();
    EXPECT_EQ(keypadBytes(), first);
    EXPECT_EQ(zoneBytes(), (ByteArray{1, 0, 1, 0, 4}));
}

TEST_F(SarvelZoneKeypadTbl, SeveralKeypadsAndHighZones)
{
    auto z2 = P().CreateZone(2);
    auto k1 = z2->CreateKeypad(1);
    auto k3 = z2->CreateKeypad(3);
    // This keypad has no commands and must not appear. With two others in use, the zone is not
    // spread over four positions either.
    z2->CreateKeypad(4);
    key(*k1->CreatePage(1), 1, 1);
    key(*k3->CreatePage(1), 1, 2);
    auto z16 = P().CreateZone(16);
    key(*z16->CreateKeypad(1)->CreatePage(1), 1, 3);
    buildAll();
    const std::uint16_t a = pages->GetPageNdx(k1->ID());
    const std::uint16_t b = pages->GetPageNdx(k3->ID());
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    const ByteArray kb = keypadBytes();
    // Zone 2's record: two entries; zone 16's: four; the total counts entries.
    ASSERT_GE(kb.size(), 4u + 7u);
    EXPECT_EQ((ByteArray(kb.begin() + 4, kb.begin() + 11)), (ByteArray{2, 0, 2, hi(a), lo(a), hi(b), lo(b)}));
    EXPECT_EQ(kb[3], 6);
    const ByteArray zb = zoneBytes();
    // Zone n has its word at 3 + 2 * (n - 1), so a table reaching zone 16 has 3 + 2 * 16 = 35
    // bytes. Unused zones in between keep a word of 0.
    ASSERT_EQ(zb.size(), 35u);
    EXPECT_EQ(zb[2], 2);
    EXPECT_EQ(zb[3], 0);
    EXPECT_EQ(zb[4], 0);
    EXPECT_EQ(zb[5], 0);
    EXPECT_EQ(zb[6], 4);
    // Zone 2's record takes 1 + 2 + 2 * 2 = 7 bytes from offset 4, so zone 16's starts at 11.
    EXPECT_EQ(zb[34], 11);
}

} // namespace
