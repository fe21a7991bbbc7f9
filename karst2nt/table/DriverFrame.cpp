// The driver as a whole: version, capabilities, file extensions and the
// release of a file handle when the process runs short of them.
#include <cstring>

#include "karst2nt/table/DriverCommon.h"

using namespace karstx;
using namespace karst2nt;

namespace {

// Set once an index was opened; until then no index is open to close.
IndexCloser indexCloser = nullptr;

constexpr std::int32_t kCapabilities[33] = {
    0,                   // no id 0
    128, 254, 128, 64, 1, 128, 64, 64, 1, 2, 2, 4, 4, 8, 4, 1, 8192, 254, 2147483647, 65535, 2147483647,
    65535, 8, 12, 6,
    -1, // id 26 is undefined
    1, 4, 4, 2, 128, 0,
};

void copyText(char16_t *dst, const char16_t *src)
{
    if (dst)
        std::memcpy(dst, src, (wideLength(src) + 1) * sizeof(char16_t));
}

TableHandle *oldestVardataTable(TableHandle *list, TableHandle *best)
{
    for (TableHandle *t = list; t; t = t->next)
        if (t->vardata.file && (!best || t->vardata.lastUse < best->vardata.lastUse))
            best = t;
    return best;
}

} // namespace

void karst2nt::SetIndexCloser(IndexCloser closer) { indexCloser = closer; }

extern "C" {

std::int32_t _DrvVersion(char16_t *version, char16_t *driverClass)
{
    copyText(version, u"V4.3");
    copyText(driverClass, u"karst2");
    return 0;
}

std::int32_t _DrvQueryCapability(std::int32_t id, std::int32_t *value)
{
    if (id < 1 || id > 32 || id == 26)
        return -1;
    if (value)
        *value = kCapabilities[id];
    return 0;
}

std::int32_t _DrvQueryExtensions(char16_t *table, char16_t *index, char16_t *vardata)
{
    copyText(table, u".qtb");
    copyText(index, u".qdx");
    copyText(vardata, u".vld");
    return 0;
}

std::int32_t _DrvCloseOldestFile(DatabaseHandle *db)
{
    if (!db)
        return 0;
    // Files kept open between calls are the first to go.
    if (db->volume && qfs_closeparked(db->volume) > 0)
        return 0;
    if (indexCloser) {
        IndexRecord *oldest = nullptr;
        for (IndexRecord *i = db->indexes; i; i = i->next)
            if (i->driverIndex && (!oldest || i->lastUse < oldest->lastUse))
                oldest = i;
        if (oldest)
            return indexCloser(oldest);
    }
    TableHandle *t = oldestVardataTable(db->tables, nullptr);
    t = oldestVardataTable(db->tempTables, t);
    if (t)
        return _DrvCloseVardata(&t->vardata);
    return 0;
}

} // extern "C"
