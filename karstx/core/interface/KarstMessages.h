#pragma once
// Message texts of the result codes, the message lookup, and the mapping of
// C-runtime error numbers to result codes.
#include <cstdint>

namespace karstx {

// The message of a code into buffer (capacity in characters, terminator
// included): 0, or 1063 for a code outside the table; 1160 for a capacity
// below 2 (buffer untouched). With a null buffer: the message's length.
// Codes beyond the table are asked of the first loaded protocol driver.
std::int32_t RetrieveString(std::int32_t code, char16_t *buffer, std::int32_t capacity);

// The table's text of a code 1000 to 1349 (0 gives the success text), or null.
const char16_t *resultCodeMessage(std::int32_t code);
// The code's name ("DBERR_MEMORY_ALLOC"), or null for codes without one.
const char *resultCodeName(std::int32_t code);

// Engine code of a C-runtime error number.
std::int32_t MapErrnoToDbError(int error);

} // namespace karstx
