#pragma once
// One RS-232 input entry of an eight-zone project: an input command number
// (its ID) bound to the macro it runs (T20). Linking a macro counts one
// reference on it.
#include <cstdint>
#include <memory>

#include "app/store/ProjectRecords.h"

namespace orvo::model {

class kvMacro;

class kvRS232 {
public:
    std::int32_t CommandCount() const;
    std::int32_t ID() const { return m_ID; }
    // The entry's macro, created and linked when missing; errors reach the
    // caller with the source "OrvoTovrin.kvRS232.CreateMacro".
    std::shared_ptr<kvMacro> CreateMacro();
    std::shared_ptr<kvMacro> Macro() const { return m_Macro; }
    // Raises 520 or 513, and then changes nothing.
    void SetMacro(const std::shared_ptr<kvMacro> &macro);
    void f_Initialize(const RS232Data &data);

private:
    std::shared_ptr<kvMacro> m_Macro;
    std::int32_t m_ID = 0;
};

} // namespace orvo::model
