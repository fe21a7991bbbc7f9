/*
 * Exposes the database engine as a COM object: a method hands its arguments to a function in ops
 * or karstx, moves the outputs into the caller's types, and in most cases ends in frame. frame
 * stores the result code in m_LastError and has MakeErrorResult turn it into an HRESULT with a
 * matching error record. A few methods bypass frame and return S_OK or E_POINTER directly, so for
 * them the outcome is in the output or is not reported. Texts usually pass through zeroed local
 * buffers, records through the copyRecord overloads. Lifetime rests on one counter, refs_, reached
 * through Inner, unless an outer object takes over the reference calls.
 */
#include "karstx/core/interface/KarstObj.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstMessages.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/SelectEngine.h"
#include "platform/com/ErrorInfo.h"

namespace karstx {

using orvo::com::ModuleLock;
using orvo::com::S_OK;

namespace {

constexpr char16_t kEngineVersion[] = u"V4.3";

// Only the first character of some texts reaches the engine.
char16_t firstChar(BSTR s) { return s ? s[0] : 0; }

// A null out is skipped, so callers may first settle on DBERR_NULL_PTR_PARAM and still call this
// unconditionally. A null text becomes an empty one.
void setText(BStr *out, const char16_t *text)
{
    if (out)
        out->assign(text ? std::u16string_view(text) : std::u16string_view());
}

// A text output built in a fixed buffer: copied on success, empty otherwise.
void setResultText(BStr *out, std::int32_t code, const char16_t *buffer)
{
    // The buffer is looked at only on success, so after a failure it may be null or half written.
    setText(out, code == DBSUCCESS ? buffer : u"");
}

// The overloads share one name so that copyEntry and queryRecord can pick the right one from the
// type of the caller's record. A new record type needs its own overload here before either
// template accepts it.
void copyRecord(karstx_dbinfo &to, const ops::DbInfo &from)
{
    to.szDbName = BStr(from.name);
    to.szDescription = BStr(from.description);
    to.szDrvClass = BStr(from.driverClass);
    to.szDbFName = BStr(from.catalogFile);
    to.szDbPath = BStr(from.folder);
    to.szTblExt = BStr(from.tableExt);
    to.szNdxExt = BStr(from.indexExt);
    to.szVDExt = BStr(from.varDataExt);
    to.nTables = from.tableCount;
    to.nIndices = from.indexCount;
}

void copyRecord(karstx_tblinfo &to, const ops::TableInfo &from)
{
    to.szTblName = BStr(from.name);
    // In this record and the next two, the underscored field takes the second value of a pair:
    // here the data file beside the table name, below recWidth2 beside recWidth.
    to._szTblName = BStr(from.dataFile);
    to.recWidth = from.recWidth;
    to._recWidth = from.recWidth2;
    to.structWidth = from.structWidth;
    to.packedWidth = from.packedWidth;
    to.nColumns = from.columnCount;
    // Filled from indexedCount, whereas the database record's field of the same name comes from
    // indexCount.
    to.nIndices = from.indexedCount;
}

void copyRecord(karstx_colinfo &to, const ops::ColumnInfo &from)
{
    to.szColName = BStr(from.name);
    to._szColName = BStr(from.name2);
    to.type = from.type;
    to.width = from.width;
    to.dec = from.dec;
    to.indexed = from.indexed;
    to.hTable = from.hTable;
    to.aggregate_functions = from.aggregateFunctions;
    to.reserved = from.reserved;
}

void copyRecord(karstx_ndxinfo &to, const ops::IndexInfo &from)
{
    to.szNdxName = BStr(from.name);
    to._szNdxName = BStr(from.name2);
    to.szExpression = BStr(from.expression);
    to.szTblName = BStr(from.tableName);
    to.unique = from.unique;
    to.reserved = from.reserved;
}

// An enumeration's entry fills the caller's record only when it exists.
template <class Record, class Info, class Read>
void copyEntry(Info *info, Read read)
{
    // Value-initialised, so a field the read leaves alone is zero rather than stack content.
    // Record must be named at the call; the other two types are deduced.
    Record rec{};
    // With a null info the read is not made at all. The code is dropped here, so a caller of the
    // enumeration methods sees a missing entry only as a record that did not change.
    if (info && read(&rec) == DBSUCCESS)
        copyRecord(*info, rec);
}

// A record query: a failure leaves empty texts and zero numbers, not the
// caller's old values.
template <class Record, class Info, class Read>
std::int32_t queryRecord(Info *info, Read read)
{
    // Unlike copyEntry this reports the code, and it overwrites the caller's record in both cases.
    Record rec{};
    std::int32_t code = info ? read(&rec) : DBERR_NULL_PTR_PARAM;
    // The failure branch copies a fresh Record rather than rec, since a read that failed midway
    // may already have filled part of rec.
    if (info)
        copyRecord(*info, code == DBSUCCESS ? rec : Record{});
    return code;
}

// The result only borrows the character pointers of s, so s must stay alive and unchanged for as
// long as the returned spec is in use. The initialiser is positional: its order has to follow the
// member order of ops::HtmlSpec, not that of karstx_htmlspec.
ops::HtmlSpec engineSpec(const karstx_htmlspec &s)
{
    return {s.columns.c_str(), s.prefix_html.c_str(), s.table_tag.c_str(), s.table_tag_end.c_str(),
            s.heading_tag.c_str(), s.heading_tag_end.c_str(), s.row_tag.c_str(), s.row_tag_end.c_str(),
            s.cell_tag.c_str(), s.cell_tag_end.c_str(), s.group_by.c_str(), s.total_columns.c_str(),
            s.sufix_html.c_str()};
}

// Checks shared by the two reads of a select column.
std::int32_t findSelectColumn(std::int32_t hselect, BSTR column_name, const void *output, ops::SelectColumnRef &col)
{
    // The order of the tests decides which code is reported when several things are wrong: a zero
    // handle together with a null column name gives DBERR_NULL_HSELECT, not DBERR_NULL_PTR_PARAM.
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (!column_name || !output)
        return DBERR_NULL_PTR_PARAM;
    // Whatever code checkHandle gives is replaced by DBERR_INVALID_HSELECT, so the caller sees one
    // code for a handle of the wrong kind.
    if (checkHandle(hselect, HT_HSELECT) != DBSUCCESS)
        return DBERR_INVALID_HSELECT;
    return ops::FindSelectColumn(hselect, column_name, &col);
}

// Size in bytes of the stack buffer for one column value; it is also the upper limit for a
// CT_BINARY value in GetSelectBLOB.
constexpr std::int32_t kSelectValueBuffer = 520;

// The heap copy whose address a long-value read leaves in the buffer.
void *addressIn(const unsigned char *buffer)
{
    void *p = nullptr;
    // Copying the bytes reads the pointer without assuming that the buffer is aligned for one or
    // breaking the aliasing rules.
    std::memcpy(&p, buffer, sizeof p);
    return p;
}

} // namespace

namespace {

// Apart from the success path, which then keeps no registers of its own.
[[gnu::noinline]] HRESULT makeFailureResult(std::int32_t code)
{
    // Zeroed so that the description is an empty text if the lookup writes nothing. The lookup's
    // own code is ignored, because the failure to report is the one passed in.
    char16_t description[260] = {};
    RetrieveString(code, description, 260);
    orvo::com::ErrorRecord record;
    record.guid = CLSID_KarstObj;
    // Built on the first failure and reused by later ones; initialisation of a local static is
    // thread-safe.
    static const BStr source = BStr::fromUtf8(kKarstObjVersionedProgId);
    record.source = source;
    record.description = BStr(description);
    orvo::com::setErrorInfo(&record);
    // The engine code is shifted up by 10000 and placed in the low half of the HRESULT: 1063
    // becomes 11063, which is 0x2B37, so the result is 0x80042B37. Codes from 0 to 55535 stay
    // within the low 16 bits and leave the upper half intact. The sum is made in 64 bits so that a
    // very large code cannot overflow a signed 32-bit addition.
    return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(static_cast<std::int64_t>(code) + 10000));
}

} // namespace

// Success also sets an error record, an empty one, so that a message from an earlier failing call
// does not linger after a call that worked.
HRESULT MakeErrorResult(std::int32_t code)
{
    if (code == DBSUCCESS) {
        // The same empty record after every successful call: made once.
        static const orvo::com::ErrorRecord success = [] {
            orvo::com::ErrorRecord r;
            r.guid = CLSID_KarstObj;
            r.source = BStr::fromUtf8(kKarstObjVersionedProgId);
            r.description = BStr(u"");
            return r;
        }();
        // The record is handed over by address; being static, it is still there after this
        // function returns.
        orvo::com::setLastingErrorInfo(&success);
        return S_OK;
    }
    return makeFailureResult(code);
}

// Each object holds one module lock from construction to destruction, so the lock and unlock calls
// must stay paired.
KarstObj::KarstObj(orvo::com::IUnknown *outer) : outer_(outer) { ModuleLock::lock(); }

KarstObj::~KarstObj() { ModuleLock::unlock(); }

// The common exit of the methods. It belongs after the outputs are written, and the code passed
// must be an engine code, not an HRESULT, because it is both stored and converted.
HRESULT KarstObj::frame(std::int32_t code)
{
    // Relaxed order is enough because the code is a single value and no other data is published
    // through it. There is one value per object, not per thread, so a call from another thread on
    // the same object replaces it.
    m_LastError.store(code, std::memory_order_relaxed);
    return MakeErrorResult(code);
}

// The object's own interface lookup, which does not consult the outer object. An aggregating owner
// holds this Inner, and through it alone can reach the real interfaces and the real counter.
HRESULT KarstObj::Inner::QueryInterface(const orvo::com::IID &iid, void **out)
{
    if (!out)
        return orvo::com::E_POINTER;
    // When aggregated, IUnknown must be Inner itself: the IUnknown of KarstObj would forward to
    // the outer object, and the owner could then never release this one. Otherwise the cast goes
    // through IKarstObj, which picks one of the IUnknown bases and gives the same identity on
    // every query.
    if (iid == orvo::com::IID_IUnknown)
        *out = self_->outer_ ? static_cast<orvo::com::IUnknown *>(this)
                             : static_cast<orvo::com::IUnknown *>(static_cast<IKarstObj *>(self_));
    else if (iid == IID_IKarstObj)
        *out = static_cast<IKarstObj *>(self_);
    else if (iid == orvo::com::IID_ISupportErrorInfo)
        *out = static_cast<orvo::com::ISupportErrorInfo *>(self_);
    else {
        *out = nullptr;
        return orvo::com::E_NOINTERFACE;
    }
    // The reference is added through the pointer being handed out, so it lands on the counter that
    // this pointer's Release will lower: the outer object's for IKarstObj under aggregation, refs_
    // for Inner.
    static_cast<orvo::com::IUnknown *>(*out)->AddRef();
    return S_OK;
}

// fetch_add returns the old value, hence the added 1. Taking a further reference needs no
// ordering, since the caller already holds one.
orvo::com::ULONG KarstObj::Inner::AddRef() { return self_->refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

orvo::com::ULONG KarstObj::Inner::Release()
{
    // fetch_sub returns the count before the call, so 1 means this was the last reference and left
    // is 0. The acquire and release order makes the work other threads did before their own
    // Release visible to the thread that deletes.
    std::uint32_t left = self_->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete self_;
    // Only the local count may be used here: Inner is a member of the object, so after the delete
    // this instance is gone as well.
    return left;
}

// The three calls on the public interfaces go to the outer object when there is one, so that a
// client sees a single identity and a single count for the whole aggregate.
HRESULT KarstObj::QueryInterface(const orvo::com::IID &iid, void **out)
{
    return outer_ ? outer_->QueryInterface(iid, out) : inner_.QueryInterface(iid, out);
}

orvo::com::ULONG KarstObj::AddRef() { return outer_ ? outer_->AddRef() : inner_.AddRef(); }

orvo::com::ULONG KarstObj::Release() { return outer_ ? outer_->Release() : inner_.Release(); }

HRESULT KarstObj::InterfaceSupportsErrorInfo(const orvo::com::IID &iid)
{
    // Tells a client that error records set during a call belong to IKarstObj; for other
    // interfaces S_FALSE says there is nothing to look up.
    return iid == IID_IKarstObj ? S_OK : orvo::com::S_FALSE;
}

// Methods outside the frame, and methods with text or value outputs.

HRESULT KarstObj::get_m_LastError(std::int32_t *pVal)
{
    // Reading the code stays outside frame on purpose of its effect: frame would store a success
    // code and wipe out the very value being asked for.
    if (!pVal)
        return orvo::com::E_POINTER;
    *pVal = m_LastError.load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT KarstObj::GetLastError(std::int32_t *error_code) { return get_m_LastError(error_code); }

// The namespace qualifier is required here and in the similar calls below. Without it the name
// would find this member function first, and the method would call itself.
HRESULT KarstObj::CreateInstance(std::int32_t *phinst) { return frame(karstx::CreateInstance(phinst)); }

HRESULT KarstObj::ShutdownInstance(std::int32_t hinstance) { return frame(karstx::ShutdownInstance(hinstance)); }

HRESULT KarstObj::EngineVersion(BStr *version)
{
    char16_t buffer[22] = {};
    std::int32_t code = DBERR_NULL_PTR_PARAM;
    if (version) {
        std::u16string_view v(kEngineVersion);
        // copy writes no terminator; the zeroed buffer supplies it. The 4 characters of the
        // version leave 18 zeros behind them, and a longer version text must stay below 22
        // characters.
        v.copy(buffer, v.size());
        code = DBSUCCESS;
    }
    setText(version, buffer);
    return frame(code);
}

HRESULT KarstObj::RetrieveString(std::int32_t error_code, BStr *str)
{
    // The preset text is what the caller gets if the lookup leaves the buffer alone.
    char16_t buffer[260] = u"Unknown error code";
    std::int32_t code = str ? karstx::RetrieveString(error_code, buffer, 260) : DBERR_NULL_PTR_PARAM;
    // setText rather than setResultText, so the text is delivered even when the lookup fails. A
    // code outside the table then gives both a text and a failing HRESULT.
    setText(str, buffer);
    return frame(code);
}

HRESULT KarstObj::OpenDb(std::int32_t hinst, BSTR db_path, std::int32_t open_mode, BSTR app_name, BSTR log_path,
                         BSTR trans_path, std::int32_t, std::int32_t *phdb)
{
    // A database opened through the interface has no event procedure.
    return frame(ops::OpenDb(hinst, db_path, open_mode, app_name, log_path, trans_path, nullptr, phdb));
}

HRESULT KarstObj::AddTime(BSTR original_time, std::int32_t time_type, BSTR operation, BStr *result)
{
    char16_t buffer[16] = {};
    // A null result is caught before the operation runs, so nothing is computed without a place to
    // put it. The other text methods with fixed buffers mostly follow this same pattern, and the
    // capacity passed must match the array size.
    std::int32_t code =
        result ? ops::AddTime(original_time, time_type, operation, buffer, 16) : DBERR_NULL_PTR_PARAM;
    setResultText(result, code, buffer);
    return frame(code);
}

HRESULT KarstObj::SubtractTime(BSTR original, std::int32_t original_type, BSTR operation, BStr *result)
{
    char16_t buffer[16] = {};
    std::int32_t code =
        result ? ops::SubtractTime(original, original_type, operation, buffer, 16) : DBERR_NULL_PTR_PARAM;
    setResultText(result, code, buffer);
    return frame(code);
}

HRESULT KarstObj::ConvertTime(std::int32_t timer, std::int32_t type, BStr *result)
{
    char16_t buffer[16] = {};
    std::int32_t code = result ? ops::ConvertTime(timer, type, buffer, 16) : DBERR_NULL_PTR_PARAM;
    setResultText(result, code, buffer);
    return frame(code);
}

HRESULT KarstObj::GetTimePeriod(BSTR original, std::int32_t desired_period, BStr *low_end, BStr *high_end)
{
    char16_t low[16] = {}, high[16] = {};
    // An empty text means today, as a null one does.
    BSTR from = original && *original ? original : nullptr;
    // Both ends are needed: if either pointer is null the operation is not called, and the end
    // that was supplied is set to an empty text.
    std::int32_t code = low_end && high_end ? ops::GetTimePeriod(from, desired_period, low, 16, high, 16)
                                            : DBERR_NULL_PTR_PARAM;
    setResultText(low_end, code, low);
    setResultText(high_end, code, high);
    return frame(code);
}

HRESULT KarstObj::DriverVersion(BSTR driver_dll, BStr *driver_class, BStr *version)
{
    char16_t cls[22] = {}, ver[22] = {};
    std::int32_t code =
        driver_class && version ? ops::DriverVersion(driver_dll, cls, 22, ver, 22) : DBERR_NULL_PTR_PARAM;
    setResultText(driver_class, code, cls);
    setResultText(version, code, ver);
    return frame(code);
}

HRESULT KarstObj::GetWildcards(std::int32_t hdb, BStr *wc_ch, BStr *wc_str)
{
    char16_t ch[10] = {}, str[10] = {};
    std::int32_t code = wc_ch && wc_str ? ops::GetWildcards(hdb, ch, 10, str, 10) : DBERR_NULL_PTR_PARAM;
    setResultText(wc_ch, code, ch);
    setResultText(wc_str, code, str);
    return frame(code);
}

HRESULT KarstObj::QueryDAFPath(std::int32_t hdb, BStr *DAF_path)
{
    char16_t buffer[260] = {};
    std::int32_t code = DAF_path ? ops::QueryDAFPath(hdb, buffer, 260) : DBERR_NULL_PTR_PARAM;
    setResultText(DAF_path, code, buffer);
    return frame(code);
}

HRESULT KarstObj::UncatalogTable(std::int32_t hTable, BStr *file_path)
{
    char16_t buffer[260] = {};
    std::int32_t code = file_path ? ops::UncatalogTable(hTable, buffer, 260) : DBERR_NULL_PTR_PARAM;
    setResultText(file_path, code, buffer);
    return frame(code);
}

HRESULT KarstObj::QueryDbDrvClass(BSTR db_path, BStr *driver_class)
{
    char16_t buffer[22] = {};
    std::int32_t code = driver_class ? ops::QueryDbDrvClass(db_path, buffer, 22) : DBERR_NULL_PTR_PARAM;
    setResultText(driver_class, code, buffer);
    return frame(code);
}

HRESULT KarstObj::QueryResultsTableName(std::int32_t hselect, BStr *table_name)
{
    char16_t buffer[32] = {};
    // The operation is called even when table_name is null and receives a null buffer, so the
    // resulting code is the operation's own and not one chosen here.
    std::int32_t code = ops::QueryResultsTableName(hselect, table_name ? buffer : nullptr, 32);
    setResultText(table_name, code, buffer);
    return frame(code);
}

HRESULT KarstObj::MapColumnType(std::int32_t column_type, BStr *type_str)
{
    char16_t buffer[40] = {};
    if (!type_str)
        return orvo::com::E_POINTER;
    std::int32_t code = ops::MapColumnType(column_type, buffer, 40);
    // The code is stored without going through frame: the HRESULT is S_OK and the error record is
    // untouched even when the mapping fails. The caller sees such a failure as an empty text and
    // through GetLastError.
    m_LastError.store(code, std::memory_order_relaxed);
    setResultText(type_str, code, buffer);
    return S_OK;
}

HRESULT KarstObj::GetSelectColumnString(std::int32_t hselect, std::int32_t row_offset, BSTR column_name,
                                        std::int32_t hex_str, BStr *data)
{
    constexpr std::int32_t kCapacity = 4096;
    // On the heap because of its size, and without exceptions, so that a lack of memory becomes
    // DBERR_MEMORY_ALLOC instead of leaving a COM method by a throw. The one zeroed character
    // beyond the stated capacity keeps the text terminated even if all 4096 are filled.
    std::unique_ptr<char16_t[]> buffer(new (std::nothrow) char16_t[kCapacity + 1]());
    std::int32_t code = DBERR_MEMORY_ALLOC;
    // Tested ahead of the buffer, so a null output is reported as such even when the allocation
    // failed too.
    if (!data)
        code = DBERR_NULL_PTR_PARAM;
    else if (buffer)
        code = ops::GetSelectColumnString(hselect, row_offset, column_name, hex_str, buffer.get(), kCapacity);
    setResultText(data, code, buffer ? buffer.get() : u"");
    return frame(code);
}

HRESULT KarstObj::ExecuteSQL(std::int32_t hdb, BSTR sql_stmt, std::int32_t *result, BStr *result_str)
{
    char16_t *text = nullptr;
    std::int32_t code = ops::ExecuteSQL(hdb, sql_stmt, result, &text);
    // A null result_str is allowed, since setText skips it. Success without a text gives an empty
    // one.
    setResultText(result_str, code, text ? text : u"");
    // The text belongs to the engine's allocator and has to go back through its own free function,
    // after the assignment above has used it. It is released whatever the code was.
    ops::FreeEngineBuffer(text);
    return frame(code);
}

HRESULT KarstObj::GetResultsString(std::int32_t hresults, std::int32_t row_offset, std::int32_t hex_str,
                                   BStr *results_string)
{
    char16_t *text = nullptr;
    std::int32_t code = results_string ? ops::GetResultsString(hresults, row_offset, hex_str, &text)
                                       : DBERR_NULL_PTR_PARAM;
    // text may still be null here, when the call was not made or gave nothing; setText turns that
    // into an empty text.
    setResultText(results_string, code, text);
    ops::FreeEngineBuffer(text);
    return frame(code);
}

HRESULT KarstObj::GetSelectColumn(std::int32_t hselect, std::int32_t row_offset, BSTR column_name, Variant *data)
{
    return frame(ops::GetSelectColumn(hselect, row_offset, column_name, data));
}

// Reads a binary column in three steps: find the column, read its value into a stack buffer, then
// build the byte array from the buffer itself or from the heap item it points to. On a failure the
// caller's array keeps its old contents, unlike the text outputs, which are emptied.
HRESULT KarstObj::GetSelectBLOB(std::int32_t hselect, std::int32_t rowId, BSTR column_name, ByteArray *blob)
{
    ops::SelectColumnRef col{};
    std::int32_t code = findSelectColumn(hselect, column_name, blob, col);
    // The type is checked before the read because the code below knows two buffer layouts only;
    // any other type would have its bytes taken for a heap address.
    if (code == DBSUCCESS && col.type != CT_BINARY && col.type != CT_LONGVARBINARY)
        code = DBERR_INVALID_COLUMN;
    alignas(8) unsigned char buffer[kSelectValueBuffer] = {};
    if (code == DBSUCCESS)
        code = ops::ReadSelectColumn(hselect, rowId, &col, buffer, kSelectValueBuffer, 1);
    if (code != DBSUCCESS)
        return frame(code);
    if (col.type == CT_BINARY) {
        // A negative width counts as zero, and the next line limits the width to the buffer: 16
        // gives 16 bytes, 600 gives 520.
        std::size_t n = col.byteWidth > 0 ? static_cast<std::size_t>(col.byteWidth) : 0;
        n = std::min(n, sizeof buffer);
        blob->assign(buffer, buffer + n);
    } else {
        // For CT_LONGVARBINARY the buffer holds the address of a heap item: a 4-byte length
        // followed by the data. With a length of 3 the bytes copied are those at offsets 4, 5 and
        // 6.
        auto *item = static_cast<unsigned char *>(addressIn(buffer));
        // Cleared first, so that a null item or a length of zero or less yields an empty array and
        // not the previous contents.
        blob->clear();
        if (item) {
            std::int32_t length;
            std::memcpy(&length, item, sizeof length);
            if (length > 0)
                blob->assign(item + sizeof length, item + sizeof length + length);
        }
        // This method owns the item once the read has succeeded, so the release comes after the
        // bytes are copied.
        ops::FreeEngineBuffer(item);
    }
    return frame(DBSUCCESS);
}

HRESULT KarstObj::QueryHandleType(std::int32_t handle, KarstHandleTypes *handle_type)
{
    std::int32_t answer = karstx::QueryHandleType(handle);
    if (!handle_type)
        return frame(DBERR_NULL_PTR_PARAM);
    *handle_type = static_cast<KarstHandleTypes>(answer);
    // One number carries both meanings: up to HT_HADMIN it is a handle type, above that it is a
    // result code. handle_type receives the number in either case, so the caller must check the
    // HRESULT before trusting it.
    return frame(answer <= HT_HADMIN ? DBSUCCESS : answer);
}

HRESULT KarstObj::QueryDbHandle(std::int32_t handle, std::int32_t *hdb) { return frame(karstx::QueryDbHandle(handle, hdb)); }

HRESULT KarstObj::QueryInstanceHandle(std::int32_t handle, std::int32_t *hinstance)
{
    return frame(karstx::QueryInstanceHandle(handle, hinstance));
}

HRESULT KarstObj::QueryTbHandle(std::int32_t handle, std::int32_t *hTable)
{
    return frame(karstx::QueryTbHandle(handle, hTable));
}

HRESULT KarstObj::MapAction(BSTR action_str, std::int32_t *action_code)
{
    if (!action_code)
        return orvo::com::E_POINTER;
    *action_code = ops::MapAction(action_str);
    // No engine code is stored here, so GetLastError still tells about an earlier call;
    // MapTypeString behaves alike.
    return S_OK;
}

HRESULT KarstObj::MapTypeString(BSTR column_type_str, std::int32_t *type)
{
    if (!type)
        return orvo::com::E_POINTER;
    *type = ops::MapTypeString(column_type_str);
    return S_OK;
}

HRESULT KarstObj::k_select(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin, BSTR options,
                           std::int32_t limit, std::int32_t *hselect)
{
    // The operation returns the handle itself rather than a result code, so there is nothing to
    // pass to frame and the HRESULT is S_OK in every case. The outcome has to be judged by the
    // value in hselect.
    std::int32_t h = ops::k_select(hTable, columns, hexp, hjoin, options, limit);
    if (hselect)
        *hselect = h;
    return S_OK;
}

HRESULT KarstObj::GetEnumIndex(std::int32_t henum, std::int32_t offset, karstx_ndxinfo *info)
{
    // Returns S_OK even when the entry does not exist. A caller who needs to notice that can stay
    // below the count given with the enumeration, or preset the record and see whether it changed.
    copyEntry<ops::IndexInfo>(info, [&](ops::IndexInfo *r) { return ops::GetEnumIndex(henum, offset, r); });
    return S_OK;
}

HRESULT KarstObj::GetEnumTable(std::int32_t henum, std::int32_t offset, karstx_tblinfo *info)
{
    copyEntry<ops::TableInfo>(info, [&](ops::TableInfo *r) { return ops::GetEnumTable(henum, offset, r); });
    return S_OK;
}

HRESULT KarstObj::GetEnumColumn(std::int32_t henum, std::int32_t offset, karstx_colinfo *info)
{
    copyEntry<ops::ColumnInfo>(info, [&](ops::ColumnInfo *r) { return ops::GetEnumColumn(henum, offset, r); });
    return S_OK;
}

HRESULT KarstObj::FreeEnumHandle(std::int32_t henum)
{
    // The operation's result is not looked at and m_LastError keeps its earlier value.
    ops::FreeEnumHandle(henum);
    return S_OK;
}

HRESULT KarstObj::QueryColumnInfo(std::int32_t hTable, BSTR column_name, karstx_colinfo *info)
{
    return frame(queryRecord<ops::ColumnInfo>(info, [&](ops::ColumnInfo *r) { return ops::QueryColumnInfo(hTable, column_name, r); }));
}

HRESULT KarstObj::QueryDbInfo(std::int32_t hdb, karstx_dbinfo *info)
{
    return frame(queryRecord<ops::DbInfo>(info, [&](ops::DbInfo *r) { return ops::QueryDbInfo(hdb, r); }));
}

HRESULT KarstObj::QueryTableInfo(std::int32_t hTable, karstx_tblinfo *info)
{
    return frame(queryRecord<ops::TableInfo>(info, [&](ops::TableInfo *r) { return ops::QueryTableInfo(hTable, r); }));
}

HRESULT KarstObj::InsertHtmlTable(std::int32_t hselect, BSTR template_path, BSTR insertion_tag, BSTR output_path,
                                  const karstx_htmlspec *spec)
{
    if (!spec)
        return frame(DBERR_NULL_PTR_PARAM);
    // The engine's spec points into this local copy, which therefore has to live until the
    // operation has returned. ResultsToHtml relies on the same arrangement.
    karstx_htmlspec copy = *spec;
    ops::HtmlSpec s = engineSpec(copy);
    return frame(ops::InsertHtmlTable(hselect, template_path, insertion_tag, output_path, &s));
}

HRESULT KarstObj::ResultsToHtml(std::int32_t hselect, BSTR file_path, karstx_htmlspec *spec)
{
    // Marked as an output in the type library, read as input.
    if (!spec)
        return frame(DBERR_NULL_PTR_PARAM);
    karstx_htmlspec copy = *spec;
    ops::HtmlSpec s = engineSpec(copy);
    return frame(ops::ResultsToHtml(hselect, file_path, &s));
}

HRESULT KarstObj::SelectFromResults(std::int32_t hselect, BSTR columns, std::int32_t hexp, std::int32_t hjoin,
                                    std::int32_t flags, std::int32_t limit, std::int32_t *phselect)
{
    // Runs the same operation as SelectRows, with a select handle in the place of the table handle
    // and 0 as the user value.
    return frame(ops::SelectRows(hselect, columns, hexp, hjoin, flags, limit, phselect, 0));
}

HRESULT KarstObj::SelectRows(std::int32_t hTable, BSTR columns, std::int32_t hexp, std::int32_t hjoin,
                             std::int32_t flags, std::int32_t limit, std::int32_t user, std::int32_t *hselect)
{
    // The last two arguments change places: the operation wants the output handle before user.
    // Both positions must be kept in mind when this call is edited.
    return frame(ops::SelectRows(hTable, columns, hexp, hjoin, flags, limit, hselect, user));
}

HRESULT KarstObj::UpdateRows(std::int32_t hub, std::int32_t hexp, std::int32_t *count)
{
    return frame(ops::UpdateRows(hub, hexp, nullptr, count));
}

HRESULT KarstObj::SetDSColumn(std::int32_t hds, BSTR column_name, const Variant *value)
{
    // The operation only reads the value and converts into values of its
    // own, so the caller's is used in place: no copy of every text stored.
    return frame(ops::SetDSColumn(hds, column_name, value));
}

HRESULT KarstObj::AddUpdateAction(std::int32_t hub, BSTR column_name, std::int32_t update_action, const Variant *data)
{
    // The operation works on a copy, so the caller's const value is not exposed to changes. A null
    // data is still passed on as null and not as an empty Variant, which keeps the two cases apart
    // for the operation.
    Variant copy = data ? *data : Variant();
    std::int32_t code = ops::AddUpdateAction(hub, column_name, update_action, data ? &copy : nullptr);
    copy.clear();
    return frame(code);
}

// Methods that pass their arguments straight to one operation.

HRESULT KarstObj::AddProtocol(std::int32_t hinstance, BSTR protocol_name, BSTR protocol_dll, BSTR init_string)
{
    // From here on, arguments are forwarded without tests of their own, null outputs included, so
    // the operation decides how each is answered and its code reaches the caller through frame.
    return frame(ops::AddProtocol(hinstance, protocol_name, protocol_dll, init_string));
}

HRESULT KarstObj::CreateDb(std::int32_t hinst, BSTR db_path, BSTR description, BSTR driver_class, std::int32_t options)
{
    return frame(ops::CreateDb(hinst, db_path, description, driver_class, options));
}

HRESULT KarstObj::CloseDb(std::int32_t hdb)
{
    return frame(ops::CloseDb(hdb));
}

HRESULT KarstObj::DropDb(std::int32_t hdb, std::int32_t options)
{
    return frame(ops::DropDb(hdb, options));
}

HRESULT KarstObj::CreateTableFromFile(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, BSTR delimiter, std::int32_t *hTable)
{
    // Only one character of the delimiter counts: a text of ";," passes ';', and a null or empty
    // text passes 0. The export and import methods below treat theirs the same way.
    return frame(ops::CreateTableFromFile(hdb, table_name, file_path, options, firstChar(delimiter), hTable));
}

HRESULT KarstObj::CreateTable(std::int32_t hdb, BSTR table_name, BSTR columns, std::int32_t options, std::int32_t *hTable)
{
    return frame(ops::CreateTable(hdb, table_name, columns, options, hTable));
}

HRESULT KarstObj::CatalogTable(std::int32_t hdb, BSTR table_name, BSTR file_path, std::int32_t options, std::int32_t *hTable)
{
    return frame(ops::CatalogTable(hdb, table_name, file_path, options, hTable));
}

HRESULT KarstObj::ChangeDbAccess(std::int32_t hdb, std::int32_t new_mode)
{
    return frame(ops::ChangeDbAccess(hdb, new_mode));
}

HRESULT KarstObj::Commit(std::int32_t htrans)
{
    return frame(ops::Commit(htrans));
}

HRESULT KarstObj::CompareTimes(BSTR time1, BSTR time2, std::int32_t type, std::int32_t *result)
{
    return frame(ops::CompareTimes(time1, time2, type, result));
}

HRESULT KarstObj::ComputeRange(BSTR time1, BSTR time2, std::int32_t type, std::int32_t range_units, std::int32_t *range)
{
    return frame(ops::ComputeRange(time1, time2, type, range_units, range));
}

HRESULT KarstObj::DriverCapability(std::int32_t hdb, std::int32_t capability, std::int32_t *value)
{
    return frame(ops::DriverCapability(hdb, capability, value));
}

HRESULT KarstObj::DropResultsTable(std::int32_t hselect)
{
    return frame(ops::DropResultsTable(hselect));
}

HRESULT KarstObj::DropTable(std::int32_t hTable, std::int32_t options)
{
    return frame(ops::DropTable(hTable, options));
}

HRESULT KarstObj::DropTableColumns(std::int32_t hTable, BSTR columns)
{
    return frame(ops::DropTableColumns(hTable, columns));
}

HRESULT KarstObj::ExportResults(std::int32_t hresults, BSTR columns, BSTR file_path, std::int32_t options, BSTR delimiter)
{
    return frame(ops::ExportResults(hresults, columns, file_path, options, firstChar(delimiter)));
}

HRESULT KarstObj::ExportTable(std::int32_t hTable, BSTR columns, std::int32_t hexp, BSTR file_path, std::int32_t options, BSTR delimiter)
{
    return frame(ops::ExportTable(hTable, columns, hexp, file_path, options, firstChar(delimiter)));
}

HRESULT KarstObj::FreeExpression(std::int32_t hexp)
{
    return frame(ops::FreeExpression(hexp));
}

HRESULT KarstObj::FreeSelect(std::int32_t hresults)
{
    return frame(ops::FreeSelect(hresults));
}

HRESULT KarstObj::GetSecurityToken(std::int32_t hdb, std::int32_t *security_token)
{
    return frame(ops::GetSecurityToken(hdb, security_token));
}

HRESULT KarstObj::GetTableHandle(std::int32_t hdb, BSTR table_name, std::int32_t *hTable)
{
    return frame(ops::GetTableHandle(hdb, table_name, hTable));
}

HRESULT KarstObj::GetTableRowCount(std::int32_t hTable, std::int32_t hexp, std::int32_t *count)
{
    return frame(ops::GetTableRowCount(hTable, hexp, count));
}

HRESULT KarstObj::ImportTable(std::int32_t hTable, BSTR file_path, std::int32_t options, BSTR delimiter)
{
    return frame(ops::ImportTable(hTable, file_path, options, firstChar(delimiter)));
}

HRESULT KarstObj::LockTable(std::int32_t hTable, BSTR lock_mode)
{
    // The mode is reduced to its first character as well, so longer words work as long as they
    // start with the right letter, and case is passed on as given.
    return frame(ops::LockTable(hTable, firstChar(lock_mode)));
}

HRESULT KarstObj::PackTable(std::int32_t hTable, std::int32_t options)
{
    return frame(ops::PackTable(hTable, options));
}

HRESULT KarstObj::QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *columns)
{
    return frame(ops::QuerySelectCount(hselect, count, columns));
}

HRESULT KarstObj::QuerySelectOptions(std::int32_t hselect, std::int32_t *options)
{
    return frame(ops::QuerySelectOptions(hselect, options));
}

HRESULT KarstObj::QuickExpression(std::int32_t hTable, BSTR expression_str, std::int32_t *hexp)
{
    return frame(ops::QuickExpression(hTable, expression_str, hexp));
}

HRESULT KarstObj::RebuildIndex(std::int32_t hdb, BSTR index_name)
{
    // Takes the database handle, whereas CreateIndex and DropIndex work from a table handle.
    return frame(ops::RebuildIndex(hdb, index_name));
}

HRESULT KarstObj::ReindexTable(std::int32_t hTable)
{
    return frame(ops::ReindexTable(hTable));
}

HRESULT KarstObj::RenameResultsTable(std::int32_t hTable, BSTR new_name)
{
    return frame(ops::RenameResultsTable(hTable, new_name));
}

HRESULT KarstObj::RenameTable(std::int32_t hTable, BSTR new_name)
{
    return frame(ops::RenameTable(hTable, new_name));
}

HRESULT KarstObj::Rollback(std::int32_t htrans)
{
    return frame(ops::Rollback(htrans));
}

HRESULT KarstObj::GroupBy(std::int32_t hTable, BSTR functions, BSTR by_group_columns, std::int32_t flags, std::int32_t *hselect)
{
    return frame(ops::GroupBy(hTable, functions, by_group_columns, flags, hselect));
}

HRESULT KarstObj::SetCaseSensitivity(std::int32_t hdb, std::int32_t sensitive)
{
    return frame(ops::SetCaseSensitivity(hdb, sensitive));
}

HRESULT KarstObj::SetRetryParameters(std::int32_t hdb, std::int32_t retries, std::int32_t sleep)
{
    return frame(ops::SetRetryParameters(hdb, retries, sleep));
}

HRESULT KarstObj::SetWildcards(std::int32_t hdb, BSTR wc_ch, BSTR wc_str)
{
    // Each wildcard is a single character to the engine. GetWildcards gives them back as texts.
    return frame(ops::SetWildcards(hdb, firstChar(wc_ch), firstChar(wc_str)));
}

HRESULT KarstObj::SortResults(std::int32_t hselect, BSTR columns, std::int32_t options)
{
    return frame(ops::SortResults(hselect, columns, options));
}

HRESULT KarstObj::SortTable(std::int32_t hTable, BSTR columns, std::int32_t options)
{
    return frame(ops::SortTable(hTable, columns, options));
}

HRESULT KarstObj::StartTransaction(std::int32_t hdb, BSTR transaction_name, std::int32_t *htrans)
{
    return frame(ops::StartTransaction(hdb, transaction_name, htrans));
}

HRESULT KarstObj::EnumDbIndices(std::int32_t hdb, std::int32_t *count, std::int32_t *henum)
{
    // Gives a count and an enumeration handle. Entries are then read one at a time by handle and
    // offset with GetEnumIndex, and FreeEnumHandle ends the enumeration.
    return frame(ops::EnumDbIndices(hdb, count, henum));
}

HRESULT KarstObj::EnumDbTables(std::int32_t hdb, std::int32_t *count, std::int32_t *henum)
{
    return frame(ops::EnumDbTables(hdb, count, henum));
}

HRESULT KarstObj::EnumTableColumns(std::int32_t hTable, std::int32_t *count, std::int32_t *henum)
{
    return frame(ops::EnumTableColumns(hTable, count, henum));
}

HRESULT KarstObj::EnumSelectColumns(std::int32_t hselect, std::int32_t *count, std::int32_t *henum)
{
    return frame(ops::EnumSelectColumns(hselect, count, henum));
}

HRESULT KarstObj::EnumTableIndices(std::int32_t hTable, std::int32_t *count, std::int32_t *henum)
{
    return frame(ops::EnumTableIndices(hTable, count, henum));
}

HRESULT KarstObj::QuickJoin(std::int32_t hTable, BSTR join_spec, std::int32_t *hjoin)
{
    return frame(ops::QuickJoin(hTable, join_spec, hjoin));
}

HRESULT KarstObj::CreateDS(std::int32_t hTable, std::int32_t *hds)
{
    return frame(ops::CreateDS(hTable, hds));
}

HRESULT KarstObj::FreeDS(std::int32_t hds)
{
    return frame(ops::FreeDS(hds));
}

HRESULT KarstObj::SetDSColumnString(std::int32_t hds, BSTR column_name, BSTR value)
{
    // The value arrives as text here; SetDSColumn is the counterpart for a typed Variant.
    return frame(ops::SetDSColumnString(hds, column_name, value));
}

HRESULT KarstObj::InsertRow(std::int32_t hds)
{
    return frame(ops::InsertRow(hds));
}

HRESULT KarstObj::QuickDS(std::int32_t hTable, BSTR spec, std::int32_t *hds)
{
    return frame(ops::QuickDS(hTable, spec, hds));
}

HRESULT KarstObj::ClearDS(std::int32_t hds)
{
    return frame(ops::ClearDS(hds));
}

HRESULT KarstObj::k_insert(std::int32_t hTable, BSTR spec)
{
    return frame(ops::k_insert(hTable, spec));
}

HRESULT KarstObj::StartTableCreation(std::int32_t hdb, BSTR table_name, std::int32_t options, std::int32_t *hTable)
{
    return frame(ops::StartTableCreation(hdb, table_name, options, hTable));
}

HRESULT KarstObj::DefineTableColumn(std::int32_t hTable, BSTR column_name, std::int32_t type, std::int32_t width, std::int32_t decimal_places)
{
    return frame(ops::DefineTableColumn(hTable, column_name, type, width, decimal_places));
}

HRESULT KarstObj::CompleteTableCreation(std::int32_t hTable)
{
    return frame(ops::CompleteTableCreation(hTable));
}

HRESULT KarstObj::CancelTableCreation(std::int32_t hTable)
{
    return frame(ops::CancelTableCreation(hTable));
}

HRESULT KarstObj::CreateIndex(std::int32_t hTable, BSTR index_name, BSTR columns, std::int32_t unique)
{
    return frame(ops::CreateIndex(hTable, index_name, columns, unique));
}

HRESULT KarstObj::GetDSColumn(std::int32_t hds, BSTR column_name, Variant *data)
{
    // The Variant goes to the operation directly, so this method does not empty it after a failure
    // as the text methods do with their outputs.
    return frame(ops::GetDSColumn(hds, column_name, data));
}

HRESULT KarstObj::AddJoinTerm(std::int32_t hjoin, BSTR joining_column, std::int32_t hjtable, BSTR jcolumn, BSTR jtable_columns)
{
    return frame(ops::AddJoinTerm(hjoin, joining_column, hjtable, jcolumn, jtable_columns));
}

HRESULT KarstObj::FreeJoin(std::int32_t hjoin)
{
    return frame(ops::FreeJoin(hjoin));
}

HRESULT KarstObj::QuickUpdateBlk(std::int32_t hTable, BSTR update_spec, std::int32_t *hub)
{
    return frame(ops::QuickUpdateBlk(hTable, update_spec, hub));
}

HRESULT KarstObj::FreeUpdateBlk(std::int32_t hub)
{
    return frame(ops::FreeUpdateBlk(hub));
}

HRESULT KarstObj::CreateUpdateBlk(std::int32_t hTable, std::int32_t *hub)
{
    return frame(ops::CreateUpdateBlk(hTable, hub));
}

HRESULT KarstObj::DeleteRows(std::int32_t hTable, std::int32_t hexp, std::int32_t *count)
{
    // count is written by the operation, if at all; it should be read only after a successful
    // HRESULT.
    return frame(ops::DeleteRows(hTable, hexp, count));
}

HRESULT KarstObj::DropIndex(std::int32_t hTable, BSTR index_name)
{
    return frame(ops::DropIndex(hTable, index_name));
}

} // namespace karstx
