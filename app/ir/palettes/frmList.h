#pragma once
// The palette list window in its five roles: the brand list, a brand's
// component list, the palette selection list ("Select Palette"), a palette
// window (one per open palette, at most five, in slots 0 to 4) from which
// commands are placed by click or drag, and the "Add Components" dialog.
// The caption, the window's Tag and the tree's Tag tell the role. Roles
// other than the palette windows use the one default window.
#include "app/ir/palettes/modVarnetLists.h"
#include "app/model/OrvoCommandData.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::ir {

class frmList : public QWidget {
    Q_OBJECT
public:
    // The default window, made when none is loaded.
    static frmList &Default();
    // The default window when loaded, else nullptr.
    static frmList *DefaultIfLoaded();
    // A palette window of its own.
    static frmList *NewPaletteWindow();
    // The loaded palette windows, oldest first.
    static QList<frmList *> PaletteWindows();

    ~frmList() override;

    // The brand and component lists, as the list readers hand them.
    static void ShowList(const modVarnet::ListShowing &list);
    // The main window's "Select IR Command Palette": the "*.pal" files of
    // the Pallets folder.
    static void ShowSelectPalette();
    static void ShowAddComponent(const QString &listFile);
    // Rebuilds an open palette selection list with the current files.
    static void UpdateSelPal();
    // Auto Detect checked and enabled, Toggle unchecked and enabled.
    static void EnDis_AutoDetect();

    // What the user does.
    void ListItemChosen();
    void fileList_Click(const QString &fileName);
    void OpenPaletteWindow(const QString &fileName);
    void tvPalettes_NodeClick(QTreeWidgetItem *node);
    void cmdEdit_Click();
    void txtComponent_Enter();

    QString Tag() const;
    void SetTag(const QString &tag);
    QString TreeTag() const;
    void SetTreeTag(const QString &tag);
    // The slot of a palette window (cmdEdit's Tag); -1 when none.
    std::int32_t Slot() const;
    void SetSlot(std::int32_t slot);
    // The text after the first "," of the tree's Tag.
    bool PalettePathFromTag(QString &path) const;

    QTreeWidget *tvPalettes = nullptr;
    QListWidget *sortedList = nullptr;
    QListWidget *List = nullptr;
    QListWidget *fileList = nullptr;
    QPushButton *cmdEdit = nullptr;
    QLineEdit *txtComponent = nullptr;
    QLabel *lblDirect = nullptr;
    QLabel *lblComponent = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit frmList(QWidget *parent);
    void OpenComponentEditor();
    void fillFiles(const QString &folder, const QString &pattern);
    bool commandData(QTreeWidgetItem *node, orvo::model::OrvoCommandData &data) const;
    void treeMouseMove(const QPoint &at, Qt::MouseButtons buttons);
    void queryUnload();

    std::int16_t m_DragCount = 0;
    // Forced slot reuses of the selection list: 1 to 5 cycling.
    std::int16_t m_Reuse = 0;
    bool m_InResize = false;
    QString m_Folder;
};

} // namespace orvo::ir
