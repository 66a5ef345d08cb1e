// How soon a finished file action reaches the list, and how often a long job
// is polled. First: 20 renames in a folder of 1,000 files through the real
// rename command and the program's job monitor; for each, the time from the
// new name being on disk to a listing of the folder (made, as the explorer
// does, when the monitor publishes the folder) that shows it. Prints the
// median as action_latency_ms. Second: one copy slowed to last a minute,
// followed by the monitor; rclone's own debug log counts the "job/status"
// requests it received for that job (polls_per_job_minute) and its
// "core/stats" requests (stats_per_job_minute), and every call it received
// while the copy ran, whatever it asked (rc_calls_per_second_one_copy).
//
// NUVORA_BENCH_PART=1 or 2 runs one part only.

#include "bench_support.h"
#include "controller/api/api.h"
#include "controller/api/api_files.h"
#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "controller/file_operation.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kFiles = 1000;
constexpr int kRenames = 20;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

FileItemPtr folderItem(const QString& remote, const QString& path) {
    auto f = FileItemPtr::create();
    f->IsDir = true;
    f->Remote = remote;
    f->Path = path;
    f->Name = path.section(QLatin1Char('/'), -1);
    return f;
}

// Spins the event loop until `done` holds or `ms` pass; false on time-out.
template <typename F>
bool spinUntil(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// First: the renames.
int renameLatency(RcloneServer& server, const QString& work) {
    const QString dir = work + QStringLiteral("/many");
    for (int i = 0; i < kFiles; ++i) {
        if (!rctest::writeFile(dir + QStringLiteral("/file_%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x")) {
            std::fprintf(stderr, "cannot write the folder\n");
            return 1;
        }
    }
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    JobStateLogNotifier log;
    const FileItemPtr parent = folderItem(QStringLiteral("work"), QStringLiteral("many"));
    const QString key = FileOperation::folderKey(QStringLiteral("work"), QStringLiteral("many"));

    // What the explorer does with a published folder: list it again, then let it go.
    QString expected;
    qint64 shownAt = -1;
    QElapsedTimer clock;
    clock.start();
    bool listing = false;
    QObject scope;
    QObject::connect(&monitor, &JobStatusNotifier::changed, &scope, [&] {
        bool published = false;
        for (const JobStatusItem& item : monitor.state())
            published = published || item.path == key;
        if (!published || listing)
            return;
        listing = true;
        monitor.removePathAfterDelay(key);
        [](FileItemPtr folder, QString want, qint64* at, QElapsedTimer* c, bool* busy) -> QCoro::Task<void> {
            const QList<FileItemPtr> items = co_await fetchChildFileItems(folder, false);
            for (const FileItemPtr& f : items)
                if (f->Name == want && *at < 0)
                    *at = c->nsecsElapsed();
            *busy = false;
        }(parent, expected, &shownAt, &clock, &listing);
    });

    QList<double> latencies;
    for (int i = 0; i < kRenames; ++i) {
        const QString oldName = QStringLiteral("file_%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        const QString newName = QStringLiteral("renamed_%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        auto item = FileItemPtr::create();
        item->IsDir = false;
        item->Remote = QStringLiteral("work");
        item->Name = oldName;
        item->Path = QStringLiteral("many/") + oldName;
        item->Parent = parent;
        expected = newName;
        shownAt = -1;
        bool sent = false;
        [](JobStateLogNotifier* ref, FileItemPtr it, QString name, bool* done) -> QCoro::Task<void> {
            co_await FileOperation::renameFileItem(ref, it, name);
            *done = true;
        }(&log, item, newName, &sent);
        // On disk: seen by polling the file system as closely as the loop allows.
        const QString onDiskPath = dir + QLatin1Char('/') + newName;
        if (!spinUntil([&] { return QFileInfo::exists(onDiskPath); }, 60000)) {
            std::fprintf(stderr, "rename %d never reached the disk\n", i);
            return 1;
        }
        const qint64 onDisk = clock.nsecsElapsed();
        if (!spinUntil([&] { return shownAt >= 0 && sent; }, 60000)) {
            std::fprintf(stderr, "rename %d never reached the list\n", i);
            return 1;
        }
        latencies << double(shownAt - onDisk) / 1e6;
        spinUntil([&] { return monitor.idle() && !listing; }, 60000);
    }
    std::printf("latencies (ms):");
    for (double l : latencies)
        std::printf(" %.0f", l);
    std::printf("\nRESULT action_latency_ms %.1f\n", median(latencies));
    std::fflush(stdout);
    (void)server;
    return 0;
}

int countInLog(const QString& path, const QString& endpoint, qint64 jobId, const QString& group, qsizetype from) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    f.seek(from);
    int n = 0;
    const QByteArray call = QStringLiteral("rc: \"%1\"").arg(endpoint).toUtf8();
    const QByteArray idText = QStringLiteral("jobid:%1]").arg(jobId).toUtf8();
    const QByteArray groupText = QStringLiteral("group:%1]").arg(group).toUtf8();
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.contains(call) && (line.contains(idText) || line.contains(groupText)))
            ++n;
    }
    return n;
}

// Every rc call rclone logged from byte `from` of its log on.
int callsInLog(const QString& path, qsizetype from) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    f.seek(from);
    int n = 0;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.contains(" : rc: \"") && line.contains("\": with parameters "))
            ++n;
    }
    return n;
}

// Second: the one-minute copy.
int pollsPerMinute(RcloneServer& server, const QString& work) {
    const QString src = work + QStringLiteral("/long/src");
    // 60 s at 64 KiB/s.
    if (!rctest::writeFile(src + QStringLiteral("/big.bin"), QByteArray(60 * 64 * 1024, 'x')))
        return 1;
    server.call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "64k"}});
    const qsizetype logStart = QFileInfo(server.dir() + QStringLiteral("/rcd.out")).size();
    JobStateLogNotifier log;
    const qint64 id = [&] {
        qint64 out = -1;
        bool done = false;
        [](JobStateLogNotifier* ref, QString from, QString to, qint64* into, bool* d) -> QCoro::Task<void> {
            *into = co_await API::syncCopyJob(from, to, JobGroupType::copy, ref);
            *d = true;
        }(&log, src, work + QStringLiteral("/long/dst"), &out, &done);
        spinUntil([&] { return done; }, 60000);
        return out;
    }();
    if (id < 0) {
        std::fprintf(stderr, "the copy did not start\n");
        return 1;
    }
    // Its statistics are asked of its own group (a job sent without one has "job/<id>").
    const QString group = API::statsGroupOf(id);
    const qsizetype runStart = QFileInfo(server.dir() + QStringLiteral("/rcd.out")).size();
    JobStatusNotifier& monitor = JobStatusNotifier::instance();
    bool registered = false;
    [](JobStatusNotifier* m, qint64 jobId, QString dst, bool* d) -> QCoro::Task<void> {
        co_await m->addJobStatusFetch(jobId, QStringList(QStringLiteral("/:") + dst), dst, JobGroupType::copy,
                                      QStringLiteral("src"));
        *d = true;
    }(&monitor, id, work + QStringLiteral("/long/dst"), &registered);
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return registered && monitor.idle(); }, 300000);
    const double minutes = t.elapsed() / 60000.0;
    const QString logFile = server.dir() + QStringLiteral("/rcd.out");
    // Before the call below, which is the bench's own.
    const int calls = callsInLog(logFile, runStart);
    server.call(QStringLiteral("core/bwlimit"), QJsonObject{{"rate", "off"}});
    const int status = countInLog(logFile, QStringLiteral("job/status"), id, group, logStart);
    const int stats = countInLog(logFile, QStringLiteral("core/stats"), id, group, logStart);
    std::printf("job ran %.2f min; %d status and %d statistics requests\n", minutes, status, stats);
    std::printf("RESULT polls_per_job_minute %.1f\n", status / minutes);
    std::printf("RESULT stats_per_job_minute %.1f\n", stats / minutes);
    std::printf("%d rc calls in all while the copy ran\n", calls);
    std::printf("RESULT rc_calls_per_second_one_copy %.2f\n", calls / (minutes * 60.0));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::useMemoryTempFolder();
    QTemporaryDir db;
    DatabaseProvider::setDatabaseFolder(db.path());
    RcloneServer::Options o;
    o.extraArgs = QStringList{QStringLiteral("-vv")};  // every request is logged
    RcloneServer server(o);
    const QString data = QDir(server.dataDir()).absolutePath();
    rctest::writeFile(server.configPath(),
                      QStringLiteral("[work]\ntype = alias\nremote = %1/work\n").arg(data).toUtf8());
    if (!bench::startServer(server))
        return 1;
    rctest::selectServer(server, true);
    const QString work = data + QStringLiteral("/work");
    const QByteArray part = qgetenv("NUVORA_BENCH_PART");
    int rc = 0;
    if (part.isEmpty() || part == "1")
        rc = renameLatency(server, work);
    if (rc == 0 && (part.isEmpty() || part == "2"))
        rc = pollsPerMinute(server, work);
    ConnectionController::instance().replaceSelectionForTests({});
    DatabaseProvider::close();
    return rc;
}
