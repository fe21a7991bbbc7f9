// The same work on this engine (through IKarstObj, as the application calls
// it) and on SQLite, in three pairs of equal durability, each side in a
// child process of its own so that the peak memory of each is its own:
//
//   per-call   the engine as the application opens a project (each call's
//              changes in its write-ahead log when it returns, durable
//              within the sync window) against SQLite in autocommit with
//              synchronous=OFF, journal_mode=OFF and locking_mode=EXCLUSIVE
//              (each statement reaches the OS, no journal, held
//              exclusively); SQLite in WAL autocommit with
//              synchronous=NORMAL and locking_mode=EXCLUSIVE (power-safe
//              with a loss window, as the engine is) beside it, with its
//              own ratio and verdict.
//   bulk       the engine opened with OPEN_LAZYWRITE against SQLite in one
//              transaction with synchronous=OFF (journal off, exclusive).
//   transactions
//              the table loaded per call as in the per-call mode (SQLite's
//              load in WAL autocommit with synchronous=NORMAL, its equal
//              durability); then the
//              engine as the application opens a project, each later write
//              step one transaction (a tenth of the rows inserted and a
//              hundredth updated make one), against SQLite with
//              synchronous=FULL, its rollback journal and
//              locking_mode=EXCLUSIVE, the same writes in the same
//              transactions. A transaction does not favour the engine's
//              bulk mode (it journals every row and replays the journal), so
//              the bulk mode has none.
//
// The work: a table of a counter, a DWORD, a CHAR(20), a NUMERIC and a DATE
// with an index on the DWORD; inserts, exact lookups, range selects, an
// update and a delete by condition, a tenth of the rows inserted and a
// hundredth updated together (one transaction in the transactions mode), a
// pack, a sorted read of every row and the close that puts the last writes
// out. Each step's time for both sides and their ratio; the rows each step
// saw, and the sorted read's count and sums checked against what the work
// must leave, so that neither side can be fast by being wrong.
//
//   bench_engine_vs_sqlite [--rounds N] [rows [per-call|bulk|transactions [engine|sqlite|wal]]]
//   bench_engine_vs_sqlite [--rounds N] [--large-rounds N] --sizes 10000,100000,1000000,4000000 [rows [mode]]
//   (the second runs each mode at each size and ends with a table of every
//   size side by side and each step's growth per added row; rows is then
//   ignored; a size of a million rows or more runs --large-rounds rounds, 1
//   unless given; the WAL reference side's per-call inserts alone take
//   minutes a round there)
//   (100,000 rows unless given; each mode runs its sides N times, 3 unless
//   given, and a step's time is its median; naming a mode runs only that mode; naming
//   a side as well runs only that one, in this process, for a profiler:
//   under callgrind each step is dumped apart; BENCH_STEP_MARKS=1 marks the
//   steps for strace, see markStep)
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif

#include "BenchLoad.h"
#include "TempDir.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstTypes.h"

namespace {

using karstx::IKarstObj;
using orvo::com::BStr;
using orvo::com::ComPtr;
using orvo::com::HRESULT;
using orvo::com::S_OK;
using orvo::com::Variant;

constexpr int kSteps = 10;
const char *const kStepNames[kSteps] = {
    "create table and index", "insert rows",   "exact lookups",        "range selects",
    "update 10%",             "delete 10%",    "insert 10%+update 1%", "pack / VACUUM",
    "select all sorted by CHAR", "close",
};
constexpr int kSortedStep = 8;

enum class Mode { PerCall, Bulk, Transactions };
const char *const kModeNames[] = {"per-call", "bulk", "transactions"};

// What a side sends back to the parent.
struct SideResult {
    double ms[kSteps];
    double systemMs[kSteps];    // of that, time the kernel spent for the side (its file reads and writes)
    double cpuMs[kSteps];       // the side's processor time, user and kernel (less shaken by a busy machine)
    long faults[kSteps];        // page faults the step took (first touches of new memory and mapped pages)
    long long rowsSeen[kSteps]; // rows each step delivered or changed; -1 where a side cannot tell (journaled writes)
    long long sumD;             // of the DWORD values the sorted select read
    long long sumCents;         // of the NUMERIC values the sorted select read, in hundredths
    long startKb;               // resident memory before the side's work
    long peakKb;                // its peak resident memory
    long stepPeakKb[kSteps];    // the peak resident memory when each step ended
    long stepRssKb[kSteps];     // and the resident memory then
    int ok;
    char error[240];
};

// The work, the same for both sides and every mode.
struct Workload {
    int rows = 100000;
    int lookups = 10000;
    int ranges = 1000;
    int rangeWidth = 100;
    std::vector<std::uint32_t> dword;  // a permutation of 0 .. rows-1
    std::vector<std::string> name;     // CHAR(20) values
    std::vector<long long> cents;      // NUMERIC(10:2) values in hundredths
    std::vector<std::string> numeric;  // ... as texts
    std::vector<std::string> date;     // YYYYMMDD
    std::vector<std::uint32_t> lookupKeys;
    std::vector<std::uint32_t> rangeStarts;
    std::uint32_t updateBelow = 0;              // update where DWORD < this
    std::uint32_t deleteFrom = 0, deleteTo = 0; // delete where from <= DWORD < to
    int batch = 0;                              // the late inserts
    std::uint32_t lateFrom = 0, lateTo = 0;     // the late update: from <= DWORD < to
    // What the sorted read must see.
    long long expectRows = 0, expectSumD = 0, expectSumCents = 0;

    explicit Workload(int n) : rows(n)
    {
        std::mt19937 rng(20261215);
        dword.resize(static_cast<std::size_t>(rows));
        for (int i = 0; i < rows; ++i)
            dword[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(i);
        std::shuffle(dword.begin(), dword.end(), rng);
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < rows; ++i) {
            int len = 6 + static_cast<int>(rng() % 15);
            std::string s;
            for (int k = 0; k < len; ++k)
                s += letters[rng() % 52];
            name.push_back(s);
            long long c = static_cast<long long>(rng() % 10000000);
            cents.push_back(c);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%lld.%02lld", c / 100, c % 100);
            numeric.push_back(buf);
            std::snprintf(buf, sizeof buf, "%04u%02u%02u", 1990 + static_cast<unsigned>(rng() % 40),
                          1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
            date.push_back(buf);
        }
        lookups = std::max(1, std::min(lookups, rows));
        ranges = std::max(1, std::min(ranges, rows / 10));
        for (int i = 0; i < lookups; ++i)
            lookupKeys.push_back(static_cast<std::uint32_t>(rng() % static_cast<std::uint32_t>(rows)));
        int span = std::max(1, rows - rangeWidth);
        for (int i = 0; i < ranges; ++i)
            rangeStarts.push_back(static_cast<std::uint32_t>(rng() % static_cast<std::uint32_t>(span)));
        updateBelow = static_cast<std::uint32_t>(rows / 10);
        deleteFrom = static_cast<std::uint32_t>(rows / 2);
        deleteTo = deleteFrom + static_cast<std::uint32_t>(rows / 10);
        batch = std::max(1, rows / 10);
        lateFrom = updateBelow;
        lateTo = lateFrom + static_cast<std::uint32_t>(std::max(1, rows / 100));

        for (int i = 0; i < rows; ++i) {
            std::uint32_t d = dword[static_cast<std::size_t>(i)];
            if (d >= deleteFrom && d < deleteTo)
                continue;
            long long c = cents[static_cast<std::size_t>(i)];
            if (d < updateBelow)
                c += 100;
            if (d >= lateFrom && d < lateTo)
                c += 200;
            ++expectRows;
            expectSumD += d;
            expectSumCents += c;
        }
        for (int j = 0; j < batch; ++j) {
            ++expectRows;
            expectSumD += lateDword(j);
            expectSumCents += cents[static_cast<std::size_t>(j)];
        }
    }
    // The late inserts take DWORD values past the first rows and reuse
    // the first rows' other values.
    std::uint32_t lateDword(int j) const { return static_cast<std::uint32_t>(rows + j); }
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }
std::u16string u16(std::uint32_t n) { return u16(std::to_string(n)); }

double toMs(const timeval &t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

// The time the kernel spent for this process, and all its processor time.
void processMs(double &system, double &cpu, long &faults)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    system = toMs(usage.ru_stime);
    cpu = system + toMs(usage.ru_utime);
    faults = usage.ru_minflt + usage.ru_majflt;
}

// A line "Key:   n kB" of /proc/self/status.
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// Starts a side's memory count afresh: the peak resident set is reset to the
// present one (what the child shares with the parent stays in both figures).
void startMemoryCount(SideResult &r)
{
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    r.startKb = statusKb("VmRSS");
}

void fail(SideResult &r, const std::string &what)
{
    r.ok = 0;
    std::snprintf(r.error, sizeof r.error, "%s", what.c_str());
}

long long toCents(double v) { return std::llround(v * 100.0); }

// For a profiler of one side: under callgrind each step's counts are dumped
// on their own ("step-N"), and with BENCH_STEP_MARKS set each step begins
// and ends with a failing access() of "/bench-step/begin-N" or "end-N" that
// strace shows, so that its system calls can be counted apart.
bool stepMarks = false;
void markStep(const char *edge, int i)
{
#ifdef CALLGRIND_DUMP_STATS_AT
    char name[32];
    std::snprintf(name, sizeof name, "%s-step-%d", edge, i);
    CALLGRIND_DUMP_STATS_AT(name);
#endif
    if (stepMarks) {
        char path[48];
        std::snprintf(path, sizeof path, "/bench-step/%s-%d", edge, i);
        (void)access(path, F_OK);
    }
}

// Runs step i of a side that has not failed yet and records its times;
// a failed step records the side's error text.
void timeStep(SideResult &r, int i, const std::function<bool()> &work, const std::string &error)
{
    if (!r.ok)
        return;
    double s0 = 0, c0 = 0, s1 = 0, c1 = 0;
    long f0 = 0, f1 = 0;
    processMs(s0, c0, f0);
    markStep("begin", i);
    double t0 = nowMs();
    bool ok = work();
    r.ms[i] = nowMs() - t0;
    markStep("end", i);
    processMs(s1, c1, f1);
    r.faults[i] = f1 - f0;
    r.stepPeakKb[i] = statusKb("VmHWM");
    r.stepRssKb[i] = statusKb("VmRSS");
    r.systemMs[i] = s1 - s0;
    r.cpuMs[i] = c1 - c0;
    if (!ok)
        fail(r, error);
}

// ---- this engine --------------------------------------------------------

struct Engine {
    ComPtr<IKarstObj> obj;
    std::int32_t hinst = 0, hdb = 0, ht = 0;
    std::string error;

    bool check(HRESULT hr, const char *what)
    {
        if (hr == S_OK)
            return true;
        std::int32_t code = 0;
        obj->GetLastError(&code);
        error = std::string(what) + " failed with code " + std::to_string(code);
        return false;
    }
    // Runs work in a transaction of its own when asked to; the commit's
    // failure is the work's.
    bool inTransaction(bool wanted, const std::function<bool()> &work)
    {
        if (!wanted)
            return work();
        std::int32_t htrans = 0;
        if (!check(obj->StartTransaction(hdb, u"Bench", &htrans), "StartTransaction"))
            return false;
        if (!work()) {
            obj->Rollback(htrans);
            return false;
        }
        return check(obj->Commit(htrans), "Commit");
    }
};

// Reads every column of every results row; adds the rows, and with sums the
// DWORD and NUMERIC values.
bool readAll(Engine &e, std::int32_t h, long long &rows, SideResult *sums)
{
    std::int32_t n = 0, columns = 0;
    if (!e.check(e.obj->QuerySelectCount(h, &n, &columns), "QuerySelectCount"))
        return false;
    static const char16_t *const kColumns[] = {u"K", u"D", u"C", u"N", u"T"};
    Variant v, real;
    for (std::int32_t i = 0; i < n; ++i) {
        for (const char16_t *c : kColumns) {
            if (!e.check(e.obj->GetSelectColumn(h, i, c, &v), "GetSelectColumn"))
                return false;
            if (!sums)
                continue;
            if (c[0] == u'D') {
                sums->sumD += static_cast<long long>(static_cast<std::uint32_t>(v.intValue()));
            } else if (c[0] == u'N') {
                if (orvo::com::changeType(real, v, orvo::com::VT_R8) != S_OK) {
                    e.error = "a NUMERIC value read back is not a number";
                    return false;
                }
                sums->sumCents += toCents(real.realValue());
            }
        }
    }
    rows += n;
    return true;
}

bool selectWhere(Engine &e, const std::u16string &condition, long long &rows)
{
    std::int32_t hexp = 0, h = 0;
    if (!e.check(e.obj->QuickExpression(e.ht, condition.c_str(), &hexp), "QuickExpression"))
        return false;
    bool ok = e.check(e.obj->SelectRows(e.ht, u"*", hexp, 0, 0, -1, 0, &h), "SelectRows");
    e.obj->FreeExpression(hexp);
    if (!ok)
        return false;
    ok = readAll(e, h, rows, nullptr);
    e.obj->FreeSelect(h);
    return ok;
}

// Adds `add` to N where the condition holds; the count of rows changed.
bool engineUpdate(Engine &e, const std::u16string &condition, double add, long long &changed)
{
    std::int32_t hub = 0, hexp = 0, n = 0;
    Variant value = Variant::r8(add);
    bool ok = e.check(e.obj->CreateUpdateBlk(e.ht, &hub), "CreateUpdateBlk") &&
              e.check(e.obj->AddUpdateAction(hub, u"N", karstx::UPDATE_ADD, &value), "AddUpdateAction") &&
              e.check(e.obj->QuickExpression(e.ht, condition.c_str(), &hexp), "QuickExpression") &&
              e.check(e.obj->UpdateRows(hub, hexp, &n), "UpdateRows");
    if (hexp)
        e.obj->FreeExpression(hexp);
    if (hub)
        e.obj->FreeUpdateBlk(hub);
    changed = n;
    return ok;
}

// Inserts the first count rows of the workload, with the late DWORD values
// when late.
bool engineInsert(Engine &e, const Workload &w, int count, bool late)
{
    std::int32_t hds = 0;
    if (!e.check(e.obj->CreateDS(e.ht, &hds), "CreateDS"))
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        Variant d = Variant::i4(static_cast<std::int32_t>(late ? w.lateDword(i) : w.dword[k]));
        Variant c = Variant::text(BStr(u16(w.name[k])));
        Variant n = Variant::text(BStr(u16(w.numeric[k])));
        Variant t = Variant::text(BStr(u16(w.date[k])));
        ok = e.check(e.obj->SetDSColumn(hds, u"D", &d), "SetDSColumn") &&
             e.check(e.obj->SetDSColumn(hds, u"C", &c), "SetDSColumn") &&
             e.check(e.obj->SetDSColumn(hds, u"N", &n), "SetDSColumn") &&
             e.check(e.obj->SetDSColumn(hds, u"T", &t), "SetDSColumn") &&
             e.check(e.obj->InsertRow(hds), "InsertRow");
    }
    e.obj->FreeDS(hds);
    return ok;
}

std::u16string between(std::uint32_t from, std::uint32_t to)
{
    return u"D >= " + u16(from) + u" and D < " + u16(to);
}

void runEngine(Mode mode, const Workload &w, const std::string &folder, SideResult &r)
{
    Engine e;
    if (karstx::karstObjFactory()->CreateInstance(nullptr, karstx::IID_IKarstObj, e.obj.out()) != S_OK)
        return fail(r, "the engine object could not be created");
    std::string file = folder + "/Bench.pjd";
    { std::ofstream(file).close(); }
    std::u16string path = u16(file);
    auto step = [&](int i, const std::function<bool()> &work) { timeStep(r, i, work, e.error); };
    // Journaled writes report no row counts; the sorted read checks them.
    bool tx = mode == Mode::Transactions;
    long long unknown = 0;
    long long &count4 = tx ? unknown : r.rowsSeen[4], &count5 = tx ? unknown : r.rowsSeen[5],
              &count6 = tx ? unknown : r.rowsSeen[6];
    if (tx)
        r.rowsSeen[4] = r.rowsSeen[5] = r.rowsSeen[6] = -1;
    // Instance and database as the application makes and opens a project
    // (not timed), then the table; the container without a size cap below
    // the largest the engine makes (2 GB), so that millions of rows fit.
    std::int32_t openMode = karstx::OPEN_STAGGER | karstx::OPEN_HUGECACHE | karstx::OPEN_EXCLUSIVE;
    if (mode == Mode::Bulk)
        openMode |= karstx::OPEN_LAZYWRITE;
    if (!e.check(e.obj->CreateInstance(&e.hinst), "CreateInstance") ||
        !e.check(e.obj->CreateDb(e.hinst, path.c_str(), u"2", u"karst2", 0x1080), "CreateDb") ||
        !e.check(e.obj->OpenDb(e.hinst, path.c_str(), openMode, u"Orvo", u"", u"", 0, &e.hdb), "OpenDb"))
        fail(r, e.error);
    step(0, [&] {
        return e.check(e.obj->CreateTable(e.hdb, u"T1", u"K counter, D dword, C char(20), N numeric(10:2), T date",
                                          0, &e.ht),
                       "CreateTable") &&
               e.check(e.obj->CreateIndex(e.ht, u"T1D", u"D", 0), "CreateIndex");
    });
    step(1, [&] {
        r.rowsSeen[1] = w.rows;
        return engineInsert(e, w, w.rows, false);
    });
    step(2, [&] {
        for (std::uint32_t key : w.lookupKeys)
            if (!selectWhere(e, u"D = " + u16(key), r.rowsSeen[2]))
                return false;
        return true;
    });
    step(3, [&] {
        for (std::uint32_t a : w.rangeStarts)
            if (!selectWhere(e, between(a, a + static_cast<std::uint32_t>(w.rangeWidth)), r.rowsSeen[3]))
                return false;
        return true;
    });
    step(4, [&] {
        return e.inTransaction(tx, [&] { return engineUpdate(e, u"D < " + u16(w.updateBelow), 1.0, count4); });
    });
    step(5, [&] {
        return e.inTransaction(tx, [&] {
            std::int32_t hexp = 0, n = 0;
            bool ok = e.check(e.obj->QuickExpression(e.ht, between(w.deleteFrom, w.deleteTo).c_str(), &hexp),
                              "QuickExpression") &&
                      e.check(e.obj->DeleteRows(e.ht, hexp, &n), "DeleteRows");
            if (hexp)
                e.obj->FreeExpression(hexp);
            count5 = n;
            return ok;
        });
    });
    step(6, [&] {
        return e.inTransaction(tx, [&] {
            long long changed = 0;
            bool ok = engineInsert(e, w, w.batch, true) && engineUpdate(e, between(w.lateFrom, w.lateTo), 2.0, changed);
            count6 = w.batch + changed;
            return ok;
        });
    });
    step(7, [&] { return e.check(e.obj->PackTable(e.ht, 0), "PackTable"); });
    step(8, [&] {
        std::int32_t h = 0;
        if (!e.check(e.obj->SelectRows(e.ht, u"*", 0, 0, 0, -1, 0, &h), "SelectRows") ||
            !e.check(e.obj->SortResults(h, u"C", 0), "SortResults"))
            return false;
        bool ok = readAll(e, h, r.rowsSeen[8], &r);
        e.obj->FreeSelect(h);
        return ok;
    });
    step(9, [&] {
        bool ok = !e.hdb || e.check(e.obj->CloseDb(e.hdb), "CloseDb");
        e.hdb = 0;
        return ok;
    });
    if (e.hdb)
        e.obj->CloseDb(e.hdb);
    if (e.hinst)
        e.obj->ShutdownInstance(e.hinst);
}

// ---- SQLite -------------------------------------------------------------

struct Lite {
    sqlite3 *db = nullptr;
    std::string error;

    bool exec(const std::string &sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = sql + ": " + (message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
            error = std::string(sql) + ": " + sqlite3_errmsg(db);
            return nullptr;
        }
        return s;
    }
    // Runs work in a transaction of its own when asked to.
    bool inTransaction(bool wanted, const std::function<bool()> &work)
    {
        if (!wanted)
            return work();
        if (!exec("BEGIN"))
            return false;
        if (!work()) {
            exec("ROLLBACK");
            return false;
        }
        return exec("COMMIT");
    }
};

// The SQLite side of a mode.
enum class LiteKind { Plain, Wal };

// Steps a select to its end, reading every column of every row.
bool readRows(Lite &l, sqlite3_stmt *s, long long &rows, SideResult *sums)
{
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        sqlite3_column_int64(s, 0);
        long long d = sqlite3_column_int64(s, 1);
        sqlite3_column_text(s, 2);
        double n = sqlite3_column_double(s, 3);
        sqlite3_column_text(s, 4);
        if (sums) {
            sums->sumD += d;
            sums->sumCents += toCents(n);
        }
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        l.error = sqlite3_errmsg(l.db);
        return false;
    }
    return true;
}

// Inserts the first count rows of the workload, with the late DWORD values
// when late.
bool liteInsert(Lite &l, const Workload &w, int count, bool late)
{
    sqlite3_stmt *s = l.prepare("INSERT INTO t (d, c, n, t) VALUES (?, ?, ?, ?)");
    if (!s)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        sqlite3_bind_int64(s, 1, late ? w.lateDword(i) : w.dword[k]);
        sqlite3_bind_text(s, 2, w.name[k].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, w.numeric[k].c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, w.date[k].c_str(), -1, SQLITE_STATIC);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    if (!ok)
        l.error = sqlite3_errmsg(l.db);
    sqlite3_finalize(s);
    return ok;
}

std::string liteBetween(std::uint32_t from, std::uint32_t to)
{
    return " WHERE d >= " + std::to_string(from) + " AND d < " + std::to_string(to);
}

void runSqlite(Mode mode, LiteKind kind, const Workload &w, const std::string &folder, SideResult &r)
{
    Lite l;
    std::string file = folder + "/bench.sqlite";
    auto step = [&](int i, const std::function<bool()> &work) { timeStep(r, i, work, l.error); };
    bool bulk = mode == Mode::Bulk, tx = mode == Mode::Transactions;
    if (tx)
        r.rowsSeen[4] = r.rowsSeen[5] = r.rowsSeen[6] = -1;
    // The transactions mode loads its table per call, as the engine does,
    // at the per-call mode's equal durability: WAL with synchronous=NORMAL.
    const char *settings = kind == LiteKind::Wal || tx ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL"
                                                       : "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF";
    // The database opened (not timed), then the table.
    if (sqlite3_open(file.c_str(), &l.db) != SQLITE_OK || !l.exec("PRAGMA locking_mode=EXCLUSIVE") ||
        !l.exec(settings) || (bulk && !l.exec("BEGIN")))
        fail(r, l.error.empty() ? "sqlite3_open failed" : l.error);
    step(0, [&] {
        return l.exec("CREATE TABLE t (k INTEGER PRIMARY KEY AUTOINCREMENT, d INTEGER, c CHAR(20), "
                      "n NUMERIC(10,2), t DATE)") &&
               l.exec("CREATE INDEX t_d ON t(d)");
    });
    step(1, [&] {
        r.rowsSeen[1] = w.rows;
        return liteInsert(l, w, w.rows, false);
    });
    // then syncs its commits, with its rollback journal
    if (tx && r.ok && !l.exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL"))
        fail(r, l.error);
    // Runs a prepared select once for each item, binding its parameters.
    auto selectEach = [&](const char *sql, std::size_t items,
                          const std::function<void(sqlite3_stmt *, std::size_t)> &bind, long long &rows) {
        sqlite3_stmt *s = l.prepare(sql);
        if (!s)
            return false;
        bool ok = true;
        for (std::size_t i = 0; i < items && ok; ++i) {
            bind(s, i);
            ok = readRows(l, s, rows, nullptr);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        return ok;
    };
    step(2, [&] {
        return selectEach("SELECT k, d, c, n, t FROM t WHERE d = ?", w.lookupKeys.size(),
                          [&](sqlite3_stmt *s, std::size_t i) { sqlite3_bind_int64(s, 1, w.lookupKeys[i]); },
                          r.rowsSeen[2]);
    });
    step(3, [&] {
        return selectEach("SELECT k, d, c, n, t FROM t WHERE d >= ? AND d < ?", w.rangeStarts.size(),
                          [&](sqlite3_stmt *s, std::size_t i) {
                              sqlite3_bind_int64(s, 1, w.rangeStarts[i]);
                              sqlite3_bind_int64(s, 2, w.rangeStarts[i] + static_cast<std::uint32_t>(w.rangeWidth));
                          },
                          r.rowsSeen[3]);
    });
    // A write statement; its count of changed rows unless journaled.
    auto change = [&](const std::string &sql, int i) {
        bool ok = l.exec(sql);
        if (!tx)
            r.rowsSeen[i] += sqlite3_changes(l.db);
        return ok;
    };
    step(4, [&] {
        return l.inTransaction(tx, [&] { return change("UPDATE t SET n = n + 1 WHERE d < " + std::to_string(w.updateBelow), 4); });
    });
    step(5, [&] {
        return l.inTransaction(tx, [&] { return change("DELETE FROM t" + liteBetween(w.deleteFrom, w.deleteTo), 5); });
    });
    step(6, [&] {
        return l.inTransaction(tx, [&] {
            bool ok = liteInsert(l, w, w.batch, true);
            if (ok && !tx)
                r.rowsSeen[6] = w.batch;
            return ok && change("UPDATE t SET n = n + 2" + liteBetween(w.lateFrom, w.lateTo), 6);
        });
    });
    // VACUUM cannot run inside a transaction: in bulk the changes are
    // committed first.
    step(7, [&] { return (!bulk || l.exec("COMMIT")) && l.exec("VACUUM") && (!bulk || l.exec("BEGIN")); });
    step(8, [&] {
        sqlite3_stmt *s = l.prepare("SELECT k, d, c, n, t FROM t ORDER BY c");
        if (!s)
            return false;
        bool ok = readRows(l, s, r.rowsSeen[8], &r);
        sqlite3_finalize(s);
        return ok;
    });
    step(9, [&] {
        bool ok = !bulk || l.exec("COMMIT");
        ok = sqlite3_close(l.db) == SQLITE_OK && ok;
        l.db = nullptr;
        return ok;
    });
    if (l.db)
        sqlite3_close(l.db);
}

// ---- the runs -----------------------------------------------------------

struct Side {
    const char *label;
    bool engine;
    LiteKind kind;
};
const Side kEngine{"engine", true, LiteKind::Plain};
const Side kLite{"sqlite", false, LiteKind::Plain};
const Side kWal{"wal", false, LiteKind::Wal};

void runOne(const Side &side, Mode mode, const Workload &w, const std::string &folder, SideResult &r)
{
    r.ok = 1;
    if (mkdir(folder.c_str(), 0700) != 0)
        return fail(r, "cannot make the work folder " + folder);
    startMemoryCount(r);
    if (side.engine)
        runEngine(mode, w, folder, r);
    else
        runSqlite(mode, side.kind, w, folder, r);
    r.peakKb = statusKb("VmHWM");
}

// Runs one side in a child process and collects its result.
SideResult runChild(const Side &side, Mode mode, const Workload &w, const std::string &folder)
{
    SideResult r{};
    int fds[2];
    if (pipe(fds) != 0) {
        fail(r, "pipe failed");
        return r;
    }
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SideResult mine{};
        runOne(side, mode, w, folder, mine);
        ssize_t written = write(fds[1], &mine, sizeof mine);
        _exit(written == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        fail(r, "fork failed");
        return r;
    }
    std::size_t got = 0;
    auto *bytes = reinterpret_cast<char *>(&r);
    while (got < sizeof r) {
        ssize_t n = read(fds[0], bytes + got, sizeof r - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof r) {
        r = SideResult{};
        fail(r, "the child process ended without a result");
    }
    return r;
}

// True when a side did the work right: each step's rows as the other side's
// (where both can tell), and the sorted read as the work must leave it.
bool rightResults(const SideResult &a, const SideResult &b, const Workload &w)
{
    if (!a.ok || a.rowsSeen[kSortedStep] != w.expectRows || a.sumD != w.expectSumD || a.sumCents != w.expectSumCents)
        return false;
    for (int i = 1; i < kSteps; ++i)
        if (a.rowsSeen[i] >= 0 && b.rowsSeen[i] >= 0 && a.rowsSeen[i] != b.rowsSeen[i])
            return false;
    return true;
}

const char *modeTitle(Mode mode)
{
    switch (mode) {
    case Mode::PerCall:
        return "per-call durability: engine write-through (as the application opens a project) vs SQLite "
               "autocommit, synchronous=OFF, journal_mode=OFF, locking_mode=EXCLUSIVE; beside it SQLite WAL "
               "autocommit, synchronous=NORMAL";
    case Mode::Bulk:
        return "bulk: engine OPEN_LAZYWRITE vs SQLite one transaction, synchronous=OFF, journal_mode=OFF, "
               "locking_mode=EXCLUSIVE";
    case Mode::Transactions:
        return "transactions: the table loaded per call (SQLite WAL, synchronous=NORMAL), then each later write step "
               "one transaction: engine write-through vs SQLite synchronous=FULL, journal_mode=DELETE, "
               "locking_mode=EXCLUSIVE";
    }
    return "";
}

std::string rowsText(long long n) { return n < 0 ? "-" : std::to_string(n); }

// The median of a step's figure over the rounds.
double medianOf(const std::vector<SideResult> &rounds, double (SideResult::*figure)[kSteps], int step)
{
    std::vector<double> v;
    for (const SideResult &r : rounds)
        v.push_back((r.*figure)[step]);
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One figure of a side over its rounds: each step's median time, the first
// failure, the highest peak.
struct SideRounds {
    std::vector<SideResult> rounds;
    bool ok() const
    {
        return std::all_of(rounds.begin(), rounds.end(), [](const SideResult &r) { return r.ok != 0; });
    }
    const SideResult *failed() const
    {
        for (const SideResult &r : rounds)
            if (!r.ok)
                return &r;
        return nullptr;
    }
    double ms(int i) const { return medianOf(rounds, &SideResult::ms, i); }
    double systemMs(int i) const { return medianOf(rounds, &SideResult::systemMs, i); }
    const SideResult &highestPeak() const
    {
        return *std::max_element(rounds.begin(), rounds.end(),
                                 [](const SideResult &a, const SideResult &b) { return a.peakKb < b.peakKb; });
    }
};

// Runs a mode's sides for some rounds, prints their table; false when a
// side failed or gave other results than the work must in any round.
// A step's time is its median over the rounds, each round with sides of
// its own in fresh folders, the sides' order turned about from one round
// to the next, so that neither side always runs on a machine the other has
// just warmed or loaded.
// A mode's step medians at one size, for the growth table.
struct ModeFigures {
    int rows = 0;
    double engineMs[kSteps] = {}, liteMs[kSteps] = {};
};

// From this many rows on, a size runs its own number of rounds.
constexpr int kLargeRows = 1000000;

bool runMode(Mode mode, const Workload &w, const std::string &dir, int roundCount, ModeFigures *figures = nullptr)
{
    std::string base = dir + "/" + kModeNames[static_cast<int>(mode)];
    // the per-call mode's reference at equal durability, at every size
    bool wal = mode == Mode::PerCall;
    SideRounds engine, lite, ref;
    for (int k = 0; k < roundCount; ++k) {
        std::string tag = "-" + std::to_string(k);
        if (k % 2 == 0) {
            engine.rounds.push_back(runChild(kEngine, mode, w, base + "-engine" + tag));
            lite.rounds.push_back(runChild(kLite, mode, w, base + "-sqlite" + tag));
        } else {
            lite.rounds.push_back(runChild(kLite, mode, w, base + "-sqlite" + tag));
            engine.rounds.push_back(runChild(kEngine, mode, w, base + "-engine" + tag));
        }
        if (wal)
            ref.rounds.push_back(runChild(kWal, mode, w, base + "-wal" + tag));
    }

    std::printf("\n== %s\n", modeTitle(mode));
    std::printf("load average after the rounds: %.1f\n", loadAverage());
    std::printf("%-26s %10s %10s %7s %11s %9s %9s %8s %8s", "step", "engine ms", "sqlite ms", "ratio",
                "rounds", "eng sys", "lite sys", "eng rows", "lite rows");
    if (wal)
        std::printf(" %10s %9s", "wal ms", "wal ratio");
    std::printf("\n");
    bool allWithin = engine.ok() && lite.ok();
    bool allWithinWal = wal && engine.ok() && ref.ok();
    double te = 0, tl = 0, tw = 0;
    const SideResult &e0 = engine.rounds[0], &l0 = lite.rounds[0];
    for (int i = 0; i < kSteps; ++i) {
        double em = engine.ms(i), lm = lite.ms(i), wm = wal ? ref.ms(i) : 0;
        double ratio = lm > 0 ? em / lm : 0;
        if (figures) {
            figures->rows = w.rows;
            figures->engineMs[i] = em;
            figures->liteMs[i] = lm;
        }
        if (ratio > 1.0)
            allWithin = false;
        const double walRatio = wm > 0 ? em / wm : 0;
        if (wal && walRatio > 1.0)
            allWithinWal = false;
        // The spread of the rounds' own ratios, beside the ratio of medians.
        double lo = 0, hi = 0;
        for (int k = 0; k < roundCount; ++k) {
            const SideResult &a = engine.rounds[static_cast<std::size_t>(k)], &b = lite.rounds[static_cast<std::size_t>(k)];
            double r = b.ms[i] > 0 ? a.ms[i] / b.ms[i] : 0;
            lo = k == 0 ? r : std::min(lo, r);
            hi = k == 0 ? r : std::max(hi, r);
        }
        char spread[32];
        std::snprintf(spread, sizeof spread, "%.2f-%.2f", lo, hi);
        te += em;
        tl += lm;
        tw += wm;
        std::printf("%-26s %10.1f %10.1f %7.2f %11s %9.1f %9.1f %8s %9s", kStepNames[i], em, lm, ratio, spread,
                    engine.systemMs(i), lite.systemMs(i), rowsText(e0.rowsSeen[i]).c_str(),
                    rowsText(l0.rowsSeen[i]).c_str());
        if (wal)
            std::printf(" %10.1f %9.2f", wm, walRatio);
        std::printf("\n");
    }
    std::printf("%-26s %10.1f %10.1f %7.2f", "total", te, tl, tl > 0 ? te / tl : 0);
    if (wal)
        std::printf(" %71.1f", tw);
    std::printf("\n");
    const SideResult &ep = engine.highestPeak(), &lp = lite.highestPeak();
    long engineOwn = ep.peakKb - ep.startKb, liteOwn = lp.peakKb - lp.startKb;
    std::printf("peak memory (highest of %d rounds): engine %ld KB (%ld KB above its start), sqlite %ld KB (%ld KB "
                "above its start)",
                roundCount, ep.peakKb, engineOwn, lp.peakKb, liteOwn);
    if (wal) {
        const SideResult &wp = ref.highestPeak();
        std::printf(", wal %ld KB (%ld KB above its start)", wp.peakKb, wp.peakKb - wp.startKb);
    }
    // Both figures: the whole peak of each child, and what the work added to it.
    std::printf("; engine's peak within twice SQLite's: %s, what its work added within twice SQLite's: %s\n",
                ep.peakKb <= 2 * lp.peakKb ? "yes" : "NO", engineOwn <= 2 * liteOwn ? "yes" : "NO");
    bool right = true;
    for (int k = 0; k < roundCount; ++k) {
        std::size_t u = static_cast<std::size_t>(k);
        right = right && rightResults(engine.rounds[u], lite.rounds[u], w) &&
                rightResults(lite.rounds[u], engine.rounds[u], w) &&
                (!wal || rightResults(ref.rounds[u], lite.rounds[u], w));
    }
    const SideRounds *sides[] = {&engine, &lite, &ref};
    const char *names[] = {"engine", "sqlite", "wal"};
    for (int s = 0; s < (wal ? 3 : 2); ++s)
        if (const SideResult *f = sides[s]->failed())
            std::printf("%s side failed: %s\n", names[s], f->error);
    std::printf("same results on both sides and as the work must leave them (%lld rows, sum of D %lld, sum of N "
                "%lld.%02lld): %s\n",
                w.expectRows, w.expectSumD, w.expectSumCents / 100, w.expectSumCents % 100, right ? "yes" : "NO");
    if (!right)
        for (int k = 0; k < roundCount; ++k) {
            const SideResult &a = engine.rounds[static_cast<std::size_t>(k)], &b = lite.rounds[static_cast<std::size_t>(k)];
            std::printf("  round %d read back: engine %lld rows, %lld, %lld cents; sqlite %lld rows, %lld, %lld "
                        "cents\n",
                        k + 1, a.rowsSeen[kSortedStep], a.sumD, a.sumCents, b.rowsSeen[kSortedStep], b.sumD,
                        b.sumCents);
        }
    std::printf("every step within SQLite's time: %s\n", allWithin ? "yes" : "NO");
    // SQLite's power-safe setting with a loss window, as the engine's plain edits now are
    if (wal)
        std::printf("every step within SQLite WAL's time (synchronous=NORMAL, locking_mode=EXCLUSIVE): %s\n",
                    allWithinWal ? "yes" : "NO");
    std::fflush(stdout);
    return right;
}

// Each step at every size side by side, and how its time grows per row
// from one size to the next (microseconds per added row), on both sides.
void printGrowth(Mode mode, const std::vector<ModeFigures> &sizes)
{
    std::printf("\n== %s: engine ms / SQLite ms (ratio) by rows; growth per added row, engine / SQLite us\n",
                modeTitle(mode));
    std::printf("%-26s", "step");
    for (const ModeFigures &f : sizes)
        std::printf(" %26d", f.rows);
    for (std::size_t k = 1; k < sizes.size(); ++k)
        std::printf(" %11d-%-11d", sizes[k - 1].rows, sizes[k].rows);
    std::printf("\n");
    for (int i = 0; i < kSteps; ++i) {
        std::printf("%-26s", kStepNames[i]);
        for (const ModeFigures &f : sizes) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.1f / %.1f (%.2f)", f.engineMs[i], f.liteMs[i],
                          f.liteMs[i] > 0 ? f.engineMs[i] / f.liteMs[i] : 0);
            std::printf(" %26s", cell);
        }
        for (std::size_t k = 1; k < sizes.size(); ++k) {
            const double added = sizes[k].rows - sizes[k - 1].rows;
            char cell[64];
            std::snprintf(cell, sizeof cell, "%.3f / %.3f", (sizes[k].engineMs[i] - sizes[k - 1].engineMs[i]) * 1e3 / added,
                          (sizes[k].liteMs[i] - sizes[k - 1].liteMs[i]) * 1e3 / added);
            std::printf(" %23s", cell);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // "--rounds N" (3 unless given) and "--sizes a,b,..." (each mode at
    // each number of rows, then their growth table) may come first.
    int roundCount = 3, largeRounds = 1;
    std::vector<int> sizes;
    while (argc > 2 && (std::strcmp(argv[1], "--rounds") == 0 || std::strcmp(argv[1], "--sizes") == 0 ||
                        std::strcmp(argv[1], "--large-rounds") == 0)) {
        if (std::strcmp(argv[1], "--rounds") == 0) {
            roundCount = std::max(1, std::atoi(argv[2]));
        } else if (std::strcmp(argv[1], "--large-rounds") == 0) {
            largeRounds = std::max(1, std::atoi(argv[2]));
        } else {
            for (const char *p = argv[2]; *p;) {
                sizes.push_back(std::max(100, std::atoi(p)));
                p = std::strchr(p, ',');
                if (!p)
                    break;
                ++p;
            }
        }
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows < 100)
        rows = 100;
    std::vector<Mode> modes = {Mode::PerCall, Mode::Bulk, Mode::Transactions};
    if (argc > 2) {
        auto named = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                  [&](const char *m) { return std::strcmp(m, argv[2]) == 0; });
        if (named == std::end(kModeNames)) {
            std::fprintf(stderr, "usage: %s [--rounds N] [rows [per-call|bulk|transactions [engine|sqlite|wal]]]\n", argv[0]);
            return 2;
        }
        modes = {static_cast<Mode>(named - std::begin(kModeNames))};
    }
    if (!sizes.empty()) {
        TempDir dir;
        bool right = true;
        std::vector<std::vector<ModeFigures>> figures(modes.size());
        for (int n : sizes) {
            Workload w(n);
            const int rounds = n >= kLargeRows ? largeRounds : roundCount;
            std::printf("\nEngine vs SQLite %s, %d rows; each step's time the median of %d rounds; load average %.1f\n",
                        sqlite3_libversion(), w.rows, rounds, loadAverage());
            for (std::size_t m = 0; m < modes.size(); ++m) {
                figures[m].emplace_back();
                // Each size in a folder of its own: the rounds' folders are made fresh.
                const std::string sized = dir.file("rows-" + std::to_string(n));
                std::filesystem::create_directories(sized);
                right = runMode(modes[m], w, sized, rounds, &figures[m].back()) && right;
            }
        }
        for (std::size_t m = 0; m < modes.size(); ++m)
            printGrowth(modes[m], figures[m]);
        std::printf("\nload average at the end: %.1f\n", loadAverage());
        return right ? 0 : 1;
    }
    Workload w(rows);
    TempDir dir;
    if (argc > 3) {
        const Side *side = std::strcmp(argv[3], "engine") == 0   ? &kEngine
                           : std::strcmp(argv[3], "sqlite") == 0 ? &kLite
                           : std::strcmp(argv[3], "wal") == 0    ? &kWal
                                                                 : nullptr;
        if (!side) {
            std::fprintf(stderr, "the side is engine, sqlite or wal\n");
            return 2;
        }
        SideResult only{};
        stepMarks = std::getenv("BENCH_STEP_MARKS") != nullptr;
        runOne(*side, modes[0], w, dir.file("only"), only);
        for (int i = 0; i < kSteps; ++i)
            std::printf("%-26s %12.3f ms (kernel %.3f ms, processor %.3f ms, %ld faults; then peak %ld KB, resident "
                        "%ld KB)\n",
                        kStepNames[i], only.ms[i], only.systemMs[i], only.cpuMs[i], only.faults[i],
                        only.stepPeakKb[i], only.stepRssKb[i]);
        std::printf("peak memory %ld KB (%ld KB above its start)\n", only.peakKb, only.peakKb - only.startKb);
        if (!only.ok)
            std::printf("failed: %s\n", only.error);
        return only.ok ? 0 : 1;
    }
    std::printf("Engine vs SQLite %s, %d rows, %d lookups, %d range selects of %d rows, %d late inserts, "
                "late update of %u rows; each step's time the median of %d rounds\n",
                sqlite3_libversion(), w.rows, static_cast<int>(w.lookupKeys.size()),
                static_cast<int>(w.rangeStarts.size()), w.rangeWidth, w.batch, w.lateTo - w.lateFrom, roundCount);
    bool right = true;
    std::printf("load average at the start: %.1f\n", loadAverage());
    for (Mode mode : modes)
        right = runMode(mode, w, dir.path().string(), roundCount) && right;
    return right ? 0 : 1;
}
