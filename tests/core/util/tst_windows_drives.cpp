/*
 * Checks how a comma-separated drive listing becomes drive entries, first from fixed texts, then
 * from the machine the test runs on. What the real machine has is unknown, so there only the
 * presence of drives is checked, and of "/" outside Windows.
 */
#include "util/windows_drives.h"

#include <QTest>

class TestWindowsDrives : public QObject {
    Q_OBJECT
private slots:
    void parsesAListing() {
        // Lines end in a doubled carriage return or a plain one, and blank lines occur; neither
        // these nor the header may yield a drive.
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

    // "PC,C:" lacks the third column and is refused, whereas "PC,D:," above has it, though empty,
    // and counts. A refused line does not stop the lines after it.
    void shortLineIsRefused() {
        QVERIFY(!WindowsDrive::parse(QStringLiteral("PC,C:")));
        QVERIFY(!WindowsDrive::parse(QString()));
        QCOMPARE(WindowsDrive::parseListing(QStringLiteral("h\nbroken\nPC,C:,1")).size(), 1);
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
