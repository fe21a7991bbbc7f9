/*
 * Turns the bytes of RS-232 record files and text lists into records and lines, without throwing
 * for a bad file: the result carries a verdict or flag and a reason. Both readers go the same way:
 * lookAt judges the path, readCapped fetches at most one byte past the cap, the size is checked
 * again, and a parser that knows nothing of files does the rest. A damaged record costs its data
 * or itself and is noted in passedOver, while control characters in a name field refuse the whole
 * file.
 */
#include "app/rs232/Rs232Records.h"

#include "platform/ui/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace orvo::rs232 {

namespace {

// The slice must lie inside the bytes, so callers pass only the start of a whole record, as
// ParseRs232Records does by counting them first.
QString textField(const QByteArray &bytes, qsizetype record, int offset)
{
    return orvo::platform::fromCp1252(QByteArrayView(bytes).sliced(record + offset, rsrecord::kTextWidth));
}

// The program writes its text fields blank-padded: a control character in
// one (NUL included, or a byte the code page leaves undefined) is no file of
// this library.
bool plainText(const QByteArray &bytes, qsizetype record, int offset)
{
    const QString text = textField(bytes, record, offset);
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString numbers(const QList<qsizetype> &records)
{
    QStringList out;
    for (qsizetype r : records)
        out << QString::number(r);
    return out.join(QStringLiteral(", "));
}

// The verdict for a path before its bytes are read; Read when it may be read.
Rs232FileRead::Verdict lookAt(const QFileInfo &info, qint64 cap)
{
    // exists() follows a link, so a link whose target is gone would look missing; the second test
    // lets it fall through to NotRegular, and the user hears of it.
    if (!info.exists() && !info.isSymLink())
        return Rs232FileRead::Verdict::Missing;
    if (!info.isFile())
        return Rs232FileRead::Verdict::NotRegular;
    if (info.size() > cap)
        return Rs232FileRead::Verdict::TooLarge;
    return Rs232FileRead::Verdict::Read;
}

// The file's bytes, at most cap + 1 of them (a file that grows meanwhile is
// not read past its cap).
bool readCapped(const QString &path, qint64 cap, QByteArray &bytes, QString &reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    // The one extra byte is how callers tell a file exactly at the cap from one that has grown
    // past it.
    bytes = file.read(cap + 1);
    return true;
}

} // namespace

// The cut comes last because upper-casing can lengthen a text (a sharp s becomes SS), and the
// result must not exceed 20 characters.
QString FixRs232Name(const QString &name) { return name.trimmed().toUpper().left(kMaxRs232NameLen); }

QString WithoutControls(QString text)
{
    text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return text;
}

Rs232FileRead ParseRs232Records(const QByteArray &bytes)
{
    Rs232FileRead out;
    // Whole records only: 400 bytes give 2 records and a tail of 44. Empty input passes as a good
    // read with no record, while 1 to 177 bytes are refused.
    const qsizetype count = bytes.size() / rsrecord::kSize;
    if (!bytes.isEmpty() && count == 0) {
        out.verdict = Rs232FileRead::Verdict::NotOfLayout;
        out.reason = QStringLiteral("It holds no whole 178-byte record.");
        return out;
    }
    // A pass of its own over all records before any is built, so a file of another format is
    // refused outright and not half read. Record numbers in messages count from 1.
    for (qsizetype r = 0; r < count; ++r) {
        const qsizetype at = r * rsrecord::kSize;
        for (int offset : {rsrecord::kComponentOffset, rsrecord::kBrandOffset, rsrecord::kCommandOffset})
            if (!plainText(bytes, at, offset)) {
                out.verdict = Rs232FileRead::Verdict::NotOfLayout;
                out.reason = QStringLiteral("Record %1 holds control characters where a name belongs.").arg(r + 1);
                out.records.clear();
                return out;
            }
    }
    QSet<QString> seen;
    seen.reserve(count);
    QList<qsizetype> badLengths, repeated;
    for (qsizetype r = 0; r < count; ++r) {
        const qsizetype at = r * rsrecord::kSize;
        Rs232Record record;
        record.name = FixRs232Name(textField(bytes, at, rsrecord::kCommandOffset));
        record.brand = FixRs232Name(textField(bytes, at, rsrecord::kBrandOffset));
        record.component = FixRs232Name(textField(bytes, at, rsrecord::kComponentOffset));
        // A signed 32-bit number that need not be aligned in the buffer, which qFromLittleEndian
        // allows. For the second record it sits at 178 + 102 = 280.
        const auto length = qFromLittleEndian<std::int32_t>(bytes.constData() + at + rsrecord::kLengthOffset);
        // The range check keeps the copy inside the 100-byte data field. A length of 0 is a valid
        // command without data; -1 or 101 also leaves the data empty but is reported.
        if (length > 0 && length <= rsrecord::kDataWidth)
            record.data = bytes.mid(at + rsrecord::kDataOffset, length);
        else if (length != 0)
            badLengths << r + 1;
        // Compared after the name rule, so "Power " and "POWER" are one command and the first
        // stays. Blank names count too: a second one is left out as a repeat.
        const QString key = record.name.toCaseFolded();
        if (seen.contains(key)) {
            repeated << r + 1;
            continue;
        }
        seen.insert(key);
        out.records.push_back(std::move(record));
    }
    if (!badLengths.isEmpty())
        out.passedOver << QStringLiteral("The data length of record(s) %1 is not 0 to 100; those commands were read "
                                         "without data.")
                              .arg(numbers(badLengths));
    if (!repeated.isEmpty())
        out.passedOver << QStringLiteral("Record(s) %1 repeat the name of an earlier command and were left out.")
                              .arg(numbers(repeated));
    if (const qsizetype tail = bytes.size() % rsrecord::kSize)
        out.passedOver << QStringLiteral("Its last %1 bytes are not a whole 178-byte record and were skipped.").arg(tail);
    return out;
}

Rs232FileRead ReadRs232File(const QString &path)
{
    Rs232FileRead out;
    out.verdict = lookAt(QFileInfo(path), rsrecord::kMaxFileSize);
    switch (out.verdict) {
    case Rs232FileRead::Verdict::Missing: return out;
    case Rs232FileRead::Verdict::NotRegular: out.reason = QStringLiteral("It is not a regular file."); return out;
    case Rs232FileRead::Verdict::TooLarge:
        out.reason = QStringLiteral("It is larger than an RS-232 file of %1 commands can be.").arg(rsrecord::kMaxRecords);
        return out;
    default: break;
    }
    QByteArray bytes;
    if (!readCapped(path, rsrecord::kMaxFileSize, bytes, out.reason)) {
        out.verdict = Rs232FileRead::Verdict::Unreadable;
        return out;
    }
    // The size seen by lookAt may be out of date by the time of reading, so the bytes that arrived
    // are measured as well.
    if (bytes.size() > rsrecord::kMaxFileSize) {
        out.verdict = Rs232FileRead::Verdict::TooLarge;
        out.reason = QStringLiteral("It is larger than an RS-232 file of %1 commands can be.").arg(rsrecord::kMaxRecords);
        return out;
    }
    return ParseRs232Records(bytes);
}

QStringList Rs232ListLines(const QByteArray &bytes)
{
    // CR LF has to be the first alternative; otherwise each such line end would match twice and
    // put an empty line between two entries.
    static const QRegularExpression ends(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = orvo::platform::fromCp1252(bytes).split(ends);
    // A closing line end leaves one empty piece after the split: "A", CR LF, "B", CR LF gives A, B
    // and an empty text. Only that one goes, so blank lines further up stay, and an empty file
    // yields no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Must follow the split, since CR and LF are control characters themselves. Tabs inside a line
    // vanish too.
    for (QString &line : lines)
        line = WithoutControls(line);
    return lines;
}

Rs232ListRead ReadRs232List(const QString &path)
{
    Rs232ListRead out;
    switch (lookAt(QFileInfo(path), kMaxRs232ListSize)) {
    // Returns the defaults, ok with no lines, so a caller can't tell a missing list from an empty
    // one.
    case Rs232FileRead::Verdict::Missing: return out;
    case Rs232FileRead::Verdict::NotRegular:
        out.ok = false;
        out.reason = QStringLiteral("%1 is not a regular file.").arg(path);
        return out;
    case Rs232FileRead::Verdict::TooLarge:
        out.ok = false;
        out.reason = QStringLiteral("%1 is larger than a list can be (%2 bytes).").arg(path).arg(kMaxRs232ListSize);
        return out;
    default: break;
    }
    QByteArray bytes;
    QString why;
    if (!readCapped(path, kMaxRs232ListSize, bytes, why)) {
        out.ok = false;
        out.reason = QStringLiteral("%1 cannot be read: %2").arg(path, why);
        return out;
    }
    if (bytes.size() > kMaxRs232ListSize) {
        out.ok = false;
        out.reason = QStringLiteral("%1 is larger than a list can be (%2 bytes).").arg(path).arg(kMaxRs232ListSize);
        return out;
    }
    out.lines = Rs232ListLines(bytes);
    return out;
}

} // namespace orvo::rs232
