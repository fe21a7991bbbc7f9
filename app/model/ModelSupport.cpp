#include "app/model/ModelSupport.h"

#include <QStringList>

#include "app/foundation/MErrorHandler.h"
#include "app/model/CError.h"
#include "app/model/CProjectData.h"
#include "app/model/ProjectCleanUp.h"
#include "app/store/CCleanUp.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"

namespace orvo::model {

namespace {

karstx::BStr bstr(const QString &s) { return karstx::BStr(s.toStdU16String()); }

karstx::IKarstObj &engine(std::source_location where)
{
    karstx::IKarstObj *k = MProjectFile::Karst();
    if (!k)
        orvo::raise(orvo::err::ObjectNotSet, {}, where);
    return *k;
}

} // namespace

CProjectData &Project()
{
    auto *p = dynamic_cast<CProjectData *>(MProjectFile::ProjectDataObj());
    if (!p)
        orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("No project data"));
    return *p;
}

void InstallProjectData()
{
    MProjectFile::SetProjectDataFactory([] { return std::make_unique<CProjectData>(); });
    CCleanUp::SetProcedure(CleanUpObjects);
}

void CheckShortID(std::int64_t id, const char *what, std::source_location where)
{
    if (id < 0 || id > kMaxShortID)
        orvo::raise(orvo::err::Overflow,
                    QStringLiteral("%1 ID %2 does not fit in 16 bits").arg(QLatin1String(what)).arg(id), where);
}

void CheckReadPosition(std::int64_t position, const char *what, std::source_location where)
{
    if (!ValidPosition(position))
        orvo::raise(orvo::err::SubscriptOutOfRange,
                    QStringLiteral("%1 position %2 is outside 1 to %3")
                        .arg(QLatin1String(what))
                        .arg(position)
                        .arg(kMaxPosition),
                    where);
}

void CheckRoomForShortID(std::int32_t heldLastID, const char *what, const char *source)
{
    if (heldLastID >= kMaxShortID)
        throw ModelError(orvo::err::Overflow, QLatin1String(source),
                         QStringLiteral("No %1 ID is left (the highest is %2)").arg(QLatin1String(what)).arg(kMaxShortID));
}

void CheckEngine(std::int32_t hr, std::source_location where)
{
    if (orvo::com::failed(hr)) {
        QString text = EngineStatus::ErrorText(MProjectFile::Karst(), hr);
        orvo::com::ErrorRecord drop;
        orvo::com::getErrorInfo(drop);
        orvo::raise(hr, text, where);
    }
}

QString ColumnList(std::initializer_list<std::int32_t> fields)
{
    QStringList names;
    for (std::int32_t f : fields)
        names << MDBase::FieldName(f);
    return names.join(QStringLiteral(", "));
}

TableSelect::TableSelect(std::int32_t table, const QString &columns, std::int32_t flags)
{
    if (!MDBase::IsFileOpen())
        orvo::raise(522, QStringLiteral("Project file not open."));
    CheckEngine(engine(std::source_location::current())
                    .SelectRows(MDBase::TblHandles(table), bstr(columns).c_str(), 0, 0, flags, -1, 0, &select_));
}

TableSelect::~TableSelect() { select_ = MDBase::FreeSelect(select_); }

void TableSelect::Sort(std::initializer_list<std::int32_t> fields)
{
    CheckEngine(engine(std::source_location::current()).SortResults(select_, bstr(ColumnList(fields)).c_str(), 0));
}

std::int32_t TableSelect::Count()
{
    std::int32_t count = 0, columns = 0;
    CheckEngine(engine(std::source_location::current()).QuerySelectCount(select_, &count, &columns));
    return count < 0 ? 0 : count;
}

std::int32_t TableSelect::Int(std::int32_t row, std::int32_t field)
{
    orvo::com::Variant v, n;
    CheckEngine(engine(std::source_location::current())
                    .GetSelectColumn(select_, row, bstr(MDBase::FieldName(field)).c_str(), &v));
    if (v.vt() == orvo::com::VT_EMPTY || v.vt() == orvo::com::VT_NULL)
        return 0;
    if (orvo::com::failed(orvo::com::changeType(n, v, orvo::com::VT_I4)))
        orvo::raise(orvo::err::Overflow,
                    QStringLiteral("Column %1 does not hold a 32-bit number").arg(MDBase::FieldName(field)));
    return static_cast<std::int32_t>(n.intValue());
}

QString TableSelect::Text(std::int32_t row, std::int32_t field)
{
    orvo::com::Variant v;
    CheckEngine(engine(std::source_location::current())
                    .GetSelectColumn(select_, row, bstr(MDBase::FieldName(field)).c_str(), &v));
    return QString::fromStdU16String(v.textValue().str());
}

ByteArray TableSelect::Blob(std::int32_t row, std::int32_t field)
{
    ByteArray b;
    CheckEngine(engine(std::source_location::current())
                    .GetSelectBLOB(select_, row, bstr(MDBase::FieldName(field)).c_str(), &b));
    return b;
}

void LogFailure(const char *module, const char *procedure, std::int32_t number, const QString &description)
{
    MErrorHandler::LogError(QLatin1String(module), QLatin1String(procedure), number, description, 0);
}

std::int32_t TrapReader(const char *module, const char *procedure, const std::function<void()> &body,
                        std::source_location where)
{
    return orvo::trappedWith(
        [&]() -> std::int32_t {
            body();
            return 0;
        },
        [&](const orvo::TrappedError &e) -> std::int32_t {
            std::int32_t n = e.number != 0 ? e.number : orvo::err::InternalError;
            MErrorHandler::LogError(QLatin1String(module), QLatin1String(procedure), n, e.description, e.line);
            return n;
        },
        where);
}

} // namespace orvo::model
