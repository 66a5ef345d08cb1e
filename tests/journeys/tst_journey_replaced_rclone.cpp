// An earlier run of the program quit while its own rclone went on with a
// saved job's run (the settings keep rclone running), and then that rclone
// died (killed, or the machine went down). The window that starts next runs
// a new rclone of its own: the run's history row, left "running", says that
// how the run ended is not known and why, and the job's history shows it so.
// A run the same earlier window left on an outside server is not this
// rclone's to decide: its row stays as it was, until the user adds that
// server in the Connection Manager and connects to it: the run is then
// followed and its row completed. A run another window of this session
// follows (a window process beside this one, with the same database and the
// same rclone) is that window's: changing the connection and back leaves it
// and its row to it.
#include "controller/api/api.h"
#include "controller/connection_controller.h"
#include "controller/embedded_credential.h"
#include "controller/embedded_rclone_manager.h"
#include "controller/provider/job_status_notifier.h"
#include "db/db_job_group_info.h"
#include "db/db_transferred_item.h"
#include "db/history.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "platform/process.h"
#include "platform/secret_store.h"
#include "support/job_test_helpers.h"
#include "support/rc_test_helpers.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "util/preferences.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_history_dlg.h"
#include "view/jobs/jobs_area_models.h"
#include "view/jobs/jobs_tab_bar_view.h"
#include "view/main/main_page.h"
#include "view/settings/connection_manager_dlg.h"
#include "view/settings/connection_new_dlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QSet>
#include <memory>
#include <sys/prctl.h>
#include <csignal>

class TestJourneyReplacedRclone : public JourneyTest {
    Q_OBJECT

    const QString m_credential = QStringLiteral("credential-of-an-earlier-run");
    qint64 m_deadPid = 0;
    Job m_job;
    qint64 m_row = -1;
    QString m_group;  // the group of the run on the rclone that died
    // An outside server the earlier window was connected to for a while.
    std::unique_ptr<RcloneServer> m_outside;
    Job m_outsideJob;
    qint64 m_outsideRow = -1;
    static constexpr int kOutsideSize = 600000;
    // A run an older version left (its row names no rclone): it is decided
    // against the rclone selected at the start, the program's new one, which
    // does not know its group; see aRunOfTheRcloneThatDiedIsNotKnown.
    Job m_legacyJob;
    qint64 m_legacyRow = -1;
    QString m_legacyGroup;

    static EmbeddedRcloneManager& manager() { return EmbeddedRcloneManager::instance(); }

    static QJsonObject call(int port, const QString& credential, const QString& endpoint,
                            const QJsonObject& params = {}) {
        return call(QStringLiteral("http://127.0.0.1:%1/").arg(port), credential, credential, endpoint, params);
    }
    static QJsonObject call(const QString& url, const QString& user, const QString& pass, const QString& endpoint,
                            const QJsonObject& params = {}) {
        QProcess rc;
        rc.start(QStringLiteral("rclone"),
                 {QStringLiteral("rc"), QStringLiteral("--url"), url, QStringLiteral("--user"), user,
                  QStringLiteral("--pass"), pass, QStringLiteral("--json"),
                  QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact)), endpoint});
        if (!rc.waitForFinished(60000) || rc.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(rc.readAllStandardOutput()).object();
    }

    // The earlier run: its rclone, started as the program starts it and
    // recorded as its own, ran a saved job's run (slowed) with the run's own
    // group; the window quit with rclone kept, its row saying so. Then that
    // rclone was killed.
    QString leaveRunOfADeadRclone(Journey& journey) {
        if (!QCoro::waitFor(SecretStore::instance().write(kEmbeddedCredentialKey, m_credential)).ok())
            return QStringLiteral("the credential was not stored");
        const int port = RcloneServer::freePort();
        RcloneSettings settings;
        settings.configPath = journey.server().configPath();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RCLONE_RC_USER"), m_credential);
        env.insert(QStringLiteral("RCLONE_RC_PASS"), m_credential);
        const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
        if (rclone.isEmpty())
            return QStringLiteral("rclone is not installed");
        QProcess earlier;
        earlier.setProgram(rclone);
        earlier.setArguments(EmbeddedRcloneManager::buildArguments(port, settings, QString()));
        earlier.setProcessEnvironment(env);
        earlier.setStandardInputFile(QProcess::nullDevice());
        earlier.setStandardOutputFile(QProcess::nullDevice());
        earlier.setStandardErrorFile(QProcess::nullDevice());
        earlier.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        earlier.start();
        if (!earlier.waitForStarted(60000))
            return QStringLiteral("rclone did not start: ") + earlier.errorString();
        m_deadPid = earlier.processId();
        if (!Journey::waitFor([&] { return call(port, m_credential, QStringLiteral("core/version")).contains("version"); }))
            return QStringLiteral("the earlier rclone does not answer");
        Preferences::instance().setString(EmbeddedRcloneManager::kRecordKey,
                                          QStringLiteral("%1:%2").arg(m_deadPid).arg(port));
        if (!journey.writeFile(QStringLiteral("work/nightly/n.bin"), QByteArray(2 * 1024 * 1024, 'n')))
            return QStringLiteral("the file to sync was not written");
        if (call(port, m_credential, QStringLiteral("core/bwlimit"), {{"rate", "16k"}}).isEmpty())
            return QStringLiteral("the run could not be slowed");
        m_job = jobtest::savedJob(jobtest::makeJob(journey.localPath(QStringLiteral("work/nightly")),
                                                   journey.localPath(QStringLiteral("other/nightly")),
                                                   QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                   QStringLiteral("Nightly")));
        const QString group = API::newRunGroup();
        const QJsonObject started = call(port, m_credential, QStringLiteral("sync/sync"),
                                         {{"srcFs", journey.localPath(QStringLiteral("work/nightly"))},
                                          {"dstFs", journey.localPath(QStringLiteral("other/nightly"))},
                                          {"_async", true},
                                          {"_group", group}});
        if (started.value(QStringLiteral("jobid")).toInteger() <= 0)
            return QStringLiteral("the run did not start");
        const AppLocalizations& t = AppLocalizations::current();
        History row;
        row.setJobId(*m_job.id());
        row.setStartTime(History::isoText(QDateTime::currentDateTime()));
        row.setStatus(QStringLiteral("running"));
        row.setExecutionType(0);
        row.setRcloneGroup(group);
        row.setRcloneServer(QString::fromLatin1(API::kEmbeddedRclone));
        row.setFailureDetails(t.runStillRunningAtQuit());
        m_row = History::insert(row);
        // The run's entry in the Completed list, as that window's quit stored it.
        {
            DbJobGroupInfo entry;
            entry.setSessionId(QStringLiteral("an-earlier-run"));
            entry.setRunKey(QStringLiteral("7"));
            entry.setJobGroupIdString(QStringLiteral("job/%1").arg(started.value(QStringLiteral("jobid")).toInteger()));
            entry.setSrcRemote(journey.localPath(QStringLiteral("work/nightly")));
            entry.setDstRemote(journey.localPath(QStringLiteral("other/nightly")));
            entry.setJobGroupTypeEnum(JobGroupType::sync);
            entry.setStartTimeAsDateTime(QDateTime::currentDateTime());
            entry.setTotalBytes(2 * 1024 * 1024);
            entry.setTransfers(0);
            entry.setTotalTransfers(1);
            entry.setTransferTime(1.0);
            entry.setErrors(1);
            entry.setVisible(true);
            entry.setBytes(16 * 1024);
            entry.setOutcome(QStringLiteral("unknown"));
            entry.setFailure(t.runStillRunningAtQuit());
            entry.setRcloneGroup(group);
            if (!DbJobGroupInfo::saveWithItems(entry, {}).ok())
                return QStringLiteral("the run's Completed entry was not stored");
        }
        m_group = group;
        // A run the same window left going on on an outside server (slowed).
        RcloneServer::Options o;
        o.extraArgs = QStringList{QStringLiteral("--bwlimit"), QStringLiteral("100k")};
        m_outside = std::make_unique<RcloneServer>(o);
        if (!m_outside->start())
            return QStringLiteral("the outside rclone did not start: ") + m_outside->lastError();
        const QString outsideSrc = m_outside->dataDir() + QStringLiteral("/photos");
        const QString outsideDst = m_outside->dataDir() + QStringLiteral("/backup");
        QDir().mkpath(outsideSrc);
        QFile photo(outsideSrc + QStringLiteral("/p.bin"));
        if (!photo.open(QIODevice::WriteOnly) || photo.write(QByteArray(kOutsideSize, 'p')) != kOutsideSize)
            return QStringLiteral("the outside file was not written");
        photo.close();
        m_outsideJob = jobtest::savedJob(jobtest::makeJob(outsideSrc, outsideDst,
                                                          QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                          QStringLiteral("Photos")));
        const QString outsideGroup = API::newRunGroup();
        const RcloneServer::Reply outsideRun = m_outside->call(
            QStringLiteral("sync/sync"),
            {{"srcFs", outsideSrc}, {"dstFs", outsideDst}, {"_async", true}, {"_group", outsideGroup}});
        if (outsideRun.status != 200)
            return QStringLiteral("the outside run did not start");
        History outside = row;
        outside.setId(std::nullopt);
        outside.setJobId(*m_outsideJob.id());
        outside.setRcloneGroup(outsideGroup);
        outside.setRcloneServer(m_outside->address());
        m_outsideRow = History::insert(outside);
        // The older version's run: no rclone lists its group; its unanswered
        // start wrote zeros.
        if (!journey.writeFile(QStringLiteral("work/archive/a.txt"), QByteArray("archive")))
            return QStringLiteral("the archive's file was not written");
        m_legacyJob = jobtest::savedJob(jobtest::makeJob(journey.localPath(QStringLiteral("work/archive")),
                                                         journey.localPath(QStringLiteral("other/archive")),
                                                         QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                         QStringLiteral("Archive")));
        m_legacyGroup = API::newRunGroup();
        History legacy = row;
        legacy.setId(std::nullopt);
        legacy.setJobId(*m_legacyJob.id());
        legacy.setRcloneGroup(m_legacyGroup);
        legacy.setRcloneServer(std::nullopt);
        legacy.setNumBytes(0);
        legacy.setNumFiles(0);
        m_legacyRow = History::insert(legacy);
        if (m_row < 0 || m_outsideRow < 0 || m_legacyRow < 0)
            return QStringLiteral("the history rows were not written");
        // The rclone dies, its run with it.
        earlier.kill();
        if (!earlier.waitForFinished(60000))
            return QStringLiteral("the earlier rclone did not end");
        return {};
    }

    static std::optional<History> rowOf(qint64 id) {
        const auto row = History::getHistory(id);
        return row.ok() ? row.value() : std::nullopt;
    }
    static bool rowIs(qint64 id, const QString& status) {
        const std::optional<History> row = rowOf(id);
        return row && row->status() == std::optional<QString>(status);
    }

    // --- The Connection Manager, as the user works it ---------------------
    // Opened with its ribbon command; null when it did not open.
    QPointer<ConnectionManagerDialog> openManager() {
        if (!j->clickRibbonCommand(AppLocalizations::current().connectManager()))
            return nullptr;
        ConnectionManagerDialog* manager = j->waitForDialogOf<ConnectionManagerDialog>();
        if (!manager || !Journey::waitFor([manager] { return manager->isInitialized(); }))
            return nullptr;
        return manager;
    }
    // The card of the stored connection named so, or of the program's own
    // rclone (no name), as drawn now; null when it shows none.
    static QWidget* cardOf(ConnectionManagerDialog* manager, const QString& name = {}) {
        if (!manager)
            return nullptr;
        for (QWidget* w : manager->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const bool external = w->objectName().startsWith(QLatin1String("externalCard_"));
            if (name.isEmpty() ? w->objectName() == QLatin1String("embeddedRcloneCard")
                               : external && w->property("displayName").toString() == name)
                return w;
        }
        return nullptr;
    }
    // Presses Connect on that card and waits until the window has connected
    // to it, the manager saying it is the one selected.
    bool connectWith(QPointer<ConnectionManagerDialog> manager, const QString& name, QString* why) {
        QWidget* card = nullptr;
        if (!Journey::waitFor([&] { return (card = cardOf(manager, name)) != nullptr; })) {
            *why = QStringLiteral("the manager shows no card of ") + (name.isEmpty() ? QStringLiteral("its own rclone") : name);
            return false;
        }
        auto* connect = card->findChild<QAbstractButton*>(QStringLiteral("connectButton"));
        if (!connect || !Journey::click(connect)) {
            *why = QStringLiteral("the card's Connect could not be pressed");
            return false;
        }
        ConnectionController& connections = ConnectionController::instance();
        const auto chosen = [&] {
            const ConnectionInfoPtr s = connections.selectedConnection();
            return s && s->isConnected && (name.isEmpty() ? s->isInternal : !s->isInternal && s->displayName == name);
        };
        if (!Journey::waitFor(chosen, 120000)) {
            *why = QStringLiteral("the window did not connect to ") + (name.isEmpty() ? QStringLiteral("its own rclone") : name);
            return false;
        }
        const AppLocalizations& t = AppLocalizations::current();
        const QString shown = t.selected() + QStringLiteral(": ") + (name.isEmpty() ? t.embeddedRclone() : name);
        if (!Journey::waitFor([&] {
                auto* line = manager ? manager->findChild<QLabel*>(QStringLiteral("selectedConnectionText")) : nullptr;
                return line && line->isVisible() && line->text() == shown;
            })) {
            *why = QStringLiteral("the manager does not say that ") + shown;
            return false;
        }
        return true;
    }
    // Presses OK of the message shown on top of the dialogs.
    static bool acknowledgeMessage() {
        QWidget* ok = nullptr;
        const auto found = [&] {
            for (QWidget* d : DialogHost::instance().openDialogs())
                for (QWidget* w : d->findChildren<QWidget*>(QStringLiteral("okButton")))
                    if (w->isVisible())
                        ok = w;
            return ok != nullptr;
        };
        return Journey::waitFor(found) && Journey::click(ok);
    }
    static void closeManager(QPointer<ConnectionManagerDialog> manager) {
        if (manager)
            if (auto* close = manager->findChild<QWidget*>(QStringLiteral("closeButton")))
                Journey::click(close);
        Journey::waitFor([&] { return !manager; }, 10000);
    }

private slots:
    void initTestCase() {
        j = std::make_unique<Journey>();
        j->setBeforeWindow([this](Journey& journey) { return leaveRunOfADeadRclone(journey); });
        QVERIFY2(j->start(Journey::Rclone::programsOwn), qPrintable(j->lastError()));
    }
    void cleanupTestCase() {
        JourneyTest::cleanupTestCase();
        if (m_deadPid > 0 && platform::processAlive(m_deadPid))
            platform::forceEndProcess(m_deadPid);
        if (m_outside)
            m_outside->stop();
    }
    void init() {}

    void aRunOfTheRcloneThatDiedIsNotKnown() {
        const AppLocalizations& t = AppLocalizations::current();
        // A new rclone of the program's own runs now.
        QVERIFY(manager().launchedServerInUse());
        QVERIFY(!manager().takenOverServerInUse());
        QVERIFY(manager().processId() != m_deadPid);
        QVERIFY2(Journey::waitFor([&] {
                     const std::optional<History> row = rowOf(m_row);
                     return row && row->status() == std::optional<QString>(QStringLiteral("unknown"));
                 }),
                 "the run of the rclone that died is still recorded as running");
        const History row = *rowOf(m_row);
        QCOMPARE(row.failureDetails(), std::optional<QString>(t.runRcloneReplaced()));
        // Nothing was made up: no figures.
        QCOMPARE(row.numBytes(), std::optional<qint64>());
        QCOMPARE(row.numFiles(), std::optional<qint64>());
        // The outside server's run is that server's to tell.
        const History outside = *rowOf(m_outsideRow);
        QCOMPARE(outside.status(), std::optional<QString>(QStringLiteral("running")));
        QCOMPARE(outside.failureDetails(), std::optional<QString>(t.runStillRunningAtQuit()));
        // The older version's run names no rclone and the rclone selected at
        // the start does not list it: not known, said so, and no figures.
        QVERIFY2(Journey::waitFor([&] { return rowIs(m_legacyRow, QStringLiteral("unknown")); }),
                 "the older version's run is still recorded as running");
        const History legacy = *rowOf(m_legacyRow);
        QCOMPARE(legacy.failureDetails(), std::optional<QString>(t.runNamesNoRclone()));
        QCOMPARE(legacy.numBytes(), std::optional<qint64>());
        QCOMPARE(legacy.numFiles(), std::optional<qint64>());
        // Its job's history shows it so: "—" for the figures, not 0 B.
        {
            JobHistoryDlg::show(QList<Job>{m_legacyJob});
            QPointer<JobHistoryTabContent> legacyTab;
            QVERIFY2(Journey::waitFor([&] {
                         for (QWidget* d : DialogHost::instance().openDialogs())
                             for (auto* c : d->findChildren<JobHistoryTabContent*>())
                                 if (c->isVisible() && c->job().id() == m_legacyJob.id())
                                     legacyTab = c;
                         return legacyTab && legacyTab->model()->rowCount() == 1;
                     }),
                     "the older version's job's history does not show its run");
            const QAbstractItemModel* model = legacyTab->model();
            QCOMPARE(model->index(0, JobHistoryModel::Status).data().toString(), t.statusUnknown());
            QCOMPARE(model->index(0, JobHistoryModel::Status).data(Qt::ToolTipRole).toString(), t.runNamesNoRclone());
            QCOMPARE(model->index(0, JobHistoryModel::NumBytes).data().toString(), QStringLiteral("\u2014"));
            QCOMPARE(model->index(0, JobHistoryModel::NumFiles).data().toString(), QStringLiteral("\u2014"));
            QWidget* legacyHistory = legacyTab->window();
            for (QWidget* d : DialogHost::instance().openDialogs())
                if (d->isAncestorOf(legacyTab))
                    legacyHistory = d;
            QVERIFY(Journey::click(legacyHistory->findChild<QWidget*>(QStringLiteral("closeIconButton"))));
            QVERIFY2(Journey::waitFor([&] { return !legacyTab; }), "the older version's job's history did not close");
        }

        // The job's history says it.
        JobHistoryDlg::show(QList<Job>{m_job});
        QPointer<JobHistoryTabContent> tab;
        QVERIFY2(Journey::waitFor([&] {
                     for (QWidget* d : DialogHost::instance().openDialogs())
                         for (auto* c : d->findChildren<JobHistoryTabContent*>())
                             if (c->isVisible() && c->job().id() == m_job.id())
                                 tab = c;
                     return tab && tab->model()->rowCount() == 1;
                 }),
                 "the job's history does not show its run");
        QCOMPARE(tab->model()->index(0, JobHistoryModel::Status).data().toString(), t.statusUnknown());
        // Why, where the row says it: its tooltip, and what a screen reader reads.
        QCOMPARE(tab->model()->index(0, JobHistoryModel::Status).data(Qt::ToolTipRole).toString(),
                 t.runRcloneReplaced());
        QVERIFY(tab->model()->index(0, JobHistoryModel::Status).data(Qt::AccessibleTextRole).toString().endsWith(
            t.runRcloneReplaced()));

        // The run is one entry of the Completed list, which says the same, no
        // longer that the next start follows the run.
        JobsTabView* completedPage = j->page()->jobsArea()->findChild<JobsTabBarView*>()->page(JobsTabView::Completed);
        CompletedModel* completed = completedPage->completedModel();
        QList<int> entries;
        QVERIFY2(Journey::waitFor([&] {
                     entries.clear();
                     for (int r = 0; r < completed->rowCount(); ++r) {
                         const TransferredJobContent c = completed->rowAt(r);
                         if (!c.isChild && c.srcRemote == j->localPath("work/nightly"))
                             entries << r;
                     }
                     return entries.size() == 1 &&
                            completed->index(entries[0], CompletedModel::Status).data(Qt::ToolTipRole).toString() ==
                                t.runRcloneReplaced();
                 }),
                 qPrintable(QStringLiteral("%1 entries; the tooltip: %2")
                                .arg(entries.size())
                                .arg(entries.isEmpty() ? QString()
                                                       : completed->index(entries[0], CompletedModel::Status)
                                                             .data(Qt::ToolTipRole)
                                                             .toString())));
        // Not an error the program saw: its end is not known.
        QCOMPARE(completed->index(entries[0], CompletedModel::Status).data().toString(), t.placeNotKnown());
        // Its Details say it too.
        QMenu* menu = completedPage->makeRowMenu(completed->index(entries[0], CompletedModel::Status));
        QVERIFY(menu);
        auto* details = menu->findChild<QAction*>(QStringLiteral("rowDetails"));
        QVERIFY(details);
        details->trigger();
        delete menu;
        QLabel* result = nullptr;
        QVERIFY2(Journey::waitFor([&] {
                     QWidget* top = DialogHost::instance().topDialog();
                     result = top ? top->findChild<QLabel*>(QStringLiteral("infoValue_result")) : nullptr;
                     return result != nullptr;
                 }),
                 "the entry's Details do not say how the run ended");
        QCOMPARE(result->text(), t.runRcloneReplaced());
        DialogHost::instance().close(DialogHost::instance().topDialog(), true);
        const QList<DbJobGroupInfo> stored = [&] {
            QList<DbJobGroupInfo> out;
            for (const DbJobGroupInfo& g : DbJobGroupInfo::getAll().value())
                if (g.rcloneGroup() == std::optional<QString>(m_group))
                    out << g;
            return out;
        }();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].failure(), std::optional<QString>(t.runRcloneReplaced()));
    }

    // The user adds the outside server in the Connection Manager (New
    // Connection, its address typed, tested, saved) and connects to it: the
    // run left on it is followed, and its row completed with rclone's
    // figures, as the job's history shows. The user then goes back to the
    // program's own rclone.
    void aRunOnAnOutsideServerIsFollowedOnceItIsSelected() {
        const AppLocalizations& t = AppLocalizations::current();
        ConnectionController& connections = ConnectionController::instance();
        QPointer<ConnectionManagerDialog> manager;
        const auto back = qScopeGuard([&] {
            // A step that failed leaves the program's own rclone selected for what follows.
            const ConnectionInfoPtr s = connections.selectedConnection();
            if (!s || !s->isInternal)
                connections.setSelectedConnection(connections.internalConnection());
            closeManager(manager);
        });
        manager = openManager();
        QVERIFY2(manager, "the Connection Manager did not open from the ribbon");
        QVERIFY(!cardOf(manager, QStringLiteral("NAS")));
        auto* add = manager->findChild<QWidget*>(QStringLiteral("newConnectionButton"));
        QVERIFY(add && Journey::click(add));
        QPointer<NewConnectionDialog> dialog = j->waitForDialogOf<NewConnectionDialog>();
        QVERIFY2(dialog, "New Connection did not open");
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("displayNameField"));
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("remoteAddressField"));
        auto* account = dialog->findChild<QCheckBox*>(QStringLiteral("useAccountCheckBox"));
        QVERIFY(name && address && account);
        QVERIFY(Journey::typeInto(name, QStringLiteral("NAS")));
        QVERIFY(Journey::typeInto(address, m_outside->address()));
        if (!account->isChecked())
            QVERIFY(Journey::click(account));
        QTRY_VERIFY(account->isChecked());
        auto* user = dialog->findChild<QLineEdit*>(QStringLiteral("userNameField"));
        auto* password = dialog->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        QVERIFY(user && password);
        QTRY_VERIFY(user->isVisible() && password->isVisible());
        QVERIFY(Journey::typeInto(user, m_outside->user()));
        QVERIFY(Journey::typeInto(password, m_outside->pass()));
        QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("testConnectionButton"))));
        QVERIFY2(Journey::waitFor([&] { return dialog && dialog->testPassed(); }, 120000),
                 "the typed server's connection test did not pass");
        QVERIFY2(acknowledgeMessage(), "the connection test's message could not be closed");
        QVERIFY(dialog && Journey::click(dialog->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QVERIFY2(Journey::waitFor([&] { return !dialog; }), "the new connection was not saved");
        // Its card, Connect.
        QString why;
        QVERIFY2(connectWith(manager, QStringLiteral("NAS"), &why), qPrintable(why));
        QCOMPARE(API::selectedRcloneKey(), m_outside->address());

        QVERIFY2(Journey::waitFor([&] { return rowIs(m_outsideRow, QStringLiteral("completed")); }, 120000),
                 "the outside server's run was not completed once that server was selected");
        const History row = *rowOf(m_outsideRow);
        QCOMPARE(row.numBytes(), std::optional<qint64>(kOutsideSize));
        QCOMPARE(row.numFiles(), std::optional<qint64>(1));
        QFile copied(m_outside->dataDir() + QStringLiteral("/backup/p.bin"));
        QCOMPARE(copied.size(), qint64(kOutsideSize));
        // The run of the program's own rclone that died stays as decided, and
        // so does the older version's run (another rclone does not take it up).
        QVERIFY(rowIs(m_row, QStringLiteral("unknown")));
        QVERIFY(rowIs(m_legacyRow, QStringLiteral("unknown")));
        QCOMPARE(rowOf(m_legacyRow)->failureDetails(), std::optional<QString>(t.runNamesNoRclone()));

        // The job's history says it.
        closeManager(manager);
        QVERIFY2(!manager, "the Connection Manager did not close");
        JobHistoryDlg::show(QList<Job>{m_outsideJob});
        QPointer<JobHistoryTabContent> tab;
        QVERIFY2(Journey::waitFor([&] {
                     for (QWidget* d : DialogHost::instance().openDialogs())
                         for (auto* c : d->findChildren<JobHistoryTabContent*>())
                             if (c->isVisible() && c->job().id() == m_outsideJob.id())
                                 tab = c;
                     return tab && tab->model()->rowCount() == 1 &&
                            tab->model()->index(0, JobHistoryModel::Status).data().toString() == t.statusCompleted();
                 }),
                 "the job's history does not show its run completed");
        QCOMPARE(tab->model()->index(0, JobHistoryModel::NumFiles).data().toString(), QStringLiteral("1"));
        QWidget* history = tab->window();
        for (QWidget* d : DialogHost::instance().openDialogs())
            if (d->isAncestorOf(tab))
                history = d;
        QVERIFY(Journey::click(history->findChild<QWidget*>(QStringLiteral("closeIconButton"))));
        QVERIFY2(Journey::waitFor([&] { return !tab; }), "the job's history did not close");

        // Back to the program's own rclone.
        manager = openManager();
        QVERIFY2(manager, "the Connection Manager did not open again");
        QVERIFY2(connectWith(manager, QString(), &why), qPrintable(why));
    }

    // Another window of this session (a window process beside this one, with
    // the same database and the same rclone) runs a saved job on the
    // program's own rclone; the run's row, "running", is that window's. While
    // it runs the user connects to the outside server and back: this window
    // neither takes the run over nor writes its row, which ends as that
    // window records the run's end.
    void aRunAnotherWindowFollowsIsLeftToIt() {
        ConnectionController& connections = ConnectionController::instance();
        const ConnectionInfoPtr own = connections.internalConnection();
        QVERIFY(own && connections.selectedConnection() && connections.selectedConnection()->isInternal);
        QString url = own->remoteAddress;
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        const auto rc = [&](const QString& endpoint, const QJsonObject& params = {}) {
            return call(url, own->userName, own->password, endpoint, params);
        };
        QVERIFY2(rc(QStringLiteral("core/version")).contains(QStringLiteral("version")),
                 "the program's rclone does not answer the other window");
        // The other window's run, slowed so that it outlasts the changes of connection.
        constexpr int kSize = 1024 * 1024;
        QVERIFY(j->writeFile(QStringLiteral("work/elsewhere/e.bin"), QByteArray(kSize, 'e')));
        QVERIFY(!rc(QStringLiteral("core/bwlimit"), {{"rate", "4k"}}).isEmpty());
        const auto unslowed = qScopeGuard([&] { rc(QStringLiteral("core/bwlimit"), {{"rate", "off"}}); });
        const Job job = jobtest::savedJob(jobtest::makeJob(j->localPath(QStringLiteral("work/elsewhere")),
                                                           j->localPath(QStringLiteral("other/elsewhere")),
                                                           QStringLiteral(R"({"createEmptyDir":true})"), 7,
                                                           QStringLiteral("Elsewhere")));
        const QString group = API::newRunGroup();
        const qint64 rcloneJob = rc(QStringLiteral("sync/sync"),
                                    {{"srcFs", j->localPath(QStringLiteral("work/elsewhere"))},
                                     {"dstFs", j->localPath(QStringLiteral("other/elsewhere"))},
                                     {"_async", true},
                                     {"_group", group}})
                                     .value(QStringLiteral("jobid"))
                                     .toInteger();
        QVERIFY2(rcloneJob > 0, "the other window's run did not start");
        History started;
        started.setJobId(*job.id());
        started.setStartTime(History::isoText(QDateTime::currentDateTime()));
        started.setStatus(QStringLiteral("running"));
        started.setExecutionType(0);
        started.setRcloneGroup(group);
        started.setRcloneServer(QString::fromLatin1(API::kEmbeddedRclone));
        const qint64 id = History::insert(started);
        QVERIFY(id >= 0);
        // Whatever the row says until the other window records the end.
        QSet<QString> seen;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (const std::optional<History> r = rowOf(id))
                seen.insert(r->status().value_or(QStringLiteral("(none)")) + QStringLiteral(" / ") +
                            r->failureDetails().value_or(QStringLiteral("(none)")));
        });
        watch.start(20);

        // To the outside server, through its stored card.
        QPointer<ConnectionManagerDialog> manager = openManager();
        const auto closed = qScopeGuard([&] { closeManager(manager); });
        QVERIFY2(manager, "the Connection Manager did not open from the ribbon");
        QString why;
        QVERIFY2(connectWith(manager, QStringLiteral("NAS"), &why), qPrintable(why));
        // Meanwhile a job carrying the group of the run an older version left
        // shows up on the program's rclone (started after the other window's,
        // so rclone lists it after that one): that row was decided at the
        // start, and is not opened again.
        const qint64 legacyJob = rc(QStringLiteral("sync/sync"),
                                    {{"srcFs", j->localPath(QStringLiteral("work/archive"))},
                                     {"dstFs", j->localPath(QStringLiteral("other/archive"))},
                                     {"_async", true},
                                     {"_group", m_legacyGroup}})
                                     .value(QStringLiteral("jobid"))
                                     .toInteger();
        QVERIFY2(legacyJob > rcloneJob, "the older version's run did not start after the other window's");
        // And back, through the card of the program's own rclone.
        QVERIFY2(connectWith(manager, QString(), &why), qPrintable(why));
        QVERIFY2(Journey::waitFor([&] {
                     return rc(QStringLiteral("job/status"), {{"jobid", legacyJob}})
                         .value(QStringLiteral("finished"))
                         .toBool();
                 }, 120000),
                 "the job carrying the older version's group did not end");
        QVERIFY2(!JobStatusNotifier::instance().isMonitored(legacyJob),
                 "the job carrying the group of a decided row was taken up");
        QVERIFY2(rowIs(m_legacyRow, QStringLiteral("unknown")), "the older version's decided row was opened again");
        QCOMPARE(rowOf(m_legacyRow)->failureDetails(),
                 std::optional<QString>(AppLocalizations::current().runNamesNoRclone()));
        QVERIFY2(!JobStatusNotifier::instance().isMonitored(rcloneJob),
                 "this window took over the run another window follows");
        QVERIFY2(rowIs(id, QStringLiteral("running")), "this window wrote the row of the run another window follows");
        QCOMPARE(rowOf(id)->failureDetails(), std::optional<QString>());

        // The run ends; the other window records it with rclone's figures.
        QVERIFY(!rc(QStringLiteral("core/bwlimit"), {{"rate", "off"}}).isEmpty());
        QVERIFY2(Journey::waitFor([&] {
                     return rc(QStringLiteral("job/status"), {{"jobid", rcloneJob}})
                         .value(QStringLiteral("finished"))
                         .toBool();
                 }, 120000),
                 "the other window's run did not end");
        const QJsonObject stats = rc(QStringLiteral("core/stats"), {{"group", group}});
        QCOMPARE(stats.value(QStringLiteral("bytes")).toInteger(), qint64(kSize));
        watch.stop();
        const QStringList said(seen.begin(), seen.end());
        QVERIFY2(said == QStringList{QStringLiteral("running / (none)")},
                 qPrintable(QStringLiteral("the row of the run another window follows was written here: ") +
                            said.join(QStringLiteral("; "))));
        QVERIFY2(!JobStatusNotifier::instance().isMonitored(rcloneJob),
                 "this window took over the run another window follows");
        History ended;
        ended.setId(id);
        ended.setStatus(QStringLiteral("completed"));
        ended.setNumBytes(stats.value(QStringLiteral("bytes")).toInteger());
        ended.setNumFiles(stats.value(QStringLiteral("transfers")).toInteger());
        ended.setElapsedTime(qint64(stats.value(QStringLiteral("elapsedTime")).toDouble()));
        QVERIFY(History::update(ended).ok());
        const History row = *rowOf(id);
        QCOMPARE(row.status(), std::optional<QString>(QStringLiteral("completed")));
        QCOMPARE(row.numBytes(), std::optional<qint64>(kSize));
        QCOMPARE(row.numFiles(), std::optional<qint64>(1));
        QCOMPARE(j->readBytes(QStringLiteral("other/elsewhere/e.bin")).size(), qsizetype(kSize));
    }
};

QTEST_MAIN(TestJourneyReplacedRclone)
#include "tst_journey_replaced_rclone.moc"
