#pragma once
// What choosing a connection sets in motion in other parts of the program.
// Each part registers its own step; a step that nobody registered does nothing.
//  - the remote list (reload; reports whether it loaded),
//  - the provider list and the mount options (reloads, not waited for),
//  - the scheduler (reschedule after the remote list loaded),
//  - the job records tied to a connection by its display name.

#include <QCoroTask>
#include <QString>
#include <QVariantMap>
#include <functional>

class ConnectionHooks {
public:
    using ReloadWithResult = std::function<QCoro::Task<bool>()>;
    using Reload = std::function<QCoro::Task<void>()>;
    using Action = std::function<void()>;
    using RenameJobs = std::function<QCoro::Task<void>(QString oldName, QString newName)>;
    using DeleteJobs = std::function<QCoro::Task<void>(QString name)>;

    // FetchRemoteList.fetchAllRemoteDetails: true when the list loaded.
    static void setRemoteListLoader(ReloadWithResult loader);
    // Providers.init.
    static void setProvidersLoader(Reload loader);
    // MountController.init.
    static void setMountOptionsLoader(Reload loader);
    // TaskScheduler.rescheduleTasks.
    static void setRescheduler(Action reschedule);
    // Job.updateConnectionName / Job.deleteJobByConnectionName.
    static void setJobRenamer(RenameJobs renamer);
    static void setJobDeleter(DeleteJobs deleter);
    // Forgets every registration (tests).
    static void clear();

    // Used by the connection controller.
    static QCoro::Task<bool> reloadRemoteList();     // true when nobody registered a loader
    static QCoro::Task<void> reloadProviders();
    static QCoro::Task<void> reloadMountOptions();
    static void rescheduleTasks();
    static QCoro::Task<void> renameJobs(QString oldName, QString newName);
    static QCoro::Task<void> deleteJobs(QString name);
};
