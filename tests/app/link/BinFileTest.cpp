/*
 * Checks how CBinFile reads firmware files: a test builds the bytes with image(), writes them to a
 * temporary directory and reads them through the fixture's one CBinFile. A good read gives out its
 * programs through accessors numbered from 1, and the next good read replaces all of them. A
 * damaged file must empty the reader, name the file in LastError() and leave one log entry, while
 * a missing file returns false and changes nothing.
 */
#include "app/link/CBinFile.h"

#include "FirmwareFiles.h"

#include "tests/app/foundation/FoundationFixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <vector>

namespace {

using namespace firmwarefile;

using Bytes = std::vector<std::uint8_t>;

// Steps of 7 modulo 256 repeat only after 256 bytes, so data taken from a slightly wrong offset
// fails the comparison. ramp(4, 9) gives 9, 16, 23, 30.
Bytes ramp(std::size_t n, std::uint8_t seed = 0)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

class BinFile : public FoundationTest {
protected:
    // The file is closed when f goes out of scope, so the bytes are written out before the caller
    // uses the path. EXPECT is used because gtest's ASSERT macros need a void function. Writing a
    // name again truncates the earlier file.
    QString write(const Bytes &b, const char *name = "fw.fdl")
    {
        const QString path = QString::fromStdString(dir.file(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
        return path;
    }
    TempDir dir;
    CBinFile bin;
};

TEST_F(BinFile, OneProgramOf300BytesIsDescribedInFiveBytes)
{
    const Bytes area = ramp(300);
    // Only the low 16 bits of the address come out: 0x12345 gives 0x23 and 0x45. The size 300 is
    // 0x012C, so it splits into 1 and 44.
    ASSERT_TRUE(bin.ReadBinFile(write(image({{2, 0x12345, 300, 0}}, area))));
    EXPECT_TRUE(bin.LastError().isEmpty());
    EXPECT_EQ(bin.ProgramCount(), 1);
    EXPECT_EQ(bin.TotalDataSize(), 300);
    EXPECT_EQ(bin.MemoryBank(1), 2);
    EXPECT_EQ(bin.HiLoadAddress(1), 0x23);
    EXPECT_EQ(bin.LoLoadAddress(1), 0x45);
    EXPECT_EQ(bin.hiDataSize(1), 1);
    EXPECT_EQ(bin.loDataSize(1), 44);
    EXPECT_EQ(bin.Data(1), area);
}

TEST_F(BinFile, ProgramsTakeTheirOwnBytesInEntryOrderEvenWhenTheyOverlap)
{
    const Bytes area = ramp(40, 3);
    // The total adds up program sizes, not distinct bytes: 10 + 20 + 20 gives 50 from an area of
    // 40.
    ASSERT_TRUE(bin.ReadBinFile(write(image({{-1, 0x8000, 10, 30}, {5, 0x100, 20, 20}, {5, 0x200, 20, 20}}, area))));
    EXPECT_EQ(bin.ProgramCount(), 3);
    EXPECT_EQ(bin.TotalDataSize(), 50);
    EXPECT_EQ(bin.MemoryBank(1), 0xFF); // bank -1 goes out as its low byte
    EXPECT_EQ(bin.Data(1), Bytes(area.begin() + 30, area.end()));
    EXPECT_EQ(bin.Data(2), Bytes(area.begin() + 20, area.end()));
    EXPECT_EQ(bin.Data(3), bin.Data(2));
}

TEST_F(BinFile, IndexesOutsideTheProgramsYieldNothing)
{
    // Two programs make 1 and 2 the valid indexes, so 0 and 3 lie just outside either end.
    ASSERT_TRUE(bin.ReadBinFile(write(image({{1, 0x1234, 4, 0}, {1, 0x1234, 4, 0}}, ramp(4, 9)))));
    for (std::int32_t index : {0, 3, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(bin.MemoryBank(index), 0);
        EXPECT_EQ(bin.HiLoadAddress(index), 0);
        EXPECT_EQ(bin.LoLoadAddress(index), 0);
        EXPECT_EQ(bin.hiDataSize(index), 0);
        EXPECT_EQ(bin.loDataSize(index), 0);
        EXPECT_TRUE(bin.Data(index).empty());
    }
}

TEST_F(BinFile, ANewReadReplacesTheOldOneAndAMissingFileLeavesItInPlace)
{
    ASSERT_TRUE(bin.ReadBinFile(write(image({{1, 0, 5, 0}, {2, 0, 5, 0}}, ramp(5)), "a.bin")));
    const Bytes second = ramp(4, 1);
    ASSERT_TRUE(bin.ReadBinFile(write(image({{7, 0, 3, 1}}, second), "b.bin")));
    EXPECT_EQ(bin.ProgramCount(), 1);
    EXPECT_EQ(bin.MemoryBank(1), 7);
    // Index 2 was valid for the first file, so an entry left over from it would show here.
    EXPECT_TRUE(bin.Data(2).empty());

    EXPECT_FALSE(bin.ReadBinFile(QString::fromStdString(dir.file("none.bin"))));
    EXPECT_EQ(entries(), 0); // a missing file is the caller's news, not a fault
    EXPECT_EQ(bin.ProgramCount(), 1);
    EXPECT_EQ(bin.Data(1), Bytes(second.begin() + 1, second.end()));
}

// The last field is a fragment that the error text must contain; the words around it are free to
// change.
struct Damage {
    const char *name;
    Bytes file;
    const char *why;
};

TEST_F(BinFile, ADamagedFileIsRefusedWithAClearErrorAndLeavesNothingBehind)
{
    // These are 8 header bytes, one 16-byte entry and 10 data bytes, 34 in all. Stopping at 33 or
    // at 16 leaves less than the header declares.
    const Bytes good = image({{1, 0, 10, 0}}, ramp(10));
    Bytes truncated = good;
    truncated.resize(good.size() - 1);
    Bytes tooMany = image({}, ramp(10), -1, 256);
    // Each row aims at one rule. Offset 6 plus size 5 ends at 11 in an area of 10, and a count
    // field of 0xFFFF reads back as -1. The 65536-byte program gets an area just as large, so only
    // its size is at fault.
    const std::vector<Damage> cases{
        {"empty file", {}, "shorter than its header"},
        {"half a header", Bytes(good.begin(), good.begin() + 5), "shorter than its header"},
        {"truncated data area", truncated, "declared"},
        {"entries cut off", Bytes(good.begin(), good.begin() + 16), "declared"},
        {"zero programs", image({}, ramp(10)), "0 programs"},
        {"negative program count", image({}, ramp(10), -1, 0xFFFF), "-1 programs"},
        {"more programs than the unit counts", tooMany, "256 programs"},
        {"empty data area", image({{1, 0, 1, 0}}, {}), "empty data area"},
        {"huge declared data area", image({{1, 0, 1, 0}}, ramp(1), 0x7FFFFFFF), "a data area of 2147483647 bytes"},
        {"program of zero bytes", image({{1, 0, 0, 0}}, ramp(10)), "program 1 has 0 bytes"},
        {"program larger than the unit takes", image({{1, 0, 65536, 0}}, ramp(65536)), "65536 bytes"},
        {"entry past the end of the area", image({{1, 0, 10, 0}, {1, 0, 5, 6}}, ramp(10)), "program 2 lies outside"},
        {"negative data offset", image({{1, 0, 5, -1}}, ramp(10)), "program 1 lies outside"},
        {"bank out of range", image({{40000, 0, 5, 0}}, ramp(10)), "memory bank 40000"},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.name);
        // A good file goes first, so that the refused read has old content to clear.
        ASSERT_TRUE(bin.ReadBinFile(write(good, "good.bin")));
        EXPECT_FALSE(bin.ReadBinFile(write(c.file)));
        EXPECT_TRUE(bin.LastError().contains(QLatin1String(c.why))) << bin.LastError().toStdString();
        EXPECT_TRUE(bin.LastError().contains(QLatin1String("fw.fdl")));
        EXPECT_EQ(bin.ProgramCount(), 0);
        EXPECT_EQ(bin.TotalDataSize(), 0);
        EXPECT_TRUE(bin.Data(1).empty());
    }
    // One entry per refusal; the good reads in between add none.
    EXPECT_EQ(logged("ReadBinFile"), static_cast<int>(cases.size()));
}

// A file as large as its header says, with an area larger than 255 programs
// of 65,535 bytes can fill: refused before the area is read.
TEST_F(BinFile, AnAreaBeyondWhatProgramsCanFillIsNeverRead)
{
    // 255 * 65535 is 16711425, so this area is one byte over the limit.
    const std::int32_t area = CBinFile::kMaxPrograms * CBinFile::kMaxProgramSize + 1;
    const QString path = write(image({{1, 0, 10, 0}}, ramp(10), area));
    QFile f(path);
    // The file gets its full declared size, so the refusal cannot come from missing bytes.
    ASSERT_TRUE(f.resize(qint64{CBinFile::kHeaderSize} + CBinFile::kEntrySize + area)); // sparse
    EXPECT_FALSE(bin.ReadBinFile(path));
    EXPECT_TRUE(bin.LastError().contains(QStringLiteral("at most 16711425"))) << bin.LastError().toStdString();
    EXPECT_EQ(bin.ProgramCount(), 0);
}

TEST_F(BinFile, BytesBehindTheDataAreaAreIgnored)
{
    const Bytes area = ramp(6);
    Bytes f = image({{3, 0xABCD, 4, 2}}, area);
    // The header still declares 6 bytes, and the program's offset 2 plus size 4 ends exactly
    // there.
    f.insert(f.end(), {0xEE, 0xEE, 0xEE});
    ASSERT_TRUE(bin.ReadBinFile(write(f)));
    EXPECT_EQ(bin.Data(1), Bytes(area.begin() + 2, area.end()));
    EXPECT_EQ(bin.HiLoadAddress(1), 0xAB);
    EXPECT_EQ(bin.LoLoadAddress(1), 0xCD);
}

} // namespace
