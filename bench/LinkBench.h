#pragma once
// The frame of a link benchmark: a private application folder and settings,
// the simulated unit on port 1 pacing every byte at the port's speed (9600
// baud for the link), and the report of wall time against the time the
// bytes take on the line plus the stated waits of both sides (target: at
// most 1.05 times).
#include "SimUnit.h"

#include "app/foundation/ProgramSettings.h"
#include "app/foundation/SerialComm.h"
#include "app/foundation/modVarnet.h"
#include "app/link/LinkContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

class LinkBench {
public:
    static constexpr int kBaud = 9600;

    // Called first in main, before any thread starts (they inherit it): a
    // higher priority where the system allows one, so that on a loaded
    // machine the scheduler's wake-up delay (milliseconds per answer, with
    // two wake-ups to each of the hundreds of answers of a transfer) does
    // not stand for the link's own. Prints what the run got.
    static void RaisePriority()
    {
        const bool raised = ::setpriority(PRIO_PROCESS, 0, -10) == 0;
        std::printf("scheduling: nice %d%s\n", ::getpriority(PRIO_PROCESS, 0),
                    raised ? "" : " (a higher priority was refused)");
    }

    explicit LinkBench(int model) : unit(model)
    {
        qputenv("ORVO_HOME", QFile::encodeName(home.path()));
        qputenv("TMPDIR", QFile::encodeName(home.path()));
        modVarnet::SetSettingsFile(home.path() + "/settings.ini");
        unit.SetBaud(kBaud);
        modVarnet::SaveRegString(orvo::SerialComm::DeviceSettingName(1), unit.DevicePath());
        ProgramSettings::Instance().SerialPort = 1;
        LinkContext::SetCurrentBaseModelSource([model] { return model; });
    }
    bool Ready() const { return unit.Ready(); }

    // Prints the figures; 0 when the run went and met the target, else 2.
    int Report(const char *what, bool ok, double wallSeconds, double pcWaitSeconds)
    {
        unit.WaitIdle(2000);
        const std::size_t bytes = unit.FromPc().size() + unit.ToPc().size();
        // Each byte at the speed it went (a boot ROM talks at 1200 baud).
        const double line = static_cast<double>(unit.LineTimeUs()) / 1e6;
        const double waits = unit.StatedWaitMs() / 1000.0 + pcWaitSeconds;
        const double ratio = wallSeconds / (line + waits);
        std::printf("%s %s\n", what, ok ? "ok" : "FAILED");
        std::printf("bytes on the line  %zu\n", bytes);
        std::printf("line time          %.3f s\n", line);
        std::printf("stated waits       %.3f s\n", waits);
        std::printf("wall time          %.3f s\n", wallSeconds);
        std::printf("wall / (line + waits) = %.3f (target at most 1.05)\n", ratio);
        return ok && ratio <= 1.05 ? 0 : 2;
    }

    QTemporaryDir home;
    SimUnit unit;
    orvo::SerialComm comm;
};
