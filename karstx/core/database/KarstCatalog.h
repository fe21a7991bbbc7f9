#pragma once
// The catalog (".dbd") of a database: its byte layout, the reader and the
// writer, the catalog lock every structure change takes, the re-reading of
// a catalog another process changed, and the small file layer that sends
// catalog and table-file operations to host files or into the container.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

constexpr std::uint32_t kCatalogSignature = 0x43106510u;
constexpr std::uint32_t kCatalogSignature2 = 0x34015601u;
constexpr std::uint32_t kCatalogHeaderSize = 448;
constexpr std::uint32_t kOldCatalogHeaderSize = 416;
constexpr std::uint32_t kCatalogTableRecordSize = 300;
constexpr std::uint32_t kOldCatalogTableRecordSize = 236;
constexpr std::uint32_t kCatalogColumnRecordSize = 220;
constexpr std::uint32_t kCatalogIndexRecordSize = 432;
constexpr std::uint32_t kOldCatalogIndexRecordSize = 400;
constexpr std::uint32_t kCatalogKeyPartRecordSize = 84;
constexpr std::uint32_t kCatalogHeaderTemporary = 0x2;
inline constexpr char16_t kCatalogVersion[] = u"V4.3";

// Event records of the catalog merge.
struct NewTableInfo {
    std::int32_t table;
    std::int32_t zero;
    const char16_t *tableName;
};
struct NewIndexInfo {
    std::int32_t table;
    std::int32_t unique; // index flags & 2
    const char16_t *indexName;
    const char16_t *keyExpression;
    const char16_t *tableName;
};

// The catalog as bytes: the whole file image of a database record, and the
// reading of an image into an empty record (tables and indexes are made,
// linked and put at the head of their lists). Parse: 0, 1116, 1279, 1308
// or 1094.
std::vector<std::uint8_t> BuildCatalogImage(const DatabaseHandle *db);
std::int32_t ParseCatalogImage(DatabaseHandle *db, const std::uint8_t *bytes, std::size_t size);

// The defaults text of the catalog: sections of key/value pairs.
struct IniSection {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> entries;
};
std::vector<IniSection> ParseIniText(const std::u16string &text);
std::u16string FormatIniText(const std::vector<IniSection> &sections);

std::int32_t LockCatalog(DatabaseHandle *db);
std::int32_t UnlockCatalog(DatabaseHandle *db);
std::int32_t ReadCatalog(DatabaseHandle *db);
std::int32_t WriteCatalog(DatabaseHandle *db);
std::int32_t RefreshCatalog(DatabaseHandle *db, std::int32_t *changed);
std::int32_t MergeCatalog(DatabaseHandle *db, DatabaseHandle *copy, std::int32_t *changed);
std::int32_t FindCatalogFile(DatabaseHandle *db, char16_t *name); // 0 or -1; name 32 chars
void LinkTableColumns(TableHandle *table);
void LinkCatalog(DatabaseHandle *db);
IndexRecord *CloneIndexRecord(const IndexRecord *index);

// Installs the catalog lock into the lock layer's hooks (idempotent).
void InstallCatalogHooks();

// The file layer (container when the database has flag 0x2000).
std::int32_t CatalogSeek(DatabaseHandle *db, std::int32_t offset, std::int32_t origin);
std::int32_t CatalogTell(DatabaseHandle *db);
std::int32_t CatalogRead(DatabaseHandle *db, void *buffer, std::uint32_t count);
std::int32_t CatalogWrite(DatabaseHandle *db, const void *buffer, std::uint32_t count);
std::int32_t CatalogClose(DatabaseHandle *db);
std::int32_t DbFileExists(DatabaseHandle *db, const char16_t *path, std::int32_t mode); // 0 when present
std::int32_t DbRemoveFile(DatabaseHandle *db, const char16_t *path);
// Creates an empty file (in the container or on disk): 0 or -1.
std::int32_t DbCreateEmptyFile(DatabaseHandle *db, const char16_t *path);

// Path of a database file: "/" + name in a container, else folder + name.
std::u16string DbFilePath(const DatabaseHandle *db, const char16_t *fileName);

// Records: lists, registration and release.
void PushTable(DatabaseHandle *db, TableHandle *table);      // regular or temporary list by flag 0x1000
void UnlinkTable(DatabaseHandle *db, TableHandle *table);
void PushIndex(DatabaseHandle *db, IndexRecord *index);
void UnlinkIndex(DatabaseHandle *db, IndexRecord *index);
// Registers a table record as a handle of its database (0 when full).
std::int32_t RegisterTable(TableHandle *table);
// Frees columns, defaults, long-column list and the record itself; releases the handle.
void FreeTableRecord(TableHandle *table);
void FreeIndexRecord(IndexRecord *index);
// Frees every table and index of a record (not the record).
void FreeCatalogRecords(DatabaseHandle *db);
// Long-column list of a table built from its columns (types 2, 19, 20).
std::int32_t BuildLongColumnList(TableHandle *table);

// True when the table is written to the catalog (regular list, not in memory).
bool cataloged(const DatabaseHandle *db, const TableHandle *table);

// Wide-text helpers of the database code.
void SetText(char16_t *field, std::size_t capacity, const std::u16string &text);
std::u16string Text(const char16_t *field, std::size_t capacity);
bool SameName(const char16_t *a, const char16_t *b);

} // namespace karstx
