/*
 * Builds the keypads in two passes: first the keypad rows, then the links that attach pages to
 * them. The second pass looks each parent up in the list the first one filled, so the order is
 * fixed. ReadData gives back the number of the pass that failed.
 */
#include "app/model/CKeyPadList.h"

#include "app/model/ModelSupport.h"

namespace orvo::model {

void CKeyPadList::Add(const Ptr &keypad)
{
    if (keypad && !IdKeyedList::Add(keypad, keypad->ID()))
        LogFailure("OrvoTovrin.CKeyPadList", "OrvoTovrin.CKeyPadList.Add", 457,
                   QStringLiteral("This key is already associated with an element of this collection"));
}

std::int32_t CKeyPadList::ReadData()
{
    Clear();
    std::int32_t r = TrapReader("CKeyPadList", "CKeyPadList.m_GetKeypadList", [&] {
        TableSelect s(3);
        const std::int32_t count = s.Count();
        if (count > 0)
            s.Sort({4});
        for (std::int32_t row = 0; row < count; ++row) {
            KeypadData d;
            d.ID = s.Int(row, 4);
            d.RefCount = s.Int(row, 87);
            auto keypad = std::make_shared<kvKeyPad>();
            keypad->f_Initialize(d);
            Add(keypad);
        }
    });
    // Links are not read after a failed first pass, since their keypads may be absent.
    if (r != 0)
        return r;
    return TrapReader("CKeyPadList", "CKeyPadList.m_GetPageEntries", [&] {
        TableSelect s(2, ColumnList({7, 8, 6}), 1);
        const std::int32_t count = s.Count();
        Ptr parent;
        std::int32_t parentID = 0;
        for (std::int32_t row = 0; row < count; ++row) {
            PageEntry e;
            e.KeypadID = s.Int(row, 7);
            // Looks the keypad up again only when its ID changes: links of keypads 3, 3, 5 need
            // two lookups. The test for no parent covers the first row, whatever its ID.
            if (!parent || e.KeypadID != parentID) {
                parentID = e.KeypadID;
                parent = ItemByID(parentID);
            }
            // One link without its keypad ends the pass; links attached before it stay.
            if (!parent)
                orvo::raise(orvo::err::ObjectNotSet,
                            QStringLiteral("Page link of keypad %1, which is missing").arg(parentID));
            e.Position = s.Int(row, 8);
            e.PageID = s.Int(row, 6);
            parent->f_AddPage(e);
        }
    });
}

} // namespace orvo::model
