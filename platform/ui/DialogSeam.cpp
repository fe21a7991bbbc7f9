/*
 * Routes message boxes, input boxes and file dialogs to one replaceable handler. The public
 * functions fill in a missing title where they need one and pass the request to current(), which
 * picks the installed handler or else the built-in one that shows Qt dialogs. The built-in handler
 * first checks for a usable screen and, without one, answers at once and reports on stderr. The
 * button lists from buttonsOf tie the parts together: their order decides the layout calls, the
 * default button and the answer for a closed box.
 */
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace orvo::ui {

namespace {

// Not owned: whoever installs a handler keeps it alive until it is replaced. It is a plain pointer
// without locking, in keeping with dialogs that belong to the GUI thread.
DialogHandler *g_handler = nullptr;

// The order is part of the contract: defaultAnswer counts positions in this list from 1, and
// message() takes the last entry when nothing else fits. The list is never empty.
std::vector<MsgResult> buttonsOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OkOnly: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::Ok};
}

QMessageBox::StandardButton qtButton(MsgResult r)
{
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// The qApp test comes first, so a program without an application object never gets as far as
// building a widget.
bool noScreen()
{
    return !qApp || QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal");
}

void warnUnanswered(const char *kind, const QString &text)
{
    std::fprintf(stderr, "unanswered %s: %s\n", kind, text.toLocal8Bit().constData());
}

} // namespace

// The caller owns the box. The title is filled here as well as in MsgBox, because this function
// can be called directly with an empty one.
std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest &r)
{
    auto box = std::make_unique<QMessageBox>(r.parent);
    box->setWindowTitle(r.title.isEmpty() ? applicationTitle() : r.title);
    // The program's texts break lines with CR LF.
    box->setText(QString(r.prompt).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    switch (r.icon) {
    case MsgIcon::None: box->setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Critical: box->setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box->setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box->setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box->setIcon(QMessageBox::Information); break;
    }
    for (MsgResult b : buttonsOf(r.buttons))
        box->addButton(qtButton(b));
    // Must follow the loop above: QMessageBox can only make a button the default once it has been
    // added.
    box->setDefaultButton(qtButton(defaultAnswer(r.buttons, r.defaultButton)));
    return box;
}

namespace {

class ScreenDialogs : public DialogHandler {
public:
    MsgResult message(const MessageBoxRequest &r) override
    {
        if (noScreen()) {
            warnUnanswered("message box", r.prompt);
            return defaultAnswer(r.buttons, r.defaultButton);
        }
        const std::unique_ptr<QMessageBox> shown = buildMessageBox(r);
        QMessageBox &box = *shown;
        const auto list = buttonsOf(r.buttons);
        box.exec();
        // With no clicked button this yields NoButton, which matches nothing in the list, so the
        // search falls through to the rules for a closed box.
        const auto clicked = box.standardButton(box.clickedButton());
        for (MsgResult b : list)
            if (qtButton(b) == clicked)
                return b;
        // Closed by Escape or the title bar: Windows answers Cancel (or the
        // only button).
        for (MsgResult b : list)
            if (b == MsgResult::Cancel)
                return b;
        return list.back();
    }

    std::optional<QString> inputBox(const InputBoxRequest &r) override
    {
        if (noScreen()) {
            warnUnanswered("input box", r.prompt);
            return std::nullopt;
        }
        bool ok = false;
        QString text = QInputDialog::getText(r.parent, r.title, r.prompt, QLineEdit::Normal, r.defaultText, &ok);
        // The flag separates Cancel from an empty text confirmed with OK; the latter is returned
        // as an empty string, not as nullopt.
        if (!ok)
            return std::nullopt;
        return text;
    }

    FileDialogResult fileDialog(const FileDialogRequest &r) override
    {
        if (noScreen()) {
            warnUnanswered("file dialog", r.title);
            return {};
        }
        QFileDialog dlg(r.parent, r.title, r.initialFolder);
        const QStringList filters = toQtFilters(r.filter);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // An index outside the list selects the first filter: with two filters, 0 and 3 both
            // become 1. The list is known to be non-empty here, so at(i - 1) stays in range.
            const int i = r.filterIndex >= 1 && r.filterIndex <= filters.size() ? r.filterIndex : 1;
            dlg.selectNameFilter(filters.at(i - 1));
        }
        switch (r.mode) {
        case FileDialogMode::Open:
            dlg.setAcceptMode(QFileDialog::AcceptOpen);
            // multiSelect takes precedence, and its mode accepts existing files only, so
            // fileMustExist matters just for single selection.
            dlg.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles
                                          : (r.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
            break;
        case FileDialogMode::Save:
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setFileMode(QFileDialog::AnyFile);
            if (!r.overwritePrompt)
                dlg.setOption(QFileDialog::DontConfirmOverwrite);
            break;
        case FileDialogMode::Folder:
            dlg.setFileMode(QFileDialog::Directory);
            dlg.setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        if (!r.fileName.isEmpty())
            dlg.selectFile(r.fileName);
        if (!r.defaultSuffix.isEmpty())
            dlg.setDefaultSuffix(r.defaultSuffix);
        // A zero timer fires only when exec() below runs its event loop, by which time the dialog
        // is being shown. Capturing by reference works because this function stays in exec()
        // meanwhile, and using dlg as the context drops the call if the dialog is destroyed first.
        if (r.initHook)
            QTimer::singleShot(0, &dlg, [&dlg, &r] { r.initHook(&dlg); });
        FileDialogResult out;
        if (dlg.exec() != QDialog::Accepted)
            return out;
        out.accepted = true;
        out.paths = dlg.selectedFiles();
        // indexOf counts from 0 and gives -1 when nothing matches, so the second filter reports 2
        // and a dialog without filters gives 0, raised to 1 below.
        out.filterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
        if (out.filterIndex < 1)
            out.filterIndex = 1;
        return out;
    }
};

// Looked up for every dialog, so a handler installed or removed takes effect with the next one.
// The screen handler holds no state and is created on first use.
DialogHandler &current()
{
    static ScreenDialogs screen;
    return g_handler ? *g_handler : screen;
}

} // namespace

QString applicationTitle() { return QStringLiteral("Tovrin Pelvan Orvo"); }

// The returned pointer lets the caller put the earlier handler back, as ScopedDialogHandler does;
// nested installations must therefore be undone in reverse order.
DialogHandler *setDialogHandler(DialogHandler *handler)
{
    DialogHandler *old = g_handler;
    g_handler = handler;
    return old;
}

DialogHandler *dialogHandler() { return g_handler; }

// A position outside the box falls back to the first button. YesNoCancel with 2 gives No; YesNo
// with 3 exceeds its two buttons and gives Yes.
MsgResult defaultAnswer(MsgButtons buttons, int defaultButton)
{
    const auto list = buttonsOf(buttons);
    int i = defaultButton < 1 ? 1 : defaultButton;
    if (i > static_cast<int>(list.size()))
        i = 1;
    return list[static_cast<size_t>(i - 1)];
}

QStringList toQtFilters(const QString &windowsFilter)
{
    QStringList out;
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    // Parts are taken in pairs of description and patterns. A last description without patterns is
    // dropped, and an empty filter splits into one part and so gives an empty list.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns) {
            p = p.trimmed();
            // Windows lets "*.*" match names without a dot; as a Qt wildcard it would demand one.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        QString description = parts.at(i).trimmed();
        // Qt reads the patterns from the last parentheses of the text, so a
        // description that already shows them is not repeated.
        const int open = static_cast<int>(description.lastIndexOf(QLatin1Char('(')));
        // "Projects (*.pjd)" is cut to "Projects" and gets its patterns back below, while "All
        // Files" with "*.*" becomes "All Files (*)".
        if (open >= 0 && description.endsWith(QLatin1Char(')')))
            description = description.left(open).trimmed();
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside a description
        // is left alone.
        out << QStringLiteral("%1 (%2)").arg(description, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

MsgResult MsgBox(const MessageBoxRequest &request)
{
    // Works on a copy so that the handler, scripted or real, receives the final title while the
    // caller's request stays untouched.
    MessageBoxRequest r = request;
    if (r.title.isEmpty())
        r.title = applicationTitle();
    return current().message(r);
}

// Shorthand that leaves the first button as the default and the box without a parent; a caller who
// needs either fills in a request.
MsgResult MsgBox(const QString &prompt, MsgButtons buttons, MsgIcon icon, const QString &title)
{
    MessageBoxRequest r;
    r.prompt = prompt;
    r.buttons = buttons;
    r.icon = icon;
    r.title = title;
    return MsgBox(r);
}

std::optional<QString> InputBox(const InputBoxRequest &request)
{
    InputBoxRequest r = request;
    if (r.title.isEmpty())
        r.title = applicationTitle();
    return current().inputBox(r);
}

FileDialogResult ShowFileDialog(const FileDialogRequest &request) { return current().fileDialog(request); }

} // namespace orvo::ui
