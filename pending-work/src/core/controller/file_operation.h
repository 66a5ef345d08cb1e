#pragma once
// The explorer's file commands as rclone jobs: copy, move, delete, rename, new
// folder, upload from this computer and download to it, and the two single-file
// copies of the job manager. Each operation picks the endpoint by the item's
// kind, starts the job, and hands every started job (id 0 or more, never a
// negative one) to the job monitor with the folders it changes, so that the
// explorer reloads them when the job ends.

#include "model/file_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class JobStateLogNotifier;

// The native file and folder pickers. The window installs the real ones;
// tests install answers of their own.
class FilePickers {
public:
    virtual ~FilePickers() = default;
    // Several files of any type; nothing when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QString startFolder) = 0;
    // One folder; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) = 0;

    static void install(std::shared_ptr<FilePickers> pickers);
    static std::shared_ptr<FilePickers> instance();
};

// Whether the selected rclone server runs on this computer (the embedded
// connection, or an address on the loopback interface): only then are paths
// of this computer (pickers, dropped files) paths that rclone can open.
bool serverRunsOnThisComputer();

// Why a rename was not sent.
enum class RenameRefusal { none, emptyName, unchangedName, nameHasSlash, nameExists, checkFailed };

class FileOperation {
public:
    // The rclone path of a folder for the sync endpoints: a local root joined
    // to its path without ":" ("C:/" + "Users/ann" → "C:/Users/ann"), any
    // other remote as "remote:path".
    static QString folderFs(const QString& remote, const QString& path);
    // The job monitor's key of a folder: remote, ":" and path ("C:/:Users").
    static QString folderKey(const QString& remote, const QString& path);
    // An item's name inside a target folder (just the name at a root).
    static QString destinationPath(const FileItemPtr& target, const QString& name);

    // Copies each item into `target`; the job id of the last item's request.
    static QCoro::Task<qint64> copyFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items, FileItemPtr target);
    // Moves each item into `target`; a moved folder's emptied source is removed
    // after its own job, and the answer that comes last also registers the source folder.
    static QCoro::Task<void> moveFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items, FileItemPtr target);
    // Deletes each item; -1 (nothing sent) for an empty list, else the last answer's id.
    static QCoro::Task<qint64> deleteFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items);
    // Renames within the item's folder. Refused, with nothing sent, for an
    // empty or unchanged name, a name with "/", or a name another item of the
    // folder already has (asked of the server first).
    static QCoro::Task<RenameRefusal> renameFileItem(JobStateLogNotifier* ref, FileItemPtr item, QString newName);
    static QCoro::Task<void> createDirectory(JobStateLogNotifier* ref, FileItemPtr parent, QString name);
    // Files picked on this computer copied into `folder`. Not offered (false)
    // when the server runs elsewhere.
    static QCoro::Task<bool> uploadFilesLocalRclone(JobStateLogNotifier* ref, FileItemPtr folder);
    // The items copied into a folder of this computer (the default download
    // folder, else one picked). Not offered (false) when the server runs elsewhere.
    static QCoro::Task<bool> downloadFilesLocalRclone(JobStateLogNotifier* ref, QList<FileItemPtr> items);
    // One remote file to a local path, waited for: 0 on success, -1 on failure
    // (also, with nothing sent, when the server runs elsewhere).
    static QCoro::Task<qint64> copyRemoteFileToLocal(JobStateLogNotifier* ref, FileItemPtr item, QString localPath);
    // One local file into a remote folder; -1 when not sent.
    static QCoro::Task<qint64> copyLocalFileToRemote(JobStateLogNotifier* ref, QString localPath, FileItemPtr folder);
};
