#include "util/app_quit.h"

#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/running_jobs_adoption.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/analytics/usage_data_collector.h"
#include "util/comm_server.h"
#include "util/common.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/signal_wait.h"
#include "util/window.h"

#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>

QuitDependencies& quitDependencies() {
    static QuitDependencies d;
    return d;
}

namespace {
CommServer* server() {
    const QuitDependencies& d = quitDependencies();
    return d.server ? d.server() : Global::commServer();
}
bool hasJobsRunning() {
    const QuitDependencies& d = quitDependencies();
    if (d.hasJobsRunning)
        return d.hasJobsRunning();
    // A file action on many items has work under way between its jobs too.
    return CoreStatsNotifier::instance().hasJobsRunning() || ItemsProgress::instance().anyUnderWay();
}
Preferences& prefs() {
    const QuitDependencies& d = quitDependencies();
    Preferences* p = d.prefs ? d.prefs() : nullptr;
    return p ? *p : Preferences::instance();
}
QuitRunsPicture runsPicture(bool killRclone) {
    const QuitDependencies& d = quitDependencies();
    return d.runsPicture ? d.runsPicture(killRclone) : quitRunsPicture(killRclone);
}
QCoro::Task<void> recordRuns(bool killRclone) {
    const QuitDependencies& d = quitDependencies();
    if (d.recordRuns)
        return d.recordRuns(killRclone);
    return recordRunsAtQuit(killRclone);
}
QCoro::Task<void> closeApp(bool killRclone) {
    const QuitDependencies& d = quitDependencies();
    if (d.closeApp)
        return d.closeApp(killRclone);
    return closeAppAndKillRclone(killRclone);
}

// Asks the clients one after another; true at the first "yes". The clients
// that answered "no" are added to `idle`.
QCoro::Task<bool> anyClientRunsJobs(QList<int> clients, QList<int>* idle) {
    for (const int id : clients) {
        CommServer* s = server();
        if (!s)
            co_return false;
        const comm::Response r = co_await s->sendMessageAndReceiveResponse(id);
        if (!r.ok()) {
            appLogError(QStringLiteral("processMainAppQuit - Error asking window %1: ").arg(id) + r.error);
            continue;
        }
        if (r.answer == QLatin1String("yes"))
            co_return true;
        if (r.answer == QLatin1String("no"))
            idle->append(id);
    }
    co_return false;
}
} // namespace

QCoro::Task<void> endClientWindows(CommServer* server, bool killRclone, QList<int> idle) {
    if (!server)
        co_return;
    QPointer<CommServer> s(server);
    QList<int> waitFor;
    for (const int id : server->getClients())
        if (!idle.contains(id))
            waitFor << id;
    server->broadcastMessage(QStringLiteral("quit_stops_rclone:") +
                             (killRclone ? QStringLiteral("yes") : QStringLiteral("no")));
    server->broadcastMessage(QStringLiteral("terminate"));
    // With rclone kept, the windows' runs go on and nothing is stopped under them.
    if (!killRclone || waitFor.isEmpty())
        co_return;
    QElapsedTimer waited;
    waited.start();
    const int limit = quitDependencies().clientsEndWaitMs;
    const auto anyLeft = [&] {
        if (!s)
            return false;
        const QList<int> now = s->getClients();
        return std::any_of(waitFor.cbegin(), waitFor.cend(), [&](int id) { return now.contains(id); });
    };
    while (anyLeft() && waited.elapsed() < limit) {
        const std::chrono::milliseconds left(std::max<qint64>(1, limit - waited.elapsed()));
        co_await waitForSignal(s.data(), &CommServer::clientDisconnected, left);
    }
    if (anyLeft())
        appLogWarning(QStringLiteral("A client window did not end within %1 ms; rclone is stopped all the same").arg(limit));
}

QString prepareQuitDialogContent(bool killRclone, const QuitRunsPicture& here, bool otherWindows) {
    const AppLocalizations& t = AppLocalizations::current();
    QStringList said;
    if (!killRclone) {
        said << t.confirmCloseAppWhenJobsRunning();
    } else {
        // The program's own rclone is stopped: its jobs end with it (another
        // window's jobs too when they run there, which cannot be told here).
        if (here.rcloneStops && (here.stopped > 0 || otherWindows))
            said << t.quitStopsRcloneJobs();
        if (!here.goOnAt.isEmpty())
            said << t.quitJobsGoOn(here.goOnAt.join(QStringLiteral(", ")));
        // No rclone is stopped: every job goes on.
        if (said.isEmpty())
            said << t.confirmCloseAppWhenJobsRunning();
    }
    // What becomes of the runs followed here: those that end with rclone are
    // recorded as they ended; of those that go on, the next start follows the
    // runs and the transfers on the program's own rclone, and no other.
    if (here.stopped > 0)
        said << t.quitRunsRecorded();
    if (here.runsGoOn > 0)
        said << t.quitRunsGoOnFollowed();
    if (here.transfersGoOn > 0)
        said << t.quitTransfersGoOnFollowed();
    if (here.othersGoOn > 0)
        said << t.quitJobsGoOnUnfollowed();
    // The file actions whose items still wait their turn: how many are done, how many will not be sent.
    if (!here.itemsWaiting.isEmpty())
        said << here.itemsWaiting.join(QLatin1Char('\n'));
    return said.join(QStringLiteral("\n\n"));
}

QCoro::Task<bool> processMainAppQuit() {
    UsageDataCollector::instance().logEvent(QStringLiteral("on_process_main_app_quit"));
    co_await UsageDataCollector::instance().sendDataOnClose();
    try {
        const bool killRclone = prefs().getBool(settings::key::killRcloneWithApp, true);
        CommServer* s = server();
        const QList<int> clients = s ? s->getClients() : QList<int>();
        const bool jobsHere = hasJobsRunning();
        appLogDebug(QStringLiteral("jobsRunning = ") + (jobsHere ? QStringLiteral("true") : QStringLiteral("false")));
        bool jobsRunning = jobsHere;
        bool otherWindows = false;
        QList<int> idle;
        if (!jobsRunning)
            jobsRunning = otherWindows = co_await anyClientRunsJobs(clients, &idle);
        if (jobsRunning) {
            const QuitRunsPicture here = runsPicture(killRclone);
            ConfirmRequest question;
            question.message = prepareQuitDialogContent(killRclone, here, otherWindows);
            // Items keep being copied while the question is open: its counts follow them.
            question.currentMessage = [killRclone, otherWindows] {
                return prepareQuitDialogContent(killRclone, runsPicture(killRclone), otherWindows);
            };
            const bool confirmed = co_await showConfirmDialog(std::move(question));
            if (!confirmed)
                co_return false;
        }
        // Every run still followed here is ended and recorded before the end.
        if (jobsHere)
            co_await recordRuns(killRclone);
        else if (!quitDependencies().recordRuns)
            // Transfers other windows left that wait for the program's own rclone count too.
            co_await runningJobs::recordTransfersWaitingAtQuit(killRclone);
        // The client windows record theirs before rclone is stopped.
        CommServer* windows = server();
        co_await endClientWindows(windows, killRclone, idle);
        co_await closeApp(killRclone);
        co_return false;
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("processMainAppQuit - Error: ") + QString::fromUtf8(e.what()));
    }
    co_return true;
}
