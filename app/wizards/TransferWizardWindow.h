#pragma once
// What both transfer wizard windows share: display frames used as the
// wizard's panels, each with its status label, the four wizard buttons, the
// transfer progress bar, the result frame (a success text or a result code's
// text) and the busy state of a running transfer. A flow never stays on a
// running step: when the handlers of a forward step come back and the
// panel shown is not one where the user is asked something, the result
// step is shown with the general failure.
#include "app/foundation/ErrorTrap.h"
#include "app/link/CMsgComm.h"
#include "app/wizards/CWizardEn.h"

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstdint>
#include <map>
#include <memory>
#include <set>

class TransferWizardWindow : public QDialog {
    Q_OBJECT
public:
    ~TransferWizardWindow() override;

    std::int32_t WizardMode() const { return m_WizardMode; }
    CWizardEn *Wizard() const { return m_Wiz.get(); }
    QFrame *Frame(std::int32_t n) const;
    QLabel *StatusLabel(std::int32_t n) const;
    QString StatusText(std::int32_t n) const;
    QProgressBar *TransferBar() const { return m_bar; }
    QPushButton *CancelButton() const { return btnCancel; }
    QPushButton *BackButton() const { return btnBack; }
    QPushButton *NextButton() const { return btnNext; }
    QPushButton *FinishButton() const { return btnFinish; }
    // A running transfer holds the window disabled under the hourglass.
    bool Busy() const { return m_busy; }

    // Esc is the Cancel button's, when it takes clicks.
    void reject() override;

    // The progress bar's chunks for a byte count.
    static std::int32_t m_GetChunkCount(std::int32_t bytes, std::int32_t size);

protected:
    // module and procPrefix: the texts its traps log under; frames: the
    // display frames the window holds; backX, nextX: left of Back and Next
    // in twips; the captions of Back, Next and Finish.
    TransferWizardWindow(const QString &module, const QString &procPrefix, const std::set<std::int32_t> &frames,
                         int backX, int nextX,
                         const QString &back, const QString &next, const QString &finish, QWidget *parent);

    // A new engine with this window's buttons; its AfterNext comes to the
    // flow's panel handler.
    void m_NewWizard();
    void m_StartWizard();
    virtual void m_DispatchPanel(std::int32_t panel) = 0;
    // The panels where the flow waits for the user.
    virtual bool m_IsWaitingPanel(std::int32_t panel) const = 0;
    virtual std::int32_t m_ResultLabel() const { return 3; }
    virtual void m_PrepareErrorFrame(std::int32_t code, std::int32_t n);
    virtual QString m_SuccessText() const;
    void m_PrepareSuccessFrame(std::int32_t n);
    void m_CenterLabel(std::int32_t n);
    void m_InitProgressBar(std::int32_t count);
    void m_IncreaseProgressBar();
    void m_SetBusy(bool busy);
    // Back, Cancel and Next off, as every running step has them.
    void m_ButtonsOff();
    void m_Repaint();
    // Asks "Are you sure?" under the title; true on Yes.
    bool m_ConfirmCancel(const QString &title);
    // Releases the flow's objects and closes the window.
    void m_Unload();
    // A close asked for from outside the window (the main window unloading
    // its windows): false refuses it.
    virtual bool m_QueryUnload() { return true; }
    void closeEvent(QCloseEvent *event) override;
    virtual void m_ReleaseObjects() = 0;
    // The result step of the flow: the failure's text and a jump to it.
    void m_EndOnFailure(std::int32_t code);
    // The unit's CRC check came back: on to the secondary unit's prompt
    // (step 5) or to the result step.
    void m_CheckFinished(bool success, bool toSecondaryPrompt);

    // Runs a procedure of the window under its trap.
    template <typename F>
    void m_Trap(const char *procedure, F &&body)
    {
        const QByteArray proc = (m_procPrefix + QLatin1String(procedure)).toLatin1();
        orvo::trapped(m_moduleText.constData(), proc.constData(), std::forward<F>(body));
    }

    std::int32_t m_WizardMode = 0;
    std::unique_ptr<CWizardEn> m_Wiz;
    CMsgComm m_CommMsgs;
    std::map<std::int32_t, QFrame *> fraDisplay;
    std::map<std::int32_t, QLabel *> lblStatus;
    QWidget *picNav = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnBack = nullptr;
    QPushButton *btnNext = nullptr;
    QPushButton *btnFinish = nullptr;
    QProgressBar *m_bar = nullptr;

private:
    void m_OnAfterNext(std::int32_t &panel);

    QByteArray m_moduleText;
    QString m_procPrefix;
    int m_depth = 0;
    bool m_busy = false;
};

// Twips of the designs in pixels.
constexpr int twips(int t) { return t / 15; }
