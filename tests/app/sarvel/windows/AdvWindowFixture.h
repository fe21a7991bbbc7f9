#pragma once
// The advanced eight-zone editor as the program opens it in the Advanced
// user mode.
#include <QComboBox>

#include "tests/app/sarvel/windows/EditorWindowFixture.h"
#include "app/sarvel/windows/FSarvelAdvBase.h"
#include "app/sarvel/controls/kvPirroKeypad.h"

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
    // The Zones tab in a view: 0 keypad, 1 Pirro keypad, 2 zone options.
    void zonesView(int view)
    {
        selectTab(1);
        if (window->ConfigType() == 2)
            click(button(QStringLiteral("btnZneSettClose")));
        if (view == 2) {
            if (window->ConfigType() == 1)
                click(button(QStringLiteral("OptKeypadType_0")));
            click(button(QStringLiteral("btnKeyPadOptions")));
        } else {
            click(button(QStringLiteral("OptKeypadType_%1").arg(view)));
        }
    }
    // The Sense Setup tab in a view: 0 de-bounce, 1 power management, 2 triggers.
    void senseView(int view)
    {
        selectTab(2);
        child<QComboBox>(QStringLiteral("cboSetupType"))->setCurrentIndex(view);
    }
    QString rootText()
    {
        QTreeWidget *t = tree();
        return t && t->topLevelItemCount() > 0 ? t->topLevelItem(0)->text(0) : QString();
    }
};

} // namespace sarveltest
