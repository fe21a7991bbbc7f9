/*
 * Runs the link operations of a base unit as wizard panels: table transfers with a check
 * afterwards, the version query, and the setup shared with firmware, IR and icon work. PrepareForm
 * builds a wizard, loads the form, lets the mode add its frames and create its link objects, then
 * starts the wizard. m_DispatchPanel hands a panel number to the handler of m_WizardMode, and the
 * work begun there, or a signal from the link object, moves the wizard on. m_loaded ties Form_Load
 * to m_ReleaseObjects, so that project size calculation is off during a session and back on after
 * it.
 */
#include "app/wizards/FLunetDownload.h"

#include "app/compiler/kvDownLoad.h"
#include "app/link/CDownLoadFirmware.h"

#include "app/link/CDownloadIcons.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/link/CLearnIr.h"
#include "app/link/CLunetVersion.h"
#include "app/link/LinkContext.h"
#include "app/wizards/WizardEnvironment.h"

#include <QFont>
#include <QScreen>

namespace {
// Table bytes per chunk, used to turn the size of the tables into the length of the progress bar.
constexpr std::int32_t kChunkBytes = 128;
constexpr std::int32_t kSarvelModel = 96;
constexpr std::int32_t kLunetModel = 48;
} // namespace

FLunetDownload::FLunetDownload(QWidget *parent)
    : TransferWizardWindow(QStringLiteral("TovrinPelvanLunet.FLunetDownload"),
                           QStringLiteral("TovrinPelvanLunet.FLunetDownload."),
                           {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 1380, 2670, QStringLiteral("< &Back"),
                           QStringLiteral("&Next >"), QStringLiteral("&Finish"), parent)
{
    setObjectName(QStringLiteral("FLunetDownload"));
    txtFileName = new QLineEdit(Frame(0));
    txtFileName->setObjectName(QStringLiteral("txtFileName"));
    // The firmware sent is the file chosen with browse: the box only shows it.
    txtFileName->setReadOnly(true);
    txtFileName->setGeometry(twips(120), twips(2760), twips(4200), twips(300));
    btnBrowse = new QPushButton(QStringLiteral("..."), Frame(0));
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(twips(4440), twips(2760), twips(450), twips(300));
    ProgBarIr = new QProgressBar(Frame(7));
    ProgBarIr->setObjectName(QStringLiteral("ProgBarIr"));
    ProgBarIr->setGeometry(twips(60), twips(3150), twips(4920), twips(300));
    ProgBarIr->setTextVisible(false);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));

    tabVersion = new ctlTabs(this);
    tabVersion->setObjectName(QStringLiteral("tabVersion"));
    // Parked far left of the window until m_ShowVersionTabs moves it to 0.
    tabVersion->setGeometry(twips(-10000), 0, twips(5085), twips(3510));
    {
        // The strip's layout as the window keeps it: tabs down the left side,
        // one for the unit and one per zone.
        orvo::widgets::PropertyBag layout;
        layout.Set(QStringLiteral("tabcount"), 9);
        layout.Set(QStringLiteral("tabstyle"), 4);
        layout.Set(QStringLiteral("tabcaption1"), QStringLiteral("  Main"));
        for (int z = 1; z <= 8; ++z)
            layout.Set(QStringLiteral("tabcaption") + QString::number(z + 1), QStringLiteral("Zone ") + QString::number(z));
        tabVersion->ReadProperties(layout);
    }
    txtVersion = new QPlainTextEdit(tabVersion);
    txtVersion->setObjectName(QStringLiteral("txtVersion"));
    txtVersion->setReadOnly(true);
    txtVersion->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSizeF(9.75);
    txtVersion->setFont(fixed);
    txtVersion->setGeometry(twips(795), twips(75), twips(4215), twips(3360));
    // Connected after the layout is read and txtVersion exists, since the handler writes into that
    // box.
    connect(tabVersion, &ctlTabs::TabClick, this, &FLunetDownload::tabVersion_TabClick);

    tmrUnload.setInterval(200);
    tmrIrLearn.setInterval(1000);
    connect(&tmrUnload, &QTimer::timeout, this, [this] { tmrUnload_Timer(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { btnFinish_Click(); });
}

// Defined here, where the link classes held by unique_ptr are complete types. If the window goes
// while still loaded, project size calculation is switched back on, as m_ReleaseObjects would have
// done.
FLunetDownload::~FLunetDownload()
{
    if (m_loaded)
        WizardEnvironment::Env().SetCalculateProjectSize(true);
}

// The window is created on first use and kept for the rest of the program. Callers therefore share
// one object, and m_ReleaseObjects has to leave it ready for another PrepareForm.
FLunetDownload &FLunetDownload::Default()
{
    static FLunetDownload *window = new FLunetDownload;
    return *window;
}

void FLunetDownload::ShowForm(std::int32_t mode)
{
    PrepareForm(mode);
    exec();
}

void FLunetDownload::PrepareForm(std::int32_t mode)
{
    m_Trap("ShowForm", [&] {
        m_WizardMode = mode;
        // Comes first because the connection below and the panels added by the mode both need
        // m_Wiz.
        m_NewWizard();
        // Direct, because the wizard reads cancel as soon as the signal returns.
        connect(m_Wiz.get(), &CWizardEn::BeforeNext, this,
                [this](std::int32_t &current, bool &cancel) { m_Wiz_BeforeNext(current, cancel); },
                Qt::DirectConnection);
        if (!m_loaded)
            Form_Load();
        switch (mode) {
        case WarmFirmware: m_PrepareForWarmFirmware(); break;
        case ColdFirmware: m_PrepareForColdFirmware(); break;
        case MacroTables: m_PrepareforMacroTables(); break;
        case LearnIr: m_PrepareForIrLearn(); break;
        case Icons: m_PrepareforIcon(); break;
        case Version:
            m_PrepareToGetVersion();
            m_NextVersionPanel(1);
            break;
        case ExpandedMacros: m_PrepareForExpandedMacros(); break;
        default: break;
        }
        m_StartWizard();
    });
}

void FLunetDownload::showEvent(QShowEvent *event)
{
    m_Trap("Form_Resize", [&] {
        if (const QScreen *screen = this->screen()) {
            // The screen's own origin counts: on a 1920 wide screen that starts at x 1920, a
            // window 400 wide goes to 1920 + 760 = 2680.
            const QRect area = screen->geometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    });
    TransferWizardWindow::showEvent(event);
    m_FirmwareShown();
    if (m_WizardMode == LearnIr)
        m_StartIrLearnOnShow();
}

void FLunetDownload::Form_Load()
{
    m_Trap("Form_Load", [&] {
        // Set before the calculation is switched off, so a failure further down still leaves the
        // mark that makes m_ReleaseObjects or the destructor switch it on again.
        m_loaded = true;
        WizardEnvironment::Env().SetCalculateProjectSize(false);
        // The frames wait out of sight to the left; the wizard brings one in by moving it to x 0
        // when its step comes.
        for (auto &[n, frame] : fraDisplay) {
            frame->setGeometry(twips(-10000), 0, twips(5080), twips(3540));
            frame->setVisible(true);
        }
        tabVersion->move(twips(-10000), tabVersion->y());
        tabVersion->setVisible(false);
        txtVersion->setVisible(false);
        const bool eightZone = LinkContext::CurrentBaseModel() == kSarvelModel;
        for (auto &[n, label] : lblStatus) {
            label->setText(eightZone ? m_CommMsgs.GetSarvelScreenMsg(n) : m_CommMsgs.GetScreenMsg(n));
            if (n == 0) {
                label->move(twips(120), twips(240));
                label->adjustSize();
            } else {
                m_CenterLabel(n);
            }
        }
        tabVersion->SetTabsWidth(50);
        tabVersion->SetTabsHeight(20);
        btnBrowse->setEnabled(false);
    });
}

// ---- Preparations

void FLunetDownload::m_PrepareforMacroTables()
{
    setWindowTitle(QStringLiteral("Base Unit Transfer"));
    // Panels 1 to 5 are frames 4, 5, 2, 10 and 3: start, compile, transfer, check and result.
    // m_NextMacroPanel relies on this order.
    for (std::int32_t f : {4, 5, 2, 10, 3})
        m_Wiz->AddPanel(Frame(f));
    m_NewTransferObjects();
}

void FLunetDownload::m_PrepareForExpandedMacros()
{
    setWindowTitle(QStringLiteral("Base Unit Transfer"));
    // Both passes share frames 5, 2 and 10, as panels 2 to 4 for the first unit and 6 to 8 for the
    // second. The panel number, not the frame, therefore tells which pass is running.
    for (std::int32_t f : {11, 5, 2, 10, 12, 5, 2, 10, 3})
        m_Wiz->AddPanel(Frame(f));
    m_NewTransferObjects();
    m_PrimaryPass = true;
}

void FLunetDownload::m_NewTransferObjects()
{
    // Assigning new objects deletes those of an earlier session together with their connections,
    // so no signal is handled twice.
    m_MacroPort = std::make_unique<CDownloadMacro>();
    m_VerifyData = std::make_unique<CLunetCRCVerify>();
    connect(m_MacroPort.get(), &CDownloadMacro::ChunkSent, this, [this] { m_IncreaseProgressBar(); });
    connect(m_MacroPort.get(), &CDownloadMacro::Error, this, [this](std::int32_t c) { m_MacroPort_Error(c); });
    connect(m_VerifyData.get(), &CLunetCRCVerify::Error, this, [this](std::int32_t c) { m_VerifyData_Error(c); });
    connect(m_VerifyData.get(), &CLunetCRCVerify::Finished, this, [this](bool ok) { m_VerifyData_Finished(ok); });
}

void FLunetDownload::m_PrepareToGetVersion()
{
    setWindowTitle(QStringLiteral("Base Unit Version Query"));
    for (std::int32_t f : {4, 8, 9})
        m_Wiz->AddPanel(Frame(f));
    m_VersionPort = std::make_unique<CLunetVersion>();
    connect(m_VersionPort.get(), &CLunetVersion::RetrievedVersion, this, [this] { m_VersionPort_RetrievedVersion(); });
    connect(m_VersionPort.get(), &CLunetVersion::Error, this, [this](std::int32_t c) { m_VersionPort_Error(c); });
}

// ---- Stepping

std::int32_t FLunetDownload::m_LastPanel() const { return m_Wiz ? m_Wiz->PanelCount() : 0; }

// True for panels that stay until the user acts; the others move on when their work ends. In
// ExpandedMacros with its nine panels these are 1, 5 and 9, while 2 to 4 and 6 to 8 run by
// themselves.
bool FLunetDownload::m_IsWaitingPanel(std::int32_t panel) const
{
    if (panel <= 1 || panel == m_LastPanel())
        return true;
    switch (m_WizardMode) {
    case ColdFirmware: return panel == 2; // the level-reset instructions
    case ExpandedMacros: return panel == 5; // the secondary unit's prompt
    default: return false;
    }
}

void FLunetDownload::m_Wiz_BeforeNext(std::int32_t &current, bool &cancel)
{
    if ((m_WizardMode == WarmFirmware || m_WizardMode == ColdFirmware) && current == 1 &&
        txtFileName->text().isEmpty())
        cancel = true;
}

void FLunetDownload::m_DispatchPanel(std::int32_t panel)
{
    // A number means different steps in different modes: panel 5 is the result in MacroTables but
    // the prompt for the second unit in ExpandedMacros.
    switch (m_WizardMode) {
    case WarmFirmware: m_NextWarmFirmwarePanel(panel); break;
    case ColdFirmware: m_NextColdFirmwarePanel(panel); break;
    case MacroTables: m_NextMacroPanel(panel); break;
    case ExpandedMacros: m_NextExpandedPanel(panel); break;
    case Version: m_NextVersionPanel(panel); break;
    case LearnIr: m_NextIrLearnPanel(panel); break;
    case Icons: m_NextIconPanel(panel); break;
    default: break;
    }
}

// Ends on the result panel with Back and Cancel off, which leaves Finish, enabled by the wizard
// when it reaches its last panel.
void FLunetDownload::m_EndTransferStep()
{
    m_SetBusy(false);
    btnBack->setEnabled(false);
    btnCancel->setEnabled(false);
}

void FLunetDownload::m_NextMacroPanel(std::int32_t panel)
{
    m_Trap("m_NextMacroPanel", [&] {
        switch (panel) {
        case 2:
            // The wizard enables Back again on each forward step, so a working panel has to switch
            // the buttons off anew.
            m_ButtonsOff();
            // m_DownLoadMacros compiles before control returns to the event loop, so the panel has
            // to be painted now.
            m_Repaint();
            m_DownLoadMacros(true);
            break;
        case 3:
            m_ButtonsOff();
            m_SetBusy(true);
            break;
        case 4:
            m_ButtonsOff();
            m_StartCheck();
            break;
        default: m_EndTransferStep(); break;
        }
    });
}

void FLunetDownload::m_NextExpandedPanel(std::int32_t panel)
{
    m_Trap("m_NextExpandedPanel", [&] {
        switch (panel) {
        case 2:
        case 6:
            m_ButtonsOff();
            m_Repaint();
            m_DownLoadMacros(panel == 2);
            break;
        case 3:
        case 7:
            m_ButtonsOff();
            m_SetBusy(true);
            break;
        case 4:
        case 8:
            m_ButtonsOff();
            // Set before the check starts, because m_VerifyData_Finished reads it to tell whether
            // a second pass follows.
            m_PrimaryPass = panel == 4;
            m_StartCheck();
            break;
        case 5:
            btnBack->setEnabled(false);
            btnCancel->setEnabled(false);
            btnNext->setEnabled(true);
            m_SetBusy(false);
            break;
        case 9: m_EndTransferStep(); break;
        default: break;
        }
    });
}

// ---- The four-zone transfer

void FLunetDownload::m_DownLoadMacros(bool master)
{
    m_Trap("m_DownLoadMacros", [&] {
        const bool expanded = m_WizardMode == ExpandedMacros;
        orvo::compiler::kvDownLoad compiler;
        // Gives the size of the compiled tables in bytes. Zero or less ends the run before the
        // port is given anything.
        const std::int32_t bytes = compiler.PrepareMacroEngine(master);
        if (bytes <= 0) {
            m_EndOnFailure(12);
            return;
        }
        m_InitProgressBar(m_GetChunkCount(bytes, kChunkBytes));
        // The check works from what SetLunetTables returns and from the command table, so both are
        // handed over before the transfer starts.
        m_VerifyData->SetMacroEngine(m_MacroPort->SetLunetTables(compiler));
        m_VerifyData->SetCommands(compiler.CommandsTbl());

        // A plain transfer has one pass and uses steps 3 and 4. In an expanded one, master true
        // also gives 3 and 4, and master false gives 7 and 8.
        const bool primary = master || !expanded;
        m_Wiz->GotoStep(primary ? 3 : 7);
        if (m_MacroPort->StartDownLoad())
            m_Wiz->GotoStep(primary ? 4 : 8);
    });
}

void FLunetDownload::m_StartCheck()
{
    m_Trap("m_StartCheck", [&] { m_VerifyData->VerifyData(); });
}

void FLunetDownload::m_MacroPort_Error(std::int32_t code)
{
    m_Trap("m_MacroPort_Error", [&] { m_EndOnFailure(code); });
}

void FLunetDownload::m_VerifyData_Error(std::int32_t code)
{
    m_Trap("m_VerifyData_Error", [&] { m_EndOnFailure(code); });
}

void FLunetDownload::m_VerifyData_Finished(bool success)
{
    // The second argument is true just for the first pass of an expanded system, when another unit
    // is still to be done.
    m_Trap("m_VerifyData_Finished", [&] { m_CheckFinished(success, m_WizardMode == ExpandedMacros && m_PrimaryPass); });
}

// ---- The version query

void FLunetDownload::m_NextVersionPanel(std::int32_t panel)
{
    m_Trap("m_NextVersionPanel", [&] {
        if (panel == 2) {
            m_SetBusy(true);
            m_ButtonsOff();
            m_VersionPort->GetLunetVersion();
        } else if (panel == 3) {
            m_ButtonsOff();
            m_SetBusy(false);
            StatusLabel(9)->setVisible(true);
            StatusLabel(9)->repaint();
            repaint();
        }
    });
}

void FLunetDownload::m_VersionPort_RetrievedVersion()
{
    m_Trap("m_VersionPort_RetrievedVersion", [&] {
        const std::int32_t model = m_VersionPort->BaseUnit();
        if (model == kLunetModel || model == kSarvelModel) {
            // One tab for the unit plus one per zone: 5 for four zones, 9 for eight.
            m_PrepareVersionTabs(model == kLunetModel ? 5 : 9);
            if (model == kLunetModel)
                m_GetLunetVersionInfo();
            else
                m_GetSarvelVersionInfo();
            m_Wiz->GotoStep(3);
            // Follows the step, because the wizard makes frame 9 visible when it enters panel 3
            // and the tabs then have to replace it.
            m_ShowVersionTabs();
            return;
        }
        // A model outside the two is named in hexadecimal: 80 reads as Base Unit: 50.
        StatusLabel(9)->setText(QStringLiteral("Base Unit: ") + QString::number(model, 16).toUpper());
        m_CenterLabel(9);
        m_Wiz->GotoStep(3);
    });
}

void FLunetDownload::m_VersionPort_Error(std::int32_t code)
{
    m_Trap("m_VersionPort_Error", [&] { m_EndOnFailure(code); });
}

void FLunetDownload::m_PrepareVersionTabs(std::int32_t count)
{
    orvo::trapped("FLunetDownload", count == 5 ? "m_PrepareLunetVersionTabs" : "m_PrepareSarvelVersionTabs", [&] {
        tabVersion->SetTabs(static_cast<short>(count));
        tabVersion->SetCaption(1, QStringLiteral("Main"));
        // Tab 1 is Main, so tab t is zone t - 1: with a count of 5, tabs 2 to 5 read Zone 1 to
        // Zone 4.
        for (short t = 2; t <= count; ++t)
            tabVersion->SetCaption(t, QStringLiteral("Zone ") + QString::number(t - 1));
    });
}

namespace {
QString firmwareText(float v) { return QString::number(static_cast<double>(v), 'f', 2); }
} // namespace

void FLunetDownload::m_GetLunetVersionInfo()
{
    orvo::trapped("FLunetDownload", "m_GetLunetVersionInfo", [&] {
        const CLunetVersion &v = *m_VersionPort;
        m_MainVersionText = QStringLiteral("Base Unit: Lunet\r\nFirmware Version: ") + firmwareText(v.FirmwareVersion()) +
                            QStringLiteral("\r\nZone Controller Version: ") + v.HC05Version();
        // Fills elements 0 to 3; the other four keep their old text, which five tabs cannot reach.
        for (std::int32_t z = 1; z <= 4; ++z)
            m_ZoneVersionText[static_cast<std::size_t>(z - 1)] =
                QStringLiteral("Zone ") + QString::number(z) + QStringLiteral("\r\nPrimary Keypad Version: ") +
                v.MasterKeyPadVersion(z) + QStringLiteral("\r\nSecondary KeyPad Version: ") + v.SlaveKeyPadVersion(z);
    });
}

void FLunetDownload::m_GetSarvelVersionInfo()
{
    orvo::trapped("FLunetDownload", "m_GetSarvelVersionInfo", [&] {
        const CLunetVersion &v = *m_VersionPort;
        m_MainVersionText = QStringLiteral("Base Unit: Sarvel\r\nFirmware Version: ") +
                            firmwareText(v.FirmwareVersion()) + QStringLiteral("\r\nZone Controller Version: ") +
                            v.HC05Version() + QStringLiteral("\r\nIR Library Version : \r\n") + v.UEIVersion();
        for (std::int32_t z = 1; z <= 8; ++z) {
            QString text = QStringLiteral("Zone ") + QString::number(z) + QStringLiteral("\r\n");
            for (std::int32_t k = 1; k <= 4; ++k)
                text += QStringLiteral(" Keypad ") + QString::number(k) + QStringLiteral(" Version: ") +
                        v.SarvelKeypadVersion(z, k) + QStringLiteral("\r\n");
            m_ZoneVersionText[static_cast<std::size_t>(z - 1)] = text;
        }
    });
}

void FLunetDownload::m_ShowVersionTabs()
{
    m_Trap("m_ShowVersionTabs", [&] {
        Frame(9)->setVisible(false);
        tabVersion->move(0, 0);
        // Selecting raises TabClick, which shows the Main text.
        tabVersion->SetSelectedTab(1);
        tabVersion->setVisible(true);
        txtVersion->setVisible(true);
        // The text box is raised among the strip's children, and the strip itself above the
        // frames.
        txtVersion->raise();
        tabVersion->raise();
    });
}

void FLunetDownload::tabVersion_TabClick(short &, short &newTab)
{
    orvo::trapped("FLunetDownload", "tabVersion_TabClick", [&] {
        if (newTab < 1)
            return;
        // Zone texts start at tab 2: tab 2 is element 0 and tab 9 is element 7. A tab 10 would
        // give 8, which the size test turns away.
        if (newTab == 1) {
            txtVersion->setPlainText(m_MainVersionText);
        } else if (newTab - 2 < static_cast<std::int32_t>(m_ZoneVersionText.size())) {
            txtVersion->setPlainText(m_ZoneVersionText[static_cast<std::size_t>(newTab - 2)]);
        }
    });
}

// ---- Closing

void FLunetDownload::btnCancel_Click()
{
    m_Trap("btnCancel_Click", [&] {
        if (m_ConfirmCancel(QStringLiteral("Lunet Download")))
            m_Unload();
    });
}

void FLunetDownload::btnFinish_Click()
{
    m_Trap("btnFinish_Click", [&] { m_Unload(); });
}

void FLunetDownload::tmrUnload_Timer()
{
    m_Trap("tmrUnload_Timer", [&] { m_Unload(); });
}

// Returns the window to its unloaded state, so the same object can be prepared again. Clearing
// m_loaded makes the next PrepareForm run Form_Load afresh, which parks the frames and picks the
// texts for the model current then. The flag also keeps a second call from switching the
// calculation on again.
void FLunetDownload::m_ReleaseObjects()
{
    m_Trap("Form_Unload", [&] {
        m_MacroPort.reset();
        m_VerifyData.reset();
        m_FirmwarePort.reset();
        m_ModelPort.reset();
        m_VersionPort.reset();
        m_ReleaseIrAndIcons();
        tmrUnload.stop();
        tmrIrLearn.stop();
        tabVersion->setVisible(false);
        if (m_loaded) {
            m_loaded = false;
            WizardEnvironment::Env().SetCalculateProjectSize(true);
        }
    });
}
