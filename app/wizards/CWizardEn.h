#pragma once
// Turns a window with same-sized panels and four buttons (Cancel, Finish,
// Next, Back) into a step-by-step wizard. Panels are numbered from 1 in the
// order they were added; the same panel may be added more than once. The
// engine answers Next and Back itself, shows exactly one panel, keeps the
// buttons' states and tells the owner before and after every forward step.
// Cancel and Finish are the owner's: the engine only enables them.
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <vector>

class CWizardEn : public QObject {
    Q_OBJECT
public:
    explicit CWizardEn(QObject *parent = nullptr);
    ~CWizardEn() override;

    void SetOwner(QWidget *owner);
    // A forward step from step - 1, whatever panel is shown now.
    void GotoStep(std::int32_t step);
    void AddPanel(QWidget *panel);
    void StartWizard();
    void SetCancelButton(QPushButton *b) { m_cmdCancelButton = b; }
    std::int32_t CurrentPanelNbr() const { return m_current; }
    void SetFinishButton(QPushButton *b) { m_cmdFinishButton = b; }
    bool FinishEnabledOnAllPanels() const { return m_finishOnAll; }
    void SetFinishEnabledOnAllPanels(bool on) { m_finishOnAll = on; }
    void SetNextButton(QPushButton *b);
    void SetPrevButton(QPushButton *b);

    std::int32_t PanelCount() const { return static_cast<std::int32_t>(m_panels.size()); }
    // Panel n (1-based); nullptr outside the list.
    QWidget *Panel(std::int32_t n) const;

signals:
    // Both are meant for direct connections: the handlers answer through
    // the references.
    void AfterNext(std::int32_t &NewPanelNbr);
    void BeforeNext(std::int32_t &CurrentPanelNbr, bool &Cancel);

private:
    void m_NextStep();
    void m_PrevStep();
    // The panel at n, or a thrown subscript error that ends the step.
    QWidget &m_PanelAt(std::int32_t n) const;
    static void m_MakeDefault(QPushButton *b);

    QPointer<QWidget> m_owner;
    std::vector<QPointer<QWidget>> m_panels;
    std::int32_t m_current = 0;
    bool m_finishOnAll = false;
    QPointer<QPushButton> m_cmdCancelButton, m_cmdFinishButton, m_cmdNextButton, m_cmdPrevButton;
    QMetaObject::Connection m_nextClick, m_prevClick;
};
