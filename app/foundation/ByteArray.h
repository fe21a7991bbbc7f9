#pragma once
// A byte array as the program passes it around. Arrays here are always
// indexed from 0; where a container numbers its positions from 1, position p
// is element p - 1 of the arrays it hands out.
#include <cstdint>
#include <vector>

using ByteArray = std::vector<std::uint8_t>;
