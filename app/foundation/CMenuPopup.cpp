/*
 * Keeps menu items in the order they were added, turns them into a QMenu and reports the chosen
 * one. Add numbers each item; BuildMenu puts that number on the action as its data, and PopupMenu
 * reads it back and looks the item up again. The order of the items is the layout, since marker
 * items in the list open and close sub-menus. A separate function takes the close button from a
 * window.
 */
#include "app/foundation/CMenuPopup.h"

#include "app/foundation/ErrorTrap.h"
#include "platform/ui/VbConvert.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QLocale>
#include <QMenu>
#include <QWidget>

namespace {

// The cast turns a negative ID into its 32-bit pattern: 26 gives "1A" and -1 gives "FFFFFFFF".
QString hexKey(std::int32_t id) { return QString::number(static_cast<std::uint32_t>(id), 16).toUpper(); }

CMenuPopup::MenuRunner &runner()
{
    static CMenuPopup::MenuRunner r;
    return r;
}

// Visual Basic's CLng of a text: a whole or real number (rounded half to
// even); anything else is a type mismatch.
std::int32_t textToLong(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong whole = t.toLongLong(&ok);
    if (ok) {
        if (whole < INT32_MIN || whole > INT32_MAX)
            orvo::raise(orvo::err::Overflow);
        return static_cast<std::int32_t>(whole);
    }
    const double real = QLocale::c().toDouble(t, &ok);
    if (!ok)
        orvo::raise(orvo::err::TypeMismatch);
    return orvo::platform::CLng(real);
}

// Refuses a close asked for by the window system.
class CloseGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close && e->spontaneous()) {
            // A close event arrives accepted, so it must be ignored as well as swallowed, or the
            // window would still close.
            e->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

QString CMenuItem::Tag() const { return QString::number(m_tag); }

void CMenuItem::SetTag(const QString &tag) noexcept
{
    orvo::trapped("OrvoTovrin.CMenuItem", "OrvoTovrin.CMenuItem.Tag", [&] { m_tag = textToLong(tag); });
}

CMenuPopup::CMenuPopup(QObject *parent) : QObject(parent) {}

CMenuItemPtr CMenuPopup::GetItemByKey(std::int32_t key) const noexcept
{
    for (const Entry &e : m_items)
        if (e.item && e.item->Key() == key)
            return e.item;
    return nullptr;
}

void CMenuPopup::Add(const CMenuItemPtr &item) noexcept
{
    orvo::trapped("OrvoTovrin.CMenuPopup", "OrvoTovrin.CMenuPopup.Add", [&] {
        if (!item)
            orvo::raise(orvo::err::ObjectNotSet);
        if (m_lastID == INT32_MAX)
            orvo::raise(orvo::err::Overflow);
        // IDs start at 1, which leaves 0 free to mean no choice in PopupMenu; removing an item
        // does not free its ID.
        const std::int32_t id = m_lastID + 1;
        // Making room first means that a failed allocation here leaves the counter and the item's
        // ID unchanged.
        m_items.reserve(m_items.size() + 1);
        m_lastID = id;
        item->SetID(id);
        m_items.push_back(Entry{hexKey(id), item});
    });
}

void CMenuPopup::Remove(std::int32_t id) noexcept
{
    orvo::trapped("OrvoTovrin.CMenuPopup", "OrvoTovrin.CMenuPopup.Remove", [&] {
        const QString key = hexKey(id);
        for (auto it = m_items.begin(); it != m_items.end(); ++it) {
            if (it->key == key) {
                m_items.erase(it);
                return;
            }
        }
        orvo::raise(orvo::err::InvalidCall);
    });
}

CMenuItemPtr CMenuPopup::Item(std::int32_t id) const noexcept
{
    const QString key = hexKey(id);
    for (const Entry &e : m_items)
        if (e.key == key)
            return e.item;
    return nullptr;
}

void CMenuPopup::Clear() noexcept
{
    m_items.clear();
    m_lastID = 0;
}

void CMenuPopup::SetMenuRunner(MenuRunner r) { runner() = std::move(r); }

std::unique_ptr<QMenu> CMenuPopup::BuildMenu() const
{
    auto root = std::make_unique<QMenu>();
    // The last element is the menu being filled: items A, sub-menu B, C, end marker, D give A, B
    // and D at the root and C inside B. Sub-menus left open at the end need no closing.
    std::vector<QMenu *> stack{root.get()};
    for (const Entry &e : m_items) {
        const CMenuItem &item = *e.item;
        QMenu *current = stack.back();
        const std::int32_t flags = item.Flags();
        // The special values are compared whole and first, because 254 and 255 also contain flag
        // bits: 254 includes 0x2 and 0x8 and would otherwise pass for a disabled, checked entry. A
        // value such as 17 is no sub-menu but a grayed entry.
        if (flags == CMenuItem::kSubMenu) {
            stack.push_back(current->addMenu(item.Caption()));
        } else if (flags == CMenuItem::kEndSubMenu) {
            // Nothing to close at the root: the marker is dropped.
            if (stack.size() > 1)
                stack.pop_back();
        } else if (flags == CMenuItem::kHidden) {
        } else {
            // Qt menus have no columns: a column break becomes a separator.
            if (flags & (CMenuItem::kMenuBarBreak | CMenuItem::kMenuBreak))
                current->addSeparator();
            QAction *a = (flags & CMenuItem::kSeparator) ? current->addSeparator() : current->addAction(item.Caption());
            a->setData(item.ID());
            if (flags & (CMenuItem::kGrayed | CMenuItem::kDisabled))
                a->setEnabled(false);
            if (flags & CMenuItem::kChecked) {
                a->setCheckable(true);
                a->setChecked(true);
            }
        }
    }
    return root;
}

void CMenuPopup::PopupMenu()
{
    if (m_items.empty())
        return;
    const QPoint at = QCursor::pos();
    std::int32_t chosen = 0;
    {
        // The inner scope destroys the menu before the signal goes out; only the chosen number
        // outlives it.
        std::unique_ptr<QMenu> menu = BuildMenu();
        QAction *a = runner() ? runner()(*menu, at) : menu->exec(at);
        if (a && a->isEnabled() && !a->isSeparator() && !a->menu()) {
            bool ok = false;
            chosen = a->data().toInt(&ok);
            if (!ok)
                chosen = 0;
        }
    }
    if (chosen == 0)
        return;
    // The shared pointer keeps the item alive while handlers run, even if one clears the list.
    if (CMenuItemPtr item = Item(chosen))
        emit MnuClick(item);
}

namespace MMenuUtilities {

void DisableWndCloseBtn(QWidget *window) noexcept
{
    orvo::trapped("OrvoTovrin.MMenuUtilities", "OrvoTovrin.MMenuUtilities.DisableWndCloseBtn", [&] {
        if (!window)
            orvo::raise(orvo::err::ObjectNotSet);
        QWidget *w = window->window();
        // setWindowFlags hides a visible window, so its state is read before and restored after.
        const bool visible = w->isVisible();
        Qt::WindowFlags f = w->windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        f &= ~Qt::WindowCloseButtonHint;
        w->setWindowFlags(f);
        static const QString guardName = QStringLiteral("orvoCloseGuard");
        // The name marks a window already guarded, so repeated calls install one filter; as a
        // child of the window the guard is destroyed with it.
        if (!w->findChild<QObject *>(guardName, Qt::FindDirectChildrenOnly)) {
            auto *guard = new CloseGuard(w);
            guard->setObjectName(guardName);
            w->installEventFilter(guard);
        }
        if (visible)
            w->show();
    });
}

} // namespace MMenuUtilities
