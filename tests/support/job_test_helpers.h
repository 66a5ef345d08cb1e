#pragma once
// Job rows for tests: a sync job between two local folders and the server
// that runs it, rows of the job table, and a database of their own.

#include "controller/job_group_manager.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/tab_config.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "support/rclone_server.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace jobtest {

// A database in a temporary folder for as long as this lives.
class TempDatabase {
public:
    TempDatabase() { DatabaseProvider::setDatabaseFolder(m_dir.path()); }
    ~TempDatabase() { DatabaseProvider::close(); }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// A one-way job of `connection` from src:docs to `dst`:backup; a child row when `child`.
inline Job tableJob(const QString& title, const QString& dst, bool child = false,
                    const QString& connection = QStringLiteral("Local")) {
    Job j;
    j.setTitle(title);
    j.setType(7);
    j.setSrcRemote(QStringLiteral("src"));
    j.setSrcPath(QStringLiteral("docs"));
    j.setDstRemote(dst);
    j.setDstPath(QStringLiteral("backup"));
    j.setConfigJson(QStringLiteral(R"({"createEmptyDir":true})"));
    j.setIsChildJob(child ? QStringLiteral("true") : QStringLiteral("false"));
    j.setConnectionName(connection);
    return j;
}

// The job monitor looking often (every tenth of a second for new jobs, at
// running jobs' status every fifth), rows shown `publishDelay` ms after a change.
inline void watchJobsClosely(int publishDelay = JobStatusNotifier::Timings().publishDelay) {
    JobStatusNotifier::Timings t;
    t.queueTick = 100;
    t.statusInterval = 200;
    t.slowCycle = 100;
    t.publishDelay = publishDelay;
    JobStatusNotifier::instance().setTimings(t);
}

// A test case's database and rclone for running jobs between local folders:
// the local disk "/" among the remotes and the job monitor polling fast.
class JobRunServer {
public:
    // For initTestCase; false when rclone did not start (server->lastError() says why).
    bool start(const QStringList& rcloneArgs = {}, int publishDelay = JobStatusNotifier::Timings().publishDelay) {
        DatabaseProvider::setDatabaseFolder(m_db.path());
        TabConfig::instance().addLocalDisk(QStringLiteral("/"));
        RcloneServer::Options o;
        o.extraArgs = rcloneArgs;
        server = std::make_unique<RcloneServer>(o);
        watchJobsClosely(publishDelay);
        return server->start();
    }
    // For cleanupTestCase, once the jobs are over.
    void stop() {
        server.reset();
        DatabaseProvider::close();
    }

    // A path in the server's data folder.
    QString data(const QString& name) const { return server->dataDir() + "/" + name; }

    std::unique_ptr<RcloneServer> server;

private:
    QTemporaryDir m_db;
};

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

// The stored group of `group`'s run and job, read back from the database as
// the next start of the program reads it; null when it was not stored.
inline JobGroupInfoPtr storedGroupAsNextStartReadsIt(const JobGroupInfoPtr& group) {
    JobGroupManager table;
    CoreTransferredNotifier reloaded(&table, false);
    QCoro::waitFor(reloaded.initializeFromDb());
    for (const JobGroupInfoPtr& g : reloaded.state())
        if (g->jobGroupIdString == group->jobGroupIdString && g->sessionId == group->sessionId)
            return g;
    return {};
}

// The "Sync" entries of a run log (newest first, as the log keeps them)
// after its first `before` entries, oldest first: "S" for a run's start
// (rclone took the job), "C" for the answer of a two-way run's check, "E" for
// the run's end, "N" for a record of the run the database refused.
inline QString syncRunLetters(const QList<JobStateLogItem>& newestFirst, qsizetype before) {
    QString kinds;
    for (qsizetype i = newestFirst.size() - before - 1; i >= 0; --i) {
        if (newestFirst[i].jobType != QLatin1String("Sync"))
            continue;
        switch (newestFirst[i].kind) {
        case JobStateLogKind::runStarted: kinds += QLatin1Char('S'); break;
        case JobStateLogKind::request: kinds += QLatin1Char('C'); break;
        case JobStateLogKind::runEnded: kinds += QLatin1Char('E'); break;
        case JobStateLogKind::runNotStored:
        case JobStateLogKind::historyNotStored: kinds += QLatin1Char('N'); break;
        }
    }
    return kinds;
}

} // namespace jobtest
