/*
 * Creates a project file through MDBase and copies tables 1 to 20 of the content into it, stopping
 * at the first row that fails and closing the database on either outcome.
 */
#include "app/shell/DefaultProjectWriter.h"

#include "app/foundation/ErrorTrap.h"
#include "app/store/MDBase.h"

namespace orvo::shell {

namespace {

const QString kModule = QStringLiteral("OrvoTovrin.DefaultProjectWriter");
constexpr std::int32_t kBaseTable = 13;
// Finds the base row by the model number that CreateProject was given.
constexpr std::int32_t kModelField = 65;

} // namespace

std::int32_t WriteProjectContent(const QString &path, const DefaultProjectContent &content)
{
    using namespace TableWriterSupport;
    if (const std::int32_t r = MDBase::CreateProject(path, content.Model); r != 0) {
        MDBase::CloseDB();
        return r;
    }
    std::int32_t failure = 0;
    for (std::int32_t n = 1; n <= 20 && failure == 0; ++n) {
        for (const DefaultRow &row : content.Tables[static_cast<std::size_t>(n)]) {
            WriterCall w(Reaction::Stop, kModule, QStringLiteral("WriteProjectContent"));
            std::int32_t status = 0, count = 0;
            // The store wrote the base row itself: its values are set over it.
            const bool ok = n == kBaseTable
                                ? UpdateByKey(w, n, KeyCondition(kModelField, content.Model), row, {}, count)
                                : KeyedInsert(w, n, row, status);
            if (!ok || status != 0 || w.Failed() || (n == kBaseTable && count != 1)) {
                // The writer's own failure number comes first, then the store's status;
                // InternalError covers the rest, such as a base row that was not found. Being
                // nonzero, it also ends the outer loop.
                failure = w.Failed() ? w.Failure() : status != 0 ? status : orvo::err::InternalError;
                break;
            }
        }
    }
    MDBase::CloseDB();
    return failure;
}

} // namespace orvo::shell
