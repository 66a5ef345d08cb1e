#include "util/app_quit.h"

#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/analytics/usage_data_collector.h"
#include "util/comm_server.h"
#include "util/common.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/window.h"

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
    return d.hasJobsRunning ? d.hasJobsRunning() : CoreStatsNotifier::instance().hasJobsRunning();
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

// Asks the clients one after another; true at the first "yes".
QCoro::Task<bool> anyClientRunsJobs(QList<int> clients) {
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
    }
    co_return false;
}
} // namespace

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
    if (here.any())
        said << t.quitRunsRecorded();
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
        if (!jobsRunning)
            jobsRunning = otherWindows = co_await anyClientRunsJobs(clients);
        if (jobsRunning) {
            const QuitRunsPicture here = runsPicture(killRclone);
            const QString question = prepareQuitDialogContent(killRclone, here, otherWindows);
            const bool confirmed = co_await showConfirmDialog(question);
            if (!confirmed)
                co_return false;
        }
        // Every run still followed here is ended and recorded before the end.
        if (jobsHere)
            co_await recordRuns(killRclone);
        if (CommServer* now = server())
            now->broadcastMessage(QStringLiteral("terminate"));
        co_await closeApp(killRclone);
        co_return false;
    } catch (const std::exception& e) {
        appLogError(QStringLiteral("processMainAppQuit - Error: ") + QString::fromUtf8(e.what()));
    }
    co_return true;
}
