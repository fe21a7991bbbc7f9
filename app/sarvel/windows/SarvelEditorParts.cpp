/*
 * Holds the pieces shared by the Sarvel editor windows: widget helpers, number parsing, the delay
 * and repeat boxes, the macro test and the source icons. A count box corrects its text on each
 * change; Enter, a double click or a left press turns that text into command data through Record,
 * which then goes to the placer function or to the drag object. The macro test runs with the
 * windows disabled and reaches the macro tree through an adapter. The icon functions pass source
 * icons between the project, a file and the keypad.
 */
#include "app/sarvel/windows/SarvelEditorParts.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTreeWidget>

#include "app/foundation/CFileDlg.h"
#include "app/model/CBitmap.h"
#include "app/model/CProjectData.h"
#include "app/model/CSarvelSource.h"
#include "app/model/ModelSupport.h"
#include "app/sarvel/model/CSarvelSystemSettings.h"
#include "app/sarvel/model/CSarvelZoneInterface.h"
#include "app/sarvel/controls/kvSarvelKeypad.h"
#include "app/shell/CTreeView.h"
#include "app/shell/MOrvoGlobals.h"
#include "app/shell/kvDragCtrl.h"
#include "platform/ui/AppFolders.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/VbConvert.h"

namespace orvo::sarvel::editor {

namespace {

// Mouse positions come in pixels while drag() is given twips, 1440 to the inch and so 15 to a
// pixel at 96 dpi; 20 pixels become 300.
constexpr int kTwipsPerPixel = 15;

// Hands the watched object's events to a function; true swallows one.
class Filter : public QObject {
public:
    // The watched object is also the parent, so Qt deletes the filter with it and the callers keep
    // no pointer.
    Filter(QObject *watched, std::function<bool(QEvent *)> handle) : QObject(watched), m_Handle(std::move(handle))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override { return m_Handle(event); }

private:
    std::function<bool(QEvent *)> m_Handle;
};

model::CSarvelSource projectSources()
{
    model::CProjectData &project = model::Project();
    return model::CSarvelSource(project.SourceList(), project.IconList());
}

} // namespace

// ---- Looks

void SetTextColour(QWidget *button, std::uint32_t colour)
{
    if (!button)
        orvo::raise(orvo::err::ObjectNotSet);
    button->setProperty("textColour", QVariant::fromValue(colour));
    // Red is in the lowest byte and blue in the third: 0x0000FF becomes #ff0000. The style sheet
    // set from it replaces the one the button had.
    const QColor c(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                   static_cast<int>((colour >> 16) & 0xFF));
    button->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
}

std::uint32_t TextColour(const QWidget *button)
{
    return button ? button->property("textColour").value<std::uint32_t>() : 0;
}

void ShowEnabled(QWidget *w, bool on)
{
    if (!w)
        orvo::raise(orvo::err::ObjectNotSet);
    w->setEnabled(on);
    w->setVisible(on);
}

QGroupBox *NewFrame(QWidget *parent, const QString &name, const QString &title, QRect place)
{
    auto *f = new QGroupBox(title, parent);
    f->setObjectName(name);
    f->setGeometry(place);
    return f;
}

QPushButton *NewButton(QWidget *parent, const QString &name, const QString &text, QRect place)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    return b;
}

// ---- Numbers

bool ReadNumber(const QString &text, double &value)
{
    // Takes an optional sign, digits and a point, with blanks around: "-2.5", ".5" and "3." pass,
    // while an empty text, "-", "1e3" and "1,5" fail and leave value untouched.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (!number.match(text).hasMatch())
        return false;
    value = text.trimmed().toDouble();
    return true;
}

std::uint8_t ToByte(std::int32_t value)
{
    // Raises instead of cutting off the high bits, which would turn 256 into 0.
    if (value < 0 || value > 255)
        orvo::raise(orvo::err::Overflow);
    return static_cast<std::uint8_t>(value);
}

// ---- The macro tree under test

void MacroTestTree::SetDropHighlight(std::int32_t node)
{
    if (QTreeWidget *w = m_Tree.HookedTreeView())
        w->setCurrentItem(m_Tree.Node(node));
}

QString MacroTestTree::NodeText(std::int32_t node) const
{
    const QTreeWidgetItem *n = m_Tree.Node(node);
    return n ? n->text(0) : QString();
}

void MacroTestTree::SetNodeText(std::int32_t node, const QString &text)
{
    if (QTreeWidgetItem *n = m_Tree.Node(node))
        n->setText(0, text);
}

void MacroTestTree::EnsureVisible(std::int32_t node)
{
    if (QTreeWidget *w = m_Tree.HookedTreeView(); w && m_Tree.Node(node))
        w->scrollToItem(m_Tree.Node(node));
}

void MacroTestTree::Refresh()
{
    // Only schedules a repaint; it appears once events are processed.
    if (QTreeWidget *w = m_Tree.HookedTreeView())
        w->viewport()->update();
}

// ---- Delay and repeat boxes

CountBox::CountBox(Kind kind, QWidget *parent, const char *frameName, const QString &title, const char *fieldName,
                   const char *buttonName, Steps steps, Names names, QObject *owner)
    : QObject(owner), m_Kind(kind), m_Steps(steps), m_Names(names)
{
    m_Frame = new QGroupBox(title, parent);
    m_Frame->setObjectName(QLatin1String(frameName));
    m_Field = new QLineEdit(QStringLiteral("1"), m_Frame);
    m_Field->setObjectName(QLatin1String(fieldName));
    m_Field->setAlignment(Qt::AlignCenter);
    m_Field->setGeometry(38, 26, 68, 26);
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(i == 0 ? QStringLiteral("<") : QStringLiteral(">"), m_Frame);
        b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(buttonName)).arg(i));
        b->setGeometry(i == 0 ? 8 : 110, 26, 26, 26);
        connect(b, &QPushButton::clicked, this, [this, i] { step(i); });
        m_Buttons[static_cast<std::size_t>(i)] = b;
    }
    // Connected after the field got its "1", so building the box doesn't run change(). Text pasted
    // with the mouse passes no key filter and is checked only through this connection.
    connect(m_Field, &QLineEdit::textChanged, this, [this] { change(); });
    new Filter(m_Field, [this](QEvent *e) {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(e);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (key->text().isEmpty() && key->key() != Qt::Key_Backspace && !enter)
            return false; // cursor and other keys without a character
        // Backspace and both Enter keys are given the character codes 8 and 13, so one test on the
        // code covers them whatever text the key event carries.
        const std::int32_t code = key->key() == Qt::Key_Backspace ? 8 : enter ? 13 : key->text().at(0).unicode();
        if (code == 13) {
            // The key itself goes on to the field.
            StepLog log = m_Steps(m_Names.keyPress);
            log.step([&] { Place(); });
            return false;
        }
        if (IsKeyCodeNumeric(code))
            return false;
        QApplication::beep();
        return true;
    });
    // Qt delivers an ordinary press before the double click, so a double click on the frame goes
    // through drag() first and Place() afterwards.
    new Filter(m_Frame, [this](QEvent *e) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            Place();
            return true;
        }
        if (e->type() == QEvent::MouseButtonPress) {
            const auto *m = static_cast<QMouseEvent *>(e);
            drag(m->button(), static_cast<float>(m->position().x() * kTwipsPerPixel),
                 static_cast<float>(m->position().y() * kTwipsPerPixel));
            return true;
        }
        return false;
    });
}

bool CountBox::IsKeyCodeNumeric(std::int32_t keyCode)
{
    // Backspace, minus, point and the digits. Each key is judged alone: a minus typed after "1"
    // gets through here, but change() finds "1-" to be no number and puts "1" back.
    return keyCode == 8 || keyCode == 45 || keyCode == 46 || (keyCode >= '0' && keyCode <= '9');
}

void CountBox::change()
{
    StepLog log = m_Steps(m_Names.change);
    log.step([&] {
        double value = 0;
        if (!ReadNumber(m_Field->text(), value)) {
            // Emptying the field also ends here, so "1" returns at once. setText calls change()
            // again through textChanged, and that nested run finds a number and doesn't come back
            // here.
            m_Field->setText(QStringLiteral("1"));
            return;
        }
        // The delay compares its rounded value, the repeat count the number.
        const bool over = m_Kind == Kind::Delay ? platform::CLng(value) > Maximum() : value > Maximum();
        // With a maximum of 10, say, a delay of 10.4 rounds to 10 and stays as typed, while a
        // repeat count of 10.4 is replaced by 10. Zero and negative numbers pass unchanged.
        if (over)
            m_Field->setText(QString::number(Maximum()));
    });
}

void CountBox::step(int index)
{
    StepLog log = m_Steps(m_Names.click);
    log.step([&] {
        double read = 0;
        if (!ReadNumber(m_Field->text(), read))
            orvo::raise(orvo::err::TypeMismatch);
        std::int32_t value = platform::CInt(read);
        // Wraps at both ends: "<" at 1 goes to the maximum, ">" at the maximum goes to 1. A field
        // of 0 or less also jumps to the maximum with "<".
        if (index == 0)
            value = value > 1 ? value - 1 : Maximum();
        else
            value = value < Maximum() ? value + 1 : 1;
        m_Field->setText(QString::number(value));
    });
}

bool CountBox::Record(model::OrvoCommandData &data)
{
    StepLog log = m_Steps(m_Names.record);
    double value = 0;
    if (!ReadNumber(m_Field->text(), value))
        return false;
    // The step's result tells the callers whether data was filled; Place and drag go no further on
    // false. A delay of 2.6 is recorded as 3, one of -1 raises Overflow in ToByte.
    return log.step([&] {
        if (m_Kind == Kind::Delay) {
            MOrvoGlobals::CreateDelayCommand(ToByte(platform::CLng(value)), data);
            return;
        }
        // A count that is no byte makes no command at all.
        const std::uint8_t count = ToByte(platform::CInt(value));
        data.CodeBytes = ByteArray(1, count);
        data.CodeLen = 1;
        data.CommandType = 5;
    });
}

void CountBox::Place()
{
    StepLog log = m_Steps(m_Names.place);
    model::OrvoCommandData data;
    if (!Record(data))
        return;
    log.step([&] {
        if (!m_Place)
            orvo::raise(orvo::err::ObjectNotSet);
        m_Place(data);
    });
}

void CountBox::drag(Qt::MouseButton button, float x, float y)
{
    StepLog log = m_Steps(m_Names.drag);
    if (button != Qt::LeftButton)
        return;
    model::OrvoCommandData data;
    if (!Record(data))
        return;
    log.step([&] {
        shell::CDragDrop *carrier = present(MOrvoGlobals::DragDropObj());
        // The data must be in the carrier before the drag starts; it is the field's value at the
        // moment of the press.
        carrier->SetCommandData(data);
        carrier->StartDragProcess(m_Frame, x, y);
    });
}

CountBoxes NewCountBoxes(QWidget *macroList, CountBox::Steps steps,
                         const std::function<void(model::OrvoCommandData &)> &place, QObject *owner)
{
    // The six names are matched by position: change, click, key press, place, drag and record. A
    // swapped pair would compile and log under the wrong procedure.
    auto *delay = new CountBox(CountBox::Kind::Delay, macroList, "fraDelay", QStringLiteral("Delay"), "TxtDelay",
                               "btnDelay", steps,
                               {"TxtDelay_Change", "btnDelay_Click", "TxtDelay_KeyPress", "fraDelay_DblClick",
                                "fraDelay_MouseDown", "m_GetDelayCmd"},
                               owner);
    delay->Frame()->setGeometry(10, 440, 145, 66);
    delay->SetPlacer(place);
    auto *repeat = new CountBox(CountBox::Kind::Repeat, macroList, "fraRepeatCnt", QStringLiteral("Repeat"),
                                "txtRepeat", "vaBtnRepeat", steps,
                                {"txtRepeat_Change", "vaBtnRepeat_Click", "txtRepeat_KeyPress",
                                 "fraRepeatCnt_DblClick", "fraRepeatCnt_MouseDown", "m_GetRepeatCmd"},
                                owner);
    repeat->Frame()->setGeometry(161, 440, 145, 66);
    repeat->SetPlacer(place);
    return {delay, repeat};
}

// ---- The macro test

namespace {

void testMacro(CountBox::Steps bareSteps, const MacroTest &m)
{
    StepLog log = bareSteps("m_TestMacro");
    bool passed = false;
    log.step([&] {
        CSarvelTestMacro test;
        MacroTestTree tree(*present(m.tree));
        test.SetMacro(m.macro);
        // The test gets the address of a local adapter that exists only inside this step, so
        // TestMacro has to finish with it before returning.
        test.SetTVMacroList(&tree);
        test.SetSystemSettings(&present(m.settings)->TestSettings());
        test.SetActiveSource(present(m.zones)->ActiveSource());
        test.SetActiveZone(m.zones->ActiveZone());
        passed = test.TestMacro();
    });
    if (!passed)
        ui::MsgBox(QStringLiteral("Sarvel Failed to respond."), ui::MsgButtons::OkOnly, ui::MsgIcon::Information);
}

} // namespace

void RunMacroTest(QWidget *button, CountBox::Steps bareSteps, const MacroTest &test)
{
    StepLog log = bareSteps("vaBtnTestIR_Click");
    MOrvoGlobals::EnableGUI(false);
    // Red marks the running test. Each part is a step of its own, so the button turns black again
    // also when the test failed.
    log.step([&] { SetTextColour(button, kRed); });
    log.step([&] { testMacro(bareSteps, test); });
    log.step([&] { SetTextColour(button, kBlack); });
    // Also when the button's own steps failed.
    MOrvoGlobals::EnableGUI(true);
}

// ---- Source icons

void ShowProjectSourceIcons(kvSarvelKeypad &keypad, StepLog &log)
{
    model::CSarvelSource sources = projectSources();
    for (std::int32_t source = 1; source <= 8; ++source)
        log.step([&] {
            // Works in both directions: a project without an icon for the source takes over the
            // one the keypad shows, otherwise the project's icon goes to the keypad. Showing icons
            // can therefore change the project. One step per source lets the others go on after a
            // failure.
            const auto icon = sources.SourceIcon(source);
            if (!icon) {
                const auto shown = present(keypad.SourceIcon(source));
                sources.ModifyIconFromData(source, shown->FileData());
            } else {
                keypad.SetSourceIcon(source, icon);
            }
        });
}

std::optional<QString> ChooseSourceIconFile(QWidget *owner)
{
    CFileDlg dialog;
    dialog.SetDefaultExt(QStringLiteral("bmp"));
    dialog.SetDialogTitle(QStringLiteral("Open"));
    dialog.SetFilter(QStringLiteral("Bitmap File (*.bmp)|*.bmp"));
    dialog.SetFlags(0x281000);
    dialog.SetInitDir(orvo::platform::applicationFolder() + QStringLiteral("/Icons/Sarvel Icons"));
    dialog.SetHwnd(owner);
    if (!dialog.ShowOpen())
        return std::nullopt;
    return dialog.FileName();
}

bool TakeSourceIconFile(kvSarvelKeypad &keypad, std::int32_t source, const QString &file)
{
    model::CSarvelSource sources = projectSources();
    // The project is changed first; if it refuses the file, the keypad keeps its icon.
    if (!sources.ModifyIconfromFile(source, file)) {
        ui::MsgBox(QStringLiteral("This is not a valid Sarvel Icon"), ui::MsgButtons::OkOnly,
                   ui::MsgIcon::Information);
        return false;
    }
    auto bitmap = std::make_shared<model::CBitmap>();
    bitmap->GetBmpInfo(file);
    keypad.SetSourceIcon(source, bitmap);
    return true;
}

bool LoadSourceIconFile(QWidget *owner, kvSarvelKeypad &keypad, std::int32_t source)
{
    const std::optional<QString> file = ChooseSourceIconFile(owner);
    // A cancelled dialog gives false without a message; a refused file shows one.
    return file && TakeSourceIconFile(keypad, source, *file);
}

bool StoreSourceIcon(std::int32_t source, const ByteArray &data)
{
    return projectSources().ModifyIconFromData(source, data);
}

} // namespace orvo::sarvel::editor
