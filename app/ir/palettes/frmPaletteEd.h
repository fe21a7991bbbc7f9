#pragma once
// The IR palette editor: the commands of one component of a brand on the
// left (the brand's component file, held in memory and written back when
// the window closes), the open palette on the right (written at once).
// Three latching modes act on a clicked component command: Record (learn
// through the base unit), Test (send it to the unit) and Add >> (copy it
// into the palette). One window at a time.
#include "app/foundation/ByteArray.h"
#include "app/ir/DragScrollState.h"
#include "app/ir/palettes/CComponentCommands.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::ir {

class frmList;

// The palette that the editor was opened on through "Edit Palette" and the
// palette-window slot it had.
QString &EditedPaletteName();
inline std::int32_t EditedPaletteSlot = 0;

class frmPaletteEd : public QWidget {
    Q_OBJECT
public:
    // The loaded editor or nullptr; Load makes one when none is loaded.
    static frmPaletteEd *Instance();
    static frmPaletteEd &Load();

    ~frmPaletteEd() override;

    // ---- What the base unit and the converters do for the editor; tests
    // install their own (an empty function restores the default: the
    // transfer wizard's learning, the learned-IR test send and analysis,
    // the Pronto code conversion).
    // Learns one code through the transfer wizard: empty when it failed.
    static void SetLearner(std::function<ByteArray()> learn);
    // Sends a code to the base unit as a test.
    static void SetTestSender(std::function<void(const ByteArray &code)> send);
    // Recognises a learned toggling protocol and rebuilds the code and its
    // toggle code; false when not recognised.
    static void SetToggleAnalyser(std::function<bool(const ByteArray &learned, ByteArray &code, ByteArray &toggle)> a);
    // Turns the bytes of a pasted Pronto code into a code of the program's
    // format; empty when it cannot.
    static void SetDiscreteConverter(std::function<ByteArray(const ByteArray &pronto)> convert);
    // Opens the CCF importer's paste mode.
    static void SetPasteWindowOpener(std::function<void()> open);

    // ---- The component's commands
    bool ReadCommands(const QString &brand, const QString &component);
    // The component file read last is of another layout and stays untouched.
    bool CommandsRefused() const { return m_Cmds.FileRefused(); }
    void CommandSetupNew();
    void RefreshTreeFromArray();
    std::int32_t GetCmdIndex(std::int32_t position) const;
    void CmdDeleteBCI();
    bool SortSuperBCI(std::int32_t from, std::int32_t to);
    void WriteSuperBCI();
    void CmdBCITest();
    modVarnet::CComponentCommands &Commands() { return m_Cmds; }

    // ---- The palette
    bool PaletteCreate();
    void PaletteRead(const QString &path);
    // Fills a palette window from the palette and shows it at its slot.
    static void PaletteList(const QString &path, frmList &window);
    void CmdBCIAddPalette();
    void PaletteDeleteCmd(std::int32_t position, const QString &path);
    void PaletteMoveCmd(std::int32_t from, std::int32_t to);
    // The palette's path (tree 1's Tag); empty when none.
    QString PalettePath() const;
    void SetPalette(const QString &path, const QString &name);

    // ---- The window
    void SetCaption();
    bool PasteIRCodeToSelNode(const std::optional<ByteArray> &code = std::nullopt,
                              const std::optional<ByteArray> &toggle = std::nullopt);
    // The pasted text becomes the byte text of its hexadecimal digits.
    bool ImportDiscreteIR(QString &text);
    void MoveNode(int tree, std::int32_t from, std::int32_t to);
    bool AddNewCommand(const QString &name, const QString &component);
    void NewFunction();
    void DeletePalette(const QString &path);
    bool CanAddToPalette();
    void RecordIR();
    void SetEditMenuItems(bool nodeHit, int tree);
    void ShowEditMenu(int tree);
    void comItem_Click(int index);
    void chkToggle_Click();
    // The node click of a tree after the press that selected the node.
    void tvPalList_NodeClick(int tree);
    // Starts renaming the selected node of the component tree.
    void StartRename();
    // The mode in the window's Tag: "-1", "0", "1" or "2".
    QString Mode() const;

    std::array<QTreeWidget *, 2> tvPalList{};
    QLabel *lblPaletteName = nullptr;
    QCheckBox *chkAutoDetect = nullptr;
    QCheckBox *chkToggle = nullptr;
    std::array<QPushButton *, 5> comItem{};
    QLabel *Image1 = nullptr;
    QLabel *lblDrag = nullptr;
    QTimer *timerDrag = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit frmPaletteEd(QWidget *parent);
    void showNodePicture();
    void afterLabelEdit(QTreeWidgetItem *node);
    void treeMouseDown(int tree, const QPoint &at, Qt::MouseButton button);
    void treeMouseMove(int tree, const QPoint &at, Qt::MouseButtons buttons);
    void dragOver(const QPoint &globalPos);
    void drop(const QPoint &globalPos);
    void timerDrag_Timer();
    int treeAt(const QPoint &globalPos) const;
    void highlightMode(int index);
    std::vector<bool> paletteToggles() const;

    modVarnet::CComponentCommands m_Cmds;
    QString m_SavedName;
    bool m_SavedAutoDetect = true;
    int m_LastButton = 1;
    std::int16_t m_MoveCount = 0;
    bool m_InNodeClick = false;
    bool m_InResize = false;
    bool m_Renaming = false;
    bool m_Dragging = false;
    int m_DragTree = 0;
    std::int32_t m_DragNode = 0;
    QTreeWidgetItem *m_Editing = nullptr;
};

} // namespace orvo::ir
