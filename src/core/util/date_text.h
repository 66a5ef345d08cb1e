#pragma once
// Dates and times as the lists show them, in the window's locale (the default
// QLocale, which follows the language setting).

#include <QDateTime>
#include <QLocale>
#include <QString>

// `time` in local time. In English the list's own pattern (`englishPattern`,
// e.g. "MM/dd/yyyy HH:mm"); in every other language the locale's numeric date
// with the full year, then the 24-hour time, with seconds when the English
// pattern has them ("15.12.2026 23:41" in German). Empty for an invalid time.
QString listDateTimeText(const QDateTime& time, const QString& englishPattern, const QLocale& locale = QLocale());
