// Firmware images are chosen by the user from anywhere: any bytes must be
// read whole as programs of the layout or refused with a reason, never
// crash, and never make the reader ask for more than the layout allows.
#include <cstdint>
#include <cstdlib>

#include <QFile>

#include "FuzzScratch.h"
#include "app/foundation/ErrorTrap.h"
#include "app/link/CBinFile.h"

// The reader logs its refusals; here they only have to be well-formed.
void orvo::detail::logTrapped(const char *module, const char *procedure, const TrappedError &e) noexcept
{
    if (!module || !*module || !procedure || !*procedure || e.description.isEmpty())
        std::abort();
}

namespace {
QString workFile()
{
    return QString::fromStdU16String(fuzzscratch::scratchPath("fuzz-firmware", "image.fdl"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!fuzzscratch::writeInput(workFile().toStdU16String(), data, size))
        std::abort();
    CBinFile bin;
    if (!bin.ReadBinFile(workFile())) {
        if (bin.LastError().isEmpty() || bin.ProgramCount() != 0 || bin.TotalDataSize() != 0)
            std::abort();
        return 0;
    }
    if (bin.ProgramCount() == 0 || !bin.LastError().isEmpty())
        std::abort();
    std::int64_t total = 0;
    for (std::int32_t n = 1; n <= bin.ProgramCount(); ++n) {
        const ByteArray program = bin.Data(n);
        if (program.empty() || program.size() > static_cast<std::size_t>(CBinFile::kMaxProgramSize) ||
            bin.hiDataSize(n) != ((program.size() >> 8) & 0xFF) || bin.loDataSize(n) != (program.size() & 0xFF))
            std::abort();
        total += static_cast<std::int64_t>(program.size());
    }
    if (total != bin.TotalDataSize() || total > static_cast<std::int64_t>(size))
        std::abort();
    if (!bin.Data(0).empty() || !bin.Data(bin.ProgramCount() + 1).empty())
        std::abort();
    return 0;
}
