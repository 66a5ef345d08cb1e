/*
 * Turns a run's end or start notice into a Qt signal, first checking for a receiver, because an
 * emit with none connected would be lost silently.
 */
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
    // True means a receiver was connected when the signal went out, not that a notification was
    // shown.
    return true;
}

bool SyncRunEvents::announceStartNotice(const SyncStartNotice& notice) {
    if (!isSignalConnected(QMetaMethod::fromSignal(&SyncRunEvents::startNotice))) {
        // A job with an empty title is named by its destination.
        appLogInfo(QStringLiteral("No desktop notification service: a start of %1 is not notified")
                       .arg(notice.jobTitle.isEmpty() ? notice.dstFs : notice.jobTitle));
        return false;
    }
    emit startNotice(notice);
    return true;
}
