/*
 * Writes and checks the 16-bit and one-byte fields of transfer tables, keeps a process-wide list
 * of the values that did not fit, and offers tables and offset lookups keyed by hexadecimal ID
 * text.
 */
#include "app/compiler/XferTableBytes.h"

#include "app/foundation/ErrorTrap.h"

#include <QString>

namespace xferbytes {

void putWord(ByteArray &bytes, std::size_t at, std::uint16_t value)
{
    // Only grows the array, filling a gap with zeros: at 3 in a 2-byte array gives 5 bytes with
    // byte 2 zero.
    if (bytes.size() < at + 2)
        bytes.resize(at + 2, 0);
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

void appendWord(ByteArray &bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

namespace {
QStringList &noted()
{
    static QStringList list;
    return list;
}
} // namespace

void overflow(const QString &text)
{
    // Noted before raising, since the raise leaves the function and a trap further up may swallow
    // it.
    noted().append(text);
    orvo::raise(orvo::err::Overflow, text);
}

void resetFailures() { noted().clear(); }

QStringList failures() { return noted(); }

void checkRecordLength(std::int64_t len, const char *table)
{
    if (len < 0 || len > 255)
        overflow(QStringLiteral("A record of %1 bytes does not fit the %2 (at most 255)").arg(len).arg(table));
}

std::uint16_t checkOffset(std::size_t offset, const char *table)
{
    if (offset > 0xFFFF)
        overflow(QStringLiteral("Offset %1 does not fit the 16-bit field of the %2").arg(offset).arg(table));
    return static_cast<std::uint16_t>(offset);
}

} // namespace xferbytes

namespace xferbytes {

std::shared_ptr<CXferOrvoTable> tableOf(std::int32_t type, const ByteArray &bytes)
{
    auto t = std::make_shared<CXferOrvoTable>();
    t->XferTblType = type;
    t->SetXferTblData(bytes);
    return t;
}

// The unsigned cast keeps a minus sign out of the key: 26 gives 1A and -1 gives FFFFFFFF.
QString idKey(std::int32_t id) { return QString::number(static_cast<std::uint32_t>(id), 16).toUpper(); }

std::uint16_t lookUp(const std::map<QString, std::uint16_t> &index, std::int32_t id, const char *what,
                     const char *table)
{
    const auto it = index.find(idKey(id));
    if (it == index.end())
        orvo::raise(orvo::err::InvalidCall, QStringLiteral("No %1 %2 in the %3").arg(what, idKey(id), table));
    return it->second;
}

} // namespace xferbytes
