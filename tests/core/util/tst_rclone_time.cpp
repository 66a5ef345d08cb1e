/*
 * Checks that rclone's timestamps are read as the right instant in milliseconds, and that absent,
 * empty or unreadable text gives an invalid QDateTime.
 */
#include "util/rclone_time.h"

#include <QTest>

class TestRcloneTime : public QObject {
    Q_OBJECT
private slots:
    void readsRclonesTimes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime utc(QDate(2026, 12, 14), QTime(12, 53, 13, 620), Qt::UTC);
        // Digits beyond milliseconds are cut, not rounded: .620695975 must give 620, where
        // rounding would give 621.
        QTest::newRow("nanoseconds, UTC") << "2026-12-14T12:53:13.620695975Z" << utc;
        // 13:53 at an offset of +01:00 is 12:53 UTC, so the same instant is expected.
        QTest::newRow("nanoseconds, offset") << "2026-12-14T13:53:13.620695975+01:00" << utc;
        QTest::newRow("milliseconds") << "2026-12-14T12:53:13.620Z" << utc;
        // The fraction is a decimal part of a second: ".6" means 600 ms, not 6.
        QTest::newRow("tenths") << "2026-12-14T12:53:13.6Z"
                                << QDateTime(QDate(2026, 12, 14), QTime(12, 53, 13, 600), Qt::UTC);
        QTest::newRow("no fraction") << "2026-12-14T12:53:13Z"
                                     << QDateTime(QDate(2026, 12, 14), QTime(12, 53, 13), Qt::UTC);
        QTest::newRow("blanks around") << "  2026-12-14T12:53:13.620695975Z\n" << utc;
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("not a time") << "yesterday" << QDateTime();
    }
    void readsRclonesTimes() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const QDateTime read = rcloneTime(text);
        QCOMPARE(read.isValid(), expected.isValid());
        // Instants are compared, so the time zone the result is expressed in does not matter.
        if (expected.isValid())
            QCOMPARE(read.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }
    void noTextIsNoTime() {
        QVERIFY(!rcloneTime(std::optional<QString>()).isValid());
        QVERIFY(rcloneTime(std::optional<QString>(QStringLiteral("2026-12-14T12:53:13Z"))).isValid());
    }
};

QTEST_GUILESS_MAIN(TestRcloneTime)
#include "tst_rclone_time.moc"
