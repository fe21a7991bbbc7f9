#pragma once
// The user's long date and long time forms, as Windows' regional settings
// give them for display.
#include <QDate>
#include <QString>
#include <QTime>

namespace orvo::platform {

QString longDateText(QDate date);
// The locale's long time form without a time zone, which Windows' long time
// format does not show.
QString longTimeText(QTime time);

} // namespace orvo::platform

namespace orvo::platform {

// The C library's numbers back to the "C" form after QApplication set the
// user's locale: the engine writes and reads numbers with printf and
// strtod, and a decimal comma would change what it stores.
void keepCNumberFormat();

} // namespace orvo::platform
