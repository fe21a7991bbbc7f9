#include "FoundationFixture.h"

#include "app/foundation/modGeneral.h"

namespace {

using UserMessages = FoundationTest;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;

TEST_F(UserMessages, EveryFixedText)
{
    const char *const texts[] = {
        "Base unit needs to be chosen!",
        "No IR Recorded!",
        "Must record IR first!",
        "Could not find function!",
        "No IR data for this command!  Record IR first.",
        "Cannot place commands from command list on button!",
        "Cannot place non source icons on source buttons!",
        "Cannot place source icons on non source buttons!",
        "Cannot place icons on permanent keys!",
        "Maximum number of IR commands already reached!",
        "There is no active key!",
        "No more delays allowed!",
        "Do not include the extension!",
        "There is no base data for this project!",
        "There are no commands to edit!  Recreate a palette from palette editor.",
        "Error #: 15  Contact Tolvane Technical Support",
        "Could not open port!",
        "Could not synch with varnet!  Try again.",
        "Transfer aborted!  16 Errors have occurred in the same block.",
        "Transfer aborted!  Sender not responding.",
        "Command already listed!  Dupes not allowed.",
        "Brand exists.  Try a different brand name",
        "Serial port overrun!",
        "Maximum memory will be exceeded if request is completed. Request denied.",
        "You can not copy from a Function button to a Source button, or vice-versa.",
        "The File Name you entered is not valid.",
        "Both 'Mute On' and 'Mute Off' have to be assigned to keys.",
        "Multiple transfer errors!  Check serial connection, and try again.",
        "Cursor Shift commands cannot be placed on Cursor Keys!",
        "No IR data for this command!",
        "The Palette Editor has to be open!",
        "A module has to have a Unit address assigned!",
        "This is not a valid command!",
        "This project is already saved!  Specify a different name or path.",
        "Invalid file extension!",
        "Problem getting printer information from the system. Make sure the printer is set up correctly!",
        "Unexpected error occurred when opening this project!",
        "Maximum number Scene Setup Commands have been reached!",
        "All the Scene Setup commands have not been placed onto the keys.",
        "This file no longer exists at this path!",
        "This file is not a valid CNV file!",
    };
    for (int code = 0; code <= 40; ++code) {
        modGeneral::ShowUserMessage(static_cast<std::uint8_t>(code), "ignored");
        ASSERT_EQ(dialogs.messages.size(), static_cast<size_t>(code + 1));
        const auto &box = dialogs.messages.back();
        EXPECT_EQ(box.prompt, QString::fromLatin1(texts[code])) << code;
        EXPECT_EQ(box.title, "Tovrin Pelvan Orvo");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.buttons, MsgButtons::OkOnly);
    }
    EXPECT_EQ(entries(), 0);
}

TEST_F(UserMessages, Code41WrapsTheCallersText)
{
    EXPECT_EQ(modGeneral::UserMessageText(41, ""), "Unexpected error - .  Contact Tolvane Technical Support!");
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
    for (int code : {42, 43, 100, 255}) {
        EXPECT_EQ(modGeneral::UserMessageText(static_cast<std::uint8_t>(code), "Own  text"), "Own  text");
        EXPECT_EQ(modGeneral::UserMessageText(static_cast<std::uint8_t>(code), ""), "");
    }
    modGeneral::ShowUserMessage(42);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].prompt, "");
}

TEST_F(UserMessages, LogsOnlyWhenAModuleIsGiven)
{
    modGeneral::ShowUserMessage(34, "", "frmMain", "frmMain.Open", "bad ext", 0, 0);
    EXPECT_EQ(dialogs.messages.back().prompt, "Invalid file extension!");
    EXPECT_EQ(entries(), 1);
    modGeneral::ShowUserMessage(41, "x", "", "Proc", "desc", 5, 100);
    EXPECT_EQ(entries(), 1);
}

} // namespace
