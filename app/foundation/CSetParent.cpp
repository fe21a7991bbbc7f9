/*
 * Moves a widget under another parent with QWidget::setParent and can take one step back. reparent
 * notes the old parent and window flags just before the move, and FreeChildWindow uses them, at
 * the latest from the destructor. The guarded pointers turn null when their widget is destroyed,
 * so a vanished child is simply left alone.
 */
#include "app/foundation/CSetParent.h"

#include "app/foundation/ErrorTrap.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char *kModule = "TovrinPelvanLunet.CSetParent";
}

CSetParent::~CSetParent() { FreeChildWindow(); }

void CSetParent::checkParent(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        orvo::raise(orvo::err::ObjectNotSet);
    if (parent == child || child->isAncestorOf(parent))
        orvo::raise(orvo::err::InvalidCall);
}

void CSetParent::reparent(QWidget *parent, QWidget *child, Qt::WindowFlags flags)
{
    m_previousParent = child->parentWidget();
    m_previousFlags = child->windowFlags();
    m_hasPrevious = true;
    m_currentParent = parent;
    child->setParent(parent, flags);
}

void CSetParent::MakeChildWindow(QWidget *hParentForm, QWidget *hChildForm) noexcept
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CSetParent.MakeChildWindow", [&] {
        checkParent(hParentForm, hChildForm);
        m_child = hChildForm;
        if (hParentForm == m_currentParent)
            return;
        reparent(hParentForm, hChildForm, Qt::Widget);
    });
}

void CSetParent::MakeMdiChild(QWidget *hParentForm, QWidget *hChildForm) noexcept
{
    orvo::trapped("CSetParent", "CSetParent.m_MakeMdiChild", [&] {
        checkParent(hParentForm, hChildForm);
        if (hParentForm == m_currentParent)
            return;
        // A child that has Qt::Window among its flags stays a window of its own; MakeChildWindow
        // passes Qt::Widget to embed it.
        reparent(hParentForm, hChildForm, hChildForm->windowFlags());
    });
}

void CSetParent::ShowChildWindow(std::int32_t TopPos, std::int32_t LeftPos) noexcept
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CSetParent.ShowChildWindow", [&] {
        if (!m_child)
            return;
        const std::int32_t tpp = orvo::platform::kTwipsPerPixel;
        // move takes left before top, the reverse of the parameters; the division drops any part
        // below one pixel.
        m_child->move(LeftPos / tpp, TopPos / tpp);
        m_child->raise();
        m_child->show();
    });
}

void CSetParent::FreeChildWindow() noexcept
{
    orvo::trapped(kModule, "TovrinPelvanLunet.CSetParent.FreeChildWindow", [&] {
        if (!m_hasPrevious || !m_child)
            return;
        QWidget *child = m_child;
        // Read first, since setParent hides the widget.
        const bool visible = child->isVisible();
        child->setParent(m_previousParent, m_previousFlags);
        if (visible)
            child->show();
        // With the record emptied, a second call, such as the destructor's, does nothing.
        m_previousParent = nullptr;
        m_hasPrevious = false;
        m_child = nullptr;
        m_currentParent = nullptr;
    });
}
