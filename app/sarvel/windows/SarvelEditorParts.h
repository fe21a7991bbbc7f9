#pragma once
// Pieces the eight-zone editor windows have in common: button looks, the
// delay and repeat boxes beside the macro tree, the macro tree as the macro
// test walks it, and the keypad's source icons read from, and stored into,
// the project.
#include <QGroupBox>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/foundation/ByteArray.h"
#include "app/link/CSarvelTestMacro.h"
#include "app/model/OrvoCommandData.h"
#include "app/foundation/StepLog.h"

namespace orvo::model {
class kvMacro;
}
namespace orvo::shell {
class CTreeView;
}

namespace orvo::sarvel {

class CSarvelSystemSettings;
class CSarvelZoneInterface;
class kvSarvelKeypad;

namespace editor {

// Button text colours (Windows colour values).
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kBlack = 0;

void SetTextColour(QWidget *button, std::uint32_t colour);
// The colour last given to the button; 0 for none.
std::uint32_t TextColour(const QWidget *button);
// Shows and enables, or hides and disables.
void ShowEnabled(QWidget *w, bool on);
// A frame or a button with its objectName, at its place.
QGroupBox *NewFrame(QWidget *parent, const QString &name, const QString &title, QRect place);
QPushButton *NewButton(QWidget *parent, const QString &name, const QString &text, QRect place);

// A decimal number: an optional sign, digits and an optional point.
bool ReadNumber(const QString &text, double &value);
// The value as one byte; an overflow error outside 0 to 255.
std::uint8_t ToByte(std::int32_t value);

// The macro tree of the window as the macro test selects its nodes.
class MacroTestTree : public IMacroTestTree {
public:
    explicit MacroTestTree(shell::CTreeView &tree) : m_Tree(tree) {}
    void SetDropHighlight(std::int32_t node) override;
    QString NodeText(std::int32_t node) const override;
    void SetNodeText(std::int32_t node, const QString &text) override;
    void EnsureVisible(std::int32_t node) override;
    void Refresh() override;

private:
    shell::CTreeView &m_Tree;
};

// A box with its frame and its down and up buttons that makes one kind of
// command: the delay (1 to 30 seconds, type 3) or the repeat count (1 to
// 64, type 5). A double click on the frame or Enter in the field places the
// command; a left press on the frame starts dragging it.
class CountBox : public QObject {
public:
    enum class Kind { Delay, Repeat };
    // The procedure names the window logs under.
    struct Names {
        const char *change, *click, *keyPress, *place, *drag, *record;
    };
    using Steps = StepLog (*)(const char *member);

    // Builds the frame (objectName frameName) in parent, the field and the
    // buttons (buttonName_0 down, buttonName_1 up).
    CountBox(Kind kind, QWidget *parent, const char *frameName, const QString &title, const char *fieldName,
             const char *buttonName, Steps steps, Names names, QObject *owner);

    // Where a placed command goes (the environment's palette path).
    void SetPlacer(std::function<void(model::OrvoCommandData &)> place) { m_Place = std::move(place); }

    std::int32_t Maximum() const { return m_Kind == Kind::Delay ? 30 : 64; }
    // The record of the box's command; false when the text is no number or
    // does not fit a byte (logged).
    bool Record(model::OrvoCommandData &data);
    void Place();

    QGroupBox *Frame() const { return m_Frame; }
    QLineEdit *Field() const { return m_Field; }
    QPushButton *Button(int index) const { return m_Buttons[static_cast<std::size_t>(index)]; }

    static bool IsKeyCodeNumeric(std::int32_t keyCode);

private:
    void change();
    void step(int index);
    void drag(Qt::MouseButton button, float x, float y);

    Kind m_Kind;
    Steps m_Steps;
    Names m_Names;
    QGroupBox *m_Frame = nullptr;
    QLineEdit *m_Field = nullptr;
    std::array<QPushButton *, 2> m_Buttons{};
    std::function<void(model::OrvoCommandData &)> m_Place;
};

// The delay and repeat boxes side by side under the macro tree of the
// window's macro list frame; the window logs them through steps.
struct CountBoxes {
    CountBox *delay;
    CountBox *repeat;
};
CountBoxes NewCountBoxes(QWidget *macroList, CountBox::Steps steps,
                         const std::function<void(model::OrvoCommandData &)> &place, QObject *owner);

// What the test button sends: the shown macro, for the active zone and
// source, with the unit's settings, its nodes selected in the tree.
struct MacroTest {
    shell::CTreeView *tree;
    std::shared_ptr<model::kvMacro> macro;
    const CSarvelSystemSettings *settings;
    const CSarvelZoneInterface *zones;
};
// The test button: every window disabled and the button red meanwhile;
// "Sarvel Failed to respond." when the unit did not take the macro. Logged
// through bareSteps as "vaBtnTestIR_Click" and "m_TestMacro".
void RunMacroTest(QWidget *button, CountBox::Steps bareSteps, const MacroTest &test);

// Source icons. The project's icon goes to the keypad; a source without one
// gets the keypad's own picture stored for it. One step per source.
void ShowProjectSourceIcons(kvSarvelKeypad &keypad, StepLog &log);
// The bitmap file the user chose for a source icon; none when cancelled.
std::optional<QString> ChooseSourceIconFile(QWidget *owner);
// The file as the source's icon: true when the project took it (the keypad
// then shows it); "This is not a valid Sarvel Icon" when not.
bool TakeSourceIconFile(kvSarvelKeypad &keypad, std::int32_t source, const QString &file);
// Both: false without a message when the user cancelled.
bool LoadSourceIconFile(QWidget *owner, kvSarvelKeypad &keypad, std::int32_t source);
// A typed icon stored for the source; false when the project refused it.
bool StoreSourceIcon(std::int32_t source, const ByteArray &data);

} // namespace editor
} // namespace orvo::sarvel
