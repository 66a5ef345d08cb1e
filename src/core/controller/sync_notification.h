#pragma once
// The desktop notification of a finished sync run. The runner hands over the
// run's figures; the notification service of the window layer (installed at
// start-up) builds the texts and shows it. Without an installed service
// nothing is shown, and the caller is told so.

#include <QString>
#include <QtGlobal>
#include <functional>

struct SyncCompletedNotification {
    QString jobTitle;          // may be empty: the service then uses its fallback title
    QString srcFs;
    QString dstFs;
    qint64 errors = 0;
    qint64 transfers = 0;
    qint64 totalTransfers = 0;
    qint64 totalBytes = 0;
    bool scheduledRun = false;
    QString jobGroupIdString;  // "job/<id>": what the notification's action opens
};

using SyncCompletedNotifier = std::function<void(const SyncCompletedNotification&)>;

// Installs (or, with an empty function, removes) the service.
void setSyncCompletedNotifier(SyncCompletedNotifier notifier);
bool hasSyncCompletedNotifier();
// Shows the notification through the installed service; false (and a debug
// log line) when none is installed.
bool notifySyncCompleted(const SyncCompletedNotification& notification);
