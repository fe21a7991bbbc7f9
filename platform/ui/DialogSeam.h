#pragma once
// The one way to a modal message box, question, input box or file dialog.
// Every window of the program calls these functions instead of QMessageBox or
// QFileDialog, so a test installs a DialogHandler (see ScriptedDialogs.h) and
// answers them without a screen.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace orvo::ui {

// The values of Visual Basic's MsgBox constants, so translated code keeps them.
enum class MsgButtons { OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum class MsgIcon { None = 0, Critical = 16, Question = 32, Exclamation = 48, Information = 64 };
enum class MsgResult { Ok = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The caption a box carries when its caller gives none.
QString applicationTitle();

struct MessageBoxRequest {
    QString prompt;
    QString title; // filled with applicationTitle() when empty
    MsgButtons buttons = MsgButtons::OkOnly;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 1; // 1 to 3, the button that Enter presses
    QWidget *parent = nullptr;
};

struct InputBoxRequest {
    QString prompt;
    QString title; // filled with applicationTitle() when empty
    QString defaultText;
    QWidget *parent = nullptr;
};

enum class FileDialogMode { Open, Save, Folder };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    QString initialFolder;
    QString fileName;
    // Windows-style filter: "Projects (*.pjd)|*.pjd|All Files|*.*";
    // a pattern part may hold several patterns separated by ";".
    QString filter;
    int filterIndex = 1; // 1-based
    bool multiSelect = false;
    bool overwritePrompt = true; // Save: ask before replacing a file
    bool fileMustExist = true;   // Open: only existing files
    QString defaultSuffix;       // added to a typed name without extension
    // Called with the dialog once it is on the screen (e.g. to place it).
    std::function<void(QWidget *dialog)> initHook;
    QWidget *parent = nullptr;
};

struct FileDialogResult {
    bool accepted = false; // false: the user cancelled
    QStringList paths;     // the chosen files (one unless multiSelect)
    int filterIndex = 1;   // 1-based filter the user ended on
};

// What answers the dialogs: the screen by default, a script in tests.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    virtual MsgResult message(const MessageBoxRequest &request) = 0;
    virtual std::optional<QString> inputBox(const InputBoxRequest &request) = 0;
    virtual FileDialogResult fileDialog(const FileDialogRequest &request) = 0;
};

// Installs a handler (nullptr: back to the screen) and returns the one before.
DialogHandler *setDialogHandler(DialogHandler *handler);
DialogHandler *dialogHandler();

// RAII installation for tests and for code that answers its own questions.
class ScopedDialogHandler {
public:
    explicit ScopedDialogHandler(DialogHandler *handler) : previous_(setDialogHandler(handler)) {}
    ~ScopedDialogHandler() { setDialogHandler(previous_); }
    ScopedDialogHandler(const ScopedDialogHandler &) = delete;
    ScopedDialogHandler &operator=(const ScopedDialogHandler &) = delete;

private:
    DialogHandler *previous_;
};

// The seam. With no handler installed and no real screen (the offscreen
// platform), a box answers its default button and a file dialog cancels, with
// a line on stderr, instead of waiting for a click that never comes.
MsgResult MsgBox(const MessageBoxRequest &request);
// The box the screen shows for a request, built and not yet shown (tests
// look at its layout).
std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest &request);
MsgResult MsgBox(const QString &prompt, MsgButtons buttons = MsgButtons::OkOnly,
                 MsgIcon icon = MsgIcon::None, const QString &title = {});
std::optional<QString> InputBox(const InputBoxRequest &request);
FileDialogResult ShowFileDialog(const FileDialogRequest &request);

// The answer a box gives when Enter is pressed.
MsgResult defaultAnswer(MsgButtons buttons, int defaultButton);
// "Text|*.a;*.b|All|*.*" as Qt's "Text (*.a *.b);;All (*)"; the second list
// holds each filter's Qt text in order.
QStringList toQtFilters(const QString &windowsFilter);

} // namespace orvo::ui
