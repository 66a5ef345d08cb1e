/*
 * Starts an rclone server through RcloneServer, checks that its process lives and that it answers
 * a version call, then checks that stopping it ends the process.
 */
#include "platform/process.h"
#include "support/rclone_server.h"

#include <QTest>

class TestRcloneServer : public QObject {
    Q_OBJECT
private slots:
    void startsAnswersAndStops() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        // Read while the server runs, so the last check still knows which process to look for
        // after stop().
        const qint64 pid = server.pid();
        QVERIFY(platform::processAlive(pid));
        const auto r = server.call(QStringLiteral("core/version"));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.value(QStringLiteral("version")).toString().startsWith(QStringLiteral("v1.")));
        server.stop();
        QTRY_VERIFY(!platform::processAlive(pid));
    }
};

QTEST_GUILESS_MAIN(TestRcloneServer)
#include "tst_rclone_server.moc"
