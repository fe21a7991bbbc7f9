#pragma once
// One RS-232 palette on the screen: the tree of its commands. A click on a
// command places it into the macro being edited, a drag carries it to the
// editor's macro tree, and Edit opens the palette editor on the palette.
#include "app/model/OrvoCommandData.h"
#include "app/rs232/CRs232Component.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::rs232 {

class CRS232FrmPalList;

class FRs232PalEntries : public QWidget {
    Q_OBJECT
public:
    explicit FRs232PalEntries(QWidget *parent = nullptr);
    ~FRs232PalEntries() override;

    std::int32_t FormNumber() const { return m_FormNumber; }
    void SetFormNumber(std::int32_t n) { m_FormNumber = n; }
    QString PalFileName() const { return m_PalFileName; }
    // Reads the palette of that file name from the palette folder.
    void SetPalFileName(const QString &name);
    void SetOwner(CRS232FrmPalList *owner) { m_Owner = owner; }
    // False when no palette could be read.
    bool ShowForm();
    // The palette editor closed: refresh the list, then show the edited
    // palette again or close when it is gone or empty.
    void ShowFormAfterEdit();

    CRs232ComponentPtr Palette() const { return m_Component; }
    QTreeWidget *Tree() const { return tvRS232CmdList; }

    // Where a clicked command goes: the environment's PlaceDBPalCmd unless
    // a test installs its own. An empty function restores it.
    using Placer = std::function<void(model::OrvoCommandData &record)>;
    static void SetCommandPlacer(Placer place);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void m_ShowMe();
    void m_DisplayTree();
    model::OrvoCommandData m_GetRS232Cmd(const QString &name) const;
    void m_Component_Cleared();
    void btnEdit_Click();
    void tvRS232CmdList_NodeClick(QTreeWidgetItem *node);
    void tvRS232CmdList_MouseDown(const QPoint &pixels);
    void tvRS232CmdList_MouseMove(const QPoint &pixels);

    QPushButton *btnEdit = nullptr;
    QTreeWidget *tvRS232CmdList = nullptr;
    std::int32_t m_FormNumber = 0;
    QString m_PalFileName;
    QPointer<CRS232FrmPalList> m_Owner;
    CRs232ComponentPtr m_Component;
    QTreeWidgetItem *m_DragNode = nullptr;
    std::int32_t m_DownX = 0;
    std::int32_t m_DownY = 0;
    bool m_Placed = false;
};

} // namespace orvo::rs232
