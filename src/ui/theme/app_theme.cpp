#include "theme/app_theme.h"

#include "model/theme_color_scheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <cmath>

static void initFontResources() { Q_INIT_RESOURCE(fonts); }

namespace {
QColor argb(quint32 v) { return QColor::fromRgba(v); }

QString loadBundledFont() {
    initFontResources();
    QString family;
    for (const char* file : {":/fonts/Poppins-Regular.ttf", ":/fonts/Poppins-Medium.ttf", ":/fonts/Poppins-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id >= 0 && family.isEmpty()) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
    }
    return family;
}
} // namespace

QString getFontFamilyForLocale(const QLocale&) {
    // Loaded once; an empty family means the system font.
    static const QString family = loadBundledFont();
    return family.isEmpty() ? QGuiApplication::font().family() : family;
}

bool systemPrefersDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

Brightness effectiveBrightness(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::dark: return Brightness::Dark;
    case ThemeMode::light: return Brightness::Light;
    case ThemeMode::system: break;
    }
    return systemPrefersDark() ? Brightness::Dark : Brightness::Light;
}

QColor AppTheme::withAlpha(const QColor& c, int alpha) {
    QColor out = c;
    out.setAlpha(std::clamp(alpha, 0, 255));
    return out;
}

QColor AppTheme::withOpacity(const QColor& c, double opacity) {
    return withAlpha(c, static_cast<int>(std::lround(opacity * 255.0)));
}

AppTheme AppTheme::create(quint32 themeColor, Brightness brightness, const QLocale& locale) {
    const ThemeColorScheme& s = themeColorSchemeFor(themeColor);
    AppTheme t;
    t.dark = brightness == Brightness::Dark;
    if (!t.dark) {
        t.primary = argb(s.lightPrimary);
        t.onPrimary = argb(0xFFFFFFFF);
        t.secondary = argb(s.lightSecondary);
        t.onSecondary = argb(0xFF000000);
        t.surface = argb(0xFFECECEC);
        t.onSurface = argb(0xFF000000);
        t.onSecondaryFixed = argb(s.lightOnSecondaryFixed);
        t.brightSurface = argb(0xB3FFFFFF);
        t.surfaceContainer = argb(0xFFFAFAFA);
        t.background = argb(0xFFFFFFFF);
        t.onBackground = argb(0xFF000000);
        t.text = argb(0xFF000000);
        t.iconColor = argb(0xDD000000);
        t.dialogBackground = argb(0xFFECECEC);
    } else {
        t.primary = argb(s.darkPrimary);
        t.onPrimary = argb(0xFFECECEC);
        t.secondary = argb(s.darkSecondary);
        t.onSecondary = argb(0xFFFFFFFF);
        t.surface = argb(0xFF424242);
        t.onSurface = argb(0xFFE0E0E0);
        t.onSecondaryFixed = argb(s.darkOnSecondaryFixed);
        t.brightSurface = argb(0xFF757575);
        t.surfaceContainer = argb(0xFFBDBDBD);
        t.background = argb(0xFF121212);
        t.onBackground = argb(0xFFFFFFFF);
        t.text = argb(0xFFE0E0E0);
        t.iconColor = argb(0xFFFFFFFF);
        t.dialogBackground = argb(0xFF424242);
    }
    t.error = argb(0xFFFF5252);
    t.onError = argb(0xFFFF5252);
    t.divider = argb(0xFFBDBDBD);
    t.fontFamily = getFontFamilyForLocale(locale);
    return t;
}

QPalette AppTheme::palette() const {
    QPalette p;
    const QColor muted = withAlpha(text, 150);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, background);
        p.setColor(g, QPalette::WindowText, g == QPalette::Disabled ? muted : onBackground);
        p.setColor(g, QPalette::Base, dark ? argb(0xFF2C2C2C) : argb(0xFFFFFFFF));
        p.setColor(g, QPalette::AlternateBase, surface);
        p.setColor(g, QPalette::Text, g == QPalette::Disabled ? muted : text);
        p.setColor(g, QPalette::PlaceholderText, muted);
        p.setColor(g, QPalette::Button, surface);
        p.setColor(g, QPalette::ButtonText, g == QPalette::Disabled ? muted : onSurface);
        p.setColor(g, QPalette::BrightText, onPrimary);
        p.setColor(g, QPalette::Highlight, primary);
        p.setColor(g, QPalette::HighlightedText, onPrimary);
        p.setColor(g, QPalette::ToolTipBase, surface);
        p.setColor(g, QPalette::ToolTipText, onSurface);
        p.setColor(g, QPalette::Link, primary);
        p.setColor(g, QPalette::LinkVisited, secondary);
        p.setColor(g, QPalette::Light, dark ? argb(0xFF616161) : argb(0xFFFFFFFF));
        p.setColor(g, QPalette::Midlight, dark ? argb(0xFF555555) : argb(0xFFF5F5F5));
        p.setColor(g, QPalette::Mid, divider);
        p.setColor(g, QPalette::Dark, dark ? argb(0xFF212121) : argb(0xFF9E9E9E));
        p.setColor(g, QPalette::Shadow, argb(0xFF000000));
    }
    return p;
}

namespace {
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}
} // namespace

QString AppTheme::styleSheet() const {
    // Only what a palette cannot say: input borders, scroll bars, dividers.
    const QColor focus = dark ? secondary : primary;
    return QStringLiteral(
               "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {"
               " border: 1px solid %1; border-radius: 4px; padding: 3px; }"
               "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {"
               " border: 1px solid %2; }"
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
               "QScrollBar::handle { background: %3; border-radius: 4px; min-height: 24px; min-width: 24px; }"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
               "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %4; }"
               "QToolTip { background: %5; color: %6; border: 1px solid %4; }")
        .arg(css(withAlpha(text, 150)), css(focus), css(withAlpha(secondary, 150)), css(divider), css(surface),
             css(onSurface));
}

QFont AppTheme::font(int pointSize) const {
    QFont f(fontFamily);
    if (pointSize > 0)
        f.setPointSize(pointSize);
    return f;
}

ThemeNotifier& ThemeNotifier::instance() {
    static ThemeNotifier* n = new ThemeNotifier;
    return *n;
}

ThemeNotifier::ThemeNotifier() : m_theme(AppTheme::create(settings::kMaterialBlue, Brightness::Light, QLocale())) {}

void ThemeNotifier::setTheme(const AppTheme& theme) {
    m_theme = theme;
    emit changed();
}

const AppTheme& AppTheme::current() { return ThemeNotifier::instance().theme(); }
