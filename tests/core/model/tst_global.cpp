/*
 * Checks the process-wide values of Global: the session id and the auth key must keep their text
 * from call to call, and the temp folder must exist only between its first use and its removal.
 */
#include "model/global.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestGlobal : public QObject {
    Q_OBJECT
private slots:
    void sessionIdIsEightHexDigitsAndStable() {
        const QString id = Global::sessionId();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(id).hasMatch());
        QCOMPARE(Global::sessionId(), id);
    }

    void authKeyIsUnguessable() {
        const QString key = Global::commClientAuthKey();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch());
        QCOMPARE(Global::commClientAuthKey(), key);
    }

    void tempFolderIsMadeOnUseAndRemoved() {
        // Holds only while nothing in this process has called tempFolder() yet, so a test that
        // uses the folder must not run earlier.
        QVERIFY(!Global::hasTempFolder());
        const QString dir = Global::tempFolder();
        QVERIFY(QDir(dir).exists());
        QVERIFY(QDir(dir).dirName().startsWith(QStringLiteral("nuvora")));
        QFile f(dir + QStringLiteral("/x"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Windows refuses to delete an open file, so the handle is closed before the folder goes.
        f.close();
        Global::removeTempFolder();
        QVERIFY(!QDir(dir).exists());
        QVERIFY(!Global::hasTempFolder());
    }
};

QTEST_GUILESS_MAIN(TestGlobal)
#include "tst_global.moc"
