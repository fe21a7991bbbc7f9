// The source icons of the four-zone windows: typed in place over the icon
// row, loaded from a bitmap file with the key menu, and the icon editor tab.
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QtTest/QTest>

#include "tests/app/lunet/windows/LunetWindowFixture.h"
#include "app/model/CLunetSources.h"
#include "app/widgets/icons/frmIconBuilder.h"

namespace lunettest {
namespace {

// Compares the icon a source label shows with the icon the project stores while icons are typed,
// loaded or abandoned. The active source shows its active picture and the others their inactive
// one, so a test has to pick the matching variant. While the text box is open the label shows a
// preview only; Return stores it, and Escape or a click elsewhere drops it. Menu and file dialog
// answers are queued in advance, and level 0 opens the advanced window, level 1 the basic one.
class LunetIconWindowTest : public LunetWindowTest {
protected:
    QImage shownIcon(int source) const
    {
        // QImage comparison also fails on differing formats, and a pixmap comes back in a format
        // of the platform's choosing, so both helpers convert to the same one.
        return window->ImgSource[static_cast<std::size_t>(source)]->pixmap().toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    QImage storedIcon(int source, bool active)
    {
        // Built anew on each call from the project's current lists, which keeps it usable after a
        // reload.
        orvo::model::CLunetSources s(P().SourceList(), P().IconList());
        return (active ? s.ActiveIcon(source) : s.InactiveIcon(source)).convertToFormat(QImage::Format_RGB32);
    }
    void typeInto(QWidget *box, const QString &text)
    {
        for (QChar c : text) {
            // The key code is 0 and only the text is filled in, so the box has to work from the
            // character. sendEvent delivers at once, and the result can be checked on return.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &press);
        }
    }
    void press(QWidget *box, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &event);
    }
    QString bitmap(const char *name, QImage image)
    {
        const QString at = path(name);
        // An ASSERT cannot be used in a function that returns a value, so a failed save is
        // reported and the test goes on.
        EXPECT_TRUE(image.save(at, "BMP"));
        return at;
    }
};

TEST_F(LunetIconWindowTest, TypingAnIconInPlace)
{
    for (std::int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        open(level);
        const QImage icon1 = storedIcon(1, false);
        const QImage icon3 = storedIcon(3, false);
        window->ImgSource_DblClick(3);
        EXPECT_EQ(model->ActiveSource(), 3);
        EXPECT_EQ(model->ActiveGTLKey(), 3);
        QLineEdit *box = window->txtKeypadIcon;
        EXPECT_TRUE(shown(box));
        EXPECT_TRUE(box->text().isEmpty());
        // The question mark is dropped and letters become capitals, so ab1? leaves AB1; the full
        // stop in the other text is accepted.
        typeInto(box, level == 0 ? QStringLiteral("ab1?") : QStringLiteral("c.d2"));
        EXPECT_EQ(box->text(), level == 0 ? QStringLiteral("AB1") : QStringLiteral("C.D2"));
        const QImage preview = shownIcon(3);
        // The label already differs from the project here, which shows that typing alone stores
        // nothing.
        EXPECT_NE(preview, storedIcon(3, true));
        press(box, Qt::Key_Return);
        EXPECT_FALSE(shown(box));
        EXPECT_FALSE(LunetEditorWindow::OwnEnabled(box));
        EXPECT_NE(storedIcon(3, false), icon3);
        EXPECT_EQ(shownIcon(3), storedIcon(3, true));
        EXPECT_EQ(shownIcon(1), icon1);
        const QImage typed = storedIcon(3, false);
        closeAndReload();
        EXPECT_EQ(storedIcon(3, false), typed);
    }
}

// A double click of the mouse reaches the icon as press, release, press,
// double click, release; the keys typed then go to whatever has the focus.
TEST_F(LunetIconWindowTest, ARealDoubleClickOpensTheIconText)
{
    for (std::int32_t level : {0, 1}) {
        SCOPED_TRACE(level);
        open(level);
        const QImage icon3 = storedIcon(3, false);
        // Kept to prove that the typed characters reach the icon box and do not change the group
        // code control.
        const std::uint8_t groupCode = window->kvPirroGroupCode->GroupCode();
        QLabel *img = window->ImgSource[3];
        QTest::mousePress(img, Qt::LeftButton);
        QTest::mouseRelease(img, Qt::LeftButton);
        QTest::mousePress(img, Qt::LeftButton);
        QTest::mouseDClick(img, Qt::LeftButton);
        QTest::mouseRelease(img, Qt::LeftButton);
        QLineEdit *box = window->txtKeypadIcon;
        ASSERT_TRUE(shown(box));
        EXPECT_EQ(model->ActiveSource(), 3);
        EXPECT_EQ(model->ActiveGTLKey(), 3);
        // Asks the window for its focus widget, which works even if the test window is not the
        // active one. The keys then go to that widget and not straight to the box, so a lost focus
        // would be noticed.
        ASSERT_EQ(window->window()->focusWidget(), box);
        QTest::keyClicks(window->window()->focusWidget(), level == 0 ? QStringLiteral("ab1") : QStringLiteral("cd2"));
        EXPECT_EQ(box->text(), level == 0 ? QStringLiteral("AB1") : QStringLiteral("CD2"));
        QTest::keyClick(window->window()->focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(shown(box));
        EXPECT_NE(storedIcon(3, false), icon3);
        EXPECT_EQ(shownIcon(3), storedIcon(3, true));
        EXPECT_EQ(window->kvPirroGroupCode->GroupCode(), groupCode);
        // A single click on another icon while the box is open abandons it.
        QTest::mouseDClick(window->ImgSource[2], Qt::LeftButton);
        QTest::mouseRelease(window->ImgSource[2], Qt::LeftButton);
        ASSERT_TRUE(shown(box));
        QTest::keyClicks(box, QStringLiteral("TV"));
        QTest::mouseClick(window->ImgSource[4], Qt::LeftButton);
        EXPECT_FALSE(shown(box));
        EXPECT_EQ(model->ActiveSource(), 4);
        env->CloseCurrentProject();
        // No event loop runs here, so objects waiting on deleteLater have to be flushed by hand
        // before the next level opens its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LunetIconWindowTest, EscapeAndAnEmptyBoxStoreNothing)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    const QImage before = storedIcon(2, false);
    w->ImgSource_DblClick(2);
    typeInto(w->txtKeypadIcon, QStringLiteral("TV"));
    press(w->txtKeypadIcon, Qt::Key_Escape);
    EXPECT_FALSE(shown(w->txtKeypadIcon));
    EXPECT_TRUE(w->txtKeypadIcon->text().isEmpty());
    EXPECT_EQ(shownIcon(2), storedIcon(2, true));
    w->ImgSource_DblClick(2);
    // Return on an empty box closes it like Escape and does not store a blank icon.
    press(w->txtKeypadIcon, Qt::Key_Return);
    EXPECT_FALSE(shown(w->txtKeypadIcon));
    EXPECT_EQ(storedIcon(2, false), before);
    // A click on a key while the box is open abandons it.
    w->ImgSource_DblClick(4);
    typeInto(w->txtKeypadIcon, QStringLiteral("X"));
    w->btnKey_Click(5);
    EXPECT_FALSE(shown(w->txtKeypadIcon));
    EXPECT_EQ(shownIcon(4), storedIcon(4, true));
}

TEST_F(LunetIconWindowTest, LoadIconTakesOnlyAFourZoneBitmap)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    // The right button on key 2 selects it and opens the menu, so the items below act on source 2.
    w->btnKey_MouseUp(2, 2);
    ASSERT_EQ(menus.popped, QStringList{"mnuLunetGTL"});
    const QImage before = storedIcon(2, false);
    // One bitmap is a column too wide and the other has the right size but too many colours; only
    // 31 by 10 in two colours is taken.
    QImage wide(32, 10, QImage::Format_Mono);
    wide.fill(0);
    QImage colour(31, 10, QImage::Format_RGB32);
    colour.fill(Qt::black);
    QImage fit(31, 10, QImage::Format_Mono);
    fit.fill(1);
    // One differing pixel keeps the picture from being a single flat colour.
    fit.setPixel(3, 3, 0);
    dialogs.answerFile({bitmap("wide.bmp", wide)});
    dialogs.answerFile({bitmap("colour.bmp", colour)});
    dialogs.answerFile({bitmap("fit.bmp", fit)});
    // Each call uses up the next queued file. Both refusals are silent: two requests were made, no
    // message came and the icon is unchanged.
    env->HandleGTLMenu(7);
    env->HandleGTLMenu(7);
    EXPECT_EQ(storedIcon(2, false), before);
    EXPECT_TRUE(dialogs.messages.empty());
    ASSERT_EQ(dialogs.fileRequests.size(), 2u);
    EXPECT_EQ(dialogs.fileRequests[0].title, QStringLiteral("Open"));
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("BitMap File (*.BMP) |*.BMP"));
    EXPECT_EQ(QDir(dialogs.fileRequests[0].initialFolder).dirName(), QStringLiteral("Lunet Icons"));
    env->HandleGTLMenu(7);
    EXPECT_NE(storedIcon(2, false), before);
    EXPECT_EQ(shownIcon(2), storedIcon(2, true));
    // Cancelling changes nothing.
    const QImage loaded = storedIcon(2, false);
    dialogs.cancelFile();
    env->HandleGTLMenu(7);
    EXPECT_EQ(storedIcon(2, false), loaded);
}

TEST_F(LunetIconWindowTest, TheIconEditorTabCentresTheEditor)
{
    frmLunetBaseUnit *w = advanced();
    ASSERT_TRUE(w);
    frmIconBuilder *icons = w->IconBuilder();
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->parentWidget(), w);
    // Resized before the tab is chosen, because the position is worked out from the window's size.
    w->resize(1000, 700);
    w->TabCtrl->SetSelectedTab(5);
    EXPECT_TRUE(icons->isVisible());
    EXPECT_EQ(icons->x(), (w->width() - icons->width()) / 2);
    EXPECT_EQ(icons->y(), (w->height() - icons->height()) / 2);
    w->TabCtrl->SetSelectedTab(2);
    EXPECT_FALSE(icons->isVisible());
    // Leaving the tab also has to stop the preview timer, or it would go on firing for a hidden
    // editor.
    EXPECT_FALSE(icons->PreviewTimer()->isActive());
}

} // namespace
} // namespace lunettest
