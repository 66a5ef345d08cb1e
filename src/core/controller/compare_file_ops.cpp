/*
 * Binds a queue's job status and cancel calls to the rclone client, and tells a failed status
 * request from a job that failed.
 */
#include "controller/compare_file_ops.h"

CompareFileOps CompareFileOps::withRcloneJobs(decltype(copyFileItems) copy, decltype(deleteFileItems) remove) {
    CompareFileOps ops;
    ops.copyFileItems = std::move(copy);
    ops.deleteFileItems = std::move(remove);
    ops.jobStatus = [](qint64 jobId) { return API::getJobStatusReply(jobId); };
    ops.cancelJob = [](qint64 jobId) { return API::cancelJob(jobId); };
    return ops;
}

bool isFailedStatusRequest(const API::JobStatusReply& reply) {
    // A finished job's own error does not count.
    return !reply.jobNotFound && !reply.status.finished().value_or(false) &&
           !reply.status.error().value_or(QString()).isEmpty();
}
