#pragma once
// The calls the compare window's copy and delete queues make. Copies and
// deletes go through the explorer's file operations (which register each job
// with the job monitoring, so it shows in the jobs area); those are installed
// here at start-up. Job status and cancellation default to the rclone client.
// Tests install fakes of their own.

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

    // The program's calls: what was installed, the rclone client for the rest.
    static CompareFileOps& instance();
    // Installs the explorer's copy and delete (called once at start-up).
    static void install(decltype(copyFileItems) copy, decltype(deleteFileItems) remove);
};

// True when a status answer is no answer at all (no reply, another HTTP status,
// an unreadable body): such a status is not finished and carries the reason.
bool isFailedStatusRequest(const API::JobStatusReply& reply);
