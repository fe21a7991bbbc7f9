/*
 * Carries database work over to a server. A call is packed into a Request of words, strings and
 * bytes, sent through the procedure table of a protocol slot, and its reply is read back in the
 * server's byte order. The usual path is RunRequest on top of SendServerRequest; file transfers
 * use fileExchange, which moves the file between sending and receiving. A reply can end with
 * catalog descriptions, which ApplyReplyCatalogUpdates merges into the local records. The
 * DatabaseHandle holds the shared state: connection, session word, catalog stamp and disconnected
 * flag. OpenServerDb fills these, so it has to come before work on an open database.
 */
#include "karstx/core/remote/KarstClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "karstx/core/base/EngineInstance.h"
#include "karstx/core/base/KarstDriverBinding.h"
#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstLocks.h"
#include "karstx/core/base/KarstNameLookup.h"
#include "karstx/core/base/KarstTableAccess.h"
#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/database/KarstDatabases.h"
#include "karstx/core/database/KarstTables.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/remote/KarstProtocolAbi.h"
#include "karstx/core/rows/KarstDataSets.h"
#include "karstx/query/ConditionExpression.h"

namespace karstx::remote {

namespace {

// Returned when a reply is too short or holds values outside the ranges checked here. It shares
// its number with the engine's internal error, so the code alone does not tell the two apart.
constexpr std::int32_t kMalformedReply = DBERR_ENGINE_INTERNAL;
// Counted in char16_t units with the terminator, which leaves 259 for the path; the limit of 259
// passed when server file names are read matches that.
constexpr std::uint32_t kPathCapacity = 260;
constexpr std::uint32_t kMaxColumnWidth = 32767;

// Reads entry n of the slot's table as a function of type Fn. The cast is unchecked, so Fn and n
// must be picked as a pair, such as ConnectProc with kConnect. A null slot gives a null pointer,
// which must not be called; checkedConnection rules that out before an exchange.
template <class Fn>
Fn proc(const ProtocolSlot *slot, int n)
{
    return slot ? reinterpret_cast<Fn>(slot->procedures[static_cast<std::size_t>(n)]) : nullptr;
}

// Keeps the low 16 bits of a protocol result as the error code: 0x00030425 becomes 0x0425, which
// is 1061. The upper half is lost to the caller.
std::int32_t low16(std::int32_t rc) { return rc & 0xFFFF; }

// The stamp last taken from a server description, cut to the 32 bits of a request word. It changes
// when ApplyReplyCatalogUpdates merges, so a request packed before an earlier reply was handled
// would carry an outdated stamp.
std::uint32_t stampOf(const DatabaseHandle *db) { return static_cast<std::uint32_t>(db->catalogModTime); }

std::u16string withSlash(std::u16string folder)
{
    // An empty folder stays empty instead of turning into the root folder; insideFolder relies on
    // that to refuse it.
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    return folder;
}

// The records of a description: texts, tables (flagged remote) and indexes.
std::int32_t buildRecords(const wire::WireDatabase &w, DatabaseHandle *db)
{
    // Frees nothing on failure. Tables and indexes are linked into db before their own arrays are
    // allocated, so after an error the caller can release the partly built set with
    // FreeCatalogRecords, as ApplyReplyCatalogUpdates does.
    SetText(db->version, 24, w.version);
    SetText(db->name, 32, w.name);
    SetText(db->description, 64, w.description);
    SetText(db->driverClass, 16, w.driverClass);
    SetText(db->folder, 256, w.folder);
    SetText(db->tableExtension, 8, w.tableExt);
    SetText(db->indexExtension, 8, w.indexExt);
    SetText(db->vardataExtension, 8, w.vardataExt);
    db->singleWildcard = static_cast<char16_t>(w.singleWildcard);
    db->multiWildcard = static_cast<char16_t>(w.multiWildcard);
    db->retryCount = w.retryCount;
    db->retrySleep = w.retrySleep;
    db->catalogModTime = w.stamp;
    db->openMode = w.openMode;
    db->sessionWord = w.session;
    db->securityFlags = w.security;
    // Both keep capability n at [n - 1].
    static_assert(sizeof db->capabilities == sizeof w.capabilities);
    std::copy(w.capabilities.begin(), w.capabilities.end(), db->capabilities);
    for (auto it = w.tables.rbegin(); it != w.tables.rend(); ++it) {
        const wire::WireTable &wt = *it;
        auto *t = new (std::nothrow) TableHandle{};
        if (!t)
            return DBERR_MEMORY_ALLOC;
        t->signature = kTableSignature;
        t->database = db;
        t->vardata.database = db;
        t->vardata.table = t;
        t->accessLetter = t->vardata.accessLetter = u'U';
        t->shareLetter = t->vardata.shareLetter = u'W';
        SetText(t->name, 32, wt.name);
        SetText(t->vardata.baseName, 32, wt.vardataBase);
        // The server's transaction bit is dropped, since it says nothing about a transaction on
        // this side, and the remote bit is set whatever the server sent.
        t->flags = (wt.flags & ~(TF_IN_TRANSACTION | TF_REMOTE)) | TF_REMOTE;
        // The addresses stand in the order of the description's words, with C ahead of B. The
        // array is the mapping itself: changing its order would put widths into the wrong fields
        // without any error.
        std::uint32_t *layout[] = {&t->recordLength, &t->rowBufferWidth, &t->widthA, &t->widthC,
                                   &t->widthB, &t->widthD, &t->totalByteWidth, &t->widthAUnrounded};
        for (std::size_t i = 0; i < 8; ++i)
            *layout[i] = wt.layout[i];
        t->serverTableId = wt.serverTableId;
        PushTable(db, t);
        std::size_t n = wt.columns.size();
        // A table without columns still gets an array of one zeroed entry, so a null pointer here
        // means that memory ran out. The counts below are set to n, not to the size of the array.
        t->columns = new (std::nothrow) TableColumn[n ? n : 1]{};
        if (!t->columns)
            return DBERR_MEMORY_ALLOC;
        t->columnCapacity = t->columnCount = static_cast<std::uint32_t>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const wire::WireColumn &wc = wt.columns[i];
            TableColumn &c = t->columns[i];
            SetText(c.name, 32, wc.name);
            SetText(c.driverName, 32, wc.secondName);
            // Again the order of the words is the order of this list, and the loop bound of 14 has
            // to follow its length.
            std::uint32_t *fields[] = {&c.type, &c.width, &c.byteWidth, &c.fileWidth, &c.bufferWidth,
                                       &c.bufferWidthBool, &c.textLength, &c.decimals, &c.fileOffset,
                                       &c.rowOffset, &c.offsetA, &c.offsetC, &c.offsetB, &c.offsetD};
            for (std::size_t k = 0; k < 14; ++k)
                *fields[k] = wc.words[k];
            // Buffers are sized from these widths: never take the server's,
            // derive them from the type and the declared width.
            if (c.type < 1 || c.type > coltype::CT_LASTTYPE || c.width > kMaxColumnWidth || c.decimals > c.width)
                return kMalformedReply;
            // The casts to signed cannot turn negative, because the check above holds the width to
            // 32767 and the decimals to the width. It also has to come after the copy of the
            // words, as it replaces the widths the server sent.
            SetColumnWidths(&c, c.type, static_cast<std::int32_t>(c.width), static_cast<std::int32_t>(c.decimals));
            if (!wc.defaultValue.empty()) {
                c.defaultValue = new (std::nothrow) char16_t[wc.defaultValue.size() + 1];
                if (!c.defaultValue)
                    return DBERR_MEMORY_ALLOC;
                // The size takes in the terminator: a default of two characters copies three
                // units, 6 bytes.
                std::memcpy(c.defaultValue, wc.defaultValue.c_str(), (wc.defaultValue.size() + 1) * sizeof(char16_t));
            }
            c.table = t;
        }
        // Needs types and widths of the whole column array, so it runs after the loop over the
        // columns and not inside it.
        if (std::int32_t rc = BuildLongColumnList(t))
            return rc;
    }
    for (auto it = w.indexes.rbegin(); it != w.indexes.rend(); ++it) {
        auto *x = new (std::nothrow) IndexRecord{};
        if (!x)
            return DBERR_MEMORY_ALLOC;
        x->database = db;
        SetText(x->name, 32, it->name);
        SetText(x->keyExpression, 104, it->keyExpression);
        SetText(x->tableName, 32, it->tableName);
        x->keyLength = it->keyLength;
        x->flags = it->flags;
        x->keyKind = it->keyKind;
        PushIndex(db, x);
        std::size_t parts = it->parts.size();
        // As with columns, an index without parts gets one spare entry so that null keeps meaning
        // a failed allocation. A part holds just the column's name here.
        x->keyParts = new (std::nothrow) IndexKeyPart[parts ? parts : 1]{};
        if (!x->keyParts)
            return DBERR_MEMORY_ALLOC;
        x->keyPartCount = static_cast<std::uint32_t>(parts);
        for (std::size_t i = 0; i < parts; ++i)
            SetText(x->keyParts[i].columnName, 32, it->parts[i]);
    }
    // Runs last because index records name their table and columns as text up to this point, and
    // tables and indexes must both be in place to be tied together.
    LinkCatalog(db);
    return DBSUCCESS;
}

// Whether `path` names a file directly inside `folder`.
bool insideFolder(const std::u16string &path, const std::u16string &folder)
{
    // The added slash makes the prefix end at a folder boundary: with folder /tmp/k the path
    // /tmp/k/a.dat leaves the name a.dat, while /tmp/kk/a.dat fails the comparison. A name that
    // holds a further folder is refused by IsPlainFileName.
    std::u16string f = withSlash(folder);
    if (f.empty() || path.size() <= f.size() || path.compare(0, f.size(), f) != 0)
        return false;
    std::u16string name = path.substr(f.size());
    if (!wire::IsPlainFileName(name))
        return false;
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // regular file.
    struct stat st{};
    return ::lstat(Utf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A reader past the word the protocol may use and the signature, in the
// reply's own order.
wire::ReplyReader openReply(const void *reply, std::uint32_t size)
{
    // A missing reply is read as zero bytes whatever size was reported. The two leading words are
    // used up here, so callers start at the word after the signature, and setSwap has to come
    // before they read it.
    wire::ReplyReader r(static_cast<const std::uint8_t *>(reply), reply ? size : 0);
    r.word();
    bool swap = false;
    wire::DecodeReplySignature(r.word(), swap);
    r.setSwap(swap);
    return r;
}

std::int32_t checkedConnection(const DatabaseHandle *db)
{
    // Tests for a protocol, not for a live connection: a record marked DBF_DISCONNECTED still
    // passes and goes on with a connection value of 0.
    return db && db->protocol ? DBSUCCESS : DBERR_INVALID_HDB;
}

// The common shape of a file request: acquire, send, file step, receive, release.
std::int32_t fileExchange(DatabaseHandle *db, const Request &request, const std::function<std::int32_t()> &fileStep,
                          const std::function<void(wire::ReplyReader &)> &onSuccess, std::int32_t &result)
{
    // Two outcomes are kept apart: the return value tells of the connection or a malformed reply,
    // while result carries the server's own code. Callers have to look at both, and result is left
    // as it was when the exchange itself fails.
    const ProtocolSlot *slot = db->protocol;
    if (std::int32_t rc = checkedConnection(db))
        return rc;
    if (std::int32_t rc = proc<protocol::AcquireProc>(slot, protocol::kAcquire)(db->connection))
        return low16(rc);
    const void *reply = nullptr;
    std::uint32_t size = 0;
    std::uintptr_t unused = 0;
    std::int32_t rc = proc<protocol::SendProc>(slot, protocol::kSend)(
        db->connection, request.bytes.data(), static_cast<std::uint32_t>(request.bytes.size()), 0);
    // The file moves after the request is sent and before the reply is awaited, all within one
    // acquire, so no other request can come between them on a connection whose protocol honours
    // the acquire. A failed step skips the ones after it.
    if (rc == 0)
        rc = fileStep();
    if (rc == 0)
        rc = proc<protocol::ReceiveProc>(slot, protocol::kReceive)(db->connection, &reply, &size,
                                                                   ReplyTimeoutSeconds(db), &unused);
    // Released on success and failure alike, and before DropServerConnection, which closes the
    // connection the release refers to.
    proc<protocol::ReleaseProc>(slot, protocol::kRelease)(db->connection);
    if (rc != 0) {
        DropServerConnection(db);
        return low16(rc);
    }
    wire::ReplyReader r = openReply(reply, size);
    result = r.sword();
    // The callback has to read exactly its own data, since the catalog updates are looked for from
    // the position where it stops.
    if (result == 0 && onSuccess)
        onSuccess(r);
    if (result == 0 && r.ok())
        ApplyReplyCatalogUpdates(db, r);
    bool ok = r.ok();
    // The reader works in the reply's memory, so ok() is taken before the reply is freed and r is
    // not used afterwards.
    FreeReply(db, reply);
    return ok ? DBSUCCESS : kMalformedReply;
}

} // namespace

std::string Utf8(const std::u16string &t)
{
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::uint32_t u = t[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // as F0 9F 98 80. The extra step of i skips the second half.
            u = 0x10000 + ((u - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            ++i;
        }
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            // A surrogate without its partner also ends up here and is written as three bytes,
            // D83D as ED A0 BD. Strict UTF-8 readers reject that form, but no input unit is
            // dropped.
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string Utf8(const char16_t *text) { return Utf8(std::u16string(text ? text : u"")); }

std::int32_t ReplyTimeoutSeconds(const DatabaseHandle *db)
{
    // The product is taken in 64 bits because it can pass 32: 100000 retries of 50000 ms are
    // 5000000000 ms, or 5000000 seconds. The division rounds down, so 5 retries of 100 ms give 0.
    return static_cast<std::int32_t>(std::uint64_t(db->retryCount) * db->retrySleep / 1000);
}

void FreeReply(const DatabaseHandle *db, const void *reply)
{
    // The reply goes back through the protocol that made it, so this has to run while db->protocol
    // is still set; with a null protocol nothing is freed.
    if (reply && db->protocol)
        proc<protocol::FreeReplyProc>(db->protocol, protocol::kFreeReply)(reply);
}

void DropServerConnection(DatabaseHandle *db)
{
    if (!db || (db->flags & DBF_DISCONNECTED))
        return;
    // The flag is set before the close and tested on entry, so a second call does nothing and the
    // connection is closed once. The slot stays, since replies may still have to be freed through
    // it; CloseServerDb and DropServerDb delete it.
    db->flags |= DBF_DISCONNECTED;
    if (db->connection && db->protocol)
        proc<protocol::CloseProc>(db->protocol, protocol::kClose)(db->connection);
    db->connection = 0;
    db->sessionWord = 0;
}

std::int32_t SendServerRequest(DatabaseHandle *db, const std::vector<std::uint8_t> &request, const void **reply,
                               std::uint32_t *replyBytes)
{
    *reply = nullptr;
    *replyBytes = 0;
    if (std::int32_t rc = checkedConnection(db))
        return rc;
    const ProtocolSlot *slot = db->protocol;
    // A failed acquire returns without dropping the connection, unlike a failed send or receive,
    // after which it is unknown how much of the exchange the other side has seen.
    if (std::int32_t rc = proc<protocol::AcquireProc>(slot, protocol::kAcquire)(db->connection))
        return low16(rc);
    std::int32_t rc = proc<protocol::SendProc>(slot, protocol::kSend)(
        db->connection, request.data(), static_cast<std::uint32_t>(request.size()), 0);
    std::uintptr_t unused = 0;
    if (rc == 0)
        rc = proc<protocol::ReceiveProc>(slot, protocol::kReceive)(db->connection, reply, replyBytes,
                                                                   ReplyTimeoutSeconds(db), &unused);
    proc<protocol::ReleaseProc>(slot, protocol::kRelease)(db->connection);
    if (rc != 0) {
        // The reply has to be freed before the pointer is cleared. The caller thus gets either a
        // success or a null reply, and has nothing to free after an error.
        if (*reply)
            FreeReply(db, *reply);
        *reply = nullptr;
        DropServerConnection(db);
        return low16(rc);
    }
    if (!*reply)
        *replyBytes = 0;
    return DBSUCCESS;
}

std::int32_t RunRequest(DatabaseHandle *db, const Request &request,
                        const std::function<void(wire::ReplyReader &)> &onSuccess, Updates updates)
{
    const void *reply = nullptr;
    std::uint32_t size = 0;
    // On success the reply belongs to this function until FreeReply below. An error here is one of
    // the connection, and neither the callback nor the updates run.
    if (std::int32_t rc = SendServerRequest(db, request.bytes, &reply, &size))
        return rc;
    wire::ReplyReader r = openReply(reply, size);
    std::int32_t result = r.sword();
    if (r.ok() && result == 0 && onSuccess)
        onSuccess(r);
    // The updates follow the callback because they lie behind its data in the reply. A callback
    // that marks the reader failed also stops them.
    std::int32_t rc = DBSUCCESS;
    if (r.ok() && (updates == Updates::Always || (updates == Updates::OnSuccess && result == 0)))
        rc = ApplyReplyCatalogUpdates(db, r);
    bool ok = r.ok();
    FreeReply(db, reply);
    // A malformed reply outranks the server's code, and that code outranks an error from merging
    // the updates. With result 0 and a failed merge the caller gets the merge error, although the
    // server has done the work.
    if (!ok)
        return kMalformedReply;
    return result ? result : rc;
}

std::int32_t ApplyReplyCatalogUpdates(DatabaseHandle *db, wire::ReplyReader &r)
{
    for (;;) {
        // The word 1 announces a description; another word is not part of the updates, so the
        // reader is set back to it for whoever reads on. With fewer than 4 bytes left there is no
        // word to look at.
        std::size_t at = r.position();
        if (r.remaining() < 4)
            return DBSUCCESS; // the reply may end with its data
        if (r.word() != 1) {
            r.seek(at);
            return DBSUCCESS;
        }
        wire::WireDatabase w;
        if (!wire::UnpackDatabase(r, w))
            return kMalformedReply;
        // Without a remote database to update, the description has still been unpacked, which
        // moves the reader on to the next one. OpenServerDb passes null for this reason after a
        // refused open.
        if (!db || !(db->flags & DBF_REMOTE))
            continue;
        // The description is first built into a record of its own, without the semaphore. One that
        // turns out malformed halfway is thrown away and leaves db untouched.
        DatabaseHandle copy{};
        copy.signature = kDatabaseSignature;
        copy.instance = db->instance;
        std::int32_t rc = buildRecords(w, &copy);
        if (rc == DBSUCCESS) {
            rc = LockDbSemaphore(db);
            if (rc == DBSUCCESS) {
                std::int32_t changed = 0;
                // The stamp is taken over after a successful merge alone. If it moved on earlier,
                // later requests would claim a catalog state that this side does not hold.
                if ((rc = MergeCatalog(db, &copy, &changed)) == DBSUCCESS)
                    db->catalogModTime = w.stamp;
                if (changed)
                    RecalcTableOffsets(db);
                // Tables that came in with the merge have no semaphore yet. They get one before
                // the database is unlocked, so nobody who waits for that lock finds a table
                // without it.
                for (TableHandle *t = db->tables; t; t = t->next)
                    if (!t->semaphore)
                        CreateTableSemaphore(t);
                UnlockDbSemaphore(db);
            }
        }
        // Releases whatever the copy still holds after a merge, and the partly built records after
        // an error.
        FreeCatalogRecords(&copy);
        if (rc)
            return rc;
    }
}

// ---- files ----

std::int32_t UploadFileToServer(DatabaseHandle *db, const std::u16string &localPath, std::u16string &serverName)
{
    // The name is cleared first, so after a failure the caller does not see one from an earlier
    // upload. An unreadable local file is reported before the server hears of the request.
    serverName.clear();
    std::string local = Utf8(localPath);
    struct stat st{};
    if (::stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(local.c_str(), R_OK) != 0)
        return kUploadUnreadable;
    Request request(0x23);
    request.word(stampOf(db)).word(db->sessionWord).text(localPath);
    std::int32_t result = 0;
    std::int32_t rc = fileExchange(
        db, request,
        [&] { return proc<protocol::SendFileProc>(db->protocol, protocol::kSendFile)(db->connection, localPath.c_str()); },
        [&](wire::ReplyReader &r) { serverName = r.string(259); }, result);
    // An error of the exchange comes first; otherwise the server's code is returned, 0 when the
    // file has arrived.
    return rc ? rc : result;
}

std::int32_t DownloadFileFromServer(DatabaseHandle *db, const std::u16string &serverName, std::u16string &localPath)
{
    localPath.clear();
    // The server names a file of its own; never a path of the caller's machine.
    if (!wire::IsPlainFileName(serverName))
        return DBERR_INVALID_FNAME;
    if (std::int32_t rc = checkedConnection(db))
        return rc;
    // The folder is asked for before the transfer, because the received path is later held against
    // it. The last unit is set to 0 so that the text ends within the buffer even if the protocol
    // filled it.
    char16_t folder[kPathCapacity] = {};
    proc<protocol::GetLocalFolderProc>(db->protocol, protocol::kGetLocalFolder)(db->connection, folder, kPathCapacity);
    folder[kPathCapacity - 1] = 0;
    Request request(0x24);
    request.word(stampOf(db)).word(db->sessionWord).text(serverName);
    char16_t received[kPathCapacity] = {};
    std::int32_t result = 0;
    std::int32_t rc = fileExchange(
        db, request,
        [&] {
            std::int32_t r = proc<protocol::ReceiveFileProc>(db->protocol, protocol::kReceiveFile)(
                db->connection, received, kPathCapacity);
            received[kPathCapacity - 1] = 0;
            return r;
        },
        {}, result);
    if (rc)
        return rc;
    if (result)
        return result;
    // The protocol reports where it stored the file. The path is handed on only if it is a regular
    // file directly in the local folder; callers rename or unlink it, so a path elsewhere would
    // put other files at risk.
    std::u16string got = received;
    if (!insideFolder(got, folder))
        return DBERR_INVALID_FNAME;
    localPath = got;
    return DBSUCCESS;
}

std::int32_t DeleteServerFile(DatabaseHandle *db, const std::u16string &serverName)
{
    Request request(0x2B);
    request.word(stampOf(db)).word(db->sessionWord).text(serverName);
    return RunRequest(db, request, {}, Updates::OnSuccess);
}

// ---- databases ----

namespace {

// A connection that no database record owns yet. There is no destructor, so the paths that leave
// OpenServerDb and CreateServerDb call close() themselves.
struct Connection {
    ProtocolSlot slot{};
    std::uintptr_t value = 0;
    bool open = false;
    void close()
    {
        if (open && value)
            proc<protocol::CloseProc>(&slot, protocol::kClose)(value);
        open = false;
    }
    // The record an exchange runs with before the database exists.
    DatabaseHandle temporaryRecord(EngineInstance *inst)
    {
        DatabaseHandle temp{};
        temp.instance = inst;
        // Points into this object, not at a copy, so the Connection must stay where it is for as
        // long as the record is used. The record has no catalog and no semaphore; it merely lets
        // SendServerRequest run.
        temp.protocol = &slot;
        temp.connection = value;
        temp.retryCount = kDefaultRetryCount;
        temp.retrySleep = kDefaultRetrySleepMs;
        temp.flags = DBF_REMOTE;
        return temp;
    }
};

// The parts of a server path whose protocol the instance has: 0, 1061 or 1220.
std::int32_t splitFor(EngineInstance *inst, const char16_t *path, wire::ServerPath &sp)
{
    if (!wire::SplitServerPath(path, sp))
        return DBERR_INVALID_DBPATH;
    return FindProtocolByName(inst, sp.protocol.c_str()) ? DBSUCCESS : DBERR_INVALID_PROTOCOL;
}

std::int32_t connect(EngineInstance *inst, const wire::ServerPath &sp, const char16_t *logPath, Connection &c)
{
    ProtocolSlot *slot = FindProtocolByName(inst, sp.protocol.c_str());
    if (!slot)
        return DBERR_INVALID_PROTOCOL;
    // Works on a copy of the instance's slot, so closing later does not depend on the instance's
    // list staying as it is. open is set after success, which makes close() harmless when the
    // connect failed.
    c.slot = *slot;
    std::int32_t rc = proc<protocol::ConnectProc>(&c.slot, protocol::kConnect)(c.slot.context, sp.address.c_str(),
                                                                              logPath, &c.value);
    if (rc)
        return low16(rc);
    c.open = true;
    return DBSUCCESS;
}

std::u16string trimmedText(const char16_t *t)
{
    // Strips spaces alone, not tabs. Null and all-blank text give an empty string. With two spaces
    // in front, "a b" and one behind, the first character is at 2 and the last at 4, so 3 units
    // are taken.
    std::u16string s = t ? t : u"";
    std::size_t a = s.find_first_not_of(u' ');
    if (a == std::u16string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(u' ') - a + 1);
}

} // namespace

std::int32_t OpenServerDb(EngineInstance *inst, std::int32_t hinst, const char16_t *path, std::int32_t openMode,
                          const char16_t *appName, const char16_t *logPath, const char16_t *transPath,
                          KarstEventProc eventProc, std::int32_t *phdb)
{
    wire::ServerPath sp;
    if (std::int32_t rc = splitFor(inst, path, sp))
        return rc;
    // Done before the connection so that locking works on the remote tables as soon as the
    // database can be reached through its handle.
    InstallRemoteHooks();
    Request request(0x16);
    request.text(sp.logon1).text(sp.logon2).text(sp.path).word(static_cast<std::uint32_t>(openMode)).text(appName).word(0);
    std::u16string log = trimmedText(logPath), trans = trimmedText(transPath);
    Connection c;
    if (std::int32_t rc = connect(inst, sp, log.c_str(), c))
        return rc;
    DatabaseHandle temp = c.temporaryRecord(inst);
    const void *reply = nullptr;
    std::uint32_t size = 0;
    std::int32_t rc = SendServerRequest(&temp, request.bytes, &reply, &size);
    if (rc) {
        // A failed exchange has already closed the connection through temp, whose flag shows it. c
        // holds the same value, so without this line it would be closed twice; after a failed
        // acquire it is still open and closed here.
        c.open = !(temp.flags & DBF_DISCONNECTED);
        c.close();
        return rc;
    }
    wire::ReplyReader r = openReply(reply, size);
    std::int32_t result = r.sword();
    wire::WireDatabase w;
    // The description comes straight after the result. The reader then stands behind it and is
    // used again further down for the updates that follow.
    if (r.ok() && result == 0 && !wire::UnpackDatabase(r, w))
        result = kMalformedReply;
    if (!r.ok())
        result = kMalformedReply;
    if (result) {
        if (r.ok())
            ApplyReplyCatalogUpdates(nullptr, r);
        FreeReply(&temp, reply);
        c.close();
        return result;
    }
    auto *db = new (std::nothrow) DatabaseHandle{};
    auto *slotCopy = new (std::nothrow) ProtocolSlot(c.slot);
    // Undoes a half-built open. A registered record goes through FreeDatabase, an unregistered one
    // is taken apart here. The protocol pointer is cleared first because slotCopy is deleted
    // below; the reply and the connection still go through c.slot, so they need no copy.
    auto fail = [&](std::int32_t code) {
        if (db) {
            if (slotCopy)
                db->protocol = nullptr;
            if (handleOf(db)) {
                FreeDatabase(db); // frees the records and the handle
                db = nullptr;
            } else {
                FreeCatalogRecords(db);
                if (db->semaphore)
                    CloseDbSemaphore(db);
                delete db;
            }
        }
        delete slotCopy;
        FreeReply(&temp, reply);
        c.close();
        return code;
    };
    if (!db || !slotCopy)
        return fail(DBERR_MEMORY_ALLOC);
    db->instance = inst;
    // Comes before the settings below because they depend on it: the log and transaction paths
    // fall back to the server's folder, and the driver is chosen by the class from the
    // description.
    if (std::int32_t brc = buildRecords(w, db))
        return fail(brc);
    db->signature = kDatabaseSignature;
    db->nameLengthLimit = 31;
    db->flags = DBF_REMOTE | DBF_CASE_SENSITIVE;
    db->connection = c.value;
    db->protocol = slotCopy;
    db->eventProc = eventProc ? eventProc : &DefaultEventProc;
    db->catalogFile = -1;
    db->alignment = 8;
    SetText(db->appName, 40, trimmedText(appName));
    SetText(db->logPath, 256, log.empty() ? Text(db->folder, 256) : log);
    SetText(db->transPath, 256, trans.empty() ? Text(db->folder, 256) : trans);
    SetText(db->remoteLogon1, 40, sp.logon1);
    SetText(db->remoteLogon2, 24, sp.logon2);
    SetText(db->remoteProtocol, 40, sp.protocol);
    SetText(db->remoteAddress, 40, sp.address);
    SetText(db->remoteOptions, 36, sp.option);
    SetText(db->remotePath, 260, sp.path);
    if (CreateDbSemaphore(db))
        return fail(DBERR_CREATE_DB_SEM);
    if (std::int32_t brc = BindDriver(db, LibraryForClass(db->driverClass)))
        return fail(brc);
    // The token is not known until the record is registered, so the links are written twice, the
    // second time with the token in them. From here on fail() releases the record through
    // FreeDatabase.
    std::int32_t token = registerHandle(db, HandleLinks{hinst, 0, 0});
    if (!token)
        return fail(DBERR_MEMORY_ALLOC);
    setHandleLinks(token, HandleLinks{hinst, token, 0});
    inst->databases.push_back(token);
    // Needs the database registered first. A failure in the middle leaves the earlier tables
    // registered, and FreeDatabase is left to clear them away.
    for (TableHandle *t = db->tables; t; t = t->next)
        if (CreateTableSemaphore(t) || !RegisterTable(t))
            return fail(DBERR_CREATE_TABLE_SEM);
    RecalcTableOffsets(db);
    for (TableHandle *t = db->tables; t; t = t->next) {
        // The layout words are the server's; the driver's computation fills the rest.
        t->flags |= TF_REMOTE;
    }
    c.open = false; // the record owns the connection now
    rc = ApplyReplyCatalogUpdates(db, r);
    bool ok = r.ok();
    // Freed through temp, whose protocol is c.slot, before CloseServerDb can delete the record's
    // own slot. From this point on fail() must not be used, since it would free the reply again.
    FreeReply(&temp, reply);
    if (rc || !ok) {
        reply = nullptr;
        c.open = true;
        // The server has the database open by now, so it is told to close it before the records
        // go. The handle is written to phdb after this check, so the caller does not receive one
        // for a failed open.
        CloseServerDb(db);
        FreeDatabase(db);
        db = nullptr;
        return rc ? rc : kMalformedReply;
    }
    *phdb = token;
    return DBSUCCESS;
}

std::int32_t CreateServerDb(EngineInstance *inst, const char16_t *path, const char16_t *description,
                            const char16_t *driverClass, std::int32_t options)
{
    wire::ServerPath sp;
    if (std::int32_t rc = splitFor(inst, path, sp))
        return rc;
    Request request(0x06);
    request.text(sp.logon1).text(sp.logon2).text(sp.option).text(sp.path).text(description).text(driverClass);
    request.word(static_cast<std::uint32_t>(options));
    Connection c;
    if (std::int32_t rc = connect(inst, sp, u"\\", c))
        return rc;
    DatabaseHandle temp = c.temporaryRecord(inst);
    std::int32_t rc = RunRequest(&temp, request, {}, Updates::Always);
    // As in OpenServerDb: if the exchange failed and closed the connection, it must not be closed
    // again. Otherwise the connection served this one request and ends here.
    c.open = !(temp.flags & DBF_DISCONNECTED);
    c.close();
    return rc;
}

void CloseServerDb(DatabaseHandle *db)
{
    // The server's answer to the close is not looked at, because the local side is given up in
    // either case. The slot is deleted last, as both the request and DropServerConnection call
    // through it.
    if (!(db->flags & DBF_DISCONNECTED) && db->connection) {
        Request request(0x03);
        request.word(db->sessionWord);
        RunRequest(db, request, {}, Updates::Never);
    }
    DropServerConnection(db);
    delete db->protocol;
    db->protocol = nullptr;
}

std::int32_t DropServerDb(DatabaseHandle *db, std::int32_t options)
{
    Request request(0x0B);
    request.word(db->sessionWord).word(static_cast<std::uint32_t>(options));
    // If the server refuses, the database stays open and usable. After success FreeDatabase has
    // released the record, so the caller must not touch db again.
    std::int32_t rc = RunRequest(db, request, {}, Updates::Never);
    if (rc)
        return rc;
    DropServerConnection(db);
    delete db->protocol;
    db->protocol = nullptr;
    FreeDatabase(db);
    return DBSUCCESS;
}

std::int32_t ChangeServerDbAccess(DatabaseHandle *db, std::int32_t newMode)
{
    Request request(0x02);
    request.word(stampOf(db)).word(db->sessionWord).word(static_cast<std::uint32_t>(newMode));
    std::int32_t rc = RunRequest(db, request);
    // Replaces the low four bits and keeps the flags above them: 0x51 with a new mode of 2 becomes
    // 0x52. The new mode has to lie within 0 to 15, and the local value changes once the server
    // has agreed.
    if (rc == DBSUCCESS)
        db->openMode = (db->openMode & ~0xFu) | static_cast<std::uint32_t>(newMode);
    return rc;
}

std::int32_t SetServerCaseSensitivity(DatabaseHandle *db, std::int32_t sensitive)
{
    Request request(0x1D);
    request.word(stampOf(db)).word(db->sessionWord).word(static_cast<std::uint32_t>(sensitive));
    return RunRequest(db, request);
}

std::int32_t SetServerWildcards(DatabaseHandle *db, char16_t single, char16_t multi)
{
    // Takes the low byte and extends its sign, as a signed char would be widened: 0x2A stays 0x2A,
    // while 0xE9 becomes 0xFFFFFFE9. The upper byte of the character is not sent.
    auto lowByte = [](char16_t c) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c & 0xFF))); };
    Request request(0x54);
    request.word(stampOf(db)).word(db->sessionWord).word(lowByte(single)).word(lowByte(multi));
    return RunRequest(db, request);
}

// ---- tables ----

namespace {
Request tableRequest(std::uint32_t code, const TableHandle *t)
{
    Request request(code);
    // The common start of table requests. Some requests are built by hand instead because their
    // layout differs: 0x07 sends the table id without a stamp, and 0x15 puts the lock mode first.
    request.word(stampOf(t->database)).word(t->serverTableId);
    return request;
}

// A request whose reply names one or two server files: their names, each
// a plain file name (1065 otherwise, before anything is fetched).
std::int32_t requestServerFiles(DatabaseHandle *db, const Request &request, std::vector<std::u16string> &names)
{
    std::int32_t rc = RunRequest(db, request, [&](wire::ReplyReader &r) {
        std::uint32_t n = r.word();
        // A count other than 1 or 2 marks the reader failed, so the request ends as a malformed
        // reply and the count cannot drive a long loop.
        if (n != 1 && n != 2)
            return r.fail();
        for (std::uint32_t i = 0; i < n; ++i)
            names.push_back(r.string(259));
    });
    if (rc)
        return rc;
    for (const std::u16string &name : names)
        if (!wire::IsPlainFileName(name))
            return DBERR_INVALID_FNAME;
    return DBSUCCESS;
}
} // namespace

std::int32_t CreateServerTable(DatabaseHandle *db, const char16_t *name, const char16_t *columns,
                               std::int32_t options, TableHandle **table)
{
    *table = nullptr;
    Request request(0x08);
    request.word(db->sessionWord).text(name).text(columns).word(static_cast<std::uint32_t>(options));
    std::uint32_t tid = 0;
    // The id of the new table comes before any catalog updates in the reply. TakeMadeTable runs
    // after RunRequest, when those updates have been handled, and gets both name and id.
    std::int32_t rc = RunRequest(db, request, [&](wire::ReplyReader &r) { tid = r.word(); });
    return rc ? rc : TakeMadeTable(db, name, tid, table);
}

std::int32_t DropServerTable(TableHandle *t, std::int32_t options)
{
    return RunRequest(t->database, tableRequest(0x0E, t).word(static_cast<std::uint32_t>(options)));
}

std::int32_t PackServerTable(TableHandle *t, std::int32_t options)
{
    return RunRequest(t->database, tableRequest(0x17, t).word(static_cast<std::uint32_t>(options)));
}

std::int32_t RenameServerTable(TableHandle *t, const char16_t *newName)
{
    return RunRequest(t->database, tableRequest(0x2A, t).text(newName));
}

std::int32_t UncatalogServerTable(TableHandle *t, std::u16string &localPath)
{
    DatabaseHandle *db = t->database;
    std::vector<std::u16string> names;
    std::int32_t rc = requestServerFiles(db, tableRequest(0x1F, t), names);
    if (rc)
        return rc;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::u16string local;
        if ((rc = DownloadFileFromServer(db, names[i], local)))
            return rc;
        // The server's copy is removed after its download has succeeded, so a failed transfer does
        // not lose the file. An error ends the loop and leaves the remaining files on the server.
        if ((rc = DeleteServerFile(db, names[i])))
            return rc;
        // The first file is the one reported; a second one lies in the same local folder under its
        // own name.
        if (i == 0)
            localPath = local;
    }
    return DBSUCCESS;
}

std::int32_t CreateServerIndex(TableHandle *t, const char16_t *name, const char16_t *columns, std::int32_t unique)
{
    Request request(0x07);
    request.word(t->serverTableId).text(name).text(columns).word(static_cast<std::uint32_t>(unique)).word(0);
    return RunRequest(t->database, request);
}

std::int32_t DropServerIndex(TableHandle *t, const char16_t *name)
{
    return RunRequest(t->database, tableRequest(0x0C, t).text(name));
}

std::int32_t RebuildServerIndex(TableHandle *t, const char16_t *name)
{
    return RunRequest(t->database, tableRequest(0x18, t).text(name));
}

std::int32_t ReindexServerTable(TableHandle *t) { return RunRequest(t->database, tableRequest(0x19, t)); }

namespace {
// A value by its column's type: words for whole numbers, the double with a
// leading 1 for reals, counted bytes for the rest.
void packValue(std::vector<std::uint8_t> &out, const TableColumn *c, const void *value, std::int32_t size)
{
    namespace ct = coltype;
    const auto *p = static_cast<const std::uint8_t *>(value);
    auto read = [&](std::size_t n) {
        std::uint64_t v = 0;
        // A value that is missing or shorter than its type is sent as 0 rather than read past its
        // end. The bytes go to the low end of v on a little-endian machine.
        if (p && size >= static_cast<std::int32_t>(n))
            std::memcpy(&v, p, n);
        return v;
    };
    switch (c ? c->type : 0) {
    // The cast decides how the sign travels: byte 0xFF is sent as 0xFFFFFFFF from a CT_TINYINT and
    // as 0x000000FF from a CT_BYTE. CT_SMALLINT and CT_WORD differ in the same way.
    case ct::CT_TINYINT: wire::PackWord(out, static_cast<std::uint32_t>(static_cast<std::int8_t>(read(1)))); break;
    case ct::CT_SMALLINT:
    case ct::CT_BOOLEAN: wire::PackWord(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(read(2)))); break;
    case ct::CT_BYTE: wire::PackWord(out, static_cast<std::uint32_t>(read(1))); break;
    case ct::CT_WORD:
    case ct::CT_UPDATECOUNT: wire::PackWord(out, static_cast<std::uint32_t>(read(2))); break;
    case ct::CT_INTEGER:
    case ct::CT_COUNTER:
    case ct::CT_DWORD: wire::PackWord(out, static_cast<std::uint32_t>(read(4))); break;
    case ct::CT_FLOAT: {
        wire::PackWord(out, 1);
        std::uint64_t v = read(8);
        wire::Pack8(out, &v);
        break;
    }
    // A four-byte real is widened to a double by value, not by copying its bits, so 1.5 arrives as
    // 1.5 and shares the form of CT_FLOAT.
    case ct::CT_REAL: {
        wire::PackWord(out, 1);
        std::uint32_t bits = static_cast<std::uint32_t>(read(4));
        float f;
        std::memcpy(&f, &bits, 4);
        double d = f;
        wire::Pack8(out, &d);
        break;
    }
    case ct::CT_LONGINT:
    case ct::CT_QWORD: {
        std::uint64_t v = read(8);
        wire::Pack8(out, &v);
        break;
    }
    default: wire::PackBytes(out, p, size); break;
    }
}
} // namespace

void PackExpressionBody(std::vector<std::uint8_t> &out, const TableHandle *t, const query::ExpressionHandle *e)
{
    // Begins with the table id and no stamp, so callers put the stamp in front once, even when two
    // bodies follow. A null expression gives a term count of 0.
    wire::PackWord(out, t->serverTableId);
    std::int32_t terms = e ? e->termCount : 0;
    wire::PackWord(out, static_cast<std::uint32_t>(terms > 0 ? terms : 0));
    for (std::int32_t i = 0; i < terms; ++i) {
        const query::ExpTerm &term = e->terms[i];
        wire::PackWord(out, static_cast<std::uint32_t>(term.kind));
        wire::PackWord(out, static_cast<std::uint32_t>(term.op));
        wire::PackString(out, term.column ? term.column->name : u"");
        wire::PackWord(out, static_cast<std::uint32_t>(term.valueCount));
        wire::PackWord(out, static_cast<std::uint32_t>(term.valueSize));
        wire::PackWord(out, static_cast<std::uint32_t>(term.valueForm));
        // A term that is not a comparison still sends an empty string in the value's place, so the
        // logical operator that closes the term stays where the reader expects it.
        if (term.kind != query::TERM_COMPARE) {
            wire::PackString(out, u"");
        } else if (term.op == 15 || term.op == 23 || term.op == 24 || term.op == 25) {
            // A list: the values one after the other, each the column's text length wide.
            std::int32_t width = term.column ? static_cast<std::int32_t>(term.column->textLength * 2) : 0;
            // Without a usable text length the width comes from the block: 12 bytes for 3 values
            // make 4 each. The loop below also stops before a value that would run past valueSize.
            if (width <= 0 && term.valueCount > 0)
                width = term.valueSize / term.valueCount;
            const auto *p = static_cast<const std::uint8_t *>(term.value);
            for (std::int32_t k = 0; p && k < term.valueCount && (k + 1) * width <= term.valueSize; ++k) {
                const TableColumn *c = term.column;
                if (c && (coltype::isNarrowText(c->type) || c->type == coltype::CT_CHAR)) {
                    std::u16string text;
                    for (std::int32_t u = 0; u + 1 < width; u += 2) {
                        // Units are put together from bytes, low byte first, so the value need not
                        // be aligned. The text ends at a zero unit or at the full width: 41 00 42
                        // 00 00 00 gives "AB".
                        char16_t ch = static_cast<char16_t>(p[k * width + u] | (p[k * width + u + 1] << 8));
                        if (!ch)
                            break;
                        text += ch;
                    }
                    wire::PackString(out, text);
                } else {
                    packValue(out, c, p + k * width, width);
                }
            }
        } else if (term.valueForm == 3) {
            wire::PackWord(out, 1);
            std::uint64_t v = 0;
            if (term.value && term.valueSize >= 8)
                std::memcpy(&v, term.value, 8);
            wire::Pack8(out, &v);
        } else if (term.valueForm == query::VALUE_FORM_TEXT) {
            std::u16string text;
            const auto *u = static_cast<const char16_t *>(term.value);
            // Bounded by the size as well as by the terminator, so text that fills its block
            // without a zero is read no further than its end.
            for (std::int32_t k = 0; u && k < term.valueSize / 2 && u[k]; ++k)
                text += u[k];
            wire::PackString(out, text);
        } else {
            packValue(out, term.column, term.value, term.valueSize);
        }
        wire::PackWord(out, static_cast<std::uint32_t>(term.logicalOp));
    }
}

std::int32_t ServerTableRowCount(TableHandle *t, const query::ExpressionHandle *expression, std::uint32_t *count)
{
    // No expression counts every row: an empty expression over the table.
    Request request(0x12);
    request.word(stampOf(t->database));
    PackExpressionBody(request.bytes, t, expression);
    return RunRequest(t->database, request, [&](wire::ReplyReader &r) { *count = r.word(); });
}

void PackInsertRow(std::vector<std::uint8_t> &out, const DataSetHandle *ds)
{
    namespace ct = coltype;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        const unsigned char *at = ds->rowBuffer + ds->columns[i].offset;
        // Such a column is left out without a placeholder.
        if (!c || c->type < 1 || c->type > ct::CT_LASTTYPE)
            continue;
        switch (c->type) {
        case ct::CT_CHAR: case ct::CT_NUMERIC: case ct::CT_DATE: case ct::CT_TIME: case ct::CT_TIMESTAMP:
        case ct::CT_DECIMAL: {
            std::u16string text(c->width, u' ');
            // Fixed text is copied at its full width in two-byte units and then cut at the right:
            // "AB" in a column of 5 is sent as two characters, and an all-blank column as an empty
            // string.
            std::memcpy(text.data(), at, std::size_t(c->width) * 2);
            while (!text.empty() && text.back() == u' ')
                text.pop_back();
            wire::PackString(out, text);
            break;
        }
        case ct::CT_LONGVARCHAR: case ct::CT_VARCHAR: {
            const auto *text = static_cast<const char16_t *>(OwnedLongValue(ds, i));
            if (text)
                wire::PackString(out, text);
            else
                wire::PackWord(out, 0);
            break;
        }
        case ct::CT_LONGVARBINARY: {
            const auto *block = static_cast<const std::uint8_t *>(OwnedLongValue(ds, i));
            std::uint32_t n = 0;
            // The block starts with a 4-byte length and the data follows, the same form
            // RetrieveServerLongValue returns for binary values. A missing block is sent with a
            // length of 0.
            if (block)
                std::memcpy(&n, block, 4);
            wire::PackBytes(out, block ? block + 4 : nullptr, static_cast<std::int32_t>(n));
            break;
        }
        case ct::CT_BINARY: wire::PackBytes(out, at, static_cast<std::int32_t>(c->byteWidth)); break;
        default: packValue(out, c, at, static_cast<std::int32_t>(c->byteWidth)); break;
        }
    }
}

std::int32_t ServerInsertRow(DataSetHandle *ds)
{
    TableHandle *t = ds->table;
    Request request(0x14);
    request.word(stampOf(t->database)).word(t->serverTableId);
    PackInsertRow(request.bytes, ds);
    std::uint32_t counter = 0, updateCount = 0;
    std::int32_t rc = RunRequest(t->database, request, [&](wire::ReplyReader &r) {
        // Whether these words are in the reply depends on the table, so the conditions and their
        // order must match what the server sends; reading one too many would take a word from what
        // follows.
        if (t->counterColumn)
            counter = r.word();
        if (t->updateCountColumn)
            updateCount = r.word() & 0xFFFF;
    });
    if (rc)
        return rc;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        unsigned char *at = ds->rowBuffer + ds->columns[i].offset;
        // The server assigns these two values, and writing them into the row buffer lets the
        // caller see the row as stored. memcpy is used because a column's offset need not suit the
        // type.
        if (t->counterColumn && ds->columns[i].column == t->counterColumn)
            std::memcpy(at, &counter, 4);
        if (t->updateCountColumn && ds->columns[i].column == t->updateCountColumn) {
            auto u = static_cast<std::uint16_t>(updateCount);
            std::memcpy(at, &u, 2);
        }
    }
    return DBSUCCESS;
}

std::int32_t ServerDeleteRows(TableHandle *t, const query::ExpressionHandle *expression, std::int32_t *count)
{
    Request request(0x0A);
    request.word(stampOf(t->database));
    PackExpressionBody(request.bytes, t, expression);
    return RunRequest(t->database, request, [&](wire::ReplyReader &r) { *count = r.sword(); });
}

std::int32_t ServerUpdateRows(TableHandle *t, const query::ExpressionHandle *block,
                              const query::ExpressionHandle *expression, std::int32_t *count)
{
    Request request(0x21);
    request.word(stampOf(t->database));
    // Both bodies have the same form and nothing marks which is which, so the order counts: first
    // the block with the new values, then the expression.
    PackExpressionBody(request.bytes, t, block);
    PackExpressionBody(request.bytes, t, expression);
    return RunRequest(t->database, request, [&](wire::ReplyReader &r) { *count = r.sword(); });
}

std::int32_t ServerLongValueSize(TableHandle *t, std::uint32_t reference, bool binary, std::uint32_t *size)
{
    Request request(binary ? 0x58 : 0x57);
    request.word(t->serverTableId).word(reference);
    return RunRequest(t->database, request, [&](wire::ReplyReader &r) {
        *size = r.word();
        // The reply has a second word behind the size. It is read and dropped, so a reply without
        // it counts as malformed.
        r.word();
    }, Updates::Never);
}

std::int32_t RetrieveServerLongValue(TableHandle *t, std::uint32_t reference, bool binary,
                                     std::vector<std::uint8_t> &value, bool &present)
{
    DatabaseHandle *db = t->database;
    value.clear();
    present = false;
    Request request(0x2C);
    // Returns binary values as a 4-byte length and the data, so 3 bytes make 7, and text as UTF-16
    // with a terminator, so two characters make 6. present tells an empty value from a missing
    // one.
    request.word(t->serverTableId).word(reference).word(binary ? 1 : 0).word(0x20000);
    const void *reply = nullptr;
    std::uint32_t size = 0;
    if (std::int32_t rc = SendServerRequest(db, request.bytes, &reply, &size))
        return rc;
    wire::ReplyReader r = openReply(reply, size);
    // This reply has a further word ahead of the result, so RunRequest cannot be used. It is kept
    // to decide later whether the text in a server file needs its bytes swapped.
    bool textSwapped = r.word() != wire::kSignatureBase;
    std::int32_t result = r.sword();
    std::u16string serverFile;
    if (r.ok() && result == 0) {
        std::uint32_t kind = r.word();
        if (kind == 1) {
            serverFile = r.string(259);
        } else if (kind == 2) {
            std::uint32_t length = r.word();
            if (binary) {
                // The buffer is sized by the claimed length only if that much is left in the
                // reply, so a false length does not lead to a huge allocation.
                std::vector<std::uint8_t> bytes(length <= r.remaining() ? length : 0);
                if (r.raw(bytes.data(), length)) {
                    value.resize(4 + length);
                    std::memcpy(value.data(), &length, 4);
                    std::memcpy(value.data() + 4, bytes.data(), length);
                    present = true;
                }
            } else {
                std::u16string text = r.string(length / 2 + 7);
                value.resize((text.size() + 1) * 2);
                std::memcpy(value.data(), text.c_str(), value.size());
                present = r.ok();
            }
        }
    }
    bool ok = r.ok();
    FreeReply(db, reply);
    if (!ok) {
        value.clear();
        return kMalformedReply;
    }
    // Errors, values that came within the reply and replies of another kind end here; for the
    // last, present stays false. What remains is a value that the server left in a file.
    if (result || serverFile.empty())
        return result;
    if (!wire::IsPlainFileName(serverFile))
        return DBERR_INVALID_FNAME;
    std::u16string local;
    if (std::int32_t rc = DownloadFileFromServer(db, serverFile, local))
        return rc;
    std::FILE *f = std::fopen(Utf8(local).c_str(), "rb");
    std::vector<std::uint8_t> data;
    if (f) {
        std::uint8_t buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        std::fclose(f);
    }
    ::unlink(Utf8(local).c_str());
    // Both copies of the file are removed before the outcome of the open is looked at, so a local
    // read failure does not leave the server's copy behind.
    std::int32_t drc = DeleteServerFile(db, serverFile);
    if (!f)
        return DBERR_FILE_READ;
    if (binary) {
        std::uint32_t length = static_cast<std::uint32_t>(data.size());
        value.resize(4 + data.size());
        std::memcpy(value.data(), &length, 4);
        if (!data.empty())
            std::memcpy(value.data() + 4, data.data(), data.size());
    } else {
        // An odd byte at the end cannot be half of a character and is dropped, 5 bytes becoming 4.
        // That also keeps the swap below within whole pairs, and two zero bytes then end the text.
        data.resize(data.size() & ~std::size_t(1));
        if (textSwapped)
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                std::swap(data[i], data[i + 1]);
        data.push_back(0);
        data.push_back(0);
        value = std::move(data);
    }
    // The value is complete even if deleting the server's copy failed. In that case the caller
    // gets the error together with a filled value.
    present = true;
    return drc;
}

// ---- export and commit ----

namespace {
std::u16string extensionOf(const std::u16string &name)
{
    // The dot belongs to the result, and the last one counts: "a.b.dat" gives ".dat".
    std::size_t dot = name.rfind(u'.');
    return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

std::u16string withoutExtension(const std::u16string &path)
{
    std::size_t slash = path.rfind(u'/');
    std::size_t dot = path.rfind(u'.');
    // A dot inside a folder name is not an extension: "/a.b/file" is returned whole, since its dot
    // comes before the last slash, while "/a.b/file.dat" becomes "/a.b/file".
    return dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash) ? path : path.substr(0, dot);
}
} // namespace

std::int32_t ExportServerTable(TableHandle *t, const char16_t *exportPath, const char16_t *columns,
                               const query::ExpressionHandle *expression, std::int32_t options, char16_t delimiter)
{
    DatabaseHandle *db = t->database;
    std::u16string target = exportPath ? exportPath : u"";
    std::size_t slash = target.rfind(u'/');
    // The folder keeps its closing slash, and a bare file name means the current folder. It has to
    // exist before the server is asked, so a wrong path costs no export.
    std::u16string folder = slash == std::u16string::npos ? std::u16string(u".") : target.substr(0, slash + 1);
    struct stat st{};
    if (target.empty() || ::stat(Utf8(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DBERR_OPEN_EXPORTFILE;
    ::unlink(Utf8(target).c_str());
    Request request = tableRequest(0x0F, t);
    request.text(columns);
    PackExpressionBody(request.bytes, t, expression);
    request.word(static_cast<std::uint32_t>(options)).word(static_cast<std::uint32_t>(delimiter));
    std::vector<std::u16string> names;
    std::int32_t rc = requestServerFiles(db, request, names);
    if (rc)
        return rc;
    char16_t saved[kPathCapacity] = {};
    proc<protocol::GetLocalFolderProc>(db->protocol, protocol::kGetLocalFolder)(db->connection, saved, kPathCapacity);
    saved[kPathCapacity - 1] = 0;
    auto setFolder = proc<protocol::SetLocalFolderProc>(db->protocol, protocol::kSetLocalFolder);
    // Downloads now land beside the target, so the rename below stays in one folder and cannot
    // fail for crossing file systems. DownloadFileFromServer asks for the folder again and checks
    // against this one.
    setFolder(db->connection, folder.c_str());
    for (std::size_t i = 0; i < names.size() && rc == DBSUCCESS; ++i) {
        std::u16string local;
        if ((rc = DownloadFileFromServer(db, names[i], local)))
            break;
        // The first file takes the target's name, and a second keeps its own extension on the
        // target's base: for "/x/out.csv" a received "/x/k7.ext" becomes "/x/out.ext".
        std::u16string to = i == 0 ? target : withoutExtension(target) + extensionOf(local);
        if (i > 0)
            ::unlink(Utf8(to).c_str());
        if (local != to && std::rename(Utf8(local).c_str(), Utf8(to).c_str()) != 0)
            rc = DBERR_WREXPORTFILE;
        // Removes the server's copy even when the rename failed, and keeps the first error, so a
        // failed deletion does not hide a failed rename.
        if (std::int32_t drc = DeleteServerFile(db, names[i]); drc && !rc)
            rc = drc;
    }
    // The previous folder belongs to the connection, so it is put back after errors too, unless a
    // failed transfer has dropped that connection.
    if (db->protocol && !(db->flags & DBF_DISCONNECTED))
        setFolder(db->connection, saved);
    return rc;
}

std::int32_t CommitOnServer(DatabaseHandle *db, const char16_t *transactionName, const char16_t *journalPath)
{
    std::u16string serverName;
    // The journal must be on the server before the commit request can name it. A null path turns
    // into an empty one, which the upload refuses as unreadable, so no commit is sent.
    if (std::int32_t rc = UploadFileToServer(db, journalPath ? journalPath : u"", serverName))
        return rc;
    Request request(0x04);
    request.word(stampOf(db)).text(transactionName).word(db->sessionWord).text(serverName);
    return RunRequest(db, request, {}, Updates::OnSuccess);
}

// ---- lock paths ----

namespace {
std::int32_t remoteLockTable(TableHandle *t, char16_t mode)
{
    // 'U' has a request of its own that carries no mode; it is also the letter buildRecords gives
    // to a new table. Other modes go with 0x15.
    if (mode == u'U' || mode == u'u')
        return RunRequest(t->database, tableRequest(0x20, t));
    Request request(0x15);
    request.word(static_cast<std::uint32_t>(mode) & 0xFFFF).word(stampOf(t->database)).word(t->serverTableId);
    return RunRequest(t->database, request);
}

std::int32_t remoteSetRetry(DatabaseHandle *db, std::int32_t retries, std::int32_t sleep)
{
    Request request(0x1E);
    request.word(stampOf(db)).word(db->sessionWord).word(static_cast<std::uint32_t>(retries)).word(
        static_cast<std::uint32_t>(sleep));
    return RunRequest(db, request);
}
} // namespace

void InstallRemoteHooks()
{
    // Starts from the hooks already set and replaces two of them, so the rest stay in force. When
    // the lock hook is in place there is nothing to do, which lets each open call this.
    LockHooks h = GetLockHooks();
    if (h.remoteLockTable == &remoteLockTable)
        return;
    h.remoteLockTable = &remoteLockTable;
    h.remoteSetRetry = &remoteSetRetry;
    SetLockHooks(h);
}

// ---- shared with the table definition requests ----

std::uint32_t CatalogStamp(const DatabaseHandle *db) { return stampOf(db); }

// tableRequest and its neighbours are local to this unit; these wrappers let the table definition
// code pack requests and build records in the same way.
Request TableRequest(std::uint32_t code, const TableHandle *t) { return tableRequest(code, t); }

std::int32_t BuildCatalogRecords(const wire::WireDatabase &w, DatabaseHandle *db) { return buildRecords(w, db); }

std::u16string ReplaceExtension(const std::u16string &path, const std::u16string &extension)
{
    // The new extension has to bring its own dot: "/x/t.dat" with ".new" gives "/x/t.new". A path
    // without an extension simply gets it added.
    return withoutExtension(path) + extension;
}

} // namespace karstx::remote
