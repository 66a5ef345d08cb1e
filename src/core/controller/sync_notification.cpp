#include "controller/sync_notification.h"

#include "util/log.h"

#include <QMetaMethod>

SyncRunEvents& SyncRunEvents::instance() {
    static SyncRunEvents events;
    return events;
}

bool SyncRunEvents::announceCompleted(const SyncCompletedNotification& notification) {
    if (!isSignalConnected(QMetaMethod::fromSignal(&SyncRunEvents::syncCompleted))) {
        appLogDebug(QStringLiteral("No desktop notification service: the end of %1 is not notified")
                        .arg(notification.jobGroupIdString));
        return false;
    }
    emit syncCompleted(notification);
    return true;
}
