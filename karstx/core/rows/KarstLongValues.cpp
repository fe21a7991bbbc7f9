/*
 * Reads, writes, edits and clears long text and binary values, each held as an item that a 32-bit
 * reference names, with 0 standing for no value. Loads and size queries go to the server for a
 * table flagged TF_REMOTE and otherwise to the driver's procedures; loaded blocks come from the C
 * heap and the caller releases them with std::free. Writes use the driver and may change the
 * caller's reference, so the caller must keep the number it finds there afterwards. Appending and
 * replacing load the whole text, edit it in memory and send it back through the ordinary write.
 * Two further functions edit values held in memory, and the last closes a table's vardata and
 * index files.
 */
#include "karstx/core/rows/KarstLongValues.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstLocks.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

namespace {

template <class Fn>
Fn proc(DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

// Bytes a text of n characters needs in the file.
std::uint32_t textBytes(const DatabaseHandle *db, std::size_t n)
{
    // The added one counts the terminator: 10 characters need 22 bytes, or 11 when capability
    // entry 31 is 1. Without a database two bytes a character are assumed.
    std::uint32_t per = db && db->capabilities[31] == 1 ? 1 : 2;
    return per * static_cast<std::uint32_t>(n + 1);
}

// Sizes an item, then reads it into a zeroed block of room(length) bytes; an
// empty item leaves *block null.
template <class Elem, class Query, class Get, class Room>
std::int32_t retrieveItem(VardataHandle *vd, std::uint32_t reference, Query q, Get get, Room room, Elem **block,
                          std::uint32_t *length)
{
    // Callers pass their looked-up procedures unchecked and rely on this test.
    if (!q || !get)
        return DBERR_MAPPING_DRV_PROC;
    std::uint32_t n = 0, capacity = 0;
    if (std::int32_t rc = q(vd, reference, &n, &capacity))
        return rc;
    // Success here leaves both outputs as they were, so callers clear them beforehand.
    if (n == 0)
        return DBSUCCESS;
    // The driver's read is given no buffer size, so room() must cover all it may write. The zero
    // fill leaves whatever it does not write as terminator or padding.
    auto *buffer = static_cast<Elem *>(std::calloc(room(n), 1));
    if (!buffer)
        return DBERR_MEMORY_ALLOC;
    if (std::int32_t rc = get(vd, reference, buffer)) {
        std::free(buffer);
        return rc;
    }
    *length = n;
    *block = buffer;
    return DBSUCCESS;
}

// A handle with no table counts as local and goes to the driver.
bool remoteItem(const VardataHandle *vd) { return vd && vd->table && (vd->table->flags & TF_REMOTE); }

// A long value the server sends back, in a std::malloc block as the
// driver's reading gives it.
template <class Elem>
std::int32_t retrieveRemote(VardataHandle *vd, std::uint32_t reference, bool binary, Elem **block,
                            std::uint32_t *length)
{
    std::vector<std::uint8_t> value;
    bool present = false;
    if (std::int32_t rc = remote::RetrieveServerLongValue(vd->table, reference, binary, value, present))
        return rc;
    if (!present || value.empty())
        return DBSUCCESS;
    // Two spare zero bytes end a text even when the received bytes carry no terminator.
    auto *buffer = static_cast<Elem *>(std::calloc(value.size() + 2, 1));
    if (!buffer)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(buffer, value.data(), value.size());
    // The count leaves out four bytes of a binary answer and two of a text: 12 bytes received give
    // 8 or 10. Text loading passes null and gets no count.
    if (length)
        *length = binary ? static_cast<std::uint32_t>(value.size() - 4) : static_cast<std::uint32_t>(value.size() - 2);
    *block = buffer;
    return DBSUCCESS;
}

// Folds the letters a to z and nothing else, so accented letters must match exactly even in a
// search that ignores case.
char16_t fold(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

std::size_t findFrom(const std::u16string &text, const std::u16string &find, std::size_t from, bool exact)
{
    // An empty search text must match nothing. Otherwise it would match at every position, and
    // ReplaceAllBounded with an empty replacement would never advance.
    if (find.empty() || text.size() < find.size())
        return std::u16string::npos;
    for (std::size_t i = from; i + find.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < find.size() && (exact ? text[i + k] == find[k] : fold(text[i + k]) == fold(find[k])))
            ++k;
        if (k == find.size())
            return i;
    }
    return std::u16string::npos;
}

} // namespace

// Replaces from left to right and resumes after the inserted text, so a replacement that contains
// the search text is not expanded again: "a" to "aa" turns "aba" into "aabaa". The limit is in
// characters and is tested before each search; the last replacement may overshoot it, and the
// final resize cuts the excess.
void ReplaceAllBounded(std::u16string &text, const std::u16string &find, const std::u16string &replacement,
                       bool caseSensitive, std::size_t limit)
{
    std::size_t at = 0;
    while (text.size() < limit) {
        std::size_t pos = findFrom(text, find, at, caseSensitive);
        if (pos == std::u16string::npos)
            break;
        text.replace(pos, find.size(), replacement);
        at = pos + replacement.size();
    }
    if (text.size() > limit)
        text.resize(limit);
}

std::int32_t QueryVardataItemSize(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, std::uint32_t *size)
{
    if (!size)
        return DBERR_NULL_PTR_PARAM;
    *size = 0;
    if (reference == 0)
        return DBSUCCESS;
    if (remoteItem(vd))
        return remote::ServerLongValueSize(vd->table, reference, false, size);
    auto q = proc<decltype(&_DrvQueryVardataSize)>(db, DRV_QUERY_VARDATA_SIZE);
    if (!q)
        return DBERR_MAPPING_DRV_PROC;
    // The driver call reports the capacity as well; callers of this function get the size alone.
    std::uint32_t capacity = 0;
    return q(vd, reference, size, &capacity);
}

std::int32_t QueryBinVardataItemSize(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference,
                                     std::uint32_t *size)
{
    if (!size)
        return DBERR_NULL_PTR_PARAM;
    *size = 0;
    if (reference == 0)
        return DBSUCCESS;
    if (remoteItem(vd))
        return remote::ServerLongValueSize(vd->table, reference, true, size);
    auto q = proc<decltype(&_DrvQueryBinVardataSize)>(db, DRV_QUERY_BIN_VARDATA_SIZE);
    if (!q)
        return DBERR_MAPPING_DRV_PROC;
    std::uint32_t capacity = 0;
    return q(vd, reference, size, &capacity);
}

// Success can still leave *text null, for reference 0 or an item without content, so callers must
// test the pointer as well as the result.
std::int32_t LoadVardataText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, char16_t **text)
{
    if (!text)
        return DBERR_NULL_PTR_PARAM;
    *text = nullptr;
    if (reference == 0)
        return DBSUCCESS;
    if (remoteItem(vd))
        return retrieveRemote(vd, reference, false, text, nullptr);
    auto q = proc<decltype(&_DrvQueryVardataSize)>(db, DRV_QUERY_VARDATA_SIZE);
    auto get = proc<decltype(&_DrvRetrieveVardataItem)>(db, DRV_RETRIEVE_VARDATA_ITEM);
    std::uint32_t length = 0;
    // The length is in bytes; room for it read as characters keeps a narrow
    // driver's answer inside the block as well.
    return retrieveItem(vd, reference, q, get, [](std::uint32_t n) { return (std::size_t(n) + 1) * 2; }, text,
                        &length);
}

std::int32_t LoadBinVardataItem(DatabaseHandle *db, VardataHandle *vd, std::uint32_t reference, void **block,
                                std::uint32_t *length)
{
    if (!block || !length)
        return DBERR_NULL_PTR_PARAM;
    *block = nullptr;
    *length = 0;
    if (reference == 0)
        return DBSUCCESS;
    if (remoteItem(vd))
        return retrieveRemote(vd, reference, true, block, length);
    auto q = proc<decltype(&_DrvQueryBinVardataSize)>(db, DRV_QUERY_BIN_VARDATA_SIZE);
    auto get = proc<decltype(&_DrvRetrieveBinVardataItem)>(db, DRV_RETRIEVE_BIN_VARDATA_ITEM);
    // The four extra bytes match the length that opens a binary block in the layout
    // WriteLongBinary and ReplaceLongBinaryValue take.
    return retrieveItem(vd, reference, q, get, [](std::uint32_t n) { return std::size_t(n) + 4; }, block, length);
}

// Chooses by the old reference and the new length: no item and some text adds one, an empty or
// null text removes the item and zeroes the reference, and anything else overwrites in place or
// moves to a new item.
std::int32_t WriteLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const char16_t *text)
{
    if (!reference)
        return DBERR_NULL_PTR_PARAM;
    std::size_t n = WideLength(text);
    auto add = proc<decltype(&_DrvAddVardataItem)>(db, DRV_ADD_VARDATA_ITEM);
    auto remove = proc<decltype(&_DrvRemoveVardataItem)>(db, DRV_REMOVE_VARDATA_ITEM);
    auto q = proc<decltype(&_DrvQueryVardataSize)>(db, DRV_QUERY_VARDATA_SIZE);
    auto write = proc<decltype(&_DrvWriteVardataItem)>(db, DRV_WRITE_VARDATA_ITEM);
    // All four procedures are required before anything changes, so a driver lacking one leaves the
    // item and the reference untouched.
    if (!add || !remove || !q || !write)
        return DBERR_MAPPING_DRV_PROC;
    if (*reference == 0)
        return n > 0 ? add(vd, -1, text, reference) : DBSUCCESS;
    if (n == 0) {
        remove(vd, *reference);
        *reference = 0;
        return DBSUCCESS;
    }
    std::uint32_t length = 0, capacity = 0;
    if (std::int32_t rc = q(vd, *reference, &length, &capacity))
        return rc;
    // With two bytes a character, a capacity of 22 takes up to 10 characters in place; 11 need 24,
    // so the item is removed and a new one added. The reference is zeroed in between, so it no
    // longer names the removed item when the add starts.
    if (textBytes(db, n) > capacity) {
        remove(vd, *reference);
        *reference = 0;
        return add(vd, -1, text, reference);
    }
    return write(vd, -1, text, *reference);
}

// The block opens with a four-byte length, followed by that many bytes of data. A null block
// counts as length 0 and so clears the value; otherwise the choices are those of WriteLongText.
std::int32_t WriteLongBinary(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const void *block)
{
    if (!reference)
        return DBERR_NULL_PTR_PARAM;
    std::uint32_t n = 0;
    if (block)
        std::memcpy(&n, block, 4);
    const auto *bytes = block ? static_cast<const unsigned char *>(block) + 4 : nullptr;
    auto add = proc<decltype(&_DrvAddBinVardataItem)>(db, DRV_ADD_BIN_VARDATA_ITEM);
    auto remove = proc<decltype(&_DrvRemoveVardataItem)>(db, DRV_REMOVE_VARDATA_ITEM);
    auto q = proc<decltype(&_DrvQueryBinVardataSize)>(db, DRV_QUERY_BIN_VARDATA_SIZE);
    auto write = proc<decltype(&_DrvWriteBinVardataItem)>(db, DRV_WRITE_BIN_VARDATA_ITEM);
    if (!add || !remove || !q || !write)
        return DBERR_MAPPING_DRV_PROC;
    const auto len = static_cast<std::int32_t>(n);
    if (*reference == 0)
        return n > 0 ? add(vd, len, bytes, reference) : DBSUCCESS;
    if (n == 0) {
        remove(vd, *reference);
        *reference = 0;
        return DBSUCCESS;
    }
    std::uint32_t length = 0, capacity = 0;
    if (std::int32_t rc = q(vd, *reference, &length, &capacity))
        return rc;
    // Four bytes of the capacity are not for data: 100 holds at most 96. The sum is made in 64
    // bits because in 32 a length near the maximum would wrap to a small number and seem to fit.
    if (std::uint64_t(n) + 4 > capacity) {
        remove(vd, *reference);
        *reference = 0;
        return add(vd, len, bytes, reference);
    }
    return write(vd, len, bytes, *reference);
}

std::int32_t AppendLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference, const char16_t *text)
{
    if (!reference)
        return DBERR_NULL_PTR_PARAM;
    // Appending nothing returns before any load, so the item is not rewritten.
    if (WideLength(text) == 0)
        return DBSUCCESS;
    if (*reference == 0)
        return WriteLongText(db, vd, reference, text);
    char16_t *old = nullptr;
    if (std::int32_t rc = LoadVardataText(db, vd, *reference, &old))
        return rc;
    // An item without text still takes the appended text.
    std::u16string joined = old ? old : u"";
    std::free(old);
    joined += text;
    // The joined text may outgrow the item's capacity, in which case the write gives the caller a
    // new reference.
    return WriteLongText(db, vd, reference, joined.c_str());
}

std::int32_t ReplaceInLongText(DatabaseHandle *db, VardataHandle *vd, std::uint32_t *reference,
                               const char16_t *change)
{
    if (!reference || !change)
        return DBERR_NULL_PTR_PARAM;
    if (*reference == 0)
        return DBSUCCESS;
    std::u16string all = change;
    // The first slash divides search text from replacement, so only the replacement can contain
    // slashes: "a/b/c" turns "a" into "b/c".
    std::size_t slash = all.find(u'/');
    if (slash == std::u16string::npos)
        return DBERR_INVALID_CHG_ACTION;
    std::u16string find = all.substr(0, slash), replacement = all.substr(slash + 1);
    char16_t *old = nullptr;
    if (std::int32_t rc = LoadVardataText(db, vd, *reference, &old))
        return rc;
    std::u16string text = old ? old : u"";
    std::free(old);
    // Only a replacement longer than the search text can make the text grow, and then 65534
    // characters is the ceiling. Otherwise the limit is one above the present length, which is
    // never reached, so nothing is cut.
    std::size_t limit = replacement.size() > find.size() ? 65534 : text.size() + 1;
    ReplaceAllBounded(text, find, replacement, db && (db->flags & DBF_CASE_SENSITIVE), limit);
    // If the replacements leave no text, this write removes the item and zeroes the reference.
    return WriteLongText(db, vd, reference, text.c_str());
}

// Replaces a block held in memory by a copy of the given one. *value must be null or come from
// std::malloc, since it is freed here. A null block yields a four-byte block of length 0, not a
// null pointer.
std::int32_t ReplaceLongBinaryValue(void **value, const void *block)
{
    if (!value)
        return DBERR_NULL_PTR_PARAM;
    std::uint32_t length = 0;
    if (block)
        std::memcpy(&length, block, 4);
    void *copy = std::malloc(static_cast<std::size_t>(length) + 4);
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memset(copy, 0, 4);
    if (block)
        std::memcpy(copy, block, static_cast<std::size_t>(length) + 4);
    // Freed after the copy is complete, so a failed allocation keeps the old value and the given
    // block may even be the old one.
    std::free(*value);
    *value = copy;
    return DBSUCCESS;
}

// Sets, appends to or edits a text held in memory, with the same slash rule and length limit as
// ReplaceInLongText. A null *value starts as empty text, and the result is a block even when it is
// empty. On an error the old value stays in place.
std::int32_t UpdateLongTextValue(char16_t **value, std::int32_t action, const char16_t *text, bool caseSensitive)
{
    if (!value)
        return DBERR_NULL_PTR_PARAM;
    std::u16string result = *value ? *value : u"";
    const std::u16string given = text ? text : u"";
    if (action == UPDATE_SET) {
        result = given;
    } else if (action == UPDATE_ADD) {
        result += given;
    } else if (action == UPDATE_CHG) {
        std::size_t slash = given.find(u'/');
        if (slash == std::u16string::npos)
            return DBERR_INVALID_CHG_ACTION;
        std::u16string find = given.substr(0, slash), replacement = given.substr(slash + 1);
        std::size_t limit = replacement.size() > find.size() ? 65534 : result.size() + 1;
        ReplaceAllBounded(result, find, replacement, caseSensitive, limit);
    } else {
        return DBERR_ILLEGAL_LONGVCHAR_ACTION;
    }
    auto *copy = static_cast<char16_t *>(std::malloc((result.size() + 1) * sizeof(char16_t)));
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(copy, result.c_str(), (result.size() + 1) * sizeof(char16_t));
    std::free(*value);
    *value = copy;
    return DBSUCCESS;
}

std::int32_t CloseTableSideFiles(TableHandle *table)
{
    if (!table)
        return DBERR_NULL_HTABLE;
    if (std::int32_t rc = LockTableSemaphore(table))
        return rc;
    std::int32_t rc = DBSUCCESS;
    DatabaseHandle *db = table->database;
    // With locks still counted, nothing is closed and the call succeeds. The count is read while
    // the table's semaphore is held.
    if (!(table->flags & TF_REMOTE) && table->lockCount == 0) {
        if (table->vardata.file)
            if (auto close = proc<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
                rc = close(&table->vardata);
        // A failing close does not stop the loop: the remaining indexes are still closed, and the
        // first error, the vardata file's included, is returned.
        if (auto close = DriverProc<std::int32_t (*)(IndexRecord *)>(db, DRV_CLOSE_INDEX))
            for (std::uint32_t i = 0; table->columns && i < table->columnCount; ++i)
                if (IndexRecord *x = table->columns[i].index; x && x->driverIndex)
                    if (std::int32_t r = close(x); r && !rc)
                        rc = r;
    }
    UnlockTableSemaphore(table);
    return rc;
}

} // namespace karstx
