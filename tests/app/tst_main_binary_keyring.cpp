// The real program binary: exit codes and output of its kinds of start.
#include "platform/process.h"
#include "platform/secret_store.h"
#include "util/preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Runs the program named by NUVORA_BIN as a child process and judges it from outside: by exit
// code, output, the folders and files it leaves, the preferences file and the secret store. envFor
// gives a test its own preferences, temporary folder and database under a QTemporaryDir. The
// secret store is not redirected there, so init clears the password entry before each test. Starts
// that end by themselves go through runBinary, while those that stay up are held in a QProcess,
// polled until a file or folder shows their progress, then ended. Tests with two starts pass both
// the same environment, so that the second meets what the first left or holds.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Port 0 lets the system pick an unused port. The server closes when s goes out of scope, which
// releases the number for the program under test.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Starts from the system environment, so what is not overridden here still reaches the program.
// Each call picks a new rclone port, so two starts that must meet need one shared result, not two
// calls.
QProcessEnvironment envFor(const QTemporaryDir& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUVORA_PREFS_FILE"), dir.path() + QStringLiteral("/prefs.ini"));
    env.insert(QStringLiteral("TMPDIR"), dir.path() + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path() + QStringLiteral("/db"));
    // Our own rclone away from the ports of other programs' tests.
    env.insert(QStringLiteral("NUVORA_RCLONE_FIRST_PORT"), QString::number(freePort()));
    // A temporary folder has to exist before anything can be made in it. The database folder is
    // left to the program.
    QDir().mkpath(dir.path() + QStringLiteral("/tmp"));
    return env;
}

// Has to give the name the program itself uses, because tests block this path or wait for it. With
// USER set to "tester" it is "nuvora-main-tester.lock"; USERNAME counts only where USER is not
// set.
QString lockName() {
    return QStringLiteral("nuvora-main-%1.lock").arg(qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME")));
}

// A runtime folder in which the lock cannot be made (its path is taken by a folder).
QString unusableRuntimeFolder(const QTemporaryDir& dir) {
    const QString runtime = dir.path() + QStringLiteral("/run");
    // Makes the runtime folder and, inside it, a folder with the lock's name, so no file can be
    // created under that name.
    QDir().mkpath(runtime + QLatin1Char('/') + lockName());
    // The XDG specification wants a runtime folder open to its owner only. With that met, the
    // taken lock path is the one obstacle.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runtime;
}

Run runBinary(const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("NUVORA_BIN"), args);
    p.waitForFinished(20000);
    // An exit code means something only after a normal exit, so a crash is turned into -1, which
    // no test expects.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Lists folders only: a lock file in the temporary folder also matches "nuvora*" and would
// otherwise be counted.
QStringList nuvoraFolders(const QString& tmp) {
    return QDir(tmp).entryList({QStringLiteral("nuvora*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}
} // namespace

class TestMainBinary : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and data row. A secret left by an earlier test would
    // otherwise be printed where "N/A" is expected.
    void init() { QCoro::waitFor(SecretStore::instance().remove(QStringLiteral("vemto.rcloneConfigPassword"))); }

    // The reasons are matched as substrings, so a row may give just the start of the message.
    void clientWindowNeedsFourArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reason"); // what standard error says
        QTest::newRow("two further") << QStringList{"--client-window-standalone", "1", "13542"}
                                     << "needs a window id, the main window's port and a key";
        QTest::newRow("none further") << QStringList{"--client-window-standalone"}
                                      << "needs a window id, the main window's port and a key";
        QTest::newRow("id not decimal") << QStringList{"--client-window-standalone", "x", "13542", "k"}
                                        << "the window id \"x\" is not a whole number";
        // Cut to 16 bits, 70000 would become 4464, a valid port; the row shows that the range is
        // checked on the full number.
        QTest::newRow("port above 65535") << QStringList{"--client-window-standalone", "1", "70000", "k"}
                                          << "the port \"70000\" is not a whole number from 1 to 65535";
        QTest::newRow("port 0") << QStringList{"--client-window-standalone", "1", "0", "k"}
                                << "the port \"0\" is not";
        // This is 2^32 + 1, which would wrap to window id 1 if cut to 32 bits.
        QTest::newRow("id beyond 32 bits") << QStringList{"--client-window-standalone", "4294967297", "13542", "k"}
                                           << "the window id \"4294967297\" is not";
        // Common number parsers accept a leading plus, so this row holds the program to digits
        // alone.
        QTest::newRow("signed port") << QStringList{"--client-window-standalone", "1", "+13542", "k"}
                                     << "the port \"+13542\" is not";
    }
    void clientWindowNeedsFourArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const Run r = runBinary(args, envFor(dir));
        QCOMPARE(r.exitCode, 1);
        // A refused start must leave no temporary folder behind.
        QVERIFY(nuvoraFolders(dir.path() + "/tmp").isEmpty());
        // The refusal says why, where whoever started it can read it.
        const QString err = QString::fromLocal8Bit(r.err);
        QVERIFY2(err.contains("cannot open the client window") && err.contains(reason), qPrintable(err));
    }

    void passwordCommandWithNothingStored() {
        QTemporaryDir dir;
        const Run r = runBinary({"--password-command"}, envFor(dir));
        // Having no password stored is an answer, not a failure, hence code 0 along with "N/A".
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("N/A\n"));
    }

    void passwordCommandPrintsTheStoredSecret() {
        QTemporaryDir dir;
        // The space and the non-ASCII letter show that the secret passes through the store and the
        // output unchanged, as UTF-8.
        QVERIFY(QCoro::waitFor(SecretStore::instance().write("vemto.rcloneConfigPassword", "pä ss")).ok());
        const Run r = runBinary({"--password-command"}, envFor(dir));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("pä ss\n"));
    }

    void passwordCommandMovesAClearTextPreference() {
        QTemporaryDir dir;
        {
            // The inner scope ends this object before the program starts, so the two do not hold
            // the file at the same time.
            Preferences prefs(dir.path() + "/prefs.ini");
            prefs.setString("vemto.rcloneConfigPassword", "old-secret");
        }
        const Run r = runBinary({"--password-command"}, envFor(dir));
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("old-secret\n"));
        // A new object, made after the program has ended, looks at what the program left in the
        // file.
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
        // Each poll builds a new Preferences, so a change made by the other process can be seen.
        QTRY_VERIFY_WITH_TIMEOUT(!Preferences(dir.path() + "/prefs.ini").contains("vemto.themeMode"), 90000);
        QVERIFY(!Preferences(dir.path() + "/prefs.ini").contains("tray_already_warned"));
        // The folder must have been there once, or the check for none after the exit would prove
        // nothing.
        QTRY_COMPARE_WITH_TIMEOUT(nuvoraFolders(dir.path() + "/tmp").size(), 1, 90000);
        p.terminate(); // asks the program to end: it leaves through exitApp
        QVERIFY(p.waitForFinished(90000));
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
        // The folder is taken as the sign that the first start is well under way; only then is the
        // second one tried.
        QTRY_COMPARE_WITH_TIMEOUT(nuvoraFolders(dir.path() + "/tmp").size(), 1, 90000);

        const Run second = runBinary({}, env);
        // Giving way to a running instance counts as success, unlike the code 1 of a start that
        // cannot make its lock.
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);
        // The password command is not a second start: it answers even now.
        const Run pw = runBinary({"--password-command"}, env);
        QCOMPARE(pw.exitCode, 0);
        QCOMPARE(pw.out, QByteArray("N/A\n"));

        first.terminate();
        QVERIFY(first.waitForFinished(90000));
        QCOMPARE(first.exitCode(), 0);
    }

    // A runtime folder that cannot hold the lock: the lock moves to the temporary
    // folder, and a second start still finds the first.
    void anUnusableRuntimeFolderStillGivesOneInstance() {
        QTemporaryDir dir;
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", unusableRuntimeFolder(dir));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(first.waitForStarted());
        // The lock file showing up here proves the move to the temporary folder, and that the
        // first start is ready to be found.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.path() + "/tmp/" + lockName()), 90000);
        const Run second = runBinary({}, env);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(90000));
        QCOMPARE(first.exitCode(), 0);
    }

    // With no folder for the lock, the start fails visibly instead of claiming another window runs.
    void noFolderForTheLockEndsWithAMessage() {
        QTemporaryDir dir;
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", unusableRuntimeFolder(dir));
        // Blocks the fallback as well: a folder takes the lock's name in the temporary folder too.
        QVERIFY(QDir().mkpath(dir.path() + "/tmp/" + lockName()));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains("cannot tell whether it is already running") && err.contains(lockName()), qPrintable(err));
    }

    // The database is closed on the way out: SQLite's "-wal" and "-shm" files go with it.
    void theDatabaseIsClosedAtExit() {
        QTemporaryDir dir;
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(p.waitForStarted());
        const QString db = dir.path() + "/db/nuvora.db";
        // Waits until "-wal" has been seen, since its absence after the exit means something only
        // if it existed.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(db) && QFile::exists(db + "-wal"), 90000);
        p.terminate();
        QVERIFY(p.waitForFinished(90000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QFile::exists(db));
        QVERIFY(!QFile::exists(db + "-wal"));
        QVERIFY(!QFile::exists(db + "-shm"));
    }

    // A run that was killed leaves its rclone and its temporary folder: the next
    // run adopts that rclone as its own (and stops it at its exit) and removes the folder.
    void aKilledRunsRcloneAndFolderDoNotStayBehind() {
        QTemporaryDir dir;
        QProcessEnvironment env = envFor(dir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The test later looks for a log line on standard error.
        env.insert("NUVORA_LOG_STDERR", "1");
        const QString prefsFile = dir.path() + "/prefs.ini";
        // Takes the part before the first colon: "4711:x" gives 4711. Text that is not a number
        // gives 0, which the wait below treats as not yet recorded.
        auto recordedPid = [&] { return Preferences(prefsFile).getString("embeddedRclone").section(':', 0, 0).toLongLong(); };
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(recordedPid() > 0, 90000);
        const qint64 rclone = recordedPid();
        QTRY_COMPARE_WITH_TIMEOUT(nuvoraFolders(dir.path() + "/tmp").size(), 1, 90000);
        // Kept by name, because the second run makes a folder of its own and a count could not
        // tell them apart.
        const QString leftBehind = nuvoraFolders(dir.path() + "/tmp").first();
        // Unlike terminate, kill leaves the program no chance to clean up.
        first.kill();
        QVERIFY(first.waitForFinished(90000));
        QVERIFY(platform::processAlive(rclone));

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(second.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!nuvoraFolders(dir.path() + "/tmp").contains(leftBehind), 90000);
        QByteArray log;
        // Every read empties the buffer, so the pieces are joined in log; the message may arrive
        // split over two polls.
        QTRY_VERIFY2_WITH_TIMEOUT((log += second.readAllStandardError()).contains("Rclone is already running on port"),
                                  log.right(3000).constData(), 90000);
        // An unchanged process id shows that the running rclone was adopted and not replaced.
        QCOMPARE(recordedPid(), rclone);
        second.terminate();
        QVERIFY(second.waitForFinished(90000));
        QCOMPARE(second.exitCode(), 0);
        // Polled, as the rclone may vanish a little later than the program that stopped it.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::processAlive(rclone), 90000);
    }
};

// No GUI application is needed here, because the windows belong to the child processes. The core
// application still provides the event loop for QCoro::waitFor.
QTEST_GUILESS_MAIN(TestMainBinary)
#include "tst_main_binary_keyring.moc"
