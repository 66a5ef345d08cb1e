/*
 * Follows a job group through its run: statistics answers are folded into the totals, files are
 * collected by name, and the end brings rclone's times and the outcome. Outcome and statistics may
 * arrive in either order, since both steps raise the error count of an unsuccessful job to at
 * least one. A run time taken from rclone reaches the displayed transfer time with the next
 * statistics update, not by itself. Once saved, the files can be exchanged for three counts, which
 * the counting methods add to those of the files held.
 */
#include "model/job_group_info.h"

#include "util/duration_format.h"

#include "model/global.h"

#include <algorithm>
#include <atomic>

namespace {
// The atomic increment gives each caller its own number, even across threads; the first key is
// "1".
QString nextRunKey() {
    static std::atomic<qint64> counter{0};
    return QString::number(++counter);
}
} // namespace

// The session id and a fresh run key come from the current run, so a group rebuilt from storage
// needs both replaced afterwards. A copy starts with one expected transfer, the other types with
// none, until statistics give a total.
JobGroupInfo::JobGroupInfo(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                           QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                           qint64 initialTotalBytes, double initialTransferTime, qint64 initialErrors)
    : sessionId(Global::sessionId()), runKey(nextRunKey()), jobGroupIdString(std::move(jobGroupIdString)), srcRemote(std::move(srcRemote)),
      srcPath(std::move(srcPath)), dstRemote(std::move(dstRemote)), dstPath(std::move(dstPath)),
      jobGroupType(jobGroupType), startTime(std::move(startTime)), visible(visible), totalBytes(initialTotalBytes),
      totalTransfers(jobGroupType == JobGroupType::copy ? 1 : 0), transferTime(initialTransferTime),
      errors(initialErrors) {}

JobGroupInfoPtr JobGroupInfo::create(QString jobGroupIdString, QString srcRemote, QString srcPath, QString dstRemote,
                                     QString dstPath, JobGroupType jobGroupType, QDateTime startTime, bool visible,
                                     qint64 initialTotalBytes, double initialTransferTime, qint64 initialErrors) {
    return JobGroupInfoPtr::create(std::move(jobGroupIdString), std::move(srcRemote), std::move(srcPath),
                                   std::move(dstRemote), std::move(dstPath), jobGroupType, std::move(startTime),
                                   visible, initialTotalBytes, initialTransferTime, initialErrors);
}

void JobGroupInfo::updateStats(const StatsItem& stats, const QDateTime& now) {
    // Bytes and speed drop to 0 when the answer lacks them, whereas the totals, errors and counts
    // below keep their last value.
    bytes = stats.bytes().value_or(0);
    bytesKnown = true;
    speed = stats.speed().value_or(0.0);
    if (stats.totalBytes())
        totalBytes = *stats.totalBytes();
    if (stats.errors())
        errors = *stats.errors();
    // Applied again after the line above, since an answer with 0 errors would undo what setOutcome
    // recorded.
    if (endedWithoutSuccess() && errors < 1)
        errors = 1;
    if (stats.totalTransfers())
        totalTransfers = *stats.totalTransfers();
    if (stats.transfers())
        doneTransfers = *stats.transfers();

    // Ended: rclone's own times of the job (an action of many jobs: its start
    // to its last job's end), never an elapsed time read before, nor the
    // figures of the action's last job's group alone.
    if (ranSeconds) {
        transferTime = *ranSeconds;
        return;
    }
    if (stats.transferTime() && *stats.transferTime() > 0) {
        transferTime = *stats.transferTime();
        return;
    }
    // A total of at least 1 is required, so an answer of 0 of 0 bytes does not pass for a
    // completed job.
    const bool complete = stats.bytes() && stats.totalBytes() && *stats.totalBytes() >= 1 &&
                          *stats.bytes() == *stats.totalBytes();
    if (!complete) {
        if (stats.elapsedTime())
            transferTime = *stats.elapsedTime();
        return;
    }
    // A completed job keeps the time it already has, so later answers do not stretch it. Without
    // one, the time from start to `now` is used: 10:00:00.000 to 10:00:02.500 gives 2.5.
    if (transferTime > 0)
        return;
    // If the clock was set back behind the start, the time is left alone instead of turning
    // negative.
    if (now > startTime)
        transferTime = double(startTime.msecsTo(now)) / 1000.0;
}

namespace {
// rclone's RFC 3339 time ("2026-12-18T10:51:59.123456789+01:00"), its
// fraction cut to milliseconds; invalid when it does not read.
QDateTime rcloneTime(QString text) {
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && text.at(end).isDigit()) ++end;
        // Keeps the dot and up to three digits: "59.123456789+01:00" becomes "59.123+01:00". The
        // limit by `end` matters for short fractions: in "59.5Z" a fixed four characters would
        // take the "Z" along and double it.
        text = text.left(dot) + text.mid(dot, std::min<qsizetype>(4, end - dot)) + text.mid(end);
    }
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}
} // namespace

void JobGroupInfo::takeRcloneTimes(const QString& start, const QString& end) {
    const QDateTime from = rcloneTime(start);
    const QDateTime to = rcloneTime(end);
    // An unreadable time or an end before the start leaves ranSeconds as it was, so no negative
    // duration gets in.
    if (!from.isValid() || !to.isValid() || to < from)
        return;
    ranSeconds = double(from.msecsTo(to)) / 1000.0;
}

void JobGroupInfo::setOutcome(JobOutcome o, const QString& error) {
    outcome = o;
    jobError = error;
    if (endedWithoutSuccess() && errors < 1)
        errors = 1;
}

void JobGroupInfo::putTransferredItem(const TransferredItem& item) {
    if (!item.name())
        return;
    const QString& name = *item.name();
    // Must be asked before the insert below, after which the name would always be known and never
    // join the order.
    if (!transferredItems.contains(name))
        transferredOrder.append(name);
    transferredItems.insert(name, item);
    filesSaved = false;
}

void JobGroupInfo::releaseFiles() {
    // Files not yet saved would be lost. With counts already present, a second release would
    // replace them by the counts of the newer files.
    if (!filesSaved || storedFiles) return;
    StoredFiles counts;
    counts.listed = transferredOrder.size();
    for (auto it = transferredItems.cbegin(); it != transferredItems.cend(); ++it)
        counts.failed += it.value().error().value_or(QString()).isEmpty() ? 0 : 1;
    // succeededListed adds the stored counts to those of the files held, so it has to run before
    // storedFiles is set and before the files go.
    counts.succeeded = succeededListed();
    storedFiles = counts;
    // Fresh containers are assigned because clear() on a QList keeps its allocated memory.
    transferredOrder = QList<QString>();
    transferredItems = QMap<QString, TransferredItem>();
}

void JobGroupInfo::takeBackFiles(const QList<TransferredItem>& stored) {
    const QList<QString> newerOrder = std::move(transferredOrder);
    QMap<QString, TransferredItem> newer = std::move(transferredItems);
    transferredOrder = QList<QString>();
    transferredItems = QMap<QString, TransferredItem>();
    // Dropped because the files themselves return; keeping the counts would count them twice.
    storedFiles.reset();
    // Stored a, b, c with newer b, d gives a, c, b, d: the newer b replaces the stored one and
    // takes its place among the newer files.
    for (const TransferredItem& f : stored)
        if (f.name() && !newer.contains(*f.name())) putTransferredItem(f);
    for (const QString& name : newerOrder)
        putTransferredItem(newer.value(name));
    // Comes last because each put clears the flag. The list matches the database only if no newer
    // file was merged in.
    filesSaved = newer.isEmpty();
}

qint64 JobGroupInfo::listedFiles() const {
    return transferredOrder.size() + (storedFiles ? storedFiles->listed : 0);
}

qint64 JobGroupInfo::failedFiles() const {
    qint64 n = storedFiles ? storedFiles->failed : 0;
    // An empty error text counts as no error, the same as an absent one.
    for (auto it = transferredItems.cbegin(); it != transferredItems.cend(); ++it)
        n += it.value().error().value_or(QString()).isEmpty() ? 0 : 1;
    return n;
}

QList<TransferredItem> JobGroupInfo::transferredList() const {
    QList<TransferredItem> list;
    list.reserve(transferredOrder.size());
    for (const QString& name : transferredOrder)
        list.append(transferredItems.value(name));
    return list;
}

qint64 JobGroupInfo::succeededListed() const {
    qint64 n = storedFiles ? storedFiles->succeeded : 0;
    for (auto it = transferredItems.cbegin(); it != transferredItems.cend(); ++it) {
        const TransferredItem& f = it.value();
        // A file without a "checked" value counts as transferred.
        if (f.error().value_or(QString()).isEmpty() && !f.checked().value_or(false))
            ++n;
    }
    return n;
}

qint64 JobGroupInfo::transfers() const {
    if (!doneTransfers) return listedFiles();
    // With 250 from rclone and 100 succeeded files listed the result is 250; with a last answer of
    // 3 and 5 succeeded files it is 5.
    return qMax(*doneTransfers, succeededListed());
}

QString JobGroupInfo::transferTimeDisplay() const {
    // Written as a negation so that NaN is caught too; it would pass a test for <= 0 and reach the
    // integer conversion.
    if (!(transferTime > 0))
        return QStringLiteral("00:00:00");
    return formatDuration(qint64(transferTime));
}

QString JobGroupInfo::outcomeText(JobOutcome o) {
    // There is no default case, so compilers that check enum switches can point out a new outcome
    // not handled here.
    switch (o) {
    case JobOutcome::success:
        return QStringLiteral("success");
    case JobOutcome::failed:
        return QStringLiteral("failed");
    case JobOutcome::unknown:
        return QStringLiteral("unknown");
    case JobOutcome::running:
        break;
    }
    return QStringLiteral("running");
}

JobOutcome JobGroupInfo::outcomeOfStored(const std::optional<QString>& text, qint64 errors) {
    if (!text)
        return errors > 0 ? JobOutcome::failed : JobOutcome::success;
    if (*text == QLatin1String("success"))
        return JobOutcome::success;
    if (*text == QLatin1String("failed"))
        return JobOutcome::failed;
    return JobOutcome::unknown;
}

std::optional<qint64> JobGroupInfo::jobIdOf(const QString& name) {
    const QStringList parts = name.split(QLatin1Char('/'));
    // "job/1/2" has three parts and "items/3" another prefix, so both give nothing; "job/" passes
    // here and fails in the number conversion.
    if (parts.size() != 2 || parts[0] != QLatin1String("job"))
        return std::nullopt;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return id;
}
