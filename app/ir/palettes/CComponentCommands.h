#pragma once
// The commands of one brand's component file held in memory while the
// palette editor works on one of its components: every command of the
// file in file order (a toggle command one entry), and for the current
// component the list that maps its tree positions to entries. Changes stay
// here until the editor closes and writes the whole file back.
#include "app/foundation/ByteArray.h"
#include "app/ir/palettes/IrRecords.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace modVarnet {

struct BCICommand {
    enum Kind : std::uint8_t { NoCode = 0, Single = 1, Toggle = 2 };

    std::int16_t Count = 0;
    QString Component = QString(kNameWidth, QChar(0)); // as stored
    QString Name = QString(kNameWidth, QChar(0));      // as stored
    std::int16_t Length = 0;
    std::int16_t ToggleLength = 0;
    ByteArray Code = ByteArray(kCodeWidth, 0);
    ByteArray ToggleCode = ByteArray(kCodeWidth, 0);
    std::uint8_t Kind = NoCode;

    // The code and toggle code as far as their lengths go.
    ByteArray CodeBytes() const { return CodeOf(Code, Length); }
    ByteArray ToggleBytes() const { return CodeOf(ToggleCode, ToggleLength); }
};

// One node of the component's tree: its text (the name as stored) and its
// image key ("Cmd", "ToggleCmd", or empty for a command without code).
struct CommandNode {
    QString Text;
    QString Image;
};

class CComponentCommands {
public:
    // Loads the brand's file (creating it empty when missing) and makes
    // brand and component, trimmed and in capitals, g_Brand and
    // g_Component. True when the file holds a usable record of the
    // component. Errors: message 41, false.
    bool ReadCommands(const QString &brand, const QString &component);
    // Adds the command names the component list gives for g_Component;
    // names the component holds, or that the file has no room for, are
    // left out with one message that counts them. Errors reach the caller.
    void CommandSetupNew();
    // Appends a command without code to the array and, when it belongs to
    // g_Component, to the tree positions; a name the component has already
    // gives message 20 and false.
    bool AddNewCommand(const QString &name, const QString &component);
    // The nodes of the current component's tree, in order. Errors: message
    // 41 and the nodes so far.
    std::vector<CommandNode> TreeNodes() const;

    // The entry index (from 1) of tree position (from 1); 0 for none.
    std::int32_t GetCmdIndex(std::int32_t position) const;
    // Entry index (from 1); raises 9 outside the array.
    BCICommand &Cmd(std::int32_t index);
    const BCICommand &Cmd(std::int32_t index) const;
    std::int32_t CmdCount() const { return static_cast<std::int32_t>(m_Cmds.size()); }
    std::int32_t PositionCount() const { return static_cast<std::int32_t>(m_CmdIndex.size()); }
    bool IsEmpty() const { return m_Cmds.empty(); }

    // Clears the entry at tree position and drops the position. Errors:
    // message 41, false.
    bool CmdDeleteBCI(std::int32_t position);
    // Moves the command at tree position from to position to; the
    // component's commands then lead the array. Errors: message 41, false.
    bool SortSuperBCI(std::int32_t from, std::int32_t to);
    // Writes the array back to g_Brand's file (nothing when it is empty).
    // Records the file held beyond the 750 that were read follow
    // unchanged. Errors reach the caller.
    void WriteSuperBCI();
    // Empties the array and the positions.
    void Clear();

    // The bytes a test of the command at tree position sends: its code, or
    // for a toggle command its code and toggle code on alternate tests.
    // A length the checker disagrees with gives a warning and is corrected
    // when the checker gives one. Empty when the position holds no code.
    ByteArray CodeForTest(std::int32_t position);

    // The file the array came from.
    QString FilePath() const { return m_Path; }
    // True when the last read found a file of another layout: it is never
    // written.
    bool FileRefused() const { return m_Refused; }

private:
    // Appends a command without code (name and component as given).
    void append(const QString &name, const QString &component);

    std::vector<BCICommand> m_Cmds;
    std::vector<std::int32_t> m_CmdIndex; // entry indexes from 1
    // Records past the 750th, kept so that writing back loses none.
    std::vector<BCIRecord> m_Beyond;
    QString m_Path;
    bool m_Refused = false;
};

} // namespace modVarnet
