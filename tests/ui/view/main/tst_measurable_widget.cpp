/*
 * Checks that the widget reports its size through one callback, once for each new size, and its
 * end through a second callback when the parent window is destroyed.
 */
#include "view/main/measurable_widget.h"

#include <QLabel>
#include <QTest>

class TestMeasurableWidget : public QObject {
    Q_OBJECT
private slots:
    void reportsOncePerSize() {
        // Both results live outside the inner block, because the unmount callback writes to one
        // while top deletes its children.
        QList<QSize> sizes;
        bool unmounted = false;
        {
            QWidget top;
            auto* child = new QLabel(QStringLiteral("x"));
            auto* m = new MeasurableWidget(child, [&](QSize s) { sizes << s; }, [&] { unmounted = true; }, &top);
            top.resize(300, 200);
            m->resize(300, 200);
            top.show();
            QVERIFY(QTest::qWaitForWindowExposed(&top));
            QTRY_COMPARE(sizes.size(), 1);
            QCOMPARE(sizes.first(), QSize(300, 200));
            m->resize(300, 200);
            m->updateGeometry();
            // Gives a late duplicate report time to arrive before the count is checked.
            QTest::qWait(20);
            QCOMPARE(sizes.size(), 1);
            m->resize(200, 100);
            QTRY_COMPARE(sizes.size(), 2);
            QCOMPARE(sizes.last(), QSize(200, 100));
            QVERIFY(!unmounted);
        }
        QVERIFY(unmounted);
    }
};

QTEST_MAIN(TestMeasurableWidget)
#include "tst_measurable_widget.moc"
