/*
 * Formats a time for display, with the caller's pattern for English and the C locale and a pattern
 * built from the locale's short date for the rest.
 */
#include "util/date_text.h"

QString listDateTimeText(const QDateTime& time, const QString& englishPattern, const QLocale& locale) {
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return QLocale::c().toString(local, englishPattern);
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // The test keeps an existing "yyyy" from being doubled; "dd.MM.yy" becomes "dd.MM.yyyy".
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    const QString clock = englishPattern.contains(QLatin1String(":ss")) ? QStringLiteral("HH:mm:ss")
                                                                        : QStringLiteral("HH:mm");
    return locale.toString(local, date + QLatin1Char(' ') + clock);
}
