/*
 * Moves IR command records between memory and disk, either one record in place or a whole file at
 * once. A whole-file read checks the kind and size of the file, loads its bytes under a cap and
 * hands them to the parser for the record type; Counted then trims the result to the records that
 * count. A whole-file write builds all the bytes first and replaces the file in one commit.
 * Failures are raised as errors, except that PaletteFileProblem turns them into text.
 */
#include "app/ir/palettes/IrRecords.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/ShellValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace modVarnet {

namespace {
constexpr std::int32_t kBadRecordNumber = 63;

[[noreturn]] void fileError(const QFileDevice &f, const QString &path)
{
    orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
}

// The unnamed pointer is never read: its type alone picks the overload, so that the template
// readAll can reach two parsers with different names.
std::vector<PaletteRecord> parse(const QByteArray &all, const QString &path, QString &problem, const PaletteRecord *)
{
    return ParsePaletteRecords(all, path, problem);
}

std::vector<BCIRecord> parse(const QByteArray &all, const QString &path, QString &problem, const BCIRecord *)
{
    return ParseBciRecords(all, path, problem);
}

template <typename Record>
std::vector<Record> readAll(const QString &path, int size)
{
    // The size stands for the layout, which works only while the two record sizes differ.
    const bool palette = size == kPaletteRecordSize;
    const QFileInfo info(path);
    // ReadWholeFile makes the same test but raises PathFileAccess; testing here first gives
    // callers kNotARecordFile. A missing file passes.
    if (info.exists() && !info.isFile())
        orvo::raise(kNotARecordFile, NotOfLayout(path, palette, QStringLiteral("not a regular file")));
    // For palettes the limit is 32767 * 165 = 5406555 bytes, and a file of exactly that size still
    // passes.
    if (info.size() > static_cast<qint64>(kMaxRecords) * size)
        orvo::raise(kNotARecordFile,
                    NotOfLayout(path, palette, QStringLiteral("larger than %1 records").arg(kMaxRecords)));
    QString problem;
    std::vector<Record> records = parse(ReadWholeFile(path, static_cast<qint64>(kMaxRecords) * size), path, problem,
                                        static_cast<const Record *>(nullptr));
    if (!problem.isEmpty())
        orvo::raise(kNotARecordFile, problem);
    return records;
}

template <typename Record>
std::vector<Record> countedOf(std::vector<Record> records, const QString &path)
{
    bool damaged = false;
    const std::size_t n = CountedRecords(records, damaged);
    // The single arg for n fills both %2 places. The text reads records.front(), so damaged may be
    // set only for a list that is not empty.
    if (damaged)
        modGeneral::ShowUserMessage(
            42, QFileInfo(path).fileName() + QStringLiteral(" is damaged: its record count (%1) is below the %2 records "
                                                            "it holds. All %2 records are kept.")
                                                 .arg(records.front().Count)
                                                 .arg(n));
    // The minimum keeps resize from growing the list with blank records.
    records.resize(std::min(n, records.size()));
    return records;
}

template <typename Record>
void writeAll(const QString &path, const std::vector<Record> &records)
{
    QByteArray all;
    for (const Record &r : records)
        all.append(r.ToBytes());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        fileError(f, path);
    // A short write skips commit, and a QSaveFile destroyed without commit drops its temporary
    // file.
    if (f.write(all) != all.size() || !f.commit())
        fileError(f, path);
}
} // namespace

void PalRecordIO(const QString &path, std::int32_t recordNumber, PaletteRecord &record, std::int16_t mode)
{
    // Tested before the open, which would otherwise create a file for a bad number.
    if (recordNumber < 1)
        orvo::raise(kBadRecordNumber, QStringLiteral("Bad record number"));
    RequireRegularFile(path);
    QFile f(path);
    // Mode 1 opens for writing too, so even a read needs write permission and leaves an empty file
    // where none was.
    if (!f.open(QIODevice::ReadWrite))
        fileError(f, path);
    // Record 1 lies at byte 0 and record 3 at 330. The cast comes before the product so that a
    // high record number cannot overflow 32 bits.
    const qint64 at = static_cast<qint64>(recordNumber - 1) * kPaletteRecordSize;
    if (mode == 1) {
        QByteArray bytes;
        // At or past the end bytes stays empty, and FromBytes fills it with zeros, as it does for
        // a short last record.
        if (at < f.size()) {
            if (!f.seek(at))
                fileError(f, path);
            bytes = f.read(kPaletteRecordSize);
            if (f.error() != QFileDevice::NoError)
                fileError(f, path);
        }
        record = PaletteRecord::FromBytes(bytes);
        return;
    }
    const QByteArray bytes = record.ToBytes();
    // A gap before a record written past the end reads as zero bytes.
    if (at > f.size() && !f.resize(at))
        fileError(f, path);
    // The flush brings out a failed write here, where it can still be raised, instead of at the
    // close.
    if (!f.seek(at) || f.write(bytes) != bytes.size() || !f.flush())
        fileError(f, path);
}

std::vector<PaletteRecord> ReadPaletteFile(const QString &path)
{
    return readAll<PaletteRecord>(path, kPaletteRecordSize);
}

std::vector<BCIRecord> ReadBciFile(const QString &path) { return readAll<BCIRecord>(path, kBciRecordSize); }

void WritePaletteFile(const QString &path, const std::vector<PaletteRecord> &records) { writeAll(path, records); }

void WriteBciFile(const QString &path, const std::vector<BCIRecord> &records) { writeAll(path, records); }

QString PaletteFileProblem(const QString &path)
{
    // The records are read only for the errors this may raise; the error's description becomes the
    // result.
    return orvo::trappedWith(
        [&] {
            ReadPaletteFile(path);
            return QString();
        },
        [](const orvo::TrappedError &e) { return e.description; });
}

std::vector<PaletteRecord> Counted(std::vector<PaletteRecord> records, const QString &path)
{
    return countedOf(std::move(records), path);
}

std::vector<BCIRecord> Counted(std::vector<BCIRecord> records, const QString &path)
{
    return countedOf(std::move(records), path);
}

std::vector<PaletteRecord> CountedPaletteRecords(const QString &path) { return Counted(ReadPaletteFile(path), path); }

std::vector<BCIRecord> CountedBciRecords(const QString &path) { return Counted(ReadBciFile(path), path); }

void RequireCountable(std::size_t records, const QString &path)
{
    // The argument is the total after the addition: 32767 passes, 32768 raises.
    if (records > static_cast<std::size_t>(kMaxRecords))
        orvo::raise(kRecordFileFull, QFileInfo(path).fileName() +
                                         QStringLiteral(" is full: a file of commands holds at most %1 records. "
                                                        "Nothing was added.")
                                             .arg(kMaxRecords));
}

void RequireRegularFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        orvo::raise(orvo::err::PathFileAccess, path + QStringLiteral(" is not a regular file."));
}

QByteArray ReadWholeFile(const QString &path, qint64 maxBytes)
{
    RequireRegularFile(path);
    QFile f(path);
    if (!f.exists())
        return {};
    if (f.size() > maxBytes)
        orvo::raise(orvo::err::PathFileAccess,
                    path + QStringLiteral(" is too large (more than %1 bytes) to be read.").arg(maxBytes));
    if (!f.open(QIODevice::ReadOnly))
        fileError(f, path);
    // Never more than the cap, even when the file grows meanwhile.
    const QByteArray all = f.read(maxBytes);
    // A failed read may also just return fewer bytes, so the error state is what tells it from a
    // short file.
    if (f.error() != QFileDevice::NoError)
        fileError(f, path);
    return all;
}

QString ComponentFileName(const QString &brand)
{
    const QString name = BrandFileStem(brand) + QStringLiteral(".bci");
    // An existing file of that name in another case is the brand's file.
    const QDir folder(ShellValues::VarnetPath);
    // An exact match skips the search. Otherwise "my_brand.BCI" is found for "My_Brand.bci"; with
    // no match at all the path returned names a file yet to be made.
    if (!folder.exists(name))
        for (const QString &file : folder.entryList(QDir::Files))
            if (file.compare(name, Qt::CaseInsensitive) == 0)
                return folder.filePath(file);
    return ShellValues::VarnetPath + QLatin1Char('/') + name;
}

} // namespace modVarnet
