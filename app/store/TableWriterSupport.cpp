/*
 * Runs inserts, updates and deletes through a WriterCall, which turns each engine result into a
 * go-on or stop answer and lists the handles it made. The recipes chain these steps and leave at
 * the first false, relying on the destructor to free whatever is still listed. Under GoOn a failed
 * engine step still answers true, so outputs are zeroed on failure and the insert recipes ask
 * Failed() before storing a row. A refused insert or update is also read from LastError, before
 * further engine calls are made.
 */
#include "app/store/TableWriterSupport.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/MErrorHandler.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "records/KarstResultCodes.h"

namespace TableWriterSupport {

namespace {

constexpr std::uint32_t kStatusBase = 0x80040000u;
constexpr std::int32_t kCodeOffset = 10000;

std::u16string FieldText(std::int32_t field) { return MDBase::FieldName(field).toStdU16String(); }

std::function<void(std::int32_t)> &Observer()
{
    // Built on first use, so an observer can be set even while other statics are still being
    // initialised.
    static std::function<void(std::int32_t)> observer;
    return observer;
}

// The handle is listed before the observer runs, so the call already owns it should the observer
// throw.
void Made(std::vector<std::int32_t> &handles, std::int32_t h)
{
    handles.push_back(h);
    if (Observer())
        Observer()(h);
}

// Takes a handle off the list once it is freed early; left there, the destructor would free it a
// second time. A handle that is not listed is ignored.
void Forget(std::vector<std::int32_t> &handles, std::int32_t h)
{
    auto it = std::find(handles.begin(), handles.end(), h);
    if (it != handles.end())
        handles.erase(it);
}

} // namespace

QString KeyCondition(std::int32_t keyField, std::int64_t value)
{
    return MDBase::FieldName(keyField) + QStringLiteral(" = ") + QString::number(value);
}

QString SlotCondition(std::int32_t parentField, std::int64_t parent, std::int32_t positionField, std::int64_t position)
{
    return KeyCondition(parentField, parent) + QStringLiteral(" and ") + KeyCondition(positionField, position);
}

// The start position itself is included: parent 7 and position 3 give "<parent> = 7 and <position>
// >= 3", so a shift also moves the entry at 3.
QString RangeCondition(std::int32_t parentField, std::int64_t parent, std::int32_t positionField, std::int64_t position)
{
    return KeyCondition(parentField, parent) + QStringLiteral(" and ") + MDBase::FieldName(positionField) +
           QStringLiteral(" >= ") + QString::number(position);
}

// Matches negative counts as well as 0.
QString UnreferencedCondition(std::int32_t countField) { return MDBase::FieldName(countField) + QStringLiteral(" < 1"); }

bool CutText(BStr &text, std::size_t width)
{
    // Lengths are in UTF-16 units. With width 21, a text of 21 units stays whole and one of 22
    // loses its last.
    if (text.length() <= width)
        return false;
    text = BStr(std::u16string_view(text.str()).substr(0, width));
    return true;
}

bool IsReferenceAction(std::int32_t action) { return action == karstx::UPDATE_ADD || action == karstx::UPDATE_SUB; }

HRESULT FailureStatus(std::int32_t code)
{
    // Code 5 becomes 0x80040000 + 10005 = 0x80042715. The offset keeps small negative codes above
    // the base too: -5 gives 0x8004270B.
    return static_cast<HRESULT>(kStatusBase + static_cast<std::uint32_t>(code + kCodeOffset));
}

// The module argument is moved from first, so procedure_ is built from the member module_. That
// works because module_ is declared before procedure_ and is therefore initialised earlier.
WriterCall::WriterCall(Reaction reaction, QString module, QString operation)
    : reaction_(reaction), module_(std::move(module)), procedure_(module_ + QLatin1Char('.') + operation),
      karst_(MProjectFile::Karst())
{
}

WriterCall::~WriterCall()
{
    // Logged before the frees below, because the message text is asked of the engine and those
    // frees make further engine calls. A failure a stop writer already logged is not written
    // twice.
    if (Failed())
        log();
    if (karst_) {
        for (std::int32_t h : dataSets_)
            karst_->FreeDS(h);
    }
    for (std::int32_t h : expressions_)
        MDBase::FreeExpression(h);
    for (std::int32_t h : blocks_)
        MDBase::FreeUpdateBlock(h);
}

// Under GoOn the answer is true even for a failure, so callers that depend on the result must ask
// Failed(). A later success does not clear failure_; a later failure replaces it.
bool WriterCall::step(HRESULT hr, Where where)
{
    if (!orvo::com::failed(hr))
        return true;
    failure_ = hr;
    ownNumber_ = false;
    line_ = static_cast<std::int32_t>(where.line());
    logged_ = false;
    if (reaction_ == Reaction::GoOn)
        return true;
    log();
    return false;
}

// Unlike step(), this answers false for a go-on writer too; only the logging differs, as GoOn
// leaves it to the destructor.
bool WriterCall::Fail(HRESULT number, Where where)
{
    failure_ = number;
    // Decides where log() takes its text from: the run-time error table for the writer's own
    // numbers, the engine for its statuses.
    ownNumber_ = !EngineStatus::IsEngineFailure(number);
    line_ = static_cast<std::int32_t>(where.line());
    logged_ = false;
    if (reaction_ == Reaction::Stop)
        log();
    return false;
}

void WriterCall::log()
{
    if (logged_ || silenced_)
        return;
    logged_ = true;
    // Asked only now: the message call replaces the engine's last error,
    // which the writer has read by this time.
    QString description =
        ownNumber_ ? orvo::errorDescription(failure_) : EngineStatus::ErrorText(karst_, failure_);
    MErrorHandler::LogError(module_, procedure_, failure_, description, line_);
}

bool WriterCall::Engine(Where where)
{
    if (karst_)
        return true;
    // Without the engine nothing can be written: this always stops.
    Fail(orvo::err::ObjectNotSet, where);
    return false;
}

// A handle from a failed call is reset to 0 and not listed, so it is never freed. A go-on writer
// continues with handle 0, and the insert recipes then stop short of the insert through Failed().
bool WriterCall::CreateDS(std::int32_t table, std::int32_t &hds, Where where)
{
    if (!Engine(where))
        return false;
    hds = 0;
    HRESULT hr = karst_->CreateDS(MDBase::TblHandles(table), &hds);
    if (orvo::com::failed(hr))
        hds = 0;
    else if (hds)
        Made(dataSets_, hds);
    return step(hr, where);
}

// Values made by Integer, Byte, Text and Bytes point at the caller's variables, which must still
// exist when the step runs.
bool WriterCall::SetColumn(std::int32_t hds, const Column &column, Where where)
{
    if (!Engine(where))
        return false;
    std::u16string name = FieldText(column.field);
    HRESULT hr = karst_->SetDSColumn(hds, name.c_str(), &column.value);
    if (orvo::com::failed(hr) && reaction_ == Reaction::GoOn) {
        // The engine keeps what it could make of a refused value (a number
        // wrapped to the column's width); the row goes on with the column
        // empty instead.
        Variant empty = column.value.byteArray() ? Variant::bytes({}) : Variant();
        // The result is dropped on purpose: hr still holds the original refusal, and that is the
        // failure to report.
        karst_->SetDSColumn(hds, name.c_str(), &empty);
    }
    return step(hr, where);
}

bool WriterCall::SetColumns(std::int32_t hds, const Columns &columns, Where where)
{
    // A go-on writer tries the remaining columns after a refused one; a stop writer leaves at the
    // first. An empty list succeeds.
    for (const Column &c : columns) {
        if (!SetColumn(hds, c, where))
            return false;
    }
    return true;
}

bool WriterCall::InsertRow(std::int32_t hds, Where where)
{
    if (!Engine(where))
        return false;
    return step(karst_->InsertRow(hds), where);
}

std::int32_t WriterCall::LastError()
{
    // Starts as an error, so a missing engine cannot be mistaken for 0, which the recipes read as
    // success.
    std::int32_t code = orvo::err::ObjectNotSet;
    if (karst_)
        karst_->GetLastError(&code);
    return code;
}

void WriterCall::FreeDS(std::int32_t &hds)
{
    if (hds && karst_) {
        karst_->FreeDS(hds);
        Forget(dataSets_, hds);
    }
    // Zeroed so that freeing the same variable again does nothing.
    hds = 0;
}

bool WriterCall::QuickExpression(std::int32_t table, const QString &condition, std::int32_t &hexp, Where where)
{
    if (!Engine(where))
        return false;
    hexp = 0;
    std::u16string text = condition.toStdU16String();
    HRESULT hr = karst_->QuickExpression(MDBase::TblHandles(table), text.c_str(), &hexp);
    if (orvo::com::failed(hr))
        hexp = 0;
    else if (hexp)
        Made(expressions_, hexp);
    return step(hr, where);
}

bool WriterCall::RowCount(std::int32_t table, std::int32_t hexp, std::int32_t &count, Where where)
{
    if (!Engine(where))
        return false;
    count = 0;
    // Without its condition (a failed compile) a count would take the whole
    // table; no writer counts that.
    if (hexp == 0)
        return step(FailureStatus(karstx::DBERR_NULL_HEXP), where);
    HRESULT hr = karst_->GetTableRowCount(MDBase::TblHandles(table), hexp, &count);
    if (orvo::com::failed(hr))
        count = 0;
    return step(hr, where);
}

bool WriterCall::CreateUpdateBlock(std::int32_t table, std::int32_t &hub, Where where)
{
    if (!Engine(where))
        return false;
    hub = 0;
    HRESULT hr = karst_->CreateUpdateBlk(MDBase::TblHandles(table), &hub);
    if (orvo::com::failed(hr))
        hub = 0;
    else if (hub)
        Made(blocks_, hub);
    return step(hr, where);
}

bool WriterCall::AddUpdateAction(std::int32_t hub, const Column &column, std::int32_t action, Where where)
{
    if (!Engine(where))
        return false;
    std::u16string name = FieldText(column.field);
    return step(karst_->AddUpdateAction(hub, name.c_str(), action, &column.value), where);
}

// count is 0 after a failure, but count_ changes only on success, so Count() keeps the number from
// the last update that ran.
bool WriterCall::UpdateRows(std::int32_t hub, std::int32_t hexp, std::int32_t &count, Where where)
{
    if (!Engine(where))
        return false;
    count = 0;
    HRESULT hr = karst_->UpdateRows(hub, hexp, &count);
    if (orvo::com::failed(hr))
        count = 0;
    else
        count_ = count;
    return step(hr, where);
}

void WriterCall::FreeExpression(std::int32_t &hexp)
{
    // Must come before the free, since the next line overwrites hexp, the only key to its list
    // entry.
    if (hexp)
        Forget(expressions_, hexp);
    hexp = MDBase::FreeExpression(hexp);
}

void WriterCall::FreeUpdateBlock(std::int32_t &hub)
{
    if (hub)
        Forget(blocks_, hub);
    hub = MDBase::FreeUpdateBlock(hub);
}

// Does not pass through step(), so a failed delete leaves Failed() and the go-on or stop answer
// untouched.
std::int32_t WriterCall::DeleteRows(std::int32_t table, std::int32_t hexp)
{
    count_ = MDBase::DeleteRows(table, hexp);
    return count_;
}

bool WriterCall::NewID(ListAccessor list, std::int32_t &id, Where where)
{
    id = 0;
    IProjectData *project = MProjectFile::ProjectDataObj();
    if (!project)
        return Fail(orvo::err::ObjectNotSet, where);
    // Added in 64 bits so the range check sees the true sum: 2147483647 gives 2147483648 and is
    // refused instead of wrapping. A last ID of 0 gives 1, the smallest accepted.
    std::int64_t next = std::int64_t((project->*list)().LastID()) + 1;
    // IDs are 32-bit signed: past the largest one the next ID does not fit,
    // and an ID of 0 or less would stand for no object.
    if (next > std::numeric_limits<std::int32_t>::max() || next < 1)
        return Fail(orvo::err::Overflow, where);
    id = static_cast<std::int32_t>(next);
    return true;
}

std::size_t EntryLimit(WriterCall &w, std::int32_t count, std::size_t held, std::source_location where)
{
    // Negative counts must leave here, as the cast below would turn -1 into a huge size.
    if (count <= 0)
        return 0;
    if (static_cast<std::size_t>(count) > held) {
        // With count 5 and 3 entries held, the failure is recorded and 3 is returned. The false
        // from Fail is not passed on, so a stop writer has to check Failed() itself.
        w.Fail(orvo::err::SubscriptOutOfRange, where);
        return held;
    }
    return static_cast<std::size_t>(count);
}

bool InsertObject(WriterCall &w, std::int32_t table, std::int32_t idField, ListAccessor list, const Columns &columns,
                  std::int32_t &id, bool silentFailure)
{
    id = 0;
    std::int32_t hds = 0;
    if (!w.CreateDS(table, hds))
        return false;
    // Kept apart from id, which must stay 0 until the insert is confirmed. The ID column refers to
    // this variable, so it is declared outside the block that sets the columns.
    std::int32_t newId = 0;
    if (!w.NewID(list, newId))
        return false;
    if (!w.SetColumns(hds, columns) || !w.SetColumn(hds, {idField, Integer(newId)}))
        return false;
    // A column that could not be set is no row to store: a go-on writer
    // would otherwise report a new ID for a row with that column empty.
    if (w.Failed()) {
        w.FreeDS(hds);
        return true;
    }
    if (!w.InsertRow(hds))
        return false;
    // Reached by a go-on writer even when InsertRow failed. The caller sees true with id 0,
    // meaning no row was stored.
    if (w.LastError() != 0) {
        w.FreeDS(hds);
        // Works only where InsertRow let the writer go on; a stop writer has already logged and
        // returned above.
        if (silentFailure)
            w.Silence();
        return true;
    }
    w.FreeDS(hds);
    id = newId;
    return true;
}

// Look at the return value first: when it is false, status may still be 0 although nothing was
// stored.
bool KeyedInsert(WriterCall &w, std::int32_t table, const Columns &columns, std::int32_t &status)
{
    status = 0;
    std::int32_t hds = 0;
    if (!w.CreateDS(table, hds) || !w.SetColumns(hds, columns))
        return false;
    // As for object rows: a refused column stores no row, and the caller
    // gets the failure's number.
    if (w.Failed()) {
        // This is a status number, while the insert below gives the engine's own code. Failed()
        // covers the whole call, so an earlier failed step, such as the row count in WriteAtSlot,
        // also prevents the insert.
        status = w.Failure();
        w.FreeDS(hds);
        return true;
    }
    if (!w.InsertRow(hds))
        return false;
    status = w.LastError();
    w.FreeDS(hds);
    return true;
}

bool WriteAtSlot(WriterCall &w, std::int32_t table, const QString &slot,
                 const std::function<bool(std::int32_t)> &updateWhen, const Columns &updateColumns,
                 const Columns &insertColumns, std::int32_t &status)
{
    status = 0;
    std::int32_t hexp = 0, rows = 0;
    if (!w.QuickExpression(table, slot, hexp) || !w.RowCount(table, hexp, rows))
        return false;
    // After a failed count a go-on writer passes 0 here. If that selects the insert, KeyedInsert
    // finds the failure and stores nothing.
    if (updateWhen(rows)) {
        std::int32_t hub = 0, updated = 0;
        if (!w.CreateUpdateBlock(table, hub))
            return false;
        for (const Column &c : updateColumns) {
            if (!w.AddUpdateAction(hub, c, karstx::UPDATE_SET))
                return false;
        }
        if (!w.UpdateRows(hub, hexp, updated))
            return false;
        // Read before the block is freed, so that status belongs to the update.
        status = w.LastError();
        w.FreeUpdateBlock(hub);
    } else if (!KeyedInsert(w, table, insertColumns, status)) {
        return false;
    }
    w.FreeExpression(hexp);
    return true;
}

bool UpdateByKey(WriterCall &w, std::int32_t table, const QString &key, const Columns &columns,
                 const std::function<bool(std::int32_t)> &required, std::int32_t &count)
{
    count = 0;
    std::int32_t hexp = 0;
    if (!w.QuickExpression(table, key, hexp))
        return false;
    // With a test that accepts only 1, a key matching 0 or 2 rows ends with true and count 0, so a
    // refusal is no failure. Without a test the rows are not counted.
    if (required) {
        std::int32_t rows = 0;
        if (!w.RowCount(table, hexp, rows))
            return false;
        if (!required(rows)) {
            w.FreeExpression(hexp);
            return true;
        }
    }
    std::int32_t hub = 0;
    if (!w.CreateUpdateBlock(table, hub))
        return false;
    for (const Column &c : columns) {
        if (!w.AddUpdateAction(hub, c, karstx::UPDATE_SET))
            return false;
    }
    if (!w.UpdateRows(hub, hexp, count))
        return false;
    w.FreeExpression(hexp);
    w.FreeUpdateBlock(hub);
    return true;
}

bool ChangeRefCount(WriterCall &w, std::int32_t table, std::int32_t countField, std::int32_t keyField, std::int32_t id,
                    std::int32_t action, std::int32_t &count)
{
    count = 0;
    if (!IsReferenceAction(action))
        return true;
    std::int32_t hexp = 0, hub = 0;
    // The engine does the arithmetic on the stored value, so nothing is read first: a count of 4
    // becomes 5 with UPDATE_ADD and 3 with UPDATE_SUB. The chain ends at the first step that
    // answers false.
    if (!w.QuickExpression(table, KeyCondition(keyField, id), hexp) || !w.CreateUpdateBlock(table, hub) ||
        !w.AddUpdateAction(hub, {countField, One()}, action) || !w.UpdateRows(hub, hexp, count))
        return false;
    w.FreeExpression(hexp);
    w.FreeUpdateBlock(hub);
    return true;
}

// For positions 1 to 5 and a range from 3, UPDATE_ADD turns 3, 4, 5 into 4, 5, 6 and frees
// position 3. After entry 3 is removed, UPDATE_SUB from 4 closes the gap.
bool ShiftPositions(WriterCall &w, std::int32_t table, const QString &range, std::int32_t positionField,
                    std::int32_t action, std::int32_t &count)
{
    count = 0;
    // Any other action would not move the entries by one.
    if (!IsReferenceAction(action))
        return true;
    std::int32_t hexp = 0, rows = 0;
    if (!w.QuickExpression(table, range, hexp) || !w.RowCount(table, hexp, rows))
        return false;
    // Also taken by a go-on writer whose condition or count failed, since rows is then 0; no
    // update runs without a working condition.
    if (rows == 0) {
        w.FreeExpression(hexp);
        return true;
    }
    std::int32_t hub = 0;
    if (!w.CreateUpdateBlock(table, hub) || !w.AddUpdateAction(hub, {positionField, One()}, action) ||
        !w.UpdateRows(hub, hexp, count))
        return false;
    w.FreeExpression(hexp);
    w.FreeUpdateBlock(hub);
    return true;
}

bool DeleteWhere(WriterCall &w, std::int32_t table, const QString &condition, std::int32_t &count)
{
    count = 0;
    std::int32_t hexp = 0;
    if (!w.QuickExpression(table, condition, hexp))
        return false;
    // True is returned whatever the delete did, so callers judge it by count.
    count = w.DeleteRows(table, hexp);
    w.FreeExpression(hexp);
    return true;
}

void SetHandleObserver(std::function<void(std::int32_t)> observer) { Observer() = std::move(observer); }

void RemoveNewObject(const QString &module, const QString &operation,
                     const std::vector<std::pair<std::int32_t, std::int32_t>> &rows, std::int32_t id)
{
    for (const auto &[table, field] : rows) {
        // Each pair gets its own stop writer, so a failure in one table ends only that delete and
        // the remaining tables are still tried. Its handles are freed before the next pair starts.
        WriterCall w(Reaction::Stop, module, operation);
        std::int32_t count = 0;
        if (w.Engine())
            DeleteWhere(w, table, KeyCondition(field, id), count);
    }
}

} // namespace TableWriterSupport
