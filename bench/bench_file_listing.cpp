// Lists a folder of 100,000 entries through the real rclone, end to end
// through fetchChildFileItems into FileItems, against the same
// "operations/list" request made by a bare HTTP client in the same run.
// Prints the ratio of the median times and the memory held per FileItem.

#include "controller/connection_controller.h"
#include "controller/file_listing.h"
#include "support/rclone_server.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {
constexpr int kEntries = 100000;
constexpr int kRuns = 5;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

double best(const QList<double>& v) { return *std::min_element(v.begin(), v.end()); }

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

QCoro::Task<qint64> bareRequest(QNetworkAccessManager* nam, QString url, QString user, QString pass, QByteArray body) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + pass).toUtf8().toBase64());
    std::unique_ptr<QNetworkReply> reply(co_await nam->post(req, body));
    co_return reply->readAll().size();
}
QCoro::Task<QByteArray> bareBody(QNetworkAccessManager* nam, QString url, QString user, QString pass,
                                 QByteArray body) {
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + pass).toUtf8().toBase64());
    std::unique_ptr<QNetworkReply> reply(co_await nam->post(req, body));
    co_return reply->readAll();
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Many small files: keep them in memory when the system offers a tmpfs
    // (creating and removing them on a disk takes minutes).
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QDir(QStringLiteral("/dev/shm")).exists())
        qputenv("TMPDIR", "/dev/shm");
    RcloneServer server;
    if (!server.start()) {
        std::fprintf(stderr, "rclone did not start: %s\n", qPrintable(server.lastError()));
        return 1;
    }
    const QString folder = server.dataDir() + QStringLiteral("/big");
    QDir().mkpath(folder);
    QElapsedTimer gen;
    gen.start();
    for (int i = 0; i < kEntries; ++i) {
        QFile f(folder + QStringLiteral("/file_%1.dat").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        f.write(QByteArray(i % 7, 'x'));
    }

    std::printf("folder written in %.1f s\n", gen.elapsed() / 1000.0);
    std::fflush(stdout);

    ConnectionInfo::Fields fields;
    fields.remoteAddress = server.address();
    fields.userName = server.user();
    fields.password = server.pass();
    fields.useAccount = true;
    fields.os = QStringLiteral("linux");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(fields));

    auto dir = FileItemPtr::create();
    dir->IsDir = true;
    dir->Remote = QStringLiteral("/");
    dir->Path = folder.mid(1);

    const QByteArray body = QByteArrayLiteral("{\"fs\":\"/\",\"remote\":\"") + dir->Path.toUtf8()
                            + QByteArrayLiteral("\",\"opt\":{\"showOrigIDs\":true}}");
    QNetworkAccessManager nam;
    const QString url = server.address() + QStringLiteral("/operations/list");

    // Warm both paths (rclone's directory cache, connections).
    QCoro::waitFor(bareRequest(&nam, url, server.user(), server.pass(), body));
    QCoro::waitFor(fetchChildFileItems(dir, false));

    QList<double> ours, bare;
    qint64 bytes = 0;
    int count = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        bytes = QCoro::waitFor(bareRequest(&nam, url, server.user(), server.pass(), body));
        bare.append(t.nsecsElapsed() / 1e6);
        t.restart();
        const auto items = QCoro::waitFor(fetchChildFileItems(dir, false));
        ours.append(t.nsecsElapsed() / 1e6);
        count = int(items.size());
    }

    // Memory held by the listing's records once the answer is gone. The
    // records are read here on this thread (the listing reads answers this
    // large on a worker, whose heap the counter below does not see); it is
    // the same reader and the same records.
    QByteArray answer = QCoro::waitFor(bareBody(&nam, url, server.user(), server.pass(), body));
    const size_t before = heapInUse();
    QString parseError;
    QList<FileItemPtr> held = FileListingService::parseListing(answer, dir, &parseError).value_or(QList<FileItemPtr>());
    const size_t after = heapInUse();
    answer.clear();
    const double perItem = held.isEmpty() ? 0.0 : (double(after) - double(before)) / double(held.size());

    if (count != kEntries) {
        std::fprintf(stderr, "listed %d entries, expected %d\n", count, kEntries);
        return 1;
    }
    const double o = median(ours), b = median(bare);
    std::printf("file listing of %d entries (%lld bytes of JSON): ours %.1f ms, reference %.1f ms, ratio %.2f "
                "(best of %d: ours %.1f ms, reference %.1f ms, ratio %.2f)\n",
                kEntries, static_cast<long long>(bytes), o, b, o / b, kRuns, best(ours), best(bare),
                best(ours) / best(bare));
    std::printf("bytes per entry %.0f\n", perItem);
    std::printf("RESULT ratio %.2f\n", o / b);
    std::printf("RESULT bytes_per_entry %.0f\n", perItem);
    std::fflush(stdout);
    QElapsedTimer cleanup;
    cleanup.start();
    held.clear();
    server.stop();
    std::fprintf(stderr, "stopped in %.1f s\n", cleanup.elapsed() / 1000.0);
    return 0;
}
