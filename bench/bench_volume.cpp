// Writes and reads a 64 MiB file in 16 KiB pieces inside a container and on
// the host file system, and prints how the container compares; and the cost
// of opening a file by name, reading its first bytes and closing it, as the
// table and index layers do at every lock.
#include "karst2nt/volume/qfs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "TempDir.h"

namespace {

// Times container and host file access side by side, then the cost of single container operations.
// For throughput, one benchmark passes the same buffer and folder to two helpers that run matching
// write and read loops, each returning its own elapsed seconds, from which rates and ratios are
// worked out. The other benchmarks prepare a container before the measured loop, so the library's
// clock covers just the open, read and close, or the mount and unmount.
constexpr size_t kTotal = 64u << 20, kPiece = 16u << 10;

// The steady clock never runs backwards, so a change of the system time cannot distort a span.
double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Elapsed seconds, not rates. Both stay 0 when the container cannot be made or mounted.
struct Times {
    double write = 0, read = 0;
};

Times container(const std::string &file, const std::vector<uint8_t> &piece)
{
    // Widens byte by byte, which is right for ASCII paths only; a multibyte character would become
    // several wrong units.
    std::u16string path(file.begin(), file.end());
    Times t;
    // the project geometry, large enough for the file
    if (qfs_mkfsW(path.c_str(), nullptr, 8, 1, 8192, 1000, QFS_MKFS_STAGGER) != 0)
        return t;
    QfsVolume *vol = nullptr;
    if (qfs_mountW(path.c_str(), nullptr, -1, QFS_CACHE_LAZY, 64, &vol) != 0)
        return t;
    // The clock starts after formatting and mounting, so the write time holds just create, write,
    // close and sync.
    auto t0 = std::chrono::steady_clock::now();
    QfsFile *f = qfs_creatW(vol, u"big.qtb", 6);
    // 64 MiB is an exact multiple of 16 KiB, so this makes 4096 full pieces with no short one at
    // the end.
    for (size_t done = 0; done < kTotal; done += kPiece)
        qfs_write(f, piece.data(), uint32_t(kPiece));
    qfs_close(f);
    // Must stay inside the timed span, as the fsync does in host(); otherwise one side would be
    // charged for flushing and the other not.
    qfs_sync(vol);
    t.write = seconds(t0);
    std::vector<uint8_t> buf(kPiece);
    t0 = std::chrono::steady_clock::now();
    // Reads through the same mount that wrote the file, so whatever the volume still caches counts
    // in its favour. The host read likewise may be served from the page cache.
    f = qfs_openW(vol, u"big.qtb", QFS_O_RDONLY, 0);
    for (size_t done = 0; done < kTotal; done += kPiece)
        qfs_read(f, buf.data(), uint32_t(kPiece));
    qfs_close(f);
    t.read = seconds(t0);
    qfs_umount(vol);
    return t;
}

Times host(const std::string &file, const std::vector<uint8_t> &piece)
{
    Times t;
    auto t0 = std::chrono::steady_clock::now();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < kTotal; done += kPiece)
        if (::write(fd, piece.data(), kPiece) != ssize_t(kPiece))
            break;
    ::fsync(fd);
    ::close(fd);
    t.write = seconds(t0);
    std::vector<uint8_t> buf(kPiece);
    t0 = std::chrono::steady_clock::now();
    fd = ::open(file.c_str(), O_RDONLY);
    for (size_t done = 0; done < kTotal; done += kPiece)
        if (::read(fd, buf.data(), kPiece) != ssize_t(kPiece))
            break;
    ::close(fd);
    t.read = seconds(t0);
    return t;
}

void BM_ContainerVersusHost(benchmark::State &state)
{
    std::vector<uint8_t> piece(kPiece);
    // Multiplying by 7 and keeping the low byte runs through all 256 values before repeating: 0,
    // 7, 14, and at i = 37, 259 becomes 3.
    for (size_t i = 0; i < kPiece; ++i)
        piece[i] = uint8_t(i * 7);
    Times c, h;
    for (auto _ : state) {
        TempDir dir;
        {
            FILE *e = std::fopen(dir.file("c.pjd").c_str(), "wb");
            if (e)
                std::fclose(e);
        }
        c = container(dir.file("c.pjd"), piece);
        h = host(dir.file("h.bin"), piece);
    }
    const double mib = double(kTotal) / (1 << 20);
    state.counters["container_write_MiBps"] = mib / c.write;
    state.counters["host_write_MiBps"] = mib / h.write;
    state.counters["container_read_MiBps"] = mib / c.read;
    state.counters["host_read_MiBps"] = mib / h.read;
    // Host time over container time equals container speed over host speed: 0.5 s against 1 s
    // gives 0.5, a container half as fast.
    state.counters["write_ratio"] = h.write / c.write;
    state.counters["read_ratio"] = h.read / c.read;
    std::printf("container/host throughput: write %.2f, read %.2f\n", h.write / c.write, h.read / c.read);
}
// One iteration is enough, since the figures come from the helpers' own clocks and a further pass
// would overwrite them.
BENCHMARK(BM_ContainerVersusHost)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenReadClose(benchmark::State &state)
{
    TempDir dir;
    const std::string file = dir.file("p.pjd");
    const std::u16string path(file.begin(), file.end());
    QfsVolume *vol = nullptr;
    if (qfs_mkfsW(path.c_str(), nullptr, 8, 1, 8192, 1000, 0) != 0 ||
        qfs_mountW(path.c_str(), nullptr, 0, QFS_CACHE_WRITE_THROUGH, 64, &vol) != 0) {
        state.SkipWithError("no container");
        return;
    }
    // a directory about as full as a project's
    std::vector<std::u16string> names;
    std::vector<uint8_t> bytes(20000, 5);
    for (int i = 0; i < 40; ++i) {
        // Even numbers give names like $T0.qtb, odd ones like $T1qtbF1$.qdx.
        std::string n = "$T" + std::to_string(i) + (i % 2 ? "qtbF1$.qdx" : ".qtb");
        names.emplace_back(n.begin(), n.end());
        QfsFile *f = qfs_creatW(vol, names.back().c_str(), 6);
        qfs_write(f, bytes.data(), uint32_t(bytes.size()));
        qfs_close(f);
    }
    uint8_t head[8];
    size_t k = 0;
    for (auto _ : state) {
        QfsFile *f = qfs_openW(vol, names[k].c_str(), QFS_O_RDWR, 6);
        qfs_lseek(f, 0, QFS_SEEK_SET);
        benchmark::DoNotOptimize(qfs_read(f, head, sizeof head));
        qfs_close(f);
        // 7 and 40 share no factor, so the steps 0, 7, 14, 21, 28, 35, 2 reach every file once
        // before any repeats. Another file count needs a step that shares no factor with it.
        k = (k + 7) % names.size();
    }
    state.SetItemsProcessed(state.iterations());
    qfs_umount(vol);
}
BENCHMARK(BM_OpenReadClose);

// Mounting and unmounting a 10 MB project container: 40 files, some past
// the direct clusters, as the engine opens a project (write-through). The
// mount checks the container's structure each time.
void BM_MountProject(benchmark::State &state)
{
    TempDir dir;
    const std::string file = dir.file("p.pjd");
    const std::u16string path(file.begin(), file.end());
    { std::FILE *f = std::fopen(file.c_str(), "wb"); if (f) std::fclose(f); }
    QfsVolume *vol = nullptr;
    if (qfs_mkfsW(path.c_str(), nullptr, 8, 1, 8192, 1000, QFS_MKFS_STAGGER) != 0 ||
        qfs_mountW(path.c_str(), nullptr, -1, QFS_CACHE_WRITE_THROUGH, 64, &vol) != 0) {
        state.SkipWithError("no container");
        return;
    }
    // As long as the largest file written below, since each write takes its bytes from the start
    // of this buffer.
    std::vector<uint8_t> bytes(1u << 20, 7);
    size_t total = 0;
    // Stops on total size, not on a file count. Four files add 1,348,576 bytes, so 28 files reach
    // 9,440,032, and the next large one passes 10,485,760, leaving 29 files.
    for (int i = 0; total < (10u << 20); ++i) {
        const size_t size = i % 4 == 0 ? (1u << 20) : 100000;
        std::string n = "$T" + std::to_string(i) + ".qtb";
        std::u16string name(n.begin(), n.end());
        QfsFile *f = qfs_creatW(vol, name.c_str(), 6);
        qfs_write(f, bytes.data(), uint32_t(size));
        qfs_close(f);
        total += size;
    }
    // Each measured pass mounts the container itself, so it has to be unmounted before the loop
    // starts.
    qfs_umount(vol);
    for (auto _ : state) {
        if (qfs_mountW(path.c_str(), nullptr, -1, QFS_CACHE_WRITE_THROUGH, 64, &vol) != 0) {
            state.SkipWithError("mount failed");
            return;
        }
        qfs_umount(vol);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MountProject)->Unit(benchmark::kMicrosecond);

} // namespace
