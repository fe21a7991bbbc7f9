// A whole four-zone table transfer against the simulated unit pacing every
// byte at 9600 baud. Prints the wall time, the time the bytes take on the
// line and the stated waits of both sides; the target is a wall time of at
// most 1.05 times the line time plus those waits.
#include "LinkBench.h"

#include "app/link/CDownloadMacro.h"

#include <QCoreApplication>
#include <QElapsedTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LinkBench bench(48);
    if (!bench.Ready()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    CDownloadMacro d(&bench.comm);
    const auto table = [](std::size_t n, std::uint8_t seed) {
        ByteArray b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<std::uint8_t>(seed + i * 13);
        return b;
    };
    // About a third of the unit's memory, in the proportions of a project.
    d.SetKeyPadTbl(table(64, 1));
    d.SetPageTbl(table(1536, 2));
    d.SetGTLTbl(table(1024, 3));
    d.SetMacroTbl(table(2200, 4));
    d.SetCompositeMacroTbl(table(80, 5));
    d.SetCmdHeaderTbl(table(600, 6));
    d.SetPirroJumpTbl(table(16, 7));
    d.SetPirroTbl(table(700, 8));
    d.SetTier2Tbl(table(300, 9));
    d.SetCommandTbl(table(4200, 10));
    d.SetConfigTbl(table(256, 11));

    QElapsedTimer t;
    t.start();
    const bool ok = d.StartDownLoad();
    const double wall = t.elapsed() / 1000.0;
    // The PC pauses 20 ms in each of its two handshakes.
    return bench.Report("transfer", ok, wall, 2 * 0.020);
}
