/*
 * Turns a glyph name and a colour into a picture by wrapping the glyph's path data in a small SVG
 * document and rendering it with Qt's SVG renderer. materialIcon builds on materialPixmap, calling
 * it once per pixel ratio. Only the path table is kept between calls; the pictures are rendered
 * anew each time.
 */
#include "view/components/material_icon.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace components {
namespace {
// 24 × 24 path data of the Material Design icons.
const QHash<QString, const char*>& paths() {
    // Built on the first call and then reused. The values point to string literals, which live as
    // long as the program, so storing bare pointers is enough.
    static const QHash<QString, const char*> p{
        {QStringLiteral("search"), "M15.5 14h-.79l-.28-.27C15.41 12.59 16 11.11 16 9.5 16 5.91 13.09 3 9.5 "
                                   "3S3 5.91 3 9.5 5.91 16 9.5 16c1.61 0 "
                                   "3.09-.59 4.23-1.57l.27.28v.79l5 4.99L20.49 19l-4.99-5zm-6 0C7.01 14 5 "
                                   "11.99 5 9.5S7.01 5 9.5 5 14 7.01 14 "
                                   "9.5 11.99 14 9.5 14z"},
        {QStringLiteral("delete"),
         "M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"},
        {QStringLiteral("close"), "M19 6.41L17.59 5 12 10.59 6.41 5 5 6.41 10.59 12 5 17.59 6.41 19 12 13.41 "
                                  "17.59 19 19 17.59 13.41 12z"},
        {QStringLiteral("check"), "M9 16.17L4.83 12l-1.42 1.41L9 19 21 7l-1.41-1.41z"},
        {QStringLiteral("arrow_drop_down"), "M7 10l5 5 5-5z"},
        {QStringLiteral("info_outline"), "M11 7h2v2h-2zm0 4h2v6h-2zm1-9C6.48 2 2 6.48 2 12s4.48 10 10 10 "
                                         "10-4.48 10-10S17.52 2 12 2zm0 18c-4.41 "
                                         "0-8-3.59-8-8s3.59-8 8-8 8 3.59 8 8-3.59 8-8 8z"},
        {QStringLiteral("refresh"),
         "M17.65 6.35C16.2 4.9 14.21 4 12 4c-4.42 0-7.99 3.58-7.99 8s3.57 8 7.99 8c3.73 0 6.84-2.55 "
         "7.73-6h-2.08c-.82 2.33-3.04 4-5.65 4-3.31 0-6-2.69-6-6s2.69-6 6-6c1.66 0 3.14.69 4.22 1.78L13 "
         "11h7V4l-2.35 2.35z"},
        {QStringLiteral("add"), "M19 13h-6v6h-2v-6H5v-2h6V5h2v6h6v2z"},
        {QStringLiteral("drag_handle"), "M20 9H4v2h16V9zM4 15h16v-2H4v2z"},
        {QStringLiteral("error"), "M12 2C6.48 2 2 6.48 2 12s4.48 10 10 10 10-4.48 10-10S17.52 2 12 2zm1 15h-2v-2h2v2zm0-4h-2V7h2v6z"},
        {QStringLiteral("open_in_new"),
         "M19 19H5V5h7V3H5c-1.11 0-2 .9-2 2v14c0 1.1.89 2 2 2h14c1.1 0 2-.9 2-2v-7h-2v7zM14 3v2h3.59l-9.83 "
         "9.83 1.41 1.41L19 6.41V10h2V3h-7z"},
        {QStringLiteral("star"),
         "M12 17.27L18.18 21l-1.64-7.03L22 9.24l-7.19-.61L12 2 9.19 8.63 2 9.24l5.46 4.73L5.82 21z"},
        {QStringLiteral("star_border"),
         "M22 9.24l-7.19-.62L12 2 9.19 8.63 2 9.24l5.46 4.73L5.82 21 12 17.27 18.18 21l-1.63-7.03L22 "
         "9.24zM12 15.4l-3.76 2.27 1-4.28-3.32-2.88 4.38-.38L12 6.1l1.71 4.04 4.38.38-3.32 2.88 1 4.28L12 "
         "15.4z"},
        {QStringLiteral("folder"),
         "M10 4H4c-1.1 0-1.99.9-1.99 2L2 18c0 1.1.9 2 2 2h16c1.1 0 2-.9 2-2V8c0-1.1-.9-2-2-2h-8l-2-2z"},
    };
    return p;
}
} // namespace

QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal dpr) {
    // A name that is not in the table yields a null pointer, the default value of the hash's value
    // type.
    const char* d = paths().value(name);
    // The pixmap is sized in device pixels: size 24 at ratio 2 gives 48 × 48. Setting the ratio
    // afterwards lets the painter go on working in 24 logical units.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it is cleared before the early return: an unknown
    // name gives a transparent picture of the requested size.
    pm.fill(Qt::transparent);
    if (!d) return pm;
    // HexRgb drops the alpha channel, so the opacity travels separately as fill-opacity; an alpha
    // of 128 becomes about 0.5.
    const QByteArray svg =
        QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"") +
        color.name(QColor::HexRgb).toLatin1() + QByteArrayLiteral("\" fill-opacity=\"") +
        QByteArray::number(color.alphaF()) + QByteArrayLiteral("\" d=\"") + d +
        QByteArrayLiteral("\"/></svg>");
    QSvgRenderer renderer(svg);
    QPainter p(&pm);
    // The target is in logical units, so the 24-unit view box is scaled to size whatever the
    // ratio.
    renderer.render(&p, QRectF(0, 0, size, size));
    return pm;
}

QIcon materialIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    // For size 24 the icon holds pixmaps of 24 and 48 pixels, so it stays sharp on screens with a
    // ratio of 2.
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(materialPixmap(name, color, size, dpr));
    return icon;
}
} // namespace components
