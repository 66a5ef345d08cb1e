/*
 * Draws the compare window's marks as vector shapes and packs them into icons. compareIcon() calls
 * compareImage() for each pixel ratio and state; compareImage() settles the colour for the kind
 * and then draws the shape, mostly through the helpers above it. The shapes are laid out in a
 * square of side `s`, with points given as fractions of it, so one drawing serves any size.
 * Colours are fitted to the current theme while drawing, so after a theme change the images have
 * to be made again.
 */
#include "view/compare/compare_images.h"

#include "theme/app_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <initializer_list>

namespace {

// `c` made darker (light theme) or lighter (dark theme) in small steps until
// it stands out from every surface the images are drawn on by 3:1 and a little.
QColor markColour(const QColor& c, bool dark) {
    const std::initializer_list<QColor> light{QColor(0xFF, 0xFF, 0xFF), QColor(0xEC, 0xEC, 0xEC),
                                              QColor(0xFA, 0xFA, 0xFA)};
    const std::initializer_list<QColor> darkSurfaces{QColor(0x42, 0x42, 0x42), QColor(0x2C, 0x2C, 0x2C),
                                                     QColor(0x12, 0x12, 0x12), QColor(0x57, 0x57, 0x57)};
    const auto shows = [&](const QColor& x) {
        for (const QColor& b : dark ? darkSurfaces : light)
            if (AppTheme::contrast(x, b) < 3.3)
                return false;
        return true;
    };
    float h = 0, s = 0, l = 0, a = 1;
    c.getHslF(&h, &s, &l, &a);
    QColor out = c;
    // Only the lightness moves; hue, saturation and alpha stay. A colour that already passes is
    // returned as it came. For example #9E9E9E has a lightness of about 0.62, so if it falls short
    // in the light theme the next try is 0.61. A hundred steps of 0.01 span the whole range, so
    // the loop ends even when no shade passes.
    for (int i = 0; i < 100 && !shows(out); ++i) {
        l = std::clamp(l + (dark ? 0.01f : -0.01f), 0.0f, 1.0f);
        out = QColor::fromHslF(h, s, l, a);
    }
    return out;
}

QColor baseColourOf(CompareImage kind) {
    switch (kind) {
    case CompareImage::arrowRightCopy:
    case CompareImage::arrowLeftCopy: return QColor(0x1E, 0x88, 0xE5);
    case CompareImage::equal: return QColor(0x43, 0xA0, 0x47);
    case CompareImage::equalNot: return QColor(0xFB, 0x8C, 0x00);
    case CompareImage::error: return QColor(0xE5, 0x39, 0x35);
    case CompareImage::folderLower:
    case CompareImage::folderUpper: return QColor(0xF9, 0xA8, 0x25);
    // Reached by the four find images, which share one blue.
    default: return QColor(0x42, 0x85, 0xF4);
    }
}

QColor colourOf(CompareImage kind, bool on) {
    // The grey for "off" goes through markColour() too, so a switched-off image still stands out
    // from the surfaces.
    return markColour(on ? baseColourOf(kind) : QColor(0x9E, 0x9E, 0x9E), AppTheme::current().dark);
}

// A horizontal arrow across the box, pointing right or left.
void arrow(QPainter& p, qreal s, bool right, const QColor& c) {
    QPainterPath path;
    const qreal y = s / 2;
    // For s = 20 the right arrow's shaft runs from x = 2.8 to 10.8 and is 3.6 thick, the head is
    // 10.4 high and the tip is at 18. The left arrow mirrors each x to s − x, so a change to one
    // branch needs its mirror in the other.
    const qreal head = s * 0.32;
    if (right) {
        path.moveTo(s * 0.14, y - s * 0.09);
        path.lineTo(s * 0.86 - head, y - s * 0.09);
        path.lineTo(s * 0.86 - head, y - s * 0.26);
        path.lineTo(s * 0.9, y);
        path.lineTo(s * 0.86 - head, y + s * 0.26);
        path.lineTo(s * 0.86 - head, y + s * 0.09);
        path.lineTo(s * 0.14, y + s * 0.09);
    } else {
        path.moveTo(s * 0.86, y - s * 0.09);
        path.lineTo(s * 0.14 + head, y - s * 0.09);
        path.lineTo(s * 0.14 + head, y - s * 0.26);
        path.lineTo(s * 0.1, y);
        path.lineTo(s * 0.14 + head, y + s * 0.26);
        path.lineTo(s * 0.14 + head, y + s * 0.09);
        path.lineTo(s * 0.86, y + s * 0.09);
    }
    path.closeSubpath();
    p.fillPath(path, c);
}

// The colour of a mark drawn inside a shape of colour `c`: white, or near-black
// where white would barely show (on yellow and orange).
QColor markInside(const QColor& c) {
    const QColor white(0xFF, 0xFF, 0xFF);
    const QColor black(0x21, 0x21, 0x21);
    // Comparing the two contrasts, instead of testing for certain colours, keeps this right for
    // the shades markColour() produces. A tie goes to white.
    return AppTheme::contrast(white, c) >= AppTheme::contrast(black, c) ? white : black;
}

void folder(QPainter& p, qreal s, bool down, const QColor& c) {
    QPainterPath shape;
    shape.moveTo(s * 0.08, s * 0.22);
    shape.lineTo(s * 0.4, s * 0.22);
    shape.lineTo(s * 0.48, s * 0.32);
    shape.lineTo(s * 0.92, s * 0.32);
    shape.lineTo(s * 0.92, s * 0.84);
    shape.lineTo(s * 0.08, s * 0.84);
    shape.closeSubpath();
    p.fillPath(shape, c);
    // The direction as a chevron inside the folder.
    QPen pen(markInside(c), std::max(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // The centre at 0.58 is halfway down the folder's body, which spans 0.32 to 0.84. For s = 20
    // the downward chevron runs (6, 9.4), (10, 13.8), (14, 9.4); the upward one swaps the two
    // heights.
    const qreal cx = s / 2, cy = s * 0.58, w = s * 0.2, h = s * 0.11;
    QPolygonF chevron;
    if (down)
        chevron << QPointF(cx - w, cy - h) << QPointF(cx, cy + h) << QPointF(cx + w, cy - h);
    else
        chevron << QPointF(cx - w, cy + h) << QPointF(cx, cy - h) << QPointF(cx + w, cy + h);
    p.drawPolyline(chevron);
}

// A triangle pointing right or left, with a bar at its point for the extremes.
void finder(QPainter& p, qreal s, bool right, bool bar, const QColor& c) {
    QPainterPath tri;
    // With a bar the triangle moves left by 0.08 of the side, or right when mirrored, to make room
    // for it at the point.
    const qreal x0 = bar ? s * 0.2 : s * 0.28, x1 = bar ? s * 0.7 : s * 0.78;
    if (right) {
        tri.moveTo(x0, s * 0.2);
        tri.lineTo(x1, s * 0.5);
        tri.lineTo(x0, s * 0.8);
    } else {
        tri.moveTo(s - x0, s * 0.2);
        tri.lineTo(s - x1, s * 0.5);
        tri.lineTo(s - x0, s * 0.8);
    }
    tri.closeSubpath();
    p.fillPath(tri, c);
    if (bar) {
        // This is the bar's left edge, so mirroring must also take off the width: 1 − 0.72 − 0.12
        // = 0.16. Either way a gap of 0.02 remains between the tip and the bar.
        const qreal x = right ? s * 0.72 : s * 0.16;
        p.fillRect(QRectF(x, s * 0.2, s * 0.12, s * 0.6), c);
    }
}

} // namespace

QPixmap compareImage(CompareImage kind, int size, qreal dpr, bool on) {
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colourOf(kind, on);
    const qreal s = size;
    switch (kind) {
    case CompareImage::arrowRightCopy: arrow(p, s, true, c); break;
    case CompareImage::arrowLeftCopy: arrow(p, s, false, c); break;
    case CompareImage::equal:
    case CompareImage::equalNot: {
        // The floor of 1.5 keeps the strokes visible in small images: at 10 pixels 0.12 would give
        // just 1.2. Each bar is centred on its height by taking off h / 2, and the slash of
        // equalNot uses the same thickness.
        const qreal h = std::max(1.5, s * 0.12);
        p.fillRect(QRectF(s * 0.2, s * 0.36 - h / 2, s * 0.6, h), c);
        p.fillRect(QRectF(s * 0.2, s * 0.64 - h / 2, s * 0.6, h), c);
        if (kind == CompareImage::equalNot) {
            p.setPen(QPen(c, h, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.62, s * 0.16), QPointF(s * 0.38, s * 0.84));
        }
        break;
    }
    case CompareImage::error: {
        QPainterPath tri;
        tri.moveTo(s / 2, s * 0.1);
        tri.lineTo(s * 0.94, s * 0.88);
        tri.lineTo(s * 0.06, s * 0.88);
        tri.closeSubpath();
        p.fillPath(tri, c);
        const qreal w = std::max(1.5, s * 0.1);
        // An exclamation mark: the stroke spans 0.36 to 0.64 of the height and a square dot begins
        // at 0.7, both centred and in a colour that shows on the triangle.
        p.fillRect(QRectF(s / 2 - w / 2, s * 0.36, w, s * 0.28), markInside(c));
        p.fillRect(QRectF(s / 2 - w / 2, s * 0.7, w, w), markInside(c));
        break;
    }
    case CompareImage::folderLower: folder(p, s, true, c); break;
    case CompareImage::folderUpper: folder(p, s, false, c); break;
    // The flags are direction, then bar: smaller points left, larger points right, and the two
    // extremes get the bar.
    case CompareImage::findSmallest: finder(p, s, false, true, c); break;
    case CompareImage::findSmaller: finder(p, s, false, false, c); break;
    case CompareImage::findLarger: finder(p, s, true, false, c); break;
    case CompareImage::findLargest: finder(p, s, true, true, c); break;
    }
    return pixmap;
}

QIcon compareIcon(CompareImage kind, int size, bool on) {
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(compareImage(kind, size, dpr, on), QIcon::Normal);
        // The disabled pixmap is drawn switched off whatever `on` says, so disabling a button
        // greys its image without a new icon.
        icon.addPixmap(compareImage(kind, size, dpr, false), QIcon::Disabled);
    }
    return icon;
}
