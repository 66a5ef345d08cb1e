/*
 * Runs fetchWindowsDrives(false) against a chosen connection and checks which drives come back.
 * One test answers from a stubbed HTTP server, so the requests and the parsed result can both be
 * compared; the other talks to a rclone server and expects an empty list. The connection reaches
 * the probe through the selection held by ConnectionController, which cleanup empties after each
 * test.
 */
#include "controller/windows_drive_probe.h"

#include "controller/connection_controller.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestWindowsDriveProbe : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ConnectionController::instance().replaceSelectionForTests({}); }

    void remoteWindowsServer() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            const QString dir = QJsonDocument::fromJson(r.body).object().value("dir").toString();
            if (dir == "C:" || dir == "D:")
                return HttpStub::Response{200, QStringLiteral(R"({"dir":"%1","info":{"Available":5,"Free":%2,"Total":9}})")
                                                   .arg(dir).arg(dir == "C:" ? 100 : 200).toUtf8()};
            // An error for one letter must not end the probe: A: and B: fail here before C:
            // answers.
            return HttpStub::Response{500, R"({"error":"no such drive"})"};
        });
        ConnectionInfo::Fields f;
        f.remoteAddress = stub.address();
        f.userName = "u";
        f.password = "p";
        f.os = "windows";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        const auto drives = QCoro::waitFor(fetchWindowsDrives(false));
        // One request for each letter from A: to Z:, in that order, although 24 of the 26 fail.
        QCOMPARE(stub.received().size(), 26);
        QCOMPARE(stub.received().first().path, QByteArray("/core/du"));
        QCOMPARE(stub.received().first().body, QByteArray(R"({"dir":"A:"})"));
        QCOMPARE(stub.received().last().body, QByteArray(R"({"dir":"Z:"})"));
        QCOMPARE(drives.size(), 2);
        // The number must come from "Free"; "Available" is 5 and "Total" is 9, so a mix-up would
        // show.
        QCOMPARE(drives[0].toString(), QStringLiteral("DriveLetter: C:, FreeSpace: 100"));
        QCOMPARE(drives[1].toString(), QStringLiteral("DriveLetter: D:, FreeSpace: 200"));
    }

    void serverWithoutDiskUsageAnswersNoDrive() {
        RcloneServer server;
        QVERIFY2(server.start(), qPrintable(server.lastError()));
        ConnectionInfo::Fields f;
        f.remoteAddress = server.address();
        f.userName = server.user();
        f.password = server.pass();
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        QVERIFY(QCoro::waitFor(fetchWindowsDrives(false)).isEmpty());
    }

};

QTEST_GUILESS_MAIN(TestWindowsDriveProbe)
#include "tst_windows_drive_probe.moc"
