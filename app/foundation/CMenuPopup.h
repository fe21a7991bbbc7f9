#pragma once
// Context menus built at run time: CMenuItem entries in a CMenuPopup, shown
// as a QMenu at the mouse position; the chosen entry comes back through the
// MnuClick signal.
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class CMenuItem {
public:
    // Flag values with a meaning of their own; any other value is a set of
    // the platform's menu-item flags (below).
    static constexpr std::int32_t kSubMenu = 16;    // opens a sub-menu titled with the caption
    static constexpr std::int32_t kEndSubMenu = 255; // closes the innermost open sub-menu
    static constexpr std::int32_t kHidden = 254;     // left out of the menu
    static constexpr std::int32_t kGrayed = 0x1;
    static constexpr std::int32_t kDisabled = 0x2;
    static constexpr std::int32_t kChecked = 0x8;
    static constexpr std::int32_t kMenuBarBreak = 0x20; // new column with a bar
    static constexpr std::int32_t kMenuBreak = 0x40;    // new column
    static constexpr std::int32_t kSeparator = 0x800;

    std::int32_t Key() const { return m_key; }
    void SetKey(std::int32_t key) { m_key = key; }
    std::int32_t Flags() const { return m_flags; }
    void SetFlags(std::int32_t flags) { m_flags = flags; }
    bool DefaultMenu() const { return m_defaultMenu; }
    void SetDefaultMenu(bool on) { m_defaultMenu = on; }
    // Kept as a number, set and read as decimal text; a text that is not a
    // number logs and keeps the old value.
    QString Tag() const;
    void SetTag(const QString &tag) noexcept;
    std::int32_t ID() const { return m_id; }
    void SetID(std::int32_t id) { m_id = id; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }

private:
    QString m_caption;
    std::int32_t m_id = 0;
    std::int32_t m_tag = 0;
    bool m_defaultMenu = false;
    std::int32_t m_flags = 0;
    std::int32_t m_key = 0;
};

using CMenuItemPtr = std::shared_ptr<CMenuItem>;

class CMenuPopup : public QObject {
    Q_OBJECT
public:
    explicit CMenuPopup(QObject *parent = nullptr);

    // The first item, in collection order, with that key; nullptr for none.
    CMenuItemPtr GetItemByKey(std::int32_t key) const noexcept;
    // Gives the item the next ID and stores it under that ID.
    void Add(const CMenuItemPtr &item) noexcept;
    void Remove(std::int32_t id) noexcept;
    // nullptr, silently, when no item is stored under the ID.
    CMenuItemPtr Item(std::int32_t id) const noexcept;
    std::int32_t Count() const noexcept { return static_cast<std::int32_t>(m_items.size()); }
    void Clear() noexcept;

    // The items in collection order (for range loops).
    struct Entry {
        QString key; // the ID in upper-case hexadecimal
        CMenuItemPtr item;
    };
    class Iterator {
    public:
        explicit Iterator(std::vector<Entry>::const_iterator it) : m_it(it) {}
        const CMenuItemPtr &operator*() const { return m_it->item; }
        Iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        bool operator!=(const Iterator &o) const { return m_it != o.m_it; }

    private:
        std::vector<Entry>::const_iterator m_it;
    };
    Iterator begin() const { return Iterator(m_items.begin()); }
    Iterator end() const { return Iterator(m_items.end()); }

    // Shows the menu at the mouse position and raises MnuClick with the
    // chosen item. Traps nothing: a failure reaches the caller.
    void PopupMenu();

    // Builds the menu the items describe (entries carry their ID as data).
    std::unique_ptr<QMenu> BuildMenu() const;

    // What shows a built menu and answers the chosen action (nullptr when
    // dismissed): QMenu::exec by default; tests install their own. An empty
    // function restores it.
    using MenuRunner = std::function<QAction *(QMenu &menu, const QPoint &at)>;
    static void SetMenuRunner(MenuRunner runner);

signals:
    void MnuClick(const CMenuItemPtr &item);

private:
    std::vector<Entry> m_items;
    std::int32_t m_lastID = 0;
};

namespace MMenuUtilities {
// Takes the close command from the window: no close button, and a close asked
// for by the window system is refused. The program itself can still close it.
void DisableWndCloseBtn(QWidget *window) noexcept;
} // namespace MMenuUtilities
