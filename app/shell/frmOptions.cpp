/*
 * Builds the Preferences dialog, where the user picks one of four serial ports and switches
 * tooltips and warnings on or off. The constructor only lays out the controls, widens them to fit
 * their captions and centres the window. EnablePorts and EnablePrefs then fill it from the ports'
 * real state and from ProgramSettings, so both have to run before OK can store meaningful values.
 * The port choice travels through m_ChosenPort, which the radio buttons set and butOK_Click writes
 * to the settings and the registry; Cancel writes nothing.
 */
#include "app/shell/frmOptions.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/foundation/modVarnet.h"
#include "platform/ui/Screen.h"
#include "platform/ui/VbConvert.h"

namespace orvo::shell {

namespace {

constexpr const char *kModule = "OrvoTovrin.frmOptions";
// In twips, 1440 to the inch: at 96 dpi, 15 make a pixel, so the window starts at 204 by 280
// pixels.
constexpr std::int32_t kWidth = 3060, kHeight = 4200;
// The OpenPort result that marks a port as usable. The comparison is exact, so the case matters.
const QString kFree = QStringLiteral("Free");

QRect twips(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    using orvo::platform::twipsToPixels;
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

// The control's Tag, which the balloon help shows.
void setTag(QWidget *w, const QString &tag)
{
    // The property keeps the text as given, so that showDevice can read it back; only the tooltip
    // is trimmed.
    w->setProperty("Tag", tag);
    w->setToolTip(tag.trimmed());
}

// The hourglass for the time of a scope, whatever ends it.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt stacks override cursors, so each restore must match one set. A copy would restore once
    // too often.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

frmOptions::frmOptions(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmOptions"));
    FrameCom = new QGroupBox(QStringLiteral("Com Port Setting"), this);
    FrameCom->setObjectName(QStringLiteral("FrameCom"));
    FrameCom->setGeometry(twips(30, 120, 2900, 1440));
    m_Ports = new QButtonGroup(this);
    m_Ports->setObjectName(QStringLiteral("comPrt"));
    const QPoint at[4] = {{120, 345}, {1600, 345}, {120, 870}, {1600, 870}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(QStringLiteral("Com %1").arg(i + 1), FrameCom);
        b->setObjectName(QStringLiteral("comPrt_%1").arg(i));
        b->setGeometry(twips(at[i].x(), at[i].y(), 855, 375));
        // The group id is the index from 0, while port numbers start at 1: id 2 is Com 3.
        m_Ports->addButton(b, i);
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of choice fires toggled on both buttons. Ignoring the one switched off
            // keeps it from overwriting the new port, and also means that clearing a button leaves
            // m_ChosenPort as it was.
            if (on)
                m_ChosenPort = static_cast<std::uint8_t>(i + 1);
        });
        comPrt[static_cast<std::size_t>(i)] = b;
    }
    comPrt[0]->setEnabled(false);

    FrameProg = new QGroupBox(QStringLiteral("Program Options"), this);
    FrameProg->setObjectName(QStringLiteral("FrameProg"));
    FrameProg->setGeometry(twips(30, 1640, 2895, 1600));
    chkPref[0] = new QCheckBox(QStringLiteral("Tooltips"), FrameProg);
    chkPref[0]->setObjectName(QStringLiteral("chkPref_0"));
    chkPref[0]->setGeometry(twips(120, 345, 1000, 315));
    setTag(chkPref[0], QStringLiteral("Display Tooltips within Tovrin"));
    chkPref[1] = new QCheckBox(QStringLiteral("Warnings"), FrameProg);
    chkPref[1]->setObjectName(QStringLiteral("chkPref_1"));
    chkPref[1]->setGeometry(twips(1600, 345, 1000, 315));
    setTag(chkPref[1], QStringLiteral("Display warnings within Tovrin"));
    // Kept for its place in the window; nothing reads or stores it.
    chkAuto = new QCheckBox(QStringLiteral("Automatic Network   Transfer"), FrameProg);
    chkAuto->setObjectName(QStringLiteral("chkAuto"));
    chkAuto->setGeometry(twips(120, 870, 1000, 585));
    setTag(chkAuto, QStringLiteral("Automatic Network Transfer after Base Transfer"));

    butOK = new QPushButton(QStringLiteral("OK"), this);
    butOK->setObjectName(QStringLiteral("butOK"));
    butOK->setGeometry(twips(735, 3290, 1095, 375));
    butOK->setDefault(true);
    butCancel = new QPushButton(QStringLiteral("Cancel"), this);
    butCancel->setObjectName(QStringLiteral("butCancel"));
    butCancel->setGeometry(twips(1830, 3290, 1095, 375));
    connect(butOK, &QPushButton::clicked, this, &frmOptions::butOK_Click);
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The balloon help is the tooltips of the controls' tags.
    balloonPrefs = new QObject(this);
    balloonPrefs->setObjectName(QStringLiteral("balloonPrefs"));

    setWindowTitle(QStringLiteral("Preferences"));
    setFixedSize(orvo::platform::twipsToPixels(kWidth), orvo::platform::twipsToPixels(kHeight));
    // Must come before place(), which centres the window by its final width.
    fitCaptions();
    place();
}

void frmOptions::fitCaptions()
{
    // The places were measured for a narrower font: a caption that does not
    // fit widens its control, then the frames and the window as far as
    // needed, so that nothing is cut.
    int frameWidth = std::max(FrameCom->width(), FrameProg->width());
    QList<QAbstractButton *> boxes{chkPref[0], chkPref[1], chkAuto};
    for (QRadioButton *b : comPrt)
        boxes << b;
    for (QAbstractButton *b : boxes) {
        const QSize need = b->sizeHint();
        // Controls only grow; a caption that already fits leaves its box at the measured width.
        b->resize(std::max(b->width(), need.width()), b->height());
        // As far from the frame's right edge as the left column is from its left.
        frameWidth = std::max(frameWidth, b->geometry().right() + 1 + chkPref[0]->x());
    }
    for (QGroupBox *frame : {FrameCom, FrameProg})
        frame->resize(frameWidth, frame->height());
    const int width = std::max(this->width(), FrameProg->geometry().right() + 1 + FrameProg->x());
    if (width != this->width()) {
        // The buttons shift by the growth of the window, which keeps their distance from the right
        // edge. This has to precede setFixedSize, while this->width() is still the old width.
        for (QPushButton *b : {butOK, butCancel})
            b->move(b->x() + width - this->width(), b->y());
        setFixedSize(width, height());
    }
}

void frmOptions::place()
{
    orvo::trapped(kModule, "OrvoTovrin.frmOptions.Form_Load", [&] {
        const IMainWindowServices *main = modGeneral::MainWindowServices();
        if (!main)
            return;
        const QRect m = main->PlaceTwips();
        // Centres over the main window in twips: with its top at 1000 and a height of 9000, the
        // dialog goes to 1000 + (9000 - 4200) / 2 = 3400.
        const std::int32_t top = m.y() + orvo::platform::CLng((m.height() - kHeight) / 2.0);
        // The width is read back from the window because fitCaptions may have widened it; the
        // height never changes, so kHeight serves above.
        const std::int32_t own = orvo::platform::pixelsToTwips(width());
        const std::int32_t left = m.x() + orvo::platform::CLng((m.width() - own) / 2.0);
        move(orvo::platform::twipsToPixels(left), orvo::platform::twipsToPixels(top));
    });
}

// Tries each port by opening it, enables the buttons of the free ones and preselects one. With no
// free port, nothing is checked and m_ChosenPort stays 0.
void frmOptions::EnablePorts()
{
    WaitCursor wait;
    m_ChosenPort = 0;
    orvo::trapped(kModule, "OrvoTovrin.frmOptions.EnablePorts", [&] {
        for (std::uint8_t port = 1; port <= 4; ++port) {
            QRadioButton *b = comPrt[port - 1u];
            const QString r = modGeneral::OpenPort(port);
            setTag(b, r + QLatin1Char(' '));
            const bool free = r == kFree;
            // Only a port that this probe has just opened is closed again.
            if (free)
                modGeneral::ClosePort();
            b->setEnabled(free);
            // Needs the tag set above, and replaces the tooltip that setTag gave.
            showDevice(port);
        }
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // all are cleared. Without the clearing, a button still checked from an earlier call would
        // not fire toggled below, and m_ChosenPort would stay 0.
        m_Ports->setExclusive(false);
        for (QRadioButton *b : comPrt)
            b->setChecked(false);
        m_Ports->setExclusive(true);
        const std::int32_t stored = ProgramSettings::Instance().SerialPort;
        QRadioButton *choice = nullptr;
        // The stored port wins if it is free, otherwise the lowest free one. With 3 stored but
        // only Com 2 and Com 4 free, Com 2 is chosen.
        for (std::size_t i = 0; i < comPrt.size() && !choice; ++i)
            if (static_cast<std::int32_t>(i + 1) == stored && comPrt[i]->isEnabled())
                choice = comPrt[i];
        for (std::size_t i = 0; i < comPrt.size() && !choice; ++i)
            if (comPrt[i]->isEnabled())
                choice = comPrt[i];
        if (choice)
            choice->setChecked(true);
    });
}

void frmOptions::showDevice(std::uint8_t port)
{
    // The device each port stands for, in its tooltip: "Com 1 (ttyUSB0)"
    // on the button would not fit between the columns.
    QRadioButton *b = comPrt[port - 1u];
    const QString state = b->property("Tag").toString().trimmed();
    b->setToolTip(orvo::SerialComm::PortDescription(port) +
                  (state.isEmpty() || state == kFree ? QString() : QStringLiteral(" (") + state + QLatin1Char(')')));
}

void frmOptions::EnablePrefs()
{
    orvo::trapped(kModule, "OrvoTovrin.frmOptions.EnablePrefs", [&] {
        const ProgramSettings &s = ProgramSettings::Instance();
        chkPref[0]->setChecked(s.ToolTips);
        chkPref[1]->setChecked(s.Warnings);
    });
}

void frmOptions::butOK_Click()
{
    orvo::trapped(kModule, "OrvoTovrin.frmOptions.butOK_Click", [&] {
        ProgramSettings &s = ProgramSettings::Instance();
        s.SerialPort = m_ChosenPort;
        // With no port chosen, the 0 reaches only the settings in memory; the registry value and
        // the current port are left alone.
        if (m_ChosenPort >= 1 && m_ChosenPort <= 4) {
            modGeneral::SetPort(m_ChosenPort);
            modVarnet::SaveRegLong(QStringLiteral("Serial Port"), m_ChosenPort);
        }
        s.ToolTips = chkPref[0]->isChecked();
        modVarnet::SaveRegLong(QStringLiteral("ToolTips"), s.ToolTips ? 1 : 0);
        s.Warnings = chkPref[1]->isChecked();
        modVarnet::SaveRegLong(QStringLiteral("Warnings"), s.Warnings ? 1 : 0);
    });
    accept();
}

} // namespace orvo::shell
