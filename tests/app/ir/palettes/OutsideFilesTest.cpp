// Palettes, component files, converted files, lists and CCF zips that come
// from outside: damaged, hostile or of another kind. None may hang, write
// outside its folder, lose a stored record or pass for success.
#include "IrFixtures.h"
#include "PalettesFixture.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/ccf/modCCF.h"
#include "app/ir/palettes/CComponentCommands.h"
#include "app/ir/palettes/CnvImport.h"
#include "app/ir/palettes/PaletteFile.h"
#include "app/ir/palettes/modVarnetLists.h"

#include <QDirIterator>
#include <QFileInfo>
#include <sys/stat.h>

#include <functional>
#include <map>

namespace {

using namespace modVarnet;
using namespace irtest;

// Every file under a folder with its bytes' size and content.
std::map<QString, QByteArray> snapshot(const QString &root)
{
    // The map is keyed by path, so two snapshots compare with == and differ as soon as an entry is
    // added, removed or changed. Anything that is not a regular file, a pipe included, gets the
    // text "dir" and is not opened.
    std::map<QString, QByteArray> files;
    // System brings in pipes and other special entries and Hidden the dot files, so a stray entry
    // of those kinds also shows up as a difference.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content = "dir";
        // Files of 8 MiB and more are recorded by size alone, which keeps the sparse files of
        // these tests out of memory. A change of content that keeps such a file's size goes
        // unnoticed.
        if (info.isFile() && info.size() < 8 * 1024 * 1024) {
            QFile f(path);
            content = f.open(QIODevice::ReadOnly) ? f.readAll() : "unreadable";
        } else if (info.isFile()) {
            content = "size " + QByteArray::number(info.size());
        }
        files[path] = content;
    }
    return files;
}

// The number of the error the call raises; 0 when it raises none.
std::int32_t raised(const std::function<void()> &call)
{
    // Only orvo::RuntimeError is turned into a number. Another exception type passes through and
    // fails the test, so it cannot be mistaken for a refusal.
    try {
        call();
    } catch (const orvo::RuntimeError &e) {
        return e.number();
    }
    return 0;
}

// Adds sparse files to the list window fixture. An ASSERT inside sparse() ends that helper alone;
// the calling test runs on with the failure recorded.
class OutsideFiles : public ListWindowTest {
protected:
    // A file of that many bytes without writing them.
    static void sparse(const QString &path, qint64 size)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Growing an empty file by resize sets its length without writing data, so a file system
        // with sparse files gives it hardly any blocks.
        ASSERT_TRUE(f.resize(size));
    }
};

TEST_F(OutsideFiles, ACountThatCannotGrowIsRefusedBeforeAnyWrite)
{
    // Palette and component file, each already holding all a count numbers.
    QByteArray full(kMaxRecords * kPaletteRecordSize, '\0');
    // The count sits in the first two bytes, low byte first: 0xFF + 0x7F * 256 = 32767, the
    // highest value a signed 16-bit count can hold. One more record would wrap it to -32768.
    full[0] = '\xFF';
    full[1] = '\x7F';
    writeFile(pallets("full.pal"), full);
    QByteArray fullBci(kMaxRecords * kBciRecordSize, '\0');
    fullBci[0] = '\xFF';
    fullBci[1] = '\x7F';
    writeFile(varnet("SONY.bci"), fullBci);
    QDir().mkpath(ShellValues::CcfPath + "/den");
    const QString cnv = ShellValues::CcfPath + "/den/tv.cnv";
    WritePaletteFile(cnv, counted(std::vector<PaletteRecord>{pal("POWER", code30(1), "SONY", "TV")}));
    // Taken after all three files are in place, so the comparison below sees just what the two
    // refused calls did.
    const auto before = snapshot(homeDir());

    BCICommand command;
    command.Name = "POWER";
    command.Component = "TV";
    command.Code = CodeField(code30(1));
    command.Length = 30;
    command.Kind = BCICommand::Single;
    EXPECT_EQ(raised([&] { AppendCommandToPalette(pallets("full.pal"), command, "SONY"); }), kRecordFileFull);
    // Called directly, the merge raises the error number. ImportCnvFile further down reports the
    // same condition as a message and returns false.
    EXPECT_EQ(raised([&] { MergeCnvIntoBci(cnv, "SONY", false); }), kRecordFileFull);
    EXPECT_TRUE(snapshot(homeDir()) == before) << "nothing written anywhere";
    EXPECT_TRUE(prompts().isEmpty()) << "no code warning before the refusal";

    // Through the importer the user reads why.
    writeFile(varnet("brands.lst"), "SONY\r\n");
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=VCR\r\n");
    EXPECT_FALSE(ImportCnvFile(cnv));
    ASSERT_FALSE(prompts().isEmpty());
    EXPECT_TRUE(prompts().last().startsWith("tv.cnv was not imported: SONY.bci is full")) << prompts().last().toStdString();
    // This checks the component file alone, since the two list files were written after the
    // snapshot was taken.
    EXPECT_EQ(readFile(varnet("SONY.bci")), fullBci);
}

TEST_F(OutsideFiles, RecordsBeyondADamagedCountAreKeptAndTheUserTold)
{
    // Palette: count 1, three commands held.
    auto records = counted(std::vector<PaletteRecord>{pal("ONE", code30(1)), pal("TWO", code30(2)),
                                                      pal("THREE", code30(3))});
    // counted() has set the count to 3; lowering it to 1 leaves TWO and THREE in the file but
    // beyond the count.
    records[0].Count = 1;
    WritePaletteFile(pallets("p.pal"), records);
    const auto nodes = ReadPaletteEntries(pallets("p.pal"));
    ASSERT_EQ(nodes.size(), 3u);
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0], "p.pal is damaged: its record count (1) is below the 3 records it holds. All 3 records "
                            "are kept.");
    // Positions start at 1, so ONE goes, and one flag is passed for each of the three nodes. The
    // rewrite must also repair the count: it becomes 2 for the two records left, not 0 from the
    // damaged 1.
    DeletePaletteEntry(pallets("p.pal"), {false, false, false}, 1);
    auto left = ReadPaletteFile(pallets("p.pal"));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Count, 2);
    EXPECT_EQ(RecordText(left[1].Name), "THREE");

    // The palette window lists them too, and an empty palette is no damage.
    records[0].Count = -32768; // a count that wrapped
    WritePaletteFile(pallets("w.pal"), records);
    EXPECT_EQ(ListPaletteNodes(pallets("w.pal")).size(), 3u);
    CreateEmptyPalette(pallets("e.pal"));
    // Messages pile up over the whole test, so the empty palette is checked against the number
    // shown so far, not against zero.
    const qsizetype told = prompts().size();
    EXPECT_TRUE(ReadPaletteEntries(pallets("e.pal")).empty());
    EXPECT_EQ(prompts().size(), told);

    // Component file: count 2 of 4 records; the editor's rewrite keeps all.
    auto bcis = counted(std::vector<BCIRecord>{bci("TV", "POWER", code30(1)), bci("TV", "MUTE", code30(2)),
                                               bci("AMP", "ON", code30(3)), bci("TV", "OFF", code30(4))});
    // Two of four leaves the AMP record and OFF beyond the count. The component's list must still
    // find POWER, MUTE and OFF, which gives the 3 positions expected below.
    bcis[0].Count = 2;
    WriteBciFile(varnet("SONY.bci"), bcis);
    CComponentCommands cmds;
    EXPECT_TRUE(cmds.ReadCommands("SONY", "TV"));
    EXPECT_EQ(cmds.PositionCount(), 3);
    EXPECT_TRUE(prompts().last().startsWith("SONY.bci is damaged"));
    // The editor holds one component's commands, but the rewrite covers the whole file. The AMP
    // record must come through as well, so four records and a count of 4 are expected.
    cmds.WriteSuperBCI();
    const auto written = ReadBciFile(varnet("SONY.bci"));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0].Count, 4);

    // A merge: the converted file's hidden command and the component file's
    // hidden records both survive.
    bcis[0].Count = 1;
    WriteBciFile(varnet("SONY.bci"), bcis);
    QDir().mkpath(ShellValues::CcfPath + "/den");
    const QString cnv = ShellValues::CcfPath + "/den/vcr.cnv";
    auto cnvRecords = counted(std::vector<PaletteRecord>{pal("PLAY", code30(5), "SONY", "VCR"),
                                                         pal("STOP", code30(6), "SONY", "VCR")});
    cnvRecords[0].Count = 1;
    WritePaletteFile(cnv, cnvRecords);
    EXPECT_TRUE(MergeCnvIntoBci(cnv, "SONY", false));
    const auto merged = ReadBciFile(varnet("SONY.bci"));
    // Four old records plus two new ones make six. The new ones follow the old, so index 3 is the
    // last old record, OFF, and index 5 the last new one, STOP; both lay beyond their file's
    // count.
    ASSERT_EQ(merged.size(), 6u);
    EXPECT_EQ(merged[0].Count, 6);
    EXPECT_EQ(RecordText(merged[3].Name), "OFF");
    EXPECT_EQ(RecordText(merged[5].Name), "STOP");
}

TEST_F(OutsideFiles, AJunkPaletteIsRefusedAndLeftByteForByte)
{
    QByteArray junk;
    for (int i = 0; i < 40; ++i)
        junk += "This is a text file, not a palette.\r\n";
    // Three zeroed records pass a check of the size alone. The length field lies at offset 62 of a
    // record, low byte first, so 0x2C + 0x01 * 256 = 300 lands in record 2.
    QByteArray almost(3 * kPaletteRecordSize, '\0'); // the right size, a length of 300
    almost[kPaletteRecordSize + 62] = '\x2C';
    almost[kPaletteRecordSize + 63] = '\x01';
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *why;
    };
    const Case cases[] = {{"text.pal", junk, "code length"},
                          {"short.pal", "PK\x03\x04", "shorter than one record"},
                          {"length.pal", almost, "record 2 has a code length of 300"}};
    BCICommand command;
    command.Name = "POWER";
    command.Code = CodeField(code30(1));
    command.Length = 30;
    command.Kind = BCICommand::Single;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = pallets(c.name);
        writeFile(path, c.bytes);
        const QString problem = PaletteFileProblem(path);
        EXPECT_TRUE(problem.startsWith(QString(c.name) + " is not a palette of this program (")) << problem.toStdString();
        EXPECT_TRUE(problem.contains(c.why)) << problem.toStdString();
        // Listing, reading, appending and deleting each have to make the check themselves, because
        // a window can reach any of them first. All four raise the same number.
        EXPECT_EQ(raised([&] { ListPaletteNodes(path); }), kNotARecordFile);
        EXPECT_EQ(raised([&] { ReadPaletteEntries(path); }), kNotARecordFile);
        EXPECT_EQ(raised([&] { AppendCommandToPalette(path, command, "SONY"); }), kNotARecordFile);
        EXPECT_EQ(raised([&] { DeletePaletteEntry(path, {false}, 1); }), kNotARecordFile);
        // Compared after the append and the delete, so a call that raised its error only after
        // changing the file would be caught here.
        EXPECT_EQ(readFile(path), c.bytes);
    }
    // A component file of another layout is never written back.
    writeFile(varnet("SONY.bci"), junk);
    CComponentCommands cmds;
    EXPECT_FALSE(cmds.ReadCommands("SONY", "TV"));
    EXPECT_TRUE(cmds.FileRefused());
    EXPECT_TRUE(prompts().last().contains("SONY.bci is not a component command file of this program"));
    // A command is added so that the write has something to store. The refused state from
    // ReadCommands must still hold it back, or the foreign file would be replaced by one record.
    cmds.AddNewCommand("POWER", "TV");
    cmds.WriteSuperBCI();
    EXPECT_EQ(readFile(varnet("SONY.bci")), junk);
}

TEST_F(OutsideFiles, PipesAndHugeFilesAreRefusedWithoutReading)
{
    const QString fifo = pallets("pipe.pal");
    // Opening a pipe for reading blocks until a writer appears, and none does here. The type has
    // to be checked before the open; a regression would show as a test that hangs, not as a failed
    // expectation.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString fifoList = varnet("brands.lst");
    ASSERT_EQ(::mkfifo(fifoList.toLocal8Bit().constData(), 0600), 0);
    EXPECT_TRUE(PaletteFileProblem(fifo).contains("not a regular file"));
    PaletteRecord r;
    // The exact number is left open for the pipes; what counts is that the call comes back with an
    // error.
    EXPECT_NE(raised([&] { PalRecordIO(fifo, 1, r, 1); }), 0);
    EXPECT_NE(raised([&] { ReadListLines(fifoList); }), 0);
    ReadBrands();
    // The brand window is not filled at all, so the user gets the message and not an empty list
    // that looks like a valid one.
    EXPECT_FALSE(shown);
    EXPECT_TRUE(prompts().last().contains("is not a regular file")) << prompts().last().toStdString();

    // 1.5 GB files are refused from their size alone.
    const qint64 huge = 1536LL * 1024 * 1024;
    sparse(pallets("huge.pal"), huge);
    sparse(varnet("huge.bci"), huge);
    sparse(varnet("cmpnnt.lst"), huge);
    sparse(ShellValues::CcfPath + "/huge.ccf", huge);
    EXPECT_TRUE(PaletteFileProblem(pallets("huge.pal")).contains("larger than 32767 records"));
    EXPECT_EQ(raised([&] { ReadBciFile(varnet("huge.bci")); }), kNotARecordFile);
    EXPECT_TRUE(raised([&] { ReadListLines(varnet("cmpnnt.lst")); }) != 0);
    EXPECT_FALSE(modCCF::ConvertCCF(ShellValues::CcfPath + "/huge.ccf"));
    EXPECT_EQ(prompts().last(), modCCF::InvalidCcfText());
    // Only the size is compared, since reading the content back would load the 1.5 GB that the
    // test is meant to avoid.
    EXPECT_EQ(QFileInfo(pallets("huge.pal")).size(), huge);
}

TEST_F(OutsideFiles, ControlCharactersInNamesNeverMakeFileNames)
{
    // The length is given because a plain C string would end at the NUL. Seven bytes make the
    // first line and four the second, 11 in all; the second line is empty once cleaned and must
    // not become a list item.
    writeFile(varnet("brands.lst"), QByteArray("SO\0NY\r\n\x01\x02\r\n", 11));
    ReadBrands();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->items, QStringList{"SONY"});

    // A converted file whose brand and component carry NUL and control
    // characters imports under the clean names.
    QDir().mkpath(ShellValues::CcfPath + "/den");
    const QString cnv = ShellValues::CcfPath + "/den/a.cnv";
    WritePaletteFile(cnv, counted(std::vector<PaletteRecord>{
                              pal("POWER", code30(1), QString("DE") + QChar(0) + "NON", QString("A\x01M\nP"))}));
    EXPECT_TRUE(ImportCnvFile(cnv));
    EXPECT_TRUE(QFileInfo(varnet("DENON.bci")).isFile());
    // Adding the new brand rewrites the list in sorted order and in clean form: the NUL is gone
    // from the old entry, and so is the line of control characters.
    EXPECT_EQ(readFile(varnet("brands.lst")), "DENON\r\nSONY\r\n");
    // A list made by the first import begins with a lone carriage return, which reads back as an
    // empty line ahead of the component.
    EXPECT_EQ(readFile(varnet("cmpnnt.lst")), "\rCOMPONENT=AMP\r\n");
    const auto written = ReadBciFile(varnet("DENON.bci"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(RecordText(written[0].Component), "AMP");

    // Nothing left of the brand: refused, nothing written.
    WritePaletteFile(cnv, counted(std::vector<PaletteRecord>{pal("POWER", code30(1), "\x01\x02", "TV")}));
    const auto before = snapshot(homeDir());
    EXPECT_FALSE(ImportCnvFile(cnv));
    EXPECT_EQ(prompts().last(), "No Brand is specified for a.cnv");
    EXPECT_TRUE(snapshot(homeDir()) == before);
    EXPECT_EQ(BrandFileStem(QString("AB") + QChar(0) + "C"), "ABC");
}

TEST_F(OutsideFiles, CcfZipsExpandOnlyIntoAFolderInsideCcf)
{
    const auto before = snapshot(homeDir());
    // The folder takes the archive's name without its ending. "...zip" and "...ccf" would leave
    // "..", the parent of the CCF folder, and ".zip" would leave nothing, the CCF folder itself.
    for (const char *name : {"...zip", ".zip", "...ccf"}) {
        SCOPED_TRACE(name);
        const QString path = homeDir() + "/" + name;
        makeZip(path, {{"den.ccf", "CCF1"}});
        // The archive lies in the home folder too, so a second snapshot is needed that already
        // contains it.
        const auto withFile = snapshot(homeDir());
        dialogs.answerFile({path});
        EXPECT_FALSE(OpenCCF(5, ""));
        EXPECT_TRUE(prompts().last().startsWith(QString(name) + " cannot be imported under this name")) << prompts().last().toStdString();
        EXPECT_TRUE(snapshot(homeDir()) == withFile) << "nothing written anywhere";
        // Removed so that the comparison after the loop can demand the very state the test began
        // with.
        QFile::remove(path);
    }
    EXPECT_TRUE(snapshot(homeDir()) == before);

    // A pipe named like a zip is refused, never opened.
    const QString pipe = homeDir() + "/pipe.zip";
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    dialogs.answerFile({pipe});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_TRUE(prompts().last().contains("Not a regular file")) << prompts().last().toStdString();
}

TEST_F(OutsideFiles, CcfZipsAreCappedInEntriesAndTotalSize)
{
    const QString zipPath = homeDir() + "/big.zip";
    const QString target = ShellValues::CcfPath + "/big";
    // Many entries: refused before anything is written.
    std::vector<std::pair<QByteArray, QByteArray>> many;
    // 2000 text entries and the one CCF file added below give the 2001 named in the message. The
    // CCF entry comes last, so a check made while unpacking would already have written files.
    for (int i = 0; i < 2000; ++i)
        many.emplace_back("n" + QByteArray::number(i) + ".txt", "x");
    many.emplace_back("den.ccf", "CCF1");
    makeZip(zipPath, many);
    dialogs.answerFile({zipPath});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_EQ(dialogs.messages.back().title, "CONVERTER FILE EXPANSION");
    EXPECT_TRUE(prompts().last().contains("2001 files")) << prompts().last().toStdString();
    // isEmpty() is also true for a folder that does not exist, so this holds whether the refusal
    // comes before or after the folder is made.
    EXPECT_TRUE(QDir(target).isEmpty());

    // A small archive that unpacks to more than the cap: refused whole.
    const QByteArray zeros(modCCF::kMaxCcfBytes, '\0');
    // No entry is larger than kMaxCcfBytes, so a limit per entry lets all three pass. Together
    // they come to twice that plus 1024 bytes, and it is the sum that is refused.
    makeZip(zipPath, {{"a.ccf", zeros}, {"b.ccf", zeros}, {"c.ccf", QByteArray(1024, '\0')}});
    // Zeros pack extremely well. If the archive were not this small, the test would no longer show
    // that the unpacked size is what gets measured.
    ASSERT_LT(QFileInfo(zipPath).size(), 1024 * 1024);
    dialogs.answerFile({zipPath});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_TRUE(prompts().last().contains("too large together")) << prompts().last().toStdString();
    EXPECT_TRUE(QDir(target).isEmpty());

    // Within the caps, every entry lands.
    std::vector<std::pair<QByteArray, QByteArray>> fine;
    for (int i = 0; i < 200; ++i)
        fine.emplace_back("n" + QByteArray::number(i) + ".ccf", "CCF");
    makeZip(zipPath, fine);
    dialogs.answerFile({zipPath});
    EXPECT_TRUE(OpenCCF(5, ""));
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 200);
}

TEST_F(OutsideFiles, ListsReadAlikeWithEveryLineEnd)
{
    // The same list with CR LF, LF, CR and a mixture. In the last one " POWER " ends at the LF and
    // the CR after it ends an empty line; taking LF CR as one line end would lose that line. Its
    // final line has no end and must still be read.
    const QByteArray text[] = {"COMPONENT=TV\r\n POWER \r\n\r\n  COMPONENT= amp \r\nON\r\n",
                               "COMPONENT=TV\n POWER \n\n  COMPONENT= amp \nON\n",
                               "COMPONENT=TV\r POWER \r\r  COMPONENT= amp \rON\r",
                               "COMPONENT=TV\r\n POWER \n\r  COMPONENT= amp \r\nON"};
    // Blanks are kept at this level. Trimming and upper case come later, when "  COMPONENT= amp "
    // is shown as "AMP".
    const QStringList expected{"COMPONENT=TV", " POWER ", "", "  COMPONENT= amp ", "ON"};
    for (const QByteArray &t : text) {
        SCOPED_TRACE(t.toStdString());
        writeFile(varnet("cmpnnt.lst"), t);
        EXPECT_EQ(ReadListLines(varnet("cmpnnt.lst")), expected);
        ReadComponents("SONY");
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->items, (QStringList{"TV", "AMP"}));
        EXPECT_TRUE(IsComponentListed(ReadListLines(varnet("cmpnnt.lst")), "amp"));
        // The name is compared without regard to case or surrounding blanks, so " Amp" counts as
        // listed and the file keeps its own line ends.
        EXPECT_FALSE(AddComponentLine(kComponentList, " Amp"));
        EXPECT_EQ(readFile(varnet("cmpnnt.lst")), t) << "a listed component is not added again";
    }
}

TEST_F(OutsideFiles, AFreshDataRootStartsWithEmptyListsThatTheFirstWriteMakes)
{
    ReadBrands();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->items.isEmpty());
    // Asked for a brand that has no files at all, which must give an empty list just as the
    // missing brand list did.
    ReadComponents("TOLVANE");
    EXPECT_TRUE(shown->items.isEmpty());
    EXPECT_TRUE(prompts().isEmpty()) << "a missing list is no error";
    EXPECT_FALSE(QFileInfo::exists(varnet("brands.lst"))) << "reading makes nothing";

    dialogs.answerInput(QString("Sony"));
    EXPECT_TRUE(AddBrand(QString()));
    EXPECT_EQ(readFile(varnet("brands.lst")), "SONY\r\n");

    // Two imports of one converted file: the component is listed once.
    QDir().mkpath(ShellValues::CcfPath + "/den");
    const QString cnv = ShellValues::CcfPath + "/den/amp.cnv";
    WritePaletteFile(cnv, counted(std::vector<PaletteRecord>{pal("POWER", code30(1), "DENON", "AMP"),
                                                             pal("MUTE", code30(2), "DENON", "AMP")}));
    EXPECT_TRUE(ImportCnvFile(cnv));
    // The component is in the list after the first import, so the second one asks before merging.
    // The answer has to be queued before the call.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes); // merge the listed component
    EXPECT_TRUE(ImportCnvFile(cnv));
    EXPECT_EQ(readFile(varnet("brands.lst")), "DENON\r\nSONY\r\n");
    EXPECT_EQ(readFile(varnet("cmpnnt.lst")), "\rCOMPONENT=AMP\r\n");
    ReadComponents("DENON");
    EXPECT_EQ(shown->items, QStringList{"AMP"});
    // Two records and not four: commands of the same name are replaced by the merge, not appended.
    EXPECT_EQ(ReadBciFile(varnet("DENON.bci")).size(), 2u) << "the second import merged in place";
}

} // namespace
