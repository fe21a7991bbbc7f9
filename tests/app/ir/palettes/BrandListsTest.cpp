// The brand and component lists: showing them, adding a brand, the sort,
// the CCF file choice with its zip expansion, and the picture loader.
#include "PalettesFixture.h"

#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/modVarnetLists.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <zip.h>

#include <optional>

namespace {

using namespace modVarnet;
using orvo::ui::MsgResult;

// Drives the brand and component list functions, the CCF chooser and the picture loader against
// real files in the test's folders, with scripted dialogs in place of a user. A test first writes
// its input files and queues the dialog answers, then calls the function under test, because those
// calls take their answers while they run. Results are read back from the recorded list window,
// the recorded prompts, the module's globals and the files on disk. Prompts accumulate within a
// test, so later checks often look at the last one.
class BrandLists : public ListWindowTest {
protected:
    QString brands() const { return varnet("brands.lst"); }
};

TEST_F(BrandLists, ShowsTheBrands)
{
    // Mixed case, stray blanks and an empty line are all in the input: names come out trimmed and
    // in capitals, the empty line gives no item, and the file's order stays, with AIWA last rather
    // than sorted first.
    writeFile(brands(), "sony\r\n\r\n  Denon \r\nAIWA\r\n");
    ReadBrands();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->caption, "BRANDS");
    EXPECT_EQ(shown->listTag, "brands.lst");
    EXPECT_EQ(shown->windowTag, "brands.lst");
    EXPECT_TRUE(shown->atClientCorner);
    EXPECT_EQ(shown->items, (QStringList{"SONY", "DENON", "AIWA"}));
}

TEST_F(BrandLists, ShowsABrandsComponents)
{
    // A component is a line starting with "COMPONENT=" in any case, and its value is trimmed and
    // put in capitals, so "component= Amp " gives AMP. Command lines such as POWER and PLAY are
    // passed over.
    writeFile(varnet("cmpnnt.lst"),
              "COMPONENT=tv\r\nPOWER\r\n\r\nCHANNEL UP\r\ncomponent= Amp \r\nCOMPONENT =VCR\r\n"
              "Component=dvd\r\nPLAY\r\n");
    writeFile(varnet("qorcomp.lst"), "COMPONENT=LUNET\r\nON\r\n");

    ReadComponents("SONY");
    ASSERT_TRUE(shown);
    EXPECT_EQ(g_Brand, "SONY");
    EXPECT_EQ(shown->caption, "SONY: COMPONENT?");
    EXPECT_EQ(shown->listTag, "cmpnnt.lst");
    // A blank before "=" hides a component.
    EXPECT_EQ(shown->items, (QStringList{"TV", "AMP", "DVD"}));

    // This exact brand name switches the source to qorcomp.lst, while the list tag stays that of
    // the usual file.
    ReadComponents("TOLVANE");
    EXPECT_EQ(shown->items, (QStringList{"LUNET"}));
    EXPECT_EQ(shown->listTag, "cmpnnt.lst") << "whichever file was read";
    // The comparison is case-sensitive: in small letters the name is an ordinary brand and
    // cmpnnt.lst is read again.
    ReadComponents("tolvane");
    EXPECT_EQ(shown->items, (QStringList{"TV", "AMP", "DVD"}));
}

TEST_F(BrandLists, AddsAGivenBrand)
{
    writeFile(brands(), "b\r\n\r\nA\r\nAN EXTREMELY LONG BRAND NAME\r\n");
    // Adding rewrites the whole list, not just one line: the empty line goes, "b" becomes B, names
    // are cut to 20 characters ("AN EXTREMELY LONG BR") and the result is sorted.
    EXPECT_TRUE(AddBrand("  Zenith "));
    EXPECT_EQ(readFile(brands()), "A\r\nAN EXTREMELY LONG BR\r\nB\r\nZENITH\r\n");
    EXPECT_EQ(prompts(), QStringList{"ZENITH added to brand list."});

    // 25 letters go in and the first 20, A to T, are stored. The line breaks around the expected
    // text prove that nothing follows the T.
    EXPECT_TRUE(AddBrand("abcdefghijklmnopqrstuvwxy"));
    EXPECT_TRUE(readFile(brands()).contains("\r\nABCDEFGHIJKLMNOPQRST\r\n"));

    // Listed already: message 21, nothing written.
    const QByteArray before = readFile(brands());
    // The name is put in capitals before the lookup, so "zenith" meets the stored ZENITH.
    EXPECT_FALSE(AddBrand("zenith"));
    EXPECT_EQ(prompts().last(), "Brand exists.  Try a different brand name");
    EXPECT_EQ(readFile(brands()), before);
}

TEST_F(BrandLists, AsksForABrand)
{
    writeFile(brands(), "SONY\r\n");
    // Five queued answers for one call: a dot, a slash, a question mark and a listed brand are
    // refused in turn, and each refusal asks again until Marantz is accepted.
    dialogs.answerInput(QString("dot.name"));
    dialogs.answerInput(QString("a/b"));
    dialogs.answerInput(QString("what?"));
    dialogs.answerInput(QString(" sony"));
    dialogs.answerInput(QString("Marantz"));
    EXPECT_TRUE(AddBrand(""));
    // Must stop the test on a wrong count, since the checks below index up to inputs[4].
    ASSERT_EQ(dialogs.inputs.size(), 5u);
    EXPECT_EQ(dialogs.inputs[0].prompt, "Enter a brand name to add.");
    EXPECT_EQ(dialogs.inputs[0].title, "New Brand");
    EXPECT_EQ(dialogs.inputs[0].defaultText, "");
    EXPECT_EQ(dialogs.inputs[1].defaultText, "dot.name") << "the previous answer";
    // A name refused as a duplicate comes back trimmed and in capitals, unlike "dot.name", which
    // comes back as typed.
    EXPECT_EQ(dialogs.inputs[4].defaultText, "SONY") << "the refused name";
    EXPECT_EQ(prompts(), (QStringList{"Do not include the extension!", "The File Name you entered is not valid.",
                                      "The File Name you entered is not valid.",
                                      "Brand exists.  Try a different brand name", "MARANTZ added to brand list."}));
    EXPECT_EQ(readFile(brands()), "MARANTZ\r\nSONY\r\n");

    // Cancel ends with false and leaves the file.
    EXPECT_FALSE(AddBrand(""));
    // An answer of nothing but blanks ends the call as Cancel does, instead of asking again.
    dialogs.answerInput(QString("   "));
    EXPECT_FALSE(AddBrand(""));
    EXPECT_EQ(readFile(brands()), "MARANTZ\r\nSONY\r\n");
}

TEST_F(BrandLists, SortsByCharacterCode)
{
    // Capitals precede small letters by code: A is 65, B is 66, a is 97. A sort that ignored case
    // would put "a" before B.
    EXPECT_EQ(Array1DSort({"B", "a", "A"}), (QStringList{"A", "B", "a"}));
    EXPECT_EQ(Array1DSort({}), QStringList());
    // Duplicates are kept, and a trailing blank counts: "Z" is a prefix of "Z " and so comes
    // first.
    EXPECT_EQ(Array1DSort({"Z", "Z ", "Y", "Z"}), (QStringList{"Y", "Z", "Z", "Z "}));
    // The component is stored exactly as given, without the trimming and capitals that brand names
    // get.
    SetPaletteComponent(" tv ");
    EXPECT_EQ(g_Component, " tv ");
}

TEST_F(BrandLists, ChoosesACcfOrConvertedFile)
{
    const QString ccf = ShellValues::CcfPath;
    QDir().mkpath(ccf + "/remotes");
    writeFile(ccf + "/remotes/Living Room.CCF", "x");
    writeFile(ccf + "/remotes/done.cnv", "x");

    // Mode 5 with a folder name relative to the CCF path. The remembered name is that folder plus
    // the file's base name in small letters, and the .CCF extension is accepted in capitals.
    dialogs.answerFile({ccf + "/remotes/Living Room.CCF"});
    EXPECT_TRUE(OpenCCF(5, "remotes"));
    EXPECT_EQ(dialogs.fileRequests.back().title, "Import CCF (Zip or CCF)");
    EXPECT_EQ(dialogs.fileRequests.back().initialFolder, ccf + "/remotes");
    EXPECT_EQ(g_CcfFolderName, "remotes/living room");

    dialogs.answerFile({ccf + "/remotes/Living Room.CCF"});
    // A folder that does not exist makes the dialog start in the CCF path itself, yet the name
    // still goes in front of the result.
    EXPECT_TRUE(OpenCCF(3, "nofolder"));
    EXPECT_EQ(dialogs.fileRequests.back().title, "Import CCF");
    EXPECT_EQ(dialogs.fileRequests.back().initialFolder, ccf);
    EXPECT_EQ(g_CcfFolderName, "nofolder/living room");

    dialogs.answerFile({ccf + "/remotes/done.cnv"});
    // Mode 4 picks a converted file, and here the folder is a full path, which must not be
    // appended to the CCF path a second time.
    EXPECT_TRUE(OpenCCF(4, ccf + "/remotes"));
    EXPECT_EQ(dialogs.fileRequests.back().title, "Select CNV");
    EXPECT_EQ(dialogs.fileRequests.back().initialFolder, ccf + "/remotes");
    EXPECT_EQ(modGeneral::SelectedFilePath, ccf + "/remotes/done.cnv");

    // Cancel, and a file of another kind in mode 5.
    EXPECT_FALSE(OpenCCF(5, ""));
    dialogs.answerFile({ccf + "/remotes/done.cnv"});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_EQ(prompts().last(), "Invalid file extension!");
}

TEST_F(BrandLists, ExpandsAZipOfCcfFiles)
{
    const QString zipPath = homeDir() + "/Remotes.ZIP";
    // One entry of each kind: CCF files and the text file are expanded, the program is skipped,
    // and sub/kitchen.CCF lands directly in the target without its folder.
    makeZip(zipPath, {{"den.ccf", "CCF1"}, {"notes.txt", "hello"}, {"setup.exe", "MZ"}, {"sub/kitchen.CCF", "CCF2"}});
    dialogs.answerFile({zipPath});
    EXPECT_TRUE(OpenCCF(5, ""));
    // The target folder takes the archive's base name in small letters, so Remotes.ZIP expands
    // into remotes.
    const QString target = ShellValues::CcfPath + "/remotes";
    EXPECT_EQ(g_CcfFolderName, "remotes");
    EXPECT_EQ(modGeneral::SelectedFilePath, target);
    EXPECT_EQ(readFile(target + "/den.ccf"), "CCF1");
    EXPECT_EQ(readFile(target + "/kitchen.CCF"), "CCF2");
    EXPECT_EQ(readFile(target + "/notes.txt"), "hello");
    EXPECT_FALSE(QFileInfo::exists(target + "/setup.exe")) << "only CCF files and notes";

    // Again: each existing file is replaced only on Yes.
    makeZip(zipPath, {{"den.ccf", "NEW1"}, {"kitchen.CCF", "NEW2"}});
    dialogs.answerFile({zipPath});
    // Answers are used in archive order: No for den.ccf, Yes for kitchen.CCF. A No skips that one
    // file, and the call still succeeds.
    dialogs.answerMessage(MsgResult::No);
    dialogs.answerMessage(MsgResult::Yes);
    EXPECT_TRUE(OpenCCF(5, ""));
    EXPECT_EQ(prompts(), (QStringList{"DEN.CCF already exists.  Do you want to overwrite?",
                                      "KITCHEN.CCF already exists.  Do you want to overwrite?"}));
    EXPECT_EQ(readFile(target + "/den.ccf"), "CCF1");
    EXPECT_EQ(readFile(target + "/kitchen.CCF"), "NEW2");

    // No CCF file inside.
    makeZip(zipPath, {{"readme.txt", "x"}});
    dialogs.answerFile({zipPath});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_EQ(prompts().last(), "REMOTES.ZIP does not contain any 'CCF' files!");

    // A damaged archive: reported, nothing expanded.
    writeFile(zipPath, "PK\x03\x04 not really");
    // The file begins like a zip but has no valid archive structure behind that, so it passes as a
    // zip by name and fails when opened.
    dialogs.answerFile({zipPath});
    EXPECT_FALSE(OpenCCF(5, ""));
    EXPECT_TRUE(prompts().last().startsWith("Unexpected error - "));
}

TEST_F(BrandLists, ExpandingAZipReplacesALinkAtAFilesNameNeverItsTarget)
{
    const QString zipPath = homeDir() + "/remotes.zip";
    makeZip(zipPath, {{"den.ccf", "CCF1"}, {"hall.ccf", "CCF2"}});
    const QString target = ShellValues::CcfPath + "/remotes";
    QDir().mkpath(target);
    const QString elsewhere = homeDir() + "/elsewhere.txt";
    writeFile(elsewhere, "keep");
    ASSERT_TRUE(QFile::link(elsewhere, target + "/den.ccf"));
    // This link dangles. QFileInfo::exists follows links and reports false for it, so a plain
    // existence test would skip the question, and writing through the link would create
    // created.ccf.
    const QString nowhere = homeDir() + "/created.ccf";
    ASSERT_TRUE(QFile::link(nowhere, target + "/hall.ccf"));

    // Both links are files of those names: asked about, then replaced.
    dialogs.answerFile({zipPath});
    dialogs.answerMessage(MsgResult::Yes);
    dialogs.answerMessage(MsgResult::Yes);
    EXPECT_TRUE(OpenCCF(5, ""));
    EXPECT_EQ(prompts(), (QStringList{"DEN.CCF already exists.  Do you want to overwrite?",
                                      "HALL.CCF already exists.  Do you want to overwrite?"}));
    // Reading den.ccf back is not enough, as it would give CCF1 through the link as well. The
    // untouched target and the missing created.ccf show that the links themselves were replaced.
    EXPECT_EQ(readFile(elsewhere), "keep");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_FALSE(QFileInfo(target + "/den.ccf").isSymLink());
    EXPECT_EQ(readFile(target + "/den.ccf"), "CCF1");
    EXPECT_EQ(readFile(target + "/hall.ccf"), "CCF2");
}

TEST_F(BrandLists, LoadsPicturesSafely)
{
    QLabel label;
    QPushButton button;
    const QString png = homeDir() + "/Icons/teston.png";
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // QImage::save makes no folders, so Icons must already exist under the home folder.
    ASSERT_TRUE(image.save(png));
    // The same loader serves both kinds of control: a label receives a pixmap, a button an icon.
    EXPECT_TRUE(SafeLoadPicture(&label, png));
    EXPECT_FALSE(label.pixmap().isNull());
    EXPECT_TRUE(SafeLoadPicture(&button, png));
    EXPECT_FALSE(button.icon().isNull());

    // The cache key identifies the pixmap's contents, so an equal key later means that the picture
    // was not cleared or set again.
    const qint64 before = label.pixmap().cacheKey();
    EXPECT_FALSE(SafeLoadPicture(&label, homeDir() + "/Icons/missing.ico"));
    EXPECT_EQ(label.pixmap().cacheKey(), before) << "the control keeps its picture";
    writeFile(homeDir() + "/Icons/bad.ico", "not a picture");
    EXPECT_FALSE(SafeLoadPicture(&label, homeDir() + "/Icons/bad.ico"));
    // One message for the missing file and one for the unreadable one; the two successful loads
    // gave none.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Exclamation);
    EXPECT_TRUE(prompts()[0].contains("missing.ico"));
    EXPECT_TRUE(logText().contains("Proc: SafeLoadPicture"));
}

} // namespace
