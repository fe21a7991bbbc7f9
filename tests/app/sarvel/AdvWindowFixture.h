/*
 * Runs the shared editor window tests on the advanced window. installWindow() makes the user mode
 * query answer 0 for whatever widget asks, then installs the window class; removeWindow() takes
 * both back in reverse order, so later tests don't inherit them. The helpers find the window's
 * children by object name.
 */
#pragma once
// The advanced eight-zone editor as the program opens it in the Advanced
// user mode.
#include "EditorWindowFixture.h"
#include "app/sarvel/FSarvelAdvBase.h"
#include "app/sarvel/kvPirroKeypad.h"

namespace sarveltest {

using orvo::sarvel::FSarvelAdvBase;

class AdvWindowTest : public EditorWindowTest<FSarvelAdvBase> {
protected:
    void installWindow() override
    {
        orvo::shell::COrvoEnvironment::SetUserModeQuery([](QWidget *) { return 0; });
        FSarvelAdvBase::Install();
    }
    void removeWindow() override
    {
        FSarvelAdvBase::Remove();
        orvo::shell::COrvoEnvironment::SetUserModeQuery({});
    }

    orvo::sarvel::kvPirroKeypad *pirroPad() { return child<orvo::sarvel::kvPirroKeypad>(QStringLiteral("kvPirroKeypad")); }
    void clickZone(std::int32_t z) { click(button(QStringLiteral("btnZone_%1").arg(z))); }
    QString rootText()
    {
        QTreeWidget *t = tree();
        return t && t->topLevelItemCount() > 0 ? t->topLevelItem(0)->text(0) : QString();
    }
};

} // namespace sarveltest
