#pragma once
// Remote-control calls about remotes, mounts and server information: the
// configured remotes and their settings, a remote's features and quota, the
// free space of a local drive, rclone's mount options and types, the active
// mounts, mounting and unmounting, and the release of rclone's sign-in web server.

#include "controller/api/api.h"
#include "model/disk_usage.h"
#include "model/mount_point.h"
#include "model/remote_about.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

class JobStateLogNotifier;

namespace API {

// The message of a failed remote-name listing.
inline const QString kFetchRemoteItemsError = QStringLiteral("Failed to fetch remote items");

// "config/listremotes", sent without body or content type and without a time
// limit. The names in rclone's order; nothing (the call failed,
// kFetchRemoteItemsError) when rclone cannot be reached, refuses the request
// (any status but 200) or the answer cannot be read.
QCoro::Task<std::optional<QStringList>> fetchRemoteItems();
// The same, asked of `connection` (its address, account and certificate switch)
// instead of the selected connection: a connection test asks the server it tests.
QCoro::Task<std::optional<QStringList>> fetchRemoteItems(ConnectionInfoPtr connection);

// The same request with its outcome told apart: the names; refused (rclone
// answered with an error status, in `statusCode`); or failed (not reached, or
// an answer that cannot be read). Restoring tabs keeps them on both failures.
struct RemoteNamesResult {
    enum class Outcome { ok, refused, failed };
    Outcome outcome = Outcome::failed;
    QStringList names;
    int statusCode = 0;
};
QCoro::Task<RemoteNamesResult> fetchRemoteNames();

// The answer of a call that reads one object from rclone: the object, or
// nothing with the reason (the transport's error, rclone's status and its
// "error" text, or an answer that is not rclone's) in `error`.
struct ObjectResult {
    std::optional<QJsonObject> value;
    QString error;
    bool ok() const { return value.has_value(); }
};

// "config/get": the remote's settings with "remoteName" set to `remoteName`;
// nothing (and why) when rclone cannot be reached, refuses or answers with
// something else than an object.
QCoro::Task<ObjectResult> fetchRemoteDetails(QString remoteName);

// "operations/fsinfo": the remote's "Features" map (empty when the answer has
// none); nothing (and why) when the request failed, rclone refused it or
// answered with an "error".
QCoro::Task<ObjectResult> getRemoteFeatures(QString remoteName);

struct RemoteAboutResult {
    RemoteAbout about;           // every field -1 when the quota cannot be had
    bool timedOut = false;       // the answer did not begin in time
    QString error;               // "Failed to fetch data for <name> within the given time"
};
// "operations/about": the remote's quota.
QCoro::Task<RemoteAboutResult> fetchRemoteAbout(QString remoteName);

// "core/du" of a folder or drive ("C:"); nothing on failure.
QCoro::Task<std::optional<DiskUsage>> getDiskUsage(QString dir);

// "options/get" merged with "mount/types" (so it holds "mountTypes"); nothing
// and why when "options/get" fails.
QCoro::Task<ObjectResult> fetchMountOptions();
// "mount/types": always holds "mountTypes" (an empty list on failure).
QCoro::Task<QJsonObject> fetchMountTypes();

// "mount/mount" with the option maps as given (keys in their order); the body
// holds exactly "fs", "mountPoint", "mountType", "mountOpt" and "vfsOpt" (current
// rclone refuses any other top-level key). True on status 200. One job-state-log
// row ("Mount") per outcome. `usedMountPoint` (when given) receives the point
// the answer names (current rclone sends the one it used), or stays unchanged;
// `failure` (when given) receives why it failed (rclone's status and reason,
// or the transport's error).
QCoro::Task<bool> mount(QString fs, QString mountPoint, QString mountType, nlohmann::ordered_json mountOpt,
                        nlohmann::ordered_json vfsOpt, JobStateLogNotifier* ref, QString* usedMountPoint = nullptr,
                        QString* failure = nullptr);
// "mount/unmount" of one mount point; one row ("Unmount"); why it failed in `failure`.
QCoro::Task<bool> unmount(QString mountPoint, JobStateLogNotifier* ref, QString* failure = nullptr);
// "mount/unmountall"; one row ("Unmount").
QCoro::Task<bool> unmountAllActiveMounts(JobStateLogNotifier* ref);

// "mount/listmounts": the active mounts in rclone's order. Nothing when the
// list could not be had, so that callers never take a failure for "no mounts".
QCoro::Task<std::optional<QList<MountPoint>>> fetchMountList();

// A plain GET of http://localhost:53682/ (rclone's sign-in web server), which
// makes a waiting "config/create" give up. The answer is ignored.
QCoro::Task<void> getRequestOnAuthWebServer();
// The address used by getRequestOnAuthWebServer (tests point it elsewhere).
QString authWebServerUrl();
void setAuthWebServerUrl(const QString& url);

} // namespace API
