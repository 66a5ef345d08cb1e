/*
 * Runs the program's top window around one exchangeable page. Settings changes go through
 * applySettings, which works out the theme, compares it with what was applied last and restyles
 * only on a difference. Moves, resizes and state changes start a timer that saves the geometry,
 * but only after place() has restored the old one. Closing is not done by the window itself; it is
 * handed to two asynchronous steps that use the tray. An event filter on the application watches
 * for system colour changes and for the mouse at the edges of a frameless window.
 */
#include "view/root/nuvora.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "theme/app_theme.h"
#include "theme/window_palette.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/rich_text_alert_dlg.h"
#include "util/window.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/dialog_host.h"

#include <QCloseEvent>
#include <QCoroTask>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {
// Kept per process, not per window, so that the theme mode is logged once however often the
// settings change.
bool themeModeLogged = false;
// In a window 800 wide, x from 0 to 5 is the left edge and from 794 to 799 the right one.
constexpr int kResizeBorder = 6;
} // namespace

// Null for settings or prefs selects the shared instance. Objects passed in are not owned and must
// outlive the window.
Nuvora::Nuvora(SettingsController* settings, Preferences* prefs, QWidget* parent)
    : QWidget(parent), m_settings(settings ? settings : &SettingsController::instance()),
      m_prefs(prefs ? prefs : &Preferences::instance()) {
    setObjectName(QStringLiteral("nuvoraRoot"));
    // The theme's palette and font reach every child, also under the theme's style sheet.
    QCoreApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles, true);
    setWindowTitle(QStringLiteral("Nuvora ") + Global::appVersion());
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setMainPage(makePlaceholderPage());

    // Made before the window can be placed: place() and the move and resize handlers use the timer
    // without a check.
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(2000);
    connect(m_saveTimer, &QTimer::timeout, this, [this] {
        saveWindowPositionAndSizeToPrefs(this, *m_prefs);
        emit geometrySaved();
    });

    connect(m_settings, &SettingsController::changed, this, [this] { applySettings(false); });
    applySettings(false);

    setRootWindow(this);
    DialogHost::instance().attach(this);
    components::pressFocusedButtonsWithReturn();
    // A window to assistive technology, named by its title (not a nameless filler).
    components::installAccessibleNames();
    components::markAsWindow(this, QAccessible::Window);
    installConfirmDialog();
    installAlertPresenter();
    // Mouse events go to the child under the pointer, so the window would not see them at its own
    // edges; a filter on the application sees them first.
    qApp->installEventFilter(this);
    // Widgets placed in the window later take its palette.
    followWindowPalette(this);
}

Nuvora::~Nuvora() = default;

// Takes over the page and drops the previous one, so the page passed in must not be the one
// already shown. Null leaves the window empty.
void Nuvora::setMainPage(QWidget* page) {
    if (m_page) {
        m_layout->removeWidget(m_page);
        // Deleted later and not at once, because the call may come from a signal of the old page
        // itself.
        m_page->deleteLater();
    }
    m_page = page;
    if (page)
        m_layout->addWidget(page, 1);
}

bool Nuvora::place() {
    const bool restored = restoreWindowPositionAndSizeFromPrefs(this, *m_prefs);
    // Set only after restoring, so that moves made by the restore are not saved the first time. On
    // a later call it is already set, and stopping the timer below drops the save they started.
    m_placed = true;
    m_saveTimer->stop(); // placing is not a move by the user
    return restored;
}

void Nuvora::setSaveDebounceInterval(int ms) { m_saveTimer->setInterval(ms); }
bool Nuvora::isSavePending() const { return m_saveTimer->isActive(); }

// With force the window is restyled even if the theme comes out equal, which the system colour
// change uses.
void Nuvora::applySettings(bool force) {
    const SettingsState& s = m_settings->state();
    const Brightness brightness = effectiveBrightness(s.themeMode);
    if (!themeModeLogged) {
        themeModeLogged = true;
        UsageDataCollector::instance().logEvent(s.themeMode == ThemeMode::dark ? QStringLiteral("dark_mode")
                                                                               : QStringLiteral("light_mode"));
    }
    // Code that picks colours by brightness (alerts) follows the theme in force.
    Global::setBrightness(brightness);
    const AppTheme theme = AppTheme::create(s.themeColor, brightness, s.locale);
    // Every setting change comes here, and a new palette or style sheet restyles
    // every widget of the window (some milliseconds per open tab): the theme is
    // applied again only when it changed, and the views hear of it only when it or
    // the language changed.
    const QPalette palette = theme.palette();
    const QString sheet = theme.styleSheet();
    const bool restyle = force || !m_appearanceApplied || palette != m_appliedPalette || sheet != styleSheet();
    // Wider than restyle: a new language may leave palette and style sheet as they were, and the
    // views must still hear of it to change their texts.
    const bool notify = restyle || s.locale != m_appliedLocale || !(ThemeNotifier::instance().theme() == theme);
    m_appearanceApplied = true;
    m_appliedPalette = palette;
    m_appliedLocale = s.locale;
    if (restyle) {
        setPalette(palette);
        QFont f = theme.font();
        f.setPixelSize(14);
        setFont(f);
        setStyleSheet(sheet);
    }
    setLocale(s.locale);
    // The message catalog and the toolkit's own texts follow the language setting.
    AppLanguage::instance().setApplicationLocale(s.locale);
    // Last, so that listeners find the window's palette, the locale and the message catalog
    // already changed.
    if (notify) {
        ThemeNotifier::instance().setTheme(theme);
        emit appearanceChanged();
    }
}

// Saves nothing before place() has run: the window's first default geometry would otherwise
// replace the stored one.
void Nuvora::saveWindowPositionAndSize() {
    if (Global::windowId() != 0 || !m_placed)
        return; // only the main window saves
    m_saveTimer->start(); // restarts: a burst of moves saves once, after the last
}

void Nuvora::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    saveWindowPositionAndSize();
}

void Nuvora::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    saveWindowPositionAndSize();
}

void Nuvora::changeEvent(QEvent* e) {
    switch (e->type()) {
    // Maximising or restoring, and gaining or losing activation, also start a save.
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange: saveWindowPositionAndSize(); break;
    default: break;
    }
    QWidget::changeEvent(e);
}

void Nuvora::closeEvent(QCloseEvent* e) {
    e->ignore(); // the program decides: tray, minimise or end of a client window
    // The notice comes first and its answer decides: on true the window is closed through
    // closeWindow, on false it stays as it is.
    QCoro::connect(trayNotice(m_tray, m_prefs), this, [this](bool goOn) {
        if (goOn)
            QCoro::connect(closeWindow(m_tray), this, [] {});
    });
}

// Returns no edge for a window that is hidden, maximised, full screen or has a system frame. Near
// a corner two edges come back: in an 800 by 600 window the point (3, 597) is left and bottom,
// since 3 < 6 and 597 >= 594.
Qt::Edges Nuvora::edgesAt(QPoint globalPos) const {
    if (!isVisible() || isMaximized() || isFullScreen() || !(windowFlags() & Qt::FramelessWindowHint))
        return {};
    const QPoint p = mapFromGlobal(globalPos);
    // During a drag the pointer can be outside the window, where the comparisons below would still
    // report an edge.
    if (!rect().contains(p))
        return {};
    Qt::Edges edges;
    if (p.x() < kResizeBorder)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kResizeBorder)
        edges |= Qt::RightEdge;
    if (p.y() < kResizeBorder)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kResizeBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

bool Nuvora::eventFilter(QObject* watched, QEvent* event) {
    // The system's colour scheme may have changed (sent to the application object).
    if (watched == qApp &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
        // With a fixed light or dark mode the system's scheme does not matter. The restyling waits
        // for the next turn of the event loop, so that it does not run in the middle of delivering
        // this event.
        if (m_settings->state().themeMode == ThemeMode::system)
            QTimer::singleShot(0, this, [this] { applySettings(true); });
        return false;
    }
    // Resizing the frameless window from its edges.
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonPress)
        return false;
    // The filter also sees events sent to the native window object, which is no QWidget; those and
    // events of other windows pass untouched.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = edgesAt(me->globalPosition().toPoint());
    if (event->type() == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
        // Override cursors form a stack, so each one set must be restored exactly once.
        // m_edgeCursor remembers whether ours is on it, however many moves arrive inside the
        // border.
        if (edges && !m_edgeCursor) {
            // Two corners share each diagonal: top left and bottom right one, top right and bottom
            // left the other.
            const bool diagonalA = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            const bool diagonalB = edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge);
            const Qt::CursorShape shape = diagonalA                                           ? Qt::SizeFDiagCursor
                                          : diagonalB                                         ? Qt::SizeBDiagCursor
                                          : (edges & (Qt::LeftEdge | Qt::RightEdge)) ? Qt::SizeHorCursor
                                                                                              : Qt::SizeVerCursor;
            QGuiApplication::setOverrideCursor(shape);
            m_edgeCursor = true;
        } else if (!edges && m_edgeCursor) {
            QGuiApplication::restoreOverrideCursor();
            m_edgeCursor = false;
        }
        return false;
    }
    // The native window exists only once the widget has been created on screen, hence the check of
    // windowHandle().
    if (event->type() == QEvent::MouseButtonPress && edges && me->button() == Qt::LeftButton && windowHandle()) {
        // When the system takes over the resize, the press is swallowed so that the child under
        // the edge does not react. When it cannot, the press goes on as usual.
        if (windowHandle()->startSystemResize(edges))
            return true;
    }
    return false;
}

namespace {
// Shown until the main page is built: the program's name, version and state.
class PlaceholderPage : public QWidget {
public:
    PlaceholderPage() {
        setObjectName(QStringLiteral("placeholderPage"));
        auto* l = new QVBoxLayout(this);
        l->addStretch(1);
        QLabel* name = components::plainLabel(QStringLiteral("Nuvora"), this);
        QFont f = AppTheme::current().font();
        f.setPixelSize(32);
        f.setWeight(QFont::Medium);
        name->setFont(f);
        name->setAlignment(Qt::AlignCenter);
        QLabel* version = components::plainLabel(Global::appVersion(), this);
        version->setAlignment(Qt::AlignCenter);
        m_state = components::plainLabel(QString(), this);
        m_state->setObjectName(QStringLiteral("placeholderState"));
        m_state->setAlignment(Qt::AlignCenter);
        l->addWidget(name);
        l->addWidget(version);
        l->addSpacing(12);
        l->addWidget(m_state);
        l->addStretch(1);
        // Needs m_state, so it comes after the label is made.
        retranslate();
        connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] { retranslate(); });
    }

protected:
    // Refreshes the text on Qt's own language event too, besides the signal connected in the
    // constructor.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange)
            retranslate();
        QWidget::changeEvent(e);
    }

private:
    void retranslate() { m_state->setText(AppLocalizations::current().connecting()); }
    QLabel* m_state;
};
} // namespace

// Made without a parent: the caller owns it until a layout takes it over, as setMainPage does.
QWidget* makePlaceholderPage() { return new PlaceholderPage; }
