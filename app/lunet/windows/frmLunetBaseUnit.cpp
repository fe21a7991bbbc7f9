#include "app/lunet/windows/frmLunetBaseUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/foundation/ProgramSettings.h"
#include "app/lunet/model/CLunetPrjInterface.h"
#include "app/lunet/model/CLunetSystemSettings.h"
#include "app/lunet/model/CSenseSetup.h"
#include "app/model/CLunetAmpCmds.h"
#include "app/model/CLunetSources.h"
#include "app/model/CProjectData.h"
#include "app/model/KvCommand.h"
#include "app/model/MPirroCodes.h"
#include "app/model/ModelSupport.h"
#include "app/model/kvMacro.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/frmMain.h"
#include "app/store/MDBase.h"
#include "app/store/kvProjectFile.h"
#include "app/store/windows/frmWait.h"
#include "app/widgets/ctlTabs.h"
#include "app/widgets/icons/frmIconBuilder.h"
#include "app/widgets/kvBtnKey.h"
#include "app/widgets/PirroRemote.h"
#include "app/widgets/kvPirroGroupCode.h"
#include "app/widgets/kvZoneLinking.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::lunet {

using orvo::ui::MsgBox;
using orvo::ui::MsgButtons;
using orvo::ui::MsgIcon;

namespace {
constexpr std::int32_t kAmplifier = model::CLunetAmpCmds::kAmplifierType;
constexpr std::int32_t kHomePirroKey = 6;
const QString kZonesCaption = QStringLiteral("Zones ");

// Runs the body with the display guard set, and clears it after.
template <typename F>
void guarded(bool &guard, F &&body)
{
    guard = true;
    struct Clear {
        bool &g;
        ~Clear() { g = false; }
    } clear{guard};
    body();
}

QRadioButton *option(QWidget *parent, const QString &caption, const QString &name)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    return b;
}

void clearOption(QRadioButton *b)
{
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}
} // namespace

frmLunetBaseUnit::frmLunetBaseUnit() : LunetEditorWindow(false, "frmLunetBaseUnit")
{
    buildCommonControls();
    buildControls();
    // Large enough for every tab, so that the window keeps one size.
    resize(860, 540);
}

frmLunetBaseUnit::~frmLunetBaseUnit() = default;

void frmLunetBaseUnit::buildControls()
{
    auto *grid = new QGridLayout(TabCtrl);
    grid->setContentsMargins(6, 28, 6, 6);

    // Zone choice.
    fraZones = new QGroupBox(QStringLiteral("Select Zone"), TabCtrl);
    fraZones->setObjectName(QStringLiteral("fraZones"));
    auto *zones = new QHBoxLayout(fraZones);
    for (int z = 1; z <= 8; ++z) {
        btnZone[z] = new QPushButton(QString::number(z), fraZones);
        btnZone[z]->setObjectName(QStringLiteral("btnZone_%1").arg(z));
        btnZone[z]->setProperty("Tag", QStringLiteral("Zone %1").arg(z));
        btnZone[z]->setCheckable(true);
        btnZone[z]->setVisible(z <= 4);
        connect(btnZone[z], &QPushButton::toggled, this, [this, z](bool down) { btnZone_Click(z, down); });
        zones->addWidget(btnZone[z]);
    }
    auto *tips = new QWidget(fraZones);
    tips->setObjectName(QStringLiteral("vaBlnZoneToolTips"));
    tips->hide();
    grid->addWidget(fraZones, 0, 0, 1, 3);

    // Keypad frame extras.
    fraKeyPadOptDisplay = new QGroupBox(FraKeyPad);
    fraKeyPadOptDisplay->setObjectName(QStringLiteral("fraKeyPadOptDisplay"));
    // Below the keypad picture: the zone's name on one line, the button
    // under it, so that a long name is not squeezed by the button.
    fraKeyPadOptDisplay->setGeometry(4, 322, 192, 68);
    auto *name = new QGridLayout(fraKeyPadOptDisplay);
    name->setContentsMargins(6, 4, 6, 4);
    name->addWidget(new QLabel(QStringLiteral("Zone Name:"), fraKeyPadOptDisplay), 0, 0);
    lblKeyPadName = new QLabel(fraKeyPadOptDisplay);
    lblKeyPadName->setObjectName(QStringLiteral("lblKeyPadName"));
    name->addWidget(lblKeyPadName, 0, 1);
    name->setColumnStretch(1, 1);
    btnKeyPadOptions = new QPushButton(QStringLiteral("&Options"), fraKeyPadOptDisplay);
    btnKeyPadOptions->setObjectName(QStringLiteral("btnKeyPadOptions"));
    connect(btnKeyPadOptions, &QPushButton::clicked, this, [this] { btnKeyPadOptions_Click(); });
    name->addWidget(btnKeyPadOptions, 1, 0, 1, 2, Qt::AlignRight);
    FraKeyPad->setMinimumSize(200, 394);
    grid->addWidget(FraKeyPad, 1, 0);

    // Pirro keypad: 11 rows of 5.
    fraPirroKeyPad = new QGroupBox(TabCtrl);
    fraPirroKeyPad->setObjectName(QStringLiteral("fraPirroKeyPad"));
    // The remote at its own size: the drawn face with the keys over it.
    auto *pirro = new QVBoxLayout(fraPirroKeyPad);
    auto *remote = new QWidget(fraPirroKeyPad);
    ImgPirroBack = new orvo::widgets::PirroFace(remote);
    ImgPirroBack->setObjectName(QStringLiteral("ImgPirroBack"));
    remote->setFixedSize(ImgPirroBack->sizeHint());
    ImgPirroBack->setGeometry(remote->rect());
    for (int k = 1; k <= 55; ++k) {
        const QString code = QStringLiteral("%1").arg(MPirroCodes::PirroCode(k), 2, 10, QLatin1Char('0'));
        PirroKey[k] = new orvo::widgets::PirroKey(k, remote);
        PirroKey[k]->setObjectName(QStringLiteral("PirroKey_%1").arg(k));
        PirroKey[k]->setProperty("Tag", code);
        PirroKey[k]->setCheckable(true);
        PirroKey[k]->installEventFilter(this);
        PirroKey[k]->move(orvo::widgets::PirroKeyPlace(k, remote->size()));
        connect(PirroKey[k], &QPushButton::clicked, this, [this, k] { PirroKey_Click(k); });
    }
    ImgPirroBack->SetOverlay(QStringLiteral("A"));
    pirro->addWidget(remote, 0, Qt::AlignCenter);
    fraPirroKeyPad->setVisible(false);
    grid->addWidget(fraPirroKeyPad, 1, 0);

    // Screen choice below the macro list's tools.
    auto *side = qobject_cast<QBoxLayout *>(FraMacCmdLst->layout()->itemAt(1)->layout());
    for (int i = 0; i < 2; ++i) {
        OptKeypadType[i] = option(FraMacCmdLst, i == 0 ? QStringLiteral("KeyPad") : QStringLiteral("Pirro"),
                                  QStringLiteral("OptKeypadType_%1").arg(i));
        connect(OptKeypadType[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptKeypadType_Click(i);
        });
        side->insertWidget(side->count() - 1, OptKeypadType[i]);
    }
    TxtDelay->setMaxLength(30);
    txtRepeat->setMaxLength(64);
    TxtDelay->installEventFilter(this);
    txtRepeat->installEventFilter(this);
    connect(TxtDelay, &QLineEdit::textChanged, this, [this] { TxtDelay_Change(); });
    connect(txtRepeat, &QLineEdit::textChanged, this, [this] { txtRepeat_Change(); });
    FraMacCmdLst->setVisible(false);
    grid->addWidget(FraMacCmdLst, 1, 1);

    // Keypad options.
    FraKeyPadSettings = new QGroupBox(QStringLiteral("KeyPad / Zone Settings"), TabCtrl);
    FraKeyPadSettings->setObjectName(QStringLiteral("FraKeyPadSettings"));
    auto *settings = new QVBoxLayout(FraKeyPadSettings);
    settings->addWidget(new QLabel(QStringLiteral("Name of Zone:"), FraKeyPadSettings));
    TxtZoneName = new QLineEdit(FraKeyPadSettings);
    TxtZoneName->setObjectName(QStringLiteral("TxtZoneName"));
    TxtZoneName->setMaxLength(21);
    settings->addWidget(TxtZoneName);
    kvPirroGroupCode->setParent(FraKeyPadSettings);
    // The picker lays out its own lists for its design size.
    kvPirroGroupCode->setFixedSize(kvPirroGroupCode->size());
    settings->addWidget(kvPirroGroupCode);
    fraContrastSetting = new QGroupBox(QStringLiteral("KeyPad LCD Display Contrast"), FraKeyPadSettings);
    fraContrastSetting->setObjectName(QStringLiteral("fraContrastSetting"));
    auto *contrast = new QGridLayout(fraContrastSetting);
    for (int i = 0; i < 2; ++i) {
        contrast->addWidget(new QLabel(i == 0 ? QStringLiteral("Primary KeyPad") : QStringLiteral("Secondary KeyPad"),
                                       fraContrastSetting),
                            i, 0);
        auto *s = new QSlider(Qt::Horizontal, fraContrastSetting);
        s->setObjectName(QStringLiteral("SliderContrastSettings_%1").arg(i));
        s->setRange(28, 44);
        s->setPageStep(5);
        s->setSingleStep(1);
        s->setToolTip(QStringLiteral("<- Decrease |  Increase ->"));
        connect(s, &QSlider::valueChanged, this, [this, i] { SliderContrastSettings_Change(i); });
        SliderContrastSettings[i] = s;
        contrast->addWidget(s, i, 1);
    }
    settings->addWidget(fraContrastSetting);
    btnCloseKeyPadOptions = new QPushButton(QStringLiteral("Close"), FraKeyPadSettings);
    btnCloseKeyPadOptions->setObjectName(QStringLiteral("btnCloseKeyPadOptions"));
    connect(btnCloseKeyPadOptions, &QPushButton::clicked, this, [this] { btnCloseKeyPadOptions_Click(); });
    settings->addStretch(1);
    settings->addWidget(btnCloseKeyPadOptions, 0, Qt::AlignRight);
    FraKeyPadSettings->setVisible(false);
    grid->addWidget(FraKeyPadSettings, 1, 2);
    // The zone buttons keep their height; the tab's frames take the rest.
    grid->setRowStretch(1, 1);

    // Sense set-up.
    FraSenseSetup = new QGroupBox(TabCtrl);
    FraSenseSetup->setObjectName(QStringLiteral("FraSenseSetup"));
    auto *sense = new QVBoxLayout(FraSenseSetup);
    cboSetupType = new QComboBox(FraSenseSetup);
    cboSetupType->setObjectName(QStringLiteral("cboSetupType"));
    cboSetupType->addItems({QStringLiteral("Power Management"), QStringLiteral("Sense Triggers")});
    connect(cboSetupType, &QComboBox::currentIndexChanged, this, [this] { cboSetupType_Click(); });
    sense->addWidget(cboSetupType);
    fraPowerMgmt->setParent(FraSenseSetup);
    sense->addWidget(fraPowerMgmt);
    fraSenseTriggersConfig = new QGroupBox(QStringLiteral("Sense Trigger "), FraSenseSetup);
    fraSenseTriggersConfig->setObjectName(QStringLiteral("fraSenseTriggersConfig"));
    auto *triggers = new QGridLayout(fraSenseTriggersConfig);
    m_TriggerButtons = new QButtonGroup(this);
    m_TriggerButtons->setExclusive(true);
    for (int n = 1; n <= 4; ++n) {
        auto *panel = new QGroupBox(QStringLiteral("Sense %1").arg(n), fraSenseTriggersConfig);
        panel->setObjectName(QStringLiteral("fraTrigSource_%1").arg(n - 1));
        fraTrigSource[n - 1] = panel;
        auto *v = new QVBoxLayout(panel);
        btnVideoTrigSource[n] = new QPushButton(QStringLiteral("Video Sense"), panel);
        btnVideoTrigSource[n]->setObjectName(QStringLiteral("btnVideoTrigSource_%1").arg(n));
        connect(btnVideoTrigSource[n], &QPushButton::clicked, this, [this, n] { btnVideoTrigSource_Click(n); });
        btnCurrentTrigSource[n] = new QPushButton(QStringLiteral("Current Sense"), panel);
        btnCurrentTrigSource[n]->setObjectName(QStringLiteral("btnCurrentTrigSource_%1").arg(n));
        connect(btnCurrentTrigSource[n], &QPushButton::clicked, this, [this, n] { btnCurrentTrigSource_Click(n); });
        // A trigger button stays pressed once it has the focus, one at a time.
        for (QPushButton *b : {btnVideoTrigSource[n], btnCurrentTrigSource[n]}) {
            b->setCheckable(true);
            b->installEventFilter(this);
            m_TriggerButtons->addButton(b);
        }
        v->addWidget(btnVideoTrigSource[n]);
        v->addWidget(btnCurrentTrigSource[n]);
        triggers->addWidget(panel, (n - 1) / 2, (n - 1) % 2);
    }
    sense->addWidget(fraSenseTriggersConfig);
    fraDebounceSetup = new QGroupBox(QStringLiteral("Current Sense De-Bounce Settings"), FraSenseSetup);
    fraDebounceSetup->setObjectName(QStringLiteral("fraDebounceSetup"));
    auto *debounce = new QGridLayout(fraDebounceSetup);
    for (int n = 1; n <= 4; ++n) {
        auto *s = new QSlider(Qt::Horizontal, fraDebounceSetup);
        s->setObjectName(QStringLiteral("SliderDebounce_%1").arg(n));
        s->setRange(1, 5);
        s->setPageStep(1);
        s->setSingleStep(1);
        s->setToolTip(QStringLiteral("<- Decrease |  Increase ->"));
        connect(s, &QSlider::valueChanged, this, [this, n] { SliderDebounce_Change(n); });
        SliderDebounce[n] = s;
        debounce->addWidget(new QLabel(QStringLiteral("Sense %1:").arg(n), fraDebounceSetup), (n - 1) / 2,
                            ((n - 1) % 2) * 2);
        debounce->addWidget(s, (n - 1) / 2, ((n - 1) % 2) * 2 + 1);
    }
    sense->addWidget(fraDebounceSetup);
    FraSenseSetup->setVisible(false);
    grid->addWidget(FraSenseSetup, 1, 0);

    // Controller.
    FraSysSetup = new QGroupBox(QStringLiteral("System Level Parameter Setup"), TabCtrl);
    FraSysSetup->setObjectName(QStringLiteral("FraSysSetup"));
    auto *sys = new QGridLayout(FraSysSetup);
    auto frame = [&](const QString &caption, const QString &objName) {
        auto *f = new QGroupBox(caption, FraSysSetup);
        f->setObjectName(objName);
        new QVBoxLayout(f);
        return f;
    };
    auto *mode = frame(QStringLiteral("Mode Of Operation"), QStringLiteral("fraLunetMode"));
    const QString modes[2] = {QStringLiteral("Whole House Mode"), QStringLiteral("Priority Lockout Mode")};
    for (int i = 0; i < 2; ++i) {
        OptConfigMode[i] = option(mode, modes[i], QStringLiteral("OptConfigMode_%1").arg(i));
        mode->layout()->addWidget(OptConfigMode[i]);
        connect(OptConfigMode[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptConfigMode_Click(i);
        });
    }
    sys->addWidget(mode, 0, 0);
    auto *routing = frame(QStringLiteral("IR Routing"), QStringLiteral("FraIRRouting"));
    const QString routings[2] = {QStringLiteral("Routing Enable"), QStringLiteral("Routing Disable")};
    for (int i = 0; i < 2; ++i) {
        OptIRRouting[i] = option(routing, routings[i], QStringLiteral("OptIRRouting_%1").arg(i));
        routing->layout()->addWidget(OptIRRouting[i]);
        connect(OptIRRouting[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptIRRouting_Click(i);
        });
    }
    sys->addWidget(routing, 0, 1);
    auto *backlight = frame(QStringLiteral("BackLight Control"), QStringLiteral("FraBackLight"));
    const QString lights[3] = {QStringLiteral("Always On"), QStringLiteral("Always Off"), QStringLiteral("Timed")};
    for (int i = 0; i < 3; ++i) {
        OptBackLight[i] = option(backlight, lights[i], QStringLiteral("OptBackLight_%1").arg(i));
        backlight->layout()->addWidget(OptBackLight[i]);
        connect(OptBackLight[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptBackLight_Click(i);
        });
    }
    cboBacklight = new QComboBox(backlight);
    cboBacklight->setObjectName(QStringLiteral("cboBacklight"));
    connect(cboBacklight, &QComboBox::currentIndexChanged, this, [this] { cboBacklight_Click(); });
    backlight->layout()->addWidget(cboBacklight);
    sys->addWidget(backlight, 0, 2);
    auto *lockout = new QGroupBox(QStringLiteral("Monitor Lockout Mode"), FraSysSetup);
    lockout->setObjectName(QStringLiteral("FraMonitorLockout_1"));
    auto *lockGrid = new QGridLayout(lockout);
    for (int z = 1; z <= 8; ++z)
        lockGrid->addWidget(new QLabel(QStringLiteral("Zone %1").arg(z), lockout), 0, z, Qt::AlignCenter);
    for (int row = 1; row <= 5; ++row) {
        lockGrid->addWidget(
            new QLabel(row <= 4 ? QStringLiteral("Source %1").arg(row) : QStringLiteral("Administrator"), lockout), row,
            0);
        for (int z = 1; z <= 8; ++z) {
            const int index = (row - 1) * 8 + z;
            ChkMonLckOut[index] = new QCheckBox(lockout);
            ChkMonLckOut[index]->setObjectName(QStringLiteral("ChkMonLckOut_%1").arg(index));
            connect(ChkMonLckOut[index], &QCheckBox::toggled, this, [this, index] { ChkMonLckOut_Click(index); });
            lockGrid->addWidget(ChkMonLckOut[index], row, z, Qt::AlignCenter);
        }
    }
    sys->addWidget(lockout, 1, 0, 1, 2);
    auto *expanded = frame(QStringLiteral("Expanded Options"), QStringLiteral("fraExpanded"));
    const QString expansions[2] = {QStringLiteral("Not Expanded"), QStringLiteral("Expanded")};
    for (int i = 0; i < 2; ++i) {
        optExpanded[i] = option(expanded, expansions[i], QStringLiteral("optExpanded_%1").arg(i));
        expanded->layout()->addWidget(optExpanded[i]);
        connect(optExpanded[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                optExpanded_Click(i);
        });
    }
    sys->addWidget(expanded, 1, 2);
    auto *intensity = new QGroupBox(QStringLiteral("IR Output Intensity Settings"), FraSysSetup);
    intensity->setObjectName(QStringLiteral("fraIrIntensity"));
    auto *outputs = new QHBoxLayout(intensity);
    const QString outputNames[3] = {QStringLiteral("IR Output 3"), QStringLiteral("IR Output 4"),
                                    QStringLiteral("Common")};
    const QString optionNames[3] = {QStringLiteral("optIROutSettings3"), QStringLiteral("optIROutSettings4"),
                                    QStringLiteral("optIROutSettingsCommon")};
    const QString levels[4] = {{}, QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    for (int o = 0; o < 3; ++o) {
        auto *f = new QGroupBox(outputNames[o], intensity);
        auto *v = new QVBoxLayout(f);
        for (int i = 1; i <= 3; ++i) {
            auto *b = option(f, levels[i], QStringLiteral("%1_%2").arg(optionNames[o]).arg(i));
            optIROutSettings[o][i] = b;
            v->addWidget(b);
            connect(b, &QRadioButton::toggled, this, [this, o, i](bool on) {
                if (on)
                    optIROutSettings_Click(o + 3, i);
            });
        }
        outputs->addWidget(f);
    }
    sys->addWidget(intensity, 2, 0, 1, 3);
    FraSysSetup->setVisible(false);
    grid->addWidget(FraSysSetup, 1, 0, 1, 3);

    // Zone linking.
    fraZoneLinking = new QGroupBox(TabCtrl);
    fraZoneLinking->setObjectName(QStringLiteral("fraZoneLinking"));
    auto *links = new QGridLayout(fraZoneLinking);
    kvZoneLinking = new ::kvZoneLinking(fraZoneLinking);
    kvZoneLinking->setObjectName(QStringLiteral("kvZoneLinking"));
    // The four-zone matrix keeps its cells' size: at any other size its
    // headings drift from their columns, so it stays at its own.
    kvZoneLinking->setFixedSize(orvo::platform::twipsToPixels(3665), orvo::platform::twipsToPixels(2995));
    links->addWidget(kvZoneLinking, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    auto *tools = new QGroupBox(fraZoneLinking);
    tools->setObjectName(QStringLiteral("FraZoneLinkTools"));
    auto *toolList = new QVBoxLayout(tools);
    btnLinkAllDyn = new QPushButton(QStringLiteral("Link All Dynamic"), tools);
    btnLinkAllDyn->setObjectName(QStringLiteral("btnLinkAllDyn"));
    btnLinkAllStatic = new QPushButton(QStringLiteral("Link All Static"), tools);
    btnLinkAllStatic->setObjectName(QStringLiteral("btnLinkAllStatic"));
    btnLinkClear = new QPushButton(QStringLiteral("Clear"), tools);
    btnLinkClear->setObjectName(QStringLiteral("btnLinkClear"));
    for (QPushButton *b : {btnLinkAllDyn, btnLinkAllStatic, btnLinkClear})
        toolList->addWidget(b);
    connect(btnLinkAllDyn, &QPushButton::clicked, this, [this] { btnLinkAllDyn_Click(); });
    connect(btnLinkAllStatic, &QPushButton::clicked, this, [this] { btnLinkAllStatic_Click(); });
    connect(btnLinkClear, &QPushButton::clicked, this, [this] { btnLinkClear_Click(); });
    links->addWidget(tools, 0, 1);
    auto *legend = new QGroupBox(fraZoneLinking);
    legend->setObjectName(QStringLiteral("fraLegend"));
    auto *legendGrid = new QGridLayout(legend);
    const QString states[3] = {QStringLiteral("No Link"), QStringLiteral("Static Link"), QStringLiteral("Dynamic Link")};
    const QString letters[3] = {QStringLiteral("No Letter ->"), QStringLiteral("S ->"), QStringLiteral("D ->")};
    const std::uint32_t colours[3] = {kvZoneLinking->ColorNoLink(), kvZoneLinking->ColorStaticLink(),
                                      kvZoneLinking->ColorDynLink()};
    for (int i = 0; i < 3; ++i) {
        auto *caption = new QLabel(states[i], legend);
        caption->setObjectName(QStringLiteral("lblZneLink_%1").arg(i));
        auto *letter = new QLabel(letters[i], legend);
        auto *shape = new QLabel(legend);
        shape->setObjectName(QStringLiteral("shpLegend_%1").arg(i));
        shape->setFixedSize(24, 14);
        shape->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                                 .arg(colours[i] & 0xFF)
                                 .arg((colours[i] >> 8) & 0xFF)
                                 .arg((colours[i] >> 16) & 0xFF));
        legendGrid->addWidget(caption, i, 0);
        legendGrid->addWidget(letter, i, 1);
        legendGrid->addWidget(shape, i, 2);
    }
    links->addWidget(legend, 1, 1);
    links->setColumnStretch(2, 1);
    links->setRowStretch(2, 1);
    connect(kvZoneLinking, &::kvZoneLinking::ZonesLinkedStatic, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesLinkedStatic(a, b); });
    connect(kvZoneLinking, &::kvZoneLinking::ZonesLinkedDynamic, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesLinkedDynamic(a, b); });
    connect(kvZoneLinking, &::kvZoneLinking::ZonesUnlinked, this,
            [this](std::int32_t a, std::int32_t b) { kvZoneLinking_ZonesUnlinked(a, b); });
    fraZoneLinking->setVisible(false);
    grid->addWidget(fraZoneLinking, 1, 0, 1, 3);

    FraKeyPad->setVisible(false);
}

bool frmLunetBaseUnit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        for (int k = 1; k <= 55; ++k)
            if (watched == PirroKey[k] && mouse->button() == Qt::RightButton) {
                PirroKey_MouseUp(k, 2);
                return true;
            }
    }
    if (event->type() == QEvent::FocusIn) {
        for (int n = 1; n <= 4; ++n) {
            if (watched == btnVideoTrigSource[n])
                btnVideoTrigSource_GotFocus(n);
            else if (watched == btnCurrentTrigSource[n])
                btnCurrentTrigSource_GotFocus(n);
        }
        for (int k = 1; k <= 55; ++k)
            if (watched == PirroKey[k]) {
                const QSignalBlocker quiet(PirroKey[k]);
                PirroKey[k]->setChecked(true);
            }
    }
    if (event->type() == QEvent::KeyPress && (watched == TxtDelay || watched == txtRepeat)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            watched == TxtDelay ? fraDelay_DblClick() : fraRepeatCnt_DblClick();
            return true;
        }
        const QString text = key->text();
        if (key->key() != Qt::Key_Backspace && !text.isEmpty() && text.at(0).isPrint() &&
            !m_IsKeyCodeNumeric(text.at(0).unicode())) {
            QApplication::beep();
            return true;
        }
    }
    return LunetEditorWindow::eventFilter(watched, event);
}

bool frmLunetBaseUnit::m_IsKeyCodeNumeric(std::int32_t keyCode) const
{
    return keyCode == 8 || keyCode == 45 || keyCode == 46 || (keyCode >= '0' && keyCode <= '9');
}

void frmLunetBaseUnit::TxtDelay_Change()
{
    orvo::trapped(module(), proc("TxtDelay_Change"), [&] {
        bool ok = false;
        const double value = TxtDelay->text().trimmed().toDouble(&ok);
        if (!ok)
            TxtDelay->setText(QStringLiteral("1"));
        else if (orvo::platform::CInt(value) > kMaxDelay)
            TxtDelay->setText(QString::number(kMaxDelay));
    });
}

void frmLunetBaseUnit::txtRepeat_Change()
{
    orvo::trapped(module(), proc("txtRepeat_Change"), [&] {
        bool ok = false;
        const double value = txtRepeat->text().trimmed().toDouble(&ok);
        if (!ok)
            txtRepeat->setText(QStringLiteral("1"));
        else if (value > kMaxRepeat)
            txtRepeat->setText(QString::number(kMaxRepeat));
    });
}

// ---- Load

void frmLunetBaseUnit::m_PrepareTabs()
{
    TabCtrl->SetTabs(5);
    const QString captions[5] = {QStringLiteral("Zones"), QStringLiteral("Sense Setup"), QStringLiteral("Controller"),
                                 QStringLiteral("Zone Linking"), QStringLiteral("Icon Editor")};
    for (short i = 1; i <= 5; ++i)
        TabCtrl->SetCaption(i, captions[i - 1]);
}

void frmLunetBaseUnit::formLoad()
{
    orvo::trapped(module(), proc("Form_Load"), [&] {
        orvo::trapped("frmLunetBaseUnit", "m_PrepareTabs", [&] { m_PrepareTabs(); });
        kvZoneLinking->SetLunet(true);
        if (!m_InitializeObjects())
            orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("The window's objects were not made."));
        m_InitializeLocalEnvironment();
        if (m_SubWindow)
            m_SubWindow->move(10, 10);
        setWindowTitle(windowTitle() + QStringLiteral("     ") + MDBase::DBName());
    });
}

void frmLunetBaseUnit::m_InitializeLocalEnvironment()
{
    struct Clear {
        bool &g;
        ~Clear() { g = false; }
    } clear{m_DisplayGuard};
    raiseIfUnbound();
    m_InitializeSenseDisplay();
    m_DisplayGuard = true;
    m_UpdateKeypadTabs();
    cboSetupType->setCurrentIndex(0);
    fraSenseTriggersConfig->setVisible(false);
    fraPowerMgmt->setVisible(true);
    fraPowerMgmt->raise();
    QtColourButton(*vaBtnTierSel[0]).SetColours(CUIKeypads::kTier1Colour);
    QtColourButton(*vaBtnTierSel[1]).SetColours(CUIKeypads::kInactiveColour);
    m_CurrentZone = 1;
    TabCtrl->SetSelectedTab(1);
    m_UserScreen = kScreenKeypad;
    btnZone[1]->setChecked(true);
    m_SelectZonesTab();
    OptKeypadType[0]->setChecked(true);
    cboBacklight->clear();
    cboBacklight->addItem(QStringLiteral("1 Second"));
    for (int s = 2; s <= 10; ++s)
        cboBacklight->addItem(QStringLiteral("%1 Seconds").arg(s));
    m_DisplayLunetSettings();
}

// ---- Tabs

void frmLunetBaseUnit::tabClick(short, short now)
{
    orvo::trapped(module(), proc("TabCtrl_TabClick"), [&] {
        m_UserScreen = now;
        m_DisplayTabs();
        if (now == kScreenKeypad)
            m_SelectZonesTab();
        else if (now == kScreenSense)
            m_SelectSenseSetupTab();
    });
}

void frmLunetBaseUnit::m_DisplayTabs()
{
    orvo::trapped(module(), proc("m_DisplayTabs"), [&] {
        switch (m_UserScreen) {
        case kScreenKeypad: m_UpdateKeypadTabs(); break;
        case kScreenSense: m_UpdateSenseTab(); break;
        case kScreenController: m_UpdateSysTab(); break;
        case kScreenZoneLinking: m_UpdateZoneLinkTab(); break;
        case kScreenIcons: m_UpdateIconEditorTab(); break;
        default: break;
        }
    });
}

void frmLunetBaseUnit::leaveZonesTab()
{
    raiseIfUnbound();
    TabCtrl->SetCaption(1, kZonesCaption);
    hideBack(fraZones);
    if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kOptionsScreen)
        hideOff(FraKeyPadSettings);
}

void frmLunetBaseUnit::m_UpdateKeypadTabs()
{
    orvo::trapped(module(), proc("m_UpdateKeypadTabs"), [&] {
        raiseIfUnbound();
        TabCtrl->SetCaption(1, QStringLiteral("Zone %1").arg(m_CurrentZone));
        hideOff(FraSysSetup);
        hideOff(FraSenseSetup);
        hideIconEditor();
        showOn(fraZones);
        hideBack(fraZoneLinking);
        const std::int32_t screen = m_Keypads->ActiveScreen();
        if (screen == CLunetPrjInterface::kOptionsScreen) {
            m_DisplayKeyPadConfig();
            showOn(FraKeyPadSettings);
            FraKeyPad->setVisible(false);
            FraMacCmdLst->setVisible(false);
            btnCloseKeyPadOptions->setDefault(true);
            return;
        }
        if (screen == CLunetPrjInterface::kPirroScreen) {
            if (fraPirroKeyPad->isHidden()) {
                vaBtnTierSel[0]->setVisible(false);
                vaBtnTierSel[1]->setVisible(false);
                showOn(fraPirroKeyPad);
                FraMacCmdLst->setEnabled(true);
                FraMacCmdLst->setVisible(true);
                OptKeypadType[0]->setVisible(true);
                OptKeypadType[1]->setVisible(true);
                hideOff(FraKeyPad);
            }
            return;
        }
        hideBack(FraKeyPadSettings);
        if (FraKeyPad->isHidden()) {
            btnCloseKeyPadOptions->setDefault(false);
            FraMacCmdLst->setVisible(true);
            OptKeypadType[0]->setVisible(true);
            OptKeypadType[1]->setVisible(true);
            setTierCaptions(QStringLiteral("Tier 1"), QStringLiteral("Tier 2"));
            showOn(FraKeyPad);
            FraMacCmdLst->setEnabled(true);
            FraMacCmdLst->setVisible(true);
            hideOff(fraPirroKeyPad);
        }
    });
}

void frmLunetBaseUnit::m_SelectZonesTab()
{
    orvo::trapped(module(), proc("m_SelectZonesTab"), [&] {
        raiseIfUnbound();
        const QString name = m_Keypads->KeyPadName(m_CurrentZone);
        TxtZoneName->setText(name);
        lblKeyPadName->setText(name);
        m_Keypads->SetActiveZone(m_CurrentZone);
        m_Env->f_ActiveZone(m_CurrentZone);
        switch (m_Keypads->ActiveScreen()) {
        case CLunetPrjInterface::kOptionsScreen:
            if (FraKeyPadSettings->isHidden())
                showOn(FraKeyPadSettings);
            m_DisplayKeyPadConfig();
            break;
        case CLunetPrjInterface::kPirroScreen:
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            break;
        default:
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            break;
        }
    });
}

void frmLunetBaseUnit::m_UpdateIconEditorTab()
{
    orvo::trapped(module(), proc("m_UpdateIconEditorTab"), [&] {
        showIconEditor();
        leaveZonesTab();
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSysSetup),
                           static_cast<QWidget *>(FraSenseSetup)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
        hideBack(fraZoneLinking);
    });
}

// ---- Zones, keys and the Pirro keypad

void frmLunetBaseUnit::colourZoneButton()
{
    if (m_CurrentZone >= 1 && m_CurrentZone <= 8 && m_Keypads)
        QtColourButton(*btnZone[m_CurrentZone])
            .SetColours(m_Keypads->TierFlag() ? CUIKeypads::kTier2Colour : CUIKeypads::kTier1Colour);
}

void frmLunetBaseUnit::btnZone_Click(int index, bool down)
{
    orvo::trapped(module(), proc("btnZone_Click"), [&] {
        if (!down) {
            QtColourButton(*btnZone[index]).SetColours(CUIKeypads::kInactiveColour);
            return;
        }
        raiseIfUnbound();
        for (int z = 1; z <= 8; ++z)
            if (z != index && btnZone[z]->isChecked())
                btnZone[z]->setChecked(false);
        QtColourButton(*btnZone[index])
            .SetColours(m_Keypads->TierFlag() ? CUIKeypads::kTier2Colour : CUIKeypads::kTier1Colour);
        TabCtrl->SetCaption(1, m_UserScreen == kScreenKeypad ? QStringLiteral("Zone %1").arg(index)
                                                             : QStringLiteral("Zones"));
        m_DeActivateKey(1);
        if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kOptionsScreen && m_CurrentZone >= 1)
            m_Keypads->SetKeyPadName(m_CurrentZone, TxtZoneName->text());
        m_CurrentZone = index;
        m_Keypads->SetActiveZone(index);
        m_Env->f_ActiveZone(index);
        const QString name = m_Keypads->KeyPadName(index);
        TxtZoneName->setText(name);
        lblKeyPadName->setText(name);
        switch (m_Keypads->ActiveScreen()) {
        case CLunetPrjInterface::kKeypadScreen:
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            break;
        case CLunetPrjInterface::kOptionsScreen:
            m_DisplayKeyPadConfig();
            break;
        default:
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            break;
        }
    });
}

void frmLunetBaseUnit::OptKeypadType_Click(int index)
{
    orvo::trapped(module(), proc("OptKeypadType_Click"), [&] {
        if (m_DisplayGuard || !OptKeypadType[index]->isChecked())
            return;
        raiseIfUnbound();
        m_DeActivateKey(1);
        m_Keypads->SetActiveScreen(index);
        if (index == CLunetPrjInterface::kKeypadScreen) {
            m_SelectGTL(m_Keypads->ActiveGTLKey());
            vaBtnTierSel[0]->setVisible(true);
            vaBtnTierSel[1]->setVisible(true);
            hideOff(fraPirroKeyPad);
            showOn(FraKeyPad);
        } else {
            m_SelectPirroKey(m_Keypads->ActivePirroKey());
            vaBtnTierSel[0]->setVisible(false);
            vaBtnTierSel[1]->setVisible(false);
            hideOff(FraKeyPad);
            showOn(fraPirroKeyPad);
            const std::int32_t key = m_Keypads->ActivePirroKey();
            if (key >= 1 && key <= 55)
                PirroKey[key]->setFocus();
        }
    });
}

void frmLunetBaseUnit::m_SelectPirroKey(std::int32_t key)
{
    orvo::trapped(module(), proc("m_SelectPirroKey"), [&] {
        raiseIfUnbound();
        m_DeActivateKey(1);
        m_Keypads->SetActivePirroKey(static_cast<std::int16_t>(key));
        m_DisplayCmds();
    });
}

void frmLunetBaseUnit::PirroKey_Click(int index) { m_SelectPirroKey(index); }

void frmLunetBaseUnit::PirroKey_MouseUp(int index, int button)
{
    orvo::trapped(module(), proc("PirroKey_MouseUp"), [&] {
        if (button != 2)
            return;
        m_SelectPirroKey(index);
        m_ShowPirroMenu();
    });
}

void frmLunetBaseUnit::m_ActivateKey()
{
    orvo::trapped(module(), proc("m_ActivateKey"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        if (m_UserScreen == kScreenKeypad) {
            const std::int32_t screen = m_Keypads->ActiveScreen();
            if (screen == CLunetPrjInterface::kKeypadScreen) {
                const std::int32_t key = m_Keypads->ActiveGTLKey();
                if (key >= 1 && key <= 16) {
                    BtnKeyPicture picture(*btnKey[key]);
                    m_UIKeypads->ActivateGTLKey(picture);
                }
            } else if (screen == CLunetPrjInterface::kPirroScreen) {
                const std::int32_t key = m_Keypads->ActivePirroKey();
                if (key >= 1 && key <= 55) {
                    QtColourButton button(*PirroKey[key]);
                    m_UIKeypads->ActivateBtn(button);
                }
            }
        } else if (m_UserScreen == kScreenSense) {
            m_EnableCurrentSenseDisplay();
        }
    });
}

void frmLunetBaseUnit::m_DeActivateKey(std::int32_t kind)
{
    orvo::trapped(module(), proc("m_DeActivateKey"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        if (kind == 1) {
            if (m_Keypads->ActiveScreen() == CLunetPrjInterface::kKeypadScreen) {
                const std::int32_t key = m_Keypads->ActiveGTLKey();
                if (key >= 1 && key <= 16) {
                    BtnKeyPicture picture(*btnKey[key]);
                    m_UIKeypads->DeactiveGTLKey(picture);
                }
            } else {
                const std::int32_t key = m_Keypads->ActivePirroKey();
                if (key >= 1 && key <= 55) {
                    QtColourButton button(*PirroKey[key]);
                    m_UIKeypads->DeactiveBtn(button);
                }
            }
        } else if (kind == 2 && m_ActiveSense >= 1 && m_ActiveSense <= 4) {
            const std::int32_t position = m_SenseSetup->ActivePagePos();
            QPushButton *b = position >= 3   ? btnPwrSource[m_ActiveSense]
                             : position == 2 ? btnCurrentTrigSource[m_ActiveSense]
                                             : btnVideoTrigSource[m_ActiveSense];
            QtColourButton button(*b);
            m_UIKeypads->DeactiveBtn(button);
            if (position >= 3)
                fraPwrOptions[m_ActiveSense]->setEnabled(false);
        }
    });
}

// ---- Key menus

QString frmLunetBaseUnit::gtlQuestion(std::int32_t item) const
{
    switch (item) {
    case 0:
        return QStringLiteral("This operation will clear the Macro associated to the current Key!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 1:
        return QStringLiteral("This operation will clear every Macro associated to this Source!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 2:
        return QStringLiteral("This operation will clear every Macro contained by all Keypads!\r\n\r\nAre you sure "
                              "you want to continue?");
    case 3:
        return QStringLiteral("This operation will copy the Macros associated to the current key \r\nonto the "
                              "corresponding Key in every Source. This action will replace\r\nany existing macros on "
                              "every target key!\r\n\r\nAre you sure you want to continue?");
    case 4:
        return QStringLiteral("This operation will copy the macros associated to the current Keypad to all the other "
                              "Keypads. This action will replace any existing macros on the target "
                              "Keypads!\r\n\r\nAre you sure you want to continue?");
    default:
        return {};
    }
}

void frmLunetBaseUnit::HandleGTLMenu(std::int32_t item)
{
    orvo::trapped(module(), proc("IBaseUnit_HandleGTLMenu"), [&] { HandleGTLMnu(item); });
}

void frmLunetBaseUnit::HandleGTLMnu(std::int32_t item)
{
    runKeyMenu("HandleGTLMnu", m_GetGTLUserResponse(item), item, [&] {
        switch (item) {
        case 0:
            m_Keypads->ClearGTL(m_Keypads->ActiveGTLObj());
            m_DisplayCmds();
            break;
        case 1:
            m_DeActivateKey(1);
            m_Keypads->ClearPage(m_Keypads->ActivePageObj());
            m_DisplayCmds();
            break;
        case 2:
            m_Keypads->ClearKeyPads(0);
            m_DisplayCmds();
            break;
        case 3:
            m_Keypads->PunchGTL();
            break;
        case 4:
            m_DeActivateKey(1);
            m_Keypads->PunchAllKeypads();
            m_UpdateTierStatus(false);
            m_SelectGTL(1);
            break;
        default:
            break;
        }
    }, item == 7 ? std::function<void()>([this] { m_LoadSrcIcon(); }) : std::function<void()>());
}

void frmLunetBaseUnit::runKeyMenu(const char *procedure, std::int32_t response, std::int32_t item,
                                  const std::function<void()> &own, const std::function<void()> &alone)
{
    orvo::trapped(module(), proc(procedure), [&] {
        if (response != 6)
            return;
        if (alone) {
            alone();
            return;
        }
        raiseIfUnbound();
        beginMacroChange();
        switch (item) {
        case 5:
            m_Keypads->CopyKey();
            break;
        case 6:
            m_Keypads->PasteMacros();
            m_DisplayCmds();
            break;
        default:
            own();
            break;
        }
    });
    endMacroChange();
}

void frmLunetBaseUnit::m_ShowPirroMenu()
{
    orvo::trapped(module(), proc("m_ShowPirroMenu"), [&] {
        raiseIfUnbound();
        if (m_Keypads->IsKeyCmdDisable(m_Keypads->ActivePirroKey()))
            return;
        orvo::shell::IKeyMenuHost *host = keyMenuHost();
        QMenu *menu = host ? host->mnuLunetPirro() : nullptr;
        if (!menu)
            orvo::raise(orvo::err::ObjectNotSet);
        const bool own = m_Keypads->QueryPirroForCopy();
        const bool paste = static_cast<bool>(m_Keypads->PirroMacroCopy());
        for (QAction *a : menu->actions()) {
            const QString n = a->objectName();
            if (n == QLatin1String("mnuPirroItems_0") || n == QLatin1String("mnuPirroItems_3") ||
                n == QLatin1String("mnuPirroItems_5"))
                a->setEnabled(own);
            else if (n == QLatin1String("mnuPirroItems_6"))
                a->setEnabled(paste);
        }
        host->PopupMenu(*menu);
    });
}

namespace {
QString pirroQuestion(std::int32_t item)
{
    switch (item) {
    case 0:
        return QStringLiteral("This operation will clear the Macro associated to the current Pirro Key!\r\n\r\nAre "
                              "you sure you want to continue?");
    case 1:
        return QStringLiteral("This operation will clear every Pirro Macro associated to the current Zone! "
                              "\r\n\r\nAre you sure you want to continue?");
    case 2:
        return QStringLiteral("This operation will clear every Pirro related Macro\r\nin the current project "
                              "file!\r\n\r\nAre you sure you want to continue?");
    case 3:
        return QStringLiteral("This operation will copy the Macros associated to the current Pirro key \r\nonto "
                              "the corresponding Key in every Zone. This action will replace any \r\nexisting "
                              "macros on every target key!\r\n\r\nAre you sure you want to continue?");
    case 4:
        return QStringLiteral("This operation will copy the macros associated to the current Pirro Keypad to all "
                              "the other Pirro Keypads. This action will replace any existing macros on the target "
                              "Keypads!\r\n\r\nAre you sure you want to continue?");
    default:
        return {};
    }
}
} // namespace

std::int32_t frmLunetBaseUnit::m_GetPirroUserResponse(std::int32_t item)
{
    return keyMenuResponse("m_GetPirroUserResponse", orvo::shell::CSarvelBaseMenus::PirroMenuCaptions(), item,
                           &pirroQuestion);
}

void frmLunetBaseUnit::HandlePirroMenu(std::int32_t item)
{
    runKeyMenu("HandlePirroMenu", m_GetPirroUserResponse(item), item, [&] {
        const std::int32_t zone = m_CurrentZone;
        switch (item) {
        case 0:
            m_Keypads->ClearPirroKey(zone, m_Keypads->ActivePirroKey());
            m_DisplayCmds();
            break;
        case 1:
            m_Keypads->ClearPirroKeypad(zone);
            m_SelectPirroKey(kHomePirroKey);
            break;
        case 2:
            m_Keypads->ClearAllZonesofPirro(0);
            m_SelectPirroKey(kHomePirroKey);
            break;
        case 3:
            m_Keypads->PunchPirroKey(zone, m_Keypads->ActivePirroKey());
            break;
        case 4:
            m_DeActivateKey(1);
            m_Keypads->PunchAllPirro();
            m_ActivateKey();
            break;
        default:
            break;
        }
    });
}

void frmLunetBaseUnit::m_LoadSrcIcon()
{
    orvo::trappedWith(
        [&] {
            raiseIfUnbound();
            orvo::ui::FileDialogRequest request;
            request.mode = orvo::ui::FileDialogMode::Open;
            request.title = QStringLiteral("Open");
            request.initialFolder = frmIconBuilder::IconFolder();
            request.filter = QStringLiteral("BitMap File (*.BMP) |*.BMP");
            request.fileMustExist = true;
            request.parent = orvo::shell::frmMain::Instance();
            const orvo::ui::FileDialogResult chosen = orvo::ui::ShowFileDialog(request);
            if (!chosen.accepted || chosen.paths.isEmpty())
                return;
            auto &project = model::Project();
            model::CLunetSources sources(project.SourceList(), project.IconList());
            sources.ModifyIconfromFile(m_Keypads->ActiveSource(), chosen.paths.front());
            m_UpdateSrcIcons(m_Keypads->ActiveSource());
        },
        [&](const orvo::TrappedError &e) {
            MErrorHandler::LogError(QString::fromLatin1(module()), QString::fromLatin1(proc("m_LoadSrcIcon")),
                                    e.number, e.description, e.line);
            MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
        });
}

// ---- Macro command list

void frmLunetBaseUnit::placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command)
{
    MOrvoGlobals::EnableGUI(false);
    orvo::trappedWith(
        [&] {
            auto macro = m_GetCurrentMacro();
            if (!macro) {
                MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
                return;
            }
            macro->AddCommand(command, 0);
            if (!m_TreeView)
                orvo::raise(orvo::err::ObjectNotSet);
            m_TreeView->AddCmdToTV(*command, macro->CommandCount());
            m_EnableTestBtn();
            if (m_UserScreen == kScreenSense)
                m_DisableParallelSenseType(m_ActiveSense);
        },
        [&](const orvo::TrappedError &e) {
            MErrorHandler::LogError(QString::fromLatin1(module()), QString::fromLatin1(proc("PlaceDBPalCmd")),
                                    e.number, e.description, e.line);
            MsgBox(FileAccessText(), MsgButtons::OkOnly, MsgIcon::Critical);
        });
    MOrvoGlobals::EnableGUI(true);
}

void frmLunetBaseUnit::m_Menu_DeleteCmd(std::int32_t position)
{
    orvo::trapped(module(), proc("m_Menu_DeleteCmd"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            orvo::raise(orvo::err::ObjectNotSet);
        macro->RemoveCommand(static_cast<std::int16_t>(position));
        if (m_UserScreen == kScreenSense)
            m_DisableParallelSenseType(m_SenseSetup->ActiveSenseNumber());
        m_DisplayCmds();
    });
}

// ---- Sense set-up

namespace {
// The page position of a sense-type code.
std::int32_t positionOf(std::int32_t type)
{
    switch (type) {
    case 0: return 3;
    case 1: return 4;
    case 2: return 2;
    default: return 1;
    }
}
} // namespace

void frmLunetBaseUnit::m_InitializeSenseDisplay()
{
    orvo::trapped(module(), proc("m_InitializeSenseDisplay"), [&] {
        m_UserScreen = kScreenSense;
        for (std::int32_t n = 4; n >= 1; --n) {
            m_DisableParallelSenseType(n);
            m_SelectSenseDisplay(n, m_GetPwrSenseType(n));
            fraPwrOptions[n]->setEnabled(false);
            m_DeActivateKey(2);
        }
        m_UserScreen = kScreenKeypad;
    });
}

void frmLunetBaseUnit::m_UpdateSenseTab()
{
    orvo::trapped(module(), proc("m_UpdateSenseTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        setTierCaptions(QStringLiteral("Power On"), QStringLiteral("Power Off"));
        showOn(FraSenseSetup);
        FraMacCmdLst->setEnabled(true);
        FraMacCmdLst->setVisible(true);
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraSysSetup), static_cast<QWidget *>(fraZoneLinking)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
    });
}

void frmLunetBaseUnit::m_SelectSenseSetupTab()
{
    orvo::trapped(module(), proc("m_SelectSenseSetupTab"), [&] {
        raiseIfUnbound();
        const std::int32_t position = m_SenseSetup->ActivePagePos();
        const std::int32_t type = position == 4 ? 1 : position == 3 ? 0 : position == 2 ? 2 : 3;
        m_SelectSenseDisplay(m_SenseSetup->ActiveSenseNumber(), type);
        m_Env->f_ActiveZone(255);
    });
}

void frmLunetBaseUnit::m_SelectSenseDisplay(std::int32_t sense, std::int32_t type)
{
    orvo::trapped(module(), proc("m_SelectSenseDisplay"), [&] {
        raiseIfUnbound();
        m_ActiveSense = sense;
        m_SenseSetup->SetActiveSenseNumber(sense);
        m_SenseSetup->SetActivePagePos(positionOf(type));
        m_DisplayCmds();
    });
}

std::int16_t frmLunetBaseUnit::m_GetPwrSenseType(std::int32_t sense) const
{
    return orvo::trapped(module(), proc("m_GetPwrSenseType"), std::int16_t{0}, [&] {
        raiseIfUnbound();
        if (m_SenseSetup->DoesGTLHasCommands(4, sense))
            return std::int16_t{1};
        return m_GetDefaultPwrSenseType(sense);
    });
}

std::int16_t frmLunetBaseUnit::m_GetDefaultPwrSenseType(std::int32_t sense) const
{
    return orvo::trapped(module(), proc("m_GetDefaultPwrSenseType"), std::int16_t{4}, [&] {
        raiseIfUnbound();
        if (!m_SenseSetup->DoesGTLHasCommands(1, sense))
            return std::int16_t{0};
        if (!m_SenseSetup->DoesGTLHasCommands(2, sense))
            return std::int16_t{1};
        return std::int16_t{4};
    });
}

void frmLunetBaseUnit::btnPwrSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnPwrSource_Click"), [&] {
        m_DeActivateKey(2);
        m_SelectSenseDisplay(sense, m_GetPwrSenseType(sense));
    });
}

void frmLunetBaseUnit::btnVideoTrigSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnVideoTrigSource_Click"), [&] {
        m_DeActivateKey(2);
        m_SelectSenseDisplay(sense, 3);
    });
}

void frmLunetBaseUnit::btnCurrentTrigSource_Click(int sense)
{
    orvo::trapped(module(), proc("btnCurrentTrigSource_Click"), [&] {
        m_DeActivateKey(2);
        m_SelectSenseDisplay(sense, 2);
    });
}

void frmLunetBaseUnit::btnVideoTrigSource_GotFocus(int sense)
{
    orvo::trapped(module(), proc("btnVideoTrigSource_GotFocus"), [&] {
        const QSignalBlocker quiet(btnVideoTrigSource[sense]);
        btnVideoTrigSource[sense]->setChecked(true);
    });
}

void frmLunetBaseUnit::btnCurrentTrigSource_GotFocus(int sense)
{
    orvo::trapped(module(), proc("btnCurrentTrigSource_GotFocus"), [&] {
        const QSignalBlocker quiet(btnCurrentTrigSource[sense]);
        btnCurrentTrigSource[sense]->setChecked(true);
    });
}

void frmLunetBaseUnit::m_EnableCurrentSenseDisplay()
{
    orvo::trapped(module(), proc("m_EnableCurrentSenseDisplay"), [&] {
        raiseIfUnbound();
        if (!m_UIKeypads)
            orvo::raise(orvo::err::ObjectNotSet);
        const std::int32_t sense = m_ActiveSense;
        if (sense < 1 || sense > 4)
            return;
        const std::int32_t position = m_SenseSetup->ActivePagePos();
        if (position == 3 || position == 4) {
            QtColourButton button(*btnPwrSource[sense]);
            m_UIKeypads->ActivateBtn(button);
            fraPwrOptions[sense]->setEnabled(true);
            m_DisplayPwrSenseOptions(sense, position == 3 ? 0 : 1);
        } else {
            QtColourButton button(*(position == 2 ? btnCurrentTrigSource[sense] : btnVideoTrigSource[sense]));
            m_UIKeypads->ActivateBtn(button);
        }
    });
}

void frmLunetBaseUnit::m_DisplayPwrSenseOptions(std::int32_t sense, std::int32_t option)
{
    orvo::trapped(module(), proc("m_DisplayPwrSenseOptions"), [&] {
        guarded(m_DisplayGuard, [&] {
            optPwrSenseType[sense][option]->setChecked(true);
            m_DisableParallelSenseType(sense);
        });
    });
}

void frmLunetBaseUnit::m_DisableParallelSenseType(std::int32_t sense)
{
    orvo::trapped(module(), proc("m_DisableParallelSenseType"), [&] {
        raiseIfUnbound();
        if (sense < 1 || sense > 4)
            orvo::raise(orvo::err::SubscriptOutOfRange);
        bool has[5] = {};
        for (std::int32_t p = 1; p <= 4; ++p)
            has[p] = m_SenseSetup->DoesGTLHasCommands(p, sense);
        btnPwrSource[sense]->setEnabled(!(has[1] && has[2]));
        m_EnablePwrOptions(sense, 1, !has[2]);
        m_EnablePwrOptions(sense, 0, !has[1]);
        m_EnableTrigBtn(2, sense, !has[4]);
        m_EnableTrigBtn(3, sense, !has[3]);
    });
}

void frmLunetBaseUnit::m_EnablePwrOptions(std::int32_t sense, std::int32_t option, bool enabled)
{
    QRadioButton *b = optPwrSenseType[sense][option];
    b->setEnabled(enabled);
    if (!enabled)
        clearOption(b);
}

void frmLunetBaseUnit::m_EnableTrigBtn(std::int32_t kind, std::int32_t sense, bool enabled)
{
    if (kind == 3)
        btnVideoTrigSource[sense]->setEnabled(enabled);
    else if (kind == 2)
        btnCurrentTrigSource[sense]->setEnabled(enabled);
}

void frmLunetBaseUnit::optPwrSenseType_Click(int sense, int index)
{
    if (m_DisplayGuard)
        return;
    m_SelectSenseDisplay(sense, index);
}

void frmLunetBaseUnit::cboSetupType_Click()
{
    orvo::trapped(module(), proc("cboSetupType_Click"), [&] {
        if (m_DisplayGuard)
            return;
        if (cboSetupType->currentIndex() == 0) {
            fraSenseTriggersConfig->setVisible(false);
            fraPowerMgmt->setVisible(true);
            fraPowerMgmt->raise();
            m_DisplayActivePwrBtn();
        } else if (cboSetupType->currentIndex() == 1) {
            fraPowerMgmt->setVisible(false);
            fraSenseTriggersConfig->setVisible(true);
            fraSenseTriggersConfig->raise();
            m_DisplayActiveTriggerBtn();
        }
    });
}

void frmLunetBaseUnit::m_DisplayActivePwrBtn()
{
    for (int n = 1; n <= 4; ++n)
        if (OwnEnabled(btnPwrSource[n])) {
            btnPwrSource_Click(n);
            return;
        }
}

void frmLunetBaseUnit::m_DisplayActiveTriggerBtn()
{
    for (int n = 1; n <= 4; ++n) {
        if (OwnEnabled(btnVideoTrigSource[n])) {
            btnVideoTrigSource_Click(n);
            return;
        }
        if (OwnEnabled(btnCurrentTrigSource[n])) {
            btnCurrentTrigSource_Click(n);
            return;
        }
    }
}

void frmLunetBaseUnit::SliderDebounce_Change(int sense)
{
    orvo::trapped(module(), proc("SliderDebounce_Change"), [&] {
        if (m_DisplayGuard)
            return;
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetSenseDebounce(sense, SliderDebounce[sense]->value());
    });
}

void frmLunetBaseUnit::m_DisplayDebounceSettings()
{
    orvo::trapped(module(), proc("m_DisplayDebounceSettings"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            for (int n = 1; n <= 4; ++n)
                SliderDebounce[n]->setValue(m_SysSettings->SenseDebounce(n));
        });
    });
}

// ---- System settings

void frmLunetBaseUnit::m_UpdateSysTab()
{
    orvo::trapped(module(), proc("m_UpdateSysTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        showOn(FraSysSetup);
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSenseSetup),
                           static_cast<QWidget *>(fraZoneLinking)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
    });
}

void frmLunetBaseUnit::m_DisplayLunetSettings()
{
    orvo::trapped(module(), proc("m_DisplayLunetSettings"), [&] {
        raiseIfUnbound();
        m_PreparareForExpansion(m_Env->ExpandedSystem());
        m_DisplayExpandedSettings();
        m_DisplayWholeHouseSettings();
        m_DisplayIrRoutingSetting();
        m_DisplayBackLightSetting();
        m_DisplayZoneLinking();
        m_DisplayIrOutputIntensity();
        m_DisplayDebounceSettings();
    });
}

void frmLunetBaseUnit::optExpanded_Click(int index)
{
    if (m_DisplayGuard)
        return;
    auto run = stepLog("optExpanded_Click");
    run.step([&] {
        if (m_PrjFile)
            m_PrjFile->SetCalculateProjectSize(false);
        frmWait::ShowForm(orvo::shell::frmMain::Instance());
    });
    run.step([&] {
        raiseIfUnbound();
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        const bool wanted = index == 1;
        if (m_SysSettings->ExpandedSystem() == wanted)
            return;
        m_SysSettings->SetExpandedSystem(wanted);
        if (wanted) {
            m_Keypads->ExpandSystem();
        } else {
            // Zones 5 to 8 go: zone 1 is chosen first.
            if (btnZone[1]->isChecked())
                btnZone_Click(1, true);
            else
                btnZone[1]->setChecked(true);
            m_Keypads->ContractSystem();
        }
        m_Env->SetExpandedSystem(wanted);
    });
    run.step([&] {
        if (m_Env)
            m_PreparareForExpansion(m_Env->ExpandedSystem());
    });
    run.step([&] {
        frmWait::HideForm();
        if (m_PrjFile)
            m_PrjFile->SetCalculateProjectSize(true);
    });
}

void frmLunetBaseUnit::m_PreparareForExpansion(bool expanded)
{
    orvo::trapped(module(), proc("m_PreparareForExpansion"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        if (m_SysSettings->PriorityLockout())
            m_PrepareMonLockForExpansion(expanded);
        kvZoneLinking->SetExpanded(expanded);
        for (int z = 5; z <= 8; ++z) {
            btnZone[z]->setVisible(expanded);
            btnZone[z]->setEnabled(expanded);
        }
    });
}

void frmLunetBaseUnit::m_PrepareMonLockForExpansion(bool enabled)
{
    orvo::trapped(module(), proc("m_PrepareMonLockForExpansion"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            for (int row = 1; row <= 5; ++row)
                for (int z = 5; z <= 8; ++z) {
                    QCheckBox *box = ChkMonLckOut[(row - 1) * 8 + z];
                    box->setChecked(false);
                    box->setEnabled(enabled);
                }
            if (enabled)
                return;
            for (std::int16_t z = 5; z <= 8; ++z) {
                for (std::int16_t s = 1; s <= 4; ++s)
                    if (m_SysSettings->MonitorLockout(z, s))
                        m_SysSettings->SetMonitorLockout(z, s, false);
                if (m_SysSettings->Administrator(z))
                    m_SysSettings->SetAdministrator(z, false);
            }
        });
    });
}

void frmLunetBaseUnit::m_DisplayExpandedSettings()
{
    auto run = stepLog("m_DisplayExpandedSettings");
    const bool guard = m_DisplayGuard;
    m_DisplayGuard = true;
    run.step([&] {
        if (!m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        optExpanded[m_Env->ExpandedSystem() ? 1 : 0]->setChecked(true);
    });
    m_DisplayGuard = guard;
}

void frmLunetBaseUnit::OptConfigMode_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptConfigMode_Click"), [&] {
        guarded(m_DisplayGuard, [&] {
            if (!m_SysSettings)
                orvo::raise(orvo::err::ObjectNotSet);
            const bool wholeHouse = OptConfigMode[0]->isChecked();
            m_MonitorLockOutShow(!wholeHouse);
            m_SysSettings->SetWholeHouseEnable(wholeHouse);
        });
    });
}

void frmLunetBaseUnit::m_MonitorLockOutShow(bool show)
{
    auto run = stepLog("m_MonitorLockOutShow");
    const bool guard = m_DisplayGuard;
    m_DisplayGuard = true;
    for (int i = 1; i <= 40; ++i)
        run.step([&] {
            if (!show)
                ChkMonLckOut[i]->setChecked(false);
            ChkMonLckOut[i]->setEnabled(show);
        });
    if (show)
        run.step([&] {
            if (!m_Env)
                orvo::raise(orvo::err::ObjectNotSet);
            m_PrepareMonLockForExpansion(m_Env->ExpandedSystem());
        });
    m_DisplayGuard = guard;
}

void frmLunetBaseUnit::m_DisplayWholeHouseSettings()
{
    orvo::trapped(module(), proc("m_DisplayWholeHouseSettings"), [&] {
        if (!m_SysSettings || !m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            if (m_SysSettings->WholeHouseEnable()) {
                OptConfigMode[0]->setChecked(true);
                m_MonitorLockOutShow(false);
                return;
            }
            OptConfigMode[1]->setChecked(true);
            const std::int16_t zones = m_Env->ExpandedSystem() ? 8 : 4;
            for (std::int16_t z = 1; z <= zones; ++z) {
                for (std::int16_t s = 1; s <= 4; ++s)
                    ChkMonLckOut[(s - 1) * 8 + z]->setChecked(m_SysSettings->MonitorLockout(z, s));
                ChkMonLckOut[32 + z]->setChecked(m_SysSettings->Administrator(z));
            }
        });
    });
}

void frmLunetBaseUnit::ChkMonLckOut_Click(int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("ChkMonLckOut_Click"), [&] {
        const std::int32_t row = (index - 1) / 8 + 1;
        const std::int32_t zone = index - (row - 1) * 8;
        ChkMonLck_Click(zone, row, ChkMonLckOut[index]->isChecked());
    });
}

void frmLunetBaseUnit::ChkMonLck_Click(std::int32_t zone, std::int32_t row, bool ticked)
{
    orvo::trapped(module(), proc("ChkMonLck_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        if (row > 4)
            m_SysSettings->SetAdministrator(static_cast<std::int16_t>(zone), ticked);
        else
            m_SysSettings->SetMonitorLockout(static_cast<std::int16_t>(zone), static_cast<std::int16_t>(row), ticked);
    });
}

void frmLunetBaseUnit::OptIRRouting_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptIRRouting_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetIRRoutingEnable(OptIRRouting[0]->isChecked());
    });
}

void frmLunetBaseUnit::m_DisplayIrRoutingSetting()
{
    orvo::trapped(module(), proc("m_DisplayIrRoutingSetting"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] { OptIRRouting[m_SysSettings->IRRoutingEnable() ? 0 : 1]->setChecked(true); });
    });
}

void frmLunetBaseUnit::OptBackLight_Click(int)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("OptBackLight_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        std::int32_t value = 6;
        if (OptBackLight[0]->isChecked()) {
            cboBacklight->setEnabled(false);
            value = 255;
        } else if (OptBackLight[1]->isChecked()) {
            cboBacklight->setEnabled(false);
            value = 0;
        } else {
            cboBacklight->setEnabled(true);
            guarded(m_DisplayGuard, [&] { cboBacklight->setCurrentIndex(5); });
        }
        m_SysSettings->SetBackLight(value);
    });
}

void frmLunetBaseUnit::cboBacklight_Click()
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("cboBacklight_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        if (OptBackLight[2]->isChecked() && cboBacklight->currentIndex() >= 0)
            m_SysSettings->SetBackLight(cboBacklight->currentIndex() + 1);
    });
}

void frmLunetBaseUnit::m_DisplayBackLightSetting()
{
    orvo::trapped(module(), proc("m_DisplayBackLightSetting"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            const std::int32_t value = m_SysSettings->BackLight();
            if (value == 255) {
                OptBackLight[0]->setChecked(true);
                cboBacklight->setEnabled(false);
            } else if (value == 0) {
                OptBackLight[1]->setChecked(true);
                cboBacklight->setEnabled(false);
            } else {
                OptBackLight[2]->setChecked(true);
                cboBacklight->setEnabled(true);
                if (value - 1 >= cboBacklight->count())
                    orvo::raise(orvo::err::InvalidCall, QStringLiteral("Invalid property value"));
                cboBacklight->setCurrentIndex(value - 1);
            }
        });
    });
}

void frmLunetBaseUnit::optIROutSettings_Click(int output, int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("optIROutSettings_Click"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetIrOutIntensity(output, index);
    });
}

void frmLunetBaseUnit::m_DisplayIrOutputIntensity()
{
    orvo::trapped(module(), proc("m_DisplayIrOutputIntensity"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            for (int o = 0; o < 3; ++o) {
                const std::int32_t level = m_SysSettings->IrOutIntensity(o + 3);
                if (level < 1 || level > 3)
                    orvo::raise(orvo::err::ControlArrayElementMissing);
                optIROutSettings[o][level]->setChecked(true);
            }
        });
    });
}

void frmLunetBaseUnit::btnKeyPadOptions_Click()
{
    orvo::trapped(module(), proc("btnKeyPadOptions_Click"), [&] {
        raiseIfUnbound();
        m_DeActivateKey(1);
        m_Keypads->SetActiveScreen(CLunetPrjInterface::kOptionsScreen);
        m_UpdateKeypadTabs();
    });
}

void frmLunetBaseUnit::m_DisplayKeyPadConfig()
{
    orvo::trapped(module(), proc("m_DisplayKeyPadConfig"), [&] {
        raiseIfUnbound();
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        guarded(m_DisplayGuard, [&] {
            const auto zone = static_cast<std::int16_t>(m_CurrentZone);
            kvPirroGroupCode->SetGroupCode(m_SysSettings->ZoneGroupCode(zone));
            SliderContrastSettings[0]->setValue(m_SysSettings->LCDContrast(zone, true));
            SliderContrastSettings[1]->setValue(m_SysSettings->LCDContrast(zone, false));
            TxtZoneName->setText(m_Keypads->KeyPadName(m_Keypads->ActiveZone()));
        });
    });
}

void frmLunetBaseUnit::SliderContrastSettings_Change(int index)
{
    if (m_DisplayGuard)
        return;
    orvo::trapped(module(), proc("SliderContrastSettings_Change"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetLCDContrast(static_cast<std::int16_t>(m_CurrentZone), index == 0,
                                      static_cast<std::uint8_t>(SliderContrastSettings[index]->value()));
    });
}

void frmLunetBaseUnit::kvPirroGroupCode_GroupCodeChanged(std::uint8_t code)
{
    orvo::trapped(module(), proc("kvPirroGroupCode_GroupCodeChanged"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetZoneGroupCode(static_cast<std::int16_t>(m_CurrentZone), code);
    });
}

void frmLunetBaseUnit::btnCloseKeyPadOptions_Click()
{
    orvo::trapped(module(), proc("btnCloseKeyPadOptions_Click"), [&] {
        raiseIfUnbound();
        m_Keypads->SetKeyPadName(m_CurrentZone, TxtZoneName->text());
        lblKeyPadName->setText(TxtZoneName->text());
        m_Keypads->SetActiveScreen(CLunetPrjInterface::kKeypadScreen);
        m_UpdateKeypadTabs();
        m_Keypads->SetActiveZone(m_CurrentZone);
        m_Env->f_ActiveZone(m_CurrentZone);
        m_SelectZonesTab();
    });
}

// ---- Zone linking

void frmLunetBaseUnit::m_UpdateZoneLinkTab()
{
    orvo::trapped(module(), proc("m_UpdateZoneLinkTab"), [&] {
        leaveZonesTab();
        hideIconEditor();
        hideBack(FraSysSetup);
        for (QWidget *w : {static_cast<QWidget *>(FraKeyPad), static_cast<QWidget *>(fraPirroKeyPad),
                           static_cast<QWidget *>(FraMacCmdLst), static_cast<QWidget *>(FraSenseSetup)})
            hideOff(w);
        OptKeypadType[0]->setVisible(false);
        OptKeypadType[1]->setVisible(false);
        showOn(fraZoneLinking);
    });
}

void frmLunetBaseUnit::m_DisplayZoneLinking()
{
    orvo::trapped(module(), proc("m_DisplayZoneLinking"), [&] {
        if (!m_SysSettings || !m_Env)
            orvo::raise(orvo::err::ObjectNotSet);
        const std::int16_t n = m_Env->ExpandedSystem() ? 8 : 4;
        for (std::int16_t i = 1; i < n; ++i)
            for (std::int16_t j = i + 1; j <= n; ++j) {
                if (m_SysSettings->DynamicZoneLinking(i, j))
                    kvZoneLinking->LinkZonesDynamic(j, i);
                else if (m_SysSettings->StaticZoneLinking(i, j))
                    kvZoneLinking->LinkZonesStatic(j, i);
                else
                    kvZoneLinking->UnLinkZones(j, i);
            }
    });
}

void frmLunetBaseUnit::linkAll(const char *procedure, void (CLunetSystemSettings::*settings)(),
                               void (::kvZoneLinking::*matrix)())
{
    orvo::StepLog run("frmLunetBaseUnit", procedure, orvo::StepLog::Text::Bare, orvo::StepLog::Numbers::Any,
                      orvo::StepLog::Lines::ErrorOnly);
    ::kvZoneLinking *shown = kvZoneLinking;
    CLunetSystemSettings *stored = m_SysSettings.get();
    run.step([] { MOrvoGlobals::EnableGUI(false); });
    run.step([stored, settings] {
        if (!stored)
            orvo::raise(orvo::err::ObjectNotSet);
        (stored->*settings)();
    });
    run.step([shown, matrix] { (shown->*matrix)(); });
    run.step([] { MOrvoGlobals::EnableGUI(true); });
}

void frmLunetBaseUnit::btnLinkAllDyn_Click()
{
    linkAll("btnLinkAllDyn_Click", &CLunetSystemSettings::ZoneLinkAllDynamic, &::kvZoneLinking::LinkAllDynamic);
}

void frmLunetBaseUnit::btnLinkAllStatic_Click()
{
    linkAll("btnLinkAllStatic_Click", &CLunetSystemSettings::ZoneLinkAllStatic, &::kvZoneLinking::LinkAllStatic);
}

void frmLunetBaseUnit::btnLinkClear_Click()
{
    linkAll("btnLinkClear_Click", &CLunetSystemSettings::CleaAllZoneLink, &::kvZoneLinking::ClearAll);
}

void frmLunetBaseUnit::kvZoneLinking_ZonesLinkedDynamic(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesLinkedDynamic"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetDynamicZoneLinking(static_cast<std::int16_t>(zone1), static_cast<std::int16_t>(zone2), true);
    });
}

void frmLunetBaseUnit::kvZoneLinking_ZonesLinkedStatic(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesLinkedStatic"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        m_SysSettings->SetStaticZoneLinking(static_cast<std::int16_t>(zone1), static_cast<std::int16_t>(zone2), true);
    });
}

void frmLunetBaseUnit::kvZoneLinking_ZonesUnlinked(std::int32_t zone1, std::int32_t zone2)
{
    orvo::trapped(module(), proc("kvZoneLinking_ZonesUnlinked"), [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        const auto a = static_cast<std::int16_t>(zone1);
        const auto b = static_cast<std::int16_t>(zone2);
        m_SysSettings->SetStaticZoneLinking(a, b, false);
        m_SysSettings->SetDynamicZoneLinking(a, b, false);
    });
}

// ---- The editor interface

void frmLunetBaseUnit::BaseUnitXfer()
{
    const bool expanded = m_Env && m_Env->ExpandedSystem();
    runTransfer(expanded ? FLunetDownload::ExpandedMacros : FLunetDownload::MacroTables, "IBaseUnit_BaseUnitXfer");
}

std::int32_t frmLunetBaseUnit::ZoneCount() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ZoneCount"), std::int32_t{8}, [&] {
        if (!m_SysSettings)
            orvo::raise(orvo::err::ObjectNotSet);
        return m_SysSettings->ExpandedSystem() ? 8 : 4;
    });
}

QString frmLunetBaseUnit::GetCmdName(model::KvCommand &command)
{
    QString text;
    orvo::trapped(module(), proc("IBaseUnit_GetCmdName"), [&] {
        text = command.Name();
        if (command.CommandType() == 3)
            return;
        text += QStringLiteral(" ( ") + command.Brand() + QStringLiteral(" - ") + command.Component() +
                QStringLiteral(" )");
    });
    return text;
}

bool frmLunetBaseUnit::IsCmdAcceptable(std::int32_t commandType) const
{
    return orvo::trapped("frmLunetBaseUnit", "frmLunetBaseUnit.IBaseUnit_IsCmdAcceptable", true, [&] {
        if (!m_PrjFile || !m_PrjFile->IsFileOpen())
            return false;
        raiseIfUnbound();
        if (m_UserScreen == kScreenKeypad) {
            switch (m_Keypads->ActiveScreen()) {
            case CLunetPrjInterface::kOptionsScreen: return false;
            case CLunetPrjInterface::kPirroScreen: return !m_Keypads->IsKeyCmdDisable(m_Keypads->ActivePirroKey());
            default: return !m_Keypads->IsKeyCmdDisable(m_Keypads->ActiveGTLKey());
            }
        }
        if (m_UserScreen == kScreenSense) {
            if (commandType != kAmplifier)
                return true;
            const std::int32_t position = m_SenseSetup->ActivePagePos();
            return position == 1 || position == 2;
        }
        return false;
    });
}

std::int32_t frmLunetBaseUnit::ActiveZone() const
{
    return orvo::trapped(module(), proc("IBaseUnit_ActiveZone"), std::int32_t{0}, [&] {
        if (m_UserScreen == kScreenSense)
            return 255;
        if (m_UserScreen != kScreenKeypad)
            return 0;
        raiseIfUnbound();
        return m_Keypads->ActiveZone();
    });
}

void frmLunetBaseUnit::DragDropExternal(std::int32_t position, model::OrvoCommandData &data)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropExternal"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            return;
        if (m_UserScreen == kScreenSense)
            m_SenseSetup->ModifyCmdData(data, m_Keypads->TierFlag());
        auto command = std::make_shared<model::KvCommand>();
        if (!command->CreateLunetCommand(data))
            return;
        macro->AddCommand(command, static_cast<std::int16_t>(position <= 0 ? 0 : position));
        if (m_UserScreen == kScreenSense)
            m_DisableParallelSenseType(m_ActiveSense);
        m_DisplayCmds();
    });
}

void frmLunetBaseUnit::DragDropInternal(std::int32_t oldPosition, std::int32_t newPosition)
{
    orvo::trapped(module(), proc("IBaseUnit_DragDropInternal"), [&] {
        auto macro = m_GetCurrentMacro();
        if (!macro)
            return;
        auto command = macro->Command(oldPosition);
        if (!command)
            return;
        if (oldPosition < newPosition)
            --newPosition;
        macro->RemoveCommand(static_cast<std::int16_t>(oldPosition));
        macro->AddCommand(command, static_cast<std::int16_t>(newPosition));
        m_DisplayCmds();
    });
}

} // namespace orvo::lunet
