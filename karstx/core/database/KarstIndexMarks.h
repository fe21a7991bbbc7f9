#pragma once
// Tables whose indexes may be behind their rows. Before a table is first
// written in an open of its database, its name goes into a mark file
// inside the database; a clean close removes the file. An opening that
// finds the file (a process killed while it wrote) builds the named tables'
// indexes again from their rows before anything reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

// TableHandle::flags: the table is named in the mark file.
inline constexpr std::uint32_t TF_INDEXES_MARKED = 0x20000;

std::u16string IndexMarkPath(const DatabaseHandle *db);
// Names the table in the mark file unless it is there already; 0 or a code.
std::int32_t MarkTableIndexes(TableHandle *table);
// At an opening: rebuilds the indexes of the tables a mark file names (all
// tables when it cannot be read); the file stays until ClearIndexMarks.
std::int32_t RebuildMarkedIndexes(DatabaseHandle *db);
// Removes the mark file once every marked table's indexes agree with its rows.
std::int32_t ClearIndexMarks(DatabaseHandle *db);

// A whole small file of the database (inside its container or beside it).
std::int32_t DbWriteWholeFile(DatabaseHandle *db, const std::u16string &path, const std::vector<unsigned char> &bytes);
std::int32_t DbReadWholeFile(DatabaseHandle *db, const std::u16string &path, std::vector<unsigned char> &bytes);

} // namespace karstx
