// The schedule fields as the user types into them, and their check before use.
#include "l10n/app_language.h"
#include "support/ui/ui_test_util.h"
#include "theme/app_theme.h"
#include "view/components/dialog_host.h"
#include "view/mount_and_sync/schedule_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>
#include <QTest>

// Builds the number fields and types into them with simulated keys, then calls the check that runs
// over all five schedule values. The window exists for DialogHost, which needs a place for the
// alert of that check.
class TestScheduleInput : public QObject {
    Q_OBJECT
    std::unique_ptr<QWidget> m_window;

private slots:
    // Runs before each test and each data row, so no dialog or window is carried over from the one
    // before.
    void init() {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
    }
    // Dialogs are closed first, while the window they were attached to still exists.
    void cleanup() {
        uitest::closeAllDialogs();
        m_window.reset();
    }

    void typingIntoTheHourField() {
        std::unique_ptr<NumberInputField> f(buildNumberInputField(QStringLiteral("Hour"), QString(), 0, 23));
        QLineEdit* e = f->lineEdit();
        QStringList seen;
        // One key at a time, because a half-typed range such as "2-" must be let through or "2-5"
        // could never be typed.
        for (const QString& key : {"2", "-", "5"}) {
            QTest::keyClicks(e, key);
            seen << e->text();
        }
        QCOMPARE(seen, QStringList({"2", "2-", "2-5"}));
        e->clear();
        QTest::keyClicks(e, QStringLiteral("2-30")); // refused at its last digit: 30 is past 23
        QCOMPARE(e->text(), QStringLiteral("2-3"));
        QTest::keyClicks(e, QStringLiteral("x"));
        QCOMPARE(e->text(), QStringLiteral("2-3"));
        // A refused key says why where the range stands, until the text changes.
        auto* hint = f->findChild<QLabel*>(QStringLiteral("scheduleRangeHint"));
        QCOMPARE(hint->text(), QStringLiteral("Not taken: only numbers from 0 to 23 and \",\" \"-\" \"/\"."));
        // An accepted change brings the plain range back in place of the reason.
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QStringLiteral("2-"));
        QCOMPARE(hint->text(), QStringLiteral("( 0 to 23 )"));
    }

    // "75" typed into Minute keeps "7" and says so; the reason is in the language in force.
    void aRefusedMinuteSaysWhy_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");
        QTest::newRow("en") << "en" << "Not taken: only numbers from 0 to 59 and \",\" \"-\" \"/\".";
        QTest::newRow("de") << "de" << QString::fromUtf8("Nicht übernommen: nur Zahlen von 0 bis 59 und „,“ „-“ „/“.");
    }
    void aRefusedMinuteSaysWhy() {
        QFETCH(QString, language);
        QFETCH(QString, reason);
        AppLanguage::instance().setApplicationLocale(QLocale(language));
        // A failed QCOMPARE returns from the function at once; the guard restores English even
        // then, so later tests still find their English texts.
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        // In a row as wide as the scheduling step's.
        QWidget row;
        auto* box = new QHBoxLayout(&row);
        NumberInputField* f = buildNumberInputField(QStringLiteral("Minute"), QString(), 0, 59);
        box->addWidget(f);
        box->addStretch(1);
        row.resize(700, 60);
        row.show();
        // "7" is within 0 to 59 and stays; "75" is not, so the second key is dropped.
        QTest::keyClicks(f->lineEdit(), QStringLiteral("75"));
        QCOMPARE(f->lineEdit()->text(), QStringLiteral("7"));
        auto* hint = f->findChild<QLabel*>(QStringLiteral("scheduleRangeHint"));
        QCOMPARE(hint->text(), reason);
        // Shown whole beside the field.
        QTRY_VERIFY(hint->width() >= hint->fontMetrics().horizontalAdvance(reason));
    }

    // Deleting the first digit of 10-5 would leave 0-5: refused, text and cursor kept.
    void deletionThatLeavesAnOutOfRangeValue() {
        std::unique_ptr<NumberInputField> f(buildNumberInputField(QStringLiteral("Day"), QStringLiteral("10-5"), 1, 31));
        QLineEdit* e = f->lineEdit();
        // Position 1 is between "1" and "0", so Backspace would take the "1".
        e->setCursorPosition(1);
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), QStringLiteral("10-5"));
        QCOMPARE(e->cursorPosition(), 1);
        // A step after "/" is held to the range as well: "1-5/0" is refused because 0 is below 1.
        e->setText(QStringLiteral("1-5/"));
        e->end(false);
        QTest::keyClicks(e, QStringLiteral("0"));
        QCOMPARE(e->text(), QStringLiteral("1-5/"));
        // The same rule without a widget: the formatter gives back the new text if it is admitted
        // and the old text if not.
        CustomRangeFormatter fmt(1, 31);
        QCOMPARE(fmt.formatEditUpdate(QStringLiteral("1-5/"), QStringLiteral("1-5/2")), QStringLiteral("1-5/2"));
        QCOMPARE(fmt.formatEditUpdate(QStringLiteral("1-5/"), QStringLiteral("1-5/0")), QStringLiteral("1-5/"));
    }

    void readOnlyWithoutHint() {
        // The last two arguments make the field read-only and leave out the range hint; the label
        // is then not created at all, rather than hidden.
        std::unique_ptr<NumberInputField> f(
            buildNumberInputField(QStringLiteral("Minute"), QStringLiteral("5"), 0, 59, true, false));
        QVERIFY(f->lineEdit()->isReadOnly());
        QVERIFY(!f->findChild<QLabel*>(QStringLiteral("scheduleRangeHint")));
    }

    void checkBeforeUse() {
        // The check rewrites the strings through the pointers: " 1,2 " is trimmed to "1,2", while
        // the unfinished " 3- " and "1," become empty. The two null strings pass as empty.
        QString m = QStringLiteral(" 3- "), h = QStringLiteral(" 1,2 "), w, d = QStringLiteral("1,"), mo;
        QVERIFY(validateSchedulingInputValues({&m, &h, &w, &d, &mo}, true));
        QCOMPARE(QStringList({m, h, w, d, mo}), QStringList({"", "1,2", "", "", ""}));
        QVERIFY(!DialogHost::instance().topDialog());
        // Now the hour is the one value with text, the other four being empty, and the unfinished
        // "5-" is refused.
        h = QStringLiteral("5-");
        QVERIFY(!validateSchedulingInputValues({&m, &h, &w, &d, &mo}, true));
        QVERIFY(DialogHost::instance().topDialog()); // the alert
        DialogHost::instance().closeTop();
        // The last argument decides whether a refusal opens the alert; the result is false either
        // way.
        QVERIFY(!validateSchedulingInputValues({&m, &h, &w, &d, &mo}, false));
        QVERIFY(!DialogHost::instance().topDialog());
    }
};

QTEST_MAIN(TestScheduleInput)
#include "tst_schedule_input.moc"
