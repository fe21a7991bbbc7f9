/*
 * Keeps a small file naming the tables whose indexes are marked, so that RebuildMarkedIndexes can
 * rebuild just those. MarkTableIndexes sets a table's TF_INDEXES_MARKED flag and rewrites the file
 * from all the flags; ClearIndexMarks removes the file and drops the flags once no marked table is
 * locked. The flags in memory and the file must agree, so each is undone or kept when the other
 * fails. A file that is present but unreadable or incomplete counts as naming every table.
 */
#include "karstx/core/database/KarstIndexMarks.h"

#include "karst2nt/volume/qfs.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNames.h"
#include "karstx/core/base/KarstPlatform.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstIndexes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/txn/KarstTxnInternal.h"

namespace karstx {

// Host file or file inside the container, whole.
std::int32_t DbWriteWholeFile(DatabaseHandle *db, const std::u16string &path, const std::vector<unsigned char> &bytes)
{
    if (db->volume) {
        auto open = DriverProc<decltype(&qfs_openW)>(db, QFS_OPEN);
        auto write = DriverProc<decltype(&qfs_write)>(db, QFS_WRITE);
        auto close = DriverProc<decltype(&qfs_close)>(db, QFS_CLOSE);
        if (!open || !write || !close)
            return DBERR_MAPPING_DRV_PROC;
        QfsFile *f = open(db->volume, path.c_str(), QFS_O_WRONLY | QFS_O_CREAT | QFS_O_TRUNC, 6);
        if (!f || f == QFS_BAD_FILE)
            return DBERR_CRT_IO;
        // A short write counts as a failure, and so does a failed close, which is why the close
        // runs first in its expression and is never skipped.
        bool ok = write(f, bytes.data(), static_cast<std::uint32_t>(bytes.size())) == static_cast<std::int32_t>(bytes.size());
        ok = close(f) == 0 && ok;
        return ok ? DBSUCCESS : DBERR_CRT_IO;
    }
    int err = 0;
    int fd = OpenFileHandle(path.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate, kShareDenyBoth, &err);
    if (fd < 0)
        return DBERR_CRT_IO;
    bool ok = txn::writeAt(fd, 0, bytes.data(), bytes.size());
    CloseFileHandle(fd);
    return ok ? DBSUCCESS : DBERR_CRT_IO;
}

std::int32_t DbReadWholeFile(DatabaseHandle *db, const std::u16string &path, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (db->volume) {
        auto open = DriverProc<decltype(&qfs_openW)>(db, QFS_OPEN);
        auto read = DriverProc<decltype(&qfs_read)>(db, QFS_READ);
        auto close = DriverProc<decltype(&qfs_close)>(db, QFS_CLOSE);
        auto length = DriverProc<decltype(&qfs_filelength)>(db, QFS_FILELENGTH);
        if (!open || !read || !close || !length)
            return DBERR_MAPPING_DRV_PROC;
        QfsFile *f = open(db->volume, path.c_str(), QFS_O_RDONLY, 0);
        if (!f || f == QFS_BAD_FILE)
            return DBERR_CRT_IO;
        std::int32_t n = length(f);
        // Only sizes from 0 to 1048575 bytes are read; a larger or negative length fails before
        // anything is allocated.
        bool ok = n >= 0 && n < (1 << 20);
        if (ok) {
            bytes.resize(static_cast<std::size_t>(n));
            // An empty file succeeds without a read call.
            ok = n == 0 || read(f, bytes.data(), static_cast<std::uint32_t>(n)) == n;
        }
        close(f);
        return ok ? DBSUCCESS : DBERR_CRT_IO;
    }
    int err = 0;
    int fd = OpenFileHandle(path.c_str(), kOpenRead, kShareDenyNone, &err);
    if (fd < 0)
        return DBERR_CRT_IO;
    std::int64_t n = txn::fileSize(fd);
    bool ok = n >= 0 && n < (1 << 20);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(n));
        ok = n == 0 || txn::readAt(fd, 0, bytes.data(), bytes.size());
    }
    CloseFileHandle(fd);
    return ok ? DBSUCCESS : DBERR_CRT_IO;
}

namespace {

// Looks at the columns' own indexes first, then at the database's list, since an index can be
// found through either.
bool hasIndex(const TableHandle *t)
{
    for (std::uint32_t i = 0; t->columns && i < t->columnCount; ++i)
        if (t->columns[i].index)
            return true;
    for (const IndexRecord *x = t->database->indexes; x; x = x->next)
        if (x->table == t)
            return true;
    return false;
}

bool writable(const DatabaseHandle *db) { return !(db->openMode & (OPEN_VIEW | OPEN_READONLY)) && !(db->flags & DBF_REMOTE); }

// Rewrites the whole file from the flags, so a table's flag must be set before the call. Each name
// ends in CR LF and a last line "end" proves the file complete. One table A gives "A", "end" and
// their line ends: 8 characters, 16 bytes.
std::int32_t writeMarks(DatabaseHandle *db)
{
    std::u16string text;
    for (TableHandle *t = db->tables; t; t = t->next)
        if (t->flags & TF_INDEXES_MARKED)
            text += Text(t->name, 32) + u"\r\n";
    text += u"end\r\n";
    std::vector<unsigned char> bytes(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Low byte first, whatever the machine's own order; RebuildMarkedIndexes joins the pairs
        // the same way.
        bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    std::int32_t rc = DbWriteWholeFile(db, IndexMarkPath(db), bytes);
    if (rc == DBSUCCESS)
        db->flags |= DBF_INDEX_MARKS_WRITTEN;
    return rc;
}

} // namespace

std::u16string IndexMarkPath(const DatabaseHandle *db)
{
    char16_t name[300] = {};
    SetText(name, 300, Text(db->name, 32));
    // A length limit of 0 means none is set, and 31 is used.
    MakeFileName(name, u".ixm", static_cast<int>(db->nameLengthLimit ? db->nameLengthLimit : 31));
    return DbFilePath(db, name);
}

std::int32_t MarkTableIndexes(TableHandle *table)
{
    DatabaseHandle *db = table->database;
    // A table already marked is in the file, so repeated calls cost no write.
    if ((table->flags & (TF_INDEXES_MARKED | TF_INMEMORY | TF_REMOTE)) || !writable(db) || !hasIndex(table))
        return DBSUCCESS;
    table->flags |= TF_INDEXES_MARKED;
    if (std::int32_t rc = writeMarks(db)) {
        // Without this the next call would return success at the check above although no file
        // names the table.
        table->flags &= ~TF_INDEXES_MARKED;
        return rc;
    }
    return DBSUCCESS;
}

// Does nothing when there is no mark file. The first failed lock or rebuild ends the loop, and the
// file is left in place either way, so the tables not reached stay named.
std::int32_t RebuildMarkedIndexes(DatabaseHandle *db)
{
    if (!writable(db))
        return DBSUCCESS;
    std::u16string path = IndexMarkPath(db);
    if (DbFileExists(db, path.c_str(), 0) != 0)
        return DBSUCCESS;
    std::vector<unsigned char> bytes;
    std::vector<std::u16string> names;
    bool whole = DbReadWholeFile(db, path, bytes) == DBSUCCESS;
    std::u16string line;
    // Two bytes make one character; an odd last byte is ignored. Text after the last line feed is
    // never added to the names, so a file cut at "A", CR, LF, "en" yields only A and fails the
    // check for "end".
    for (std::size_t i = 0; whole && i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (c == u'\n') {
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            names.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A file cut short names too few tables: every table is rebuilt then.
    whole = whole && !names.empty() && names.back() == u"end";
    for (TableHandle *t = db->tables; t; t = t->next) {
        // With an incomplete file every table starts as named, and the names that were read no
        // longer matter.
        bool named = !whole;
        for (const std::u16string &n : names)
            named = named || CompareNoCase(n.c_str(), t->name) == 0;
        if (!named || (t->flags & (TF_INMEMORY | TF_REMOTE)) || !hasIndex(t))
            continue;
        if (std::int32_t rc = LockPhysicalTable(t, u'W', u'N'))
            return rc;
        std::int32_t rc = RebuildTableIndexes(t);
        // Unlocked before the result is looked at, so a failed rebuild does not leave the table
        // locked.
        UnlockPhysicalTable(t);
        if (rc)
            return rc;
    }
    return DBSUCCESS;
}

std::int32_t ClearIndexMarks(DatabaseHandle *db)
{
    if (!writable(db))
        return DBSUCCESS;
    // One marked table in use keeps the file and all the flags, including those of tables no
    // longer locked, because the file is removed only as a whole.
    for (TableHandle *t = db->tables; t; t = t->next)
        if (t->lockCount > 0 && (t->flags & TF_INDEXES_MARKED))
            return DBSUCCESS; // still in use: the next opening checks them
    // A file this exclusive opener wrote is there: removed without a search
    // first (a failure then is looked at as before).
    std::u16string path = IndexMarkPath(db);
    bool known = (db->flags & DBF_INDEX_MARKS_WRITTEN) && (db->openMode & OPEN_EXCLUSIVE);
    bool removed = known && DbRemoveFile(db, path.c_str()) == 0;
    // Reached with removed false when the quick removal was not tried or failed: a file that is
    // not there is fine, one that cannot be removed is an error and leaves the flags as they were.
    if (!removed && DbFileExists(db, path.c_str(), 0) == 0 && DbRemoveFile(db, path.c_str()) != 0)
        return DBERR_CRT_IO;
    db->flags &= ~DBF_INDEX_MARKS_WRITTEN;
    // Cleared only once the file is gone, so that the next MarkTableIndexes writes a new one
    // instead of returning early.
    for (TableHandle *t = db->tables; t; t = t->next)
        t->flags &= ~TF_INDEXES_MARKED;
    return DBSUCCESS;
}

} // namespace karstx
