#include "controller/folder_comparator.h"

#include <QHash>
#include <QSet>
#include <deque>
#include <map>

namespace {
// Insertion-ordered map: a later value of a key replaces the earlier one but
// keeps its position.
template <typename V>
class OrderedMap {
public:
    void insert(const QString& key, V value) {
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            m_values[*it].second = std::move(value);
            return;
        }
        m_index.insert(key, m_values.size());
        m_values.append({key, std::move(value)});
    }
    bool contains(const QString& key) const { return m_index.contains(key); }
    V value(const QString& key) const { return m_values.at(m_index.value(key)).second; }
    const QList<std::pair<QString, V>>& entries() const { return m_values; }

private:
    QHash<QString, qsizetype> m_index;
    QList<std::pair<QString, V>> m_values;
};

QString childPath(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + QLatin1Char('/') + key;
}

CompactFileItemPtr baseFolderEntry(const std::optional<QString>& path) {
    if (!path)
        return {};
    return CompactFileItemPtr::create(*path, *path, true, -1, QString(), *path, QString());
}
} // namespace

// Starts folder listings ahead of the walk, in the order the walk will want
// them, with at most `window` started and not yet taken.
class ListingPrefetcher {
public:
    struct Request {
        int side;
        QString remote;
        QString path;
        QString key() const { return QString::number(side) + QLatin1Char('\n') + remote + QLatin1Char('\n') + path; }
    };

    explicit ListingPrefetcher(FolderComparator* owner) : m_owner(owner) {}

    // Puts the requests at the front of the queue, in their order.
    void hint(const QList<Request>& requests) {
        std::deque<Request> front;
        for (const Request& r : requests) {
            const QString k = r.key();
            if (m_started.count(k) || m_queued.contains(k))
                continue;
            m_queued.insert(k);
            front.push_back(r);
        }
        m_queue.insert(m_queue.begin(), front.begin(), front.end());
        pump();
    }

    QCoro::Task<FolderComparator::CompactListing> take(Request request) {
        const QString k = request.key();
        auto it = m_started.find(k);
        if (it == m_started.end()) {
            // A queued copy is skipped by pump once it is no longer marked queued.
            m_queued.remove(k);
            auto task = m_owner->fetchFileListResult(request.remote, request.path);
            pump();
            auto result = co_await std::move(task);
            co_return result;
        }
        auto task = std::move(it->second);
        m_started.erase(it);
        pump();
        auto result = co_await std::move(task);
        co_return result;
    }

private:
    void pump() {
        while (!m_owner->isStopped() && int(m_started.size()) < m_owner->m_maxParallel - 1 && !m_queue.empty()) {
            Request r = m_queue.front();
            m_queue.pop_front();
            const QString k = r.key();
            if (!m_queued.remove(k))
                continue;  // already taken directly
            m_started.emplace(k, m_owner->fetchFileListResult(r.remote, r.path));
        }
    }

    FolderComparator* m_owner;
    std::deque<Request> m_queue;
    QSet<QString> m_queued;
    std::map<QString, QCoro::Task<FolderComparator::CompactListing>> m_started;
};

FolderComparator::FolderComparator(QString srcRemote_, QString srcPath_, QString dstRemote_, QString dstPath_,
                                   Lister lister)
    : srcRemote(std::move(srcRemote_)), dstRemote(std::move(dstRemote_)), srcPath(std::move(srcPath_)),
      dstPath(std::move(dstPath_)), m_lister(std::move(lister)) {
    if (!m_lister) {
        m_lister = [](FileItemPtr folder) { return fetchChildFileItemsResult(std::move(folder), false); };
    }
    m_prefetch = std::make_shared<ListingPrefetcher>(this);
}

FolderComparator::~FolderComparator() = default;

void FolderComparator::setRemote(QString src, QString dst) {
    srcRemote = std::move(src);
    dstRemote = std::move(dst);
}

void FolderComparator::setFolderPath(QString src, QString dst) {
    srcPath = std::move(src);
    dstPath = std::move(dst);
}

void FolderComparator::reset() {
    m_stopped = false;
    m_listingErrors = 0;
    // Listings started for an earlier comparison are dropped (they finish unseen).
    m_prefetch = std::make_shared<ListingPrefetcher>(this);
}

void FolderComparator::stop() { m_stopped = true; }

void FolderComparator::setMaxParallelListings(int n) { m_maxParallel = std::max(1, n); }

QCoro::Task<FolderComparator::CompactListing> FolderComparator::fetchFileListResult(QString remote, QString path) {
    if (m_stopped)
        co_return CompactListing{};
    auto folder = FileItemPtr::create();
    folder->ID = QString();
    folder->IsDir = true;
    folder->Size = -1;
    folder->Remote = remote;
    folder->Path = path;
    Lister lister = m_lister;
    const FileListing listing = co_await lister(folder);
    CompactListing out;
    out.error = listing.error;
    out.items.reserve(listing.items.size());
    for (const FileItemPtr& f : listing.items) {
        out.items.append(CompactFileItemPtr::create(f->ID.value_or(f->Path), f->Name, f->IsDir, f->Size, f->ModTime,
                                                    f->Path, path));
    }
    co_return out;
}

QCoro::Task<QList<CompactFileItemPtr>> FolderComparator::fetchFileList(QString remote, QString path) {
    CompactListing listing = co_await fetchFileListResult(std::move(remote), std::move(path));
    co_return std::move(listing.items);
}

QString FolderComparator::relativeName(const QString& path, const QString& base) const {
    QString name = path;
    const qsizetype at = name.indexOf(base);
    if (!base.isEmpty() && at >= 0)
        name.remove(at, base.size());
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

QCoro::AsyncGenerator<QList<CompareItemPtr>> FolderComparator::compareFolders(std::optional<QString> leftPath,
                                                                              std::optional<QString> rightPath) {
    auto gen = compareLevel(leftPath, rightPath, baseFolderEntry(leftPath), baseFolderEntry(rightPath));
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
        co_yield *it;
}

QCoro::AsyncGenerator<QList<CompareItemPtr>> FolderComparator::compareLevel(std::optional<QString> leftPath,
                                                                            std::optional<QString> rightPath,
                                                                            CompactFileItemPtr leftFolder,
                                                                            CompactFileItemPtr rightFolder) {
    if (m_stopped)
        co_return;
    std::shared_ptr<ListingPrefetcher> prefetch = m_prefetch;
    {
        QList<ListingPrefetcher::Request> both;
        if (leftPath)
            both.append({0, srcRemote, *leftPath});
        if (rightPath)
            both.append({1, dstRemote, *rightPath});
        prefetch->hint(both);
    }
    CompactListing left;
    if (leftPath) {
        const ListingPrefetcher::Request r{0, srcRemote, *leftPath};
        left = co_await prefetch->take(r);
    }
    if (m_stopped)
        co_return;
    CompactListing right;
    if (rightPath) {
        const ListingPrefetcher::Request r{1, dstRemote, *rightPath};
        right = co_await prefetch->take(r);
    }
    if (m_stopped)
        co_return;

    if (left.error || right.error) {
        ++m_listingErrors;
        QStringList reasons;
        if (left.error)
            reasons.append(QStringLiteral("Left: ") + *left.error);
        if (right.error)
            reasons.append(QStringLiteral("Right: ") + *right.error);
        auto row = CompareItemPtr::create(leftFolder, rightFolder, true);
        row->listingError = reasons.join(QStringLiteral("; "));
        QList<CompareItemPtr> batch;
        batch.append(row);
        co_yield batch;
        co_return;
    }

    OrderedMap<CompactFileItemPtr> leftMap;
    for (const auto& e : left.items)
        leftMap.insert(e->ID, e);
    OrderedMap<CompactFileItemPtr> rightMap;
    for (const auto& e : right.items)
        rightMap.insert(e->ID, e);

    // Right files by name, in right-map order; left file names.
    QHash<QString, QList<CompactFileItemPtr>> rightFilesByName;
    for (const auto& [id, e] : rightMap.entries()) {
        if (!e->IsDir)
            rightFilesByName[e->Name].append(e);
    }
    QSet<QString> leftFileNames;
    for (const auto& [id, e] : leftMap.entries()) {
        if (!e->IsDir)
            leftFileNames.insert(e->Name);
    }

    QList<CompareItemPtr> fileRows;
    OrderedMap<CompactFileItemPtr> leftFolders;
    for (const auto& [id, l] : leftMap.entries()) {
        if (l->IsDir) {
            leftFolders.insert(l->Name, l);
            continue;
        }
        const auto match = rightFilesByName.constFind(l->Name);
        if (match == rightFilesByName.constEnd()) {
            fileRows.append(CompareItemPtr::create(l, CompactFileItemPtr(), false));
            continue;
        }
        CompactFileItemPtr differing;
        CompactFileItemPtr same;
        for (const auto& r : *match) {
            if (!differing && r->Size != l->Size)
                differing = r;
            if (!same && r->Size == l->Size)
                same = r;
        }
        if (differing)
            fileRows.append(CompareItemPtr::create(l, differing, false));
        if (same)
            fileRows.append(CompareItemPtr::create(l, same, false));
    }
    OrderedMap<CompactFileItemPtr> rightFolders;
    for (const auto& [id, r] : rightMap.entries()) {
        if (r->IsDir) {
            rightFolders.insert(r->Name, r);
            continue;
        }
        if (!leftFileNames.contains(r->Name))
            fileRows.append(CompareItemPtr::create(CompactFileItemPtr(), r, false));
    }

    // Folder keys: the left ones in order, then the right ones the left lacks.
    QStringList keys;
    for (const auto& [name, e] : leftFolders.entries())
        keys.append(name);
    for (const auto& [name, e] : rightFolders.entries()) {
        if (!leftFolders.contains(name))
            keys.append(name);
    }

    // Let the listings of the sub-folders start while the consumer works.
    if (!keys.isEmpty()) {
        QList<ListingPrefetcher::Request> next;
        for (const QString& key : keys) {
            if (leftFolders.contains(key))
                next.append({0, srcRemote, childPath(*leftPath, key)});
            if (rightFolders.contains(key))
                next.append({1, dstRemote, childPath(*rightPath, key)});
        }
        prefetch->hint(next);
    }

    if (!fileRows.isEmpty())
        co_yield fileRows;

    for (const QString& key : keys) {
        const bool hasLeft = leftFolders.contains(key);
        const bool hasRight = rightFolders.contains(key);
        CompactFileItemPtr l = hasLeft ? leftFolders.value(key) : CompactFileItemPtr();
        CompactFileItemPtr r = hasRight ? rightFolders.value(key) : CompactFileItemPtr();
        if (l)
            l->Name = relativeName(l->Path, srcPath);
        if (r)
            r->Name = relativeName(r->Path, dstPath);
        {
            QList<CompareItemPtr> batch;
            batch.append(CompareItemPtr::create(l, r, true));
            co_yield batch;
        }
        std::optional<QString> childLeft;
        if (hasLeft)
            childLeft = childPath(*leftPath, key);
        std::optional<QString> childRight;
        if (hasRight)
            childRight = childPath(*rightPath, key);
        auto gen = compareLevel(childLeft, childRight, l, r);
        for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
            co_yield *it;
    }
}
