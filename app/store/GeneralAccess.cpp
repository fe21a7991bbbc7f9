/*
 * Keeps one process-wide callback that SetQueryProjectSize replaces and QueryProjectSize runs,
 * doing nothing while none is set.
 */
#include "app/store/GeneralAccess.h"

namespace {
std::function<void()> &queryCallback()
{
    static std::function<void()> f;
    return f;
}
} // namespace

void CDefaultGeneral::QueryProjectSize()
{
    if (queryCallback())
        queryCallback()();
}

void CDefaultGeneral::SetQueryProjectSize(std::function<void()> query) { queryCallback() = std::move(query); }
