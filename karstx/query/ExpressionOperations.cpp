#include "karstx/query/ExpressionOperations.h"

#include <cstring>

#include "karstx/core/base/KarstHandles.h"
#include "records/KarstResultCodes.h"
#include "karstx/query/ConditionExpression.h"

namespace karstx::query {

std::int32_t QuickExpressionByHandle(std::int32_t hTable, const char16_t *text, std::int32_t *hexp)
{
    if (!hexp)
        return DBERR_NULL_PTR_PARAM;
    *hexp = 0;
    if (hTable == 0)
        return DBERR_NULL_HTABLE;
    // One look in the handle table for the record and its kind.
    void *record = karstx::handleRecord(hTable);
    std::uint32_t word = 0;
    if (record)
        std::memcpy(&word, record, sizeof word);
    if (word != kSignatureTable && word != kSignatureSelect)
        return DBERR_INVALID_HTABLE;
    ExpressionHandle *h = nullptr;
    std::int32_t rc = QuickExpressionImpl(record, text, &h);
    if (rc)
        return rc;
    karstx::HandleLinks links;
    links.database = karstx::handleOf(h->database);
    // Over a table the expression's table is the one the caller named.
    links.table = h->table == record ? hTable : karstx::handleOf(h->table);
    std::int32_t token = karstx::registerHandle(h, links);
    if (token == 0) {
        FreeExpressionImpl(h);
        return DBERR_MEMORY_ALLOC;
    }
    *hexp = token;
    return 0;
}

std::int32_t FreeExpressionByHandle(std::int32_t hexp)
{
    ExpressionHandle *h = nullptr;
    bool tableGone = false; // the expression's release reads no table
    if (std::int32_t rc = karstx::checkHandleAs(hexp, karstx::HT_HEXP, h, &tableGone))
        return rc;
    karstx::releaseHandle(hexp);
    return FreeExpressionImpl(h);
}

} // namespace karstx::query
