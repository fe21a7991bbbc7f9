// A warm firmware upgrade against the simulated unit pacing every byte at
// 9600 baud: an updater of 1 KB, then a firmware image of two programs,
// 16 KB in all. Prints the wall time, the time the bytes take on the line
// and the stated waits of both sides; the target, as for the table
// transfer, is a wall time of at most 1.05 times the line time plus waits.
#include "FirmwareFiles.h"
#include "LinkBench.h"

#include "app/link/CDownLoadFirmware.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

QString writeFile(const QString &path, const Bytes &b)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<qint64>(b.size()));
    return path;
}

Bytes ramp(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    LinkBench::RaisePriority();
    QCoreApplication app(argc, argv);
    LinkBench bench(96);
    if (!bench.Ready()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    const QString home = bench.home.path();

    using firmwarefile::image;
    const QString updater = writeFile(home + "/Sarvelupdater.bin", image({{1, 0x1000, 1024, 0}}, ramp(1024, 1)));
    const QString firmware = writeFile(home + "/new.fdl",
                                       image({{2, 0x8000, 12288, 0}, {3, 0x4000, 4096, 12288}}, ramp(16384, 2)));

    CDownLoadFirmware fw(&bench.comm);
    if (fw.ReadWarmBinFiles(firmware, updater) <= 0) {
        std::fprintf(stderr, "files not read\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    const bool ok = fw.StartWarmFirmWareDownload();
    const double wall = t.elapsed() / 1000.0;
    // The PC pauses 20 ms in each of its two handshakes and 500 ms once
    // the updater is in, before it links again.
    return bench.Report("upgrade", ok, wall, 2 * 0.020 + 0.5);
}
