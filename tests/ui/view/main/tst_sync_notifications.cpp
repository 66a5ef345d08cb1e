// Notifications of finished sync jobs end to end over a private D-Bus session
// bus, against a small notification service of our own: the texts, the ids,
// the button's language, and clicks opening the job group's details.
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "platform/notifications.h"
#include "view/components/dialog_host.h"
#include "view/main/job_group_info_dlg.h"
#include "view/main/sync_notifications.h"

#include "support/fake_notification_server.h"
#include "support/refusing_db.h"
#include "support/ui/ui_test_util.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>
#include <memory>

// The tests share one bus, one server and one window and run in the order declared. That order
// matters: the first test needs an untouched id counter, and later ones compare English texts, so
// a test that changes the language has to set it back.
class TestSyncNotifications : public QObject {
    Q_OBJECT

    QTemporaryDir m_dbDir;
    // Stays empty when no private bus could be started.
    std::unique_ptr<FakeNotificationServer> m_server;
    QWidget m_window;
    // Filled by the stream handler connected in initTestCase and emptied in cleanup(), so a test
    // can count its own responses from 0.
    QList<NotificationResponse> m_responses;

    // Gives an empty string when no dialog is open, so a comparison fails with a readable message
    // instead of following a null pointer.
    QString openDialogName() {
        QWidget* top = DialogHost::instance().topDialog();
        return top ? top->objectName() : QString();
    }

public:
    // The outcome is handed in because main() has to start the bus before this object can exist.
    explicit TestSyncNotifications(bool busStarted) : m_busStarted(busStarted) {}

private:
    bool m_busStarted;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so no test runs against the user's real
        // notification service.
        if (!m_busStarted)
            QSKIP("no D-Bus daemon on this machine to start a private session bus");
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRegistered());
        // Rows written by the tests go to a temporary folder, not to a real database.
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_window.resize(1000, 800);
        DialogHost::instance().attach(&m_window);
        m_window.show();
        // The handler only records the response. Each test passes it on to
        // handleNotificationResponse itself, so it can look at the raw response before a dialog
        // opens.
        connect(&selectNotificationStream(), &NotificationStream::selected, this,
                [this](const NotificationResponse& r) { m_responses << r; });
    }
    void cleanupTestCase() {
        // The server is dropped while the bus it is registered on still runs.
        m_server.reset();
        DatabaseProvider::close();
        FakeNotificationServer::stopPrivateBus();
    }
    // Runs after each test function and also after each data row, so a dialog left open by one row
    // cannot be taken for the next row's.
    void cleanup() {
        uitest::closeAllDialogs();
        m_responses.clear();
    }

    // Runs first: a fresh process numbers its notifications 0, 1, ...; the
    // button reads English until a main page exists.
    void idsAndButtonLanguage() {
        // Reading the counter does not use up an id: it gives 0 here and 1 after a single
        // notification. If the read counted too, the check after the first notification would see
        // 2.
        QCOMPARE(nextNotificationId(), 0);
        const SyncNotificationTexts texts = syncCompletedNotificationTexts(
            QString(), QStringLiteral("local:/data"), QStringLiteral("backup:"), 0, 3, 4, 2048, false, "job/1");
        // German is set before the first notification, so the English button seen there can only
        // come from the missing main page, not from the language.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(texts)));
        QCOMPARE(nextNotificationId(), 1);
        QCOMPARE(m_server->calls.size(), 1);
        // The notification service takes actions as a flat list of key and label pairs, so index 1
        // is the label of the first action.
        QCOMPARE(m_server->calls[0].actions.at(1), QStringLiteral("See details"));
        setMainPageExists(true);
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(texts)));
        QCOMPARE(nextNotificationId(), 2);
        QCOMPARE(m_server->calls.size(), 2);
        QCOMPARE(m_server->calls[1].actions.at(1), AppLocalizations::current().seeDetails());
        // Without this check the comparison above would also pass if the switch to German had no
        // effect and both texts were English.
        QVERIFY(m_server->calls[1].actions.at(1) != QStringLiteral("See details"));
        // The tests that follow compare English texts word for word.
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void textsOfARun() {
        // With no name the title falls back to the general one. The 0 errors give "Success", 3 and
        // 4 become the two file counts, 2048 / 1024 gives 2 KB, and false means a manual run.
        const SyncNotificationTexts none = syncCompletedNotificationTexts(
            QString(), QStringLiteral("local:/data"), QStringLiteral("backup:"), 0, 3, 4, 2048, false, "job/9");
        QCOMPARE(none.title, QStringLiteral("Sync completed"));
        // The body ends in a newline because the four lines are appended to it when the
        // notification is sent, as whatTheServiceReceives shows.
        QCOMPARE(none.body, QStringLiteral("Completed sync from local:/data to backup:\n"));
        QCOMPARE(none.firstLine, QStringLiteral("Status: Success"));
        QCOMPARE(none.secondLine, QStringLiteral("Files: 3 / 4"));
        // The size as the window writes sizes elsewhere, not a raw byte count.
        QCOMPARE(none.thirdLine, QStringLiteral("Bytes: 2 KB"));
        QCOMPARE(none.fourthLine, QStringLiteral("Execution Type Manual"));
        QCOMPARE(none.payload, QStringLiteral("job/9"));
        // A given name replaces the general title, and an error count other than 0 (here 2) turns
        // the status to "Error".
        const SyncNotificationTexts named = syncCompletedNotificationTexts(
            QStringLiteral("Photos"), "a:", "b:", 2, 0, 0, 0, true, "job/10");
        QCOMPARE(named.title, QStringLiteral("Photos"));
        QCOMPARE(named.firstLine, QStringLiteral("Status: Error"));
        QCOMPARE(named.fourthLine, QStringLiteral("Execution Type Scheduled"));
        // Sizes are divided by 1024 per step and rounded to one decimal: 308369370 / 1048576 is
        // about 294.08, shown as 294.1. Steps of 1000 would give 308.4.
        const SyncNotificationTexts big = syncCompletedNotificationTexts(
            QString(), "a:", "b:", 0, 1, 1, 308369370, false, "job/11");
        QCOMPARE(big.thirdLine, QStringLiteral("Bytes: 294.1 MB"));
    }

    void whatTheServiceReceives() {
        // cleanup() does not empty the server's list, so calls of earlier tests would otherwise
        // stand at index 0.
        m_server->calls.clear();
        const SyncNotificationTexts t = syncCompletedNotificationTexts(
            QStringLiteral("Photos"), "local:/p", "backup:", 0, 1, 1, 10, false, "job/3");
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(t)));
        // A reference into the server's list, good only while no further notification is recorded.
        const FakeNotificationServer::Call& c = m_server->calls.at(0);
        QCOMPARE(c.appName, QStringLiteral("Nuvora"));
        QCOMPARE(c.summary, QStringLiteral("Photos"));
        // The four lines are joined to the body with newlines, while the title travels separately
        // as the summary. Ten bytes are below one KB and keep the unit B.
        QCOMPARE(c.body, QStringLiteral("Completed sync from local:/p to backup:\nStatus: Success\nFiles: 1 / 1\n"
                                        "Bytes: 10 B\nExecution Type Manual"));
        // Only the file name is compared, since the folder before it can differ between machines.
        QVERIFY(c.hints.value(QStringLiteral("image-path")).toString().endsWith(QStringLiteral("app_icon_1024.png")));
    }

    // A click on the body and one on the button open the same details.
    void clicksOpenTheDetails_data() {
        // "default" is the key the desktop notification specification reserves for a click on the
        // notification itself; "details" is the key of our button.
        QTest::addColumn<QString>("actionKey");
        QTest::newRow("body") << "default";
        QTest::newRow("button") << "details";
    }
    void clicksOpenTheDetails() {
        QFETCH(QString, actionKey);
        // The click carries only the job group's id, so a group with that id has to be stored for
        // the current session, or the dialog would say "not found" as in earlierRunShowsNotFound.
        DbJobGroupInfo info;
        info.setSessionId(Global::sessionId());
        info.setJobGroupIdString(QStringLiteral("job/41"));
        info.setSrcRemote(QStringLiteral("local"));
        info.setStartTimeAsDateTime(QDateTime::currentDateTime());
        info.setErrors(0);
        const DbResult<qint64> stored = DbJobGroupInfo::insert(info);
        QVERIFY(stored.ok());
        m_server->calls.clear();
        const SyncNotificationTexts t =
            syncCompletedNotificationTexts(QString(), "local:", "b:", 0, 0, 0, 0, false, "job/41");
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(t)));
        // The id comes from the recorded call, so the click refers to the notification just shown.
        // The answer travels back over the bus, which is why the next line waits.
        m_server->invoke(m_server->calls.at(0).id, actionKey);
        QTRY_COMPARE(m_responses.size(), 1);
        // Both clicks arrive with the payload as their action id; the key the service sent,
        // "default" or "details", does not show up in the response.
        QCOMPARE(m_responses[0].actionId.value_or(QString()), QStringLiteral("job/41"));
        QCOMPARE(m_responses[0].payload.value_or(QString()), QStringLiteral("job/41"));
        QVERIFY(handleNotificationResponse(m_responses[0]));
        QCOMPARE(openDialogName(), QStringLiteral("jobGroupInfoDialog"));
        auto* id = DialogHost::instance().topDialog()->findChild<QLabel*>(QStringLiteral("infoValue_jobGroupID"));
        QVERIFY(id);
        QCOMPARE(id->text(), QStringLiteral("job/41"));
        // Removes the group so the second data row does not meet two groups with the same id.
        DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/41"));
    }

    // A notification of an earlier run finds no group of this run.
    void earlierRunShowsNotFound() {
        NotificationResponse r;
        r.actionId = QStringLiteral("job/77");
        r.payload = QStringLiteral("job/77");
        // The result is true although no group exists: the response counts as handled because a
        // dialog tells the user so.
        QVERIFY(handleNotificationResponse(r));
        QVERIFY(DialogHost::instance().topDialog()->findChild<QLabel*>(QStringLiteral("notFoundText")));
    }

    void responsesIgnored_data() {
        // Presence has a column of its own because the response's fields are optional: an unset
        // action id is a different case from an empty one.
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("hasPayload");
        QTest::newRow("no payload") << true << "job/1" << false;
        QTest::newRow("no action id") << false << "" << true;
        // Both fields are set in this row, so the refusal comes from the action's text alone.
        QTest::newRow("other action") << true << "open" << true;
    }
    void responsesIgnored() {
        QFETCH(bool, hasAction);
        QFETCH(QString, action);
        QFETCH(bool, hasPayload);
        NotificationResponse r;
        if (hasAction)
            r.actionId = action;
        if (hasPayload)
            r.payload = QStringLiteral("job/1");
        QVERIFY(!handleNotificationResponse(r));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }

    // The details of a run the database refuses to read are said as a failed
    // read with the database's reason, never as "not found"; when only its
    // files cannot be read, what was read is shown and the files are said to
    // be unread, not shown as none. Both where details open: a notification's
    // click and a Completed entry's Details.
    void aRefusedReadIsSaidWithItsReason_data() {
        // The table to make unreadable: the run's own row or the rows of its files. Combined with
        // the two ways to open the details this gives four cases.
        QTest::addColumn<QString>("table");
        QTest::addColumn<bool>("fromNotification");
        QTest::newRow("the run, from the notification") << "JobGroupInfo" << true;
        QTest::newRow("the run, from the Completed entry") << "JobGroupInfo" << false;
        QTest::newRow("its files, from the notification") << "TransferredItem" << true;
        QTest::newRow("its files, from the Completed entry") << "TransferredItem" << false;
    }
    void aRefusedReadIsSaidWithItsReason() {
        QFETCH(QString, table);
        QFETCH(bool, fromNotification);
        const AppLocalizations& t = AppLocalizations::current();
        DbJobGroupInfo info;
        info.setSessionId(Global::sessionId());
        // The Completed entry's way in looks the run up with this key as well, while a
        // notification knows only the job group's id.
        info.setRunKey(QStringLiteral("run-43"));
        info.setJobGroupIdString(QStringLiteral("job/43"));
        info.setSrcRemote(QStringLiteral("local"));
        info.setStartTimeAsDateTime(QDateTime::currentDateTime());
        info.setTransfers(1);
        info.setErrors(0);
        const DbResult<qint64> stored = DbJobGroupInfo::insert(info);
        QVERIFY(stored.ok());
        DbTransferredItem file;
        // Ties the file to its run through the row id that the insert returned.
        file.setJobGroupInfoId(stored.value());
        file.setName(QStringLiteral("a.txt"));
        file.setSize(3);
        QVERIFY(DbTransferredItem::insert(file).ok());
        // A failed check returns early, so the removal sits in a guard. It runs at the end of the
        // function, after the inner block has put the table back.
        const auto removed = qScopeGuard([] { DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/43")); });
        // Opens the details in the way the data row asks for. Closing the other dialogs first
        // makes sure that the top dialog is the one just opened, which matters for the second call
        // further down.
        const auto open = [&] {
            uitest::closeAllDialogs();
            if (fromNotification) {
                NotificationResponse r;
                r.actionId = QStringLiteral("job/43");
                r.payload = QStringLiteral("job/43");
                QVERIFY(handleNotificationResponse(r));
            } else {
                showSavedJobGroupInfo(Global::sessionId(), QStringLiteral("run-43"), QStringLiteral("job/43"));
            }
            QCOMPARE(openDialogName(), QStringLiteral("jobGroupInfoDialog"));
        };
        // Gives null when the top dialog has no such label, so it serves checks for presence and
        // for absence. A dialog has to be open.
        const auto label = [](const char* name) {
            return DialogHost::instance().topDialog()->findChild<QLabel*>(QLatin1String(name));
        };

        QVERIFY(jobtest::makeTableUnreadable(table));
        {
            // Restores the table when this block ends, before the details are opened a second
            // time.
            const auto restored = qScopeGuard([&] { jobtest::restoreRows(table); });
            open();
            // A failed check inside the lambda leaves only the lambda, so the test has to stop
            // here itself; going on could use a dialog that never opened.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!label("notFoundText"));
            // The control character marks where the reason goes in the translated text. Cutting
            // there leaves the wording before it: a text like "Not read: <mark>" would give "Not
            // read: ". The check thus holds in whichever language is active.
            const QString said = table == QLatin1String("JobGroupInfo") ? t.jobGroupInformationNotRead(QStringLiteral("\x1"))
                                                                         : t.jobGroupFilesNotRead(QStringLiteral("\x1"));
            const QString before = said.left(said.indexOf(QStringLiteral("\x1")));
            // An unread run has one message for the whole dialog; unread files have their own
            // message beside the run's values.
            QLabel* notRead = label(table == QLatin1String("JobGroupInfo") ? "notReadText" : "transferredItemsNotRead");
            QVERIFY(notRead);
            QVERIFY2(notRead->text().startsWith(before) && notRead->text().contains(QStringLiteral("no such table")),
                     qPrintable(notRead->text()));
            if (table == QLatin1String("TransferredItem")) {
                // What was read is shown; the files are not shown as none.
                QVERIFY(label("infoValue_jobGroupID"));
                QCOMPARE(label("infoValue_jobGroupID")->text(), QStringLiteral("job/43"));
                QVERIFY(!DialogHost::instance().topDialog()->findChild<QWidget*>(QStringLiteral("transferredItemsTable")));
            } else {
                // With the run itself unread there are no values, and empty ones must not be shown
                // in their place.
                QVERIFY(!label("infoValue_jobGroupID"));
            }
        }
        // Once the database answers again, the details and files are shown.
        open();
        QVERIFY(!label("notReadText"));
        QVERIFY(!label("transferredItemsNotRead"));
        QVERIFY(label("infoValue_jobGroupID"));
        QVERIFY(DialogHost::instance().topDialog()->findChild<QWidget*>(QStringLiteral("transferredItemsTable")));
    }

    // A click the service reports for a notification it never showed carries no payload.
    void unknownNotificationIgnored() {
        // The response still arrives, but with its payload unset, and that is the case the handler
        // has to turn down.
        m_server->invoke(9999, QStringLiteral("default"));
        QTRY_COMPARE(m_responses.size(), 1);
        QVERIFY(!m_responses[0].payload);
        QVERIFY(!handleNotificationResponse(m_responses[0]));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }
};

// Written out because QTEST_MAIN would create the application before the bus could be started.
// Without a bus the program still runs, and the test class skips itself.
int main(int argc, char** argv) {
    // The private bus must be in place before the toolkit first reaches for a session bus.
    const bool bus = FakeNotificationServer::startPrivateBus();
    QApplication app(argc, argv);
    // Created after the application and destroyed before it, since the test object holds a
    // QWidget.
    TestSyncNotifications test(bus);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sync_notifications.moc"
