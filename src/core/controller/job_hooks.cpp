/*
 * Hands the connection list two callbacks that carry a connection's rename or deletion over to its
 * saved jobs. A database failure is only logged: the task still finishes normally, so whoever
 * awaits it is not told.
 */
#include "controller/job_hooks.h"

#include "controller/connection_hooks.h"
#include "db/job.h"
#include "util/log.h"

void registerJobHooks() {
    ConnectionHooks::setJobRenamer([](QString oldName, QString newName) -> QCoro::Task<void> {
        const DbResult<int> r = Job::updateConnectionName(oldName, newName);
        if (!r.ok())
            appLogError(QStringLiteral("Could not move the jobs of connection \"%1\": %2").arg(oldName, r.error()));
        co_return;
    });
    ConnectionHooks::setJobDeleter([](QString name) -> QCoro::Task<void> {
        const DbResult<int> r = Job::deleteJobByConnectionName(name);
        if (!r.ok())
            appLogError(QStringLiteral("Could not delete the jobs of connection \"%1\": %2").arg(name, r.error()));
        co_return;
    });
}
