#pragma once
// The calls the compare window's copy and delete queues make, handed to each
// queue when it is made. The program's copies and deletes go through the
// explorer's file operations (which register each job with the job
// monitoring, so it shows in the jobs area), its job status and cancellation
// through the rclone client (withRcloneJobs, put together by the composition
// root). Tests hand over fakes of their own.

#include "controller/api/api_jobs.h"
#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <functional>

class JobStateLogNotifier;

struct CompareFileOps {
    // Copies the sources into the destination folder item; the rclone job id,
    // 0 for an answer without one, -1 when the request failed.
    std::function<QCoro::Task<qint64>(JobStateLogNotifier* ref, QList<FileItemPtr> sources, FileItemPtr destination)>
        copyFileItems;
    // Deletes the items; a job id as above (-1 for an empty list).
    std::function<QCoro::Task<qint64>(JobStateLogNotifier* ref, QList<FileItemPtr> items)> deleteFileItems;
    std::function<QCoro::Task<API::JobStatusReply>(qint64 jobId)> jobStatus;
    std::function<QCoro::Task<bool>(qint64 jobId)> cancelJob;

    // `copy` and `remove`, with the job status and cancellation of the rclone client.
    static CompareFileOps withRcloneJobs(decltype(copyFileItems) copy, decltype(deleteFileItems) remove);
    // Every call is given.
    bool complete() const { return copyFileItems && deleteFileItems && jobStatus && cancelJob; }
};

// True when a status answer is no answer at all (no reply, another HTTP status,
// an unreadable body): such a status is not finished and carries the reason.
bool isFailedStatusRequest(const API::JobStatusReply& reply);
