/*
 * Steps a window through a numbered list of panels by showing one, hiding the one before it and
 * switching the buttons to match. StartWizard puts panel 1 up; from there the Next button and
 * GotoStep both run m_NextStep, while Back runs m_PrevStep. m_current is the shared position that
 * these methods read and change. Panels and buttons have to be registered before StartWizard,
 * because a step that meets a missing one stops midway and keeps what it has already done.
 */
#include "app/wizards/CWizardEn.h"

#include "app/foundation/ErrorTrap.h"

namespace {
constexpr const char *kModule = "OrvoTovrin.CWizardEn";

// A step that meets a missing panel or button ends where it is, silently.
template <typename F>
void quietly(F &&body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

void enable(const QPointer<QPushButton> &b, bool on)
{
    if (!b)
        orvo::raise(orvo::err::ObjectNotSet);
    b->setEnabled(on);
}
} // namespace

CWizardEn::CWizardEn(QObject *parent) : QObject(parent) {}

CWizardEn::~CWizardEn()
{
    disconnect(m_nextClick);
    disconnect(m_prevClick);
}

void CWizardEn::SetOwner(QWidget *owner)
{
    orvo::trapped(kModule, "OrvoTovrin.CWizardEn.Owner", [&] {
        if (!owner)
            orvo::raise(orvo::err::ObjectNotSet);
        m_owner = owner;
    });
}

void CWizardEn::SetNextButton(QPushButton *b)
{
    // The old button's connection goes first, so a replaced button no longer moves the wizard.
    disconnect(m_nextClick);
    m_cmdNextButton = b;
    if (b)
        m_nextClick = connect(b, &QPushButton::clicked, this, [this] { m_NextStep(); });
}

void CWizardEn::SetPrevButton(QPushButton *b)
{
    disconnect(m_prevClick);
    m_cmdPrevButton = b;
    if (b)
        m_prevClick = connect(b, &QPushButton::clicked, this, [this] { m_PrevStep(); });
}

QWidget *CWizardEn::Panel(std::int32_t n) const
{
    // Panel 1 is element 0. A panel destroyed since it was added also comes back as nullptr,
    // because QPointer clears itself.
    if (n < 1 || n > PanelCount())
        return nullptr;
    return m_panels[static_cast<std::size_t>(n - 1)].data();
}

QWidget &CWizardEn::m_PanelAt(std::int32_t n) const
{
    QWidget *p = Panel(n);
    if (!p)
        orvo::raise(orvo::err::SubscriptOutOfRange);
    return *p;
}

void CWizardEn::m_MakeDefault(QPushButton *b)
{
    if (!b)
        orvo::raise(orvo::err::ObjectNotSet);
    // One default button per window, as a dialog has.
    if (QWidget *w = b->window())
        for (QPushButton *other : w->findChildren<QPushButton *>())
            if (other != b)
                other->setDefault(false);
    b->setDefault(true);
}

void CWizardEn::AddPanel(QWidget *panel)
{
    quietly([&] {
        // The entry is added before the geometry is copied, so even a null panel takes a number.
        m_panels.emplace_back(panel);
        if (m_panels.size() > 1 && panel) {
            const QWidget &first = m_PanelAt(1);
            panel->setGeometry(first.x(), first.y(), first.width(), first.height());
        }
    });
}

void CWizardEn::StartWizard()
{
    quietly([&] {
        enable(m_cmdCancelButton, true);
        enable(m_cmdFinishButton, m_finishOnAll);
        enable(m_cmdNextButton, true);
        enable(m_cmdPrevButton, false);
        QWidget &first = m_PanelAt(1);
        first.setVisible(true);
        first.move(0, first.y());
        for (std::int32_t n = 2; n <= PanelCount(); ++n)
            if (QWidget *p = Panel(n); p && p != &first)
                p->setVisible(false);
        m_current = 1;
        m_MakeDefault(m_cmdNextButton);
    });
}

void CWizardEn::m_NextStep()
{
    quietly([&] {
        // Handlers get a copy, so changing the number does not redirect the step.
        std::int32_t leaving = m_current;
        bool cancel = false;
        emit BeforeNext(leaving, cancel);
        if (cancel)
            return;
        // At the last panel this raises before anything is shown or hidden, so m_current stays in
        // range.
        QWidget &next = m_PanelAt(m_current + 1);
        next.setVisible(true);
        next.move(0, next.y());
        // The same widget can hold two neighbouring numbers; hiding it then would blank the panel
        // just shown.
        if (QWidget *p = Panel(m_current); p && p != &next)
            p->setVisible(false);
        ++m_current;
        enable(m_cmdPrevButton, true);
        if (m_current == PanelCount()) {
            enable(m_cmdFinishButton, true);
            m_MakeDefault(m_cmdFinishButton);
            enable(m_cmdNextButton, false);
        }
        // Position and buttons are settled before AfterNext, so a handler may call GotoStep from
        // within it.
        std::int32_t shown = m_current;
        emit AfterNext(shown);
        if (m_owner)
            m_owner->update();
    });
}

void CWizardEn::m_PrevStep()
{
    quietly([&] {
        QWidget &back = m_PanelAt(m_current - 1);
        back.setVisible(true);
        if (QWidget *p = Panel(m_current); p && p != &back)
            p->setVisible(false);
        --m_current;
        enable(m_cmdNextButton, true);
        if (!m_finishOnAll)
            enable(m_cmdFinishButton, false);
        if (m_current == 1)
            enable(m_cmdPrevButton, false);
    });
}

void CWizardEn::GotoStep(std::int32_t step)
{
    quietly([&] {
        if (QWidget *p = Panel(m_current))
            p->setVisible(false);
        // GotoStep(3) sets 2 here, so BeforeNext reports 2 and panel 3 is shown.
        m_current = step - 1;
        m_NextStep();
    });
}
