// The panel engine's stepping rules: which panel shows, the states of the
// four buttons, the default button and the events, step by step.
#include "app/wizards/CWizardEn.h"

#include <QDialog>
#include <QFrame>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Steps the panel engine through real buttons in a plain dialog, without the transfer window or a
// unit. Harness builds the frames and buttons, hands them to the engine and logs its two events;
// it can also refuse a step or jump from inside one. The table of cases clicks or jumps and
// compares the whole visible state after each step, while the single tests at the end read the
// event logs and the frames' geometry. Panel numbers start at 1, frame indexes at 0.
struct Harness {
    explicit Harness(int panels, std::vector<int> order = {})
    {
        // Without an order each frame is added once, in turn. An order may name a frame twice,
        // which gives more panels than frames.
        if (order.empty())
            for (int i = 0; i < panels; ++i)
                order.push_back(i);
        for (int i = 0; i < panels; ++i) {
            auto *f = new QFrame(&window);
            // Each frame starts at a different place and size, so any move or resize by the engine
            // can be seen: frame 1 starts at 507, 11 with 101 by 81.
            f->setGeometry(500 + i * 7, 10 + i, 100 + i, 80 + i);
            frames.push_back(f);
        }
        cancel = new QPushButton(&window);
        finish = new QPushButton(&window);
        next = new QPushButton(&window);
        back = new QPushButton(&window);
        wiz.SetOwner(&window);
        for (int i : order)
            wiz.AddPanel(frames[static_cast<std::size_t>(i)]);
        wiz.SetCancelButton(cancel);
        wiz.SetFinishButton(finish);
        wiz.SetNextButton(next);
        wiz.SetPrevButton(back);
        // The panel is logged before the refusal, so a refused step also leaves an entry. Setting
        // the flag, passed by reference, stops the step.
        QObject::connect(&wiz, &CWizardEn::BeforeNext, [this](std::int32_t &cur, bool &c) {
            before.push_back(cur);
            if (cur == refuseFrom)
                c = true;
        });
        QObject::connect(&wiz, &CWizardEn::AfterNext, [this](std::int32_t &n) {
            after.push_back(n);
            if (n == jumpAt) {
                // Cleared before the jump, because GotoStep raises AfterNext again inside this
                // handler; a jump landing on the same panel would otherwise repeat without end.
                jumpAt = 0;
                wiz.GotoStep(jumpTo);
            }
        });
        window.show();
    }
    // The panel numbers whose frames are visible (a frame added twice
    // counts at each of its positions).
    std::vector<int> shown() const
    {
        std::vector<int> out;
        // isVisibleTo asks about the frame relative to the dialog, so the result doesn't depend on
        // the dialog itself being on screen.
        for (int n = 1; n <= wiz.PanelCount(); ++n)
            if (wiz.Panel(n)->isVisibleTo(&window))
                out.push_back(n);
        return out;
    }
    std::string buttons() const
    {
        std::string s;
        for (QPushButton *b : {back, cancel, next, finish})
            s += b->isEnabled() ? '1' : '0';
        return s;
    }
    std::string defaults() const { return next->isDefault() ? "next" : finish->isDefault() ? "finish" : "none"; }

    // Parent and owner of the frames and buttons. Declared before the engine, it is destroyed
    // after it, so the engine never outlives the widgets it was given.
    QDialog window;
    std::vector<QFrame *> frames;
    QPushButton *cancel, *finish, *next, *back;
    CWizardEn wiz;
    std::vector<std::int32_t> before, after;
    // Values no panel number can take, so by default nothing is refused and no jump happens.
    int refuseFrom = -1;
    int jumpAt = 0, jumpTo = 0;
};

// One action and what must hold after it. Buttons: Back, Cancel, Next,
// Finish, 1 for enabled.
struct Step {
    // Any other letter, such as the S in the tables, does nothing, so the row checks the state
    // StartWizard left.
    char action; // N next, B back, G GotoStep(arg)
    int arg;
    int current;
    std::vector<int> shown;
    const char *buttons;
    const char *defaultButton;
};

struct Case {
    const char *name;
    int panels;
    std::vector<int> order;
    bool finishOnAll;
    int refuseFrom;
    std::vector<Step> steps;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class WizardSteps : public ::testing::TestWithParam<Case> {};

TEST_P(WizardSteps, PanelsButtonsAndDefault)
{
    const Case &c = GetParam();
    Harness h(c.panels, c.order);
    // Both settings are made before StartWizard, so the first panel's buttons already reflect
    // them.
    h.wiz.SetFinishEnabledOnAllPanels(c.finishOnAll);
    h.refuseFrom = c.refuseFrom;
    h.wiz.StartWizard();
    int i = 0;
    for (const Step &s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        if (s.action == 'N')
            h.next->click();
        else if (s.action == 'B')
            h.back->click();
        else if (s.action == 'G')
            h.wiz.GotoStep(s.arg);
        EXPECT_EQ(h.wiz.CurrentPanelNbr(), s.current);
        EXPECT_EQ(h.shown(), s.shown);
        EXPECT_EQ(h.buttons(), s.buttons);
        EXPECT_EQ(h.defaults(), s.defaultButton);
    }
}

// A jump sets the current panel to the one before its target and then takes a forward step. So a
// jump from 1 to 3 with panel 2 refusing ends with 2 as current, no frame shown and panel 1's
// buttons unchanged. Going back from the last panel disables Finish again but leaves it the
// default button. A lone panel counts as the first, not the last, so Finish stays disabled. With
// order 0, 1, 2, 1, panels 2 and 4 are one frame and show together.
INSTANTIATE_TEST_SUITE_P(
    Rules, WizardSteps,
    ::testing::Values(
        Case{"ThreePanelsForwardAndBack", 3, {}, false, -1,
             {{'S', 0, 1, {1}, "0110", "next"},
              {'N', 0, 2, {2}, "1110", "next"},
              {'N', 0, 3, {3}, "1101", "finish"},
              {'B', 0, 2, {2}, "1110", "finish"},
              {'B', 0, 1, {1}, "0110", "finish"},
              {'B', 0, 1, {1}, "0110", "finish"}}},
        Case{"FinishOnAllPanels", 3, {}, true, -1,
             {{'S', 0, 1, {1}, "0111", "next"},
              {'N', 0, 2, {2}, "1111", "next"},
              {'N', 0, 3, {3}, "1101", "finish"},
              {'B', 0, 2, {2}, "1111", "finish"}}},
        Case{"OnePanelNextChangesNothing", 1, {}, false, -1,
             {{'S', 0, 1, {1}, "0110", "next"}, {'N', 0, 1, {1}, "0110", "next"}}},
        Case{"RefusedStepChangesNothing", 3, {}, false, 2,
             {{'N', 0, 2, {2}, "1110", "next"}, {'N', 0, 2, {2}, "1110", "next"}}},
        Case{"RefusedJumpLeavesTheOldPanelHidden", 4, {}, false, 2,
             {{'G', 3, 2, {}, "0110", "next"}}},
        Case{"JumpToTheLastStepIsAForwardStepOntoIt", 5, {}, false, -1,
             {{'G', 5, 5, {5}, "1101", "finish"}, {'B', 0, 4, {4}, "1110", "finish"}}},
        Case{"JumpFurtherAndBackToAnEarlierStep", 5, {}, false, -1,
             {{'G', 4, 4, {4}, "1110", "next"}, {'G', 2, 2, {2}, "1110", "next"}}},
        Case{"APanelAddedTwiceShowsAtBothPlaces", 4, {0, 1, 2, 1}, false, -1,
             {{'N', 0, 2, {2, 4}, "1110", "next"},
              {'N', 0, 3, {3}, "1110", "next"},
              {'N', 0, 4, {2, 4}, "1101", "finish"}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WizardEngine, EventsReportTheLeftAndTheNewPanel)
{
    Harness h(4);
    h.wiz.StartWizard();
    h.next->click();
    h.wiz.GotoStep(4);
    h.back->click(); // no event backwards
    // The jump to 4 reports panel 3 as left, although the user was on 2, because it steps forward
    // from there.
    EXPECT_EQ(h.before, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(h.after, (std::vector<std::int32_t>{2, 4}));
}

TEST(WizardEngine, AJumpInsideAfterNextNestsAndCompletesFirst)
{
    Harness h(5);
    h.jumpAt = 2;
    h.jumpTo = 4;
    h.wiz.StartWizard();
    h.next->click();
    // The click reaches panel 2 and its handler jumps to 4 before the click's own step has
    // returned. The outer step must not bring panel 2 back afterwards.
    EXPECT_EQ(h.after, (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(h.before, (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(h.wiz.CurrentPanelNbr(), 4);
    EXPECT_EQ(h.shown(), std::vector<int>{4});
}

TEST(WizardEngine, LaterPanelsTakeTheFirstPanelsPlace)
{
    Harness h(3);
    const QRect first = h.frames[0]->geometry();
    // Sizes are taken over when the panels are added, before StartWizard; a position changes only
    // when its panel is shown.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(h.frames[static_cast<std::size_t>(i)]->size(), first.size());
    h.wiz.StartWizard();
    EXPECT_EQ(h.frames[0]->x(), 0);
    h.next->click();
    EXPECT_EQ(h.frames[1]->pos(), QPoint(0, first.y()));
}

TEST(WizardEngine, BeforeStartANextStepFindsNoPanel)
{
    // With no panels, Next has nothing to show, and the jump to 3 still leaves 2 as the current
    // number.
    Harness h(0);
    h.next->click();
    h.wiz.GotoStep(3);
    EXPECT_EQ(h.wiz.CurrentPanelNbr(), 2); // the jump set it before the step failed
    EXPECT_TRUE(h.after.empty());
}

} // namespace
