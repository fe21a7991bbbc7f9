// The controls of the advanced eight-zone editor window and their wiring.
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "app/sarvel/windows/SarvelWindowBuild.h"
#include "app/sarvel/controls/kvPirroKeypad.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/widgets/ctlTabs.h"

namespace orvo::sarvel {

using editor::NewButton;
using editor::NewFrame;
using editor::WindowBuild;

// Parents come before children: the tab strip is made first because the frames below are placed on
// TabCtrl, and the helper builders near the end rely on frames and arrays filled earlier.
// buildControllerTabs, for one, takes over optExpanded and chkMusicServer and fills fraZoneLink
// and fraIconEdit, so it cannot move above them.
void FSarvelAdvBase::buildControls()
{
    WindowBuild::TabStrip(this, 86);

    // Zones: the zone buttons.
    fraZones = NewFrame(TabCtrl, "fraZones", QStringLiteral("Select Zone"), QRect(8, 28, 440, 84));
    // The font is set before the buttons exist; as children of the frame they inherit the bold
    // weight.
    QFont bold = fraZones->font();
    bold.setBold(true);
    fraZones->setFont(bold);
    m_ZoneGroup = new QButtonGroup(this);
    // Exclusive means that checking one zone unchecks the previous one, and the toggled handler
    // below depends on that to restore the old button's colour.
    m_ZoneGroup->setExclusive(true);
    for (int z = 1; z <= 16; ++z) {
        // Zones fill two rows of eight. Zone 11 gives row 10 / 8 = 1 and column 10 % 8 = 2, so it
        // sits at x = 10 + 2 * 53 = 116 and y = 22 + 29 = 51.
        const int row = (z - 1) / 8, column = (z - 1) % 8;
        QPushButton *b = NewButton(fraZones, QStringLiteral("btnZone_%1").arg(z), QString::number(z),
                                QRect(10 + column * 53, 22 + row * 29, 50, 26));
        b->setCheckable(true);
        b->setProperty("tag", z == 16 ? QStringLiteral("Zone16") : QStringLiteral("Zone %1").arg(z));
        b->setToolTip(b->property("tag").toString());
        // The group's id is the zone number itself, 1 to 16, while btnZone is indexed from 0; keep
        // the two apart when looking a button up.
        m_ZoneGroup->addButton(b, z);
        connect(b, &QPushButton::clicked, this, [this, z] { btnZone_Click(z); });
        // Unlike clicked, toggled also fires when code changes the selection, so a released button
        // goes back to black text however the zone was changed. The lambda reads btnZone only when
        // it fires, after the slot has been filled.
        connect(b, &QPushButton::toggled, this, [this, z](bool down) {
            if (!down)
                setTextColour(btnZone[static_cast<std::size_t>(z - 1)], kBlack);
        });
        btnZone[static_cast<std::size_t>(z - 1)] = b;
        // The second row, zones 9 to 16, is built but starts put away, so all sixteen slots of
        // btnZone hold a button whether the unit is expanded or not.
        if (z > 8)
            showEnabled(b, false);
    }

    // Zones: the wall keypad and its name.
    FraKeyPad = NewFrame(TabCtrl, "FraKeyPad", QString(), QRect(8, 114, 440, 478));
    WindowBuild::Keypad(this, FraKeyPad);
    fraKeyPadOptDisplay = NewFrame(FraKeyPad, "fraKeyPadOptDisplay", QString(), QRect(10, 310, 420, 56));
    auto *nameLabel = new QLabel(QStringLiteral("Zone Name:"), fraKeyPadOptDisplay);
    nameLabel->setGeometry(10, 18, 80, 22);
    lblKeyPadName = new QLabel(fraKeyPadOptDisplay);
    lblKeyPadName->setObjectName(QStringLiteral("lblKeyPadName"));
    lblKeyPadName->setGeometry(92, 18, 220, 22);
    btnKeyPadOptions = NewButton(fraKeyPadOptDisplay, QStringLiteral("btnKeyPadOptions"), QStringLiteral("&Options"),
                              QRect(320, 15, 90, 28));
    connect(btnKeyPadOptions, &QPushButton::clicked, this, [this] { btnKeyPadOptions_Click(); });

    // Zones: the Pirro keypad over the keypad frame's area.
    m_PirroKeypad = new kvPirroKeypad(TabCtrl);
    // The keypad is a child of TabCtrl and not of FraKeyPad, although it lies within that frame's
    // area. Hiding the frame therefore does not hide it, and each has to be switched separately;
    // it starts put away.
    m_PirroKeypad->move(90, 116);
    showEnabled(m_PirroKeypad, false);
    connect(m_PirroKeypad, &kvPirroKeypad::KeySelected, this,
            [this](std::int32_t key) { kvPirroKeypad_KeySelected(key); });
    connect(m_PirroKeypad, &kvPirroKeypad::ContextMenu, this,
            [this](std::int32_t key) { kvPirroKeypad_ContextMenu(key); });

    // Zones: the zone options view.
    FraZoneSettings = NewFrame(TabCtrl, "FraZoneSettings", QString(), QRect(8, 114, 440, 478));
    btnZneSettClose = NewButton(FraZoneSettings, QStringLiteral("btnZneSettClose"), QStringLiteral("Close"),
                             QRect(340, 436, 90, 28));
    connect(btnZneSettClose, &QPushButton::clicked, this, [this] { btnZneSettClose_Click(); });
    showEnabled(FraZoneSettings, false);

    // The macro command list with its panels.
    FraMacCmdLst = NewFrame(TabCtrl, "FraMacCmdLst", QStringLiteral("Macro Command List"), QRect(456, 28, 316, 564));
    const char *types[] = {"KeyPad", "Pirro"};
    for (int i = 0; i < 2; ++i) {
        auto *o = new QRadioButton(QLatin1String(types[i]), FraMacCmdLst);
        o->setObjectName(QStringLiteral("OptKeypadType_%1").arg(i));
        o->setGeometry(10 + i * 78, 20, 76, 22);
        // Connected to clicked, which setChecked does not emit, so code can set this option to
        // match the display without running the handler.
        connect(o, &QRadioButton::clicked, this, [this, i] { OptKeypadType_Click(i); });
        OptKeypadType[static_cast<std::size_t>(i)] = o;
        QPushButton *t = NewButton(FraMacCmdLst, QStringLiteral("vaBtnTierSel_%1").arg(i),
                                i == 0 ? QStringLiteral("Tier 1") : QStringLiteral("Tier 2"),
                                QRect(168 + i * 70, 18, 68, 26));
        connect(t, &QPushButton::clicked, this, [this, i] { vaBtnTierSel_Click(i); });
        vaBtnTierSel[static_cast<std::size_t>(i)] = t;
    }
    WindowBuild::MacroList(this, FraMacCmdLst, &advbase::steps, QStringLiteral("Test Macro"));

    // The pages of the other tabs.
    const QRect page(8, 28, 764, 564);
    buildSenseTab();
    // Only 440 wide, unlike the full-width pages below, so the macro list starting at x = 456
    // stays uncovered beside it.
    m_Rs232Page = new QWidget(TabCtrl);
    m_Rs232Page->setObjectName(QStringLiteral("fraRS232Input"));
    m_Rs232Page->setGeometry(8, 28, 440, 564);
    m_Rs232Page->hide();
    FraSysSetup = NewFrame(TabCtrl, "FraSysSetup", QStringLiteral("System Level Parameter Setup"), page);
    const char *expansion[] = {"Not Expanded", "Expanded"};
    // The place given here is temporary: buildControllerTabs moves both buttons into a frame of
    // their own. The click connections made here survive that move.
    for (int i = 0; i < 2; ++i) {
        auto *o = new QRadioButton(QLatin1String(expansion[i]), FraSysSetup);
        o->setObjectName(QStringLiteral("optExpanded_%1").arg(i));
        o->setGeometry(16, 28 + i * 26, 160, 22);
        connect(o, &QRadioButton::clicked, this, [this, i] { optExpanded_Click(i); });
        optExpanded[static_cast<std::size_t>(i)] = o;
    }
    // No member keeps this frame. buildControllerTabs finds it again as the parent of
    // chkMusicServer[0], so the boxes must stay its direct children. Their signals are connected
    // there too.
    auto *audio = NewFrame(FraSysSetup, "fraZoneAudioInput", QStringLiteral("Zone Audio Input "), QRect(200, 20, 220, 80));
    const char *units[] = {"Primary Unit Enabled", "Secondary Unit Enabled"};
    for (int i = 0; i < 2; ++i) {
        auto *c = new QCheckBox(QLatin1String(units[i]), audio);
        c->setObjectName(QStringLiteral("chkMusicServer_%1").arg(i));
        c->setGeometry(10, 22 + i * 26, 200, 22);
        chkMusicServer[static_cast<std::size_t>(i)] = c;
    }
    fraRS232Setting = NewFrame(TabCtrl, "fraRS232Setting", QString(), page);
    for (int i = 0; i < 2; ++i) {
        // The frame is created without a name and named right after, because the name carries the
        // index. The second frame spans x = 386 to 752, inside the 764 wide page.
        fraSerialPorts[static_cast<std::size_t>(i)] =
            NewFrame(fraRS232Setting, "", i == 0 ? QStringLiteral("Com Port") : QStringLiteral("Expanded Port"),
                  QRect(10 + i * 376, 16, 366, 520));
        fraSerialPorts[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("fraSerialPorts_%1").arg(i));
    }
    fraZoneLink = NewFrame(TabCtrl, "fraZoneLink", QString(), page);
    fraDoorBell = NewFrame(TabCtrl, "fraDoorBell", QString(), page);
    buildPagingTab(fraDoorBell);
    FraDualTuner = NewFrame(TabCtrl, "FraDualTuner", QString(), page);
    cmbDualTunerPort = new QComboBox(FraDualTuner);
    cmbDualTunerPort->setObjectName(QStringLiteral("cmbDualTunerPort"));
    cmbDualTunerPort->setGeometry(16, 30, 180, 26);
    fraIconEdit = NewFrame(TabCtrl, "fraIconEdit", QString(), page);
    buildControllerTabs();
    // These pages cover the zone controls and the macro list, so they start put away; m_Rs232Page
    // is not in the list because it was hidden when it was made.
    for (QWidget *w : {static_cast<QWidget *>(FraSysSetup), static_cast<QWidget *>(fraRS232Setting),
                       static_cast<QWidget *>(fraZoneLink), static_cast<QWidget *>(fraDoorBell),
                       static_cast<QWidget *>(FraDualTuner), static_cast<QWidget *>(fraIconEdit)})
        showEnabled(w, false);
    buildPortsTabs();
    buildZoneControls();
}

} // namespace orvo::sarvel
