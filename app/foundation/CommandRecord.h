#pragma once
// One command's stored data, a row of the command table T8. The project
// object model owns this record and adds its other fields here; the CRC
// helper reads only the command bytes, the toggle length and the toggle bytes.
#include "app/foundation/ByteArray.h"

#include <cstdint>

struct CommandRecord {
    std::int32_t CmdID = 0;
    std::int32_t CRC = 0; // holds the signed 16-bit GetCmdCRC result
    std::int32_t CmdLen = 0;
    ByteArray CmdBytes;
    std::int32_t ToggleLen = 0;
    ByteArray ToggleBytes;
    std::int32_t CmdType = 0; // the first command byte, set only where a caller asks for it
    std::int32_t RefCount = 0;
};
