/*
 * Keeps a file of fixed 46-byte records up to date, one record at a time or as a whole. X10Rec
 * turns itself into the bytes of the file and back, and CMarrekFile works out a record's place
 * from its number. Append and DeleteItem go through X10RecRWRecord; because the item count sits
 * inside record 1, they move the data first, read record 1 again and write the count last. Items
 * and SortX10File take the whole file in through readAll instead, and SortX10File then writes a
 * new one.
 */
#include "app/ir/library/MarrekFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

#include "platform/ui/Cp1252.h"

namespace orvo::ir {

namespace {

constexpr int kSize = X10Rec::kSize;

// Lowest byte first, whatever the byte order of the machine: 450 in four bytes becomes C2 01 00
// 00. The buffer must already reach to at + width.
void putLe(QByteArray &b, int at, std::uint32_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The step through unsigned char keeps a byte of 0x80 or more from being sign-extended, which
// would set the higher bits of the result.
std::uint32_t getLe(const QByteArray &b, int at, int width)
{
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return v;
}

// The count is signed: the bytes FF FF give -1, and the loops over 1 to Count then do nothing.
std::int16_t countOf(const QByteArray &record) { return static_cast<std::int16_t>(getLe(record, 0, 2)); }

} // namespace

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

QByteArray X10Rec::ToBytes() const
{
    QByteArray b(kSize, '\0');
    putLe(b, 0, static_cast<std::uint16_t>(Count), 2);
    b[2] = static_cast<char>(Kind);
    b[3] = static_cast<char>(SceneNumber);
    b[4] = static_cast<char>(House);
    b[5] = static_cast<char>(Unit);
    for (int i = 0; i < 4; ++i) {
        b[6 + i] = static_cast<char>(Member[static_cast<std::size_t>(i)]);
        b[10 + i] = static_cast<char>(Level[static_cast<std::size_t>(i)]);
    }
    // PadName cuts or fills to 20 characters, which at one byte each take offsets 14 to 33, just
    // short of Version at 34.
    const QByteArray name = orvo::platform::toCp1252(PadName(Name));
    std::copy(name.begin(), name.end(), b.begin() + 14);
    putLe(b, 34, static_cast<std::uint32_t>(Version), 4);
    putLe(b, 38, static_cast<std::uint32_t>(Reserved1), 4);
    putLe(b, 42, static_cast<std::uint32_t>(Reserved2), 4);
    return b;
}

void X10Rec::FromBytes(const QByteArray &bytes)
{
    // The present values are laid down first and the buffer copied over them. A buffer of 14 bytes
    // thus replaces everything up to Level and leaves the name and the numbers after it; bytes
    // past 46 are ignored.
    QByteArray b = ToBytes();
    std::copy(bytes.begin(), bytes.begin() + std::min<qsizetype>(bytes.size(), kSize), b.begin());
    Count = countOf(b);
    Kind = static_cast<std::uint8_t>(b[2]);
    SceneNumber = static_cast<std::uint8_t>(b[3]);
    House = static_cast<std::uint8_t>(b[4]);
    Unit = static_cast<std::uint8_t>(b[5]);
    for (int i = 0; i < 4; ++i) {
        Member[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b[6 + i]);
        Level[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b[10 + i]);
    }
    Name = orvo::platform::fromCp1252(QByteArrayView(b).sliced(14, kNameWidth));
    Version = static_cast<std::int32_t>(getLe(b, 34, 4));
    Reserved1 = static_cast<std::int32_t>(getLe(b, 38, 4));
    Reserved2 = static_cast<std::int32_t>(getLe(b, 42, 4));
}

QString X10Rec::PadName(const QString &name)
{
    return name.left(kNameWidth).leftJustified(kNameWidth, QLatin1Char(' '));
}

std::uint8_t &X10Rec::MemberOf(std::int32_t scene)
{
    if (scene < 1 || scene > 4)
        throw std::out_of_range("scene number");
    return Member[static_cast<std::size_t>(scene - 1)];
}

std::uint8_t &X10Rec::LevelOf(std::int32_t scene)
{
    if (scene < 1 || scene > 4)
        throw std::out_of_range("scene number");
    return Level[static_cast<std::size_t>(scene - 1)];
}

// Each part is masked to its width, so a larger value loses its upper bits instead of spilling
// into its neighbour. Record 3, unit 4, house 2, kind 7, scene 0 give 0x07240003.
std::uint32_t MakeItemTag(std::int32_t record, std::int32_t unit, std::int32_t house, std::int32_t kind,
                          std::int32_t scene)
{
    return (static_cast<std::uint32_t>(record) & 0xFFFF) | ((static_cast<std::uint32_t>(unit) & 0xF) << 16) |
           ((static_cast<std::uint32_t>(house) & 0xF) << 20) | ((static_cast<std::uint32_t>(kind) & 0xF) << 24) |
           ((static_cast<std::uint32_t>(scene) & 0xF) << 28);
}

namespace {
// A path where nothing exists passes too, as opening for reading and writing can then create the
// file.
bool isFileOrNothing(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}
} // namespace

void CMarrekFile::report(const char *text) const
{
    if (m_report)
        m_report(QString::fromLatin1(text));
}

bool CMarrekFile::X10RecRWRecord(std::int16_t n, X10Rec &record, std::uint8_t mode)
{
    const char *kProc = "Marrek X10RecRWRecord";
    if (n < 1 || m_path.isEmpty()) {
        report(kProc);
        return false;
    }
    // Both modes open for reading and writing, so even a read needs write permission and creates a
    // missing file as an empty one.
    QFile f(m_path);
    // A pipe or device would hold the editor for ever.
    if (!isFileOrNothing(m_path) || !f.open(QIODevice::ReadWrite)) {
        report(kProc);
        return false;
    }
    const qint64 at = static_cast<qint64>(n - 1) * kSize;
    bool ok = f.seek(at);
    if (ok && mode == kRead) {
        if (at < f.size())
            record.FromBytes(f.read(kSize));
    } else if (ok) {
        if (n == 1)
            record.Version = X10Rec::kVersion;
        ok = f.write(record.ToBytes()) == kSize;
    }
    // Closing flushes what write may only have buffered, so the error is tested after it.
    f.close();
    if (!ok || f.error() != QFileDevice::NoError) {
        report(kProc);
        return false;
    }
    return true;
}

X10Rec CMarrekFile::Read(std::int32_t n)
{
    X10Rec r;
    X10RecRWRecord(static_cast<std::int16_t>(n), r, kRead);
    return r;
}

std::int32_t CMarrekFile::Count() { return Read(1).Count; }

bool CMarrekFile::CreateMrkFile()
{
    X10Rec empty;
    return Write(1, empty);
}

bool CMarrekFile::Append(X10Rec item)
{
    X10Rec head = Read(1);
    const std::int32_t n = head.Count;
    // The count is a signed 16-bit field, which limits a file to 32767 items. This refusal is not
    // reported.
    if (n + 1 > 0x7FFF)
        return false;
    if (!Write(n + 1, item))
        return false;
    // Record 1 is read again because in a file without items the write above has just put the new
    // item there, and the earlier head would overwrite it.
    head = Read(1);
    head.Count = static_cast<std::int16_t>(n + 1);
    return Write(1, head);
}

bool CMarrekFile::DeleteItem(std::int32_t p)
{
    const std::int32_t n = Count();
    // With four items and p = 2, record 3 moves to 2 and record 4 to 3; the old record 4 stays in
    // the file uncounted. For p = n nothing moves. p has to lie in 1 to Count.
    for (std::int32_t i = p; i <= n - 1; ++i) {
        X10Rec r = Read(i + 1);
        if (!Write(i, r))
            return false;
    }
    // When p is 1, record 2 may have been copied over the header together with its own Count
    // field; n, read before the loop, puts the right count back.
    X10Rec head = Read(1);
    head.Count = static_cast<std::int16_t>(n - 1);
    return Write(1, head);
}

bool CMarrekFile::readAll(QByteArray &bytes) const
{
    QFile f(m_path);
    // A missing file counts as an empty one, not as a failure.
    if (!f.exists()) {
        bytes.clear();
        return true;
    }
    // Every record a 16-bit count can number, and one left over.
    const qint64 most = static_cast<qint64>(INT16_MAX + 1) * X10Rec::kSize;
    if (!isFileOrNothing(m_path) || f.size() > most || !f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.read(most);
    return f.error() == QFileDevice::NoError;
}

std::vector<X10Rec> CMarrekFile::Items()
{
    std::vector<X10Rec> out;
    QByteArray bytes;
    if (!readAll(bytes)) {
        report("Marrek X10RecRWRecord");
        return out;
    }
    X10Rec head;
    head.FromBytes(bytes.left(kSize));
    const std::int32_t count = head.Count;
    const std::int32_t present = static_cast<std::int32_t>(bytes.size() / kSize);
    for (std::int32_t r = 1; r <= count; ++r) {
        X10Rec rec;
        // A file of 60 bytes holds one whole record. Record 2 takes the 14 bytes left over (92 -
        // 60 = 32, under 46), and record 3 keeps its defaults (138 - 60 = 78).
        if (r <= present)
            rec.FromBytes(bytes.mid(static_cast<qsizetype>(r - 1) * kSize, kSize));
        else if (r * kSize - bytes.size() < kSize)
            rec.FromBytes(bytes.mid(static_cast<qsizetype>(r - 1) * kSize));
        out.push_back(rec);
    }
    return out;
}

std::vector<X10Rec> CMarrekFile::Compacted(const std::vector<X10Rec> &items)
{
    // Scenes and modules are sorted apart because their second key differs. A record that fits
    // neither test, such as one with a blank name, drops out.
    std::vector<X10Rec> scenes, modules;
    for (const X10Rec &r : items) {
        const bool named = !TrimBlanks(r.Name).isEmpty();
        if (IsX10Scene(r.Kind) && named && r.House <= 15 && r.SceneNumber <= 4)
            scenes.push_back(r);
        else if (IsX10Module(r.Kind) && named && r.Unit <= 15 && r.House <= 15)
            modules.push_back(r);
    }
    // Stable: equal keys keep their file order.
    std::stable_sort(scenes.begin(), scenes.end(), [](const X10Rec &a, const X10Rec &b) {
        return a.House != b.House ? a.House < b.House : a.SceneNumber < b.SceneNumber;
    });
    std::stable_sort(modules.begin(), modules.end(), [](const X10Rec &a, const X10Rec &b) {
        return a.House != b.House ? a.House < b.House : a.Unit < b.Unit;
    });
    scenes.insert(scenes.end(), modules.begin(), modules.end());
    return scenes;
}

bool CMarrekFile::SortX10File()
{
    const char *kProc = "Marrek Form_QueryUnload";
    if (m_path.isEmpty())
        return true;
    QByteArray bytes;
    if (!readAll(bytes)) {
        // An unreadable file is left alone rather than replaced by nothing.
        report(kProc);
        return false;
    }
    X10Rec head;
    head.FromBytes(bytes.left(kSize));
    std::vector<QByteArray> kept;
    if (head.Count > 0) {
        std::vector<X10Rec> items;
        std::vector<QByteArray> raw;
        for (std::int32_t r = 1; r <= head.Count; ++r) {
            QByteArray b = bytes.mid(static_cast<qsizetype>(r - 1) * kSize, kSize);
            // Fills a record cut off by the end of the file up to 46 bytes, so that the records
            // joined below stay aligned.
            b.append(QByteArray(kSize - b.size(), '\0'));
            X10Rec rec;
            rec.FromBytes(b);
            // Compacted returns parsed records; this index leads back to the original bytes, which
            // are written out with their own Reserved1. It works only as long as Compacted leaves
            // the field alone.
            rec.Reserved1 = static_cast<std::int32_t>(raw.size()); // remembers the raw record
            items.push_back(rec);
            raw.push_back(b);
        }
        for (const X10Rec &r : Compacted(items))
            kept.push_back(raw[static_cast<std::size_t>(r.Reserved1)]);
    }
    QByteArray out;
    if (kept.empty()) {
        X10Rec empty;
        empty.Version = X10Rec::kVersion;
        out = empty.ToBytes();
    } else {
        for (const QByteArray &b : kept)
            out += b;
        // Whichever record came first is now the header, so its bytes receive the count and
        // version. Count fields in later records are not used as the item count.
        putLe(out, 0, static_cast<std::uint16_t>(kept.size()), 2);
        putLe(out, 34, static_cast<std::uint32_t>(X10Rec::kVersion), 4);
    }
    // Leaving without a commit drops the temporary file and keeps the old one.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit()) {
        report(kProc);
        return false;
    }
    return true;
}

} // namespace orvo::ir
