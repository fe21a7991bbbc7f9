// Adopting an existing table file into a database, and releasing one.
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstTables.h"
#include "karstx/core/interface/KarstOperations.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstClient.h"
#include "karstx/core/interface/KarstTypes.h"

namespace karstx {

namespace {

// Brings a table file from the host file system into a database as a catalogued table, and lets a
// table go again while its files stay behind. Adoption reserves a file name in the database,
// copies the bytes in, has the driver read the column layout from the copy, then links and
// registers the record and settles variable data and the counter index. From the first check for a
// duplicate name until the return, the catalog lock is held, and once the local record exists
// errors leave through one cleanup lambda. Remote databases hand both jobs to the server calls
// under that same lock.
template <class Fn>
Fn drv(const DatabaseHandle *db, int id)
{
    return DriverProc<Fn>(db, id);
}

constexpr std::uint32_t kCopyBlock = 131072;

// Reads a host file to its end, handing each block to write (false when
// it could not take the block whole): 0 or 1173.
template <class Write>
std::int32_t copyBlocks(int in, Write write)
{
    std::vector<unsigned char> block(kCopyBlock);
    for (;;) {
        // A read may return less than a full block, so only 0 ends the loop. A file of 300000
        // bytes typically arrives as 131072, 131072 and 37856 bytes, then 0.
        ssize_t n = ::read(in, block.data(), block.size());
        if (n < 0)
            return DBERR_CRT_IO;
        if (n == 0)
            return DBSUCCESS;
        if (!write(block.data(), n))
            return DBERR_CRT_IO;
    }
}

// Copies a host file over a reserved database file: 0, 1065 or 1173.
std::int32_t copyIntoDatabase(DatabaseHandle *db, const char16_t *source, const char16_t *target)
{
    int err = 0;
    // The source is opened before the target is touched, so a bad source name gives 1065 with the
    // reserved file unchanged.
    int in = OpenFileHandle(source, kOpenRead, kShareDenyWrite, &err);
    if (in < 0)
        return DBERR_INVALID_FNAME;
    std::int32_t rc = DBSUCCESS;
    if (db->flags & DBF_IN_CONTAINER) {
        auto open = drv<decltype(&qfs_openW)>(db, QFS_OPEN);
        auto write = drv<decltype(&qfs_write)>(db, QFS_WRITE);
        auto close = drv<decltype(&qfs_close)>(db, QFS_CLOSE);
        // A missing driver procedure or a null volume ends up as QFS_BAD_FILE, so one test below
        // covers those cases and a failed open.
        QfsFile *out = open && write && close && db->volume
                           ? open(db->volume, target, QFS_O_RDWR | QFS_O_CREAT, 6)
                           : QFS_BAD_FILE;
        if (!out || out == QFS_BAD_FILE) {
            CloseFileHandle(in);
            return DBERR_CRT_IO;
        }
        rc = copyBlocks(in, [&](const unsigned char *bytes, ssize_t n) {
            return write(out, bytes, static_cast<std::uint32_t>(n)) == n;
        });
        close(out);
    } else {
        int out = OpenFileHandle(target, kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareDenyBoth, &err);
        if (out < 0) {
            CloseFileHandle(in);
            return DBERR_CRT_IO;
        }
        rc = copyBlocks(in, [&](const unsigned char *bytes, ssize_t n) {
            return ::write(out, bytes, static_cast<std::size_t>(n)) == n;
        });
        CloseFileHandle(out);
    }
    CloseFileHandle(in);
    // Both files are closed by now, so a half-written target can be removed; the copy's own error
    // is what the caller gets.
    if (rc)
        DbRemoveFile(db, target);
    return rc;
}

// Swaps the extension of the last path component, or appends one if it has none; ext must bring
// its own dot. A dot before the last separator belongs to a directory: in "/data.v1/orders" the
// dot is at 6 and the slash at 8, so the whole path is kept and ext is added.
std::u16string withExtension(const std::u16string &path, const char16_t *ext)
{
    std::size_t slash = path.find_last_of(u"/\\");
    std::size_t dot = path.rfind(u'.');
    std::u16string base = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash) ? path.substr(0, dot) : path;
    return base + ext;
}

// Clears the long-value references of every record (their file is new).
std::int32_t clearLongReferences(TableHandle *t)
{
    // Needs the long column list and a table the caller has locked for writing. Record numbers run
    // from 1 to the row count, deleted ones included, which is why those are skipped rather than
    // treated as errors.
    std::uint32_t rows = 0;
    if (std::int32_t rc = QueryTableRowCount(t, &rows))
        return rc;
    std::vector<unsigned char> row(t->rowBufferWidth + 64);
    for (std::uint32_t n = 1; n <= rows; ++n) {
        std::int32_t rc = ReadTableRow(t, static_cast<std::int32_t>(n), row.data());
        if (rc == DBERR_RECORD_DELETED)
            continue;
        if (rc)
            return rc;
        for (std::uint32_t i = 0; i < t->vardata.longColumnCount; ++i)
            std::memset(row.data() + t->vardata.longColumns[i]->rowOffset, 0, 4);
        if ((rc = WriteTableRecord(t, n, row.data())))
            return rc;
    }
    return DBSUCCESS;
}

} // namespace

namespace ops {

std::int32_t CatalogTable(std::int32_t hdb, const char16_t *tableName, const char16_t *filePath, std::int32_t options,
                          std::int32_t *hTable)
{
    DatabaseHandle *db = nullptr;
    if (std::int32_t rc = CheckTableMaking(hdb, tableName, filePath, hTable, db))
        return rc;
    if (options & 0x4)
        return DBERR_NOCATALOG_INMEMORY;
    if (!(db->securityFlags & DBSF_CATALOG_TABLE))
        return DBERR_NOT_PERMITTED;
    if (WideLength(tableName) > 31)
        return DBERR_INVALID_TBL_NAME_LENGTH;
    if (!PathSafeName(tableName))
        return DBERR_INVALID_TABLE_NAME;
    if (std::int32_t rc = LockCatalog(db))
        return rc;
    if (FindOpenTable(db, tableName)) {
        UnlockCatalog(db);
        return DBERR_TABLE_EXISTS;
    }
    if (db->flags & DBF_REMOTE) {
        TableHandle *t = nullptr;
        std::int32_t rc = remote::CatalogServerTable(db, tableName, filePath, options, &t);
        std::int32_t urc = UnlockCatalog(db);
        // The handle is written only when the server call succeeded, and its error takes
        // precedence over one from the unlock.
        if (rc == DBSUCCESS)
            *hTable = handleOf(t);
        return rc ? rc : urc;
    }
    auto *t = new (std::nothrow) TableHandle{};
    if (!t) {
        UnlockCatalog(db);
        return DBERR_MEMORY_ALLOC;
    }
    t->database = db;
    SetText(t->name, 32, tableName);
    // A limit of 0 counts as 31, which passes 29 as the size for the base name; a limit of 8 would
    // pass 6.
    int limit = db->nameLengthLimit ? static_cast<int>(db->nameLengthLimit) : 31;
    char16_t base[40] = {};
    SanitizeFileName(tableName, base, static_cast<std::size_t>(limit - 3 + 1), limit == 31);
    bool joined = false;
    // Undoes whatever has been done so far, judged from the record itself: lock levels held, list
    // membership, non-empty paths, indexes pointing at it. The record is freed after these steps
    // because they still read it, and the catalog lock goes last. It captures by reference, so it
    // sees the current value of joined.
    auto fail = [&](std::int32_t rc) {
        while (t->lockCount > 0 && t->lockOwnerThread == CurrentThreadId())
            UnlockPhysicalTable(t);
        if (joined)
            UnlinkTable(db, t);
        if (t->dataFilePath[0])
            DbRemoveFile(db, t->dataFilePath);
        if (t->vardata.path[0])
            DbRemoveFile(db, t->vardata.path);
        for (IndexRecord *x = db->indexes; x;) {
            IndexRecord *next = x->next;
            if (x->table == t)
                UnlinkIndex(db, x), FreeIndexRecord(x);
            x = next;
        }
        FreeTableRecord(t);
        UnlockCatalog(db);
        return rc;
    };
    std::int32_t rc = ReserveDbFile(db, base, db->tableExtension, t->dataFileName, t->dataFilePath);
    if (rc)
        return fail(rc);
    if ((rc = copyIntoDatabase(db, filePath, t->dataFilePath)))
        return fail(rc);
    if (options & DBCAT_TEMPORARY)
        t->flags |= TF_TEMPORARY;
    t->signature = kTableSignature;
    t->accessLetter = t->vardata.accessLetter = u'U';
    t->shareLetter = t->vardata.shareLetter = u'W';
    // The column count is unknown until the driver has read the file, so room for 255 is made
    // first and cut down afterwards.
    t->columns = new (std::nothrow) TableColumn[255]{};
    if (!t->columns)
        return fail(DBERR_MEMORY_ALLOC);
    t->columnCapacity = 255;
    if ((rc = CreateTableSemaphore(t)))
        return fail(rc);
    if (DbFileExists(db, t->dataFilePath, 0) != 0)
        return fail(DBERR_INVALID_FNAME);
    if ((rc = LockPhysicalTable(t, u'W', u'N')))
        return fail(rc);
    std::int32_t hasLong = 0;
    auto query = drv<decltype(&_DrvQueryTableFile)>(db, DRV_QUERY_TABLE_FILE);
    if ((rc = query ? query(t, &hasLong, nullptr) : DBERR_MAPPING_DRV_PROC))
        return fail(rc);
    // The array must reach its final address before LinkTableColumns and the long column list run,
    // since pointers into the old one would dangle. A count of 0 still allocates one element.
    if (t->columnCount < t->columnCapacity) {
        auto *shrunk = new (std::nothrow) TableColumn[t->columnCount ? t->columnCount : 1]{};
        if (!shrunk)
            return fail(DBERR_MEMORY_ALLOC);
        std::memcpy(static_cast<void *>(shrunk), t->columns, sizeof(TableColumn) * t->columnCount);
        delete[] t->columns;
        t->columns = shrunk;
        t->columnCapacity = t->columnCount;
    }
    PushTable(db, t);
    // Set before registration, so that a failure there also takes the table off the list.
    joined = true;
    if (!RegisterTable(t))
        return fail(DBERR_MEMORY_ALLOC);
    LinkTableColumns(t);
    if (t->updateCountColumn)
        t->flags |= TF_HAS_UPDATECOUNT;
    if (auto calc = drv<decltype(&_DrvCalcOffsets)>(db, DRV_CALC_OFFSETS))
        calc(t);
    if (hasLong) {
        SetText(t->vardata.baseName, 32, Text(t->name, 32));
        // The name derives from the reserved data file, not from the source, so both files share a
        // stem inside the database.
        std::u16string vdName = withExtension(Text(t->dataFileName, 32), db->vardataExtension);
        SetText(t->vardata.fileName, 32, vdName);
        SetText(t->vardata.path, 256, DbFilePath(db, t->vardata.fileName));
        if ((rc = BuildLongColumnList(t)))
            return fail(rc);
        std::u16string besides = withExtension(filePath, db->vardataExtension);
        // A variable-data file beside the source, with the same stem, is copied and the records
        // keep their references. Without one a new file is created, and the old references must be
        // zeroed because they would point into data it does not hold.
        if (CheckFileAccess(besides.c_str(), 0) == 0) {
            rc = copyIntoDatabase(db, besides.c_str(), t->vardata.path);
        } else {
            auto create = drv<decltype(&_DrvCreateVardata)>(db, DRV_CREATE_VARDATA);
            rc = create ? create(t) : DBERR_MAPPING_DRV_PROC;
            if (rc == DBSUCCESS)
                rc = clearLongReferences(t);
        }
        if (rc)
            return fail(rc);
    }
    if (t->counterColumn && (rc = MakeCounterIndex(db, t)))
        return fail(rc);
    // Locks nest, so they are released until no level is left for this thread.
    while (t->lockCount > 0 && t->lockOwnerThread == CurrentThreadId())
        UnlockPhysicalTable(t);
    // The handle is stored before the unlock, so an error from UnlockCatalog can come back with
    // the table already adopted and the handle valid.
    db->flags |= DBF_CATALOG_CHANGED;
    *hTable = handleOf(t);
    return UnlockCatalog(db);
}

std::int32_t UncatalogTable(std::int32_t hTable, char16_t *filePath, std::int32_t capacity)
{
    if (!filePath)
        return DBERR_NULL_PTR_PARAM;
    TableHandle *t = nullptr;
    if (std::int32_t rc = DriverTableOf(hTable, t))
        return rc;
    DatabaseHandle *db = t->database;
    bool temporary = (t->flags & TF_TEMPORARY) || (db->flags & DBF_TEMPORARY);
    if (std::int32_t rc = CheckTableRemoval(t, temporary))
        return rc;
    // On success the catalog lock is held, so the later exits release it; a failure here returns
    // without doing so.
    if (std::int32_t rc = LockTableForRemoval(t))
        return rc;
    if (t->flags & TF_REMOTE) {
        // The server hands the table's files back; the first one's local path is returned.
        std::u16string local;
        if (std::int32_t rc = remote::UncatalogServerTable(t, local)) {
            UnlockCatalog(db);
            return rc;
        }
        if (capacity > 0)
            CopyWideBounded(filePath, local.c_str(), static_cast<std::size_t>(capacity));
    } else if (capacity > 0) {
        // The path is copied out before DestroyTable, which ends the record that holds it. With a
        // capacity of 0 or less nothing is written to the buffer, yet the removal goes ahead.
        CopyWideBounded(filePath, t->dataFilePath, static_cast<std::size_t>(capacity));
    }
    // The flags spare the data and variable-data files, so the returned path still names a file;
    // TBLDROP_SAVEINDEX is not passed for the indexes.
    DestroyTable(db, t, TBLDROP_SAVEDATA | TBLDROP_SAVEVDATA);
    return UnlockCatalog(db);
}

} // namespace ops
} // namespace karstx
