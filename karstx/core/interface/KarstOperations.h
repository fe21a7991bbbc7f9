#pragma once
// The engine operations behind the interface, with their engine-side
// argument lists: handles as 32-bit tokens, texts as zero-terminated UTF-16
// (null allowed), text outputs as buffers with their capacity in characters
// (terminator included), result code 0 or an engine code.
//
// Operations of the databases, tables, rows, transactions, dates, names,
// drivers, protocols and the query engine answer DBERR_NOT_SUPPORTED until
// their code joins the library (KarstPendingOperations.cpp lists them).
#include <cstdint>

#include "platform/com/Variant.h"

namespace karstx::ops {

using Variant = orvo::com::Variant;
using EventProc = void *;  // a database's event procedure; the interface passes none
using UpdateProc = void *; // an update procedure; the interface passes none

// Engine-side structure records (fixed-capacity texts).
struct DbInfo {
    char16_t name[32];
    char16_t description[64];
    char16_t driverClass[16];
    char16_t catalogFile[32];
    char16_t folder[256];
    char16_t tableExt[8];
    char16_t indexExt[8];
    char16_t varDataExt[8];
    std::int32_t tableCount;
    std::int32_t indexCount;
};
struct TableInfo {
    char16_t name[32];
    char16_t dataFile[32];
    std::int32_t recWidth;
    std::int32_t recWidth2;
    std::int32_t structWidth;
    std::int32_t packedWidth;
    std::int32_t columnCount;
    std::int32_t indexedCount;
};
struct ColumnInfo {
    char16_t name[32];
    char16_t name2[32];
    std::int32_t type;
    std::int32_t width;
    std::int32_t dec;
    std::int32_t indexed;
    std::int32_t hTable;
    std::int32_t aggregateFunctions;
    std::int32_t reserved;
};
struct IndexInfo {
    char16_t name[32];
    char16_t name2[32];
    char16_t expression[260];
    char16_t tableName[32];
    std::int32_t unique;
    std::int32_t reserved;
};
// The engine's copy of an HTML table description (13 texts).
struct HtmlSpec {
    const char16_t *columns, *prefix_html, *table_tag, *table_tag_end, *heading_tag, *heading_tag_end, *row_tag,
        *row_tag_end, *cell_tag, *cell_tag_end, *group_by, *total_columns, *sufix_html;
};
// A result column of a select as the value reads need it.
struct SelectColumnRef {
    void *column;
    std::int32_t type;
    std::int32_t byteWidth;
};

// Protocols
std::int32_t AddProtocol(std::int32_t hinst, const char16_t *protocolName, const char16_t *protocolDll, const char16_t *initString);

// Databases
std::int32_t CreateDb(std::int32_t hinst, const char16_t *dbPath, const char16_t *description, const char16_t *driverClass, std::int32_t options);
std::int32_t OpenDb(std::int32_t hinst, const char16_t *dbPath, std::int32_t openMode, const char16_t *appName, const char16_t *logPath, const char16_t *transPath, EventProc eventProc, std::int32_t *phdb);
std::int32_t CloseDb(std::int32_t hdb);
std::int32_t DropDb(std::int32_t hdb, std::int32_t options);
std::int32_t ChangeDbAccess(std::int32_t hdb, std::int32_t newMode);
std::int32_t GetWildcards(std::int32_t hdb, char16_t *wcCh, std::int32_t wcChCapacity, char16_t *wcStr, std::int32_t wcStrCapacity);
std::int32_t SetWildcards(std::int32_t hdb, char16_t wcCh, char16_t wcStr);
std::int32_t SetCaseSensitivity(std::int32_t hdb, std::int32_t sensitive);
std::int32_t QueryDAFPath(std::int32_t hdb, char16_t *dafPath, std::int32_t capacity);
std::int32_t QueryDbDrvClass(const char16_t *dbPath, char16_t *driverClass, std::int32_t capacity);

// Drivers
std::int32_t DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value);
std::int32_t DriverVersion(const char16_t *driverDll, char16_t *driverClass, std::int32_t classCapacity, char16_t *version, std::int32_t versionCapacity);

// Tables
std::int32_t CreateTable(std::int32_t hdb, const char16_t *tableName, const char16_t *columns, std::int32_t options, std::int32_t *hTable);
std::int32_t CatalogTable(std::int32_t hdb, const char16_t *tableName, const char16_t *filePath, std::int32_t options, std::int32_t *hTable);
std::int32_t UncatalogTable(std::int32_t hTable, char16_t *filePath, std::int32_t capacity);
std::int32_t StartTableCreation(std::int32_t hdb, const char16_t *tableName, std::int32_t options, std::int32_t *hTable);
std::int32_t DefineTableColumn(std::int32_t hTable, const char16_t *columnName, std::int32_t type, std::int32_t width, std::int32_t decimalPlaces);
std::int32_t CompleteTableCreation(std::int32_t hTable);
std::int32_t CancelTableCreation(std::int32_t hTable);
std::int32_t DropTable(std::int32_t hTable, std::int32_t options);
std::int32_t DropTableColumns(std::int32_t hTable, const char16_t *columns);
std::int32_t GetTableHandle(std::int32_t hdb, const char16_t *tableName, std::int32_t *hTable);
std::int32_t PackTable(std::int32_t hTable, std::int32_t options);
std::int32_t RenameResultsTable(std::int32_t hTable, const char16_t *newName);
std::int32_t RenameTable(std::int32_t hTable, const char16_t *newName);
std::int32_t LockTable(std::int32_t hTable, char16_t lockMode);
std::int32_t SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep);

// Indexes
std::int32_t CreateIndex(std::int32_t hTable, const char16_t *indexName, const char16_t *columns, std::int32_t unique);
std::int32_t DropIndex(std::int32_t hTable, const char16_t *indexName);
std::int32_t RebuildIndex(std::int32_t hdb, const char16_t *indexName);
std::int32_t ReindexTable(std::int32_t hTable);

// Structure queries and enumerations
std::int32_t QueryColumnInfo(std::int32_t hTable, const char16_t *columnName, ColumnInfo *info);
std::int32_t QueryDbInfo(std::int32_t hdb, DbInfo *info);
std::int32_t QueryTableInfo(std::int32_t hTable, TableInfo *info);
std::int32_t EnumDbIndices(std::int32_t hdb, std::int32_t *count, std::int32_t *henum);
std::int32_t EnumDbTables(std::int32_t hdb, std::int32_t *count, std::int32_t *henum);
std::int32_t EnumTableColumns(std::int32_t hTable, std::int32_t *count, std::int32_t *henum);
std::int32_t EnumSelectColumns(std::int32_t hselect, std::int32_t *count, std::int32_t *henum);
std::int32_t EnumTableIndices(std::int32_t hTable, std::int32_t *count, std::int32_t *henum);
std::int32_t GetEnumIndex(std::int32_t henum, std::int32_t offset, IndexInfo *info);
std::int32_t GetEnumTable(std::int32_t henum, std::int32_t offset, TableInfo *info);
std::int32_t GetEnumColumn(std::int32_t henum, std::int32_t offset, ColumnInfo *info);
std::int32_t FreeEnumHandle(std::int32_t henum);

// Names and column types (answers, not result codes, for MapAction and MapTypeString)
std::int32_t MapAction(const char16_t *actionStr);
std::int32_t MapColumnType(std::int32_t columnType, char16_t *typeStr, std::int32_t capacity);
std::int32_t MapTypeString(const char16_t *columnTypeStr);

// Dates and times
std::int32_t AddTime(const char16_t *originalTime, std::int32_t timeType, const char16_t *operation, char16_t *result, std::int32_t capacity);
std::int32_t SubtractTime(const char16_t *original, std::int32_t originalType, const char16_t *operation, char16_t *result, std::int32_t capacity);
std::int32_t CompareTimes(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t *result);
std::int32_t ComputeRange(const char16_t *time1, const char16_t *time2, std::int32_t type, std::int32_t rangeUnits, std::int32_t *range);
std::int32_t ConvertTime(std::int32_t timer, std::int32_t type, char16_t *result, std::int32_t capacity);
std::int32_t GetTimePeriod(const char16_t *original, std::int32_t desiredPeriod, char16_t *lowEnd, std::int32_t lowCapacity, char16_t *highEnd, std::int32_t highCapacity);

// Transactions
std::int32_t StartTransaction(std::int32_t hdb, const char16_t *transactionName, std::int32_t *htrans);
std::int32_t Commit(std::int32_t htrans);
std::int32_t Rollback(std::int32_t htrans);
// The active transaction of a database (0 when none).
std::int32_t ActiveTransaction(std::int32_t hdb, std::int32_t *htrans);

// Data sets and rows
std::int32_t CreateDS(std::int32_t hTable, std::int32_t *hds);
std::int32_t FreeDS(std::int32_t hds);
std::int32_t ClearDS(std::int32_t hds);
std::int32_t QuickDS(std::int32_t hTable, const char16_t *spec, std::int32_t *hds);
std::int32_t SetDSColumn(std::int32_t hds, const char16_t *columnName, const Variant *value);
std::int32_t SetDSColumnString(std::int32_t hds, const char16_t *columnName, const char16_t *value);
std::int32_t GetDSColumn(std::int32_t hds, const char16_t *columnName, Variant *data);
std::int32_t InsertRow(std::int32_t hds);
std::int32_t k_insert(std::int32_t hTable, const char16_t *spec);
std::int32_t CreateUpdateBlk(std::int32_t hTable, std::int32_t *hub);
std::int32_t QuickUpdateBlk(std::int32_t hTable, const char16_t *updateSpec, std::int32_t *hub);
std::int32_t AddUpdateAction(std::int32_t hub, const char16_t *columnName, std::int32_t updateAction, const Variant *data);
std::int32_t UpdateRows(std::int32_t hub, std::int32_t hexp, UpdateProc updateProc, std::int32_t *count);
std::int32_t FreeUpdateBlk(std::int32_t hub);
std::int32_t DeleteRows(std::int32_t hTable, std::int32_t hexp, std::int32_t *count);
std::int32_t GetTableRowCount(std::int32_t hTable, std::int32_t hexp, std::int32_t *count);

// Select records (the handle checks are done; the reads need the query engine)
std::int32_t QueryResultsTableName(std::int32_t hselect, char16_t *tableName, std::int32_t capacity);
std::int32_t QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *columns);
std::int32_t QuerySelectOptions(std::int32_t hselect, std::int32_t *options);
std::int32_t QuerySelectRowId(std::int32_t hselect, std::int32_t rowOffset, std::int32_t *rowId);

// Query engine
std::int32_t CreateTableFromFile(std::int32_t hdb, const char16_t *tableName, const char16_t *filePath, std::int32_t options, char16_t delimiter, std::int32_t *hTable);
std::int32_t DropResultsTable(std::int32_t hselect);
std::int32_t ExecuteSQL(std::int32_t hdb, const char16_t *sqlStmt, std::int32_t *result, char16_t **resultStr);
std::int32_t ExportResults(std::int32_t hresults, const char16_t *columns, const char16_t *filePath, std::int32_t options, char16_t delimiter);
std::int32_t ExportTable(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, const char16_t *filePath, std::int32_t options, char16_t delimiter);
std::int32_t FreeExpression(std::int32_t hexp);
std::int32_t FreeSelect(std::int32_t hresults);
std::int32_t GetResultsString(std::int32_t hresults, std::int32_t rowOffset, std::int32_t hexStr, char16_t **resultsString);
std::int32_t GetSecurityToken(std::int32_t hdb, std::int32_t *securityToken);
std::int32_t GetSelectColumnString(std::int32_t hselect, std::int32_t rowOffset, const char16_t *columnName, std::int32_t hexStr, char16_t *buffer, std::int32_t capacity);
// Finds a result column by name (1139 shared name, 1054 none).
std::int32_t FindSelectColumn(std::int32_t hselect, const char16_t *columnName, SelectColumnRef *column);
// The select-column read: text types as text, long types as the address of
// a new copy, others as their raw bytes.
std::int32_t ReadSelectColumn(std::int32_t hselect, std::int32_t rowOffset, const SelectColumnRef *column, void *buffer, std::int32_t bufferSize, std::int32_t trim);
// A select value as its VARIANT: whole numbers and reals by their type,
// texts trimmed as the string reads give them, long texts loaded. Byte
// columns give 1054; a type without a VARIANT leaves data as it was.
std::int32_t GetSelectColumn(std::int32_t hselect, std::int32_t rowOffset, const char16_t *columnName, Variant *data);
std::int32_t ImportTable(std::int32_t hTable, const char16_t *filePath, std::int32_t options, char16_t delimiter);
std::int32_t QuickExpression(std::int32_t hTable, const char16_t *expressionStr, std::int32_t *hexp);
std::int32_t GroupBy(std::int32_t hTable, const char16_t *functions, const char16_t *byGroupColumns, std::int32_t flags, std::int32_t *hselect);
std::int32_t SelectRows(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *hselect, std::int32_t user);
std::int32_t SortResults(std::int32_t hselect, const char16_t *columns, std::int32_t options);
std::int32_t SortTable(std::int32_t hTable, const char16_t *columns, std::int32_t options);
std::int32_t InsertHtmlTable(std::int32_t hselect, const char16_t *templatePath, const char16_t *insertionTag, const char16_t *outputPath, const HtmlSpec *spec);
std::int32_t ResultsToHtml(std::int32_t hselect, const char16_t *filePath, const HtmlSpec *spec);
std::int32_t QuickJoin(std::int32_t hTable, const char16_t *joinSpec, std::int32_t *hjoin);
// Returns the select handle, 0 on any failure.
std::int32_t k_select(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin, const char16_t *options, std::int32_t limit);
std::int32_t AddJoinTerm(std::int32_t hjoin, const char16_t *joiningColumn, std::int32_t hjtable, const char16_t *jcolumn, const char16_t *jtableColumns);
std::int32_t FreeJoin(std::int32_t hjoin);
// Releases a text or long value an operation allocated for the caller
// (operations allocate them with std::malloc).
void FreeEngineBuffer(void *buffer);

} // namespace karstx::ops
