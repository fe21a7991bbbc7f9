#include "app/model/RowReader.h"

#include <QStringList>

#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"

namespace orvo::model {

namespace {

using orvo::com::Variant;

karstx::BStr bstr(const QString &s) { return karstx::BStr(s.toStdU16String()); }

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
    hsel_ = MDBase::FreeSelect(hsel_);
    hexp_ = MDBase::FreeExpression(hexp_);
}

karstx::IKarstObj &RowReader::engine(std::source_location where)
{
    if (!karst_)
        orvo::raise(orvo::err::ObjectNotSet, {}, where);
    return *karst_;
}

void RowReader::check(std::int32_t hr, std::source_location where)
{
    if (orvo::com::failed(hr))
        orvo::raise(hr, EngineStatus::ErrorText(karst_, hr), where);
}

void RowReader::Select(std::int32_t table, const QString &condition, std::source_location where)
{
    karstx::IKarstObj &k = engine(where);
    Free();
    const std::int32_t ht = MDBase::TblHandles(table);
    if (!condition.isEmpty())
        check(k.QuickExpression(ht, bstr(condition).c_str(), &hexp_), where);
    check(k.SelectRows(ht, u"*", hexp_, 0, 0, -1, 0, &hsel_), where);
}

void RowReader::Sort(const QString &columns, std::source_location where)
{
    check(engine(where).SortResults(hsel_, bstr(columns).c_str(), 0), where);
}

std::int32_t RowReader::Count(std::source_location where)
{
    std::int32_t rows = 0, columns = 0;
    check(engine(where).QuerySelectCount(hsel_, &rows, &columns), where);
    return rows;
}

std::int32_t RowReader::SelectSorted(std::int32_t table, std::initializer_list<std::int32_t> sortFields,
                                       std::source_location where)
{
    Select(table, {}, where);
    QStringList names;
    for (std::int32_t f : sortFields)
        names << Field(f);
    Sort(names.join(QStringLiteral(", ")), where);
    return Count(where);
}

std::int32_t RowReader::Int(std::int32_t row, std::int32_t field, std::source_location where)
{
    Variant v;
    check(engine(where).GetSelectColumn(hsel_, row, bstr(Field(field)).c_str(), &v), where);
    Variant n;
    if (orvo::com::failed(orvo::com::changeType(n, v, orvo::com::VT_I4)))
        orvo::raise(orvo::err::TypeMismatch, {}, where);
    return static_cast<std::int32_t>(n.intValue());
}

QString RowReader::Text(std::int32_t row, std::int32_t field, std::source_location where)
{
    Variant v;
    check(engine(where).GetSelectColumn(hsel_, row, bstr(Field(field)).c_str(), &v), where);
    Variant t;
    if (orvo::com::failed(orvo::com::changeType(t, v, orvo::com::VT_BSTR)))
        orvo::raise(orvo::err::TypeMismatch, {}, where);
    return QString::fromStdU16String(t.textValue().str());
}

ByteArray RowReader::Blob(std::int32_t row, std::int32_t field, std::source_location where)
{
    ByteArray bytes;
    check(engine(where).GetSelectBLOB(hsel_, row, bstr(Field(field)).c_str(), &bytes), where);
    return bytes;
}

} // namespace orvo::model
