// The real program binary: exit codes and output of its kinds of start.
#include "platform/secret_store.h"
#include "util/preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
struct Run {
    int exitCode = -1;
    QByteArray out;
};

QProcessEnvironment envFor(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUVORA_PREFS_FILE"), dir.path() + QStringLiteral("/prefs.ini"));
    env.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    return env;
}

Run runBinary(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NUVORA_BIN"), args);
    p.waitForFinished(20000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
}

QStringList nuvoraFolders(const QString& tmp) {
    return QDir(tmp).entryList({QStringLiteral("nuvora*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}
} // namespace

class TestMainBinary : public QObject {
    Q_OBJECT
private slots:
    void init() { QCoro::waitFor(SecretStore::instance().remove(QStringLiteral("vemto.rcloneConfigPassword"))); }

    void clientWindowNeedsFourArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("two further") << QStringList{"--client-window-standalone", "1", "13542"};
        QTest::newRow("none further") << QStringList{"--client-window-standalone"};
        QTest::newRow("id not decimal") << QStringList{"--client-window-standalone", "x", "13542", "k"};
    }
    void clientWindowNeedsFourArguments() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const Run r = runBinary(args, envFor(dir));
        QCOMPARE(r.exitCode, 1);
        QVERIFY(nuvoraFolders(dir.path() + "/tmp").isEmpty());
    }

    void passwordCommandWithNothingStored() {
        QTemporaryDir dir;
        const Run r = runBinary({"--password-command"}, envFor(dir));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("N/A\n"));
    }

    void passwordCommandPrintsTheStoredSecret() {
        QTemporaryDir dir;
        QVERIFY(QCoro::waitFor(SecretStore::instance().write("vemto.rcloneConfigPassword", "pä ss")).ok());
        const Run r = runBinary({"--password-command"}, envFor(dir));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("pä ss\n"));
    }

    void passwordCommandMovesAClearTextPreference() {
        QTemporaryDir dir;
        {
            Preferences prefs(dir.path() + "/prefs.ini");
            prefs.setString("vemto.rcloneConfigPassword", "old-secret");
        }
        const Run r = runBinary({"--password-command"}, envFor(dir));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("old-secret\n"));
        Preferences prefs(dir.path() + "/prefs.ini");
        QVERIFY(!prefs.contains("vemto.rcloneConfigPassword"));
        const SecretResult s = QCoro::waitFor(SecretStore::instance().read("vemto.rcloneConfigPassword"));
        QVERIFY(s.ok());
        QCOMPARE(s.value, QStringLiteral("old-secret"));
    }

    void clearPreferencesKeepsSecretsAndTheTempFolderGoesOnExit() {
        QTemporaryDir dir;
        {
            Preferences prefs(dir.path() + "/prefs.ini");
            prefs.setString("vemto.themeMode", "dark");
            prefs.setBool("tray_already_warned", true);
        }
        QVERIFY(QCoro::waitFor(SecretStore::instance().write("vemto.rcloneConfigPassword", "kept")).ok());
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("NUVORA_BIN"), {"--clear-preferences"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!Preferences(dir.path() + "/prefs.ini").contains("vemto.themeMode"), 15000);
        QVERIFY(!Preferences(dir.path() + "/prefs.ini").contains("tray_already_warned"));
        QTRY_COMPARE_WITH_TIMEOUT(nuvoraFolders(dir.path() + "/tmp").size(), 1, 15000);
        p.terminate(); // asks the program to end: it leaves through exitApp
        QVERIFY(p.waitForFinished(15000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(nuvoraFolders(dir.path() + "/tmp").isEmpty());
        const SecretResult s = QCoro::waitFor(SecretStore::instance().read("vemto.rcloneConfigPassword"));
        QCOMPARE(s.value, QStringLiteral("kept"));
    }

    void aSecondStartEndsAtOnceWhileTheFirstRuns() {
        QTemporaryDir dir;
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(first.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(nuvoraFolders(dir.path() + "/tmp").size(), 1, 15000);

        const Run second = runBinary({}, env);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);
        // The password command is not a second start: it answers even now.
        const Run pw = runBinary({"--password-command"}, env);
        QCOMPARE(pw.exitCode, 0);
        QCOMPARE(pw.out, QByteArray("N/A\n"));

        first.terminate();
        QVERIFY(first.waitForFinished(15000));
        QCOMPARE(first.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMainBinary)
#include "tst_main_binary_keyring.moc"
