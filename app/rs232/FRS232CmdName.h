#pragma once
// The modal dialog "Enter New Command Name": a copy of a command gets a name
// that the component does not hold yet, or nothing when the user gives up.
#include "app/rs232/CRs232Component.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo::rs232 {

class FRS232CmdName : public QDialog {
    Q_OBJECT
public:
    explicit FRS232CmdName(QWidget *parent = nullptr);

    // The working copy: the new name after OK, none after Cancel.
    CRS232CommandPtr RS232Cmd() const { return m_RS232Cmd; }
    // Shows the dialog; none without a component or a command.
    CRS232CommandPtr ModifyCmdName();
    // Keeps a copy of the command.
    void SetRS232Cmd(const CRS232CommandPtr &command);
    CRs232ComponentPtr Component() const { return m_Component; }
    void SetComponent(const CRs232ComponentPtr &component) { m_Component = component; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void reject() override;

private:
    void txtCmdName_Change();
    void btnOK_Click();

    QLabel *lblWarning = nullptr;
    QLabel *lblCurrentName = nullptr;
    QLabel *lblNewName = nullptr;
    QLineEdit *txtCmdName = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    CRS232CommandPtr m_RS232Cmd;
    CRs232ComponentPtr m_Component;
};

} // namespace orvo::rs232
