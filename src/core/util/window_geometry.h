#pragma once
// Saved window geometry, one text per display configuration.
//   key:   "display-config" + for each display "-x-y-width-height" of its visible area
//   value: "x-y-width-height" of the window (width at least 1024, height at least 768)
// Numbers are logical pixels written with at least one digit after the point
// ("1920.0", "1.5", "-1500.0").

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

struct WindowPositionAndSize {
    QPointF position;
    QSizeF size;

    bool operator==(const WindowPositionAndSize&) const = default;
    // "WindowPositionAndSize(position: Offset(x, y), size: Size(w, h))"
    QString toString() const;
};

namespace windowGeometry {
constexpr double kMinSavedWidth = 1024.0;
constexpr double kMinSavedHeight = 768.0;

// A number as the geometry texts write it: shortest form, always with a fraction.
QString formatNumber(double v);
// The key for displays with these visible areas (in the order the system lists them).
QString displayConfigurationKey(const QList<QRectF>& visibleAreas);
// The value for a window at `position` with `size` (small sizes raised to the minimum).
QString formatValue(QPointF position, QSizeF size);
// Reads a value: exactly four decimal numbers, each with an optional minus sign
// of its own, separated by single "-". Anything else, or a size that is not
// positive or is beyond any display, gives none.
std::optional<WindowPositionAndSize> parseWindowInfo(const QString& text);

// Height of the window's own title bar, which must stay on a screen.
constexpr double kTitleBarHeight = 32.0;
// How much of the title bar's width must stay on a screen to grab it.
constexpr double kTitleBarGrip = 100.0;

// Where a window of `window` geometry may go on displays with these visible
// areas (the first is the primary): no larger than the display that holds its
// title bar, and moved so that the whole title bar height and at least
// kTitleBarGrip of its width lie on that display. A window whose title bar is
// on no display is brought onto the one it overlaps most (else the primary).
QRectF keepTitleBarOnScreen(const QRectF& window, const QList<QRectF>& visibleAreas);
// The display area `keepTitleBarOnScreen` chose for `window`; an empty rectangle without displays.
QRectF displayAreaFor(const QRectF& window, const QList<QRectF>& visibleAreas);
} // namespace windowGeometry
