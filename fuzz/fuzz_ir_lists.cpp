// The brand and component lists are plain text from anywhere: any bytes
// split into lines without line ends or control characters, read the same
// after they are written back with CR LF, and every component the list
// window shows is one the writers see as listed (so never appended twice).
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "app/ir/palettes/IrListText.h"
#include "app/ir/palettes/IrRecords.h"
#include "platform/ui/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = orvo::platform::fromCp1252(
        QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const QStringList lines = modVarnet::SplitListLines(text);
    QString rewritten;
    for (const QString &line : lines) {
        if (modVarnet::CleanName(line) != line)
            std::abort();
        rewritten += line + QStringLiteral("\r\n");
    }
    if (modVarnet::SplitListLines(rewritten) != lines)
        std::abort();
    for (const QString &name : modVarnet::ComponentNames(lines)) {
        if (!modVarnet::IsComponentListed(lines, name))
            std::abort();
    }
    // Brand lines become component file names.
    for (const QString &line : lines) {
        const QString stem = modVarnet::BrandFileStem(line.toUpper().left(20));
        if (stem.size() > 8 || stem.contains(QLatin1Char('/')) || modVarnet::CleanName(stem) != stem)
            std::abort();
    }
    return 0;
}
