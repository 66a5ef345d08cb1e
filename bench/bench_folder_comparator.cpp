// Compares two trees of 100,000 files in 1,000 folders (1 % sizes changed,
// 1 % files on one side only) through the real rclone with FolderComparator,
// against `rclone check --size-only --combined -` on the same trees in the
// same run. Prints both times, their ratio, and whether the classification
// is identical.

#include "controller/connection_controller.h"
#include "controller/folder_comparator.h"
#include "support/rclone_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

bool writeFile(const QString& path, int size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QByteArray(size, 'x'));
    return true;
}

// Folder i holds files f0..f99; every 100th file differs in size on the right,
// every 200th (offset 50) is missing on the right, and each folder has one
// extra file on the right for every other folder (500 in all).
bool makeTrees(const QString& left, const QString& right) {
    for (int d = 0; d < kFolders; ++d) {
        const QString sub = QStringLiteral("/g%1/d%2").arg(d / 100).arg(d);
        if (!QDir().mkpath(left + sub) || !QDir().mkpath(right + sub))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString name = QStringLiteral("/f%1.txt").arg(i);
            const int size = 1 + (d + i) % 13;
            if (!writeFile(left + sub + name, size))
                return false;
            const int n = d * kFilesPerFolder + i;
            if (n % 200 == 50)
                continue;  // left only
            if (!writeFile(right + sub + name, n % 100 == 7 ? size + 1 : size))
                return false;
        }
        if (d % 2 == 0 && !writeFile(right + sub + QStringLiteral("/extra.txt"), 3))
            return false;
    }
    return true;
}

double cpuMs() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

QCoro::Task<QHash<QString, QChar>> compare(FolderComparator* c, QString left, QString right) {
    QHash<QString, QChar> out;
    auto gen = c->compareFolders(left, right);
    const auto rel = [](const CompactFileItemPtr& e, const QString& base) { return e->Path.mid(base.size() + 1); };
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it) {
        for (const CompareItemPtr& row : *it) {
            if (row->listingError) {
                out.insert(QStringLiteral("error:") + (row->leftItem ? row->leftItem->Path : QString()), '!');
                continue;
            }
            switch (row->type) {
            case FileComparisonType::equal: out.insert(rel(row->leftItem, left), '='); break;
            case FileComparisonType::notEqual: out.insert(rel(row->leftItem, left), '*'); break;
            case FileComparisonType::copyToRight: out.insert(rel(row->leftItem, left), '+'); break;
            case FileComparisonType::copyToLeft: out.insert(rel(row->rightItem, right), '-'); break;
            case FileComparisonType::none: break;
            }
        }
    }
    co_return out;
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
    const QString left = server.dataDir() + QStringLiteral("/left");
    const QString right = server.dataDir() + QStringLiteral("/right");
    QElapsedTimer gen;
    gen.start();
    if (!makeTrees(left, right)) {
        std::fprintf(stderr, "cannot write the trees\n");
        return 1;
    }
    std::printf("trees written in %.1f s\n", gen.elapsed() / 1000.0);

    ConnectionInfo::Fields fields;
    fields.remoteAddress = server.address();
    fields.userName = server.user();
    fields.password = server.pass();
    fields.os = QStringLiteral("linux");
    ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(fields));

    // Reference first (it also warms the file system cache for both).
    QElapsedTimer t;
    t.start();
    int exitCode = 0;
    const QByteArray combined =
        server.runRclone({QStringLiteral("check"), QStringLiteral("--size-only"), QStringLiteral("--combined"),
                          QStringLiteral("-"), left, right, QStringLiteral("-q")},
                         &exitCode);
    const double refMs = t.nsecsElapsed() / 1e6;
    QHash<QString, QChar> reference;
    for (const QByteArray& line : combined.split('\n')) {
        if (line.size() > 2)
            reference.insert(QString::fromUtf8(line.mid(2)), QChar::fromLatin1(line.at(0)));
    }

    FolderComparator comparator(QStringLiteral("/"), left.mid(1), QStringLiteral("/"), right.mid(1));
    // NUVORA_BENCH_PARALLEL: listings in flight (default: the comparator's own).
    if (qEnvironmentVariableIsSet("NUVORA_BENCH_PARALLEL"))
        comparator.setMaxParallelListings(qEnvironmentVariableIntValue("NUVORA_BENCH_PARALLEL"));
    t.restart();
    const double c0 = cpuMs();
    const QHash<QString, QChar> ours = QCoro::waitFor(compare(&comparator, left.mid(1), right.mid(1)));
    const double oursMs = t.nsecsElapsed() / 1e6;
    const double oursCpuMs = cpuMs() - c0;

    int mismatches = 0;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        if (ours.value(it.key()) != it.value()) {
            if (++mismatches <= 5)
                std::printf("differs: %s reference %c ours %c\n", qPrintable(it.key()), it.value().toLatin1(),
                            ours.value(it.key(), QLatin1Char('?')).toLatin1());
        }
    }
    mismatches += int(std::max<qsizetype>(0, ours.size() - reference.size()));
    const auto count = [](const QHash<QString, QChar>& h, char c) {
        return int(std::count(h.cbegin(), h.cend(), QChar::fromLatin1(c)));
    };
    std::printf("classified: equal %d, differ %d, left only %d, right only %d (reference %d/%d/%d/%d)\n",
                count(ours, '='), count(ours, '*'), count(ours, '+'), count(ours, '-'), count(reference, '='),
                count(reference, '*'), count(reference, '+'), count(reference, '-'));
    std::printf("classification %s\n", mismatches == 0 ? "identical" : "DIFFERS");
    std::printf("folder comparison of %d files in %d folders: ours %.1f ms (%.0f ms of it our own CPU), "
                "reference %.1f ms, ratio %.2f\n",
                kFolders * kFilesPerFolder, kFolders, oursMs, oursCpuMs, refMs, oursMs / refMs);
    return mismatches == 0 ? 0 : 1;
}
