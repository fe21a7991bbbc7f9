#pragma once
// The warning shown, zone by zone, for a zone whose reserved set-page-volume
// Pirro key (42) holds other commands besides its default one: the user
// moves or deletes them on the window's own Pirro keypad and macro tree, and
// Ok becomes usable once the key holds exactly one command. The advanced
// editor window drives it through Initialize and Done.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdint>
#include <memory>

namespace orvo::model {
class kvPirro;
}
namespace orvo::shell {
class CTreeView;
class IKeyMenuHost;
} // namespace orvo::shell

namespace orvo::sarvel {

class CSarvelClipboard;
class CSarvelZoneInterface;
class kvPirroKeypad;

// What the window asks of the advanced editor window.
class IPirroDefaultHost {
public:
    virtual ~IPirroDefaultHost() = default;
    // Makes the key the zone's active Pirro key and shows its macro (made
    // when missing) in the tree the editor's controller is hooked on.
    virtual void kvPirroKeypad_KeySelected(std::int32_t key) = 0;
};

class FPirroDefaultWarning : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCheckInterval = 250; // ms

    // The Pirro key menu is the main window's (none: the menu is not shown).
    explicit FPirroDefaultWarning(shell::IKeyMenuHost *menus = nullptr, QWidget *parent = nullptr);
    ~FPirroDefaultWarning() override;

    // The caller has set the zone interface's active zone to the zone and
    // shows the window afterwards.
    void Initialize(CSarvelZoneInterface *zones, CSarvelClipboard *clipboard, shell::CTreeView *treeView,
                    IPirroDefaultHost *editor, std::int32_t zone);

    kvPirroKeypad *PirroKeypad() const { return m_Keypad; }
    QTreeWidget *TVMacCmdList() const { return m_Tree; }
    QPushButton *btnOk() const { return m_Ok; }
    QLabel *lblOk() const { return m_LblOk; }
    QTimer *tmrMacroCheck() { return &m_Timer; }

    // Placement on load: no close command, centred on the main window,
    // topmost, shown without being activated.
    void Form_Load(QWidget *mainWindow);

signals:
    void Done(std::int32_t zone);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void btnOK_Click();
    void tmrMacroCheck_Timer();
    void m_EnableOkButton(bool enabled);
    void m_EnableTimer(bool enabled);
    void m_ClearObjects();
    void m_ShowPirroMenu();
    void m_EnablePirroMenuItems(bool enabled);
    void kvPirroKeypad_KeySelected(std::int32_t key);

    kvPirroKeypad *m_Keypad = nullptr;
    QLabel *m_Warning = nullptr;
    QTreeWidget *m_Tree = nullptr;
    QLabel *m_LblOk = nullptr;
    QPushButton *m_Ok = nullptr;
    QTimer m_Timer;

    shell::IKeyMenuHost *m_Menus = nullptr;
    std::int32_t m_Zone = 0;
    CSarvelZoneInterface *m_Zones = nullptr;
    CSarvelClipboard *m_Clipboard = nullptr;
    IPirroDefaultHost *m_Editor = nullptr;
    QPointer<shell::CTreeView> m_TreeView;
    QPointer<QTreeWidget> m_EditorTree;
    std::shared_ptr<model::kvPirro> m_Watched;
};

} // namespace orvo::sarvel
