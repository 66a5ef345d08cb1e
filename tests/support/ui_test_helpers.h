#pragma once
// Helpers for widget tests (tests/ui only: they need the widget library):
// where pictures go, the theme in force, and the dialogs open on the dialog layer.

#include "support/ui/ui_test_util.h"
#include "view/components/dialog_host.h"

#include <QString>
#include <QWidget>

namespace uitest {

// The open dialog with this object name, or null.
inline QWidget* openDialog(const QString& name) {
    for (QWidget* d : DialogHost::instance().openDialogs())
        if (d->objectName() == name)
            return d;
    return nullptr;
}

} // namespace uitest
