#pragma once
// What a palette, a library, a default builder or a drag hands to an editor
// to place one command: its texts, code and toggle bytes, type and routing.
#include <QString>

#include <cstdint>

#include "app/foundation/ByteArray.h"

namespace orvo::model {

// The routing fields of a command-data record (1-based numbers, 0 = none).
struct RoutingData {
    std::int32_t CurrentZone = 0;
    std::int32_t CurrentSource = 0;
    std::int32_t OutputSource = 0;
    std::int32_t OutputZone = 0;
    std::int32_t SystemPort = 0;
    std::int32_t RouterPort = 0;
    std::int32_t Spare = 0;
    std::int32_t SenseNumber = 0;
    // 0 ordinary; 1, 2 sense trigger tiers; 3, 4 sense power-management tiers.
    std::int32_t RoutingKind = 0;
    std::int32_t CurrentSense = 0;
};

struct OrvoCommandData {
    QString Name;
    QString Brand;
    QString Component;
    ByteArray CodeBytes; // from element 0
    std::int32_t CodeLen = 0;
    ByteArray ToggleBytes;
    std::int32_t ToggleLen = 0;
    std::int32_t CommandType = 0;
    std::int32_t Parameter = 0;
    RoutingData Routing;
};

} // namespace orvo::model
