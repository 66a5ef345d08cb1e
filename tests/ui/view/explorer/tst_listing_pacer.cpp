// The listings of one folder asked for by jobs: many asks while a listing is
// under way are served by one listing after it, no sooner than the spacing;
// a newer listing cancels the one under way, whose end then changes nothing.

#include "controller/api/api.h"
#include "view/explorer/listing_pacer.h"

#include <QElapsedTimer>
#include <QTest>

class TestListingPacer : public QObject {
    Q_OBJECT
private slots:
    void asksWhileListingAreServedTogetherWhenDue() {
        int relists = 0;
        QElapsedTimer sinceBegin;
        qint64 relistAfterMs = -1;
        QPointer<API::CancelToken> token;
        ListingPacer* pacer = nullptr;
        ListingPacer owned(
            [&] {
                ++relists;
                relistAfterMs = sinceBegin.elapsed();
                token = pacer->begin();
                sinceBegin.start();
            },
            nullptr, 300);
        pacer = &owned;

        // The first ask lists at once.
        pacer->changed();
        QCOMPARE(relists, 1);
        QVERIFY(pacer->underWay());
        QVERIFY(!pacer->pending());
        // Fifty asks while it runs: none lists.
        for (int i = 0; i < 50; ++i)
            pacer->changed();
        QCOMPARE(relists, 1);
        QVERIFY(pacer->pending());
        // It ends: one listing serves them all, once the spacing is over.
        pacer->end(token);
        QVERIFY(!pacer->underWay());
        QCOMPARE(relists, 1);
        QTRY_COMPARE(relists, 2);
        QVERIFY2(relistAfterMs >= 290, qPrintable(QString::number(relistAfterMs)));
        pacer->end(token);
        QTest::qWait(600);
        QCOMPARE(relists, 2);
        QVERIFY(!pacer->pending());
    }

    void aListingBegunMeanwhileServesTheAsks() {
        int relists = 0;
        ListingPacer pacer([&] { ++relists; }, nullptr, 200);
        const QPointer<API::CancelToken> first = pacer.begin();
        pacer.changed();
        QVERIFY(pacer.pending());
        // A listing begun by a user sees the change: nothing more is listed.
        const QPointer<API::CancelToken> second = pacer.begin();
        QVERIFY(!pacer.pending());
        // The first was superseded: cancelled, and its end changes nothing.
        QVERIFY(first.isNull() || first->isCancelled());
        QVERIFY(!second->isCancelled());
        pacer.end(first);
        QVERIFY(pacer.underWay());
        pacer.end(second);
        QVERIFY(!pacer.underWay());
        QTest::qWait(500);
        QCOMPARE(relists, 0);
    }

    void aSlowListingWidensTheSpacing() {
        int relists = 0;
        QElapsedTimer sinceBegin;
        ListingPacer pacer([&] { ++relists; }, nullptr, 100);
        sinceBegin.start();
        const QPointer<API::CancelToken> token = pacer.begin();
        QTest::qWait(400);
        pacer.changed();
        pacer.end(token);
        // Twice the listing's 400 ms from its start, not 100 ms.
        QTRY_COMPARE_WITH_TIMEOUT(relists, 1, 5000);
        QVERIFY2(sinceBegin.elapsed() >= 790, qPrintable(QString::number(sinceBegin.elapsed())));
    }
};

QTEST_MAIN(TestListingPacer)
#include "tst_listing_pacer.moc"
