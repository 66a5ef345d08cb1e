/*
 * Builds the log's rows and puts each in front of the list. The ways to add a row all end in
 * addLog, which stores it and then emits changed(). The free functions accept a null log, so their
 * callers need no check of their own.
 */
#include "controller/provider/job_state_log.h"

QString operationStatusToString(OperationStatus status) {
    switch (status) {
    case OperationStatus::success: return QStringLiteral("OperationStatus.success");
    case OperationStatus::failed: return QStringLiteral("OperationStatus.failed");
    case OperationStatus::exception: return QStringLiteral("OperationStatus.exception");
    }
    // Reached only with a value outside the enum; the text is then a null QString.
    return {};
}

JobStateLogNotifier::JobStateLogNotifier(QObject* parent) : QObject(parent) {}

JobStateLogNotifier& JobStateLogNotifier::instance() {
    static JobStateLogNotifier* log = new JobStateLogNotifier; // lives as long as the program
    return *log;
}

void JobStateLogNotifier::addJobStateLog(const QString& level, const QString& jobType, OperationStatus status,
                                         const QString& message) {
    // The values follow the field order of JobStateLogItem, so a field inserted among the first
    // five would shift them. Those not given keep their defaults: kind request, job id 0, no
    // subject.
    addLog(JobStateLogItem{QDateTime::currentDateTime(), level, jobType, status, message});
}

void JobStateLogNotifier::addRunEnded(const QString& jobType, bool failed, const QString& subject,
                                      const QString& message) {
    // Level and status come from the same flag and so agree: ERROR with failed, INFO with success.
    JobStateLogItem item{QDateTime::currentDateTime(), failed ? QStringLiteral("ERROR") : QStringLiteral("INFO"),
                         jobType, failed ? OperationStatus::failed : OperationStatus::success, message};
    item.kind = JobStateLogKind::runEnded;
    item.subject = subject;
    addLog(item);
}

void JobStateLogNotifier::addLog(const JobStateLogItem& item) {
    // Put first in place (room is kept before the first row): a file action
    // on thousands of items adds rows by the thousand, and copying the whole
    // list for each would take ever longer.
    m_state.prepend(item);
    // Emitted after the prepend, so a directly connected slot finds the new row at index 0 of
    // state().
    emit changed();
}

void JobStateLogNotifier::clear() {
    m_state = {};
    emit changed();
}

void addJobStateLog(JobStateLogNotifier* ref, const QString& level, const QString& jobType, OperationStatus status,
                    const QString& message) {
    if (ref)
        ref->addJobStateLog(level, jobType, status, message);
}

void addJobStartedLog(JobStateLogNotifier* ref, const QString& jobType, qint64 jobId, const QString& message) {
    if (!ref)
        return;
    // Success here means that the request was taken; how the job ends is not known yet.
    JobStateLogItem item{QDateTime::currentDateTime(), QStringLiteral("INFO"), jobType, OperationStatus::success,
                         message};
    item.kind = JobStateLogKind::runStarted;
    item.rcloneJobId = jobId;
    ref->addLog(item);
}

void addRunEndedLog(JobStateLogNotifier* ref, const QString& jobType, bool failed, const QString& subject,
                    const QString& message) {
    if (ref)
        ref->addRunEnded(jobType, failed, subject, message);
}
