// The program's own rclone ends while a second window uses it: the main window
// starts a new one and records it; the second window, which read the record
// before, finds the new one in the file, uses it, and leaves its record alone.
// Both windows are real processes of the program over one preference file.
#include "model/global.h"
#include "util/comm_server.h"
#include "util/preferences.h"

#include "support/program_process.h"
#include "support/program_runs.h"
#include "support/rclone_server.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

namespace {
const QString kKey = QStringLiteral("00aa11bb22cc33dd44ee55ff66778899");
// The credential the main window hands its windows (see tst_scheduler_processes).
const QString kCredential = QStringLiteral("99887766ff55ee44dd33cc22bb11aa00");

QString telling(const QByteArray& log) {
    static const QRegularExpression re(QStringLiteral("rclone|record|port|error|warn|fail"),
                                       QRegularExpression::CaseInsensitiveOption);
    return programtest::tellingLines(log, re, 60);
}

// The record of the program's own rclone as the file holds it now.
QString recordIn(const QTemporaryDir& dir) {
    return Preferences(dir.filePath(QStringLiteral("prefs.ini"))).getString(QStringLiteral("embeddedRclone"));
}
qint64 pidOf(const QString& record) { return record.section(u':', 0, 0).toLongLong(); }
} // namespace

class TestSecondWindowRcloneLoss : public QObject {
    Q_OBJECT

private slots:
    void theSecondWindowFollowsTheMainWindowsNewRcloneAndKeepsItsRecord() {
        QTemporaryDir dir;
        const QProcessEnvironment env = programtest::envWithDatabase(dir, kCredential);
        programtest::ProgramRun main(dir);
        main.start(env);
        QVERIFY(main.main.waitForStarted());
        if (!QTest::qWaitFor([&] { return main.grab().contains("Local Rclone started at port"); }, 60000))
            qWarning().noquote() << "--- main window ---\n" << QString::fromLocal8Bit(main.grab()).right(6000);
        QVERIFY2(main.log.contains("Local Rclone started at port"), "the main window did not start its rclone");
        const QString first = recordIn(dir);
        QVERIFY2(pidOf(first) > 0, qPrintable(first));

        // A second window, which uses the main window's rclone.
        CommServer server(RcloneServer::freePort());
        QVERIFY(server.start());
        Global::setCommClientAuthKey(kKey);
        QSignalSpy auth(&server, &CommServer::clientAuthenticated);
        std::unique_ptr<QProcess> second = programtest::startClientWindow(env, 2, server.port(), kKey);
        const auto stopSecond = qScopeGuard([&] { programtest::stop(*second); });
        QVERIFY(second->waitForStarted());
        QByteArray secondLog;
        const auto grabSecond = [&]() -> const QByteArray& { return secondLog += second->readAllStandardError(); };
        QTRY_VERIFY_WITH_TIMEOUT(grabSecond().contains("Local Rclone started at port = " + first.section(u':', 1).toLatin1()),
                                 60000);
        QVERIFY2(!secondLog.contains("a new one is started"), qPrintable(telling(secondLog)));
        QVERIFY(auth.count() == 1 || auth.wait(30000));

        // The main window's rclone ends without being asked; the main window starts another.
        QCOMPARE(::kill(pid_t(pidOf(first)), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(main.grab().contains("The embedded rclone runs again on port"), 60000);
        const QString renewed = recordIn(dir);
        QVERIFY2(pidOf(renewed) > 0 && renewed != first, qPrintable(renewed + QStringLiteral(" after ") + first));

        // The second window uses the new one.
        const QByteArray again = "The embedded rclone runs again on port " + renewed.section(u':', 1).toLatin1();
        const bool followed = QTest::qWaitFor([&] { return grabSecond().contains(again); }, 60000);
        if (!followed)
            qWarning().noquote() << "--- main window ---\n"
                                 << telling(main.grab()) << "\n--- second window ---\n"
                                 << telling(grabSecond()) << "\nrecord now: " << recordIn(dir);
        QVERIFY2(followed, "the second window did not take the main window's new rclone into use");
        // The record is still the main window's new rclone: a later start finds and reuses it.
        QCOMPARE(recordIn(dir), renewed);
        QCOMPARE(second->state(), QProcess::Running);
        QCOMPARE(main.main.state(), QProcess::Running);

        programtest::stop(*second);
        programtest::stop(main.main);
        // Ended by the system, the main window stopped the rclone it recorded.
        const QStringList left = programtest::endLeftovers(dir);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestSecondWindowRcloneLoss)
#include "tst_second_window_rclone_loss.moc"
