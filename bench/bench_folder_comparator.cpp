// Compares two trees of 100,000 files in 1,000 folders (1 % sizes changed,
// 1 % files on one side only) through the real rclone with FolderComparator,
// against `rclone check --size-only --combined -` on the same trees in the
// same run, three times each. Prints the median times and their ratio, the
// time to the first batch, the longest a 10 ms timer on this thread fired
// late during a comparison, our own CPU time, and whether the classification
// is identical.

#include "bench_support.h"
#include "controller/connection_controller.h"
#include "controller/folder_comparator.h"
#include "support/rclone_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// 1,000 folders of 100 files give the 100,000 files per tree. makeTrees numbers them n = d * 100 +
// i, so its every-nth rules count across folder borders.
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
    // Expected totals: 1,000 files differ (i = 7 in each folder), 500 are left only (i = 50 in
    // even folders), 500 are right only, and the other 98,500 are equal. The remainders 7 and 50
    // never meet on one file, so the classes stay apart.
    for (int d = 0; d < kFolders; ++d) {
        // Ten groups of 100 folders make the trees two levels deep: folder 250 becomes /g2/d250.
        const QString sub = QStringLiteral("/g%1/d%2").arg(d / 100).arg(d);
        if (!QDir().mkpath(left + sub) || !QDir().mkpath(right + sub))
            return false;
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString name = QStringLiteral("/f%1.txt").arg(i);
            // Sizes run from 1 to 13 bytes, so no file is empty. File f7 of d0 has 8 bytes on the
            // left and 9 on the right, which a comparison by size alone can see.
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

// CPU time of a process (utime + stime from /proc), in ms; 0 when unreadable.
double processCpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts two characters past the last ')'. Index 0 is then the state, the third field of
    // the line, which puts utime (field 14) at index 11 and stime at index 12.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // Both fields count clock ticks. At 100 ticks a second, 250 ticks become 2500 ms, and steps
    // finer than 10 ms are not visible.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// CPU time of this process's main thread, in ms.
double mainThreadCpuMs() {
    rusage u;
    // RUSAGE_THREAD covers the calling thread, so the result is the main thread's only when called
    // from there.
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Takes a copy so that sorting leaves the caller's round order alone. The list must not be empty;
// with three rounds the result is index 1, the middle value: 310, 290, 350 gives 310.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// compare counts this up and main zeroes it before each round; StallMeter only prints it, to show
// how far the comparison was when a stall hit.
int g_batches = 0;  // batches taken so far in the running comparison
double mainThreadCpuMs();

// Measures how late a 10 ms timer on this thread fires while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = m_clock.nsecsElapsed() / 1e6;
            // Lateness is the gap since the previous tick less the 10 ms interval: ticks at 100 ms
            // and 165 ms mean 55 ms late. A tick that comes early gives a negative value, which
            // the maximum drops.
            m_longest = std::max(m_longest, now - m_last - 10.0);
            const double cpu = mainThreadCpuMs();
            // Only ticks more than 40 ms late are printed. CPU time close to the gap means this
            // thread was busy itself; a much smaller figure means it was waiting or not scheduled.
            if (now - m_last - 10.0 > 40 && qEnvironmentVariableIsSet("NUVORA_BENCH_STALLS"))
                std::printf("stall %.0f ms at %.0f ms, batch %d, this thread's CPU meanwhile %.0f ms\n",
                            now - m_last - 10.0, now, g_batches, cpu - m_lastCpu);
            m_lastCpu = cpu;
            m_last = now;
        });
        // The clock starts just before the timer because m_last begins at 0, so the first tick is
        // measured from here.
        m_clock.start();
        m_timer.start();
    }
    double longestMs() const { return std::max(0.0, m_longest); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
};

// The marks use the characters of rclone's combined report, keyed by the path relative to the
// tree's root, so both sides can be compared directly: '=' equal, '*' different, '+' left only,
// '-' right only. firstRowsMs stays -1 when no batch arrives.
struct Outcome {
    QHash<QString, QChar> marks;
    double firstRowsMs = -1;
};

// The paths are taken by value because a coroutine's frame can outlive the caller's temporaries.
// The comparator is only pointed to and must live until the task ends; main ensures that by
// waiting for it.
QCoro::Task<Outcome> compare(FolderComparator* c, QString left, QString right) {
    Outcome result;
    QHash<QString, QChar>& out = result.marks;
    QElapsedTimer clock;
    clock.start();
    auto gen = c->compareFolders(left, right);
    // Cuts the root and the slash after it: with base "tmp/left", "tmp/left/g2/d250/f7.txt"
    // becomes "g2/d250/f7.txt", the form rclone prints.
    const auto rel = [](const CompactFileItemPtr& e, const QString& base) { return e->Path.mid(base.size() + 1); };
    // Each step is awaited, so the event loop can run while a batch is pending, and that is when
    // the StallMeter's timer gets to fire.
    for (auto it = co_await gen.begin(); it != gen.end(); co_await ++it) {
        ++g_batches;
        if (result.firstRowsMs < 0)
            result.firstRowsMs = clock.nsecsElapsed() / 1e6;
        for (const CompareItemPtr& row : *it) {
            if (row->listingError) {
                // The prefix keeps a failed listing from sharing a key with a generated file, so
                // it cannot pass as a match. Rows without a left item all fall on the bare
                // "error:" key.
                out.insert(QStringLiteral("error:") + (row->leftItem ? row->leftItem->Path : QString()), '!');
                continue;
            }
            switch (row->type) {
            case FileComparisonType::equal: out.insert(rel(row->leftItem, left), '='); break;
            case FileComparisonType::notEqual: out.insert(rel(row->leftItem, left), '*'); break;
            case FileComparisonType::copyToRight: out.insert(rel(row->leftItem, left), '+'); break;
            // A file to be copied to the left exists only on the right, so its path comes from the
            // right item and is cut by the right root.
            case FileComparisonType::copyToLeft: out.insert(rel(row->rightItem, right), '-'); break;
            case FileComparisonType::none: break;
            }
        }
    }
    co_return result;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::useMemoryTempFolder();
    RcloneServer server;
    if (!bench::startServer(server))
        return 1;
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

    // Reference first each round (the first also warms the file system cache for both).
    const QStringList checkArgs{QStringLiteral("check"), QStringLiteral("--size-only"), QStringLiteral("--combined"),
                                QStringLiteral("-"), left, right, QStringLiteral("-q")};
    // The comparator gets the root "/" and paths without their leading slash, while rclone check
    // gets the absolute paths; both name the same folders.
    FolderComparator comparator(QStringLiteral("/"), left.mid(1), QStringLiteral("/"), right.mid(1));
    // NUVORA_BENCH_PARALLEL: listings in flight (default: the comparator's own).
    if (qEnvironmentVariableIsSet("NUVORA_BENCH_PARALLEL"))
        comparator.setMaxParallelListings(qEnvironmentVariableIntValue("NUVORA_BENCH_PARALLEL"));
    constexpr int kRounds = 3;
    QList<double> refTimes, ourTimes, firstRows, stalls, cpu, mainCpu, serverCpu;
    QHash<QString, QChar> reference;
    QHash<QString, QChar> ours;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        int exitCode = 0;
        // rclone check ends with a non-zero code when it finds differences, which these trees
        // contain on purpose, so the output alone is used.
        const QByteArray combined = server.runRclone(checkArgs, &exitCode);
        refTimes.append(t.nsecsElapsed() / 1e6);
        reference.clear();
        for (const QByteArray& line : combined.split('\n')) {
            // A line is a mark, a space and the path: "* g0/d0/f7.txt" is stored as '*' under
            // "g0/d0/f7.txt". The length test drops the empty piece after the last newline.
            if (line.size() > 2)
                reference.insert(QString::fromUtf8(line.mid(2)), QChar::fromLatin1(line.at(0)));
        }

        // The one comparator serves all rounds. It is reset before the counters are read and the
        // clock restarts, so the reset is not part of the measured time.
        comparator.reset();
        g_batches = 0;
        // These counters run on from round to round, so the values before the comparison are kept
        // and subtracted afterwards.
        const double c0 = bench::cpuMs();
        const double m0 = mainThreadCpuMs();
        const double s0 = processCpuMs(server.pid());
        t.restart();
        Outcome outcome;
        {
            // The meter lives only in this block, so it watches the comparison and nothing else,
            // and it must be read before the block ends.
            StallMeter stall;
            outcome = QCoro::waitFor(compare(&comparator, left.mid(1), right.mid(1)));
            stalls.append(stall.longestMs());
        }
        ourTimes.append(t.nsecsElapsed() / 1e6);
        cpu.append(bench::cpuMs() - c0);
        mainCpu.append(mainThreadCpuMs() - m0);
        serverCpu.append(processCpuMs(server.pid()) - s0);
        firstRows.append(outcome.firstRowsMs);
        // Each round replaces the marks, as it does the reference, so the check below judges the
        // last round.
        ours = std::move(outcome.marks);
        std::printf("round %d: ours %.1f ms, reference %.1f ms, first rows %.0f ms, longest stall %.0f ms\n", round + 1,
                    ourTimes.last(), refTimes.last(), firstRows.last(), stalls.last());
        std::fflush(stdout);
    }
    // The same meter over an idle second: what the machine itself adds.
    double idleStall = 0;
    {
        StallMeter stall;
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        idleStall = stall.longestMs();
    }
    const double refMs = median(refTimes);
    const double oursMs = median(ourTimes);
    const double oursCpuMs = median(cpu);

    int mismatches = 0;
    for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
        // A path missing from ours yields a null QChar, which equals no mark, so it counts as a
        // mismatch and prints as '?'.
        if (ours.value(it.key()) != it.value()) {
            if (++mismatches <= 5)
                std::printf("differs: %s reference %c ours %c\n", qPrintable(it.key()), it.value().toLatin1(),
                            ours.value(it.key(), QLatin1Char('?')).toLatin1());
        }
    }
    // The loop above sees only the reference's paths. If all of those match, any surplus in size
    // is paths only ours has: 100,502 against 100,500 adds 2. If some are missing, the count is
    // already above zero.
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
    // The worst round is reported here rather than the median, which would hide a single long
    // stall.
    const double longestStall = *std::max_element(stalls.cbegin(), stalls.cend());
    std::printf("first rows %.0f ms\n", median(firstRows));
    std::printf("longest stall %.0f ms (an idle event loop in this run: %.0f ms)\n", longestStall, idleStall);
    std::printf("own CPU %.0f ms (main thread %.0f ms); rclone server CPU %.0f ms\n", oursCpuMs, median(mainCpu),
                median(serverCpu));
    std::printf("RESULT ratio %.2f\n", oursMs / refMs);
    std::printf("RESULT first_rows_ms %.0f\n", median(firstRows));
    std::printf("RESULT longest_stall_ms %.0f\n", longestStall);
    std::printf("RESULT own_cpu_ms %.0f\n", oursCpuMs);
    // The exit code reflects the classification only; a slow run still returns 0.
    return mismatches == 0 ? 0 : 1;
}
