#include "support/ui/ui_test_util.h"

#include "l10n/app_language.h"
#include "theme/window_palette.h"
#include "view/components/dialog_host.h"

#include <QDir>
#include <QTest>

namespace uitest {
QString grabDir() {
    const QString d = QDir::currentPath() + QStringLiteral("/grabs");
    QDir().mkpath(d);
    return d;
}

namespace {
// What the root view does on a change of theme: its window takes the palette,
// font and style sheet first, then the theme becomes the one in force (views
// that follow the theme redo their colours after the window's restyle).
void applyLikeRoot(const AppTheme& theme) {
    if (QWidget* window = DialogHost::instance().window())
        dressLikeRoot(window, theme);
    ThemeNotifier::instance().setTheme(theme);
}
} // namespace

void useTheme(bool dark) {
    applyLikeRoot(AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, {}));
}

void useTheme(QWidget* window, bool dark) {
    const AppTheme theme = AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, {});
    dressLikeRoot(window, theme);
    applyLikeRoot(theme);
}

void dressLikeRoot(QWidget* window) { dressLikeRoot(window, AppTheme::current()); }

void dressLikeRoot(QWidget* window, const AppTheme& theme) {
    window->setAutoFillBackground(true);
    window->setPalette(theme.palette());
    QFont f = theme.font();
    f.setPixelSize(14);
    window->setFont(f);
    window->setStyleSheet(theme.styleSheet());
    // Widgets placed in it later take its palette, as in the program's window.
    followWindowPalette(window);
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

bool closeAllDialogs() {
    // Each close may open another dialog (a question after a dialog): a
    // bounded number of rounds, then a failure rather than a test that never ends.
    constexpr int kMostCloses = 100;
    for (int i = 0; i < kMostCloses; ++i)
        if (!DialogHost::instance().closeTop())
            return true;
    QTest::qFail("dialogs still open after 100 were closed: each close opens another one", __FILE__, __LINE__);
    return false;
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
    applyLikeRoot(m_theme);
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
