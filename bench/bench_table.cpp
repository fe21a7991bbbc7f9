// Table files in a container: appends, a sequential scan and random reads of
// a table of 100,000 small rows (the block cache serves a scan), and one
// random read between an open and a close, as every lock of a table does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karst2nt/volume/qfs.h"
#include "records/KarstRecords.h"

using namespace karstx;

namespace {

constexpr std::uint32_t kRows = 100000;

// One container file with one table in it, whose columns take 4 + 4 + 2 = 10 bytes. t points at db
// and cols inside the same object, so a Fixture must stay where it was built. dir is declared
// first and so destroyed last, after the destructor body has closed the table and unmounted the
// volume.
struct Fixture {
    TempDir dir;
    DatabaseHandle db{};
    TableHandle t{};
    TableColumn cols[3]{};
    bool ok = false;

    Fixture()
    {
        std::string host = dir.file("bench.pjd");
        std::u16string h16(host.begin(), host.end());
        if (qfs_mkfsW(h16.c_str(), nullptr, 8, 1, 65536, 200, 0) != 0 ||
            qfs_mountW(h16.c_str(), nullptr, 0, 0, 64, &db.volume) != 0)
            return;
        db.alignment = 8;
        const std::uint32_t types[3] = {coltype::CT_DWORD, coltype::CT_DWORD, coltype::CT_SMALLINT};
        const char16_t *names[3] = {u"A", u"B", u"C"};
        for (int i = 0; i < 3; ++i) {
            // Four bytes are one UTF-16 letter and its terminator; the path below takes 14, six
            // characters and a terminator.
            std::memcpy(cols[i].name, names[i], 4);
            cols[i].type = types[i];
            cols[i].byteWidth = cols[i].bufferWidth = cols[i].bufferWidthBool = i == 2 ? 2 : 4;
        }
        t.database = &db;
        t.columns = cols;
        t.columnCapacity = t.columnCount = 3;
        std::memcpy(t.dataFilePath, u"/B.qtb", 14);
        ok = _DrvCreateDbTable(&t) == 0 && _DrvOpenDbTable(&t, 'W', 'N') == 0;
    }
    // The table lives in the volume, so it is closed before the unmount.
    ~Fixture()
    {
        _DrvCloseDbTable(&t);
        if (db.volume)
            qfs_umount(db.volume);
    }
};

// Each iteration fills a new container. Building it is not timed, but f is destroyed at the end of
// the loop body with the clock running, so the close and unmount count.
void BM_AppendRows(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Fixture f;
        std::vector<std::uint8_t> row(f.t.rowBufferWidth, 1);
        state.ResumeTiming();
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < kRows && f.ok; ++i)
            _DrvAppendRecord(&f.t, row.data(), &n);
        // Timed with the appends, so that rows still buffered are paid for as well.
        _DrvFlushDbTable(&f.t);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond);

// Fills the table once, untimed; argument 0 then reads the rows in order, 1 at random.
void BM_ScanAndRandomReads(benchmark::State &state)
{
    Fixture f;
    std::vector<std::uint8_t> row(f.t.rowBufferWidth, 1);
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < kRows && f.ok; ++i)
        _DrvAppendRecord(&f.t, row.data(), &n);
    _DrvFlushDbTable(&f.t);
    const bool random = state.range(0) != 0;
    // The fixed seed repeats the same sequence of rows in every run.
    std::mt19937 rng(7);
    for (auto _ : state) {
        // Record numbers start at 1: a remainder of 0 reads row 1 and 99,999 reads row 100,000.
        // Random draws may repeat, so a pass need not touch every row.
        for (std::uint32_t i = 1; i <= kRows; ++i)
            benchmark::DoNotOptimize(_DrvReadRecord(&f.t, random ? 1 + rng() % kRows : i, row.data()));
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ScanAndRandomReads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenReadClose(benchmark::State &state)
{
    Fixture f;
    std::vector<std::uint8_t> row(f.t.rowBufferWidth, 1);
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < kRows && f.ok; ++i)
        _DrvAppendRecord(&f.t, row.data(), &n);
    // Closed here so that each iteration starts with its own open; the volume stays mounted
    // throughout.
    _DrvCloseDbTable(&f.t);
    std::mt19937 rng(7);
    for (auto _ : state) {
        if (_DrvOpenDbTable(&f.t, 'W', 'N') != 0) {
            state.SkipWithError("no table");
            return;
        }
        benchmark::DoNotOptimize(_DrvReadRecord(&f.t, 1 + rng() % kRows, row.data()));
        _DrvCloseDbTable(&f.t);
    }
    // An item here is one whole open, read and close.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenReadClose);

} // namespace
