#pragma once
// Binding of table drivers: a driver class names a library, which is loaded
// from the engine's own folder (never through the library search path) into
// one of the instance's four driver slots, and its procedures are found by
// name. Databases of one class share the slot.
#include <cstdint>
#include <string>

#include "karstx/core/base/DriverSlot.h"
#include "records/KarstRecords.h"

namespace karstx {

struct EngineInstance;

// Procedure ids of the slot's table.
enum DriverProcId : int {
    DRV_CREATE_DB_TABLE = 1, DRV_QUERY_TABLE_SIZE, DRV_OPEN_DB_TABLE, DRV_CLOSE_DB_TABLE, DRV_APPEND_RECORD,
    DRV_READ_RECORD, DRV_WRITE_RECORD, DRV_DELETE_RECORD, DRV_FLUSH_DB_TABLE, DRV_QUERY_TABLE_FILE,
    DRV_CREATE_INDEX, DRV_BUILD_KEY, DRV_CONVERT_TO_DOUBLE, DRV_ALLOC_KEY, DRV_FREE_KEY, DRV_OPEN_INDEX,
    DRV_CLOSE_INDEX, DRV_ADD_KEY, DRV_DELETE_KEY, DRV_FIND_RECORD, DRV_CURRENT_KEY, DRV_NEXT_KEY,
    DRV_PREVIOUS_KEY, DRV_FLUSH_INDEX, DRV_TOP_INDEX, DRV_BOTTOM_INDEX, DRV_INDEX_RECORD, DRV_CREATE_VARDATA,
    DRV_OPEN_VARDATA, DRV_ADD_VARDATA_ITEM, DRV_REMOVE_VARDATA_ITEM, DRV_QUERY_VARDATA_SIZE,
    DRV_RETRIEVE_VARDATA_ITEM, DRV_CLOSE_VARDATA, DRV_WIDEST_TABLE_COLUMN, DRV_CLOSE_OLDEST_FILE,
    DRV_QUERY_EXTENSIONS, DRV_QUERY_INDEX_FILE, DRV_CALC_OFFSETS, DRV_WRITE_VARDATA_ITEM, DRV_PACK_TABLE,
    DRV_UNINDEX_RECORD, DRV_VERSION, DRV_QUERY_CAPABILITY, DRV_RECALL_RECORD, DRV_WRITE_BIN_VARDATA_ITEM,
    DRV_ADD_BIN_VARDATA_ITEM, DRV_QUERY_BIN_VARDATA_SIZE, DRV_RETRIEVE_BIN_VARDATA_ITEM, DRV_FREE_MEM_TABLE,
    QFS_OPEN = 101, QFS_CREAT, QFS_CLOSE, QFS_DESTROY, QFS_FILELENGTH, QFS_GETERRNO, QFS_LSEEK, QFS_MKFS,
    QFS_MOUNT, QFS_READ, QFS_RENAME, QFS_STAT, QFS_TELL, QFS_UMOUNT, QFS_WRITE, QFS_ACCESS, QFS_REMOVE,
    QFS_SYNC, QFS_FINDFIRST, QFS_FINDNEXT, QFS_FINDCLOSE, QFS_GATHER,
    // Optional, as the container's are: a driver without it is bound all the same.
    DRV_SEEK_KEY = 123,
};

// The export name of a procedure id, or null for an unknown id.
const char *DriverProcedureName(int id);

// Library file of a driver class (case ignored): "libkarst2nt.so" for
// "karst2"; "unknown" for a class outside the table.
const char16_t *LibraryForClass(const char16_t *driverClass);
std::int32_t MaxFileNameLength(const char16_t *driverClass);

// The folder of the loaded engine library (or program), ending in '/'.
std::string EngineFolder();
// A bare library name resolved into the engine's folder; a name with a
// folder is kept as it is.
std::string ResolveDriverPath(const char16_t *libraryName);

// The procedure of an id in a loaded module; ok is false for an unknown
// id or a missing export.
void *GetDriverProcedure(void *module, int id, bool *ok);

// Binds the database to a slot of its instance: 0, 1011, 1137 or 1138.
std::int32_t BindDriver(DatabaseHandle *db, const char16_t *libraryName);
// The same for a slot array alone (four slots), guarded by the caller.
std::int32_t BindDriverSlot(DriverSlot *slots, const char16_t *libraryName, DriverSlot **bound);

void LoadDriverCapabilities(DatabaseHandle *db);

// Interface methods.
std::int32_t DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value);
std::int32_t DriverVersion(const char16_t *driverDll, char16_t *driverClass, char16_t *version); // 32 chars each
std::int32_t EngineVersion(char16_t *version);

// Folder (ending in '/') and file name of a database's catalog or container
// file; extension with its dot, or null to keep the path's own.
std::int32_t ComposeDbFileNames(const char16_t *path, char16_t *folder, char16_t *fileName,
                                const char16_t *extension, int limit);

// A procedure of the database's bound driver, typed; null when unbound.
template <class Fn>
Fn DriverProc(const DatabaseHandle *db, int id)
{
    if (!db || !db->driver || id < 0 || id >= kDriverProcedureIds)
        return nullptr;
    return reinterpret_cast<Fn>(db->driver->procedures[static_cast<std::size_t>(id)]);
}

} // namespace karstx
