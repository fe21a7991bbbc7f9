/*
 * Tests CProjectZip against a fake project host and real files in the test's home folder. Zip
 * closes the host's project and opens it again, and the host's counters and flags show how that
 * went. For the way back, the chunks of one object are fed to another through AddZippedData, an
 * answer is queued for the file dialog, and the files on disk are compared after Unzip. Images
 * that must be refused are mostly built entry by entry with libzip. The host is a static setting,
 * so the fixture sets it before each test and withdraws it after.
 */
#include "tests/app/foundation/FoundationFixture.h"
#include "tests/app/store/FakeProjectHost.h"

#include "app/store/CProjectZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <zip.h>

namespace {

using FakeProject = FakeProjectHost;

// A file that cannot be opened reads as empty, so a comparison with non-empty text fails for a
// missing file too.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ByteArray bytesOf(const QByteArray &q) { return ByteArray(q.begin(), q.end()); }

// An archive made here entry by entry, names as given.
ByteArray archive(const std::vector<std::pair<std::string, std::string>> &entries, const QString &at)
{
    int err = 0;
    // ZIP_TRUNCATE drops what the path held before, which lets many archives be made one after
    // another at the same scratch path.
    zip_t *z = zip_open(QFile::encodeName(at).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return {};
    for (const auto &[name, data] : entries) {
        // libzip does not copy the buffer, and the 0 leaves ownership here. The entries must
        // therefore stay alive and unchanged until zip_close has read them.
        zip_source_t *s = zip_source_buffer(z, data.data(), data.size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_RAW);
    }
    // The archive is written to disk on close, so it can be read back only after this.
    zip_close(z);
    return bytesOf(readAll(at));
}

class ProjectZip : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        // The pointer leads into this fixture, so TearDown takes it back before project is
        // destroyed.
        CProjectZip::SetProjectHost(&project);
        QDir().mkpath(homeDir() + "/Jobs");
        // The source lies in Jobs while images are written back to Projects, so a restored file
        // cannot be mistaken for the original.
        project.path = homeDir() + "/Jobs/Demo.pjd";
        QFile f(project.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes vary but are the same on every run: i = 1 adds 7919, and i = 2 adds 15838 %
        // 10007 = 5831.
        for (int i = 0; i < 5000; ++i)
            content.append(QByteArray::number(i * 7919 % 10007));
        f.write(content);
    }
    void TearDown() override
    {
        CProjectZip::SetProjectHost(nullptr);
        FoundationTest::TearDown();
    }
    QString projects() const { return homeDir() + "/Projects"; }
    QStringList projectFiles() const
    {
        // Hidden files are listed as well, so a temporary file left under a dotted name would
        // show.
        return QDir(projects()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // The image of the project, zipped by another object, into back.
    void takeImage(CProjectZip &back)
    {
        CProjectZip z;
        // A failed assertion leaves only this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(z.Zip());
        // Chunks are numbered from 1 and must be added in order, because the receiver joins them
        // into one image.
        for (int n = 1; n <= z.ChunckCount(); ++n)
            back.AddZippedData(z.ZippedData(n));
    }
    FakeProject project;
    QByteArray content;
};

TEST_F(ProjectZip, ChunksAtTheBoundaries)
{
    CProjectZip z;
    EXPECT_EQ(z.ChunkSize(), 128);
    z.SetChunkSize(48640);
    EXPECT_EQ(z.ChunckCount(), 0);
    // Exactly one chunk's worth must not open a second, empty chunk. One more byte makes 48641 in
    // all, and chunk 2 then holds that single byte.
    z.AddZippedData(ByteArray(48640, 1));
    EXPECT_EQ(z.ChunckCount(), 1);
    EXPECT_EQ(z.ZippedDataSize(1), 48640);
    z.AddZippedData({2});
    EXPECT_EQ(z.ChunckCount(), 2);
    EXPECT_EQ(z.ZippedDataSize(2), 1);
    EXPECT_EQ(z.ZippedData(2), ByteArray{2});
    EXPECT_EQ(z.ZippedData(1).size(), 48640u);
    // Numbers outside 1 to ChunckCount, here 0 and 3, give empty data and size 0 instead of
    // failing.
    EXPECT_TRUE(z.ZippedData(0).empty());
    EXPECT_TRUE(z.ZippedData(3).empty());
    EXPECT_EQ(z.ZippedDataSize(3), 0);
    EXPECT_EQ(z.TotalZippedDataSize(), 48641);
    z.Clear();
    EXPECT_EQ(z.ChunckCount(), 0);
    EXPECT_FALSE(z.Unzip()); // nothing held: nothing asked, nothing written
    EXPECT_TRUE(dialogs.fileRequests.empty());
}

TEST_F(ProjectZip, TheImageIsAStandardArchiveOfTheProject)
{
    CProjectZip z;
    ASSERT_TRUE(z.Zip());
    EXPECT_EQ(project.closes, 1);
    EXPECT_EQ(project.opens, 1);
    EXPECT_TRUE(project.open);
    EXPECT_EQ(z.CurrentProjectName(), project.path);
    const QString file = homeDir() + "/image.zip";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int n = 1; n <= z.ChunckCount(); ++n) {
            const ByteArray b = z.ZippedData(n);
            f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
        }
    }
    QProcess unzip;
    // Needs the unzip tool on the path. If it cannot start, the wait returns false and the test
    // stops there.
    unzip.start("unzip", {"-t", file});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();
    unzip.start("unzip", {"-Z1", file});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    // The tool lists one name per line, so equality with the stored name also proves that the
    // archive has a single entry.
    EXPECT_EQ(unzip.readAllStandardOutput().trimmed(), CProjectZip::StoredName(project.path).toUtf8());
    EXPECT_FALSE(CProjectZip::StoredName(project.path).startsWith('/'));
}

TEST_F(ProjectZip, BackFromTheImageOnlyWhereTheUserConfirms)
{
    CProjectZip back;
    ASSERT_NO_FATAL_FAILURE(takeImage(back));

    dialogs.cancelFile();
    EXPECT_FALSE(back.Unzip());
    EXPECT_TRUE(projectFiles().isEmpty());
    EXPECT_EQ(back.CurrentProjectName(), "");

    const QString target = projects() + "/Demo.pjd";
    dialogs.answerFile({target});
    ASSERT_TRUE(back.Unzip());
    EXPECT_EQ(back.CurrentProjectName(), target);
    EXPECT_EQ(readAll(target), content);
    // One request from the cancelled try and one from the confirmed try.
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    const auto &ask = dialogs.fileRequests.back();
    EXPECT_EQ(ask.title, "Select filename");
    // The project was zipped from Jobs, yet the proposal lies in Projects: the folder does not
    // come from the image.
    EXPECT_EQ(ask.fileName, target);
    EXPECT_EQ(ask.initialFolder, projects());
    EXPECT_EQ(ask.defaultSuffix, "pjd");
    EXPECT_TRUE(ask.overwritePrompt);
    EXPECT_EQ(projectFiles(), QStringList{"Demo.pjd"});

    // A file the user may not change is left alone.
    QFile::setPermissions(target, QFile::ReadOwner);
    // The folder itself is still writable, so a new file could be moved over the name. The refusal
    // has to come from the permissions of the file.
    dialogs.answerFile({target});
    EXPECT_FALSE(back.Unzip());
    EXPECT_EQ(readAll(target), content);
}

TEST_F(ProjectZip, ALinkAtTheNameIsReplacedNeverFollowed)
{
    CProjectZip back;
    ASSERT_NO_FATAL_FAILURE(takeImage(back));
    // The links below are made before any Unzip, so the folder has to exist already.
    QDir().mkpath(projects());

    // A link to a file elsewhere: that file keeps its bytes.
    const QString elsewhere = homeDir() + "/elsewhere.pjd";
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not to be touched");
    }
    const QString linked = projects() + "/Demo.pjd";
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    dialogs.answerFile({linked});
    ASSERT_TRUE(back.Unzip());
    EXPECT_EQ(readAll(elsewhere), "not to be touched");
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readAll(linked), content);

    // A dangling link: nothing appears where it points.
    const QString nowhere = homeDir() + "/created.pjd";
    const QString dangling = projects() + "/Other.pjd";
    ASSERT_TRUE(QFile::link(nowhere, dangling));
    dialogs.answerFile({dangling});
    ASSERT_TRUE(back.Unzip());
    // Writing through the link would have created the file at this path.
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_FALSE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(readAll(dangling), content);
    EXPECT_EQ(projectFiles(), (QStringList{"Demo.pjd", "Other.pjd"})) << "no file left aside";
}

TEST_F(ProjectZip, HostileImagesAreRefusedWithNothingWritten)
{
    const QString scratch = homeDir() + "/hostile.zip";
    CProjectZip good;
    ASSERT_TRUE(good.Zip());
    ByteArray truncated = good.ZippedData(1);
    truncated.resize(truncated.size() / 2);
    ByteArray damaged = good.ZippedData(1);
    damaged[damaged.size() / 3] ^= 0x55;

    struct Case {
        const char *name;
        ByteArray image;
    };
    const std::vector<Case> cases{
        {"two entries", archive({{"a/Demo.pjd", "x"}, {"b/Other.pjd", "y"}}, scratch)},
        {"no entry", [] {
             ByteArray end{'P', 'K', 5, 6}; // an archive's end record alone
             // An end record without a comment is 22 bytes long, and the zeros state no entries
             // and no directory. It is put together by hand because libzip does not write an
             // archive without entries.
             end.resize(22, 0);
             return end;
         }()},
        {"a climb out", archive({{"../x.pjd", "x"}}, scratch)},
        {"a climb in the middle", archive({{"a/../../x.pjd", "x"}}, scratch)},
        {"backslashes climbing", archive({{"a\\..\\x.pjd", "x"}}, scratch)},
        {"an absolute path", archive({{"/etc/x", "x"}}, scratch)},
        {"an absolute project path", archive({{"/tmp/x.pjd", "x"}}, scratch)},
        {"a drive", archive({{"C:/x.pjd", "x"}}, scratch)},
        {"an over-long name", archive({{std::string(300, 'n') + ".pjd", "x"}}, scratch)},
        {"not a project", archive({{"home/notes.txt", "x"}}, scratch)},
        {"a folder", archive({{"home/Demo.pjd/", ""}}, scratch)},
        {"a control character", archive({{"home/De\nmo.pjd", "x"}}, scratch)},
        {"truncated", truncated},
        {"damaged", damaged},
        {"not an archive", ByteArray(100, 0x41)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty image is refused in any case, so a failed archive() would let the case pass
        // without testing its entry.
        ASSERT_FALSE(c.image.empty());
        CProjectZip z;
        z.AddZippedData(c.image);
        // The user's consent is queued, so an image that got past the checks would really be
        // written and be noticed below.
        dialogs.answerFile({projects() + "/Demo.pjd"});
        EXPECT_FALSE(z.Unzip());
        // A refusal can come before the dialog, and an unused answer would then be left for the
        // next case.
        dialogs.fileAnswers.clear();
        EXPECT_TRUE(projectFiles().isEmpty()) << projectFiles().join(",").toStdString();
        // This is where ../x.pjd leads when taken from the Projects folder.
        EXPECT_FALSE(QFile::exists(homeDir() + "/x.pjd"));
        EXPECT_EQ(z.CurrentProjectName(), "");
    }
}

TEST_F(ProjectZip, BareNames)
{
    // The name after the last slash or backslash is kept with its case. A refusal is an empty
    // string, as for ".pjd", which has no name before the suffix, and "Demo", which has no suffix.
    EXPECT_EQ(CProjectZip::BareProjectName("home/u/Jobs/Demo.pjd"), "Demo.pjd");
    EXPECT_EQ(CProjectZip::BareProjectName("Jobs\\Demo.PJD"), "Demo.PJD");
    EXPECT_EQ(CProjectZip::BareProjectName("Demo.pjd"), "Demo.pjd");
    for (const char *bad : {"", ".pjd", "a/..", "../Demo.pjd", "/Demo.pjd", "\\Demo.pjd", "D:Demo.pjd", "Demo"})
        EXPECT_EQ(CProjectZip::BareProjectName(bad), "") << bad;
}

TEST_F(ProjectZip, AFailedReopenIsReportedAndTheProjectLetGo)
{
    project.failReopen = true;
    CProjectZip z;
    EXPECT_FALSE(z.Zip());
    // The project is already closed when the reopen fails, so the host has to be told that it is
    // gone.
    EXPECT_TRUE(project.lost);
    EXPECT_FALSE(project.open);
    EXPECT_TRUE(logText().contains("The project could not be opened again: damaged"));
}

TEST_F(ProjectZip, NothingToZipWithoutAnOpenProject)
{
    project.open = false;
    CProjectZip z;
    EXPECT_FALSE(z.Zip());
    // Without an open project, Zip gives up before it touches the host.
    EXPECT_EQ(project.closes, 0);
    EXPECT_EQ(z.TotalZippedDataSize(), 0);
}

TEST_F(ProjectZip, AProjectThatCannotBeReadLeavesTheImageAndReopens)
{
    CProjectZip z;
    z.AddZippedData({1, 2, 3});
    // The host still counts the project as open and only its file is gone, so Zip fails at the
    // reading.
    QFile::remove(project.path);
    EXPECT_FALSE(z.Zip());
    // The three bytes held before survive: a failed Zip does not replace the old image. The
    // project is opened again all the same.
    EXPECT_EQ(z.TotalZippedDataSize(), 3);
    EXPECT_EQ(project.opens, 1);
}

} // namespace
