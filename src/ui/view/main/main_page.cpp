#include "view/main/main_page.h"

#include "controller/connection_controller.h"
#include "controller/embedded_rclone_manager.h"
#include "util/analytics/usage_data_collector.h"
#include "controller/main_page_controller.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/settings_controller.h"
#include "model/theme_color_scheme.h"
#include "theme/app_theme.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/log.h"
#include "util/log_dlg.h"
#include "view/components/accessible_names.h"
#include "view/components/component_util.h"
#include "view/components/custom_dialog.h"
#include "view/components/dialog_host.h"
#include "view/explorer/explorer_panel_keys.h"
#include "view/main/key_handler.h"
#include "view/main/main_menu_bar.h"
#include "view/main/sync_notifications.h"
#include "view/main/window_frame.h"
#include "view/settings/connection_manager_dlg.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace main_page {

std::optional<double> nextBottomHeight(double height, double dy, double windowHeight) {
    if (height <= 110 && dy > 0)
        return std::nullopt;
    if (height >= windowHeight - 400 && dy < 0)
        return std::nullopt;
    return qBound(100.0, height - dy, windowHeight - 200);
}

QString connectionText() {
    const AppLocalizations& t = AppLocalizations::current();
    const ConnectionState& state = ConnectionStateNotifier::instance().state();
    switch (state.status) {
    case ConnectionStatus::connecting:
        return t.connecting();
    case ConnectionStatus::disconnected:
        if (state.connection && state.lost)
            return t.rcloneNotAnswering(); // it answered before, and may again
        return state.connection ? t.noConnection() : QString(); // nothing selected: nothing to say
    case ConnectionStatus::connected:
        break;
    }
    const ConnectionInfoPtr c = state.connection;
    if (!c)
        return {};
    return t.connectedTo() + QStringLiteral(" rclone ") + c->rcloneVersion + QStringLiteral(" (") + c->remoteAddress +
           QStringLiteral(", ") + c->os() + u')';
}

} // namespace main_page

namespace {

QString versionText() { return QStringLiteral("Nuvora ") + Global::appVersion(); }

// The strip between the panels and the jobs area that resizes the jobs area.
class ResizeHandle : public QWidget {
public:
    explicit ResizeHandle(MainPage* page) : QWidget(page), m_page(page) {
        setObjectName(QStringLiteral("resizeHandle"));
        setObjectName(QStringLiteral("resizeHandle"));
        setFixedHeight(10);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override { m_lastY = e->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const double y = e->globalPosition().y();
        m_page->dragResizeHandle(y - m_lastY);
        m_lastY = y;
    }
    void paintEvent(QPaintEvent*) override;

private:
    MainPage* m_page;
    double m_lastY = 0;
};

void ResizeHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    const int cx = width() / 2;
    const int cy = height() / 2;
    p.drawLine(cx - 6, cy - 2, cx + 6, cy - 2);
    p.drawLine(cx - 6, cy + 1, cx + 6, cy + 1);
}

} // namespace

MainPage::MainPage(MainPageController* controller, MainMenuCommands commands, ExplorerPanelKeys::Factory panelFactory,
                   QWidget* parent)
    : QWidget(parent), m_controller(controller), m_panelFactory(std::move(panelFactory)),
      m_showSettings(commands.showSettingsDialog), m_bottomHeight(MainPageController::kInitialBottomHeight) {
    setObjectName(QStringLiteral("mainPage"));
    m_controller->setParent(this);
    m_stack = new QStackedLayout(this);
    m_mainView = buildMainView();
    m_noConnectionView = buildNoConnectionView();
    m_stack->addWidget(m_mainView);
    m_stack->addWidget(m_noConnectionView);

    connect(m_controller, &MainPageController::currentConnectionChanged, this, &MainPage::updateView);
    connect(m_controller, &MainPageController::viewCountChanged, this, &MainPage::updatePanels);
    connect(m_controller, &MainPageController::connectionFailed, this, [this] {
        // After the page has been drawn once more.
        QMetaObject::invokeMethod(this, &MainPage::showNoConnectionDialog, Qt::QueuedConnection);
    });
    // The status text and the choice of view follow one state, so they never disagree.
    connect(&ConnectionStateNotifier::instance(), &ConnectionStateNotifier::changed, this, [this] {
        updateConnectionText();
        updateView();
        // A connection that answers again needs no No-connection dialog.
        if (ConnectionStateNotifier::instance().state().status == ConnectionStatus::connected)
            closeNoConnectionDialog();
    });
    connect(&ConnectionController::instance(), &ConnectionController::changed, this,
            &MainPage::updateConnectionText);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, &MainPage::updateConnectionText);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] {
        m_notAnsweringNotice->setAccessibleName(AppLocalizations::current().rcloneNotAnswering());
        m_notAnsweringNotice->setText(AppLocalizations::current().rcloneNotAnsweringNotice());
    });
    // A start that found the configuration encrypted without a password is
    // said in the window until a start succeeds.
    connect(&EmbeddedRcloneManager::instance(), &EmbeddedRcloneManager::lockedConfigChanged, this, &MainPage::updateView);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, &MainPage::updateView);
    connect(&AppLanguage::instance(), &AppLanguage::languageChanged, this, [this] {
        // Both title bars (the page's and the no-connection view's) have one.
        for (QLabel* mark : findChildren<QLabel*>(QStringLiteral("mainWindowMark"))) {
            mark->setText(AppLocalizations::current().mainWindow());
            mark->setToolTip(AppLocalizations::current().mainWindow());
        }
    });
    connect(this, &MainPage::connectionManagerRequested, this, [this] { ConnectionManagerDialog::show(this); });
    connect(&SettingsController::instance(), &SettingsController::changed, this, &MainPage::applyColors);
    m_keyHandler = new MainKeyHandler([this] { closeAction(); }, this);
    MainPageController* c = m_controller;
    m_menuBar = new MainMenuBar(
        std::move(commands), c->viewCount(), [c] { c->togglePanelCount(); }, [c] { c->updateExplorerLayout(); }, &c->prefs(), m_ribbon);
    m_ribbon->layout()->addWidget(m_menuBar);
    connect(m_controller, &MainPageController::viewCountChanged, m_menuBar, &MainMenuBar::setViewCount);
    // Clicks on this process's notifications open the job group's details here.
    setMainPageExists(true);
    NotificationStream::instance().attach(notificationService());
    connect(&selectNotificationStream(), &NotificationStream::selected, this,
            [](const NotificationResponse& r) { handleNotificationResponse(r); });
    updateView();
    updatePanels();
    updateConnectionText();
    applyColors();
}

void MainPage::applyColors() {
    // The title bar in the theme's primary colour, its texts and marks in white.
    const SettingsState& st = SettingsController::instance().state();
    const ThemeColorScheme& scheme = themeColorSchemeFor(st.themeColor);
    const bool dark = st.brightness == Brightness::Dark;
    // The scheme's primary, darkened as far as the white title needs to read at 4.5:1.
    QColor primary = QColor::fromRgba(dark ? scheme.darkPrimary : scheme.lightPrimary);
    for (int i = 0; i < 50 && AppTheme::contrast(primary, Qt::white) < 4.6; ++i)
        primary = primary.darker(105);
    // The main window's mark on a deeper shade of it: its small white letters
    // (and the thin strokes of any script) still read well above 4.5:1 where
    // their edges are smoothed into the background.
    QColor deep = primary;
    for (int i = 0; i < 50 && AppTheme::contrast(deep, Qt::white) < 9.0; ++i)
        deep = deep.darker(110);
    for (QWidget* bar : {m_titleBar, m_noConnectionTitleBar})
        components::setStyleSheetOnce(bar, QStringLiteral("#titleBar, #titleBar QWidget { background: %1; }"
                                              "#titleText { color: white; }"
                                              "#titleBar QLabel#mainWindowMark { color: white; background: %2;"
                                              " font-size: 12px; border-radius: 11px; padding: 0px 8px; }")
                                   .arg(primary.name(), deep.name()));
    // Until the explorer and the jobs area fill them, their places show as outlines.
    components::setStyleSheetOnce(m_mainView, QStringLiteral("#explorerPanel0, #explorerPanel1, #explorerPanel2, #jobsArea {"
                                                 " border: 1px solid palette(midlight); border-radius: 6px; }"
                                                 "#dividerLine { background: palette(midlight); }"));
    // The status texts and the handle in the theme's text colour: the root's style sheet
    // hands its children the application palette, not the theme's.
    const QColor text = AppTheme::create(st.themeColor, effectiveBrightness(st.themeMode), st.locale).onBackground;
    for (QWidget* bar : {m_statusBar, m_noConnectionStatusLabel->parentWidget()})
        components::setStyleSheetOnce(bar, QStringLiteral("#versionText, #connectionText { color: %1; }").arg(text.name()));
    if (auto* handle = findChild<QWidget*>(QStringLiteral("resizeHandle"))) {
        QPalette pal = handle->palette();
        pal.setColor(QPalette::WindowText, text);
        handle->setPalette(pal);
    }
}

MainPage::~MainPage() {
    // The panels leave the registry before the page's widgets go.
    for (int i = 0; i < int(m_panels.size()); ++i)
        if (explorerPanelKeys().currentView(i) && m_panels[size_t(i)]->isAncestorOf(explorerPanelKeys().currentView(i)))
            explorerPanelKeys().attach(i, nullptr);
}

void MainPage::openSourceAndDestinationRemote(const QString& source, const QString& destination) {
    // Panels are made as their slots appear, so panel 1 exists right after this.
    const int count = m_controller->viewCount();
    if (count == 1 || count == 3)
        m_controller->setViewCount(2);
    if (!source.isEmpty())
        if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(0))
            panel->selectOrAddTabUsingRemoteName(source);
    if (!destination.isEmpty())
        if (ExplorerPanelViewState* panel = explorerPanelKeys().currentState(1))
            panel->selectOrAddTabUsingRemoteName(destination);
}

void MainPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_focusPlaced)
        return;
    m_focusPlaced = true;
    // Once the window's first layout is done and its panels exist.
    QMetaObject::invokeMethod(this, &MainPage::focusExplorer, Qt::QueuedConnection);
}

void MainPage::focusExplorer() {
    QWidget* panel = explorerPanelKeys().currentView(0);
    if (!panel || !panel->isVisible())
        return;
    // The window's own choice (the first control of the title bar) gives way;
    // a control the user picked already keeps the focus.
    const QWidget* focus = window()->focusWidget();
    if (focus && focus != window() && !m_titleBar->isAncestorOf(focus) &&
        !m_noConnectionTitleBar->isAncestorOf(focus))
        return;
    panel->setFocus(Qt::OtherFocusReason);
}

void MainPage::closeAction() {
    if (QWidget* w = window())
        w->close();
}

void MainPage::preparePanels() { m_controller->loadPanelCount(); }

void MainPage::start() { m_controller->start(); updateView(); }

bool MainPage::showsNoConnectionView() const { return m_stack->currentWidget() == m_noConnectionView; }

void MainPage::updateView() {
    // The No-connection view: no connection to show (once start-up is over). A
    // connection that answered and then stopped answering keeps the window as
    // it is (the panels, the jobs area with the runs still watched): the
    // notice and the status line say that rclone is not answering.
    const ConnectionState& state = ConnectionStateNotifier::instance().state();
    const bool nothingToShow = !m_controller->currentConnection() && state.status != ConnectionStatus::connecting;
    const bool lost = state.lost && state.status != ConnectionStatus::connected;
    m_stack->setCurrentWidget(nothingToShow ? m_noConnectionView : m_mainView);
    // While rclone waits for its configuration's password, that is what the
    // window says: "not answering ... goes on by itself" would not be true.
    const QString locked = EmbeddedRcloneManager::instance().lockedConfigPath();
    const QString lockedText =
        locked.isEmpty() ? QString()
                         : AppLocalizations::current().rcloneConfigEncryptedNoPassword(QDir::toNativeSeparators(locked));
    for (QWidget* notice : {m_lockedNotice, m_noConnectionLockedNotice}) {
        auto* text = notice->findChild<QLabel*>(QStringLiteral("configLockedText"));
        text->setText(lockedText);
        auto* button = notice->findChild<QAbstractButton*>(QStringLiteral("configLockedSettingsButton"));
        button->setText(AppLocalizations::current().settings());
        button->setAccessibleName(AppLocalizations::current().settings());
        notice->setVisible(!locked.isEmpty());
    }
    m_notAnsweringNotice->setVisible(lost && locked.isEmpty());
}

QLabel* MainPage::configLockedNotice() const {
    QWidget* notice = m_stack->currentWidget() == m_noConnectionView ? m_noConnectionLockedNotice : m_lockedNotice;
    return notice->findChild<QLabel*>(QStringLiteral("configLockedText"));
}

QAbstractButton* MainPage::configLockedSettingsButton() const {
    QWidget* notice = m_stack->currentWidget() == m_noConnectionView ? m_noConnectionLockedNotice : m_lockedNotice;
    return notice->findChild<QAbstractButton*>(QStringLiteral("configLockedSettingsButton"));
}

QWidget* MainPage::buildConfigLockedNotice(QWidget* view) {
    auto* notice = new QFrame(view);
    notice->setObjectName(QStringLiteral("configLockedNotice"));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    auto* text = new QLabel(notice);
    text->setObjectName(QStringLiteral("configLockedText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(text, 1);
    auto* settings = new QPushButton(notice);
    settings->setObjectName(QStringLiteral("configLockedSettingsButton"));
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_showSettings)
            m_showSettings();
    });
    row->addWidget(settings, 0, Qt::AlignVCenter);
    // Dark text on amber in both themes, as the not-answering notice.
    notice->setStyleSheet(QStringLiteral(
        "QFrame#configLockedNotice { background: #FFE08A; border: 1px solid #B38600; border-radius: 4px;"
        " margin: 0px 10px 6px 10px; }"
        "QLabel#configLockedText { color: #1A1A1A; background: transparent; }"
        "QPushButton#configLockedSettingsButton { color: #1A1A1A; background: #FFF4CC; border: 1px solid #8A6700;"
        " border-radius: 4px; padding: 4px 12px; }"
        "QPushButton#configLockedSettingsButton:hover, QPushButton#configLockedSettingsButton:focus {"
        " background: #FFFFFF; border: 2px solid #5C4500; }"));
    notice->hide();
    return notice;
}

int MainPage::visiblePanelCount() const {
    int n = 0;
    for (QWidget* p : m_panels)
        n += p->isVisibleTo(m_mainView) ? 1 : 0;
    return n;
}

void MainPage::updatePanels() {
    const int count = m_controller->viewCount();
    ExplorerPanelKeys& keys = explorerPanelKeys();
    for (int i = 0; i < int(m_panels.size()); ++i) {
        QWidget* slot = m_panels[size_t(i)];
        slot->setVisible(i < count);
        QWidget* view = keys.currentView(i);
        const bool ours = view && slot->isAncestorOf(view);
        if (i < count && !ours && m_panelFactory) {
            // A shown slot holds a panel view, made when the slot appears.
            if (QWidget* made = m_panelFactory(i, i == 0, slot)) {
                slot->layout()->addWidget(made);
                keys.attach(i, made);
            }
        } else if (i >= count && ours) {
            keys.attach(i, nullptr);
            delete view;
        }
    }
    for (int i = 0; i < int(m_dividers.size()); ++i)
        m_dividers[size_t(i)]->setVisible(i + 1 < count);
}

void MainPage::updateConnectionText() {
    const QString text = main_page::connectionText();
    m_connectionLabel->setText(text);
    m_noConnectionStatusLabel->setText(text);
}

QString MainPage::statusConnectionText() const { return m_connectionLabel->text(); }

void MainPage::dragResizeHandle(double dy) {
    const QWidget* w = window();
    const double windowHeight = w ? w->height() : height();
    if (const std::optional<double> h = main_page::nextBottomHeight(m_bottomHeight, dy, windowHeight)) {
        m_bottomHeight = *h;
        m_jobs->setFixedHeight(int(m_bottomHeight));
    }
}

QWidget* MainPage::buildMainView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("mainView"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_titleBar = buildTitleBar();
    m_titleBar->setParent(view);
    col->addWidget(m_titleBar);
    m_ribbon = new WindowDragArea(view);
    m_ribbon->setObjectName(QStringLiteral("ribbonArea"));
    m_ribbon->setLayout(new QVBoxLayout);
    m_ribbon->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_ribbon);
    col->addSpacing(4);
    // Said where the user looks while rclone does not answer (updateView).
    m_notAnsweringNotice = new QLabel(view);
    m_notAnsweringNotice->setObjectName(QStringLiteral("notAnsweringNotice"));
    m_notAnsweringNotice->setTextFormat(Qt::PlainText);
    m_notAnsweringNotice->setWordWrap(true);
    m_notAnsweringNotice->setAccessibleName(AppLocalizations::current().rcloneNotAnswering());
    m_notAnsweringNotice->setText(AppLocalizations::current().rcloneNotAnsweringNotice());
    // Dark text on amber in both themes (well above 4.5:1).
    m_notAnsweringNotice->setStyleSheet(QStringLiteral("QLabel#notAnsweringNotice { background: #FFE08A; color: #1A1A1A;"
                                                       " border: 1px solid #B38600; border-radius: 4px;"
                                                       " padding: 6px 10px; margin: 0px 10px 6px 10px; }"));
    m_notAnsweringNotice->hide();
    // Read out by a screen reader each time it appears.
    components::markAsAlert(m_notAnsweringNotice);
    col->addWidget(m_notAnsweringNotice);
    m_lockedNotice = buildConfigLockedNotice(view);
    col->addWidget(m_lockedNotice);
    col->addWidget(buildContent(), 1);
    m_statusBar = buildStatusBar();
    col->addWidget(m_statusBar);
    return view;
}

QWidget* MainPage::buildTitleBar() {
    const AppLocalizations& t = AppLocalizations::current();
    auto* wrap = new QWidget(this);
    wrap->setObjectName(QStringLiteral("titleBar"));
    wrap->setAutoFillBackground(true);
    auto* col = new QVBoxLayout(wrap);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new ResizeEdge(Qt::TopEdge, Qt::SizeVerCursor, wrap));

    auto* bar = new WindowDragArea(wrap, /*maximiseOnDoubleClick=*/true);
    bar->setObjectName(QStringLiteral("commonTitleBar"));
    bar->setFixedHeight(32);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* topLeft = new ResizeEdge(Qt::TopEdge | Qt::LeftEdge, Qt::SizeFDiagCursor, bar);
    topLeft->setFixedSize(8, 32);
    row->addWidget(topLeft);
    row->addSpacing(10);
    auto* icon = new QLabel(bar);
    icon->setObjectName(QStringLiteral("titleIcon"));
    icon->setPixmap(windowIconPixmap(24));
    icon->setFixedSize(24, 24);
    row->addWidget(icon);
    row->addSpacing(8);
    auto* title = new QLabel(QStringLiteral("Nuvora"), bar);
    title->setObjectName(QStringLiteral("titleText"));
    row->addWidget(title);
    if (m_controller->isMainWindow()) {
        row->addSpacing(8);
        // Says in words what it is: an icon here (it was a house) looked like
        // a button that did nothing.
        auto* mark = new QLabel(t.mainWindow(), bar);
        mark->setObjectName(QStringLiteral("mainWindowMark"));
        mark->setToolTip(t.mainWindow());
        mark->setFixedHeight(22);
        // Its colours come with the title bar's (applyColors).
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    for (WindowButton::Kind kind : {WindowButton::Minimise, WindowButton::Maximise, WindowButton::Close})
        row->addWidget(new WindowButton(kind, bar));
    auto* topRight = new ResizeEdge(Qt::TopEdge | Qt::RightEdge, Qt::SizeBDiagCursor, bar);
    topRight->setFixedSize(8, 32);
    row->addWidget(topRight);
    col->addWidget(bar);
    return wrap;
}

QWidget* MainPage::buildContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(10, 0, 10, 10);
    col->setSpacing(0);
    auto* panelsRow = new QWidget(content);
    panelsRow->setObjectName(QStringLiteral("panelsRow"));
    auto* row = new QHBoxLayout(panelsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto* divider = new QWidget(panelsRow);
            divider->setObjectName(QStringLiteral("divider%1").arg(i));
            auto* d = new QHBoxLayout(divider);
            d->setContentsMargins(5, 0, 5, 0);
            auto* line = new QWidget(divider);
            line->setObjectName(QStringLiteral("dividerLine"));
            line->setAttribute(Qt::WA_StyledBackground);
            line->setFixedWidth(1);
            d->addWidget(line);
            m_dividers[size_t(i - 1)] = divider;
            row->addWidget(divider);
        }
        // Filled by the explorer panel of this slot; panel 0 holds the local disks.
        auto* slot = new QWidget(panelsRow);
        slot->setAttribute(Qt::WA_StyledBackground);
        slot->setObjectName(QStringLiteral("explorerPanel%1").arg(i));
        slot->setProperty("panelIndex", i);
        slot->setProperty("holdsLocalDisks", i == 0);
        auto* l = new QVBoxLayout(slot);
        l->setContentsMargins(0, 0, 0, 0);
        m_panels[size_t(i)] = slot;
        row->addWidget(slot, 1);
    }
    col->addWidget(panelsRow, 1);
    col->addWidget(new ResizeHandle(this));
    col->addSpacing(5);
    m_jobs = new QWidget(content);
    m_jobs->setAttribute(Qt::WA_StyledBackground);
    m_jobs->setObjectName(QStringLiteral("jobsArea"));
    m_jobs->setLayout(new QVBoxLayout);
    m_jobs->layout()->setContentsMargins(0, 0, 0, 0);
    m_jobs->setFixedHeight(int(m_bottomHeight));
    col->addWidget(m_jobs);
    return content;
}

QWidget* MainPage::buildStatusBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* bottomLeft = new ResizeEdge(Qt::BottomEdge | Qt::LeftEdge, Qt::SizeBDiagCursor, bar);
    bottomLeft->setFixedSize(10, 10);
    row->addWidget(bottomLeft, 0, Qt::AlignBottom);
    row->addSpacing(10);
    auto* version = new QLabel(versionText(), bar);
    version->setObjectName(QStringLiteral("versionText"));
    row->addWidget(version);
    row->addStretch(1);
    m_connectionLabel = new QLabel(bar);
    m_connectionLabel->setObjectName(QStringLiteral("connectionText"));
    m_connectionLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_connectionLabel);
    row->addSpacing(10);
    auto* bottomRight = new ResizeEdge(Qt::BottomEdge | Qt::RightEdge, Qt::SizeFDiagCursor, bar);
    bottomRight->setFixedSize(10, 10);
    row->addWidget(bottomRight, 0, Qt::AlignBottom);
    return bar;
}

QWidget* MainPage::buildNoConnectionView() {
    auto* view = new QWidget(this);
    view->setObjectName(QStringLiteral("noConnectionView"));
    auto* col = new QVBoxLayout(view);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // The window stays movable and closable here too: it has no system title bar.
    m_noConnectionTitleBar = buildTitleBar();
    m_noConnectionTitleBar->setParent(view);
    col->addWidget(m_noConnectionTitleBar);
    col->addSpacing(6);
    m_noConnectionLockedNotice = buildConfigLockedNotice(view);
    col->addWidget(m_noConnectionLockedNotice);
    // The program's log as the application log dialog shows it.
    col->addWidget(new LogView(Global::logger(), view), 1);
    auto* bottom = new QWidget(view);
    bottom->setObjectName(QStringLiteral("noConnectionStatusBar"));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(10, 4, 10, 4);
    auto* version = new QLabel(versionText(), bottom);
    version->setObjectName(QStringLiteral("versionText"));
    row->addWidget(version);
    row->addStretch(1);
    // What the page is waiting for (a restart in progress says "Connecting...").
    m_noConnectionStatusLabel = new QLabel(bottom);
    m_noConnectionStatusLabel->setObjectName(QStringLiteral("connectionText"));
    m_noConnectionStatusLabel->setTextFormat(Qt::PlainText);
    row->addWidget(m_noConnectionStatusLabel);
    col->addWidget(bottom);
    return view;
}

void MainPage::showNoConnectionDialog() {
    if (m_noConnectionDialog || m_noConnectionDialogWaiting)
        return;
    // The window says already why there is no connection and where to act.
    if (!EmbeddedRcloneManager::instance().lockedConfigPath().isEmpty())
        return;
    DialogHost& host = DialogHost::instance();
    // It opens in the window's dialog layer. A dialog already open there (an
    // alert saying why rclone ended, for instance) is read first: the
    // No-connection dialog waits until the layer is empty, and is then only
    // shown if the connection is still not working.
    if (!host.openDialogs().isEmpty()) {
        m_noConnectionDialogWaiting = true;
        auto waiting = std::make_shared<QMetaObject::Connection>();
        *waiting = connect(&host, &DialogHost::dialogClosed, this, [this, waiting] {
            if (!DialogHost::instance().openDialogs().isEmpty())
                return;
            disconnect(*waiting);
            m_noConnectionDialogWaiting = false;
            if (ConnectionStateNotifier::instance().state().status != ConnectionStatus::connected)
                showNoConnectionDialog();
        });
        return;
    }
    const AppLocalizations& t = AppLocalizations::current();
    UsageDataCollector::instance().logEvent(QStringLiteral("show_no_connection_dialog"));
    QLabel* title = CustomDialog::titleLabel(t.noConnection());
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    QLabel* message = CustomDialog::contentLabel(t.noValidConnection());
    message->setObjectName(QStringLiteral("message"));
    auto* manager = new CustomTextButton(t.connectionManager());
    manager->setObjectName(QStringLiteral("connectionManagerButton"));
    auto* log = new CustomTextButton(t.applicationLog());
    log->setObjectName(QStringLiteral("applicationLogButton"));
    auto* close = new CustomTextButton(t.close());
    close->setObjectName(QStringLiteral("closeButton"));
    auto* dlg = new CustomDialog(title, message, {manager, log, close});
    dlg->setFrame(CustomDialog::Frame::Alert);
    dlg->setObjectName(QStringLiteral("noConnectionDialog"));
    dlg->setAccessibleName(t.noConnection());
    connect(manager, &QAbstractButton::clicked, this, [this, dlg] {
        DialogHost::instance().close(dlg);
        UsageDataCollector::instance().logEvent(QStringLiteral("click_connection_manager"));
        emit connectionManagerRequested();
    });
    connect(log, &QAbstractButton::clicked, this, [] {
        UsageDataCollector::instance().logEvent(QStringLiteral("click_application_log"));
        openLogView();
    });
    connect(close, &QAbstractButton::clicked, dlg, [dlg] { DialogHost::instance().close(dlg); });
    m_noConnectionDialog = dlg;
    host.show(dlg);
}

void MainPage::closeNoConnectionDialog() {
    if (m_noConnectionDialog)
        DialogHost::instance().close(m_noConnectionDialog);
}
