#pragma once
// The CCF importer window in its three modes (its Tag): "0" a pasted
// Pronto code for the palette editor's selected command, "1" the converted
// files of a CCF import with their brand and component, marked and
// imported into the brands' component files, "2" the editor of the main
// window's web links. One window at a time.
#include <QPointer>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvo::ir {

class frmCCF : public QWidget {
    Q_OBJECT
public:
    static frmCCF *Instance();
    // Closes an open window and opens one in the mode; another mode only
    // closes.
    static void InitCCFForm(std::uint8_t mode);
    // Mode 1: one converted file (with its name) or the ".cnv" files of a
    // folder of the Ccf folder (without).
    static void CCFSetup(const QString &path, const QString &name);

    ~frmCCF() override;

    QString Mode() const;
    void cmdImport_Click();
    void tvCNVShow_NodeClick(QTreeWidgetItem *node);
    void tvCNVShow_DblClick();
    void ShowLinksMenu();

    QTreeWidget *tvCNVShow = nullptr;
    QPlainTextEdit *txtProntoCode = nullptr;
    QLineEdit *txtBrand = nullptr;
    QLineEdit *txtComp = nullptr;
    QPushButton *cmdImport = nullptr;
    QLabel *lblNote = nullptr;
    QLabel *lblBrand = nullptr;
    QLabel *lblComp = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmCCF(QWidget *parent);
    void setUp(std::uint8_t mode);
    void writeCurrent();
    void SetLinksMenuItems(bool nodeHit);
    void afterLabelEdit(QTreeWidgetItem *node);

    std::int32_t m_CurrentFile = 0;
    bool m_Edited = false;
    bool m_InResize = false;
    bool m_Renaming = false;
};

} // namespace orvo::ir
