/*
 * Checks the logger that Global::logger() hands out: its size limit, the level names, the
 * shorthand functions and the signal for a new entry. The tests write through the appLog functions
 * and read back through entries() or size(). They share that one logger, so counts hold only
 * because init() empties it before each test and each table row.
 */
#include "model/global.h"
#include "util/log.h"

#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

class TestLog : public QObject {
    Q_OBJECT
private slots:
    void init() { Global::logger().clear(); }

    // 1500 messages go in and 1000 stay, so "0" to "499" are dropped from the front and "500"
    // becomes the first.
    void keepsTheMostRecentThousand() {
        for (int i = 0; i < 1500; ++i)
            appLogInfo(QString::number(i));
        const auto entries = Global::logger().entries();
        QCOMPARE(entries.size(), 1000);
        QCOMPARE(entries.first().message, QStringLiteral("500"));
        QCOMPARE(entries.last().message, QStringLiteral("1499"));
    }

    void levels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level");
        QTest::newRow("debug") << "debug" << int(LogLevel::Debug);
        QTest::newRow("info") << "info" << int(LogLevel::Info);
        QTest::newRow("warning") << "warning" << int(LogLevel::Warning);
        QTest::newRow("error") << "error" << int(LogLevel::Error);
        QTest::newRow("verbose") << "verbose" << int(LogLevel::Verbose);
        QTest::newRow("critical") << "critical" << int(LogLevel::Critical);
    }
    void levels() {
        QFETCH(QString, name);
        QFETCH(int, level);
        appLog(name, QStringLiteral("m"));
        QCOMPARE(int(Global::logger().entries().last().level), level);
    }

    void shorthandsWriteTheirLevel() {
        appLogDebug("a");
        appLogInfo("b");
        appLogWarning("c");
        appLogError("d");
        const auto e = Global::logger().entries();
        QCOMPARE(e.size(), 4);
        QCOMPARE(e[0].level, LogLevel::Debug);
        QCOMPARE(e[3].level, LogLevel::Error);
        QCOMPARE(e[3].message, QStringLiteral("d"));
    }

    // An unknown level name throws before anything is stored, so the log stays empty. QFAIL is
    // reached only if the call returns normally.
    void invalidLevelIsRefused() {
        try {
            appLog(QStringLiteral("loud"), QStringLiteral("x"));
            QFAIL("no error");
        } catch (const std::invalid_argument& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid log level: loud"));
        }
        QCOMPARE(Global::logger().size(), 0);
    }

    void announcesEntries() {
        // The spy has to be connected before the write, as it counts only signals sent after that.
        QSignalSpy spy(&Global::logger(), &Logger::entryAdded);
        appLogWarning("w");
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
