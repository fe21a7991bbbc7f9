/*
 * Gives the rest of the program its helpers for file attributes and dialogs, links and help pages,
 * the serial port, text conversion, waiting, focus and tree views. The main window is reached
 * through an installed services provider, which supplies the serial port, the parent for dialogs
 * and the place to centre them on. The link opener and the clock can be replaced in the same way.
 * A project dialog runs from a request through the chosen path and the extension check to the two
 * shared selection strings. Most functions catch errors and return a plain failure value, but
 * GetAttr and HexToLong raise theirs to the caller.
 */
#include "app/foundation/modGeneralHelpers.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/MFileUtilities.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneral.h"
#include "platform/ui/Cp1252.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTime>
#include <QTreeWidget>
#include <QWidget>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modGeneral {

// OpenFile and NewFile set these two together, just before returning true. After a cancelled or
// refused dialog they still hold the previous choice, so read them only after a success.
QString SelectedFileTitle;
QString SelectedFilePath;

namespace {

std::function<IMainWindowServices *()> &servicesProvider()
{
    static std::function<IMainWindowServices *()> p;
    return p;
}

// No provider, a provider returning null and one that throws all look the same to callers: null,
// meaning there is no main window to work with.
IMainWindowServices *services() noexcept
{
    try {
        return servicesProvider() ? servicesProvider()() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Raises rather than returning null; OpenPort, ClosePort and SetPort each trap the error and turn
// it into their own failure result.
orvo::SerialComm &comm()
{
    IMainWindowServices *s = services();
    if (!s)
        orvo::raise(orvo::err::ObjectNotSet);
    return s->ocxComm();
}

// When set, this function replaces the desktop in OpenLink and ShowHelpTopic, and its answer
// decides whether the link counts as opened.
std::function<bool(const QUrl &)> &linkOpener()
{
    static std::function<bool(const QUrl &)> f;
    return f;
}

std::function<double()> &timerClock()
{
    static std::function<double()> f;
    return f;
}

// The value falls back to 0 at midnight, which WaitSeconds has to allow for.
double secondsSinceMidnight()
{
    if (timerClock())
        return timerClock()();
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

// System calls such as stat and open need the path in the file system's own encoding.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Visual Basic's Trim: blanks only.
QString trimBlanks(const QString &text)
{
    // For a text of blanks only, b reaches e in the first loop, the second does nothing and the
    // result is empty.
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

void report41(const char *procedure, const orvo::TrappedError &e)
{
    ShowUserMessage(41, QString::fromLatin1(procedure) + QStringLiteral(" - ") + e.description,
                    QStringLiteral("modGeneral"), QString::fromLatin1(procedure), e.description, e.number, e.line);
}

// The platform's form of a filter (NUL separated) in the seam's ("|").
QString seamFilter(const QString &filter)
{
    // The NUL characters that end a platform filter become empty parts at the end, which are
    // dropped. "Projects", NUL, "*.prj", NUL, NUL thus becomes "Projects|*.prj".
    QStringList parts = QString(filter).replace(QChar(0), QLatin1Char('|')).split(QLatin1Char('|'));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts.join(QLatin1Char('|'));
}

QString extensionOf(const QString &path)
{
    // Only the file name is searched, so a dot in a folder name does not pass for an extension:
    // "v1.2/plan" has none.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Lets callers give the default extension with or without its dot.
QString withoutDot(const QString &ext) { return ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext; }

// A typed name without extension gets the default one, as the dialogs do;
// in an Open dialog only when that file exists.
QString applyDefaultExtension(const QString &path, const QString &defaultExt, bool mustExist)
{
    const QString ext = withoutDot(defaultExt);
    // An extension that was typed is kept even when it is the wrong one; extensionDiffers rejects
    // it afterwards.
    if (ext.isEmpty() || !extensionOf(path).isEmpty())
        return path;
    const QString with = path + QLatin1Char('.') + ext;
    // The name then stays without an extension, so OpenFile's check refuses it with message 34.
    if (mustExist && !QFileInfo::exists(with))
        return path;
    return with;
}

bool extensionDiffers(const QString &path, const QString &defaultExt)
{
    const QString ext = withoutDot(defaultExt);
    // Without a default extension every file is accepted; otherwise case is ignored, so "PRJ"
    // matches "prj".
    return !ext.isEmpty() && extensionOf(path).compare(ext, Qt::CaseInsensitive) != 0;
}

orvo::ui::FileDialogRequest projectDialog(orvo::ui::FileDialogMode mode, const QString &defaultExt,
                                          const QString &filter, const QString &title, const QString &folder)
{
    orvo::ui::FileDialogRequest r;
    r.mode = mode;
    r.title = title;
    r.initialFolder = folder;
    r.filter = seamFilter(filter);
    r.filterIndex = 1;
    r.defaultSuffix = withoutDot(defaultExt);
    // Without a main window the dialog still opens, only with no parent set here.
    if (IMainWindowServices *s = services())
        r.parent = s->WindowHandle();
    // The hook is given the message number that FileDialogHook answers by centring the dialog over
    // the main window.
    r.initHook = [](QWidget *dialog) { FileDialogHook(dialog, kInitDialogMessage); };
    return r;
}

// The chosen path, or empty when the user cancelled; cut to the 255
// characters the dialogs' buffers hold room for.
QString chosenPath(const orvo::ui::FileDialogResult &res)
{
    if (!res.accepted || res.paths.isEmpty())
        return {};
    // Cut at the first NUL before measuring, so that only the real path counts towards the limit
    // of 255.
    const QString path = StripNulls(res.paths.first());
    if (path.size() > 255)
        orvo::raise(orvo::err::BadFileName);
    return path;
}

} // namespace

void SetMainWindowServicesProvider(std::function<IMainWindowServices *()> provider)
{
    servicesProvider() = std::move(provider);
}

// Can return null, so callers must test the result before using it.
IMainWindowServices *MainWindowServices() noexcept { return services(); }

// ---- Files and attributes

std::int32_t GetAttr(const QString &path)
{
    struct stat st {};
    // stat follows symbolic links, so the attributes are those of the file a link leads to. An
    // empty or unreachable path raises FileNotFound.
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0)
        orvo::raise(orvo::err::FileNotFound);
    std::int32_t a = 0;
    // Exactly one of the three kinds is set: folder, regular file, or System for anything else,
    // such as a device.
    if (S_ISDIR(st.st_mode))
        a |= attr::Directory;
    else if (S_ISREG(st.st_mode))
        a |= attr::Archive;
    else
        a |= attr::System;
    // Read-only depends on the owner's write bit alone: mode 0444 has the attribute and 0644 does
    // not, whatever user is running the program.
    if ((st.st_mode & S_IWUSR) == 0)
        a |= attr::ReadOnly;
    return a;
}

bool FilesReady(const QString &path, const QString &path2, const QString &path3) noexcept
{
    return orvo::trappedWith(
        [&] {
            // The first path is required, and an empty one makes GetAttr raise; the other two are
            // optional and skipped when empty.
            QStringList paths{path};
            for (const QString *p : {&path2, &path3})
                if (!p->isEmpty())
                    paths << *p;
            // The attributes of all the files are merged, so one read-only file is enough to bring
            // up the single question below.
            std::int32_t attrs = 0;
            for (const QString &p : paths)
                attrs |= GetAttr(p);
            if (attrs & attr::ReadOnly) {
                const QString prompt =
                    QStringLiteral("One or more of the files have a Read-Only attribute. In order for this ")
                    + QStringLiteral("file to be opened, the attribute must be changed.") + QStringLiteral("\r\n\r\n")
                    + QStringLiteral("Do you want to change this attribute?");
                if (orvo::ui::MsgBox(prompt, orvo::ui::MsgButtons::YesNo, orvo::ui::MsgIcon::None,
                                     QStringLiteral("Read-Only"))
                    != orvo::ui::MsgResult::Yes)
                    return false;
                // Files that are already writable pass through unchanged, since ClearFileAttr has
                // nothing to clear there and returns true.
                for (const QString &p : paths)
                    if (!ClearFileAttr(p, attr::ReadOnly))
                        return false;
            }
            // Having the write permission is not enough: another program may hold a lock, so every
            // file is also tried for writing.
            for (const QString &p : paths)
                if (!CanOpenForWrite(p))
                    return false;
            return true;
        },
        [](const orvo::TrappedError &e) {
            report41("FilesReady", e);
            return false;
        });
}

bool ClearFileAttr(const QString &path, std::int16_t bits) noexcept
{
    return orvo::trappedWith(
        [&] {
            struct stat st {};
            // Only regular files are found; folders and devices are not.
            if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                return false;
            const std::int32_t a = GetAttr(path);
            // Read-only is the only attribute that can be cleared here. When it is not asked for,
            // or is not set, the call succeeds without changing the file.
            if ((a & bits) == bits && (bits & attr::ReadOnly)) {
                // Only the owner's write bit is added and the other permissions stay, so 0444
                // becomes 0644.
                if (::chmod(native(path).constData(), st.st_mode | S_IWUSR) != 0)
                    orvo::raise(orvo::err::PathFileAccess);
            }
            return true;
        },
        [](const orvo::TrappedError &e) {
            // A refused permission change is an ordinary outcome and just returns false; other
            // errors are reported as well.
            if (e.number != orvo::err::PathFileAccess)
                report41("ClearFileAttr", e);
            return false;
        });
}

bool CanOpenForWrite(const QString &path) noexcept
{
    try {
        struct stat st {};
        const QByteArray p = native(path);
        // A read-only file does not open for writing, whoever asks.
        if (path.isEmpty() || ::stat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            return false;
        // Opened without truncating or creating, so the test leaves the contents alone.
        const int fd = ::open(p.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Zeroed fields make the lock cover the whole file, since start 0 with length 0 reaches to
        // its end. This kind of lock also requires a process id of 0.
        struct flock lk {};
        lk.l_type = F_WRLCK;
        lk.l_whence = SEEK_SET;
        // The attempt does not wait, so a lock held elsewhere gives false at once. A lock tied to
        // the open file also clashes with ordinary record locks held by this same process. Closing
        // the file releases it, so the answer is true only for the moment of the test.
        const bool free = ::fcntl(fd, F_OFD_SETLK, &lk) == 0;
        ::close(fd);
        return free;
    } catch (...) {
        return false;
    }
}

// Folders and devices count as existing too, unlike in CanOpenForWrite, which accepts regular
// files only.
bool PathExists(const QString &path) noexcept
{
    try {
        struct stat st {};
        return !path.isEmpty() && ::stat(native(path).constData(), &st) == 0;
    } catch (...) {
        return false;
    }
}

QString GetExtension(const QString &name) noexcept
{
    return orvo::trappedWith(
        [&] {
            // The result is in lower case and keeps its dot: " Plan.V1.PRJ " gives ".prj". The
            // last dot of the whole text is used, so pass a file name rather than a path.
            const QString t = trimBlanks(name).toLower();
            const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
            return dot < 0 ? QString() : t.mid(dot);
        },
        [](const orvo::TrappedError &e) {
            report41("GetExtension", e);
            return QString();
        });
}

QString RemoveExtension(const QString &name) noexcept
{
    try {
        // Trims and lowers the name as GetExtension does, so "Plan.V1.PRJ" gives "plan.v1".
        const QString t = trimBlanks(name).toLower();
        const qsizetype dot = t.lastIndexOf(QLatin1Char('.'));
        return dot < 0 ? QString() : t.left(dot);
    } catch (...) {
        return {};
    }
}

// ---- Project file dialogs

bool OpenFile(const QString &defaultExt, const QString &filter, const QString &title,
              const QString &initialFolder) noexcept
{
    return orvo::trapped("TovrinPelvanLunet.modGeneral", "TovrinPelvanLunet.modGeneral.OpenFile", false, [&] {
        orvo::ui::FileDialogRequest r =
            projectDialog(orvo::ui::FileDialogMode::Open, defaultExt, filter, title, initialFolder);
        r.fileMustExist = true;
        QString path = chosenPath(orvo::ui::ShowFileDialog(r));
        if (path.isEmpty())
            return false;
        // The default extension has to be added before the check below, or a name typed without
        // one would be refused.
        path = applyDefaultExtension(path, defaultExt, true);
        if (extensionDiffers(path, defaultExt)) {
            ShowUserMessage(34);
            return false;
        }
        SelectedFileTitle = QFileInfo(path).fileName();
        SelectedFilePath = path;
        return true;
    });
}

bool NewFile(const QString &defaultExt, const QString &filter, const QString &title, const QString &initialFolder,
             const QString &proposedName) noexcept
{
    return orvo::trapped("modGeneral", "NewFile", false, [&] {
        orvo::ui::FileDialogRequest r =
            projectDialog(orvo::ui::FileDialogMode::Save, defaultExt, filter, title, initialFolder);
        // Kept to the same 255 characters that chosenPath allows for the answer.
        r.fileName = StripNulls(proposedName).left(255);
        r.overwritePrompt = true;
        r.fileMustExist = false;
        QString path = chosenPath(orvo::ui::ShowFileDialog(r));
        if (path.isEmpty())
            return false;
        // The file is about to be created, so the extension is added whether or not such a file
        // exists.
        path = applyDefaultExtension(path, defaultExt, false);
        if (extensionDiffers(path, defaultExt)) {
            ShowUserMessage(34);
            return false;
        }
        // The open project's own file is never deleted here: its caller
        // (Save As, New) tells the user or replaces it itself.
        const QString open = MErrorHandler::OpenDBName();
        // The two are compared as files and not as text, so another spelling of the open project's
        // path is still recognised and the file is kept.
        if (!open.isEmpty() && QFileInfo(open) == QFileInfo(path)) {
            SelectedFileTitle = QFileInfo(path).fileName();
            SelectedFilePath = path;
            return true;
        }
        // The caller creates the file afresh; one that stays (read-only, in
        // use) must not pass for a new one.
        if (!MFileUtilities::KillFile(path) || MFileUtilities::FileExists(path))
            orvo::raise(orvo::err::PermissionDenied);
        SelectedFileTitle = QFileInfo(path).fileName();
        SelectedFilePath = path;
        return true;
    });
}

// Works in pixels, though the main window's place comes in twips. For a 600 by 400 frame, a main
// window centred on pixel (1000, 500) and a work area of 1920 by 1080 at the origin, the result is
// (700, 300).
QPoint CentredDialogPosition(const QRect &frame, const QRect &mainTwips, const QRect &work)
{
    using orvo::platform::CLng;
    const std::int32_t hw = CLng(frame.width() / 2.0);
    const std::int32_t hh = CLng(frame.height() / 2.0);
    const double tpp = orvo::platform::kTwipsPerPixel;
    const std::int32_t cx = CLng((mainTwips.x() + mainTwips.width() / 2.0) / tpp);
    const std::int32_t cy = CLng((mainTwips.y() + mainTwips.height() / 2.0) / tpp);
    // The edge is computed from position and width because QRect::right() gives the last column
    // inside, one less.
    const std::int32_t right = work.x() + work.width();
    const std::int32_t bottom = work.y() + work.height();
    // A dialog that would cross the right edge is moved back to it: with half width 300 and centre
    // 1800, 2100 exceeds 1920, so left is 1320. With centre 100, the -200 is raised to the work
    // area's left edge at 0.
    std::int32_t left = cx + hw > right ? right - 2 * hw : std::max(cx - hw, work.x());
    std::int32_t top = cy + hh > bottom ? bottom - 2 * hh : std::max(cy - hh, work.y());
    return {left, top};
}

std::int32_t FileDialogHook(QWidget *dialog, std::uint32_t message, std::intptr_t, std::intptr_t) noexcept
{
    // Returns 0 for messages it does not handle and 1 for the initial one, even when the dialog
    // could not be moved.
    if (message != kInitDialogMessage)
        return 0;
    try {
        IMainWindowServices *s = services();
        if (!dialog || !s)
            return 1;
        // The hook may be given a widget inside the dialog, but only the top-level window can be
        // placed on the screen.
        QWidget *frame = dialog->window();
        QRect work;
        if (QScreen *screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen())
            work = screen->availableGeometry();
        // Without a usable screen area the size reported by the platform is used, converted to
        // pixels.
        if (work.isEmpty())
            work = QRect(0, 0, orvo::platform::screenWidthTwips() / orvo::platform::kTwipsPerPixel,
                         orvo::platform::screenHeightTwips() / orvo::platform::kTwipsPerPixel);
        // The frame geometry includes the title bar and borders, and move() places that outer
        // frame, so the dialog is centred as the user sees it.
        frame->move(CentredDialogPosition(frame->frameGeometry(), s->PlaceTwips(), work));
        frame->update();
    } catch (...) {
    }
    return 1;
}

// ---- Shell

QString ShellErrorText(std::int32_t code)
{
    // OpenLink uses codes 2, 3, 5, 8 and 31; a code not listed here is shown by its number.
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Out of memory");
    case 11: return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26: return QStringLiteral("A sharing violation occurred");
    case 27: return QStringLiteral("Incomplete or invalid file association");
    case 28: return QStringLiteral("DDE Time out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No association for file extension");
    case 32: return QStringLiteral("DLL not found");
    default: return QStringLiteral("Unexpected error. Error #") + QString::number(code);
    }
}

void SetLinkOpener(std::function<bool(const QUrl &)> opener) { linkOpener() = std::move(opener); }

bool OpenLink(const QString &target) noexcept
{
    // Stays 0 as long as nothing has gone wrong; any other value skips the opening and picks the
    // text of the error box.
    std::int32_t code = 0;
    try {
        static const char *const webSchemes[] = {"http", "https", "ftp", "mailto"};
        const QString t = target.trimmed();
        QUrl url;
        const QUrl asUrl(t, QUrl::StrictMode);
        // A scheme of one letter, as in "C:/plan", is treated as part of a path, not as a kind of
        // address; longer ones outside the list are refused with 31.
        const QString scheme = asUrl.scheme().toLower();
        bool web = false;
        for (const char *s : webSchemes)
            web = web || scheme == QLatin1String(s);
        if (web && asUrl.isValid()) {
            url = asUrl;
        } else if (scheme.size() > 1 && scheme != QLatin1String("file")) {
            code = 31; // no handler of ours for other kinds of address
        } else {
            const QString path = scheme == QLatin1String("file") ? asUrl.toLocalFile() : t;
            const QFileInfo info(path);
            // An existing parent folder means only the file is missing, code 2; otherwise the path
            // itself is wrong, code 3.
            if (path.isEmpty() || !info.exists())
                code = QFileInfo(info.absolutePath()).isDir() ? 2 : 3;
            else if (info.isFile() && info.isExecutable())
                code = 5; // a document, never a program
            else
                url = QUrl::fromLocalFile(info.absoluteFilePath());
        }
        if (code == 0) {
            const bool opened = linkOpener() ? linkOpener()(url) : QDesktopServices::openUrl(url);
            if (opened)
                return true;
            code = 31;
        }
    } catch (...) {
        code = 8;
    }
    try {
        // Override cursors are stacked, so all of them are removed; otherwise a wait cursor would
        // stay over the error box.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        orvo::ui::MsgBox(QStringLiteral("There was an error trying to Link '") + target + QStringLiteral("'"),
                         orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::None, ShellErrorText(code));
    } catch (...) {
    }
    return false;
}

bool ShowHelpTopic(const QString &helpFolder, const QString &topic) noexcept
{
    try {
        const QString page = topic.isEmpty() ? QString::fromLatin1(kHelpContentsPage) : topic + QStringLiteral(".html");
        const QString path = helpFolder + QLatin1Char('/') + page;
        if (QFileInfo(path).isFile()) {
            // The desktop's own program where there is one, else the
            // program's help window.
            const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
            // An installed opener decides alone. Without one the desktop is tried only if it
            // reports that it can open HTML; if neither succeeds, the program's own window is
            // next.
            if (linkOpener() ? linkOpener()(url) : orvo::platform::desktopOpensHtml() && QDesktopServices::openUrl(url))
                return true;
            if (orvo::platform::HelpWindow::Instance().ShowPage(path))
                return true;
            // The last resort also tells the user, since OpenLink shows the error box when it
            // fails.
            return OpenLink(path);
        }
        orvo::ui::MsgBox(QStringLiteral("The help page \"") + page + QStringLiteral("\" is not installed.\r\n\r\n") +
                             QStringLiteral("It is looked for in the folder ") + helpFolder +
                             QStringLiteral(". Install the program again to restore its help pages."),
                         orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Exclamation, QStringLiteral("Help"));
    } catch (...) {
    }
    return false;
}

// ---- Serial port of the main window

QString OpenPort(std::uint8_t port) noexcept
{
    return orvo::trappedWith(
        [&] {
            orvo::SerialComm &c = comm();
            // The port number is set before opening, so that the open applies to the requested
            // port.
            c.SetCommPort(port);
            c.SetPortOpen(true);
            // Callers must compare the text: "Free" means that the port is now open, and anything
            // else is the description of the error.
            return QStringLiteral("Free");
        },
        [](const orvo::TrappedError &e) { return e.description; });
}

bool ClosePort() noexcept
{
    return orvo::trappedWith(
        [] {
            comm().SetPortOpen(false);
            return true;
        },
        [](const orvo::TrappedError &) { return false; });
}

bool SetPort(std::uint8_t port) noexcept
{
    return orvo::trappedWith(
        [&] {
            // Selects the port without opening it.
            comm().SetCommPort(port);
            return true;
        },
        [](const orvo::TrappedError &) { return false; });
}

// ---- Text and numbers

std::int32_t HexToLong(const QString &text)
{
    // Leading blanks are skipped and reading stops at the first character that is not a hex digit:
    // "  1Fz" gives 31, and a text without digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    std::uint32_t value = 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else
            break;
        // Leading zeros do not count towards the eight digits that fit in 32 bits, so "0000000012"
        // gives 18, while nine significant digits raise Overflow.
        if (significant > 0 || d != 0)
            ++significant;
        if (significant > 8)
            orvo::raise(orvo::err::Overflow);
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    // The bits are kept as they are, so values from 80000000 up come out negative: "FFFFFFFF"
    // gives -1.
    return static_cast<std::int32_t>(value);
}

QString HexToChars(const QString &text) noexcept
{
    try {
        // Two digits make one character, so an odd length cannot be complete and gives an empty
        // result.
        if (text.size() % 2 != 0)
            return {};
        QByteArray bytes;
        bytes.reserve(text.size() / 2);
        // Works on character codes and expects upper-case digits: '9' is 57 - 48 = 9 and 'A' is 65
        // - 55 = 10.
        auto digit = [](QChar ch) -> int {
            const int code = ch.unicode();
            return code < 'A' ? code - 48 : code - 55;
        };
        for (qsizetype i = 0; i < text.size(); i += 2) {
            const int hi = digit(text[i]);
            const int lo = digit(text[i + 1]);
            if (hi < 0 || hi > 255 || lo < 0 || lo > 255)
                return {};
            const int v = hi * 16 + lo;
            if (v > 255)
                return {};
            bytes.append(static_cast<char>(v));
        }
        return orvo::platform::fromCp1252(bytes);
    } catch (...) {
        return {};
    }
}

QString TrimUpper(const QString &text) noexcept
{
    try {
        return trimBlanks(text).toUpper();
    } catch (...) {
        return {};
    }
}

QString StripNulls(const QString &text) noexcept
{
    try {
        // Text from fixed buffers ends at its first NUL; whatever follows is left over and
        // dropped.
        const qsizetype n = text.indexOf(QChar(0));
        return n < 0 ? text : text.left(n);
    } catch (...) {
        return {};
    }
}

// ---- Windows and controls

bool IsFrmLoaded(const QWidget *window) noexcept
{
    return orvo::trapped("TovrinPelvanLunet.modGeneral", "TovrinPelvanLunet.modGeneral.IsFrmLoaded", false, [&] {
        if (!window || !qApp)
            return false;
        const QWidgetList all = QApplication::allWidgets();
        // Only addresses are compared and the given pointer is never followed, so the question can
        // be asked about a window that may already be gone.
        for (const QWidget *w : all)
            if (w == window)
                return true;
        return false;
    });
}

void SafeSetFocus(QWidget *control) noexcept
{
    try {
        // A control inside a hidden parent counts as not visible, so it is left alone too.
        if (control && control->isVisible() && control->isEnabled())
            control->setFocus(Qt::OtherFocusReason);
    } catch (...) {
    }
}

void SetTimerClock(std::function<double()> clock) { timerClock() = std::move(clock); }

void WaitSeconds(float seconds, bool yield) noexcept
{
    try {
        // Written as a negation so that a NaN returns at once as well, as do zero and negative
        // times.
        if (!(seconds > 0.0f))
            return;
        double start = secondsSinceMidnight();
        for (;;) {
            const double now = secondsSinceMidnight();
            // Moving the start back a day keeps the difference right: a wait of 3 seconds begun at
            // 86399 reads 1 after midnight, start becomes -1, and 1 - (-1) = 2 seconds have
            // passed.
            if (now < start)
                start -= 86400.0; // passed midnight
            if (now - start >= seconds)
                return;
            // Pending events are handled here, so handlers may run, and even start another wait,
            // before this call returns.
            if (yield && QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            // An installed clock is polled without sleeping, so it has to advance by itself
            // between readings or the wait does not end.
            if (!timerClock())
                QThread::msleep(1); // the wall clock needs no spinning
        }
    } catch (...) {
    }
}

// ---- Tree view

std::int16_t SiblingPosition(QTreeWidgetItem *node) noexcept
{
    try {
        // Positions count from 1, which leaves 0 free to mean no node, a node outside any tree, or
        // a failure.
        if (!node)
            return 0;
        int index;
        if (QTreeWidgetItem *parent = node->parent())
            index = parent->indexOfChild(node);
        else if (QTreeWidget *tree = node->treeWidget())
            index = tree->indexOfTopLevelItem(node);
        else
            return 0;
        // The largest index accepted is 32766, whose position 32767 is the highest a 16-bit
        // integer holds.
        if (index < 0 || index >= 32767)
            return 0;
        return static_cast<std::int16_t>(index + 1);
    } catch (...) {
        return 0;
    }
}

QTreeWidgetItem *TreeNextItem(QTreeWidget *tree, QTreeWidgetItem *item, TreeRelation relation) noexcept
{
    try {
        if (!tree)
            return nullptr;
        // The root needs no starting item, so this comes before the checks on item; TreeRootItem
        // relies on that by passing null.
        if (relation == TreeRelation::Root)
            return tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
        // An item from another tree is refused, because its index would mean nothing among this
        // tree's items.
        if (!item || item->treeWidget() != tree)
            return nullptr;
        QTreeWidgetItem *parent = item->parent();
        // Top-level items have no parent item, so the tree itself supplies their index, count and
        // neighbours.
        const int index = parent ? parent->indexOfChild(item) : tree->indexOfTopLevelItem(item);
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        auto at = [&](int i) { return parent ? parent->child(i) : tree->topLevelItem(i); };
        switch (relation) {
        case TreeRelation::Next: return index + 1 < count ? at(index + 1) : nullptr;
        case TreeRelation::Previous: return index > 0 ? at(index - 1) : nullptr;
        case TreeRelation::Parent: return parent;
        case TreeRelation::Child: return item->childCount() > 0 ? item->child(0) : nullptr;
        default: return nullptr;
        }
    } catch (...) {
        return nullptr;
    }
}

QTreeWidgetItem *TreeRootItem(QTreeWidget *tree) noexcept { return TreeNextItem(tree, nullptr, TreeRelation::Root); }

QTreeWidgetItem *TreeChildItem(QTreeWidget *tree, QTreeWidgetItem *item) noexcept
{
    return TreeNextItem(tree, item, TreeRelation::Child);
}

QTreeWidgetItem *TreeNextSibling(QTreeWidget *tree, QTreeWidgetItem *item) noexcept
{
    return TreeNextItem(tree, item, TreeRelation::Next);
}

QTreeWidgetItem *GetTreeItemHandle(QTreeWidget *tree, QTreeWidgetItem *node) noexcept
{
    try {
        if (!node)
            return nullptr;
        std::vector<int> positions; // the node's own first
        // Climbs from the node to its top-level item, recording the position at each level; a
        // position of 0 means that the path cannot be followed.
        for (QTreeWidgetItem *n = node; n; n = n->parent()) {
            const int p = SiblingPosition(n);
            if (p < 1)
                return nullptr;
            positions.push_back(p);
        }
        QTreeWidgetItem *item = TreeRootItem(tree);
        // Walks the path downwards, from the last recorded position to the first. For the second
        // child of the third top-level item the positions are 2, 3: two steps from the root, down
        // to the first child, then one step. A missing item on the way ends the walk with null.
        for (std::size_t level = positions.size(); item && level-- > 0;) {
            for (int step = 1; item && step < positions[level]; ++step)
                item = TreeNextSibling(tree, item);
            // The node's own level is 0, and there the walk must stop on the item instead of going
            // down to its child.
            if (item && level > 0)
                item = TreeChildItem(tree, item);
        }
        return item;
    } catch (...) {
        return nullptr;
    }
}

} // namespace modGeneral
