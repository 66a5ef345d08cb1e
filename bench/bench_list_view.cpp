// A folder of 100,000 entries listed through the real rclone into a file list
// (offscreen), against the bare listing call (fetchChildFileItems) of the same
// folder in the same run. Prints:
//   RESULT first_paint_ratio    time until the first rows are painted / bare listing (medians)
//   RESULT longest_stall_ms     the longest the event loop went without turning during a load
//   RESULT jump_paint_worst_ms  painting one screen after jumping to 20 places over the list
//   RESULT bytes_per_row        heap held per row by the loaded list (records included)

#include "bench_support.h"
#include "controller/file_listing.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "view/explorer/explorer_list_model.h"
#include "view/explorer/explorer_list_table.h"
#include "view/explorer/explorer_list_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {
constexpr int kEntries = 100000;
constexpr int kRuns = 5;
constexpr int kJumps = 20;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

// Measures the longest gap between turns of the event loop while it runs.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Notes when the table first paints with rows in it.
class FirstRowsPaint : public QObject {
public:
    FirstRowsPaint(ExplorerListView* list, QElapsedTimer* clock, QEventLoop* loop)
        : m_list(list), m_clock(clock), m_loop(loop) {}
    double ms = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && ms < 0 && m_list->page() == ExplorerListView::Page::table
            && m_list->model()->rowCount() > 1) {
            static_cast<QWidget*>(watched)->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, e);  // paint now, then stop the clock
            ms = m_clock->nsecsElapsed() / 1e6;
            m_loop->quit();
            return true;
        }
        return false;
    }

private:
    ExplorerListView* m_list;
    QElapsedTimer* m_clock;
    QEventLoop* m_loop;
};

// Waits in an event loop (as QCoro::waitFor does for the bare listing), never
// in a busy loop that would take the processor from rclone and the reader.
void runUntil(QEventLoop& loop, int timeoutMs) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::useMemoryTempFolder();
    RcloneServer server;
    if (!bench::startServer(server))
        return 1;
    const QString folder = server.dataDir() + QStringLiteral("/big");
    QDir().mkpath(folder);
    for (int i = 0; i < kEntries; ++i) {
        // A mix of types and names, not one long run of equal extensions.
        static const char* exts[] = {"txt", "jpg", "pdf", "bin", "mp3", "docx", "zip"};
        QFile f(folder + QStringLiteral("/f%1_%2.%3").arg((i * 7919) % kEntries, 6, 10, QLatin1Char('0')).arg(i).arg(
                             QLatin1String(exts[i % 7])));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        f.write(QByteArray(i % 13, 'x'));
    }

    rctest::selectServer(server);

    auto dir = FileItemPtr::create();
    dir->IsDir = true;
    dir->Remote = QStringLiteral("/");
    dir->Path = folder.mid(1);

    QWidget window;
    window.resize(1200, 900);
    window.show();

    // Warm rclone's directory cache and the connection.
    QCoro::waitFor(fetchChildFileItems(dir, false));

    QList<double> bare, ours, stalls;
    StallMeter meter;
    for (int run = 0; run < kRuns; ++run) {
        // The meter runs during both, so both pay for its timer.
        QElapsedTimer t;
        meter.start();
        t.start();
        const auto items = QCoro::waitFor(fetchChildFileItems(dir, false));
        bare.append(t.nsecsElapsed() / 1e6);
        meter.stopMs();
        if (items.size() != kEntries) {
            std::fprintf(stderr, "listed %lld entries, expected %d\n", static_cast<long long>(items.size()), kEntries);
            return 1;
        }

        t.restart();
        meter.start();
        QEventLoop loop;
        auto list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, dir, 0, 0, ExplorerCommands{}, ExplorerListBehaviour{}, nullptr,
                                                       &window);
        FirstRowsPaint probe(list.get(), &t, &loop);
        list->table()->viewport()->installEventFilter(&probe);
        list->setGeometry(0, 0, 1200, 900);
        list->show();
        runUntil(loop, 120000);
        stalls.append(meter.stopMs());
        if (probe.ms < 0 || list->children().size() != kEntries + 1) {
            std::fprintf(stderr, "the list did not paint its rows\n");
            return 1;
        }
        ours.append(probe.ms);
    }

    // Memory: a list loaded and painted, against none.
    const size_t before = heapInUse();
    auto list = std::make_unique<ExplorerListView>(QList<RemoteItemPtr>{}, dir, 0, 0, ExplorerCommands{}, ExplorerListBehaviour{}, nullptr,
                                                   &window);
    list->setGeometry(0, 0, 1200, 900);
    list->show();
    QEventLoop loaded;
    QObject::connect(list.get(), &ExplorerListView::loadFinished, &loaded, &QEventLoop::quit);
    if (list->isLoading())
        runUntil(loaded, 120000);
    QCoreApplication::processEvents();
    const size_t after = heapInUse();
    const double perRow = double(after - before) / double(list->children().size());

    // Jumps: one screen painted after moving to places spread over the list.
    QScrollBar* bar = list->table()->verticalScrollBar();
    QList<double> jumps;
    for (int i = 0; i < kJumps; ++i) {
        const int value = int(qint64(bar->maximum()) * ((i * 7) % kJumps) / (kJumps - 1));
        QElapsedTimer t;
        t.start();
        bar->setValue(value);
        list->table()->viewport()->repaint();
        jumps.append(t.nsecsElapsed() / 1e6);
    }
    const double jumpWorst = *std::max_element(jumps.begin(), jumps.end());
    double jumpSum = 0;
    for (double j : jumps)
        jumpSum += j;

    const double o = median(ours), b = median(bare);
    std::printf("list view of %d entries: first rows painted %.1f ms, bare listing %.1f ms (medians of %d)\n",
                kEntries, o, b, kRuns);
    std::printf("jump paints: average %.2f ms, worst %.2f ms over %d jumps\n", jumpSum / kJumps, jumpWorst, kJumps);
    std::printf("RESULT first_paint_ratio %.2f\n", o / b);
    std::printf("RESULT longest_stall_ms %.0f\n", median(stalls));
    std::printf("RESULT jump_paint_worst_ms %.2f\n", jumpWorst);
    std::printf("RESULT bytes_per_row %.0f\n", perRow);
    std::fflush(stdout);
    list.reset();
    server.stop();
    return 0;
}
