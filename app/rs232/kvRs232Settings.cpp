/*
 * Builds the panel and keeps two records: m_Current follows the user's choices, while m_Loaded
 * stays as the host last set it. The records hold list positions, not values, so the order of the
 * entries is part of their meaning. A choice runs from a list through listChosen into m_Current
 * and out as SettingsChanged; a record from the host runs the other way, through m_UpdateDisplay.
 * While m_Updating is set the list handlers return at once, which keeps the second path from
 * setting off the first.
 */
#include "app/rs232/kvRs232Settings.h"

#include "app/rs232/Rs232Steps.h"
#include "app/rs232/Rs232Windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace orvo::rs232 {

namespace {
constexpr const char *kModule = "kvRs232Settings";

// Raises error 380 for a position outside the list before touching it, because Qt would otherwise
// just clear the selection. With the four data bits entries, 3 selects "8" and 4 raises.
void selectEntry(QComboBox *list, std::int32_t index)
{
    if (index < 0 || index >= list->count())
        orvo::raise(380, QStringLiteral("Invalid property value"));
    list->setCurrentIndex(index);
}
} // namespace

kvRs232Settings::kvRs232Settings(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("kvRs232Settings"));
    resize(twipsRect(0, 0, 3840, 4680).size());
    fraSettings = new QGroupBox(this);
    fraSettings->setObjectName(QStringLiteral("fraSettings"));
    fraSettings->setGeometry(twipsRect(30, 0, 3780, 4125));
    // list refers to the member pointer itself, so creating a box through its row also sets
    // cboPorts and the other members.
    struct Row {
        QComboBox *&list;
        const char *name, *label;
        int index;
        QStringList entries;
    } rows[] = {
        {cboPorts, "cboPorts", "Router Port:", 4, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {cboBitsPerSec, "cboBitsPerSec", "Baud rate:", 0,
         {"110", "300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}},
        {cboDataBits, "cboDataBits", "Data bits:", 1, {"5", "6", "7", "8"}},
        {cboParity, "cboParity", "Parity:", 2, {"Even", "Odd", "None"}},
        {cboStopBits, "cboStopBits", "Stop bits:", 3, {"1", "1.5", "2"}},
    };
    // Rows are 600 twips apart, so the five of them move top from 240 to 3240, where the check box
    // goes.
    int top = 240;
    for (Row &r : rows) {
        auto *label = new QLabel(QString::fromLatin1(r.label), fraSettings);
        label->setObjectName(QStringLiteral("lblSettings_%1").arg(r.index));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(twipsRect(60, top, 1380, 315));
        r.list = new QComboBox(fraSettings);
        r.list->setObjectName(QString::fromLatin1(r.name));
        r.list->setEditable(false);
        r.list->addItems(r.entries);
        // Adding entries to an empty list selects the first one; clearing that leaves CurrentPort
        // at 0 until a port is chosen.
        r.list->setCurrentIndex(-1);
        r.list->setGeometry(twipsRect(1500, top, 2100, 315));
        if (r.list == cboPorts)
            lblPorts = label;
        top += 600;
    }
    ckProcessInput = new QCheckBox(QStringLiteral("Process RS232 Input"), fraSettings);
    ckProcessInput->setObjectName(QStringLiteral("ckProcessInput"));
    ckProcessInput->setGeometry(twipsRect(600, top, 2700, 315));
    btnRestore = new QPushButton(QStringLiteral("Restore Defaults"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setGeometry(twipsRect(1020, 4200, 1800, 420));

    // Connected only after the lists are filled, so building the panel raises nothing.
    // currentIndexChanged also fires when code moves a list, hence the m_Updating test in the
    // handlers.
    connect(cboBitsPerSec, &QComboBox::currentIndexChanged, this,
            [this] { listChosen(cboBitsPerSec, &Rs232PortSettings::BaudRate, "cboBitsPerSec_Click"); });
    connect(cboDataBits, &QComboBox::currentIndexChanged, this,
            [this] { listChosen(cboDataBits, &Rs232PortSettings::DataBits, "cboDataBits_Click"); });
    connect(cboParity, &QComboBox::currentIndexChanged, this,
            [this] { listChosen(cboParity, &Rs232PortSettings::Parity, "cboParity_Click"); });
    connect(cboStopBits, &QComboBox::currentIndexChanged, this,
            [this] { listChosen(cboStopBits, &Rs232PortSettings::StopBits, "cboStopBits_Click"); });
    connect(cboPorts, &QComboBox::currentIndexChanged, this, &kvRs232Settings::cboPorts_Click);
    // setChecked does not emit clicked, so showing a record does not reach this handler.
    connect(ckProcessInput, &QCheckBox::clicked, this, &kvRs232Settings::ckProcessInput_Click);
    connect(btnRestore, &QPushButton::clicked, this, &kvRs232Settings::btnRestore_Click);
}

// The loop reaches nested children too, the port list and its label among them, so the port
// display must be applied last. If that switches the pair on in a disabled panel they still stay
// greyed, since a child cannot be enabled under a disabled parent.
void kvRs232Settings::SetEnabled(bool enabled)
{
    StepTrap run(kModule, "Enabled");
    run.step([&] { setEnabled(enabled); });
    for (QWidget *w : findChildren<QWidget *>())
        run.step([&] { w->setEnabled(enabled); });
    run.step([&] { SetEnablePortDisplay(m_EnablePortDisplay); });
}

void kvRs232Settings::SetEnablePortDisplay(bool on)
{
    StepTrap run(kModule, "EnablePortDisplay");
    // Kept so that SetEnabled can apply it again after its loop.
    m_EnablePortDisplay = on;
    for (QWidget *w : {static_cast<QWidget *>(cboPorts), static_cast<QWidget *>(lblPorts)})
        run.step([&] {
            w->setEnabled(on);
            w->setVisible(on);
        });
}

void kvRs232Settings::SetDisplayProcessRs232Input(bool on)
{
    StepTrap run(kModule, "DisplayProcessRs232Input");
    m_DisplayProcessInput = on;
    run.step([&] {
        ckProcessInput->setVisible(on);
        ckProcessInput->setEnabled(on);
    });
}

CRs232Settings kvRs232Settings::CurrentSettings() const
{
    CRs232Settings holder;
    holder.SetSettings(m_Current);
    return holder;
}

void kvRs232Settings::SetCurrentSettings(const CRs232Settings &settings)
{
    StepTrap run(kModule, "CurrentSettings");
    run.step([&] {
        m_Current = settings.Settings();
        m_Loaded = m_Current;
        m_UpdateDisplay();
    });
}

CRs232Settings kvRs232Settings::OriginalSettings() const
{
    CRs232Settings holder;
    holder.SetSettings(m_Loaded);
    return holder;
}

// The list counts from 0 and ports from 1: the first entry gives 1, and no selection (-1) gives 0.
std::int32_t kvRs232Settings::m_GetSelectedPort() const
{
    return cboPorts->currentIndex() < 0 ? 0 : cboPorts->currentIndex() + 1;
}

std::int32_t kvRs232Settings::CurrentPort() const { return m_GetSelectedPort(); }

void kvRs232Settings::SetCurrentPort(std::int32_t port)
{
    if (port < 1 || port > 8)
        return;
    StepTrap run(kModule, "CurrentPort");
    FlagHold updating(m_Updating);
    run.step([&] { cboPorts->setCurrentIndex(port - 1); });
}

void kvRs232Settings::m_UpdateDisplay()
{
    StepTrap run(kModule, "m_UpdateDisplay");
    FlagHold updating(m_Updating);
    run.step([&] { selectEntry(cboBitsPerSec, m_Current.BaudRate); });
    run.step([&] { selectEntry(cboDataBits, m_Current.DataBits); });
    run.step([&] { selectEntry(cboParity, m_Current.Parity); });
    run.step([&] { selectEntry(cboStopBits, m_Current.StopBits); });
    run.step([&] { ckProcessInput->setChecked(m_Current.ProcessInput != 0); });
}

// field names the member of m_Current that belongs to the list, so one handler serves four lists.
// Choosing "9600" stores 5, its position; a cleared list stores nothing and raises nothing.
void kvRs232Settings::listChosen(QComboBox *list, std::int32_t Rs232PortSettings::*field, const char *procedure)
{
    if (m_Updating)
        return;
    StepTrap run(kModule, procedure);
    run.step([&] {
        if (list->currentIndex() < 0)
            return;
        m_Current.*field = list->currentIndex();
        emit SettingsChanged();
    });
}

// The port is not part of the settings record, so only its number goes out and m_Current stays as
// it is.
void kvRs232Settings::cboPorts_Click()
{
    if (m_Updating)
        return;
    StepTrap run(kModule, "cboPorts_Click");
    run.step([&] { emit CommPortChanged(m_GetSelectedPort()); });
}

void kvRs232Settings::ckProcessInput_Click()
{
    if (m_Updating)
        return;
    StepTrap run(kModule, "ckProcessInput_Click");
    run.step([&] {
        m_Current.ProcessInput = ckProcessInput->isChecked() ? 1 : 0;
        emit SettingsChanged();
    });
}

// Only m_Current is replaced, so OriginalSettings still returns the loaded record. The lists move
// with m_Updating held, and the host hears one SettingsChanged for the whole record.
void kvRs232Settings::btnRestore_Click()
{
    StepTrap run(kModule, "btnRestore_Click");
    run.step([&] {
        m_Current = Defaults();
        m_UpdateDisplay();
        emit SettingsChanged();
    });
}

} // namespace orvo::rs232
