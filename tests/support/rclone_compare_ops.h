#pragma once
// The compare window's copy and delete calls made straight with the rclone
// client (the program's own go through the explorer's file operations), for
// tests against a real rclone.

#include "controller/api/api_files.h"
#include "controller/api/api_jobs.h"
#include "controller/compare_file_ops.h"

inline CompareFileOps rcloneCompareOps() {
    CompareFileOps o = CompareFileOps::withRcloneJobs({}, {});
    o.copyFileItems = [](JobStateLogNotifier* ref, QList<FileItemPtr> sources,
                         FileItemPtr destination) -> QCoro::Task<qint64> {
        const FileItemPtr src = sources.first();
        const qint64 id = co_await API::copyFileJob(src->Remote.value_or(QStringLiteral("/")), src->Path,
                                                    destination->Remote.value_or(QStringLiteral("/")),
                                                    destination->Path + QLatin1Char('/') + src->Name, true,
                                                    JobGroupType::copy, ref);
        co_return id;
    };
    o.deleteFileItems = [](JobStateLogNotifier* ref, QList<FileItemPtr> items) -> QCoro::Task<qint64> {
        if (items.isEmpty())
            co_return -1;
        const qint64 id =
            co_await API::deleteFileJob(items.first()->Remote.value_or(QStringLiteral("/")), items.first()->Path, ref);
        co_return id;
    };
    return o;
}
