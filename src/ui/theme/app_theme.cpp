#include "theme/app_theme.h"

#include "model/theme_color_scheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <initializer_list>

static void initFontResources() { Q_INIT_RESOURCE(fonts); }
static void initThemeResources() { Q_INIT_RESOURCE(theme); }

namespace {
QColor argb(quint32 v) { return QColor::fromRgba(v); }

double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(const QColor& c) {
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour `c` made lighter (or darker) in small steps until text in it reads on
// every one of `backgrounds` at `ratio` or more; `c` itself when it already does.
QColor readableOn(const QColor& c, std::initializer_list<QColor> backgrounds, bool lighter, double ratio = 4.8) {
    QColor out = c;
    auto reads = [&](const QColor& x) {
        for (const QColor& b : backgrounds)
            if (AppTheme::contrast(x, b) < ratio)
                return false;
        return true;
    };
    float h = 0, s = 0, l = 0, a = 1;
    c.getHslF(&h, &s, &l, &a);
    for (int i = 0; i < 100 && !reads(out); ++i) {
        l = std::clamp(l + (lighter ? 0.01f : -0.01f), 0.0f, 1.0f);
        out = QColor::fromHslF(h, s, l, a);
    }
    return out;
}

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

double AppTheme::contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

AppTheme AppTheme::create(quint32 themeColor, Brightness brightness, const QLocale& locale) {
    const ThemeColorScheme& s = themeColorSchemeFor(themeColor);
    AppTheme t;
    t.dark = brightness == Brightness::Dark;
    if (!t.dark) {
        // Primary is both a text colour on the light surfaces and the fill under
        // white text: dark enough for both.
        t.primary = readableOn(argb(s.lightPrimary), {argb(0xFFFFFFFF), argb(0xFFECECEC), argb(0xFFFAFAFA)}, false);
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
        t.focusMark = argb(0xFF212121);
    } else {
        // Primary is a text colour on the dark surfaces and the fill under dark
        // text; secondary fills strips and marks under white text.
        t.primary = readableOn(argb(s.darkPrimary),
                               {argb(0xFF424242), argb(0xFF2C2C2C), argb(0xFF121212), argb(0xFF575757)}, true);
        t.onPrimary = argb(0xFF121212);
        t.secondary = readableOn(argb(s.darkSecondary), {argb(0xFFFFFFFF)}, false);
        t.onSecondary = argb(0xFFFFFFFF);
        t.surface = argb(0xFF424242);
        t.onSurface = argb(0xFFE0E0E0);
        t.onSecondaryFixed = argb(s.darkOnSecondaryFixed);
        t.brightSurface = argb(0xFF575757);
        t.surfaceContainer = argb(0xFFBDBDBD);
        t.background = argb(0xFF121212);
        t.onBackground = argb(0xFFFFFFFF);
        t.text = argb(0xFFE0E0E0);
        t.iconColor = argb(0xFFFFFFFF);
        t.dialogBackground = argb(0xFF424242);
        t.focusMark = argb(0xFFF5F5F5);
    }
    // Error texts stand on the surfaces and on the dialog background.
    t.error = t.dark ? readableOn(argb(0xFFFF5252), {argb(0xFF424242), argb(0xFF575757)}, true)
                     : readableOn(argb(0xFFFF5252), {argb(0xFFFFFFFF), argb(0xFFECECEC)}, false);
    t.onError = t.error;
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

QString AppTheme::focusMarkRule(const QString& selector, int radius) const {
    return QStringLiteral("%1 { border: 2px solid transparent; border-radius: %2px; }"
                          "%1:focus { border-color: %3; }")
        .arg(selector)
        .arg(radius)
        .arg(css(focusMark));
}

QString AppTheme::styleSheet() const {
    initThemeResources();
    // Only what a palette cannot say: input fields, check marks, scroll bars,
    // column headers and dividers in the theme's colours.
    const QColor focus = primary;
    const QColor field = dark ? argb(0xFF2C2C2C) : argb(0xFFFFFFFF);
    const QColor border = withAlpha(text, dark ? 150 : 140);
    const QColor handle = dark ? argb(0xFF8A8A8A) : argb(0xFF9E9E9E);
    QString out = QStringLiteral(
        "QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox {"
        " border: 1px solid %1; border-radius: 4px; padding: 3px; background: %7; color: %8;"
        " selection-background-color: %9; selection-color: %10; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus {"
        " border: 1px solid %2; }"
        "QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QSpinBox:disabled, QComboBox:disabled {"
        " color: %11; }"
        "QComboBox QAbstractItemView { background: %7; color: %8; selection-background-color: %9;"
        " selection-color: %10; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }"
        "QScrollBar::handle { background: %3; border-radius: 4px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %4; }"
        "QToolTip { background: %5; color: %6; border: 1px solid %4; }")
        .arg(css(border), css(focus), css(handle), css(divider), css(surface), css(onSurface), css(field), css(text),
             css(primary), css(onPrimary), css(withAlpha(text, 120)));
    // Check boxes and radio buttons show their box before they are ticked.
    out += QStringLiteral(
        "QCheckBox::indicator, QRadioButton::indicator { width: 16px; height: 16px; border: 2px solid %1;"
        " background: %2; }"
        "QCheckBox::indicator { border-radius: 3px; }"
        "QRadioButton::indicator { border-radius: 10px; }"
        "QCheckBox::indicator:checked { background: %3; border-color: %3; image: url(%4); }"
        "QRadioButton::indicator:checked { background: %2; border: 5px solid %3; width: 10px; height: 10px; }"
        "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %5; }"
        "QCheckBox::indicator:checked:disabled { background: %5; }"
        "QCheckBox::indicator:focus, QRadioButton::indicator:focus { border-color: %3; }"
        // The boxes of list and tree rows the same way (the style's own nearly
        // vanish on a dark list); a partly ticked group shows a half-filled box.
        "QAbstractItemView::indicator { width: 14px; height: 14px; border: 2px solid %1; border-radius: 3px;"
        " background: %2; }"
        "QAbstractItemView::indicator:checked { background: %3; border-color: %3; image: url(%4); }"
        "QAbstractItemView::indicator:indeterminate { background: %6; border-color: %3; }")
        .arg(css(withAlpha(text, 200)), css(field), css(primary),
             dark ? QStringLiteral(":/theme/check_dark.svg") : QStringLiteral(":/theme/check.svg"),
             css(withAlpha(text, 90)), css(withAlpha(primary, 110)));
    // Pop-up menus are windows of their own and take no palette from the window
    // they open over: without this they stay white in the dark theme.
    out += QStringLiteral(
        "QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
        "QMenu::item { padding: 4px 22px 4px 10px; background: transparent; border: 2px solid transparent;"
        " border-radius: 4px; }"
        // The entry the keys or the pointer are on is framed in the primary
        // colour, which stands out from the menu (a tint alone barely shows).
        "QMenu::item:selected { background: %4; color: %2; border-color: %6; }"
        "QMenu::item:disabled { color: %5; }"
        "QMenu::separator { height: 1px; background: %3; margin: 4px 0; }")
        .arg(css(surface), css(onSurface), css(divider), css(withAlpha(onSurface, 30)), css(withAlpha(onSurface, 120)),
             css(primary));
    // What has the keys shows it, outlined in the focus mark: tool buttons
    // (drawn flat, tinted under the pointer), check boxes and radio buttons
    // (the whole control: a box's own border already changes when ticked).
    out += focusMarkRule(QStringLiteral("QToolButton")) +
           QStringLiteral("QToolButton { background: transparent; padding: 0px; }"
                          "QToolButton:hover { background: %1; }")
               .arg(css(withAlpha(onSurface, 30))) +
           focusMarkRule(QStringLiteral("QCheckBox")) + focusMarkRule(QStringLiteral("QRadioButton")) +
           QStringLiteral("QCheckBox, QRadioButton { padding: 1px; }");
    return out;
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
