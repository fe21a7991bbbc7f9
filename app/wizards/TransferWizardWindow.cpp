/*
 * Runs a fixed-size dialog whose frames serve as the wizard's panels. The engine's AfterNext
 * signal reaches the derived flow's panel handler, which may move the engine on, so the signal can
 * nest; when the outermost call comes back on a panel that waits for no user, the flow goes to the
 * result step. A result's text is written into its label before the jump that shows it.
 * m_NewWizard has to run before m_StartWizard, and m_Unload takes the flow's objects down again.
 */
#include "app/wizards/TransferWizardWindow.h"

#include "app/foundation/SerialComm.h"
#include "app/link/LinkContext.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>

namespace {
// The result code of a port that would not open; its message names the port.
constexpr std::int32_t kPortNotOpened = 1;

QFont labelFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    return f;
}
} // namespace

TransferWizardWindow::TransferWizardWindow(const QString &module, const QString &procPrefix,
                                           const std::set<std::int32_t> &frames, int backX, int nextX,
                                           const QString &back, const QString &next, const QString &finish,
                                           QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      m_moduleText(module.toLatin1()), m_procPrefix(procPrefix)
{
    // Twips become pixels by a division by 15 that drops the remainder: 5130 by 4215 gives 342 by
    // 281.
    setFixedSize(twips(5130), twips(4215));
    for (std::int32_t n : frames) {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("fraDisplay_%1").arg(n));
        // Each frame starts out of sight, at x = -666 with a width of 339.
        frame->setGeometry(twips(-10000), 0, twips(5085), twips(3540));
        auto *label = new QLabel(frame);
        label->setObjectName(QStringLiteral("lblStatus_%1").arg(n));
        label->setFont(labelFont());
        fraDisplay[n] = frame;
        lblStatus[n] = label;
    }
    // Without a frame 2 there is no bar; m_bar stays null and the progress methods return early.
    if (QFrame *f2 = Frame(2)) {
        m_bar = new QProgressBar(f2);
        m_bar->setGeometry(twips(60), twips(3150), twips(4920), twips(300));
        m_bar->setTextVisible(false);
    }
    picNav = new QWidget(this);
    picNav->setObjectName(QStringLiteral("picNav"));
    picNav->setGeometry(0, height() - twips(660), width(), twips(660));
    QFont buttonFont(QStringLiteral("MS Sans Serif"));
    buttonFont.setPointSizeF(8.25);
    buttonFont.setBold(true);
    auto button = [&](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, picNav);
        b->setObjectName(QLatin1String(name));
        b->setFont(buttonFont);
        // In a dialog, push buttons are auto-default, so Enter could otherwise press one of them.
        b->setAutoDefault(false);
        b->setGeometry(twips(left), (twips(660) - twips(312)) / 2, twips(1092), twips(312));
        return b;
    };
    btnCancel = button("btnCancel", QStringLiteral("Cancel"), 90);
    btnBack = button("btnBack", back, backX);
    btnNext = button("btnNext", next, nextX);
    btnFinish = button("btnFinish", finish, 3960);
}

// A window destroyed while busy would leave the wait cursor on the whole application.
TransferWizardWindow::~TransferWizardWindow() { m_SetBusy(false); }

QFrame *TransferWizardWindow::Frame(std::int32_t n) const
{
    auto it = fraDisplay.find(n);
    return it == fraDisplay.end() ? nullptr : it->second;
}

QLabel *TransferWizardWindow::StatusLabel(std::int32_t n) const
{
    auto it = lblStatus.find(n);
    return it == lblStatus.end() ? nullptr : it->second;
}

QString TransferWizardWindow::StatusText(std::int32_t n) const
{
    QLabel *l = StatusLabel(n);
    return l ? l->text() : QString();
}

void TransferWizardWindow::m_NewWizard()
{
    m_Wiz = std::make_unique<CWizardEn>();
    m_Wiz->SetOwner(this);
    // The direct connection runs the handler before the engine's emit returns, while the reference
    // to its panel number is still valid.
    connect(m_Wiz.get(), &CWizardEn::AfterNext, this, [this](std::int32_t &panel) { m_OnAfterNext(panel); },
            Qt::DirectConnection);
}

void TransferWizardWindow::m_StartWizard()
{
    m_Wiz->SetCancelButton(btnCancel);
    m_Wiz->SetFinishButton(btnFinish);
    m_Wiz->SetNextButton(btnNext);
    m_Wiz->SetPrevButton(btnBack);
    m_Wiz->SetFinishEnabledOnAllPanels(false);
    m_Wiz->StartWizard();
}

void TransferWizardWindow::m_OnAfterNext(std::int32_t &panel)
{
    // Counts nested calls, so that a step which moves the engine on is judged only once the
    // outermost handler is done. m_Wiz is tested below because a handler may have unloaded the
    // window.
    ++m_depth;
    m_Trap("m_Wiz_AfterNext", [&] { m_DispatchPanel(panel); });
    --m_depth;
    // A session that failed without telling (or a step that threw) would
    // leave the flow on a running step with every button off.
    if (m_depth == 0 && m_Wiz && !m_IsWaitingPanel(m_Wiz->CurrentPanelNbr()))
        m_EndOnFailure(4);
}

void TransferWizardWindow::m_EndOnFailure(std::int32_t code)
{
    m_PrepareErrorFrame(code, m_ResultLabel());
    if (m_Wiz)
        m_Wiz->GotoStep(m_Wiz->PanelCount());
}

void TransferWizardWindow::m_CheckFinished(bool success, bool toSecondaryPrompt)
{
    // Failure is tested first, so a failed check never leads to the secondary unit's prompt.
    if (!success) {
        m_EndOnFailure(13);
        return;
    }
    if (toSecondaryPrompt) {
        m_Wiz->GotoStep(5);
        return;
    }
    m_PrepareSuccessFrame(3);
    m_Wiz->GotoStep(m_Wiz->PanelCount());
}

std::int32_t TransferWizardWindow::m_GetChunkCount(std::int32_t bytes, std::int32_t size)
{
    // A static method has no window to take the trap's names from, so they are fixed here.
    return orvo::trapped("FLunetDownload", "m_GetChunkCount", 0, [&] {
        if (size <= 0)
            orvo::raise(orvo::err::DivisionByZero);
        // Rounds up: 1000 bytes in chunks of 512 give 1 + 1 = 2, 1024 give exactly 2, and 0 give
        // 0.
        return bytes / size + (bytes % size > 0 ? 1 : 0);
    });
}

void TransferWizardWindow::m_InitProgressBar(std::int32_t count)
{
    if (!m_bar)
        return;
    // The bar starts at 1; a transfer of one chunk shows a full bar rather
    // than a range that cannot hold its value.
    const std::int32_t max = count <= 32000 ? count - 1 : 32000;
    // A count of 10 gives the range 0 to 9, a count of 1 gives 0 to 1, and 40000 is capped at
    // 32000.
    m_bar->setRange(0, max < 1 ? 1 : max);
    m_bar->setValue(1);
}

void TransferWizardWindow::m_IncreaseProgressBar()
{
    if (!m_bar)
        return;
    if (m_bar->value() < m_bar->maximum())
        m_bar->setValue(m_bar->value() + 1);
    // Paints at once instead of waiting for the event loop.
    m_bar->repaint();
}

QString TransferWizardWindow::m_SuccessText() const { return m_CommMsgs.GetSuccessMsg(m_WizardMode); }

void TransferWizardWindow::m_PrepareSuccessFrame(std::int32_t n)
{
    m_Trap("m_PrepareSuccessFrame", [&] {
        if (QLabel *l = StatusLabel(n))
            l->setText(m_SuccessText());
        m_CenterLabel(n);
    });
}

void TransferWizardWindow::m_PrepareErrorFrame(std::int32_t code, std::int32_t n)
{
    m_Trap("m_PrepareErrorFrame", [&] {
        if (QLabel *l = StatusLabel(n))
            l->setText(code == kPortNotOpened ? m_CommMsgs.ErrorDescription(code) + QStringLiteral("\r\n\r\n") +
                                                    orvo::SerialComm::OpenFailure(LinkContext::SerialPortSetting())
                                              : m_CommMsgs.ErrorDescription(code));
        m_CenterLabel(n);
    });
}

void TransferWizardWindow::m_CenterLabel(std::int32_t n)
{
    QLabel *l = StatusLabel(n);
    QFrame *f = Frame(n);
    if (!l || !f)
        return;
    // The label must take the size of its new text first, since the centring is worked out from
    // that size.
    l->adjustSize();
    l->move((f->width() - l->width()) / 2, (f->height() - l->height()) / 2);
}

void TransferWizardWindow::m_SetBusy(bool busy)
{
    // Override cursors stack, so a repeated call must not push or pop a second one; each set is
    // matched by one restore.
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TransferWizardWindow::m_ButtonsOff()
{
    btnBack->setEnabled(false);
    btnCancel->setEnabled(false);
    btnNext->setEnabled(false);
}

void TransferWizardWindow::m_Repaint() { repaint(); }

bool TransferWizardWindow::m_ConfirmCancel(const QString &title)
{
    orvo::ui::MessageBoxRequest r;
    r.prompt = QStringLiteral("Are you sure?");
    r.title = title;
    r.buttons = orvo::ui::MsgButtons::YesNo;
    r.icon = orvo::ui::MsgIcon::Question;
    r.parent = this;
    return orvo::ui::MsgBox(r) == orvo::ui::MsgResult::Yes;
}

void TransferWizardWindow::reject()
{
    // The base reject is not called, so Esc closes nothing by itself; the Cancel button's handler
    // decides. With Cancel off or the window busy, Esc does nothing.
    if (isEnabled() && btnCancel && btnCancel->isEnabled())
        btnCancel->click();
}

void TransferWizardWindow::closeEvent(QCloseEvent *event)
{
    // The window always closes through its unload, which lets go of the
    // flow's objects.
    event->ignore();
    if (isVisible() && m_QueryUnload())
        m_Unload();
}

void TransferWizardWindow::m_Unload()
{
    // Hidden first, so a close event that arrives during the unload fails the isVisible test and
    // does not start a second one.
    hide();
    m_SetBusy(false);
    m_ReleaseObjects();
    m_Wiz.reset();
    QDialog::done(QDialog::Accepted);
}
