#include "controller/compare_file_ops.h"

#include "util/log.h"

namespace {

QCoro::Task<qint64> notInstalled(const char* what) {
    appLogError(QStringLiteral("%1: the file operations are not available in this window").arg(QLatin1String(what)));
    co_return -1;
}

CompareFileOps makeDefaults() {
    CompareFileOps ops;
    ops.copyFileItems = [](JobStateLogNotifier*, QList<FileItemPtr>, FileItemPtr) { return notInstalled("copy"); };
    ops.deleteFileItems = [](JobStateLogNotifier*, QList<FileItemPtr>) { return notInstalled("delete"); };
    ops.jobStatus = [](qint64 jobId) { return API::getJobStatusReply(jobId); };
    ops.cancelJob = [](qint64 jobId) { return API::cancelJob(jobId); };
    return ops;
}

} // namespace

CompareFileOps& CompareFileOps::instance() {
    static CompareFileOps ops = makeDefaults();
    return ops;
}

void CompareFileOps::install(decltype(copyFileItems) copy, decltype(deleteFileItems) remove) {
    if (copy)
        instance().copyFileItems = std::move(copy);
    if (remove)
        instance().deleteFileItems = std::move(remove);
}

bool isFailedStatusRequest(const API::JobStatusReply& reply) {
    return !reply.jobNotFound && !reply.status.finished().value_or(false) &&
           !reply.status.error().value_or(QString()).isEmpty();
}
