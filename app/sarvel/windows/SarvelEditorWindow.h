#pragma once
// What the two eight-zone editor windows have in common as the shell's
// editor: a child of the main window's client area, shown by ShowBase and
// loaded the first time, unloaded by the program (HideBase) without a word
// or by its close box, which closes the project. Each window logs these
// steps under its own name.
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/foundation/StepLog.h"
#include "app/shell/IBaseUnit.h"

class QMdiSubWindow;

namespace orvo::sarvel {

class SarvelEditorWindow : public QWidget, public shell::IBaseUnit {
    Q_OBJECT
public:
    static constexpr std::uint32_t kRed = editor::kRed;
    static constexpr std::uint32_t kBlue = editor::kBlue;
    static constexpr std::uint32_t kBlack = editor::kBlack;

    void HideBase() override;
    // The text colour last given to a button (Windows colour value).
    static std::uint32_t TextColour(const QWidget *button);

protected:
    using Steps = StepLog (*)(const char *member);
    SarvelEditorWindow(Steps steps, QWidget *parent);

    void closeEvent(QCloseEvent *event) override;
    // Every unload mode but the program's own (1) closes the project.
    void Form_QueryUnload(std::int32_t unloadMode);
    // Once: the window's objects go, then the window leaves the client area.
    void Form_Unload();
    virtual void releaseObjects(StepLog &log) = 0;
    virtual void Form_Load() = 0;

    // Into the main window's client area, when there is one, at its size.
    void placeInClientArea();
    // Loads the window the first time it is shown.
    void loadOnce();
    // Shown, with room made for it in a main window that is too small.
    void showPlaced();
    // To the top left corner of the client area, at its own size: after
    // every resize of the window or of the main window's client area.
    void Form_Resize();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    Steps m_Steps;
    shell::COrvoEnvironment *m_Environment = nullptr;
    bool m_Loaded = false;
    bool m_Unloaded = false;
    QPointer<QMdiSubWindow> m_SubWindow;
};

} // namespace orvo::sarvel
