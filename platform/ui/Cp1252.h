#pragma once
// The Windows-1252 code page, in which the program keeps its 8-bit texts.
#include <QByteArray>
#include <QString>

namespace orvo::platform {

// Characters without a place in the code page become "?".
QByteArray toCp1252(QStringView text);
QString fromCp1252(QByteArrayView bytes);

} // namespace orvo::platform
