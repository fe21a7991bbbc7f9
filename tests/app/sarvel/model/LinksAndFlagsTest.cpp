// Zone links, monitor lockouts, per-zone settings and the system flags of the
// eight-zone system settings, on a primary and, expanded, a secondary unit.
#include "tests/app/sarvel/model/SystemSettingsFixture.h"

#include <functional>
#include <set>

namespace {

using namespace sarveltest;

// Checks settings kept as bytes in two records, record 1 for the primary unit and record 2 for the
// secondary. Links, whole-house mode and other system-wide values go to both records, while a
// zone's own settings go to its unit's record: zones 1 to 8 in the first, 9 to 16 in the second.
// mem reads a byte in memory and stored the saved one, and mark with savedSinceMark tells which
// records were saved in between. Exact byte and bit positions are pinned, so a field that moves
// fails here.
class LinksAndFlags : public SystemSettingsTest {
protected:
    // Every link bit set in both matrices, as (matrix byte, bit) pairs.
    std::set<std::pair<int, int>> linkBits(std::int32_t n)
    {
        std::set<std::pair<int, int>> out;
        // Bytes 13 to 44 are the dynamic matrix and 45 to 76 the static one. Zone i has two bytes,
        // from 2i + 11 or 2i + 43, the first for partners 1 to 8 and the second for 9 to 16. Zone
        // 2 linked dynamically to zone 5 is byte 15, bit 4.
        for (int at = 13; at <= 76; ++at)
            for (int b = 0; b < 8; ++b)
                if (bit(n, at, b))
                    out.insert({at, b});
        return out;
    }
};

TEST_F(LinksAndFlags, ALinkIsStoredBothWaysAndTheOtherKindIsCleared)
{
    settings->SetLinkStatic(2, 5, true);
    mark();
    settings->SetLinkDynamic(2, 5, true);
    const std::set<std::pair<int, int>> dynamic{{15, 4}, {21, 1}};
    // The whole set is compared, so this also proves that the static bits of the pair are gone.
    for (std::int32_t n : {1, 2})
        EXPECT_EQ(linkBits(n), dynamic) << n;
    EXPECT_TRUE(savedSinceMark(1) && savedSinceMark(2));
    EXPECT_EQ(storedRecord(2), memoryRecord(2));
    EXPECT_TRUE(settings->LinkDynamic(5, 2));
    EXPECT_FALSE(settings->LinkStatic(2, 5));

    // Partner 16 is bit 7 of zone 1's second static byte, 46; the way back is bit 0 of zone 16's
    // first, 75. Bytes 14 and 43 are the same places in the dynamic matrix.
    settings->SetLinkStatic(1, 16, true);
    EXPECT_TRUE(bit(1, 46, 7) && bit(2, 46, 7));
    EXPECT_TRUE(bit(1, 75, 0) && bit(2, 75, 0));
    EXPECT_FALSE(bit(1, 14, 7) || bit(1, 43, 0));
    EXPECT_TRUE(settings->LinkStatic(16, 1));

    // Writing false links the pair the other way.
    settings->SetLinkDynamic(3, 6, true);
    settings->SetLinkDynamic(3, 6, false);
    EXPECT_FALSE(settings->LinkDynamic(3, 6) || settings->LinkDynamic(6, 3));
    EXPECT_TRUE(settings->LinkStatic(3, 6) && settings->LinkStatic(6, 3));
    settings->ClearZoneLinking(6, 3);
    EXPECT_FALSE(settings->LinkStatic(3, 6) || settings->LinkStatic(6, 3));
}

TEST_F(LinksAndFlags, LinkingAllPairsCoversTheZonesInUse)
{
    settings->LinkAllDynamic();
    // Eight zones make 8 * 7 / 2 = 28 pairs. All partners fit the first byte of a row, so each
    // second byte must stay clear.
    std::set<std::pair<int, int>> want;
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j)
            if (i != j)
                want.insert({2 * i + 11, j - 1});
    EXPECT_EQ(want.size(), 56u) << "28 pairs both ways";
    EXPECT_EQ(linkBits(1), want);
    EXPECT_EQ(linkBits(2), want);
    settings->LinkAllStatic();
    for (int i = 1; i <= 8; ++i) {
        EXPECT_FALSE(settings->LinkStatic(i, i));
        for (int j = 1; j <= 8; ++j)
            EXPECT_EQ(settings->LinkStatic(i, j), i != j) << i << " " << j;
    }
    EXPECT_FALSE(settings->LinkDynamic(1, 2));

    // Expanded, all sixteen zones; unexpanded, the upper zones' links stay.
    settings->SetExpanded(true);
    settings->LinkAllDynamic();
    EXPECT_TRUE(settings->LinkDynamic(16, 1) && settings->LinkDynamic(9, 15));
    settings->SetExpanded(false);
    EXPECT_FALSE(settings->LinkDynamic(16, 1));
    settings->SetExpanded(true);
    settings->SetLinkDynamic(10, 12, true);
    // Byte 1 goes from 15 to 11. SetExpanded(false) would drop the upper links itself, so the flag
    // is taken out by hand to show that ClearAllZoneLink on an unexpanded system leaves zones 9 to
    // 16 alone.
    poke(1, 1, static_cast<std::uint8_t>(mem(1, 1) & ~4)); // the flag alone, links kept
    settings->ClearAllZoneLink();
    EXPECT_FALSE(settings->LinkDynamic(1, 2));
    EXPECT_TRUE(settings->LinkDynamic(10, 12));
}

TEST_F(LinksAndFlags, ClearingAllLinksOfAnExpandedSystem)
{
    settings->SetExpanded(true);
    settings->LinkAllStatic();
    settings->ClearAllZoneLink();
    EXPECT_TRUE(linkBits(1).empty());
    EXPECT_TRUE(linkBits(2).empty());
    EXPECT_EQ(storedRecord(1), memoryRecord(1));
}

TEST_F(LinksAndFlags, ExpandingMarksThePrimaryUnitAndContractingDropsTheUpperZonesLinks)
{
    settings->SetExpanded(true);
    // Unexpanded, the byte is 3 in both records. Expanding adds 4 to each and 8 to the primary
    // one: 3 + 4 + 8 = 15 against 3 + 4 = 7.
    EXPECT_EQ(mem(1, 1), 15);
    EXPECT_EQ(mem(2, 1), 7);
    EXPECT_EQ(stored(1, 1), 15);
    EXPECT_EQ(stored(2, 1), 7);
    EXPECT_TRUE(settings->Expanded());
    // Three of these links touch an upper zone and must go on contracting; the link of 3 and 5
    // must stay.
    settings->SetLinkDynamic(3, 12, true);
    settings->SetLinkDynamic(3, 5, true);
    settings->SetLinkStatic(9, 10, true);
    settings->SetLinkStatic(16, 2, true);
    settings->SetGroupCode(12, 7);
    settings->SetZonePageSetup(12, 3);
    settings->SetMonitorLockout(11, 4, true);

    settings->SetExpanded(false);
    expectBoth(1, 3);
    EXPECT_FALSE(settings->Expanded());
    EXPECT_FALSE(settings->LinkDynamic(12, 3));
    EXPECT_FALSE(settings->LinkDynamic(3, 12));
    EXPECT_FALSE(settings->LinkStatic(9, 10));
    EXPECT_FALSE(settings->LinkStatic(2, 16));
    EXPECT_TRUE(settings->LinkDynamic(3, 5) && settings->LinkDynamic(5, 3));
    // Bytes 29 to 44 and 61 to 76 are the rows of zones 9 to 16. The last loop takes the second
    // bytes in the rows of zones 1 to 8, 14 to 28 and 46 to 60, where partners 9 to 16 are kept.
    for (std::int32_t n : {1, 2}) {
        for (int at = 29; at <= 44; ++at)
            EXPECT_EQ(mem(n, at), 0) << at;
        for (int at = 61; at <= 76; ++at)
            EXPECT_EQ(mem(n, at), 0) << at;
        for (int at = 14; at <= 60; at += 2)
            if (at <= 28 || at >= 46)
                EXPECT_EQ(mem(n, at), 0) << at;
    }
    // The secondary unit's own settings stay for a later expansion.
    EXPECT_EQ(settings->GroupCode(12), 7);
    EXPECT_EQ(settings->ZonePageSetup(12), 3);
    EXPECT_TRUE(settings->MonitorLockout(11, 4));
    EXPECT_EQ(storedRecord(2), memoryRecord(2));
}

TEST_F(LinksAndFlags, WholeHouseModeClearsLockoutsAndAdministrators)
{
    settings->SetWholeHouseEnabled(false);
    expectBoth(3, 255);
    expectBoth(4, 255);
    EXPECT_FALSE(settings->WholeHouseEnabled());
    settings->SetMonitorLockout(2, 3, true);
    settings->SetMonitorLockout(9, 1, true);
    settings->SetAdministrator(4, true);
    settings->SetAdministrator(13, true);
    // Switching off what is already off must not clear the lockouts and administrators just set;
    // switching on does.
    settings->SetWholeHouseEnabled(false);
    EXPECT_TRUE(settings->MonitorLockout(2, 3));
    EXPECT_TRUE(settings->Administrator(13));

    settings->SetWholeHouseEnabled(true);
    EXPECT_TRUE(settings->WholeHouseEnabled());
    // Bytes 77 to 84 hold the lockouts, one byte for each zone of the unit, and 85 the
    // administrators, one bit for each.
    for (std::int32_t at = 77; at <= 85; ++at)
        expectBoth(at, 0);
    expectBoth(3, 0);
    expectBoth(4, 0);
    EXPECT_FALSE(settings->Administrator(4));
    EXPECT_FALSE(settings->MonitorLockout(9, 1));
    EXPECT_EQ(mem(1, 1) & 1, 1);
    EXPECT_EQ(mem(2, 1) & 1, 1);
}

TEST_F(LinksAndFlags, ZoneSettingsLiveInTheRecordOfTheZonesUnit)
{
    struct Case {
        const char *what;
        std::function<void()> set;
        std::int32_t record, at;
        std::uint8_t value;
    };
    // Places follow from the zone's number within its unit. Zone 12 is the fourth of the second
    // unit, so its group code is at 4 + 4 = 8; lockout 16/8 is at 76 + 8 = 84, bit 7. The cases
    // run in turn on the same records, but no two write the same byte, so whole values can be
    // compared.
    const std::vector<Case> cases = {
        {"lockout 9/1", [&] { settings->SetMonitorLockout(9, 1, true); }, 2, 77, 0x01},
        {"lockout 16/8", [&] { settings->SetMonitorLockout(16, 8, true); }, 2, 84, 0x80},
        {"lockout 3/2", [&] { settings->SetMonitorLockout(3, 2, true); }, 1, 79, 0x02},
        {"group 12", [&] { settings->SetGroupCode(12, 0x3C); }, 2, 8, 0x3C},
        {"group 1", [&] { settings->SetGroupCode(1, 0x11); }, 1, 5, 0x11},
        {"admin 10", [&] { settings->SetAdministrator(10, true); }, 2, 85, 0x02},
        {"loop-back 8", [&] { settings->SetZoneIRLoopBack(8, true); }, 1, 107, 0x80},
        {"pre-amp 15", [&] { settings->SetPreAmpVolSettings(15, 7); }, 2, 113, 0x40},
        {"music 0", [&] { settings->SetMusicServerEnabled(0, true); }, 2, 1, 0x13},
        {"music 1", [&] { settings->SetMusicServerEnabled(1, true); }, 1, 1, 0x13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ByteArray other = memoryRecord(3 - c.record);
        mark();
        c.set();
        EXPECT_EQ(mem(c.record, c.at), c.value);
        EXPECT_EQ(stored(c.record, c.at), c.value);
        EXPECT_TRUE(savedSinceMark(c.record));
        EXPECT_FALSE(savedSinceMark(3 - c.record));
        ByteArray now = memoryRecord(3 - c.record);
        // Copying the old value over takes the byte at kReserved out of the comparison. Positions
        // count from 1, the array from 0.
        now[kReserved - 1] = other[kReserved - 1];
        EXPECT_EQ(now, other);
    }
    // The setting is a single bit, so the 7 written reads back as 1. Zone 7 has the same bit in
    // the other record and still reads 0.
    EXPECT_EQ(settings->PreAmpVolSettings(15), 1);
    EXPECT_EQ(settings->PreAmpVolSettings(7), 0);
    EXPECT_EQ(settings->GroupCode(12), 0x3C);
    EXPECT_EQ(settings->GroupCode(4), 25);
    // Index 1 means the primary record, while 0, 2 and 5 reach the secondary one, so writing
    // through 5 clears what 0 reads.
    EXPECT_TRUE(settings->MusicServerEnabled(2));
    EXPECT_TRUE(settings->ZoneIRLoopBack(8));
    EXPECT_FALSE(settings->ZoneIRLoopBack(16));
    settings->SetMusicServerEnabled(5, false);
    EXPECT_FALSE(settings->MusicServerEnabled(0));
    EXPECT_TRUE(settings->MusicServerEnabled(1));
    // Zones and sources outside their ranges have no place.
    const ByteArray before1 = memoryRecord(1), before2 = memoryRecord(2);
    settings->SetMonitorLockout(17, 1, true);
    settings->SetMonitorLockout(1, 9, true);
    settings->SetAdministrator(0, true);
    EXPECT_EQ(memoryRecord(1), before1);
    EXPECT_EQ(memoryRecord(2), before2);
    EXPECT_FALSE(settings->MonitorLockout(1, 0));
}

TEST_F(LinksAndFlags, SystemWideBytes)
{
    settings->SetBackLight(255);
    expectBoth(86, 255);
    EXPECT_EQ(settings->BackLight(), 255);
    // Index n is kept at byte 86 + n, so 8 is at 94.
    settings->SetSenseDebounce(8, 127);
    expectBoth(94, 127);
    EXPECT_EQ(settings->SenseDebounce(8), 127);
    EXPECT_EQ(settings->SenseDebounce(1), 48);
    mark();
    // Index 0 would fall on byte 86, the back light, which is why that byte is checked again
    // below. Indexes outside 1 to 8 are not written and read as 0.
    settings->SetSenseDebounce(0, 5);
    settings->SetSenseDebounce(9, 5);
    EXPECT_FALSE(savedSinceMark(1));
    EXPECT_EQ(settings->SenseDebounce(0), 0);
    EXPECT_EQ(settings->SenseDebounce(9), 0);
    expectBoth(86, 255);
    // Routing is the bit of value 2 in byte 1: 3 becomes 1 and then 3 again, with the lowest bit
    // kept.
    settings->SetIrRoutingEnabled(false);
    EXPECT_FALSE(settings->IrRoutingEnabled());
    expectBoth(1, 1);
    settings->SetIrRoutingEnabled(true);
    expectBoth(1, 3);
}

} // namespace
