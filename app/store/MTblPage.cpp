/*
 * Stores a page as one row in kPages plus one row per GTL key in kGTLLinks, tied by the page ID in
 * F49. f_SavePageData writes a new page with its links and takes it back when a link is refused.
 * Later edits go through f_AddGTL and f_RemoveGTL, which find a link by page and key position
 * together.
 */
#include "app/store/MTblPage.h"

#include "app/store/MDBase.h"
#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblPage {

namespace {

constexpr std::int32_t kPages = 1, kGTLLinks = 14;
constexpr std::int32_t F1 = 1, F3 = 3;               // ID, ref count
constexpr std::int32_t F49 = 49, F50 = 50, F51 = 51; // page, GTL, key position

const QString kModule = QStringLiteral("MTblPage");
const QString kNewModule = QStringLiteral("OrvoTovrin.MTblPage");

bool AnyRow(std::int32_t rows) { return rows != 0; }

} // namespace

std::int32_t f_SavePageData(PageData &data)
{
    WriterCall w(Reaction::GoOn, kNewModule, QStringLiteral("f_SavePageData"));
    std::int32_t id = 0;
    if (!InsertObject(w, kPages, F1, &IProjectData::PageList, {{F3, Integer(data.RefCount)}}, id, true) || id == 0)
        return 0;
    if (data.GTLCount <= 0)
        return id;
    std::int32_t hds = 0;
    w.CreateDS(kGTLLinks, hds);
    w.SetColumn(hds, {F49, Integer(id)});
    const std::size_t n = EntryLimit(w, data.GTLCount, data.GTLs.size());
    for (std::size_t i = 0; i < n; ++i) {
        GTLEntry &e = data.GTLs[i];
        // Skipped entries do not move the others up: GTL IDs 7, 0 and 9 at key positions 1, 2 and
        // 3 give rows at 1 and 3.
        if (e.GTLID == 0)
            continue;
        w.SetColumns(hds, {{F50, Integer(e.GTLID)}, {F51, Integer(e.KeyPosition)}});
        w.InsertRow(hds);
        if (w.LastError() != 0) {
            w.FreeDS(hds);
            w.Silence();
            // The page's ID is the next insert's too: leave no row with it.
            RemoveNewObject(kNewModule, QStringLiteral("f_SavePageData"), {{kGTLLinks, F49}, {kPages, F1}}, id);
            return 0;
        }
    }
    w.FreeDS(hds);
    return id;
}

// The action comes first, then the ID, the reverse of UpdateRefCount in MTblMacro and MTblPirro.
// Both are plain integers, so swapped arguments compile unnoticed.
std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t pageID)
{
    if (!MDBase::IsFileOpen())
        return 0;
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateRefCount"));
    std::int32_t count = 0;
    if (!ChangeRefCount(w, kPages, F3, F1, pageID, action, count))
        return w.Count();
    return count;
}

std::int32_t f_AddGTL(GTLEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_AddGTL"));
    std::int32_t status = 0;
    // The update list holds only the GTL ID, as a row found at the slot already has this page and
    // key position; an insert needs all three columns.
    if (!WriteAtSlot(w, kGTLLinks, SlotCondition(F49, entry.PageID, F51, entry.KeyPosition), AnyRow,
                     {{F50, Integer(entry.GTLID)}},
                     {{F49, Integer(entry.PageID)}, {F50, Integer(entry.GTLID)}, {F51, Integer(entry.KeyPosition)}},
                     status))
        return w.Failure();
    return status;
}

std::int32_t f_RemoveGTL(GTLEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_RemoveGTL"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kGTLLinks, SlotCondition(F49, entry.PageID, F51, entry.KeyPosition), count))
        return w.Count();
    return count;
}

// The second delete overwrites count, so a page without links gives 0 even though its own row was
// deleted.
std::int32_t f_DeletePage(std::int32_t pageID)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeletePage"));
    std::int32_t count = 0;
    if (!DeleteWhere(w, kPages, KeyCondition(F1, pageID), count) ||
        !DeleteWhere(w, kGTLLinks, KeyCondition(F49, pageID), count))
        return w.Count();
    return count;
}

} // namespace MTblPage
