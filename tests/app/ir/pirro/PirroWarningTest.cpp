// The warning before the Pirro palette's first command: its answers, the
// box that switches it off for good, and the close box that does nothing.
#include "app/foundation/ProgramSettings.h"
#include "app/ir/palettes/CPirroWarning.h"
#include "app/ir/palettes/frmPirroWarning.h"
#include "tests/app/foundation/FoundationFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

// Answers modal warnings from inside their own event loop and counts them in shown. The setting
// that switches the warning off is global, so it is turned on both before and after each test.
class PirroWarning : public FoundationTest {
protected:
    void SetUp() override
    {
        FoundationTest::SetUp();
        ProgramSettings::Instance().PirroWarning = true;
    }
    void TearDown() override
    {
        ProgramSettings::Instance().PirroWarning = true;
        FoundationTest::TearDown();
    }
    // Answers the next warning once it shows; counts the warnings shown.
    void answer(std::function<void(frmPirroWarning *)> act)
    {
        // To be queued before the gate is asked: Continue() blocks in the dialog, whose event loop
        // then fires this timer. act is copied because it is used after this function has
        // returned.
        QTimer::singleShot(0, [this, act] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<frmPirroWarning *>(w); d && d->isVisible()) {
                    ++shown;
                    act(d);
                    // One call answers one warning. A test that expects two has to queue two
                    // answers, each before its question.
                    return;
                }
            // Reached when the timer fires and no visible warning exists.
            ADD_FAILURE() << "no warning shown";
        });
    }
    static void press(frmPirroWarning *d, const char *button)
    {
        d->findChild<QPushButton *>(QLatin1String(button))->click();
    }
    static void key(frmPirroWarning *d, int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        // Goes to the focused child like a real key stroke, or to the dialog if none has focus. A
        // key the child does not accept is passed up to its parents, so Enter and Escape can reach
        // the dialog.
        QApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d, &e);
    }
    int shown = 0;
};

TEST_F(PirroWarning, LayoutAndTexts)
{
    // The dialog is built but not run, so the checks see its state before any answer.
    frmPirroWarning d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Warning"));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinMaxButtonsHint);
    auto *label = d.findChild<QLabel *>(QStringLiteral("Label1"));
    ASSERT_TRUE(label);
    // The double blank before "to" is part of the text and has to stay for the comparison to hold.
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Programmed Pirro IR Commands using the Pirro+ Palette are "
                                                        "directly passed through  to the emitter outputs")));
    EXPECT_TRUE(label->text().contains(QStringLiteral("Lunet Amplifier.  If your intention")));
    EXPECT_TRUE(label->font().bold());
    auto *tip = d.findChild<QLabel *>(QStringLiteral("lblTipText"));
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->text().isEmpty());
    auto *cont = d.findChild<QPushButton *>(QStringLiteral("cmdContinue"));
    auto *cancel = d.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    auto *box = d.findChild<QCheckBox *>(QStringLiteral("chkShowAgain"));
    ASSERT_TRUE(cont && cancel && box);
    EXPECT_EQ(cont->text(), QStringLiteral("&Continue"));
    EXPECT_EQ(cancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(box->text(), QStringLiteral("&Do not display this message again."));
    // Being the default button is what lets Enter answer with Continue.
    EXPECT_TRUE(cont->isDefault());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(cont->geometry(), QRect(272, 8, 81, 25));
    // Both texts read whole in the screen's font: nothing cut off.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_TRUE(d.rect().contains(box->geometry()));
    EXPECT_FALSE(box->geometry().intersects(label->parentWidget()->geometry()));
    // Without an answer the dialog counts as not continued, and the warning stays switched on.
    EXPECT_FALSE(d.Continue());
    EXPECT_TRUE(d.ContinueShowingWarning());
}

// Escape gives the same result as Enter, not as Cancel, and a ticked box outweighs Cancel.
TEST_F(PirroWarning, AnswersOfTheDialog)
{
    struct Case {
        const char *name;
        std::function<void(frmPirroWarning *)> act;
        // What the gate returns: whether the command may be placed.
        bool placed;
        // The global setting after the answer; false means that no later warning appears.
        bool warnAgain;
    } cases[] = {
        {"Continue", [](frmPirroWarning *d) { press(d, "cmdContinue"); }, true, true},
        {"Cancel", [](frmPirroWarning *d) { press(d, "cmdCancel"); }, false, true},
        {"Enter", [](frmPirroWarning *d) { key(d, Qt::Key_Return); }, true, true},
        {"Escape", [](frmPirroWarning *d) { key(d, Qt::Key_Escape); }, true, true},
        {"TickedThenCancel",
         [](frmPirroWarning *d) {
             // Ticking the box switches the warning off and lets the command through, even though
             // Cancel closes the dialog.
             d->findChild<QCheckBox *>(QStringLiteral("chkShowAgain"))->click();
             press(d, "cmdCancel");
         },
         true, false},
        {"TickedTwiceThenCancel",
         [](frmPirroWarning *d) {
             d->findChild<QCheckBox *>(QStringLiteral("chkShowAgain"))->click();
             // The second click clears the tick, so Cancel refuses the command again and the
             // warning stays on.
             d->findChild<QCheckBox *>(QStringLiteral("chkShowAgain"))->click();
             press(d, "cmdCancel");
         },
         false, true},
    };
    for (const Case &c : cases) {
        // Setting and gate are fresh for each case. After a tick, or after Continue on the same
        // gate, no dialog would open and the queued answer would find nothing.
        ProgramSettings::Instance().PirroWarning = true;
        CPirroWarning gate;
        answer(c.act);
        EXPECT_EQ(gate.Continue(), c.placed) << c.name;
        EXPECT_EQ(ProgramSettings::Instance().PirroWarning, c.warnAgain) << c.name;
    }
}

TEST_F(PirroWarning, CloseBoxIsRefused)
{
    CPirroWarning gate;
    answer([](frmPirroWarning *d) {
        // close() returns false when the dialog ignores the close event. The window handle is
        // tried as well, since a title bar's close box arrives by that way.
        EXPECT_FALSE(d->close());
        ASSERT_TRUE(d->windowHandle());
        EXPECT_FALSE(d->windowHandle()->close());
        EXPECT_TRUE(d->isVisible());
        // The refused closes leave the dialog running, so a button has to end it or the gate would
        // not return.
        press(d, "cmdContinue");
    });
    EXPECT_TRUE(gate.Continue());
}

// A gate remembers Continue for itself but not Cancel. Three questions to the first gate show one
// warning; the second gate shows one for Cancel and another for Continue, which makes 3.
TEST_F(PirroWarning, AfterContinueTheGateNoLongerAsks)
{
    CPirroWarning gate;
    answer([](frmPirroWarning *d) { press(d, "cmdContinue"); });
    EXPECT_TRUE(gate.Continue());
    EXPECT_TRUE(gate.Continue());
    EXPECT_TRUE(gate.Continue());
    EXPECT_EQ(shown, 1);
    // A new palette window has a new gate, which asks again.
    CPirroWarning next;
    answer([](frmPirroWarning *d) { press(d, "cmdCancel"); });
    EXPECT_FALSE(next.Continue());
    answer([](frmPirroWarning *d) { press(d, "cmdContinue"); });
    EXPECT_TRUE(next.Continue());
    EXPECT_EQ(shown, 3);
}

TEST_F(PirroWarning, SwitchedOffStaysOff)
{
    {
        // The inner block ends this gate's life before the next is made, so the setting alone
        // links the two.
        CPirroWarning gate;
        answer([](frmPirroWarning *d) {
            d->findChild<QCheckBox *>(QStringLiteral("chkShowAgain"))->click();
            press(d, "cmdContinue");
        });
        EXPECT_TRUE(gate.Continue());
    }
    EXPECT_FALSE(ProgramSettings::Instance().PirroWarning);
    // A later palette window (or run: the setting is saved at exit) places
    // without a warning.
    CPirroWarning later;
    // No answer is queued here: the gate has to return true without opening a dialog, and shown
    // stays at 1.
    EXPECT_TRUE(later.Continue());
    EXPECT_EQ(shown, 1);
}

} // namespace
