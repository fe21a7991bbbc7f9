// Component and palette files, the text lists and the names of the files.
#include "Rs232Fixture.h"

#include "platform/ui/ScriptedDialogs.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace orvo::rs232;

namespace {
// The names of the files in a folder with their bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    // System and Hidden bring pipes and dot files into the listing, so a stray file of such a kind
    // is noticed too. isFile() is asked before open(), because opening a pipe that has no writer
    // would block; such entries are kept with empty bytes.
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        QFile file(f.absoluteFilePath());
        out.insert(f.fileName(), f.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return out;
}
} // namespace

class Rs232Files : public Rs232Test {
protected:
    QStringList prompts() const
    {
        QStringList out;
        for (const auto &m : dialogs.messages)
            out << m.prompt;
        return out;
    }
    // Collects the messages of the file code, so that tests can check what the user is told.
    orvo::ui::ScriptedDialogs dialogs;
};

TEST_F(Rs232Files, RecordsRoundTripByteExact)
{
    QByteArray data100(100, '\0');
    // The bytes run from 0xFF down to 0x9C, all above 127, so data handled as text or as signed
    // values would not come back unchanged.
    for (int i = 0; i < 100; ++i)
        data100[i] = static_cast<char>(0xFF - i);
    const QByteArray file = rsRecord("PROJECTOR", "ACME", "POWER ON", QByteArray("\x02PWR1\x0D", 6)) +
                            rsRecord("PROJECTOR", "ACME", "EMPTY", {}) +
                            rsRecord("PROJECTOR", "ACME", "FULL", data100);
    // Each record is 178 bytes long whatever its data: 6 bytes, none or the full 100.
    ASSERT_EQ(file.size(), 3 * 178);
    write(varnet("ACME_PROJECTOR.RSI"), file);

    CRs232ComponentPtr comp = files().ReadComponents(varnet("ACME_PROJECTOR.RSI"));
    ASSERT_EQ(comp->Count(), 3);
    EXPECT_EQ(commandNames(*comp), (QStringList{"POWER ON", "EMPTY", "FULL"}));
    EXPECT_EQ(comp->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(comp->ComponentName(), QStringLiteral("PROJECTOR"));
    EXPECT_EQ(comp->Item(QStringLiteral("POWER ON"))->RS232Data(), (ByteArray{2, 'P', 'W', 'R', '1', 13}));
    EXPECT_EQ(comp->Item(QStringLiteral("FULL"))->CmdLen(), 100);

    // Saving under another path must give the same bytes, which shows that reading lost nothing,
    // padding included.
    comp->SetFileName(pals("copy.RSL"));
    ASSERT_TRUE(files().SaveComponent(*comp));
    EXPECT_EQ(read(pals("copy.RSL")), file);
    EXPECT_EQ(logEntries(), 0);
}

TEST_F(Rs232Files, ShortTailsAreSkippedAndReportedEmptyFilesReadAsNoCommand)
{
    const QByteArray two = rsRecord("C", "B", "ONE", "1") + rsRecord("C", "B", "TWO", "2");
    // The second case is 2 * 178 + 44 = 400 bytes: both whole records are read and only the tail
    // is reported. An empty file counts as a component without commands, not as damage.
    struct Case {
        QByteArray bytes;
        int commands;
        bool logged;
    } cases[] = {
        {two, 2, false},
        {two + QByteArray(44, 'x'), 2, true},
        {{}, 0, false},
    };
    // Log entries and messages pile up over the cases, so the expected number is a running total:
    // 0, then 1, and still 1 after the empty file.
    int entries = 0;
    for (const Case &c : cases) {
        write(varnet("T.RSI"), c.bytes);
        CRs232ComponentPtr comp = files().ReadComponents(varnet("T.RSI"));
        ASSERT_TRUE(comp);
        EXPECT_EQ(comp->Count(), c.commands) << c.bytes.size();
        EXPECT_EQ(comp->FileName(), varnet("T.RSI"));
        // Brand and component names come from the records, so without a record there is no brand.
        if (c.commands == 0)
            EXPECT_TRUE(comp->BrandName().isEmpty());
        entries += c.logged ? 1 : 0;
        EXPECT_EQ(logEntries(), entries) << c.bytes.size();
        // What was skipped is told, not only logged.
        EXPECT_EQ(static_cast<int>(dialogs.messages.size()), entries) << c.bytes.size();
    }
    EXPECT_TRUE(log().contains(QStringLiteral("not a whole 178-byte record")));
    EXPECT_TRUE(prompts().last().contains(QStringLiteral("Its last 44 bytes are not a whole 178-byte record")));
}

TEST_F(Rs232Files, DamagedLengthsAndRepeatedNamesAreReadSafely)
{
    // The last argument replaces the stored length. 101 and -5 lie outside 0 to 100, so those two
    // commands keep their names but lose their data. "good" and "GOOD" count as one name, and the
    // first record wins with "abc".
    write(varnet("D.RSI"), rsRecord("C", "B", "BAD", "abc", 101) + rsRecord("C", "B", "NEG", "abc", -5) +
                               rsRecord("C", "B", "good", "abc") + rsRecord("C", "B", "GOOD", "xyz"));
    CRs232ComponentPtr comp = files().ReadComponents(varnet("D.RSI"));
    EXPECT_EQ(commandNames(*comp), (QStringList{"BAD", "NEG", "GOOD"}));
    EXPECT_EQ(comp->Item(QStringLiteral("BAD"))->CmdLen(), 0);
    EXPECT_EQ(comp->Item(QStringLiteral("NEG"))->CmdLen(), 0);
    EXPECT_EQ(comp->Item(QStringLiteral("GOOD"))->RS232Data(), (ByteArray{'a', 'b', 'c'}));
    // Three of the four records have something wrong, yet there is one log entry and one message
    // for the whole file.
    EXPECT_EQ(logEntries(), 1);
    EXPECT_TRUE(log().contains(QStringLiteral("record(s) 1, 2")));
    // The user is told which records lost what, before a save drops it.
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(prompts()[0].contains(QStringLiteral("record(s) 1, 2 is not 0 to 100")));
    EXPECT_TRUE(prompts()[0].contains(QStringLiteral("Record(s) 4 repeat the name")));
    EXPECT_TRUE(prompts()[0].contains(varnet("D.RSI")));
}

// Files that are no RS-232 files of the record layout: refused with the
// reason, nothing read from them, and each left byte for byte.
TEST_F(Rs232Files, JunkIsRefusedWithItsReasonAndLeftAsItIs)
{
    const QByteArray good = rsRecord("TV", "ACME", "ON", "1");
    QByteArray named = good + rsRecord("TV", "ACME", "OFF", "0");
    // The second record starts at 178 and its name at offset 146 within it, so index 325 is the
    // first F of "OFF".
    named[178 + 146 + 1] = '\0'; // a NUL inside the second record's name
    // The first text has only 21 bytes, less than one record. The second is 20 * 10 = 200 bytes,
    // enough for a record, so it has to be refused for its content and not for its size.
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *why;
    } cases[] = {
        {"text", "COMPONENT=TV\r\nPOWER\r\n", "It holds no whole 178-byte record."},
        {"text of a record's size", QByteArray("line one\r\nline two\r\n").repeated(10), "control characters"},
        {"a control character in a name", named, "Record 2 holds control characters"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.messages.clear();
        write(pals("junk.RSL"), c.bytes);
        // The whole folder is compared, not just the file, so a backup or temporary file left
        // behind would show as well.
        const auto before = snapshot(pals(""));
        EXPECT_EQ(files().ReadComponents(pals("junk.RSL")), nullptr);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(prompts()[0].startsWith(QStringLiteral("The RS-232 file cannot be opened:\r\n") + pals("junk.RSL")));
        EXPECT_TRUE(prompts()[0].contains(QLatin1String(c.why))) << prompts()[0].toStdString();
        EXPECT_EQ(snapshot(pals("")), before);
        EXPECT_EQ(read(pals("junk.RSL")), c.bytes);
    }
}

// A folder, a pipe or a file larger than a component can be is never read.
TEST_F(Rs232Files, OnlyRegularFilesOfAComponentsSizeAreRead)
{
    QDir().mkpath(pals("folder.RSL"));
    // Nothing ever writes to this pipe. The type must be checked before opening, or the read would
    // hang.
    ASSERT_EQ(::mkfifo(pals("pipe.RSL").toLocal8Bit().constData(), 0600), 0);
    write(pals("huge.RSL"), rsRecord("TV", "ACME", "ON", "1"));
    QFile huge(pals("huge.RSL"));
    // 40000 * 178 is 7,120,000 bytes, above the limit of 32767 * 178 = 5,832,526. The one good
    // record at the start must not be enough to have the file read.
    ASSERT_TRUE(huge.resize(qint64{40000} * 178)); // sparse
    struct Case {
        const char *file;
        const char *why;
    } cases[] = {
        {"folder.RSL", "It is not a regular file."},
        {"pipe.RSL", "It is not a regular file."},
        {"huge.RSL", "It is larger than an RS-232 file of 32767 commands can be."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        dialogs.messages.clear();
        EXPECT_EQ(files().ReadComponents(pals(QString::fromLatin1(c.file))), nullptr);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(prompts()[0].endsWith(QLatin1String(c.why))) << prompts()[0].toStdString();
    }
    // The refused file keeps its full size; it is not cut down to the limit.
    EXPECT_EQ(QFileInfo(pals("huge.RSL")).size(), qint64{40000} * 178);
}

// 16,000 records, each found by its name whatever its case, and a removal
// that keeps the others in their order.
TEST_F(Rs232Files, ALargeFileIsIndexedByName)
{
    QByteArray bytes;
    for (int i = 0; i < 16000; ++i)
        bytes += rsRecord("TV", "ACME", "C" + QByteArray::number(i), QByteArray::number(i));
    write(varnet("BIG.RSI"), bytes);
    CRs232ComponentPtr comp = files().ReadComponents(varnet("BIG.RSI"));
    ASSERT_TRUE(comp);
    EXPECT_EQ(comp->Count(), 16000);
    EXPECT_EQ(comp->Item(QStringLiteral("c15999"))->RS232Data(), (ByteArray{'1', '5', '9', '9', '9'}));
    // Removal has to update both the order and the name index: C1 moves to the front, and C0 is no
    // longer found.
    comp->RemoveRS232Cmd(QStringLiteral("C0"));
    EXPECT_EQ((*comp->begin())->CommandName(), QStringLiteral("C1"));
    EXPECT_FALSE(comp->CommandExists(QStringLiteral("C0")));
}

TEST_F(Rs232Files, AMissingFileReadsEmptyWithAClearLogEntry)
{
    // A missing file gives an empty component, not null, so it can be told apart from a refused
    // file.
    CRs232ComponentPtr comp = files().ReadComponents(varnet("none.RSI"));
    EXPECT_EQ(comp->Count(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("File not found")));
}

TEST_F(Rs232Files, SavingWritesTheComponentsNamesPaddedAndCut)
{
    CRs232Component comp;
    comp.SetBrandName(QStringLiteral("acme"));
    comp.SetComponentName(QStringLiteral("a component name of thirty c"));
    comp.SetFileName(pals("n.RSL"));
    auto cmd = std::make_shared<CRS232Command>();
    cmd->SetCommandName(QStringLiteral("x"));
    // The command's own brand is ignored on saving: the record carries the component's "acme".
    cmd->SetBrandName(QStringLiteral("OTHER"));
    comp.AddRS232Cmd(cmd, 0);
    ASSERT_TRUE(files().SaveComponent(comp));
    const QByteArray bytes = read(pals("n.RSL"));
    ASSERT_EQ(bytes.size(), 178);
    // Names fill 20 bytes each, padded with blanks or cut: the component name ends after "of ".
    // The case is written as given and turned to upper case only when the file is read.
    EXPECT_EQ(bytes.mid(126, 20), QByteArray("acme").leftJustified(20, ' '));
    EXPECT_EQ(bytes.mid(106, 20), QByteArray("a component name of "));
    EXPECT_EQ(files().ReadComponents(pals("n.RSL"))->BrandName(), QStringLiteral("ACME"));

    // "X" finds the command named "x". Saving without commands leaves an empty file instead of
    // deleting it, and such a file reads as no commands.
    comp.RemoveRS232Cmd(QStringLiteral("X"));
    ASSERT_TRUE(files().SaveComponent(comp));
    EXPECT_TRUE(QFileInfo::exists(pals("n.RSL")));
    EXPECT_EQ(QFileInfo(pals("n.RSL")).size(), 0);
}

TEST_F(Rs232Files, ACommandTooLongForARecordIsRefusedAndTheOldFileStays)
{
    write(pals("keep.RSL"), rsRecord("C", "B", "OLD", "1"));
    CRs232Component comp;
    comp.SetFileName(pals("keep.RSL"));
    auto big = std::make_shared<CRS232Command>();
    big->SetCommandName(QStringLiteral("BIG"));
    // 101 bytes are one more than a record holds. The save must fail as a whole before the old
    // file is touched, or "OLD" would be lost along with the new command.
    big->AssignData(ByteArray(101, 7), 101);
    comp.AddRS232Cmd(big, 0);
    EXPECT_FALSE(files().SaveComponent(comp));
    EXPECT_EQ(read(pals("keep.RSL")), rsRecord("C", "B", "OLD", "1"));
    EXPECT_TRUE(log().contains(QStringLiteral("at most 100")));
}

TEST_F(Rs232Files, CleanFileName)
{
    // Outer blanks are trimmed and inner ones become underscores, while characters such as & and
    // the comma are dropped. The & stood between two blanks, which leaves "ACME__SONS_LTD". The
    // short form keeps 8 characters, and of a path only the part after the last slash counts, so
    // "tv/" gives nothing.
    struct Case {
        const char *name;
        bool makeShort;
        const char *result;
    } cases[] = {
        {" Acme & Sons, Ltd ", false, "ACME__SONS_LTD"},
        {" Acme & Sons, Ltd ", true, "ACME__SO"},
        {"a*b;c@d", false, "ABCD"},
        {"tv/vcr/dvd", false, "DVD"},
        {"tv/", false, ""},
        {"abc", true, "ABC"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CRS232NamesAndUtils::CleanFileName(QString::fromLatin1(c.name), c.makeShort),
                  QString::fromLatin1(c.result))
            << c.name;
    const CRS232NamesAndUtils &n = *MRs232ObjHandles::NameAndUtilsObj();
    EXPECT_EQ(n.CloseFile(0), 0);
    // Command names go to upper case and are cut to 20 characters, so the 21st letter is lost.
    EXPECT_EQ(files().FixCmdName(QStringLiteral("abcdefghijklmnopqrstu")), QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(files().MaxNameLen(), 20);
    EXPECT_EQ(n.RS232PalPath(), home() + QStringLiteral("/RS232Pals/"));
    EXPECT_TRUE(QFileInfo(n.RS232PalPath()).isDir());
    EXPECT_EQ(n.BrandsPath(), varnet("brands.lst"));
}

TEST_F(Rs232Files, NewComponentFilesAreSeededFromTheComponentList)
{
    // The TV section ends at the next component line, whose mark may be in lower case. Its blank
    // line is skipped and "power" repeats "Power", which leaves two commands and a file of 2 * 178
    // bytes.
    write(varnet("cmpnnt.lst"), "COMPONENT=TV\r\nPower\r\n  Volume Up  \r\n\r\npower\r\n"
                                "component=PROJECTOR\r\nLamp\r\n");
    CRs232ComponentPtr tv = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("tv"));
    EXPECT_EQ(commandNames(*tv), (QStringList{"POWER", "VOLUME UP"}));
    // The component keeps the brand as it was passed in, while the seeded commands carry it in
    // upper case.
    EXPECT_EQ(tv->BrandName(), QStringLiteral("Acme"));
    EXPECT_EQ(tv->FileName(), varnet("ACME_TV.RSI"));
    EXPECT_EQ(tv->Item(QStringLiteral("POWER"))->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(QFileInfo(varnet("ACME_TV.RSI")).size(), 2 * 178);

    // Now the file exists: it is read, not seeded again.
    tv->AddRS232Cmd(std::make_shared<CRS232Command>(), 0);
    tv->Item(QString())->SetCommandName(QStringLiteral("EXTRA"));
    // A kind without standard commands: nothing written yet, but the
    // component knows its file, which its first command creates.
    CRs232ComponentPtr none = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("VCR"));
    EXPECT_EQ(none->Count(), 0);
    EXPECT_EQ(none->FileName(), varnet("ACME_VCR.RSI"));
    EXPECT_FALSE(QFileInfo::exists(varnet("ACME_VCR.RSI")));
}

// A fresh data root: no lists at all. They read as empty without an error,
// and adding a command to a new component creates its file.
TEST_F(Rs232Files, AFreshDataRootTakesANewComponent)
{
    EXPECT_TRUE(ReadRs232TextList(varnet("cmpnnt.lst")).isEmpty());
    CRs232ComponentPtr c = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("TV"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(varnet("ACME_TV.RSI")));
    EXPECT_EQ(logEntries(), 0);
    auto power = std::make_shared<CRS232Command>();
    power->SetCommandName(QStringLiteral("power"));
    power->AssignData({'P'}, 1);
    c->AddRS232Cmd(power, 0);
    ASSERT_TRUE(files().SaveComponent(*c));
    // This time the file exists and is read. The brand therefore comes back as ACME from the
    // records, not as the "Acme" passed in.
    CRs232ComponentPtr again = files().CreateCompListFromRCI(QStringLiteral("Acme"), QStringLiteral("TV"));
    EXPECT_EQ(commandNames(*again), QStringList{"POWER"});
    EXPECT_EQ(again->BrandName(), QStringLiteral("ACME"));
    EXPECT_EQ(logEntries(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Lines end in CR LF, LF or a lone CR alike; control characters (NUL
// included) never reach a name, and a name of nothing a file name can take
// makes no file.
TEST_F(Rs232Files, ListLinesAndNamesAreCleanedBeforeTheyMakeAFileName)
{
    // The length is given because the literal holds a NUL, at which a plain C string would end.
    // The four lines end in CR LF, CR, LF and CR LF.
    write(varnet("cmpnnt.lst"), QByteArray("COMPONENT=T\0V\r\nPower\rMu\x01te\nVol\r\n", 32));
    EXPECT_EQ(ReadRs232TextList(varnet("cmpnnt.lst")), (QStringList{"COMPONENT=TV", "Power", "Mute", "Vol"}));
    const auto before = snapshot(varnet(""));
    // Names passed in are cleaned like those in the list, so "TV" with a control character behind
    // it still finds the section COMPONENT=TV.
    CRs232ComponentPtr tv = files().CreateCompListFromRCI(QStringLiteral("AC") + QChar(0) + QStringLiteral("ME"),
                                                          QStringLiteral("TV\x07"));
    ASSERT_TRUE(tv);
    EXPECT_EQ(tv->FileName(), varnet("ACME_TV.RSI"));
    EXPECT_EQ(commandNames(*tv), (QStringList{"POWER", "MUTE", "VOL"}));
    auto after = snapshot(varnet(""));
    EXPECT_TRUE(after.contains(QStringLiteral("ACME_TV.RSI")));
    // With the new file taken out, the folder must equal the earlier snapshot: one file was added,
    // and the list was not rewritten.
    after.remove(QStringLiteral("ACME_TV.RSI"));
    EXPECT_EQ(after, before);

    // The first two brands hold control characters only, and "@&" loses both its characters in the
    // cleaning. Seeding from the list and making a file from a palette must both answer null for
    // them.
    for (const QString &brand : {QString(QChar(0)), QStringLiteral("\x01\x02"), QStringLiteral("@&")}) {
        EXPECT_EQ(files().CreateCompListFromRCI(brand, QStringLiteral("TV")), nullptr);
        CRs232Component pal;
        pal.SetBrandName(brand);
        pal.SetComponentName(QStringLiteral("TV"));
        EXPECT_EQ(files().CreateRCIFromPal(pal), nullptr);
    }
    // The one extra file is ACME_TV.RSI from above; the six refused calls made none.
    EXPECT_EQ(snapshot(varnet("")).size(), before.size() + 1);
    EXPECT_TRUE(log().contains(QStringLiteral("leaves no file name")));
}

TEST_F(Rs232Files, ShortNamedFilesMoveToTheLongNameOnlyWhenTheyBelong)
{
    // Short names keep 8 characters of each part, so LONGBRANDNAME and PROJECTOR become
    // LONGBRAN_PROJECTO. The records inside name the full brand, which shows that the file belongs
    // to it.
    write(varnet("LONGBRAN_PROJECTO.RSI"), rsRecord("PROJECTOR", "LONGBRANDNAME", "ON", "1"));
    write(varnet("OTHERBRA_PROJECTO.RSI"), rsRecord("PROJECTOR", "SOMEONE", "ON", "1"));
    CRs232ComponentPtr mine = files().CreateCompListFromRCI(QStringLiteral("LongBrandName"), QStringLiteral("Projector"));
    EXPECT_EQ(mine->Count(), 1);
    EXPECT_TRUE(QFileInfo::exists(varnet("LONGBRANDNAME_PROJECTOR.RSI")));
    EXPECT_FALSE(QFileInfo::exists(varnet("LONGBRAN_PROJECTO.RSI")));

    CRs232ComponentPtr other = files().CreateCompListFromRCI(QStringLiteral("OtherBrand"), QStringLiteral("Projector"));
    // The short name fits OtherBrand, but the records say SOMEONE. The file stays where it is, and
    // the new component starts empty because there is no component list to seed it from.
    EXPECT_EQ(other->Count(), 0);
    EXPECT_TRUE(QFileInfo::exists(varnet("OTHERBRA_PROJECTO.RSI")));
}

TEST_F(Rs232Files, AComponentFileIsMadeFromAPaletteOnlyWhenMissing)
{
    CRs232Component pal;
    pal.SetBrandName(QStringLiteral("ACME"));
    pal.SetComponentName(QStringLiteral("TV"));
    pal.SetFileName(pals("p.RSL"));
    auto on = std::make_shared<CRS232Command>();
    on->SetCommandName(QStringLiteral("ON"));
    on->AssignData({1}, 1);
    pal.AddRS232Cmd(on, 0);
    CRs232ComponentPtr made = files().CreateRCIFromPal(pal);
    EXPECT_EQ(made->FileName(), varnet("ACME_TV.RSI"));
    // The commands are copied, so later edits to the component do not reach the palette. The
    // palette also keeps its own file name.
    EXPECT_NE(made->Item(QStringLiteral("ON")), on);
    EXPECT_EQ(pal.FileName(), pals("p.RSL"));

    auto off = std::make_shared<CRS232Command>();
    off->SetCommandName(QStringLiteral("OFF"));
    pal.AddRS232Cmd(off, 0);
    // The palette now has two commands, but the result has one: the file from the first call is
    // read and not written again.
    EXPECT_EQ(files().CreateRCIFromPal(pal)->Count(), 1);
}

TEST_F(Rs232Files, DeleteFileClearsReadOnlyAndAlwaysAnswersTrue)
{
    write(pals("ro.RSL"), "x");
    // Only the owner's read permission is left, so the file is read-only when the delete is asked
    // for.
    QFile::setPermissions(pals("ro.RSL"), QFileDevice::ReadOwner);
    EXPECT_TRUE(files().DeleteFile(pals("ro.RSL")));
    EXPECT_FALSE(QFileInfo::exists(pals("ro.RSL")));
    // True is also the answer for a file that was not there, so the result does not tell whether
    // anything was deleted.
    EXPECT_TRUE(files().DeleteFile(pals("absent.RSL")));
}
