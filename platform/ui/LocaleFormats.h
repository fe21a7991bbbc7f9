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
