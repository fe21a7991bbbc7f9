// The select and SQL requests of a database reached through a protocol
// driver: selects the server makes, their rows, their release, sorting,
// grouping, INSERT ... SELECT and SELECT statements.
#include <cstdlib>
#include <cstring>
#include <new>

#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstTables.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/remote/KarstWireSelect.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/Joins.h"
#include "karstx/query/RowIdRangeSet.h"
#include "karstx/query/SelectEngine.h"

namespace karstx::remote {

using query::SelectHandle;

namespace {

// Returned by the readers here when a reply ends too early or describes a column the engine cannot
// hold, and by exchange for a reader that is no longer ok.
constexpr std::int32_t kMalformedReply = DBERR_ENGINE_INTERNAL;
// The widest column describedColumns accepts from a reply: 32767 passes, 32768 is refused.
constexpr std::uint32_t kMaxColumnWidth = 32767;

// Each request in this file carries this stamp, narrowed to one 32-bit word.
std::uint32_t stampOf(const DatabaseHandle *db) { return static_cast<std::uint32_t>(db->catalogModTime); }

// One exchange whose reply the caller reads whatever the result: read gets
// the result and the reader past it and returns the operation's code; the
// catalog updates follow where it left the reader.
std::int32_t exchange(DatabaseHandle *db, const Request &request,
                      const std::function<std::int32_t(std::int32_t, wire::ReplyReader &)> &read)
{
    // Stays null if the server sends nothing. It belongs to the protocol driver, so once
    // SendServerRequest has succeeded each path must reach FreeReply below; that is why read
    // returns its code instead of leaving the function.
    const void *reply = nullptr;
    std::uint32_t size = 0;
    if (std::int32_t rc = SendServerRequest(db, request.bytes, &reply, &size))
        return rc;
    // A null reply is read as zero bytes, whatever size was reported, so it ends as a malformed
    // reply.
    wire::ReplyReader r(static_cast<const std::uint8_t *>(reply), reply ? size : 0);
    // The first word is passed over. The second is the signature, which tells whether the server's
    // byte order differs; setSwap must run before the result is read, because the result and
    // everything after it are in the server's order.
    r.word();
    bool swap = false;
    wire::DecodeReplySignature(r.word(), swap);
    r.setSwap(swap);
    std::int32_t result = r.sword();
    // A reply too short to hold the result never reaches read.
    std::int32_t rc = r.ok() ? read(result, r) : kMalformedReply;
    // The updates lie directly behind the request's own data, so read must consume exactly its
    // fields. Once the reader has failed its position means nothing and the updates are skipped.
    // The code from read wins: with 0 from read and 1030 from the updates the caller gets 1030,
    // but a nonzero code from read is kept.
    if (r.ok()) {
        std::int32_t updates = ApplyReplyCatalogUpdates(db, r);
        if (!rc)
            rc = updates;
    }
    bool ok = r.ok();
    FreeReply(db, reply);
    // The reader is asked once more, so a read that ran past the end yet returned 0 still gives
    // 1030. Callers can therefore read single words without testing each one.
    return ok ? rc : kMalformedReply;
}

// Builds a new set that the caller owns, or returns null when memory runs out, with the partial
// set already freed. The ranges go in first, then the single row ids.
RowIdRangeSet *rangeSetOf(const wire::RangeSet &w)
{
    RowIdRangeSet *set = query::NewRowIdRangeSet();
    if (!set)
        return nullptr;
    for (auto [first, last] : w.ranges)
        if (query::AppendRowIdRange(set, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last))) {
            FreeRowIdRangeSet(set);
            return nullptr;
        }
    // The id array is made only when there are ids. Inside the loop the null test catches a failed
    // allocation on the first pass, before anything is appended.
    if (!w.ids.empty()) {
        set->rowIds = query::NewDynArray(sizeof(std::int32_t), static_cast<std::int32_t>(w.ids.size()), 512);
        for (std::uint32_t id : w.ids)
            if (!set->rowIds || AppendDynArrayItem(set->rowIds, &id)) {
                FreeRowIdRangeSet(set);
                return nullptr;
            }
    }
    // Filling is finished, so the walk is put back to its start before anyone reads the set.
    ResetRowIdWalk(set);
    return set;
}

// A view's rows come from a range set that the reply replaces.
std::int32_t takeRanges(TableHandle *results, wire::ReplyReader &r)
{
    wire::RangeSet w;
    if (!wire::UnpackRangeSet(r, w))
        return kMalformedReply;
    // The new set is complete before the old one is freed, so a failure leaves the view with the
    // rows it had.
    RowIdRangeSet *set = rangeSetOf(w);
    if (!set)
        return DBERR_MEMORY_ALLOC;
    FreeRowIdRangeSet(results->rowIdSet);
    results->rowIdSet = set;
    return DBSUCCESS;
}

// Rows in row form appended to a memory results table in its data set's layout.
std::int32_t takeRows(TableHandle *results, const DataSetHandle *ds, std::uint32_t count, wire::ReplyReader &r)
{
    std::vector<wire::RowColumn> columns = RowLayoutOf(ds);
    // The count comes from the server, so it is checked against the rest of the reply, at four
    // bytes or more per row, before any row is allocated.
    if (!r.countFits(count, 4))
        return kMalformedReply;
    std::size_t width = ds->rowBufferWidth;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The buffer runs four bytes past the offset that MemoryRowIdOffset gives for this width.
        // It starts zeroed, so bytes that no column fills are 0.
        auto *row = static_cast<std::uint8_t *>(std::calloc(query::MemoryRowIdOffset(width) + 4, 1));
        if (!row)
            return DBERR_MEMORY_ALLOC;
        if (!wire::UnpackRowValues(r, columns.data(), columns.size(), row, width)) {
            std::free(row);
            return kMalformedReply;
        }
        // The list stores the pointer, not the row's bytes. After a successful append the buffer
        // belongs to the list; until then it must be freed here. Rows appended before a failure
        // stay in the list and are left to the release of the select.
        if (AppendDynArrayItem(results->rowList, &row)) {
            std::free(row);
            return DBERR_MEMORY_ALLOC;
        }
    }
    return DBSUCCESS;
}

// A made table named by a reply, known from the catalog (updates applied),
// as the results of a select: locked for writing, read through a data set
// of its own columns.
std::int32_t bindMadeTable(SelectHandle *s, DatabaseHandle *db, const std::u16string &name, std::uint32_t tid,
                           std::uint32_t rows, const wire::RangeSet *ranges)
{
    TableHandle *made = FindOpenTable(db, name.c_str());
    // A table that already holds the results of another select is not taken.
    if (!made || made->signature != kTableSignature || made->resultsDataSet)
        return DBERR_ENGINE_INTERNAL;
    // The id must be in place before later requests, since they name the table to the server by
    // it.
    made->serverTableId = tid;
    DataSetHandle *ds = nullptr;
    if (std::int32_t rc = AllocDS(made, u"*", nullptr, false, &ds))
        return rc;
    // The data set is attached only after the lock is held. If the lock is refused the data set is
    // freed here and the table stays unbound, so another select can still take it.
    if (std::int32_t rc = AcquireTableLock(made, u'W', u'N')) {
        FreeDataSet(ds);
        return rc;
    }
    made->resultsDataSet = ds;
    s->resultsTable = made;
    s->storedRows = static_cast<std::int32_t>(rows);
    // From here on the select already refers to the table, so a failure is cleaned up by the
    // caller through releaseOnFailure rather than here.
    if (ranges) {
        RowIdRangeSet *set = rangeSetOf(*ranges);
        if (!set)
            return DBERR_MEMORY_ALLOC;
        FreeRowIdRangeSet(made->rowIdSet);
        made->rowIdSet = set;
    }
    return DBSUCCESS;
}

// The base of a request: the server table, or a results view's own base.
TableHandle *serverTableOf(TableHandle *t)
{
    if (t && t->kind == TABLE_KIND_VIEW && t->baseTable)
        return t->baseTable;
    return t;
}

// A results view with its rows (read through its select) as the server
// gets it: the description, the range set and each row in row form.
std::int32_t packView(std::vector<std::uint8_t> &out, SelectHandle *source)
{
    TableHandle *view = source->resultsTable;
    DataSetHandle *ds = view->resultsDataSet;
    wire::TableDescription d;
    d.name = view->name;
    d.flags = view->flags;
    // The widths go out in the order A, C, B, D, as do the column offsets below. Positions carry
    // the meaning on the wire, so the lists must not be sorted by name.
    d.layout = {view->recordLength, view->rowBufferWidth, view->widthA, view->widthC,
                view->widthB, view->widthD, view->totalByteWidth, view->widthAUnrounded};
    for (std::uint32_t i = 0; i < view->columnCount; ++i) {
        const TableColumn &c = view->columns[i];
        wire::WireColumn w;
        w.name = c.name;
        w.secondName = c.driverName;
        // describedColumns picks type, width and decimals from slots 0, 1 and 7 of this same list,
        // so an entry inserted before decimals would shift what it reads.
        w.words = {c.type, c.width, c.byteWidth, c.fileWidth, c.bufferWidth, c.bufferWidthBool, c.textLength,
                   c.decimals, c.fileOffset, c.rowOffset, c.offsetA, c.offsetC, c.offsetB, c.offsetD};
        d.columns.push_back(w);
    }
    d.kind = 2; // a view whose rows travel with it
    std::int32_t count = query::ResultRowCount(source);
    d.rowCount = static_cast<std::uint32_t>(count);
    d.hasColumnList = ds != nullptr;
    for (std::int32_t i = 0; ds && i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        // A table name is sent only for a column that comes from another table; the view's own
        // columns get an empty one.
        d.columnList.emplace_back(c->name, c->table && c->table != view ? std::u16string(c->table->name) : u"");
    }
    d.vardataBase = view->vardata.baseName;
    if (view->baseTable)
        d.baseName = view->baseTable->name;
    // Ranges and single ids are sent as two lists, the same split that rangeSetOf uses to rebuild
    // a set.
    if (view->rowIdSet) {
        d.hasRanges = true;
        for (std::int32_t i = 0; i < query::RangeCount(view->rowIdSet); ++i) {
            const RowIdRange &range = query::RangesOf(view->rowIdSet)[i];
            d.ranges.ranges.emplace_back(range.first, range.last);
        }
        if (DynArray *ids = view->rowIdSet->rowIds)
            for (std::int32_t i = 0; i < ids->count; ++i)
                d.ranges.ids.push_back(*static_cast<const std::uint32_t *>(DynArrayItem(ids, i)));
    }
    // The description announces how many rows follow, so both counts come from the same value that
    // bounds the loop below, and the description must be packed before the rows.
    d.rowsFollow = true;
    d.rowsInReply = d.rowCount;
    wire::PackTableDescription(out, d);
    std::vector<wire::RowColumn> columns = RowLayoutOf(ds);
    for (std::int32_t i = 0; i < count; ++i) {
        const unsigned char *row = nullptr;
        query::RowSlot *slot = nullptr;
        // The row pointer is usable while its slot is held, so the values are packed before the
        // slot is released. On a failure the half-filled request is given up by selectPrefix's
        // caller and never sent.
        if (std::int32_t rc = query::GetResultRow(source, i, &row, &slot))
            return rc;
        wire::PackRowValues(out, columns.data(), columns.size(), row, ds->rowBufferWidth);
        query::ReleaseResultRow(source, slot);
    }
    return DBSUCCESS;
}

// The leading fields of a select or grouping request: the view flag (and
// the view), the stamp and the server table.
std::int32_t selectPrefix(Request &request, TableHandle *base, SelectHandle *viewSource)
{
    TableHandle *table = serverTableOf(base);
    request.word(viewSource ? 1 : 0);
    if (viewSource) {
        request.word(table->serverTableId);
        if (std::int32_t rc = packView(request.bytes, viewSource))
            return rc;
    }
    request.word(stampOf(table->database)).word(table->serverTableId);
    return DBSUCCESS;
}

// Writes the base table id and the number of terms, then each term. Without a join the count is 0
// and nothing follows. A term lacking a table or column still fills its places, with id 0 or an
// empty name, so the field order holds.
void packJoinBody(std::vector<std::uint8_t> &out, const TableHandle *base, const query::JoinHandle *join)
{
    wire::PackWord(out, base->serverTableId);
    wire::PackWord(out, join ? static_cast<std::uint32_t>(join->terms.size()) : 0);
    for (std::size_t i = 0; join && i < join->terms.size(); ++i) {
        const query::JoinTerm &term = join->terms[i];
        wire::PackWord(out, term.joinedTable ? term.joinedTable->serverTableId : 0);
        wire::PackString(out, term.joining ? term.joining->name : u"");
        wire::PackWord(out, static_cast<std::uint32_t>(term.op));
        wire::PackString(out, term.joined ? term.joined->name : u"");
        wire::PackWord(out, static_cast<std::uint32_t>(term.columns.size()));
        for (const TableColumn *c : term.columns)
            wire::PackString(out, c->name);
    }
}

// Passes rc through, so callers can test it directly. On failure it also frees the select and
// nulls the caller's pointer; on success, or with no select yet, it changes nothing.
std::int32_t releaseOnFailure(SelectHandle *&s, std::int32_t rc)
{
    if (rc && s) {
        s->options &= ~query::SELECT_SERVER_COUNTERPART; // the server made nothing to free
        query::FreeSelectHandle(s);
        s = nullptr;
    }
    return rc;
}

// The columns of a table description as results columns: 1030 for a type
// or width the engine does not know.
std::int32_t describedColumns(const wire::TableDescription &d, std::vector<TableColumn> &out)
{
    for (const wire::WireColumn &w : d.columns) {
        TableColumn c{};
        CopyWideBounded(c.name, w.name.c_str(), 32);
        CopyWideBounded(c.driverName, w.secondName.c_str(), 32);
        // These values come from the server and are checked before SetColumnWidths derives the
        // local widths from them. For instance, width 10 with 12 decimals is refused. The byte
        // widths and offsets in the description are not used.
        std::uint32_t type = w.words[0], width = w.words[1], decimals = w.words[7];
        if (type < 1 || type > coltype::CT_LASTTYPE || width > kMaxColumnWidth || decimals > width)
            return kMalformedReply;
        SetColumnWidths(&c, type, static_cast<std::int32_t>(width), static_cast<std::int32_t>(decimals));
        out.push_back(c);
    }
    return DBSUCCESS;
}

// Two columns A and B give "A,B"; a description without columns gives "*".
std::u16string columnNamesOf(const wire::TableDescription &d)
{
    std::u16string names;
    for (const wire::WireColumn &c : d.columns)
        names += (names.empty() ? u"" : u",") + c.name;
    return names.empty() ? u"*" : names;
}

} // namespace

bool IsServerTable(const TableHandle *t) { return t && (t->flags & TF_REMOTE); }

// A null base table is covered, since IsServerTable answers false for null.
bool IsServerView(const TableHandle *t)
{
    return t && t->kind == TABLE_KIND_VIEW && IsServerTable(t->baseTable);
}

std::int32_t SelectRowsRemote(TableHandle *base, SelectHandle *viewSource, const char16_t *columns,
                              query::ExpressionHandle *expression, query::JoinHandle *join, std::int32_t flags,
                              std::int32_t limit, std::int32_t user, SelectHandle **out)
{
    *out = nullptr;
    DatabaseHandle *db = base->database;
    // A view's rows travel with the request, so a dynamic select over one is turned into a plain
    // one whose rows come back in the reply. This must happen before the flags are packed: the
    // server and the reply branches below have to go by the same flags.
    if (viewSource && (flags & SELF_DYNAMIC))
        flags &= ~(SELF_MAKETABLE | SELF_DYNAMIC | SELF_CALLBACK);
    TableHandle *table = serverTableOf(base);
    Request request(0x1B);
    if (std::int32_t rc = selectPrefix(request, base, viewSource))
        return rc;
    request.text(columns);
    PackExpressionBody(request.bytes, table, expression);
    packJoinBody(request.bytes, table, join);
    request.word(static_cast<std::uint32_t>(flags)).word(static_cast<std::uint32_t>(limit)).word(
        static_cast<std::uint32_t>(user));
    SelectHandle *s = nullptr;
    // The local select is allocated only after the server reports success. The flags then decide
    // the form of the reply: a dynamic select brings an id and ranges, a made table brings its id,
    // counts, name and ranges, and anything else brings the rows themselves. Whatever fails, s is
    // released after the exchange, not inside it.
    std::int32_t rc = exchange(db, request, [&](std::int32_t result, wire::ReplyReader &r) -> std::int32_t {
        if (result)
            return result;
        if (std::int32_t a = query::AllocSelectHandle(db, base, columns, flags, expression, limit, &s, join))
            return a;
        s->user = user;
        // The server has already applied the join, so the local select keeps no reference to it.
        s->join = nullptr;
        s->options |= query::SELECT_SERVER_COUNTERPART;
        if (flags & SELF_DYNAMIC) {
            s->serverSelectId = r.sword();
            return takeRanges(s->resultsTable, r);
        }
        if (flags & SELF_MAKETABLE) {
            // The fields must be read in this order: select id, row count, table id, name, ranges.
            // The updates come behind them and have to be applied before bindMadeTable looks the
            // name up.
            s->serverSelectId = r.sword();
            std::uint32_t rows = r.word();
            std::uint32_t tid = r.word();
            std::u16string name = r.string(32);
            wire::RangeSet ranges;
            if (!wire::UnpackRangeSet(r, ranges))
                return kMalformedReply;
            // The made table reaches the catalog with these updates.
            if (std::int32_t u = ApplyReplyCatalogUpdates(db, r))
                return u;
            return bindMadeTable(s, db, name, tid, rows, &ranges);
        }
        // All rows are now held locally, so there is no select on the server to release later.
        s->options &= ~query::SELECT_SERVER_COUNTERPART;
        return takeRows(s->resultsTable, static_cast<DataSetHandle *>(s->storeDataSet), r.word(), r);
    });
    if (releaseOnFailure(s, rc))
        return rc;
    *out = s;
    return DBSUCCESS;
}

// The header's kind decides how the select is built: 0 binds a table the server made, 1 makes a
// dynamic view over a server table, and any other value fills a memory table from the rows in the
// reply. All three meet at the cursor name, and a failure after allocation releases the select
// there.
std::int32_t UnpackServerSelect(DatabaseHandle *db, wire::ReplyReader &r, SelectHandle **out)
{
    *out = nullptr;
    wire::SelectHeader head;
    wire::TableDescription d;
    if (!wire::UnpackSelectHeader(r, head) || !wire::UnpackTableDescription(r, d))
        return kMalformedReply;
    // The columns are checked for all kinds, although only the last one builds its table from
    // them.
    std::vector<TableColumn> columns;
    if (std::int32_t rc = describedColumns(d, columns))
        return rc;
    SelectHandle *s = nullptr;
    std::int32_t rc = DBSUCCESS;
    if (head.kind == 0) {
        // The made table may be new: the updates that follow bring it.
        if ((rc = ApplyReplyCatalogUpdates(db, r)))
            return rc;
        TableHandle *made = FindOpenTable(db, head.tableName.c_str());
        if (!made)
            return DBERR_ENGINE_INTERNAL;
        if ((rc = query::AllocSelectHandle(db, made, u"*", SELF_MAKETABLE, nullptr, -1, &s, nullptr)))
            return rc;
        s->options |= query::SELECT_SERVER_COUNTERPART;
        s->serverSelectId = static_cast<std::int32_t>(head.serverSelectId);
        rc = bindMadeTable(s, db, head.tableName, head.serverTableId, d.rowCount, d.hasRanges ? &d.ranges : nullptr);
    } else {
        TableHandle *base = FindOpenTable(db, d.baseName.c_str());
        if (head.kind == 1) {
            // Also refuses a base name that was not found, because a null table is not a server
            // table.
            if (!IsServerTable(base))
                return DBERR_ENGINE_INTERNAL;
            std::u16string names = columnNamesOf(d);
            if ((rc = query::AllocSelectHandle(db, base, names.c_str(), SELF_DYNAMIC, nullptr, -1, &s, nullptr)))
                return rc;
            s->options |= query::SELECT_SERVER_COUNTERPART;
            s->serverSelectId = static_cast<std::int32_t>(head.serverSelectId);
            if (d.hasRanges) {
                RowIdRangeSet *set = rangeSetOf(d.ranges);
                if (!set)
                    rc = DBERR_MEMORY_ALLOC;
                else {
                    FreeRowIdRangeSet(s->resultsTable->rowIdSet);
                    s->resultsTable->rowIdSet = set;
                }
            }
        } else {
            // Rows in the reply: a memory table of the described columns.
            if (!base)
                base = db->tables;
            if (!base)
                return DBERR_ENGINE_INTERNAL;
            if ((rc = query::AllocColumnsSelect(db, base, columns, 0, &s)))
                return rc;
            if (d.rowsFollow)
                rc = takeRows(s->resultsTable, static_cast<DataSetHandle *>(s->storeDataSet), d.rowsInReply, r);
        }
    }
    // A select that failed to fill gets no cursor name.
    if (rc == DBSUCCESS)
        rc = query::AssignSelectCursorName(db, s);
    if (releaseOnFailure(s, rc))
        return rc;
    s->limit = -1;
    *out = s;
    return DBSUCCESS;
}

std::int32_t GroupByRemote(TableHandle *source, SelectHandle *viewSource, const char16_t *functions,
                           const char16_t *groups, std::int32_t flags, SelectHandle **out)
{
    *out = nullptr;
    DatabaseHandle *db = source->database;
    // Dynamic and callback groupings are sent as plain ones, so their rows return in the reply. A
    // request with only SELF_MAKETABLE keeps it and gets a made table.
    if (flags & (SELF_DYNAMIC | SELF_CALLBACK))
        flags &= ~(SELF_MAKETABLE | SELF_DYNAMIC | SELF_CALLBACK);
    Request request(0x59);
    if (std::int32_t rc = selectPrefix(request, source, viewSource))
        return rc;
    request.text(functions).text(groups ? groups : u"").word(static_cast<std::uint32_t>(flags)).word(0xFFFFFFFFu);
    // A nonzero result is returned without reading a description, and out stays null.
    return exchange(db, request, [&](std::int32_t result, wire::ReplyReader &r) {
        return result ? result : UnpackServerSelect(db, r, out);
    });
}

std::int32_t SortResultsRemote(SelectHandle *s, const char16_t *columns, std::int32_t options)
{
    DatabaseHandle *db = s->database;
    Request request(0x55);
    request.word(stampOf(db)).word(static_cast<std::uint32_t>(s->serverSelectId));
    // Just the two low option bits are sent: options 6 goes out as 2.
    request.word(static_cast<std::uint32_t>(options & 3)).text(columns ? columns : u"");
    TableHandle *results = s->resultsTable;
    std::int32_t rc = exchange(db, request, [&](std::int32_t result, wire::ReplyReader &r) {
        // Only a view gets a new range set from the reply. For other results there is nothing to
        // read before the updates, and trying would consume them.
        if (result || results->kind != TABLE_KIND_VIEW)
            return result;
        return takeRanges(results, r);
    });
    // The rows read before are in the old order.
    query::FlushRowSlotCache(s->cache, s);
    return rc;
}

// The request has no data of its own to read back, so RunRequest handles the result and the
// updates. The local select and its serverSelectId are left as they are.
std::int32_t DropRemoteResultsTable(SelectHandle *s)
{
    Request request(0x0D);
    request.word(stampOf(s->database)).word(static_cast<std::uint32_t>(s->serverSelectId));
    return RunRequest(s->database, request);
}

std::int32_t FreeServerSelect(SelectHandle *s)
{
    // Without a server id, a database or a connection there is nothing to ask, and that counts as
    // success.
    if (!s->serverSelectId || !s->database || (s->database->flags & DBF_DISCONNECTED))
        return DBSUCCESS;
    Request request(0x10);
    request.word(stampOf(s->database)).word(static_cast<std::uint32_t>(s->serverSelectId));
    std::int32_t rc = RunRequest(s->database, request);
    // Cleared even when the request failed, so a second call sends nothing.
    s->serverSelectId = 0;
    return rc;
}

std::int32_t RenameRemoteResultsTable(SelectHandle *s, const char16_t *newName)
{
    Request request(0x1A);
    request.word(stampOf(s->database)).word(static_cast<std::uint32_t>(s->serverSelectId)).text(newName);
    std::int32_t rc = RunRequest(s->database, request);
    // Local names change only after the server accepted the new one. Each index record keeps its
    // own copy of the table name, so those copies must follow, or the indexes would still carry
    // the old name.
    if (rc == DBSUCCESS && s->resultsTable) {
        TableHandle *t = s->resultsTable;
        for (IndexRecord *x = s->database->indexes; x; x = x->next)
            if (x->table == t)
                CopyWideBounded(x->tableName, newName, 32);
        CopyWideBounded(t->name, newName, 32);
    }
    return rc;
}

std::int32_t FetchRemoteResultRow(SelectHandle *s, std::int32_t offset, void *row, std::size_t rowBytes)
{
    DatabaseHandle *db = s->database;
    DataSetHandle *ds = s->resultsTable ? s->resultsTable->resultsDataSet : nullptr;
    if (!ds)
        return DBERR_NO_DATA;
    Request request(0x29);
    request.word(stampOf(db)).word(static_cast<std::uint32_t>(s->serverSelectId)).word(static_cast<std::uint32_t>(offset));
    std::vector<wire::RowColumn> columns = RowLayoutOf(ds);
    // The smaller size limits the unpacking: with a row buffer of 120 bytes and 100 from the
    // caller, 100 is used. The caller's buffer is zeroed in full first, so bytes that get no value
    // read as 0, also after a failed request.
    std::size_t width = ds->rowBufferWidth < rowBytes ? ds->rowBufferWidth : rowBytes;
    std::memset(row, 0, rowBytes);
    return exchange(db, request, [&](std::int32_t result, wire::ReplyReader &r) -> std::int32_t {
        // A deleted record still brings its values, so they are unpacked and the deleted code is
        // returned with them. Other nonzero results carry no row.
        if (result != DBSUCCESS && result != DBERR_RECORD_DELETED)
            return result;
        if (!wire::UnpackRowValues(r, columns.data(), columns.size(), static_cast<std::uint8_t *>(row), width))
            return kMalformedReply;
        return result;
    });
}

std::int32_t RemoteInsertSelect(TableHandle *target, const std::vector<std::u16string> &columns,
                                const char16_t *selectText, std::int32_t *errorOffset, std::int32_t *rows)
{
    DatabaseHandle *db = target->database;
    Request request(0x5D);
    // Requests that carry statement text put the session word ahead of the stamp, unlike the other
    // requests here.
    request.word(db->sessionWord).word(stampOf(db)).word(target->serverTableId);
    // The count goes before the names, so an empty column list is sent as a single 0.
    request.word(static_cast<std::uint32_t>(columns.size()));
    for (const std::u16string &c : columns)
        request.text(c);
    request.text(selectText);
    return RunRequest(db, request, [&](wire::ReplyReader &r) {
        *errorOffset = r.sword();
        *rows = r.sword();
    });
}

std::int32_t RemoteSqlSelect(DatabaseHandle *db, const char16_t *statement, std::u16string *message,
                             std::int32_t *errorOffset, SelectHandle **out)
{
    *out = nullptr;
    Request request(0x56);
    request.word(db->sessionWord).word(stampOf(db)).text(statement);
    return exchange(db, request, [&](std::int32_t result, wire::ReplyReader &r) {
        if (result)
            return result;
        // The text is read even when the caller passes no message, because the error offset and
        // the select lie behind it.
        std::u16string text = r.string();
        if (message)
            *message = text;
        *errorOffset = r.sword();
        // The reader is tested first, so a reply cut off in the message is not taken further as a
        // select.
        return r.ok() ? UnpackServerSelect(db, r, out) : kMalformedReply;
    });
}

} // namespace karstx::remote
