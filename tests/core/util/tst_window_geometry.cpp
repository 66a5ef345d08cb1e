// The saved window geometry: key and value texts and their reading.
#include "util/window_geometry.h"

#include <QTest>

using namespace windowGeometry;

// Saved texts are compared exactly, because a key or value written in another form would no longer
// match what was stored before. The hyphen both separates numbers and marks negative ones, which
// is why many rows have negative coordinates.
class TestWindowGeometry : public QObject {
    Q_OBJECT
private slots:
    void keyPerDisplayConfiguration() {
        QCOMPARE(displayConfigurationKey({QRectF(0, 0, 1920, 1040)}),
                 QStringLiteral("display-config-0.0-0.0-1920.0-1040.0"));
        // In "--1280.0" the first hyphen separates and the second is the sign. The displays appear
        // in the order given.
        QCOMPARE(displayConfigurationKey({QRectF(0, 0, 1920, 1040), QRectF(-1280, 120.5, 1280, 984)}),
                 QStringLiteral("display-config-0.0-0.0-1920.0-1040.0--1280.0-120.5-1280.0-984.0"));
        // A display without a visible area is left out.
        QCOMPARE(displayConfigurationKey({QRectF(), QRectF(0, 0, 800, 600)}),
                 QStringLiteral("display-config-0.0-0.0-800.0-600.0"));
        // With no display at all the key is the bare prefix, without a trailing hyphen.
        QCOMPARE(displayConfigurationKey({}), QStringLiteral("display-config"));
    }

    void value_data() {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QPointF(100, 50) << QSizeF(1280, 800) << "100.0-50.0-1280.0-800.0";
        // A size below 1024x768 is raised when written: 900x700 is stored as 1024x768, while the
        // position stays.
        QTest::newRow("narrow raised") << QPointF(0, 0) << QSizeF(900, 700) << "0.0-0.0-1024.0-768.0";
        QTest::newRow("left display") << QPointF(-1500, -20) << QSizeF(1300, 900) << "-1500.0--20.0-1300.0-900.0";
        QTest::newRow("fractions") << QPointF(1.5, 2.25) << QSizeF(1024.5, 800) << "1.5-2.25-1024.5-800.0";
    }
    // Writes the value, then reads the expected text back. The position must return unchanged, the
    // size as raised to the minimum, so the round trip is not exact for small windows.
    void value() {
        QFETCH(QPointF, pos);
        QFETCH(QSizeF, size);
        QFETCH(QString, text);
        QCOMPARE(formatValue(pos, size), text);
        const auto back = parseWindowInfo(text);
        QVERIFY(back.has_value());
        QCOMPARE(back->position, pos);
        QCOMPARE(back->size, QSizeF(std::max(size.width(), 1024.0), std::max(size.height(), 768.0)));
    }

    // A valid text is exactly four plain decimal numbers joined by hyphens. Only the position may
    // be negative; width and height must be above zero.
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("integers") << "10-20-1100-900" << true;
        QTest::newRow("negative both") << "-10.5--20.25-1100.0-900.0" << true;
        QTest::newRow("three numbers") << "10.0-20.0-1100.0" << false;
        QTest::newRow("five numbers") << "1.0-2.0-3.0-4.0-5.0" << false;
        // A hyphen is a separator only after a number, so at the start just one can stand, as the
        // sign.
        QTest::newRow("double minus sign") << "--10.0-20.0-1100.0-900.0" << false;
        QTest::newRow("negative width") << "10.0-20.0--1100.0-900.0" << false;
        QTest::newRow("zero height") << "10.0-20.0-1100.0-0.0" << false;
        QTest::newRow("text") << "a-b-c-d" << false;
        QTest::newRow("exponent") << "1e3-0-1100-900" << false;
        QTest::newRow("spaces") << "10.0 -20.0-1100.0-900.0" << false;
        QTest::newRow("empty") << "" << false;
        // Well formed, yet refused for its width: the size has an upper bound too.
        QTest::newRow("huge") << "0.0-0.0-999999999.0-900.0" << false;
        // A dot needs digits after it, although the fraction as a whole may be missing, as in the
        // "integers" row.
        QTest::newRow("trailing dot") << "10.-20.0-1100.0-900.0" << false;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(parseWindowInfo(text).has_value(), valid);
    }

    void numbersAndTextForm() {
        QCOMPARE(formatNumber(0), QStringLiteral("0.0"));
        // Negative zero equals zero but could print with a minus sign, which would give one
        // display position two different keys.
        QCOMPARE(formatNumber(-0.0), QStringLiteral("0.0"));
        QCOMPARE(formatNumber(1920), QStringLiteral("1920.0"));
        QCOMPARE(formatNumber(0.1), QStringLiteral("0.1"));
        // The text form shows the size as it is: 3x4 is not raised to the minimum here.
        QCOMPARE(WindowPositionAndSize({QPointF(1, 2), QSizeF(3, 4)}).toString(),
                 QStringLiteral("WindowPositionAndSize(position: Offset(1.0, 2.0), size: Size(3.0, 4.0))"));
    }

    // The title bar stays where it can be grabbed; the window is never larger than its display.
    void titleBarKeptOnScreen_data() {
        QTest::addColumn<QRectF>("window");
        QTest::addColumn<QList<QRectF>>("areas");
        QTest::addColumn<QRectF>("expected");
        const QList<QRectF> small{QRectF(0, 0, 800, 600)};
        // Centring gives (800 - 1024) / 2 = -112 and (600 - 768) / 2 = -84. The size is first
        // limited by the display, and the window then fills it from its corner.
        QTest::newRow("default size centred on 800x600") << QRectF(-112, -84, 1024, 768) << small
                                                         << QRectF(0, 0, 800, 600);
        QTest::newRow("fits: unchanged") << QRectF(10, 20, 600, 400) << small << QRectF(10, 20, 600, 400);
        QTest::newRow("title bar above the display") << QRectF(50, -40, 600, 400) << small << QRectF(50, 0, 600, 400);
        // 800 - 650 leaves 150 px of the bar in view, enough for the window to stay where it is.
        QTest::newRow("hanging off the right, bar still grabbable") << QRectF(650, 10, 600, 400) << small
                                                                  << QRectF(650, 10, 600, 400);
        // Moved left only until 100 px of the bar show: 800 - 100 = 700.
        QTest::newRow("only 20 px of bar on the right") << QRectF(780, 10, 600, 400) << small
                                                       << QRectF(700, 10, 600, 400);
        // 600 - 568 keeps a strip of 32 px above the bottom edge; the rest of the window may hang
        // below it.
        QTest::newRow("bar below the bottom edge") << QRectF(10, 590, 600, 400) << small << QRectF(10, 568, 600, 400);
        const QList<QRectF> two{QRectF(0, 0, 1920, 1040), QRectF(-1280, 0, 1280, 1024)};
        // x is -1200, inside the second area, so a negative coordinate alone is no reason to move
        // a window.
        QTest::newRow("left display keeps its negative position") << QRectF(-1500 + 300, 100, 900, 700) << two
                                                                  << QRectF(-1200, 100, 900, 700);
        // No area holds the window, so it is brought wholly into the first one, against its right
        // edge: 1920 - 900 = 1020. Keeping just 100 px in view would have given 1820.
        QTest::newRow("saved on a display that is gone") << QRectF(3000, 200, 900, 700) << two
                                                         << QRectF(1020, 200, 900, 700);
    }
    void titleBarKeptOnScreen() {
        QFETCH(QRectF, window);
        QFETCH(QList<QRectF>, areas);
        QFETCH(QRectF, expected);
        QCOMPARE(windowGeometry::keepTitleBarOnScreen(window, areas), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
