/*
 * Turns job groups and rclone's statistics into the rows of the jobs area: one row per visible
 * group, followed by one per file while the group is expanded. The text functions and row methods
 * format places, sizes, speeds and states. For completed groups a builder keeps the rows it made
 * last and answers each update with splices, trying an append first, then a single edit, then a
 * comparison of the whole list. The splices must be applied in the order given, because each
 * position counts the rows as the earlier ones left them.
 */
#include "controller/jobs_area_rows.h"

#include "controller/job_group_manager.h"
#include "l10n/app_localizations.h"
#include "util/date_text.h"
#include "util/duration_format.h"
#include "util/filesize_formatter.h"
#include "util/location_text.h"
#include "util/rclone_path.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <cmath>
#include <vector>

namespace {

// "//server/share" and ":local" lose their first character.
QString withoutLeadingMark(const QString& remote) {
    // Only one character goes: "//server/share" becomes "/server/share" and ":local" becomes
    // "local".
    if (remote.startsWith(QLatin1String("//")) || remote.startsWith(QLatin1Char(':')))
        return remote.mid(1);
    return remote;
}

// A path without a slash comes back whole, and one ending in a slash gives an empty text.
QString basename(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// An RFC 3339 time with any number of fraction digits ("2024-05-01T13:45:12.123456789Z").
std::optional<QDateTime> rfc3339(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}:\d{2})(?:\.(\d+))?([Zz]|[+-]\d{2}:\d{2})$)"));
    const QRegularExpressionMatch m = re.match(text->trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString base = m.captured(1);
    // The pattern also admits "t" and a space between date and time; position 10 is that
    // separator, brought to the form the ISO parser reads.
    base[10] = QLatin1Char('T');
    // Pads or cuts to milliseconds: "5" gives "500", "123456789" gives "123" and a missing
    // fraction "000".
    const QString fraction = (m.captured(2) + QStringLiteral("000")).left(3);
    const QString zone = m.captured(3).toUpper();
    const QDateTime t = QDateTime::fromString(base + QLatin1Char('.') + fraction + zone, Qt::ISODateWithMs);
    // The pattern checks digits, not ranges, so a month 13 gets this far and is refused here.
    if (!t.isValid())
        return std::nullopt;
    return t;
}

bool isEmptyError(const std::optional<QString>& error) { return !error || error->isEmpty(); }

} // namespace

QString displaySpeed(double s) {
    // Infinity and NaN are shown as zero speed; without this, infinity would take the MB/s branch.
    if (!std::isfinite(s))
        s = 0.0;
    // The steps are powers of 1024: 1536 is shown as 1.5 in kB/s, while 1023 stays in B/s.
    if (s >= 1048576.0)
        return decimalText(s / 1048576.0, 2) + QStringLiteral(" MB/s");
    if (s >= 1024.0)
        return decimalText(s / 1024.0, 2) + QStringLiteral(" kB/s");
    return decimalText(s, 2) + QStringLiteral(" B/s");
}

QString remainingTime(qint64 bytes, qint64 totalBytes, double speed) {
    const qint64 remaining = totalBytes - bytes;
    qint64 seconds = 0;
    // The seconds are rounded down: 3500 bytes left at 1000 per second give 3. A stopped transfer,
    // or one with more bytes than its total, gives 0, and a zero speed is never divided by.
    if (remaining >= 0 && speed > 0 && std::isfinite(speed))
        seconds = qint64(std::floor(double(remaining) / speed));
    return formatDuration(seconds);
}

QString jobsAreaSourcePath(const QString& srcRemote, const QString& jobType, const QString& fileName, bool isChild,
                           const QString& srcPath) {
    const QString src = withoutLeadingMark(srcRemote);
    // The type label is compared with the one the rows are built with, so both sides follow the
    // same source of the text.
    if (!isChild && src.isEmpty() && jobType == jobGroupTypeLabel(JobGroupType::none))
        return AppLocalizations::current().placeNotKnown(); // a job found running: rclone does not tell
    if (!isChild)
        return srcPath.isEmpty() ? src : placeText(src, srcPath);
    // The file row of an upload shows the bare file name; the other types show the source without
    // the file's own path.
    if (jobType == QLatin1String("Upload"))
        return basename(fileName);
    return removePrefix(src, fileName);
}

QString jobsAreaDestinationPath(const QString& dstRemote, const QString& jobType, const QString& fileName,
                                bool isChild, const QString& dstPath) {
    const QString dst = withoutLeadingMark(dstRemote);
    // A job found running: rclone does not tell where it writes, nor where
    // each of its files goes (its name is the source's).
    if (dst.isEmpty() && jobType == jobGroupTypeLabel(JobGroupType::none))
        return AppLocalizations::current().placeNotKnown();
    // For these two types the destination is taken as the path of the file itself: its file row
    // shows the last part, and the job row shows the folder around it, left empty when that is
    // only the root or the current folder.
    if (jobType == QLatin1String("Download") || jobType == QLatin1String("Rename")) {
        if (isChild)
            return basename(dst);
        const QString parent = getParentPath(dst);
        return parent == QLatin1String("/") || parent == QLatin1String(".") ? QString() : parent;
    }
    if (!isChild)
        return dstPath.isEmpty() ? dst : placeText(dst, dstPath);
    // What happens to the file, in the language in force.
    if (jobType == QLatin1String("Delete"))
        return QLatin1Char('(') + AppLocalizations::current().delete_() + QLatin1Char(')');
    if (jobType == QLatin1String("Copy") || jobType == QLatin1String("Move") || jobType == QLatin1String("Upload"))
        return AppLocalizations::current().newInDestination();
    return removePrefix(dst, fileName);
}

// The average over the file's whole transfer: 3000 bytes in 1.5 seconds give 2000. A missing time
// or size, or an end not later than the start by at least a millisecond, gives 0.
double transferredFileSpeed(const TransferredItem& item) {
    const auto started = rfc3339(item.startedAt());
    const auto completed = rfc3339(item.completedAt());
    if (!started || !completed || !item.size())
        return 0.0;
    const double seconds = double(started->msecsTo(*completed)) / 1000.0;
    return seconds > 0 ? double(*item.size()) / seconds : 0.0;
}

QString formattedStartTime(const QDateTime& time) {
    return listDateTimeText(time, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString logTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString JobStatsItemContent::receivedSize() const { return readableFileSize(bytes); }
QString JobStatsItemContent::displaySize() const { return readableFileSize(totalBytes); }

QString JobStatsItemContent::displayPercentage() const {
    // A total of 0, as before rclone has counted the files, would divide by zero. The result is
    // not capped, so more bytes than the total read as over 100%.
    if (totalBytes == 0)
        return QStringLiteral("0%");
    return decimalText(double(bytes) / double(totalBytes) * 100.0, 1) + QLatin1Char('%');
}

double JobStatsItemContent::getProgress() const { return totalBytes == 0 ? 0.0 : double(bytes) / double(totalBytes); }

QString TransferredJobContent::displaySize() const {
    if (isChild)
        return readableFileSize(bytes);
    // A dash in place of the moved bytes keeps an unknown amount apart from a known 0.
    const QString moved = bytesKnown ? readableFileSize(bytes) : QStringLiteral("\u2014");
    return moved + QLatin1Char('/') + readableFileSize(totalBytes);
}

QString TransferredJobContent::getFiles() const {
    // This test comes before the one for unknown counts, so a job with no files at all shows "-"
    // whether or not its count is known.
    if (filesDone == 0 && filesTotal == 0)
        return QStringLiteral("-");
    if (!isChild && !filesKnown)
        return QStringLiteral("\u2014/%1").arg(filesTotal);
    return QStringLiteral("%1/%2").arg(filesDone).arg(filesTotal);
}

QString TransferredJobContent::statusText() const {
    if (isChild)
        return error.isEmpty() ? QStringLiteral("Success") : error;
    // The first match wins: an unknown end hides a failure, and a failure hides an unreadable
    // status. The fallthrough is success, so a new state has to be tested before it.
    const QString word = endUnknown        ? QStringLiteral("Not known")
                         : failed            ? QStringLiteral("Error")
                         : statusUnknown() ? QStringLiteral("Status unknown")
                         : isRunning()     ? QStringLiteral("Running")
                                           : QStringLiteral("Success");
    return notStored.isEmpty() ? word : word + QStringLiteral(" (not stored)");
}

bool TransferredJobContent::statusIsError() const {
    // A job whose result could not be stored is marked as an error even if it succeeded, while an
    // unknown end alone is not.
    return isChild ? !error.isEmpty() : (failed && !endUnknown) || !notStored.isEmpty();
}

QList<JobStatsItemContent> buildTransferringRows(const QList<JobStatsItemJobId>& stats, const JobGroupManager& groups,
                                                 bool serverAnswers) {
    QList<JobStatsItemContent> rows;
    for (const JobStatsItemJobId& entry : stats) {
        // Statistics without a group, or with a hidden one, yield no row.
        const JobGroupInfoPtr group = groups.getJobGroupInfoNoWait(JobGroupInfo::groupName(entry.jobId));
        if (!group || !group->visible)
            continue;
        const QList<TransferringItem> files = entry.stats.transferring().value_or(QList<TransferringItem>());
        JobStatsItemContent job;
        job.jobId = entry.jobId;
        job.jobType = jobGroupTypeLabel(group->jobGroupType);
        job.srcRemote = group->srcRemote;
        job.dstRemote = group->dstRemote;
        job.srcPath = group->srcPath;
        job.dstPath = group->dstPath;
        job.bytes = entry.stats.bytes().value_or(0);
        job.totalBytes = entry.stats.totalBytes().value_or(0);
        // While exactly one file is moving, the job shows that file's speed, so that the job row
        // and its file row agree; otherwise it shows the group's.
        job.speed = files.size() == 1 ? files.first().speed().value_or(0.0) : entry.stats.speed().value_or(0.0);
        job.isChild = false;
        job.isExpanded = entry.isExpanded;
        // Copied into the file rows too, so they stop being live together with their job.
        job.live = serverAnswers && !group->statusUnreadable();
        rows << job;
        if (!entry.isExpanded)
            continue;
        for (const TransferringItem& f : files) {
            // Starts as a copy of the job row: the file row keeps the job's id, type and places,
            // which the path functions need, and replaces only the figures.
            JobStatsItemContent row = job;
            row.bytes = f.bytes().value_or(0);
            row.totalBytes = f.size();
            row.speed = f.speed().value_or(0.0);
            row.fileName = f.name();
            row.isChild = true;
            row.isExpanded = true;
            rows << row;
        }
    }
    return rows;
}

// The first row is the group's own and the files follow in the order they were recorded. A null
// group gives no rows.
QList<TransferredJobContent> completedRowsOf(const JobGroupInfoPtr& group) {
    QList<TransferredJobContent> rows;
    if (!group)
        return rows;
    TransferredJobContent job;
    job.jobId = JobGroupInfo::jobIdOf(group->jobGroupIdString).value_or(0);
    job.jobType = jobGroupTypeLabel(group->jobGroupType);
    job.srcRemote = group->srcRemote;
    job.dstRemote = group->dstRemote;
    job.srcPath = group->srcPath;
    job.dstPath = group->dstPath;
    job.bytes = group->bytes;
    job.bytesKnown = group->bytesKnown;
    job.totalBytes = group->totalBytes;
    job.startTime = group->startTime;
    job.timeSpent = group->transferTimeDisplay();
    // rclone's speed of a group is the current one and falls to 0 once the
    // group is done: a group that moved bytes shows its average instead.
    job.speed = group->speed;
    // The negated test catches NaN as well as 0. With 6000 bytes moved and a transfer time of 4
    // the speed becomes 1500.
    if (!(job.speed > 0) && group->bytes > 0 && group->transferTime > 0)
        job.speed = double(group->bytes) / group->transferTime;
    job.isChild = false;
    job.isExpanded = group->isExpanded;
    job.filesTotal = group->totalTransfers;
    job.filesDone = group->transfers();
    // A run that ended without a statistics answer or a listed file: how many files it moved is not known.
    // (an ended entry's files may be in the database alone: their count is kept)
    job.filesKnown =
        group->outcome == JobOutcome::running || group->doneTransfers.has_value() || group->listedFiles() > 0;
    job.sessionId = group->sessionId;
    // A failed file settles the outcome: the job counts as failed even when the end of the run is
    // unknown, and endUnknown stays off so that the failure shows.
    const bool fileFailed = group->failedFiles() > 0;
    job.failed = group->endedWithoutSuccess() || fileFailed;
    job.endUnknown = group->outcome == JobOutcome::unknown && !fileFailed;
    job.failure = group->jobError;
    job.running = group->outcome == JobOutcome::running;
    if (group->statusUnreadable())
        job.statusUnknownSince = group->statusUnreadableSince;
    if (group->listIsPartial()) job.filesListed = group->listedFiles();
    job.notStored = group->storeError;
    job.runKey = group->runKey;
    // Joins session, run and group, because a group id alone could recur in another run; file rows
    // extend the key with "/f/" and their name.
    job.rowKey = job.sessionId + QLatin1Char('/') + job.runKey + QLatin1Char('/') + group->jobGroupIdString;
    rows << job;
    if (!group->isExpanded)
        return rows;
    for (const QString& name : group->transferredOrder) {
        const TransferredItem f = group->transferredItems.value(name);
        // A copy of the job row, so each field that describes the job alone is reset below. A
        // field added to the job row needs the same care, or each file would show the job's state.
        TransferredJobContent row = job;
        row.bytes = f.bytes().value_or(0);
        row.bytesKnown = true;
        row.totalBytes = f.size().value_or(0);
        row.timeSpent.clear();
        row.speed = transferredFileSpeed(f);
        row.error = f.error().value_or(QString());
        row.fileName = f.name().value_or(QString());
        row.isChild = true;
        row.isExpanded = false;
        const bool checked = f.checked().value_or(false);
        // A checked file counts as 1/1, or 0/1 when it has an error; a file not checked gives 0/0,
        // which is shown as "-".
        row.filesTotal = checked ? 1 : 0;
        row.filesDone = checked && isEmptyError(f.error()) ? 1 : 0;
        row.failed = false;
        row.failure.clear();
        row.running = false;
        row.statusUnknownSince = QDateTime();
        row.filesListed = -1;
        row.notStored.clear();
        row.rowKey = job.rowKey + QStringLiteral("/f/") + row.fileName;
        rows << row;
    }
    return rows;
}

QList<TransferredJobContent> buildCompletedRows(const QList<JobGroupInfoPtr>& groups) {
    QList<TransferredJobContent> rows;
    for (const JobGroupInfoPtr& g : groups)
        if (g && g->visible)
            rows += completedRowsOf(g);
    return rows;
}

CompletedRowsBuilder::Figures CompletedRowsBuilder::figuresOf(const JobGroupInfo& g) {
    // The figures compared to spot a change without building rows. For a collapsed group nothing
    // else is looked at, so a newly shown value that can change by itself has to be added here.
    return Figures{g.bytes,         g.totalBytes,         g.totalTransfers, g.errors,   g.transfers(),
                   g.failedFiles(), g.listedFiles(),      g.transferTime,   g.speed,    int(g.outcome),
                   g.isExpanded,    g.statusUnreadable(), g.bytesKnown,     g.jobError, g.storeError};
}

// Takes figures and rows from the same state of the group, so that later comparisons start from a
// matching pair. The group must not be null.
CompletedRowsBuilder::Entry CompletedRowsBuilder::entryOf(const JobGroupInfoPtr& group) {
    return Entry{group, figuresOf(*group), completedRowsOf(group)};
}

void CompletedRowsBuilder::refresh(Entry& entry, qsizetype firstRow, QList<CompletedSplice>& out) {
    Figures figures = figuresOf(*entry.group);
    // An expanded group is rebuilt even with equal figures, because one of its files can change
    // without moving any total.
    if (figures == entry.figures && !entry.group->isExpanded)
        return;
    entry.figures = std::move(figures);
    QList<TransferredJobContent> rows = completedRowsOf(entry.group);
    if (rows == entry.rows)
        return;
    // The splice needs the number of rows being replaced, so it is made before entry.rows is
    // overwritten.
    out << CompletedSplice{firstRow, entry.rows.size(), rows};
    entry.rows = std::move(rows);
}

bool CompletedRowsBuilder::applyEdit(const GroupListEdit& edit, QList<CompletedSplice>& out) {
    // An edit describes one step from the previous list, so it can be used only when no serial was
    // missed and an earlier update has set the base. False sends the caller to the full
    // comparison.
    if (edit.kind == GroupListEdit::any || !edit.group || m_serial == 0 || edit.serial != m_serial + 1)
        return false;
    if (edit.kind == GroupListEdit::putFirst) {
        if (!edit.group->visible)
            return true;  // listed, not shown
        Entry e = entryOf(edit.group);
        out << CompletedSplice{0, 0, e.rows};
        m_entries.insert(0, std::move(e));
        return true;
    }
    // A group that appears or disappears with the edit changes the set of entries, which the full
    // comparison handles.
    if (!edit.replaced || edit.replaced->visible != edit.group->visible)
        return false;
    if (!edit.group->visible)
        return true;
    // The groups above it are walked for its first row: the newest groups,
    // those that change, are listed first.
    qsizetype row = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (entry.group != edit.replaced) {
            row += entry.rows.size();
            continue;
        }
        // The same pointer means the group changed in place, so its entry may turn out unchanged;
        // another pointer gets a new entry, with a splice only if the rows differ.
        if (edit.group == edit.replaced) {
            refresh(entry, row, out);
        } else {
            Entry e = entryOf(edit.group);
            if (e.rows != entry.rows)
                out << CompletedSplice{row, entry.rows.size(), e.rows};
            entry = std::move(e);
        }
        return true;
    }
    // The replaced group is not among the entries, so they do not match the list the edit was made
    // from.
    return false;
}

// Brings the entries in line with the groups and returns the row changes. Without a value in
// changed, each group is looked at again; with one, groups that stay in place are looked at only
// if listed there, so a change left out goes unseen.
QList<CompletedSplice> CompletedRowsBuilder::update(const QList<JobGroupInfoPtr>& groups,
                                                     const std::optional<QList<JobGroupInfoPtr>>& changed,
                                                     const GroupListEdit& edit) {
    // The count is checked against the list because the loop below starts that many groups before
    // its end.
    if (edit.kind == GroupListEdit::appended && m_serial != 0 && edit.serial == m_serial + 1 &&
        edit.count <= groups.size()) {
        // Groups added at the end (a long history coming in): their rows
        // follow the others', which stay as they are.
        m_serial = edit.serial;
        qsizetype row = 0;
        for (const Entry& e : m_entries)
            row += e.rows.size();
        QList<TransferredJobContent> added;
        for (qsizetype i = groups.size() - edit.count; i < groups.size(); ++i) {
            const JobGroupInfoPtr& g = groups.at(i);
            if (!g || !g->visible) continue;
            Entry e = entryOf(g);
            added += e.rows;
            m_entries.append(std::move(e));
        }
        QList<CompletedSplice> out;
        if (!added.isEmpty()) out << CompletedSplice{row, 0, added};
        return out;
    }
    {
        QList<CompletedSplice> out;
        const bool applied = applyEdit(edit, out);
        // Stored even when the edit could not be used, since the comparison below brings the
        // entries to this same state.
        m_serial = edit.serial;
        if (applied)
            return out;
    }
    // The shown groups, as the places of their pointers in `groups`: a pass
    // over thousands of groups touches no reference counts.
    std::vector<const JobGroupInfoPtr*> shown;
    shown.reserve(size_t(groups.size()));
    for (const JobGroupInfoPtr& g : groups)
        if (g && g->visible)
            shown.push_back(&g);
    // The groups to look at again where they stay in place.
    QSet<const JobGroupInfo*> toCheck;
    if (changed)
        for (const JobGroupInfoPtr& g : *changed)
            if (g)
                toCheck.insert(g.get());
    // Whether the group is to be looked at again; each is looked at once.
    const auto takeToCheck = [&](const JobGroupInfo* g) { return !changed || toCheck.remove(g); };

    const qsizetype oldCount = m_entries.size();
    const qsizetype newCount = qsizetype(shown.size());
    QList<CompletedSplice> out;
    qsizetype row = 0;  // where the next entry's rows start

    // The same groups at the start, then at the end.
    qsizetype head = 0;
    // Groups are compared by pointer. With A B C D held and A X C D shown, the head is A, the tail
    // is C D, and only B gives way to X.
    for (; head < oldCount && head < newCount && m_entries[head].group == *shown[size_t(head)]; ++head) {
        if (takeToCheck(m_entries[head].group.get()))
            refresh(m_entries[head], row, out);
        row += m_entries[head].rows.size();
    }
    qsizetype tail = 0;
    // The limits keep the tail from reaching into the head: going from A to A A, the head takes
    // the held A and the tail must not count it again.
    while (tail < oldCount - head && tail < newCount - head &&
           m_entries[oldCount - 1 - tail].group == *shown[size_t(newCount - 1 - tail)])
        ++tail;

    // The groups between: one splice, reusing the rows of unchanged groups.
    QHash<const JobGroupInfo*, qsizetype> before;
    qsizetype removedRows = 0;
    for (qsizetype i = head; i < oldCount - tail; ++i) {
        // Remembers where each group stood, so one that only moved can bring its rows along.
        before.insert(m_entries[i].group.get(), i);
        removedRows += m_entries[i].rows.size();
    }
    QList<Entry> between;
    QList<TransferredJobContent> betweenRows;
    for (qsizetype j = head; j < newCount - tail; ++j) {
        const JobGroupInfoPtr& g = *shown[size_t(j)];
        const auto known = before.constFind(g.get());
        takeToCheck(g.get());  // looked at here
        Entry e;
        // Reuse follows the rule of refresh: only a collapsed group with equal figures keeps its
        // rows.
        if (known != before.cend() && !g->isExpanded && m_entries[*known].figures == figuresOf(*g))
            e = m_entries[*known];
        else
            e = entryOf(g);
        betweenRows += e.rows;
        between << std::move(e);
    }
    // With nothing removed and nothing added there is no splice, as when only groups at the start
    // or the end have changed.
    if (removedRows > 0 || !betweenRows.isEmpty())
        out << CompletedSplice{row, removedRows, betweenRows};
    row += betweenRows.size();
    if (between.size() == 1 && oldCount - tail - head == 0) {
        m_entries.insert(head, std::move(between.front()));  // the usual arrival: one new group
    } else {
        // The groups between give way to the new ones; those at the start
        // and at the end stay where they are.
        m_entries.remove(head, oldCount - tail - head);
        m_entries.insert(head, std::make_move_iterator(between.begin()), std::make_move_iterator(between.end()));
    }

    // The groups at the end: each looked at again, or only the changed ones
    // (the walk ends with the last of them).
    for (qsizetype i = head + between.size(); i < m_entries.size(); ++i) {
        if (changed && toCheck.isEmpty())
            break;
        if (takeToCheck(m_entries[i].group.get()))
            refresh(m_entries[i], row, out);
        // Added after the refresh, so the next position counts the new number of rows, as a
        // receiver that has applied the splice does.
        row += m_entries[i].rows.size();
    }
    return out;
}

// Joins the held rows in list order, the state that the splices returned by update lead to.
QList<TransferredJobContent> CompletedRowsBuilder::rows() const {
    QList<TransferredJobContent> rows;
    for (const Entry& e : m_entries)
        rows += e.rows;
    return rows;
}
