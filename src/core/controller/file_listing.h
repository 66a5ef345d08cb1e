#pragma once
// The one place that asks rclone what a folder holds ("operations/list"), with
// a short-lived cache for callers that ask the same folder again and again, a
// retry schedule, and the folder test for a typed path ("operations/stat").

#include "model/file_item.h"
#include "model/remote_item.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace API {
class CancelToken;
}

// A listing and, when every attempt failed, why; so callers can tell a failed
// listing from an empty folder.
struct FileListing {
    QList<FileItemPtr> items;
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};

// Lists the children of `folder` (its Remote and Path). Each child's Remote is
// the folder's, its Parent the folder, and its ID its Path when rclone sent
// none. With useCache, a listing of the same remote, path and switches younger
// than 3 s is answered from the cache, and a fresh one goes into it. A failed
// attempt is repeated after 1 s, then after a wait doubled each time up to
// 5 s, for maxRetries attempts in all. `cancel` aborts the listing (its
// request, or the wait before the next attempt): it then fails at once and
// is not tried again.
QCoro::Task<FileListing> fetchChildFileItemsResult(FileItemPtr folder, bool dirsOnly, bool filesOnly = false,
                                                   int maxRetries = 3, bool useCache = false,
                                                   QPointer<API::CancelToken> cancel = {});
// The same, with every failure as an empty list.
QCoro::Task<QList<FileItemPtr>> fetchChildFileItems(FileItemPtr folder, bool dirsOnly, bool filesOnly = false,
                                                    int maxRetries = 3, bool useCache = false);

// The folder test with its outcome told apart: `folder` is the folder at `path`
// on `remoteName` (Remote set, no Parent); null with no `error` when the server
// says no folder is there; `error` when the question failed. One attempt.
struct FolderCheck {
    FileItemPtr folder;
    std::optional<QString> error;
};
QCoro::Task<FolderCheck> checkFolder(QString remoteName, QString path);
// The same, with a failure as null.
QCoro::Task<FileItemPtr> checkFolderExists(QString remoteName, QString path);

class FileListingService {
public:
    static constexpr qint64 kCacheLifetimeUs = 3'000'000;
    static constexpr qint64 kFirstWaitUs = 1'000'000;
    static constexpr qint64 kMaxWaitUs = 5'000'000;

    // The fs text rclone expects for a remote name: "/" and drive roots ("C:/")
    // unchanged, ":" appended unless already there, and ":/" for a dropbox
    // remote whose "dropbox_business" option is "true". `remote` is the remote
    // list's record of that name (null when it has none).
    static QString determineFs(const QString& remoteName, const RemoteItemPtr& remote);
    // As above, looking the name up in the process's remote list.
    static QString determineFs(const QString& remoteName);
    // {"showOrigIDs": true} plus "dirsOnly"/"filesOnly" only when on.
    static QJsonObject buildOptions(bool dirsOnly, bool filesOnly);
    // "<remote>:<path>:<dirsOnly>:<filesOnly>", e.g. "work::true:false".
    static QString cacheKey(const std::optional<QString>& remote, const QString& path, bool dirsOnly,
                            bool filesOnly);
    // The waits between attempts, in microseconds (maxRetries - 1 of them).
    static QList<qint64> retryWaits(int maxRetries);

    // Time, waits and cache timers, replaceable by tests.
    using Clock = std::function<QDateTime()>;
    using Waiter = std::function<QCoro::Task<void>(qint64 microseconds)>;
    using TimerStarter = std::function<void(qint64 microseconds, std::function<void()> onTimeout)>;
    static void setClock(Clock clock);
    static void setWaiter(Waiter waiter);
    static void setTimerStarter(TimerStarter starter);
    static void resetTiming();

    // The cache (process-wide).
    static bool cacheContains(const QString& key);
    static int cacheSize();
    static void clearCache();

    // Parses one "operations/list" answer body into the children of `folder`;
    // the reason in *error when the body has no readable "list".
    static std::optional<QList<FileItemPtr>> parseListing(const QByteArray& body, const FileItemPtr& folder,
                                                          QString* error);
};
