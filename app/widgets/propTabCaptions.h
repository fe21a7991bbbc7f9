#pragma once
// The design-time page "Tab Captions" of the tab strip: one line per tab
// caption, edited in the caption box, with lines added, deleted and moved;
// applying writes the count and the captions back. It reaches the control
// through its "Tabs" property and its Caption and SetCaption methods by name
// alone, so it serves any control that has them.
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdint>

// The form designer's side of a property page: which controls the page
// edits, and the note that the page has changes to apply.
class PropertyPageFrame {
public:
    virtual ~PropertyPageFrame() = default;
    // The controls being edited; the page uses the first.
    virtual QList<QObject *> SelectedControls() const = 0;
    // The page marked itself changed.
    virtual void PageChanged() {}
};

class propTabCaptions : public QWidget {
    Q_OBJECT
public:
    enum Button : std::int32_t { Down = 0, Up = 1, Add = 2, Delete = 3 };

    explicit propTabCaptions(QWidget *parent = nullptr);

    static QString PageCaption() { return QStringLiteral("Tab Captions"); }
    void SetFrame(PropertyPageFrame *frame) { m_frame = frame; }

    // The frame shows the page or changes the controls it edits: the
    // captions of the first one are loaded.
    void PropertyPage_SelectionChanged();
    // The frame applies the page: count and captions go to the control.
    void PropertyPage_ApplyChanges();
    // Edits since the last load or apply.
    bool Changed() const { return m_changed; }

    // The handlers of the page's controls.
    void cmbCaptions_Click();
    void txtCaption_Change();
    void cmd_Click(std::int32_t index);

    QLabel *lblCaption = nullptr;
    QLineEdit *txtCaption = nullptr;
    QListWidget *cmbCaptions = nullptr;
    std::array<QPushButton *, 4> cmd{};

private:
    QObject *m_FirstControl() const;
    // Selects the line and shows it in the caption box.
    void m_SelectLine(int row);
    void m_MarkChanged();

    PropertyPageFrame *m_frame = nullptr;
    bool m_busy = false;
    bool m_changed = false;
};
