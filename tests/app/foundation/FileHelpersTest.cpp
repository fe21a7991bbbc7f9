/*
 * Exercises the file helpers and CTempFile on real files below the fixture's temporary folder. The
 * helper cases check results, what is left on disk and whether a failure was logged. The CTempFile
 * cases follow its life: constructing one makes a private folder and a first file, CreateTempFile
 * swaps in a new file, and the end of the last object removes the folder. POSIX calls set up
 * modes, locks and links.
 */
#include "FoundationFixture.h"

#include "app/foundation/CTempFile.h"
#include "app/foundation/MFileUtilities.h"
#include "platform/ui/AppFolders.h"

#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FileHelpers = FoundationTest;
using TempFiles = FoundationTest;
using namespace MFileUtilities;

QString q(const std::string &s) { return QString::fromStdString(s); }

// The file is closed when f goes out of scope, so the bytes are on disk for the caller. A failed
// ASSERT leaves only this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(FileHelpers, ExistenceOfFilesAndFolders)
{
    const QString file = q(home.file("a.bin"));
    writeFile(file, "x");
    EXPECT_TRUE(FileExists(file));
    // A folder counts as existing too, so a true result does not mean that the path can be read as
    // a file.
    EXPECT_TRUE(FileExists(q(home.path().string())));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(q(home.file("none"))));
}

TEST_F(FileHelpers, EmptyFolderCountsOnlyFiles)
{
    const QString dir = q(home.file("d"));
    QDir().mkpath(dir + "/sub");
    EXPECT_TRUE(IsDirectoryEmpty(dir));
    writeFile(dir + "/f.txt", "1");
    EXPECT_FALSE(IsDirectoryEmpty(dir));
    // A missing folder is not reported as empty.
    EXPECT_FALSE(IsDirectoryEmpty(q(home.file("missing"))));
}

TEST_F(FileHelpers, KillAndRename)
{
    const QString a = q(home.file("a")), b = q(home.file("b"));
    // Deleting what is not there counts as success, whereas renaming it fails; neither is logged.
    EXPECT_TRUE(KillFile(q(home.file("missing"))));
    EXPECT_FALSE(RenameFile(q(home.file("missing")), b));
    writeFile(a, "1");
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    writeFile(a, "2");
    EXPECT_FALSE(RenameFile(a, b)); // never over an existing file
    EXPECT_TRUE(KillFile(b));
    EXPECT_FALSE(FileExists(b));
    EXPECT_EQ(entries(), 0);
}

TEST_F(FileHelpers, ReadOnlyAndLockedFilesAreNotDeleted)
{
    const QString ro = q(home.file("ro"));
    writeFile(ro, "1");
    ::chmod(ro.toLocal8Bit().constData(), 0444);
    // POSIX lets the owner of a folder unlink a read-only file, so the refusal has to come from
    // KillFile looking at the file itself.
    EXPECT_FALSE(KillFile(ro));
    EXPECT_FALSE(SaveBinData({1, 2}, ro));
    EXPECT_TRUE(FileExists(ro));
    EXPECT_EQ(logged("SaveBinData"), 1);

    const QString held = q(home.file("held"));
    writeFile(held, "1");
    const int fd = ::open(held.toLocal8Bit().constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroed start and length lock the whole file, and open file description locks require l_pid
    // to be 0.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    // An F_OFD_SETLK lock belongs to this open, so it conflicts with another open in the same
    // process. A plain F_SETLK lock belongs to the process and would not be noticed here.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lk), 0);
    EXPECT_TRUE(IsFileInUse(held));
    EXPECT_FALSE(KillFile(held));
    ::close(fd);
    // Closing the only descriptor dropped the lock, so the same call now succeeds.
    EXPECT_TRUE(KillFile(held));
}

TEST_F(FileHelpers, SaveAndReadWholeFiles)
{
    const QString path = q(home.file("data.bin"));
    writeFile(path, QByteArray(10, 'z'));
    EXPECT_TRUE(SaveBinData({1, 2, 3}, path));
    // Ten bytes were there before, so a size of 3 proves that the old content was cut off and not
    // just overwritten.
    EXPECT_EQ(QFileInfo(path).size(), 3);
    EXPECT_FALSE(SaveBinData({}, path));
    EXPECT_FALSE(SaveBinData({1}, ""));
    EXPECT_EQ(QFileInfo(path).size(), 3);

    writeFile(path, "\x01\x02\x03\x04\x05");
    ByteArray bytes{9};
    EXPECT_EQ(GetBinaryDataFromFile(path, bytes), 0);
    EXPECT_EQ(bytes, (ByteArray{1, 2, 3, 4, 5}));
    ByteArray kept{7};
    // 76, "Path not found", stands for a missing file and for a folder alike. It is only returned,
    // not logged, and the caller's bytes stay as they were.
    EXPECT_EQ(GetBinaryDataFromFile(q(home.file("none")), kept), 76);
    EXPECT_EQ(GetBinaryDataFromFile(q(home.path().string()), kept), 76);
    EXPECT_EQ(kept, (ByteArray{7}));
    EXPECT_EQ(entries(), 0);
}

TEST_F(FileHelpers, EmptyFileIsAFailureNotSuccess)
{
    const QString path = q(home.file("empty"));
    writeFile(path, "");
    ByteArray kept{7};
    // Unlike a missing path, an empty file is logged as well, and the array is left alone.
    EXPECT_NE(GetBinaryDataFromFile(path, kept), 0);
    EXPECT_EQ(kept, (ByteArray{7}));
    EXPECT_EQ(logged("GetBinaryDataFromFile"), 1);
}

TEST_F(TempFiles, TheFolderIsPrivateAndUnderTheUsersTemporaryFolder)
{
    CTempFile t;
    const QString root = orvo::platform::privateTempFolder();
    EXPECT_TRUE(root.startsWith(q(home.file("tmp"))));
    EXPECT_TRUE(orvo::platform::isPrivateFolder(root));
    EXPECT_EQ(t.TempDirectory(), root + "/Tovrin");
    EXPECT_TRUE(QFileInfo(t.TempFileName()).fileName().startsWith("ddd"));
    EXPECT_TRUE(QFileInfo::exists(t.TempFileName()));
}

TEST_F(TempFiles, AFolderPlantedByAnotherIsNotUsed)
{
    // A link in place of our folder: we must not follow it.
    const QString planted = q(home.file("elsewhere"));
    QDir().mkpath(planted);
    // The name privateTempFolder() uses by default, built from the effective user id; the next
    // case gets exactly this path.
    const QString fixed = q(home.file("tmp")) + "/orvo-" + QString::number(::geteuid());
    ASSERT_EQ(::symlink(planted.toLocal8Bit().constData(), fixed.toLocal8Bit().constData()), 0);
    const QString root = orvo::platform::privateTempFolder();
    EXPECT_NE(root, fixed);
    EXPECT_TRUE(orvo::platform::isPrivateFolder(root));
    // A second call must give the same replacement folder, or later temporary files would be
    // scattered over several.
    EXPECT_EQ(orvo::platform::privateTempFolder(), root);
    CTempFile t;
    EXPECT_TRUE(t.TempFileName().startsWith(root));
    EXPECT_TRUE(QDir(planted).isEmpty());
}

TEST_F(TempFiles, AnOpenFolderOfOursIsMadePrivate)
{
    const QString fixed = q(home.file("tmp")) + "/orvo-" + QString::number(::geteuid());
    QDir().mkpath(fixed);
    ::chmod(fixed.toLocal8Bit().constData(), 0777);
    // A folder that belongs to this user is kept and its mode tightened, not passed over like the
    // link above.
    EXPECT_EQ(orvo::platform::privateTempFolder(), fixed);
    EXPECT_TRUE(orvo::platform::isPrivateFolder(fixed));
}

TEST_F(TempFiles, EachNewFileReplacesTheLastAndTheEndRemovesTheFolder)
{
    QString dir;
    {
        CTempFile t;
        dir = t.TempDirectory();
        const QString first = t.TempFileName();
        // Not made by CTempFile, yet CreateTempFile clears it too, since no other object is using
        // the folder.
        writeFile(dir + "/stray.txt", "1");
        EXPECT_TRUE(t.CreateTempFile());
        EXPECT_NE(t.TempFileName(), first);
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_FALSE(QFileInfo::exists(dir + "/stray.txt"));
        EXPECT_TRUE(QFileInfo::exists(t.TempFileName()));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST_F(TempFiles, AnotherObjectsFilesStayWhileItLives)
{
    // Two objects in one folder, as two programs of one user: each locks the
    // folder through its own open, so within one process it is the same.
    CTempFile a;
    const QString dir = a.TempDirectory();
    const QString image = a.TempFileName();
    const QString beside = image + ".Xy12Ab"; // the zip writer's file next to it
    writeFile(image, "image");
    writeFile(beside, "part");
    {
        // While a lives, b may neither clear the folder when it makes files nor remove it when it
        // ends.
        CTempFile b;
        EXPECT_EQ(b.TempDirectory(), dir);
        EXPECT_TRUE(b.CreateTempFile());
        EXPECT_TRUE(QFileInfo::exists(b.TempFileName()));
        EXPECT_TRUE(QFileInfo::exists(image));
        EXPECT_TRUE(QFileInfo::exists(beside));
    }
    EXPECT_TRUE(QFileInfo::exists(image));
    EXPECT_TRUE(QFileInfo::exists(dir));
    // Alone again: everything left goes, as before.
    EXPECT_TRUE(a.CreateTempFile());
    // Both image and the file beside it are gone; only the newly made one is left.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(a.TempFileName()).fileName()});
}

TEST_F(TempFiles, NoFolderNoFile)
{
    // The folder name taken by a file: the folder cannot be made.
    const QString root = orvo::platform::privateTempFolder();
    writeFile(root + "/Tovrin", "x");
    CTempFile t;
    EXPECT_FALSE(t.CreateTempFile());
    EXPECT_EQ(t.TempFileName(), "");
    // The constructor tries to make a file as well, so the failure may be logged more than once.
    EXPECT_GE(logged("m_GetTempDirectory"), 1);
}

} // namespace
