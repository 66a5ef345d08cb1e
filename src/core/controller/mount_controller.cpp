/*
 * Holds the last mount options that were read successfully from rclone. fetchMountOptions() parses
 * into a local first, so a failed request or an unreadable answer changes only m_readError;
 * mountOptionsOrDefaults() hands out a copy or the fixed defaults. Tray refreshes are a separate,
 * delayed signal.
 */
#include "controller/mount_controller.h"

#include "controller/api/api_remotes.h"
#include "util/log.h"

#include <QTimer>

MountController::MountController(QObject* parent) : QObject(parent) {}

MountController& MountController::instance() {
    static MountController* controller = new MountController();
    return *controller;
}

QCoro::Task<void> MountController::init() { co_await fetchMountOptions(); }

QCoro::Task<bool> MountController::fetchMountOptions() {
    const API::ObjectResult answer = co_await API::fetchMountOptions();
    if (!answer.ok()) {
        m_readError = answer.error;
        co_return false;
    }
    QString error;
    auto options = MountOptions::fromJson(*answer.value, &error);
    if (!options) {
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + error);
        m_readError = error;
        co_return false;
    }
    // Both members are settled before changed() goes out, so a slot sees the new options together
    // with an empty readError().
    m_options = std::move(*options);
    m_readError.clear();
    emit changed();
    co_return true;
}

MountOptions MountController::rcloneDefaults() {
    MountOptions o;
    o.mount.allowOther = false;
    o.mount.networkMode = false;
    o.vfs.readOnly = false;
    // Times are in nanoseconds: 300 s times 10^9.
    o.vfs.dirCacheTime = Q_INT64_C(300000000000);   // 5 min
    o.vfs.cacheMode = QStringLiteral("off");
    o.vfs.cacheMaxAge = Q_INT64_C(3600000000000);   // 1 h
    o.vfs.cacheMaxSize = -1;
    o.vfs.dirPerms = 0777;
    o.vfs.filePerms = 0666;
    return MountOptions::copy(o);  // fills the texts
}

MountOptions MountController::mountOptionsOrDefaults() const {
    return m_options ? MountOptions::copy(*m_options) : rcloneDefaults();
}

void MountController::scheduleTrayRefresh() {
    // Requests are not merged: two calls within the delay emit two signals.
    QTimer::singleShot(m_trayRefreshDelay, this, [this] { emit trayRefreshRequested(); });
}
