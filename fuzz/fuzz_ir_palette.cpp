// IR palettes come from other installers' machines: any bytes either read
// as palette records or are refused with a reason that names the file.
// Records read write back as the bytes they came from, and the count never
// hides a record that holds anything.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "fuzz/FuzzIrRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString problem;
    const auto records = modVarnet::ParsePaletteRecords(bytes, QStringLiteral("fuzz.pal"), problem);
    fuzzir::checkRecords(bytes, records, problem, QStringLiteral("fuzz.pal is not a palette"),
                         modVarnet::kPaletteRecordSize);
    return 0;
}
