// The program's window as the program puts it together (startup::installViews),
// checked for what one feature announces reaching the feature that acts on it.
// With a usage-report server set (a local stub here), what the user does in
// the program's own window reaches that server: the start of the window and
// the selected connection, the ribbon's commands (with the parameters each one
// has, and no "parameters" key where it has none), and the mount manager's
// commands. Each event arrives once per action. A one-off sync from the
// ribbon that rclone refuses shows rclone's reason, one that it carries out is
// told through the desktop's notifications, and a job saved by another window
// (another process on the same database) is started by this window's
// scheduler when it is due.
#include "controller/connection_controller.h"
#include "controller/fetch_remote_list.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "controller/task_scheduler.h"
#include "db/database_provider.h"
#include "db/mount.h"
#include "model/connection_info.h"
#include "model/job_config.h"
#include "platform/notifications.h"
#include "startup.h"
#include "l10n/app_localizations.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"
#include "support/ui/journey.h"
#include "support/usage_uploads.h"
#include "util/analytics/usage_data_collector.h"
#include "view/explorer/explorer_view.h"
#include "view/main/main_page.h"
#include "view/mount_and_sync/mount_dlg.h"
#include "view/mount_and_sync/mount_manager_dlg.h"
#include "view/mount_and_sync/sync_job_dlg.h"
#include "view/mount_and_sync/sync_job_state.h"
#include "view/components/custom_filled_button.h"
#include "view/components/dialog_host.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroTask>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextEdit>

using json = nlohmann::ordered_json;

namespace {

QList<json> named(const QList<json>& events, const char* name) {
    QList<json> out;
    for (const json& e : events)
        if (e.value("event", std::string()) == name)
            out << e;
    return out;
}

QString names(const QList<json>& events) {
    QStringList out;
    for (const json& e : events)
        out << QString::fromStdString(e.dump());
    return out.join(QLatin1Char('\n'));
}

// Takes the desktop notifications in place of the system's service.
class TakenNotifications : public NotificationService {
public:
    QList<DesktopNotification> shown;
    QCoro::Task<bool> show(DesktopNotification notification) override {
        shown << notification;
        co_return true;
    }
};

} // namespace

class TestJourneyUsageEvents : public QObject {
    Q_OBJECT
    HttpStub m_stub;
    std::unique_ptr<UsageDataCollector> m_collector;
    std::unique_ptr<Journey> j;

    // Uploads what is queued; the events that reached the server since the last call.
    QList<json> upload() {
        const qsizetype before = m_stub.received().size();
        QCoro::waitFor(m_collector->sendData());
        QList<json> out;
        for (qsizetype i = before; i < m_stub.received().size(); ++i) {
            out << usageEventsOf(m_stub.received().at(i).body);
        }
        return out;
    }

    // Exactly one record of `name` among `events`, with `parameters` (null:
    // no "parameters" key at all).
    static bool arrivedOnce(const QList<json>& events, const char* name, const json& parameters, QString* why) {
        const QList<json> found = named(events, name);
        if (found.size() != 1) {
            *why = QStringLiteral("%1 arrived %2 times among:\n%3").arg(QLatin1String(name)).arg(found.size()).arg(names(events));
            return false;
        }
        const json& e = found.first();
        if (parameters.is_null() ? e.contains("parameters") : e.value("parameters", json()) != parameters) {
            *why = QStringLiteral("%1 arrived as %2").arg(QLatin1String(name), QString::fromStdString(e.dump()));
            return false;
        }
        return true;
    }

    // The ribbon's Sync, for a one-off run from work/<folder> (a file in it) to
    // other/<folder>: the editor with both sides chosen, or null.
    SyncJobDlg* openOneOffSync(const QString& folder) {
        if (!j->writeFile(QStringLiteral("work/") + folder + QStringLiteral("/a.txt"), "A") ||
            !j->clickRibbonCommand(AppLocalizations::current().sync()))
            return nullptr;
        SyncJobDlg* dlg = j->waitForDialogOf<SyncJobDlg>();
        if (!dlg)
            return nullptr;
        SyncJobState& s = dlg->state();
        s.sourceRemote = Journey::kWork;
        s.sourcePath = folder;
        s.destinationRemote = Journey::kOther;
        s.destinationPath = folder;
        return dlg;
    }

    // The job editor's Next, step after step, until its Run button shows (null when it never does).
    static QWidget* stepToRun(SyncJobDlg* dlg) {
        QWidget* run = nullptr;
        for (int i = 0; i < 10 && !(run = dlg->actionButton(QStringLiteral("run"))); ++i) {
            QWidget* next = dlg->actionButton(QStringLiteral("next"));
            if (!next || !Journey::click(next))
                return nullptr;
            QCoreApplication::processEvents();
        }
        return run;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_stub.listen());
        UsageDataCollector::Config c;
        c.serverBase = m_stub.address();
        c.retryDelayUnitMs = 20;
        m_collector = std::make_unique<UsageDataCollector>(c);
        UsageDataCollector::setInstance(m_collector.get());
        j = std::make_unique<Journey>();
        QVERIFY2(j->start(), qPrintable(j->lastError()));
    }
    void cleanupTestCase() {
        if (j)
            j->settle();
        j.reset();
        UsageDataCollector::setInstance(nullptr);
        m_collector.reset();
    }
    void cleanup() { QVERIFY(j->settle()); }

    void theStartAndTheConnectionAreRecorded() {
        const QList<json> events = upload();
        QString why;
        QVERIFY2(arrivedOnce(events, "run_main_app", json(), &why), qPrintable(why));
        QCOMPARE(named(events, "light_mode").size() + named(events, "dark_mode").size(), 1);
        // The embedded rclone the window connected to.
        const QList<json> selected = named(events, "connection_selected");
        QVERIFY2(!selected.isEmpty(), qPrintable(names(events)));
        for (const json& e : selected)
            QCOMPARE(QString::fromStdString(e.value("parameters", json()).dump()), QStringLiteral(R"({"is_internal":true})"));
        // Every record is complete, its keys in the order the server reads them.
        for (const json& e : events) {
            std::vector<std::string> keys;
            for (auto it = e.begin(); it != e.end(); ++it)
                keys.push_back(it.key());
            const std::vector<std::string> plain{"uniqueId", "sessionId", "timestamp", "event"};
            std::vector<std::string> withParameters = plain;
            withParameters.push_back("parameters");
            QVERIFY2(keys == plain || keys == withParameters, e.dump().c_str());
        }
    }

    void mountManagerCommandsAreRecorded() {
        const AppLocalizations& t = AppLocalizations::current();
        // A remote that is no alias (the mount dialog offers none), empty.
        QCOMPARE(j->server()
                     .call(QStringLiteral("config/create"),
                           {{QStringLiteral("name"), QStringLiteral("disk")},
                            {QStringLiteral("type"), QStringLiteral("memory")},
                            {QStringLiteral("parameters"), QJsonObject()}})
                     .status,
                 200);
        const bool reloaded = QCoro::waitFor(FetchRemoteList::instance().reload());
        QStringList known;
        for (const RemoteItemPtr& r : FetchRemoteList::instance().remoteItems())
            known << r->currentRemoteName;
        QVERIFY2(FetchRemoteList::instance().getRemoteItem(QStringLiteral("disk")),
                 qPrintable(QStringLiteral("reloaded %1, state %2, remotes %3, selected %4")
                                .arg(reloaded)
                                .arg(int(FetchRemoteList::instance().state()))
                                .arg(known.join(", "))
                                .arg(ConnectionController::instance().selectedConnection()
                                         ? ConnectionController::instance().selectedConnection()->displayName
                                         : QStringLiteral("none"))));
        upload();

        // New mount, saved without mounting.
        QVERIFY(j->clickRibbonCommand(t.mountManagerMenuBar()));
        QPointer<MountManagerDlg> manager = j->waitForDialogOf<MountManagerDlg>();
        QVERIFY(manager);
        QVERIFY(Journey::click(manager->findChild<QWidget*>(QStringLiteral("newMountButton"))));
        QPointer<MountDialog> dialog = j->waitForDialogOf<MountDialog>();
        QVERIFY(dialog);
        QTRY_COMPARE(dialog->findChild<QComboBox*>(QStringLiteral("remoteCombo"))->currentText(), QStringLiteral("disk"));
        QVERIFY(Journey::typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("otherFolderNameField")),
                                  QStringLiteral("usage-journey")));
        QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QCOMPARE(Mount::getAll().value().size(), 1);

        // The row's edit button, then Save changes.
        QListView* list = manager->list();
        // The row's buttons lie over the drawn row: a click at a button's place lands on it.
        const auto rowButton = [&](MountRowAction action) -> QWidget* {
            const QModelIndex index = manager->model()->index(0);
            const Mount mount = manager->model()->rows().at(0);
            for (const MountRowDelegate::Button& b : MountRowDelegate::buttons(mount, list->visualRect(index)))
                if (b.action == action)
                    return list->viewport()->childAt(b.rect.center());
            return nullptr;
        };
        QTRY_VERIFY(rowButton(MountRowAction::edit));
        QTest::mouseClick(rowButton(MountRowAction::edit), Qt::LeftButton);
        dialog = j->waitForDialogOf<MountDialog>();
        QVERIFY(dialog);
        QTRY_VERIFY(!dialog->isLoading() && dialog->existingMount());
        QVERIFY(Journey::click(dialog->findChild<QWidget*>(QStringLiteral("saveButton"))));
        QTRY_VERIFY(!dialog);

        // The row's delete button, confirmed.
        QTRY_COMPARE(manager->model()->rowCount(), 1);
        QTRY_VERIFY(rowButton(MountRowAction::remove));
        QTest::mouseClick(rowButton(MountRowAction::remove), Qt::LeftButton);
        QPointer<QAbstractButton> confirm;
        QVERIFY(Journey::waitFor([&] {
            for (QAbstractButton* b : j->page()->window()->findChildren<QAbstractButton*>(QStringLiteral("deleteButton")))
                if (b->isVisible())
                    confirm = b;
            return !confirm.isNull();
        }));
        QVERIFY(Journey::click(confirm));
        QTRY_VERIFY(Mount::getAll().value().isEmpty());
        QVERIFY(j->settle());

        const QList<json> events = upload();
        QString why;
        QVERIFY2(arrivedOnce(events, "show_mount_manager", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "click_new_mount", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "click_save_mount_config", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "click_edit_mount_config", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "click_update_mount_config", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "click_delete_mount_config", json(), &why), qPrintable(why));
        // The manager opens the dialog itself: "show_mount_dialog" is the explorer's.
        QCOMPARE(named(events, "show_mount_dialog").size(), 0);

        // The explorer's mount button on a tab of that remote.
        QVERIFY(j->makeFolder(QStringLiteral("disk"))); // what the list is compared with: empty too
        QVERIFY(j->openRemote(1, QStringLiteral("disk")));
        auto* mountButton = j->view(1)->findChild<QAbstractButton*>(QStringLiteral("mountButton"));
        QVERIFY(mountButton && mountButton->isEnabled());
        QVERIFY(Journey::click(mountButton));
        QVERIFY(j->waitForDialogOf<MountDialog>());
        QVERIFY(j->settle());
        const QList<json> fromExplorer = upload();
        QVERIFY2(arrivedOnce(fromExplorer, "click_mount", json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(fromExplorer, "show_mount_dialog", json(), &why), qPrintable(why));
    }

    void aChangeOfConnectionIsRecorded() {
        upload();
        ConnectionController& connections = ConnectionController::instance();
        const ConnectionInfoPtr internal = connections.selectedConnection();
        QVERIFY(internal && internal->isInternal);
        ConnectionInfo::Fields f;
        f.displayName = QStringLiteral("elsewhere");
        f.remoteAddress = j->server().address();
        f.userName = j->server().user();
        f.password = j->server().pass();
        f.useAccount = true;
        connections.setSelectedConnection(ConnectionInfo::create(f));
        QCoro::waitFor(connections.waitForSelection());
        connections.setSelectedConnection(internal);
        QCoro::waitFor(connections.waitForSelection());
        const QList<json> events = upload();
        const QList<json> selected = named(events, "connection_selected");
        QVERIFY2(selected.size() == 2, qPrintable(names(events)));
        QCOMPARE(QString::fromStdString(selected.at(0)["parameters"].dump()), QStringLiteral(R"({"is_internal":false})"));
        QCOMPARE(QString::fromStdString(selected.at(1)["parameters"].dump()), QStringLiteral(R"({"is_internal":true})"));
    }

    // The ribbon's Sync opens the job editor for a one-off run; rclone refuses
    // the run (an exclude pattern it cannot read) and the user reads why, in
    // the editor that stays open. Nothing is copied.
    void aRefusedOneOffRunShowsRclonesReason() {
        const QPointer<SyncJobDlg> dlg = openOneOffSync(QStringLiteral("refused"));
        QVERIFY(dlg);
        SyncJobState& s = dlg->state();
        s.othersInput = QStringLiteral("[abc");
        QVERIFY(s.addOthersFilter());
        s.toggleFilterNode(*s.othersGroup->children.last());
        QVERIFY(s.othersGroup->children.last()->isChecked);
        QWidget* run = stepToRun(dlg);
        QVERIFY(run);
        QTRY_VERIFY(run->isVisible());
        QVERIFY(Journey::click(run));
        QWidget* alert = j->waitForDialog(QStringLiteral("richTextDialog"));
        QVERIFY(alert);
        auto* textField = alert->findChild<QTextEdit*>(QStringLiteral("richText"));
        QVERIFY(textField);
        const QString text = textField->toPlainText();
        QVERIFY2(text.contains(QStringLiteral("mismatched '[' and ']' in glob")), qPrintable(text));
        QVERIFY(dlg && dlg->isVisible());
        QVERIFY(!j->exists(QStringLiteral("other/refused")));
    }

    // A one-off sync from the ribbon that rclone carries out: the editor
    // closes, the files arrive, and the end of the run reaches the desktop's
    // notifications (the runner announces it, the window shows it).
    void aFinishedOneOffRunIsNotified() {
        TakenNotifications taken;
        setNotificationService(&taken);
        const auto restore = qScopeGuard([] { setNotificationService(nullptr); });
        const QPointer<SyncJobDlg> dlg = openOneOffSync(QStringLiteral("notified"));
        QVERIFY(dlg);
        QWidget* run = stepToRun(dlg);
        QVERIFY(run);
        QTRY_VERIFY(run->isVisible());
        QVERIFY(Journey::click(run));
        QTRY_VERIFY_WITH_TIMEOUT(!dlg, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(j->exists(QStringLiteral("other/notified/a.txt")), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(taken.shown.size(), 1, 30000);
        const DesktopNotification& n = taken.shown.first();
        QVERIFY2(n.body.contains(QStringLiteral("notified")), qPrintable(n.body));
        QVERIFY2(n.payload.startsWith(QStringLiteral("job/")), qPrintable(n.payload));
        QVERIFY(j->settle());
        QCOMPARE(taken.shown.size(), 1); // told once
    }

    // Another window saved a scheduled job (another process, on the same
    // database file): this main window's scheduler, started as the program
    // starts it, picks it up at its minute and runs it through rclone.
    void aJobSavedInAnotherWindowIsRunByTheScheduler() {
        QVERIFY(j->writeFile(QStringLiteral("work/scheduled/a.txt"), "A"));
        TaskScheduler& scheduler = TaskScheduler::instance();
        const QDateTime due(QDate(2030, 1, 7), QTime(9, 0, 0, 250));
        QDateTime now = due.addSecs(-120);
        scheduler.setClock([&now] { return now; });
        startup::startScheduler();
        const auto stopScheduler = qScopeGuard([&scheduler] {
            scheduler.stop();
            scheduler.setClock({});
        });
        QVERIFY(scheduler.isStarted());
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other window"));
            other.setDatabaseName(DatabaseProvider::databaseFilePath());
            QVERIFY(other.open());
            JobConfig config;
            config.enableScheduling = true;
            config.minutes = QStringLiteral("0");
            config.hours = QStringLiteral("9");
            QSqlQuery q(other);
            q.prepare(QStringLiteral("INSERT INTO job (title, type, srcRemote, srcPath, dstRemote, dstPath, configJson, "
                                     "isChildJob, anotherAddTargetList, connectionName) "
                                     "VALUES ('from another window', 7, ?, 'scheduled', ?, 'scheduled', ?, 'false', "
                                     "'[]', ?)"));
            q.addBindValue(Journey::kWork);
            q.addBindValue(Journey::kOther);
            q.addBindValue(config.toJsonText());
            q.addBindValue(ConnectionInfo::kInternalDisplayName);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            q = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other window"));
        now = due;
        scheduler.checkMinute();
        // (rclone writes the file in place: it is whole once its bytes are.)
        QVERIFY(Journey::waitFor([&] { return j->readBytes(QStringLiteral("other/scheduled/a.txt")) == "A"; }));
        QVERIFY(j->waitForJobsIdle());
    }

    // Last: the settings and the connection manager read the embedded
    // rclone's credential, which the rclone of this journey does not share.
    void ribbonCommandsAreRecordedWithTheirParameters() {
        upload(); // what came before
        const AppLocalizations& t = AppLocalizations::current();
        const QList<std::pair<QString, const char*>> dialogs = {
            {t.sync(), "show_sync_job_dlg"},
            {t.jobManager(), "show_job_manager"},
            {t.remoteManagerMenuBar(), "show_remote_manager"},
            {t.mountManagerMenuBar(), "show_mount_manager"},
            {t.connectManager(), "show_connection_manager"},
            {t.generalSettings(), "show_settings_dialog"},
            {t.about(), "click_about"},
        };
        for (const auto& [label, event] : dialogs) {
            QVERIFY2(j->clickRibbonCommand(label), qPrintable(label));
            QVERIFY(j->settle());
        }
        QVERIFY(j->clickRibbonCommand(t.newRemoteMenuBar()));
        QVERIFY(j->settle());
        const ExplorerViewLayout layout = SettingsController::instance().state().explorerViewLayout;
        QVERIFY(j->clickRibbonCommand(t.layout()));
        QTRY_VERIFY(SettingsController::instance().state().explorerViewLayout != layout);
        QVERIFY(j->clickRibbonCommand(t.panelCount()));
        QTRY_COMPARE(j->page()->visiblePanelCount(), 1);

        const QList<json> events = upload();
        QString why;
        for (const auto& [label, event] : dialogs)
            QVERIFY2(arrivedOnce(events, event, json(), &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "show_remote_dialog", json{{"is_edit", false}}, &why), qPrintable(why));
        const std::string before = layout == ExplorerViewLayout::vertical ? "ExplorerViewLayout.vertical"
                                                                          : "ExplorerViewLayout.horizontal";
        QVERIFY2(arrivedOnce(events, "on_update_explorer_layout", json{{"layout", before}}, &why), qPrintable(why));
        QVERIFY2(arrivedOnce(events, "on_toggle_view_count", json{{"viewCount", "1"}}, &why), qPrintable(why));

        // Back as it was.
        QVERIFY(j->clickRibbonCommand(t.layout()));
        QTRY_COMPARE(SettingsController::instance().state().explorerViewLayout, layout);
        QVERIFY(j->clickRibbonCommand(t.panelCount()));
        QTRY_COMPARE(j->page()->visiblePanelCount(), 2);
    }
};

QTEST_MAIN(TestJourneyUsageEvents)
#include "tst_journey_usage_events.moc"
