/*
 * Drives one wizard window through three jobs: sending a project's macro tables to a unit, sending
 * expanded macros to two units one after the other, and fetching a project back from a unit.
 * PrepareForm builds the wizard afresh for a mode, and m_DispatchPanel then starts the work that
 * belongs to each step. The work moves the wizard on with GotoStep when it succeeds; failures end
 * in m_EndOnFailure. In a transfer the zipped project goes out first and the tables second, and
 * m_CheckUnit then verifies the unit against that same zip and table list, so both must live until
 * the check is over.
 */
#include "app/wizards/FSarvelDownload.h"

#include "app/compiler/CXferOrvoTableList.h"
#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/CLunetCRCVerify.h"
#include "app/link/CPrjRecovery.h"
#include "app/wizards/WizardEnvironment.h"
#include "platform/ui/DialogSeam.h"

#include <QMdiArea>
#include <QApplication>

namespace {
// These are the numbers by which CXferOrvoTableList::Item finds a table. Their numeric order is
// not the memory order, which kEngineOrder gives; kCommands is missing there because its data is
// checked as a block of its own.
constexpr std::int32_t kZone = 77, kKeypad = 65, kPage = 66, kGTL = 67, kMacro = 68, kHeader = 69, kPirroJump = 70,
                       kPirro = 71, kCommands = 72, kTier2 = 73, kPower = 74, kTriggers = 75, kRS232In = 76;
// The unit's memory order of the tables its macro engine runs on.
constexpr std::int32_t kEngineOrder[] = {kZone,      kKeypad, kPage,  kGTL,   kPower,  kTriggers,
                                         kRS232In,   kPirroJump, kPirro, kMacro, kHeader, kTier2};

const QString kConnectText = QStringLiteral(
    "Make sure Tovrin Pelvan is connected to\r\na Sarvel. This feature is only supported\r\nby this unit.");
// Goes in front of kConnectText when a project is open at the time the recovery is prepared.
const QString kClosingText = QStringLiteral("The current project will be closed.\r\n");
const QString kRetrievingText = QStringLiteral("Retrieving data...\r\nThis may take several minutes.");
const QString kRecoveredText = QStringLiteral("Recovery completed successfully.");
const QString kRecoveryFailedText = QStringLiteral(
    "Project Recovery Failed.\r\n\r\nMake sure Tovrin Pelvan is connected\r\nto a Sarvel with firmware version 1.34\r\nor higher.");
} // namespace

// The numbers in braces are the frames the three preparations draw on. A frame added to a
// preparation needs its number here and a place in m_PlaceLabels too, since the label pointers are
// used there unchecked.
FSarvelDownload::FSarvelDownload(QWidget *parent)
    : TransferWizardWindow(QStringLiteral("FSarvelDownload"), QString(), {2, 3, 4, 5, 10, 11, 12}, 1410, 2700,
                           QStringLiteral("<&Back"), QStringLiteral("&Next>"), QStringLiteral("Finish"), parent)
{
    setObjectName(QStringLiteral("FSarvelDownload"));
    setWindowTitle(QStringLiteral("Base Unit Transfer"));
    m_bar->setObjectName(QStringLiteral("prbXfer"));
    m_PlaceLabels();
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Click(); });
    connect(btnFinish, &QPushButton::clicked, this, [this] { btnFinish_Click(); });
}

FSarvelDownload::~FSarvelDownload() = default;

void FSarvelDownload::m_PlaceLabels()
{
    // The labels' places in their frames, which the screen texts keep; a
    // result centred by an earlier run goes back to its place.
    const std::pair<std::int32_t, QPoint> places[] = {{2, {300, 2520}}, {3, {120, 1740}}, {4, {360, 1545}},
                                                      {5, {210, 1620}}, {10, {120, 1620}}, {11, {180, 1320}},
                                                      {12, {120, 1290}}};
    for (const auto &[n, at] : places)
        StatusLabel(n)->move(twips(at.x()), twips(at.y()));
}

// The window is made on the first call and reused, so state from one run is still there at the
// next unless PrepareForm or m_ReleaseObjects clears it. Being held by pointer, it is not
// destroyed with the statics at exit, when the application object may already be gone.
FSarvelDownload &FSarvelDownload::Default()
{
    static FSarvelDownload *window = new FSarvelDownload;
    return *window;
}

void FSarvelDownload::ShowForm(std::int32_t mode)
{
    PrepareForm(mode);
    exec();
}

// The order matters: m_NewWizard must come before the preparation, which adds panels to m_Wiz, and
// m_StartWizard comes last, once the panels, ports and CRC checker exist. A mode outside the
// switch gets a wizard without panels.
void FSarvelDownload::PrepareForm(std::int32_t mode)
{
    orvo::trapped("FSarvelDownload", "ShowForm", [&] {
        m_WizardMode = mode;
        // Every frame out of sight until the engine shows it.
        for (auto &[n, frame] : fraDisplay) {
            frame->move(twips(-10000), 0);
            frame->setVisible(true);
        }
        m_PlaceLabels();
        if (IMainWindowServices *s = modGeneral::MainWindowServices())
            if (QWidget *main = s->WindowHandle()) {
                // Centred on the main window's client area.
                QWidget *client = main->findChild<QMdiArea *>();
                if (!client)
                    client = main;
                const QPoint origin = client->mapToGlobal(QPoint(0, 0));
                // Half the spare room goes on each side: a client area 1000 wide and a window 400
                // wide give an offset of 300 from the client's left edge.
                move(origin.x() + (client->width() - width()) / 2, origin.y() + (client->height() - height()) / 2);
            }
        m_NewWizard();
        m_ClosingProject = false;
        m_ProjectRecovered = false;
        switch (mode) {
        case MacroTables: m_PrepareforMacroTables(); break;
        case ExpandedMacros: m_PrepareForExpandedXfer(); break;
        case ProjectRecovery: m_PrepareForProjectRecovery(); break;
        default: break;
        }
        m_VerifyCRC = std::make_unique<CLunetCRCVerify>();
        connect(m_VerifyCRC.get(), &CLunetCRCVerify::Error, this, [this](std::int32_t c) { m_VerifyCRC_Error(c); });
        connect(m_VerifyCRC.get(), &CLunetCRCVerify::Finished, this, [this](bool ok) { m_VerifyCRC_Finished(ok); });
        m_StartWizard();
    });
}

// ---- Preparations

void FSarvelDownload::m_NewTransferObjects()
{
    // Both senders feed the same progress bar and the same error handler, as one transfer uses
    // them in turn. Assigning a new object destroys the one from an earlier run, and its
    // connections go with it.
    m_MacroPort = std::make_unique<CDownloadMacro>();
    connect(m_MacroPort.get(), &CDownloadMacro::ChunkSent, this, [this] { m_IncreaseProgressBar(); });
    connect(m_MacroPort.get(), &CDownloadMacro::Error, this, [this](std::int32_t c) { m_MacroPort_Error(c); });
    m_ProjectRecovery = std::make_unique<CPrjRecovery>();
    connect(m_ProjectRecovery.get(), &CPrjRecovery::ChunkSent, this, [this] { m_IncreaseProgressBar(); });
    connect(m_ProjectRecovery.get(), &CPrjRecovery::Error, this, [this](std::int32_t c) { m_MacroPort_Error(c); });
}

void FSarvelDownload::m_PrepareforMacroTables()
{
    m_Trap("m_PrepareforMacroTables", [&] {
        setWindowTitle(QStringLiteral("Base Unit Transfer"));
        // The position in this list is the step number, the value is the frame: step 1 shows frame
        // 4, step 3 shows frame 2, step 5 shows frame 3. m_NextMacroPanel switches on the step, so
        // changing this list means changing its cases.
        for (std::int32_t f : {4, 5, 2, 10, 3}) {
            m_Wiz->AddPanel(Frame(f));
            StatusLabel(f)->setText(m_CommMsgs.GetSarvelScreenMsg(f));
            StatusLabel(f)->adjustSize();
        }
        m_NewTransferObjects();
    });
}

void FSarvelDownload::m_PrepareForExpandedXfer()
{
    m_Trap("m_PrepareForExpandedXfer", [&] {
        setWindowTitle(QStringLiteral("Base Unit Transfer"));
        // Frames 2 and 10 stand here twice because each unit has its own sending and checking
        // step: frame 2 is steps 3 and 6, frame 10 is steps 4 and 7. Frame 12 at step 5 is the
        // pause between the units.
        for (std::int32_t f : {11, 5, 2, 10, 12, 2, 10, 3}) {
            m_Wiz->AddPanel(Frame(f));
            StatusLabel(f)->setText(m_CommMsgs.GetSarvelScreenMsg(f));
            StatusLabel(f)->adjustSize();
        }
        m_NewTransferObjects();
    });
}

void FSarvelDownload::m_PrepareForProjectRecovery()
{
    m_Trap("m_PrepareForProjectRecovery", [&] {
        setWindowTitle(QStringLiteral("Project Recovery"));
        for (std::int32_t f : {4, 5, 3})
            m_Wiz->AddPanel(Frame(f));
        StatusLabel(4)->setText(WizardEnvironment::Env().IsFileOpen() ? kClosingText + kConnectText : kConnectText);
        StatusLabel(5)->setText(kRetrievingText);
        StatusLabel(3)->setText(kRecoveredText);
        for (std::int32_t f : {4, 5, 3})
            StatusLabel(f)->adjustSize();
        // The recovery needs just this port; no m_MacroPort is made. ChunkSent stays unconnected
        // because this mode sets up no progress bar.
        m_ProjectRecovery = std::make_unique<CPrjRecovery>();
        connect(m_ProjectRecovery.get(), &CPrjRecovery::Error, this, [this](std::int32_t c) { m_MacroPort_Error(c); });
    });
}

// ---- Stepping

std::int32_t FSarvelDownload::m_LastStep() const { return m_Wiz ? m_Wiz->PanelCount() : 0; }

bool FSarvelDownload::m_IsWaitingPanel(std::int32_t panel) const
{
    // These are the steps where the user has to act: the first, the last, and in the expanded
    // transfer step 5, between the two units.
    return panel <= 1 || panel == m_LastStep() || (m_WizardMode == ExpandedMacros && panel == 5);
}

void FSarvelDownload::m_DispatchPanel(std::int32_t panel)
{
    switch (m_WizardMode) {
    case MacroTables: m_NextMacroPanel(panel); break;
    case ExpandedMacros: m_NextExpandedPanel(panel); break;
    case ProjectRecovery: m_NextPrjRecoveryPanel(panel); break;
    default: break;
    }
}

void FSarvelDownload::m_NextMacroPanel(std::int32_t panel)
{
    m_Trap("m_NextMacroPanel", [&] {
        switch (panel) {
        case 2:
            m_ButtonsOff();
            m_Repaint();
            m_SetBusy(true);
            m_DownLoadMacros();
            break;
        // Nothing is started here: m_DownLoadMacros, called from step 2, moves the wizard to this
        // step itself and does the sending.
        case 3: m_ButtonsOff(); break;
        case 4:
            m_ButtonsOff();
            m_CheckUnit(m_TblList);
            break;
        default:
            m_SetBusy(false);
            btnBack->setEnabled(false);
            btnCancel->setEnabled(false);
            break;
        }
    });
}

// Steps 2 to 4 build, send and check for the primary unit, step 5 waits for the user, steps 6 and
// 7 send and check for the secondary one, and step 8 is the result.
void FSarvelDownload::m_NextExpandedPanel(std::int32_t panel)
{
    m_Trap("m_NextExpandedPanel", [&] {
        switch (panel) {
        case 2:
            m_ButtonsOff();
            m_SetBusy(true);
            m_Repaint();
            m_BuildExpandedTbls();
            break;
        case 3:
            m_ButtonsOff();
            m_DownloadExpandedMacros(true);
            break;
        case 4:
            m_ButtonsOff();
            m_CheckUnit(m_TblList);
            break;
        case 5:
            btnBack->setEnabled(false);
            btnCancel->setEnabled(true);
            // The second pass starts when the user presses Next, so the button has to come back on
            // here after the earlier steps switched it off.
            btnNext->setEnabled(true);
            m_SetBusy(false);
            break;
        case 6:
            m_ButtonsOff();
            m_SetBusy(true);
            m_Repaint();
            // There is no building in this pass: the secondary list was made at step 2 and has to
            // survive the pause at step 5.
            m_DownloadExpandedMacros(false);
            break;
        case 7:
            m_ButtonsOff();
            m_CheckUnit(m_SecondaryTblList);
            break;
        default:
            m_ButtonsOff();
            btnFinish->setEnabled(true);
            m_SetBusy(false);
            break;
        }
    });
}

// ---- The eight-zone transfer

bool FSarvelDownload::m_StoreAndSend(const std::function<std::shared_ptr<CXferOrvoTableList>()> &tables, bool newZip)
{
    // With newZip false the zip already held by m_ProjectRecovery is sent again.
    if (newZip && !m_ProjectRecovery->ZipProject()) {
        m_EndOnFailure(4);
        return false;
    }
    m_InitProgressBar(m_GetChunkCount(m_ProjectRecovery->DataLen(), 128));
    // No m_EndOnFailure here: the port's failures come through its Error event, which
    // m_MacroPort_Error turns into the result step.
    if (!m_ProjectRecovery->DownLoadPrjRecovery())
        return false;
    // The tables are asked for after the zip has gone out, so in the macro transfer they are
    // compiled at this point. The local shared pointer keeps the list alive during the send, even
    // if the member is reset meanwhile.
    const std::shared_ptr<CXferOrvoTableList> list = tables();
    if (!list || list->DataLen() <= 0) {
        m_EndOnFailure(12);
        return false;
    }
    m_InitProgressBar(m_GetChunkCount(list->DataLen(), 128));
    return m_MacroPort->StartSarvelDownload(list.get());
}

void FSarvelDownload::m_DownLoadMacros()
{
    m_Trap("m_DownLoadMacros", [&] {
        m_Wiz->GotoStep(3);
        const bool sent = m_StoreAndSend(
            [this] {
                m_BuildTables(false);
                return m_TblList;
            },
            true);
        if (sent)
            m_Wiz->GotoStep(4);
    });
}

void FSarvelDownload::m_BuildTables(bool secondary)
{
    // Old lists are dropped first, so a missing builder or a failed compile leaves null pointers,
    // which the callers treat like empty tables and report as code 12.
    m_TblList.reset();
    m_SecondaryTblList.reset();
    m_CompileError.clear();
    auto builder = WizardEnvironment::NewSarvelXferTables();
    if (!builder)
        return;
    if (!builder->CreateXferTables()) {
        // An image with a value that did not fit must not reach the unit.
        m_CompileError = builder->LastError();
        return;
    }
    m_TblList = builder->XferTblList(true);
    if (secondary)
        m_SecondaryTblList = builder->XferTblList(false);
}

void FSarvelDownload::m_BuildExpandedTbls()
{
    m_Trap("m_BuildExpandedTbls", [&] {
        m_BuildTables(true);
        // Both lists are checked before anything is sent, so the primary unit is not loaded when
        // the secondary one has nothing to receive.
        if (!m_TblList || m_TblList->DataLen() <= 0 || !m_SecondaryTblList || m_SecondaryTblList->DataLen() <= 0) {
            m_EndOnFailure(12);
            return;
        }
        m_Wiz->GotoStep(3);
    });
}

void FSarvelDownload::m_DownloadExpandedMacros(bool primary)
{
    m_Trap("m_DownloadExpandedMacros", [&] {
        // Kept for m_VerifyCRC_Finished, whose event tells success or failure but not which unit
        // was checked.
        m_PrimaryPass = primary;
        // Both units keep the zip made for the primary one.
        if (m_StoreAndSend([&] { return primary ? m_TblList : m_SecondaryTblList; }, primary))
            m_Wiz->GotoStep(primary ? 4 : 7);
    });
}

ByteArray FSarvelDownload::m_GetEngineDataForCrc(const CXferOrvoTableList &list)
{
    return orvo::trapped("FSarvelDownload", "m_GetEngineDataForCrc", ByteArray(), [&] {
        ByteArray out;
        // The max keeps a negative length from turning into a huge unsigned size.
        out.reserve(static_cast<std::size_t>(std::max(0, list.DataLen())));
        // The bytes are joined in kEngineOrder because a CRC depends on their order. A table the
        // list lacks is skipped and leaves no gap.
        for (std::int32_t type : kEngineOrder)
            if (auto t = list.Item(type)) {
                const ByteArray b = t->XferTblData();
                out.insert(out.end(), b.begin(), b.end());
            }
        return out;
    });
}

ByteArray FSarvelDownload::m_GetCmdDataForCrc(const CXferOrvoTableList &list)
{
    return orvo::trapped("FSarvelDownload", "m_GetCmdDataForCrc", ByteArray(), [&] {
        auto t = list.Item(kCommands);
        return t ? t->XferTblData() : ByteArray();
    });
}

void FSarvelDownload::m_CheckUnit(const std::shared_ptr<CXferOrvoTableList> &list)
{
    m_Trap("m_CheckUnit", [&] {
        // Raised before the list is dereferenced below.
        if (!list)
            orvo::raise(orvo::err::ObjectNotSet);
        // All four blocks must be set before VerifyData. The result comes back through
        // m_VerifyCRC_Finished or m_VerifyCRC_Error.
        m_VerifyCRC->SetMacroEngine(m_GetEngineDataForCrc(*list));
        m_VerifyCRC->SetCommands(m_GetCmdDataForCrc(*list));
        m_VerifyCRC->SetProjectDataBlock1(m_ProjectRecovery->ZippedData(1));
        m_VerifyCRC->SetProjectDataBlock2(m_ProjectRecovery->ZippedData(2));
        m_VerifyCRC->VerifyData();
    });
}

void FSarvelDownload::m_MacroPort_Error(std::int32_t code)
{
    orvo::trapped("OrvoTovrin.FSarvelDownload", "OrvoTovrin.FSarvelDownload.m_MacroPort_Error",
                  [&] { m_EndOnFailure(code); });
}

void FSarvelDownload::m_VerifyCRC_Error(std::int32_t code)
{
    m_Trap("m_VerifyCRC_Error", [&] { m_EndOnFailure(code); });
}

void FSarvelDownload::m_VerifyCRC_Finished(bool success)
{
    // The mode is tested as well because m_PrimaryPass keeps its value from an earlier expanded
    // run. The second argument is true after step 4 of the expanded transfer, and false after step
    // 7 or in a macro transfer.
    m_Trap("m_VerifyCRC_Finished", [&] { m_CheckFinished(success, m_WizardMode == ExpandedMacros && m_PrimaryPass); });
}

void FSarvelDownload::m_PrepareErrorFrame(std::int32_t code, std::int32_t n)
{
    if (m_WizardMode != ProjectRecovery) {
        TransferWizardWindow::m_PrepareErrorFrame(code, n);
        // A failed compile says what did not fit.
        if (code == 12 && !m_CompileError.isEmpty()) {
            if (QLabel *l = StatusLabel(n))
                l->setText(l->text() + QStringLiteral("\r\n\r\n") + m_CompileError);
            // The added lines change the size of the text, so the label is centred again.
            m_CenterLabel(n);
        }
        return;
    }
    // Whatever went wrong, the recovery tells the same.
    if (QLabel *l = StatusLabel(n))
        l->setText(kRecoveryFailedText);
    m_CenterLabel(n);
}

// ---- Project recovery

void FSarvelDownload::m_NextPrjRecoveryPanel(std::int32_t panel)
{
    m_Trap("m_NextPrjRecoveryPanel", [&] {
        if (panel == 2) {
            m_ButtonsOff();
            m_Repaint();
            m_RecoverProject();
            return;
        }
        btnBack->setEnabled(false);
        m_SetBusy(false);
    });
}

void FSarvelDownload::m_RecoverProject()
{
    m_Trap("m_RecoverProject", [&] {
        m_ProjectRecovered = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors are stacked, so each one set needs one restore. The destructor does it
        // on every way out of the block, an exception included.
        struct Pointer {
            ~Pointer() { QApplication::restoreOverrideCursor(); }
        } pointer;
        IWizardEnvironment &env = WizardEnvironment::Env();
        if (env.IsFileOpen()) {
            // Closing the project may ask this window to unload too; the flag makes m_QueryUnload
            // refuse, so that the recovery can go on.
            m_ClosingProject = true;
            env.CloseCurrentProject();
            // Only the close itself may ask this window to go.
            m_ClosingProject = false;
        }
        if (m_ProjectRecovery->GetProjectFromUnit()) {
            // Read by m_ReleaseObjects, which opens the recovered project when the window closes,
            // not at the result step.
            m_ProjectRecovered = true;
            m_Wiz->GotoStep(3);
        }
    });
}

bool FSarvelDownload::m_QueryUnload()
{
    // The refusal works once: the flag is cleared here, and a further request is decided by
    // Busy().
    if (m_ClosingProject) {
        m_ClosingProject = false;
        return false;
    }
    // A project lost while it is zipped is closed, which unloads every
    // window; a transfer under way still has to reach its result step.
    return !Busy();
}

// ---- Closing

void FSarvelDownload::btnCancel_Click()
{
    orvo::trapped("OrvoTovrin.FSarvelDownload", "OrvoTovrin.FSarvelDownload.btnCancel_Click", [&] {
        if (m_ConfirmCancel(orvo::ui::applicationTitle()))
            m_Unload();
    });
}

void FSarvelDownload::btnFinish_Click()
{
    orvo::trapped("OrvoTovrin.FSarvelDownload", "OrvoTovrin.FSarvelDownload.btnFinish_Click", [&] { m_Unload(); });
}

void FSarvelDownload::m_ReleaseObjects()
{
    m_Trap("Form_Unload", [&] {
        hide();
        // This must run before the resets below, since the project's name comes from
        // m_ProjectRecovery. Clearing m_ProjectRecovered at the end keeps a second release from
        // opening the project again.
        if (m_WizardMode == ProjectRecovery && m_ProjectRecovered && m_ProjectRecovery)
            WizardEnvironment::Env().OpenProject(m_ProjectRecovery->RecoveredProjectName());
        m_MacroPort.reset();
        m_TblList.reset();
        m_SecondaryTblList.reset();
        m_CompileError.clear();
        m_VerifyCRC.reset();
        m_ProjectRecovery.reset();
        m_ProjectRecovered = false;
    });
}
