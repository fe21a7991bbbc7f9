// RS-232 component files, palettes and the brand and component lists come
// from other installers' machines: any bytes must read as records of the
// layout or be refused with a reason, never crash, and what is read must be
// what the library can hold.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QFile>
#include <QSet>

#include "FuzzScratch.h"
#include "app/rs232/Rs232Records.h"

using namespace orvo::rs232;

namespace {
QString workFile()
{
    return QString::fromStdU16String(fuzzscratch::scratchPath("fuzz-rs232", "work.RSL"));
}

void checkRecords(const QByteArray &bytes, const Rs232FileRead &read)
{
    if (read.refused()) {
        if (read.reason.isEmpty() || !read.records.empty())
            std::abort();
        return;
    }
    if (read.verdict != Rs232FileRead::Verdict::Read ||
        static_cast<qsizetype>(read.records.size()) > bytes.size() / rsrecord::kSize)
        std::abort();
    QSet<QString> names;
    for (const Rs232Record &r : read.records) {
        if (r.data.size() > rsrecord::kDataWidth || r.name.size() > kMaxRs232NameLen ||
            r.brand.size() > kMaxRs232NameLen || r.component.size() > kMaxRs232NameLen)
            std::abort();
        if (WithoutControls(r.name) != r.name || WithoutControls(r.component) != r.component)
            std::abort(); // a name that could make a file name is clean
        const QString key = r.name.toCaseFolded();
        if (names.contains(key))
            std::abort(); // one command per name
        names.insert(key);
    }
    // Reading what was read again gives the same.
    if (!read.records.empty() && read.passedOver.isEmpty() && bytes.size() % rsrecord::kSize == 0 &&
        static_cast<qsizetype>(read.records.size()) * rsrecord::kSize != bytes.size())
        std::abort(); // nothing passed over, so every record was taken
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    checkRecords(bytes, ParseRs232Records(bytes));
    if (!fuzzscratch::writeInput(workFile().toStdU16String(), data, size))
        std::abort();
    const Rs232FileRead fromFile = ReadRs232File(workFile());
    checkRecords(bytes, fromFile);
    QFile f(workFile());
    if (!f.open(QIODevice::ReadOnly) || f.readAll() != bytes)
        std::abort(); // reading never changes the file

    const Rs232ListRead list = ReadRs232List(workFile());
    if (!list.ok)
        std::abort();
    for (const QString &line : list.lines)
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n')) || WithoutControls(line) != line)
            std::abort();
    if (list.lines != Rs232ListLines(bytes))
        std::abort();
    return 0;
}
