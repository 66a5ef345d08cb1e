#pragma once
// The explorer's file commands as rclone jobs: copy, move, delete, rename, new
// folder, upload from this computer and download to it, and the two single-file
// copies of the job manager. Each operation picks the endpoint by the item's
// kind, starts the job, and hands every started job (id 0 or more, never a
// failed one) to the job monitor with the folders it changes, so that the
// explorer reloads them when the job ends. Nothing is shown to the user here:
// the rclone client logs failures, callers say what was refused.
//
// A copy, move or delete belongs to the rclone selected at its start (its
// address, credential and certificate switch taken then): its items, the
// removal of a moved folder's source and the following of its jobs go there,
// whatever connection is selected later. Once that rclone is gone (the
// program's own rclone ended, or no connection reaches that address any
// more), no further item is sent and the action ends stopped, as at a quit.

#include "controller/provider/job_status_notifier.h"
#include "model/file_item.h"
#include "model/job_group_type.h"

#include <functional>
#include <memory>
#include <optional>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QDateTime>
#include <QStringList>

class ClashAsker;
class JobStateLogNotifier;

// The native file and folder pickers. The window gives the real ones; tests
// give answers of their own.
class FilePickers {
public:
    virtual ~FilePickers() = default;
    // Several files of any type; nothing when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> pickFiles(QString title, QString startFolder) = 0;
    // One folder; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) = 0;
};

// Whom the file operations ask while files go between folders and this
// computer: the user, when names of a batch are in the destination already
// (none: nothing that clashes is sent), and the pickers of uploads and
// downloads (none: nothing is picked).
struct TransferAskers {
    std::shared_ptr<ClashAsker> clash;
    std::shared_ptr<FilePickers> pickers;
};

// Whether the selected rclone server runs on this computer (the embedded
// connection, or an address on the loopback interface): only then are paths
// of this computer (pickers, local files) paths that rclone can open.
bool serverRunsOnThisComputer();

// Why a rename was not sent.
enum class RenameRefusal {
    none, emptyName, unchangedName, nameHasSlash, nameExists, checkFailed, reservedName, controlCharacters,
    outerSpaces
};

// Why a name typed for a new or renamed item cannot be used.
enum class NameRefusal {
    none,
    empty,              // nothing but blanks
    reserved,           // ".", "..", or a part "." or ".." of a path
    controlCharacters,  // a line break, tab or other control character
    slash,              // a "/" where only one name may stand
    outerSpaces,        // a blank at the start or end of a name (or of a part of a path)
};

// Why items cannot be copied or moved as asked (nothing is sent then).
enum class TransferRefusal {
    none,
    rootMove,       // moving a remote's or disk's root would empty it
    localRootCopy,  // a whole local disk is not copied
};

// How an upload or a download from a picker ended. `nothingSent`: names
// clashed and the user cancelled, or the destination could not be checked
// (the user was told by the clash asker).
enum class LocalTransferOutcome { started, cancelled, serverElsewhere, nothingSent };

// How a copy or move that asks before replacing ended.
enum class TransferOutcome {
    sent,         // the requests went out
    allSkipped,   // every item's name was there and the user skipped them all
    nothingSent,  // refused, cancelled, or the destination could not be checked
};

// One job handed to the job monitor (what tests watch).
struct FileJobRegistration {
    qint64 jobId = -1;
    QStringList keys;
    QString dstFs;
    JobGroupType type = JobGroupType::none;
    QString srcFs;
    QString srcPath;
    QString dstPath;
    bool hasFinishAction = false;
    QDateTime startedAt;  // when the action began, for an action of many jobs; invalid: now
    // The keys of folders in which the job only adds, replaces or removes
    // files: their subfolders stay as they were.
    QStringList filesOnlyKeys;
};

class FileOperation {
public:
    // The rclone path of a folder for the sync endpoints: a local root joined
    // to its path without ":" ("C:/" + "Users/ann" → "C:/Users/ann"), any
    // other remote as "remote:path".
    static QString folderFs(const QString& remote, const QString& path);
    // The job monitor's key of a folder: remote, ":" and path ("C:/:Users").
    static QString folderKey(const QString& remote, const QString& path);
    // `name` inside the folder at `folderPath` (just the name at a root).
    static QString joinPath(const QString& folderPath, const QString& name);

    // Whether a typed text may be used as a name exactly as typed (nothing is
    // trimmed: blanks around a name are refused, never dropped).
    // `allowSlash`: the text may name a path of new folders ("a/b").
    static NameRefusal checkName(const QString& name, bool allowSlash);
    // Whether `item` is the root of its remote or disk.
    static bool isRoot(const FileItemPtr& item);
    // The name `item` gets inside a target folder: its own, or for a remote's
    // root a new folder named after the remote.
    static QString destinationName(const FileItemPtr& item);
    // Whether copying (`move` false) or moving these items is refused.
    static TransferRefusal transferRefusal(const QList<FileItemPtr>& items, bool move);

    // Copies each item into `target`, one job per item in list order, a
    // bounded number of them under way at once (rclone's number of transfers:
    // a job's turn ends when it has ended) and the progress shown as
    // ItemsProgress; the job id of the last item's request (-1 for an empty list, or when refused by
    // transferRefusal: nothing is sent then).
    static QCoro::Task<qint64> copyFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                             FileItemPtr target);
    // Moves each item into `target`, in turn as copyFileItems does (nothing when
    // transferRefusal refuses). A moved folder's
    // emptied source is removed after its own job; the answer that arrives last
    // also names the folder the items left.
    static QCoro::Task<void> moveFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                           FileItemPtr target);
    // The same under the names given (parallel to `items`; a null name: that
    // item is not sent). These replace whatever the target holds under a name.
    static QCoro::Task<qint64> copyFileItemsAs(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                               QStringList names, FileItemPtr target);
    static QCoro::Task<void> moveFileItemsAs(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                             QStringList names, FileItemPtr target);
    // The compare window's copy: `destination` names the folder to copy into
    // (Remote, Path) and, for a single source, the name it gets there (Name;
    // the source's own when empty).
    static QCoro::Task<qint64> copyToDestinationName(JobStateLogNotifier* ref, QList<FileItemPtr> sources,
                                                     FileItemPtr destination);
    // Copies (or moves) the items into `target` without replacing anything
    // unasked: the target is listed first, and when names of the batch are
    // there the user is asked once (`asker`) to replace, skip or keep both.
    static QCoro::Task<TransferOutcome> transferAsked(JobStateLogNotifier* ref, QList<FileItemPtr> items,
                                                      FileItemPtr target, bool move,
                                                      std::shared_ptr<ClashAsker> asker);
    // Deletes each item, in list order with a bounded number of requests
    // under way; -1 (nothing sent) for an empty list, else the id of the last
    // item's request. With several items, an item's turn lasts until rclone
    // has ended its job (its end is seen while rclone still knows the job).
    // One registration, with the ends seen: once the last item has had its
    // turn, or once the program quits (stopSending) with what was sent.
    static QCoro::Task<qint64> deleteFileItems(JobStateLogNotifier* ref, QList<FileItemPtr> items);
    // Renames within the item's folder. Refused, with nothing sent, for an
    // empty or unchanged name, a name refused by checkName, or a name another item of the
    // folder already has (asked of the server first): rclone would replace
    // that file, merge into that folder, or move the item into a subfolder.
    static QCoro::Task<RenameRefusal> renameFileItem(JobStateLogNotifier* ref, FileItemPtr item,
                                                     QString newName);
    // A new folder (or path of folders) `name` inside `parent`; nothing is sent
    // for a name that checkName refuses.
    static QCoro::Task<void> createDirectory(JobStateLogNotifier* ref, FileItemPtr parent, QString name);
    // Files picked on this computer copied into `folder`, in list order with a
    // bounded number of requests under way;
    // names the folder holds already are asked about first.
    static QCoro::Task<LocalTransferOutcome> uploadFilesLocalRclone(JobStateLogNotifier* ref,
                                                                    FileItemPtr folder, TransferAskers askers);
    // The items copied into a folder of this computer (the default download
    // folder when it exists, else one picked), in list order with a bounded
    // number of requests under way; names the
    // folder holds already are asked about first.
    static QCoro::Task<LocalTransferOutcome> downloadFilesLocalRclone(JobStateLogNotifier* ref,
                                                                      QList<FileItemPtr> items,
                                                                      TransferAskers askers);
    // One remote file to a local path, waited for: 0 on success, -1 on failure
    // (also, with nothing sent, when the server runs elsewhere).
    static QCoro::Task<qint64> copyRemoteFileToLocal(JobStateLogNotifier* ref, FileItemPtr item,
                                                     QString localPath);
    // One local file into a remote folder: the job id, -1 when not started.
    static QCoro::Task<qint64> copyLocalFileToRemote(JobStateLogNotifier* ref, QString localPath,
                                                     FileItemPtr folder);

    // The finish of a transfer that another window of the program started
    // and left to this one (it ended while rclone went on): what that
    // window's own finish would have done at the job's end (`end`), on the
    // rclone the transfer belongs to (`target`). A moved folder's emptied
    // source is removed only once the move succeeded (never while not every
    // file arrived); then the Log row of the end is written to `ref`.
    static JobFinishedCallback finishOfLeftTransfer(JobStateLogNotifier* ref, JobEndSteps end,
                                                    std::optional<API::Target> target);

    // The program quits: of the actions under way, no item not sent yet is
    // sent (the items already with rclone run on as quitting decides).
    static void stopSending();

    // Tests: sees every registration (before it reaches the job monitor).
    static void setRegistrationTap(std::function<void(const FileJobRegistration&)> tap);
};
