/*
 * Turns file commands into rclone jobs and registers started jobs with the job monitor. The usual
 * path is to derive source and destination from an item's remote and path, choose the folder or
 * the file endpoint, await the job id, and pass it to track() with the keys of the folders that
 * change. QCoro tasks start running when they are created, so filling a list with them sends the
 * requests, and awaiting them later only collects the answers. Operations that use paths of this
 * computer first ask serverRunsOnThisComputer(); upload and download may also need pickers, which
 * have to be installed beforehand.
 */
#include "controller/file_operation.h"

#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/file_listing.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "util/log.h"
#include "util/rclone_path.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QUrl>
#include <memory>

namespace {
// Holds the single picker object of the process. It is null until install() is called, so callers
// must test what instance() returns; the returned reference is what lets install() replace it.
std::shared_ptr<FilePickers>& pickers() {
    static std::shared_ptr<FilePickers> p;
    return p;
}

// The empty case keeps paths at a root free of a leading slash: "" and "a.txt" give "a.txt", while
// "docs" and "a.txt" give "docs/a.txt".
QString joinPath(const QString& folder, const QString& name) {
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
}

QString remoteOf(const FileItemPtr& item) { return item->Remote.value_or(QString()); }

// Prefers the path of the linked parent item; an item without that link has its parent worked out
// from its own path.
QString parentPathOf(const FileItemPtr& item) {
    return item->Parent ? item->Parent->Path : getParentPath(item->Path);
}

// Registers a started job (never a failed one) with the job monitor.
QCoro::Task<void> track(qint64 jobId, QStringList keys, QString dstFs, JobGroupType type, QString srcFs,
                        JobStatusFetchOptions options = {}) {
    // The test sits here so that callers can hand on an id unchecked.
    if (jobId < 0)
        co_return;
    co_await JobStatusNotifier::instance().addJobStatusFetch(jobId, std::move(keys), std::move(dstFs), type,
                                                             std::move(srcFs), std::move(options));
}

// The items are taken by value because the coroutine runs on past the call that created it, and
// its frame must own them until the request is answered.
QCoro::Task<qint64> copyOrMoveOne(JobStateLogNotifier* ref, FileItemPtr item, FileItemPtr target, bool move) {
    const QString dst = FileOperation::destinationPath(target, item->Name);
    const JobGroupType type = move ? JobGroupType::move : JobGroupType::copy;
    if (item->IsDir) {
        const QString src = FileOperation::folderFs(remoteOf(item), item->Path);
        // rclone's folder copy and move transfer the contents of the source, not the folder
        // itself, so the destination has to carry the folder's own name: "docs" sent to the target
        // "backup" on remote "r" goes to "r:backup/docs".
        const QString to = FileOperation::folderFs(remoteOf(target), dst);
        co_return move ? co_await API::syncMoveJob(src, to, type, ref) : co_await API::syncCopyJob(src, to, type, ref);
    }
    if (move)
        co_return co_await API::moveFileJob(remoteOf(item), item->Path, remoteOf(target), dst, type, ref);
    co_return co_await API::copyFileJob(remoteOf(item), item->Path, remoteOf(target), dst, true, type, ref);
}
} // namespace

// A null pointer uninstalls the pickers, after which an upload ends without sending anything.
void FilePickers::install(std::shared_ptr<FilePickers> p) { pickers() = std::move(p); }
std::shared_ptr<FilePickers> FilePickers::instance() { return pickers(); }

// Decides from the settings of the selected connection alone and contacts nothing. With no
// connection selected the answer is false, so the commands that need local paths are refused.
bool serverRunsOnThisComputer() {
    const ConnectionInfoPtr c = ConnectionController::instance().selectedConnection();
    if (!c)
        return false;
    if (c->isInternal)
        return true;
    const QString host = QUrl(c->remoteAddress).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses IP literals and looks up no names, which is why "localhost" is tested by
    // name above. Another host name leaves the address null and so counts as a different computer.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A local root already ends in its separator, so a colon there would spoil the path. Other remotes
// need it: "work" and "docs/a" give "work:docs/a".
QString FileOperation::folderFs(const QString& remote, const QString& path) {
    if (isLocalFs(remote))
        return remote + path;
    return remote + QLatin1Char(':') + path;
}

// Unlike folderFs, this keeps the colon for local roots too: the result identifies a folder and is
// not meant as a path for rclone.
QString FileOperation::folderKey(const QString& remote, const QString& path) { return remote + QLatin1Char(':') + path; }

QString FileOperation::destinationPath(const FileItemPtr& target, const QString& name) {
    return joinPath(target->Path, name);
}

// An empty list gives -1. Otherwise the id belongs to the last item of the list, so it can be
// negative although earlier copies were started.
QCoro::Task<qint64> FileOperation::copyFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                 FileItemPtr target) {
    qint64 last = -1;
    // Every request goes out at once; each registers when its answer comes.
    QList<QCoro::Task<qint64>> sent;
    for (const FileItemPtr& item : items)
        sent.append(copyOrMoveOne(ref, item, target, false));
    // Answers are taken in list order, not in order of arrival: if the third item's answer comes
    // first, it is still registered after the first two.
    for (int i = 0; i < items.size(); ++i) {
        const FileItemPtr& item = items.at(i);
        const qint64 id = co_await sent[i];
        last = id;
        JobStatusFetchOptions o;
        // The recorded source is the folder itself for a folder, and the holding folder for a
        // file: "docs/a.txt" gives "docs".
        o.srcPath = item->IsDir ? item->Path : parentPathOf(item);
        o.dstPath = target->Path;
        co_await track(id, {folderKey(remoteOf(target), target->Path)}, remoteOf(target), JobGroupType::copy,
                       remoteOf(item), o);
    }
    co_return last;
}

QCoro::Task<void> FileOperation::moveFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items, FileItemPtr target) {
    // The requests start together, as in copyFileItems. Both loops walk the same list, so sent[i]
    // is the answer for items[i].
    QList<QCoro::Task<qint64>> sent;
    for (const FileItemPtr& item : items)
        sent.append(copyOrMoveOne(ref, item, target, true));
    for (int i = 0; i < items.size(); ++i) {
        const FileItemPtr item = items.at(i);
        const qint64 id = co_await sent[i];
        appLogDebug(QStringLiteral("moveFileItem: jobId: %1").arg(id));
        JobStatusFetchOptions o;
        o.srcPath = item->IsDir ? item->Path : parentPathOf(item);
        o.dstPath = target->Path;
        if (item->IsDir) {
            // The emptied source folder goes once its own job has finished.
            const FsAndPath source = getFsPath(remoteOf(item), item->Path);
            o.onJobFinished = [id, source, ref](JobGroupInfoPtr) -> QCoro::Task<void> {
                appLogDebug(QStringLiteral("moveFileItem: onJobFinished: %1").arg(id));
                co_await API::deleteEmptyDirectoryJob(source.fs, source.path, ref);
            };
        }
        QStringList keys{folderKey(remoteOf(target), target->Path)};
        // The last answer also names the folder the items left.
        if (i == items.size() - 1)
            keys << folderKey(remoteOf(item), getParentPath(item->Path));
        co_await track(id, keys, remoteOf(target), JobGroupType::move, remoteOf(item), o);
    }
}

QCoro::Task<qint64> FileOperation::deleteFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items) {
    // This return also guards items.last() below, which needs at least one element.
    if (items.isEmpty())
        co_return -1;
    QList<QCoro::Task<qint64>> sent;
    for (const FileItemPtr& item : items) {
        // The delete calls want the file system and the path as two values, unlike the joined
        // string that folderFs builds for folder copies and moves.
        const FsAndPath fp = getFsPath(remoteOf(item), item->Path);
        sent.append(item->IsDir ? API::deleteDirectoryJob(fp.fs, fp.path, ref)
                                : API::deleteFileJob(fp.fs, fp.path, ref));
    }
    qint64 last = -1;
    for (int i = 0; i < sent.size(); ++i)
        last = co_await sent[i];
    const FileItemPtr item = items.last();
    const QString parent = getParentPath(item->Path);
    JobStatusFetchOptions o;
    o.srcPath = parent;
    o.dstPath = parent;
    co_await track(last, {folderKey(remoteOf(item), parent)}, remoteOf(item), JobGroupType::delete_, remoteOf(item), o);
    co_return last;
}

// The checks run from cheap to costly: the first three need only the names, the last lists the
// folder on the server. The move is sent once all have passed.
QCoro::Task<RenameRefusal> FileOperation::renameFileItem(JobStateLogNotifier* ref, FileItemPtr item, QString newName) {
    if (newName.isEmpty())
        co_return RenameRefusal::emptyName;
    if (newName == item->Name)
        co_return RenameRefusal::unchangedName;
    if (newName.contains(QLatin1Char('/')))
        co_return RenameRefusal::nameHasSlash;
    const QString parentPath = getParentPath(item->Path);
    // rclone would replace a file of that name, or merge into a folder of it.
    auto parent = FileItemPtr::create();
    // A minimal folder item built from the path is enough for the listing, so the check also works
    // for an item whose Parent is not set.
    parent->IsDir = true;
    parent->Remote = item->Remote;
    parent->Path = parentPath;
    const FileListing siblings = co_await fetchChildFileItemsResult(parent, false, false, 1);
    // Without the list of names a clash cannot be ruled out, so a failed listing refuses the
    // rename.
    if (!siblings.ok())
        co_return RenameRefusal::checkFailed;
    for (const FileItemPtr& s : siblings.items)
        if (s->Name == newName)
            co_return RenameRefusal::nameExists;

    const QString remote = remoteOf(item);
    const QString newPath = joinPath(parentPath, newName);
    // A remote without a record is treated as an ordinary one. On S3 and Swift a folder is little
    // more than a shared prefix of object names, so a folder's rename gets two extra steps there:
    // the new folder is created before the move, and the old one is removed after it.
    const RemoteItemPtr record = FetchRemoteList::instance().getRemoteItem(remote);
    const bool bucketStore = record && (record->type == QLatin1String("s3") || record->type == QLatin1String("swift"));
    qint64 id = -1;
    if (item->IsDir) {
        if (bucketStore)
            co_await API::createDirectoryJob(remote + QLatin1Char(':'), newPath, JobGroupType::rename, ref, false);
        // With the item "docs/old" on remote "r" and the new name "new", parentPath is "docs" and
        // newPath "docs/new", so this moves "r:docs/old" to "r:docs/new".
        id = co_await API::syncMoveJob(folderFs(remote, item->Path), folderFs(remote, newPath), JobGroupType::rename, ref);
    } else {
        id = co_await API::moveFileJob(remote, item->Path, remote, newPath, JobGroupType::rename, ref);
    }
    JobStatusFetchOptions o;
    o.srcPath = parentPath;
    o.dstPath = joinPath(parentPath, newName);
    if (item->IsDir && bucketStore) {
        const FsAndPath old = getFsPath(remote, item->Path);
        // The removal waits for the job to finish, since the old folder still holds objects until
        // then.
        o.onJobFinished = [old, ref](JobGroupInfoPtr) -> QCoro::Task<void> {
            co_await API::deleteEmptyDirectoryJob(old.fs, old.path, ref);
        };
    }
    co_await track(id, {folderKey(remote, parentPath)}, remote, JobGroupType::rename, remote, o);
    // Tells the caller that the request was sent, not that the job has finished.
    co_return RenameRefusal::none;
}

QCoro::Task<void> FileOperation::createDirectory(JobStateLogNotifier* ref, FileItemPtr parent, QString name) {
    const FsAndPath fp = getFsPath(remoteOf(parent), parent->Path);
    // Built on fp.path because it must match fp.fs, the other half of the same split. The key
    // below starts from parent->Path instead, as keys are made of an item's own remote and path.
    const QString newPath = joinPath(fp.path, name);
    appLogDebug(QStringLiteral("createDirectory: ") + fp.fs);
    appLogDebug(QStringLiteral("createDirectory: ") + newPath);
    const qint64 id = co_await API::createDirectoryJob(fp.fs, newPath, JobGroupType::newFolder, ref, true);
    JobStatusFetchOptions o;
    o.srcPath = parent->Path;
    o.dstPath = parent->Path;
    co_await track(id, {folderKey(remoteOf(parent), getParentPath(joinPath(parent->Path, name)))}, remoteOf(parent),
                   JobGroupType::newFolder, remoteOf(parent), o);
}

// False means one thing only: the server runs elsewhere. A cancelled dialog or missing pickers
// answer true, so true does not say that a file was sent.
QCoro::Task<bool> FileOperation::uploadFilesLocalRclone(JobStateLogNotifier* ref, FileItemPtr folder) {
    if (!serverRunsOnThisComputer())
        co_return false;
    // Holding a shared pointer keeps the pickers alive while the dialog is open, even if install()
    // replaces them meanwhile.
    const std::shared_ptr<FilePickers> p = FilePickers::instance();
    if (!p)
        co_return true;
    const QString start = SettingsController::instance().state().defaultUploadFolder;
    // The default folder is offered as the starting point only if it still exists as a directory;
    // otherwise an empty start folder is passed.
    const std::optional<QStringList> files =
        co_await p->pickFiles(QStringLiteral("Select files to upload"),
                              !start.isEmpty() && QFileInfo(start).isDir() ? start : QString());
    if (!files)
        co_return true;
    // Read after the picker has closed and once for the whole batch, so a change of the setting
    // midway does not split it.
    const bool show = SettingsController::instance().state().showUploadJobs;
    for (QString local : *files) {
        local.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString name = QFileInfo(local).fileName();
        // Each copy waits for the answer to the one before, unlike the batch in copyFileItems. The
        // local side is given as the root "/" plus the full path.
        const qint64 id = co_await API::copyFileJob(QStringLiteral("/"), local, remoteOf(folder),
                                                    folder->Path + QLatin1Char('/') + name, true,
                                                    JobGroupType::upload, ref);
        if (!show)
            continue;
        JobStatusFetchOptions o;
        o.srcPath = getParentPath(local);
        o.dstPath = folder->Path;
        co_await track(id, {folderKey(remoteOf(folder), folder->Path)}, remoteOf(folder), JobGroupType::upload,
                       QString(), o);
    }
    co_return true;
}

QCoro::Task<bool> FileOperation::downloadFilesLocalRclone(JobStateLogNotifier* ref, QList<FileItemPtr> items) {
    if (!serverRunsOnThisComputer())
        co_return false;
    QString destination = SettingsController::instance().state().defaultDownloadFolder;
    // An unset default, or one that is no longer a directory, falls back to the picker; a usable
    // default needs no pickers at all.
    if (destination.isEmpty() || !QFileInfo(destination).isDir()) {
        const std::shared_ptr<FilePickers> p = FilePickers::instance();
        if (!p)
            co_return true;
        const std::optional<QString> picked = co_await p->pickFolder(QString());
        if (!picked)
            co_return true;
        destination = *picked;
    }
    destination.replace(QLatin1Char('\\'), QLatin1Char('/'));
    appLogDebug(QStringLiteral("Selected directory: ") + destination);
    const bool show = SettingsController::instance().state().showDownloadJobs;
    for (const FileItemPtr& item : items) {
        // Adding the item's name gives a folder its own place: "docs" downloaded into "/data/dl"
        // goes to "/data/dl/docs" instead of spilling its contents into "dl".
        const QString to = destination + QLatin1Char('/') + item->Name;
        const qint64 id =
            item->IsDir ? co_await API::syncCopyJob(folderFs(remoteOf(item), item->Path), to, JobGroupType::download, ref)
                        : co_await API::copyFileJob(remoteOf(item), item->Path, QStringLiteral("/"), to, true,
                                                    JobGroupType::download, ref);
        if (!show)
            continue;
        JobStatusFetchOptions o;
        o.srcPath = parentPathOf(item);
        o.dstPath = to;
        co_await track(id, {QStringLiteral("/:") + destination}, QString(), JobGroupType::download, remoteOf(item), o);
    }
    co_return true;
}

// The result goes straight to the caller; this copy is not registered with the job monitor.
QCoro::Task<qint64> FileOperation::copyRemoteFileToLocal(JobStateLogNotifier* ref, FileItemPtr item, QString localPath) {
    if (!serverRunsOnThisComputer())
        co_return -1;
    co_return co_await API::copyFileJob(remoteOf(item), item->Path, QStringLiteral("/"), localPath, false,
                                        JobGroupType::copy, ref);
}

QCoro::Task<qint64> FileOperation::copyLocalFileToRemote(JobStateLogNotifier* ref, QString localPath, FileItemPtr folder) {
    if (!serverRunsOnThisComputer())
        co_return -1;
    // Only the file name is carried over: "/data/a.txt" sent to the folder "docs" becomes
    // "docs/a.txt", and plain "a.txt" at a root.
    const QString name = QFileInfo(localPath).fileName();
    const qint64 id = co_await API::copyFileJob(QStringLiteral("/"), localPath, remoteOf(folder),
                                                joinPath(folder->Path, name), true, JobGroupType::copy, ref);
    JobStatusFetchOptions o;
    o.srcPath = localPath;
    o.dstPath = folder->Path;
    co_await track(id, {folderKey(remoteOf(folder), folder->Path)}, remoteOf(folder), JobGroupType::copy, QString(), o);
    co_return id;
}
