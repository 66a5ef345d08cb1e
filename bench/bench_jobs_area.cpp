// The jobs area's cost. Part 1: four real copy jobs slowed by a bandwidth
// limit, followed by the monitor, with a window showing the jobs area against
// the same run with the area hidden; the process CPU time over the same span
// gives the area's extra CPU share of one core. Part 2: 10,000 completed job
// groups arriving one after another; each must cost the Completed model one
// inserted row, and the longest stall of the event loop is reported.
//
// Run under a display (xvfb-run) for the real window; without one it falls
// back to the offscreen platform. NUVORA_BENCH_SECONDS shortens part 1.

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

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoroTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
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

// CPU seconds of the process while four slowed copies run for `seconds`.
double measureRun(const RcloneServer& server, const QString& tag, int seconds, JobStateLogNotifier* log) {
    const QList<qint64> ids = startCopies(server, tag, log);
    spin(1500);  // the monitor has picked the jobs up
    const double before = cpuSeconds();
    spin(seconds * 1000);
    const double used = cpuSeconds() - before;
    for (const qint64 id : ids)
        server.call(QStringLiteral("job/stop"), QJsonObject{{QStringLiteral("jobid"), id}});
    QElapsedTimer wait;
    wait.start();
    while (CoreStatsNotifier::instance().hasJobsRunning() && wait.elapsed() < 30000)
        spin(100);
    return used;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("NUVORA_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("NUVORA_BENCH_SECONDS")
                            : 60;
    QTemporaryDir db;
    DatabaseProvider::setDatabaseFolder(db.path());
    RcloneServer::Options o;
    o.extraArgs = QStringList{QStringLiteral("--bwlimit"), QStringLiteral("1M")};
    RcloneServer server(o);
    if (!server.start()) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    rctest::selectServer(server, true);
    // Enough data for the whole span at the limit.
    const qint64 size = qint64(seconds + 30) * 1024 * 1024 / 4 + 1024 * 1024;
    for (int i = 0; i < 4; ++i)
        rctest::writeFile(server.dataDir() + QStringLiteral("/src%1/big.bin").arg(i), QByteArray(size, 'x'));
    JobStateLogNotifier log;

    QWidget window;
    window.resize(1280, 900);
    auto* box = new QVBoxLayout(&window);
    box->addStretch(1);
    auto* area = new JobsTabBarView({});
    area->setFixedHeight(300);
    box->addWidget(area);
    window.show();
    spin(500);

    // Part 1: hidden, then shown.
    area->hide();
    const double hidden = measureRun(server, QStringLiteral("hidden"), seconds, &log);
    area->show();
    const double shown = measureRun(server, QStringLiteral("shown"), seconds, &log);
    const double extraPercent = (shown - hidden) / double(seconds) * 100.0;
    std::printf("jobs area CPU over %d s: shown %.3f s, hidden %.3f s (polling alone), extra %.2f %% of one core\n",
                seconds, shown, hidden, extraPercent);
    std::printf("RESULT jobs_area_cpu_percent %.2f\n", extraPercent);

    // Part 2: 10,000 completed groups, one after another, with Completed shown.
    area->selectTab(1);
    CompletedModel* model = area->page(JobsTabView::Completed)->completedModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer watchdog;
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });
    watchdog.start();
    const int kGroups = 10000;
    const qint64 firstId = 1000000;
    for (int i = 0; i < kGroups; ++i) {
        const qint64 id = firstId + i;
        // A compare copy: one rclone job, so one completed group, per file.
        QCoro::waitFor(JobGroupManager::instance().addOrUpdateJobGroupInfo(
            JobGroupInfo::groupName(id), JobGroupType::copy, QStringLiteral("left:"), QStringLiteral("right:"),
            QDateTime::currentDateTime()));
        QCoro::waitFor(CoreTransferredNotifier::instance().coreTransferred(id));
        // The loop's own turn between arrivals, as when they come from the network.
        QCoreApplication::processEvents();
    }
    watchdog.stop();
    std::printf("completed: %d groups, %lld inserts, %lld resets, %d rows\n", kGroups, qlonglong(inserted.size()),
                qlonglong(resets.size()), model->rowCount());
    std::printf("RESULT completed_longest_stall_ms %lld\n", qlonglong(longestStall));
    server.stop();
    return 0;
}
