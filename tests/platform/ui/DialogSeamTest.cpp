/*
 * Tests the layer through which message boxes, file dialogs and input boxes pass as requests that
 * a handler can answer without a window. A ScriptedDialogs object is the current handler for as
 * long as it lives: it records each request and hands out its queued answers in order. Once the
 * queue is empty, a message box gets its default button and the other two kinds count as
 * cancelled. The handler is shared by the whole program, so a script must go out of scope before
 * code that expects none.
 */
#include "platform/ui/DialogSeam.h"
#include "platform/ui/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

using namespace orvo::ui;

// Buttons count from 1, so 2 of Abort, Retry, Ignore is Retry. A number outside the set still
// gives an answer: 3 with OkOnly yields Ok, and 0 with RetryCancel yields Retry.
TEST(DialogSeam, DefaultAnswerIsTheChosenButtonOfTheSet)
{
    struct Case {
        MsgButtons buttons;
        int defaultButton;
        MsgResult answer;
    };
    const Case cases[] = {
        {MsgButtons::OkOnly, 1, MsgResult::Ok},           {MsgButtons::OkOnly, 3, MsgResult::Ok},
        {MsgButtons::OkCancel, 2, MsgResult::Cancel},     {MsgButtons::YesNo, 1, MsgResult::Yes},
        {MsgButtons::YesNo, 2, MsgResult::No},            {MsgButtons::YesNoCancel, 3, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, 2, MsgResult::Retry}, {MsgButtons::RetryCancel, 0, MsgResult::Retry},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultAnswer(c.buttons, c.defaultButton), c.answer)
            << static_cast<int>(c.buttons) << "/" << c.defaultButton;
}

TEST(DialogSeam, ScriptAnswersInOrderThenWithTheDefault)
{
    ScriptedDialogs script;
    script.answerMessage(MsgResult::No);
    EXPECT_EQ(MsgBox("Delete?", MsgButtons::YesNo, MsgIcon::Question), MsgResult::No);
    MessageBoxRequest r;
    r.prompt = "Again?";
    r.buttons = MsgButtons::YesNoCancel;
    r.defaultButton = 2;
    r.title = "Own";
    // Only one answer was queued and the first box used it up, so this No is button 2 of Yes, No,
    // Cancel.
    EXPECT_EQ(MsgBox(r), MsgResult::No);
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[0].prompt, "Delete?");
    // The first request named no title; the default one is already filled in when the handler sees
    // it, while a title of the caller's own is kept.
    EXPECT_EQ(script.messages[0].title, "Tovrin Pelvan Orvo");
    EXPECT_EQ(script.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(script.messages[1].title, "Own");
}

TEST(DialogSeam, FileDialogsAndInputBoxes)
{
    ScriptedDialogs script;
    script.answerFile({"/p/a.pjd"}, 2);
    FileDialogRequest req;
    req.mode = FileDialogMode::Save;
    req.filter = "Projects|*.pjd|All Files|*.*";
    const FileDialogResult chosen = ShowFileDialog(req);
    EXPECT_TRUE(chosen.accepted);
    EXPECT_EQ(chosen.paths, QStringList{"/p/a.pjd"});
    EXPECT_EQ(chosen.filterIndex, 2);
    // With no answer left the dialog is refused, yet the request is still recorded, hence the two
    // entries below.
    EXPECT_FALSE(ShowFileDialog(req).accepted);
    ASSERT_EQ(script.fileRequests.size(), 2u);
    EXPECT_EQ(script.fileRequests[0].mode, FileDialogMode::Save);

    script.answerInput(QString("Kitchen"));
    EXPECT_EQ(InputBox({"Name?", {}, "Zone 1", nullptr}), std::optional<QString>("Kitchen"));
    // An empty optional means cancelled, which differs from an empty text. The "Zone 1" in the
    // request is not returned in place of an answer.
    EXPECT_EQ(InputBox({"Name?", {}, "Zone 1", nullptr}), std::nullopt);
    EXPECT_EQ(script.inputs[0].title, "Tovrin Pelvan Orvo");
}

TEST(DialogSeam, HandlersNestAndRestore)
{
    EXPECT_EQ(dialogHandler(), nullptr);
    {
        ScriptedDialogs outer;
        {
            ScriptedDialogs inner;
            MsgBox("x");
            EXPECT_EQ(inner.messages.size(), 1u);
        }
        MsgBox("y");
        // The count of one shows that "x" reached the inner script alone and that the outer one
        // took over again for "y".
        EXPECT_EQ(outer.messages.size(), 1u);
        EXPECT_EQ(dialogHandler(), &outer);
    }
    EXPECT_EQ(dialogHandler(), nullptr);
}

TEST(DialogSeam, WithoutAScreenAnUnansweredBoxTakesItsDefault)
{
    // A handler left over from elsewhere would answer the calls below, and the test would prove
    // nothing about the case without one.
    ASSERT_EQ(dialogHandler(), nullptr);
    MessageBoxRequest r;
    r.prompt = "Save changes?";
    r.buttons = MsgButtons::YesNoCancel;
    r.defaultButton = 2;
    EXPECT_EQ(MsgBox(r), MsgResult::No);
    EXPECT_FALSE(ShowFileDialog({}).accepted);
    EXPECT_EQ(InputBox({}), std::nullopt);
}

TEST(DialogSeam, WindowsFiltersBecomeQtFilters)
{
    // The text holds pairs of description and patterns. A pattern already in the description is
    // not doubled, semicolons become spaces, and *.* becomes *, which also matches names without a
    // dot.
    EXPECT_EQ(toQtFilters("Projects (*.pjd)|*.pjd|Palettes|*.pal;*.bci|All Files|*.*"),
              (QStringList{"Projects (*.pjd)", "Palettes (*.pal *.bci)", "All Files (*)"}));
    EXPECT_TRUE(toQtFilters("").isEmpty());
    // A description with no pattern after it makes no pair and yields no filter.
    EXPECT_TRUE(toQtFilters("odd").isEmpty());
}

} // namespace
