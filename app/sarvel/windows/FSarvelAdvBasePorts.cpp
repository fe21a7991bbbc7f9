// The advanced eight-zone editor's serial port and dual tuner tabs: the
// settings of the unit's two RS-232 ports (each may feed a router with eight
// ports of its own), and which port carries the dual tuner and which source
// inputs its two outputs feed. Every change goes to the system settings at
// once.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>

#include "app/rs232/kvRs232Settings.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/windows/FSarvelAdvBasePanels.h"
#include "app/sarvel/windows/SarvelEditorParts.h"
#include "platform/ui/DialogSeam.h"

namespace orvo::sarvel {

namespace {

// "FSarvelAdvBase" and the bare procedure name.
StepLog portSteps(const char *member) { return StepLog("FSarvelAdvBase", member, StepLog::Text::Bare); }

// Raises m_Updating for a scope and puts back what it was, so that a display
// run inside another display leaves the outer one guarded.
class Updating {
public:
    // Restores the earlier value, not simply false. In nesting, m_DisplayDualTunerSettings turns
    // false into true, m_UpdateDualTunerSourceDisplay inside it saves true and puts true back, and
    // only the outer destructor returns the flag to false.
    explicit Updating(bool &flag) : m_Flag(flag), m_Was(flag) { m_Flag = true; }
    ~Updating() { m_Flag = m_Was; }
    Updating(const Updating &) = delete;
    Updating &operator=(const Updating &) = delete;

private:
    bool &m_Flag;
    bool m_Was;
};

// Wraps the plain port settings kept by the system settings in the holder that the panel's
// SetCurrentSettings takes; kvRs232Settings_SettingsChanged unwraps them with Settings().
CRs232Settings holding(const Rs232PortSettings &settings)
{
    CRs232Settings holder;
    holder.SetSettings(settings);
    return holder;
}

} // namespace

// ---- Building the two tabs

void FSarvelAdvBase::buildPortsTabs()
{
    for (std::size_t p = 0; p < 2; ++p) {
        // The handlers below capture index by value. A reference would be dead by the time a
        // signal arrives, long after the loop has ended.
        const int index = static_cast<int>(p);
        QGroupBox *port = fraSerialPorts[p];
        fraExpRs232Router[p] = editor::NewFrame(port, QStringLiteral("fraExpRs232Router_%1").arg(index),
                                         QStringLiteral("Tolvane's RS232 Router Settings"), QRect(10, 24, 346, 100));
        chkUseRs232Router[p] = new QCheckBox(QStringLiteral("Use Router"), fraExpRs232Router[p]);
        chkUseRs232Router[p]->setObjectName(QStringLiteral("chkUseRs232Router_%1").arg(index));
        chkUseRs232Router[p]->setGeometry(14, 26, 200, 22);
        connect(chkUseRs232Router[p], &QCheckBox::toggled, this, [this, index] { chkUseRs232Router_Click(index); });
        lblExpDefaultPort[p] = new QLabel(QStringLiteral("Default Port:"), fraExpRs232Router[p]);
        lblExpDefaultPort[p]->setObjectName(QStringLiteral("lblExpDefaultPort_%1").arg(index));
        lblExpDefaultPort[p]->setGeometry(14, 60, 90, 24);
        cboExpDefaultPort[p] = new QComboBox(fraExpRs232Router[p]);
        cboExpDefaultPort[p]->setObjectName(QStringLiteral("cboExpDefaultPort_%1").arg(index));
        cboExpDefaultPort[p]->setGeometry(110, 58, 110, 26);
        // None takes position 0, so a list position is the router port number itself: position 3
        // is port 3. cboExpDefaultPort_Click stores the position and the display sets it back,
        // both without conversion, so the order of these items must stay.
        cboExpDefaultPort[p]->addItem(QStringLiteral("None"));
        for (int n = 1; n <= 8; ++n)
            cboExpDefaultPort[p]->addItem(QString::number(n));
        // Adding the first item to an empty list selects it. The selection is cleared, and the
        // signal connected only afterwards, so that filling the list does not reach
        // cboExpDefaultPort_Click and store a default port.
        cboExpDefaultPort[p]->setCurrentIndex(-1);
        connect(cboExpDefaultPort[p], &QComboBox::currentIndexChanged, this,
                [this, index] { cboExpDefaultPort_Click(index); });
        m_PortSettings[p] = new rs232::kvRs232Settings(port);
        m_PortSettings[p]->setObjectName(QStringLiteral("kvRs232Settings_%1").arg(index));
        m_PortSettings[p]->move(55, 140);
        connect(m_PortSettings[p], &rs232::kvRs232Settings::CommPortChanged, this,
                [this, index](std::int32_t routerPort) { kvRs232Settings_CommPortChanged(index, routerPort); });
        connect(m_PortSettings[p], &rs232::kvRs232Settings::SettingsChanged, this,
                [this, index] { kvRs232Settings_SettingsChanged(index); });
    }

    chkDualTuner = new QCheckBox(QStringLiteral("Dual Tuner Enabled"), FraDualTuner);
    chkDualTuner->setObjectName(QStringLiteral("chkDualTuner"));
    chkDualTuner->setGeometry(16, 24, 220, 24);
    connect(chkDualTuner, &QCheckBox::toggled, this, [this] { chkDualTuner_Click(); });
    FraDualTunerSettings =
        editor::NewFrame(FraDualTuner, QStringLiteral("FraDualTunerSettings"), QStringLiteral("Settings"), QRect(16, 56, 500, 330));
    lblDualTunerPort = new QLabel(QStringLiteral("System Port"), FraDualTunerSettings);
    lblDualTunerPort->setObjectName(QStringLiteral("lblDualTunerPort"));
    lblDualTunerPort->setGeometry(16, 30, 100, 26);
    // The port list belongs to the settings frame.
    cmbDualTunerPort->setParent(FraDualTunerSettings);
    cmbDualTunerPort->setGeometry(120, 30, 180, 26);
    // QWidget::setParent hides the widget, so the list has to be shown again after the move.
    cmbDualTunerPort->show();
    connect(cmbDualTunerPort, &QComboBox::currentIndexChanged, this, [this] { cmbDualTunerPort_Click(); });
    for (std::size_t o = 0; o < 2; ++o) {
        // Outputs count from 1 in the names, the handler and the system settings but from 0 in the
        // arrays: o = 1 is output 2, its frame at x = 16 + 240 = 256.
        const int output = static_cast<int>(o) + 1;
        FraDualTunerSourceInput[o] =
            editor::NewFrame(FraDualTunerSettings, QStringLiteral("FraDualTunerSourceInput_%1").arg(output),
                      QStringLiteral("Tuner Ouput %1 Source").arg(output), QRect(16 + static_cast<int>(o) * 240, 72, 220, 240));
        lstDualTunerSourceInput[o] = new QListWidget(FraDualTunerSourceInput[o]);
        lstDualTunerSourceInput[o]->setObjectName(QStringLiteral("lstDualTunerSourceInput_%1").arg(output));
        lstDualTunerSourceInput[o]->setGeometry(10, 24, 200, 204);
        connect(lstDualTunerSourceInput[o], &QListWidget::currentRowChanged, this,
                [this, output] { lstDualTunerSourceInput_Click(output); });
    }
    m_EnableDualTunerSettingControls(false);
}

// ---- RS232 Settings tab

void FSarvelAdvBase::m_DisplayRs232Settings()
{
    StepLog log = portSteps("m_DisplayRs232Settings");
    // Showing the stored values writes none of them back.
    const Updating updating(m_Updating);
    for (std::int32_t port = 0; port < 2; ++port) {
        const auto p = static_cast<std::size_t>(port);
        bool router = false;
        // The router flag decides which of two sets of settings is shown, so a port whose flag
        // cannot be read is skipped whole; the loop still goes on to the other port.
        if (!log.step([&] { router = present(m_SystemSettings)->UsesExpandedPort(port); }))
            continue;
        rs232::kvRs232Settings *panel = m_PortSettings[p];
        if (router) {
            log.step([&] {
                // The panel shows one router port at a time. It opens on port 1, so the settings
                // loaded next must be those of router port 1 as well.
                panel->SetEnablePortDisplay(true);
                panel->SetCurrentPort(1);
            });
            log.step([&] { panel->SetCurrentSettings(holding(m_SystemSettings->RouterRs232Settings(port, 1))); });
            // Changing the box fires toggled just as a click does; chkUseRs232Router_Click then
            // returns early because m_Updating is raised.
            log.step([&] { chkUseRs232Router[p]->setChecked(true); });
            log.step([&] {
                cboExpDefaultPort[p]->setCurrentIndex(m_SystemSettings->DefaultRouterPort(port));
                cboExpDefaultPort[p]->setVisible(true);
                lblExpDefaultPort[p]->setVisible(true);
            });
        } else {
            log.step([&] { panel->SetCurrentSettings(holding(m_SystemSettings->Rs232Settings(port))); });
            log.step([&] { panel->SetEnablePortDisplay(false); });
            log.step([&] { chkUseRs232Router[p]->setChecked(false); });
            log.step([&] {
                cboExpDefaultPort[p]->setVisible(false);
                lblExpDefaultPort[p]->setVisible(false);
            });
        }
    }
}

// A port that carries the dual tuner cannot be edited as a serial port, so all its controls are
// disabled together. Visibility is a separate matter, which m_DisplayRs232Settings sets from the
// router flag.
void FSarvelAdvBase::m_UpdateRs232SettingsUI()
{
    StepLog log = portSteps("m_UpdateRs232SettingsUI");
    for (std::int32_t port = 0; port < 2; ++port) {
        const auto p = static_cast<std::size_t>(port);
        log.step([&] {
            const bool enabled = !present(m_SystemSettings)->IsPortUsingDualTuner(port);
            for (QWidget *w : {static_cast<QWidget *>(fraSerialPorts[p]), static_cast<QWidget *>(fraExpRs232Router[p]),
                               static_cast<QWidget *>(chkUseRs232Router[p]),
                               static_cast<QWidget *>(lblExpDefaultPort[p]),
                               static_cast<QWidget *>(cboExpDefaultPort[p])})
                w->setEnabled(enabled);
            m_PortSettings[p]->SetEnabled(enabled);
        });
    }
}

// Stores the router choice and then reloads the panel, because a port's direct settings and its
// router ports' settings are kept apart: ticking the box shows router port 1, clearing it brings
// back the direct ones.
void FSarvelAdvBase::chkUseRs232Router_Click(std::int32_t index)
{
    StepLog log = portSteps("chkUseRs232Router_Click");
    const auto p = static_cast<std::size_t>(index);
    bool checked = false;
    if (!log.step([&] { checked = chkUseRs232Router.at(p)->isChecked(); }) || m_Updating)
        return;
    bool uses = false;
    // A toggle that only brings the box in line with the stored flag goes no further.
    if (!log.step([&] { uses = present(m_SystemSettings)->UsesExpandedPort(index); }) || uses == checked)
        return;
    // The flag is stored before the panel is filled, since kvRs232Settings_SettingsChanged looks
    // at the stored flag to decide where an edit belongs.
    log.step([&] { m_SystemSettings->SetUsesExpandedPort(index, checked); });
    rs232::kvRs232Settings *panel = m_PortSettings[p];
    log.step([&] { panel->SetEnablePortDisplay(checked); });
    if (checked) {
        log.step([&] { panel->SetCurrentPort(1); });
        log.step([&] { panel->SetCurrentSettings(holding(m_SystemSettings->RouterRs232Settings(index, 1))); });
    } else {
        log.step([&] { panel->SetCurrentSettings(holding(m_SystemSettings->Rs232Settings(index))); });
    }
    log.step([&] {
        cboExpDefaultPort[p]->setEnabled(checked);
        cboExpDefaultPort[p]->setVisible(checked);
        lblExpDefaultPort[p]->setVisible(checked);
    });
    if (checked)
        log.step([&] {
            // Selecting the stored default port would otherwise run cboExpDefaultPort_Click and
            // write the same value back.
            const Updating updating(m_Updating);
            cboExpDefaultPort[p]->setCurrentIndex(m_SystemSettings->DefaultRouterPort(index));
        });
}

void FSarvelAdvBase::cboExpDefaultPort_Click(std::int32_t index)
{
    StepLog log = portSteps("cboExpDefaultPort_Click");
    if (m_Updating)
        return;
    log.step([&] {
        const int position = cboExpDefaultPort.at(static_cast<std::size_t>(index))->currentIndex();
        // -1 means no selection and is not stored, whereas 0 is, as it stands for None.
        if (position >= 0)
            present(m_SystemSettings)->SetDefaultRouterPort(index, position);
    });
}

// index is the unit's port, 0 or 1, and routerPort the port on its router. The panel gets that
// router port's stored settings, so it does not go on showing the previous port's values.
void FSarvelAdvBase::kvRs232Settings_CommPortChanged(std::int32_t index, std::int32_t routerPort)
{
    StepLog log = portSteps("kvRs232Settings_CommPortChanged");
    log.step([&] {
        m_PortSettings.at(static_cast<std::size_t>(index))
            ->SetCurrentSettings(holding(present(m_SystemSettings)->RouterRs232Settings(index, routerPort)));
    });
}

void FSarvelAdvBase::kvRs232Settings_SettingsChanged(std::int32_t index)
{
    StepLog log = portSteps("kvRs232Settings_SettingsChanged");
    log.step([&] {
        rs232::kvRs232Settings *panel = m_PortSettings.at(static_cast<std::size_t>(index));
        const Rs232PortSettings settings = panel->CurrentSettings().Settings();
        // The stored flag, not the check box, picks the target. With a router the edit goes to the
        // router port the panel shows, without one to the unit's port itself.
        if (present(m_SystemSettings)->UsesExpandedPort(index))
            m_SystemSettings->SetRouterRs232Settings(index, panel->CurrentPort(), settings);
        else
            m_SystemSettings->SetRs232Settings(index, settings);
    });
}

// ---- Tolvane Dual Tuner tab

void FSarvelAdvBase::m_DisplayDualTunerSettings()
{
    StepLog log = portSteps("m_DisplayDualTunerSettings");
    // Setting the box and the port list fires their handlers, which without the guard would ask
    // the router question and store the choice again.
    const Updating updating(m_Updating);
    log.step([&] {
        const bool enabled = present(m_SystemSettings)->DualTunerEnabled();
        chkDualTuner->setChecked(enabled);
        m_EnableDualTunerSettingControls(enabled);
    });
    log.step([&] { m_UpdateRs232SettingsUI(); });
    log.step([&] { cmbDualTunerPort->setCurrentIndex(present(m_SystemSettings)->DualTunerPort()); });
    log.step([&] { m_UpdateDualTunerSourceDisplay(); });
}

// Leaves chkDualTuner out: it sits outside the settings frame and must stay usable to switch the
// tuner on again.
void FSarvelAdvBase::m_EnableDualTunerSettingControls(bool enabled)
{
    StepLog log = portSteps("m_EnableDualTunerSettingControls");
    log.step([&] {
        for (QWidget *w : {static_cast<QWidget *>(FraDualTunerSettings), static_cast<QWidget *>(lblDualTunerPort),
                           static_cast<QWidget *>(cmbDualTunerPort),
                           static_cast<QWidget *>(FraDualTunerSourceInput[0]),
                           static_cast<QWidget *>(FraDualTunerSourceInput[1]),
                           static_cast<QWidget *>(lstDualTunerSourceInput[0]),
                           static_cast<QWidget *>(lstDualTunerSourceInput[1])})
            present(w)->setEnabled(enabled);
    });
}

void FSarvelAdvBase::m_UpdateDualTunerSourceDisplay()
{
    StepLog log = portSteps("m_UpdateDualTunerSourceDisplay");
    const Updating updating(m_Updating);
    std::int32_t inputs[2] = {0, 0};
    // Each list needs both inputs, so they are read before either list is touched; if reading
    // fails, both lists stay as they were.
    if (!log.step([&] {
            inputs[0] = present(m_SystemSettings)->DualTunerOrvoInput(1);
            inputs[1] = m_SystemSettings->DualTunerOrvoInput(2);
        }))
        return;
    // Each output offers every source but the other output's, so both can
    // never feed the same input; a stored input that is not offered leaves
    // its list without a selection.
    for (std::size_t o = 0; o < 2; ++o)
        log.step([&] {
            // With stored inputs 2 and 5, the first list leaves out Source 6 and selects Source 3,
            // and the second leaves out Source 3 and selects Source 6. inputs[1 - o] is the other
            // output's input.
            QListWidget *list = lstDualTunerSourceInput[o];
            list->clear();
            for (std::int32_t s = 0; s <= 7; ++s) {
                if (s == inputs[1 - o])
                    continue;
                auto *item = new QListWidgetItem(QStringLiteral("Source %1").arg(s + 1), list);
                // The source number travels with the item because the one left out shifts the
                // rows: if the other output uses 2, row 2 holds source 3.
                item->setData(Qt::UserRole, s);
                if (s == inputs[o])
                    list->setCurrentItem(item);
            }
        });
}

void FSarvelAdvBase::lstDualTunerSourceInput_Click(std::int32_t output)
{
    StepLog log = portSteps("lstDualTunerSourceInput_Click");
    if (m_Updating)
        return;
    QListWidgetItem *chosen = nullptr;
    // currentRowChanged also arrives when no row is current, so a missing item is ignored. output
    // is 1 or 2, the array index one less.
    if (!log.step([&] { chosen = lstDualTunerSourceInput.at(static_cast<std::size_t>(output - 1))->currentItem(); }) ||
        !chosen)
        return;
    log.step([&] { present(m_SystemSettings)->SetDualTunerOrvoInput(output, chosen->data(Qt::UserRole).toInt()); });
    // The source just taken must vanish from the other output's list, and the one given up must
    // return there. The rebuild deletes the items, so chosen must not be used after it. If storing
    // failed, this brings back the stored choice.
    log.step([&] { m_UpdateDualTunerSourceDisplay(); });
}

void FSarvelAdvBase::chkDualTuner_Click()
{
    StepLog log = portSteps("chkDualTuner_Click");
    if (m_Updating)
        return;
    log.step([&] { cmbDualTunerPort_Click(); });
    // Follows the stored state rather than the box, so a refused router question leaves the
    // settings disabled.
    log.step([&] { m_EnableDualTunerSettingControls(present(m_SystemSettings)->DualTunerEnabled()); });
}

// Applies the box and the port list as one choice, and serves both controls: a ticked box assigns
// the tuner to the selected port, a cleared one switches it off.
void FSarvelAdvBase::cmbDualTunerPort_Click()
{
    StepLog log = portSteps("cmbDualTunerPort_Click");
    const std::int32_t port = cmbDualTunerPort->currentIndex();
    // -1 is a port list without a selection. The check of m_Updating keeps the display at the end
    // of this method, which sets both controls, from starting it again.
    if (port < 0 || m_Updating)
        return;
    if (chkDualTuner->isChecked()) {
        if (m_GetDualPortUserInput() == static_cast<std::int32_t>(ui::MsgResult::Yes))
            log.step([&] { present(m_SystemSettings)->EnabledDualTuner(port); });
    } else {
        log.step([&] { present(m_SystemSettings)->DisabledDualTuner(); });
    }
    // Also puts the box and the list back as stored after a refusal.
    log.step([&] { m_DisplayDualTunerSettings(); });
    // The serial tab follows because the port carrying the tuner may have changed. This call
    // renews values and visibility; the next one sets which port's controls are enabled.
    log.step([&] { m_DisplayRs232Settings(); });
    log.step([&] { m_UpdateRs232SettingsUI(); });
}

std::int32_t FSarvelAdvBase::m_GetDualPortUserInput()
{
    StepLog log = portSteps("m_GetDualPortUserInput");
    // No is the result if the step fails, so an error while asking leaves the dual tuner as
    // stored.
    return log.value(static_cast<std::int32_t>(ui::MsgResult::No), [&] {
        const std::int32_t port = cmbDualTunerPort->currentIndex();
        // Without a router there is nothing to give up, so the answer is Yes and no question
        // appears.
        if (!present(m_SystemSettings)->UsesExpandedPort(port))
            return static_cast<std::int32_t>(ui::MsgResult::Yes);
        ui::MessageBoxRequest question;
        question.prompt = QStringLiteral("This port is using Tolvane RS232 Router: ") + cmbDualTunerPort->itemText(port) +
                          QStringLiteral("\r\n") +
                          QStringLiteral("This feature must be disabled in order to use Tolvane's Dual Tuner. ") +
                          QStringLiteral("\r\n") + QStringLiteral("Continue?");
        question.buttons = ui::MsgButtons::YesNo;
        question.icon = ui::MsgIcon::Question;
        question.parent = this;
        return static_cast<std::int32_t>(ui::MsgBox(question));
    });
}

} // namespace orvo::sarvel
