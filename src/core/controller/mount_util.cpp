/*
 * Turns saved mount rows into rclone mount and unmount calls and brings the statuses in those rows
 * back in line with what the server lists. A mount runs from the row through a checked request to
 * the API call, and the saved variants then write the outcome back by row id. Reconciling goes the
 * other way: the server's list is compared with the rows of the selected connection, following
 * aliases where needed, and only statuses are written. Both directions depend on the connection
 * currently selected, which also scopes the stored list of folders the program made for mounts.
 * Folders on that list are created before a mount and removed after a successful unmount.
 */
#include "controller/mount_util.h"

#include "controller/api/api_files.h"
#include "controller/api/api_remotes.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/mount_controller.h"
#include "controller/tab_config.h"
#include "l10n/app_localizations.h"
#include "util/alert_provider.h"
#include "util/log.h"
#include "util/preferences.h"

#include <QRegularExpression>

namespace {

// Surrounding blanks are accepted, but the rest must be a whole number: " 42 " gives 42, while
// "1h", an empty text or a number too large for 64 bits gives the fallback.
qint64 integerText(const std::optional<QString>& text, qint64 fallback) {
    if (!text)
        return fallback;
    bool ok = false;
    const qint64 v = text->trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

// A missing value counts as off, and so does a number other than 1.
bool flag(const std::optional<qint64>& v) { return v && *v == 1; }

// Permissions typed as octal text ("777"); nothing for an empty or unreadable text.
std::optional<int> octalPermissions(const std::optional<QString>& text) {
    const QString t = text.value_or(QString()).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const int value = t.toInt(&ok, 8);
    // 07777 is the highest value with the three permission digits and the setuid, setgid and
    // sticky digit. The result is a plain number, so "755" leaves here as 493, while "789" fails
    // to parse and is left out.
    if (!ok || value < 0 || value > 07777) {
        appLogWarning(QStringLiteral("mountRequestFor - permissions that are not octal left out: ") + t);
        return std::nullopt;
    }
    return value;
}

// "name:" prefix of an rclone path (not a Windows drive letter such as "C:").
int remotePrefixLength(const QString& fs) {
    // A text without a colon, or with the colon first, has no prefix. Otherwise the length
    // returned includes the colon: "gdrive:a/b" gives 7.
    const int colon = fs.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return -1;
    const QString name = fs.left(colon);
    // A slash before the colon means the colon belongs to a folder name, as in "/data/a:b".
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return -1;
    // The size test keeps at(colon + 1) inside the text, so a bare "C:" is taken as a remote
    // called C.
    if (name.size() == 1 && name.at(0).isLetter() && fs.size() > colon + 1 &&
        (fs.at(colon + 1) == QLatin1Char('\\')))
        return -1;  // C:\path
    return colon + 1;
}

// The alias target of a remote: its "remote" setting, followed through aliases.
QCoro::Task<std::optional<QString>> aliasTarget(QString remoteName) {
    // name is the remote being looked at and suffix the path gathered so far below it. With a
    // pointing to "b:x" and b to "c:y", suffix grows from "x" to "y/x", and when c turns out not
    // to be an alias the result is "c:y/x".
    QString name = remoteName;
    QString suffix;
    // The limit ends the walk when aliases point at each other; after eight of them there is no
    // target and the caller matches without one.
    for (int depth = 0; depth < 8; ++depth) {
        QJsonObject options;
        QString type;
        // The remote list is asked first, which saves a request to the server when the item
        // already carries its options.
        if (RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(name); item && item->options) {
            options = *item->options;
            type = item->type;
        } else {
            // Settings that cannot be read: the remote is taken as it is named.
            const API::ObjectResult details = co_await API::fetchRemoteDetails(name);
            options = details.value.value_or(QJsonObject());
            type = options.value(QStringLiteral("type")).toString();
        }
        // At depth 0 the remote itself is not an alias, so there is no target; further down this
        // is the end of the chain.
        if (type.toLower() != QLatin1String("alias")) {
            if (depth == 0)
                co_return std::nullopt;
            co_return joinFsPath(name + QLatin1Char(':'), suffix);
        }
        const QString target = options.value(QStringLiteral("remote")).toString();
        if (target.isEmpty())
            co_return std::nullopt;
        // The prefix counts the colon, so the path starts at that offset and the name ends one
        // character earlier. The target's own path goes in front of the suffix, because the outer
        // alias points inside the inner one.
        const int prefix = remotePrefixLength(target);
        if (prefix < 0)  // a plain local path
            co_return joinFsPath(target, suffix);
        // Another remote: follow it when it is an alias too.
        suffix = joinFsPath(target.mid(prefix), suffix);
        name = target.left(prefix - 1);
    }
    co_return std::nullopt;
}

} // namespace

QString stripBraceRuns(QString fs) {
    // The pattern stops at the first closing brace, so text between two runs survives: "a{x}b{y}:"
    // becomes "ab:". Being static, it is compiled once.
    static const QRegularExpression braces(QStringLiteral("\\{[^}]*\\}"));
    return fs.remove(braces);
}

QString joinFsPath(const QString& target, const QString& path) {
    // Leading slashes of the path are dropped so that the join has a single separator: "gdrive:"
    // with "/docs" gives "gdrive:docs", and "/srv" with "docs" gives "/srv/docs". A path of only
    // slashes returns the target unchanged.
    QString rest = path;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    if (rest.isEmpty())
        return target;
    if (target.endsWith(QLatin1Char(':')) || target.endsWith(QLatin1Char('/')))
        return target + rest;
    return target + QLatin1Char('/') + rest;
}

// For example "gdrive{ab}:/a/b/" becomes "gdrive:a/b". mountMatches passes both sides through
// here, so differences in slashes or option marks do not hide a match.
QString normalizeFs(const QString& fs) {
    QString s = stripBraceRuns(fs);
    const int prefix = remotePrefixLength(s);
    QString head = prefix < 0 ? QString() : s.left(prefix);
    QString path = prefix < 0 ? s : s.mid(prefix);
    if (prefix >= 0)
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
    // The size test keeps the local root "/" from shrinking to an empty text.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (prefix >= 0 && path == QLatin1String("/"))
        path.clear();
    return head + path;
}

bool mountMatches(const MountMatch& record, const MountPoint& listed) {
    // The point must be equal before the file system is looked at. The looser tests below rely on
    // this: the same remote mounted elsewhere is not this record's mount.
    if (listed.mountPoint != record.mountPoint)
        return false;
    const QString fs = stripBraceRuns(listed.fs);
    QString path = record.remotePath.isEmpty() ? QStringLiteral("/") : record.remotePath;
    // Both spellings are built from the path without its first slash: for remote r, "/docs" and
    // "docs" each give "r:docs" and "r:/docs", and an empty path gives "r:" and "r:/".
    const QString withoutSlash = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    const QString a = record.remoteName + QLatin1Char(':') + withoutSlash;
    const QString b = record.remoteName + QLatin1Char(':') + QLatin1Char('/') + withoutSlash;
    if (fs == a || fs == b)
        return true;
    // rclone lists a local-type remote under its resolved absolute path
    // ("L:/abs/data"): the same remote on the same point is this mount.
    if (!record.remoteName.isEmpty() && fs.startsWith(record.remoteName + QLatin1Char(':')))
        return true;
    // rclone lists a mounted alias under the place it points to.
    if (record.aliasTarget)
        return normalizeFs(fs) == normalizeFs(joinFsPath(*record.aliasTarget, record.remotePath));
    return false;
}

std::optional<MountRequest> mountRequestFor(const Mount& mount, const QString& remoteType) {
    const QString remoteName = mount.remoteName().value_or(QString());
    const QString remotePath = mount.remotePath().value_or(QString());
    const QString mountPoint = mount.mountPoint().value_or(QString());
    const QString mountType = mount.mountCmdType().value_or(QString());
    if (remoteName.isEmpty() || mountPoint.isEmpty() || mountType.isEmpty())
        return std::nullopt;
    MountRequest r;
    // "name:/x" is another folder than "name:x" for sftp and ftp remotes, whose
    // paths the explorer shows relative to the home folder: the path goes
    // without its leading "/". A local-type remote's "/x" is the absolute
    // folder the user typed or picked, and goes as it is.
    QString path = remotePath;
    // An empty type, as for a remote the list does not know, counts as not local, so the leading
    // slashes go.
    if (remoteType.compare(QLatin1String("local"), Qt::CaseInsensitive) != 0)
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
    r.fs = remoteName + QLatin1Char(':') + path;
    r.mountPoint = mountPoint;
    r.mountType = mountType;
    r.mountOpt = nlohmann::ordered_json::object();
    r.mountOpt["VolumeName"] = mount.volumeName().value_or(QString()).toStdString();
    r.mountOpt["NetworkMode"] = flag(mount.networkMode());
    r.mountOpt["AllowOther"] = flag(mount.allowOther());
    r.vfsOpt = nlohmann::ordered_json::object();
    const QString cacheMode = mount.vfsCacheMode().value_or(QString());
    // An empty cache mode is sent as "off" rather than as an empty text.
    r.vfsOpt["CacheMode"] = (cacheMode.isEmpty() ? QStringLiteral("off") : cacheMode).toStdString();
    // A missing or unreadable size becomes -1, which rclone takes as no limit.
    r.vfsOpt["CacheMaxSize"] = integerText(mount.vfsCacheMaxSize(), -1);
    r.vfsOpt["CacheMaxAge"] = integerText(mount.vfsCacheMaxAge(), kDefaultCacheMaxAgeNs);
    r.vfsOpt["DirCacheTime"] = integerText(mount.vfsDirCacheTime(), kDefaultDirCacheTimeNs);
    r.vfsOpt["ReadOnly"] = flag(mount.readOnly());
    // The key is added only for a readable value, so otherwise rclone's own default stays in
    // force.
    if (const auto dirPerms = octalPermissions(mount.vfsDirPerms()))
        r.vfsOpt["DirPerms"] = *dirPerms;
    if (const auto filePerms = octalPermissions(mount.vfsFilePerms()))
        r.vfsOpt["FilePerms"] = *filePerms;
    return r;
}

namespace {
// One made folder as stored: the connection it belongs to, a tab, the folder.
QString madeFolderEntry(const QString& mountPoint) {
    // The connection is part of the entry, so the same path on two servers gives two entries, and
    // a lookup finds only those of the selected connection.
    return ConnectionController::instance().selectedConnectionInfo() + QLatin1Char('\t') + mountPoint;
}

// The folder as "operations/mkdir" and "operations/rmdir" take it below fs "/".
QString belowRoot(QString path) {
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

// Removes a made mount folder that is empty (rclone refuses to remove one
// that is not). Housekeeping: a failure is logged, not put in the job-state log.
QCoro::Task<void> removeMadeMountFolder(QString mountPoint) {
    // The check against the stored list is what protects the user's own folders from removal. The
    // entry itself stays in the list afterwards, which lets mountRemote make the folder again for
    // the next mount.
    if (ConnectionController::instance().isWindows() || !isMadeMountFolder(mountPoint))
        co_return;
    const QString root = QStringLiteral("/");
    const QString folder = belowRoot(mountPoint);
    const qint64 answer = co_await API::deleteEmptyDirectoryJob(root, folder, nullptr);
    if (answer != 0)
        appLogWarning(QStringLiteral("The mount folder %1 the program made could not be removed").arg(mountPoint));
}
} // namespace

void rememberMadeMountFolder(const QString& mountPoint) {
    // Skipping folders already known keeps the stored list free of duplicates.
    if (mountPoint.isEmpty() || isMadeMountFolder(mountPoint))
        return;
    Preferences& prefs = Preferences::instance();
    QStringList made = prefs.getStringList(kMadeMountFoldersKey);
    made << madeFolderEntry(mountPoint);
    prefs.setStringList(kMadeMountFoldersKey, made);
}

bool isMadeMountFolder(const QString& mountPoint) {
    return !mountPoint.isEmpty() &&
           Preferences::instance().getStringList(kMadeMountFoldersKey).contains(madeFolderEntry(mountPoint));
}

// The record comes by value because the coroutine can outlive the caller's argument while it
// waits. ref and failure are plain pointers, so what they point to must live until the task has
// finished.
QCoro::Task<bool> mountRemote(Mount mount, JobStateLogNotifier* ref, QString* failure) {
    // The remote's backend type, as the remote list knows it (the dialog offers listed remotes).
    const RemoteItemPtr item = FetchRemoteList::instance().getRemoteItem(mount.remoteName().value_or(QString()));
    const auto request = mountRequestFor(mount, item ? item->type : QString());
    if (!request) {
        if (failure)
            *failure = QStringLiteral("the saved mount lacks its remote, mount point or mount type");
        co_return false;
    }
    // A folder the program made for the mount was removed at the last unmount.
    if (!ConnectionController::instance().isWindows() && isMadeMountFolder(request->mountPoint)) {
        const QString root = QStringLiteral("/");
        const QString folder = belowRoot(request->mountPoint);
        // The answer is not looked at: the mount is tried either way and reports its own result.
        co_await API::createDirectoryJob(root, folder, JobGroupType::newFolder, ref, false);
    }
    // Starts as the requested point, so when the call reports no other one the comparison below
    // finds no change and the row is left alone.
    QString used = request->mountPoint;
    const bool ok = co_await API::mount(request->fs, request->mountPoint, request->mountType, request->mountOpt,
                                        request->vfsOpt, ref, &used, failure);
    // Current rclone answers with the point it really used: that is the one to keep.
    if (ok && used != request->mountPoint && mount.id()) {
        appLogInfo(QStringLiteral("rclone mounted %1 at %2").arg(request->fs, used));
        // This changes the local copy and the stored row; the caller's own Mount object keeps the
        // old point.
        mount.setMountPoint(used);
        // Mounted all the same; the user learns that the row still names the old point.
        if (const DbStatus stored = Mount::storeRow(mount); !stored)
            AlertNotifier::instance().showAlert(AppLocalizations::current().failedToUpdateMountConfig() +
                                                QStringLiteral(": ") + stored.error());
    }
    MountController::instance().scheduleTrayRefresh();
    co_return ok;
}

QCoro::Task<bool> unmountRemote(QString mountPoint, JobStateLogNotifier* ref, QString* failure) {
    if (mountPoint.isEmpty()) {
        if (failure)
            *failure = QStringLiteral("the saved mount has no mount point");
        co_return false;
    }
    // The disk entry and the folder are touched only after success, since until then the path
    // still leads into the mounted remote.
    const bool ok = co_await API::unmount(mountPoint, ref, failure);
    if (ok) {
        // No longer a place to pick a folder or file in.
        TabConfig::instance().removeMountedDisk(mountPoint);
        co_await removeMadeMountFolder(mountPoint);
    }
    MountController::instance().scheduleTrayRefresh();
    co_return ok;
}

QCoro::Task<SavedMountOutcome> mountSaved(Mount mount, JobStateLogNotifier* ref) {
    SavedMountOutcome out;
    // A record without an id is given -1, and whether its status could be stored shows in stored
    // and storeError.
    const qint64 id = mount.id().value_or(-1);
    // The reason is written straight into the outcome, which lives in this coroutine's frame until
    // the awaited call is done, and is then also stored with the error status.
    out.done = co_await mountRemote(mount, ref, &out.failure);
    const DbStatus stored =
        out.done ? Mount::storeStatus(id, Mount::kMounted)
                 : Mount::storeStatus(id, Mount::kError, QStringLiteral("Mount command failed: ") + out.failure);
    out.stored = stored.ok();
    out.storeError = stored.error();
    co_return out;
}

QCoro::Task<SavedMountOutcome> unmountSaved(Mount mount, JobStateLogNotifier* ref) {
    SavedMountOutcome out;
    const qint64 id = mount.id().value_or(-1);
    // A failed unmount sets the row to error even if the remote is still mounted; configuredMounts
    // puts it back to mounted when the server still lists it.
    out.done = co_await unmountRemote(mount.mountPoint().value_or(QString()), ref, &out.failure);
    const DbStatus stored =
        out.done ? Mount::storeStatus(id, Mount::kUnmounted)
                 : Mount::storeStatus(id, Mount::kError, QStringLiteral("Unmount command failed: ") + out.failure);
    out.stored = stored.ok();
    out.storeError = stored.error();
    co_return out;
}

QCoro::Task<bool> unmountAllRemotes(JobStateLogNotifier* ref) {
    // Row statuses are not written here. The next configuredMounts call finds these mounts no
    // longer listed and turns "mounted" into "unmounted".
    const bool ok = co_await API::unmountAllActiveMounts(ref);
    if (ok) {
        const QString info = ConnectionController::instance().selectedConnectionInfo();
        const DbResult<QList<Mount>> rows = Mount::getAll();
        if (!rows.ok())
            appLogWarning(QStringLiteral("The mount folders the program made are kept: the saved mounts could not be read: ") +
                          rows.error());
        for (const Mount& m : rows.value()) {
            const QString point = m.mountPoint().value_or(QString());
            // Rows of other connections are passed over, because the same path there is a folder
            // on another server.
            if (m.rcloneInfo() == info)
                TabConfig::instance().removeMountedDisk(point);
            if (m.rcloneInfo() == info && isMadeMountFolder(point))
                co_await removeMadeMountFolder(point);
        }
    }
    MountController::instance().scheduleTrayRefresh();
    co_return ok;
}

QCoro::Task<DbResult<QList<Mount>>> configuredMounts(QString* notStored) {
    if (notStored)
        notStored->clear();
    // The server is asked before the rows are read, so changes made to the rows during the wait
    // are included.
    const std::optional<QList<MountPoint>> listed = co_await API::fetchMountList();
    const QString info = ConnectionController::instance().selectedConnectionInfo();
    const DbResult<QList<Mount>> all = Mount::getAll();
    if (!all)
        co_return DbResult<QList<Mount>>(all.status());  // unreadable is not "no mounts"
    QList<Mount> kept;
    for (const Mount& m : all.value())
        if (m.rcloneInfo() == info)
            kept.append(m);
    if (!listed) {
        // Not knowing what is mounted is not "nothing is mounted".
        appLogWarning(QStringLiteral("configuredMounts - the server's mount list could not be read; statuses kept"));
        co_return kept;
    }
    for (Mount& m : kept) {
        MountMatch match{m.remoteName().value_or(QString()), m.remotePath().value_or(QString()),
                         m.mountPoint().value_or(QString()), std::nullopt};
        // mountMatches refuses a different mount point anyway, so the alias is resolved, possibly
        // with requests to the server, only when the record's point is listed.
        bool listedPoint = false;
        for (const MountPoint& p : *listed)
            listedPoint = listedPoint || p.mountPoint == match.mountPoint;
        if (listedPoint && !match.remoteName.isEmpty())
            match.aliasTarget = co_await aliasTarget(match.remoteName);
        bool mounted = false;
        for (const MountPoint& p : *listed) {
            if (mountMatches(match, p)) {
                mounted = true;
                break;
            }
        }
        const qint64 id = m.id().value_or(-1);
        // A listed mount becomes "mounted" whatever its status was, which also clears an old
        // error. An unlisted one changes only if it was "mounted", so a row with an error keeps
        // its status and text.
        std::optional<QString> next;
        if (mounted)
            next = Mount::kMounted;
        else if (m.status() == Mount::kMounted)
            next = Mount::kUnmounted;
        if (!next)
            continue;
        m.setStatus(*next);
        m.setLastError(std::nullopt);
        const DbStatus stored = Mount::storeStatus(id, *next);
        // Only the first refusal is reported; the loop goes on, so the remaining rows are still
        // brought in line.
        if (!stored.ok() && notStored && notStored->isEmpty()) {
            const QString mount = m.remoteName().value_or(QString()) + QLatin1Char(':') +
                                  m.remotePath().value_or(QString()) + QStringLiteral(" \u2192 ") +
                                  m.mountPoint().value_or(QString());
            *notStored = AppLocalizations::current().mountStatusNotStored(mount, stored.error());
        }
    }
    co_return kept;
}

void tellSavedMountOutcome(const Mount& mount, bool mounting, const SavedMountOutcome& outcome) {
    const AppLocalizations& t = AppLocalizations::current();
    const QString remote = mount.remoteName().value_or(QString()) + QLatin1Char(':') + mount.remotePath().value_or(QString());
    const QString point = mount.mountPoint().value_or(QString());
    // The two checks are independent: a mount that failed and whose status was not stored either
    // brings two alerts, and a full success brings none.
    if (!outcome.done)
        AlertNotifier::instance().showAlert(mounting ? t.savedMountFailed(remote, point, outcome.failure)
                                                     : t.savedUnmountFailed(remote, point, outcome.failure));
    if (!outcome.stored)
        AlertNotifier::instance().showAlert(t.failedToUpdateMountConfig() + QStringLiteral(": ") +
                                            (outcome.storeError.isEmpty() ? t.databaseRefusedChange() : outcome.storeError));
}
