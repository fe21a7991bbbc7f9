// The four-zone icon editor window: the pen on the canvas and the status
// bar, the text tool, the pen colour, and bitmap files opened from and saved
// to the icon folder through the dialog seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include <sys/stat.h>

#include "app/widgets/icons/CLunetIconTxt.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "platform/ui/ScriptedDialogs.h"
#include "tests/app/model/BmpFiles.h"
#include "tests/app/model/LogFixture.h"

using orvo::ui::ScriptedDialogs;

namespace {

// Drives a real icon editor window through synthetic mouse events, triggered actions and scripted
// file dialogs, then checks three views of the same icon: the box flags, the rendered canvas image
// and the BMP bytes. The icon is 31 columns by 10 rows, and the cell at a column and row is box
// number column * 10 + row, so column 5, row 3 is box 53. The fixture makes a fresh window and
// canvas for each test, while the icon folder on disk is created if needed and holds the files the
// tests exchange with the window. Tests that open or save create their ScriptedDialogs before
// triggering the action that asks for a file.
class IconBuilderWindow : public listtest::LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        folder = frmIconBuilder::IconFolder();
        // The write() helper does not create directories, so the folder has to exist before a test
        // puts a bitmap there. An existing folder also counts as success.
        QDir().mkpath(folder);
        window = std::make_unique<frmIconBuilder>();
        window->show();
        canvas = window->findChild<QWidget *>(QStringLiteral("PicCanvas"));
        // A fatal failure in SetUp keeps the test body from running, so the helpers can use canvas
        // without a null check.
        ASSERT_NE(canvas, nullptr);
    }

    // Positions are given in cells and scaled to pixels, which keeps the tests independent of the
    // canvas size: x 15.5 is half the width because the canvas spans 31 columns. button is the one
    // that caused the event and buttons are those held during it, so a move passes NoButton for
    // the first and the drag state in the second.
    void mouse(QEvent::Type type, float x, float y, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF at(x * canvas->width() / 31.0, y * canvas->height() / 10.0);
        QMouseEvent e(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    }
    void press(float x, float y, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, x, y, b, b); }
    void move(float x, float y, Qt::MouseButtons held = Qt::NoButton)
    {
        mouse(QEvent::MouseMove, x, y, Qt::NoButton, held);
    }
    void release() { mouse(QEvent::MouseButtonRelease, 1, 1, Qt::LeftButton, Qt::NoButton); }

    // findChild returns null for an unknown object name and the result is used directly, so key
    // must be the exact name of an action in the window.
    void button(const char *key) { window->findChild<QAction *>(QLatin1String(key))->trigger(); }
    QString panel(int n) const { return window->findChild<QLabel *>(QStringLiteral("Panel%1").arg(n))->text(); }
    QLineEdit *text() const { return window->findChild<QLineEdit *>(QStringLiteral("txtIcon")); }
    // A flag of 0 is a black box and -1 a white one.
    std::int16_t box(int n) const { return window->IconText()->BoxFlag(n); }
    // The colour the canvas shows in the middle of a cell.
    QColor cell(int column, int row) const
    {
        const QImage img = window->CanvasImage();
        return img.pixelColor(static_cast<int>((column + 0.5) * img.width() / 31),
                              static_cast<int>((row + 0.5) * img.height() / 10));
    }
    // Counts only the 310 boxes that form the 31 by 10 icon, although the box numbers go on beyond
    // them.
    int blackBoxes() const
    {
        int k = 0;
        for (int i = 0; i < 310; ++i)
            k += box(i) == 0;
        return k;
    }
    QString file(const char *name) const { return folder + QLatin1Char('/') + QLatin1String(name); }
    // The ASSERT returns from this helper only; the calling test continues after a failed open.
    void write(const QString &path, const ByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    ByteArray read(const QString &path)
    {
        QFile f(path);
        // ASSERT macros need a void function, so this one uses EXPECT and returns an empty array
        // if the file could not be opened.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        return ByteArray(b.begin(), b.end());
    }

    QString folder;
    std::unique_ptr<frmIconBuilder> window;
    // Owned by the window, so it must not be deleted here.
    QWidget *canvas = nullptr;
};

} // namespace

TEST_F(IconBuilderWindow, LoadingSetsUpAWhiteIconWithThePen)
{
    EXPECT_EQ(blackBoxes(), 0);
    // Boxes past the visible 310 start out white too.
    EXPECT_EQ(box(499), -1);
    // Box 123 splits into column 12 and row 3, the reverse of column * 10 + row.
    EXPECT_EQ(window->IconText()->BoxLeft(123), 12);
    EXPECT_EQ(window->IconText()->BoxTop(123), 3);
    EXPECT_TRUE(window->findChild<QAction *>(QStringLiteral("Pen"))->isChecked());
    EXPECT_FALSE(text()->isEnabled());
    EXPECT_EQ(text()->maxLength(), 4);
    EXPECT_TRUE(canvas->isEnabled());
    EXPECT_FALSE(window->PenIsWhite());
    EXPECT_EQ(window->findChild<QGroupBox *>(QStringLiteral("Frame1"))->title(), QStringLiteral("Black"));
    EXPECT_EQ(window->CurrentFile(), frmIconBuilder::kUntitled);
    EXPECT_FALSE(window->HasFile());
    EXPECT_TRUE(window->PreviewTimer()->isActive());
    EXPECT_EQ(window->PreviewTimer()->interval(), 500);
    EXPECT_FALSE(window->findChild<QLabel *>(QStringLiteral("imgPreview"))->pixmap().isNull());
    EXPECT_EQ(panel(1), QStringLiteral("Icon Editor"));
    EXPECT_EQ(cell(4, 4), QColor(Qt::white));
    // The grid lies on the cell borders.
    const QImage img = window->CanvasImage();
    // The line between columns 4 and 5 lies at 5/31 of the width, rounded to a whole pixel. Three
    // pixels down is inside the first row, so it is the vertical line that gets sampled.
    EXPECT_EQ(img.pixelColor(static_cast<int>(std::lround(5.0 * img.width() / 31)), 3), QColor(128, 128, 128));
    // Only its host editor takes it away.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(IconBuilderWindow, ThePenPaintsTheCellUnderThePointer)
{
    press(5.2f, 3.7f);
    EXPECT_EQ(box(53), 0);
    EXPECT_EQ(cell(5, 3), QColor(Qt::black));
    EXPECT_EQ(blackBoxes(), 1);
    // No button is held, so this move only updates the status bar. Y is shown counted from the
    // bottom: row 3 of 0 to 9 reads as 9 - 3 = 6.
    move(5.2f, 3.7f);
    EXPECT_EQ(panel(2), QStringLiteral("X: 5"));
    EXPECT_EQ(panel(3), QStringLiteral("Y: 6"));
    // Dragging with the left button paints as it goes.
    move(6.5f, 3.5f, Qt::LeftButton);
    EXPECT_EQ(box(63), 0);
    release();
    // The white pen paints white.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window->findChild<QLabel *>(QStringLiteral("PicBlack")), &click);
    ASSERT_TRUE(window->PenIsWhite());
    press(5.9f, 3.1f);
    EXPECT_EQ(box(53), -1);
    EXPECT_EQ(cell(5, 3), QColor(Qt::white));
}

TEST_F(IconBuilderWindow, CoordinatesRoundToThreeDecimalsBeforeTheirCell)
{
    struct Case {
        float in, out;
        float index;
    };
    // ConvertAxisCoord takes its argument by reference and writes the rounded value back. 4.9996
    // becomes 5.0 and falls in cell 5, whereas 4.9994 becomes 4.999 and stays in cell 4.
    for (const Case &c : {Case{4.9996f, 5.0f, 5}, Case{4.9994f, 4.999f, 4}, Case{0.0f, 0.0f, 0}}) {
        float v = c.in;
        EXPECT_EQ(frmIconBuilder::ConvertAxisCoord(v), c.index) << c.in;
        EXPECT_FLOAT_EQ(v, c.out);
    }
    float x = 30.9996f, y = 2.2f;
    // x rounds up to 31.0, giving 31 * 10 + 2 = 312, a number past the last icon box, 309. The
    // conversion itself does not clamp.
    EXPECT_EQ(frmIconBuilder::ConvertCoordtoNum(x, y), 312);
}

TEST_F(IconBuilderWindow, MovesBeyondTheLastCellAreIgnoredButPressesPaint)
{
    // Both points still lie within the last column or row, at 30.95 of 31 and 9.95 of 10, yet a
    // move this close to the edge neither paints nor writes the status bar. The same points given
    // to press() below do paint, as boxes 30 * 10 + 2 and 3 * 10 + 9.
    move(30.95f, 2.5f, Qt::LeftButton);
    move(3.5f, 9.95f, Qt::LeftButton);
    EXPECT_EQ(blackBoxes(), 0);
    EXPECT_TRUE(panel(2).isEmpty());
    press(30.95f, 2.5f);
    EXPECT_EQ(box(302), 0);
    press(3.5f, 9.95f);
    EXPECT_EQ(box(39), 0);
    // Both buttons held, or the right one alone, paint nothing.
    move(10.5f, 1.5f, Qt::LeftButton | Qt::RightButton);
    press(11.5f, 1.5f, Qt::RightButton);
    EXPECT_EQ(blackBoxes(), 2);
    EXPECT_EQ(panel(2), QStringLiteral("X: 10"));
}

TEST_F(IconBuilderWindow, TheTextToolRendersTheTextAndLocksTheCanvas)
{
    press(0.5f, 0.5f);
    button("Txt");
    EXPECT_TRUE(text()->isEnabled());
    EXPECT_FALSE(canvas->isEnabled());
    // Setting the text redraws the icon from scratch, so what the pen drew before is lost rather
    // than merged.
    text()->setText(QStringLiteral("A"));
    EXPECT_EQ(box(0), -1); // the pen's pixel is gone
    EXPECT_EQ(box(12 * 10 + 5), 0);
    EXPECT_EQ(cell(12, 5), QColor(Qt::black));
    const int textPixels = blackBoxes();
    // Qt does not deliver mouse presses to a disabled widget, so the count must stay the same.
    press(20.5f, 0.5f);
    EXPECT_EQ(blackBoxes(), textPixels);
    // Going back to the pen keeps the rendered text as ordinary boxes that can be drawn on; the
    // next press adds exactly one.
    button("Pen");
    EXPECT_FALSE(text()->isEnabled());
    EXPECT_EQ(box(12 * 10 + 5), 0);
    press(20.5f, 0.5f);
    EXPECT_EQ(blackBoxes(), textPixels + 1);
    button("Txt");
    // Empty text renders as an entirely white icon, which also removes the pixel added with the
    // pen.
    text()->setText(QString());
    EXPECT_EQ(blackBoxes(), 0);
    EXPECT_EQ(cell(12, 5), QColor(Qt::white));
}

TEST_F(IconBuilderWindow, SwatchesSwapThePenAndTheTextToolResetsIt)
{
    auto *black = window->findChild<QLabel *>(QStringLiteral("PicBlack"));
    auto *white = window->findChild<QLabel *>(QStringLiteral("PicWhite"));
    auto *frame = window->findChild<QGroupBox *>(QStringLiteral("Frame1"));
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    // A click on either swatch toggles the pen, and the two swatches exchange colours. PicBlack
    // therefore shows white while the white pen is active, and clicking it again brings black
    // back.
    QApplication::sendEvent(white, &click);
    EXPECT_TRUE(window->PenIsWhite());
    EXPECT_EQ(frame->title(), QStringLiteral("White"));
    EXPECT_EQ(black->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(white->palette().color(QPalette::Window), QColor(Qt::black));
    QApplication::sendEvent(black, &click);
    EXPECT_FALSE(window->PenIsWhite());
    EXPECT_EQ(frame->title(), QStringLiteral("Black"));
    // Makes the pen white first, so that the text tool has something to reset.
    QApplication::sendEvent(black, &click);
    button("Txt");
    EXPECT_FALSE(window->PenIsWhite());
    EXPECT_EQ(black->palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(IconBuilderWindow, ASavedIconOpensAgainUnchanged)
{
    ScriptedDialogs dialogs;
    // Two opposite corners and one inner cell: a flipped row order or a shifted column in writing
    // or reading would move at least one of them.
    press(0.5f, 0.5f);
    press(30.5f, 9.5f);
    press(14.2f, 4.4f);
    const ByteArray drawn = window->IconText()->GetBmpBytes();
    // The answer must be queued before the action is triggered, because the dialog is answered
    // during the trigger.
    dialogs.answerFile({file("round.bmp")});
    button("SaveAs");
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    const auto &save = dialogs.fileRequests[0];
    EXPECT_EQ(save.mode, orvo::ui::FileDialogMode::Save);
    EXPECT_EQ(save.title, QStringLiteral("Save As..."));
    EXPECT_EQ(save.initialFolder, folder);
    EXPECT_TRUE(save.overwritePrompt);
    EXPECT_EQ(save.defaultSuffix, QStringLiteral("bmp"));
    EXPECT_EQ(read(file("round.bmp")), drawn);
    EXPECT_TRUE(window->HasFile());

    // Clears the boxes and forgets the file, so the comparison after Open can only succeed with
    // data read from disk.
    button("New");
    EXPECT_EQ(blackBoxes(), 0);
    EXPECT_EQ(window->CurrentFile(), frmIconBuilder::kUntitled);
    EXPECT_FALSE(window->HasFile());
    dialogs.answerFile({file("round.bmp")});
    button("Open");
    const auto &open = dialogs.fileRequests.back();
    EXPECT_EQ(open.title, QStringLiteral("Open"));
    EXPECT_EQ(open.initialFolder, folder);
    EXPECT_TRUE(open.fileMustExist);
    EXPECT_EQ(window->IconText()->GetBmpBytes(), drawn);
    EXPECT_EQ(cell(14, 4), QColor(Qt::black));
    EXPECT_EQ(window->CurrentFile(), file("round.bmp"));
    EXPECT_TRUE(window->HasFile());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(IconBuilderWindow, ABitmapOfOtherDimensionsIsRefusedWithAWarning)
{
    ScriptedDialogs dialogs;
    press(3.5f, 3.5f);
    // One column too wide, while the height is right: a single wrong dimension is enough for
    // refusal.
    write(file("wide.bmp"), bmptest::bmp(32, 10, 1, 0x00));
    dialogs.answerFile({file("wide.bmp")});
    button("Open");
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, QStringLiteral("Incorrect Bitmap Dimensions, Width: 32, Length: 10"));
    EXPECT_EQ(dialogs.messages[0].icon, orvo::ui::MsgIcon::Exclamation);
    EXPECT_EQ(blackBoxes(), 0); // cleared
    EXPECT_EQ(cell(3, 3), QColor(Qt::white));
    EXPECT_EQ(window->CurrentFile(), frmIconBuilder::kUntitled);
    // A cancelled dialog changes nothing.
    press(3.5f, 3.5f);
    // No answer is queued here, which the scripted dialog treats as a cancel. The new pixel
    // survives, unlike after the refused bitmap.
    button("Open");
    EXPECT_EQ(blackBoxes(), 1);
}

TEST_F(IconBuilderWindow, ThePixelRowsAreReadAsOneBitRowsWhateverTheDepth)
{
    ScriptedDialogs dialogs;
    // A 1-bit BMP has its pixels at 14 + 40 + 8 = 62, after two headers and a two-entry palette.
    // The reader uses that offset and 4-byte rows for this 24-bit file too, so the zero byte at 62
    // becomes eight black cells, columns 0 to 7 of row 9.
    ByteArray deep = bmptest::bmp(31, 10, 24, 0xFF);
    // Offset 62 on: the first 1-bit row (the bottom row) with its first byte black.
    deep[62] = 0x00;
    write(file("deep.bmp"), deep);
    dialogs.answerFile({file("deep.bmp")});
    button("Open");
    EXPECT_TRUE(dialogs.messages.empty());
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(box(column * 10 + 9), 0) << column;
    EXPECT_EQ(box(8 * 10 + 9), -1);
    EXPECT_EQ(blackBoxes(), 8);
}

TEST_F(IconBuilderWindow, ATruncatedFileIsLoggedAndStopsReading)
{
    ScriptedDialogs dialogs;
    ByteArray cut = bmptest::bmp(31, 10, 1, 0x00);
    // BMP rows run from the bottom up and take 4 bytes each here, so 62 + 12 + 2 = 76 bytes hold
    // rows 9, 8 and 7 and half of row 6. Row 0 lies far beyond the end.
    cut.resize(62 + 4 * 3 + 2); // three and a half rows
    write(file("cut.bmp"), cut);
    dialogs.answerFile({file("cut.bmp")});
    button("Open");
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.frmIconBuilder.mnuOpen_Click")));
    EXPECT_EQ(box(0 * 10 + 9), 0);  // read before the end
    EXPECT_EQ(box(0 * 10 + 0), -1); // never reached
    EXPECT_EQ(cell(0, 9), QColor(Qt::white)); // not redrawn
}

TEST_F(IconBuilderWindow, SaveAsksForANameUntilTheIconHasAFile)
{
    ScriptedDialogs dialogs;
    // With nothing queued the dialog is cancelled, and the icon stays without a file, so the next
    // Save has to ask again.
    button("Save");
    EXPECT_EQ(dialogs.fileRequests.size(), 1u); // cancelled
    EXPECT_FALSE(window->HasFile());
    dialogs.answerFile({file("first.bmp")});
    button("Save");
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    ASSERT_TRUE(window->HasFile());
    press(7.5f, 7.5f);
    // The request count stays at 2 because the name is known now; the added pixel shows that the
    // file was really rewritten.
    button("Save");
    EXPECT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(read(file("first.bmp")), window->IconText()->GetBmpBytes());
    button("New");
    button("Save");
    EXPECT_EQ(dialogs.fileRequests.size(), 3u);
}

TEST_F(IconBuilderWindow, SavingOverAReadOnlyFileLeavesItWritable)
{
    ScriptedDialogs dialogs;
    const QString target = file("locked.bmp");
    // Ten bytes, so the size check after saving can tell the old content from a complete icon: 62
    // bytes before the pixels plus 10 rows of 4 bytes make 102.
    write(target, ByteArray(10, 1));
    ::chmod(target.toLocal8Bit().constData(), 0444);
    dialogs.answerFile({target});
    button("SaveAs");
    EXPECT_TRUE(window->HasFile());
    EXPECT_EQ(read(target).size(), 102u);
    EXPECT_TRUE(QFileInfo(target).isWritable());
}

TEST_F(IconBuilderWindow, AFileThatCannotBeWrittenIsLoggedAndLeavesNoFile)
{
    ScriptedDialogs dialogs;
    // The subfolder is not created by SetUp, so the write fails. The failure goes to the log
    // without a message box, and the name is not adopted as the current file.
    dialogs.answerFile({folder + QStringLiteral("/missing/icon.bmp")});
    button("SaveAs");
    EXPECT_FALSE(window->HasFile());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: TovrinPelvanLunet.frmIconBuilder.SaveBitmap")));
}
