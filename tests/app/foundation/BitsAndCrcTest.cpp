/*
 * Checks the byte and word arithmetic of MBits and the CRC that MCRC16 builds from a 256-entry
 * table. Words are signed 16-bit values throughout, so results with the top bit set are expected
 * as negative numbers. Overflow in MBits does not reach the caller: the method returns 0 and
 * writes a log entry, which the tests count through the fixture. The CRC tests go from the table
 * to whole byte arrays and then to command records, whose toggle bytes are joined on a condition.
 */
#include "FoundationFixture.h"

#include "app/foundation/MBits.h"
#include "app/foundation/MCRC16.h"

namespace {

using Bits = FoundationTest;
using Crc = FoundationTest;

TEST_F(Bits, WordsAndBytes)
{
    // The low byte comes first: 0x34 + 0x12 * 256 = 4660.
    EXPECT_EQ(MBits::MakeWord(0x34, 0x12), 4660);
    EXPECT_EQ(MBits::MakeWord(0x00, 0x80), -32768);
    EXPECT_EQ(MBits::MakeWord(0xFF, 0xFF), -1);
    EXPECT_EQ(MBits::MakeWord(0xFF, 0x7F), 32767);
    EXPECT_EQ(MBits::LoByte(-1), 255);
    EXPECT_EQ(MBits::HiByte(-1), 255);
    EXPECT_EQ(MBits::HiByte(-32768), 128);
    EXPECT_EQ(MBits::LoByte(-32768), 0);
    EXPECT_EQ(MBits::HiByte(256), 1);
    // 305419896 is 0x12345678, so the low word is 0x5678, or 22136.
    EXPECT_EQ(MBits::LoWord(305419896), 22136);
    EXPECT_EQ(MBits::LoWord(0x1FFFF), -1);
    EXPECT_EQ(MBits::LoWord(0x18000), -32768);
    EXPECT_EQ(MBits::LoWord(-1), -1);
}

TEST_F(Bits, SingleBits)
{
    // Results are held as int so that a failure prints numbers, not characters. A negative bit
    // number selects no bit: the value comes back unchanged, the test gives 0 and nothing is
    // logged.
    struct Case {
        std::uint8_t value;
        std::int16_t bit;
        int set, clear, test;
    };
    const Case cases[] = {
        {0, 7, 128, 0, 0},     {255, 0, 255, 254, 1}, {128, 7, 128, 0, 1},
        {0x5A, 3, 0x5A, 0x52, 1}, {5, -1, 5, 5, 0},   {5, -20, 5, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.value) << " bit " << c.bit);
        EXPECT_EQ(MBits::SetBit(c.value, c.bit), c.set);
        EXPECT_EQ(MBits::ClearBit(c.value, c.bit), c.clear);
        EXPECT_EQ(MBits::IsBitSet(c.value, c.bit), c.test);
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(Bits, BitsAboveTheByte)
{
    EXPECT_EQ(MBits::IsBitSet(128, 8), 0);
    EXPECT_EQ(MBits::ClearBit(200, 12), 200);
    EXPECT_EQ(entries(), 0);
    // 5 with bit 8 added would be 261, which does not fit a byte, so SetBit fails and returns 0.
    // Testing or clearing bit 8 to 30 has no such overflow, which is why the log is still empty
    // just before this.
    EXPECT_EQ(MBits::SetBit(5, 8), 0);
    EXPECT_EQ(logged("TovrinPelvanLunet.MBits.SetBit"), 1);
    EXPECT_TRUE(logText().contains("Error No: 6\r\n"));
    // From bit 31 the mask itself overflows.
    EXPECT_EQ(MBits::ClearBit(200, 31), 0);
    EXPECT_EQ(MBits::IsBitSet(200, 40), 0);
    EXPECT_EQ(logged("TovrinPelvanLunet.MBits.ClearBit"), 1);
    EXPECT_EQ(logged("TovrinPelvanLunet.MBits.IsBitSet"), 1);
}

TEST_F(Bits, TwoBitFields)
{
    // 0xB4 is 10110100 in binary. The second argument is the lower bit of the pair: bits 2 and 3
    // hold 01, bits 4 and 5 hold 11, bits 6 and 7 hold 10.
    EXPECT_EQ(MBits::GetBytePairValue(0xB4, 2), 1);
    EXPECT_EQ(MBits::GetBytePairValue(0xB4, 4), 3);
    EXPECT_EQ(MBits::GetBytePairValue(0xB4, 6), 2);
    EXPECT_EQ(MBits::SetBytePairValue(0, 4, 3), 48);
    EXPECT_EQ(MBits::SetBytePairValue(255, 0, 2), 254);
    EXPECT_EQ(MBits::SetBytePairValue(255, 0, 1), 253);
    EXPECT_EQ(MBits::SetBytePairValue(255, 6, 0), 63);
    EXPECT_EQ(entries(), 0);
    // 4 does not fit two bits and gives 0 without a log entry, so here a 0 cannot be told from a
    // real result.
    EXPECT_EQ(MBits::SetBytePairValue(255, 0, 4), 0);
    EXPECT_EQ(entries(), 0);
    // A pair starting at bit 7 needs bit 8 for the value 2, and the failure is logged under
    // SetBit.
    EXPECT_EQ(MBits::SetBytePairValue(0, 7, 2), 0);
    EXPECT_EQ(logged("TovrinPelvanLunet.MBits.SetBit"), 1);
    for (std::int16_t v = 0; v <= 3; ++v)
        EXPECT_EQ(MBits::GetBytePairValue(MBits::SetBytePairValue(0x81, 3, v), 3), v);
}

TEST_F(Crc, TableIsTheXmodemTable)
{
    MCRC16::Initialize();
    const int first[] = {0x0000, 0x1021, 0x2042, 0x3063, 0x4084};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<std::uint16_t>(MCRC16::TableEntry(i)), first[i]);
    // Entry 8 is 0x8108, which reads as -32504 when signed.
    EXPECT_EQ(MCRC16::TableEntry(8), -32504);
    EXPECT_EQ(MCRC16::TableEntry(128), -28280);
    EXPECT_EQ(static_cast<std::uint16_t>(MCRC16::TableEntry(255)), 0x1EF0);
    // Every entry is i * 256 reduced by the polynomial, bit by bit.
    for (int i = 0; i < 256; ++i) {
        // The division runs from the top bit down because an XOR can set lower bits that must be
        // reduced in turn. For i = 2, 0x20000 ^ 0x22042 leaves 0x2042.
        std::uint32_t r = static_cast<std::uint32_t>(i) << 16;
        for (int bit = 23; bit >= 16; --bit)
            if (r & (1u << bit))
                r ^= 0x11021u << (bit - 16);
        ASSERT_EQ(static_cast<std::uint16_t>(MCRC16::TableEntry(i)), r) << i;
    }
}

ByteArray ascii(const char *s) { return ByteArray(s, s + std::strlen(s)); }

TEST_F(Crc, WorkedValues)
{
    struct Case {
        ByteArray bytes;
        int hi, lo, word;
    };
    ByteArray abc00 = ascii("abc");
    abc00.push_back(0);
    abc00.push_back(0);
    // The bytes are divided as they stand, with no zero bits appended, so a message of two bytes
    // is its own CRC. Appending two zero bytes to abc turns 0x1EE4 into 0x9DD6, the usual XMODEM
    // value.
    const Case cases[] = {
        {{}, 0x00, 0x00, 0},
        {ascii("a"), 0x00, 0x61, 97},
        {ascii("abc"), 0x1E, 0xE4, 7908},
        {ascii("123456789"), 0xBE, 0xEF, -16657},
        {abc00, 0x9D, 0xD6, -25130},
        {{0x12, 0x34}, 0x12, 0x34, 0x1234},
    };
    for (const Case &c : cases) {
        const auto r = MCRC16::CRC16(c.bytes);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->Hi(), c.hi);
        EXPECT_EQ(r->Lo(), c.lo);
        EXPECT_EQ(r->Word(), c.word);
    }
}

TEST_F(Crc, CommandCrcJoinsTheToggleBytesOnlyWhenTheirLengthSaysSo)
{
    CommandRecord empty;
    EXPECT_EQ(MCRC16::GetCmdCRC(empty), 0);

    CommandRecord r;
    r.CmdBytes = {0x01, 0x02};
    r.CmdLen = 1; // lengths do not cut the arrays
    r.ToggleBytes = {0x10, 0x20};
    r.ToggleLen = 0;
    EXPECT_EQ(MCRC16::GetCmdCRC(r), MCRC16::CRC16({0x01, 0x02})->Word());
    // ToggleLen works as a switch: 1 already brings in both toggle bytes.
    r.ToggleLen = 1;
    EXPECT_EQ(MCRC16::GetCmdCRC(r), MCRC16::CRC16({0x01, 0x02, 0x10, 0x20})->Word());
    EXPECT_NE(MCRC16::GetCmdCRC(r), MCRC16::CRC16({0x01, 0x02})->Word());
}

TEST_F(Crc, ValueSplitsItsWord)
{
    CCrcValue v;
    EXPECT_EQ(v.Word(), 0);
    v.SetWord(-1);
    EXPECT_EQ(v.Hi(), 0xFF);
    EXPECT_EQ(v.Lo(), 0xFF);
    // Each setter replaces its own half, and 0x80 above 0x00 reads as -32768.
    v.SetHi(0x80);
    v.SetLo(0);
    EXPECT_EQ(v.Word(), -32768);
    v.SetWord(0x1234);
    EXPECT_EQ(v.Hi(), 0x12);
    EXPECT_EQ(v.Lo(), 0x34);
}

} // namespace
