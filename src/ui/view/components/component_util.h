#pragma once
// Small painting helpers shared by the component views.

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QLabel;
class QMouseEvent;
class QWidget;

namespace components {
// The icon drawn in one colour (its alpha shape filled with `color`).
QPixmap tintedIcon(const QIcon& icon, const QColor& color, int size, qreal dpr = 1.0);
// A rectangle with its own radius at each corner.
QPainterPath roundedRect(const QRectF& r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
// The style sheet of a bar's icon button: no frame, a faint on-surface tint
// under the pointer or with the focus (the style's own hover is light in dark).
QString flatIconButtonStyle();
// A label that shows its text as plain text (never as rich text or a link).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Sets a widget's text colour through its palette.
void setTextColor(QWidget* w, const QColor& c);
// The buttons' click rule: a left press on an enabled widget, then a release.
// trackPress ignores the event when it does not start a click; trackRelease
// answers true when the release ends a click inside the widget.
void trackPress(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed);
bool trackRelease(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed);
} // namespace components
