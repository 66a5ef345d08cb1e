#pragma once
// What choosing, renaming or deleting a connection sets in motion in the
// program's other services. A connection controller is given its followers
// when it is made: the process's controller follows with the program's
// services (ServiceConnectionFollowers); a test gives its own.

#include <QCoroTask>
#include <QString>

class ConnectionFollowers {
public:
    virtual ~ConnectionFollowers() = default;
    // The selected connection's remote list; true when it loaded.
    virtual QCoro::Task<bool> reloadRemoteList() = 0;
    // The provider list and the mount options of the selected connection.
    virtual QCoro::Task<void> reloadProviders() = 0;
    virtual QCoro::Task<void> reloadMountOptions() = 0;
    // The scheduled jobs, once a new selection's remote list loaded.
    virtual void rescheduleTasks() = 0;
    // The saved jobs tied to a connection by its display name: a renamed
    // connection takes them along, a deleted one deletes them.
    virtual QCoro::Task<void> renameJobs(QString oldName, QString newName) = 0;
    virtual QCoro::Task<void> deleteJobs(QString name) = 0;
};

// The program's services: the remote list (FetchRemoteList), the providers,
// the mount options (MountController), the scheduler (which does nothing in a
// process where it was not started: client windows) and the job table.
class ServiceConnectionFollowers final : public ConnectionFollowers {
public:
    QCoro::Task<bool> reloadRemoteList() override;
    QCoro::Task<void> reloadProviders() override;
    QCoro::Task<void> reloadMountOptions() override;
    void rescheduleTasks() override;
    QCoro::Task<void> renameJobs(QString oldName, QString newName) override;
    QCoro::Task<void> deleteJobs(QString name) override;
};
