#include "support/ui/ui_test_util.h"

#include "l10n/app_language.h"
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
    // The window the dialogs show in follows, as the root view's does.
    if (QWidget* window = DialogHost::instance().window())
        dressLikeRoot(window);
}

void dressLikeRoot(QWidget* window) {
    const AppTheme& theme = AppTheme::current();
    window->setAutoFillBackground(true);
    window->setPalette(theme.palette());
    QFont f = theme.font();
    f.setPixelSize(14);
    window->setFont(f);
    window->setStyleSheet(theme.styleSheet());
}

std::unique_ptr<QWidget> makeDialogWindow(QSize size) {
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->setAutoFillBackground(true);
    dressLikeRoot(window.get());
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

void addThemeLanguageRows() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    QTest::newRow("light-en") << false << "en";
    QTest::newRow("dark-en") << true << "en";
    QTest::newRow("light-de") << false << "de";
    QTest::newRow("dark-de") << true << "de";
}

ThemeLanguageRow::ThemeLanguageRow() {
    QFETCH(bool, dark);
    QFETCH(QString, language);
    AppLanguage::instance().setApplicationLocale(QLocale(language));
    m_theme = AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, QLocale(language));
    ThemeNotifier::instance().setTheme(m_theme);
    if (QWidget* window = DialogHost::instance().window())
        dressLikeRoot(window);
}

ThemeLanguageRow::~ThemeLanguageRow() {
    AppLanguage::instance().setApplicationLocale(QLocale(QStringLiteral("en_US")));
    useTheme(false);
}

bool saveGrab(QWidget* widget, const QString& name, const QString& suffix) {
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    return widget->grab().save(grabDir() + u'/' + name + u'-' + tag + suffix + QStringLiteral(".png"));
}
} // namespace uitest
