#pragma once
// The select parts of client/server replies: rows in row form and table
// descriptions. Like KarstWire.h, only the standard library, so that the
// reply fuzz target reads them too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "karstx/core/remote/KarstWire.h"

namespace karstx::wire {

// A column of a row buffer as the row form needs it: its type, declared
// width, stored bytes and where they lie in the row.
struct RowColumn {
    std::uint32_t type = 0;
    std::uint32_t width = 0;
    std::uint32_t byteWidth = 0;
    std::uint32_t offset = 0;
};

// The row form of a row's columns; long columns go as their item reference.
void PackRowValues(std::vector<std::uint8_t> &out, const std::vector<RowColumn> &columns, const std::uint8_t *row,
                   bool swap = false);
// One row in row form into row (rowBytes long, zeroed first). A column that
// does not fit the row buffer or a reply that ends early fails the reader.
bool UnpackRowValues(ReplyReader &r, const std::vector<RowColumn> &columns, std::uint8_t *row, std::size_t rowBytes);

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
