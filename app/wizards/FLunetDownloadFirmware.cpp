// The warm and cold firmware upgrades of the transfer wizard window: the
// image the user chooses, the model's updater, boot loader and loader, the
// check that the unit is the model the images are for, and the sender's
// events on the progress bar and the result step.
#include "app/foundation/CFileDlg.h"
#include "app/link/CDownLoadFirmware.h"
#include "app/link/CLunetVersion.h"
#include "app/link/LinkContext.h"
#include "app/link/LinkSession.h"
#include "app/wizards/FLunetDownload.h"
#include "platform/ui/AppFolders.h"

#include <QFileInfo>
#include <QTimer>

namespace {
constexpr std::int32_t kLunet = 48;
constexpr std::int32_t kSarvel = 96;
constexpr std::int32_t kChunkBytes = 128;
// A running unit answers within milliseconds.
constexpr std::int32_t kColdModelWaitSeconds = 1;
// Open dialog: the file must exist, Explorer style, long names.
constexpr std::int32_t kDialogFlags = 0x281000;

QString unitName(std::int32_t model)
{
    switch (model) {
    case kLunet: return QStringLiteral("a four-zone unit (Lunet)");
    case kSarvel: return QStringLiteral("an eight-zone unit (Sarvel)");
    default: return QStringLiteral("an unknown unit (model ") + QString::number(model, 16).toUpper() + QLatin1Char(')');
    }
}
} // namespace

QString FLunetDownload::WrongModelText(std::int32_t reported, std::int32_t expected)
{
    return QStringLiteral("Firmware download error.\r\nOrvo Unit is ") + unitName(reported) +
           QStringLiteral(";\r\nthe firmware files are for\r\n") + unitName(expected) + QLatin1Char('.');
}

QString FLunetDownload::UnansweredModelText(std::int32_t images)
{
    return QStringLiteral("\r\n\r\nThe unit did not answer; the firmware files\r\nsent are for ") + unitName(images) +
           QLatin1Char('.');
}

// ---- Preparations

void FLunetDownload::m_PrepareForWarmFirmware()
{
    m_Trap("m_PrepareForWarmFirmware", [&] {
        setWindowTitle(QStringLiteral("Warm Firmware Download"));
        for (std::int32_t f : {0, 2, 3})
            m_Wiz->AddPanel(Frame(f));
        btnBrowse->setEnabled(true);
        m_NewFirmwarePort();
        m_UpdaterFile = m_FirmwareFolder() +
                        (m_ImagesModel == kLunet ? QStringLiteral("/lunetupdater.bin") : QStringLiteral("/Sarvelupdater.bin"));
        // The box shows what will be sent, nothing else.
        m_SetFirmwareFile(m_FirmwareFile);
    });
}

void FLunetDownload::m_PrepareForColdFirmware()
{
    m_Trap("m_PrepareForColdFirmware", [&] {
        setWindowTitle(QStringLiteral("Cold Firmware Download"));
        for (std::int32_t f : {0, 1, 2, 3})
            m_Wiz->AddPanel(Frame(f));
        btnBrowse->setEnabled(true);
        m_SetFirmwareFile(QString());
        m_NewFirmwarePort();
        // A unit already in its boot state never answers the model question:
        // it is asked with a short wait, not the link's own.
        m_ModelPort->LinkObj().SetWaitTimeOut(kColdModelWaitSeconds);
        const bool lunet = m_ImagesModel == kLunet;
        m_BooterFile = m_FirmwareFolder() + (lunet ? QStringLiteral("/lunetbootload.bin") : QStringLiteral("/Sarvelbootload.bin"));
        m_LoaderFile = m_FirmwareFolder() + (lunet ? QStringLiteral("/lunetloader.bin") : QStringLiteral("/Sarvelloader.bin"));
    });
}

void FLunetDownload::m_NewFirmwarePort()
{
    // Without a project the eight-zone images are taken.
    m_ImagesModel = LinkContext::CurrentBaseModel() == kLunet ? kLunet : kSarvel;
    m_ReportedModel = 0;
    m_ModelChecked = false;
    m_FirmwarePort = std::make_unique<CDownLoadFirmware>();
    CDownLoadFirmware *port = m_FirmwarePort.get();
    connect(port, &CDownLoadFirmware::Error, this, [this](std::int32_t c) { m_FirmwarePort_Error(c); });
    connect(port, &CDownLoadFirmware::ChunkSent, this, [this] { m_FirmwarePort_ChunkSent(); });
    connect(port, &CDownLoadFirmware::SendingFirmwareLoader, this,
            [this](std::int32_t n) { m_FirmwarePort_SendingFirmwareLoader(n); });
    connect(port, &CDownLoadFirmware::SendingFirmware, this, [this](std::int32_t n) { m_FirmwarePort_SendingFirmware(n); });
    m_ModelPort = std::make_unique<CLunetVersion>();
    connect(btnBrowse, &QPushButton::clicked, this, &FLunetDownload::btnBrowse_Click, Qt::UniqueConnection);
}

QString FLunetDownload::m_FirmwareFolder() const
{
    return orvo::platform::applicationFolder() +
           (m_ImagesModel == kLunet ? QStringLiteral("/Firmware/Lunet") : QStringLiteral("/Firmware/Sarvel"));
}

// ---- Choosing the image

void FLunetDownload::m_FirmwareShown()
{
    if (m_WizardMode != WarmFirmware && m_WizardMode != ColdFirmware)
        return;
    // The dialog opens once the window is up, not from inside its showing.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && (m_WizardMode == WarmFirmware || m_WizardMode == ColdFirmware) && m_Wiz &&
            m_Wiz->CurrentPanelNbr() == 1 && btnBrowse->isEnabled())
            btnBrowse_Click();
    });
}

void FLunetDownload::btnBrowse_Click()
{
    m_Trap("btnBrowse_Click", [&] { m_OpenFirmwareFile(); });
}

void FLunetDownload::m_OpenFirmwareFile()
{
    m_Trap("m_OpenFirmwareFile", [&] {
        CFileDlg dlg;
        dlg.SetDialogTitle(QStringLiteral("Select Firmware Upgrade File"));
        dlg.SetInitDir(m_FirmwareFolder());
        dlg.SetFilter(QStringLiteral("Firmware Upgrade File (*.fdl) |*.fdl"));
        dlg.SetDefaultExt(QStringLiteral("fdl"));
        dlg.SetFlags(kDialogFlags);
        dlg.SetHwnd(this);
        if (dlg.ShowOpen() && !dlg.FileName().isEmpty())
            m_SetFirmwareFile(QFileInfo(dlg.FileName()).absoluteFilePath());
    });
}

void FLunetDownload::m_SetFirmwareFile(const QString &path)
{
    m_FirmwareFile = path;
    txtFileName->setText(path);
}

// ---- The unit's model

std::int32_t FLunetDownload::m_CheckUnitModel()
{
    return orvo::trapped("TovrinPelvanLunet.FLunetDownload", "TovrinPelvanLunet.FLunetDownload.m_CheckUnitModel", 4, [&] {
        if (m_ModelChecked)
            return 0;
        // A query that ends without either event has failed all the same.
        std::int32_t code = 4;
        bool answered = false;
        QObject scope;
        connect(m_ModelPort.get(), &CLunetVersion::Error, &scope, [&](std::int32_t c) { code = c; });
        connect(m_ModelPort.get(), &CLunetVersion::RetrievedVersion, &scope, [&] { answered = true; });
        m_ModelPort->GetLunetVersion();
        if (!answered) {
            // A query without a link leaves the port open; the upgrade
            // stops here, so the line is let go.
            LinkSession::Close(m_ModelPort->LinkObj());
            return code;
        }
        m_ReportedModel = m_ModelPort->BaseUnit();
        if (m_ReportedModel != m_ImagesModel)
            return kWrongModelResult;
        m_ModelChecked = true;
        return 0;
    });
}

void FLunetDownload::m_PrepareErrorFrame(std::int32_t code, std::int32_t n)
{
    if (code != kWrongModelResult) {
        TransferWizardWindow::m_PrepareErrorFrame(code, n);
        return;
    }
    m_Trap("m_PrepareErrorFrame", [&] {
        if (QLabel *l = StatusLabel(n))
            l->setText(WrongModelText(m_ReportedModel, m_ImagesModel));
        m_CenterLabel(n);
    });
}

// ---- The warm upgrade: image (1), downloading (2), result (3)

void FLunetDownload::m_NextWarmFirmwarePanel(std::int32_t panel)
{
    m_Trap("m_NextWarmFirmwarePanel", [&] {
        if (panel == 2) {
            btnBrowse->setEnabled(false);
            m_ButtonsOff();
            m_SetBusy(true);
            m_Repaint();
            m_DownLoadWarmFirmware();
        } else if (panel == 3) {
            btnBack->setEnabled(false);
            btnCancel->setEnabled(false);
            m_SetBusy(false);
        }
    });
}

void FLunetDownload::m_DownLoadWarmFirmware()
{
    m_Trap("m_DownLoadWarmFirmware", [&] {
        // The files first: a missing one is told before the unit is asked.
        const std::int32_t size = m_FirmwarePort->ReadWarmBinFiles(m_FirmwareFile, m_UpdaterFile);
        if (size <= 0)
            return;
        if (const std::int32_t code = m_CheckUnitModel()) {
            m_EndOnFailure(code);
            return;
        }
        m_InitProgressBar(m_GetChunkCount(size, kChunkBytes));
        if (m_FirmwarePort->StartWarmFirmWareDownload()) {
            m_PrepareSuccessFrame(3);
            m_Wiz->GotoStep(3);
        }
    });
}

// ---- The cold upgrade: image (1), boot state (2), downloading (3), result (4)

void FLunetDownload::m_NextColdFirmwarePanel(std::int32_t panel)
{
    m_Trap("m_NextColdFirmwarePanel", [&] {
        switch (panel) {
        case 2: {
            // A unit whose firmware runs is asked its model; one already in
            // its boot state (or without working firmware) cannot answer,
            // and that is what the cold upgrade is for.
            m_SetBusy(true);
            m_Repaint();
            if (!m_ModelChecked) {
                const std::int32_t code = m_CheckUnitModel();
                if (code == kWrongModelResult) {
                    btnBrowse->setEnabled(false);
                    m_EndOnFailure(code);
                    return;
                }
                if (code != 0) {
                    m_ModelChecked = true;
                    if (QLabel *l = StatusLabel(1)) {
                        l->setText(l->text() + UnansweredModelText(m_ImagesModel));
                        m_CenterLabel(1);
                    }
                }
            }
            const bool prepared = m_FirmwarePort->InitiateBooterHandshake();
            btnBrowse->setEnabled(false);
            // A refusal without its Error must not leave the user waiting
            // to start a unit that cannot be reached.
            if (!prepared && m_Wiz->CurrentPanelNbr() == 2)
                m_EndOnFailure(4);
            if (m_Wiz->CurrentPanelNbr() == 2)
                m_SetBusy(false);
            break;
        }
        case 3:
            m_ButtonsOff();
            m_SetBusy(true);
            m_Repaint();
            m_DownLoadColdFirmware();
            break;
        case 4:
            btnBack->setEnabled(false);
            m_SetBusy(false);
            break;
        default: break;
        }
    });
}

void FLunetDownload::m_DownLoadColdFirmware()
{
    m_Trap("m_DownLoadColdFirmware", [&] {
        const std::int32_t size = m_FirmwarePort->ReadColdBinFiles(m_FirmwareFile, m_LoaderFile, m_BooterFile);
        if (size > 0 && m_FirmwarePort->StartColdFirmwareDownLoad()) {
            m_PrepareSuccessFrame(3);
            m_Wiz->GotoStep(4);
        }
    });
}

// ---- The sender's events

void FLunetDownload::m_FirmwarePort_Error(std::int32_t code)
{
    m_Trap("m_FirmwarePort_Error", [&] { m_EndOnFailure(code); });
}

void FLunetDownload::m_FirmwarePort_ChunkSent()
{
    m_Trap("m_FirmwarePort_ChunkSent", [&] { m_IncreaseProgressBar(); });
}

void FLunetDownload::m_FirmwarePort_SendingFirmwareLoader(std::int32_t chunks)
{
    orvo::trapped("FLunetDownload", "m_FirmwarePort_SendingFirmwareLoader", [&] { m_InitProgressBar(chunks); });
}

void FLunetDownload::m_FirmwarePort_SendingFirmware(std::int32_t chunks)
{
    orvo::trapped("FLunetDownload", "m_FirmwarePort_SendingFirmware", [&] { m_InitProgressBar(chunks); });
}
