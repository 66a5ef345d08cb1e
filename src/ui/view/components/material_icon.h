#pragma once
// A few glyphs of the Material Design icon set (Apache License 2.0), drawn in
// one colour at any size. Unknown names give an empty icon.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace components {
// Names: "search", "delete", "close", "check", "arrow_drop_down", "info_outline",
// "refresh", "add", "drag_handle", "error", "open_in_new", "star", "star_border", "folder".
QPixmap materialPixmap(const QString& name, const QColor& color, int size, qreal dpr = 1.0);
QIcon materialIcon(const QString& name, const QColor& color, int size = 24);
} // namespace components
