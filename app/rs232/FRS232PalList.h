#pragma once
// The list of the RS-232 palette files; a click opens the palette.
#include <QPointer>
#include <QWidget>

class QListWidget;

namespace orvo::rs232 {

class CRS232FrmPalList;

class FRS232PalList : public QWidget {
    Q_OBJECT
public:
    explicit FRS232PalList(QWidget *parent = nullptr);
    ~FRS232PalList() override;

    // The one list window, loaded and shown on first use.
    static FRS232PalList &Show();
    // The loaded window, nullptr when none.
    static FRS232PalList *Loaded();

    QListWidget *FileList() const { return fileListRs232Pal; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void m_Rs232Forms_RefreshEntries();
    void fileListRs232Pal_Click();

    QListWidget *fileListRs232Pal = nullptr;
    QPointer<CRS232FrmPalList> m_Rs232Forms;
};

} // namespace orvo::rs232
