#pragma once
// The editor window a project opens in while the model's own editing
// windows are not part of the program: it shows the project's file, model
// and user mode inside the main window, answers the editor interface with
// the project's counts and opens the transfer wizards; it places no
// commands.
#include <QPointer>

#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"

#include <QMdiSubWindow>

namespace orvo::shell {

class CProjectOverview : public IBaseUnit {
public:
    explicit CProjectOverview(EditorWindow kind) : m_Kind(kind) {}
    ~CProjectOverview() override;

    std::int32_t GetMemoryCount() override;
    void BaseUnitXfer() override;
    void IconXfer() override;
    std::int32_t ZoneCount() const override;
    std::int32_t SourceCount() const override;
    void ShowBase(COrvoEnvironment &owner) override;
    void HideBase() override;
    std::int32_t BaseUnitModel() const override;

    // Installs it as the environment's editor window of every kind.
    static void Install();

    QMdiSubWindow *Window() const { return m_Window.data(); }

private:
    EditorWindow m_Kind;
    QPointer<QMdiSubWindow> m_Window;
};

} // namespace orvo::shell
