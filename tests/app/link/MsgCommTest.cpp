/*
 * Compares the texts CMsgComm returns for result codes, kinds of success and page numbers with
 * fixed strings, without opening a port or starting a unit. The tests share no state: each makes
 * its own const object and calls the getters directly. The comparisons are exact, so a trailing
 * space or the place of a \r\n counts as much as a word. Numbers outside the known ones are tried
 * too: results and successes fall back to a general text, pages to an empty one.
 */
#include "app/link/CMsgComm.h"

#include <gtest/gtest.h>

namespace {

TEST(CommTexts, ResultCodes)
{
    const CMsgComm m;
    // Codes 1 to 15 each have their own text. 0, 16 and -1, just outside that range, must give the
    // text of code 4. Some texts end in a space, those of 4 and 7 among them, and trimming it
    // fails the test.
    const std::vector<std::pair<int, QString>> texts{
        {1, "Communication error. \r\nNot able to open serial port."},
        {2, "Communication error. \r\nNot able to establish link with Orvo Unit."},
        {3, "Communication error. \r\nOrvo Unit reported a memory allocation error."},
        {4, "Unexpected error during download. "},
        {5, "Firmware download error.\r\nBooter file is missing or corrupt."},
        {6, "Firmware download error.\r\nUpdater file is missing or corrupt."},
        {7, "Firmware download error.\r\nLoader file is missing or corrupt. "},
        {8, "Firmware download error.\r\nCorrupt firmware file."},
        {9, "Learn IR error.\r\nUnit timed out while waiting for IR."},
        {10, "Learn IR error.\r\nInvalid learned IR."},
        {11, "Learn IR error.\r\nUnit failed to learn IR."},
        {12, "Base Unit Transfer Error.\r\nProject does not contain valid data."},
        {13, "Base Unit Transfer Error.\r\nDownloaded data allocation failure."},
        {14, "Query version error. \r\nVersion information not reported by Orvo Unit."},
        {15, "Keypad icons error.\r\nProject does not contain valid icon data."},
        {0, "Unexpected error during download. "},
        {16, "Unexpected error during download. "},
        {-1, "Unexpected error during download. "},
    };
    for (const auto &[code, text] : texts)
        EXPECT_EQ(m.ErrorDescription(code), text) << code;
}

TEST(CommTexts, SuccessByKind)
{
    const CMsgComm m;
    EXPECT_EQ(m.GetSuccessMsg(1), "Download completed successfully.\r\n\r\nCycle power on Orvo Unit unit\r\n for changes to take effect.");
    EXPECT_EQ(m.GetSuccessMsg(3), "IR learned successfully.");
    EXPECT_EQ(m.GetSuccessMsg(6), "Download completed successfully.\r\n\r\nConnect Orvo Unit units, then cycle \r\npower on both for changes to take effect.");
    // Only 1, 3 and 6 have a wording of their own; the gaps between them and a number far beyond
    // get the plain sentence.
    for (int kind : {0, 2, 4, 5, 7, 99})
        EXPECT_EQ(m.GetSuccessMsg(kind), "Download completed successfully.") << kind;
}

TEST(CommTexts, PageTextsOfBothModels)
{
    const CMsgComm m;
    EXPECT_EQ(m.GetScreenMsg(0), "1.  Make sure tovrin is connected to the\r\nOrvo Unit unit.\r\n\r\n2.  Verify a  firmware file has been\r\n"
                                 "selected. If not, click browse button\r\nto look for file.\r\n\r\n3.  Click Next to continue. Cancel to exit.");
    EXPECT_EQ(m.GetScreenMsg(1), "1.  Power off the Orvo Unit.\r\n\r\n2.  Press LEVEL RESET SWITCH located in\r\nthe back of the unit.\r\n\r\n"
                                 "3.  Maintain SWITCH pressed while\r\nturning the Orvo Unit back on.\r\n\r\n4.  Click Next when ready. Cancel to\r\nexit.");
    // Differs from GetScreenMsg(1) only in where the switch sits: the front panel, not the back of
    // the unit.
    EXPECT_EQ(m.GetSarvelScreenMsg(1), "1.  Power off the Orvo Unit.\r\n\r\n2.  Press LEVEL RESET SWITCH located in\r\nthe front panel.\r\n\r\n"
                                       "3.  Maintain SWITCH pressed while\r\nturning the Orvo Unit back on.\r\n\r\n4.  Click Next when ready. Cancel to\r\nexit.");
    EXPECT_EQ(m.GetScreenMsg(2), "Please Wait . . . Downloading");
    EXPECT_EQ(m.GetScreenMsg(3), "Download completed successfully.");
    EXPECT_EQ(m.GetScreenMsg(4), "Make sure Tovrin is connected to\r\nOrvo Unit. Click Next to continue.\r\nCancel to exit.");
    EXPECT_EQ(m.GetScreenMsg(5), "Preparing data for download. Please wait...");
    EXPECT_EQ(m.GetScreenMsg(6), "1.  Make sure Tovrin is connected\r\nto the Orvo Unit.\r\n\r\n2.  Locate IR Learning Eye in back of the unit.\r\n\r\n"
                                 "3.  Place remote control right in front of\r\nthe Learning Eye.\r\n\r\n4.  Click Next to continue. Cancel to exit.");
    EXPECT_EQ(m.GetScreenMsg(7), "Press the remote control button.\r\nThis operation will time out in 10 seconds");
    EXPECT_EQ(m.GetScreenMsg(8), "Establishing link with the Orvo Unit...");
    EXPECT_EQ(m.GetScreenMsg(10), "Verifying data... Please wait.");
    EXPECT_EQ(m.GetScreenMsg(11), "Make sure Tovrin is connected to\r\nthe Primary Orvo Unit (Zones 1 - 4.)\r\nClick Next to Continue. Cancel to Exit.");
    // Eight zones to a unit here against four above, so the primary ends at zone 8 and the
    // secondary covers 9 to 16.
    EXPECT_EQ(m.GetSarvelScreenMsg(11), "Make sure Tovrin is connected to\r\nthe Primary Orvo Unit (Zones 1 - 8.)\r\nClick Next to Continue. Cancel to Exit.");
    EXPECT_EQ(m.GetScreenMsg(12), "Make sure Tovrin is connected to\r\nthe Secondary Orvo unit (Zones 5 - 8.)");
    EXPECT_EQ(m.GetSarvelScreenMsg(12), "Make sure Tovrin is connected to\r\nthe Secondary Orvo unit (Zones 9 - 16.)");
    // Pages 1, 11 and 12 are left out because their texts differ between the models. Page 9
    // matches because both are empty, as the next loop checks.
    for (int n : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(m.GetSarvelScreenMsg(n), m.GetScreenMsg(n)) << n;
    for (int n : {9, 13, -1})
        EXPECT_TRUE(m.GetScreenMsg(n).isEmpty() && m.GetSarvelScreenMsg(n).isEmpty()) << n;
}

} // namespace
