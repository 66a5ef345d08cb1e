/*
 * Asks rclone about jobs that were already started and about statistics groups, and turns each
 * answer into a value the caller can go on with. A call builds a small JSON body, waits for the
 * request, then checks that an answer came, that its status is 200 and, where the answer is read,
 * that its JSON has the expected shape; the first check that fails is logged and ends the call.
 * Status and stop requests name the job by number, while statistics requests name a group, which
 * statsGroupOf derives for a job. Both transfer lists go through transferredOf. Nothing is kept
 * between calls.
 */
#include "controller/api/api_jobs.h"

#include "controller/api/api.h"
#include "model/json_field.h"
#include "util/log.h"

#include <QJsonArray>

namespace API {

namespace {

QJsonObject jobIdBody(qint64 jobId) { return QJsonObject{{QStringLiteral("jobid"), jobId}}; }

// The group name can depend on which rclone runs the job, so the target's address is handed to
// statsGroupOf along with the number; without a target it gets no address.
QJsonObject groupBody(qint64 jobId, const std::optional<Target>& target = {}) {
    const std::optional<QString> server = target ? std::optional<QString>(target->address) : std::nullopt;
    return QJsonObject{{QStringLiteral("group"), statsGroupOf(jobId, server)}};
}

// Finished stays false because a failed read says nothing about the job itself: a poller must not
// take it for the job's end.
JobStatus failedStatus(qint64 jobId, const QString& error) {
    return JobStatus(jobId, std::nullopt, std::nullopt, false, false, error);
}

// Status 500 alone is not enough, since rclone answers other errors with it too, so the error text
// must match exactly. A 500 with "job not found" gives true; a 500 with another text, or without a
// JSON object, gives false.
bool saysJobNotFound(const HttpResponse& r) {
    const auto json = r.json();
    return r.statusCode == 500 && json &&
           json->value(QLatin1String("error")).toString() == QLatin1String("job not found");
}

} // namespace

// `error` is written only on failure, so after a success it still holds whatever the caller had in
// it.
QCoro::Task<std::optional<QSet<qint64>>> listJobIds(QString* error, QPointer<CancelToken> cancel) {
    const QString endpoint = QStringLiteral("job/list");
    const Body none;
    const HttpResponse r = co_await post(endpoint, none, -2, cancel);
    QString why;
    // Filled by the last condition of the chain below, which parses and tests in one step, so it
    // is reached only for a 200 answer.
    std::optional<QJsonObject> answer;
    if (!r.answered())
        why = r.errorText;
    else if (r.statusCode != 200)
        why = QStringLiteral("Status Code: %1").arg(r.statusCode);
    else if (!(answer = r.json()) || !answer->value(QLatin1String("jobids")).isArray())
        why = QStringLiteral("the answer has no job list");
    if (!why.isEmpty()) {
        appLogError(QStringLiteral("listJobIds - Error: ") + why);
        if (error)
            *error = why;
        co_return std::nullopt;
    }
    // JSON numbers are read as doubles, which hold whole numbers exactly up to 2^53, far above
    // real job numbers.
    QSet<qint64> ids;
    for (const QJsonValue& v : answer->value(QLatin1String("jobids")).toArray())
        ids.insert(qint64(v.toDouble()));
    co_return ids;
}

QCoro::Task<JobStatusReply> getJobStatusReply(qint64 jobId, std::optional<Target> target) {
    const QJsonObject body = jobIdBody(jobId);
    const HttpResponse r = co_await postTo(std::move(target), QStringLiteral("job/status"), body);
    // Each failure below fills `status` with the asked number and a reason; jobNotFound can become
    // true only for an answer with a status other than 200.
    JobStatusReply reply;
    if (!r.answered()) {
        appLogError(QStringLiteral("getJobStatus - Error: ") + r.errorText);
        reply.status = failedStatus(jobId, r.errorText);
        co_return reply;
    }
    if (r.statusCode != 200) {
        const QString text = QStringLiteral("Failed to get job status. Status Code: %1").arg(r.statusCode);
        appLogError(text);
        reply.status = failedStatus(jobId, text);
        reply.jobNotFound = saysJobNotFound(r);
        co_return reply;
    }
    // Both ways of not reading the answer, no JSON object or fields that do not fit, leave
    // `status` empty and meet in the one branch below.
    QString error;
    const auto json = r.json();
    std::optional<JobStatus> status;
    if (!json)
        error = QStringLiteral("FormatException: the answer is not a JSON object");
    else
        status = JobStatus::fromJson(*json, &error);
    if (!status) {
        appLogError(QStringLiteral("getJobStatus - Error: ") + error);
        reply.status = failedStatus(jobId, error);
        co_return reply;
    }
    reply.status = *status;
    co_return reply;
}

// Asks the selected connection's rclone and drops jobNotFound. A poller that has to know when to
// give up needs getJobStatusReply instead.
QCoro::Task<JobStatus> getJobStatus(qint64 jobId) {
    const JobStatusReply reply = co_await getJobStatusReply(jobId);
    co_return reply.status;
}

QCoro::Task<bool> cancelJob(qint64 jobId, std::optional<Target> target) {
    appLogDebug(QStringLiteral(">>> API: cancelJob: jobId=%1").arg(jobId));
    const QJsonObject body = jobIdBody(jobId);
    const HttpResponse r = co_await postTo(std::move(target), QStringLiteral("job/stop"), body);
    if (!r.answered()) {
        appLogError(QStringLiteral("cancelJob - Error: ") + r.errorText);
        co_return false;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to cancel job. Status Code: %1").arg(r.statusCode));
        co_return false;
    }
    // rclone has taken the stop request at this point; whether the job has ended is for a later
    // status call to tell.
    appLogDebug(QStringLiteral("Job %1 cancelled").arg(jobId));
    co_return true;
}

QCoro::Task<std::optional<StatsItem>> coreStatsJob(qint64 jobId, std::optional<Target> target) {
    // Must come before the next line: groupBody reads the target's address, and std::move(target)
    // gives the target away.
    const QJsonObject body = groupBody(jobId, target);
    const HttpResponse r = co_await postTo(std::move(target), QStringLiteral("core/stats"), body);
    if (!r.answered()) {
        appLogError(QStringLiteral("coreStatsJob - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch stats. Status Code: %1").arg(r.statusCode));
        co_return std::nullopt;
    }
    const auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("coreStatsJob - Error: FormatException: the answer is not a JSON object"));
        co_return std::nullopt;
    }
    // fromJson throws on figures it cannot read. The handler logs that and falls through to the
    // empty result, so a JsonFieldError does not reach the awaiting caller.
    try {
        co_return StatsItem::fromJson(*json);
    } catch (const JsonFieldError& e) {
        appLogError(QStringLiteral("coreStatsJob - Error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

namespace {

// "core/transferred" with `body`; nothing (the failure logged) when it could not be read.
QCoro::Task<std::optional<QList<TransferredItem>>> transferredOf(QJsonObject body,
                                                                 std::optional<Target> target = {}) {
    const QString endpoint = QStringLiteral("core/transferred");
    const Body request(body);
    const HttpResponse r = co_await postTo(std::move(target), endpoint, request);
    if (!r.answered()) {
        appLogError(QStringLiteral("fetchTransferredJob - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch transferred. Status Code: %1").arg(r.statusCode));
        co_return std::nullopt;
    }
    // The list is all or nothing: one unreadable entry throws, and the items gathered before it
    // are dropped with the failure.
    QList<TransferredItem> items;
    try {
        const auto json = r.json();
        // Thrown rather than returned, so that a bad answer and a bad entry share the one handler
        // that logs and gives nothing.
        if (!json)
            throw JsonFieldError("FormatException: the answer is not a JSON object");
        const QJsonValue list = json->value(QLatin1String("transferred"));
        if (!list.isArray())
            throw JsonFieldError("the answer has no \"transferred\" list");
        for (const QJsonValue& v : list.toArray()) {
            if (!v.isObject())
                throw JsonFieldError("a \"transferred\" entry is not an object");
            // Both conditions below must hold for an entry to be skipped. With 0 bytes and the
            // error "denied" it stays, so failed transfers remain visible; with 5 bytes and an
            // empty error it stays too.
            TransferredItem item = TransferredItem::fromJson(v.toObject());
            // Nothing moved and nothing went wrong: not a transfer worth listing.
            if (item.bytes() == std::optional<qint64>(0) && item.error() == std::optional<QString>(QString()))
                continue;
            items.append(std::move(item));
        }
    } catch (const JsonFieldError& e) {
        appLogError(QStringLiteral("fetchTransferredJob - Error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    co_return items;
}

} // namespace

// For -1 the body has no group at all, which rclone takes as all groups. A failed read becomes an
// empty list here, so a caller that must tell "none" from "not read" should use groupTransferred.
QCoro::Task<QList<TransferredItem>> fetchTransferredJob(qint64 jobId, std::optional<Target> target) {
    const QJsonObject body = jobId == -1 ? QJsonObject() : groupBody(jobId, target);
    const std::optional<QList<TransferredItem>> items = co_await transferredOf(body, std::move(target));
    co_return items.value_or(QList<TransferredItem>());
}

QCoro::Task<std::optional<QSet<QString>>> listStatsGroups(QString* error, std::optional<Target> target) {
    const QString endpoint = QStringLiteral("core/group-list");
    const Body none;
    const HttpResponse r = co_await postTo(std::move(target), endpoint, none);
    QString why;
    // A null "groups" passes the check below, but a missing key reads as undefined, not null, and
    // counts as a failure.
    std::optional<QJsonObject> answer;
    if (!r.answered())
        why = r.errorText;
    else if (r.statusCode != 200)
        why = QStringLiteral("Status Code: %1").arg(r.statusCode);
    // rclone answers "groups": null while it holds none.
    else if (!(answer = r.json()) || !(answer->value(QLatin1String("groups")).isArray() ||
                                       answer->value(QLatin1String("groups")).isNull()))
        why = QStringLiteral("the answer has no group list");
    if (!why.isEmpty()) {
        appLogError(QStringLiteral("listStatsGroups - Error: ") + why);
        if (error)
            *error = why;
        co_return std::nullopt;
    }
    // For a null "groups" toArray() gives an empty array, so the result is an empty set, which is
    // different from the nothing returned on failure.
    QSet<QString> groups;
    for (const QJsonValue& v : answer->value(QLatin1String("groups")).toArray())
        groups.insert(v.toString());
    co_return groups;
}

QCoro::Task<GroupStats> groupStats(QString group, std::optional<Target> target) {
    // Starts without figures and without an error text; the failure paths return it in that state.
    GroupStats out;
    const QString endpoint = QStringLiteral("core/stats");
    const Body body(QJsonObject{{QStringLiteral("group"), group}});
    const HttpResponse r = co_await postTo(std::move(target), endpoint, body);
    if (!r.answered() || r.statusCode != 200) {
        appLogError(QStringLiteral("groupStats - Error: ") +
                    (r.answered() ? QStringLiteral("Status Code: %1").arg(r.statusCode) : r.errorText));
        co_return out;
    }
    const auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("groupStats - Error: the answer is not a JSON object"));
        co_return out;
    }
    try {
        // The figures come first: when they throw, lastError is not reached, so the caller does
        // not get an error text without figures.
        out.stats = StatsItem::fromJson(*json);
        out.lastError = json->value(QLatin1String("lastError")).toString();
    } catch (const JsonFieldError& e) {
        appLogError(QStringLiteral("groupStats - Error: ") + QString::fromUtf8(e.what()));
    }
    co_return out;
}

QCoro::Task<std::optional<QList<TransferredItem>>> groupTransferred(QString group, std::optional<Target> target) {
    const QJsonObject body{{QStringLiteral("group"), group}};
    // Hands on the empty optional of a failed read, where fetchTransferredJob would turn it into
    // an empty list.
    co_return co_await transferredOf(body, std::move(target));
}

QCoro::Task<bool> deleteStatsGroup(QString group, std::optional<Target> target) {
    if (group.isEmpty()) co_return false;
    const QString endpoint = QStringLiteral("core/stats-delete");
    const Body body(QJsonObject{{QStringLiteral("group"), group}});
    const HttpResponse r = co_await postTo(std::move(target), endpoint, body);
    if (!r.answered() || r.statusCode != 200) {
        // A warning, not an error as in the other calls: the caller loses no data when the group
        // stays in rclone.
        appLogWarning(QStringLiteral("deleteStatsGroup - rclone keeps the statistics of %1: %2")
                          .arg(group, r.answered() ? QStringLiteral("Status Code: %1").arg(r.statusCode)
                                                   : r.errorText));
        co_return false;
    }
    co_return true;
}

} // namespace API
