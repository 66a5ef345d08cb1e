/*
 * Lists rclone's remotes, reads their settings, features and usage, and mounts and unmounts them,
 * turning each HTTP answer into a result the caller can test. Most calls go through post and check
 * in order for an answer, status 200 and readable JSON; depending on the call, a failure comes out
 * as an error text, an empty optional or a fallback value. Listing the remotes builds its own
 * request instead, so it can also ask a connection that is not the selected one. The mount and
 * unmount calls end in mountOutcome, which also adds the row to the job-state log. The only state
 * that changes is the sign-in server's address.
 */
#include "controller/api/api_remotes.h"

#include "controller/provider/job_state_log.h"
#include "util/log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace API {

namespace {

// One value for the whole process, used until setAuthWebServerUrl replaces it. It starts as the
// local address rclone itself uses for signing in through the browser.
QString g_authWebServerUrl = QStringLiteral("http://localhost:53682/");

QString bodyText(const HttpResponse& r) { return QString::fromUtf8(r.body); }

// For an answer with status 200 whose content does not fit, as when a proxy or some other web
// server replies at the configured address.
const QString kNotRcloneAnswer = QStringLiteral("the answer is not rclone's (not a JSON object)");

// A refusal in a few words: the status and rclone's "error" text (or the start
// of the body when it has none).
QString refusalText(const HttpResponse& r) {
    // A 403 whose "error" is "denied" gives "status 403: denied"; one with an empty body gives
    // just "status 403".
    QString reason;
    if (const auto json = r.json())
        reason = json->value(QStringLiteral("error")).toString();
    // The body may be a whole HTML page, so only its first 200 characters are kept.
    if (reason.isEmpty())
        reason = bodyText(r).trimmed().left(200);
    const QString status = QStringLiteral("status ") + QString::number(r.statusCode);
    return reason.isEmpty() ? status : status + QStringLiteral(": ") + reason;
}

// ". Status Code: 500, Response: Internal Server Error", with rclone's own
// reason after it when the answer carries one (", Error: ...").
QString refusalLogText(const HttpResponse& r) {
    QString text = QStringLiteral(". Status Code: ") + QString::number(r.statusCode) + QStringLiteral(", Response: ") +
                   r.reasonPhrase;
    // A body that is not a JSON object is read as an empty object, so it simply adds no reason.
    const QString why = r.json().value_or(QJsonObject()).value(QLatin1String("error")).toString();
    if (!why.isEmpty())
        text += QStringLiteral(", Error: ") + why;
    return text;
}

QUrl endpointUrl(const QString& endpoint) { return QUrl(serverURL() + QLatin1Char('/') + endpoint); }

// The answer of a mount call: true on 200, one log row per outcome.
bool mountOutcome(const HttpResponse& r, JobStateLogNotifier* ref, const QString& endpoint, const QString& callName,
                  const QString& label, bool bareStatusMessage, bool logBody, QString* failure = nullptr) {
    // Written for a refusal as well as for a request without an answer, and left untouched on
    // success. The caller should therefore go by the returned bool, not by whether the text is
    // empty.
    if (failure && !r.ok())
        *failure = r.answered() ? refusalText(r) : r.errorText;
    if (r.ok()) {
        addJobStateLog(ref, QStringLiteral("INFO"), label, OperationStatus::success, QString());
        return true;
    }
    // rclone answered but refused: the row is marked `failed`. A request that got no answer ends
    // in the `exception` row further down, so the log tells the two apart.
    if (r.answered()) {
        appLogError(QStringLiteral("Failed to ") + endpoint + QStringLiteral(". Status Code: ") +
                    QString::number(r.statusCode));
        // For status 500 the row reads "500" with bareStatusMessage and "Status Code: 500" without
        // it.
        const QString message = bareStatusMessage ? QString::number(r.statusCode)
                                                  : QStringLiteral("Status Code: ") + QString::number(r.statusCode);
        addJobStateLog(ref, QStringLiteral("ERROR"), label, OperationStatus::failed, message);
        if (logBody)
            appLogError(QStringLiteral("body: ") + bodyText(r));
        return false;
    }
    appLogError(callName + QStringLiteral(" - Error: ") + r.errorText);
    addJobStateLog(ref, QStringLiteral("ERROR"), label, OperationStatus::exception, r.errorText);
    return false;
}

} // namespace

QString authWebServerUrl() { return g_authWebServerUrl; }
void setAuthWebServerUrl(const QString& url) { g_authWebServerUrl = url; }

namespace {
// "config/listremotes" sent to `address` with the Authorization header alone:
// rclone 1.60 refuses an empty body that claims to be JSON, so there is no body.
Request listRemotesRequest(const QString& address, const QList<Header>& headers, std::optional<bool> acceptAny) {
    Request request;
    request.url = QUrl(address + QStringLiteral("/config/listremotes"));
    // HTTP header names ignore case, so "authorization" is found as well. Everything else, a JSON
    // content type included, is left behind.
    for (const Header& h : headers)
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            request.headers.append(h);
    request.body = std::nullopt;
    request.timeoutMs = kNoTimeLimit;
    // Empty when the selected connection is asked; otherwise it is the given connection's own
    // setting.
    request.disableSSLVerification = acceptAny;
    return request;
}

QCoro::Task<RemoteNamesResult> listRemotes(Request request) {
    // Returned unchanged when no answer came or the answer could not be read, so its default
    // outcome must be neither ok nor refused for callers to tell these cases apart.
    RemoteNamesResult result;
    const HttpResponse r = co_await send(request);

    if (!r.answered()) {
        appLogError(QStringLiteral("fetchRemoteItems - Error: ") + r.errorText);
        co_return result;
    }
    if (r.statusCode != 200) {
        // Logged for debugging only, because the caller gets the refusal and its status code in
        // the result.
        appLogDebug(QStringLiteral("fetchRemoteItems - Failed to fetch remote items. Status Code: ") +
                    QString::number(r.statusCode));
        result.outcome = RemoteNamesResult::Outcome::refused;
        result.statusCode = r.statusCode;
        co_return result;
    }
    // Logs the body along with the reason, since the reason alone does not show what was received.
    // It holds `r` by reference, so it must not be kept beyond this coroutine.
    const auto parseFailure = [&](const QString& why) {
        appLogError(QStringLiteral("fetchRemoteItems - Failed to parse JSON. Response body: ") + bodyText(r));
        appLogError(QStringLiteral("fetchRemoteItems - Error: ") + why);
    };
    const auto json = r.json();
    if (!json) {
        parseFailure(QStringLiteral("the answer is not a JSON object"));
        co_return result;
    }
    const QJsonValue remotes = json->value(QStringLiteral("remotes"));
    // A missing or null list means that no remotes are configured. That is a success with no
    // names, unlike the failures around it.
    if (remotes.isUndefined() || remotes.isNull()) {
        appLogInfo(QStringLiteral("fetchRemoteItems - No remotes found"));
        result.outcome = RemoteNamesResult::Outcome::ok;
        co_return result;
    }
    if (!remotes.isArray()) {
        parseFailure(QStringLiteral("\"remotes\" is not a list"));
        co_return result;
    }
    // Collected apart from `result`, so that a bad entry halfway through does not leave the caller
    // with part of the list.
    QStringList names;
    for (const QJsonValue& v : remotes.toArray()) {
        if (!v.isString()) {
            parseFailure(QStringLiteral("\"remotes\" holds a value that is not text"));
            co_return result;
        }
        names.append(v.toString());
    }
    result.outcome = RemoteNamesResult::Outcome::ok;
    result.names = names;
    co_return result;
}

// The names, or nothing when the list could not be had: a refusal is not an
// empty list.
std::optional<QStringList> namesOrNothing(const RemoteNamesResult& r) {
    if (r.outcome != RemoteNamesResult::Outcome::ok)
        return std::nullopt;
    return r.names;
}
} // namespace

// Asks the selected connection and keeps the full outcome, so a caller can tell a refusal and its
// status code from a missing answer; fetchRemoteItems folds both into nothing.
QCoro::Task<RemoteNamesResult> fetchRemoteNames() {
    co_return co_await listRemotes(listRemotesRequest(serverURL(), httpHeader(), std::nullopt));
}

QCoro::Task<std::optional<QStringList>> fetchRemoteItems() {
    co_return namesOrNothing(co_await fetchRemoteNames());
}

// Address, headers and SSL setting all come from `connection`, so it can be asked without being
// selected. The request is built in full before the wait, and listRemotes works on its own copy.
QCoro::Task<std::optional<QStringList>> fetchRemoteItems(ConnectionInfoPtr connection) {
    if (!connection) {
        appLogError(QStringLiteral("fetchRemoteItems - Error: no connection"));
        co_return std::nullopt;
    }
    co_return namesOrNothing(co_await listRemotes(
        listRemotesRequest(connection->remoteAddress, httpHeader(*connection), connection->disableSSLVerification)));
}


QCoro::Task<ObjectResult> fetchRemoteDetails(QString remoteName) {
    const QJsonObject params{{QStringLiteral("name"), remoteName}};
    const HttpResponse r = co_await post(QStringLiteral("config/get"), params);
    ObjectResult result;
    if (!r.answered()) {
        appLogError(QStringLiteral("fetchRemoteDetails - Error: ") + r.errorText);
        result.error = r.errorText;
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch details for ") + remoteName + refusalLogText(r));
        result.error = refusalText(r);
        co_return result;
    }
    auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("fetchRemoteDetails - Error: the answer is not a JSON object"));
        result.error = kNotRcloneAnswer;
        co_return result;
    }
    // The answer of "config/get" holds the remote's settings but not its name, so the name is
    // added under a key of its own. An entry already under that key would be replaced.
    json->insert(QStringLiteral("remoteName"), remoteName);
    result.value = *json;
    co_return result;
}

QCoro::Task<ObjectResult> getRemoteFeatures(QString remoteName) {
    appLogDebug(QStringLiteral(">>> API: getRemoteFeatures for remote: ") + remoteName);
    // The colon turns a remote's name into an rclone path: "work" becomes "work:", the root of
    // that remote. The name must therefore come without one.
    const QJsonObject params{{QStringLiteral("fs"), remoteName + QLatin1Char(':')}};
    const HttpResponse r = co_await post(QStringLiteral("operations/fsinfo"), params);
    ObjectResult result;
    if (!r.answered()) {
        appLogError(QStringLiteral("getRemoteFeatures - Error: ") + r.errorText);
        result.error = r.errorText;
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch features for ") + remoteName + QStringLiteral(". Status Code: ") +
                    QString::number(r.statusCode) + QStringLiteral(", Response: ") + bodyText(r));
        result.error = refusalText(r);
        co_return result;
    }
    const auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("getRemoteFeatures - Error: the answer is not a JSON object"));
        result.error = kNotRcloneAnswer;
        co_return result;
    }
    // An "error" key makes the call a failure even with status 200.
    if (json->contains(QStringLiteral("error"))) {
        const QJsonValue e = json->value(QStringLiteral("error"));
        // A QJsonDocument holds only an object or an array at its top, so an error that is not
        // text is wrapped in an array first: the number 5 is shown as [5].
        const QString text = e.isString() ? e.toString()
                                          : QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact));
        appLogError(QStringLiteral("Error fetching features for ") + remoteName + QStringLiteral(": ") + text);
        result.error = text;
        co_return result;
    }
    const QJsonValue features = json->value(QStringLiteral("Features"));
    // Missing or null features count as "none known" and succeed with an empty object; a value of
    // another type, such as a text, is a failure.
    if (!features.isObject()) {
        if (!features.isUndefined() && !features.isNull()) {
            appLogError(QStringLiteral("getRemoteFeatures - Error: \"Features\" is not an object"));
            result.error = kNotRcloneAnswer;
            co_return result;
        }
        result.value = QJsonObject();
        co_return result;
    }
    result.value = features.toObject();
    co_return result;
}

QCoro::Task<RemoteAboutResult> fetchRemoteAbout(QString remoteName) {
    const QJsonObject params{{QStringLiteral("fs"), remoteName + QLatin1Char(':')}};
    const HttpResponse r = co_await post(QStringLiteral("operations/about"), params);
    RemoteAboutResult result;
    // Has to come before the general check for an answer, which would return without setting
    // timedOut. This is also the only failure here that gives the caller an error text; the others
    // return a result without usage figures.
    if (r.error == ErrorKind::timeout) {
        appLogDebug(QStringLiteral("Timeout exception occurred: ") + r.errorText);
        result.timedOut = true;
        result.error = QStringLiteral("Failed to fetch data for ") + remoteName + QStringLiteral(" within the given time");
        co_return result;
    }
    if (!r.answered()) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + r.errorText);
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch about for ") + remoteName + refusalLogText(r));
        co_return result;
    }
    const auto json = r.json();
    if (!json) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: the answer is not a JSON object"));
        co_return result;
    }
    // Taken as a remote that cannot report its usage, which is normal for some storage types, so
    // it is logged for debugging only.
    if (json->contains(QStringLiteral("error"))) {
        appLogDebug(remoteName + QStringLiteral(" doesn't support about"));
        co_return result;
    }
    QString error;
    const auto about = RemoteAbout::fromJson(*json, &error);
    if (!about) {
        appLogDebug(QStringLiteral("fetchRemoteAbout - Error: ") + error);
        co_return result;
    }
    result.about = *about;
    co_return result;
}

// The folder is one on the machine where rclone runs, which need not be the one running this
// program.
QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir) {
    const QJsonObject params{{QStringLiteral("dir"), dir}};
    const HttpResponse r = co_await post(QStringLiteral("core/du"), params);
    if (!r.answered()) {
        appLogError(QStringLiteral("getDiskUsage - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch stats. Status Code: ") + QString::number(r.statusCode));
        co_return std::nullopt;
    }
    const auto json = r.json();
    // Preset for the case where there is no JSON object and fromJson is not called; otherwise
    // fromJson gets the variable for its own reason. One branch below then serves both failures.
    QString error = QStringLiteral("the answer is not a JSON object");
    const auto usage = json ? DiskUsage::fromJson(*json, &error) : std::nullopt;
    if (!usage) {
        appLogError(QStringLiteral("getDiskUsage - Error: ") + error);
        co_return std::nullopt;
    }
    co_return usage;
}

QCoro::Task<ObjectResult> fetchMountOptions() {
    // Needed for the log line only; post takes the bare endpoint.
    const QUrl url = endpointUrl(QStringLiteral("options/get"));
    appLogDebug(QStringLiteral("fetchMountOptions : url = ") + url.toString());
    const HttpResponse r = co_await post(QStringLiteral("options/get"));
    ObjectResult result;
    if (!r.answered()) {
        appLogError(QStringLiteral("fetchMountOptions - Error: ") + r.errorText);
        result.error = r.errorText;
        co_return result;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch mount options. Status Code: ") + QString::number(r.statusCode));
        result.error = refusalText(r);
        co_return result;
    }
    auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("fetchMountOptions - Error: the answer is not a JSON object"));
        result.error = kNotRcloneAnswer;
        co_return result;
    }
    // A second request, sent only once the options have been read. It cannot make this call fail:
    // on failure fetchMountTypes gives an empty type list, and the options are still returned.
    const QJsonObject types = co_await fetchMountTypes();
    // The types are merged into the top level of the options, next to rclone's own option blocks;
    // a key present in both takes the value from `types`.
    for (auto it = types.begin(); it != types.end(); ++it)
        json->insert(it.key(), it.value());
    result.value = *json;
    co_return result;
}

QCoro::Task<QJsonObject> fetchMountTypes() {
    // Returned on each failure, so that the caller finds a "mountTypes" list then too and needs no
    // separate error path.
    const QJsonObject empty{{QStringLiteral("mountTypes"), QJsonArray()}};
    const HttpResponse r = co_await post(QStringLiteral("mount/types"));
    if (!r.answered()) {
        appLogError(QStringLiteral("fetchMountTypes - Error: ") + r.errorText);
        co_return empty;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to fetch fetchMountTypes. Status Code: ") + QString::number(r.statusCode));
        co_return empty;
    }
    auto json = r.json();
    if (!json) {
        appLogError(QStringLiteral("fetchMountTypes - Error: the answer is not a JSON object"));
        co_return empty;
    }
    // A successful answer without types is brought to the same shape as the fallback above.
    if (!json->contains(QStringLiteral("mountTypes")) || json->value(QStringLiteral("mountTypes")).isNull())
        json->insert(QStringLiteral("mountTypes"), QJsonArray());
    co_return *json;
}

// `ref`, `usedMountPoint` and `failure` are used after the wait for rclone, so what they point to
// must still exist when the answer arrives.
QCoro::Task<bool> mount(QString fs, QString mountPoint, QString mountType, nlohmann::ordered_json mountOpt,
                        nlohmann::ordered_json vfsOpt, JobStateLogNotifier* ref, QString* usedMountPoint,
                        QString* failure) {
    // An ordered_json keeps its keys in the order they were added, where a QJsonObject would sort
    // them, so the caller's options reach the request in their own order.
    nlohmann::ordered_json body;
    body["fs"] = fs.toStdString();
    body["mountPoint"] = mountPoint.toStdString();
    body["mountType"] = mountType.toStdString();
    body["mountOpt"] = std::move(mountOpt);
    body["vfsOpt"] = std::move(vfsOpt);
    const HttpResponse r = co_await post(QStringLiteral("mount/mount"), Body(body));
    const bool ok = mountOutcome(r, ref, QStringLiteral("mount/mount"), QStringLiteral("mount"), QStringLiteral("Mount"),
                                 false, true, failure);
    // rclone may pick the mount point itself, for example a free drive letter on Windows when
    // asked for "*". The caller's text is replaced only when the answer names a point, so it is
    // best preset to the requested one.
    if (ok && usedMountPoint) {
        const QString used = r.json().value_or(QJsonObject()).value(QStringLiteral("mountPoint")).toString();
        if (!used.isEmpty())
            *usedMountPoint = used;
    }
    co_return ok;
}

QCoro::Task<bool> unmount(QString mountPoint, JobStateLogNotifier* ref, QString* failure) {
    const QJsonObject params{{QStringLiteral("mountPoint"), mountPoint}};
    const HttpResponse r = co_await post(QStringLiteral("mount/unmount"), params);
    // The only mount call whose log row shows the bare status number on a refusal.
    co_return mountOutcome(r, ref, QStringLiteral("mount/unmount"), QStringLiteral("unmount"),
                           QStringLiteral("Unmount"), true, false, failure);
}

// One request and one log row cover all mounts together, so the row does not tell which mount
// caused a failure.
QCoro::Task<bool> unmountAllActiveMounts(JobStateLogNotifier* ref) {
    const HttpResponse r = co_await post(QStringLiteral("mount/unmountall"));
    co_return mountOutcome(r, ref, QStringLiteral("mount/unmountall"), QStringLiteral("unmountAllActiveMounts"),
                           QStringLiteral("Unmount"), false, false);
}

QCoro::Task<std::optional<QList<MountPoint>>> fetchMountList() {
    const HttpResponse r = co_await post(QStringLiteral("mount/listmounts"));
    if (!r.answered()) {
        appLogError(QStringLiteral("fetchMountList - Error: ") + r.errorText);
        co_return std::nullopt;
    }
    if (r.statusCode != 200) {
        appLogError(QStringLiteral("Failed to mount/listmounts. Status Code: ") + QString::number(r.statusCode));
        co_return std::nullopt;
    }
    const auto json = r.json();
    // Without a JSON object this is a null value, which fails the list test below just as a
    // missing key does.
    const QJsonValue points = json ? json->value(QStringLiteral("mountPoints")) : QJsonValue();
    if (!points.isArray()) {
        appLogError(QStringLiteral("fetchMountList - Error: the answer has no \"mountPoints\" list"));
        co_return std::nullopt;
    }
    // One unreadable entry discards the whole list. With a shortened list, a mount that is still
    // active would look as if it were gone.
    QList<MountPoint> list;
    for (const QJsonValue& v : points.toArray()) {
        const auto point = v.isObject() ? MountPoint::fromJson(v.toObject()) : std::nullopt;
        if (!point) {
            appLogError(QStringLiteral("fetchMountList - Error: an entry lacks the texts \"Fs\" and \"MountPoint\""));
            co_return std::nullopt;
        }
        list.append(*point);
    }
    co_return list;
}

// Reads the address at the time of the call, so setAuthWebServerUrl has to come first if another
// one is wanted. The answer's status and body are ignored; only a request without an answer is
// logged.
QCoro::Task<void> getRequestOnAuthWebServer() {
    Request request;
    request.url = QUrl(g_authWebServerUrl);
    request.method = "GET";
    request.body = std::nullopt;
    const HttpResponse r = co_await send(request);
    if (!r.answered())
        appLogError(QStringLiteral("getRequestOnAuthWebServer - Error: ") + r.errorText);
}

} // namespace API
