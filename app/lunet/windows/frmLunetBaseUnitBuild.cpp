// The controls of the advanced four-zone editor window and their wiring.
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
#include "app/lunet/windows/frmLunetBaseUnitParts.h"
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

using advunit::option;

// Creates the window's controls, lays them out in one grid on TabCtrl and wires their signals to
// the handlers of this class. Row 0 holds the zone choice and row 1 the pages, several of which
// share the same cells, so visibility alone decides what the user sees. Frames such as FraKeyPad,
// FraMacCmdLst and fraPowerMgmt must exist beforehand, since they are only extended, moved or
// placed here. The sliders and the set-up list are connected after they get their range or items,
// so that filling them does not run a handler too early.
void frmLunetBaseUnit::buildControls()
{
    auto *grid = new QGridLayout(TabCtrl);
    grid->setContentsMargins(6, 28, 6, 6);

    // Zone choice.
    fraZones = new QGroupBox(QStringLiteral("Select Zone"), TabCtrl);
    fraZones->setObjectName(QStringLiteral("fraZones"));
    auto *zones = new QHBoxLayout(fraZones);
    // The index is the zone number itself, so btnZone[0] stays null and a loop over the array must
    // start at 1.
    for (int z = 1; z <= 8; ++z) {
        btnZone[z] = new QPushButton(QString::number(z), fraZones);
        btnZone[z]->setObjectName(QStringLiteral("btnZone_%1").arg(z));
        btnZone[z]->setProperty("Tag", QStringLiteral("Zone %1").arg(z));
        btnZone[z]->setCheckable(true);
        // All eight buttons exist from the start, but 5 to 8 stay hidden until something shows
        // them, so code may address them in a system of four zones too.
        btnZone[z]->setVisible(z <= 4);
        // The toggled signal also fires when code calls setChecked, and for the release as well as
        // the press. The handler therefore gets the new state, and code that only wants to repaint
        // the choice has to block or guard it.
        connect(btnZone[z], &QPushButton::toggled, this, [this, z](bool down) { btnZone_Click(z, down); });
        zones->addWidget(btnZone[z]);
    }
    // A widget that is never laid out and stays hidden here; it carries nothing but its object
    // name, by which it can be found.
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
    // The minimum must cover the frame placed by hand above: it ends at 322 + 68 = 390 pixels down
    // and 4 + 192 = 196 across, which leaves 4 pixels on each side. Changing that geometry means
    // changing this size too.
    FraKeyPad->setMinimumSize(200, 394);
    grid->addWidget(FraKeyPad, 1, 0);

    // Pirro keypad: 11 rows of 5.
    fraPirroKeyPad = new QGroupBox(TabCtrl);
    fraPirroKeyPad->setObjectName(QStringLiteral("fraPirroKeyPad"));
    // The remote at its own size: the drawn face with the keys over it.
    auto *pirro = new QVBoxLayout(fraPirroKeyPad);
    auto *remote = new QWidget(fraPirroKeyPad);
    // The face is created before the keys because Qt stacks later siblings on top; made after
    // them, it would cover the keys and take their clicks.
    ImgPirroBack = new orvo::widgets::PirroFace(remote);
    ImgPirroBack->setObjectName(QStringLiteral("ImgPirroBack"));
    // The size must be fixed before the loop below, as each key's place is worked out from
    // remote->size().
    remote->setFixedSize(ImgPirroBack->sizeHint());
    ImgPirroBack->setGeometry(remote->rect());
    for (int k = 1; k <= 55; ++k) {
        // The code is padded to two decimal digits, so a code of 7 is stored as 07 and one of 12
        // as 12.
        const QString code = QStringLiteral("%1").arg(MPirroCodes::PirroCode(k), 2, 10, QLatin1Char('0'));
        PirroKey[k] = new orvo::widgets::PirroKey(k, remote);
        PirroKey[k]->setObjectName(QStringLiteral("PirroKey_%1").arg(k));
        PirroKey[k]->setProperty("Tag", code);
        PirroKey[k]->setCheckable(true);
        // The clicked signal comes only from the left button or the keyboard and does not say
        // which button it was. The filter lets eventFilter see the key's raw mouse events as well.
        PirroKey[k]->installEventFilter(this);
        PirroKey[k]->move(orvo::widgets::PirroKeyPlace(k, remote->size()));
        // Unlike the zone buttons, the keys use clicked, so setChecked from code changes how a key
        // looks without running PirroKey_Click. By the time the handler runs, the click has
        // already flipped the checked state.
        connect(PirroKey[k], &QPushButton::clicked, this, [this, k] { PirroKey_Click(k); });
    }
    ImgPirroBack->SetOverlay(QStringLiteral("A"));
    pirro->addWidget(remote, 0, Qt::AlignCenter);
    fraPirroKeyPad->setVisible(false);
    // The Pirro keypad takes the same cell as FraKeyPad, so only one of the two may be visible at
    // a time.
    grid->addWidget(fraPirroKeyPad, 1, 0);

    // Screen choice below the macro list's tools.
    auto *side = qobject_cast<QBoxLayout *>(FraMacCmdLst->layout()->itemAt(1)->layout());
    for (int i = 0; i < 2; ++i) {
        OptKeypadType[i] = option(FraMacCmdLst, i == 0 ? QStringLiteral("KeyPad") : QStringLiteral("Pirro"),
                                  QStringLiteral("OptKeypadType_%1").arg(i));
        // Choosing one radio button makes both emit toggled, one with true and one with false.
        // Acting only on true gives one call for each change; the same pattern serves the other
        // radio buttons below.
        connect(OptKeypadType[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                OptKeypadType_Click(i);
        });
        // Inserting at count - 1 keeps the last item last. With four items, KeyPad goes in at 3
        // and pushes the last one to 4; the count is now five, so Pirro goes in at 4, right after
        // KeyPad.
        side->insertWidget(side->count() - 1, OptKeypadType[i]);
    }
    TxtDelay->setMaxLength(30);
    txtRepeat->setMaxLength(64);
    TxtDelay->installEventFilter(this);
    txtRepeat->installEventFilter(this);
    // textChanged fires for setText as well as for typing, so loading a command's values into
    // these fields runs the handlers too.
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
    // Limits typing to 21 characters; Qt also cuts longer text set from code to this length.
    TxtZoneName->setMaxLength(21);
    settings->addWidget(TxtZoneName);
    // The picker already exists and is moved into this frame, which from then on owns it and
    // deletes it with its other children.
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
        // A new slider stands at 0, so setting the range moves it to 28 and emits valueChanged.
        // The connection below comes later on purpose: the handler must not take that 28 for a
        // contrast chosen by the user.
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
    // Adding the first item moves the index from -1 to 0 and emits currentIndexChanged. Connected
    // any earlier, cboSetupType_Click would run now and use fraSenseTriggersConfig while it is
    // still null. The order of the items matters as well, because that handler tests for index 0
    // and 1.
    cboSetupType->addItems({QStringLiteral("Power Management"), QStringLiteral("Sense Triggers")});
    connect(cboSetupType, &QComboBox::currentIndexChanged, this, [this] { cboSetupType_Click(); });
    sense->addWidget(cboSetupType);
    // The power management frame is moved in beside the trigger frame; cboSetupType_Click shows
    // one and hides the other.
    fraPowerMgmt->setParent(FraSenseSetup);
    sense->addWidget(fraPowerMgmt);
    fraSenseTriggersConfig = new QGroupBox(QStringLiteral("Sense Trigger "), FraSenseSetup);
    fraSenseTriggersConfig->setObjectName(QStringLiteral("fraSenseTriggersConfig"));
    auto *triggers = new QGridLayout(fraSenseTriggersConfig);
    // Qt makes buttons exclusive by themselves only within one parent. The trigger buttons sit in
    // four different panels, so a group is needed to keep a single one pressed across them all.
    m_TriggerButtons = new QButtonGroup(this);
    m_TriggerButtons->setExclusive(true);
    for (int n = 1; n <= 4; ++n) {
        auto *panel = new QGroupBox(QStringLiteral("Sense %1").arg(n), fraSenseTriggersConfig);
        // The panels count from 0 and their buttons from 1: the panel captioned Sense 1 is
        // fraTrigSource_0 but holds btnVideoTrigSource_1.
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
            // QPushButton has no signal for gaining the focus, so the window has to watch for it
            // through the event filter.
            b->installEventFilter(this);
            m_TriggerButtons->addButton(b);
        }
        v->addWidget(btnVideoTrigSource[n]);
        v->addWidget(btnCurrentTrigSource[n]);
        // Fills a grid of two by two in reading order: sense 2 goes to row 0, column 1, and sense
        // 3 to row 1, column 0.
        triggers->addWidget(panel, (n - 1) / 2, (n - 1) % 2);
    }
    sense->addWidget(fraSenseTriggersConfig);
    fraDebounceSetup = new QGroupBox(QStringLiteral("Current Sense De-Bounce Settings"), FraSenseSetup);
    fraDebounceSetup->setObjectName(QStringLiteral("fraDebounceSetup"));
    auto *debounce = new QGridLayout(fraDebounceSetup);
    for (int n = 1; n <= 4; ++n) {
        auto *s = new QSlider(Qt::Horizontal, fraDebounceSetup);
        s->setObjectName(QStringLiteral("SliderDebounce_%1").arg(n));
        // As with the contrast sliders, the range lifts the value from 0 to 1 and emits
        // valueChanged, so it is set before the connection. Otherwise building the window would
        // write a de-bounce value to the system settings.
        s->setRange(1, 5);
        s->setPageStep(1);
        s->setSingleStep(1);
        s->setToolTip(QStringLiteral("<- Decrease |  Increase ->"));
        connect(s, &QSlider::valueChanged, this, [this, n] { SliderDebounce_Change(n); });
        SliderDebounce[n] = s;
        debounce->addWidget(new QLabel(QStringLiteral("Sense %1:").arg(n), fraDebounceSetup), (n - 1) / 2,
                            ((n - 1) % 2) * 2);
        // Each sense takes two columns, label then slider. Sense 4, for example, has its label in
        // row 1, column 2 and its slider in column 3.
        debounce->addWidget(s, (n - 1) / 2, ((n - 1) % 2) * 2 + 1);
    }
    sense->addWidget(fraDebounceSetup);
    FraSenseSetup->setVisible(false);
    grid->addWidget(FraSenseSetup, 1, 0);

    // Controller.
    FraSysSetup = new QGroupBox(QStringLiteral("System Level Parameter Setup"), TabCtrl);
    FraSysSetup->setObjectName(QStringLiteral("FraSysSetup"));
    auto *sys = new QGridLayout(FraSysSetup);
    // Returns a captioned frame that already has a vertical layout, so callers can add to it
    // through layout(). FraSysSetup owns the frame.
    auto frame = [&](const QString &caption, const QString &objName) {
        auto *f = new QGroupBox(caption, FraSysSetup);
        f->setObjectName(objName);
        new QVBoxLayout(f);
        return f;
    };
    auto *mode = frame(QStringLiteral("Mode Of Operation"), QStringLiteral("fraLunetMode"));
    const QString modes[2] = {QStringLiteral("Whole House Mode"), QStringLiteral("Priority Lockout Mode")};
    for (int i = 0; i < 2; ++i) {
        // Radio buttons exclude each other within one parent. Giving each setting its own frame is
        // what keeps a choice here from clearing the one under IR routing or backlight.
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
    // The list is still empty when connected, so adding its first item later moves the index from
    // -1 to 0 and runs cboBacklight_Click, unless the code that fills it blocks the signal or sets
    // a guard.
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
            // Numbers the boxes row by row, eight to a row: source 2 in zone 3 is (2 - 1) * 8 + 3
            // = 11. The administrator row takes 33 to 40. Code that turns an index back into row
            // and zone must use the same formula.
            const int index = (row - 1) * 8 + z;
            ChkMonLckOut[index] = new QCheckBox(lockout);
            ChkMonLckOut[index]->setObjectName(QStringLiteral("ChkMonLckOut_%1").arg(index));
            // Fires for ticking and unticking, from the user or from code; only the index is
            // passed on, so the handler has to read the state from the box.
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
    // The empty first entry lets the levels be indexed 1 to 3, the same numbers as in
    // optIROutSettings and in the object names.
    const QString levels[4] = {{}, QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")};
    for (int o = 0; o < 3; ++o) {
        auto *f = new QGroupBox(outputNames[o], intensity);
        auto *v = new QVBoxLayout(f);
        for (int i = 1; i <= 3; ++i) {
            // Joins the output's name and the level, which gives optIROutSettings4_2 for output 4
            // at medium.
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
    // This page spans all three columns and so overlaps the keypad, the macro list and the keypad
    // options, which have to be hidden while it shows.
    grid->addWidget(FraSysSetup, 1, 0, 1, 3);

    // Zone linking.
    fraZoneLinking = new QGroupBox(TabCtrl);
    fraZoneLinking->setObjectName(QStringLiteral("fraZoneLinking"));
    auto *links = new QGridLayout(fraZoneLinking);
    // The leading colons are needed because the member has the same name as the class and hides it
    // inside this window.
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
    // The colours are read from the matrix itself, so the legend keeps matching it if they are
    // changed there.
    const std::uint32_t colours[3] = {kvZoneLinking->ColorNoLink(), kvZoneLinking->ColorStaticLink(),
                                      kvZoneLinking->ColorDynLink()};
    for (int i = 0; i < 3; ++i) {
        auto *caption = new QLabel(states[i], legend);
        caption->setObjectName(QStringLiteral("lblZneLink_%1").arg(i));
        auto *letter = new QLabel(letters[i], legend);
        auto *shape = new QLabel(legend);
        shape->setObjectName(QStringLiteral("shpLegend_%1").arg(i));
        shape->setFixedSize(24, 14);
        // Red is in the lowest byte, the reverse of the usual web order. A value of 0xFF8000
        // therefore gives red 0, green 128 and blue 255; swapping the shifts would show the wrong
        // legend colours.
        shape->setStyleSheet(QStringLiteral("background-color: rgb(%1, %2, %3);")
                                 .arg(colours[i] & 0xFF)
                                 .arg((colours[i] >> 8) & 0xFF)
                                 .arg((colours[i] >> 16) & 0xFF));
        legendGrid->addWidget(caption, i, 0);
        legendGrid->addWidget(letter, i, 1);
        legendGrid->addWidget(shape, i, 2);
    }
    links->addWidget(legend, 1, 1);
    // Column 2 and row 2 are empty and take up the spare space, which keeps the matrix, the tools
    // and the legend together at the top left.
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

    // With this, the frames of row 1 all start hidden, and the tab code decides which of them
    // appears first.
    FraKeyPad->setVisible(false);
}

} // namespace orvo::lunet
