// The real program started against a secret store that never answers (a
// service on a private D-Bus bus that takes every call and replies to none):
// the window is shown before any secret is waited for, and the program is
// connected to its embedded rclone within the bound of one secret read.
#include "model/connection_info.h"
#include "util/preferences.h"

#include "support/program_process.h"
#include "support/rclone_server.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Takes every call and never answers it.
class SilentSecretService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override {
        ++calls;
        return true; // handled: no reply is ever sent
    }
    int calls = 0;
};

int indexOfLine(const QString& log, const QString& text) { return log.indexOf(text); }
} // namespace

class TestStartupSecretStore : public QObject {
    Q_OBJECT
    QProcess m_bus;
    QString m_address;
    SilentSecretService m_service;

private slots:
    void initTestCase() {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("silent-secrets"));
        QVERIFY2(bus.isConnected(), qPrintable(bus.lastError().message()));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.secrets")));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/"), &m_service, QDBusConnection::SubPath));
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
        programtest::stop(m_bus);
    }

    void windowFirstAndConnectedWithinSeconds() {
        QTemporaryDir dir;
        {
            // A saved connection whose password lives in the secret store.
            Preferences prefs(dir.path() + QStringLiteral("/prefs.ini"));
            ConnectionInfo::Fields f;
            f.displayName = QStringLiteral("office");
            f.remoteAddress = QStringLiteral("http://127.0.0.1:9");
            f.useAccount = true;
            f.userName = QStringLiteral("u");
            prefs.setStringList(QStringLiteral("connections"),
                                {QString::fromUtf8(ConnectionInfo::create(f)->toJsonText())});
        }
        QProcessEnvironment env = programtest::envFor(dir);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.remove(QStringLiteral("NUVORA_SECRET_STORE_TIMEOUT_MS")); // the program's own bound
        env.insert(QStringLiteral("NUVORA_DB_DIR"), dir.path() + QStringLiteral("/db"));
        env.insert(QStringLiteral("NUVORA_RCLONE_FIRST_PORT"), QString::number(RcloneServer::freePort()));
        QProcess program;
        program.setProcessEnvironment(env);
        QString log;
        connect(&program, &QProcess::readyReadStandardError, this,
                [&] { log += QString::fromLocal8Bit(program.readAllStandardError()); });
        QElapsedTimer clock;
        clock.start();
        program.start(qEnvironmentVariable("NUVORA_BIN"), {});
        QVERIFY(program.waitForStarted());

        qint64 shownAt = -1;
        qint64 connectedAt = -1;
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                if (shownAt < 0 && log.contains(QStringLiteral("The window is shown")))
                    shownAt = clock.elapsed();
                if (connectedAt < 0 && log.contains(QStringLiteral("Connection state: connected")))
                    connectedAt = clock.elapsed();
                return connectedAt >= 0 || program.state() != QProcess::Running;
            }(),
            qPrintable(log.right(3000)), 60000);
        QVERIFY2(connectedAt >= 0, qPrintable(log.right(3000)));
        qInfo("RESULT startup_silent_secret_store_window_ms %lld", shownAt);
        qInfo("RESULT startup_silent_secret_store_connected_ms %lld", connectedAt);

        // The secret store was asked and never answered.
        QVERIFY(m_service.calls > 0);
        const int gaveUp = indexOfLine(log, QStringLiteral("the secret store does not answer"));
        QVERIFY2(gaveUp >= 0, qPrintable(log.right(3000)));
        // The window came before any secret was given up on: nothing waited for one.
        const int shown = indexOfLine(log, QStringLiteral("The window is shown"));
        QVERIFY2(shown >= 0 && shown < gaveUp, qPrintable(log.left(4000)));
        QVERIFY(program.state() == QProcess::Running);

        programtest::stop(program);
        // The saved connection kept its (unreadable) password entry: nothing was removed.
        Preferences prefs(dir.path() + QStringLiteral("/prefs.ini"));
        QCOMPARE(prefs.getStringList(QStringLiteral("connections")).size(), 1);
    }
};

QTEST_MAIN(TestStartupSecretStore)
#include "tst_startup_secret_store.moc"
