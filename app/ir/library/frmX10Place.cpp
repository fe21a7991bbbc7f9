// The place button of the Marrek editor: the current choice of house, unit
// and function, the selected scene or the scene set-up of every module,
// built as IR codes and placed into the macro being edited.
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/ir/library/X10Codes.h"
#include "app/ir/library/frmX10.h"
#include "app/shell/COrvoEnvironment.h"
#include "app/shell/IBaseUnit.h"
#include "app/shell/MOrvoGlobals.h"
#include "platform/ui/Cp1252.h"

namespace orvo::ir {

namespace {
// Function code of a lstFunc row, with the row number as index, so the order has to follow the
// list. Rows 1 and 4 get only the first half of their toggle here, and row 10 ignores its entry,
// because cmdPlace_Click uses x10fn::Extended there.
constexpr std::array<std::uint8_t, 12> kFuncCodes = {2, 2, 3, 1, 1, 6, 0, 5, 4, 7, 7, 7};
// A cmbMod index, not a module kind: dispRec selects Kind - 7, so index 2 stands for kind 9.
constexpr int kShutterType = 2;

// Goes through code page 1252 so that the lengths set in m_PlaceX10Cmd count single bytes rather
// than the UTF-16 units of a QString.
ByteArray bytesOf(const QString &code)
{
    const QByteArray b = orvo::platform::toCp1252(code);
    return ByteArray(b.begin(), b.end());
}
} // namespace

orvo::shell::COrvoEnvironment *frmX10::environment() const
{
    return m_Env ? m_Env : MOrvoGlobals::OrvoEnvironment();
}

void frmX10::cmdPlace_Click()
{
    orvo::shell::COrvoEnvironment *env = environment();
    if (!env || !env->CurrentBaseUnit() || m_Busy == 1)
        return;
    // Blocks a second click while this one runs. The returns below leave only the lambda, so the
    // reset after it is still reached.
    m_Busy = 1;
    orvo::trappedWith(
        [&] {
            if (m_Func == 11) {
                m_PlaceSceneSetup();
                return;
            }
            if (m_Func == kX10None && m_Unit == kX10None) {
                modGeneral::ShowUserMessage(32);
                return;
            }
            // A list keeps its current row after the selection is cleared, so the row counts only
            // while selected; otherwise entry is -1.
            const int entry = lstFunc->currentItem() && lstFunc->currentItem()->isSelected() ? lstFunc->currentRow() : -1;
            if (entry == 9 && m_Unit > 15) {
                modGeneral::ShowUserMessage(31);
                return;
            }
            if (m_House > 15)
                m_SetHouse(0);
            const auto h = static_cast<std::uint8_t>(optHouse[m_House]->property("Tag").toInt());
            std::uint8_t u = kX10None;
            if (m_Unit < 16)
                u = static_cast<std::uint8_t>(optUnit[m_Unit]->property("Tag").toInt());
            else
                m_Unit = kX10None;
            // Without a chosen function this value stays, and the default case below builds a
            // command from house and unit alone.
            std::uint8_t function = kX10None;
            if (m_Func < 12 && entry >= 0)
                function = kFuncCodes[static_cast<std::size_t>(entry)];
            else
                m_Func = kX10None;

            QString code, toggle;
            const int func = m_Func == kX10None ? -1 : entry;
            // Rows 3 to 6 act on a whole house: their command carries no unit even when one is
            // chosen.
            const bool noUnit = func >= 3 && func <= 6;
            switch (func) {
            case 1:
            case 4: {
                const std::uint8_t second = func == 1 ? x10fn::Off : x10fn::AllLightsOff;
                const std::uint8_t unit = func == 1 ? u : kX10None;
                code = AsTogglePart(CreateIRCmd(h, unit, function, 0, 0));
                toggle = AsTogglePart(CreateIRCmd(h, unit, second, 0, 0));
                // A toggle needs both halves; if the second cannot be built, the first is dropped
                // too and nothing is placed.
                if (toggle.isEmpty())
                    code.clear();
                break;
            }
            case 9: {
                std::uint8_t data = 0, command = 0;
                PresetLevelBytes(slLevel->value(), cmbMod->currentIndex() == kShutterType, data, command);
                code = CreateIRCmd(h, u, function, data, command);
                break;
            }
            case 10: {
                QTreeWidgetItem *node = selectedNode();
                // A selected member stands for its scene, since the command below is built from
                // the scene's tag.
                if (node && node->parent()) {
                    node = node->parent();
                    setTreeSelection(node);
                }
                std::uint8_t data = 0, command = 0;
                if (!node)
                    break;
                const std::uint32_t tag = ItemTag(node);
                if (!SceneCommandBytes(TagKind(tag), TagScene(tag), data, command))
                    break;
                // The house comes from the scene's tag, so the house button chosen in the window
                // has no part in this command.
                code = CreateIRCmd(X10CodeOf(TagHouse(tag)), 0, x10fn::Extended, data, command);
                break;
            }
            default:
                code = CreateIRCmd(h, noUnit ? kX10None : u, function, 0, 0);
                break;
            }
            if (code.isEmpty())
                return;

            const QString letter = optHouse[m_House]->text();
            const QString number = m_Unit < 16 ? optUnit[m_Unit]->text() : QString();
            const QString text = func >= 0 ? lstFunc->item(func)->text() : QString();
            // With house A and unit 1, no function gives "A1", and row 9 showing "Preset Level
            // 50%" gives "A1 Level 50%", since mid(6) drops the word Preset. House-wide rows give
            // the letter and the row text.
            QString name;
            if (func == 10)
                name = text;
            else if (func < 0)
                name = letter + number;
            else if (noUnit || m_Unit == kX10None)
                name = letter + QStringLiteral(" ") + text;
            else if (func == 9)
                name = letter + number + text.mid(6);
            else
                name = letter + number + QStringLiteral(" ") + text;
            m_PlaceX10Cmd(code, toggle, name);
        },
        [](const orvo::TrappedError &) { unexpected("Marrek cmdPlace_Click"); });
    m_Busy = 0;
}

// Builds one command per scene membership in the file, so a module in scenes 1 and 3 gives two.
// The buttons chosen in the window are not consulted.
void frmX10::m_PlaceSceneSetup()
{
    orvo::shell::COrvoEnvironment *env = environment();
    orvo::shell::IBaseUnit *base = env ? env->CurrentBaseUnit() : nullptr;
    if (!base)
        return;
    bool first = true;
    const std::vector<X10Rec> items = m_File.Items();
    for (const X10Rec &rec : items) {
        if (!IsX10Module(rec.Kind))
            continue;
        for (std::int32_t s = 1; s <= 4; ++s) {
            if (rec.Member[static_cast<std::size_t>(s - 1)] != 1)
                continue;
            // A house or unit beyond the buttons stops the set-up here.
            const auto h = static_cast<std::uint8_t>(optHouse.at(rec.House)->property("Tag").toInt());
            // A value past 15 makes at() throw out of both loops to the trap in cmdPlace_Click;
            // nothing here takes back the commands placed before it.
            const auto u = static_cast<std::uint8_t>(optUnit.at(rec.Unit)->property("Tag").toInt());
            std::uint8_t data = 0, command = 0;
            SceneSetupBytes(rec.Kind, s, rec.Level[static_cast<std::size_t>(s - 1)], data, command);
            const QString code = CreateIRCmd(h, u, x10fn::Extended, data, command);
            if (code.isEmpty())
                continue;
            // Keeps a delay between commands: three codes in an empty macro get two delays, while
            // in a macro with commands the first code gets one as well.
            if (!first || base->CurrentCommandCount() > 0)
                base->InsertDelayCommand(1);
            first = false;
            m_PlaceX10Cmd(code, QString(), QStringLiteral("Scenes Setup"));
        }
    }
}

void frmX10::m_PlaceX10Cmd(const QString &code, const QString &toggle, const QString &name)
{
    orvo::shell::COrvoEnvironment *env = environment();
    if (!env || !env->CurrentBaseUnit())
        return;
    model::OrvoCommandData record;
    record.Name = name;
    record.Brand = QStringLiteral("TOLVANE");
    record.Component = QStringLiteral("Marrek");
    record.CodeBytes = bytesOf(code);
    record.CodeLen = static_cast<std::int32_t>(record.CodeBytes.size());
    if (!toggle.isEmpty()) {
        record.ToggleBytes = bytesOf(toggle);
        record.ToggleLen = static_cast<std::int32_t>(record.ToggleBytes.size());
    }
    record.CommandType = 1;
    env->PlaceDBPalCmd(record);
}

} // namespace orvo::ir
