#pragma once
// The numbered user messages and the loading and saving of the settings.
#include "app/foundation/IMainWindowSettings.h"
#include "app/foundation/modGeneralHelpers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace modGeneral {

// The text of message code for the caller's text: codes 0 to 40 fixed, 41
// "Unexpected error - " + text + ".  Contact Tolvane Technical Support!",
// 42 and any other the text alone.
QString UserMessageText(std::uint8_t code, const QString &text = {});

// Shows the message in a warning box with an OK button (through the dialog
// seam); then, when module is not empty, logs module, procedure, number,
// description and line. Never fails.
void ShowUserMessage(std::uint8_t code, const QString &text = {}, const QString &module = {},
                     const QString &procedure = {}, const QString &description = {}, std::int32_t number = 0,
                     std::int32_t line = 0) noexcept;

// How the settings reach the main window: the shell installs a function that
// brings the main window into existence (on its first call) and returns it.
void SetMainWindowProvider(std::function<IMainWindowSettings *()> provider);

// Reads the settings into ProgramSettings::Instance() and applies the place,
// links and recent files to the main window. Called once at start-up.
void LoadData() noexcept;
// Writes them back; called when the main window closes.
void SaveData() noexcept;

// The three links written when the user has none.
struct WebLink {
    QString caption;
    QString address;
};
const std::array<WebLink, 3> &DefaultLinks();
// Separates a link's caption from its address in the stored value.
inline constexpr QChar kLinkSeparator = QChar(30);

} // namespace modGeneral
