#pragma once
// What every step of the conversion shares: its log texts and the few
// engine calls on the older database that the row reader does not make.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvo::convert::convertsupport {

inline constexpr const char *kModule = "OrvoTovrin.CFennetFileImport";

inline QByteArray proc(const char *operation)
{
    return QByteArray(kModule) + '.' + operation;
}

// The number of rows of older table n (or of a select) meeting the
// condition. Raises on an engine failure.
std::int32_t RowCount(std::int32_t handle, const QString &condition);

} // namespace orvo::convert::convertsupport
