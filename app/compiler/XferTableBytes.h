#pragma once
// Byte helpers shared by the eight-zone table builders: 16-bit numbers go
// high byte first, and a value that does not fit its field stops the build
// with an error naming the table instead of being cut.
#include "app/foundation/ByteArray.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace xferbytes {

void putWord(ByteArray &bytes, std::size_t at, std::uint16_t value);
void appendWord(ByteArray &bytes, std::uint16_t value);
// Raises Overflow with the text, after noting it among the build's failures.
[[noreturn]] void overflow(const QString &text);
// The fit failures noted since the last reset: a build that met one must not
// go out, even though each builder logs and carries on.
void resetFailures();
QStringList failures();

// Raises (Overflow, naming the table) for a record above 255 bytes or a negative length.
void checkRecordLength(std::int64_t len, const char *table);
// Raises (Overflow, naming the table) for an offset that needs more than 16 bits.
std::uint16_t checkOffset(std::size_t offset, const char *table);

} // namespace xferbytes

#include "app/compiler/CXferOrvoTable.h"

#include <QString>

#include <map>
#include <memory>

namespace xferbytes {

// A new transfer table holding a copy of the bytes.
std::shared_ptr<CXferOrvoTable> tableOf(std::int32_t type, const ByteArray &bytes);
// Upper-case hexadecimal text of an ID, the key of every offset index.
QString idKey(std::int32_t id);
// The offset under the ID's key; raises (naming the table) when it is missing.
std::uint16_t lookUp(const std::map<QString, std::uint16_t> &index, std::int32_t id, const char *what,
                     const char *table);

} // namespace xferbytes
