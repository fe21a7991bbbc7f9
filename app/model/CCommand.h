#pragma once
// One stored command (a T8 row): the bytes the base unit executes, an
// optional toggle code and the number of macro entries that use it.
#include <cstdint>

#include "app/foundation/ByteArray.h"
#include "app/foundation/CommandRecord.h"

namespace orvo::model {

// The record a command travels in between the model, the CRC helper and
// the command writer.
using CmdRecord = CommandRecord;

// Reference-count actions of the writers.
inline constexpr std::int32_t UPDATE_ADD = 51;
inline constexpr std::int32_t UPDATE_SUB = 52;

// A row's count changed through its writer: the writer runs only for the two
// actions, and the count held follows only when exactly one row changed.
template <typename Writer>
void followRefCount(std::int32_t &count, std::int32_t action, Writer &&write)
{
    if (action != UPDATE_ADD && action != UPDATE_SUB)
        return;
    if (write(action) == 1)
        count += action == UPDATE_ADD ? 1 : -1;
}

class CCommand {
public:
    // Byte n (1-based) of the command; 0 for a position outside it.
    std::uint8_t CmdElement(std::int32_t n) const;
    std::int32_t ID() const { return m_ID; }
    std::int32_t CRC() const { return m_CRC; }
    std::int32_t CmdLen() const { return m_CmdLen; }
    ByteArray CmdData() const { return m_CmdData; }
    std::int32_t ToggleCmdLen() const { return m_ToggleCmdLen; }
    ByteArray ToggleData() const { return m_ToggleData; }
    std::int32_t RefCount() const { return m_RefCount; }
    // Every field, with the type taken from the first command byte.
    CmdRecord TesselCmdRecord() const;

    // For placed commands and the command list only.
    void f_Initialize(const CmdRecord &record);
    CmdRecord f_CmdData() const;
    // Has the writer apply UPDATE_ADD or UPDATE_SUB to the row; the count
    // here follows only when exactly one row was updated.
    void f_UpdateRefCount(std::int32_t action);

private:
    std::int32_t m_ID = 0;
    std::int32_t m_CRC = 0;
    std::int32_t m_CmdLen = 0;
    ByteArray m_CmdData;
    std::int32_t m_ToggleCmdLen = 0;
    ByteArray m_ToggleData;
    std::int32_t m_RefCount = 0;
};

} // namespace orvo::model
