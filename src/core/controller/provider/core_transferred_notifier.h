#pragma once
// The list behind the Completed tab: the job groups of this run and of earlier
// runs, newest first, each with the files rclone reported as transferred.
// A running job's group is refreshed from "core/transferred" while it is
// monitored and saved to the database when it finishes; the visible groups of
// earlier runs are loaded back at start.
//
// A group is identified by its run (sessionId), the program's own key of the
// watched job (runKey) and its name: rclone numbers its jobs from 1 again
// after every restart, so "job/3" of an earlier run, "job/3" of this run and
// a later "job/3" of this run after rclone restarted are different groups and
// all stay listed and stored.

#include "controller/api/api.h"
#include "controller/jobs_area_rows.h"
#include "db/db_result.h"
#include "model/job_group_info.h"
#include "util/async_mutex.h"

#include <memory>
#include <optional>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

class DbJobGroupInfo;
class JobGroupManager;

class CoreTransferredNotifier : public QObject {
    Q_OBJECT
public:
    // `groups`: the table of this run's groups (the program's by default).
    // `loadFromDatabase`: start the load of earlier groups at once (not waited for).
    explicit CoreTransferredNotifier(JobGroupManager* groups = nullptr, bool loadFromDatabase = true,
                                     QObject* parent = nullptr);
    ~CoreTransferredNotifier() override;

    // The program's store (coreTransferredProvider), made on first use.
    static CoreTransferredNotifier& instance();

    const QList<JobGroupInfoPtr>& state() const { return m_state; }
    // The listed groups the last change added or changed in place, while
    // `changed` is delivered; nothing when it may have changed any of them.
    const std::optional<QList<JobGroupInfoPtr>>& lastChangedGroups() const { return m_lastChanged; }
    // How the list changed, while `changed` is delivered: each change numbers
    // the list anew, and one that puts a group first or changes one in place
    // says so (a view that followed the list then looks at that group alone).
    const GroupListEdit& lastEdit() const { return m_lastEdit; }
    bool initialized() const { return m_initialized; }
    // Why the start-up load could not read the stored groups (the database's
    // words); empty when it read them, or has not run. The list then holds
    // only this run's groups: the earlier ones are not known, not absent.
    const QString& loadError() const { return m_loadError; }

    // Refreshes the job's files from rclone (`target`: the rclone it runs on,
    // the selected one when none), optionally saves the group, and
    // puts it first in the list (or in place of its earlier entry).
    QCoro::Task<void> coreTransferred(qint64 jobId, bool saveToDatabase = false,
                                      std::optional<API::Target> target = {});
    // Saves the group as it stands (nothing is asked of rclone) and puts it in
    // the list: the end of a job whose server is gone.
    QCoro::Task<void> storeGroup(JobGroupInfoPtr group);
    // A listed group changed in place (nothing asked, nothing saved): the
    // views read it again. Nothing for a group that is not listed.
    void groupChanged(const JobGroupInfoPtr& group);
    // Removes the group of the job of that number now (the table's) from the
    // list and its row from the database. The group stays in the table, so a
    // running job comes back.
    QCoro::Task<void> removeTransferredItem(qint64 jobId);
    // Removes exactly this entry and its database row with its files, of this
    // run or an earlier one: it does not come back at the next start. A row
    // the database refuses to delete keeps its entry, and the user is told why.
    QCoro::Task<void> removeGroup(JobGroupInfoPtr group);
    // A sync run (a saved job's or a one-off run) that an earlier run of the
    // program stored with its group (it went on over a quit) and that this
    // run follows again: the
    // live `group` (its rcloneGroup set) takes that entry's place and key, so
    // that the run stays one entry, and its end is stored in the same row.
    // Nothing for a run no earlier run stored.
    QCoro::Task<void> continueEarlierEntry(JobGroupInfoPtr group);
    // How a sync run that an earlier run of the program stored ended,
    // as this run learnt it without following its job: its outcome and the
    // reason shown with it, and, when rclone still held the run's
    // statistics, its figures, time and files.
    struct EarlierRunEnd {
        JobOutcome outcome = JobOutcome::unknown;
        QString reason;
        std::optional<StatsItem> stats;
        std::optional<double> seconds;
        QList<TransferredItem> files;
    };
    // That end replaces what the stored entry of the run group `rcloneGroup`
    // said (its row and its place in the list). Nothing when no entry of that
    // run was stored.
    QCoro::Task<void> endEarlierEntry(QString rcloneGroup, EarlierRunEnd end);
    // The same for the stored entry of exactly this group (its run, key and
    // name): a transfer another window of the program left to this one,
    // which this one could not follow, or an explorer's transfer an earlier
    // run of the program left running. Nothing when no such entry is stored.
    // Whether the end was stored.
    QCoro::Task<bool> endStoredEntry(QString sessionId, QString runKey, QString name, EarlierRunEnd end);
    // The stored entry of exactly this group, as its row shows it, put in the
    // list now (in place of a listed one of the same key): a record another
    // window of the program has just stored. Whether it was read.
    QCoro::Task<bool> showStoredEntry(QString sessionId, QString runKey, QString name);
    // The stored entry of exactly this group, a transfer rclone goes on with
    // when the program quits, is stored for the next start to follow to its
    // end (its row "running", with `reason` shown meanwhile). Whether it was stored.
    QCoro::Task<bool> leaveStoredEntryToNextStart(QString sessionId, QString runKey, QString name, QString reason);
    // Files of the group of the job of that number now whose error is present and not empty.
    int countErrorsForJob(qint64 jobId) const;
    // Opens or closes the entry. An ended entry keeps only what its row shows:
    // opening it reads its files from the database; when they cannot be read
    // it stays closed and the user is told why.
    void toggleExpand(qint64 jobId);
    void toggleExpand(const JobGroupInfoPtr& group);
    // Reads back the files of an entry that let them go (nothing for one that
    // holds them); the database's reason when they cannot be read.
    DbStatus openFiles(const JobGroupInfoPtr& group);
    // Deletes every saved group and file of all runs and empties the list;
    // when the database refuses, the list stays and the user is told why.
    QCoro::Task<void> clear();

    // The start-up load (once per store): the stored entries as their rows
    // show them, a page of rows per turn of the event loop and put into the
    // list a chunk at a time, so that the window answers meanwhile. Done
    // when the task ends (initialized()).
    QCoro::Task<void> initializeFromDb();
    // The group saved as the database rows of this run; the row id, or
    // nothing (the database's reason in `error`).
    static std::optional<qint64> saveToDb(const JobGroupInfoPtr& group, QString* error = nullptr);

signals:
    void changed();
    // A group was written to the database (its final save when its job ended).
    void saved(JobGroupInfoPtr group, bool ok);
    // The database refused to delete a group, or to clear the list: the
    // entries stay listed. The reason, as the user is told it.
    void deleteRefused(const QString& message);

private:
    // Saves the group; one that cannot be saved is marked so and the Log tab
    // tells why. Whether it was stored.
    bool store(const JobGroupInfoPtr& group);
    // Reads the files the group let go back from the database; false (the
    // reason in `error`) when they cannot be read: it keeps its counts.
    static bool takeBackFiles(const JobGroupInfoPtr& group, QString* error = nullptr);
    QCoro::Task<void> putInState(JobGroupInfoPtr group);
    void setState(QList<JobGroupInfoPtr> state, std::optional<QList<JobGroupInfoPtr>> changedGroups = std::nullopt);
    // Tells the views of a change made to the list in place.
    void publish(std::optional<QList<JobGroupInfoPtr>> changedGroups, GroupListEdit edit);
    JobGroupInfoPtr currentRunEntry(const QString& name) const;
    // That end replaces what the stored row (and its listed entry) said.
    QCoro::Task<bool> endEntryOfRow(DbJobGroupInfo row, EarlierRunEnd end);
    // The listed entry of the group (by its run, key and name), or null.
    JobGroupInfoPtr listedEntry(const JobGroupInfoPtr& group) const;

    // What tells a group from the others: its run, the program's key of its job, its name.
    struct GroupKey {
        QString sessionId, runKey, name;
        bool operator==(const GroupKey&) const = default;
        friend size_t qHash(const GroupKey& k, size_t seed = 0) { return qHashMulti(seed, k.name, k.runKey, k.sessionId); }
    };
    static GroupKey keyOf(const JobGroupInfo& g) { return GroupKey{g.sessionId, g.runKey, g.jobGroupIdString}; }
    void reindex();

    JobGroupManager* m_groups;
    QList<JobGroupInfoPtr> m_state;
    std::optional<QList<JobGroupInfoPtr>> m_lastChanged;
    GroupListEdit m_lastEdit;
    quint64 m_serial = 0;
    // The listed groups by their keys, so that a group arriving among
    // thousands is found without comparing it with each; the first listed
    // when the list holds a key twice (`m_keysRepeat`).
    QHash<GroupKey, JobGroupInfoPtr> m_index;
    bool m_keysRepeat = false;
    AsyncMutex m_lock;
    bool m_initializing = false;
    bool m_initialized = false;
    QString m_loadError;
    quint64 m_clears = 0; // how often the list was cleared
    // False once the store is gone: a load under way stops at its next turn.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
