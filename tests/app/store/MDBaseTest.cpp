// The project database: creation, opening, the schema in the file, the base
// row, compaction, closing and the small accessors.
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include "StoreFixture.h"
#include "app/store/EngineStatus.h"

using namespace storetest;

namespace {

// The column texts of the project tables, as every project file holds them.
const char *const kColumns[21] = {
    nullptr,
    "F1 dword, F2 dword, F3 smallint",
    "F7 dword, F6 dword, F8 smallint",
    "F4 dword, F5 char(21), F87 smallint",
    "F9 dword, F14 dword, F15 dword, F18 smallint",
    "F19 dword,F88 dword, F21 smallint",
    "F46 dword, F45 dword, F48 dword, F47 smallint",
    "F22 dword, F26 smallint, F27 smallint, F99 smallint, F98 smallint, F100 smallint, F28 smallint, "
    "F29 binary(26), F30 smallint",
    "F31 dword, F35 long, F34 smallint, F32 binary(200), F96 smallint, F95 binary(200), F33 smallint",
    "F36 dword, F38 byte, F37 byte, F39 smallint, F40 smallint",
    "F41 dword, F42 char(255), F43 longvarbinary, F44 smallint",
    "F52 dword, F53 dword, F54 smallint",
    "F56 dword, F55 longvarbinary",
    "F65 dword, F66 dword,F67 dword,F68 dword,F69 dword,F70 dword",
    "F49 dword, F50 dword, F51 smallint",
    "F82 dword, F81 char(21)",
    "F83 dword, F84 dword, F85 smallint, F86 smallint",
    "F89 dword, F93 dword, F91 char(21), F92 char(21), F90 char(41), F97 smallint, F94 smallint",
    "F71 smallint, F72 dword, F73 char(21)",
    "F74 dword, F75 dword, F78 smallint, F79 smallint, F77 smallint, F76 byte, F80 smallint",
    "F101 dword, F102 dword",
};

// The tests drive MDBase through its static calls and check the result with direct engine calls
// through k(). The open project, its model and its version are therefore shared state, and many
// tests close and reopen to see what is really in the file. Files that MDBase would not create
// itself come from makeOldFile.
class MDBaseTest : public StoreTest {
protected:
    // A project file of the older generation made straight through the
    // engine: tables T1 to `tables` and a base row with the given version.
    void makeOldFile(const QString &file, std::int32_t tables, std::int32_t version, bool baseRow = true)
    {
        // This instance and database belong to the helper alone and are closed at its end, so that
        // MDBase later opens the file from the start.
        std::int32_t hinst = 0, hdb = 0;
        ASSERT_EQ(k().CreateInstance(&hinst), 0);
        { QFile f(file); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
        ASSERT_EQ(k().CreateDb(hinst, bstr(file).c_str(), u"2", u"karst2", 0x1880), 0);
        ASSERT_EQ(k().OpenDb(hinst, bstr(file).c_str(), 0x2401, u"test", u"", u"", 0, &hdb), 0);
        std::int32_t t13 = 0;
        // Tables are made in number order. The handle of T13 is kept for the base row; with fewer
        // than 13 tables it stays 0 and no row is written.
        for (std::int32_t n = 1; n <= tables; ++n) {
            std::int32_t h = 0;
            ASSERT_EQ(k().CreateTable(hdb, bstr(MDBase::TblName(n)).c_str(), bstr(QLatin1String(kColumns[n])).c_str(),
                                      0, &h), 0);
            if (n == 13)
                t13 = h;
        }
        if (baseRow && t13) {
            std::int32_t hds = 0;
            ASSERT_EQ(k().CreateDS(t13, &hds), 0);
            // The model is always 48 here, which is what tests opening such a file expect to read
            // back.
            Variant model = Variant::i4(48), v = Variant::i4(version);
            ASSERT_EQ(k().SetDSColumn(hds, u"F65", &model), 0);
            ASSERT_EQ(k().SetDSColumn(hds, u"F66", &v), 0);
            ASSERT_EQ(k().InsertRow(hds), 0);
            k().FreeDS(hds);
        }
        ASSERT_EQ(k().CloseDb(hdb), 0);
        ASSERT_EQ(k().ShutdownInstance(hinst), 0);
    }

    // The file version is left out on purpose, because a close keeps it.
    void expectClosedState()
    {
        EXPECT_FALSE(MDBase::IsFileOpen());
        EXPECT_EQ(MDBase::DBName(), QString());
        EXPECT_EQ(MDBase::BaseUnitModel(), 0);
        for (std::int32_t n = 1; n <= 20; ++n)
            EXPECT_EQ(MDBase::TblHandles(n), 0) << n;
    }
};

// One column as parsed from kColumns, to be compared with what the engine reports. A width of -1
// is not compared.
struct Column {
    QString name;
    std::int32_t type = 0;
    std::int32_t width = -1; // -1: the text gives none
};

} // namespace

// The schema is read back through the engine and compared with the texts in kColumns, so a changed
// column name, type, width or order shows up here. The test also checks which files stand beside
// the project and that only the base table has a row.
TEST_F(MDBaseTest, NewProjectIsAContainerOfTheTwentyTablesWithTheirColumnsAndNoIndexes)
{
    const QString file = path("Home.pjd");
    ASSERT_EQ(MDBase::CreateProject(file, 96), 0);
    EXPECT_TRUE(MDBase::IsFileOpen());
    EXPECT_EQ(MDBase::DBName(), file);
    EXPECT_EQ(MDBase::BaseUnitModel(), 96);
    EXPECT_EQ(MDBase::FileVersion(), 2);

    // Every table, index and data file lives inside the project file: beside
    // it there is only the engine's access file and, while it is open, the
    // write-ahead log of its edits.
    QStringList beside = QDir(QString::fromStdString(dir.path().string())).entryList(QDir::Files);
    // These two may lie in the same folder without being part of the project, so they are taken
    // out before the rest is checked.
    beside.removeAll(QStringLiteral("com-registry"));
    beside.removeAll(QStringLiteral("com-registry.lock"));
    for (const QString &f : beside)
        EXPECT_TRUE(f == QStringLiteral("Home.pjd") || f == QStringLiteral("Home.pjd-qfw") ||
                    f.endsWith(QStringLiteral(".daf")))
            << f.toStdString();

    std::int32_t count = 0, henum = 0;
    ASSERT_EQ(k().EnumDbTables(database(), &count, &henum), 0);
    EXPECT_EQ(count, 20);
    QStringList names;
    for (std::int32_t i = 0; i < count; ++i) {
        karstx::karstx_tblinfo info;
        ASSERT_EQ(k().GetEnumTable(henum, i, &info), 0);
        // Upper case makes the comparison independent of the engine's spelling, and sorting both
        // lists makes it independent of the order of enumeration. As text T10 sorts before T2, so
        // the expected names need the same sort.
        names << QString::fromStdU16String(info.szTblName.str()).toUpper();
        EXPECT_EQ(info.nIndices, 0) << i;
    }
    // The same variable receives the next enumeration, so this handle has to be freed first.
    k().FreeEnumHandle(henum);
    names.sort();
    QStringList expected;
    for (std::int32_t n = 1; n <= 20; ++n)
        expected << MDBase::TblName(n);
    expected.sort();
    EXPECT_EQ(names, expected);

    ASSERT_EQ(k().EnumDbIndices(database(), &count, &henum), 0);
    EXPECT_EQ(count, 0);
    k().FreeEnumHandle(henum);

    for (std::int32_t n = 1; n <= 20; ++n) {
        SCOPED_TRACE(n);
        std::vector<Column> want;
        // For F5 char(21) the three captures are F5, char and 21. For F4 dword the third is empty
        // and the width stays -1.
        static const QRegularExpression item(QStringLiteral("^(\\w+) (\\w+)(?:\\((\\d+)\\))?$"));
        // Some texts have no space after the comma, so the split is on the comma alone and each
        // part is trimmed.
        for (const QString &part : QString::fromLatin1(kColumns[n]).split(QLatin1Char(','))) {
            auto m = item.match(part.trimmed());
            ASSERT_TRUE(m.hasMatch()) << part.toStdString();
            Column c;
            c.name = m.captured(1);
            // The engine translates the type name itself, so both sides of the later comparison
            // use its own type numbers.
            ASSERT_EQ(k().MapTypeString(bstr(m.captured(2)).c_str(), &c.type), 0);
            if (!m.captured(3).isEmpty())
                c.width = m.captured(3).toInt();
            want.push_back(c);
        }
        ASSERT_NE(MDBase::TblHandles(n), 0);
        ASSERT_EQ(k().EnumTableColumns(MDBase::TblHandles(n), &count, &henum), 0);
        // This has to stop the test on a mismatch, because the loop below uses count to index
        // want.
        ASSERT_EQ(count, static_cast<std::int32_t>(want.size()));
        for (std::int32_t i = 0; i < count; ++i) {
            karstx::karstx_colinfo info;
            ASSERT_EQ(k().GetEnumColumn(henum, i, &info), 0);
            EXPECT_EQ(QString::fromStdU16String(info.szColName.str()), want[static_cast<std::size_t>(i)].name);
            EXPECT_EQ(info.type, want[static_cast<std::size_t>(i)].type) << i;
            if (want[static_cast<std::size_t>(i)].width >= 0) {
                EXPECT_EQ(info.width, want[static_cast<std::size_t>(i)].width) << i;
            }
            EXPECT_EQ(info.indexed, 0) << i;
        }
        k().FreeEnumHandle(henum);
    }

    // One base row and nothing anywhere else.
    EXPECT_EQ(rows(13, {"F65", "F66", "F67"}), (std::vector<Row>{{96, 2, 0}}));
    for (std::int32_t n = 1; n <= 20; ++n) {
        if (n != 13) {
            EXPECT_EQ(rowCount(n), 0) << n;
        }
    }
}

// Both models go through a full round: create, add a row, close, reopen. The row in T15 shows that
// the data survives the close, which also compacts the file.
TEST_F(MDBaseTest, ProjectReopensWithItsModelVersionAndTables)
{
    for (std::int32_t model : {48, 96}) {
        SCOPED_TRACE(model);
        const QString file = path(model == 48 ? "four.pjd" : "eight.pjd");
        ASSERT_EQ(MDBase::CreateProject(file, model), 0);
        insert(15, {{"F82", 3}});
        MDBase::CloseDB();
        expectClosedState();
        // Unlike the name, the model and the handles, the version is still there after the project
        // is closed.
        EXPECT_EQ(MDBase::FileVersion(), 2); // a close keeps the version

        ASSERT_EQ(MDBase::OpenProject(file), 0);
        EXPECT_TRUE(MDBase::IsFileOpen());
        EXPECT_EQ(MDBase::DBName(), file);
        EXPECT_EQ(MDBase::BaseUnitModel(), model);
        EXPECT_EQ(MDBase::FileVersion(), 2);
        for (std::int32_t n = 1; n <= 20; ++n)
            EXPECT_NE(MDBase::TblHandles(n), 0) << n;
        EXPECT_EQ(rows(15, {"F82"}), (std::vector<Row>{{3}}));
        MDBase::CloseDB();
    }
}

// The old content is no database at all, so the project can only reopen if nothing of it was left
// in the way.
TEST_F(MDBaseTest, CreatingOverAnExistingFileReplacesIt)
{
    const QString file = path("old.pjd");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    ASSERT_EQ(MDBase::CreateProject(file, 48), 0);
    MDBase::CloseDB();
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    EXPECT_EQ(MDBase::BaseUnitModel(), 48);
}

// The failure comes back as a return value and is logged under the creating step. A close after it
// must be harmless and leave the closed state.
TEST_F(MDBaseTest, CreatingInAMissingFolderFailsWithoutOpening)
{
    std::int32_t r = MDBase::CreateProject(path("no/such/folder/p.pjd"), 48);
    EXPECT_EQ(r, 76);
    EXPECT_FALSE(MDBase::IsFileOpen());
    EXPECT_TRUE(log().contains(QStringLiteral("Module: MDBase\r\nProc: m_CreateDB\r\nError No: 76")));
    MDBase::CloseDB();
    expectClosedState();
}

TEST_F(MDBaseTest, AReadOnlyFileIsNotReplaced)
{
    const QString file = path("kept.pjd");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // Without write permission the replacement must fail with 75 and leave the old bytes as they
    // were.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_EQ(MDBase::CreateProject(file, 48), 75);
    EXPECT_FALSE(MDBase::IsFileOpen());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

// Versions 0 and 1 open T1 to T14, while 2 and the higher 7 open all twenty. The handles of tables
// that are not opened must stay 0, and compaction has to cope with those gaps.
TEST_F(MDBaseTest, FileVersionDecidesHowManyTablesOpen)
{
    struct Case {
        std::int32_t tables, version, count;
    };
    for (Case c : {Case{14, 1, 14}, Case{14, 0, 14}, Case{20, 2, 20}, Case{20, 7, 20}}) {
        SCOPED_TRACE(c.version);
        // The version is part of the name so that each case gets its own file: version 1 gives
        // v11.pjd.
        const QString file = path(("v" + std::to_string(c.version + 10) + ".pjd").c_str());
        makeOldFile(file, c.tables, c.version);
        ASSERT_EQ(MDBase::OpenProject(file), 0);
        EXPECT_EQ(MDBase::FileVersion(), c.version);
        EXPECT_EQ(MDBase::BaseUnitModel(), 48);
        for (std::int32_t n = 1; n <= 20; ++n)
            EXPECT_EQ(MDBase::TblHandles(n) != 0, n <= c.count) << n;
        // Compaction visits only the open tables and keeps the old rows.
        MDBase::CompactDataBase(true);
        EXPECT_EQ(rowCount(13), 1);
        MDBase::CloseDB();
        expectClosedState();
    }
}

// The base row can be read and says version 2, so twenty tables are expected. The file ends at
// T14, and the open fails when it asks for T15.
TEST_F(MDBaseTest, CurrentVersionWithoutItsNewTablesFailsAtTheFirstMissingTable)
{
    const QString file = path("short.pjd");
    makeOldFile(file, 14, 2);
    std::int32_t r = MDBase::OpenProject(file);
    // The return value is the status form of engine code 1165, and the log shows that same status
    // number, not the bare code.
    EXPECT_EQ(r, statusOf(1165));
    EXPECT_FALSE(MDBase::IsFileOpen());
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.MDbase.m_GetTblHandles\r\nError No: ") +
                               QString::number(r) + QStringLiteral("\r\nDescription: ") +
                               QStringLiteral("The specified table name is invalid for this database")));
}

// The good project is opened and closed just before the empty one, so that a model or version left
// over from it would be noticed. The open has to fail by itself and must not carry on with old
// values.
TEST_F(MDBaseTest, BaseTableWithoutRowFailsClearlyInsteadOfTakingThePreviousProject)
{
    const QString good = path("good.pjd"), empty = path("empty.pjd");
    ASSERT_EQ(MDBase::CreateProject(empty, 48), 0);
    // The model in the base row is 48, so this condition matches the one row and leaves the table
    // empty.
    EXPECT_EQ(remove(13, QStringLiteral("F65 > 0")), 1);
    MDBase::CloseDB();
    ASSERT_EQ(MDBase::CreateProject(good, 96), 0);
    MDBase::CloseDB();
    ASSERT_EQ(MDBase::OpenProject(good), 0);
    MDBase::CloseDB();

    std::int32_t r = MDBase::OpenProject(empty);
    // Here the engine's code comes back bare and not as a status, and ErrorText accepts it in that
    // form too.
    EXPECT_EQ(r, 1279);
    EXPECT_EQ(EngineStatus::ErrorText(&k(), r),
              QStringLiteral("The specified database file is either invalid or not supported in this version"));
    EXPECT_FALSE(MDBase::IsFileOpen());
    EXPECT_EQ(MDBase::BaseUnitModel(), 0);
    // The failed open sets the version to 0. A plain close would have kept the 2 of the good
    // project.
    EXPECT_EQ(MDBase::FileVersion(), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.MDbase.m_GetProjectBase\r\nError No: 1279\r\n"
                                              "Description: The specified database file is either invalid or not "
                                              "supported in this version")));

    // The caller's close releases what the failed open acquired.
    MDBase::CloseDB();
    expectClosedState();
    // The good project opens again, so the failed attempt left nothing behind that blocks the next
    // one.
    ASSERT_EQ(MDBase::OpenProject(good), 0);
    EXPECT_EQ(MDBase::BaseUnitModel(), 96);
}

// Two kinds of failure are covered. A missing table comes back as a status that wraps the code,
// and a file that cannot be opened comes back as the bare code; the log carries the engine's text
// for both.
TEST_F(MDBaseTest, EngineFailureCarriesTheEngineTextToTheLog)
{
    // A database that is no project: no base table.
    const QString file = path("other.pjd");
    // With two tables there is no T13, so the open already fails while it reads the base row,
    // before it looks for the other tables.
    makeOldFile(file, 2, 2, false);
    std::int32_t r = MDBase::OpenProject(file);
    EXPECT_EQ(r, statusOf(1165));
    EXPECT_EQ(EngineStatus::EngineCode(r), 1165);
    EXPECT_EQ(EngineStatus::ErrorText(&k(), r), QStringLiteral("The specified table name is invalid for this database"));
    EXPECT_TRUE(log().contains(QStringLiteral("Module: OrvoTovrin.MDbase\r\nProc: OrvoTovrin.MDbase.m_GetProjectBase\r\n"
                                              "Error No: ") +
                               QString::number(r) +
                               QStringLiteral("\r\nDescription: The specified table name is invalid for this database")));

    // A plain step logs the engine's code with its text.
    MDBase::CloseDB();
    r = MDBase::OpenProject(path("missing.pjd"));
    // Any code from 1001 to 1349 is accepted, since only the range and the logged text matter
    // here.
    EXPECT_GT(r, 1000);
    EXPECT_LT(r, 1350);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.MDbase.m_OpenDB\r\nError No: ") + QString::number(r) +
                               QStringLiteral("\r\nDescription: ") + EngineStatus::ErrorText(&k(), r)));
}

// EngineCode unwraps a status whose code lies between 1000 and 1349 and returns other numbers
// unchanged. 1349 is the last code unwrapped, and the status for 1350 comes back as it is.
TEST(EngineStatusTest, StatusesMapBackToTheirCodes)
{
    struct Case {
        std::int32_t number, code;
    };
    for (Case c : {Case{statusOf(1165), 1165}, Case{statusOf(1000), 1000}, Case{statusOf(1349), 1349},
                   Case{1165, 1165}, Case{0, 0}, Case{75, 75}, Case{statusOf(1350), statusOf(1350)},
                   Case{static_cast<std::int32_t>(0x80004005u), static_cast<std::int32_t>(0x80004005u)}}) {
        EXPECT_EQ(EngineStatus::EngineCode(c.number), c.code) << std::hex << c.number;
        // A bare 1165 does not count as an engine failure: the answer is true only for a status
        // that was unwrapped.
        EXPECT_EQ(EngineStatus::IsEngineFailure(c.number), c.code != c.number) << std::hex << c.number;
    }
    // The text for 75 is found without an engine, so a null pointer is accepted here.
    EXPECT_EQ(EngineStatus::ErrorText(nullptr, 75), QStringLiteral("Path/File access error"));
}

// Closing is tried before anything was opened, after a project and once more after that. It can be
// repeated freely, and the version goes from 0 to 2 and then stays.
TEST_F(MDBaseTest, CloseResetsTheStateButKeepsTheVersion)
{
    MDBase::CloseDB(); // nothing open: nothing happens
    expectClosedState();
    EXPECT_EQ(MDBase::FileVersion(), 0);

    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    MDBase::CloseDB();
    expectClosedState();
    EXPECT_EQ(MDBase::FileVersion(), 2);
    MDBase::CloseDB();
    expectClosedState();
}

// Names are the letter followed by the number. Handle indexes run from 1 to 20; the values beside
// that range give 0.
TEST_F(MDBaseTest, NamesAndHandleIndexes)
{
    EXPECT_EQ(MDBase::TblName(7), QStringLiteral("T7"));
    EXPECT_EQ(MDBase::TblName(20), QStringLiteral("T20"));
    EXPECT_EQ(MDBase::FieldName(102), QStringLiteral("F102"));
    EXPECT_EQ(MDBase::FieldName(1), QStringLiteral("F1"));
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    for (std::int32_t n : {0, 21, -1}) {
        EXPECT_EQ(MDBase::TblHandles(n), 0);
    }
    // Each of the three bad indexes is logged once as error 9, so a caller can find the mistake
    // although the return value is only 0.
    EXPECT_EQ(log().count(QStringLiteral("Proc: OrvoTovrin.MDbase.TblHandles\r\nError No: 9\r\n")), 3);
}

// Each free operation acts only on its own kind of handle and returns 0 in every case tried here,
// so its result does not tell whether anything was freed. The test therefore asks the engine,
// which answers 0 while a handle is alive.
TEST_F(MDBaseTest, FreeOperationsFreeOnlyTheirKindAndAlwaysGiveZero)
{
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    std::int32_t hexp = 0, hsel = 0, hub = 0;
    ASSERT_EQ(k().QuickExpression(table(3), u"F4 = 1", &hexp), 0);
    ASSERT_EQ(k().SelectRows(table(3), u"F4", 0, 0, 0, -1, 0, &hsel), 0);
    ASSERT_EQ(k().CreateUpdateBlk(table(3), &hub), 0);

    karstx::KarstHandleTypes kind{};
    // The handles are swapped on purpose: each one goes to the wrong operation first and must
    // survive it.
    EXPECT_EQ(MDBase::FreeSelect(hexp), 0);
    EXPECT_EQ(k().QueryHandleType(hexp, &kind), 0) << "an expression is no select";
    EXPECT_EQ(MDBase::FreeExpression(hsel), 0);
    EXPECT_EQ(k().QueryHandleType(hsel, &kind), 0) << "a select is no expression";

    EXPECT_EQ(MDBase::FreeExpression(hexp), 0);
    // An answer other than 0 means that the engine no longer knows the handle.
    EXPECT_NE(k().QueryHandleType(hexp, &kind), 0);
    EXPECT_EQ(MDBase::FreeSelect(hsel), 0);
    EXPECT_NE(k().QueryHandleType(hsel, &kind), 0);
    EXPECT_EQ(MDBase::FreeUpdateBlock(hub), 0);
    EXPECT_NE(k().QueryHandleType(hub, &kind), 0);

    // Already freed, or never made.
    EXPECT_EQ(MDBase::FreeExpression(hexp), 0);
    EXPECT_EQ(MDBase::FreeExpression(0), 0);
    EXPECT_EQ(MDBase::FreeSelect(0), 0);
    EXPECT_EQ(MDBase::FreeUpdateBlock(hub), 0);
}

// The result is the number of rows deleted. It is 0 when nothing matches and also when the call is
// refused, so only the log or the rows themselves tell the two apart.
TEST_F(MDBaseTest, DeleteRowsCountsAndRefusesWhatItCannotDelete)
{
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    for (std::int32_t id : {1, 2, 3})
        insert(3, {{"F4", id}});
    // Of the ids 1, 2 and 3 the last two match.
    EXPECT_EQ(remove(3, QStringLiteral("F4 >= 2")), 2);
    EXPECT_EQ(remove(3, QStringLiteral("F4 = 9")), 0);
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{1}}));

    std::int32_t hexp = 0;
    ASSERT_EQ(k().QuickExpression(table(3), u"F4 = 1", &hexp), 0);
    // The expression is valid, so it is the table number that is refused: 0 and 21 lie just
    // outside the range.
    EXPECT_EQ(MDBase::DeleteRows(0, hexp), 0);
    EXPECT_EQ(MDBase::DeleteRows(21, hexp), 0);
    // An expression of another table: refused, logged under the engine's code.
    EXPECT_EQ(MDBase::DeleteRows(1, hexp), 0);
    EXPECT_TRUE(log().contains(QStringLiteral("Module: MDBase\r\nProc: DeleteRows\r\nError No: 1068\r\n"
                                              "Description: Invalid expression handle")));
    MDBase::FreeExpression(hexp);
    // Row 1 matches the expression used in the refused calls, so its survival shows that none of
    // them deleted anything.
    EXPECT_EQ(rows(3, {"F4"}), (std::vector<Row>{{1}}));
}

// Compaction clears the size flag at its start, lets waiting events run while it works, and sets
// the flag at its end.
TEST_F(MDBaseTest, CompactionSwitchesTheSizeCountOffWhileItRunsAndKeepsMessagesFlowing)
{
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    // The flag is false beforehand, so the true at the end shows that compaction sets it and does
    // not restore the earlier value.
    MDBase::SetCalculateProjectSize(false);
    bool ran = false, flagDuring = true;
    // A timer of 0 fires only when events are processed. The test runs no loop of its own, so the
    // lambda can run only from inside the compaction, where it reads the flag.
    QTimer::singleShot(0, [&] {
        ran = true;
        flagDuring = MDBase::CalculateProjectSize();
    });
    MDBase::CompactDataBase(false);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(flagDuring);
    EXPECT_TRUE(MDBase::CalculateProjectSize());
}

// Packing is seen through the row ids. The tables come from different places in the numbering, the
// last one included, so a loop that ends too early would be noticed.
TEST_F(MDBaseTest, CompactionPacksEveryTable)
{
    ASSERT_EQ(MDBase::CreateProject(path("a.pjd"), 96), 0);
    struct Case {
        std::int32_t table;
        const char *key;
    };
    const Case cases[] = {{12, "F56"}, {15, "F82"}, {20, "F101"}};
    for (Case c : cases) {
        for (std::int32_t id = 1; id <= 30; ++id)
            insert(c.table, {{c.key, id}});
        // Thirty rows go in and all but the last are deleted, so the survivor is the one with the
        // highest row id.
        EXPECT_EQ(remove(c.table, QLatin1String(c.key) + QStringLiteral(" < 30")), 29);
        // The deleted records keep their places until the table is packed.
        EXPECT_EQ(rowCount(c.table), 1) << c.table;
        EXPECT_EQ(rows(c.table, {c.key}, QStringLiteral("_RowID_ = 30")), (std::vector<Row>{{30}})) << c.table;
    }
    MDBase::CompactDataBase(false);
    for (Case c : cases) {
        EXPECT_EQ(rowCount(c.table), 1) << c.table;
        // The same row has moved from id 30 to id 1. Row ids therefore do not survive a compaction
        // and must not be kept across one.
        EXPECT_EQ(rows(c.table, {c.key}, QStringLiteral("_RowID_ = 1")), (std::vector<Row>{{30}})) << c.table;
    }
}
