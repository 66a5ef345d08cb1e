// The jobs area's cost. First: four real copy jobs slowed by a bandwidth
// limit, followed by the monitor, with a window showing the jobs area. The
// process CPU time with the area shown is compared with the same run with the
// area hidden, in alternating 5-second slices (hidden, shown, shown, hidden,
// ...) so that drifts of the machine and of the polling fall on both sides
// alike. The area's own work (its events and its updates from the stores) is
// also timed directly on the thread's CPU clock. Second: 10,000 completed job
// groups arriving one after another; each must cost the Completed model one
// inserted row, and the longest stall of the event loop is reported, with the
// area's mean CPU time per group for the first and the last thousand groups
// (the same when a new group's cost does not grow with the rows shown). For
// that part the window wears the theme as the main window does (its style
// sheet draws the scroll bars).
//
// Run under a display (xvfb-run) for the real window; without one it falls
// back to the offscreen platform. NUVORA_BENCH_SECONDS shortens part 1;
// NUVORA_BENCH_PART=1 or 2 runs one part only; NUVORA_BENCH_GROUPS changes
// the 10,000 groups of part 2 (for profiling).

#include "bench_support.h"
#include "controller/api/api_files.h"
#include "controller/job_group_manager.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "db/database_provider.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoroTimer>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>
#include <time.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The thread CPU time spent on the area: events delivered to it or its
// children, and the stores' change signals it answers (bracketed by a
// connection made before the area's and one made after).
class AreaClock {
public:
    // `what` names the piece of work for the report.
    void begin(QString what) {
        if (m_depth++ == 0) {
            m_what = std::move(what);
            m_start = threadCpuSeconds();
            m_wall.start();
        }
    }
    void end() {
        if (--m_depth == 0) {
            const double cpu = threadCpuSeconds() - m_start;
            const double wall = m_wall.nsecsElapsed() / 1e6;
            m_total += cpu;
            m_longest = std::max(m_longest, wall);
            if (m_keep) {
                m_walls.push_back(wall);
                m_cpus.push_back(cpu * 1000);
                if (cpu * 1000 > kLongPieceMs && m_long.size() < 20)
                    m_long << QStringLiteral("%1 ms CPU, %2 ms wall: %3 at group %4")
                                  .arg(cpu * 1000, 0, 'f', 1)
                                  .arg(wall, 0, 'f', 1)
                                  .arg(m_what)
                                  .arg(m_tag);
            }
            if (cpu * 1000 > m_longestCpu) {
                m_longestCpu = cpu * 1000;
                m_longestWhat = m_what;
            }
        }
    }
    double total() const { return m_total; }
    // The longest single piece of the area's work (wall milliseconds) since the last reset.
    double longestMs() const { return m_longest; }
    // The same on the thread's CPU clock: the share that is the area's own work,
    // without the waits (on a busy machine the raster engine waits for the
    // threads it splits large fills across).
    double longestCpuMs() const { return m_longestCpu; }
    const QString& longestCpuWhat() const { return m_longestWhat; }
    void resetLongest() { m_longest = m_longestCpu = 0; }
    // Pieces longer than this on the CPU clock are listed.
    static constexpr double kLongPieceMs = 4;
    const QStringList& longPieces() const { return m_long; }
    // The number of the group being handed over, for the list of long pieces.
    void setTag(int tag) { m_tag = tag; }
    // Keeps every piece's wall and CPU milliseconds from now on (for their spread).
    void keepPieces() {
        m_keep = true;
        m_walls.clear();
        m_cpus.clear();
    }
    // The `q` quantile (0..1) of the kept pieces' wall or CPU milliseconds.
    double quantile(bool cpu, double q) const {
        std::vector<double> v = cpu ? m_cpus : m_walls;
        if (v.empty())
            return 0;
        const size_t at = std::min(v.size() - 1, size_t(q * double(v.size())));
        std::nth_element(v.begin(), v.begin() + qsizetype(at), v.end());
        return v[at];
    }
    void setArea(QObject* area) { m_area = area; }
    bool owns(const QObject* receiver) const {
        for (const QObject* o = receiver; o && m_area; o = o->parent())
            if (o == m_area)
                return true;
        return false;
    }

private:
    QObject* m_area = nullptr;
    int m_depth = 0;
    double m_start = 0;
    double m_total = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    QString m_what;
    QString m_longestWhat;
    QElapsedTimer m_wall;
    bool m_keep = false;
    std::vector<double> m_walls, m_cpus;
    QStringList m_long;
    int m_tag = -1;
};

AreaClock areaClock;

class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!areaClock.owns(receiver))
            return QApplication::notify(receiver, event);
        areaClock.begin(QStringLiteral("%1 event %2").arg(QString::fromLatin1(receiver->metaObject()->className())).arg(int(event->type())));
        const bool done = QApplication::notify(receiver, event);
        areaClock.end();
        return done;
    }
};

// Brackets the slots connected to `signal` between the two calls.
template <typename Sender, typename Signal>
void bracketBegin(Sender* sender, Signal signal) {
    QObject::connect(sender, signal, [] { areaClock.begin(QStringLiteral("update from its store")); });
}
template <typename Sender, typename Signal>
void bracketEnd(Sender* sender, Signal signal) {
    QObject::connect(sender, signal, [] { areaClock.end(); });
}

// Starts four copies of one large file each and hands them to the monitor.
QList<qint64> startCopies(const RcloneServer& server, const QString& tag, JobStateLogNotifier* log) {
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i) {
        const QString src = server.dataDir() + QStringLiteral("/src%1").arg(i);
        const QString dst = server.dataDir() + QStringLiteral("/%1-dst%2").arg(tag).arg(i);
        const qint64 id = QCoro::waitFor(API::syncCopyJob(src, dst, JobGroupType::copy, log));
        QCoro::waitFor(JobStatusNotifier::instance().addJobStatusFetch(id, {QStringLiteral("/:") + dst}, dst,
                                                                       JobGroupType::copy, src));
        ids << id;
    }
    return ids;
}

// The process CPU seconds with the area hidden and shown, and the area's own
// seconds while shown, over `seconds` each.
struct CpuFigures {
    double hidden = 0, shown = 0, areaShown = 0;
};

CpuFigures measureRuns(const RcloneServer& server, QWidget* area, int seconds, JobStateLogNotifier* log) {
    const QList<qint64> ids = startCopies(server, QStringLiteral("run"), log);
    spin(1500);  // the monitor has picked the jobs up
    constexpr int kSliceMs = 5000;
    const int slices = std::max(2, seconds * 1000 / kSliceMs) / 2 * 2;
    CpuFigures f;
    for (int i = 0; i < 2 * slices; ++i) {
        const bool shown = (i % 4 == 1) || (i % 4 == 2);  // hidden, shown, shown, hidden, ...
        area->setVisible(shown);
        spin(200);  // the change of visibility settles outside the slice
        const double before = cpuSeconds();
        const double areaBefore = areaClock.total();
        spin(kSliceMs);
        (shown ? f.shown : f.hidden) += cpuSeconds() - before;
        if (shown)
            f.areaShown += areaClock.total() - areaBefore;
    }
    for (const qint64 id : ids)
        server.call(QStringLiteral("job/stop"), QJsonObject{{QStringLiteral("jobid"), id}});
    QElapsedTimer wait;
    wait.start();
    while (CoreStatsNotifier::instance().hasJobsRunning() && wait.elapsed() < 30000)
        spin(100);
    // Per second of one state.
    const double span = slices * kSliceMs / 1000.0;
    f.hidden /= span;
    f.shown /= span;
    f.areaShown /= span;
    return f;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("NUVORA_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("NUVORA_BENCH_SECONDS")
                            : 60;
    const int part = qEnvironmentVariableIntValue("NUVORA_BENCH_PART");
    QTemporaryDir db;
    DatabaseProvider::setDatabaseFolder(db.path());
    RcloneServer::Options o;
    o.extraArgs = QStringList{QStringLiteral("--bwlimit"), QStringLiteral("1M")};
    RcloneServer server(o);
    if (!bench::startServer(server))
        return 1;
    rctest::selectServer(server, true);
    JobStateLogNotifier log;

    bracketBegin(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed);
    bracketBegin(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed);
    bracketBegin(&JobStateLogNotifier::instance(), &JobStateLogNotifier::changed);
    QWidget window;
    window.resize(1280, 900);
    auto* box = new QVBoxLayout(&window);
    box->addStretch(1);
    auto* area = new JobsTabBarView({});
    area->setFixedHeight(300);
    box->addWidget(area);
    areaClock.setArea(area);
    bracketEnd(&CoreStatsNotifier::instance(), &CoreStatsNotifier::changed);
    bracketEnd(&CoreTransferredNotifier::instance(), &CoreTransferredNotifier::changed);
    bracketEnd(&JobStateLogNotifier::instance(), &JobStateLogNotifier::changed);
    window.show();
    spin(500);

    if (part != 2) {
        // Enough data for both states at the limit.
        const qint64 size = qint64(2 * seconds + 40) * 1024 * 1024 / 4 + 1024 * 1024;
        for (int i = 0; i < 4; ++i)
            rctest::writeFile(server.dataDir() + QStringLiteral("/src%1/big.bin").arg(i), QByteArray(size, 'x'));
        const CpuFigures f = measureRuns(server, area, seconds, &log);
        const double extraPercent = (f.shown - f.hidden) * 100.0;
        std::printf("process CPU per second over %d s each: shown %.4f s, hidden %.4f s (polling alone); "
                    "extra %.2f %% of one core; the area's own work while shown %.2f %%\n",
                    seconds, f.shown, f.hidden, extraPercent, f.areaShown * 100.0);
        std::printf("RESULT jobs_area_cpu_percent %.2f\n", extraPercent);
        std::printf("RESULT jobs_area_own_cpu_percent %.2f\n", f.areaShown * 100.0);
        area->show();
    }
    if (part == 1) {
        server.stop();
        return 0;
    }

    // Second: 10,000 completed groups, one after another, with Completed shown,
    // in a window dressed as the root view dresses the main window.
    {
        const AppTheme theme = AppTheme::create(0xFF2196F3, Brightness::Light, {});
        ThemeNotifier::instance().setTheme(theme);
        window.setAutoFillBackground(true);
        window.setPalette(theme.palette());
        QFont f = theme.font();
        f.setPixelSize(14);
        window.setFont(f);
        window.setStyleSheet(theme.styleSheet());
    }
    area->selectTab(1);
    CompletedModel* model = area->page(JobsTabView::Completed)->completedModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    qint64 longestStall = 0;
    int stallsOver50 = 0;
    QElapsedTimer sinceTick;
    QTimer watchdog;
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.elapsed();
        longestStall = std::max(longestStall, gap);
        stallsOver50 += gap > 50 ? 1 : 0;
        sinceTick.restart();
    });
    // The machine's own noise first: the same watch over an idle loop.
    sinceTick.start();
    watchdog.start();
    spin(10000);
    watchdog.stop();
    const qint64 idleStall = longestStall;
    const int idleStallsOver50 = stallsOver50;
    longestStall = 0;
    stallsOver50 = 0;
    areaClock.resetLongest();
    areaClock.keepPieces();
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    watchdog.start();
    const int kGroups = qEnvironmentVariableIntValue("NUVORA_BENCH_GROUPS") > 0
                            ? qEnvironmentVariableIntValue("NUVORA_BENCH_GROUPS")
                            : 10000;
    const qint64 firstId = 1000000;
    const int kSample = std::min(1000, kGroups / 2);
    double firstCpu = 0, lastCpu = 0;  // the area's CPU seconds for the first and the last groups
    for (int i = 0; i < kGroups; ++i) {
        const qint64 id = firstId + i;
        areaClock.setTag(i);
        const double areaBefore = areaClock.total();
        // A compare copy: one rclone job, so one completed group, per file.
        QCoro::waitFor(JobGroupManager::instance().addOrUpdateJobGroupInfo(
            JobGroupInfo::groupName(id), JobGroupType::copy, QStringLiteral("left:"), QStringLiteral("right:"),
            QDateTime::currentDateTime()));
        QCoro::waitFor(CoreTransferredNotifier::instance().coreTransferred(id));
        // The loop's own turn between arrivals, as when they come from the network.
        QCoreApplication::processEvents();
        if (i < kSample)
            firstCpu += areaClock.total() - areaBefore;
        else if (i >= kGroups - kSample)
            lastCpu += areaClock.total() - areaBefore;
    }
    watchdog.stop();
    std::printf("completed: %d groups in %.1f s, %lld inserts, %lld resets, %d rows, %d stalls over 50 ms\n", kGroups,
                total.elapsed() / 1000.0, qlonglong(inserted.size()), qlonglong(resets.size()), model->rowCount(),
                stallsOver50);
    std::printf("idle loop over 10 s: longest stall %lld ms, %d stalls over 50 ms (the machine's own)\n",
                qlonglong(idleStall), idleStallsOver50);
    std::printf("RESULT completed_longest_stall_ms %lld\n", qlonglong(longestStall));
    std::printf("RESULT completed_area_longest_work_ms %.1f\n", areaClock.longestMs());
    std::printf("the area's longest work on the CPU clock: %s\n", qPrintable(areaClock.longestCpuWhat()));
    std::printf("RESULT completed_area_longest_cpu_ms %.1f\n", areaClock.longestCpuMs());
    // The spread of the pieces: on a busy machine the longest is mostly the
    // machine's, the 99th percentile the area's own.
    std::printf("RESULT completed_area_work_p50_ms %.2f\n", areaClock.quantile(false, 0.5));
    std::printf("RESULT completed_area_work_p99_ms %.2f\n", areaClock.quantile(false, 0.99));
    std::printf("RESULT completed_area_cpu_p99_ms %.2f\n", areaClock.quantile(true, 0.99));
    for (const QString& piece : areaClock.longPieces())
        std::printf("a long piece: %s\n", qPrintable(piece));
    std::printf("RESULT idle_longest_stall_ms %lld\n", qlonglong(idleStall));
    if (kSample > 0) {
        std::printf("RESULT completed_area_cpu_ms_per_group_first %.3f\n", firstCpu * 1000 / kSample);
        std::printf("RESULT completed_area_cpu_ms_per_group_last %.3f\n", lastCpu * 1000 / kSample);
        // The per-group cost over the last groups against the first: 1 when a
        // new group's cost does not grow with the rows already listed.
        std::printf("RESULT completed_area_growth_ratio %.2f\n", firstCpu > 0 ? lastCpu / firstCpu : 0.0);
    }
    server.stop();
    return 0;
}
