/*
 * Turns the editor's state into job rows and runnable jobs, and a stored job back into editor
 * state. On the way out, buildConfigJson makes the record text, which the caller hands to saveJob,
 * standaloneRunJobs or dryRunJobs. These build on the same two helpers, so the jobs of one call
 * carry the same record and source and differ mainly in destination and child flag. The record
 * names the main destination only; a further one lives in its child row's columns, which is where
 * loadJobData looks for it.
 */
#include "view/mount_and_sync/sync_job_store.h"

#include "db/database_provider.h"
#include "db/history.h"
#include "l10n/app_localizations.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace syncJobStore {

namespace {

// Only direction 1 counts as bidirectional; any other value gives the one-way type.
int jobTypeOf(const SyncJobState& state) {
    return state.config.syncDirection == 1 ? kBidirectionalType : kOneWayType;
}

// The columns every job of the editor shares: name, type, times, source, record.
Job jobOf(const SyncJobState& state, const QString& config, const QString& title, const QString& time) {
    Job job;
    job.setTitle(title);
    job.setType(jobTypeOf(state));
    job.setLastUpdated(time);
    job.setCreated(time);
    job.setSrcRemote(state.sourceRemote);
    job.setSrcPath(state.sourcePath);
    job.setConfigJson(config);
    return job;
}

// Takes the job by value: callers pass the same common job for each destination, and it stays
// unchanged.
Job withDestination(Job job, const QString& remote, const QString& path, bool child) {
    job.setDstRemote(remote);
    job.setDstPath(path);
    job.setIsChildJob(child ? QStringLiteral("true") : QStringLiteral("false"));
    return job;
}

// Ids 21 and 22 give "[21,22]", no ids give "[]". listedDestinations parses this form when the job
// is loaded.
QString idListText(const QList<qint64>& ids) {
    QJsonArray list;
    for (const qint64 id : ids)
        list.append(id);
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

} // namespace

// Whole seconds without a zone or offset: milliseconds are dropped and the time is written as the
// given QDateTime shows it.
QString rowTime(const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

std::optional<QString> buildConfigJson(SyncJobState& state, QString* error) {
    // The edits go into a copy, so a refused field returns before state.config is touched.
    JobConfig config = state.config;
    QString why;
    if (!config.applyEditorFields(state.fields, state.filterTreeNodes, state.othersGroup.get(), &why)) {
        appLogDebug(QStringLiteral("buildConfigJson - ") + why);
        if (error)
            *error = why;
        return std::nullopt;
    }
    appLogDebug(QStringLiteral("checkedRules: ") + config.excludeRulesEnabled.join(QStringLiteral(", ")));
    // These values are copied as typed; nothing here checks them.
    config.source = state.sourceRemote;
    config.sourcePath = state.sourcePath;
    config.target = state.destinationRemote;
    config.targetPath = state.destinationPath;
    config.maxSize = state.maxSize;
    config.maxAge = state.maxAge;
    config.maxDepth = state.maxDepth;
    state.config = config;
    return config.toJsonText();
}

// The order follows from the ids: the main row stores its children's ids, and the children store
// the main row's. With two further destinations inserted as 21 and 22, the main row is written
// with "[21,22]", gets id 23, and then 21 and 22 are given parent 23. Every failure returns before
// the commit.
SaveResult saveJob(const SyncJobState& state, const QString& config, const QDateTime& saveTime) {
    SaveResult result;
    const bool editing = state.dlgType == SyncJobDlgType::edit;
    std::optional<qint64> editedId;
    if (editing) {
        editedId = state.job ? state.job->id() : std::nullopt;
        // Without an id there is no row to update and no children to replace, so this stops before
        // a transaction is opened.
        if (!editedId) {
            result.error = QStringLiteral("the edited job has no id");
            return result;
        }
    }
    const QString time = rowTime(saveTime);
    const std::optional<QString> connectionName =
        state.connection ? std::optional<QString>(state.connection->displayName) : std::nullopt;
    const auto fail = [&result](const QString& step, const QString& why) {
        result.error = step + QStringLiteral(": ") + why;
        // The ids collected so far belong to rows that are not committed, so the caller must not
        // see them.
        result.childIds.clear();
        appLogError(QStringLiteral("saveJob - ") + result.error);
        return result;
    };

    DbTransaction transaction;
    if (!transaction.status().ok())
        return fail(QStringLiteral("begin"), transaction.status().error());
    // Every further destination gets a new row on each save, even an unchanged one. The old rows
    // are removed first, and the history has to follow to the new ids below.
    if (editing) {
        const DbResult<int> removed = Job::deleteChildJobs(*editedId);
        if (!removed.ok())
            return fail(QStringLiteral("delete child jobs"), removed.error());
    }
    const Job common = jobOf(state, config, state.jobName, time);
    for (const JobDestination& d : state.additionalDestinations) {
        Job child = withDestination(common, d.remote, d.path, true);
        child.setConnectionName(connectionName);
        const DbResult<qint64> id = Job::insert(child);
        if (!id.ok())
            return fail(QStringLiteral("insert child job"), id.error());
        result.childIds << id.value();
        // A destination added in this session has no earlier row, so no history to move. One
        // loaded from row 21 and now inserted as 34 has the history of 21 moved to 34.
        if (editing && d.jobId) {
            const DbResult<int> moved = History::updateJobId(*d.jobId, id.value());
            if (!moved.ok())
                return fail(QStringLiteral("move history"), moved.error());
        }
    }
    Job main = withDestination(common, state.destinationRemote, state.destinationPath, false);
    main.setAnotherAddTargetList(idListText(result.childIds));
    main.setConnectionName(connectionName);
    if (editing) {
        main.setId(*editedId);
        const DbResult<int> updated = Job::update(main);
        if (!updated.ok())
            return fail(QStringLiteral("update job"), updated.error());
        // An update that matches no row is not a database error, so the count is checked too;
        // failing here also gives up the child rows just inserted.
        if (updated.value() == 0)
            return fail(QStringLiteral("update job"), QStringLiteral("the job no longer exists"));
        result.jobId = *editedId;
    } else {
        const DbResult<qint64> id = Job::insert(main);
        if (!id.ok())
            return fail(QStringLiteral("insert job"), id.error());
        result.jobId = id.value();
    }
    // Linking comes last because a new job's id is known only after its insert.
    for (const qint64 child : result.childIds) {
        const DbResult<int> linked = Job::updateParentId(child, result.jobId);
        if (!linked.ok())
            return fail(QStringLiteral("link child job"), linked.error());
    }
    const DbStatus committed = transaction.commit();
    if (!committed.ok())
        return fail(QStringLiteral("commit"), committed.error());
    result.ok = true;
    return result;
}

// The editor's job name is not used. At 2024-05-06 07:08:09.123 the main job is
// "Job_2024-05-06T07:08:09.123000" and a further one "Job_2024-05-06 07:08:09"; each also has its
// own form of the time as created and lastUpdated.
QList<Job> standaloneRunJobs(const SyncJobState& state, const QString& config, const QDateTime& now) {
    const QString time = rowTime(now);
    // Qt keeps milliseconds: the fraction is written with six digits all the same.
    const QString iso = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
    Job main = withDestination(jobOf(state, config, QStringLiteral("Job_") + iso, iso), state.destinationRemote,
                               state.destinationPath, false);
    main.setId(-1);
    QList<Job> jobs{main};
    const Job common = jobOf(state, config, QStringLiteral("Job_") + time, time);
    for (const JobDestination& d : state.additionalDestinations) {
        Job child = withDestination(common, d.remote, d.path, true);
        child.setId(-1);
        jobs << child;
    }
    return jobs;
}

// Unlike a standalone run, this sets no id and gives every job the same title and time form.
QList<Job> dryRunJobs(const SyncJobState& state, const QString& config, const QDateTime& now) {
    const Job common = jobOf(state, config, state.jobName, rowTime(now));
    QList<Job> jobs{withDestination(common, state.destinationRemote, state.destinationPath, false)};
    for (const JobDestination& d : state.additionalDestinations)
        jobs << withDestination(common, d.remote, d.path, true);
    return jobs;
}

namespace {

// The further destinations of the job's list, up to the first that cannot be read.
QList<JobDestination> listedDestinations(const Job& job) {
    QList<JobDestination> out;
    const std::optional<QString> list = job.anotherAddTargetList();
    if (!list)
        return out;
    const QJsonDocument doc = QJsonDocument::fromJson(list->toUtf8());
    if (!doc.isArray())
        return out;
    for (const QJsonValue& v : doc.array()) {
        const double number = v.toDouble(-1);
        // The round trip through qint64 refuses fractions: 21 stays 21, but 21.5 becomes 21 and
        // ends the list.
        if (!v.isDouble() || number != double(qint64(number)))
            break;
        const DbResult<Job> row = Job::get(qint64(number));
        // Ends the list instead of skipping the entry: for "[21,22,23]" with row 22 gone, only 21
        // is returned.
        if (!row.ok() || !row.value().id() || !row.value().dstRemote() || !row.value().dstPath())
            break;
        // The row's id goes along so that saveJob can move its history.
        out << JobDestination{*row.value().dstRemote(), *row.value().dstPath(), row.value().id()};
    }
    return out;
}

} // namespace

bool loadJobData(SyncJobState& state) {
    // A reason left from an earlier load would otherwise outlive a successful one.
    state.loadError.clear();
    if (!state.job) {
        appLogDebug(QStringLiteral("Job is null"));
        return false;
    }
    const Job& job = *state.job;
    appLogDebug(QStringLiteral("configJson: ") + logExcerpt(job.configJson().value_or(QStringLiteral("null"))));
    QString failure;
    // A job without a record is not a failure by itself: state.config then keeps the values it
    // already had.
    if (job.configJson()) {
        QString error;
        if (state.config.loadJsonText(*job.configJson(), &error) == JobConfig::LoadResult::Failed)
            failure = error.isEmpty() ? AppLocalizations::current().reasonSettingsNotJson() : error;
    }
    // The first reason found is kept; a missing title is reported only when the record was
    // readable.
    if (failure.isEmpty() && !job.title())
        failure = AppLocalizations::current().reasonJobHasNoTitle();
    if (failure.isEmpty()) {
        state.sourceRemote = state.config.source;
        state.sourcePath = state.config.sourcePath;
        state.destinationRemote = state.config.target;
        state.destinationPath = state.config.targetPath;
    } else {
        // The record stopped part-way: the row's own columns still say where
        // the job copies from and to, so the editor shows what is stored.
        state.sourceRemote = job.srcRemote().value_or(state.config.source);
        state.sourcePath = job.srcPath().value_or(state.config.sourcePath);
        state.destinationRemote = job.dstRemote().value_or(state.config.target);
        state.destinationPath = job.dstPath().value_or(state.config.targetPath);
    }
    // From here on the fields are filled after a failure too, with whatever state.config holds by
    // then.
    state.maxSize = state.config.maxSize;
    state.maxAge = state.config.maxAge;
    state.maxDepth = state.config.maxDepth;
    state.jobName = job.title().value_or(QString());
    state.fields.transfers = QString::number(state.config.transfers);
    state.fields.multiThreadStreams = QString::number(state.config.multiThreadStreams);
    state.fields.numEqualityCheckers = QString::number(state.config.numEqualityCheckers);
    state.fields.retries = QString::number(state.config.retries);
    // Appends, so the state must not hold further destinations yet; a second load would list them
    // twice.
    state.additionalDestinations += listedDestinations(job);
    // Works from the patterns and checks in state.config, so it has to come after loadJsonText.
    state.applyLoadedFilters();
    state.fields.minutes = state.config.minutes;
    state.fields.hours = state.config.hours;
    state.fields.daysOfWeek = state.config.daysOfWeek;
    state.fields.daysOfMonth = state.config.daysOfMonth;
    state.fields.months = state.config.months;
    if (!failure.isEmpty()) {
        // Saving what could be read would overwrite the stored job with
        // defaults: the editor says why and keeps Save off for this job.
        appLogError(QStringLiteral("Error loading job data: ") + failure);
        state.loadError = failure;
        return false;
    }
    if (state.config.enableScheduling) {
        // Checked before the preview, which reads the same fields. No alert is shown, and the
        // result can be ignored: previewSchedule does nothing when all five are empty.
        state.validateSchedulingInputValues(false);
        state.previewSchedule();
    }
    return true;
}

} // namespace syncJobStore
