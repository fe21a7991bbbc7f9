#pragma once
// The Preferences window: the serial port every base-unit exchange opens,
// chosen among the ports that are free when the window opens, and the
// tooltip and warning preferences. Made for one opening: the owner makes
// it (its load step), calls EnablePorts and EnablePrefs and shows it
// modally; OK stores the choices, Cancel nothing.
#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace orvo::shell {

class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget *parent = nullptr);

    // Tries each of the four ports on the main window's serial control:
    // only those that open are enabled; selects the stored port when it is
    // free, else the first free one, else none.
    void EnablePorts();
    // The check boxes from the tooltip and warning settings.
    void EnablePrefs();

    // 0 while no port is chosen, else 1 to 4.
    std::uint8_t ChosenPort() const { return m_ChosenPort; }

private:
    void butOK_Click();
    void place();
    void fitCaptions();
    void showDevice(std::uint8_t port);

    QGroupBox *FrameCom;
    QGroupBox *FrameProg;
    std::array<QRadioButton *, 4> comPrt{};
    QButtonGroup *m_Ports;
    std::array<QCheckBox *, 2> chkPref{};
    QCheckBox *chkAuto;
    QPushButton *butOK;
    QPushButton *butCancel;
    QObject *balloonPrefs;
    std::uint8_t m_ChosenPort = 0;
};

} // namespace orvo::shell
