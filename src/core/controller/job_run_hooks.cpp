/*
 * Holds one process-wide callable that starts a job and passes start requests on to it. While none
 * is set, a request is logged with the job's title and answered with false.
 */
#include "controller/job_run_hooks.h"

#include "util/log.h"

namespace {
JobRunHooks::RunSync& runner() {
    static JobRunHooks::RunSync r;
    return r;
}
} // namespace

void JobRunHooks::setRunSync(RunSync r) { runner() = std::move(r); }
bool JobRunHooks::hasRunSync() { return bool(runner()); }
void JobRunHooks::clear() { runner() = {}; }

bool JobRunHooks::runSync(const Job& job, RunSyncOptions options) {
    auto r = runner(); // a copy: the runner may re-register while it runs
    if (!r) {
        appLogError(QStringLiteral("runSync - Error: no job runner for ") + job.title().value_or(QString()));
        return false;
    }
    return r(job, options);
}
