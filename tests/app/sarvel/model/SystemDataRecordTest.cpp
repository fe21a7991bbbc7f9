// The eight-zone system data record: where the settings object finds the two
// records, how it completes short ones, and that its changes reach the
// project file at once.
#include "tests/app/sarvel/model/SystemSettingsFixture.h"

#include "app/shell/DefaultProjectContent.h"

namespace {

using namespace sarveltest;

// Every byte of a new record, written out by its fields.
ByteArray expectedDefault()
{
    // Positions that are not set below stay zero, among them the router-use flags at 120 and 162
    // and the first tuner output at 204.
    ByteArray r(205, 0);
    // Takes positions counted from 1 with both ends included, so set(5, 12, 25) fills offsets 4 to
    // 11, one group code per zone of the unit.
    auto set = [&](int first, int last, int v) {
        for (int i = first; i <= last; ++i)
            r[static_cast<std::size_t>(i - 1)] = static_cast<std::uint8_t>(v);
    };
    set(1, 1, 3);
    set(5, 12, 25);
    set(86, 86, 6);
    set(87, 94, 48);
    // Both system ports start with the same five codes: baud, data bits, stop bits, parity and
    // input processing.
    const int port[] = {5, 3, 0, 2, 1};
    for (int i = 0; i < 5; ++i) {
        set(108 + i, 108 + i, port[i]);
        set(115 + i, 115 + i, port[i]);
    }
    set(121, 121, 255);
    set(122, 129, 5);
    set(130, 137, 2);
    set(138, 145, 3);
    set(154, 161, 1);
    set(163, 163, 255);
    set(164, 171, 5);
    set(172, 179, 2);
    set(180, 187, 3);
    set(196, 203, 1);
    set(205, 205, 1);
    return r;
}

// The settings object completes the records when it is constructed, so these tests first put
// chosen rows in the file and only then make a new one. They compare memory with the stored row to
// show that each change was also saved.
class SystemDataRecord : public SystemSettingsTest {
protected:
    // Stores the records as given (empty: no row), then reads the project
    // again without a settings object.
    void storeRecords(const ByteArray &r1, const ByteArray &r2)
    {
        // The fixture's settings object has to go first, so that the one a test makes later is the
        // one that meets the records stored here.
        settings.reset();
        remove(12, QStringLiteral("F56 > 0"));
        for (std::int32_t n : {1, 2}) {
            const ByteArray &bytes = n == 1 ? r1 : r2;
            auto buffer = P().SystemDataList().SystemData(n);
            // An empty argument leaves the buffer cleared and unsaved, so after the reload there
            // is no row for that record.
            buffer->Clear();
            if (!bytes.empty()) {
                buffer->AddBytes(bytes);
                ASSERT_NE(P().SystemDataList().Save(n), 0);
            }
        }
        // Reading the project again makes memory reflect the file alone. A failed assertion in
        // here ends only this helper, which is why callers check HasFatalFailure before going on.
        reloadProject();
    }
};

TEST_F(SystemDataRecord, ANewRecordHoldsTheDefaultsOfEveryField)
{
    EXPECT_EQ(CSarvelSystemSettings::DefaultRecord(), expectedDefault());
    // The project writer has its own source for this record, and the two must change together.
    EXPECT_EQ(CSarvelSystemSettings::DefaultRecord(), orvo::shell::DefaultSystemRecord(96));
}

TEST_F(SystemDataRecord, CompleteRecordsAreTakenAsTheyAreEvenWithAShortSecondRecord)
{
    ByteArray r1 = expectedDefault();
    // Offset 85 is position 86, the back light; 9 differs from the default 6, so a record replaced
    // by defaults would be noticed.
    r1[85] = 9;
    const ByteArray r2(30, 7);
    storeRecords(r1, r2);
    if (HasFatalFailure())
        return;
    mark();
    settings = std::make_unique<CSarvelSystemSettings>();
    // Only the length of the first record decides whether anything is completed: it has all 205
    // bytes, so the 30-byte second record is neither extended nor saved.
    EXPECT_FALSE(savedSinceMark(1));
    EXPECT_FALSE(savedSinceMark(2));
    EXPECT_EQ(storedRecord(2), r2);
    EXPECT_EQ(settings->BackLight(), 9);
}

TEST_F(SystemDataRecord, WithoutRowsBothRecordsAreMadeFromTheDefaultsAndStored)
{
    storeRecords({}, {});
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(rows(12, {"F56"}).empty());
    settings = std::make_unique<CSarvelSystemSettings>();
    for (std::int32_t n : {1, 2}) {
        EXPECT_EQ(memoryRecord(n), expectedDefault()) << n;
        EXPECT_EQ(storedRecord(n), expectedDefault()) << n;
    }
}

TEST_F(SystemDataRecord, AShortFirstRecordKeepsItsBytesAndGainsTheMissingDefaults)
{
    ByteArray r1(120);
    // Counting values from 1 to 120 make any shifted or overwritten byte visible.
    for (std::size_t i = 0; i < r1.size(); ++i)
        r1[i] = static_cast<std::uint8_t>(i + 1);
    const ByteArray r2(50, 9);
    storeRecords(r1, r2);
    if (HasFatalFailure())
        return;
    settings = std::make_unique<CSarvelSystemSettings>();
    const ByteArray defaults = expectedDefault();
    // The missing part starts at position 121, the default router port of port 0, and runs to 205,
    // which is 85 bytes.
    const ByteArray tail(defaults.begin() + 120, defaults.end());
    ASSERT_EQ(tail.size(), 85u);
    EXPECT_EQ(tail.front(), 255);
    ByteArray want1 = r1;
    want1.insert(want1.end(), tail.begin(), tail.end());
    // The second record gains the same bytes after its own, whatever its
    // length.
    ByteArray want2 = r2;
    want2.insert(want2.end(), tail.begin(), tail.end());
    EXPECT_EQ(memoryRecord(1), want1);
    EXPECT_EQ(storedRecord(1), want1);
    EXPECT_EQ(memoryRecord(2), want2);
    EXPECT_EQ(storedRecord(2), want2);
}

TEST_F(SystemDataRecord, ASystemWideSettingChangesBothRecordsAndAZoneSettingOnlyItsUnitsRecord)
{
    settings->SetBackLight(9);
    expectBoth(86, 9);
    const ByteArray before1 = memoryRecord(1);
    ByteArray want2 = memoryRecord(2);
    settings->SetGroupCode(12, 77);
    // Zone 12 is the fourth zone of unit 2, and group codes start at position 5, so its code is at
    // position 8 of record 2.
    want2[8 - 1] = 77;
    EXPECT_EQ(memoryRecord(1), before1);
    EXPECT_EQ(memoryRecord(2), want2);
    // Reading back from the file shows that both changes were saved by the setters themselves,
    // with no separate save call.
    reloadProject();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(memoryRecord(2), want2);
    EXPECT_EQ(memoryRecord(1), before1);
}

TEST_F(SystemDataRecord, InstancesShareTheProjectsRecordsAcrossARead)
{
    // Settings objects keep no copy of their own that could go stale: this one sees what the other
    // writes, what is poked into memory and what a new read brings in.
    CSarvelSystemSettings other;
    settings->SetBackLight(3);
    EXPECT_EQ(other.BackLight(), 3);
    // A change in memory that was never saved is gone after the project is
    // read again; the existing instance sees the bytes read.
    poke(1, 86, 200);
    EXPECT_EQ(other.BackLight(), 200);
    // The file still holds the 3 that SetBackLight saved, so the poked 200 is replaced.
    ASSERT_EQ(P().SystemDataList().ReadData(), 0);
    EXPECT_EQ(other.BackLight(), 3);
    EXPECT_EQ(settings->BackLight(), 3);
}

TEST_F(SystemDataRecord, AValueThatIsNoByteLeavesItsByteButTheRecordsAreStillSaved)
{
    mark();
    settings->SetBackLight(300);
    // The default 6 is still there, since 300 does not fit a byte.
    expectBoth(86, 6);
    EXPECT_TRUE(savedSinceMark(1));
    EXPECT_TRUE(savedSinceMark(2));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CSarvelSystemSettings.BackLight")));
    EXPECT_TRUE(log().contains(QStringLiteral("Error No: 6")));
}

TEST_F(SystemDataRecord, TheMacroTestReadsThePortSettingsAsPlainFlags)
{
    // The values differ from the router defaults 5, 3, 0 and 2, so the view cannot pass by
    // returning those.
    settings->SetRouterRs232Settings(1, 2, {7, 2, 1, 0, 0});
    settings->SetUsesExpandedPort(1, true);
    const ISarvelTestSettings &view = settings->TestSettings();
    const SarvelRs232Settings port = view.Rs232Settings(0);
    // Input processing is a plain bool in this view, where the settings object's own getters use
    // -1 for on. Port 0 still has its default byte of 1, hence true; the router port was written
    // with 0, hence false.
    EXPECT_EQ(std::tie(port.BaudRate, port.DataBits, port.StopBits, port.Parity, port.ProcessInput),
              std::make_tuple(5, 3, 0, 2, true));
    const SarvelRs232Settings router = view.RouterRs232Settings(1, 2);
    EXPECT_EQ(std::tie(router.BaudRate, router.DataBits, router.StopBits, router.Parity, router.ProcessInput),
              std::make_tuple(7, 2, 1, 0, false));
    EXPECT_TRUE(view.UsesExpandedPort(1));
    EXPECT_FALSE(view.UsesExpandedPort(0));
}

} // namespace
