// The calls that make, free and drop selects, for a table handle or a select's results.
#include "karstx/query/SelectEngine.h"

#include <cstdlib>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstLongValues.h"
#include "karstx/query/IndexSelection.h"
#include "karstx/query/Joins.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/RowMatching.h"

#include "karstx/query/SelectRecords.h"

namespace karstx::ops {

using namespace karstx::query;

namespace {

// The base table of a table or select handle: 0, 1111, 1290 or 1071.
std::int32_t baseOfHandle(std::int32_t h, TableHandle **base, SelectHandle **source)
{
    *base = nullptr;
    *source = nullptr;
    if (h == 0)
        return DBERR_NULL_HTABLE;
    std::uint32_t word = 0;
    void *record = handleRecordAndWord(h, word);
    if (!record)
        return DBERR_INVALID_HTABLE;
    if (word == kTableSignature) {
        *base = static_cast<TableHandle *>(record);
        return DBSUCCESS;
    }
    if (word == kSelectSignature) {
        auto *s = static_cast<SelectHandle *>(record);
        if (s->dependent)
            return DBERR_RESULTS_IN_USE;
        if (!s->resultsTable || s->resultsTable->signature != kTableSignature)
            return DBERR_INVALID_HTABLE;
        *base = s->resultsTable;
        *source = s;
        return DBSUCCESS;
    }
    return DBERR_INVALID_HTABLE;
}

} // namespace

std::int32_t SelectRows(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                        std::int32_t flags, std::int32_t limit, std::int32_t *hselect, std::int32_t user)
{
    if (hselect)
        *hselect = 0;
    if (!columns)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *base = nullptr;
    SelectHandle *source = nullptr;
    if (std::int32_t rc = baseOfHandle(hTable, &base, &source))
        return rc;
    DatabaseHandle *db = base->database;
    if (!db)
        return DBERR_INVALID_HTABLE;
    query::ExpressionHandle *expression = nullptr;
    if (hexp) {
        if (checkHandleAs(hexp, HT_HEXP, expression))
            return DBERR_INVALID_HEXP;
        if (expression->table != base)
            return DBERR_UNMATCHED_TABLES;
        if (expression->termCount == 0)
            expression = nullptr;
        else if (int rc = ValidateExpression(expression))
            return rc;
    }
    JoinHandle *join = nullptr;
    if (hjoin) {
        if (checkHandleAs(hjoin, HT_HJOIN, join) || ValidateJoin(join))
            return DBERR_INVALID_HJOIN;
        if (join->baseTable != base)
            return DBERR_UNMATCHED_TABLES;
        if (flags & SELF_DYNAMIC)
            return DBERR_NO_DYNAMIC_JOINS;
    }
    if (!(db->securityFlags & DBSF_VIEW_DATA))
        return DBERR_NOT_PERMITTED;
    // A server table is selected by its server, and so is a view over one;
    // rows a server select handed over are selected here.
    bool server = remote::IsServerTable(base);
    bool serverView = remote::IsServerView(base);
    if ((server || serverView) && (flags & SELF_CALLBACK))
        return DBERR_NOT_SUPPORTED;
    flags &= ~(SELF_DROPTABLE | SELF_DROPBASE);
    if (flags & SELF_CALLBACK) {
        if (!IsApplicationEventProc(db))
            return DBERR_INVALID_EVENT_PROC;
        flags &= ~0xDF;
    }
    if (std::int32_t rc = AcquireTableLock(base, u'R', u'R'))
        return rc;
    if (join)
        if (std::int32_t rc = LockJoinTables(join)) {
            ReleaseTableLock(base);
            return rc;
        }
    SelectHandle *s = nullptr;
    std::int32_t rc = DBSUCCESS;
    if (server || serverView) {
        rc = hselect ? remote::SelectRowsRemote(base, serverView ? source : nullptr, columns, expression, join, flags,
                                                limit, user, &s)
                     : DBERR_NULL_HSELECT;
    } else {
        rc = RunSelect(db, base, columns, expression, join, flags, limit, hselect ? &s : nullptr, user);
    }
    if (rc == DBSUCCESS && s) {
        if (source && !serverView) {
            s->parent = source;
            source->dependent = s;
        }
        *hselect = handleOf(s);
    }
    if (join)
        UnlockJoinTables(join);
    ReleaseTableLock(base);
    return rc;
}

std::int32_t SelectFromResultsImpl(std::int32_t hselect, const char16_t *columns, std::int32_t hexp,
                                   std::int32_t hjoin, std::int32_t flags, std::int32_t limit, std::int32_t *out,
                                   std::int32_t user)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    if (!columns || !out)
        return DBERR_NULL_PTR_PARAM;
    *out = 0;
    std::uint32_t word = 0;
    if (!handleFirstWord(hselect, word))
        return DBERR_INVALID_HSELECT;
    if (word != kSelectSignature && word != kTableSignature)
        return DBERR_INVALID_HSELECT;
    return SelectRows(hselect, columns, hexp, hjoin, flags, limit, out, user);
}

std::int32_t SelectFromResults(std::int32_t hselect, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                               std::int32_t flags, std::int32_t limit, std::int32_t *out)
{
    return SelectFromResultsImpl(hselect, columns, hexp, hjoin, flags, limit, out, 0);
}

std::int32_t k_select(std::int32_t hTable, const char16_t *columns, std::int32_t hexp, std::int32_t hjoin,
                      const char16_t *options, std::int32_t limit)
{
    std::int32_t flags = 0;
    for (const char16_t *p = options; p && *p && *p != u' ' && *p != u'\t' && *p != u'\r' && *p != u'\n'; ++p) {
        switch (*p) {
        case u'A': case u'a': flags |= SELF_SORTA; break;
        case u'D': case u'd': flags |= SELF_SORTD; break;
        case u'U': case u'u': flags |= SELF_DISTINCT; break;
        case u'M': case u'm': flags |= SELF_MAKETABLE; break;
        case u'Y': case u'y': flags |= SELF_DYNAMIC; break;
        case u'C': case u'c': flags |= SELF_CALLBACK; break;
        case u'F': case u'f': flags |= SELF_FAST; break;
        case u'V': case u'v': flags |= SELF_VERYFAST; break;
        default: break;
        }
    }
    std::int32_t h = 0;
    SelectRows(hTable, columns, hexp, hjoin, flags, limit, &h, 0);
    if (hexp)
        FreeExpression(hexp);
    return h;
}

std::int32_t FreeSelect(std::int32_t hselect)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    bool tableGone = false; // the release forgets a base table that went
    if (checkHandleAs(hselect, HT_HSELECT, s, &tableGone))
        return DBERR_INVALID_HSELECT;
    DatabaseHandle *db = s->database;
    if (databaseGone(s))
        return freeSelect(s, true, hselect);
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = freeSelect(s, false, hselect);
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t DropResultsTable(std::int32_t hselect)
{
    if (hselect == 0)
        return DBERR_NULL_HSELECT;
    SelectHandle *s = nullptr;
    if (checkHandleAs(hselect, HT_HSELECT, s))
        return DBERR_INVALID_HSELECT;
    TableHandle *t = s->resultsTable;
    if (!t || t->signature != kTableSignature || t->kind != TABLE_KIND_DRIVER || !(s->options & SELF_MAKETABLE))
        return DBERR_NO_RESULTS_TABLE;
    DatabaseHandle *db = s->database;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    FreeRowSlotCache(s->cache, s);
    s->cache = nullptr;
    ReleaseTableLock(t);
    FreeRowIdRangeSet(t->rowIdSet);
    t->rowIdSet = nullptr;
    if (t->resultsDataSet) {
        FreeDataSet(t->resultsDataSet);
        t->resultsDataSet = nullptr;
    }
    bool server = (s->options & SELECT_SERVER_COUNTERPART) != 0;
    std::int32_t rc = server ? remote::DropRemoteResultsTable(s) : DBSUCCESS;
    if (rc == DBSUCCESS)
        rc = DestroyTable(db, t, 0);
    if (rc == DBSUCCESS) {
        // A grouped select stores through a data set over the made table itself.
        if (auto *ds = static_cast<DataSetHandle *>(s->storeDataSet); ds && ds->table == t)
            ds->table = nullptr;
        s->resultsTable = nullptr;
        noteOwnedResults(s);
        delete s->madeRowIds;
        s->madeRowIds = nullptr;
        if (!server)
            db->flags |= DBF_CATALOG_CHANGED;
    } else {
        AcquireTableLock(t, u'W', u'N');
        AllocDS(t, u"*", nullptr, false, &t->resultsDataSet);
        noteOwnedResults(s);
    }
    std::int32_t unlock = UnlockCatalog(db);
    return rc ? rc : unlock;
}

} // namespace karstx::ops
