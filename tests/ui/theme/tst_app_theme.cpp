// The light and dark themes: colour roles, palette, font.
#include "theme/app_theme.h"

#include <QFontInfo>
#include <QTest>

class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    void roles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<quint32>("argb");
        const auto row = [](bool dark, const char* role, quint32 v) {
            QTest::addRow("%s-%s", dark ? "dark" : "light", role) << dark << QString::fromLatin1(role) << v;
        };
        row(false, "primary", 0xFF42A5F5);
        row(false, "onPrimary", 0xFFFFFFFF);
        row(false, "secondary", 0xFF90CAF9);
        row(false, "onSecondary", 0xFF000000);
        row(false, "surface", 0xFFECECEC);
        row(false, "onSurface", 0xFF000000);
        row(false, "brightSurface", 0xB3FFFFFF);
        row(false, "surfaceContainer", 0xFFFAFAFA);
        row(false, "background", 0xFFFFFFFF);
        row(false, "error", 0xFFFF5252);
        row(false, "dialog", 0xFFECECEC);
        row(true, "primary", 0xFF1976D2);
        row(true, "onPrimary", 0xFFECECEC);
        row(true, "secondary", 0xFF42A5F5);
        row(true, "onSecondary", 0xFFFFFFFF);
        row(true, "surface", 0xFF424242);
        row(true, "onSurface", 0xFFE0E0E0);
        row(true, "brightSurface", 0xFF757575);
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
        QCOMPARE(roles.value(role).rgba(), argb);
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
        QVERIFY(AppTheme::create(0xFF4CAF50, Brightness::Dark, QLocale()).styleSheet().contains("rgba(102,187,106,255)"));
    }

    void bundledFont() {
        const QString family = getFontFamilyForLocale(QLocale(QLocale::Japanese));
        QCOMPARE(family, QStringLiteral("Poppins"));
        QCOMPARE(QFontInfo(QFont(family)).family(), QStringLiteral("Poppins"));
    }

    void alphaHelpers() {
        QCOMPARE(AppTheme::withOpacity(QColor(Qt::red), 0.5).alpha(), 128);
        QCOMPARE(AppTheme::withAlpha(QColor(Qt::red), 300).alpha(), 255);
        QCOMPARE(AppTheme::withAlpha(QColor(10, 20, 30), 100).red(), 10);
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
