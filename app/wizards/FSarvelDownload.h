#pragma once
// The modal transfer wizard of the eight-zone unit: the table transfer to
// one unit (mode 2) or to both units of an expanded system (mode 6), each
// storing the zipped project in the unit first and ending with a CRC check
// that covers the tables and the stored zip; and the recovery of the
// project a unit keeps (mode 7).
#include "app/foundation/ByteArray.h"
#include "app/wizards/TransferWizardWindow.h"

#include <functional>
#include <memory>

class CDownloadMacro;
class CLunetCRCVerify;
class CPrjRecovery;
class CXferOrvoTableList;

class FSarvelDownload : public TransferWizardWindow {
    Q_OBJECT
public:
    enum Mode : std::int32_t { MacroTables = 2, ExpandedMacros = 6, ProjectRecovery = 7 };

    explicit FSarvelDownload(QWidget *parent = nullptr);
    ~FSarvelDownload() override;

    static FSarvelDownload &Default();

    void ShowForm(std::int32_t mode);
    // Everything ShowForm does before the window is shown.
    void PrepareForm(std::int32_t mode);

    CDownloadMacro *MacroPort() const { return m_MacroPort.get(); }
    CPrjRecovery *ProjectRecoveryPort() const { return m_ProjectRecovery.get(); }
    CLunetCRCVerify *VerifyCRC() const { return m_VerifyCRC.get(); }
    bool ProjectRecovered() const { return m_ProjectRecovered; }

    // The bytes the unit's CRCs are compared with.
    static ByteArray m_GetEngineDataForCrc(const CXferOrvoTableList &list);
    static ByteArray m_GetCmdDataForCrc(const CXferOrvoTableList &list);

protected:
    // The close of the open project unloads every other window; while this
    // window closes it, or while a transfer runs, a request to close this
    // one is refused.
    bool m_QueryUnload() override;
    void m_DispatchPanel(std::int32_t panel) override;
    bool m_IsWaitingPanel(std::int32_t panel) const override;
    void m_PrepareErrorFrame(std::int32_t code, std::int32_t n) override;
    void m_ReleaseObjects() override;

private:
    void m_PlaceLabels();
    void m_PrepareforMacroTables();
    void m_PrepareForExpandedXfer();
    void m_PrepareForProjectRecovery();
    void m_NewTransferObjects();
    void m_NextMacroPanel(std::int32_t panel);
    void m_NextExpandedPanel(std::int32_t panel);
    void m_NextPrjRecoveryPanel(std::int32_t panel);
    void m_DownLoadMacros();
    // The tables of the unit (and of the secondary one); none after a
    // failed compile, whose text is kept for the result frame.
    void m_BuildTables(bool secondary);
    void m_BuildExpandedTbls();
    void m_DownloadExpandedMacros(bool primary);
    // Zips the project (or keeps the zip made before), stores it in the
    // unit, then sends the tables; true when all went through.
    bool m_StoreAndSend(const std::function<std::shared_ptr<CXferOrvoTableList>()> &tables, bool newZip);
    void m_CheckUnit(const std::shared_ptr<CXferOrvoTableList> &list);
    void m_RecoverProject();

    void m_MacroPort_Error(std::int32_t code);
    void m_VerifyCRC_Error(std::int32_t code);
    void m_VerifyCRC_Finished(bool success);
    void btnCancel_Click();
    void btnFinish_Click();
    std::int32_t m_LastStep() const;

    std::unique_ptr<CDownloadMacro> m_MacroPort;
    std::unique_ptr<CPrjRecovery> m_ProjectRecovery;
    std::unique_ptr<CLunetCRCVerify> m_VerifyCRC;
    std::shared_ptr<CXferOrvoTableList> m_TblList;
    std::shared_ptr<CXferOrvoTableList> m_SecondaryTblList;
    bool m_PrimaryPass = false;
    bool m_ProjectRecovered = false;
    bool m_ClosingProject = false;
    QString m_CompileError;
};
