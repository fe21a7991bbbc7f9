// The project file's life cycle: create, change, compact, close and reopen,
// older files, failures that leave nothing open, user settings, access files
// and the keypad lookup.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ProjectFileFixture.h"
#include "platform/ui/AppFolders.h"
#include "app/model/kvGTL.h"
#include "app/model/kvKeyPad.h"
#include "app/model/kvMacro.h"
#include "app/model/kvPage.h"
#include "app/model/kvZone.h"

using namespace storetest;
using namespace orvo::model;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A keypad in a zone with one page, one key on it and the key's macro.
struct Tree {
    std::shared_ptr<kvKeyPad> keypad;
    std::shared_ptr<kvPage> page;
    std::shared_ptr<kvGTL> key;
    std::shared_ptr<kvMacro> macro;
};

} // namespace

class kvProjectFileTest : public ProjectFileTest {
protected:
    Tree tree(std::int32_t zone, std::int32_t position)
    {
        Tree t;
        auto z = P().CreateZone(zone);
        EXPECT_TRUE(z);
        t.keypad = z->CreateKeypad(position);
        EXPECT_TRUE(t.keypad);
        t.page = t.keypad->CreatePage(1);
        EXPECT_TRUE(t.page);
        t.key = t.page->CreateGTL(1);
        EXPECT_TRUE(t.key);
        t.macro = t.key->CreateTier1Macro();
        EXPECT_TRUE(t.macro);
        return t;
    }

    struct Counts {
        std::int32_t keypads, pages, keys, macros;
        bool operator==(const Counts &) const = default;
    };
    Counts counts()
    {
        return {P().KeypadList().Count(), P().PageList().Count(), P().GTLList().Count(), P().MacroList().Count()};
    }
    Counts tableRows() { return {rowCount(3), rowCount(1), rowCount(4), rowCount(5)}; }

    // Sets a column of the open project's base row.
    void setBaseRow(const char *column, std::int32_t value)
    {
        std::int32_t hub = 0, hexp = 0, changed = 0;
        ASSERT_EQ(k().QuickExpression(table(13), bstr(QStringLiteral("F66 > 0")).c_str(), &hexp), 0);
        ASSERT_EQ(k().CreateUpdateBlk(table(13), &hub), 0);
        Variant v = Variant::i4(value);
        ASSERT_EQ(k().AddUpdateAction(hub, bstr(QLatin1String(column)).c_str(), 50, &v), 0);
        ASSERT_EQ(k().UpdateRows(hub, hexp, &changed), 0);
        k().FreeUpdateBlk(hub);
        k().FreeExpression(hexp);
        ASSERT_EQ(changed, 1);
    }

    // A file of the older version: a project whose base row says version 1,
    // with the sense keypad rows kept in zone 5 (and, when asked, a keypad
    // already in zone 255).
    void makeOlderFile(const QString &at, bool withKeypad255 = false)
    {
        ASSERT_EQ(MDBase::CreateProject(at, 48), 0);
        insert(3, {{"F4", 5}, {"F87", 1}});
        insert(2, {{"F7", 5}, {"F6", 1}, {"F8", 1}});
        if (withKeypad255)
            insert(3, {{"F4", 255}, {"F87", 2}});
        setBaseRow("F66", 1);
        MDBase::CloseDB();
    }
};

TEST_F(kvProjectFileTest, CloseRemovesWhatDroppedToNoReferenceAndNothingElse)
{
    pf->CreateNewProject(file, 96);
    ASSERT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(pf->BaseUnitModel(), 96);
    Tree gone = tree(1, 1);
    Tree kept = tree(1, 2);
    const Counts before = counts();
    EXPECT_EQ(before, (Counts{2, 2, 2, 2}));

    // The keypad loses its last reference; the compaction that keeps the
    // project open removes it and, in the same pass, what only it used.
    P().ZoneObj(1)->RemoveKeyPad(1);
    EXPECT_EQ(gone.keypad->RefCount(), 0);
    pf->CompactDataBase();
    EXPECT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1}));
    EXPECT_EQ(tableRows(), (Counts{1, 1, 1, 1}));

    // A second tree dropped only at close goes as well.
    Tree late = tree(2, 1);
    P().ZoneObj(2)->RemoveKeyPad(1);
    pf->CloseDB();
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(P().KeypadList().Count(), 0);
    EXPECT_EQ(MDBase::DBName(), QString());

    pf->OpenProject(file);
    ASSERT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(counts(), (Counts{1, 1, 1, 1}));
    EXPECT_TRUE(P().KeypadList().Contains(kept.keypad->ID()));
    EXPECT_FALSE(P().KeypadList().Contains(late.keypad->ID()) && late.keypad->ID() != kept.keypad->ID());
    auto zone1 = P().ZoneObj(1);
    ASSERT_TRUE(zone1);
    ASSERT_TRUE(zone1->Keypad(2));
    EXPECT_EQ(zone1->Keypad(2)->Page(1)->GTL(1)->Tier1Macro()->RefCount(), 1);
}

TEST_F(kvProjectFileTest, OpeningAnotherProjectClosesTheFirst)
{
    const QString other = path("other.pjd");
    pf->CreateNewProject(other, 48);
    pf->CreateNewProject(file, 96);
    EXPECT_EQ(MDBase::DBName(), file);
    pf->OpenProject(other);
    EXPECT_EQ(MDBase::DBName(), other);
    EXPECT_EQ(pf->BaseUnitModel(), 48);
    // The first one is free again: it opens at once.
    pf->OpenProject(file);
    EXPECT_EQ(pf->BaseUnitModel(), 96);
}

TEST_F(kvProjectFileTest, FailedOpenRaisesAndLeavesNothingOpen)
{
    const QString noBaseRow = path("nobase.pjd");
    ASSERT_EQ(MDBase::CreateProject(noBaseRow, 96), 0);
    EXPECT_EQ(remove(13, QStringLiteral("F65 > 0")), 1);
    MDBase::CloseDB();
    const QString noModel = path("nomodel.pjd");
    ASSERT_EQ(MDBase::CreateProject(noModel, 96), 0);
    setBaseRow("F65", 0);
    MDBase::CloseDB();
    const QString garbage = path("garbage.pjd");
    writeFile(garbage, QByteArray(4096, 'x'));

    struct Case {
        const char *name;
        QString at;
        std::int32_t number; // 0: any non-zero number
    } cases[] = {
        {"missing", path("missing.pjd"), 0},
        {"not a project", garbage, 0},
        {"no base row", noBaseRow, 0},
        {"no model in the base row", noModel, kvProjectFile::kInvalidFileFormat},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A project open before is closed first, whatever the new file is.
        pf->CreateNewProject(file, 48);
        tree(1, 1);
        const QByteArray before = bytesOf(c.at);
        ProjectFileError e = raised([&] { pf->OpenProject(c.at); });
        EXPECT_NE(e.number(), 0);
        if (c.number) {
            EXPECT_EQ(e.number(), c.number);
        }
        EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.OpenProject"));
        EXPECT_FALSE(e.description().isEmpty());
        EXPECT_FALSE(pf->IsFileOpen());
        EXPECT_EQ(MDBase::DBName(), QString());
        EXPECT_EQ(P().KeypadList().Count(), 0);
        EXPECT_EQ(P().ZoneList().Count(), 0);
        EXPECT_EQ(bytesOf(c.at), before);
    }
    // The refused file is free again and the project before still opens.
    pf->OpenProject(file);
    EXPECT_EQ(P().KeypadList().Count(), 1);
}

TEST_F(kvProjectFileTest, FailedCreateRaisesWithItsSource)
{
    ProjectFileError e = raised([&] { pf->CreateNewProject(path("no/such/folder/x.pjd"), 48); });
    EXPECT_NE(e.number(), 0);
    EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.CreateNewProject"));
    EXPECT_FALSE(pf->IsFileOpen());
}

// A log left at the new project's name that cannot be moved aside (every
// name it is kept under taken) would be taken for the new project's own:
// the creation is refused and names it, and every file there stays.
TEST_F(kvProjectFileTest, ACreateOverALogThatCannotBeMovedAsideIsRefused)
{
    const QString target = path("New.pjd"), log = target + QStringLiteral("-qfw");
    auto put = [](const QString &at, const QByteArray &bytes) {
        QFile f(at);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(log, "an earlier log");
    for (int n = 1; n <= 99; ++n)
        put(log + QStringLiteral(".kept") + (n > 1 ? QString::number(n) : QString()), "kept");
    ProjectFileError e = raised([&] { pf->CreateNewProject(target, 48); });
    EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.CreateNewProject"));
    EXPECT_TRUE(e.description().contains(QStringLiteral("New.pjd-qfw"))) << e.description().toStdString();
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_FALSE(QFile::exists(target));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an earlier log"));
}

namespace {

struct ConverterProbe {
    QString backup;
    bool succeed = true;
    int conversions = 0;
    std::vector<Row> senseRowsSeen;
    QByteArray backupSeen;
    std::function<void()> beforeConvert;
};

// Converts as the real converter does: the old file closed, a new project
// made at the same path and left open.
class FakeConverter : public IOlderProjectConverter {
public:
    explicit FakeConverter(ConverterProbe &p) : p_(p) {}
    QString GetBackupFileName() override { return p_.backup; }
    bool ConvertFile(const QString &backupName) override
    {
        ++p_.conversions;
        if (p_.beforeConvert)
            p_.beforeConvert();
        QFile b(backupName);
        if (b.open(QIODevice::ReadOnly))
            p_.backupSeen = b.readAll();
        if (!p_.succeed)
            return false;
        const QString at = MDBase::DBName();
        MDBase::ReleaseDB();
        return MDBase::CreateProject(at, 48) == 0;
    }

private:
    ConverterProbe &p_;
};

} // namespace

TEST_F(kvProjectFileTest, OlderFileWithoutConverterIsRefusedUnchanged)
{
    makeOlderFile(file);
    // a mode of the user's own, which the refusal keeps with the bytes
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther | QFileDevice::ReadUser | QFileDevice::WriteUser;
    ASSERT_TRUE(QFile::setPermissions(file, mode));
    const QByteArray before = bytesOf(file);
    int asked = 0;
    QObject::connect(pf.get(), &kvProjectFile::NeedsImport, [&](const QString &, bool &) { ++asked; });
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_EQ(e.number(), kvProjectFile::kInvalidFileFormat);
    EXPECT_TRUE(e.description().contains(QStringLiteral("older file version")));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(QFile::permissions(file), mode);
}

// A session that ended without closing left its last edits in the log
// beside the file; the open replays them into it. A refused open puts the
// file and the log back, so that the edits are still there at the next open.
TEST_F(kvProjectFileTest, ARefusedOpenKeepsTheEditsASessionLeftInItsLog)
{
    makeOlderFile(file);
    ASSERT_EQ(MDBase::OpenProject(file), 0);
    const std::int32_t rows = rowCount(3);
    insert(3, {{"F4", 6}, {"F87", 1}});
    // the file and its log as a session still open leaves them
    const QString left = path("left.pjd");
    ASSERT_TRUE(QFile::copy(file, left));
    ASSERT_TRUE(QFile::copy(file + QStringLiteral("-qfw"), left + QStringLiteral("-qfw")));
    MDBase::CloseDB();
    const QByteArray bytes = bytesOf(left), log = bytesOf(left + QStringLiteral("-qfw"));
    ASSERT_FALSE(log.isEmpty());

    ProjectFileError e = raised([&] { pf->OpenProject(left); });
    EXPECT_EQ(e.number(), kvProjectFile::kInvalidFileFormat);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(left), bytes);
    EXPECT_EQ(bytesOf(left + QStringLiteral("-qfw")), log);
    ASSERT_EQ(MDBase::OpenProject(left), 0);
    EXPECT_EQ(rowCount(3), rows + 1);
    MDBase::CloseDB();
}

TEST_F(kvProjectFileTest, OlderFileChangesOnlyAfterConsentAndBackup)
{
    makeOlderFile(file);
    const QByteArray untouched = bytesOf(file);
    ConverterProbe probe;
    probe.backup = path("p.bak");
    kvProjectFile::SetConverterFactory([&](kvProjectFile &) { return std::make_unique<FakeConverter>(probe); });
    bool refuse = true;
    QString named;
    QObject::connect(pf.get(), &kvProjectFile::NeedsImport, [&](const QString &backup, bool &cancel) {
        named = backup;
        EXPECT_FALSE(cancel);
        cancel = refuse;
    });

    // Refused: nothing raised, nothing open, nothing written.
    pf->OpenProject(file);
    EXPECT_EQ(named, probe.backup);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(file), untouched);
    EXPECT_FALSE(QFile::exists(probe.backup));
    EXPECT_EQ(probe.conversions, 0);

    // A failed conversion: a number that is not 0, nothing open, the
    // converter saw the untouched file as the backup, and the file is back
    // at its path untouched with the backup gone.
    refuse = false;
    probe.succeed = false;
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_NE(e.number(), 0);
    EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.OpenProject"));
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(probe.backupSeen, untouched);
    EXPECT_EQ(bytesOf(file), untouched);
    EXPECT_FALSE(QFile::exists(probe.backup));

    // Agreed: the backup is the untouched file, the sense keypad moved to
    // zone 255 before the conversion, the converted project open.
    probe.succeed = true;
    probe.backupSeen.clear();
    std::vector<Row> keypadZones, linkZones;
    probe.beforeConvert = [&] {
        keypadZones = rows(3, {"F4"});
        linkZones = rows(2, {"F7"});
    };
    pf->OpenProject(file);
    EXPECT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(MDBase::FileVersion(), 2);
    EXPECT_EQ(probe.backupSeen, untouched);
    EXPECT_EQ(keypadZones, (std::vector<Row>{{255}}));
    EXPECT_EQ(linkZones, (std::vector<Row>{{255}}));
}

TEST_F(kvProjectFileTest, SenseKeypadAlreadyIn255LeavesZone5RowsAlone)
{
    makeOlderFile(file, true);
    ConverterProbe probe;
    probe.backup = path("p.bak");
    std::vector<Row> keypadZones, linkZones;
    probe.beforeConvert = [&] {
        keypadZones = rows(3, {"F4"});
        linkZones = rows(2, {"F7"});
    };
    kvProjectFile::SetConverterFactory([&](kvProjectFile &) { return std::make_unique<FakeConverter>(probe); });
    pf->OpenProject(file);
    EXPECT_EQ(keypadZones, (std::vector<Row>{{5}, {255}}));
    EXPECT_EQ(linkZones, (std::vector<Row>{{5}}));
}

TEST_F(kvProjectFileTest, UserSettingsLiveInTheBaseRow)
{
    EXPECT_EQ(pf->UserSettings(), 0); // nothing open: logged, 0
    pf->CreateNewProject(file, 48);
    EXPECT_EQ(pf->UserSettings(), 0);
    pf->SetUserSettings(1);
    EXPECT_EQ(pf->UserSettings(), 1);
    pf->CloseDB();
    pf->OpenProject(file);
    EXPECT_EQ(pf->UserSettings(), 1);
    EXPECT_EQ(rows(13, {"F67"}), (std::vector<Row>{{1}}));
}

namespace {

// A database opened by an engine instance of its own, as another program
// would hold it: its access file stays held until the end of the scope.
class OpenElsewhere {
public:
    OpenElsewhere(karstx::IKarstObj &k, const QString &path, bool create, std::int32_t mode = 0x2401) : k_(k)
    {
        EXPECT_EQ(k.CreateInstance(&hinst_), 0);
        if (create) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            EXPECT_EQ(k.CreateDb(hinst_, bstr(path).c_str(), u"2", u"karst2", 0x1880), 0);
        }
        EXPECT_EQ(k.OpenDb(hinst_, bstr(path).c_str(), mode, u"other", bstr(QFileInfo(path).absolutePath()).c_str(),
                           u"", 0, &hdb_),
                  0);
    }
    ~OpenElsewhere()
    {
        if (hdb_)
            k_.CloseDb(hdb_);
        k_.ShutdownInstance(hinst_);
    }

private:
    karstx::IKarstObj &k_;
    std::int32_t hinst_ = 0, hdb_ = 0;
};

} // namespace

TEST_F(kvProjectFileTest, OpeningRemovesOnlyThisProjectsStaleAccessFiles)
{
    pf->CreateNewProject(file, 48);
    QDir folder(QString::fromStdString(dir.file("")));
    const QStringList own = folder.entryList({QStringLiteral("*.daf")}, QDir::Files);
    ASSERT_EQ(own.size(), 1);
    const QString ownDaf = folder.filePath(own[0]);
    const QByteArray ownContent = bytesOf(ownDaf);
    pf->CloseDB();
    ASSERT_FALSE(QFile::exists(ownDaf));

    // A crash left this project's access file; another database is open in
    // the same folder; a stray file names nothing.
    writeFile(ownDaf, ownContent);
    OpenElsewhere other(k(), path("other.pjd"), true);
    QStringList others = folder.entryList({QStringLiteral("*.daf")}, QDir::Files);
    others.removeAll(own[0]);
    ASSERT_EQ(others.size(), 1);
    const QString otherDaf = folder.filePath(others[0]);
    const QByteArray otherContent = bytesOf(otherDaf);
    ASSERT_FALSE(otherContent.isEmpty());
    const QString stray = folder.filePath(QStringLiteral("notes.daf"));
    writeFile(stray, "plain");

    G().CleanDafFiles(file);
    EXPECT_FALSE(QFile::exists(ownDaf));
    EXPECT_EQ(bytesOf(otherDaf), otherContent);
    EXPECT_TRUE(QFile::exists(stray));

    // Opening cleans the same way (the engine itself then drops the stray
    // file nobody holds); the other database keeps its access file.
    writeFile(ownDaf, ownContent);
    pf->OpenProject(file);
    EXPECT_TRUE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(otherDaf), otherContent);
    pf->CloseDB();
    EXPECT_FALSE(QFile::exists(ownDaf));
}

TEST_F(kvProjectFileTest, AccessFileOfThisProjectOpenElsewhereIsKept)
{
    pf->CreateNewProject(file, 48);
    pf->CloseDB();
    QDir folder(QString::fromStdString(dir.file("")));
    OpenElsewhere elsewhere(k(), file, false);
    const QStringList held = folder.entryList({QStringLiteral("*.daf")}, QDir::Files);
    ASSERT_EQ(held.size(), 1);
    const QByteArray heldContent = bytesOf(folder.filePath(held[0]));

    G().CleanDafFiles(file);
    EXPECT_EQ(bytesOf(folder.filePath(held[0])), heldContent);

    // The open is refused, and the file is left to the one that holds it:
    // the same file, not a copy put in its place.
    const QByteArray before = bytesOf(file);
    struct stat st0{}, st1{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st0), 0);
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_NE(e.number(), 0);
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(folder.filePath(held[0])), heldContent);
    EXPECT_EQ(bytesOf(file), before);
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st1), 0);
    EXPECT_EQ(st1.st_ino, st0.st_ino);
}

TEST_F(kvProjectFileTest, AccessFileNamesThatAreNoFilesAreNamedNotTheProject)
{
    const QString demo = path("Demo.pjd");
    pf->CreateNewProject(demo, 48);
    pf->CloseDB();
    const QString damaged = kvProjectFile::ReasonText(kvProjectFile::Reason::Damaged);
    struct Case {
        const char *name;
        bool fifo;   // else a folder
        bool blocks; // counts as another user of the project
    };
    for (const Case &c : {Case{"eemo.daf", true, true}, Case{"stock.daf", true, true}, Case{"eemo.daf", false, true},
                          Case{"notes.daf", true, false}, Case{"shared.daf", false, false}}) {
        SCOPED_TRACE(std::string(c.name) + (c.fifo ? " FIFO" : " folder"));
        const QString at = path(c.name);
        ASSERT_EQ(c.fifo ? ::mkfifo(QFile::encodeName(at).constData(), 0600) : ::mkdir(QFile::encodeName(at).constData(), 0700), 0);
        // Cleaning neither waits on it nor removes it.
        G().CleanDafFiles(demo);
        EXPECT_TRUE(QFileInfo(at).exists());
        if (c.blocks) {
            ProjectFileError e = raised([&] { pf->OpenProject(demo); });
            EXPECT_NE(e.number(), 0);
            EXPECT_FALSE(pf->IsFileOpen());
            EXPECT_TRUE(e.reason().contains(QStringLiteral("\"%1\"").arg(c.name))) << e.reason().toStdString();
            EXPECT_NE(e.reason(), damaged);
            EXPECT_TRUE(e.reason().contains(QStringLiteral("Remove or rename it")));
        } else {
            pf->OpenProject(demo);
            EXPECT_TRUE(pf->IsFileOpen());
            pf->CloseDB();
        }
        EXPECT_TRUE(QFileInfo(at).exists());
        EXPECT_TRUE(c.fifo ? QFile::remove(at) : QDir().rmdir(at));
    }
    pf->OpenProject(demo);
    EXPECT_TRUE(pf->IsFileOpen());
    pf->CloseDB();

    // A database without the project's tables fails after the engine wrote
    // its access file: the file is damaged, that access file not blamed.
    const QString bare = path("Bare.pjd");
    { OpenElsewhere made(k(), bare, true); }
    ProjectFileError noTables = raised([&] { pf->OpenProject(bare); });
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(noTables.reason(), damaged);

    // Another database of the folder open shared: its access file is named.
    QDir folder(QString::fromStdString(dir.file("")));
    OpenElsewhere shared(k(), path("other.pjd"), true, 0x2402);
    const QStringList files = folder.entryList({QStringLiteral("s*.daf")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    ProjectFileError e = raised([&] { pf->OpenProject(demo); });
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(e.reason(), kvProjectFile::AccessFileText(files[0], true));
}

TEST_F(kvProjectFileTest, GetKeyPadGivesKeypadOneOfAZone)
{
    EXPECT_FALSE(pf->GetKeyPad(1));
    pf->CreateNewProject(file, 96);
    Tree t = tree(3, 1);
    EXPECT_EQ(pf->GetKeyPad(3), t.keypad);
    EXPECT_FALSE(pf->GetKeyPad(4));
    tree(4, 2);
    EXPECT_FALSE(pf->GetKeyPad(4)); // only position 1 counts
}

TEST_F(kvProjectFileTest, UnexpectedErrorOfOpenIsRaisedAndLogged)
{
    makeOlderFile(file);
    const QByteArray untouched = bytesOf(file);
    struct Throwing : IOlderProjectConverter {
        QString GetBackupFileName() override { throw std::out_of_range("no name"); }
        bool ConvertFile(const QString &) override { return true; }
    };
    kvProjectFile::SetConverterFactory([](kvProjectFile &) { return std::make_unique<Throwing>(); });
    ProjectFileError e = raised([&] { pf->OpenProject(file); });
    EXPECT_EQ(e.number(), orvo::err::SubscriptOutOfRange);
    EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.OpenProject"));
    EXPECT_FALSE(pf->IsFileOpen());
    EXPECT_EQ(bytesOf(file), untouched);
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: kvProjectFile.OpenProject")));
}

namespace {

// Every entry under root, files with their size and modification time; the
// logs are left out (a refusal is logged).
std::map<std::string, std::pair<qint64, qint64>> treeOf(const QString &root)
{
    std::map<std::string, std::pair<qint64, qint64>> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo i = it.fileInfo();
        if (i.suffix() == QLatin1String("log"))
            continue;
        tree[i.filePath().toStdString()] = i.isDir() ? std::pair<qint64, qint64>(-1, 0)
                                                     : std::pair(i.size(), i.lastModified().toMSecsSinceEpoch());
    }
    return tree;
}

// Holds a lock on a file as another program's open does.
struct HeldElsewhere {
    int fd = -1;
    explicit HeldElsewhere(const QString &at)
    {
        fd = ::open(QFile::encodeName(at).constData(), O_RDWR | O_CLOEXEC);
        struct flock fl{};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    ~HeldElsewhere() { ::close(fd); }
};

} // namespace

TEST_F(kvProjectFileTest, FilesThatCannotBeProjectsAreRefusedUntouchedWithTheirReason)
{
    // A good project beside each case: it must open afterwards, records and all.
    ASSERT_FALSE(orvo::platform::privateTempFolder().isEmpty());
    pf->CreateNewProject(file, 48);
    tree(1, 1);
    pf->CloseDB();

    const QString fifo = path("pipe.pjd");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = path("folder.pjd");
    QDir().mkpath(folder);
    const QString text = path("notes.pjd");
    writeFile(text, "Shopping list\r\nmilk\r\n");
    const QString huge = path("huge.pjd");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kvProjectFile::kMaxProjectFileSize + 1)); // sparse: no disk, no time
    }
    const QString readOnly = path("readonly.pjd");
    ASSERT_TRUE(QFile::copy(file, readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    QDir().mkpath(path("locked"));
    const QString inLockedFolder = path("locked/inside.pjd");
    ASSERT_TRUE(QFile::copy(file, inLockedFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(path("locked")).constData(), 0555), 0);
    struct Unlock {
        QString at;
        ~Unlock() { ::chmod(QFile::encodeName(at).constData(), 0755); }
    } unlock{path("locked")};
    const QString held = path("held.pjd");
    ASSERT_TRUE(QFile::copy(file, held));

    using R = kvProjectFile::Reason;
    struct Case {
        const char *name;
        QString at;
        R reason;
        std::int32_t number;
    } cases[] = {
        {"missing", path("missing.pjd"), R::Missing, orvo::err::FileNotFound},
        {"pipe", fifo, R::NotAFile, kvProjectFile::kPathFileAccess},
        {"folder", folder, R::NotAFile, kvProjectFile::kPathFileAccess},
        {"text file", text, R::Damaged, 0},
        {"too large", huge, R::TooLarge, kvProjectFile::kInvalidFileFormat},
        {"read-only file", readOnly, R::ReadOnly, orvo::err::PermissionDenied},
        {"read-only folder", inLockedFolder, R::ReadOnly, orvo::err::PermissionDenied},
        {"held by another program", held, R::Held, orvo::err::PermissionDenied},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<HeldElsewhere> lock;
        if (c.reason == R::Held)
            lock = std::make_unique<HeldElsewhere>(c.at);
        const auto before = treeOf(QString::fromStdString(dir.path().string()));
        const QByteArray bytes = c.reason == R::TooLarge || c.reason == R::NotAFile ? QByteArray() : bytesOf(c.at);
        ProjectFileError e = raised([&] { pf->OpenProject(c.at); });
        EXPECT_EQ(e.reason(), kvProjectFile::ReasonText(c.reason));
        EXPECT_FALSE(e.reason().isEmpty());
        if (c.number) {
            EXPECT_EQ(e.number(), c.number);
        } else {
            EXPECT_NE(e.number(), 0);
        }
        EXPECT_EQ(e.source(), QStringLiteral("kvProjectFile.OpenProject"));
        EXPECT_FALSE(pf->IsFileOpen());
        // Nothing was copied aside, written beside or changed.
        EXPECT_EQ(treeOf(QString::fromStdString(dir.path().string())), before);
        if (!bytes.isEmpty())
            EXPECT_EQ(bytesOf(c.at), bytes);
    }
    // A copy that nothing holds any more opens with its records.
    pf->OpenProject(held);
    EXPECT_EQ(P().KeypadList().Count(), 1);
}
