#pragma once
// The program's multiple-document main window: its menus and their states,
// the project commands, the recent files, the tool menus, and the controls
// the whole program shares (serial port, zip controls, drag carrier).
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/foundation/IMainWindowServices.h"
#include "app/foundation/IMainWindowSettings.h"
#include "app/shell/CSarvelBaseMenus.h"
#include "app/shell/CZipControl.h"

class QAction;
class QMdiArea;
class QMenu;
namespace orvo {
class SerialComm;
}

namespace orvo::shell {

class IShellEnvironment;

class kvDragCtrl;

class frmMain : public QMainWindow, public IMainWindowServices, public IMainWindowSettings, public IKeyMenuHost {
    Q_OBJECT
public:
    // Loads the window: the application-wide objects, the environment's
    // events, the menus in the no-project state.
    explicit frmMain(QWidget *parent = nullptr);
    // Unloads: releases the application-wide objects.
    ~frmMain() override;

    // The loaded main window, nullptr when none.
    static frmMain *Instance();
    // The main window, loaded on first use (settings place it, start-up shows it).
    static frmMain &Load();

    // The multiple-document client area.
    QMdiArea *ClientHandle() const { return m_Client; }

    void mnuComponentItem_Click(std::int16_t index);
    void mnuFileItem_Click(std::int16_t index);
    void UpdateMRUFs();
    QString CleanMRUFCap(const QString &entry) override;
    void ProjectClose();
    void DisplayOptions();
    void mnuHelpItem_Click(std::int16_t index);
    void DisplayMemory();
    void EnableBaseitem(bool enable);
    void EnableMenu(bool enable);
    void mnuPaletteItem_Click(std::int16_t index);
    // Opens the command-line project (ShellValues::CommandLine).
    void ProjectOpenCmdLine();
    void UncheckBaseItems();

    void mnuBaseItem_Click(std::int16_t index);
    void PalettesClose(bool closeAll);
    void mnuGTLItems_Click(std::int16_t index);
    void mnuPirroItems_Click(std::int16_t index);
    void mnuLunetItems_Click(std::int16_t index);
    void mnuUsersLevel_Click(std::int16_t index);
    void mnuX10Items_Click(std::int16_t index);
    void mnuLinksItem_Click(std::int16_t index);
    void popCCFItem_Click(std::int16_t index);
    void mnuPaletteEdItem_Click(std::int16_t index);

    // The file name part of a path, in its own case.
    static QString ParseCmdLine(const QString &path);

    // The item "<array>_<index>" (mnuFileItem_5), nullptr when none.
    QAction *Item(const QString &array, int index) const;
    // A menu by its name (mnuFile, mnuLunet, PopCCF, ...), nullptr when none.
    QMenu *Menu(const QString &name) const;

    QString ProjectFileName() const { return m_ProjectFileName; }
    bool Busy() const { return m_Busy; }

    // The windows these menus open belong to the layers above; until one
    // installs its opener the item stays disabled. name is the item's
    // objectName ("mnuPaletteItem_0"), or "DisplayOptions" for the
    // Preferences dialog.
    void SetToolHandler(const QString &name, std::function<void()> run);
    // The same for openers that take the wizard mode (FLunetDownload,
    // FSarvelDownload) and for the transfer items, which go through the
    // open editor.
    void SetWizardHandlers(std::function<void(int mode)> lunetDownload, std::function<void(int mode)> sarvelDownload);
    void SetTransfersAvailable(bool available);
    // Runs the About box modally; tests install their own.
    void SetAboutRunner(std::function<void(QWidget *parent)> run);
    // What the program gives every main window at the end of its load (the
    // wizard openers); an empty function installs nothing.
    static void SetLoadHook(std::function<void(frmMain &)> hook);
    // The hook in place, so that a later part can run it before its own.
    static std::function<void(frmMain &)> LoadHook();

    // Shared controls.
    orvo::SerialComm &ocxComm() override { return *m_Comm; }
    CZipControl &CZip() { return *m_CZip; }
    kvDragCtrl *kvDrag() const { return m_kvDrag; }

    // IKeyMenuHost
    QMenu *mnuLunetGTL() override;
    QMenu *mnuLunetPirro() override;
    void PopupMenu(QMenu &menu) override;

    // IMainWindowServices
    QWidget *WindowHandle() override { return this; }
    QRect PlaceTwips() const override;
    // IMainWindowSettings
    std::int32_t Left() const override;
    std::int32_t Top() const override;
    void SetLeft(std::int32_t twips) override;
    void SetTop(std::int32_t twips) override;
    void Move(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    bool IsMaximised() const override;
    void SetMaximised(bool maximised) override;
    void AddLinkItem(std::int32_t index, const QString &caption, const QString &tag) override;
    bool LinkItem(std::int32_t index, QString &caption, QString &tag) const override;
    void SetFileItemCaption(std::int32_t index, const QString &caption) override;
    void SetFileItemVisible(std::int32_t index, bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct ItemSpec;
    QMenu *buildMenu(QMenu *menu, const QString &name, const QString &array, std::initializer_list<ItemSpec> items,
                     void (frmMain::*click)(std::int16_t));
    QAction *item(const char *array, int index) const;
    void setEnabled(QAction *a, bool enabled);
    void setShown(QAction *a, bool visible);
    void setBoth(QAction *a, bool on);
    bool available(const QAction *a) const;
    bool runTool(const QString &name);
    void refreshWindowMenu();
    // Closes the loaded windows of those names.
    void unloadWindows(const QStringList &names);
    void storePlace();

    void m_OrvoEnv_ProjectFileOpen(std::int32_t model);
    void m_OrvoEnv_ProjectFileClose();
    void m_OrvoEnv_UserSettingsChanged(std::int32_t level);
    void m_PrepeareForNoProjects();
    void m_SetupFileName();
    bool m_OpenRecentFile(std::int32_t position);
    void m_SaveProjectAs();
    void m_UnloadChildForms();
    void setUserLevelMenu(std::int32_t level);
    void CZip_ListingFile(const QString &name);
    void CZip_UnzipPreprocessingFile(const QString &name, bool exists, bool &excluded);

    QMdiArea *m_Client = nullptr;
    orvo::SerialComm *m_Comm = nullptr;
    CZipControl *m_CZip = nullptr;
    CZipControl *m_Zipper = nullptr;
    kvDragCtrl *m_kvDrag = nullptr;
    std::shared_ptr<IShellEnvironment> m_OrvoEnv;
    QHash<QString, QAction *> m_Items;
    QHash<QString, QMenu *> m_Menus;
    QHash<QString, std::function<void()>> m_Tools;
    QSet<QString> m_Gated;
    std::function<void(int)> m_LunetDownload;
    std::function<void(int)> m_SarvelDownload;
    bool m_TransfersAvailable = false;
    std::function<void(QWidget *)> m_RunAbout;
    QString m_ProjectFileName;
    bool m_Busy = false;
};

} // namespace orvo::shell
