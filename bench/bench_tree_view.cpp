// Opens a folder of 20,000 subfolders in the explorer's folder tree through the
// real rclone (listing, one model insertion, the rows laid out and painted),
// against the bare folders-only listing of the same folder in the same run.
// Prints the ratio of the median times.

#include "bench_support.h"
#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "support/rclone_server.h"
#include "view/explorer/explorer_tree_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kFolders = 20000;
// An odd count, so that median() lands on a true middle value: of 5 sorted times it takes index 2,
// the third smallest.
constexpr int kRuns = 5;

// Sorts its own copy, so the caller's list keeps its run order. The list must not be empty, as
// at() has no element to return then.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The name is the last section of the path: "data/big" gives "big".
FileItemPtr folderItem(const QString& path) {
    auto dir = FileItemPtr::create();
    dir->IsDir = true;
    dir->Size = -1;
    dir->Remote = QStringLiteral("/");
    dir->Path = path;
    dir->Name = path.section(QLatin1Char('/'), -1);
    return dir;
}
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the server starts, since a temporary folder made earlier would not follow TMPDIR.
    bench::useMemoryTempFolder();
    QApplication app(argc, argv);
    RcloneServer server;
    if (!bench::startServer(server))
        return 1;
    const QString folder = server.dataDir() + QStringLiteral("/big");
    // Padding to five digits (folder_00000 to folder_19999) makes the order by name the same as
    // the order by number.
    for (int i = 0; i < kFolders; ++i)
        QDir().mkpath(folder + QStringLiteral("/folder_%1").arg(i, 5, 10, QLatin1Char('0')));

    ConnectionInfo::Fields fields;
    fields.remoteAddress = server.address();
    fields.userName = server.user();
    fields.password = server.pass();
    fields.useAccount = true;
    fields.os = QStringLiteral("linux");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(fields));

    // Drops the leading slash, as folderItem() already names "/" as the remote: "/tmp/x/big"
    // becomes "tmp/x/big".
    const QString path = folder.mid(1);
    QCoro::waitFor(fetchChildFileItemsResult(folderItem(path), true));  // warm rclone's directory cache

    QList<double> ours, bare;
    int rows = 0;
    int insertions = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        const FileListing listing = QCoro::waitFor(fetchChildFileItemsResult(folderItem(path), true));
        bare.append(t.nsecsElapsed() / 1e6);
        if (listing.items.size() != kFolders) {
            std::fprintf(stderr, "listed %lld folders, expected %d\n", static_cast<long long>(listing.items.size()),
                         kFolders);
            return 1;
        }

        // A tab whose root is the big folder's parent, opened on that folder.
        const FileItemPtr root = folderItem(path);
        root->Name = QStringLiteral("/");
        ExplorerTreeView view({RemoteItemPtr::create(QStringLiteral("/"), QStringLiteral("local"), true)}, {root},
                              root, 0, {}, {}, {});
        view.resize(400, 800);
        view.show();
        // Creating and exposing the window happens before the clock restarts, so its cost stays
        // out of the measured time.
        QTest::qWaitForWindowExposed(&view);
        // Attached before the load, or the insertion it has to count would be missed.
        QSignalSpy inserted(view.model(), &QAbstractItemModel::rowsInserted);
        t.restart();
        QCoro::waitFor(view.loadTreeChildren(root));
        // repaint() paints at once, where update() would leave the painting to a later pass of the
        // event loop, outside the measured time.
        view.tree()->viewport()->repaint();
        ours.append(t.nsecsElapsed() / 1e6);
        // Overwritten in each run, so the check after the loop sees the values of the last one.
        rows = view.model()->rowCount(view.model()->indexForItem(root));
        insertions = int(inserted.size());
        if (!view.tree()->isItemExpanded(root)) {
            std::fprintf(stderr, "the folder did not open\n");
            return 1;
        }
    }
    // Rows arriving in several batches fail here even when all 20,000 are present.
    if (rows != kFolders || insertions != 1) {
        std::fprintf(stderr, "tree shows %d rows in %d insertions, expected %d in one\n", rows, insertions, kFolders);
        return 1;
    }
    const double o = median(ours), b = median(bare);
    std::printf("tree expand of %d subfolders: ours %.1f ms, reference (bare listing) %.1f ms, one insertion\n",
                kFolders, o, b);
    // The ratio of the two medians: 300 ms over 200 ms prints 1.50.
    std::printf("RESULT tree_expand_ratio %.2f\n", o / b);
    std::fflush(stdout);
    server.stop();
    return 0;
}
