#pragma once
// Byte counts written for people: "0 B", "1023 B", "2 KB", "1.5 MB", base 1024.
// Decimals are written with the decimal separator of the language chosen in
// the program (AppLanguage), never the system's: "1.5 MB" in English, "1,5 MB"
// in French and German.

#include <QString>
#include <QtGlobal>

// Negative values are written as plain numbers ("-5"). Whole bytes and KB are
// rounded to whole numbers, larger units keep at most one decimal. Units go on
// past TB (PB, EB, ZB, YB); values between 0 and 1 are written in bytes.
QString readableFileSize(qint64 value);
QString readableFileSize(double value);

// A byte count with two decimals in the largest unit of 1024 it reaches
// ("0 B", "1.00 B", "1023.00 B", "1.50 KB", "1.00 MB", ... TB, PB, EB).
// Decided on whole numbers; a negative count reads "0 B".
QString formatBytes(qint64 bytes);

// `value` with `decimals` decimals and the chosen language's decimal separator
// ("2.50" in English, "2,50" in French and German), without group separators.
QString decimalText(double value, int decimals);

// The text with its first character in upper case; the rest unchanged.
QString capitalizeFirst(const QString& text);
