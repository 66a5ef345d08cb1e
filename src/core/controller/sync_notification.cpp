#include "controller/sync_notification.h"

#include "util/log.h"

namespace {
SyncCompletedNotifier& installed() {
    static SyncCompletedNotifier notifier;
    return notifier;
}
} // namespace

void setSyncCompletedNotifier(SyncCompletedNotifier notifier) { installed() = std::move(notifier); }

bool hasSyncCompletedNotifier() { return bool(installed()); }

bool notifySyncCompleted(const SyncCompletedNotification& notification) {
    if (!installed()) {
        appLogDebug(QStringLiteral("No desktop notification service: the end of %1 is not notified")
                        .arg(notification.jobGroupIdString));
        return false;
    }
    installed()(notification);
    return true;
}
