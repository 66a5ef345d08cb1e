// The jobs area's row models: every update leaves exactly the given rows,
// through row inserts, removals and data changes, never a reset; one new row
// at the top is one insert.
#include "view/jobs/jobs_area_models.h"

#include "l10n/app_language.h"
#include "l10n/app_localizations.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// Only the key and the byte count are set and the rest stays at its defaults, so rows built with
// the same arguments compare equal in the checks below.
TransferredJobContent row(const QString& key, qint64 bytes = 0) {
    TransferredJobContent r;
    r.rowKey = key;
    r.bytes = bytes;
    return r;
}

// Each character becomes one row's key, in order: "abba" gives four rows keyed a, b, b, a, and an
// empty string gives an empty list.
QList<TransferredJobContent> rowsOf(const QString& keys) {
    QList<TransferredJobContent> out;
    for (const QChar k : keys)
        out << row(QString(k));
    return out;
}

} // namespace

class TestJobsAreaModels : public QObject {
    Q_OBJECT
private slots:
    // Each entry is a pair of lists in the shorthand of rowsOf(). The last two put the same key in
    // one list twice, so a key alone does not tell which old row a new one continues.
    void updates_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("first rows") << "" << "abc";
        QTest::newRow("put first") << "bcd" << "abcd";
        QTest::newRow("added at the end") << "abc" << "abcd";
        QTest::newRow("added between") << "abef" << "abcdef";
        QTest::newRow("removed") << "abcdef" << "adf";
        QTest::newRow("emptied") << "abc" << "";
        QTest::newRow("new order") << "abcd" << "dcba";
        QTest::newRow("moved one") << "abcde" << "aecdb";
        QTest::newRow("replaced") << "abc" << "xyz";
        QTest::newRow("keys repeat") << "abc" << "abba";
        QTest::newRow("repeated before") << "aab" << "cab";
    }
    void updates() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        CompletedModel model;
        // Attached while the model is still empty, so it follows both updates from the start and
        // reports a broken model signal as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));
        // The spy starts after the first fill, so only the step from before to after is held to
        // having no reset.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(rowsOf(after));
        QCOMPARE(model.rows(), rowsOf(after));
        QCOMPARE(resets.size(), 0);
    }

    // The Status cell of a job whose status cannot be read, in the language in force.
    void aStatusThatCannotBeReadIsSaidSo() {
        CompletedModel model;
        TransferredJobContent r = row(QStringLiteral("job"));
        // The seconds are not zero because the expected tooltip shows them too.
        r.statusUnknownSince = QDateTime(QDate(2026, 5, 1), QTime(13, 45, 12));
        model.setRows({r});
        const QModelIndex status = model.index(0, CompletedModel::Status);
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(status.data().toString(), t.jobStatusUnknownWatching());
        QCOMPARE(status.data(Qt::ToolTipRole).toString(), t.jobStatusUnknownTip(QStringLiteral("2026/05/01 13:45:12")));
        QVERIFY(status.data().toString() != t.success());
        // Once rclone's failure is known, it is an error.
        r.failed = true;
        // statusUnknownSince is still set here, so this also checks that a known failure wins over
        // an unreadable status.
        model.setRows({r});
        QCOMPARE(model.index(0, CompletedModel::Status).data().toString(), t.error());
    }

    // The Status cell of a run rclone still runs, in the language in force:
    // it runs, it has not succeeded.
    void aRunStillWatchedSaysItRuns_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("running");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "Running";
        // The expected word is written out instead of taken from the localizations, so a wrong
        // translation fails as well.
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << QString::fromUtf8("Läuft");
    }
    void aRunStillWatchedSaysItRuns() {
        QFETCH(QLocale, locale);
        QFETCH(QString, running);
        AppLanguage::instance().setApplicationLocale(locale);
        // The locale is shared by the whole process, and a failing QCOMPARE returns from the
        // function at once. The guard puts English back on that path too, so later tests do not
        // run in German.
        const auto english = qScopeGuard(
            [] { AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates)); });
        CompletedModel model;
        TransferredJobContent r = row(QStringLiteral("job"));
        r.running = true;
        // A file row under the running job that is itself done: its cell must read as a success
        // while its parent's still says running, so the status is taken per row.
        TransferredJobContent file = row(QStringLiteral("job/f/a.txt"));
        file.isChild = true;
        file.running = false;
        model.setRows({r, file});
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(model.index(0, CompletedModel::Status).data().toString(), running);
        QVERIFY(model.index(0, CompletedModel::Status).data().toString() != t.success());
        QCOMPARE(model.index(1, CompletedModel::Status).data().toString(), t.success());
        // rclone tells its end: a success, or an error.
        r.running = false;
        model.setRows({r, file});
        QCOMPARE(model.index(0, CompletedModel::Status).data().toString(), t.success());
        r.failed = true;
        model.setRows({r, file});
        QCOMPARE(model.index(0, CompletedModel::Status).data().toString(), t.error());
    }

    void keptRowsChangeInPlace() {
        CompletedModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({row("a"), row("b"), row("c"), row("d")});
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // x pushes the old rows down by one. a and b, now at 1 and 2, have new bytes and are
        // neighbours, so they share one signal; c at 3 is unchanged and splits the range, which
        // leaves d at 4 a signal of its own.
        model.setRows({row("x"), row("a", 1), row("b", 1), row("c"), row("d", 1)});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(changed.size(), 2);  // rows 1-2, then row 4
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QCOMPARE(changed[1][0].toModelIndex().row(), 4);
        QCOMPARE(model.rows()[4].bytes, 1);
    }

    // Goes through applySplices() instead of setRows(): the change is handed over ready-made, and
    // the 2000 rows below it must be neither reported as changed nor lost.
    void oneGroupFirstIsOneInsert() {
        CompletedModel model;
        QList<TransferredJobContent> rows;
        for (int i = 0; i < 2000; ++i)
            rows << row(QString::number(i));
        model.setRows(rows);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.applySplices({CompletedSplice{0, 0, {row(QStringLiteral("new"))}}});
        QCOMPARE(inserted.size(), 1);
        // Arguments 1 and 2 of rowsInserted are the first and last new row; both being 0 means
        // exactly one row, at the top.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 0);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.rowCount(), 2001);
        QCOMPARE(model.rows().first().rowKey, QStringLiteral("new"));
    }

    // Random edits: whatever the change, the rows end as given.
    void randomEdits() {
        CompletedModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fixed seed gives the same edits on every run, so a failing round can be repeated.
        QRandomGenerator random(7);
        QList<TransferredJobContent> rows;
        // Counts up and is never set back, so keys stay unique here; repeated keys are covered by
        // updates().
        int nextKey = 0;
        for (int round = 0; round < 300; ++round) {
            QList<TransferredJobContent> next = rows;
            // The upper bound is exclusive: one to three edits a round, which reach the model as a
            // single combined difference.
            const int edits = random.bounded(1, 4);
            for (int e = 0; e < edits; ++e) {
                // An empty list has no valid position, so 0 stands in, and the cases that use it
                // check the size first.
                const int at = next.isEmpty() ? 0 : random.bounded(int(next.size()));
                switch (random.bounded(4)) {
                // The + 1 lets a row also land after the last one, and makes the bound 1 for an
                // empty list.
                case 0: next.insert(random.bounded(int(next.size()) + 1), row(QString::number(nextKey++))); break;
                case 1: if (!next.isEmpty()) next.removeAt(at); break;
                case 2: if (!next.isEmpty()) next[at].bytes = random.bounded(100); break;
                default: if (next.size() > 1) next.move(at, random.bounded(int(next.size()))); break;
                }
            }
            model.setRows(next);
            QCOMPARE(model.rows(), next);
            rows = next;
        }
    }
};

QTEST_MAIN(TestJobsAreaModels)
#include "tst_jobs_area_models.moc"
