#pragma once
// One Pirro key entry: the code of a remote key and the macro it runs. One
// shared T9 row, counted by every zone key index that links it.
#include <cstdint>
#include <memory>

#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvMacro;

class kvPirro {
public:
    // Drops the macro (one reference less) and deletes the row.
    void Clear();
    bool HasCommands() const;
    std::int16_t RefCount() const { return m_RefCount; }
    std::int16_t ID() const { return m_ID; }
    std::int16_t CommandCount() const;
    std::uint8_t CommandCode() const { return m_CommandCode; }
    // Raises 520 or 513, and then changes nothing.
    void SetCommandCode(std::uint8_t code);
    std::shared_ptr<kvMacro> Macro() const { return m_Macro; }
    std::shared_ptr<kvMacro> CreateMacro();
    // Raises 520 (no ID, or a macro without one) or 513, and then changes
    // nothing.
    void SetMacro(const std::shared_ptr<kvMacro> &macro);

    // From a row; an ID outside 16 bits is raised (Overflow).
    void f_Initialize(const PirroData &data);
    PirroData f_GetPirroData() const;
    void f_UpdateRefCount(std::int32_t action);

private:
    std::uint8_t m_CommandCode = 0;
    std::uint8_t m_SecondCode = 0;
    std::shared_ptr<kvMacro> m_Macro;
    std::int16_t m_ID = 0;
    std::int16_t m_RefCount = 0;
};

} // namespace orvo::model
