// The keypad icon editor: a new icon, drawing with the pen, the text tool,
// opening and saving the 98-byte bitmap files, the status panels and the
// fixed size. The text tool's entry is a stand-in that renders a simple
// pattern, so that what the editor does with a rendering shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelIconTextEntry.h"
#include "app/sarvel/controls/kvSarvelIconTxt.h"
#include "app/widgets/icons/IconSupport.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/sarvel/controls/ControlHost.h"

using orvo::sarvel::InstallIconTextEntry;
using orvo::sarvel::kvSarvelIconEdit;
using orvo::sarvel::kvSarvelIconTxt;
using orvo::sarvel::RemoveIconTextEntry;
using orvo::widgets::PropertyBag;

namespace {

// A text entry that renders n characters as black cells in row 4, columns
// 0 to 2n - 1, with the hidden column black.
class PatternEntry : public kvSarvelIconEdit::TextEntry {
public:
    // The line edit is a child of the editor widget passed in, so Qt's parent ownership destroys
    // it together with the editor.
    explicit PatternEntry(QWidget *parent) : box(new QLineEdit(parent))
    {
        // Changed is looked up at each text change, not when connecting, so a callback assigned
        // after construction is still reached. The check covers the time before one is assigned.
        QObject::connect(box, &QLineEdit::textChanged, [this] {
            if (Changed)
                Changed();
        });
    }
    QWidget *Widget() override { return box; }
    void SetEnabled(bool enabled) override { box->setEnabled(enabled); }
    void SetFocus() override { box->setFocus(); }
    void SetText(const QString &text) override { box->setText(text); }
    // Works out the rendering from the text length alone, so which letters are typed makes no
    // difference, only how many.
    ByteArray GetBitmapData() override
    {
        const int n = static_cast<int>(box->text().size());
        // Empty text gives an empty array instead of a white bitmap, which the editor has to turn
        // into a blank canvas itself.
        if (n == 0)
            return {};
        // The callback returns true for a white cell. With "AB", n is 2, so row 4 is black in
        // columns 0 to 3, and column 31 is black in every row.
        return orvo::icons::MonoBmpFile(9, 36, [n](std::int32_t c, std::int32_t r) {
            return !(c == 31 || (r == 4 && c < 2 * n));
        });
    }
    void SetFont(const QFont &font) override { box->setFont(font); }

    QLineEdit *box;
};

// Runs a shown editor with scripted file and message dialogs. Mouse events go straight to the
// canvas and are handled before sendEvent returns, so a test can read the cells on the next line.
class IconEditor : public controltest::ControlTest {
protected:
    // The text entry factory has to be in place before the editor is built, because an editor
    // built without one has no text tool.
    void SetUp() override
    {
        ControlTest::SetUp();
        kvSarvelIconEdit::SetTextEntryFactory(
            [](QWidget *parent) { return std::make_unique<PatternEntry>(parent); });
        editor = std::make_unique<kvSarvelIconEdit>();
        editor->ReadProperties(PropertyBag()); // the host window loads
        editor->show();
        // The editor proposes this folder for new icons, so it is created up front; otherwise the
        // first save into it would fail.
        folder = QString::fromStdString(dir.file("home")) + QStringLiteral("/Icons/Sarvel Icons");
        QDir().mkpath(folder);
    }
    // The factory is static and outlives the fixture. It is emptied here so that the pattern entry
    // does not reach editors built by other tests.
    void TearDown() override
    {
        editor.reset();
        kvSarvelIconEdit::SetTextEntryFactory({});
        ControlTest::TearDown();
    }

    QWidget *canvas() const { return editor->PicCanvas(); }
    // Cells are 14 pixels square, so cell (2, 2) has its centre at (35, 35).
    static QPointF cellCentre(int column, int row) { return {(column + 0.5) * 14, (row + 0.5) * 14}; }
    // The button argument is the one that caused the event and held is the set still down. A drag
    // therefore passes NoButton together with the held buttons.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, canvas()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &e);
    }
    // The release reports no button held any more, so each call is a complete click and leaves no
    // drag running for the next one.
    void pressCell(int column, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, cellCentre(column, row), button, button);
        mouse(QEvent::MouseButtonRelease, cellCentre(column, row), button, Qt::NoButton);
    }
    // Cells are stored column by column, nine rows each: (3, 3) is index 30 and the hidden column
    // 31 starts at 279. The value 0 is black and 1 is white.
    std::uint8_t cell(int column, int row) const { return editor->Cells()[column * 9 + row]; }
    // Reads the painted image instead of the cell array, so that a test can tell a stored cell
    // from a drawn one. The sample lies two pixels right of and below the centre, still well
    // inside the 14-pixel cell.
    QColor shown(int column, int row) const
    {
        const QPointF c = cellCentre(column, row);
        return editor->CanvasImage().pixelColor(int(c.x()) + 2, int(c.y()) + 2);
    }
    // Triggers the action as a click on the tool button would; a disabled action ignores the
    // trigger.
    void button(const char *key) { editor->Button(QString::fromLatin1(key))->trigger(); }
    // The cast holds only for the fixture's own editor, whose entry came from the factory set in
    // SetUp.
    PatternEntry *entry() const { return static_cast<PatternEntry *>(editor->kvTxtIcon()); }
    // A file that cannot be opened reads as empty, so a missing file shows up as a failed size or
    // content check.
    QByteArray readFile(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The 36 pixel bytes of a written file.
    QByteArray pixels(const QString &path) const { return readFile(path).mid(62); }
    // The assertion leaves only this helper when the file cannot be opened; the calling test
    // carries on.
    void writeFile(const QString &path, const QByteArray &bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Copies the model's byte array into Qt's type so that it can be written to a file or compared
    // with one read back.
    static QByteArray bytes(const ByteArray &b) { return QByteArray(reinterpret_cast<const char *>(b.data()), qsizetype(b.size())); }

    std::unique_ptr<kvSarvelIconEdit> editor;
    // Stands in for the user at file and message boxes: answers are queued before the button is
    // pressed, and the requests and messages pile up in lists for checking.
    orvo::ui::ScriptedDialogs dialogs;
    QString folder;
};

TEST_F(IconEditor, ItStartsWithABlankUntitledIconAndTheBlackPen)
{
    // 288 is 32 columns of 9 rows: the 31 visible columns and the hidden one, all white.
    EXPECT_EQ(editor->Cells(), ByteArray(288, 1));
    EXPECT_EQ(editor->FileName(), folder + QStringLiteral("/untitled.bmp"));
    EXPECT_EQ(editor->StatusText(1), editor->FileName());
    // The untitled path is only a proposal. The icon counts as unnamed until a file has been saved
    // or opened, and that decides whether Save asks for a name.
    EXPECT_FALSE(editor->HasFileName());
    EXPECT_EQ(editor->Tool(), 0);
    EXPECT_TRUE(editor->Button(QStringLiteral("Pen"))->isChecked());
    EXPECT_EQ(editor->PenColor(), kvSarvelIconEdit::kBlack);
    EXPECT_EQ(editor->Frame1()->title(), QStringLiteral("Black"));
    EXPECT_FALSE(entry()->box->isEnabled());
    EXPECT_EQ(entry()->box->font().family(), QStringLiteral("Terminal"));
    EXPECT_EQ(canvas()->cursor().hotSpot(), QPoint(11, 20));
}

TEST_F(IconEditor, SaveAsAfterNewWritesAnAllWhiteIconWhereNewProposed)
{
    const QString path = folder + QStringLiteral("/untitled.bmp");
    dialogs.answerFile({path});
    button("Save"); // unnamed: goes through Save As
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const auto &r = dialogs.fileRequests[0];
    EXPECT_EQ(r.mode, orvo::ui::FileDialogMode::Save);
    EXPECT_EQ(r.title, QStringLiteral("Save As..."));
    EXPECT_EQ(r.fileName, path);
    EXPECT_EQ(r.initialFolder, folder);
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(r.defaultSuffix, QStringLiteral("bmp"));
    const QByteArray file = readFile(path);
    // 62 bytes of headers and palette come before 9 rows of 4 bytes: 62 + 36 = 98.
    ASSERT_EQ(file.size(), 98);
    EXPECT_TRUE(file.startsWith("BM"));
    EXPECT_EQ(file.at(2), 98);
    EXPECT_EQ(file.at(10), 62);
    // The header gives 31 columns although each row's four bytes hold 32 bits; the last bit is the
    // hidden column, which picture viewers do not show.
    EXPECT_EQ(file.at(18), 31);
    EXPECT_EQ(file.at(22), 9);
    EXPECT_EQ(file.at(34), 36);
    // The hidden column's bits are set too, so every byte is 0xFF and not only those of the
    // visible cells.
    EXPECT_EQ(pixels(path), QByteArray(36, char(0xFF)));
    EXPECT_TRUE(editor->HasFileName());
    EXPECT_EQ(editor->StatusText(1), path);

    // Named now: Save writes in place without asking.
    pressCell(0, 0);
    button("Save");
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    // Rows are stored bottom up, so the top row starts at byte 8 * 4 = 32. Its leftmost cell is
    // the highest bit, and clearing that turns 0xFF into 0x7F. The cast is needed because char may
    // be signed.
    EXPECT_EQ(static_cast<unsigned char>(pixels(path).at(32)), 0x7F); // top row, first byte
}

// Presses all 279 visible cells one by one. The hidden column cannot be reached with the mouse and
// keeps the white it had in the blank icon.
TEST_F(IconEditor, EveryVisibleCellBlackLeavesTheHiddenColumnWhite)
{
    for (int c = 0; c < 31; ++c)
        for (int r = 0; r < 9; ++r)
            pressCell(c, r);
    EXPECT_EQ(shown(30, 8), QColor(Qt::black));
    const QString path = folder + QStringLiteral("/black.bmp");
    dialogs.answerFile({path});
    button("SaveAs");
    QByteArray expected;
    // 31 cleared bits and one set bit make 00 00 00 01 for each row. The explicit length is needed
    // because the literal contains zero bytes.
    for (int r = 0; r < 9; ++r)
        expected.append(QByteArray("\x00\x00\x00\x01", 4));
    EXPECT_EQ(pixels(path), expected);
}

TEST_F(IconEditor, TheRightButtonPaintsTheOtherColour)
{
    pressCell(3, 3, Qt::RightButton); // black pen: white
    EXPECT_EQ(cell(3, 3), 1);
    pressCell(3, 3);
    EXPECT_EQ(cell(3, 3), 0);
    // A click on either swatch swaps the two colours: from the black pen, PicWhite here and
    // PicBlack in other tests both lead to the white pen.
    click(editor->PicWhite()); // swap: white pen
    EXPECT_EQ(editor->PenColor(), kvSarvelIconEdit::kWhite);
    EXPECT_EQ(editor->Frame1()->title(), QStringLiteral("White"));
    pressCell(4, 4, Qt::RightButton);
    EXPECT_EQ(cell(4, 4), 0);
    EXPECT_EQ(shown(4, 4), QColor(Qt::black));
    pressCell(3, 3);
    EXPECT_EQ(cell(3, 3), 1);
    // With the white pen the right button would paint black, so a cell that stays 1 shows that the
    // middle button is not taken for the right one.
    pressCell(5, 5, Qt::MiddleButton);
    EXPECT_EQ(cell(5, 5), 1);
}

TEST_F(IconEditor, DragsPaintOnlyWithOneButtonAndInsideTheLimits)
{
    // With both buttons down it would be unclear which colour is meant, so such a drag leaves the
    // cell alone.
    mouse(QEvent::MouseMove, cellCentre(2, 2), Qt::NoButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(cell(2, 2), 1);
    mouse(QEvent::MouseMove, cellCentre(2, 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(cell(2, 2), 0);
    mouse(QEvent::MouseMove, cellCentre(6, 2), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(cell(6, 2), 1);
    // The last tenth of the last column and row: a drag paints nothing there...
    const QPointF edgeX(30.95 * 14, 1.5 * 14);
    // The canvas is 31 * 14 = 434 by 9 * 14 = 126 pixels. The two points, at x 433.3 and y 125.3,
    // still lie on it, in cells (30, 1) and (1, 8).
    const QPointF edgeY(1.5 * 14, 8.95 * 14);
    mouse(QEvent::MouseMove, edgeX, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, edgeY, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(cell(30, 1), 1);
    EXPECT_EQ(cell(1, 8), 1);
    // ...while a press there paints the cell.
    mouse(QEvent::MouseButtonPress, edgeX, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonPress, edgeY, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(cell(30, 1), 0);
    EXPECT_EQ(cell(1, 8), 0);
    // Beyond the canvas while captured: the pointer shows, nothing paints.
    mouse(QEvent::MouseMove, QPointF(-20, 5), Qt::NoButton, Qt::LeftButton);
    // -20 / 14 is about -1.43 and is rounded down to -2. Cutting off the fraction would give -1,
    // and points just left of the canvas would then read as column 0.
    EXPECT_EQ(editor->StatusText(2), QStringLiteral("X: -2"));
    // The three black cells are (2, 2) from the drag and (30, 1) and (1, 8) from the presses, so
    // no other move painted anything.
    EXPECT_EQ(std::count(editor->Cells().begin(), editor->Cells().end(), 0), 3);
}

TEST_F(IconEditor, TheStatusPanelsFollowThePointer)
{
    // No button is held, so this move only updates the panels.
    mouse(QEvent::MouseMove, cellCentre(30, 8), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(editor->StatusText(2), QStringLiteral("X: 30"));
    EXPECT_EQ(editor->StatusText(3), QStringLiteral("Y: 8"));
    // The event goes to the editor itself and not to the canvas; a move there means the pointer
    // has left the cells, and both panels go back to dashes.
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 200), editor->mapToGlobal(QPointF(2, 200)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor.get(), &away);
    EXPECT_EQ(editor->StatusText(2), QStringLiteral("X: ---"));
    EXPECT_EQ(editor->StatusText(3), QStringLiteral("Y: ---"));
}

TEST_F(IconEditor, FilesThatAreNoEightZoneIconAreRejected)
{
    const QString tall = folder + QStringLiteral("/tall.bmp");
    // Ten rows of four bytes: a proper one-bit bitmap that is one row too high.
    writeFile(tall, bytes(orvo::icons::MonoBmpFile(10, 40, [](int, int) { return false; })));
    const QString colour = folder + QStringLiteral("/colour.bmp");
    // This one has the right 31 by 9 size but 24 bits per pixel, so the size alone does not make a
    // file acceptable.
    ASSERT_TRUE(QImage(31, 9, QImage::Format_RGB888).save(colour, "BMP"));
    const QString text = folder + QStringLiteral("/text.bmp");
    writeFile(text, "not a picture at all");
    for (const QString &path : {tall, colour, text}) {
        // A cell is painted first in each round, so the all-white check below proves that a
        // rejected file also clears the drawing.
        pressCell(1, 1);
        // Messages pile up over the rounds; clearing them keeps the count of one valid for each
        // file.
        dialogs.messages.clear();
        dialogs.answerFile({path});
        button("Open");
        ASSERT_EQ(dialogs.messages.size(), 1u) << path.toStdString();
        EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("File is not a valid Sarvel Bitmap"));
        EXPECT_EQ(editor->Cells(), ByteArray(288, 1));
        EXPECT_FALSE(editor->HasFileName());
        // The next Save asks, proposing the rejected file.
        dialogs.cancelFile();
        button("Save");
        EXPECT_EQ(dialogs.fileRequests.back().mode, orvo::ui::FileDialogMode::Save);
        EXPECT_EQ(dialogs.fileRequests.back().fileName, path);
    }
    // The cancelled Save dialogs must have left the rejected file as it was, even though its path
    // was the one proposed.
    EXPECT_EQ(readFile(text), QByteArray("not a picture at all"));
}

TEST_F(IconEditor, AnIconWithWhiteFirstInItsPaletteShowsInvertedAndIsSavedWithTheStandardOne)
{
    // Only the top-left cell has its bit set. With the usual palette that is one white cell on
    // black.
    ByteArray inverted = orvo::icons::MonoBmpFile(9, 36, [](int c, int r) { return c == 0 && r == 0; });
    // Bytes 54 to 61 are two palette entries of four bytes. Bytes 54 to 56 become 255, and 57, the
    // unused fourth byte, stays 0 like the whole second entry.
    for (int i = 54; i < 62; ++i)
        inverted[i] = (i < 58 && i != 57) ? 255 : 0; // entry 0 white, entry 1 black
    const QString path = folder + QStringLiteral("/inverted.bmp");
    writeFile(path, bytes(inverted));
    dialogs.answerFile({path});
    button("Open");
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(editor->HasFileName());
    EXPECT_EQ(editor->StatusText(1), path);
    EXPECT_EQ(cell(0, 0), 1); // set bits read as white, whatever the palette says
    EXPECT_EQ(cell(1, 0), 0);
    EXPECT_EQ(shown(1, 0), QColor(Qt::black));
    button("Save");
    const QByteArray saved = readFile(path);
    // The pixel bits come back unchanged and only the palette is rewritten, black first. A viewer
    // that follows the palette therefore shows the saved icon with its colours exchanged.
    EXPECT_EQ(saved.mid(62), bytes(inverted).mid(62));
    EXPECT_EQ(saved.mid(54, 8), QByteArray("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8));
}

TEST_F(IconEditor, SavingOverALongerFileLeavesNinetyEightBytes)
{
    const QString path = folder + QStringLiteral("/long.bmp");
    // If the old content were not cut off, the file would still be 5000 bytes long after the save.
    writeFile(path, QByteArray(5000, 'x'));
    dialogs.answerFile({path});
    button("SaveAs");
    EXPECT_EQ(readFile(path).size(), 98);
}

TEST_F(IconEditor, AFileThatCannotBeWrittenIsNotTakenAsSaved)
{
    // The folder "missing" is never created, so opening the file for writing fails.
    const QString path = folder + QStringLiteral("/missing/icon.bmp");
    dialogs.answerFile({path});
    button("SaveAs");
    EXPECT_FALSE(QFile::exists(path));
    // The name is taken over only after a successful write. The icon stays untitled, and the next
    // Save asks again instead of retrying the bad path.
    EXPECT_FALSE(editor->HasFileName());
    EXPECT_EQ(editor->StatusText(1), folder + QStringLiteral("/untitled.bmp"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_TRUE(dialogs.messages[0].prompt.contains(path));
    // Besides telling the user, the failure is logged under the procedure in which it happened.
    EXPECT_EQ(loggedProcedures(), QStringList{QStringLiteral("OrvoTovrin.kvSarvelIconEdit.m_SaveBitmap")});
}

TEST_F(IconEditor, TheTextToolReplacesTheWholeIconOnEveryChange)
{
    button("Txt");
    EXPECT_EQ(editor->Tool(), 1);
    EXPECT_TRUE(entry()->box->isEnabled());
    EXPECT_FALSE(canvas()->isEnabled());
    // Setting the text runs the whole chain: textChanged calls Changed, and the editor then
    // fetches the bitmap and replaces its cells with it.
    entry()->box->setText(QStringLiteral("AB"));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(cell(c, 4), 0) << c;
    EXPECT_EQ(cell(4, 4), 1);
    // The hidden column is taken over from the rendering as well, so with the text tool it can be
    // black although the pen never reaches it.
    EXPECT_EQ(cell(31, 0), 0); // the rendering's hidden column
    pressCell(10, 0); // the canvas takes no mouse while the text tool is on
    EXPECT_EQ(cell(10, 0), 1);

    // Pen edits stay until the next keystroke with the text tool.
    button("Pen");
    // Choosing the pen empties the box without blanking the canvas, whereas emptying it while the
    // text tool is on does blank it.
    EXPECT_TRUE(entry()->box->text().isEmpty());
    EXPECT_EQ(cell(0, 4), 0); // the rendering stays as the pen's start
    pressCell(20, 0);
    button("Txt");
    // Returning to the text tool changes nothing yet; the pen's cell goes only when the text
    // changes.
    EXPECT_EQ(cell(20, 0), 0);
    // One character blackens columns 0 and 1 only. Column 2, black from the earlier "AB", must
    // turn white again because each rendering replaces all cells.
    entry()->box->setText(QStringLiteral("A"));
    EXPECT_EQ(cell(20, 0), 1);
    EXPECT_EQ(cell(1, 4), 0);
    EXPECT_EQ(cell(2, 4), 1);

    // Emptying the text gives a blank canvas.
    entry()->box->clear();
    EXPECT_EQ(editor->Cells(), ByteArray(288, 1));
}

// The text tool has no use for a swapped pen, so choosing it restores black as the pen colour, and
// the frame title follows.
TEST_F(IconEditor, TheTextToolPutsTheBlackPenBack)
{
    click(editor->PicBlack());
    EXPECT_EQ(editor->PenColor(), kvSarvelIconEdit::kWhite);
    button("Txt");
    EXPECT_EQ(editor->PenColor(), kvSarvelIconEdit::kBlack);
    EXPECT_EQ(editor->Frame1()->title(), QStringLiteral("Black"));
}

// Every state that New has to reset is changed first: a painted cell, the swapped pen, a file name
// and the text tool.
TEST_F(IconEditor, NewAfterAWhitePenStartsBlackAndBlank)
{
    pressCell(7, 7);
    click(editor->PicBlack());
    const QString path = folder + QStringLiteral("/named.bmp");
    dialogs.answerFile({path});
    button("SaveAs");
    button("Txt");
    button("New");
    EXPECT_EQ(editor->PenColor(), kvSarvelIconEdit::kBlack);
    // The swatches carry their colours as a property and exchange them on a swap, so both must be
    // back in place, not only the pen.
    EXPECT_EQ(editor->PicBlack()->property("swatchColour").toUInt(), kvSarvelIconEdit::kBlack);
    EXPECT_EQ(editor->PicWhite()->property("swatchColour").toUInt(), kvSarvelIconEdit::kWhite);
    EXPECT_EQ(editor->Frame1()->title(), QStringLiteral("Black"));
    EXPECT_EQ(editor->Cells(), ByteArray(288, 1));
    // On a blank icon the white cells are not painted at all; the canvas shows the palette's base
    // colour.
    EXPECT_EQ(shown(7, 7), editor->palette().color(QPalette::Base)); // the bare background
    EXPECT_FALSE(editor->HasFileName());
    EXPECT_EQ(editor->Tool(), 0);
    EXPECT_TRUE(canvas()->isEnabled());
}

TEST_F(IconEditor, ItKeepsItsSizeAndItsStoredSettings)
{
    const QSize size = editor->size();
    // Both directions are tried, narrower and higher, and neither has an effect.
    editor->resize(100, 900);
    EXPECT_EQ(editor->size(), size);
    EXPECT_EQ(size, QSize(573, 243));

    PropertyBag bag;
    editor->WriteProperties(bag);
    // Only settings that differ from their defaults are written, so an untouched editor stores
    // nothing.
    EXPECT_TRUE(bag.Keys().isEmpty());
    editor->SetBorderStyle(0);
    editor->SetEnabled(false);
    // Each changed property is reported to the site by name, in the order in which it was set.
    EXPECT_EQ(editor->Site().Changed(), (QStringList{QStringLiteral("BorderStyle"), QStringLiteral("Enabled")}));
    editor->WriteProperties(bag);
    kvSarvelIconEdit restored;
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.BorderStyle(), 0);
    EXPECT_FALSE(restored.Enabled());
}

TEST_F(IconEditor, WithoutATextControlTheTextToolIsNotOffered)
{
    // The factory is consulted while an editor is being built, so this affects the new one below
    // and not the fixture's editor, which already has its entry.
    kvSarvelIconEdit::SetTextEntryFactory({});
    kvSarvelIconEdit plain;
    EXPECT_EQ(plain.kvTxtIcon(), nullptr);
    EXPECT_FALSE(plain.Button(QStringLiteral("Txt"))->isEnabled());
}

TEST_F(IconEditor, TheProgramsTextToolIsTheKeypadIconTextControl)
{
    // Replaces the fixture's pattern factory with the program's own, so the editor built next gets
    // the real control.
    InstallIconTextEntry();
    kvSarvelIconEdit real;
    real.ReadProperties(PropertyBag());
    real.show();
    // The entry is reached through the interface only, so the cast on its widget is what proves
    // which control the program installed.
    auto *control = dynamic_cast<kvSarvelIconTxt *>(real.kvTxtIcon()->Widget());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->parentWidget(), &real);
    EXPECT_FALSE(control->Enabled()); // until the text tool is chosen

    real.Button(QStringLiteral("Txt"))->trigger();
    EXPECT_TRUE(control->Enabled());
    // What the user types is drawn on the canvas; the keypad's characters
    // only, so the lower-case letters arrive upper-cased.
    control->txtIcon()->setText(QStringLiteral("ab"));
    EXPECT_EQ(control->text(), QStringLiteral("AB"));
    EXPECT_NE(real.Cells(), ByteArray(288, 1));
    control->txtIcon()->clear();
    EXPECT_EQ(real.Cells(), ByteArray(288, 1));

    // Taking the factory away again leaves later editors without a text tool.
    RemoveIconTextEntry();
    kvSarvelIconEdit plain;
    EXPECT_EQ(plain.kvTxtIcon(), nullptr);
}

} // namespace
