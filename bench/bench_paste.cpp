// A paste and a delete of many small files through the program. 20,000 files
// of one local folder are pasted into another by the program's copy of a
// selection (one rclone job per file, in turn, followed by the job monitor,
// the Transfer tab shown), then deleted the same way. Against each, the same
// work done by rclone alone in the same run on the same rclone: "sync/copy"
// of the folder, and "operations/delete" of the files of a copy of it.
//
// Prints, for the paste and the delete:
//   RESULT paste_ratio              program time / rclone's time (goal <= 2)
//   RESULT paste_longest_stall_ms   the longest the event loop did not turn (goal <= 50)
//   RESULT paste_peak_rss_mb        the process's peak resident memory during it
// and the same as delete_*.
//
// NUVORA_BENCH_FILES changes the number of files; NUVORA_BENCH_NO_VIEW keeps
// the jobs area hidden.

#include "bench_support.h"
#include "controller/connection_controller.h"
#include "controller/file_operation.h"
#include "controller/provider/items_progress.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/jobs/jobs_tab_bar_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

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
};

// Runs `action` through the program until it is done and `done` holds.
template <typename Action, typename Done>
bool measure(Action action, Done done, Figures* out) {
    StallMeter stalls;
    resetPeakRss();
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
    RcloneServer server;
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
    t.restart();
    const auto purged =
        server.call(QStringLiteral("operations/delete"), QJsonObject{{"fs", data + QStringLiteral("/reference")}});
    const double rclonePurge = t.elapsed() / 1000.0;
    if (purged.status != 200) {
        std::fprintf(stderr, "rclone's own delete failed: %s\n", purged.raw.constData());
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
    QDir().mkpath(dst);
    const FileItemPtr source = localFolder(src);
    const FileItemPtr target = localFolder(dst);
    const QList<FileItemPtr> items = itemsOf(source, src, files);

    Figures paste;
    const bool pasted = measure(
        [&](bool* finished) {
            [](JobStateLogNotifier* ref, QList<FileItemPtr> list, FileItemPtr into, bool* d) -> QCoro::Task<void> {
                co_await FileOperation::copyFileItems(ref, list, into);
                *d = true;
            }(&log, items, target, finished);
        },
        [&] { return true; }, &paste);
    const int pastedFiles = filesIn(dst);
    std::printf("paste: %d files in %.1f s (rclone's own copy %.1f s), longest stall from %.2f s\n", pastedFiles,
                paste.seconds, rcloneCopy, paste.stallAt);
    if (!pasted || pastedFiles != files) {
        std::fprintf(stderr, "the paste did not complete\n");
        return 1;
    }
    std::printf("RESULT paste_ratio %.2f\n", paste.seconds / rcloneCopy);
    std::printf("RESULT paste_longest_stall_ms %.1f\n", paste.stallMs);
    std::printf("RESULT paste_peak_rss_mb %.1f\n", paste.peakMb);
    std::fflush(stdout);

    ItemsProgress::instance().dismissEnded();
    const QList<FileItemPtr> pastedItems = itemsOf(target, dst, files);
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
