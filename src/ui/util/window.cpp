#include "util/window.h"

#include "controller/embedded_credential.h"
#include "controller/provider/items_progress.h"
#include "controller/quit_runs.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/comm_client.h"
#include "util/comm_server.h"
#include "controller/embedded_rclone_manager.h"
#include "util/analytics/usage_data_collector.h"
#include "util/app_quit.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/taskbar_state.h"
#include "util/ui_texts.h"
#include "util/window_geometry.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

namespace {
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
// Whether the main window was maximised when its place was last saved.
const QString kWindowMaximisedKey = QStringLiteral("window_maximized");
// How far a client window opens down and right of the main window's place.
constexpr double kClientWindowStep = 32.0;
constexpr int kDefaultCommPort = 13542;

int& clientIdCounter() {
    static int next = 1;
    return next;
}
QString& standaloneProgram() {
    static QString p;
    return p;
}
QPointer<QWidget>& rootWindowRef() {
    static QPointer<QWidget> w;
    return w;
}

void applyCommonOptions(QWidget* w, QSize minimum) {
    // Client windows stay out of the taskbar (the main window's entry and the
    // tray's "show window" bring them up): a tool window, which on X11 also
    // carries the skip-taskbar state.
    const Qt::WindowType type = Global::windowId() == 0 ? Qt::Window : Qt::Tool;
    if (w->windowType() != type)
        w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | type);
    // The system title bar stays hidden: the main page draws its own.
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    if (type == Qt::Tool) {
        // Still the process's window (a change of flags takes that from a
        // tool window): a message box closed must not end the process.
        w->setAttribute(Qt::WA_QuitOnClose, true);
        w->setAttribute(Qt::WA_MacAlwaysShowToolWindow, true);
        keepOutOfTaskbar(w);
    }
    w->setWindowState(w->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    w->setMinimumSize(minimum);
}

void showAndFocus(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

void setRootWindow(QWidget* window) { rootWindowRef() = window; }
QWidget* rootWindow() { return rootWindowRef(); }

void showMainWindow() {
    if (Global::windowId() == 0) {
        if (QWidget* w = rootWindow()) {
            if (w->isMinimized())
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
            showAndFocus(w);
        }
        return;
    }
    if (CommClient* client = Global::commClient())
        client->sendMessage(QStringLiteral("show_main_window"));
}

void showAllWindow() {
    if (CommServer* server = Global::commServer())
        server->broadcastMessage(QStringLiteral("show_window"));
    showMainWindow();
}

int nextClientWindowId() { return clientIdCounter(); }

void setStandaloneProgram(const QString& program) { standaloneProgram() = program; }

QProcess* launchStandaloneWindow(const QString& flag, const QString& windowId, int port, const QString& key) {
    const QString program =
        standaloneProgram().isEmpty() ? QCoreApplication::applicationFilePath() : standaloneProgram();
    auto* process = new QProcess(qApp);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUVORA_WINDOW_KEY"), key);
    // The embedded rclone's credential of this run, also out of sight (it may
    // exist for this run only, when the secret store cannot keep it).
    const QString credential = embeddedServerCredentialForChildren();
    if (!credential.isEmpty())
        env.insert(kEmbeddedCredentialEnvironment, credential);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    process->setArguments({flag, windowId, QString::number(port), QStringLiteral("-")});
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (!process->waitForStarted(10000)) {
        appLogError(QStringLiteral("Error launching window (") + flag + QStringLiteral("): ") + process->errorString());
        process->deleteLater();
        return nullptr;
    }
    return process;
}

QCoro::Task<void> createClientWindow() {
    const int id = clientIdCounter()++;
    int port = kDefaultCommPort;
    if (const CommServer* server = Global::commServer())
        port = server->port();
    else if (Preferences::instance().hasInt(QStringLiteral("serverPort")))
        port = Preferences::instance().getInt(QStringLiteral("serverPort"));
    launchStandaloneWindow(QStringLiteral("--client-window-standalone"), QString::number(id), port,
                           Global::commClientAuthKey());
    co_return;
}

QCoro::Task<void> closeAppAndKillRclone(bool kill) {
    if (kill)
        co_await EmbeddedRcloneManager::instance().kill();
    if (QWidget* w = rootWindow())
        w->hide();
    exitApp(0);
}

QCoro::Task<void> closeWindow(WindowTray tray) {
    nlohmann::ordered_json params;
    params["isMainWindow"] = Global::windowId() == 0;
    params["forceDestroy"] = false;
    UsageDataCollector::instance().logEvent(QStringLiteral("on_close_window"), params);
    QWidget* w = rootWindow();
    if (Global::windowId() == 0) {
        const bool trayReady = tray.exists() && tray.setup();
        if (!w)
            co_return;
        if (trayReady) {
            w->hide();
            co_return;
        }
        // Hidden without a tray, nothing could bring the window back: closing
        // it quits (asking first when jobs run).
        appLogInfo(QStringLiteral("closeWindow - no system tray: closing the main window quits"));
        co_await processMainAppQuit();
        co_return;
    }
    // A file action still sending its items: asked first, as the quit asks.
    if (ItemsProgress::instance().anyUnderWay()) {
        const auto questionText = [] {
            QStringList said{AppLocalizations::current().closeWindowItemsWaiting()};
            const QStringList waiting = itemsWaitingLines();
            if (!waiting.isEmpty())
                said << waiting.join(QLatin1Char('\n'));
            return said.join(QStringLiteral("\n\n"));
        };
        ConfirmRequest question;
        question.message = questionText();
        question.proceedButtonText = AppLocalizations::current().closeWindowAnyway();
        // Its counts follow the items sent while it is open.
        question.currentMessage = questionText;
        const bool closeAnyway = co_await showConfirmDialog(std::move(question));
        if (!closeAnyway)
            co_return;
    }
    // Nothing more is sent, and the items whose jobs rclone has started are
    // taken in, before the jobs are handed over.
    co_await stopSendingAndTakeInStarted();
    // The jobs rclone has ended while their last figures were being read are
    // this window's to record: they are not handed over.
    co_await recordEndedJobsNow();
    if (QPointer<CommClient> client = Global::commClient()) {
        // The runs this window follows on the main window's rclone go on: the main window follows them.
        leaveRunsToTheMainWindow(client, runGroupsOnTheMainWindowsRclone());
        leaveTransfersToTheMainWindow(client, transfersOnTheMainWindowsRclone());
        // Those on an outside rclone go on there too: the main window follows
        // them when it is connected to it, else records where they go on.
        leaveRunsToTheMainWindow(client, runGroupsOnOutsideServers());
        for (const TransfersLeft& outside : transfersOnOutsideServers())
            leaveTransfersToTheMainWindow(client, outside);
    }
    // What was not sent is recorded as not sent, and listed in the main window at once.
    recordItemsNotSent(ItemsCut::windowClosed);
    if (QPointer<CommClient> client = Global::commClient()) {
        tellRecordsToTheMainWindow(client);
        client->sendMessage(QStringLiteral("child_closing:") + QString::number(Global::windowId()));
        co_await client->flush();
    }
    if (w) {
        w->hide();
        delete w;
    }
    exitApp(0);
}

QCoro::Task<bool> isLastWindow() {
    if (Global::windowId() == 0) {
        const CommServer* server = Global::commServer();
        co_return !server || server->getClients().isEmpty();
    }
    QPointer<CommClient> client = Global::commClient();
    if (!client)
        co_return false;
    const comm::Response r = co_await client->sendMessageAndReceiveResponse();
    co_return r.ok() && r.answer == QLatin1String("1");
}

QCoro::Task<bool> trayNotice(WindowTray tray, Preferences* store) {
    Preferences& prefs = store ? *store : Preferences::instance();
    if (prefs.getBool(kTrayWarnedKey, false))
        co_return true;
    // Without a tray the notice would promise what cannot happen.
    if (Global::windowId() == 0 && (!tray.exists() || (tray.available && !tray.available())))
        co_return true;
    const bool last = co_await isLastWindow();
    if (!last)
        co_return true;
    co_await showConfirmDialog(uiText::runInBackgroundNotice(), uiText::appRunningInBackgroundTitle(),
                               uiText::ok(), false);
    prefs.setBool(kTrayWarnedKey, true);
    co_return true;
}

namespace {
QList<QRectF> screenAreas() {
    QList<QRectF> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << QRectF(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != primary)
            areas << QRectF(s->availableGeometry());
    }
    return areas;
}

// Sets the geometry so that the window fits the display that will hold its
// title bar; the minimum size never exceeds that display.
void placeWithin(QWidget* w, QRectF wanted, QSize minimum) {
    const QList<QRectF> areas = screenAreas();
    const QRectF area = windowGeometry::displayAreaFor(wanted, areas);
    if (!area.isEmpty())
        minimum = minimum.boundedTo(area.size().toSize());
    applyCommonOptions(w, minimum);
    const QRect placed = windowGeometry::keepTitleBarOnScreen(wanted, areas).toRect();
    w->resize(placed.size());
    w->move(placed.topLeft());
}
} // namespace

QString displayConfigurationId() {
    QList<QRectF> areas;
    for (QScreen* s : QGuiApplication::screens())
        areas << QRectF(s->availableGeometry());
    return windowGeometry::displayConfigurationKey(areas);
}

bool restoreWindowPositionAndSizeFromPrefs(QWidget* w, Preferences& prefs) {
    const QString key = displayConfigurationId();
    const std::optional<WindowPositionAndSize> saved =
        prefs.contains(key) ? windowGeometry::parseWindowInfo(prefs.getString(key)) : std::nullopt;
    w->setWindowTitle(w->windowTitle().isEmpty() ? QStringLiteral("Nuvora") : w->windowTitle());
    if (saved) {
        QRectF wanted(saved->position, saved->size);
        const QRectF area = windowGeometry::displayAreaFor(wanted, screenAreas());
        if (Global::windowId() != 0) {
            // The saved place is the main window's: a client window opens a
            // step down and right of it (further for each window, a few
            // steps in all), never exactly on top of it.
            const double step = kClientWindowStep * double((Global::windowId() - 1) % 6 + 1);
            wanted.translate(step, step);
            if (!area.isEmpty()) {
                wanted.setRight(std::min(wanted.right(), area.right()));
                wanted.setBottom(std::min(wanted.bottom(), area.bottom()));
            }
            placeWithin(w, wanted, QSize(800, 600));
            showAndFocus(w);
            return true;
        }
        // A window that filled a display larger than the smallest window size
        // (saved so before the maximised state was kept apart) opens maximised
        // with a window of the default size to restore to.
        const bool filled = !area.isEmpty() && area.width() > windowGeometry::kMinSavedWidth &&
                            area.height() > windowGeometry::kMinSavedHeight && wanted.width() >= area.width() &&
                            wanted.height() >= area.height();
        if (filled) {
            wanted.setSize(QSizeF(windowGeometry::kMinSavedWidth, windowGeometry::kMinSavedHeight));
            wanted.moveCenter(area.center());
        }
        placeWithin(w, wanted, QSize(800, 600));
        if (filled || prefs.getBool(kWindowMaximisedKey, false)) {
            w->showMaximized();
            w->raise();
            w->activateWindow();
        } else {
            showAndFocus(w);
        }
        return true;
    }
    QRectF wanted(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRectF area = screen->availableGeometry();
        wanted.moveTopLeft(area.topLeft());
        if (Global::windowId() == 0) {
            const QSizeF size = wanted.size().boundedTo(area.size());
            wanted.moveTopLeft(area.center() - QPointF(size.width() / 2, size.height() / 2));
        }
    }
    placeWithin(w, wanted, QSize(1024, 768));
    showAndFocus(w);
    return false;
}

void saveWindowPositionAndSizeToPrefs(QWidget* w, Preferences& prefs) {
    // A maximised window keeps the place it is restored to, and the state
    // apart: saved at the display's size, the restore button would find
    // nothing smaller to go back to after the next start.
    const bool maximised = w->isMaximized() || w->isFullScreen();
    const QRect normal = w->normalGeometry();
    const QRectF window = maximised && normal.isValid() && !normal.isEmpty()
                              ? QRectF(normal)
                              : QRectF(QPointF(w->pos()), QSizeF(w->size()));
    // A title bar moved off every display is saved where it can be grabbed again.
    const QRectF kept = windowGeometry::keepTitleBarOnScreen(window, screenAreas());
    prefs.setString(displayConfigurationId(), windowGeometry::formatValue(kept.topLeft(), window.size()));
    prefs.setBool(kWindowMaximisedKey, maximised);
}
