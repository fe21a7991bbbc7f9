#include <cstdlib>

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/interface/KarstOperations.h"
#include "karstx/core/records/KarstResultCodes.h"

// Operations whose code is not in the library yet: each answers
// DBERR_NOT_SUPPORTED ("Function or feature not supported in this
// environment or in this release") so that callers see a clear code.

namespace karstx::ops {

namespace {
constexpr std::int32_t kNotYet = DBERR_NOT_SUPPORTED;
} // namespace

std::int32_t CreateTableFromFile(std::int32_t, const char16_t *, const char16_t *, std::int32_t, char16_t, std::int32_t *) { return kNotYet; }
std::int32_t ExecuteSQL(std::int32_t, const char16_t *, std::int32_t *, char16_t **) { return kNotYet; }
std::int32_t ExportResults(std::int32_t, const char16_t *, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t ExportTable(std::int32_t, const char16_t *, std::int32_t, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t ImportTable(std::int32_t, const char16_t *, std::int32_t, char16_t) { return kNotYet; }
std::int32_t GroupBy(std::int32_t, const char16_t *, const char16_t *, std::int32_t, std::int32_t *) { return kNotYet; }
std::int32_t InsertHtmlTable(std::int32_t, const char16_t *, const char16_t *, const char16_t *, const HtmlSpec *) { return kNotYet; }
std::int32_t ResultsToHtml(std::int32_t, const char16_t *, const HtmlSpec *) { return kNotYet; }
std::int32_t QuickJoin(std::int32_t, const char16_t *, std::int32_t *) { return kNotYet; }
std::int32_t AddJoinTerm(std::int32_t, const char16_t *, std::int32_t, const char16_t *, const char16_t *) { return kNotYet; }
std::int32_t FreeJoin(std::int32_t) { return kNotYet; }


void FreeEngineBuffer(void *buffer) { std::free(buffer); }

} // namespace karstx::ops
