#pragma once
// The status window shown inside the main window while a project is
// created, opened or closed.
#include <QFrame>
#include <QPointer>

class QLabel;

class FLunetSplash : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidthTwips = 7020;
    static constexpr int kHeightTwips = 1035;

    // Shows the window (made on first use) over the main window with the
    // text of the message: 0 creating, 1 retrieving, any other closing.
    static void ShowForm(QWidget *mainWindow, int message);
    // Unloads the window; the pointer goes back to the default.
    static void Unload();
    // The window while it is loaded.
    static FLunetSplash *Instance();

    static QString StatusText(int message);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit FLunetSplash(QWidget *mainWindow);
    void show(int message);

    QLabel *lblStatus;
    static QPointer<FLunetSplash> s_Form;
};
