// The eight-zone icon editor: mouse painting on the canvas, the text tool,
// the keys of the hooked box, and 1-bit 31 x 9 bitmap files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/widgets/icons/CTesselIcoEdit.h"
#include "tests/app/model/BmpFiles.h"
#include "tests/app/model/LogFixture.h"

namespace {

// Starts each test with an editor already hooked to a line edit, a label and a canvas, and counts
// its three signals. Tests paint through mouse(), then look at two results that can differ:
// IconImage(), which holds 0 or 1 per pixel, and cell(), which reads the colour on the canvas.
class TesselIconEditor : public listtest::LogTest {
protected:
    void SetUp() override
    {
        LogTest::SetUp();
        canvas.resize(310, 90); // ten pixels a cell
        picture.resize(31, 9);
        QFont f = picture.font();
        f.setPixelSize(9);
        picture.setFont(f);
        editor.HookObjects(&box, &picture, &canvas);
        QObject::connect(&editor, &CTesselIcoEdit::Save, [this] { ++saves; });
        QObject::connect(&editor, &CTesselIcoEdit::Escape, [this] { ++escapes; });
        QObject::connect(&editor, &CTesselIcoEdit::PictureChanged, [this] { ++changes; });
    }

    // Takes x and y in cells, not pixels: 3.5 and 2.2 become pixel (35, 22) on the 310 x 90
    // canvas. The event's own button stays LeftButton for a press, even when held says
    // RightButton, so the tests steer the editor through the held set alone.
    void mouse(QEvent::Type type, float x, float y, Qt::MouseButtons held)
    {
        const QPointF at(x * canvas.width() / 31.0, y * canvas.height() / 9.0);
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, at, b, held, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &e);
    }
    // Samples the middle of a cell, so cell(3, 2) reads pixel (35, 25). The factor ten holds only
    // for the canvas size set in SetUp.
    QColor cell(int column, int row) const
    {
        return editor.CanvasImage().pixelColor(column * 10 + 5, row * 10 + 5);
    }
    std::string path(const char *name) const { return dir.file(name); }
    ByteArray save(const char *name)
    {
        EXPECT_TRUE(editor.SaveBitmap(QString::fromStdString(path(name))));
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        return ByteArray(b.begin(), b.end());
    }
    // ASSERT_TRUE leaves only this helper, not the calling test, and compiles only because the
    // return type is void.
    void write(const char *name, const ByteArray &bytes)
    {
        QFile f(QString::fromStdString(path(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    // Black pixels of the icon proper (the padding column left out).
    int black() const
    {
        // The icon is stored column by column, nine bytes each, so a pixel sits at column * 9 +
        // row. 279 is 31 * 9; the last nine of the 288 bytes belong to the padding column.
        const ByteArray icon = editor.IconImage();
        return static_cast<int>(std::count(icon.begin(), icon.begin() + 279, 0));
    }

    // The three widgets are declared before the editor and so are destroyed after it; the hooked
    // objects outlive the editor that was given them.
    QLineEdit box;
    QLabel picture;
    QWidget canvas;
    CTesselIcoEdit editor;
    int saves = 0, escapes = 0, changes = 0;
};

} // namespace

TEST_F(TesselIconEditor, AHookedEditorSavesAWhiteNinetyEightByteBitmap)
{
    // 98 bytes are 14 for the file header, 40 for the info header, 8 for two palette entries and
    // 36 for the pixels: nine rows of 31 bits, each padded to four bytes.
    const ByteArray b = save("white.bmp");
    ASSERT_EQ(b.size(), 98u);
    const ByteArray head{'B', 'M', 98, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 31, 0, 0, 0, 9, 0, 0, 0,
                         1,   0,   1,  0, 0, 0, 0, 0, 40, 0, 0, 0, 196, 14, 0, 0, 196, 14, 0, 0};
    EXPECT_EQ(ByteArray(b.begin(), b.begin() + 46), head);
    // Palette entry 0 is black and entry 1 is white, so a set bit means a white pixel.
    EXPECT_EQ(ByteArray(b.begin() + 54, b.begin() + 62), (ByteArray{0, 0, 0, 0, 255, 255, 255, 0}));
    EXPECT_EQ(ByteArray(b.begin() + 62, b.end()), ByteArray(36, 0xFF)); // the padding column is white too
    EXPECT_EQ(editor.IconImage(), ByteArray(288, 1));
}

TEST_F(TesselIconEditor, TheButtonsPaintInTheForeColourAndTheOtherOne)
{
    mouse(QEvent::MouseButtonPress, 3.5f, 2.2f, Qt::LeftButton);
    // 29 is 3 * 9 + 2: column 3, row 2.
    EXPECT_EQ(editor.IconImage()[29], 0);
    EXPECT_EQ(cell(3, 2), QColor(Qt::black));
    EXPECT_EQ(black(), 1);
    mouse(QEvent::MouseButtonPress, 3.5f, 2.2f, Qt::RightButton);
    EXPECT_EQ(editor.IconImage()[29], 1);
    EXPECT_EQ(cell(3, 2), QColor(Qt::white));
    // Another colour shows on the canvas but is stored as black.
    editor.SetForeColor(0x0000FF);
    mouse(QEvent::MouseButtonPress, 10.5f, 4.5f, Qt::LeftButton);
    // The colour number keeps red in its low byte, so 0x0000FF shows as red.
    EXPECT_EQ(cell(10, 4), QColor(255, 0, 0));
    EXPECT_EQ(editor.IconImage()[10 * 9 + 4], 0);
    mouse(QEvent::MouseButtonPress, 10.5f, 4.5f, Qt::RightButton); // the other colour is black then
    EXPECT_EQ(cell(10, 4), QColor(Qt::black));
    editor.SetForeColor(CTesselIcoEdit::kWhite);
    mouse(QEvent::MouseButtonPress, 10.5f, 4.5f, Qt::LeftButton);
    // With white as the fore colour the left button erases: the cell painted before goes back to
    // 1.
    EXPECT_EQ(editor.IconImage()[10 * 9 + 4], 1);
    // Both buttons together paint nothing.
    mouse(QEvent::MouseButtonPress, 12.5f, 4.5f, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(black(), 0);
}

TEST_F(TesselIconEditor, DraggingStopsAtTheLastColumnAndRow)
{
    // 30.95 cells are pixel 309.5, past the last pixel (309) of the canvas, while 30.9 further
    // down is about 309 and still paints. The rows behave alike with 8.95 and 8.9.
    mouse(QEvent::MouseMove, 30.95f, 4.5f, Qt::LeftButton);
    mouse(QEvent::MouseMove, 4.5f, 8.95f, Qt::LeftButton);
    mouse(QEvent::MouseMove, 5.5f, 5.5f, Qt::NoButton);
    EXPECT_EQ(black(), 0);
    mouse(QEvent::MouseMove, 30.9f, 4.5f, Qt::LeftButton);
    EXPECT_EQ(editor.IconImage()[30 * 9 + 4], 0);
    mouse(QEvent::MouseMove, 4.5f, 8.9f, Qt::LeftButton);
    EXPECT_EQ(editor.IconImage()[4 * 9 + 8], 0);
    EXPECT_EQ(black(), 2);
}

TEST_F(TesselIconEditor, APressOutsideTheCellsIsLoggedAndChangesNothing)
{
    mouse(QEvent::MouseButtonPress, -0.5f, 2.5f, Qt::LeftButton);
    // Column 32 lies beyond the padding column too: 32 * 9 + 2 is 290, outside the 288 bytes.
    mouse(QEvent::MouseButtonPress, 32.5f, 2.5f, Qt::LeftButton);
    EXPECT_EQ(editor.IconImage(), ByteArray(288, 1));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CTesselIcoEdit.m_PicCanvas_MouseDown")));
}

TEST_F(TesselIconEditor, OnlyAOneBitBitmapOfThirtyOneByNineOpens)
{
    // One painted pixel makes the icon differ from a blank one, so a refused file that cleared it
    // would be noticed.
    mouse(QEvent::MouseButtonPress, 1.5f, 1.5f, Qt::LeftButton);
    const ByteArray before = editor.IconImage();
    write("ten.bmp", bmptest::bmp(31, 10, 1, 0x00));
    write("four.bmp", bmptest::bmp(31, 9, 4, 0x00));
    EXPECT_FALSE(editor.OpenFile(QString::fromStdString(path("ten.bmp"))));
    EXPECT_FALSE(editor.OpenFile(QString::fromStdString(path("four.bmp"))));
    EXPECT_FALSE(editor.OpenFile(QString::fromStdString(path("missing.bmp"))));
    EXPECT_EQ(editor.IconImage(), before);

    ByteArray icon = bmptest::bmp(31, 9, 1, 0xFF);
    // Pixels start at byte 62 and bitmap rows run from the bottom up, four bytes each, so the
    // ninth row in the file is the top one. The highest bit of a byte is its leftmost pixel; 0x7F
    // clears just that one.
    icon[62 + 4 * 8] = 0x7F; // top row: its first pixel black
    write("icon.bmp", icon);
    ASSERT_TRUE(editor.OpenFile(QString::fromStdString(path("icon.bmp"))));
    EXPECT_EQ(editor.IconImage()[0], 0);
    // A count of one also shows that the pixel painted before the opening is gone.
    EXPECT_EQ(black(), 1);
    EXPECT_EQ(cell(0, 0), QColor(Qt::black));
    EXPECT_EQ(cell(1, 1), QColor(Qt::white)); // repainted from the file
    // What is saved opens again unchanged.
    mouse(QEvent::MouseButtonPress, 20.5f, 6.5f, Qt::LeftButton);
    const ByteArray drawn = editor.IconImage();
    save("again.bmp");
    // Clearing in between makes sure the icon compared below comes from the file and not from what
    // the editor still held.
    editor.CleanSlate();
    ASSERT_TRUE(editor.OpenFile(QString::fromStdString(path("again.bmp"))));
    EXPECT_EQ(editor.IconImage(), drawn);
}

TEST_F(TesselIconEditor, TheTextToolTurnsEachChangeIntoThePicture)
{
    // Text set before the text tool is chosen neither raises PictureChanged nor touches the icon.
    box.setText(QStringLiteral("X"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(black(), 0);
    editor.SetCurrentDrawTool(CTesselIcoEdit::kTextTool);
    box.setText(QStringLiteral("IIII"));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(black(), 0);
    EXPECT_FALSE(picture.isHidden());
    EXPECT_FALSE(picture.pixmap().isNull());
    // The text sits in the middle: white columns at both ends.
    const ByteArray icon = editor.IconImage();
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(icon[static_cast<std::size_t>(row)], 1);
        EXPECT_EQ(icon[static_cast<std::size_t>(30 * 9 + row)], 1);
    }
    box.setText(QString());
    // Emptying the box counts as a change as well and leaves a white icon.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(black(), 0);
}

TEST_F(TesselIconEditor, TheBoxConfirmsCancelsAndTypesUpperCase)
{
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&box, &a);
    // The brace comes right after "z" in ASCII, so a letter range one too wide would alter it.
    QKeyEvent brace(QEvent::KeyPress, Qt::Key_BraceLeft, Qt::NoModifier, QStringLiteral("{"));
    QApplication::sendEvent(&box, &brace);
    EXPECT_EQ(box.text(), QStringLiteral("A{"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(&box, &enter);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&box, &dbl);
    // Return and the double click raise Save once each; below, the Escape key and the loss of
    // focus raise Escape once each.
    EXPECT_EQ(saves, 2);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(&box, &esc);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&box, &out);
    EXPECT_EQ(escapes, 2);
}

TEST_F(TesselIconEditor, AFileThatCannotBeWrittenIsReportedAsAFailure)
{
    EXPECT_FALSE(editor.SaveBitmap(QString::fromStdString(path("no/such/folder.bmp"))));
    EXPECT_TRUE(log().contains(QStringLiteral("Proc: OrvoTovrin.CTesselIcoEdit.SaveBitmap")));
    // HookObjects is not called here, and the target folder exists, so the failure below comes
    // from the absent icon and not from the path.
    CTesselIcoEdit unhooked; // no icon yet
    EXPECT_FALSE(unhooked.SaveBitmap(QString::fromStdString(path("none.bmp"))));
}
