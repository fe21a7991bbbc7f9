// The Marrek module file: its record bytes, appending, deleting and the
// packing that sorts scenes before modules.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "TempDir.h"
#include "app/ir/library/MarrekFile.h"

namespace irtest {
namespace {

using orvo::ir::CMarrekFile;
using orvo::ir::X10Rec;
namespace kind = orvo::ir::x10kind;

// Reads the file directly and not through CMarrekFile, so the tests compare what is really on
// disk. A file that cannot be opened gives the same empty array as one of length 0.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds a module record that packing accepts, as long as the arguments are in range and the name
// is not blank. Count and Version are left alone, since they matter only in record 1 and the file
// class sets them there.
X10Rec module(std::uint8_t k, std::uint8_t house, std::uint8_t unit, const char *name = "LAMP MODULE")
{
    X10Rec r;
    r.Kind = k;
    r.House = house;
    r.Unit = unit;
    r.Name = X10Rec::PadName(QString::fromLatin1(name));
    r.Level = {100, 100, 100, 100};
    return r;
}

// Unit is not set, because a scene is told apart by its house and scene number. The name must not
// be blank, or packing would drop the record.
X10Rec scene(std::uint8_t k, std::uint8_t house, std::uint8_t number)
{
    X10Rec r;
    r.Kind = k;
    r.House = house;
    r.SceneNumber = number;
    r.Name = X10Rec::PadName(k == kind::LightScene ? QStringLiteral("L/A Scene") : QStringLiteral("Shutter Scene"));
    return r;
}

// Each test starts with a path at which no file exists yet. Reported errors are collected in
// reports, so a test can also show that nothing was reported.
class MarrekFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file.SetPath(path);
        file.SetReporter([this](const QString &t) { reports << t; });
    }
    // Declared before path, whose initialiser uses it.
    TempDir dir;
    QString path = QString::fromStdString(dir.file("work.mrk"));
    CMarrekFile file;
    QStringList reports;
};

TEST_F(MarrekFileTest, RecordBytesFieldByField)
{
    // The fields get values that show up when bytes are swapped or fields change places. Count
    // 0x0102, for instance, must come out as 02 01.
    X10Rec r;
    r.Count = 0x0102;
    r.Kind = 7;
    r.SceneNumber = 3;
    r.House = 1;
    r.Unit = 2;
    r.Member = {1, 0, 1, 0};
    r.Level = {10, 20, 30, 100};
    r.Name = QStringLiteral("Desk");
    r.Version = 450;
    r.Reserved1 = -1;
    r.Reserved2 = 0x01020304;
    const QByteArray b = r.ToBytes();
    ASSERT_EQ(b.size(), 46);
    // The layout is Count in bytes 0-1, Kind, SceneNumber, House and Unit in 2-5, Member in 6-9,
    // Level in 10-13, the name in 14-33, Version in 34-37 and the two reserved numbers in 38-45.
    // Numbers are stored low byte first, so 450, or 0x1C2, becomes c2 01 00 00.
    const QByteArray expected = QByteArray::fromHex("0201" "07" "03" "01" "02" "01000100" "0a14 1e64") +
                                QByteArray("Desk                ") + QByteArray::fromHex("c2010000" "ffffffff" "04030201");
    EXPECT_EQ(b.toHex(' '), expected.toHex(' '));
    X10Rec back;
    back.FromBytes(b);
    EXPECT_EQ(back.ToBytes(), b);
    // Writing pads the name to 20 characters and reading does not trim it, so a short name comes
    // back longer than it was set.
    EXPECT_EQ(back.Name, QStringLiteral("Desk                "));
}

TEST_F(MarrekFileTest, NamesOfEveryByteComeBackUnchanged)
{
    // A name read and written again keeps its bytes, zero bytes and the
    // code page's undefined bytes included.
    QByteArray raw(46, '\0');
    // Odd positions get 0x82 to 0x94 and even ones 0xFF down to 0xED. At i = 15 the byte is 0x90,
    // one of those Windows-1252 leaves undefined, which a plain text conversion could lose.
    for (int i = 0; i < 20; ++i)
        raw[14 + i] = static_cast<char>(i % 2 ? 0x81 + i : 0xFF - i);
    raw[14] = 0;
    X10Rec r;
    r.FromBytes(raw);
    EXPECT_EQ(r.ToBytes(), raw);
}

TEST_F(MarrekFileTest, EmptyFileIsOneRecordWithTheVersion)
{
    ASSERT_TRUE(file.CreateMrkFile());
    QByteArray expected(46, '\0');
    // Version 450 at offset 34, low byte first. The count at offset 0 stays zero.
    expected[34] = static_cast<char>(0xC2);
    expected[35] = 0x01;
    EXPECT_EQ(fileBytes(path), expected);
    // The number of items comes from the count field of record 1 and not from the file's length:
    // 46 bytes are present, yet there are no items.
    EXPECT_EQ(file.Count(), 0);
}

TEST_F(MarrekFileTest, MissingFileReadsWithoutItemsAndEveryWriteOfRecordOneStampsTheVersion)
{
    EXPECT_EQ(file.Count(), 0);
    EXPECT_TRUE(file.Items().empty());
    X10Rec r = module(kind::Lamp, 0, 0);
    r.Version = 7;
    // Write takes the record by reference and changes it, so the 7 set above is replaced in r as
    // well as in the file.
    ASSERT_TRUE(file.Write(1, r));
    EXPECT_EQ(r.Version, 450) << "the caller's copy carries it too";
    EXPECT_EQ(fileBytes(path).mid(34, 4), QByteArray::fromHex("c2010000"));
    X10Rec other = module(kind::Lamp, 0, 1);
    other.Version = 7;
    ASSERT_TRUE(file.Write(2, other));
    // Record 1 doubles as the file's header, which is why it alone is stamped. Record 2 keeps its
    // 7.
    EXPECT_EQ(other.Version, 7);
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(MarrekFileTest, AddingToAnEmptyFileUsesRecordOne)
{
    ASSERT_TRUE(file.Append(module(kind::Lamp, 1, 2)));
    const QByteArray b = fileBytes(path);
    // The first item shares record 1 with the count and version; no separate header record comes
    // before it.
    ASSERT_EQ(b.size(), 46);
    X10Rec r;
    r.FromBytes(b);
    EXPECT_EQ(r.Count, 1);
    EXPECT_EQ(r.Version, 450);
    EXPECT_EQ(r.Kind, kind::Lamp);
    EXPECT_EQ(r.House, 1);
    EXPECT_EQ(r.Unit, 2);
    ASSERT_TRUE(file.Append(scene(kind::LightScene, 0, 1)));
    EXPECT_EQ(fileBytes(path).size(), 92);
    // The second append also had to rewrite record 1, where the count is kept.
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(file.Items()[1].Kind, kind::LightScene);
}

TEST_F(MarrekFileTest, DeletingCloseTheGapAndKeepsTheLength)
{
    for (std::uint8_t u = 0; u < 4; ++u)
        ASSERT_TRUE(file.Append(module(kind::Lamp, 0, u)));
    const QByteArray before = fileBytes(path);
    // Record numbers start at 1, so this removes unit 1. Records 3 and 4 move down one place and
    // the count falls to 3, but the file is not cut: bytes 138-183 still hold unit 3, now also
    // stored as record 3.
    ASSERT_TRUE(file.DeleteItem(2));
    const QByteArray after = fileBytes(path);
    ASSERT_EQ(after.size(), 4 * 46);
    EXPECT_EQ(file.Count(), 3);
    EXPECT_EQ(after.mid(46, 46), before.mid(92, 46));
    EXPECT_EQ(after.mid(92, 46), before.mid(138, 46));
    EXPECT_EQ(after.mid(138, 46), before.mid(138, 46)) << "the last record stays behind";
    const auto items = file.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Unit, 0);
    EXPECT_EQ(items[1].Unit, 2);
    EXPECT_EQ(items[2].Unit, 3);
}

TEST_F(MarrekFileTest, DeletingTheOnlyItemLeavesItsBytes)
{
    ASSERT_TRUE(file.Append(module(kind::Lamp, 3, 4)));
    ASSERT_TRUE(file.DeleteItem(1));
    EXPECT_EQ(file.Count(), 0);
    EXPECT_TRUE(file.Items().empty());
    // Read goes by position and ignores the count, so the deleted item's bytes can still be
    // fetched. Code listing items has to go through Count or Items.
    EXPECT_EQ(file.Read(1).House, 3);
}

TEST_F(MarrekFileTest, PackingSortsScenesFirstAndCounts)
{
    // Added out of order on purpose. The expected result is scene 1, scene 2, the appliance in
    // house 0, then the lamp in house 1; the lamp's unit 2 is lower than the appliance's 4, so
    // house counts before unit.
    ASSERT_TRUE(file.Append(module(kind::Lamp, 1, 2)));
    ASSERT_TRUE(file.Append(scene(kind::LightScene, 0, 2)));
    ASSERT_TRUE(file.Append(module(kind::Appliance, 0, 4)));
    ASSERT_TRUE(file.Append(scene(kind::LightScene, 0, 1)));
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(file.SortX10File());
    const QByteArray after = fileBytes(path);
    ASSERT_EQ(after.size(), 4 * 46);
    // Records move unchanged; only record 1's count and version are set.
    QByteArray first = before.mid(138, 46);
    first[0] = 4;
    first[1] = 0;
    first.replace(34, 4, QByteArray::fromHex("c2010000"));
    EXPECT_EQ(after.mid(0, 46), first);
    EXPECT_EQ(after.mid(46, 46), before.mid(46, 46));
    EXPECT_EQ(after.mid(92, 46), before.mid(92, 46));
    // Its count field is left over from when it was the header. Outside record 1 that field is not
    // used.
    EXPECT_EQ(after.mid(138, 46), before.mid(0, 46)) << "the former record 1 keeps its own count field";
    const auto items = file.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].SceneNumber, 1);
    EXPECT_EQ(items[1].SceneNumber, 2);
    EXPECT_EQ(items[2].Unit, 4);
    EXPECT_EQ(items[3].House, 1);
    // Packing a packed file changes nothing.
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(fileBytes(path), after);
}

TEST_F(MarrekFileTest, PackingDropsWhatIsNoItem)
{
    struct Case {
        const char *what;
        X10Rec record;
        bool kept;
    };
    X10Rec blank = module(kind::Lamp, 0, 0, "");
    X10Rec zeroName = module(kind::Lamp, 0, 1);
    // Zero characters are not spaces, so this name does not count as blank.
    zeroName.Name = QString(20, QChar(0));
    X10Rec badKind = module(5, 0, 2);
    // Units and houses run from 0 to 15, so 16 is the first value refused. The KEEP record below,
    // with house 15 and unit 15, shows that the upper end is accepted.
    X10Rec badUnit = module(kind::Shutter, 0, 16);
    X10Rec badHouse = module(kind::Temperature, 16, 3);
    X10Rec plain = module(kind::Module, 0, 4);
    // Scene number 4 is accepted in sceneUnit below, and 5 is refused here.
    X10Rec badScene = scene(kind::ShutterScene, 0, 5);
    X10Rec sceneHouse = scene(kind::ShutterScene, 16, 1);
    X10Rec sceneUnit = scene(kind::ShutterScene, 2, 4);
    sceneUnit.Unit = 99; // the unit of a scene is not looked at
    const std::vector<Case> cases = {
        {"blank name", blank, false},   {"zero-byte name", zeroName, true}, {"kind 5", badKind, false},
        {"unit 16", badUnit, false},    {"house 16", badHouse, false},      {"kind 6", plain, true},
        {"scene 5", badScene, false},   {"scene house 16", sceneHouse, false}, {"scene with a unit", sceneUnit, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Append adds to whatever is there, so each case needs the previous file gone.
        QFile::remove(path);
        // One valid record in every case keeps the packed file from becoming the empty file, so a
        // dropped record shows as a count of 1 and not 0.
        ASSERT_TRUE(file.Append(module(kind::Lamp, 15, 15, "KEEP")));
        ASSERT_TRUE(file.Append(c.record));
        ASSERT_TRUE(file.SortX10File());
        EXPECT_EQ(file.Count(), c.kept ? 2 : 1);
        // Unlike deleting, packing shortens the file to the records it keeps.
        EXPECT_EQ(fileBytes(path).size(), (c.kept ? 2 : 1) * 46);
    }
}

TEST_F(MarrekFileTest, PackingKeepsTheOrderOfEqualKeys)
{
    // Both records have house 2 and scene 1 and differ only in kind, which is not part of the sort
    // key, so they must stay in the order they were added. The third has a higher scene number but
    // a lower house, and comes first.
    X10Rec shutter = scene(kind::ShutterScene, 2, 1);
    X10Rec light = scene(kind::LightScene, 2, 1);
    ASSERT_TRUE(file.Append(shutter));
    ASSERT_TRUE(file.Append(light));
    ASSERT_TRUE(file.Append(scene(kind::LightScene, 1, 3)));
    ASSERT_TRUE(file.SortX10File());
    const auto items = file.Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].House, 1);
    EXPECT_EQ(items[1].Kind, kind::ShutterScene);
    EXPECT_EQ(items[2].Kind, kind::LightScene);
}

TEST_F(MarrekFileTest, PackingEmptyOrMissingFilesGivesTheEmptyFile)
{
    QByteArray empty(46, '\0');
    empty[34] = static_cast<char>(0xC2);
    empty[35] = 0x01;
    // Packing creates the file when there is none, instead of failing.
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(fileBytes(path), empty) << "a path that did not exist";
    writeBytes(path, QByteArray());
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(fileBytes(path), empty) << "a file of length 0";
    for (std::uint8_t u = 0; u < 3; ++u)
        ASSERT_TRUE(file.Append(module(kind::Lamp, 0, u)));
    // Each deletion moves the rest down, so deleting record 1 three times empties the file. It is
    // still three records long until the packing cuts it.
    ASSERT_TRUE(file.DeleteItem(1));
    ASSERT_TRUE(file.DeleteItem(1));
    ASSERT_TRUE(file.DeleteItem(1));
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(fileBytes(path), empty) << "a file whose items were all deleted";
}

TEST_F(MarrekFileTest, DamagedFilesGiveWhatTheyHold)
{
    // A count far beyond the records present, a cut last record and a
    // negative count.
    X10Rec head = module(kind::Lamp, 0, 0);
    // The second record is cut after 14 bytes, just where its name begins, so its kind, house and
    // unit survive.
    head.Count = 30000;
    QByteArray bytes = head.ToBytes() + module(kind::Lamp, 0, 1).ToBytes().left(14);
    writeBytes(path, bytes);
    auto items = file.Items();
    // Items trusts the count: 60 bytes of file give 30000 entries, and what lies past the end does
    // not stop the reading.
    ASSERT_EQ(items.size(), 30000u);
    EXPECT_EQ(items[1].Unit, 1);
    EXPECT_EQ(items[1].Name, QString(20, QChar(0))) << "the cut-off name reads as zero bytes";
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(file.Count(), 2) << "a name of zero bytes is no blank name";
    // The cut record is written back at its full 46 bytes, and the count is corrected from 30000
    // to 2.
    EXPECT_EQ(fileBytes(path).size(), 2 * 46);
    head.Count = -5;
    writeBytes(path, head.ToBytes());
    // A negative count is taken as no items, so packing then leaves the single record of an empty
    // file.
    EXPECT_TRUE(file.Items().empty());
    ASSERT_TRUE(file.SortX10File());
    EXPECT_EQ(fileBytes(path).size(), 46);
    // Damage of this kind is handled without a report; reports are for files that cannot be used
    // at all.
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(MarrekFileTest, AFileThatCannotBeUsedIsReportedAndKept)
{
    file.SetPath(QString::fromStdString(dir.file("missing-folder/work.mrk")));
    X10Rec r;
    EXPECT_FALSE(file.X10RecRWRecord(1, r, CMarrekFile::kWrite));
    // Record numbers start at 1. This read of record 0 fails and is reported under the same name
    // as the write before it.
    EXPECT_FALSE(file.X10RecRWRecord(0, r, CMarrekFile::kRead));
    EXPECT_EQ(reports, QStringList({"Marrek X10RecRWRecord", "Marrek X10RecRWRecord"}));
    // A folder in the place of the file: the packing leaves it alone.
    reports.clear();
    file.SetPath(QString::fromStdString(dir.path().string()));
    EXPECT_FALSE(file.SortX10File());
    EXPECT_EQ(reports, QStringList({"Marrek Form_QueryUnload"}));
    // A pipe is never opened, and a file larger than any count can number
    // is not read.
    reports.clear();
    const QString pipe = QString::fromStdString(dir.file("pipe.mrk"));
    // Opening a pipe for reading normally waits until something opens it for writing. If the class
    // opened it, this test would hang and not fail.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    file.SetPath(pipe);
    EXPECT_FALSE(file.X10RecRWRecord(1, r, CMarrekFile::kRead));
    EXPECT_FALSE(file.SortX10File());
    const QString huge = QString::fromStdString(dir.file("huge.mrk"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The count has 16 bits, so at most 32767 records can be numbered, about 1.5 million
        // bytes. This length would hold some 35 million records. resize sets it without writing
        // the data out.
        ASSERT_TRUE(f.resize(1536LL * 1024 * 1024));
    }
    file.SetPath(huge);
    EXPECT_FALSE(file.SortX10File());
    // The refused file keeps its length, so it was neither cut nor rewritten.
    EXPECT_EQ(QFileInfo(huge).size(), 1536LL * 1024 * 1024);
    EXPECT_EQ(reports, QStringList({"Marrek X10RecRWRecord", "Marrek Form_QueryUnload", "Marrek Form_QueryUnload"}));
}

TEST_F(MarrekFileTest, ItemTagsHoldTheirFields)
{
    const std::uint32_t tag = orvo::ir::MakeItemTag(0x1234, 5, 6, 7, 3);
    // From the low end the tag holds the record number in 16 bits, then unit, house, kind and
    // scene in four bits each. That gives 1234, 5, 6, 7 and 3, read from right to left.
    EXPECT_EQ(tag, 0x37651234u);
    EXPECT_EQ(orvo::ir::TagRecord(tag), 0x1234);
    EXPECT_EQ(orvo::ir::TagUnit(tag), 5);
    EXPECT_EQ(orvo::ir::TagHouse(tag), 6);
    EXPECT_EQ(orvo::ir::TagKind(tag), 7);
    EXPECT_EQ(orvo::ir::TagScene(tag), 3);
    // The tag also survives being written as decimal text and parsed again.
    EXPECT_EQ(orvo::ir::ParseItemTag(QString::number(tag)), tag);
}

} // namespace
} // namespace irtest
