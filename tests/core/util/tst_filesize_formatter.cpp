/*
 * Checks two styles of size text, a short one with at most one decimal and one with a fixed two,
 * along with the decimal separator and the capital letter helper. The tables compare exact strings
 * written with a point, so they depend on the language in force. The one test that changes the
 * language and the default locale therefore puts both into a known state when it ends.
 */
#include "util/filesize_formatter.h"

#include "l10n/app_language.h"

#include <QLocale>
#include <QScopeGuard>
#include <QTest>
#include <cmath>

class TestFileSizeFormatter : public QObject {
    Q_OBJECT
private slots:
    void integers_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        const qint64 k = 1024;
        // A negative value is shown as the plain number without a unit.
        QTest::newRow("negative") << qint64(-5) << "-5";
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("one") << qint64(1) << "1 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1 KB") << k << "1 KB";
        // KB are rounded to whole numbers, so 1.5 becomes 2. From MB on one decimal is kept, as
        // the 1.5 MB row shows.
        QTest::newRow("1.5 KB rounds up") << qint64(1536) << "2 KB";
        QTest::newRow("1 MB") << k * k << "1 MB";
        // The order of the factors matters: 3 / 2 on its own would be 1 in integer arithmetic.
        QTest::newRow("1.5 MB") << k * k * 3 / 2 << "1.5 MB";
        QTest::newRow("1 GB") << k * k * k << "1 GB";
        QTest::newRow("5 TB") << 5 * k * k * k * k << "5 TB";
        // 1.04 rounds to 1.0, and a decimal of zero is dropped.
        QTest::newRow("1.04 GB") << qint64(1.04 * k * k * k) << "1 GB";
        // 1.25 is exact in binary, so this is a true tie: rounding half to even would give 1.2.
        QTest::newRow("1.25 MB halves up") << k * k * 5 / 4 << "1.3 MB";
        QTest::newRow("1 PB") << k * k * k * k * k << "1 PB";
        QTest::newRow("1.5 PB") << k * k * k * k * k * 3 / 2 << "1.5 PB";
        QTest::newRow("1 EB") << k * k * k * k * k * k << "1 EB";
        // 2^63 - 1 is one byte short of 8 times 2^60 and rounds to 8 EB. EB is the largest unit a
        // qint64 can reach.
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "8 EB";
    }
    void integers() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(readableFileSize(value), text);
    }

    void formatBytes_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        const qint64 k = 1024;
        // Zero has no decimals, while one byte already gets two.
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("one") << qint64(1) << "1.00 B";
        QTest::newRow("1023") << qint64(1023) << "1023.00 B";
        QTest::newRow("1024") << k << "1.00 KB";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("1048576") << k * k << "1.00 MB";
        // A floating-point logarithm puts this one past the TB entry.
        QTest::newRow("1024^5-1") << k * k * k * k * k - 1 << "1024.00 TB";
        // One byte more than the row above, and the unit changes. Below this limit the value stays
        // in TB even when rounding shows it as 1024.00.
        QTest::newRow("1024^5") << k * k * k * k * k << "1.00 PB";
        QTest::newRow("1024^6") << k * k * k * k * k * k << "1.00 EB";
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "8.00 EB";
        // Negative values become "0 B" here, where readableFileSize shows the number.
        QTest::newRow("negative") << qint64(-1) << "0 B";
    }
    void formatBytes() {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(::formatBytes(value), text);
    }

    void capitalizeFirst_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // There is no first letter to change, so an empty text must come back empty.
        QTest::newRow("empty") << "" << "";
        QTest::newRow("word") << "copy" << "Copy";
        QTest::newRow("rest unchanged") << "new fOLDER" << "New fOLDER";
        QTest::newRow("already upper") << "Sync" << "Sync";
        // The capital is found by Unicode rules, not by shifting ASCII letters.
        QTest::newRow("non-ASCII") << "élan" << "Élan";
    }
    void capitalizeFirst() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(::capitalizeFirst(text), result);
    }

    // Decimals in the language chosen in the program, whatever the system's
    // (the process's default locale) is.
    void inTheChosenLanguage_data() {
        QTest::addColumn<QLocale>("chosen");
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("readable");   // 1.5 MB
        QTest::addColumn<QString>("twoPlaces");  // 1536 bytes
        QTest::addColumn<QString>("decimal");    // 2.5 with 2 decimals
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale french(QLocale::French, QLocale::France);
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::newRow("French") << french << english << "1,5 MB" << "1,50 KB" << "2,50";
        QTest::newRow("German") << german << english << "1,5 MB" << "1,50 KB" << "2,50";
        // The reverse of the rows above: a default locale with a decimal comma must not show
        // through when the chosen language uses a point.
        QTest::newRow("English on a German system") << english << german << "1.5 MB" << "1.50 KB" << "2.50";
        QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << french << "1.5 MB" << "1.50 KB"
                                  << "2.50";
    }
    void inTheChosenLanguage() {
        QFETCH(QLocale, chosen);
        QFETCH(QLocale, system);
        QFETCH(QString, readable);
        QFETCH(QString, twoPlaces);
        QFETCH(QString, decimal);
        // A failing QCOMPARE returns from the function at once, so the reset sits in a scope guard
        // that runs on every way out. Without it the later fractions test, which expects "-1.5",
        // could run in another language.
        const auto back = qScopeGuard([] {
            AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            QLocale::setDefault(QLocale::c());
        });
        AppLanguage::instance().setApplicationLocale(chosen);
        // The default is set after the language, so it is the system's locale that is in force as
        // the default during the checks.
        QLocale::setDefault(system);
        const qint64 k = 1024;
        QCOMPARE(readableFileSize(k * k * 3 / 2), readable);
        QCOMPARE(::formatBytes(1536), twoPlaces);
        QCOMPARE(decimalText(2.5, 2), decimal);
        // Whole numbers have no separator, and no group separator either.
        QCOMPARE(readableFileSize(qint64(1023)), QStringLiteral("1023 B"));
        // YB is the last unit, so the number grows instead: 1024^10 / 1024^8 = 1024^2 = 1048576.
        // With seven digits it would show a group separator if one were used.
        QCOMPARE(readableFileSize(std::pow(1024.0, 10)), QStringLiteral("1048576 YB"));
    }

    void fractions_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("below one byte") << 0.4 << "0 B";
        // Half a byte rounds up to 1, while 0.4 rounds down to 0.
        QTest::newRow("half byte") << 0.5 << "1 B";
        // The logarithm of such a small value is far below zero; a unit chosen by it must not fall
        // below B.
        QTest::newRow("tiny") << 1e-300 << "0 B";
        QTest::newRow("huge") << std::pow(1024.0, 10) << "1048576 YB";
        // As with negative integers there is no unit, and the fraction is kept.
        QTest::newRow("negative fraction") << -1.5 << "-1.5";
    }
    void fractions() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(readableFileSize(value), text);
    }
};

QTEST_GUILESS_MAIN(TestFileSizeFormatter)
#include "tst_filesize_formatter.moc"
