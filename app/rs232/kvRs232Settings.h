#pragma once
// The panel that sets the serial line of one RS-232 port of the eight-zone
// unit (baud rate, data bits, parity, stop bits, whether the unit processes
// input on it) and, for a port that feeds a router, which router port is
// shown. It keeps no storage of its own: the host fills it, hears each
// change and reads the settings back.
#include "app/rs232/Rs232PortSettings.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace orvo::rs232 {

class kvRs232Settings : public QWidget {
    Q_OBJECT
public:
    explicit kvRs232Settings(QWidget *parent = nullptr);

    bool Enabled() const { return isEnabled(); }
    // Every control follows, then the port list follows EnablePortDisplay.
    void SetEnabled(bool enabled);
    bool EnablePortDisplay() const { return m_EnablePortDisplay; }
    void SetEnablePortDisplay(bool on);
    bool DisplayProcessRs232Input() const { return m_DisplayProcessInput; }
    void SetDisplayProcessRs232Input(bool on);
    // A new holder with a copy of what the lists show.
    CRs232Settings CurrentSettings() const;
    // Shows the record and keeps it as the loaded one; raises nothing.
    void SetCurrentSettings(const CRs232Settings &settings);
    // 1 to 8, 0 with no selection.
    std::int32_t CurrentPort() const;
    // 1 to 8 selects that port without an event; anything else is ignored.
    void SetCurrentPort(std::int32_t port);
    CRs232Settings OriginalSettings() const;

    static Rs232PortSettings Defaults() { return {5, 3, 0, 2, 1}; }

signals:
    void SettingsChanged();
    void CommPortChanged(std::int32_t port);

private:
    void m_UpdateDisplay();
    std::int32_t m_GetSelectedPort() const;
    void btnRestore_Click();
    void listChosen(QComboBox *list, std::int32_t Rs232PortSettings::*field, const char *procedure);
    void cboPorts_Click();
    void ckProcessInput_Click();

    QGroupBox *fraSettings = nullptr;
    QLabel *lblPorts = nullptr;
    QComboBox *cboPorts = nullptr;
    QComboBox *cboBitsPerSec = nullptr;
    QComboBox *cboDataBits = nullptr;
    QComboBox *cboParity = nullptr;
    QComboBox *cboStopBits = nullptr;
    QCheckBox *ckProcessInput = nullptr;
    QPushButton *btnRestore = nullptr;

    Rs232PortSettings m_Current;
    Rs232PortSettings m_Loaded;
    bool m_EnablePortDisplay = false;
    bool m_DisplayProcessInput = false;
    bool m_Updating = false;
};

} // namespace orvo::rs232
