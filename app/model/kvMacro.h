#pragma once
// A macro: the ordered commands a key runs, with its ID and the number of
// keys and entries that run it. Every change of order or content is written
// to T5/T6 first; each command that enters or leaves counts one reference
// more or less on its three shared rows.
#include <cstdint>
#include <memory>

#include "app/foundation/CArray.h"
#include "app/store/ProjectRecords.h"

namespace orvo::model {

class KvCommand;

class kvMacro : public std::enable_shared_from_this<kvMacro> {
public:
    // The editors keep a macro to this many commands.
    static constexpr std::int32_t kMaxCommands = 40;

    kvMacro();

    // Appends a copy of each command to the destination, never past 40
    // commands there; failures are logged.
    void Clone(kvMacro &destination);
    // One reference less on every command's rows, the macro's rows deleted,
    // ID 0 and no commands.
    void Clear();
    std::shared_ptr<KvCommand> Command(std::int32_t position) const;
    std::int32_t CommandType(std::int32_t position) const;
    std::int16_t CommandCount() const;
    // Inserts at the position (0 or past the end appends); raises 520, 521,
    // 526, 517 or the engine's code.
    void AddCommand(const std::shared_ptr<KvCommand> &command, std::int16_t position);
    // Removes the command at the position; errors are logged, none raised.
    void RemoveCommand(std::int16_t position);
    std::int16_t ID() const { return m_ID; }
    std::int16_t RefCount() const { return m_RefCount; }

    // Friends of the model.
    MacroData f_GetMacroData() const;
    void f_UpdateEntry(std::int32_t position);
    // Stores at exactly that position (0 appends); no write, no counting.
    // False when the position is refused.
    bool f_AddEntry(const std::shared_ptr<KvCommand> &command, std::int32_t position);
    // ID and reference count from the row; an ID outside 0..32767 is
    // refused with Overflow (raised) and nothing is set.
    void f_Initialize(const MacroData &data);
    void f_RemoveCmdEntry(std::int32_t position);
    void f_UpdateRefCount(std::int32_t action);

private:
    bool m_UpdateCmdPositions();

    std::int16_t m_ID = 0;
    std::int16_t m_RefCount = 0;
    CArray<KvCommand> m_Commands;
};

} // namespace orvo::model
