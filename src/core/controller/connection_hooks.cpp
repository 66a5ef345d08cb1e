/*
 * Keeps one process-wide set of callbacks that other parts register and the connection code later
 * runs. A setter replaces the earlier callback of its kind, and clear() empties them all. The
 * awaiting calls first copy their callback into the coroutine, so replacing or clearing a
 * registration during the wait leaves the running one intact. A step without a callback ends at
 * once and reports no error.
 */
#include "controller/connection_hooks.h"

namespace {
struct Hooks {
    ConnectionHooks::ReloadWithResult remoteList;
    ConnectionHooks::Reload providers;
    ConnectionHooks::Reload mountOptions;
    ConnectionHooks::Action reschedule;
    ConnectionHooks::RenameJobs renameJobs;
    ConnectionHooks::DeleteJobs deleteJobs;
};

// Built on first use, so a registration made during static initialisation elsewhere still finds it
// constructed.
Hooks& hooks() {
    static Hooks h;
    return h;
}
} // namespace

void ConnectionHooks::setRemoteListLoader(ReloadWithResult loader) { hooks().remoteList = std::move(loader); }
void ConnectionHooks::setProvidersLoader(Reload loader) { hooks().providers = std::move(loader); }
void ConnectionHooks::setMountOptionsLoader(Reload loader) { hooks().mountOptions = std::move(loader); }
void ConnectionHooks::setRescheduler(Action reschedule) { hooks().reschedule = std::move(reschedule); }
void ConnectionHooks::setJobRenamer(RenameJobs renamer) { hooks().renameJobs = std::move(renamer); }
void ConnectionHooks::setJobDeleter(DeleteJobs deleter) { hooks().deleteJobs = std::move(deleter); }
void ConnectionHooks::clear() { hooks() = Hooks{}; }

QCoro::Task<bool> ConnectionHooks::reloadRemoteList() {
    auto loader = hooks().remoteList; // a copy: the registration may change while we wait
    // Calling an empty std::function would throw; true lets the caller go on as if the list had
    // loaded.
    if (!loader)
        co_return true;
    co_return co_await loader();
}

QCoro::Task<void> ConnectionHooks::reloadProviders() {
    auto loader = hooks().providers;
    if (loader)
        co_await loader();
}

QCoro::Task<void> ConnectionHooks::reloadMountOptions() {
    auto loader = hooks().mountOptions;
    if (loader)
        co_await loader();
}

void ConnectionHooks::rescheduleTasks() {
    if (hooks().reschedule)
        hooks().reschedule();
}

QCoro::Task<void> ConnectionHooks::renameJobs(QString oldName, QString newName) {
    auto renamer = hooks().renameJobs;
    if (renamer)
        co_await renamer(oldName, newName);
}

QCoro::Task<void> ConnectionHooks::deleteJobs(QString name) {
    auto deleter = hooks().deleteJobs;
    if (deleter)
        co_await deleter(name);
}
