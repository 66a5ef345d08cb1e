// Dates in the lists: the English pattern in English, the locale's own order
// (with the full year) in every other language.
#include "util/date_text.h"

#include <QTest>

class TestDateText : public QObject {
    Q_OBJECT
private slots:
    void listDates_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale fr(QLocale::French, QLocale::France);
        QTest::newRow("en list") << en << "MM/dd/yyyy HH:mm" << "03/04/2026 05:06";
        QTest::newRow("en jobs") << en << "yyyy/MM/dd HH:mm:ss" << "2026/03/04 05:06:07";
        QTest::newRow("de list") << de << "MM/dd/yyyy HH:mm" << "04.03.2026 05:06";
        QTest::newRow("de jobs") << de << "yyyy/MM/dd HH:mm:ss" << "04.03.2026 05:06:07";
        QTest::newRow("fr list") << fr << "MM/dd/yyyy HH:mm" << "04/03/2026 05:06";
    }
    void listDates() {
        QFETCH(QLocale, locale);
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        const QDateTime t(QDate(2026, 3, 4), QTime(5, 6, 7));
        QCOMPARE(listDateTimeText(t, pattern, locale), text);
        QCOMPARE(listDateTimeText(QDateTime(), pattern, locale), QString());
    }

    // Without a locale given, the window's (the default locale, which the language setting sets).
    void followsTheDefaultLocale() {
        const QLocale before;
        const QDateTime t(QDate(2026, 12, 15), QTime(23, 41));
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = listDateTimeText(t, QStringLiteral("MM/dd/yyyy HH:mm"));
        QLocale::setDefault(before);
        QCOMPARE(german, QStringLiteral("15.12.2026 23:41"));
    }
};

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_date_text.moc"
