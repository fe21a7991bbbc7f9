#pragma once
// The modal transfer wizard of the four-zone unit and of the operations both
// models share: firmware upgrades (modes 0 and 1), the four-zone table
// transfer (2, and 6 for an expanded system), IR learning (3), the keypad
// icon download (4) and the version query (5). The mode decides the
// caption, the panels and the link object the window drives.
#include "app/widgets/ctlTabs.h"
#include "app/wizards/TransferWizardWindow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <array>
#include <memory>

class CDownLoadFirmware;
class CDownloadMacro;
class CLunetCRCVerify;
class CLunetVersion;
class CLearnIr;
class CDownloadIcons;

class FLunetDownload : public TransferWizardWindow {
    Q_OBJECT
public:
    enum Mode : std::int32_t {
        WarmFirmware = 0,
        ColdFirmware = 1,
        MacroTables = 2,
        LearnIr = 3,
        Icons = 4,
        Version = 5,
        ExpandedMacros = 6,
    };

    explicit FLunetDownload(QWidget *parent = nullptr);
    ~FLunetDownload() override;

    // The one window the editors and the Base Unit menu use.
    static FLunetDownload &Default();

    // Prepares the mode and shows the window modally until it closes.
    void ShowForm(std::int32_t mode);
    // Everything ShowForm does before the window is shown.
    void PrepareForm(std::int32_t mode);

    // The link objects of the mode, while the window is prepared.
    CDownloadMacro *MacroPort() const { return m_MacroPort.get(); }
    CLunetCRCVerify *VerifyData() const { return m_VerifyData.get(); }
    CLunetVersion *VersionPort() const { return m_VersionPort.get(); }
    ctlTabs *VersionTabs() const { return tabVersion; }
    QPlainTextEdit *VersionText() const { return txtVersion; }
    QLineEdit *FileNameBox() const { return txtFileName; }
    QProgressBar *IrBar() const { return ProgBarIr; }

protected:
    // Showing the window centres it on the screen.
    void showEvent(QShowEvent *event) override;
    void m_DispatchPanel(std::int32_t panel) override;
    bool m_IsWaitingPanel(std::int32_t panel) const override;
    std::int32_t m_ResultLabel() const override { return m_WizardMode == Version ? 9 : 3; }
    void m_ReleaseObjects() override;

private:
    void Form_Load();
    void m_PrepareforMacroTables();
    void m_PrepareForExpandedMacros();
    void m_NewTransferObjects();
    void m_PrepareForIrLearn();
    void m_PrepareforIcon();
    void m_PrepareToGetVersion();
    void m_Wiz_BeforeNext(std::int32_t &current, bool &cancel);
    void m_NextMacroPanel(std::int32_t panel);
    void m_NextExpandedPanel(std::int32_t panel);
    void m_NextVersionPanel(std::int32_t panel);
    void m_DownLoadMacros(bool master);
    void m_StartCheck();
    void m_EndTransferStep();

    void m_MacroPort_Error(std::int32_t code);
    void m_VerifyData_Error(std::int32_t code);
    void m_VerifyData_Finished(bool success);
    void m_VersionPort_RetrievedVersion();
    void m_VersionPort_Error(std::int32_t code);
    void m_GetLunetVersionInfo();
    void m_GetSarvelVersionInfo();
    void m_PrepareVersionTabs(std::int32_t zones);
    void m_ShowVersionTabs();
    void tabVersion_TabClick(short &oldTab, short &newTab);

    void btnCancel_Click();
    void btnFinish_Click();
    void tmrUnload_Timer();
    std::int32_t m_LastPanel() const;

    bool m_loaded = false;
    bool m_PrimaryPass = false;
    std::unique_ptr<CDownloadMacro> m_MacroPort;
    std::unique_ptr<CLunetCRCVerify> m_VerifyData;
    std::unique_ptr<CLunetVersion> m_VersionPort;
    QString m_MainVersionText;
    std::array<QString, 8> m_ZoneVersionText;

    QLineEdit *txtFileName = nullptr;
    QPushButton *btnBrowse = nullptr;
    QProgressBar *ProgBarIr = nullptr;
    ctlTabs *tabVersion = nullptr;
    QPlainTextEdit *txtVersion = nullptr;
    QTimer tmrUnload;
    QTimer tmrIrLearn;

    // Firmware upgrade
public:
    // A result of the firmware modes beyond the link's codes: the unit is
    // not the model the firmware images are for.
    static constexpr std::int32_t kWrongModelResult = 16;
    CDownLoadFirmware *FirmwarePort() const { return m_FirmwarePort.get(); }
    // The version query that checks the unit's model before an upgrade.
    CLunetVersion *ModelPort() const { return m_ModelPort.get(); }
    QString FirmwareFile() const { return m_FirmwareFile; }
    // The text of a firmware mode's refusal of a unit of another model.
    static QString WrongModelText(std::int32_t reported, std::int32_t expected);
    // The line the boot-state step adds when the unit did not say its model.
    static QString UnansweredModelText(std::int32_t images);

private:
    void m_PrepareForWarmFirmware();
    void m_PrepareForColdFirmware();
    void m_NewFirmwarePort();
    QString m_FirmwareFolder() const;
    void m_FirmwareShown();
    void m_NextWarmFirmwarePanel(std::int32_t panel);
    void m_NextColdFirmwarePanel(std::int32_t panel);
    void btnBrowse_Click();
    void m_OpenFirmwareFile();
    void m_SetFirmwareFile(const QString &path);
    void m_DownLoadWarmFirmware();
    void m_DownLoadColdFirmware();
    // 0 when the unit reports the model of the images, else the result code.
    std::int32_t m_CheckUnitModel();
    void m_PrepareErrorFrame(std::int32_t code, std::int32_t n) override;
    void m_FirmwarePort_Error(std::int32_t code);
    void m_FirmwarePort_ChunkSent();
    void m_FirmwarePort_SendingFirmwareLoader(std::int32_t chunks);
    void m_FirmwarePort_SendingFirmware(std::int32_t chunks);

    std::unique_ptr<CDownLoadFirmware> m_FirmwarePort;
    std::unique_ptr<CLunetVersion> m_ModelPort;
    QString m_FirmwareFile;
    QString m_UpdaterFile;
    QString m_BooterFile;
    QString m_LoaderFile;
    // The model the images are for, and the one the unit last reported.
    std::int32_t m_ImagesModel = 0;
    std::int32_t m_ReportedModel = 0;
    bool m_ModelChecked = false;

    // IR learning and icons
public:
    // Shows the window learning one IR code; the accepted code, one
    // character per byte, or an empty text when none was accepted.
    QString LearnIR();
    CLearnIr *LearnIRPort() const { return m_LearnIRPort.get(); }
    CDownloadIcons *IconsPort() const { return m_IconsPort.get(); }
    // The learn's count-down, one tick a second.
    QTimer *IrLearnTimer() { return &tmrIrLearn; }

private:
    void m_StartIrLearnOnShow();
    void m_NextIrLearnPanel(std::int32_t panel);
    void m_LearnIR();
    void m_IrVerify();
    void m_RejectLearnedIR();
    void m_GotoIrResult();
    void tmrIrLearn_Timer();
    void m_LearnIRPort_Error(std::int32_t code);
    void m_LearnIRPort_LearnIrStarted();
    void m_LearnIRPort_LearnIRFinished();
    void m_NextIconPanel(std::int32_t panel);
    void m_DownLoadIcons();
    void m_IconsPort_ChunkSent();
    void m_IconsPort_Error(std::int32_t code);
    void m_ReleaseIrAndIcons();

    std::unique_ptr<CLearnIr> m_LearnIRPort;
    std::unique_ptr<CDownloadIcons> m_IconsPort;
    QString m_LearnedIR;
};
