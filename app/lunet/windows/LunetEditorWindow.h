#pragma once
// What the two four-zone editor windows share: the tab strip, the macro
// command list with its tree, tier, delay, repeat and test controls, the
// wall keypad with its source icons and in-place icon text, the source power
// panels, the group-code picker, the icon editor window they host, the
// objects they bind from the environment and create for their life, and the
// members of the editor interface that both answer alike. The basic window
// (FLunetBasic) and the advanced window (frmLunetBaseUnit) add their own
// tabs and say where they differ through the virtual members.
#include <QMdiSubWindow>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/foundation/ByteArray.h"
#include "app/foundation/StepLog.h"
#include "app/lunet/model/CUIKeypads.h"
#include "app/shell/IBaseUnit.h"
#include "app/widgets/icons/frmIconBuilder.h"

class CLunetIconTxt;
class CSetParent;
class QAbstractButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;
class ctlTabs;
class kvBtnKey;
class kvPirroGroupCode;
class kvProjectFile;

namespace orvo::model {
class kvMacro;
}
namespace orvo::shell {
class COrvoEnvironment;
class CSarvelBaseMenus;
class CTreeView;
class IKeyMenuHost;
} // namespace orvo::shell

namespace orvo::lunet {

class CLunetPrjInterface;
class CLunetSystemSettings;
class CSenseSetup;

// The unit a macro test talks to: one session of test packets and pings.
class IMacroTestLink {
public:
    virtual ~IMacroTestLink() = default;
    virtual void SetCommandCount(std::int32_t count) = 0;
    virtual bool TestIR(std::int32_t testType, const ByteArray &data) = 0;
    virtual void Ping() = 0;
};

class LunetEditorWindow : public QWidget, public orvo::shell::IBaseUnit {
    Q_OBJECT
public:
    static constexpr std::int32_t kScreenKeypad = 1;
    static constexpr std::int32_t kScreenSense = 2;
    static constexpr std::int32_t kScreenController = 3;
    static constexpr std::int32_t kScreenZoneLinking = 4;
    static constexpr std::int32_t kScreenIcons = 5;
    static constexpr std::int32_t kMaxDelay = 30;
    static constexpr std::int32_t kMaxRepeat = 64;

    ~LunetEditorWindow() override;

    static QString FileAccessText();

    // ---- What the program (or a test) puts in place.
    // Runs the four-zone transfer wizard in a mode; FLunetDownload by default.
    static void SetTransferRunner(std::function<void(std::int32_t mode)> run);
    // The main window's key menus; frmMain's by default.
    static void SetKeyMenuHost(orvo::shell::IKeyMenuHost *host);
    // The unit a macro test talks to; CTestIR over the main window's port by
    // default.
    static void SetMacroTestLinkFactory(std::function<std::unique_ptr<IMacroTestLink>()> make);
    // The window a new editor window is placed in; the main window's
    // document area by default.
    static void SetMdiHost(std::function<QMdiSubWindow *(QWidget *window)> host);

    // ---- The editor interface, as both windows answer it.
    std::int32_t GetMemoryCount() override;
    void IconXfer() override;
    std::int32_t SourceCount() const override { return 4; }
    void InsertDelayCommand(std::int32_t delay) override;
    std::int32_t ActiveSource() const override;
    std::int32_t CurrentUserScreen() const override { return m_UserScreen; }
    std::int32_t ConfigType() const override;
    std::int16_t TierFlag() const override;
    void ShowBase(orvo::shell::COrvoEnvironment &owner) override;
    void PlaceCommand(model::OrvoCommandData &data) override;
    void HideBase() override;
    std::int32_t BaseUnitModel() const override { return orvo::shell::BaseModelFourZone; }
    std::int32_t CurrentCommandCount() const override;

    // The window of the open four-zone project, nullptr when none.
    static LunetEditorWindow *Current();

    // ---- State.
    std::int32_t CurrentZone() const { return m_CurrentZone; }
    std::int32_t ActiveSense() const { return m_ActiveSense; }
    bool DisplayGuard() const { return m_DisplayGuard; }
    bool Loaded() const { return m_Loaded; }
    frmIconBuilder *IconBuilder() const { return m_IconBuilder.data(); }
    orvo::shell::CTreeView *TreeView() const { return m_TreeView.get(); }
    orvo::shell::CSarvelBaseMenus *Menu() const { return m_Menu.get(); }
    CLunetIconTxt *TxtIcon() const { return m_TxtIcon.get(); }
    QMdiSubWindow *SubWindow() const { return m_SubWindow.data(); }
    // A control's own enabled setting, whatever its frames say.
    static bool OwnEnabled(const QWidget *w);
    // The colour a highlighted button shows (0x00BBGGRR).
    static std::uint32_t ButtonColour(const QAbstractButton *button);

    // ---- Controls.
    ctlTabs *TabCtrl = nullptr;
    QGroupBox *FraMacCmdLst = nullptr;
    QTreeWidget *TVMacCmdList = nullptr;
    std::array<QPushButton *, 2> vaBtnTierSel{};
    QGroupBox *fraDelay = nullptr;
    QLineEdit *TxtDelay = nullptr;
    std::array<QPushButton *, 2> btnDelay{};
    QGroupBox *fraRepeatCnt = nullptr;
    QLineEdit *txtRepeat = nullptr;
    std::array<QPushButton *, 2> vaBtnRepeat{};
    QPushButton *vaBtnTestIR = nullptr;
    QGroupBox *FraKeyPad = nullptr;
    QLabel *ImgKeyPad = nullptr;
    std::array<kvBtnKey *, 17> btnKey{};  // 1 to 16
    std::array<QLabel *, 5> ImgSource{};  // 1 to 4
    QLineEdit *txtKeypadIcon = nullptr;
    QGroupBox *fraPowerMgmt = nullptr;
    std::array<QGroupBox *, 5> fraPwrSource{};   // 1 to 4
    std::array<QPushButton *, 5> btnPwrSource{}; // 1 to 4
    std::array<QGroupBox *, 5> fraPwrOptions{};  // 1 to 4
    // [sense][0] "Video Sense", [sense][1] "Current Sense".
    std::array<std::array<QRadioButton *, 2>, 5> optPwrSenseType{};
    ::kvPirroGroupCode *kvPirroGroupCode = nullptr;

    // ---- Handlers the controls call (and tests drive).
    void btnDelay_Click(int index);
    void vaBtnRepeat_Click(int index);
    void fraDelay_DblClick();
    void fraRepeatCnt_DblClick();
    void fraDelay_MouseDown(Qt::MouseButton button, float x, float y);
    void fraRepeatCnt_MouseDown(Qt::MouseButton button, float x, float y);
    void vaBtnTierSel_Click(int index);
    void btnKey_Click(int index);
    void btnKey_MouseUp(int index, int button);
    void ImgSource_Click(int index);
    void ImgSource_DblClick(int index);
    void txtKeypadIcon_Change();
    void vaBtnTestIR_Click();
    virtual void btnPwrSource_Click(int sense) = 0;

protected:
    LunetEditorWindow(bool basic, const char *windowName);

    // Builds the controls both windows have; the subclass places them.
    void buildCommonControls();
    // The objects of the window's life; true when every step succeeded.
    bool m_InitializeObjects();
    void m_FreeObjects();
    virtual void formLoad() = 0;
    // Fixes the window (and its frame in the main window) at a size that
    // shows the current tab whole.
    void fitFrame();
    void makeRoom();

    // The macro command list.
    std::shared_ptr<model::kvMacro> m_GetCurrentMacro() const;
    std::shared_ptr<model::kvMacro> powerMacro() const;
    void m_DisplayCmds();
    void m_EnableTestBtn();
    bool m_GetDelayCmd(model::OrvoCommandData &record);
    bool m_GetRepeatCmd(model::OrvoCommandData &record);
    virtual void placeDBPalCmd(const std::shared_ptr<model::KvCommand> &command) = 0;
    virtual void m_Menu_DeleteCmd(std::int32_t position) = 0;
    void m_TreeView_NodeDelete(std::int32_t position);

    // Keys and tiers.
    void m_SelectGTL(std::int32_t key);
    virtual void m_ActivateKey() = 0;
    virtual void deactivateKey() = 0;
    void m_UpdateTierStatus(bool tier2);
    virtual void colourZoneButton() {}
    void m_ShowGTLMenu();
    // 6 (Yes) when the key menu's item is to run, else 7 (No) or 0.
    std::int32_t m_GetGTLUserResponse(std::int32_t item);
    // The question of a key menu item; empty: the item runs without one.
    virtual QString gtlQuestion(std::int32_t item) const = 0;
    // The answer for a key menu's item, asked under the procedure's name with
    // the item's caption as title: see m_GetGTLUserResponse.
    std::int32_t keyMenuResponse(const char *procedure, const QStringList &captions, std::int32_t item,
                                 const std::function<QString(std::int32_t)> &question);
    // Asks the question titled with the item's caption; No when it cannot.
    std::int32_t ask(const QString &question, const QString &title);
    // Clears the background memory count and the user interface around an
    // operation that changes macros.
    void beginMacroChange();
    void endMacroChange();

    // Source icons.
    void m_UpdateSrcIcons(std::int32_t source);
    void m_TxtIcon_UpdateScreen();
    void m_TxtIcon_Escape();
    // Starts the icon editor's preview and shows it in the middle of the
    // window.
    void showIconEditor();
    void hideIconEditor();

    // The macro test.
    void m_TestMacro();
    void runDelay(model::KvCommand &command, QTreeWidgetItem *node, IMacroTestLink &link);

    // The tab strip and the window's own frames.
    virtual void tabClick(short previous, short now) = 0;
    // index: the option's control index (basic 3 or 4, advanced 0 or 1).
    virtual void optPwrSenseType_Click(int sense, int index) = 0;
    virtual void kvPirroGroupCode_GroupCodeChanged(std::uint8_t code) = 0;
    void runTransfer(std::int32_t mode, const char *procedure);

    // The steps of one member, logged under "OrvoTovrin.<window>.<procedure>".
    orvo::StepLog stepLog(const char *procedure) const;
    // "OrvoTovrin.<window>" and "OrvoTovrin.<window>.<procedure>".
    QByteArray module() const;
    QByteArray proc(const char *name) const;

    void raiseIfUnbound() const;
    static orvo::shell::IKeyMenuHost *keyMenuHost();
    // Hides the window's widget and disables it.
    static void hideOff(QWidget *w);
    static void showOn(QWidget *w);
    static void hideBack(QWidget *w);
    void setTierCaptions(const QString &first, const QString &second);

    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    const bool m_Basic;
    const char *m_WindowName;
    bool m_Loaded = false;
    bool m_ProgramUnload = false;
    std::int32_t m_UserScreen = 0;
    std::int32_t m_CurrentZone = 0;
    std::int32_t m_ActiveSense = 0;
    bool m_DisplayGuard = false;
    // The source icon whose double click the next mouse release ends (0 none).
    std::int32_t m_IconDblClickRelease = 0;

    orvo::shell::COrvoEnvironment *m_Env = nullptr;
    kvProjectFile *m_PrjFile = nullptr;
    std::shared_ptr<CLunetPrjInterface> m_Keypads;
    std::shared_ptr<CLunetSystemSettings> m_SysSettings;
    std::shared_ptr<CSenseSetup> m_SenseSetup;

    std::unique_ptr<orvo::shell::CTreeView> m_TreeView;
    std::unique_ptr<CLunetIconTxt> m_TxtIcon;
    std::unique_ptr<CSetParent> m_SetParent;
    std::unique_ptr<CUIKeypads> m_UIKeypads;
    std::unique_ptr<orvo::shell::CSarvelBaseMenus> m_Menu;
    QPointer<frmIconBuilder> m_IconBuilder;
    QPointer<QMdiSubWindow> m_SubWindow;
};

// The editor windows as the environment makes them: FLunetBasic for a
// Basic project and frmLunetBaseUnit for an Advanced one, inside the main
// window, and the icon text's active source from the open project.
void InstallLunetWindows();
void RemoveLunetWindows();

} // namespace orvo::lunet
