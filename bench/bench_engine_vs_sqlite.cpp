// The same work on this engine (through IKarstObj, as the application calls
// it) and on SQLite, each side in a child process of its own so that the
// peak memory of each is its own: a table of a counter, a DWORD, a CHAR(20),
// a NUMERIC and a DATE with an index on the DWORD; inserts, exact lookups,
// range selects, an update and a delete by condition, a pack and a sorted
// read of every row. Prints each step's time for both and their ratio.
//
//   bench_engine_vs_sqlite [rows [engine|sqlite]]
//   (100,000 rows unless given; naming a side runs only that one, in this
//   process, for a profiler)
//
// SQLite runs with this engine's durability: no flush per row
// (synchronous=OFF), one transaction, no rollback journal (the engine keeps
// none outside transactions) and an exclusive lock (the project is opened
// exclusively).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karstx/core/interface/KarstObj.h"
#include "karstx/core/interface/KarstTypes.h"

namespace {

using karstx::IKarstObj;
using orvo::com::HRESULT;
using orvo::com::BStr;
using orvo::com::ComPtr;
using orvo::com::S_OK;
using orvo::com::Variant;

constexpr int kSteps = 8;
const char *const kStepNames[kSteps] = {
    "create table and index", "insert rows", "exact lookups", "range selects",
    "update 10%", "delete 10%", "pack / VACUUM", "select all sorted by CHAR",
};

// What a side sends back to the parent.
struct SideResult {
    double ms[kSteps];
    double systemMs[kSteps];    // of that, time the kernel spent for the side (its file reads and writes)
    long long rowsSeen[kSteps]; // rows each step delivered or changed, to check that both did the same work
    long long checksum;         // sum of the DWORD values read by the sorted select
    long maxRssKb;
    int ok;
    char error[240];
};

// The work, the same for both sides.
struct Workload {
    int rows = 100000;
    int lookups = 10000;
    int ranges = 1000;
    int rangeWidth = 100;
    std::vector<std::uint32_t> dword;  // a permutation of 0 .. rows-1
    std::vector<std::string> name;     // CHAR(20) values
    std::vector<std::string> numeric;  // NUMERIC(10:2) texts
    std::vector<std::string> date;     // YYYYMMDD
    std::vector<std::uint32_t> lookupKeys;
    std::vector<std::uint32_t> rangeStarts;
    std::uint32_t updateBelow = 0;              // update where DWORD < this
    std::uint32_t deleteFrom = 0, deleteTo = 0; // delete where from <= DWORD < to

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
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(rng() % 10000000) / 100.0);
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
    }
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::u16string u16(const std::string &s) { return std::u16string(s.begin(), s.end()); }

double systemMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) * 1e3 + static_cast<double>(usage.ru_stime.tv_usec) / 1e3;
}

void fail(SideResult &r, const std::string &what)
{
    r.ok = 0;
    std::snprintf(r.error, sizeof r.error, "%s", what.c_str());
}

// Runs step i of a side that has not failed yet and records its times;
// a failed step records the side's error text.
void timeStep(SideResult &r, int i, const std::function<bool()> &work, const std::string &error)
{
    if (!r.ok)
        return;
    double t0 = nowMs(), s0 = systemMs();
    bool ok = work();
    r.ms[i] = nowMs() - t0;
    r.systemMs[i] = systemMs() - s0;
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
};

// Reads every column of every results row; adds the rows and the DWORD values.
bool readAll(Engine &e, std::int32_t h, long long &rows, long long *sum)
{
    std::int32_t n = 0, columns = 0;
    if (!e.check(e.obj->QuerySelectCount(h, &n, &columns), "QuerySelectCount"))
        return false;
    static const char16_t *const kColumns[] = {u"K", u"D", u"C", u"N", u"T"};
    Variant v;
    for (std::int32_t i = 0; i < n; ++i) {
        for (const char16_t *c : kColumns) {
            if (!e.check(e.obj->GetSelectColumn(h, i, c, &v), "GetSelectColumn"))
                return false;
            if (sum && c[0] == u'D')
                *sum += static_cast<long long>(static_cast<std::uint32_t>(v.intValue()));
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

void runEngine(const Workload &w, const std::string &folder, SideResult &r)
{
    Engine e;
    if (karstx::karstObjFactory()->CreateInstance(nullptr, karstx::IID_IKarstObj, e.obj.out()) != S_OK)
        return fail(r, "the engine object could not be created");
    std::string file = folder + "/Bench.pjd";
    { std::ofstream(file).close(); }
    std::u16string path = u16(file);
    auto step = [&](int i, const std::function<bool()> &work) { timeStep(r, i, work, e.error); };
    // Instance and database as the application makes and opens a project
    // (not timed), then the table.
    if (!e.check(e.obj->CreateInstance(&e.hinst), "CreateInstance") ||
        !e.check(e.obj->CreateDb(e.hinst, path.c_str(), u"2", u"karst2", 0x1880), "CreateDb") ||
        !e.check(e.obj->OpenDb(e.hinst, path.c_str(), 0x2401, u"Orvo", u"", u"", 0, &e.hdb), "OpenDb"))
        fail(r, e.error);
    step(0, [&] {
        return e.check(e.obj->CreateTable(e.hdb, u"T1", u"K counter, D dword, C char(20), N numeric(10:2), T date",
                                          0, &e.ht),
                       "CreateTable") &&
               e.check(e.obj->CreateIndex(e.ht, u"T1D", u"D", 0), "CreateIndex");
    });
    step(1, [&] {
        std::int32_t hds = 0;
        if (!e.check(e.obj->CreateDS(e.ht, &hds), "CreateDS"))
            return false;
        bool ok = true;
        for (int i = 0; i < w.rows && ok; ++i) {
            std::size_t k = static_cast<std::size_t>(i);
            Variant d = Variant::i4(static_cast<std::int32_t>(w.dword[k]));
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
        r.rowsSeen[1] = w.rows;
        return ok;
    });
    step(2, [&] {
        for (std::uint32_t key : w.lookupKeys)
            if (!selectWhere(e, u"D = " + u16(std::to_string(key)), r.rowsSeen[2]))
                return false;
        return true;
    });
    step(3, [&] {
        for (std::uint32_t a : w.rangeStarts) {
            std::u16string cond = u"D >= " + u16(std::to_string(a)) + u" and D < " +
                                  u16(std::to_string(a + static_cast<std::uint32_t>(w.rangeWidth)));
            if (!selectWhere(e, cond, r.rowsSeen[3]))
                return false;
        }
        return true;
    });
    step(4, [&] {
        std::int32_t hub = 0, hexp = 0, n = 0;
        Variant one = Variant::r8(1.0);
        bool ok = e.check(e.obj->CreateUpdateBlk(e.ht, &hub), "CreateUpdateBlk") &&
                  e.check(e.obj->AddUpdateAction(hub, u"N", karstx::UPDATE_ADD, &one), "AddUpdateAction") &&
                  e.check(e.obj->QuickExpression(e.ht, (u"D < " + u16(std::to_string(w.updateBelow))).c_str(), &hexp),
                          "QuickExpression") &&
                  e.check(e.obj->UpdateRows(hub, hexp, &n), "UpdateRows");
        if (hexp)
            e.obj->FreeExpression(hexp);
        if (hub)
            e.obj->FreeUpdateBlk(hub);
        r.rowsSeen[4] = n;
        return ok;
    });
    step(5, [&] {
        std::int32_t hexp = 0, n = 0;
        std::u16string cond = u"D >= " + u16(std::to_string(w.deleteFrom)) + u" and D < " +
                              u16(std::to_string(w.deleteTo));
        bool ok = e.check(e.obj->QuickExpression(e.ht, cond.c_str(), &hexp), "QuickExpression") &&
                  e.check(e.obj->DeleteRows(e.ht, hexp, &n), "DeleteRows");
        if (hexp)
            e.obj->FreeExpression(hexp);
        r.rowsSeen[5] = n;
        return ok;
    });
    step(6, [&] { return e.check(e.obj->PackTable(e.ht, 0), "PackTable"); });
    step(7, [&] {
        std::int32_t h = 0;
        if (!e.check(e.obj->SelectRows(e.ht, u"*", 0, 0, 0, -1, 0, &h), "SelectRows") ||
            !e.check(e.obj->SortResults(h, u"C", 0), "SortResults"))
            return false;
        bool ok = readAll(e, h, r.rowsSeen[7], &r.checksum);
        e.obj->FreeSelect(h);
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

    bool exec(const char *sql)
    {
        char *message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        error = std::string(sql) + ": " + (message ? message : "?");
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
};

// Steps a select to its end, reading every column of every row.
bool readRows(Lite &l, sqlite3_stmt *s, long long &rows, long long *sum)
{
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        sqlite3_column_int64(s, 0);
        long long d = sqlite3_column_int64(s, 1);
        sqlite3_column_text(s, 2);
        sqlite3_column_text(s, 3);
        sqlite3_column_text(s, 4);
        if (sum)
            *sum += d;
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        l.error = sqlite3_errmsg(l.db);
        return false;
    }
    return true;
}

void runSqlite(const Workload &w, const std::string &folder, SideResult &r)
{
    Lite l;
    std::string file = folder + "/bench.sqlite";
    auto step = [&](int i, const std::function<bool()> &work) { timeStep(r, i, work, l.error); };
    // The database opened (not timed), then the table.
    if (sqlite3_open(file.c_str(), &l.db) != SQLITE_OK || !l.exec("PRAGMA synchronous=OFF") ||
        !l.exec("PRAGMA journal_mode=OFF") || !l.exec("PRAGMA locking_mode=EXCLUSIVE") || !l.exec("BEGIN"))
        fail(r, l.error.empty() ? "sqlite3_open failed" : l.error);
    step(0, [&] {
        return l.exec("CREATE TABLE t (k INTEGER PRIMARY KEY AUTOINCREMENT, d INTEGER, c CHAR(20), "
                      "n NUMERIC(10,2), t DATE)") &&
               l.exec("CREATE INDEX t_d ON t(d)");
    });
    step(1, [&] {
        sqlite3_stmt *s = l.prepare("INSERT INTO t (d, c, n, t) VALUES (?, ?, ?, ?)");
        if (!s)
            return false;
        bool ok = true;
        for (int i = 0; i < w.rows && ok; ++i) {
            std::size_t k = static_cast<std::size_t>(i);
            sqlite3_bind_int64(s, 1, w.dword[k]);
            sqlite3_bind_text(s, 2, w.name[k].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 3, w.numeric[k].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(s, 4, w.date[k].c_str(), -1, SQLITE_STATIC);
            ok = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_reset(s);
        }
        if (!ok)
            l.error = sqlite3_errmsg(l.db);
        sqlite3_finalize(s);
        r.rowsSeen[1] = w.rows;
        return ok;
    });
    // Runs a prepared select once for each item, binding its parameters.
    auto selectEach = [&](const char *sql, std::size_t items, const std::function<void(sqlite3_stmt *, std::size_t)> &bind,
                          long long &rows) {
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
    step(4, [&] {
        std::string sql = "UPDATE t SET n = n + 1 WHERE d < " + std::to_string(w.updateBelow);
        bool ok = l.exec(sql.c_str());
        r.rowsSeen[4] = sqlite3_changes(l.db);
        return ok;
    });
    step(5, [&] {
        std::string sql = "DELETE FROM t WHERE d >= " + std::to_string(w.deleteFrom) + " AND d < " +
                          std::to_string(w.deleteTo);
        bool ok = l.exec(sql.c_str());
        r.rowsSeen[5] = sqlite3_changes(l.db);
        return ok;
    });
    // VACUUM cannot run inside a transaction: the changes are committed first.
    step(6, [&] { return l.exec("COMMIT") && l.exec("VACUUM") && l.exec("BEGIN"); });
    step(7, [&] {
        sqlite3_stmt *s = l.prepare("SELECT k, d, c, n, t FROM t ORDER BY c");
        if (!s)
            return false;
        bool ok = readRows(l, s, r.rowsSeen[7], &r.checksum);
        sqlite3_finalize(s);
        return ok;
    });
    if (l.db) {
        l.exec("COMMIT");
        sqlite3_close(l.db);
    }
}

// Runs one side in a child process and collects its result.
SideResult runSide(void (*side)(const Workload &, const std::string &, SideResult &), const Workload &w,
                   const std::string &folder)
{
    SideResult r{};
    int fds[2];
    if (pipe(fds) != 0) {
        fail(r, "pipe failed");
        return r;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SideResult mine{};
        mine.ok = 1;
        side(w, folder, mine);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        mine.maxRssKb = usage.ru_maxrss;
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

} // namespace

int main(int argc, char **argv)
{
    int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (rows < 100)
        rows = 100;
    Workload w(rows);
    TempDir dir;
    std::string engineFolder = dir.file("engine"), sqliteFolder = dir.file("sqlite");
    std::string mk1 = engineFolder, mk2 = sqliteFolder;
    if (mkdir(mk1.c_str(), 0700) != 0 || mkdir(mk2.c_str(), 0700) != 0) {
        std::fprintf(stderr, "cannot make the work folders\n");
        return 1;
    }
    if (argc > 2) {
        bool engineOnly = std::strcmp(argv[2], "engine") == 0;
        SideResult only{};
        only.ok = 1;
        (engineOnly ? runEngine : runSqlite)(w, engineOnly ? engineFolder : sqliteFolder, only);
        for (int i = 0; i < kSteps; ++i)
            std::printf("%-28s %12.1f ms (kernel %.1f ms)\n", kStepNames[i], only.ms[i], only.systemMs[i]);
        if (!only.ok)
            std::printf("failed: %s\n", only.error);
        return only.ok ? 0 : 1;
    }
    SideResult engine = runSide(runEngine, w, engineFolder);
    SideResult lite = runSide(runSqlite, w, sqliteFolder);

    std::printf("Engine vs SQLite %s, %d rows, %d lookups, %d range selects of %d rows\n", sqlite3_libversion(),
                w.rows, static_cast<int>(w.lookupKeys.size()), static_cast<int>(w.rangeStarts.size()), w.rangeWidth);
    std::printf("%-28s %12s %12s %8s %10s %10s %10s %10s\n", "step", "engine ms", "sqlite ms", "ratio", "eng sys",
                "lite sys", "eng rows", "lite rows");
    bool allWithin = true;
    for (int i = 0; i < kSteps; ++i) {
        double ratio = lite.ms[i] > 0 ? engine.ms[i] / lite.ms[i] : 0;
        if (ratio > 1.0)
            allWithin = false;
        std::printf("%-28s %12.1f %12.1f %8.2f %10.1f %10.1f %10lld %10lld\n", kStepNames[i], engine.ms[i],
                    lite.ms[i], ratio, engine.systemMs[i], lite.systemMs[i], engine.rowsSeen[i], lite.rowsSeen[i]);
    }
    double te = 0, tl = 0;
    for (int i = 0; i < kSteps; ++i) {
        te += engine.ms[i];
        tl += lite.ms[i];
    }
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "total", te, tl, tl > 0 ? te / tl : 0);
    std::printf("peak memory (maxrss): engine %ld KB, sqlite %ld KB\n", engine.maxRssKb, lite.maxRssKb);
    bool same = engine.ok && lite.ok && engine.checksum == lite.checksum;
    for (int i = 1; i < kSteps; ++i)
        if (i != 6 && engine.rowsSeen[i] != lite.rowsSeen[i])
            same = false;
    if (!engine.ok)
        std::printf("engine side failed: %s\n", engine.error);
    if (!lite.ok)
        std::printf("sqlite side failed: %s\n", lite.error);
    std::printf("same rows on both sides: %s; every step within SQLite's time: %s\n", same ? "yes" : "NO",
                allWithin ? "yes" : "no");
    return engine.ok && lite.ok && same ? 0 : 1;
}
