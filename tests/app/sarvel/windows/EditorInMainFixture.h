#pragma once
// The eight-zone editors inside the program's main window: the program's
// parts and both eight-zone windows installed.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "MainWindowFixture.h"
#include "app/sarvel/windows/FSarvelAdvBase.h"
#include "app/sarvel/windows/FSarvelBasicBase.h"
#include "app/shell/ProgramSetup.h"

namespace sarveltest {

class EditorInMainTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        project = projectPath("Small house.pjd");
    }
    void installParts() override
    {
        orvo::shell::InstallProgramParts();
        orvo::sarvel::FSarvelAdvBase::Install();
        orvo::sarvel::FSarvelBasicBase::Install();
    }
    void removeParts() override
    {
        orvo::sarvel::FSarvelBasicBase::Remove();
        orvo::sarvel::FSarvelAdvBase::Remove();
        orvo::shell::RemoveProgramParts();
    }

    // The main window's child window that holds a W.
    template <typename W>
    QMdiSubWindow *child() const
    {
        for (QMdiSubWindow *sub : w->ClientHandle()->subWindowList())
            if (qobject_cast<W *>(sub->widget()))
                return sub;
        return nullptr;
    }
    // A new eight-zone project in that user level.
    void create(std::int32_t level)
    {
        ProgramSettings::Instance().UserLevel = level;
        env().CreateTesselProject(project);
        ASSERT_TRUE(env().IsFileOpen());
    }

    QString project;
};

} // namespace sarveltest
