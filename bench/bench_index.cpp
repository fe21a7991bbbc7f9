// B-tree index against std::multimap: 1,000,000 random 4-byte keys
// inserted, as many random exact lookups, then one full cursor walk; and one
// lookup between an open and a close of the index, as every lock does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "karst2nt/index/BTree.h"
#include "karst2nt/volume/qfs.h"

using namespace karst2nt;

namespace {

// The loop index doubles as the record number, so this has to fit the int32_t the index stores.
constexpr int kCount = 1000000;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each phase is timed by hand with Seconds, because the framework's own time for the iteration
// also covers making the container, mounting it and closing up. The figures to read are the
// printed lines and the counters.
void BM_IndexAgainstMultimap(benchmark::State &state)
{
    // The fixed seed gives both containers the same keys on every run. A million draws from 2^32
    // values give about 10^12 / 2 / 2^32, or some 116, equal pairs, hence a multimap, which keeps
    // duplicates.
    std::mt19937 rng(42);
    std::vector<uint32_t> keys(kCount), probes(kCount);
    for (auto &k : keys)
        k = rng();
    // Probes are drawn from the inserted keys, so a lookup that misses points to a fault and not
    // to chance.
    for (auto &p : probes)
        p = keys[rng() % kCount];

    for (auto _ : state) {
        TempDir dir;
        const std::string host = dir.file("bench.qfs");
        // Copies char by char without decoding, which is right for ASCII paths.
        const std::u16string h16(host.begin(), host.end());
        QfsVolume *volume = nullptr;
        if (qfs_mkfsW(h16.c_str(), u"", 8, 1, 65536, 200, 0) != 0 ||
            qfs_mountW(h16.c_str(), u"", 0, 0, 64, &volume) != 0) {
            state.SkipWithError("no container");
            return;
        }
        IndexHandle *ix = nullptr;
        if (CreateIndexFile(volume, u"/bench.qdx", u"[k] dword", 4, 1, 0, 3, nullptr) != 0 ||
            OpenIndexFile(volume, u"/bench.qdx", PAGED_READ_WRITE, 8, &ix) != 0) {
            state.SkipWithError("no index");
            return;
        }
        // The clock starts only after the index is created and open, so setup is not counted as
        // insert time.
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount; ++i)
            InsertEntry(ix, reinterpret_cast<const uint8_t *>(&keys[size_t(i)]), i);
        const double insertTree = Seconds(t);

        t = std::chrono::steady_clock::now();
        int64_t found = 0;
        int32_t record = 0;
        // FindEntry returns 0 on a hit, so each comparison adds 1 or 0; the total is printed
        // beside the multimap's for comparison.
        for (uint32_t p : probes)
            found += FindEntry(ix, reinterpret_cast<const uint8_t *>(&p), &record, false, false) == 0;
        const double findTree = Seconds(t);

        t = std::chrono::steady_clock::now();
        uint32_t key = 0;
        int64_t walked = 0;
        // The walk starts from the top, wherever the lookups left the cursor. Any non-zero return
        // ends it, so the printed key count shows whether it got through all the entries.
        TopOfIndex(ix);
        while (NextEntry(ix, reinterpret_cast<uint8_t *>(&key), &record) == 0)
            ++walked;
        const double walkTree = Seconds(t);
        // Closed before the size is read and the volume unmounted; the close falls in none of the
        // three times.
        CloseIndexFile(ix);
        QfsStat st{};
        qfs_statW(volume, u"/bench.qdx", &st);
        qfs_umount(volume);

        std::multimap<uint32_t, int32_t> map;
        t = std::chrono::steady_clock::now();
        for (int i = 0; i < kCount; ++i)
            map.emplace(keys[size_t(i)], i);
        const double insertMap = Seconds(t);
        t = std::chrono::steady_clock::now();
        int64_t foundMap = 0;
        for (uint32_t p : probes)
            foundMap += map.find(p) != map.end();
        const double findMap = Seconds(t);
        t = std::chrono::steady_clock::now();
        int64_t walkedMap = 0;
        // Without DoNotOptimize the compiler could drop the reads of the entries.
        for (auto &e : map) {
            benchmark::DoNotOptimize(e.second);
            ++walkedMap;
        }
        const double walkMap = Seconds(t);

        std::printf("index:    insert %.3f s, lookups %.3f s (%lld found), walk %.3f s (%lld keys), file %u bytes\n",
                    insertTree, findTree, static_cast<long long>(found), walkTree,
                    static_cast<long long>(walked), st.size);
        std::printf("multimap: insert %.3f s, lookups %.3f s (%lld found), walk %.3f s (%lld keys)\n",
                    insertMap, findMap, static_cast<long long>(foundMap), walkMap,
                    static_cast<long long>(walkedMap));
        // A ratio above 1 means the index is slower: 3.0 s against 1.5 s prints 2.0.
        std::printf("ratios index/multimap: insert %.1f, lookups %.1f, walk %.1f\n",
                    insertTree / insertMap, findTree / findMap, walkTree / walkMap);
        state.counters["insert_s"] = insertTree;
        state.counters["lookup_s"] = findTree;
        state.counters["walk_s"] = walkTree;
        state.counters["file_bytes"] = double(st.size);
        state.counters["insert_ratio"] = insertTree / insertMap;
        state.counters["lookup_ratio"] = findTree / findMap;
        state.counters["walk_ratio"] = walkTree / walkMap;
    }
}

// The index is filled once, outside the measured loop, and the volume stays mounted, so an
// iteration costs one open, one lookup and one close.
void BM_OpenFindClose(benchmark::State &state)
{
    TempDir dir;
    const std::string host = dir.file("bench.qfs");
    const std::u16string h16(host.begin(), host.end());
    QfsVolume *volume = nullptr;
    IndexHandle *ix = nullptr;
    if (qfs_mkfsW(h16.c_str(), u"", 8, 1, 65536, 200, 0) != 0 ||
        qfs_mountW(h16.c_str(), u"", 0, 0, 64, &volume) != 0 ||
        CreateIndexFile(volume, u"/open.qdx", u"[k] dword", 4, 1, 0, 3, nullptr) != 0 ||
        OpenIndexFile(volume, u"/open.qdx", PAGED_READ_WRITE, 8, &ix) != 0) {
        state.SkipWithError("no index");
        return;
    }
    constexpr uint32_t kKeys = 100000;
    // Keys run from 0 to 99999 without gaps, so any rng() % kKeys below is a key that was
    // inserted.
    for (uint32_t k = 0; k < kKeys; ++k)
        InsertEntry(ix, reinterpret_cast<const uint8_t *>(&k), int32_t(k));
    CloseIndexFile(ix);
    std::mt19937 rng(42);
    int32_t record = 0;
    for (auto _ : state) {
        if (OpenIndexFile(volume, u"/open.qdx", PAGED_READ_WRITE, 8, &ix) != 0) {
            // Leaves by break, not return, so that the volume is still unmounted below.
            state.SkipWithError("no index");
            break;
        }
        const uint32_t key = rng() % kKeys;
        benchmark::DoNotOptimize(FindEntry(ix, reinterpret_cast<const uint8_t *>(&key), &record, false, false));
        CloseIndexFile(ix);
    }
    state.SetItemsProcessed(state.iterations());
    qfs_umount(volume);
}

} // namespace

// Held to one iteration, since a single pass already does a million operations per phase and
// prints its own report.
BENCHMARK(BM_IndexAgainstMultimap)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_OpenFindClose);
