#pragma once
// The job manager's reading of the job table: which rows it shows (the parents
// of one connection, each followed by its children while unfolded), the next
// run of a scheduled job, the title of a duplicate, and the rows a duplicate
// or a delete writes. No widgets.

#include "db/db_result.h"
#include "db/job.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace jobList {

// The ids of the job's `anotherAddTargetList`, in order; none when the text is
// absent, empty or not a JSON array of integers.
QList<qint64> childIdsOf(const Job& job);
// Whether the row has children to unfold (its list decodes to a non-empty array).
bool hasChildList(const Job& job);
// A job of the list by id; a job without a title counts as not found.
std::optional<Job> findJob(const QList<Job>& all, qint64 id);
// The listed children found in `all`, in list order.
QList<Job> childrenOf(const Job& parent, const QList<Job>& all);
// `isChildJob` read as a boolean: only "true" is a child.
bool isChild(const Job& job);

// The rows shown: every parent whose connection name is `connectionName`
// (none matches only jobs without one), in the order of `all`, each followed
// by its children when its id is in `expanded`.
QList<Job> visibleRows(const QList<Job>& all, const std::optional<QString>& connectionName, const QSet<qint64>& expanded);

// The upcoming run of a job: unscheduled (no record, a record that is not an
// object, scheduling off, or a schedule key missing), never (no run found), or a time.
struct UpcomingRun {
    enum class Kind { unscheduled, never, at };
    Kind kind = Kind::unscheduled;
    QDateTime time;
};
UpcomingRun upcomingRun(const Job& job, const QDateTime& now);
// The five schedule texts of a job's record ("minutes", "hours", "daysOfWeek",
// "daysOfMonth", "months"; a missing or null key an empty text); none when the
// record is not a JSON object.
struct ScheduleTexts {
    QString minutes, hours, daysOfWeek, daysOfMonth, months;
    bool allEmpty() const;
};
std::optional<ScheduleTexts> scheduleTextsOf(const Job& job);
// Whether the record has "enableScheduling" true.
bool isScheduled(const Job& job);

// "yyyy-MM-dd HH:mm:ss" without its seconds; shorter texts as they are.
QString withoutSeconds(const std::optional<QString>& time);

// The title of a duplicate of `title` when `shown` are the titles on screen:
// "Backup" gives "Backup (1)", "Backup (7)" gives "Backup (8)", and while that
// title is shown "Backup (n)" with n counting up.
QString duplicateTitle(const QString& title, const QList<QString>& shown);

// Writes the duplicate of `job` (its children first, then the parent listing
// them, then their links), all or nothing; the new parent's id.
DbResult<qint64> duplicateJob(const Job& job, const QList<Job>& all, const QString& title,
                              const std::optional<QString>& connectionName, const QString& now);

// Deletes the job, its history, and those listed children whose parentId is
// that job (with their history): an id in its list that names another job's
// row is left alone. All or nothing.
DbStatus deleteJob(qint64 id, const QList<Job>& all);

// What the History button of `row` opens: the parent first, then its children
// found in `all`; the index of the tab of the clicked row's destination.
struct HistoryTabs {
    QList<Job> jobs;
    int initialIndex = 0;
    QString error;  // why the parent of a child row could not be read ("" when it was, or has none)
};
HistoryTabs historyTabs(const Job& row, const QList<Job>& all);

} // namespace jobList
