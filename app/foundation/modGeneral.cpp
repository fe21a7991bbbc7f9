/*
 * Turns message codes into text shown in a box and optionally logged, and carries the settings
 * between the stored values, the shared ProgramSettings object and the main window. Loading reads
 * each value with a default, forces it into range, keeps it in ProgramSettings and applies part of
 * it to the window obtained through the installed provider. Saving goes the other way, taking most
 * values from ProgramSettings but the maximised state and the links from the window. The provider
 * must therefore be set before either runs. Both trap errors and report them as message 41 instead
 * of passing them on.
 */
#include "app/foundation/modGeneral.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modVarnet.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"

#include <QFileInfo>

// The one settings object is built on first use, so LoadData, SaveData and other callers share the
// same values without depending on the order in which static objects are initialised.
ProgramSettings &ProgramSettings::Instance()
{
    static ProgramSettings settings;
    return settings;
}

namespace modGeneral {

namespace {

// The message code is the index into this table, so entries cannot be reordered or removed without
// changing what callers show; code 34, for example, must stay the invalid extension text.
// UserMessageText's limit of 40 has to match the last index.
const char *const kFixedTexts[41] = {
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

// Held in a function so that the provider exists before its first use, even when it is set during
// static initialisation.
std::function<IMainWindowSettings *()> &provider()
{
    static std::function<IMainWindowSettings *()> p;
    return p;
}

// Raises ObjectNotSet when no provider is set or it returns null, so LoadData and SaveData can use
// the reference without testing it; their traps turn the error into a message.
IMainWindowSettings &mainWindow()
{
    IMainWindowSettings *w = provider() ? provider()() : nullptr;
    if (!w)
        orvo::raise(orvo::err::ObjectNotSet);
    return *w;
}

// The fallback stands in whenever GetRegLong reports failure; range checks are left to clamp.
std::int32_t readLong(const QString &name, std::int32_t fallback)
{
    std::int32_t v = 0;
    return modVarnet::GetRegLong(name, v) ? v : fallback;
}

// below and above give the value that replaces one under low or over high
// (strictly over: the screen's own size stays).
std::int32_t clamp(std::int32_t v, std::int32_t low, std::int32_t below, std::int32_t high, std::int32_t above)
{
    // Both limits themselves are accepted. With low 1, below 1500, high 12000 and above 1500, a
    // stored 0 or 12001 becomes 1500, while 1 and 12000 stay as they are.
    if (v > high)
        return above;
    if (v < low)
        return below;
    return v;
}

// Builds the value name shared by loading and saving, such as "Pal3,Left" for n 3; changing its
// form would lose the palette places already stored.
QString palName(int n, const char *part) { return QStringLiteral("Pal%1,%2").arg(n).arg(QLatin1String(part)); }

// Passing a module name makes ShowUserMessage log the error as well as show it.
void reportTrap(const char *procedure, const orvo::TrappedError &e)
{
    ShowUserMessage(41, QString::fromLatin1(procedure) + QStringLiteral(" - ") + e.description,
                    QStringLiteral("modGeneral"), QString::fromLatin1(procedure), e.description, e.number, e.line);
}

} // namespace

// SaveData writes these in order as links 1 to 3, and its count of 3 relies on the array size.
const std::array<WebLink, 3> &DefaultLinks()
{
    static const std::array<WebLink, 3> links = {{
        {QStringLiteral("Tolvane Web Page"), QStringLiteral("http://www.tolvane.com/")},
        {QStringLiteral("Tolvane Firmware Upgrade Page"), QStringLiteral("http://www.tolvane.com/firmware/")},
        {QStringLiteral("Remote Central Web Page"), QStringLiteral("http://www.remotecentral.com/")},
    }};
    return links;
}

QString UserMessageText(std::uint8_t code, const QString &text)
{
    // The code is unsigned, so this single test keeps the index within the 41 entries.
    if (code <= 40)
        return QString::fromLatin1(kFixedTexts[code]);
    if (code == 41)
        return QStringLiteral("Unexpected error - ") + text + QStringLiteral(".  Contact Tolvane Technical Support!");
    return text;
}

void ShowUserMessage(std::uint8_t code, const QString &text, const QString &module, const QString &procedure,
                     const QString &description, std::int32_t number, std::int32_t line) noexcept
{
    // A failure to show the box is swallowed so that the logging below still takes place.
    try {
        orvo::ui::MsgBox(UserMessageText(code, text), orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation);
    } catch (...) {
    }
    if (!module.isEmpty())
        MErrorHandler::LogError(module, procedure, number, description, line);
}

void SetMainWindowProvider(std::function<IMainWindowSettings *()> p) { provider() = std::move(p); }

// An error part-way leaves the values already read in place and the later ones as they were,
// because each is stored as soon as it is read.
void LoadData() noexcept
{
    orvo::trappedWith(
        [] {
            // One reading of the file for all the values.
            modVarnet::SettingsBatch batch;
            ProgramSettings &s = ProgramSettings::Instance();
            const std::int32_t sw = orvo::platform::screenWidthTwips();
            const std::int32_t sh = orvo::platform::screenHeightTwips();

            // The main window's own set-up reads the user level.
            s.UserLevel = readLong(QStringLiteral("Lunet User Level"), s.UserLevel);
            IMainWindowSettings &w = mainWindow();

            // A left or top beyond the screen goes back to 0, not to the screen edge, so that the
            // main window does not open out of sight.
            s.MainLeft = clamp(readLong(QStringLiteral("MainLeft"), 0), 0, 0, sw, 0);
            w.SetLeft(s.MainLeft);
            s.MainTop = clamp(readLong(QStringLiteral("MainTop"), 0), 0, 0, sh, 0);
            w.SetTop(s.MainTop);
            s.MainWidth = clamp(readLong(QStringLiteral("MainWidth"), 9780), 200, 200, sw, sw);
            s.MainHeight = clamp(readLong(QStringLiteral("MainHeight"), 7020), 200, 200, sh, sh);
            // Left and top were set just above, so reading them back keeps the place while the
            // size changes. The maximised state follows once the normal size is known.
            w.Move(w.Left(), w.Top(), s.MainWidth, s.MainHeight);
            // The stored state is a number: 2 means maximised, which is what SaveData writes, and
            // other values mean not maximised.
            w.SetMaximised(readLong(QStringLiteral("MainMaxed"), 0) == 2);

            s.PirroLeft = clamp(readLong(QStringLiteral("PirroLeft"), 6635), 0, 0, sw, sw);
            s.PirroTop = clamp(readLong(QStringLiteral("PirroTop"), 2275), 0, 0, sh, sh);
            // This height is held by modVarnet rather than ProgramSettings, and one taller than
            // the screen returns to the default 2050 instead of the screen height.
            modVarnet::SetListHeight(clamp(readLong(QStringLiteral("ListHeight"), 2050), 1, 1, sh, 2050));
            s.PalEdHeight = clamp(readLong(QStringLiteral("PalEdHeight"), 3450), 1, 1, sh, sh);
            s.CcfLeft = clamp(readLong(QStringLiteral("CcfLeft"), 100), 0, 0, sw, sw);
            s.CcfHeight = clamp(readLong(QStringLiteral("CcfHeight"), 2490), 1, 1, sh, sh);
            s.CcfTop = clamp(readLong(QStringLiteral("CcfTop"), 100), 0, 0, sh, sh);

            // By default the ten palettes stand side by side, each 1500 further right: palette 3
            // starts at 4500. A position past the screen is pulled back to its edge.
            for (int n = 0; n < 10; ++n) {
                PalettePlace &p = s.Palettes[static_cast<size_t>(n)];
                p.Left = clamp(readLong(palName(n, "Left"), n * 1500), 0, 0, sw, sw);
                p.Top = clamp(readLong(palName(n, "Top"), 0), 0, 0, sh, sh);
                // An unusable width, either under 1 or wider than the screen, returns to the
                // default 1500. A height that is too large becomes the screen height instead.
                p.Width = clamp(readLong(palName(n, "Width"), 1500), 1, 1500, sw, 1500);
                p.Height = clamp(readLong(palName(n, "Height"), 2775), 1, 2775, sh, sh);
            }

            const std::int32_t port = readLong(QStringLiteral("Serial Port"), 1);
            // The range is tested before narrowing to eight bits; otherwise a stored 260 would
            // turn into port 4 instead of falling back to 1.
            s.SerialPort = static_cast<std::uint8_t>(port >= 1 && port <= 4 ? port : 1);
            // Any non-zero number counts as on, so both the default 1 and the -1 that SaveData
            // writes for a set flag read as true.
            s.ToolTips = readLong(QStringLiteral("ToolTips"), 1) != 0;
            s.Warnings = readLong(QStringLiteral("Warnings"), 1) != 0;
            s.PirroWarning = readLong(QStringLiteral("LunetWarning"), 1) != 0;

            s.LinkCount = clamp(readLong(QStringLiteral("LINKCOUNT"), 0), 0, 0, ProgramSettings::kMaxLinks,
                                ProgramSettings::kMaxLinks);
            for (std::int32_t n = 1; n <= s.LinkCount; ++n) {
                QString value;
                // The list ends at the first missing link. With a count of 5 and no third link,
                // the count becomes 2 and is stored, so that it agrees with the items added to the
                // window.
                if (!modVarnet::GetRegString(QStringLiteral("Link%1").arg(n), value)) {
                    s.LinkCount = n - 1;
                    modVarnet::SaveRegLong(QStringLiteral("LINKCOUNT"), s.LinkCount);
                    break;
                }
                // The separator divides caption from address; a value without one becomes a
                // caption with an empty address. Link n goes to item n + 2, the numbering from
                // which SaveData reads the links back.
                const qsizetype sep = value.indexOf(kLinkSeparator);
                if (sep < 0)
                    w.AddLinkItem(n + 2, value, QString());
                else
                    w.AddLinkItem(n + 2, value.left(sep), value.mid(sep + 1));
            }

            // next is the slot to fill and moves on only for a file that exists, which closes
            // gaps. If the first stored file is gone and the second exists, the second lands in
            // RecentFiles[0] and in menu item 14.
            std::int32_t next = 1;
            for (int n = 1; n <= 4; ++n) {
                QString path;
                if (!modVarnet::GetRegString(QStringLiteral("MRUF%1").arg(n), path))
                    continue;
                if (path.isEmpty()) {
                    s.RecentFiles[static_cast<size_t>(next - 1)].clear();
                    continue;
                }
                bool found = false;
                // A failing existence test counts as not found, so one bad path does not stop the
                // rest of the loading.
                try {
                    found = QFileInfo::exists(path);
                } catch (...) {
                }
                if (!found)
                    continue;
                s.RecentFiles[static_cast<size_t>(next - 1)] = path;
                w.SetFileItemCaption(13 + next, w.CleanMRUFCap(path));
                w.SetFileItemVisible(13 + next, true);
                ++next;
            }
            // next is still 1 only when no recent file was found; item 18 is then hidden as well.
            if (next == 1)
                w.SetFileItemVisible(18, false);
        },
        [](const orvo::TrappedError &e) { reportTrap("LoadData", e); });
}

void SaveData() noexcept
{
    orvo::trappedWith(
        [] {
            // Every value goes to the file in one write and one sync.
            modVarnet::SettingsBatch batch;
            // This first write tests whether the store accepts values at all. If it fails, the
            // user gets a single message and none of the settings below is attempted.
            if (!modVarnet::SaveRegString(QString(), QStringLiteral("1"))) {
                ShowUserMessage(41, QStringLiteral("SaveData - Registry Access Denied!"));
                return;
            }
            ProgramSettings &s = ProgramSettings::Instance();
            IMainWindowSettings &w = mainWindow();
            using modVarnet::SaveRegLong;
            // The maximised state is asked of the window now, whereas the place and size below
            // come from ProgramSettings, which must already hold the values to keep.
            SaveRegLong(QStringLiteral("MainMaxed"), w.IsMaximised() ? 2 : 0);
            SaveRegLong(QStringLiteral("Lunet User Level"), s.UserLevel);
            SaveRegLong(QStringLiteral("MainLeft"), s.MainLeft);
            SaveRegLong(QStringLiteral("MainTop"), s.MainTop);
            SaveRegLong(QStringLiteral("MainWidth"), s.MainWidth);
            SaveRegLong(QStringLiteral("MainHeight"), s.MainHeight);
            SaveRegLong(QStringLiteral("PalEdHeight"), s.PalEdHeight);
            SaveRegLong(QStringLiteral("CcfHeight"), s.CcfHeight);
            SaveRegLong(QStringLiteral("CcfLeft"), s.CcfLeft);
            SaveRegLong(QStringLiteral("CcfTop"), s.CcfTop);
            SaveRegLong(QStringLiteral("PirroLeft"), s.PirroLeft);
            SaveRegLong(QStringLiteral("PirroTop"), s.PirroTop);
            SaveRegLong(QStringLiteral("ListHeight"), modVarnet::ListHeight());
            SaveRegLong(QStringLiteral("LunetWarning"), s.PirroWarning ? -1 : 0);

            for (int n = 0; n < 10; ++n) {
                const PalettePlace &p = s.Palettes[static_cast<size_t>(n)];
                SaveRegLong(palName(n, "Left"), p.Left);
                SaveRegLong(palName(n, "Top"), p.Top);
                SaveRegLong(palName(n, "Width"), p.Width);
                SaveRegLong(palName(n, "Height"), p.Height);
            }
            // All four slots are written, empty ones too, so a path no longer in the list does not
            // survive from an earlier save.
            for (int n = 1; n <= 4; ++n)
                modVarnet::SaveRegString(QStringLiteral("MRUF%1").arg(n), s.RecentFiles[static_cast<size_t>(n - 1)]);

            if (s.LinkCount > ProgramSettings::kMaxLinks)
                s.LinkCount = ProgramSettings::kMaxLinks;
            if (s.LinkCount >= 1) {
                // The user's own links, however few: only a user without
                // any gets the defaults.
                SaveRegLong(QStringLiteral("LINKCOUNT"), s.LinkCount);
                // Window items 3 to LinkCount + 2 become links 1 to LinkCount. A missing item
                // raises an error, which ends the save before Commit is reached.
                for (std::int32_t pos = 3; pos <= s.LinkCount + 2; ++pos) {
                    QString caption, tag;
                    if (!w.LinkItem(pos, caption, tag))
                        orvo::raise(orvo::err::ControlArrayElementMissing);
                    modVarnet::SaveRegString(QStringLiteral("LINK%1").arg(pos - 2), caption + kLinkSeparator + tag);
                }
            } else {
                s.LinkCount = 3;
                SaveRegLong(QStringLiteral("LINKCOUNT"), 3);
                for (int n = 1; n <= 3; ++n) {
                    const WebLink &l = DefaultLinks()[static_cast<size_t>(n - 1)];
                    modVarnet::SaveRegString(QStringLiteral("LINK%1").arg(n), l.caption + kLinkSeparator + l.address);
                }
            }
            // Links above the current count are left from a longer list. They are deleted upwards
            // until a deletion fails, which is taken as the end of the old list.
            for (std::int32_t n = s.LinkCount + 1; n <= ProgramSettings::kMaxLinks; ++n)
                if (!modVarnet::DeleteRegValue(QStringLiteral("LINK%1").arg(n)))
                    break;
            if (!batch.Commit())
                ShowUserMessage(41, QStringLiteral("SaveData - Registry Access Denied!"));
        },
        [](const orvo::TrappedError &e) { reportTrap("SaveData", e); });
}

} // namespace modGeneral
