// The real program at its start, as a user starts it (its own secret store
// answers, on a private keyring): a damaged preferences file is kept beside
// it and the settings begin afresh, said once; rclone's default configuration
// file encrypted without a password given is named, and no rclone is started
// that would only end.
#include "support/program_process.h"
#include "support/rclone_config_password.h"
#include "support/rclone_server.h"
#include "util/preferences.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QProcessEnvironment programEnv(const QTemporaryDir& dir) {
    QProcessEnvironment env = programtest::envFor(dir);
    env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path() + QStringLiteral("/db"));
    env.insert(QStringLiteral("NUVORA_RCLONE_FIRST_PORT"), QString::number(RcloneServer::freePort()));
    // rclone finds its configuration by its own rules: here, in this folder.
    env.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path() + QStringLiteral("/config"));
    env.remove(QStringLiteral("RCLONE_CONFIG"));
    env.remove(QStringLiteral("RCLONE_CONFIG_PASS"));
    QDir().mkpath(dir.path() + QStringLiteral("/home"));
    QDir().mkpath(dir.path() + QStringLiteral("/config/rclone"));
    return env;
}

// The program's rclone servers among the folder's processes.
QList<qint64> rclonesOf(const QTemporaryDir& dir) {
    QList<qint64> found;
    for (const qint64 pid : programtest::processesOf(dir))
        if (programtest::describeProcess(pid).contains(QStringLiteral(" rcd ")))
            found << pid;
    return found;
}

struct Program {
    QProcess process;
    QString log;
    explicit Program(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [this] { log += QString::fromLocal8Bit(process.readAllStandardError()); });
        process.start(qEnvironmentVariable("NUVORA_BIN"), {});
    }
    ~Program() { programtest::stop(process); }
};

} // namespace

class TestStartTruths : public QObject {
    Q_OBJECT
private slots:
    // 4 KB of random bytes as the preferences file: the program goes on with
    // default settings, the bytes are kept beside the file under a name that
    // says so, the user is told once where, and the file it writes is its own.
    void aDamagedPreferencesFileIsKeptAndTold() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.ini"));
        QByteArray random(4096, '\0');
        quint32 seed = 4096;
        for (char& c : random) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(random), random.size());
        }
        const auto kept = [&dir] {
            return QDir(dir.path()).entryList({QStringLiteral("prefs.ini.damaged-*")}, QDir::Files);
        };
        {
            Program program(programEnv(dir));
            QVERIFY(program.process.waitForStarted());
            // It goes on: its rclone is started and recorded in the fresh file.
            QTRY_VERIFY2_WITH_TIMEOUT(program.log.contains(QStringLiteral("Local Rclone started at port")),
                                      qPrintable(program.log.right(3000)), 90000);
            QTRY_VERIFY_WITH_TIMEOUT(Preferences(path).contains(QStringLiteral("embeddedRclone")), 60000);
            QCOMPARE(kept().size(), 1);
            const QString keptPath = QDir::toNativeSeparators(dir.filePath(kept().first()));
            QFile old(keptPath);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), random);
            QCOMPARE(program.log.count(QStringLiteral("could not be read; it was kept as ") + keptPath), 1);
            QFile fresh(path);
            QVERIFY(fresh.open(QIODevice::ReadOnly));
            QVERIFY(!Preferences::unreadableText(fresh.readAll()));
        }
        // The next start finds its own sound file: nothing more is kept or told.
        {
            Program program(programEnv(dir));
            QVERIFY(program.process.waitForStarted());
            QTRY_VERIFY2_WITH_TIMEOUT(program.log.contains(QStringLiteral("Local Rclone started at port")),
                                      qPrintable(program.log.right(3000)), 90000);
            QVERIFY2(!program.log.contains(QStringLiteral("could not be read")), qPrintable(program.log.right(3000)));
            QCOMPARE(kept().size(), 1);
        }
        const QStringList left = programtest::endLeftovers(dir);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }

    // rclone's default configuration file (found by rclone's own rules) is
    // encrypted and no password is given: the program names the file and
    // starts no rclone, which would end at its first look at it.
    void anEncryptedDefaultConfigurationIsNamed() {
        QTemporaryDir dir;
        const QProcessEnvironment env = programEnv(dir);
        const QString config = dir.path() + QStringLiteral("/config/rclone/rclone.conf");
        {
            QFile f(config);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[here]\ntype = local\n");
        }
        // rclone's own "config" sets its password.
        const QString failed = rctest::encryptConfig(config, "s3cret");
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        {
            Program program(env);
            QVERIFY(program.process.waitForStarted());
            const QString named = QStringLiteral("The rclone configuration file %1 is encrypted and no password for it "
                                                 "is set")
                                      .arg(config);
            // The wait ends at the first decision the program makes: the file
            // named, or an rclone started anyway (the file was not found).
            const auto decided = [&] {
                return program.log.contains(named) || !rclonesOf(dir).isEmpty() ||
                       program.log.contains(QStringLiteral("Failed to start rclone process")) ||
                       program.log.contains(QStringLiteral("rclone ended while reading its configuration")) ||
                       program.log.contains(QStringLiteral("Failed to start Embedded Rclone")) ||
                       program.process.state() != QProcess::Running;
            };
            QTRY_VERIFY2_WITH_TIMEOUT(decided(), qPrintable(program.log.right(3000)), 90000);
            QVERIFY2(program.log.contains(named), qPrintable(program.log.right(3000)));
            QTRY_VERIFY2_WITH_TIMEOUT(program.log.contains(QStringLiteral("Failed to start Embedded Rclone")),
                                      qPrintable(program.log.right(3000)), 60000);
            QVERIFY2(rclonesOf(dir).isEmpty(), qPrintable(program.log.right(3000)));
            QVERIFY2(!program.log.contains(QStringLiteral("Restarting the embedded rclone")),
                     qPrintable(program.log.right(3000)));
            QCOMPARE(program.process.state(), QProcess::Running);
        }
        const QStringList left = programtest::endLeftovers(dir);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestStartTruths)
#include "tst_start_truths_keyring.moc"
