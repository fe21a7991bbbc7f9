/*
 * Creates, opens, closes and drops databases, and changes or reports the settings of an open one.
 * OpenDatabase builds a record, registers it as a handle, binds the driver, mounts the container
 * if there is one, and checks files under the catalog lock before the token is given out.
 * FreeDatabase is the shared teardown for a failed open, a close and a drop, so its order of steps
 * matters to all three. CreateDb works on a record of its own that gets no handle, and leaves the
 * new database closed. Opening, closing, creating, dropping and changing access run under the
 * instance semaphore.
 */
#include "karstx/core/database/KarstDatabases.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "karst2nt/index/IndexExports.h"
#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstAccessFiles.h"
#include "karstx/core/database/KarstIndexMarks.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/core/txn/KarstTransactions.h"

namespace karstx {

const char16_t kIncompatibleIndexText[] =
    u"\nThe index files used in this database are not compatible with\nthis version of Karst. Please upgrade your "
    u"database using the Karst\nConvert Utility supplied with the product. The database has been\nleft open in the "
    u"requested mode and you should close it immediately.\nFunction OpenDb returns a valid database handle and error "
    u"code\nDBERR_ENGINE_INTERNAL to indicate this situation.\n";

// Tests the punctuation step by step. "u.p[tcp::h]/d" has its dot at 1, "[" at 3, "::" at 7 and
// "]" at 10, so it names a server. "/data/a.b[x::y]" does not, because a slash stands before the
// first dot. A null path or one of blanks alone counts as local.
bool IsRemotePath(const char16_t *path)
{
    // Only the server form "user.password[protocol::address;option]path"
    // names a server: a local folder may hold dots and brackets as well.
    constexpr std::size_t none = std::u16string_view::npos;
    std::u16string_view p = path ? path : u"";
    std::size_t start = p.find_first_not_of(u' ');
    if (start == none)
        return false;
    p.remove_prefix(start);
    std::size_t dot = p.find(u'.');
    // A dot in first place means an empty user name, as in "./base", and a slash before the dot
    // means a folder, so both are local paths.
    if (dot == none || dot == 0 || p.substr(0, dot).find(u'/') != none)
        return false;
    std::size_t open = p.find(u'[', dot + 1);
    if (open == none)
        return false;
    std::size_t close = p.find(u']', open + 1);
    std::size_t marker = p.find(u"::", open + 1);
    // The "::" must lie inside the brackets with at least one character of protocol before it;
    // "u.p[::h]" fails because the marker directly follows the bracket.
    if (close == none || marker == none || marker == open + 1 || marker > close)
        return false;
    std::u16string_view server = p.substr(open + 1, close - open - 1);
    return server.find(u'/') == none && server.find(u'[') == none;
}

namespace {

// The cache options give the least a container's cache holds; every
// cache grows with its container within the driver's cache budget and the
// volume allocates its buffers as blocks come in.
constexpr int kHugeCacheBuffers = 64;

// Fetches a driver procedure by number and gives it the type the caller names. The result has to
// be tested before the call, since a driver need not offer each procedure.
template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

std::u16string replaceExtension(const std::u16string &path, const char16_t *ext)
{
    // A dot counts only after the last slash, so a dotted folder is left alone: "/d.x/base"
    // becomes "/d.x/base.qfs" and "/d/base.dbd" becomes "/d/base.qfs".
    std::size_t slash = path.rfind(u'/');
    std::size_t dot = path.rfind(u'.');
    std::u16string base = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)
                              ? path.substr(0, dot)
                              : path;
    return base + ext;
}

std::u16string trimmed(const char16_t *text)
{
    std::u16string s = text ? text : u"";
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

// Cuts at the first dot, where replaceExtension cuts at the last: "a.b.dbd" gives "a". The pointer
// must not be null, unlike that of trimmed.
std::u16string nameOfFile(const char16_t *fileName)
{
    std::u16string f = fileName;
    std::size_t dot = f.find(u'.');
    if (dot != std::u16string::npos)
        f.resize(dot);
    while (!f.empty() && f.back() == u' ')
        f.pop_back();
    return f;
}

// Holds the instance semaphore for a scope. Taking it can fail, so a user must test held and
// return before touching the instance; the destructor gives back only what was really taken.
struct InstanceGuard {
    EngineInstance *inst;
    bool held;
    explicit InstanceGuard(EngineInstance *i) : inst(i), held(LockInstanceSemaphore(i) == DBSUCCESS) {}
    ~InstanceGuard()
    {
        if (held)
            UnlockInstanceSemaphore(inst);
    }
};

void queryExtensions(DatabaseHandle *db)
{
    if (auto ext = drv<decltype(&_DrvQueryExtensions)>(db, DRV_QUERY_EXTENSIONS))
        ext(db->tableExtension, db->indexExtension, db->vardataExtension);
}

// Closes the driver's table and the long-value file separately, as either may be open without the
// other. The record itself stays and is freed later by FreeCatalogRecords.
void closeTableFiles(DatabaseHandle *db, TableHandle *t)
{
    if (t->driverTable)
        if (auto close = drv<decltype(&_DrvCloseDbTable)>(db, DRV_CLOSE_DB_TABLE))
            close(t);
    if (t->vardata.file)
        if (auto close = drv<decltype(&_DrvCloseVardata)>(db, DRV_CLOSE_VARDATA))
            close(&t->vardata);
}

// Check of the table files at open.
std::int32_t checkTableFiles(DatabaseHandle *db)
{
    // Goes through the regular tables only. Tables in memory are skipped because they have no
    // files to look for, and the long-value file is required only when the table has long columns.
    for (TableHandle *t = db->tables; t; t = t->next) {
        if (t->flags & TF_INMEMORY)
            continue;
        if (DbFileExists(db, t->dataFilePath, 0) != 0)
            return DBERR_TABLE_NOT_FOUND;
        if (t->vardata.longColumnCount && DbFileExists(db, t->vardata.path, 0) != 0)
            return DBERR_LONGVARCHAR_NOT_FOUND;
        for (std::uint32_t i = 0; i < t->columnCount; ++i) {
            IndexRecord *x = t->columns[i].index;
            if (!x || DbFileExists(db, x->filePath, 0) == 0)
                continue;
            // A missing index can be made again from the rows, but that writes to the database, so
            // view and read-only opens report it instead. Other modes create an empty file and
            // rebuild into it.
            if (db->openMode & (OPEN_VIEW | OPEN_READONLY))
                return DBERR_INDEX_NOT_FOUND;
            if (DbCreateEmptyFile(db, x->filePath) != 0)
                return DBERR_INDEX_NOT_FOUND;
            // The rebuild is called with the handle of the database, so the record must be
            // registered before this check runs. Whatever error it gives is reported as a missing
            // index.
            std::int32_t rc = ops::RebuildIndex(handleOf(db), x->name);
            if (rc)
                return DBERR_INDEX_NOT_FOUND;
        }
    }
    return DBSUCCESS;
}

// The file a staggered container database was opened from (its catalog
// name replaces the file name once found inside).
std::mutex gContainerMutex;
// Keyed by the address of the record, so an entry must go before its record is deleted; a later
// record could get the same address and inherit the wrong path. Access is guarded by
// gContainerMutex.
std::map<const DatabaseHandle *, std::u16string> gContainerPaths;

void rememberContainer(const DatabaseHandle *db, const std::u16string &path)
{
    std::lock_guard g(gContainerMutex);
    gContainerPaths[db] = path;
}

// Hands the path out once: the entry is erased, and a second call gives an empty string. DropDb
// relies on calling it before FreeDatabase, which discards the entry.
std::u16string takeContainer(const DatabaseHandle *db)
{
    std::lock_guard g(gContainerMutex);
    auto it = gContainerPaths.find(db);
    if (it == gContainerPaths.end())
        return {};
    std::u16string p = it->second;
    gContainerPaths.erase(it);
    return p;
}

// Every handle the database owns goes with it, so none outlives the records
// it reaches: results first (they hold data sets and tables of their own),
// then the rest; a record its own release refuses is still forgotten.
void releaseOwnedHandles(std::int32_t token)
{
    const std::vector<std::int32_t> owned = handlesOfDatabase(token);
    if (owned.empty())
        return;
    for (KarstHandleTypes kind : {HT_HSELECT, HT_HJOIN, HT_HDS, HT_HEXP, HT_HCRTABLE}) {
        for (std::int32_t h : owned) {
            // The list was taken once at the start, and releasing a select or join may already
            // have freed other handles in it. The first word is therefore read again for each
            // handle, and one that is gone or of another kind is passed over.
            std::uint32_t word = 0;
            if (!handleFirstWord(h, word, true) || word != handleSignature(kind))
                continue;
            std::int32_t rc = DBSUCCESS;
            switch (kind) {
            case HT_HSELECT: rc = ops::FreeSelect(h); break;
            case HT_HJOIN: rc = ops::FreeJoin(h); break;
            case HT_HDS: rc = ops::FreeDS(h); break;
            case HT_HEXP: rc = ops::FreeExpression(h); break;
            default: rc = ops::CancelTableCreation(h); break;
            }
            if (rc != DBSUCCESS)
                releaseHandle(h);
        }
    }
    // Kinds without a release of their own here; the releases above make
    // no handles, so what is left of the same list is all there is.
    for (std::int32_t h : owned) {
        std::uint32_t word = 0;
        // Table handles are left alone here because FreeCatalogRecords still needs their records
        // and releases the handles with them.
        if (handleFirstWord(h, word, true) && word != handleSignature(HT_HTABLE) && word != handleSignature(HT_HTRANS))
            releaseHandle(h);
    }
}

// The driver's procedure that words what its last mount found (a text of at
// most the given length); null when the driver has none.
using MountText = std::int32_t (*)(char16_t *, std::int32_t);
MountText mountTextProc(DatabaseHandle *db, const char16_t *name)
{
    // Looked up by name in the loaded module, not by number as drv does, so a driver without the
    // procedure simply gives null and the caller goes on without its text.
    return db->driver && db->driver->module ? reinterpret_cast<MountText>(GetProcedure(db->driver->module, name))
                                            : nullptr;
}

// A container whose structure the mount would not trust: the caller is
// told what the mount found, as the driver words it.
void tellDamagedContainer(DatabaseHandle *db, const std::u16string &path)
{
    std::u16string text = u"The database file " + path + u" is damaged";
    const MountText damage = mountTextProc(db, u"qfs_damage");
    char16_t found[256] = {};
    if (damage && damage(found, 256) > 0)
        text += u": " + std::u16string(found);
    text += u"; it is not opened, so that nothing in it is overwritten.";
    EventProcOf(db)(DBM_USERTEXT, text.data());
}

// What the mount found beside the container and left unused (a file at its
// log's name that is not its log) goes to the caller in one line.
void tellMountNotice(DatabaseHandle *db)
{
    const MountText notice = mountTextProc(db, u"qfs_notice");
    char16_t text[512] = {};
    if (notice && notice(text, 512) > 0)
        EventProcOf(db)(DBM_USERTEXT, text);
}

} // namespace

// Takes down the record in the order its parts depend on each other: owned handles, table and
// index files, the catalog lock, the semaphore, the volume, then the records. Files and the
// catalog may lie inside the container, so they must be finished with before it is unmounted. The
// pointer is invalid afterwards whatever the result; DBERR_CLOSE_NOT_DURABLE reports a failed
// unmount, not a database still open.
std::int32_t FreeDatabase(DatabaseHandle *db)
{
    std::int32_t result = DBSUCCESS;
    releaseOwnedHandles(handleOf(db));
    takeContainer(db);
    // A remote database has no driver files on this side, so the closing of tables and indexes is
    // left out for it.
    bool local = !(db->flags & DBF_REMOTE);
    for (TableHandle *list : {db->tables, db->tempTables})
        for (TableHandle *t = list; t; t = t->next) {
            if (local)
                closeTableFiles(db, t);
            if (t->semaphore)
                CloseTableSemaphore(t);
        }
    if (local)
        for (IndexRecord *x = db->indexes; x; x = x->next)
            if (x->driverIndex)
                if (auto close = drv<decltype(&_DrvCloseIndex)>(db, DRV_CLOSE_INDEX))
                    close(x);
    std::int32_t token = handleOf(db);
    if (db->instance) {
        auto &list = db->instance->databases;
        // An open that failed early has not put its token in the list yet; removing an absent
        // token changes nothing.
        list.erase(std::remove(list.begin(), list.end(), token), list.end());
    }
    // The lock is counted, so it is given back once for each time it was taken, and only when this
    // thread is the owner.
    while (db->catalogLockCount && db->catalogLockOwner == CurrentThreadId())
        UnlockCatalog(db);
    if (db->semaphore)
        CloseDbSemaphore(db);
    if (db->volume) {
        if (auto umount = drv<decltype(&qfs_umount)>(db, QFS_UMOUNT))
            if (umount(db->volume) != 0)
                result = DBERR_CLOSE_NOT_DURABLE;
        db->volume = nullptr;
    }
    // A failed open sets OPEN_READONLY before coming here to skip this step, because it has
    // already deleted the access file.
    if (!(db->openMode & OPEN_READONLY))
        DeleteAccessFile(db);
    FreeCatalogRecords(db);
    if (token)
        releaseHandle(token);
    std::memset(static_cast<void *>(db), 0, sizeof *db);
    delete db;
    return result;
}

// Opens a local database or passes a server path on. At least one of the four low mode bits must
// be set. After the parameter checks *phdb is 0 until the database is usable, and a failure puts
// it back to 0. The one exception is DBERR_ENGINE_INTERNAL from the index check at the end, which
// comes with a valid handle the caller must close.
std::int32_t OpenDatabase(std::int32_t hinst, const char16_t *dbPath, std::int32_t openMode, const char16_t *appName,
                          const char16_t *logPath, const char16_t *transPath, KarstEventProc eventProc,
                          std::int32_t *phdb)
{
    if (hinst == 0)
        return DBERR_NULL_HINSTANCE;
    EngineInstance *inst = nullptr;
    if (checkInstance(hinst, inst))
        return DBERR_INVALID_HDBINST;
    if (!(openMode & 0xF))
        return DBERR_INVALID_OPENMODE;
    if (!dbPath || !appName || !phdb)
        return DBERR_NULL_PTR_PARAM;
    *phdb = 0;
    InstallCatalogHooks();
    // Without a flag the alignment is 8, and when several are given the smallest wins.
    std::uint32_t alignment = (openMode & OPEN_ALIGN1) ? 1 : (openMode & OPEN_ALIGN2) ? 2 : (openMode & OPEN_ALIGN4) ? 4 : 8;
    int limit = (openMode & 0x8000) ? 12 : 31;
    bool skipCheck = (openMode & 0x4000) != 0;
    // Drops bits 4 to 7, 14 and 15 from the stored mode: 0xC012 becomes 0x0002. What those bits
    // say must be read from openMode, as the name limit and skipCheck are, since db->openMode no
    // longer has them.
    std::uint32_t mode = static_cast<std::uint32_t>(openMode) & ~0xC0F0u;
    int buffers = (openMode & OPEN_HUGECACHE) ? kHugeCacheBuffers : (openMode & OPEN_LARGECACHE) ? 32 : (openMode & OPEN_MEDIUMCACHE) ? 16 : 64;

    InstanceGuard guard(inst);
    if (!guard.held)
        return DBERR_DOS_INTERNAL;
    if (IsRemotePath(dbPath))
        return remote::OpenServerDb(inst, hinst, dbPath, openMode, appName, logPath, transPath, eventProc, phdb);
    char16_t driverClass[32] = {};
    if (std::int32_t rc = ops::QueryDbDrvClass(dbPath, driverClass, 32))
        return rc;

    auto *db = new (std::nothrow) DatabaseHandle{};
    if (!db)
        return DBERR_MEMORY_ALLOC;
    db->instance = inst;
    db->nameLengthLimit = static_cast<std::uint32_t>(limit);
    db->retryCount = kDefaultRetryCount;
    db->retrySleep = kDefaultRetrySleepMs;
    db->openMode = mode;
    // -1 stands for a catalog file that is not open; 0 would be a valid descriptor. DropDb tests
    // for this value.
    db->catalogFile = -1;
    bool container = std::u16string(driverClass).find(u"karst2") != std::u16string::npos;
    bool stagger = (openMode & OPEN_STAGGER) != 0;
    // A staggered database keeps the file name as the caller gave it, so no extension is passed.
    // The record has no handle or semaphore yet, so deleting it is enough on failure.
    if (std::int32_t rc = ComposeDbFileNames(dbPath, db->folder, db->fileName, stagger ? nullptr : u".dbd", limit)) {
        delete db;
        return rc;
    }
    db->signature = kDatabaseSignature;
    std::u16string dbName = nameOfFile(db->fileName);
    SetText(db->name, 32, dbName);
    std::u16string app = trimmed(appName);
    SetText(db->appName, 40, app.empty() ? dbName : app);
    std::u16string log = trimmed(logPath), trans = trimmed(transPath);
    SetText(db->logPath, 256, log.empty() ? Text(db->folder, 256) : log);
    SetText(db->transPath, 256, trans.empty() ? Text(db->folder, 256) : trans);
    db->eventProc = eventProc ? eventProc : &DefaultEventProc;
    db->flags = DBF_CASE_SENSITIVE;
    SetText(db->driverClass, 16, driverClass);

    std::int32_t token = registerHandle(db, HandleLinks{hinst, 0, 0});
    if (!token) {
        delete db;
        return DBERR_MEMORY_ALLOC;
    }
    // The database links to its own token, which is known only once it has been registered, so the
    // links are set in a second step.
    setHandleLinks(token, HandleLinks{hinst, token, 0});

    bool catalogLocked = false;
    // Common way out once the semaphore exists. It empties the lock count, deletes the access file
    // and frees the record, so db must not be used after it. catalogLocked must match the real
    // state, or the lock would be released twice or kept.
    auto fail = [&](std::int32_t rc) {
        if (catalogLocked)
            while (db->catalogLockCount)
                UnlockCatalog(db);
        DeleteAccessFile(db);
        db->openMode |= OPEN_READONLY; // the access file is gone already
        FreeDatabase(db);
        *phdb = 0;
        return rc;
    };
    // Without a semaphore the record cannot go through fail yet; the handle and the record are the
    // only things to undo.
    if (CreateDbSemaphore(db)) {
        releaseHandle(token);
        delete db;
        return DBERR_CREATE_DB_SEM;
    }
    if (std::int32_t rc = BindDriver(db, LibraryForClass(driverClass)))
        return fail(rc);
    if (container) {
        // The container admits one mount at a time: tell another opener of
        // the database by its access files before the mount refuses it.
        if (std::int32_t rc = CheckOpenUsers(db, static_cast<std::int32_t>(mode)))
            return fail(rc);
        db->flags |= DBF_IN_CONTAINER;
        std::u16string path = Text(db->folder, 256) + Text(db->fileName, 32);
        if (stagger)
            db->flags |= DBF_STAGGERED;
        else
            path = replaceExtension(path, u".qfs");
        rememberContainer(db, path);
        auto mount = drv<decltype(&qfs_mountW)>(db, QFS_MOUNT);
        // Read-only and lazy-write opens mount without the log; a mode with neither bit gives
        // QFS_MOUNT_BUDGETED together with QFS_MOUNT_LOGGED.
        std::int32_t mmode = ((mode & OPEN_READONLY) ? 0x10 : 0) | ((mode & OPEN_LAZYWRITE) ? 0x2 : 0) |
                             QFS_MOUNT_BUDGETED;
        // plain edits of a write-through open are logged, so a power cut keeps each whole
        if (!(mode & (OPEN_READONLY | OPEN_LAZYWRITE)))
            mmode |= QFS_MOUNT_LOGGED;
        const std::int32_t mounted =
            mount ? mount(path.c_str(), nullptr, stagger ? -1 : 0, mmode, buffers, &db->volume) : -1;
        // Called before the result is looked at, so the notice reaches the caller for a failed
        // mount as well.
        tellMountNotice(db);
        if (mounted != 0) {
            // A null volume keeps FreeDatabase from unmounting something that was not mounted.
            db->volume = nullptr;
            if (mounted == QFS_E_DAMAGED) {
                tellDamagedContainer(db, path);
                return fail(DBERR_BAD_DB_SIGNATURE);
            }
            return fail(DBERR_OPENING_COMPOUND_FILE);
        }
    }
    if (std::int32_t rc = LockCatalog(db))
        return fail(rc);
    catalogLocked = true;
    // For a container this is the second check. The first ran without the catalog lock; this one
    // and the writing of our own access file happen under it, so two openers that take the lock
    // cannot both pass before either has left its mark.
    if (std::int32_t rc = CheckOpenUsers(db, static_cast<std::int32_t>(mode)))
        return fail(rc);
    if (std::int32_t rc = WriteAccessFile(db, static_cast<std::int32_t>(mode)))
        return fail(rc);
    db->alignment = alignment;
    db->securityFlags = 0x1FFFF;
    RecalcTableOffsets(db);
    LoadDriverCapabilities(db);
    db->singleWildcard = u'?';
    db->multiWildcard = u'*';
    // Skipping the check also skips the rebuilding of missing index files, which is part of it.
    if (!skipCheck)
        if (std::int32_t rc = checkTableFiles(db))
            return fail(rc);
    for (TableHandle *t = db->tables; t; t = t->next)
        if (!t->semaphore)
            if (std::int32_t rc = CreateTableSemaphore(t))
                return fail(rc);
    if (std::int32_t rc = UnlockCatalog(db)) {
        // The catalog could not be written back: keep the database closed.
        catalogLocked = false;
        return fail(rc);
    }
    catalogLocked = false;
    inst->databases.push_back(token);
    *phdb = token;
    // Indexes a killed writer may have left behind their rows are built
    // again, then a commit that a crash interrupted is undone, before the
    // database is used.
    if (std::int32_t rc = RebuildMarkedIndexes(db))
        return fail(rc);
    if (std::int32_t rc = RecoverInterruptedCommit(db))
        return fail(rc);
    RemoveStrayTransactionFiles(db);
    // The marks go last. If the rebuild or the recovery fails, they are still there for the next
    // opening to act on.
    if (std::int32_t rc = ClearIndexMarks(db))
        return fail(rc);

    if (db->indexes) {
        char16_t t[8] = {}, x[8] = {}, v[8] = {};
        if (auto ext = drv<decltype(&_DrvQueryExtensions)>(db, DRV_QUERY_EXTENSIONS))
            ext(t, x, v);
        // Looks for the driver's index extension in the file name of the first index in the list
        // only. On a mismatch it returns directly and not through fail, so the database stays open
        // and *phdb stays valid, as the message tells the user.
        if (FindSubstring(db->indexes->fileName, x, false) < 0) {
            // Reported to the caller instead of a window of the library.
            EventProcOf(db)(DBM_USERTEXT, const_cast<char16_t *>(kIncompatibleIndexText));
            return DBERR_ENGINE_INTERNAL;
        }
    }
    return DBSUCCESS;
}

namespace ops {

// Makes the container or the plain catalog file, writes a catalog without tables into it and
// closes everything again. No handle is given out; the caller opens the database afterwards. A
// path of 260 characters is accepted, 261 is refused.
std::int32_t CreateDb(std::int32_t hinst, const char16_t *dbPath, const char16_t *description,
                      const char16_t *driverClass, std::int32_t options)
{
    if (hinst == 0)
        return DBERR_NULL_HDBINST;
    EngineInstance *inst = nullptr;
    if (checkInstance(hinst, inst))
        return DBERR_INVALID_HDBINST;
    if (!dbPath || !description || !driverClass)
        return DBERR_NULL_PTR_PARAM;
    if (WideLength(dbPath) > 260)
        return DBERR_INVALID_DBPATH;
    int limit = 31;
    if (options & 0x2000) {
        limit = 12;
        options &= ~0x2000;
    }
    bool karst2 = CompareNoCase(driverClass, u"karst2") == 0;
    bool stagger = (options & CRDB_STAGGER) != 0;
    InstallCatalogHooks();
    InstanceGuard guard(inst);
    if (!guard.held)
        return DBERR_DOS_INTERNAL;
    if (IsRemotePath(dbPath))
        return remote::CreateServerDb(inst, dbPath, description, driverClass, options);

    auto *db = new (std::nothrow) DatabaseHandle{};
    if (!db)
        return DBERR_MEMORY_ALLOC;
    // Deletes just the record on each way out. The volume and the catalog file are not covered, so
    // every return after they are opened has to close them itself.
    struct Release {
        DatabaseHandle *db;
        ~Release() { delete db; }
    } release{db};
    db->instance = inst;
    db->catalogFile = -1;
    db->nameLengthLimit = static_cast<std::uint32_t>(limit);
    // The name limit of 31 or 12 characters is applied here, so the option bit that selects it
    // must be read and removed first.
    if (std::int32_t rc = ComposeDbFileNames(dbPath, db->folder, db->fileName, stagger ? nullptr : u".dbd", limit))
        return rc;
    if (options & CRDB_TEMPORARY)
        db->flags |= DBF_TEMPORARY;
    SetText(db->description, 64, description);
    SetText(db->driverClass, 16, driverClass);
    SetText(db->version, 24, kCatalogVersion);
    SetText(db->name, 32, nameOfFile(db->fileName));
    std::u16string catalogPath = Text(db->folder, 256) + Text(db->fileName, 32);

    if (std::int32_t rc = BindDriver(db, LibraryForClass(driverClass)))
        return rc;
    queryExtensions(db);
    if ((options & CRDB_EXISTFAIL) && CheckFileAccess(catalogPath.c_str(), 0) == 0)
        return DBERR_ALREADY_EXISTS;

    std::u16string containerPath;
    auto umount = drv<decltype(&qfs_umount)>(db, QFS_UMOUNT);
    auto destroy = drv<decltype(&qfs_destroyW)>(db, QFS_DESTROY);
    if (karst2) {
        db->flags |= DBF_IN_CONTAINER;
        if (stagger) {
            db->flags |= DBF_STAGGERED;
            containerPath = catalogPath;
        } else {
            containerPath = replaceExtension(catalogPath, u".qfs");
        }
        // Code 7 goes with 8192 bytes and code 8 with 16384; the two lines must agree, because the
        // block count below is worked out from blockSize. 16 KB is the default and wins when both
        // flags are set.
        std::int32_t blockCode = ((options & CRDB_8KBLOCK) && !(options & CRDB_16KBLOCK)) ? 7 : 8;
        std::int64_t blockSize = blockCode == 7 ? 8192 : 16384;
        std::int32_t files = (options & CRDB_1000FILES) ? 1000 : (options & CRDB_500FILES) ? 500 : 200;
        // The largest limit flagged wins, and none means 2 GB. mkfs is given blocks, not bytes: 2
        // GB in 16 KB blocks is 131072, and 128 MB in 8 KB blocks is 16384.
        std::int64_t maxSize = (options & CRDB_MAX_1GB)     ? (1ll << 30)
                               : (options & CRDB_MAX_512MB) ? (1ll << 29)
                               : (options & CRDB_MAX_256MB) ? (1ll << 28)
                               : (options & CRDB_MAX_128MB) ? (1ll << 27)
                                                            : (1ll << 31);
        std::int32_t makeFlags = ((options & CRDB_SCRAMBLE) ? QFS_MKFS_SCRAMBLE : 0) | (stagger ? QFS_MKFS_STAGGER : 0);
        auto mkfs = drv<decltype(&qfs_mkfsW)>(db, QFS_MKFS);
        auto mount = drv<decltype(&qfs_mountW)>(db, QFS_MOUNT);
        auto open = drv<decltype(&qfs_openW)>(db, QFS_OPEN);
        if (!mkfs || !mount || !open || !umount || !destroy)
            return DBERR_MAPPING_DRV_PROC;
        if (mkfs(containerPath.c_str(), nullptr, blockCode, 1, static_cast<std::int32_t>(maxSize / blockSize), files,
                 makeFlags) != 0)
            return DBERR_INVALID_DBPATH;
        if (mount(containerPath.c_str(), nullptr, stagger ? -1 : 0, QFS_MOUNT_LOGGED, 8, &db->volume) != 0) {
            db->volume = nullptr;
            // A plain container that cannot be used is destroyed again. A staggered one is the
            // very file the caller named and is left in place.
            if (!stagger)
                destroy(containerPath.c_str());
            return DBERR_INVALID_DBPATH;
        }
        char16_t name[300] = {};
        SetText(name, 300, Text(db->fileName, 32));
        // The catalog inside the container ends in ".dbd" even when the staggered file outside has
        // another name. The name is made in a larger buffer because fileName holds only 32
        // characters.
        MakeFileName(name, u".dbd", limit);
        SetText(db->fileName, 32, Text(name, 300));
        QfsFile *f = open(db->volume, db->fileName, QFS_O_WRONLY | QFS_O_CREAT, 6);
        if (!f || f == QFS_BAD_FILE) {
            umount(db->volume);
            db->volume = nullptr;
            if (!stagger)
                destroy(containerPath.c_str());
            return DBERR_INVALID_DBPATH;
        }
        // The same field holds a QfsFile pointer here and a host descriptor in the other branch;
        // DBF_IN_CONTAINER tells which of the two it is.
        db->catalogFile = reinterpret_cast<std::intptr_t>(f);
    } else {
        int err = 0;
        // An existing catalog at this path is emptied, unless CRDB_EXISTFAIL has already stopped
        // the call above.
        int fd = OpenFileHandle(catalogPath.c_str(), kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareDenyBoth, &err);
        if (fd < 0)
            return DBERR_INVALID_DBPATH;
        db->catalogFile = fd;
    }
    // The result is kept while the cleanup runs, so a failed write still closes the catalog and
    // unmounts. The catalog file lies in the volume and must be closed before it.
    std::int32_t rc = WriteCatalog(db);
    RemoveStaleAccessFiles(db);
    CatalogClose(db);
    if (db->volume) {
        umount(db->volume);
        db->volume = nullptr;
    }
    return rc;
}

std::int32_t OpenDb(std::int32_t hinst, const char16_t *dbPath, std::int32_t openMode, const char16_t *appName,
                    const char16_t *logPath, const char16_t *transPath, EventProc eventProc, std::int32_t *phdb)
{
    return OpenDatabase(hinst, dbPath, openMode, appName, logPath, transPath,
                        reinterpret_cast<KarstEventProc>(eventProc), phdb);
}

// Closes in steps that can still be refused first: rollback, dropping the memory tables, writing
// the catalog. If one of them fails, the error is returned and the handle stays valid. Once
// FreeDatabase is reached the handle is gone, even when an error comes back.
std::int32_t CloseDb(std::int32_t hdb)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (TransactionRunning(db)) {
        // Roll back first, then close; a failed rollback keeps the database open.
        if (std::int32_t rc = Rollback(handleOf(db->transaction)))
            return rc;
    }
    InstanceGuard guard(db->instance);
    if (!guard.held)
        return DBERR_DOS_INTERNAL;
    if (db->flags & DBF_REMOTE) {
        remote::CloseServerDb(db);
        FreeDatabase(db);
        return DBSUCCESS;
    }
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    // Memory tables of both lists: the driver frees their memory.
    for (TableHandle *list : {db->tables, db->tempTables})
        for (TableHandle *t = list; t;) {
            // DropTable frees the record, so the next pointer has to be read before it. A failure
            // stops the loop with the remaining tables still in place, while those dropped earlier
            // are gone.
            TableHandle *next = t->next;
            if ((t->flags & TF_INMEMORY) && !(t->flags & TF_REMOTE))
                if (std::int32_t rc = DropTable(handleOf(t), 0)) {
                    UnlockCatalog(db);
                    return rc;
                }
            t = next;
        }
    // A catalog that cannot be written is reported and the database stays open.
    if (std::int32_t rc = UnlockCatalog(db))
        return rc;
    // Left in place when it cannot go: the next opening rebuilds those indexes.
    ClearIndexMarks(db);
    // The handle goes either way; a close that could not make the last
    // changes durable says so.
    return FreeDatabase(db);
}

// A temporary database may be dropped in any open mode; others need exclusive access and no shared
// or view users. A running transaction or an open catalog file also refuses the drop. Past the
// locks there is no way back: the record is freed and the files are removed whatever happens to
// single tables.
std::int32_t DropDb(std::int32_t hdb, std::int32_t options)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    bool temporary = (db->flags & DBF_TEMPORARY) != 0;
    if (!temporary && !(db->openMode & OPEN_EXCLUSIVE))
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & DBSF_DROP_DB))
        return DBERR_NOT_PERMITTED;
    if (db->flags & DBF_REMOTE)
        return remote::DropServerDb(db, options);
    if (!temporary) {
        std::int32_t e = 0, s = 0, v = 0;
        CountAccessFiles(db, &e, &s, &v);
        if (s || v)
            return DBERR_MULTIPLE_USERS;
    }
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (db->catalogFile != -1)
        return DBERR_CANTDROP_LOCKED;
    InstanceGuard guard(db->instance);
    if (!guard.held)
        return DBERR_DOS_INTERNAL;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    std::int32_t last = DBSUCCESS;
    // Takes the head of the list until it is empty, so each pass must remove that head. A table
    // that cannot be locked for writing is only unlinked and freed in memory; the others go
    // through DestroyTable.
    while (TableHandle *t = db->tables) {
        last = LockPhysicalTable(t, u'W', u'N');
        if (last) {
            UnlinkTable(db, t);
            FreeTableRecord(t);
            continue;
        }
        UnlockPhysicalTable(t);
        DestroyTable(db, t, options);
    }
    while (TableHandle *t = db->tempTables)
        DestroyTable(db, t, options);
    // FreeDatabase unlocks the catalog, and a set change flag would call for writing back a
    // catalog that is about to be deleted.
    db->flags &= ~DBF_CATALOG_CHANGED;
    bool inContainer = (db->flags & DBF_IN_CONTAINER) != 0;
    bool staggered = (db->flags & DBF_STAGGERED) != 0;
    // The path and the destroy procedure are fetched now because both are reached through the
    // record, which FreeDatabase deletes. A staggered container is removed like an ordinary file
    // below.
    std::u16string target = inContainer ? takeContainer(db) : Text(db->folder, 256) + Text(db->fileName, 32);
    auto destroy = drv<decltype(&qfs_destroyW)>(db, QFS_DESTROY);
    FreeDatabase(db); // unlocks, unmounts and deletes the access file
    if (inContainer && !staggered && destroy && !target.empty())
        destroy(target.c_str());
    else if (!target.empty())
        RemoveFile(target.c_str());
    return last;
}

// Moves an open database to another access mode by exchanging its access file. newMode must be
// exactly one of the four bits, and read-only can be neither left nor entered. The counts are
// taken under the catalog lock, which openers also hold while they check and write theirs.
std::int32_t ChangeDbAccess(std::int32_t hdb, std::int32_t newMode)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (TransactionRunning(db))
        return DBERR_ACTIVE_TRANSACTION;
    if (newMode != 1 && newMode != 2 && newMode != 4 && newMode != 8)
        return DBERR_INVALID_OPENMODE;
    if ((db->openMode & OPEN_READONLY) || newMode == OPEN_READONLY)
        return DBERR_INSUFFICIENT_ACCESS;
    if (!(db->securityFlags & DBSF_CHANGEDB_ACCESS))
        return DBERR_NOT_PERMITTED;
    InstanceGuard guard(db->instance);
    if (!guard.held)
        return DBERR_DOS_INTERNAL;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    std::int32_t rc = DBSUCCESS;
    if (db->flags & DBF_REMOTE) {
        rc = remote::ChangeServerDbAccess(db, newMode);
    } else {
        std::int32_t e = 0, s = 0, v = 0;
        CountAccessFiles(db, &e, &s, &v);
        // Leaving exclusive mode needs no look at other users. The counts include our own access
        // file, so shared to exclusive passes with s = 1 and e = v = 0, but s = 2 means someone
        // else and gives DBERR_CANT_PROMOTE. View to shared is stopped only by an exclusive user.
        // Asking for the current mode changes nothing.
        std::uint32_t current = db->openMode & 0xF;
        bool rewrite = false;
        if (current & OPEN_EXCLUSIVE) {
            rewrite = newMode != OPEN_EXCLUSIVE;
        } else if (current & OPEN_SHARED) {
            if (newMode == OPEN_EXCLUSIVE) {
                if (e || s > 1 || v)
                    rc = DBERR_CANT_PROMOTE;
                else
                    rewrite = true;
            } else {
                rewrite = newMode == OPEN_VIEW;
            }
        } else if (current & OPEN_VIEW) {
            if (newMode == OPEN_EXCLUSIVE) {
                if (e || s || v > 1)
                    rc = DBERR_CANT_PROMOTE;
                else
                    rewrite = true;
            } else if (newMode == OPEN_SHARED) {
                if (e)
                    rc = DBERR_CANT_PROMOTE;
                else
                    rewrite = true;
            }
        }
        if (rc == DBSUCCESS && rewrite) {
            char16_t old[32];
            // WriteAccessFile replaces the name in the record, so the old one is saved first. The
            // new file is written before the old is removed, which leaves no moment when others
            // see the database as unused; on failure the old name is put back.
            std::memcpy(old, db->accessFileName, sizeof old);
            if (WriteAccessFile(db, newMode) != DBSUCCESS) {
                std::memcpy(db->accessFileName, old, sizeof old);
                rc = DBERR_INVALID_OPENMODE;
            } else {
                // When both names are equal the new file took the place of the old, and removing
                // it would delete the mark just written.
                if (old[0] && CompareNoCase(old, db->accessFileName) != 0)
                    RemoveAccessFile(db, old);
                // Only the four access bits are exchanged; the other mode bits from the opening
                // are kept.
                db->openMode = (db->openMode & ~0xFu) | static_cast<std::uint32_t>(newMode);
                db->flags &= ~DBF_CATALOG_CURRENT; // others may write it from now on
            }
        }
    }
    UnlockCatalog(db);
    return rc;
}

// Joins the folder and the access file name. A capacity of 0 or less copies nothing and still
// succeeds; remote databases are refused.
std::int32_t QueryDAFPath(std::int32_t hdb, char16_t *dafPath, std::int32_t capacity)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (!dafPath)
        return DBERR_NULL_PTR_PARAM;
    if (db->flags & DBF_REMOTE)
        return DBERR_NOT_SUPPORTED;
    std::u16string p = Text(db->folder, 256) + Text(db->accessFileName, 32);
    if (capacity > 0)
        CopyWideBounded(dafPath, p.c_str(), static_cast<std::size_t>(capacity));
    return DBSUCCESS;
}

// Finds the driver class without opening the database. A readable ".dbd" file gives it from its
// header. If that file cannot be opened, a ".qfs" file beside it or a stagger marker in the given
// file means "karst2".
std::int32_t QueryDbDrvClass(const char16_t *dbPath, char16_t *driverClass, std::int32_t capacity)
{
    if (!dbPath || !driverClass)
        return DBERR_NULL_PTR_PARAM;
    if (IsRemotePath(dbPath))
        return DBERR_NOT_SUPPORTED_CS;
    char16_t folder[300] = {}, file[300] = {};
    if (std::int32_t rc = ComposeDbFileNames(dbPath, folder, file, u".dbd", 31))
        return rc;
    std::u16string catalogPath = std::u16string(folder) + file;
    auto give = [&](const std::u16string &cls) {
        if (capacity > 0)
            CopyWideBounded(driverClass, cls.c_str(), static_cast<std::size_t>(capacity));
        return DBSUCCESS;
    };
    int err = 0;
    int fd = OpenFileHandle(catalogPath.c_str(), kOpenRead, kShareDenyBoth, &err);
    if (fd < 0) {
        std::u16string containerPath = replaceExtension(catalogPath, u".qfs");
        if (CheckFileAccess(containerPath.c_str(), 0) != 0 && !FileHasStaggerMarker(dbPath))
            return DBERR_OPNDBDFILE;
        return give(u"karst2");
    }
    unsigned char h[448] = {};
    std::int32_t n = 0;
    // One read may return less than asked for, so reading goes on until 448 bytes are in or the
    // file ends. The buffer starts zeroed and n tells how much of it is real.
    while (n < 448) {
        ssize_t r = ::read(fd, h + n, static_cast<std::size_t>(448 - n));
        if (r <= 0)
            break;
        n += static_cast<std::int32_t>(r);
    }
    CloseFileHandle(fd);
    // Puts the value together from the lowest byte up, whatever the byte order of the machine: the
    // bytes 10 65 10 43 give 0x43106510, the first signature.
    auto get32 = [&](int at) {
        return std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 | std::uint32_t(h[at + 2]) << 16 |
               std::uint32_t(h[at + 3]) << 24;
    };
    // Reads at most units - 1 characters and stops at a zero, so a field without an end mark
    // cannot run on: 16 units at 344 end at byte 373, before the second signature at 376.
    auto text = [&](int at, int units) {
        std::u16string s;
        for (int i = 0; i < units - 1; ++i) {
            char16_t c = static_cast<char16_t>(h[at + 2 * i] | h[at + 2 * i + 1] << 8);
            if (!c)
                break;
            s += c;
        }
        return s;
    };
    // The two header sizes share the first signature and differ in where the second one stands,
    // 376 or 104, and so in where the class begins, 344 or 316. The longer form is tried first.
    if (n >= 448 && get32(0) == kCatalogSignature && get32(376) == kCatalogSignature2)
        return give(text(344, 16));
    if (n >= 416 && get32(0) == kCatalogSignature && get32(104) == kCatalogSignature2)
        return give(text(316, 16));
    return n < 448 ? DBERR_RDDBDFILE : DBERR_BAD_DB_SIGNATURE;
}

// For a remote database the server is told first, and the local copies change only if it accepts,
// so the two sides do not drift apart. Both characters change under the semaphore, so GetWildcards
// cannot see a mixed pair.
std::int32_t SetWildcards(std::int32_t hdb, char16_t wcCh, char16_t wcStr)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = (db->flags & DBF_REMOTE) ? remote::SetServerWildcards(db, wcCh, wcStr) : DBSUCCESS;
    if (rc == DBSUCCESS) {
        db->singleWildcard = wcCh;
        db->multiWildcard = wcStr;
    }
    UnlockDbSemaphore(db);
    return rc;
}

std::int32_t GetWildcards(std::int32_t hdb, char16_t *wcCh, std::int32_t wcChCapacity, char16_t *wcStr,
                          std::int32_t wcStrCapacity)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (!wcCh || !wcStr)
        return DBERR_NULL_PTR_PARAM;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    // The pair is copied while the semaphore is held and written to the caller's buffers after it
    // is released.
    char16_t one[2] = {db->singleWildcard, 0}, many[2] = {db->multiWildcard, 0};
    UnlockDbSemaphore(db);
    if (wcChCapacity > 0)
        CopyWideBounded(wcCh, one, static_cast<std::size_t>(wcChCapacity));
    if (wcStrCapacity > 0)
        CopyWideBounded(wcStr, many, static_cast<std::size_t>(wcStrCapacity));
    return DBSUCCESS;
}

// Any value but 0 turns case sensitivity on, which is also the state after opening. As with the
// wildcards, a refusal by the server leaves the local flag as it was.
std::int32_t SetCaseSensitivity(std::int32_t hdb, std::int32_t sensitive)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = DatabaseOf(hdb, db))
        return rc;
    if (std::int32_t rc = LockDbSemaphore(db))
        return rc;
    std::int32_t rc = (db->flags & DBF_REMOTE) ? remote::SetServerCaseSensitivity(db, sensitive) : DBSUCCESS;
    if (rc == DBSUCCESS) {
        if (sensitive)
            db->flags |= DBF_CASE_SENSITIVE;
        else
            db->flags &= ~DBF_CASE_SENSITIVE;
    }
    UnlockDbSemaphore(db);
    return rc;
}

} // namespace ops
} // namespace karstx
