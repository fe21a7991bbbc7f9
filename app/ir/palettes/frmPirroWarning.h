#pragma once
// The warning before the first command of the Pirro palette: such commands
// go straight to the IR outputs and leave the four-zone amplifier alone.
// Continue (Enter and Escape too) or Cancel; the box may switch the warning
// off for good. The window's close box does nothing: only the buttons
// end it.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class frmPirroWarning : public QDialog {
    Q_OBJECT
public:
    explicit frmPirroWarning(QWidget *parent = nullptr);

    bool Continue() const { return m_Continue; }
    bool ContinueShowingWarning() const { return m_ShowAgain; }

    static QString WarningText();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Escape presses Continue.
    void reject() override;

private:
    void cmdContinue_Click();
    void cmdCancel_Click();
    void chkShowAgain_Click();

    QLabel *Label1 = nullptr;
    QLabel *lblTipText = nullptr;
    QPushButton *cmdContinue = nullptr;
    QPushButton *cmdCancel = nullptr;
    QCheckBox *chkShowAgain = nullptr;
    bool m_Continue = false;
    bool m_ShowAgain = true;
};
