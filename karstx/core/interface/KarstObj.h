/*
 * Gives COM callers the engine as one object whose state between calls is mostly held in 32-bit
 * handles. A handle returned through an output pointer is the input of later calls: OpenDb yields
 * hdb, GetTableHandle turns hdb and a name into hTable, SelectRows turns hTable into hselect, and
 * the column reads take hselect. The object itself keeps only a reference count, its aggregation
 * links and the last result code. That code is shared by every thread using the object, while the
 * error record belongs to the calling thread.
 */
#pragma once
// The engine's COM class: a thin frame over the engine operations that
// stores each call's result code, copies text outputs and installs the
// thread's error record.
#include <atomic>
#include <cstdint>

#include "karstx/core/interface/IKarstObj.h"

namespace karstx {

// Both bases are COM interfaces, so one set of IUnknown overrides answers for pointers of either
// kind. Lifetime is by reference count alone: the private destructor keeps the object off the
// stack and stops outside code from deleting it.
class KarstObj final : public IKarstObj, public orvo::com::ISupportErrorInfo {
public:
    // With an outer object the new one is aggregated: its interfaces
    // delegate identity and lifetime to the outer, which holds inner().
    explicit KarstObj(orvo::com::IUnknown *outer = nullptr);
    // Hands out the pointer without adding a reference. The creator needs it because the ordinary
    // IUnknown methods of an aggregated object act on the outer object, not on this one.
    orvo::com::IUnknown *inner() { return &inner_; }
    // A copied Inner would still point at the source object, and a copied count would stand for
    // references nobody holds on the copy.
    KarstObj(const KarstObj &) = delete;
    KarstObj &operator=(const KarstObj &) = delete;

    // IUnknown
    HRESULT QueryInterface(const orvo::com::IID &iid, void **out) override;
    orvo::com::ULONG AddRef() override;
    orvo::com::ULONG Release() override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(const orvo::com::IID &iid) override;

    // IKarstObj
    HRESULT get_m_LastError(std::int32_t *pVal) override;
    HRESULT AddProtocol(std::int32_t hinstance, BSTR protocol_name, BSTR protocol_dll, BSTR init_string) override;
    // Yields the engine instance handle that AddProtocol, CreateDb and OpenDb take. It is
    // unrelated to IClassFactory::CreateInstance, which makes the COM object itself.
    HRESULT CreateInstance(std::int32_t *phinst) override;
    HRESULT CreateDb(std::int32_t hinst, BSTR db_path, BSTR description, BSTR driver_class, std::int32_t options) override;
    // event_proc is a 32-bit integer, whereas ops::OpenDb expects a pointer, which is wider on a
    // 64-bit platform. The operation is therefore given no event procedure from here.
    HRESULT OpenDb(std::int32_t hinst, BSTR db_path, std::int32_t open_mode, BSTR app_name, BSTR log_path, BSTR trans_path, std::int32_t event_proc, std::int32_t *phdb) override;
    HRESULT CloseDb(std::int32_t hdb) override;
    HRESULT DropDb(std::int32_t hdb, std::int32_t options) override;
    HRESULT EngineVersion(BStr *version) override;
    HRESULT RetrieveString(std::int32_t error_code, BStr *str) override;
    // The delimiter arrives as text, but the operation takes a single char16_t, so no more than
    // one character can reach the engine. The same holds for the delimiters of ExportResults,
    // ExportTable and ImportTable, and for lock_mode in LockTable.
    HRESULT CreateTableFromFile(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, BSTR delimiter, std::int32_t *hTable) override;
    HRESULT CreateTable(std::int32_t hdb, BSTR table_name, BSTR columns, std::int32_t options, std::int32_t *hTable) override;
    HRESULT CatalogTable(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, std::int32_t *hTable) override;
    HRESULT AddTime(BSTR original_time, std::int32_t time_type, BSTR operation, BStr *result) override;
    HRESULT ChangeDbAccess(std::int32_t hdb, std::int32_t new_mode) override;
    HRESULT Commit(std::int32_t htrans) override;
    HRESULT CompareTimes(BSTR time1, BSTR time2, std::int32_t type, std::int32_t *result) override;
    HRESULT ComputeRange(BSTR time1, BSTR time2, std::int32_t type, std::int32_t range_units, std::int32_t *range) override;
    HRESULT ConvertTime(std::int32_t timer, std::int32_t type, BStr *result) override;
    HRESULT DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value) override;
    HRESULT DriverVersion(BSTR driver_dll, BStr *driver_class, BStr *version) override;
    HRESULT DropResultsTable(std::int32_t hselect) override;
    HRESULT DropTable(std::int32_t hTable, std::int32_t options) override;
    HRESULT DropTableColumns(std::int32_t hTable, BSTR columns) override;
    // The operation returns its text in a buffer it allocated with std::malloc, so the text has to
    // be copied into result_str before the buffer goes to ops::FreeEngineBuffer. GetResultsString
    // works the same way, while GetSelectColumnString fills a buffer of stated capacity that its
    // caller owns.
    HRESULT ExecuteSQL(std::int32_t hdb, BSTR sql_stmt, std::int32_t *result, BStr *result_str) override;
    HRESULT ExportResults(std::int32_t hresults, BSTR columns, BSTR file_path, std::int32_t options, BSTR delimiter) override;
    HRESULT ExportTable(std::int32_t hTable, BSTR columns, std::int32_t hexp, BSTR file_path, std::int32_t options, BSTR delimiter) override;
    HRESULT FreeExpression(std::int32_t hexp) override;
    HRESULT FreeSelect(std::int32_t hresults) override;
    HRESULT GetResultsString(std::int32_t hresults, std::int32_t row_offset, std::int32_t hex_str, BStr *results_string) override;
    HRESULT GetSecurityToken(std::int32_t hdb, std::int32_t *security_token) override;
    HRESULT GetSelectColumnString(std::int32_t hselect, std::int32_t row_offset, BSTR column_name, std::int32_t hex_str, BStr *data) override;
    // Initialise data before the call: a column type without a VARIANT form leaves it untouched.
    // Code 1054 has two meanings here, no column of that name or a byte column, and 1139 means
    // that several columns share the name.
    HRESULT GetSelectColumn(std::int32_t hselect, std::int32_t row_offset, BSTR column_name, Variant *data) override;
    HRESULT GetTableHandle(std::int32_t hdb, BSTR table_name, std::int32_t *hTable) override;
    HRESULT GetTableRowCount(std::int32_t hTable, std::int32_t hexp, std::int32_t *count) override;
    HRESULT GetTimePeriod(BSTR original, std::int32_t desired_period, BStr *low_end, BStr *high_end) override;
    HRESULT GetWildcards(std::int32_t hdb, BStr *wc_ch, BStr *wc_str) override;
    HRESULT ImportTable(std::int32_t hTable, BSTR file_path, std::int32_t options, BSTR delimiter) override;
    HRESULT LockTable(std::int32_t hTable, BSTR lock_mode) override;
    // The operation's return value is the answer itself, not a result code, so it belongs in
    // action_code and must not be treated as an error. MapTypeString follows the same pattern, but
    // MapColumnType returns a normal result code and its text in a buffer.
    HRESULT MapAction(BSTR action_str, std::int32_t *action_code) override;
    HRESULT MapColumnType(std::int32_t column_type, BStr *type_str) override;
    HRESULT MapTypeString(BSTR column_type_str, std::int32_t *type) override;
    HRESULT PackTable(std::int32_t hTable, std::int32_t options) override;
    HRESULT QueryDAFPath(std::int32_t hdb, BStr *DAF_path) override;
    HRESULT QueryDbDrvClass(BSTR db_path, BStr *driver_class) override;
    HRESULT QueryDbHandle(std::int32_t handle, std::int32_t *hdb) override;
    HRESULT QueryInstanceHandle(std::int32_t handle, std::int32_t *hinstance) override;
    HRESULT QueryResultsTableName(std::int32_t hselect, BStr *table_name) override;
    HRESULT QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *columns) override;
    HRESULT QuerySelectOptions(std::int32_t hselect, std::int32_t *options) override;
    HRESULT QueryTbHandle(std::int32_t handle, std::int32_t *hTable) override;
    HRESULT QuickExpression(std::int32_t hTable, BSTR expression_str, std::int32_t *hexp) override;
    HRESULT RebuildIndex(std::int32_t hdb, BSTR index_name) override;
    HRESULT ReindexTable(std::int32_t hTable) override;
    HRESULT RenameResultsTable(std::int32_t hTable, BSTR new_name) override;
    HRESULT RenameTable(std::int32_t hTable, BSTR new_name) override;
    HRESULT Rollback(std::int32_t htrans) override;
    HRESULT GroupBy(std::int32_t hTable, BSTR functions, BSTR by_group_columns, std::int32_t flags, std::int32_t *hselect) override;
    HRESULT SelectFromResults(std::int32_t hselect, BSTR columns, std::int32_t hexp, std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *phselect) override;
    // The argument order differs from ops::SelectRows, which takes hselect before user. Keep this
    // in mind when forwarding the arguments by position.
    HRESULT SelectRows(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t user, std::int32_t *hselect) override;
    HRESULT SetCaseSensitivity(std::int32_t hdb, std::int32_t sensitive) override;
    HRESULT SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep) override;
    // Both wildcards arrive as texts but the operation takes one char16_t for each, while
    // GetWildcards reads them back as two texts with separate capacities.
    HRESULT SetWildcards(std::int32_t hdb, BSTR wc_ch, BSTR wc_str) override;
    HRESULT ShutdownInstance(std::int32_t hinstance) override;
    HRESULT SortResults(std::int32_t hselect, BSTR columns, std::int32_t options) override;
    HRESULT SortTable(std::int32_t hTable, BSTR columns, std::int32_t options) override;
    HRESULT StartTransaction(std::int32_t hdb, BSTR transaction_name, std::int32_t *htrans) override;
    HRESULT SubtractTime(BSTR original, std::int32_t original_type, BSTR operation, BStr *result) override;
    HRESULT UncatalogTable(std::int32_t hTable, BStr *file_path) override;
    // The engine's HtmlSpec holds 13 pointers and no text of its own, so the strings behind them
    // must stay alive until the operation returns.
    HRESULT InsertHtmlTable(std::int32_t hselect, BSTR template_path, BSTR insertion_tag, BSTR output_path, const karstx_htmlspec *spec) override;
    // The engine fills a ColumnInfo with fixed arrays, which is then carried over into info. A
    // name[32] array holds at most 31 UTF-16 units plus the terminator.
    HRESULT QueryColumnInfo(std::int32_t hTable, BSTR column_name, karstx_colinfo *info) override;
    HRESULT QueryDbInfo(std::int32_t hdb, karstx_dbinfo *info) override;
    HRESULT QueryTableInfo(std::int32_t hTable, karstx_tblinfo *info) override;
    HRESULT ResultsToHtml(std::int32_t hselect, BSTR file_path, karstx_htmlspec *spec) override;
    // Enumeration takes three steps: an Enum call gives a count and a henum, a GetEnum call reads
    // one entry by offset, and FreeEnumHandle ends it. The entry type decides the reader: both
    // index enumerations go with GetEnumIndex, and the table and select column enumerations share
    // GetEnumColumn.
    HRESULT EnumDbIndices(std::int32_t hdb, std::int32_t *count, std::int32_t *henum) override;
    HRESULT GetEnumIndex(std::int32_t henum, std::int32_t offset, karstx_ndxinfo *info) override;
    HRESULT FreeEnumHandle(std::int32_t henum) override;
    HRESULT EnumDbTables(std::int32_t hdb, std::int32_t *count, std::int32_t *henum) override;
    HRESULT GetEnumTable(std::int32_t henum, std::int32_t offset, karstx_tblinfo *info) override;
    HRESULT EnumTableColumns(std::int32_t hTable, std::int32_t *count, std::int32_t *henum) override;
    HRESULT GetEnumColumn(std::int32_t henum, std::int32_t offset, karstx_colinfo *info) override;
    HRESULT EnumSelectColumns(std::int32_t hselect, std::int32_t *count, std::int32_t *henum) override;
    HRESULT EnumTableIndices(std::int32_t hTable, std::int32_t *count, std::int32_t *henum) override;
    HRESULT QuickJoin(std::int32_t hTable, BSTR join_spec, std::int32_t *hjoin) override;
    HRESULT GetLastError(std::int32_t *error_code) override;
    HRESULT QueryHandleType(std::int32_t handle, KarstHandleTypes *handle_type) override;
    HRESULT CreateDS(std::int32_t hTable, std::int32_t *hds) override;
    HRESULT FreeDS(std::int32_t hds) override;
    HRESULT SetDSColumn(std::int32_t hds, BSTR column_name, const Variant *value) override;
    HRESULT SetDSColumnString(std::int32_t hds, BSTR column_name, BSTR value) override;
    HRESULT InsertRow(std::int32_t hds) override;
    HRESULT QuickDS(std::int32_t hTable, BSTR spec, std::int32_t *hds) override;
    HRESULT ClearDS(std::int32_t hds) override;
    // Unlike SelectRows, the operation returns the select handle directly, with 0 for any failure.
    // The 0 says that the call failed but carries no engine code giving the cause.
    HRESULT k_select(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin, BSTR options, std::int32_t limit, std::int32_t *hselect) override;
    // Takes a row id, not the row_offset of the other select reads; ops::QuerySelectRowId turns an
    // offset into an id.
    HRESULT GetSelectBLOB(std::int32_t hselect, std::int32_t rowId, BSTR column_name, ByteArray *blob) override;
    HRESULT k_insert(std::int32_t hTable, BSTR spec) override;
    // The hTable returned here is what DefineTableColumn takes for each column, and what
    // CompleteTableCreation or CancelTableCreation takes to finish or abandon the definition.
    HRESULT StartTableCreation(std::int32_t hdb, BSTR table_name, std::int32_t options, std::int32_t *hTable) override;
    HRESULT DefineTableColumn(std::int32_t hTable, BSTR column_name, std::int32_t type, std::int32_t width, std::int32_t decimal_places) override;
    HRESULT CompleteTableCreation(std::int32_t hTable) override;
    HRESULT CancelTableCreation(std::int32_t hTable) override;
    HRESULT CreateIndex(std::int32_t hTable, BSTR index_name, BSTR columns, std::int32_t unique) override;
    HRESULT GetDSColumn(std::int32_t hds, BSTR column_name, Variant *data) override;
    HRESULT AddJoinTerm(std::int32_t hjoin, BSTR joining_column, std::int32_t hjtable, BSTR jcolumn, BSTR jtable_columns) override;
    HRESULT FreeJoin(std::int32_t hjoin) override;
    HRESULT QuickUpdateBlk(std::int32_t hTable, BSTR update_spec, std::int32_t *hub) override;
    HRESULT AddUpdateAction(std::int32_t hub, BSTR column_name, std::int32_t update_action, const Variant *data) override;
    // The operation also accepts an update procedure, which has no counterpart in this signature,
    // so none is passed.
    HRESULT UpdateRows(std::int32_t hub, std::int32_t hexp, std::int32_t *count) override;
    HRESULT FreeUpdateBlk(std::int32_t hub) override;
    HRESULT CreateUpdateBlk(std::int32_t hTable, std::int32_t *hub) override;
    HRESULT DeleteRows(std::int32_t hTable, std::int32_t hexp, std::int32_t *count) override;
    HRESULT DropIndex(std::int32_t hTable, BSTR index_name) override;

private:
    ~KarstObj();
    // Engine codes must not be returned as they are: they are positive numbers such as 1054, and a
    // positive HRESULT counts as success, so a caller testing for failure would miss the error.
    HRESULT frame(std::int32_t code);

    // The non-delegating IUnknown of an aggregated object.
    class Inner final : public orvo::com::IUnknown {
    public:
        // Only stores the pointer, which matters because the owner is still under construction
        // when this runs.
        explicit Inner(KarstObj *self) : self_(self) {}
        HRESULT QueryInterface(const orvo::com::IID &iid, void **out) override;
        orvo::com::ULONG AddRef() override;
        orvo::com::ULONG Release() override;

    private:
        // Not a counted reference: Inner is a member of the object it points to, so counting it
        // would keep the object alive for ever.
        KarstObj *self_;
    };

    // Starts at 1 for the creator, who must release that reference once an interface has been
    // obtained. It is atomic because the class is registered with the Free threading model, so
    // references may change on several threads at once.
    std::atomic<std::uint32_t> refs_{1};
    // Under the COM aggregation rules the outer object owns this one, so the pointer is held
    // without a reference; counting it would form a cycle that never ends.
    orvo::com::IUnknown *outer_ = nullptr;
    Inner inner_{this};
    // Read and written without ordering: with one object on several
    // threads a thread may see another's code, but never a torn value.
    std::atomic<std::int32_t> m_LastError{0};
};

// The status and error record of a code (S_OK and an empty description
// for 0); installs the record for the calling thread.
HRESULT MakeErrorResult(std::int32_t code);

// The class factory of KarstObj (one per process, never freed).
orvo::com::IClassFactory *karstObjFactory();

} // namespace karstx
