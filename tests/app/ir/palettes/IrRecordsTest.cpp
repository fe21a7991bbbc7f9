// The palette and component record files: their byte layout, single
// records read and written in place, whole files, and the component file
// names of brands.
#include "PalettesFixture.h"

#include "app/foundation/ErrorTrap.h"
#include "app/ir/palettes/IrRecords.h"

#include <QFileInfo>
#include <sys/stat.h>

namespace {

using namespace modVarnet;

// These tests fix the on-disk format of the two record types and the functions that read and write
// them. Records are built in memory, turned into bytes or written to a file, and compared with
// exact offsets or with what is read back. PalRecordIO handles one record at its place in a
// palette file, while the Read and Write functions take a whole file, and both must agree on the
// same bytes. Failures are checked from two sides: what is raised, and that the existing file is
// unchanged.
ByteArray code35()
{
    // A repeating code of 35 bytes, the same bytes that the key code tests expect for group 0x68
    // and key 0. The first byte, 0x4A, has the single flag 0x02 set.
    ByteArray c = {0x4A, 0x11, 0x05, 0x00, 0x35, 0x04, 0x60, 0x46, 0x50, 0x23, 0x28, 0x8A, 0xA8, 0xA2, 0x88, 0x88, 0xA2, 0x8A,
                   0xAA, 0xA8, 0x88, 0x88, 0x88, 0x80, 0x01, 0x1F, 0x6C, 0x46, 0x50, 0x11, 0x94, 0x80, 0x02, 0xF1, 0x60};
    return c;
}

PaletteRecord command(const QString &name, ByteArray code)
{
    PaletteRecord r;
    r.Brand = "SONY";
    r.Component = "TV";
    r.Name = name;
    r.Length = static_cast<std::int16_t>(code.size());
    // CodeField fills the code to its fixed 100 bytes, so Length is the only record of how many of
    // them count.
    r.Code = CodeField(code);
    return r;
}

class IrRecords : public PalettesTest {};

TEST_F(IrRecords, PaletteRecordLayout)
{
    // The offsets follow from the field sizes: count 2, three texts of 20 each, length 2, code
    // 100, then the reserved byte at 2 + 60 + 2 + 100 = 164.
    PaletteRecord r = command("POWER", code35());
    r.Count = 0x0203;
    r.Reserved = 0x7E;
    const QByteArray b = r.ToBytes();
    ASSERT_EQ(b.size(), kPaletteRecordSize);
    EXPECT_EQ(b.mid(0, 2), QByteArray("\x03\x02", 2)) << "little-endian count";
    EXPECT_EQ(b.mid(2, 20), QByteArray("SONY                "));
    EXPECT_EQ(b.mid(22, 20), QByteArray("TV                  "));
    EXPECT_EQ(b.mid(42, 20), QByteArray("POWER               "));
    EXPECT_EQ(b.mid(62, 2), QByteArray("\x23\x00", 2));
    EXPECT_EQ(b.mid(64, 35), QByteArray(reinterpret_cast<const char *>(code35().data()), 35));
    EXPECT_EQ(b.mid(99, 65), QByteArray(65, ' ')) << "an assigned code is padded with blanks";
    EXPECT_EQ(static_cast<unsigned char>(b[164]), 0x7E);
    EXPECT_EQ(PaletteRecord::FromBytes(b), r);

    // A never-written record is all zero bytes, and reads back so.
    EXPECT_EQ(PaletteRecord().ToBytes(), QByteArray(kPaletteRecordSize, '\0'));

    // Names are cut at 20 characters and padded to 20.
    PaletteRecord n;
    n.Name = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    n.Brand = "DENON";
    const QByteArray nb = n.ToBytes();
    // The name field starts at 42, so the 25-letter name must stop at T and not run on into the
    // length at 62.
    EXPECT_EQ(nb.mid(42, 20), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(nb.mid(2, 20), QByteArray("DENON") + QByteArray(15, ' '));
}

TEST_F(IrRecords, ComponentRecordLayout)
{
    BCIRecord r;
    r.Count = -3;
    r.Component = "AMP";
    r.Name = "VOL UP";
    r.Length = 35;
    r.Code = CodeField(code35());
    const QByteArray b = r.ToBytes();
    ASSERT_EQ(b.size(), kBciRecordSize);
    // -3 is 0xFFFD in 16 bits, stored low byte first; negative counts therefore survive a round
    // trip.
    EXPECT_EQ(b.mid(0, 2), QByteArray("\xFD\xFF", 2));
    EXPECT_EQ(b.mid(2, 20), QByteArray("AMP                 "));
    // This record has no brand field, so the name, length and code lie 20 bytes earlier than in a
    // palette record: 22, 42 and 44.
    EXPECT_EQ(b.mid(22, 20), QByteArray("VOL UP              "));
    EXPECT_EQ(b.mid(42, 2), QByteArray("\x23\x00", 2));
    EXPECT_EQ(static_cast<unsigned char>(b[44]), 0x4A);
    EXPECT_EQ(b[144], '\0');
    EXPECT_EQ(BCIRecord::FromBytes(b), r);
    EXPECT_EQ(BCIRecord().ToBytes(), QByteArray(kBciRecordSize, '\0'));
}

TEST_F(IrRecords, EveryByteRoundTrips)
{
    // Arbitrary bytes in every field, the code page's gaps included, come
    // back unchanged.
    QByteArray pal(kPaletteRecordSize, '\0'), bci(kBciRecordSize, '\0');
    // The odd factor keeps values from repeating within 256 bytes. In the palette record byte 28
    // becomes 0x8D and byte 35 becomes 0x90, both undefined in Windows-1252 and both inside the
    // component text, where a lossy conversion would show.
    for (int i = 0; i < pal.size(); ++i)
        pal[i] = static_cast<char>((i * 37 + 0x81) & 0xFF);
    for (int i = 0; i < bci.size(); ++i)
        bci[i] = static_cast<char>((i * 53 + 0x8D) & 0xFF);
    EXPECT_EQ(PaletteRecord::FromBytes(pal).ToBytes(), pal);
    EXPECT_EQ(BCIRecord::FromBytes(bci).ToBytes(), bci);
}

TEST_F(IrRecords, FieldHelpers)
{
    EXPECT_EQ(RecordText(QString(20, QChar(0))), "");
    // Zero bytes at the end are removed as well as blanks, so texts from never-written and from
    // padded fields compare alike.
    EXPECT_EQ(RecordText("  TV  " + QString(3, QChar(0))), "TV");
    EXPECT_EQ(CodeField({1, 2}).size(), 100u);
    EXPECT_EQ(CodeField({1, 2})[2], ' ');
    EXPECT_EQ(CodeField(ByteArray(120, 7)).size(), 100u);
    EXPECT_EQ(CodeOf(CodeField(code35()), 35), code35());
    // A length from a damaged file is limited to the field: 500 gives the 100 bytes there are, and
    // -1 gives none.
    EXPECT_EQ(CodeOf(CodeField(code35()), 500).size(), 100u);
    EXPECT_TRUE(CodeOf(CodeField(code35()), -1).empty());
    EXPECT_FALSE(IsToggleHalf({0x42}));
    // 0x40 is 0x42 without the single flag 0x02, and that bit alone makes the code a half. An
    // empty code has no first byte to test and is not a half.
    EXPECT_TRUE(IsToggleHalf({0x40}));
    EXPECT_FALSE(IsToggleHalf({}));
}

TEST_F(IrRecords, SingleRecordsInPlace)
{
    const QString path = pallets("den.pal");

    // A new palette: one empty record.
    PaletteRecord empty;
    // Record numbers start at 1, and the last argument chooses the direction: 1 reads into the
    // record, 2 writes it. Writing creates the file if needed.
    PalRecordIO(path, 1, empty, 2);
    EXPECT_EQ(readFile(path), QByteArray(kPaletteRecordSize, '\0'));

    // One single command and one toggle command: three records, count 3.
    PaletteRecord power = command("POWER", code35());
    power.Count = 3;
    ByteArray a = code35(), b = code35();
    // 0x48 is 0x4A with the single flag cleared, which makes both codes toggle halves; byte 20
    // then sets them apart.
    a[0] = 0x48;
    b[0] = 0x48;
    b[20] = 0x22;
    PaletteRecord mute1 = command("MUTE", a), mute2 = command("MUTE", b);
    mute2.Count = 99; // means nothing after record 1
    PalRecordIO(path, 1, power, 2);
    PalRecordIO(path, 2, mute1, 2);
    PalRecordIO(path, 3, mute2, 2);
    const QByteArray file = readFile(path);
    ASSERT_EQ(file.size(), 3 * kPaletteRecordSize);
    EXPECT_EQ(file.left(2), QByteArray("\x03\x00", 2));

    PaletteRecord back;
    PalRecordIO(path, 3, back, 1);
    // The meaningless count of 99 must come back too, as records are kept as they are and not
    // tidied.
    EXPECT_EQ(back, mute2);
    EXPECT_TRUE(IsToggleHalf(CodeOf(back.Code, back.Length)));
    EXPECT_EQ(ReadPaletteFile(path), (std::vector<PaletteRecord>{power, mute1, mute2}));

    // Past the end reads zero bytes and changes nothing.
    PalRecordIO(path, 9, back, 1);
    // The record held mute2 from the read before, so this shows that it is cleared and not left
    // with old data.
    EXPECT_EQ(back, PaletteRecord());
    EXPECT_EQ(readFile(path), file);

    // Writing past the end extends the file, the gap zero bytes.
    PalRecordIO(path, 5, power, 2);
    const QByteArray longer = readFile(path);
    ASSERT_EQ(longer.size(), 5 * kPaletteRecordSize);
    // Record 4 was never written; it lies between the old end and record 5 and must read as an
    // empty record.
    EXPECT_EQ(longer.mid(3 * kPaletteRecordSize, kPaletteRecordSize), QByteArray(kPaletteRecordSize, '\0'));
    EXPECT_EQ(longer.left(file.size()), file);
}

TEST_F(IrRecords, DamagedFilesAndFailures)
{
    // A short last record reads as filled with zero bytes.
    const QString path = pallets("short.pal");
    QByteArray bytes = command("POWER", code35()).ToBytes();
    // 50 bytes reach through the count, brand and component and 8 bytes into the name at 42. The
    // component is therefore whole, while the length at 62 is missing and reads as 0.
    bytes.append(command("OFF", code35()).ToBytes().left(50));
    writeFile(path, bytes);
    const auto records = ReadPaletteFile(path);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(RecordText(records[1].Component), "TV");
    EXPECT_EQ(records[1].Length, 0);
    PaletteRecord r;
    PalRecordIO(path, 2, r, 1);
    EXPECT_EQ(r, records[1]);
    EXPECT_EQ(readFile(path), bytes) << "reading changes nothing";

    EXPECT_TRUE(ReadPaletteFile(pallets("missing.pal")).empty());
    EXPECT_TRUE(ReadBciFile(varnet("missing.bci")).empty());
    // Reading a missing file gives no records and must not create the file.
    EXPECT_FALSE(QFileInfo::exists(pallets("missing.pal")));

    // A record number below 1 and a folder that is missing are raised.
    EXPECT_THROW(PalRecordIO(path, 0, r, 1), orvo::RuntimeError);
    EXPECT_THROW(PalRecordIO(homeDir() + "/nowhere/x.pal", 1, r, 2), orvo::RuntimeError);
    EXPECT_THROW(WritePaletteFile(homeDir() + "/nowhere/x.pal", {r}), orvo::RuntimeError);
    // None of the calls that raised an error may have touched the file they were given or left
    // from before.
    EXPECT_EQ(readFile(path), bytes);
}

TEST_F(IrRecords, WholeFilesRoundTrip)
{
    std::vector<BCIRecord> records(3);
    for (int i = 0; i < 3; ++i) {
        records[i].Component = QString("COMP%1").arg(i);
        records[i].Name = QString("CMD%1").arg(i);
        records[i].Length = 35;
        records[i].Code = CodeField(code35());
    }
    records[0].Count = 3;
    const QString path = varnet("SONY.bci");
    WriteBciFile(path, records);
    const QByteArray first = readFile(path);
    ASSERT_EQ(first.size(), 3 * kBciRecordSize);
    EXPECT_EQ(ReadBciFile(path), records);
    WriteBciFile(path, ReadBciFile(path));
    EXPECT_EQ(readFile(path), first) << "read and written back, byte for byte";

    // Rewriting with fewer records leaves no old tail behind.
    records.resize(1);
    records[0].Count = 1;
    WriteBciFile(path, records);
    // The size must drop from three records to one; otherwise the old second and third records
    // would still be read.
    EXPECT_EQ(readFile(path).size(), kBciRecordSize);

    // A failed rewrite leaves the file as it was.
    const QByteArray before = readFile(path);
    ::chmod(ShellValues::VarnetPath.toLocal8Bit().constData(), 0500);
    // Root is not held back by folder permissions, so the call is skipped for it. For other users
    // the folder is closed to new files while the old file itself stays writable, so the write
    // fails only if it needs to create a file there.
    if (::geteuid() != 0)
        EXPECT_THROW(WriteBciFile(path, {}), orvo::RuntimeError);
    ::chmod(ShellValues::VarnetPath.toLocal8Bit().constData(), 0700);
    EXPECT_EQ(readFile(path), before);
}

TEST_F(IrRecords, BrandFileStems)
{
    struct Case {
        const char *brand, *stem;
    };
    // Only the part after the last slash counts, and it is cut to 8 characters after that: cutting
    // first would leave "K" of HARMAN/KARDON. In BANG @ OLUFSEN the @ goes, the two blanks become
    // underscores, and "BANG__OLUFSEN" is cut to "BANG__OL".
    const Case cases[] = {
        {"SONY", "SONY"},
        {"  PHILIPS  ", "PHILIPS"},
        {"BANG @ OLUFSEN", "BANG__OL"},
        {"A&B*C,D;E", "ABCDE"},
        {"HARMAN/KARDON", "KARDON"},
        {"ONE/TWO/THREE", "THREE"},
        {"GENERIC/", ""},
        {"VERYLONGBRAND", "VERYLONG"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrandFileStem(c.brand), c.stem) << c.brand;
    EXPECT_EQ(ComponentFileName("BANG @ OLUFSEN"), ShellValues::VarnetPath + "/BANG__OL.bci");
    // A brand that ends in a slash has an empty stem, and its file name is then the extension
    // alone.
    EXPECT_EQ(ComponentFileName("GENERIC/"), ShellValues::VarnetPath + "/.bci");
}

} // namespace
