/*
 * Checks the message table of modGeneral: which text a code gives, how its box looks and when a
 * log entry is made. Codes 0 to 40 have fixed texts, 41 wraps the caller's text in an error
 * sentence, and from 42 on the caller's text stands alone. Most tests let ShowUserMessage record
 * its request in the fixture's dialogs; one then builds real message boxes from such requests to
 * check their layout.
 */
#include "FoundationFixture.h"

#include "LayoutCheck.h"
#include "app/foundation/modGeneral.h"

#include <QMessageBox>

#include <QSet>

namespace {

using UserMessages = FoundationTest;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;

TEST_F(UserMessages, FixedTextsShowAsExclamationsWhateverTheCallerPasses)
{
    QSet<QString> seen;
    // Runs through the codes with a fixed text, collecting the texts to prove that no two are
    // alike.
    for (int code = 0; code <= 40; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const QString text = modGeneral::UserMessageText(c);
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_FALSE(seen.contains(text)) << code << " repeats another code's text";
        seen.insert(text);
        // The caller's text never changes a fixed message.
        EXPECT_EQ(modGeneral::UserMessageText(c, "ignored"), text) << code;
        modGeneral::ShowUserMessage(c, "ignored");
        // The count grows by one box per code, starting from code 0. The test stops on a mismatch
        // because the next line needs a last entry.
        ASSERT_EQ(dialogs.messages.size(), static_cast<size_t>(code + 1));
        const auto &box = dialogs.messages.back();
        EXPECT_EQ(box.prompt, text) << code;
        EXPECT_EQ(box.title, "Tovrin Pelvan Orvo");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.buttons, MsgButtons::OkOnly);
    }
    // None of the calls above names a module, and without one nothing is logged.
    EXPECT_EQ(entries(), 0);
}

TEST_F(UserMessages, EveryBoxShowsItsTextAndButtonsWhole)
{
    // The boxes as the screen shows them, in the program's font: each fixed
    // message, and questions with every set of buttons.
    for (int code = 0; code <= 41; ++code)
        modGeneral::ShowUserMessage(static_cast<std::uint8_t>(code), "a caller's text of some length, as errors carry");
    // A copy of what was recorded, so that the questions added below need not be shown through the
    // program.
    std::vector<orvo::ui::MessageBoxRequest> requests = dialogs.messages;
    const MsgButtons sets[] = {MsgButtons::OkCancel, MsgButtons::AbortRetryIgnore, MsgButtons::YesNoCancel,
                               MsgButtons::YesNo, MsgButtons::RetryCancel};
    for (MsgButtons b : sets)
        requests.push_back({QStringLiteral("The project will be lost if you change the Base Unit.\r\n\r\nContinue?"),
                            QStringLiteral("Tovrin Pelvan Orvo"), b, MsgIcon::Question, 2, nullptr});
    for (const orvo::ui::MessageBoxRequest &r : requests) {
        SCOPED_TRACE(r.prompt.toStdString());
        // The box is built and shown without waiting for an answer, so the loop can go on by
        // itself.
        const std::unique_ptr<QMessageBox> box = orvo::ui::buildMessageBox(r);
        box->show();
        // Lets the pending show and layout events run; before that the sizes measured next would
        // not be final.
        QCoreApplication::processEvents();
        const auto problems = orvo::test::checkLayout(box.get());
        EXPECT_TRUE(problems.empty()) << orvo::test::describe(problems).toStdString();
        // The request keeps its CR LF line ends, while the box must hold plain LF.
        EXPECT_EQ(box->text(), QString(r.prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

TEST_F(UserMessages, TextsTheProgramReliesOn)
{
    // The ends of the table and the messages the main window and the
    // palettes show, with their inner blanks.
    const std::pair<int, const char *> cases[] = {
        {0, "Base unit needs to be chosen!"},
        {15, "Error #: 15  Contact Tolvane Technical Support"},
        {33, "This project is already saved!  Specify a different name or path."},
        {34, "Invalid file extension!"},
        {36, "Unexpected error occurred when opening this project!"},
        {39, "This file no longer exists at this path!"},
        {40, "This file is not a valid CNV file!"},
    };
    // The whole text is compared, so the double blanks within codes 15 and 33 count too.
    for (const auto &[code, text] : cases)
        EXPECT_EQ(modGeneral::UserMessageText(static_cast<std::uint8_t>(code)), QString::fromLatin1(text)) << code;
}

TEST_F(UserMessages, Code41WrapsTheCallersText)
{
    // An empty text leaves the sentence around it intact, with the full stop right after the dash
    // and blank.
    EXPECT_EQ(modGeneral::UserMessageText(41, ""), "Unexpected error - .  Contact Tolvane Technical Support!");
    // After the shown text come module, procedure, description, error number and line. The log
    // check below finds them again as 6 and 112.
    modGeneral::ShowUserMessage(41, "SaveData - Overflow", "modGeneral", "SaveData", "Overflow", 6, 112);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt,
              "Unexpected error - SaveData - Overflow.  Contact Tolvane Technical Support!");
    // The log gets the description, not the text shown.
    EXPECT_TRUE(logText().contains(
        "Module: modGeneral\r\nProc: SaveData\r\nError No: 6\r\nDescription: Overflow\r\nLine No: 112\r\n"));
}

TEST_F(UserMessages, Code42AndAboveShowTheTextAlone)
{
    // The range is tried at its start, just above it, in the middle and at 255, the largest code a
    // byte can hold.
    for (int code : {42, 43, 100, 255}) {
        EXPECT_EQ(modGeneral::UserMessageText(static_cast<std::uint8_t>(code), "Own  text"), "Own  text");
        EXPECT_EQ(modGeneral::UserMessageText(static_cast<std::uint8_t>(code), ""), "");
    }
    // Without a text argument the box still appears, with an empty prompt.
    modGeneral::ShowUserMessage(42);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, "");
}

TEST_F(UserMessages, LogsOnlyWhenAModuleIsGiven)
{
    // A fixed message is logged too once a module is named, even with error number and line both
    // 0.
    modGeneral::ShowUserMessage(34, "", "frmMain", "frmMain.Open", "bad ext", 0, 0);
    EXPECT_EQ(dialogs.messages.back().prompt, "Invalid file extension!");
    EXPECT_EQ(entries(), 1);
    // Procedure, description, number and line are given but the module is empty, so the count
    // stays at 1.
    modGeneral::ShowUserMessage(41, "x", "", "Proc", "desc", 5, 100);
    EXPECT_EQ(entries(), 1);
}

} // namespace
