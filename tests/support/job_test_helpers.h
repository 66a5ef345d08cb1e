#pragma once
// A sync job row between two local folders, for tests that run jobs.

#include "db/job.h"

#include <QString>

namespace jobtest {

// Source and destination on the local disk "/" (register it with
// TabConfig::addLocalDisk); type 7 one-way, 8 bisync.
inline Job makeJob(const QString& src, const QString& dst,
                   const QString& config = QStringLiteral(R"({"createEmptyDir":true})"), int type = 7,
                   const QString& title = QStringLiteral("Backup")) {
    Job j;
    j.setTitle(title);
    j.setType(type);
    j.setSrcRemote(QStringLiteral("/"));
    j.setSrcPath(src);
    j.setDstRemote(QStringLiteral("/"));
    j.setDstPath(dst);
    j.setConfigJson(config);
    j.setAnotherAddTargetList(QStringLiteral("[]"));
    j.setIsChildJob(QStringLiteral("false"));
    return j;
}

// The same, saved: the returned job carries its row id.
inline Job savedJob(Job j) {
    j.setId(Job::insert(j).value());
    return j;
}

} // namespace jobtest
