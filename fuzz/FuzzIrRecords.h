#pragma once
// What every IR record file must satisfy, whatever its bytes: refused with
// a reason and no records, or read whole; each record's bytes written back
// are the bytes it was read from, and no record beyond the count holds
// anything.
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/ir/palettes/IrRecords.h"

namespace fuzzir {

template <typename Record>
void checkRecords(const QByteArray &bytes, const std::vector<Record> &records, const QString &problem,
                  const QString &refusal, int size)
{
    if (!problem.isEmpty()) {
        if (!records.empty() || !problem.startsWith(refusal))
            std::abort();
        return;
    }
    if (records.size() != static_cast<std::size_t>((bytes.size() + size - 1) / size))
        std::abort();
    for (std::size_t i = 0; i < records.size(); ++i) {
        QByteArray original = bytes.mid(static_cast<qsizetype>(i) * size, size);
        original.append(QByteArray(size - original.size(), '\0'));
        if (records[i].Length < 0 || records[i].Length > modVarnet::kCodeWidth || records[i].ToBytes() != original)
            std::abort();
    }
    bool damaged = false;
    const std::size_t n = modVarnet::CountedRecords(records, damaged);
    if (n > records.size())
        std::abort();
    const QByteArray blank(size, '\0');
    for (std::size_t i = n; i < records.size(); ++i) {
        Record r = records[i];
        r.Count = 0;
        if (r.ToBytes() != blank)
            std::abort();
    }
    const std::int32_t count = records.empty() ? 0 : records.front().Count;
    if (!damaged && n != std::min<std::size_t>(records.size(), static_cast<std::size_t>(std::max(count, 0))))
        std::abort();
}

} // namespace fuzzir
