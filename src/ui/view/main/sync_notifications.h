#pragma once
// The notification of a finished sync job and the way its clicks come back:
// the texts of a run, showing the notification (next id, the details button
// in the main page's language), the stream of responses, and the main page's
// handling of a click (the job group's details).

#include "controller/sync_notification.h"
#include "platform/notifications.h"

#include <QCoroTask>
#include <QObject>

struct SyncNotificationTexts {
    QString title;
    QString body;
    QString firstLine;
    QString secondLine;
    QString thirdLine;
    QString fourthLine;
    QString payload;
};

// The texts of a finished run: the job's title or "Sync completed"; "Completed
// sync from <source> to <destination>" and a line break; status, files,
// bytes and execution type; the job group's id as payload.
SyncNotificationTexts syncCompletedNotificationTexts(const QString& jobTitle, const QString& srcFs,
                                                     const QString& dstFs, qint64 errors, qint64 transfers,
                                                     qint64 totalTransfers, qint64 totalBytes, bool scheduledRun,
                                                     const QString& jobGroupIdString);

// The texts of a run that did not start or whose start was not answered:
// the job's title or "Sync not started"; its places; what happened and why.
SyncNotificationTexts syncStartNoticeTexts(const SyncStartNotice& notice);
// Shows it (no details button: there is no run to show).
QCoro::Task<bool> showNotificationSyncStartNotice(SyncNotificationTexts texts);

// Shows the notification; completes when the system has taken it (false when it could not).
QCoro::Task<bool> showNotificationSyncCompleted(QString title, QString body, QString firstLine, QString secondLine,
                                                QString thirdLine, QString fourthLine, QString payload);
QCoro::Task<bool> showNotificationSyncCompleted(SyncNotificationTexts texts);

// The id the next notification takes (0 for the first of a process).
int nextNotificationId();

// Until a main page exists the details button reads "See details" in English.
void setMainPageExists(bool exists);

// The responses of every notification of this process (selectNotificationStream).
class NotificationStream : public QObject {
    Q_OBJECT
public:
    static NotificationStream& instance();
    // Connects the service's responses to this stream (once).
    void attach(NotificationService& service);

signals:
    void selected(const NotificationResponse& response);
};
inline NotificationStream& selectNotificationStream() { return NotificationStream::instance(); }

// The main page's listener: a response without action id or payload, or with an
// action id that is neither "syncDetails" nor "job/…", is ignored (false);
// otherwise this run's job group of that id and its files are shown in the
// details dialog, the "not found" form when this run has none.
bool handleNotificationResponse(const NotificationResponse& response);
