// The paging (door bell) settings of the eight-zone system settings.
#include "tests/app/sarvel/model/SystemSettingsFixture.h"

namespace {

using namespace sarveltest;

// Byte 96 holds the paging flags, 97 and 98 the sense and audio sources, 99 to 106 one action for
// each of a unit's eight zones, and 114 the duration. The tests set values through the settings
// object and check both the raw bytes and what the getters make of them.
class PagingSettings : public SystemSettingsTest {};

TEST_F(PagingSettings, SenseSourcesAboveSevenUseTheControlTypeBit)
{
    struct Case {
        std::int32_t source;
        std::uint8_t stored;
        bool typeBit;
    };
    // The order of the cases matters because they share one settings object: 16 after 15 shows the
    // type bit being cleared, and 12 after 3 shows it being set again. Sources 8 to 15 are stored
    // less 8, so 12 becomes 4 with bit 1 of byte 96 set, while 16 is stored whole.
    for (const Case &c : {Case{8, 0, true}, Case{15, 7, true}, Case{16, 16, false}, Case{255, 255, false},
                          Case{3, 3, false}, Case{12, 4, true}}) {
        SCOPED_TRACE(c.source);
        settings->SetPagingSenseSource(c.source);
        expectBoth(97, c.stored);
        for (std::int32_t n : {1, 2})
            EXPECT_EQ(bit(n, 96, 1), c.typeBit);
        EXPECT_EQ(settings->PagingSenseSource(), c.source);
    }
    // After 12, a source of 3 clears the bit again in both records.
    settings->SetPagingSenseSource(3);
    EXPECT_FALSE(bit(2, 96, 1));
    EXPECT_EQ(settings->PagingSenseSource(), 3);
}

TEST_F(PagingSettings, AValueThatIsNoByteKeepsItsByteButTheRestRunsAndSaves)
{
    settings->SetPagingSenseSource(12);
    settings->SetPagingAudioSource(4);
    mark();
    settings->SetPagingAudioSource(256);
    expectBoth(98, 4);
    EXPECT_TRUE(savedSinceMark(1));
    EXPECT_TRUE(savedSinceMark(2));
    mark();
    // Byte 97 keeps the 4 that source 12 left there, yet the type bit that 12 had set is still
    // cleared in both records.
    settings->SetPagingSenseSource(300);
    expectBoth(97, 4);
    EXPECT_FALSE(bit(1, 96, 1));
    EXPECT_FALSE(bit(2, 96, 1));
    EXPECT_TRUE(savedSinceMark(2));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelSystemSettings.m_SetPagingSenseSource")));
}

TEST_F(PagingSettings, EnablingSetsItsDefaultsEveryTimeAndDisablingClearsAllButTheDuration)
{
    settings->SetPagingEnabled(true);
    expectBoth(96, 1);
    expectBoth(97, 6);
    expectBoth(98, 7);
    EXPECT_TRUE(settings->PagingEnabled());
    settings->SetPageSwitchType(1);
    settings->SetPagingDuration(30);
    settings->SetPagingSenseSource(2);
    settings->SetPagingAudioSource(255);
    settings->SetZonePageSetup(3, 5);
    settings->SetZonePageSetup(11, 3);
    // Enabling while already enabled puts the sources back to 6 and 7 but leaves switch type,
    // duration and zone actions as they were.
    settings->SetPagingEnabled(true);
    EXPECT_EQ(settings->PagingSenseSource(), 6);
    EXPECT_EQ(settings->PagingAudioSource(), 7);
    EXPECT_EQ(settings->PageSwitchType(), 1);
    EXPECT_EQ(settings->PagingDuration(), 30);
    EXPECT_EQ(settings->ZonePageSetup(3), 5);

    settings->SetPagingEnabled(false);
    for (std::int32_t at = 96; at <= 106; ++at)
        expectBoth(at, 0);
    // The duration value outlives disabling, although its flag in byte 96 is now zero.
    expectBoth(114, 30);
    EXPECT_FALSE(settings->PagingEnabled());
    for (std::int32_t z = 1; z <= 16; ++z)
        EXPECT_EQ(settings->ZonePageSetup(z), 0) << z;
}

TEST_F(PagingSettings, SwitchTypeAndDuration)
{
    // The switch type is a single flag, bit 2 of byte 96, so 5 reads back as 1.
    settings->SetPageSwitchType(5);
    EXPECT_EQ(settings->PageSwitchType(), 1);
    EXPECT_TRUE(bit(1, 96, 2) && bit(2, 96, 2));
    settings->SetPageSwitchType(0);
    EXPECT_EQ(settings->PageSwitchType(), 0);
    settings->SetPagingDuration(5);
    expectBoth(114, 5);
    EXPECT_TRUE(bit(1, 96, 3) && bit(2, 96, 3));
    // A duration of 0 also drops bit 3 of byte 96, which any caller changing byte 114 must keep in
    // step.
    settings->SetPagingDuration(0);
    expectBoth(114, 0);
    EXPECT_FALSE(bit(1, 96, 3) || bit(2, 96, 3));
    // Each record's own other bits stay.
    poke(2, 96, 0x10);
    // Bit 2 is worth 0x04, so record 2 goes from 0x10 to 0x14. Copying record 1's flag byte across
    // would lose the 0x10.
    settings->SetPageSwitchType(1);
    EXPECT_EQ(mem(2, 96), 0x14);
    EXPECT_EQ(mem(1, 96), 0x04);
}

TEST_F(PagingSettings, AZonesPageActionLivesInTheRecordOfItsUnit)
{
    mark();
    // Zone 9 is the first zone of unit 2, hence byte 99 of record 2; zone 8 below is the last of
    // unit 1, byte 106.
    settings->SetZonePageSetup(9, 1);
    EXPECT_EQ(mem(2, 99), 1);
    EXPECT_EQ(mem(1, 99), 0);
    EXPECT_TRUE(savedSinceMark(2));
    EXPECT_FALSE(savedSinceMark(1));
    EXPECT_EQ(stored(2, 99), 1);
    mark();
    settings->SetZonePageSetup(8, 5);
    EXPECT_EQ(mem(1, 106), 5);
    EXPECT_EQ(mem(2, 106), 0);
    EXPECT_TRUE(savedSinceMark(1));
    EXPECT_FALSE(savedSinceMark(2));
    EXPECT_EQ(settings->ZonePageSetup(9), 1);
    EXPECT_EQ(settings->ZonePageSetup(1), 0);
    EXPECT_EQ(settings->ZonePageSetup(16), 0);
    // A zone outside 1 to 16 has no place: nothing is written.
    const ByteArray before1 = memoryRecord(1), before2 = memoryRecord(2);
    settings->SetZonePageSetup(17, 5);
    settings->SetZonePageSetup(0, 5);
    // By the same sum zone 0 would fall on byte 98, the audio source, so the whole records are
    // compared.
    EXPECT_EQ(memoryRecord(1), before1);
    EXPECT_EQ(memoryRecord(2), before2);
    EXPECT_EQ(settings->ZonePageSetup(17), 0);
}

} // namespace
