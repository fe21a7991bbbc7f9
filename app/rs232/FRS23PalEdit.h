#pragma once
// The palette editor of one component: its commands on the left, the
// palette being built on the right, and operation buttons that choose what
// a click on a command does (record its bytes, test it on a PC port or on
// the eight-zone unit, add it to the palette). Every change is written to
// its file at once. One window for the whole program.
#include "app/foundation/CMenuPopup.h"
#include "app/rs232/CRs232Component.h"
#include "app/rs232/Rs232PortSettings.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QMdiSubWindow;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::rs232 {

class CRS232Output;
class FRs232PalEntries;

class FRS23PalEdit : public QWidget {
    Q_OBJECT
public:
    // The window, loaded on first use.
    static FRS23PalEdit &Load();
    // The loaded window, nullptr when none.
    static FRS23PalEdit *Loaded();

    ~FRS23PalEdit() override;

    // Opens on a component without a palette.
    void ShowForm(const CRs232ComponentPtr &component);
    // Opens on the palette of a palette window, which hides until the
    // editor closes; the component comes from the palette's brand and
    // component names.
    void EditPal(FRs232PalEntries *palWindow, const CRs232ComponentPtr &palette);

    CRs232ComponentPtr Component() const { return m_Component; }
    CRs232ComponentPtr Palette() const { return m_Palette; }
    Rs232PortSettings TestSettings() const { return m_TestSettings; }
    std::int32_t Operation() const { return m_Operation; }
    CRS232Output *Port() const { return m_RS232Port.get(); }

    // The record the unit test sends: eight bytes of line settings and
    // length, then the bytes.
    static ByteArray SarvelTestRecord(const Rs232PortSettings &settings, const ByteArray &data);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMdiSubWindow *m_Frame() const;
    void m_FitInside(QSize inside);
    void m_ShowMe();
    explicit FRS23PalEdit(QWidget *parent);
    void Form_Load();
    void m_DisplayRSITree();
    void m_DisplayPalTree();
    void m_UpdateDisplay();
    void m_UpdateRS232Display();
    void btnOperation_Click(int index);
    void settingsList_Click(QComboBox *list, std::int32_t Rs232PortSettings::*field, const char *procedure);
    void cboRS232Port_Click();
    void tvRS232RCI_MouseDown(QPoint at, Qt::MouseButton button);
    void tvRS232RCI_NodeClick(QTreeWidgetItem *node);
    // Every ended label edit, the text unchanged included.
    void tvRS232RCI_AfterLabelEdit(QTreeWidgetItem *node, const QString &newText);
    void tvRS232Pal_MouseUp(QPoint at, Qt::MouseButton button);
    void m_ShowMenu(std::initializer_list<std::pair<std::int32_t, const char *>> items);
    void m_Menu_MnuClick(const CMenuItemPtr &item);
    void m_RS232Port_CommError(const QString &description);

    void m_OperationRecord(QTreeWidgetItem *node);
    void m_OperationAdd(const QString &name);
    void m_AddToPal(const CRS232CommandPtr &command);
    QString m_GetPalFileName();
    void m_OperationPCTest(const QString &name);
    void m_OperationSarvelTest(const QString &name);
    void m_AddFunction();
    void m_RenameEntry();
    void m_DeleteRCIEntry();
    void m_DeletePalEntry();
    void m_DeletePal();
    void m_SavePalAs();
    void m_SelectNode(QTreeWidget *tree, int index);
    bool m_Save(const CRs232Component &component);

    QTreeWidget *tvRS232RCI = nullptr;
    QTreeWidget *tvRS232Pal = nullptr;
    std::array<QPushButton *, 5> btnOperation{}; // 1 to 4
    QPushButton *btnClose = nullptr;
    QGroupBox *fraRS232Settings = nullptr;
    QLabel *lblRS232Port = nullptr;
    QComboBox *cboRS232Port = nullptr;
    QComboBox *cboBitsPerSec = nullptr;
    QComboBox *cboParity = nullptr;
    QComboBox *cboDataBits = nullptr;
    QComboBox *cboStopBits = nullptr;
    QPushButton *btnPreferences = nullptr;

    CRs232ComponentPtr m_Component;
    CRs232ComponentPtr m_Palette;
    QPointer<FRs232PalEntries> m_PalWindow;
    std::unique_ptr<CMenuPopup> m_Menu;
    std::unique_ptr<CRS232Output> m_RS232Port;
    Rs232PortSettings m_TestSettings;
    std::int32_t m_Operation = 0;
    Qt::MouseButton m_LastButton = Qt::NoButton;
    QTreeWidgetItem *m_PressedRCI = nullptr;
    QTreeWidgetItem *m_PressedPal = nullptr;
    bool m_Updating = false;
    bool m_Resizing = false;
    bool m_Closed = false;
};

} // namespace orvo::rs232
