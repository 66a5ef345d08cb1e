// The job manager's export and import through rclone: a real server whose
// remote "work" is an alias of a temporary folder, the browse dialog replaced
// by a picker that answers with a folder or file of that remote.
#include "controller/connection_controller.h"
#include "controller/task_scheduler.h"
#include "controller/job_transfer.h"
#include "controller/task_scheduler.h"
#include "controller/provider/job_status_notifier.h"
#include "controller/provider/settings_controller.h"
#include "db/database_provider.h"
#include "db/job.h"
#include "l10n/app_localizations.h"
#include "model/global.h"
#include "util/filesize_formatter.h"
#include "util/log.h"
#include "view/mount_and_sync/sync_job_state.h"
#include "view/mount_and_sync/sync_job_store.h"
#include "support/file_op_test_helpers.h"
#include "support/folder_lock.h"
#include "support/installed_settings.h"
#include "support/job_test_helpers.h"
#include "support/rc_proxy.h"
#include "support/rc_test_helpers.h"
#include "support/ui/ui_test_util.h"
#include "view/components/dialog_host.h"
#include "view/jobs/job_file_exchange.h"
#include "view/jobs/job_manager.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace rctest;
using namespace fileoptest;

namespace {
// Answers every question of the browse dialog with `answer`; keeps what was asked.
struct ScriptedPicker {
    FileItemPtr answer;
    QStringList titles;
    QList<bool> fileModes;
};

bool dialogSays(QWidget* dialog, const QString& text) {
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}
} // namespace

class TestJobFileExchange : public QObject {
    Q_OBJECT
    WorkServer m_work;
    InstalledSettings m_settings;
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<ScriptedPicker> m_picker;
    // The exchange through rclone, choosing with m_picker: what the job
    // managers here are given (no editor is opened from them).
    JobFileExchange m_exchange;
    int m_reschedules = 0;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

private slots:
    void initTestCase() {
        QVERIFY(m_work.start());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1300, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        DialogHost::instance().attach(m_window.get());
        m_picker = std::make_shared<ScriptedPicker>();
        const std::shared_ptr<ScriptedPicker> picker = m_picker;
        m_exchange = remoteJobFileExchange([picker](QString title, bool selectFile) -> QCoro::Task<FileItemPtr> {
            picker->titles << title;
            picker->fileModes << selectFile;
            co_return picker->answer;
        });
        // The scheduler runs (starting nothing) and counts the passes the manager asks for.
        TaskScheduler::instance().startScheduler([](const Job&, RunSyncOptions) {});
        connect(&TaskScheduler::instance(), &TaskScheduler::rescheduled, this, [this] { ++m_reschedules; });
    }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        TaskScheduler::instance().stop();
        disconnect(&TaskScheduler::instance(), &TaskScheduler::rescheduled, this, nullptr);
        m_window.reset();
        m_work.stop();
    }
    void init() {
        // The connection of the server, named as the saved jobs' connection.
        QVERIFY(m_work.startTest());
        QVERIFY(QDir().mkpath(work("jobs")));
        for (const Job& j : Job::getAll().value())
            QVERIFY(Job::remove(j.id().value()).ok());
        *m_picker = ScriptedPicker();
        m_reschedules = 0;
        uitest::closeAllDialogs();
    }

    // Export into a remote folder, then import that file from the remote:
    // every job doubled, the copies linked among themselves.
    void exportThenImportThroughTheRemote() {
        const QString connection = ConnectionController::instance().selectedConnection()->displayName;
        Job parent = jobtest::makeJob("/src", "/dst", R"({"createEmptyDir":true})", 7, "Nightly");
        parent.setConnectionName(connection);
        const qint64 parentId = jobtest::saveWithChildren(parent, {"/", "C:/"});
        JobManager m(SyncJobDlgActions{}, m_exchange);
        QCOMPARE(m.model()->rowCount(), 1);

        m_picker->answer = folder("work", "jobs");
        QCoro::waitFor(m.exportData());
        QCOMPARE(m_picker->fileModes, QList<bool>{false});
        QCOMPARE(m_picker->titles, QStringList{AppLocalizations::current().selectExportLocation()});
        QTRY_COMPARE_WITH_TIMEOUT(QDir(work("jobs")).entryList(QDir::Files).size(), 1, 30000);
        // rclone writes the file in place: it is whole once the export's transfer ended.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        const QString name = QDir(work("jobs")).entryList(QDir::Files).first();
        QVERIFY(name.startsWith("rclone_jobs_") && name.endsWith(".json"));
        QVERIFY(!DialogHost::instance().topDialog());

        m_picker->answer = child(folder("work", "jobs"), name);
        QCoro::waitFor(m.importData());
        QCOMPARE(m_picker->fileModes, (QList<bool>{false, true}));
        QCOMPARE(m_reschedules, 1);
        const QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 6);
        QTRY_COMPARE(m.model()->rowCount(), 2);
        for (const Job& j : all) {
            if (j.isChildJob() != QStringLiteral("true") || j.parentId() == QString::number(parentId))
                continue;
            const qint64 copiedParent = j.parentId().value_or(QString()).toLongLong();
            QVERIFY(copiedParent != parentId && copiedParent > 0);
            const Job p = Job::get(copiedParent).value();
            QVERIFY(p.anotherAddTargetList().value_or(QString()).contains(QString::number(j.id().value())));
        }
    }

    // A file that cannot be copied here: "Failed to read file", nothing imported.
    void importOfAMissingFileSaysSo() {
        JobManager m(SyncJobDlgActions{}, m_exchange);
        m_picker->answer = child(folder("work", "jobs"), "gone.json");
        QCoro::waitFor(m.importData());
        QWidget* alert = DialogHost::instance().topDialog();
        QVERIFY(alert);
        QVERIFY(dialogSays(alert, AppLocalizations::current().failedToReadFile()));
        QVERIFY(Job::getAll().value().isEmpty());
        QCOMPARE(m_reschedules, 0);
    }

    // A file far larger than any job file: refused with the limit in the
    // alert, whether the listing showed its size (then it is not even copied
    // here) or not (then the copy is refused before it is read).
    void aFileTooLargeIsRefusedUnread_data() {
        QTest::addColumn<bool>("sizeListed");
        QTest::newRow("size listed") << true;
        QTest::newRow("size not listed") << false;
    }
    void aFileTooLargeIsRefusedUnread() {
        QFETCH(bool, sizeListed);
        // A well-formed job file whose one title makes it too large.
        QByteArray text = "[{\"id\":1,\"title\":\"";
        text += QByteArray(jobTransfer::kMaxImportFileBytes, 'a');
        text += "\",\"type\":7,\"isChildJob\":\"false\"}]";
        QVERIFY(writeFile(work("jobs/big.json"), text));
        const QStringList tempBefore = QDir(Global::tempFolder()).entryList(QDir::Files);
        JobManager m(SyncJobDlgActions{}, m_exchange);
        m_picker->answer = child(folder("work", "jobs"), "big.json");
        if (sizeListed)
            m_picker->answer->Size = text.size();
        QCoro::waitFor(m.importData());
        QWidget* alert = DialogHost::instance().topDialog();
        QVERIFY(alert);
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(dialogSays(alert, t.jobFileTooLarge(readableFileSize(jobTransfer::kMaxImportFileBytes))));
        QVERIFY(Job::getAll().value().isEmpty());
        QCOMPARE(m_reschedules, 0);
        // Nothing of it is left in the temporary folder.
        QCOMPARE(QDir(Global::tempFolder()).entryList(QDir::Files), tempBefore);
        // The file itself is refused by the import too, unread.
        const DbResult<QList<Job>> direct = jobTransfer::importJobsFromFile(work("jobs/big.json"));
        QVERIFY(!direct.ok());
        QVERIFY(Job::getAll().value().isEmpty());
    }

    // Long fields are imported whole but never written whole into the log:
    // not by the import, not when the job list or a schedule is read.
    void longFieldsNeverReachTheLogWhole() {
        const QString connection = ConnectionController::instance().selectedConnection()->displayName;
        // As long as an imported title may be; the settings far longer.
        const QString longTitle(jobTransfer::kMaxImportTitleLength, QLatin1Char('t'));
        const QString longConfig = QStringLiteral("{\"enableScheduling\":false,\"minutes\":\"") +
                                   QString(200000, QLatin1Char('5')) + QStringLiteral("\"}");
        nlohmann::ordered_json entry;
        entry["id"] = 1;
        entry["title"] = longTitle.toStdString();
        entry["type"] = 7;
        entry["configJson"] = longConfig.toStdString();
        entry["isChildJob"] = "false";
        entry["connectionName"] = connection.toStdString();
        QVERIFY(writeFile(work("jobs/long.json"), QByteArray::fromStdString(nlohmann::ordered_json::array({entry}).dump())));
        Global::logger().clear();
        JobManager m(SyncJobDlgActions{}, m_exchange);
        m_picker->answer = child(folder("work", "jobs"), "long.json");
        QCoro::waitFor(m.importData());
        QVERIFY(!DialogHost::instance().topDialog());
        const QList<Job> all = Job::getAll().value();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().title(), longTitle);
        QCOMPARE(all.first().configJson(), longConfig);
        QTRY_COMPARE(m.model()->rowCount(), 1);
        const std::optional<QList<Job>> scheduled = TaskScheduler::readJobs();
        QVERIFY(scheduled);
        for (const Job& j : *scheduled)
            TaskScheduler::loadSchedule(j);
        SyncJobState state(SyncJobDlgType::edit, all.first());
        syncJobStore::loadJobData(state);
        QVERIFY(Global::logger().size() > 0);
        for (const LogEntry& e : Global::logger().entries())
            QVERIFY2(e.message.size() < 1000, qPrintable(e.message.left(120)));
    }

    // An export that cannot be written to the temporary folder, or whose copy
    // rclone refuses: the alert "Error exporting jobs", and nothing arrives.
    void anExportThatFailsSaysSo_data() {
        QTest::addColumn<bool>("tempFolderLocked");
        QTest::newRow("the temporary folder refuses the file") << true;
        QTest::newRow("rclone refuses the copy") << false;
    }
    void anExportThatFailsSaysSo() {
        QFETCH(bool, tempFolderLocked);
        const QString connection = ConnectionController::instance().selectedConnection()->displayName;
        Job saved = jobtest::makeJob("/src", "/dst", R"({"createEmptyDir":true})", 7, "Nightly");
        saved.setConnectionName(connection);
        QVERIFY(Job::insert(saved).ok());
        JobManager m(SyncJobDlgActions{}, m_exchange);
        QCOMPARE(m.model()->rowCount(), 1);
        m_picker->answer = folder("work", "jobs");
        RcProxy proxy(m_work.server().address());
        QVERIFY(proxy.listen());
        proxy.setRule([](const RcProxy::Request& r) {
            if (r.path == "/operations/copyfile")
                return RcProxy::Answer{500, QByteArray(R"({"error":"refused by the test"})")};
            return RcProxy::Answer{};
        });
        if (!tempFolderLocked)
            ConnectionController::instance().replaceSelectionForTests(
                connectionTo(m_work.server(), false, proxy.address()));
        {
            FolderLock lock(Global::tempFolder());
            if (tempFolderLocked)
                QVERIFY(lock.ok());
            else
                lock.unlock();
            QCoro::waitFor(m.exportData());
        }
        QWidget* alert = DialogHost::instance().topDialog();
        QVERIFY(alert);
        const AppLocalizations& t = AppLocalizations::current();
        QCOMPARE(alert->objectName(), QStringLiteral("alertDialog"));
        QVERIFY(dialogSays(alert, t.errorExportingJobs()));
        QVERIFY(dialogSays(alert, t.error()));
        auto* button = alert->findChild<QAbstractButton*>(QStringLiteral("alertButton"));
        QVERIFY(button);
        QCOMPARE(button->text(), t.close());
        // Not asked where to when nothing could be written; asked, when the copy failed.
        QCOMPARE(m_picker->titles.size(), tempFolderLocked ? 0 : 1);
        QCOMPARE(proxy.receivedCount("/operations/copyfile"), tempFolderLocked ? 0 : 1);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QVERIFY(QDir(work("jobs")).entryList(QDir::Files).isEmpty());
        QCOMPARE(Job::getAll().value().size(), 1);
    }

    // Cancelled pickers: nothing copied, nothing shown.
    void cancelledPickersDoNothing() {
        JobManager m(SyncJobDlgActions{}, m_exchange);
        QCoro::waitFor(m.exportData());
        QCoro::waitFor(m.importData());
        QCOMPARE(m_picker->fileModes, (QList<bool>{false, true}));
        QVERIFY(!DialogHost::instance().topDialog());
        QVERIFY(QDir(work("jobs")).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestJobFileExchange)
#include "tst_job_file_exchange.moc"
