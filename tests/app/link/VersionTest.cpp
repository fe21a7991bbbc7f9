// Compiled on its own: its Outcome is also another link test's.
#include "LinkFixture.h"

#include "app/link/CLunetVersion.h"

#include <QDir>

#include <string>

namespace {

// Errors keep their codes in the order they were raised, and retrieved is a count and not a flag,
// so a second signal from one query shows up as 2.
struct Outcome {
    std::vector<std::int32_t> errors;
    int retrieved = 0;
};

// Fixture whose v and simulated unit share one port: a test sets the bytes the unit will report,
// runs query(), then reads the decoded values from v. Since v is built anew for each test, values
// such as BaseUnit() start at 0, which the failure tests rely on.
class Version : public LinkTest {
protected:
    Outcome query()
    {
        // Declared before scope, so it is destroyed after it: no connection can still write into
        // out once it is gone. Without scope, a second query() on the same v would also fire the
        // first call's lambdas, whose out no longer exists.
        Outcome out;
        QObject scope; // the connections end with this call
        QObject::connect(&v, &CLunetVersion::Error, &scope, [&](std::int32_t c) { out.errors.push_back(c); });
        QObject::connect(&v, &CLunetVersion::RetrievedVersion, &scope, [&] { ++out.retrieved; });
        v.GetLunetVersion();
        return out;
    }
    // An eight-zone answer: keypad pair k (0-based over zones and keypads)
    // is minor k + 1, major k % 3; zone controller 0x1A; IR bytes as given
    // under the count given.
    static Bytes sarvelReply(std::uint8_t irCount, const Bytes &ir)
    {
        // Model as high and low byte (0, 96 gives 96), then firmware as minor before major (10, 2
        // gives 2.10), then two filler bytes. The keypad pairs therefore start at index 6 and fill
        // 64 bytes.
        Bytes r{0, 96, 10, 2, 0xEE, 0xEE};
        for (int k = 0; k < 32; ++k) {
            r.push_back(static_cast<std::uint8_t>(k + 1));
            r.push_back(static_cast<std::uint8_t>(k % 3));
        }
        // Index 70 holds the zone controller, 72 the IR count and 74 the first IR byte. The count
        // is passed separately from the bytes so that a test can make the two disagree.
        r.insert(r.end(), {0x1A, 0xEE, irCount, 0xEE});
        r.insert(r.end(), ir.begin(), ir.end());
        return r;
    }
    QString dumpPath() const { return homeDir() + QStringLiteral("/Version.sarvel"); }
    Bytes dump() const
    {
        QFile f(dumpPath());
        // A missing file reads as empty, so comparing with a non-empty reply also proves that the
        // file was written.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        return Bytes(b.begin(), b.end());
    }
    CLunetVersion v{&comm};
};

TEST_F(Version, AnEightZoneAnswerIsDecodedAndDumpedAsReceived)
{
    const Bytes reply = sarvelReply(7, {1, 2, 3, 4, 5, 6, 7});
    unit->SetVersionReport(reply);
    const Outcome out = query();
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.retrieved, 1);
    EXPECT_EQ(v.BaseUnit(), 96);
    EXPECT_FLOAT_EQ(v.FirmwareVersion(), 2.10f);
    EXPECT_EQ(v.SarvelKeypadVersion(1, 1), "0.01");
    EXPECT_EQ(v.SarvelKeypadVersion(1, 4), "0.04"); // bytes 13 and 14
    EXPECT_EQ(v.SarvelKeypadVersion(2, 1), "1.05"); // bytes 15 and 16
    // Zone 8, keypad 4 is the last pair, k = 31: minor 32, major 31 % 3 = 1.
    EXPECT_EQ(v.SarvelKeypadVersion(8, 4), "1.32");
    EXPECT_EQ(v.HC05Version(), "1.A");
    // Five bytes make a row, and the line break follows the fifth at once, so seven bytes leave an
    // unfinished second row.
    EXPECT_EQ(v.UEIVersion(), "01 02 03 04 05 \r\n06 07 ");
    EXPECT_EQ(dump(), reply);
    EXPECT_FALSE(v.LinkObj().IsPortOpen());
    // The length is sent in one byte: 74 fixed bytes plus 7 IR bytes make 81.
    EXPECT_EQ(unit->FromPc(), cat({handshake(), {0x28, 0xA1, 0x11, static_cast<std::uint8_t>(reply.size()), 0x06,
                                                 0xFF, 0xFF, 0xFF}}));
}

TEST_F(Version, IrLibraryCountsOfZeroAndFive)
{
    // Six bytes under a count of five: 0x99 must not appear, and the full row still ends in a line
    // break.
    unit->SetVersionReport(sarvelReply(5, {0xAB, 0x0C, 0xFF, 0x10, 0x00, 0x99}));
    query();
    EXPECT_EQ(v.UEIVersion(), "AB 0C FF 10 00 \r\n");
    unit->SetVersionReport(sarvelReply(0, {0x55}));
    query();
    EXPECT_EQ(v.UEIVersion(), "");
    EXPECT_EQ(entries(), 0);
}

TEST_F(Version, CountsInTheReplyAreBoundedByItsLength)
{
    // The count claims 200 bytes but three follow. Those three are decoded, the query still counts
    // as retrieved, and one log entry records the mismatch.
    Bytes reply = sarvelReply(200, {0x31, 0x32, 0x33});
    unit->SetVersionReport(reply);
    const Outcome out = query();
    EXPECT_EQ(out.retrieved, 1);
    EXPECT_EQ(v.UEIVersion(), "31 32 33 ");
    EXPECT_EQ(v.HC05Version(), "1.A");
    EXPECT_EQ(logged("m_ProcessSarvelInfo"), 1);

    // Cut inside the keypads: what came before stays decoded.
    reply.resize(16);
    // Sixteen bytes are the six-byte header and five keypad pairs, so the last complete pair is k
    // = 4, zone 2 keypad 1: minor 5, major 1.
    unit->SetVersionReport(reply);
    EXPECT_EQ(query().retrieved, 1);
    EXPECT_EQ(v.SarvelKeypadVersion(2, 1), "1.05");
    // The log count runs on through the test, so 2 means one new entry for this query.
    EXPECT_EQ(logged("m_ProcessSarvelInfo"), 2);
}

TEST_F(Version, AFailedDumpLeavesNoEarlierTextsPassingForThisUnits)
{
    unit->SetVersionReport(sarvelReply(1, {0x42}));
    query();
    ASSERT_EQ(v.UEIVersion(), "42 ");
    QFile::remove(dumpPath());
    // A folder under that name cannot be opened for writing, which makes the dump of the next
    // query fail.
    ASSERT_TRUE(QDir().mkpath(dumpPath())); // a folder in the file's place

    unit->SetVersionReport(sarvelReply(2, {0x43, 0x44}));
    const Outcome out = query();
    // A failed dump is logged but not raised as an error: the model is still set, while the texts
    // come out empty, neither the old "42 " nor the new bytes.
    EXPECT_EQ(out.retrieved, 1);
    EXPECT_EQ(logged("m_WriteVersionFile"), 1);
    EXPECT_EQ(v.BaseUnit(), 96);
    EXPECT_EQ(v.UEIVersion(), "");
    EXPECT_EQ(v.HC05Version(), "");
    EXPECT_EQ(v.SarvelKeypadVersion(1, 1), "");
}

TEST_F(Version, FourZoneAnswers)
{
    // The reply ends with its six-byte header, so every keypad and the zone controller read as
    // N/A.
    unit->SetVersionReport({0, 48, 5, 1, 0, 0});
    EXPECT_EQ(query().retrieved, 1);
    EXPECT_EQ(v.BaseUnit(), 48);
    EXPECT_FLOAT_EQ(v.FirmwareVersion(), 1.05f);
    for (int z = 1; z <= 4; ++z) {
        EXPECT_EQ(v.MasterKeyPadVersion(z), "N/A");
        EXPECT_EQ(v.SlaveKeyPadVersion(z), "N/A");
    }
    EXPECT_EQ(v.HC05Version(), "N/A");

    // From index 6 come four master pairs, then four slave pairs, minor first, then the controller
    // byte at index 22. A 0, 0 pair means N/A, but 1, 0 is a real version, 0.01. In 0x23 the high
    // half is the major and the low half the minor: 2.3.
    unit->SetVersionReport({0, 48, 50, 1, 0, 0, 3, 1, 0, 0, 12, 2, 99, 9, 7, 1, 1, 0, 0, 0, 0, 0, 0x23});
    query();
    EXPECT_FLOAT_EQ(v.FirmwareVersion(), 1.5f);
    EXPECT_EQ(v.MasterKeyPadVersion(1), "1.03");
    EXPECT_EQ(v.MasterKeyPadVersion(2), "N/A");
    EXPECT_EQ(v.MasterKeyPadVersion(3), "2.12");
    EXPECT_EQ(v.MasterKeyPadVersion(4), "9.99");
    EXPECT_EQ(v.SlaveKeyPadVersion(1), "1.07");
    EXPECT_EQ(v.SlaveKeyPadVersion(2), "0.01");
    EXPECT_EQ(v.SlaveKeyPadVersion(4), "N/A");
    EXPECT_EQ(v.HC05Version(), "2.3");
    EXPECT_FALSE(QFile::exists(dumpPath()));
}

TEST_F(Version, AnUnknownModelSetsOnlyTheModelAndFirmware)
{
    // 1 * 256 + 2 = 258. No text is filled in, not even N/A, and nothing is logged.
    unit->SetVersionReport({1, 2, 0, 0});
    EXPECT_EQ(query().retrieved, 1);
    EXPECT_EQ(v.BaseUnit(), 258);
    EXPECT_FLOAT_EQ(v.FirmwareVersion(), 0.0f);
    EXPECT_EQ(v.HC05Version(), "");
    EXPECT_EQ(entries(), 0);
}

TEST_F(Version, TheModelCodeIsTwoUnsignedBytes)
{
    // 0x8001 is 32769, which would turn negative if the pair were read as a signed 16-bit number.
    unit->SetVersionReport({0x80, 0x01, 0, 0});
    EXPECT_EQ(query().retrieved, 1);
    EXPECT_EQ(v.BaseUnit(), 0x8001);
}

TEST_F(Version, APortThatWillNotOpenIsReported)
{
    ProgramSettings::Instance().SerialPort = 2;
    const Outcome out = query();
    EXPECT_EQ(out.errors, std::vector<std::int32_t>{1});
    EXPECT_EQ(out.retrieved, 0);
    EXPECT_EQ(v.BaseUnit(), 0);
}

TEST_F(Version, RangesOfTheTextMembers)
{
    EXPECT_EQ(v.SarvelKeypadVersion(9, 1), "");
    EXPECT_EQ(v.SarvelKeypadVersion(1, 0), "");
    EXPECT_EQ(v.SarvelKeypadVersion(1, 5), "");
    // An index out of range gives an empty text from all three members, but only the master and
    // slave ones log it, one entry a call.
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(v.MasterKeyPadVersion(5), "");
    EXPECT_EQ(v.SlaveKeyPadVersion(0), "");
    EXPECT_EQ(entries(), 2);
}

TEST(VersionText, Builders)
{
    struct Case {
        std::uint8_t major, minor;
        const char *text, *hex;
        float value;
    };
    // The decimal text pads the minor to two digits and the hex text does not. The value follows
    // the decimal text: minor 5 adds 0.05, but 123 adds 0.123, not 1.23.
    const Case cases[] = {{1, 5, "1.05", "1.5", 1.05f},      {2, 10, "2.10", "2.A", 2.10f},
                          {1, 123, "1.123", "1.7B", 1.123f}, {1, 34, "1.34", "1.22", 1.34f},
                          {0, 0, "0.00", "0.0", 0.0f},       {1, 50, "1.50", "1.32", 1.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CLunetVersion::m_MakeStringVersion(c.major, c.minor), c.text);
        EXPECT_EQ(CLunetVersion::m_MakeStringVersionHex(c.major, c.minor, false), c.hex);
        EXPECT_FLOAT_EQ(CLunetVersion::m_MakeVersionValue(c.major, c.minor), c.value);
    }
    // With the last argument true, a minor of 9 gets a leading zero, but 10 stays the single digit
    // A.
    EXPECT_EQ(CLunetVersion::m_MakeStringVersionHex(0x1F, 9, true), "1F.09");
    EXPECT_EQ(CLunetVersion::m_MakeStringVersionHex(1, 10, true), "1.A");
}

} // namespace

namespace {

TEST_F(Version, ASilentUnitIsNoLink)
{
    useWait(Wait::UnitFallsSilent, &v.LinkObj());
    SimUnit::Faults f;
    // Zero silences the unit before the PC's first byte, so even the handshake fails: code 2,
    // where a unit that links but gives no version yields 14.
    f.silenceAfterBytes = 0;
    unit->SetFaults(f);
    const Outcome out = query();
    EXPECT_EQ(out.errors, std::vector<std::int32_t>{2});
    EXPECT_EQ(out.retrieved, 0);
    EXPECT_EQ(v.BaseUnit(), 0);
    EXPECT_EQ(unit->Handshakes(), 0);
}

// The unit links but gives no version: no echo of the query, a wrong
// answer byte, or silence once the answer began. Each is one Error(14),
// the port ends closed, and nothing of the members changes.
TEST_F(Version, NoVersionReported)
{
    struct Case {
        const char *name;
        SimUnit::Faults faults;
    };
    std::vector<Case> cases;
    cases.push_back({"query not echoed", {}});
    cases.back().faults.ignoreCommand = 0x28;
    cases.push_back({"wrong answer byte", {}});
    cases.back().faults.queryAnswer = 0x33;
    cases.push_back({"silent after the answer byte", {}});
    cases.back().faults.silenceAfterBytes = 4;
    CaseWait wait(v.LinkObj());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unit->SetFaults(c.faults);
        wait(waitFor(c.faults));
        const Outcome out = query();
        // The unit runs on its own thread and may still be finishing the exchange when query()
        // returns; it has to be idle before the next case sets new faults.
        unit->WaitIdle(3000);
        EXPECT_EQ(out.errors, std::vector<std::int32_t>{14});
        EXPECT_EQ(out.retrieved, 0);
        EXPECT_EQ(v.BaseUnit(), 0);
        EXPECT_EQ(v.HC05Version(), QString());
        EXPECT_FALSE(comm.PortOpen());
        EXPECT_FALSE(QFile::exists(dumpPath()));
    }
    // And the same object then reads a good answer.
    unit->SetFaults({});
    // The wait chosen for the last failing case would otherwise still apply to this good exchange.
    wait(Wait::Program);
    unit->SetVersionReport(sarvelReply(0, {}));
    const Outcome out = query();
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.retrieved, 1);
    EXPECT_EQ(v.BaseUnit(), 96);
}

} // namespace
