// The controls of the advanced eight-zone editor window and their wiring.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <functional>

#include "app/sarvel/FSarvelAdvBasePanels.h"
#include "app/sarvel/kvPirroKeypad.h"
#include "app/sarvel/kvSarvelKeypad.h"
#include "app/widgets/ctlTabs.h"

namespace orvo::sarvel {

namespace {

// Turns mouse positions into the twips that panelDrag is given.
constexpr int kTwipsPerPixel = 15;

// Hands a watched object's events to a function; true swallows the event.
class EventHook : public QObject {
public:
    // The watched object becomes the parent and so the owner: a hook made with a bare new lives as
    // long as its widget and needs no delete.
    EventHook(QObject *watched, std::function<bool(QEvent *)> handle)
        : QObject(watched), m_Handle(std::move(handle))
    {
        watched->installEventFilter(this);
    }

protected:
    // The object is ignored because each hook is installed on one object only.
    bool eventFilter(QObject *, QEvent *event) override { return m_Handle(event); }

private:
    std::function<bool(QEvent *)> m_Handle;
};

QGroupBox *frame(QWidget *parent, const char *name, const QString &title, QRect place)
{
    auto *f = new QGroupBox(title, parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(place);
    return f;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect place)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    return b;
}

} // namespace

// Creates the controls tab by tab and ties their signals to the handlers. m_Delay and m_Repeat
// must already point to panels, because they are filled through the pointers here. Pages share the
// same area of TabCtrl, so all but the starting view are switched off as they are built. The tab
// builders called on the way rely on this order where they take a frame made here, as
// buildPagingTab does with fraDoorBell.
void FSarvelAdvBase::buildControls()
{
    setFixedSize(780, 600);
    TabCtrl = new ctlTabs(this);
    TabCtrl->setObjectName(QStringLiteral("TabCtrl"));
    TabCtrl->setGeometry(0, 0, 780, 600);
    TabCtrl->SetTabsWidth(86);
    connect(TabCtrl, &ctlTabs::TabClick, this, [this](short &previous, short &now) { TabCtrl_TabClick(previous, now); });

    // Zones: the zone buttons.
    fraZones = frame(TabCtrl, "fraZones", QStringLiteral("Select Zone"), QRect(8, 28, 440, 84));
    // Child widgets inherit the frame's font, so the zone buttons turn bold along with the title.
    QFont bold = fraZones->font();
    bold.setBold(true);
    fraZones->setFont(bold);
    // Exclusive, so checking one zone releases the one before. The ids are the zone numbers, 1 to
    // 16.
    m_ZoneGroup = new QButtonGroup(this);
    m_ZoneGroup->setExclusive(true);
    for (int z = 1; z <= 16; ++z) {
        // Two rows of eight: zone 8 is row 0, column 7 at x 381, and zone 9 starts row 1 at x 10,
        // y 51.
        const int row = (z - 1) / 8, column = (z - 1) % 8;
        QPushButton *b = button(fraZones, QStringLiteral("btnZone_%1").arg(z), QString::number(z),
                                QRect(10 + column * 53, 22 + row * 29, 50, 26));
        b->setCheckable(true);
        // The tag reads "Zone 3" for zone 3 but "Zone16", without a space, for zone 16; the
        // tooltip repeats it.
        b->setProperty("tag", z == 16 ? QStringLiteral("Zone16") : QStringLiteral("Zone %1").arg(z));
        b->setToolTip(b->property("tag").toString());
        m_ZoneGroup->addButton(b, z);
        connect(b, &QPushButton::clicked, this, [this, z] { btnZone_Click(z); });
        // A button released by the group gets no click, only toggled(false), so the text colour is
        // put back to black here and not in btnZone_Click.
        connect(b, &QPushButton::toggled, this, [this, z](bool down) {
            if (!down)
                setTextColour(btnZone[static_cast<std::size_t>(z - 1)], kBlack);
        });
        // The array counts from 0, the zones from 1.
        btnZone[static_cast<std::size_t>(z - 1)] = b;
        // Zones 9 to 16, the whole second row, start switched off.
        if (z > 8)
            showEnabled(b, false);
    }

    // Zones: the wall keypad and its name.
    FraKeyPad = frame(TabCtrl, "FraKeyPad", QString(), QRect(8, 114, 440, 478));
    m_Keypad = new kvSarvelKeypad(FraKeyPad);
    // At 15 twips a pixel this is 288 pixels square, so from y 12 the keypad ends at 300, just
    // above the name frame at 310.
    m_Keypad->SetSizeTwips(4320, 4320);
    m_Keypad->move(76, 12);
    connect(m_Keypad, &kvSarvelKeypad::KeySelected, this, [this](std::int32_t id) { kvSarvelKeypad_KeySelected(id); });
    connect(m_Keypad, &kvSarvelKeypad::KeyContextMnu, this,
            [this](std::int32_t id) { kvSarvelKeypad_KeyContextMnu(id); });
    connect(m_Keypad, &kvSarvelKeypad::SourceChange, this,
            [this](std::int32_t source) { kvSarvelKeypad_SourceChange(source); });
    // cancel is passed on as the keypad's own variable, not as a copy in the lambda, so the
    // handler can be given a way to answer the keypad.
    connect(m_Keypad, &kvSarvelKeypad::NewSourceIcon, this,
            [this](std::int32_t source, const ByteArray &data, bool &cancel) {
                kvSarvelKeypad_NewSourceIcon(source, data, cancel);
            });
    fraKeyPadOptDisplay = frame(FraKeyPad, "fraKeyPadOptDisplay", QString(), QRect(10, 310, 420, 56));
    auto *nameLabel = new QLabel(QStringLiteral("Zone Name:"), fraKeyPadOptDisplay);
    nameLabel->setGeometry(10, 18, 80, 22);
    lblKeyPadName = new QLabel(fraKeyPadOptDisplay);
    lblKeyPadName->setObjectName(QStringLiteral("lblKeyPadName"));
    lblKeyPadName->setGeometry(92, 18, 220, 22);
    btnKeyPadOptions = button(fraKeyPadOptDisplay, QStringLiteral("btnKeyPadOptions"), QStringLiteral("&Options"),
                              QRect(320, 15, 90, 28));
    connect(btnKeyPadOptions, &QPushButton::clicked, this, [this] { btnKeyPadOptions_Click(); });

    // Zones: the Pirro keypad over the keypad frame's area.
    m_PirroKeypad = new kvPirroKeypad(TabCtrl);
    m_PirroKeypad->move(90, 116);
    showEnabled(m_PirroKeypad, false);
    connect(m_PirroKeypad, &kvPirroKeypad::KeySelected, this,
            [this](std::int32_t key) { kvPirroKeypad_KeySelected(key); });
    connect(m_PirroKeypad, &kvPirroKeypad::ContextMenu, this,
            [this](std::int32_t key) { kvPirroKeypad_ContextMenu(key); });

    // Zones: the zone options view.
    FraZoneSettings = frame(TabCtrl, "FraZoneSettings", QString(), QRect(8, 114, 440, 478));
    btnZneSettClose = button(FraZoneSettings, QStringLiteral("btnZneSettClose"), QStringLiteral("Close"),
                             QRect(340, 436, 90, 28));
    connect(btnZneSettClose, &QPushButton::clicked, this, [this] { btnZneSettClose_Click(); });
    showEnabled(FraZoneSettings, false);

    // The macro command list with its panels.
    FraMacCmdLst = frame(TabCtrl, "FraMacCmdLst", QStringLiteral("Macro Command List"), QRect(456, 28, 316, 564));
    const char *types[] = {"KeyPad", "Pirro"};
    for (int i = 0; i < 2; ++i) {
        // Radio buttons with the same parent exclude each other by default, so the pair needs no
        // button group.
        auto *o = new QRadioButton(QLatin1String(types[i]), FraMacCmdLst);
        o->setObjectName(QStringLiteral("OptKeypadType_%1").arg(i));
        o->setGeometry(12 + i * 90, 20, 84, 22);
        connect(o, &QRadioButton::clicked, this, [this, i] { OptKeypadType_Click(i); });
        OptKeypadType[static_cast<std::size_t>(i)] = o;
        QPushButton *t = button(FraMacCmdLst, QStringLiteral("vaBtnTierSel_%1").arg(i),
                                i == 0 ? QStringLiteral("Tier 1") : QStringLiteral("Tier 2"),
                                QRect(200 + i * 54, 18, 50, 26));
        connect(t, &QPushButton::clicked, this, [this, i] { vaBtnTierSel_Click(i); });
        vaBtnTierSel[static_cast<std::size_t>(i)] = t;
    }
    TVMacCmdList = new QTreeWidget(FraMacCmdLst);
    TVMacCmdList->setObjectName(QStringLiteral("TVMacCmdList"));
    TVMacCmdList->setHeaderHidden(true);
    TVMacCmdList->setGeometry(10, 52, 296, 380);

    // Builds the controls of one panel and stores them in p. The handlers keep a reference to p
    // after this lambda has returned, so p must be the lasting object behind m_Delay or m_Repeat,
    // not a local copy.
    const auto makePanel = [&](CountPanel &p, const char *frameName, const QString &title, const char *fieldName,
                               const char *buttonName, int left) {
        p.frame = frame(FraMacCmdLst, frameName, title, QRect(left, 440, 145, 66));
        // The "1" is set before textChanged is connected, so it does not run panelChange.
        p.field = new QLineEdit(QStringLiteral("1"), p.frame);
        p.field->setObjectName(QLatin1String(fieldName));
        p.field->setAlignment(Qt::AlignCenter);
        p.field->setGeometry(38, 26, 68, 26);
        for (int i = 0; i < 2; ++i) {
            // Index 0 is the down button on the left, 1 the up button on the right; panelStep gets
            // the same index.
            p.buttons[static_cast<std::size_t>(i)] =
                button(p.frame, QStringLiteral("%1_%2").arg(QLatin1String(buttonName)).arg(i),
                       i == 0 ? QStringLiteral("<") : QStringLiteral(">"), QRect(i == 0 ? 8 : 110, 26, 26, 26));
            connect(p.buttons[static_cast<std::size_t>(i)], &QPushButton::clicked, this,
                    [this, &p, i] { panelStep(p, i); });
        }
        connect(p.field, &QLineEdit::textChanged, this, [this, &p] { panelChange(p); });
        new EventHook(p.field, [this, &p](QEvent *e) {
            if (e->type() != QEvent::KeyPress)
                return false;
            const auto *key = static_cast<QKeyEvent *>(e);
            // Keys without text, such as the arrows, go straight to the field. Backspace is let
            // through to the code below even when it has no text.
            if (key->text().isEmpty() && key->key() != Qt::Key_Backspace)
                return false;
            // Gives the key as a character code: Backspace 8, either Enter key 13, otherwise the
            // first character, so "7" becomes 55. Backspace must be tested first, since at(0)
            // needs a text that is not empty.
            const std::int32_t code = key->key() == Qt::Key_Backspace ? 8
                                      : (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                                          ? 13
                                          : key->text().at(0).unicode();
            // Enter places the panel's command and still goes on to the field, as false lets the
            // event pass.
            if (code == 13) {
                panelPlace(p);
                return false;
            }
            if (m_IsKeyCodeNumeric(code))
                return false;
            // A refused key is swallowed here, so the field never sees it and its text does not
            // change.
            QApplication::beep();
            return true;
        });
        new EventHook(p.frame, [this, &p](QEvent *e) {
            // Qt sends the second press of a double click as this event, so the first press has
            // already gone to panelDrag.
            if (e->type() == QEvent::MouseButtonDblClick) {
                panelPlace(p);
                return true;
            }
            if (e->type() == QEvent::MouseButtonPress) {
                const auto *m = static_cast<QMouseEvent *>(e);
                // The position is relative to the frame: 20 pixels across arrives as 300 twips.
                panelDrag(p, m->button(), static_cast<float>(m->position().x() * kTwipsPerPixel),
                          static_cast<float>(m->position().y() * kTwipsPerPixel));
                return true;
            }
            return false;
        });
    };
    *m_Delay = CountPanel{nullptr, nullptr, {}, 30, 3,
                          "TxtDelay_Change", "btnDelay_Click", "fraDelay_DblClick", "fraDelay_MouseDown",
                          "m_GetDelayCmd"};
    *m_Repeat = CountPanel{nullptr, nullptr, {}, 64, 5,
                           "txtRepeat_Change", "vaBtnRepeat_Click", "fraRepeatCnt_DblClick",
                           "fraRepeatCnt_MouseDown", "m_GetRepeatCmd"};
    // The panel records are assigned before this call because assigning a whole CountPanel
    // afterwards would set the frame, field and buttons back to null. The two frames are 145 wide
    // at 10 and 161, so they end at 306, level with the tree's right edge.
    makePanel(*m_Delay, "fraDelay", QStringLiteral("Delay"), "TxtDelay", "btnDelay", 10);
    makePanel(*m_Repeat, "fraRepeatCnt", QStringLiteral("Repeat"), "txtRepeat", "vaBtnRepeat", 161);
    vaBtnTestIR = button(FraMacCmdLst, QStringLiteral("vaBtnTestIR"), QStringLiteral("Test Macro"),
                         QRect(10, 516, 296, 34));
    connect(vaBtnTestIR, &QPushButton::clicked, this, [this] { vaBtnTestIR_Click(); });

    // The pages of the other tabs.
    const QRect page(8, 28, 764, 564);
    buildSenseTab();
    m_Rs232Page = new QWidget(TabCtrl);
    m_Rs232Page->setObjectName(QStringLiteral("fraRS232Input"));
    // Ends at x 448, so the macro list at 456 stays uncovered; the pages placed with page are 764
    // wide and lie over it.
    m_Rs232Page->setGeometry(8, 28, 440, 564);
    m_Rs232Page->hide();
    FraSysSetup = frame(TabCtrl, "FraSysSetup", QStringLiteral("System Level Parameter Setup"), page);
    const char *expansion[] = {"Not Expanded", "Expanded"};
    for (int i = 0; i < 2; ++i) {
        auto *o = new QRadioButton(QLatin1String(expansion[i]), FraSysSetup);
        o->setObjectName(QStringLiteral("optExpanded_%1").arg(i));
        o->setGeometry(16, 28 + i * 26, 160, 22);
        connect(o, &QRadioButton::clicked, this, [this, i] { optExpanded_Click(i); });
        optExpanded[static_cast<std::size_t>(i)] = o;
    }
    auto *audio = frame(FraSysSetup, "fraZoneAudioInput", QStringLiteral("Zone Audio Input "), QRect(200, 20, 220, 80));
    const char *units[] = {"Primary Unit Enabled", "Secondary Unit Enabled"};
    for (int i = 0; i < 2; ++i) {
        auto *c = new QCheckBox(QLatin1String(units[i]), audio);
        c->setObjectName(QStringLiteral("chkMusicServer_%1").arg(i));
        c->setGeometry(10, 22 + i * 26, 200, 22);
        chkMusicServer[static_cast<std::size_t>(i)] = c;
    }
    fraRS232Setting = frame(TabCtrl, "fraRS232Setting", QString(), page);
    for (int i = 0; i < 2; ++i) {
        fraSerialPorts[static_cast<std::size_t>(i)] =
            frame(fraRS232Setting, "", i == 0 ? QStringLiteral("Com Port") : QStringLiteral("Expanded Port"),
                  QRect(10 + i * 376, 16, 366, 520));
        // Named here because frame takes a fixed text, while this name carries the index.
        fraSerialPorts[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("fraSerialPorts_%1").arg(i));
    }
    fraZoneLink = frame(TabCtrl, "fraZoneLink", QString(), page);
    fraDoorBell = frame(TabCtrl, "fraDoorBell", QString(), page);
    // Needs fraDoorBell, which it is given to work on.
    buildPagingTab(fraDoorBell);
    FraDualTuner = frame(TabCtrl, "FraDualTuner", QString(), page);
    cmbDualTunerPort = new QComboBox(FraDualTuner);
    cmbDualTunerPort->setObjectName(QStringLiteral("cmbDualTunerPort"));
    cmbDualTunerPort->setGeometry(16, 30, 180, 26);
    fraIconEdit = frame(TabCtrl, "fraIconEdit", QString(), page);
    buildControllerTabs();
    // The casts give the list a single element type. These six pages start switched off, which
    // leaves the zone controls and the macro list in view.
    for (QWidget *w : {static_cast<QWidget *>(FraSysSetup), static_cast<QWidget *>(fraRS232Setting),
                       static_cast<QWidget *>(fraZoneLink), static_cast<QWidget *>(fraDoorBell),
                       static_cast<QWidget *>(FraDualTuner), static_cast<QWidget *>(fraIconEdit)})
        showEnabled(w, false);
    // Runs after fraRS232Setting, fraSerialPorts and FraDualTuner have been created.
    buildPortsTabs();
    buildZoneControls();
}

} // namespace orvo::sarvel
