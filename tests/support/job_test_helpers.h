#pragma once
// A sync job row between two local folders, for tests that run jobs.

#include "db/job.h"

#include <QString>
#include <QStringList>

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

// Saves `parent` with one child row per destination remote (the parent's other
// columns), linked as the job editor writes them; the parent's id.
inline qint64 saveWithChildren(Job parent, const QStringList& childDestinations) {
    QStringList ids;
    QList<qint64> children;
    for (const QString& dst : childDestinations) {
        Job child = parent;
        child.setDstRemote(dst);
        child.setIsChildJob(QStringLiteral("true"));
        child.setAnotherAddTargetList(std::nullopt);
        children << Job::insert(child).value();
        ids << QString::number(children.last());
    }
    parent.setAnotherAddTargetList(QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'));
    parent.setIsChildJob(QStringLiteral("false"));
    const qint64 id = Job::insert(parent).value();
    for (const qint64 child : children)
        Job::updateParentId(child, id);
    return id;
}

} // namespace jobtest
