#include "util/windows_drives.h"

#include "controller/connection_controller.h"
#include "support/http_stub.h"
#include "support/rclone_server.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

class TestWindowsDrives : public QObject {
    Q_OBJECT
private slots:
    void parsesAListing() {
        const QString out = QStringLiteral("\r\r\nNode,Caption,FreeSpace\r\r\nPC,C:,123456\r\r\nPC,D:,\r\r\n  \r\nPC,E:,42\r\n");
        const auto drives = WindowsDrive::parseListing(out);
        QCOMPARE(drives.size(), 3);
        QCOMPARE(drives[0].driveLetter, QStringLiteral("C:"));
        QCOMPARE(drives[0].freeSpace, std::optional<qint64>(123456));
        QCOMPARE(drives[1].driveLetter, QStringLiteral("D:"));
        QVERIFY(!drives[1].freeSpace);  // no medium
        QCOMPARE(drives[2].toString(), QStringLiteral("DriveLetter: E:, FreeSpace: 42"));
        QCOMPARE(drives[1].toString(), QStringLiteral("DriveLetter: D:, FreeSpace: null"));
    }

    void shortLineIsRefused() {
        QVERIFY(!WindowsDrive::parse(QStringLiteral("PC,C:")));
        QVERIFY(!WindowsDrive::parse(QString()));
        QCOMPARE(WindowsDrive::parseListing(QStringLiteral("h\nbroken\nPC,C:,1")).size(), 1);
    }

    void remoteWindowsServer() {
        HttpStub stub;
        QVERIFY(stub.listen());
        stub.setResponder([](const HttpStub::Received& r) {
            const QString dir = QJsonDocument::fromJson(r.body).object().value("dir").toString();
            if (dir == "C:" || dir == "D:")
                return HttpStub::Response{200, QStringLiteral(R"({"dir":"%1","info":{"Available":5,"Free":%2,"Total":9}})")
                                                   .arg(dir).arg(dir == "C:" ? 100 : 200).toUtf8()};
            return HttpStub::Response{500, R"({"error":"no such drive"})"};
        });
        ConnectionInfo::Fields f;
        f.remoteAddress = stub.address();
        f.userName = "u";
        f.password = "p";
        f.os = "windows";
        ConnectionController::instance().replaceSelectionForTests(ConnectionInfo::create(f));
        const auto drives = QCoro::waitFor(WindowsDrive::getDrives(false));
        QCOMPARE(stub.received().size(), 26);
        QCOMPARE(stub.received().first().path, QByteArray("/core/du"));
        QCOMPARE(stub.received().first().body, QByteArray(R"({"dir":"A:"})"));
        QCOMPARE(stub.received().last().body, QByteArray(R"({"dir":"Z:"})"));
        QCOMPARE(drives.size(), 2);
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
        QVERIFY(QCoro::waitFor(WindowsDrive::getDrives(false)).isEmpty());
    }

    void localDrivesIncludeTheRoot() {
        const auto drives = WindowsDrive::localDrives();
        QVERIFY(!drives.isEmpty());
#ifndef Q_OS_WIN
        bool root = false;
        for (const auto& d : drives)
            root = root || d.driveLetter == QLatin1String("/");
        QVERIFY(root);
#endif
    }
};

QTEST_GUILESS_MAIN(TestWindowsDrives)
#include "tst_windows_drives.moc"
