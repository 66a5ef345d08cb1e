/*
 * Carries a page from start() through the connection test and the loads to the signals its widgets
 * act on, and follows later changes of the selection. m_current is the page's own copy of the
 * selected entry; comparing the two tells another server from the same one that has merely
 * answered. The coroutines can outlive the page, so those that touch members after a co_await hold
 * a QPointer to it and check that first. Deferred work runs through m_clock with this object as
 * context. A replacement clock has to be set before start(), which puts its timers on the clock of
 * that moment.
 */
#include "controller/main_page_controller.h"

#include "controller/api/api.h"
#include "controller/api/api_connection.h"
#include "controller/connection_controller.h"
#include "controller/provider/connection_state.h"
#include "controller/provider/settings_controller.h"
#include "controller/tab_config.h"
#include "db/mount.h"
#include "l10n/app_localizations.h"
#include "platform/update_checker.h"
#include "util/alert_provider.h"
#include "util/analytics/usage_data_collector.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QCoroSignal>
#include <QPointer>
#include <QTimer>

namespace {
// Names under which state is stored: renaming the first makes the update check due again, renaming
// the second holds trayWanted() back.
const QString kLastUpdateCheckKey = QStringLiteral("lastUpdateCheck");
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");

QCoro::Task<bool> defaultUpdateCheck() {
    UpdateChecker& checker = UpdateChecker::instance();
    if (checker.feedURL().isEmpty())
        co_return false; // no feed configured: nothing is checked
    bool failed = false;
    // The lambda writes into this coroutine's frame, so the connection has to be cut before the
    // return; a later checkFailed would write to freed memory.
    QMetaObject::Connection c =
        QObject::connect(&checker, &UpdateChecker::checkFailed, &checker, [&failed](const QString&) { failed = true; });
    co_await checker.checkForUpdates();
    QObject::disconnect(c);
    co_return !failed;
}
// Empty until the server's version probe answered, "N/A" after a probe failed.
bool systemKnown(const ConnectionInfo& c) { return !c.os().isEmpty() && c.os() != QLatin1String("N/A"); }

// The same server reached the same way: equal but for what the server tells of
// itself once it answers (its rclone version, and its system while either side
// does not know it yet).
bool sameServer(const ConnectionInfo& a, const ConnectionInfo& b) {
    // Example for the system: "" or "N/A" against "linux" still passes, "linux" against "windows"
    // does not.
    return a.isInternal == b.isInternal && a.disableSSLVerification == b.disableSSLVerification &&
           a.displayName == b.displayName && a.remoteAddress == b.remoteAddress && a.userName == b.userName &&
           a.password == b.password && a.useAccount == b.useAccount &&
           (a.os() == b.os() || !systemKnown(a) || !systemKnown(b));
}
} // namespace

void PageClock::after(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) {
    QTimer::singleShot(delay, context, std::move(fn));
}

void PageClock::every(std::chrono::milliseconds interval, QObject* context, std::function<void()> fn) {
    // The context is the timer's parent, so the timer is deleted with it and needs no other owner.
    auto* timer = new QTimer(context);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, context, std::move(fn));
    timer->start();
}

MainPageController::MainPageController(bool isMainWindow, Preferences& prefs, QObject* parent)
    : QObject(parent), m_isMainWindow(isMainWindow), m_prefs(prefs), m_clock(new PageClock) {
    // Connected before start(), so a selection made in between is already adopted.
    connect(&ConnectionController::instance(), &ConnectionController::changed, this,
            &MainPageController::adoptSelectedConnection);
}

MainPageController::~MainPageController() { delete m_clock; }

void MainPageController::setSources(Sources sources) { m_sources = std::move(sources); }

void MainPageController::setClock(PageClock* clock) {
    delete m_clock;
    m_clock = clock;
}

void MainPageController::start() {
    if (m_started)
        return;
    m_started = true;
    // Runs up to its first real wait before returning, and goes on by itself although the task is
    // dropped. Without a selection it never waits: connectionFailed() is then emitted inside this
    // call, before the panel count is read.
    initializeControllers();
    // A copy, not the shared pointer: the selected entry is filled in later, and
    // adoptSelectedConnection() could see no difference if both were one object.
    if (ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection())
        m_current = ConnectionInfoPtr::create(*selected);
    loadPanelCount();
    if (m_isMainWindow)
        scheduleDeferredTasks();
}

void MainPageController::adoptSelectedConnection() {
    ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
    // Clearing the selection changes nothing here; the page keeps the connection it last showed.
    if (!selected)
        return;
    // The same server selected again, or answering its version meanwhile (the
    // probe fills in its system and rclone version on the selected entry), is
    // no new connection: the panels keep the tabs the user opened.
    if (m_current && sameServer(*m_current, *selected)) {
        // Takes over the newly learned details without a signal, so the next comparison has a
        // known system to go by.
        if (*m_current != *selected)
            m_current = ConnectionInfoPtr::create(*selected);
        return;
    }
    // Has to be read before m_current is replaced, since afterwards it is never null.
    const bool hadConnection = !m_current.isNull();
    m_current = ConnectionInfoPtr::create(*selected);
    // A start without a connection leaves the no-connection view now; a change
    // of connection starts the panels afresh.
    if (hadConnection)
        emit connectionReplaced();
    emit currentConnectionChanged();
}

void MainPageController::setViewCount(int count) {
    count = qBound(1, count, TabConfig::kPanelSlots);
    if (count == m_viewCount)
        return;
    m_viewCount = count;
    emit viewCountChanged(count);
}

void MainPageController::togglePanelCount() {
    // 1 gives 2, 2 gives 1, and a count of 3 also goes back to 1.
    const int next = m_viewCount + 1 > 2 ? 1 : m_viewCount + 1;
    setViewCount(next);
    nlohmann::ordered_json params;
    params["viewCount"] = QString::number(next).toStdString();
    UsageDataCollector::instance().logEvent(QStringLiteral("on_toggle_view_count"), params);
    TabConfig::instance().panelCount = next;
    TabConfig::instance().savePanelCount(m_prefs);
}

void MainPageController::updateExplorerLayout() {
    SettingsController& settings = SettingsController::instance();
    const ExplorerViewLayout layout = settings.state().explorerViewLayout;
    nlohmann::ordered_json params;
    params["layout"] = settings::toString(layout).toStdString();
    UsageDataCollector::instance().logEvent(QStringLiteral("on_update_explorer_layout"), params);
    settings.updateExplorerViewLayout(layout == ExplorerViewLayout::vertical ? ExplorerViewLayout::horizontal
                                                                              : ExplorerViewLayout::vertical);
}

int MainPageController::loadPanelCount() {
    const int n = TabConfig::loadPanelCount(m_prefs);
    // Set before the view count, so a slot on viewCountChanged() already finds the new number in
    // the tab configuration. The signal is left out when the count is unchanged, as with a stored
    // 1 on a fresh page.
    TabConfig::instance().panelCount = n;
    setViewCount(n);
    return n;
}

QCoro::Task<bool> MainPageController::testSelectedConnection() {
    ConnectionInfoPtr selected = ConnectionController::instance().selectedConnection();
    if (!selected)
        co_return false;
    QPointer<MainPageController> self(this);
    const API::GetVersionResult result = co_await API::testConnection(selected);
    const bool ok = result.success && result.statusCode == 200;
    ConnectionStateNotifier::instance().reportAnswer(selected, ok);
    // Only the registration depends on the page still being there; the answer is reported and
    // returned either way, and the caller checks its own pointer.
    if (ok && selected->isInternal && self)
        co_await ConnectionController::instance().setInternalConnection(selected);
    co_return ok;
}

QCoro::Task<void> MainPageController::initializeControllers() {
    QPointer<MainPageController> self(this);
    bool ok = false;
    const bool hasSelection = !ConnectionController::instance().selectedConnection().isNull();
    if (hasSelection)
        ok = co_await testSelectedConnection();
    if (!self)
        co_return;
    if (!ok) {
        appLogWarning(hasSelection ? QStringLiteral("The selected connection does not answer")
                                   : QStringLiteral("No connection is selected"));
        emit connectionFailed();
        co_return;
    }
    // The three loads run together; the page waits for all of them.
    co_await ConnectionController::instance().reloadConnectionData();
    if (!self)
        co_return;
    emit controllersLoaded();
    if (m_isMainWindow) {
        emit startupRecordDue();
        // A repeated call emits the record again after its loads but must not add a second daily
        // timer. The first record is emitted directly because the timer fires only after a full
        // interval.
        if (!m_startupTimerRunning) {
            m_startupTimerRunning = true;
            m_clock->every(kStartupRecordInterval, this, [this] { emit startupRecordDue(); });
        }
    }
}

void MainPageController::scheduleDeferredTasks() {
    if (!m_isMainWindow)
        return;
    m_clock->after(kTrayDelay, this, [this] {
        // Read when the delay has run out, not when it is scheduled, so a warning given in that
        // second still counts.
        if (m_prefs.getBool(kTrayWarnedKey, false))
            emit trayWanted();
    });
    m_clock->after(kAutoMountDelay, this, [this] { autoMount(); });
    m_clock->after(kUpdateCheckDelay, this, [this] { checkForMonthlyUpdate(); });
}

void MainPageController::autoMount() {
    if (!ConnectionController::instance().selectedConnection()) {
        appLogWarning(QStringLiteral("Auto mount: No connection selected"));
        return;
    }
    const DbResult<QList<Mount>> rows = m_sources.mountRows ? m_sources.mountRows() : Mount::getAll();
    if (!rows) {
        // Not knowing the saved mounts is not "none is due": nothing is decided, and the user is told.
        appLogError(QStringLiteral("Auto mount: the saved mounts could not be read: ") + rows.error());
        AlertNotifier::instance().showAlert(AppLocalizations::current().autoMountUnreadable(rows.error()));
        return;
    }
    // The list is fixed here and carried by value through the steps; rows changed in the meantime
    // do not affect this run.
    QList<Mount> due;
    for (const Mount& m : rows.value()) {
        if (m.autoMount() == 1)
            due.append(m);
    }
    // One second before each, one after the other.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [this, due, step](int i) {
        if (i >= due.size())
            return;
        // The next wait starts only after the signal for this one has been handled. With two
        // mounts due, the signals come about 1 s and 2 s after autoMount() began; with none, the
        // check above ends the run at once.
        m_clock->after(kAutoMountGap, this, [this, due, step, i] {
            emit autoMountDue(due[i]);
            (*step)(i + 1);
        });
    };
    (*step)(0);
}

QCoro::Task<void> MainPageController::checkForMonthlyUpdate() {
    QPointer<MainPageController> self(this);
    QDateTime last;
    // A missing or unreadable time leaves `last` invalid, which counts as due below.
    if (m_prefs.contains(kLastUpdateCheckKey)) {
        const QString text = m_prefs.getString(kLastUpdateCheckKey);
        last = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!last.isValid())
            appLogError(QStringLiteral("Failed to parse last update check date: invalid date-time \"%1\"").arg(text));
    }
    // Taken once, so the time stored is that of the decision, not of the check's end. Example: 29
    // days and 23 hours are 2588400 s, which divides to 29 and is not due; 30 full days are.
    const QDateTime now = m_clock->now();
    // Whole days between the two (the difference truncated); a time in the future is not due.
    const bool due = !last.isValid() || (last.secsTo(now) / 86400) > kUpdateCheckDays;
    if (!due)
        co_return;
    bool checked = false;
    if (m_sources.checkForUpdates)
        checked = co_await m_sources.checkForUpdates();
    else
        checked = co_await defaultUpdateCheck();
    // A check that failed or had no feed stores nothing, so it stays due at the next start.
    if (!self || !checked)
        co_return;
    m_prefs.setString(kLastUpdateCheckKey, now.toString(Qt::ISODateWithMs));
}
