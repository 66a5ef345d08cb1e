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
#include "view/main/sync_notifications.h"

#include "support/fake_notification_server.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestSyncNotifications : public QObject {
    Q_OBJECT

    QTemporaryDir m_dbDir;
    std::unique_ptr<FakeNotificationServer> m_server;
    QWidget m_window;
    QList<NotificationResponse> m_responses;

    QString openDialogName() {
        QWidget* top = DialogHost::instance().topDialog();
        return top ? top->objectName() : QString();
    }

public:
    explicit TestSyncNotifications(bool busStarted) : m_busStarted(busStarted) {}

private:
    bool m_busStarted;

private slots:
    void initTestCase() {
        if (!m_busStarted)
            QSKIP("no D-Bus daemon on this machine to start a private session bus");
        m_server = std::make_unique<FakeNotificationServer>();
        QVERIFY(m_server->isRegistered());
        DatabaseProvider::setDatabaseFolder(m_dbDir.path());
        m_window.resize(1000, 800);
        DialogHost::instance().attach(&m_window);
        m_window.show();
        connect(&selectNotificationStream(), &NotificationStream::selected, this,
                [this](const NotificationResponse& r) { m_responses << r; });
    }
    void cleanupTestCase() {
        m_server.reset();
        DatabaseProvider::close();
        FakeNotificationServer::stopPrivateBus();
    }
    void cleanup() {
        while (DialogHost::instance().closeTop()) {
        }
        m_responses.clear();
    }

    // Runs first: a fresh process numbers its notifications 0, 1, ...; the
    // button reads English until a main page exists.
    void idsAndButtonLanguage() {
        QCOMPARE(nextNotificationId(), 0);
        const SyncNotificationTexts texts = syncCompletedNotificationTexts(
            QString(), QStringLiteral("local:/data"), QStringLiteral("backup:"), 0, 3, 4, 2048, false, "job/1");
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(texts)));
        QCOMPARE(nextNotificationId(), 1);
        QCOMPARE(m_server->calls.size(), 1);
        QCOMPARE(m_server->calls[0].actions.at(1), QStringLiteral("See details"));
        setMainPageExists(true);
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(texts)));
        QCOMPARE(nextNotificationId(), 2);
        QCOMPARE(m_server->calls.size(), 2);
        QCOMPARE(m_server->calls[1].actions.at(1), AppLocalizations::current().seeDetails());
        QVERIFY(m_server->calls[1].actions.at(1) != QStringLiteral("See details"));
        AppLanguage::instance().setApplicationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void textsOfARun() {
        const SyncNotificationTexts none = syncCompletedNotificationTexts(
            QString(), QStringLiteral("local:/data"), QStringLiteral("backup:"), 0, 3, 4, 2048, false, "job/9");
        QCOMPARE(none.title, QStringLiteral("Sync completed"));
        QCOMPARE(none.body, QStringLiteral("Completed sync from local:/data to backup:\n"));
        QCOMPARE(none.firstLine, QStringLiteral("Status: Success"));
        QCOMPARE(none.secondLine, QStringLiteral("Files: 3 / 4"));
        // The size as the window writes sizes elsewhere, not a raw byte count.
        QCOMPARE(none.thirdLine, QStringLiteral("Bytes: 2 KB"));
        QCOMPARE(none.fourthLine, QStringLiteral("Execution Type Manual"));
        QCOMPARE(none.payload, QStringLiteral("job/9"));
        const SyncNotificationTexts named = syncCompletedNotificationTexts(
            QStringLiteral("Photos"), "a:", "b:", 2, 0, 0, 0, true, "job/10");
        QCOMPARE(named.title, QStringLiteral("Photos"));
        QCOMPARE(named.firstLine, QStringLiteral("Status: Error"));
        QCOMPARE(named.fourthLine, QStringLiteral("Execution Type Scheduled"));
        const SyncNotificationTexts big = syncCompletedNotificationTexts(
            QString(), "a:", "b:", 0, 1, 1, 308369370, false, "job/11");
        QCOMPARE(big.thirdLine, QStringLiteral("Bytes: 294.1 MB"));
    }

    void whatTheServiceReceives() {
        m_server->calls.clear();
        const SyncNotificationTexts t = syncCompletedNotificationTexts(
            QStringLiteral("Photos"), "local:/p", "backup:", 0, 1, 1, 10, false, "job/3");
        QVERIFY(QCoro::waitFor(showNotificationSyncCompleted(t)));
        const FakeNotificationServer::Call& c = m_server->calls.at(0);
        QCOMPARE(c.appName, QStringLiteral("Nuvora"));
        QCOMPARE(c.summary, QStringLiteral("Photos"));
        QCOMPARE(c.body, QStringLiteral("Completed sync from local:/p to backup:\nStatus: Success\nFiles: 1 / 1\n"
                                        "Bytes: 10 B\nExecution Type Manual"));
        QVERIFY(c.hints.value(QStringLiteral("image-path")).toString().endsWith(QStringLiteral("app_icon_1024.png")));
    }

    // A click on the body and one on the button open the same details.
    void clicksOpenTheDetails_data() {
        QTest::addColumn<QString>("actionKey");
        QTest::newRow("body") << "default";
        QTest::newRow("button") << "details";
    }
    void clicksOpenTheDetails() {
        QFETCH(QString, actionKey);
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
        m_server->invoke(m_server->calls.at(0).id, actionKey);
        QTRY_COMPARE(m_responses.size(), 1);
        QCOMPARE(m_responses[0].actionId.value_or(QString()), QStringLiteral("job/41"));
        QCOMPARE(m_responses[0].payload.value_or(QString()), QStringLiteral("job/41"));
        QVERIFY(handleNotificationResponse(m_responses[0]));
        QCOMPARE(openDialogName(), QStringLiteral("jobGroupInfoDialog"));
        auto* id = DialogHost::instance().topDialog()->findChild<QLabel*>(QStringLiteral("infoValue_jobGroupID"));
        QVERIFY(id);
        QCOMPARE(id->text(), QStringLiteral("job/41"));
        DbJobGroupInfo::deleteByJobGroupIdString(QStringLiteral("job/41"));
    }

    // A notification of an earlier run finds no group of this run.
    void earlierRunShowsNotFound() {
        NotificationResponse r;
        r.actionId = QStringLiteral("job/77");
        r.payload = QStringLiteral("job/77");
        QVERIFY(handleNotificationResponse(r));
        QVERIFY(DialogHost::instance().topDialog()->findChild<QLabel*>(QStringLiteral("notFoundText")));
    }

    void responsesIgnored_data() {
        QTest::addColumn<bool>("hasAction");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("hasPayload");
        QTest::newRow("no payload") << true << "job/1" << false;
        QTest::newRow("no action id") << false << "" << true;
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

    // A click the service reports for a notification it never showed carries no payload.
    void unknownNotificationIgnored() {
        m_server->invoke(9999, QStringLiteral("default"));
        QTRY_COMPARE(m_responses.size(), 1);
        QVERIFY(!m_responses[0].payload);
        QVERIFY(!handleNotificationResponse(m_responses[0]));
        QVERIFY(DialogHost::instance().openDialogs().isEmpty());
    }
};

int main(int argc, char** argv) {
    // The private bus must be in place before the toolkit first reaches for a session bus.
    const bool bus = FakeNotificationServer::startPrivateBus();
    QApplication app(argc, argv);
    TestSyncNotifications test(bus);
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sync_notifications.moc"
