#pragma once
// Writer of the pages (T1) with their GTL keys by key position (T14).
#include <cstdint>

#include "app/store/ProjectRecords.h"

namespace MTblPage {

// The page row and its GTL links, entries with GTL ID 0 skipped; the new
// ID, or 0 (a refused link leaves no row behind).
std::int32_t f_SavePageData(PageData &data);
// Only while a project is open; action UPDATE_ADD (51) or UPDATE_SUB (52);
// count.
std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t pageID);
// Writes the GTL link at its slot: every row there is rewritten, else a row
// is inserted; status.
std::int32_t f_AddGTL(GTLEntry &entry);
// The link at the slot; the number of rows deleted.
std::int32_t f_RemoveGTL(GTLEntry &entry);
// The page row and its GTL links; the number of links deleted.
std::int32_t f_DeletePage(std::int32_t pageID);

} // namespace MTblPage
