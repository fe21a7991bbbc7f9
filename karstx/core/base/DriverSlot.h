#pragma once
// One bound table driver of an engine instance: its library, base name and
// procedures by id (1 to 50 for tables, indexes and variable data, 101 to
// 122 for the container file system, 123 for the optional key seek).
#include <array>
#include <cstdint>

namespace karstx {

constexpr int kDriverSlotCount = 4;
constexpr int kDriverProcedureIds = 124;

struct DriverSlot {
    void *module = nullptr; // null: slot free
    char16_t baseName[256] = {};
    std::array<void *, kDriverProcedureIds> procedures{};
};

} // namespace karstx
