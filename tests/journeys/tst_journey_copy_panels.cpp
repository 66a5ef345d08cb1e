// A user copies between the two explorer panels of the main window, one
// remote in each: with Ctrl+C / Ctrl+V over the lists, and by dragging rows
// from one list onto the other (onto its folder and onto a folder row, with
// and without Ctrl). Each step is checked on disk: exactly the named items
// arrive, the sources stay (or go, for a move), nothing else changes.
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "l10n/app_localizations.h"
#include "support/ui/journey.h"
#include "view/explorer/explorer_list_view.h"

#include <QTest>

class TestJourneyCopyPanels : public JourneyTest {
    Q_OBJECT

    // The log's row of the end of the copy or move of `name` since `before` rows.
    static std::optional<JobStateLogItem> endRow(qsizetype before, const QString& jobType, const QString& name) {
        const QList<JobStateLogItem> log = JobStateLogNotifier::instance().state();
        for (qsizetype i = 0; i + before < log.size(); ++i)
            if (log[i].kind == JobStateLogKind::runEnded && log[i].jobType == jobType && log[i].subject == name)
                return log[i];
        return std::nullopt;
    }
    // The rows since `before`, newest first, one a line.
    static QString logSince(qsizetype before) {
        const QList<JobStateLogItem> log = JobStateLogNotifier::instance().state();
        QStringList lines;
        for (qsizetype i = 0; i + before < log.size(); ++i)
            lines << QStringLiteral("%1 %2 \"%3\" %4").arg(int(log[i].kind)).arg(log[i].jobType, log[i].subject, log[i].message);
        return lines.join(u'\n');
    }

    // "work:src" in the left panel, "other:dst" in the right one, both listed.
    void openBoth() {
        QVERIFY(j->openFolder(0, Journey::kWork, "src"));
        QVERIFY(j->openFolder(1, Journey::kOther, "dst"));
    }

private slots:
    void init() {
        JourneyTest::init();
        QVERIFY(j->writeFile("work/src/a.txt", "A"));
        QVERIFY(j->writeFile("work/src/b.txt", "BB"));
        QVERIFY(j->writeFile("work/src/c.txt", "CCC"));
        QVERIFY(j->writeFile("other/dst/old.txt", "old"));
        QVERIFY(j->makeFolder("other/dst/inner"));
    }

    // Two files selected with a click and a Ctrl+click, Ctrl+C over the left
    // list, Ctrl+V over the right one, confirmed: both are copied into the
    // right panel's folder; the third file and the sources stay.
    void copyByKeys() {
        openBoth();
        const qsizetype logBefore = JobStateLogNotifier::instance().state().size();
        QVERIFY(j->clickRow(0, "a.txt"));
        QVERIFY(j->clickRow(0, "b.txt", Qt::ControlModifier));
        QTRY_COMPARE(j->list(0)->selectedItems().size(), 2);
        j->hoverList(0);
        j->key(Qt::Key_C, Qt::ControlModifier);
        j->hoverList(1);
        j->key(Qt::Key_V, Qt::ControlModifier);
        if (SettingsController::instance().state().confirmDragAndDrop)
            QVERIFY(j->answerDialog("confirmDropDialog", AppLocalizations::current().ok()));
        QVERIFY(j->waitForFile("other/dst/b.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->waitForListing(1, "dst"));
        QCOMPARE(j->filesBelow("other"), (QStringList{"dst/a.txt", "dst/b.txt", "dst/old.txt"}));
        QCOMPARE(j->readBytes("other/dst/a.txt"), QByteArray("A"));
        QCOMPARE(j->readBytes("other/dst/b.txt"), QByteArray("BB"));
        QCOMPARE(j->readBytes("other/dst/old.txt"), QByteArray("old"));
        QCOMPARE(j->filesBelow("work"), (QStringList{"src/a.txt", "src/b.txt", "src/c.txt"}));
        // The log tells of each copy's end, by the item's name, as a success.
        for (const QString name : {"a.txt", "b.txt"}) {
            QTRY_VERIFY2_WITH_TIMEOUT(endRow(logBefore, QStringLiteral("Copy"), name), qPrintable(logSince(logBefore)),
                                      20000);
            const std::optional<JobStateLogItem> ended = endRow(logBefore, QStringLiteral("Copy"), name);
            QVERIFY2(ended, qPrintable(name));
            QCOMPARE(ended->status, OperationStatus::success);
            QVERIFY2(ended->message.endsWith(QStringLiteral("other:dst/") + name), qPrintable(ended->message));
        }
    }

    // Dragging a row across remotes copies it (Ctrl held moves it): onto the
    // list's empty area into the shown folder, onto a folder row into that folder.
    void copyAndMoveByDrag() {
        openBoth();
        if (SettingsController::instance().state().confirmDragAndDrop) {
            // The drop asks first; the user says OK.
            QVERIFY(j->dragRows(0, "a.txt", 1, QString()));
            QVERIFY(j->answerDialog("confirmDropDialog", AppLocalizations::current().ok()));
        } else {
            QVERIFY(j->dragRows(0, "a.txt", 1, QString()));
        }
        QVERIFY(j->waitForFile("other/dst/a.txt"));
        QVERIFY(j->waitForJobsIdle());
        QCOMPARE(j->readBytes("other/dst/a.txt"), QByteArray("A"));
        QVERIFY(j->exists("work/src/a.txt")); // copied, not moved

        // No more questions from here on: the box in the dialog is a user's choice too.
        SettingsController::instance().updateConfirmDragAndDrop(false);
        QVERIFY(j->waitForListing(1, "dst"));
        QVERIFY(j->dragRows(0, "b.txt", 1, "inner"));
        QVERIFY(j->waitForFile("other/dst/inner/b.txt"));
        QVERIFY(j->waitForJobsIdle());
        QVERIFY(j->exists("work/src/b.txt"));

        // With Ctrl held the drag across remotes moves.
        const qsizetype logBefore = JobStateLogNotifier::instance().state().size();
        QVERIFY(j->waitForListing(0, "src"));
        QVERIFY(j->dragRows(0, "c.txt", 1, QString(), true));
        QVERIFY(j->waitForFile("other/dst/c.txt"));
        QVERIFY(j->waitForNoFile("work/src/c.txt"));
        QVERIFY(j->waitForJobsIdle());
        // The file can be gone before rclone's answer with the job's number is
        // read: the row of the move's end comes once the job is followed and ends.
        QTRY_VERIFY2_WITH_TIMEOUT(endRow(logBefore, QStringLiteral("Move"), QStringLiteral("c.txt")),
                                  qPrintable(logSince(logBefore)), 20000);
        const std::optional<JobStateLogItem> moved = endRow(logBefore, QStringLiteral("Move"), QStringLiteral("c.txt"));
        QVERIFY(moved);
        QCOMPARE(moved->status, OperationStatus::success);
        QVERIFY2(moved->message.endsWith(QStringLiteral("other:dst/c.txt")), qPrintable(moved->message));

        QCOMPARE(j->filesBelow("other"), (QStringList{"dst/a.txt", "dst/c.txt", "dst/inner/b.txt", "dst/old.txt"}));
        QCOMPARE(j->readBytes("other/dst/inner/b.txt"), QByteArray("BB"));
        QCOMPARE(j->readBytes("other/dst/c.txt"), QByteArray("CCC"));
        QCOMPARE(j->filesBelow("work"), (QStringList{"src/a.txt", "src/b.txt"}));
        QVERIFY(j->waitForListing(0, "src"));
        QVERIFY(j->waitForListing(1, "dst"));
        SettingsController::instance().updateConfirmDragAndDrop(true);
    }
};

QTEST_MAIN(TestJourneyCopyPanels)
#include "tst_journey_copy_panels.moc"
