// The real program started N times with its embedded rclone, watched from
// outside: its log on stderr, and the loopback port its rclone is given.
// Prints:
//   RESULT window_ms         launch until the program says its window is shown (median)
//   RESULT rclone_ready_ms   launch until the rclone it started first answers an HTTP request (median)
//   RESULT connected_ms      launch until the program says it is connected (median)
//   RESULT connected_ratio   connected_ms / rclone_ready_ms (median of the runs' ratios)
//   RESULT window_ms_with_history_ratio
//                            window_ms with a stored history of 50,000 entries of
//                            one item each (as one big paste leaves) over window_ms
//                            with none (goal <= 1.2)
// One run before the measured ones creates the database and learns which flags
// this rclone takes, as a user's first start does once.

#include "support/program_process.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace {
constexpr int kRuns = 9;
constexpr int kTimeoutMs = 60000;

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

int freePort() {
    for (int port = 20000 + int(QCoreApplication::applicationPid() % 20000); port < 65000; port += 7) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    return -1;
}

// Asks the port for rclone's version over and over until anything answers in
// HTTP (rclone answers 401 to a request without its credential as soon as it
// serves; what matters is when it first can answer).
class PortWatcher : public QObject {
public:
    PortWatcher(int port, QElapsedTimer* clock) : m_port(port), m_clock(clock) {
        m_retry.setSingleShot(true);
        m_retry.setInterval(1);
        connect(&m_retry, &QTimer::timeout, this, [this] { attempt(); });
    }
    void start() { attempt(); }
    double answeredMs = -1;

private:
    void attempt() {
        if (answeredMs >= 0)
            return;
        m_socket = std::make_unique<QTcpSocket>();
        QTcpSocket* s = m_socket.get();
        connect(s, &QTcpSocket::connected, this, [s] {
            s->write("POST /core/version HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        });
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (answeredMs < 0 && s->peek(5) == "HTTP/")
                answeredMs = m_clock->nsecsElapsed() / 1e6;
        });
        connect(s, &QTcpSocket::errorOccurred, this, [this] {
            if (answeredMs < 0)
                m_retry.start();
        });
        connect(s, &QTcpSocket::disconnected, this, [this] {
            if (answeredMs < 0)
                m_retry.start();
        });
        s->connectToHost(QHostAddress::LocalHost, quint16(m_port));
    }

    int m_port;
    QElapsedTimer* m_clock;
    QTimer m_retry;
    std::unique_ptr<QTcpSocket> m_socket;
};

struct Run {
    double windowMs = -1;
    double readyMs = -1;
    double connectedMs = -1;
    int usedPort = -1;
    QString failure;
};

Run runOnce(const QTemporaryDir& dir, bool watchPort) {
    Run run;
    const int port = freePort();
    if (port < 0) {
        run.failure = QStringLiteral("no free port");
        return run;
    }
    QProcessEnvironment env = programtest::envFor(dir);
    env.insert(QStringLiteral("NUVORA_RCLONE_FIRST_PORT"), QString::number(port));
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/cache"));

    QElapsedTimer clock;
    PortWatcher watcher(port, &clock);
    QProcess program;
    program.setProcessEnvironment(env);
    QEventLoop loop;
    QByteArray pending;
    static const QRegularExpression startedAt(QStringLiteral("Local Rclone started at port = (\\d+)"));
    QObject::connect(&program, &QProcess::readyReadStandardError, &loop, [&] {
        pending += program.readAllStandardError();
        const double now = clock.nsecsElapsed() / 1e6;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending.left(end));
            pending.remove(0, end + 1);
            if (run.windowMs < 0 && line.contains(QLatin1String("The window is shown")))
                run.windowMs = now;
            if (const QRegularExpressionMatch m = startedAt.match(line); m.hasMatch())
                run.usedPort = m.captured(1).toInt();
            if (run.connectedMs < 0 && line.contains(QLatin1String("Connection state: connected"))) {
                run.connectedMs = now;
                loop.quit();
            }
        }
    });
    QObject::connect(&program, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    program.start(qEnvironmentVariable("NUVORA_BIN"), {});
    if (watchPort)
        watcher.start();
    loop.exec();
    // rclone's first answer may come a moment after the program's word when
    // the program's own probe won the race; wait for it a little.
    QElapsedTimer grace;
    grace.start();
    while (watchPort && watcher.answeredMs < 0 && grace.elapsed() < 5000 && run.connectedMs >= 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.readyMs = watcher.answeredMs;
    programtest::stop(program);
    // The program ends its rclone as it quits; wait until nothing of this run is left.
    QElapsedTimer gone;
    gone.start();
    while (!programtest::processesOf(dir).isEmpty() && gone.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (run.connectedMs < 0)
        run.failure = QStringLiteral("the program never said it was connected");
    else if (run.usedPort != port)
        run.failure = QStringLiteral("rclone was started on port %1, not %2").arg(run.usedPort).arg(port);
    return run;
}
// Writes `entries` Completed entries of one file each into the program's
// database in `dir` (made by an earlier start), as a paste of that many
// items leaves them. False (the reason on stderr) when it cannot.
bool storeHistory(const QTemporaryDir& dir, int entries) {
    const QString connection = QStringLiteral("bench history");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("nuvora.db")));
        ok = db.open();
        const QStringList statements{
            QStringLiteral("BEGIN"),
            QStringLiteral("INSERT INTO JobGroupInfo (sessionId, runKey, jobGroupIdString, srcRemote, "
                           "srcPath, dstRemote, "
                           "dstPath, jobGroupType, startTime, totalBytes, transfers, totalTransfers, "
                           "transferTime, errors, "
                           "visible, bytes, outcome) "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT 'bench000', i, 'job/' || i, '/data/src/f' || i || '.txt', '', "
                           "'/data/dst', '', 'Copy', "
                           "strftime('%Y-%m-%dT%H:%M:%f', '2026-01-01', '+' || i || ' seconds'), 11, 1, 1, "
                           "0.1, 0, 1, 11, "
                           "'success' FROM n")
                .arg(entries),
            QStringLiteral(
                "INSERT INTO TransferredItem (jobGroupInfoId, name, size, bytes, checked, error, "
                "started_at, completed_at, original_group_field) SELECT id, 'f' || id || '.txt', 11, 11, "
                "0, '', startTime, startTime, jobGroupIdString FROM JobGroupInfo"),
            QStringLiteral("COMMIT")};
        for (const QString& statement : statements) {
            if (!ok) break;
            QSqlQuery q(db);
            ok = q.exec(statement);
            if (!ok) std::fprintf(stderr, "storing the history: %s\n", qPrintable(q.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("NUVORA_BIN")) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/nuvora");
        qputenv("NUVORA_BIN", QFile::encodeName(QDir::cleanPath(beside)));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const Run first = runOnce(dir, false);
    if (!first.failure.isEmpty()) {
        std::fprintf(stderr, "first start: %s\n", qPrintable(first.failure));
        return 1;
    }
    // The same starts with the history one 50,000-item paste leaves. The starts
    // with and without it take turns, so that both see the same machine.
    const int entries = 50000;
    QTemporaryDir withHistory;
    if (!withHistory.isValid()) return 1;
    const Run made = runOnce(withHistory, false);
    if (!made.failure.isEmpty() || !storeHistory(withHistory, entries)) {
        std::fprintf(stderr, "history start: %s\n", qPrintable(made.failure));
        return 1;
    }
    QList<double> window, ready, connected, ratio;
    QList<double> windowWithHistory, connectedWithHistory;
    for (int i = 0; i < kRuns; ++i) {
        const Run r = runOnce(dir, true);
        if (!r.failure.isEmpty() || r.readyMs <= 0) {
            std::fprintf(stderr, "run %d: %s\n", i + 1,
                         qPrintable(r.failure.isEmpty() ? QStringLiteral("rclone never answered") : r.failure));
            return 1;
        }
        std::printf("run %d: window %.0f ms, rclone answers %.0f ms, connected %.0f ms\n", i + 1, r.windowMs,
                    r.readyMs, r.connectedMs);
        window << r.windowMs;
        ready << r.readyMs;
        connected << r.connectedMs;
        ratio << r.connectedMs / r.readyMs;

        const Run h = runOnce(withHistory, true);
        if (!h.failure.isEmpty() || h.windowMs < 0) {
            std::fprintf(stderr, "history run %d: %s\n", i + 1, qPrintable(h.failure));
            return 1;
        }
        std::printf("with %d stored entries, run %d: window %.0f ms, connected %.0f ms\n", entries, i + 1,
                    h.windowMs, h.connectedMs);
        windowWithHistory << h.windowMs;
        connectedWithHistory << h.connectedMs;
    }
    std::printf("RESULT window_ms %.0f\n", median(window));
    std::printf("RESULT rclone_ready_ms %.0f\n", median(ready));
    std::printf("RESULT connected_ms %.0f\n", median(connected));
    std::printf("RESULT connected_ratio %.2f\n", median(ratio));
    std::printf("window_ms with %d stored entries %.0f, connected_ms %.0f\n", entries,
                median(windowWithHistory), median(connectedWithHistory));
    std::printf("RESULT window_ms_with_history_ratio %.2f\n", median(windowWithHistory) / median(window));
    return 0;
}
