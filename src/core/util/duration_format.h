#pragma once
// Spans of time as the tables show them.

#include <QString>
#include <QtGlobal>

// "HH:MM:SS": whole hours (not wrapped at 24, at least two digits), then the
// minutes and seconds left over, each padded to two digits. Negative spans
// count as 0.
QString formatDuration(qint64 seconds);
