#pragma once
// The root view of every window of the program: it applies the settings'
// theme mode, theme colour and language, holds the main page and the dialog
// layer, saves the window geometry 2 s after the last move or resize (main window
// only), and turns the window's close button into the program's close action.

#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include "util/window.h"

class QTimer;
class QVBoxLayout;
class SettingsController;
class Preferences;

class Nuvora : public QWidget {
    Q_OBJECT
public:
    explicit Nuvora(SettingsController* settings = nullptr, Preferences* prefs = nullptr, QWidget* parent = nullptr);
    ~Nuvora() override;

    // The page shown in the window (the main page); the root takes ownership.
    void setMainPage(QWidget* page);
    QWidget* mainPage() const { return m_page; }

    // The main window's tray, set up when the window is closed to it. Without
    // one (client windows, desktops without a tray) closing the main window quits.
    void setTray(WindowTray tray) { m_tray = std::move(tray); }

    // Places the window from the saved geometry (or the default) and shows it.
    bool place();

    // The debounce of the geometry save (2000 ms).
    void setSaveDebounceInterval(int ms);
    bool isSavePending() const;

signals:
    // The geometry was written to the preferences.
    void geometrySaved();
    // The theme or the language in force changed.
    void appearanceChanged();

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The theme and the language of the settings; `force` applies them again
    // also when they are the ones in force.
    void applySettings(bool force);
    void saveWindowPositionAndSize();
    Qt::Edges edgesAt(QPoint globalPos) const;

    SettingsController* m_settings;
    Preferences* m_prefs;
    WindowTray m_tray;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_page;
    QTimer* m_saveTimer = nullptr;
    bool m_placed = false;
    bool m_edgeCursor = false;
    bool m_appearanceApplied = false;
    QPalette m_appliedPalette;
    QLocale m_appliedLocale;
};

// The page shown until the main page is built: the program's name and version.
QWidget* makePlaceholderPage();
