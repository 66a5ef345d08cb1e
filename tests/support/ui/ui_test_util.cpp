#include "support/ui/ui_test_util.h"

#include "theme/app_theme.h"

#include "view/components/dialog_host.h"

#include <QDir>
#include <QTest>

namespace uitest {
QString grabDir() {
    const QString d = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(d);
    return d;
}

void useTheme(bool dark) {
    ThemeNotifier::instance().setTheme(
        AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, {}));
}

std::unique_ptr<QWidget> makeDialogWindow(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->setAutoFillBackground(true);
    window->setPalette(AppTheme::current().palette());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    DialogHost::instance().attach(window.get());
    DialogHost::instance().clearAnswers();
    return window;
}

void closeAllDialogs() {
    while (DialogHost::instance().closeTop()) {
    }
}
} // namespace uitest
