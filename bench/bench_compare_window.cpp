// The compare window's own work while rows arrive, against the comparator
// alone, on two trees of 100,000 files in 1,000 folders through the real rclone:
// the exclusion test with the six predefined groups and two custom rules
// checked, the bookkeeping, and the rows appended to the list model one batch
// at a time. Also the comparison's time with and without the two expected-total
// requests ("operations/size" makes rclone walk both trees once more).
//
// RESULT window_cpu_us_per_row   added CPU per row over the comparator alone
// RESULT window_longest_stall_ms the most a 10 ms timer fired late during a run
// RESULT totals_extra_ratio      run time with the expected totals / without
//
// Then the whole window offscreen (result list, toolbar, status line), eleven
// times, each run right after a run of the comparator alone (a busy machine
// slows both of a pair alike; the middle pair counts):
// RESULT window_ratio              its comparison's wall time, from the comparison's
//                                  start to its end, / the comparator alone
// RESULT window_open_ms            from building the window to the comparison's start
// RESULT list_longest_stall_ms     the most a 10 ms timer fired late while rows arrived
// RESULT list_jump_paint_worst_ms  the slowest paint of a screen of rows after each of 20 jumps
// RESULT list_toggle_worst_ms      the slowest display toggle over every row
// RESULT list_delete_1000_ms       applying 1,000 finished deletes
// RESULT list_drag_all_ms          a drag box over every row, painted

#include "bench_support.h"
#include "controller/compare_session.h"
#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/compare_window_parts.h"
#include "view/compare/sync_folder_compare_dlg.h"

#include "view/components/dialog_host.h"

#include <QApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

bool writeBytes(const QString& path, int size) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(size, 'x')) == size;
}

// 1 % of the sizes differ, 1 % of the files are on one side only; a few names
// match the rules (music, documents) so the exclusion test does real work.
bool makeTrees(const QString& left, const QString& right) {
    static const char* kExt[] = {".txt", ".bin", ".mp3", ".pdf", ".log"};
    for (int d = 0; d < kFolders; ++d) {
        const QString sub = QStringLiteral("/g%1/d%2").arg(d / 100).arg(d);
        if (!QDir().mkpath(left + sub) || !QDir().mkpath(right + sub))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString name = QStringLiteral("/f%1%2").arg(i).arg(QLatin1String(kExt[i % 5]));
            const int size = 1 + (d + i) % 13;
            const int n = d * kFilesPerFolder + i;
            if (!writeBytes(left + sub + name, size))
                return false;
            if (n % 100 == 50)
                continue;
            if (!writeBytes(right + sub + name, n % 100 == 7 ? size + 1 : size))
                return false;
        }
    }
    return true;
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    qint64 rows = 0;
    double longestStallMs = 0;
};

// Lets the work of the previous run end first (a closed window's rows are
// freed on a worker thread), so that it does not slow the next run down, and
// lists every folder anew (no run reuses the one before's base listings).
void settle() {
    FileListingService::clearCache();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

// Measures the largest lateness of a 10 ms timer while `work` runs.
template <typename Work>
Run measure(Work work) {
    settle();
    Run run;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
        sinceTick.restart();
    });
    sinceTick.start();
    tick.start();
    const double cpu0 = bench::cpuMs();
    QElapsedTimer wall;
    wall.start();
    run.rows = work();
    run.wallMs = double(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = bench::cpuMs() - cpu0;
    return run;
}

qint64 comparatorAlone(const QString& left, const QString& right) {
    FolderComparator c(QStringLiteral("/"), left, QStringLiteral("/"), right);
    qint64 rows = 0;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        auto gen = c.compareFolders(left, right);
        for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it)
            rows += (*it).size();
    }());
    return rows;
}

qint64 window(const QString& left, const QString& right, FilterSettingsNotifier* filters, bool totals) {
    CompareRetrievingNotifier expected;
    CompareSession session({}, &expected, filters);
    session.setLeft({QStringLiteral("/"), left});
    session.setRight({QStringLiteral("/"), right});
    if (!totals)
        session.setExpectedTotalsRequester([](const QString&) {});
    CompareResultModel model;
    QObject::connect(&session, &CompareSession::rowsAppended, [&](int first, int count) {
        QList<CompareItemPtr> rows;
        for (int i = first; i < first + count; ++i)
            if (session.allItems().at(i)->isVisible)
                rows.append(session.allItems().at(i));
        model.append(rows);
    });
    QCoro::waitFor(session.startComparison());
    if (totals) {
        // Both expected totals must have come back for the run to count them.
        QElapsedTimer wait;
        wait.start();
        while (expected.state() < 190000 && wait.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return session.allItems().size() + session.totals().excludedCount;
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// The window's own figures, measured on one window after its comparison.
struct ListFigures {
    double jumpPaintWorstMs = 0;
    double toggleWorstMs = 0;
    double delete1000Ms = 0;
    double dragAllMs = 0;
};

// Times of one shown window: building it up to the comparison's start, and the comparison.
struct WindowTimes {
    double openMs = 0;
    double comparisonMs = 0;
};

qint64 windowShown(const QString& left, const QString& right, FilterSettingsNotifier* filters, Preferences* prefs,
                   ListFigures* figures, double* arrivalStallMs = nullptr, WindowTimes* times = nullptr) {
    // The windows copy and delete nothing: queues that outlive them all.
    static auto* queues = new IdleCompareQueues;
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    QElapsedTimer sinceStart;
    CompareRetrievingNotifier expected;
    auto* session = new CompareSession({}, &expected, filters);
    session->setLeft({QStringLiteral("/"), left});
    session->setRight({QStringLiteral("/"), right});
    session->setExpectedTotalsRequester([](const QString&) {});
    auto* d = new SyncFolderCompareDlg(queues->parts(), session, nullptr, prefs);
    session->setParent(d);
    QEventLoop loop;
    QObject::connect(session, &CompareSession::started, session, [&] {
        if (times)
            times->openMs = msSince(sinceOpen);
        sinceStart.start();
    });
    QObject::connect(session, &CompareSession::finished, &loop, [&] {
        if (times)
            times->comparisonMs = msSince(sinceStart);
        loop.quit();
    });
    // The stall while rows arrive: from the first batch to the end of the walk.
    double stall = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6 - 10.0);
        sinceTick.restart();
    });
    QObject::connect(session, &CompareSession::rowsAppended, &tick, [&] {
        if (!tick.isActive()) {
            sinceTick.start();
            tick.start();
        }
    });
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    DialogHost::instance().show(d, options);
    loop.exec();
    tick.stop();
    if (arrivalStallMs)
        *arrivalStallMs = stall;
    while (DialogHost::instance().openDialogs().size() > 1) // the summary
        DialogHost::instance().closeTop();
    const qint64 rows = session->allItems().size() + session->totals().excludedCount;
    if (figures) {
        CompareResultView& view = d->resultView();
        const int count = d->model().rowCount();
        for (int i = 0; i < 20; ++i) {
            view.verticalScrollBar()->setValue(int(qint64(count) * i / 20) * kCompareRowPitch);
            QElapsedTimer t;
            t.start();
            view.viewport()->repaint();
            figures->jumpPaintWorstMs = std::max(figures->jumpPaintWorstMs, msSince(t));
        }
        for (const CompareDisplaySwitches& s : {CompareDisplaySwitches{false, false, false, true, false},
                                                CompareDisplaySwitches{}}) {
            QElapsedTimer t;
            t.start();
            d->toggleDisplay(s);
            view.viewport()->repaint();
            figures->toggleWorstMs = std::max(figures->toggleWorstMs, msSince(t));
        }
        // 1,000 rows spread over the list, their left side deleted.
        QList<FinishedDelete> deletes;
        const QList<CompareItemPtr>& all = session->allItems();
        for (qsizetype i = 0; i < all.size() && deletes.size() < 1000; i += std::max<qsizetype>(1, all.size() / 1000))
            if (!all.at(i)->isDir)
                deletes.append({all.at(i), true});
        QElapsedTimer t;
        t.start();
        d->applyDeletes(deletes);
        view.viewport()->repaint();
        figures->delete1000Ms = msSince(t);
        t.restart();
        view.startDrag(QPoint(10, 0));
        view.verticalScrollBar()->setValue(0);
        view.updateDrag(QPoint(10, d->model().rowCount() * kCompareRowPitch));
        view.viewport()->repaint();
        view.endDrag();
        figures->dragAllMs = msSince(t);
    }
    DialogHost::instance().close(d);
    QCoreApplication::processEvents();
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RcloneServer server;
    if (!bench::startServer(server))
        return 1;
    ConnectionInfo::Fields f;
    f.displayName = ConnectionInfo::kInternalDisplayName;
    f.remoteAddress = server.address();
    f.userName = server.user();
    f.password = server.pass();
    f.useAccount = true;
    f.isInternal = true;
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));

    const QString left = server.dataDir() + QStringLiteral("/left");
    const QString right = server.dataDir() + QStringLiteral("/right");
    if (!makeTrees(left, right)) {
        std::fprintf(stderr, "could not write the trees\n");
        return 1;
    }
    TempPrefs prefs;
    FilterSettingsNotifier filters(&prefs.prefs());
    for (const ExcludeRule& r : FilterSettingsNotifier::extractCheckedFilters(defaultFilters()))
        filters.addFilter(r);
    for (const FilterTreeNodePtr& group : defaultFilters())
        for (const FilterTreeNodePtr& leaf : group->children)
            filters.addFilter(ExcludeRule(ExcludeRuleType::existRule, leaf->name, false, 0));
    filters.addFilter(ExcludeRule(ExcludeRuleType::customRule, QStringLiteral("/g9/d9*/f1.log"), true, 0));
    filters.addFilter(ExcludeRule(ExcludeRuleType::customRule, QStringLiteral("*.tmp"), true, 0));
    filters.saveFilters();

    comparatorAlone(left, right); // warm rclone's directory cache
    const Run alone = measure([&] { return comparatorAlone(left, right); });
    const Run withoutTotals = measure([&] { return window(left, right, &filters, false); });
    const Run withTotals = measure([&] { return window(left, right, &filters, true); });

    QWidget host;
    host.resize(1400, 900);
    host.show();
    DialogHost::instance().attach(&host);
    ListFigures figures;
    double arrivalStall = 0;
    struct Pair {
        Run alone;
        Run window;
        WindowTimes times;
        double ratio() const { return times.comparisonMs / std::max(1.0, alone.wallMs); }
    };
    std::vector<Pair> pairs(11);
    for (Pair& p : pairs) {
        double stall = 0;
        p.alone = measure([&] { return comparatorAlone(left, right); });
        p.window = measure([&] { return windowShown(left, right, &filters, &prefs.prefs(), nullptr, &stall, &p.times); });
        arrivalStall = std::max(arrivalStall, stall);
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.ratio() < b.ratio(); });
    const Pair& middle = pairs[pairs.size() / 2];
    const Run& windowRun = middle.window;
    windowShown(left, right, &filters, &prefs.prefs(), &figures);

    std::printf("comparator alone: %.0f ms wall, %.0f ms CPU, %lld rows, longest stall %.1f ms (the machine's floor)\n",
                alone.wallMs, alone.cpuMs, static_cast<long long>(alone.rows), alone.longestStallMs);
    std::printf("window, no totals: %.0f ms wall, %.0f ms CPU, %lld rows and exclusions\n", withoutTotals.wallMs,
                withoutTotals.cpuMs, static_cast<long long>(withoutTotals.rows));
    std::printf("window, with totals: %.0f ms wall, %.0f ms CPU\n", withTotals.wallMs, withTotals.cpuMs);
    const double perRow = (withoutTotals.cpuMs - alone.cpuMs) * 1000.0 / double(std::max<qint64>(1, alone.rows));
    std::printf("RESULT window_cpu_us_per_row %.2f\n", perRow);
    std::printf("RESULT window_longest_stall_ms %.1f\n", std::max(withoutTotals.longestStallMs, withTotals.longestStallMs));
    std::printf("RESULT totals_extra_ratio %.2f\n", withTotals.wallMs / std::max(1.0, withoutTotals.wallMs));
    for (const Pair& p : pairs)
        std::printf("pair: comparator alone %.0f ms; window %.0f ms to open, %.0f ms comparing (%.2f), %.0f ms in all\n",
                    p.alone.wallMs, p.times.openMs, p.times.comparisonMs, p.ratio(), p.window.wallMs);
    std::printf("window shown: %.0f ms wall from building to closing, %.0f ms CPU, %lld rows and exclusions\n",
                windowRun.wallMs, windowRun.cpuMs, static_cast<long long>(windowRun.rows));
    std::printf("RESULT window_ratio %.2f\n", middle.ratio());
    std::printf("RESULT window_open_ms %.0f\n", middle.times.openMs);
    std::printf("window shown, building to closing / comparator alone: %.2f\n",
                windowRun.wallMs / std::max(1.0, middle.alone.wallMs));
    std::printf("window shown, longest stall over the whole run (opening and closing included): %.1f ms\n",
                windowRun.longestStallMs);
    std::printf("RESULT list_longest_stall_ms %.1f\n", arrivalStall);
    std::printf("RESULT list_jump_paint_worst_ms %.2f\n", figures.jumpPaintWorstMs);
    std::printf("RESULT list_toggle_worst_ms %.1f\n", figures.toggleWorstMs);
    std::printf("RESULT list_delete_1000_ms %.1f\n", figures.delete1000Ms);
    std::printf("RESULT list_drag_all_ms %.1f\n", figures.dragAllMs);
    return 0;
}
