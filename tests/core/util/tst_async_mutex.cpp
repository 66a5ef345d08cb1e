/*
 * Checks that a coroutine lock lets its holders through one at a time and in the order they asked.
 * Coroutines append to a shared trace when they get the lock and when they finish, so the order of
 * the entries shows who held it when. Short timers make a holder suspend while it has the lock,
 * which gives the others a chance to break in. QCoro::waitFor runs the event loop until the
 * coroutines are done.
 */
#include "util/async_mutex.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <QTimer>
#include <chrono>

using namespace std::chrono_literals;

class TestAsyncMutex : public QObject {
    Q_OBJECT

    static QCoro::Task<void> worker(AsyncMutex* m, QStringList* trace, QString name, int sleeps) {
        // The guard lives until the coroutine ends, so the "-" entry is still written under the
        // lock and must come before the next worker's "+".
        auto guard = co_await m->lock();
        trace->append(name + QStringLiteral("+"));
        for (int i = 0; i < sleeps; ++i) {
            QTimer t;
            t.setSingleShot(true);
            t.start(1ms);
            co_await t;
        }
        trace->append(name + QStringLiteral("-"));
    }

    static QCoro::Task<void> all(AsyncMutex* m, QStringList* trace) {
        // Started in this order; the first holds the lock across its waits.
        auto a = worker(m, trace, QStringLiteral("a"), 3);
        // This call returns at its first suspension, which is the wait for the lock that a still
        // holds.
        auto b = worker(m, trace, QStringLiteral("b"), 0);
        auto c = worker(m, trace, QStringLiteral("c"), 1);
        co_await a;
        co_await b;
        co_await c;
    }

private slots:
    void holdersRunOneAfterAnotherInCallOrder() {
        AsyncMutex m;
        QStringList trace;
        QCoro::waitFor(all(&m, &trace));
        QCOMPARE(trace, QStringList({"a+", "a-", "b+", "b-", "c+", "c-"}));
        QVERIFY(!m.isLocked());
        QCOMPARE(m.waiting(), 0);
    }

    void freeLockIsTakenAtOnce() {
        AsyncMutex m;
        QStringList trace;
        auto t = worker(&m, &trace, QStringLiteral("x"), 0);
        // No suspension: the body ran synchronously.
        QCOMPARE(trace, QStringList({"x+", "x-"}));
        QVERIFY(!m.isLocked());
        QVERIFY(m.tryLock());
        QVERIFY(!m.tryLock());
    }

    void earlyReleaseLetsTheNextIn() {
        AsyncMutex m;
        QStringList trace;
        auto first = [](AsyncMutex* m, QStringList* trace) -> QCoro::Task<void> {
            auto g = co_await m->lock();
            trace->append(QStringLiteral("1"));
            g.release();
            // A second release must do nothing, and neither may the guard's destructor later on,
            // when the lock could belong to someone else.
            g.release();
            QTimer t;
            t.setSingleShot(true);
            t.start(5ms);
            co_await t;
            trace->append(QStringLiteral("1 done"));
        };
        auto t1 = first(&m, &trace);
        auto t2 = worker(&m, &trace, QStringLiteral("2"), 0);
        QCoro::waitFor(std::move(t1));
        QCoro::waitFor(std::move(t2));
        // "2" runs to its end during the 5 ms wait, which shows that the lock was given up before
        // the first coroutine finished.
        QCOMPARE(trace, QStringList({"1", "2+", "2-", "1 done"}));
    }
};

QTEST_GUILESS_MAIN(TestAsyncMutex)
#include "tst_async_mutex.moc"
