// The table definition requests of a server database: cataloguing a file,
// completing a defined table, adding and dropping columns, sorting,
// importing and making a table from a file. The tables the server makes or
// changes come back through catalog updates or a database description.
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstFormat.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/database/KarstCatalog.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/rows/KarstDataSets.h"

namespace karstx::remote {

namespace {

namespace ct = coltype;

// A server that says it made a table but does not describe it.
constexpr std::int32_t kTableNotBrought = DBERR_ENGINE_INTERNAL;

// A missing file, a directory and a path that cannot be examined all give false, so callers see
// "no such file" rather than an error. stat follows symbolic links, so a link to a regular file
// counts as one.
bool regularFile(const std::u16string &path)
{
    struct stat st{};
    return ::stat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Uploads a file and, when it exists, its companion of the given
// extension; a failed second upload takes the first file off the server.
std::int32_t uploadWithCompanion(DatabaseHandle *db, const char16_t *path, const std::u16string &extension,
                                 std::u16string &first, std::u16string &second)
{
    // A null path becomes an empty string here, and the upload decides what that means.
    std::u16string local = path ? path : u"";
    if (std::int32_t rc = UploadFileToServer(db, local, first))
        return rc;
    std::u16string side = ReplaceExtension(local, extension);
    // Without a companion this is still success and `second` keeps the caller's empty text, which
    // then goes out in the request. A file that already has the extension, such as data.qvd with
    // .qvd, is its own companion and is not sent twice.
    if (side == local || !regularFile(side))
        return DBSUCCESS;
    if (std::int32_t rc = UploadFileToServer(db, side, second)) {
        DeleteServerFile(db, first);
        first.clear();
        return rc;
    }
    return DBSUCCESS;
}

// Each column owns its default value, so those go before the array. Pointers and counts are
// cleared together, which lets the function run again on the same table without freeing anything
// twice.
void freeColumns(TableHandle *t)
{
    for (std::uint32_t i = 0; t->columns && i < t->columnCount; ++i)
        delete[] t->columns[i].defaultValue;
    delete[] t->columns;
    delete[] t->vardata.longColumns;
    t->columns = nullptr;
    t->columnCount = t->columnCapacity = 0;
    t->vardata.longColumns = nullptr;
    t->vardata.longColumnCount = 0;
}

void computeLayout(DatabaseHandle *db, TableHandle *t)
{
    // A driver without this procedure leaves the layout as the record already has it, and no error
    // is reported.
    if (auto calc = DriverProc<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
        calc(t);
}

// `into` takes what `from` describes: name, files, columns, layout and the
// server's id, keeping its own list place, semaphore, locks and handle.
void takeDescription(TableHandle *into, TableHandle *from)
{
    constexpr std::uint32_t kRunTime = TF_IN_TRANSACTION | TF_EXPLICIT_LOCK;
    TableHandle keep;
    // A bytewise snapshot, taken before anything is freed. After the next step its column pointers
    // are stale, so only the fields restored below may be read from it.
    std::memcpy(static_cast<void *>(&keep), into, sizeof keep);
    freeColumns(into);
    std::memcpy(static_cast<void *>(into), from, sizeof keep);
    into->signature = keep.signature;
    into->prev = keep.prev;
    into->next = keep.next;
    into->database = keep.database;
    into->semaphore = keep.semaphore;
    into->lockOwnerThread = keep.lockOwnerThread;
    into->lockCount = keep.lockCount;
    into->driverTable = keep.driverTable;
    into->lockTime = keep.lockTime;
    into->accessLetter = keep.accessLetter;
    into->shareLetter = keep.shareLetter;
    into->memTable = keep.memTable;
    into->kind = keep.kind;
    into->baseTable = keep.baseTable;
    into->storageTable = keep.storageTable;
    into->rowList = keep.rowList;
    into->rowIdSet = keep.rowIdSet;
    into->resultsDataSet = keep.resultsDataSet;
    into->resultsRowWidth = keep.resultsRowWidth;
    into->vardata.file = keep.vardata.file;
    into->vardata.lastUse = keep.vardata.lastUse;
    into->vardata.accessLetter = keep.vardata.accessLetter;
    into->vardata.shareLetter = keep.vardata.shareLetter;
    into->vardata.openCount = keep.vardata.openCount;
    // Definition flags come from the description, while the transaction and explicit lock bits
    // stay as they were on the live table, because the server's description cannot know them.
    into->flags = (from->flags & ~kRunTime) | (keep.flags & kRunTime) | TF_REMOTE;
    // The columns now belong to `into`.
    from->columns = nullptr;
    // With its pointers and counts cleared, the described record can be freed later without taking
    // away the columns `into` now uses.
    from->columnCount = from->columnCapacity = 0;
    from->vardata.longColumns = nullptr;
    from->vardata.longColumnCount = 0;
    LinkTableColumns(into);
}

std::u16string number(std::uint32_t n) { return FormatWideString(u"%u", n); }

} // namespace

// `*table` is written only on success, so callers clear it beforehand. The request must have run
// first, since the lookup by name depends on the updates it applied.
std::int32_t TakeMadeTable(DatabaseHandle *db, const char16_t *name, std::uint32_t tid, TableHandle **table)
{
    // The reply's catalog updates bring the new table.
    TableHandle *t = FindOpenTable(db, name);
    if (!t)
        return kTableNotBrought;
    t->serverTableId = tid;
    computeLayout(db, t);
    *table = t;
    return DBSUCCESS;
}

std::int32_t CatalogServerTable(DatabaseHandle *db, const char16_t *name, const char16_t *filePath,
                                std::int32_t options, TableHandle **table)
{
    *table = nullptr;
    std::u16string tableFile, longFile;
    if (std::int32_t rc = uploadWithCompanion(db, filePath, Text(db->vardataExtension, 8), tableFile, longFile))
        return rc;
    Request request(0x01);
    request.word(db->sessionWord).text(name).text(tableFile).text(longFile).word(static_cast<std::uint32_t>(options));
    if (std::int32_t rc = RunRequest(db, request))
        return rc;
    // A successful reply is not enough; the new record must also be found under the requested
    // name.
    TableHandle *t = FindOpenTable(db, name);
    if (!t)
        return kTableNotBrought;
    *table = t;
    return DBSUCCESS;
}

// Builds a comma-separated list without spaces after the commas. A numeric column of width 10 with
// 2 decimals ends in (10:2), a character column of width 20 in (20), and a type without a branch
// below is sent by its name alone.
std::u16string ServerColumnSpecification(const TableHandle *d)
{
    std::u16string s;
    for (std::uint32_t i = 0; i < d->columnCount; ++i) {
        const TableColumn &c = d->columns[i];
        if (i)
            s += u",";
        s += Text(c.name, 32) + u" " + GetColumnTypeName(static_cast<std::int32_t>(c.type));
        if (c.type == ct::CT_CHAR || c.type == ct::CT_VARCHAR || c.type == ct::CT_DECIMAL)
            s += u"(" + number(c.width) + u")";
        else if (c.type == ct::CT_BINARY)
            s += u"(" + number(c.byteWidth) + u")";
        else if (c.type == ct::CT_NUMERIC)
            s += u"(" + number(c.width) + u":" + number(c.decimals) + u")";
    }
    return s;
}

// Every failure returns before `d` is touched, so the caller keeps its unfinished definition
// intact.
std::int32_t CompleteServerTableCreation(TableHandle *d)
{
    DatabaseHandle *db = d->database;
    // Temporary adds 2 and in-memory adds 4, so a table that is both sends 6 and an ordinary one
    // sends 0.
    std::uint32_t kind = ((d->flags & TF_TEMPORARY) ? 2u : 0u) | ((d->flags & TF_INMEMORY) ? 4u : 0u);
    Request request(0x05);
    request.word(db->sessionWord).text(d->name).text(ServerColumnSpecification(d)).word(kind);
    std::uint32_t tid = 0;
    if (std::int32_t rc = RunRequest(db, request, [&](wire::ReplyReader &r) { tid = r.word(); }))
        return rc;
    TableHandle *made = FindOpenTable(db, d->name);
    // Finding `d` itself means the updates brought no separate record, and merging it with itself
    // would free its own columns.
    if (!made || made == d)
        return kTableNotBrought;
    // The definition takes the place of the record the updates brought, so
    // that the caller's handle is the table.
    UnlinkTable(db, made);
    // The handle is looked up while `made` is still a whole record; it is released below because
    // its record is about to be deleted.
    std::int32_t madeToken = handleOf(made);
    // The old columns and semaphore must go before the copy, which overwrites the only pointers to
    // them.
    freeColumns(d);
    if (d->semaphore)
        CloseTableSemaphore(d);
    std::memcpy(static_cast<void *>(d), made, sizeof *d);
    if (madeToken)
        releaseHandle(madeToken);
    // After the shallow copy both records point at the same columns and semaphore. Clearing this
    // one leaves `d` as their sole holder before the deletion.
    std::memset(static_cast<void *>(made), 0, sizeof *made);
    delete made;
    // The id and the remote flag are set after the copy, which would otherwise overwrite them.
    d->serverTableId = tid;
    d->flags |= TF_REMOTE;
    // The copied list links belonged to the removed record, so `d` is entered in the list afresh
    // before the catalog is linked.
    PushTable(db, d);
    LinkTableColumns(d);
    LinkCatalog(db);
    computeLayout(db, d);
    return DBSUCCESS;
}

std::int32_t AlterServerTableColumns(TableHandle *t, const char16_t *columns, bool add)
{
    DatabaseHandle *db = t->database;
    // Adding and dropping differ only in the request code, 0x50 or 0x51; both answer with a
    // description of the whole database.
    Request request = TableRequest(add ? 0x50 : 0x51, t);
    request.text(columns);
    wire::WireDatabase w;
    std::int32_t rc = RunRequest(db, request, [&](wire::ReplyReader &r) {
        if (!wire::UnpackDatabase(r, w))
            r.fail();
    }, Updates::Never);
    if (rc)
        return rc;
    // A scratch database on the stack receives the description, so a reply that cannot be built
    // leaves the live catalog untouched.
    DatabaseHandle copy{};
    copy.signature = kDatabaseSignature;
    copy.instance = db->instance;
    copy.flags = DBF_REMOTE;
    rc = BuildCatalogRecords(w, &copy);
    TableHandle *described = rc ? nullptr : FindOpenTable(&copy, t->name);
    if (rc == DBSUCCESS && !described)
        rc = kTableNotBrought;
    // The semaphore is taken only now, so the server exchange and the building of records happen
    // outside it.
    if (rc == DBSUCCESS && (rc = LockDbSemaphore(db)) == DBSUCCESS) {
        // `t` is changed in place, so its address and the caller's handle stay the same.
        takeDescription(t, described);
        noteColumnsChanged(handleOf(t));
        std::int32_t changed = 0;
        // The stamp advances only after a successful merge. The steps below run even if the merge
        // fails, because `t` already has its new columns.
        if ((rc = MergeCatalog(db, &copy, &changed)) == DBSUCCESS)
            db->catalogModTime = w.stamp;
        LinkCatalog(db);
        computeLayout(db, t);
        // Tables in the list that have no semaphore yet get one before the database is unlocked.
        for (TableHandle *x = db->tables; x; x = x->next)
            if (!x->semaphore)
                CreateTableSemaphore(x);
        db->flags |= DBF_CATALOG_CHANGED;
        UnlockDbSemaphore(db);
    }
    // Reached on success and on failure alike once building has begun. The columns given to `t`
    // are no longer in the copy, so they survive.
    FreeCatalogRecords(&copy);
    return rc;
}

std::int32_t SortServerTable(TableHandle *t, const char16_t *columns, std::int32_t options)
{
    return RunRequest(t->database, TableRequest(0x53, t).text(columns).word(static_cast<std::uint32_t>(options)));
}

std::int32_t ImportServerTable(TableHandle *t, const char16_t *filePath, std::int32_t options, char16_t delimiter)
{
    DatabaseHandle *db = t->database;
    std::u16string file, side;
    if (std::int32_t rc = uploadWithCompanion(db, filePath, u".qvd", file, side))
        return rc;
    Request request = TableRequest(0x13, t);
    // The delimiter travels as a full word holding its character code, so a semicolon is sent as
    // 59.
    request.text(file).text(side).word(static_cast<std::uint32_t>(options)).word(static_cast<std::uint32_t>(delimiter));
    return RunRequest(db, request);
}

std::int32_t CreateServerTableFromFile(DatabaseHandle *db, const char16_t *name, const char16_t *filePath,
                                       std::int32_t options, char16_t delimiter, TableHandle **table)
{
    *table = nullptr;
    std::u16string file, side;
    if (std::int32_t rc = uploadWithCompanion(db, filePath, u".qvd", file, side))
        return rc;
    Request request(0x09);
    request.word(CatalogStamp(db)).word(db->sessionWord).text(name).text(file).text(side);
    request.word(static_cast<std::uint32_t>(options)).word(static_cast<std::uint32_t>(delimiter));
    std::uint32_t tid = 0;
    // The table id is read from the reply and passed on only if the request succeeded.
    std::int32_t rc = RunRequest(db, request, [&](wire::ReplyReader &r) { tid = r.word(); });
    return rc ? rc : TakeMadeTable(db, name, tid, table);
}

// A null table gives an empty layout.
std::vector<wire::RowColumn> RowLayoutOf(const TableHandle *t)
{
    std::vector<wire::RowColumn> layout;
    for (std::uint32_t i = 0; t && i < t->columnCount; ++i) {
        const TableColumn &c = t->columns[i];
        layout.push_back({c.type, c.width, c.byteWidth, c.rowOffset});
    }
    return layout;
}

std::vector<wire::RowColumn> RowLayoutOf(const DataSetHandle *ds)
{
    std::vector<wire::RowColumn> layout;
    for (std::int32_t i = 0; ds && i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        // Columns without a table column behind them are skipped, so the layout can be shorter
        // than columnCount and its indexes need not match the data set's. The offset is the one in
        // the data set's row, not in the table's.
        if (c)
            layout.push_back({c->type, c->width, c->byteWidth, static_cast<std::size_t>(ds->columns[i].offset)});
    }
    return layout;
}

} // namespace karstx::remote
