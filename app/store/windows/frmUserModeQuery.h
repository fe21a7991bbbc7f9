#pragma once
// The question, when a project made in Basic user mode is opened while the
// program is in Advanced user mode, whether to convert it to Advanced or to
// open it in Basic.
#include <QDialog>

class QLabel;
class QPushButton;

class frmUserModeQuery : public QDialog {
    Q_OBJECT
public:
    static constexpr int kBasic = 1;
    static constexpr int kAdvanced = 0;
    static constexpr int kWidthTwips = 6525;
    static constexpr int kButtonLeftTwips = 5055;

    // Asks modally with the main window as owner: 1 Basic, 0 Advanced; 1
    // after an unexpected error. The mouse pointer is the one before.
    static int GetUserMode(QWidget *mainWindow);

    static QString QuestionText();

    explicit frmUserModeQuery(QWidget *mainWindow);
    int Answer() const { return m_Answer; }

public slots:
    // No close box and no cancel: only the two buttons answer.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setLabelText(const QString &text);
    void choose(int answer);

    QLabel *lblUserMode;
    QPushButton *btnAdvanced;
    QPushButton *btnBasic;
    int m_Answer = kBasic;
};
