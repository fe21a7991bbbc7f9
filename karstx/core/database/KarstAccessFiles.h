#pragma once
// Access files (".daf") beside a database: who has it open and how.
#include <cstdint>
#include <string>

#include "records/KarstRecords.h"

namespace karstx {

// The exclusive access-file name of a database ("Home" gives "eome.daf").
std::u16string ExclusiveAccessFileName(const DatabaseHandle *db);
// The database name an access file records, empty when it cannot be read.
std::u16string AccessFileDatabaseName(const std::u16string &path);
// The text an access file holds for an access word ("EXCLUSIVE", ...).
std::u16string AccessFileText(const DatabaseHandle *db, const char16_t *accessWord);

std::int32_t WriteAccessFile(DatabaseHandle *db, std::int32_t mode);
void CountAccessFiles(DatabaseHandle *db, std::int32_t *exclusive, std::int32_t *shared, std::int32_t *view);
std::int32_t CheckOpenUsers(DatabaseHandle *db, std::int32_t mode);
void RemoveStaleAccessFiles(DatabaseHandle *db);
// Deletes one access file of the database (by name) and lets it go.
void RemoveAccessFile(const DatabaseHandle *db, const char16_t *name);
// Deletes the database's access file and clears its name.
void DeleteAccessFile(DatabaseHandle *db);

} // namespace karstx
