// The theme colours and the scheme each gives the two themes.
#include "model/theme_color_scheme.h"

#include <QTest>

// The colours are 32-bit numbers in the order alpha, red, green, blue, so 0xFFFF9800 is an opaque
// orange.
class TestThemeColorScheme : public QObject {
    Q_OBJECT
private slots:
    void sevenColoursInOrder() {
        // Both lists are compared by position, so moving an entry in the table fails this test
        // just as adding or removing one does.
        const QList<quint32> keys{0xFFFF9800u, 0xFF2196F3u, 0xFFF44336u, 0xFF9C27B0u,
                                  0xFF00BCD4u, 0xFF4CAF50u, 0xFFFFEB3Bu};
        QList<quint32> got;
        for (const ThemeColorEntry& e : themeColorSchemes())
            got << e.themeColor;
        QCOMPARE(got, keys);
    }

    // Each row gives a theme colour and the four colours expected for it. The values are written
    // with a u suffix so that they match the quint32 columns; QTest checks the type of the data
    // put into a row.
    void lookup_data() {
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<quint32>("lightPrimary");
        QTest::addColumn<quint32>("lightSecondary");
        QTest::addColumn<quint32>("darkPrimary");
        QTest::addColumn<quint32>("darkSecondary");
        QTest::newRow("yellow") << 0xFFFFEB3Bu << 0xFFFBC02Du << 0xFFFFEB3Bu << 0xFFF57F17u << 0xFFFBC02Du;
        QTest::newRow("blue") << 0xFF2196F3u << 0xFF42A5F5u << 0xFF90CAF9u << 0xFF1976D2u << 0xFF42A5F5u;
        QTest::newRow("orange") << 0xFFFF9800u << 0xFFFF9012u << 0xFFF5BE43u << 0xFFF57C00u << 0xFFFFA726u;
        QTest::newRow("green") << 0xFF4CAF50u << 0xFF4CAF50u << 0xFFA5D6A7u << 0xFF388E3Cu << 0xFF66BB6Au;
        QTest::newRow("unknown gives blue") << 0xFF123456u << 0xFF42A5F5u << 0xFF90CAF9u << 0xFF1976D2u
                                            << 0xFF42A5F5u;
        // Differs from the blue key only in its top byte, 00 instead of FF. The expected colours
        // are again those of the blue scheme, the fallback for unknown colours.
        QTest::newRow("blue without alpha is unknown") << 0x002196F3u << 0xFF42A5F5u << 0xFF90CAF9u
                                                       << 0xFF1976D2u << 0xFF42A5F5u;
    }
    void lookup() {
        QFETCH(quint32, colour);
        QFETCH(quint32, lightPrimary);
        QFETCH(quint32, lightSecondary);
        QFETCH(quint32, darkPrimary);
        QFETCH(quint32, darkSecondary);
        const ThemeColorScheme& s = themeColorSchemeFor(colour);
        QCOMPARE(s.lightPrimary, lightPrimary);
        QCOMPARE(s.lightSecondary, lightSecondary);
        QCOMPARE(s.darkPrimary, darkPrimary);
        QCOMPARE(s.darkSecondary, darkSecondary);
        // These two are the same for every row, so they are written here and not as columns.
        QCOMPARE(s.lightOnSecondaryFixed, 0xFFBDBDBDu);
        QCOMPARE(s.darkOnSecondaryFixed, 0xFFBDBDBDu);
    }
};

QTEST_GUILESS_MAIN(TestThemeColorScheme)
#include "tst_theme_color_scheme.moc"
