// The controls of the basic eight-zone editor window and their wiring.
#include "app/sarvel/windows/FSarvelBasicBase.h"

#include <QLabel>

#include "app/sarvel/windows/FSarvelBasicBaseSteps.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/windows/SarvelWindowBuild.h"
#include "app/sarvel/controls/kvSarvelIconEdit.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/kvPirroGroupCode.h"

namespace orvo::sarvel {

using editor::NewButton;
using editor::NewFrame;
using editor::WindowBuild;

void FSarvelBasicBase::buildControls()
{
    WindowBuild::TabStrip(this, 120);

    // Keypad tab: the wall keypad and the Pirro group code.
    FraKeyPad = NewFrame(TabCtrl, "FraKeyPad", QString(), QRect(8, 28, 440, 564));
    WindowBuild::Keypad(this, FraKeyPad);
    m_GroupCode = new ::kvPirroGroupCode(FraKeyPad);
    m_GroupCode->setObjectName(QStringLiteral("kvPirroGroupCode"));
    m_GroupCode->setGeometry(110, 320, 220, 80);
    connect(m_GroupCode, &::kvPirroGroupCode::GroupCodeChanged, this,
            [this](std::uint8_t code) { kvPirroGroupCode_GroupCodeChanged(code); });

    // Power Management tab: the sense control in the keypad's place.
    m_Sense = new kvSenseSetup(TabCtrl);
    m_Sense->setObjectName(QStringLiteral("kvSenseSetup"));
    m_Sense->setGeometry(8, 28, 440, 564);
    editor::ShowEnabled(m_Sense, false);
    connect(m_Sense, &kvSenseSetup::SourceSelected, this,
            [this](std::int32_t sense, std::int32_t setup, std::int32_t type) {
                kvSenseSetup_SourceSelected(sense, setup, type);
            });
    connect(m_Sense, &kvSenseSetup::PwrSenseTypeChanged, this,
            [this](std::int32_t type) { kvSenseSetup_PwrSenseTypeChanged(type); });

    // The macro command list.
    FraMacCmdLst = NewFrame(TabCtrl, "FraMacCmdLst", QStringLiteral("Macro Command List"), QRect(456, 28, 316, 564));
    for (int i = 0; i < 2; ++i) {
        QPushButton *t = NewButton(FraMacCmdLst, QStringLiteral("vaBtnTierSel_%1").arg(i),
                                i == 0 ? QStringLiteral("Tier 1") : QStringLiteral("Tier 2"),
                                QRect(10 + i * 150, 18, 146, 26));
        connect(t, &QPushButton::clicked, this, [this, i] { vaBtnTierSel_Click(i); });
        vaBtnTierSel[static_cast<std::size_t>(i)] = t;
    }
    WindowBuild::MacroList(this, FraMacCmdLst, &basicbase::steps, QStringLiteral("Test"));

    // Icon Editor tab: on the window itself, in front of the tab strip.
    fraIconEdit = NewFrame(this, "fraIconEdit", QString(), QRect(8, 28, 764, 564));
    kvIconEdit = new kvSarvelIconEdit(fraIconEdit);
    kvIconEdit->setObjectName(QStringLiteral("kvIconEdit"));
    kvIconEdit->setGeometry(10, 16, 744, 538);
    editor::ShowEnabled(fraIconEdit, false);

    // The controls load with the window; the keypad reports its stored key
    // before the editing state exists.
    m_Keypad->ReadProperties({});
    m_GroupCode->ReadProperties({});
    kvIconEdit->ReadProperties({});
}

} // namespace orvo::sarvel
