#include <cstdlib>

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/interface/KarstResultCodes.h"

// Operations whose code is not in the library yet: each answers
// DBERR_NOT_SUPPORTED ("Function or feature not supported in this
// environment or in this release") so that callers see a clear code.

namespace karstx::ops {

namespace {
constexpr std::int32_t kNotYet = DBERR_NOT_SUPPORTED;
} // namespace

std::int32_t AddProtocol(std::int32_t, const char16_t *, const char16_t *, const char16_t *) { return kNotYet; }
std::int32_t RenameResultsTable(std::int32_t, const char16_t *) { return kNotYet; }
std::int32_t StartTransaction(std::int32_t, const char16_t *, std::int32_t *) { return kNotYet; }
std::int32_t Commit(std::int32_t) { return kNotYet; }
std::int32_t Rollback(std::int32_t) { return kNotYet; }
std::int32_t CreateTableFromFile(std::int32_t, const char16_t *, const char16_t *, std::int32_t, char16_t, std::int32_t *) { return kNotYet; }
std::int32_t DropResultsTable(std::int32_t) { return kNotYet; }
std::int32_t ExecuteSQL(std::int32_t, const char16_t *, std::int32_t *, char16_t **) { return kNotYet; }
std::int32_t ExportResults(std::int32_t, const char16_t *, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t ExportTable(std::int32_t, const char16_t *, std::int32_t, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t FreeSelect(std::int32_t) { return kNotYet; }
std::int32_t GetResultsString(std::int32_t, std::int32_t, std::int32_t, char16_t **) { return kNotYet; }
std::int32_t GetSecurityToken(std::int32_t, std::int32_t *) { return kNotYet; }
std::int32_t GetSelectColumnString(std::int32_t, std::int32_t, const char16_t *, std::int32_t, char16_t *, std::int32_t) { return kNotYet; }
std::int32_t FindSelectColumn(std::int32_t, const char16_t *, SelectColumnRef *) { return kNotYet; }
std::int32_t ReadSelectColumn(std::int32_t, std::int32_t, const SelectColumnRef *, void *, std::int32_t, std::int32_t) { return kNotYet; }
std::int32_t ImportTable(std::int32_t, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t GroupBy(std::int32_t, const char16_t *, const char16_t *, std::int32_t, std::int32_t *) { return kNotYet; }
std::int32_t SelectRows(std::int32_t, const char16_t *, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t *, std::int32_t) { return kNotYet; }
std::int32_t SortResults(std::int32_t, const char16_t *, std::int32_t) { return kNotYet; }
std::int32_t SortTable(std::int32_t, const char16_t *, std::int32_t) { return kNotYet; }
std::int32_t InsertHtmlTable(std::int32_t, const char16_t *, const char16_t *, const char16_t *, const HtmlSpec *) { return kNotYet; }
std::int32_t ResultsToHtml(std::int32_t, const char16_t *, const HtmlSpec *) { return kNotYet; }
std::int32_t QuickJoin(std::int32_t, const char16_t *, std::int32_t *) { return kNotYet; }
std::int32_t AddJoinTerm(std::int32_t, const char16_t *, std::int32_t, const char16_t *, const char16_t *) { return kNotYet; }
std::int32_t FreeJoin(std::int32_t) { return kNotYet; }


std::int32_t k_select(std::int32_t, const char16_t *, std::int32_t, std::int32_t, const char16_t *, std::int32_t)
{
    return 0;
}

std::int32_t ActiveTransaction(std::int32_t, std::int32_t *htrans)
{
    if (htrans)
        *htrans = 0;
    return kNotYet;
}

std::int32_t QueryResultsTableName(std::int32_t hselect, char16_t *tableName, std::int32_t)
{
    if (hselect == 0)
        return DBERR_INVALID_HSELECT;
    if (!tableName)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = checkHandle(hselect, HT_HSELECT))
        return rc;
    return kNotYet;
}

std::int32_t QuerySelectCount(std::int32_t hselect, std::int32_t *count, std::int32_t *)
{
    if (!count)
        return DBERR_NULL_PTR_PARAM;
    *count = 0;
    if (std::int32_t rc = checkHandle(hselect, HT_HSELECT))
        return rc;
    return kNotYet;
}

std::int32_t QuerySelectOptions(std::int32_t hselect, std::int32_t *options)
{
    if (!options)
        return DBERR_NULL_PTR_PARAM;
    *options = 0;
    if (std::int32_t rc = checkHandle(hselect, HT_HSELECT))
        return rc;
    return kNotYet;
}

std::int32_t QuerySelectRowId(std::int32_t hselect, std::int32_t, std::int32_t *rowId)
{
    if (std::int32_t rc = checkHandle(hselect, HT_HSELECT))
        return rc;
    if (!rowId)
        return DBERR_NULL_PTR_PARAM;
    *rowId = -1;
    return kNotYet;
}

void FreeEngineBuffer(void *buffer) { std::free(buffer); }

} // namespace karstx::ops
