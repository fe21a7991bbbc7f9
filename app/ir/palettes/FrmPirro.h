#pragma once
// The Pirro code palette: the maker's Pirro remote, drawn with the legends of
// the chosen overlay, and its 55 keys. A click on a key builds the code a
// Pirro remote of the chosen code group sends for it and places it as an IR
// command in the macro being edited. The options tab chooses the code group,
// the overlay (legends and key labels) and the device model whose defaults
// they take.
#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CPirroWarning;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTabBar;

namespace orvo::widgets {
class PirroFace;
}

namespace orvo::ir {

class FrmPirro : public QWidget {
    Q_OBJECT
public:
    static constexpr int kKeys = 55;

    explicit FrmPirro(QWidget *parent = nullptr);
    ~FrmPirro() override;

    // The loaded palette, nullptr when none.
    static FrmPirro *Instance();
    // The main window's "Select Pirro+ Command Palette": the window loaded
    // when needed, placed at its saved place, its frames laid out, shown.
    static FrmPirro *ShowPalette(QWidget *mainWindow);

    // The model names of the list, in its (case-insensitive) sorted order.
    static const QStringList &DeviceModels();
    // The label of key k (0..54) on an overlay, as stored, in capitals.
    static QString KeyLabel(int key, const QString &overlay);

    // Whether an editor of the open project is there to take a command;
    // the application environment's by default (tests install their own,
    // an empty function restores the default).
    static void SetBaseUnitProbe(std::function<bool()> probe);

    // Event handlers (public so that the key grid and tests reach them).
    void PirroBtn_Click(int key);
    void PirroBtn_MouseDown(int key);
    void PirroDevice_Click();
    void PirroGroup_Click();
    void cmdDef_Click();
    void TabStrip_Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void Form_QueryUnload();
    void ApplyModelDefaults();
    void UpdateCaption();
    void loadOverlayPicture();
    QString overlay() const;
    QString modelName() const;

    QTabBar *TabStrip = nullptr;
    QFrame *Frame1 = nullptr;
    QFrame *Frame2 = nullptr;
    orvo::widgets::PirroFace *Pirroimg = nullptr;
    std::array<QPushButton *, kKeys> PirroBtn{};
    std::array<QGroupBox *, 3> Pirrofrm1{};
    std::array<QComboBox *, 2> PirroGroup{};
    QLabel *lblOver = nullptr;
    QComboBox *PirroDevice = nullptr;
    QPushButton *cmdDef = nullptr;

    std::unique_ptr<CPirroWarning> m_Warning;
    bool m_Loading = false;
    bool m_Busy = false;
};

} // namespace orvo::ir
