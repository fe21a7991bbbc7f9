#pragma once
// What every table writer shares: the value kinds handed to the engine, the
// condition texts, text cuts, the engine steps with their reaction to a
// failure (go on or stop), the failure log and the eight write recipes.
//
// A writer makes one WriterCall, runs its steps through it and returns one
// number. Each step answers whether the writer goes on: a go-on writer
// skips a failed step and logs the most recent failure once when the call
// ends; a stop writer logs the failure at once and returns its failure
// result. The call frees every data set, expression and update block it made
// on every path.
#include <QString>

#include <cstdint>
#include <functional>
#include <source_location>
#include <vector>

#include "app/foundation/ByteArray.h"
#include "app/store/ProjectDataAccess.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/BStr.h"
#include "platform/com/Variant.h"

namespace TableWriterSupport {

using orvo::com::BStr;
using orvo::com::HRESULT;
using orvo::com::Variant;

enum class Reaction { GoOn, Stop };

// Value kinds: references to the caller's own storage, never copies, except
// the one of reference counts and position shifts.
inline Variant Integer(std::int32_t &v) { return Variant::i4ByRef(&v); }
inline Variant Byte(std::uint8_t &v) { return Variant::ui1ByRef(&v); }
inline Variant Text(BStr &v) { return Variant::textByRef(&v); }
inline Variant Bytes(ByteArray &v) { return Variant::bytesByRef(&v); }
inline Variant One() { return Variant::i2(1); }

// One column value of an insert or an update.
struct Column {
    std::int32_t field;
    Variant value;
};
using Columns = std::vector<Column>;

// Condition texts over the column numbers; values in plain decimal.
QString KeyCondition(std::int32_t keyField, std::int64_t value);
QString SlotCondition(std::int32_t parentField, std::int64_t parent, std::int32_t positionField, std::int64_t position);
QString RangeCondition(std::int32_t parentField, std::int64_t parent, std::int32_t positionField, std::int64_t position);
QString UnreferencedCondition(std::int32_t countField);

// Keeps the first width characters; true when the text was longer.
bool CutText(BStr &text, std::size_t width);

// Column widths of the cut texts.
constexpr std::size_t kIconNameWidth = 255;
constexpr std::size_t kNameWidth = 21;        // zone, keypad, brand, component
constexpr std::size_t kCommandNameWidth = 41;

// UPDATE_ADD (one reference more) or UPDATE_SUB (one fewer).
bool IsReferenceAction(std::int32_t action);

// The COM status of a failed engine call with this engine code.
HRESULT FailureStatus(std::int32_t code);

// The list a new row of an object table takes its ID from.
using ListAccessor = IProjectIdList &(IProjectData::*)();

class WriterCall {
public:
    using Where = std::source_location;

    WriterCall(Reaction reaction, QString module, QString operation);
    ~WriterCall();
    WriterCall(const WriterCall &) = delete;
    WriterCall &operator=(const WriterCall &) = delete;

    // The engine; a missing one is a failure that always stops.
    bool Engine(Where where = Where::current());
    karstx::IKarstObj *Karst() const { return karst_; }

    // Engine steps. Handles made here are freed when the call ends unless
    // the writer freed them before.
    bool CreateDS(std::int32_t table, std::int32_t &hds, Where where = Where::current());
    bool SetColumn(std::int32_t hds, const Column &column, Where where = Where::current());
    bool SetColumns(std::int32_t hds, const Columns &columns, Where where = Where::current());
    bool InsertRow(std::int32_t hds, Where where = Where::current());
    std::int32_t LastError();
    void FreeDS(std::int32_t &hds);
    bool QuickExpression(std::int32_t table, const QString &condition, std::int32_t &hexp,
                         Where where = Where::current());
    bool RowCount(std::int32_t table, std::int32_t hexp, std::int32_t &count, Where where = Where::current());
    bool CreateUpdateBlock(std::int32_t table, std::int32_t &hub, Where where = Where::current());
    bool AddUpdateAction(std::int32_t hub, const Column &column, std::int32_t action, Where where = Where::current());
    bool UpdateRows(std::int32_t hub, std::int32_t hexp, std::int32_t &count, Where where = Where::current());
    void FreeExpression(std::int32_t &hexp);
    void FreeUpdateBlock(std::int32_t &hub);
    // MDBase.DeleteRows; it logs its own failures.
    std::int32_t DeleteRows(std::int32_t table, std::int32_t hexp);

    // LastID + 1 of the list. A missing project, or an ID beyond 2147483647
    // or below 1, is logged and always stops: no row is stored.
    bool NewID(ListAccessor list, std::int32_t &id, Where where = Where::current());

    // A failure the writer found itself: a run-time error number or the
    // status of an engine code. Always false.
    bool Fail(HRESULT number, Where where = Where::current());

    bool Failed() const { return failure_ != 0; }
    // Error number of the most recent failure (0 when none).
    HRESULT Failure() const { return failure_; }
    // The count of the last update or delete that ran (0 when none did).
    std::int32_t Count() const { return count_; }
    // For the early returns that log nothing.
    void Silence() { silenced_ = true; }
    Reaction reaction() const { return reaction_; }

private:
    bool step(HRESULT hr, Where where);
    void log();

    Reaction reaction_;
    QString module_;
    QString procedure_;
    karstx::IKarstObj *karst_ = nullptr;
    HRESULT failure_ = 0;
    bool ownNumber_ = false; // a run-time error the writer found itself
    std::int32_t line_ = 0;
    bool logged_ = false;
    bool silenced_ = false;
    std::int32_t count_ = 0;
    std::vector<std::int32_t> dataSets_, expressions_, blocks_;
};

// How many entries of a record to write: its count, at most the entries its
// array holds; a count beyond the array is a failed step (subscript out of
// range).
std::size_t EntryLimit(WriterCall &w, std::int32_t count, std::size_t held,
                       std::source_location where = std::source_location::current());

// Recipes. Each returns whether the writer goes on; results come back
// through the out arguments (left 0 when the step giving them failed).

// Recipe 1, and the object row of recipe 2: the listed columns, then the ID
// column with LastID + 1. id is the new ID, or 0 when no row was inserted.
// With silentFailure a refused insert ends without a log entry.
bool InsertObject(WriterCall &w, std::int32_t table, std::int32_t idField, ListAccessor list, const Columns &columns,
                  std::int32_t &id, bool silentFailure = false);

// Recipe 3: status is the last error of the insert.
bool KeyedInsert(WriterCall &w, std::int32_t table, const Columns &columns, std::int32_t &status);

// Recipe 4: updateWhen decides from the slot's row count whether to update
// (with updateColumns) or to insert (insertColumns). status is the last
// error of the update or of the insert.
bool WriteAtSlot(WriterCall &w, std::int32_t table, const QString &slot,
                 const std::function<bool(std::int32_t)> &updateWhen, const Columns &updateColumns,
                 const Columns &insertColumns, std::int32_t &status);

// Recipe 5: required, when given, must accept the key's row count or
// nothing is updated. count is the number of rows updated.
bool UpdateByKey(WriterCall &w, std::int32_t table, const QString &key, const Columns &columns,
                 const std::function<bool(std::int32_t)> &required, std::int32_t &count);

// Recipe 6: count column changed by one; other actions write nothing.
bool ChangeRefCount(WriterCall &w, std::int32_t table, std::int32_t countField, std::int32_t keyField, std::int32_t id,
                    std::int32_t action, std::int32_t &count);

// Recipe 7: every position from the range's start moved by one.
bool ShiftPositions(WriterCall &w, std::int32_t table, const QString &range, std::int32_t positionField,
                    std::int32_t action, std::int32_t &count);

// Recipe 8, one table: count is the number of rows deleted.
bool DeleteWhere(WriterCall &w, std::int32_t table, const QString &condition, std::int32_t &count);

// Sees every data set, expression and update block a writer makes, as it is
// made (tests check that each one is released); an empty function ends it.
void SetHandleObserver(std::function<void(std::int32_t handle)> observer);

// Removes the rows a linked insert wrote before a link was refused, so that
// its ID stays free for the next insert: the object row and its link rows.
// Each pair is (table, column holding the new ID). Failures are logged.
void RemoveNewObject(const QString &module, const QString &operation,
                     const std::vector<std::pair<std::int32_t, std::int32_t>> &rows, std::int32_t id);

} // namespace TableWriterSupport
