#include "util/filesize_formatter.h"

#include "l10n/app_language.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace {
// "1.5" as the chosen language writes it ("1,5" in French and German).
QString withDecimalSeparator(QString text) {
    const QString separator = AppLanguage::instance().applicationLocale().decimalPoint();
    if (!separator.isEmpty() && separator != QLatin1String("."))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

constexpr std::array<const char*, 9> kUnits{"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

// Rounds to `decimals` places, halves away from zero, and drops a zero fraction.
QString formatNumber(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::floor(v * scale + 0.5) / scale;
    QString text = QString::number(rounded, 'f', decimals);
    if (decimals > 0) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return withDecimalSeparator(text);
}

QString plainNumber(double v) {
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.2e18)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 17);
}
} // namespace

QString readableFileSize(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (value < 0)
        return plainNumber(value);
    if (value == 0)
        return QStringLiteral("0 B");
    if (std::isinf(value))
        return QStringLiteral("Infinity");
    int g = static_cast<int>(std::floor(std::log(value) / std::log(1024.0)));
    // Guard against rounding of the logarithms at exact powers of 1024.
    if (std::pow(1024.0, g + 1) <= value)
        ++g;
    else if (g > 0 && std::pow(1024.0, g) > value)
        --g;
    // Below one byte there is no smaller unit: stay in bytes.
    if (g < 0)
        g = 0;
    if (g >= static_cast<int>(kUnits.size()))
        g = static_cast<int>(kUnits.size()) - 1;
    const double q = value / std::pow(1024.0, g);
    const QString number = formatNumber(q, g >= 2 ? 1 : 0);
    return number + QLatin1Char(' ') + QLatin1String(kUnits[static_cast<size_t>(g)]);
}

QString readableFileSize(qint64 value) {
    if (value < 0)
        return QString::number(value);
    return readableFileSize(static_cast<double>(value));
}

QString formatBytes(qint64 bytes) {
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static constexpr std::array<const char*, 7> units{"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    // The unit index counted in integers: no logarithm can round past the table.
    size_t i = 0;
    qint64 unit = 1;
    while (i + 1 < units.size() && bytes / unit >= 1024) {
        unit *= 1024;
        ++i;
    }
    const double value = double(bytes / unit) + double(bytes % unit) / double(unit);
    return decimalText(value, 2) + QLatin1Char(' ') + QLatin1String(units[i]);
}

QString decimalText(double value, int decimals) {
    return withDecimalSeparator(QString::number(value, 'f', decimals));
}

QString capitalizeFirst(const QString& text) {
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two code units.
    const int first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}
