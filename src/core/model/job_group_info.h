#pragma once
// One rclone job group ("job/<id>"): who started the job, its source and
// destination, the running totals from rclone's statistics, the files it
// transferred and, once rclone has said so, how it ended. Shared by identity
// (JobGroupInfoPtr) between the job-group table, the completed list, the poll
// loop that follows the job and the starter's finish callback.

#include "model/job_group_type.h"
#include "model/stats_item.h"
#include "model/transferred_item.h"

#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class JobGroupInfo;
using JobGroupInfoPtr = QSharedPointer<JobGroupInfo>;

// How a job ended, as rclone's "job/status" told it.
enum class JobOutcome {
    running,   // not finished (or not known to be)
    success,   // finished, success true
    failed,    // finished, success false (rclone's error in jobError)
    unknown,   // rclone no longer knows the job: its result cannot be had
};

class JobGroupInfo {
public:
    JobGroupInfo(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote, QString dstPath,
                 JobGroupType jobGroupType, QDateTime startTime, bool visible, qint64 initialTotalBytes = 0,
                 double initialTransferTime = 0.0, qint64 initialErrors = 0);

    static JobGroupInfoPtr create(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                                  QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                                  qint64 initialTotalBytes = 0, double initialTransferTime = 0.0,
                                  qint64 initialErrors = 0);

    // The run of the program that watched the group (Global::sessionId for
    // groups of this run, the stored one for groups loaded from the database).
    // With the group name it tells groups of different runs apart.
    QString sessionId;
    // The program's own key of the watched job within its run: rclone numbers
    // its jobs from 1 again whenever it restarts (and another server has
    // numbers of its own), so one run of the program can watch several
    // "job/1". Each group made in this run takes the next number; a group
    // loaded from the database keeps its stored key (empty for groups stored
    // before the key was kept). With sessionId and the name it identifies the
    // stored group.
    QString runKey;
    QString jobGroupIdString;
    QString srcRemote;
    QString srcPath;
    QString dstRemote;
    QString dstPath;
    JobGroupType jobGroupType;
    QDateTime startTime;
    bool visible;
    bool isExpanded = false;
    qint64 bytes = 0;
    // Whether `bytes` is a figure rclone gave. False for the group of a job
    // that starts (JobGroupManager makes it so) until a statistics answer is
    // folded in, and for a stored group stored without the figure: a run
    // whose statistics could never be read moved an unknown amount, never 0.
    bool bytesKnown = true;
    double speed = 0.0;
    qint64 totalBytes;
    qint64 totalTransfers;
    double transferTime;
    qint64 errors;
    std::optional<qint64> jobId;  // the saved sync job that produced the group
    // The rclone the group's job runs on (API::rcloneKeyOf its connection),
    // as its monitoring began; empty when not known (a group read back from
    // the database). Never stored.
    QString rclone;
    // The statistics group the program gave a sync run, of a saved job or a
    // one-off run (see API::newRunGroup), kept with the stored group: a run
    // that went on over a quit keeps its one entry, which the next start
    // completes. Empty for every other group.
    QString rcloneGroup;
    // The files rclone counts as transferred (its statistics' "transfers");
    // nothing until a statistics answer gave it. rclone keeps only its latest
    // transfers in "core/transferred", so this can exceed the list below.
    std::optional<qint64> doneTransfers;
    // The transferred files keyed by name, in the order first seen. A map,
    // not a hash: most groups hold one file (one job per item of a paste),
    // and an empty hash takes room for dozens at its first insert.
    QList<QString> transferredOrder;
    QMap<QString, TransferredItem> transferredItems;
    // The counts of an entry's files that are kept in the database alone (an
    // ended entry that is not open): what its row shows of them. Nothing
    // while the files are held above.
    struct StoredFiles {
        qint64 listed = 0;    // the files listed
        qint64 failed = 0;    // of those, with an error
        qint64 succeeded = 0; // of those, transferred without an error (not only checked)
        bool operator==(const StoredFiles&) const = default;
    };
    std::optional<StoredFiles> storedFiles;
    // The files as they stand are in the database: set by a save or a read
    // of them, cleared by any file put since.
    bool filesSaved = false;

    JobOutcome outcome = JobOutcome::running;
    QString jobError;  // rclone's error text of a failed job, or why the result is unknown
    // Since when the job's status cannot be read (no answer, or not rclone's)
    // while it is still watched; invalid while rclone answers. Never stored:
    // a job ends with rclone's answer or, when none comes, as unknown.
    QDateTime statusUnreadableSince;
    bool statusUnreadable() const { return outcome == JobOutcome::running && statusUnreadableSince.isValid(); }
    // Why the group's last save to the database failed, in the database's
    // words; empty once it is stored, and before its first save. Such a group
    // is listed for as long as the program runs, and said to be not stored.
    QString storeError;
    // The program quit while the job ran: quitting asked rclone to stop it, or
    // ended the group itself; nothing more is started for the run (no check).
    // Never stored.
    bool endedByQuit = false;
    // The program quit while the job ran on an rclone that goes on with it:
    // the run is not over, its record says so, and the next start of the
    // program finds the job by its group. Never stored.
    bool runsOnAfterQuit = false;
    // The job's connection was deleted or changed while it ran: its rclone
    // goes on with it, no longer followed here (its end is not known). Not a
    // failure. Never stored.
    bool leftToItsRclone = false;
    // Of those, a job an explorer started on the program's own rclone (its
    // group rcloneGroup an item group): its entry is stored with no end
    // recorded ("running"), and the next start of the program, taking that
    // rclone over, follows the job to its end as this entry, or reads its end
    // from its group when it ended meanwhile. Never stored itself.
    bool followedByNextStart = false;

    // How long the job ran once it has ended: rclone's own times of it (its
    // "job/status" startTime to endTime), or for an action of many jobs its
    // start to its last job's end. The time spent of an ended job, whose final
    // statistics give none (rclone 1.60 says 0 for an ended group).
    std::optional<double> ranSeconds;
    // Takes rclone's times of the job from an answer of "job/status";
    // nothing when either does not read.
    void takeRcloneTimes(const QString& startTime, const QString& endTime);

    // Folds one "core/stats" answer into the totals. `now` decides the transfer
    // time of a job that completed without reporting one.
    void updateStats(const StatsItem& stats, const QDateTime& now = QDateTime::currentDateTime());

    // Records how rclone said the job ended. A failed job, or one whose result
    // is unknown, counts at least one error from then on, whatever the
    // statistics say (rclone reports 0 errors for jobs that failed to start).
    void setOutcome(JobOutcome outcome, const QString& error);
    bool endedWithoutSuccess() const { return outcome == JobOutcome::failed || outcome == JobOutcome::unknown; }

    // Stores a file under its name: a known name keeps its place and takes the new record.
    void putTransferredItem(const TransferredItem& item);
    // Lets the files go and keeps their counts (they are read again from the
    // database when wanted). Nothing unless they are saved as they stand.
    void releaseFiles();
    // The files read back from the database: they come first, in their
    // order; a file put since they were let go keeps its newer record.
    void takeBackFiles(const QList<TransferredItem>& stored);
    // The files listed and the listed files with an error, held or not.
    qint64 listedFiles() const;
    qint64 failedFiles() const;
    // The files in the order first seen.
    QList<TransferredItem> transferredList() const;

    // The number of files transferred: rclone's count when known (or the
    // files listed as transferred without an error, when the list holds more:
    // a run that ended without its last statistics), else the number of files
    // listed. The one figure the views, the stored group and the history give.
    qint64 transfers() const;
    // The listed files that were transferred without an error (checks not counted).
    qint64 succeededListed() const;
    // True when rclone transferred more files than the list holds (it keeps
    // only the latest ones).
    bool listIsPartial() const { return transfers() > listedFiles(); }
    // HH:MM:SS of the whole seconds of transferTime ("00:00:00" when not above 0).
    QString transferTimeDisplay() const;

    // How an outcome is stored ("running", "success", "failed", "unknown").
    static QString outcomeText(JobOutcome outcome);
    // A stored outcome read back. A group stored before outcomes were kept
    // (null) ended as its error count says; one whose end was never recorded
    // ("running", or a text no outcome has) did not succeed: its result is unknown.
    static JobOutcome outcomeOfStored(const std::optional<QString>& text, qint64 errors);

    // "job/12" → 12; nothing when the name has another form.
    static std::optional<qint64> jobIdOf(const QString& jobGroupIdString);
    static QString groupName(qint64 jobId) { return QStringLiteral("job/%1").arg(jobId); }
    // The entry of an action on many items that did not send them all (the
    // program quit, or its window closed): "items/<n>", no rclone job's group.
    static QString itemsRecordName(int action) { return QStringLiteral("items/%1").arg(action); }
    static bool isItemsRecord(const QString& name) { return name.startsWith(QLatin1String("items/")); }
};

// One entry of the live statistics list: the last statistics of a running job.
struct JobStatsItemJobId {
    qint64 jobId = 0;
    StatsItem stats;
    bool isExpanded = true;
    bool operator==(const JobStatsItemJobId&) const = default;
};
