/*
 * Converts palette and component records to and from their fixed-size byte form, and reads the
 * text of component lists. Parsing cuts the bytes into records through FieldReader and rejects the
 * whole file at the first impossible code length; CountedRecords then compares the count in the
 * first record with what the records really hold. Writing runs through recordBytes, whose field
 * order recordFrom must mirror. Nothing here opens a file: problems go back as text for the caller
 * to show.
 */
#include "app/ir/palettes/IrListText.h"
#include "app/ir/palettes/IrRecords.h"

// The layouts of the IR files alone, on Qt's core: what the bytes of a
// palette, converted or component file and the text of a list hold. The
// file access and the messages are IrRecords.cpp's and modVarnetLists.cpp's.
#include "platform/ui/Cp1252.h"

#include <QFileInfo>

#include <algorithm>

namespace modVarnet {

namespace {
// Blanks, not other white space, surround the names of a list.
QString trimBlanks(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b] == QLatin1Char(' '))
        ++b;
    while (e > b && text[e - 1] == QLatin1Char(' '))
        --e;
    return text.mid(b, e - b);
}

void putInt16(QByteArray &out, std::int16_t v)
{
    // Low byte first, whatever the machine: 258 (0x0102) is written as 02 01. The unsigned copy
    // keeps a negative value's sign out of the shift.
    const auto u = static_cast<std::uint16_t>(v);
    out.append(static_cast<char>(u & 0xFF));
    out.append(static_cast<char>(u >> 8));
}

void putText(QByteArray &out, const QString &text)
{
    // Cut after the conversion, where one character is one byte, so the field has its exact width
    // and the fields behind it keep their offsets.
    QByteArray b = orvo::platform::toCp1252(text).left(kNameWidth);
    b.append(QByteArray(kNameWidth - b.size(), ' '));
    out.append(b);
}

void putCode(QByteArray &out, const ByteArray &code)
{
    // A short code is filled with zeros, unlike CodeField, which fills with blanks; a longer one
    // is cut.
    for (int i = 0; i < kCodeWidth; ++i)
        out.append(static_cast<char>(i < static_cast<int>(code.size()) ? code[static_cast<std::size_t>(i)] : 0));
}

// Reads fields in order from a record's bytes; past the end come zeros.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView bytes) : b_(bytes) {}
    // The position advances past the end too, and each missing byte reads as zero, so a truncated
    // record still yields fields of full width.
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

// What each file is called in a message.
QString kindOf(const PaletteRecord *) { return QStringLiteral("palette"); }
QString kindOf(const BCIRecord *) { return QStringLiteral("component command file"); }

QString notOfLayout(const QString &path, const QString &kind, const QString &why)
{
    // The message promises an unchanged file, so a caller has to report it before writing
    // anything.
    return QFileInfo(path).fileName() + QStringLiteral(" is not a ") + kind + QStringLiteral(" of this program (") + why +
           QStringLiteral("). The file was left unchanged.");
}

// Every record the bytes hold, or why they are not such a file.
template <typename Record>
std::vector<Record> parseAll(const QByteArray &all, int size, const QString &path, QString &problem)
{
    std::vector<Record> records;
    // An empty file is valid and holds no records; problem stays untouched, which tells it from a
    // rejected one.
    if (all.isEmpty())
        return records;
    const QString kind = kindOf(static_cast<const Record *>(nullptr));
    if (all.size() < size) {
        problem = notOfLayout(path, kind, QStringLiteral("shorter than one record"));
        return {};
    }
    // Rounds up to count a partial last record: 250 bytes at a size of 100 would give 3.
    records.reserve(static_cast<std::size_t>((all.size() + size - 1) / size));
    for (qsizetype at = 0; at < all.size(); at += size) {
        // The last slice may be shorter than a record, and sliced must not run past the end;
        // FieldReader supplies the rest as zeros.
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

bool zeros(const QString &text)
{
    // Zero characters count as nothing, blanks do not: a field padded with blanks marks its record
    // as used.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() == 0; });
}

bool holdsNothing(const ByteArray &code, std::int16_t length, std::uint8_t reserved)
{
    return length == 0 && reserved == 0 && std::all_of(code.begin(), code.end(), [](std::uint8_t b) { return b == 0; });
}

bool holdsNothing(const PaletteRecord &r)
{
    return holdsNothing(r.Code, r.Length, r.Reserved) && zeros(r.Brand) && zeros(r.Component) && zeros(r.Name);
}

bool holdsNothing(const BCIRecord &r)
{
    return holdsNothing(r.Code, r.Length, r.Reserved) && zeros(r.Component) && zeros(r.Name);
}

template <typename Record>
std::size_t countOf(const std::vector<Record> &records, bool &damaged)
{
    // The count of the first record stands for the whole file; a negative one is taken as 0.
    const std::int32_t count = records.empty() ? 0 : std::max<std::int32_t>(records.front().Count, 0);
    // The last record that holds anything but a count.
    std::size_t last = records.size();
    while (last > 0 && holdsNothing(records[last - 1]))
        --last;
    // With a count of 2 and content in the third record, damaged is set and 3 is returned, so no
    // content is dropped. With a count of 5 and three records, the result is 3 and damaged stays
    // false.
    damaged = last > static_cast<std::size_t>(count);
    return damaged ? last : std::min(records.size(), static_cast<std::size_t>(count));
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
    // Strips blanks and zero characters from both ends, since fields may be padded with either;
    // those inside the text stay.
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
    // A negative length gives an empty code, and one beyond the field is held to what the field
    // has.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(length, 0, kCodeWidth));
    return ByteArray(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(std::min(n, field.size())));
}

// An empty code is not a half; otherwise a clear kSingleFlag in the first byte decides.
bool IsToggleHalf(const ByteArray &code) { return !code.empty() && !(code[0] & kSingleFlag); }

std::vector<PaletteRecord> ParsePaletteRecords(const QByteArray &bytes, const QString &path, QString &problem)
{
    return parseAll<PaletteRecord>(bytes, kPaletteRecordSize, path, problem);
}

std::vector<BCIRecord> ParseBciRecords(const QByteArray &bytes, const QString &path, QString &problem)
{
    return parseAll<BCIRecord>(bytes, kBciRecordSize, path, problem);
}

std::size_t CountedRecords(const std::vector<PaletteRecord> &records, bool &damaged)
{
    return countOf(records, damaged);
}

std::size_t CountedRecords(const std::vector<BCIRecord> &records, bool &damaged)
{
    return countOf(records, damaged);
}

QString NotOfLayout(const QString &path, bool palette, const QString &why)
{
    // The typed null pointers just select the kindOf overload and are not dereferenced.
    return notOfLayout(path, palette ? kindOf(static_cast<const PaletteRecord *>(nullptr))
                                     : kindOf(static_cast<const BCIRecord *>(nullptr)),
                       why);
}

QString BrandFileStem(const QString &brand)
{
    // "A & B Audio" becomes "A_&_B_Audio", then "A__B_Audio" without the ampersand, and is cut to
    // "A__B_Aud". The cut comes last, so removed characters do not use up the eight places.
    QString s = CleanName(brand).trimmed();
    s.replace(QLatin1Char(' '), QLatin1Char('_'));
    for (QChar c : {QLatin1Char('@'), QLatin1Char('&'), QLatin1Char('*'), QLatin1Char(','), QLatin1Char(';')})
        s.remove(c);
    const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0)
        s = s.mid(slash + 1);
    return s.left(8);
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

QStringList SplitListLines(const QString &all)
{
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << CleanName(all.mid(from, i - from));
        // CR LF counts as one line end, and a lone CR or LF ends a line too: "a\r\nb\n" gives a
        // and b, while "a\n\nb" keeps the empty line between.
        if (c == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
    }
    // The line end after the last line makes no line of its own.
    if (from < all.size())
        lines << CleanName(all.mid(from));
    return lines;
}

QStringList ComponentNames(const QStringList &lines)
{
    QStringList names;
    for (const QString &text : lines) {
        // Blanks around the line are no part of it.
        const QString line = trimBlanks(text);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.isEmpty() || eq < 0)
            continue;
        // The word must stand directly before the first equals sign: "component= Amp" gives AMP,
        // but a blank before the sign makes the line no match.
        if (line.left(eq).toLower() == QLatin1String("component"))
            names << trimBlanks(line.mid(eq + 1)).toUpper();
    }
    return names;
}

bool IsComponentListed(const QStringList &lines, const QString &component)
{
    const QString wanted = trimBlanks(component).toUpper();
    for (const QString &line : lines) {
        const QString l = trimBlanks(line).toUpper();
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        // Follows the rules of ComponentNames, with both sides in capitals; the two must change
        // together, or a name could be listed by one and not found by the other.
        if (eq >= 0 && l.left(eq) == QLatin1String("COMPONENT") && trimBlanks(l.mid(eq + 1)) == wanted)
            return true;
    }
    return false;
}

} // namespace modVarnet
