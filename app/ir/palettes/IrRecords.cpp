#include "app/ir/palettes/IrRecords.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/modGeneral.h"
#include "app/shell/ShellValues.h"
#include "platform/ui/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace modVarnet {

namespace {
constexpr std::int32_t kBadRecordNumber = 63;

void putInt16(QByteArray &out, std::int16_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
}

void putText(QByteArray &out, const QString &text)
{
    QByteArray b = orvo::platform::toCp1252(text).left(kNameWidth);
    b.append(QByteArray(kNameWidth - b.size(), ' '));
    out.append(b);
}

void putCode(QByteArray &out, const ByteArray &code)
{
    for (int i = 0; i < kCodeWidth; ++i)
        out.append(static_cast<char>(i < static_cast<int>(code.size()) ? code[static_cast<std::size_t>(i)] : 0));
}

// Reads fields in order from a record's bytes; past the end come zeros.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView bytes) : b_(bytes) {}
    std::uint8_t byte() { return pos_ < b_.size() ? static_cast<std::uint8_t>(b_[pos_++]) : (++pos_, 0); }
    std::int16_t int16()
    {
        const std::uint16_t lo = byte();
        const std::uint16_t hi = byte();
        return static_cast<std::int16_t>(lo | (hi << 8));
    }
    QString text()
    {
        QByteArray raw;
        for (int i = 0; i < kNameWidth; ++i)
            raw.append(static_cast<char>(byte()));
        return orvo::platform::fromCp1252(raw);
    }
    ByteArray code()
    {
        ByteArray c(kCodeWidth);
        for (auto &v : c)
            v = byte();
        return c;
    }

private:
    QByteArrayView b_;
    qsizetype pos_ = 0;
};

[[noreturn]] void fileError(const QFileDevice &f, const QString &path)
{
    orvo::raise(orvo::err::PathFileAccess, f.errorString() + QStringLiteral(": ") + path);
}

// What each file is called in a message.
QString kindOf(const PaletteRecord *) { return QStringLiteral("palette"); }
QString kindOf(const BCIRecord *) { return QStringLiteral("component command file"); }

QString notOfLayout(const QString &path, const QString &kind, const QString &why)
{
    return QFileInfo(path).fileName() + QStringLiteral(" is not a ") + kind + QStringLiteral(" of this program (") + why +
           QStringLiteral("). The file was left unchanged.");
}

// Every record the bytes hold, or why they are not such a file.
template <typename Record>
std::vector<Record> parseAll(const QByteArray &all, int size, const QString &path, QString &problem)
{
    std::vector<Record> records;
    if (all.isEmpty())
        return records;
    const QString kind = kindOf(static_cast<const Record *>(nullptr));
    if (all.size() < size) {
        problem = notOfLayout(path, kind, QStringLiteral("shorter than one record"));
        return {};
    }
    records.reserve(static_cast<std::size_t>((all.size() + size - 1) / size));
    for (qsizetype at = 0; at < all.size(); at += size) {
        records.push_back(Record::FromBytes(QByteArrayView(all).sliced(at, std::min<qsizetype>(size, all.size() - at))));
        const std::int16_t length = records.back().Length;
        if (length < 0 || length > kCodeWidth) {
            problem = notOfLayout(path, kind,
                                  QStringLiteral("record %1 has a code length of %2").arg(records.size()).arg(length));
            return {};
        }
    }
    return records;
}

template <typename Record>
std::vector<Record> readAll(const QString &path, int size)
{
    const QString kind = kindOf(static_cast<const Record *>(nullptr));
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        orvo::raise(kNotARecordFile, notOfLayout(path, kind, QStringLiteral("not a regular file")));
    if (info.size() > static_cast<qint64>(kMaxRecords) * size)
        orvo::raise(kNotARecordFile, notOfLayout(path, kind, QStringLiteral("larger than %1 records").arg(kMaxRecords)));
    QString problem;
    std::vector<Record> records = parseAll<Record>(ReadWholeFile(path, static_cast<qint64>(kMaxRecords) * size), size,
                                                   path, problem);
    if (!problem.isEmpty())
        orvo::raise(kNotARecordFile, problem);
    return records;
}

template <typename Record>
std::vector<Record> countedOf(std::vector<Record> records, const QString &path, int size)
{
    const std::int32_t count = records.empty() ? 0 : std::max<std::int32_t>(records.front().Count, 0);
    // The last record that holds anything but a count.
    std::size_t last = records.size();
    const QByteArray blank(size, 0);
    for (; last > 0; --last) {
        Record r = records[last - 1];
        r.Count = 0;
        if (r.ToBytes() != blank)
            break;
    }
    if (last > static_cast<std::size_t>(count)) {
        modGeneral::ShowUserMessage(
            42, QFileInfo(path).fileName() + QStringLiteral(" is damaged: its record count (%1) is below the %2 records "
                                                            "it holds. All %2 records are kept.")
                                                 .arg(records.empty() ? 0 : records.front().Count)
                                                 .arg(last));
        records.resize(last);
        return records;
    }
    if (static_cast<std::size_t>(count) < records.size())
        records.resize(static_cast<std::size_t>(count));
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
    if (f.write(all) != all.size() || !f.commit())
        fileError(f, path);
}
} // namespace

namespace {
// Both records: the count, their text fields, the length, the code and the
// reserved byte, in that order.
template <typename Record>
QByteArray recordBytes(const Record &r, std::initializer_list<const QString *> texts, int size)
{
    QByteArray out;
    out.reserve(size);
    putInt16(out, r.Count);
    for (const QString *t : texts)
        putText(out, *t);
    putInt16(out, r.Length);
    putCode(out, r.Code);
    out.append(static_cast<char>(r.Reserved));
    return out;
}

template <typename Record>
Record recordFrom(QByteArrayView bytes, QString Record::*const *texts, std::size_t count)
{
    FieldReader in(bytes);
    Record r;
    r.Count = in.int16();
    for (std::size_t i = 0; i < count; ++i)
        r.*texts[i] = in.text();
    r.Length = in.int16();
    r.Code = in.code();
    r.Reserved = in.byte();
    return r;
}

constexpr QString PaletteRecord::*kPaletteTexts[] = {&PaletteRecord::Brand, &PaletteRecord::Component,
                                                      &PaletteRecord::Name};
constexpr QString BCIRecord::*kBciTexts[] = {&BCIRecord::Component, &BCIRecord::Name};
} // namespace

QByteArray PaletteRecord::ToBytes() const
{
    return recordBytes(*this, {&Brand, &Component, &Name}, kPaletteRecordSize);
}

PaletteRecord PaletteRecord::FromBytes(QByteArrayView bytes)
{
    return recordFrom<PaletteRecord>(bytes, kPaletteTexts, std::size(kPaletteTexts));
}

QByteArray BCIRecord::ToBytes() const { return recordBytes(*this, {&Component, &Name}, kBciRecordSize); }

BCIRecord BCIRecord::FromBytes(QByteArrayView bytes)
{
    return recordFrom<BCIRecord>(bytes, kBciTexts, std::size(kBciTexts));
}

QString RecordText(const QString &field)
{
    qsizetype from = 0, to = field.size();
    auto pad = [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0); };
    while (from < to && pad(field[from]))
        ++from;
    while (to > from && pad(field[to - 1]))
        --to;
    return field.mid(from, to - from);
}

ByteArray CodeField(const ByteArray &code)
{
    ByteArray field(code.begin(), code.begin() + std::min<std::size_t>(code.size(), kCodeWidth));
    field.resize(kCodeWidth, ' ');
    return field;
}

ByteArray CodeOf(const ByteArray &field, std::int32_t length)
{
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, kCodeWidth));
    return ByteArray(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(std::min(n, field.size())));
}

bool IsToggleHalf(const ByteArray &code) { return !code.empty() && !(code[0] & kSingleFlag); }

void PalRecordIO(const QString &path, std::int32_t recordNumber, PaletteRecord &record, std::int16_t mode)
{
    if (recordNumber < 1)
        orvo::raise(kBadRecordNumber, QStringLiteral("Bad record number"));
    RequireRegularFile(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        fileError(f, path);
    const qint64 at = static_cast<qint64>(recordNumber - 1) * kPaletteRecordSize;
    if (mode == 1) {
        QByteArray bytes;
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
    if (!f.seek(at) || f.write(bytes) != bytes.size() || !f.flush())
        fileError(f, path);
}

std::vector<PaletteRecord> ReadPaletteFile(const QString &path)
{
    return readAll<PaletteRecord>(path, kPaletteRecordSize);
}

std::vector<BCIRecord> ReadBciFile(const QString &path) { return readAll<BCIRecord>(path, kBciRecordSize); }

QString PaletteFileProblem(const QString &path)
{
    return orvo::trappedWith(
        [&] {
            ReadPaletteFile(path);
            return QString();
        },
        [](const orvo::TrappedError &e) { return e.description; });
}

std::vector<PaletteRecord> Counted(std::vector<PaletteRecord> records, const QString &path)
{
    return countedOf(std::move(records), path, kPaletteRecordSize);
}

std::vector<BCIRecord> Counted(std::vector<BCIRecord> records, const QString &path)
{
    return countedOf(std::move(records), path, kBciRecordSize);
}

std::vector<PaletteRecord> CountedPaletteRecords(const QString &path) { return Counted(ReadPaletteFile(path), path); }

std::vector<BCIRecord> CountedBciRecords(const QString &path) { return Counted(ReadBciFile(path), path); }

void RequireCountable(std::size_t records, const QString &path)
{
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
    if (f.error() != QFileDevice::NoError)
        fileError(f, path);
    return all;
}

QString CleanName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

void WritePaletteFile(const QString &path, const std::vector<PaletteRecord> &records) { writeAll(path, records); }

void WriteBciFile(const QString &path, const std::vector<BCIRecord> &records) { writeAll(path, records); }

QString BrandFileStem(const QString &brand)
{
    QString s = CleanName(brand).trimmed();
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    for (QChar c : {QLatin1Char('@'), QLatin1Char('&'), QLatin1Char('*'), QLatin1Char(','), QLatin1Char(';')})
        s.remove(c);
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        s = s.mid(slash + 1);
    return s.left(8);
}

QString ComponentFileName(const QString &brand)
{
    const QString name = BrandFileStem(brand) + QStringLiteral(".bci");
    // An existing file of that name in another case is the brand's file.
    const QDir folder(ShellValues::VarnetPath);
    if (!folder.exists(name))
        for (const QString &file : folder.entryList(QDir::Files))
            if (file.compare(name, Qt::CaseInsensitive) == 0)
                return folder.filePath(file);
    return ShellValues::VarnetPath + QLatin1Char('/') + name;
}

} // namespace modVarnet
