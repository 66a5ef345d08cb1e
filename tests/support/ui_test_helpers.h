#pragma once
// Helpers for widget tests (tests/ui only: they need the widget library):
// where pictures go, the theme in force, and the dialogs open on the dialog layer.

#include "theme/app_theme.h"
#include "view/components/dialog_host.h"

#include <QDir>
#include <QString>
#include <QWidget>

namespace uitest {

// The folder that test pictures are saved in ("grabs" under the working folder).
inline QString grabDir() {
    const QString d = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(d);
    return d;
}

inline void useTheme(bool dark) {
    ThemeNotifier::instance().setTheme(AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, {}));
}

// The open dialog with this object name, or null.
inline QWidget* openDialog(const QString& name) {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == name)
            return d;
    return nullptr;
}

} // namespace uitest
