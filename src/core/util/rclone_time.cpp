/*
 * Shortens the fraction of a time text, then lets Qt parse it.
 */
#include "util/rclone_time.h"

QDateTime rcloneTime(const QString& text) {
    QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        qsizetype end = dot + 1;
        while (end < t.size() && t[end].isDigit())
            ++end;
        // Whatever follows the digits, such as the zone, is kept: "13.620695Z" becomes "13.620Z".
        t = t.left(qMin(end, dot + 4)) + t.mid(end);
    }
    return QDateTime::fromString(t, Qt::ISODateWithMs);
}

QDateTime rcloneTime(const std::optional<QString>& text) {
    return text ? rcloneTime(*text) : QDateTime();
}
