// The global alert: posted messages are shown one after another, none lost.
#include "util/alert_provider.h"

#include <QSignalSpy>
#include <QTest>

class TestAlertProvider : public QObject {
    Q_OBJECT
private slots:
    void showThenClear() {
        AlertNotifier a;
        QSignalSpy changed(&a, &AlertNotifier::changed);
        // The AlertState is wrapped in parentheses because the macro would otherwise split its
        // arguments at the comma inside the braces.
        QCOMPARE(a.state(), (AlertState{QString(), false}));
        a.showAlert("boom");
        QCOMPARE(a.state(), (AlertState{"boom", true}));
        a.clearAlert();
        QCOMPARE(a.state(), (AlertState{QString(), false}));
        // One signal for showing and one for clearing; reading the state in between adds none.
        QCOMPARE(changed.count(), 2);
    }

    void twoAlertsInARowAreBothShown() {
        AlertNotifier a;
        a.showAlert("first");
        a.showAlert("second");
        a.showAlert("third");
        QCOMPARE(a.state().message, QStringLiteral("first"));
        // Only alerts waiting behind the shown one are counted, so three posts give 2. Each
        // clearAlert then moves the oldest waiting alert into view, and the last one hides it.
        QCOMPARE(a.pendingCount(), 2);
        a.clearAlert();
        QCOMPARE(a.state(), (AlertState{"second", true}));
        a.clearAlert();
        QCOMPARE(a.state(), (AlertState{"third", true}));
        a.clearAlert();
        QVERIFY(!a.state().show);
        QCOMPARE(a.pendingCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAlertProvider)
#include "tst_alert_provider.moc"
