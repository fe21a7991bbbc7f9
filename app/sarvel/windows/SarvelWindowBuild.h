#pragma once
// The build steps both eight-zone editor windows share: the tab strip, the
// wall keypad and the macro command list, each wired to the window's own
// handlers. Both windows befriend WindowBuild for it.
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTreeWidget>

#include "app/foundation/ByteArray.h"
#include "app/foundation/StepLog.h"
#include "app/model/OrvoCommandData.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/widgets/ctlTabs.h"

namespace orvo::sarvel::editor {

struct WindowBuild {
    // The window at its fixed size, filled by its tab strip.
    template <typename Window>
    static void TabStrip(Window *w, int tabsWidth)
    {
        w->setFixedSize(780, 600);
        w->TabCtrl = new ctlTabs(w);
        w->TabCtrl->setObjectName(QStringLiteral("TabCtrl"));
        w->TabCtrl->setGeometry(0, 0, 780, 600);
        w->TabCtrl->SetTabsWidth(tabsWidth);
        QObject::connect(w->TabCtrl, &ctlTabs::TabClick, w,
                         [w](short &previous, short &now) { w->TabCtrl_TabClick(previous, now); });
    }

    // The wall keypad at the top of its frame.
    template <typename Window>
    static void Keypad(Window *w, QWidget *frame)
    {
        w->m_Keypad = new kvSarvelKeypad(frame);
        w->m_Keypad->SetSizeTwips(4320, 4320);
        w->m_Keypad->move(76, 12);
        QObject::connect(w->m_Keypad, &kvSarvelKeypad::KeySelected, w,
                         [w](std::int32_t id) { w->kvSarvelKeypad_KeySelected(id); });
        QObject::connect(w->m_Keypad, &kvSarvelKeypad::KeyContextMnu, w,
                         [w](std::int32_t id) { w->kvSarvelKeypad_KeyContextMnu(id); });
        QObject::connect(w->m_Keypad, &kvSarvelKeypad::SourceChange, w,
                         [w](std::int32_t source) { w->kvSarvelKeypad_SourceChange(source); });
        QObject::connect(w->m_Keypad, &kvSarvelKeypad::NewSourceIcon, w,
                         [w](std::int32_t source, const ByteArray &data, bool &cancel) {
                             w->kvSarvelKeypad_NewSourceIcon(source, data, cancel);
                         });
    }

    // Below the tier choice: the macro tree, the delay and repeat boxes
    // (placing through the environment) and the test button.
    template <typename Window>
    static void MacroList(Window *w, QWidget *frame, CountBox::Steps steps, const QString &testCaption)
    {
        w->TVMacCmdList = new QTreeWidget(frame);
        w->TVMacCmdList->setObjectName(QStringLiteral("TVMacCmdList"));
        w->TVMacCmdList->setHeaderHidden(true);
        w->TVMacCmdList->setGeometry(10, 52, 296, 380);
        const CountBoxes boxes = NewCountBoxes(
            frame, steps, [w](model::OrvoCommandData &data) { present(w->m_Environment)->PlaceDBPalCmd(data); }, w);
        w->m_Delay = boxes.delay;
        w->m_Repeat = boxes.repeat;
        w->vaBtnTestIR =
            NewButton(frame, QStringLiteral("vaBtnTestIR"), testCaption, QRect(10, 516, 296, 34));
        QObject::connect(w->vaBtnTestIR, &QPushButton::clicked, w, [w] { w->vaBtnTestIR_Click(); });
    }
};

} // namespace orvo::sarvel::editor
