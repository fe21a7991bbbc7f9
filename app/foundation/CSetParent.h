#pragma once
// Shows a top-level window of the program inside another one and puts it
// back later (the keypad icon builder inside the four-zone editors). Every
// member logs its failures and goes on.
#include <QPointer>
#include <QWidget>

#include <cstdint>

class CSetParent {
public:
    CSetParent() = default;
    ~CSetParent();
    CSetParent(const CSetParent &) = delete;
    CSetParent &operator=(const CSetParent &) = delete;

    // Records the child and embeds it in the parent (nothing more when the
    // parent is the current one already).
    void MakeChildWindow(QWidget *hParentForm, QWidget *hChildForm) noexcept;
    // Re-parents the child keeping its window style; the child is not
    // recorded, so ShowChildWindow and FreeChildWindow leave it alone.
    void MakeMdiChild(QWidget *hParentForm, QWidget *hChildForm) noexcept;
    // Moves the recorded child to the place (twips), on top of its siblings,
    // and shows it.
    void ShowChildWindow(std::int32_t TopPos, std::int32_t LeftPos) noexcept;
    // Puts the recorded child back under its previous parent.
    void FreeChildWindow() noexcept;

    QWidget *PreviousParent() const { return m_previousParent; }
    QWidget *Child() const { return m_child; }
    QWidget *CurrentParent() const { return m_currentParent; }

private:
    // Qt widgets cannot be re-parented under themselves or a descendant.
    static void checkParent(QWidget *parent, QWidget *child);
    void reparent(QWidget *parent, QWidget *child, Qt::WindowFlags flags);

    QPointer<QWidget> m_previousParent;
    bool m_hasPrevious = false; // a top-level window's previous parent is nullptr
    Qt::WindowFlags m_previousFlags;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_currentParent;
};
