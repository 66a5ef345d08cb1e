// The connection manager against real rclone servers and a loopback stub.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/main_page_controller.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/settings_controller.h"
#include "controller/running_jobs_adoption.h"
#include "db/database_provider.h"
#include "db/db_job_group_info.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/rclone_settings.h"
#include "platform/process.h"
#include "theme/app_theme.h"
#include "util/common.h"
#include "util/dlg_util.h"
#include "view/components/dialog_host.h"
#include "view/components/top_notice.h"
#include "view/jobs/job_history_dlg.h"
#include "view/main/main_page.h"
#include "view/settings/connection_manager_dlg.h"

#include "support/fake_connection_followers.h"
#include "support/fake_secret_store.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "support/temp_prefs.h"
#include "support/ui/dialog_probe.h"
#include "support/ui/tab_walk.h"
#include "support/ui/ui_test_util.h"
#include "support/ui/view_checks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace dialogprobe;

namespace {
const QString kCredential = QStringLiteral("embedded-cred");

ConnectionInfoPtr external(const QString& name, const QString& address, const QString& user, const QString& pass) {
    ConnectionInfo::Fields f;
    f.displayName = name;
    f.remoteAddress = address;
    f.userName = user;
    f.password = pass;
    f.useAccount = true;
    return ConnectionInfo::create(f);
}

// A saved job's run left "running" on the rclone `server` names (a start that
// was not answered wrote zero figures); the row's id.
qint64 runLeftOn(qint64 jobId, const QString& server) {
    History run;
    run.setJobId(jobId);
    run.setStartTime(History::isoText(QDateTime::currentDateTime().addSecs(-300)));
    run.setStatus(QStringLiteral("running"));
    run.setExecutionType(0);
    run.setNumBytes(0);
    run.setNumFiles(0);
    run.setRcloneGroup(API::newRunGroup());
    run.setRcloneServer(server);
    return History::insert(run);
}

History rowOf(qint64 id) { return History::getHistory(id).value().value_or(History()); }

// The Completed entry a quit stored for the run of row `id`, which went on
// over it: not known yet, with the promise that the next start follows it.
bool storeEntryLeftAtQuit(qint64 id) {
    const History row = rowOf(id);
    const JobGroupInfoPtr group = JobGroupInfo::create(
        QStringLiteral("job/%1").arg(id), QStringLiteral("/"), QStringLiteral("src"), QStringLiteral("/"),
        QStringLiteral("dst"), JobGroupType::sync, QDateTime::currentDateTime().addSecs(-300), true);
    group->sessionId = QStringLiteral("0e1a2b3c");
    group->rcloneGroup = row.rcloneGroup().value_or(QString());
    group->setOutcome(JobOutcome::unknown, AppLocalizations::current().runStillRunningAtQuit());
    QString error;
    const bool stored = CoreTransferredNotifier::saveToDb(group, &error).has_value();
    if (!stored) qWarning("The entry could not be stored: %s", qPrintable(error));
    return stored;
}

// The stored Completed entry of the run of row `id`.
std::optional<DbJobGroupInfo> entryOf(qint64 id) {
    const auto found = DbJobGroupInfo::getByRcloneGroup(rowOf(id).rcloneGroup().value_or(QString()));
    return found.ok() ? found.value() : std::nullopt;
}

// The listed Completed entry of the run of row `id`.
JobGroupInfoPtr listedEntryOf(qint64 id) {
    const QString group = rowOf(id).rcloneGroup().value_or(QString());
    for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
        if (g->rcloneGroup == group) return g;
    return {};
}

QString buttonText(QWidget* card, const QString& name) {
    auto* b = card ? card->findChild<QAbstractButton*>(name) : nullptr;
    return b ? b->text() : QString();
}
} // namespace

class TestConnectionManagerDlg : public QObject {
    Q_OBJECT
    // What the connections made here set in motion elsewhere (made first: it outlives them).
    FakeConnectionFollowers m_followers;

    std::unique_ptr<RcloneServer> m_embedded;   // plays the embedded rclone (our credential)
    std::unique_ptr<RcloneServer> m_external;   // an external server with basic auth
    std::shared_ptr<FakeSecretStore> m_secrets;
    std::unique_ptr<TempPrefs> m_prefs;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<ConnectionController> m_connections;
    std::unique_ptr<EmbeddedRcloneManager> m_manager;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_dir;
    QPointer<ConnectionManagerDialog> m_dlg;

    ConnectionController& ctl() { return *m_connections; }

    void settle() { QCoro::waitFor(ctl().waitForSelection()); }

    ConnectionManagerDialog* openManager() {
        m_dlg = ConnectionManagerDialog::show(nullptr);
        if (!m_dlg)
            return nullptr;
        if (!QTest::qWaitFor([&] { return m_dlg && m_dlg->isInitialized(); }, 20000))
            return nullptr;
        settle();
        QApplication::processEvents();
        return m_dlg;
    }

    // The external card of that display name in the open manager.
    QWidget* card(const QString& displayName) {
        if (!m_dlg)
            return nullptr;
        for (QWidget* w : m_dlg->findChildren<QWidget*>())
            if (w->objectName().startsWith(QLatin1String("externalCard_")) && w->isVisible() &&
                w->property("displayName").toString() == displayName)
                return w;
        return nullptr;
    }
    // The shown widget of that name in the open manager. A redraw (a
    // connection's test answered late, say) hides the old body and deletes it
    // later: until then its hidden widgets are found by name as well.
    template <typename T = QWidget>
    T* shown(const QString& name) {
        if (!m_dlg)
            return nullptr;
        for (T* w : m_dlg->findChildren<T*>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QWidget* embeddedCard() {
        if (!m_dlg)
            return nullptr;
        for (QWidget* w : m_dlg->findChildren<QWidget*>(QStringLiteral("embeddedRcloneCard")))
            if (w->isVisible())
                return w;
        return nullptr;
    }

    // Presses a card's button and waits for the action to end.
    bool pressAndWait(QWidget* card, const QString& button) {
        QSignalSpy finished(m_dlg.data(), &ConnectionManagerDialog::actionFinished);
        if (!press(card, button))
            return false;
        if (finished.isEmpty() && !finished.wait(30000))
            return false;
        settle();
        QApplication::processEvents();
        return true;
    }

    void selectInternal(int port) {
        QCoro::waitFor(ctl().setInternalConnection(QCoro::waitFor(EmbeddedRcloneManager::makeInternalConnection(port))));
        settle();
    }

private slots:
    void initTestCase() {
        RcloneServer::Options embedded;
        embedded.user = kCredential;
        embedded.pass = kCredential;
        m_embedded = std::make_unique<RcloneServer>(embedded);
        QVERIFY2(m_embedded->start(), qPrintable(m_embedded->lastError()));
        // It plays our own rclone: the embedded credential may go to its port
        // (the program allows that only once it has seen its own process serve it).
        API::allowProtectedCredentialOn(m_embedded->port());
        m_external = std::make_unique<RcloneServer>();
        QVERIFY2(m_external->start(), qPrintable(m_external->lastError()));
        QFile conf(m_dir.filePath(QStringLiteral("rclone.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        DatabaseProvider::setDatabaseFolder(m_dir.path());
    }
    void cleanupTestCase() {
        DatabaseProvider::close();
        m_embedded.reset();
        m_external.reset();
    }

    void init() {
        m_secrets = installFakeSecretStore();
        QVERIFY(QCoro::waitFor(m_secrets->write(kEmbeddedCredentialKey, kCredential)).ok());
        m_prefs = std::make_unique<TempPrefs>();
        m_settings = std::make_unique<SettingsController>(m_prefs->prefs(), *m_secrets);
        SettingsController::setInstance(m_settings.get());
        m_settings->updateLocalRcloneConfigLocation(m_dir.filePath(QStringLiteral("rclone.conf")));
        m_settings->updateRcloneGlobalFlags(QString());
        m_connections = std::make_unique<ConnectionController>(m_followers);
        ConnectionController::setInstance(m_connections.get());
        QCoro::waitFor(m_connections->init(&m_prefs->prefs()));
        m_manager = std::make_unique<EmbeddedRcloneManager>();
        m_manager->setPreferences(&m_prefs->prefs());
        m_manager->setFirstPort(RcloneServer::freePort());
        m_manager->setStartupProbe(50, 200);
        m_manager->setOwnExecutablePath(m_dir.filePath(QStringLiteral("nuvora")));
        EmbeddedRcloneManager::setInstance(m_manager.get());
        // Saved jobs follow their connection, as in the program.
        static ServiceConnectionFollowers services;
        m_followers = FakeConnectionFollowers();
        m_followers.rename = [](QString from, QString to) -> QCoro::Task<void> { co_await services.renameJobs(from, to); };
        m_followers.remove = [](QString name) -> QCoro::Task<void> { co_await services.deleteJobs(name); };
        installConfirmDialog();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 900);
        m_window->show();
        DialogHost::instance().attach(m_window.get());
        selectInternal(m_embedded->port());
    }

    void cleanup() {
        closeAll();
        DialogHost::instance().clearAnswers();
        QTRY_VERIFY_WITH_TIMEOUT(!ConnectionManagerDialog::isUpdating(), 30000);
        settle();
        QCoro::waitFor(m_manager->kill());
        QCoro::waitFor(m_manager->stop());
        EmbeddedRcloneManager::setInstance(nullptr);
        ConnectionController::setInstance(nullptr);
        SettingsController::setInstance(nullptr);
        m_followers = FakeConnectionFollowers();
        m_window.reset();
        m_manager.reset();
        m_connections.reset();
        m_settings.reset();
        m_prefs.reset();
    }

    void showsTheSelectedConnectionAndTheCards() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Other", "http://127.0.0.1:1", "u", "p"))));
        QVERIFY(openManager());
        auto* selectedLine = shown<QLabel>(QStringLiteral("selectedConnectionText"));
        QVERIFY(selectedLine);
        QCOMPARE(selectedLine->text(), QStringLiteral("Selected: Embedded Rclone"));
        QVERIFY(embeddedCard());
        QCOMPARE(buttonText(embeddedCard(), QStringLiteral("connectButton")), QStringLiteral("Connected"));
        QVERIFY(embeddedCard()->property("selectedCard").toBool());
        QVERIFY(card("Ext") && card("Other"));
        // The manager draws itself anew whenever a connection's test answers,
        // which on a busy machine comes after it opened: one such redraw here.
        emit ctl().connectionsChanged();
        QCoreApplication::processEvents();
        // New Connection stands beside the list's heading, above the cards.
        auto* newButton = shown(QStringLiteral("newConnectionButton"));
        auto* list = shown(QStringLiteral("externalRcloneList"));
        QVERIFY2(newButton && list, "no New Connection button or list shown");
        QVERIFY(newButton->parentWidget() && newButton->parentWidget() == list->parentWidget());
        QVERIFY(newButton->mapTo(m_dlg, QPoint(0, newButton->height())).y() <= list->mapTo(m_dlg, QPoint(0, 0)).y());
        QCOMPARE(buttonText(card("Ext"), QStringLiteral("connectButton")), QStringLiteral("Connect"));
        QVERIFY(!card("Ext")->property("selectedCard").toBool());
        // An external card's address line has a space before its colon; the
        // embedded card's has none.
        auto* address = card("Other")->findChild<QLabel*>(QStringLiteral("addressText"));
        QVERIFY(address);
        QCOMPARE(address->text(), QStringLiteral("Address : http://127.0.0.1:1"));
        auto* embeddedAddress = embeddedCard()->findChild<QLabel*>(QStringLiteral("addressText"));
        QVERIFY(embeddedAddress);
        QVERIFY2(embeddedAddress->text().startsWith(QStringLiteral("Address: http://127.0.0.1:")),
                 qPrintable(embeddedAddress->text()));
    }

    // Our own rclone is named in the window's language above the cards, as on its card.
    void theSelectedEmbeddedRcloneIsNamedAsOnItsCard_data() { uitest::addThemeLanguageRows(); }
    void theSelectedEmbeddedRcloneIsNamedAsOnItsCard() {
        const uitest::ThemeLanguageRow row;
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(openManager());
        auto* selectedLine = shown<QLabel>(QStringLiteral("selectedConnectionText"));
        QVERIFY(selectedLine);
        QCOMPARE(selectedLine->text(), t.selected() + QStringLiteral(": ") + t.embeddedRclone());
    }

    // Once round the manager by Tab and back by Shift+Tab, its connections
    // listed: every stop is a control a user sees and a reader names (the
    // list under New Connection only holds the cards, and is no stop).
    void everyTabStopIsSeenAndNamed() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        QVERIFY(openManager());
        auto* newButton = shown(QStringLiteral("newConnectionButton"));
        QVERIFY(newButton);
        m_window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), m_window.get());
        newButton->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(newButton->hasFocus());
        for (bool backwards : {false, true}) {
            const uitest::TabWalk walk = uitest::walkByTab(m_dlg, backwards);
            QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.problems.join(u'\n') + QStringLiteral("\nstops: ") +
                                                         walk.stops.join(QStringLiteral(", "))));
            QVERIFY2(walk.stops.size() >= 4, qPrintable(walk.stops.join(QStringLiteral(", "))));
        }
    }

    void connectingAnExternalServerSelectsIt() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        QVERIFY(openManager());
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("connectButton")));
        QVERIFY(!openDialog(QStringLiteral("connectionFailedDialog")));
        QCOMPARE(ctl().selectedConnection()->displayName, QStringLiteral("Ext"));
        QVERIFY(ctl().selectedConnection()->isConnected);
        QVERIFY(currentTopNotice());
        QCOMPARE(currentTopNotice()->text(), QStringLiteral("Successfully connected to the server"));
        QTRY_COMPARE(buttonText(card("Ext"), QStringLiteral("connectButton")), QStringLiteral("Connected"));
        QTRY_COMPARE(buttonText(embeddedCard(), QStringLiteral("connectButton")), QStringLiteral("Connect"));
        QCOMPARE(card("Ext")->findChild<QLabel*>(QStringLiteral("versionText"))->text(),
                 QStringLiteral("Rclone Version: v1.60.1-DEV"));
    }

    void aWrongPasswordFailsAndKeepsTheSelection() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "wrong"))));
        QVERIFY(openManager());
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("connectButton")));
        QWidget* failed = openDialog(QStringLiteral("connectionFailedDialog"));
        QVERIFY(failed);
        QVERIFY(dialogText(failed).startsWith(QStringLiteral("Unable to connect to the server.")));
        QVERIFY(ctl().selectedConnection()->isInternal);
        QCOMPARE(currentTopNotice()->text(), QStringLiteral("Failed to connect to the server"));
    }

    // A server that answers the version but cannot list its remotes is refused:
    // the list test asks the server being tested, not the selected one.
    void aServerThatCannotListRemotesIsRefused() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            HttpStub::Response a;
            if (r.path.endsWith("/core/version"))
                a.body = R"({"version":"v1.60.1","os":"linux","decomposed":[1,60,1]})";
            else if (r.path.endsWith("/config/listremotes"))
                a.body = "this is not JSON";
            return a;
        });
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Stub", stub.address(), "u", "p"))));
        QVERIFY(openManager());
        QVERIFY(pressAndWait(card("Stub"), QStringLiteral("connectButton")));
        QVERIFY(openDialog(QStringLiteral("connectionFailedDialog")));
        QVERIFY(ctl().selectedConnection()->isInternal);
        bool askedForRemotes = false;
        for (const HttpStub::Received& r : stub.received())
            askedForRemotes = askedForRemotes || r.path.endsWith("/config/listremotes");
        QVERIFY(askedForRemotes);
    }

    void theEmbeddedCardStartsAStoppedServer() {
        // The saved entry points where nothing runs: a start starts our own.
        selectInternal(RcloneServer::freePort());
        QVERIFY(QCoro::waitFor(m_manager->start(embeddedRcloneSettings(m_settings->state()))));
        const qint64 firstPid = m_manager->processId();
        QVERIFY(firstPid > 0);
        selectInternal(m_manager->port());
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        ctl().setSelectedConnection(ctl().connections().first());
        settle();
        QCoro::waitFor(m_manager->kill());
        QVERIFY(!platform::processAlive(firstPid));

        QVERIFY(openManager());
        QCOMPARE(buttonText(embeddedCard(), QStringLiteral("connectButton")), QStringLiteral("Connect"));
        QVERIFY(pressAndWait(embeddedCard(), QStringLiteral("connectButton")));
        QVERIFY(!openDialog(QStringLiteral("connectionFailedDialog")));
        QVERIFY(m_manager->processId() > 0 && m_manager->processId() != firstPid);
        QVERIFY(platform::processAlive(m_manager->processId()));
        QVERIFY(ctl().selectedConnection()->isInternal);
        QTRY_COMPARE(buttonText(embeddedCard(), QStringLiteral("connectButton")), QStringLiteral("Connected"));
    }

    void theSelectedConnectionCannotBeDeleted() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        ctl().setSelectedConnection(ctl().connections().first());
        settle();
        QVERIFY(openManager());
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("deleteButton")));
        QWidget* alert = openDialog(QStringLiteral("alertDialog"));
        QVERIFY(alert);
        QCOMPARE(dialogText(alert), QStringLiteral("Cannot delete selected connection"));
        QCOMPARE(ctl().connections().size(), 1);
    }

    void deletingAsksFirst_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void deletingAsksFirst() {
        QFETCH(bool, confirm);
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        Job job;
        job.setTitle(QStringLiteral("nightly"));
        job.setConnectionName(QStringLiteral("Ext"));
        const DbResult<qint64> id = Job::insert(job);
        QVERIFY2(id.ok(), qPrintable(id.error()));
        QVERIFY(openManager());
        DialogHost::instance().setNextAnswer(confirm);
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("deleteButton")));
        QCOMPARE(ctl().connections().size(), confirm ? 0 : 1);
        QTRY_COMPARE(card("Ext") != nullptr, !confirm);
        const Job left = Job::get(id.value()).value();
        QCOMPARE(left.title().has_value(), !confirm);
        if (!confirm)
            QVERIFY(Job::remove(id.value()).ok());
    }

    // A connection is deleted while a run given to its rclone is still
    // "running": nothing can reach that rclone any more, so the row says its
    // end is not known and why, and the job's history shows no figures for it;
    // the run's Completed entry says the same, no longer what the quit
    // promised. A run of another rclone stays as it is.
    void deletingAConnectionRecordsItsRunsAsNotKnown() {
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        const QString key = API::rcloneKeyOf(ctl().connections().first());
        Job job;
        job.setTitle(QStringLiteral("copy"));
        job.setType(7);
        job.setConnectionName(QStringLiteral("Another"));
        const DbResult<qint64> jobId = Job::insert(job);
        QVERIFY2(jobId.ok(), qPrintable(jobId.error()));
        const auto removeJob = qScopeGuard([&] { Job::remove(jobId.value()); });
        const qint64 onExt = runLeftOn(jobId.value(), key);
        const qint64 onOwn = runLeftOn(jobId.value(), QString::fromLatin1(API::kEmbeddedRclone));
        QVERIFY(onExt > 0 && onOwn > 0);
        QVERIFY(storeEntryLeftAtQuit(onExt));
        QVERIFY(storeEntryLeftAtQuit(onOwn));
        const auto clearEntries =
            qScopeGuard([] { QCoro::waitFor(CoreTransferredNotifier::instance().clear()); });

        QVERIFY(openManager());
        DialogHost::instance().setNextAnswer(true);
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("deleteButton")));
        QCOMPARE(ctl().connections().size(), 0);

        const AppLocalizations& t = AppLocalizations::current();
        const History row = rowOf(onExt);
        QCOMPARE(row.status(), std::optional<QString>(QStringLiteral("unknown")));
        QCOMPARE(row.failureDetails(), std::optional<QString>(t.runConnectionDeleted()));
        QCOMPARE(row.numBytes(), std::optional<qint64>());
        QCOMPARE(row.numFiles(), std::optional<qint64>());
        QCOMPARE(rowOf(onOwn).status(), std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(rowOf(onOwn).rcloneServer(), std::optional<QString>(QString::fromLatin1(API::kEmbeddedRclone)));
        const std::optional<DbJobGroupInfo> entry = entryOf(onExt);
        QVERIFY(entry);
        QCOMPARE(entry->outcome(), std::optional<QString>(QStringLiteral("unknown")));
        QCOMPARE(entry->failure(), std::optional<QString>(t.runConnectionDeleted()));
        const JobGroupInfoPtr listed = listedEntryOf(onExt);
        QVERIFY(listed);
        QCOMPARE(listed->outcome, JobOutcome::unknown);
        QCOMPARE(listed->jobError, t.runConnectionDeleted());
        QVERIFY(entryOf(onOwn));
        QCOMPARE(entryOf(onOwn)->failure(), std::optional<QString>(t.runStillRunningAtQuit()));

        // The job's history (as the Job Manager opens it) shows "—" for its figures, not 0 B.
        JobHistoryModel model(Job::get(jobId.value()).value());
        model.setRows(History::getHistoryOfJob(jobId.value()).value());
        int shown = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.rows().at(r).id() == std::optional<qint64>(onExt))
                shown = r;
        QVERIFY(shown >= 0);
        QCOMPARE(model.index(shown, JobHistoryModel::NumBytes).data().toString(), QStringLiteral("\u2014"));
        QCOMPARE(model.index(shown, JobHistoryModel::NumFiles).data().toString(), QStringLiteral("\u2014"));
        QCOMPARE(model.index(shown, JobHistoryModel::Status).data().toString(), t.statusUnknown());
        History::remove(onExt);
        History::remove(onOwn);
    }

    // Deleting a connection ends only once its runs' rows and Completed
    // entries say so: the manager's action is not over before then, even when
    // the list of Completed entries is busy with another entry at that time.
    void deletingAConnectionEndsAfterItsRunsAreRecorded() {
        QVERIFY(
            QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        const QString key = API::rcloneKeyOf(ctl().connections().first());
        Job job;
        job.setTitle(QStringLiteral("copy"));
        job.setType(7);
        job.setConnectionName(QStringLiteral("Another"));
        const DbResult<qint64> jobId = Job::insert(job);
        QVERIFY2(jobId.ok(), qPrintable(jobId.error()));
        const auto removeJob = qScopeGuard([&] { Job::remove(jobId.value()); });
        QList<qint64> onExt;
        for (int i = 0; i < 3; ++i) {
            onExt << runLeftOn(jobId.value(), key);
            QVERIFY(onExt.last() > 0);
            QVERIFY(storeEntryLeftAtQuit(onExt.last()));
        }
        const qint64 onOwn = runLeftOn(jobId.value(), QString::fromLatin1(API::kEmbeddedRclone));
        QVERIFY(onOwn > 0);
        QVERIFY(storeEntryLeftAtQuit(onOwn));
        const auto removeRows = qScopeGuard([&] {
            for (const qint64 id : onExt)
                History::remove(id);
            History::remove(onOwn);
        });
        const auto clearEntries =
            qScopeGuard([] { QCoro::waitFor(CoreTransferredNotifier::instance().clear()); });
        const AppLocalizations& t = AppLocalizations::current();

        // While the first run's entry is being listed, another entry's end
        // comes in: it waits for the list, and so does what follows it.
        CoreTransferredNotifier& notifier = CoreTransferredNotifier::instance();
        const QString firstGroup = rowOf(onExt.first()).rcloneGroup().value_or(QString());
        const QString ownGroup = rowOf(onOwn).rcloneGroup().value_or(QString());
        std::optional<QCoro::Task<void>> otherEnd;
        const QMetaObject::Connection busy = connect(&notifier, &CoreTransferredNotifier::changed, this, [&] {
            if (otherEnd) return;
            const JobGroupInfoPtr first = listedEntryOf(onExt.first());
            if (!first || first->rcloneGroup != firstGroup || first->jobError != t.runConnectionDeleted())
                return;
            CoreTransferredNotifier::EarlierRunEnd end;
            end.outcome = JobOutcome::unknown;
            end.reason = t.runStillRunningAtQuit();
            otherEnd.emplace(notifier.endEarlierEntry(ownGroup, end));
        });
        const auto disconnectBusy = qScopeGuard([&] { disconnect(busy); });

        QVERIFY(openManager());
        // What is recorded at the moment the manager says the deletion is over.
        QStringList statusesAtEnd;
        QStringList entriesAtEnd;
        QStringList listedAtEnd;
        connect(
            m_dlg.data(), &ConnectionManagerDialog::actionFinished, this,
            [&] {
                for (const qint64 id : onExt) {
                    statusesAtEnd << rowOf(id).status().value_or(QString());
                    const std::optional<DbJobGroupInfo> entry = entryOf(id);
                    entriesAtEnd << (entry ? entry->failure().value_or(QString()) : QString());
                    const JobGroupInfoPtr listed = listedEntryOf(id);
                    listedAtEnd << (listed ? listed->jobError : QString());
                }
            },
            Qt::DirectConnection);
        DialogHost::instance().setNextAnswer(true);
        QVERIFY(pressAndWait(card("Ext"), QStringLiteral("deleteButton")));
        QCOMPARE(ctl().connections().size(), 0);
        QVERIFY2(otherEnd, "no other entry's end came in while the first run's entry was listed");
        QCoro::waitFor(std::move(*otherEnd));

        const QString deleted = t.runConnectionDeleted();
        QCOMPARE(statusesAtEnd, QStringList({"unknown", "unknown", "unknown"}));
        QCOMPARE(entriesAtEnd, QStringList({deleted, deleted, deleted}));
        QCOMPARE(listedAtEnd, QStringList({deleted, deleted, deleted}));
        QCOMPARE(rowOf(onOwn).status(), std::optional<QString>(QStringLiteral("running")));
    }

    // A connection's address is edited while a run given to it is still
    // "running": the row goes with the connection to its new address, and is
    // decided there once that connection is selected (a server that does not
    // list the run says so).
    void editingAConnectionsAddressTakesItsRunsAlong() {
        RcloneServer moved;
        QVERIFY2(moved.start(), qPrintable(moved.lastError()));
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Ext", m_external->address(), "test", "secret"))));
        const ConnectionInfoPtr before = ctl().connections().first();
        Job job;
        job.setTitle(QStringLiteral("copy"));
        job.setType(7);
        job.setConnectionName(QStringLiteral("Ext"));
        const DbResult<qint64> jobId = Job::insert(job);
        QVERIFY2(jobId.ok(), qPrintable(jobId.error()));
        const auto removeJob = qScopeGuard([&] { Job::remove(jobId.value()); });
        const qint64 rowId = runLeftOn(jobId.value(), API::rcloneKeyOf(before));
        QVERIFY(rowId > 0);

        const ConnectionInfoPtr after = external("Ext", moved.address(), "test", "secret");
        QVERIFY(QCoro::waitFor(ctl().editConnection(before, after)));
        QCOMPARE(rowOf(rowId).status(), std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(rowOf(rowId).rcloneServer(), std::optional<QString>(API::rcloneKeyOf(after)));

        // Selected, the server at the new address is asked, and does not list the run.
        ctl().setSelectedConnection(ctl().connections().first());
        settle();
        QCOMPARE(API::serverURL(), moved.address());
        runningJobs::noteRunsLeftByEarlierWindows();
        QCoro::waitFor(runningJobs::settleRunsOfSelectedServer(&JobStateLogNotifier::instance(), 200, 5));
        const History row = rowOf(rowId);
        QCOMPARE(row.status(), std::optional<QString>(QStringLiteral("unknown")));
        QCOMPARE(row.failureDetails(), std::optional<QString>(AppLocalizations::current().runNoLongerListed()));
        History::remove(rowId);
        selectInternal(m_embedded->port());
    }

    // Pictures of the manager and the new-connection dialog (grabs/), and what a
    // user would notice in them.
    void grabs_data() { uitest::addThemeLanguageRows(); }
    void grabs() {
        const uitest::ThemeLanguageRow row;
        uitest::dressLikeRoot(m_window.get());
        m_window->setAutoFillBackground(true);
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Office NAS", m_external->address(), "test", "secret"))));
        QVERIFY(QCoro::waitFor(ctl().addConnection(external("Backup server", "http://192.0.2.10:5572", "admin", "p"))));
        ctl().setSelectedConnection(ctl().connections().first());
        settle();
        QVERIFY(openManager());
        QTRY_COMPARE(buttonText(card("Office NAS"), QStringLiteral("connectButton")), AppLocalizations::current().connected());
        QVERIFY(uitest::saveGrab(m_window.get(), "connection-manager"));
        VERIFY_READABLE(m_window.get());
        QVERIFY(press(m_dlg, QStringLiteral("newConnectionButton")));
        QTRY_VERIFY(openDialog(QStringLiteral("newConnectionDialog")));
        QVERIFY(uitest::saveGrab(m_window.get(), "new-connection"));
        VERIFY_READABLE(m_window.get());
    }

    void theNoConnectionDialogOpensTheManager() {
        auto* page = new MainPage(new MainPageController(false, m_prefs->prefs()), MainMenuCommands{}, {}, m_window.get());
        page->showNoConnectionDialog();
        QWidget* dlg = page->noConnectionDialog();
        QVERIFY(dlg);
        QCOMPARE(DialogHost::instance().topDialog(), dlg);
        auto* button = dlg->findChild<QAbstractButton*>(QStringLiteral("connectionManagerButton"));
        QVERIFY(button);
        button->click();
        QTRY_VERIFY(openDialog(QStringLiteral("connectionManagerDialog")));
        auto* manager = qobject_cast<ConnectionManagerDialog*>(openDialog(QStringLiteral("connectionManagerDialog")));
        QTRY_VERIFY_WITH_TIMEOUT(manager->isInitialized(), 20000);
        delete page;
    }
};

QTEST_MAIN(TestConnectionManagerDlg)
#include "tst_connection_manager_dlg.moc"
