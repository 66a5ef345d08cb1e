// A paste and a delete of many small files through the program. 20,000 files
// of one local folder are pasted into another by the program's copy of a
// selection (one rclone job per file, in turn, followed by the job monitor,
// the Transfer tab shown), then deleted the same way. Against each, the same
// work done by rclone alone in the same run on the same rclone: "sync/copy"
// of the folder, and "operations/delete" of the files of a copy of it.
// Beside them, the least any client of rclone needs for one job per file:
// one "operations/copyfile" (and "operations/deletefile") request per file
// and nothing else, at most as many at once as rclone's transfers (4), by a
// bare client on its own connections; its ratio to rclone's own work is the
// floor under the program's.
//
// Prints, for the paste and the delete:
//   RESULT paste_ratio              program time / rclone's time (goal <= 2)
//   RESULT paste_longest_stall_ms   the longest the event loop did not turn (goal <= 50)
//   RESULT paste_peak_rss_mb        the process's peak resident memory during it
//   RESULT paste_rss_kb_per_item    the peak's growth over the resident memory at
//                                   the paste's start, per item (goal <= 4)
// and the same as delete_*, and
//   RESULT paste_floor_ratio        the bare client's copy time / rclone's time
//   RESULT delete_floor_ratio       the same for the delete
//
// Also, for the paste:
//   RESULT paste_rc_calls_per_item  rc calls the program made per item (rclone
//                                   numbers every rc call as a job)
//   RESULT rclone_heap_ratio        rclone's heap after a GC once the paste has
//                                   ended, over the same after its own copy (goal <= 2)
//   RESULT rclone_heap_ratio_jobs_expired  the same once rclone has forgotten
//                                   the paste's rc calls (it keeps each a minute)
//   RESULT rclone_heap_floor_ratio  the same right after the bare client's
//                                   copy (its groups dropped): what one call
//                                   per item costs rclone at least
// The paste starts once rclone has forgotten the bare client's calls, so
// that its heap is the paste's own.
// With NUVORA_BENCH_HEAP_PROFILE set to a file, rclone's heap profile once
// the paste's jobs expired is written there (live objects by where made);
// and, with NUVORA_BENCH_CALLS_BY_KIND set (rclone then logs every call, which
// slows it: for counting only), the calls per item of each endpoint.
//
// The paste goes into a folder that an explorer tab on screen shows, in its
// list and, opened, in its folder tree (the folder is the tab's remote "data",
// an alias of rclone's data folder); the copy's sources are local files.
//   RESULT paste_tree_listings_per_item  the listings of that folder's
//                                   subfolders the tree made during the paste
//                                   and until it settled, per item (goal <= 0.01)
//
// NUVORA_BENCH_FILES changes the number of files (20,000 by default); with
// NUVORA_BENCH_NO_VIEW the jobs area and the explorer tab stay hidden.

#include "bench_support.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/components/folder_tree.h"
#include "view/explorer/explorer_list_view.h"
#include "view/explorer/explorer_tree_view.h"
#include "view/explorer/explorer_view.h"
#include "view/jobs/jobs_tab_bar_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until `done` holds or `ms` pass (looked at every 20 ms); false on time-out.
template <typename F>
bool spinUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The longest time between two turns of a 5 ms timer while it runs.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (now - m_last > m_longest) {
                m_longest = now - m_last;
                m_longestAt = m_last;
            }
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // When the longest stall began, in seconds from the start.
    double longestAt() const { return m_longestAt / 1e9; }
    double stop() {
        m_timer.stop();
        return std::max<double>(0.0, m_longest / 1e6 - m_timer.interval());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_longestAt = 0;
};

// Peak resident memory since the last reset, in MB (Linux).
double peakRssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
// Resident memory now, in MB (Linux).
double rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}
void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

int filesIn(const QString& dir) { return int(QDir(dir).entryList(QDir::Files).size()); }

QList<FileItemPtr> itemsOf(const FileItemPtr& parent, const QString& folder, int count) {
    QList<FileItemPtr> items;
    for (int i = 0; i < count; ++i) {
        auto f = FileItemPtr::create();
        f->IsDir = false;
        f->Remote = QStringLiteral("/");
        f->Name = QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        f->Path = folder + QLatin1Char('/') + f->Name;
        f->Parent = parent;
        items << f;
    }
    return items;
}

FileItemPtr localFolder(const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = QStringLiteral("/");
    f->Path = path;
    f->Name = path.section(QLatin1Char('/'), -1);
    return f;
}

struct Figures {
    double seconds = 0;
    double stallMs = 0;
    double stallAt = 0;
    double peakMb = 0;
    double startMb = 0; // resident at the start
};

// Runs `action` through the program until it is done and `done` holds.
template <typename Action, typename Done>
bool measure(Action action, Done done, Figures* out) {
    StallMeter stalls;
    resetPeakRss();
    out->startMb = rssMb();
    stalls.start();
    QElapsedTimer t;
    t.start();
    bool finished = false;
    action(&finished);
    const bool ok = spinUntil([&] { return finished && done() && JobStatusNotifier::instance().idle(); }, 3600000);
    out->seconds = t.elapsed() / 1000.0;
    out->stallMs = stalls.stop();
    out->stallAt = stalls.longestAt();
    out->peakMb = peakRssMb();
    return ok;
}

// Sends one request per body, at most `atOnce` under way, each sent once an
// earlier one has been answered; the time it took in seconds, or -1 when a
// request failed.
double oneRequestEach(const RcloneServer& server, const QString& endpoint, const QList<QJsonObject>& bodies,
                      int atOnce) {
    // One manager (and so one network thread and connection) per request under way.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    for (int i = 0; i < atOnce; ++i)
        managers.push_back(std::make_unique<QNetworkAccessManager>());
    QNetworkRequest request(QUrl(server.url() + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Basic " + (server.user() + QLatin1Char(':') + server.pass()).toUtf8().toBase64());
    qsizetype next = 0;
    qsizetype answered = 0;
    bool failed = false;
    QEventLoop loop;
    std::function<void(QNetworkAccessManager*)> sendNext = [&](QNetworkAccessManager* nam) {
        if (next >= bodies.size())
            return;
        QNetworkReply* reply = nam->post(request, QJsonDocument(bodies.at(next++)).toJson(QJsonDocument::Compact));
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, nam] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
                if (!failed)
                    std::fprintf(stderr, "%s failed: %s\n", qPrintable(endpoint), reply->readAll().constData());
                failed = true;
            }
            reply->deleteLater();
            if (++answered == bodies.size())
                loop.quit();
            else
                sendNext(nam);
        });
    };
    QElapsedTimer t;
    t.start();
    for (const auto& nam : managers)
        sendNext(nam.get());
    if (!bodies.isEmpty())
        loop.exec();
    return failed ? -1.0 : t.elapsed() / 1000.0;
}

// rclone's heap in use (core/memstats "HeapAlloc") right after a garbage
// collection (core/gc), in bytes; -1 when it did not say.
double rcloneHeap(const RcloneServer& server) {
    if (server.call(QStringLiteral("core/gc"), QJsonObject{}).status != 200) return -1;
    const auto stats = server.call(QStringLiteral("core/memstats"), QJsonObject{});
    return stats.status == 200 ? stats.body.value(QStringLiteral("HeapAlloc")).toDouble(-1) : -1;
}

// How many entries rclone lists under `key` in its answer to `endpoint`
// ("core/group-list" "groups", "job/list" "jobids").
qsizetype heldCount(const RcloneServer& server, const QString& endpoint, const QString& key) {
    return server.call(endpoint, QJsonObject{}).body.value(key).toArray().size();
}

// The number rclone gives a call of "rc/noop" made now (its
// "X-Rclone-Jobid"): every rc call is a job, numbered in turn, so this is
// its newest. A call that answers little: rclone keeps each answer as long
// as the job. -1 when it did not say.
qint64 newestJobId(const RcloneServer& server) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.url() + QStringLiteral("rc/noop")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization",
                         "Basic " + (server.user() + QLatin1Char(':') + server.pass()).toUtf8().toBase64());
    QNetworkReply* reply = nam.post(request, QByteArrayLiteral("{}"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const qint64 id = ok ? reply->rawHeader("X-Rclone-Jobid").toLongLong() : -1;
    reply->deleteLater();
    return id > 0 ? id : -1;
}

// rclone's heap profile as text, its live objects after a GC, by where they
// were made (Go's "debug/pprof/heap?debug=1"); empty when it does not answer.
QByteArray heapProfile(const RcloneServer& server) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.url() + QStringLiteral("debug/pprof/heap?debug=1&gc=1")));
    request.setRawHeader("Authorization",
                         "Basic " + (server.user() + QLatin1Char(':') + server.pass()).toUtf8().toBase64());
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// The size of rclone's log (rclone's -vv output) now.
qint64 logSize(const RcloneServer& server) { return QFileInfo(server.dir() + QStringLiteral("/rcd.out")).size(); }

// How many calls of each endpoint rclone's log tells from byte `from` to `to`
// ("rc: \"job/status\": with parameters ...").
QMap<QString, int> callsByKind(const RcloneServer& server, qint64 from, qint64 to) {
    QMap<QString, int> calls;
    QFile f(server.dir() + QStringLiteral("/rcd.out"));
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from)) return calls;
    const QByteArray text = f.read(to - from);
    static const QByteArray marker = "rc: \"";
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at < 0 || !line.contains("\": with parameters")) continue;
        const qsizetype start = at + marker.size();
        ++calls[QString::fromUtf8(line.mid(start, line.indexOf('"', start) - start))];
    }
    return calls;
}

// Waits (up to two minutes) until rclone has forgotten its job `id` and so
// every earlier one: "job/status" says "job not found". Only this one small
// call is asked each second.
bool waitUntilForgotten(const RcloneServer& server, qint64 id) {
    if (id <= 0) return false;
    for (int waited = 0; waited < 120; ++waited) {
        const auto status = server.call(QStringLiteral("job/status"), QJsonObject{{"jobid", id}});
        if (status.status == 500 &&
            status.body.value(QStringLiteral("error")).toString() == QLatin1String("job not found"))
            return true;
        spinUntil([] { return false; }, 1000);
    }
    return false;
}

// Drops every statistics group rclone holds (the bare client's thousands of
// jobs), so that what follows is measured on its own.
void dropAllGroups(const RcloneServer& server) {
    const auto list = server.call(QStringLiteral("core/group-list"), QJsonObject{});
    for (const QJsonValue& group : list.body.value(QStringLiteral("groups")).toArray())
        server.call(QStringLiteral("core/stats-delete"), QJsonObject{{"group", group.toString()}});
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::useMemoryTempFolder();
    const int files = qEnvironmentVariableIntValue("NUVORA_BENCH_FILES") > 0
                          ? qEnvironmentVariableIntValue("NUVORA_BENCH_FILES")
                          : 20000;
    QTemporaryDir db;
    DatabaseProvider::setDatabaseFolder(db.path());
    const bool byKind = !qEnvironmentVariableIsEmpty("NUVORA_BENCH_CALLS_BY_KIND");
    RcloneServer::Options options;
    if (byKind) options.extraArgs << QStringLiteral("-vv");
    RcloneServer server(options);
    if (!bench::startServer(server))
        return 1;
    rctest::selectServer(server, true);
    const QString data = QDir(server.dataDir()).absolutePath();
    const QString src = data + QStringLiteral("/src");
    for (int i = 0; i < files; ++i)
        if (!rctest::writeFile(src + QStringLiteral("/f%1.txt").arg(i, 5, 10, QLatin1Char('0')), "small file\n")) {
            std::fprintf(stderr, "cannot write the source folder\n");
            return 1;
        }

    // rclone alone: a copy of the folder, and a purge of that copy.
    QElapsedTimer t;
    t.start();
    const auto copied = server.call(QStringLiteral("sync/copy"),
                                    QJsonObject{{"srcFs", src}, {"dstFs", data + QStringLiteral("/reference")}});
    const double rcloneCopy = t.elapsed() / 1000.0;
    if (copied.status != 200 || filesIn(data + QStringLiteral("/reference")) != files) {
        std::fprintf(stderr, "rclone's own copy failed: %s\n", copied.raw.constData());
        return 1;
    }
    const double heapAfterCopy = rcloneHeap(server);
    t.restart();
    const auto purged =
        server.call(QStringLiteral("operations/delete"), QJsonObject{{"fs", data + QStringLiteral("/reference")}});
    const double rclonePurge = t.elapsed() / 1000.0;
    if (purged.status != 200) {
        std::fprintf(stderr, "rclone's own delete failed: %s\n", purged.raw.constData());
        return 1;
    }

    // The bare client: one request per file, rclone's transfers at once.
    const int transfers = 4;
    const QString floorDst = data + QStringLiteral("/floor");
    QList<QJsonObject> copies;
    QList<QJsonObject> deletions;
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0'));
        copies << QJsonObject{{"srcFs", src}, {"srcRemote", name}, {"dstFs", floorDst}, {"dstRemote", name}};
        deletions << QJsonObject{{"fs", floorDst}, {"remote", name}};
    }
    const double floorCopy = oneRequestEach(server, QStringLiteral("operations/copyfile"), copies, transfers);
    // What rclone holds for the bare client's copy (its groups dropped, its
    // calls still kept as jobs): the least the paste can leave.
    dropAllGroups(server);
    const double heapAfterFloorCopy = rcloneHeap(server);
    const double floorDelete = oneRequestEach(server, QStringLiteral("operations/deletefile"), deletions, transfers);
    if (floorCopy < 0 || floorDelete < 0 || filesIn(floorDst) != 0) {
        std::fprintf(stderr, "the bare client's copy or delete failed\n");
        return 1;
    }
    std::printf("bare client, one request per file, %d at once: copy %.1f s, delete %.1f s\n", transfers, floorCopy,
                floorDelete);
    std::printf("RESULT paste_floor_ratio %.2f\n", floorCopy / rcloneCopy);
    std::printf("RESULT delete_floor_ratio %.2f\n", floorDelete / rclonePurge);
    if (heapAfterCopy > 0 && heapAfterFloorCopy > 0)
        std::printf("RESULT rclone_heap_floor_ratio %.2f\n", heapAfterFloorCopy / heapAfterCopy);
    std::fflush(stdout);
    dropAllGroups(server);
    // rclone keeps every rc call as a job for a while after its end: the
    // paste is measured once the bare client's have gone.
    if (!waitUntilForgotten(server, newestJobId(server))) {
        std::fprintf(stderr, "rclone still knows the bare client's jobs\n");
        return 1;
    }

    // The program, with its Transfer tab on screen.
    JobsTabBarView jobs({});
    jobs.resize(900, 300);
    if (qEnvironmentVariableIsEmpty("NUVORA_BENCH_NO_VIEW"))
        jobs.show();
    JobStateLogNotifier& log = JobStateLogNotifier::instance();
    // What the explorer does with a published folder: it lets it go once it has listed it.
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    QSet<QString> letGo;
    QObject::connect(&monitor, &JobStatusNotifier::changed, &monitor, [&] {
        QSet<QString> published;
        for (const JobStatusItem& item : monitor.state())
            published.insert(item.path);
        letGo.intersect(published);
        for (const QString& path : published)
            if (!letGo.contains(path)) {
                letGo.insert(path);
                monitor.removePathAfterDelay(path);
            }
    });
    const QString dst = data + QStringLiteral("/pasted");
    QDir().mkpath(dst + QStringLiteral("/kept"));
    const FileItemPtr source = localFolder(src);
    const QList<FileItemPtr> items = itemsOf(source, src, files);

    // An explorer tab on the remote "data" (rclone's data folder) shows the
    // folder pasted into, in its list and opened in its tree. The tree's
    // listings of that folder are counted where it asks for them.
    const QJsonObject aliasParameters{{"remote", data}};
    const QJsonObject alias{{"name", "data"}, {"type", "alias"}, {"parameters", aliasParameters}};
    if (server.call(QStringLiteral("config/create"), alias).status != 200) {
        std::fprintf(stderr, "the remote \"data\" could not be made\n");
        return 1;
    }
    const RemoteItemPtr dataRemote = RemoteItemPtr::create(QStringLiteral("data"), QStringLiteral("alias"));
    dataRemote->path = QStringLiteral("pasted");
    ExplorerView tab(ExplorerViewLayout::horizontal, {dataRemote}, 0, 0, {}, {});
    tab.resize(900, 600);
    if (qEnvironmentVariableIsEmpty("NUVORA_BENCH_NO_VIEW"))
        tab.show();
    ExplorerTreeView* tree = tab.tree();
    int treeListings = 0;
    tree->model()->setLister([&treeListings](FileItemPtr folder, QPointer<API::CancelToken> cancel) {
        if (folder->Path == QLatin1String("pasted"))
            ++treeListings;
        return fetchChildFileItemsResult(std::move(folder), true, false, 3, false, std::move(cancel));
    });
    // The tab opens its tree down to its folder; the folder is then opened.
    FileItemPtr pastedNode;
    const auto pastedRow = [&] {
        for (const FileItemPtr& child : tree->childrenProvider(tree->rootFolders().first()))
            if (child->Path == QLatin1String("pasted"))
                pastedNode = child;
        return bool(pastedNode);
    };
    const bool opened = spinUntil(pastedRow, 60000) && (tree->loadTreeChildren(pastedNode, true), true) &&
                        spinUntil([&] {
                            return tree->model()->isListed(pastedNode) && !tree->model()->isLoading(pastedNode) &&
                                   tree->tree()->isItemExpanded(pastedNode) && !tab.list()->isLoading();
                        }, 60000);
    if (!opened) {
        std::fprintf(stderr, "the explorer tab did not show the folder\n");
        return 1;
    }
    const FileItemPtr target = tab.list()->currentFolder();
    const int treeListingsBefore = treeListings;

    Figures paste;
    const qint64 jobsBefore = newestJobId(server);
    const qint64 logBefore = logSize(server);
    const bool pasted = measure(
        [&](bool* finished) {
            [](JobStateLogNotifier* ref, QList<FileItemPtr> list, FileItemPtr into, bool* d) -> QCoro::Task<void> {
                co_await FileOperation::copyFileItems(ref, list, into);
                *d = true;
            }(&log, items, target, finished);
        },
        [&] { return true; }, &paste);
    const qint64 jobsAfter = newestJobId(server);
    const qint64 logAfter = logSize(server);
    const int pastedFiles = filesIn(dst);
    // The tree's listings of the folder, once none is asked for any more.
    spinUntil([&] { return !tree->isJobReloadPending(pastedNode) && !tree->model()->isLoading(pastedNode); }, 60000);
    const int pasteTreeListings = treeListings - treeListingsBefore;
    std::printf("paste: %d files in %.1f s (rclone's own copy %.1f s), longest stall from %.2f s\n", pastedFiles,
                paste.seconds, rcloneCopy, paste.stallAt);
    if (!pasted || pastedFiles != files) {
        std::fprintf(stderr, "the paste did not complete\n");
        return 1;
    }
    std::printf("RESULT paste_ratio %.2f\n", paste.seconds / rcloneCopy);
    std::printf("RESULT paste_longest_stall_ms %.1f\n", paste.stallMs);
    std::printf("RESULT paste_peak_rss_mb %.1f\n", paste.peakMb);
    std::printf("RESULT paste_rss_kb_per_item %.2f\n", (paste.peakMb - paste.startMb) * 1024.0 / files);
    std::printf("the tree listed the folder pasted into %d times\n", pasteTreeListings);
    std::printf("RESULT paste_tree_listings_per_item %.4f\n", double(pasteTreeListings) / files);
    // Between the two "rc/noop" calls: the program's calls only.
    if (jobsBefore > 0 && jobsAfter > jobsBefore)
        std::printf("RESULT paste_rc_calls_per_item %.2f\n", double(jobsAfter - jobsBefore - 1) / files);
    if (byKind) {
        const QMap<QString, int> calls = callsByKind(server, logBefore, logAfter);
        for (auto it = calls.cbegin(); it != calls.cend(); ++it)
            if (it.key() != QLatin1String("rc/noop") || it.value() > 1)
                std::printf("paste calls per item: %s %.2f\n", qPrintable(it.key()),
                            (it.value() - (it.key() == QLatin1String("rc/noop") ? 1 : 0)) / double(files));
    }
    std::fflush(stdout);
    const double heapAfterPaste = rcloneHeap(server);
    const QString groupList = QStringLiteral("core/group-list");
    const QString jobList = QStringLiteral("job/list");
    const qsizetype groupsHeld = heldCount(server, groupList, QStringLiteral("groups"));
    const qsizetype jobsHeld = heldCount(server, jobList, QStringLiteral("jobids"));
    std::printf("rclone holds %lld statistics groups and %lld jobs after the paste\n", qlonglong(groupsHeld),
                qlonglong(jobsHeld));
    const QJsonArray groupsNow = server.call(groupList, QJsonObject{}).body.value(QStringLiteral("groups")).toArray();
    QStringList someGroups;
    for (qsizetype i = 0; i < groupsNow.size() && i < 5; ++i) someGroups << groupsNow.at(i).toString();
    if (!someGroups.isEmpty()) std::printf("  among them: %s\n", qPrintable(someGroups.join(QStringLiteral(", "))));
    std::printf("rclone's heap after a GC: %.1f MB after its own copy, %.1f MB after the paste\n",
                heapAfterCopy / 1e6, heapAfterPaste / 1e6);
    if (heapAfterCopy > 0 && heapAfterPaste > 0)
        std::printf("RESULT rclone_heap_ratio %.2f\n", heapAfterPaste / heapAfterCopy);
    std::fflush(stdout);
    // rclone keeps every rc call as a job for a minute after its end (its
    // --rc-job-expire-duration): the same once they have gone.
    // (Asked about a call that answered little: a "job/list" answer lists
    // every job held, and rclone keeps that answer, and each status of it,
    // as long.)
    waitUntilForgotten(server, newestJobId(server));
    const double heapJobsExpired = rcloneHeap(server);
    std::printf("then rclone holds %lld statistics groups and %lld jobs\n",
                qlonglong(heldCount(server, groupList, QStringLiteral("groups"))),
                qlonglong(heldCount(server, jobList, QStringLiteral("jobids"))));
    std::printf("rclone's heap after a GC once the paste's jobs expired: %.1f MB\n", heapJobsExpired / 1e6);
    // NUVORA_BENCH_HEAP_PROFILE: where rclone's heap profile is written then.
    if (const QString profilePath = qEnvironmentVariable("NUVORA_BENCH_HEAP_PROFILE"); !profilePath.isEmpty()) {
        QFile profile(profilePath);
        if (!profile.open(QIODevice::WriteOnly) || profile.write(heapProfile(server)) <= 0)
            std::fprintf(stderr, "rclone's heap profile could not be written to %s\n", qPrintable(profilePath));
    }
    if (heapAfterCopy > 0 && heapJobsExpired > 0)
        std::printf("RESULT rclone_heap_ratio_jobs_expired %.2f\n", heapJobsExpired / heapAfterCopy);
    std::fflush(stdout);

    ItemsProgress::instance().dismissEnded();
    const QList<FileItemPtr> pastedItems = itemsOf(localFolder(dst), dst, files);
    Figures removal;
    const bool deleted = measure(
        [&](bool* finished) {
            [](JobStateLogNotifier* ref, QList<FileItemPtr> list, bool* d) -> QCoro::Task<void> {
                co_await FileOperation::deleteFileItems(ref, list);
                *d = true;
            }(&log, pastedItems, finished);
        },
        [&] { return filesIn(dst) == 0; }, &removal);
    std::printf("delete: %d files left after %.1f s (rclone's own delete %.1f s), longest stall from %.2f s\n",
                filesIn(dst), removal.seconds, rclonePurge, removal.stallAt);
    if (!deleted) {
        std::fprintf(stderr, "the delete did not complete\n");
        return 1;
    }
    std::printf("RESULT delete_ratio %.2f\n", removal.seconds / rclonePurge);
    std::printf("RESULT delete_longest_stall_ms %.1f\n", removal.stallMs);
    std::printf("RESULT delete_peak_rss_mb %.1f\n", removal.peakMb);
    std::fflush(stdout);
    ConnectionController::instance().replaceSelectionForTests({});
    DatabaseProvider::close();
    return 0;
}
