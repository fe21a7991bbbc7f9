// A whole four-zone table transfer against the simulated unit pacing every
// byte at 9600 baud. Prints the wall time, the time the bytes take on the
// line and the stated waits of both sides; the target is a wall time of at
// most 1.05 times the line time plus those waits.
#include "SimUnit.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modVarnet.h"
#include "app/link/CDownloadMacro.h"
#include "app/link/LinkContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("ORVO_HOME", QFile::encodeName(home.path()));
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    modVarnet::SetSettingsFile(home.path() + "/settings.ini");

    constexpr int kBaud = 9600;
    SimUnit unit(48);
    if (!unit.Ready()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    unit.SetBaud(kBaud);
    modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit.DevicePath());
    ProgramSettings::Instance().SerialPort = 1;
    LinkContext::SetCurrentBaseModelSource([] { return 48; });

    orvo::SerialComm comm;
    CDownloadMacro d(&comm);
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
    unit.WaitIdle(2000);

    const std::size_t bytes = unit.FromPc().size() + unit.ToPc().size();
    const double line = static_cast<double>(bytes) * 10.0 / kBaud;
    // The PC pauses 20 ms in each of its two handshakes.
    const double waits = unit.StatedWaitMs() / 1000.0 + 2 * 0.020;
    const double ratio = wall / (line + waits);
    std::printf("transfer %s\n", ok ? "ok" : "FAILED");
    std::printf("bytes on the line  %zu\n", bytes);
    std::printf("line time          %.3f s\n", line);
    std::printf("stated waits       %.3f s\n", waits);
    std::printf("wall time          %.3f s\n", wall);
    std::printf("wall / (line + waits) = %.3f (target at most 1.05)\n", ratio);
    return ok && ratio <= 1.05 ? 0 : 2;
}
