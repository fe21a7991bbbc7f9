#pragma once
// Databases: create, open, close, drop and the access-mode change, with
// the engine-side forms that also take the event procedure.
#include <cstdint>

#include "records/KarstRecords.h"

namespace karstx {

std::int32_t OpenDatabase(std::int32_t hinst, const char16_t *dbPath, std::int32_t openMode, const char16_t *appName,
                          const char16_t *logPath, const char16_t *transPath, KarstEventProc eventProc,
                          std::int32_t *phdb);
// Frees an open database with its tables and indexes (the handle dies):
// 0, or 1153 when the container's unmount could not make its last changes
// durable (they stay beside it for the next opening).
std::int32_t FreeDatabase(DatabaseHandle *db);
// True when the path names a database reached through a server.
bool IsRemotePath(const char16_t *path);

// Text of the incompatible-index notice sent to the event procedure
// (DBM_USERTEXT) instead of a window.
extern const char16_t kIncompatibleIndexText[];

} // namespace karstx
