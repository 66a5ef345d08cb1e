#pragma once
// The program's small line icons, named after the Material Design icons they
// stand for ("chevron_right", "sync", "content_copy" ...). Add new names to
// icons/ and ui_icons.qrc rather than drawing another set.

#include <QColor>
#include <QIcon>
#include <QString>

// The icon of that name drawn in `color` (cached per name and colour); a null
// icon for an unknown name.
QIcon uiIcon(const QString& name, const QColor& color);
// Its resource path, ":/ui_icons/<name>.svg".
QString uiIconResource(const QString& name);
