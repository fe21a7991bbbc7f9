// The palette file operations: the nodes the editor and the palette
// windows show, adding, removing and moving entries, and the command-data
// record of an entry.
#include "PalettesFixture.h"

#include "IrFixtures.h"
#include "app/ir/palettes/PaletteFile.h"

namespace {

using namespace modVarnet;
using namespace irtest;

// Each test writes palette records to one file, runs an operation on it, then checks the records
// or raw bytes left behind together with the messages shown. A palette is a run of fixed-size
// records. The first record's Count gives the number of records, and a toggle command takes two
// neighbouring records of the same name. Two readers are compared: ListPaletteNodes pairs toggle
// halves by name and may correct Count, while ReadPaletteEntries is stricter and rewrites halves
// it cannot pair. Node positions and tags are 1-based, whereas the record vectors are indexed from
// 0.
class PaletteFile : public PalettesTest {
protected:
    QString path() const { return pallets("den.pal"); }
    void write(const std::vector<PaletteRecord> &records) { WritePaletteFile(path(), counted(records)); }
    // Gives one string per node as name:image:tag. The tag is the 1-based position of the node's
    // first record, so a node that follows a toggle or a skipped record has a tag larger than its
    // place in the list.
    static QStringList texts(const std::vector<PaletteNode> &nodes)
    {
        QStringList t;
        for (const auto &n : nodes)
            t << QString("%1:%2:%3").arg(RecordText(n.Text), n.Image).arg(n.Tag);
        return t;
    }
    // Reads the raw records instead of nodes, so a toggle shows up as its name twice. That lets
    // the move and delete tests see whether both halves travelled together.
    QStringList fileNames() const
    {
        QStringList n;
        for (const auto &r : ReadPaletteFile(path()))
            n << RecordText(r.Name);
        return n;
    }
    // Builds a single command, or a toggle when a second code is given. The brand is not part of
    // it, as AppendCommandToPalette takes that separately.
    static BCICommand command(const QString &name, const ByteArray &code, const ByteArray &toggle = {})
    {
        BCICommand c;
        c.Component = "TV";
        c.Name = name;
        c.Code = CodeField(code);
        c.Length = static_cast<std::int16_t>(code.size());
        c.Kind = BCICommand::Single;
        if (!toggle.empty()) {
            c.ToggleCode = CodeField(toggle);
            c.ToggleLength = static_cast<std::int16_t>(toggle.size());
            c.Kind = BCICommand::Toggle;
        }
        return c;
    }
};

TEST_F(PaletteFile, AddsCommandsToANewPalette)
{
    CreateEmptyPalette(path());
    EXPECT_EQ(readFile(path()), QByteArray(kPaletteRecordSize, '\0'));
    EXPECT_TRUE(ReadPaletteEntries(path()).empty());

    BCICommand power = command("POWER", code30(1));
    AppendCommandToPalette(path(), power, "TOLVANE");
    // The first append fills the blank record that CreateEmptyPalette left, so the file is still
    // one record long and Count goes from 0 to 1.
    EXPECT_EQ(readFile(path()).size(), kPaletteRecordSize);
    EXPECT_EQ(ReadPaletteFile(path())[0].Count, 1);

    BCICommand mute = command("MUTE", code30(2, false), code30(3, false));
    AppendCommandToPalette(path(), mute, "TOLVANE");
    const auto records = ReadPaletteFile(path());
    // The toggle adds two records: 1 + 2 = 3. records[1] holds its first code and records[2] its
    // second, both under the brand passed to the append.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Count, 3);
    EXPECT_EQ(RecordText(records[2].Brand), "TOLVANE");
    EXPECT_EQ(CodeOf(records[2].Code, records[2].Length), code30(3, false));
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_EQ(texts(ReadPaletteEntries(path())), (QStringList{"POWER:Cmd:1", "MUTE:ToggleCmd:2"}));

    // A wrong length is corrected with a warning; an invalid code goes in
    // after its warning.
    BCICommand off = command("OFF", code30(4));
    // The code has 30 bytes but claims 20. The correction reaches the caller's own command as well
    // as the record, hence the two checks for 30.
    off.Length = 20;
    AppendCommandToPalette(path(), off, "SONY");
    EXPECT_EQ(off.Length, 30);
    EXPECT_EQ(ReadPaletteFile(path())[3].Length, 30);
    BCICommand junk = command("JUNK", {0x44, 1, 2, 3, 4, 5});
    AppendCommandToPalette(path(), junk, "SONY");
    EXPECT_EQ(ReadPaletteFile(path())[4].Length, 6);
    EXPECT_EQ(prompts(), (QStringList{"This command has an error. The error will tried to be fixed, but be sure to test!",
                                      "Invalid IR Format. This command might cause undesirable operation."}));
}

TEST_F(PaletteFile, TheEditorRepairsAnUnpairedToggleHalf)
{
    // LONE and NEXT are toggle halves without a partner of the same name. The two PAIR records
    // share a name, but the second is given its own brand and component, which is enough for the
    // editor to refuse the pair.
    write({pal("ONE", code30(1)), pal("LONE", code30(2, false)), pal("NEXT", code30(3, false)),
           pal("PAIR", code30(4, false)), pal("PAIR", code30(5, false), "SONY", "VCR")});
    const QByteArray before = readFile(path());
    EXPECT_EQ(texts(ListPaletteNodes(path())),
              (QStringList{"ONE:Cmd:1", "LONE:Cmd:2", "NEXT:Cmd:3", "PAIR:ToggleCmd:4"}))
        << "a palette window pairs by name alone";
    EXPECT_EQ(readFile(path()), before) << "and writes nothing";

    EXPECT_EQ(texts(ReadPaletteEntries(path())),
              (QStringList{"ONE:Cmd:1", "LONE:Cmd:2", "NEXT:Cmd:3", "PAIR:Cmd:4", "PAIR:Cmd:5"}));
    // One message for each repaired record: LONE, NEXT and both PAIR halves. ONE is a plain
    // command and causes none.
    EXPECT_EQ(prompts().size(), 4);
    EXPECT_EQ(prompts()[0], "Invalid Toggle Command found.  This command will no longer be a Toggle Command.");
    const QByteArray after = readFile(path());
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        // Byte 64 of a record holds the flag. Record 0 is ONE and must stay as it was, so the test
        // starts at i = kPaletteRecordSize + 64, which is LONE's flag, and ends with the second
        // PAIR's.
        const bool flagByte = i % kPaletteRecordSize == 64 && i / kPaletteRecordSize >= 1;
        if (flagByte)
            EXPECT_EQ(static_cast<unsigned char>(after[i]), static_cast<unsigned char>(before[i]) | 0x02) << i;
        else
            ASSERT_EQ(after[i], before[i]) << "only the flag changes, at " << i;
    }
}

TEST_F(PaletteFile, APaletteWindowRepairsTheCount)
{
    // These records go to WritePaletteFile directly, not through write(), so that the Count set by
    // hand reaches the file. Here it claims 7 where 4 records exist, and listing the palette
    // brings it down to 4.
    std::vector<PaletteRecord> records = {pal("A", code30(1)), pal("", code30(2)), pal("C", code30(3)),
                                          pal("", code30(4))};
    records[0].Count = 7;
    WritePaletteFile(path(), records);
    EXPECT_EQ(texts(ListPaletteNodes(path())), (QStringList{"A:Cmd:1", "C:Cmd:3", ":Cmd:4"}))
        << "a nameless record before the last is left out; the last is shown whatever its name";
    EXPECT_EQ(ReadPaletteFile(path())[0].Count, 4);

    // A count equal to the records is left alone; a short count hides
    // nothing: the user is told and the file is left as it is.
    records[0].Count = 4;
    WritePaletteFile(path(), records);
    const QByteArray equal = readFile(path());
    EXPECT_EQ(texts(ListPaletteNodes(path())), (QStringList{"A:Cmd:1", "C:Cmd:3", ":Cmd:4"}));
    EXPECT_EQ(readFile(path()), equal);
    EXPECT_TRUE(prompts().isEmpty());
    // Too low a count is treated differently from one too high: 2 against 4 records gives a
    // message and no rewrite, and all the named records are still listed.
    records[0].Count = 2;
    WritePaletteFile(path(), records);
    const QByteArray before = readFile(path());
    EXPECT_EQ(texts(ListPaletteNodes(path())), (QStringList{"A:Cmd:1", "C:Cmd:3", ":Cmd:4"}));
    EXPECT_EQ(readFile(path()), before);
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_TRUE(prompts()[0].contains("record count (2) is below the 4 records"));

    // A file of zero bytes has no first record to take a Count from, and must give an empty list.
    writeFile(path(), {});
    EXPECT_TRUE(ListPaletteNodes(path()).empty());
}

TEST_F(PaletteFile, RemovesAndMovesEntries)
{
    write({pal("ONE", code30(1)), pal("TWO", code30(2, false)), pal("TWO", code30(3, false)), pal("THREE", code30(4))});
    // The flags tell which nodes are toggles, which is how a node position is turned into records.
    // Node 2 is a toggle covering records 2 and 3, so both go and Count drops from 4 to 2.
    DeletePaletteEntry(path(), {false, true, false}, 2);
    EXPECT_EQ(fileNames(), (QStringList{"ONE", "THREE"}));
    EXPECT_EQ(ReadPaletteFile(path())[0].Count, 2);

    write({pal("TWO", code30(2, false)), pal("TWO", code30(3, false)), pal("ONE", code30(1))});
    // Deleting the first node removes the record that carried Count, so the new first record has
    // to take it over with the value 1.
    DeletePaletteEntry(path(), {true, false}, 1);
    EXPECT_EQ(fileNames(), QStringList{"ONE"});
    EXPECT_EQ(ReadPaletteFile(path())[0].Count, 1);
    DeletePaletteEntry(path(), {false}, 1);
    EXPECT_EQ(readFile(path()), QByteArray(kPaletteRecordSize, '\0')) << "the last entry gone: one empty record";

    write({pal("1", code30(1)), pal("2", code30(2)), pal("3", code30(3, false)), pal("3", code30(4, false)),
           pal("4", code30(5))});
    // The flags describe the order before the move. Node 3 covers records 3 and 4, and moving it
    // to position 1 gives 3, 3, 1, 2, 4.
    const std::vector<bool> nodes = {false, false, true, false};
    MovePaletteEntry(path(), nodes, 3, 1);
    EXPECT_EQ(fileNames(), (QStringList{"3", "3", "1", "2", "4"}));
    // The toggle now stands first, so the flags change with it. Moving it back to position 3
    // restores the order, and Count is still 5 although the first record was replaced twice.
    MovePaletteEntry(path(), {true, false, false, false}, 1, 3);
    EXPECT_EQ(fileNames(), (QStringList{"1", "2", "3", "3", "4"}));
    EXPECT_EQ(ReadPaletteFile(path())[0].Count, 5);

    // Positions outside the entries change nothing.
    const QByteArray before = readFile(path());
    // With four nodes the valid positions are 1 to 4. Position 0, position 5 and a move to 9 are
    // each tried, and the file is compared byte for byte.
    DeletePaletteEntry(path(), nodes, 0);
    DeletePaletteEntry(path(), nodes, 5);
    MovePaletteEntry(path(), nodes, 1, 9);
    EXPECT_EQ(readFile(path()), before);
}

TEST_F(PaletteFile, CommandDataOfAnEntry)
{
    // The blanks before POWER and after SONY are there to show that the command data comes out
    // trimmed.
    write({pal(" POWER", code30(1), "SONY ", "TV"), pal("MUTE", code30(2, false)), pal("MUTE", code30(3, false))});
    const auto single = PaletteCommandData(path(), 1, false);
    EXPECT_EQ(single.Name, "POWER");
    EXPECT_EQ(single.Brand, "SONY");
    EXPECT_EQ(single.Component, "TV");
    EXPECT_EQ(single.CodeBytes, code30(1));
    EXPECT_EQ(single.CodeLen, 30);
    EXPECT_TRUE(single.ToggleBytes.empty());
    EXPECT_EQ(single.ToggleLen, 0);
    EXPECT_EQ(single.CommandType, 1);

    // With the last argument true, the toggle code is taken from the record after the entry's own.
    // With false, as above, the toggle part stays empty with length 0.
    const auto toggle = PaletteCommandData(path(), 2, true);
    EXPECT_EQ(toggle.CodeBytes, code30(2, false));
    EXPECT_EQ(toggle.ToggleBytes, code30(3, false));
    EXPECT_EQ(toggle.ToggleLen, 30);
    EXPECT_EQ(toggle.Parameter, 0);
    EXPECT_EQ(toggle.Routing.CurrentZone, 0);
}

} // namespace
