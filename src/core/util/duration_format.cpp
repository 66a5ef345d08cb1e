/*
 * Splits the seconds by division and remainder: 90061 gives 25, 1 and 1, written "25:01:01".
 */
#include "util/duration_format.h"

QString formatDuration(qint64 seconds) {
    const qint64 s = seconds < 0 ? 0 : seconds;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(s / 3600) + QLatin1Char(':') + two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
}
