/*
 * Drives CFileDlg against the fixture's scripted dialogs, so no window opens. A case queues an
 * answer or a cancel, calls ShowOpen or ShowSave, then checks both the request the dialog layer
 * received and the state left in the object. Multiple selections come back as one NUL-separated
 * buffer, which ParseMultiFileName splits into folder and names.
 */
#include "FoundationFixture.h"

#include "app/foundation/CFileDlg.h"

#include <QWidget>

namespace {

using FileDialog = FoundationTest;

// Stands between the parts of the filter record and of a multiple selection.
const QChar nul(0);

TEST_F(FileDialog, StartsEmpty)
{
    CFileDlg d;
    EXPECT_EQ(d.FilterIndex(), 1);
    EXPECT_EQ(d.FileName(), "");
    EXPECT_EQ(d.Filter(), "");
    EXPECT_EQ(d.DefaultExt(), "");
    EXPECT_EQ(d.InitDir(), "");
    EXPECT_EQ(d.DialogTitle(), "");
    EXPECT_EQ(d.Flags(), 0);
    EXPECT_EQ(d.hwnd(), nullptr);
}

TEST_F(FileDialog, FilterSeparators)
{
    CFileDlg bar, colon;
    bar.SetFilter("Bitmap File (*.bmp)|*.bmp|All|*.*");
    colon.SetFilter("Bitmap File (*.bmp):*.bmp:All:*.*");
    // Both separators give the same record: each part ends in a NUL and one more NUL closes the
    // list.
    EXPECT_EQ(bar.RecordFilter(), colon.RecordFilter());
    EXPECT_EQ(bar.RecordFilter(),
              QString("Bitmap File (*.bmp)") + nul + "*.bmp" + nul + "All" + nul + "*.*" + nul + nul);
    EXPECT_EQ(colon.Filter(), "Bitmap File (*.bmp):*.bmp:All:*.*"); // as given

    colon.SetFilterIndex(2);
    // The answer has to be queued before the Show call that uses it up.
    dialogs.cancelFile();
    EXPECT_FALSE(colon.ShowOpen());
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    // The request carries the "|" form even though the filter was set with ":".
    EXPECT_EQ(dialogs.fileRequests[0].filter, "Bitmap File (*.bmp)|*.bmp|All|*.*");
    EXPECT_EQ(dialogs.fileRequests[0].filterIndex, 2);
    EXPECT_EQ(colon.FilterIndex(), 2);
}

TEST_F(FileDialog, OpenAndSaveTakeTheChosenFile)
{
    QWidget owner;
    CFileDlg d;
    d.SetHwnd(&owner);
    d.SetDialogTitle("Choose Icon");
    d.SetInitDir("/icons");
    d.SetFilter("Bitmap File (*.bmp)|*.bmp|Icons|*.ico");
    d.SetFlags(CFileDlg::kFileMustExist);
    d.SetFileName("start.bmp");

    // The 2 is the filter picked in the dialog; it replaces the initial 1 in FilterIndex().
    dialogs.answerFile({"/icons/key.ico"}, 2);
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_EQ(d.FileName(), "/icons/key.ico");
    EXPECT_EQ(d.RawFileName(), "/icons/key.ico");
    EXPECT_EQ(d.FilterIndex(), 2);
    const auto &r = dialogs.fileRequests.at(0);
    EXPECT_EQ(r.mode, orvo::ui::FileDialogMode::Open);
    EXPECT_EQ(r.title, "Choose Icon");
    EXPECT_EQ(r.initialFolder, "/icons");
    EXPECT_EQ(r.fileName, "start.bmp");
    EXPECT_EQ(r.parent, &owner);
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_FALSE(r.multiSelect);

    // Setting flags replaces the earlier ones.
    d.SetFlags(CFileDlg::kOverwritePrompt);
    d.SetDefaultExt("bmp");
    dialogs.answerFile({"/icons/new"});
    ASSERT_TRUE(d.ShowSave());
    EXPECT_EQ(d.FileName(), "/icons/new.bmp"); // the default extension
    EXPECT_EQ(dialogs.fileRequests.at(1).mode, orvo::ui::FileDialogMode::Save);
    EXPECT_TRUE(dialogs.fileRequests.at(1).overwritePrompt);
    EXPECT_EQ(dialogs.fileRequests.at(1).defaultSuffix, "bmp");
}

TEST_F(FileDialog, CancelKeepsTheName)
{
    CFileDlg d;
    d.SetFileName("keep.bin");
    dialogs.cancelFile();
    EXPECT_FALSE(d.ShowOpen());
    dialogs.cancelFile();
    EXPECT_FALSE(d.ShowSave());
    EXPECT_EQ(d.FileName(), "keep.bin");
}

TEST_F(FileDialog, MultipleSelection)
{
    CFileDlg d;
    d.SetFlags(CFileDlg::kAllowMultiSelect);

    // One file: the path with trailing NULs, split at its last "/".
    dialogs.answerFile({"/data/x10/one.x10"});
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_TRUE(dialogs.fileRequests.at(0).multiSelect);
    // With multiple selection allowed, the raw name is a buffer of fixed length padded with NULs,
    // while a single selection above gave just the path.
    EXPECT_EQ(d.RawFileName().size(), 8192);
    EXPECT_TRUE(d.RawFileName().startsWith(QString("/data/x10/one.x10") + nul + nul));
    QString folder;
    std::vector<QString> files;
    std::int32_t count = 0;
    d.ParseMultiFileName(folder, files, count);
    // For one file the folder keeps its trailing "/"; for several, as below, it comes without.
    // Callers that join folder and name must handle both.
    EXPECT_EQ(folder, "/data/x10/");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "one.x10");
    EXPECT_EQ(count, 1);

    // Two files: the folder without "/" and both names.
    dialogs.answerFile({"/data/x10/a.x10", "/data/x10/b.x10"});
    ASSERT_TRUE(d.ShowOpen());
    EXPECT_EQ(d.FileName(), "/data/x10"); // cut at the first NUL
    folder.clear();
    files.clear();
    count = 0;
    d.ParseMultiFileName(folder, files, count);
    EXPECT_EQ(folder, "/data/x10");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "a.x10");
    EXPECT_EQ(files[1], "b.x10");
    EXPECT_EQ(count, 2);

    // A name without folder.
    CFileDlg plain;
    plain.SetFileName("bare.bin");
    // folder, files and count still hold the two-file result here, so this also shows that old
    // contents are replaced, not added to.
    plain.ParseMultiFileName(folder, files, count);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "bare.bin");
    EXPECT_EQ(count, 1);
}

TEST_F(FileDialog, SelectionsTooLongForTheBufferFail)
{
    CFileDlg d;
    d.SetFileName("keep");
    // This path has 1101 characters. Too long a choice counts as a failure and leaves the old
    // name, just as a cancel does.
    dialogs.answerFile({"/" + QString(1100, 'a')});
    EXPECT_FALSE(d.ShowOpen());
    EXPECT_EQ(d.FileName(), "keep");

    d.SetFlags(CFileDlg::kAllowMultiSelect);
    QStringList many;
    // A hundred names of 101 or 102 characters come to more than 10,000, beyond the 8192 of the
    // buffer. The number at the end keeps names apart once the letters repeat after 26.
    for (int i = 0; i < 100; ++i)
        many << "/f/" + QString(100, QChar('a' + i % 26)) + QString::number(i);
    dialogs.answerFile(many);
    EXPECT_FALSE(d.ShowOpen());
    EXPECT_EQ(d.FileName(), "keep");
}

} // namespace
