#pragma once
// The end of a sync run, as the desktop notification tells it. The runner
// announces each finished run's figures through SyncRunEvents; the window
// layer's notification service, connected by the composition root, builds the
// texts and shows them.

#include <QObject>
#include <QString>
#include <QtGlobal>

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

// A run that did not start, or whose start rclone did not answer: what the
// desktop notification tells of it.
struct SyncStartNotice {
    enum class Kind {
        notStarted,   // nothing runs: rclone refused the start, or it was not sent
        unanswered,   // rclone did not answer the start: it may still run it (watched)
        foundLater,   // the unanswered start was found running in rclone and is followed
        notFoundLater, // rclone answered again and had not started it
        notKnownLater  // rclone never told whether it started it: how it went is not known
    };
    Kind kind = Kind::notStarted;
    QString jobTitle;
    QString srcFs;
    QString dstFs;
    bool scheduledRun = false;
    QString reason;  // why, in the user's language or rclone's own words
};

// What the sync runner tells of its runs. The program has one (instance()),
// which the runner announces through; tests may make their own.
class SyncRunEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static SyncRunEvents& instance();

    // Emits syncCompleted; false (and a debug log line) when nothing is
    // connected to it, so that nothing is shown.
    bool announceCompleted(const SyncCompletedNotification& notification);

    // Emits startNotice; false (and a log line) when nothing is connected.
    bool announceStartNotice(const SyncStartNotice& notice);

signals:
    // A start failed, was not answered, or its later fate became known.
    void startNotice(const SyncStartNotice& notice);
    // A run has ended (a second after rclone's group finished).
    void syncCompleted(const SyncCompletedNotification& notification);
};
