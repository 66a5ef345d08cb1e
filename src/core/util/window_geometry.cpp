/*
 * Writes and reads window geometry as text, and fits a window to the displays. formatNumber gives
 * keys and values one spelling of numbers, so equal geometry yields equal text, and
 * parseWindowInfo reads the layout formatValue writes. keepTitleBarOnScreen takes its target
 * display from displayAreaFor, then shrinks and moves the window to suit it.
 */
#include "util/window_geometry.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

QString WindowPositionAndSize::toString() const {
    using windowGeometry::formatNumber;
    return QStringLiteral("WindowPositionAndSize(position: Offset(%1, %2), size: Size(%3, %4))")
        .arg(formatNumber(position.x()), formatNumber(position.y()), formatNumber(size.width()),
             formatNumber(size.height()));
}

namespace windowGeometry {

QString formatNumber(double v) {
    if (v == 0.0)
        v = 0.0; // no "-0.0"
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    return s;
}

// The order of the areas is part of the key: the same displays listed in another order can give
// another key.
QString displayConfigurationKey(const QList<QRectF>& visibleAreas) {
    QString key = QStringLiteral("display-config");
    for (const QRectF& r : visibleAreas) {
        if (!r.isValid())
            continue; // a display without a visible position or size
        key += QLatin1Char('-') + formatNumber(r.x()) + QLatin1Char('-') + formatNumber(r.y()) + QLatin1Char('-') +
               formatNumber(r.width()) + QLatin1Char('-') + formatNumber(r.height());
    }
    return key;
}

QString formatValue(QPointF position, QSizeF size) {
    const double w = std::max(size.width(), kMinSavedWidth);
    const double h = std::max(size.height(), kMinSavedHeight);
    return formatNumber(position.x()) + QLatin1Char('-') + formatNumber(position.y()) + QLatin1Char('-') +
           formatNumber(w) + QLatin1Char('-') + formatNumber(h);
}

std::optional<WindowPositionAndSize> parseWindowInfo(const QString& text) {
    // The separating "-" is matched apart from a minus sign, so "-1500.0--20.0-1024.0-768.0"
    // splits into x -1500, y -20 and size 1024 by 768. Width and height take no sign.
    static const QRegularExpression re(QStringLiteral(
        "^(-?\\d{1,9}(?:\\.\\d+)?)-(-?\\d{1,9}(?:\\.\\d+)?)-(\\d{1,9}(?:\\.\\d+)?)-(\\d{1,9}(?:\\.\\d+)?)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = m.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(v[i]))
            return std::nullopt;
    }
    // A window no display could hold is not a saved window.
    constexpr double kLimit = 100000.0;
    if (v[2] <= 0 || v[3] <= 0 || v[2] > kLimit || v[3] > kLimit || std::abs(v[0]) > kLimit || std::abs(v[1]) > kLimit)
        return std::nullopt;
    return WindowPositionAndSize{QPointF(v[0], v[1]), QSizeF(v[2], v[3])};
}

QRectF displayAreaFor(const QRectF& window, const QList<QRectF>& visibleAreas) {
    QList<QRectF> areas;
    for (const QRectF& a : visibleAreas) {
        if (a.isValid())
            areas << a;
    }
    if (areas.isEmpty())
        return {};
    const QRectF bar(window.x(), window.y(), window.width(), kTitleBarHeight);
    auto overlap = [](const QRectF& a, const QRectF& b) {
        const QRectF i = a.intersected(b);
        return i.isValid() ? i.width() * i.height() : 0.0;
    };
    // -1 stands for no overlap yet. The strict > below keeps the earlier display on a tie and
    // never picks one that overlaps nothing.
    int best = -1;
    double bestArea = 0.0;
    for (int i = 0; i < areas.size(); ++i) {
        const double o = overlap(bar, areas[i]);
        if (o > bestArea) {
            bestArea = o;
            best = i;
        }
    }
    // bestArea is still 0 here, so the search starts afresh with the whole window in place of its
    // title bar.
    if (best < 0) {
        for (int i = 0; i < areas.size(); ++i) {
            const double o = overlap(window, areas[i]);
            if (o > bestArea) {
                bestArea = o;
                best = i;
            }
        }
    }
    return areas[best < 0 ? 0 : best];
}

QRectF keepTitleBarOnScreen(const QRectF& window, const QList<QRectF>& visibleAreas) {
    const QRectF area = displayAreaFor(window, visibleAreas);
    if (area.isEmpty())
        return window;
    // Cut to the display before the clamps: with grip at most w, and w at most the area's width,
    // the lower bound of x cannot pass the upper.
    const double w = std::min(window.width(), area.width());
    const double h = std::min(window.height(), area.height());
    // A title bar on no display at all comes back whole; one partly on it keeps its place.
    const QRectF bar(window.x(), window.y(), window.width(), kTitleBarHeight);
    // On an area from 0 to 1920 with w 1000, a bar at x 1900 still shows 20 pixels, so grip is 100
    // and x becomes 1820. At x 2500 the bar is off the area, grip is 1000 and x becomes 920.
    const double grip = bar.intersects(area) ? std::min(kTitleBarGrip, w) : w;
    const double x = std::clamp(window.x(), area.left() - (w - grip), area.right() - grip);
    const double y = std::clamp(window.y(), area.top(), area.bottom() - kTitleBarHeight);
    return QRectF(x, y, w, h);
}

} // namespace windowGeometry
