/*
 * Builds the texts of sync notifications, shows them through the notification service and turns a
 * click into the job group's details. A run's outcome becomes a SyncNotificationTexts, which a
 * coroutine copies into a DesktopNotification with the next id and the logo. Before it is shown,
 * the service is attached to the process-wide NotificationStream, so that its responses reach the
 * listeners there. The id counter and the logo's path are shared by both kinds of notification.
 */
#include "view/main/sync_notifications.h"

#include "db/db_job_group_info.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/filesize_formatter.h"
#include "util/log.h"
#include "view/main/job_group_info_dlg.h"
#include "view/main/window_frame.h"

#include <QFile>
#include <QPixmap>

namespace {
// Handed out by reference so that a caller can advance it; nextNotificationId reads it without
// using up an id.
int& idCounter() {
    static int next = 0;
    return next;
}
bool& mainPageExists() {
    static bool exists = false;
    return exists;
}

// The program's logo for notifications, written once into this process's folder.
QString appIconImage() {
    static QString path;
    if (path.isEmpty()) {
        // The path is kept only when the file exists or was saved, so after a failed save it stays
        // empty and the next notification tries again.
        const QString file = Global::tempFolder() + QStringLiteral("/app_icon_1024.png");
        if (QFile::exists(file) || windowIconPixmap(1024).save(file, "PNG"))
            path = file;
    }
    return path;
}
} // namespace

SyncNotificationTexts syncCompletedNotificationTexts(const QString& jobTitle, const QString& srcFs,
                                                     const QString& dstFs, qint64 errors, qint64 transfers,
                                                     qint64 totalTransfers, qint64 totalBytes, bool scheduledRun,
                                                     const QString& jobGroupIdString) {
    const AppLocalizations& t = AppLocalizations::current();
    SyncNotificationTexts texts;
    texts.title = jobTitle.isEmpty() ? t.syncCompleted() : jobTitle;
    // The destination is passed before the source, the reverse of this function's own parameters.
    texts.body = t.completedSyncFromTo(dstFs, srcFs) + u'\n';
    // One error is enough for the error status; with 0 errors it reads as success even if
    // transfers is below totalTransfers.
    texts.firstLine = t.status() + QStringLiteral(": ") + (errors > 0 ? t.error() : t.success());
    texts.secondLine =
        t.files() + QStringLiteral(": ") + QString::number(transfers) + QStringLiteral(" / ") + QString::number(totalTransfers);
    // The size as the rest of the window writes it ("294.1 MB"), never a raw byte count.
    texts.thirdLine = t.bytes() + QStringLiteral(": ") + readableFileSize(totalBytes);
    texts.fourthLine = t.executionType() + u' ' + (scheduledRun ? t.scheduled() : t.manual());
    texts.payload = jobGroupIdString;
    return texts;
}

SyncNotificationTexts syncStartNoticeTexts(const SyncStartNotice& notice) {
    const AppLocalizations& t = AppLocalizations::current();
    SyncNotificationTexts texts;
    texts.title = notice.jobTitle.isEmpty() ? t.syncNotStarted() : notice.jobTitle;
    // One known place is enough for the arrow line; with both empty the body stays empty.
    if (!notice.srcFs.isEmpty() || !notice.dstFs.isEmpty())
        texts.body = notice.srcFs + QStringLiteral(" \u2192 ") + notice.dstFs + u'\n';
    switch (notice.kind) {
    case SyncStartNotice::Kind::notStarted: texts.firstLine = t.runNotStarted(notice.reason); break;
    case SyncStartNotice::Kind::unanswered: texts.firstLine = t.runStartUnanswered(notice.reason); break;
    case SyncStartNotice::Kind::foundLater: texts.firstLine = t.runStartFoundLater(); break;
    case SyncStartNotice::Kind::notFoundLater: texts.firstLine = t.runStartNotFoundLater(); break;
    case SyncStartNotice::Kind::notKnownLater: texts.firstLine = t.runStartNotKnown(); break;
    }
    texts.secondLine = t.executionType() + u' ' + (notice.scheduledRun ? t.scheduled() : t.manual());
    return texts;
}

// The texts come by value because the coroutine may still need them after the caller's own copy is
// gone.
QCoro::Task<bool> showNotificationSyncStartNotice(SyncNotificationTexts texts) {
    DesktopNotification n;
    // The id is used up even when showing fails, so no later notification gets the same one.
    n.id = idCounter()++;
    n.title = texts.title;
    n.body = texts.body;
    n.lines = {texts.firstLine, texts.secondLine};
    n.imagePath = appIconImage();
    NotificationStream::instance().attach(notificationService());
    const bool shown = co_await notificationService().show(n);
    co_return shown;
}

int nextNotificationId() { return idCounter(); }
void setMainPageExists(bool exists) { mainPageExists() = exists; }

QCoro::Task<bool> showNotificationSyncCompleted(QString title, QString body, QString firstLine, QString secondLine,
                                                QString thirdLine, QString fourthLine, QString payload) {
    DesktopNotification n;
    n.id = idCounter()++;
    n.title = title;
    n.body = body;
    n.lines = {firstLine, secondLine, thirdLine, fourthLine};
    n.imagePath = appIconImage();
    n.buttonLabel = mainPageExists() ? AppLocalizations::current().seeDetails() : QStringLiteral("See details");
    n.payload = payload;
    // Attached before showing, so that a response that comes early already has a receiver.
    NotificationStream::instance().attach(notificationService());
    const bool shown = co_await notificationService().show(n);
    co_return shown;
}

QCoro::Task<bool> showNotificationSyncCompleted(SyncNotificationTexts t) {
    const bool shown = co_await showNotificationSyncCompleted(t.title, t.body, t.firstLine, t.secondLine, t.thirdLine,
                                                              t.fourthLine, t.payload);
    co_return shown;
}

NotificationStream& NotificationStream::instance() {
    // Kept on the heap and not deleted, so it outlives other static objects at exit.
    static auto* stream = new NotificationStream;
    return *stream;
}

void NotificationStream::attach(NotificationService& service) {
    // The mark sits on the service itself: a second call with the same service would otherwise
    // connect again and deliver each response twice, while a different service still gets its own
    // connection.
    if (service.property("streamAttached").toBool())
        return;
    service.setProperty("streamAttached", true);
    connect(&service, &NotificationService::responded, this, &NotificationStream::selected);
}

bool handleNotificationResponse(const NotificationResponse& r) {
    if (!r.actionId || !r.payload || r.payload->isEmpty())
        return false;
    // Both "syncDetails" and an id such as "job/12" pass, but the group shown comes from the
    // payload, not from the number in the action id.
    if (*r.actionId != QLatin1String("syncDetails") && !r.actionId->startsWith(QLatin1String("job/")))
        return false;
    showStoredJobGroupInfo(*r.payload);
    return true;
}
