/*
 * Checks that log entries go in at the front, that each one added raises one change signal, and
 * that clearing empties the list. Entries are written through free functions taking the log by
 * pointer. The last part passes null to them and compares both a local log and the program-wide
 * instance with their earlier state.
 */
#include "controller/provider/job_state_log.h"

#include <QSignalSpy>
#include <QTest>

class TestJobStateLog : public QObject {
    Q_OBJECT
private slots:
    void newestFirstAndClear() {
        JobStateLogNotifier log;
        QSignalSpy spy(&log, &JobStateLogNotifier::changed);
        addJobStateLog(&log, "INFO", "Copy", OperationStatus::success, "{\"jobid\":1}");
        addJobStateLog(&log, "ERROR", "Sync", OperationStatus::failed, "Status Code: 500");
        QCOMPARE(log.state().size(), 2);
        QCOMPARE(log.state().first().jobType, QStringLiteral("Sync"));
        QCOMPARE(log.state().last().message, QStringLiteral("{\"jobid\":1}"));
        QVERIFY(log.state().first().time.isValid());
        QCOMPARE(spy.count(), 2);
        // Empties the log so that the next size check counts one new entry, not three.
        log.clear();
        addJobStateLog(&log, "ERROR", "Delete", OperationStatus::exception, "");
        QCOMPARE(log.state().size(), 1);
        QCOMPARE(log.state().first().message, QString());
        QCOMPARE(operationStatusToString(OperationStatus::exception), QStringLiteral("OperationStatus.exception"));
        // Without a reference nothing is written anywhere: neither into a log
        // made here nor into the program's own.
        const qsizetype programsBefore = JobStateLogNotifier::instance().state().size();
        // The spy also notices a change that would leave the size as it was.
        QSignalSpy programsChanges(&JobStateLogNotifier::instance(), &JobStateLogNotifier::changed);
        addJobStateLog(nullptr, "INFO", "Copy", OperationStatus::success, "");
        addJobStartedLog(nullptr, "Copy", 12, "{\"jobid\":12}");
        addRunEndedLog(nullptr, "Copy", true, "src", "failed");
        QCOMPARE(log.state().size(), 1);
        QCOMPARE(JobStateLogNotifier::instance().state().size(), programsBefore);
        QCOMPARE(programsChanges.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestJobStateLog)
#include "tst_job_state_log.moc"
