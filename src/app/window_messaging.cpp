#include "window_messaging.h"

#include "startup.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/quit_runs.h"
#include "controller/running_jobs_adoption.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "util/log.h"
#include "util/dlg_util.h"
#include "util/preferences.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace startup {

namespace {
void bringToFront(QWidget* window) {
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void startMessaging(const CommandLine& cmd, Preferences& prefs) {
    if (cmd.kind == Kind::MainWindow) {
        auto* server = new CommServer(comm::kDefaultPort, QCoreApplication::instance());
        Global::setCommServer(server);
        // A second window that ends on its own leaves its runs on this
        // window's rclone to this window, which follows them to their ends.
        QObject::connect(server, &CommServer::runsLeftByWindow, server, [](int, const QStringList& groups) {
            [[maybe_unused]] auto taking =
                runningJobs::takeUpRunsLeftByWindow(groups, &JobStateLogNotifier::instance());
        });
        // Its explorer's transfers on this rclone too.
        QObject::connect(server, &CommServer::transfersLeftByWindow, server, [](int windowId, const QString& text) {
            const std::optional<TransfersLeft> left = parseTransfersLeft(text);
            if (!left) {
                appLogWarning(QStringLiteral("Window %1 left transfers this window cannot read: ").arg(windowId) + text);
                return;
            }
            [[maybe_unused]] auto taking =
                runningJobs::takeUpTransfersLeftByWindow(*left, &JobStateLogNotifier::instance());
        });
        // The records of what its actions did not send, listed here at once.
        QObject::connect(server, &CommServer::recordsStoredByWindow, server, [](int windowId, const QString& text) {
            const std::optional<RecordsStored> stored = parseRecordsStored(text);
            if (!stored) {
                appLogWarning(QStringLiteral("Window %1 stored records this window cannot read: ").arg(windowId) + text);
                return;
            }
            for (const RecordsStored::Record& r : stored->records) {
                QCoro::connect(CoreTransferredNotifier::instance().showStoredEntry(stored->sessionId, r.runKey, r.name),
                               QCoreApplication::instance(), [](bool) {});
            }
        });
        server->start(&prefs);
    } else if (cmd.kind == Kind::ClientWindow) {
        auto* client = new CommClient(QStringLiteral("localhost"), cmd.commPort, QCoreApplication::instance());
        Global::setCommClient(client);
        // The main window's quit asks whether this window still runs jobs.
        // A file action on many items has work under way between its jobs too.
        client->setJobsRunningQuery([] {
            return std::optional<bool>(CoreStatsNotifier::instance().hasJobsRunning() ||
                                       ItemsProgress::instance().anyUnderWay());
        });
        // Told to end by the main window's quit: this window's runs are
        // recorded as the main window records its own, before it goes.
        client->setBeforeEnd([](std::optional<bool> rcloneStops) -> QCoro::Task<void> {
            co_await recordRunsOnEnd(rcloneStops);
        });
        client->connect(cmd.key);
    }
}

void attachMessagingToWindow(QWidget* window) {
    QPointer<QWidget> w(window);
    if (CommServer* server = Global::commServer()) {
        QObject::connect(server, &CommServer::showMainWindowRequested, window, [w] { bringToFront(w); });
        server->setMainWindowVisibleQuery([w] { return w && w->isVisible(); });
    }
    if (CommClient* client = Global::commClient()) {
        QObject::connect(client, &CommClient::showWindowRequested, window, [w] { bringToFront(w); });
        // The window keeps running: the program's own alert says why it no
        // longer hears from the main window.
        QObject::connect(client, &CommClient::gaveUp, window, [] {
            showAlertDialog(QStringLiteral("OK"), CommClient::kGiveUpMessage, CommClient::kGiveUpTitle);
        });
    }
}

QCoro::Task<bool> sendActivateApp(Preferences& prefs) {
    const int port = prefs.hasInt(QStringLiteral("serverPort")) ? prefs.getInt(QStringLiteral("serverPort"))
                                                                 : comm::kDefaultPort;
    appLogInfo(QStringLiteral("Another main window runs; activating it on port %1").arg(port));
    auto* client = new CommClient(QStringLiteral("localhost"), port, QCoreApplication::instance());
    client->setRetryEnabled(false); // this process ends right after
    Global::setCommClient(client);
    if (!co_await client->connect())
        co_return false;
    client->sendMessage(QStringLiteral("activate_app"));
    co_return co_await client->flush();
}

} // namespace startup
