/*
 * Works out how a run ended from what rclone still holds on its stats group: the statistics first,
 * then the transferred files. endOfGroup reports nothing for a group that is not listed or whose
 * figures are all zero, and an end only when both reads succeed. If either read fails, it logs a
 * warning and returns the result undecided.
 */
#include "controller/provider/group_end.h"

#include "controller/api/api_jobs.h"
#include "l10n/app_localizations.h"
#include "util/log.h"
#include "util/rclone_time.h"

#include <QDateTime>

// A missing figure counts as zero, so a group without figures and one that did no work look the
// same.
bool statsGroupHoldsNothing(const StatsItem& s) {
    return s.transfers().value_or(0) == 0 && s.checks().value_or(0) == 0 && s.deletes().value_or(0) == 0 &&
           s.errors().value_or(0) == 0 && s.bytes().value_or(0) == 0 && !(s.transferTime().value_or(0.0) > 0) &&
           !s.fatalError().value_or(false) && !s.retryError().value_or(false);
}

// Measures the span from the earliest start to the latest completion, not the sum: files running 0
// to 5 s and 3 to 10 s give 10.0, not 12.0. Unreadable times are skipped; without both ends there
// is no result.
std::optional<double> secondsOfFiles(const QList<TransferredItem>& files) {
    QDateTime first, last;
    for (const TransferredItem& f : files) {
        const QDateTime started = rcloneTime(f.startedAt());
        const QDateTime completed = rcloneTime(f.completedAt());
        if (started.isValid() && (!first.isValid() || started < first))
            first = started;
        if (completed.isValid() && (!last.isValid() || completed > last))
            last = completed;
    }
    if (!first.isValid() || !last.isValid() || last < first)
        return std::nullopt;
    return double(first.msecsTo(last)) / 1000.0;
}

QCoro::Task<GroupEnd> endOfGroup(QString group, bool listed, std::optional<API::Target> target) {
    GroupEnd out;
    if (!listed) {
        out.read = GroupEnd::Read::nothing;
        co_return out;
    }
    const API::GroupStats read = co_await API::groupStats(group, target);
    if (!read.stats) {
        appLogWarning(QStringLiteral("endOfGroup: the statistics of group %1 could not be read").arg(group));
        co_return out;
    }
    if (statsGroupHoldsNothing(*read.stats)) {
        out.read = GroupEnd::Read::nothing;
        co_return out;
    }
    const std::optional<QList<TransferredItem>> files = co_await API::groupTransferred(group, target);
    if (!files) {
        // rclone 1.60 counts most errors in its global statistics only:
        // without the group's files a failed job could read as completed.
        appLogWarning(QStringLiteral("endOfGroup: the files of group %1 could not be read; it is not decided").arg(group));
        co_return out;
    }
    const AppLocalizations& t = AppLocalizations::current();
    const StatsItem& stats = *read.stats;
    // A file of the group that ended in error says the job failed.
    QString fileError;
    for (const TransferredItem& f : *files)
        if (fileError.isEmpty() && !f.error().value_or(QString()).trimmed().isEmpty())
            fileError = f.error()->trimmed();
    out.read = GroupEnd::Read::ended;
    // One sign of failure is enough, so a file's error fails the run even when the group's error
    // count is zero.
    out.failed = stats.errors().value_or(0) > 0 || stats.fatalError().value_or(false) ||
                 stats.retryError().value_or(false) || !fileError.isEmpty();
    // The group's last error wins over the first file error; the generic text covers a failure
    // that left no message.
    out.error = !read.lastError.trimmed().isEmpty() ? read.lastError.trimmed()
                : !fileError.isEmpty()              ? fileError
                                                    : t.error();
    // rclone's own transfer time stands in when the files give no span, as with an empty list.
    std::optional<double> seconds = secondsOfFiles(*files);
    if (!seconds && stats.transferTime().value_or(0.0) > 0)
        seconds = stats.transferTime();
    out.end.outcome = out.failed ? JobOutcome::failed : JobOutcome::success;
    out.end.reason = out.failed ? t.runEndReadFromStatsFailed(out.error) : t.runEndReadFromStats();
    out.end.stats = stats;
    out.end.seconds = seconds;
    out.end.files = *files;
    co_return out;
}
