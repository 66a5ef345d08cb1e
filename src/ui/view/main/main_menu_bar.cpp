/*
 * Draws the ribbon's tab strip and, below it, one panel holding the command row of the selected
 * tab. Clicks on tabs, commands, the empty area and the pin change a small shared state (selected
 * index, pinned, shown on demand), and applyState then rebuilds the tabs and the row from it and
 * opens or closes the panel. The widgets hold no state worth keeping: they are thrown away and
 * made again whenever the selection, language, theme, settings or panel count changes. The clicked
 * widget is often among those replaced, so old ones are detached at once but deleted later.
 * Selection -1 means that no tab is selected and no row exists.
 */
#include "view/main/main_menu_bar.h"

#include "controller/provider/settings_controller.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "platform/update_checker.h"
#include "theme/app_theme.h"
#include "util/analytics/usage_data_collector.h"
#include "util/preferences.h"
#include "util/url_launcher.h"
#include "util/window.h"
#include "view/components/component_util.h"
#include "view/components/custom_main_menu_button.h"
#include "view/components/custom_menu_item.h"
#include "view/main/about_dialog.h"
#include "view/main/main_menu_commands.h"
#include "view/main/update_notice.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

// A function of its own outside any namespace, because Q_INIT_RESOURCE cannot be used inside one.
static void initRibbonResources() { Q_INIT_RESOURCE(ribbon_icons); }

QIcon ribbonIcon(const QString& name) {
    // A function-local static is initialised once, so the resources are registered on the first
    // call, before any icon path is looked up; the comma expression only supplies a value to
    // store.
    static const bool loaded = (initRibbonResources(), true);
    Q_UNUSED(loaded);
    return QIcon(QStringLiteral(":/ribbon/icons/") + name + QStringLiteral(".svg"));
}

namespace {
// The stored name of the pinned state: with another key, earlier settings are no longer found and
// the ribbon starts pinned, the default in loadMenuVisibility.
const QString kMenuVisibleKey = QStringLiteral("isMenuVisible");
constexpr int kMenuRowHeight = 52;
// 52 + 1 = 53 px, the open height applyState animates to; it must match the fixed heights of the
// row holder and the divider set in the constructor.
constexpr int kPanelHeight = kMenuRowHeight + 1; // the row and its divider

// Both addresses come from build-time macros; an empty one leaves its command out of the Help tab
// (see commandsOf).
QString feedbackAddress() { return QStringLiteral(NUVORA_FEEDBACK_URL); }
QString homepageAddress() { return QStringLiteral(NUVORA_HOMEPAGE_URL); }

// The empty part of a command row: a click on it closes an on-demand panel.
class EmptyArea : public QWidget {
public:
    EmptyArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("menuEmptyArea"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    // Only a left press is accepted; a press with another button stays ignored and goes on to the
    // parent widget.
    void mousePressEvent(QMouseEvent* e) override { e->setAccepted(e->button() == Qt::LeftButton); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The release must still be inside the area, so dragging off before letting go cancels the
        // click. The callback replaces the row this widget sits in, which works because rebuildRow
        // defers the deletion.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The line between groups of commands.
class Separator : public QWidget {
public:
    explicit Separator(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("menuSeparator"));
        setFixedSize(1, 25);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), AppTheme::withOpacity(AppTheme::current().onSurface, 0.3));
    }
};

// The pin button: an upward chevron while pinned, a quarter-turned pin otherwise.
class PinButton : public QAbstractButton {
public:
    // The pinned state is fixed for the button's lifetime: toggling it rebuilds the row, which
    // makes a new button with the other icon, text and tooltip.
    PinButton(bool pinned, std::function<void()> onTap, QWidget* parent)
        : QAbstractButton(parent), m_pinned(pinned), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("menuPinButton"));
        setFixedSize(40, 20);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Reachable with Tab, but a mouse click does not move the focus here.
        setFocusPolicy(Qt::TabFocus);
        const AppLocalizations& t = AppLocalizations::current();
        setText(pinned ? t.unpinMenu() : t.pinMenu());
        setToolTip(text());
        setProperty("pinned", pinned);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap)
                components::runKeepingFocus(this, m_onTap);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme& t = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppTheme::withOpacity(t.onSurface, 0.2));
            p.drawRoundedRect(QRectF(rect()), 4, 4);
        }
        if (hasFocus())
            components::paintFocusRing(p, QRectF(rect()), 4, components::focusRingColor());
        const int size = m_pinned ? 16 : 15;
        const QColor color = m_pinned ? t.onSurface : AppTheme::withOpacity(t.onSurface, 0.8);
        QPixmap pm = components::tintedIcon(ribbonIcon(m_pinned ? QStringLiteral("expand_less")
                                                                : QStringLiteral("push_pin")),
                                            color, size, devicePixelRatioF());
        // The origin moves to the button's centre so that the rotation turns the icon in place.
        // For the 16 px chevron in the 40 x 20 button the centre is (20, 10), and drawing from
        // (-8, -8) covers x 12 to 28 and y 2 to 18.
        p.translate(width() / 2.0, height() / 2.0);
        if (!m_pinned)
            p.rotate(90.0);
        p.drawPixmap(QPointF(-size / 2.0, -size / 2.0), pm);
    }
    void enterEvent(QEnterEvent* e) override {
        // The hover background depends on underMouse(), so entering and leaving each ask for a
        // repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys the shared helper does not handle go on to the normal button handling.
        if (!components::handleButtonKey(this, e, false))
            QAbstractButton::keyPressEvent(e);
    }

private:
    bool m_pinned;
    std::function<void()> m_onTap;
};
} // namespace

// One button of a command row, as data. commandsOf fills it by position, and three of the fields
// are adjacent bools, so inserting or reordering fields means checking each initialiser there: the
// compiler would accept swapped flags.
struct MainMenuBar::Command {
    QString key;                     // the catalog key, also the button's object name
    QString label;
    QString icon;
    QString event;                   // empty: the action records its own
    nlohmann::ordered_json params;
    bool eventFirst = false;         // recorded before the state change
    bool rotateIcon = false;
    bool separatorBefore = false;
    std::function<void()> action;    // empty: not available
};

// Builds the fixed frame (header, scrolling tab strip, panel, animations) and leaves its content
// to the two calls at the end. Those use the tab row, row holder, effect and animations, so they
// must stay last.
MainMenuBar::MainMenuBar(MainMenuCommands commands, int viewCount, std::function<void()> togglePanelCount,
                         std::function<void()> updateExplorerLayout, Preferences* prefs, QWidget* parent)
    : QWidget(parent), m_commands(std::move(commands)), m_viewCount(viewCount), m_togglePanelCount(std::move(togglePanelCount)),
      m_updateExplorerLayout(std::move(updateExplorerLayout)), m_prefs(prefs) {
    setObjectName(QStringLiteral("mainMenuBar"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The tab strip: primary colour, scrolls sideways when the window is narrow.
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("menuHeader"));
    m_header->setFixedHeight(30);
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    auto* scroll = new QScrollArea(m_header);
    scroll->setObjectName(QStringLiteral("menuTabScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus); // the tabs inside take the focus, not the strip
    scroll->viewport()->setAutoFillBackground(false);
    auto* tabs = new QWidget(scroll);
    tabs->setObjectName(QStringLiteral("menuTabs"));
    tabs->setAutoFillBackground(false);
    m_tabRow = new QHBoxLayout(tabs);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(0);
    // This stretch keeps the tabs at the left and stays the last item for good: rebuildTabs
    // removes what stands before it and inserts the new tabs there.
    m_tabRow->addStretch(1);
    scroll->setWidget(tabs);
    headerRow->addWidget(scroll);
    col->addWidget(m_header);

    // The command row and its divider, faded and grown from the top.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("menuPanel"));
    auto* panelCol = new QVBoxLayout(m_panel);
    panelCol->setContentsMargins(0, 0, 0, 0);
    panelCol->setSpacing(0);
    // A slot of fixed height in which rebuildRow swaps one row for another without touching the
    // rest of the panel.
    m_rowHolder = new QWidget(m_panel);
    m_rowHolder->setFixedHeight(kMenuRowHeight);
    auto* holderLayout = new QVBoxLayout(m_rowHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    panelCol->addWidget(m_rowHolder);
    auto* divider = new QWidget(m_panel);
    divider->setObjectName(QStringLiteral("menuDivider"));
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    panelCol->addWidget(divider);
    panelCol->addStretch(1);
    m_panel->setMaximumHeight(kPanelHeight);
    m_fade = new QGraphicsOpacityEffect(m_panel);
    m_fade->setOpacity(1.0);
    m_panel->setGraphicsEffect(m_fade);
    // The panel opens and closes through its maximum height alone; the layout above gives it no
    // more than that.
    m_grow = new QPropertyAnimation(m_panel, "maximumHeight", this);
    m_grow->setDuration(kAnimationMs);
    m_fadeAnimation = new QPropertyAnimation(m_fade, "opacity", this);
    m_fadeAnimation->setDuration(kAnimationMs);
    col->addWidget(m_panel);

    // The header and divider colours are written into style sheets by applyState, so a new theme
    // needs it run again; without animation, as the panel itself does not move.
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { applyState(false); });
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, &MainMenuBar::retranslate);
    // The Layout icon follows the explorer layout setting.
    connect(&SettingsController::instance(), &SettingsController::changed, this, [this] { rebuildRow(); });
    // Titles first: this makes the tabs and the first row, then loadMenuVisibility applies the
    // stored pin state and may clear the selection again.
    retranslate();
    loadMenuVisibility();
}

MainMenuBar::~MainMenuBar() = default;

void MainMenuBar::changeEvent(QEvent* e) {
    // A language change can arrive both as this event and as AppLanguage's signal; the comparison
    // in retranslate lets the second one pass without rebuilding when a row is present.
    if (e->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(e);
}

void MainMenuBar::retranslate() {
    const AppLocalizations& t = AppLocalizations::current();
    const QStringList titles = {t.home(), t.remote(), t.settings(), t.help()};
    // The first call finds no titles yet and so builds everything. With no tab selected there is
    // no row, so the tabs are rebuilt even for equal titles, and rebuildRow returns without making
    // one.
    if (titles == m_menuTitles && m_row)
        return;
    m_menuTitles = titles;
    rebuildTabs();
    rebuildRow();
}

// Measured with the font size and weight given here, not with a widget's own font; rebuildTabs
// sizes each tab from it.
double MainMenuBar::calculateTextWidth(const QString& text) {
    QFont f = AppTheme::current().font();
    f.setPixelSize(12);
    f.setBold(true);
    return QFontMetricsF(f).horizontalAdvance(text);
}

bool MainMenuBar::hasFeedbackAddress() { return !feedbackAddress().isEmpty(); }
bool MainMenuBar::hasHomepageAddress() { return !homepageAddress().isEmpty(); }
bool MainMenuBar::hasUpdateFeed() { return !UpdateChecker::instance().feedURL().isEmpty(); }

void MainMenuBar::setViewCount(int count) {
    if (count == m_viewCount)
        return;
    m_viewCount = count;
    // The row is rebuilt because the panel count icon is chosen when the commands are listed; tabs
    // and panel height are unaffected.
    rebuildRow();
}

void MainMenuBar::loadMenuVisibility() {
    Preferences& prefs = m_prefs ? *m_prefs : Preferences::instance();
    m_isMenuVisible = prefs.getBool(kMenuVisibleKey, true);
    // An unpinned ribbon starts closed with no tab marked. When pinned the selection is left
    // alone, which at construction is tab 0.
    if (!m_isMenuVisible)
        m_selectedMenuIndex = -1;
    applyState(false);
}

void MainMenuBar::saveMenuVisibility(bool value) {
    Preferences& prefs = m_prefs ? *m_prefs : Preferences::instance();
    prefs.setBool(kMenuVisibleKey, value);
}

void MainMenuBar::selectMenu(int index) {
    // Unpinned with nothing selected, a click on tab 1 opens the panel with selection 1; a second
    // click on tab 1 closes it and returns to -1, while a click on tab 2 keeps it open and
    // switches the row. When pinned the on-demand flag is false, so clicking the selected tab
    // again never closes the panel.
    if (m_isMenuTemporarilyShown && index == m_selectedMenuIndex) {
        m_isMenuTemporarilyShown = false;
        m_selectedMenuIndex = -1;
    } else {
        if (!m_isMenuVisible)
            m_isMenuTemporarilyShown = true;
        m_selectedMenuIndex = index;
    }
    applyState(true);
}

void MainMenuBar::closeTemporaryMenu() {
    if (m_isMenuVisible)
        return; // a pinned panel stays as it is
    m_isMenuTemporarilyShown = false;
    m_selectedMenuIndex = -1;
    applyState(true);
}

void MainMenuBar::toggleMenuVisibility() {
    // Pinning a panel opened on demand keeps its tab selected, so only the flag changes hands;
    // unpinning clears the selection and closes the panel.
    m_isMenuTemporarilyShown = false;
    m_isMenuVisible = !m_isMenuVisible;
    if (!m_isMenuVisible)
        m_selectedMenuIndex = -1;
    applyState(true);
    // Toggling stores the choice; opening a panel on demand does not, so it is forgotten at the
    // next start.
    saveMenuVisibility(m_isMenuVisible);
}

// Records the event, closes an on-demand panel and runs the action, in that order unless
// eventFirst is false, when the event follows the closing. Closing discards the button that owns
// `command`, but its deletion is deferred, so the reference stays valid for the action.
void MainMenuBar::runCommand(const Command& command) {
    auto record = [&command] {
        if (!command.event.isEmpty())
            UsageDataCollector::instance().logEvent(command.event, command.params);
    };
    if (command.eventFirst)
        record();
    closeTemporaryMenu();
    if (!command.eventFirst)
        record();
    if (command.action)
        command.action();
}

// Lists a tab's commands afresh on each call, so labels, icons and callbacks reflect the present
// language, layout setting and panel count. A number other than 0 to 3 gives an empty list.
QList<MainMenuBar::Command> MainMenuBar::commandsOf(int tab) const {
    const AppLocalizations& t = AppLocalizations::current();
    const MainMenuCommands& views = m_commands;
    QList<Command> list;
    auto add = [&list](Command c) { list.append(std::move(c)); };
    // Shared by the Home and Remote tabs; each adds a copy and then sets the separator on that
    // copy, the last in the list.
    const Command jobManager{QStringLiteral("jobManager"), t.jobManager(), QStringLiteral("work"),
                             QStringLiteral("show_job_manager"), {}, false, false, false, views.showJobManager};
    switch (tab) {
    case 0:
        add({QStringLiteral("sync"), t.sync(), QStringLiteral("sync"), QStringLiteral("show_sync_job_dlg"), {}, true,
             false, false, views.showSyncJobDialog});
        add({QStringLiteral("compare"), t.compare(), QStringLiteral("compare"),
             QStringLiteral("show_sync_folder_compare_dlg"), {}, true, false, false, views.showCompareWindow});
        add(jobManager);
        list.last().separatorBefore = true;
        // The click does not wait for the window to open; the variable merely takes the returned
        // value.
        add({QStringLiteral("newWindow"), t.newWindow(), QStringLiteral("window"), QStringLiteral("click_new_window"),
             {}, false, false, false, [] { [[maybe_unused]] auto opening = createClientWindow(); }});
        break;
    case 1: {
        nlohmann::ordered_json notEdit;
        notEdit["is_edit"] = false;
        add({QStringLiteral("newRemoteMenuBar"), t.newRemoteMenuBar(), QStringLiteral("add"),
             QStringLiteral("show_remote_dialog"), notEdit, false, false, false, views.showNewRemoteDialog});
        add({QStringLiteral("remoteManagerMenuBar"), t.remoteManagerMenuBar(), QStringLiteral("remote_manager"),
             QStringLiteral("show_remote_manager"), {}, false, false, false, views.showRemoteManager});
        add({QStringLiteral("mountManagerMenuBar"), t.mountManagerMenuBar(), QStringLiteral("add_drive"),
             QStringLiteral("show_mount_manager"), {}, false, false, false, views.showMountManager});
        add(jobManager);
        list.last().separatorBefore = true;
        break;
    }
    case 2: {
        const bool vertical =
            SettingsController::instance().state().explorerViewLayout == ExplorerViewLayout::vertical;
        add({QStringLiteral("connectManager"), t.connectManager(), QStringLiteral("connect_manager"),
             QStringLiteral("show_connection_manager"), {}, false, false, false, views.showConnectionManager});
        add({QStringLiteral("generalSettings"), t.generalSettings(), QStringLiteral("settings"),
             QStringLiteral("show_settings_dialog"), {}, false, false, false, views.showSettingsDialog});
        // The flags read: not recorded first, icon turned when the layout is vertical, separator
        // before. The empty event name makes runCommand record nothing here.
        add({QStringLiteral("layout"), t.layout(), QStringLiteral("layout"), {}, {}, false, vertical, true,
             m_updateExplorerLayout});
        // Two panels show the two-pane icon; any other count shows the single one.
        add({QStringLiteral("panelCount"), t.panelCount(),
             m_viewCount == 2 ? QStringLiteral("view_two") : QStringLiteral("view_one"), {}, {}, false, false, false,
             m_togglePanelCount});
        break;
    }
    case 3:
        if (hasUpdateFeed())
            add({QStringLiteral("checkForUpdates"), t.checkForUpdates(), QStringLiteral("browser_updated"),
                 QStringLiteral("click_check_for_updates"), {}, false, false, false, [] { [[maybe_unused]] auto checking = checkForUpdatesNow(); }});
        if (hasFeedbackAddress())
            add({QStringLiteral("feedback"), t.feedback(), QStringLiteral("feedback"), QStringLiteral("click_feedback"),
                 {}, false, false, false, [] { launchURL(feedbackAddress()); }});
        if (hasHomepageAddress())
            add({QStringLiteral("homepage"), t.homepage(), QStringLiteral("home"), QStringLiteral("click_homepage"),
                 {}, false, false, false, [] { launchURL(homepageAddress()); }});
        // `!list.isEmpty()` is evaluated before About is added, so the separator appears only when
        // an optional command precedes it; with none configured, About stands first without a
        // line.
        add({QStringLiteral("about"), t.about(), QStringLiteral("info"), QStringLiteral("click_about"), {}, false,
             false, !list.isEmpty(), [] { showAboutDialog(); }});
        break;
    default: break;
    }
    return list;
}

// Makes the row without a parent; rebuildRow hands it to the holder's layout. Gaps are 21 px
// between plain commands and 18 + 1 + 18 = 37 px where a separator stands.
QWidget* MainMenuBar::makeCommandRow(int tab) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("menuRow%1").arg(tab));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(12, 0, 0, 0);
    l->setSpacing(0);
    const QList<Command> commands = commandsOf(tab);
    for (int i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        if (c.separatorBefore) {
            l->addSpacing(18);
            l->addWidget(new Separator(row), 0, Qt::AlignVCenter);
            l->addSpacing(18);
        } else if (i > 0) {
            l->addSpacing(21);
        }
        // The lambda captures a copy of the command, since the list ends with this method while
        // the button lives on.
        auto* button = new CustomMainMenuButton(ribbonIcon(c.icon), c.label, [this, c] { runCommand(c); },
                                                c.rotateIcon, std::nullopt, std::nullopt, row);
        button->setObjectName(QStringLiteral("menuCommand_") + c.key);
        button->setAccessibleName(c.label);
        button->setProperty("rotateIcon", c.rotateIcon);
        button->setProperty("iconName", c.icon);
        if (!c.action) {
            // Its window is not part of this build yet.
            button->setEnabled(false);
            auto* dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(0.4);
            button->setGraphicsEffect(dim);
        }
        l->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The empty area has the only stretch, so it takes the spare width and pushes the pin button
    // to the right edge.
    l->addWidget(new EmptyArea([this] { closeTemporaryMenu(); }, row), 1);
    l->addSpacing(8);
    l->addWidget(makePinButton(), 0, Qt::AlignBottom | Qt::AlignRight);
    return row;
}

QWidget* MainMenuBar::makePinButton() {
    return new PinButton(m_isMenuVisible, [this] { toggleMenuVisibility(); }, nullptr);
}

void MainMenuBar::rebuildTabs() {
    // Old tabs may be the sender of the click being handled: they go later.
    while (m_tabRow->count() > 1) {
        QLayoutItem* item = m_tabRow->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr); // gone from the bar at once
            w->deleteLater();
        }
        // takeAt hands over the layout item, which must be deleted here; that does not delete the
        // widget it refers to.
        delete item;
    }
    for (int i = 0; i < m_menuTitles.size(); ++i) {
        // 50 px of room around the title, cut to whole pixels: a text 30.6 px wide gives a tab of
        // 80.
        const int width = int(calculateTextWidth(m_menuTitles[i]) + 50);
        auto* tab = new CustomMenuItem(m_menuTitles[i], i == m_selectedMenuIndex, [this, i] { selectMenu(i); }, width);
        tab->setObjectName(QStringLiteral("menuTab%1").arg(i));
        tab->setAccessibleName(m_menuTitles[i]);
        tab->setProperty("selected", i == m_selectedMenuIndex);
        m_tabRow->insertWidget(i, tab);
    }
}

void MainMenuBar::rebuildRow() {
    if (m_row) {
        m_row->hide();
        m_row->setParent(nullptr); // gone from the bar at once
        m_row->deleteLater();      // may hold the button whose click is being handled
        m_row = nullptr;
    }
    // With no tab selected the holder stays empty and m_row stays null, which retranslate relies
    // on.
    if (m_selectedMenuIndex < 0)
        return;
    m_row = makeCommandRow(m_selectedMenuIndex);
    m_rowHolder->layout()->addWidget(m_row);
}

// Brings the whole view in line with the state fields; the methods that change the selection or
// the pin set their fields first and then call this.
void MainMenuBar::applyState(bool animate) {
    const AppTheme& t = AppTheme::current();
    m_header->setStyleSheet(QStringLiteral("#menuHeader { background: %1; }").arg(t.primary.name()));
    m_panel->findChild<QWidget*>(QStringLiteral("menuDivider"))
        ->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::withAlpha(t.divider, 200).name(QColor::HexArgb)));
    rebuildTabs();
    rebuildRow();
    // Both tests are needed: a pinned ribbon with no tab selected has no row to show and stays
    // closed.
    const bool shown = isPanelShown() && m_selectedMenuIndex >= 0;
    const int target = shown ? kPanelHeight : 0;
    // Stopped before the current height is read, so that a change of mind half-way starts from
    // where the panel stands.
    m_grow->stop();
    m_fadeAnimation->stop();
    // Switching tabs in an open panel finds 53 already equal to 53 and only swaps the row, without
    // animation.
    if (!animate || m_panel->maximumHeight() == target) {
        m_panel->setMaximumHeight(target);
        m_fade->setOpacity(shown ? 1.0 : 0.0);
        // The effect is needed only while the panel is faded or hidden; fully shown, the panel is
        // painted without it.
        m_fade->setEnabled(!shown);
    } else {
        m_fade->setEnabled(true);
        const QEasingCurve curve(shown ? QEasingCurve::InBounce : QEasingCurve::OutBounce);
        m_grow->setEasingCurve(curve);
        // Starting from the present height and opacity avoids a jump: a panel caught at 30 px
        // while opening closes from 30 to 0.
        m_grow->setStartValue(m_panel->maximumHeight());
        m_grow->setEndValue(target);
        m_fadeAnimation->setEasingCurve(curve);
        m_fadeAnimation->setStartValue(m_fade->opacity());
        m_fadeAnimation->setEndValue(shown ? 1.0 : 0.0);
        // Once fully open the effect is switched off; after closing it stays on to hold opacity 0.
        // An animation stopped half-way does not emit finished, so its handler is still connected
        // at the next end; handlers run in connection order, and the newest one, run last,
        // decides.
        connect(m_fadeAnimation, &QPropertyAnimation::finished, m_fade, [this, shown] { m_fade->setEnabled(!shown); },
                Qt::SingleShotConnection);
        m_grow->start();
        m_fadeAnimation->start();
    }
    // Fields, tabs and row are up to date here, but the panel may still be moving.
    emit stateChanged();
}
