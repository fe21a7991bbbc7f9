// Opening a project of the older generation: the question, the backup, the
// converted project as the object model reads it back, and the faults of
// damaged or unusual older files.
#include <QFileInfo>

#include "OlderProjectFixture.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/kvCmdBlock.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvPirro.h"
#include "app/model/kvSource.h"
#include "app/model/kvZone.h"
#include "app/store/DefaultProjectData.h"
#include "platform/ui/ScriptedDialogs.h"

using namespace converttest;
using namespace orvo::model;

namespace {

// Each block has 21 bytes, the size of an older settings block, so the two joined fill one
// converted record of 42. Their contents differ, which shows up a swapped order.
const ByteArray kBlock1{7, 255, 21, 0, 11, 12, 13, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9};
const ByteArray kBlock2{40, 41, 42, 43, 44, 45, 46, 47, 5, 16, 48, 80, 21, 1, 2, 3, 4, 5, 6, 7, 8};

// Every kind of row: equal commands and headers, a default amplifier
// command, a toggle pair, a key without macros, a Pirro entry without
// macro, the sense keypad in zone 5, a shared page and source icons.
OlderProject fullProject()
{
    OlderProject o;
    // Commands 1 and 4 are equal and must become one. Command 2 begins with 134 and is expected
    // back beginning with 6.
    o.command(1, {1, 10, 20, 30})
        .command(2, {134, 2, 1, 40})
        .command(3, {13, 65, 66})
        .command(4, {1, 10, 20, 30})
        .command(5, {1, 99, 98});
    // Headers 10 and 11 differ only in their ID, so they too must become one.
    o.header(10, u"Power", u"Sony", u"TV", 1, 2, {2, 10})
        .header(11, u"Power", u"Sony", u"TV", 1, 2, {2, 10})
        .header(12, u"Vol", u"", u"", 0, 0)
        .header(13, u"Serial", u"Acme", u"Amp", 65, 1, {5});
    // An entry gives macro, position, header and command. Positions 5 and 9 of macro 2 have gaps
    // that the conversion closes to 1 and 2, and the two entries at position 9 are the toggle
    // pair.
    o.entry(1, 1, 10, 1).entry(1, 2, 12, 2);
    o.entry(2, 5, 11, 4).entry(2, 9, 13, 3).entry(2, 9, 13, 5);
    o.entry(3, 1, 12, 2);
    for (std::int32_t m : {1, 2, 3})
        o.row(5, {{"F19", I(m)}, {"F21", I(1)}});
    // Key 20 runs macro 1 on its first tier and macro 2 on its second. Key 21 has 0 for both,
    // which means no macro, and is to be dropped.
    o.row(4, {{"F9", I(20)}, {"F14", I(1)}, {"F15", I(2)}, {"F18", I(1)}});
    o.row(4, {{"F9", I(21)}, {"F14", I(0)}, {"F15", I(0)}, {"F18", I(1)}});
    o.row(1, {{"F1", I(30)}, {"F3", I(2)}});
    // Page 30 places key 20 at 3 and key 21 at 4.
    o.row(14, {{"F49", I(30)}, {"F50", I(20)}, {"F51", I(3)}});
    o.row(14, {{"F49", I(30)}, {"F50", I(21)}, {"F51", I(4)}});
    o.row(3, {{"F4", I(1)}, {"F5", T(u"Kitchen")}});
    o.row(3, {{"F4", I(5)}, {"F5", T(u"Sense")}});
    // Zones 1 and 5 both link to page 30, as their page 1 and page 2, so the converted page must
    // be one object with two references.
    o.row(2, {{"F7", I(1)}, {"F6", I(30)}, {"F8", I(1)}});
    o.row(2, {{"F7", I(5)}, {"F6", I(30)}, {"F8", I(2)}});
    // Pirro entry 40 runs macro 3 and survives; entry 41 has macro 0 and doesn't. Zone 1 links to
    // them at places 2 and 3.
    o.row(9, {{"F36", I(40)}, {"F38", I(20)}, {"F37", I(7)}, {"F39", I(3)}, {"F40", I(1)}});
    o.row(9, {{"F36", I(41)}, {"F38", I(20)}, {"F37", I(8)}, {"F39", I(0)}, {"F40", I(1)}});
    o.row(11, {{"F52", I(1)}, {"F53", I(40)}, {"F54", I(2)}});
    o.row(11, {{"F52", I(1)}, {"F53", I(41)}, {"F54", I(3)}});
    o.row(10, {{"F41", I(50)}, {"F42", T(u"Icon A")}, {"F43", B({0x42, 0x4D, 1, 2, 3})}, {"F44", I(2)}});
    // The first settings row also carries the four source icons: sources 1 and 2 share icon 50,
    // and 0 stands for no icon.
    o.row(12, {{"F56", I(1)}, {"F55", B(kBlock1)}, {"F57", I(50)}, {"F58", I(50)}, {"F59", I(0)}, {"F60", I(0)}});
    o.row(12, {{"F56", I(2)}, {"F55", B(kBlock2)}});
    return o;
}

ByteArray join(ByteArray a, const ByteArray &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class ConvertFileTest : public ConvertTest {};

TEST_F(ConvertFileTest, OlderProjectConvertsToACurrentProjectThatReadsBackTheSame)
{
    write(fullProject());
    // Taken before the open, because the conversion puts a new project under the same name; the
    // backup is compared with these bytes.
    const QByteArray original = bytesOf(file);

    pf->OpenProject(file);

    ASSERT_TRUE(pf->IsFileOpen());
    // The question has named the very backup that was then written.
    EXPECT_EQ(asked, path("p.bak"));
    EXPECT_EQ(bytesOf(path("p.bak")), original);
    // Beside the kept original only the new project and, while it is open,
    // its write-ahead log.
    EXPECT_EQ(files(), (std::vector<std::string>{"p.bak", "p.pjd", "p.pjd-qfw"}));
    EXPECT_EQ(MDBase::FileVersion(), 2);
    EXPECT_EQ(pf->BaseUnitModel(), 48);
    EXPECT_EQ(pf->UserSettings(), 1);

    // Zones: the keypad's zone with its Pirro entry, the sense keypad now in
    // zone 255; both keypads show the one page.
    auto kitchen = P().ZoneObj(1);
    auto sense = P().ZoneObj(255);
    ASSERT_TRUE(kitchen && sense);
    EXPECT_EQ(P().ZoneList().Count(), 1); // the sense zone stands apart
    EXPECT_EQ(rowCount(15), 2);
    EXPECT_EQ(kitchen->Name(), QStringLiteral("Kitchen"));
    EXPECT_EQ(sense->Name(), QStringLiteral("Sense"));
    ASSERT_TRUE(kitchen->Keypad(1) && sense->Keypad(1));
    auto page = kitchen->Keypad(1)->Page(1);
    ASSERT_TRUE(page);
    // The two page numbers lead to the same object, not to equal copies, so a change made through
    // one keypad is seen through the other.
    EXPECT_EQ(sense->Keypad(1)->Page(2), page);
    EXPECT_FALSE(sense->Keypad(1)->Page(1));
    EXPECT_EQ(page->RefCount(), 2);
    EXPECT_FALSE(page->GTL(4)); // the key without macros is gone
    auto key = page->GTL(3);
    ASSERT_TRUE(key);

    auto pirro = kitchen->Pirro(2);
    ASSERT_TRUE(pirro);
    EXPECT_FALSE(kitchen->Pirro(3));
    EXPECT_EQ(pirro->CommandCode(), 7);
    ASSERT_TRUE(pirro->Macro());
    EXPECT_EQ(pirro->Macro()->CommandCount(), 1);

    // Macros and commands: entries renumbered, equal commands stored once,
    // the toggle pair one entry, the default amplifier command named for the
    // zone that used it last.
    auto tier1 = key->Tier1Macro(), tier2 = key->Tier2Macro();
    ASSERT_TRUE(tier1 && tier2);
    // Tier 2 had three entries, at positions 5, 9 and 9; folding the toggle pair leaves two.
    ASSERT_EQ(tier1->CommandCount(), 2);
    ASSERT_EQ(tier2->CommandCount(), 2);
    auto power = tier1->Command(1), amp = tier1->Command(2), power2 = tier2->Command(1), serial = tier2->Command(2);
    ASSERT_TRUE(power && amp && power2 && serial);
    EXPECT_EQ(power->Command(), (ByteArray{1, 10, 20, 30}));
    EXPECT_EQ(power->Name(), QStringLiteral("Power"));
    EXPECT_EQ(power->Brand(), QStringLiteral("Sony"));
    EXPECT_EQ(power->Component(), QStringLiteral("TV"));
    // Older commands 1 and 4 and headers 10 and 11 were separate rows; equal IDs here prove that
    // they were merged, not just converted alike.
    EXPECT_EQ(power->CommandID(), power2->CommandID());
    EXPECT_EQ(power->CmdHeaderID(), power2->CmdHeaderID());
    EXPECT_EQ(power->CmdHeaderObj()->TypeParam(), 1);
    EXPECT_EQ(power->CmdHeaderObj()->Parameter(), 2);
    ASSERT_EQ(power->CmdHeaderObj()->ConditionCount(), 2);
    EXPECT_EQ(power->CmdHeaderObj()->Condition(2), 10);
    EXPECT_EQ(amp->Command(), (ByteArray{6, 2, 1, 40}));
    EXPECT_EQ(amp->Name(), CLunetAmpCmds().GetLunetAmpCmdName(255, {6, 2, 1, 40}));
    EXPECT_EQ(pirro->Macro()->Command(1)->CommandID(), amp->CommandID());
    EXPECT_EQ(serial->Command(), (ByteArray{13, 65, 66}));
    EXPECT_TRUE(serial->IsCmdToggle());
    EXPECT_EQ(serial->ToggleCommand(), (ByteArray{1, 99, 98}));

    // The rows themselves: three commands (the toggle code is not one of
    // its own), their counts the entries that use them; three headers.
    EXPECT_EQ(rows(8, {"F31", "F33"}), (std::vector<Row>{{1, 2}, {2, 2}, {3, 1}}));
    EXPECT_EQ(rows(7, {"F22", "F26", "F30"}), (std::vector<Row>{{1, 1, 2}, {2, 0, 2}, {3, 65, 1}}));
    // 134 is the first byte the amplifier command had in the older project. It is still on record
    // here, although the converted command itself begins with 6.
    EXPECT_EQ(rows(17, {"F97"}, QStringLiteral("F93 = 2")), (std::vector<Row>{{134}}));
    EXPECT_EQ(rowCount(5), 3);
    // Of the two older keys only the one with macros has a row.
    EXPECT_EQ(rowCount(4), 1);

    // Sources share their icon; system data carried over.
    ASSERT_TRUE(P().SourceList().Item(1) && P().SourceList().Item(2));
    EXPECT_NE(P().SourceList().Item(1)->IconId(), 0);
    EXPECT_EQ(P().SourceList().Item(1)->IconId(), P().SourceList().Item(2)->IconId());
    EXPECT_EQ(rowCount(10), 1);
    EXPECT_EQ(P().SystemDataList().SystemData(1)->ByteArray(), join(kBlock1, kBlock2));
    // Two settings blocks fill the first record, so nothing is left for the second and it is all
    // zeros.
    EXPECT_EQ(P().SystemDataList().SystemData(2)->ByteArray(), ByteArray(42, 0));

    // It stays a current project.
    pf->CloseDB();
    // The earlier question is cleared first, so that an empty value after the second open means
    // that nothing was asked: the file already has the current version.
    asked.clear();
    pf->OpenProject(file);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(pf->IsFileOpen());
}

TEST_F(ConvertFileTest, RefusedQuestionLeavesTheOlderFileAndMakesNoBackup)
{
    write(fullProject());
    const QByteArray original = bytesOf(file);
    // Set before the open, as the question comes up in the middle of it. A refusal raises no
    // error; the project is simply not open afterwards.
    refuse = true;
    pf->OpenProject(file);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_EQ(files(), std::vector<std::string>{"p.pjd"});
}

TEST_F(ConvertFileTest, MissingTablesOrRowsConvertToNone)
{
    // An older project with no commands, no macro entries and no settings.
    write(OlderProject(), 0);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    for (std::int32_t t : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 18})
        EXPECT_EQ(rowCount(t), 0) << t;
    EXPECT_EQ(pf->UserSettings(), 0);
    // With no settings row at all, both halves of the first record come from the default blocks.
    EXPECT_EQ(P().SystemDataList().SystemData(1)->ByteArray(),
              join(orvo::convert::CFennetFileImport::m_GetDefaultSystemBytes(1),
                   orvo::convert::CFennetFileImport::m_GetDefaultSystemBytes(2)));
    EXPECT_EQ(P().SystemDataList().SystemData(2)->ByteArray(), ByteArray(42, 0));
}

TEST_F(ConvertFileTest, EqualCommandsMergeWithTheSumOfTheirCounts)
{
    OlderProject o;
    o.command(1, {1, 5}).command(2, {1, 5}).command(3, {1, 5}).command(4, {1, 5, 0});
    o.header(10, u"A", u"", u"", 1, 0);
    // Positions 1 to 5 use commands 1, 2, 2, 3 and 4. The first three commands are equal, so their
    // counts add up to 1 + 2 + 1 = 4.
    o.entry(1, 1, 10, 1).entry(1, 2, 10, 2).entry(1, 3, 10, 2).entry(1, 4, 10, 3).entry(1, 5, 10, 4);
    write(o);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    // Four entries reach the merged command; the prefix-equal one stays apart.
    EXPECT_EQ(rows(8, {"F34", "F33"}), (std::vector<Row>{{2, 4}, {3, 1}}));
    // The one header is used by all five entries, whichever command each has.
    EXPECT_EQ(rows(7, {"F30"}), (std::vector<Row>{{5}}));
}

TEST_F(ConvertFileTest, HeadersAndInfosThatDifferNeverShareAKey)
{
    OlderProject o;
    o.command(1, {1, 5});
    // Without a boundary between the fields both headers would read "405",
    // both infos "1AB" and so on.
    o.header(10, u"N", u"AB", u"", 4, 0, {5}).header(11, u"N", u"A", u"B", 64, 5);
    o.entry(1, 1, 10, 1).entry(1, 2, 11, 1);
    write(o);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    // The last column is the number of conditions: one for header 10, none for header 11.
    EXPECT_EQ(rows(7, {"F26", "F27", "F28"}), (std::vector<Row>{{4, 0, 1}, {64, 5, 0}}));
    EXPECT_EQ(rowCount(17), 2);
}

TEST_F(ConvertFileTest, ToggleFoldingLeavesACommandUsedPlainlyElsewhere)
{
    OlderProject o;
    o.command(1, {1, 5}).command(2, {1, 6});
    o.header(10, u"A", u"", u"", 1, 0);
    // Command 1 toggles with command 2 in macro 1, and both are placed as
    // plain commands in macro 2.
    o.entry(1, 1, 10, 1).entry(1, 1, 10, 2).entry(2, 1, 10, 1).entry(2, 2, 10, 2);
    write(o);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    auto m1 = P().MacroList().ItemByID(1), m2 = P().MacroList().ItemByID(2);
    ASSERT_TRUE(m1 && m2);
    ASSERT_EQ(m1->CommandCount(), 1);
    EXPECT_EQ(m1->Command(1)->ToggleCommand(), (ByteArray{1, 6}));
    ASSERT_EQ(m2->CommandCount(), 2);
    EXPECT_FALSE(m2->Command(1)->IsCmdToggle());
    EXPECT_EQ(m2->Command(1)->Command(), (ByteArray{1, 5}));
    EXPECT_EQ(m2->Command(2)->Command(), (ByteArray{1, 6}));
    // Three rows: {1, 5} with its toggle code, {1, 5} plain and {1, 6} plain. Merging by the first
    // code alone would give macro 2 a toggle that it never had.
    EXPECT_EQ(rowCount(8), 3);
}

TEST_F(ConvertFileTest, LengthsAreBoundedByTheirBlockAndTheColumns)
{
    struct Case {
        const char *name;
        const char *layout;
        ByteArray bytes;
        std::int32_t length;
        std::int32_t stored;
    };
    // The stored length is held to the bytes that are really there, then to the 200 of the command
    // column, and it doesn't go below 0. For example, 150 claimed for a 4-byte block gives 4.
    const Case cases[] = {
        {"longer than its block", "binary(4)", {1, 2, 3, 4}, 150, 4},
        {"negative", "binary(4)", {1, 2, 3, 4}, -5, 0},
        {"beyond the command column", "longvarbinary", ByteArray(300, 1), 300, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        OlderProject o;
        // The 300 bytes need a column without a fixed size. The other two cases need binary(4), so
        // that the block is exactly four bytes whatever length the row claims.
        o.layout[8] = c.layout == QLatin1String("longvarbinary")
                          ? "F31 dword, F34 smallint, F32 longvarbinary, F33 smallint"
                          : "F31 dword, F34 smallint, F32 binary(4), F33 smallint";
        o.command(1, c.bytes, c.length);
        o.layout[7] = "F22 dword, F23 char(41), F24 char(21), F25 char(21), F26 smallint, F27 smallint, "
                      "F28 smallint, F29 longvarbinary";
        // The header claims 40 conditions and has 30; the result must be 26 in every case, the
        // bound of the header's own column.
        o.header(10, u"A", u"", u"", 1, 0, ByteArray(30, 7), 40);
        o.entry(1, 1, 10, 1);
        write(o);
        pf->OpenProject(file);
        ASSERT_TRUE(pf->IsFileOpen());
        EXPECT_EQ(rows(8, {"F34"}), (std::vector<Row>{{c.stored}}));
        EXPECT_EQ(rows(7, {"F28"}), (std::vector<Row>{{26}}));
    }
}

TEST_F(ConvertFileTest, DamagedReferencesFailTheConversionAndKeepTheOlderFile)
{
    struct Case {
        const char *name;
        std::function<void(OlderProject &)> damage;
    };
    // Each case adds a single fault to the sound project built in the loop, so the failure can
    // only come from that fault. The rows added for entries use position 2, as position 1 of macro
    // 1 is taken.
    const Case cases[] = {
        {"entry without its header", [](OlderProject &o) { o.entry(1, 2, 99, 1); }},
        {"entry without its command", [](OlderProject &o) { o.entry(1, 2, 10, 99); }},
        {"two icons of one ID", [](OlderProject &o) {
             o.row(10, {{"F41", I(5)}, {"F43", B({1})}});
             o.row(10, {{"F41", I(5)}, {"F43", B({2})}});
         }},
        {"source icon that is missing", [](OlderProject &o) {
             o.row(12, {{"F56", I(1)}, {"F55", B(kBlock1)}, {"F57", I(77)}, {"F58", I(0)}, {"F59", I(0)}, {"F60", I(0)}});
         }},
        {"settings block without bytes", [](OlderProject &o) { o.row(12, {{"F56", I(1)}, {"F55", B({})}}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        OlderProject o;
        o.command(1, {1, 5});
        o.header(10, u"A", u"", u"", 1, 0);
        o.entry(1, 1, 10, 1);
        c.damage(o);
        write(o);
        const QByteArray original = bytesOf(file);
        // The error has to reach the caller of OpenProject. The checks after it make sure that the
        // older file is byte for byte the same and that neither a backup nor a part-written
        // project is left beside it.
        ProjectFileError e = raised([&] { pf->OpenProject(file); });
        EXPECT_NE(e.number(), 0);
        EXPECT_FALSE(pf->IsFileOpen());
        EXPECT_EQ(bytesOf(file), original);
        EXPECT_EQ(files(), std::vector<std::string>{"p.pjd"});
    }
}

TEST_F(ConvertFileTest, FailedOpensOfTheSameFileLeaveNoBackups)
{
    OlderProject o;
    o.command(1, {1, 5});
    o.header(10, u"A", u"", u"", 1, 0);
    o.entry(1, 1, 10, 1).entry(1, 2, 99, 1);
    write(o);
    const QByteArray original = bytesOf(file);
    // Backups take the first free name, so one left behind by each attempt would pile up as p.bak,
    // p_1.bak and p_2.bak. The list of files is checked after every attempt to catch the first.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ProjectFileError e = raised([&] { pf->OpenProject(file); });
        EXPECT_NE(e.number(), 0);
        EXPECT_EQ(bytesOf(file), original);
        EXPECT_EQ(files(), std::vector<std::string>{"p.pjd"});
    }
    // A backup that was there before is the user's, and stays.
    QFile::copy(file, path("p.bak"));
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_NE(e.number(), 0);
    EXPECT_EQ(files(), (std::vector<std::string>{"p.bak", "p.pjd"}));
    EXPECT_EQ(bytesOf(path("p.bak")), original);
}

namespace {

// The store's stand-in lists, with the command-info list full, so that every
// info row is refused.
class FullInfoList : public CDefaultProjectData {
public:
    void Clear() override
    {
        // The base class clears first and the last ID is set afterwards, so that clearing can't
        // undo it. INT32_MAX leaves no higher ID for another row, and each later Clear fills the
        // list again.
        CDefaultProjectData::Clear();
        CommandInfoList().SetLastID(INT32_MAX);
    }
};

} // namespace

TEST_F(ConvertFileTest, RefusedRowFailsTheConversionWithNothingHalfWrittenLeft)
{
    write(fullProject());
    const QByteArray original = bytesOf(file);
    // The factory has to be in place before InitializeFileObjects, which sets up the file objects
    // anew; the open below then converts into the full list.
    MProjectFile::SetProjectDataFactory([] { return std::make_unique<FullInfoList>(); });
    ASSERT_TRUE(MProjectFile::InitializeFileObjects());
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_NE(e.number(), 0);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(file), original);
    EXPECT_EQ(files(), std::vector<std::string>{"p.pjd"});
    // The log names the step that failed, which shows that the conversion got as far as the info
    // rows and didn't stop at something earlier.
    EXPECT_TRUE(log().contains(QStringLiteral("OrvoTovrin.CFennetFileImport.m_SaveCmdInfoList")));
}

TEST_F(ConvertFileTest, FailedBackupStopsBeforeAnythingIsWritten)
{
    // The converter on its own, with a backup name it cannot write.
    write(fullProject());
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    orvo::ui::ScriptedDialogs dialogs;
    orvo::convert::CFennetFileImport converter(*pf);
    // The folder doesn't exist, so the copy can't be made. The converter reports this by returning
    // false and showing one message, and it leaves the database closed.
    EXPECT_FALSE(converter.ConvertFile(path("no/such/folder/p.bak")));
    EXPECT_FALSE(MDBase::IsFileOpen());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].buttons, orvo::ui::MsgButtons::OkOnly);
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::None);
    EXPECT_EQ(files(), std::vector<std::string>{"p.pjd"});
    // Opened again to look inside: the version is still 1 and the five older commands are
    // unmerged, so the conversion had not begun to write.
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    EXPECT_EQ(MDBase::FileVersion(), 1);
    EXPECT_EQ(rowCount(8), 5);
}

TEST_F(ConvertFileTest, BackupNameIsTheFirstFreeOne)
{
    struct Case {
        const char *project;
        QStringList present;
        const char *expected;
    };
    // Taking four characters off "Home.pjd" gives "Home", and the number is added only when the
    // plain name is taken, counting up from 1.
    const Case cases[] = {
        {"Home.pjd", {}, "Home.bak"},
        {"Home.pjd", {"Home.bak"}, "Home_1.bak"},
        {"Home.pjd", {"Home.bak", "Home_1.bak"}, "Home_2.bak"},
        {"Home.pj", {}, "Hom.bak"}, // always four characters off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.project);
        const QString at = path(c.project);
        ASSERT_EQ(MDBase::CreateProject(at, 48), 0);
        for (const QString &p : c.present) {
            // An empty file is enough, since only the name matters.
            QFile f(path(p.toLatin1().constData()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        orvo::convert::CFennetFileImport converter(*pf);
        EXPECT_EQ(converter.GetBackupFileName(), path(c.expected));
        MDBase::CloseDB();
        // The cases share one folder, so a file left here would change the name that the next case
        // expects.
        for (const QString &p : c.present)
            QFile::remove(path(p.toLatin1().constData()));
    }
}

namespace {

ByteArray block(std::uint8_t n, std::size_t size = 21)
{
    ByteArray b(size);
    // The bytes of block 1 run from 30 to 50, those of block 2 from 60 to 80 and so on. No two
    // blocks share a value, so a byte in the wrong place shows which block it came from.
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(n * 30 + i);
    return b;
}

ByteArray defaults(std::int32_t n) { return orvo::convert::CFennetFileImport::m_GetDefaultSystemBytes(n); }

} // namespace

TEST_F(ConvertFileTest, SystemDataTakesTheBlocksInOrderWithDefaultsForTheRest)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::int32_t, ByteArray>> rows; // record number, block
        ByteArray record1, record2;
    };
    ByteArray shortWithDefaults = block(1, 5);
    const ByteArray first = defaults(1);
    // The five given bytes keep their places and the default block supplies the others from the
    // same positions, 5 to 20.
    shortWithDefaults.insert(shortWithDefaults.end(), first.begin() + 5, first.end());
    // Each record takes two blocks, ordered by their number and not by their row: the first case
    // stores 3 before 1. A gap in the numbers closes up, a block is cut at 21 bytes, and a fifth
    // row has no place. A missing second block is filled from the defaults, whereas the second
    // record is filled with zeros.
    const Case cases[] = {
        {"numbers 1 and 3", {{3, block(3)}, {1, block(1)}}, join(block(1), block(3)), ByteArray(42, 0)},
        {"three rows", {{1, block(1)}, {2, block(2)}, {3, block(3)}}, join(block(1), block(2)),
         join(block(3), ByteArray(21, 0))},
        {"a fifth row", {{1, block(1)}, {2, block(2)}, {3, block(3)}, {4, block(4)}, {5, block(5)}},
         join(block(1), block(2)), join(block(3), block(4))},
        {"a long block", {{1, block(1, 30)}}, join(block(1), defaults(2)), ByteArray(42, 0)},
        {"a short block", {{1, block(1, 5)}}, join(shortWithDefaults, defaults(2)), ByteArray(42, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startOver();
        OlderProject o;
        for (const auto &[number, bytes] : c.rows)
            o.row(12, {{"F56", I(number)}, {"F55", B(bytes)}});
        write(o);
        pf->OpenProject(file);
        ASSERT_TRUE(pf->IsFileOpen());
        EXPECT_EQ(P().SystemDataList().SystemData(1)->ByteArray(), c.record1);
        EXPECT_EQ(P().SystemDataList().SystemData(2)->ByteArray(), c.record2);
    }
}

TEST_F(ConvertFileTest, DefaultSettingsReadAsTheFourZoneDefaults)
{
    const ByteArray b1 = defaults(1), b2 = defaults(2);
    EXPECT_EQ(b1[0], 3);  // whole-house and IR routing, not expanded
    EXPECT_EQ(b1[1], 0);  // no priority lockout
    // 85 is 01 01 01 01 in binary, a one in each of four bit pairs.
    EXPECT_EQ(b1[2], 85); // one keypad per zone
    EXPECT_EQ(ByteArray(b1.begin() + 4, b1.begin() + 8), ByteArray(4, 20));
    EXPECT_EQ(ByteArray(b1.begin() + 8, b1.begin() + 20), ByteArray(12, 0));
    EXPECT_EQ(b1[20], 6);
    EXPECT_EQ(ByteArray(b2.begin(), b2.begin() + 8), ByteArray(8, 38));
    EXPECT_EQ(ByteArray(b2.begin() + 8, b2.begin() + 12), ByteArray(4, 48));
    EXPECT_EQ(b2[12], 63);
    EXPECT_EQ(ByteArray(b2.begin() + 13, b2.end()), ByteArray(8, 0));
    // Only blocks 1 and 2 have defaults of their own; higher numbers give zeros, still 21 of them.
    EXPECT_EQ(defaults(3), ByteArray(21, 0));
    EXPECT_EQ(defaults(7), ByteArray(21, 0));
}

TEST_F(ConvertFileTest, KeypadsNameTheirZonesWhenExactlyOneRowNamesThem)
{
    OlderProject o;
    o.row(4, {{"F9", I(20)}, {"F14", I(0)}, {"F15", I(0)}}); // no macro: never placed
    // Each keypad gets a page of its own, 31 to 33, and all three pages place the same key without
    // macros.
    for (std::int32_t keypad : {1, 2, 3}) {
        o.row(14, {{"F49", I(30 + keypad)}, {"F50", I(20)}, {"F51", I(1)}});
        o.row(2, {{"F7", I(keypad)}, {"F6", I(30 + keypad)}, {"F8", I(1)}});
    }
    // Zone 1 has two name rows and zone 3 has none, so both stay unnamed; only zone 2 has exactly
    // one.
    o.row(3, {{"F4", I(1)}, {"F5", T(u"A")}});
    o.row(3, {{"F4", I(1)}, {"F5", T(u"B")}});
    o.row(3, {{"F4", I(2)}, {"F5", T(u"Den")}});
    // Zone 4 only from a Pirro link.
    o.command(1, {1, 5});
    o.header(10, u"A", u"", u"", 1, 0);
    o.entry(1, 1, 10, 1);
    // This entry needs a real macro, or it would be dropped and zone 4 would not show that a Pirro
    // link alone can make a zone.
    o.row(9, {{"F36", I(40)}, {"F38", I(20)}, {"F37", I(7)}, {"F39", I(1)}});
    o.row(11, {{"F52", I(4)}, {"F53", I(40)}, {"F54", I(1)}});
    write(o);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    for (std::int32_t z : {1, 2, 3, 4})
        ASSERT_TRUE(P().ZoneObj(z)) << z;
    EXPECT_EQ(P().ZoneObj(1)->Name(), QString());
    EXPECT_EQ(P().ZoneObj(2)->Name(), QStringLiteral("Den"));
    EXPECT_EQ(P().ZoneObj(3)->Name(), QString());
    EXPECT_EQ(P().ZoneObj(4)->Name(), QString());
    EXPECT_FALSE(P().ZoneObj(4)->Keypad(1));
    ASSERT_TRUE(P().ZoneObj(4)->Pirro(1));
    // Pages are made from their links even with every key dropped.
    ASSERT_TRUE(P().ZoneObj(2)->Keypad(1));
    ASSERT_TRUE(P().ZoneObj(2)->Keypad(1)->Page(1));
    EXPECT_FALSE(P().ZoneObj(2)->Keypad(1)->Page(1)->GTL(1));
}

TEST_F(ConvertFileTest, AmplifierCommandsAreNamedForTheirZone)
{
    OlderProject o;
    // The second command has the older first byte 134 and a different last byte, so the two aren't
    // merged and each can carry the name of its own zone.
    o.command(1, {6, 2, 1, 40}).command(2, {134, 2, 1, 41});
    o.header(10, u"Amp", u"", u"", 0, 0);
    o.entry(1, 1, 10, 1).entry(2, 1, 10, 2);
    // Macro 1 is on key 20, on page 30, in zone 2; macro 2 is on key 21, on page 31, in zone 6.
    // The zone in a command's name has to be found along this chain.
    o.row(4, {{"F9", I(20)}, {"F14", I(1)}, {"F15", I(0)}});
    o.row(4, {{"F9", I(21)}, {"F14", I(2)}, {"F15", I(0)}});
    o.row(14, {{"F49", I(30)}, {"F50", I(20)}, {"F51", I(1)}});
    o.row(14, {{"F49", I(31)}, {"F50", I(21)}, {"F51", I(1)}});
    o.row(2, {{"F7", I(2)}, {"F6", I(30)}, {"F8", I(1)}});
    o.row(2, {{"F7", I(6)}, {"F6", I(31)}, {"F8", I(1)}});
    write(o);
    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    // Needs a zone whose keypad 1, page 1, key 1 and first-tier macro all exist, as they do for
    // zones 2 and 6 above.
    auto nameIn = [&](std::int32_t zone) {
        return P().ZoneObj(zone)->Keypad(1)->Page(1)->GTL(1)->Tier1Macro()->Command(1)->Name();
    };
    EXPECT_TRUE(nameIn(2).endsWith(QStringLiteral(" -> Zne-2"))) << nameIn(2).toStdString();
    EXPECT_TRUE(nameIn(6).endsWith(QStringLiteral(" -> Zne-6"))) << nameIn(6).toStdString();
    // The name is looked up with the converted code 6, not 134, and replaces the header's "Amp".
    EXPECT_EQ(nameIn(6), CLunetAmpCmds().GetLunetAmpCmdName(6, {6, 2, 1, 41}));
}
