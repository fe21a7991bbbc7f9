#include "karstx/core/base/KarstHandles.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "records/KarstResultCodes.h"

namespace karstx {

namespace {

constexpr std::uint32_t kIndexBits = 20;
constexpr std::uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr std::size_t kReuseDelay = 1024;
constexpr std::uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1; // keeps tokens positive

struct Entry {
    void *record = nullptr;
    std::uint32_t generation = 1;
    HandleLinks links;
    std::uint32_t columnChanges = 0; // of a table record: see noteColumnsChanged
    std::uint32_t tableColumnChanges = 0; // the linked table's count when linked
};

// Every engine call checks its handles, almost never while another thread
// does: an uncontended lock here is one exchange and a store.
class TableLock {
public:
    void lock()
    {
        while (busy_.exchange(true, std::memory_order_acquire))
            while (busy_.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    void unlock() { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

// The token of each live record by its address. Open addressing with
// linear probing: a handle made and given back takes no heap block (a
// lookup makes and frees two or three).
class RecordTokens {
public:
    // The token held for record, 0 for none.
    std::int32_t find(const void *record) const
    {
        if (!record || slots_.empty())
            return 0;
        for (std::size_t i = home(record);; i = (i + 1) & mask()) {
            const Slot &s = slots_[i];
            if (!s.record)
                return 0;
            if (s.record == record)
                return s.token;
        }
    }
    void set(const void *record, std::int32_t token)
    {
        if ((used_ + 1) * 4 > slots_.size() * 3)
            grow();
        for (std::size_t i = home(record);; i = (i + 1) & mask()) {
            Slot &s = slots_[i];
            if (s.record == record) {
                s.token = token;
                return;
            }
            if (!s.record) {
                s = {record, token};
                ++used_;
                return;
            }
        }
    }
    void erase(const void *record)
    {
        if (!record || slots_.empty())
            return;
        std::size_t hole = home(record);
        for (;; hole = (hole + 1) & mask()) {
            if (!slots_[hole].record)
                return;
            if (slots_[hole].record == record)
                break;
        }
        // Later records of the run move back over the hole when their home
        // is not between it and them, so no search stops short of them.
        for (std::size_t j = (hole + 1) & mask(); slots_[j].record; j = (j + 1) & mask()) {
            std::size_t h = home(slots_[j].record);
            if (((j - h) & mask()) >= ((j - hole) & mask())) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = {};
        --used_;
    }

private:
    struct Slot {
        const void *record = nullptr;
        std::int32_t token = 0;
    };
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    unsigned bits_ = 0;

    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(const void *record) const
    {
        auto v = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record));
        return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }
    void grow()
    {
        std::vector<Slot> old = std::move(slots_);
        bits_ = bits_ ? bits_ + 1 : 6;
        slots_.assign(std::size_t{1} << bits_, Slot{});
        used_ = 0;
        for (const Slot &s : old)
            if (s.record)
                set(s.record, s.token);
    }
};

struct Table {
    TableLock mutex;
    std::vector<Entry> entries;
    std::deque<std::uint32_t> free; // oldest first, so a freed slot rests before reuse
    RecordTokens byRecord;

    // Entry of a live token, or null; the caller holds the mutex.
    Entry *findAny(std::int32_t token)
    {
        if (token <= 0)
            return nullptr;
        auto t = static_cast<std::uint32_t>(token);
        std::uint32_t index = (t & kIndexMask);
        if (index == 0 || index > entries.size())
            return nullptr;
        Entry &e = entries[index - 1];
        if (!e.record || e.generation != (t >> kIndexBits))
            return nullptr;
        return &e;
    }
    // A record made over a table that has since gone (its token is dead), or
    // whose columns were rebuilt since, would read freed memory: it is
    // refused here, and only its release reaches it (findAny).
    bool tableGone(const Entry &e) { return e.links.table && !findAny(e.links.table); }
    bool orphaned(const Entry &e)
    {
        if (!e.links.table)
            return false;
        const Entry *over = findAny(e.links.table);
        return !over || (over != &e && over->columnChanges != e.tableColumnChanges);
    }
    // The links as stored: a record made over a table holds the table's
    // count of column changes as it is now.
    void stamp(Entry &e, const HandleLinks &links)
    {
        e.links = links;
        if (const Entry *over = findAny(links.table); over && over != &e)
            e.tableColumnChanges = over->columnChanges;
    }
    Entry *find(std::int32_t token)
    {
        Entry *e = findAny(token);
        return e && !orphaned(*e) ? e : nullptr;
    }
};

// Moves (under the table's lock) at every release, relink and column
// rebuild: a token found live stays live, over the same record, while it
// stays the same, so a thread that checks one token call after call (a
// list read value by value) answers from its last check.
std::atomic<std::uint64_t> changeCount{0};

struct LastCheck {
    std::int32_t token = 0;
    std::uint64_t changes = 0;
    void *record = nullptr;
};
thread_local LastCheck lastCheck;

void noteChange() { changeCount.fetch_add(1, std::memory_order_release); }

[[gnu::always_inline]] inline Table &table()
{
    static Table *t = new Table; // lives to the end of the process; records may outlive static destructors
    return *t;
}

std::uint32_t firstWord(const void *record)
{
    std::uint32_t w;
    std::memcpy(&w, record, sizeof w);
    return w;
}

} // namespace

namespace {

// The caller holds the table's lock.
std::int32_t registerLocked(Table &t, void *record, const HandleLinks &links)
{
    std::uint32_t index;
    // A freed slot waits behind many others before reuse, so its generation
    // wraps only after millions of releases and stale tokens stay refused.
    if (t.free.size() > kReuseDelay || (!t.free.empty() && t.entries.size() >= kIndexMask)) {
        index = t.free.front();
        t.free.pop_front();
    } else {
        if (t.entries.size() >= kIndexMask)
            return 0;
        t.entries.emplace_back();
        index = static_cast<std::uint32_t>(t.entries.size());
    }
    Entry &e = t.entries[index - 1];
    e.record = record;
    e.columnChanges = 0;
    t.stamp(e, links);
    auto token = static_cast<std::int32_t>((e.generation << kIndexBits) | index);
    t.byRecord.set(record, token);
    return token;
}

} // namespace

std::int32_t registerHandle(void *record, HandleLinks links)
{
    if (!record)
        return 0;
    Table &t = table();
    std::lock_guard g(t.mutex);
    return registerLocked(t, record, links);
}

std::int32_t registerHandleOver(void *record, const void *database, const void *over)
{
    if (!record)
        return 0;
    Table &t = table();
    std::lock_guard g(t.mutex);
    HandleLinks links;
    links.database = t.byRecord.find(database);
    if (const Entry *db = t.find(links.database))
        links.instance = db->links.instance;
    links.table = t.byRecord.find(over);
    return registerLocked(t, record, links);
}

void releaseHandle(std::int32_t token)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.findAny(token);
    if (!e)
        return;
    noteChange();
    t.byRecord.erase(e->record);
    e->record = nullptr;
    e->links = {};
    e->generation = e->generation >= kMaxGeneration ? 1 : e->generation + 1;
    t.free.push_back(static_cast<std::uint32_t>(token) & kIndexMask);
}

bool setHandleLinks(std::int32_t token, const HandleLinks &links)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.find(token);
    if (!e)
        return false;
    noteChange();
    t.stamp(*e, links);
    return true;
}

void noteColumnsChanged(std::int32_t tableToken)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    if (Entry *e = t.findAny(tableToken)) {
        noteChange();
        ++e->columnChanges;
    }
}

bool handleLinks(std::int32_t token, HandleLinks &out)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.find(token);
    if (!e)
        return false;
    out = e->links;
    return true;
}

std::vector<std::int32_t> handlesOfDatabase(std::int32_t database)
{
    std::vector<std::int32_t> out;
    if (database <= 0)
        return out;
    Table &t = table();
    std::lock_guard g(t.mutex);
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const Entry &e = t.entries[i];
        auto token = static_cast<std::int32_t>((e.generation << kIndexBits) | static_cast<std::uint32_t>(i + 1));
        if (e.record && e.links.database == database && token != database)
            out.push_back(token);
    }
    return out;
}

void *handleRecord(std::int32_t token)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.find(token);
    return e ? e->record : nullptr;
}

std::int32_t handleOf(const void *record)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    return t.byRecord.find(record);
}

bool handleFirstWord(std::int32_t token, std::uint32_t &word, bool tableGoneToo)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = tableGoneToo ? t.findAny(token) : t.find(token);
    if (!e)
        return false;
    word = firstWord(e->record);
    return true;
}

void *handleRecordAndWord(std::int32_t token, std::uint32_t &word)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.find(token);
    if (!e)
        return nullptr;
    word = firstWord(e->record);
    return e->record;
}

bool handleTableGone(std::int32_t token)
{
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = t.findAny(token);
    return e && t.tableGone(*e);
}

std::int32_t nullHandleCode(KarstHandleTypes kind)
{
    switch (kind) {
    case HT_HDB: return DBERR_NULL_HDB;
    case HT_HDS: return DBERR_NULL_HDS;
    case HT_HEXP: return DBERR_NULL_HEXP;
    case HT_HDBINST: return DBERR_NULL_HINSTANCE;
    case HT_HJOIN: return DBERR_NULL_HJOIN;
    case HT_HSELECT: return DBERR_NULL_HSELECT;
    case HT_HTABLE: case HT_HCRTABLE: return DBERR_NULL_HTABLE;
    case HT_HTRANS: return DBERR_INVALID_HTRANS;
    case HT_HINDEX: return DBERR_NULL_HINDEX;
    default: return DBERR_NULL_PTR_PARAM;
    }
}

std::int32_t invalidHandleCode(KarstHandleTypes kind)
{
    switch (kind) {
    case HT_HDB: return DBERR_INVALID_HDB;
    case HT_HDS: return DBERR_INVALID_HDS;
    case HT_HEXP: return DBERR_INVALID_HEXP;
    case HT_HDBINST: return DBERR_INVALID_HDBINST;
    case HT_HJOIN: return DBERR_INVALID_HJOIN;
    case HT_HSELECT: return DBERR_INVALID_HSELECT;
    case HT_HTABLE: case HT_HCRTABLE: return DBERR_INVALID_HTABLE;
    case HT_HTRANS: return DBERR_INVALID_HTRANS;
    case HT_HINDEX: return DBERR_INVALID_HINDEX;
    case HT_HADMIN: return DBERR_INVALID_HADMIN;
    default: return DBERR_UNRELATED_HANDLE;
    }
}

namespace {
enum class Checked { live, null, bad };

// The codes of a failed check are worked out only when it fails.
Checked check(std::int32_t token, std::uint32_t signature, void **record, bool *tableGone)
{
    if (record)
        *record = nullptr;
    if (tableGone)
        *tableGone = false;
    if (token == 0)
        return Checked::null;
    Table &t = table();
    std::lock_guard g(t.mutex);
    Entry *e = tableGone ? t.findAny(token) : t.find(token);
    if (!e || firstWord(e->record) != signature)
        return Checked::bad;
    if (tableGone)
        *tableGone = t.orphaned(*e);
    else
        lastCheck = {token, changeCount.load(std::memory_order_relaxed), e->record};
    if (record)
        *record = e->record;
    return Checked::live;
}

// The thread's last check of the token still holds (checks of releases,
// which reach records whose table went, are always made in full).
[[gnu::always_inline]] inline bool stillLive(std::int32_t token, std::uint32_t signature, void **record)
{
    const LastCheck &last = lastCheck;
    if (token == 0 || last.token != token || last.changes != changeCount.load(std::memory_order_acquire) ||
        firstWord(last.record) != signature)
        return false;
    if (record)
        *record = last.record;
    return true;
}
} // namespace

std::int32_t checkHandle(std::int32_t token, KarstHandleTypes kind, void **record, bool *tableGone)
{
    if (!tableGone && stillLive(token, handleSignature(kind), record))
        return DBSUCCESS;
    switch (check(token, handleSignature(kind), record, tableGone)) {
    case Checked::live: return DBSUCCESS;
    case Checked::null: return nullHandleCode(kind);
    default: return invalidHandleCode(kind);
    }
}

std::int32_t checkUpdateBlock(std::int32_t token, void **record, bool *tableGone)
{
    if (!tableGone && stillLive(token, handleSignature(HT_HEXP), record))
        return DBSUCCESS;
    switch (check(token, handleSignature(HT_HEXP), record, tableGone)) {
    case Checked::live: return DBSUCCESS;
    case Checked::null: return DBERR_NULL_HUB;
    default: return DBERR_INVALID_HUB;
    }
}

std::int32_t QueryHandleType(std::int32_t handle)
{
    std::uint32_t w;
    // A handle whose table went is still to be freed, so it keeps its kind.
    if (handle == 0 || !handleFirstWord(handle, w, true))
        return DBERR_NULL_PTR_PARAM;
    if (w >= kHandleSignatureBase && w <= handleSignature(HT_HADMIN))
        return static_cast<std::int32_t>(w - kHandleSignatureBase);
    return DBERR_UNRELATED_HANDLE;
}

namespace {

// Kind of a live token, or -1 when it is not live or carries no signature.
int kindOf(std::int32_t token, HandleLinks &links)
{
    std::uint32_t w;
    if (!handleFirstWord(token, w) || !handleLinks(token, links))
        return -2;
    if (w >= kHandleSignatureBase && w <= handleSignature(HT_HADMIN))
        return static_cast<int>(w - kHandleSignatureBase);
    return -1;
}

// The database that owns a live record, 0 when it has none.
std::int32_t databaseOf(int kind, std::int32_t token, const HandleLinks &links)
{
    switch (kind) {
    case HT_HDB:
        return token;
    case HT_HSELECT: {
        HandleLinks base;
        return links.table && handleLinks(links.table, base) ? base.database : 0;
    }
    case HT_HDS: case HT_HEXP: case HT_HJOIN: case HT_HINDEX: case HT_HTABLE: case HT_HCRTABLE: case HT_HTRANS:
        return links.database;
    default:
        return 0;
    }
}

// Clears the answer and finds the handle's kind; a missing answer, a null
// or a dead handle gets the null-pointer code.
std::int32_t startQuery(std::int32_t handle, std::int32_t *answer, HandleLinks &links, int &kind)
{
    if (!answer)
        return DBERR_NULL_PTR_PARAM;
    *answer = 0;
    if (handle == 0)
        return DBERR_NULL_PTR_PARAM;
    kind = kindOf(handle, links);
    if (kind == -2)
        return DBERR_NULL_PTR_PARAM;
    return DBSUCCESS;
}

} // namespace

std::int32_t QueryDbHandle(std::int32_t handle, std::int32_t *hdb)
{
    HandleLinks links;
    int kind = -1;
    if (std::int32_t rc = startQuery(handle, hdb, links, kind))
        return rc;
    if (kind < 0 || kind == HT_HDBINST || kind == HT_HADMIN)
        return DBERR_UNRELATED_HANDLE;
    std::int32_t db = databaseOf(kind, handle, links);
    if (db == 0)
        return DBERR_UNRELATED_HANDLE;
    *hdb = db;
    return DBSUCCESS;
}

std::int32_t QueryInstanceHandle(std::int32_t handle, std::int32_t *hinst)
{
    HandleLinks links;
    int kind = -1;
    if (std::int32_t rc = startQuery(handle, hinst, links, kind))
        return rc;
    if (kind == HT_HDBINST) {
        *hinst = handle;
        return DBSUCCESS;
    }
    if (kind < 0 || kind == HT_HINDEX || kind == HT_HADMIN)
        return DBERR_UNRELATED_HANDLE;
    std::int32_t db = databaseOf(kind, handle, links);
    HandleLinks dbLinks;
    if (db == 0 || !handleLinks(db, dbLinks) || dbLinks.instance == 0)
        return DBERR_UNRELATED_HANDLE;
    *hinst = dbLinks.instance;
    return DBSUCCESS;
}

std::int32_t QueryTbHandle(std::int32_t handle, std::int32_t *hTable)
{
    HandleLinks links;
    int kind = -1;
    if (std::int32_t rc = startQuery(handle, hTable, links, kind))
        return rc;
    switch (kind) {
    case HT_HTABLE: case HT_HCRTABLE:
        *hTable = handle;
        return DBSUCCESS;
    case HT_HDS: case HT_HEXP: case HT_HJOIN: case HT_HSELECT:
        if (links.table == 0)
            return DBERR_UNRELATED_HANDLE;
        *hTable = links.table;
        return DBSUCCESS;
    default:
        return DBERR_UNRELATED_HANDLE;
    }
}

} // namespace karstx
