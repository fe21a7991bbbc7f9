#pragma once
// The Marrek editor: the X10 modules and scenes of one Marrek file, with the
// house, unit and function choice from which X10 commands are placed, as IR
// commands of the Marrek interface, into the macro being edited. The file is
// the window's only store: every display reads records of it and every edit
// writes them at once. One window object serves the whole run.
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/foundation/CMenuPopup.h"
#include "app/ir/DragScrollState.h"
#include "app/ir/library/MarrekFile.h"

class QComboBox;
class QDrag;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::shell {
class COrvoEnvironment;
}

namespace orvo::ir {

class frmX10 : public QWidget {
    Q_OBJECT
public:
    // The one window object, made on first use.
    static frmX10 &Window();
    // Releases it (tests, program end).
    static void Release();

    explicit frmX10(QWidget *parent = nullptr);
    ~frmX10() override;

    // Packs the file already shown, when shown; lays the window out on the
    // work file and shows it.
    void ShowForm();
    bool ShowOpenFileDlg();
    bool ShowSaveFileDlg();
    // The blank work file "temp.tmp" in the Marrek folder.
    void CreateBlankFile();
    QString X10Path();
    QString X10File() const { return m_File.Path(); }
    void SetX10File(const QString &path);
    QString Title() const { return m_Title; }
    void frmX10Ini();
    void CreateMrkFile();

    // The environment that places commands; the application's by default.
    void SetEnvironment(orvo::shell::COrvoEnvironment *environment) { m_Env = environment; }
    // What runs a module drag: QDrag::exec by default; tests install their
    // own. An empty function restores it.
    using DragRunner = std::function<void(QDrag &drag)>;
    static void SetDragRunner(DragRunner run);

    CMarrekFile &File() { return m_File; }
    std::uint8_t CurrentHouse() const { return m_House; }
    std::uint8_t CurrentUnit() const { return m_Unit; }
    std::uint8_t CurrentFunc() const { return m_Func; }
    std::uint8_t CurrentScene() const { return m_Scene; }
    bool Shown() const { return m_Shown; }

    // ---- The handlers, as the controls' events reach them.
    void lstFunc_Click();
    void cmdPlace_Click();
    void optHouse_MouseUp(int index);
    void optUnit_MouseUp(int index);
    void lvList_ItemClick(QTreeWidgetItem *item);
    void lvList_ColumnClick(int column);
    void tvMods_NodeClick(QTreeWidgetItem *node);
    void tvMods_KeyPress(int key);
    void slLevel_Change();
    void slLevel_Scroll();
    void slLevel2_Change();
    void slLevel2_Scroll();
    void slLevel2_MouseUp();
    void timerDrag_Timer();
    // The popup menu's choice, by key.
    void m_Menu_MnuClick(const CMenuItemPtr &item);

    // The image list's picture of a key, and the key of a module kind.
    static QIcon Image(const QString &key);
    static QString ModImageKey(std::int32_t kind);

    // The record tag kept with a list item or tree node.
    static std::uint32_t ItemTag(const QTreeWidgetItem *item);

    // ---- Controls (objectName as named here).
    QComboBox *cmbMod = nullptr;
    QGroupBox *fHouse = nullptr;
    std::array<QRadioButton *, 16> optHouse{};
    QGroupBox *fUnit = nullptr;
    std::array<QRadioButton *, 16> optUnit{};
    QGroupBox *fFunc = nullptr;
    QListWidget *lstFunc = nullptr;
    QPushButton *cmdPlace = nullptr;
    QSlider *slLevel = nullptr;
    QTreeWidget *lvList = nullptr;
    QLabel *lblLevel = nullptr;
    QSlider *slLevel2 = nullptr;
    QTreeWidget *tvMods = nullptr;
    QTimer *timerDrag = nullptr;
    QLabel *lblDrag = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The life cycle and the lists (the window and its file).
    void Form_Load();
    void Form_Unload();
    void m_CleanUp();
    void m_GetRegData();
    void m_SaveRegData();
    bool m_GetFileDlg(bool save);
    void m_CheckForX10Path();
    void Form_Resize();
    void placeControls();

public:
    void dispMods();
    void m_FillModuleList();
    void m_SetHouse(std::int32_t index);
    void m_SetUnit(std::int32_t index);
    void AddModule();
    // The end of a module's label edit; the text to show, or none to reject.
    std::optional<QString> lvList_AfterLabelEdit(const QString &text);
    std::optional<QString> tvMods_AfterLabelEdit(const QString &text);

    // Scenes, members and levels.
    void dispRec(std::int32_t record);
    void RefreshTree(QTreeWidgetItem *node, bool expanded);
    void AddScene(std::uint8_t kind);
    void DeleteScene(QTreeWidgetItem *node);
    void DeleteMod(std::int32_t record);
    void setOptFuncCaption(const QString &text);

private:
    void m_PopMenuLvList(bool itemSelected);
    void m_PopMenutvMods(bool memberSelected);
    void m_PopMenuScene();
    void m_DeleteScene();
    void m_DeleteFromScene();
    void popup(std::initializer_list<int> keys);
    void startModuleDrag(const QPoint &at);
    void treeDragMove(QDragMoveEvent *event);
    void treeDrop(QDropEvent *event);
    void lvListMouseDown(const QPoint &at);
    void tvModsMouseDown(const QPoint &at);
    void tvModsMouseUp(Qt::MouseButton button, const QPoint &at);
    void setTreeSelection(QTreeWidgetItem *node);
    void setListSelection(QTreeWidgetItem *item);
    QTreeWidgetItem *selectedNode() const;
    // The selected node when it is a module of a scene; else nullptr, and
    // the scene level slider is disabled.
    QTreeWidgetItem *selectedModule();
    QTreeWidgetItem *selectedItem() const;
    QTreeWidgetItem *addMemberNode(QTreeWidgetItem *scene, std::int32_t record, const X10Rec &module,
                                   std::int32_t sceneNumber);
    QString houseLetter(std::int32_t house) const;
    QString unitNumber(std::int32_t unit) const;
    // Message 41 with the procedure text.
    static void unexpected(const char *text);

    // Placing commands.
    void m_PlaceSceneSetup();
    void m_PlaceX10Cmd(const QString &code, const QString &toggle, const QString &name);
    orvo::shell::COrvoEnvironment *environment() const;

    CMarrekFile m_File;
    QString m_Title;
    std::uint8_t m_House = 0;
    std::uint8_t m_Unit = 0;
    std::uint8_t m_Func = 0;
    std::uint8_t m_Scene = 0;
    std::int16_t m_Busy = 0;
    QTreeWidgetItem *m_ListItem = nullptr;
    bool m_Shown = false;
    bool m_Loaded = false;
    bool m_InResize = false;
    bool m_Dragging = false;
    bool m_Destroying = false;
    std::unique_ptr<CMenuPopup> m_Menu;
    Qt::SortOrder m_SortOrder = Qt::AscendingOrder;
    QPoint m_ListPress;
    orvo::shell::COrvoEnvironment *m_Env = nullptr;
};

} // namespace orvo::ir
