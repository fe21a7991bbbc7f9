#pragma once
// Record layouts of a table and the conversion between the engine's row
// buffer and the file record.
#include <cstdint>

#include "records/KarstRecords.h"

namespace karst2nt {

constexpr std::uint32_t kMaxRecordLength = 16384;

// Alignment class of a column: 2 for the text types, 1 for binary, else its byte width.
std::uint32_t alignmentClass(const karstx::TableColumn &c);
// Bytes a column takes in the file record.
std::uint32_t fileWidthOf(std::uint32_t type, std::uint32_t width, std::uint32_t byteWidth);
// AlignUp: o unchanged when 0 or step 1, else raised to a multiple of min(step, limit).
std::uint32_t alignUp(std::uint32_t o, std::uint32_t step, std::uint32_t limit);
// log2 of the slots per block for a record length L.
std::uint32_t slotShift(std::uint32_t recordLength);

// Fills the column offsets and the table's widths (the engine's _DrvCalcOffsets).
void calcOffsets(karstx::TableHandle &t);

// Every column lies inside a record of length L.
bool columnsFit(const karstx::TableHandle &t, std::uint32_t recordLength);

// Row buffer -> file record (L bytes) and back; swapped: the file has the other byte order.
void encodeRow(const karstx::TableHandle &t, const std::uint8_t *row, std::uint8_t *record, bool swapped);
void decodeRow(const karstx::TableHandle &t, const std::uint8_t *record, std::uint8_t *row, bool swapped);
// One column of the file record into its place in the row buffer.
void decodeColumn(const karstx::TableColumn &c, const std::uint8_t *record, std::uint8_t *row, bool swapped);

} // namespace karst2nt
