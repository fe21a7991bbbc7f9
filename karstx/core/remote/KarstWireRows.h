#pragma once
// Rows in row form: the values of one row as a server sends them inside a
// table description or a select's rows, and as the client sends the rows
// of a results view. Long columns travel as their 4-byte item reference.
//
// Only the standard library: the fuzz target links this file alone.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "karstx/core/remote/KarstWire.h"

namespace karstx::wire {

// Where one column's value lies in a row buffer.
struct RowColumn {
    std::uint32_t type = 0;      // column type code 1 to 23
    std::uint32_t width = 0;     // declared width (characters of a text type)
    std::uint32_t byteWidth = 0; // value bytes of a binary column
    std::size_t offset = 0;      // of the value in the row buffer
};

// Bytes a column's value takes in the row buffer (texts: their units and
// a terminator); 0 for a type that contributes nothing.
std::size_t RowValueBytes(const RowColumn &column);

// Reads one row into `row` (rowSize bytes). A value that would not fit in
// the row buffer, or a reply that ends early, fails the reader.
bool UnpackRowValues(ReplyReader &r, const RowColumn *columns, std::size_t count, std::uint8_t *row,
                     std::size_t rowSize);
// A row count, then that many rows of rowWidth bytes each; a count that
// the rest of the reply cannot hold is refused before anything is made.
bool UnpackRowList(ReplyReader &r, const RowColumn *columns, std::size_t count, std::size_t rowWidth,
                   std::vector<std::vector<std::uint8_t>> &rows);
// Writes one row from `row` (rowSize bytes), in the other byte order when
// swap is set (a server's side).
void PackRowValues(std::vector<std::uint8_t> &out, const RowColumn *columns, std::size_t count,
                   const std::uint8_t *row, std::size_t rowSize, bool swap = false);

} // namespace karstx::wire
