#pragma once
// The light and the dark theme: colour roles built from the chosen theme colour,
// turned into a palette and a small style sheet. Views name colours by role
// (AppTheme::current().primary ...) and never hard-code them.

#include "controller/provider/settings_controller.h"
#include "model/global.h"

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QObject>
#include <QPalette>
#include <QString>

struct AppTheme {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor onSecondaryFixed;
    QColor brightSurface;
    QColor surfaceContainer;
    QColor background;
    QColor onBackground;
    QColor divider;
    QColor text;        // the theme's text colour: black, or grey 300 in the dark theme
    QColor iconColor;   // the theme's icon colour
    QColor dialogBackground;
    // The keyboard's focus mark: near-black in the light theme, near-white in
    // the dark one, at least 3:1 against every surface of the theme.
    QColor focusMark;
    QString fontFamily;

    bool operator==(const AppTheme&) const = default;

    // The theme for a theme colour (32-bit ARGB; an unknown colour gives the blue
    // scheme), a brightness and a locale.
    static AppTheme create(quint32 themeColor, Brightness brightness, const QLocale& locale);

    QPalette palette() const;
    QString styleSheet() const;
    // The focus mark of the widgets `selector` picks, for a style sheet: a
    // 2-pixel outline in focusMark round the widget while it has the keys,
    // transparent (the same room taken) while it has not. A widget with a
    // style sheet of its own sets its border through this rule (its own rules
    // win over the window's), and adds none of its own after it.
    QString focusMarkRule(const QString& selector, int radius = 4) const;
    QFont font(int pointSize = -1) const;

    // The colour with its alpha channel set to `alpha` of 255, or to `opacity` × 255 rounded.
    static QColor withAlpha(const QColor& c, int alpha);
    static QColor withOpacity(const QColor& c, double opacity);
    // The contrast ratio of two colours (1 to 21; alpha is not looked at).
    static double contrast(const QColor& a, const QColor& b);

    // The theme in force in this process (light blue until a root view sets one).
    static const AppTheme& current();
};

// The font family of the interface: "Poppins" (bundled, SIL Open Font License)
// for every locale; the system font when the bundled one cannot be loaded.
QString getFontFamilyForLocale(const QLocale& locale);

// Whether the system's own colour scheme is dark, judged by the lightness of the
// platform palette's window colour (Qt 6.4 has no direct query).
bool systemPrefersDark();

// The brightness a theme mode gives now (system: the system's scheme).
Brightness effectiveBrightness(ThemeMode mode);

// Holds the process's current theme and tells views when it is replaced.
class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& instance();
    const AppTheme& theme() const { return m_theme; }
    void setTheme(const AppTheme& theme);

signals:
    void changed();

private:
    ThemeNotifier();
    AppTheme m_theme;
};
