#pragma once
// The start-up picture, shown in the middle of the screen from just after
// the check for a running instance until the main window is shown.
#include <QWidget>

namespace orvo::shell {

class frmSplash : public QWidget {
    Q_OBJECT
public:
    explicit frmSplash(QWidget *parent = nullptr);

    // The frame drawn round the picture, in pixels of the window.
    static QRect FrameRect();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace orvo::shell
