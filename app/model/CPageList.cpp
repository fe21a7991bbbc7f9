/*
 * Loads the pages of the project and then the key links that belong to them. The first pass lists
 * a kvPage for each row of table 1, and the second walks table 14 and hands each link to its page.
 * Both run under TrapReader, whose number tells ReadData whether to go on and what to return.
 */
#include "app/model/CPageList.h"

#include "app/model/ModelSupport.h"

namespace orvo::model {

// Null pages are ignored quietly, while a second page with a held ID is logged and left out.
void CPageList::Add(const Ptr &page)
{
    if (page && !IdKeyedList::Add(page, page->ID()))
        LogFailure("OrvoTovrin.CPageList", "OrvoTovrin.CPageList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

std::int32_t CPageList::ReadData()
{
    Clear();
    std::int32_t r = TrapReader("CPageList", "CPageList.m_GetPageList", [&] {
        TableSelect s(1);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({1});
        for (std::int32_t row = 0; row < count; ++row) {
            PageData d;
            d.ID = s.Int(row, 1);
            d.RefCount = s.Int(row, 3);
            auto page = std::make_shared<kvPage>();
            page->f_Initialize(d);
            Add(page);
        }
    });
    // The links look their pages up in the list, so they are not read after a failed page pass.
    if (r != 0)
        return r;
    return TrapReader("CPageList", "CPageList.m_GetGTLEntries", [&] {
        TableSelect s(14, ColumnList({49, 51, 50}), 1);
        const std::int32_t count = s.Count();
        Ptr parent;
        std::int32_t parentID = 0;
        for (std::int32_t row = 0; row < count; ++row) {
            GTLEntry e;
            e.PageID = s.Int(row, 49);
            // Links of pages 4, 4, 9 lead to two lookups: the page found for the first row serves
            // the second.
            if (!parent || e.PageID != parentID) {
                parentID = e.PageID;
                parent = ItemByID(parentID);
            }
            if (!parent)
                orvo::raise(orvo::err::ObjectNotSet, QStringLiteral("Key link of page %1, which is missing").arg(parentID));
            e.KeyPosition = s.Int(row, 51);
            e.GTLID = s.Int(row, 50);
            parent->fAddGTL(e);
        }
    });
}

} // namespace orvo::model
