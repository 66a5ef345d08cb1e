#pragma once
// Small painting helpers shared by the component views.

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <functional>

class QAbstractButton;
class QHeaderView;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPainter;
class QWidget;

namespace components {
// The icon drawn in one colour (its alpha shape filled with `color`).
QPixmap tintedIcon(const QIcon& icon, const QColor& color, int size, qreal dpr = 1.0);
// A rectangle with its own radius at each corner.
QPainterPath roundedRect(const QRectF& r, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);
// The style sheet of a bar's icon button: no frame, a faint on-surface tint
// under the pointer (the style's own hover is light in dark), the theme's
// focus mark (AppTheme::focusMarkRule) while it has the keys.
QString flatIconButtonStyle();
// The same with a pixel more room round the icon, for an icon button on a dialog.
QString outlinedIconButtonStyle();
// A label that shows its text as plain text (never as rich text or a link).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// Sets a widget's text colour through its palette.
void setTextColor(QWidget* w, const QColor& c);
// Sets a widget's style sheet unless it already has that one: setting a style
// sheet restyles the widget and every widget inside it, also when it is the same.
void setStyleSheetOnce(QWidget* w, const QString& sheet);

// Draws a table's or tree's column titles in the theme's colours, now and after
// every change of theme: under the window's style sheet (which reaches the
// widgets' palettes) the toolkit's own header bar comes out black, its titles
// black on it.
void themeHeader(QHeaderView* header);
// The buttons' click rule: a left press on an enabled widget, then a release.
// trackPress ignores the event when it does not start a click; trackRelease
// answers true when the release ends a click inside the widget.
void trackPress(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed);
bool trackRelease(QWidget* w, QMouseEvent* e, bool enabled, bool* pressed);

// The keyboard focus mark of a painted control: a 2-pixel outline just inside
// `r`, in `color` (a colour that stands out from the control's background).
void paintFocusRing(QPainter& p, const QRectF& r, qreal radius, const QColor& color);
// The focus mark's colour over the theme's surfaces (AppTheme::focusMark).
QColor focusRingColor();

// Tells assistive technology that a painted button is a page tab of a tab strip
// (role, its selected state from the property "selected", the press action and,
// when its property "closable" is set, a close action through its slot
// requestClose()). A widget that is no button is pressed with the Space key.
void markAsPageTab(QWidget* tab);

// Keys shared by the painted buttons: Return and Enter press the button as Space
// does; in a tab strip (`strip`), Left and Right move the focus to the
// neighbouring tab. True when the key was used.
bool handleButtonKey(QAbstractButton* button, QKeyEvent* e, bool strip);
// Return and Enter press the focused button of every kind (painted buttons,
// tool buttons, check boxes and links), as Space does and as push buttons do
// in dialogs. Installed once for the whole application; later calls do nothing.
void pressFocusedButtonsWithReturn();
// Runs a button's action. Strips and rows rebuild their buttons when one is
// pressed: when the pressed button had the keyboard focus, the focus then moves
// to the new button of the same name, unless the action opened a dialog.
void runKeepingFocus(QAbstractButton* button, const std::function<void()>& action);

// The tooltip of `w` shows only once the pointer has rested on it for `ms`
// milliseconds (the toolkit's own wait is shorter).
void delayToolTip(QWidget* w, int ms);

// The first control of `container` in Tab order that the keyboard can reach
// (shown, enabled, taking Tab; a scroll area is no control, its fields are), or null.
QWidget* firstFieldIn(QWidget* container);
} // namespace components
