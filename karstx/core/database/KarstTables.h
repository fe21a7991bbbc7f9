#pragma once
// Table definition and maintenance inside the engine: the column
// specification grammar, the reserving of table files, local creation and
// the destruction of a table record with its files.
#include <cstdint>
#include <string>
#include <vector>

#include "records/KarstRecords.h"

namespace karstx {

// One column of a parsed specification (the default is empty when none).
struct ColumnSpec {
    TableColumn column;
    bool hasDefault;
    std::u16string defaultValue;
};

// Parses a column specification text: 0 or the grammar's code.
std::int32_t ParseColumnSpecification(const char16_t *text, std::vector<ColumnSpec> *columns);
// The widths of a column of a type (as DefineTableColumn sets them).
void SetColumnWidths(TableColumn *column, std::uint32_t type, std::int32_t width, std::int32_t decimals);
// The specification of a table's columns, with " default '...'" for the
// columns that have one when withDefaults is set.
std::u16string ColumnSpecificationOf(const TableHandle *table, bool withDefaults, const std::vector<bool> *keep = nullptr);

// Reserves a new file from a base name and extension in the database's
// folder or container: 0 or 1135; fileName 32, path 256 characters.
std::int32_t ReserveDbFile(DatabaseHandle *db, const char16_t *baseName, const char16_t *extension,
                           char16_t *fileName, char16_t *path);

// Local table creation from a specification (no catalog lock, no checks of
// the caller); the new table is in the database's list on success.
std::int32_t CreateLocalTable(DatabaseHandle *db, const char16_t *tableName, const char16_t *columns,
                              std::int32_t options, TableHandle **out);
// A copy of a table record with its columns, defaults, long-column list and
// a semaphore of its own, in no list and without index links; null when
// memory is short.
TableHandle *CloneTableRecord(const TableHandle *table);

// Removes a table from its database, deleting the files options do not keep.
std::int32_t DestroyTable(DatabaseHandle *db, TableHandle *table, std::int32_t options);

// Converts every column default of a table as a data set would: 0, 1324 for
// a default wider than its column, or the conversion's own code.
std::int32_t CheckColumnDefaults(TableHandle *table);

// The automatic unique index over a table's counter column.
std::int32_t MakeCounterIndex(DatabaseHandle *db, TableHandle *table);

// A database of a live handle: 0, the null code or the invalid-handle code.
std::int32_t DatabaseOf(std::int32_t hdb, DatabaseHandle *&db);

// A driver table of a live handle: 0, the null code or the invalid-handle code.
std::int32_t DriverTableOf(std::int32_t hTable, TableHandle *&table);

// A table handle, or a select handle standing for its results table: 0,
// 1111, 1071, or 1203 for a select whose results table was dropped.
std::int32_t TableOrResultsTableOf(std::int32_t hTable, TableHandle *&table);

// Opened for viewing only or read-only.
bool DatabaseReadOnly(const DatabaseHandle *db);

// Common checks: a running transaction of the database.
bool TransactionRunning(const DatabaseHandle *db);

// The checks, in this order, of an operation that changes a database's
// tables or indexes: write access, no transaction, the security flag.
std::int32_t CheckDatabaseChange(const DatabaseHandle *db, std::uint32_t securityFlag);

// The checks, in this order, of taking a table out of its database:
// exclusive access unless it is temporary, no transaction, the drop flag.
std::int32_t CheckTableRemoval(const TableHandle *table, bool temporary);
// The catalog, then the write lock of a table about to be destroyed (which
// ends the table's lock; the caller unlocks the catalog); on failure
// nothing is held.
std::int32_t LockTableForRemoval(TableHandle *table);

// The catalog and a table's write lock, taken together; given back table
// first by release or at the end of the scope.
class CatalogTableLock {
public:
    explicit CatalogTableLock(TableHandle *table);
    ~CatalogTableLock() { release(); }
    CatalogTableLock(const CatalogTableLock &) = delete;
    CatalogTableLock &operator=(const CatalogTableLock &) = delete;

    // 0 or the code of the taking.
    std::int32_t rc() const { return rc_; }
    // The catalog's write result.
    std::int32_t release();
    // Releases and returns the operation's code, else the catalog's.
    std::int32_t finish(std::int32_t rc)
    {
        std::int32_t urc = release();
        return rc ? rc : urc;
    }

private:
    TableHandle *table_;
    bool catalog_ = false, locked_ = false;
    std::int32_t rc_;
};

// The opening checks of an operation that gives a table handle for names
// in a database: the output (cleared), the database handle, the names.
std::int32_t CheckTableNaming(std::int32_t hdb, bool namesGiven, std::int32_t *hTable, DatabaseHandle *&db);

// The opening checks of an operation that makes a table in a database: the
// output, the database handle, both texts, write access and no transaction.
std::int32_t CheckTableMaking(std::int32_t hdb, const char16_t *tableName, const char16_t *text,
                              std::int32_t *hTable, DatabaseHandle *&db);

// DefineTableColumn with a default value text (null for none).
std::int32_t DefineTableColumnWithDefault(std::int32_t hTable, const char16_t *columnName, std::int32_t type,
                                          std::int32_t width, std::int32_t decimalPlaces, const char16_t *defaultValue);

namespace ops {
// The query engine's ALTER ... ADD: appends columns given as a column
// specification text, rebuilding the table (the handle stays valid).
std::int32_t AddTableColumns(std::int32_t hTable, const char16_t *columns);
} // namespace ops

} // namespace karstx
