#pragma once
// The select parts of client/server replies: table descriptions and the
// heads of selects (rows are in KarstWireRows.h). Like KarstWire.h, only
// the standard library, so that the reply fuzz target reads them too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "karstx/core/remote/KarstWire.h"
#include "karstx/core/remote/KarstWireRows.h"

namespace karstx::wire {

// A table description up to its rows: the reader is left at the first row
// (rowsFollow) so that the caller reads them with its own layout.
struct TableDescription {
    std::u16string name, vardataBase, baseName;
    std::uint32_t flags = 0;
    std::array<std::uint32_t, 8> layout{};
    std::vector<WireColumn> columns; // default values are not sent
    std::uint32_t kind = 0;
    std::uint32_t rowCount = 0;
    bool hasColumnList = false;
    std::vector<std::pair<std::u16string, std::u16string>> columnList; // column, its table (empty: this one)
    std::vector<std::u16string> indexNames;
    bool hasRanges = false;
    RangeSet ranges;
    bool rowsFollow = false;
    std::uint32_t rowsInReply = 0;
};
bool UnpackTableDescription(ReplyReader &r, TableDescription &t);
// Writes one up to its rows; the caller adds rowsInReply rows when rowsFollow.
void PackTableDescription(std::vector<std::uint8_t> &out, const TableDescription &t, bool swap = false);

// The head of a select that a server built (SQL and grouping replies).
struct SelectHeader {
    std::uint32_t kind = 0; // 0 made table, 1 dynamic, other: rows in the reply
    std::uint32_t serverSelectId = 0;
    std::uint32_t serverTableId = 0;
    std::u16string tableName;
};
bool UnpackSelectHeader(ReplyReader &r, SelectHeader &h);
void PackSelectHeader(std::vector<std::uint8_t> &out, const SelectHeader &h, bool swap = false);

// A reply word in the order of a server of either kind.
void PackWordAs(std::vector<std::uint8_t> &out, std::uint32_t word, bool swap);

} // namespace karstx::wire
