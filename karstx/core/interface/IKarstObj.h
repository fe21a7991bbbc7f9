/*
 * Fixes the binary contract between the engine and its callers: the identifiers by which the
 * object is found and a pure virtual class whose declaration order sets each method's place in the
 * vtable. Work passes from call to call as 32-bit handles: one call gives a handle through its
 * last parameter and later calls take it as input. The return value carries the status, so answers
 * come back through pointer parameters. Slot order is not call order; CreateInstance, for example,
 * stands after AddProtocol, which takes an instance handle.
 */
#pragma once
// The engine's one interface, as a caller sees it: IUnknown's three methods
// and 110 methods, each returning S_OK or 0x80040000 | (code + 10000).
// Header only, so that programs using the engine need not link it.
#include <cstdint>

#include "karstx/core/interface/KarstTypes.h"
#include "platform/com/BStr.h"
#include "platform/com/ComBase.h"
#include "platform/com/Variant.h"

namespace karstx {

using orvo::com::BSTR;
using orvo::com::BStr;
using orvo::com::ByteArray;
using orvo::com::HRESULT;
using orvo::com::Variant;

// The CLSID picks the class to create and the IID the interface asked of it. Client programs have
// these values compiled in, so a changed value cuts them off from the object.
constexpr orvo::com::CLSID CLSID_KarstObj{0x3170E385, 0xE2CD, 0x11D3, {0xBE, 0x04, 0x00, 0x50, 0x04, 0xAD, 0x9E, 0x4B}};
// Stands for exactly the method list and order below. Under COM's rules a published interface does
// not change, so another layout needs another IID.
constexpr orvo::com::IID IID_IKarstObj{0x33C77C91, 0xE340, 0x11D3, {0xBE, 0x05, 0x00, 0x50, 0x04, 0xAD, 0x9E, 0x4B}};
// Differs from the IID above only in its first field, 7C82 against 7C91, so the two are easily
// mistaken for each other.
constexpr orvo::com::Guid LIBID_KARSTXLib{0x33C77C82, 0xE340, 0x11D3, {0xBE, 0x05, 0x00, 0x50, 0x04, 0xAD, 0x9E, 0x4B}};
// The ProgID without a version. By COM convention it leads to the current version of the class,
// while the next one, ending in .1, names one particular version.
constexpr const char *kKarstObjProgId = "Karstx.KarstObj";
constexpr const char *kKarstObjVersionedProgId = "Karstx.KarstObj.1";
constexpr const char *kKarstObjClassName = "KarstObj Class";

// IUnknown fills slots 0 to 2, so the methods here start at 3. A compiled caller knows only the
// position: slot 13 lies 52 bytes into the vtable with 4-byte pointers and 104 with 8-byte ones.
// Moving, inserting or removing a method therefore sends old callers to the wrong function with no
// error. As an example of the status, engine code 1135 gives 11135, or 0x2B7F, and is returned as
// 0x80042B7F.
class IKarstObj : public orvo::com::IUnknown {
public:
    // Has the same output as GetLastError in slot 86. Both must stay, since a caller may be bound
    // to either position.
    virtual HRESULT get_m_LastError(std::int32_t *pVal) = 0; // slot 3
    virtual HRESULT AddProtocol(std::int32_t hinstance, BSTR protocol_name, BSTR protocol_dll, BSTR init_string) = 0; // slot 4
    virtual HRESULT CreateInstance(std::int32_t *phinst) = 0; // slot 5
    // Gives no database handle; a caller that wants to work in the new database gets one from
    // OpenDb.
    virtual HRESULT CreateDb(std::int32_t hinst, BSTR db_path, BSTR description, BSTR driver_class, std::int32_t options) = 0; // slot 6
    virtual HRESULT OpenDb(std::int32_t hinst, BSTR db_path, std::int32_t open_mode, BSTR app_name, BSTR log_path, BSTR trans_path, std::int32_t event_proc, std::int32_t *phdb) = 0; // slot 7
    virtual HRESULT CloseDb(std::int32_t hdb) = 0; // slot 8
    virtual HRESULT DropDb(std::int32_t hdb, std::int32_t options) = 0; // slot 9
    virtual HRESULT EngineVersion(BStr *version) = 0; // slot 10
    virtual HRESULT RetrieveString(std::int32_t error_code, BStr *str) = 0; // slot 11
    virtual HRESULT CreateTableFromFile(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, BSTR delimiter, std::int32_t *hTable) = 0; // slot 12
    virtual HRESULT CreateTable(std::int32_t hdb, BSTR table_name, BSTR columns, std::int32_t options, std::int32_t *hTable) = 0; // slot 13
    virtual HRESULT CatalogTable(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, std::int32_t *hTable) = 0; // slot 14
    virtual HRESULT AddTime(BSTR original_time, std::int32_t time_type, BSTR operation, BStr *result) = 0; // slot 15
    virtual HRESULT ChangeDbAccess(std::int32_t hdb, std::int32_t new_mode) = 0; // slot 16
    virtual HRESULT Commit(std::int32_t htrans) = 0; // slot 17
    virtual HRESULT CompareTimes(BSTR time1, BSTR time2, std::int32_t type, std::int32_t *result) = 0; // slot 18
    virtual HRESULT ComputeRange(BSTR time1, BSTR time2, std::int32_t type, std::int32_t range_units, std::int32_t *range) = 0; // slot 19
    virtual HRESULT ConvertTime(std::int32_t timer, std::int32_t type, BStr *result) = 0; // slot 20
    virtual HRESULT DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value) = 0; // slot 21
    virtual HRESULT DriverVersion(BSTR driver_dll, BStr *driver_class, BStr *version) = 0; // slot 22
    virtual HRESULT DropResultsTable(std::int32_t hselect) = 0; // slot 23
    virtual HRESULT DropTable(std::int32_t hTable, std::int32_t options) = 0; // slot 24
    // No slot takes columns to add to a finished table. The engine's ops::AddTableColumns serves
    // the query engine's ALTER ... ADD instead, and SQL text enters through ExecuteSQL.
    virtual HRESULT DropTableColumns(std::int32_t hTable, BSTR columns) = 0; // slot 25
    virtual HRESULT ExecuteSQL(std::int32_t hdb, BSTR sql_stmt, std::int32_t *result, BStr *result_str) = 0; // slot 26
    virtual HRESULT ExportResults(std::int32_t hresults, BSTR columns, BSTR file_path, std::int32_t options, BSTR delimiter) = 0; // slot 27
    // Here hexp stands between columns and file_path, unlike in ExportResults. A literal 0
    // converts to a null BSTR as well as to a handle, so a call with shifted zeros can still
    // compile.
    virtual HRESULT ExportTable(std::int32_t hTable, BSTR columns, std::int32_t hexp, BSTR file_path, std::int32_t options, BSTR delimiter) = 0; // slot 28
    virtual HRESULT FreeExpression(std::int32_t hexp) = 0; // slot 29
    virtual HRESULT FreeSelect(std::int32_t hresults) = 0; // slot 30
    virtual HRESULT GetResultsString(std::int32_t hresults, std::int32_t row_offset, std::int32_t hex_str, BStr *results_string) = 0; // slot 31
    virtual HRESULT GetSecurityToken(std::int32_t hdb, std::int32_t *security_token) = 0; // slot 32
    virtual HRESULT GetSelectColumnString(std::int32_t hselect, std::int32_t row_offset, BSTR column_name, std::int32_t hex_str, BStr *data) = 0; // slot 33
    virtual HRESULT GetSelectColumn(std::int32_t hselect, std::int32_t row_offset, BSTR column_name, Variant *data) = 0; // slot 34
    virtual HRESULT GetTableHandle(std::int32_t hdb, BSTR table_name, std::int32_t *hTable) = 0; // slot 35
    virtual HRESULT GetTableRowCount(std::int32_t hTable, std::int32_t hexp, std::int32_t *count) = 0; // slot 36
    virtual HRESULT GetTimePeriod(BSTR original, std::int32_t desired_period, BStr *low_end, BStr *high_end) = 0; // slot 37
    virtual HRESULT GetWildcards(std::int32_t hdb, BStr *wc_ch, BStr *wc_str) = 0; // slot 38
    virtual HRESULT ImportTable(std::int32_t hTable, BSTR file_path, std::int32_t options, BSTR delimiter) = 0; // slot 39
    // The mode is a text here, but ops::LockTable takes a single character, so a call passed on to
    // it has to pick one.
    virtual HRESULT LockTable(std::int32_t hTable, BSTR lock_mode) = 0; // slot 40
    virtual HRESULT MapAction(BSTR action_str, std::int32_t *action_code) = 0; // slot 41
    virtual HRESULT MapColumnType(std::int32_t column_type, BStr *type_str) = 0; // slot 42
    virtual HRESULT MapTypeString(BSTR column_type_str, std::int32_t *type) = 0; // slot 43
    virtual HRESULT PackTable(std::int32_t hTable, std::int32_t options) = 0; // slot 44
    virtual HRESULT QueryDAFPath(std::int32_t hdb, BStr *DAF_path) = 0; // slot 45
    virtual HRESULT QueryDbDrvClass(BSTR db_path, BStr *driver_class) = 0; // slot 46
    virtual HRESULT QueryDbHandle(std::int32_t handle, std::int32_t *hdb) = 0; // slot 47
    virtual HRESULT QueryInstanceHandle(std::int32_t handle, std::int32_t *hinstance) = 0; // slot 48
    virtual HRESULT QueryResultsTableName(std::int32_t hselect, BStr *table_name) = 0; // slot 49
    virtual HRESULT QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *columns) = 0; // slot 50
    virtual HRESULT QuerySelectOptions(std::int32_t hselect, std::int32_t *options) = 0; // slot 51
    virtual HRESULT QueryTbHandle(std::int32_t handle, std::int32_t *hTable) = 0; // slot 52
    virtual HRESULT QuickExpression(std::int32_t hTable, BSTR expression_str, std::int32_t *hexp) = 0; // slot 53
    virtual HRESULT RebuildIndex(std::int32_t hdb, BSTR index_name) = 0; // slot 54
    virtual HRESULT ReindexTable(std::int32_t hTable) = 0; // slot 55
    virtual HRESULT RenameResultsTable(std::int32_t hTable, BSTR new_name) = 0; // slot 56
    virtual HRESULT RenameTable(std::int32_t hTable, BSTR new_name) = 0; // slot 57
    virtual HRESULT Rollback(std::int32_t htrans) = 0; // slot 58
    virtual HRESULT GroupBy(std::int32_t hTable, BSTR functions, BSTR by_group_columns, std::int32_t flags, std::int32_t *hselect) = 0; // slot 59
    virtual HRESULT SelectFromResults(std::int32_t hselect, BSTR columns, std::int32_t hexp, std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *phselect) = 0; // slot 60
    // From hexp on come five integers in a row, which the compiler cannot tell apart when they are
    // swapped. k_select in slot 95 takes its options as text and has no user parameter.
    virtual HRESULT SelectRows(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t user, std::int32_t *hselect) = 0; // slot 61
    virtual HRESULT SetCaseSensitivity(std::int32_t hdb, std::int32_t sensitive) = 0; // slot 62
    virtual HRESULT SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep) = 0; // slot 63
    virtual HRESULT SetWildcards(std::int32_t hdb, BSTR wc_ch, BSTR wc_str) = 0; // slot 64
    virtual HRESULT ShutdownInstance(std::int32_t hinstance) = 0; // slot 65
    virtual HRESULT SortResults(std::int32_t hselect, BSTR columns, std::int32_t options) = 0; // slot 66
    virtual HRESULT SortTable(std::int32_t hTable, BSTR columns, std::int32_t options) = 0; // slot 67
    // The transaction handle goes to Commit or Rollback. The checks in KarstTables.h refuse to
    // make or remove tables or change indexes while a transaction of the database runs, so such
    // calls belong before this one or after the transaction's end.
    virtual HRESULT StartTransaction(std::int32_t hdb, BSTR transaction_name, std::int32_t *htrans) = 0; // slot 68
    virtual HRESULT SubtractTime(BSTR original, std::int32_t original_type, BSTR operation, BStr *result) = 0; // slot 69
    virtual HRESULT UncatalogTable(std::int32_t hTable, BStr *file_path) = 0; // slot 70
    // The spec is const here but not in ResultsToHtml, so a caller holding a const spec needs a
    // copy for slot 75.
    virtual HRESULT InsertHtmlTable(std::int32_t hselect, BSTR template_path, BSTR insertion_tag, BSTR output_path, const karstx_htmlspec *spec) = 0; // slot 71
    virtual HRESULT QueryColumnInfo(std::int32_t hTable, BSTR column_name, karstx_colinfo *info) = 0; // slot 72
    virtual HRESULT QueryDbInfo(std::int32_t hdb, karstx_dbinfo *info) = 0; // slot 73
    virtual HRESULT QueryTableInfo(std::int32_t hTable, karstx_tblinfo *info) = 0; // slot 74
    virtual HRESULT ResultsToHtml(std::int32_t hselect, BSTR file_path, karstx_htmlspec *spec) = 0; // slot 75
    // An enumeration gives its count and a handle; entries are then read one by one by offset, and
    // the handle goes back through FreeEnumHandle.
    virtual HRESULT EnumDbIndices(std::int32_t hdb, std::int32_t *count, std::int32_t *henum) = 0; // slot 76
    // The reader has to suit the enumeration, as each fills another structure: index, table or
    // column information. The handles are plain integers, so the compiler accepts a wrong pairing.
    virtual HRESULT GetEnumIndex(std::int32_t henum, std::int32_t offset, karstx_ndxinfo *info) = 0; // slot 77
    virtual HRESULT FreeEnumHandle(std::int32_t henum) = 0; // slot 78
    virtual HRESULT EnumDbTables(std::int32_t hdb, std::int32_t *count, std::int32_t *henum) = 0; // slot 79
    virtual HRESULT GetEnumTable(std::int32_t henum, std::int32_t offset, karstx_tblinfo *info) = 0; // slot 80
    virtual HRESULT EnumTableColumns(std::int32_t hTable, std::int32_t *count, std::int32_t *henum) = 0; // slot 81
    virtual HRESULT GetEnumColumn(std::int32_t henum, std::int32_t offset, karstx_colinfo *info) = 0; // slot 82
    // Has no reader of its own: three readers serve the five enumerations, and the one that fills
    // column information is GetEnumColumn.
    virtual HRESULT EnumSelectColumns(std::int32_t hselect, std::int32_t *count, std::int32_t *henum) = 0; // slot 83
    virtual HRESULT EnumTableIndices(std::int32_t hTable, std::int32_t *count, std::int32_t *henum) = 0; // slot 84
    virtual HRESULT QuickJoin(std::int32_t hTable, BSTR join_spec, std::int32_t *hjoin) = 0; // slot 85
    virtual HRESULT GetLastError(std::int32_t *error_code) = 0; // slot 86
    // Handles of every kind share one integer type, so this is how a caller can ask what a number
    // stands for.
    virtual HRESULT QueryHandleType(std::int32_t handle, KarstHandleTypes *handle_type) = 0; // slot 87
    // The table is fixed here, which is why InsertRow takes only the data set handle. Column
    // values are set between the two calls.
    virtual HRESULT CreateDS(std::int32_t hTable, std::int32_t *hds) = 0; // slot 88
    virtual HRESULT FreeDS(std::int32_t hds) = 0; // slot 89
    virtual HRESULT SetDSColumn(std::int32_t hds, BSTR column_name, const Variant *value) = 0; // slot 90
    virtual HRESULT SetDSColumnString(std::int32_t hds, BSTR column_name, BSTR value) = 0; // slot 91
    virtual HRESULT InsertRow(std::int32_t hds) = 0; // slot 92
    virtual HRESULT QuickDS(std::int32_t hTable, BSTR spec, std::int32_t *hds) = 0; // slot 93
    virtual HRESULT ClearDS(std::int32_t hds) = 0; // slot 94
    virtual HRESULT k_select(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin, BSTR options, std::int32_t limit, std::int32_t *hselect) = 0; // slot 95
    virtual HRESULT GetSelectBLOB(std::int32_t hselect, std::int32_t rowId, BSTR column_name, ByteArray *blob) = 0; // slot 96
    // Takes the row as one text and gives no handle, so the caller has nothing to free, unlike
    // with QuickDS.
    virtual HRESULT k_insert(std::int32_t hTable, BSTR spec) = 0; // slot 97
    // Opens a sequence: DefineTableColumn for the columns, then CompleteTableCreation or
    // CancelTableCreation, each with the handle given here.
    virtual HRESULT StartTableCreation(std::int32_t hdb, BSTR table_name, std::int32_t options, std::int32_t *hTable) = 0; // slot 98
    // Has no parameter for a default value. The column specification grammar can carry one, and so
    // can DefineTableColumnWithDefault inside the engine.
    virtual HRESULT DefineTableColumn(std::int32_t hTable, BSTR column_name, std::int32_t type, std::int32_t width, std::int32_t decimal_places) = 0; // slot 99
    virtual HRESULT CompleteTableCreation(std::int32_t hTable) = 0; // slot 100
    virtual HRESULT CancelTableCreation(std::int32_t hTable) = 0; // slot 101
    virtual HRESULT CreateIndex(std::int32_t hTable, BSTR index_name, BSTR columns, std::int32_t unique) = 0; // slot 102
    virtual HRESULT GetDSColumn(std::int32_t hds, BSTR column_name, Variant *data) = 0; // slot 103
    // Extends an existing join. QuickJoin is the only slot that gives a join handle, so it comes
    // first.
    virtual HRESULT AddJoinTerm(std::int32_t hjoin, BSTR joining_column, std::int32_t hjtable, BSTR jcolumn, BSTR jtable_columns) = 0; // slot 104
    virtual HRESULT FreeJoin(std::int32_t hjoin) = 0; // slot 105
    virtual HRESULT QuickUpdateBlk(std::int32_t hTable, BSTR update_spec, std::int32_t *hub) = 0; // slot 106
    virtual HRESULT AddUpdateAction(std::int32_t hub, BSTR column_name, std::int32_t update_action, const Variant *data) = 0; // slot 107
    virtual HRESULT UpdateRows(std::int32_t hub, std::int32_t hexp, std::int32_t *count) = 0; // slot 108
    virtual HRESULT FreeUpdateBlk(std::int32_t hub) = 0; // slot 109
    // Comes first in use despite its late slot: AddUpdateAction fills the block, UpdateRows
    // applies it and FreeUpdateBlk gives it back.
    virtual HRESULT CreateUpdateBlk(std::int32_t hTable, std::int32_t *hub) = 0; // slot 110
    virtual HRESULT DeleteRows(std::int32_t hTable, std::int32_t hexp, std::int32_t *count) = 0; // slot 111
    virtual HRESULT DropIndex(std::int32_t hTable, BSTR index_name) = 0; // slot 112

protected:
    // Protected, so that a caller cannot delete the object through this interface and has to use
    // Release. It is not virtual because a virtual destructor would add vtable entries that COM
    // callers do not expect.
    ~IKarstObj() = default;
};

} // namespace karstx
