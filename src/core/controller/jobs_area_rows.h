#pragma once
// The rows of the jobs area's Transferring and Completed tables and the text
// of each of their cells. A job row stands for one rclone job group; its file
// rows follow it while it is expanded and repeat its identity fields.

#include "model/job_group_info.h"
#include "util/row_splice.h"
#include "util/row_store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class JobGroupManager;

// "1.50 kB/s": bytes per second in B/s, kB/s or MB/s with two decimals.
QString displaySpeed(double bytesPerSecond);
// HH:MM:SS of what is left at `speed`; 00:00:00 when nothing is left or the speed is 0.
QString remainingTime(qint64 bytes, qint64 totalBytes, double speed);
// The source or destination cell text (the path rules of the jobs area). A job
// row names its place whole: the remote with the group's path in it (a local
// copy shows its folder, never the bare "/").
QString jobsAreaSourcePath(const QString& srcRemote, const QString& jobType, const QString& fileName, bool isChild,
                           const QString& srcPath = QString());
QString jobsAreaDestinationPath(const QString& dstRemote, const QString& jobType, const QString& fileName,
                                bool isChild, const QString& dstPath = QString());
// Average speed of a transferred file from its RFC 3339 times (nanoseconds
// allowed); 0 when a time or the size is missing or unreadable.
double transferredFileSpeed(const TransferredItem& item);
// "2024/05/01 13:45:12" in English; the locale's date in other languages.
QString formattedStartTime(const QDateTime& time);
// The Log table's time: milliseconds, and microseconds only when not 0 (Qt keeps milliseconds).
QString logTimeText(const QDateTime& time);

// One row of the Transferring table.
struct JobStatsItemContent {
    qint64 jobId = 0;
    QString jobType;
    QString srcRemote;
    QString dstRemote;
    QString srcPath;  // the group's path inside srcRemote, when it has one
    QString dstPath;
    qint64 bytes = 0;
    qint64 totalBytes = 0;
    double speed = 0.0;
    QString fileName;
    bool isChild = false;
    bool isExpanded = true;
    // The figures are rclone's latest: false while its server or the job's
    // status does not answer (the row shows the last figures, not as live).
    bool live = true;

    QString receivedSize() const;
    QString displaySize() const;
    QString displaySpeedText() const { return displaySpeed(speed); }
    QString displayPercentage() const;
    double getProgress() const;
    QString getRemainingTime() const { return remainingTime(bytes, totalBytes, speed); }
    QString getSrcRemotePath() const { return jobsAreaSourcePath(srcRemote, jobType, fileName, isChild, srcPath); }
    QString getDstRemotePath() const {
        return jobsAreaDestinationPath(dstRemote, jobType, fileName, isChild, dstPath);
    }

    bool operator==(const JobStatsItemContent&) const = default;
};

// One row of the Completed table.
struct TransferredJobContent {
    qint64 jobId = 0;
    QString jobType;
    QString srcRemote;
    QString dstRemote;
    QString srcPath;  // the group's path inside srcRemote, when it has one
    QString dstPath;
    qint64 bytes = 0;
    // Job rows: false when rclone's statistics of the run could never be read
    // (its bytes and speed are not known, and shown so).
    bool bytesKnown = true;
    qint64 totalBytes = 0;
    QDateTime startTime;
    QString timeSpent;
    double speed = 0.0;
    QString error;
    QString fileName;
    bool isChild = false;
    bool isExpanded = false;
    qint64 filesTotal = 0;
    qint64 filesDone = 0;
    // Job rows: whether filesDone is known (rclone's count, or files listed);
    // not for a run that ended without its statistics ever read.
    bool filesKnown = true;
    // Job rows: whether the run failed by rclone's account, or one of its files did.
    bool failed = false;
    // Job rows: the run ended where the program could not see its end (rclone
    // no longer knows it, or the program quit while it went on): said as not
    // known, never as an error the program did not see.
    bool endUnknown = false;
    QString failure;  // rclone's error text of a failed run, when known
    // Job rows: rclone runs the job still (it is watched and has not ended).
    bool running = false;
    // Job rows: since when the running job's status cannot be read (invalid
    // while it can); it is still watched, and its result is not known yet.
    QDateTime statusUnknownSince;
    // Job rows: the file list holds fewer files than rclone transferred (it
    // keeps only the latest): the listed and the transferred counts.
    qint64 filesListed = -1;
    // Job rows: why the run could not be stored in the database (empty when
    // it was, or is not stored yet); it is listed only while the program runs.
    QString notStored;
    QString sessionId;
    QString runKey;  // the program's own key of the job within its run (JobGroupInfo::runKey)
    QString rowKey;  // the row's identity: run, job and file

    // A run whose bytes are not known shows "\u2014" for them and for its speed.
    QString displaySpeedText() const { return bytesKnown ? displaySpeed(speed) : QStringLiteral("\u2014"); }
    QString displaySize() const;
    QString getFiles() const;
    QString getFormattedStartTime() const { return formattedStartTime(startTime); }
    QString getSrcRemotePath() const { return jobsAreaSourcePath(srcRemote, jobType, fileName, isChild, srcPath); }
    QString getDstRemotePath() const {
        return jobsAreaDestinationPath(dstRemote, jobType, fileName, isChild, dstPath);
    }
    // "Success" or "Error" for a job row ("Running" while rclone still runs
    // it, "Status unknown" while its status cannot be read; followed by
    // " (not stored)" for a run the database refused), "Success" or the
    // file's error for a file row.
    QString statusText() const;
    bool statusUnknown() const { return !isChild && !failed && statusUnknownSince.isValid(); }
    bool isRunning() const { return !isChild && !failed && running && !statusUnknownSince.isValid(); }
    bool statusIsError() const;

    bool operator==(const TransferredJobContent&) const = default;
};

// The Transferring rows: one job row per entry whose group is known and
// visible, then, while the entry is expanded, one row per file in transfer.
// The view only reads: the statistics are already folded into the groups.
// `serverAnswers`: the connection answers now; without it no row is live.
QList<JobStatsItemContent> buildTransferringRows(const QList<JobStatsItemJobId>& stats, const JobGroupManager& groups,
                                                 bool serverAnswers = true);

// The Completed rows: each visible group's job row, then its files while expanded.
QList<TransferredJobContent> buildCompletedRows(const QList<JobGroupInfoPtr>& groups);
// The rows of one group: its job row, then its files while it is expanded.
QList<TransferredJobContent> completedRowsOf(const JobGroupInfoPtr& group);

// The Completed rows of a list that changes a few groups at a time, given as
// the changes since the previous list: a group put first costs the rows of
// that group, not those of the whole list. A group whose figures did not change
// keeps its rows; an expanded group is built again (its file records may
// change in place).
using CompletedSplice = RowSplice<TransferredJobContent>;

// One change of a numbered list of groups, as the list's keeper tells it: the
// list numbered `serial` is the list numbered `serial - 1` with `group` put
// first, or put in the place of `replaced` (the same group, or an earlier
// object of it) while every other group stays where it was, or with `count`
// groups added at its end (appended). `serial` 0: the list is not numbered;
// `kind` any: the change may be anything.
struct GroupListEdit {
    enum Kind { any, putFirst, inPlace, appended };
    quint64 serial = 0;
    Kind kind = any;
    JobGroupInfoPtr group;
    JobGroupInfoPtr replaced;
    qsizetype count = 0;
};

class CompletedRowsBuilder {
public:
    // What turns the rows of the previous list into those of `groups`.
    // `changed`: the listed groups that may have changed in place since the
    // previous list, when the caller knows them; only those are looked at again
    // (with thousands of groups listed, a look at each costs more than the new
    // row). Without it every group is looked at.
    // `edit`: how the list differs from the previous one; when it follows the
    // list given last, a group put first or changed in place costs that group
    // alone (and the groups listed above it), not a walk over the whole list.
    QList<CompletedSplice> update(const QList<JobGroupInfoPtr>& groups,
                                  const std::optional<QList<JobGroupInfoPtr>>& changed = std::nullopt,
                                  const GroupListEdit& edit = {});
    // The rows of the last list.
    QList<TransferredJobContent> rows() const;

private:
    // What the rows of a collapsed group are made of.
    struct Figures {
        qint64 bytes, totalBytes, totalTransfers, errors, files, fileErrors, listed;
        double transferTime, speed;
        int outcome;
        bool expanded;
        bool statusUnknown;
        bool bytesKnown;
        QString jobError;
        QString storeError;
        bool operator==(const Figures&) const = default;
    };
    struct Entry {
        JobGroupInfoPtr group;
        Figures figures;
        QList<TransferredJobContent> rows;
    };
    static Figures figuresOf(const JobGroupInfo& g);
    static Entry entryOf(const JobGroupInfoPtr& group);
    // Builds the entry's rows again when its group changed; the splice when they differ.
    static void refresh(Entry& entry, qsizetype firstRow, QList<CompletedSplice>& out);
    // The splices of an edit of the list given last; false when it cannot
    // tell them without the whole list (the caller then walks it).
    bool applyEdit(const GroupListEdit& edit, QList<CompletedSplice>& out);

    RowStore<Entry> m_entries;  // the shown groups, in list order
    quint64 m_serial = 0;       // the number of the list given last; 0 when not numbered
};
