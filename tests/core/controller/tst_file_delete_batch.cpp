// Deleting several items at once starts one rclone job per item: every one of
// them is watched, and the one row of the action shows a failure, with
// rclone's reason, when any of them failed (a real read-only folder).
#include "controller/file_operation.h"
#include "controller/job_group_manager.h"
#include "controller/jobs_area_rows.h"
#include "controller/provider/core_transferred_notifier.h"
#include "controller/provider/job_state_log.h"
#include "controller/provider/job_status_notifier.h"
#include "support/file_op_test_helpers.h"
#include "support/rc_test_helpers.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <unistd.h>

using namespace rctest;
using namespace fileoptest;

namespace {
// Makes a folder unchangeable even for root (who ignores permissions).
bool lockFolder(const QString& path, bool locked) {
    QFile::setPermissions(path, locked ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                       : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0)
        return true;
    return QProcess::execute(QStringLiteral("chattr"), {locked ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}
} // namespace

class TestFileDeleteBatch : public QObject {
    Q_OBJECT
    WorkServer m_work;
    JobStateLogNotifier m_log;
    QString m_locked;

    QString work(const QString& rel = {}) const { return m_work.work(rel); }

    // The Completed entry of this run's delete of the folder `parent` (the newest).
    static JobGroupInfoPtr deleteGroupOf(const QString& parent) {
        for (const JobGroupInfoPtr& g : CoreTransferredNotifier::instance().state())
            if (g->jobGroupType == JobGroupType::delete_ && g->srcPath == parent && g->outcome != JobOutcome::running)
                return g;
        return {};
    }

private slots:
    void initTestCase() { QVERIFY(m_work.start()); }
    void cleanupTestCase() {
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        m_work.stop();
    }
    void init() { QVERIFY(m_work.startTest()); }
    void cleanup() {
        if (!m_locked.isEmpty())
            lockFolder(m_locked, false);
        m_locked.clear();
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
    }

    void oneFailedDeleteFailsTheRow_data() {
        QTest::addColumn<int>("lockedAt");  // which of the three folders cannot be emptied
        QTest::newRow("the first") << 0;
        QTest::newRow("the middle") << 1;
        QTest::newRow("the last") << 2;
    }
    void oneFailedDeleteFailsTheRow() {
        QFETCH(int, lockedAt);
        const QStringList names{"a", "b", "c"};
        for (const QString& n : names)
            QVERIFY(writeFile(work("p/" + n + "/inner/file.txt"), n.toUtf8()));
        m_locked = work("p/" + names[lockedAt] + "/inner");
        if (!lockFolder(m_locked, true))
            QSKIP("the folder cannot be made read-only here");

        const FileItemPtr parent = folder("work", "p");
        QList<FileItemPtr> items;
        for (const QString& n : names)
            items << child(parent, n, true);
        const qint64 last = QCoro::waitFor(FileOperation::deleteFileItems(&m_log, items));
        QVERIFY(last > 0);

        // Every job ran to its end; the others' folders are gone.
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(QFileInfo::exists(work("p/" + names[i])), i == lockedAt);
        QVERIFY(QFileInfo::exists(m_locked + "/file.txt"));

        const JobGroupInfoPtr g = deleteGroupOf("p");
        QVERIFY(g);
        QCOMPARE(g->outcome, JobOutcome::failed);
        QVERIFY2(g->jobError.contains("permission denied", Qt::CaseInsensitive) ||
                     g->jobError.contains("not permitted", Qt::CaseInsensitive),
                 qPrintable(g->jobError));
        const TransferredJobContent row = completedRowsOf(g).first();
        QCOMPARE(row.statusText(), QStringLiteral("Error"));
        QCOMPARE(row.failure, g->jobError);
        // The folder is reloaded once, after the last job.
        QVERIFY(JobStatusNotifier::instance().state().contains(JobStatusItem{"work:p"}));
        JobStatusNotifier::instance().removePathAfterDelay("work:p");
    }

    // Nothing failed: one row, Success.
    void aBatchThatSucceedsIsSuccess() {
        for (const QString& n : {"a", "b", "c"})
            QVERIFY(writeFile(work(QStringLiteral("q/") + n + "/f.txt"), "x"));
        const FileItemPtr parent = folder("work", "q");
        QList<FileItemPtr> items{child(parent, "a", true), child(parent, "b", true), child(parent, "c", true)};
        QVERIFY(QCoro::waitFor(FileOperation::deleteFileItems(&m_log, items)) > 0);
        QTRY_VERIFY_WITH_TIMEOUT(JobStatusNotifier::instance().idle(), 30000);
        QVERIFY(QDir(work("q")).isEmpty());
        const JobGroupInfoPtr g = deleteGroupOf("q");
        QVERIFY(g);
        QCOMPARE(g->outcome, JobOutcome::success);
        QCOMPARE(completedRowsOf(g).first().statusText(), QStringLiteral("Success"));
        JobStatusNotifier::instance().removePathAfterDelay("work:q");
    }
};

QTEST_GUILESS_MAIN(TestFileDeleteBatch)
#include "tst_file_delete_batch.moc"
