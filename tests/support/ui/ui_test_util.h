#pragma once
// Helpers for view tests: where still pictures go, and the theme to draw them in.

#include "theme/app_theme.h"

#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

namespace uitest {
// The "grabs" folder under the test's working folder (made when missing).
QString grabDir();
// Makes the blue light or dark theme the one in force (the window the dialogs
// show in is restyled first, as the root view does).
void useTheme(bool dark);
// The same, restyling `window` too.
void useTheme(QWidget* window, bool dark);
// Gives `window` the palette, font and style sheet of the theme in force, as the
// root view gives its window, and makes widgets placed in it later take its
// palette, as the root view does.
void dressLikeRoot(QWidget* window);
void dressLikeRoot(QWidget* window, const AppTheme& theme);
// A shown window in the theme's palette that the dialog layer uses, with no
// answers queued; null when it could not be shown.
std::unique_ptr<QWidget> makeDialogWindow(QSize size);
// Closes every open dialog; fails the running test (and is false) when
// closing them never ends (each close opens another one).
bool closeAllDialogs();

// The rows of a picture test: light and dark ("dark"), English and German ("language").
void addThemeLanguageRows();

// Puts the theme and language of the current row of addThemeLanguageRows() in
// force, and light English back when it goes, also when a check fails.
class ThemeLanguageRow {
public:
    ThemeLanguageRow();
    ~ThemeLanguageRow();
    ThemeLanguageRow(const ThemeLanguageRow&) = delete;
    ThemeLanguageRow& operator=(const ThemeLanguageRow&) = delete;

    const AppTheme& theme() const { return m_theme; }

private:
    AppTheme m_theme;
};

// Saves a picture of `widget` as grabs/<name>-<data tag><suffix>.png.
bool saveGrab(QWidget* widget, const QString& name, const QString& suffix = {});
} // namespace uitest
