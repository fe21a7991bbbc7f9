/*
 * Formats dates and times by the system locale for display, and separately resets the C library's
 * number format.
 */
#include "platform/ui/LocaleFormats.h"

#include <clocale>
#include <QLocale>

namespace orvo::platform {

QString longDateText(QDate date) { return QLocale::system().toString(date, QLocale::LongFormat); }

QString longTimeText(QTime time)
{
    const QLocale locale = QLocale::system();
    const QString format = locale.timeFormat(QLocale::LongFormat);
    // Drop the zone letters ("t") outside quoted text, with the blank before them.
    QString cleaned;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // The quote itself is still copied, and a doubled quote flips the flag twice, leaving it
        // as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // "HH:mm:ss t" becomes "HH:mm:ss"; a leading zone leaves a blank that trimmed() removes
        // below.
        if (!quoted && c == QLatin1Char('t')) {
            while (cleaned.endsWith(QLatin1Char(' ')))
                cleaned.chop(1);
            continue;
        }
        cleaned.append(c);
    }
    return locale.toString(time, cleaned.trimmed());
}

} // namespace orvo::platform

namespace orvo::platform {

// Touches the numeric category only, and must run after whatever sets the user's locale, or that
// would override it.
void keepCNumberFormat() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace orvo::platform
