/*
 * Turns clicks on a drawn remote into infrared command records for the macro being edited.
 * ShowPalette reuses or creates the window held in theWindow(); the constructor builds and
 * connects the widgets, then ends in Form_Load, which restores the model and code group from
 * modInitialize. The widgets are the working state: a model change writes the overlay letter and
 * group digits into them, and a key click reads them back, builds the code and passes the filled
 * record to PlaceCommand. m_Loading keeps the restore from overwriting the saved group, and m_Busy
 * drops clicks that arrive while an earlier one is still being handled.
 */
#include "app/ir/palettes/FrmPirro.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/ProgramSettings.h"
#include "app/foundation/modGeneralHelpers.h"
#include "app/ir/palettes/CPirroWarning.h"
#include "app/ir/palettes/IrTwips.h"
#include "app/ir/palettes/PaletteWindowSupport.h"
#include "app/ir/palettes/modVarnetIR.h"
#include "app/ir/palettes/modVarnetLists.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/modInitialize.h"
#include "app/widgets/PirroRemote.h"
#include "app/widgets/WidgetSupport.h"
#include "platform/ui/Cp1252.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

namespace orvo::ir {

namespace {
const char *const kModule = "FrmPirro";
constexpr std::int32_t kWidth = 4220, kHeight = 7350;
// Left edges of the five key columns, 780 twips apart; with the eleven rows below, 570 apart, they
// give 55 places, which must agree with kKeys.
constexpr std::int32_t kColumns[] = {235, 1015, 1795, 2575, 3355};
constexpr std::int32_t kRows[] = {225, 795, 1365, 1935, 2505, 3075, 3645, 4215, 4785, 5355, 5925};
// Keys that send no repeat part on overlay A: the tone, volume and balance
// steps, which the unit repeats by itself.
constexpr int kNoRepeatOnA[] = {15, 16, 18, 23, 25, 26, 36, 38};

// The QPointer turns null when the window deletes itself on closing, so the next ShowPalette
// builds a new one instead of reaching into freed memory.
QPointer<FrmPirro> &theWindow()
{
    static QPointer<FrmPirro> w;
    return w;
}

std::function<bool()> &baseUnitProbe()
{
    static std::function<bool()> p;
    return p;
}

bool hasBaseUnit()
{
    if (baseUnitProbe())
        return baseUnitProbe()();
    return MOrvoGlobals::CurrentBaseUnit() != nullptr;
}

// A 20-character field: cut, or padded with blanks.
QString field20(const QString &text) { return text.left(20).leftJustified(20, QLatin1Char(' ')); }

} // namespace

const QStringList &FrmPirro::DeviceModels()
{
    // PirroModelPosition holds an index into this sorted list, so inserting a name shifts what the
    // positions behind it mean.
    static const QStringList models = [] {
        QStringList m{"BD-310", "CF2",    "DK12",    "DK64",    "FENCER-IR", "IR-VB4",     "IRW77",
                      "KP1",    "KT1",    "Lunet",   "NB1280",  "NB680",     "NF1",        "NH11",
                      "NK52SX", "NL52SX", "NP24-30", "NPV7",    "Quillon-10", "Varnet",    "WV27"};
        std::sort(m.begin(), m.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return m;
    }();
    return models;
}

QString FrmPirro::KeyLabel(int key, const QString &overlay)
{
    // The legends come as one comma-separated text in key order, so a key's number is its position
    // in the split list; a number outside it gives an empty label.
    const QStringList labels = orvo::widgets::PirroOverlayLabels(overlay).split(QLatin1Char(','));
    return key >= 0 && key < labels.size() ? labels.at(key).toUpper() : QString();
}

void FrmPirro::SetBaseUnitProbe(std::function<bool()> probe) { baseUnitProbe() = std::move(probe); }

FrmPirro *FrmPirro::Instance() { return theWindow().data(); }

FrmPirro::FrmPirro(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint)
{
    using orvo::widgets::Px;
    setObjectName(QStringLiteral("FrmPirro"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Pirro+"));
    setFixedSize(Px(kWidth), Px(kHeight));

    TabStrip = new QTabBar(this);
    TabStrip->setObjectName(QStringLiteral("TabStrip"));
    TabStrip->addTab(QStringLiteral("Palette"));
    TabStrip->addTab(QStringLiteral("Options"));
    TabStrip->setGeometry(TwipsGeometry(30, 0, 4100, 450));

    Frame2 = new QFrame(this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(TwipsGeometry(20, 450, 4095, 6500));
    Frame2->hide();
    Pirroimg = new orvo::widgets::PirroFace(Frame2);
    Pirroimg->setObjectName(QStringLiteral("Pirroimg"));
    Pirroimg->setGeometry(TwipsGeometry(0, 0, 4050, 6480));
    // Keys fill the grid row by row: key 37 gets column 37 % 5 = 2 and row 37 / 5 = 7, thus 1795,
    // 4215. The PirroKey itself is numbered from 1, while the handlers and PirroBtn count from 0.
    for (int k = 0; k < kKeys; ++k) {
        auto *b = new orvo::widgets::PirroKey(k + 1, Frame2);
        b->setObjectName(QStringLiteral("PirroBtn_%1").arg(k));
        b->setGeometry(TwipsGeometry(kColumns[k % 5], kRows[k / 5], 525, 315));
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, k] { PirroBtn_Click(k); });
        PirroBtn[static_cast<std::size_t>(k)] = b;
    }

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    // This place lies to the right of the 4220 twips wide window; ShowPalette later moves both
    // frames to the same spot under the tabs.
    Frame1->setGeometry(TwipsGeometry(4560, 480, 4095, 6500));
    Frame1->hide();
    const char *titles[] = {"Code Group", "Overlay", "Tolvane Model"};
    const QRect frames[] = {TwipsGeometry(547, 240, 3000, 1600), TwipsGeometry(547, 2520, 3000, 1000),
                            TwipsGeometry(547, 4200, 3000, 1000)};
    for (int i = 0; i < 3; ++i) {
        auto *g = new QGroupBox(QString::fromLatin1(titles[i]), Frame1);
        g->setObjectName(QStringLiteral("Pirrofrm1_%1").arg(i));
        g->setGeometry(frames[i]);
        Pirrofrm1[static_cast<std::size_t>(i)] = g;
    }
    for (int i = 0; i < 2; ++i) {
        auto *c = new QComboBox(Pirrofrm1[0]);
        c->setObjectName(QStringLiteral("PirroGroup_%1").arg(i));
        c->setGeometry(TwipsGeometry(1237, i == 0 ? 400 : 1000, 525, 315));
        for (int d = 0; d < 16; ++d)
            c->addItem(QString::number(d, 16).toUpper());
        // Adding the first item selects it, so the choice is cleared again, and before the signal
        // is connected, so that PirroGroup_Click does not run for a half-built form.
        c->setCurrentIndex(-1);
        connect(c, &QComboBox::currentIndexChanged, this, [this] { PirroGroup_Click(); });
        PirroGroup[static_cast<std::size_t>(i)] = c;
    }
    lblOver = new QLabel(QStringLiteral("A"), Pirrofrm1[1]);
    lblOver->setObjectName(QStringLiteral("lblOver"));
    lblOver->setGeometry(TwipsGeometry(1237, 400, 400, 275));
    lblOver->setAlignment(Qt::AlignCenter);
    lblOver->setFrameShape(QFrame::Box);
    PirroDevice = new QComboBox(Pirrofrm1[2]);
    PirroDevice->setObjectName(QStringLiteral("PirroDevice"));
    PirroDevice->setGeometry(TwipsGeometry(600, 390, 1800, 315));
    PirroDevice->addItems(DeviceModels());
    PirroDevice->setCurrentIndex(-1);
    connect(PirroDevice, &QComboBox::currentIndexChanged, this, [this] { PirroDevice_Click(); });
    cmdDef = new QPushButton(QStringLiteral("Default Values"), Frame1);
    cmdDef->setObjectName(QStringLiteral("cmdDef"));
    cmdDef->setGeometry(TwipsGeometry(547, 5895, 3000, 315));
    connect(cmdDef, &QPushButton::clicked, this, &FrmPirro::cmdDef_Click);
    // Connected last because adding the first tab already emits currentChanged, and TabStrip_Click
    // uses both frames, which did not exist then.
    connect(TabStrip, &QTabBar::currentChanged, this, &FrmPirro::TabStrip_Click);

    // Needs the widgets and their connections in place: it selects entries and relies on the model
    // handler to set the overlay letter.
    Form_Load();
}

// Defined here because the header merely declares CPirroWarning, and the unique_ptr needs the
// complete type to delete it.
FrmPirro::~FrmPirro() = default;

FrmPirro *FrmPirro::ShowPalette(QWidget *mainWindow)
{
    return orvo::trapped(kModule, "ShowPalette", static_cast<FrmPirro *>(nullptr), [&]() -> FrmPirro * {
        QPointer<FrmPirro> &w = theWindow();
        if (!w)
            w = new FrmPirro(mainWindow);
        const ProgramSettings &s = ProgramSettings::Instance();
        // Runs for a window that is already open too. The saved place is written in
        // Form_QueryUnload on closing, so a palette moved since then is given its earlier place
        // again.
        PlaceTwips(w, s.PirroLeft, s.PirroTop, kWidth, kHeight);
        w->TabStrip->setGeometry(TwipsGeometry(20, 0, 4100, 6980));
        w->Frame2->setGeometry(TwipsGeometry(40, 450, 4050, 6480));
        w->Frame1->setGeometry(TwipsGeometry(40, 450, 4050, 6480));
        // The tab bar lies under the frames: keep it on top to stay clickable.
        w->TabStrip->raise();
        w->TabStrip->setFixedHeight(orvo::widgets::Px(450));
        // The visible frame follows the selected tab, so calling this on an open palette keeps the
        // user on the page in use.
        const bool keys = w->TabStrip->currentIndex() == 0;
        w->Frame2->setVisible(keys);
        w->Frame1->setVisible(!keys);
        w->show();
        w->raise();
        return w.data();
    });
}

void FrmPirro::Form_Load()
{
    orvo::trapped(kModule, "Form_Load", [&] {
        m_Warning = std::make_unique<CPirroWarning>(this);
        // While this is set, selecting the saved model does not apply that model's default group,
        // and PirroGroup_Click stores nothing. Otherwise the saved group positions would be
        // replaced before the two lines that read them.
        m_Loading = true;
        const ProgramSettings &s = ProgramSettings::Instance();
        PlaceTwips(this, s.PirroLeft, s.PirroTop, kWidth, kHeight);
        PirroDevice->setCurrentIndex(modInitialize::PirroModelPosition);
        PirroGroup[0]->setCurrentIndex(modInitialize::PirroGroupFirstPosition);
        PirroGroup[1]->setCurrentIndex(modInitialize::PirroGroupSecondPosition);
        // The group handler returned early during the restore, so the title is brought up to date
        // here.
        UpdateCaption();
        // The keys draw their own caps on the drawn face, so nothing of a
        // button's own background shows.
        loadOverlayPicture();
        const bool keys = TabStrip->currentIndex() == 0;
        Frame2->setVisible(keys);
        Frame1->setVisible(!keys);
        m_Loading = false;
    });
    // Repeated outside the trapped body: a failure in there skips the reset above, and the palette
    // would go on ignoring group changes and model defaults.
    m_Loading = false;
    // Registers a palette constructed directly, without ShowPalette; a second one does not
    // displace the first.
    if (!theWindow())
        theWindow() = this;
}

QString FrmPirro::overlay() const { return lblOver->text(); }

QString FrmPirro::modelName() const { return PirroDevice->currentText(); }

void FrmPirro::PirroBtn_Click(int key)
{
    orvo::trapped(kModule, "PirroBtn_Click", [&] {
        if (m_Busy || key < 0 || key >= kKeys)
            return;
        m_Busy = true;
        // Resets m_Busy on each way out of the body, early returns and exceptions included; a flag
        // left set would make the palette ignore further clicks.
        struct Clear {
            bool &b;
            ~Clear() { b = false; }
        } clear{m_Busy};
        if (!m_Warning || !m_Warning->Continue())
            return;
        if (!hasBaseUnit())
            return;
        const QString low = PirroGroup[0]->currentText(), high = PirroGroup[1]->currentText();
        // The second box holds the high digit: with 3 in the first and A in the second the text is
        // "A3", so group is 163. The title and the component name show the digits in box order
        // instead, as 3A.
        const auto group = static_cast<std::uint8_t>(modGeneral::HexToLong(high + low));
        const bool onA = overlay().compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;
        // Key 15 goes without the repeat part on overlay A but keeps it on another overlay; the
        // list holds key numbers counted from 0.
        const bool withRepeat =
            !(onA && std::find(std::begin(kNoRepeatOnA), std::end(kNoRepeatOnA), key) != std::end(kNoRepeatOnA));
        const QString code =
            modGeneral::HexToChars(modVarnet::BuildPirroKeyCode(group, static_cast<std::uint8_t>(key), withRepeat));
        // The value returned here both cuts the code bytes and becomes CodeLen, so the two must
        // stay together.
        const std::int32_t length = modVarnet::VerifyPenhalloFormat(code);
        if (!ProjectIsOpen())
            return;
        orvo::model::OrvoCommandData record;
        record.Brand = field20(QString::fromLatin1(modVarnet::kOwnBrand));
        // Model BD-310 on overlay A with the boxes at 3 and A gives "BD-310~A,3A", 11 characters,
        // which field20 fills up with nine blanks.
        record.Component = field20(modelName() + QLatin1Char('~') + overlay() + QLatin1Char(',') + low + high);
        record.Name = field20(KeyLabel(key, overlay()));
        // Each character of the code stands for one byte, so it goes through the single-byte code
        // page; a multi-byte encoding such as UTF-8 would change the values above 127.
        const QByteArray bytes = orvo::platform::toCp1252(code.left(length));
        record.CodeBytes.assign(bytes.begin(), bytes.end());
        record.CodeLen = length;
        record.CommandType = 1;
        PlaceCommand(record);
    });
}

void FrmPirro::PirroBtn_MouseDown(int key)
{
    orvo::trapped(kModule, "PirroBtn_MouseDown", [&] {
        // Walks the whole grid, not just the pressed key, so that the key highlighted before falls
        // back to the form's normal text colour and level 1.
        for (int k = 0; k < kKeys; ++k) {
            QPushButton *b = PirroBtn[static_cast<std::size_t>(k)];
            const bool pressed = k == key;
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, pressed ? QColor(0x00, 0x00, 0xFF) : palette().color(QPalette::ButtonText));
            b->setPalette(p);
            b->setProperty("HighlightLevel", pressed ? 2 : 1);
        }
    });
}

bool FrmPirro::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        for (int k = 0; k < kKeys; ++k)
            if (watched == PirroBtn[static_cast<std::size_t>(k)]) {
                PirroBtn_MouseDown(k);
                break;
            }
    // The press is passed on, not consumed, because the button still needs it to produce the
    // clicked signal that places the command.
    return QWidget::eventFilter(watched, event);
}

void FrmPirro::PirroDevice_Click()
{
    orvo::trapped(kModule, "PirroDevice_Click", [&] {
        const int index = PirroDevice->currentIndex();
        if (index >= 0) {
            modInitialize::PirroModelPosition = static_cast<std::int16_t>(index);
            // Done during loading as well: the overlay has no saved position of its own here and
            // is derived from the model's defaults.
            lblOver->setText(modVarnet::GetModelDefaults(modelName()).left(1));
            if (!m_Loading)
                ApplyModelDefaults();
        }
        // The group handler updates the title when a digit changes; this call covers a new model
        // with the same group.
        UpdateCaption();
    });
}

void FrmPirro::ApplyModelDefaults()
{
    orvo::trapped(kModule, "ApplyModelDefaults", [&] {
        const QString defaults = modVarnet::GetModelDefaults(modelName());
        // Characters 0, 2 and 3 are read below, as overlay letter, first digit and second digit; a
        // shorter text leaves the current choice alone.
        if (defaults.size() < 4)
            return;
        lblOver->setText(defaults.left(1));
        // A digit that is not among the entries gives -1 and clears the box. The signal of a
        // changed box runs PirroGroup_Click, which stores the new position.
        PirroGroup[0]->setCurrentIndex(PirroGroup[0]->findText(defaults.mid(2, 1)));
        PirroGroup[1]->setCurrentIndex(PirroGroup[1]->findText(defaults.mid(3, 1)));
    });
}

void FrmPirro::cmdDef_Click() { ApplyModelDefaults(); }

void FrmPirro::PirroGroup_Click()
{
    orvo::trapped(kModule, "PirroGroup_Click", [&] {
        if (m_Loading)
            return;
        // A cleared box has index -1, which is not stored, so the last valid position survives.
        if (PirroGroup[0]->currentIndex() >= 0)
            modInitialize::PirroGroupFirstPosition = static_cast<std::int16_t>(PirroGroup[0]->currentIndex());
        if (PirroGroup[1]->currentIndex() >= 0)
            modInitialize::PirroGroupSecondPosition = static_cast<std::int16_t>(PirroGroup[1]->currentIndex());
        UpdateCaption();
    });
}

void FrmPirro::UpdateCaption()
{
    setWindowTitle(QStringLiteral("Pirro+ ") + modelName() + QStringLiteral(" (Code Group ") +
                   PirroGroup[0]->currentText() + PirroGroup[1]->currentText() + QLatin1Char(')'));
}

void FrmPirro::TabStrip_Click()
{
    orvo::trapped(kModule, "TabStrip_Click", [&] {
        if (TabStrip->currentIndex() == 0) {
            Frame1->hide();
            Frame2->show();
            // A model chosen on the options page changes just the letter in lblOver; the face
            // takes up the new legends here, when the keys come back into view.
            loadOverlayPicture();
        } else {
            Frame2->hide();
            Frame1->show();
        }
    });
}

void FrmPirro::loadOverlayPicture()
{
    // The remote's face is drawn with the overlay's legends; no picture file.
    Pirroimg->SetOverlay(overlay());
}

void FrmPirro::Form_QueryUnload()
{
    orvo::trapped(kModule, "Form_QueryUnload", [&] {
        const TwipsRect at = WindowTwips(this);
        ProgramSettings::Instance().PirroLeft = at.Left;
        ProgramSettings::Instance().PirroTop = at.Top;
    });
}

// The position is read while the window still exists; WA_DeleteOnClose has it deleted once the
// close is accepted.
void FrmPirro::closeEvent(QCloseEvent *event)
{
    Form_QueryUnload();
    m_Warning.reset();
    QWidget::closeEvent(event);
}

} // namespace orvo::ir
