#include "util/window.h"

#include "model/global.h"
#include "controller/embedded_rclone_manager.h"
#include "util/analytics/usage_data_collector.h"
#include "util/app_quit.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "util/log.h"
#include "util/preferences.h"
#include "util/ui_texts.h"
#include "util/window_geometry.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QWidget>

namespace {
const QString kTrayWarnedKey = QStringLiteral("tray_already_warned");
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
    // The system title bar stays hidden: the main page draws its own.
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setWindowState(w->windowState() & ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    w->setMinimumSize(minimum);
}

void showAndFocus(QWidget* w) {
    w->show();
    w->raise();
    w->activateWindow();
}
} // namespace

void setWindowHooks(WindowHooks hooks) { windowHooks() = std::move(hooks); }

WindowHooks& windowHooks() {
    static WindowHooks h;
    return h;
}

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
    if (windowHooks().sendToMainWindow)
        windowHooks().sendToMainWindow(QStringLiteral("show_main_window")); // not awaited
}

void showAllWindow() {
    if (windowHooks().broadcastToClients)
        windowHooks().broadcastToClients(QStringLiteral("show_window"));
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
    if (windowHooks().commPort)
        port = windowHooks().commPort();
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

QCoro::Task<void> closeWindow() {
    nlohmann::ordered_json params;
    params["isMainWindow"] = Global::windowId() == 0;
    params["forceDestroy"] = false;
    UsageDataCollector::instance().logEvent(QStringLiteral("on_close_window"), params);
    QWidget* w = rootWindow();
    if (Global::windowId() == 0) {
        const bool trayReady = windowHooks().setupTray ? windowHooks().setupTray() : false;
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
    if (windowHooks().sendToMainWindow)
        co_await windowHooks().sendToMainWindow(QStringLiteral("child_closing:") + QString::number(Global::windowId()));
    if (w) {
        w->hide();
        delete w;
    }
    exitApp(0);
}

QCoro::Task<bool> isLastWindow() {
    if (Global::windowId() == 0) {
        const int clients = windowHooks().connectedClientCount ? windowHooks().connectedClientCount() : 0;
        co_return clients == 0;
    }
    if (!windowHooks().askMainWindow)
        co_return false;
    const QString reply = co_await windowHooks().askMainWindow(QStringLiteral("visible_window_count"));
    co_return reply == QLatin1String("1");
}

QCoro::Task<bool> trayNotice(Preferences* store) {
    Preferences& prefs = store ? *store : Preferences::instance();
    if (prefs.getBool(kTrayWarnedKey, false))
        co_return true;
    // Without a tray the notice would promise what cannot happen.
    if (Global::windowId() == 0 &&
        (!windowHooks().setupTray || (windowHooks().trayAvailable && !windowHooks().trayAvailable())))
        co_return true;
    const bool last = co_await isLastWindow();
    if (!last)
        co_return true;
    co_await showConfirmDialog(uiText::runInBackgroundNotice(), uiText::appRunningInBackgroundTitle(),
                               uiText::ok(), false);
    prefs.setBool(kTrayWarnedKey, true);
    co_return true;
}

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
        applyCommonOptions(w, QSize(800, 600));
        w->resize(saved->size.toSize());
        w->move(saved->position.toPoint());
        showAndFocus(w);
        return true;
    }
    applyCommonOptions(w, QSize(1024, 768));
    w->resize(1024, 768);
    if (Global::windowId() == 0) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            w->move(area.center() - QPoint(512, 384));
        }
    }
    showAndFocus(w);
    return false;
}

void saveWindowPositionAndSizeToPrefs(QWidget* w, Preferences& prefs) {
    prefs.setString(displayConfigurationId(), windowGeometry::formatValue(QPointF(w->pos()), QSizeF(w->size())));
}
