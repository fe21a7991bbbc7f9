// The four-zone system settings: the two system-data records as the new
// project holds them, every setting's bytes and bits in the record of its
// unit, the mirrored bytes, the modes, the zone links in both numberings,
// and what the file holds once it is closed and opened again.
#include "tests/app/lunet/model/LunetFixture.h"

#include "app/foundation/CByteArray.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/store/MTblSystemData.h"

namespace lunettest {
namespace {

using orvo::lunet::CLunetSystemSettings;

// Drives one CLunetSystemSettings object and compares the whole records of unit 1 (zones 1 to 4)
// and unit 2 (zones 5 to 8) with expected arrays. Expectations usually start from defaultRecord,
// the bytes of a new project, and change just what a setter should touch, so a stray write to
// another byte fails too. expectRecords checks memory, reloads and then checks the file, and the
// same settings object has to go on working after that reload. Byte numbers given to setBit and
// Bit count from 1, while array indexes count from 0.
ByteArray defaultRecord()
{
    ByteArray r(42, 0);
    // Bit 0 is whole-house mode and bit 1 is IR routing, so 3 has both on. Bit 2 marks an expanded
    // system, and bit 3 turns up in record 1 alone.
    r[0] = 3;
    // Two bits per zone of the unit, the first zone lowest: 170 is binary 10 10 10 10, two keypads
    // for each zone.
    r[2] = 170;
    // Group codes of the unit's four zones. Zone 7 is the third zone of unit 2, so its code is
    // byte 7, index 6, of record 2.
    for (int b = 5; b <= 8; ++b)
        r[b - 1] = 20;
    r[20] = 6;
    // Primary contrasts fill bytes 22 to 25 and secondary ones bytes 26 to 29, so the secondary
    // contrast of zone 2 is byte 27, index 26.
    for (int b = 22; b <= 29; ++b)
        r[b - 1] = 38;
    // One byte per sense input. The byte is a code and not the type itself: 48 reads as type 3,
    // and type 5 is stored as 127.
    for (int b = 30; b <= 33; ++b)
        r[b - 1] = 48;
    // Outputs 3, 4 and 5 take two bits each from bit 0 up, so 63 gives all three intensity 3.
    // Output 4 set to 1 makes it 11 01 11, which is 55.
    r[33] = 63;
    return r;
}

class SystemSettingsTest : public LunetTest {
protected:
    void SetUp() override
    {
        LunetTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so the failure has to be
        // tested here before the settings are built on a project that may not be open.
        if (HasFatalFailure())
            return;
        settings = std::make_unique<CLunetSystemSettings>();
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, before the base class takes its own state down.
        settings.reset();
        LunetTest::TearDown();
    }
    // Looks the record up afresh through P() and returns a copy, so the result stays valid when
    // the project is reloaded.
    ByteArray live(std::int32_t record) { return P().SystemDataList().SystemData(record)->ByteArray(); }
    // Both records, in memory and, after a reload, in the file.
    void expectRecords(const ByteArray &one, const ByteArray &two)
    {
        EXPECT_EQ(live(1), one);
        EXPECT_EQ(live(2), two);
        // From here on the comparison is with the file. Callers may keep using the settings object
        // afterwards, but not anything they fetched from the old project.
        reload();
        EXPECT_EQ(stored(1), one);
        EXPECT_EQ(stored(2), two);
        EXPECT_EQ(live(1), one) << "the settings' buffers are read again";
    }
    // Takes the byte from 1 and the bit from 0: setBit(r, 18, 2) ORs 4 into r[17]. It can only set
    // bits, so an expectation that needs one cleared starts again from a fresh record.
    static void setBit(ByteArray &r, int byte, int bit) { r[static_cast<std::size_t>(byte - 1)] |= (1u << bit); }

    std::unique_ptr<CLunetSystemSettings> settings;
};

TEST_F(SystemSettingsTest, NewProjectReadsItsDefaults)
{
    EXPECT_EQ(stored(1), defaultRecord());
    EXPECT_EQ(stored(2), defaultRecord());
    auto &s = *settings;
    EXPECT_FALSE(s.ExpandedSystem());
    EXPECT_TRUE(s.WholeHouseEnable());
    EXPECT_FALSE(s.PriorityLockout());
    EXPECT_TRUE(s.IRRoutingEnable());
    EXPECT_EQ(s.BackLight(), 6);
    for (std::int16_t z = 1; z <= 8; ++z) {
        SCOPED_TRACE(z);
        // Record 2 holds 170 in its keypad byte as well, but the count is offered for zones 1 to 4
        // only.
        EXPECT_EQ(s.KeyPadNumberPerZone(z), z <= 4 ? 2 : 0);
        EXPECT_EQ(s.ZoneGroupCode(z), 20);
        EXPECT_EQ(s.LCDContrast(z, true), 38);
        EXPECT_EQ(s.LCDContrast(z, false), 38);
        EXPECT_FALSE(s.Administrator(z));
        for (std::int16_t src = 1; src <= 4; ++src)
            EXPECT_FALSE(s.MonitorLockout(z, src));
        for (std::int16_t other = 1; other <= 8; ++other) {
            EXPECT_FALSE(s.DynamicZoneLinking(z, other));
            EXPECT_FALSE(s.StaticZoneLinking(z, other));
        }
    }
    for (std::int32_t sense = 1; sense <= 4; ++sense)
        EXPECT_EQ(s.SenseDebounce(sense), 3);
    for (std::int32_t out = 3; out <= 5; ++out)
        EXPECT_EQ(s.IrOutIntensity(out), 3);
}

TEST_F(SystemSettingsTest, ExpandingMarksTheMasterAndContractingKeepsTheMark)
{
    settings->SetExpandedSystem(true);
    EXPECT_TRUE(settings->ExpandedSystem());
    ByteArray one = defaultRecord(), two = defaultRecord();
    // 3 + 4 + 8 for unit 1 and 3 + 4 for unit 2: both records learn that the system is expanded,
    // but only the first gets bit 3.
    one[0] = 15;
    two[0] = 7;
    expectRecords(one, two);
    settings->SetExpandedSystem(false);
    EXPECT_FALSE(settings->ExpandedSystem());
    // Contracting takes away bit 2 alone, so unit 1 goes from 15 to 11 and does not return to its
    // default of 3.
    one[0] = 11;
    two[0] = 3;
    expectRecords(one, two);
}

// The two modes share one bit, so turning either on or off flips the other. Entering priority
// lockout keeps lockout and administrator bits that were set earlier, while leaving it by either
// setter wipes them in both records.
TEST_F(SystemSettingsTest, ModesAreOppositesAndWholeHouseCarriesNoLockout)
{
    auto &s = *settings;
    s.SetMonitorLockout(2, 3, true);
    s.SetMonitorLockout(6, 1, true);
    s.SetAdministrator(7, true);
    s.SetPriorityLockout(true);
    EXPECT_TRUE(s.PriorityLockout());
    EXPECT_FALSE(s.WholeHouseEnable());
    EXPECT_TRUE(s.MonitorLockout(2, 3)) << "lockout kept when priority lockout comes on";
    ByteArray one = defaultRecord(), two = defaultRecord();
    // With bit 0 off only IR routing remains, which is 2. Byte 2 goes to 255 in this mode and back
    // to 0 in whole-house mode.
    one[0] = two[0] = 2;
    one[1] = two[1] = 255;
    // Zones 2 and 6 are both the second zone of their unit and use byte 18, with source n at bit n
    // - 1. The administrator flag is bit 7 of the zone's byte, which for zone 7 is byte 19 of
    // record 2.
    setBit(one, 18, 2);
    setBit(two, 18, 0);
    setBit(two, 19, 7);
    expectRecords(one, two);

    s.SetWholeHouseEnable(true);
    EXPECT_TRUE(s.WholeHouseEnable());
    EXPECT_FALSE(s.PriorityLockout());
    for (std::int16_t z = 1; z <= 8; ++z) {
        EXPECT_FALSE(s.Administrator(z));
        for (std::int16_t src = 1; src <= 4; ++src)
            EXPECT_FALSE(s.MonitorLockout(z, src)) << z << "/" << src;
    }
    expectRecords(defaultRecord(), defaultRecord());

    s.SetWholeHouseEnable(false);
    EXPECT_TRUE(s.PriorityLockout());
    s.SetMonitorLockout(4, 4, true);
    s.SetPriorityLockout(false);
    EXPECT_TRUE(s.WholeHouseEnable());
    EXPECT_FALSE(s.MonitorLockout(4, 4)) << "leaving priority lockout clears the lockout";
    expectRecords(defaultRecord(), defaultRecord());

    s.SetIRRoutingEnable(false);
    EXPECT_FALSE(s.IRRoutingEnable());
    ByteArray noRouting = defaultRecord();
    noRouting[0] = 1;
    expectRecords(noRouting, noRouting);
}

// The cases build on each other: the project is not reset between them, and one and two gather
// every change so far. A new case therefore has to allow for what earlier ones left, as the two
// backlight cases do by writing the same byte in turn.
TEST_F(SystemSettingsTest, EachSettingWritesItsUnitsRecord)
{
    auto &s = *settings;
    ByteArray one = defaultRecord(), two = defaultRecord();
    // change calls the setter, expect makes the same change by hand in the arrays, and reads
    // checks the getter, often together with a neighbour that must stay as it was, such as the
    // zone in the same place of the other unit.
    struct Case {
        const char *what;
        std::function<void()> change;
        std::function<void()> expect;
        std::function<bool()> reads;
    } cases[] = {
        {"lockout of zone 6, source 2", [&] { s.SetMonitorLockout(6, 2, true); }, [&] { setBit(two, 18, 1); },
         [&] { return s.MonitorLockout(6, 2) && !s.MonitorLockout(2, 2); }},
        {"administrator zone 3", [&] { s.SetAdministrator(3, true); }, [&] { setBit(one, 19, 7); },
         [&] { return s.Administrator(3) && !s.Administrator(7); }},
        {"group code of zone 7", [&] { s.SetZoneGroupCode(7, 99); }, [&] { two[6] = 99; },
         [&] { return s.ZoneGroupCode(7) == 99 && s.ZoneGroupCode(3) == 20; }},
        {"group code of zone 1", [&] { s.SetZoneGroupCode(1, 0x4A); }, [&] { one[4] = 0x4A; },
         [&] { return s.ZoneGroupCode(1) == 0x4A && s.ZoneGroupCode(5) == 20; }},
        {"primary contrast of zone 5", [&] { s.SetLCDContrast(5, true, 77); }, [&] { two[21] = 77; },
         [&] { return s.LCDContrast(5, true) == 77 && s.LCDContrast(1, true) == 38; }},
        {"secondary contrast of zone 2", [&] { s.SetLCDContrast(2, false, 55); }, [&] { one[26] = 55; },
         [&] { return s.LCDContrast(2, false) == 55 && s.LCDContrast(2, true) == 38; }},
        {"intensity of output 4", [&] { s.SetIrOutIntensity(4, 1); }, [&] { one[33] = two[33] = 55; },
         [&] { return s.IrOutIntensity(4) == 1 && s.IrOutIntensity(3) == 3 && s.IrOutIntensity(5) == 3; }},
        {"de-bounce of sense 1", [&] { s.SetSenseDebounce(1, 5); }, [&] { one[29] = two[29] = 127; },
         [&] { return s.SenseDebounce(1) == 5; }},
        {"unknown de-bounce type", [&] { s.SetSenseDebounce(4, 9); }, [&] { one[32] = two[32] = 48; },
         [&] { return s.SenseDebounce(4) == 3; }},
        {"keypads of zone 3", [&] { s.SetKeyPadNumberPerZone(3, 1); }, [&] { one[2] = 154; },
         [&] { return s.KeyPadNumberPerZone(3) == 1 && s.KeyPadNumberPerZone(4) == 2; }},
        {"backlight always on", [&] { s.SetBackLight(255); }, [&] { one[20] = two[20] = 255; },
         [&] { return s.BackLight() == 255; }},
        {"backlight always off", [&] { s.SetBackLight(0); }, [&] { one[20] = two[20] = 0; },
         [&] { return s.BackLight() == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        c.expect();
        EXPECT_TRUE(c.reads());
        EXPECT_EQ(live(1), one);
        EXPECT_EQ(live(2), two);
    }
    // The file is compared once, after the last case, since the loop looks at memory only.
    expectRecords(one, two);
}

TEST_F(SystemSettingsTest, ValuesWithoutAPlaceChangeNothing)
{
    auto &s = *settings;
    // Only outputs 3 to 5 have bits in the record. Other numbers read as 0 and writes to them are
    // dropped.
    EXPECT_EQ(s.IrOutIntensity(2), 0);
    s.SetIrOutIntensity(2, 1);
    s.SetIrOutIntensity(6, 2);
    EXPECT_EQ(s.SenseDebounce(0), 0);
    EXPECT_EQ(s.SenseDebounce(5), 0);
    s.SetSenseDebounce(0, 1);
    s.SetSenseDebounce(5, 1);
    EXPECT_EQ(s.KeyPadNumberPerZone(5), 0);
    s.SetKeyPadNumberPerZone(6, 3);
    s.SetMonitorLockout(2, 5, true);
    s.SetMonitorLockout(2, 0, true);
    EXPECT_FALSE(s.MonitorLockout(2, 0));
    // Refused: values beyond their fields, zones beyond the two units.
    s.SetIrOutIntensity(4, 4);
    // Keypad counts and intensities have two bits, so 3 is the largest value. A 5 cut down to its
    // low bits would be stored as 1, and the comparison at the end would show it.
    s.SetKeyPadNumberPerZone(1, 5);
    s.SetBackLight(256);
    s.SetBackLight(-1);
    // Just below, just above and negative: the zones have to be refused before they are turned
    // into a unit and an index.
    for (std::int16_t zone : {0, 9, -1}) {
        SCOPED_TRACE(zone);
        s.SetZoneGroupCode(zone, 1);
        s.SetLCDContrast(zone, true, 1);
        s.SetLCDContrast(zone, false, 1);
        s.SetMonitorLockout(zone, 1, true);
        s.SetAdministrator(zone, true);
        s.SetDynamicZoneLinking(zone, 1, true);
        s.SetStaticZoneLinking(2, zone, true);
        EXPECT_EQ(s.ZoneGroupCode(zone), 0);
        EXPECT_EQ(s.LCDContrast(zone, true), 0);
        EXPECT_FALSE(s.DynamicZoneLinking(zone, 1));
    }
    expectRecords(defaultRecord(), defaultRecord());
    // Refusals are not silent: at least these two methods leave their name in the log.
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetSystemSettings.BackLight")));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.CLunetSystemSettings.ZoneGroupCode")));
}

TEST_F(SystemSettingsTest, StoredBytesOutsideTheTableReadAsTypeThree)
{
    ByteArray one = defaultRecord();
    one[29] = 20;
    // Goes straight to the table, past the settings and the project in memory, so a reload is
    // needed before the byte can be read.
    ASSERT_EQ(MTblSystemData::f_SaveSystemData(1, one), 1);
    reload();
    EXPECT_EQ(CLunetSystemSettings().SenseDebounce(1), 3);
}

TEST_F(SystemSettingsTest, MissingAndShortRecordsKeepTheirLength)
{
    // Removes the row of record 2; the result of 1 confirms that exactly one row went, without
    // which the rest would test nothing.
    ASSERT_EQ(remove(12, QStringLiteral("F56 = 2")), 1);
    const ByteArray whole = defaultRecord();
    ByteArray shortOne(whole.begin(), whole.begin() + 10);
    ASSERT_EQ(MTblSystemData::f_SaveSystemData(1, shortOne), 1);
    reload();
    settings = std::make_unique<CLunetSystemSettings>();
    auto &s = *settings;
    for (std::int16_t z = 5; z <= 8; ++z) {
        EXPECT_EQ(s.ZoneGroupCode(z), 0);
        EXPECT_EQ(s.LCDContrast(z, true), 0);
        EXPECT_FALSE(s.Administrator(z));
    }
    EXPECT_EQ(s.BackLight(), 0) << "beyond the short record";
    s.SetZoneGroupCode(5, 9);
    reload();
    EXPECT_EQ(stored(1), shortOne);
    // The missing record is created just long enough for byte 5, with zeros before it, and the
    // short record of the other unit is left alone.
    EXPECT_EQ(stored(2), (ByteArray{0, 0, 0, 0, 9}));
    s.SetBackLight(200);
    ByteArray longer = shortOne;
    // The backlight is byte 21 and goes to both units, so both records grow to 21 bytes,
    // zero-filled, and not to the full 42.
    longer.resize(21, 0);
    longer[20] = 200;
    ByteArray two(21, 0);
    two[4] = 9;
    two[20] = 200;
    expectRecords(longer, two);
}

// ---- Zone links

struct Bit {
    // The record is 1 or 2, the byte counts from 1 and the bit from 0, as setBit expects.
    int record, byte, bit;
};

// A record numbers its own unit's zones 1 to 4 and the other unit's 5 to 8, so record 2 knows zone
// 5 as 1 and zone 1 as 5. Dynamic links of number n are in byte n + 8 up to 4 and n + 30 above,
// one bit per partner, and each zone of the pair names the other.
TEST_F(SystemSettingsTest, OnePairIsStoredInBothNumberings)
{
    // The pair 2-7 in record 1 is byte 10 bit 6 and byte 37 bit 1. In record 2 the zones are
    // numbers 6 and 3, which gives byte 36 bit 2 and byte 11 bit 5.
    struct Case {
        std::int16_t a, b;
        std::vector<Bit> bits;
    } cases[] = {
        {1, 5, {{1, 9, 4}, {1, 35, 0}, {2, 9, 4}, {2, 35, 0}}},
        {1, 2, {{1, 9, 1}, {1, 10, 0}, {2, 35, 5}, {2, 36, 4}}},
        {2, 7, {{1, 10, 6}, {1, 37, 1}, {2, 36, 2}, {2, 11, 5}}},
    };
    for (const Case &c : cases) {
        // Dynamic goes first and is not removed before the static link is set, so the second pass
        // also shows that the old bits disappear from both records.
        for (bool dynamic : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1-%2 %3").arg(c.a).arg(c.b).arg(dynamic).toStdString());
            if (dynamic)
                settings->SetDynamicZoneLinking(c.a, c.b, true);
            else
                settings->SetStaticZoneLinking(c.a, c.b, true);
            ByteArray one = defaultRecord(), two = defaultRecord();
            // Static link bytes lie four places after the dynamic ones.
            for (const Bit &bit : c.bits)
                setBit(bit.record == 1 ? one : two, dynamic ? bit.byte : bit.byte + 4, bit.bit);
            EXPECT_EQ(settings->DynamicZoneLinking(c.a, c.b), dynamic);
            EXPECT_EQ(settings->DynamicZoneLinking(c.b, c.a), dynamic);
            EXPECT_EQ(settings->StaticZoneLinking(c.b, c.a), !dynamic);
            expectRecords(one, two);
        }
        settings->SetStaticZoneLinking(c.a, c.b, false);
        expectRecords(defaultRecord(), defaultRecord());
    }
}

TEST_F(SystemSettingsTest, ALinkOfOneKindReplacesTheOther)
{
    auto &s = *settings;
    s.SetStaticZoneLinking(1, 3, true);
    s.SetDynamicZoneLinking(1, 3, true);
    EXPECT_FALSE(s.StaticZoneLinking(1, 3));
    EXPECT_FALSE(s.StaticZoneLinking(3, 1));
    s.SetDynamicZoneLinking(1, 3, false);
    EXPECT_FALSE(s.DynamicZoneLinking(3, 1));
    EXPECT_FALSE(s.StaticZoneLinking(1, 3)) << "the static link is not restored";
    expectRecords(defaultRecord(), defaultRecord());
    // Unlinking one kind leaves the other.
    s.SetDynamicZoneLinking(2, 4, true);
    s.SetStaticZoneLinking(2, 4, false);
    EXPECT_TRUE(s.DynamicZoneLinking(4, 2));
}

TEST_F(SystemSettingsTest, LinkAllCoversTheZonesInUse)
{
    auto &s = *settings;
    s.ZoneLinkAllDynamic();
    ByteArray one = defaultRecord(), two = defaultRecord();
    // Zones 1 to 4 each link to the other three: 14 is binary 1110, everyone but zone 1.
    for (auto [byte, value] : {std::pair(9, 14), {10, 13}, {11, 11}, {12, 7}})
        one[byte - 1] = static_cast<std::uint8_t>(value);
    // Record 2 sees the same zones as 5 to 8, so the masks move up four bits: 14 becomes 224.
    for (auto [byte, value] : {std::pair(35, 224), {36, 208}, {37, 176}, {38, 112}})
        two[byte - 1] = static_cast<std::uint8_t>(value);
    expectRecords(one, two);

    s.SetExpandedSystem(true);
    s.ZoneLinkAllDynamic();
    one[0] = 15;
    two[0] = 7;
    for (int z = 1; z <= 8; ++z) {
        // All eight bits but the zone's own: zone 1 gives 254 and zone 8 gives 127. With all zones
        // linked both numberings produce the same bytes.
        const auto all = static_cast<std::uint8_t>(0xFF & ~(1 << (z - 1)));
        one[static_cast<std::size_t>((z <= 4 ? z + 8 : z + 30) - 1)] = all;
        two[static_cast<std::size_t>((z <= 4 ? z + 8 : z + 30) - 1)] = all;
    }
    expectRecords(one, two);

    s.ZoneLinkAllStatic();
    for (int z = 1; z <= 8; ++z) {
        for (auto *r : {&one, &two}) {
            (*r)[static_cast<std::size_t>((z <= 4 ? z + 8 : z + 30) - 1)] = 0;
            (*r)[static_cast<std::size_t>((z <= 4 ? z + 12 : z + 34) - 1)] =
                static_cast<std::uint8_t>(0xFF & ~(1 << (z - 1)));
        }
    }
    expectRecords(one, two);
    // The diagonal counts too: a zone is never linked to itself.
    for (std::int16_t a = 1; a <= 8; ++a)
        for (std::int16_t b = 1; b <= 8; ++b)
            EXPECT_EQ(s.StaticZoneLinking(a, b), a != b) << a << "/" << b;

    s.CleaAllZoneLink();
    one = defaultRecord();
    two = defaultRecord();
    one[0] = 15;
    two[0] = 7;
    expectRecords(one, two);
}

TEST_F(SystemSettingsTest, ClearingAndContractingDropOnlyTheirLinks)
{
    auto &s = *settings;
    s.SetExpandedSystem(true);
    s.SetDynamicZoneLinking(1, 3, true);
    s.SetStaticZoneLinking(2, 7, true);
    s.SetDynamicZoneLinking(5, 8, true);
    s.SetExpandedSystem(false);
    // A pair that reaches into the second unit can be set even on a contracted system, and
    // clearing all links then passes over it.
    s.SetStaticZoneLinking(1, 5, true);
    s.CleaAllZoneLink();
    EXPECT_FALSE(s.DynamicZoneLinking(1, 3));
    EXPECT_TRUE(s.StaticZoneLinking(1, 5)) << "zones 5 to 8 are not in use";
    ByteArray one = defaultRecord(), two = defaultRecord();
    one[0] = 11;
    // Static bytes this time, four above the dynamic ones: the pair 1-5 is byte 13 bit 4 and byte
    // 39 bit 0, the same in both records.
    for (const Bit &bit : std::vector<Bit>{{1, 13, 4}, {1, 39, 0}, {2, 13, 4}, {2, 39, 0}})
        setBit(bit.record == 1 ? one : two, bit.byte, bit.bit);
    expectRecords(one, two);

    // Contracting removes every link of zones 5 to 8 and keeps the others.
    s.SetExpandedSystem(true);
    s.SetDynamicZoneLinking(1, 3, true);
    s.SetDynamicZoneLinking(2, 7, true);
    s.SetExpandedSystem(false);
    EXPECT_TRUE(s.DynamicZoneLinking(1, 3));
    EXPECT_FALSE(s.DynamicZoneLinking(2, 7));
    EXPECT_FALSE(s.StaticZoneLinking(1, 5));
    one = defaultRecord();
    two = defaultRecord();
    one[0] = 11;
    // The pair 1-3 becomes 5-7 in record 2, hence byte 35 bit 6 and byte 37 bit 4.
    for (const Bit &bit : std::vector<Bit>{{1, 9, 2}, {1, 11, 0}, {2, 35, 6}, {2, 37, 4}})
        setBit(bit.record == 1 ? one : two, bit.byte, bit.bit);
    expectRecords(one, two);
}

} // namespace
} // namespace lunettest
