/*
 * Lists the folders of a remote through rclone's "operations/list" and looks up single folders
 * through "operations/stat". A listing first tries a short-lived cache, then posts its request
 * until an answer can be read, the attempts run out or it is cancelled; waits between attempts
 * double up to a cap. Each readable answer becomes file items tied to their folder, and is cached
 * when the caller uses the cache. Cache, clock, waiter and timer starter live in one process-wide
 * state that has no lock, so the parsing done on a worker thread must not touch it.
 */
#include "controller/file_listing.h"

#include "controller/api/api.h"
#include "controller/fetch_remote_list.h"
#include "l10n/app_localizations.h"
#include "controller/listing_parser.h"
#include "util/log.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace {
// The serial tells two entries stored under the same key apart, so that a removal timer can
// recognise the entry it was started for.
struct CacheEntry {
    QList<FileItemPtr> items;
    QDateTime timestamp;
    quint64 serial = 0;
};

// An empty clock, waiter or timer starter means the real one is used. Serials only grow, even when
// the cache is cleared, so none is given out twice.
struct ListingState {
    QHash<QString, CacheEntry> cache;
    quint64 nextSerial = 1;
    FileListingService::Clock clock;
    FileListingService::Waiter waiter;
    FileListingService::TimerStarter timerStarter;
};

ListingState& state() {
    static ListingState s;
    return s;
}

QDateTime now() {
    return state().clock ? state().clock() : QDateTime::currentDateTime();
}

// The timer lives in the coroutine's frame and so lasts until the wait ends. Microseconds are cut
// to whole milliseconds: 1500 becomes 1 and anything below 1000 becomes 0.
QCoro::Task<void> defaultWait(qint64 us) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(us / 1000));
    co_await timer;
}

QCoro::Task<void> wait(qint64 us) {
    if (state().waiter)
        return state().waiter(us);
    return defaultWait(us);
}

// The application object is the timer's context: the callback runs in its thread and is dropped
// once the application object is gone.
void startTimer(qint64 us, std::function<void()> onTimeout) {
    if (state().timerStarter) {
        state().timerStarter(us, std::move(onTimeout));
        return;
    }
    QTimer::singleShot(std::chrono::milliseconds(us / 1000), QCoreApplication::instance(), std::move(onTimeout));
}

// This is checked on reading as well because the removal timer may fire late. An age of 3000 ms
// gives 3000000, which is not above the limit, so the entry still counts; 3001 ms does not.
bool isExpired(const CacheEntry& entry) {
    // Valid up to and including exactly 3 seconds.
    return entry.timestamp.msecsTo(now()) * 1000 > FileListingService::kCacheLifetimeUs;
}

// Storing under a key that is present replaces the entry but leaves the older timer running.
// Stored at 0 s (serial 1) and again at 2 s (serial 2), the timer firing at 3 s finds serial 2 and
// leaves it; the one firing at 5 s removes it. Without the serial, the newer entry would go after
// one second.
void storeInCache(const QString& key, const QList<FileItemPtr>& items) {
    ListingState& s = state();
    const quint64 serial = s.nextSerial++;
    s.cache.insert(key, CacheEntry{items, now(), serial});
    startTimer(FileListingService::kCacheLifetimeUs, [key, serial] {
        auto it = state().cache.find(key);
        if (it != state().cache.end() && it->serial == serial)
            state().cache.erase(it);
    });
}

// Answers this large (some thousands of entries) are read on a worker thread,
// so the window keeps turning while a big folder is read. The records go back
// by value; nothing else is shared.
constexpr qsizetype kWorkerParseBytes = 256 * 1024;

// Only a missing `items` means failure; an empty list is a folder with nothing in it. `error`
// counts only in the failed case, since the quick reader may have been given it before the general
// one succeeded.
struct ParsedListing {
    std::optional<QList<FileItemPtr>> items;
    QString error;
};

ParsedListing parseNow(const QByteArray& body, const FileItemPtr& folder) {
    ParsedListing p;
    p.items = FileListingService::parseListing(body, folder, &p.error);
    return p;
}

// The arguments are taken by value because the coroutine may be suspended while the worker reads
// them. A body of 262143 bytes is still parsed in place; one of 262144 goes to the worker.
QCoro::Task<ParsedListing> parse(QByteArray body, FileItemPtr folder) {
    if (body.size() < kWorkerParseBytes)
        co_return parseNow(body, folder);
    // Named steps: g++ 12 mishandles "co_return co_await" on a temporary.
    QFuture<ParsedListing> work = QtConcurrent::run([body, folder] { return parseNow(body, folder); });
    ParsedListing parsed = co_await work;
    co_return parsed;
}

// `maxRetries` is the total number of attempts, the first included. A failed connection, a status
// other than 200 and an unreadable body are all tried again alike; only cancelling ends the loop
// early. After the last attempt the most recent error is returned.
QCoro::Task<FileListing> retryRequest(QUrl url, QByteArray body, QList<API::Header> headers, FileItemPtr folder,
                                      int maxRetries, std::optional<QString> cacheKey,
                                      QPointer<API::CancelToken> cancel) {
    int count = 0;
    qint64 waitUs = FileListingService::kFirstWaitUs;
    QString lastError = QStringLiteral("No attempt was made");
    // The pointer becomes null when the token is deleted, which would look the same as no token
    // given. Remembering at the start that there was one lets a deleted token count as cancelled.
    const bool cancellable = !cancel.isNull();
    const auto cancelled = [&cancel, cancellable] { return cancellable && (!cancel || cancel->isCancelled()); };
    while (count < maxRetries) {
        API::Request request;
        request.url = url;
        request.headers = headers;
        request.body = body;
        request.timeoutMs = API::kNoTimeLimit;
        request.cancel = cancel;
        // A folder's answer can be tens of megabytes: it is gathered beside
        // the window's thread, which only takes the finished body.
        const API::HttpResponse response = co_await API::sendBeside(std::move(request));
        // The token is looked at too, because it may be cancelled after the request has finished:
        // that answer is then dropped and not cached.
        if (response.error == API::ErrorKind::cancelled || cancelled()) {
            appLogDebug(QStringLiteral("fetchChildFileItems - Listing cancelled: ") + folder->Path);
            co_return FileListing{{}, QStringLiteral("Listing cancelled")};
        }
        QString error;
        if (!response.answered()) {
            error = response.errorText;
        } else if (response.statusCode != 200) {
            appLogDebug(QStringLiteral("responseString: ") + QString::fromUtf8(response.body));
            error = QStringLiteral("Failed to load file items: ") + QString::number(response.statusCode);
            if (!folder->Path.isEmpty())
                error += QStringLiteral(", ") + folder->Path;
            // rclone's own reason ("couldn't connect SSH: …"), which the user can act on.
            const auto answer = response.json();
            // A body that is no JSON, or whose "error" is missing or not text, gives an empty
            // string and adds nothing. For status 500, path "docs" and the reason "directory not
            // found" the message is "Failed to load file items: 500, docs: directory not found".
            const QString said = answer ? answer->value(QLatin1String("error")).toString().trimmed() : QString();
            if (!said.isEmpty())
                error += QStringLiteral(": ") + said;
        } else {
            ParsedListing parsed = co_await parse(response.body, folder);
            if (parsed.items) {
                // The list must be stored before the return below moves it out, or the cache would
                // not get the items.
                if (cacheKey)
                    storeInCache(*cacheKey, *parsed.items);
                co_return FileListing{std::move(*parsed.items), std::nullopt};
            }
            error = parsed.error;
        }
        appLogDebug(QStringLiteral("fetchChildFileItems - An error occurred: ") + error);
        lastError = error;
        ++count;
        // Leaving before the wait lets the last failure be reported without a further delay.
        if (count >= maxRetries)
            break;
        co_await wait(waitUs);
        // Cancelling does not cut the wait short; it is noticed here, before another request is
        // sent.
        if (cancelled()) {
            appLogDebug(QStringLiteral("fetchChildFileItems - Listing cancelled: ") + folder->Path);
            co_return FileListing{{}, QStringLiteral("Listing cancelled")};
        }
        waitUs = std::min(waitUs * 2, FileListingService::kMaxWaitUs);
    }
    co_return FileListing{{}, lastError};
}
} // namespace

// Turns a remote's name into the "fs" value rclone expects: "gdrive" becomes "gdrive:", while
// "gdrive:", "/" and "C:/" stay as they are. A Dropbox remote with the business option set to
// "true" gets a slash as well, so "box" becomes "box:/". A null `remote` only skips that last
// step.
QString FileListingService::determineFs(const QString& remoteName, const RemoteItemPtr& remote) {
    QString fs = remoteName;
    const bool driveRoot = remoteName.size() == 3 && remoteName.at(1) == QLatin1Char(':')
                           && remoteName.at(2) == QLatin1Char('/');
    if (remoteName != QLatin1String("/") && !driveRoot && !remoteName.endsWith(QLatin1Char(':')))
        fs += QLatin1Char(':');
    if (remote && remote->type == QLatin1String("dropbox")
        && remote->getOption(QStringLiteral("dropbox_business")).toString() == QLatin1String("true"))
        fs += QLatin1Char('/');
    return fs;
}

// The lookup needs the exact name in the loaded remote list. A remote not found there is treated
// as one without special options.
QString FileListingService::determineFs(const QString& remoteName) {
    return determineFs(remoteName, FetchRemoteList::instance().getRemoteItem(remoteName));
}

// A flag is present only when it is set. fetchChildFileItemsResult writes the same options itself,
// so a change here has to be made there too.
QJsonObject FileListingService::buildOptions(bool dirsOnly, bool filesOnly) {
    QJsonObject o{{QStringLiteral("showOrigIDs"), true}};
    if (dirsOnly)
        o.insert(QStringLiteral("dirsOnly"), true);
    if (filesOnly)
        o.insert(QStringLiteral("filesOnly"), true);
    return o;
}

// The flags are part of the key because they change what is listed: "gdrive", "docs" and dirsOnly
// give "gdrive:docs:true:false", apart from the full listing's "gdrive:docs:false:false".
QString FileListingService::cacheKey(const std::optional<QString>& remote, const QString& path, bool dirsOnly,
                                     bool filesOnly) {
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return remote.value_or(QString()) + QLatin1Char(':') + path + QLatin1Char(':') + flag(dirsOnly)
           + QLatin1Char(':') + flag(filesOnly);
}

// Follows the same doubling and cap as retryRequest and must be kept in step with it. There is one
// wait fewer than attempts: four attempts give w, 2w and 4w, capped, and one or none gives an
// empty list.
QList<qint64> FileListingService::retryWaits(int maxRetries) {
    QList<qint64> waits;
    qint64 w = kFirstWaitUs;
    for (int i = 1; i < maxRetries; ++i) {
        waits.append(w);
        w = std::min(w * 2, kMaxWaitUs);
    }
    return waits;
}

void FileListingService::setClock(Clock clock) { state().clock = std::move(clock); }
void FileListingService::setWaiter(Waiter waiter) { state().waiter = std::move(waiter); }
void FileListingService::setTimerStarter(TimerStarter starter) { state().timerStarter = std::move(starter); }
// Only the timing goes back to the real one; cached entries and timers already started stay.
void FileListingService::resetTiming() {
    state().clock = {};
    state().waiter = {};
    state().timerStarter = {};
}

// Age is not checked here, so an expired entry counts until its timer removes it.
bool FileListingService::cacheContains(const QString& key) { return state().cache.contains(key); }
int FileListingService::cacheSize() { return int(state().cache.size()); }
// Timers still pending do no harm: they find no entry, or a newer one with another serial.
void FileListingService::clearCache() { state().cache.clear(); }

namespace {
// The general path: a JSON document, each entry read by FileItem::fromJson.
std::optional<QList<FileItemPtr>> parseWithDocument(const QByteArray& body, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("The answer is not a JSON object: ") + parseError.errorString();
        return std::nullopt;
    }
    // A missing "list" or one of another kind is an error, while an empty array is a valid, empty
    // folder.
    const QJsonValue listValue = doc.object().value(QStringLiteral("list"));
    if (!listValue.isArray()) {
        *error = QStringLiteral("The answer has no \"list\" array");
        return std::nullopt;
    }
    const QJsonArray list = listValue.toArray();
    QList<FileItemPtr> items;
    items.reserve(list.size());
    // One unreadable entry fails the whole answer, so that an incomplete list is not taken for the
    // full folder.
    for (const QJsonValue& v : list) {
        if (!v.isObject()) {
            *error = QStringLiteral("A \"list\" entry is not an object");
            return std::nullopt;
        }
        QString entryError;
        FileItemPtr item = FileItem::fromJson(v.toObject(), &entryError);
        if (!item) {
            *error = QStringLiteral("A \"list\" entry cannot be read: ") + entryError;
            return std::nullopt;
        }
        items.append(std::move(item));
    }
    return items;
}
} // namespace

// Both readers yield bare entries; the loop at the end ties them to `folder`. Neither `folder` nor
// `error` may be null. This also runs on a worker thread, so it must keep away from the cache.
std::optional<QList<FileItemPtr>> FileListingService::parseListing(const QByteArray& body, const FileItemPtr& folder,
                                                                   QString* error) {
    bool unsupported = false;
    std::optional<QList<FileItemPtr>> items = readListingEntries(body, error, &unsupported);
    // The direct reader is only quicker: whatever it does not take, the
    // general reader judges (it has the last word on what is readable).
    if (!items)
        items = parseWithDocument(body, error);
    if (!items)
        return std::nullopt;
    for (FileItemPtr& item : *items) {
        // rclone does not give an ID for every entry; the path stands in, so that each item has
        // one.
        if (!item->ID)
            item->ID = item->Path;
        item->Remote = folder->Remote;
        item->Parent = folder;
    }
    return items;
}

// The cache is asked before the remote and the server are checked, so a fresh entry answers even
// when no connection is selected or `maxRetries` is 0.
QCoro::Task<FileListing> fetchChildFileItemsResult(FileItemPtr folder, bool dirsOnly, bool filesOnly, int maxRetries,
                                                   bool useCache, QPointer<API::CancelToken> cancel) {
    if (!folder)
        co_return FileListing{{}, AppLocalizations::current().reasonNoFolderToList()};
    // Stays empty when the cache is not to be used, which also keeps retryRequest from storing the
    // answer.
    std::optional<QString> key;
    if (useCache) {
        key = FileListingService::cacheKey(folder->Remote, folder->Path, dirsOnly, filesOnly);
        const auto it = state().cache.constFind(*key);
        // An expired entry is passed over, not removed; a successful request replaces it. A hit
        // returns items whose Parent is the folder object of the call that loaded them.
        if (it != state().cache.constEnd() && !isExpired(*it))
            co_return FileListing{it->items, std::nullopt};
    }
    if (!folder->Remote)
        co_return FileListing{{}, AppLocalizations::current().reasonFolderHasNoRemote()};
    if (API::serverURL().isEmpty())
        co_return FileListing{{}, AppLocalizations::current().reasonNoConnectionSelected()};
    const QUrl url(API::serverURL() + QStringLiteral("/operations/list"));
    nlohmann::ordered_json body;
    body["fs"] = FileListingService::determineFs(*folder->Remote).toStdString();
    body["remote"] = folder->Path.toStdString();
    nlohmann::ordered_json opt;
    opt["showOrigIDs"] = true;
    if (dirsOnly)
        opt["dirsOnly"] = true;
    if (filesOnly)
        opt["filesOnly"] = true;
    body["opt"] = opt;
    const QByteArray encoded = QByteArray::fromStdString(body.dump());
    if (maxRetries <= 0)
        co_return FileListing{{}, QStringLiteral("No attempt was made")};
    // Address, body and headers are fixed here for all attempts: selecting another server during a
    // wait does not redirect a running listing.
    FileListing result = co_await retryRequest(url, encoded, API::httpHeader(), folder, maxRetries, key, cancel);
    co_return result;
}

// Drops the reason of a failure, so a failed listing and an empty folder look the same;
// fetchChildFileItemsResult tells them apart.
QCoro::Task<QList<FileItemPtr>> fetchChildFileItems(FileItemPtr folder, bool dirsOnly, bool filesOnly, int maxRetries,
                                                    bool useCache) {
    FileListing result = co_await fetchChildFileItemsResult(folder, dirsOnly, filesOnly, maxRetries, useCache);
    co_return std::move(result.items);
}

// Has three results: `folder` set when it exists, `error` set when that could not be found out,
// and neither when the path is missing or is a file. It makes one attempt and does not use the
// cache.
QCoro::Task<FolderCheck> checkFolder(QString remoteName, QString path) {
    FolderCheck out;
    if (API::serverURL().isEmpty()) {
        out.error = QStringLiteral("no server is selected");
        co_return out;
    }
    nlohmann::ordered_json body;
    body["fs"] = FileListingService::determineFs(remoteName).toStdString();
    body["remote"] = path.toStdString();
    nlohmann::ordered_json opt;
    opt["showOrigIDs"] = true;
    opt["dirsOnly"] = true;
    body["opt"] = opt;
    API::Request request;
    request.url = QUrl(API::serverURL() + QStringLiteral("/operations/stat"));
    request.headers = API::httpHeader();
    request.body = QByteArray::fromStdString(body.dump());
    request.timeoutMs = API::kNoTimeLimit;
    const API::HttpResponse response = co_await API::send(std::move(request));
    if (!response.ok()) {
        out.error = response.answered() ? QStringLiteral("status ") + QString::number(response.statusCode)
                                        : response.errorText;
        co_return out;
    }
    const auto json = response.json();
    if (!json) {
        out.error = QStringLiteral("the answer is not a JSON object");
        co_return out;
    }
    // rclone answers a missing path with a null "item".
    const QJsonValue item = json->value(QStringLiteral("item"));
    if (!item.isObject())
        co_return out;
    FileItemPtr result = FileItem::fromJson(item.toObject());
    if (!result) {
        out.error = QStringLiteral("the item cannot be read");
        co_return out;
    }
    if (!result->IsDir)
        co_return out;
    if (!result->ID)
        result->ID = path;
    result->Remote = remoteName;
    out.folder = result;
    co_return out;
}

// Null covers a missing folder, a file and a failed request alike; checkFolder is the one to call
// when the difference matters.
QCoro::Task<FileItemPtr> checkFolderExists(QString remoteName, QString path) {
    const FolderCheck check = co_await checkFolder(std::move(remoteName), std::move(path));
    co_return check.folder;
}
