/*
 * Stores keypads and the links that place pages on them, in two tables joined by keypad ID. Saving
 * inserts the keypad first, because its new ID is needed in each link row. Later changes address a
 * link by its slot, the pair of keypad ID and position, and deleting a keypad removes its links as
 * well.
 */
#include "app/store/MTblKeypad.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblKeypad {

namespace {

constexpr std::int32_t kKeypads = 3, kPageLinks = 2;
constexpr std::int32_t F4 = 4, F5 = 5, F87 = 87; // ID, name, ref count
constexpr std::int32_t F7 = 7, F6 = 6, F8 = 8;   // keypad, page, position

const QString kModule = QStringLiteral("MTblKeypad");
const QString kNewModule = QStringLiteral("OrvoTovrin.MTblKeypad");

// Row test for f_AddPage: one or more rows at the slot count as a hit.
bool AnyRow(std::int32_t rows) { return rows != 0; }

} // namespace

std::int32_t f_SaveKeypadData(KeypadData &data)
{
    WriterCall w(Reaction::GoOn, kNewModule, QStringLiteral("f_SaveKeypadData"));
    std::int32_t id = 0;
    // The insert sets the reference count but not the name, which f_UpdateKeypadName writes.
    // Without a new ID there is nothing to link pages to, so the function ends with 0.
    if (!InsertObject(w, kKeypads, F4, &IProjectData::KeypadList, {{F87, Integer(data.RefCount)}}, id, true) ||
        id == 0)
        return 0;
    if (data.PageCount <= 0)
        return id;
    std::int32_t hds = 0;
    w.CreateDS(kPageLinks, hds);
    // The keypad ID is the same for all links, so it is set once, and the loop changes just page
    // and position.
    w.SetColumn(hds, {F7, Integer(id)});
    // The limit takes in both the declared page count and the real size of the array, as the loop
    // indexes Pages directly.
    const std::size_t n = EntryLimit(w, data.PageCount, data.Pages.size());
    for (std::size_t i = 0; i < n; ++i) {
        PageEntry &e = data.Pages[i];
        // A zero page ID marks an entry without a page: IDs 5, 0, 9 give two link rows, each with
        // the position held in its own entry.
        if (e.PageID == 0)
            continue;
        // A refused link is logged when the writer ends; the keypad stands.
        w.SetColumns(hds, {{F6, Integer(e.PageID)}, {F8, Integer(e.Position)}});
        w.InsertRow(hds);
    }
    w.FreeDS(hds);
    return id;
}

std::int32_t f_UpdateRefCount(std::int32_t action, std::int32_t keypadID)
{
    WriterCall w(Reaction::GoOn, kNewModule, QStringLiteral("f_UpdateRefCount"));
    std::int32_t count = 0;
    ChangeRefCount(w, kKeypads, F87, F4, keypadID, action, count);
    return count;
}

std::int32_t f_AddPage(PageEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_AddPage"));
    std::int32_t status = 0;
    // The shorter column list replaces the page in an occupied slot; the full list, with keypad
    // and position, is what a new row needs. A failure returns the writer's Failure value, not a
    // count as in the functions below.
    if (!WriteAtSlot(w, kPageLinks, SlotCondition(F7, entry.KeypadID, F8, entry.Position), AnyRow,
                     {{F6, Integer(entry.PageID)}},
                     {{F7, Integer(entry.KeypadID)}, {F6, Integer(entry.PageID)}, {F8, Integer(entry.Position)}},
                     status))
        return w.Failure();
    return status;
}

std::int32_t f_UpdateKeypadName(std::int32_t keypadID, orvo::com::BStr name)
{
    CutText(name, kNameWidth);
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_UpdateKeypadName"));
    std::int32_t count = 0;
    if (!UpdateByKey(w, kKeypads, KeyCondition(F4, keypadID), {{F5, Text(name)}}, {}, count))
        return w.Count();
    return count;
}

std::int32_t f_RemovePage(PageEntry &entry)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_RemovePage"));
    std::int32_t count = 0;
    // The slot alone picks the row; the entry's page ID is not compared.
    if (!DeleteWhere(w, kPageLinks, SlotCondition(F7, entry.KeypadID, F8, entry.Position), count))
        return w.Count();
    return count;
}

std::int32_t f_DeleteKeypad(std::int32_t keypadID)
{
    WriterCall w(Reaction::Stop, kModule, QStringLiteral("f_DeleteKeypad"));
    std::int32_t count = 0;
    // The keypad row goes first, and its links are left alone if that fails. The second delete
    // reports into the same count, so the result is the number of links: a keypad with 4 pages
    // returns 4, one without pages returns 0.
    if (!DeleteWhere(w, kKeypads, KeyCondition(F4, keypadID), count) ||
        !DeleteWhere(w, kPageLinks, KeyCondition(F7, keypadID), count))
        return w.Count();
    return count;
}

} // namespace MTblKeypad
