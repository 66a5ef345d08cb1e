/*
 * Passes each follow-up step of a connection change on to the program-wide service that does it,
 * so a caller depends only on the interface. The reloads hand back the service's own task for the
 * caller to await. The two job steps make their database call directly, await nothing, and log a
 * failure instead of returning it.
 */
#include "controller/connection_followers.h"

#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/providers.h"
#include "controller/task_scheduler.h"
#include "db/job.h"
#include "util/log.h"

QCoro::Task<bool> ServiceConnectionFollowers::reloadRemoteList() { return FetchRemoteList::instance().reload(); }

QCoro::Task<void> ServiceConnectionFollowers::reloadProviders() { return Providers::instance().init(); }

QCoro::Task<void> ServiceConnectionFollowers::reloadMountOptions() { return MountController::instance().init(); }

void ServiceConnectionFollowers::rescheduleTasks() { TaskScheduler::instance().rescheduleTasks(); }

QCoro::Task<void> ServiceConnectionFollowers::renameJobs(QString oldName, QString newName) {
    const DbResult<int> r = Job::updateConnectionName(oldName, newName);
    if (!r.ok())
        appLogError(QStringLiteral("Could not move the jobs of connection \"%1\": %2").arg(oldName, r.error()));
    // Nothing is awaited above, so this statement alone is what makes the function a coroutine.
    co_return;
}

QCoro::Task<void> ServiceConnectionFollowers::deleteJobs(QString name) {
    const DbResult<int> r = Job::deleteJobByConnectionName(name);
    if (!r.ok())
        appLogError(QStringLiteral("Could not delete the jobs of connection \"%1\": %2").arg(name, r.error()));
    co_return;
}
