// The compare window's copy action over 100,000 rows: every row selected, one
// copy action checks the 1,000 destination folders for names that turned up
// (fake listings that answer after a few milliseconds), queues them all through the copy
// queue's list entry point, and a fake copy call and job status finish each
// copy at once. Measures the window's side: checking and queueing, and
// applying each finished copy to its row.
//
// RESULT queue_100k_ms              the copy action's time for 100,000 rows
// RESULT queue_longest_stall_ms     the most a 10 ms timer fired late while queueing
// RESULT complete_longest_stall_ms  the most a 10 ms timer fired late while the batch completed

#include "controller/compare_file_ops.h"
#include "controller/compare_session.h"
#include "controller/provider/compare_delete_item_notifier.h"
#include "controller/provider/compare_retrieving_notifier.h"
#include "controller/provider/core_stats_notifier.h"
#include "controller/provider/filter_settings_notifier.h"
#include "controller/provider/transfer_items_notifier.h"
#include "support/temp_prefs.h"
#include "view/compare/sync_folder_compare_dlg.h"
#include "view/components/dialog_host.h"

#include <QApplication>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// Left: 1,000 folders of 100 files; right: the same folders, empty.
QCoro::Task<FileListing> listing(FileItemPtr folder) {
    FileListing out;
    const bool left = *folder->Remote == QLatin1String("L");
    const auto add = [&](const QString& name, bool dir) {
        auto f = FileItemPtr::create();
        f->Name = name;
        f->IsDir = dir;
        f->Size = dir ? -1 : 1000;
        f->Path = folder->Path.isEmpty() ? name : folder->Path + QLatin1Char('/') + name;
        f->ID = f->Path;
        f->Remote = folder->Remote;
        f->ModTime = QStringLiteral("2026-01-02T03:04:05Z");
        out.items.append(f);
    };
    if (folder->Path.isEmpty()) {
        for (int d = 0; d < kFolders; ++d)
            add(QStringLiteral("d%1").arg(d), true);
    } else if (left) {
        for (int i = 0; i < kFilesPerFolder; ++i)
            add(QStringLiteral("f%1.bin").arg(i), false);
    }
    co_return out;
}

// The destination folders as the copy's clash check lists them: what the
// comparison's listing gives (no names turned up since), each after the few
// milliseconds a local rclone takes to answer for an empty folder.
constexpr int kListingAnswerMs = 3;
int destinationListings = 0;
QCoro::Task<ClashCheck> destinationNames(QString remote, QString path) {
    ++destinationListings;
    co_await QCoro::sleepFor(std::chrono::milliseconds(kListingAnswerMs));
    auto folder = FileItemPtr::create();
    folder->IsDir = true;
    folder->Remote = remote;
    folder->Path = path;
    const FileListing listed = co_await listing(folder);
    ClashCheck check;
    for (const FileItemPtr& item : listed.items)
        check.taken << item->Name;
    co_return check;
}

// The largest lateness of a 10 ms timer until `done` says so, up to and
// including the tick after it: the turn of the event loop that got the phase
// done counts too, however long it took.
double stallUntil(const std::function<bool()>& done) {
    double longest = 0;
    QElapsedTimer since;
    QTimer tick;
    tick.setInterval(10);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, double(since.nsecsElapsed()) / 1e6 - 10.0);
        since.restart();
        ++ticks;
    });
    since.start();
    tick.start();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const int ticksWhenDone = ticks;
    while (ticks == ticksWhenDone && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempPrefs prefs;
    FilterSettingsNotifier filters(&prefs.prefs());
    CompareRetrievingNotifier expected;

    CompareFileOps ops = CompareFileOps::withRcloneJobs({}, {});
    qint64 nextId = 1;
    ops.copyFileItems = [&](JobStateLogNotifier*, QList<FileItemPtr>, FileItemPtr) -> QCoro::Task<qint64> {
        co_return nextId++;
    };
    ops.jobStatus = [](qint64 id) -> QCoro::Task<API::JobStatusReply> {
        API::JobStatusReply reply;
        reply.status = JobStatus(id, std::nullopt, std::nullopt, true, true, QString());
        co_return reply;
    };
    CoreStatsNotifier stats;
    TransferItemsNotifier transfers(ops, &stats);
    TransferItemsNotifier::Timings timings;
    timings.pollMs = 1;
    timings.maxActiveJobs = 64;
    transfers.setTimings(timings);
    CompareDeleteItemNotifier deletes(ops);

    QWidget host;
    host.resize(1400, 900);
    host.show();
    DialogHost::instance().attach(&host);
    auto* session = new CompareSession(&listing, &expected, &filters);
    session->setLeft({QStringLiteral("L"), QString()});
    session->setRight({QStringLiteral("R"), QString()});
    session->setExpectedTotalsRequester([](const QString&) {});
    auto* d = new SyncFolderCompareDlg(
        {.deletes = &deletes, .transfers = &transfers, .listDestination = &destinationNames}, session, nullptr,
        &prefs.prefs());
    session->setParent(d);
    QEventLoop loop;
    QObject::connect(session, &CompareSession::finished, &loop, &QEventLoop::quit);
    DialogOptions options;
    options.dismissOnOutsideClick = false;
    DialogHost::instance().show(d, options);
    loop.exec();
    while (DialogHost::instance().openDialogs().size() > 1) // the summary
        DialogHost::instance().closeTop();

    CompareResultView& view = d->resultView();
    view.startDrag(QPoint(10, 0));
    view.updateDrag(QPoint(10, d->model().rowCount() * kCompareRowPitch));
    view.endDrag();
    std::printf("rows: %d, selected: %d\n", d->model().rowCount(), int(d->selectedIndices().size()));

    // Queueing: the action itself, then the event loop until the queue has
    // taken every item (its first jobs already running).
    double queueStall = 0;
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(0, d, [d] { d->copySelected(true); });
    queueStall = stallUntil([&] { return transfers.state().totalCount > 0; });
    const double queueMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("queued %lld items in %.1f ms (%d destination folders listed)\n",
                static_cast<long long>(transfers.state().totalCount), queueMs, destinationListings);

    QElapsedTimer done;
    done.start();
    const double completeStall = stallUntil([&] { return d->transferState() == TransferState::finish; });
    std::printf("batch completed in %.0f ms: %s\n", double(done.nsecsElapsed()) / 1e6,
                qPrintable(d->transferBar().statusText()));
    int equal = 0;
    for (const CompareItemPtr& row : d->model().visibleItems())
        if (row->type == FileComparisonType::equal)
            ++equal;
    std::printf("rows turned equal: %d\n", equal);
    std::printf("RESULT queue_100k_ms %.1f\n", queueMs);
    std::printf("RESULT queue_longest_stall_ms %.1f\n", queueStall);
    std::printf("RESULT complete_longest_stall_ms %.1f\n", completeStall);
    DialogHost::instance().close(d);
    return 0;
}
