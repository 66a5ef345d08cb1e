/*
 * Drives the calculator with a clock that moves only when a test says so, so that spans of seconds
 * are checked exactly and without waiting. Each test sets the clock through make(), moves it, then
 * passes the running byte total to update() and looks at the speed and the kept samples.
 */
#include "util/speed_calculator.h"

#include <QTest>

class TestSpeedCalculator : public QObject {
    Q_OBJECT
    QDateTime m_now;
    // The returned calculator reads m_now through `this`, so later moves of the clock reach it.
    SpeedCalculator make() {
        m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0));
        return SpeedCalculator([this] { return m_now; });
    }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private slots:
    // The last update comes at 2.9 s: the total is taken over, but no sample is kept.
    void ignoresTheFirstThreeSeconds() {
        SpeedCalculator c = make();
        for (int i = 1; i <= 29; ++i) {
            advance(100);
            c.update(i * 100000);
        }
        QCOMPARE(c.speed, 0.0);
        QCOMPARE(c.totalBytes, 2900000);
        QVERIFY(c.timeSamples.isEmpty());
    }

    void firstMoveNeedsTwoSamplesASecondApart() {
        SpeedCalculator c = make();
        advance(3000);
        c.update(3000);
        QCOMPARE(c.speed, 0.0);
        advance(999);
        c.update(4000);
        QCOMPARE(c.timeSamples.size(), 1);  // too close to the previous sample
        advance(1);
        c.update(4000);
        QCOMPARE(c.timeSamples.size(), 2);
        // 1000 bytes in 1 s is a rate of 1000; from a speed of 0 a fifth of it is taken, giving
        // 200.
        QCOMPARE(c.speed, 0.2 * 1000.0);
    }

    void steadyRateApproachesFromBelow() {
        SpeedCalculator c = make();
        const qint64 mb = 1048576;
        double last = 0;
        for (int s = 1; s <= 40; ++s) {
            advance(1000);
            c.update(s * mb);
            QVERIFY(c.speed >= last);
            QVERIFY(c.speed <= double(mb) + 1e-6);
            last = c.speed;
        }
        QVERIFY(c.speed > 0.99 * mb);
        QVERIFY(c.timeSamples.last() - c.timeSamples.first() <= 10000);
    }

    // The 11 s gap exceeds the 10 s that samples may span, so the old ones go. One sample alone
    // gives no rate, hence the speed stays.
    void longPauseKeepsOnlyTheNewestSample() {
        SpeedCalculator c = make();
        for (int s = 3; s <= 6; ++s) {
            m_now = m_now.addMSecs(s == 3 ? 3000 : 1000);
            c.update(s * 1000);
        }
        const double before = c.speed;
        QVERIFY(before > 0);
        advance(11000);
        c.update(100000);
        QCOMPARE(c.timeSamples.size(), 1);
        QCOMPARE(c.speed, before);
    }

    void startResets() {
        SpeedCalculator c = make();
        advance(5000);
        c.update(10);
        c.start(m_now);
        QCOMPARE(c.totalBytes, 0);
        QVERIFY(c.byteSamples.isEmpty());
        QCOMPARE(c.speed, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestSpeedCalculator)
#include "tst_speed_calculator.moc"
