// The light and dark themes: colour roles, palette, font.
#include "theme/app_theme.h"

#include <QFontInfo>
#include <QTest>

// Checks what AppTheme::create() gives for a seed colour and a brightness. Fixed roles are
// compared exactly, while the colours worked out from the seed are held to contrast ratios, so
// their exact values may change as long as they stay readable.
class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    void roles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<quint32>("argb");
        // Streams the values in the order of the columns above and names the row after theme and
        // role, such as "dark-surface".
        const auto row = [](bool dark, const char* role, quint32 v) {
            QTest::addRow("%s-%s", dark ? "dark" : "light", role) << dark << QString::fromLatin1(role) << v;
        };
        // Values are 0xAARRGGBB, so light brightSurface, 0xB3FFFFFF, is white at alpha 179 of 255.
        // Primary and error have no rows in either theme, nor do dark onPrimary and dark
        // secondary; accentsRead() checks those by contrast.
        row(false, "onPrimary", 0xFFFFFFFF);
        row(false, "secondary", 0xFF90CAF9);
        row(false, "onSecondary", 0xFF000000);
        row(false, "surface", 0xFFECECEC);
        row(false, "onSurface", 0xFF000000);
        row(false, "brightSurface", 0xB3FFFFFF);
        row(false, "surfaceContainer", 0xFFFAFAFA);
        row(false, "background", 0xFFFFFFFF);
        row(false, "dialog", 0xFFECECEC);
        row(true, "onSecondary", 0xFFFFFFFF);
        row(true, "surface", 0xFF424242);
        row(true, "onSurface", 0xFFE0E0E0);
        row(true, "brightSurface", 0xFF575757);
        row(true, "surfaceContainer", 0xFFBDBDBD);
        row(true, "background", 0xFF121212);
        row(true, "dialog", 0xFF424242);
    }
    void roles() {
        QFETCH(bool, dark);
        QFETCH(QString, role);
        QFETCH(quint32, argb);
        const AppTheme t = AppTheme::create(0xFF2196F3, dark ? Brightness::Dark : Brightness::Light, QLocale());
        const QHash<QString, QColor> roles{{"primary", t.primary},
                                           {"onPrimary", t.onPrimary},
                                           {"secondary", t.secondary},
                                           {"onSecondary", t.onSecondary},
                                           {"surface", t.surface},
                                           {"onSurface", t.onSurface},
                                           {"brightSurface", t.brightSurface},
                                           {"surfaceContainer", t.surfaceContainer},
                                           {"background", t.background},
                                           {"error", t.error},
                                           {"dialog", t.dialogBackground}};
        // A role missing from the hash yields an invalid QColor, whose rgba() reads as opaque
        // black, so a new row needs its entry in the hash too.
        QCOMPARE(roles.value(role).rgba(), argb);
    }

    // The accent colours are worked out from the chosen theme colour: whatever
    // they come to, text in them (or on them) reads at 4.5:1 or more on what it
    // stands on, for every theme colour the settings offer.
    void accentsRead_data() {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {0xFF00BCD4u, 0xFF2196F3u, 0xFF4CAF50u, 0xFFFFEB3Bu, 0xFFF44336u, 0xFF9C27B0u, 0xFFFF9800u})
            QTest::addRow("%08x", seed) << seed;
    }
    void accentsRead() {
        QFETCH(quint32, seed);
        const AppTheme light = AppTheme::create(seed, Brightness::Light, QLocale());
        for (const QColor& bg : {light.background, light.surface, light.surfaceContainer, light.dialogBackground}) {
            QVERIFY2(AppTheme::contrast(light.primary, bg) >= 4.5, qPrintable(bg.name()));
            QVERIFY2(AppTheme::contrast(light.error, bg) >= 4.5, qPrintable(bg.name()));
        }
        QVERIFY(AppTheme::contrast(light.onPrimary, light.primary) >= 4.5);
        const AppTheme dark = AppTheme::create(seed, Brightness::Dark, QLocale());
        // Dark surfaceContainer is left out of both lists. At #BDBDBD even white stays under 2:1
        // on it, so no accent light enough for #424242 could also reach 4.5:1 there.
        for (const QColor& bg : {dark.background, dark.surface, dark.brightSurface, dark.dialogBackground})
            QVERIFY2(AppTheme::contrast(dark.primary, bg) >= 4.5, qPrintable(bg.name()));
        for (const QColor& bg : {dark.surface, dark.brightSurface, dark.dialogBackground})
            QVERIFY2(AppTheme::contrast(dark.error, bg) >= 4.5, qPrintable(bg.name()));
        QVERIFY(AppTheme::contrast(dark.onPrimary, dark.primary) >= 4.5);
        // Dark onSecondary is fixed white, so the secondary must stay dark enough for it: a
        // relative luminance of about 0.18 at most, from 1.05 / 4.5 - 0.05.
        QVERIFY(AppTheme::contrast(dark.onSecondary, dark.secondary) >= 4.5);
    }

    // The focus mark stands out (3:1) from every surface it is drawn on, in
    // both themes, whatever the theme colour.
    void focusMarkStandsOut_data() { accentsRead_data(); }
    // Runs once for each seed of accentsRead_data(), so a seed added there is tested here as well.
    void focusMarkStandsOut() {
        QFETCH(quint32, seed);
        for (Brightness b : {Brightness::Light, Brightness::Dark}) {
            const AppTheme t = AppTheme::create(seed, b, QLocale());
            const QPalette p = t.palette();
            // The last background depends on the theme: #575757 in dark, #FAFAFA in light. Base
            // and Button come from the palette, since widgets paint with those rather than with
            // the theme's own fields.
            for (const QColor& bg : {t.background, t.surface, t.dialogBackground, p.color(QPalette::Base),
                                     p.color(QPalette::Button), t.dark ? t.brightSurface : t.surfaceContainer})
                QVERIFY2(AppTheme::contrast(t.focusMark, bg) >= 3.0,
                         qPrintable(QStringLiteral("%1 on %2: %3:1")
                                        .arg(t.focusMark.name(), bg.name())
                                        .arg(AppTheme::contrast(t.focusMark, bg), 0, 'f', 2)));
        }
    }

    void paletteFromRoles() {
        for (Brightness b : {Brightness::Light, Brightness::Dark}) {
            const AppTheme t = AppTheme::create(0xFF4CAF50, b, QLocale());
            const QPalette p = t.palette();
            QCOMPARE(p.color(QPalette::Window), t.background);
            QCOMPARE(p.color(QPalette::Highlight), t.primary);
            QCOMPARE(p.color(QPalette::HighlightedText), t.onPrimary);
            QCOMPARE(p.color(QPalette::Text), t.text);
            QCOMPARE(p.color(QPalette::PlaceholderText).alpha(), 150);
            QCOMPARE(p.color(QPalette::Button), t.surface);
            // Text is readable on the window colour in both themes.
            QVERIFY(std::abs(p.color(QPalette::Window).lightness() - p.color(QPalette::WindowText).lightness()) > 150);
        }
        // The expected text is built from the theme's primary, not from the seed, because the
        // primary is derived and may differ from it. The match is literal: no spaces after the
        // commas, and alpha written as 255.
        const AppTheme green = AppTheme::create(0xFF4CAF50, Brightness::Dark, QLocale());
        const QColor p = green.primary;
        QVERIFY(green.styleSheet().contains(
            QStringLiteral("rgba(%1,%2,%3,255)").arg(p.red()).arg(p.green()).arg(p.blue())));
    }

    void bundledFont() {
        const QString family = getFontFamilyForLocale(QLocale(QLocale::Japanese));
        QCOMPARE(family, QStringLiteral("Poppins"));
        // QFontInfo reports the font really matched, so this fails if Poppins is not loaded and
        // another font stands in, even though the name above is right.
        QCOMPARE(QFontInfo(QFont(family)).family(), QStringLiteral("Poppins"));
    }

    void alphaHelpers() {
        // Half of 255 is 127.5, which must round up to 128. An alpha above the range, such as 300,
        // is held at 255, and changing the alpha leaves the red channel as it was.
        QCOMPARE(AppTheme::withOpacity(QColor(Qt::red), 0.5).alpha(), 128);
        QCOMPARE(AppTheme::withAlpha(QColor(Qt::red), 300).alpha(), 255);
        QCOMPARE(AppTheme::withAlpha(QColor(10, 20, 30), 100).red(), 10);
    }
};

// Palettes and font matching need a GUI application object, which this macro creates before the
// tests run.
QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
