/*
 * Runs the basic editor under the shared window fixture and adds short ways to look at its macros.
 * The base class's two hooks are filled in to install the window at the Basic user level and to
 * take it away again. The helpers read either the macro the window is showing or the project's
 * macros by zone, source and key, so a test can compare what is seen with what is stored.
 */
#pragma once
// The basic eight-zone editor as the program opens it in the Basic user
// mode.
#include <QRadioButton>

#include "tests/app/sarvel/windows/EditorWindowFixture.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CBitmap.h"
#include "app/sarvel/windows/FSarvelBasicBase.h"
#include "app/sarvel/controls/kvMarkButton.h"
#include "app/sarvel/controls/kvSenseSetup.h"
#include "app/store/kvProjectFile.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace sarveltest {

using orvo::sarvel::FSarvelBasicBase;

class BasicWindowTest : public EditorWindowTest<FSarvelBasicBase> {
protected:
    void installWindow() override
    {
        // The level is set in the environment, the program settings and the project before
        // Install, so the window is created with all three agreeing.
        environment->level = orvo::shell::COrvoEnvironment::kBasic;
        ProgramSettings::Instance().UserLevel = orvo::shell::COrvoEnvironment::kBasic;
        env().LunetPrjObj().SetUserSettings(orvo::shell::COrvoEnvironment::kBasic);
        FSarvelBasicBase::Install();
    }
    void removeWindow() override
    {
        FSarvelBasicBase::Remove();
        // The settings object is shared by the whole program, so the level goes back to Advanced
        // for the tests that follow.
        ProgramSettings::Instance().UserLevel = orvo::shell::COrvoEnvironment::kAdvanced;
    }

    orvo::sarvel::kvSenseSetup *sense() { return child<orvo::sarvel::kvSenseSetup>(QStringLiteral("kvSenseSetup")); }
    std::shared_ptr<kvMacro> shown() { return window->CurrentMacro(); }
    void clickTier(int index) { click(button(QStringLiteral("vaBtnTierSel_%1").arg(index))); }

    static std::int32_t defaultCount(const std::shared_ptr<kvMacro> &m)
    {
        std::int32_t n = 0;
        // Commands are numbered from 1, and a missing macro counts as 0 because the pointer is
        // tested before the count is read.
        for (std::int32_t i = 1; m && i <= m->CommandCount(); ++i)
            n += m->Command(i)->CommandType() == 134 ? 1 : 0;
        return n;
    }
    // The user commands of the key in every zone 1 to 8.
    std::vector<QStringList> everyZone(std::int32_t source, std::int32_t k)
    {
        std::vector<QStringList> out;
        for (std::int32_t z = 1; z <= 8; ++z)
            out.push_back(userNames(keyMacro(z, source, k)));
        return out;
    }
    static std::vector<QStringList> eightTimes(const QStringList &names) { return std::vector<QStringList>(8, names); }
};

} // namespace sarveltest
