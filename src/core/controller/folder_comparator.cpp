#include "controller/folder_comparator.h"

#include "controller/api/api.h"
#include "controller/listing_parser.h"
#include "l10n/app_localizations.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QFutureInterface>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <deque>
#include <map>
#include <vector>

namespace {
// Insertion-ordered map: a later value of a key replaces the earlier one but
// keeps its position.
template <typename V>
class OrderedMap {
public:
    void reserve(qsizetype n) {
        m_index.reserve(n);
        m_values.reserve(n);
    }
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
    const V* find(const QString& key) const {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_values.at(*it).second;
    }
    const QList<std::pair<QString, V>>& entries() const { return m_values; }

private:
    QHash<QString, qsizetype> m_index;
    QList<std::pair<QString, V>> m_values;
};

QString childPath(const QString& path, const QString& name) {
    return path.isEmpty() ? name : path + QLatin1Char('/') + name;
}

CompactFileItemPtr baseFolderEntry(const std::optional<QString>& path) {
    if (!path)
        return {};
    return CompactFileItemPtr::create(*path, *path, true, -1, QString(), *path, QString());
}

// A folder's path relative to the comparison's base: the first occurrence of
// the base removed, then one leading "/".
QString relativeName(const QString& path, const QString& base) {
    QString name = path;
    const qsizetype at = name.indexOf(base);
    if (!base.isEmpty() && at >= 0)
        name.remove(at, base.size());
    if (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return name;
}

// An entry's ID as a hash key. IDs of one folder's entries mostly share a
// long beginning (the folder's path): only their ends and lengths are hashed.
struct IdKey {
    QStringView id;
    bool operator==(const IdKey& other) const { return id == other.id; }
};
size_t qHash(const IdKey& key, size_t seed = 0) {
    constexpr qsizetype kHashedEnd = 24;
    return qHash(key.id.right(kHashedEnd), seed) ^ size_t(key.id.size());
}

// One side's entries in listing order, a later entry of an ID already seen
// taking the earlier one's place.
QList<CompactFileItemPtr> uniqueById(const QList<CompactFileItemPtr>& items) {
    QHash<IdKey, qsizetype> at;
    at.reserve(items.size());
    // Almost always every ID is new: the list is then handed back as it is.
    qsizetype firstRepeat = -1;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype known = at.size();
        qsizetype& slot = at[IdKey{items[i]->ID}];
        if (at.size() == known) {
            firstRepeat = i;
            break;
        }
        slot = i;
    }
    if (firstRepeat < 0)
        return items;
    QList<CompactFileItemPtr> out = items.first(firstRepeat);
    for (qsizetype i = firstRepeat; i < items.size(); ++i) {
        const CompactFileItemPtr& e = items[i];
        const auto it = at.constFind(IdKey{e->ID});
        if (it != at.constEnd()) {
            out[*it] = e;
            continue;
        }
        at.insert(IdKey{e->ID}, out.size());
        out.append(e);
    }
    return out;
}

// A folder of one side; `listedName` is its name as listed (its Name becomes
// the relative path shown on the row).
struct SideFolder {
    CompactFileItemPtr entry;
    QString listedName;
};
} // namespace

// Pairs one level of the two sides: its file rows in order, and its folders
// (left ones in order, then the right ones the left lacks), each with the
// paths to list below it. Names pair by their composed form; each side keeps
// its own name and path.
FolderComparator::Level FolderComparator::pairLevel(const QList<CompactFileItemPtr>& leftItems,
                                                    const QList<CompactFileItemPtr>& rightItems,
                                                    const std::optional<QString>& leftPath,
                                                    const std::optional<QString>& rightPath, const QString& srcBase,
                                                    const QString& dstBase, bool leaveOutExcluded) {
    const QList<CompactFileItemPtr> left = uniqueById(leftItems);
    const QList<CompactFileItemPtr> right = uniqueById(rightItems);

    // Right files by key: the first index of each key, then a chain through
    // the later ones in right order.
    QList<QString> rightKeys(right.size());
    QHash<QString, qsizetype> rightFirst;
    rightFirst.reserve(right.size());
    std::vector<qsizetype> rightNext(size_t(right.size()), -1);
    std::vector<qsizetype> rightLast(size_t(right.size()), -1);
    for (qsizetype i = 0; i < right.size(); ++i) {
        if (right[i]->IsDir)
            continue;
        rightKeys[i] = pairingKey(right[i]->Name);
        auto it = rightFirst.find(rightKeys[i]);
        if (it == rightFirst.end()) {
            rightFirst.insert(rightKeys[i], i);
            rightLast[size_t(i)] = i;
        } else {
            const qsizetype first = *it;
            rightNext[size_t(rightLast[size_t(first)])] = i;
            rightLast[size_t(first)] = i;
        }
    }

    Level level;
    const auto addFileRow = [&](const CompactFileItemPtr& l, const CompactFileItemPtr& r) {
        if (leaveOutExcluded) {
            if (const int weight = leftOutWeight(l, r)) {
                level.leftOut += weight;
                return;
            }
        }
        level.fileRows.append(CompareItemPtr::create(l, r, false));
    };
    QSet<QString> leftFileKeys;
    leftFileKeys.reserve(left.size());
    OrderedMap<SideFolder> leftFolders;
    for (const CompactFileItemPtr& l : left) {
        const QString key = pairingKey(l->Name);
        if (l->IsDir) {
            leftFolders.insert(key, {l, l->Name});
            continue;
        }
        leftFileKeys.insert(key);
        const auto match = rightFirst.constFind(key);
        if (match == rightFirst.constEnd()) {
            addFileRow(l, CompactFileItemPtr());
            continue;
        }
        CompactFileItemPtr differing;
        CompactFileItemPtr same;
        for (qsizetype i = *match; i >= 0 && !(differing && same); i = rightNext[size_t(i)]) {
            const CompactFileItemPtr& r = right[i];
            if (!differing && r->Size != l->Size)
                differing = r;
            if (!same && r->Size == l->Size)
                same = r;
        }
        if (differing)
            addFileRow(l, differing);
        if (same)
            addFileRow(l, same);
    }
    OrderedMap<SideFolder> rightFolders;
    for (qsizetype i = 0; i < right.size(); ++i) {
        const CompactFileItemPtr& r = right[i];
        if (r->IsDir) {
            rightFolders.insert(pairingKey(r->Name), {r, r->Name});
            continue;
        }
        if (!leftFileKeys.contains(rightKeys[i]))
            addFileRow(CompactFileItemPtr(), r);
    }

    const auto add = [&](const SideFolder* l, const SideFolder* r) {
        FolderPair f;
        if (l) {
            f.left = l->entry;
            f.left->Name = relativeName(f.left->Path, srcBase);
            f.leftChild = childPath(*leftPath, l->listedName);
        }
        if (r) {
            f.right = r->entry;
            f.right->Name = relativeName(f.right->Path, dstBase);
            f.rightChild = childPath(*rightPath, r->listedName);
        }
        level.folders.append(std::move(f));
    };
    for (const auto& [key, l] : leftFolders.entries())
        add(&l, rightFolders.find(key));
    for (const auto& [key, r] : rightFolders.entries()) {
        if (!leftFolders.contains(key))
            add(nullptr, &r);
    }
    return level;
}

// Starts folder listings ahead of the walk, in the order the walk will want
// them. At most `m_maxParallel - 1` of them are under way at rclone at once,
// whether the walk has taken them yet or not: a listing that has come back
// frees its place at once, so rclone never waits for the walk to catch up.
// Listings that came back and wait for the walk are bounded too.
class ListingPrefetcher : public std::enable_shared_from_this<ListingPrefetcher> {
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
            auto task = m_owner->levelListing(request.side, request.remote, request.path);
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
    // Listings started ahead and not taken yet, back or not: a bound on what
    // waits in memory when the walk is slower than rclone.
    static constexpr int kHeldAhead = 64;

    void pump() {
        // A listing served from memory comes back while it is being started;
        // its own pump then only asks this loop to go round again.
        if (m_pumping) {
            m_pumpAgain = true;
            return;
        }
        m_pumping = true;
        do {
            m_pumpAgain = false;
            while (!m_owner->isStopped() && m_underWay < m_owner->m_maxParallel - 1 &&
                   int(m_started.size()) < kHeldAhead && !m_queue.empty()) {
                Request r = m_queue.front();
                m_queue.pop_front();
                const QString k = r.key();
                if (!m_queued.remove(k))
                    continue; // already taken directly
                ++m_underWay;
                QCoro::Task<FolderComparator::CompactListing> task = listAhead(std::move(r));
                m_started.emplace(k, std::move(task));
            }
        } while (m_pumpAgain);
        m_pumping = false;
    }

    QCoro::Task<FolderComparator::CompactListing> listAhead(Request r) {
        const std::weak_ptr<ListingPrefetcher> self = weak_from_this();
        QCoro::Task<FolderComparator::CompactListing> task = m_owner->levelListing(r.side, r.remote, r.path);
        FolderComparator::CompactListing listing = co_await std::move(task);
        if (const std::shared_ptr<ListingPrefetcher> alive = self.lock()) {
            --alive->m_underWay;
            alive->pump();
        }
        co_return listing;
    }

    FolderComparator* m_owner;
    std::deque<Request> m_queue;
    QSet<QString> m_queued;
    std::map<QString, QCoro::Task<FolderComparator::CompactListing>> m_started;
    int m_underWay = 0;
    bool m_pumping = false;
    bool m_pumpAgain = false;
};

FolderComparator::FolderComparator(QString srcRemote_, QString srcPath_, QString dstRemote_, QString dstPath_,
                                   Lister lister)
    : srcRemote(std::move(srcRemote_)), dstRemote(std::move(dstRemote_)), srcPath(std::move(srcPath_)),
      dstPath(std::move(dstPath_)), m_lister(std::move(lister)) {
    if (!m_lister) {
        m_lister = [](FileItemPtr folder) { return fetchChildFileItemsResult(std::move(folder), false); };
        m_subtreeLister = &FolderComparator::listSubtree;
        m_ownSubtreeLister = true;
    }
    m_prefetch = std::make_shared<ListingPrefetcher>(this);
}

void FolderComparator::setSubtreeLister(SubtreeLister lister) {
    m_subtreeLister = std::move(lister);
    m_ownSubtreeLister = false;
}

FolderComparator::~FolderComparator() { releaseSpentListings(); }

void FolderComparator::releaseListings(QList<CompactFileItemPtr>&& left, QList<CompactFileItemPtr>&& right) {
    constexpr qsizetype kBatchEntries = 25000;
    m_spentEntries += left.size() + right.size();
    m_spent.append(std::exchange(left, {}));
    m_spent.append(std::exchange(right, {}));
    if (m_spentEntries >= kBatchEntries)
        releaseSpentListings();
}

void FolderComparator::releaseSpentListings() {
    if (m_spent.isEmpty())
        return;
    QList<QList<CompactFileItemPtr>> spent = std::exchange(m_spent, {});
    m_spentEntries = 0;
    QThreadPool::globalInstance()->start([spent = std::move(spent)]() mutable { spent.clear(); });
}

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
    m_leftOut = 0;
    m_baseFailure.reset();
    // Listings started for an earlier comparison are dropped (they finish unseen).
    m_prefetch = std::make_shared<ListingPrefetcher>(this);
    for (auto& subtrees : m_subtrees)
        subtrees.clear();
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

namespace {
// Reading and pairing run on two threads of their own: enough to keep up with
// rclone, few enough that the window's thread is not crowded out when the
// machine is busy.
QThreadPool* workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

int segmentCount(const QString& relative) {
    return relative.isEmpty() ? 0 : int(relative.count(QLatin1Char('/'))) + 1;
}

// A path as rclone writes it back: no empty, "." or trailing segments.
QString cleanPath(const QString& path) {
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (!part.isEmpty() && part != QLatin1String("."))
            kept.append(part);
    }
    return (path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString()) + kept.join(QLatin1Char('/'));
}
} // namespace

int FolderComparator::leftOutWeight(const CompactFileItemPtr& left, const CompactFileItemPtr& right) {
    const CompactFileItemPtr& shownFirst = left ? left : right;
    if (!shownFirst || !shownFirst->isExcluded)
        return 0;
    return left && right && left->Name == right->Name ? 2 : 1;
}

void FolderComparator::markExcluded(const QList<CompactFileItemPtr>& entries, const EntryTest& test, int side) {
    for (const CompactFileItemPtr& e : entries)
        e->isExcluded = test(*e, side);
}

// A recursive listing under way or done; every level it covers waits for it.
struct FolderComparator::Subtree {
    QString root;
    int depth = 1;
    bool done = false;
    SubtreeListing result;
    QFutureInterface<void> ready;
};

QCoro::Task<void> FolderComparator::runSubtree(std::shared_ptr<Subtree> subtree, SubtreeLister lister, QString remote,
                                               int side, EntryTest test) {
    subtree->ready.reportStarted();
    FolderComparator::SubtreeListing result = co_await lister(remote, subtree->root, subtree->depth);
    if (test && !result.error && !result.entriesTested) {
        // Tested beside the window: the entries are ours alone until handed back.
        QFuture<SubtreeListing> work = QtConcurrent::run(workers(), [listing = std::move(result), test, side] {
            for (const QList<CompactFileItemPtr>& level : listing.levels)
                markExcluded(level, test, side);
            return listing;
        });
        SubtreeListing marked = co_await work;
        result = std::move(marked);
    }
    subtree->result = std::move(result);
    subtree->done = true;
    subtree->ready.reportFinished();
}


QCoro::Task<FolderComparator::CompactListing> FolderComparator::fetchSideLevel(int side, QString remote, QString path) {
    CompactListing listing = co_await fetchFileListResult(std::move(remote), std::move(path));
    if (m_entryTest)
        markExcluded(listing.items, m_entryTest, side);
    co_return listing;
}

QCoro::Task<FolderComparator::CompactListing> FolderComparator::levelListing(int side, QString remote, QString path) {
    if (m_stopped)
        co_return CompactListing{};
    const std::optional<QString>& base = m_basePaths[side];
    // The base folders are listed alone: their rows come first and at once.
    if (!m_subtreeLister || !base || path == *base) {
        CompactListing listing = co_await fetchSideLevel(side, remote, path);
        co_return listing;
    }
    // A recursive listing rooted at this folder or at one of its ancestors
    // below the base that reaches this deep.
    std::shared_ptr<Subtree> subtree;
    QString relative;
    QString at = path;
    for (int up = 0; up < kSubtreeDepth; ++up) {
        const auto it = m_subtrees[side].constFind(at);
        if (it != m_subtrees[side].constEnd()) {
            relative = at == path ? QString() : at.isEmpty() ? path : path.mid(at.size() + 1);
            if (segmentCount(relative) < (*it)->depth)
                subtree = *it;
            break;
        }
        if (at == *base || at.isEmpty())
            break;
        const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
        at = slash < 0 ? QString() : at.left(slash);
    }
    if (!subtree) {
        subtree = std::make_shared<Subtree>();
        subtree->root = path;
        subtree->depth = kSubtreeDepth;
        relative.clear();
        m_subtrees[side].insert(path, subtree);
        SubtreeLister lister = m_subtreeLister;
        if (m_ownSubtreeLister && m_entryTest) {
            // Tested on the worker that reads the answer: no second trip through the window's thread.
            lister = [test = m_entryTest, side](QString remote, QString root, int depth) {
                return listSubtreeTested(std::move(remote), std::move(root), depth, test, side);
            };
        }
        runSubtree(subtree, std::move(lister), remote, side, m_entryTest);
    }
    if (!subtree->done)
        co_await subtree->ready.future();
    if (m_stopped)
        co_return CompactListing{};
    if (subtree->result.error) {
        // Level by level instead: an unlistable folder is then found and
        // reported on its own.
        CompactListing listing = co_await fetchSideLevel(side, remote, path);
        co_return listing;
    }
    CompactListing out;
    out.items = subtree->result.levels.take(relative);
    co_return out;
}

FolderComparator::SubtreeListing FolderComparator::readSubtree(const QByteArray& body, const QString& root) {
    SubtreeListing out;
    QString error;
    bool unsupported = false;
    std::optional<QList<CompactFileItemPtr>> entries = readCompactListingEntries(body, &error, &unsupported);
    if (!entries) {
        out.error = error;
        return out;
    }
    // Entries' paths start with the root as rclone cleans it.
    const QString cleanRoot = cleanPath(root);
    const qsizetype skip = cleanRoot.isEmpty() ? 0 : cleanRoot.size() + 1;
    // rclone lists a folder's entries together: the folder of the entry
    // before is looked up again only when it changes, and its entries share
    // one parent path.
    QStringView lastFolder;
    QList<CompactFileItemPtr>* level = nullptr;
    QString parentPath;
    for (CompactFileItemPtr& e : *entries) {
        const QString& path = e->Path;
        if (skip > 0 && !(path.startsWith(cleanRoot) && path.size() > skip && path.at(skip - 1) == QLatin1Char('/'))) {
            out.levels.clear();
            out.error = QStringLiteral("An entry lies outside the listed folder: ") + path;
            return out;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QStringView folder = slash < skip ? QStringView() : QStringView(path).sliced(skip, slash - skip);
        if (!level || folder != lastFolder) {
            const QString name = folder.toString();
            level = &out.levels[name];
            parentPath = name.isEmpty() ? root : childPath(root, name);
            lastFolder = folder;
        }
        e->ParentPath = parentPath;
        level->append(std::move(e));
    }
    return out;
}

QCoro::Task<FolderComparator::SubtreeListing> FolderComparator::listSubtree(QString remote, QString root, int depth) {
    SubtreeListing out = co_await listSubtreeTested(std::move(remote), std::move(root), depth, EntryTest(), 0);
    co_return out;
}

QCoro::Task<FolderComparator::SubtreeListing> FolderComparator::listSubtreeTested(QString remote, QString root,
                                                                                  int depth, EntryTest test, int side) {
    SubtreeListing out;
    if (API::serverURL().isEmpty()) {
        out.error = AppLocalizations::current().reasonNoConnectionSelected();
        co_return out;
    }
    nlohmann::ordered_json body;
    body["fs"] = FileListingService::determineFs(remote).toStdString();
    body["remote"] = root.toStdString();
    body["opt"] = {{"recurse", true}, {"showOrigIDs", true}, {"noMimeType", true}};
    body["_config"] = {{"MaxDepth", depth}};
    API::Request request;
    request.url = QUrl(API::serverURL() + QStringLiteral("/operations/list"));
    request.headers = API::httpHeader();
    request.body = QByteArray::fromStdString(body.dump());
    request.timeoutMs = API::kNoTimeLimit;
    // Megabytes of answer: gathered on the network's own thread, never copied on the window's.
    const API::HttpResponse response = co_await API::sendBeside(std::move(request));
    if (!response.ok()) {
        out.error = response.answered() ? QStringLiteral("Failed to load file items: %1, %2").arg(response.statusCode).arg(root)
                                        : response.errorText;
        const auto answer = response.answered() ? response.json() : std::nullopt;
        const QString said = answer ? answer->value(QLatin1String("error")).toString().trimmed() : QString();
        if (!said.isEmpty())
            *out.error += QStringLiteral(": ") + said;
        co_return out;
    }
    // Large answers: read them beside the window, hand the levels back by value.
    QFuture<SubtreeListing> work = QtConcurrent::run(workers(), [answer = response.body, root, test, side] {
        SubtreeListing read = readSubtree(answer, root);
        if (test && !read.error) {
            for (const QList<CompactFileItemPtr>& level : std::as_const(read.levels))
                markExcluded(level, test, side);
            read.entriesTested = true;
        }
        return read;
    });
    SubtreeListing read = co_await work;
    co_return read;
}

QCoro::Task<FolderComparator::Level> FolderComparator::pairOnWorker(QList<CompactFileItemPtr> left,
                                                                    QList<CompactFileItemPtr> right,
                                                                    std::optional<QString> leftPath,
                                                                    std::optional<QString> rightPath, QString srcBase,
                                                                    QString dstBase, bool leaveOutExcluded) {
    QFuture<Level> work = QtConcurrent::run(workers(), [=] {
        return pairLevel(left, right, leftPath, rightPath, srcBase, dstBase, leaveOutExcluded);
    });
    Level level = co_await work;
    co_return level;
}

QCoro::AsyncGenerator<QList<CompareItemPtr>> FolderComparator::compareFolders(std::optional<QString> leftPath,
                                                                              std::optional<QString> rightPath) {
    m_basePaths[0] = leftPath;
    m_basePaths[1] = rightPath;
    m_baseFailure.reset();
    auto gen = compareLevel(leftPath, rightPath, baseFolderEntry(leftPath), baseFolderEntry(rightPath), true);
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
        co_yield *it;
    releaseSpentListings();
}

QCoro::AsyncGenerator<QList<CompareItemPtr>> FolderComparator::compareLevel(std::optional<QString> leftPath,
                                                                            std::optional<QString> rightPath,
                                                                            CompactFileItemPtr leftFolder,
                                                                            CompactFileItemPtr rightFolder,
                                                                            bool base) {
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
        if (base) {
            // A side whose chosen folder cannot be listed leaves nothing to
            // compare: the comparison fails with rclone's reason instead of
            // ending as a complete comparison of nothing.
            m_baseFailure = BaseFailure{left.error, right.error};
            co_return;
        }
        // The error row of a folder left out is left out too; its folder row was counted.
        if (m_entryTest && leftOutWeight(leftFolder, rightFolder))
            co_return;
        auto row = CompareItemPtr::create(leftFolder, rightFolder, true);
        row->listingError = reasons.join(QStringLiteral("; "));
        QList<CompareItemPtr> batch;
        batch.append(row);
        co_yield batch;
        co_return;
    }

    // Levels served from memory follow each other without a turn of the event
    // loop: give it one every few milliseconds so the window keeps turning.
    if (!m_sinceEventLoop.isValid() || m_sinceEventLoop.elapsed() >= kEventLoopEveryMs) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        m_sinceEventLoop.restart();
        if (m_stopped)
            co_return;
    }
    Level level;
    const bool leaveOut = bool(m_entryTest);
    if (left.items.size() + right.items.size() < kWorkerPairingEntries) {
        level = pairLevel(left.items, right.items, leftPath, rightPath, srcPath, dstPath, leaveOut);
    } else {
        // A large folder is paired beside the window; its entries are ours alone until handed back.
        QCoro::Task<Level> work = pairOnWorker(std::move(left.items), std::move(right.items), leftPath, rightPath,
                                               srcPath, dstPath, leaveOut);
        level = co_await work;
        if (m_stopped)
            co_return;
    }
    m_leftOut += level.leftOut;
    // The rows hold every entry they show: the listings are not needed below,
    // and entries of rows the consumer drops are then let go of with those rows.
    releaseListings(std::move(left.items), std::move(right.items));
    QList<CompareItemPtr> fileRows = std::move(level.fileRows);
    const QList<FolderPair> folders = std::move(level.folders);

    // Let the listings of the sub-folders start while the consumer works.
    if (!folders.isEmpty()) {
        QList<ListingPrefetcher::Request> next;
        for (const FolderPair& f : folders) {
            if (f.leftChild)
                next.append({0, srcRemote, *f.leftChild});
            if (f.rightChild)
                next.append({1, dstRemote, *f.rightChild});
        }
        prefetch->hint(next);
    }

    if (!fileRows.isEmpty())
        co_yield fileRows;

    for (const FolderPair& f : folders) {
        // A folder left out still has its entries compared: each is tested on its own.
        const int weight = leaveOut ? leftOutWeight(f.left, f.right) : 0;
        if (weight) {
            m_leftOut += weight;
        } else {
            QList<CompareItemPtr> batch;
            batch.append(CompareItemPtr::create(f.left, f.right, true));
            co_yield batch;
        }
        auto gen = compareLevel(f.leftChild, f.rightChild, f.left, f.right);
        for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
            co_yield *it;
    }
}
