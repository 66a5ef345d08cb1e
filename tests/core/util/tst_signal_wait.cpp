#include "util/signal_wait.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>

using namespace std::chrono_literals;

class Emitter : public QObject {
    Q_OBJECT
signals:
    void answered(int number, const QString& text);
    void one(const QString& text);
    void none();
};

namespace {

// What a waiting coroutine saw; shared so that it outlives both the test row
// and the coroutine.
struct Probe {
    int resumed = 0;
    bool hasValue = false;
    int number = -1;
    QString text;
};

QCoro::Task<void> waitOnce(Emitter* emitter, std::chrono::milliseconds limit, std::shared_ptr<Probe> probe) {
    const auto got = co_await waitForSignal(emitter, &Emitter::answered, limit);
    ++probe->resumed;
    if (got) {
        probe->hasValue = true;
        probe->number = std::get<0>(*got);
        probe->text = std::get<1>(*got);
    }
}

} // namespace

class TestSignalWait : public QObject {
    Q_OBJECT

    // Lets every call queued so far be delivered: queued calls of one thread
    // are delivered in the order they were posted.
    static bool flushQueuedCalls() {
        bool delivered = false;
        QMetaObject::invokeMethod(
            qApp, [&delivered] { delivered = true; }, Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (!delivered && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return delivered;
    }

private slots:
    void waitEndsOnce_data() {
        QTest::addColumn<int>("emitAfterMs");    // -1: never
        QTest::addColumn<int>("destroyAfterMs"); // -1: never
        QTest::addColumn<int>("limitMs");
        // The thread is held this long once all is started, so that all that
        // is due by then is handled in one pass of the event loop.
        QTest::addColumn<int>("blockMs");
        QTest::addColumn<bool>("expectValue");

        QTest::newRow("the signal comes: its arguments") << 10 << -1 << 120000 << 0 << true;
        QTest::newRow("the time runs out: nothing") << -1 << -1 << 20 << 0 << false;
        // The signal's call is queued, then the time runs out before that call
        // is delivered: the wait ends empty and the late call does nothing.
        QTest::newRow("signal and end of time in one pass: nothing") << 5 << -1 << 40 << 300 << false;
        QTest::newRow("the object is destroyed: nothing") << -1 << 10 << 120000 << 0 << false;
        // Both calls are queued in this order: the signal's is delivered first.
        QTest::newRow("signal then destruction in one pass: the arguments") << 5 << 10 << 120000 << 300 << true;
        // The end of time is handled at once, the queued calls after it.
        QTest::newRow("signal, destruction and end of time in one pass: nothing") << 5 << 10 << 40 << 300 << false;
    }

    void waitEndsOnce() {
        QFETCH(int, emitAfterMs);
        QFETCH(int, destroyAfterMs);
        QFETCH(int, limitMs);
        QFETCH(int, blockMs);
        QFETCH(bool, expectValue);

        QPointer<Emitter> emitter(new Emitter);
        auto probe = std::make_shared<Probe>();
        bool emitted = false;
        if (emitAfterMs >= 0)
            QTimer::singleShot(emitAfterMs, Qt::PreciseTimer, this, [emitter, &emitted] {
                if (emitter) {
                    emitted = true;
                    emit emitter->answered(42, QStringLiteral("answer"));
                }
            });
        if (destroyAfterMs >= 0)
            QTimer::singleShot(destroyAfterMs, Qt::PreciseTimer, this, [emitter] { delete emitter.data(); });
        QElapsedTimer waited;
        waited.start();
        waitOnce(emitter, std::chrono::milliseconds(limitMs), probe);
        QCOMPARE(probe->resumed, 0);
        if (blockMs > 0)
            QThread::msleep(blockMs);

        QTRY_COMPARE_WITH_TIMEOUT(probe->resumed, 1, 60000);
        if (emitAfterMs >= 0)
            QVERIFY2(emitted, "the signal was emitted before the wait ended");
        if (limitMs > 60000)
            QVERIFY2(waited.elapsed() < limitMs, "the wait ended before its time ran out");
        // Whatever was queued for the ended wait is delivered now, and changes nothing.
        QVERIFY(flushQueuedCalls());
        QVERIFY(flushQueuedCalls());
        QCOMPARE(probe->resumed, 1);
        QCOMPARE(probe->hasValue, expectValue);
        if (expectValue) {
            QCOMPARE(probe->number, 42);
            QCOMPARE(probe->text, QStringLiteral("answer"));
        }
        delete emitter.data();
    }

    // The coroutine goes on from the event loop, not inside the emitter's emit.
    void resumesAfterTheEmitNotInsideIt() {
        Emitter emitter;
        auto probe = std::make_shared<Probe>();
        waitOnce(&emitter, 120000ms, probe);
        emit emitter.answered(7, QStringLiteral("seven"));
        QCOMPARE(probe->resumed, 0);
        QTRY_COMPARE_WITH_TIMEOUT(probe->resumed, 1, 60000);
        QVERIFY(probe->hasValue);
        QCOMPARE(probe->number, 7);
        // A second emit after the wait ended reaches nobody.
        emit emitter.answered(8, QStringLiteral("eight"));
        QVERIFY(flushQueuedCalls());
        QCOMPARE(probe->resumed, 1);
        QCOMPARE(probe->number, 7);
    }

    void anObjectAlreadyGoneGivesNothingAtOnce() {
        auto probe = std::make_shared<Probe>();
        waitOnce(nullptr, 120000ms, probe);
        QCOMPARE(probe->resumed, 1);
        QVERIFY(!probe->hasValue);
    }

    // One argument is given as it is; none as an empty tuple.
    void resultShapes() {
        static_assert(std::is_same_v<decltype(waitForSignal(static_cast<Emitter*>(nullptr), &Emitter::one, 1ms))::Result,
                                     std::optional<QString>>);
        static_assert(std::is_same_v<decltype(waitForSignal(static_cast<Emitter*>(nullptr), &Emitter::none, 1ms))::Result,
                                     std::optional<std::tuple<>>>);
        Emitter emitter;
        std::optional<QString> one;
        std::optional<std::tuple<>> none;
        int ended = 0;
        [](Emitter* e, std::optional<QString>* out, int* ended) -> QCoro::Task<void> {
            const std::chrono::milliseconds limit(120000);
            *out = co_await waitForSignal(e, &Emitter::one, limit);
            ++*ended;
        }(&emitter, &one, &ended);
        [](Emitter* e, std::optional<std::tuple<>>* out, int* ended) -> QCoro::Task<void> {
            const std::chrono::milliseconds limit(120000);
            *out = co_await waitForSignal(e, &Emitter::none, limit);
            ++*ended;
        }(&emitter, &none, &ended);
        emit emitter.one(QStringLiteral("text"));
        emit emitter.none();
        QTRY_COMPARE_WITH_TIMEOUT(ended, 2, 60000);
        QCOMPARE(one, std::optional<QString>(QStringLiteral("text")));
        QVERIFY(none.has_value());
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"
