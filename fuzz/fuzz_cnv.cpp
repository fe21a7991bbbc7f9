// Converted CCF files (".cnv") are palette records whose brand and
// component become a file name, a brand list line and a component list
// line when imported. Whatever the bytes, the names made of them hold no
// control character, the component file's stem no "/" and at most 8
// characters, and the component line the importer appends is read back as
// that one component.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "app/ir/palettes/IrListText.h"
#include "fuzz/FuzzIrRecords.h"

namespace {
QString key(const QString &field) { return modVarnet::RecordText(modVarnet::CleanName(field)).toUpper(); }

bool hasControl(const QString &text)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString problem;
    const auto records = modVarnet::ParsePaletteRecords(bytes, QStringLiteral("tv.cnv"), problem);
    fuzzir::checkRecords(bytes, records, problem, QStringLiteral("tv.cnv is not a palette"),
                         modVarnet::kPaletteRecordSize);
    if (records.empty())
        return 0;
    const QString brand = key(records.front().Brand);
    const QString component = key(records.front().Component);
    const QString stem = modVarnet::BrandFileStem(brand);
    if (hasControl(brand) || hasControl(component) || hasControl(stem) || stem.contains(QLatin1Char('/')) ||
        stem.size() > 8)
        std::abort();
    if (!component.isEmpty()) {
        // The importer's line after a list that ends without a line end.
        const QString list = QStringLiteral("COMPONENT=OTHER") + QLatin1Char('\r') + QStringLiteral("COMPONENT=") +
                             component + QStringLiteral("\r\n");
        const QStringList lines = modVarnet::SplitListLines(list);
        if (lines.size() != 2 || !modVarnet::IsComponentListed(lines, component))
            std::abort();
    }
    return 0;
}
