#pragma once
// Byte counts written for people: "0 B", "1023 B", "2 KB", "1.5 MB", base 1024.

#include <QString>
#include <QtGlobal>

// Negative values are written as plain numbers ("-5"). Whole bytes and KB are
// rounded to whole numbers, larger units keep at most one decimal. Units go on
// past TB (PB, EB, ZB, YB); values between 0 and 1 are written in bytes.
QString readableFileSize(qint64 value);
QString readableFileSize(double value);
