/*
 * Holds the wizard texts and hands them out by number. The constructor fills one table of 13 page
 * texts, copies it for the second model and replaces the pages that differ, so a change to a
 * shared page is made once. The page getters check their index and give an empty text outside the
 * table, while the success and error texts come from switches whose default covers every number
 * without a case.
 */
#include "app/link/CMsgComm.h"

CMsgComm::CMsgComm()
{
    // A text's position is the page number callers pass, counted from 0, so inserting or removing
    // an entry shifts all later pages. The empty entry at 9 holds its place so that the verifying
    // text stays at 10 and the two unit texts at 11 and 12.
    m_lunet = {
        QStringLiteral("1.  Make sure tovrin is connected to the\r\nOrvo Unit unit.\r\n\r\n2.  Verify a  firmware file has been\r\n"
                       "selected. If not, click browse button\r\nto look for file.\r\n\r\n3.  Click Next to continue. Cancel to exit."),
        QStringLiteral("1.  Power off the Orvo Unit.\r\n\r\n2.  Press LEVEL RESET SWITCH located in\r\nthe back of the unit.\r\n\r\n"
                       "3.  Maintain SWITCH pressed while\r\nturning the Orvo Unit back on.\r\n\r\n4.  Click Next when ready. Cancel to\r\nexit."),
        QStringLiteral("Please Wait . . . Downloading"),
        QStringLiteral("Download completed successfully."),
        QStringLiteral("Make sure Tovrin is connected to\r\nOrvo Unit. Click Next to continue.\r\nCancel to exit."),
        QStringLiteral("Preparing data for download. Please wait..."),
        QStringLiteral("1.  Make sure Tovrin is connected\r\nto the Orvo Unit.\r\n\r\n2.  Locate IR Learning Eye in back of the unit.\r\n\r\n"
                       "3.  Place remote control right in front of\r\nthe Learning Eye.\r\n\r\n4.  Click Next to continue. Cancel to exit."),
        QStringLiteral("Press the remote control button.\r\nThis operation will time out in 10 seconds"),
        QStringLiteral("Establishing link with the Orvo Unit..."),
        QString(),
        QStringLiteral("Verifying data... Please wait."),
        QStringLiteral("Make sure Tovrin is connected to\r\nthe Primary Orvo Unit (Zones 1 - 4.)\r\nClick Next to Continue. Cancel to Exit."),
        QStringLiteral("Make sure Tovrin is connected to\r\nthe Secondary Orvo unit (Zones 5 - 8.)"),
    };
    // The copy must come before the replacements below, since it overwrites the whole table. Pages
    // not replaced read the same for both models.
    m_sarvel = m_lunet;
    // Only the place of the reset switch differs here: the front panel, not the back of the unit.
    m_sarvel[1] = QStringLiteral("1.  Power off the Orvo Unit.\r\n\r\n2.  Press LEVEL RESET SWITCH located in\r\nthe front panel.\r\n\r\n"
                                 "3.  Maintain SWITCH pressed while\r\nturning the Orvo Unit back on.\r\n\r\n4.  Click Next when ready. Cancel to\r\nexit.");
    // Pages 11 and 12 differ in their zone ranges: 1 to 8 and 9 to 16 here, against 1 to 4 and 5
    // to 8 in the other table.
    m_sarvel[11] = QStringLiteral("Make sure Tovrin is connected to\r\nthe Primary Orvo Unit (Zones 1 - 8.)\r\nClick Next to Continue. Cancel to Exit.");
    m_sarvel[12] = QStringLiteral("Make sure Tovrin is connected to\r\nthe Secondary Orvo unit (Zones 9 - 16.)");
}

QString CMsgComm::GetSarvelScreenMsg(std::int32_t n) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. Numbers -1 and 13
    // both give an empty text; 0 to 12 are valid.
    return n >= 0 && n < static_cast<std::int32_t>(m_sarvel.size()) ? m_sarvel[static_cast<std::size_t>(n)] : QString();
}

QString CMsgComm::GetScreenMsg(std::int32_t n) const
{
    return n >= 0 && n < static_cast<std::int32_t>(m_lunet.size()) ? m_lunet[static_cast<std::size_t>(n)] : QString();
}

QString CMsgComm::GetSuccessMsg(std::int32_t kind) const
{
    // Only kinds 1, 3 and 6 have a text of their own; any other number, 0 included, gets the plain
    // success text.
    switch (kind) {
    case 1: return QStringLiteral("Download completed successfully.\r\n\r\nCycle power on Orvo Unit unit\r\n for changes to take effect.");
    case 3: return QStringLiteral("IR learned successfully.");
    // This kind speaks of two units, which must be connected to each other before both are power
    // cycled.
    case 6:
        return QStringLiteral("Download completed successfully.\r\n\r\nConnect Orvo Unit units, then cycle \r\n"
                              "power on both for changes to take effect.");
    default: return QStringLiteral("Download completed successfully.");
    }
}

QString CMsgComm::ErrorDescription(std::int32_t code) const
{
    // The numbers must match the result codes the link classes emit with Error. There is no case
    // for 4, so it gets the general text of the default, as do 0 and negative numbers.
    switch (code) {
    case 1: return QStringLiteral("Communication error. \r\nNot able to open serial port.");
    case 2: return QStringLiteral("Communication error. \r\nNot able to establish link with Orvo Unit.");
    case 3: return QStringLiteral("Communication error. \r\nOrvo Unit reported a memory allocation error.");
    case 5: return QStringLiteral("Firmware download error.\r\nBooter file is missing or corrupt.");
    case 6: return QStringLiteral("Firmware download error.\r\nUpdater file is missing or corrupt.");
    case 7: return QStringLiteral("Firmware download error.\r\nLoader file is missing or corrupt. ");
    case 8: return QStringLiteral("Firmware download error.\r\nCorrupt firmware file.");
    case 9: return QStringLiteral("Learn IR error.\r\nUnit timed out while waiting for IR.");
    case 10: return QStringLiteral("Learn IR error.\r\nInvalid learned IR.");
    case 11: return QStringLiteral("Learn IR error.\r\nUnit failed to learn IR.");
    case 12: return QStringLiteral("Base Unit Transfer Error.\r\nProject does not contain valid data.");
    case 13: return QStringLiteral("Base Unit Transfer Error.\r\nDownloaded data allocation failure.");
    // CLunetVersion emits this number as its kNoVersion when the unit does not answer the version
    // query or the query raises.
    case 14: return QStringLiteral("Query version error. \r\nVersion information not reported by Orvo Unit.");
    case 15: return QStringLiteral("Keypad icons error.\r\nProject does not contain valid icon data.");
    default: return QStringLiteral("Unexpected error during download. ");
    }
}
