#pragma once
// What a new project of each base-unit model holds, row by row: the zones
// with their keypads, pages and keys, the Pirro keys, the default
// amplifier commands and their headers, icons, sources and system data.
// The program keeps these as finished project files; this is what the build
// writes into them.
#include <array>
#include <cstdint>
#include <vector>

#include "app/store/TableWriterSupport.h"

namespace orvo::shell {

// One row: its columns by field number, the texts already padded.
using DefaultRow = TableWriterSupport::Columns;

struct DefaultProjectContent {
    std::int32_t Model = 0;
    // Rows of table n at index n (1 to 20); index 0 stays empty. Table 13
    // holds the project-base row.
    std::array<std::vector<DefaultRow>, 21> Tables;
};

// The four-zone (48) and the eight-zone (96) project; an empty content
// (model 0) for any other model.
DefaultProjectContent DefaultProjectFor(std::int32_t model);

// The two system-data records of a new project of the model (42 bytes for
// the four-zone unit, 205 for the eight-zone unit); empty for another model.
ByteArray DefaultSystemRecord(std::int32_t model);

// The 1-bit 31 x 10 BMP file of source picture n (1 to 4) of a new
// four-zone project, showing "SRC" and n.
ByteArray SourcePicture(std::int32_t source);

} // namespace orvo::shell
