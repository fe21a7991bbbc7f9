// The project status windows: texts, sizes, fonts, places, the default
// button and what they do to the other windows and the mouse pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "LayoutCheck.h"
#include "app/store/windows/FLunetSplash.h"
#include "app/store/windows/StatusWindowSupport.h"
#include "app/store/windows/frmUserModeQuery.h"
#include "app/store/windows/frmWait.h"

namespace {

class StatusWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size lets the tests work out the centred positions in numbers.
        main.resize(900, 700);
        main.show();
        // A second top-level window, to show that the wait window reaches beyond its own parent.
        other.show();
    }
    void TearDown() override
    {
        // The splash, the wait window and the pointer are shared by the whole process. They are
        // put back here so that a test that stopped early leaves nothing to the next one.
        FLunetSplash::Unload();
        frmWait::HideForm();
        orvo::store::SetScreenPointer(Qt::ArrowCursor);
    }

    QMainWindow main;
    QWidget other;
};

template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QLatin1String(name));
    // A missing child is recorded as a failure but still returned as null, so callers assert the
    // pointer before they use it.
    EXPECT_TRUE(c) << name;
    return c;
}

TEST_F(StatusWindowsTest, SplashShowsTheMessageCentredOverTheMainWindow)
{
    // Message 5 has no text of its own and gets the closing text, as 2 does.
    struct Case {
        int message;
        const char *text;
    } cases[] = {
        {0, "Please Wait while Tovrin creates new Project."},
        {1, "Please Wait while Tovrin Retrieves Project."},
        {2, "Please Wait while Tovrin Closes Project."},
        {5, "Please Wait while Tovrin Closes Project."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The splash is not unloaded between cases, so each call must put its own message in place
        // of the one before.
        FLunetSplash::ShowForm(&main, c.message);
        FLunetSplash *s = FLunetSplash::Instance();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->objectName(), QStringLiteral("FLunetSplash"));
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(s->parentWidget(), &main);
        // At 15 twips to the pixel, 7020 / 15 = 468 and 1035 / 15 = 69.
        EXPECT_EQ(s->size(), QSize(468, 69)); // 7020 x 1035 twips
        // This gives 216, 315. The height leaves 631, and the odd pixel is dropped by the integer
        // division.
        EXPECT_EQ(s->pos(), QPoint((900 - 468) / 2, (700 - 69) / 2));
        QLabel *l = child<QLabel>(s, "lblStatus");
        ASSERT_TRUE(l);
        EXPECT_EQ(l->text(), QLatin1String(c.text));
        EXPECT_EQ(l->y(), 1); // 10 twips
        // Halving both widths as integers can move the centre by a pixel, hence the tolerance.
        EXPECT_LE(std::abs(l->x() + l->width() / 2 - s->width() / 2), 1);
        EXPECT_TRUE(l->font().bold());
        EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 12.0);
        EXPECT_EQ(l->font().families().value(0), QStringLiteral("MS Sans Serif"));
        EXPECT_EQ(orvo::store::ScreenPointer(), Qt::WaitCursor);
    }
    // The control menu cannot close it; unloading does, and the pointer goes
    // back to the default.
    EXPECT_FALSE(FLunetSplash::Instance()->close());
    EXPECT_TRUE(FLunetSplash::Instance()->isVisible());
    FLunetSplash::Unload();
    EXPECT_FALSE(FLunetSplash::Instance());
    EXPECT_EQ(orvo::store::ScreenPointer(), Qt::ArrowCursor);
}

TEST_F(StatusWindowsTest, WaitWindowDisablesEveryWindowUntilHidden)
{
    other.setEnabled(false); // whatever it was before
    frmWait::ShowForm(&main);
    frmWait *w = frmWait::Instance();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), QStringLiteral("frmWait"));
    EXPECT_TRUE(w->isVisible());
    // 6405 / 15 = 427 and 945 / 15 = 63.
    EXPECT_EQ(w->size(), QSize(427, 63)); // 6405 x 945 twips
    const QRect client = main.contentsRect();
    EXPECT_EQ(w->pos(), QPoint((client.width() - 427) / 2, (client.height() - 63) / 2));
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(Qt::white));
    QLabel *l = child<QLabel>(w, "lblWait");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text(), QStringLiteral("Please Wait..."));
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 13.5);
    EXPECT_TRUE(l->font().bold());
    EXPECT_FALSE(main.isEnabled());
    EXPECT_FALSE(other.isEnabled());
    EXPECT_EQ(orvo::store::ScreenPointer(), Qt::WaitCursor);
    // Disabled with the main window, its text is still drawn in the enabled
    // colour on white, not greyed out.
    EXPECT_FALSE(l->isEnabled());
    // Qt draws a disabled widget from the Disabled colour group, so that group has to carry the
    // active text colour.
    EXPECT_EQ(l->palette().color(QPalette::Disabled, QPalette::WindowText),
              l->palette().color(QPalette::Active, QPalette::WindowText));
    // The grabbed image can be larger than the widget on a high-density screen. Each label
    // coordinate is therefore scaled by the ratio of image size to widget size before its pixel is
    // read.
    const QImage drawn = w->grab().toImage();
    int darkest = 255;
    for (int y = l->y(); y < l->y() + l->height(); ++y)
        for (int x = l->x(); x < l->x() + l->width(); ++x)
            darkest = std::min(darkest, qGray(drawn.pixel(x * drawn.width() / w->width(), y * drawn.height() / w->height())));
    // Greyed text on white would have no pixel this dark. The margin above 0 allows for smoothed
    // glyph edges.
    EXPECT_LT(darkest, 60);
    EXPECT_EQ(qGray(drawn.pixel(drawn.width() / 2, 3)), 255); // the white background

    frmWait::HideForm();
    EXPECT_FALSE(frmWait::Instance());
    EXPECT_TRUE(main.isEnabled());
    // This window was disabled before the wait window came, yet it ends enabled: hiding does not
    // restore the earlier state.
    EXPECT_TRUE(other.isEnabled());
    EXPECT_EQ(orvo::store::ScreenPointer(), Qt::ArrowCursor);
}

TEST_F(StatusWindowsTest, UserModeQueryLayoutAndTexts)
{
    frmUserModeQuery q(&main);
    EXPECT_EQ(q.objectName(), QStringLiteral("frmUserModeQuery"));
    EXPECT_EQ(q.windowTitle(), QStringLiteral("Tolvane Tovrin Pelvan Lunet"));
    EXPECT_FALSE(q.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(q.windowFlags() & Qt::WindowMinMaxButtonsHint);
    QLabel *l = child<QLabel>(&q, "lblUserMode");
    QPushButton *adv = child<QPushButton>(&q, "btnAdvanced");
    QPushButton *basic = child<QPushButton>(&q, "btnBasic");
    ASSERT_TRUE(l && adv && basic);
    // The question text has Windows line ends while the label holds plain newlines, so they are
    // made equal before the comparison.
    EXPECT_EQ(l->text(), frmUserModeQuery::QuestionText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(frmUserModeQuery::QuestionText().startsWith(
        QStringLiteral("The selected project was created in Basic User Mode.\r\nTovrin Pelvan is currently")));
    EXPECT_TRUE(frmUserModeQuery::QuestionText().contains(QStringLiteral("Remember \r\nThis process")));
    EXPECT_EQ(l->pos(), QPoint(5, 10));
    EXPECT_EQ(adv->text(), QStringLiteral("Advanced"));
    EXPECT_EQ(basic->text(), QStringLiteral("Basic"));
    // 6525 twips wide with the buttons 1470 twips from the right edge; wider
    // only as far as the text needs, the buttons keeping their distance.
    EXPECT_GE(q.width(), 435);
    // 6525 / 15 = 435 and 1470 / 15 = 98, so the buttons start at 435 - 98 = 337. Extra width
    // moves them along: a window 460 wide puts them at 337 + 25 = 362.
    EXPECT_EQ(adv->geometry(), QRect(337 + q.width() - 435, 9, 81, 25));
    EXPECT_EQ(basic->geometry(), QRect(337 + q.width() - 435, 47, 81, 25));
    // Either the window keeps its least width, or the label ends exactly 5 pixels before the
    // buttons. QRect::right() is the last pixel inside the label, hence the + 1.
    EXPECT_TRUE(q.width() == 435 || l->geometry().right() + 1 + 5 == adv->x()) << q.width();
    EXPECT_TRUE(basic->isDefault());
    EXPECT_FALSE(adv->isDefault());
    EXPECT_DOUBLE_EQ(basic->font().pointSizeF(), 9.75);
    EXPECT_DOUBLE_EQ(l->font().pointSizeF(), 9.75);
    // The height follows the wrapped text: with the label at y 10, a label 100 high gives a window
    // of 177.
    EXPECT_EQ(q.height(), l->y() + l->height() + 67);
    // Every line of the text shows, none under the buttons.
    q.show();
    const auto problems = orvo::test::checkLayout(&q);
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

TEST_F(StatusWindowsTest, StatusWindowsShowTheirTextsWhole)
{
    for (int message : {0, 1, 2}) {
        FLunetSplash::ShowForm(&main, message);
        const auto problems = orvo::test::checkLayout(FLunetSplash::Instance());
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
    }
    FLunetSplash::Unload();
    frmWait::ShowForm(&main);
    const auto problems = orvo::test::checkLayout(frmWait::Instance());
    EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
}

// Answers the question once it is on the screen.
void answerWhenShown(std::function<void(QWidget *)> answer)
{
    QTimer::singleShot(0, [answer] {
        // The window is created inside GetUserMode and the test has no pointer to it, so it is
        // looked up by its object name.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmUserModeQuery") && w->isVisible()) {
                answer(w);
                return;
            }
        ADD_FAILURE() << "no question shown";
    });
}

TEST_F(StatusWindowsTest, UserModeAnswersAndKeepsThePointer)
{
    struct Case {
        const char *name;
        std::function<void(QWidget *)> answer;
        int mode;
    } cases[] = {
        {"Enter chooses Basic",
         [](QWidget *w) {
             // The key goes to the window and not to a button, so it reaches Basic only through
             // the default button.
             QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(w, &enter);
         },
         frmUserModeQuery::kBasic},
        {"Advanced", [](QWidget *w) { w->findChild<QPushButton *>(QStringLiteral("btnAdvanced"))->click(); },
         frmUserModeQuery::kAdvanced},
        {"Escape does nothing, then Basic",
         [](QWidget *w) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w, &esc);
             // A plain Qt dialog closes on Escape. This one must still be up, and the click that
             // follows is what lets GetUserMode return.
             EXPECT_TRUE(w->isVisible());
             w->findChild<QPushButton *>(QStringLiteral("btnBasic"))->click();
         },
         frmUserModeQuery::kBasic},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        orvo::store::SetScreenPointer(Qt::WaitCursor);
        // A shape that no check expects, so an answer that never ran would fail the comparison
        // below.
        Qt::CursorShape during = Qt::BlankCursor;
        // during is captured by reference, which holds because the answer runs while GetUserMode
        // is still waiting. The case's answer is copied into the callback.
        answerWhenShown([&, answer = c.answer](QWidget *w) {
            during = orvo::store::ScreenPointer();
            answer(w);
        });
        EXPECT_EQ(frmUserModeQuery::GetUserMode(&main), c.mode);
        // The user needs a normal pointer to answer, so the wait pointer is put aside while the
        // question is up and set again afterwards.
        EXPECT_EQ(during, Qt::ArrowCursor);
        EXPECT_EQ(orvo::store::ScreenPointer(), Qt::WaitCursor);
    }
}

} // namespace
