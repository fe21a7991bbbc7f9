#pragma once
// The amplifier command generator: a small palette window from which the
// user builds one of the base unit's built-in amplifier commands for a
// zone, with its parameter, and places it into the macro being edited.
// The list is the four-zone or the eight-zone list of the vocabulary; the
// environment's current zone and source preset the fields, and switching
// to Basic user mode closes the window.
#include <QWidget>

#include <array>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvo::model {
class CLunetAmpCmds;
}
namespace orvo::shell {
class COrvoEnvironment;
}

namespace orvo::lunet {

class frmAmpCmd : public QWidget {
    Q_OBJECT
public:
    // The application's environment and vocabulary by default.
    explicit frmAmpCmd(QWidget *parent = nullptr, orvo::shell::COrvoEnvironment *environment = nullptr,
                       model::CLunetAmpCmds *vocabulary = nullptr);
    ~frmAmpCmd() override;

    // Opens the one window over the main window; none while no project is
    // open (its loading then closes it at once).
    static frmAmpCmd *ShowPalette(QWidget *mainWindow);

    // Fills the list for the open project's model and selects its first
    // command; false (and the window closes) when no project is open.
    bool Form_Load();

    // The controls, as the user works them.
    void lstAmpCmd_Click();
    void vaBtn1_Click(int index);
    void vaBtn2_Click(int index);
    void btnAccept_Click();
    void btnClose_Click();

    QComboBox *lstAmpCmd = nullptr;
    std::array<QGroupBox *, 2> fraParam{};
    std::array<QLineEdit *, 2> txtVal{};
    std::array<QPushButton *, 2> vaBtn1{};
    std::array<QPushButton *, 2> vaBtn2{};
    std::array<QLabel *, 2> lbl1{};
    QPushButton *btnAccept = nullptr;
    QPushButton *btnClose = nullptr;

    std::int16_t ZoneMin() const { return m_ZoneMin; }
    std::int16_t ZoneMax() const { return m_ZoneMax; }

private:
    void txtVal_Change(int index);
    void m_SetText(int index, const QString &text);
    void m_PlaceAtClientRight();
    void m_DetermineMinMaxParam1(std::int32_t zone);
    std::int16_t m_GetUserBalanceParams(std::int16_t value, bool down) const;
    void m_BuildCmd();
    void m_LunetZones_ZoneChanged(std::int32_t zone);
    void m_LunetZones_SourceChanged(std::int32_t source);
    void m_LunetZones_UserSettingsChanged(std::int32_t level);

    std::int16_t m_ZoneMax = 0;
    std::int16_t m_ZoneMin = 0;
    bool m_ParamIsBool = false;
    std::int16_t m_ParamMax = 0;
    std::int16_t m_ParamMin = 0;
    std::int16_t m_ZoneStep = 0;
    std::int16_t m_ParamStep = 0;
    model::CLunetAmpCmds *m_Amp = nullptr;
    orvo::shell::COrvoEnvironment *m_LunetZones = nullptr;
    bool m_Checking = false;
};

} // namespace orvo::lunet
