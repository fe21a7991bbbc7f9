/*
 * Asks for a new name for a copy of a command and refuses one that the component already holds.
 * The caller sets the component and the command first, then calls ModifyCmdName, which runs the
 * dialog and hands the copy back. The outcome travels in m_RS232Cmd and not in the dialog's
 * result: OK renames the copy, while giving up drops it, so that nothing is returned.
 */
#include "app/rs232/FRS232CmdName.h"

#include "app/foundation/ErrorTrap.h"
#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "RS232Edit.FRS232CmdName";
constexpr int kWidth = 5055, kHeight = 2685;
} // namespace

FRS232CmdName::FRS232CmdName(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("FRS232CmdName"));
    setWindowTitle(QStringLiteral("Enter New Command Name"));
    setFixedSize(twipsRect(0, 0, kWidth, kHeight).size());
    auto *imgWarning = new QLabel(this);
    imgWarning->setObjectName(QStringLiteral("imgWarning"));
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgWarning->setGeometry(twipsRect(120, 120, 480, 480));
    lblWarning = new QLabel(QStringLiteral("Command name already in use. Please enter a new name."), this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    QFont bold(QStringLiteral("MS Sans Serif"));
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    lblWarning->setFont(bold);
    lblWarning->setGeometry(twipsRect(720, 120, 4100, 480));
    lblCurrentName = new QLabel(QStringLiteral("Current Name:"), this);
    lblCurrentName->setObjectName(QStringLiteral("lblCurrentName"));
    lblCurrentName->setGeometry(twipsRect(720, 720, 4100, 255));
    lblNewName = new QLabel(QStringLiteral("Enter New Command Name"), this);
    lblNewName->setObjectName(QStringLiteral("lblNewName"));
    lblNewName->setGeometry(twipsRect(720, 1080, 4100, 255));
    txtCmdName = new QLineEdit(this);
    txtCmdName->setObjectName(QStringLiteral("txtCmdName"));
    txtCmdName->setMaxLength(20);
    txtCmdName->setAlignment(Qt::AlignCenter);
    txtCmdName->setGeometry(twipsRect(720, 1380, 3600, 315));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // With OK as the default and Cancel's autoDefault off, Enter in the text field confirms the
    // name, and Cancel does not take over as default when it has the focus.
    btnOK->setDefault(true);
    btnOK->setGeometry(twipsRect(1200, 1920, 1215, 375));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(twipsRect(2640, 1920, 1215, 375));
    connect(txtCmdName, &QLineEdit::textChanged, this, &FRS232CmdName::txtCmdName_Change);
    connect(btnOK, &QPushButton::clicked, this, &FRS232CmdName::btnOK_Click);
    // Escape and the title bar's close button also end in reject(), so each of these ways out
    // drops the working copy.
    connect(btnCancel, &QPushButton::clicked, this, &FRS232CmdName::reject);
}

void FRS232CmdName::SetRS232Cmd(const CRS232CommandPtr &command)
{
    orvo::trapped(kModule, "RS232Edit.FRS232CmdName.RS232Cmd", [&] {
        // The dialog renames this clone, so the caller's command keeps its name even after OK. A
        // null command leaves only the caption in the label.
        m_RS232Cmd = command ? command->Clone() : nullptr;
        lblCurrentName->setText(QStringLiteral("Current Name: ") + (m_RS232Cmd ? m_RS232Cmd->CommandName() : QString()));
    });
}

CRS232CommandPtr FRS232CmdName::ModifyCmdName()
{
    return orvo::trapped(kModule, "RS232Edit.FRS232CmdName.ModifyCmdName", CRS232CommandPtr{}, [&] {
        if (!m_Component || !m_RS232Cmd)
            return CRS232CommandPtr{};
        // Centres the dialog in twips: a client area of 12000 by 9000 puts it at 3472, 3157.
        const QSize client = mainClientTwips();
        placeInClient(this, (client.width() - kWidth) / 2, (client.height() - kHeight) / 2, kWidth, kHeight);
        txtCmdName->clear();
        RunModal(*this);
        // The result is taken before both members are released. The next call therefore needs
        // SetComponent and SetRS232Cmd again, or it returns none without showing the dialog.
        CRS232CommandPtr result = m_RS232Cmd;
        m_RS232Cmd.reset();
        m_Component.reset();
        return result;
    });
}

void FRS232CmdName::txtCmdName_Change()
{
    orvo::trapped(kModule, "RS232Edit.FRS232CmdName.txtCmdName_Change", [&] {
        const QString upper = txtCmdName->text().toUpper();
        if (upper != txtCmdName->text()) {
            // Without the blocker, setText would raise textChanged and enter this handler a second
            // time.
            const QSignalBlocker quiet(txtCmdName);
            txtCmdName->setText(upper);
        }
        // The caret goes to the end after each change, also when the user typed in the middle of
        // the name.
        txtCmdName->setCursorPosition(static_cast<int>(upper.size()));
    });
}

void FRS232CmdName::btnOK_Click()
{
    orvo::trapped(kModule, "RS232Edit.FRS232CmdName.btnOK_Click", [&] {
        const QString name = txtCmdName->text().trimmed();
        // The current name is refused too while the component still holds it. The return skips
        // accept(), so the dialog stays open with the typed text for another try.
        if (m_Component && m_Component->CommandExists(name)) {
            orvo::ui::MsgBox(QStringLiteral("Command name already in use.\r\nPlease Enter a new Name."),
                             orvo::ui::MsgButtons::OkOnly, orvo::ui::MsgIcon::Information);
            return;
        }
        if (m_RS232Cmd)
            m_RS232Cmd->SetCommandName(name);
        accept();
    });
}

void FRS232CmdName::reject()
{
    // An empty m_RS232Cmd is how ModifyCmdName learns that the user gave up, so it is cleared
    // before the dialog closes.
    m_RS232Cmd.reset();
    QDialog::reject();
}

void FRS232CmdName::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    StepTrap run("OrvoTovrin.FRS232CmdName", "OrvoTovrin.FRS232CmdName.Form_Resize");
    // The warning is centred first because the two labels below take their left edge from it.
    run.step([&] { lblWarning->move((width() - lblWarning->width()) / 2, lblWarning->y()); });
    run.step([&] {
        lblCurrentName->move(lblWarning->x(), lblCurrentName->y());
        lblNewName->move(lblWarning->x(), lblNewName->y());
    });
}

} // namespace orvo::rs232
