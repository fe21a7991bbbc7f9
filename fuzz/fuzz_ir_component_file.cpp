// A brand's component command file (".bci") copied from another machine:
// any bytes either read as component records or are refused with a reason
// that names the file. Records read write back as the bytes they came
// from, and the count never hides a record that holds anything, also past
// the 750 records the editor loads.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "fuzz/FuzzIrRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString problem;
    const auto records = modVarnet::ParseBciRecords(bytes, QStringLiteral("SONY.bci"), problem);
    fuzzir::checkRecords(bytes, records, problem, QStringLiteral("SONY.bci is not a component command file"),
                         modVarnet::kBciRecordSize);
    return 0;
}
