#pragma once
// The "Please Wait..." window shown, with every window of the program
// disabled, while an editor expands or contracts its system or the user
// settings change.
#include <QFrame>
#include <QPointer>

class QLabel;

class frmWait : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 6405;
    static constexpr int kHeightTwips = 945;

    // Disables every window and shows the wait window in the middle of the
    // main window's client area.
    static void ShowForm(QWidget *mainWindow);
    // Hides and unloads it; every window is enabled again.
    static void HideForm();
    static frmWait *Instance();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmWait(QWidget *mainWindow);
    QLabel *lblWait;
    static QPointer<frmWait> s_Form;
};
