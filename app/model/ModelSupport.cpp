/*
 * Turns unusable IDs, positions and failed engine calls into raised errors, and gives the model
 * its access to the project and to whole-table reads. A list loads by running its body inside
 * TrapReader: the body builds a TableSelect, whatever fails on the way is thrown, and TrapReader
 * turns the throw into a logged number for the caller. The where arguments carry the caller's
 * place in the code along to the error.
 */
#include "app/model/ModelSupport.h"

#include <QStringList>

#include "app/foundation/MErrorHandler.h"
#include "app/model/CError.h"
#include "app/model/CProjectData.h"
#include "app/model/ProjectCleanUp.h"
#include "app/model/kvMacro.h"
#include "app/store/CCleanUp.h"
#include "app/store/EngineStatus.h"
#include "app/store/MDBase.h"
#include "app/store/MProjectFile.h"
#include "karstx/core/interface/IKarstObj.h"
#include "platform/com/ErrorInfo.h"

namespace orvo::model {

CProjectData &Project()
{
    auto *p = dynamic_cast<CProjectData *>(MProjectFile::ProjectDataObj());
    // A cast of null gives null, so a missing project and one of another type end in the same
    // error.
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
    // The new ID is one above heldLastID: 32766 still passes and gives 32767, while 32767 throws.
    if (heldLastID >= kMaxShortID)
        throw ModelError(orvo::err::Overflow, QLatin1String(source),
                         QStringLiteral("No %1 ID is left (the highest is %2)").arg(QLatin1String(what)).arg(kMaxShortID));
}

void CheckEngine(std::int32_t hr, std::source_location where)
{
    if (orvo::com::failed(hr)) {
        QString text = EngineStatus::ErrorText(MProjectFile::Karst(), hr);
        // The text is already taken, so the pending error record is only fetched into a local and
        // dropped.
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
    // The RowReader base is complete by now, so its destructor still frees the handles if a later
    // step of this constructor throws.
    if (!MDBase::IsFileOpen())
        orvo::raise(522, QStringLiteral("Project file not open."));
    ReadNullsAsEmpty();
    SelectColumns(table, columns, flags);
}

void RebindMacro(std::shared_ptr<kvMacro> &held, const std::shared_ptr<kvMacro> &macro)
{
    // The old macro gives up its reference while held still points to it, since the assignment may
    // drop its last owner. Either side may be null, and rebinding the same macro takes one
    // reference off and puts one back.
    if (held)
        held->f_UpdateRefCount(kRefSub);
    held = macro;
    if (held)
        held->f_UpdateRefCount(kRefAdd);
}

void LogFailure(const char *module, const char *procedure, std::int32_t number, const QString &description)
{
    MErrorHandler::LogError(QLatin1String(module), QLatin1String(procedure), number, description, 0);
}

std::int32_t TrapReader(const char *module, const char *procedure, const std::function<void()> &body,
                        std::source_location where)
{
    return trappedNumber(module, procedure, body, where);
}

} // namespace orvo::model
