// The CCF importer: converted files listed, given a brand and component,
// marked and imported into the brands' component files and lists; the
// paste mode for the palette editor.
#include "PaletteWindowsFixture.h"

#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/CnvImport.h"
#include "app/ir/palettes/frmCCF.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using namespace modVarnet;
using namespace irtest;
using orvo::ir::frmCCF;

// Exercises the import at two levels: the merge and import functions called directly on record
// files, and the importer window driven through its controls. Converted files are written under
// the den folder, and results are read back from the brands' .bci files, the two lists and the
// prompts. The window is a single instance: InitCCFForm makes it, in mode 1 for files or mode 0
// for pasting, and in mode 1 CCFSetup then fills it. A finished import or a failed setup closes
// it, after which Instance() is null once events have settled.
class CcfImporter : public PaletteWindowsTest {
protected:
    QString cnv(const QString &name) const { return ShellValues::CcfPath + "/den/" + name; }
    void makeCnv(const QString &name, const std::vector<PaletteRecord> &records)
    {
        QDir().mkpath(ShellValues::CcfPath + "/den");
        WritePaletteFile(cnv(name), counted(records));
    }
    // Gives component and name pairs in file order, so a comparison checks the order of records as
    // well as their presence.
    QStringList bciNames(const QString &file) const
    {
        QStringList n;
        for (const auto &r : ReadBciFile(varnet(file)))
            n << RecordText(r.Component) + "/" + RecordText(r.Name);
        return n;
    }
    // InitCCFForm has to come before CCFSetup. The folder needs at least one file with commands,
    // or the window closes, and the returned reference must not be used once an import has closed
    // it.
    frmCCF &listFolder()
    {
        frmCCF::InitCCFForm(1);
        frmCCF::CCFSetup("den", "");
        return *frmCCF::Instance();
    }
};

TEST_F(CcfImporter, AddingNamesRepeatsWithSuffixes)
{
    makeCnv("a.cnv", {pal("PLAY", code30(1), "", "VCR"), pal("PLAY", code30(2), "", "VCR"),
                      pal("ABCDEFGHIJKLMNOPQRST", code30(3), "", "VCR"), pal("ABCDEFGHIJKLMNOPQRST", code30(4), "", "VCR"),
                      pal("STOP", code30(5), "", "VCR")});
    // With false, a repeated name gets a number: the second PLAY becomes PLAY1. A name of 20
    // characters has no room for one, so four of the five records remain.
    EXPECT_TRUE(MergeCnvIntoBci(cnv("a.cnv"), "BANG OLUFSEN", false));
    // The file name is the brand's first eight characters with the blank as an underscore: "BANG
    // OLUFSEN" gives BANG_OLU.
    EXPECT_EQ(bciNames("BANG_OLU.bci"), (QStringList{"VCR/PLAY", "VCR/PLAY1", "VCR/ABCDEFGHIJKLMNOPQRST", "VCR/STOP"}))
        << "a repeated 20-character name is left out";
    const auto records = ReadBciFile(varnet("BANG_OLU.bci"));
    // The first record carries the number of records in the file, which has to follow each merge:
    // 4 here, 5 after the next one.
    EXPECT_EQ(records[0].Count, 4);
    // The renamed record keeps its own code, not that of the first PLAY.
    EXPECT_EQ(CodeOf(records[1].Code, records[1].Length), code30(2));

    // Overwriting: equal names replaced in place, new ones appended.
    makeCnv("b.cnv", {pal("play1", code30(9), "", "vcr"), pal("EJECT", code30(8), "", "VCR")});
    EXPECT_TRUE(MergeCnvIntoBci(cnv("b.cnv"), "BANG OLUFSEN", true));
    EXPECT_EQ(bciNames("BANG_OLU.bci"),
              (QStringList{"VCR/PLAY", "VCR/PLAY1", "VCR/ABCDEFGHIJKLMNOPQRST", "VCR/STOP", "VCR/EJECT"}));
    const auto merged = ReadBciFile(varnet("BANG_OLU.bci"));
    EXPECT_EQ(merged[0].Count, 5);
    // "play1" in "vcr" matched PLAY1 in VCR regardless of case. The stored spelling stays and the
    // code is replaced: element 12 now holds the 9 given to code30.
    EXPECT_EQ(merged[1].Code[12], 9);
}

TEST_F(CcfImporter, ListsBrandsAndImportsMarkedFiles)
{
    writeFile(varnet("brands.lst"), "SONY\r\n");
    // Small letters and a leading blank must still count as TV being listed, or the import would
    // add it again.
    writeFile(varnet("cmpnnt.lst"), " component=tv \r\n");
    makeCnv("a.cnv", {pal("POWER", code30(1), "", "AMP"), pal("MUTE", code30(2), "", "AMP")});
    makeCnv("b.cnv", {pal("POWER", code30(3), "", "TV")});
    makeCnv("empty.cnv", {});
    // Replaces the file with a single zeroed record, which has a record's full size but no command
    // in it.
    writeFile(cnv("empty.cnv"), QByteArray(kPaletteRecordSize, '\0'));
    // Must be set before the window is filled, since the caption shows this title in capitals.
    modGeneral::SelectedFileTitle = "house.ccf";

    frmCCF &f = listFolder();
    EXPECT_FALSE(QFileInfo::exists(cnv("empty.cnv"))) << "a file without commands is deleted";
    EXPECT_EQ(nodeTexts(f.tvCNVShow), (QStringList{"a.cnv:", "b.cnv:"}));
    EXPECT_EQ(f.windowTitle(), "CCF Importer: HOUSE.CCF");
    EXPECT_EQ(f.txtComp->text(), "AMP");

    // Type a brand for a, click b: a's records carry it.
    f.txtBrand->setText("denon");
    // Leaving a node is what saves the typed brand to its file. clickNode counts from 1, whereas
    // topLevelItem counts from 0, so this selects b.cnv.
    clickNode(f.tvCNVShow, 2);
    for (const auto &r : counted(ReadPaletteFile(cnv("a.cnv")))) {
        EXPECT_EQ(RecordText(r.Brand), "DENON");
        EXPECT_EQ(RecordText(r.Component), "AMP");
    }
    // The fields now show b's own values; a brand left over from a.cnv would be saved into the
    // wrong file.
    EXPECT_EQ(f.txtBrand->text(), "");
    EXPECT_EQ(f.txtComp->text(), "TV");

    // b has no brand: it cannot be marked.
    f.tvCNVShow->setCurrentItem(f.tvCNVShow->topLevelItem(1));
    f.tvCNVShow_DblClick();
    EXPECT_EQ(prompts().last(), "No Brand is specified for b.cnv");
    // The double click takes the brand straight from the field, without the node being left first.
    f.txtBrand->setText("Sony");
    // Checked before the second double click, to show that the refused one left no mark.
    EXPECT_TRUE(f.tvCNVShow->topLevelItem(1)->icon(0).isNull());
    f.tvCNVShow_DblClick();
    EXPECT_EQ(orvo::ir::NodeImage(f.tvCNVShow->topLevelItem(1)), "Import");
    // The user sees which files are marked.
    const QIcon mark = f.tvCNVShow->topLevelItem(1)->icon(0);
    ASSERT_FALSE(mark.isNull());
    EXPECT_FALSE(mark.pixmap(16, 16).toImage().allGray()) << "the mark is drawn in colour";
    clickNode(f.tvCNVShow, 1);
    f.tvCNVShow_DblClick();
    EXPECT_EQ(orvo::ir::NodeImage(f.tvCNVShow->topLevelItem(0)), "Import");

    // The import closes the window, so f must not be used below this point.
    f.cmdImport->click();
    settle();
    EXPECT_EQ(frmCCF::Instance(), nullptr);
    // The new brand is put in sorted order, ahead of SONY, rather than at the end.
    EXPECT_EQ(readFile(varnet("brands.lst")), "DENON\r\nSONY\r\n");
    EXPECT_EQ(readFile(varnet("cmpnnt.lst")), " component=tv \r\n\rCOMPONENT=AMP\r\n") << "TV is listed already";
    EXPECT_EQ(bciNames("DENON.bci"), (QStringList{"AMP/POWER", "AMP/MUTE"}));
    EXPECT_EQ(bciNames("SONY.bci"), QStringList{"TV/POWER"});
    EXPECT_TRUE(prompts().contains("AMP was added in the DENON.bci file."));
    EXPECT_TRUE(prompts().contains("TV was added in the SONY.bci file."));
}

TEST_F(CcfImporter, AskedBeforeMergingAComponentTheBrandHas)
{
    writeFile(varnet("brands.lst"), "SONY\r\n");
    writeFile(varnet("cmpnnt.lst"), "COMPONENT=TV\r\n");
    // The brand already has TV with a POWER command, so importing the same pair raises the
    // question.
    WriteBciFile(varnet("SONY.bci"), counted(std::vector<BCIRecord>{bci("TV", "POWER", code30(1))}));
    makeCnv("a.cnv", {pal("POWER", code30(5), "SONY", "TV")});
    const QByteArray before = readFile(varnet("SONY.bci"));
    dialogs.answerMessage(orvo::ui::MsgResult::No);
    // ImportCnvFile gets no brand or component; both come from the records in the file. Answering
    // No returns false and leaves the .bci file unchanged.
    EXPECT_FALSE(ImportCnvFile(cnv("a.cnv")));
    EXPECT_EQ(dialogs.messages.back().title, "Duplicate Component");
    EXPECT_EQ(readFile(varnet("SONY.bci")), before);
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    EXPECT_TRUE(ImportCnvFile(cnv("a.cnv")));
    EXPECT_EQ(prompts().last(), "TV was merged in the SONY.bci file.");
    // Yes merges by overwriting: still one POWER, now with the new code, where adding would have
    // given POWER1 as well.
    EXPECT_EQ(ReadBciFile(varnet("SONY.bci")).size(), 1u);
    EXPECT_EQ(ReadBciFile(varnet("SONY.bci"))[0].Code[12], 5);

    // A missing brand list is made by the import.
    QFile::remove(varnet("brands.lst"));
    // The component is still in SONY.bci, so the question comes again even though the brand list
    // is gone.
    dialogs.answerMessage(orvo::ui::MsgResult::Yes);
    EXPECT_TRUE(ImportCnvFile(cnv("a.cnv")));
    EXPECT_EQ(readFile(varnet("brands.lst")), "SONY\r\n");
}

TEST_F(CcfImporter, RefusesFilesWithoutCommands)
{
    makeCnv("a.cnv", {});
    writeFile(cnv("a.cnv"), QByteArray(kPaletteRecordSize, '\0'));
    frmCCF::InitCCFForm(1);
    // A full path with a file title opens that single file; a folder name with an empty title, as
    // below, lists the folder.
    frmCCF::CCFSetup(cnv("a.cnv"), "a.cnv");
    settle();
    EXPECT_EQ(frmCCF::Instance(), nullptr);
    EXPECT_EQ(prompts().last(), "This file is not a valid CNV file!");
    EXPECT_TRUE(QFileInfo::exists(cnv("a.cnv"))) << "a single chosen file is not deleted";

    // The folder exists but is empty, which gives a different message from a single bad file.
    QDir().mkpath(ShellValues::CcfPath + "/none");
    frmCCF::InitCCFForm(1);
    frmCCF::CCFSetup("none", "");
    settle();
    EXPECT_EQ(frmCCF::Instance(), nullptr);
    EXPECT_EQ(prompts().last(), "No valid CNV files were found!");

    // Import with nothing marked keeps the window.
    makeCnv("b.cnv", {pal("POWER", code30(1), "", "TV")});
    frmCCF::InitCCFForm(1);
    frmCCF::CCFSetup(cnv("b.cnv"), "b.cnv");
    // Opening a file does not mark it, so the import has nothing to do, says so and leaves the
    // window open for another try.
    frmCCF::Instance()->cmdImport->click();
    EXPECT_NE(frmCCF::Instance(), nullptr);
    EXPECT_EQ(dialogs.messages.back().title, "No Selected files");
}

TEST_F(CcfImporter, PastesAProntoCodeIntoTheEditor)
{
    // The command starts with an empty code, ready to be filled by the paste.
    WriteBciFile(varnet("SONY.bci"), counted(std::vector<BCIRecord>{bci("TV", "POWER", {})}));
    orvo::ir::frmPaletteEd &ed = orvo::ir::frmPaletteEd::Load();
    ed.ReadCommands("SONY", "TV");
    ed.RefreshTreeFromArray();
    ed.show();
    // Selects POWER in the editor before the importer opens, so that the paste has a command to go
    // to.
    clickNode(ed.tvPalList[0], 1);

    // Mode 0 needs no CCFSetup call, as there are no files to list.
    frmCCF::InitCCFForm(0);
    frmCCF *f = frmCCF::Instance();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "Paste Discrete IR Code Below");
    EXPECT_FALSE(f->txtProntoCode->isHidden());
    // The last group has two digits where the others have four, and that is enough for the code to
    // be refused.
    f->txtProntoCode->setPlainText("5000 0073 0000 0001 0000 00");
    f->cmdImport->click();
    EXPECT_NE(frmCCF::Instance(), nullptr) << "a refused code keeps the window";
    f->txtProntoCode->setPlainText("5000 0073 0000 0001 0000 000C");
    // Return in the code field imports just as the button does, instead of adding a line to the
    // text.
    key(f->txtProntoCode, Qt::Key_Return);
    settle();
    EXPECT_EQ(frmCCF::Instance(), nullptr);
    // The tree still has its one node, so an accepted code adds no second command.
    EXPECT_EQ(nodeTexts(ed.tvPalList[0]), QStringList{"POWER:Cmd"});
}

} // namespace
