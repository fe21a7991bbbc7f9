/*
 * Reads project tables through one engine selection that the methods share. Select or
 * SelectColumns makes it and frees the one before; Sort, Count and the value readers then work on
 * it, with rows counted from 0. Int and Text fetch a Variant through column and convert it, while
 * Blob asks the engine for the bytes directly. Each engine status goes through CheckEngine, which
 * throws on failure, so a handle made before the throw stays in its member until Free or the
 * destructor releases it.
 */
#include "app/model/RowReader.h"

#include <climits>
#include <string>
#include <vector>

#include "app/model/ModelSupport.h"

#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"

namespace orvo::model {

namespace {

using orvo::com::Variant;

karstx::BStr bstr(const QString &s) { return karstx::BStr(s.toStdU16String()); }

// A project's read asks for a column name per value: the names are made once.
const char16_t *fieldText(std::int32_t n, std::u16string &spare)
{
    // Built once, at the first call, and never changed afterwards, so the pointers handed out stay
    // valid.
    static const std::vector<std::u16string> names = [] {
        std::vector<std::u16string> v;
        for (std::int32_t i = 0; i < 128; ++i)
            v.push_back(MDBase::FieldName(i).toStdU16String());
        return v;
    }();
    if (n >= 0 && static_cast<std::size_t>(n) < names.size())
        return names[static_cast<std::size_t>(n)].c_str();
    // Numbers outside 0 to 127 get their name in the caller's string. The pointer then lives only
    // as long as spare, which must outlast the engine call and stay unmodified until it returns.
    spare = MDBase::FieldName(n).toStdU16String();
    return spare.c_str();
}

// The integer kinds whose every value a 32-bit number holds as it is.
bool fitsInt32(const Variant &v)
{
    switch (v.vt()) {
    case orvo::com::VT_I1: case orvo::com::VT_I2: case orvo::com::VT_I4: case orvo::com::VT_INT:
    case orvo::com::VT_UI1: case orvo::com::VT_UI2:
        return true;
    case orvo::com::VT_UI4: case orvo::com::VT_UINT:
        // An unsigned 3000000000 is above INT32_MAX and would turn negative in a plain cast, so it
        // is left to the checked conversion in Int.
        return v.intValue() <= INT32_MAX;
    default:
        return false;
    }
}

} // namespace

QString Field(std::int32_t n) { return MDBase::FieldName(n); }

void raiseKeyInUse(std::source_location where)
{
    orvo::raise(kKeyInUse, QStringLiteral("This key is already associated with an element of this collection"), where);
}

RowReader::RowReader() : karst_(MProjectFile::Karst()) {}

RowReader::~RowReader() { Free(); }

void RowReader::Free()
{
    // Each member takes the value its call returns. Select relies on this for hexp_, which it
    // passes to SelectRows even when there is no condition.
    hsel_ = MDBase::FreeSelect(hsel_);
    hexp_ = MDBase::FreeExpression(hexp_);
}

karstx::IKarstObj &RowReader::engine(std::source_location where)
{
    if (!karst_)
        orvo::raise(orvo::err::ObjectNotSet, {}, where);
    return *karst_;
}

void RowReader::Select(std::int32_t table, const QString &condition, std::source_location where)
{
    karstx::IKarstObj &k = engine(where);
    // A reader can be used for several selections; without this call the new handles would
    // overwrite the old ones, which could then no longer be freed.
    Free();
    const std::int32_t ht = MDBase::TblHandles(table);
    // If the expression is made but SelectRows then fails, hexp_ still holds it for the next Free.
    if (!condition.isEmpty())
        CheckEngine(k.QuickExpression(ht, bstr(condition).c_str(), &hexp_), where);
    CheckEngine(k.SelectRows(ht, u"*", hexp_, 0, 0, -1, 0, &hsel_), where);
}

void RowReader::SelectColumns(std::int32_t table, const QString &columns, std::int32_t flags,
                              std::source_location where)
{
    karstx::IKarstObj &k = engine(where);
    Free();
    // The expression argument is 0 here, so no condition narrows the rows.
    CheckEngine(k.SelectRows(MDBase::TblHandles(table), bstr(columns).c_str(), 0, 0, flags, -1, 0, &hsel_), where);
}

void RowReader::Sort(const QString &columns, std::source_location where)
{
    CheckEngine(engine(where).SortResults(hsel_, bstr(columns).c_str(), 0), where);
}

std::int32_t RowReader::Count(std::source_location where)
{
    std::int32_t rows = 0, columns = 0;
    CheckEngine(engine(where).QuerySelectCount(hsel_, &rows, &columns), where);
    // A negative count becomes 0, so that a loop from 0 up to the count simply does not run. The
    // column count is required by the call but not used.
    return rows < 0 ? 0 : rows;
}

std::int32_t RowReader::SelectSorted(std::int32_t table, std::initializer_list<std::int32_t> sortFields,
                                       std::source_location where)
{
    Select(table, {}, where);
    // The order of the numbers is the sort priority: {91, 92} becomes "F91, F92", and the second
    // column decides only among rows equal in the first.
    Sort(ColumnList(sortFields), where);
    return Count(where);
}

Variant RowReader::column(std::int32_t row, std::int32_t field, std::source_location where)
{
    Variant v;
    // Declared outside the call because fieldText may return a pointer into it.
    std::u16string spare;
    CheckEngine(engine(where).GetSelectColumn(hsel_, row, fieldText(field, spare), &v), where);
    return v;
}

namespace {
bool isEmpty(const Variant &v) { return v.vt() == orvo::com::VT_EMPTY || v.vt() == orvo::com::VT_NULL; }
} // namespace

std::int32_t RowReader::Int(std::int32_t row, std::int32_t field, std::source_location where)
{
    Variant v = column(row, field, where);
    if (nullsAsEmpty_ && isEmpty(v))
        return 0;
    // Small integer kinds skip the conversion. Other kinds go through changeType, and a value that
    // cannot become a 32-bit number raises TypeMismatch naming its column, for instance F31.
    if (fitsInt32(v))
        return static_cast<std::int32_t>(v.intValue());
    Variant n;
    if (orvo::com::failed(orvo::com::changeType(n, v, orvo::com::VT_I4)))
        orvo::raise(orvo::err::TypeMismatch, QStringLiteral("Column %1 does not hold a 32-bit number").arg(Field(field)),
                    where);
    return static_cast<std::int32_t>(n.intValue());
}

QString RowReader::Text(std::int32_t row, std::int32_t field, std::source_location where)
{
    Variant v = column(row, field, where);
    if (nullsAsEmpty_ && isEmpty(v))
        return {};
    if (v.vt() == orvo::com::VT_BSTR)
        return QString::fromStdU16String(v.textValue().str());
    // A value that is not text is converted, so a stored number 12 reads as "12".
    Variant t;
    if (orvo::com::failed(orvo::com::changeType(t, v, orvo::com::VT_BSTR)))
        orvo::raise(orvo::err::TypeMismatch, {}, where);
    return QString::fromStdU16String(t.textValue().str());
}

// ReadNullsAsEmpty has no effect here, and the size is whatever the engine delivers. A caller that
// needs a fixed length must resize the result, as CCommandList::ReadData does.
ByteArray RowReader::Blob(std::int32_t row, std::int32_t field, std::source_location where)
{
    ByteArray bytes;
    std::u16string spare;
    CheckEngine(engine(where).GetSelectBLOB(hsel_, row, fieldText(field, spare), &bytes), where);
    return bytes;
}

} // namespace orvo::model
