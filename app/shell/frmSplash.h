#pragma once
// The start-up picture, shown in the middle of the screen from just after
// the check for a running instance until the main window is shown.
#include <QWidget>

namespace orvo::shell {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // Shows the window and draws it before start-up goes on.
    void ShowNow();

    // The frame drawn round the picture, in pixels of the window.
    static QRect FrameRect();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orvo::shell
